// A table's cells laid out at their columns' widths.

#include "renderer/tablecells.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/logging.h"
#include "renderer/columnwidths.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"

namespace {

// Turns a table whose column widths are settled into placed cells: it measures the content,
// derives the row heights, gives each cell a box, lays the content out again at that place and
// then sizes the table and its panel. CellLayout holds the work, and its steps pass results to
// each other through the table's RowHeights and the cells' Height, ContentHeight and Rows, so
// their order in Run matters. A cell's Height changes its meaning on the way, being the content's
// extent after a measuring step and the height of its rows after CellHeights. The free functions
// at the end sum row ranges, start the layout and compute the panel's region boxes.
int32_t SumRows(const tDRowArray& rows) {
  // The sum runs in 64 bits, so many tall rows cannot overflow before Clamp32 brings it back.
  int64_t sum = 0;
  for (const tDRow& row : rows) sum += row.Height;
  return Clamp32(sum);
}

// Returns 0 when there are no rows; LayoutAtPlace sets this width against the room in the cell to
// align the content.
int32_t WidestRowOf(const tDRowArray& rows) {
  int32_t widest = 0;
  for (const tDRow& row : rows) widest = std::max(widest, row.Width);
  return widest;
}

class CellLayout {
 public:
  // The bounds are taken once, here, and negative counts become 0, so the loops below simply do
  // nothing for an empty table. A table without a panel, or one being printed, is never treated as
  // having fixed regions.
  CellLayout(TQLXTableData& table, const tPATTRsize& state, TTableHost& host)
      : table_(table),
        state_(state),
        host_(host),
        // A long table whose rest waits lays out only its first RowCount rows.
        rows_(static_cast<int32_t>(std::min<size_t>(table.Cells.size(), std::max(table.RowCount, 0)))),
        cols_(std::max(table.ColCount, 0)),
        fixed_(!state.Printing && table.Panel && table.Panel->Scrolling()) {}

  // Heights have to exist before places, and places before the second layout, which aligns content
  // inside the finished box. The caption comes first because the printed cells start below
  // CaptionHeight.
  void Run(int32_t w) {
    // RowHeights only ever raises a height, so the layout has to start from zeros, one for each
    // row of RowCount.
    table_.RowHeights.assign(static_cast<size_t>(std::max(table_.RowCount, 0)), 0);
    PrintCaption(w);
    FirstLayout();
    RowHeights();
    SpreadHeight();
    CellHeights(false);
    table_.MaxRowHeight = 0;
    for (int32_t h : table_.RowHeights) table_.MaxRowHeight = std::max(table_.MaxRowHeight, h);
    Places(nullptr);
    TableSize();
    SecondLayout();
    SecondPlacement();
    Finish();
  }

 private:
  // Returns null outside the grid, past the end of a short row and for an empty slot, so callers
  // test the pointer and need no bounds checks of their own.
  TQLXCellData* Cell(int32_t r, int32_t c) const {
    if (r < 0 || r >= rows_) return nullptr;
    const tCellArray& line = table_.Cells[static_cast<size_t>(r)];
    return c >= 0 && static_cast<size_t>(c) < line.size() ? line[static_cast<size_t>(c)] : nullptr;
  }
  // Does no bounds check; test RowExists first wherever the row may lie outside RowHeights.
  int32_t& RowHeight(int32_t r) { return table_.RowHeights[static_cast<size_t>(r)]; }
  bool RowExists(int32_t r) const { return r >= 0 && static_cast<size_t>(r) < table_.RowHeights.size(); }
  // Distance from the cell's left edge to its content. With a border of 1, padding 2 and spacing 1
  // it is 1 + 2 + 1 + 1 = 5; a negative border counts as 0.
  int32_t X0(const TQLXCellData& cell) const {
    return std::max(0, cell.BorderLeft) + table_.CellPadding + table_.CellSpacing + 1;
  }
  int32_t Y0(const TQLXCellData& cell) const { return table_.CellPadding + table_.CellSpacing + cell.BorderTop + 1; }
  // The room below centred content that the painting keeps free.
  int32_t BottomInset(const TQLXCellData& cell) const {
    return cell.BorderBottom + table_.CellSpacing + 1 + table_.CellPadding;
  }

