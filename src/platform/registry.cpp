#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/environment.h"
#include "platform/files.h"

namespace plat {

std::string MachineHivePath() {
  std::string beside = ProgramFolder() + "Quillarium.machine.settings";
  struct stat info {};
  if (::stat(beside.c_str(), &info) == 0) return beside;
  return "/etc/quillarium/machine.settings";
}

std::string UserHivePath() { return UserConfigFolder() + "settings.store"; }

namespace {

using Path = SettingsHive::Path;

// A change this process made and has not saved yet; replayed over the file's content.
struct Change {
  enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
  Path path;
  std::string name;
  SettingsValue value;

  void ApplyTo(SettingsHive& hive) const {
    switch (kind) {
      case Kind::CreateKey: hive.CreateKey(path); break;
      case Kind::DeleteKey: hive.DeleteKey(path); break;
      case Kind::SetValue: hive.SetValue(path, name, value); break;
      case Kind::DeleteValue: hive.DeleteValue(path, name); break;
    }
  }
};

// What tells us the file was replaced or rewritten since we read it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  static FileStamp Of(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    return stamp;
  }
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// Copies the key at path of from, with everything below it, into to.
void CopyKey(const SettingsHive& from, SettingsHive& to, Path& path) {
  to.CreateKey(path);
  for (const std::string& name : from.ValueNames(path)) to.SetValue(path, name, *from.FindValue(path, name));
  for (const std::string& name : from.KeyNames(path)) {
    path.push_back(name);
    CopyKey(from, to, path);
    path.pop_back();
  }
}

// What a damaged file lost, back from what this process had read (known): a key missing
// from the file comes back whole; a key it still holds gets back the values it lacks when
// the ones it kept are as known (it was cut short). A key whose values another process
// changed stands as that process wrote it: values named by their place ("0001", ...)
// would mix two versions of one list.
void AddBackLost(SettingsHive& hive, const SettingsHive& known, Path& path) {
  if (!hive.KeyExists(path)) {
    CopyKey(known, hive, path);
    return;
  }
  bool asKnown = true;
  for (const std::string& name : hive.ValueNames(path)) {
    const SettingsValue* before = known.FindValue(path, name);
    if (before && !(*before == *hive.FindValue(path, name))) asKnown = false;
  }
  if (asKnown)
    for (const std::string& name : known.ValueNames(path))
      if (!hive.FindValue(path, name)) hive.SetValue(path, name, *known.FindValue(path, name));
  for (const std::string& name : known.KeyNames(path)) {
    path.push_back(name);
    AddBackLost(hive, known, path);
    path.pop_back();
  }
}

// One hive file as this process sees it: the file's content as last read whole or written
// (the base) with the pending changes on top. Shared by every TRegistry (and thread) of
// the process.
class HiveFile {
 public:
  HiveFile(std::string path, bool machine) : path_(std::move(path)), machine_(machine) {}

  std::mutex mutex;

  // Re-reads the file when it changed on disk (or was never read). A file that cannot be
  // read or is damaged leaves the base read before, so that its missing entries never
  // count as deleted. Call with the mutex.
  void Refresh() {
    // Whoever reads the file may hold entries that other processes delete meanwhile.
    if (!machine_) MarkAsReaderOf(path_);
    FileStamp stamp = FileStamp::Of(path_);
    if (loaded_ && stamp == stamp_) return;
    SettingsHive fresh;
    const bool whole = fresh.Load(path_);
    error_ = fresh.LastError();
    failure_ = fresh.LastFailure();
    stamp_ = stamp;
    std::string copyError;
    if (fresh.Damaged()) FoundDamage(fresh, stamp, copyError);
    if (whole || !loaded_) Rebase(std::move(fresh));
  }

  const SettingsHive& Hive() const { return pending_.empty() ? base_ : view_; }
  const std::string& Error() const { return error_; }
  const FileFailure& Failure() const { return failure_; }
  bool FoundLocked() const { return locked_; }
  std::optional<HiveDamage> TakeDamage() { return std::exchange(damage_, std::nullopt); }

