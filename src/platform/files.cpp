#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/text.h"

namespace plat {

namespace {

// A character the code page cannot hold travels inside a Windows-1252 path as an escape,
// so a path read from the system leads back to the same file: 0x81 and six hex digits for
// a code point, 0x8D and two for a byte that is no UTF-8. The code page leaves both bytes
// undefined, and the characters they stand for are escaped themselves.
constexpr char kCharEscape = '\x81';
constexpr char kByteEscape = '\x8D';

void AppendHex(std::string& out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// The value of count hex digits at text[at], or -1.
int64_t HexValue(std::string_view text, size_t at, size_t count) {
  if (text.size() - at < count) return -1;
  int64_t value = 0;
  for (size_t k = 0; k < count; ++k) {
    const int digit = HexDigit(text[at + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Length of the well-formed UTF-8 character at text[at] with its code point; 0 when malformed.
size_t Utf8CharAt(std::string_view text, size_t at, char32_t& cp) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() - at < length) return 0;
  cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Only what FromNativePath writes counts as an escape; anything else is the byte itself.
bool EscapedChar(char32_t cp) {
  const int c = UnicodeToCp1252(cp);
  return c < 0 || c == static_cast<unsigned char>(kCharEscape) || c == static_cast<unsigned char>(kByteEscape);
}

}  // namespace

size_t PathEscapeAt(std::string_view text, size_t at, char32_t& cp, bool& byte) {
  if (text[at] == kCharEscape) {
    const int64_t value = HexValue(text, at + 1, 6);
    if (value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) &&
        EscapedChar(static_cast<char32_t>(value))) {
      cp = static_cast<char32_t>(value);
      byte = false;
      return 7;
    }
  } else if (text[at] == kByteEscape) {
    if (const int64_t value = HexValue(text, at + 1, 2); value >= 0x80) {
      cp = static_cast<char32_t>(value);
      byte = true;
      return 3;
    }
  }
  return 0;
}

std::string NativePath(std::string_view path1252) {
  std::string native;
  if (path1252.find_first_of(std::string_view("\x81\x8D", 2)) == std::string_view::npos) {
    native = Cp1252ToUtf8(path1252);
  } else {
    native.reserve(path1252.size() * 2);
    for (size_t i = 0; i < path1252.size(); ++i) {
      char32_t cp = 0;
      bool byte = false;
      if (const size_t length = PathEscapeAt(path1252, i, cp, byte)) {
        if (byte)
          native += static_cast<char>(cp);
        else
          AppendUtf8(native, cp);
        i += length - 1;
        continue;
      }
      native += Cp1252ToUtf8(path1252.substr(i, 1));
    }
  }
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

std::string FromNativePath(std::string_view nativePath) {
  std::string path;
  path.reserve(nativePath.size());
  for (size_t i = 0; i < nativePath.size();) {
    const auto b = static_cast<unsigned char>(nativePath[i]);
    if (b < 0x80) {
      path += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t length = Utf8CharAt(nativePath, i, cp);
    if (length == 0) {
      path += kByteEscape;
      AppendHex(path, b, 2);
      ++i;
      continue;
    }
    if (EscapedChar(cp)) {
      path += kCharEscape;
      AppendHex(path, cp, 6);
    } else {
      path += static_cast<char>(UnicodeToCp1252(cp));
    }
    i += length;
  }
  return path;
}

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The temporary name of a save: "." + base + ".ql_save_" + the six letters or digits mkostemp
// draws. The infix is ours alone, so no file of the user's is ever taken for a leftover.
constexpr std::string_view kTemporaryInfix = ".ql_save_";

bool IsTemporaryOf(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A new temporary file from the template (which ends in "XXXXXX"), locked for the time of
// the save. One that a sweep removed between its making and its locking is made again.
int CreateLockedTemporary(std::string& path, const std::string& tmpl) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = tmpl;
    // Programs the reader starts hold none of its locks.
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// The file a save replaces: a symbolic link is followed to its target (also a missing
// one), so the link stays a link and the file it names gets the new content.
std::string FinalTarget(const std::string& nativePath) {
  std::string path = nativePath;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return path;
    link.resize(static_cast<size_t>(n));
    if (link.empty()) return path;
    if (link.front() != '/') {
      auto slash = path.rfind('/');
      link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
    path = std::move(link);
  }
  return path;  // a loop of links: the rename below replaces the last one looked at
}

}  // namespace

namespace {

// The folder of a native path (no trailing '/', "/" for the root) and its last name.
std::pair<std::string, std::string> FolderAndName(const std::string& nativePath) {
  auto slash = nativePath.rfind('/');
  if (slash == std::string::npos) return {".", nativePath};
  return {slash == 0 ? std::string("/") : nativePath.substr(0, slash), nativePath.substr(slash + 1)};
}

// Goes through the files of the folder whose names match: one that no process holds
// locked is an abandoned one and goes; the number of those held is returned.
size_t SweepUnlocked(const std::string& folder, const std::function<bool(std::string_view name)>& matches) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return 0;
  size_t held = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!matches(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(path.c_str());
      else
        ++held;
    }
    ::close(fd);
  }
  return held;
}

// The name of a save's temporary file split into the name of the file it saves.
std::string_view SavedNameOf(std::string_view name) {
  const size_t infix = name.rfind(kTemporaryInfix);
  if (name.size() < 2 || name[0] != '.' || infix == std::string_view::npos) return {};
  if (!IsTemporaryOf(name, name.substr(0, infix + kTemporaryInfix.size()))) return {};
  return name.substr(1, infix - 1);
}

// The marks of readers: "." + name + this + six letters or digits, beside the file read.
constexpr std::string_view kReaderInfix = ".ql_reader_";

struct TReaderMark {
  pid_t owner = 0;
  int fd = -1;
  std::string name;
};
std::mutex gReaderMarksMutex;
std::map<std::string, TReaderMark> gReaderMarks;

}  // namespace

void RemoveSaveLeftovers(const std::string& nativePath) {
  const auto [folder, name] = FolderAndName(nativePath);
  const std::string prefix = "." + name + std::string(kTemporaryInfix);
  // A running save holds a lock on its temporary file, so only abandoned ones go.
  SweepUnlocked(folder, [&](std::string_view entry) { return IsTemporaryOf(entry, prefix); });
}

void RemoveSaveLeftoversIn(const std::string& folder, const std::function<bool(std::string_view name)>& saved) {
  SweepUnlocked(folder, [&](std::string_view entry) {
    const std::string_view name = SavedNameOf(entry);
    return !name.empty() && saved(name);
  });
}

void MarkAsReaderOf(const std::string& nativePath) {
  std::lock_guard lock(gReaderMarksMutex);
  TReaderMark& mark = gReaderMarks[nativePath];
  struct stat info {};
  // Kept while its file is there (someone may clear the folder).
  if (mark.fd >= 0 && mark.owner == ::getpid() && ::fstat(mark.fd, &info) == 0 && info.st_nlink > 0) return;
  // A forked child has its own mark; the one it inherited stays its parent's.
  if (mark.fd >= 0) ::close(mark.fd);
  mark = {};
  const auto [folder, name] = FolderAndName(nativePath);
  // The marks of readers that were killed go first.
  const std::string prefix = "." + name + std::string(kReaderInfix);
  SweepUnlocked(folder, [&](std::string_view entry) { return IsTemporaryOf(entry, prefix); });
  std::string path;
  const int fd = CreateLockedTemporary(path, folder + "/" + prefix + "XXXXXX");
  if (fd < 0) return;
  mark = {::getpid(), fd, path.substr(path.rfind('/') + 1)};
}

bool OtherReadersOf(const std::string& nativePath) {
  std::string own;
  {
    std::lock_guard lock(gReaderMarksMutex);
    if (auto it = gReaderMarks.find(nativePath); it != gReaderMarks.end() && it->second.owner == ::getpid())
      own = it->second.name;
  }
  const auto [folder, name] = FolderAndName(nativePath);
  const std::string prefix = "." + name + std::string(kReaderInfix);
  const auto other = [&](std::string_view entry) { return entry != own && IsTemporaryOf(entry, prefix); };
  return SweepUnlocked(folder, other) > 0;
}

bool WriteFileAtomic(const std::string& givenPath, std::string_view bytes, std::string* error) {
  const std::string nativePath = FinalTarget(givenPath);
  auto slash = nativePath.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash);
  if (folder.empty()) folder = "/";
  std::string base = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
  const std::string tmpl = folder + "/." + base + std::string(kTemporaryInfix) + "XXXXXX";

  mode_t mode = 0600;
  struct stat existing {};
  if (::stat(nativePath.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

  std::string temporary;
  int fd = CreateLockedTemporary(temporary, tmpl);
  if (fd < 0) return Fail(error, "cannot create a temporary file in " + folder);
  // The descriptor, and with it the lock, stays open until the rename is done.
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (!ok) {
    int savedErrno = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    errno = savedErrno;
    return Fail(error, "cannot write " + nativePath);
  }
  if (::rename(temporary.c_str(), nativePath.c_str()) != 0) {
    int savedErrno = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    errno = savedErrno;
    return Fail(error, "cannot replace " + nativePath);
  }
  ::close(fd);  // flushed above: a late error here cannot concern the content
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  RemoveSaveLeftovers(nativePath);
  return true;
}

TTemporaryBeside::TTemporaryBeside(const std::string& nativePath, std::string* error) {
  target_ = FinalTarget(nativePath);
  auto slash = target_.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : target_.substr(0, slash);
  if (folder.empty()) folder = "/";
  const std::string tmpl = folder + "/." + (slash == std::string::npos ? target_ : target_.substr(slash + 1)) +
                           std::string(kTemporaryInfix) + "XXXXXX";
  lock_ = CreateLockedTemporary(path_, tmpl);
  if (lock_ < 0) {
    path_.clear();
    Fail(error, "cannot create a temporary file in " + folder);
  }
}

TTemporaryBeside::~TTemporaryBeside() {
  if (!path_.empty()) ::unlink(path_.c_str());
  if (lock_ >= 0) ::close(lock_);
}

bool TTemporaryBeside::Replace(const std::function<bool(int64_t size, const std::string& tail, std::string& why)>& complete,
                               std::string* error) {
  if (path_.empty() || lock_ < 0) {
    if (error) *error = "no temporary file";
    return false;
  }
  struct TSweep {
    const std::string& target;
    ~TSweep() { RemoveSaveLeftovers(target); }
  } sweep{target_};
  const auto discard = [&](const std::string& why) {
    if (error) *error = why;
    ::unlink(path_.c_str());
    path_.clear();
    return false;
  };
  // The writer's own descriptor is closed; this one, opened before it wrote, still learns
  // of a write the disk refused on its way down.
  if (::fsync(lock_) != 0) return discard(std::string("cannot write ") + target_ + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode))
    return discard(std::string("cannot read back ") + path_ + ": " + std::strerror(errno));
  const int64_t size = info.st_size;
  std::string tail(static_cast<size_t>(std::min<int64_t>(size, 1024)), '\0');
  if (!tail.empty()) {
    ssize_t n = ::pread(lock_, tail.data(), tail.size(), size - static_cast<int64_t>(tail.size()));
    tail.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  std::string why;
  if (complete && !complete(size, tail, why)) return discard(target_ + " was not written completely: " + why);
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0 && ::fchmod(lock_, existing.st_mode & 07777) != 0)
    return discard(std::string("cannot replace ") + target_ + ": " + std::strerror(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0)
    return discard(std::string("cannot replace ") + target_ + ": " + std::strerror(errno));
  path_.clear();
  auto slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool WriteNewFile(const std::string& nativePath, std::string_view bytes, std::string* error, bool* exists) {
  if (exists) *exists = false;
  int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (exists) *exists = errno == EEXIST;
    return Fail(error, "cannot create " + nativePath);
  }
  bool ok = WriteAll(fd, bytes);
  int savedErrno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(nativePath.c_str());
    errno = savedErrno;
    return Fail(error, "cannot write " + nativePath);
  }
  return true;
}

bool CreateFolders(const std::string& nativePath) {
  // Mostly the folder is there already: one look instead of a creation per level.
  if (struct stat info {}; ::stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  for (size_t pos = 1; pos <= nativePath.size(); ++pos) {
    if (pos == nativePath.size() || nativePath[pos] == '/') {
      std::string part = nativePath.substr(0, pos);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat info {};
  return ::stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileModifiedLocal(const std::string& nativePath, std::tm& local) {
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) != 0) return false;
  return localtime_r(&info.st_mtime, &local) != nullptr;
}

namespace {

int64_t AgeOf(const struct stat& info) {
  uint64_t age =
      static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000ull + static_cast<uint64_t>(info.st_mtim.tv_nsec);
  age ^= (static_cast<uint64_t>(info.st_ino) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(info.st_dev) << 40);
  return static_cast<int64_t>(age & 0x7FFFFFFFFFFFFFFFull);
}

}  // namespace

int64_t FileAge(const std::string& nativePath) {
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) != 0) return -1;
  return AgeOf(info);
}

TFileStamp FileStamp(const std::string& nativePath) {
  struct stat info {};
  if (::stat(nativePath.c_str(), &info) != 0) return {};
  // As FileSize gives it: a folder has none.
  return {AgeOf(info), S_ISDIR(info.st_mode) ? -1 : static_cast<int64_t>(info.st_size)};
}

}  // namespace plat
