/*
 * Checks how a TABLE's rows become a grid of cells: their regions, spans, colours, borders, fonts
 * and measured widths. A test builds rows in a document tree, sets attributes on the cell nodes,
 * and then runs the init pass before the measuring pass. Init creates the cell data and an empty
 * grid of the right size; measuring puts the cells in their places, marks spans and takes the
 * content widths from a fake host that records its calls. Rows held back by the init pass are
 * finished by a separate second step. The fixture's host, walk state and layout state live through
 * all passes of a test, so loops over several cases set the flags they depend on anew and point
 * the table and data members at a fresh tree.
 */
#include "renderer/tablegrid.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "document/vocabulary_document.h"
#include "renderer/keywords.h"
#include "renderer/layoutdata.h"
#include "support/log_capture.h"
#include "tablehost_fake.h"

namespace {

using quilltest::FakeTableHost;

// A TABLE node with its data, and a host and walk state to lay it out with.
class GridFixture : public ::testing::Test {
 protected:
  // The table node owns its data and the member pointer only borrows it, so it is valid only as
  // long as that node keeps this data. The start values 500, 7 and 9 come back in later tests,
  // which look for them in the states the host was called with.
  GridFixture() {
    table = root.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    host.Walk = &walk;
    state.AreaWidth = 500;
    state.X = 7;
    state.Y = 9;
  }

  // One row; each letter a child: 'T' a TD, 'F' a TDFIXED, 'p' a paragraph, 't' text.
  tQLXDomNode* Row(uint16_t code, std::string_view cells) {
    // Rows are appended in call order, so the order of these calls is the row order that the
    // helpers index. A letter other than the four adds no child.
    tQLXDomNode* row = table->AddChild(nkElement, code);
    for (char c : cells) {
      if (c == 'T') row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "x");
      if (c == 'F') row->AddChild(nkElement, QLX_TDFIXED)->AddChild(nkText, 0, "x");
      if (c == 'p') row->AddChild(nkElement, 34);
      if (c == 't') row->AddChild(nkText, 0, " ");
    }
    return row;
  }
  // Indices are zero-based and count only rows and only cells, so a caption or paragraph between
  // them shifts nothing: in "FpTtF" cell 1 is the T. The result is null when no such cell exists.
  tQLXDomNode* CellNode(int row, int cell) {
    int seen = 0;
    for (auto& child : table->Children)
      if (child->Code == QLX_TR || child->Code == QLX_TRFIXED) {
        if (seen++ != row) continue;
        int cells = 0;
        for (auto& c : child->Children)
          if (c->Code == QLX_TD || c->Code == QLX_TDFIXED)
            if (cells++ == cell) return c.get();
      }
    return nullptr;
  }
  // The node is dereferenced unchecked, so the row must have been added before. Attributes have to
  // be set before the init pass, which is where they are read into the cell data.
  void Set(int row, int cell, uint16_t attr, std::string_view value) {
    SetAttr(CellNode(row, cell)->Attrs, attr, value);
  }
  // Reaches a cell through its document node, whereas At goes through the grid position. The two
  // agree only when every row takes part: when a selection is printed, document row 2 can be grid
  // row 0. Before the init pass has made a cell, the result is null.
  TQLXCellData* Data(int row, int cell) { return NodeData<TQLXCellData>(CellNode(row, cell)); }
  // Null stands both for a position outside the grid and for one inside it that holds no cell.
  // Tests that need to tell these apart look at the grid's size as well.
  TQLXCellData* At(size_t row, size_t col) {
    if (row >= data->Cells.size() || col >= data->Cells[row].size()) return nullptr;
    return data->Cells[row][col];
  }

  // The two flags choose the pass: true, false is init and false, true is measuring. With both
  // false the same function runs the drawing pass, as the caption test does.
  void Init() { LayoutTableRows(*table, *data, state, true, false, host, walk); }
  void Measure() { LayoutTableRows(*table, *data, state, false, true, host, walk); }
  void Both() {
    Init();
    Measure();
  }

  tQLXDomNode root;
  tQLXDomNode* table = nullptr;
  TQLXTableData* data = nullptr;
  FakeTableHost host;
  TTableWalkState walk;
  tPATTRsize state;
};

