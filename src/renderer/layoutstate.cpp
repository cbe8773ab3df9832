// Row operations of the layout state.

#include "renderer/layoutstate.h"

#include <algorithm>
#include <cstdlib>

#include "renderer/layoutnumbers.h"

int32_t SumRowHeights(const tDRowArray& rows, int32_t first, int32_t last) {
  if (first < 0 || last < first || static_cast<size_t>(last) >= rows.size()) return 0;
  // Only one trailing empty row is dropped, and never the sole row asked for. With heights 10, 12,
  // 8 and an empty last row, rows 0 to 2 give 22, but rows 2 to 2 give 8.
  if (last > first && rows[static_cast<size_t>(last)].Width == 0) --last;
  int64_t sum = 0;
  for (int32_t i = first; i <= last; ++i) sum += rows[static_cast<size_t>(i)].Height;
  return static_cast<int32_t>(sum);
}

int32_t SumStateRows(const tPATTRsize& state, int32_t last) { return SumRowsRunning(state.Rows, last, state.RowSums); }

// The running sum stops before row last, whose height may still grow, and that row is added only
// to the result. With heights 10, 12, 8, last = 2 stores 22 and returns 30, or 22 if the row is
// empty; last = 3 then adds just the 8 to the stored sum.
int32_t SumRowsRunning(const tDRowArray& rows, int32_t last, TRowSums& sums) {
  if (last < 0 || static_cast<size_t>(last) >= rows.size()) return SumRowHeights(rows, 0, last);
  // A moved array or a step back to an earlier row starts the sum again from row 0. A height
  // changed in a row already summed goes unnoticed.
  if (sums.Data != rows.data() || sums.Count > last) sums = TRowSums{};
  sums.Data = rows.data();
  for (; sums.Count < last; ++sums.Count) sums.Sum += rows[static_cast<size_t>(sums.Count)].Height;
  const tDRow& lastRow = rows[static_cast<size_t>(last)];
  return static_cast<int32_t>(sums.Sum + (last > 0 && lastRow.Width == 0 ? 0 : lastRow.Height));
}

int32_t rowheight(const tPATTRsize& state) {
  if (state.RowCount <= 0 || state.Rows.size() < static_cast<size_t>(state.RowCount)) return 0;
  return state.Rows[static_cast<size_t>(state.RowCount - 1)].Height;
}

int32_t RowTextOffset(const tPATTRsize& state) {
  if (state.RowCount <= 0 || state.Rows.size() < static_cast<size_t>(state.RowCount)) return 0;
  return state.Rows[static_cast<size_t>(state.RowCount - 1)].BaseShift;
}

void ResetRows(tPATTRsize& state) {
  // The assign below can reuse the same buffer, so the address check in SumRowsRunning could miss
  // that the rows were replaced.
  state.RowSums = TRowSums{};
  state.Rows.assign(1, tDRow{});
  state.RowCount = 0;
}

void EnsureRows(tPATTRsize& state) {
  if (state.RowCount < 1) state.RowCount = 1;
  if (state.Rows.size() < static_cast<size_t>(state.RowCount)) state.Rows.resize(static_cast<size_t>(state.RowCount));
}

void RaiseRowHeight(tDRowArray& rows, int32_t h) {
  if (rows.empty()) return;
  if (rows.back().Height < h) rows.back().Height = h;
}

// An entry already in the array is taken as it stands, not zeroed. After ResetRows the first call
// therefore uses the blank row waiting there, and the array does not grow.
void NextRow(tPATTRsize& state) {
  if (state.RowCount < 0) state.RowCount = 0;
  ++state.RowCount;
  if (state.Rows.size() < static_cast<size_t>(state.RowCount)) state.Rows.resize(static_cast<size_t>(state.RowCount));
}

void LeaveBlockRow(tPATTRsize& state, bool calc) {
  if (state.BlockRow.Row == 0 || state.BlockRow.Row != state.RowCount) return;
  // Clearing the mark first makes a second call do nothing until another block takes a row.
  state.BlockRow.Row = 0;
  NextRow(state);
  state.X = state.Left;
  if (calc) {
    // The ended row's right end goes into the unwrapped width before RowRight starts afresh for
    // the new row.
    state.MaxRight = std::max(state.MaxRight, state.RowRight);
    state.RowRight = 0;
  }
}

int32_t WidestRow(const tPATTRsize& state) {
  int32_t widest = 0;
  for (int32_t i = 0; i < state.RowCount && i < static_cast<int32_t>(state.Rows.size()); ++i)
    widest = std::max(widest, state.Rows[static_cast<size_t>(i)].Width);
  return widest;
}

// The reference holds only until Rows grows or is replaced, so fetch it again after NextRow.
tDRow& CurrentRow(tPATTRsize& state) {
  EnsureRows(state);
  return state.Rows[static_cast<size_t>(state.RowCount - 1)];
}

void CopyRows(const tDRowArray& source, tDRowArray& dest) { dest = source; }

// The rows are moved aside during the copy and then moved back, which keeps their buffer and so
// the caller's running sum valid. The copy still carries the caller's RowCount over an empty
// array, so its rows need a ResetRows before use.
tPATTRsize InnerState(tPATTRsize& state) {
  tDRowArray rows = std::move(state.Rows);
  state.Rows.clear();
  tPATTRsize inner = state;
  state.Rows = std::move(rows);
  return inner;
}

void SetPrintFontSize(TCanvas& canvas, int32_t size) {
  // Converting to double before abs keeps the smallest 32-bit value from overflowing. Halves go to
  // the even neighbour: -11 gives 27.5 and so 28, while 5 gives 12.5 and so 12.
  canvas.SetFontSize(Round(std::abs(static_cast<double>(size)) * PrintUnitsPerPoint));
}

// Fields are copied one by one, so a new switch that affects how words are measured must be added
// here too, or measuring sees its default.
tPATTRsize TextSwitches(const tPATTRsize& state) {
  tPATTRsize copy;
  copy.InDeadLink = state.InDeadLink;
  copy.Underline = state.Underline;
  copy.DoubleUnderline = state.DoubleUnderline;
  copy.Caps = state.Caps;
  copy.SmallCaps = state.SmallCaps;
  copy.Expanded = state.Expanded;
  copy.CharSpace = state.CharSpace;
  copy.Sup = state.Sup;
  copy.Sub = state.Sub;
  copy.NoWrap = state.NoWrap;
  copy.Glue = state.Glue;
  copy.InBridge = state.InBridge;
  copy.InFraction = state.InFraction;
  copy.TextBackground = state.TextBackground;
  copy.InTable = state.InTable;
  copy.InList = state.InList;
  copy.Printing = state.Printing;
  copy.ScalePrintFonts = state.ScalePrintFonts;
  copy.HeaderFooter = state.HeaderFooter;
  copy.Printer = state.Printer;
  copy.KeywordHit = state.KeywordHit;
  copy.IndexReplace = state.IndexReplace;
  copy.Context = state.Context;
  return copy;
}
