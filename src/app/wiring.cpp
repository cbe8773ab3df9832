/*
 * Owns the hosts of the program's services and ties them to the shell through callbacks stored in
 * start_. The constructor registers the process-wide hosts, then fills in the callbacks.
 * MakePaneFactory builds the output and the pane factories; MainWindowMade points the openers at
 * the window and creates the command objects; MainWindowGone takes both back. Many callbacks
 * capture this object and read its pointers when they run, so they must not be called after it is
 * destroyed, and they check for a window or command object that is absent.
 */
#include "app/wiring.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QDialog>
#include <QMessageBox>

#include "app/programstyle.h"
#include "platform/paintthreads_qt.h"
#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/globals.h"
#include "core/connectwindow.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/messages.h"
#include "core/settings.h"
#include "library/librarymachines.h"
#include "output/browseroutput_qt.h"
#include "output/rtfwriter.h"
#include "layout/layoutpanes.h"
#include "panes/contentspane.h"
#include "platform/files.h"
#include "platform/gui_dispatch.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "shell/aboutbox.h"
#include "layout/panewiring.h"

namespace {

// The contents pane's walk over every page ("testallsites", "printall") runs the page's
// command through the main window's actions.
class TPageWalk : public IPageWalkHost {
 public:
  TPageWalk(TFQLV1Main& main, std::vector<std::string> args) : main_(main), args_(std::move(args)) {}
  void RunAction(QObject* sender, const std::string& command) override { main_.Actions().RunAction(sender, command); }
  std::vector<std::string> ProgramArguments() override { return args_; }
  void RepaintMain() override { main_.repaint(); }

 private:
  TFQLV1Main& main_;
  std::vector<std::string> args_;
};

// Without a screen nobody can answer a question.
bool CanAsk() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

}  // namespace

// Before the main window exists, or after it has gone, only a QDialog can be run; another kind of
// widget is not shown and yields 0, the value of QDialog::Rejected.
int TProgramWiring::TMainWindowOpener::RunModal(QWidget* window) {
  if (main) return main->RunModal(window);
  auto* dialog = qobject_cast<QDialog*>(window);
  return dialog ? dialog->exec() : 0;
}

// With no main window the answer is no, and any result other than Yes counts as no as well.
bool TProgramWiring::TMainWindowOpener::Confirm(const std::string& text) {
  if (!main) return false;
  QMessageBox box(QMessageBox::Question, main->windowTitle(), plat::PlainWidgetText(plat::ToQString(text)),
                  QMessageBox::Yes | QMessageBox::No, main);
  box.setDefaultButton(QMessageBox::No);
  return main->RunModal(&box) == QMessageBox::Yes;
}

