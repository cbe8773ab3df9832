// A printed table wider than the print area made to fit.

#include "renderer/tablescale.h"

#include <exception>

#include "core/logging.h"
#include "renderer/cellmemo.h"
#include "renderer/columnwidths.h"
#include "renderer/layoutnumbers.h"
#include "renderer/tablecells.h"

namespace {

class PrintScaling {
 public:
  PrintScaling(TQLXTableData& table, const std::string& colWidth, const tPATTRsize& state, tPATTRsize& work,
               TTableHost& host)
      : t_(table), colWidth_(colWidth), state_(state), work_(work), host_(host), nesting_(HoldsTables(table)) {}

  // Lays the table out at the present widths and sizes; whether it fits. A table holding
  // tables tries by its columns alone (they make its width) and lays its cells out once it
  // settled (Settle): laying them out at every try would lay the tables in them out again
  // at every try of every level.
  bool Try() {
    if (!nesting_) {
      Grid();
      return Fits();
    }
    LayoutTableColumns(t_, work_, host_);
    t_.TableWidth = SumColumnWidths(t_, 0, t_.ColCount - 1);
    settled_ = false;
    return Fits();
  }
  void Settle() {
    if (!settled_) Grid();
    settled_ = true;
  }
  std::string Widths() const {
    return "(Table.Width:" + std::to_string(t_.TableWidth) + ",Parent.Width:" + std::to_string(state_.AreaWidth);
  }

  void RemeasureCells() {
    for (tCellArray& line : t_.Cells)
      for (TQLXCellData* cell : line)
        if (cell && cell->Shown) Remeasure(*cell);
  }

  // Steps shared by both kinds of new measuring: COLWIDTH afresh, the place, the available
  // width and the height.
  void Replace() {
    t_.ColPercent = ParseColWidths(colWidth_);
    t_.Left = state_.X;
    t_.Top = state_.Y;
    t_.AvailWidth = state_.AreaWidth - state_.X;
    if (state_.MinWidth < t_.AvailWidth || t_.AvailWidth == 0) t_.AvailWidth = state_.MinWidth;
    // The print engine owns a printed table: its height is the area's.
    t_.TableHeight = state_.AreaHeight;
  }

  void RemeasureTable() {
    RemeasureCells();
    Replace();
    t_.TableWidth = t_.WidthAbs != 0      ? t_.WidthAbs
                    : t_.WidthPercent > 0 ? Round(static_cast<double>(t_.WidthPercent) * t_.AvailWidth / 100.0)
                                          : t_.AvailWidth;
  }

  void SetCellFontSize(int32_t size) {
    for (tCellArray& line : t_.Cells)
      for (TQLXCellData* cell : line) {
        if (!cell) continue;
        if (cell->CellFont) cell->CellFont->Size = size;
        if (cell->Shown) Remeasure(*cell);
      }
    Replace();
    t_.TableWidth = t_.WidthAbs != 0 ? t_.WidthAbs : t_.AvailWidth;
  }

 private:
  void Remeasure(TQLXCellData& cell) {
    // Pictures in the cells shrink with their text from now on.
    work_.ScaleImagesWithFont = true;
    tPATTRsize local = work_;
    local.X = state_.X;
    local.Y = state_.Y;
    local.RunWidth = local.MaxRight = local.RowRight = 0;
    ResetRows(local);
    local.AreaWidth = state_.AreaWidth;
    local.InTable = true;
    try {
      host_.MeasureCellWidths(cell, local);
      cell.MinContentWidth = local.RunWidth;
      cell.MaxContentWidth = local.MaxRight;
    } catch (const std::exception& error) { LogError(std::string("Exception Table:") + error.what()); }
  }

  static bool HoldsTables(const TQLXTableData& table) {
    for (const tCellArray& line : table.Cells)
      for (const TQLXCellData* cell : line)
        if (cell && cell->Node && CellContentHoldsTable(*cell->Node)) return true;
    return false;
  }
  bool Fits() const { return t_.TableWidth <= state_.AreaWidth; }
  void Grid() { LayoutTableGrid(t_, work_, host_); }

  TQLXTableData& t_;
  const std::string& colWidth_;
  const tPATTRsize& state_;
  tPATTRsize& work_;
  TTableHost& host_;
  bool nesting_;
  bool settled_ = true;
};

void ScaleTable(PrintScaling& scaling, TQLXTableData& t, const tPATTRsize& state,
                const TPrintTableScaling& options);

}  // namespace

int32_t SampleCellFontSize(const TQLXTableData& table) {
  int32_t size = 0;
  for (const tCellArray& line : table.Cells)
    for (const TQLXCellData* cell : line)
      if (cell && cell->CellFont) {
        size = cell->CellFont->Size;
        break;
      }
  return size;
}

void ScaleTableForPrint(TQLXTableData& t, const std::string& colWidth, const tPATTRsize& state, tPATTRsize& work,
                        TTableHost& host, const TPrintTableScaling& options) {
  PrintScaling scaling(t, colWidth, state, work, host);
  ScaleTable(scaling, t, state, options);
  scaling.Settle();
}

namespace {

void ScaleTable(PrintScaling& scaling, TQLXTableData& t, const tPATTRsize& state,
                const TPrintTableScaling& options) {
  if (scaling.Try() || !options.Scale) return;

  if (t.WidthPercent > 0) {
    const int32_t percent = t.WidthPercent;
    t.WidthPercent = 0;
    t.TableWidth = state.AreaWidth;
    LogWarning("Table to Large for Printing, set to width:" + std::to_string(state.AreaWidth) +
               " Parent.PreWidth:" + std::to_string(state.AreaWidth));
    if (scaling.Try()) return;
    t.WidthPercent = percent;
    while (t.WidthPercent > 10) {
      t.WidthPercent -= 10;
      LogWarning("Table to Large for Printing, skale down:" + std::to_string(t.WidthPercent) + "% " + scaling.Widths());
      scaling.RemeasureTable();
      if (scaling.Try()) return;
    }
    t.WidthPercent = percent;
    LogWarning("Table to Large for Printing, reset skaleing:" + std::to_string(percent) + "% " + scaling.Widths());
    scaling.RemeasureTable();
    scaling.Try();
  }

  if (options.LeastSize <= 0) return;
  int32_t size = options.CanvasFontSize;
  if (options.BaseFontSize > 0 && size < options.BaseFontSize) size = options.BaseFontSize;
  const int32_t sample = SampleCellFontSize(t);
  if (sample > 0) size = sample;
  bool fits = false;
  auto ending = [&] {
    if (fits || options.KeepSmallest) {
      LogWarning("Table skaled ok");
      return;
    }
    LogWarning("Table to large, reset FontSize:" + std::to_string(sample));
    scaling.SetCellFontSize(sample);
    scaling.Try();
  };
  try {
    while (size >= options.LeastSize) {
      LogWarning("Table to Large for Printing, skale down FontSize:" + std::to_string(size) +
                 " MinSize:" + std::to_string(options.LeastSize) + scaling.Widths());
      scaling.SetCellFontSize(size);
      const bool fitting = scaling.Try();
      --size;
      if (fitting) {
        fits = true;
        break;
      }
    }
  } catch (...) {
    // The table is not left at a size nobody chose; the error goes on to the caller.
    ending();
    throw;
  }
  ending();
}

}  // namespace
