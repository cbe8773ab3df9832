#include "renderer/columnwidths.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "renderer/layoutdata.h"
#include "support/log_capture.h"
#include "tablehost_fake.h"

namespace {

using quilltest::FakeTableHost;

// With no padding, spacing or borders a cell's horizontal overhead is 2.
constexpr int32_t kHPad = 2;

struct CellCase {
  int32_t Min = 0;  // overhead included
  int32_t Max = 0;
  int32_t ColSpan = 1;
  bool Shown = true;
  bool Measured = true;
};

// A grid of measured cells, made directly, without a document.
class WidthFixture : public ::testing::Test {
 protected:
  WidthFixture() { Reset(); }

  // A new table for the next case (the layout data cannot be copied or assigned).
  void Reset() {
    cells.clear();
    table.~TQLXTableData();
    new (&table) TQLXTableData();
    table.TableWidth = 600;
    table.AvailWidth = 600;
  }

  void Grid(int32_t rows, int32_t cols) {
    table.RowCount = rows;
    table.ColCount = cols;
    table.Cells.assign(static_cast<size_t>(rows), tCellArray(static_cast<size_t>(cols), nullptr));
  }
  TQLXCellData* Put(int32_t row, int32_t col, CellCase shape) {
    auto cell = std::make_unique<TQLXCellData>();
    cell->MinContentWidth = shape.Min - kHPad;
    cell->MaxContentWidth = shape.Max - kHPad;
    cell->ColSpan = shape.ColSpan;
    cell->RowSpan = 1;
    cell->Shown = shape.Shown;
    cell->Measured = shape.Measured;
    cell->Table = &table;
    table.Cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = cell.get();
    cells.push_back(std::move(cell));
    return cells.back().get();
  }
  // One row, one cell per column with its minimum and maximum width.
  void Columns(const std::vector<std::pair<int32_t, int32_t>>& limits) {
    Grid(1, static_cast<int32_t>(limits.size()));
    for (size_t c = 0; c < limits.size(); ++c)
      Put(0, static_cast<int32_t>(c), {.Min = limits[c].first, .Max = limits[c].second});
  }
  int32_t Layout() { return LayoutTableColumns(table, state, host); }

  TQLXTableData table;
  std::vector<std::unique_ptr<TQLXCellData>> cells;
  FakeTableHost host;
  tPATTRsize state;
};

TEST_F(WidthFixture, WidthIsDividedByContentAndByColwidth) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> limits;  // minimum, maximum per column
    int32_t widthAbs, widthPercent, paneWidth;
    const char* colwidth;
    int32_t w;
    std::vector<int32_t> widths;
  } cases[] = {
      // 25 % and 75 % of the content's width plus 20.
      {"content", {{50, 100}, {100, 300}}, 0, 0, 0, "", 420, {105, 315}},
      // 50 % of the pane less 1; no shrinking to the content.
      {"percent of the pane", {{50, 100}, {100, 300}}, 0, 50, 800, "", 399, {99, 299}},
      // Minimums win: the table is wider than its width.
      {"minimums beyond the width", {{60, 60}, {60, 60}}, 100, 0, 0, "", 100, {60, 60}},
      // 66 < 100: the first column takes 50 points, the others give 8 each.
      {"later columns give way", {{100, 100}, {20, 100}, {20, 100}}, 200, 0, 0, "", 200, {100, 50, 50}},
      // The last column (9 points, 80 needed) takes its 71 points from the wider first one.
      {"the last column takes from wider ones", {{10, 100}, {80, 10}}, 100, 0, 0, "", 100, {19, 80}},
      {"no room at all", {{90, 100}, {10, 100}, {10, 100}}, 100, 0, 0, "", 100, {90, 10, 10}},
      // COLWIDTH 60 + 60 on 100: 20 too much, 10 off each.
      {"colwidth shrunk evenly", {{10, 10}, {10, 10}}, 100, 0, 0, "60,60", 100, {50, 50}},
      // 21 too much does not split evenly: the first column that can gives it all.
      {"colwidth shrunk from the left", {{10, 10}, {10, 10}}, 100, 0, 0, "60%,61%", 100, {39, 61}},
      {"shrinking stops at minimums", {{50, 50}, {10, 10}}, 100, 0, 0, "60,61", 100, {50, 50}},
      // 40 < 60: 30 points instead of 20; the two later columns give 10 div 2 each.
      {"colwidth below a minimum", {{60, 0}, {10, 0}, {10, 0}}, 200, 0, 0, "20,30,50", 200, {60, 50, 90}},
      // 31 points: 11 more; each later column gives 5 and the remainder 1.
      {"colwidth remainder", {{62, 0}, {10, 0}, {10, 0}}, 200, 0, 0, "20,30,50", 200, {62, 48, 88}},
      // One point more: the first later column with more than 1 point gives it.
      {"colwidth one point", {{42, 0}, {10, 0}, {10, 0}}, 200, 0, 0, "20,30,50", 200, {42, 58, 100}},
      {"colwidth starting with 0 is ignored", {{50, 100}, {100, 300}}, 0, 0, 0, "0,100", 420, {105, 315}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Columns(c.limits);
    table.WidthAbs = c.widthAbs;
    table.WidthPercent = c.widthPercent;
    table.ColPercent = ParseColWidths(c.colwidth);
    state.PaneWidth = c.paneWidth;
    quilltest::LogCapture log;
    EXPECT_EQ(Layout(), c.w);
    EXPECT_EQ(table.ColWidths, c.widths);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(table.ErrorMark, 0);
    int32_t minSum = 0;
    for (const auto& limit : c.limits) minSum += limit.first;
    EXPECT_EQ(table.MinTableWidth, minSum);
  }
}

