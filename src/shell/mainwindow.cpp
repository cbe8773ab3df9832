// The reader's main window.

#include "shell/mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/gui/layoutswitch.h"
#include "core/layoutswitch.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/sysinfo.h"
#include "document/vocabulary_layout.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "library/bookset/bookset.h"
#include "shell/guilock.h"
#include "shell/messageboxes.h"
#include "shell/notewindow.h"
#include "ui/controlbase.h"
#include "layout/layoutpanes.h"
#include "layout/panewiring.h"
#include "layout/searchpanes.h"
#include "layout/showevents.h"
#include "ui/panel.h"
#include "ui/tabs.h"

namespace {

// The longest the parts that wait for the first paint wait after the show.
constexpr int kWaitingPartsLatestMs = 1000;

// How often the parts that wait for the first page look whether the browsers are done.
constexpr int kWaitingPartsPollMs = 1;

// The main window's place, as the settings object stores it: the inside of the window
// (without the frame) both ways, since a frame position read back as the inside's moves the
// window by its title bar at every start.
class TWindowBounds : public IWindowBounds {
 public:
  // Holds a reference only, so the adapter must not outlive the window. RestoreSavedPlace and
  // FormCloseQuery build it on the stack for one call each.
  explicit TWindowBounds(QWidget& window) : w_(window) {}
  int32_t Left() const override { return w_.geometry().x(); }
  int32_t Top() const override { return w_.geometry().y(); }
  int32_t Width() const override { return w_.geometry().width(); }
  int32_t Height() const override { return w_.geometry().height(); }
  // The move setters keep the size and the size setters keep the top left corner: with an inside
  // of 640x480 at (100, 50), SetLeft(20) gives 640x480 at (20, 50), and SetWidth(800) then gives
  // 800x480 at (20, 50).
  void SetLeft(int32_t value) override { Place([&](QRect& inside) { inside.moveLeft(value); }); }
  void SetTop(int32_t value) override { Place([&](QRect& inside) { inside.moveTop(value); }); }
  void SetWidth(int32_t value) override { Place([&](QRect& inside) { inside.setWidth(value); }); }
  void SetHeight(int32_t value) override { Place([&](QRect& inside) { inside.setHeight(value); }); }
  void SetDesignedPlacement() override {}

 private:
  // Reads the whole inside rectangle, lets the caller change one edge or extent and writes it
  // back, so the other three values stay as they were. Each setter call is a geometry change of
  // its own.
  template <class Change>
  void Place(Change change) {
    QRect inside = w_.geometry();
    change(inside);
    w_.setGeometry(inside);
  }
  QWidget& w_;
};

// Compares addresses and never dereferences the object, so it can be asked about a pointer whose
// pane may have been deleted meanwhile. Entries of deleted widgets have become null in their
// QPointer and match nothing.
bool Contains(const std::vector<QPointer<QWidget>>& list, const QObject* object) {
  for (const QPointer<QWidget>& entry : list)
    if (entry && entry.data() == object) return true;
  return false;
}

// Without tools every option reads as empty, so the comparisons with "1" in this window treat it
// as switched off.
std::string Option(const TTools* tools, const char* name) {
  return tools ? tools->FOptions.Values(name) : std::string();
}

}  // namespace

// Keeps exceptions out of Qt's event loop, which must not be unwound by one. The work simply ends
// where it threw: nothing is rolled back and the caller is not told, so callers that need a result
// preset it, as closeEvent does. Without a window the message goes straight to the log.
void GuardedMainWork(TFQLV1Main* main, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    if (main)
      main->AppException(e.what());
    else
      LogError(std::string("Exception:") + e.what());
  } catch (...) {
    if (main)
      main->AppException("unknown exception");
    else
      LogError("Exception:unknown exception");
  }
}

