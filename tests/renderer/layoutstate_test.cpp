/*
 * Checks the row bookkeeping that the layout passes share: an array of rows plus a RowCount that
 * names the current row, counted from 1. The tests cover summing heights, asking for the current
 * row, adding and resetting rows, copying them and scaling a font for print. The last one holds
 * the sum kept with a state against the plain sum over the array while rows are added and changed.
 */
#include <gtest/gtest.h>

#include "renderer/layoutstate.h"
#include "support/fixedcanvas.h"

namespace {

// Builds rows from {height, width} pairs and leaves the other fields at their defaults.
tDRowArray Rows(std::initializer_list<std::pair<int32_t, int32_t>> heightAndWidth) {
  tDRowArray rows;
  for (auto [height, width] : heightAndWidth) {
    tDRow row;
    row.Height = height;
    row.Width = width;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(LayoutRows, SumRowHeightsLeavesOutAnEmptyLastRowOfARange) {
  tDRowArray full = Rows({{10, 5}, {12, 5}, {14, 5}});
  tDRowArray emptyLast = Rows({{10, 5}, {12, 5}, {14, 0}});
  // Both ends are included. With emptyLast, 0..2 gives 10 + 12 = 22, as the last row has width 0,
  // while 2..2 gives its full 14. A range that is reversed or reaches outside the array gives 0,
  // not a partial sum.
  struct Case {
    const tDRowArray* rows;
    int32_t first, last, sum;
  } cases[] = {
      {&full, 0, 2, 36}, {&emptyLast, 0, 2, 22}, {&emptyLast, 2, 2, 14},  // a single row always counts
      {&full, 1, 2, 26}, {&full, -1, 2, 0},      {&full, 0, 3, 0},       {&full, 2, 1, 0}, {&emptyLast, 1, 2, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(SumRowHeights(*c.rows, c.first, c.last), c.sum) << c.first << ".." << c.last;
  EXPECT_EQ(SumRowHeights({}, 0, 0), 0);
}

TEST(LayoutRows, CurrentRowQueriesAnswerZeroWithoutARow) {
  tPATTRsize state;
  EXPECT_EQ(rowheight(state), 0);
  EXPECT_EQ(RowTextOffset(state), 0);
  state.RowCount = 3;  // longer than the array
  state.Rows = Rows({{10, 1}, {12, 1}});
  state.Rows[1].BaseShift = 4;
  EXPECT_EQ(rowheight(state), 0);
  EXPECT_EQ(RowTextOffset(state), 0);
  state.RowCount = 2;  // the last row of the count, not of the array
  EXPECT_EQ(rowheight(state), 12);
  EXPECT_EQ(RowTextOffset(state), 4);
  // RowCount 1 means Rows[0], so the answers are its height of 10 and its unshifted text.
  state.RowCount = 1;
  EXPECT_EQ(rowheight(state), 10);
  EXPECT_EQ(RowTextOffset(state), 0);
}

TEST(LayoutRows, ResetEnsureNextAndRaiseKeepRowCountAndArrayInStep) {
  tPATTRsize state;
  state.Rows = Rows({{10, 1}, {20, 2}});
  state.RowCount = 2;
  // A reset leaves one blank row in the array but sets the count to 0, so the array is one ahead
  // until the next row begins.
  ResetRows(state);
  ASSERT_EQ(state.Rows.size(), 1u);
  EXPECT_EQ(state.Rows[0], tDRow{});
  EXPECT_EQ(state.RowCount, 0);

  // The blank row left by the reset is taken into use: the count rises to 1 and the array doesn't
  // grow.
  EnsureRows(state);
  EXPECT_EQ(state.RowCount, 1);
  EXPECT_EQ(state.Rows.size(), 1u);

  NextRow(state);
  NextRow(state);
  EXPECT_EQ(state.RowCount, 3);
  ASSERT_EQ(state.Rows.size(), 3u);
  EXPECT_EQ(state.Rows[2], tDRow{});

  // Works on the last row of the array; it isn't given a RowCount.
  RaiseRowHeight(state.Rows, 12);
  RaiseRowHeight(state.Rows, 8);  // never lowers
  EXPECT_EQ(state.Rows[2].Height, 12);
  tDRowArray none;
  RaiseRowHeight(none, 5);
  EXPECT_TRUE(none.empty());

  // A draw pass starts from the calc pass's rows: NextRow must not grow or clear them.
  tPATTRsize draw;
  draw.Rows = Rows({{10, 5}, {12, 5}});
  NextRow(draw);
  EXPECT_EQ(draw.Rows.size(), 2u);
  EXPECT_EQ(draw.Rows[0].Height, 10);
  // CurrentRow returns a reference into the array, so this write lands in Rows[0].
  CurrentRow(draw).Items = 3;
  EXPECT_EQ(draw.Rows[0].Items, 3);
}

TEST(LayoutRows, CopyRowsOfAnEmptySourceLeavesNoRow) {
  tDRowArray dest = Rows({{1, 1}});
  CopyRows({}, dest);
  EXPECT_TRUE(dest.empty());
  tDRowArray source = Rows({{10, 3}, {12, 4}});
  // A field that Rows doesn't set, to show that whole rows are copied.
  source[1].RowY = 99;
  CopyRows(source, dest);
  EXPECT_EQ(dest, source);
}

TEST(LayoutRows, PrintFontSizeIsTwoAndAHalfTimesRoundedToEven) {
  quilltest::FixedCanvas canvas;
  struct Case {
    int32_t size, print;
  } cases[] = {{10, 25}, {-10, 25}, {9, 22} /* 22.5 */, {11, 28} /* 27.5 */, {8, 20}, {0, 0}};
  // The sign of the size is dropped, so -10 prints at 25 just as 10 does.
  for (const auto& c : cases) {
    SetPrintFontSize(canvas, c.size);
    EXPECT_EQ(canvas.Font().Size, c.print) << c.size;
  }
}

TEST(LayoutRows, TheRunningSumOfAStateAgreesWithSumRowHeightsAsRowsGrowAndChange) {
  tPATTRsize state;
  for (int i = 0; i < 50; ++i) {
    NextRow(state);
    CurrentRow(state).Height = 10 + i % 7;
    CurrentRow(state).Width = i % 5 == 0 ? 0 : 3;
    // Asks for the first, the last and the middle row in turn, so the sum must go backwards as
    // well as forwards. With five rows the ends are 0, 4 and 2.
    for (int last : {0, state.RowCount - 1, state.RowCount / 2})
      ASSERT_EQ(SumStateRows(state, last), SumRowHeights(state.Rows, 0, last)) << i << " " << last;
  }
  tPATTRsize copy = state;  // a copy sums its own rows
  copy.Rows[0].Height = 100;
  EXPECT_EQ(SumStateRows(copy, 10), SumRowHeights(copy.Rows, 0, 10));
  ResetRows(state);
  NextRow(state);
  CurrentRow(state).Height = 7;
  // The new row has width 0 but still counts, being the only one in the range. Sums from before
  // the reset must not show.
  EXPECT_EQ(SumStateRows(state, 0), 7);
  EXPECT_EQ(SumStateRows(state, 5), 0) << "past the rows";
}
