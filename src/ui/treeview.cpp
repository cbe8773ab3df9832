// The tree and list view's model: nodes, the flat list in pre-order, sorting, icons and
// the layout pass that measures rows and sets the scroll range.

#include "ui/treeview.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/paintercanvas_qt.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperCase;
using plat::Trim;
using plat::UpperCase;

// --- Nodes -------------------------------------------------------------------------------

TQLTreeNode::TQLTreeNode(TQLTreeView* view) : FView(view) {}

// The node deleted from outside does the shared work once: it cuts its subtree from the flat list,
// leaves its parent's child list and runs a single layout at the end. FBulkFree is set meanwhile,
// so the destructors of its descendants skip these steps and just release their own data.
TQLTreeNode::~TQLTreeNode() {
  TQLTreeView* view = FView;
  const bool top = view && !view->FBulkFree;
  if (top) {
    // One cut of the whole subtree out of the flat list, then the children go without
    // searching the list one by one.
    auto& flat = view->FFlatList;
    // In pre-order a subtree is one unbroken run, ended by the first entry whose level is not
    // deeper. With levels 1, 2, 3, 2, 1, deleting the first node cuts four entries and keeps the
    // last.
    auto it = std::find(flat.begin(), flat.end(), this);
    if (it != flat.end()) {
      auto end = it + 1;
      while (end != flat.end() && (*end)->FLevel > FLevel) ++end;
      flat.erase(it, end);
    }
    if (FParent) {
      auto& siblings = FParent->FChildren;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    view->FBulkFree = true;
  }
  // An exception that leaves a destructor ends the program, so failures of the data's release and
  // of the layout below are swallowed.
  try {
    FData.reset();
  } catch (...) {}
  FreeChildren();
  // Comes after the children have gone, and each of them has made the same call, so the view keeps
  // no selection, drop or hint pointer into the freed subtree.
  if (view) view->ForgetNode(this);
  if (top) {
    // Must be reset before the layout, or the next single deletion would take itself for part of a
    // bulk one and leave its entry in the flat list.
    view->FBulkFree = false;
    try {
      view->UpdateView();
    } catch (...) {}
  }
}

// The list is moved out before the loop, so FChildren is already empty while the children die.
// Each child's FParent is cleared first, which keeps its destructor from searching this node for
// itself.
void TQLTreeNode::FreeChildren() {
  std::vector<TQLTreeNode*> children;
  children.swap(FChildren);
  for (TQLTreeNode* child : children) {
    child->FParent = nullptr;
    delete child;
  }
}

// The toggle is noted before the handler runs, so a layout started by the handler already sees the
// new state. Expand itself starts no layout; the rows change at the next pass.
void TQLTreeNode::Expand() {
  if (FExpanded) return;
  FExpanded = true;
  if (FView) FView->NoteToggled(this);
  if (FView && FView->FOnExpand) FView->FOnExpand(FView, this);
}

// Without FLoadOnExpand this just flips the state and notes it. With it, the children are also
// freed, to be supplied again on a later expand; FHasChildren is left as it was, so the node still
// counts as having children.
void TQLTreeNode::Collapse() {
  if (!FExpanded) return;
  FExpanded = false;
  if (FView) FView->NoteToggled(this);
  if (!FView || !FView->FLoadOnExpand || FChildren.empty()) return;
  TQLTreeView* view = FView;
  // The old value is put back on both ways out, so a collapse during a wider clearing does not end
  // that clearing early. While the flag is set, Relayout returns without touching the rows.
  const bool wasClearing = view->FClearing;
  view->FClearing = true;
  try {
    auto& flat = view->FFlatList;
    auto it = std::find(flat.begin(), flat.end(), this);
    if (it != flat.end()) {
      auto end = it + 1;
      while (end != flat.end() && (*end)->FLevel > FLevel) ++end;
      // The node keeps its own entry; just the deeper entries after it go. This must happen before
      // FreeChildren, since under FBulkFree the children do not remove themselves.
      flat.erase(it + 1, end);
    }
    view->FBulkFree = true;
    FreeChildren();
  } catch (...) {
    view->FBulkFree = false;
    view->FClearing = wasClearing;
    throw;
  }
  view->FBulkFree = false;
  view->FClearing = wasClearing;
}

// With FLoadOnExpand the state is derived from whether children are present and written back to
// FExpanded, so this query can change the node.
bool TQLTreeNode::IsExpanded() {
  if (FView && FView->FLoadOnExpand) FExpanded = !FChildren.empty();
  return FExpanded;
}

void TQLTreeNode::SetClosedIcon(const std::string& fileName) {
  if (!FView) return;
  // The icon is borrowed from the view's cache, which owns it. A picture that cannot be loaded
  // leaves the former icon in place.
  if (const TQLBitmap* icon = FView->CachedIcon(fileName)) FClosedIcon = icon;
  ++FView->rowsVersion_;  // the row's height follows its icon
}

void TQLTreeNode::SetOpenIcon(const std::string& fileName) {
  if (!FView) return;
  if (const TQLBitmap* icon = FView->CachedIcon(fileName)) FOpenIcon = icon;
  ++FView->rowsVersion_;
}

// --- The view ----------------------------------------------------------------------------

TQLTreeView::TQLTreeView(QWidget* parent, bool transparent, TTreeViewHost host)
    : TQLScrollPane(parent, transparent), FHost(std::move(host)) {
  setFocusPolicy(Qt::StrongFocus);
  // Captions are measured during layout, outside any paint event, so the view holds a canvas of
  // its own for the case that the host gives none.
  FMeasureCanvas = std::make_unique<TPainterCanvas>();
  // The skin of the bars is loaded now and shows once an owner sets any bar picture.
  if (FHost.LoadPicture) {
    // A picture the host does not supply leaves its member empty, and Resize then leaves the
    // matching button size alone.
    auto load = [this](std::unique_ptr<TQLBitmap>& into, const char* name) {
      if (auto picture = FHost.LoadPicture(name)) into = std::move(picture);
    };
    load(FHSBTop, "r_scrollbutton_horiz_left.bmp");
    load(FHSBBottom, "r_scrollbutton_horiz_right.bmp");
    load(FHSBBack, "r_scrollbar_horiz.bmp");
    load(FHSBTrack, "r_scrollball_horiz.bmp");
    load(FVSBTop, "r_scrollbutton_vert_top.bmp");
    load(FVSBBottom, "r_scrollbutton_vert_bottom.bmp");
    load(FVSBBack, "r_scrollbar_vert.bmp");
    load(FVSBTrack, "r_scrollball_vert.bmp");
  }
  FPaintBox = new TPaintBox(FBox);
  FPaintBox->setMouseTracking(true);
  FPaintBox->setAcceptDrops(true);
  FPaintBox->setGeometry(0, 0, width(), height());
  FPaintBox->OnPaint = [this](TPaintBox* sender, QPainter& painter) {
    // A paint event may still arrive while nodes are being freed; FDestroying keeps PaintTree away
    // from them.
    if (FDestroying || sender != FPaintBox) return;
    TPainterCanvas canvas(&painter);
    canvas.SetClipRect(TRect{0, 0, sender->width(), sender->height()});
    PaintTree(canvas);
  };
  FPaintBox->installEventFilter(this);
  FPaintBox->show();
  FScrollChildren = false;
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  FHintWindow = new TQLHintWindow(this);
  FHintWindow->FBorderWidth = FHintBorderWidth;
  FHintWindow->hide();
  // There may be no application object, as in a tool that builds no GUI. Passing this as the
  // context ends the connection when the view is destroyed.
  if (qGuiApp)
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { ApplicationStateChanged(state); });
  LoadListIcons();
}