TEST_F(WidthFixture, ColwidthBelowAMinimumKeepsTheShiftedPercentages) {
  struct Case {
    int32_t firstMin;
    std::vector<double> percent;
  } cases[] = {{60, {30, 25, 45}}, {62, {31, 24, 44}}, {42, {21, 29, 50}}};
  for (const auto& c : cases) {
    Reset();
    Columns({{c.firstMin, 0}, {10, 0}, {10, 0}});
    table.WidthAbs = 200;
    table.ColPercent = {20, 30, 50};
    Layout();
    EXPECT_EQ(table.ColPercent, c.percent) << c.firstMin;
  }
}

TEST_F(WidthFixture, ColwidthWithTheWrongCountIsLoggedAndFallsBackToTheContent) {
  Columns({{10, 100}, {10, 100}, {10, 100}});
  table.ColPercent = ParseColWidths("30%,70%");
  quilltest::LogCapture log;
  EXPECT_EQ(Layout(), 320);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Anzahl Spalten in colwidth+2 passt nicht zu Anzahl Spalten 3"), std::string::npos)
      << log.Lines()[0];
  EXPECT_EQ(table.ErrorMark, 1);
  // 33 % of 320 each, as without COLWIDTH.
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{105, 105, 105}));
}

TEST_F(WidthFixture, ASpanningCellSpreadsWhatItStillNeedsOverItsColumns) {
  // Three columns of 20; a cell over all three needs 91, 31 more.
  struct Case {
    const char* colwidth;
    int32_t widthAbs;
    std::vector<int32_t> widths;
  } cases[] = {
      // 10, 10 and 11 more (the last takes the remainder); on a width of 80 that leaves
      // every column at its minimum.
      {"", 0, {30, 30, 31}},
      // Rounded shares 6.2, 9.3 and 15.5 of 31: 6, 9, 16 more; then COLWIDTH on 100.
      {"20,30,50", 100, {26, 29, 45}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colwidth);
    Reset();
    Grid(2, 3);
    for (int32_t col = 0; col < 3; ++col) Put(0, col, {.Min = 20, .Max = 20});
    TQLXCellData* wide = Put(1, 0, {.Min = 91, .Max = 500, .ColSpan = 3});
    Put(1, 1, {.Min = 0, .Max = 0, .ColSpan = -1});
    Put(1, 2, {.Min = 0, .Max = 0, .ColSpan = -2});
    table.ColPercent = ParseColWidths(c.colwidth);
    table.WidthAbs = c.widthAbs;
    Layout();
    EXPECT_EQ(table.MinTableWidth, 91);
    EXPECT_EQ(table.ColWidths, c.widths);
    EXPECT_EQ(wide->Width, 91 + (c.widthAbs ? 9 : 0));  // the sum of its columns
    EXPECT_EQ(table.Cells[1][1]->Width, 0);             // covered
    EXPECT_EQ(table.Cells[1][2]->Width, 0);
  }
}

