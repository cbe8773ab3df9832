#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/columnwidths.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "tablepanel_fake.h"

// Whole tables through the walker on the fixed-metrics canvas: 8 pt, characters 4 wide,
// every text 13 high. The pane is 400 wide and 500 high.

namespace {

using quilltest::Element;
using quilltest::Text;
using Attrs = std::initializer_list<std::pair<uint16_t, const char*>>;

class TablePage {
 public:
  TablePage() : layout(browser) {
    layout.TablePanels = &panels;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    data->Height = 500;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
  tQLXDomNode* Table(Attrs attrs) { return Element(pane, QLX_TABLE, attrs); }
  tQLXDomNode* Cell(tQLXDomNode* row, const char* text, Attrs attrs = {}) {
    tQLXDomNode* cell = Element(row, QLX_TD, attrs);
    if (*text) Text(cell, text);
    return cell;
  }
  void Layout() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, false);
  }
  // The draw pass of the pane, then of the table's centre box; the centre box's calls.
  std::vector<std::string> PaintCentre(tQLXDomNode* table) {
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 400, false);
    auto& box = panels.Panels.at(0)->Canvases[5];
    box.Calls.clear();
    layout.RenderPaintBox(box, table, false, false, nullptr, 400, false);
    return box.Calls;
  }

  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

std::vector<std::string> Texts(const std::vector<std::string>& calls) {
  std::vector<std::string> texts;
  for (const std::string& call : calls)
    if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(5, call.rfind('\'') - 4));
  return texts;
}

// CELLPADDING 2 (3 inside), a left border of 2, a column span and a row span:
//   HPad = 2 x 3 + 2 = 8 (10 with the left border), VPad = 2 x 3 - 1 - 1 = 4.
//   Content: "aa" 8, "bb cc" 12 / 20, "dd" 8, "e", "f", "g" 4, "hh hh hh" 12 / 32.
//   Column minimum / maximum: 18/18, 12/12, 20/40 (the span needs 12 + 8 - 32 < 0 more).
//   S = 70, W = 70 + 20 = 90 (no WIDTH); shares 25, 17, 57 % of 90: 22, 15, 51.
//   Rows: 4 + 2 + 13 = 19 each; the row span needs 19 of 38.
TEST(TableBuilder, GoldenRowsAndCellsWithPaddingSpansAndBorders) {
  TablePage page;
  tQLXDomNode* table = page.Table({{QLXA_CELLPADDING, "2"}, {QLXA_BORDER, "1"}});
  tQLXDomNode* r1 = Element(table, QLX_TR);
  page.Cell(r1, "aa", {{QLXA_LEFT_BORDER_SIZE, "2"}});
  page.Cell(r1, "bb cc", {{QLXA_COLSPAN, "2"}});
  page.Cell(r1, "");
  tQLXDomNode* r2 = Element(table, QLX_TR);
  page.Cell(r2, "dd", {{QLXA_ROWSPAN, "2"}});
  page.Cell(r2, "e");
  page.Cell(r2, "f");
  tQLXDomNode* r3 = Element(table, QLX_TR);
  page.Cell(r3, "");
  page.Cell(r3, "g");
  page.Cell(r3, "hh hh hh");
  Text(Element(page.pane, QLX_P), "after");
  page.Layout();

  auto* t = NodeData<TQLXTableData>(table);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ColWidths, (std::vector<int32_t>{22, 15, 51}));
  EXPECT_EQ(t->RowHeights, (std::vector<int32_t>{19, 19, 19}));
  EXPECT_EQ(t->MinTableWidth, 50);
  EXPECT_EQ(t->TableHeight, 57);
  EXPECT_EQ(t->LaidOutHeight, 58);  // on screen one more
  EXPECT_EQ(t->AvailWidth, 88);
  struct Box {
    int row, col;
    TRect box;  // left, top, width, height as a rectangle's fields
  } boxes[] = {
      {0, 0, {0, 0, 22, 19}},   {0, 1, {22, 0, 66, 19}},  {0, 2, {37, 0, 0, 19}},  {1, 0, {0, 19, 22, 38}},
      {1, 1, {22, 19, 15, 19}}, {1, 2, {37, 19, 51, 19}}, {2, 0, {0, 38, 22, 19}}, {2, 2, {37, 38, 51, 19}},
  };
  for (const Box& b : boxes) {
    const TQLXCellData& cell = *t->Cells[static_cast<size_t>(b.row)][static_cast<size_t>(b.col)];
    EXPECT_EQ((TRect{cell.Left, cell.Top, cell.Width, cell.Height}), b.box) << b.row << "," << b.col;
  }
  auto* panel = page.panels.Panels.at(0).get();
  EXPECT_EQ(panel->W, 88);
  EXPECT_EQ(panel->H, 58);
  EXPECT_TRUE(panel->BorderLine);

  // Painting: content at x0 = left border + padding + 1 and y0 = padding - 1 + 1 inside the
  // cell; the background inset by the padding; the left border as two one-pixel lines.
  const std::vector<std::string> calls = page.PaintCentre(table);
  EXPECT_EQ(Texts(calls),
            (std::vector<std::string>{"6,3 'aa'", "26,3 'bb '", "38,3 'cc'", "4,22 'dd'", "26,22 'e'", "41,22 'f'",
                                      "26,41 'g'", "41,41 'hh '", "53,41 'hh '", "65,41 'hh'"}));
  EXPECT_EQ(calls.at(0), "fill 3,3 19,16 #ffffff");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "line 3,3 3,16 #000000"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "line 4,3 4,16 #000000"), calls.end());
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("line", 0) == 0; }), 2);
  // The text after the table starts below it in both passes.
  EXPECT_EQ(Texts(page.canvas.Calls), (std::vector<std::string>{"0,58 'after'"}));
}

