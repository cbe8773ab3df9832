#pragma once
// The program's start-up wiring in one place: every host the core services reach through
// a process-wide setter and every Install call of the library, made while this object
// lives. Code written from here on receives what it needs through its constructor or a
// small context object instead.
//
// Installed here, in this order:
//   SetLogDispatcher        log lines for windows go through the GUI thread
//   SetBusyHost             the busy strip's window (TBusyStripHost)
//   SetConnectHost          a remote book's connection window (TConnectWindowHost)
//   SetLayoutWindows        the layout menu, screen picture and cover window (TLayoutWindows)
//   SetPrinterSource        the system's printers and print dialog (TQtPrinterSource)
//   InstallLibraryMachines  the machines the settings object starts and ends on
//                           (SetStartupMachines), InstallTextRuleMachines
//                           (SetTextRuleMachines, InstallSearchTermMachines:
//                           SetSearchTermMachines), InstallHitMarking (SetQLXHitServices,
//                           SetQLXSynonymsFactory, InstallQLXHitMarking:
//                           SetQLXHitMarkingFactory) and InstallHitFilling (SetXSLTKeyHits)
//
// Left to their owners: SetMainWindowMessages, SetLogStatusBar and SetLogWindowLines (the
// main window), SetMediaPrompt (the insert-medium window), SetXSLTBookSet (whoever owns
// the book set). Left at their defaults: SetDriveMonitorFactory, SetSystemResourcesFactory,
// SetUrlOpener, SetTempNameSource, SetInflateCap, SetPictureAllocationLimit,
// SetQLXWrapNamesSource.
// GUI thread; made once the application object exists.

#include "core/gui/busystrip.h"
#include "core/gui/connectwindow.h"
#include "core/gui/layoutswitch.h"
#include "core/gui/qtprinter.h"

class TProgramWiring {
 public:
  TProgramWiring();
  // The hosts uninstall themselves as they go.
  ~TProgramWiring() = default;
  TProgramWiring(const TProgramWiring&) = delete;
  TProgramWiring& operator=(const TProgramWiring&) = delete;

 private:
  TBusyStripHost busyHost_;
  TConnectWindowHost connectHost_;
  TLayoutWindows layoutWindows_;
  TQtPrinterSource printerSource_;
};
