/*
 * Hands out drive monitors from an installable factory and, when none is installed, one that
 * accepts a path only while its file exists.
 */
#include "library/medialocator.h"

#include <mutex>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

std::mutex factoryLock;
TDriveMonitorFactory installed;

class TPathAsGiven : public IDriveMonitor {
 public:
  explicit TPathAsGiven(TCheck check) : check_(std::move(check)) {}
  std::string Locate(const std::string& path, const std::string& label) override {
    if (path.empty()) return {};
    std::string native = plat::NativePath(path);
    if (!plat::FileExists(native)) native = plat::ResolveCaseInsensitive(native);
    if (native.empty() || !plat::FileExists(native)) return {};
    // The native form serves only the existence tests; the check and the caller get the path as it
    // was passed in.
    if (check_ && !check_(path)) return {};
    return path;
  }

 private:
  TCheck check_;
};

}  // namespace

void SetDriveMonitorFactory(TDriveMonitorFactory factory) {
  std::lock_guard lock(factoryLock);
  installed = std::move(factory);
}

std::unique_ptr<IDriveMonitor> MakeDriveMonitor(IDriveMonitor::TCheck check) {
  TDriveMonitorFactory factory;
  {
    // Copied out so the factory runs without the lock.
    std::lock_guard lock(factoryLock);
    factory = installed;
  }
  if (factory) return factory(std::move(check));
  return std::make_unique<TPathAsGiven>(std::move(check));
}
