// A table's column widths.

#include "renderer/columnwidths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/logging.h"
#include "renderer/layoutnumbers.h"

namespace {

// Passes of the content's percentages at most (step 6).
constexpr int32_t kMaxContentPasses = 32;

// value * factor div divisor, truncated, without overflowing on the way; 0 for a zero
// divisor (a table laid out into no width at all).
int32_t MulDivTrunc(int64_t value, int64_t factor, int64_t divisor) {
  if (divisor == 0) return 0;
  return Clamp32(value * factor / divisor);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

double ParsePercentItem(std::string_view item) {
  std::string text(item);
  if (auto percent = text.find('%'); percent != std::string::npos) text.erase(percent, 1);
  std::string_view number = Trim(text);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return 0.0;
  double value = 0.0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0.0;
  return value;
}

class ColumnWidths {
 public:
  ColumnWidths(TQLXTableData& table, const tPATTRsize& state, TTableHost& host)
      : table_(table),
        state_(state),
        host_(host),
        cols_(std::max(table.ColCount, 0)),
        maxW_(static_cast<size_t>(cols_), 0),
        minW_(static_cast<size_t>(cols_), 0),
        pct_(static_cast<size_t>(cols_), 0) {}

  // Steps 1 and 2: each column's limits, and the sum of the minimums.
  int32_t Minimum() {
    ColumnLimits(1);
    ColumnLimits(2);
    int64_t minSum = 0;
    for (int32_t w : minW_) minSum += w;
    return Clamp32(minSum);
  }

  int32_t Run() {
    table_.MinTableWidth = Minimum();
    ChooseTableWidth();
    int32_t w = NaturalPercentages();
    table_.ColWidths.assign(static_cast<size_t>(cols_), 0);
    if (UsesColWidth() && !WrongColWidthCount())
      DistributeByColWidth(w);
    else
      DistributeByContent(w);
    ShrinkTo(w);
    CellWidths();
    return w;
  }

 private:
  TQLXCellData* Cell(int32_t row, int32_t col) const {
    if (row < 0 || static_cast<size_t>(row) >= table_.Cells.size()) return nullptr;
    const tCellArray& line = table_.Cells[static_cast<size_t>(row)];
    if (col < 0 || static_cast<size_t>(col) >= line.size()) return nullptr;
    return line[static_cast<size_t>(col)];
  }
  int32_t& MinW(int32_t c) { return minW_[static_cast<size_t>(c)]; }
  int32_t& MaxW(int32_t c) { return maxW_[static_cast<size_t>(c)]; }
  int32_t& Width(int32_t c) { return table_.ColWidths[static_cast<size_t>(c)]; }
  double ColPercent(int32_t c) const {
    return c >= 0 && static_cast<size_t>(c) < table_.ColPercent.size() ? table_.ColPercent[static_cast<size_t>(c)]
                                                                       : 0.0;
  }
  // A long table whose rest waits lays out only its first RowCount rows.
  int32_t RowsLaidOut() const {
    return static_cast<int32_t>(std::min<size_t>(table_.Cells.size(), std::max(table_.RowCount, 0)));
  }
  bool UsesColWidth() const { return !table_.ColPercent.empty() && table_.ColPercent[0] > 0.0; }

  // Step 1: two passes over the columns, rows within each column.
  void ColumnLimits(int pass) {
    const int32_t rows = RowsLaidOut();
    for (int32_t c = 0; c < cols_; ++c) {
      for (int32_t r = 0; r < rows; ++r) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell || !cell->Measured) continue;
        if (!cell->Shown) {
          // A hidden cell's content still runs through the walker; its size is not used.
          tPATTRsize local = state_;
          ResetRows(local);
          local.InTable = true;
          host_.MeasureCellContent(*cell, local);
          continue;
        }
        int32_t hpad = CellHPad(table_, *cell);
        if (cell->Rotation == 0 || cell->Rotation == 180) {
          if (cell->ColSpan <= 1) {
            if (pass == 1) MaxW(c) = std::max(MaxW(c), Clamp32(int64_t{cell->MaxContentWidth} + hpad));
            MinW(c) = std::max(MinW(c), Clamp32(int64_t{cell->MinContentWidth} + hpad));
          } else if (pass == 2) {
            SpreadSpanNeed(*cell, c, hpad);
          }
        } else if (pass == 2) {
          MeasureLying(*cell, c, hpad);
        }
      }
    }
  }

