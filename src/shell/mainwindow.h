#pragma once
// The reader's main window TFQLV1Main: the form the layout builds into, its registries, the
// first-show work, the window messages 2026 to 2031 (posted events), the close query, the
// application's exception hook and the popup windows with the message boxes built on them.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/messages.h"
#include "core/settings.h"
#include "shell/documentserver.h"
#include "shell/filedialogs.h"
#include "shell/history.h"
#include "shell/popupwindows.h"
#include "shell/speechcontrol.h"
#include "layout/actionbinding.h"
#include "layout/buildwalk.h"
#include "layout/controlfactory.h"
#include "layout/layoutloader.h"
#include "layout/searchpanes.h"
#include "layout/waitingparts.h"

class QTimer;
class TBookSet;
class TDebugWindowHolder;
class TFDebug;
class TFQLV1Main;
class TGuiLock;
class TQLBrowser;
class TQLDBItem;
class ILayoutNote;
class tQLXDomNode;

inline constexpr uint32_t WM_MAIN_TOCFIRST = WM_USER + 1002;
inline constexpr uint32_t WM_MAIN_TOCNEXT = WM_USER + 1003;
inline constexpr uint32_t WM_MAIN_SYNCTOC = WM_USER + 1005;
inline constexpr uint32_t WM_MAIN_SYNCSEARCHTOC = WM_USER + 1006;
inline constexpr uint32_t WM_MAIN_SYNCMARKTOC = WM_USER + 1007;
inline constexpr uint32_t WM_MAIN_PRESSBUTTON = WM_USER + 1103;

// What the panes do for the main window. The panes' own code fills it in; an empty entry
// makes the step that needs it do nothing.
struct TMainWindowPanes {
  // The wiring after the layout was built (browsers, search boxes, button bars, contents).
  std::function<void(TFQLV1Main&)> WireLayoutPanes;
  // The contents pane's operations.
  std::function<void(QObject*pane)> GoFirst, GoNext, NavigateTocNode, ShowFirstPage;
  // The contents bar's steps back and to the end, with the bar that asked.
  std::function<void(QObject*pane, QObject*bar)> GoPrev, GoLast;
  // The first-level filter of the contents (null: kept), and the top level built again
  // under the title.
  std::function<void(QObject* pane, const std::string* levelOne, const std::string& title)> SetTocLevelOne;
  // The batch walk over all pages ("testallsites", "printall").
  std::function<void(QObject* pane, TFQLV1Main&)> WalkAllPages;
  // Search-results and marks panes.
  std::function<void(QObject*pane)> SelectSearchEntry, MarksChanged;
  // A browser's address and its default document.
  std::function<std::string(QWidget* browser)> BrowserUrl;
  // The builder expands the browser's DEFAULT as a search-form template first.
  std::function<void(QWidget* browser, const std::function<std::string(const std::string& templ)>& buildSearchQuery)>
      ShowDefaultDocument;
  // Whether the browser's page is still being laid out (its deferred steps not all run).
  std::function<bool(QWidget* browser)> LayoutRunning;
  // The contents pane follows the page shown last.
  std::function<void(QObject* pane, const std::string& book, int32_t siteId)> SyncTocToDocument;
  std::function<void(QObject* pane, const std::string& book, const std::string& link)> SyncTocToLink;
};

// Runs a window modally and returns its modal result. The program's runs the dialog's own
// loop; tests answer in its place.
using TModalRunner = std::function<int(QWidget* window)>;

