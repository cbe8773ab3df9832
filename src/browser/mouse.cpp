// The content paint boxes' mouse: clicks on hot regions follow links and raise the
// browser's events, the pointer over a link shows it, a right click offers the position
// menu.

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>
#include <cmath>

#include "browser/browser.h"
#include "browser/tablepanel.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

using plat::FromQString;
using plat::ToQString;

using plat::AnsiCompareText;

namespace {

// Turns the mouse on content boxes into link jumps, events, menus, selections and hover state. A
// paint box finds its browser by walking up its parents and passes the position on, with the
// pane's scroll added for the main box, so that it fits the hot regions kept for that box's
// canvas. A left press offers the click to the regions under it, last registered first; if none
// takes it, a selection drag starts, which moves extend and a double click turns into a word.
// Moves also record the pointer and the hovered link for later painting, and a new layout run
// makes that link pointer stale.
TQLBrowser* BrowserOf(QWidget* box) {
  for (QWidget* up = box ? box->parentWidget() : nullptr; up; up = up->parentWidget())
    if (auto* browser = dynamic_cast<TQLBrowser*>(up)) return browser;
  return nullptr;
}

bool Contains(const THotRegion& region, int32_t x, int32_t y) {
  // Kind 1 is a circle. Rectangles leave out their right and bottom edge: Left 10 and Right 20
  // take x from 10 to 19, so neighbours that share an edge do not both match.
  if (region.Kind == 1) return PointsWithin({x, y}, {region.CenterX, region.CenterY}, region.Radius);
  return x >= region.Rect.Left && x < region.Rect.Right && y >= region.Rect.Top && y < region.Rect.Bottom;
}

}  // namespace

// --- The paint box hands its mouse to the browser -----------------------------------------------

void TQLPaintBox::mousePressEvent(QMouseEvent* event) {
  TQLBrowser* browser = BrowserOf(this);
  const QPoint at = event->position().toPoint();
  if (browser)
    GuardedHandler("ContentMouseDown",
                   [&] { browser->ContentMouseDown(this, event->button(), at.x(), browser->ContentY(this, at.y())); });
}

void TQLPaintBox::mouseMoveEvent(QMouseEvent* event) {
  TQLBrowser* browser = BrowserOf(this);
  const QPoint at = event->position().toPoint();
  if (browser)
    GuardedHandler("ContentMouseMove",
                   [&] { browser->ContentMouseMove(this, event->buttons(), at.x(), browser->ContentY(this, at.y())); });
}

void TQLPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  // On a release buttons() no longer holds the button just let go, so ContentMouseUp sees the left
  // one only while it is still down.
  TQLBrowser* browser = BrowserOf(this);
  const QPoint at = event->position().toPoint();
  if (browser)
    GuardedHandler("ContentMouseUp",
                   [&] { browser->ContentMouseUp(this, event->buttons(), at.x(), browser->ContentY(this, at.y())); });
}

void TQLPaintBox::leaveEvent(QEvent* event) {
  TPaintBox::leaveEvent(event);
  if (TQLBrowser* browser = BrowserOf(this)) GuardedHandler("ContentMouseLeave", [&] { browser->ContentMouseLeave(this); });
}

void TQLPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  TQLBrowser* browser = BrowserOf(this);
  const QPoint at = event->position().toPoint();
  if (browser)
    GuardedHandler("ContentDblClick", [&] { browser->ContentDblClick(this, at.x(), browser->ContentY(this, at.y())); });
}

// --- Hot regions ---------------------------------------------------------------------------------

int32_t TQLBrowser::ContentY(const QWidget* sender, int32_t y) const {
  // With the pane scrolled by 300, y 40 becomes 340. Called with y 0 it gives the scroll alone,
  // which callers subtract to get back to the box's own pixels.
  if (sender && sender == FMainPaintBox && FMainPane) return y + PaneScrollPosition(FMainPane);
  return y;
}

TCanvas* TQLBrowser::ContentCanvas(const QWidget* sender) {
  // The canvas address is the key to a box's hot regions and pointer state. A widget of neither
  // kind gives null, which callers treat as no content.
  if (auto* box = dynamic_cast<const TQLPaintBox*>(sender)) return const_cast<TPainterCanvas*>(&box->Canvas);
  if (auto* box = dynamic_cast<const TTableBox*>(sender)) return const_cast<TPainterCanvas*>(&box->Canvas);
  return nullptr;
}

