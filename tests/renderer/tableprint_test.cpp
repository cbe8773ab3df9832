#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

// Printed tables on the fixed-metrics canvas (characters 4 wide, texts 13 high) through the
// walker's three passes, as the print engine runs them; what reaches the printer is read
// back. BORDER 1 gives the outer cells a border of 1 on their outer sides and the table
// its frame.

namespace {

using quilltest::Element;
using quilltest::Text;
using Attrs = std::initializer_list<std::pair<uint16_t, const char*>>;

struct TPrinted {
  std::vector<std::string> texts;
  std::vector<std::string> lines;
};

class PrintedTable {
 public:
  PrintedTable() : layout(browser) {
    // Printed at the size measured; a table that does not fit keeps its type.
    layout.PrintScaleTables = false;
  }
  tQLXDomNode* Table(Attrs attrs) { return Element(&doc, QLX_TABLE, attrs); }
  tQLXDomNode* Row(tQLXDomNode* table) { return Element(table, QLX_TR); }
  void Cell(tQLXDomNode* row, const char* text, Attrs attrs = {}) {
    tQLXDomNode* cell = Element(row, QLX_TD, attrs);
    if (*text) Text(cell, text);
  }
  TPrinted Print(int32_t width) {
    Text(Element(&doc, QLX_P), "x");
    for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
      if (!init && !calc) printer.Calls.clear();
      tPATTRsize state;
      state.RowWidth = width;
      layout.PrintNodes(canvas, nullptr, &doc, printer, state, init, calc);
    }
    TPrinted printed;
    for (const std::string& call : printer.Calls) {
      if (call.rfind("text ", 0) == 0) printed.texts.push_back(call.substr(5));
      if (call.rfind("line ", 0) == 0) printed.lines.push_back(call.substr(5));
    }
    return printed;
  }

  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  tQLXDomNode doc;
};

// Three columns of "aaaa" (16) on paper 40 wide. Outer borders count in the columns'
// overheads: 3, 2 and 3, so the columns keep their minima 19, 18 and 19 (56 > 40).
// Rows: VPad 1 - 1 = 0, so 0 + 2 + 13 = 15 each; the table is 30 high.
// Bands: 19 + 18 = 37 fits, 56 does not: the first two columns, then the third moved 37 to
// the left (to x 0) and 30 down. Its text starts 1 in (no left border) and, in the first
// row, below the top border (32); in the second row at 45.
// The frame goes round each band, its upright sides one piece per row (up to the next
// row's top): band 1 is (0, 0)-(37, 30), band 2 (0, 30)-(19, 60); no cell draws a line.
// What follows the table stands below the second band, as far as it would stand below the
// table in one band (20 more): at 80.
TEST(PrintedTables, TooWideForThePaperPrintInBandsOneBelowTheOtherEachFramed) {
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "PRINTTABLEWRAP 1" : "PRINTTABLEWRAP 0");
    PrintedTable page;
    page.layout.PrintTableWrap = wrap;
    tQLXDomNode* table = page.Table({{QLXA_BORDER, "1"}});
    for (const char* texts : {"abcd", "efgh"}) {
      tQLXDomNode* row = page.Row(table);
      for (int c = 0; c < 3; ++c) page.Cell(row, std::string(4, texts[c]).c_str());
    }
    const TPrinted printed = page.Print(40);
    auto* t = NodeData<TQLXTableData>(table);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ColWidths, (std::vector<int32_t>{19, 18, 19}));
    EXPECT_EQ(t->RowHeights, (std::vector<int32_t>{15, 15}));
    if (!wrap) {
      // Row by row, the third column past the paper's edge.
      EXPECT_EQ(printed.texts, (std::vector<std::string>{"2,2 'aaaa'", "20,2 'bbbb'", "38,2 'cccc'", "2,15 'eeee'",
                                                         "20,15 'ffff'", "38,15 'gggg'", "0,50 'x'"}));
      EXPECT_EQ(printed.lines, (std::vector<std::string>{"0,0 0,15", "0,15 0,29", "55,0 55,15", "55,15 55,29",
                                                         "0,0 55,0", "0,29 55,29"}));
      continue;
    }
    EXPECT_EQ(t->PrintBands, (std::vector<int32_t>{0, 2}));
    // Column by column.
    EXPECT_EQ(printed.texts, (std::vector<std::string>{"2,2 'aaaa'", "2,15 'eeee'", "20,2 'bbbb'", "20,15 'ffff'",
                                                       "1,32 'cccc'", "1,45 'gggg'", "0,80 'x'"}));
    EXPECT_EQ(printed.lines, (std::vector<std::string>{"0,0 0,15", "0,15 0,29", "36,0 36,15", "36,15 36,29", "0,0 36,0",
                                                       "0,29 36,29", "0,30 0,45", "0,45 0,59", "18,30 18,45",
                                                       "18,45 18,59", "0,30 18,30", "0,59 18,59"}));
  }
}

