// Selecting text: the drag record becomes a range of words (node, word index) through the
// words the last draw passes recorded; the paint handlers paint the range marked over the
// page, so marking and unmarking are repaints of the boxes involved.

#include <QKeyEvent>
#include <algorithm>
#include <tuple>

#include "browser/browser.h"
#include "browser/tablepanel.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"

namespace {

// A null node or a non-element node gives false, so callers can pass a parent pointer that has run
// out. Passing the same code twice tests for that one code.
bool IsCode(const tQLXDomNode* node, uint16_t a, uint16_t b) {
  return node && node->Kind == nkElement && (node->Code == a || node->Code == b);
}

// Where a word was found: its node's place in document order and its index.
struct TFound {
  // A default record has no node, which SelectAll reads as nothing found yet.
  int32_t Place = -1;
  tQLXDomNode* Node = nullptr;
  int32_t Word = -1;
  // Document order: place 4, word 9 comes before place 5, word 0.
  bool operator<(const TFound& other) const {
    return Place != other.Place ? Place < other.Place : Word < other.Word;
  }
};

}  // namespace

// Packs a point into one number that sorts by line first, then by x: (900, 1) is below (5, 2). The
// bias of 2^31 keeps a negative x from borrowing from the y half. A negative y gives 0, so an end
// still at (-1, -1) sorts before the points of the content.
int64_t SelectionKey(int32_t x, int32_t y) {
  if (y < 0) return 0;
  return (static_cast<int64_t>(y) << 32) + (static_cast<int64_t>(x) + 0x80000000LL);
}

// Tests a rectangle against a range that flows like text. A rectangle wholly between y0 and y1 is
// in, whatever its x; one that crosses the start or end line is also judged by x. With the range
// (50, 10) to (80, 50), a word from y 5 to 20 is in when its right edge is at 90 and out when it
// is at 40. The last line serves a range that starts and ends within the same word height.
bool InSelectionRange(const TRect& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (r.Top >= y0 && r.Bottom <= y1) return true;
  const bool spansStart = r.Top <= y0 && y0 <= r.Bottom;
  const bool spansEnd = r.Top <= y1 && y1 <= r.Bottom;
  if (spansStart && r.Bottom <= y1 && r.Right >= x0) return true;
  if (spansEnd && r.Top >= y0 && r.Left <= x1) return true;
  return spansStart && spansEnd && r.Right >= x0 && r.Left < x1;
}

// --- The document's nodes in order ----------------------------------------------------------------

const std::vector<tQLXDomNode*>& TQLBrowser::Nodes() const {
  // Blocks of a long page join the tree after its first screen: the list follows them.
  if (FNodesRun != FLayoutRun || FNodesRest != FCentreRest.size() || (FNodes.empty() && FDocument)) {
    // A place is an index into this list, so a place taken before a rebuild must not be compared
    // with one taken after it. Keep the list and the map in step: the map is filled from the list
    // and answers NodeIndex without a search.
    FNodes = FDocument ? FDocument->Flatten() : std::vector<tQLXDomNode*>();
    FNodeIndex.clear();
    FNodeIndex.reserve(FNodes.size());
    for (size_t i = 0; i < FNodes.size(); ++i) FNodeIndex.emplace(FNodes[i], static_cast<int32_t>(i));
    FNodesRun = FLayoutRun;
    FNodesRest = FCentreRest.size();
  }
  return FNodes;
}

int32_t TQLBrowser::NodeIndex(const tQLXDomNode* node) const {
  if (!node) return -1;
  // Called for its side effect: it brings the map up to date before the lookup.
  Nodes();
  auto found = FNodeIndex.find(node);
  return found == FNodeIndex.end() ? -1 : found->second;
}

int32_t TQLBrowser::PlaceOf(const tQLXDomNode& node) const {
  const int32_t place = NodeIndex(&node);
  if (place >= 0) return place;
  // A node of the copy a print run lays out: its place in that copy is the original's.
  const tQLXDomNode* root = &node;
  while (root->Parent) root = root->Parent;
  // The copy's index is kept for as long as the same root is asked about, so its tree is not
  // flattened again for each node.
  if (root != FCopyRoot) {
    FCopyRoot = root;
    FCopyIndex.clear();
    int32_t i = 0;
    for (const tQLXDomNode* each : root->Flatten()) FCopyIndex.emplace(each, i++);
  }
  auto found = FCopyIndex.find(&node);
  return found == FCopyIndex.end() ? -1 : found->second;
}

