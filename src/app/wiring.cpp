#include "app/wiring.h"

#include "core/busystrip.h"
#include "core/connectwindow.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/settings.h"
#include "library/librarymachines.h"
#include "platform/gui_dispatch.h"

TProgramWiring::TProgramWiring() {
  SetLogDispatcher(plat::RunOnGuiThread);
  SetBusyHost(&busyHost_);
  SetConnectHost(&connectHost_);
  SetLayoutWindows(&layoutWindows_);
  SetPrinterSource(&printerSource_);
  InstallLibraryMachines();
}
