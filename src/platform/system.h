#pragma once
// Facts about the operating system and the program's own version block.

#include <cstdint>
#include <string>

namespace plat {

struct OsVersion {
  int32_t platformId = 0;  // 2: the family the reader's version checks treat as current
  int32_t major = 0;
  int32_t minor = 0;
  int32_t build = 0;  // low 16 bits
  std::string servicePack;
};

// Kernel release and version from uname; false when they cannot be queried.
bool QueryOsVersion(OsVersion& version);

// Only the running program has a version block: the one compiled into it.
bool IsOwnProgramFile(const std::string& nativePath);
// A value of that block ("FileVersion", "CompanyName", "ProductName", "ProductVersion",
// "FileDescription", "InternalName", "LegalCopyright", "OriginalFilename").
bool OwnVersionValue(const std::string& key, std::string& value);

}  // namespace plat
