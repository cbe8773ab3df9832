#pragma once
// A table's rows and cells read into its grid: counts, regions of the panel, each cell's
// data from its attributes, its content prepared and measured, spans marked.
//
// The markup has one TD or TDFIXED for every grid position, also those a ROWSPAN or
// COLSPAN covers: a cell is placed by its ordinal in its row and covered positions are
// marked, not skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"
#include "renderer/tablehost.h"

class tQLXDomNode;

// Walks the TABLE's children in one pass (init, measure, or the draw pass with both false,
// which only prints the caption). The init pass counts rows and columns, gives each cell its
// data and prepares its content (of a table whose later rows wait, only the first rows':
// the others are counted), and ends with an empty grid; the measure pass places and
// measures the cells and then marks the spans (MarkTableSpans). The table's data must be
// attached to the node.
void LayoutTableRows(tQLXDomNode& tableNode, TQLXTableData& table, const tPATTRsize& state, bool init, bool calc,
                     TTableHost& host, TTableWalkState& walk);

// How many of the node's children (from the first) the walks of the page go through: all,
// but a table whose later rows wait stops before the first of them (Deferred layout: the
// rows that wait are not looked at before the second step).
size_t ChildrenToWalk(const tQLXDomNode& node);

// A long table's rows lie apart in memory, each after its cells: the walks that look at
// every row only for its kind ask for the row a few places ahead, so the loads overlap.
inline void PrefetchRowAhead(const std::vector<std::unique_ptr<tQLXDomNode>>& children, size_t i) {
  constexpr size_t kAhead = 8;
  if (i + kAhead < children.size()) __builtin_prefetch(children[i + kAhead].get());
}

// The width of the ColPixels entries from the 0-based column over span columns (those that
// exist): the room a cell's content is measured in when COLWIDTH gives the widths.
int32_t SpannedColPixels(const TQLXTableData& table, int32_t column, int32_t span);

// The second step of a long table's layout: no cell waits (Deferred) any more; the rows
// whose cells the init pass only counted get their cells' data and places in the grid, the
// spans reaching into them are marked, and each shown one has its content prepared and is
// measured as the measure pass measures the first rows. The state is the builder's working
// state of the first step.
void LayoutWaitingRows(tQLXDomNode& tableNode, TQLXTableData& table, const tPATTRsize& state, TTableHost& host,
                       TTableWalkState& walk);

// Marks the positions a ROWSPAN or COLSPAN covers with the negative distance to the spanning
// cell; a span past the table's edge is logged and sets the table's error mark. On screen,
// a panel with fixed regions outside a cell gives the last row the table's bottom border.
// Rows before fromRow were marked before: only their spans into the later rows are marked.
void MarkTableSpans(TQLXTableData& table, const tPATTRsize& state, TTableHost& host, int32_t fromRow = 0);

// On paper a table with BORDER 1 is framed: its outer cells get a border of 1 on their outer
// sides (which their widths count), and the table draws the frame closed around each band
// of its columns (DrawTableBorder), so the cells leave those sides to it.
bool FramedOnPaper(const TQLXTableData& table);
// Whether the cell's side (0 left, 1 right, 2 top, 3 bottom) lies on the table's outer edge;
// a joined cell that reaches the last column or row lies on the right or bottom edge.
bool OnOuterEdge(const TQLXTableData& table, const TQLXCellData& cell, int side);