TEST(TableBuilder, MarginsMoveTheTableAndBothPassesPastIt) {
  TablePage page;
  tQLXDomNode* table =
      page.Table({{QLXA_MARGIN_TOP, "5"}, {QLXA_MARGIN_BOTTOM, "7"}, {QLXA_MARGIN_LEFT, "10%"}, {QLXA_WIDTH, "200"}});
  page.Cell(Element(table, QLX_TR), "aa");
  Text(Element(page.pane, QLX_P), "after");
  page.Layout();
  auto* t = NodeData<TQLXTableData>(table);
  EXPECT_EQ(t->Left, 40);  // 10 % of 400
  EXPECT_EQ(t->Top, 5);
  // Height 13 + 2 - 2 = 13, one more on screen; both margins after it.
  EXPECT_EQ(NodeData<TQLXDcData>(page.pane)->Rows.at(0).Height, 14 + 12);
  page.PaintCentre(table);
  EXPECT_EQ(Texts(page.canvas.Calls), (std::vector<std::string>{"0,26 'after'"}));
}

TEST(TableBuilder, WidthAndHeightAreInPrintUnitsWhenPrinting) {
  struct Case {
    const char* width;
    const char* height;
    bool printing;
    int32_t widthAbs, heightAbs;
  } cases[] = {{"200", "101", true, 500, 252}, {"200", "101", false, 200, 101}, {"50%", "", true, 0, 0}};
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* table = page.Table({{QLXA_WIDTH, c.width}, {QLXA_HEIGHT, c.height}});
    page.Cell(Element(table, QLX_TR), "aa");
    tPATTRsize state;
    state.Printing = c.printing;
    page.layout.LayoutTable(*table, page.canvas, nullptr, state, true, false, nullptr);
    auto* t = NodeData<TQLXTableData>(table);
    EXPECT_EQ(t->WidthAbs, c.widthAbs) << c.width;
    EXPECT_EQ(t->HeightAbs, c.heightAbs) << c.height;
  }
}

