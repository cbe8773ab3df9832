// Hive file format. UTF-8 text, LF line ends (a CR before the LF is ignored), so a person
// can read and mend it:
//
//   QuillariumSettings 1
//   # The last line is "# end": a file without it was cut short.
//   [\SOFTWARE\Quillarium7Q7\Quillarium7Q7]
//   MainWindowPos=s:0,0,800,600
//   Running=i:1
//   NoContentTimeout=b:0000000000c0e240
//   [\Software\Classes\ql7q7]
//   =s:URL: ql7q7 Protocol
//   # end
//
// - The first line names the format and its version. The second announces the end mark,
//   the last line, so that a file cut short at a line's end is told from a whole one;
//   files written before the end mark have neither line and load as they are (being
//   comments, both are ignored by readers that know neither).
// - "[path]" starts a key: the key names from the root, each after a '\'; "[\]" is the
//   root key itself. The path runs to the last ']' of the line, so names may hold ']'.
//   Every key is written, parents before children, in insertion order, so an empty key
//   survives and reading the file back gives the same order.
// - "name=kind:data" is a value of the key above it; the first '=' ends the name and an
//   empty name is the key's default value. Kinds: s = text, i = 32-bit signed decimal,
//   b = bytes as pairs of hex digits.
// - Names and texts are Windows-1252 in memory and UTF-8 here. Bytes that would break a
//   line or hide in an editor are written as %HH (hex of the Windows-1252 byte): bytes
//   below 0x20, 0x7F, the five bytes Windows-1252 leaves undefined, and '%' itself; also
//   '=' in value names, '\' in key names and a '[' or '#' that starts a value name.
// - Lines starting with '#', empty lines and a byte order mark are ignored.
//
// A damaged line is skipped (values under a damaged key line too) and reported; the rest
// of the file still loads. A missing end mark, an empty file and one beyond the size limit
// are damage too; so is a last line without its LF in a file that announces its end mark
// (a cut inside a value): it is not read.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace plat {

namespace {

constexpr std::string_view kHeader = "QuillariumSettings 1";
constexpr std::string_view kHeaderPrefix = "QuillariumSettings ";
constexpr std::string_view kEndAnnounce = "# The last line is \"# end\": a file without it was cut short.";
constexpr std::string_view kEndMark = "# end";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

enum class Field { Text, ValueName, KeyName };

void AppendEscaped(std::string& out, std::string_view text, Field field) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool escape = NeedsEscape(c) || (field == Field::ValueName && c == '=') ||
                  (field == Field::ValueName && i == 0 && (c == '[' || c == '#')) ||
                  (field == Field::KeyName && c == '\\');
    if (escape) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool ParseInteger(std::string_view text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t number = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
    if (number > int64_t{1} << 31) return false;
  }
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  return true;
}

bool ParseHex(std::string_view text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string Fold(std::string_view name) { return AnsiLowerCase(name); }

}  // namespace

std::vector<std::string> SplitKeyPath(std::string_view path) { return SplitSkippingEmpty(path, '\\'); }

namespace {

// Entries in insertion order with an index by folded name beside them. A removal leaves a
// hole, closed once the holes are half the slots: removing every entry of a long key one
// after another (a list written anew) stays linear.
template <typename Entry>
struct OrderedByName {
  std::vector<std::optional<Entry>> slots;
  std::unordered_map<std::string, size_t> index;
  size_t holes = 0;

  size_t Count() const { return slots.size() - holes; }

  const Entry* Find(const std::string& folded) const {
    auto it = index.find(folded);
    return it == index.end() ? nullptr : &*slots[it->second];
  }
  Entry* Find(const std::string& folded) {
    auto it = index.find(folded);
    return it == index.end() ? nullptr : &*slots[it->second];
  }
  // The name must be new.
  Entry& Append(std::string folded, Entry entry) {
    index.emplace(std::move(folded), slots.size());
    return *slots.emplace_back(std::move(entry));
  }
  bool Remove(const std::string& folded) {
    auto it = index.find(folded);
    if (it == index.end()) return false;
    slots[it->second].reset();
    index.erase(it);
    if (++holes > 16 && holes * 2 > slots.size()) Compact();
    return true;
  }
  void Clear() { *this = {}; }

  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& slot : slots)
      if (slot) fn(*slot);
  }

 private:
  void Compact() {
    std::vector<size_t> moved(slots.size());
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      moved[i] = kept;
      if (slots[i]) slots[kept++] = std::move(slots[i]);
    }
    slots.resize(kept);
    for (auto& [name, at] : index) at = moved[at];
    holes = 0;
  }
};

}  // namespace

