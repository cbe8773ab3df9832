/*
 * Runs the browser layout on small node trees and compares the resulting rows, boxes and logged
 * drawing calls with exact numbers. A test fills a Pane with nodes, sets switches on its browser
 * or layout, and then calls Layout, which leaves the measured data on the nodes and the drawing
 * calls in the canvas. Painted and Calls read that log, so they mean something only after Layout.
 * The case tables build a new Pane for each case, so no measurements or anchors carry over. The
 * border tests need no tree: they call the line functions directly with a box and a state.
 */
#include <gtest/gtest.h>

#include <functional>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

// Fixed metrics at 8 pt: characters 4 wide, TextHeight 13 for every text ("´q_AW" and "-"
// alike). The pane is 400 wide and 500 high, at (0, 0).

namespace {

// Height comes first: {13, 12} is a row 13 high with 12 of text across. A block adds its height to
// its pane row but no width, hence the many {15, 0}.
struct Row {
  int32_t height, width;
  bool operator==(const Row&) const = default;
};

// Lets the test library print rows as numbers when a comparison fails; it has to be in Row's
// namespace to be found.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.height << "," << row.width << "}";
}

class Pane {
 public:
  explicit Pane(int32_t viewTop = 0) : layout(browser) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    // The view starts at viewTop and is 1000 high, so with the default of 0 the small trees here
    // lie wholly inside it. Height is a separate value, the 500 that vertical percentages are
    // taken of.
    data->ViewRect = {0, viewTop, 400, viewTop + 1000};
    data->Height = 500;
    pane->Data = std::move(data);
  }

  // Elements are numbered from 1 in the order they are made; text nodes take no number. A test
  // that needs a certain SeqNo sets it after this call and before Layout, because internal ids are
  // formed from it.
  tQLXDomNode* Element(tQLXDomNode* parent, uint16_t code,
                       std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
    tQLXDomNode* node = parent->AddChild(nkElement, code);
    node->SeqNo = ++seq;
    for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
    return node;
  }
  tQLXDomNode* Text(tQLXDomNode* parent, const char* text) { return parent->AddChild(nkText, 0, text); }

  // Init, calc and draw; the pane's rows, and the drawing calls of the draw pass.
  std::vector<Row> Layout(int32_t width = 400) {
    // The two flags after the pane are calc and init: false, true prepares the nodes, true, false
    // measures them, and false, false draws. Each pass builds on the data the one before left on
    // the nodes, so the order is fixed.
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, width, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, width, false);
    // Drops what the first two passes logged; otherwise calls made while measuring would mix with
    // the painted ones.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
    std::vector<Row> rows;
    // Read after the draw pass, so the heights are those used for painting, such as 14 for an
    // empty row.
    for (const tDRow& row : NodeData<TQLXDcData>(pane)->Rows) rows.push_back({row.Height, row.Width});
    return rows;
  }

  // The painted texts as "x,y 'text'", and the other calls as the canvas logs them.
  std::vector<std::string> Painted() const {
    std::vector<std::string> texts;
    // Cuts from behind "text " up to and including the last quote: in "text 0,0 'aaaa'" that quote
    // is at 14, so 10 characters from 5 on give "0,0 'aaaa'". Whatever the canvas logs after the
    // quote is left out.
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(5, call.rfind('\'') - 4));
    return texts;
  }
  // Matches the start of the call and keeps the call whole, unlike Painted, so colours are
  // compared as well.
  std::vector<std::string> Calls(const char* kind) const {
    std::vector<std::string> calls;
    for (const std::string& call : canvas.Calls)
      if (call.rfind(kind, 0) == 0) calls.push_back(call);
    return calls;
  }

  // Declared before layout because members are constructed in this order and layout's constructor
  // is given the browser.
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
  int32_t seq = 0;
};

using Attrs = std::initializer_list<std::pair<uint16_t, const char*>>;

}  // namespace