// FActions and FControls read from the parameter, which context_ then takes over by move. Members
// are initialised in the order the class declares them, not in the order written here, so these
// two belong ahead of context_ in the class.
TFQLV1Main::TFQLV1Main(TMainWindowContext context)
    : FActions(this, context.Tools), FControls(*this, context.PaneFactory), context_(std::move(context)) {
  // FormCreate
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  setObjectName("FQLV1Main");
  // Closing leaves the object alive; whoever created the window destroys it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QFont font = this->font();
  font.setFamily("Arial");
  setFont(font);
  // Started by FormShow. Being a timer, it lets the show return to the event loop first; the rest
  // of the start then runs in RunFirstShowWork.
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { RunFirstShowWork(); });
  // Runs the pending link from the event loop, outside the handler that started the timer.
  // Starting it again before it fires restarts the wait, so the link is run once.
  FLinkTimer = new QTimer(this);
  FLinkTimer->setSingleShot(true);
  FLinkTimer->setInterval(1);
  connect(FLinkTimer, &QTimer::timeout, this, [this] { GuardedMainWork(this, [this] { ExecutePendingLink(); }); });
  // The host comes first because the history is built on it. The handlers below capture only this
  // and look FHistory up when they are called.
  FHistoryHost = MakeMainHistoryHost(*this);
  FHistory = std::make_unique<THistory>(*FHistoryHost, Books());
  FActions.SetHandler("func_navigateback", [this](QObject* sender) { FHistory->FuncNavigateBack(sender); });
  FActions.SetHandler("func_navigatefrwd", [this](QObject* sender) { FHistory->FuncNavigateFrwd(sender); });
  FActions.SetHandler("func_fillpriorlist", [this](QObject* sender) { FHistory->FuncFillPriorList(sender); });
  FActions.SetHandler("func_deleteprior", [this](QObject* sender) { FHistory->FuncDeletePrior(sender); });
  FActions.SetHandler("func_loadprior", [this](QObject* sender) { FHistory->FuncLoadPrior(sender); });
  FActions.SetHandler("func_saveprior", [this](QObject* sender) { FHistory->FuncSavePrior(sender); });
  FActions.SetHandler("func_search", [this](QObject* sender) { FuncSearch(sender); });
  FActions.SetHandler("func_searchhits", [this](QObject* sender) { FuncSearchHits(sender); });
  FActions.SetHandler("func_navigatepage", [this](QObject* sender) { FuncNavigatePage(sender); });
  FActions.SetHandler("func_navigatetoc", [this](QObject* sender) { FuncNavigateToc(sender); });
  FActions.SetHandler("func_listview", [this](QObject* sender) { FuncListView(sender, true); });
  FActions.SetHandler("func_treeview", [this](QObject* sender) { FuncListView(sender, false); });
  FActions.SetHandler("func_settoclevelone", [this](QObject* sender) { FuncSetTocLevelOne(sender); });
  // Kept for layouts that name it: the parameter is read and nothing else happens.
  FActions.SetHandler("func_sortsiteidsbyindex", [this](QObject* sender) {
    FActions.GetActionParameter(sender, "func_sortsiteidsbyindex", "", "");
  });
  FActions.SetHandler("func_savesearch", [this](QObject* sender) { FuncSaveSearch(sender); });
  FActions.SetHandler("func_loadsearch", [this](QObject* sender) { FuncLoadSearch(sender); });
  FActions.SetHandler("func_addtext", [this](QObject* sender) { FuncAddText(sender); });
  FActions.SetHandler("func_setfilter", [this](QObject* sender) { FuncSetFilter(sender); });
  FActions.SetHandler("func_addfilter", [this](QObject* sender) { FuncAddFilter(sender); });
  FActions.SetHandler("func_navigatemainview", [this](QObject* sender) { FuncNavigateMainView(sender); });
  FActions.SetHandler("func_mainview", [this](QObject* sender) { FuncMainView(sender); });
  FActions.SetHandler("func_setsplitpane", [this](QObject* sender) { FuncSetSplitPane(sender); });
  FActions.SetHandler("func_resetsplitpane", [this](QObject* sender) { FuncResetSplitPane(sender); });
  FActions.SetHandler("func_bookmark", [this](QObject* sender) { FuncBookmark(sender); });
  FActions.SetHandler("func_printmark", [this](QObject* sender) { FuncPrintMark(sender); });
  FActions.SetHandler("func_deletemark", [this](QObject* sender) { FuncDeleteMark(sender); });
  FActions.SetHandler("func_clearmarks", [this](QObject* sender) { FuncClearMarks(sender); });
  FActions.SetHandler("func_notiz", [this](QObject* sender) { FuncNotiz(sender); });
  FActions.SetHandler("func_usernote", [this](QObject* sender) { FuncUserNote(sender); });
  FActions.SetHandler("func_notemail", [this](QObject* sender) { FuncNoteMail(sender); });
  FActions.SetHandler("func_notesearch", [this](QObject* sender) { FuncNoteSearch(sender); });
  FActions.SetHandler("func_addbasket", [this](QObject* sender) { FuncAddBasket(sender); });
  FActions.SetHandler("func_clearbasket", [this](QObject* sender) { FuncClearBasket(sender); });
  FActions.SetHandler("func_deletebasket", [this](QObject* sender) { FuncDeleteBasket(sender); });
  FActions.SetHandler("func_showbasket", [this](QObject* sender) { FuncShowBasket(sender); });
  FActions.SetHandler("func_xsl", [this](QObject* sender) { FuncXsl(sender); });
  FActions.SetHandler("func_fillindex", [this](QObject* sender) { FuncFillIndex(sender); });
  FActions.SetHandler("func_idxselectword", [this](QObject* sender) { FuncIdxSelectWord(sender); });
  // The selection of the page, or the whole page, as RTF and text.
  FActions.SetHandler("func_copy", [this](QObject* sender) {
    // A browser that sends the command itself is the one copied. Any other sender names it through
    // TARGET, and an empty TARGET means "screen". When that finds no browser, nothing is copied.
    auto* browser = dynamic_cast<TQLBrowser*>(sender);
    if (!browser) {
      const std::string target = FActions.GetActionParameter(sender, "func_copy", "TARGET", "");
      browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target.empty() ? "screen" : target));
    }
    if (browser) browser->CopyToClipboard(nullptr);
  });
  if (TBookSet* books = Books())
    books->OnGetServerPort = [this](TBookSet& sender, int32_t& port, const std::string& token) {
      StartLocalHttpServer(sender, port, token);
    };
  // The close query and the exit steps follow from the close.
  FActions.SetHandler("func_exit", [this](QObject*) { close(); });
  FActions.SetHandler("func_about", [this](QObject* sender) { FuncAbout(sender); });
  FActions.SetHandler("func_debug", [this](QObject* sender) { FuncDebug(sender); });
  FActions.SetHandler("func_splitzoom", [this](QObject* sender) { FuncSplitZoom(sender); });
  FActions.SetHandler("func_fontzoom", [this](QObject* sender) { FuncFontZoom(sender); });
  FActions.SetHandler("func_setPictureZoom", [this](QObject* sender) { FuncSetPictureZoom(sender); });
  FActions.SetHandler("func_speak", [this](QObject* sender) { FuncSpeak(sender); });
  FActions.SetHandler("func_hear", [](QObject*) {});
  FActions.SetHandler("func_caller", [this](QObject* sender) { FuncCaller(sender); });
  FActions.SetHandler("func_help", [this](QObject* sender) { FuncHelp(sender); });
  // The commands on the layout's own controls.
  const std::pair<const char*, void (TFQLV1Main::*)(QObject*)> componentActions[] = {
      {"func_visible", &TFQLV1Main::FuncVisible},       {"func_enable", &TFQLV1Main::FuncEnable},
      {"func_clear", &TFQLV1Main::FuncClear},           {"func_setfocus", &TFQLV1Main::FuncSetFocus},
      {"func_click", &TFQLV1Main::FuncClick},           {"func_inc", &TFQLV1Main::FuncInc},
      {"func_dec", &TFQLV1Main::FuncDec},               {"func_setvar", &TFQLV1Main::FuncSetVar},
      {"func_select", &TFQLV1Main::FuncSelect},         {"func_subcall", &TFQLV1Main::FuncSubCall},
      {"func_callparams", &TFQLV1Main::FuncCallParams}, {"func_show", &TFQLV1Main::FuncShow},
      {"func_link", &TFQLV1Main::FuncLink},             {"func_dialog", &TFQLV1Main::FuncDialog},
      {"func_tabselect", &TFQLV1Main::FuncTabSelect},   {"func_treeselect", &TFQLV1Main::FuncTreeSelect},
      {"func_ok", &TFQLV1Main::FuncOk},                 {"func_cancel", &TFQLV1Main::FuncCancel},
      {"func_no", &TFQLV1Main::FuncNo},                 {"func_saveoption", &TFQLV1Main::FuncSaveOption},
      {"func_settext", &TFQLV1Main::FuncSetText},       {"func_inserttext", &TFQLV1Main::FuncInsertText},
  };
  // The init-capture copies the member pointer into the lambda: C++17 does not let a lambda
  // capture a structured binding by name, and the table is gone once the constructor returns.
  for (const auto& [word, handler] : componentActions)
    FActions.SetHandler(word, [this, handler = handler](QObject* sender) { (this->*handler)(sender); });
  // Layout switching, language and the updater.
  FActions.SetHandler("func_loadlayout", [this](QObject* sender) { FuncLoadLayout(sender); });
  FActions.SetHandler("func_setlayouts", [this](QObject* sender) { FuncSetLayouts(sender); });
  FActions.SetHandler("func_layout", [this](QObject* sender) { FuncLayout(sender); });
  FActions.SetHandler("func_language", [this](QObject* sender) { FuncLanguage(sender); });
  FActions.SetHandler("func_onlineupdate", [this](QObject* sender) { FuncOnlineUpdate(sender); });
  InstallKeyPreview();
}