TEST_F(WidthFixture, ASpanningCellWithEnoughRoomChangesNothingAndNeverRaisesMaximums) {
  Grid(2, 2);
  Put(0, 0, {.Min = 50, .Max = 100});
  Put(0, 1, {.Min = 100, .Max = 300});
  Put(1, 0, {.Min = 120, .Max = 2000, .ColSpan = 2});
  Put(1, 1, {.ColSpan = -1});
  EXPECT_EQ(Layout(), 420);
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{105, 315}));
  EXPECT_EQ(table.MinTableWidth, 150);
}

TEST_F(WidthFixture, ASpanPastTheLastColumnCountsOnlyTheColumnsThatExist) {
  Grid(2, 2);
  Put(0, 0, {.Min = 20, .Max = 20});
  Put(0, 1, {.Min = 20, .Max = 20});
  Put(1, 0, {.Min = 10, .Max = 10});
  TQLXCellData* wide = Put(1, 1, {.Min = 31, .Max = 31, .ColSpan = 4});
  Layout();
  EXPECT_EQ(table.MinTableWidth, 51);  // the second column alone takes the 11 missing
  EXPECT_EQ(wide->Width, 0);
}

TEST_F(WidthFixture, ARotatedCellIsMeasuredLyingOnItsSide) {
  Grid(2, 1);
  Put(0, 0, {.Min = 10, .Max = 20});
  TQLXCellData* rotated = Put(1, 0, {.Min = 5, .Max = 5});
  rotated->Rotation = 90;
  rotated->Height = 50;
  host.Content[rotated] = {0, 0, {15, 15}, {}};
  EXPECT_EQ(Layout(), 52);  // 2 + 15 + 15, plus 20
  EXPECT_EQ(table.MinTableWidth, 32);
  EXPECT_EQ(table.ColWidths, std::vector<int32_t>{52});

  ASSERT_EQ(host.Calls.size(), 1u);  // in the second pass only
  const tPATTRsize& lying = host.Calls[0].State;
  EXPECT_FALSE(host.Calls[0].Init);
  EXPECT_TRUE(host.Calls[0].Calc);
  EXPECT_EQ(lying.X, 0);
  EXPECT_EQ(lying.Top, 0);
  EXPECT_EQ(lying.AreaWidth, 48);
  EXPECT_EQ(lying.RowWidth, 48);
  EXPECT_EQ(lying.RunWidth, 48);
  EXPECT_EQ(lying.AvailHeight, 52);  // the absent borders count -1 each
  EXPECT_EQ(lying.RowCount, 0);

  // Turned upside down a cell is measured as it stands.
  host.Calls.clear();
  rotated->Rotation = 180;
  Layout();
  EXPECT_TRUE(host.Calls.empty());
  EXPECT_EQ(table.MinTableWidth, 10);
}

TEST_F(WidthFixture, HiddenCellsTakeNoRoomButGetTheirColumnsWidth) {
  Grid(2, 2);
  Put(0, 0, {.Min = 50, .Max = 100});
  Put(0, 1, {.Min = 100, .Max = 300});
  TQLXCellData* hidden = Put(1, 0, {.Min = 400, .Max = 900, .ColSpan = 2, .Shown = false});
  TQLXCellData* waiting = Put(1, 1, {.Min = 400, .Max = 900, .Measured = false});
  EXPECT_EQ(Layout(), 420);
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{105, 315}));
  EXPECT_EQ(hidden->Width, 105);
  EXPECT_EQ(waiting->Width, 315);
  EXPECT_EQ(host.Calls.size(), 2u);  // the hidden cell's content still runs, once a pass

  // Every cell hidden: no column takes room.
  table.ColWidths.clear();
  for (auto& cell : cells) cell->Shown = false;
  Layout();
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(table.MinTableWidth, 0);
  for (auto& cell : cells) EXPECT_EQ(cell->Width, 0);
}

