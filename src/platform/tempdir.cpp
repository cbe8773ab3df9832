#include "platform/tempdir.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

namespace plat {
namespace {

std::mutex gMutex;
std::string gFolder;  // ends in '/'; empty until made
pid_t gOwner = 0;     // the process that made gFolder: a forked child makes its own
bool gAtExitSet = false;
std::atomic<TempNameSource> gNameSource{nullptr};

// Enough attempts that a collision of random names never ends a call, few enough that a
// folder flooded with planted names fails instead of spinning.
constexpr int kAttempts = 100;

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? WithSlash(value) : std::string();
}

// Removes only what this process made; the child of a fork() keeps its hands off the
// parent's folder.
void RemoveLocked() {
  if (!gFolder.empty() && gOwner == ::getpid()) {
    std::error_code ignored;
    std::filesystem::remove_all(gFolder, ignored);  // removes links, never follows them
  }
  gFolder.clear();
  gOwner = 0;
}

std::string MakeFolderIn(const std::string& parent) {
  std::string tmpl = parent + "quillarium-XXXXXX";
  if (!::mkdtemp(tmpl.data())) return {};
  ::chmod(tmpl.c_str(), 0700);  // mkdtemp's mode is subject to the umask
  return tmpl + '/';
}

std::string MakeFolder() {
  std::string home = AbsoluteVariable("QUILLARIUM_HOME");
  if (!home.empty()) {
    // Tests and portable set-ups keep every per-user file below this folder.
    ::mkdir(home.c_str(), 0700);
    std::string parent = home + "tmp/";
    ::mkdir(parent.c_str(), 0700);
    return MakeFolderIn(parent);
  }
  for (const std::string& parent :
       {AbsoluteVariable("XDG_RUNTIME_DIR"), AbsoluteVariable("TMPDIR"), std::string("/tmp/")}) {
    if (parent.empty()) continue;
    if (std::string folder = MakeFolderIn(parent); !folder.empty()) return folder;
  }
  return {};
}

std::string RandomPart() {
  if (TempNameSource source = gNameSource.load()) return source();
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    std::random_device device;
    value = (static_cast<uint64_t>(device()) << 32) ^ device();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string part(16, '0');
  for (char& c : part) {
    c = kHex[value & 0xF];
    value >>= 4;
  }
  return part;
}

bool IsPlainName(const std::string& text) {
  return text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

}  // namespace

std::string PrivateTempFolder() {
  std::lock_guard lock(gMutex);
  if (!gFolder.empty()) {
    struct stat st {};
    // A cleaner may have swept the folder away; make a new one rather than fail.
    if (gOwner == ::getpid() && ::lstat(gFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return gFolder;
    RemoveLocked();
  }
  gFolder = MakeFolder();
  if (gFolder.empty()) return {};
  gOwner = ::getpid();
  if (!gAtExitSet) gAtExitSet = std::atexit(RemovePrivateTempFolder) == 0;
  return gFolder;
}

std::string CreateTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  if (!IsPlainName(prefix) || !IsPlainName(suffix)) return {};
  std::string dir = folder.empty() ? PrivateTempFolder() : WithSlash(folder);
  if (dir.empty()) return {};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = dir + prefix + RandomPart() + suffix;
    // O_EXCL also refuses an existing symbolic link, dangling or not.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
      return path;
    }
    if (errno != EEXIST && errno != EINTR) return {};
  }
  return {};
}

void RemovePrivateTempFolder() {
  std::lock_guard lock(gMutex);
  RemoveLocked();
}

void SetTempNameSource(TempNameSource source) { gNameSource.store(source); }

}  // namespace plat