  void Record(Change change) {
    if (pending_.empty()) view_ = base_;
    change.ApplyTo(view_);
    pending_.push_back(std::move(change));
  }

  using Change2 = std::function<bool(SettingsHive&, const SettingsHive&)>;

  // Writes the pending changes over the file's current content, under a lock that
  // other processes saving the same hive take too; change, when given, runs over that
  // content after them and goes into the same save. Call with the mutex.
  bool Save(const Change2* change, int waitMilliseconds) {
    locked_ = false;
    if (pending_.empty() && !change) return true;
    if (holders_ > 0 && heldLock_ >= 0) return SaveLocked(change);
    if (holders_ > 0 && holdLocked_) {
      // The exit waited once for all its parts.
      locked_ = true;
      error_ = holdError_;
      failure_ = holdFailure_;
      return false;
    }
    std::string lockPath = path_ + ".lock";
    int lock = OpenLock(lockPath);
    if (lock < 0) return false;
    if (!LockWithin(lock, lockPath, waitMilliseconds)) {
      ::close(lock);
      return false;
    }
    bool ok = SaveLocked(change);
    ::close(lock);  // releases the lock
    return ok;
  }

  // The lock taken once for the saves until Release. Call with the mutex.
  bool Hold(int waitMilliseconds) {
    if (holders_++ > 0) return heldLock_ >= 0;
    locked_ = false;
    const std::string lockPath = path_ + ".lock";
    int lock = OpenLock(lockPath);
    if (lock >= 0 && !LockWithin(lock, lockPath, waitMilliseconds)) {
      ::close(lock);
      lock = -1;
      holdLocked_ = locked_;
      holdError_ = error_;
      holdFailure_ = failure_;
    }
    heldLock_ = lock;
    return lock >= 0;
  }
  void Release() {
    if (holders_ == 0 || --holders_ > 0) return;
    if (heldLock_ >= 0) ::close(heldLock_);
    heldLock_ = -1;
    holdLocked_ = false;
    holdError_.clear();
    holdFailure_ = {};
  }

 private:
  int OpenLock(const std::string& lockPath) {
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
      failure_ = {lockPath, errno};
      error_ = "cannot open " + lockPath + ": " + std::strerror(errno);
    }
    return lock;
  }