  // On screen, or without a caption that has its data, CaptionHeight stays as it was.
  void PrintCaption(int32_t w) {
    if (!state_.Printing || !table_.CaptionNode) return;
    auto* caption = NodeData<TQLXDcData>(table_.CaptionNode);
    if (!caption) return;
    caption->PrintOffsetX = table_.Left;
    caption->PrintOffsetY = table_.Top;
    tPATTRsize local = state_;
    local.RowWidth = local.AreaWidth = w;
    host_.LayoutCaption(*table_.CaptionNode, table_, local, false, true);
    // The caption's pass ran from the table's place on the page, so its height counts down
    // from the page's top: the table needs only the strip it takes, as on screen.
    table_.CaptionHeight = std::max(0, caption->Height - caption->Top - caption->PrintOffsetY);
  }

  // Works on a copy, so one cell's position and rows do not leak into the next. The rows are reset
  // because the callers add up local.Rows afterwards as this cell's content alone.
  tPATTRsize ContentState(int32_t x, int32_t y) const {
    tPATTRsize local = state_;
    local.X = local.Left = x;
    local.Y = local.Top = y;
    ResetRows(local);
    local.InTable = true;
    return local;
  }

  // Measures before any cell has a place, so the content starts at the bare insets X0 and Y0,
  // without Left and Top.
  void FirstLayout() {
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell) {
          // A hole in the grid is marked and logged but does not stop the layout; the later steps
          // skip it.
          table_.ErrorMark = 1;
          LogError("Tabellenzelle fehlt in Zeile:" + std::to_string(r) + ",Spalte:" + std::to_string(c));
          continue;
        }
        // Rotated cells are left out here; a quarter-turned one gets its extent from its content
        // width in CellExtent.
        if (!cell->Measured || cell->Rotation != 0) continue;
        // A hidden cell's content is laid out, but it adds no height, as RowHeights passes over
        // it.
        if (!cell->Shown) {
          tPATTRsize local = ContentState(X0(*cell), Y0(*cell));
          host_.LayoutCellContent(*cell, local, false, true);
          continue;
        }
        const int32_t hpad = CellHPad(table_, *cell);
        const int32_t vpad = CellVPad(table_, *cell);
        // Saved because the next line overwrites Height, while the available height further down
        // still needs the former value.
        const int32_t oldHeight = cell->Height;
        cell->Height = vpad + 2;
        // The cell is never laid out narrower than its content's smallest width.
        cell->Width = std::max(cell->Width, cell->MinContentWidth);
        tPATTRsize local = ContentState(X0(*cell), Y0(*cell));
        local.AvailHeight = std::max(oldHeight - vpad, vpad);
        local.AreaWidth = local.RowWidth = cell->Width - hpad;
        local.RunWidth = cell->MinContentWidth - hpad;
        host_.MeasureCellContent(*cell, local);
        const int32_t sum = SumRows(local.Rows);
        // Kept apart from Height, since CellHeights replaces that with the row's height and
        // vertical alignment needs both. With vpad 6 and rows of 20 and 15, ContentHeight is 35
        // and Height is 6 + 2 + 35 = 43.
        cell->ContentHeight = sum;
        cell->Height = Clamp32(int64_t{cell->Height} + sum);
        CopyRows(local.Rows, cell->Rows);
      }
  }

  // Content turned by a quarter runs down the page, so its width is what the row must hold; at 0
  // and 180 degrees the height counts.
  int32_t CellExtent(const TQLXCellData& cell) const {
    return cell.Rotation != 0 && cell.Rotation != 180 ? cell.MinContentWidth : cell.Height;
  }

  void SpanError(const TQLXCellData& cell, int32_t row, int32_t col) {
    table_.ErrorMark = 1;
    // The row heights are worked out twice in a layout: a faulty span is told once.
    if (!spanLogged_.insert(&cell).second) return;
    LogError("Tabellenzelle fehlt (rowspan:" + std::to_string(cell.RowSpan) + ") in Zeile:" + std::to_string(row) +
             ",Spalte:" + std::to_string(col));
  }

  // Three passes; spanning cells spread what their rows lack in the second, the first row
  // taking the remainder.
  void RowHeights() {
    // The first pass settles the heights from the cells of one row, so a spanning cell in the
    // second knows what its rows already offer. Within that pass the columns go left to right, and
    // a later span sees the rows an earlier one has raised.
    for (int pass = 1; pass <= 3; ++pass)
      for (int32_t c = 0; c < cols_; ++c)
        for (int32_t r = 0; r < rows_; ++r) {
          TQLXCellData* cell = Cell(r, c);
          if (!cell || !cell->Shown || !RowExists(r)) continue;
          const int32_t h = CellExtent(*cell);
          // Cells under another cell's rowspan were given a negative RowSpan by MarkTableSpans;
          // they come this way too and count for their own row.
          if (cell->RowSpan <= 1) {
            RowHeight(r) = std::max(RowHeight(r), h);
          } else if (pass == 2) {
            // The spanned rows stop at the grid's edge, and a cell with missing rows logs
            // them once, so a ROWSPAN far past the table costs nothing per missing row.
            const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{r} + cell->RowSpan, rows_));
            // Holds the first missing row, or -1. With 10 rows, a span of 5 from row 8 ends at 10
            // instead of 13, so row 10 is reported.
            int32_t missing = end < int64_t{r} + cell->RowSpan ? end : -1;
            int64_t rest = h;
            for (int32_t k = r; k < end; ++k) {
              if (RowExists(k))
                rest -= RowHeight(k);
              else if (missing < 0 || k < missing)
                missing = k;
            }
            if (missing >= 0) SpanError(*cell, missing, c);
            if (rest <= 0) continue;
            // A cell of height 100 over three rows of 20 lacks 40: q is 13 and rem 1, so the rows
            // become 34, 33 and 33, which is 100 again.
            const int64_t q = rest / cell->RowSpan;
            const int64_t rem = rest % cell->RowSpan;
            for (int32_t k = r; k < end; ++k)
              if (RowExists(k)) RowHeight(k) = Clamp32(RowHeight(k) + q + (k == r ? rem : 0));
          }
        }
  }

  // HEIGHT: rows short of an even share are raised to it; a taller row lends its excess to
  // the rows after it.
  void SpreadHeight() {
    // The test for empty RowHeights also protects the division below from a zero divisor.
    if (table_.HeightAbs <= 0 || fixed_ || table_.RowHeights.empty()) return;
    if (SumTableRowHeights(table_, 0, rows_ - 1) >= table_.HeightAbs) return;
    const int32_t q = table_.HeightAbs / static_cast<int32_t>(table_.RowHeights.size());
    int64_t carry = 0;
    for (int32_t& h : table_.RowHeights) {
      if (h > q + carry) {
        carry += h - q;
      } else {
        h = Clamp32(q + carry);
        carry = 0;
      }
    }
  }

  // Shown cells change here from their content's extent to the height of the rows they cover. The
  // span is cut at the last row because SumTableRowHeights returns 0, not a partial sum, for a
  // range that runs past it. Hidden cells get a height only when hiddenToo is set, in the second
  // placement.
  void CellHeights(bool hiddenToo) {
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell || !RowExists(r)) continue;
        if (cell->Shown) {
          // Only the rows that exist take part.
          cell->Height = cell->RowSpan >= 2 ? SumTableRowHeights(table_, r, std::min(r + cell->RowSpan - 1, rows_ - 1))
                                            : RowHeight(r);
        } else if (hiddenToo) {
          cell->Height = RowHeight(r);
        }
      }
  }

  // First index of the leading, middle or trailing band that holds index. With count 10, leading 2
  // and trailing 1, index 1 gives 0, index 5 gives 2 and index 9 gives 9.
  int32_t FirstOfBand(int32_t index, int32_t count, int32_t leading, int32_t trailing) const {
    if (index < leading) return 0;
    if (index >= count - trailing) return count - trailing;
    return leading;
  }

  // Every cell's box; oldY, when given, receives the former tops. Running sums of the rows
  // and columns, so a long table is not added up again for every cell.
  void Places(std::vector<int32_t>* oldY) {
    // One entry more than there are rows, so that the end of the last row can be read too: heights
    // 20 and 30 give 0, 20, 50.
    std::vector<int64_t> rowTop(static_cast<size_t>(rows_) + 1, 0);
    for (int32_t r = 0; r < rows_; ++r)
      rowTop[static_cast<size_t>(r) + 1] = rowTop[static_cast<size_t>(r)] + (RowExists(r) ? RowHeight(r) : 0);
    std::vector<int64_t> colLeft(static_cast<size_t>(cols_) + 1, 0);
    for (int32_t c = 0; c < cols_; ++c)
      colLeft[static_cast<size_t>(c) + 1] = colLeft[static_cast<size_t>(c)] + SumColumnWidths(table_, c, c);
    auto rows = [&](int32_t first, int32_t end) {
      return rowTop[static_cast<size_t>(end)] - rowTop[static_cast<size_t>(first)];
    };
    auto cols = [&](int32_t first, int32_t end) {
      return colLeft[static_cast<size_t>(end)] - colLeft[static_cast<size_t>(first)];
    };
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell) continue;
        // Pushed in grid order and only for cells that exist; SecondPlacement reads the values
        // back by the same rule, so the two loops must change together.
        if (oldY) oldY->push_back(cell->Top);
        // Printed cells get positions on the page, below the caption. On screen a cell counts from
        // the first row and column of its region: with one fixed top row and rows of 20, row 3
        // lies at 40 in the body.
        if (state_.Printing) {
          cell->Left = Clamp32(int64_t{table_.Left} + cols(0, c));
          cell->Top = Clamp32(int64_t{table_.Top} + table_.CaptionHeight + rows(0, r));
        } else {
          const int32_t firstCol = FirstOfBand(c, cols_, table_.FixedLeftCols, table_.FixedRightCols);
          const int32_t firstRow = FirstOfBand(r, table_.RowCount, table_.FixedTopRows, table_.FixedBottomRows);
          // The clamp keeps the band's start between 0 and the cell's own column, so odd counts of
          // fixed columns give neither a negative width nor an index outside the sums.
          cell->Left = Clamp32(cols(std::clamp(firstCol, 0, c), c));
          cell->Top = Clamp32(rows(std::clamp(firstRow, 0, r), r));
        }
        if (!cell->Id.empty()) host_.UpdateCellAnchor(*cell);
      }
  }

  void TableSize() {
    const int32_t allColumns = SumColumnWidths(table_, 0, cols_ - 1);
    // Without an absolute width the table takes no more room than its columns need.
    if (table_.WidthAbs == 0) table_.AvailWidth = std::min(table_.AvailWidth, allColumns);
    // A height already set survives only with HEIGHT or fixed regions; otherwise it is worked out
    // anew from the rows and the caption.
    const bool keep = table_.TableHeight != 0 && (table_.HeightAbs > 0 || fixed_);
    if (!keep)
      table_.TableHeight = table_.HeightAbs > 0
                               ? table_.HeightAbs
                               : Clamp32(int64_t{SumTableRowHeights(table_, 0, rows_ - 1)} + table_.CaptionHeight);
  }

  // The content again, at the cell's final place and with its alignment; with third, for
  // a cell that moved, leaving the measured sizes as they are.
  void LayoutAtPlace(TQLXCellData& cell, bool third) {
    const int32_t hpad = CellHPad(table_, cell);
    const int32_t vpad = CellVPad(table_, cell);
    int32_t x = X0(cell);
    int32_t y = Y0(cell);
    // Only unrotated content gets the cell's place added and is aligned vertically; rotated
    // content keeps the bare insets.
    if (cell.Rotation == 0) {
      x += cell.Left;
      y += cell.Top;
      if (cell.VAlign == 1) {
        // Must read Height while it is still the row's height, before it is reset below. A cell at
        // 100 with Height 80 and ContentHeight 30 starts its content at 125.
        y = cell.Top + Div(cell.Height - cell.ContentHeight, 2);
        if (third && y - cell.Top > BottomInset(cell)) y += BottomInset(cell);
      } else if (cell.VAlign == 2) {
        y = cell.Top + cell.Height - (cell.ContentHeight + BottomInset(cell));
      }
    }
    tPATTRsize local = ContentState(x, y);
    // For a quarter turn the sides swap: lines run along the cell's height and stack across its
    // width.
    if (cell.Rotation == 90 || cell.Rotation == 270) {
      local.AreaWidth = local.RowWidth = local.MaxRight = cell.Height - hpad;
      local.AreaHeight = local.AvailHeight = cell.Width;
    } else {
      local.AvailHeight = std::max(cell.ContentHeight - vpad, vpad);
      // Back to the bare padding, so that the measured rows are added to it and the next
      // RowHeights sees the content's extent, not the stretched row.
      if (!third) cell.Height = vpad + 2;
      local.AreaWidth = local.RowWidth = local.MaxRight = cell.Width - hpad;
      // The third layout uses the same value the second had, but leaves the cell's own Height
      // alone.
      local.AreaHeight = third ? vpad + 2 : cell.Height;
    }
    local.RunWidth = 0;
    // The whole block is shifted by its widest row from the previous measurement. With 200
    // available and a widest row of 120, right alignment moves it by 80 and centring by 40, and
    // the area shrinks to 120.
    if (cell.Align == alRight || cell.Align == alCenter) {
      const int32_t widest = WidestRowOf(cell.Rows);
      const int32_t shift = cell.Align == alRight ? local.RowWidth - widest : Div(local.RowWidth - widest, 2);
      local.X = local.Left = local.Left + shift;
      local.AreaWidth = local.RowWidth = local.MaxRight = widest;
    }
    host_.LayoutCellContent(cell, local, false, true);
    if (third) return;
    const int32_t sum = SumRows(local.Rows);
    cell.ContentHeight = sum;
    cell.Height = Clamp32(int64_t{cell.Height} + sum);
    CopyRows(local.Rows, cell.Rows);
  }

  // Unlike the first layout this takes rotated cells too; hidden and unmeasured ones stay out.
  void SecondLayout() {
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (cell && cell->Shown && cell->Measured) LayoutAtPlace(*cell, false);
      }
  }

  void SecondPlacement() {
    // Without this the heights of the first round would remain as a lower limit, and a row could
    // not shrink to its new content.
    std::fill(table_.RowHeights.begin(), table_.RowHeights.end(), 0);
    RowHeights();
    // The content heights alone would undo HEIGHT: it is spread again.
    SpreadHeight();
    CellHeights(true);
    std::vector<int32_t> oldY;
    // Runs after CellHeights, so that cells laid out again below align within their final height.
    Places(&oldY);
    size_t i = 0;
    for (int32_t r = 0; r < rows_; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell) continue;
        // The index moves only for cells that exist, in step with what Places pushed.
        const int32_t before = oldY[i++];
        if (cell->Top != before && cell->Shown && cell->Measured) LayoutAtPlace(*cell, true);
      }
  }

  void Finish() {
    const int32_t totalWidth = SumColumnWidths(table_, 0, cols_ - 1);
    // On paper there is no panel to arrange, so the total width is all that is left to store.
    if (state_.Printing) {
      table_.TableWidth = totalWidth;
      return;
    }
    ITablePanel* panel = table_.Panel;
    if (!panel) return;
    // The panel is marked not ready while its sizes and regions change, and ready again only
    // before ArrangePanes.
    panel->SetReady(false);
    TTablePanelSizes sizes;
    sizes.RowCount = table_.RowCount;
    sizes.ColCount = table_.ColCount;
    sizes.TableWidth = totalWidth;
    sizes.TableHeight = SumTableRowHeights(table_, 0, rows_ - 1);
    if (fixed_) {
      sizes.LeftWidth = SumColumnWidths(table_, 0, table_.FixedLeftCols - 1);
      sizes.RightWidth = SumColumnWidths(table_, cols_ - table_.FixedRightCols, cols_ - 1);
      // Without fixed top rows the range is 0 to -1, for which SumTableRowHeights gives 0.
      sizes.TopHeight = SumTableRowHeights(table_, 0, table_.FixedTopRows - 1);
      sizes.BottomHeight = SumTableRowHeights(table_, rows_ - table_.FixedBottomRows, rows_ - 1);
      // Below the rows, room for the horizontal bar only when the columns are wider than
      // the panel will be (its room for the vertical bar counted as taken), and for the
      // frame's top and bottom lines, which the panel keeps off its rows: a hidden bar's
      // height would leave an empty strip inside the frame below the last row.
      const int32_t vbarRoom =
          panel->HasVerticalBar() && sizes.TopHeight + sizes.BottomHeight > 0 ? panel->VerticalBarWidth() : 0;
      // With columns of 500, AvailWidth 500, a vertical bar of 16 and a wider panel, this is 516
      // and no horizontal bar is needed; with AvailWidth 400 it is 416, and 516 no longer fits.
      const int64_t panelWidth = std::min<int64_t>(panel->Width(), int64_t{table_.AvailWidth} + vbarRoom);
      const int32_t hbar = int64_t{totalWidth} + vbarRoom > panelWidth ? panel->HorizontalBarHeight() : 0;
      const int32_t below = hbar + std::max(0, table_.BorderSize[2] + table_.BorderSize[3]);
      // The height is only ever lowered here. With no caption, rows of 300 and 2 below them, a
      // height of 400 becomes 302, while 250 stays.
      if (int64_t{table_.TableHeight} - below > int64_t{sizes.TableHeight} + table_.CaptionHeight)
        table_.TableHeight = Clamp32(int64_t{table_.CaptionHeight} + sizes.TableHeight + below);
      // Has to follow the panelWidth calculation, which already adds the bar's room to AvailWidth
      // and would otherwise count it twice.
      if (panel->HasVerticalBar() && sizes.TopHeight + sizes.BottomHeight > 0)
        table_.AvailWidth += panel->VerticalBarWidth();
      panel->SetSizes(sizes);
      const TTableRegionBoxes boxes = TableRegionBoxes(table_, sizes);
      panel->PlaceRegions(boxes);
      if (panel->HasVerticalBar() && sizes.TopHeight + sizes.BottomHeight > 0) {
        panel->SetHeight(table_.TableHeight);
      } else {
        table_.TableHeight = boxes.Box[5].Height();
        panel->SetHeight(table_.TableHeight);
      }
      // With fixed regions the panel is narrowed to the available width but not widened to it.
      if (panel->Width() > table_.AvailWidth) panel->SetWidth(table_.AvailWidth);
    } else {
      panel->SetSizes(sizes);
      // The horizontal bar's height is added whether or not the columns overflow, on top of the
      // larger of table height and rows.
      table_.TableHeight = std::max(table_.TableHeight, sizes.TableHeight) + panel->HorizontalBarHeight();
      panel->SetHeight(table_.TableHeight);
      if (table_.TableHeight > 32767) LogWarning("ACHTUNG: Tabellen Höhe:" + std::to_string(table_.TableHeight));
      TTableRegionBoxes boxes;
      // Without fixed regions the whole grid is the body, so only region 5 gets a box.
      boxes.Box[5] = {0, 0, totalWidth, sizes.TableHeight};
      boxes.Container[5] = boxes.Box[5];
      panel->PlaceRegions(boxes);
      // Raised to the full width of the columns, so this panel is at least as wide as the table.
      table_.AvailWidth = std::max(table_.AvailWidth, totalWidth);
      panel->SetWidth(table_.AvailWidth);
    }
    panel->SetReady(true);
    panel->ArrangePanes();
  }

  TQLXTableData& table_;
  std::unordered_set<const TQLXCellData*> spanLogged_;  // cells whose missing rows were logged
  const tPATTRsize& state_;
  TTableHost& host_;
  int32_t rows_;
  int32_t cols_;
  bool fixed_;
};

}  // namespace