std::vector<std::pair<TCanvas*, QWidget*>> TQLBrowser::ContentCanvases() const {
  std::vector<std::pair<TCanvas*, QWidget*>> result;
  if (FMainPaintBox) result.emplace_back(&FMainPaintBox->Canvas, FMainPaintBox);
  // Without a screen panel the panes lie on the browser itself, so the search starts there.
  QWidget* root = FScreenPanel ? static_cast<QWidget*>(FScreenPanel) : const_cast<TQLBrowser*>(this);
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (auto* box = dynamic_cast<TQLPaintBox*>(widget)) {
      // The main box is already first in the result. A box without a Tag shows no node:
      // ResetContent clears the Tag of boxes that outlive their document.
      if (box != FMainPaintBox && box->Tag) result.emplace_back(&box->Canvas, box);
    } else if (auto* table = dynamic_cast<TTableBox*>(widget)) {
      if (table->Tag) result.emplace_back(&table->Canvas, table);
    }
  }
  return result;
}

// --- Extending the drag record -----------------------------------------------------------------------

void TQLBrowser::ExtendSelection(QWidget* paintBox, int32_t x, int32_t y) {
  if (!paintBox) return;
  // The first point becomes the start and, a few lines down, the end as well. SelectRange returns
  // at once for two equal points, so a press without a move selects nothing.
  if (!FSelDrag) FSelDrag = tQLAbsPosRec{x, y, -1, -1, true};
  tQLAbsPosRec& drag = *FSelDrag;
  const int64_t start = SelectionKey(drag.StartX, drag.StartY);
  const int64_t end = SelectionKey(drag.EndX, drag.EndY);
  const int64_t point = SelectionKey(x, y);
  // A backward drag that passes the stored end turns forward again.
  if (end < point && !drag.Forward) drag.Forward = true;
  bool reset = false;
  bool resetEnd = false;
  if (point >= start && drag.Forward) {
    // The end has moved back. SelectRange by itself only moves the stored end later, so it must
    // drop the old one first: with the end stored at place 9, a new last word at place 7 would
    // otherwise change nothing.
    resetEnd = point < end;
    drag.EndX = x;
    drag.EndY = y;
  } else {
    drag.Forward = false;
    drag.StartX = x;
    drag.StartY = y;
    if (drag.EndX == -1) drag.EndX = x;
    if (drag.EndY == -1) drag.EndY = y;
    reset = true;
  }
  const tQLAbsPosRec now = drag;
  SelectRange(paintBox, reset, resetEnd, now.StartX, now.StartY, now.EndX, now.EndY);
}

// --- From points to the range ------------------------------------------------------------------------

