// The layout commands of the main window: another layout or language while the program
// runs, the layout menu, the online updater, and the switch itself (the restart position,
// the layout torn down and built again, the position replayed after the first show).

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>
#include <unistd.h>
#include <filesystem>
#include <memory>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/gui/layoutswitch.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "document/qlxparser.h"
#include "document/vocabulary_layout.h"
#include "platform/files.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "shell/commandline.h"
#include "shell/debugwindow.h"
#include "shell/mainwindow.h"
#include "layout/layoutpanes.h"

namespace {

// Records the loader's failure in place of ending the program: a switch that fails goes
// back to the layout that ran.
class TSwitchHalt : public ILayoutHalt {
 public:
  void ShowErrorAndHalt(const std::string& message) override {
    if (Message.empty()) Message = message;
  }
  std::string Message;
};

// The file-name part of a layout menu item's hint.
std::string HintFileName(const std::string& hint) {
  const size_t slash = hint.find_last_of("/\\");
  return slash == std::string::npos ? hint : hint.substr(slash + 1);
}

// Shows the window built again; its first-show work is posted, not timed.
void ShowRebuilt(TFQLV1Main& main) {
  const bool outer = main.FInFirstShowWork;
  main.FInFirstShowWork = true;
  main.show();
  main.FInFirstShowWork = outer;
}

}  // namespace

void TFQLV1Main::FuncLoadLayout(QObject* sender) {
  TTools* tools = context_.Tools;
  const std::string name = FActions.GetActionParameter(sender, "func_loadlayout", "", "");
  if (name.empty() || !tools) return;
  // A layout's menu item, visible or hidden, does not govern the command: the switch's
  // own checks (a pending switch, the file, the current layout) decide.
  tools->CaptureScreen();
  tools->SwitchLayout(name);
  if (tools->FLayoutMenu) CheckLayoutMenuItem(*static_cast<TPopupMenu*>(tools->FLayoutMenu.get()), tools->FLayoutFile);
  RunFollowUp(sender, "func_loadlayout");
}

void TFQLV1Main::FuncSetLayouts(QObject* sender) {
  TTools* tools = context_.Tools;
  const std::string names = FActions.GetActionParameter(sender, "func_setlayouts", "", "");
  if (names.empty() || !tools || !tools->FLayoutMenu) return;
  std::vector<std::string> wanted;
  for (size_t start = 0;;) {
    const size_t plus = names.find('+', start);
    wanted.push_back(plat::AnsiLowerCase(names.substr(start, plus == std::string::npos ? plus : plus - start)));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (QAction* item : tools->FLayoutMenu->actions()) {
    const std::string file = plat::AnsiLowerCase(HintFileName(LayoutMenuItemHint(*item)));
    bool visible = false;
    for (const std::string& name : wanted) visible = visible || name == file;
    item->setVisible(visible);
  }
}

void TFQLV1Main::FuncLayout(QObject*) {
  TTools* tools = context_.Tools;
  if (tools && tools->FLayoutMenu) tools->FLayoutMenu->popup(QCursor::pos());
}

void TFQLV1Main::FuncLanguage(QObject* sender) {
  TTools* tools = context_.Tools;
  const std::string given = FActions.GetActionParameter(sender, "func_language", "", "");
  if (given.empty() || !tools) return;
  const std::string code = BuildSearchQuery(given);
  if (code != tools->FLanguageCode) tools->SetLanguage(code);
  RunFollowUp(sender, "func_language");
}

void TFQLV1Main::RunFollowUp(QObject* sender, const char* word) {
  if (const std::string call = FActions.GetActionParameter(sender, word, "CALL", ""); !call.empty())
    FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncOnlineUpdate(QObject*) {
  TTools* tools = context_.Tools;
  const std::string folder = tools ? tools->FProgramDir : ProgramDir;
  // Only the updater that lies in the program folder itself, as a regular program file;
  // it is started with an argument list, never through a shell.
  const auto joined = plat::ConfinedJoin(plat::NativePath(folder), UpdaterProgram);
  if (!joined) return;
  std::error_code error;
  const std::filesystem::path path(*joined);
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) || ::access(path.c_str(), X_OK) != 0)
    return;
  const std::vector<std::string> args =
      UpdaterArguments(tools ? tools->FOptions.Values(Opt::UPDATEMODE) : std::string());
  bool started = false;
  if (context_.StartProgram)
    started = context_.StartProgram(path.string(), args, plat::NativePath(folder));
  else
    started = plat::RunProgram(path.string(), args, 0).started;
  if (!started) {
    LogError("Cannot start the updater:" + plat::FromNativePath(path.string()));
    return;
  }
  close();
}

