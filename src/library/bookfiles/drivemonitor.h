#pragma once
// The drive monitor: the search for a book's media (CDs and other volumes) on the drives.
// Tests install a factory of their own; the default is the monitor over the system's
// volumes.

#include <functional>
#include <memory>
#include <string>

class IDriveMonitor {
 public:
  // Asked of every candidate data file found; true accepts it.
  using TCheck = std::function<bool(const std::string& candidatePath)>;
  virtual ~IDriveMonitor() = default;
  // The path of the file on some drive that passed the check, after asking the reader to
  // insert the medium with the label when needed; empty when none was found.
  virtual std::string Locate(const std::string& path, const std::string& label) = 0;
};

using TDriveMonitorFactory = std::function<std::unique_ptr<IDriveMonitor>(IDriveMonitor::TCheck check)>;

// Null restores the default.
void SetDriveMonitorFactory(TDriveMonitorFactory factory);
// A monitor of the installed factory, or else a TDriveMonitor (library/bookfiles/drivemonitor_volumes.h).
std::unique_ptr<IDriveMonitor> MakeDriveMonitor(IDriveMonitor::TCheck check);
