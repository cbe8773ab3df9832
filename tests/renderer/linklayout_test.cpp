/*
 * Lays out links and image-map areas in one centre pane and checks the link data, anchors, colours
 * and clickable regions that result. An init pass attaches TQLXLinkData to the nodes and fills
 * HitAnchors, a calc pass measures, and a draw pass writes its calls to the fixed canvas. The
 * tests read the data from the nodes, the colours from the canvas log and the regions from
 * HotRegions. The fake browser supplies fonts, visited links, linked panes and the link check.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15.

namespace {

// A page with one pane, 400 wide, to which the tests add nodes before they run a pass.
class LinkPage {
 public:
  LinkPage() : layout(browser) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    pane->Data = std::move(data);
    // Colours are stored with blue in the high byte, and the canvas logs them as #rrggbb: 0xFF0000
    // shows up as "#0000ff".
    browser.fonts.Link.Color = 0xFF0000;
    browser.fonts.ActiveLink.Color = 0x008000;
    browser.fonts.VisitedLink.Color = 0x0000FF;
    TCanvasFont font;
    font.Size = 10;
    canvas.SetFont(font);
  }
  // Without a target the attribute is left off altogether, not set to an empty string.
  tQLXDomNode* Link(const char* ref, const char* target = nullptr) {
    tQLXDomNode* link = Element(pane, QLX_LINK, {{QLXA_REF, ref}});
    if (target) SetAttr(link->Attrs, QLXA_TARGET, target);
    return link;
  }
  void Init() { layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, false); }
  // The order matters: init attaches the data, calc measures with it, and drawing uses the
  // measured places.
  void Layout() {
    Init();
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, false);
    Paint();
  }
  void Paint() {
    // Clears the log first, so the tests see the calls of the latest draw pass alone.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 400, false);
  }

  // Must stay above layout, whose constructor is given the browser; members are built in the order
  // they are declared.
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

TEST(LinkLayout, RefCleaning) {
  // Parts that begin with "~" are dropped. A link is dead when nothing is left after that, yet an
  // empty ref stays live. "=value" goes in "~a,name=value" but stays in "a=b", where no part was
  // dropped. The line break in "ab\ncd" is removed.
  struct Case {
    const char* ref;
    const char* href;
    bool live;
  } cases[] = {
      {"a,~b,c", "a,c", true},          {"~a,~b", "", false}, {"~a,name=value", "name", true},
      {"doc.qlx#x", "doc.qlx#x", true}, {"a=b", "a=b", true}, {"ab\ncd", "abcd", true},
      {"a=1,b=2", "a=1,b=2", true},     {"~only", "", false}, {"", "", true},
  };
  for (const Case& c : cases) {
    bool live = false;
    EXPECT_EQ(CleanLinkRef(c.ref, live), c.href) << c.ref;
    EXPECT_EQ(live, c.live) << c.ref;
  }
}

TEST(LinkLayout, LinkDataShapeAndAnchors) {
  LinkPage page;
  tQLXDomNode* first = page.Link("a.qlx", "footnote");
  // The shape is read in any case, and the blank after the first comma in the coordinates does no
  // harm.
  tQLXDomNode* area =
      Element(page.pane, QLX_AREA, {{QLXA_REF, "b"}, {QLXA_SHAPE, "CIRCLE"}, {QLXA_COORDS, "10, 20,5"}});
  // No shape is given, so the four coordinates are read as a rectangle.
  tQLXDomNode* box = Element(page.pane, QLX_AREA, {{QLXA_REF, "c"}, {QLXA_COORDS, "1,2,30,40"}});
  page.Init();

  auto* link = NodeData<TQLXLinkData>(first);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Href, "a.qlx");
  EXPECT_EQ(link->Target, "footnote");
  EXPECT_EQ(link->Shape, 0);
  auto* circle = NodeData<TQLXLinkData>(area);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->Shape, 1);
  EXPECT_EQ(circle->Circle.CenterX(), 10);
  EXPECT_EQ(circle->Circle.CenterY(), 20);
  EXPECT_EQ(circle->Circle.Radius(), 5);
  EXPECT_EQ(circle->Circle.Href, "10");  // the centre and radius sit in the link slots
  EXPECT_EQ(NodeData<TQLXLinkData>(box)->AreaRect, (TRect{1, 2, 30, 40}));

  // Each link's anchor is named by the entries before it.
  ASSERT_EQ(page.layout.HitAnchors.size(), 3u);
  EXPECT_EQ(page.layout.HitAnchors[0].first, "QL7q7Link0");
  EXPECT_EQ(page.layout.HitAnchors[2].first, "QL7q7Link2");
  // HitAnchors holds a bare pointer to an anchor that the link data owns, so the list is valid
  // only as long as that data.
  EXPECT_EQ(page.layout.HitAnchors[0].second, link->Anchor.get());

  // A second init pass replaces the anchors instead of keeping dangling ones.
  page.Init();
  ASSERT_EQ(page.layout.HitAnchors.size(), 3u);
  // The data is fetched from the node again, because the init pass has replaced what the earlier
  // pointer named.
  EXPECT_EQ(page.layout.HitAnchors[0].second, NodeData<TQLXLinkData>(first)->Anchor.get());
}

TEST(LinkLayout, TargetsOfLinkedPanesAndCheckedLinks) {
  LinkPage page;
  // Both targets are listed as linked panes, but only "left" costs its link the link data;
  // "screen" is an exception.
  page.browser.linkedPanes = {"left", "screen"};
  page.browser.linkCheck = [](const std::string& href, const std::string&) { return href != "gone"; };
  tQLXDomNode* elsewhere = page.Link("a", "left");
  tQLXDomNode* screen = page.Link("a", "screen");
  tQLXDomNode* gone = page.Link("gone");
  tQLXDomNode* fine = page.Link("here");
  page.Init();
  EXPECT_EQ(NodeData<TQLXLinkData>(elsewhere), nullptr);
  ASSERT_NE(NodeData<TQLXLinkData>(screen), nullptr);
  // A link that the browser's check refuses keeps its data and is only marked as not live.
  EXPECT_FALSE(NodeData<TQLXLinkData>(gone)->Live);
  EXPECT_TRUE(NodeData<TQLXLinkData>(fine)->Live);
}

TEST(LinkLayout, LinkFontsAndClickableWords) {
  LinkPage page;
  Text(page.pane, "go ");
  Text(page.Link("plain.qlx"), "one");
  Text(page.Link("seen.qlx"), "two");
  // The ref cleans to nothing, so this link is dead: its word keeps the normal colour and gets no
  // region.
  tQLXDomNode* dead = page.Link("~x");
  Text(Element(dead, QLX_U), "three");
  page.browser.visited = {"seen.qlx"};
  page.Layout();

  // Finds the first call that paints the word and returns what follows its last blank, which is
  // the colour.
  auto colourOf = [&](const std::string& word) {
    for (const std::string& call : page.canvas.Calls)
      if (call.find("'" + word) != std::string::npos) return call.substr(call.rfind(' ') + 1);
    return std::string("none");
  };
  EXPECT_EQ(colourOf("one"), "#0000ff");  // link font, blue
  EXPECT_EQ(colourOf("two"), "#ff0000");  // visited font, red
  EXPECT_EQ(colourOf("three"), "#000000");
  EXPECT_TRUE(page.browser.TestCondition("linkaktiv"));
  for (const std::string& call : page.canvas.Calls) EXPECT_EQ(call.rfind("line", 0), std::string::npos) << call;

  // The words of live links are clickable, with the row's height: "go " is 15 wide.
  const auto& regions = page.layout.HotRegions.Regions(page.canvas);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].Rect, (TRect{15, 0, 30, 15}));
  EXPECT_EQ(regions[1].Rect, (TRect{30, 0, 45, 15}));

  // The pointer over a link draws it in the active-link font.
  NodeData<TQLXLinkData>(regions[0].Node)->Active = true;
  page.Paint();
  EXPECT_EQ(colourOf("one"), "#008000");
}

TEST(LinkLayout, AreasAreRegionsRelativeToThePen) {
  LinkPage page;
  Text(page.pane, "ab");
  Element(page.pane, QLX_AREA, {{QLXA_REF, "r"}, {QLXA_COORDS, "0,0,10,20"}});
  Element(page.pane, QLX_AREA, {{QLXA_REF, "c"}, {QLXA_SHAPE, "circle"}, {QLXA_COORDS, "5,6,7"}});
  page.Layout();
  const auto& regions = page.layout.HotRegions.Regions(page.canvas);
  ASSERT_EQ(regions.size(), 2u);
  // "ab" is 10 wide, so the pen stands at x = 10 and 0..10 becomes 10..20. The circle's centre
  // moves from 5 to 15 by the same 10, which shows that the first area took no room.
  EXPECT_EQ(regions[0].Rect, (TRect{10, 0, 20, 20}));
  EXPECT_EQ(regions[1].Kind, 1);
  EXPECT_EQ(regions[1].CenterX, 15);
  EXPECT_EQ(regions[1].CenterY, 6);
  EXPECT_EQ(regions[1].Radius, 7);
}

}  // namespace