TEST(TableBuilder, BordersAndNoBorderFromTheAttributes) {
  struct Case {
    Attrs attrs;
    int32_t border;
    bool noBorder;
    int32_t left;
  } cases[] = {
      {{{QLXA_BORDER, "0"}}, 0, true, -1},
      {{{QLXA_LEFT_BORDER_SIZE, "1"},
        {QLXA_RIGHT_BORDER_SIZE, "1"},
        {QLXA_TOP_BORDER_SIZE, "1"},
        {QLXA_BOTTOM_BORDER_SIZE, "1"}},
       1,
       false,
       1},
      {{{QLXA_LEFT_BORDER_SIZE, "1"}, {QLXA_LEFT_BORDER_STYLE, "dblline"}}, 0, false, 3},
      // All four sides of 1 as written, one of them a double line: Border 1, and the double
      // side widened to 3 only after that test.
      {{{QLXA_LEFT_BORDER_SIZE, "1"},
        {QLXA_LEFT_BORDER_STYLE, "dblline"},
        {QLXA_RIGHT_BORDER_SIZE, "1"},
        {QLXA_TOP_BORDER_SIZE, "1"},
        {QLXA_BOTTOM_BORDER_SIZE, "1"}},
       1,
       false,
       3},
  };
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* table = page.Table(c.attrs);
    page.Cell(Element(table, QLX_TR), "aa");
    page.Layout();
    auto* t = NodeData<TQLXTableData>(table);
    EXPECT_EQ(t->Border, c.border);
    EXPECT_EQ(t->NoBorder, c.noBorder);
    EXPECT_EQ(t->BorderSize[0], c.left);
  }
}

TEST(TableBuilder, RowsSortByTheirColumnAsNumbersOnlyWhenEveryKeyCellIsNumeric) {
  struct Case {
    const char* mode;
    bool numeric;
    std::vector<std::string> keys;
    std::vector<std::string> sorted;
  } cases[] = {
      {"normal", true, {"10", "9", "x", "1.5", "y"}, {"1.5", "9", "10", "x", "y"}},
      {"normal", false, {"10", "9", "B", "a"}, {"10", "9", "a", "B"}},
      {"", true, {"10", "9"}, {"10", "9"}},
  };
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* table = page.Table({{QLXA_ROWSORT, c.mode}, {QLXA_SORTCOL, "2"}});
    Element(table, QLX_CAPTION);
    for (const std::string& key : c.keys) {
      tQLXDomNode* row = Element(table, QLX_TR);
      page.Cell(row, "k");
      page.Cell(row, key.c_str(), {{QLXA_TYPE, c.numeric ? "num" : ""}});
    }
    page.Layout();
    std::vector<std::string> order;
    for (auto& row : table->Children)
      if (row->Code == QLX_TR) order.push_back(GetNodeText(row->Children[1].get()));
    EXPECT_EQ(order, c.sorted) << c.mode << c.numeric;
    EXPECT_EQ(table->Children[0]->Code, QLX_CAPTION);  // other children keep their places
  }
}

// With the browser's sorting switched off the rows go back to the order they were read in
// (their sequence numbers), and the table-sort event is raised for whoever sorts them;
// "callback" only raises the event.
TEST(TableBuilder, RowsWithoutTheSortingSwitchReturnToTheirReadOrderAndRaiseTheEvent) {
  struct Case {
    const char* mode;
    bool sortTables;
    std::vector<std::string> order;
    int events;
  } cases[] = {
      {"normal", true, {"a", "b", "c"}, 0},
      {"normal", false, {"c", "b", "a"}, 1},
      {"random", false, {"c", "b", "a"}, 1},
      {"callback", true, {"b", "c", "a"}, 1},
      {"", false, {"b", "c", "a"}, 0},
  };
  for (const Case& c : cases) {
    TablePage page;
    page.layout.SortTables = c.sortTables;
    int events = 0;
    page.layout.OnTableSort = [&](tQLXDomNode&) { ++events; };
    tQLXDomNode* table = page.Table({{QLXA_ROWSORT, c.mode}, {QLXA_SORTCOL, "1"}});
    // Shown in an order that differs from the order read (an earlier sort).
    for (auto [key, seq] : {std::pair{"b", 2}, std::pair{"c", 1}, std::pair{"a", 3}}) {
      tQLXDomNode* row = Element(table, QLX_TR);
      row->SeqNo = seq;
      page.Cell(row, key);
    }
    page.Layout();
    std::vector<std::string> order;
    for (auto& row : table->Children) order.push_back(GetNodeText(row->Children[0].get()));
    EXPECT_EQ(order, c.order) << c.mode << c.sortTables;
    EXPECT_EQ(events, c.events) << c.mode << c.sortTables;
  }
}