TFQLV1Main::~TFQLV1Main() {
  // The request threads reach into this window: they end before anything of it goes.
  StopLocalHttpServer();
  // The callback captured this window and would be left pointing at a destroyed object if the book
  // set lives on.
  if (TBookSet* books = Books()) books->OnGetServerPort = nullptr;
  // Withdrawn only while it is still this window that is registered; another one that has taken
  // the place since keeps it.
  if (MainWindowMessages() == this) SetMainWindowMessages(nullptr);
}

// A free function, so the name can be worked out from the tools alone, before or without a window.
// A group "A" and a project "B" give "A\B".
std::string MainWindowClassName(const TTools* tools) {
  if (!tools) return "Quillarium7Q7";
  return tools->FGroup + "\\" + tools->FProjectName;
}

std::string TFQLV1Main::WindowClassName() const { return MainWindowClassName(context_.Tools); }

// Starts a layout from nothing: the flags that say how far the previous layout had got are reset
// first, since CompleteLayout uses them to decide what late controls must catch up on. Parts that
// can wait are filed in FWaitingParts instead of being built here.
void TFQLV1Main::BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) {
  FPanesWired = false;
  FShownSinceBuild = false;
  FAnchorsApplied = false;
  FWiringLeft = 0;
  FStateCalls.clear();
  FWaitingParts.Clear();
  TLayoutBuilder builder(load, *this, *this, FControls, nullptr, &FWaitingParts);
  FWaitingParts.StartWalk(load, builder.DefaultNameCounter);
  // Ends the walk on every way out, an exception included. It is declared after the builder and
  // therefore destroyed before it, so EndWalk runs while the builder, whose name counter StartWalk
  // was given, still exists.
  struct TWalkEnd {
    TLayoutWaitingParts& parts;
    ~TWalkEnd() { parts.EndWalk(); }
  } walkEnd{FWaitingParts};
  builder.BuildLayoutTree(root.Children, nullptr);
}

// The tree's ownership passes on here. Only after that is it asked whether anything is still to be
// built; if so, the next paintEvent arranges for CompleteLayout.
void TFQLV1Main::LayoutBuilt(std::unique_ptr<tQLXDomNode> tree, TLayoutLoad& load) {
  FWaitingParts.Keep(std::move(tree), load);
  FCompleteAfterPaint = FWaitingParts.Pending();
}

// Builds all waiting parts, not just the named one. True tells the caller that a search for the
// name is worth repeating. During a build the answer is false, so a name looked up by the builder
// itself does not start a second build inside the first.
bool TFQLV1Main::BuildWaitingPartNamed(const std::string& name) {
  if (!FWaitingParts.Holds(name) || FWaitingParts.Building()) return false;
  CompleteLayout();
  return true;
}

// A container that holds a waiting part also brings in the whole rest of the layout, because
// CompleteLayout knows no partial build.
void TFQLV1Main::BuildWaitingPartIn(const QObject* container) {
  if (FWaitingParts.HoldsContainer(container)) CompleteLayout();
}

// Builds what BuildLayoutTree left out and then takes the new controls through the stages the
// others have already passed: alignment, show actions, pane wiring, anchors and recorded state
// calls. A stage that has not happened yet is left out, because its regular run will find the new
// controls in place. Calls without waiting parts, or from inside a running build, return at once.
void TFQLV1Main::CompleteLayout() {
  if (!FWaitingParts.Pending() || FWaitingParts.Building()) return;
  TLayoutLoad* load = FWaitingParts.Load();
  if (!load) {
    // Their walk failed: the layout goes anyway.
    FWaitingParts.Clear();
    return;
  }
  // The counts before the build mark where the new entries begin. With 12 state controls before
  // and 5 added, the replay below is handed 12, so that the reader's later changes to the first 12
  // are not overwritten.
  const size_t stateControls = FControls.FStateControls.size();
  const int anchors = FControls.FAnchorEntries.Count();
  QWidget* historyPane = FControls.Panes.FHistoryPane;
  const std::vector<TLayoutWaitingPart> parts = FWaitingParts.Take();
  std::vector<QObjectList> before;
  // While this is set, BuildWaitingPartNamed and CompleteLayout turn back, which keeps a lookup
  // made by the builder from re-entering this method.
  FWaitingParts.SetBuilding(true);
  try {
    TLayoutBuilder builder(*load, *this, *this, FControls, nullptr);
    // A reference into FWaitingParts: this second builder carries on with the default names where
    // the first walk stopped and stores its own end below. Starting afresh could hand out names
    // that controls of the first walk already have.
    int32_t& counter = FWaitingParts.NameCounter();
    builder.DefaultNameCounter = counter;
    for (const TLayoutWaitingPart& part : parts) {
      // The snapshot is taken just before its part is built, so the difference afterwards is what
      // was added. A part without a container gets an empty list, which keeps before[i] in step
      // with parts[i].
      before.push_back(part.Container ? part.Container->children() : QObjectList());
      builder.BuildWaitingPart(part);
    }
    counter = builder.DefaultNameCounter;
  } catch (...) {
    // Left set, the flag would make every later CompleteLayout return at its first line.
    FWaitingParts.SetBuilding(false);
    throw;
  }
  FWaitingParts.SetBuilding(false);
  FWaitingParts.ReleaseKept();

  for (size_t i = 0; i < parts.size(); ++i) {
    QWidget* container = parts[i].Container;
    if (!container) continue;
    AlignControls(container);
    // The first show ran the show actions of every control there was.
    if (FShownSinceBuild)
      for (QObject* child : container->children())
        if (!before[i].contains(child)) FireShowEventsOf(child);
  }
  if (FPanesWired) {
    // FormShow noted these steps when it wired the panes that existed then. They are cleared
    // before the wiring runs, so that they are used up once.
    const unsigned steps = FWiringLeft;
    FWiringLeft = 0;
    WireWaitingPanes(FControls, *this, steps);
  }
  // If Timer1Timer has not run yet, its full pass over the anchors covers the new entries too and
  // nothing is done here.
  if (FAnchorsApplied) FControls.ApplyAnchors(anchors);
  // Taken out of the member before the replay, so a call recorded meanwhile cannot change the list
  // being walked. They run in the order they were recorded, so of two calls on the same control
  // the later one decides.
  const std::vector<TStateCall> calls = std::move(FStateCalls);
  FStateCalls.clear();
  for (const TStateCall& call : calls) {
    if (call.Enable)
      EnableStateControls(call.Prefix, call.Value, stateControls);
    else
      ShowStateControls(call.Prefix, call.Value, stateControls);
  }
  // Only a history pane that arrived with the waiting parts is filled here; one that existed
  // before the build is left alone.
  if (!historyPane && FControls.Panes.FHistoryPane) FHistory->ReloadPane();
}

