#pragma once
// A table's column widths: each column's minimum and maximum from its measured cells, the
// table's width, and that width divided over the columns, by COLWIDTH or by the content.

#include <cstdint>
#include <string_view>

#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"
#include "renderer/tablehost.h"

// COLWIDTH: comma-separated percentages, "%" optional, "." as the decimal point; an item
// that is not a number gives 0.0, an empty text no entries.
tColPercent ParseColWidths(std::string_view text);

// Sum of ColWidths[first..last]; 0 for first < 0, last past the last column or last < first.
int32_t SumColumnWidths(const TQLXTableData& table, int32_t first, int32_t last);

// A cell's horizontal overhead: borders, padding and spacing on both sides and 2.
int32_t CellHPad(const TQLXTableData& table, const TQLXCellData& cell);
// Its vertical overhead; absent borders count as -1.
int32_t CellVPad(const TQLXTableData& table, const TQLXCellData& cell);

// The first half of a grid layout: fills MinTableWidth, TableWidth (and AvailWidth for an
// absolute WIDTH), ColWidths and every cell's Width, and returns the width the columns were
// divided over. Rotated cells are measured lying on their side through the host. A COLWIDTH
// with the wrong number of entries is logged, marks the table and is then ignored.
int32_t LayoutTableColumns(TQLXTableData& table, const tPATTRsize& state, TTableHost& host);

// The least width of the table's columns (MinTableWidth) from its measured cells alone.
int32_t TableMinimumWidth(TQLXTableData& table, const tPATTRsize& state, TTableHost& host);