  // A save takes the lock for a moment; a holder stopped (a debugger, Ctrl+Z) must not
  // stop this process's GUI with it. Others' saves that go on meanwhile replace the file:
  // while they do, the wait is for a busy store, not a stopped holder, and goes on. So does
  // a wait that was stopped itself: the clock jumps far beyond a pause between two tries
  // then, and the time this process did not run is no time the holder kept it waiting.
  bool LockWithin(int lock, const std::string& lockPath, int waitMilliseconds) {
    using namespace std::chrono;
    const auto wait = milliseconds(std::max(waitMilliseconds, 0));
    const auto stoppedAfter = std::clamp(duration_cast<milliseconds>(wait / 4), milliseconds(50), milliseconds(500));
    auto last = steady_clock::now();
    auto until = last + wait;
    FileStamp seen = FileStamp::Of(path_);
    auto pause = milliseconds(1);
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        failure_ = {lockPath, errno};
        error_ = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return false;
      }
      const auto now = steady_clock::now();
      if (now - last > stoppedAfter) until = now + wait;
      last = now;
      if (now >= until) {
        locked_ = true;
        failure_ = {lockPath, EWOULDBLOCK};
        error_ = "another running program has held " + lockPath + " without saving for more than " +
                 (waitMilliseconds % 1000 == 0 ? std::to_string(waitMilliseconds / 1000) + " seconds"
                                               : std::to_string(waitMilliseconds) + " ms");
        return false;
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, milliseconds(10));
      if (FileStamp changed = FileStamp::Of(path_); !(changed == seen)) {
        seen = changed;
        until = steady_clock::now() + wait;
      }
    }
    return true;
  }

  bool SaveLocked(const Change2* change) {
    FileStamp stamp = FileStamp::Of(path_);
    SettingsHive merged;
    const bool whole = merged.Load(path_);
    if (!whole && !merged.Damaged()) {
      error_ = merged.LastError();
      failure_ = merged.LastFailure();
      return false;
    }
    // What can be read of a damaged file, another process's saves since this one's
    // included, is kept; what the damage lost comes back from what this process read.
    std::optional<SettingsHive> asRead;
    if (merged.Damaged()) {
      // Never replaced before it is kept.
      if (!FoundDamage(merged, stamp, error_)) return false;
      if (loaded_) {
        asRead = merged;
        for (const auto& change : pending_) change.ApplyTo(*asRead);
        Path root;
        AddBackLost(merged, base_, root);
      }
    }
    for (const auto& change : pending_) change.ApplyTo(merged);
    if (change && !(*change)(merged, asRead ? *asRead : merged)) {
      error_ = "the change was not made";
      failure_ = {};
      return false;
    }
    if (!merged.Save(path_)) {
      // Changes in memory stay; the next save tries again.
      error_ = merged.LastError();
      failure_ = merged.LastFailure();
      return false;
    }
    error_.clear();
    failure_ = {};
    pending_.clear();
    view_.Clear();
    base_ = std::move(merged);
    stamp_ = FileStamp::Of(path_);
    loaded_ = true;
    return true;
  }

  // Keeps the damaged file beside itself and notes the damage for the reader, once per
  // state of the file. False when the copy could not be made (copyError says why).
  bool FoundDamage(SettingsHive& damaged, const FileStamp& stamp, std::string& copyError) {
    HiveDamage found{damaged.LastError(), {}, damaged.TooLarge(), loaded_, path_};
    damaged.DamageHandled();
    const bool kept = machine_ || KeepDamagedCopy(path_, found.keptAs, copyError, &failure_);
    if (!(stamp == damagedStamp_)) {
      damagedStamp_ = stamp;
      damage_ = std::move(found);
    } else if (damage_ && damage_->keptAs.empty()) {
      damage_->keptAs = found.keptAs;
    }
    return kept;
  }

  void Rebase(SettingsHive fresh) {
    base_ = std::move(fresh);
    view_.Clear();
    if (!pending_.empty()) {
      view_ = base_;
      for (const auto& change : pending_) change.ApplyTo(view_);
    }
    loaded_ = true;
  }

  std::string path_;
  bool machine_;  // never written, so never kept aside either
  SettingsHive base_;
  SettingsHive view_;  // base_ with the pending changes; unused while there are none
  std::vector<Change> pending_;
  FileStamp stamp_;
  bool loaded_ = false;
  std::string error_;
  FileFailure failure_;
  bool locked_ = false;
  // What was found damaged, kept until it is taken; and the file's state then, so that one
  // damage is told once however many reads and saves meet it.
  std::optional<HiveDamage> damage_;
  FileStamp damagedStamp_;
  // The lock held for several saves (THiveLockHold): by how many holds, its descriptor
  // (-1: not had), and whether it was not had because another process holds it.
  int holders_ = 0;
  int heldLock_ = -1;
  bool holdLocked_ = false;
  std::string holdError_;
  FileFailure holdFailure_;
};

std::mutex gFilesMutex;
std::map<std::string, std::shared_ptr<HiveFile>> gFiles;

std::shared_ptr<HiveFile> FileAt(const std::string& path, bool machine) {
  std::lock_guard lock(gFilesMutex);
  auto& file = gFiles[path];
  if (!file) file = std::make_shared<HiveFile>(path, machine);
  return file;
}

}  // namespace