struct SettingsHive::Key {
  std::string name;
  OrderedByName<std::pair<std::string, SettingsValue>> values;
  OrderedByName<std::unique_ptr<Key>> keys;

  std::unique_ptr<Key> Clone() const {
    auto copy = std::make_unique<Key>();
    copy->name = name;
    copy->values = values;
    copy->keys.index = keys.index;
    copy->keys.holes = keys.holes;
    copy->keys.slots.reserve(keys.slots.size());
    for (const auto& key : keys.slots) {
      if (key)
        copy->keys.slots.emplace_back((*key)->Clone());
      else
        copy->keys.slots.emplace_back();
    }
    return copy;
  }

  Key* Child(std::string_view childName) const {
    const std::unique_ptr<Key>* key = keys.Find(Fold(childName));
    return key ? key->get() : nullptr;
  }

  Key* AddChild(std::string_view childName) {
    std::string folded = Fold(childName);
    if (std::unique_ptr<Key>* existing = keys.Find(folded)) return existing->get();
    auto key = std::make_unique<Key>();
    key->name = std::string(childName);
    return keys.Append(std::move(folded), std::move(key)).get();
  }

  bool RemoveChild(std::string_view childName) { return keys.Remove(Fold(childName)); }

  const SettingsValue* Value(std::string_view valueName) const {
    const auto* entry = values.Find(Fold(valueName));
    return entry ? &entry->second : nullptr;
  }

  void Set(std::string_view valueName, SettingsValue value) {
    std::string folded = Fold(valueName);
    if (auto* entry = values.Find(folded))
      entry->second = std::move(value);
    else
      values.Append(std::move(folded), {std::string(valueName), std::move(value)});
  }

  bool Remove(std::string_view valueName) { return values.Remove(Fold(valueName)); }

  // Children in their order, last first (for a depth-first walk with a stack).
  std::vector<const Key*> ChildrenLastFirst() const {
    std::vector<const Key*> children;
    children.reserve(keys.Count());
    keys.ForEach([&](const std::unique_ptr<Key>& key) { children.push_back(key.get()); });
    std::reverse(children.begin(), children.end());
    return children;
  }
};

SettingsHive::SettingsHive() : root_(std::make_unique<Key>()) {}
SettingsHive::~SettingsHive() = default;
SettingsHive::SettingsHive(SettingsHive&&) noexcept = default;
SettingsHive& SettingsHive::operator=(SettingsHive&&) noexcept = default;
SettingsHive::SettingsHive(const SettingsHive& other)
    : root_(other.root_->Clone()),
      damaged_(other.damaged_),
      tooLarge_(other.tooLarge_),
      loadedFrom_(other.loadedFrom_),
      lastError_(other.lastError_),
      failure_(other.failure_) {}
SettingsHive& SettingsHive::operator=(const SettingsHive& other) {
  if (this != &other) *this = SettingsHive(other);
  return *this;
}

void SettingsHive::Clear() {
  root_ = std::make_unique<Key>();
  damaged_ = false;
  tooLarge_ = false;
  loadedFrom_.clear();
  lastError_.clear();
  failure_ = {};
}

bool operator==(const SettingsHive& a, const SettingsHive& b) { return a.Serialize() == b.Serialize(); }

SettingsHive::Key* SettingsHive::Find(const Path& path) const {
  if (path.size() > kMaxDepth) return nullptr;
  Key* key = root_.get();
  for (const auto& name : path) {
    key = key->Child(name);
    if (!key) return nullptr;
  }
  return key;
}

SettingsHive::Key* SettingsHive::Make(const Path& path) {
  if (path.size() > kMaxDepth) return nullptr;
  for (const auto& name : path)
    if (name.empty() || name.find('\\') != std::string::npos) return nullptr;
  Key* key = root_.get();
  for (const auto& name : path) key = key->AddChild(name);
  return key;
}

