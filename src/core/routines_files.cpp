// Files, temporary files and the spelling of names on disk.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/datetime.h"
#include "core/logging.h"
#include "core/routines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/tempdir.h"

namespace {

// The native path of a file that exists, found without regard to case as the books'
// file systems did; the plain native path when there is none.
std::string ExistingNative(const std::string& fileName) {
  std::string native = plat::NativePath(fileName);
  // The exact spelling is tried first, so where two names differ only in case the one asked for
  // wins. Folders count as well as files.
  if (plat::FileExists(native) || plat::DirectoryExists(native)) return native;
  std::string found = plat::ResolveCaseInsensitive(native);
  // With no match the caller still gets a path, and its own open or existence check then reports
  // the failure.
  return found.empty() ? native : found;
}

// The part after the last delimiter of either kind, or the whole text when there is none:
// "a/b\c.txt" gives "c.txt", and a path ending in a delimiter gives an empty name.
std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void OpenFileStream(std::unique_ptr<plat::TFileStream>& stream, const std::string& fileName) {
  std::string error;
  auto opened = plat::TFileStream::Open(ExistingNative(fileName), &error);
  if (!opened) {
    LogError("Exception open " + fileName + ":" + plat::FromNativePath(error));
    return;
  }
  // Only a successful open gets here, so a stream the caller already held is released only once
  // its replacement exists.
  stream = std::move(opened);
}

namespace {

// Whole file, read straight into the buffer it is handed over in; false when it cannot be
// opened or read.
template <typename Buffer>
bool ReadWhole(const std::string& fileName, Buffer& bytes) {
  auto stream = plat::TFileStream::Open(ExistingNative(fileName));
  if (!stream) return false;
  int64_t size = stream->Size();
  if (size < 0) return false;
  // The order matters: reserve fixes the buffer's address without filling it, the advice is given
  // for that range, and only then does resize write zeros into it. The capacity suffices by then,
  // so resize does not move the buffer.
  bytes.reserve(static_cast<size_t>(size));
  plat::AdviseLargePages(bytes.data(), static_cast<size_t>(size));
  bytes.resize(static_cast<size_t>(size));
  int64_t n = stream->ReadAt(0, bytes.data(), size);
  if (n < 0) return false;
  // A read may deliver less than the size asked for earlier; cutting the buffer keeps the zeros of
  // resize from passing as file content. With a size of 1000 and 900 bytes read, 900 remain.
  bytes.resize(static_cast<size_t>(n));
  return true;
}

bool SaveWhole(const std::string& fileName, std::string_view bytes) {
  std::string error;
  // The name is used as spelled, without the case-insensitive search that the reading routines
  // make.
  if (plat::WriteFileAtomic(plat::NativePath(fileName), bytes, &error)) return true;
  LogError("Cannot write file:" + fileName + " (" + plat::FromNativePath(error) + ")");
  return false;
}

}  // namespace

std::string LoadFileToString(const std::string& fileName) {
  std::string bytes;
  // A failed read may leave a partly filled buffer, so it is dropped here. Nothing is logged, and
  // a caller cannot tell a missing file from an empty one.
  return ReadWhole(fileName, bytes) ? bytes : std::string();
}

HBArray LoadFileToBytes(const std::string& fileName) {
  std::string native = ExistingNative(fileName);
  // A missing file is an ordinary case and stays silent; only one that exists but cannot be read
  // is logged below.
  if (!plat::FileExists(native)) return {};
  HBArray bytes;
  if (!ReadWhole(fileName, bytes)) {
    LogError("Cannot open file:" + fileName);
    return {};
  }
  return bytes;
}

bool SaveStringToFile(const std::string& fileName, const std::string& text) {
  return SaveWhole(fileName, text) && plat::FileExists(plat::NativePath(fileName));
}

bool SaveBytesToFile(const std::string& fileName, const HBArray& bytes) {
  return SaveWhole(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string GetTempDir() {
  std::string folder = plat::FromNativePath(plat::PrivateTempFolder());
  // Appends a backslash only when the folder ends in no delimiter; an empty folder stays empty.
  IncludeTrailingSlash(folder);
  return folder;
}

std::string GetTempFileNameIn(const std::string& folder, const std::string& prefix) {
  std::string native = plat::CreateTempFile(plat::NativePath(folder), plat::NativePath(prefix), ".tmp");
  return plat::FromNativePath(native);
}

std::string NewTempFileName(const std::string& prefix) { return GetTempFileNameIn(GetTempDir(), prefix); }

std::string GetExactFileName(const std::string& fileName) {
  // Only the last component takes its spelling from the disk. The folder part stays as the caller
  // wrote it, with backslashes: "Books/HELP.txt" stored as "help.txt" gives "Books\help.txt".
  // Without such a file only the slashes change.
  std::string name = ReplaceChar(fileName, '/', '\\');
  std::string native = ExistingNative(fileName);
  if (!plat::FileExists(native)) return name;
  auto slash = name.rfind('\\');
  std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  return folder + plat::FromNativePath(BaseName(native));
}

std::string CorrectPathCase(const std::string& path) {
  // Drive letters have no counterpart here: a whole path from the root stands for them.
  if (path.find('*') != std::string::npos || path.empty() || (path[0] != '/' && path[0] != '\\')) return path;
  const std::string native = plat::NativePath(path);
  std::string result = "/";
  size_t start = 0;
  while (start < native.size()) {
    // After the last delimiter find gives npos, which min turns into the end of the text. For
    // "/Books/a" the components run from 0 to 0 (empty, skipped), 1 to 6 and 7 to 8; doubled
    // slashes are skipped the same way.
    const size_t end = std::min(native.find('/', start), native.size());
    if (end > start) {
      // The part before is spelled as on disk already, so only this component is looked for.
      const std::string found = plat::ResolveCaseInsensitive(result + native.substr(start, end - start));
      if (found.empty()) return path;
      // The first component that is no folder ends the walk, and its path gets no trailing
      // delimiter.
      if (!plat::DirectoryExists(found)) return plat::FromNativePath(found);
      result = found + "/";
    }
    start = end + 1;
  }
  return plat::FromNativePath(result);
}

std::string DiskFileOfLink(const std::string& link) {
  // Without "?" or "#" the search gives npos and substr keeps the whole link; "/books/a.htm#top"
  // becomes "/books/a.htm".
  const std::string path = link.substr(0, link.find_first_of("?#"));
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) return {};
  // A path kept lower-cased by an older index still finds its file.
  const std::string found = CorrectPathCase(path);
  // CorrectPathCase hands its argument back when a component is missing, so its result alone does
  // not prove that the file exists.
  return plat::FileExists(plat::NativePath(found)) ? found : std::string();
}

std::string GetFileInfoField(const std::string& fileName, int kind) {
  std::string name = fileName;
  std::string native = fileName.empty() ? std::string() : ExistingNative(fileName);
  // An empty name or a missing file means the program's own file, for every kind.
  if (native.empty() || !plat::FileExists(native)) {
    native = plat::ProgramFile();
    name = plat::FromNativePath(native);
  }
  auto first = name.find_first_of("/\\");
  auto last = name.find_last_of("/\\");
  // Kinds 1 to 3 cut up the name, 4 to 6 ask the disk. "C:/books/a.txt" gives "C:" for 1,
  // "\books\" for 2 and "a.txt" for 3; a path from the root gives an empty text for 1. Both
  // positions are npos together, so testing the first is enough.
  switch (kind) {
    case 1: return first == std::string::npos ? std::string() : name.substr(0, first);
    case 2:
      return first == std::string::npos ? std::string() : ReplaceChar(name.substr(first, last - first + 1), '/', '\\');
    case 3: return BaseName(name);
    case 4: return std::to_string(plat::FileSize(native));
    case 5:
    case 6: {
      std::tm local{};
      if (!plat::FileModifiedLocal(native, local)) return {};
      return kind == 5 ? ShortDateText(local) : TimeText(local, true);
    }
    default: return {};
  }
}