std::string TFQLV1Main::LayoutSwitchPosition() const {
  QWidget* browser = FindBrowserTarget("");
  std::string url = browser && context_.Panes.BrowserUrl ? context_.Panes.BrowserUrl(browser) : std::string();
  // The scroll position goes with the page, in the form a link scrolls to.
  if (auto* own = dynamic_cast<TQLBrowser*>(browser); own && !url.empty()) {
    const QPoint at = own->GetScrollPosition();
    if (at.x() > 0 || at.y() > 0) {
      url = url.substr(0, url.find('#'));
      url += "#:" + std::to_string(at.x()) + "," + std::to_string(at.y());
    }
  }
  const TLayoutPaneFiles& panes = FControls.Panes;
  if (panes.FHistoryPane && IsOnActivePage(panes.FHistoryPane)) return "PRIOR," + url;
  std::string kind;
  for (const QPointer<QWidget>& pane : panes.FMarkPanes) {
    if (!pane || !IsOnActivePage(pane)) continue;
    std::string name;
    if (auto* selector = qobject_cast<QComboBox*>(panes.FMarkKindBox.data()))
      name = plat::FromQString(selector->currentText());
    else if (auto* tree = dynamic_cast<ILayoutTreePane*>(pane.data()))
      name = tree->KindText();
    kind = name.empty() ? "MARK" : "MARK:" + name;
  }
  return kind.empty() ? url : kind + "," + url;
}

bool TFQLV1Main::ReplayLayoutSwitch() {
  TTools* tools = context_.Tools;
  if (!tools || tools->FLayoutSwitchState.empty()) return false;
  // The history and marks panes it returns to stand on sheets that may wait.
  if (tools->FLayoutSwitchState.rfind("PRIOR,", 0) == 0 || tools->FLayoutSwitchState.rfind("MARK", 0) == 0)
    CompleteLayout();
  std::string state = tools->FLayoutSwitchState;
  // Emptied first: a page that fails to open leaves no switch pending.
  tools->FLayoutSwitchState.clear();
  std::string kind;
  // Only the position's own kinds stand before the first ","; an address may hold a comma
  // itself (its scroll position does).
  if (const size_t comma = state.find(','); comma != std::string::npos) {
    kind = state.substr(0, comma);
    if (kind == "PRIOR" || kind.rfind("MARK", 0) == 0)
      state.erase(0, comma + 1);
    else
      kind.clear();
  }
  std::string folder, name, suffix;
  SplitDocumentUrl(state, folder, name, suffix);
  // The suffix begins with its own "#" (or "?"): it follows the name as it is.
  const std::string link = name + suffix;
  std::string book = folder;
  if (!book.empty() && book.back() == '/') book.pop_back();
  const TLayoutPaneFiles& panes = FControls.Panes;
  if (kind == "PRIOR" && panes.FHistoryPane) {
    QWidget* history = panes.FHistoryPane;
    ActivatePageOf(history);
    OpenLink(history, book, "", nullptr, link);
    kind.clear();
  } else if (kind.rfind("MARK", 0) == 0) {
    QWidget* first = panes.FMarkPanes.empty() ? nullptr : panes.FMarkPanes.front().data();
    if (kind.rfind("MARK:", 0) == 0) {
      const std::string kindName = kind.substr(5);
      if (auto* selector = qobject_cast<QComboBox*>(panes.FMarkKindBox.data())) {
        const int index = selector->findText(plat::ToQString(kindName));
        if (index >= 0) selector->setCurrentIndex(index);
      } else if (auto* tree = dynamic_cast<ILayoutTreePane*>(first)) {
        tree->SetKindText(kindName);
      }
    }
    if (first) {
      ActivatePageOf(first);
      if (auto* marks = dynamic_cast<IMarksPane*>(first)) marks->BuildMarkTree();
      OpenLink(first, book, "", nullptr, link);
      kind.clear();
    }
  }
  if (!kind.empty()) return false;
  OpenLink(this, book, "", nullptr, link);
  return true;
}

void TFQLV1Main::PMLayoutSwitch() {
  TTools* tools = context_.Tools;
  if (!tools) return;
  // The position kept for the new layout is read from every pane.
  CompleteLayout();
  const std::string wanted = tools->FLayoutFile;
  // The layout that runs stays when the new one cannot be read or parsed: it is checked
  // before anything is torn down.
  if (std::string failure = CheckLayoutFile(wanted); !failure.empty()) {
    KeepRunningLayout(failure);
    return;
  }
  if (FindBrowserTarget("")) {
    tools->FLayoutSwitchState.clear();
    tools->FLayoutSwitchState = LayoutSwitchPosition();
  }
  ClearLayout();
  TSwitchHalt halt;
  ReloadLayout(&halt);
  if (!halt.Message.empty()) {
    // The new layout failed while it was built: the one that ran is built again.
    const std::string failure = halt.Message;
    ClearLayout();
    tools->FLayoutFile = FRunningLayoutFile;
    ReloadLayout(nullptr);
    if (tools->FLayoutMenu) CheckLayoutMenuItem(*static_cast<TPopupMenu*>(tools->FLayoutMenu.get()), tools->FLayoutFile);
    ShowRebuilt(*this);
    ShowLayoutFailure(failure);
    return;
  }
  FRunningLayoutFile = tools->FLayoutFile;
  ShowRebuilt(*this);
}

