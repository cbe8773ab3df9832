#pragma once
// The busy strip's window: a small frameless strip, centred on the screen and kept above
// the program's windows, with the progress text and the Cancel button.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/busystrip.h"

// Installed by the program at start-up (SetBusyHost). Messages are processed with
// QCoreApplication::processEvents.
class TBusyStripHost : public IBusyHost {
 public:
  TBusyStripHost() = default;
  // Puts the built-in host back when this one is installed.
  ~TBusyStripHost() override;

  // The main window once there is one: it owns the strips and gives them its colour.
  void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

  std::unique_ptr<IBusyWindow> CreateBusyWindow(TFBusy& form) override;
  void ProcessMessages() override;

 private:
  QPointer<QWidget> FMainWindow;
};

// The window of the current strip when it is one of ours; nullptr otherwise. Its panel
// is the child "PBusy", the button "bCancel".
QWidget* BusyStripWidget();
