/*
 * Shows the books' contents as a tree and opens the document of the chosen node. BuildToc creates
 * the top level; deeper levels are read by ExpandTocNode when a node opens, and opening one branch
 * closes the others. An overlay of text lines in the settings adds, changes or hides entries, and
 * a node's FPath is the key that ties it to its line, so the two must change together. Stepping,
 * key handling and syncing work on the tree's flat list of nodes in display order, whose positions
 * move with each expansion.
 */
#include "panes/contentspane.h"

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <set>

#include "core/busystrip.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/lists/contentshierarchy.h"
#include "panes/tocitemedit.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text_qt.h"
#include "shell/commandline.h"

namespace {

// Windows virtual key codes, the numbers in which TreeKeyDown receives its keys.
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;

// Strips blanks only, so tabs and line ends stay. For "  a b " the first kept position is 2 and
// the last 4, which gives 3 characters; a text of blanks alone becomes empty.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Decoded(const std::string& text) { return DecodeEntities(text, true); }

// A node whose children have not been read: it shows an expand box and opens on demand.
bool ClosedWithChildren(TQLTreeNode* node) { return node && node->FHasChildren && !node->IsExpanded(); }

// The overlay's change or deletion of the book-set item with key: icons, link and title
// replaced, or deleted set.
void ApplyItemEdit(const TStringList* overlay, const std::string& key, TQLDBItem& item, bool& deleted) {
  // Reset first, so a missing overlay, a missing line or an unreadable one leaves the item as the
  // books gave it and not deleted.
  deleted = false;
  if (!overlay) return;
  const int index = IndexOfTocKey(*overlay, key);
  std::string lineKey;
  TOverlayEntry entry;
  if (index < 0 || !ParseOverlayLine((*overlay)[index], lineKey, entry)) return;
  if (entry.Deleted) {
    deleted = true;
    return;
  }
  // Icons are taken over even when the line leaves them empty; ExpandTocNode then puts its default
  // pictures in their place.
  item.CollapsedIcon = entry.ClosedIcon;
  item.ExpandedIcon = entry.OpenIcon;
  item.LinkTarget = entry.File;
  item.Title = entry.Title;
}

// A line without "=" is its own key, as find then yields npos and substr returns the whole text.
std::string LineKey(const std::string& line) { return line.substr(0, line.find('=')); }

}  // namespace

// --- TQLTocButtons -------------------------------------------------------------------------

TQLTocButtons::TQLTocButtons(QWidget* owner, const TQLLanguage* language)
    : TFourButtonBar(owner, language,
                     {{{"Toc_Last", "Letzte Seite"},
                       {"Toc_Next",
                        "N\xE4"
                        "chste Seite"},
                       {"Toc_Prev", "Vorhergehende Seite"},
                       {"Toc_First", "Erste Seite"}}},
                     false) {}

// --- TQLInhalt -----------------------------------------------------------------------------

TQLInhalt::TQLInhalt(QWidget* owner, bool transparent, TContentsContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  FTree = new TQLTreeView(this, transparent, FContext.TreeHost);
  // Nodes are created without their children; FOnExpand below fetches them when a node opens.
  FTree->FLoadOnExpand = true;
  FTree->FTextColor = QColorToColor(palette().color(QPalette::WindowText));
  FTree->setFocusPolicy(Qt::StrongFocus);
  // Focus given to the panel goes to the tree, which is where the keys are handled.
  setFocusProxy(FTree);
  FTree->FOnExpand = [this](QObject* tree, TQLTreeNode* node) { ExpandTocNode(tree, node); };
  FTree->FOnSelect = [this](QObject* tree, TQLTreeNode* node) { NavigateTocNode(tree, node); };
  FTree->FOnKey = [this](QObject*, uint16_t& key, Qt::KeyboardModifiers shift) { TreeKeyDown(key, shift); };
  FTree->FOnPopup = [this](QObject* tree, TQLTreeNode* node) { TreePopup(tree, node); };
  FTree->FOnDragOver = [this](QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept) {
    TreeDragOver(sender, source, x, y, state, accept);
  };
  FTree->FOnDragDrop = [this](QObject* sender, QObject* source, int x, int y) { TreeDragDrop(sender, source, x, y); };
  // Files from the desktop are taken here, before the tree sees them.
  FTree->PaintBox()->installEventFilter(this);
  FTree->show();
  Resize();
}

TQLInhalt::~TQLInhalt() {
  // The nodes go while the members of this object still exist, because the tree's callbacks reach
  // them through the captured pointer.
  if (FTree) FTree->Clear(false);
}

void TQLInhalt::Resize() {
  TQLPanel::Resize();
  if (FTree) {
    const int border = BorderWidth();
    // The border is taken off on both sides: width 100 with border 1 leaves 98. A pane narrower
    // than its borders gets size 0 instead of a negative one.
    FTree->setGeometry(border, border, std::max(0, width() - 2 * border), std::max(0, height() - 2 * border));
  }
}

void TQLInhalt::SetFocusFrame(bool on) {
  FBlackFrame = on;
  update();
}

void TQLInhalt::PaneEnter() {
  if (FTree) FTree->SetFocus();
}

std::string TQLInhalt::Option(const char* name) const {
  // Without a lookup function the answer is empty, so every test against "1" fails and the
  // optional editing features stay off.
  return FContext.Option ? FContext.Option(name) : std::string();
}

std::string TQLInhalt::IconPath(const std::string& name) const {
  // A name with either kind of slash counts as a path and is used unchanged. A bare name is joined
  // to ImageDir with no separator added, so ImageDir has to end with one.
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return FContext.ImageDir + name;
}

// Gives null for a null node and for a node without item data, such as the root title node made in
// BuildToc. The item belongs to the node and is gone once the node or its FData is replaced.
TQLDBItem* TQLInhalt::ItemOf(const TQLTreeNode* node) {
  if (!node) return nullptr;
  auto* data = dynamic_cast<TTocItem*>(node->FData.get());
  return data ? data->Item.get() : nullptr;
}

bool TQLInhalt::HasDocument(const TQLDBItem* item) {
  // A link of blanks counts as none, and a reference does not count either, since its link names
  // another book and not a page.
  return item && !Trimmed(item->LinkTarget).empty() && !item->Reference;
}

int32_t TQLInhalt::FlatIndex(const TQLTreeNode* node) const { return FTree->IndexOf(node); }

// Goes forward in display order from node until an item with a document turns up, opening closed
// branches on the way. The item is passed in and out: the caller gives the start node's item and
// gets back the last one met, which may still lack a document when the list ends. With firstOnly
// the start node is opened at most and the walk stops there.
TQLTreeNode* TQLInhalt::WalkToDocument(TQLTreeView& tree, TQLTreeNode* node, const TQLDBItem*& item, bool firstOnly) {
  TQLTreeNode* current = node;
  for (;;) {
    if (HasDocument(item)) break;
    if (ClosedWithChildren(current)) current->Expand();
    if (firstOnly) break;
    // Looked up on each pass, since expanding inserts children and collapses other branches, which
    // shifts positions. After an expansion the next position holds the first child.
    const int32_t at = tree.IndexOf(current);
    if (at < 0 || tree.FFlatList.back() == current) break;
    current = tree.FFlatList[static_cast<size_t>(at) + 1];
    // A node without an item leaves the previous item in place.
    if (const TQLDBItem* next = ItemOf(current)) item = next;
  }
  return current;
}