// Null until CreateMainForm has run. CreateLayoutWindow relies on this to tell that a layout is
// still being built.
QWidget* TFQLV1Main::MainForm() const { return FFormCreated ? const_cast<TFQLV1Main*>(this) : nullptr; }

// The main form is this window itself, not a new one. The size is a starting value that
// PlaceWindow can replace after the show.
QWidget* TFQLV1Main::CreateMainForm() {
  FFormCreated = true;
  resize(640, 480);
  return this;
}

// Asks the pane factory first, then falls back to the built-in note window for its code and to a
// plain popup window for the rest, so the result is never null. The pointers kept per code let
// other commands find the window; a code outside the switch gets a window that is not filed.
QWidget* TFQLV1Main::CreateLayoutWindow(uint16_t code) {
  QWidget* window = context_.PaneFactory ? context_.PaneFactory->CreateLayoutWindow(code, this) : nullptr;
  if (!window && code == QLL_NOTEWINDOW) {
    const TTools* tools = context_.Tools;
    // The literal is split after the escape because a hex escape takes in every hex digit that
    // follows: the "c" of "chten" would otherwise become part of the character. The same holds for
    // the other split texts in this file whose next letter is a hex digit.
    const std::string question = GetText(tools ? tools->FLanguage.get() : nullptr, "NOTENOTSAVED",
                                         "Die Notiz wurde noch nicht gespeichert, m\xF6"
                                         "chten Sie die \xC4nderung speichern?");
    // The layout's yes/no window asks; a layout without popup windows has none, and its
    // own answer (no window: cancel) would keep the note window open for good, so the
    // system's box asks there. While the layout is still being built (no main form yet)
    // nothing is asked.
    window = new TFNoteWindow(
        this,
        [this](const std::string& text) {
          if (MainForm() != this) return 0;
          return FPopupWindows.Count() ? YesNoMessageBox(*this, text, false) : AskYesNoCancel(text);
        },
        question);
  }
  if (!window) window = new TFPopupWindow(this, context_.Tools, [this](QObject* sender) { FuncDebug(sender); });
  switch (code) {
    case QLL_NOTEWINDOW: FNoteWindow = window; break;
    case QLL_PRINTPREVIEWWINDOW: FPrintPreviewWindow = window; break;
    case QLL_PRINTWINDOW: FPrintWindow = window; break;
    case QLL_IDXSELECTWINDOW:
      // The layout's picker window is the one the word commands show.
      FIndexSelectWindow = window;
      // Only a window that offers the picker interface takes over as the word picker; any other
      // leaves FWordPicker as it was.
      if (dynamic_cast<ILayoutWordPicker*>(window)) FWordPicker = window;
      break;
    default: break;
  }
  return window;
}

// Null both when no such window exists and when it is not a picker, since a dynamic_cast of null
// gives null.
TQLTreeView* TFQLV1Main::IndexSelectTreeView() const {
  auto* picker = dynamic_cast<ILayoutWordPicker*>(FIndexSelectWindow.data());
  return picker ? picker->GetTreeView() : nullptr;
}

void TFQLV1Main::RegisterPopupWindow(QWidget* window, const std::string& name) { FPopupWindows.Register(window, name); }

// Parts waiting on the page are built first, because the searches for child widgets below would
// otherwise miss them. Then the page's panes are revived, and last a message is posted that brings
// the shown page in line with the pane on it.
void TFQLV1Main::TabChange(QObject* sender) {
  if (auto* tab = qobject_cast<QTabWidget*>(sender)) BuildWaitingPartIn(ShownPage(tab));
  // Tab stops and button shortcuts follow the visible page by themselves (hidden widgets take
  // neither); the page's docked strips come back and its search results open their overview.
  if (auto* tab = qobject_cast<QTabWidget*>(sender); tab && ShownPage(tab)) {
    const bool overview = Option(context_.Tools, Opt::SEARCHSTARTMAINVIEW) == "1" &&
                          Option(context_.Tools, Opt::SYNCHRONIZEBROWSER2TOC) == "1";
    // The search goes through all levels below the page. Each pane has a try block of its own, so
    // one that fails does not keep the others from coming back.
    for (QWidget* child : ShownPage(tab)->findChildren<QWidget*>()) {
      try {
        if (auto* browser = dynamic_cast<TQLBrowser*>(child))
          browser->ShowFloatingPanel();
        else if (auto* results = dynamic_cast<ISearchResultsPane*>(child); results && overview)
          results->OpenMainView();
      } catch (const std::exception& error) {
        LogDebug("TabChange:" + std::string(error.what()));
      }
    }
  }
  TabPageButtonsDown(sender);
  if (Option(context_.Tools, Opt::SYNCHRONIZEBROWSER2TOC) != "1") return;
  auto* tabs = qobject_cast<QTabWidget*>(sender);
  QWidget* page = ShownPage(tabs);
  if (!page) return;
  const TLayoutPaneFiles& panes = FControls.Panes;
  for (QWidget* child : page->findChildren<QWidget*>()) {
    // Converted to QObject* before it becomes an integer because HandleMessage turns it back into
    // exactly that type; a round trip through two different pointer types need not give the same
    // address.
    const auto pane = reinterpret_cast<intptr_t>(static_cast<QObject*>(child));
    // Posted rather than called, so the sync runs after the tab change is over. The first matching
    // child in search order ends the loop: a page change posts at most one sync, even if the page
    // holds several such panes.
    if (child == panes.FContentsPane) return PostMessage(WM_MAIN_SYNCTOC, 0, pane);
    if (Contains(panes.FSearchPanes, child)) return PostMessage(WM_MAIN_SYNCSEARCHTOC, 0, pane);
    if (Contains(panes.FMarkPanes, child)) return PostMessage(WM_MAIN_SYNCMARKTOC, 0, pane);
  }
}