  void SpreadSpanNeed(const TQLXCellData& cell, int32_t c, int32_t hpad) {
    // Only the columns that exist take part.
    int32_t last = Clamp32(std::min<int64_t>(int64_t{c} + cell.ColSpan - 1, cols_ - 1));
    int64_t have = 0;
    for (int32_t k = c; k <= last; ++k) have += MinW(k);
    int64_t need = int64_t{cell.MinContentWidth} + hpad - have;
    if (need <= 0) return;
    if (UsesColWidth()) {
      double sum = 0.0;
      for (int32_t k = c; k <= last; ++k) sum += ColPercent(k);
      if (sum > 0.0)
        for (int32_t k = c; k <= last; ++k)
          MinW(k) = Clamp32(MinW(k) + int64_t{Round(ColPercent(k) * 100.0 / sum * static_cast<double>(need) / 100.0)});
      return;
    }
    int64_t span = last - c + 1;
    int64_t q = need / span;
    int64_t r = need % span;
    for (int32_t k = c; k < last; ++k) MinW(k) = Clamp32(MinW(k) + q);
    MinW(last) = Clamp32(MinW(last) + q + r);
  }

  // A rotated cell: its content laid out across the cell's height; the rows' heights
  // stacked side by side make the width it needs.
  void MeasureLying(TQLXCellData& cell, int32_t c, int32_t hpad) {
    int32_t vpad = CellVPad(table_, cell);
    tPATTRsize local = state_;
    local.X = 0;
    local.Y = 0;
    local.Left = 0;
    local.Top = 0;
    ResetRows(local);
    local.AreaWidth = local.RowWidth = local.RunWidth = cell.Height - hpad;
    local.AvailHeight = std::max(cell.Height - vpad, vpad);
    host_.MeasureCellContent(cell, local);
    int64_t w = hpad;
    for (const tDRow& row : local.Rows) w += row.Height;
    MinW(c) = std::max(MinW(c), Clamp32(w));
    MaxW(c) = std::max(MaxW(c), Clamp32(w));
  }

  // Step 3.
  void ChooseTableWidth() {
    if (table_.WidthAbs > 0) {
      table_.TableWidth = table_.WidthAbs;
      if (table_.TableWidth < table_.AvailWidth) table_.AvailWidth = table_.TableWidth;
    } else if (table_.WidthPercent > 0) {
      if (state_.Printing && table_.WidthPercent > 100) {
        table_.TableWidth = table_.TableWidth - 1;
      } else if (state_.PaneWidth != 0 && !state_.InTable && !state_.InList) {
        int64_t width = int64_t{state_.PaneWidth} * table_.WidthPercent / 100 - 1;
        if (table_.FixedTopRows > 0 || table_.FixedBottomRows > 0) width -= 20;
        table_.TableWidth = Clamp32(width);
      } else {
        table_.TableWidth = Clamp32(int64_t{table_.TableWidth} * table_.WidthPercent / 100 - 1);
      }
    } else if (state_.Printing) {
      table_.TableWidth = state_.AreaWidth;
      if (table_.TableWidth == 0) table_.TableWidth = state_.MinWidth;
      if (table_.TableWidth == 0) table_.TableWidth = state_.RowWidth;
    }
    if (!state_.Printing) {
      bool fixedColumns = table_.FixedLeftCols > 0 || table_.FixedRightCols > 0;
      host_.SetPanelWidth(table_, fixedColumns || table_.Nested ? table_.AvailWidth : table_.TableWidth);
    }
  }