bool SettingsHive::KeyExists(const Path& path) const { return Find(path) != nullptr; }
bool SettingsHive::CreateKey(const Path& path) { return Make(path) != nullptr; }

bool SettingsHive::DeleteKey(const Path& path) {
  if (path.empty()) return false;
  Key* parent = Find(Path(path.begin(), path.end() - 1));
  return parent && parent->RemoveChild(path.back());
}

std::vector<std::string> SettingsHive::KeyNames(const Path& path) const {
  std::vector<std::string> names;
  if (const Key* key = Find(path))
    key->keys.ForEach([&](const std::unique_ptr<Key>& child) { names.push_back(child->name); });
  return names;
}

const SettingsValue* SettingsHive::FindValue(const Path& path, std::string_view name) const {
  const Key* key = Find(path);
  return key ? key->Value(name) : nullptr;
}

bool SettingsHive::SetValue(const Path& path, std::string_view name, SettingsValue value) {
  Key* key = Make(path);
  if (!key) return false;
  key->Set(name, std::move(value));
  return true;
}

bool SettingsHive::DeleteValue(const Path& path, std::string_view name) {
  Key* key = Find(path);
  return key && key->Remove(name);
}

std::vector<std::string> SettingsHive::ValueNames(const Path& path) const {
  std::vector<std::string> names;
  if (const Key* key = Find(path))
    key->values.ForEach([&](const auto& value) { names.push_back(value.first); });
  return names;
}

bool SettingsHive::KeyExists(std::string_view path) const { return KeyExists(SplitKeyPath(path)); }
bool SettingsHive::CreateKey(std::string_view path) { return CreateKey(SplitKeyPath(path)); }
bool SettingsHive::DeleteKey(std::string_view path) { return DeleteKey(SplitKeyPath(path)); }
std::vector<std::string> SettingsHive::KeyNames(std::string_view path) const { return KeyNames(SplitKeyPath(path)); }
const SettingsValue* SettingsHive::FindValue(std::string_view path, std::string_view name) const {
  return FindValue(SplitKeyPath(path), name);
}
bool SettingsHive::SetValue(std::string_view path, std::string_view name, SettingsValue value) {
  return SetValue(SplitKeyPath(path), name, std::move(value));
}
bool SettingsHive::DeleteValue(std::string_view path, std::string_view name) {
  return DeleteValue(SplitKeyPath(path), name);
}
void SettingsHive::DeleteValues(std::string_view path) {
  if (Key* key = Find(SplitKeyPath(path))) key->values.Clear();
}
std::vector<std::string> SettingsHive::ValueNames(std::string_view path) const {
  return ValueNames(SplitKeyPath(path));
}

namespace {

template <typename Values>
void AppendValues(std::string& out, const Values& values) {
  values.ForEach([&](const std::pair<std::string, SettingsValue>& entry) {
    const auto& [name, value] = entry;
    AppendEscaped(out, name, Field::ValueName);
    switch (value.kind) {
      case SettingsValue::Kind::String:
        out += "=s:";
        AppendEscaped(out, value.bytes, Field::Text);
        break;
      case SettingsValue::Kind::Integer:
        out += "=i:";
        out += std::to_string(value.integer);
        break;
      case SettingsValue::Kind::Binary:
        out += "=b:";
        for (unsigned char c : value.bytes) {
          out += kLowerHex[c >> 4];
          out += kLowerHex[c & 15];
        }
        break;
    }
    out += '\n';
  });
}

}  // namespace

std::string SettingsHive::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  out += kEndAnnounce;
  out += '\n';
  if (root_->values.Count() > 0) {
    out += "[\\]\n";
    AppendValues(out, root_->values);
  }
  // Depth-first with an explicit stack of (key, path length before its name).
  std::string path;
  std::vector<std::pair<const Key*, size_t>> stack;
  for (const Key* child : root_->ChildrenLastFirst()) stack.emplace_back(child, 0);
  while (!stack.empty()) {
    auto [key, length] = stack.back();
    stack.pop_back();
    path.resize(length);
    path += '\\';
    AppendEscaped(path, key->name, Field::KeyName);
    out += '[';
    out += path;
    out += "]\n";
    AppendValues(out, key->values);
    for (const Key* child : key->ChildrenLastFirst()) stack.emplace_back(child, path.size());
  }
  out += kEndMark;
  out += '\n';
  return Cp1252ToUtf8(out);
}