// A click on a sortable header sorts the rows and lays the page out again, which replaces
// the table's panel. Here the former panel is freed by its discard: the layout must never
// touch it again (the sanitizers see any use), and the new panel paints the new order.
TEST(TableBuilder, ARelayoutAfterASortReplacesThePanelAndLeavesTheFormerOneAlone) {
  TablePage page;
  page.panels.FreeOnDiscard = true;
  tQLXDomNode* table = page.Table({{QLXA_BORDER, "1"}});
  page.Cell(Element(table, QLX_TRFIXED), "Seiten", {{QLXA_ROWSORT, "mouseclick"}});
  for (const char* key : {"12", "9", "4", "10"}) page.Cell(Element(table, QLX_TR), key, {{QLXA_TYPE, "num"}});
  page.Layout();
  for (int click = 0; click < 2; ++click) {
    SetAttr(table->Attrs, QLXA_ROWSORT, "normal");
    SetAttr(table->Attrs, QLXA_SORTCOL, "1");
    page.Layout();
    page.PaintCentre(table);
  }
  EXPECT_EQ(page.panels.Freed, 2);
  ASSERT_EQ(page.panels.Panels.size(), 1u);
  EXPECT_EQ(page.panels.Panels[0]->Table, table);
  std::vector<std::string> order;
  for (auto& row : table->Children)
    if (row->Code == QLX_TR) order.push_back(GetNodeText(row->Children[0].get()));
  EXPECT_EQ(order, (std::vector<std::string>{"4", "9", "10", "12"}));
}

std::vector<std::string> Lines(const std::vector<std::string>& calls) {
  std::vector<std::string> lines;
  for (const std::string& call : calls)
    if (call.rfind("line ", 0) == 0) lines.push_back(call.substr(5, call.rfind(' ') - 5));
  return lines;
}

// One cell "aa" without padding: the column is 8 + HPad + 20 wide (no WIDTH: 33 with a left
// border of 3), the cell 13 high; its border box starts one pixel in (x 1, width less one).
TEST(TableBuilder, CellBordersAreOnePixelLinesOrADoubleLine) {
  struct Case {
    const char* label;
    Attrs attrs;
    std::vector<std::string> lines;
  } cases[] = {
      {"size 3: three adjacent lines", {{QLXA_LEFT_BORDER_SIZE, "3"}}, {"1,0 1,13", "2,0 2,13", "3,0 3,13"}},
      {"double line of size 1 counts 3: two lines two apart, the inner one shorter",
       {{QLXA_LEFT_BORDER_SIZE, "1"}, {QLXA_LEFT_BORDER_STYLE, "dblline"}},
       {"1,0 1,13", "3,2 3,11"}},
      {"size 0: nothing", {{QLXA_LEFT_BORDER_SIZE, "0"}}, {}},
      // The bottom border counts in VPad: the cell is 16 high, the column 8 + 2 + 20 wide.
      {"bottom of 2 going up from the last pixel row", {{QLXA_BOTTOM_BORDER_SIZE, "2"}}, {"1,15 30,15", "1,14 30,14"}},
  };
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* table = page.Table({});
    page.Cell(Element(table, QLX_TR), "aa", c.attrs);
    page.Layout();
    EXPECT_EQ(Lines(page.PaintCentre(table)), c.lines) << c.label;
  }
}