// The first action takes the place of showing the first page, the second runs as the last step of
// Timer1Timer.
void TFQLV1Main::SetShowActions(TNotifyEvent show, TNotifyEvent onShow) {
  FShowAction = std::move(show);
  FOnShowAction = std::move(onShow);
}

// Without a screen an area of 800x600 stands in, so the size calculations below never work with an
// empty rectangle. It is the primary screen's area, wherever the window itself is.
QRect TFQLV1Main::WorkArea() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QObject* TFQLV1Main::FindComponentByRef(const std::string& reference) {
  return FControls.FindComponentByRef(reference);
}

// Only mrOk counts as consent; a closed or missing message window is a refusal.
bool TFQLV1Main::ConfirmDocumentAction(const std::string&, const std::string& text) {
  return YesNoMessageBox(*this, text, false) == mrOk;
}

void TFQLV1Main::PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
  PostMessageTo(this, message, wParam, lParam);
}

void TFQLV1Main::ShowLogLine(const std::string& line) {
  QStatusBar* bar = FControls.Panes.FStatusBar;
  if (!bar) return;
  bar->showMessage(plat::ToQString(line));
  // At once: a long task that logs shows each line while it runs.
  bar->repaint();
}

// Logged before anything is shown, so the text survives when a later message replaces it in the
// status line.
void TFQLV1Main::ShowFailure(const std::string& text) {
  LogInfo("Shown to the reader:" + text);
  QStatusBar* bar = FControls.Panes.FStatusBar;
  if (!bar) {
    // Without a status line the reader is told in a message box.
    ShowQLMessage(text);
    return;
  }
  bar->showMessage(plat::ToQString(text));
  bar->repaint();
}

void TFQLV1Main::ClearStatusLine() {
  if (QStatusBar* bar = FControls.Panes.FStatusBar) bar->clearMessage();
}

// The tool tip goes only to a browser that is visible, while the status line takes the text of any
// browser. Without a status line neither is set.
void TFQLV1Main::SetStatusText(QWidget* browser, const std::string& text) {
  QStatusBar* bar = FControls.Panes.FStatusBar;
  if (!bar) return;
  if (browser && FControls.IsBrowserVisible(browser)) browser->setToolTip(plat::PlainToolTip(plat::ToQString(text)));
  bar->showMessage(plat::ToQString(text));
  bar->repaint();
}

bool TFQLV1Main::event(QEvent* event) {
  if (event->type() == TMessageEvent::EventType()) {
    auto* message = static_cast<TMessageEvent*>(event);
    // The message number and LParam are all that reach the handler; a sender that needs to pass
    // something has to put it there. The event counts as handled even if the work threw.
    GuardedMainWork(this, [&] { HandleMessage(message->Msg, message->LParam); });
    return true;
  }
  return QWidget::event(event);
}

void TFQLV1Main::HandleMessage(uint32_t message, intptr_t lParam) {
  const TLayoutPaneFiles& panes = FControls.Panes;
  QObject* contents = panes.FContentsPane.data();
  // A pane named by lParam counts only while the layout still holds it.
  auto* pane = reinterpret_cast<QObject*>(lParam);
  // A pane sync that fails is dropped without a trace. The guard around HandleMessage would
  // otherwise log it as an error with a full system report.
  const auto swallow = [](const std::function<void()>& work) {
    try {
      work();
    } catch (...) {}
  };
  switch (message) {
    case WM_MAIN_TOCFIRST:
      if (contents && context_.Panes.GoFirst) context_.Panes.GoFirst(contents);
      break;
    case WM_MAIN_TOCNEXT:
      if (contents && context_.Panes.GoNext) context_.Panes.GoNext(contents);
      break;
    case WM_MAIN_SYNCTOC:
      if (pane && pane == contents && context_.Panes.NavigateTocNode)
        swallow([&] { context_.Panes.NavigateTocNode(pane); });
      break;
    case WM_MAIN_SYNCSEARCHTOC:
      // Membership is checked before the pointer is used in any other way, since the pane may have
      // been deleted between the post and now.
      if (!pane || !Contains(panes.FSearchPanes, pane) || !context_.Panes.SelectSearchEntry) break;
      swallow([&] {
        const auto* panel = dynamic_cast<const TQLPanel*>(pane);
        // Without a browser for the pane's target the entry is selected straight away. With one,
        // its address decides: an empty address or one containing ".qls" in any letter case, such
        // as "x/List.QLS?id=3", leaves the page alone.
        QWidget* browser = FindBrowserTarget(panel ? panel->FTargetName : std::string());
        if (!browser) return context_.Panes.SelectSearchEntry(pane);
        const std::string url = context_.Panes.BrowserUrl ? context_.Panes.BrowserUrl(browser) : std::string();
        // A page a stylesheet made stays as it is.
        if (!url.empty() && plat::LowerCase(url).find(".qls") == std::string::npos)
          context_.Panes.SelectSearchEntry(pane);
      });
      break;
    case WM_MAIN_SYNCMARKTOC:
      if (pane && Contains(panes.FMarkPanes, pane) && context_.Panes.MarksChanged)
        swallow([&] { context_.Panes.MarksChanged(pane); });
      break;
    case WM_MAIN_LAYOUTSWITCH: PMLayoutSwitch(); break;
    default: break;
  }
}