void TQLBrowser::SelectRange(QObject*, bool reset, bool resetEnd, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // This comes before the resets, so equal points leave the stored range as it was.
  if (x0 == x1 && y0 == y1) return;
  const auto before = std::make_tuple(FSelStartNode, FSelStartWord, FSelEndNode, FSelEndWord);
  if (!FDocument) return;
  if (reset) {
    FSelStartNode = FSelEndNode = nullptr;
    FSelStartWord = FSelEndWord = -1;
  } else if (resetEnd) {
    FSelEndNode = nullptr;
    FSelEndWord = -1;
  }
  const int32_t scroll = FMainPane ? PaneScrollPosition(FMainPane) : 0;
  std::optional<TFound> first;
  std::optional<TFound> last;
  for (const auto& [canvas, box] : ContentCanvases()) {
    // The box's words in the centre pane's content coordinates; the fixed top area lies
    // above the content.
    QPoint shift;
    // The main box's words are already in these coordinates, so the shift stays zero.
    if (box == FMainPaintBox) {
    } else if (FMainPane && PaneWidget(FMainPane)->isAncestorOf(box) && FMainPaintBox) {
      shift = box->mapTo(this, QPoint()) - FMainPaintBox->mapTo(this, QPoint()) + QPoint(0, scroll);
    } else if (FTopArea && FTopArea->isAncestorOf(box)) {
      // With a top area 60 high and a box at its top, a word at y 10 counts as y -50, above the
      // page's first line.
      shift = box->mapTo(FTopArea, QPoint()) - QPoint(0, FTopArea->height());
    } else {
      // Boxes in neither area take no part in a drag, though SelectAll does include them.
      continue;
    }
    const int32_t dx = shift.x();
    const int32_t dy = shift.y();
    for (const auto& [node, info] : FLayout->DisplayList.Entries(*canvas)) {
      if (info->Kind != dkWords && info->Kind != dkPicture) continue;
      const TRect bounds{info->Bounds.Left + dx, info->Bounds.Top + dy, info->Bounds.Right + dx,
                         info->Bounds.Bottom + dy};
      // Tests the whole entry first, so the words of entries outside the range are not looked at.
      if (!InSelectionRange(bounds, x0, y0, x1, y1)) continue;
      int32_t place = -2;
      for (size_t i = 0; i < info->Items.size(); ++i) {
        const tQLWordInfo& word = info->Items[i];
        const TRect rect{word.X + dx, word.Y + dy, word.X + dx + word.Width, word.Y + dy + word.Height};
        if (!InSelectionRange(rect, x0, y0, x1, y1)) continue;
        // -2 means not looked up yet, -1 means not in the document. The lookup is made once per
        // entry, and not before a word of it is hit.
        if (place == -2) place = NodeIndex(node);
        if (place < 0) break;
        const TFound found{place, const_cast<tQLXDomNode*>(node), static_cast<int32_t>(i)};
        // The earliest and the latest word in document order, whatever order the
        // canvases are visited in.
        if (!first || found < *first) first = found;
        if (!last || *last < found) last = found;
      }
    }
  }
  if (first) {
    const int32_t storedStart = NodeIndex(FSelStartNode);
    // Without a reset the start moves to an earlier place or to another word of the same node,
    // never to a later place. A start that ExtendToTableRows moved up to its row therefore
    // survives the next forward moves, as the row comes before its words.
    if (!FSelStartNode || first->Place <= storedStart) {
      FSelStartNode = first->Node;
      FSelStartWord = first->Word;
    }
    const int32_t storedEnd = NodeIndex(FSelEndNode);
    // last is set whenever first is, so it needs no test of its own.
    if (!FSelEndNode || last->Place >= storedEnd) {
      FSelEndNode = last->Node;
      FSelEndWord = last->Word;
    }
  }
  if (HasSelection()) {
    ExtendToTableRows();
    OfferSelectionMenu();
  }
  // Compared after the widening to rows: a move of the drag that ends in the same range causes no
  // repaint and no event.
  if (before != std::make_tuple(FSelStartNode, FSelStartWord, FSelEndNode, FSelEndWord)) {
    RepaintSelectionBoxes();
    if (OnSelectionChanged) OnSelectionChanged(this, "");
  }
}