TEST_F(WidthFixture, OverheadCountsBordersPaddingAndSpacing) {
  Columns({{0, 0}});
  TQLXCellData& cell = *cells[0];
  table.CellPadding = 4;
  table.CellSpacing = 3;
  struct Case {
    int32_t left, right, top, bottom, hpad, vpad;
  } cases[] = {
      {-1, -1, -1, -1, 16, 12},  // absent borders: nothing across, -1 each down
      {2, 1, 2, 1, 19, 17},
      {0, 0, 0, 0, 16, 14},
  };
  for (const auto& c : cases) {
    cell.BorderLeft = c.left;
    cell.BorderRight = c.right;
    cell.BorderTop = c.top;
    cell.BorderBottom = c.bottom;
    EXPECT_EQ(CellHPad(table, cell), c.hpad);
    EXPECT_EQ(CellVPad(table, cell), c.vpad);
  }
}

TEST_F(WidthFixture, TableWidthComesFromWidthThePaneOrThePrintArea) {
  struct Case {
    const char* name;
    int32_t widthAbs, widthPercent, avail;
    bool printing;
    int32_t pane;
    bool inTable, inList;
    int32_t fixedTop, area, minWidth, rowWidth;
    int32_t tableWidth, availWidth;
  } cases[] = {
      {"absolute below the available width", 300, 0, 500, false, 0, false, false, 0, 0, 0, 0, 300, 300},
      {"absolute above it", 300, 0, 200, false, 0, false, false, 0, 0, 0, 0, 300, 200},
      {"percent of the pane", 0, 50, 600, false, 800, false, false, 0, 0, 0, 0, 399, 600},
      {"with a fixed header", 0, 50, 600, false, 800, false, false, 1, 0, 0, 0, 379, 600},
      {"in a cell", 0, 50, 600, false, 800, true, false, 0, 0, 0, 0, 299, 600},
      {"in a list", 0, 50, 600, false, 800, false, true, 0, 0, 0, 0, 299, 600},
      {"without a pane width", 0, 50, 600, false, 0, false, false, 0, 0, 0, 0, 299, 600},
      {"printing above 100 percent", 0, 150, 600, true, 800, false, false, 0, 0, 0, 0, 599, 600},
      {"printing 50 percent", 0, 50, 600, true, 800, false, false, 0, 0, 0, 0, 399, 600},
      {"printing into the area", 0, 0, 600, true, 0, false, false, 0, 700, 650, 640, 700, 600},
      {"printing into the given width", 0, 0, 600, true, 0, false, false, 0, 0, 650, 640, 650, 600},
      {"printing into the row", 0, 0, 600, true, 0, false, false, 0, 0, 0, 640, 640, 600},
      {"screen without WIDTH", 0, 0, 600, false, 800, false, false, 0, 700, 650, 640, 600, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Columns({{10, 10}});
    table.TableWidth = 600;
    table.AvailWidth = c.avail;
    table.WidthAbs = c.widthAbs;
    table.WidthPercent = c.widthPercent;
    table.FixedTopRows = c.fixedTop;
    state = tPATTRsize();
    state.Printing = c.printing;
    state.PaneWidth = c.pane;
    state.InTable = c.inTable;
    state.InList = c.inList;
    state.AreaWidth = c.area;
    state.MinWidth = c.minWidth;
    state.RowWidth = c.rowWidth;
    Layout();
    EXPECT_EQ(table.TableWidth, c.tableWidth);
    EXPECT_EQ(table.AvailWidth, c.availWidth);
  }
}

TEST_F(WidthFixture, ThePanelIsAsWideAsTheTableUnlessItHasFixedColumnsOrLiesInACell) {
  struct Case {
    int32_t fixedLeft, fixedRight;
    bool nested, printing;
    int32_t panel;
  } cases[] = {
      {0, 0, false, false, 300}, {1, 0, false, false, 200}, {0, 1, false, false, 200},
      {0, 0, true, false, 200},  {0, 0, false, true, -1},  // no panel when printing
  };
  for (const auto& c : cases) {
    Reset();
    Columns({{10, 10}});
    table.AvailWidth = 200;
    table.WidthAbs = 300;  // wider than the 200 available
    table.FixedLeftCols = c.fixedLeft;
    table.FixedRightCols = c.fixedRight;
    table.Nested = c.nested;
    state.Printing = c.printing;
    host.PanelWidth = -1;
    Layout();
    EXPECT_EQ(host.PanelWidth, c.panel);
  }
}

// The bar's 20 come off the width the table had; a table as wide as its content (S = 400)
// keeps the 20 it adds for itself as long as the pane leaves room for the bar beside them.
TEST_F(WidthFixture, FixedRegionsKeepRoomForTheScrollBar) {
  struct Case {
    int32_t tableWidth, widthAbs, w;
    std::vector<int32_t> widths;
  } cases[] = {
      {600, 0, 420, {105, 315}},    // the pane has room for content + 20 and the bar
      {430, 0, 410, {102, 307}},    // only for content + 10 beside the bar
      {500, 500, 480, {120, 360}},  // WIDTH: the bar's room comes off it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableWidth);
    Reset();
    Columns({{50, 100}, {100, 300}});
    host.FixedRegions = true;
    table.TableWidth = table.AvailWidth = c.tableWidth;
    table.WidthAbs = c.widthAbs;
    EXPECT_EQ(Layout(), c.w);
    EXPECT_EQ(table.ColWidths, c.widths);
  }
  Reset();
  Columns({{50, 100}, {100, 300}});
  state.Printing = true;  // printing has no scroll bar
  state.AreaWidth = 600;
  EXPECT_EQ(Layout(), 420);
}

TEST_F(WidthFixture, ATableWithNoWidthAtAllGetsItsMinimums) {
  // Printed into an area of width 0: nothing to divide, and no division by it.
  Columns({{30, 40}, {20, 90}});
  state.Printing = true;
  EXPECT_EQ(Layout(), 0);
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{30, 20}));

  table.ColPercent = {50, 50};
  EXPECT_EQ(Layout(), 0);
  EXPECT_EQ(table.ColWidths, (std::vector<int32_t>{30, 20}));
}