void TFQLV1Main::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimized window is
  // restored. Only shows made by the program run the start work.
  if (!event->spontaneous()) GuardedMainWork(this, [this] { FormShow(); });
}

// Runs at every show the program makes, so the steps that must not repeat carry their own flag:
// the option defaults run once per window, the pane wiring once per layout, as BuildLayoutTree
// resets FPanesWired. Show events, alignment and the first-show work happen each time.
void TFQLV1Main::FormShow() {
  // Once a run: a later show (after a layout switch) would put back a default that the
  // reader emptied meanwhile.
  if (context_.Tools && !FOptionDefaultsApplied) {
    FOptionDefaultsApplied = true;
    context_.Tools->ApplyOptionDefaults();
  }
  // Only filled while empty, so a later show does not replace the name of the layout that is
  // running.
  if (FRunningLayoutFile.empty() && context_.Tools) FRunningLayoutFile = context_.Tools->FLayoutFile;
  // The pane the layout shows first is chosen among all panes.
  if (!FControls.Panes.FContentsPane) CompleteLayout();
  if (!FPanesWired && context_.Panes.WireLayoutPanes) {
    // The steps that waiting panes will need are noted for CompleteLayout. The flag is set ahead
    // of the wiring, so that a show arriving from inside it does not wire the same panes twice.
    FWiringLeft = FWaitingParts.WaitingWiring();
    FPanesWired = true;
    context_.Panes.WireLayoutPanes(*this);
    WireBrowserLinks();
  }
  FireOnShowEvents(this);
  // From here on CompleteLayout fires the show actions of late controls itself, since this pass
  // has gone by without them.
  FShownSinceBuild = true;
  AlignControls(this);
  // A window that is never painted (started minimized) gets its parts all the same.
  if (FWaitingParts.Pending())
    QTimer::singleShot(kWaitingPartsLatestMs, this, [this] { GuardedMainWork(this, [this] { CompleteLayout(); }); });
  // A timer does not fire again while its own handler runs, nor reliably in an event loop
  // nested in a timer's: the show after a layout switch (or from inside the first show's
  // work) has its work posted instead.
  if (FInFirstShowWork)
    QMetaObject::invokeMethod(this, [this] { RunFirstShowWork(); }, Qt::QueuedConnection);
  else
    Timer1->start();
}

// Can be entered again from within its own work, when a layout switch shows the window anew. The
// old flag value is therefore restored instead of cleared, and only the outermost run starts
// building the waiting parts; an inner one would do so while the outer start work is unfinished.
void TFQLV1Main::RunFirstShowWork() {
  const bool outer = FInFirstShowWork;
  FInFirstShowWork = true;
  GuardedMainWork(this, [this] { Timer1Timer(); });
  FInFirstShowWork = outer;
  if (!outer && FCompleteAfterFirstShow) {
    FCompleteAfterFirstShow = false;
    PostCompleteLayout();
  }
}

// The page's deferred steps are posted events and run ahead of a timer: the parts are built
// once no browser has a step left. The latest time set at the show still holds.
void TFQLV1Main::PostCompleteLayout() {
  // Each round sets up the next one until the browsers are quiet or another path has built the
  // parts. With this as the timer's context object, a round still due is dropped when the window
  // is destroyed.
  QTimer::singleShot(kWaitingPartsPollMs, this, [this] {
    if (!FWaitingParts.Pending()) return;
    if (BrowsersLayingOut())
      PostCompleteLayout();
    else
      GuardedMainWork(this, [this] { CompleteLayout(); });
  });
}

// Without the LayoutRunning callback the answer is no, and the waiting parts are built without
// regard to the browsers.
bool TFQLV1Main::BrowsersLayingOut() const {
  if (!context_.Panes.LayoutRunning) return false;
  for (const auto& [name, browser] : FControls.FBrowserTargets)
    if (browser && context_.Panes.LayoutRunning(browser)) return true;
  return false;
}

void TFQLV1Main::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Reported once in the window's life, not once per layout. The zero timer moves the callback out
  // of the paint event, so it may do work that is not allowed while painting.
  if (!firstPaintReported_) {
    firstPaintReported_ = true;
    if (context_.FirstPainted) QTimer::singleShot(0, this, [this] { context_.FirstPainted(); });
  }
  // What the paint did not show is built once it is on the screen, and after the first
  // page when the show's work that puts it up is still to come: the parts sit in hidden
  // sheets and windows, and the page waited for them.
  if (FCompleteAfterPaint) {
    FCompleteAfterPaint = false;
    if (Timer1->isActive())
      FCompleteAfterFirstShow = true;
    else
      PostCompleteLayout();
  }
}

// The part of the start that needs a window on the screen. The order matters: anchors and window
// place are settled before a page is shown, external commands find that page already there, and
// the replay of a layout switch follows them, so that its page is the one that remains.
void TFQLV1Main::Timer1Timer() {
  Timer1->stop();
  // The strip of the start stays in front of the window that has just shown.
  if (TFBusy* strip = BusyStrip()) strip->Window().RepaintAndRaise();
  FControls.ApplyAnchors();
  FAnchorsApplied = true;
  if (QObject* found = FindComponentByRef("NAME:SEARCH2")) {
    if (auto* search = qobject_cast<QWidget*>(found)) {
      const QPoint screen = search->mapToGlobal(QPoint(0, 0));
      LogDebug("SEARCH2 left:" + std::to_string(search->x()) + " top:" + std::to_string(search->y()) +
               " w:" + std::to_string(search->width()) + " h:" + std::to_string(search->height()) +
               " visible:" + std::to_string(search->isVisible() ? 1 : 0) +
               " onScreen left:" + std::to_string(screen.x()) + " top:" + std::to_string(screen.y()));
    }
  }
  PlaceWindow();
  EndBusy();
  // A show action replaces the first page altogether. Otherwise the page is put up only if the
  // contents pane is visible.
  if (FShowAction)
    FShowAction(this);
  else if (auto* contents = qobject_cast<QWidget*>(ContentsPane());
           contents && contents->isVisible() && context_.Panes.ShowFirstPage)
    context_.Panes.ShowFirstPage(contents);
  for (const std::string& arg : context_.Args) {
    // The name is compared in lower case, but the value is cut from the original text after the
    // first equals sign: "Command=Goto=Abc" runs "Goto=Abc" with its capitals kept. The last two
    // words are matched by their beginning and need no value.
    const std::string lower = plat::LowerCase(arg);
    const std::string value = arg.find('=') == std::string::npos ? std::string() : arg.substr(arg.find('=') + 1);
    if (lower.rfind("command=", 0) == 0) {
      if (context_.ExecuteExternalCommand)
        context_.ExecuteExternalCommand(value);
      else
        ExecuteExternalCommand(value);
    } else if (lower.rfind("caller=", 0) == 0) {
      FCallerWindow = ParseInt(value);
    } else if (lower.rfind("testallsites", 0) == 0 || lower.rfind("printall", 0) == 0) {
      RunAllPages();
    }
  }
  // The replay of a layout switch belongs to the switch; its cover window goes now.
  const bool replayed = ReplayLayoutSwitch();
  FreeLayoutChangeWindow();
  // The page a switch brought back stays: the default browser's start page would cover it.
  QWidget* replayedIn = replayed ? FindBrowserTarget("") : nullptr;
  if (context_.Panes.ShowDefaultDocument) {
    const auto buildSearchQuery = [this](const std::string& templ) { return BuildSearchQuery(templ); };
    for (const auto& [name, browser] : FControls.FBrowserTargets)
      if (browser && browser != replayedIn) context_.Panes.ShowDefaultDocument(browser, buildSearchQuery);
  }
  if (FOnShowAction) FOnShowAction(this);
}