std::vector<const THotRegion*> TQLBrowser::HitTest(const QWidget* sender, int32_t x, int32_t y) const {
  const TCanvas* canvas = ContentCanvas(sender);
  if (!canvas) return {};
  return HitTest(*canvas, x, y);
}

std::vector<const THotRegion*> TQLBrowser::HitTest(const TCanvas& canvas, int32_t x, int32_t y) const {
  std::vector<const THotRegion*> found;
  const std::vector<THotRegion>& regions = FLayout->HotRegions.Regions(canvas);
  // Runs backwards, so the region registered last comes first. The pointers lead into the layout's
  // own list and hold only while that list is unchanged.
  for (auto region = regions.rbegin(); region != regions.rend(); ++region)
    if (Contains(*region, x, y)) found.push_back(&*region);
  return found;
}

std::string TQLBrowser::Option(const char* name) const {
  // Without settings an option reads as empty, so every test against "1" fails.
  return FContext.Settings ? FContext.Settings->FOptions.Values(name) : std::string();
}

bool TQLBrowser::IsLinkedTargetPane(const std::string& target) const {
  // The browser's own frame does not count as linked, even when the set contains it.
  return AnsiCompareText(target, FFrameName) != 0 && FLinkedTargets.count(target) > 0;
}

std::optional<bool> TQLBrowser::CheckLink(const std::string& href, const std::string& target) {
  // No value means the link was not checked, which is different from a check that answered false.
  if (!OnLinkCheck || Option("CHECKIDLINKS") != "1") return std::nullopt;
  return OnLinkCheck(this, href, target);
}

// --- Mouse down ------------------------------------------------------------------------------------

void TQLBrowser::ContentMouseDown(QWidget* sender, Qt::MouseButton button, int32_t x, int32_t y) {
  // This and the reset below come before the busy test, so a left press during FBusy still drops
  // the old selection and drag.
  if (button == Qt::LeftButton && HasSelection()) ClearSelection();
  if (button == Qt::LeftButton) FSelDrag.reset();
  if (FBusy || !sender) return;
  if (QWidget* parent = sender->parentWidget()) parent->setFocus();
  if (button == Qt::RightButton) {
    // The position menu's save takes the picture under the pointer.
    FImageButtonNode = nullptr;
    // The loop does not stop at the first picture: of several under the pointer the one registered
    // earliest remains.
    for (const THotRegion* region : HitTest(sender, x, y))
      if (region->Node && NodeData<TQLXImageData>(region->Node)) FImageButtonNode = region->Node;
    // With a selection the menu is not rebuilt for the position, unless the option asks for it.
    if (!HasSelection() || Option("POSNOTEINMARKING") == "1") BuildPositionMenu(sender, x, y);
    // y is in content pixels; the scroll comes off again before mapping to the screen: 340 less
    // 300 gives 40.
    if (QMenu* menu = PopupMenu()) menu->popup(sender->mapToGlobal(QPoint(x, y - ContentY(sender, 0))));
    return;
  }
  if (button != Qt::LeftButton) return;
  RestoreLayoutMenu();
  FSelectedText.clear();
  FSelectedRtf.clear();
  FImageButtonNode = nullptr;
  // Copy the regions: a dispatch may lay the page out again.
  std::vector<THotRegion> hits;
  for (const THotRegion* region : HitTest(sender, x, y)) hits.push_back(*region);
  for (const THotRegion& region : hits) {
    // DispatchRegion dereferences the node without a test of its own, so a region without one must
    // not get there.
    if (!region.Node || !region.Node->Data) continue;
    if (DispatchRegion(sender, region, x, y)) return;
  }
  // Tried only after the regions, so a link in a table header is followed rather than sorting the
  // table.
  if (auto* box = dynamic_cast<TTableBox*>(sender); box && SortByHeaderClick(*box, QPoint(x, y))) return;
  // A click on no region starts a selection there.
  const QPoint start = PressPoint(sender, x, y);
  // The end starts at -1, -1 because no move has extended the drag yet.
  FSelDrag = tQLAbsPosRec{start.x(), start.y(), -1, -1, true};
  Fire(OnClick, this);
}

