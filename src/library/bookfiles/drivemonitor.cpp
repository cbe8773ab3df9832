/*
 * Hands out drive monitors from a replaceable factory kept under a mutex, or the default monitor.
 */
#include "library/bookfiles/drivemonitor.h"

#include <mutex>

#include "library/bookfiles/drivemonitor_volumes.h"

namespace {

std::mutex factoryLock;
TDriveMonitorFactory installed;

}  // namespace

void SetDriveMonitorFactory(TDriveMonitorFactory factory) {
  std::lock_guard lock(factoryLock);
  installed = std::move(factory);
}

std::unique_ptr<IDriveMonitor> MakeDriveMonitor(IDriveMonitor::TCheck check) {
  TDriveMonitorFactory factory;
  {
    // The copy lets the factory run after the lock is released, so it may itself call
    // SetDriveMonitorFactory.
    std::lock_guard lock(factoryLock);
    factory = installed;
  }
  if (factory) return factory(std::move(check));
  return std::make_unique<TDriveMonitor>(std::move(check));
}