struct TMainWindowContext {
  TTools* Tools = nullptr;  // null without a settings object
  ILayoutPaneFactory* PaneFactory = nullptr;
  TMainWindowPanes Panes;
  // The program's arguments, Windows-1252, without the program name.
  std::vector<std::string> Args;
  TModalRunner RunModal;  // empty: the dialog's exec
  // Hands a message memo's link to the desktop; empty: OpenUrlInBrowser.
  std::function<void(const std::string& link)> OpenLink;
  // Hands a book file copied to the private temporary folder to the desktop's program for
  // it; empty: xdg-open.
  std::function<bool(const std::string& fileNative)> OpenFile;
  // Shows and raises the window of the program that called the reader ("caller="); empty:
  // plat::ShowAndRaiseForeignWindow.
  std::function<bool(int64_t windowId)> RaiseCallerWindow;
  // The program the desktop opens such a file with, empty when it knows none; empty: the
  // desktop's own answer.
  std::function<std::string(const std::string& fileNative)> ProgramForFile;
  // Starts a program without waiting: one a link names (no arguments) or the lexicon call;
  // empty: a detached process.
  std::function<bool(const std::string& program, const std::vector<std::string>& args, const std::string& folder)>
      StartProgram;
  // The file dialogs of the main window; empty: Qt's dialogs.
  TFileDialogRunner RunFileDialog;
  // Runs a command of the command line ("command=") in place of ExecuteExternalCommand
  // (tests); empty: the window runs it.
  std::function<void(const std::string& command)> ExecuteExternalCommand;
  // After the first paint of the window (start-up timing).
  std::function<void()> FirstPainted;
  // Ports, threads and time-outs of the local document server.
  TDocumentServerLimits ServerLimits;
  // The name-list question of the note commands: the chosen lines, false when not
  // confirmed; empty: a dialog of the window.
  std::function<bool(const std::string& caption, const std::vector<std::string>& lines, bool multiple,
                     std::vector<std::string>& chosen)>
      ChooseFromList;
  // Keeps the diagnostic window; null: func_debug opens none.
  TDebugWindowHolder* DebugWindow = nullptr;
  // A system message box (about box, diagnostic window); empty: QMessageBox.
  std::function<void(const std::string& text)> ShowSystemMessage;
  // Makes the hidden control func_speak reads aloud with, on the window; empty: the
  // system's text-to-speech engine.
  std::function<TSpeechControl*(QWidget* owner)> MakeSpeechControl;
  // Shows the message of a layout that cannot be built again and ends the program; null:
  // a message box, then the end.
  ILayoutHalt* LayoutHalt = nullptr;
  // The window's close saves the settings store (TTools::SaveSettingsAtExit) with this wait
  // for another reader's save, so that a failure is told while the window is still there;
  // negative: the close saves nothing (the program's exit steps do).
  int CloseSaveLockWaitMilliseconds = -1;
};

// func_fontzoom's new size: |size| + step, at least min and at most max (max wins).
int32_t FontZoomSize(int32_t size, int32_t step, int32_t min, int32_t max);

// The hits of register locations: <book key>\<register file>$<offset><count>[#anchor][?query],
// several joined by TAB; each place gives book key + "/" + site id + anchor + query.
std::unique_ptr<TStringList> RegisterLocationHits(TBookSet& books, const std::string& locations);

// Group + "\" + ProjectName, or "Quillarium7Q7" without a settings object: the main
// window's class name, under which other starts find the running one.
std::string MainWindowClassName(const TTools* tools);