  // Step 4: each column's share of the widest content; the width to divide.
  int32_t NaturalPercentages() {
    int64_t w = table_.TableWidth;
    int64_t sum = 0;
    bool contentWidth = false;
    for (int32_t m : maxW_) sum += m;
    if (sum > 0) {
      // A table without WIDTH takes its content's width plus 20, never more than it had.
      if (sum + 20 < w && table_.WidthAbs == 0 && table_.WidthPercent == 0) {
        w = sum + 20;
        contentWidth = true;
      }
      for (int32_t c = 0; c < cols_; ++c) pct_[static_cast<size_t>(c)] = MulDivTrunc(MaxW(c), 100, sum);
    }
    table_.ContentWidth = contentWidth ? Clamp32(w) : 0;
    if (!state_.Printing && host_.PanelHasFixedRegions(table_)) {
      // The vertical scroll bar's room. Taken from the 20 a table as wide as its content
      // adds, it would leave the columns their whole-percent shares of the content's width
      // alone, each a few pixels short of its widest line: that line would wrap with room
      // to spare in the pane. Such a table takes the room from the width it had instead.
      w = contentWidth ? std::min<int64_t>(w, int64_t{table_.TableWidth} - 20) : w - 20;
    }
    return Clamp32(w);
  }

  bool WrongColWidthCount() {
    if (table_.ColPercent.size() == static_cast<size_t>(cols_)) return false;
    table_.ErrorMark = 1;
    LogError("Anzahl Spalten in colwidth+" + std::to_string(table_.ColPercent.size()) +
             " passt nicht zu Anzahl Spalten " + std::to_string(table_.ColCount));
    // The columns fall back to their content's widths rather than all being 0 wide.
    return true;
  }

  // Step 5: COLWIDTH; a column below its minimum takes the points it needs from later ones.
  void DistributeByColWidth(int32_t w) {
    tColPercent& percent = table_.ColPercent;
    for (int32_t c = 0; c < cols_; ++c) {
      auto at = static_cast<size_t>(c);
      Width(c) = Div(Round(static_cast<double>(w) * percent[at]), 100);
      if (Width(c) >= MinW(c)) continue;
      int32_t newP = MulDivTrunc(MinW(c), 100, w);
      int32_t d = Clamp32(int64_t{newP} - Round(percent[at]));
      percent[at] = newP;
      if (c != cols_ - 1 && Div(d, cols_ - 1) > 0) {
        int32_t later = cols_ - 1 - c;
        int32_t share = d / later;
        int32_t rest = d % later;
        for (int32_t k = c + 1; k < cols_; ++k) {
          percent[static_cast<size_t>(k)] -= share;
          if (rest > 0) percent[static_cast<size_t>(k)] -= rest;
        }
      } else {
        for (int32_t k = c + 1; k < cols_; ++k)
          if (percent[static_cast<size_t>(k)] > d) {
            percent[static_cast<size_t>(k)] -= d;
            break;
          }
      }
      Width(c) = MinW(c);
    }
  }

  // Step 6: the content's percentages, repeated until a pass gets through. Points can move
  // back and forth without end, so the passes are capped and the shrinking step follows;
  // a wide table's every pass costs as much as all its columns, so the cap stops growing
  // with them.
  void DistributeByContent(int32_t w) {
    const int32_t cap = std::min(cols_ + 2, kMaxContentPasses);
    bool settled = false;
    for (int32_t passes = 0; passes < cap && !settled; ++passes) {
      settled = true;
      // What the columns before took from every later one, taken from each as it comes.
      int64_t owed = 0;
      for (int32_t c = 0; c < cols_; ++c) {
        int32_t& p = pct_[static_cast<size_t>(c)];
        p = Clamp32(int64_t{p} - owed);
        Width(c) = MulDivTrunc(p, w, 100);
        if (Width(c) >= MinW(c)) continue;
        int32_t newP = MulDivTrunc(MinW(c), 100, w);
        int32_t d = Clamp32(int64_t{newP} - p);
        p = newP;
        if (d <= 0) {
          Width(c) = MinW(c);
        } else if (c != cols_ - 1) {
          owed += d / (cols_ - 1 - c);
          Width(c) = MinW(c);
        } else {
          int32_t wider = 0;
          for (int32_t k = 0; k < c; ++k)
            if (Width(k) > MinW(k)) ++wider;
          // With no wider column there is nothing to take; the next pass starts from the
          // raised share.
          if (wider > 0) {
            int32_t loss = d / wider;
            for (int32_t k = 0; k < c; ++k)
              if (Width(k) > MinW(k)) pct_[static_cast<size_t>(k)] -= loss;
          }
          settled = false;
          break;
        }
      }
    }
    if (!settled) LogWarning("Table column widths did not settle after " + std::to_string(cap) + " passes");
  }