TEST_F(WidthFixture, ATableWithoutColumnsLaysOutToNothing) {
  Grid(0, 0);
  EXPECT_EQ(Layout(), 600);
  EXPECT_TRUE(table.ColWidths.empty());
  EXPECT_EQ(table.MinTableWidth, 0);
}

TEST(ColumnWidths, ColwidthItemsAreReadAsPercentages) {
  struct Case {
    const char* text;
    std::vector<double> percent;
  } cases[] = {
      {"", {}},
      {"20,30,50", {20, 30, 50}},
      {"20%, 30 %,%50", {20, 30, 50}},
      {"12.5,x,7", {12.5, 0, 7}},
      {"1,,2", {1, 0, 2}},
      {" 3 ", {3}},
      {"5%%", {0}},  // only the first "%" goes
      {"+4,-4", {4, -4}},
      {"12,5", {12, 5}},  // a comma always separates
      {"7px,nan,inf", {0, 0, 0}},
      {",", {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColWidths(c.text), c.percent) << c.text;
}

TEST(ColumnWidths, SumColumnWidthsCountsOnlyColumnsThatExist) {
  TQLXTableData table;
  EXPECT_EQ(SumColumnWidths(table, 0, 0), 0);
  table.ColCount = 3;
  table.ColWidths = {10, 20, 30};
  struct Case {
    int32_t first, last, sum;
  } cases[] = {{0, 2, 60}, {1, 1, 20}, {1, 2, 50}, {-1, 1, 0}, {1, 3, 0}, {2, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(SumColumnWidths(table, c.first, c.last), c.sum) << c.first << ".." << c.last;
}

}  // namespace
