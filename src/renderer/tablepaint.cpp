// A table cell painted when the walker reaches its TD or TDFIXED: background, content in
// the cell's box, borders and anchor.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "platform/bitmapcanvas.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/tablegrid.h"

namespace {

// Draws one table cell from the box, font, colours and rows stored in its cell data. The init pass
// is left at once and the calc pass sets no more than canvas and font, so painting happens in the
// draw pass, which relies on a cell measured earlier. There, cells outside the visible part are
// skipped on screen, then background, content and borders are drawn in that order, and an ID's
// anchor is moved to the cell. A rotated cell takes a detour: its background and content go to a
// bitmap, which is turned and drawn in the cell's place.
constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clNone = 0x1FFFFFFF;
constexpr uint32_t clLime = 0x00FF00;
constexpr uint32_t clYellow = 0x00FFFF;

// Swaps the lowest and third bytes, because canvas colours keep red lowest while the bitmap's fill
// wants it highest: clYellow 0x00FFFF becomes 0xFFFF00.
uint32_t ToRgb(uint32_t color) { return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF); }

// The comparisons are strict, so boxes that merely share an edge do not meet.
bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// The result is false in one case: a long table's cell lies outside the view with its top below
// the view's bottom. Every other exit returns true, also for cells that were skipped.
bool TQLBrowserLayout::LayoutCell(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                  bool init, bool calc) {
  if (TableBuilding || init) return true;
  auto* cell = NodeData<TQLXCellData>(&node);
  std::optional<TCanvasFont> printFont;
  if (state.Printing) printFont = canvas.Font();
  // Puts the print canvas's font back on every return path. On screen printFont stays empty, so
  // the cell's font remains set.
  struct TFontBack {
    TCanvas& canvas;
    std::optional<TCanvasFont>& font;
    ~TFontBack() {
      if (font) canvas.SetFont(*font);
    }
  } fontBack{canvas, printFont};

  if (calc) {
    if (!cell) return true;
    // A printed cell adopts the canvas at hand, since the tests below accept a cell only on the
    // canvas it names.
    if (state.Printing) cell->Canvas = &canvas;
    if (cell->Canvas == &canvas && cell->Measured && cell->CellFont) {
      canvas.SetFont(*cell->CellFont);
      if (state.ScalePrintFonts) SetPrintFontSize(canvas, cell->CellFont->Size);
    }
    return true;
  }

  TQLXTableData* table = cell ? cell->Table : nullptr;
  if (!state.Printing && cell && table && !table->Nested) {
    ITablePanel* panel = table->Panel;
    if (panel && panel->Scrolling() && table->FixedTopRows + table->FixedBottomRows > 0 && panel->HasVerticalBar()) {
      // Only the body band scrolls: the frozen rows above and below it are always shown.
      const bool body = cell->Region >= 4 && cell->Region <= 6;
      const int32_t position = panel->VerticalPosition();
      // With position 100 and a band height of 300, a cell ending at 99 or starting at 401 is
      // skipped, while one ending exactly at 100 is still painted.
      if (body && (cell->Top + cell->Height < position || position + panel->BandHeight() < cell->Top)) return true;
    } else if (table->RowCount > 200 && !Host.SubDocsPending() && state.ViewRect.Top + state.ViewRect.Bottom > 50) {
      const TRect box{cell->Left, cell->Top, cell->Left + cell->Width, cell->Top + cell->Height};
      // With the view's bottom at 600, a cell starting at 601 returns false; one above the view or
      // beside it is skipped with true.
      if (!Meets(box, state.ViewRect)) return !(state.ViewRect.Bottom < cell->Top);
    }
  }
  if (state.Printing && cell) cell->Canvas = &canvas;

  if (cell && cell->Canvas == &canvas && cell->Measured && !cell->Deferred && cell->Shown) {
    if (cell->CellFont) {
      canvas.SetFont(*cell->CellFont);
      // Drawn at the size the cell was measured with on paper.
      if (state.Printing && state.ScalePrintFonts) SetPrintFontSize(canvas, cell->CellFont->Size);
    }
    TCanvas* paint = &canvas;
    std::unique_ptr<TQLBitmap> turned;
    std::unique_ptr<TBitmapCanvas> turnedCanvas;
    const int32_t savedLeft = cell->Left, savedTop = cell->Top, savedWidth = cell->Width, savedHeight = cell->Height;
    const bool sideways = cell->Rotation == 90 || cell->Rotation == 270;
    // The bitmap has the cell's size before turning: a cell 40 wide and 120 high at 90 degrees
    // gets one of 120 by 40. The cell's box is moved to 0,0 and its sides swapped for the time
    // being, so the code below paints it like an upright cell. If no bitmap can be made, the cell
    // is painted unturned on the canvas itself.
    if (cell->Rotation != 0) {
      turned = NewBitmap(sideways ? cell->Height : cell->Width, sideways ? cell->Width : cell->Height,
                         ToRgb(static_cast<uint32_t>(cell->BackgroundColor) & 0xFFFFFF));
      if (turned) {
        turnedCanvas = std::make_unique<TBitmapCanvas>(*turned);
        paint = &turnedCanvas->Canvas();
        paint->SetFont(canvas.Font());
        paint->SetTransparentText(true);
        cell->Left = cell->Top = 0;
        if (sideways) std::swap(cell->Width, cell->Height);
      }
    }

    // Background.
    const uint32_t brush = paint->BrushColor();
    paint->SetBrushColor(static_cast<uint32_t>(cell->BackgroundColor));
    const uint32_t color = paint->BrushColor();
    // On paper, white and clNone are left out, so the sheet itself shows there.
    if (!state.HeaderFooter && (!state.Printing || (color != clWhite && color != clNone))) {
      if (DebugFrameTables) paint->SetBrushColor(clLime);
      if (Host.BlockBackgrounds()) {
        const TRect box{cell->Left + cell->Padding, cell->Top + cell->Padding, cell->Left + cell->Width - cell->Padding,
                        cell->Top + cell->Height - cell->Padding};
        if (box.Empty()) {
          // A place covered by a span has no box of its own.
        } else if (!state.Printing || state.InBridge || state.InFraction) {
          if (cell->BackgroundBitmap) {
            paint->PushClip({box.Left, box.Top - state.CanvasOffsetY, box.Right, box.Bottom - state.CanvasOffsetY});
            TileGraphic(*paint, *cell->BackgroundBitmap);
            paint->PopClip();
          } else if (paint->BrushColor() != clNone) {
            paint->FillRect({box.Left, box.Top - state.CanvasOffsetY, box.Right, box.Bottom - state.CanvasOffsetY});
          }
          // The box is recorded in content coordinates, without the CanvasOffsetY that the fill
          // subtracts.
          DisplayList.RecordFillRectItem(&node, *paint, box);
          if (DebugFrameParagraphs && turned) {
            paint->SetBrushColor(clYellow);
            paint->FillRect({0, 0, turned->Width(), turned->Height()});
          }
        } else if (state.Printer && HasAttr(node.Attrs, QLXA_BGCOLOR)) {
          state.Printer->FillRect(*paint, box);
        }
      }
    }
    paint->SetBrushColor(brush);

    // Content.
    tPATTRsize inner = InnerState(state);
    // Borders of 1, Spacing 2 and Padding 3 give 1 + 4 + 6 + 1 + 2 = 14, so a cell 100 wide leaves
    // 86 for its rows. Negative borders count as 0.
    const int32_t inset =
        std::max(0, cell->BorderLeft) + 2 * cell->Spacing + 2 * cell->Padding + std::max(0, cell->BorderRight) + 2;
    inner.RowWidth = inner.AreaWidth = cell->Width - inset;
    // The second value is a lower limit for low cells: with the same measures a height of 50 gives
    // 38, but a height of 20 gives 12 instead of 8.
    inner.AreaHeight = inner.AvailHeight =
        std::max(cell->Height - 2 * cell->Spacing - 2 * cell->Padding - cell->BorderTop - cell->BorderBottom,
                 2 * cell->Spacing + 2 * cell->Padding + cell->BorderTop + cell->BorderBottom);
    inner.Align = static_cast<uint8_t>(cell->Align);
    inner.Y = cell->Top + cell->Spacing + cell->Padding + cell->BorderTop + 1;
    inner.X = std::max(0, cell->BorderLeft) + cell->Left + cell->Spacing + cell->Padding + 1;
    inner.InTable = true;
    inner.CellBackground = true;
    // The distance kept under bottom-aligned content: with Top 100, Height 60, ContentHeight 20
    // and below 7, Y is 133 and the content ends at 153, 7 above the cell's end.
    const int32_t below = cell->BorderBottom + cell->Padding + 1 + cell->Spacing;
    if (cell->VAlign == 1)
      inner.Y = Div(cell->Height - cell->ContentHeight, 2) + cell->Top - below;
    else if (cell->VAlign == 2)
      inner.Y = cell->Top + cell->Height - (cell->ContentHeight + below);
    // The rows found by measuring are reused; RowCount goes back to 0 so that drawing starts at
    // the first of them.
    CopyRows(cell->Rows, inner.Rows);
    inner.RowCount = 0;
    // Must be set before centring changes X: Left keeps the content's left edge, while X moves to
    // the start of the widest row.
    inner.Left = inner.X;
    if (cell->Align == alCenter) {
      int32_t widest = 0;
      for (const tDRow& row : cell->Rows) widest = std::max(widest, row.Width);
      inner.X = cell->Left + Div(cell->Width - widest, 2);
    }
    inner.Top = inner.Y;
    // The bitmap has its own origin, so the page's offset must not shift the content in it.
    if (turned) inner.CanvasOffsetY = 0;
    if (!node.Children.empty()) LayoutNodes(*paint, node.Children, owner, inner, false, false);

    if (turned) {
      // From here paint points to a canvas that is gone and must not be used. The cell's real box
      // is restored next, as the drawing, borders and anchor below need it.
      turnedCanvas.reset();
      cell->Left = savedLeft;
      cell->Top = savedTop;
      cell->Width = savedWidth;
      cell->Height = savedHeight;
      auto upright = RotatedBitmap(*turned, cell->Rotation);
      if (upright) {
        if (!state.Printing || state.InBridge || state.InFraction)
          canvas.Draw(cell->Left, cell->Top - state.CanvasOffsetY, *upright);
        else if (state.Printer)
          state.Printer->Draw(canvas, cell->Left, cell->Top, *upright);
      }
    }
  } else if (state.Printing) {
    if (!cell)
      LogError("Cannot Print cell: no Data");
    else if (cell->Canvas != &canvas)
      LogError("Cannot Print cell: Unknown Canvas");
  }

  // Borders. On paper a place covered by a joined cell lies in that cell's box: it draws
  // only where it has a box of its own (its column's, in a printed band), and never on the
  // side that faces the joined cell, which would cross its words. The outer sides of a
  // framed table are its frame, which the table draws closed.
  bool skip[4] = {false, false, false, false};
  if (cell && state.Printing) {
    // A negative ColSpan means the joined cell lies to the left, a negative RowSpan that it lies
    // above.
    skip[0] = cell->ColSpan < 0;
    skip[2] = cell->RowSpan < 0;
    if (cell->ColSpan < 0 && cell->Width <= 0) skip[0] = skip[1] = skip[2] = skip[3] = true;
    if (table && FramedOnPaper(*table))
      for (int side = 0; side < 4; ++side) skip[side] = skip[side] || OnOuterEdge(*table, *cell, side);
  }
  // Borders ask only for the right canvas, so a hidden, deferred or covered cell comes here too.
  if (cell && cell->Canvas == &canvas) {
    int32_t x = cell->Left + cell->Padding;
    int32_t w = cell->Width - 2 * cell->Padding;
    // Without padding the left edge moves in by 1 and the right one stays: Left 10 and Width 50
    // give x 11 and w 49, with the outermost right line at 59.
    if (cell->Padding == 0) {
      x = cell->Left + 1;
      w = cell->Width - 1;
    }
    const int32_t y = cell->Top + cell->Padding - state.CanvasOffsetY;
    const int32_t h = cell->Height - 2 * cell->Padding;
    const uint32_t brush = canvas.BrushColor();
    struct TSide {
      int32_t size;
      int32_t span;
      int index;
    } sides[4] = {{cell->BorderLeft, cell->RowSpan, 0},
                  {cell->BorderRight, cell->RowSpan, 1},
                  {cell->BorderTop, cell->ColSpan, 2},
                  {cell->BorderBottom, cell->ColSpan, 3}};
    for (const TSide& side : sides) {
      if (skip[side.index]) continue;
      const uint32_t color = static_cast<uint32_t>(cell->BorderColor[side.index]);
      const uint8_t style = cell->BorderStyle[side.index];
      // Gives the line i pixels inward from the side, shortened by cut at both ends.
      auto line = [&](int32_t i, int32_t cut) -> TRect {
        switch (side.index) {
          case 0: return {x + i, y + cut, x + i, y + h - cut};
          case 1: return {x + w - 1 - i, y + cut, x + w - 1 - i, y + h - cut};
          case 2: return {x + cut, y + i, x + w - cut, y + i};
          default: return {x + cut, y + h - 1 - i, x + w - cut, y + h - 1 - i};
        }
      };
      if (style == bsDoubleLine && side.size > 0) {
        // A double line is always two lines with a gap of one pixel, whatever the border's size;
        // the inner one is cut by 2 so that its corners meet.
        DrawBorderLine(node, canvas, state, color, style, line(0, 0));
        DrawBorderLine(node, canvas, state, color, style, line(2, 2));
      } else if (side.span > 0 || side.size != 0) {
        for (int32_t i = 0; i < side.size; ++i) DrawBorderLine(node, canvas, state, color, style, line(i, 0));
      } else {
        // Reached by a side of size 0 whose span is not positive: one line in the canvas's brush
        // colour. With a positive span, size 0 draws nothing.
        DrawBorderLine(node, canvas, state, brush, 0, line(0, 0));
      }
    }

    if (!cell->Id.empty()) {
      // The first cell painted with an ID fixes the anchor's owner and node; each later painting,
      // also of another cell with that ID, only moves its position.
      auto& slot = IdAnchors[cell->Id];
      if (!slot) {
        slot = std::make_unique<tIDPos>();
        slot->Owner = owner;
        slot->Node = &node;
      }
      slot->X = cell->Left;
      slot->Y = cell->Top;
    }
  }
  return true;
}