TEST(BlockLayout, GoldenBoxesForMarginsIndentsAndEmptyBlocks) {
  struct Case {
    const char* label;
    std::function<void(Pane&)> build;
    std::vector<Row> paneRows;
    TRect box;  // left, top, width, height of the first block
    std::vector<std::string> painted;
  } cases[] = {
      {"plain: one text row plus 2",
       [](Pane& t) { t.Text(t.Element(t.pane, QLX_P), "aaaa"); },
       {{15, 0}},
       {0, 0, 400, 15},
       {"0,0 'aaaa'"}},
      // The empty row between gets the pane's height for empty rows; blocks keep their own top.
      {"10% left of 400 is 40; the top margin raises the row before and is inside the box again",
       [](Pane& t) {
         // Width 400 - 40 - 20 = 340. The box is 5 + 13 + 2 + 3 = 23 high, and its text is at 5 +
         // 5 = 10: once for the raised row, once for the margin inside the box.
         t.Text(t.Element(t.pane, QLX_P,
                          {{QLXA_MARGIN_LEFT, "10%"},
                           {QLXA_MARGIN_RIGHT, "20"},
                           {QLXA_MARGIN_TOP, "5"},
                           {QLXA_MARGIN_BOTTOM, "3"}}),
                "aaaa");
       },
       {{5, 0}, {14, 0}, {23, 0}},
       {40, 5, 340, 23},
       {"40,10 'aaaa'"}},
      {"top and bottom percentages are of the pane height (500)",
       [](Pane& t) {
         // 2% of 500 is 10 and 1% is 5, so the box is 10 + 13 + 2 + 5 = 30 high and the text is at
         // 10 + 10 = 20.
         t.Text(t.Element(t.pane, QLX_P, {{QLXA_MARGIN_TOP, "2%"}, {QLXA_MARGIN_BOTTOM, "1%"}}), "aaaa");
       },
       {{10, 0}, {14, 0}, {30, 0}},
       {0, 10, 400, 30},
       {"0,20 'aaaa'"}},
      {"hanging indent: the first row 20 left of the others, the margin widened by 20",
       [](Pane& t) {
         // The left margin becomes 10 + 20 = 30 and the width 400 - 30 - 330 = 40, so the box ends
         // at 70. The first row starts at 10 and holds three words of 20 each, up to 70; the
         // fourth wraps to 30. Two rows of 13 plus 2 give 28.
         t.Text(t.Element(t.pane, QLX_P, {{QLXA_MARGIN_LEFT, "10"}, {QLXA_MARGIN_RIGHT, "330"}, {QLXA_INDENT, "-20"}}),
                "aaaa bbbb cccc dddd");
       },
       {{28, 0}},
       {30, 0, 40, 28},
       {"10,0 'aaaa '", "30,0 'bbbb '", "50,0 'cccc '", "30,13 'dddd'"}},
      {"a positive indent moves only the first row",
       [](Pane& t) {
         // The box is 40 wide. After the indent of 20 the first word and its blank fill the row to
         // 40, so the second word wraps and starts at 0.
         t.Text(t.Element(t.pane, QLX_P, {{QLXA_MARGIN_RIGHT, "360"}, {QLXA_INDENT, "20"}}), "aaaa bbbb");
       },
       {{28, 0}},
       {0, 0, 40, 28},
       {"20,0 'aaaa '", "0,13 'bbbb'"}},
      {"an empty block is one sample row high plus 2",
       [](Pane& t) { t.Element(t.pane, QLX_P); },
       {{15, 0}},
       {0, 0, 400, 15},
       {}},
      {"right alignment puts the content column at the right of the box",
       [](Pane& t) {
         // Four characters are 16 wide, and 400 - 16 = 384. The box itself keeps the full width.
         t.Text(t.Element(t.pane, QLX_P, {{QLXA_ALIGN, "right"}}), "aaaa");
       },
       {{15, 0}},
       {0, 0, 400, 15},
       {"384,0 'aaaa'"}},
      {"blocks stack: the second starts at the first one's bottom",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "aaaa");
         t.Text(t.Element(t.pane, QLX_TITLE), "bbbb");
       },
       {{15, 0}, {15, 0}},
       {0, 0, 400, 15},
       {"0,0 'aaaa'", "0,15 'bbbb'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pane t;
    c.build(t);
    // Has to come first: the block's data and the painted texts checked below are results of this
    // call.
    EXPECT_EQ(t.Layout(), c.paneRows);
    const auto* block = NodeData<TQLXPanelData>(t.pane->Children.front().get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((TRect{block->Left, block->Top, block->Width, block->Height}), c.box);
    EXPECT_EQ(t.Painted(), c.painted);
  }
}

// What follows a block in the same list begins a row of its own at the block's bottom; the
// next block then starts below that row. The empty row the walker opens before a block
// counts 14 in the draw pass (the pane's height for empty rows), which is why text after a
// second block is painted 1 below where a 13 high row would put it.
TEST(BlockLayout, ContentAfterABlockStartsARowBelowIt) {
  struct Case {
    const char* label;
    std::function<void(Pane&)> build;
    std::vector<Row> paneRows;
    std::vector<std::string> painted;
    std::vector<std::string> drawn;  // pictures
  } cases[] = {
      // 15 + 13 = 28; the tail: (15 + 14) max 28, + 15 = 44.
      {"bare text between two paragraphs, and after the second",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "head");
         t.Text(t.pane, "mid");
         t.Text(t.Element(t.pane, QLX_P), "next");
         t.Text(t.pane, "tail");
       },
       {{15, 0}, {13, 12}, {14, 0}, {15, 0}, {13, 16}},
       {"0,0 'head'", "0,15 'mid'", "0,28 'next'", "0,44 'tail'"},
       {}},
      {"text inside an inline element",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "head");
         // The three characters measure 15 here, not the 12 of the same text outside QLX_B.
         t.Text(t.Element(t.pane, QLX_B), "mid");
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{15, 0}, {13, 15}, {14, 0}, {15, 0}},
       {"0,0 'head'", "0,15 'mid'", "0,28 'next'"},
       {}},
      // 15 + 20 = 35.
      {"a picture",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "head");
         // The size comes from the attributes, not from the 200 by 100 bitmap that the loader
         // below returns.
         t.Element(t.pane, QLX_IMAGE, {{QLXA_SRC, "a.bmp"}, {QLXA_WIDTH, "40"}, {QLXA_HEIGHT, "20"}});
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{15, 0}, {20, 40}, {14, 0}, {15, 0}},
       {"0,0 'head'", "0,35 'next'"},
       {"draw 0,15 40x20"}},
      // 400 - 20 = 380, on the span's own row.
      {"a right-aligned span",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "head");
         t.Text(t.Element(t.pane, QLX_SPAN, {{QLXA_ALIGN, "right"}}), "right");
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{15, 0}, {13, 20}, {14, 0}, {15, 0}},
       {"0,0 'head'", "380,15 'right'", "0,28 'next'"},
       {}},
      // The blank stays on the block's row, out of sight; the next block is not moved down.
      {"blanks between blocks take no row of their own",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_P), "head");
         // The two blanks collapse into one, which is why the first row is 4 wide and a single
         // blank is painted.
         t.Text(t.pane, "  ");
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{15, 4}, {14, 0}, {15, 0}},
       {"0,0 'head'", "0,17 ' '", "0,15 'next'"},
       {}},
      // The heading always ends its row; what follows is painted where it was measured.
      {"after a picture heading",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_PICHEADLINE), "head");
         t.Text(t.pane, "mid");
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{15, 0}, {13, 12}, {14, 0}, {15, 0}},
       {"0,0 'head'", "0,15 'mid'", "0,28 'next'"},
       {}},
      {"a heading followed by a paragraph",
       [](Pane& t) {
         t.Text(t.Element(t.pane, QLX_PICHEADLINE), "head");
         t.Text(t.Element(t.pane, QLX_P), "next");
         // The empty row of 14 is in the row list but does not move anything here: 15 + 15 = 30.
         t.Text(t.pane, "tail");
       },
       {{15, 0}, {14, 0}, {15, 0}, {13, 16}},
       {"0,0 'head'", "0,15 'next'", "0,30 'tail'"},
       {}},
      // Inside a block the rows are the block's own: its first text is not pushed down.
      {"a paragraph inside a paragraph",
       [](Pane& t) {
         // The outer block holds the inner one (15) and a text row (13) plus its own 2, so it is
         // one pane row of 30 and the next paragraph starts at 30.
         tQLXDomNode* outer = t.Element(t.pane, QLX_P);
         t.Text(t.Element(outer, QLX_P), "head");
         t.Text(outer, "mid");
         t.Text(t.Element(t.pane, QLX_P), "next");
       },
       {{30, 0}, {15, 0}},
       {"0,0 'head'", "0,15 'mid'", "0,30 'next'"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pane t;
    t.browser.pictureLoader = [](const std::string&) { return NewBitmap(200, 100, 0x336699); };
    c.build(t);
    EXPECT_EQ(t.Layout(), c.paneRows);
    EXPECT_EQ(t.Painted(), c.painted);
    const std::vector<std::string> drawn = t.Calls("draw");
    // Stops the test on a different count, since the loop below uses one index for both lists.
    ASSERT_EQ(drawn.size(), c.drawn.size());
    // Compares only the start of the call, so anything logged after the position and size is
    // ignored.
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].rfind(c.drawn[i], 0), 0u) << drawn[i];
  }
}