// Regions number a three by three field: three times the row band, plus the column band, plus 1.
// The last cell of a bottom row is thus 3 x 2 + 2 + 1 = 9, and a body cell in a body row is 3 x 1
// + 1 + 1 = 5.
TEST_F(GridFixture, FixedRowsAndCellsGetTheirRegionsAndCounts) {
  Row(QLX_TRFIXED, "FTTF");
  Row(QLX_TR, "FTTF");
  Row(QLX_TR, "FFTF");  // a second left cell outside the first row is not counted
  Row(QLX_TRFIXED, "FTTF");
  Row(QLX_TRFIXED, "FTTF");
  Both();

  EXPECT_EQ(data->RowCount, 5);
  EXPECT_EQ(data->ColCount, 4);
  EXPECT_EQ(data->FixedTopRows, 1);
  EXPECT_EQ(data->FixedBottomRows, 2);
  EXPECT_EQ(data->FixedLeftCols, 1);
  EXPECT_EQ(data->FixedRightCols, 1);
  // In the third row the second fixed cell still lies in the left band and gets region 4, although
  // the count of fixed left columns stays at the 1 found in the first row.
  const int expected[5][4] = {{1, 2, 2, 3}, {4, 5, 5, 6}, {4, 4, 5, 6}, {7, 8, 8, 9}, {7, 8, 8, 9}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 4; ++c) {
      ASSERT_NE(At(r, c), nullptr) << r << "," << c;
      EXPECT_EQ(At(r, c)->Region, expected[r][c]) << r << "," << c;
      // The grid refers to the very object the node carries, not to a copy, so a change through
      // one is seen through the other.
      EXPECT_EQ(At(r, c), Data(r, c));
      EXPECT_EQ(At(r, c)->RowNumber, r + 1);
      EXPECT_EQ(At(r, c)->CellNumber, c + 1);
    }
}

// A fixed cell belongs to the left side while only fixed cells precede it, and to the right side
// once a TD has come. In "FTFT" the regions run 4, 5, 6, 5, and the right count is still 1
// although the last cell is a body cell.
TEST_F(GridFixture, CellKindFollowsTheCellBeforeIt) {
  struct Case {
    const char* cells;
    std::vector<int> regions;
    int left, right;
  } cases[] = {
      {"TFF", {5, 6, 6}, 0, 2},      // a fixed cell after a right fixed cell is right too
      {"FFT", {4, 4, 5}, 2, 0},      //
      {"FTFT", {4, 5, 6, 5}, 1, 1},  // a TD after a right cell is a body cell again
      {"FpTtF", {4, 5, 6}, 1, 1},    // other children are no cells
      {"TT", {5, 5}, 0, 0},
  };
  for (const auto& c : cases) {
    // This tree ends with each turn of the loop, so both member pointers must be set again before
    // a helper is used.
    tQLXDomNode root2;
    table = root2.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    Row(QLX_TR, c.cells);
    Both();
    ASSERT_EQ(data->ColCount, static_cast<int>(c.regions.size())) << c.cells;
    for (size_t k = 0; k < c.regions.size(); ++k) EXPECT_EQ(At(0, k)->Region, c.regions[k]) << c.cells << " " << k;
    EXPECT_EQ(data->FixedLeftCols, c.left) << c.cells;
    EXPECT_EQ(data->FixedRightCols, c.right) << c.cells;
  }
}

// The widest row sets the column count, here 3, and a row without cells still takes a grid row.
// Each line of the grid has the full width, so a column index within the count is valid in every
// row, but the pointer found there may be null.
TEST_F(GridFixture, ShortRowsLeaveEmptyPositionsWithoutComplaint) {
  Row(QLX_TR, "TTT");
  Row(QLX_TR, "T");
  Row(QLX_TR, "TT");
  Row(QLX_TR, "");
  quilltest::LogCapture log;
  Init();
  ASSERT_EQ(data->Cells.size(), 4u);
  for (const auto& line : data->Cells) {
    ASSERT_EQ(line.size(), 3u);
    for (auto* cell : line) EXPECT_EQ(cell, nullptr);  // the init pass leaves an empty grid
  }
  Measure();
  const bool present[4][3] = {{true, true, true}, {true, false, false}, {true, true, false}, {false, false, false}};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(At(r, c) != nullptr, present[r][c]) << r << "," << c;
  EXPECT_TRUE(log.Lines().empty());  // the cell layout reports the holes
  EXPECT_EQ(data->ErrorMark, 0);
}

TEST_F(GridFixture, TableWithoutRowsHasNoGrid) {
  table->AddChild(nkElement, 34);
  Both();
  EXPECT_EQ(data->RowCount, 0);
  EXPECT_EQ(data->ColCount, 0);
  EXPECT_TRUE(data->Cells.empty());
}

// A covered position holds minus its distance to the spanning cell, in the direction of the span.
// The cell at (1,2) with ROWSPAN 3 gives -1 at (2,2) and -2 at (3,2); the COLSPAN 3 at (3,0) gives
// -1 at (3,1) and -2 at (3,2), which therefore carries both marks.
TEST_F(GridFixture, SpansMarkTheCoveredPositionsWithTheDistanceToTheirCell) {
  for (int r = 0; r < 4; ++r) Row(QLX_TR, "TTT");
  Set(0, 0, QLXA_ROWSPAN, "2");
  Set(0, 0, QLXA_COLSPAN, "2");
  Set(1, 2, QLXA_ROWSPAN, "3");
  Set(3, 0, QLXA_COLSPAN, "3");
  quilltest::LogCapture log;
  Both();

  struct Case {
    size_t row, col;
    int32_t rowSpan, colSpan;
  } cases[] = {
      {0, 0, 2, 2},                   // the spanning cell keeps its spans
      {1, 0, -1, 1},                  // below it
      {0, 1, 1, -1},                  // right of it
      {1, 1, 1, 1},                   // diagonal: marked by neither direction
      {2, 2, -1, 1}, {3, 2, -2, -2},  // covered from above and from the left
      {3, 1, 1, -1}, {3, 0, 1, 3},
  };
  for (const auto& c : cases) {
    ASSERT_NE(At(c.row, c.col), nullptr);
    EXPECT_EQ(At(c.row, c.col)->RowSpan, c.rowSpan) << c.row << "," << c.col;
    EXPECT_EQ(At(c.row, c.col)->ColSpan, c.colSpan) << c.row << "," << c.col;
  }
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(data->ErrorMark, 0);
}