bool TQLInhalt::IsLast(const TQLTreeNode* node) const {
  return !FTree->FFlatList.empty() && FTree->FFlatList.back() == node;
}

// FHasChildren is only a promise until the children are read, so the result tells whether there
// really are any. Callers use it to end a walk at a branch that turns out empty.
bool TQLInhalt::ExpandClosed(TQLTreeNode* node) {
  if (ClosedWithChildren(node)) node->Expand();
  return node && !node->FChildren.empty();
}

void TQLInhalt::SetButtonBars(const std::vector<TQLTocButtons*>& bars) {
  // Kept for UpdateButtons, which enables and disables the buttons of these bars.
  ButtonBars = bars;
  BindStepBars(this, bars);
}

TQLTreeNode* TQLInhalt::AddTocNode(TQLTreeNode* parent, std::unique_ptr<TQLDBItem> item, const std::string& caption,
                                   const std::string& key) {
  TQLTreeNode* node = FTree->AddChild(parent, true);
  node->FCaption = caption;
  node->FHint = caption;
  node->FPath = key;
  node->FExpanded = false;
  // A node without a parent is the root, and the layout decides whether it is shown.
  if (!parent) node->FVisible = ShowRoot;
  if (item) node->FData = std::make_unique<TTocItem>(std::move(item));
  return node;
}

void TQLInhalt::BuildToc(const std::string& title) {
  // An empty title keeps the one set earlier, so the tree can be rebuilt without naming it again.
  if (!title.empty()) RootTitle = title;
  const std::string rootTitle = RootTitle;
  FTree->SetBackColor(Color());
  const TColor fontColor = QColorToColor(palette().color(QPalette::WindowText));
  const TCanvasFont paneFont = CanvasFontOf(font(), fontColor);
  FTree->SetTreeFont(&paneFont);
  FTree->FTextColor = fontColor;
  if (FTree->FRoot) FTree->Clear(false);
  if (!FContext.Books) return;

  // Parent -1 asks for the top level, here of all books together.
  TQLDBItemList items = FContext.Books->ReadChildsAllBooks(-1);
  // The other tree panes read this switch when they build their trees.
  if (FContext.Settings && items.size() < 2) FContext.Settings->FTocBookRoot = true;
  TQLTreeNode* root = nullptr;
  // A title node is needed only to hold several top-level items together. A single item becomes
  // the root itself further down.
  if (items.size() >= 2) {
    root = FTree->AddChild(nullptr, true);
    root->FCaption = Decoded(rootTitle);
    root->FHint = root->FCaption;
    root->SetOpenIcon(IconPath("BookO.gif"));
    root->SetClosedIcon(IconPath("BookC.gif"));
    root->FVisible = ShowRoot;
  }

  if (!TocLevelOne.empty()) {
    LogDebug("Init toclevelone:" + TocLevelOne);
    TQLDBItemList kept;
    for (auto& item : items) {
      // The level is looked for only when there is a title node, hence two or more items, and it
      // is compared with the raw title before entities are decoded. The first match is kept and
      // shown under the root title.
      if (!root || item->Title != TocLevelOne) continue;
      item->Title = rootTitle;
      kept.push_back(std::move(item));
      break;
    }
    items = std::move(kept);
    // The one entry kept becomes the root in place of the title node.
    FTree->Clear(false);
    root = nullptr;
    if (items.empty()) LogError("ACHTUNG: es gibt keine Ebene 1 Im Inhaltsbaum mit dem Namen \"" + TocLevelOne + "\"!");
  }

  const TStringList* overlay = Overlay();
  // An empty overlay is treated like none, so the tests below need only look at the pointer.
  if (overlay && overlay->Empty()) overlay = nullptr;
  // When the tree has no root yet, the first entry added becomes it, and everything after it hangs
  // below.
  const auto addEntries = [&](const std::vector<int>& lines) {
    for (int index : lines)
      if (TQLTreeNode* node = AddEntryNode(root, index, -2, true); node && !root) root = node;
  };
  if (overlay) addEntries(LeadingTopLevelEntries(*overlay));
  for (auto& owned : items) {
    TQLDBItem& item = *owned;
    const std::string key = std::to_string(item.ItemID) + ".0";
    bool deleted = false;
    ApplyItemEdit(overlay, key, item, deleted);
    if (!deleted) {
      // Overlay entries below an item turn it into a branch even when the books give it no
      // children. ShownAsTopic has to be cleared as well, because it would suppress the expand
      // box.
      if (overlay && HasKeyBelow(*overlay, key, 2)) {
        item.HasChildren = 1;
        item.ShownAsTopic = 0;
      }
      const std::string caption = Decoded(item.Title);
      const bool withChildren = item.HasChildren && !item.ShownAsTopic;
      // A heading opens no page of its own. A branch that does have a page gets the TBook
      // pictures, so the two can be told apart.
      const bool heading = item.LinkTarget.empty() || item.Reference;
      TQLTreeNode* node = AddTocNode(root, std::move(owned), caption, key);
      if (!root) root = node;
      if (!withChildren) {
        node->SetClosedIcon(IconPath("Topic.gif"));
        node->SetOpenIcon(IconPath("Topic.gif"));
      } else {
        node->SetClosedIcon(IconPath(heading ? "BookC.gif" : "TBookC.gif"));
        node->SetOpenIcon(IconPath(heading ? "BookO.gif" : "TBookO.gif"));
        node->FHasChildren = true;
      }
    }
    // Runs for a deleted item too, so entries placed behind it stay in the tree.
    if (overlay) addEntries(FollowingEntries(*overlay, key));
  }
}

// Closes every open branch that is not on the path from node up to the root. For a node B inside
// A, the nodes B, A and the root are kept. The first entry of the flat list is never tested and so
// stays open.
void TQLInhalt::CollapseOthers(TQLTreeNode* node) {
  std::set<const TQLTreeNode*> keep;
  for (const TQLTreeNode* up = node; up; up = up->FParent) keep.insert(up);
  auto& flat = FTree->FFlatList;
  // Collapsing erases only entries after i, so indexes up to i stay valid.
  for (size_t i = 1; i < flat.size(); ++i) {
    TQLTreeNode* other = flat[i];
    if (other->FHasChildren && !keep.count(other) && other->IsExpanded()) other->Collapse();
  }
  FTree->UpdateView();
}

