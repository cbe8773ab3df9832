#pragma once
// The owner-drawn tree and list control: nodes in a tree under one root (or rows of a
// flat list that owners describe through callbacks), painted on one paint box inside a
// scroll pane, with caption markup, tooltips for captions that do not fit, the mouse,
// a key hook, and drag and drop inside the tree and of files from outside.

#include <QMimeData>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/stringlist.h"
#include "renderer/layoutstate.h"
#include "ui/scrollpane.h"

class QMenu;
class TQLTreeView;
class TQLHintWindow;
class TPainterCanvas;
struct TLayoutContext;

class TQLTreeNode {
 public:
  explicit TQLTreeNode(TQLTreeView* view);
  ~TQLTreeNode();
  TQLTreeNode(const TQLTreeNode&) = delete;
  TQLTreeNode& operator=(const TQLTreeNode&) = delete;

  void Expand();
  void Collapse();
  bool IsExpanded();
  TQLTreeNode* FirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TQLTreeNode* LastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  void SetClosedIcon(const std::string& fileName);
  void SetOpenIcon(const std::string& fileName);

  TQLTreeView* FView = nullptr;
  TQLTreeNode* FParent = nullptr;
  std::string FCaption;  // Windows-1252, may hold caption markup
  const TQLBitmap* FClosedIcon = nullptr;
  const TQLBitmap* FOpenIcon = nullptr;
  std::unique_ptr<TObjectBase> FData;
  std::vector<TQLTreeNode*> FChildren;  // owned
  int32_t FTextWidth = 0;
  int32_t FRowHeight = 0;
  int32_t FTextHeight = 0;
  bool FHasChildren = false;
  int32_t FLevel = 0;
  bool FExpanded = true;
  bool FVisible = true;
  std::string FHint;
  uint8_t FSortKind = 0;
  std::string FSortKey;
  bool FDraggable = false;
  std::string FPath;
  // The caption is written in the view's mark colour (a place the book highlights).
  bool FHighlight = false;

  // A leaf counts as closed, whatever its expanded flag says.
  const TQLBitmap* StateIcon() const { return FExpanded && FHasChildren ? FOpenIcon : FClosedIcon; }

 private:
  void FreeChildren();
};

// What the view needs of the program around it; every part may be left empty (options
// read as empty, no pictures, no glyphs, no entity expansion).
struct TTreeViewHost {
  // A user option's value ("1" means on).
  std::function<std::string(const std::string& name)> Option;
  // A picture of the layout image folder by file name; null when it cannot be loaded.
  std::function<std::unique_ptr<TQLBitmap>(const std::string& fileName)> LoadPicture;
  // Entity references of a sort key replaced by their letters.
  std::function<std::string(const std::string& key)> ExpandKeyEntities;
  // The glyph pictures of "&name;" references in captions.
  const TLayoutContext* TextContext = nullptr;
  // Starts dragging the view's node; the default runs a platform drag with the view's
  // own data type. Tests stand in for the modal drag loop here.
  std::function<void(TQLTreeView* view, TQLTreeNode* node)> StartDrag;
  // Measures captions outside painting; the view's own screen canvas when null.
  TCanvas* Measure = nullptr;
  // Whether the program's window is the active one (tooltips show only then).
  std::function<bool()> ApplicationActive;
};

// A pane that frames itself in black while the tree inside it has the focus.
class IFocusFramePane {
 public:
  virtual ~IFocusFramePane() = default;
  virtual void SetFocusFrame(bool on) = 0;
};

// The data type of a drag that started on a tree view of this program.
inline constexpr const char* TreeDragMimeType = "application/x-quillarium-tree-node";
// The view a drag's data came from, when it is a tree view of this program still alive.
TQLTreeView* TreeDragSource(const QMimeData* data);
// New drag data naming the view as its source (the caller owns it).
QMimeData* NewTreeDragData(TQLTreeView* view);

enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TTreeKeyEvent = std::function<void(QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift)>;
using TTreeNodeEvent = std::function<void(QObject* sender, TQLTreeNode* node)>;
using TTreeHintEvent = std::function<void(QObject* sender, TQLTreeNode* node, std::string& text)>;
using TTreeCountEvent = std::function<int32_t(QObject* sender)>;
using TTreeTextEvent = std::function<void(QObject* sender, int32_t index, std::string& key, std::string& text)>;
using TTreeFindEvent = std::function<int32_t(QObject* sender, const std::string& text)>;
using TTreeDropFilesEvent =
    std::function<void(QObject* sender, TQLTreeNode* node, const std::vector<std::string>& fileNames)>;
using TTreeDragDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y)>;
using TTreeDragOverEvent =
    std::function<void(QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept)>;

struct TTreeHit {
  TQLTreeNode* Node = nullptr;
  bool Beyond = false;
};

class TQLTreeView : public TQLScrollPane {
 public:
  TQLTreeView(QWidget* parent, bool transparent, TTreeViewHost host = {});
  ~TQLTreeView() override;

  // --- Model -------------------------------------------------------------------------
  TQLTreeNode* AddChild(TQLTreeNode* parent, bool intoFlatList);
  TQLTreeNode* InsertChild(TQLTreeNode* parent, TQLTreeNode* after, bool intoFlatList);
  void Clear(bool update);
  void MakeNodeVisible(TQLTreeNode* node) { FShowNode = node; }
  void SetSelected(TQLTreeNode* node) {
    FShowNode = node;
    FSelected = node;
  }
  TQLTreeNode* GetFirstVisibleNode() const;
  // The node's place in the flat list; -1 when it is not there.
  int32_t IndexOf(const TQLTreeNode* node) const;
  void SortChildren(TQLTreeNode* node, bool recursive);
  // Puts the flat list back in tree order, after nodes were added at its end in bulk.
  void RestoreTreeOrder();
  void SetItemIndex(int32_t index) { FItemIndex = index; }
  void MakeItemVisible(int32_t index) { FShowItem = index; }
  int32_t GetItemCount();
  void SetTreeFont(const TCanvasFont* font);
  void SetBackColor(TColor color);
  // The list of list mode (created on first use).
  TStringList& Items();
  void UpdateView();
  // UpdateView after nodes were added at the end of the node list and nothing else
  // changed since the last one: only the rows of the last `added` nodes are laid out.
  void UpdateViewAppended(size_t added);

  // --- Users -------------------------------------------------------------------------
  TTreeHit HitTest(int x, int y);
  TTreeHit NodeAtScreenPos(int screenX, int screenY);
  void SetDropTargetAt(QPoint screenPoint);
  void HandleKey(uint16_t& key, Qt::KeyboardModifiers shift);
  void HideTreeHint();
  // Press and release on the paint box; button 1 left, 2 right.
  void HandleMouseButton(Qt::MouseButton button, bool press, bool doubleClick, int x, int y);
  void TreeHint(int x, int y, Qt::MouseButtons buttons);
  // The program stopped being the active one: the tooltip goes.
  void ApplicationStateChanged(Qt::ApplicationState state);

  const TTreeViewHost& Host() const { return FHost; }
  TPaintBox* PaintBox() const { return FPaintBox; }
  TQLHintWindow* HintWindow() const { return FHintWindow; }
  // The node whose drag is under way, null when none (or when it was freed meanwhile).
  TQLTreeNode* DragSource() const { return FDragSource; }
  // Frees the node with its subtree and forgets every reference the view held to it.
  void DeleteNode(TQLTreeNode* node);

  // Fields as the owners use them.
  TTreeDropFilesEvent FOnDropFiles;
  bool FDestroying = false;
  bool FHintSuppressed = false;
  std::string FHintText;
  bool FInHint = false;
  bool FClearing = false;
  int32_t FContentWidth = 0;
  int32_t FContentHeight = 0;
  std::vector<TQLTreeNode*> FFlatList;
  TQLTreeNode* FRoot = nullptr;
  TQLTreeNode* FSelected = nullptr;
  TQLTreeNode* FShowNode = nullptr;
  TQLTreeNode* FTopNode = nullptr;
  int32_t FItemIndex = -1;
  int32_t FShowItem = 0;
  TColor FSelTextColor = clWhite;
  TColor FSelBackColor = clBlue;
  bool FSelUnderline = false;
  TColor FBackColor = clWhite;
  TColor FTextColor = clBlack;
  TColor FHintBackColor = clNone;
  TColor FHintTextColor = clNone;
  bool FLoadOnExpand = false;
  QMenu* FPopupMenu = nullptr;  // owned
  TPopupMenuRunner FPopupRunner;
  bool FShowButtons = true;
  const TQLBitmap* FTopicIcon = nullptr;
  const TQLBitmap* FOpenBookIcon = nullptr;
  int32_t FRowHeight = 0;
  int32_t FLeftMargin = 2;
  TColor FLineColor = clBlack;
  TTreeKeyEvent FOnKey;
  TTreeNodeEvent FOnExpand, FOnSelect, FOnPopup;
  TTreeHintEvent FOnGetHint;
  TTreeCountEvent FOnGetCount;
  TTreeTextEvent FOnGetText;
  TTreeFindEvent FOnFindItem;
  std::function<void(QObject* sender, int32_t index)> FOnItemNotify;
  bool FRemeasure = false;
  int32_t FHintBorderWidth = 1;
  TTreeDragDropEvent FOnDragDrop;
  TTreeDragOverEvent FOnDragOver;
  bool FExpandClicked = false;
  int32_t FMouseDownX = 0;
  int32_t FMouseDownY = 0;
  bool FAllTooltips = false;
  bool FListMode = false;
  bool FGroupIcons = false;
  std::unique_ptr<TStringList> FItems;
  TQLTreeNode* FDropTarget = nullptr;
  bool FDropBeyond = false;
  TCanvasFont FFont;  // the view's font
  std::string Hint;   // the hint of the node or row under the mouse
  TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;