TQLTreeView::~TQLTreeView() {
  try {
    FItems.reset();
  } catch (...) {}
  // FDestroying turns Relayout into a no-op and keeps ForgetNode from touching the hint window;
  // FBulkFree spares each node the search of the flat list. Both must be set before the root is
  // deleted, as its destructor calls back into the view.
  FDestroying = true;
  FBulkFree = true;
  try {
    delete FRoot;
  } catch (...) {}
  FRoot = nullptr;
  FSelected = FShowNode = FTopNode = FDropTarget = FDragSource = FHintNode = FPressedNode = nullptr;
  FFlatList.clear();
  try {
    delete FPopupMenu;
  } catch (...) {}
  FPopupMenu = nullptr;
}

// An option counts as on just for the exact text "1"; a host without the callback has every option
// off.
bool TQLTreeView::OptionOn(const char* name) const { return FHost.Option && FHost.Option(name) == "1"; }

TCanvas& TQLTreeView::MeasureCanvas() { return FHost.Measure ? *FHost.Measure : *FMeasureCanvas; }

int32_t TQLTreeView::WorkAreaWidth() const {
  // Falls back to the primary screen, then to a width of 800 when there is no screen at all.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() : 800;
}

// Names are compared in lower case, so the same file in another spelling shares one bitmap. Failed
// loads are not remembered and are tried again on the next call. The bitmap sits behind a
// unique_ptr, so pointers already given to nodes survive growth of the cache.
const TQLBitmap* TQLTreeView::CachedIcon(const std::string& fileName) {
  const std::string key = AnsiLowerCase(fileName);
  for (const auto& [name, bitmap] : FIconCache)
    if (name == key) return bitmap.get();
  if (!FHost.LoadPicture) return nullptr;
  std::unique_ptr<TQLBitmap> picture;
  try {
    picture = FHost.LoadPicture(fileName);
  } catch (...) {}
  if (!picture || picture->Empty()) return nullptr;
  // A strip of three pictures (normal and two states): the node shows the first.
  if (picture->Width() > 2 * picture->Height()) {
    // A 48 by 16 strip passes the test, as 48 is over 32, and is cut to 16 by 16. A width that
    // does not divide by three is rounded: 50 gives 17.
    const int third = static_cast<int>(std::lround(picture->Width() / 3.0));
    picture->Private().image = picture->Private().image.copy(0, 0, third, picture->Height());
  }
  FIconCache.emplace_back(key, std::move(picture));
  return FIconCache.back().second.get();
}

void TQLTreeView::LoadListIcons() {
  FTopicIcon = CachedIcon("Topic.gif");
  // The result is dropped; the call just puts the picture in the cache, so a later request finds
  // it there.
  CachedIcon("BookC.gif");
  FOpenBookIcon = CachedIcon("BookO.gif");
}

// Called by each dying node. The version goes up because the stored row table refers to nodes by
// their place in the flat list, which a deletion shifts.
void TQLTreeView::ForgetNode(TQLTreeNode* node) {
  ++rowsVersion_;
  if (FSelected == node) FSelected = nullptr;
  if (FRoot == node) FRoot = nullptr;
  if (FShowNode == node) FShowNode = nullptr;
  if (FTopNode == node) FTopNode = nullptr;
  if (FDropTarget == node) {
    FDropTarget = nullptr;
    FDropBeyond = false;
  }
  if (FDragSource == node) FDragSource = nullptr;
  if (FPressedNode == node) FPressedNode = nullptr;
  if (FHintNode == node) {
    FHintNode = nullptr;
    if (!FDestroying) HideTreeHint();
  }
}