void TQLInhalt::ExpandTocNode(QObject* /*tree*/, TQLTreeNode* node) {
  if (!node) return;
  // Comes first because it shortens the flat list; the size taken below must be that of the list
  // after collapsing.
  CollapseOthers(node);
  const TQLDBItem* nodeItem = ItemOf(node);
  const TStringList* overlay = Overlay();
  if (overlay && overlay->Empty()) overlay = nullptr;
  auto& flat = FTree->FFlatList;
  // Whatever lies from this position on when the reading is done is a new child, and is moved
  // behind the node at the end.
  const size_t before = flat.size();
  // These entries stand before the children from the books; those added after the loop stand
  // behind them. The order of the calls is the order on screen.
  if (nodeItem && overlay)
    for (int index : ChildEntries(*overlay, node->FPath, true)) AddEntryNode(node, index, -2, false);
  // An entry of the overlay has no children in the books.
  if (const TQLDBItem* item = nodeItem; item && FContext.Books && !node->FDraggable) {
    TBookSet& books = *FContext.Books;
    std::string book = item->BookKey;
    int32_t parentId = item->ItemID;
    // A reference shows the contents of another book. One with its own title lists that book's top
    // level, parent -1; one without starts at parent 0, and falls back to the top level when
    // nothing is there.
    if (item->Reference) {
      books.ResolveBookReference(item->BookKey, item->LinkTarget, book);
      parentId = item->OwnTitle ? -1 : 0;
    }
    TQLDBItemList children = books.ReadChilds(book, parentId);
    if (children.empty() && !item->OwnTitle && parentId == 0) children = books.ReadChilds(book, -1);

    // Children are appended to the flat list and moved behind the node in one step, as a
    // node with many children placed one by one would cost a search each.
    for (auto& owned : children) {
      TQLDBItem& child = *owned;
      const std::string key = node->FPath + "." + std::to_string(child.ItemID) + ".0";
      bool deleted = false;
      ApplyItemEdit(overlay, key, child, deleted);
      // Adds the overlay entries placed after this child. It is shared by the deleted and the
      // shown case, since a deleted child still marks the place of its followers.
      const auto following = [&] {
        if (overlay)
          for (int index : FollowingEntries(*overlay, key)) AddEntryNode(node, index, item->ItemID, false);
      };
      if (deleted) {
        following();
        continue;
      }
      if (child.Hidden) continue;
      std::string caption = Decoded(child.Title);
      // A reference without its own title borrows the title of the first top-level item of the
      // book it refers to.
      if (child.Reference && !child.OwnTitle) {
        std::string other;
        books.ResolveBookReference(child.BookKey, child.LinkTarget, other);
        TQLDBItemList top = books.ReadChilds(other, -1);
        caption = top.empty() ? std::string() : Decoded(top.front()->Title);
      }
      // The link stands in for a missing title; a child with neither is left out.
      if (caption.empty()) caption = child.LinkTarget;
      if (caption.empty()) continue;
      bool withChildren = child.HasChildren && !child.ShownAsTopic;
      // Decided before the icons are chosen, because a child that only the overlay fills must look
      // like a branch too.
      if (overlay && HasKeyBelow(*overlay, key, 0)) {
        child.HasChildren = 1;
        child.ShownAsTopic = 0;
        withChildren = true;
      }
      const bool heading = child.LinkTarget.empty() || child.Reference;
      // The item's own icons win over the defaults. A child with a page, children and no icons
      // gets TBookO.gif when open and TBookC.gif when closed.
      std::string open = child.ExpandedIcon, closed = child.CollapsedIcon, leaf = child.TopicIcon;
      const char* kind[3] = {"Topic.gif", "Topic.gif", "Topic.gif"};
      if (withChildren && heading) kind[0] = "BookO.gif", kind[1] = "BookC.gif", kind[2] = "BookC.gif";
      if (withChildren && !heading) kind[0] = "TBookO.gif", kind[1] = "TBookC.gif", kind[2] = "TBookC.gif";
      if (open.empty()) open = kind[0];
      if (closed.empty()) closed = kind[1];
      if (leaf.empty()) leaf = kind[2];
      // Without children there is no open or closed state, so both show the leaf icon.
      if (!withChildren) open = closed = leaf;

      auto* added = new TQLTreeNode(FTree);
      // Since AddChild is bypassed, parent, level, the parent's child list and the flat list all
      // have to be filled in here.
      added->FParent = node;
      added->FLevel = node->FLevel + 1;
      node->FChildren.push_back(added);
      flat.push_back(added);
      added->FCaption = caption;
      added->FHint = caption;
      added->FPath = key;
      added->FExpanded = false;
      added->FHasChildren = withChildren;
      added->SetClosedIcon(IconPath(closed));
      added->SetOpenIcon(IconPath(open));
      added->FData = std::make_unique<TTocItem>(std::move(owned));
      following();
    }
  }
  if (nodeItem && overlay)
    for (int index : ChildEntries(*overlay, node->FPath, false)) AddEntryNode(node, index, -2, false);
  if (flat.size() > before) {
    node->FHasChildren = true;  // as the tree's own AddChild marks a parent
    const int32_t at = FlatIndex(node);
    // Moves the appended block behind its parent. With the list R A B C and A opened to x and y,
    // the list is R A B C x y, before is 4 and A is at 1; rotating from position 2 gives R A x y B
    // C.
    if (at >= 0) std::rotate(flat.begin() + at + 1, flat.begin() + static_cast<std::ptrdiff_t>(before), flat.end());
  }
  // Open only while it has children, as the tree counts it.
  node->FExpanded = !node->FChildren.empty();
  FTree->MakeNodeVisible(node);
  FTree->UpdateView();
  UpdateButtons();
}

void TQLInhalt::Select(QObject* /*sender*/, TQLTreeNode* /*node*/, const TQLDBItem* item) {
  // The item must not be null. Without an opener in the context the choice has no effect beyond
  // the tree.
  if (FContext.Opener) FContext.Opener->OpenLink(this, item->BookKey, Target, item, item->LinkTarget);
}

// A null node stands for the current selection. The sender tells a click in the tree from a call
// by the stepping and syncing code, which passes null. A node without a document leads on to the
// next one that has one, unless NoWalk is set.
void TQLInhalt::NavigateTocNode(QObject* sender, TQLTreeNode* node) {
  if (!node) node = FTree->FSelected;
  if (node) {
    if (const TQLDBItem* item = ItemOf(node); HasDocument(item)) {
      Select(sender, node, item);
      UpdateButtons();
      return;
    }
    if (NoWalk) return;
    if (FlatIndex(node) >= 0) {
      const TQLDBItem* item = ItemOf(node);
      // Only clicks obey the option. Stepping ignores it and goes on until a document is found.
      const bool clickOnly = sender && Option(Opt::NAVIGATETOCLIKEHTML) == "1";
      TQLTreeNode* current = WalkToDocument(*FTree, node, item, clickOnly);
      // The selection moves only when the walk ended at an item with a link; otherwise it stays on
      // the heading.
      if (item && !Trimmed(item->LinkTarget).empty()) {
        FTree->SetSelected(current);
        FTree->UpdateView();
        Select(sender, current, item);
      }
    }
  }
  UpdateButtons();
}

