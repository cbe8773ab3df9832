// A printed table too wide for the page, in bands of columns one below the other.

#include <algorithm>
#include <iterator>
#include <utility>

#include "renderer/browserlayout.h"
#include "renderer/columnwidths.h"
#include "renderer/layoutnumbers.h"

namespace {

// Where the grid starts the cell's content at its place: the same start in the moved box
// keeps the text in its cell.
std::pair<int32_t, int32_t> ContentStart(const TQLXTableData& table, const TQLXCellData& cell) {
  const int32_t x = cell.Left + std::max(0, cell.BorderLeft) + table.CellPadding + table.CellSpacing + 1;
  int32_t y = cell.Top + table.CellPadding + table.CellSpacing + cell.BorderTop + 1;
  if (cell.VAlign == 1)
    y = cell.Top + Div(cell.Height - cell.ContentHeight, 2);
  else if (cell.VAlign == 2)
    y = cell.Top + cell.Height - (cell.ContentHeight + cell.BorderBottom + table.CellSpacing + 1 + table.CellPadding);
  return {x, y};
}

}  // namespace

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
  // The rows are measured again: in the font the grid measured them with.
  if (cell->CellFont) {
    canvas.SetFont(*cell->CellFont);
    SetPrintFontSize(canvas, cell->CellFont->Size);
  }
  canvas.SetBrushColor(static_cast<uint32_t>(cell->BackgroundColor));
  LayoutNodes(canvas, node.Children, owner, inner, init, calc);
  canvas.SetBrushColor(brush);
  canvas.SetFont(font);
  // The painting takes the rows' places on paper from the cell's rows: they are the new ones.
  if (calc) CopyRows(inner.Rows, cell->Rows);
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
    t->PrintBands.clear();
    int32_t first = 0;
    while (first < t->ColCount) {
      t->PrintBands.push_back(first);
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
          // A turned cell is painted into a picture of its own, from its own corner.
          if (cell->Rotation != 0) continue;
          const auto [x, y] = ContentStart(*t, *cell);
          PlaceCellContent(*cell->Node, canvas, owner, state, x, y, false, true);
        }
      first = end;
    }
    const auto bands = static_cast<int32_t>(t->PrintBands.size());
    if (bands > 1) {
      // Below the last band, what follows keeps the room the builder left below the table.
      const int32_t more = Clamp32(int64_t{bands - 1} * t->TableHeight);
      state.Y = Clamp32(int64_t{state.Y} + more);
      state.AreaHeight = Clamp32(int64_t{state.AreaHeight} + more);
      RaiseRowHeight(state.Rows, state.AreaHeight);
      t->PrintLandscape = false;
    } else {
      t->PrintBands.clear();
    }
    return;
  }

  // The column after the last one of the band that holds column c.
  auto bandEnd = [&](int32_t c) {
    for (int32_t first : t->PrintBands)
      if (first > c) return first;
    return t->ColCount;
  };
  for (int32_t c = 0; c < t->ColCount; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      TQLXCellData* cell = cellAt(r, c);
      if (!cell || !cell->Node) continue;
      tPATTRsize copy = InnerState(state);
      // What the painting of this band changes in the cell comes back afterwards.
      struct TCellBack {
        TQLXCellData& cell;
        int32_t width, top, bottom, right;
        bool shown;
        uint8_t styles[4];
        int32_t colors[4];
        explicit TCellBack(TQLXCellData& c)
            : cell(c), width(c.Width), top(c.BorderTop), bottom(c.BorderBottom), right(c.BorderRight), shown(c.Shown) {
          std::copy(std::begin(c.BorderStyle), std::end(c.BorderStyle), styles);
          std::copy(std::begin(c.BorderColor), std::end(c.BorderColor), colors);
        }
        ~TCellBack() {
          cell.Width = width;
          cell.BorderTop = top;
          cell.BorderBottom = bottom;
          cell.BorderRight = right;
          cell.Shown = shown;
          std::copy(std::begin(styles), std::end(styles), cell.BorderStyle);
          std::copy(std::begin(colors), std::end(colors), cell.BorderColor);
        }
      } back{*cell};
      // A joined cell that runs on into the next band ends at its band's edge; the places it
      // covers there have their columns' widths and its borders, and continue it.
      const int32_t end = bandEnd(c);
      if (cell->ColSpan > 1 && int64_t{c} + cell->ColSpan > end) cell->Width = SumColumnWidths(*t, c, end - 1);
      TQLXCellData* spanning = cell->ColSpan < 0 ? cellAt(r, c + cell->ColSpan) : nullptr;
      if (spanning && spanning->ColSpan <= 0) spanning = nullptr;
      const bool runsOn = spanning && spanning->Top != cell->Top;
      if (runsOn && static_cast<size_t>(c) < t->ColWidths.size()) cell->Width = t->ColWidths[static_cast<size_t>(c)];
      if (cell->Shown && !runsOn) {
        LayoutCell(*cell->Node, canvas, owner, copy, false, false);
        continue;
      }
      // A hidden cell is shown while it is painted.
      cell->Shown = true;
      if (spanning) {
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