bool SettingsHive::Parse(std::string_view fileText) {
  Clear();
  std::string firstError;
  size_t errors = 0;
  size_t lineNumber = 0;
  auto fail = [&](const char* why) {
    if (errors++ == 0) firstError = "line " + std::to_string(lineNumber) + ": " + why;
  };

  Key* current = nullptr;
  std::string name;
  std::string data;
  bool endAnnounced = false, ended = false;
  bool headed = false;  // the first line is the header
  std::string secondLine;
  // A byte order mark left by an editor is no damage.
  size_t pos = fileText.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < fileText.size()) {
    size_t end = fileText.find('\n', pos);
    const bool unterminated = end == std::string_view::npos;
    if (unterminated) end = fileText.size();
    std::string_view utf8 = fileText.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!utf8.empty() && utf8.back() == '\r') utf8.remove_suffix(1);
    // A file that announces its end mark ends every line: a last line without its end is
    // what a cut left of it, and a value cut short is no value (the reader's whole copy,
    // or the damaged file's kept copy, holds it).
    if (unterminated && endAnnounced && utf8 != kEndMark) {
      fail("the file ends inside a line: it was cut short");
      break;
    }

    std::string line = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(line) != utf8) {
      fail("text that is not Windows-1252 in UTF-8");
      if (lineNumber > 1 && !line.empty() && line[0] == '[') current = nullptr;
      continue;
    }
    if (lineNumber == 2) secondLine = line;
    if (lineNumber == 1) {
      headed = line == kHeader;
      if (headed) continue;
      fail(line.starts_with(kHeaderPrefix) ? "unknown format version" : "not a settings file");
      if (line.starts_with(kHeaderPrefix)) continue;
    }
    if (line == kEndAnnounce) endAnnounced = true;
    if (line == kEndMark) ended = true;
    if (line.empty() || line[0] == '#') continue;

    if (line[0] == '[') {
      current = nullptr;
      size_t close = line.rfind(']');
      if (close == 0 || close == std::string::npos || close + 1 != line.size()) {
        fail("key line without ']'");
        continue;
      }
      std::string_view inner = std::string_view(line).substr(1, close - 1);
      Path path;
      bool ok = true;
      size_t start = 0;
      while (ok && start <= inner.size()) {
        size_t sep = inner.find('\\', start);
        if (sep == std::string_view::npos) sep = inner.size();
        if (sep > start) {
          ok = Unescape(inner.substr(start, sep - start), name) && !name.empty() && path.size() < kMaxDepth;
          path.push_back(name);
        }
        start = sep + 1;
      }
      if (!ok) {
        fail("bad key path");
        continue;
      }
      current = Make(path);
      if (!current) fail("bad key path");
      continue;
    }

    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      fail("line without '='");
      continue;
    }
    if (!current) {
      fail("value outside a key");
      continue;
    }
    std::string_view rest = std::string_view(line).substr(equals + 1);
    if (!Unescape(std::string_view(line).substr(0, equals), name) || rest.size() < 2 || rest[1] != ':') {
      fail("bad value line");
      continue;
    }
    std::string_view payload = rest.substr(2);
    switch (rest[0]) {
      case 's':
        if (!Unescape(payload, data)) {
          fail("bad escape in text");
          continue;
        }
        current->Set(name, SettingsValue::String(data));
        break;
      case 'i': {
        int32_t number = 0;
        if (!ParseInteger(payload, number)) {
          fail("bad integer");
          continue;
        }
        current->Set(name, SettingsValue::Integer(number));
        break;
      }
      case 'b':
        if (!ParseHex(payload, data)) {
          fail("bad hex bytes");
          continue;
        }
        current->Set(name, SettingsValue::Binary(data));
        break;
      default: fail("unknown value kind"); continue;
    }
  }
  if (endAnnounced && !ended) {
    lineNumber += 1;
    fail("the file ends before its end mark: it was cut short");
  }
  // Cut inside the announcement, or right after the header: every file written with a
  // header announces its end mark in full, and a cut there left nothing else to miss it by.
  if (headed && !endAnnounced && lineNumber <= 2 && kEndAnnounce.starts_with(secondLine)) {
    lineNumber += 1;
    fail("the file ends inside its first lines: it was cut short");
  }
  if (errors == 0) return true;
  damaged_ = true;
  lastError_ = firstError;
  if (errors > 1) lastError_ += " (and " + std::to_string(errors - 1) + " more damaged lines)";
  return false;
}