// The log names the zero-based position of the spanning cell, not of the missing one. A span makes
// one line however far it reaches: two billion rows past the edge are reported once, so the work
// may not grow with the attribute's value.
TEST_F(GridFixture, SpansPastTheEdgeAreLoggedAndMarkWhatExists) {
  struct Case {
    uint16_t attr;
    const char* value;
    int row, cell;
    const char* line;
  } cases[] = {
      {QLXA_ROWSPAN, "3", 0, 1, "Tabellenzelle fehlt (rowspan) in Zeile:0,Spalte:1"},
      {QLXA_COLSPAN, "2", 1, 2, "Tabellenzelle fehlt (colspan) in Zeile:1,Spalte:2"},
      {QLXA_ROWSPAN, "2000000000", 1, 0, "Tabellenzelle fehlt (rowspan) in Zeile:1,Spalte:0"},
  };
  for (const auto& c : cases) {
    tQLXDomNode root2;
    table = root2.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    Row(QLX_TR, "TTT");
    Row(QLX_TR, "TTT");
    Set(c.row, c.cell, c.attr, c.value);
    quilltest::LogCapture log;
    Both();
    ASSERT_EQ(log.Lines().size(), 1u) << c.line;
    EXPECT_NE(log.Lines()[0].find(c.line), std::string::npos) << log.Lines()[0];
    EXPECT_EQ(data->ErrorMark, 1);
  }
  // The first case's covered cell below was still marked.
}