  // --- Painting (treepaint.cpp) ------------------------------------------------------
  void PaintTree(TCanvas& canvas);
  void DrawMinusBox(TCanvas& canvas, int32_t x, int32_t y, int32_t rowHeight);
  void DrawPlusBox(TCanvas& canvas, int32_t x, int32_t y, int32_t rowHeight);

  // Walks the rows that show, as layout, paint and hit tests do: calls visit(node, top)
  // for each visible node until it returns false.
  void WalkRows(const std::function<bool(TQLTreeNode* node, int32_t top)>& visit);
  // The same walk for callers in this file set, inlined: visit(node, top, index into FFlatList).
  template <class Visit>
  void VisitRows(Visit&& visit);
  // The same from the first row whose bottom reaches y (view coordinates), found through
  // the row tops of the last layout pass; previousHeight is the height of the row above it
  // (0 for the first row).
  void WalkRowsFrom(int32_t y, const std::function<bool(TQLTreeNode* node, int32_t top)>& visit,
                    int32_t* previousHeight = nullptr);
  // How many rows the walks of the last paint looked at.
  int32_t RowsLookedAt() const { return rowsLookedAt_; }
  // Where a node's caption starts, the box column lying 13 pixels to its left.
  int32_t CaptionStart(const TQLTreeNode* node) const;
  // The canvas the view measures with outside painting.
  TCanvas& MeasureCanvas();
  // The width of the screen's work area, where marked-up captions end.
  int32_t WorkAreaWidth() const;
  // Called by a node being freed: forgets every pointer to it.
  void ForgetNode(TQLTreeNode* node);
  bool FBulkFree = false;
  TQLTreeNode* FHintNode = nullptr;

 protected:
  void Resize() override;
  void ScrollBarChange(QObject* bar) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // UpdateView; with rowsMayHold the rows of the last pass are kept when nothing they were
  // measured against changed (after an event that only selects); appended: that many nodes
  // were added at the end of the node list since.
  void Relayout(bool rowsMayHold, size_t appended = 0);
  // The row pass's measure of one row: fills the node's height and widths when unset and
  // gives the right edge of its caption (content coordinates) with the icon it shows
  // expanded or not.
  int32_t MeasureRow(TQLTreeNode* node, TCanvas& canvas, const tPATTRsize& attrs, bool expanded);
  // Brings the rows of the last pass up to the expands and collapses since, touching only
  // the rows under the nodes that changed; false when a whole pass is needed instead.
  bool RelayoutToggled(TCanvas& canvas, const tPATTRsize& attrs);
  // Brings the rows of the last pass up to the nodes added at the end of the node list,
  // measuring only those; false when a whole pass is needed instead.
  bool RelayoutAppended(size_t appended, TCanvas& canvas, const tPATTRsize& attrs);
  // Counts an expand or collapse of the node for the next pass.
  void NoteToggled(TQLTreeNode* node);
  void PlaceInFlatList(TQLTreeNode* parent, TQLTreeNode* after, TQLTreeNode* child, bool insert);
  void LoadListIcons();
  const TQLBitmap* CachedIcon(const std::string& fileName);
  void ShowFocusFrame(bool on);
  void PaintBoxDrag(QEvent* event);
  int32_t ListRowHeight();
  bool OptionOn(const char* name) const;
  friend class TQLTreeNode;