// False means that nothing was moved, because saving the place is switched off or no place is
// stored yet. PlaceWindow then decides by itself.
bool TFQLV1Main::RestoreSavedPlace() {
  TTools* tools = context_.Tools;
  if (!tools || Option(tools, "SAVEWINDOWPOS") != "1" || tools->FMainWindowPos.empty()) return false;
  TWindowBounds bounds(*this);
  tools->RestoreWindowPos(bounds);
  return true;
}

// A saved place wins over a maximized start. A window that is neither saved nor meant to be
// maximized stays where it is, and a framed one is left to the window system. Only a frameless
// window, which may end up covering the whole screen, is fitted into the work area by hand.
void TFQLV1Main::PlaceWindow() {
  if (RestoreSavedPlace()) return;
  if (!(windowState() & Qt::WindowMaximized) && !FStartMaximized) return;
  if (!(windowFlags() & Qt::FramelessWindowHint)) {
    showMaximized();
    return;
  }
  showMaximized();
  const QRect work = WorkArea();
  if (x() < work.left()) move(work.left(), y());
  if (y() < work.top()) move(x(), work.top());
  // What is fitted to the work area is the inside of the contents margins. With a height and
  // contents of 1080 and a work height of 1040 this gives 1080 + 1040 - 1080 = 1040; with margins
  // of 4 above and below, the contents are 1072 and the window becomes 1048 high.
  if (height() > work.height()) resize(width(), height() + work.height() - contentsRect().height());
  if (width() > work.width()) resize(width() + work.width() - contentsRect().width(), height());
}

void TFQLV1Main::RunAllPages() {
  if (QObject* contents = ContentsPane(); contents && context_.Panes.WalkAllPages)
    context_.Panes.WalkAllPages(contents, *this);
}

// Any answer but mrOk keeps the window open. The window's place is noted in both cases, after the
// question, so a move made while the question is open is included.
bool TFQLV1Main::FormCloseQuery() {
  bool canClose = true;
  if (!FClosingWithoutQuestion && Option(context_.Tools, Opt::ASKONEXIT) == "1") {
    const std::string question = GetText(context_.Tools ? context_.Tools->FLanguage.get() : nullptr, "ASKONEXIT",
                                         "M\xF6"
                                         "chten Sie die Anwendung wirklich beenden?");
    canClose = YesNoMessageBox(*this, question, true) == mrOk;
  }
  if (context_.Tools) {
    TWindowBounds bounds(*this);
    context_.Tools->SaveWindowPos(bounds);
  }
  return canClose;
}

// Repeats the save until it works or the reader gives up, and holds the close back meanwhile. It
// cannot veto the close: after a refusal to try again the window goes, and FCloseKeptForRecovery
// tells whether a recovery copy was made. A negative lock wait turns the whole step off.
void TFQLV1Main::SaveBeforeClosing() {
  TTools* tools = context_.Tools;
  if (!tools || context_.CloseSaveLockWaitMilliseconds < 0) return;
  const TQLLanguage* language = tools->FLanguage.get();
  FCloseKeptForRecovery = false;
  for (;;) {
    std::string error;
    bool locked = false;
    if (tools->SaveSettingsAtExit(context_.CloseSaveLockWaitMilliseconds, error, locked)) return;
    std::string keptAs, keepError;
    // Done after every failed attempt and before the question, so the text can say what giving up
    // would cost, and the copy exists already if the reader does.
    const bool kept = tools->KeepForRecovery(keptAs, keepError);
    std::string text = GetText(language, "CannotSaveAtExit",
                               "ACHTUNG: Die Notizen, Lesezeichen und anderen Informationen konnten beim Beenden "
                               "nicht gespeichert werden.");
    if (locked) {
      text += " " + GetText(language, "CannotSaveAtExitLocked",
                            "Ein anderes laufendes Programm h\xE4lt die Datei der gespeicherten Informationen "
                            "gesperrt (vielleicht ist es angehalten).");
    }
    text += "\r\n" + error + "\r\n";
    if (kept) {
      text += GetText(language, "KeptForNextStart",
                      "Sie wurden in der Datei \"%s\" aufbewahrt und werden beim n\xE4" "chsten Start \xFC" "bernommen.",
                      {plat::FromNativePath(keptAs)});
    } else {
      text += GetText(language, "NotKeptForNextStart",
                      "Auch f\xFC" "r den n\xE4" "chsten Start konnten sie nicht aufbewahrt werden; beendet das "
                      "Programm jetzt, gehen sie verloren.") +
              "\r\n" + keepError;
    }
    text += "\r\n" + GetText(language, "TryAgainToSave", "Nochmals versuchen zu speichern?");
    if (!AskYesNo(text)) {
      FCloseKeptForRecovery = kept;
      return;
    }
  }
}

