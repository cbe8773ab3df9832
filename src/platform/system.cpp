#include "platform/system.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include <cstring>
#include <memory>

#include "platform/environment.h"
#include "platform/text.h"
#include "platform/version_info.h"

namespace plat {

bool QueryOsVersion(OsVersion& version) {
  struct utsname names {};
  if (::uname(&names) != 0) return false;
  // "6.1.0-27-amd64": major, minor, and the patch level standing in for the build number.
  int parts[3] = {0, 0, 0};
  const char* p = names.release;
  for (int i = 0; i < 3 && *p; ++i) {
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p) break;
    parts[i] = static_cast<int>(value);
    p = *end == '.' ? end + 1 : end;
    if (*end != '.') break;
  }
  version.platformId = 2;
  version.major = parts[0];
  version.minor = parts[1];
  version.build = parts[2] & 0xFFFF;
  version.servicePack = std::string(names.version).substr(0, 128);
  return true;
}

bool IsOwnProgramFile(const std::string& nativePath) {
  std::unique_ptr<char, decltype(&::free)> a(::realpath(nativePath.c_str(), nullptr), &::free);
  std::unique_ptr<char, decltype(&::free)> b(::realpath(ProgramFile().c_str(), nullptr), &::free);
  return a && b && std::strcmp(a.get(), b.get()) == 0;
}

bool OwnVersionValue(const std::string& key, std::string& value) {
  static const struct {
    const char* key;
    const char* value;
  } kBlock[] = {
      {"FileVersion", QUILL_FILE_VERSION},         {"ProductVersion", QUILL_PRODUCT_VERSION},
      {"CompanyName", QUILL_COMPANY_NAME},         {"ProductName", QUILL_PRODUCT_NAME},
      {"FileDescription", QUILL_FILE_DESCRIPTION}, {"InternalName", QUILL_INTERNAL_NAME},
      {"LegalCopyright", QUILL_LEGAL_COPYRIGHT},   {"OriginalFilename", QUILL_ORIGINAL_FILENAME},
  };
  for (const auto& entry : kBlock) {
    if (SameText(key, entry.key)) {
      value = entry.value;
      return true;
    }
  }
  return false;
}

}  // namespace plat
