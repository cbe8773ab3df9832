// A printed table too wide for the page, in bands of columns one below the other.

#include <algorithm>

#include "renderer/browserlayout.h"
#include "renderer/columnwidths.h"

void TQLBrowserLayout::PlaceCellContent(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                        tPATTRsize& state, int32_t x, int32_t y, bool init, bool calc) {
  auto* cell = NodeData<TQLXCellData>(&node);
  if (!cell || !cell->Table) return;
  tPATTRsize inner = InnerState(state);
  inner.X = inner.Left = x;
  inner.Y = inner.Top = y;
  ResetRows(inner);
  const int32_t inset = std::max(0, cell->BorderLeft) + 2 * cell->Table->CellSpacing + 2 * cell->Table->CellPadding +
                        std::max(0, cell->BorderRight) + 2;
  inner.AreaWidth = inner.RowWidth = inner.MinWidth = cell->Width - inset;
  inner.RunWidth = cell->MinContentWidth - inset;
  inner.InTable = true;
  cell->Canvas = &canvas;
  const uint32_t brush = canvas.BrushColor();
  const TCanvasFont font = canvas.Font();
  canvas.SetBrushColor(static_cast<uint32_t>(cell->BackgroundColor));
  LayoutNodes(canvas, node.Children, owner, inner, init, calc);
  canvas.SetBrushColor(brush);
  canvas.SetFont(font);
}

void TQLBrowserLayout::PrintTableRows(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                      tPATTRsize& state) {
  auto* t = NodeData<TQLXTableData>(&node);
  if (!t) return;
  const auto rows = static_cast<int32_t>(t->Cells.size());
  auto cellAt = [&](int32_t r, int32_t c) -> TQLXCellData* {
    if (r < 0 || r >= rows || c < 0) return nullptr;
    const tCellArray& line = t->Cells[static_cast<size_t>(r)];
    return static_cast<size_t>(c) < line.size() ? line[static_cast<size_t>(c)] : nullptr;
  };

  if (LastTablePassCalc) {
    int32_t bands = 0;
    int32_t first = 0;
    while (first < t->ColCount) {
      ++bands;
      int32_t sum = 0;
      int32_t end = first;
      while (end < t->ColCount) {
        const int32_t w = t->ColWidths[static_cast<size_t>(end)];
        if (end > first && int64_t{t->Left} + sum + w > int64_t{state.Left} + state.RowWidth) break;
        sum += w;
        ++end;
      }
      if (end >= t->ColCount) break;
      // The rest moves left by the band's width and one table height down.
      for (int32_t c = end; c < t->ColCount; ++c)
        for (int32_t r = 0; r < rows; ++r) {
          TQLXCellData* cell = cellAt(r, c);
          if (!cell || !cell->Node) continue;
          cell->Left -= sum;
          cell->Top += t->TableHeight;
          PlaceCellContent(*cell->Node, canvas, owner, state, cell->Left, cell->Top, false, true);
        }
      first = end;
    }
    if (bands > 1) {
      state.Y = t->Top + bands * t->TableHeight;
      state.AreaHeight = bands * t->TableHeight;
      RaiseRowHeight(state.Rows, state.AreaHeight);
      t->PrintLandscape = false;
    }
    return;
  }

  for (int32_t c = 0; c < t->ColCount; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      TQLXCellData* cell = cellAt(r, c);
      if (!cell || !cell->Node) continue;
      tPATTRsize copy = InnerState(state);
      if (cell->Shown) {
        LayoutCell(*cell->Node, canvas, owner, copy, false, false);
        continue;
      }
      // A covered place is painted with the borders of the cell that spans it.
      struct TShownForNow {
        TQLXCellData& cell;
        ~TShownForNow() { cell.Shown = false; }
      } hideAgain{*cell};
      cell->Shown = true;
      TQLXCellData* spanning = cell->ColSpan < 0 ? cellAt(r, c + cell->ColSpan) : nullptr;
      if (spanning && spanning->ColSpan > 0) {
        cell->BorderTop = spanning->BorderTop;
        cell->BorderBottom = spanning->BorderBottom;
        for (int side : {2, 3}) {
          cell->BorderStyle[side] = spanning->BorderStyle[side];
          cell->BorderColor[side] = spanning->BorderColor[side];
        }
        if (spanning->ColSpan == -cell->ColSpan + 1) {
          cell->BorderRight = spanning->BorderRight;
          cell->BorderStyle[1] = spanning->BorderStyle[1];
          cell->BorderColor[1] = spanning->BorderColor[1];
        }
      }
      LayoutCell(*cell->Node, canvas, owner, copy, false, false);
    }
}