// The sum is all or nothing: a range that leaves the rows gives 0. Heights 10, 20, 30 give 50 for
// 1 to 2 and 0 for 0 to -1, which callers use for empty bands. RowHeights is checked besides
// RowCount because it may hold fewer entries.
int32_t SumTableRowHeights(const TQLXTableData& table, int32_t first, int32_t last) {
  if (table.RowHeights.empty() || first < 0 || last > table.RowCount - 1 || last < first) return 0;
  if (static_cast<size_t>(last) >= table.RowHeights.size()) return 0;
  int64_t sum = 0;
  for (int32_t r = first; r <= last; ++r) sum += table.RowHeights[static_cast<size_t>(r)];
  return Clamp32(sum);
}

// Expects the column widths and the grid of cells to be in place already.
void LayoutTableCells(TQLXTableData& table, const tPATTRsize& state, TTableHost& host, int32_t w) {
  CellLayout(table, state, host).Run(w);
}

void LayoutTableGrid(TQLXTableData& table, const tPATTRsize& state, TTableHost& host) {
  // The columns go first, as the cells wrap their content at those widths; w only serves the
  // printed caption.
  const int32_t w = LayoutTableColumns(table, state, host);
  LayoutTableCells(table, state, host, w);
}

// Regions are numbered row by row, 1 to 3 on top, 4 to 6 in the body and 7 to 9 at the bottom,
// matching the Region value each cell gets when the grid is read. In the middle column and the
// middle row the container has the place on the panel, and the box inside starts at 0, 0.
TTableRegionBoxes TableRegionBoxes(const TQLXTableData& table, const TTablePanelSizes& sizes) {
  TTableRegionBoxes b;
  const int32_t bt = std::max(0, table.BorderSize[2]);
  const int32_t bl = std::max(0, table.BorderSize[0]);
  const int32_t cols = std::max(table.ColCount, 0);
  const int32_t bodyWidth = SumColumnWidths(table, table.FixedLeftCols, cols - table.FixedRightCols - 1);
  const int32_t bodyHeight = SumTableRowHeights(table, table.FixedTopRows, table.RowCount - table.FixedBottomRows - 1);
  // Corners are paint boxes on the border panel: container and box are one.
  b.Box[1] = {bl, bt, bl + sizes.LeftWidth, bt + sizes.TopHeight};
  b.Container[1] = b.Box[1];
  const int32_t topH = b.Box[1].Height();
  // With borders of 1, LeftWidth 50, TopHeight 20, a body 300 wide and RightWidth 40, box 1 spans
  // 1 to 51, this container 51 to 351 and box 3 351 to 391.
  b.Container[2] = {b.Box[1].Right, bt, b.Box[1].Right + bodyWidth, bt + topH};
  b.Box[2] = {0, 0, bodyWidth, topH};
  b.Box[3] = {b.Container[2].Right, bt, b.Container[2].Right + sizes.RightWidth, bt + topH};
  b.Container[3] = b.Box[3];
  b.Container[4] = {bl, b.Box[1].Bottom, bl + b.Box[1].Width(), b.Box[1].Bottom + bodyHeight};
  b.Box[4] = {0, 0, b.Box[1].Width(), bodyHeight};
  b.Container[5] = {b.Box[1].Right, topH, b.Box[1].Right + b.Box[2].Width(), topH + b.Box[4].Height()};
  b.Box[5] = {0, 0, b.Box[2].Width(), b.Box[4].Height()};
  b.Container[6] = {b.Box[3].Left, b.Box[3].Top + topH, b.Box[3].Right, b.Box[3].Top + topH + b.Box[5].Height()};
  b.Box[6] = {0, 0, b.Box[3].Width(), b.Box[5].Height()};
  // The bottom band hangs on the body's lower edge, so it moves up with a shorter body.
  const int32_t bottomTop = b.Container[5].Bottom;
  b.Box[7] = {0, bottomTop, b.Box[1].Width(), bottomTop + sizes.BottomHeight};
  b.Container[7] = b.Box[7];
  b.Container[8] = {b.Box[7].Width(), bottomTop, b.Box[7].Width() + b.Box[5].Width(), bottomTop + b.Box[7].Height()};
  // Takes its width from the body's box, so the bottom band's columns stay as wide as those above.
  b.Box[8] = {0, 0, b.Box[5].Width(), b.Box[7].Height()};
  b.Box[9] = {b.Container[8].Right, bottomTop, b.Container[8].Right + b.Box[3].Width(), bottomTop + b.Box[7].Height()};
  b.Container[9] = b.Box[9];
  return b;
}
