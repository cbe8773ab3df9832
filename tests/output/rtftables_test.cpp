// RTF tables from a laid-out cell grid, compared byte for byte with rows worked out by hand.

#include "output/rtftables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "output/rtfexport.h"
#include "renderer/layoutdata.h"
#include "support/log_capture.h"

namespace {

constexpr char kWhiteCell[] = "\\clvertalt\\clcfpat1\\clcbpat1\\clshdng1000";
constexpr char kRowStart[] = "{\\trowd\\trleft-70\\trgaph70\r\n";
constexpr char kRowEnd[] = "}\\pard\\intbl{\\row}}\r\n";

// A TABLE with its laid-out grid as the renderer leaves it: one TD per grid position, each
// with its cell data, spans marked on the covered positions.
struct Table {
  Table(int rows, int columns, int width) {
    table = root.AddChild(nkElement, QLX_TABLE);
    auto owned = std::make_unique<TQLXTableData>();
    data = owned.get();
    table->Data = std::move(owned);
    data->RowCount = rows;
    data->ColCount = columns;
    data->Cells.assign(static_cast<size_t>(rows), tCellArray(static_cast<size_t>(columns), nullptr));
    for (int r = 0; r < rows; ++r) {
      tQLXDomNode* tr = table->AddChild(nkElement, QLX_TR);
      for (int c = 0; c < columns; ++c) {
        tQLXDomNode* td = tr->AddChild(nkElement, QLX_TD);
        td->AddChild(nkText, 0, std::string(1, static_cast<char>('a' + r * columns + c)));
        auto cell = std::make_unique<TQLXCellData>();
        cell->Node = td;
        cell->Width = width;
        cell->RowSpan = 1;
        cell->ColSpan = 1;
        data->Cells[static_cast<size_t>(r)][static_cast<size_t>(c)] = cell.get();
        td->Data = std::move(cell);
      }
    }
  }
  TQLXCellData& Cell(int r, int c) { return *data->Cells[static_cast<size_t>(r)][static_cast<size_t>(c)]; }
  std::string Export() {
    std::string rtf;
    plain.clear();
    ExportRtf({}, "b", &root, nullptr, rtf, -1, nullptr, -1, nullptr, nullptr, plain);
    return rtf;
  }

  tQLXDomNode root;
  tQLXDomNode* table;
  TQLXTableData* data;
  std::string plain;
};

std::string Cell(char text) { return std::string("\\pard\\intbl\\ql ") + text + "\\cell"; }

TEST(RtfTables, TwoByTwoCellsOf100PixelsEndAtCellx2647And5294) {
  Table t(2, 2, 100);
  const std::string definition =
      std::string(kWhiteCell) + "\\cellx2647" + kWhiteCell + "\\cellx5294" + "{";
  EXPECT_EQ(t.Export(), "{\\rtf1 {\\fonttbl}\r\n{\\colortbl;\\red255\\green255\\blue255;}\r\n" + std::string(kRowStart) +
                            definition + Cell('a') + Cell('b') + kRowEnd + kRowStart + definition + Cell('c') +
                            Cell('d') + kRowEnd + " }");
  EXPECT_EQ(t.plain, "\r\na\tb\r\nc\td\r\n");
  // The writer works on its own copy: a second export gives the same bytes.
  const std::string first = t.Export();
  EXPECT_EQ(t.Export(), first);
}

TEST(RtfTables, ATableWiderThanThePageIsScaledTo9000Twips) {
  Table t(1, 2, 200);
  const std::string rtf = t.Export();
  // 400 pixels are 10587 twips: each half is round(50 x 340.02 / 100) = 170 pixels, and the
  // right edge is capped at 340 pixels.
  EXPECT_NE(rtf.find("\\cellx4500" + std::string(kWhiteCell) + "\\cellx8999{"), std::string::npos) << rtf;
}

TEST(RtfTables, ARowSpanBecomesAVerticallyMergedCell) {
  Table t(2, 2, 100);
  t.Cell(0, 0).RowSpan = 2;
  t.Cell(1, 0).RowSpan = -1;  // covered, as the renderer marks it
  const std::string rtf = t.Export();
  EXPECT_NE(rtf.find(std::string(kRowStart) + "\\clvmgf" + kWhiteCell + "\\cellx2647" + kWhiteCell + "\\cellx5294{" +
                     Cell('a') + Cell('b') + kRowEnd),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find(std::string(kRowStart) + "\\clvmrg\\clvertalt\\cellx2647 " + kWhiteCell + "\\cellx5294{" +
                     "\\pard\\intbl\\cell" + Cell('d') + kRowEnd),
            std::string::npos)
      << rtf;
  // The covered place keeps its column in the plain text.
  EXPECT_EQ(t.plain, "\r\na\tb\r\n\td\r\n");
}

TEST(RtfTables, CellColoursAlignmentBordersAndColumnSpans) {
  Table t(1, 3, 100);
  TQLXCellData& red = t.Cell(0, 0);
  red.BackgroundColor = 0x0000FF;  // red in the system's order
  red.Align = 2;
  red.VAlign = 1;
  red.BorderTop = 1;
  red.BorderLeft = 2;
  red.ColSpan = 2;
  red.Width = 200;
  t.Cell(0, 1).ColSpan = -1;
  t.Cell(0, 1).BorderRight = 3;  // the last spanned cell's right border goes to the spanning cell
  t.Cell(0, 2).Align = 1;
  const std::string rtf = t.Export();
  EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue255;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find(std::string(kRowStart) +
                     "\\clvertalc\\clcfpat1\\clcbpat1\\clshdng1000\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw20"
                     "\\clbrdrr\\brdrs\\brdrw30\\cellx5294"
                     "\\clvertalt\\clcfpat2\\clcbpat2\\clshdng1000\\cellx7941{"
                     "\\pard\\intbl\\qc\\adjustright a\\cell\\pard\\intbl\\qr c\\cell" +
                     kRowEnd),
            std::string::npos)
      << rtf;
  EXPECT_EQ(t.plain, "\r\na\t\tc\r\n") << "three columns, the joined one empty";
}

