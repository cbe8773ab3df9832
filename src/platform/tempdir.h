#pragma once
// One private folder (mode 0700) per process for temporary files, made on first use and
// removed with everything in it when the process ends. Files are created exclusively
// (never by reserving a free name first) with mode 0600.

#include <string>

namespace plat {

// Native path of the private folder, ending in '/'; empty when it cannot be made.
std::string PrivateTempFolder();

// Creates a new empty file named prefix + unique part + suffix in the native folder
// (the private folder when empty). Returns its native path, or empty on failure (also when
// prefix or suffix holds a '/').
std::string CreateTempFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix = std::string());

// Removes the private folder now (also done at exit). The next call makes a new one.
void RemovePrivateTempFolder();

// Tests only: the random part of the next file names comes from this function (nullptr
// restores the random source), so a test can plant files under the names to come.
using TempNameSource = std::string (*)();
void SetTempNameSource(TempNameSource source);

}  // namespace plat