bool SettingsHive::Load(const std::string& nativePath) {
  Clear();
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    failure_ = {nativePath, errno};
    lastError_ = "cannot open " + nativePath + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  bool ok = true;
  char buffer[65536];
  while (text.size() <= kMaxFileSize) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  int readErrno = errno;
  ::close(fd);
  if (!ok) {
    failure_ = {nativePath, readErrno};
    lastError_ = "cannot read " + nativePath + ": " + std::strerror(readErrno);
    return false;
  }
  if (text.size() > kMaxFileSize || text.empty()) {
    damaged_ = true;
    tooLarge_ = !text.empty();
    loadedFrom_ = nativePath;
    lastError_ = nativePath + (text.empty() ? ": the file is empty" : ": too large for a settings file");
    return false;
  }
  if (Parse(text)) return true;
  loadedFrom_ = nativePath;
  lastError_ = nativePath + ": " + lastError_;
  return false;
}

// One name per damaged file: a name that already is this very file (an earlier save over
// it failed, or another reader met the same damage) is its copy.
bool KeepDamagedCopy(const std::string& path, std::string& keptAs, std::string& error, FileFailure* failure) {
  keptAs.clear();
  const auto fail = [&] {
    if (failure) *failure = {path + ".damaged", errno};
    error = "cannot keep a copy of the damaged " + path + ": " + std::strerror(errno);
    return false;
  };
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) {
    if (errno == ENOENT) return true;
    return fail();
  }
  std::string bytes;
  bool haveBytes = false;
  for (int number = 1; number < 10000; ++number) {
    const std::string copy = path + (number == 1 ? std::string() : "." + std::to_string(number)) + ".damaged";
    struct stat taken {};
    if (::stat(copy.c_str(), &taken) == 0) {
      if (taken.st_dev == file.st_dev && taken.st_ino == file.st_ino) {
        keptAs = copy;
        return true;
      }
      continue;
    }
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, copy.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      keptAs = copy;
      return true;
    }
    if (errno == ENOENT) return true;
    if (errno == EEXIST) continue;
    if (!haveBytes) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
      ::close(fd);
      if (n < 0) break;
      haveBytes = true;
    }
    bool exists = false;
    if (WriteNewFile(copy, bytes, &error, &exists)) {
      keptAs = copy;
      return true;
    }
    if (!exists) {
      if (failure) *failure = {copy, errno};
      return false;
    }
  }
  return fail();
}

void SettingsHive::DamageHandled() {
  damaged_ = false;
  tooLarge_ = false;
  loadedFrom_.clear();
}

bool SettingsHive::Fits() const { return Serialize().size() <= kMaxFileSize; }

bool SettingsHive::Save(const std::string& nativePath) {
  lastError_.clear();
  failure_ = {};
  const std::string text = Serialize();
  // What is written must load again.
  if (text.size() > kMaxFileSize) {
    lastError_ = "the settings would be larger than a settings file may be (" + std::to_string(kMaxFileSize >> 20) +
                 " MiB)";
    failure_ = {nativePath, EFBIG};
    return false;
  }
  std::string keptAs;
  if (damaged_ && loadedFrom_ == nativePath && !KeepDamagedCopy(nativePath, keptAs, lastError_, &failure_))
    return false;
  if (!WriteFileAtomic(nativePath, text, &lastError_)) {
    failure_ = {nativePath, errno};
    return false;
  }
  damaged_ = false;
  loadedFrom_.clear();
  return true;
}

}  // namespace plat