// A table higher than a printed page tells the print engine so; one that fits does not.
// Two rows of 13 and the caption's paragraph of 16: 42.
TEST(PrintedTables, ATableHigherThanAPageIsReportedToThePrintEngine) {
  const struct {
    int32_t page;
    bool tooHigh;
  } cases[] = {{41, true}, {42, false}, {1000, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    PrintedTable page;
    page.printer.printableHeight = c.page;
    tQLXDomNode* table = page.Table({});
    Text(Element(Element(table, QLX_CAPTION), QLX_P), "Titel");
    for (const char* text : {"aaaa", "bbbb"}) page.Cell(page.Row(table), text);
    page.Print(400);
    auto* t = NodeData<TQLXTableData>(table);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RowHeights, (std::vector<int32_t>{13, 13}));
    EXPECT_EQ(t->CaptionHeight, 16);
    EXPECT_EQ(page.printer.tableTooHigh, c.tooHigh) << "caption " << t->CaptionHeight;
  }
}

// A joined cell cut by the band's edge: the first row has "aaaa", "bbbb" over the last
// two columns with a bottom border of 1, and the place it covers. The columns stay 19, 18
// and 19; row 1 is 2 + 2 + 13 = 17 high (the joined cell's top and bottom), row 2 15; the
// table 32. In band 1 the joined cell ends at the band's edge (its bottom line from 20 to
// 37, not 56); the place it covers, moved to band 2 (0, 32), takes its column's width and
// the joined cell's bottom border (a line at 32 + 17 - 1 from 1 to 19) and leaves its top
// and right sides to the frame.
TEST(PrintedTables, AJoinedCellCutByABandGoesOnInTheNextBand) {
  PrintedTable page;
  page.layout.PrintTableWrap = true;
  tQLXDomNode* table = page.Table({{QLXA_BORDER, "1"}});
  tQLXDomNode* row = page.Row(table);
  page.Cell(row, "aaaa");
  page.Cell(row, "bbbb", {{QLXA_COLSPAN, "2"}, {QLXA_BOTTOM_BORDER_SIZE, "1"}});
  page.Cell(row, "");
  row = page.Row(table);
  for (const char* text : {"eeee", "ffff", "gggg"}) page.Cell(row, text);
  const TPrinted printed = page.Print(40);
  auto* t = NodeData<TQLXTableData>(table);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ColWidths, (std::vector<int32_t>{19, 18, 19}));
  EXPECT_EQ(t->RowHeights, (std::vector<int32_t>{17, 15}));
  EXPECT_EQ(t->PrintBands, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(printed.lines,
            (std::vector<std::string>{"20,16 37,16", "1,48 19,48",
                                      // band 1
                                      "0,0 0,17", "0,17 0,31", "36,0 36,17", "36,17 36,31", "0,0 36,0", "0,31 36,31",
                                      // band 2
                                      "0,32 0,49", "0,49 0,63", "18,32 18,49", "18,49 18,63", "0,32 18,32",
                                      "0,63 18,63"}));
  // The joined cell's box is its own again once printed.
  EXPECT_EQ(t->Cells[0][1]->Width, 37);
}

// Joined cells on paper, 3 x 3 without padding:
//   row 1: "aa" ROWSPAN 2, "bbbbbbbb" COLSPAN 2, (covered)
//   row 2: (covered), "cc", "dd"
//   row 3: "ee", "ffffffff" COLSPAN 2, (covered)
// No cell has a border of its own inside the table, and the places the joined cells cover
// draw none: the only lines are the frame, closed beside every row (the covered place at
// the right edge of rows 1 and 3 leaves that side to the frame as well).
TEST(PrintedTables, JoinedCellsLeaveTheFrameClosedAndNoLineInside) {
  PrintedTable page;
  tQLXDomNode* table = page.Table({{QLXA_BORDER, "1"}});
  tQLXDomNode* row = page.Row(table);
  page.Cell(row, "aa", {{QLXA_ROWSPAN, "2"}});
  page.Cell(row, "bbbbbbbb", {{QLXA_COLSPAN, "2"}});
  page.Cell(row, "");
  row = page.Row(table);
  page.Cell(row, "");
  page.Cell(row, "cc");
  page.Cell(row, "dd");
  row = page.Row(table);
  page.Cell(row, "ee");
  page.Cell(row, "ffffffff", {{QLXA_COLSPAN, "2"}});
  page.Cell(row, "");
  const TPrinted printed = page.Print(1000);
  auto* t = NodeData<TQLXTableData>(table);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->ColWidths.size(), 3u);
  ASSERT_EQ(t->RowHeights.size(), 3u);
  const int32_t w = t->ColWidths[0] + t->ColWidths[1] + t->ColWidths[2];
  const int32_t r1 = t->RowHeights[0], r2 = r1 + t->RowHeights[1], h = r2 + t->RowHeights[2];
  auto line = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," + std::to_string(y2);
  };
  EXPECT_EQ(printed.lines,
            (std::vector<std::string>{line(0, 0, 0, r1), line(0, r1, 0, r2), line(0, r2, 0, h - 1),
                                      line(w - 1, 0, w - 1, r1), line(w - 1, r1, w - 1, r2), line(w - 1, r2, w - 1, h - 1),
                                      line(0, 0, w - 1, 0), line(0, h - 1, w - 1, h - 1)}));
  // The joined cells' words at their own places: 1 in past the left frame, 2 below the top.
  EXPECT_EQ(printed.texts[0], "2,2 'aa'");
  EXPECT_EQ(printed.texts[1], std::to_string(t->ColWidths[0] + 1) + ",2 'bbbbbbbb'");
}

}  // namespace