// From row 0 a span of 3 reaches rows 1 and 2. Row 1 exists and is marked -1; row 2 does not and
// gives the single log line.
TEST_F(GridFixture, ARowSpanPastTheLastRowStillMarksTheRowsThatExist) {
  Row(QLX_TR, "TT");
  Row(QLX_TR, "TT");
  Set(0, 1, QLXA_ROWSPAN, "3");
  quilltest::LogCapture log;
  Both();
  EXPECT_EQ(At(1, 1)->RowSpan, -1);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(GridFixture, CellAttributesAreReadIntoTheCellData) {
  Row(QLX_TR, "TTT");
  // Cells take padding, spacing and background from the table during init, so these have to be set
  // beforehand.
  data->CellPadding = 3;
  data->CellSpacing = 2;
  data->BackgroundColor = 0x00FF00;
  Set(0, 0, QLXA_ALIGN, "right");
  Set(0, 0, QLXA_VALIGN, "bottom");
  Set(0, 0, QLXA_ROTATION, "90");
  Set(0, 0, QLXA_TYPE, "num");
  Set(0, 0, QLXA_ID, "c1");
  Set(0, 0, QLXA_TITLE, "Hint");
  Set(0, 0, QLXA_BACKGROUND, "paper.gif");
  Set(0, 0, QLXA_BGCOLOR, "#0000FF");
  Set(0, 0, QLXA_LEFT_BORDER_SIZE, "2");
  Set(0, 0, QLXA_TOP_BORDER_SIZE, "1");
  Set(0, 0, QLXA_TOP_BORDER_STYLE, "dblline");  // a double line needs 3
  Set(0, 0, QLXA_RIGHT_BORDER_SIZE, "0");
  Set(0, 0, QLXA_RIGHT_BORDER_STYLE, "dblline");  // but not where there is none
  Set(0, 0, QLXA_BOTTOM_BORDER_COLOR, "#FF0000");
  Set(0, 0, QLXA_LEFT_BORDER_STYLE, "dash");
  Set(0, 1, QLXA_VISIBLE, "no");
  // The capital letter makes this an unknown word, so the alignment stays left. For the same
  // reason "No" below does not hide its cell.
  Set(0, 1, QLXA_ALIGN, "Right");  // keywords compare exactly
  Set(0, 2, QLXA_VISIBLE, "No");
  Set(0, 2, QLXA_ROWSPAN, "0");
  Set(0, 2, QLXA_COLSPAN, "0");
  Init();

  const TQLXCellData& a = *Data(0, 0);
  EXPECT_EQ(a.Table, data);
  EXPECT_EQ(a.Node, CellNode(0, 0));
  EXPECT_EQ(a.Padding, 3);
  EXPECT_EQ(a.Spacing, 2);
  EXPECT_EQ(a.Align, alRight);
  EXPECT_EQ(a.VAlign, 2);
  EXPECT_EQ(a.Rotation, 90);
  EXPECT_TRUE(a.Numeric);
  EXPECT_EQ(a.Id, "c1");
  EXPECT_EQ(a.Title, "Hint");
  // Colours are held with red in the lowest byte, so "#0000FF" becomes 0xFF0000 and "#FF0000"
  // becomes 0x0000FF.
  EXPECT_EQ(a.BackgroundColor, 0xFF0000);
  EXPECT_EQ(a.BorderLeft, 2);
  // The top size of 1 is raised to 3 for the double line. An explicit size of 0 on the right stays
  // 0, and a border without any size is -1, so 0 and -1 must be kept apart.
  EXPECT_EQ(a.BorderTop, 3);
  EXPECT_EQ(a.BorderRight, 0);
  EXPECT_EQ(a.BorderBottom, -1);
  EXPECT_EQ(a.BorderColor[3], 0x0000FF);
  EXPECT_EQ(a.BorderColor[0], 0);
  EXPECT_EQ(a.BorderStyle[0], 1);
  EXPECT_EQ(a.RowSpan, 1);
  EXPECT_EQ(a.ColSpan, 1);
  EXPECT_TRUE(a.Shown);
  EXPECT_EQ(host.Pictures, std::vector<std::string>{"paper.gif"});

  const TQLXCellData& b = *Data(0, 1);
  EXPECT_FALSE(b.Shown);
  EXPECT_EQ(b.RowSpan, 0);  // a hidden cell without ROWSPAN keeps 0
  EXPECT_EQ(b.ColSpan, 1);
  EXPECT_EQ(b.Align, alLeft);
  EXPECT_EQ(b.BackgroundColor, 0x00FF00);  // the table's
  EXPECT_EQ(b.BorderLeft, -1);
  EXPECT_FALSE(b.Numeric);

  const TQLXCellData& c = *Data(0, 2);
  EXPECT_TRUE(c.Shown);
  // A span of 0 in the attribute is read as 1, unlike the 0 that the hidden cell keeps for want of
  // the attribute.
  EXPECT_EQ(c.RowSpan, 1);
  EXPECT_EQ(c.ColSpan, 1);
}

// The debugging frame overrides the cell's own size, so the 4 on the left becomes 1. The double
// line style is still honoured afterwards and lifts the top from 1 to 3.
TEST_F(GridFixture, FramedTablesForDebuggingGiveEveryCellBordersOfOne) {
  Row(QLX_TR, "T");
  Set(0, 0, QLXA_LEFT_BORDER_SIZE, "4");
  Set(0, 0, QLXA_TOP_BORDER_STYLE, "dblline");
  walk.DebugFrameTables = true;
  Init();
  EXPECT_EQ(Data(0, 0)->BorderLeft, 1);
  EXPECT_EQ(Data(0, 0)->BorderRight, 1);
  EXPECT_EQ(Data(0, 0)->BorderTop, 3);
  EXPECT_EQ(Data(0, 0)->BorderBottom, 1);
}

// Row r takes entry (r + 1) mod 3, and frozen rows count too. Row 1 lands on the entry that is no
// colour and falls back to the table's background, except where the cell has a BGCOLOR of its own;
// row 2 wraps round to the first entry.
TEST_F(GridFixture, RowColoursStartWithTheSecondAndAlternatePerRow) {
  data->RowColors = {"#FF0000", "#0000FF", "nonsense"};
  data->BackgroundColor = 0x123456;
  for (int r = 0; r < 5; ++r) Row(r == 0 ? QLX_TRFIXED : QLX_TR, "TT");
  Set(1, 1, QLXA_BGCOLOR, "#00FF00");
  Init();
  const int32_t blue = 0xFF0000, red = 0x0000FF, table = 0x123456, green = 0x00FF00;
  const int32_t expected[5][2] = {{blue, blue}, {table, green}, {red, red}, {blue, blue}, {table, table}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(Data(r, c)->BackgroundColor, expected[r][c]) << r << "," << c;
}

TEST_F(GridFixture, RowColoursInClassModeChangeWithEachNewClass) {
  data->RowColors = {"#FF0000", "#0000FF"};
  data->RowColorByClass = true;
  // Init has to clear this. Compared with a leftover class, the first cell's empty class would
  // count as a change and move it from red to blue.
  data->LastClass = "left over";
  Row(QLX_TR, "TTT");
  Row(QLX_TR, "TT");
  // The comparison runs on across the row's end: the "b" that opens the second row is compared
  // with the "a" that closed the first, and so goes back to red.
  const char* classes[2][3] = {{"", "a", "a"}, {"b", "a"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < (r == 0 ? 3 : 2); ++c)
      if (*classes[r][c]) Set(r, c, QLXA_CLASS, classes[r][c]);
  Init();
  const int32_t blue = 0xFF0000, red = 0x0000FF;
  // "" equals the cleared class, "a" changes, "a" stays, "b" changes, "a" changes.
  EXPECT_EQ(Data(0, 0)->BackgroundColor, red);
  EXPECT_EQ(Data(0, 1)->BackgroundColor, blue);
  EXPECT_EQ(Data(0, 2)->BackgroundColor, blue);
  EXPECT_EQ(Data(1, 0)->BackgroundColor, red);
  EXPECT_EQ(Data(1, 1)->BackgroundColor, blue);
  EXPECT_EQ(data->LastClass, "a");
}

// The counter starts at -1 in each pass, whatever value the walk state brings along, and goes up
// only at body rows. A frozen bottom row therefore sees the number of the last body row, here 1.
TEST_F(GridFixture, RowNumberCounterCountsBodyRowsOnly) {
  Row(QLX_TRFIXED, "T");
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  Row(QLX_TRFIXED, "T");
  walk.RowNumber = 42;
  Init();
  ASSERT_EQ(host.Calls.size(), 4u);
  const int32_t seen[] = {-1, 0, 1, 1};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(host.Calls[k].RowNumber, seen[k]) << k;
  host.Calls.clear();
  Measure();  // every pass counts again from -1
  ASSERT_EQ(host.Calls.size(), 4u);
  EXPECT_EQ(host.Calls[1].RowNumber, 0);
}

// The grid is packed: rows that are left out take no place, so document rows 2 and 3 become grid
// rows 0 and 1, numbered 1 and 2. A row whose first cell is selected comes in with all its cells,
// while the selected second cell of the last row does not bring that row in. Cells of rows left
// out get no data at all.
TEST_F(GridFixture, PrintSelectionProcessesOnlySelectedRows) {
  for (int r = 0; r < 5; ++r) Row(QLX_TR, "TT");
  host.Selected = {CellNode(2, 0), CellNode(3, 0), CellNode(4, 1)};  // row 5: only its second cell
  walk.PrintSelection = true;
  walk.InSelection = true;
  Both();
  EXPECT_EQ(data->RowCount, 2);
  ASSERT_EQ(data->Cells.size(), 2u);
  EXPECT_EQ(At(0, 0), Data(2, 0));
  EXPECT_EQ(At(1, 1), Data(3, 1));
  EXPECT_EQ(Data(2, 0)->RowNumber, 1);
  EXPECT_EQ(Data(3, 0)->RowNumber, 2);
  EXPECT_EQ(Data(0, 0), nullptr);
  EXPECT_EQ(Data(4, 1), nullptr);
  EXPECT_FALSE(walk.InSelection);  // every row is tested by itself
}

TEST_F(GridFixture, OutsideSelectionPrintingEveryRowIsInTheSelection) {
  Row(QLX_TR, "T");
  Init();
  EXPECT_TRUE(walk.InSelection);
}

// Each cell starts from a copy of the caller's state with the position kept but the widths and
// rows gathered so far wiped. Left in, the 99, 98 and 3 would count text outside the table as part
// of the cell.
TEST_F(GridFixture, CellsArePreparedWithAFreshStateInTheTable) {
  Row(QLX_TR, "TT");
  state.RunWidth = 99;
  state.MaxRight = 98;
  state.RowCount = 3;
  state.Rows.resize(3);
  Init();
  ASSERT_EQ(host.Calls.size(), 2u);
  for (const auto& call : host.Calls) {
    EXPECT_TRUE(call.Init);
    EXPECT_FALSE(call.Calc);
    EXPECT_EQ(call.State.X, 7);
    EXPECT_EQ(call.State.Y, 9);
    EXPECT_EQ(call.State.RunWidth, 0);
    EXPECT_EQ(call.State.MaxRight, 0);
    EXPECT_EQ(call.State.RowCount, 0);
    EXPECT_EQ(call.State.Rows.size(), 1u);
    EXPECT_TRUE(call.State.InTable);
  }
  EXPECT_TRUE(Data(0, 0)->Measured);
  EXPECT_EQ(state.RowCount, 3);  // the caller's state is left alone
}

// A cell's area is the sum of the columns it spans: (0,1) gets 200 + 300 = 500. The huge span at
// (1,2) is cut at the last column and gets just 300. In this pass the covered cell (0,2) is still
// measured, in its own column of 300.
TEST_F(GridFixture, MeasuringTakesTheContentWidthsAndTheColumnPixelsAsArea) {
  Row(QLX_TR, "TTT");
  Row(QLX_TR, "TTT");
  Set(0, 1, QLXA_COLSPAN, "2");
  Set(1, 2, QLXA_COLSPAN, "2000000000");  // past the last column: the columns that exist
  Init();
  host.Content[CellNode(0, 0)] = {40, 120, {}, {}};
  host.Content[CellNode(0, 1)] = {15, 300, {}, {}};
  data->ColPixels = {100, 200, 300};
  state.RowRight = 5;
  host.Calls.clear();
  Measure();

  EXPECT_EQ(Data(0, 0)->MinContentWidth, 40);
  EXPECT_EQ(Data(0, 0)->MaxContentWidth, 120);
  EXPECT_EQ(Data(0, 1)->MinContentWidth, 15);
  EXPECT_EQ(Data(0, 1)->MaxContentWidth, 300);
  ASSERT_EQ(host.Calls.size(), 6u);
  const int32_t areas[] = {100, 500, 300, 100, 200, 300};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_TRUE(host.Calls[k].Calc);
    EXPECT_EQ(host.Calls[k].State.AreaWidth, areas[k]) << k;
    EXPECT_EQ(host.Calls[k].State.RowRight, 0);
    EXPECT_TRUE(host.Calls[k].State.InTable);
  }

  // Without column widths there is nothing to add up, so each cell is measured in the caller's
  // full area.
  data->ColPixels.clear();
  host.Calls.clear();
  Measure();
  for (const auto& call : host.Calls) EXPECT_EQ(call.State.AreaWidth, 500);  // the caller's
}

TEST_F(GridFixture, LongTablesWithFixedRegionsPrepareOnlyTheirFirstRows) {
  // The first case is the one that defers, and each later case flips exactly one of its switches.
  // Waiting thus needs all five conditions at once: fixed regions, not inside another table, not
  // started yet, no anchor pending and no printing.
  struct Case {
    bool fixedRegions, inTable, started, anchorPending, printing;
    int prepared;
  } cases[] = {
      {true, false, false, false, false, 2},  // deferred after row 2
      {false, false, false, false, false, 4}, {true, true, false, false, false, 4},
      {true, false, true, false, false, 4},   {true, false, false, true, false, 4},
      {true, false, false, false, true, 4},
  };
  for (const auto& c : cases) {
    tQLXDomNode root2;
    table = root2.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    for (int r = 0; r < 4; ++r) Row(QLX_TR, "T");
    host.FixedRegions = c.fixedRegions;
    state.InTable = c.inTable;
    state.Printing = c.printing;
    data->DeferredStarted = c.started;
    walk.AnchorPending = c.anchorPending;
    walk.DynTableAfterRow = 2;
    host.Calls.clear();
    Both();
    int measured = 0;
    for (int r = 0; r < 4; ++r) {
      // The rows that wait are only counted: their cells have no data and no grid place yet.
      ASSERT_EQ(Data(r, 0) != nullptr, r < c.prepared);
      EXPECT_EQ(At(static_cast<size_t>(r), 0) != nullptr, r < c.prepared);
      if (r < c.prepared) measured += Data(r, 0)->Measured ? 1 : 0;
    }
    EXPECT_EQ(measured, c.prepared);
    // Waiting rows cost no host calls: the first case makes 2 x 2 = 4, the others 2 x 4 = 8. Row
    // and column counts still cover the whole table, so code that walks the grid at this stage
    // must expect null cells.
    EXPECT_EQ(data->RowsWaiting, c.prepared < 4);
    // Init calls for the prepared cells, measure calls for the same cells.
    EXPECT_EQ(host.Calls.size(), static_cast<size_t>(2 * c.prepared));
    EXPECT_EQ(data->RowCount, 4);  // the grid has every row all the same
    EXPECT_EQ(data->ColCount, 1);
  }
}

// The column widths are set between init and measuring, as the second step reads them for the
// waiting rows. Only the frozen first row is ready before that step.
TEST_F(GridFixture, TheSecondStepPreparesTheWaitingCellsAndMeasuresSpansAgainstTheirColumns) {
  Row(QLX_TRFIXED, "TTT");
  Row(QLX_TR, "TTT");
  Row(QLX_TR, "TTT");
  Set(2, 0, QLXA_COLSPAN, "2");
  Set(2, 2, QLXA_VISIBLE, "no");
  host.FixedRegions = true;
  walk.DynTableAfterRow = 1;
  Init();
  data->ColPixels = {100, 150, 300};
  Measure();
  host.Content[CellNode(2, 0)] = {40, 120, {}, {}};
  ASSERT_EQ(Data(2, 0), nullptr);
  ASSERT_TRUE(data->RowsWaiting);
  host.Calls.clear();
  LayoutWaitingRows(*table, *data, state, host, walk);

  // Rows 2 and 3 waited: each shown cell has its init pass, then its measuring; the
  // spanning cell in the sum of its columns, as the first rows were (not its first column).
  const std::vector<std::pair<int, int>> shown = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}};
  // Calls come in pairs per cell, init at 2k and measuring at 2k + 1, not as one pass after the
  // other. The hidden cell (2,2) makes no call, which leaves five pairs.
  ASSERT_EQ(host.Calls.size(), 2 * shown.size());
  // The spanning cell gets 100 + 150 = 250. The covered cell next to it gets 0, because here the
  // span is already marked when that cell is measured.
  const int32_t areas[] = {100, 150, 300, 250, 0};  // the last lies under the span
  for (size_t k = 0; k < shown.size(); ++k) {
    const auto& init = host.Calls[2 * k];
    const auto& measure = host.Calls[2 * k + 1];
    EXPECT_TRUE(init.Init) << k;
    EXPECT_FALSE(init.Calc) << k;
    EXPECT_TRUE(measure.Calc) << k;
    EXPECT_EQ(measure.State.AreaWidth, areas[k]) << k;
    EXPECT_TRUE(measure.State.InTable);
  }
  EXPECT_EQ(Data(2, 0)->MinContentWidth, 40);
  EXPECT_EQ(Data(2, 0)->MaxContentWidth, 120);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_FALSE(Data(r, c)->Deferred);
      EXPECT_EQ(Data(r, c)->Measured, !(r == 2 && c == 2)) << r << c;  // a hidden cell stays unprepared
    }
  // The later rows took their places in the grid, with their row numbers and the span
  // marked over the position it covers.
  EXPECT_EQ(At(2, 0), Data(2, 0));
  EXPECT_EQ(At(1, 2), Data(1, 2));
  EXPECT_EQ(Data(2, 1)->ColSpan, -1);
  EXPECT_EQ(Data(1, 0)->RowNr, 0);
  EXPECT_EQ(Data(2, 0)->RowNr, 1);
  EXPECT_EQ(Data(2, 0)->Region, Data(0, 0)->Region + 3);  // a body row below the frozen one
  EXPECT_EQ(data->FixedTopRows, 1);
  // Nothing waits any more: a second preparation does nothing.
  host.Calls.clear();
  // The step may be called again at no cost, and likewise for a table where no row ever waited.
  LayoutWaitingRows(*table, *data, state, host, walk);
  EXPECT_TRUE(host.Calls.empty());
}