void TQLTreeView::DeleteNode(TQLTreeNode* node) { delete node; }

// Without a parent the new node becomes the root and the former tree is deleted. Below a parent it
// becomes the last child. With intoFlatList false it is simply put at the end of the flat list,
// which is right when nodes arrive in pre-order; otherwise the list needs RestoreTreeOrder. Adding
// a child runs no layout.
TQLTreeNode* TQLTreeView::AddChild(TQLTreeNode* parent, bool intoFlatList) {
  auto* node = new TQLTreeNode(this);
  if (!parent) {
    if (FRoot) {
      TQLTreeNode* old = FRoot;
      FRoot = nullptr;
      delete old;
    }
    FRoot = node;
    FFlatList.push_back(node);
    return node;
  }
  node->FParent = parent;
  node->FLevel = parent->FLevel + 1;
  parent->FChildren.push_back(node);
  parent->FHasChildren = true;
  if (intoFlatList)
    PlaceInFlatList(parent, nullptr, node, false);
  else
    FFlatList.push_back(node);
  return node;
}

// Puts the new node directly behind the sibling given, or first among the children when that
// sibling is null or not a child of this parent. A null parent means a new root, as in AddChild.
TQLTreeNode* TQLTreeView::InsertChild(TQLTreeNode* parent, TQLTreeNode* after, bool intoFlatList) {
  if (!parent) return AddChild(nullptr, intoFlatList);
  auto* node = new TQLTreeNode(this);
  node->FParent = parent;
  node->FLevel = parent->FLevel + 1;
  auto& children = parent->FChildren;
  auto at = after ? std::find(children.begin(), children.end(), after) : children.end();
  if (at == children.end())
    children.insert(children.begin(), node);
  else
    children.insert(at + 1, node);
  parent->FHasChildren = true;
  if (intoFlatList)
    PlaceInFlatList(parent, after, node, true);
  else
    FFlatList.push_back(node);
  return node;
}

// Finds the place that keeps the flat list in pre-order. The insert flag tells InsertChild's
// order, behind a given sibling or first, from AddChild's, behind the last child.
void TQLTreeView::PlaceInFlatList(TQLTreeNode* parent, TQLTreeNode* after, TQLTreeNode* child, bool insert) {
  auto& flat = FFlatList;
  // Spares the search in the usual case of filling a tree from top to bottom: the list already
  // ends with the parent itself or with a child of it.
  if (flat.empty() || (insert && flat.back() == parent) || (!insert && flat.back()->FParent == parent)) {
    flat.push_back(child);
    return;
  }
  if (insert && after) {
    auto it = std::find(flat.begin(), flat.end(), after);
    if (it == flat.end()) {
      flat.push_back(child);
      return;
    }
    // The sibling's own subtree has to be passed first. With levels 2, 3, 3, 2 and the first as
    // the sibling, the new node lands before the last entry.
    ++it;
    while (it != flat.end() && (*it)->FLevel > child->FLevel) ++it;
    flat.insert(it, child);
    return;
  }
  auto it = std::find(flat.begin(), flat.end(), parent);
  if (it == flat.end()) {
    flat.push_back(child);
    return;
  }
  ++it;
  if (insert) {
    flat.insert(it, child);
    return;
  }
  // Passes the parent's existing children with their subtrees. For a parent of level 1 followed by
  // levels 2, 3, 2, 1, the new node goes in just before the final 1.
  while (it != flat.end() &&
         ((*it)->FLevel > child->FLevel || ((*it)->FLevel == child->FLevel && (*it)->FParent == parent)))
    ++it;
  flat.insert(it, child);
}

// Deletes the nodes and leaves the item list of list mode alone. The three flags silence layouts
// and list searches while the tree is freed, and must be down again before UpdateView, which would
// otherwise return at once. The outer handler lowers them if anything throws.
void TQLTreeView::Clear(bool update) {
  try {
    FClearing = true;
    FDestroying = true;
    FBulkFree = true;
    try {
      delete FRoot;
    } catch (...) {}
    FRoot = nullptr;
    FSelected = nullptr;
    FFlatList.clear();
    FBulkFree = false;
    FClearing = false;
    FDestroying = false;
    if (update) UpdateView();
  } catch (...) {
    FBulkFree = false;
    FClearing = false;
    FDestroying = false;
  }
}

// A linear search; -1 stands for a null node as well as for one not in the list.
int32_t TQLTreeView::IndexOf(const TQLTreeNode* node) const {
  if (!node) return -1;
  const auto it = std::find(FFlatList.begin(), FFlatList.end(), node);
  return it == FFlatList.end() ? -1 : static_cast<int32_t>(it - FFlatList.begin());
}

// Looks at the node's own flag alone, so a node under a closed parent can be returned too.
TQLTreeNode* TQLTreeView::GetFirstVisibleNode() const {
  for (TQLTreeNode* node : FFlatList)
    if (node->FVisible) return node;
  return nullptr;
}