QPoint TQLBrowser::PressPoint(QWidget* sender, int32_t x, int32_t y) const {
  // The main box's y already includes the scroll; other boxes are converted below, so that a drag
  // can start in any of them and still be measured against the main pane.
  if (!sender || sender == FMainPaintBox) return {x, y};
  // mapTo needs an ancestor as its target, hence the test before each conversion. A point seen at
  // y 60 in a pane scrolled by 300 becomes 360; a negative scroll counts as 0.
  if (FMainPane && PaneWidget(FMainPane)->isAncestorOf(sender)) {
    const QPoint at = sender->mapTo(PaneWidget(FMainPane), QPoint(x, y));
    const int32_t scroll = PaneScrollPosition(FMainPane);
    return {at.x(), at.y() + std::max(scroll, 0)};
  }
  if (FTopArea && FTopArea->isAncestorOf(sender)) {
    const QPoint at = sender->mapTo(FTopArea, QPoint(x, y));
    // The top area lies above the content, so its points become negative: y 30 in an area 80 high
    // gives -50.
    return {at.x(), at.y() - FTopArea->height()};
  }
  if (FBottomArea && FBottomArea->isAncestorOf(sender)) {
    const QPoint at = sender->mapTo(FBottomArea, QPoint(x, y));
    return {at.x(), at.y() + FBottomArea->height()};
  }
  return {x, y};
}

// Unlike PressPoint this adds no area height: it converts through the browser, the ancestor both
// boxes share, and then adds the centre pane's scroll.
QPoint TQLBrowser::DragPoint(QWidget* sender, int32_t x, int32_t y) const {
  if (!sender || !FMainPaintBox || sender == FMainPaintBox) return {x, y};
  // The rest of a drag belongs to the centre pane, wherever it started.
  const QPoint at = FMainPaintBox->mapFrom(this, sender->mapTo(this, QPoint(x, y)));
  return {at.x(), ContentY(FMainPaintBox, at.y())};
}

// True means the click is spent; false lets ContentMouseDown try the next region under the
// pointer. The node must not be null. What the node's data is decides the action, with functions
// tested before pictures and links.
bool TQLBrowser::DispatchRegion(QWidget* sender, const THotRegion& region, int32_t x, int32_t y) {
  tQLXDomNode& node = *region.Node;
  if (auto* function = NodeData<TQLXFunctionData>(&node)) {
    FireFunctionEvent(sender, &node, function->EventKind, function->Name, function->Params, true);
    return true;
  }
  if (auto* image = NodeData<TQLXImageData>(&node)) {
    // A picture with buttons takes its clicks on the buttons only.
    if (image->ButtonsEnabled && Option("IMAGEBUTTONS") == "1" && DispatchImageButtons(sender, node, region, x, y))
      return true;
    if (image->PositionMark) {
      // The picture stands for the reader's note of that position.
      const std::string id = GetAttr(node.Attrs, QLXA_ID);
      if (!id.empty() && OnPositionNote) OnPositionNote(this, id);
      return true;
    }
    RaiseImageClick(this, "image-click", &node);
    return true;
  }
  auto* link = NodeData<TQLXLinkData>(&node);
  if (!link) return false;
  // A comma means the link names several targets, as in "a,b": the reader picks one from a menu
  // instead of a jump.
  if (link->Href.find(',') != std::string::npos) {
    BuildMultiLinkMenu(sender, &node);
    if (QMenu* menu = PopupMenu()) menu->popup(sender->mapToGlobal(QPoint(x, y - ContentY(sender, 0))));
    return true;
  }
  // The page may be gone when this returns, so node must not be touched after it.
  FollowLink(sender, node, region);
  return true;
}