  TTreeViewHost FHost;
  TPaintBox* FPaintBox = nullptr;
  TQLHintWindow* FHintWindow = nullptr;
  std::vector<std::pair<std::string, std::unique_ptr<TQLBitmap>>> FIconCache;
  std::unique_ptr<TPainterCanvas> FMeasureCanvas;
  TQLTreeNode* FDragSource = nullptr;
  // The draggable node the left button went down on; null when none, or once it was let go.
  TQLTreeNode* FPressedNode = nullptr;
  friend class TTreeDragData;

  // The rows that showed at the last layout pass with their tops (content coordinates),
  // and what they were measured against; a change to any of it sends walks from the top.
  struct TRowTops {
    std::vector<uint32_t> Index;  // into FFlatList
    std::vector<int32_t> Top;
    size_t FlatSize = 0;
    const void* FlatData = nullptr;
    const TQLTreeNode* Root = nullptr;
    const TQLTreeNode* TopNode = nullptr;
    bool RootVisible = false;
    bool LoadOnExpand = false;
    bool ShowButtons = true;
    uint64_t Version = 0;
    int32_t ContentWidth = 0;  // the sums of the pass
    int32_t ContentHeight = 0;
    int32_t LargestRow = 1;
    // How many rows reach the widest and the tallest: a collapse that takes the last of
    // them away needs a whole pass to find the next.
    int32_t WidestRows = 0;
    int32_t TallestRows = 0;
    bool Valid = false;
  };
  bool RowTopsValid() const;
  TRowTops rowTops_;
  uint64_t rowsVersion_ = 0;  // counts expands, collapses and reorders
  // The nodes expanded or collapsed since the last pass, in order; each also counted in
  // rowsVersion_, so a count that differs means something else changed as well.
  std::vector<TQLTreeNode*> toggled_;
  int32_t rowsLookedAt_ = 0;
};

template <class Visit>
void TQLTreeView::VisitRows(Visit&& visit) {
  if (!FRoot || FFlatList.empty()) return;
  size_t i = 0;
  int32_t stopLevel = -1;
  if (FTopNode) {
    size_t at = 0;
    while (at < FFlatList.size() && FFlatList[at] != FTopNode) ++at;
    if (at == FFlatList.size()) return;
    i = at;
    stopLevel = FTopNode->FLevel;
    if (!FRoot->FVisible) ++i;
  }
  int32_t y = -FVertOffset;
  TQLTreeNode* const* flat = FFlatList.data();
  const size_t count = FFlatList.size();
  const bool loadOnExpand = FLoadOnExpand;
  while (i < count) {
    TQLTreeNode* node = flat[i];
    if (stopLevel >= 0 && node != FTopNode && node->FLevel <= stopLevel) break;
    if (node->FVisible) {
      if (!visit(node, y, i)) return;
      y += node->FRowHeight;
    }
    ++i;
    if (!loadOnExpand && !node->FExpanded) {
      const int32_t level = node->FLevel;
      while (i < count && flat[i]->FLevel > level) ++i;
    }
  }
}

// The tooltip of a tree view: its own borderless window, so colours, border and placement
// are the view's.
class TQLHintWindow : public QWidget {
 public:
  explicit TQLHintWindow(TQLTreeView* view);
  // (0, 0, width + 5, height) of the hint in the window's font.
  QRect CalcHintRect(int maxWidth, const std::string& hint);
  void SetHint(const std::string& hint) { FHint = hint; }
  const std::string& Hint() const { return FHint; }
  bool FShown = false;
  TCanvasFont FFont;
  TColor FColor = clWhite;
  int FBorderWidth = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TQLTreeView* FView;
  std::string FHint;
};

// --- Caption markup (treecaption.cpp) ----------------------------------------------------

struct TCaptionSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
// Marked-up captions hold "<", ">" and "</"; others are plain text.
bool IsCaptionMarkup(std::string_view caption);
TCaptionSize MeasureCaption(TCanvas& canvas, std::string_view caption, const tPATTRsize& attrs);
// Draws from x to the right; marked-up pieces stand with their bottoms on y + lineHeight
// and end in "..." at the work area's right edge.
void DrawCaption(TCanvas& canvas, int32_t x, int32_t y, int32_t lineHeight, const tPATTRsize& attrs,
                 std::string_view caption, int32_t workAreaWidth);
// name=value lines of a tag's attribute text.
TStringList ParseTagAttributes(std::string_view text);
// Counts the depth marks (character 254) and keeps only what follows the last.
int32_t StripDepthMarks(std::string& text);
// Windows virtual key of a Qt key (0 for keys without one).
uint16_t VirtualKeyOf(int qtKey);
