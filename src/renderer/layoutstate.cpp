// Row operations of the layout state.

#include "renderer/layoutstate.h"

#include <cstdlib>

#include "renderer/layoutnumbers.h"

int32_t SumRowHeights(const tDRowArray& rows, int32_t first, int32_t last) {
  if (first < 0 || last < first || static_cast<size_t>(last) >= rows.size()) return 0;
  if (last > first && rows[static_cast<size_t>(last)].Width == 0) --last;
  int64_t sum = 0;
  for (int32_t i = first; i <= last; ++i) sum += rows[static_cast<size_t>(i)].Height;
  return static_cast<int32_t>(sum);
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

void NextRow(tPATTRsize& state) {
  if (state.RowCount < 0) state.RowCount = 0;
  ++state.RowCount;
  if (state.Rows.size() < static_cast<size_t>(state.RowCount)) state.Rows.resize(static_cast<size_t>(state.RowCount));
}

tDRow& CurrentRow(tPATTRsize& state) {
  EnsureRows(state);
  return state.Rows[static_cast<size_t>(state.RowCount - 1)];
}

void CopyRows(const tDRowArray& source, tDRowArray& dest) { dest = source; }

void SetPrintFontSize(TCanvas& canvas, int32_t size) {
  canvas.SetFontSize(Round(std::abs(static_cast<double>(size)) * PrintUnitsPerPoint));
}
