/*
 * Turns the Windows-1252 paths of a book into native files and reads them. Plain text helpers cut
 * a path into folder, name and extension. Configured paths go through ExistingNative, which
 * OpenIfExists builds on, while names found in book data go through ConfinedExisting. The
 * functions keep no state. A missing file is reported by an empty or null result, not by an
 * exception.
 */
#include "library/bookfiles/bookfiles.h"

#include <cstdio>

#include "core/logging.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace bookfiles {

namespace {

// Callers compare a dot with this offset, so a dot in a folder name is no extension: in "a.b/c"
// the dot is at 1 and the name starts at 4.
size_t NameStart(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string ExtractFileExt(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  std::string result(path);
  if (dot != std::string_view::npos && dot >= start) result.resize(dot);
  result += ext;
  return result;
}

TBookPath SplitBookPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t start = NameStart(p);
  return {p.substr(0, start), p.substr(start)};
}

std::string ExistingNative(const std::string& path1252) {
  if (path1252.empty()) return {};
  std::string native = plat::NativePath(path1252);
  if (plat::FileExists(native)) return native;
  // The exact spelling is tried first; the lookup without regard to case runs when that fails.
  std::string found = plat::ResolveCaseInsensitive(native);
  return !found.empty() && plat::FileExists(found) ? found : std::string();
}

std::shared_ptr<plat::TFileStream> OpenIfExists(const std::string& path1252) {
  std::string native = ExistingNative(path1252);
  if (native.empty()) return nullptr;
  std::string error;
  std::unique_ptr<plat::TFileStream> stream = plat::TFileStream::Open(native, &error);
  if (!stream) {
    LogError("Exception open " + path1252 + ":" + plat::FromNativePath(error));
    return nullptr;
  }
  return std::shared_ptr<plat::TFileStream>(std::move(stream));
}

std::optional<std::string> ConfinedExisting(const std::string& folder1252, std::string_view name) {
  std::string base = plat::NativePath(folder1252);
  if (base.empty()) base = ".";
  std::optional<std::string> joined = plat::ConfinedJoin(base, name);
  if (!joined) {
    LogError("Refused file name outside the book folder: " + std::string(name));
    return std::nullopt;
  }
  if (!plat::FileExists(*joined)) return std::nullopt;
  return joined;
}

std::optional<HBArray> ReadNativeFile(const std::string& nativePath) {
  std::unique_ptr<plat::TFileStream> stream = plat::TFileStream::Open(nativePath);
  if (!stream) return std::nullopt;
  int64_t size = stream->Size();
  if (size < 0) return std::nullopt;
  HBArray bytes(static_cast<size_t>(size));
  // A short read counts as a failure, while an empty file gives an empty array.
  if (size > 0 && stream->ReadAt(0, bytes.data(), size) != size) return std::nullopt;
  return bytes;
}

std::string Zero12(int64_t value) {
  char text[32];
  // The 12 is a precision, so a sign comes on top of the digits: 42 gives "000000000042", -5 gives
  // "-000000000005".
  std::snprintf(text, sizeof text, "%.012lld", static_cast<long long>(value));
  return text;
}

bool PlainComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 4 keeps the NUL in the searched set.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace bookfiles
