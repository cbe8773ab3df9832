#pragma once
// Names and opening of a book's files, shared by the container and structure readers.
// Book paths are Windows-1252 paths with either separator; they come from configuration
// and are used as given. Names that come from book data go through the confined join.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/routines.h"
#include "platform/filestream.h"

namespace bookfiles {

// The extension of the file name part, dot included; empty when there is none.
std::string ExtractFileExt(std::string_view path);
// Replaces the extension of the file name part, or appends ext when it has none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// A book path split at its last separator: folder (with its separator, '/' only) and name.
struct TBookPath {
  std::string folder;  // Windows-1252, '/' separators, ending in '/' unless empty
  std::string name;
};
TBookPath SplitBookPath(std::string_view path);

// The native path of a file that exists, found without regard to case; empty when none.
std::string ExistingNative(const std::string& path1252);

// Opens an existing file read-only; null when it is missing. A file that exists but cannot
// be opened is logged as the shared opening routine does.
std::shared_ptr<plat::TFileStream> OpenIfExists(const std::string& path1252);

// A name from book data below the book folder: the native path of an existing file, or
// nothing. A name that would lead out of the folder is refused with a LogError line.
std::optional<std::string> ConfinedExisting(const std::string& folder1252, std::string_view name);

// A whole file by native path; nothing when it cannot be read.
std::optional<HBArray> ReadNativeFile(const std::string& nativePath);

// "%.012d" of a number.
std::string Zero12(int64_t value);

// True for one plain file-name component (no separator, drive, NUL or dot-only name).
bool PlainComponent(std::string_view name);

}  // namespace bookfiles