void TQLInhalt::GoFirst() {
  // The root may be hidden, so the start is the first node that can be seen. If that is a heading,
  // NavigateTocNode goes on to its first document.
  FTree->SetSelected(FTree->GetFirstVisibleNode());
  FTree->UpdateView();
  NavigateTocNode(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLInhalt::GoNext() {
  TQLTreeNode* selected = FTree->FSelected;
  // Opened first, so that its first child is the next entry. This has to precede the test for the
  // last entry, which an expansion can change.
  if (selected && selected->FHasChildren) ExpandClosed(selected);
  if (FTree->FFlatList.empty() || (selected && IsLast(selected))) return;
  // Without a selection -1 plus 1 selects the first entry of the list.
  const int32_t at = selected ? FlatIndex(selected) : -1;
  FTree->SetSelected(FTree->FFlatList[static_cast<size_t>(at + 1)]);
  FTree->UpdateView();
  NavigateTocNode(nullptr, FTree->FSelected);
  UpdateButtons();
}

// Going back must enter branches from their end, and a closed branch has no known end until it is
// read. So the branch above is opened and the search goes on at its last child, until a document
// or the top of the list is reached.
void TQLInhalt::GoPrev() {
  TQLTreeNode* selected = FTree->FSelected;
  const auto& flat = FTree->FFlatList;
  int32_t i = FlatIndex(selected);
  if (i < 1) return;
  if (ClosedWithChildren(flat[static_cast<size_t>(i) - 1])) {
    flat[static_cast<size_t>(i) - 1]->Expand();
    // The children now lie between that branch and the selection. With R A B and B selected, i is
    // 2; once A has opened to x and y the list is R A x y B, i is 4 and the candidate is y.
    i = FlatIndex(selected);
  }
  if (i < 1) return;
  TQLTreeNode* candidate = flat[static_cast<size_t>(i) - 1];
  // Each expansion goes on at the last child; one that yields none is the candidate.
  for (;;) {
    i = FlatIndex(candidate);
    // A candidate with a document is taken as it is, even when it is a closed branch. At position
    // 1 or above there is nothing further to look for.
    if (i <= 1 || HasDocument(ItemOf(candidate))) break;
    if (ClosedWithChildren(candidate)) {
      if (!ExpandClosed(candidate)) break;
      candidate = candidate->LastChild();
      continue;
    }
    TQLTreeNode* before = flat[static_cast<size_t>(i) - 1];
    if (ClosedWithChildren(before)) {
      candidate = ExpandClosed(before) ? before->LastChild() : before;
      if (candidate == before) break;
      continue;
    }
    candidate = before;
  }
  FTree->SetSelected(candidate);
  FTree->UpdateView();
  NavigateTocNode(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLInhalt::GoLast() {
  auto& flat = FTree->FFlatList;
  if (flat.empty()) return;
  // Each expansion puts the new last child at the end of the list, so this descends level by
  // level.
  TQLTreeNode* last = flat.back();
  // An expansion that yields no children ends the walk there.
  while (ClosedWithChildren(last) && ExpandClosed(last)) last = flat.back();
  FTree->SetSelected(last);
  FTree->UpdateView();
  NavigateTocNode(nullptr, FTree->FSelected);
  UpdateButtons();
}

// First and Prev share one state, Next and Last the other. Nothing selected turns both off, and
// the callers run this after each change of selection or expansion.
void TQLInhalt::UpdateButtons() {
  if (ButtonBars.empty()) return;
  TQLTreeNode* selected = FTree->FSelected;
  const auto& flat = FTree->FFlatList;
  bool back = true, forward = true;
  if (!selected) {
    back = forward = false;
  } else if (selected == FTree->FRoot || FlatIndex(selected) <= 1) {
    back = false;
    // At the root or the entry right below it there is no step back; forward needs a second entry
    // in the list.
    forward = flat.size() >= 2;
  } else if (IsLast(selected)) {
    // The last entry still leads on while it is a closed branch, because GoNext would open it.
    forward = ClosedWithChildren(selected);
  }
  for (TQLTocButtons* bar : ButtonBars) {
    if (!bar) continue;
    try {
      bar->First->SetButtonEnabled(back);
      bar->Prev->SetButtonEnabled(back);
      bar->Next->SetButtonEnabled(forward);
      bar->Last->SetButtonEnabled(forward);
    } catch (...) {}
  }
}

// The key is passed by reference and set to 0 once Home, End, Up or Down has been handled. Left
// and Right only close or open the selected branch and leave the key as it is.
void TQLInhalt::TreeKeyDown(uint16_t& key, Qt::KeyboardModifiers /*shift*/) {
  TQLTreeNode* selected = FTree->FSelected;
  switch (key) {
    case VK_END:
      GoLast();
      PaneEnter();
      key = 0;
      break;
    case VK_HOME:
      GoFirst();
      PaneEnter();
      key = 0;
      break;
    case VK_LEFT:
      // The root is exempt, as closing it would hide the whole tree.
      if (selected && selected != FTree->FRoot && selected->IsExpanded()) {
        selected->Collapse();
        FTree->UpdateView();
        UpdateButtons();
      }
      break;
    case VK_RIGHT:
      if (ClosedWithChildren(selected)) {
        selected->Expand();
        FTree->UpdateView();
        UpdateButtons();
      }
      break;
    case VK_UP:
    case VK_DOWN: {
      const int32_t at = FlatIndex(selected);
      const int32_t to = key == VK_UP ? at - 1 : at + 1;
      if (selected && at >= 0 && to >= 0 && to < static_cast<int32_t>(FTree->FFlatList.size())) {
        FTree->SetSelected(FTree->FFlatList[static_cast<size_t>(to)]);
        FTree->UpdateView();
        // An arrow key moves by exactly one entry. Without this switch NavigateTocNode would run
        // on from a heading to the next document, and the headings could not be reached by key.
        NoWalk = true;
        try {
          NavigateTocNode(nullptr, FTree->FSelected);
        } catch (...) {
          // Cleared on failure too, or later steps would stop at headings.
          NoWalk = false;
          throw;
        }
        NoWalk = false;
        UpdateButtons();
      }
      // The focus is put back on the tree, so the next arrow key arrives here even if opening the
      // page moved it.
      PaneEnter();
      key = 0;
      break;
    }
    default: break;
  }
}

// The root is opened and selected, then navigated to, so a root without a page leads to the first
// document below it. With nothing selected GoNext takes the first entry, or returns on an empty
// tree.
void TQLInhalt::ShowFirstPage() {
  if (TQLTreeNode* root = FTree->FRoot) {
    root->Expand();
    FTree->SetSelected(root);
  }
  UpdateButtons();
  FTree->UpdateView();
  if (TQLTreeNode* selected = FTree->FSelected) {
    if (selected->FHasChildren) ExpandClosed(selected);
    NavigateTocNode(nullptr, FTree->FSelected);
  } else {
    GoNext();
  }
}

void TQLInhalt::SyncTocToDocument(const std::string& bookKey, int32_t siteId) {
  TQLTreeNode* before = FTree->FSelected;
  // Already on the document: returning here keeps the branches as they are, where an expansion
  // would collapse others.
  if (const TQLDBItem* item = ItemOf(before); item && item->SiteID == siteId && item->BookKey == bookKey) return;
  if (!FContext.Books || !FTree->FRoot) return;
  TStringList hits;
  hits.Add(bookKey + "/" + std::to_string(siteId));
  TQLDBItemList chain = FContext.Books->ReadItemTree(hits, true, false);
  if (chain.empty()) return;

  // The chain is followed downwards from the root. A link that matches no child leaves the node
  // where it is, and the next link is tried among the same children.
  TQLTreeNode* current = FTree->FRoot;
  for (auto& link : chain) {
    // The same fallback as for captions in ExpandTocNode, so that an untitled item can still be
    // matched by its caption.
    std::string title = link->Title.empty() ? link->LinkTarget : link->Title;
    title = Decoded(title);
    if (ClosedWithChildren(current)) current->Expand();
    for (TQLTreeNode* child : current->FChildren) {
      const TQLDBItem* item = ItemOf(child);
      // Item ids count within a book: the added books' ids repeat the main book's.
      const bool match = item && item->ItemID > 0 ? item->ItemID == link->ItemID && item->BookKey == link->BookKey
                                                  : child->FCaption == title;
      if (match) {
        current = child;
        break;
      }
    }
  }
  // When no link matched, an existing selection is kept instead of jumping to the root.
  if (current != FTree->FRoot || !before) FTree->SetSelected(current);
  FTree->UpdateView();
  UpdateButtons();
}

void TQLInhalt::SyncTocToLink(const std::string& bookKey, std::string link) {
  // Cuts the book key and the separator behind it: "mainbook/mainbook/a.htm" loses 17 plus 1
  // characters and becomes "a.htm". The minimum covers a link that is the bare key.
  if (!bookKey.empty() && link.rfind(bookKey, 0) == 0) link.erase(0, std::min(link.size(), bookKey.size() + 1));
  if (!FContext.Books || !FTree->FRoot) return;
  TQLTreeNode* before = FTree->FSelected;
  TStringList links;
  links.Add(bookKey + "/" + link);
  TQLDBItemList chain = FContext.Books->ReadItemTreeFromLinks(links, true, false);
  if (chain.empty()) return;

  TQLTreeNode* current = FTree->FRoot;
  // With a hidden root the first link of the chain is passed over. Matching goes by caption alone,
  // so among children with equal titles the first is taken.
  for (size_t i = FTree->FRoot->FVisible ? 0 : 1; i < chain.size(); ++i) {
    const std::string title = Decoded(chain[i]->Title);
    if (ClosedWithChildren(current)) current->Expand();
    for (TQLTreeNode* child : current->FChildren)
      if (child->FCaption == title) {
        current = child;
        break;
      }
  }
  const bool rootWithoutPage = !HasDocument(ItemOf(FTree->FRoot));
  // If nothing matched and the root has no page, an existing selection stays.
  if (!(current == FTree->FRoot && rootWithoutPage && before)) FTree->SetSelected(current);
  FTree->UpdateView();
  UpdateButtons();
}

// Steps forward from the current selection and runs the print or simulate command on each page it
// reaches, until the list ends or the user cancels. NavigateTocNode may skip headings, and the
// next round goes on from where it stopped.
void TQLInhalt::WalkAllPages(IPageWalkHost& mainWindow) {
  BeginBusy("Teste...", true);
  try {
    const bool printMode = HasArgumentPrefix(mainWindow.ProgramArguments(), "printall");
    const char* command = printMode ? "func_print(PRT_DOKUMENT)" : "func_print(SIMULATE)";
    for (;;) {
      TQLTreeNode* selected = FTree->FSelected;
      // Opened so that the step below enters the branch instead of passing it.
      if (selected && selected->FHasChildren) ExpandClosed(selected);
      auto& flat = FTree->FFlatList;
      if (!flat.empty() && !(selected && IsLast(selected))) {
        FTree->SetSelected(flat[static_cast<size_t>(FlatIndex(selected) + 1)]);
        FTree->UpdateView();
        UpdateBusy("Teste:" + FTree->FSelected->FCaption, true);
        NavigateTocNode(nullptr, FTree->FSelected);
        UpdateButtons();
        mainWindow.RepaintMain();
        mainWindow.RunAction(this, command);
      }
      if (FTree->FFlatList.empty() || IsLast(FTree->FSelected) || BusyCancelled()) break;
    }
  } catch (...) {
    // The busy display has to end on failure too, before the exception goes on.
    EndBusy();
    throw;
  }
  EndBusy();
}

void TQLInhalt::SetFont(const TCanvasFont* font) { SetPaneFont(*this, font); }

void TQLInhalt::HideTreeHint() {
  if (FTree) FTree->HideTreeHint();
}

// --- Editing the contents ------------------------------------------------------------------

TStringList* TQLInhalt::Overlay() const { return FContext.Settings ? &FContext.Settings->FDynamicToc : nullptr; }

void TQLInhalt::SaveOverlay() {
  // While a drag is under way the overlay is changed in several steps, and FHoldSave turns the
  // saves in between into no-ops.
  if (FHoldSave || !FContext.Settings) return;
  TTocKeyMoves moved;
  FContext.Settings->SaveDynamicToc(&moved);
  if (moved.empty()) return;
  // Another reader took these keys first: the entries live on at the keys the store gave them.
  SortOverlay(FContext.Settings->FDynamicToc);
  for (TQLTreeNode* node : FTree->FFlatList)
    for (const auto& [from, to] : moved)
      if (node->FPath == from) {
        node->FPath = to;
        // Each node is renamed once at most; otherwise moves from 1 to 2 and from 2 to 3 would
        // carry one node through both.
        break;
      }
}

std::string TQLInhalt::Text(const char* key, const char* defaultText) const {
  return GetText(FContext.Language, key, defaultText);
}

void TQLInhalt::SetupEntryNode(TQLTreeNode* node, const std::string& key, const TOverlayEntry& entry,
                               int32_t itemId) {
  node->FCaption = entry.Title;
  node->FHint = entry.Title;
  // This flag marks a node as coming from the overlay: ExpandTocNode then asks the books for no
  // children, and the popup menu offers editing and deletion.
  node->FDraggable = true;
  node->FPath = key;
  node->FExpanded = false;
  node->SetClosedIcon(IconPath(Trimmed(entry.ClosedIcon).empty() ? "NTopic.gif" : entry.ClosedIcon));
  node->SetOpenIcon(IconPath(Trimmed(entry.OpenIcon).empty() ? "NTopic.gif" : entry.OpenIcon));
  // The entry gets an item like those of the books, so that navigation and HasDocument treat both
  // alike.
  auto item = std::make_unique<TQLDBItem>();
  item->LinkTarget = entry.File;
  item->ItemID = itemId;
  if (const TStringList* overlay = Overlay(); overlay && HasKeyBelow(*overlay, key, 2)) {
    item->HasChildren = 1;
    item->ShownAsTopic = 0;
    node->FHasChildren = true;
  }
  node->FData = std::make_unique<TTocItem>(std::move(item));
}

// Returns null for a deleted or unreadable line. With intoFlat the tree places the node at once.
// Without it the node goes to the end of the flat list, parent must not be null, and the caller
// has to move it into place, as ExpandTocNode does with its rotation.
TQLTreeNode* TQLInhalt::AddEntryNode(TQLTreeNode* parent, int index, int32_t itemId, bool intoFlat) {
  const TStringList* overlay = Overlay();
  std::string key;
  TOverlayEntry entry;
  if (!overlay || !ParseOverlayLine((*overlay)[index], key, entry) || entry.Deleted) return nullptr;
  TQLTreeNode* node = nullptr;
  if (intoFlat) {
    node = FTree->AddChild(parent, true);
    if (!parent) node->FVisible = ShowRoot;
  } else {
    node = new TQLTreeNode(FTree);
    node->FParent = parent;
    node->FLevel = parent->FLevel + 1;
    parent->FChildren.push_back(node);
    FTree->FFlatList.push_back(node);
  }
  SetupEntryNode(node, key, entry, itemId);
  return node;
}

TQLTreeNode* TQLInhalt::ChildWithKey(TQLTreeNode* parent, const std::string& key) const {
  for (TQLTreeNode* child : parent->FChildren)
    if (child->FPath == key) return child;
  return nullptr;
}

// Brings the shown nodes into line with renumbered overlay keys, including those below a renamed
// one.
void TQLInhalt::RenameNodeKeys(const std::vector<std::pair<std::string, std::string>>& moves) {
  if (moves.empty()) return;
  for (TQLTreeNode* node : FTree->FFlatList) {
    for (const auto& [from, to] : moves) {
      if (node->FPath != from && !KeyBelow(node->FPath, from)) continue;
      node->FPath = to + node->FPath.substr(from.size());
      break;
    }
  }
}

void TQLInhalt::RemoveNode(TQLTreeNode* node) {
  // Read before the deletion, after which node must no longer be used. A parent that loses its
  // last child also loses its expand box.
  TQLTreeNode* parent = node->FParent;
  FTree->DeleteNode(node);
  if (parent && parent->FChildren.empty()) parent->FHasChildren = false;
  FTree->UpdateView();
}

// Adds a line to the overlay and the matching node to the tree, below node or right after it.
// Returns null when there is no overlay or node takes no entries. Callers must hold the returned
// pointer rather than an older one, since the branch may be read anew.
TQLTreeNode* TQLInhalt::AddTocEntry(TQLTreeNode* node, bool asChild, const std::string& file,
                                    const std::string& title, const std::string& closed, const std::string& open) {
  TStringList* overlay = Overlay();
  if (!node || !overlay) return nullptr;
  // The root title node has no item; entries added to it become added top-level entries.
  const bool titleNode = node == FTree->FRoot && !ItemOf(node);
  if (!ItemOf(node) && !titleNode) return nullptr;
  const std::string caption = Decoded(title);
  const bool heading = Trimmed(file).empty();
  // The defaults serve the display only; the overlay line gets the icons as they were passed, so
  // an empty one stays empty there.
  std::string openIcon = open, closedIcon = closed;
  if (openIcon.empty()) openIcon = heading ? "BookO.gif" : "NTopic.gif";
  if (closedIcon.empty()) closedIcon = heading ? "BookC.gif" : "NTopic.gif";

  std::string key;
  TQLTreeNode* added = nullptr;
  // The root has no siblings, so an entry meant to follow it becomes its child.
  if (asChild || node == FTree->FRoot || !node->FParent) {
    key = NewChildTocKey(*overlay, node->FPath);
    if (titleNode) added = FTree->InsertChild(node, nullptr, true);
  } else {
    TTocKeyMoves moves;
    // Making room may renumber later siblings. Their nodes must take the new keys at once, or they
    // would no longer find their lines.
    key = NextSiblingTocKey(*overlay, node->FPath, &moves);
    RenameNodeKeys(moves);
    added = FTree->InsertChild(node->FParent, node, true);
  }
  overlay->Add(key + "=" + FormatOverlayValue(closed, open, file, caption));
  SortOverlay(*overlay);
  SaveOverlay();
  // An outside file's words go into the dynamic-document index, so that a search finds
  // it. A relative name is a page of the books, never a file of the current folder.
  if (!heading && FContext.Books) {
    const std::string native = plat::NativePath(file);
    if (!native.empty() && native.front() == '/') FContext.Books->CreateDynDocIdx(file);
  }

  if (!added) {
    // The branch is read again with the overlay, so it shows what the next start shows.
    if (node->IsExpanded()) node->Collapse();
    node->FHasChildren = true;
    node->Expand();
    // The nodes below were created anew, so the entry is found by its key.
    added = ChildWithKey(node, key);
    FTree->UpdateView();
    return added;
  }
  added->FCaption = caption;
  added->FHint = caption;
  added->FDraggable = true;
  added->FPath = key;
  added->FExpanded = false;
  added->SetClosedIcon(IconPath(closedIcon));
  added->SetOpenIcon(IconPath(openIcon));
  added->FTextWidth = 0;
  auto item = std::make_unique<TQLDBItem>();
  item->LinkTarget = file;
  item->BookKey = "mainbook/mainbook";
  item->SiteID = -1;
  added->FData = std::make_unique<TTocItem>(std::move(item));
  FTree->UpdateView();
  return added;
}

void TQLInhalt::TreePopup(QObject* /*tree*/, TQLTreeNode* node) {
  if (Option(Opt::USEDYNTOC) != "1") {
    // With the feature switched off an earlier menu must go too.
    delete FTree->FPopupMenu;
    FTree->FPopupMenu = nullptr;
    return;
  }
  if (!node) node = FTree->FSelected;
  if (!node) {
    UpdateButtons();
    return;
  }
  // Built anew each time, as its commands depend on the node and on the authoring option.
  delete FTree->FPopupMenu;
  auto* menu = new QMenu(FTree);
  FTree->FPopupMenu = menu;
  const bool authoring = Option(Opt::EDITTOC) == "1";
  // Each command's text is looked up under its key, with the German wording as default. Using the
  // pane as context object ends the connection when the pane is destroyed.
  const auto add = [this](QMenu* into, const char* key, const char* text, void (TQLInhalt::*command)()) {
    QAction* action = into->addAction(plat::ToQString(Text(key, text)));
    action->setObjectName(key);
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
  };
  // A reader may change only entries of the overlay; in authoring mode items of the books can be
  // edited and deleted as well.
  if (node->FDraggable || authoring) {
    add(menu, "Toc_Popup_Edit", "Bearbeiten", &TQLInhalt::EditItemClick);
    add(menu, "Toc_Popup_Delete", "Element entfernen", &TQLInhalt::DeleteItemClick);
    menu->addSeparator();
  }
  QMenu* sub = menu->addMenu(plat::ToQString(Text("Toc_Popup_New", "&Neu")));
  sub->setObjectName("Toc_Popup_New");
  sub->menuAction()->setObjectName("Toc_Popup_New");
  add(sub, "Toc_Popup_NewHeading",
      "\xDC"
      "berschrif&t",
      &TQLInhalt::NewHeadingClick);
  add(sub, "Toc_Popup_NewItem", "&Dokument", &TQLInhalt::NewDocumentClick);
  if (authoring) {
    menu->addSeparator();
    add(menu, "Toc_Popup_Generate", "Fixiere Datenbank", &TQLInhalt::FixDatabaseClick);
  }
  UpdateButtons();
}

bool TQLInhalt::RunEditor(TFTocItemEdit& form) {
  if (IContentsEditHost* host = FContext.EditHost) return host->RunModal(&form) == QDialog::Accepted;
  return form.exec() == QDialog::Accepted;
}

namespace {

TFTocItemEdit::TModalRun FileDialogRunner(IContentsEditHost* host) {
  // Without a host the form gets an empty function. The host is captured as a plain pointer and so
  // must outlive the form.
  if (!host) return {};
  return [host](QWidget* window) { return host->RunModal(window); };
}

}  // namespace

// The new entry follows the selected node, or goes below it if that is the root. The symbols
// passed are only the editor's starting values.
void TQLInhalt::NewEntry(const char* closed, const char* open) {
  TQLTreeNode* node = FTree->FSelected;
  if (!node) return;
  TFTocItemEdit form(this, FContext.ImageDir, FileDialogRunner(FContext.EditHost));
  form.SetTitle({});
  form.SetDocument({});
  form.SetSymbols(closed, open);
  if (!RunEditor(form)) return;
  std::string closedSymbol, openSymbol;
  form.GetSymbols(closedSymbol, openSymbol);
  // The selection may have gone while the editor ran.
  if (FTree->FSelected != node) return;
  AddTocEntry(node, false, form.Document(), form.Title(), closedSymbol, openSymbol);
}

void TQLInhalt::NewHeadingClick() { NewEntry("BookC.gif", "BookO.gif"); }

void TQLInhalt::NewDocumentClick() { NewEntry("", ""); }

void TQLInhalt::EditItemClick() {
  TQLTreeNode* node = FTree->FSelected;
  TStringList* overlay = Overlay();
  if (!node || !overlay) return;
  const std::string key = node->FPath;
  int index = IndexOfTocKey(*overlay, key);
  bool appended = false;
  // An item of the books has no line until it is first edited. In authoring mode one is added with
  // its present link and caption to fill the editor, and it is removed again on cancel.
  if (!node->FDraggable && Option(Opt::EDITTOC) == "1" && index == -1) {
    const TQLDBItem* item = ItemOf(node);
    if (!item) return;  // the root title node is no entry of the books
    index = overlay->Add(key + "=" + FormatOverlayValue("", "", item->LinkTarget, node->FCaption));
    appended = true;
  }
  if (index == -1) return;
  std::string lineKey;
  TOverlayEntry entry;
  ParseOverlayLine((*overlay)[index], lineKey, entry);

  TFTocItemEdit form(nullptr, FContext.ImageDir, FileDialogRunner(FContext.EditHost));
  form.SetTitle(entry.Title);
  form.SetDocument(entry.File);
  form.SetSymbols(entry.ClosedIcon, entry.OpenIcon);
  const bool ok = RunEditor(form);
  // Looked up again, because the overlay may have changed while the editor was open and the old
  // index would then hit another line.
  index = IndexOfTocKey(*overlay, key);
  if (!ok) {
    if (appended && index >= 0) overlay->Delete(index);
    return;
  }
  if (index < 0 || FTree->IndexOf(node) < 0) return;
  std::string closed, open;
  form.GetSymbols(closed, open);
  const std::string caption = form.Title(), link = form.Document();
  node->FCaption = caption;
  node->FHint = caption;
  if (!closed.empty()) node->SetClosedIcon(IconPath(closed));
  if (!open.empty()) node->SetOpenIcon(IconPath(open));
  // Navigation reads the link from the item and not from the overlay, so both have to be changed.
  if (TQLDBItem* item = ItemOf(node)) item->LinkTarget = link;
  // The width kept for the old caption no longer fits.
  node->FTextWidth = 0;
  overlay->SetString(index, key + "=" + FormatOverlayValue(closed, open, link, caption));
  SaveOverlay();
  FTree->UpdateView();
}

void TQLInhalt::DeleteItemClick() {
  TQLTreeNode* node = FTree->FSelected;
  TStringList* overlay = Overlay();
  if (!node || !overlay) return;
  // Without a host there is nobody to ask, and the answer is no. The callers test it last, so the
  // question appears only when the deletion could go ahead.
  const auto confirmed = [&] {
    const std::string question = node->FHasChildren
                                     ? Text("TocSub_Delete",
                                            "M\xF6"
                                            "chten Sie den gew\xE4"
                                            "hlten Eintrag und die Untereintr\xE4"
                                            "ge wirklich entfernen?")
                                     : Text("Toc_Delete",
                                            "M\xF6"
                                            "chten Sie den gew\xE4"
                                            "hlten Eintrag wirklich entfernen?");
    return FContext.EditHost && FContext.EditHost->Confirm(question);
  };
  const std::string key = node->FPath;
  // An item of the books cannot be taken out of them, so a "deleted" line hides it whenever the
  // tree is read. An edit made earlier is overwritten by it.
  if (!node->FDraggable) {
    if (Option(Opt::EDITTOC) != "1" || !ItemOf(node) || !confirmed()) return;
    if (const int index = IndexOfTocKey(*overlay, key); index >= 0)
      overlay->SetString(index, key + "=deleted");
    else
      overlay->Add(key + "=deleted");
    SaveOverlay();
    RemoveNode(node);
    return;
  }
  const TQLDBItem* item = ItemOf(node);
  if (!node->FParent || !item || IndexOfTocKey(*overlay, key) < 0 || !confirmed()) return;
  if (FContext.Books) FContext.Books->RemoveDynDocIdx(item->LinkTarget);
  // Removes the entry with everything below it and returns the removed lines, from which the
  // documents are taken out of the search index. The entry's own line is skipped, as its document
  // was handled just above.
  for (const std::string& line : RemoveTocSubtree(*overlay, key)) {
    std::string lineKey;
    TOverlayEntry entry;
    if (LineKey(line) == key || !ParseOverlayLine(line, lineKey, entry) || entry.Deleted) continue;
    if (FContext.Books) FContext.Books->RemoveDynDocIdx(entry.File);
  }
  SaveOverlay();
  RemoveNode(node);
}

std::string TQLInhalt::HierarchyFileName() const {
  const std::string dyn = FContext.Books ? FContext.Books->DynDataDir() : std::string();
  // An installed program's folder is not writable: the reader's data folder takes its place.
  const std::string folder =
      dyn.empty() ? plat::UserDataFolder() + "DynData/" : plat::NativePath(dyn) + "/";
  // The folder ends with a slash in either case, which FixDatabaseClick relies on when it cuts the
  // folder off the name.
  return folder + "mainbook.xml";
}

void TQLInhalt::FixDatabaseClick() {
  if (Option(Opt::EDITTOC) != "1" || !FContext.Books) return;
  BeginBusy("Teste...", true);
  try {
    const std::string file = HierarchyFileName();
    plat::CreateFolders(file.substr(0, file.rfind('/') + 1));
    // Stands in when there is no overlay, as the call takes a list and not a pointer.
    const TStringList empty;
    const TStringList* overlay = Overlay();
    SaveTocHierarchy(*FContext.Books, overlay ? *overlay : empty, file, RootTitle);
  } catch (...) {
    EndBusy();
    throw;
  }
  EndBusy();
}

void TQLInhalt::TreeDragOver(QObject* /*sender*/, QObject* /*source*/, int x, int y, TDragState /*state*/,
                             bool& accept) {
  accept = true;
  // The drop mark is placed by screen position, while the event gives one within the paint box.
  if (Option(Opt::USEDYNTOC) == "1") FTree->SetDropTargetAt(FTree->PaintBox()->mapToGlobal(QPoint(x, y)));
}

void TQLInhalt::TreeDragDrop(QObject* /*sender*/, QObject* source, int x, int y) {
  FTree->FDropTarget = nullptr;
  TStringList* overlay = Overlay();
  if (!overlay || source != FTree) return;
  const TTreeHit hit = FTree->HitTest(x, y);
  TQLTreeNode* drop = hit.Node;
  TQLTreeNode* dragged = FTree->FSelected;
  if (!drop || !dragged || drop == dragged) return;
  const std::string draggedKey = dragged->FPath;
  // Only a node with a line in the overlay can be moved, as the move consists of giving its lines
  // new keys.
  const int index = IndexOfTocKey(*overlay, draggedKey);
  if (index < 0) return;
  // Into its own subtree it cannot go; nor onto a node that takes no entries.
  for (const TQLTreeNode* up = drop; up; up = up->FParent)
    if (up == dragged) return;
  if (!ItemOf(drop) && drop != FTree->FRoot) return;
  std::string lineKey;
  TOverlayEntry entry;
  if (!ParseOverlayLine((*overlay)[index], lineKey, entry)) return;

  // The lines of the entry and of everything below it leave the overlay until the entry has
  // its new key, so no renumbering on the way can meet them; the overlay is stored once.
  FHoldSave = true;
  const std::vector<std::string> lines = RemoveTocSubtree(*overlay, draggedKey);
  // Has to be noted before RemoveNode destroys the node.
  const bool hadChildren = !dragged->FChildren.empty() || dragged->FHasChildren;
  RemoveNode(dragged);
  TQLTreeNode* added = nullptr;
  try {
    // The hit's Beyond flag decides between a child of the target and an entry after it.
    added = AddTocEntry(drop, hit.Beyond, entry.File, entry.Title, entry.ClosedIcon, entry.OpenIcon);
  } catch (...) {
    // Released on failure as well, or no later change would be saved.
    FHoldSave = false;
    throw;
  }
  FHoldSave = false;
  if (added) {
    for (const std::string& line : lines)
      if (LineKey(line) != draggedKey) overlay->Add(added->FPath + line.substr(draggedKey.size()));
  } else {
    // With no new entry made, the lines go back under their old keys.
    for (const std::string& line : lines) overlay->Add(line);
  }
  SortOverlay(*overlay);
  SaveOverlay();
  // The lines below were missing while the entry was added, so it is closed and opened again to
  // show them.
  if (added && hadChildren) {
    added->FHasChildren = true;
    if (added->IsExpanded()) added->Collapse();
    added->Expand();
  }
  FTree->UpdateView();
}

bool TQLInhalt::eventFilter(QObject* watched, QEvent* event) {
  if (FTree && watched == FTree->PaintBox()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
      // Valid for all three event types, since Qt derives the enter and move events from
      // QDropEvent.
      auto* drop = static_cast<QDropEvent*>(event);
      const QMimeData* data = drop->mimeData();
      if (!data) {
        if (type == QEvent::Drop) LogError("dataObj = nil");
        return TQLPanel::eventFilter(watched, event);
      }
      // The tree's own drags go on to the tree.
      if (data && data->hasUrls() && !TreeDragSource(data)) {
        const QPoint screen = FTree->PaintBox()->mapToGlobal(drop->position().toPoint());
        // A copy, so that the source keeps its files.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop) {
          FTree->FDropTarget = nullptr;
          // The drop is accepted either way, but files become entries only with the editable
          // contents switched on; links that are not local files are passed over.
          if (Option(Opt::USEDYNTOC) == "1") {
            std::vector<std::string> names;
            for (const QUrl& url : data->urls())
              if (url.isLocalFile()) names.push_back(plat::FromQString(url.toLocalFile()));
            DropFiles(names, screen);
          }
          FTree->PaintBox()->update();
        } else {
          FTree->SetDropTargetAt(screen);
        }
        // Handled here, so the tree does not get to see the event.
        return true;
      }
    } else if (type == QEvent::DragLeave) {
      FTree->FDropTarget = nullptr;
      FTree->PaintBox()->update();
    }
  }
  return TQLPanel::eventFilter(watched, event);
}

// After a single file the editor opens on the new entry, which has only the file name as its
// title. Several files are added without asking.
void TQLInhalt::DropFiles(const std::vector<std::string>& fileNames, QPoint screenPoint) {
  TQLTreeNode* made = nullptr;
  for (const std::string& name : fileNames) made = AddDroppedFile(name, screenPoint);
  if (fileNames.size() != 1 || !made) return;
  FTree->SetSelected(made);
  FTree->UpdateView();
  EditItemClick();
}

TQLTreeNode* TQLInhalt::AddDroppedFile(const std::string& fileName, QPoint screenPoint) {
  const TTreeHit hit = FTree->NodeAtScreenPos(screenPoint.x(), screenPoint.y());
  // The same rule as for a drag inside the tree: only nodes with an item, and the root, take
  // entries.
  if (!hit.Node || (!ItemOf(hit.Node) && hit.Node != FTree->FRoot)) return nullptr;
  return AddTocEntry(hit.Node, hit.Beyond, fileName, fileName, "", "");
}
