/*
 * Checks how a printed table that is too wide for its area is made to fit, by dropping or lowering
 * its width percentage or by shrinking its cell fonts, with a warning logged for each attempt. The
 * fixture builds the table by hand and lets the fake host report the cell widths, so no text is
 * measured. Scale runs the read and measure passes and then the scaling, and the tests compare the
 * log lines it returns with the width, percentage and font size left in the table data.
 */
#include "renderer/tablescale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "renderer/tablegrid.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "tablehost_fake.h"

// One printed row of two cells in a print area 300 wide; cells have no padding, spacing or
// borders, so a column is its content's width + 2.

namespace {

using quilltest::FakeContent;

FakeContent Widths(int32_t min, int32_t max) {
  FakeContent content;
  content.Min = min;
  content.Max = max;
  return content;
}

class ScaleFixture : public ::testing::Test {
 protected:
  // Warnings reach the status line only while their log file is open.
  void SetUp() override {
    // Log state is global, so it is reset before each test as well as after it; otherwise settings
    // from another test could leak in.
    ResetLogStateForTests();
    LogDebugEnabled = LogErrorEnabled = LogInfoEnabled = false;
    LogWarningEnabled = true;
    InitLogFiles(quilltest::SubFolder("logs") + "scale.log", false);
  }
  void TearDown() override { ResetLogStateForTests(); }

