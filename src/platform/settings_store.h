#pragma once
// One hive of the settings store: a tree of keys holding typed values, kept in memory and
// read from or written to one text file. TRegistry (registry.h) works on these hives;
// tests and tools use the class directly, for instance to write a machine hive.
// Names are Windows-1252 bytes and compare without regard to case (AnsiSameText) but keep
// the spelling they were created with; keys and values list in insertion order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct SettingsValue {
  enum class Kind { String, Integer, Binary };
  Kind kind = Kind::String;
  std::string bytes;    // String and Binary
  int32_t integer = 0;  // Integer

  static SettingsValue String(std::string text) { return {Kind::String, std::move(text), 0}; }
  static SettingsValue Integer(int32_t number) { return {Kind::Integer, {}, number}; }
  static SettingsValue Binary(std::string data) { return {Kind::Binary, std::move(data), 0}; }
  friend bool operator==(const SettingsValue&, const SettingsValue&) = default;
};

// A file the store could not read or write, and the system's error number (EFBIG: the
// file would pass the size limit); for a message in the reader's words.
struct FileFailure {
  std::string path;  // native
  int code = 0;
};

// Splits a key path at '\' into its names; empty names (a leading, trailing or doubled
// '\') are dropped, so "\A\B", "A\B\" and "A\\B" name the same key. "" is the root key.
std::vector<std::string> SplitKeyPath(std::string_view path);

// Keeps a damaged settings file beside itself under the first free name of path +
// ".damaged", path + ".2.damaged", ..., as a second name of the same file (a copy where
// the file system has no such names), so the file stays in place until its replacement
// is and no earlier copy is overwritten. A name that already is this very file is taken
// again: one copy per damaged file, however many saves over it fail. True when the copy
// is there (keptAs names it) or the file is gone (keptAs empty).
bool KeepDamagedCopy(const std::string& path, std::string& keptAs, std::string& error,
                     FileFailure* failure = nullptr);

class SettingsHive {
 public:
  // Deeper paths are refused: the registry's own limit, and it bounds recursion.
  static constexpr size_t kMaxDepth = 512;
  // The largest file that is read, and so the largest that is written: far beyond any real
  // hive, it keeps a stray huge file from exhausting memory.
  static constexpr size_t kMaxFileSize = 64 * 1024 * 1024;

  SettingsHive();
  ~SettingsHive();
  SettingsHive(SettingsHive&&) noexcept;
  SettingsHive& operator=(SettingsHive&&) noexcept;
  SettingsHive(const SettingsHive&);
  SettingsHive& operator=(const SettingsHive&);

  void Clear();

  // The file format (see settings_store.cpp). Parse replaces the content with what it can
  // read; false when some of the text was damaged (LastError() says where), in which case
  // the lines that did parse are kept.
  bool Parse(std::string_view fileText);
  std::string Serialize() const;

  // A missing file is an empty hive (true). False when the file cannot be read or is
  // damaged (also empty, cut short or beyond kMaxFileSize); Damaged() tells the two apart.
  bool Load(const std::string& nativePath);
  // Replaces the file atomically (mode 0600 for a new file; a symbolic link is written
  // through). When this hive was loaded from a damaged file at the same path, that file
  // is kept first (KeepDamagedCopy), so its unreadable parts are never lost silently.
  // Refused when the file would pass kMaxFileSize.
  bool Save(const std::string& nativePath);
  // The caller has kept the damaged file itself: Save makes no copy, Damaged() is false.
  void DamageHandled();
  // Whether Save's file stays within kMaxFileSize.
  bool Fits() const;
  bool Damaged() const { return damaged_; }
  // The damaged file was beyond kMaxFileSize: none of it was read.
  bool TooLarge() const { return tooLarge_; }
  // Why the last Parse, Load or Save failed; empty after success.
  const std::string& LastError() const { return lastError_; }
  // The file and error number of the last Load or Save that the system refused.
  const FileFailure& LastFailure() const { return failure_; }

  // Keys, by path (see SplitKeyPath).
  bool KeyExists(std::string_view path) const;
  // Creates the key and its missing parents; false only for a path deeper than kMaxDepth.
  bool CreateKey(std::string_view path);
  // Removes the key with everything below it; false when missing or the root.
  bool DeleteKey(std::string_view path);
  std::vector<std::string> KeyNames(std::string_view path) const;

  // Values of a key; the empty name is the key's default value.
  const SettingsValue* FindValue(std::string_view path, std::string_view name) const;
  // Creates the key when missing. Overwriting keeps the value's place and the spelling
  // of its first name.
  bool SetValue(std::string_view path, std::string_view name, SettingsValue value);
  bool DeleteValue(std::string_view path, std::string_view name);
  // Every value of the key; its subkeys and its place stay.
  void DeleteValues(std::string_view path);
  std::vector<std::string> ValueNames(std::string_view path) const;

  // The same, by names already split (what TRegistry keeps).
  using Path = std::vector<std::string>;
  bool KeyExists(const Path& path) const;
  bool CreateKey(const Path& path);
  bool DeleteKey(const Path& path);
  std::vector<std::string> KeyNames(const Path& path) const;
  const SettingsValue* FindValue(const Path& path, std::string_view name) const;
  bool SetValue(const Path& path, std::string_view name, SettingsValue value);
  bool DeleteValue(const Path& path, std::string_view name);
  std::vector<std::string> ValueNames(const Path& path) const;

  friend bool operator==(const SettingsHive& a, const SettingsHive& b);

 private:
  struct Key;
  Key* Find(const Path& path) const;
  Key* Make(const Path& path);

  std::unique_ptr<Key> root_;
  bool damaged_ = false;
  bool tooLarge_ = false;
  std::string loadedFrom_;  // path of a damaged Load, for Save's copy
  std::string lastError_;
  FileFailure failure_;
};

}  // namespace plat