// The cells a second step makes are those the init pass would have made at once: row
// colours (per row and per class), regions of frozen rows and cells, row numbers.
TEST_F(GridFixture, WaitingRowsGetTheCellsTheyWouldHaveHadAtOnce) {
  for (bool byClass : {false, true}) {
    struct Grid {
      std::vector<int32_t> colours, regions, numbers;
    } grids[2];
    // The first turn sets the row limit to 0, so nothing waits; the second holds back all but two
    // of the seven rows, the frozen bottom row among them. The colour sequence has to carry on
    // over that gap: by row, row 2 must get the first colour, while a count begun anew would give
    // it the second.
    for (int deferred = 0; deferred < 2; ++deferred) {
      tQLXDomNode root2;
      table = root2.AddChild(nkElement, QLX_TABLE);
      auto owned = std::make_unique<TQLXTableData>();
      data = owned.get();
      table->Data = std::move(owned);
      data->RowColors = {"#FF0000", "#0000FF", "#00FF00"};
      data->RowColorByClass = byClass;
      Row(QLX_TRFIXED, "FTT");
      for (int r = 1; r < 6; ++r) Row(QLX_TR, "FTT");
      Row(QLX_TRFIXED, "FTT");
      for (int r = 0; r < 7; ++r) Set(r, 1, QLXA_CLASS, r % 3 == 0 ? "a" : "b");
      host.FixedRegions = true;
      walk.DynTableAfterRow = deferred ? 2 : 0;
      Both();
      EXPECT_EQ(data->RowsWaiting, deferred == 1);
      LayoutWaitingRows(*table, *data, state, host, walk);
      EXPECT_EQ(data->FixedTopRows, 1);
      EXPECT_EQ(data->FixedBottomRows, 1);
      EXPECT_EQ(data->FixedLeftCols, 1);
      for (size_t r = 0; r < 7; ++r)
        for (size_t c = 0; c < 3; ++c) {
          ASSERT_NE(At(r, c), nullptr) << r << c;
          EXPECT_FALSE(At(r, c)->Deferred);
          grids[deferred].colours.push_back(At(r, c)->BackgroundColor);
          grids[deferred].regions.push_back(At(r, c)->Region);
          grids[deferred].numbers.push_back(At(r, c)->RowNr);
        }
    }
    EXPECT_EQ(grids[0].colours, grids[1].colours) << byClass;
    EXPECT_EQ(grids[0].regions, grids[1].regions) << byClass;
    EXPECT_EQ(grids[0].numbers, grids[1].numbers) << byClass;
  }
}