// A table without frozen rows or columns draws its own outer border on its panel (the box
// of its cells), each side by its size, colour and style, on the panel's edges W x H.
TEST(TableBuilder, APlainTablesOuterBorderIsDrawnOnItsPanel) {
  struct Case {
    const char* label;
    Attrs attrs;
    std::vector<std::string> lines;  // x1,y1 x2,y2 of the red lines, W and H written out
  } cases[] = {
      {"left 3: three lines from the top to the bottom",
       {{QLXA_LEFT_BORDER_SIZE, "3"}, {QLXA_LEFT_BORDER_COLOR, "#FF0000"}},
       {"0,0 0,H-1", "1,0 1,H-1", "2,0 2,H-1"}},
      {"right 2 from W - 2 inwards",
       {{QLXA_RIGHT_BORDER_SIZE, "2"}, {QLXA_RIGHT_BORDER_COLOR, "#FF0000"}},
       {"W-2,0 W-2,H-1", "W-3,0 W-3,H-1"}},
      {"bottom double line",
       {{QLXA_BOTTOM_BORDER_SIZE, "1"}, {QLXA_BOTTOM_BORDER_STYLE, "dblline"}, {QLXA_BOTTOM_BORDER_COLOR, "#FF0000"}},
       {"0,H-2 W-1,H-2", "2,H-4 W-3,H-4"}},
      {"BORDER 0: none", {{QLXA_BORDER, "0"}, {QLXA_TOP_BORDER_SIZE, "2"}, {QLXA_TOP_BORDER_COLOR, "#FF0000"}}, {}},
  };
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* table = page.Table(c.attrs);
    page.Cell(Element(table, QLX_TR), "aa");
    page.Cell(Element(table, QLX_TR), "bb");
    page.Layout();
    auto* panel = page.panels.Panels.at(0).get();
    ASSERT_FALSE(panel->Scrolling());
    const std::string w = std::to_string(panel->W);
    const std::string h = std::to_string(panel->H);
    std::vector<std::string> red;
    for (const std::string& call : page.PaintCentre(table))
      if (call.rfind("line ", 0) == 0 && call.find("#ff0000") != std::string::npos)
        red.push_back(call.substr(5, call.rfind(' ') - 5));
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      for (auto [name, value] : {std::pair{std::string("W-"), w}, {std::string("H-"), h}})
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name)) {
          const size_t end = line.find_first_of(", ", at + 2);
          const int less = std::stoi(line.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2));
          line.replace(at, (end == std::string::npos ? line.size() : end) - at,
                       std::to_string(std::stoi(value) - less));
        }
      expected.push_back(line);
    }
    EXPECT_EQ(red, expected) << c.label;
  }
}

// The cells of a table of more than 200 rows are painted only where the view is, and the
// walk stops below it, unless sub-documents are still to come (they move the page); a table
// of 150 rows paints all of them. A painted cell fills its background.
TEST(TableBuilder, OnlyLongTablesWithoutPendingSubDocumentsPaintJustTheCellsInView) {
  struct Case {
    int rows;
    bool pending;
    bool culled;
  } cases[] = {{250, false, true}, {250, true, false}, {150, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + (c.pending ? " pending" : ""));
    TablePage page;
    tQLXDomNode* table = page.Table({});
    for (int r = 0; r < c.rows; ++r)
      page.Cell(Element(table, QLX_TR), ("r" + std::to_string(r)).c_str(), {{QLXA_BGCOLOR, "#00FF00"}});
    page.Layout();
    page.browser.subDocsPending = c.pending;
    page.panels.Panels.at(0)->Canvases[5].SetClipRect({0, 100, 400, 200});
    const std::vector<std::string> calls = page.PaintCentre(table);
    const auto painted = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("fill ", 0) == 0 && call.find("#00ff00") != std::string::npos;
    });
    if (c.culled) {
      EXPECT_GT(painted, 0);
      EXPECT_LT(painted, 20);
    } else {
      EXPECT_EQ(painted, c.rows);
    }
  }
}

// Faulty markup marks the TABLE, and the debug window's tag text shows the mark.
TEST(TableBuilder, AFaultyTableShowsItsErrorMarkInTheTagText) {
  TablePage page;
  tQLXDomNode* table = page.Table({{QLXA_COLWIDTH, "30,70"}});
  tQLXDomNode* row = Element(table, QLX_TR);
  for (const char* text : {"a", "b", "c"}) page.Cell(row, text);
  page.Layout();
  ASSERT_EQ(NodeData<TQLXTableData>(table)->ErrorMark, 1);
  TQLXParser parser(vocDocument);
  const std::string text = parser.SaveToText(table, true, 0);
  EXPECT_EQ(text.rfind("<!1!table colwidth=\"30,70\">", 0), 0u) << text;
  EXPECT_EQ(parser.SaveToText(table, false, 0).rfind("<table ", 0), 0u);
}