// Once the range touches a table cell, its ends are widened to rows: the start goes back to the
// nearest row before it, the end forward to just before the next row. An end that does not lie in
// a table stays where it is.
void TQLBrowser::ExtendToTableRows() {
  if (!FSelStartNode) return;
  try {
    const std::vector<tQLXDomNode*>& nodes = Nodes();
    const int32_t start = NodeIndex(FSelStartNode);
    const int32_t end = FSelEndNode ? NodeIndex(FSelEndNode) : start;
    if (start < 0 || end < 0) return;
    bool cells = false;
    for (int32_t i = std::min(start, end); i <= std::max(start, end) && !cells; ++i)
      cells = IsCode(nodes[static_cast<size_t>(i)], QLX_TD, QLX_TDFIXED);
    if (!cells) return;
    const std::vector<std::pair<TCanvas*, QWidget*>> canvases = ContentCanvases();
    auto inTable = [&](const tQLXDomNode* node) {
      // The first canvas that holds the node decides, by the flags of the node's first word. A
      // node without recorded words counts as outside a table.
      for (const auto& [canvas, box] : canvases)
        if (const tQLTextInfo* info = FLayout->DisplayList.Find(*canvas, node))
          return !info->Items.empty() && (info->Items.front().Flags & wfInTable) != 0;
      return false;
    };
    if (inTable(FSelStartNode)) {
      for (int32_t i = start; i >= 0; --i)
        if (IsCode(nodes[static_cast<size_t>(i)], QLX_TR, QLX_TRFIXED)) {
          FSelStartNode = nodes[static_cast<size_t>(i)];
          break;
        }
    }
    if (FSelEndNode && inTable(FSelEndNode)) {
      // The node after the table: the next sibling of the table or of its nearest ancestor
      // that has one.
      int32_t after = end;
      const tQLXDomNode* table = FSelEndNode;
      while (table && !IsCode(table, QLX_TABLE, QLX_TABLE)) table = table->Parent;
      // If there is no table, or nothing follows it at any level, after stays equal to end, the
      // loop below does not run and the end is kept.
      for (const tQLXDomNode* up = table; up && up->Parent; up = up->Parent) {
        const auto& siblings = up->Parent->Children;
        auto self = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == up; });
        if (self != siblings.end() && std::next(self) != siblings.end()) {
          after = NodeIndex(std::next(self)->get());
          break;
        }
      }
      // With the end at place 12 and the next row at 15, the end becomes place 14. If no row comes
      // up to after, the end becomes the node at after itself.
      for (int32_t i = end + 1; i <= after && i < static_cast<int32_t>(nodes.size()); ++i) {
        if (IsCode(nodes[static_cast<size_t>(i)], QLX_TR, QLX_TRFIXED)) {
          FSelEndNode = nodes[static_cast<size_t>(i - 1)];
          break;
        }
        if (i == after) FSelEndNode = nodes[static_cast<size_t>(i)];
      }
    }
  } catch (const std::exception& error) { LogDebug("ExtendToTableRows:" + std::string(error.what())); }
}

// --- Painting the range -----------------------------------------------------------------------------

void TQLBrowser::PaintMarkedContent(TCanvas& canvas, int32_t yOffset, const TRect& view) {
  if (!HasSelection()) return;
  try {
    const std::vector<tQLXDomNode*>& nodes = Nodes();
    const int32_t start = NodeIndex(FSelStartNode);
    const int32_t end = NodeIndex(FSelEndNode);
    if (start < 0) {
      LogError("cannot find startindex:" + FSelStartNode->Text);
      return;
    }
    // Goes by document place and skips nodes this canvas has no words for, so each box paints its
    // own share of the range. An end that is not in the list gives -1, and the loop does not run.
    for (int32_t place = start; place <= end; ++place) {
      const tQLXDomNode* node = nodes[static_cast<size_t>(place)];
      const tQLTextInfo* info = FLayout->DisplayList.Find(canvas, node);
      if (!info || info->Items.empty()) continue;
      try {
        const int32_t count = static_cast<int32_t>(info->Items.size());
        int32_t from = 0;
        int32_t to = count - 1;
        // Word limits apply to the two end nodes alone; a word index of -1 means no limit. For a
        // range from place 3, word 2 to place 5, word 1, node 3 is marked from word 2 on, node 4
        // whole, and node 5 in words 0 and 1.
        if (place == start && place == end && FSelStartWord >= 0 && FSelEndWord >= 0) {
          from = FSelStartWord;
          to = FSelEndWord;
        } else if (place == start && FSelStartWord >= 0) {
          from = FSelStartWord;
        } else if (place == end && FSelEndWord >= 0) {
          to = FSelEndWord;
        }
        for (int32_t i = std::max(from, 0); i <= std::min(to, count - 1); ++i) {
          const tQLWordInfo& word = info->Items[static_cast<size_t>(i)];
          // Only what lies in the painted part.
          if (word.Y + word.Height < view.Top || word.Y > view.Bottom) continue;
          FLayout->DisplayList.ReplayDisplayItem(*info, static_cast<size_t>(i), canvas, true, yOffset,
                                                 FColors.Select, FColors.SelectBg);
        }
      } catch (const std::exception& error) { LogError("Exception in draw marked:" + std::string(error.what())); }
    }
  } catch (const std::exception& error) {
    LogError("Exception in PaintMarkedContent(" + std::to_string(reinterpret_cast<quintptr>(&canvas)) +
             "):" + error.what());
  }
}