// Only the sides on the table's outer edge get a frame of 1. Inner sides stay at -1, and the
// middle cell has no border at all.
TEST_F(GridFixture, PrintedTablesWithABorderFrameTheirOuterCells) {
  for (int r = 0; r < 3; ++r) Row(QLX_TR, "TTT");
  state.Printing = true;
  data->Border = 1;
  Both();
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(At(r, c)->BorderLeft, c == 0 ? 1 : -1);
      EXPECT_EQ(At(r, c)->BorderRight, c == 2 ? 1 : -1);
      EXPECT_EQ(At(r, c)->BorderTop, r == 0 ? 1 : -1);
      EXPECT_EQ(At(r, c)->BorderBottom, r == 2 ? 1 : -1);
    }

  tQLXDomNode root2;  // BORDER 0 given
  table = root2.AddChild(nkElement, QLX_TABLE);
  auto owned = std::make_unique<TQLXTableData>();
  owned->Border = 1;
  // The explicit lack of a border wins over the width of 1, even though this single cell touches
  // all four edges.
  owned->NoBorder = true;
  data = owned.get();
  table->Data = std::move(owned);
  Row(QLX_TR, "T");
  Both();
  EXPECT_EQ(At(0, 0)->BorderLeft, -1);
}

// The border goes to every cell of the last row, and only for a table on screen that has fixed
// regions, is not nested and has a bottom size above 0. A size of 0 leaves the cells at -1 instead
// of writing 0.
TEST_F(GridFixture, FixedRegionsOnScreenGiveTheLastRowTheTablesBottomBorder) {
  struct Case {
    bool fixedRegions, nested, printing;
    int32_t bottom;
    int32_t expected;
  } cases[] = {
      {true, false, false, 4, 4}, {false, false, false, 4, -1}, {true, true, false, 4, -1},
      {true, false, true, 4, -1}, {true, false, false, 0, -1},
  };
  for (const auto& c : cases) {
    tQLXDomNode root2;
    table = root2.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    Row(QLX_TR, "TT");
    Row(QLX_TR, "TT");
    host.FixedRegions = c.fixedRegions;
    data->Nested = c.nested;
    data->BorderSize[3] = c.bottom;
    state.Printing = c.printing;
    Both();
    EXPECT_EQ(At(1, 0)->BorderBottom, c.expected);
    EXPECT_EQ(At(1, 1)->BorderBottom, c.expected);
    EXPECT_EQ(At(0, 0)->BorderBottom, -1);
  }
}

