// Stopwatch, settings-store reads, version block, URL scheme and the outside browser.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "core/desktophandoff.h"
#include "core/logging.h"
#include "core/routines.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace {

// Ticks per second; 0 until the first GetPerfCounter.
std::atomic<int64_t> gPerfFrequency{0};

int64_t SteadyNanoseconds() {
  // The steady clock does not follow changes of the system time, but its starting point is
  // arbitrary: only differences between two readings mean anything.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int64_t GetPerfCounter() {
  // The rate matches the nanoseconds returned below. Storing it also marks the stopwatch as used,
  // which PerfElapsedText checks.
  gPerfFrequency.store(1000000000);
  return SteadyNanoseconds();
}

std::string PerfElapsedText(int64_t startCount) {
  int64_t frequency = gPerfFrequency.load();
  // No counter was ever taken, so there is no start to measure from.
  if (frequency == 0) return {};
  char buffer[64];
  // Seconds with five decimals: a start of 2000000000 and a reading of 3500000000 give "1.50000".
  std::snprintf(buffer, sizeof buffer, "%0.5f",
                static_cast<double>(SteadyNanoseconds() - startCount) / static_cast<double>(frequency));
  return buffer;
}

void LogRegistryError(const std::string& group, const std::string& keyText) {
  // Written at the debug level, so it does not depend on the error level being on.
  LogDebug("RegistryError in Gruppe \"" + group + "\":" + keyText);
}

std::string ReadUserRegistryString(const std::string& keyPath, const std::string& valueName,
                                   const std::string& defaultValue) {
  std::string result = defaultValue;
  plat::TRegistry registry(plat::RootKey::CurrentUser);
  // Asked before opening, so that a missing key quietly gives the default and only a key that
  // exists but will not open is logged.
  if (!registry.KeyExists(keyPath)) return result;
  if (registry.OpenKeyReadOnly(keyPath)) {
    // From here the default no longer counts, even when the value is missing.
    result = registry.ReadString(valueName);
    registry.CloseKey();
  } else {
    LogRegistryError("GlobalRead", "HKEY_CURRENT_USER\\" + keyPath);
  }
  return result;
}

bool GetFileVersionString(const std::string& fileName, const std::string& key, std::string& value) {
  // Only the program itself carries a version block here.
  if (!plat::IsOwnProgramFile(plat::NativePath(fileName))) return false;
  // True tells that the file is the program itself; whether the key was found is not passed on.
  plat::OwnVersionValue(key, value);
  return true;
}

bool GetFileVersionFields(const std::string& fileName, std::string& fileVersion, std::string& companyName,
                          std::string& productName) {
  // For another file the three texts stay as the caller set them.
  if (!plat::IsOwnProgramFile(plat::NativePath(fileName))) return false;
  plat::OwnVersionValue("FileVersion", fileVersion);
  plat::OwnVersionValue("CompanyName", companyName);
  plat::OwnVersionValue("ProductName", productName);
  return true;
}

bool IsWinNT() {
  plat::OsVersion version;
  // A failed query answers false.
  return plat::QueryOsVersion(version) && version.platformId == 2;
}

void GetOSVersionInfo(int32_t& platformId, int32_t& major, int32_t& minor, int32_t& build, std::string& servicePack) {
  plat::OsVersion version;
  // On failure the outputs keep their values, so callers should set them beforehand.
  if (!plat::QueryOsVersion(version)) return;
  platformId = version.platformId;
  major = version.major;
  minor = version.minor;
  build = version.build;
  servicePack = version.servicePack;
}

bool RegisterUrlProtocol(const std::string& protocol, const std::string& programNative, std::string* failure) {
  // The settings store speaks Windows-1252; the desktop entry gets the path as it is, since
  // a folder name outside Windows-1252 or with a backslash does not survive that round trip.
  const std::string programPath = plat::FromNativePath(programNative);
  // Failures in the settings store are not fatal: each key is tried on its own, only the first is
  // logged, and the result depends solely on the desktop entry at the end.
  plat::TRegistry registry(plat::RootKey::ClassesRoot);
  if (registry.OpenKey("\\" + protocol, true)) {
    registry.WriteString("", "URL: ql7q7 Protocol");
    // Windows recognises a URL scheme by the presence of this value; its text does not matter.
    registry.WriteString("URL Protocol", "");
    registry.CloseKey();
  } else {
    LogRegistryError("Saveql7q7Proto", "HKEY_CLASSES_ROOT\\" + protocol);
  }
  if (registry.OpenKey("\\" + protocol + "\\DefaultIcon", true)) {
    registry.WriteString("", programPath);
    registry.CloseKey();
  }
  if (registry.OpenKey("\\" + protocol + "\\shell\\open\\command", true)) {
    // The quotes keep a program path with spaces in one piece, and "%1" is where the address is
    // put in: "C:\My Books\q.exe" "%1".
    registry.WriteString("", "\"" + programPath + "\" \"%1\"");
    registry.CloseKey();
  }
  // The desktop learns of the handler from its own entry, not from the settings store.
  std::string error;
  if (plat::InstallUrlHandler(protocol, programNative, &error)) return true;
  LogRegistryError("Saveql7q7Proto", "desktop entry " + protocol + ": " + plat::FromNativePath(error));
  // The caller gets the reason unconverted, while the log line above has it in Windows-1252.
  if (failure) *failure = error;
  return false;
}

void OpenUrlInBrowser(const std::string& address) { handoff::OpenAddress(address); }