class TFQLV1Main : public QWidget,
                   public ILayoutMainWindow,
                   public ILayoutMainHost,
                   public ILayoutWindowFields,
                   public IActionHost,
                   public IMainWindowMessages,
                   public ILogStatusBar,
                   public ISearchMainViewHost {
 public:
  explicit TFQLV1Main(TMainWindowContext context);
  ~TFQLV1Main() override;

  // MainWindowClassName of its settings object.
  std::string WindowClassName() const;

  // ILayoutMainWindow
  bool MainWindowExists() const override { return FFormCreated; }
  void BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) override;
  void LayoutBuilt(std::unique_ptr<tQLXDomNode> tree, TLayoutLoad& load) override;
  // ILayoutMainHost
  QWidget* MainForm() const override;
  QWidget* CreateMainForm() override;
  QWidget* CreateLayoutWindow(uint16_t code) override;
  TQLTreeView* IndexSelectTreeView() const override;
  void RegisterPopupWindow(QWidget* window, const std::string& name) override;
  int PopupWindowCount() const override { return FPopupWindows.Count(); }
  TLayoutActions& Actions() override { return FActions; }
  TTools* Tools() const override { return context_.Tools; }
  void TabChange(QObject* sender) override;
  void TabChanging(QObject* sender) override;
  QWidget* PrintPreviewWindow() const override { return FPrintPreviewWindow; }
  bool BuildWaitingPartNamed(const std::string& name) override;
  void BuildWaitingPartIn(const QObject* container) override;
  // ILayoutWindowFields
  void SetShowActions(TNotifyEvent show, TNotifyEvent onShow) override;
  void SetStartMaximized(bool value) override { FStartMaximized = value; }
  void RegisterOptionAction(const std::string& line) override { FOptionActions.Add(line); }
  QRect WorkArea() const override;
  // The height a resize to the requested height gives: a window without border icons is
  // kept within the work area's height.
  int FormCanResize(int requestedHeight) const;
  // IActionHost
  QObject* FindComponentByRef(const std::string& reference) override;
  bool ConfirmDocumentAction(const std::string& word, const std::string& text) override;
  void BeforeAction() override {
    CompleteLayout();
    ClearStatusLine();
  }
  // IMainWindowMessages: queued to the window's event loop.
  void PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override;
  // ILogStatusBar: every line takes the status line, a failure shown there included.
  void ShowLogLine(const std::string& line) override;
  // A failure the reader met, in the reader's language and words: it stays on the status
  // line until the next command, page or logged line.
  void ShowFailure(const std::string& text);
  // The status line emptied: a command or a page begins.
  void ClearStatusLine();

  QWidget* FindBrowserTarget(const std::string& name) const { return FControls.FindBrowserTarget(name); }
  // Opens a book's page in each target of the list (names joined by ","; empty: the default
  // browser), records it in the history and keeps the contents in step. A ";" list at the
  // end of the link replaces the given one.
  void OpenLink(QObject* sender, const std::string& book, const std::string& targets, const TQLDBItem* item,
                const std::string& link);
  // Stores a link to run once the click that raised it is over; dropped while a page opens.
  void LinkClicked(QObject* sender, const std::string& link, const std::string& position, const std::string& target);
  // Runs the stored link: actions, programs, outside addresses, site-id links and pages.
  void ExecutePendingLink();
  // The register pane's select event: the entry's places (TAB-joined locations) fill the
  // index-hits pane, or the result pane the register names.
  void RegisterEntrySelect(QObject* pane, const std::string& book, const TQLDBItem* item,
                           const std::string& locations);
  // func_fillindex: a search box, key list or label gets the lines of a configured index.
  void FuncFillIndex(QObject* sender);
  // func_idxselectword: the word picker attached to a field, for a register or the full text.
  void FuncIdxSelectWord(QObject* sender);
  // Every browser of the layout reports its link clicks, document functions and hit
  // counts here.
  void WireBrowserLinks();
  // A browser's page has its hits counted: the hit buttons follow.
  void BrowserHitCountChanged(QObject* sender);
  QObject* ContentsPane() const { return FControls.Panes.FContentsPane.data(); }
  // The contents pane selects the entry of the browser's page (another browser of a split
  // view became the target).
  void SyncTocToBrowser(QWidget* browser);

  // Builds the parts of the layout that wait for the first paint, and gives them what the
  // first show gave the others: the pane wiring, show actions, anchors, the state of the
  // page's state controls and the history list. Nothing when none waits.
  void CompleteLayout();
  bool LayoutWaiting() const { return FWaitingParts.Pending(); }
  // The pane-wiring steps (TPaneWiring) the first show leaves to CompleteLayout.
  unsigned WaitingPaneWiring() const { return FWiringLeft; }

  // The place the settings keep, when SAVEWINDOWPOS asks for it; false when none is set.
  bool RestoreSavedPlace();
  // The first show's work, run once 1 ms after each show.
  void Timer1Timer();
  void RunFirstShowWork();
  // CompleteLayout once the browsers have laid out and painted their pages.
  void PostCompleteLayout();
  bool BrowsersLayingOut() const;
  bool FInFirstShowWork = false;
  // The close question; true when the window may close.
  bool FormCloseQuery();
  // The save of the close (CloseSaveLockWaitMilliseconds): a failure is told, with the
  // choice to try again; what is still not stored is kept for the next start.
  void SaveBeforeClosing();
  // The reader's yes or no in the layout's "YESNOMESSAGEBOX", else in a system box.
  bool AskYesNo(const std::string& text);
  // The close kept the settings for the next start, the reader having given up trying:
  // the exit steps keep them again without waiting for the store.
  bool CloseKeptForRecovery() const { return FCloseKeptForRecovery; }
  // Logs the exception with the system report; no dialog.
  void AppException(const std::string& message) override;
  // Handles a window message at once (the posted ones arrive here).
  void HandleMessage(uint32_t message, intptr_t lParam);
  // The batch walk of the contents pane, when there is one.
  void RunAllPages();
  void SetStatusText(QWidget* browser, const std::string& text);

  // The book set's OnGetServerPort: the port of the local document server, started first
  // when it does not run; the port stays as it was when the server cannot start.
  void StartLocalHttpServer(TBookSet& books, int32_t& port, const std::string& token);
  // Ends the server and its request threads; the first of the exit steps.
  void StopLocalHttpServer();

  // Window helpers of the layout's controls.
  // Activates every tab sheet that encloses the control, their change events firing.
  void ActivatePageOf(QWidget* control);
  // Whether the control lies on a tab sheet that is its page control's active page.
  bool IsOnActivePage(const QWidget* control) const;
  // Whether every tab sheet around the control is its page control's shown page.
  bool OnShownPages(const QWidget* control) const;
  // Shows the window that holds the control, unless that is this one.
  void ShowOwnerForm(QWidget* control);
  // Hides the page control whose sheet holds the pane.
  void HidePaneTabControl(QWidget* pane);
  // The first of the layout's browsers among the control's children, depth first.
  QWidget* FindFirstBrowser(QWidget* control) const;

  // Search forms: the query a "+"-joined template of component references, options and
  // literals gives.
  std::string BuildSearchQuery(const std::string& templ);
  // Moves between the hits of the shown page (the page bars and the panes' hit buttons).
  void FirstPageHit();
  void PriorPageHit();
  void NextPageHit();
  void LastPageHit();
  // The page bars and the panes' bars show where the reader stands among the page's hits.
  void UpdateHitButtons(int32_t count, int32_t index);

  // Commands between instances: a command line another program handed over (tag
  // COPYDATA_COMMANDLINE; other tags are ignored), one command of it or of the program's own
  // "command=" argument, and the lexicon call to the program of the option 7Q7LEXIKON.
  // Links from another program never start programs, run actions or leave the reader.
  void WMCopyData(uint32_t tag, const std::string& text);
  void ExecuteExternalCommand(const std::string& text, bool fromOtherProgram = false);
  // The "command=" words one command line from another instance runs; the rest are refused.
  static constexpr int32_t kMaxCommandsPerLine = 16;
  void SetSearchFieldValue(const std::string& reference, const std::string& value);
  void PressClearSearch();
  void CallLexicon(QObject* browser, const std::string& word);
  // func_caller: back to the program that called the reader (FCallerWindow), the reader
  // minimised.
  void FuncCaller(QObject* sender);

  // Search commands (layout actions).
  void FuncSearch(QObject* sender);
  void FuncSearchHits(QObject* sender);
  void FuncNavigatePage(QObject* sender);
  void FuncNavigateToc(QObject* sender);
  void FuncListView(QObject* sender, bool list);
  void FuncSetTocLevelOne(QObject* sender);
  // The hit count when paneName names a label, else 0.
  int32_t RunSearch(const std::string& query, const std::string& stylesheet, const std::string& paneName);
  void WarnHitCount(int32_t count);
  // A search without hits says so where its count would stand (the results pane's label,
  // the count labels) or else on the status line; a query naming no word asks for one.
  void ShowNoHits(QWidget* pane, const std::string& query);
  // Marks the query's words in the shown page only.
  void SearchCurrentPage(const std::string& query);
  void ClearSearchDisplay(QWidget* pane);
  void AddCommandToHistory(QObject* sender, const std::string& command);
  // "%name%" replaced by the run-time variable of that name.
  std::string ExpandVariables(const std::string& text, bool replaceMissing) const;
  // Null when the book set refused the search.
  std::unique_ptr<TStringList> QueryHitList(const std::string& query);
  // Orders a hit list by site id.
  static int CompareHitEntries(const TStringList& list, int a, int b);
  // The search-results panes in the order the layout made them.
  std::vector<QWidget*> SearchPanes() const;

  // Search-form commands: the form's state saved and restored by name, words put into a
  // field, index lists filled, the word picker, and the display conditions of a browser.
  void FuncSaveSearch(QObject* sender);
  void FuncLoadSearch(QObject* sender);
  void FuncAddText(QObject* sender);
  void FuncSetFilter(QObject* sender);
  void FuncAddFilter(QObject* sender);
  // Lays out every browser target but the given one again, keeping its scroll position.
  void RelayoutOtherBrowsers(QObject* browser);

  // The main view of search results: overview pages of a browser's result list.
  void ShowHitListInTarget(const TStringList* hits, const std::string& searchText, const std::string& target,
                           const std::string& stylesheet);
  void ShowSiteIdsInTarget(const TStringList* hits, const std::string& searchText, const std::string& query,
                           int32_t total, const std::string& target, const std::string& stylesheet);
  // The result-page event of every browser.
  void ShowMainViewFromSiteIds(QObject* sender);
  // Loads a site-id result up to index last; 1 when entries were loaded.
  int32_t CheckSiteIDs(TQLBrowser* browser, int32_t last);
  void FuncNavigateMainView(QObject* sender);
  void FuncMainView(QObject* sender);
  // Split views: func_setsplitpane (reference^columns^rows, percentages) and
  // func_resetsplitpane (reference); the HASBROWSERSPLITON and ...OFF controls follow.
  void FuncSetSplitPane(QObject* sender);
  void FuncResetSplitPane(QObject* sender);
  // Shows or hides the state controls whose name begins with the prefix.
  // from: the first of the state controls to set (those registered later than others).
  void ShowStateControls(const std::string& prefix, bool visible, size_t from = 0);
  // The main-view paging bars: count and position of the target browser's result list
  // (bars of other targets are hidden when some bar was hidden), the position of the page
  // shown by its site id, and the bars' four steps.
  void UpdateMainviewButtons(int32_t count, int32_t position, QWidget* target) override;
  void SyncMainviewButtons(int32_t siteId);
  void MainviewFirst(QObject* sender) override;
  void MainviewPrev(QObject* sender) override;
  void MainviewNext(QObject* sender) override;
  void MainviewLast(QObject* sender) override;
  // ISearchMainViewHost
  void MainViewRequest(QObject* sender, const std::string& target, const std::string& stylesheet,
                       const std::string& query, const TStringList& hits) override;
  void ShowDomInTarget(QObject* sender, const std::string& target, const std::string& stylesheet,
                       const std::string& query, tQLXDomNode* dom) override;

  // Marks, notes and baskets commands (layout actions).
  void FuncBookmark(QObject* sender);
  void FuncPrintMark(QObject* sender);
  void FuncDeleteMark(QObject* sender);
  void FuncClearMarks(QObject* sender);
  void FuncNotiz(QObject* sender);
  void FuncUserNote(QObject* sender);
  void FuncNoteMail(QObject* sender);
  void FuncNoteSearch(QObject* sender);
  void FuncAddBasket(QObject* sender);
  void FuncClearBasket(QObject* sender);
  void FuncDeleteBasket(QObject* sender);
  void FuncShowBasket(QObject* sender);
  void FuncXsl(QObject* sender);
  // A browser's choice among a picture's files (a ","-separated list): the list itself when
  // it holds one entry, else the entry the reader picks; empty when the reader cancels.
  std::string SelectImageFile(QObject* browser, const std::string& list);
  // The browser's picture event: the picture alone in the popup window "image".
  void ShowImagePopup(QObject* sender, tQLXDomNode* node);
  // A browser's position-note event: the note of that position mark in the note window.
  void EditPositionNote(QObject* browser, const std::string& positionId);
  void RefreshMarkPanes();
  // Shows or hides the state controls of that name (HASNOTE, HASBOOKMARK, ...).
  void ShowStateControl(const std::string& name, bool visible);
  // The note pane of the note window; null without one.
  ILayoutNote* NotePane() const;
  // The sender when it is a browser, else the default browser.
  TQLBrowser* CurrentBrowser(QObject* sender) const;

  // Component actions: the commands that act on the layout's own controls.
  void FuncVisible(QObject* sender);
  void FuncEnable(QObject* sender);
  void FuncClear(QObject* sender);
  void FuncSetFocus(QObject* sender);
  void FuncClick(QObject* sender);
  void FuncInc(QObject* sender);
  void FuncDec(QObject* sender);
  void FuncSetVar(QObject* sender);
  void FuncSelect(QObject* sender);
  void FuncSubCall(QObject* sender);
  void FuncCallParams(QObject* sender);
  void FuncShow(QObject* sender);
  void FuncLink(QObject* sender);
  void FuncDialog(QObject* sender);
  void FuncTabSelect(QObject* sender);
  void FuncTreeSelect(QObject* sender);
  void FuncOk(QObject* sender);
  void FuncCancel(QObject* sender);
  void FuncNo(QObject* sender);
  void FuncSaveOption(QObject* sender);
  // WM_MAIN_PRESSBUTTON: mode 0 clicks the button, 1 only sets it down, 2 does both.
  void PMPressButton(QObject* button, intptr_t mode);
  // The buttons that name the tab's new page (<tab>^<page>) are set down.
  void TabPageButtonsDown(QObject* tab);
  // A button of a numbered group is set down, the others of its group up.
  void ButtonGroupClick(QObject* sender);
  // The browser's link check: a "#<site id>" link works when the publication has that page.
  bool CheckLinkTarget(QObject* browser, const std::string& link);

  // Page state: the state controls of a state word enabled or disabled, and the browser's
  // content-init event that brings the state controls and its page conditions up to date.
  void EnableStateControls(const std::string& prefix, bool enabled, size_t from = 0);
  void UpdatePageState(QObject* browser);
  // The footnote companion follows the reading pane's page; its own document is not the page read.
  bool IsFootnoteCompanion(const QObject* browser) const;

  // Control values: func_settext replaces a control's value, func_inserttext inserts it.
  void FuncSetText(QObject* sender);
  void FuncInsertText(QObject* sender);

  // Popup windows and message boxes.
  QWidget* ActivePopupWindow() const { return FPopupWindows.Active(); }
  void ShowQLMessage(const std::string& text);
  // ShowQLMessage in a layout without popup windows: the system's box, run by RunModal.
  void ShowSystemBox(const std::string& text);
  // A yes, no or cancel question in a layout without popup windows: the system's box with
  // "Ja", "Nein" and "Abbrechen", run by RunModal. mrOk, mrNo or mrCancel (also for Esc).
  int AskYesNoCancel(const std::string& text);
  void OpenMemoHint(QObject* memo);
  int RunModal(QWidget* window);
  // A file dialog owned by this window (or by the given one, a window shown above it): the
  // chosen native path, empty on cancel.
  std::string RunFileDialog(const TFileDialogRequest& request, QWidget* owner = nullptr);

  // The about box, shown modally (func_about, F12), and the diagnostic window filled from
  // the sender's first browser when it is a popup window, else the default browser
  // (func_debug, Ctrl+Alt+F1).
  void FuncAbout(QObject* sender);
  void FuncDebug(QObject* sender);
  // The diagnostic window when it was made; null otherwise.
  TFDebug* DebugWindow() const;

  // View commands: a side pane collapsed and restored (one saved size for the window), the
  // font sizes of browsers, panes and options, the pictures' zoom of every browser, the
  // shown document read aloud (a second call on it stops), and the help document.
  void FuncSplitZoom(QObject* sender);
  void FuncFontZoom(QObject* sender);
  void FuncSetPictureZoom(QObject* sender);
  void FuncSpeak(QObject* sender);
  void FuncHelp(QObject* sender);
  // The speech control's stop: it goes once its event has returned.
  void SpeechStopped(TSpeechControl* control);
  TSpeechControl* SpeechControl() const { return FSpeechControl; }
  // The document tree the stylesheet (a file of StyleSheetDir) makes of the root; null for
  // a null root, a missing stylesheet or a name with a folder. The caller owns it.
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode* root, const std::string& name);
  bool FSplitZoomed = false;
  int32_t FSplitZoomSize = 0;
  int32_t FSplitZoomPosition = 0;
  QPointer<TSpeechControl> FSpeechControl;
  std::string FLastSpokenText;

  // Layout switching and language: func_loadlayout (the named layout, when it is another
  // existing file), func_setlayouts (only the "+"-joined layouts stay in the layout menu),
  // func_layout (the layout menu at the mouse), func_language (the evaluated code's
  // language file for texts looked up from now on) and func_onlineupdate (the updater of
  // the program folder, then the window closes).
  void FuncLoadLayout(QObject* sender);
  void FuncSetLayouts(QObject* sender);
  void FuncLayout(QObject* sender);
  void FuncLanguage(QObject* sender);
  void FuncOnlineUpdate(QObject* sender);
  // WM_MAIN_LAYOUTSWITCH: the restart position saved, the layout torn down and built
  // again from FLayoutFile, the window shown. A layout file that cannot be read or parsed
  // leaves the running layout as it is; one that fails while it is built is replaced by
  // the running one again; both with a message.
  void PMLayoutSwitch();
  // The restart position: "PRIOR,", "MARK:<kind>,", "MARK," or nothing before the default
  // browser's URL, which carries its scroll position as "#:x,y" when it is scrolled.
  std::string LayoutSwitchPosition() const;
  // The first show's replay of the restart position; empties it. True when it opened the
  // page.
  bool ReplayLayoutSwitch();
  void ClearLayout();
  // Runs the layout loader on FLayoutFile; halt null: the program's (the end).
  void ReloadLayout(ILayoutHalt* halt);
  // Every browser's navigation start: a picture of the window for the next switch.
  void BrowserNavigateStart(QObject* sender);
  // The layout file the window was last built from.
  std::string FRunningLayoutFile;

  // The form's keys, seen before the focused control sees them: the shortcuts of the
  // layout's controls (FShortcuts), Return for the default button, F11 and F12. True when
  // the key was consumed.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  // TAB (and Shift+TAB) while the window is active, before any control sees it: from a tree
  // to the default browser (the next one of a split view), from a browser to the contents
  // pane or out of the browsers, from the last field of a form to the browser. True when
  // it was handled.
  bool AppMessage(int key, Qt::KeyboardModifiers modifiers);
  // The wheel goes to the scrollable control under the mouse; true when one took it.
  bool FormMouseWheel(QPoint globalPos, int wheelDelta, Qt::KeyboardModifiers modifiers);
  // A key-up no shortcut took: Ctrl+A, Ctrl+Home and Ctrl+End go to the browser around the
  // focus or else the default browser; other keys belong to the tree, table or browser
  // around the focus, which then takes the focus.
  void PassKeyOn(int key, Qt::KeyboardModifiers modifiers);
  // The default browser, after the next browser of its split view became the default.
  QWidget* TabBrowserTarget();
  bool FTabToBrowser = false;
  int FWheelRest = 0;

  TLayoutActions FActions;
  TLayoutControls FControls;
  bool FKeyDownPending = false;
  bool FKeyHandledInDown = false;
  TPopupWindowList FPopupWindows;
  QTimer* Timer1 = nullptr;
  QTimer* FLinkTimer = nullptr;
  TNotifyEvent FShowAction;
  TNotifyEvent FOnShowAction;
  bool FStartMaximized = false;
  bool FFormCreated = false;
  int32_t FCallerWindow = 0;
  // True while OpenLink runs: a link clicked meanwhile is dropped.
  bool FNavigating = false;
  std::string FPendingLink, FPendingTarget;
  // Whose link is pending: a page's links run their commands with a document's rights.
  TActionSource FPendingSource = TActionSource::Layout;
  // The pending link came from another program; while such a link runs, nothing it leads to
  // reaches the desktop (files, addresses, programs).
  bool FPendingFromOtherProgram = false;
  bool FDesktopClosed = false;
  std::string FCurrentBook, FCurrentTitle;
  int32_t FCurrentSiteId = -1;
  // Counts the pages OpenLink handed to programs outside in place of its browser: a search
  // whose first hit went there gives the reading pane back the page it cleared.
  int32_t FPagesHandedOut = 0;
  std::unique_ptr<IHistoryHost> FHistoryHost;
  std::unique_ptr<THistory> FHistory;
  TStringList FOptionActions;
  QPointer<QWidget> FNoteWindow, FPrintPreviewWindow, FPrintWindow, FIndexSelectWindow;
  // The word picker func_idxselectword made; reused by the next call.
  QPointer<QWidget> FWordPicker;
  // Set by the batch walk so its close asks no question.
  bool FClosingWithoutQuestion = false;
  bool FCloseKeptForRecovery = false;
  // The panes are wired once per build of the layout.
  bool FPanesWired = false;
  bool FOptionDefaultsApplied = false;
  // The local document server and the lock its request threads share with this thread.
  std::unique_ptr<TGuiLock> FGuiLock;
  std::unique_ptr<IDocumentServer> IdHTTPServer1;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FormShow();
  void PlaceWindow();
  std::string UserOption(const char* name) const;
  TBookSet* Books() const;
  // Book files for programs outside: loaded from the book (the link's folder naming the book
  // when the book has none of that name), written under their base name into the private
  // temporary folder and handed to the desktop. Launchers and programs are refused.
  HBArray LoadBookFile(const std::string& book, const std::string& link) const;
  bool BookFileExists(const std::string& book, const std::string& link) const;
  // A file of the book that is no QLX document.
  bool OutsideFileOf(const std::string& book, const std::string& link) const;
  std::string WritePrivateFile(const std::string& name, const HBArray& bytes);
  bool OpenPrivateFile(const std::string& path);
  // True (and logged) when a link from another program runs: the desktop gets nothing.
  bool DesktopClosedFor(const std::string& what) const;
  // The file handed out, or the outside address opened; empty when nothing was. The browser
  // (may be null) is asked first whether a program can show the file.
  std::string HandOutBookFile(TQLBrowser* browser, const std::string& book, const std::string& link);
  // The "command" target: true when the link was an embedded file and is done.
  bool ShowEmbeddedFile(TQLBrowser* browser);
  // A program a link names: one in the program folder, or (configured) one the REG2EXE
  // settings name; started with the arguments once the reader agrees.
  bool StartProgramLink(const std::string& name, const std::vector<std::string>& args = {}, bool configured = false);
  void OpenSiteIdLink(TQLBrowser* browser, std::string link);
  // Every search-results pane selects the page shown; one standing first or last sets the
  // browser's page condition "First" or "Last".
  // Moves a main-view bar to the entry and opens it in the bar's browser.
  void MainviewStep(QObject* sender, int step);
  // Opening a page frees the browser's result list, so a bar's step would leave nothing to
  // step through: the list the step was taken in is given back once its page is open.
  void KeepMainviewList();
  struct TMainviewList {
    QPointer<QWidget> Browser;
    std::unique_ptr<TStringList> List;
    int32_t Count = 0;
    std::string QueryPrefix, Stylesheet, Terms;
  } FMainviewList;
  void SelectInSearchPanes(TQLBrowser& browser, const std::function<void(ISearchResultsPane&)>& select);
  // A search's first hit in the default browser, its words marked.
  void ShowFirstHit(const TStringList& hits);
  // func_searchhits with one count per term: " n " per term, the operators between, and
  // "=" with the count of the whole query.
  std::string CountTermHits(const std::string& query, const std::string& target);
  // What the local document server asks of the window and the book set.
  TServedBook ServedBook();

  // After a change of the reader's lists: the marks panes, the other browsers, and the
  // lists written to the settings store at once, so a crash loses nothing saved.
  void MarksChanged(QObject* sender);
  void SaveReaderLists();
  // The note of the place in the note window; on OK stored (or deleted when emptied) under
  // the owner it names. True when it was confirmed.
  bool EditNoteAt(TQLBrowser* browser, std::string place, const std::string& owner, const std::string& stored);
  bool ChooseFromList(const std::string& caption, const std::vector<std::string>& lines, bool multiple,
                      std::vector<std::string>& chosen);
  // A list shown with every entry on one page (BROWSERSEARCHRESULTS "10000" meanwhile).
  void ShowListWithAllResults(const TStringList* hits, const std::string& target, const std::string& stylesheet);

  // Sends the key events of this window's controls to FormKeyDown and FormKeyUp first.
  void InstallKeyPreview();
  // The message of a layout file that cannot be opened or parsed; empty when it can.
  std::string CheckLayoutFile(const std::string& file) const;
  // A switch that failed: the running layout stays, with the message.
  void KeepRunningLayout(const std::string& message);
  // Logged and shown in a message box of the system.
  void ShowLayoutFailure(const std::string& message);
  // The command's CALL parameter, run after it.
  void RunFollowUp(QObject* sender, const char* word);

  TMainWindowContext context_;
  bool firstPaintReported_ = false;
  // The parts of the layout that wait for the first paint, and what they missed meanwhile.
  TLayoutWaitingParts FWaitingParts;
  unsigned FWiringLeft = 0;
  bool FShownSinceBuild = false;
  bool FAnchorsApplied = false;
  bool FCompleteAfterPaint = false;
  bool FCompleteAfterFirstShow = false;
  struct TStateCall {
    bool Enable;
    std::string Prefix;
    bool Value;
  };
  std::vector<TStateCall> FStateCalls;
};

// The history's view of the main window.
std::unique_ptr<IHistoryHost> MakeMainHistoryHost(TFQLV1Main& main);

// Runs work as a Qt event handler must: an exception is handed to the main window's
// exception hook (or logged when there is none) and goes no further.
void GuardedMainWork(TFQLV1Main* main, const std::function<void()>& work);