struct TRegistry::Impl {
  RootKey root = RootKey::CurrentUser;
  // The hive of the open key; null when no key is open.
  std::shared_ptr<HiveFile> file;
  Path key;  // full path inside the hive
  bool writable = false;
  int lockWait = kHiveLockWaitMilliseconds;
  // The hive this object changed since its last save.
  std::shared_ptr<HiveFile> changed;
  std::string error;
  FileFailure failure;
  bool locked = false;  // the last save gave up waiting for the lock

  bool Machine() const { return root == RootKey::LocalMachine; }

  std::shared_ptr<HiveFile> RootFile() const {
    return Machine() ? FileAt(MachineHivePath(), true) : FileAt(UserHivePath(), false);
  }

  Path InHive(const std::string& path) const {
    Path names = SplitKeyPath(path);
    if (root == RootKey::ClassesRoot) names.insert(names.begin(), {"Software", "Classes"});
    return names;
  }

  void Open(std::shared_ptr<HiveFile> hive, Path path, bool forWriting) {
    file = std::move(hive);
    key = std::move(path);
    writable = forWriting;
  }

  // The hive and key that reads go to: the open key, else the root of the root's hive.
  std::pair<std::shared_ptr<HiveFile>, Path> ReadTarget() const {
    if (file) return {file, key};
    auto rootFile = RootFile();
    std::lock_guard lock(rootFile->mutex);
    rootFile->Refresh();
    return {rootFile, InHive("")};
  }

  std::optional<SettingsValue> Find(const std::string& name) const {
    auto [target, path] = ReadTarget();
    std::lock_guard lock(target->mutex);
    const SettingsValue* value = target->Hive().FindValue(path, name);
    if (!value) return std::nullopt;
    return *value;
  }

  bool Flush() {
    if (!changed) return true;
    std::lock_guard lock(changed->mutex);
    bool ok = changed->Save(nullptr, lockWait);
    error = ok ? std::string() : changed->Error();
    failure = ok ? FileFailure{} : changed->Failure();
    locked = changed->FoundLocked();
    if (ok) changed.reset();
    return ok;
  }

  template <typename Fn>
  bool Write(Fn&& change) {
    if (!file || !writable) return false;
    std::lock_guard lock(file->mutex);
    if (!file->Hive().KeyExists(key) || !change(*file)) return false;
    changed = file;
    return true;
  }
};

TRegistry::TRegistry(RootKey root, int lockWaitMilliseconds) : d(std::make_unique<Impl>()) {
  d->root = root;
  d->lockWait = lockWaitMilliseconds;
}

TRegistry::~TRegistry() { CloseKey(); }

RootKey TRegistry::Root() const { return d->root; }

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  CloseKey();
  auto file = d->RootFile();
  Path key = d->InHive(path);
  std::lock_guard lock(file->mutex);
  file->Refresh();
  bool writable = !d->Machine();
  if (!file->Hive().KeyExists(key)) {
    if (!canCreate || !writable || key.size() > SettingsHive::kMaxDepth) return false;
    file->Record({Change::Kind::CreateKey, key, {}, {}});
    d->changed = file;
  }
  d->Open(std::move(file), std::move(key), writable);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  CloseKey();
  auto file = d->RootFile();
  Path key = d->InHive(path);
  std::lock_guard lock(file->mutex);
  file->Refresh();
  if (!file->Hive().KeyExists(key)) return false;
  d->Open(std::move(file), std::move(key), false);
  return true;
}

bool TRegistry::KeyExists(const std::string& path) const {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->Hive().KeyExists(d->InHive(path));
}

bool TRegistry::CloseKey() {
  bool ok = d->Flush();
  d->file.reset();
  d->key.clear();
  d->writable = false;
  return ok;
}

bool TRegistry::ValueExists(const std::string& name) const { return d->Find(name).has_value(); }

std::string TRegistry::ReadString(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::String ? value->bytes : std::string();
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::Integer ? value->integer : 0;
}