// VALIGN center paints the content (H - content) div 2 below the top, less the bottom
// border, padding, 1 and spacing (as the painting of cells has it): with CELLPADDING 2
// (3 inside) and a row raised by its neighbour to H: (H - 13) div 2 - (-1 + 3 + 1).
TEST(TableBuilder, CentredCellsPaintBelowTheirTopByHalfTheSpareHeight) {
  TablePage page;
  tQLXDomNode* table = page.Table({{QLXA_CELLPADDING, "2"}});
  tQLXDomNode* row = Element(table, QLX_TR);
  page.Cell(row, "aa", {{QLXA_VALIGN, "center"}});
  tQLXDomNode* tall = page.Cell(row, "");
  Element(tall, QLX_P, {{QLXA_MARGIN_TOP, "23"}});
  page.Layout();
  auto* t = NodeData<TQLXTableData>(table);
  ASSERT_EQ(t->RowHeights.size(), 1u);
  const int32_t h = t->RowHeights[0];
  const std::vector<std::string> texts = Texts(page.PaintCentre(table));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "4," + std::to_string((h - 13) / 2 - 3) + " 'aa'");
}

// Printed: BORDER 1 gives the outer cells a border (content at the cell's left + its left
// border + 1) and the table a frame; columns of 8 + 3 each, W = 22 + 20 shared 50/50;
// rows 2 + 2 + 13 = 17; the walk goes on 20 below the table.
TEST(TableBuilder, PrintedTablesFrameTheirOuterCellsAndLeaveRoomBelow) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  tQLXDomNode doc;
  tQLXDomNode* table = Element(&doc, QLX_TABLE, {{QLXA_BORDER, "1"}});
  tQLXDomNode* row = Element(table, QLX_TR);
  Text(Element(row, QLX_TD), "aa");
  Text(Element(row, QLX_TD), "bb");
  tQLXDomNode* after = Element(&doc, QLX_P);
  Text(after, "x");
  auto pass = [&](bool init, bool calc) {
    tPATTRsize state;
    state.RowWidth = 1000;
    layout.PrintNodes(canvas, nullptr, &doc, printer, state, init, calc);
  };
  pass(true, false);
  pass(false, true);
  printer.Calls.clear();
  pass(false, false);
  auto* t = NodeData<TQLXTableData>(table);
  EXPECT_EQ(t->ColWidths, (std::vector<int32_t>{21, 21}));
  EXPECT_EQ(t->RowHeights, (std::vector<int32_t>{17}));
  EXPECT_EQ(t->Cells[0][1]->Left, 21);
  std::vector<std::string> texts;
  std::vector<std::string> lines;
  for (const std::string& call : printer.Calls) {
    if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(5));
    if (call.rfind("line ", 0) == 0) lines.push_back(call.substr(5));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"2,2 'aa'", "22,2 'bb'", "0,37 'x'"}));
  // The outer sides are the table's frame, closed round both cells: left, right, top, bottom.
  EXPECT_EQ(lines, (std::vector<std::string>{"0,0 0,16", "41,0 41,16", "0,0 41,0", "0,16 41,16"}));
}

// On paper (fonts scaled for the printer) a cell's text is drawn at the size it was
// measured with, the same as the text outside the table.
TEST(TableBuilder, PrintedCellsDrawAtThePaperFontSize) {
  quilltest::FakeBrowser browser;
  TCanvasFont base;
  base.Size = 8;
  browser.fonts.BaseText = base;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  tQLXDomNode doc;
  tQLXDomNode* table = Element(&doc, QLX_TABLE, {{QLXA_BORDER, "1"}});
  Text(Element(Element(table, QLX_TR), QLX_TD), "aa");
  Text(Element(&doc, QLX_P), "x");
  for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
    tPATTRsize state;
    state.RowWidth = 1000;
    state.ScalePrintFonts = true;
    if (!init && !calc) printer.TextSizes.clear();
    layout.PrintNodes(canvas, nullptr, &doc, printer, state, init, calc);
  }
  EXPECT_EQ(printer.TextSizes, (std::vector<int32_t>{20, 20}));
}