TEST(BlockLayout, AnEmptyBlockKeepsItsSampleRowTenWide) {
  Pane t;
  t.Element(t.pane, QLX_P);
  t.Layout();
  const auto* block = NodeData<TQLXPanelData>(t.pane->Children.front().get());
  // The block's own row is 13 high; the 2 that make it 15 in the pane are added outside this row.
  // Its width of 10 stands although nothing is painted.
  ASSERT_EQ(block->Rows.size(), 1u);
  EXPECT_EQ(block->Rows[0].Height, 13);
  EXPECT_EQ(block->Rows[0].Width, 10);
  EXPECT_EQ(block->ContentWidth, 10);
}

TEST(BlockLayout, BlocksWithoutIdGetAnInternalOneThatAnchorsTheirContent) {
  Pane t;
  tQLXDomNode* anonymous = t.Element(t.pane, QLX_P, {{QLXA_MARGIN_TOP, "4"}});
  // Replaces the number Element gave, so that the expected id does not depend on how many elements
  // were made before.
  anonymous->SeqNo = 17;
  t.Text(anonymous, "aaaa");
  tQLXDomNode* named = t.Element(t.pane, QLX_P, {{QLXA_ID, "Second"}, {QLXA_MARGIN_LEFT, "8"}});
  t.Text(named, "bbbb");
  t.Layout();
  EXPECT_EQ(GetAttr(anonymous->Attrs, QLXA_ID), "InternalID17");
  // Checked before the lookups below, because [] on a standard map would add an empty entry for a
  // missing key.
  ASSERT_TRUE(t.layout.IdAnchors.count("InternalID17"));
  // The anchor holds where the content was painted: the box top and its top margin.
  EXPECT_EQ(t.layout.IdAnchors["InternalID17"]->X, 0);
  EXPECT_EQ(t.layout.IdAnchors["InternalID17"]->Y, 8);
  // Anchors are filed under the id in lower case: "Second" is found as "second".
  ASSERT_TRUE(t.layout.IdAnchors.count("second"));
  EXPECT_EQ(t.layout.IdAnchors["second"]->X, 8);
  // The first box starts at 4 and is 4 + 13 + 2 = 19 high, so the second block starts at 23.
  EXPECT_EQ(t.layout.IdAnchors["second"]->Y, 4 + 4 + 15);
  EXPECT_EQ(t.layout.IdAnchors["second"]->Node, named);
}