std::string TRegistry::ReadBinaryData(const std::string& name) const {
  auto value = d->Find(name);
  return value && value->kind == SettingsValue::Kind::Binary ? value->bytes : std::string();
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::String(value)});
    return true;
  });
}

bool TRegistry::WriteInteger(const std::string& name, int32_t value) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::Integer(value)});
    return true;
  });
}

bool TRegistry::WriteBinaryData(const std::string& name, const std::string& bytes) {
  return d->Write([&](HiveFile& file) {
    file.Record({Change::Kind::SetValue, d->key, name, SettingsValue::Binary(bytes)});
    return true;
  });
}

bool TRegistry::DeleteValue(const std::string& name) {
  return d->Write([&](HiveFile& file) {
    if (!file.Hive().FindValue(d->key, name)) return false;
    file.Record({Change::Kind::DeleteValue, d->key, name, {}});
    return true;
  });
}

bool TRegistry::DeleteKey(const std::string& path) {
  if (d->Machine() || SplitKeyPath(path).empty()) return false;
  Path key = d->InHive(path);
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  if (!file->Hive().KeyExists(key)) return false;
  file->Record({Change::Kind::DeleteKey, key, {}, {}});
  d->changed = file;
  return true;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  auto [file, path] = d->ReadTarget();
  std::lock_guard lock(file->mutex);
  return file->Hive().ValueNames(path);
}

SettingsHive TRegistry::HiveCopy() const {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->Hive();
}

bool TRegistry::UpdateHive(const std::function<bool(SettingsHive& hive)>& change) {
  return UpdateHive([&](SettingsHive& hive, const SettingsHive&) { return change(hive); });
}

bool TRegistry::UpdateHive(const std::function<bool(SettingsHive& hive, const SettingsHive& asStored)>& change) {
  if (d->Machine()) return false;
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  bool ok = file->Save(&change, d->lockWait);
  d->error = ok ? std::string() : file->Error();
  d->failure = ok ? FileFailure{} : file->Failure();
  d->locked = file->FoundLocked();
  if (ok && d->changed == file) d->changed.reset();
  return ok;
}

std::optional<HiveDamage> TRegistry::TakeHiveDamage() {
  auto file = d->RootFile();
  std::lock_guard lock(file->mutex);
  file->Refresh();
  return file->TakeDamage();
}

bool TRegistry::LastSaveFoundLocked() const { return d->locked; }

std::string TRegistry::LastError() const {
  if (!d->error.empty()) return d->error;
  auto file = d->file ? d->file : d->RootFile();
  std::lock_guard lock(file->mutex);
  if (!d->file) file->Refresh();
  return file->Error();
}

FileFailure TRegistry::LastFailure() const {
  if (!d->error.empty()) return d->failure;
  // As the hive's file last went: not read again, which would replace it.
  auto file = d->file ? d->file : d->RootFile();
  std::lock_guard lock(file->mutex);
  return file->Failure();
}

bool OtherHiveReadersRunning() { return OtherReadersOf(UserHivePath()); }

struct THiveLockHold::Impl {
  std::shared_ptr<HiveFile> file;
  bool held = false;
  bool locked = false;
  std::string error;
  FileFailure failure;
};

THiveLockHold::THiveLockHold(int waitMilliseconds) : d(std::make_unique<Impl>()) {
  d->file = FileAt(UserHivePath(), false);
  std::lock_guard lock(d->file->mutex);
  d->held = d->file->Hold(waitMilliseconds);
  d->locked = d->file->FoundLocked();
  if (!d->held) {
    d->error = d->file->Error();
    d->failure = d->file->Failure();
  }
}

THiveLockHold::~THiveLockHold() {
  std::lock_guard lock(d->file->mutex);
  d->file->Release();
}

bool THiveLockHold::Held() const { return d->held; }
bool THiveLockHold::FoundLocked() const { return d->locked; }
std::string THiveLockHold::Error() const { return d->error; }
FileFailure THiveLockHold::Failure() const { return d->failure; }

}  // namespace plat
