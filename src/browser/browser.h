#pragma once
// The document browser control: shows one QLX document in a screen frame of top, middle
// and bottom rows of panes, lays the panes out through the renderer and paints them in
// their paint events. It is the renderer's browser (colours, fonts, conditions, pictures).

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/browseroutput.h"
#include "browser/centrerest.h"
#include "browser/panes.h"
#include "browser/screenpanel.h"
#include "core/routines.h"
#include "platform/paintercanvas_qt.h"
#include "platform/stringlist.h"
#include "renderer/browserhost.h"
#include "renderer/browserlayout.h"
#include "renderer/textattr.h"
#include "ui/panel.h"
#include "ui/scroller.h"
#include "ui/stdcontrols.h"

class QAction;
class QMenu;
class TBookSet;
class TMemIniFile;
class TTools;
class TQLBrowser;
struct THotRegion;
class TTableBox;
class TQLVMarkToolbar;
struct TQLVMarkItem;
class IFormControlFactory;
class TExternObjects;

// Takes the search terms from the "?" at question up to a "#" out of the link and returns
// them "^"-separated.
std::string SplitOffSearchTerms(std::string& link, size_t question);
// The program and parameters of a registered program's text: a quoted program keeps what
// follows its closing quote as parameters; an unquoted one ends at its first blank, what
// follows goes before the link's parameters.
void SplitProgramText(const std::string& text, std::string& program, std::string& parameters);
// Parameters as an argument list: split at blanks, a double-quoted part kept whole.
std::vector<std::string> SplitArguments(const std::string& parameters);
// Whether the address is an http address of this machine's loopback interface, the only
// place the local document server listens (and the only one the web view shows).
bool IsLoopbackAddress(const std::string& address);
// Whether the web view would reach the address through a proxy: one is set for web pages (by
// the environment, else by the desktop's settings) and neither its exceptions nor those this
// program added for its web view (SetLocalProxyBypass) leave the address's host out.
bool IsLocalProxyUsed(const std::string& address);

// What a browser is made with: where its documents and pictures come from, the settings
// object, and what printing, export and the clipboard go through. None is owned.
struct TBrowserContext {
  TBookSet* BookSet = nullptr;
  TTools* Settings = nullptr;
  TBrowserOutput* Output = nullptr;
  TExternObjects* ExternObjects = nullptr;  // the image plug-ins (null: none are loaded)
};

// The selection's drag record: start and end in the centre pane's content coordinates; an
// end of (-1, -1) is unset. Forward: the end follows the pointer, else the start does.
struct tQLAbsPosRec {
  int32_t StartX = 0;
  int32_t StartY = 0;
  int32_t EndX = -1;
  int32_t EndY = -1;
  bool Forward = true;
};