void TQLBrowser::OfferSelectionMenu() {
  // Made once per selection, not per move of the drag.
  if (FSelectionMenu && FOwnPopupMenu.get() == FSelectionMenu) return;
  RestoreLayoutMenu();
  FOwnPopupMenu.reset(BuildSelectionMenu(this));
  // A plain pointer kept for the comparison above; FOwnPopupMenu owns the menu. Once another menu
  // takes its place, the comparison fails and the next selection builds a new one.
  FSelectionMenu = FOwnPopupMenu.get();
}

void TQLBrowser::RepaintSelectionBoxes() {
  for (const auto& [canvas, box] : ContentCanvases())
    if (box->isVisible()) box->update();
}

void TQLBrowser::ClearSelection() {
  // Read before the fields are cleared, or there would be nothing left to tell that boxes need a
  // repaint.
  const bool had = HasSelection();
  FSelStartNode = FSelEndNode = nullptr;
  FSelStartWord = FSelEndWord = -1;
  FSelDrag.reset();
  if (had) RepaintSelectionBoxes();
}

void TQLBrowser::SelectAll() {
  FSelStartNode = FSelEndNode = nullptr;
  FSelStartWord = FSelEndWord = -1;
  TFound first;
  TFound last;
  for (const auto& [canvas, box] : ContentCanvases())
    for (const auto& [node, info] : FLayout->DisplayList.Entries(*canvas)) {
      if ((info->Kind != dkWords && info->Kind != dkPicture) || info->Items.empty()) continue;
      const int32_t place = NodeIndex(node);
      if (place < 0) continue;
      // Takes the lowest and highest places over the canvases, since these are not visited in
      // document order. Entries without items were skipped above, so the last word's index is at
      // least 0.
      if (!first.Node || place < first.Place) first = {place, const_cast<tQLXDomNode*>(node), 0};
      if (!last.Node || place > last.Place)
        last = {place, const_cast<tQLXDomNode*>(node), static_cast<int32_t>(info->Items.size()) - 1};
    }
  if (first.Node) {
    FSelStartNode = first.Node;
    FSelStartWord = first.Word;
    FSelEndNode = last.Node;
    FSelEndWord = last.Word;
    ExtendToTableRows();
    OfferSelectionMenu();
  }
  // Done even when no word was found, because the earlier range has been dropped.
  RepaintSelectionBoxes();
  if (OnSelectionChanged) OnSelectionChanged(this, "");
}

// --- What the renderer asks ---------------------------------------------------------------------------

bool TQLBrowser::IsNodeSelected(const tQLXDomNode& node) const {
  if (!FDocument || !HasSelection()) return false;
  // The node may belong to a print copy, while the range's ends are nodes of the shown document;
  // PlaceOf makes the two comparable.
  const int32_t a = PlaceOf(node);
  const int32_t b = NodeIndex(FSelStartNode);
  const int32_t c = NodeIndex(FSelEndNode);
  if (a < 0 || b < 0 || c < 0) return false;
  // A cell at the end place is left out, while another node there is included. ExtendToTableRows
  // can put the end on the node after a table, which for a nested table may be the next cell of
  // the outer one.
  if (IsCode(&node, QLX_TD, QLX_TDFIXED)) return b <= a && a < c;
  return b <= a && a <= c;
}

void TQLBrowser::SelectionWords(const tQLXDomNode& node, int32_t& first, int32_t& last) const {
  // -1 tells the caller that there is no word limit on that side. It stays so for nodes between
  // the ends and whenever no selection is being printed; a node that is both ends gets both
  // limits.
  first = last = -1;
  if (!FPrintingSelection || !HasSelection()) return;
  const int32_t place = PlaceOf(node);
  if (place < 0) return;
  if (place == NodeIndex(FSelStartNode)) first = FSelStartWord;
  if (place == NodeIndex(FSelEndNode)) last = FSelEndWord;
}