TEST(RtfTables, TheCaptionIsARowAcrossAllColumns) {
  Table t(1, 2, 100);
  tQLXDomNode* caption = t.table->AddChild(nkElement, QLX_CAPTION);
  caption->AddChild(nkText, 0, "Titel");
  const std::string rtf = t.Export();
  EXPECT_NE(rtf.find(std::string(kRowStart) + kWhiteCell + "\\cellx5294{\\pard\\intbl\\ql Titel\\cell" + kRowEnd),
            std::string::npos)
      << rtf;
  EXPECT_EQ(t.plain, "\r\nTitel\t\r\na\tb\r\n");
}

TEST(RtfTables, AFaultyTableIsLeftOutWithALogLine) {
  quilltest::LogCapture log;
  Table t(1, 1, 100);
  t.data->ErrorMark = 1;
  EXPECT_EQ(t.Export(), "{\\rtf1 {\\fonttbl}\r\n{\\colortbl;}\r\n }");
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged = logged || line.find("Tabelle ist fehlerhaft, wird nicht kopiert!") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A cell marked to wait, or a long table's later rows whose cells are not made yet.
TEST(RtfTables, ATableNotYetLaidOutIsWrittenAsFlatText) {
  for (bool rowsWait : {false, true}) {
    SCOPED_TRACE(rowsWait ? "rows wait" : "a cell waits");
    Table t(2, 2, 100);
    if (rowsWait) {
      t.data->Cells[1].clear();
      t.data->RowsWaiting = true;
    } else {
      t.Cell(0, 1).Deferred = true;
    }
    const std::string rtf = t.Export();
    EXPECT_EQ(rtf.find("\\trowd"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("a\\~b"), std::string::npos) << rtf;
  }
}

TEST(RtfTables, ANestedTableIsMergedIntoTheGridOfItsCell) {
  Table outer(1, 2, 100);
  tQLXDomNode* cell = outer.Cell(0, 0).Node;
  cell->Children.clear();
  cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "vor");
  Table inner(2, 2, 40);
  cell->AddChild(std::move(inner.root.Children.front()));
  inner.root.Children.clear();
  const TRtfGrid grid = BuildTableCellGrid(*outer.table);
  // The leading paragraph as a row above the nested 2 x 2 grid; one column more.
  ASSERT_EQ(grid.size(), 3u);
  ASSERT_EQ(grid[0].size(), 3u);
  EXPECT_TRUE(grid[0][0].Start);
  EXPECT_EQ(grid[0][0].ColSpan, 2);
  ASSERT_EQ(grid[0][0].Content.size(), 1u);
  EXPECT_EQ(GetNodeText(grid[0][0].Content[0]), "vor");
  EXPECT_EQ(GetNodeText(grid[1][0].Node), "a");
  EXPECT_EQ(GetNodeText(grid[2][1].Node), "d");
  // The outer row's other cell spans the rows the nested table added.
  EXPECT_EQ(GetNodeText(grid[0][2].Node), "b");
  EXPECT_EQ(grid[0][2].RowSpan, 3);
  const std::string rtf = outer.Export();
  EXPECT_NE(rtf.find("\\pard\\intbl\\ql {vor\\par }\r\n\\cell"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\clvmrg\\clvertalt\\cellx"), std::string::npos) << rtf;
}

}  // namespace
