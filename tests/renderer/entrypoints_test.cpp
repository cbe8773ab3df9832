/*
 * Exercises the two ways into the layout, painting a pane on screen and printing a node tree,
 * against canvases and a printer that record their calls. Both run as three passes in a fixed
 * order, init, calc and draw, and the draw relies on the rows which the calc pass left in the
 * node's data. A screen pane is given that data by the test beforehand, while a printed tree can
 * start without any. Results are read from the node's data, from the recorded calls, and from the
 * display list and hot regions, which the layout keeps per canvas.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

// Fixed metrics at 8 pt, the canvas default: characters 4 wide, rows 13 high.

namespace {

// The pane belongs to root, so the returned pointer is good only while root lives. The data is
// attached here because the tests set fields such as PaneKind before the first pass.
tQLXDomNode* Pane(tQLXDomNode& root, uint16_t code = QLX_PANECENTER) {
  tQLXDomNode* pane = root.AddChild(nkElement, code);
  auto data = std::make_unique<TQLXDcData>();
  data->ViewRect = {0, 0, 400, 1000};
  pane->Data = std::move(data);
  return pane;
}

// The flags after the pane are calc and then init, so the three calls are init, calc and draw. The
// last flag is false for the screen and true for printing.
void Screen(TQLBrowserLayout& layout, TCanvas& canvas, tQLXDomNode* pane, int32_t width) {
  layout.RenderPaintBox(canvas, pane, false, true, nullptr, width, false);
  layout.RenderPaintBox(canvas, pane, true, false, nullptr, width, false);
  layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
}

}  // namespace

TEST(RenderPaintBox, StoresRowsWidthAndHeightOfTheCalcPass) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane = Pane(root);
  // Nine characters, "aaaa bbbb", take 36 of the 40 units. "cccc" would bring the row to 14
  // characters or 56 units, so it wraps and two rows result.
  pane->AddChild(nkText, 0, "aaaa bbbb cccc");
  layout.RenderPaintBox(canvas, pane, false, true, nullptr, 40, false);
  layout.RenderPaintBox(canvas, pane, true, false, nullptr, 40, false);
  auto* data = NodeData<TQLXDcData>(pane);
  ASSERT_EQ(data->Rows.size(), 2u);
  EXPECT_EQ(data->Width, 40) << "content narrower than the pane keeps the pane's width";
  EXPECT_EQ(data->Height, 1 + 13) << "1 + the final pen y";

  // Without a calc pass a draw pass walks nothing.
  tQLXDomNode* other = Pane(root);
  // This pane has had neither an init nor a calc pass, so it holds no rows for the draw to walk.
  other->AddChild(nkText, 0, "never");
  canvas.Calls.clear();
  layout.RenderPaintBox(canvas, other, false, false, nullptr, 40, false);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST(RenderPaintBox, ACalcPassClearsOnlyItsOwnCanvas) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  // Two canvases on one layout stand for two panes shown together, which shows whether entries are
  // told apart by canvas.
  quilltest::FixedCanvas top, centre;
  tQLXDomNode root;
  tQLXDomNode* topPane = Pane(root, QLX_PANELEFT);
  tQLXDomNode* topText = topPane->AddChild(nkText, 0, "top");
  tQLXDomNode* centrePane = Pane(root);
  tQLXDomNode* centreText = centrePane->AddChild(nkText, 0, "centre");
  Screen(layout, top, topPane, 100);
  Screen(layout, centre, centrePane, 100);
  // Plain text brings no link with it, so a region is added by hand to have something that the
  // other pane's calc pass could wrongly remove.
  layout.HotRegions.AddHotRegion(top, topText, {0, 0, 1, 1}, {}, false);

  // Only the calc pass is repeated here. The draw pass is what enters text in the display list, so
  // the centre's text must be missing afterwards while the top pane's entry from its own draw
  // remains.
  layout.RenderPaintBox(centre, centrePane, true, false, nullptr, 120, false);
  EXPECT_NE(layout.DisplayList.Find(top, topText), nullptr) << "the other pane keeps its selectable text";
  EXPECT_EQ(layout.HotRegions.Regions(top).size(), 1u) << "and its links";
  EXPECT_EQ(layout.DisplayList.Find(centre, centreText), nullptr);
}

// The document's screen margins (24 left and right, 16 top) move the content of the screen
// panes; a box of its own such as a table's caption strip (pane kind 0) starts at its
// corner, and when printed at its print origin, counted once.
TEST(RenderPaintBox, OnlyScreenPanesTakeTheDocumentMargins) {
  struct Case {
    const char* label;
    uint8_t paneKind;
    bool printing;
    std::string painted;  // the start of the one text call
    // The origin expected in the pane's data. In the printed case it stays 0 although the text is
    // painted at 30, so the print offset is added while painting and is not stored in Left.
    int32_t left, top;
  } cases[] = {
      {"the centre pane", 5, false, "text 24,16 'word'", 24, 16},
      {"a side pane", 4, false, "text 24,16 'word'", 24, 16},
      {"a caption strip", 0, false, "text 0,0 'word'", 0, 0},
      // Only x here: the y of a printed row comes from the print engine's rows.
      {"a printed caption at the table's place, not twice its offset", 0, true, "text 30,", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    quilltest::FakeBrowser browser;
    TQLBrowserLayout layout(browser);
    TQLXDocpropData docprop;
    docprop.MarginLeft = docprop.MarginRight = 24;
    docprop.MarginTop = 16;
    layout.Docprop = &docprop;
    quilltest::FixedCanvas canvas;
    tQLXDomNode root;
    tQLXDomNode* box = Pane(root);
    auto* data = NodeData<TQLXDcData>(box);
    data->PaneKind = c.paneKind;
    // With a print offset of 30 the printed caption must start at x 30; an offset counted twice
    // would put it at 60.
    data->PrintOffsetX = 30;
    data->PrintOffsetY = 50;
    box->AddChild(nkText, 0, "word");
    layout.RenderPaintBox(canvas, box, false, true, nullptr, 200, c.printing);
    layout.RenderPaintBox(canvas, box, true, false, nullptr, 200, c.printing);
    // Drops whatever the first two passes recorded, so that the single text call counted below
    // comes from the draw pass.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, box, false, false, nullptr, 200, c.printing);
    std::vector<std::string> texts;
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0) texts.push_back(call);
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test and
    // the printed case can leave its y open.
    EXPECT_EQ(texts[0].rfind(c.painted, 0), 0u) << texts[0];
    EXPECT_EQ(data->Left, c.left);
    EXPECT_EQ(data->Top, c.top);
  }
}

// Nor does a caption strip's height count the margins (the table's caption would
// otherwise stand above an empty band as high as the page's top and bottom margins).
TEST(RenderPaintBox, ACaptionStripsSizeHoldsNoDocumentMargins) {
  for (const uint8_t paneKind : {uint8_t{0}, uint8_t{5}}) {
    SCOPED_TRACE(paneKind);
    quilltest::FakeBrowser browser;
    TQLBrowserLayout layout(browser);
    TQLXDocpropData docprop;
    docprop.MarginLeft = docprop.MarginRight = 24;
    docprop.MarginTop = 16;
    docprop.MarginBottom = 8;
    layout.Docprop = &docprop;
    quilltest::FixedCanvas canvas;
    tQLXDomNode root;
    tQLXDomNode* box = Pane(root);
    auto* data = NodeData<TQLXDcData>(box);
    data->PaneKind = paneKind;
    box->AddChild(nkText, 0, "word");
    layout.RenderPaintBox(canvas, box, false, true, nullptr, 200, false);
    layout.RenderPaintBox(canvas, box, true, false, nullptr, 200, false);
    // The top margin of 16 is enough to tell the kinds apart: a strip that counted its margins
    // would be at least 16 high, while a screen pane must exceed 16 + 8 = 24.
    if (paneKind == 0)
      EXPECT_LT(data->Height, docprop.MarginTop);
    else
      EXPECT_GT(data->Height, docprop.MarginTop + docprop.MarginBottom);
  }
}

TEST(PrintNodes, MarginsInMillimetresAndWhereARunStarts) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  TQLXDocpropData docprop;
  docprop.PrintMarginLeft = 20;
  docprop.PrintMarginRight = 15;
  layout.Docprop = &docprop;
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  printer.preview = true;
  printer.marginLeft = 10;
  printer.printableWidth = 1000;

  struct Case {
    // A centre pane ignores the incoming Y of 500 and starts at 0, whereas a footnote or comment
    // goes on from the Y it is handed.
    uint16_t code;
    int32_t startY, firstY;
  } cases[] = {{QLX_PANECENTER, 500, 0}, {QLX_FOOTNOTE, 500, 500}, {QLX_COMMENT, 40, 40}};
  for (const auto& c : cases) {
    tQLXDomNode root;
    tQLXDomNode* node = root.AddChild(nkElement, c.code);
    node->AddChild(nkText, 0, "word");
    printer.Calls.clear();
    for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
      // Each pass gets a fresh state, so the start position has to be set again every time and
      // nothing is carried over through it.
      tPATTRsize state;
      state.Y = c.startY;
      layout.PrintNodes(canvas, nullptr, node, printer, state, init, calc);
      // 20 mm -> 76 units right of the engine's margin; 76 + 57 = 133 narrower.
      EXPECT_EQ(state.RowWidth, 1000 - 133) << c.code;
    }
    // One call after three passes shows that init and calc print nothing. Its x is the engine's
    // margin of 10 plus the 76 units of the left margin, 86.
    ASSERT_EQ(printer.Calls.size(), 1u) << c.code;
    EXPECT_EQ(printer.Calls[0], "text 86," + std::to_string(c.firstY) + " 'word'") << c.code;
  }
  tPATTRsize state;
  // Without a node there is nothing to print, and the result is false.
  EXPECT_FALSE(layout.PrintNodes(canvas, nullptr, nullptr, printer, state, true, false));
}

TEST(PrintNodes, PrintingACopyOfTheShownDocumentLeavesTheScreenLayoutAlone) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas screen, paper;
  tQLXDomNode root;
  tQLXDomNode* pane = Pane(root);
  tQLXDomNode* text = pane->AddChild(nkText, 0, "aaaa bbbb cccc dddd");
  Screen(layout, screen, pane, 40);
  // A copy by value, not a reference, since the comparison at the end needs the rows as they were
  // before printing.
  const tDRowArray screenRows = NodeData<TQLXDcData>(pane)->Rows;
  ASSERT_EQ(screenRows.size(), 2u);

  // The print engine lays out its own copy of the tree at its own width.
  tQLXDomNode copy;
  copy.CopyFrom(pane);
  // The copied tree comes without layout data, so printing cannot write into the rows of the shown
  // pane. The print passes create the data that is checked below.
  ASSERT_EQ(copy.Data, nullptr);
  quilltest::FakePrinter printer;
  for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
    tPATTRsize state;
    // All 19 characters take 76 units, which fit in one row of 400 on paper but need two rows at
    // the screen's 40.
    state.RowWidth = 400;
    layout.PrintNodes(paper, nullptr, &copy, printer, state, init, calc);
  }
  ASSERT_NE(NodeData<TQLXDcData>(&copy), nullptr);
  EXPECT_EQ(NodeData<TQLXDcData>(&copy)->Rows.size(), 1u) << "one row on paper";
  EXPECT_EQ(NodeData<TQLXDcData>(pane)->Rows, screenRows) << "the screen's rows are untouched";
  EXPECT_NE(layout.DisplayList.Find(screen, text), nullptr) << "and so is what the screen shows";
}
