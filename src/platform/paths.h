#pragma once
// Native paths (UTF-8, '/') and the resolution of names that come from books and other
// outside data. The books were made on case-insensitive file systems, so a name is found
// ignoring case when the exact one is missing; and a name from content must never lead
// out of the folder it is relative to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The path as stored on disk: the given path when it exists exactly, else each component
// that is missing exactly is matched ignoring Windows-1252 case ("Ä" matches "ä") against
// the entries of its folder; of several matches the first in byte order wins. A relative
// path is resolved from the current folder and stays relative. Empty when a component is
// missing. Names that have no Windows-1252 spelling match only exactly.
std::string ResolveCaseInsensitive(const std::string& nativePath);

// Joins a Windows-1252 name from outside data ('\' or '/' separators) below a native base
// folder; the only join for such names. Rejects (nullopt) an empty name, an absolute
// path, a drive prefix ("C:"), a UNC path, a NUL byte, and a ".." that climbs above the
// base; a ".." inside the name is folded lexically as Windows does ("a/../b" is "b").
// "." and empty components are dropped. Each component is then matched case-insensitively
// below the base; from the first missing one on, the rest is kept as given, so a caller
// that creates a file still gets a path inside the base. The part that exists is checked
// with realpath(): a symbolic link inside the base that leads out of it is rejected.
// The check is made now; the base must not be writable by whoever supplies the name.
std::optional<std::string> ConfinedJoin(const std::string& baseNative, std::string_view relative1252);

// Appends '/' unless the path ends with one; an empty path stays empty (it must never
// turn into the root folder).
std::string IncludeTrailingDelimiter(std::string nativePath);

// After symbolic links: a file is anything but a folder.
bool FileExists(const std::string& nativePath);
bool DirectoryExists(const std::string& nativePath);
// Size in bytes of a file; -1 when missing or a folder.
int64_t FileSize(const std::string& nativePath);

}  // namespace plat