TEST(BlockLayout, BackgroundsFillTheVisibleBoxUnlessSwitchedOff) {
  struct Case {
    const char* label;
    const char* bgcolor;
    bool switchOn;
    int32_t viewTop;
    std::vector<std::string> fills;
  } cases[] = {
      {"own colour", "#FF0000", true, 0, {"fill 0,0 400,15 #ff0000"}},
      {"the canvas brush without BGCOLOR", nullptr, true, 0, {"fill 0,0 400,15 #ffffff"}},
      {"switched off", "#FF0000", false, 0, {}},
      {"only the part inside the view, on the scrolled canvas", "#00FF00", true, 5, {"fill 0,0 400,10 #00ff00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pane t(c.viewTop);
    // Scrolls the canvas along with the view. With both at 5, the visible part of the box, 5 to
    // 15, is filled at 0 with a height of 10.
    NodeData<TQLXDcData>(t.pane)->CanvasOffsetY = c.viewTop;
    t.browser.blockBackgrounds = c.switchOn;
    tQLXDomNode* p = t.Element(t.pane, QLX_P);
    if (c.bgcolor) SetAttr(p->Attrs, QLXA_BGCOLOR, c.bgcolor);
    t.Text(p, "aaaa");
    t.Layout();
    EXPECT_EQ(t.Calls("fill"), c.fills);
  }
}

TEST(BlockLayout, BlocksAboveTheViewAreSkippedButTheirRowsStillCount) {
  Pane t(100);
  // Eight blocks of 15 put the tail at 120, though six of them are not painted. A block that
  // crosses the view's edge is painted at its full position, here 90, not clipped to 100.
  for (const char* text : {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"}) t.Text(t.Element(t.pane, QLX_P), text);
  t.Text(t.Element(t.pane, QLX_P), "tail");
  t.Layout();
  // Bottoms 15, 30, ... 90 lie above 100: the seventh block (90 to 105) is the first painted.
  EXPECT_EQ(t.Painted(), (std::vector<std::string>{"0,90 'a6'", "0,105 'a7'", "0,120 'tail'"}));
}

TEST(BlockLayout, ARepaintLimitSkipsBlocksAboveIt) {
  Pane t;
  // The first block ends at 15, above the limit, and is skipped. The second runs from 15 to 30
  // across the limit and is painted.
  t.browser.repaintLimit = 20;
  for (const char* text : {"a0", "a1", "a2"}) t.Text(t.Element(t.pane, QLX_P), text);
  t.Layout();
  EXPECT_EQ(t.Painted(), (std::vector<std::string>{"0,15 'a1'", "0,30 'a2'"}));
}

TEST(BlockLayout, ParagraphFramesOfTheDiagnosticSwitch) {
  Pane t;
  t.layout.DebugFrameParagraphs = true;
  t.Text(t.Element(t.pane, QLX_P), "aaaa");
  t.Layout();
  // Looks at the last fill only, since the normal background may be filled before it.
  EXPECT_EQ(t.Calls("fill").back(), "fill 0,0 400,15 #ffc000");
  EXPECT_EQ(t.Calls("frame"), (std::vector<std::string>{"frame 0,0 400,15 #ffc000"}));
  // The line is at the bottom of the 13 high text row, 2 above the bottom of the frame.
  EXPECT_EQ(t.Calls("line"), (std::vector<std::string>{"line 0,13 400,13 #000000"}));
}

TEST(RuleLayout, GoldenRulesForWidthsAndAlignments) {
  struct Case {
    const char* label;
    // An initializer_list only refers to its elements. Written inside the braces of cases, they
    // live as long as that array; a Case copied out of it must not outlive it.
    Attrs attrs;
    const char* before;  // text on the row before the rule
    std::string line;
  } cases[] = {
      {"the whole row", {}, nullptr, "line 0,6 400,6 #000000"},
      {"ALIGN alone does nothing without WIDTH", {{QLXA_ALIGN, "right"}}, nullptr, "line 0,6 400,6 #000000"},
      {"50% right of 400", {{QLXA_WIDTH, "50%"}, {QLXA_ALIGN, "right"}}, nullptr, "line 200,6 400,6 #000000"},
      {"50% centred", {{QLXA_WIDTH, "50%"}, {QLXA_ALIGN, "center"}}, nullptr, "line 100,6 300,6 #000000"},
      {"pixels, right", {{QLXA_WIDTH, "100"}, {QLXA_ALIGN, "right"}}, nullptr, "line 300,6 400,6 #000000"},
      {"wider than the row: no offset",
       {{QLXA_WIDTH, "500"}, {QLXA_ALIGN, "right"}},
       nullptr,
       "line 0,6 500,6 #000000"},
      {"colour", {{QLXA_COLOR, "#00FF00"}}, nullptr, "line 0,6 400,6 #00ff00"},
      {"after text: the rest of the row, half the row height",
       {{QLXA_WIDTH, "50%"}},
       "aaaa",
       "line 16,6 208,6 #000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pane t;
    // Added before the rule because the row fills in child order. The text takes 16, so 384 are
    // left; 50% of that is 192, and the line runs from 16 to 208.
    if (c.before) t.Text(t.pane, c.before);
    tQLXDomNode* rule = t.Element(t.pane, QLX_HR, c.attrs);
    t.Layout();
    EXPECT_EQ(t.Calls("line"), (std::vector<std::string>{c.line}));
    const auto* data = NodeData<TQLXHRData>(rule);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Height, 12);
  }
}

TEST(RuleLayout, ARuleHasARowOfAtLeastFifteenAndTextGoesOnBelow) {
  Pane t;
  // A size of 0 is raised to 1, while 3 is kept. The first rule's row counts 15, so the second
  // line is at 15 + 6 = 21.
  t.Element(t.pane, QLX_HR, {{QLXA_SIZE, "0"}});
  tQLXDomNode* thick = t.Element(t.pane, QLX_HR, {{QLXA_SIZE, "3"}});
  t.Text(t.pane, "after");
  t.Layout();
  EXPECT_EQ(NodeData<TQLXHRData>(t.pane->Children[0].get())->Size, 1);
  EXPECT_EQ(NodeData<TQLXHRData>(thick)->Size, 3);
  EXPECT_EQ(t.Calls("line"), (std::vector<std::string>{"line 0,6 400,6 #000000", "line 0,21 400,21 #000000"}));
  ASSERT_EQ(t.Painted().size(), 1u);
  // Skips the "0," in front of y; the number ends at the blank before the quoted text.
  EXPECT_GT(std::stoi(t.Painted()[0].substr(2)), 21);
}

TEST(BorderLines, SidesAreLinesFromTheEdgeInwardsOrADoubleLine) {
  // Right and bottom are exclusive: the outermost lines are at x 39 and y 59.
  const TRect box{10, 20, 40, 60};  // x 10, y 20, w 30, h 40
  struct Case {
    const char* label;
    TBorderEdge edge;
    // Size, colour, style. Style 3 is the double line: with size 3 the outer line is on the edge
    // and the inner one 2 further in, shortened by 2 at both ends, so 20 to 59 becomes 22 to 57.
    TBorderSide side;
    std::vector<TRect> lines;
  } cases[] = {
      {"none", TBorderEdge::Left, {0, 0, 0}, {}},
      {"left 2", TBorderEdge::Left, {2, 0, 0}, {{10, 20, 10, 59}, {11, 20, 11, 59}}},
      {"right 2", TBorderEdge::Right, {2, 0, 1}, {{39, 20, 39, 59}, {38, 20, 38, 59}}},
      {"top 1", TBorderEdge::Top, {1, 0, 2}, {{10, 20, 39, 20}}},
      {"bottom 2", TBorderEdge::Bottom, {2, 0, 0}, {{10, 59, 39, 59}, {10, 58, 39, 58}}},
      {"double left", TBorderEdge::Left, {3, 0, 3}, {{10, 20, 10, 59}, {12, 22, 12, 57}}},
      {"double right", TBorderEdge::Right, {3, 0, 3}, {{39, 20, 39, 59}, {37, 22, 37, 57}}},
      {"double top", TBorderEdge::Top, {3, 0, 3}, {{10, 20, 39, 20}, {12, 22, 37, 22}}},
      {"double bottom", TBorderEdge::Bottom, {3, 0, 3}, {{10, 59, 39, 59}, {12, 57, 37, 57}}},
      {"double of size 0 draws nothing", TBorderEdge::Top, {0, 0, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(BorderSideLines(box, c.edge, c.side), c.lines);
  }
}

TEST(BorderLines, LinesTakeTheSideColourAndStyleOnScreenAndGoToThePrinterWhilePrinting) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas canvas;
  tQLXDomNode owner;
  tPATTRsize state;
  // The offset does not move the border lines: they are still logged from y 0.
  state.CanvasOffsetY = 100;
  TBorder border;
  // Colours hold red in the low byte, so 0x0000FF is logged as #ff0000 and 0xFF0000 as #0000ff.
  border.Left = {1, 0x0000FF, 1};
  border.Top = {1, 0xFF0000, 2};
  layout.DrawBorderSides(owner, canvas, state, {0, 0, 10, 5}, border);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"line 0,0 0,4 #ff0000", "line 0,0 9,0 #0000ff"}));
  // The pen is solid and black again after the dashed and coloured sides, so later drawing does
  // not inherit their style.
  EXPECT_EQ(canvas.PenStyle(), TPenStyle::Solid);
  EXPECT_EQ(canvas.PenColor(), 0u);
  // Drawing on screen also records an entry in the display list, found by canvas and owner node.
  const tQLTextInfo* recorded = layout.DisplayList.Find(canvas, &owner);
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(BorderPenStyle(1), TPenStyle::Dash);
  EXPECT_EQ(BorderPenStyle(2), TPenStyle::DashDot);
  EXPECT_EQ(BorderPenStyle(3), TPenStyle::Solid);

  quilltest::FakePrinter printer;
  state.Printing = true;
  state.Printer = &printer;
  // Empties the log of the screen part, so that the check below shows that printing leaves the
  // canvas untouched.
  canvas.Calls.clear();
  layout.DrawBorderLine(owner, canvas, state, 0, 0, {1, 2, 3, 4});
  EXPECT_TRUE(canvas.Calls.empty());
  EXPECT_EQ(printer.Calls, (std::vector<std::string>{"line 1,2 3,4"}));
}