// A point's place in reading order: rows first, then x, in 64 bits so that no position of
// a long page wraps; a point above the pane (negative y) counts as the top.
int64_t SelectionKey(int32_t x, int32_t y);
// Whether the rectangle lies in the range from (x0, y0) to (x1, y1) (reading order).
bool InSelectionRange(const TRect& rect, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The control content is laid out on: the inner box of a pane.
class TLayoutOwner {
 public:
  explicit TLayoutOwner(QWidget* control) : Control(control) {}
  QPointer<QWidget> Control;
};

// The content paint box of a pane: Tag is the pane's content node. It keeps one canvas
// for measuring and painting, so the display list and hot regions of the pane stay its own.
class TQLPaintBox : public TPaintBox {
 public:
  TQLPaintBox(QWidget* parent, tQLXDomNode* tag);
  tQLXDomNode* Tag;
  TPainterCanvas Canvas;
  TLayoutOwner Owner;       // the inner box the paint box lies in
  int32_t LayoutCount = 0;  // calc passes run for this box
  int32_t LayoutWidth = -1;  // the text width of the last of them
  std::function<void(TQLPaintBox* sender)> OnContentPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Handed to the browser the box lies in (mouse.cpp).
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

class TQLBrowser : public TPanel, public TBrowserHost {
 public:
  TQLBrowser(QWidget* parent, const TBrowserContext& context);
  ~TQLBrowser() override;

  // --- Show cycle (showcycle.cpp) ---------------------------------------------------------------
  // Browser window messages; lParam carries the layout run where the chain needs one.
  static constexpr uint32_t WM_BROWSER_RELAYOUT = 2025;
  static constexpr uint32_t WM_BROWSER_REPAINT = 2026;
  static constexpr uint32_t WM_BROWSER_DYNTABLES = 2027;
  static constexpr uint32_t WM_BROWSER_DYNPANECENTER = 2028;
  static constexpr uint32_t WM_BROWSER_REPAINTBOX = 2029;
  static constexpr uint32_t WM_BROWSER_FOOTNOTESYNC = 2030;
  static constexpr int32_t WaitForLayoutMs = 4000;

  // Parses QLX bytes (terms after "?", anchor after "#" in the anchor text) and shows them;
  // refused while the browser is busy.
  bool ShowData(const std::string& bookPath, HBArray data, std::string anchorText);
  // Shows a tree, which the browser takes over, and starts the deferred chain; true when
  // the root was not null and the screen was built. noHitElements: whoever made the tree
  // knows it holds no SEARCHSTART and no KEYWORD element, so its hits (none) are not
  // counted by a walk of the whole tree, which a long page would pay before its first screen.
  bool ShowDom(std::unique_ptr<tQLXDomNode> root, bool keepPictures = false, bool noHitElements = false);
  void Relayout(bool scrollToTarget);
  // Runs events until the chain of the current document has finished; false after
  // WaitForLayoutMs or when another document was shown meanwhile.
  bool WaitForLayout();
  // Whether the chain of the current document is still running.
  bool LayoutRunning() const { return FLayoutPending; }
  void ResetContent(bool keepPictures);
  void ScrollToPosition(const tIDPos& record, int32_t x, int32_t y);
  // --- Scrolling and keys (scrolling.cpp) ---------------------------------------------------------
  // Scrolls so that (x, y) of the control's content is at the top; null: the main pane. A
  // pane, a box or a table panel finds the bar that moves it; other controls do nothing.
  void ScrollTo(QWidget* control, int32_t x, int32_t y);
  // After a scroll to an anchor of the main pane that the bar's end held short of it: the
  // pane starts at the top of the line that end cuts, so its first line shows whole.
  void ShowWholeTopLine(const tIDPos& record);
  // The main pane's horizontal and vertical positions; (0, 0) without a main pane.
  QPoint GetScrollPosition() const;
  void RepaintAll();
  // With rest, the centre pane's blocks past its first screen (wParam 1 of the message).
  void PMDynPaneCenter(int32_t run, bool rest = false);
  void PMDynTables(int32_t run);
  void ScrollToPendingTarget(int32_t run);

  // --- Navigation (navigation.cpp) --------------------------------------------------------------
  // Follows a link to a document of a book: [folder "/"] name ["?" terms] ["#" anchor].
  bool Navigate(const std::string& bookPath, std::string link);
  // The DEFAULT document; the main window hands in its search-query builder, which expands
  // the text as a search-form template first.
  bool ShowDefaultDocument(const std::function<std::string(const std::string& templ)>& buildSearchQuery = {});
  void Clear();
  // When SHOWEXTERNINFO is "1": a one-paragraph page saying that the file opens in a
  // program outside; the file becomes the browser's address.
  void ShowExternNotice(const std::string& fileName);
  std::string GetURL() const { return FURL; }
  void SetURL(const std::string& url) { FURL = url; }

  // --- Outside targets (outsidetargets.cpp) -----------------------------------------------------
  // Programs of "exe:" and "reg2exe:" links, mail and web addresses, PDF files, served pages
  // and the other files of a book; true when the target was opened, false when it was
  // refused (logged).
  bool OpenExternalTarget(std::string target, bool reset);
  // A book file that is no QLX document made ready for a viewer: a file the browser wrote
  // into the private temporary folder, or a served address; the name itself when the book
  // has no such file.
  std::string ExtractOutsideFile(const std::string& bookPath, const std::string& fileName);
  // A link clicked in the PDF view, to another file or an address: the temporary folder the
  // file was extracted to cut off, handed on as a link click.
  void PdfLinkClicked(const std::string& link, const std::string& target);
  // Whether a PDF file is on show; its mark of that index in sight and current (false when
  // no PDF file shows or it has no such mark).
  bool PdfShown() const;
  bool ShowPdfMark(int32_t index);
  // The web view (TQLWebView), made by its library on first use.
  QWidget* WebBrowser() const;
  std::string FWebAddress;
  // Before the web view is first made for a loopback address that a proxy would carry: asks
  // the reader (OnAskYesNo) whether the web view is to go round the proxy for loopback
  // addresses; yes sets FLocalProxyBypass and adds the exception.
  void AskLocalProxyBypass(const std::string& address);
  // Adds "<local>" to the proxy exceptions this program keeps for its web view, or removes
  // it; the desktop's own settings are never written.
  static void SetLocalProxyBypass(bool remove);
  bool FLocalProxyBypass = false;  // this browser added the exception and removes it when it goes
  std::function<bool(TQLBrowser* sender, const std::string& question)> OnAskYesNo;
  std::vector<std::string> FTempFiles;  // written by ExtractOutsideFile, deleted with the browser
  std::string FPdfHighlight;            // the highlight file for the PDF shown next
  // The PDF view (TQLPDF), made by its library on first use.
  QPointer<QWidget> FPdfView;
  bool FExternalFileInside = false;     // see ShowsExternalFileItself
  QPointer<QWidget> FWebBrowser;
  // Starts a program a link names ("exe": a name, "reg2exe": the configured program) with
  // the argument list, after the reader agreed; true when it was started.
  using TProgramEvent = std::function<bool(TQLBrowser* sender, const std::string& kind, const std::string& program,
                                           const std::vector<std::string>& args)>;
  TProgramEvent OnStartProgram;
  // Hands a file the browser extracted (of an allowed type) to the desktop's program.
  std::function<bool(TQLBrowser* sender, const std::string& fileNative)> OnOpenFile;

  // --- Popup browsers (popupbrowsers.cpp) -------------------------------------------------------
  // A comment of the shown page in a new browser inside the host (an unknown id takes the
  // first comment); null without comments.
  TQLBrowser* ShowCommentPopup(const std::string& id, QWidget* host);
  // The same for a footnote; the footnote node shown, or null.
  tQLXDomNode* ShowFootnotePopup(const std::string& id, QWidget* host);
  // A picture's large version (SRC-BIG, its first file) in a scroll box of the host, which
  // takes the picture's size; any other node as a page of a popup browser. False for no
  // node, no large version, or an SVG file the book lacks.
  bool ShowImagePopup(tQLXDomNode* node, QWidget* host);
  // The file of a SRC value that lists several ("," between): OnChooseFile decides, else the first.
  std::string ChooseImageFile(const std::string& value);

  // --- Search terms and hit paging (hitpaging.cpp) ------------------------------------------------
  void SetSearchTerms(const std::string& text);
  std::string GetSearchTerms() const;
  // Counting stops at limit: the page's conditions only tell none, one and more.
  int32_t CountPageHits(tQLXDomNode* root, int32_t limit = std::numeric_limits<int32_t>::max());
  void FirstHit();
  void LastHit();
  void NextHit();
  void PriorHit();
  // The hits among the page's anchors (its links left out), and a hit's place among them.
  int32_t HitCount() const;
  int32_t HitOrdinal(int32_t anchorIndex) const;
  void SetResultStart(int32_t index) override;
  int32_t GetResultCount() const override;
  int32_t GetResultStart() const override { return FResultStart; }
  int32_t ResultPageSize() const override;
  bool HasResultPageEvent() const override { return static_cast<bool>(OnResultPage); }

  // --- Conditions (conditions.cpp) ------------------------------------------------------------
  void ClearConditions(bool keepBuiltIns);
  std::string GetConditions() const;

  // Builds the screen of the document from its top-level elements; a document without a
  // centre pane of its own gets the default one-pane screen.
  bool InitContent(tQLXDomNode* root);
  // The fonts a document starts with: the browser's own, before its TEXT and LINKS elements.
  void ResetDocumentFonts();
  // On screen the centre pane is laid out by the show cycle's next step, unless layoutNow.
  void BuildDefaultScreen(bool layoutNow = false);
  // A copy of the node becomes the whole document, shown in the one-pane screen and laid
  // out at once: no new page for the window (no events), the previous document dropped.
  void ShowNodeInDefaultScreen(const tQLXDomNode& node);
  // A COMMENT of the page being built goes to the companion registered under its ID.
  void ShowCommentInCompanion(const tQLXDomNode& node);

  void PaintBoxPaint(TQLPaintBox* sender);
  // A table region's (or caption's) paint box: the cells laid out on it.
  void TableBoxPaint(TTableBox& box);
  // A click on a table box: a cell with ROWSORT "mouseclick" sorts its table by its column.
  // A table region box's mouse, handled as a pane's paint box's is.
  void TableBoxMouse(TTableBox& box, QMouseEvent* event);
  // A click on a header cell that sorts the rows by its column; false for any other place.
  bool SortByHeaderClick(TTableBox& box, QPoint point);
  // Lays out the paint boxes of a pane (or scroll box) again and repaints them. With
  // appended, the caller only added blocks at the end of the content since the last layout:
  // a box then repaints only when what it shows may have changed (its size, the width its
  // text was laid out for, or a view that reaches below where that layout ended).
  void RelayoutPaneBoxes(QWidget* control, bool appended = false);
  void PaneResize(QObject* sender);
  void PercentResize(QObject* sender);

  // --- Docking of the top strip (docking.cpp) ------------------------------------------------
  // With docking on, the strip "CP_CT" lies in a dock frame that the reader can float off
  // into a window of its own and dock back into the screen's top or bottom dock site. The
  // sites are the top and bottom dock areas of a dock host inside the screen panel; their
  // splitters show only while a site holds a visible panel.
  static constexpr int32_t TopDockSite = 1;     // "pnlTopSide"
  static constexpr int32_t BottomDockSite = 2;  // "pnlBottomSide"
  // Makes the dock host in the parent; the rows of the screen go in the panel returned.
  QWidget* BuildDockSites(QWidget* parent);
  // Puts the strip in its dock frame, placed from the dock store, else docked on top.
  void DockTopPanel(TPanel* panel);
  // The strip's place into the dock store (section "CP_CT"), when the screen is torn down.
  void SaveDockedPanel();
  // Places the strip from the dock store; false when it is to be docked but nothing is stored.
  bool RestoreDockedPanel();
  // The main window's minimising and restoring: a floating strip goes and comes with it.
  void HideFloatingPanel();
  void ShowFloatingPanel();
  // The site holding the strip: TopDockSite, BottomDockSite, or 0 while it floats or is absent.
  int32_t DockHost() const;
  bool Floating() const { return FDockFrame && FDockFrame->isFloating(); }
  // The settings object's in-memory store, or the browser's own without a settings object.
  TMemIniFile& DockStore();
  QPointer<QMainWindow> FDockHost;
  QPointer<QDockWidget> FDockFrame;
  std::unique_ptr<TMemIniFile> FOwnDockStore;

  // --- The renderer's browser ---------------------------------------------------------------
  const TBrowserColors& Colors() const override { return FColors; }
  const TBrowserFonts& Fonts() const override { return FFonts; }
  bool UnderlineLinks() const override { return FUnderlineLinks; }
  bool TestCondition(const std::string& name) const override;
  void SetCondition(const std::string& name) override;
  void ClearCondition(const std::string& name) override;
  bool MatchesSearchTerms(const std::string& text) const override;
  bool IsVisitedLink(const std::string& href) const override;
  void SetPageBreakLabels(const std::string& text) override;
  void ShowPageBreakLabels(const std::string& text);
  bool IsAnchorTarget(const std::string& id, const std::string& fromId) const override;
  bool IsNodeSelected(const tQLXDomNode& node) const override;
  void SelectionWords(const tQLXDomNode& node, int32_t& first, int32_t& last) const override;
  // Lets the busy strip show and handle messages; true when its Cancel was pressed.
  bool UpdateBusyCancelled() override;
  void QueueSubDoc(const std::string& name, tQLXDomNode& node) override;
  bool LoadSubDoc(const std::string& name, tQLXDomNode& node) override;
  void StartSubDocLoader() override;
  bool SubDocsPending() const override { return FSubDocsPending; }
  void NotePositionMark(const std::string& id) override;
  bool HasPositionNote(const std::string& id) const override;
  std::string FormTextForPrinting() const override;
  void PostFootnoteSync() override;
  bool BlockBackgrounds() const override { return FBlockBackgrounds; }
  int32_t RepaintLimit() const override { return 0; }
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) override;
  int32_t ResultOffset() const override { return FResultView ? FResultStart : 0; }
  std::vector<std::string> SearchTermList() const override { return FSearchTerms; }
  std::string ResolvePlaceholder(const std::string& name) const override;
  std::string BookFile(const std::string& name) const override;
  IObjectWindows* ObjectWindows() override { return FObjectWindows.get(); }
  bool LoadBookFile(const std::string& name, std::vector<uint8_t>& data) override;
  void RaiseExternalFile(const std::string& fileName) override;
  // The file of that name below FBaseFolder (Windows-1252 path), empty when there is none.
  std::string BaseFolderFile(const std::string& name) const;
  bool PointerAt(const TCanvas& canvas, int32_t& x, int32_t& y) const override;

  TQLBrowserLayout& Layout() { return *FLayout; }

  // --- State ----------------------------------------------------------------------------------
  TBrowserContext FContext;
  // Counts the documents shown, so work posted for an earlier one is dropped.
  int32_t FLayoutRun = 0;
  // Files the outside-file event was raised for in the document shown: a relayout makes
  // its objects again, and the reader hears of each once.
  std::set<std::string> FExternalFilesRaised;
  std::string FBook;
  // Native folder against which a page's files are resolved when its book has none (the
  // single-browser window's file lies outside the books); empty: the book only.
  std::string FBaseFolder;
  std::string FURL;
  std::string FAnchor;
  std::string FScrollTarget;  // an anchor name or ":x,y", until scrolled to
  bool FAnchorPending = false;
  bool FLayoutPending = false;
  bool FProfiler = false;
  // Blocks of the centre pane set aside until its first screen has painted.
  TCentreRest FCentreRest;
  // The page shown before, freed once the new one has painted; its layout's sibling lists
  // with it (those of a long page cost as much to free).
  std::unique_ptr<tQLXDomNode> FRetiredDocument;
  TSiblingIndex FRetiredSiblings;
  // Blocks of the centre pane prepared and laid out for the first screen, at least (the
  // most a size_t holds: the page at once).
  size_t FFirstScreenBlocks = 64;
  qint64 FProfilerStart = 0;
  std::string FQueryText;
  std::string FDefaultUrl;
  QTimer* FRepaintTimer = nullptr;
  int32_t FRepaintTag = 0;  // the layout run the repaint timer was started for
  // Hit paging.
  int32_t FHitIndex = -1;
  bool FHitPaging = false;
  // A page whose centre pane waits for its first screen has its hits counted once its
  // whole layout is done (a long page is not walked whole before it shows), with the
  // paging flag as it was when the page came.
  bool FHitCountPending = false;
  bool FHitCountPaging = false;
  std::set<std::string, TNoCaseLess> FAnchorIds;  // further navigation targets
  std::unique_ptr<TStringList> FResultList;
  int32_t FResultStart = 0;
  int32_t FResultCount = 0;  // the whole result's size when known before the list is loaded
  bool FResultView = false;
  // A site-id result: the query before its first "[", from which the rest is loaded.
  std::string FQueryPrefix;
  // The stylesheet (in StyleSheetDir) the overview pages are made with.
  std::string FMainViewStylesheet;
  // An outside page and the marks its hits were given ("QuillariumMark1" ...).
  std::string FOutsideUrl;
  int32_t FOutsideMarkCount = 0;
  int32_t FOutsideMark = 0;
  TNotifyEvent OnBeforeNavigate;
  TNotifyEvent OnResultPage;
  TNotifyEvent OnCleared;
  std::string FPdfPrintFile;
  std::unique_ptr<tQLXDomNode> FDocument;
  std::unique_ptr<TQLXDocpropData> FDocProp;
  TScreenPanel* FScreenPanel = nullptr;
  QWidget* FTopArea = nullptr;
  QWidget* FBottomArea = nullptr;
  TQLScrollPane* FMainPane = nullptr;
  TQLScrollPane* FTopCenterPane = nullptr;
  TQLScrollPane* FBottomCenterPane = nullptr;
  TQLPaintBox* FMainPaintBox = nullptr;
  TQLPaintBox* FTopPaintBox = nullptr;
  QWidget* FPaintingBox = nullptr;  // a pane's paint box or a table's region box while it paints
  bool FBusy = false;
  bool FHScroll = true;
  bool FVScroll = true;
  bool FRunEntryCommands = true;
  bool FSubDocsPending = false;
  bool FBlockBackgrounds = true;
  bool FUnderlineLinks = true;
  int32_t FLeftMargin = 0;
  int32_t FRightMargin = 0;
  TCanvasFont FFont;  // the base font; FFontWork is the document's
  TCanvasFont FFontWork;
  TCanvasFont FLinkFont, FActiveLinkFont, FVisitedLinkFont;
  TBrowserColors FColors;
  TBrowserFonts FFonts;
  std::set<std::string, TNoCaseLess> FConditions;
  std::vector<std::string> FSearchTerms;  // in the order given
  std::set<std::string, TNoCaseLess> FVisitedLinks;
  std::map<std::string, tQLXDomNode*, TNoCaseLess> FFootnotes;
  // The page's footnotes in the order the page holds them.
  std::vector<tQLXDomNode*> FootnotesInOrder() const;
  std::map<std::string, tQLXDomNode*, TNoCaseLess> FComments;

  TNotifyEvent OnNewDocument;
  TNotifyEvent OnContentReady;

  // --- Mouse, hot regions and context menus (mouse.cpp, contextmenus.cpp) --------------------
  using TLinkClickEvent = std::function<void(TQLBrowser* sender, const std::string& link, const std::string& location,
                                             const std::string& target)>;
  using TTextEvent = std::function<void(TQLBrowser* sender, const std::string& text)>;
  using TNodeEvent = std::function<void(TQLBrowser* sender, const std::string& kind, tQLXDomNode* node)>;
  using TLinkCheckEvent = std::function<bool(TQLBrowser* sender, const std::string& href, const std::string& target)>;
  using TPositionEvent = std::function<void(TQLBrowser* sender, void* unused)>;
  using TBrowserEvent = std::function<void(TQLBrowser* sender)>;

  // The pointer's y in the sender's content: the centre pane's scroll position added.
  int32_t ContentY(const QWidget* sender, int32_t y) const;
  // The regions of the box that hold the point (content coordinates), last registered first.
  std::vector<const THotRegion*> HitTest(const QWidget* sender, int32_t x, int32_t y) const;
  // The canvas of a pane's paint box or of a table's region box; null for any other control.
  static TCanvas* ContentCanvas(const QWidget* sender);
  // The regions of the canvas at the point, the last registered first.
  std::vector<const THotRegion*> HitTest(const TCanvas& canvas, int32_t x, int32_t y) const;
  void ContentMouseDown(QWidget* sender, Qt::MouseButton button, int32_t x, int32_t y);
  void ContentMouseMove(QWidget* sender, Qt::MouseButtons buttons, int32_t x, int32_t y);
  void ContentMouseUp(QWidget* sender, Qt::MouseButtons buttons, int32_t x, int32_t y);
  void ContentDblClick(QWidget* sender, int32_t x, int32_t y);
  // The pointer left a paint box: picture buttons there go.
  void ContentMouseLeave(QWidget* sender);
  // The current picture: the one whose save or print button was clicked last, or the one
  // under a right-click (cleared by the next click elsewhere and by a new page); the
  // export and print commands take it.
  tQLXDomNode* FImageButtonNode = nullptr;
  // A press in any pane in the centre pane's content coordinates (the fixed top area lies
  // above them, the bottom area below); a move of a drag in them.
  QPoint PressPoint(QWidget* sender, int32_t x, int32_t y) const;
  QPoint DragPoint(QWidget* sender, int32_t x, int32_t y) const;
  bool IsLinkedTargetPane(const std::string& target) const override;
  std::optional<bool> CheckLink(const std::string& href, const std::string& target) override;

  void RestoreLayoutMenu();
  // A new menu for the caller to attach.
  QMenu* BuildSelectionMenu(QObject* owner);
  void BuildMultiLinkMenu(QWidget* sender, tQLXDomNode* node);
  void MultiLinkClick(QAction* item);
  void BuildPositionMenu(QWidget* control, int32_t x, int32_t y);
  void PositionMenuClick(QAction* item);
  std::string FindPositionAnchor(QWidget* control, int32_t x, int32_t y) const;
  // The menu a right click shows: one the browser built, else the layout's.
  QMenu* PopupMenu() const { return FOwnPopupMenu ? FOwnPopupMenu.get() : FLayoutPopupMenu.data(); }
  // The popup menu the layout gave the browser (not owned); back whenever a menu of the
  // browser's own is dropped.
  QPointer<QMenu> FLayoutPopupMenu;

  std::string FFrameName = "main";
  std::set<std::string, TNoCaseLess> FLinkedTargets;  // names of the panes linked to this browser
  std::string FFirstPosMark;                          // ID of the page's first POSMARK: notes only at POSMARKs then

  TLinkClickEvent OnLinkClick;
  TTextEvent OnStatusText;
  TNodeEvent OnImageClick;
  TTextEvent OnWordDblClick;
  TLinkCheckEvent OnLinkCheck;
  TTextEvent OnPositionNote;
  TTextEvent OnPositionBookmark;
  TPositionEvent OnPositionPrint;
  TPositionEvent OnPositionExport;
  TBrowserEvent OnPrintSelection;
  // During destruction, once the viewers and the temporary files are gone.
  TBrowserEvent OnDestroy;
  // The control's own click: raised when a press on the page starts a selection.
  TNotifyEvent OnClick;
  // Asked before a file is handed to a program outside: whether one can show it (the answer
  // tells the reader when none can; the file is handed over all the same).
  std::function<bool(TQLBrowser* sender, const std::string& fileName)> OnExternalFile;
  // True while OnExternalFile is raised for a file this browser shows itself (a PDF in its
  // PDF view): no program outside is needed for it.
  bool ShowsExternalFileItself() const { return FExternalFileInside; }
  // The deferred layout of a page has finished: its hit count or hit position may differ.
  TBrowserEvent OnHitCount;

  // Document functions (documentcommands.cpp).
  using TFunctionEvent = std::function<void(TQLBrowser* sender, const std::string& name,
                                            const std::vector<std::string>& params, bool& relayout, bool& repaint)>;
  // Raises the event the kind chooses (0 OnCommand, 1 click, 2 double click, 3 mouse over,
  // 4 mouse out). Without a reader's click only commands that stay inside the pages run.
  void FireFunctionEvent(QWidget* sender, tQLXDomNode* node, uint8_t kind, const std::string& name,
                         const std::vector<std::string>& params, bool byClick);
  void RunCommand(tQLXDomNode& node, const TQLXFunctionData& data) override;
  TFunctionEvent OnCommand;
  TFunctionEvent OnFunctionClick;
  // True while an event that a reader's click raised runs (the position menu's export
  // raises OnCommand so).
  bool FunctionByClick() const { return functionByClick_; }
  TFunctionEvent OnFunctionDblClick;
  TFunctionEvent OnFunctionMouseOver;
  TFunctionEvent OnFunctionMouseOut;

  // --- Set by the layout, and after the build by the pane wiring ---------------------------
  void AddCompanionBrowser(const std::string& key, TQLBrowser* browser) {
    FCompanionBrowsers.emplace_back(key, browser);
  }
  // An outside host for the screen pane its type text names.
  void AddBrowserPanel(TQLPanel* panel) { FBrowserPanels.emplace_back(panel); }
  std::array<std::unique_ptr<TQLBitmap>, 8> FScrollSkins;  // VSBTOP .. HSBTRACK
  bool FDocking = false;
  bool FPosNote = true;  // the position menu offers notes
  bool FPosBookmark = true;
  // The layout scrollers whose bars stand in for the centre pane's own.
  QPointer<TQLScroller> FHorzScroller;
  QPointer<TQLScroller> FVertScroller;
  std::vector<std::pair<std::string, QPointer<TQLBrowser>>> FCompanionBrowsers;
  std::vector<QPointer<TQLPanel>> FBrowserPanels;
  // The outside host registered under a pane name ("scrtop/panecenter"); null when none.
  QWidget* HostPanel(const std::string& type) const;
  // Centre panes built inside outside hosts: they go with the page, as the screen does.
  std::vector<QPointer<QWidget>> FHostedPanes;
  // DOCPROP NAME "bgsound": the page's background sound file, recorded only.
  std::string FBackgroundSound;

  // --- Selection (selection.cpp) ---------------------------------------------------------------
  // Moves the active end of the drag record to (x, y) of the centre pane's content and
  // selects the range between its ends.
  void ExtendSelection(QWidget* paintBox, int32_t x, int32_t y);
  // Turns the points into the stored range (reset: anew; resetEnd: its end anew), repaints
  // what changed and offers the selection menu.
  void SelectRange(QObject* sender, bool reset, bool resetEnd, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // A range holding table cells grows to whole rows.
  void ExtendToTableRows();
  // Paints the stored range marked over what the canvas shows (the paint handlers call it).
  void PaintMarkedContent(TCanvas& canvas, int32_t yOffset, const TRect& view);
  // From the first recorded word of the page to its last.
  void SelectAll();
  // Forgets the range and the drag record and repaints the words unmarked.
  void ClearSelection();
  bool HasSelection() const { return FSelStartNode && FSelEndNode; }
  // Ctrl+A selects everything; the six scroll keys move the main pane or, when it shows no
  // vertical bar, the tables that scroll by themselves (scrolling.cpp). True when the key was used.
  bool HandleKey(int key, Qt::KeyboardModifiers shift);
  // Focuses the browser, then its centre pane.
  void SetFocus();
  // The document's nodes in document order and a node's place among them (-1: not there).
  const std::vector<tQLXDomNode*>& Nodes() const;
  int32_t NodeIndex(const tQLXDomNode* node) const;
  // The paint boxes' canvases of the shown page with the box each belongs to.
  std::vector<std::pair<TCanvas*, QWidget*>> ContentCanvases() const;

  tQLXDomNode* FSelStartNode = nullptr;
  int32_t FSelStartWord = -1;
  tQLXDomNode* FSelEndNode = nullptr;
  int32_t FSelEndWord = -1;
  std::optional<tQLAbsPosRec> FSelDrag;
  TTextEvent OnSelectionChanged;

  // --- Sub-documents and the footnote companion (subdocs.cpp) ------------------------------------
  // Loads the queued sub-documents one by one with the busy strip (the 10 ms timer runs
  // it), then finishes the chain; work for a page no longer shown is dropped.
  void LoadPendingSubDocs();
  // Last step of every chain: OnHitCount, and the footnote companion filled.
  void FinishLayout();
  void PMFootnoteSync(int32_t run);
  // Scrolls a browser to one of its anchors ("#" in front is dropped).
  static void ScrollToAnchor(TQLBrowser* browser, std::string name);
  TQLBrowser* Companion(const std::string& name) const;
  // name -> SUBDOC node, taken from the front; with the nodes queued, so a table of many
  // queues each once without a search.
  std::deque<std::pair<std::string, tQLXDomNode*>> FSubDocQueue;
  std::unordered_set<const tQLXDomNode*> FSubDocQueued;
  QTimer* FSubDocTimer = nullptr;
  bool FSubDocLoading = false;
  bool FFootnoteShown = false;
  std::string FLastFootnote;  // the first reference in view the footnote pane last followed
  std::string FHeldFootnote;  // that reference when the reader chose a note by its number

  // --- Note marks and form values (notemarks.cpp) -----------------------------------------------
  void LoadNoteAnchors();
  void FillMarkToolbar();
  void MarkClicked(TQLVMarkItem* item);
  // The page's form as comma text (passwords left out unless asked for); filling it; the
  // document's values back.
  std::string GetFormValues(bool passwords = false) const;
  void SetFormValues(const std::string& text);
  void ResetFormControls();
  // The page's URL without "#" and "?" parts: the key of its stored form.
  std::string FormKey() const;
  void LoadFormValues();
  void SaveFormValues();
  void FormSubmitClick() { SaveFormValues(); }
  void FormResetClick();
  std::vector<std::string> FNoteAnchors;  // sorted anchor names of the page's notes
  std::string FFormText;                  // the stored form of the page, as last loaded
  QPointer<TQLVMarkToolbar> FMarkStrip;   // the main pane's, when the screen has one

  // --- Output hand-off (output.cpp) --------------------------------------------------------------
  // Prints the page, or counts its pages; -1 when the page's PDF file was printed instead.
  int32_t Print(QPrinter* printer, TPrintPreview* preview, bool countOnly, bool continueJob);
  bool PrintSelection(QPrinter* printer, TPrintPreview* preview);
  bool PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview);
  // The page's PDFPRINT file printed in its place: into the preview's document when there is
  // a preview (the number of pages), else on the printer at once (-1); 0 when the book has
  // no such file, and the page prints itself.
  int32_t PrintPdfFile(QPrinter* printer, TPrintPreview* preview);
  void CopyToClipboard(tQLXDomNode* node);
  void CopySelection(QObject* sender);
  void GetSelectedText(std::string& text);
  bool GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain);
  void GetDocumentText(std::string& text);
  void GetDocumentMarkup(bool markHits, std::string& text);
  bool CopyImage(tQLXDomNode* node);
  void GetImageFileData(tQLXDomNode* node, std::string& fileName, HBArray& bytes);
  // A tree a stylesheet made was never laid out: its pictures get the data the picture
  // routines read.
  void LoadPictureData(tQLXDomNode* root);
  void GetImageFileTypes(tQLXDomNode* node, std::string& fileName, std::string& types);
  using TChooseFileEvent = std::function<void(TQLBrowser* sender, const std::string& candidates, std::string& chosen)>;
  TChooseFileEvent OnChooseFile;
  std::string FSelectedText;
  std::string FSelectedRtf;
  bool FPrintingSelection = false;
  bool FRtfToClipboard = true;
  bool FPrintFootnotes = true;
  bool FPrintComments = true;

  // --- Commands, settings copy and diagnostics (documentcommands.cpp) ----------------------------
  void RaiseImageClick(QWidget* sender, const std::string& text, tQLXDomNode* node);
  void AssignSettings(TQLBrowser* other);
  bool TakeSelection(TQLBrowser* other);
  void SetTocTitle(const std::string& text);
  const std::string& TocTitle() const { return FTocTitle; }
  // fileNative: the path as the file dialog gave it (UTF-8, not Windows-1252).
  void SaveAsHtml(const std::string& fileNative);
  std::string GetElementStatistics() const;
  void PrintElementProfile() const;
  // The page-break labels of the shown page (the OBJECT builder adds them).
  std::vector<QPointer<QWidget>> FPageBreakLabels;
  // The page the last draw pass named for the labels, shown once the paint is over.
  std::string FPageBreakText;
  bool FPageBreakPosted = false;
  std::function<bool(QWidget* label, const std::string& text)> OnSetPageBreakLabel;
  std::string FTocTitle;
  int32_t FPictureZoom = 0;
  // Pictures laid out on the screen at their size x percent / 100 (0: their own size); the
  // next layout shows it.
  void SetPictureZoom(int32_t percent) {
    FPictureZoom = percent;
    FLayout->PictureZoom = percent;
  }
  // The pictures of named character references the shown page is drawn with; null without
  // a symbol database. Exports write the same pictures.
  TGlyphCache* GlyphCache() const { return FGlyphs.get(); }

 private:
  mutable std::vector<tQLXDomNode*> FNodes;
  mutable std::unordered_map<const tQLXDomNode*, int32_t> FNodeIndex;
  mutable int32_t FNodesRun = -1;  // the layout run and the blocks set aside it was made for
  mutable size_t FNodesRest = 0;
  // Nodes of a copy of the page (a print run's) and their places, while one is printed.
  mutable const tQLXDomNode* FCopyRoot = nullptr;
  mutable std::unordered_map<const tQLXDomNode*, int32_t> FCopyIndex;
  // The place of a node of the page or of the copy being printed.
  int32_t PlaceOf(const tQLXDomNode& node) const;
  // The busy strip's text of the output hand-off ("Busy").
  std::string BusyText() const;
  // Adds a condition for one export and restores the list afterwards.
  TBrowserExportRequest ExportRequest(tQLXDomNode* root, bool selection) const;
  void ExportWith(const char* condition, const TBrowserExportRequest& request, std::string& rtf, std::string& plain);
  void RepaintSelectionBoxes();
  // Waits for the blocks of a long page that its first screen set aside.
  void CompleteTree();
  // The selection menu becomes the popup menu (once per selection).
  void OfferSelectionMenu();
  QMenu* FSelectionMenu = nullptr;  // FOwnPopupMenu while it is the selection menu

  bool functionByClick_ = false;
  void InitContentNodes(const TNodeList& nodes, QWidget* parent, int row);
  // The paint box of a pane in its inner box, with its content data (old data freed); the
  // pane's colour is the canvas brush, the ground of blocks without a colour of their own.
  TQLPaintBox* MakePaintBox(TQLScrollPane* pane, tQLXDomNode& node, int row, TColor color);
  void customEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The index of the named record in the hit-anchor list; -1 when absent.
  int32_t FindHitAnchor(const std::string& name) const;
  tIDPos* FindIdAnchor(const std::string& name) const;
  // Pumps events once; false when another document was shown meanwhile.
  bool PumpOnce(int32_t run);
  // Puts the blocks set aside back into the centre pane's node and prepares them.
  void RestoreCentreRest();
  // The pane's first pass over what the centre pane's node holds after the boundary.
  void PrepareCentreBlocks(const TCentreRest::TBoundary& from);
  // Scrolls to a named target (an ID anchor, then a hit anchor); false when not found.
  bool ScrollToNamedTarget(int32_t run, bool idFirst);
  void SetHitConditions(int32_t index, int32_t count);
  // The page's hit count (at most two matter) sets the current hit and the conditions.
  void SetPageHitConditions(int32_t count, bool paging);
  void CountPendingPageHits();
  void ApplyFontAttributes(const tQLXDomNode& node, TCanvasFont& font);

  std::unique_ptr<TQLBrowserLayout> FLayout;
  // The pictures of "&name;" references, loaded from the symbols the layout is given.
  std::unique_ptr<TGlyphCache> FGlyphs;
  std::unique_ptr<ITablePanelFactory> FTablePanels;
  bool FRefittingPane = false;  // RelayoutPaneBoxes lays a pane out again for its new width
  std::unique_ptr<IFormControlFactory> FFormFields;
  std::unique_ptr<IObjectWindows> FObjectWindows;
  TPainterCanvas FCommandCanvas;

  // Mouse and menus.
  std::string Option(const char* name) const;
  // True when the region's node took the click.
  bool DispatchRegion(QWidget* sender, const THotRegion& region, int32_t x, int32_t y);
  // A click on a picture with buttons (IMAGEBUTTONS "1"): save, copy, print or info; a
  // click on no button does nothing. False only for the info button of a picture outside a
  // link, which leaves the click to the picture's own rules.
  bool DispatchImageButtons(QWidget* sender, tQLXDomNode& node, const THotRegion& region, int32_t x, int32_t y);
  // Where the pointer was last seen over a paint box (content coordinates), and the
  // picture with buttons it was over.
  const TCanvas* FPointerCanvas = nullptr;
  int32_t FPointerX = 0;
  int32_t FPointerY = 0;
  const tQLXDomNode* FButtonPicture = nullptr;
  void FollowLink(QWidget* sender, tQLXDomNode& node, const THotRegion& region);
  // The link under the pointer, drawn in the active-link font.
  void SetHoverLink(QWidget* sender, tQLXDomNode* link);
  // While a drag from the page passes the foot of a self-scrolling table's body, that body
  // scrolls on.
  void AutoScrollTableUnder(QWidget* sender, QPoint at);
  // Scrolls to an anchor of the page: the centre pane for its content and its tables' cells,
  // else the pane or table that holds it; false for an anchor on no control.
  bool ScrollToSection(const tIDPos& anchor);
  QMenu* NewOwnMenu();

  // The word a double click looked up once its first click had gone to a region: the
  // lookup point in its box's content. The word is painted in the selection colours until
  // the next lookup or the next page.
  struct tDcMarkRec {
    QPointer<QWidget> Box;
    const TCanvas* Canvas = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
  };
  std::optional<tDcMarkRec> FWordMark;
  // The recorded words of the canvas that hold the point (content coordinates).
  std::vector<std::pair<const tQLTextInfo*, size_t>> WordsAt(const TCanvas& canvas, int32_t x, int32_t y) const;
  void PaintWordMark(TCanvas& canvas, int32_t yOffset);

  // With the layout-debugging switch on: the regions under the pointer (content
  // coordinates), framed by the next paint of their canvas.
  const TCanvas* FHoverFrameCanvas = nullptr;
  std::vector<TRect> FHoverFrames;
  void PaintHoverFrames(TCanvas& canvas, int32_t yOffset);
  std::unique_ptr<QMenu> FOwnPopupMenu;  // the menu a right click shows, when there is one
  tQLXDomNode* FHoverLink = nullptr;
  QPointer<QWidget> FHoverBox;
  int32_t FHoverRun = 0;         // the document the hovered link belongs to (FLayoutRun)
  int32_t FAutoScrollCount = 0;  // moves with the left button held below the pane's edge  // what COMMAND elements are
                                 // laid out on while the screen is built
};