std::string TFQLV1Main::CheckLayoutFile(const std::string& file) const {
  TTools* tools = context_.Tools;
  const std::string folder = tools ? tools->FProgramDir : ProgramDir;
  const auto native = plat::ConfinedJoin(plat::NativePath(folder), file);
  if (!native) return TFQLLLayout::OpenFailureText(folder + file);
  try {
    TQLXParser parser(vocLayout);
    const std::string path = plat::FromNativePath(*native);
    const size_t slash = path.find_last_of('/');
    parser.SetBasePath(path.substr(0, slash + 1));
    if (!parser.LoadFile(path.substr(slash + 1))) return TFQLLLayout::OpenFailureText(folder + file);
    int32_t hits = 0, count = 0;
    parser.Parse("", "", hits, count);
    if (std::string damaged = TFQLLLayout::DamagedLayoutText(file, parser); !damaged.empty()) return damaged;
    if (!parser.DetachRoot()) return TFQLLLayout::ParseFailureText(file, "empty layout");
  } catch (const std::exception& error) {
    return TFQLLLayout::ParseFailureText(file, error.what());
  } catch (...) {
    return TFQLLLayout::ParseFailureText(file, "unknown exception");
  }
  return {};
}

void TFQLV1Main::KeepRunningLayout(const std::string& message) {
  TTools* tools = context_.Tools;
  if (tools) {
    tools->FLayoutFile = FRunningLayoutFile;
    tools->FLayoutSwitchState.clear();
    if (tools->FLayoutMenu) CheckLayoutMenuItem(*static_cast<TPopupMenu*>(tools->FLayoutMenu.get()), tools->FLayoutFile);
  }
  FreeLayoutChangeWindow();
  ShowLayoutFailure(message);
}

void TFQLV1Main::ShowLayoutFailure(const std::string& message) {
  LogError(message);
  // The layout's own message windows may be the ones that failed: the system's box.
  if (context_.ShowSystemMessage)
    context_.ShowSystemMessage(message);
  else
    QMessageBox::warning(this, windowTitle(), plat::PlainWidgetText(plat::ToQString(message)));
}

void TFQLV1Main::ClearLayout() {
  hide();
  Timer1->stop();
  // Every control, pane and window the layout built goes; the timers, the local server
  // (no QObject here), the diagnostic window and the cover window (neither is a child)
  // stay.
  const QWidget* diagnostics = context_.DebugWindow ? context_.DebugWindow->Window() : nullptr;
  const QObjectList children = this->children();
  for (QObject* child : children) {
    if (qobject_cast<QTimer*>(child) || child == diagnostics) continue;
    if (child->isWidgetType() || qobject_cast<QShortcut*>(child) || qobject_cast<QAction*>(child)) delete child;
  }
  FControls.Clear();
  FActions.ClearActionParams();
  FPopupWindows.Clear();
  FOptionActions.Clear();
  FShowAction = nullptr;
  FOnShowAction = nullptr;
  FPanesWired = false;
  FWaitingParts.Clear();
  FShownSinceBuild = false;
  FStateCalls.clear();
  FWiringLeft = 0;
  FSplitZoomed = false;
  FLastSpokenText.clear();
  FMainviewList = TMainviewList();
}

void TFQLV1Main::ReloadLayout(ILayoutHalt* halt) {
  TTools* tools = context_.Tools;
  if (!tools) return;
  if (tools->FLayoutMenu) CheckLayoutMenuItem(*static_cast<TPopupMenu*>(tools->FLayoutMenu.get()), tools->FLayoutFile);
  TLayoutHaltProcess haltProcess;
  if (!halt) halt = context_.LayoutHalt ? context_.LayoutHalt : &haltProcess;
  TFQLLLayout loader({tools, this, halt, ""});
  loader.FLayoutFileName = tools->FLayoutFile;
  loader.exec();
  // The contents pane shows its page control itself.
  HidePaneTabControl(qobject_cast<QWidget*>(ContentsPane()));
}

void TFQLV1Main::BrowserNavigateStart(QObject*) {
  // Every layout switch takes its own picture right before it, so a picture taken here would
  // never be shown: rendering the whole window for it cost as much as the page's own paint
  // and kept a window-sized image. One kept from before is out of date now.
  if (context_.Tools) context_.Tools->FScreenCapture.reset();
}
