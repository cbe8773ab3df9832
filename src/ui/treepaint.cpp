// Painting of the tree and list view: tree lines, +/- boxes, icons, captions, the
// selection and the drop mark; list rows indented by depth marks; the tooltip window.

#include <QPaintEvent>
#include <QPainter>

#include "platform/paintercanvas_qt.h"
#include "renderer/textattr.h"
#include "ui/treeview.h"

namespace {

tPATTRsize TextState(const TTreeViewHost& host) {
  tPATTRsize state;
  state.Context = host.TextContext;
  return state;
}

}  // namespace

// Centres a 13-pixel cell in the row: with y = 100 and a height of 21, top is 104. It leaves the
// line pen set, which DrawPlusBox relies on.
void TQLTreeView::DrawMinusBox(TCanvas& canvas, int32_t x, int32_t y, int32_t rowHeight) {
  const int32_t top = y + (rowHeight - 13) / 2;
  canvas.SetPenStyle(TPenStyle::Solid);
  canvas.SetPenColor(PlainColor(FLineColor));
  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.SetBrushColor(PlainColor(FBackColor));
  canvas.Rectangle(TRect{x + 2, top + 2, x + 11, top + 11});
  canvas.Line(x + 4, top + 6, x + 9, top + 6);
}

void TQLTreeView::DrawPlusBox(TCanvas& canvas, int32_t x, int32_t y, int32_t rowHeight) {
  DrawMinusBox(canvas, x, y, rowHeight);
  // Must match the top worked out in DrawMinusBox, or the upright would miss the middle of the
  // bar.
  const int32_t top = y + (rowHeight - 13) / 2;
  canvas.Line(x + 6, top + 4, x + 6, top + 9);
}

// Fills the clip with the background, then draws either list rows or the tree. The tree takes two
// passes, connecting lines first, so that boxes and captions cover them.
void TQLTreeView::PaintTree(TCanvas& canvas) {
  if (FDestroying) return;
  const TRect clip = canvas.ClipRect();
  canvas.SetFont(FFont);
  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.SetBrushColor(PlainColor(FBackColor));
  canvas.FillRect(clip);
  const tPATTRsize attrs = TextState(FHost);
  const int32_t workArea = WorkAreaWidth();

  // A highlighted caption takes the mark colour; where that is the background itself (white
  // marks on a white pane) it takes the mark background instead, so it still reads.
  const TColor highlightText =
      PlainColor(FSelTextColor) != PlainColor(FBackColor) ? FSelTextColor : FSelBackColor;
  // Selection wins over highlight. The underline is also taken off explicitly, because the canvas
  // font carries over from the row before.
  auto rowColours = [&](bool selected, bool highlight = false) {
    TCanvasFont font = canvas.Font();
    font.Color = PlainColor(selected ? FSelTextColor : highlight ? highlightText : FTextColor);
    font.Style = (selected && FSelUnderline) ? (font.Style | fsUnderline) : (font.Style & ~fsUnderline);
    canvas.SetFont(font);
    canvas.SetBrushColor(PlainColor(selected ? FSelBackColor : FBackColor));
  };

  if (FListMode) {
    if (!FItems) return;
    int32_t rowHeight = ListRowHeight();
    if (rowHeight <= 0) return;
    const int32_t count = GetItemCount();
    // Starts with a whole row at the top: an offset of 40 with rows of 18 starts at row 2.
    // HandleMouseButton and TreeHint find their rows the same way, so the three have to change
    // together.
    int32_t row = std::abs(FVertOffset / rowHeight);
    for (int32_t top = 0; row < count && top < clip.Bottom; ++row, top += rowHeight) {
      std::string key;
      std::string text;
      if (FOnGetText) FOnGetText(this, row, key, text);
      std::string next;
      if (FGroupIcons && row + 1 < count && FOnGetText) {
        std::string nextKey;
        FOnGetText(this, row + 1, nextKey, next);
      }
      const auto marks = [](const std::string& t) { return std::count(t.begin(), t.end(), '\xFE'); };
      // A row is a group when the next one has more depth marks, so the last row never is. This
      // must come before the marks are stripped from text below, or its count would be zero.
      const bool group = FGroupIcons && row + 1 < count && marks(next) > marks(text);
      int32_t x = FLeftMargin - FHorzOffset + 13 * StripDepthMarks(text);
      rowColours(row == FItemIndex);
      if (FGroupIcons) {
        const TQLBitmap* icon = group ? FOpenBookIcon : FTopicIcon;
        if (icon) {
          canvas.Draw(x, top, *icon);
          x += icon->Width();
        }
      }
      DrawCaption(canvas, x, top, rowHeight, attrs, text, workArea);
    }
    return;
  }

  if (!FRoot) return;
  const int32_t x0 = -FHorzOffset;
  const bool rootVisible = FRoot->FVisible;
  // The x of the line column for level k, 13 pixels a level. Unscrolled, level 2 lies at 32 with a
  // visible root and at 19 with a hidden one, which gives up its column.
  auto c = [&](int32_t k) { return (rootVisible ? k : k - 1) * 13 + 6 + x0; };
  const int32_t viewWidth = width();

  // Only the rows inside the clip are walked, wherever they lie in the list.
  rowsLookedAt_ = 0;
  if (FShowButtons) {
    canvas.SetPenStyle(TPenStyle::Solid);
    canvas.SetPenColor(PlainColor(FLineColor));
    int32_t previousHeight = 0;
    // front() needs a filled list, so FFlatList must hold a row whenever there is a root.
    const TQLTreeNode* first = FFlatList.front();
    WalkRowsFrom(
        clip.Top,
        [&](TQLTreeNode* node, int32_t y) {
          if (y >= clip.Bottom) return false;
          const int32_t m = y + node->FRowHeight / 2;
          if (y + node->FRowHeight >= clip.Top) {
            if (TQLTreeNode* parent = node->FParent) {
              canvas.Line(c(parent->FLevel), m, c(node->FLevel) + 7, m);
              if (node != first) {
                // The upright starts near the middle of the row above: with y = 40 and a previous
                // height of 20 it starts at 29.
                const int32_t from = y - previousHeight / 2 - 1;
                canvas.Line(c(parent->FLevel), from, c(parent->FLevel), m);
                // Lines of the ancestors whose later siblings still come below.
                const TQLTreeNode* ancestor = parent;
                // Climbs one level a step, with ancestor always a child of up. Column k gets a
                // line only if ancestor is not the last child there, so finished branches leave a
                // gap.
                for (int32_t k = parent->FLevel - 1; k >= 0 && ancestor && ancestor->FParent; --k) {
                  const TQLTreeNode* up = ancestor->FParent;
                  if (up->FChildren.empty() || up->FChildren.back() != ancestor) canvas.Line(c(k), from, c(k), m);
                  ancestor = up;
                }
              }
            } else {
              canvas.Line(x0 + 13, m, x0 + 26, m);
            }
          }
          previousHeight = node->FRowHeight;
          return true;
        },
        &previousHeight);
  }

  WalkRowsFrom(clip.Top, [&](TQLTreeNode* node, int32_t y) {
    if (y >= clip.Bottom) return false;
    if (y + node->FRowHeight < clip.Top) return true;
    const int32_t m = y + node->FRowHeight / 2;
    int32_t x = CaptionStart(node);
    if (FShowButtons && node->FHasChildren) {
      // The root gets a plain line instead of a box, in keeping with HandleMouseButton, which does
      // not toggle it from there.
      if (node == FRoot) {
        canvas.SetPenColor(PlainColor(FLineColor));
        canvas.Line(0, m, 26, m);
      } else if (node->FExpanded) {
        DrawMinusBox(canvas, x - 13, y, node->FRowHeight);
      } else {
        DrawPlusBox(canvas, x - 13, y, node->FRowHeight);
      }
    }
    rowColours(node == FSelected, node->FHighlight);
    if (const TQLBitmap* icon = node->StateIcon()) {
      canvas.Draw(x, y + (node->FRowHeight - icon->Height()) / 2, *icon);
      x += icon->Width();
    }
    DrawCaption(canvas, x, y + (node->FRowHeight - node->FTextHeight) / 2, node->FTextHeight, attrs, node->FCaption,
                workArea);
    if (canvas.Font().Style & fsUnderline) canvas.SetFontStyle(canvas.Font().Style & ~fsUnderline);
    // Draws the mark that SetDropTargetAt asked for. With a row at y = 40 of height 20, it lies at
    // 49 from the caption's end when beyond it, otherwise at 59 across the view.
    if (node == FDropTarget) {
      canvas.SetPenStyle(TPenStyle::Solid);
      canvas.SetPenColor(0);
      if (FDropBeyond)
        canvas.Line(x + node->FTextWidth, m - 1, viewWidth, m - 1);
      else
        canvas.Line(0, y + node->FRowHeight - 1, viewWidth, y + node->FRowHeight - 1);
    }
    return true;
  });
}

