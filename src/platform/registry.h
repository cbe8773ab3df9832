#pragma once
// The settings store in place of the system registry: keys with typed values (string,
// integer, binary) under the same key paths and value names the reader has always used.
// Key and value names compare without regard to ASCII case; enumeration keeps insertion
// order. HKEY_LOCAL_MACHINE is the machine hive (read-only for the program), the others
// live in the user hive; every save replaces the hive file atomically.
// Texts are Windows-1252 byte strings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

class TRegistry {
 public:
  explicit TRegistry(RootKey root = RootKey::CurrentUser);
  ~TRegistry();  // closes the key (saving pending changes)
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  RootKey Root() const;
  void SetRoot(RootKey root);

  // Key paths use '\'; a leading '\' is optional. OpenKey creates missing keys when asked
  // (never in the machine hive). False when the key is missing or cannot be opened.
  bool OpenKey(const std::string& path, bool canCreate);
  bool OpenKeyReadOnly(const std::string& path);
  bool KeyExists(const std::string& path) const;
  // Saves pending changes of the open key; false when the save failed.
  bool CloseKey();
  std::string CurrentPath() const;

  bool ValueExists(const std::string& name) const;
  // Missing values read as the empty string, 0 or an empty array.
  std::string ReadString(const std::string& name) const;
  int32_t ReadInteger(const std::string& name) const;
  std::string ReadBinaryData(const std::string& name) const;
  // False when no key is open for writing.
  bool WriteString(const std::string& name, const std::string& value);
  bool WriteInteger(const std::string& name, int32_t value);
  bool WriteBinaryData(const std::string& name, const std::string& bytes);
  bool DeleteValue(const std::string& name);
  bool DeleteKey(const std::string& path);

  // Names in insertion order.
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace plat
