#pragma once
// The file types the program hands to the desktop's opener: documents and media of a known
// type, checked by extension and by the bytes the file begins with.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Whether a file may go to the desktop's opener: only documents and media of a known
// type, by the extension of its name and by its first bytes (kDesktopHeadSize of them, or
// the whole file when shorter). Launchers, scripts, programs and unknown types may not.
inline constexpr size_t kDesktopHeadSize = 4096;
bool IsDesktopDocument(const std::string& fileName, std::string_view head);

}  // namespace plat