TProgramWiring::TProgramWiring(std::vector<std::string> args) {
  plat::LimitPaintHelperThreads();
  // Before the first widget is made (see programstyle.h).
  if (!dynamic_cast<TProgramStyle*>(QApplication::style()))
    QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
  // The interface speaks German: so do Qt's key names ("Strg", "Umschalt") and dialogs.
  if (qtTexts_.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&qtTexts_);
  else
    LogDebug("Qt's German texts not found (qt6-translations-l10n)");
  QGuiApplication::setWindowIcon(QIcon(ProgramIcon()));
  SetLogDispatcher(plat::RunOnGuiThread);
  SetBusyHost(&busyHost_);
  SetConnectHost(&connectHost_);
  SetLayoutWindows(&layoutWindows_);
  SetPrinterSource(&printerSource_);
  InstallLibraryMachines();

  start_.Args = std::move(args);
  start_.Instances = &instances_;
  // Runs before the main window is made, so the objects built here get the openers, whose main
  // pointer is filled in later. The order matters: paneFactory_ takes output_ and externObjects_,
  // and printPaneFactory_ wraps paneFactory_. The returned pointer stays owned by this object.
  start_.MakePaneFactory = [this](TTools& tools) -> ILayoutPaneFactory* {
    output_ = std::make_unique<TEngineOutput>(&tools, tools.FBookSet.get(), HtmlExportFor(&tools, tools.FBookSet.get()),
                                              [this](const std::string& text) {
                                                // opener_.main is read when the message arrives, not
                                                // when the output is made; without a main window the
                                                // text is dropped.
                                                if (opener_.main) opener_.main->ShowQLMessage(text);
                                              });
    // Image plug-ins come only from the "dll" folder beside the program.
    externObjects_ = std::make_unique<TExternObjects>(plat::NativePath(ProgramDir + "dll/"));
    paneFactory_ = std::make_unique<TPaneFactory>(tools.FBookSet.get(), &tools, &opener_, &search_, &search_,
                                                  &splits_, &opener_, output_.get(), &opener_, externObjects_.get());
    // Joins the note's lines into one RTF document, with a paragraph break between lines but none
    // after the last. The lines "a" and "b" give the header, then a, \par and a line end, then b
    // and the closing brace; no lines give an empty document. \fs20 counts half-points, so the
    // text is 10 point.
    paneFactory_->NoteRtf = [](const std::vector<std::string>& lines) {
      std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i) rtf += "\\par\r\n";
        AppendRtfEscaped(rtf, lines[i]);
      }
      return rtf + "}";
    };
    // The note pane's file dialogs are the main window's, shown above the note's window.
    paneFactory_->NoteFileDialog = [this](QWidget* owner, const TFileDialogRequest& request) {
      return opener_.main ? opener_.main->RunFileDialog(request, owner) : RunQtFileDialog(owner, request);
    };
    // The note is printed on the printer the reader chooses in the settings' print dialog.
    paneFactory_->NotePrinter = [this, &tools]() -> QPrinter* {
      TQLPrintJob job;
      // When SelectPrinter returns false the caller gets null. Otherwise the printer belongs to
      // printerSource_ and must not be deleted by the caller.
      if (!tools.SelectPrinter(job)) return nullptr;
      return &printerSource_.Printer();
    };
    printPaneFactory_ = std::make_unique<TPrintPaneFactory>(paneFactory_.get(), &tools, &printerSource_);
    return printPaneFactory_.get();
  };
  start_.Panes.WireLayoutPanes = [this](TFQLV1Main& main) {
    WireLayoutPanes(main.FControls, main, main.WaitingPaneWiring());
    // The print entry of each browser's context menu runs the print command.
    for (const auto& [name, widget] : main.FControls.FBrowserTargets) {
      // A target with a null widget, or one that is not a TQLBrowser, is skipped. The handlers set
      // below test the command objects on each call, because MainWindowGone resets them while a
      // browser may still hold its handlers.
      auto* browser = dynamic_cast<TQLBrowser*>(widget.data());
      if (!browser) continue;
      browser->OnPositionPrint = [this](TQLBrowser* sender, void*) {
        if (printCommands_) printCommands_->BrowserPrintRequest(sender);
      };
      // Its save entry runs func_export.
      browser->OnPositionExport = [this](TQLBrowser* sender, void*) {
        if (exportCommands_) exportCommands_->BrowserExport(sender);
      };
      // The print entry of its selection menu prints the selection.
      browser->OnPrintSelection = [this](TQLBrowser*) {
        if (printCommands_) printCommands_->PrintSelection();
      };
      // A file handed to a program outside: the reader hears when none can show it. A file
      // the browser shows itself (a PDF in its view) needs no program of the desktop.
      browser->OnExternalFile = [this](TQLBrowser* sender, const std::string& fileName) {
        if (sender && sender->ShowsExternalFileItself()) return true;
        // Without export commands there is nobody to ask, and the answer is true.
        return exportCommands_ ? exportCommands_->CanShowExternalFile(sender, fileName) : true;
      };
    }
  };
  start_.Panes.WalkAllPages = [this](QObject* pane, TFQLV1Main& main) {
    if (auto* toc = dynamic_cast<TQLInhalt*>(pane)) {
      // The walk host is a local that holds a reference to the main window, so WalkAllPages must
      // not keep it beyond its return.
      TPageWalk walk(main, start_.Args);
      toc->WalkAllPages(walk);
    }
  };
  start_.Panes.ShowDefaultDocument = [](QWidget* browser,
                                        const std::function<std::string(const std::string&)>& buildSearchQuery) {
    if (auto* own = dynamic_cast<TQLBrowser*>(browser)) own->ShowDefaultDocument(buildSearchQuery);
  };
  // A null pointer or another kind of widget counts as not running.
  start_.Panes.LayoutRunning = [](QWidget* browser) {
    auto* own = dynamic_cast<TQLBrowser*>(browser);
    return own && own->LayoutRunning();
  };
  start_.Panes.BrowserUrl = [](QWidget* browser) {
    auto* own = dynamic_cast<TQLBrowser*>(browser);
    return own ? own->GetURL() : std::string();
  };
  // The contents callbacks share this cast, which gives null for any other pane and so turns the
  // call into nothing. They capture it by value because this local is gone by the time they run.
  const auto contents = [](QObject* pane) { return dynamic_cast<TQLInhalt*>(pane); };
  start_.Panes.GoFirst = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->GoFirst();
  };
  start_.Panes.GoNext = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->GoNext();
  };
  start_.Panes.GoPrev = [contents](QObject* pane, QObject*) {
    if (TQLInhalt* toc = contents(pane)) toc->GoPrev();
  };
  start_.Panes.GoLast = [contents](QObject* pane, QObject*) {
    if (TQLInhalt* toc = contents(pane)) toc->GoLast();
  };
  start_.Panes.SetTocLevelOne = [contents](QObject* pane, const std::string* levelOne, const std::string& title) {
    TQLInhalt* toc = contents(pane);
    if (!toc) return;
    // A null levelOne keeps the present TocLevelOne, while an empty string replaces it; the
    // contents are rebuilt with the title in both cases.
    if (levelOne) toc->TocLevelOne = *levelOne;
    toc->BuildToc(title);
  };
  start_.Panes.ShowFirstPage = [contents](QObject* pane) {
    if (TQLInhalt* toc = contents(pane)) toc->ShowFirstPage();
  };
  start_.Panes.SyncTocToDocument = [contents](QObject* pane, const std::string& book, int32_t siteId) {
    if (TQLInhalt* toc = contents(pane)) toc->SyncTocToDocument(book, siteId);
  };
  start_.Panes.SyncTocToLink = [contents](QObject* pane, const std::string& book, const std::string& link) {
    if (TQLInhalt* toc = contents(pane)) toc->SyncTocToLink(book, link);
  };
  start_.Panes.MarksChanged = [](QObject* pane) {
    // The cast goes to the interface, so any pane that implements IMarksPane is told, whatever its
    // class.
    if (auto* marks = dynamic_cast<IMarksPane*>(pane)) marks->MarksChanged();
  };
  start_.Panes.SelectSearchEntry = [](QObject* pane) {
    if (auto* results = dynamic_cast<TQLSearchToc*>(pane)) results->SelectEntry(nullptr, nullptr);
  };
  // The three openers get the window first, then the process-wide services, then the commands.
  // printCommands_ has to be made before the mail and export commands, since both are given a
  // reference to it.
  start_.MainWindowMade = [this](TFQLV1Main& main) {
    opener_.main = &main;
    search_.main = &main;
    splits_.main = &main;
    SetMainWindowMessages(&main);
    SetLogStatusBar(&main);
    // The lambda refers to the window itself, so it is valid only until MainWindowGone passes null
    // to mediaPrompt_.
    mediaPrompt_.SetMainWindow(&main, [&main](QWidget* window) { return main.RunModal(window); });
    SetMediaPrompt(&mediaPrompt_);
    layoutWindows_.SetMainWindow(&main);
    printerSource_.SetMainWindow(&main);
    printCommands_ = std::make_unique<TPrintCommands>(main, &printerSource_);
    printCommands_->Install();
    // The pane factory was made before the print commands existed, so it learns of its host only
    // now.
    if (printPaneFactory_) printPaneFactory_->SetHost(printCommands_.get());
    TMailContext mail;
    mail.ShowFailure = [&main](const std::string& text) { main.ShowFailure(text); };
    mailCommands_ = std::make_unique<TMailCommands>(&main, main.FActions, *printCommands_, std::move(mail));
    mailCommands_->Install();
    exportCommands_ = std::make_unique<TExportCommands>(main, *printCommands_);
    exportCommands_->Install();
  };
  // Undoes MainWindowMade. The openers are cleared first, so a call that still arrives through
  // them during the teardown finds no window.
  start_.MainWindowGone = [this] {
    opener_.main = nullptr;
    search_.main = nullptr;
    splits_.main = nullptr;
    SetMediaPrompt(nullptr);
    mediaPrompt_.SetMainWindow(nullptr);
    layoutWindows_.SetMainWindow(nullptr);
    printerSource_.SetMainWindow(nullptr);
    // The factory must let go of its host before printCommands_ is destroyed below, or it would
    // keep a dangling pointer.
    if (printPaneFactory_) printPaneFactory_->SetHost(nullptr);
    // Export and mail commands go before printCommands_, the object they were given by reference.
    exportCommands_.reset();
    mailCommands_.reset();
    printCommands_.reset();
    SetLogStatusBar(nullptr);
    SetMainWindowMessages(nullptr);
  };
  start_.ShowStartMessage = [](const std::string& message) {
    // Logged in every case, so the message is not lost when the offscreen platform keeps the box
    // from being shown.
    LogInfo(message);
    if (CanAsk()) QMessageBox::information(nullptr, "Quillarium", plat::PlainWidgetText(plat::ToQString(message)));
  };
  start_.AskDataMissing = [this](const std::string& message) {
    // With nobody to answer, Retry could repeat without end, so the choice is Abort.
    if (!CanAsk()) return TTools::TDataMissingChoice::Abort;
    QMessageBox box(QMessageBox::Critical, "Quillarium", plat::PlainWidgetText(plat::ToQString(message)),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, opener_.main);
    // Data can be found missing with or without a main window, so the box runs through it when
    // there is one and on its own otherwise. Closing the box without choosing Retry or Ignore ends
    // in Abort.
    switch (opener_.main ? opener_.main->RunModal(&box) : box.exec()) {
      case QMessageBox::Retry: return TTools::TDataMissingChoice::Retry;
      case QMessageBox::Ignore: return TTools::TDataMissingChoice::Ignore;
      default: return TTools::TDataMissingChoice::Abort;
    }
  };
  start_.ConfirmServer = [](const std::string& server, const std::string& port) {
    // A question nobody can answer counts as a refusal.
    if (!CanAsk()) return false;
    // Both values go in with a single arg call, so a %2 inside the server's name is not replaced
    // by the port. Server haus and port 80 give "Die Bücher von haus (Port 80) laden?".
    const QString question =
        QString("Die B\u00fccher von %1 (Port %2) laden?").arg(plat::ToQString(server), plat::ToQString(port));
    return QMessageBox::question(nullptr, "Quillarium", plat::PlainWidgetText(question)) == QMessageBox::Yes;
  };
}

// Repeats two of the resets in MainWindowGone, which covers an end at which that callback did not
// run. The body runs while all members still exist; they then go in reverse order of declaration,
// start_ with its callbacks first and the commands before the factories.
TProgramWiring::~TProgramWiring() {
  QCoreApplication::removeTranslator(&qtTexts_);
  SetLogWindowLines(nullptr);
  SetLogStatusBar(nullptr);
  SetMainWindowMessages(nullptr);
}
