#pragma once
// RTF tables: the export's own copy of a table's laid-out cell grid, with its caption and
// nested tables merged in, and the rows written from it.

#include <cstdint>
#include <vector>

#include "core/routines.h"

class tQLXDomNode;

// One grid position as the writer sees it; the writer changes spans and borders on its
// copy only, so the renderer's table stays as it was laid out.
struct TRtfCell {
  int32_t Width = 0;
  TColor Background = 0xFFFFFF;
  int32_t Align = 0;                  // 0 left, 1 right, 2 centre
  tQLXDomNode* Node = nullptr;        // the content node (TD, TDFIXED, CAPTION); null for placeholders
  std::vector<tQLXDomNode*> Content;  // what the cell's text is made of: the content node's children
  int32_t Border[4] = {0, 0, 0, 0};   // left, right, top, bottom in pixels; 0 or less: none
  int32_t BorderColor[2] = {0, 0};    // left, right
  uint8_t BorderStyle[2] = {0, 0};
  uint8_t VAlign = 0;  // 0 top, 1 centre, 2 bottom
  int32_t RowSpan = 1;
  int32_t ColSpan = 1;
  bool Start = false;  // a cell begins at this position
};
using TRtfGrid = std::vector<std::vector<TRtfCell>>;

// The grid of a TABLE node (empty without table layout data): the laid-out cells, a caption
// row on top, nested tables merged into the cells that hold them.
TRtfGrid BuildTableCellGrid(tQLXDomNode& table);
