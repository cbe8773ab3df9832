#include "renderer/tablecells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "renderer/columnwidths.h"
#include "renderer/tablegrid.h"
#include "support/log_capture.h"
#include "tablehost_fake.h"
#include "tablepanel_fake.h"

// The grid's second half on a host whose cells "measure" to given rows: with no padding,
// spacing or borders a cell's vertical overhead is -2 (absent borders count -1), so a
// cell's first height is exactly its content's, and its horizontal overhead is 2.

namespace {

int Count(const quilltest::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.Lines())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

using quilltest::FakeContent;
using Rows = std::vector<int32_t>;
using quilltest::FakeTableHost;
using quilltest::FakeTablePanel;

class CellsFixture : public ::testing::Test {
 protected:
  CellsFixture() {
    table = root.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    host.Walk = &walk;
    state.AreaWidth = state.PaneWidth = 600;
  }

  // Rows of cells by kind: 'T' TD, 'F' TDFIXED.
  tQLXDomNode* Row(uint16_t code, const std::string& cells) {
    tQLXDomNode* row = table->AddChild(nkElement, code);
    for (char c : cells) row->AddChild(nkElement, c == 'F' ? QLX_TDFIXED : QLX_TD)->AddChild(nkText, 0, "x");
    return row;
  }
  tQLXDomNode* CellNode(int row, int cell) {
    int seen = 0;
    for (auto& child : table->Children) {
      if (child->Code != QLX_TR && child->Code != QLX_TRFIXED) continue;
      if (seen++ != row) continue;
      int cells = 0;
      for (auto& c : child->Children)
        if (cells++ == cell) return c.get();
    }
    return nullptr;
  }
  void Content(int row, int cell, FakeContent content) { host.Content[CellNode(row, cell)] = std::move(content); }
  TQLXCellData& Cell(int row, int col) { return *data->Cells[static_cast<size_t>(row)][static_cast<size_t>(col)]; }

  void Layout() {
    data->TableWidth = data->AvailWidth = 600;
    LayoutTableRows(*table, *data, state, true, false, host, walk);
    LayoutTableRows(*table, *data, state, false, true, host, walk);
    LayoutTableGrid(*data, state, host);
  }
  // The state of the last measure run of a cell's content.
  tPATTRsize LastRun(int row, int cell) {
    const tQLXDomNode* node = CellNode(row, cell);
    for (auto call = host.Calls.rbegin(); call != host.Calls.rend(); ++call)
      if (call->Node == node && call->Calc) return call->State;
    return {};
  }

