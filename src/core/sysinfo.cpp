/*
 * Builds a plain-text report on the system, the program file, the time and the memory.
 * BuildSystemInfoReport gathers the figures first and then appends them line by line. The resource
 * figures come from an object that is made anew for each report, by an installed factory or as the
 * default. A refresh that throws does not stop the report: its message is added at the end.
 */
#include "core/sysinfo.h"

#include <ctime>
#include <mutex>
#include <stdexcept>

#include "core/routines.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

// Guards gFactory, which may be replaced while another thread builds a report.
std::mutex gFactoryMutex;
TSystemResourcesFactory gFactory;

// The factory runs with the lock held, so it must not call SetSystemResourcesFactory itself: the
// mutex is not recursive and the thread would block.
std::unique_ptr<TSystemResources> NewResources() {
  std::lock_guard lock(gFactoryMutex);
  return gFactory ? gFactory() : std::make_unique<TSystemResources>();
}

// tm_mon counts from 0 and tm_year from 1900, hence the additions: day 5, month 2, year 124 prints
// as 05.03.2024. localtime_r fills a local struct, so threads do not share a buffer.
std::string NowText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

}  // namespace

void TSystemResources::Refresh() {
  throw std::runtime_error("free GDI, System and User resources are not reported by this system");
}

void SetSystemResourcesFactory(TSystemResourcesFactory factory) {
  std::lock_guard lock(gFactoryMutex);
  gFactory = std::move(factory);
}

std::string BuildSystemInfoReport(const std::string& addedText) {
  const std::string crlf = "\r\n";
  // The kernel stands in for the platform: its name, release numbers and patch level.
  int32_t platformId = 0, major = 0, minor = 0, build = 0;
  std::string servicePack;
  GetOSVersionInfo(platformId, major, minor, build, servicePack);
  std::string osName = platformId != 0 ? plat::Utf8ToCp1252(plat::OsKernelName()) : std::string();
  std::string product = plat::Utf8ToCp1252(plat::OsProductName());
  // The blank is set only between two non-empty parts.
  std::string versionInfo = product.empty() ? servicePack : servicePack.empty() ? product : product + " " + servicePack;

  // Memory figures in 64 bits: 32-bit ones wrap on machines with more than 4 GiB.
  plat::MemoryStatus memory;
  plat::QueryMemoryStatus(memory);

  std::string added = addedText;
  auto resources = NewResources();
  try {
    // On an exception the text goes to added, not into the report, so the fixed lines keep their
    // number and places. With the default object the three figures then print as 0.
    resources->Refresh();
  } catch (const std::exception& error) { added += crlf + "Request Ressource Exception:" + error.what(); }

  std::string report;
  // Every fixed line goes through here and so gets its CR LF; the header states their number,
  // which must follow when one is added.
  auto line = [&](const std::string& text) { report += text + crlf; };
  line("");
  line("Systeminformation:");
  line("OS:" + osName + " " + std::to_string(major) + "." + std::to_string(minor) + " Build " + std::to_string(build));
  line("WinVerInfo:" + versionInfo);
  line("");
  line("File:");
  line("host:" + GetFileInfoField("", 1));
  line("path:" + GetFileInfoField("", 2));
  line("name:" + GetFileInfoField("", 3));
  line("size:" + GetFileInfoField("", 4));
  line("date:" + GetFileInfoField("", 5));
  line("time:" + GetFileInfoField("", 6));
  line("");
  line("Now:" + NowText());
  line("");
  line("Memory:");
  line("AllocMemSize:" + std::to_string(plat::HeapAllocatedBytes()));
  line("AllocMemCount:" + std::to_string(plat::HeapAllocatedBlocks()));
  line("");
  line("Total memory used in percentage (%):" + std::to_string(memory.memoryLoad));
  line("Total physical memory in bytes:" + std::to_string(memory.totalPhys));
  line("Physical memory left in bytes:" + std::to_string(memory.availPhys));
  line("Total page file in bytes:" + std::to_string(memory.totalPageFile));
  line("Page file left in bytes:" + std::to_string(memory.availPageFile));
  line("Total virtual memory in bytes:" + std::to_string(memory.totalVirtual));
  line("Virtual memory left in bytes:" + std::to_string(memory.availVirtual));
  line("");
  line("Ressources:");
  // to_string widens the uint8_t to int, so a number is printed and not a character.
  line("GDI:" + std::to_string(resources->GDIResources));
  line("System:" + std::to_string(resources->SystemResources));
  line("User:" + std::to_string(resources->UserResources));
  return report + added;
}