// A table with a frozen header row, no WIDTH and a frame of 1 on every side, in the 400-wide
// pane; the panel's bars are 15 wide. No padding: HPad 2, VPad -2 (-1 + 1 = 0 in the last
// row, whose cells take the table's bottom border), so rows are 13 and the last 15 high.
//   Fits: "aaa bbb" 28 / "cc dd" 20 wide make maxima 30 and 22, S = 52, shares 57 and 42 %.
//   As wide as its content, the table divides S + 20 = 72 (the bar's room comes from the
//   pane's 400): 41 and 30, so no line wraps (from S alone, 29 and 21 would wrap both).
//   Rows 13, 13, 15; below them only the frame's two lines: no bar is shown.
//   Too wide: two words of 60 letters (242 with HPad) exceed the pane: the columns keep
//   their minima, W = 400 - 20; rows 13 and 15, the horizontal bar's 15 and the frame.
TEST(TableBuilder, FrozenTablesAsWideAsTheirContentWrapNoLineAndKeepRoomOnlyForShownBars) {
  const std::string longWord(60, 'x');
  struct Case {
    std::vector<std::vector<std::string>> body;
    std::vector<int32_t> widths;
    std::vector<int32_t> rows;
    int32_t tableHeight;
  } cases[] = {
      {{{"aaa bbb", "cc dd"}, {"e", "f"}}, {41, 30}, {13, 13, 15}, 41 + 2},
      {{{longWord, longWord}}, {242, 242}, {13, 15}, 28 + 15 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widths.at(0));
    TablePage page;
    tQLXDomNode* table = page.Table({{QLXA_LEFT_BORDER_SIZE, "1"},
                                     {QLXA_RIGHT_BORDER_SIZE, "1"},
                                     {QLXA_TOP_BORDER_SIZE, "1"},
                                     {QLXA_BOTTOM_BORDER_SIZE, "1"}});
    tQLXDomNode* header = Element(table, QLX_TRFIXED);
    page.Cell(header, "h");
    page.Cell(header, "i");
    for (const auto& cells : c.body) {
      tQLXDomNode* row = Element(table, QLX_TR);
      for (const std::string& text : cells) page.Cell(row, text.c_str());
    }
    Text(Element(page.pane, QLX_P), "after");
    page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 400, false);
    auto* panel = page.panels.Panels.at(0).get();
    ASSERT_TRUE(panel->Scrolling());
    panel->VBar = panel->HBar = 15;
    page.layout.RenderPaintBox(page.canvas, page.pane, true, false, nullptr, 400, false);

    auto* t = NodeData<TQLXTableData>(table);
    EXPECT_EQ(t->ColWidths, c.widths);
    EXPECT_EQ(t->RowHeights, c.rows);
    for (const auto& line : t->Cells)
      for (const TQLXCellData* cell : line) EXPECT_EQ(cell->Rows.size() > 1 ? cell->Rows[1].Width : 0, 0);
    EXPECT_EQ(t->TableHeight, c.tableHeight);
    EXPECT_EQ(panel->H, c.tableHeight);
    // The paragraph after the table starts right below the panel.
    page.layout.RenderPaintBox(page.canvas, page.pane, false, false, nullptr, 400, false);
    EXPECT_EQ(Texts(page.canvas.Calls), (std::vector<std::string>{"0," + std::to_string(c.tableHeight) + " 'after'"}));
  }
}

}  // namespace