  ScaleFixture() {
    table = root.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    // The table node takes ownership here; data stays a plain pointer into it, valid as long as
    // root lives.
    table->Data = std::move(owned);
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    for (int c = 0; c < 2; ++c) cells[c] = row->AddChild(nkElement, QLX_TD);
    TCanvasFont font;
    font.Size = 10;
    // The 10 points that the font tests start from and expect back after a reset.
    host.Base = font;
    host.Walk = &walk;
    state.Printing = true;
    state.AreaWidth = state.MinWidth = state.RowWidth = 300;
    // Wider than the 300 of the area, so that a percentage taken of the pane can exceed the paper.
    state.PaneWidth = 1000;
  }
  // The rows read and measured, then the scaling; the log's lines of the scaling.
  std::vector<std::string> Scale(const FakeContent& content, int32_t widthPercent, TPrintTableScaling options) {
    // Both cells get the same content, keyed by node, which is how the fake host looks it up.
    for (tQLXDomNode* cell : cells) host.Content[cell] = content;
    data->WidthPercent = widthPercent;
    data->AvailWidth = data->TableWidth = 300;
    // The passes change this copy, and the scaling needs both: the state as it was before the
    // layout and the one the layout left.
    tPATTRsize work = state;
    LayoutTableRows(*table, *data, work, true, false, host, walk);
    LayoutTableRows(*table, *data, work, false, true, host, walk);
    // Opened only after the two passes, so that nothing they log is counted as a line of the
    // scaling.
    quilltest::LogCapture log;
    ScaleTableForPrint(*data, "", state, work, host, options);
    std::vector<std::string> lines;
    // Lines are cut to start at the word "Table", which drops whatever the log puts in front;
    // lines without the word are left out.
    for (const std::string& line : log.Lines())
      if (auto at = line.find("Table"); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
  }
  int32_t CellFontSize() const { return data->Cells[0][0]->CellFont->Size; }

  tQLXDomNode root;
  tQLXDomNode* table = nullptr;
  tQLXDomNode* cells[2] = {};
  TQLXTableData* data = nullptr;
  quilltest::FakeTableHost host;
  TTableWalkState walk;
  tPATTRsize state;
};

TEST_F(ScaleFixture, ATableThatFitsIsLaidOutOnceAndLogsNothing) {
  EXPECT_TRUE(Scale(Widths(50, 100), 0, {}).empty());
  EXPECT_EQ(data->TableWidth, 224);  // 102 + 102 + 20, shared 50 : 50
}

TEST_F(ScaleFixture, AWidthPercentageWiderThanTheAreaIsDroppedFirst) {
  // 80 % of the 1000 pane is 799; without it the columns fit the 300.
  EXPECT_EQ(Scale(Widths(50, 100), 80, {}),
            (std::vector<std::string>{"Table to Large for Printing, set to width:300 Parent.PreWidth:300"}));
  EXPECT_LE(data->TableWidth, 300);
  // The percentage stays dropped because the table fits without it: the columns want 102 each, 204
  // together.
  EXPECT_EQ(data->WidthPercent, 0);
}

TEST_F(ScaleFixture, PercentagesDownToTenAreTriedThenTheOwnIsBack) {
  TPrintTableScaling noFonts;
  // A least size of 0 keeps font scaling out of this test, leaving only the percentage steps in
  // the log.
  noFonts.LeastSize = 0;
  // Minimum and maximum are both 200, so the two columns need 404 whatever the percentage, and
  // each step fails on the 300.
  const std::vector<std::string> lines = Scale(Widths(200, 200), 80, noFonts);
  // One line for the dropped percentage, seven for 70 down to 10, and one for the reset. It is an
  // ASSERT because the lines are indexed below.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Table to Large for Printing, set to width:300 Parent.PreWidth:300");
  // Only the start of each line is compared, since the table width that follows is left open; i =
  // 1 gives 70% and i = 7 gives 10%.
  for (int i = 1; i <= 7; ++i)
    EXPECT_EQ(lines[static_cast<size_t>(i)].rfind(
                  "Table to Large for Printing, skale down:" + std::to_string(80 - 10 * i) + "% (Table.Width:", 0),
              0u)
        << lines[static_cast<size_t>(i)];
  EXPECT_EQ(lines[8].rfind("Table to Large for Printing, reset skaleing:80% (Table.Width:", 0), 0u) << lines[8];
  // Unlike the table that fitted once its percentage was dropped, this one gets its 80 back when
  // no step helped.
  EXPECT_EQ(data->WidthPercent, 80);
}

// 20 per point: 202 a column at 10 points (404), 162 at 8 (324), 142 at 7 (284).
TEST_F(ScaleFixture, CellFontsGetSmallerDownToTheLeastSize) {
  // Makes the fake widths grow with the cell font, so that a smaller font really narrows the
  // table.
  host.WidthsPerPoint = true;
  struct Case {
    int32_t least;
    bool keepSmallest;
    std::vector<int32_t> tried;
    std::string last;
    int32_t size;
    // At 8 points the table still needs 324, so the first case goes back to 10 points and 404,
    // while KeepSmallest stays at 8 and counts as done although 324 exceeds 300. With a least size
    // of 5 the search ends early at 7, where 284 fits and the table takes the full 300.
    int32_t tableWidth;  // the columns' minimums, or the area when they fit
  } cases[] = {
      {8, false, {10, 9, 8}, "Table to large, reset FontSize:10", 10, 404},
      {8, true, {10, 9, 8}, "Table skaled ok", 8, 324},
      {5, false, {10, 9, 8, 7}, "Table skaled ok", 7, 300},
  };
  for (const Case& c : cases) {
    // Gives each case its own number in a failure message: 80, 81 and 50.
    SCOPED_TRACE(c.least * 10 + c.keepSmallest);
    TPrintTableScaling options;
    options.LeastSize = c.least;
    options.KeepSmallest = c.keepSmallest;
    const std::vector<std::string> lines = Scale(Widths(20, 20), 0, options);
    // One line per size tried, the starting 10 included, and a closing line with the outcome.
    ASSERT_EQ(lines.size(), c.tried.size() + 1);
    for (size_t i = 0; i < c.tried.size(); ++i)
      EXPECT_EQ(lines[i].rfind("Table to Large for Printing, skale down FontSize:" + std::to_string(c.tried[i]) +
                                   " MinSize:" + std::to_string(c.least) + "(Table.Width:",
                               0),
                0u)
          << lines[i];
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(CellFontSize(), c.size);
    EXPECT_EQ(data->TableWidth, c.tableWidth);
  }
}

TEST_F(ScaleFixture, WithoutScalingTheTableStaysTooWide) {
  host.WidthsPerPoint = true;
  TPrintTableScaling off;
  off.Scale = false;
  // Both grounds for scaling are present, a percentage worth 799 and columns needing 404, yet with
  // Scale off neither leads to a warning.
  EXPECT_TRUE(Scale(Widths(20, 20), 80, off).empty());
  EXPECT_EQ(CellFontSize(), 10);
}

}  // namespace
