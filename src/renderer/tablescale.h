#pragma once
// A printed table wider than the print area made to fit: first narrower by its WIDTH
// percentage, then with smaller cell fonts down to a least size.

#include <cstdint>
#include <string>

#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"
#include "renderer/tablehost.h"

struct TPrintTableScaling {
  bool Scale = true;           // PRINTSKALETABLE "1"
  int32_t LeastSize = 2;       // PRINTSKALETABLEMIN, points; 0 or less: no font step
  bool KeepSmallest = false;   // PRINTTABLEWRAP other than "0": a table that never fits
                               // keeps the smallest size tried
  int32_t CanvasFontSize = 0;  // the print canvas's font size
  int32_t BaseFontSize = 0;    // the document's base font size; 0 without one
};

// Lays the grid out at least once (LayoutTableGrid with work); "fits" means TableWidth is
// at most state's AreaWidth, state being the builder's caller's. colWidth is the TABLE's
// COLWIDTH, read afresh for every new measuring. Every step is logged as a warning.
void ScaleTableForPrint(TQLXTableData& table, const std::string& colWidth, const tPATTRsize& state, tPATTRsize& work,
                        TTableHost& host, const TPrintTableScaling& options);

// The cell font size of the last row that has a cell with a font (its first such cell);
// 0 when no cell has one.
int32_t SampleCellFontSize(const TQLXTableData& table);