namespace {

// Upper case on both sides makes the comparison blind to case. The caption stands in when the key
// is empty, when it may not be used, or when the host cannot expand its entities.
std::string SortText(const TQLTreeNode* node, bool keyUsable, const TTreeViewHost& host) {
  if (keyUsable && !node->FSortKey.empty() && host.ExpandKeyEntities)
    return AnsiUpperCase(host.ExpandKeyEntities(AnsiLowerCase(node->FSortKey)));
  return AnsiUpperCase(node->FCaption);
}

int CompareNodes(const TQLTreeNode* a, const TQLTreeNode* b, uint8_t kind, const TTreeViewHost& host) {
  if (!a || !b) return 0;
  if (kind == 2) {
    // The whole trimmed text must be a number, or it counts as 0: " 12 " gives 12, while "12a" and
    // empty text give 0. Infinite and NaN values also become 0, as a NaN would break the ordering
    // std::sort relies on.
    auto number = [](const TQLTreeNode* n) {
      const std::string text = Trim(UpperCase(n->FSortKey.empty() ? n->FCaption : n->FSortKey));
      if (text.empty()) return 0.0;
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      return end && *end == '\0' && std::isfinite(value) ? value : 0.0;
    };
    const double x = number(a);
    const double y = number(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  bool keyUsable = true;
  // For kind 0, the byte 0xFE in either key makes both nodes compare by caption, so a key is not
  // set against a caption merely because of that byte.
  if (kind == 0 && (a->FSortKey.find('\xFE') != std::string::npos || b->FSortKey.find('\xFE') != std::string::npos))
    keyUsable = false;
  return plat::LocaleCompareText(SortText(a, keyUsable, host), SortText(b, keyUsable, host));
}

// Each node's own FSortKind orders its children, so levels may be sorted in different ways.
// std::sort is not stable: children that compare equal may change places.
void SortTreeNodes(TQLTreeNode* node, bool recursive, const TTreeViewHost& host) {
  if (!node || node->FChildren.empty()) return;
  const uint8_t kind = node->FSortKind;
  std::sort(node->FChildren.begin(), node->FChildren.end(),
            [&](const TQLTreeNode* a, const TQLTreeNode* b) { return CompareNodes(a, b, kind, host) < 0; });
  if (recursive)
    for (TQLTreeNode* child : node->FChildren) SortTreeNodes(child, true, host);
}

void AppendPreOrder(TQLTreeNode* node, std::vector<TQLTreeNode*>& out) {
  out.push_back(node);
  for (TQLTreeNode* child : node->FChildren) AppendPreOrder(child, out);
}

}  // namespace

// A null node means the root. The order changes in the child lists first, and the flat list is
// then rebuilt for the whole tree, even when one branch was sorted. The caller still has to ask
// for a layout.
void TQLTreeView::SortChildren(TQLTreeNode* node, bool recursive) {
  SortTreeNodes(node ? node : FRoot, recursive, FHost);
  RestoreTreeOrder();
}

// The version must go up here: a sort can leave the list with the same size and the same memory,
// so RowTopsValid would not notice the new order. Children of closed nodes are listed as well.
void TQLTreeView::RestoreTreeOrder() {
  ++rowsVersion_;
  FFlatList.clear();
  if (FRoot) AppendPreOrder(FRoot, FFlatList);
}

// The owner's callback comes first, then the item list, and last the flat list, which also counts
// nodes that do not show.
int32_t TQLTreeView::GetItemCount() {
  if (FOnGetCount) return FOnGetCount(this);
  if (FItems) return FItems->Count();
  return static_cast<int32_t>(FFlatList.size());
}

// Created on first use. From then on GetItemCount reports this list's count, even zero, unless a
// callback is set.
TStringList& TQLTreeView::Items() {
  if (!FItems) FItems = std::make_unique<TStringList>();
  return *FItems;
}

void TQLTreeView::SetTreeFont(const TCanvasFont* font) {
  if (!font) return;
  FFont = *font;
  // Cached row heights belong to the old font; the flag makes the next layout drop them and rules
  // out its shortcuts.
  FRemeasure = true;
}

void TQLTreeView::SetBackColor(TColor color) {
  FBackColor = color;
  SetColor(color);
  SetPaneColor(color);
  // Filled in just while no hint colour is set, so a colour chosen earlier stays.
  if (FHintBackColor == clNone) FHintBackColor = color;
  if (FPaintBox) FPaintBox->update();
}

// The left edge of a row in view coordinates, 13 pixels per level. At level 2 with buttons it is
// 39 when the root shows and 26 when it does not; without buttons, 26 and 13. The horizontal
// offset is taken off last, so Relayout sets it to zero to get content coordinates.
int32_t TQLTreeView::CaptionStart(const TQLTreeNode* node) const {
  int32_t x;
  const bool rootVisible = FRoot && FRoot->FVisible;
  if (FTopNode) {
    x = 0;
  } else if (FShowButtons) {
    x = rootVisible ? (node->FLevel + 1) * 13 : node->FLevel * 13;
  } else {
    x = rootVisible ? node->FLevel * 13 : node->FLevel * 13 - 13;
    if (x < 0) x += 2;
  }
  return x - FHorzOffset;
}

void TQLTreeView::WalkRows(const std::function<bool(TQLTreeNode* node, int32_t top)>& visit) {
  VisitRows([&](TQLTreeNode* node, int32_t top, size_t) { return visit(node, top); });
}

// Compares the state saved by the last layout with the present one. List size and address reveal
// insertions and moves; the version covers changes that leave both alike, such as a toggle or a
// sort.
bool TQLTreeView::RowTopsValid() const {
  const TRowTops& t = rowTops_;
  return t.Valid && t.FlatSize == FFlatList.size() && t.FlatData == FFlatList.data() && t.Root == FRoot &&
         t.TopNode == FTopNode && FRoot && t.RootVisible == FRoot->FVisible && t.LoadOnExpand == FLoadOnExpand &&
         t.ShowButtons == FShowButtons && t.Version == rowsVersion_;
}

// Visits rows from the first whose bottom reaches y until visit returns false, and reports the
// height of the row before it, or 0 if there is none. With rows of 16 at offset 0 and y = 32, the
// start is the second row, whose bottom is exactly 32. Without a valid table it falls back to
// walking from the top.
void TQLTreeView::WalkRowsFrom(int32_t y, const std::function<bool(TQLTreeNode* node, int32_t top)>& visit,
                               int32_t* previousHeight) {
  if (previousHeight) *previousHeight = 0;
  if (!RowTopsValid()) {
    WalkRows([&](TQLTreeNode* node, int32_t top) {
      ++rowsLookedAt_;
      if (top + node->FRowHeight < y) {
        if (previousHeight) *previousHeight = node->FRowHeight;
        return true;
      }
      return visit(node, top);
    });
    return;
  }
  const std::vector<uint32_t>& index = rowTops_.Index;
  const std::vector<int32_t>& tops = rowTops_.Top;
  // The first row whose bottom reaches y.
  const int32_t wanted = y + FVertOffset;
  // Bottoms grow down the table, so a binary search works. The predicate finds the row number from
  // the address of the element, so it must take the top by reference; a copy would give a
  // meaningless index.
  size_t row = static_cast<size_t>(std::partition_point(tops.begin(), tops.end(),
                                                        [&](const int32_t& top) {
                                                          const size_t k = static_cast<size_t>(&top - tops.data());
                                                          return top + FFlatList[index[k]]->FRowHeight < wanted;
                                                        }) -
                                   tops.begin());
  if (previousHeight && row > 0) *previousHeight = FFlatList[index[row - 1]]->FRowHeight;
  for (; row < index.size(); ++row) {
    ++rowsLookedAt_;
    if (!visit(FFlatList[index[row]], tops[row] - FVertOffset)) return;
  }
}

int32_t TQLTreeView::ListRowHeight() {
  // Relayout stores the row height as the bar's small step, so no measuring is needed once there
  // is a bar.
  if (FVertBar) return FVertBar->SmallChange;
  if (FStdVertBar) return FStdVertBar->SmallChange;
  TCanvas& canvas = MeasureCanvas();
  canvas.SetFont(FFont);
  return canvas.TextHeight("\"_W");
}

void TQLTreeView::UpdateView() { Relayout(false); }

// The caller states how many entries at the end of the flat list are new. RelayoutAppended checks
// what it can and refuses otherwise, which leads to a whole pass.
void TQLTreeView::UpdateViewAppended(size_t added) { Relayout(false, added); }

// Tries the cheapest way first: reuse the stored sums if the caller allows it, then measure just
// appended rows, then follow toggled nodes, and last walk every row. The result is the content
// size, the small step of the bars and the scroll position. During destruction it does nothing.
void TQLTreeView::Relayout(bool rowsMayHold, size_t appended) {
  if (FDestroying) return;
  if (FClearing) {
    FRemeasure = false;
    return;
  }
  try {
    if (FHintWindow) FHintWindow->hide();
    if (FHintWindow) FHintWindow->FShown = false;
    FHintText.clear();
    FHintNode = nullptr;
    FAllTooltips = OptionOn("TREEALLTOOLTIP");
    FHintSuppressed = false;
    FDropTarget = nullptr;
    FDropBeyond = false;

    // With a selection the scroll position is held through the layout; -1 means there is nothing
    // to hold. A row asked for through FShowNode or FShowItem takes precedence below.
    const int32_t kept = FSelected ? GetVertPosition() : -1;
    int32_t target = -1;
    int32_t largestRow = 1;
    if (FPaintBox) {
      TCanvas& canvas = MeasureCanvas();
      canvas.SetFont(FFont);
      // An emptied view shows no range of the content it had.
      FContentWidth = 0;
      FContentHeight = 0;
      if (FListMode) {
        if (FItems) {
          const int32_t rowHeight = canvas.TextHeight("\"_W");
          FRowHeight = rowHeight;
          // Rows in list mode share one height, so no item is measured: 100 items of 16 make 1600.
          FContentHeight = GetItemCount() * rowHeight;
          FContentWidth = width();
          if (FShowItem >= 0) {
            target = FShowItem * rowHeight;
            // The request is used up, so later layouts do not jump back to the item.
            FShowItem = -1;
          }
        }
      } else if (FRoot && rowsMayHold && RowTopsValid() && !FRemeasure && !FShowNode) {
        // Nothing the rows depend on changed since the last pass: its sums stand.
        FContentWidth = rowTops_.ContentWidth;
        FContentHeight = rowTops_.ContentHeight;
        largestRow = rowTops_.LargestRow;
      } else if (FRoot) {
        const tPATTRsize attrs = [&] {
          tPATTRsize a;
          a.Context = FHost.TextContext;
          return a;
        }();
        const int32_t saveOffset = FHorzOffset;
        // CaptionStart subtracts this offset; left in place, the content width would shrink as the
        // user scrolls right. It is put back after the measuring.
        FHorzOffset = 0;  // content coordinates
        if (!RelayoutAppended(appended, canvas, attrs) && !RelayoutToggled(canvas, attrs)) {
          // Marked unusable before it is emptied, so an exception halfway leaves no half-filled
          // table in use. This also discards what a refused RelayoutToggled may have changed.
          rowTops_.Valid = false;
          rowTops_.Index.clear();
          rowTops_.Top.clear();
          rowTops_.Index.reserve(FFlatList.size());
          rowTops_.Top.reserve(FFlatList.size());
          int32_t widest = 0, tallest = 0;
          VisitRows([&](TQLTreeNode* node, int32_t, size_t flatIndex) {
            rowTops_.Index.push_back(static_cast<uint32_t>(flatIndex));
            // The top is the height summed so far, taken before this row is added: heights 16, 20,
            // 16 give tops 0, 16, 36 and a content height of 52.
            rowTops_.Top.push_back(FContentHeight);
            // Cleared when its row is met. A node that is not a row now stays requested for a
            // later pass.
            if (node == FShowNode) {
              target = FContentHeight;
              FShowNode = nullptr;
            }
            const int32_t right = MeasureRow(node, canvas, attrs, node->FExpanded);
            if (node->FRowHeight > largestRow) {
              largestRow = node->FRowHeight;
              tallest = 0;
            }
            // Counts how many rows share the greatest height, as is done below for the width.
            // Widths 80, 100, 100, 90 give 100 with a count of 2, which lets RelayoutToggled drop
            // one such row without a new search.
            if (node->FRowHeight == largestRow) ++tallest;
            FContentHeight += node->FRowHeight;
            if (right > FContentWidth) {
              FContentWidth = right;
              widest = 0;
            }
            if (right == FContentWidth) ++widest;
            return true;
          });
          rowTops_.WidestRows = widest;
          rowTops_.TallestRows = tallest;
        } else {
          FContentWidth = rowTops_.ContentWidth;
          FContentHeight = rowTops_.ContentHeight;
          largestRow = rowTops_.LargestRow;
        }
        FHorzOffset = saveOffset;
        // Records the conditions the table was built under, for RowTopsValid and both shortcuts to
        // compare. The valid mark is set last.
        rowTops_.FlatSize = FFlatList.size();
        rowTops_.FlatData = FFlatList.data();
        rowTops_.Root = FRoot;
        rowTops_.TopNode = FTopNode;
        rowTops_.RootVisible = FRoot->FVisible;
        rowTops_.LoadOnExpand = FLoadOnExpand;
        rowTops_.ShowButtons = FShowButtons;
        rowTops_.Version = rowsVersion_;
        rowTops_.ContentWidth = FContentWidth;
        rowTops_.ContentHeight = FContentHeight;
        rowTops_.LargestRow = largestRow;
        rowTops_.Valid = true;
      }
      FPaintBox->setGeometry(0, 0, width(), height());
    }
    // Added after the width was stored in the table, so a pass that reuses the stored width does
    // not add the margin twice.
    FContentWidth += FLeftMargin;
    const int32_t small = FListMode ? FRowHeight : largestRow;
    if (FVertBar) FVertBar->SmallChange = std::max(1, small);
    if (FStdVertBar) FStdVertBar->SmallChange = std::max(1, small);

    // Settled before SetContentExtent sets the new range: the requested row, else the held
    // position, else the present one.
    int32_t y = target >= 0 ? target : (kept >= 0 ? kept : GetVertPosition());
    const bool useKept = target < 0 && kept >= 0;
    // Ten pixels of room stay below the last row.
    SetContentExtent(FContentWidth, FContentHeight + 10);
    if (y >= 0) {
      if (FVertBar && FHorzBar) {
        const int32_t p = FVertBar->Position();
        // A held position is restored as it was. A requested row scrolls the view just when it
        // lies outside the page: at position 100 with a page of 300, and 16 each for the
        // horizontal bar and the step, tops from 100 to 367 stay put and 368 scrolls.
        if (useKept) {
          FVertBar->SetPosition(y);
        } else if (y < p || y >= p + FVertBar->LargeChange - FHorzBar->height() - FVertBar->SmallChange) {
          FVertBar->SetPosition(y);
        } else {
          FVertBar->SetPosition(p);
        }
      } else if (FStdVertBar && FStdHorzBar) {
        const int32_t p = FStdVertBar->Position();
        const int32_t large = FStdVertBar->LargeChange;
        const int32_t step = FStdVertBar->SmallChange;
        if (useKept) {
          FStdVertBar->SetPosition(y);
        } else if (y < p || (y >= p + large - step &&
                             (FStdHorzBar->isHidden() || y >= p + large - FStdHorzBar->height() - step))) {
          FStdVertBar->SetPosition(y);
        }
      }
    }
    if (FPaintBox) FPaintBox->update();
    FRemeasure = false;
  } catch (...) {}
  // Emptied after a failed pass as well, so a later one does not follow these nodes again.
  toggled_.clear();
}

// Extends the table by rows added at the end, so filling a long tree in portions does not measure
// it anew each time. The checks come before any change, so a refusal leaves the table as it was.
// The list's address is not compared, since push_back may have moved its memory.
bool TQLTreeView::RelayoutAppended(size_t appended, TCanvas& canvas, const tPATTRsize& attrs) {
  TRowTops& t = rowTops_;
  const size_t count = FFlatList.size();
  if (appended == 0 || appended > count || !toggled_.empty() || FRemeasure || FShowNode || FTopNode) return false;
  // Valid for the nodes before the new ones, which now make the end of the list.
  if (!t.Valid || t.FlatSize != count - appended || t.Root != FRoot || !FRoot || t.TopNode != FTopNode ||
      t.RootVisible != FRoot->FVisible || t.LoadOnExpand != FLoadOnExpand || t.ShowButtons != FShowButtons ||
      t.Version != rowsVersion_)
    return false;
  const auto first = FFlatList.begin() + static_cast<std::ptrdiff_t>(count - appended);
  const auto isNew = [&](const TQLTreeNode* node) { return std::find(first, FFlatList.end(), node) != FFlatList.end(); };
  // A first child sets FHasChildren on its parent, and MeasureRow may then count the open icon's
  // width in a row that was measured without it.
  for (auto it = first; it != FFlatList.end(); ++it) {
    const TQLTreeNode* node = *it;
    // Leaves below nodes already there, each parent with a child before: a new parent, or
    // a parent's first child, changes rows measured already.
    if (!node->FParent || !node->FChildren.empty() || isNew(node->FParent) || isNew(node->FParent->FChildren.front()))
      return false;
  }
  for (size_t i = count - appended; i < count; ++i) {
    TQLTreeNode* node = FFlatList[i];
    // A row when every node above it is open, as VisitRows walks.
    bool shows = node->FVisible;
    if (!FLoadOnExpand)
      for (const TQLTreeNode* up = node->FParent; up && shows; up = up->FParent) shows = up->FExpanded;
    if (!shows) continue;
    // Positions are added in rising order, which keeps the index sorted for the binary searches in
    // RelayoutToggled.
    t.Index.push_back(static_cast<uint32_t>(i));
    t.Top.push_back(t.ContentHeight);
    const int32_t right = MeasureRow(node, canvas, attrs, node->FExpanded);
    if (node->FRowHeight > t.LargestRow) {
      t.LargestRow = node->FRowHeight;
      t.TallestRows = 0;
    }
    if (node->FRowHeight == t.LargestRow) ++t.TallestRows;
    t.ContentHeight += node->FRowHeight;
    if (right > t.ContentWidth) {
      t.ContentWidth = right;
      t.WidestRows = 0;
    }
    if (right == t.ContentWidth) ++t.WidestRows;
  }
  return true;
}

// The version rises with each toggle while the list stops at 64. After 70 toggles the gap is 70
// against 64 entries, and that mismatch makes RelayoutToggled refuse, so no toggle is lost.
void TQLTreeView::NoteToggled(TQLTreeNode* node) {
  ++rowsVersion_;
  // Past a few, a whole pass costs no more than following each.
  if (toggled_.size() < 64) toggled_.push_back(node);
}

// Returns the right edge of the row and fills in its height on the way. Zero means not measured
// yet, so known rows cost no text measuring. The open state is a parameter, not read from the
// node, so RelayoutToggled can ask for the width the row had before its toggle.
int32_t TQLTreeView::MeasureRow(TQLTreeNode* node, TCanvas& canvas, const tPATTRsize& attrs, bool expanded) {
  if (FRemeasure) node->FRowHeight = 0;
  if (node->FRowHeight == 0) {
    const TCaptionSize size = MeasureCaption(canvas, node->FCaption, attrs);
    node->FTextHeight = size.Height;
    if (node->FTextWidth == 0) node->FTextWidth = size.Width;
    // The tallest of text, icon and 13 pixels wins: text of 16 with an icon of 20 gives a row of
    // 20.
    int32_t row = std::max(size.Height, 13);
    if (const TQLBitmap* icon = node->StateIcon()) row = std::max(row, icon->Height());
    node->FRowHeight = row;
  }
  int32_t x = CaptionStart(node);
  if (const TQLBitmap* icon = expanded && node->FHasChildren ? node->FOpenIcon : node->FClosedIcon) x += icon->Width();
  // The width can be unknown while the height is kept, so it has its own check.
  if (node->FTextWidth == 0) node->FTextWidth = MeasureCaption(canvas, node->FCaption, attrs).Width;
  return x + node->FTextWidth;
}

// For each toggled node, replaces the block of rows below it with those that show now and moves
// the later tops. It may return false with the table partly changed, so the caller must follow a
// refusal with a whole pass.
bool TQLTreeView::RelayoutToggled(TCanvas& canvas, const tPATTRsize& attrs) {
  TRowTops& t = rowTops_;
  if (toggled_.empty() || FRemeasure || FShowNode || FLoadOnExpand) return false;
  // Valid in all but the version, and every change since was one of the toggles.
  if (!t.Valid || t.FlatSize != FFlatList.size() || t.FlatData != FFlatList.data() || t.Root != FRoot ||
      t.TopNode != FTopNode || !FRoot || t.RootVisible != FRoot->FVisible || t.LoadOnExpand != FLoadOnExpand ||
      t.ShowButtons != FShowButtons || rowsVersion_ - t.Version != toggled_.size())
    return false;
  std::vector<uint32_t>& index = t.Index;
  std::vector<int32_t>& tops = t.Top;
  TQLTreeNode* const* flat = FFlatList.data();
  const size_t count = FFlatList.size();
  std::vector<uint32_t> rows;
  std::vector<int32_t> rowTops;
  for (size_t k = 0; k < toggled_.size(); ++k) {
    TQLTreeNode* node = toggled_[k];
    if (std::find(toggled_.begin(), toggled_.begin() + static_cast<std::ptrdiff_t>(k), node) !=
        toggled_.begin() + static_cast<std::ptrdiff_t>(k))
      continue;  // its rows were brought up to date already
    const auto found = std::find(FFlatList.begin(), FFlatList.end(), node);
    if (found == FFlatList.end()) return false;
    const size_t at = static_cast<size_t>(found - FFlatList.begin());
    // The index rises, so the node's row is found by binary search; *row then has to be checked,
    // as lower_bound also stops at a later entry when the node is not a row.
    const auto row = std::lower_bound(index.begin(), index.end(), static_cast<uint32_t>(at));
    if (row == index.end() || *row != at) {
      // Not a row: nothing shows under it when a node above is closed; else a whole pass.
      bool hidden = false;
      for (const TQLTreeNode* up = node->FParent; up && !hidden; up = up->FParent) hidden = !up->FExpanded;
      if (!hidden) return false;
      continue;
    }
    const size_t p = static_cast<size_t>(row - index.begin());
    size_t end = at + 1;
    while (end < count && flat[end]->FLevel > node->FLevel) ++end;
    // The first row past the node's subtree. The rows between p and q are the ones that showed
    // under the node, and q equals the index size when the subtree reaches the end.
    const size_t q = static_cast<size_t>(std::lower_bound(index.begin() + static_cast<std::ptrdiff_t>(p) + 1, index.end(),
                                                          static_cast<uint32_t>(end)) -
                                         index.begin());
    const int32_t first = tops[p] + node->FRowHeight;
    const int32_t oldHeight = (q < index.size() ? tops[q] : t.ContentHeight) - first;
    // The rows that go: the widest and tallest among them are counted out.
    auto countOut = [&](int32_t right, int32_t height) {
      // The maximum itself is not lowered, as the next lower one is unknown here. With widths 100,
      // 100, 80, losing one 100 leaves a count of 1 and the maximum holds; losing both leaves 0,
      // which ends in a whole pass.
      if (right == t.ContentWidth) --t.WidestRows;
      if (height == t.LargestRow) --t.TallestRows;
    };
    auto countIn = [&](int32_t right, int32_t height) {
      if (right > t.ContentWidth) {
        t.ContentWidth = right;
        t.WidestRows = 0;
      }
      if (right == t.ContentWidth) ++t.WidestRows;
      if (height > t.LargestRow) {
        t.LargestRow = height;
        t.TallestRows = 0;
      }
      if (height == t.LargestRow) ++t.TallestRows;
    };
    for (size_t r = p + 1; r < q; ++r) {
      TQLTreeNode* gone = flat[index[r]];
      countOut(MeasureRow(gone, canvas, attrs, gone->FExpanded), gone->FRowHeight);
    }
    // The node's own row changes its icon.
    countOut(MeasureRow(node, canvas, attrs, !node->FExpanded), node->FRowHeight);
    // Counted out in the former state and in again in the present one, because the two icons may
    // differ in width.
    countIn(MeasureRow(node, canvas, attrs, node->FExpanded), node->FRowHeight);
    // The rows that show under it now, walked as VisitRows walks.
    rows.clear();
    rowTops.clear();
    int32_t y = first;
    if (node->FExpanded) {
      for (size_t i = at + 1; i < end;) {
        TQLTreeNode* child = flat[i];
        // A child that is not visible takes no row, yet if it is open its own children are still
        // looked at.
        if (child->FVisible) {
          rows.push_back(static_cast<uint32_t>(i));
          rowTops.push_back(y);
          countIn(MeasureRow(child, canvas, attrs, child->FExpanded), child->FRowHeight);
          y += child->FRowHeight;
        }
        ++i;
        // Below a closed child nothing shows, so its deeper entries are passed over by level.
        if (!child->FExpanded)
          while (i < end && flat[i]->FLevel > child->FLevel) ++i;
      }
    }
    // Example: four rows of 16 have tops 0, 16, 32, 48, and the first node closes over two
    // children. The block from 16 was 32 high and is now empty, so the shift is -32, the last top
    // becomes 16 and the content height falls from 64 to 32.
    const int32_t shift = (y - first) - oldHeight;
    const auto from = static_cast<std::ptrdiff_t>(p + 1);
    const auto to = static_cast<std::ptrdiff_t>(q);
    // Old places are overwritten first, and just the difference is erased or inserted, so the tail
    // moves once. With two old rows and five new ones, two are overwritten and three inserted.
    if (rows.size() <= q - p - 1) {
      std::copy(rows.begin(), rows.end(), index.begin() + from);
      std::copy(rowTops.begin(), rowTops.end(), tops.begin() + from);
      index.erase(index.begin() + from + static_cast<std::ptrdiff_t>(rows.size()), index.begin() + to);
      tops.erase(tops.begin() + from + static_cast<std::ptrdiff_t>(rows.size()), tops.begin() + to);
    } else {
      const auto kept = static_cast<std::ptrdiff_t>(q - p - 1);
      std::copy(rows.begin(), rows.begin() + kept, index.begin() + from);
      std::copy(rowTops.begin(), rowTops.begin() + kept, tops.begin() + from);
      index.insert(index.begin() + to, rows.begin() + kept, rows.end());
      tops.insert(tops.begin() + to, rowTops.begin() + kept, rowTops.end());
    }
    // The splice is done, so the rows after the block now begin right behind the new ones; just
    // their tops move, as their positions in the flat list are unchanged.
    if (shift != 0)
      for (size_t r = p + 1 + rows.size(); r < tops.size(); ++r) tops[r] += shift;
    t.ContentHeight += shift;
    // The last of the widest or tallest rows went: the next is found by a whole pass.
    if (t.WidestRows <= 0 || t.TallestRows <= 0) return false;
  }
  return true;
}

void TQLTreeView::Resize() {
  // The base class goes first, so the button sizes and the layout below work on bars it has
  // already handled.
  TQLScrollPane::Resize();
  // Button lengths follow the skin pictures, by width on the horizontal bar and by height on the
  // vertical one. External bars are left as they are.
  if (FHorzBar && !FHorzBarExternal) {
    if (FHSBTop) FHorzBar->TButtonHeight = FHSBTop->Width();
    if (FHSBBottom) FHorzBar->BButtonHeight = FHSBBottom->Width();
  }
  if (FVertBar && !FVertBarExternal) {
    if (FVSBTop) FVertBar->TButtonHeight = FVSBTop->Height();
    if (FVSBBottom) FVertBar->BButtonHeight = FVSBBottom->Height();
  }
  UpdateView();
}
