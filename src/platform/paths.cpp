#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.h"

namespace plat {
namespace {

// Whether the entry is there; *link turns true when it is a symbolic link.
bool Exists(const std::string& path, bool* link = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (link && S_ISLNK(st.st_mode)) *link = true;
  return true;
}

// Lower-case Windows-1252 form of a native name; empty when the name has no Windows-1252
// spelling (it would turn into '?' and match unrelated names).
std::string Folded(std::string_view nativeName) {
  std::string cp = Utf8ToCp1252(nativeName);
  if (Cp1252ToUtf8(cp) != nativeName) return {};
  return AnsiLowerCase(cp);
}

// The entry of the folder whose name equals the given one ignoring case; empty when none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  std::string wanted = Folded(name);
  if (wanted.empty()) return {};
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // A Windows-1252 character takes one to three bytes of UTF-8.
    if (candidate.size() < wanted.size() || candidate.size() > wanted.size() * 3) continue;
    if (!best.empty() && candidate >= best) continue;
    if (AnsiSameText(Folded(candidate), wanted)) best = candidate;
  }
  return best;
}

// Appends the components to the path, each as stored on disk. With keepMissing, the
// first missing component and all after it are appended as given; *existing receives the
// part that exists. Without it, a missing component makes the result empty. *throughLink
// turns true when one of the components found is a symbolic link.
std::string WalkComponents(std::string path, const std::vector<std::string>& components, bool keepMissing,
                           std::string* existing = nullptr, bool* throughLink = nullptr) {
  bool found = true;
  for (const std::string& component : components) {
    std::string folder = path;
    if (!path.empty() && path.back() != '/') path += '/';
    if (found) {
      if (!Exists(path + component, throughLink)) {
        std::string match = FindEntryIgnoringCase(folder, component);
        if (match.empty()) {
          if (!keepMissing) return {};
          found = false;
          if (existing) *existing = folder;
        } else {
          path += match;
          if (throughLink) Exists(path, throughLink);
          continue;
        }
      }
    }
    path += component;
  }
  if (found && existing) *existing = path;
  return path;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : std::string();
}

bool IsWithin(const std::string& realPath, const std::string& realBase) {
  if (realPath == realBase || realBase == "/") return true;
  return realPath.size() > realBase.size() && realPath.compare(0, realBase.size(), realBase) == 0 &&
         realPath[realBase.size()] == '/';
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string ResolveCaseInsensitive(const std::string& nativePath) {
  if (nativePath.empty()) return {};
  if (Exists(nativePath)) return nativePath;
  std::string root = nativePath.front() == '/' ? "/" : "";
  std::string resolved = WalkComponents(root, SplitSkippingEmpty(nativePath, '/'), false);
  if (resolved.empty()) return {};
  if (nativePath.back() == '/' && resolved.back() != '/') resolved += '/';
  return resolved;
}

std::optional<std::string> ConfinedJoin(const std::string& baseNative, std::string_view relative1252) {
  if (baseNative.empty() || relative1252.empty()) return std::nullopt;
  if (relative1252.find('\0') != std::string_view::npos) return std::nullopt;
  // Covers "/x", "\x", "\\server\share" and "//server".
  if (relative1252.front() == '/' || relative1252.front() == '\\') return std::nullopt;
  if (relative1252.size() >= 2 && IsDriveLetter(relative1252[0]) && relative1252[1] == ':') return std::nullopt;

  std::vector<std::string> components;
  size_t start = 0;
  while (start <= relative1252.size()) {
    size_t end = relative1252.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative1252.size();
    std::string_view part = relative1252.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return std::nullopt;
      components.pop_back();
      continue;
    }
    components.push_back(Cp1252ToUtf8(part));  // 1252 has no '/' inside a character
  }
  if (components.empty()) return std::nullopt;

  std::string base = baseNative;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string existing;
  bool throughLink = false;
  std::string joined = WalkComponents(base, components, true, &existing, &throughLink);
  while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
  // Plain names without links below the base stay inside it; a link may lead anywhere.
  if (existing != base && throughLink) {
    // Something below the base exists: where it really leads must still be inside it.
    std::string realBase = RealPath(base);
    std::string realExisting = RealPath(existing);
    if (realBase.empty() || realExisting.empty() || !IsWithin(realExisting, realBase)) return std::nullopt;
  }
  return joined;
}

std::string IncludeTrailingDelimiter(std::string nativePath) {
  if (!nativePath.empty() && nativePath.back() != '/') nativePath += '/';
  return nativePath;
}

bool FileExists(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& nativePath) {
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& nativePath) {
  struct stat st {};
  if (::stat(nativePath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace plat