TEST_F(GridFixture, TheCaptionIsLaidOutInEveryPassAndGivesItsHeight) {
  tQLXDomNode* caption = table->AddChild(nkElement, QLX_CAPTION);
  caption->AddChild(nkText, 0, "Caption");
  table->AddChild(nkElement, QLX_CAPTION);  // empty: ignored
  Row(QLX_TR, "T");
  host.CaptionHeight = 23;
  state.Printing = true;
  // The caption node is remembered in this pass because the table is being printed. The second,
  // empty caption does not replace the first.
  Init();
  EXPECT_EQ(data->CaptionNode, caption);
  EXPECT_NE(NodeData<TQLXDcData>(caption), nullptr);
  Measure();
  EXPECT_EQ(data->CaptionHeight, 23);
  LayoutTableRows(*table, *data, state, false, false, host, walk);
  EXPECT_EQ(host.CaptionCalls, (std::vector<std::string>{"init", "calc", "draw"}));
  EXPECT_EQ(host.Calls.size(), 2u);  // the draw pass leaves the cells to the walker

  state.Printing = false;
  // Cleared by hand, since the printing pass above has set it; the check further down would
  // otherwise find the old node.
  data->CaptionNode = nullptr;
  host.CaptionCalls.clear();
  Init();
  LayoutTableRows(*table, *data, state, false, false, host, walk);
  EXPECT_EQ(data->CaptionNode, nullptr);  // on screen the panel's caption box shows it
  EXPECT_EQ(host.CaptionCalls, std::vector<std::string>{"init"});
}