// A table in a cell of a table without frozen bands lies on that table's panel: its height
// is its rows' or its HEIGHT, never the pane's.
TEST(TableBuilder, ATableInACellOfAPlainTableTakesItsRowsOrItsHeightNotThePanes) {
  struct Case {
    const char* height;
    int32_t inner;  // the inner table's TableHeight
  } cases[] = {{"", 13}, {"30", 30}, {"5", 13}};
  for (const Case& c : cases) {
    TablePage page;
    tQLXDomNode* outer = page.Table({});
    tQLXDomNode* cell = page.Cell(Element(outer, QLX_TR), "x");
    tQLXDomNode* inner = Element(cell, QLX_TABLE, {{QLXA_HEIGHT, c.height}});
    page.Cell(Element(inner, QLX_TR), "aa");
    page.Layout();
    page.Layout();  // a new layout of the same tree starts from the same heights
    auto* t = NodeData<TQLXTableData>(inner);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TableHeight, c.inner) << c.height;
    EXPECT_EQ(t->LaidOutHeight, c.inner + 1) << c.height;
    // The outer row holds "x" and the inner table below it.
    EXPECT_EQ(NodeData<TQLXTableData>(outer)->TableHeight, 13 + c.inner + 1) << c.height;
  }
}

// In a table with frozen bands a cell lies in a region: a table of fixed HEIGHT in a band's
// or the centre's cell keeps that scroll box's height less the room of its bar; in a corner,
// which lies on the border panel, and before the region has a height, its own HEIGHT holds.
TEST(TableBuilder, ATableInACellOfAFrozenTableTakesItsRegionsHeight) {
  struct Case {
    int region;  // 1 frozen corner, 2 frozen top band, 5 centre
    const char* height;
    int32_t inner;
    int32_t regionHeight;
  } cases[] = {{5, "30", 80, 100}, {2, "30", 80, 100}, {1, "30", 30, 100}, {5, "30", 30, 0}, {5, "", 13, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.region << " '" << c.height << "' " << c.regionHeight);
    TablePage page;
    tQLXDomNode* outer = page.Table({});
    tQLXDomNode* header = Element(outer, QLX_TRFIXED);
    tQLXDomNode* corner = Element(header, QLX_TDFIXED);
    Text(corner, "c");
    tQLXDomNode* top = page.Cell(header, "t");
    tQLXDomNode* body = Element(outer, QLX_TR);
    page.Cell(body, "l");
    tQLXDomNode* centre = page.Cell(body, "m");
    tQLXDomNode* holder = c.region == 1 ? corner : c.region == 2 ? top : centre;
    tQLXDomNode* inner = Element(holder, QLX_TABLE, {{QLXA_HEIGHT, c.height}});
    page.Cell(Element(inner, QLX_TR), "aa");
    page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 400, false);
    auto* panel = page.panels.Panels.at(0).get();
    ASSERT_TRUE(panel->Scrolling());
    panel->RegionHeights.fill(c.regionHeight);
    page.layout.RenderPaintBox(page.canvas, page.pane, true, false, nullptr, 400, false);
    EXPECT_EQ(NodeData<TQLXTableData>(inner)->TableHeight, c.inner);
  }
}

// A table with HEIGHT keeps the height its owner gives: the pane's less the room of a
// horizontal bar, or the whole pane when the pane allows no such bar.
TEST(TableBuilder, APaneWithoutAHorizontalBarGivesATableItsWholeHeight) {
  struct Case {
    bool noBar;
    int32_t height;
  } cases[] = {{false, 480}, {true, 500}};
  for (const Case& c : cases) {
    TablePage page;
    NodeData<TQLXDcData>(page.pane)->NoHorzBar = c.noBar;
    tQLXDomNode* table = page.Table({{QLXA_HEIGHT, "50"}});
    tQLXDomNode* cell = page.Cell(Element(table, QLX_TR), "aa");
    // A table in a cell lies on the outer table's panel, whatever the pane allows.
    page.Cell(Element(Element(cell, QLX_TABLE, {{QLXA_HEIGHT, "30"}}), QLX_TR), "bb");
    page.Layout();
    EXPECT_EQ(NodeData<TQLXTableData>(table)->TableHeight, c.height) << c.noBar;
    EXPECT_EQ(NodeData<TQLXTableData>(cell->Children.back().get())->TableHeight, 30) << c.noBar;
  }
}
