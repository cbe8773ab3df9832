#pragma once
// The plain-text diagnostic report about the system, the program file, the time and the
// memory, which the diagnostic window shows and the exception hook logs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The free-resource percentages of the 16-bit-resource systems. Linux has no such
// figures: the refresh of the default object raises, and the report says so.
class TSystemResources {
 public:
  virtual ~TSystemResources() = default;
  virtual void Refresh();
  uint8_t GDIResources = 0;
  uint8_t SystemResources = 0;
  uint8_t UserResources = 0;
};

// Makes the resources object of each report (tests put their own in); null restores the
// default.
using TSystemResourcesFactory = std::function<std::unique_ptr<TSystemResources>()>;
void SetSystemResourcesFactory(TSystemResourcesFactory factory);

// 31 lines, each ending in CR LF, then addedText as it is.
std::string BuildSystemInfoReport(const std::string& addedText);
