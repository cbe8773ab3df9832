#pragma once
// A table's cells laid out at their columns' widths: content, row heights, the cells'
// places (relative to their region of the panel on screen), and the panel's regions.

#include <cstdint>

#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"
#include "renderer/tablehost.h"

// Sum of RowHeights[first..last]; 0 for first < 0, last past the last row or last < first.
int32_t SumTableRowHeights(const TQLXTableData& table, int32_t first, int32_t last);

// The whole grid layout: column widths (LayoutTableColumns), then the cells' content at
// those widths, row heights, HEIGHT, the cells' boxes, the table's size and, on screen,
// the panel's regions.
void LayoutTableGrid(TQLXTableData& table, const tPATTRsize& state, TTableHost& host);

// The second half alone, with w the width the columns were divided over.
void LayoutTableCells(TQLXTableData& table, const tPATTRsize& state, TTableHost& host, int32_t w);

// Where the containers and boxes of a panel with frozen regions go, from the sizes and the
// table's outer border (left, top). Heights of the body band and widths of the body
// columns are what the panel's bands show.
TTableRegionBoxes TableRegionBoxes(const TQLXTableData& table, const TTablePanelSizes& sizes);
