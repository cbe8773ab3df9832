#include "app/wiring.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "core/busystrip.h"
#include "core/connectwindow.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/messages.h"
#include "core/settings.h"
#include "library/librarymachines.h"
#include "panes/contentspane.h"
#include "platform/gui_dispatch.h"
#include "platform/text_qt.h"

namespace {

// Without a screen nobody can answer a question.
bool CanAsk() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

}  // namespace

TProgramWiring::TProgramWiring(std::vector<std::string> args) {
  SetLogDispatcher(plat::RunOnGuiThread);
  SetBusyHost(&busyHost_);
  SetConnectHost(&connectHost_);
  SetLayoutWindows(&layoutWindows_);
  SetPrinterSource(&printerSource_);
  InstallLibraryMachines();

  start_.Args = std::move(args);
  start_.Instances = &instances_;
  // The panes' factory and their wiring after the first show plug in here.
  const auto contents = [](QObject* pane) { return dynamic_cast<TQLInhalt*>(pane); };
  start_.Panes.GoFirst = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->GoFirst();
  };
  start_.Panes.GoNext = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->GoNext();
  };
  start_.Panes.ShowFirstPage = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->ShowFirstPage();
  };
  start_.MainWindowMade = [this](TFQLV1Main& main) {
    SetMainWindowMessages(&main);
    SetLogStatusBar(&main);
    layoutWindows_.SetMainWindow(&main);
  };
  start_.MainWindowGone = [this] {
    layoutWindows_.SetMainWindow(nullptr);
    SetLogStatusBar(nullptr);
    SetMainWindowMessages(nullptr);
  };
  start_.ShowStartMessage = [](const std::string& message) {
    LogInfo(message);
    if (CanAsk()) QMessageBox::information(nullptr, "Quillarium", plat::ToQString(message));
  };
  start_.ConfirmServer = [](const std::string& server, const std::string& port) {
    if (!CanAsk()) return false;
    const QString question =
        QString("Die B\u00fccher von %1 (Port %2) laden?").arg(plat::ToQString(server), plat::ToQString(port));
    return QMessageBox::question(nullptr, "Quillarium", question) == QMessageBox::Yes;
  };
}

TProgramWiring::~TProgramWiring() {
  SetLogWindowLines(nullptr);
  SetLogStatusBar(nullptr);
  SetMainWindowMessages(nullptr);
}