  tQLXDomNode root;
  tQLXDomNode* table = nullptr;
  TQLXTableData* data = nullptr;
  FakeTableHost host;
  TTableWalkState walk;
  tPATTRsize state;
};

TEST_F(CellsFixture, ARowSpanSpreadsWhatItsRowsLackTheFirstRowTakingTheRemainder) {
  Row(QLX_TR, "TT");
  Row(QLX_TR, "TT");
  SetAttr(CellNode(0, 0)->Attrs, QLXA_ROWSPAN, "2");
  Content(0, 0, {5, 5, {51}, {}});
  Content(0, 1, {5, 5, {20}, {}});
  Content(1, 1, {5, 5, {20}, {}});
  Layout();
  EXPECT_EQ(data->RowHeights, (std::vector<int32_t>{26, 25}));
  EXPECT_EQ(Cell(0, 0).Height, 51);
  EXPECT_EQ(Cell(1, 1).Top, 26);
  EXPECT_EQ(data->MaxRowHeight, 26);
  EXPECT_EQ(data->TableHeight, 51);
}

// A span far past the grid: the rows it reaches stop at the grid's edge, its share is still
// counted over the whole span (the first row taking the remainder), and the missing rows
// make one log line, not one per row.
TEST_F(CellsFixture, ARowSpanPastTheGridStopsAtItsEdgeAndLogsOnce) {
  for (const char* span : {"100000", "2147483647"}) {
    SCOPED_TRACE(span);
    root.Children.clear();
    table = root.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    host.Content.clear();
    quilltest::LogCapture log;
    Row(QLX_TR, "TT");
    Row(QLX_TR, "TT");
    SetAttr(CellNode(0, 0)->Attrs, QLXA_ROWSPAN, span);
    Content(0, 0, {5, 5, {51}, {}});
    Content(0, 1, {5, 5, {20}, {}});
    Content(1, 1, {5, 5, {20}, {}});
    Layout();
    EXPECT_EQ(data->RowHeights, (std::vector<int32_t>{31, 20}));
    EXPECT_EQ(Cell(0, 0).Height, 51);
    EXPECT_EQ(Count(log, "Tabellenzelle fehlt (rowspan:"), 1);
    EXPECT_EQ(data->ErrorMark, 1);
  }
}

TEST_F(CellsFixture, HeightRaisesShortRowsToAnEvenShareAndTallRowsLendTheirExcess) {
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  Content(0, 0, {5, 5, {150}, {}});
  Content(1, 0, {5, 5, {20}, {}});
  Content(2, 0, {5, 5, {20}, {}});
  data->HeightAbs = 300;
  Layout();
  EXPECT_EQ(data->RowHeights, (std::vector<int32_t>{150, 150, 100}));
  EXPECT_EQ(Cell(2, 0).Top, 300);
  EXPECT_EQ(data->TableHeight, 300);
}

TEST_F(CellsFixture, VerticalAndHorizontalAlignmentMoveTheContentsStart) {
  // One column 200 wide (WIDTH 200); CELLPADDING 9 makes the inner width 180 and the
  // inner origin (10, 10); the table is 100 high and the content 30 high, 120 wide.
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  data->CellPadding = 9;
  data->WidthAbs = 200;
  for (int r = 0; r < 3; ++r) Content(r, 0, {120, 120, {30}, {120}});
  SetAttr(CellNode(0, 0)->Attrs, QLXA_VALIGN, "center");
  SetAttr(CellNode(1, 0)->Attrs, QLXA_ALIGN, "right");
  SetAttr(CellNode(2, 0)->Attrs, QLXA_ALIGN, "center");
  Layout();
  ASSERT_EQ(Cell(0, 0).Width, 200);
  // VPad is 2 x 9 - 2 = 16: rows of 30 + 16 + 2 = 48.
  EXPECT_EQ(data->RowHeights, (std::vector<int32_t>{48, 48, 48}));
  // Centred: (48 - 30) div 2 below the top.
  EXPECT_EQ(LastRun(0, 0).Y, 9);
  EXPECT_EQ(LastRun(0, 0).X, 10);
  // Right: 180 - 120 = 60 further right, the row area as wide as the widest row.
  EXPECT_EQ(LastRun(1, 0).X, 70);
  EXPECT_EQ(LastRun(1, 0).RowWidth, 120);
  EXPECT_EQ(LastRun(1, 0).Y, 48 + 9);  // y0 = 9 + 0 - 1 + 1
  EXPECT_EQ(LastRun(2, 0).X, 40);
}

TEST_F(CellsFixture, CentredContentIsHalfTheSpareHeightBelowTheTop) {
  Row(QLX_TR, "T");
  Content(0, 0, {5, 5, {30}, {}});
  SetAttr(CellNode(0, 0)->Attrs, QLXA_VALIGN, "center");
  data->HeightAbs = 100;
  Layout();
  EXPECT_EQ(Cell(0, 0).Height, 100);
  EXPECT_EQ(LastRun(0, 0).Y, 35);
}

TEST_F(CellsFixture, OnScreenCellsArePlacedInTheirRegions) {
  FakeTablePanel panel(true);
  data->Panel = &panel;
  host.FixedRegions = true;
  Row(QLX_TRFIXED, "FT");
  Row(QLX_TR, "FT");
  Row(QLX_TR, "FT");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) Content(r, c, {40 + 10 * c, 40 + 10 * c, {20 + r}, {}});
  Layout();
  ASSERT_EQ(data->FixedTopRows, 1);
  ASSERT_EQ(data->FixedLeftCols, 1);
  EXPECT_EQ(Cell(0, 0).Region, 1);
  EXPECT_EQ(Cell(0, 1).Region, 2);
  EXPECT_EQ(Cell(1, 0).Region, 4);
  EXPECT_EQ(Cell(1, 1).Region, 5);
  for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
    EXPECT_EQ(Cell(r, c).Left, 0) << r << "," << c;
    EXPECT_EQ(Cell(r, c).Top, 0) << r << "," << c;
  }
  EXPECT_EQ(Cell(2, 1).Top, 21);
  EXPECT_EQ(Cell(2, 1).Left, 0);
  EXPECT_EQ(panel.Sizes.TopHeight, 20);
  EXPECT_EQ(panel.Sizes.LeftWidth, Cell(0, 0).Width);
  // Regions: the corner at the border, the top band beside it, the body below it.
  EXPECT_EQ(panel.Boxes.Box[1], (TRect{0, 0, Cell(0, 0).Width, 20}));
  EXPECT_EQ(panel.Boxes.Container[5].Left, Cell(0, 0).Width);
  EXPECT_EQ(panel.Boxes.Container[5].Top, 20);
  EXPECT_EQ(panel.Boxes.Box[5].Height(), 21 + 22);
  EXPECT_TRUE(panel.Ready);
  EXPECT_EQ(panel.Arranged, 1);
}

TEST_F(CellsFixture, MissingCellsAreLoggedAndTheTableIsLaidOutWithoutThem) {
  quilltest::LogCapture log;
  Row(QLX_TR, "TT");
  Row(QLX_TR, "T");
  Content(0, 0, {5, 5, {10}, {}});
  Content(0, 1, {5, 5, {12}, {}});
  Content(1, 0, {5, 5, {14}, {}});
  Layout();
  EXPECT_TRUE(Count(log, "Tabellenzelle fehlt in Zeile:1,Spalte:1") == 1);
  EXPECT_EQ(data->ErrorMark, 1);
  EXPECT_EQ(data->RowHeights, (std::vector<int32_t>{12, 14}));
}

TEST_F(CellsFixture, TallTablesWithoutFrozenRegionsAreLaidOutWhole) {
  FakeTablePanel panel(false);
  data->Panel = &panel;
  Row(QLX_TR, "T");
  Row(QLX_TR, "T");
  Content(0, 0, {5, 5, {20000}, {}});
  Content(1, 0, {5, 5, {20000}, {}});
  Layout();
  EXPECT_EQ(panel.H, 40000);
  EXPECT_EQ(panel.Boxes.Box[5], (TRect{0, 0, Cell(0, 0).Width, 40000}));
}

TEST(TableRowHeights, SumsOnlyRowsThatExist) {
  TQLXTableData table;
  table.RowCount = 3;
  table.RowHeights = {10, 20, 30};
  struct {
    int32_t first, last, sum;
  } cases[] = {{0, 2, 60}, {1, 1, 20}, {-1, 1, 0}, {1, 3, 0}, {2, 1, 0}};
  for (auto c : cases) EXPECT_EQ(SumTableRowHeights(table, c.first, c.last), c.sum) << c.first << ".." << c.last;
}

}  // namespace