// On screen the current font comes first and the base font stands in for it; printing looks at the
// base font alone and leaves the cell without a font if there is none. The same cell goes through
// all cases, so each init must also replace a font from the case before with null.
TEST_F(GridFixture, CellsTakeTheBrowserFontOnScreenAndTheBaseFontWhenPrinting) {
  Row(QLX_TR, "T");
  TCanvasFont current{.Name = "Current", .Size = 12};
  TCanvasFont base{.Name = "Base", .Size = 10};
  struct Case {
    bool printing, hasCurrent, hasBase;
    const char* font;
  } cases[] = {
      {false, true, true, "Current"}, {false, false, true, "Base"}, {true, true, true, "Base"},
      {true, true, false, ""},        {false, false, false, ""},
  };
  for (const auto& c : cases) {
    state.Printing = c.printing;
    host.Current.reset();
    host.Base.reset();
    if (c.hasCurrent) host.Current = current;
    if (c.hasBase) host.Base = base;
    Both();
    const TQLXCellData* cell = Data(0, 0);
    if (*c.font == 0) {
      EXPECT_EQ(cell->CellFont, nullptr);
    } else {
      ASSERT_NE(cell->CellFont, nullptr);
      EXPECT_EQ(cell->CellFont->Name, c.font);
      // The cell owns its font, so the host may change or drop its own without touching cells
      // already prepared.
      EXPECT_NE(cell->CellFont.get(), c.hasCurrent && !c.printing ? &*host.Current : &*host.Base);  // a copy
    }
  }
}

// Sorting belongs to the init pass alone, because it changes the order of the rows that the later
// passes rely on. The count stays at 1 through measuring, through an init for printing, and
// through an init on screen with sorting switched off.
TEST_F(GridFixture, SortedTablesAreSortedBeforeTheirInitPassOnScreenOnly) {
  Row(QLX_TR, "T");
  data->RowSort = 1;
  Init();
  EXPECT_EQ(host.Sorted, 1);
  Measure();
  EXPECT_EQ(host.Sorted, 1);
  state.Printing = true;
  Init();
  EXPECT_EQ(host.Sorted, 1);
  data->RowSort = 0;
  state.Printing = false;
  Init();
  EXPECT_EQ(host.Sorted, 1);
}

}  // namespace
