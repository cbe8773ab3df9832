#pragma once
// The settings store in place of the system registry: keys with typed values (string,
// integer, binary) under the same key paths and value names the reader has always used.
// Key and value names compare without regard to case (AnsiSameText); enumeration keeps
// insertion order. HKEY_LOCAL_MACHINE is the machine hive (read-only for the program), the others
// live in the user hive; every save replaces the hive file atomically.
// Changes are visible in the whole process at once and saved when the key is closed,
// another key is opened or the object goes; a save re-reads the file under a lock and
// replays this process's changes, so instances writing the same hive keep each other's.
// Texts are Windows-1252 byte strings.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace plat {

enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

// The hive files: the machine hive is ProgramFolder() + "Quillarium.machine.settings"
// when that file exists, else "/etc/quillarium/machine.settings"; the user hive is
// UserConfigFolder() + "settings.store". ClassesRoot is the user hive's "\Software\Classes".
std::string MachineHivePath();
std::string UserHivePath();

// A damaged hive file, as found. The file is kept beside itself (KeepDamagedCopy) as soon
// as it is found. Its missing entries are never taken for deletions: a process that had
// read the file whole before goes on with what it read, one that had not takes what
// could be read.
struct HiveDamage {
  std::string error;   // what is damaged, with the file's path
  std::string keptAs;  // the copy of the damaged file; empty when it could not be made yet
  bool tooLarge = false;  // beyond the size limit: none of the file was read
  bool whileRunning = false;  // found after this process had read the file: what it read stands in
  std::string path;  // the damaged file (native)
};

// How long a save waits for another process's save of the same hive. Only time this
// process ran counts: a wait that was itself stopped (Ctrl+Z, a debugger) starts over
// when it goes on.
inline constexpr int kHiveLockWaitMilliseconds = 3000;

class TRegistry {
 public:
  // lockWaitMilliseconds: how long its saves wait for another process's save.
  explicit TRegistry(RootKey root = RootKey::CurrentUser, int lockWaitMilliseconds = kHiveLockWaitMilliseconds);
  ~TRegistry();  // closes the key (saving pending changes)
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  RootKey Root() const;

  // Key paths use '\' and always start at the root; a leading '\' is optional. OpenKey
  // creates missing keys when asked (never in the machine hive, whose existing keys open
  // for reading only). False when the key is missing or cannot be opened.
  bool OpenKey(const std::string& path, bool canCreate);
  bool OpenKeyReadOnly(const std::string& path);
  bool KeyExists(const std::string& path) const;
  // Saves pending changes of the open key; false when the save failed.
  bool CloseKey();

  bool ValueExists(const std::string& name) const;
  // Missing values read as the empty string, 0 or an empty array; so does a value of
  // another kind (an integer read as text is "", not its digits).
  std::string ReadString(const std::string& name) const;
  int32_t ReadInteger(const std::string& name) const;
  std::string ReadBinaryData(const std::string& name) const;
  // False when no key is open for writing.
  bool WriteString(const std::string& name, const std::string& value);
  bool WriteInteger(const std::string& name, int32_t value);
  bool WriteBinaryData(const std::string& name, const std::string& bytes);
  bool DeleteValue(const std::string& name);
  bool DeleteKey(const std::string& path);

  // Names in insertion order; without an open key, those of the root.
  std::vector<std::string> GetValueNames() const;

  // A copy of the root's whole hive as this process sees it (key paths from the hive's
  // root), for reading many keys at once.
  SettingsHive HiveCopy() const;
  // Read, change and write in one step: change runs over the root hive's content as
  // stored, with this process's pending changes on top, under the lock that every save of
  // the hive takes, and the result is saved with them. No other process's save comes
  // between the read and the write. False when the file could not be read or saved or
  // change returned false; nothing of change is kept then (LastError says why). Not for
  // the machine hive.
  bool UpdateHive(const std::function<bool(SettingsHive& hive)>& change);
  // The same, and change also gets what the file holds as it can be read (with this
  // process's pending changes): over a damaged file, hive is that with what this process
  // had read before and the damage lost added back, while asStored misses it. Lists that
  // are written whole read another process's version of them from asStored.
  bool UpdateHive(const std::function<bool(SettingsHive& hive, const SettingsHive& asStored)>& change);

  // Why the hive of the root could not be read or saved (a damaged file, a failed save),
  // for the caller's log; empty when all went well.
  std::string LastError() const;
  // The file and the system's error number behind the last failure, for the reader's
  // message (code 0: no system error, as for damage).
  FileFailure LastFailure() const;
  // The last save failed because another process held the hive's lock longer than a save
  // takes (one stopped while saving): nothing was written, the changes wait for the next.
  bool LastSaveFoundLocked() const;
  // What a read or save found damaged in the root's hive file, handed out once so that
  // the reader is told once; nothing when nothing was found since it was last taken.
  std::optional<HiveDamage> TakeHiveDamage();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Whether another running process has read the user hive (and may hold in memory entries
// that this one deletes): each reads under a mark of its own (MarkAsReaderOf).
bool OtherHiveReadersRunning();

// Holds the user hive's lock across several saves in a row (the parts of the exit): it is
// waited for once, within the wait given, and the saves meanwhile wait no more. While it
// could not be had because another process holds it, those saves fail at once
// (LastSaveFoundLocked) rather than each waiting in turn.
class THiveLockHold {
 public:
  explicit THiveLockHold(int waitMilliseconds = kHiveLockWaitMilliseconds);
  ~THiveLockHold();  // releases the lock
  THiveLockHold(const THiveLockHold&) = delete;
  THiveLockHold& operator=(const THiveLockHold&) = delete;
  bool Held() const;
  bool FoundLocked() const;
  std::string Error() const;
  FileFailure Failure() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace plat