  // Step 7: columns above their minimum give up the excess; minimums are never cut. A round
  // that changes nothing would be repeated alike by every round left: the widths stay.
  void ShrinkTo(int32_t w) {
    for (int32_t round = 0; round < cols_; ++round) {
      int64_t total = 0;
      for (int32_t width : table_.ColWidths) total += width;
      if (total <= w) return;
      int64_t excess = total - w;
      int32_t wider = 0;
      for (int32_t c = 0; c < cols_; ++c)
        if (Width(c) > MinW(c)) ++wider;
      if (wider == 0) return;
      if (excess % wider == 0) {
        int64_t share = excess / wider;
        bool changed = false;
        for (int32_t c = 0; c < cols_; ++c)
          if (MinW(c) < Width(c) - share) {
            Width(c) = Clamp32(Width(c) - share);
            changed = true;
          }
        if (!changed) return;
        continue;
      }
      for (int32_t c = 0; c < cols_; ++c) {
        if (Width(c) <= MinW(c)) continue;
        if (Width(c) - excess > MinW(c)) {
          Width(c) = Clamp32(Width(c) - excess);
          break;
        }
        excess -= Width(c) - MinW(c);
        Width(c) = MinW(c);
      }
    }
  }

  // Step 8.
  void CellWidths() {
    const int32_t rows = RowsLaidOut();
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols_; ++c) {
        TQLXCellData* cell = Cell(r, c);
        if (!cell) continue;
        if (cell->ColSpan < 0)
          cell->Width = 0;  // covered by a cell to its left
        else if (cell->Shown)
          cell->Width = SumColumnWidths(table_, c, Clamp32(int64_t{c} + cell->ColSpan - 1));
        else
          cell->Width = Width(c);
      }
  }

  TQLXTableData& table_;
  const tPATTRsize& state_;
  TTableHost& host_;
  int32_t cols_;
  std::vector<int32_t> maxW_;
  std::vector<int32_t> minW_;
  std::vector<int32_t> pct_;
};

}  // namespace

tColPercent ParseColWidths(std::string_view text) {
  tColPercent result;
  if (text.empty()) return result;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    result.push_back(ParsePercentItem(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return result;
}

int32_t SumColumnWidths(const TQLXTableData& table, int32_t first, int32_t last) {
  if (table.ColWidths.empty() || first < 0 || last > table.ColCount - 1 || last < first) return 0;
  if (static_cast<size_t>(last) >= table.ColWidths.size()) return 0;
  int64_t sum = 0;
  for (int32_t c = first; c <= last; ++c) sum += table.ColWidths[static_cast<size_t>(c)];
  return Clamp32(sum);
}

int32_t CellHPad(const TQLXTableData& table, const TQLXCellData& cell) {
  return std::max(0, cell.BorderLeft) + 2 * table.CellPadding + 2 * table.CellSpacing + std::max(0, cell.BorderRight) +
         2;
}

int32_t CellVPad(const TQLXTableData& table, const TQLXCellData& cell) {
  return 2 * table.CellPadding + 2 * table.CellSpacing + cell.BorderTop + cell.BorderBottom;
}

int32_t LayoutTableColumns(TQLXTableData& table, const tPATTRsize& state, TTableHost& host) {
  return ColumnWidths(table, state, host).Run();
}

int32_t TableMinimumWidth(TQLXTableData& table, const tPATTRsize& state, TTableHost& host) {
  return ColumnWidths(table, state, host).Minimum();
}