// --- Tooltip window ----------------------------------------------------------------------

TQLHintWindow::TQLHintWindow(TQLTreeView* view) : QWidget(view, Qt::ToolTip | Qt::FramelessWindowHint), FView(view) {
  // Showing the tooltip must not take activation from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
}

// The width limit is not used, so a long hint stays on one measure and is not wrapped to the
// screen. Only texts with "&#" need the slower measuring that understands character references.
QRect TQLHintWindow::CalcHintRect(int, const std::string& hint) {
  TCanvas& canvas = FView->MeasureCanvas();
  canvas.SetFont(FFont);
  tPATTRsize state = TextState(FView->Host());
  int32_t w;
  int32_t h;
  if (hint.find("&#") != std::string::npos) {
    w = TextWidthAttr(canvas, hint, state);
    h = TextHeightAttr(canvas, hint, state);
  } else {
    w = canvas.TextWidth(hint);
    h = canvas.TextHeight(hint);
  }
  // The 5 extra pixels leave room to the right of the text.
  return QRect(0, 0, w + 5, h);
}

void TQLHintWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  TPainterCanvas canvas(&painter);
  canvas.SetFont(FFont);
  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.SetBrushColor(PlainColor(FColor));
  canvas.FillRect(TRect{0, 0, width(), height()});
  const tPATTRsize state = TextState(FView->Host());
  const int32_t h = TextHeightAttr(canvas, FHint, state);
  const int32_t clipBottom = event->rect().bottom() + 1;
  DrawCaption(canvas, 0, (clipBottom - h) / 2, h, state, FHint, FView->WorkAreaWidth());
  if (FBorderWidth == 1) {
    canvas.SetPenStyle(TPenStyle::Solid);
    canvas.SetPenColor(0);
    // A clear brush keeps the frame from painting over the caption just drawn.
    canvas.SetBrushStyle(TBrushStyle::Clear);
    // Starting at -1 puts the left side outside the window, so the frame shows at the top, right
    // and bottom only.
    canvas.Rectangle(TRect{-1, 0, width(), height()});
  }
}

// FHintText in the view is left alone, so TreeHint does not show the same text again until
// DropHint or HideTreeHint clears it or another text takes its place.
void TQLHintWindow::leaveEvent(QEvent*) {
  hide();
  FShown = false;
}
