/*
 * Lays out lists on a canvas with fixed metrics and checks column widths, row heights and the
 * places where words are painted. A list is split into a bullet column and a text column, and each
 * child of the list gets one entry in the Rows of its TQLXListData. The tests build a tree through
 * ListPane, run the init, calc and draw passes, then compare the measured data with the canvas
 * log. The last test checks the two predicates that look for row and item children.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

// Fixed metrics at 8 pt: characters 4 wide, rows 13 high.

namespace {

// A pane with one list at a time. List must be called before Item, which adds to the list made
// last.
class ListPane {
 public:
  explicit ListPane(int32_t width = 400) : layout(browser), width_(width) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    // The same width goes into the view and into each pass, so percentages and wrapping are based
    // on one number.
    data->ViewRect = {0, 0, width, 1000};
    pane->Data = std::move(data);
  }

  tQLXDomNode* Element(tQLXDomNode* parent, uint16_t code) { return parent->AddChild(nkElement, code); }
  tQLXDomNode* List(std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
    list = Element(pane, QLX_LIST);
    for (const auto& [attr, value] : attrs) SetAttr(list->Attrs, attr, value);
    return list;
  }
  // An item with a dot and a text part; an empty string leaves the part out.
  tQLXDomNode* Item(const char* dot, const char* text) {
    tQLXDomNode* item = Element(list, QLX_LI);
    if (*dot) Element(item, QLX_LIDOT)->AddChild(nkText, 0, dot);
    if (*text) Element(item, QLX_LITEXT)->AddChild(nkText, 0, text);
    return item;
  }

  // Init attaches the data, calc measures, and the log is cleared so that it holds the draw pass
  // alone.
  void Layout() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, width_, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, width_, false);
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width_, false);
  }
  std::vector<std::string> Painted() const {
    std::vector<std::string> texts;
    // Keeps the part from the position up to the closing quote: a call that starts "text 0,0 '*'"
    // gives "0,0 '*'". What follows the quote is cut off.
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(5, call.rfind('\'') - 4));
    return texts;
  }
  std::vector<int32_t> ItemHeights() const {
    std::vector<int32_t> heights;
    // Needs an earlier init pass, since the rows live in the data attached to the list.
    for (const tDRow& row : NodeData<TQLXListData>(list)->Rows) heights.push_back(row.Height);
    return heights;
  }

  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
  tQLXDomNode* list = nullptr;

 private:
  int32_t width_;
};

}  // namespace

TEST(ListLayout, TheAutomaticDotColumnIsFiveWiderThanTheWidestBullet) {
  ListPane t;
  t.List();
  t.Item("*", "aaaa bbbb");
  t.Item("10.", "cccc");
  t.Layout();
  const auto* data = NodeData<TQLXListData>(t.list);
  // "10." is the widest bullet: 3 characters of 4 are 12, plus 5 makes 17. The text gets the
  // remaining 383.
  EXPECT_EQ(data->DotWidth, 12 + 5);
  EXPECT_EQ(data->TextWidth, 400 - 17);
  EXPECT_EQ(t.ItemHeights(), (std::vector<int32_t>{13, 13}));
  // TRect serves only to compare four numbers at once; the last two are a width and a height, not
  // a right and bottom edge.
  EXPECT_EQ((TRect{data->Left, data->Top, data->Width, data->Height}), (TRect{0, 0, 400, 26}));
  EXPECT_EQ(t.Painted(),
            (std::vector<std::string>{"0,0 '*'", "17,0 'aaaa '", "37,0 'bbbb'", "0,13 '10.'", "17,13 'cccc'"}));
  const tDRow& own = NodeData<TQLXDcData>(t.pane)->Rows.at(0);
  // The whole list counts as one row of the pane, as high as its two items: 2 * 13.
  EXPECT_EQ(own.Height, 26);
}

TEST(ListLayout, ColumnWidthsInPercentOfThePaneWidth) {
  struct Case {
    const char* colwidth;
    int32_t paneWidth;
    int32_t dotWidth;
  } cases[] = {
      {"10,90", 400, 40},  // the second value is ignored
      {"5", 410, 20},      // 20.5 rounds to even
      {"15", 410, 62},     // 61.5 rounds to even
      {"", 400, 4 + 5},    // automatic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colwidth);
    ListPane t(c.paneWidth);
    t.List({{QLXA_COLWIDTH, c.colwidth}});
    t.Item("*", "aaaa");
    t.Layout();
    EXPECT_EQ(NodeData<TQLXListData>(t.list)->DotWidth, c.dotWidth);
    // The text starts exactly where the bullet column ends, whether its width was given or worked
    // out.
    EXPECT_EQ(t.Painted(), (std::vector<std::string>{"0,0 '*'", std::to_string(c.dotWidth) + ",0 'aaaa'"}));
  }
}

TEST(ListLayout, ItemHeightsFollowTheTallerPartAndOtherChildrenTakeNoRoom) {
  ListPane t;
  t.List();
  // Built by hand, since Item puts only a single text into the bullet. The break makes the bullet
  // two lines high, 26, against 13 for the text.
  tQLXDomNode* tall = t.Element(t.list, QLX_LI);
  tQLXDomNode* dot = t.Element(tall, QLX_LIDOT);
  dot->AddChild(nkText, 0, "*");
  t.Element(dot, QLX_BR);
  dot->AddChild(nkText, 0, "*");
  t.Element(tall, QLX_LITEXT)->AddChild(nkText, 0, "aaaa");
  t.list->AddChild(nkText, 0, "stray");
  t.Item("-",
         "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss "
         "tttt uuuu vvvv");
  t.Layout();
  // The last text needs 22 words of 20 in a 391 wide column: two rows.
  EXPECT_EQ(t.ItemHeights(), (std::vector<int32_t>{26, 0, 26}));
  EXPECT_EQ(NodeData<TQLXListData>(t.list)->Height, 52);
}

TEST(ListLayout, MarginsArePixelsAndWhatFollowsIsPaintedWhereItWasMeasured) {
  ListPane t;
  t.List({{QLXA_MARGIN_LEFT, "10%"}, {QLXA_MARGIN_TOP, "4"}, {QLXA_MARGIN_BOTTOM, "6"}, {QLXA_MARGIN_RIGHT, "2"}});
  t.Item("*", "aaaa");
  t.Element(t.pane, QLX_P)->AddChild(nkText, 0, "zzzz");
  t.Layout();
  const auto* data = NodeData<TQLXListData>(t.list);
  // The "%" in "10%" is ignored, so the left margin is 10 pixels. The width is 400 - 10 - 2 = 388,
  // and the height of 19 is one row of 13 plus the bottom margin of 6. The next paragraph
  // therefore starts at 4 + 19 = 23.
  EXPECT_EQ((TRect{data->Left, data->Top, data->Width, data->Height}), (TRect{10, 4, 388, 19}));
  EXPECT_EQ(t.Painted(), (std::vector<std::string>{"10,4 '*'", "19,4 'aaaa'", "0,23 'zzzz'"}));
}

TEST(ListLayout, BackgroundsAndTheTableFramesSwitch) {
  ListPane t;
  t.List({{QLXA_BGCOLOR, "#0000FF"}});
  t.Item("*", "aaaa");
  t.Layout();
  std::vector<std::string> fills;
  for (const std::string& call : t.canvas.Calls)
    if (call.rfind("fill", 0) == 0) fills.push_back(call);
  EXPECT_EQ(fills, (std::vector<std::string>{"fill 0,0 400,13 #0000ff"}));

  // The switch is read by the passes, so the same page can be laid out again with it on.
  t.layout.DebugFrameTables = true;
  t.Layout();
  std::vector<std::string> frames;
  for (const std::string& call : t.canvas.Calls)
    if (call.rfind("rect", 0) == 0 || call.rfind("fill", 0) == 0) frames.push_back(call.substr(0, call.rfind(' ')));
  // Outermost is the list's frame, one pixel outside its box, then the bullet column of 4 + 5 = 9
  // and the text column up to 400. Cutting at the last blank takes the colour off a fill but
  // leaves it on a rect, whose entry has one more field.
  EXPECT_EQ(frames, (std::vector<std::string>{"fill 0,0 400,13", "rect -1,-1 401,14 #0000ff", "rect 0,0 9,13 #00ff00",
                                              "rect 9,0 400,13 #008000"}));
}

TEST(ListLayout, ItemPartsAreLaidOutAsListItems) {
  ListPane t;
  t.List();
  t.Item("*", "aaaa");
  // The init pass alone is enough, as it is the one that attaches the data.
  t.layout.RenderPaintBox(t.canvas, t.pane, false, true, nullptr, 400, false);
  tQLXDomNode* item = t.list->Children[0].get();
  EXPECT_NE(NodeData<TQLXLiDotData>(item->Children[0].get()), nullptr);
  EXPECT_NE(NodeData<TQLXLiTextData>(item->Children[1].get()), nullptr);
}

TEST(ListPredicates, RowAndItemChildren) {
  tQLXDomNode root;
  // The references stay good while siblings are added, because a parent holds its children by
  // pointer.
  tQLXDomNode& table = *root.AddChild(nkElement, QLX_TABLE);
  tQLXDomNode& list = *root.AddChild(nkElement, QLX_LIST);
  tQLXDomNode& empty = *root.AddChild(nkElement, QLX_LIST);
  EXPECT_FALSE(HasRowChild(nullptr));
  EXPECT_FALSE(HasListItemChild(nullptr));
  EXPECT_FALSE(HasRowChild(&empty));
  EXPECT_FALSE(HasListItemChild(&empty));
  // A text node that merely reads "TR" or "LI" must not count; the element's code decides.
  table.AddChild(nkText, 0, "TR");
  list.AddChild(nkText, 0, "LI");
  EXPECT_FALSE(HasRowChild(&table));
  EXPECT_FALSE(HasListItemChild(&list));
  // A fixed row counts as a row just like a normal one.
  table.AddChild(nkElement, QLX_TRFIXED);
  list.AddChild(nkElement, QLX_LI);
  EXPECT_TRUE(HasRowChild(&table));
  EXPECT_TRUE(HasListItemChild(&list));
  EXPECT_FALSE(HasListItemChild(&table));
}
