#pragma once
// The program's start-up wiring in one place: every host the core services reach through
// a process-wide setter and every Install call of the library, made while this object
// lives, and the start context the shell runs with. Code written from here on receives
// what it needs through its constructor or a small context object instead.
//
// Installed here, in this order:
//   QApplication::setStyle  the platform's style as TProgramStyle (programstyle.h), before
//                           the first widget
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
//   the Qt translator       Qt's own German texts (qtbase_de from qt6-translations-l10n)
// The image plug-ins (TExternObjects, the program's "dll" folder) go to the pane factory.
// And while the main window lives (MainWindowMade to MainWindowGone):
//   SetMainWindowMessages   the main window's posted messages
//   SetLogStatusBar         the main window's status line
//   SetMediaPrompt          the insert-medium window over the main window (TMediaPrompt)
//   TLayoutWindows::SetMainWindow
// At the first log switch: SetLogWindowLines (the diagnostic log list; the shell).
// The start context also makes the panes' factory (TPaneFactory, inside the print panes'
// TPrintPaneFactory) once the settings object and its book set exist, installs the print
// commands (TPrintCommands), the mail commands and the copy, export and save commands
// (TExportCommands) on the main window, and wires the panes at its first show.
//
// Left to their owners: SetXSLTBookSet (whoever owns the book set). Left at their defaults: SetDriveMonitorFactory,
// SetSystemResourcesFactory, SetUrlOpener, SetTempNameSource, SetInflateCap,
// SetPictureAllocationLimit, SetQLXWrapNamesSource.
// GUI thread; made once the application object exists.

#include <QTranslator>
#include <algorithm>
#include <string>
#include <vector>

#include "core/gui/busystrip.h"
#include "core/gui/connectwindow.h"
#include "core/gui/layoutswitch.h"
#include "core/gui/qtprinter.h"
#include "output/browseroutput_qt.h"
#include "output/exportcommands.h"
#include "output/mailcommands.h"
#include "output/printcommands.h"
#include "panes/contentspane.h"
#include "panes/panefactory.h"
#include "panes/registerpane.h"
#include "panes/searchresultspane.h"
#include "panes/splitview.h"
#include "renderer/externobjects.h"
#include "shell/instancechannel.h"
#include "shell/mediaprompt.h"
#include "shell/startup.h"

// About what the start allocates up to its first painted page on a desktop (offscreen the
// windows' pixels come on top): main has the system fill in that much of the heap at once
// (plat::PrefaultHeap) before the application object.
constexpr size_t kStartHeapBytes = size_t{4} << 20;

class TProgramWiring {
 public:
  explicit TProgramWiring(std::vector<std::string> args);
  // The hosts uninstall themselves as they go.
  ~TProgramWiring();
  TProgramWiring(const TProgramWiring&) = delete;
  TProgramWiring& operator=(const TProgramWiring&) = delete;

  // What the shell's start runs with: the arguments, the instance channel, the panes and
  // the installs around the main window.
  TStartContext& Start() { return start_; }

 private:
  // The contents pane opens its pages through the main window, which is made after the
  // panes' factory.
  // Its edit commands run their editor and questions there too.
  class TMainWindowOpener : public IContentsOpener, public IRegisterSelectHost, public IContentsEditHost {
   public:
    void OpenLink(QObject* sender, const std::string& book, const std::string& target, const TQLDBItem* item,
                  const std::string& link) override {
      if (main) main->OpenLink(sender, book, target, item, link);
    }
    void RegisterEntrySelect(QObject* pane, const std::string& book, const TQLDBItem* item,
                             const std::string& locations) override {
      if (main) main->RegisterEntrySelect(pane, book, item, locations);
    }
    void ShowMessage(const std::string& text) override {
      if (main) main->ShowQLMessage(text);
    }
    int RunModal(QWidget* window) override;
    bool Confirm(const std::string& text) override;
    TFQLV1Main* main = nullptr;
  };

  // The search-results panes reach the main window's overview and hit moves the same way.
  class TMainWindowSearch : public ISearchMainViewHost, public ISearchPaneHost {
   public:
    void MainViewRequest(QObject* sender, const std::string& target, const std::string& stylesheet,
                         const std::string& query, const TStringList& hits) override {
      if (main) main->MainViewRequest(sender, target, stylesheet, query, hits);
    }
    void ShowDomInTarget(QObject* sender, const std::string& target, const std::string& stylesheet,
                         const std::string& query, tQLXDomNode* dom) override {
      if (main) main->ShowDomInTarget(sender, target, stylesheet, query, dom);
    }
    void FirstPageHit() override {
      if (main) main->FirstPageHit();
    }
    void PriorPageHit() override {
      if (main) main->PriorPageHit();
    }
    void NextPageHit() override {
      if (main) main->NextPageHit();
    }
    void LastPageHit() override {
      if (main) main->LastPageHit();
    }
    QWidget* FindBrowserTarget(const std::string& name) override {
      return main ? main->FindBrowserTarget(name) : nullptr;
    }
    TFQLV1Main* main = nullptr;
  };

  // The split views file their browsers with the main window and open pages through it.
  class TMainWindowSplits : public ISplitPaneHost {
   public:
    void AddBrowserTarget(const std::string& name, QWidget* browser) override {
      if (main) main->FControls.FBrowserTargets.emplace_back(name, browser);
    }
    void RemoveBrowserTarget(QWidget* browser) override {
      if (!main) return;
      auto& targets = main->FControls.FBrowserTargets;
      targets.erase(std::remove_if(targets.begin(), targets.end(), [&](const auto& entry) { return entry.second == browser; }),
                    targets.end());
    }
    std::string DefaultTarget() const override { return main ? main->FControls.FDefaultTarget : std::string(); }
    void SetDefaultTarget(const std::string& name) override {
      if (main) main->FControls.FDefaultTarget = name;
    }
    // Run at once: a split that makes several browsers would otherwise leave only the last
    // one's link waiting.
    void LinkClicked(QWidget* browser, const std::string& link, const std::string& target) override {
      if (!main || main->FNavigating) return;
      main->LinkClicked(browser, link, "", target);
      main->ExecutePendingLink();
    }
    void SyncTocToBrowser(QWidget* browser) override {
      if (main) main->SyncTocToBrowser(browser);
    }
    TFQLV1Main* main = nullptr;
  };

  // Qt's own texts (key names in menus, the standard dialogs) in the interface's German.
  QTranslator qtTexts_;
  TBusyStripHost busyHost_;
  TConnectWindowHost connectHost_;
  TLayoutWindows layoutWindows_;
  TQtPrinterSource printerSource_;
  TMediaPrompt mediaPrompt_;
  TLocalInstanceChannel instances_;
  TMainWindowOpener opener_;
  TMainWindowSearch search_;
  TMainWindowSplits splits_;
  std::unique_ptr<TEngineOutput> output_;  // before the panes that print through it
  std::unique_ptr<TExternObjects> externObjects_;  // unloaded after the browsers have gone
  std::unique_ptr<TPaneFactory> paneFactory_;
  // The print panes and windows, made around the panes' factory, and the print commands
  // while the main window lives.
  std::unique_ptr<TPrintPaneFactory> printPaneFactory_;
  std::unique_ptr<TPrintCommands> printCommands_;
  std::unique_ptr<TMailCommands> mailCommands_;
  std::unique_ptr<TExportCommands> exportCommands_;
  TStartContext start_;
};