// For questions that need an answer in every layout: the layout's own window is used if there is
// one by that name, the system's box otherwise.
bool TFQLV1Main::AskYesNo(const std::string& text) {
  if (FindPopupWindow(*this, "YESNOMESSAGEBOX")) return YesNoMessageBox(*this, text, true) == mrOk;
  // A layout without message windows: the system's box.
  QMessageBox box(QMessageBox::Question, windowTitle(), plat::ToQString(text), QMessageBox::Yes | QMessageBox::No,
                  this);
  // The text can carry error messages and file paths; as plain text, nothing in them is taken for
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  // A RunModal supplied through the context must return the box's standard button value, as exec
  // does, or Yes is not recognised.
  return RunModal(&box) == QMessageBox::Yes;
}

void TFQLV1Main::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  // The answer starts as true, so a question that throws does not leave a window that cannot be
  // closed. The save has a guard of its own, and an exception there does not stop the close
  // either.
  GuardedMainWork(this, [&] { canClose = FormCloseQuery(); });
  if (canClose) GuardedMainWork(this, [&] { SaveBeforeClosing(); });
  if (canClose)
    event->accept();
  else
    event->ignore();
}

// Limits only frameless windows, and by the inside of their margins. For a requested 1200 with
// contents of 1190 and a work height of 1040 the result is 1200 - 1190 + 1040 = 1050. Asked again
// at 1050, with contents of 1040, it gives 1050 once more, so the correction in resizeEvent
// settles instead of repeating.
int TFQLV1Main::FormCanResize(int requestedHeight) const {
  const int workHeight = WorkArea().height();
  if (!(windowFlags() & Qt::FramelessWindowHint) || requestedHeight <= workHeight) return requestedHeight;
  return requestedHeight - contentsRect().height() + workHeight;
}

void TFQLV1Main::resizeEvent(QResizeEvent* event) {
  // The earlier state is put back rather than plain true, because a caller may have switched
  // updates off for a longer stretch.
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  QWidget::resizeEvent(event);
  setUpdatesEnabled(updates);
  // Qt asks no one before a resize: the height is put back within bounds after it, once
  // the window system has finished this one.
  if (FormCanResize(height()) != height())
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Worked out anew when the call arrives: several resizes can queue several corrections,
          // and those that find the height in bounds already do nothing.
          if (const int allowed = FormCanResize(height()); allowed != height()) resize(width(), allowed);
        },
        Qt::QueuedConnection);
}

void TFQLV1Main::AppException(const std::string& message) {
  // The bare message is logged first, so it is on record even if putting the system report
  // together fails.
  LogError("Exception:" + message);
  LogError(BuildSystemInfoReport("Exception:" + message));
}

namespace {

// The sheet of a page control that holds the control, and that page control.
std::pair<QTabWidget*, QWidget*> EnclosingSheet(const QWidget* control) {
  // The child trails one step behind the parent on the way up. Once the parent is the stacked
  // widget, its own parent is the page control and the child is the sheet. The index check rejects
  // children of a page control that are not sheets. The innermost page control is returned, and a
  // control that is itself a sheet is found as well.
  const QWidget* child = control;
  for (QWidget* parent = control ? control->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
    // A page control's sheets sit in its stacked widget.
    if (auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget());
        tabs && tabs->indexOf(const_cast<QWidget*>(child)) >= 0)
      return {tabs, const_cast<QWidget*>(child)};
    child = parent;
  }
  return {nullptr, nullptr};
}

}  // namespace

void TFQLV1Main::ActivatePageOf(QWidget* control) {
  // The sheets on the way and their page controls are painted again, not the whole window:
  // its menu, toolbar and other panes did not change.
  for (QWidget* inner = control; inner && inner != this;) {
    // Works from the inside outwards: a control on a sheet of a page control that itself sits on a
    // sheet of another has the inner sheet brought forward first, then the outer one. The walk
    // ends at the first level without an enclosing page control.
    auto [tabs, sheet] = EnclosingSheet(inner);
    if (!tabs) break;
    // The tab's own events run as for the reader's choice: button states, floating strips,
    // the parts waiting on the page and the panes' sync follow the page.
    if (auto* tab = dynamic_cast<TQLTab*>(tabs))
      tab->ChangePage(sheet);
    else
      tabs->setCurrentWidget(sheet);
    sheet->update();
    tabs->update();
    inner = tabs;
  }
}

// Looks at the innermost page control only and is false for a control that sits in none.
// OnShownPages asks about all levels and is true in that case.
bool TFQLV1Main::IsOnActivePage(const QWidget* control) const {
  auto [tabs, sheet] = EnclosingSheet(control);
  return tabs && ShownPage(tabs) == sheet;
}

// One sheet in the background at any level is enough for false, even if the control's own sheet is
// the current one of its page control.
bool TFQLV1Main::OnShownPages(const QWidget* control) const {
  for (const QWidget* inner = control; inner && inner != this;) {
    auto [tabs, sheet] = EnclosingSheet(inner);
    if (!tabs) return true;
    if (ShownPage(tabs) != sheet) return false;
    inner = tabs;
  }
  return true;
}

// Brings up the popup window a control lives in. For a control of the main window, or null,
// nothing happens.
void TFQLV1Main::ShowOwnerForm(QWidget* control) {
  QWidget* form = control ? control->window() : nullptr;
  if (form && form != this) form->show();
}

// Hides the whole page control and with it the other sheets, not just the pane's own.
void TFQLV1Main::HidePaneTabControl(QWidget* pane) {
  if (auto [tabs, sheet] = EnclosingSheet(pane); tabs) tabs->hide();
}

// Searches depth first in child order and tests a widget before its children. The control passed
// in is not tested itself, only what lies below it.
QWidget* TFQLV1Main::FindFirstBrowser(QWidget* control) const {
  if (!control) return nullptr;
  // Every browser of the layout is filed among the targets.
  const auto isBrowser = [this](const QWidget* widget) {
    for (const auto& [name, browser] : FControls.FBrowserTargets)
      if (browser == widget) return true;
    return false;
  };
  for (QObject* child : control->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget) continue;
    if (isBrowser(widget)) return widget;
    if (QWidget* found = FindFirstBrowser(widget)) return found;
  }
  return nullptr;
}

// The context's function goes first and then handles dialogs as well. Without it a QDialog blocks
// until it is answered, while any other widget is only shown and mrNone comes back at once.
int TFQLV1Main::RunModal(QWidget* window) {
  if (context_.RunModal) return context_.RunModal(window);
  if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
  window->show();
  return mrNone;
}