// True also covers a click beside the buttons, which therefore does nothing. False comes only from
// an info button without a link around the picture; the caller then treats the click as one on a
// plain picture.
bool TQLBrowser::DispatchImageButtons(QWidget* sender, tQLXDomNode& node, const THotRegion& region, int32_t x,
                                      int32_t y) {
  auto* image = NodeData<TQLXImageData>(&node);
  auto in = [x, y](const TRect& r) { return !r.Empty() && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
  bool relayout = false;
  bool repaint = false;
  if (in(image->SaveButton)) {
    // Set before the event, so the picture is already recorded while the handler runs.
    FImageButtonNode = &node;
    if (OnFunctionClick) OnFunctionClick(this, "func_export()", {}, relayout, repaint);
    return true;
  }
  if (in(image->CopyButton)) {
    CopyImage(&node);
    return true;
  }
  if (in(image->PrintButton)) {
    FImageButtonNode = &node;
    if (OnFunctionClick) OnFunctionClick(this, "func_print(PRT_NODE)", {}, relayout, repaint);
    return true;
  }
  if (in(image->InfoButton)) {
    tQLXDomNode* parent = node.Parent;
    if (parent && parent->Kind == nkElement && parent->Code == QLX_LINK && NodeData<TQLXLinkData>(parent)) {
      // The copy names the enclosing link as its node, so DispatchRegion takes the link branch,
      // but keeps the picture's rectangle, from which FollowLink forms the location.
      THotRegion link = region;
      link.Node = parent;
      DispatchRegion(sender, link, x, y);
      return true;
    }
    return false;
  }
  return true;
}

bool TQLBrowser::PointerAt(const TCanvas& canvas, int32_t& x, int32_t& y) const {
  // Canvases are compared by address. On false x and y stay as the caller set them.
  if (FPointerCanvas != &canvas) return false;
  x = FPointerX;
  y = FPointerY;
  return true;
}

void TQLBrowser::ContentMouseLeave(QWidget* sender) {
  // A leave from a box other than the one last moved over is ignored, so it cannot wipe the state
  // of the box the pointer has since entered.
  if (!sender || !FPointerCanvas || FPointerCanvas != ContentCanvas(sender)) return;
  FPointerCanvas = nullptr;
  // FPointerCanvas is already cleared here, so the repaint finds no pointer on this canvas through
  // PointerAt.
  if (FButtonPicture) {
    FButtonPicture = nullptr;
    sender->update();
  }
  // Leaving the page straight from a link is a move onto no region: its address goes.
  if (FHoverLink && FHoverBox == sender) {
    SetHoverLink(sender, nullptr);
    if (OnStatusText) OnStatusText(this, "");
  }
}

bool TQLBrowser::ScrollToSection(const tIDPos& anchor) {
  QWidget* control = anchor.Owner ? anchor.Owner->Control.data() : nullptr;
  // An anchor without a control cannot be scrolled to; FollowLink then goes on and hands the link
  // to OnLinkClick.
  if (!control) return false;
  // The centre pane's content, its tables' cells among it, scrolls with the pane; an anchor
  // elsewhere (a side pane, a table there) scrolls what holds it.
  if (FMainPane && PaneWidget(FMainPane)->isAncestorOf(control))
    ScrollToPosition(anchor, anchor.X, anchor.Y);
  else
    ScrollTo(control, anchor.X, anchor.Y);
  return true;
}

void TQLBrowser::FollowLink(QWidget*, tQLXDomNode&, const THotRegion& region) {
  auto* link = NodeData<TQLXLinkData>(region.Node);
  if (!link) return;
  std::string key = link->Href;
  // Anchors, footnotes and comments are looked up without the mark: "#s12" becomes "s12".
  if (!key.empty() && key[0] == '#') key.erase(0, 1);
  auto anchor = FLayout->IdAnchors.find(key);
  const bool onPage = anchor != FLayout->IdAnchors.end();
  // Written into the link itself, so later clicks find the target already set. A target given by
  // the page is kept.
  if (link->Target.empty() && onPage) link->Target = "section";
  // If scrolling fails, the link goes on to the handler below with its target unchanged.
  if (link->Target == "section" && onPage && ScrollToSection(*anchor->second)) return;
  // With the footnotes beside the page, a footnote link moves that pane, not the page.
  if (FLayout->FootnoteSync && link->Target == "footnote") {
    if (TQLBrowser* companion = Companion("SYNCFOOTNOTE")) {
      ScrollToAnchor(companion, key);
      FHeldFootnote = FLastFootnote;
      return;
    }
  }
  if (!OnLinkClick) return;

  // Reached only by links that go to the handler: a scroll within the page or in the footnote pane
  // returned above and marks nothing as visited.
  FVisitedLinks.insert(key);
  std::string target = link->Target.empty() ? FFrameName : link->Target;
  // A footnote or comment this page does not hold loses its target. The empty target also skips
  // the additions for another browser below.
  if (target == "footnote" && !FFootnotes.count(key)) target.clear();
  if (target == "comment" && !FComments.count(key)) target.clear();
  // Where the click was made: a region at left 20 and top 340 gives the page's address with
  // "#:20,340".
  std::string location = FURL + "#:" + std::to_string(region.Rect.Left) + "," + std::to_string(region.Rect.Top);
  if (link->Anchor && link->Anchor->Node) {
    const std::string id = GetAttr(link->Anchor->Node->Attrs, QLXA_ID);
    // An anchor id replaces the pixel position only when this page's layout knows it.
    if (!id.empty() && FLayout->IdAnchors.count(id)) location = FURL + "#" + id;
  }
  std::string extra;
  // A link into another browser carries the result ids and search terms along: ids b3 and b7 with
  // terms war and peace append "#b3^b7?war^peace" to the address. The ids need a result view, and
  // the terms are left out when the location already has a question mark.
  if (Option("NEWBROWSERTARGET") == "1" && !target.empty() && target != FromQString(objectName())) {
    if (FResultView && !FAnchorIds.empty()) {
      extra = "#";
      bool first = true;
      for (const std::string& id : FAnchorIds) {
        if (!first) extra += '^';
        extra += id;
        first = false;
      }
    }
    if (!FSearchTerms.empty() && location.find('?') == std::string::npos) {
      extra += "?";
      bool first = true;
      for (const std::string& term : FSearchTerms) {
        if (!first) extra += '^';
        extra += term;
        first = false;
      }
    }
  }
  // The page may change under the handler: nothing of it is used afterwards.
  OnLinkClick(this, link->Href + extra, location, target);
}

// Gives every drawn word whose box holds the point, as its entry and the index within it, in
// display list order. The entries belong to the layout, so the result must not outlive it. Right
// and bottom edges are outside, as with hot regions.
std::vector<std::pair<const tQLTextInfo*, size_t>> TQLBrowser::WordsAt(const TCanvas& canvas, int32_t x,
                                                                       int32_t y) const {
  std::vector<std::pair<const tQLTextInfo*, size_t>> found;
  for (const auto& [node, info] : FLayout->DisplayList.Entries(canvas)) {
    if (info->Kind != dkWords) continue;
    for (size_t i = 0; i < info->Items.size(); ++i) {
      const tQLWordInfo& item = info->Items[i];
      if (x >= item.X && x < item.X + item.Width && y >= item.Y && y < item.Y + item.Height)
        found.emplace_back(info, i);
    }
  }
  return found;
}

void TQLBrowser::PaintWordMark(TCanvas& canvas, int32_t yOffset) {
  // A box freed meanwhile (a table laid out anew) takes its mark with it.
  if (!FWordMark || !FWordMark->Box || FWordMark->Canvas != &canvas) return;
  // The mark keeps the clicked point rather than the word, so each paint looks the word up afresh
  // in the present display list.
  for (const auto& [info, index] : WordsAt(canvas, FWordMark->X, FWordMark->Y))
    FLayout->DisplayList.ReplayDisplayItem(*info, index, canvas, true, yOffset, FColors.Select, FColors.SelectBg);
}

// --- Moving and releasing -------------------------------------------------------------------------

void TQLBrowser::PaintHoverFrames(TCanvas& canvas, int32_t yOffset) {
  if (!FLayout->DebugFrameParagraphs || FHoverFrameCanvas != &canvas || FHoverFrames.empty()) return;
  // The brush is put back at the end, since the canvas is shared with whatever is painted next.
  const uint32_t brush = canvas.BrushColor();
  canvas.SetBrushColor(0x0000FF);  // red
  // The frames are in content pixels: a top of 340 with an offset of 300 is drawn at 40.
  for (const TRect& r : FHoverFrames) canvas.FrameRect({r.Left, r.Top - yOffset, r.Right, r.Bottom - yOffset});
  canvas.SetBrushColor(brush);
}

void TQLBrowser::SetHoverLink(QWidget* sender, tQLXDomNode* link) {
  // After a new layout run the stored node may be freed, so it is dropped before mark() could
  // dereference it.
  if (FHoverRun != FLayoutRun) FHoverLink = nullptr;  // that page is gone
  // Moves within the same link end here and cause no repaint.
  if (link == FHoverLink) return;
  auto mark = [](tQLXDomNode* node, bool active) {
    if (auto* data = NodeData<TQLXLinkData>(node)) data->Active = active;
  };
  if (FHoverLink) {
    mark(FHoverLink, false);
    // The old link may lie in another box than the new one, so that box needs its own repaint.
    if (FHoverBox) FHoverBox->update();
  }
  FHoverLink = link;
  FHoverBox = sender;
  FHoverRun = FLayoutRun;
  if (link) {
    mark(link, true);
    sender->update();
  }
}

namespace {

void StepTableBarDown(TTablePanel& table, int32_t pixels) {
  // A hidden bar means the table does not scroll by itself. setValue keeps the value within the
  // bar's range, so steps past the end do nothing.
  QScrollBar* bar = table.VerticalBar();
  if (bar && !bar->isHidden()) bar->setValue(bar->value() + pixels);
}

}  // namespace

void TQLBrowser::AutoScrollTableUnder(QWidget* sender, QPoint at) {
  // A drag from the page over a table that scrolls by itself: near the foot of its body the
  // table scrolls on. The point is in the sender's own pixels.
  if (!FMainPane) return;
  QWidget* inner = PaneBox(FMainPane);
  const QPoint inPane = sender->mapTo(inner, at);
  // childAt gives the innermost child; the climb ends at the first table found, whether or not it
  // scrolls, so a table around it stays still.
  for (QWidget* under = inner->childAt(inPane); under && under != inner; under = under->parentWidget()) {
    auto* table = dynamic_cast<TTablePanel*>(under);
    if (!table) continue;
    TTableBox* centre = table->Box(5);
    QWidget* body = centre ? centre->parentWidget() : nullptr;
    // The strip is the last 10 pixels: in a body 200 high, a y above 190 scrolls the table by 10.
    if (body && body->mapFrom(inner, inPane).y() > body->height() - 10) StepTableBarDown(*table, 10);
    return;
  }
}

void TQLBrowser::ContentMouseMove(QWidget* sender, Qt::MouseButtons buttons, int32_t x, int32_t y) {
  if (FBusy || !ContentCanvas(sender)) return;
  // Recorded before anything is repainted below, so that painting finds the present position
  // through PointerAt.
  FPointerCanvas = ContentCanvas(sender);
  FPointerX = x;
  FPointerY = y;
  if ((buttons & Qt::LeftButton) && FSelDrag && FMainPaintBox) {
    const QPoint at = DragPoint(sender, x, y);
    ExtendSelection(FMainPaintBox, at.x(), at.y());
  }
  // Dragging below the pane's edge scrolls, faster after ten moves.
  if (!(buttons & Qt::LeftButton)) {
    // A move without the left button ends the run of scrolling moves, so the next drag starts
    // slowly again.
    FAutoScrollCount = 0;
  } else if (TQLScrollPane* pane = PaneOfBox(sender->parentWidget())) {
    const int32_t bottom = PaneBox(pane)->height();
    // Back from content to pane pixels: y 640 with a scroll of 300 and the box at 0 gives 340.
    const int32_t clientY = y - ContentY(sender, 0) + sender->y();
    // In a pane 400 high, moves below 390 scroll: ten steps of 1, then steps of 3. The step must
    // stand before the test of the count, or scrolling would stop once the count reaches ten.
    if (bottom > 0 && clientY > bottom - 10 && StepPaneBarDown(pane, FAutoScrollCount > 9 ? 3 : 1) &&
        FAutoScrollCount < 10)
      ++FAutoScrollCount;
    else if (bottom > 0 && clientY <= bottom - 10)
      AutoScrollTableUnder(sender, QPoint(x, clientY - sender->y()));
  }
  if ((buttons & Qt::LeftButton) && dynamic_cast<TTableBox*>(sender)) {
    // At the foot of a table's region the table's own body scrolls on.
    QWidget* box = sender->parentWidget();
    const QPoint at = sender->mapTo(box, QPoint(x, y));
    if (box && box->height() > 0 && at.y() >= box->height() - 10)
      for (QWidget* up = box; up && !AsPane(up); up = up->parentWidget())
        if (auto* table = dynamic_cast<TTablePanel*>(up)) {
          // Only the innermost table scrolls. The climb also ends at a pane, so a table outside it
          // is not reached.
          StepTableBarDown(*table, 10);
          break;
        }
  }
  // Read before the new hint is set, so that the tooltip pops up only when its text changes, not
  // on each move.
  const QString hintBefore = sender->toolTip();
  std::string hint;
  bool applied = false;
  bool hand = false;
  tQLXDomNode* overLink = nullptr;
  const tQLXDomNode* overButtons = nullptr;
  const std::vector<const THotRegion*> hits = HitTest(sender, x, y);
  const bool imageButtons = Option("IMAGEBUTTONS") == "1";
  std::vector<TRect> frames;
  // From the last registered to the first: an earlier region's hint wins.
  for (const THotRegion* hit : hits) {
    const THotRegion& region = *hit;
    // A circle's frame has one pixel more at right and bottom because those edges are exclusive:
    // centre 50 and radius 5 give 45 to 56, which still covers pixel 55.
    if (FLayout->DebugFrameParagraphs)
      frames.push_back(region.Kind == 1 ? TRect{region.CenterX - region.Radius, region.CenterY - region.Radius,
                                                region.CenterX + region.Radius + 1, region.CenterY + region.Radius + 1}
                                        : region.Rect);
    if (!region.Node || !region.Node->Data) continue;
    if (auto* function = NodeData<TQLXFunctionData>(region.Node)) {
      hand = true;
      // An empty text leaves the hint of a region visited before; a filled one replaces it.
      if (!function->FunctionText.empty()) hint = function->FunctionText;
      applied = true;
    } else if (auto* image = NodeData<TQLXImageData>(region.Node); image && image->ButtonsEnabled && imageButtons) {
      // Only the buttons of such a picture are clickable: the hand shows over them alone.
      auto in = [x, y](const TRect& r) { return !r.Empty() && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
      // Assigned, not combined: off the buttons this takes back the hand that a region visited
      // before had set.
      hand = in(image->SaveButton) || in(image->CopyButton) || in(image->PrintButton) || in(image->InfoButton);
      applied = true;
      if (!overButtons) overButtons = region.Node;
    } else if (image) {
      hand = true;
      // Taken even when empty, unlike the text of a function or span, so it can clear a hint found
      // before.
      hint = image->Hint;
      applied = true;
    } else if (auto* link = NodeData<TQLXLinkData>(region.Node)) {
      hand = true;
      if (FLayout->DebugFrameParagraphs)
        LogDebug("Point(" + std::to_string(x) + "," + std::to_string(y) + ") Link:" + link->Href +
                 " Target:" + link->Target);
      if (OnStatusText) OnStatusText(this, link->Href + " target:" + link->Target);
      // The last link visited stays, which is the one registered first.
      overLink = region.Node;
      applied = true;
    } else if (auto* span = NodeData<TQLXSpanData>(region.Node)) {
      // A span gives a hint but leaves the cursor alone, as it has no click of its own.
      if (!span->HintText.empty()) hint = span->HintText;
      applied = true;
    }
  }
  // Called with null as well, so moving off a link takes its active look away.
  SetHoverLink(sender, overLink);
  // The debug window's frames follow the pointer.
  const TCanvas* canvas = ContentCanvas(sender);
  // The canvas is compared too, since equal rectangles may belong to another box.
  if (frames != FHoverFrames || (!frames.empty() && FHoverFrameCanvas != canvas)) {
    FHoverFrames = std::move(frames);
    FHoverFrameCanvas = canvas;
    sender->update();
  }
  // A picture's buttons show while the pointer is over it: painted anew as it comes and goes.
  if (overButtons != FButtonPicture) {
    FButtonPicture = overButtons;
    sender->update();
  }
  if (hand)
    sender->setCursor(Qt::PointingHandCursor);
  else
    sender->unsetCursor();
  // Cleared only where no region answered; over a function or picture the last status text stays.
  if (!applied && OnStatusText) OnStatusText(this, "");
  // A book's hint is shown as it is written, never as markup.
  const QString shown = plat::PlainToolTip(ToQString(hint));
  sender->setToolTip(shown);
  if (shown.isEmpty())
    QToolTip::hideText();
  else if (shown != hintBefore)
    QToolTip::showText(QCursor::pos(), shown, sender);
}

void TQLBrowser::ContentMouseUp(QWidget* sender, Qt::MouseButtons buttons, int32_t x, int32_t y) {
  if (FBusy || !FScreenPanel) return;
  // Another button let go while the left one still drags: the drag ends here.
  if ((buttons & Qt::LeftButton) && FSelDrag && FMainPaintBox) {
    const QPoint at = DragPoint(sender, x, y);
    tQLAbsPosRec& drag = *FSelDrag;
    // True when the pointer went back in either direction since the last end: from 100, 200 to
    // 120, 190 counts, because it is higher.
    const bool before = at.x() < drag.EndX || at.y() < drag.EndY;
    drag.EndX = at.x();
    drag.EndY = at.y();
    const tQLAbsPosRec now = drag;
    SelectRange(FMainPaintBox, false, before, now.StartX, now.StartY, now.EndX, now.EndY);
    // A widget still holding the grab would go on receiving the mouse after the drag has ended.
    if (QWidget::mouseGrabber()) QWidget::mouseGrabber()->releaseMouse();
  }
  // Every visible box is repainted, as a selection may run across several of them.
  for (TQLPaintBox* box : FScreenPanel->findChildren<TQLPaintBox*>())
    if (box->isVisible()) box->update();
  // The boxes carry no meta-object of their own: found among all widgets.
  for (QWidget* widget : FScreenPanel->findChildren<QWidget*>())
    if (dynamic_cast<TTableBox*>(widget) && widget->isVisible()) widget->update();
}

void TQLBrowser::ContentDblClick(QWidget* sender, int32_t x, int32_t y) {
  // Qt delivers the second press as a double click, not as a press, so FSelDrag is still as the
  // first press left it: set when that click fell on no region.
  if (!ContentCanvas(sender) || !FMainPaintBox) return;
  if (!FSelDrag) {
    // The first click went to a link or another region: the word drawn under the pointer,
    // marked until the next lookup or the next page. Clicks on the page's regions go on
    // working meanwhile.
    const TCanvas* canvas = ContentCanvas(sender);
    std::string word;
    // If several words lie under the point, the last in the display list is taken.
    for (const auto& [info, index] : WordsAt(*canvas, x, y)) word = plat::Trim(info->Items[index].Text);
    if (HasSelection()) ClearSelection();
    // The old mark's box is repainted too, or its word would stay highlighted when the new mark is
    // in another box.
    if (FWordMark && FWordMark->Box) FWordMark->Box->update();
    FWordMark = tDcMarkRec{sender, canvas, x, y};
    sender->update();
    // The mark has moved by now even if no word was found, so a double click on empty ground
    // removes the old highlight without raising the event.
    if (word.empty()) return;
    LogDebug("DblClick:" + word);
    // An exception from the handler ends here, so it cannot break off the mouse handling.
    try {
      if (OnWordDblClick) OnWordDblClick(this, word);
    } catch (...) {}
    return;
  }
  // The word under the pointer: the one-pixel range from the click to one pixel further.
  const QPoint at = PressPoint(sender, x, y);
  ExtendSelection(FMainPaintBox, at.x() + 1, at.y() + 1);
  // Without a start node and a word index from the selection there is no word to report.
  if (!FSelStartNode || FSelStartWord < 0) return;
  const std::string word = GetToken(FSelStartNode->Text, ' ', FSelStartWord);
  LogDebug("DblClick:" + word);
  try {
    if (OnWordDblClick) OnWordDblClick(this, word);
  } catch (...) {}
}
