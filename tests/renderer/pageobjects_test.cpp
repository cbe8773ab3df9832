/*
 * Exercises the controls that sit in a page's text flow, at two levels. The PageObjects tests
 * prepare, measure, click and paint a control directly on a fake window. The ObjectLayout tests
 * build a small node tree, run the layout passes over it and then compare the sizes kept in the
 * node's data with the boxes that reached the fake windows. Controls own their windows, while the
 * tests hold raw pointers to them, so such a pointer is good only as long as the control or its
 * node lives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/pageobjects.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15. " 1 " is 15 wide, " 10 " 20,
// " <<< " and " >>> " 25.

namespace {

// Keeps what a control sets on its window so that a test can read it back.
struct FakeWindow : IObjectWindow {
  TCanvas& Canvas() override { return canvas; }
  void SetVisible(bool visible) override { shown = visible; }
  bool Visible() const override { return shown; }
  void SetBounds(const TRect& box) override { bounds = box; }
  TRect Bounds() const override { return bounds; }
  // Only counts and paints nothing, so a test that wants to see the effect of a click has to call
  // Paint itself.
  void Repaint() override { ++repaints; }
  void SetHandCursor() override { hand = true; }
  quilltest::FixedCanvas canvas;
  bool shown = false;
  TRect bounds;
  int repaints = 0;
  bool hand = false;
};

// The box starts as the picture's own size at 0,0, and SetBounds replaces it with the one the
// layout chose.
struct FakeSvg : ISvgObject {
  FakeSvg(int32_t w, int32_t h) : bounds{0, 0, w, h} {}
  TCanvas& Canvas() override { return canvas; }
  void SetVisible(bool visible) override { shown = visible; }
  bool Visible() const override { return shown; }
  void SetBounds(const TRect& box) override { bounds = box; }
  TRect Bounds() const override { return bounds; }
  void Repaint() override {}
  void SetHandCursor() override {}
  void SetActions(const std::vector<std::string>& lines) override { actions = lines; }
  quilltest::FixedCanvas canvas;
  bool shown = false;
  TRect bounds;
  std::vector<std::string> actions;
};

// Hands each new window to its caller and keeps a raw pointer in order of creation, so windows[0]
// belongs to the first object that asked for one.
struct FakeWindows : IObjectWindows {
  std::unique_ptr<IObjectWindow> NewPageObjectWindow(const TLayoutOwner*, TPageObject&) override {
    auto window = std::make_unique<FakeWindow>();
    TCanvasFont font;
    font.Size = 10;
    // The fixed metrics quoted above hold at 10 points, so the font is set before a control can
    // measure with this canvas.
    window->canvas.SetFont(font);
    windows.push_back(window.get());
    return window;
  }
  std::unique_ptr<ISvgObject> NewSvgObject(const TLayoutOwner*, const std::string& name,
                                           const HBArray& bytes) override {
    // The name is noted before the bytes are looked at, so svgNames also lists pictures that were
    // then refused with a null result.
    svgNames.push_back(name);
    if (std::string(bytes.begin(), bytes.end()) != "<svg/>") return nullptr;
    auto svg = std::make_unique<FakeSvg>(200, 100);
    svgs.push_back(svg.get());
    return svg;
  }
  void AddPageBreakLabel(TPageObject& label) override { labels.push_back(&label); }
  std::vector<FakeWindow*> windows;
  std::vector<FakeSvg*> svgs;
  std::vector<std::string> svgNames;
  std::vector<TPageObject*> labels;
};

// A navigator on its own window, measured as the layout's calc pass measures it.
struct Navigator {
  // The result numbers go into the browser before Prepare, which works out the pages from them.
  // MaxWidth comes between Prepare and Measure, so the split into windows of pages happens in
  // Measure alone.
  Navigator(int32_t count, int32_t start, int32_t maxWidth) : jump(browser) {
    browser.resultCount = count;
    browser.resultStart = start;
    browser.resultPageSize = 10;
    browser.resultPageEvent = true;
    auto w = std::make_unique<FakeWindow>();
    window = w.get();
    jump.Window = std::move(w);
    jump.PageEvent = true;
    jump.Prepare();  // as the init pass: no maximum width yet
    jump.MaxWidth = maxWidth;
    jump.Measure();
  }
  // Entries are indexed by page number less one and end with the last page laid out, so the tail
  // from FirstShown is the window on show: FirstShown 5 starts with page 6.
  std::vector<int32_t> Shown() const {
    std::vector<int32_t> pages;
    for (size_t i = static_cast<size_t>(jump.FirstShown); i < jump.Entries.size(); ++i)
      pages.push_back(static_cast<int32_t>(i) + 1);
    return pages;
  }
  // Paints afresh and searches only that paint, discarding earlier calls. The quotes around the
  // text force a match on the whole string, so " 1 " is not found inside a longer one.
  bool Painted(const std::string& text) {
    window->canvas.Calls.clear();
    jump.Paint(window->canvas);
    for (const std::string& call : window->canvas.Calls)
      if (call.find("'" + text + "'") != std::string::npos) return true;
    return false;
  }
  // Declared before the navigator, which is built on a reference to it: members are constructed in
  // this order and destroyed in reverse.
  quilltest::FakeBrowser browser;
  TSiteListJump jump;
  FakeWindow* window;
};

TEST(PageObjects, NavigatorOffersOnePageForEachStartedPageOfResults) {
  struct Case {
    int32_t count;
    size_t pages;
    int32_t width;  // pages 1..9 are 15 wide, from 10 on 20, plus 20
  } cases[] = {{95, 10, 9 * 15 + 20 + 20}, {100, 10, 9 * 15 + 20 + 20}, {101, 11, 9 * 15 + 2 * 20 + 20}, {0, 0, 20}};
  for (const Case& c : cases) {
    // The limit of 1000 is far above the widest case, 9 * 15 + 2 * 20 + 20 = 195, so nothing has
    // to be split and neither arrow appears.
    Navigator n(c.count, 0, 1000);
    EXPECT_EQ(n.jump.Entries.size(), c.pages) << c.count;
    EXPECT_FALSE(n.jump.More) << c.count;
    EXPECT_EQ(n.jump.Width(), c.width) << c.count;
    EXPECT_EQ(n.jump.Height(), 15 + 3) << c.count;
    EXPECT_FALSE(n.Painted(" >>> ")) << c.count;
    EXPECT_FALSE(n.Painted(" <<< ")) << c.count;
  }
}

TEST(PageObjects, NarrowNavigatorPagesThroughWindowsOfPages) {
  // Entries stop once x + 25 + 22 reaches 120: after page 5 (x = 75).
  Navigator n(95, 0, 120);
  EXPECT_EQ(n.Shown(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(n.jump.More);
  EXPECT_EQ(n.jump.MoreX, 75);
  // The pages end at 75, " >>> " takes 25 and the margin 20, which fills the limit of 120 exactly.
  EXPECT_EQ(n.jump.Width(), 75 + 25 + 20);
  EXPECT_TRUE(n.jump.Entries[0].Current);
  EXPECT_TRUE(n.Painted(" >>> "));
  EXPECT_FALSE(n.Painted(" <<< "));

  n.jump.MouseUp(n.jump.MoreX + 3, 5);  // right of the last entry: the next window
  EXPECT_EQ(n.jump.FirstShown, 5);
  EXPECT_EQ(n.jump.ShownCount, 5);
  EXPECT_EQ(n.Shown().front(), 6);
  EXPECT_TRUE(n.Painted(" <<< "));
  // Moving between windows of pages is the navigator's own affair; the browser is asked for
  // results only when a page itself is clicked.
  EXPECT_TRUE(n.browser.resultPages.empty());

  n.jump.MouseUp(3, 5);  // on " <<< ": the window before
  EXPECT_EQ(n.jump.FirstShown, 0);
  EXPECT_EQ(n.Shown().front(), 1);
}

TEST(PageObjects, FirstLayoutShowsTheWindowWithTheCurrentPage) {
  Navigator n(95, 70, 120);  // page 8 is current
  // At this width the first window ends with page 5, so page 8 is reachable only if the first
  // measuring already moves on to a later window.
  EXPECT_GT(n.jump.FirstShown, 0);
  const std::vector<int32_t> shown = n.Shown();
  EXPECT_NE(std::find(shown.begin(), shown.end(), 8), shown.end());
  // Index 7 is page 8 although the window starts later: the entries of skipped pages stay in the
  // list, which keeps index and page number in step.
  EXPECT_TRUE(n.jump.Entries[7].Current);
  EXPECT_TRUE(n.Painted(" <<< "));
}

TEST(PageObjects, NavigatorClickChoosesThePageItLandsOn) {
  Navigator n(95, 0, 1000);
  n.jump.MouseUp(n.jump.Entries[2].X + 4, 5);  // on " 3 "
  // The browser gets the zero-based number of the first result, not the page number: page 3 at 10
  // results a page starts at 2 * 10 = 20.
  EXPECT_EQ(n.browser.resultPages, (std::vector<int32_t>{20}));
  n.jump.MouseUp(n.jump.Entries[0].X + 4, 5);  // on the current page: stays
  EXPECT_EQ(n.browser.resultPages.size(), 1u);

  n.jump.PageEvent = false;  // without a result-page event clicks do nothing
  n.jump.MouseUp(n.jump.Entries[4].X + 4, 5);
  EXPECT_EQ(n.browser.resultPages.size(), 1u);
}

TEST(PageObjects, NavigatorPaintsCurrentAndVisitedPagesWithoutAndWithUnderline) {
  Navigator n(30, 10, 1000);  // page 2 current
  n.window->bounds = {0, 0, n.jump.Width(), n.jump.Height()};
  n.window->canvas.Calls.clear();
  n.jump.Paint(n.window->canvas);
  int lines = 0;
  // Counts only calls that begin with "line", so a text call that happens to contain the word
  // doesn't count as an underline.
  for (const std::string& call : n.window->canvas.Calls)
    if (call.rfind("line", 0) == 0) ++lines;
  EXPECT_EQ(lines, 2);  // pages 1 and 3; the current page 2 has none
  // No click came before, so preparing or painting the navigator is enough to mark an entry as
  // visited.
  EXPECT_TRUE(n.jump.Visited[1]);
}

TEST(PageObjects, HitCountShowsTheResultCount) {
  quilltest::FakeBrowser browser;
  browser.resultCount = 1234;
  TSiteListCount count(browser);
  auto w = std::make_unique<FakeWindow>();
  FakeWindow* window = w.get();
  count.Window = std::move(w);
  count.Font.Size = 10;
  count.Prepare();
  EXPECT_EQ(count.Width(), 4 * 5);
  EXPECT_EQ(count.Height(), 15 + 3);
  window->shown = true;
  count.Paint(window->canvas);
  ASSERT_FALSE(window->canvas.Calls.empty());
  // The text is drawn at y 3, so the 3 pixels that the height has beyond the text's 15 lie above
  // it.
  EXPECT_NE(window->canvas.Calls.back().find("0,3 '1234'"), std::string::npos) << window->canvas.Calls.back();
}

TEST(PageObjects, PageBreakLabelSizeAndShortening) {
  quilltest::FakeBrowser browser;
  TPageBrkNumber label(browser);
  auto w = std::make_unique<FakeWindow>();
  label.Window = std::move(w);
  label.Font.Size = 8;  // measured at 10 points whatever the canvas font
  label.Prepare();
  EXPECT_EQ(label.Width(), 0);
  // The height comes from a fixed sample and not from the label's text, so an empty label has no
  // width but still its full height.
  EXPECT_EQ(label.Height(), 15 + 3);  // "*_g"
  label.Text = "Seite 12";
  label.Measure();
  EXPECT_EQ(label.Width(), 8 * 5);

  // Measures 5 a character like the canvas. "Seite 123" is 45 wide and too long for 40, while
  // "Seite..." is exactly 40 and fits. "Seite 12 &amp;" would be 70 undecoded and get cut at 60,
  // but decoded it is only 50.
  auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 5; };
  struct Case {
    const char* text;
    int32_t width;
    const char* shown;
  } cases[] = {
      {"Seite 12", 40, "Seite 12"},               // fits
      {"Seite 123", 40, "Seite..."},              // shortened, trimmed, "..."
      {"Seite 12 &xyzq;", 70, "Seite 12..."},     // an entity that stays goes as a whole
      {"Seite 12 &amp;", 60, "Seite 12 &"},       // decoded first: it fits
      {"Seite 123", 10, "Seite 123"},             // a control of 10 pixels or less is not shortened
  };
  for (const Case& c : cases) EXPECT_EQ(FitPageBreakText(c.text, c.width, width), c.shown) << c.text;
}

// The OBJECT builder in the walker's three passes.
class ObjectPage {
 public:
  // The pane of 600 by 400 is what percentage sizes are taken from. The book holds one picture
  // that the fake factory accepts and one whose bytes it refuses.
  ObjectPage() : layout(browser) {
    browser.objectWindows = &windows;
    browser.resultCount = 42;
    browser.resultPageSize = 10;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 600, 400};
    data->Height = 400;
    pane->Data = std::move(data);
    TCanvasFont font;
    font.Size = 10;
    canvas.SetFont(font);
    browser.bookBytes["bild.svg"] = "<svg/>";
    browser.bookBytes["kaputt.svg"] = "<nein>";
  }
  tQLXDomNode* Object(std::initializer_list<std::pair<uint16_t, std::string>> attrs, tQLXDomNode* parent = nullptr) {
    tQLXDomNode* node = Element(parent ? parent : pane, QLX_OBJECT);
    for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
    return node;
  }
  // Runs init, calc and draw in that order, since the controls made by the first pass are measured
  // by the second and placed by the third. RenderPaintBox takes its calc flag before its init
  // flag, the reverse of LayoutNodes, so (false, true) means init here but calc there.
  void Layout() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 600, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 600, false);
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 600, false);
  }
  // For use after a layout pass: Object only sets attributes, and the data is attached to the node
  // when the layout reaches it.
  static TQLXObjectData& Data(tQLXDomNode* node) {
    auto* data = NodeData<TQLXObjectData>(node);
    EXPECT_NE(data, nullptr);
    return *data;
  }
  // The order of these members matters when they are destroyed. The node tree goes first and takes
  // the controls in its data with it, while the layout, the window factory and the browser they
  // were made with still exist.
  quilltest::FakeBrowser browser;
  FakeWindows windows;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

TEST(ObjectLayout, PageObjectsArePlacedInTheFlowLikeWords) {
  ObjectPage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  Text(p, "Treffer:");
  // TYPE and VALUE are written in different case here and in the next object, and both still get
  // their control: the names compare without case.
  tQLXDomNode* count = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "SiteListCount"}}, p);
  tQLXDomNode* jump = page.Object({{QLXA_TYPE, "Browser"}, {QLXA_VALUE, "sitelistjump"}}, p);
  page.Layout();
  ASSERT_EQ(page.windows.windows.size(), 2u);
  FakeWindow* countWindow = page.windows.windows[0];
  FakeWindow* jumpWindow = page.windows.windows[1];
  EXPECT_TRUE(countWindow->shown);
  EXPECT_TRUE(jumpWindow->shown);
  EXPECT_TRUE(countWindow->hand);
  const TQLXObjectData& c = ObjectPage::Data(count);
  const TQLXObjectData& j = ObjectPage::Data(jump);
  EXPECT_EQ(c.Width, 2 * 5);  // "42"
  EXPECT_EQ(c.Height, 15 + 3);
  EXPECT_EQ(j.Left, c.Left + c.Width);  // the navigator follows on the row
  EXPECT_EQ(j.Top, c.Top);
  EXPECT_EQ(jumpWindow->bounds.Left, j.Left);
  // 42 results at 10 a page start 5 pages, all with one digit and so 15 wide each.
  EXPECT_EQ(jumpWindow->bounds.Width(), 5 * 15 + 20);  // pages 1 to 5
  // The count sits on the bottom of its row (draw pass).
  EXPECT_EQ(countWindow->bounds.Bottom, c.Top + std::max(c.Height, j.Height));
}

TEST(ObjectLayout, NothingIsMadeForPrintingOrCopying) {
  // Each condition gets a fresh page, so a window made under the first can't be mistaken for one
  // made under the second.
  for (const char* condition : {"Print", "Copy"}) {
    ObjectPage page;
    page.browser.SetCondition(condition);
    tQLXDomNode* node = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "sitelistjump"}});
    page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "svg"}, {QLXA_SRC, "bild.svg"}});
    page.Layout();
    EXPECT_TRUE(page.windows.windows.empty()) << condition;
    EXPECT_TRUE(page.windows.svgs.empty()) << condition;
    // The node still gets its data, only without a control, so code that reads Control has to
    // expect null.
    EXPECT_EQ(ObjectPage::Data(node).Control, nullptr) << condition;
  }
  ObjectPage printed;
  printed.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "sitelistcount"}});
  // No condition is set this time; the last argument alone says that the page is printed. The init
  // pass is enough for the check because windows are created there.
  printed.layout.RenderPaintBox(printed.canvas, printed.pane, false, true, nullptr, 600, true);
  EXPECT_TRUE(printed.windows.windows.empty());
}

TEST(ObjectLayout, SvgPercentSizesKeepTheAspect) {
  struct Case {
    const char* width;
    const char* height;
    int32_t w, h;
  } cases[] = {
      {"50%", "", 300, 150},    // half of the 600 left in the row, aspect 2:1
      {"", "50%", 400, 200},    // half of the 400 left below, aspect kept
      {"", "", 200, 100},       // the picture's own size
      {"120", "80", 200, 100},  // pixels are the picture's business
  };
  for (const Case& c : cases) {
    ObjectPage page;
    // An empty WIDTH or HEIGHT counts as not given. SRC is written in mixed case, and the name is
    // kept in lower case, which is how the book lists it.
    tQLXDomNode* node = page.Object(
        {{QLXA_TYPE, "browser"}, {QLXA_VALUE, "svg"}, {QLXA_SRC, "Bild.SVG"}, {QLXA_WIDTH, c.width}, {QLXA_HEIGHT, c.height}});
    page.Layout();
    ASSERT_EQ(page.windows.svgs.size(), 1u);
    EXPECT_EQ(ObjectPage::Data(node).Source, "bild.svg");
    EXPECT_EQ(page.windows.svgs[0]->bounds.Width(), c.w) << c.width << c.height;
    EXPECT_EQ(page.windows.svgs[0]->bounds.Height(), c.h) << c.width << c.height;
    EXPECT_TRUE(page.windows.svgs[0]->shown);
  }
}

TEST(ObjectLayout, ParametersFromAnyDepthAndPicturesOnlyFromTheBook) {
  ObjectPage page;
  tQLXDomNode* node = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "svg"}, {QLXA_SRC, "bild.svg"}});
  auto param = [](tQLXDomNode* parent, const char* name, const char* value) {
    tQLXDomNode* p = Element(parent, QLX_PARAM);
    SetAttr(p->Attrs, QLXA_NAME, name);
    SetAttr(p->Attrs, QLXA_VALUE, value);
    return p;
  };
  // Each parameter becomes a line of name, equals sign and value, in document order. The one
  // nested in P and B counts like a direct child, and the one with an empty value is left out.
  param(node, "OnClick(a,b)", "func_link(x)");
  tQLXDomNode* group = Element(node, QLX_P);
  param(Element(group, QLX_B), "OnClick(c)", "func_setfilter('c')");
  param(node, "leer", "");
  // These two fail at different points: the first is in the book but its bytes are refused by the
  // factory, the second is not in the book.
  page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "svg"}, {QLXA_SRC, "kaputt.svg"}});
  page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "svg"}, {QLXA_SRC, "fehlt.svg"}});
  page.Layout();
  ASSERT_EQ(page.windows.svgs.size(), 1u);
  EXPECT_EQ(page.windows.svgs[0]->actions,
            (std::vector<std::string>{"OnClick(a,b)=func_link(x)", "OnClick(c)=func_setfilter('c')"}));
  // A name the book lacks is not asked for at all; bytes that are no picture give nothing.
  EXPECT_EQ(page.windows.svgNames, (std::vector<std::string>{"bild.svg", "kaputt.svg"}));
  // Both that cannot be shown go to the outside-file event, marked with "!".
  EXPECT_EQ(page.browser.externalFiles, (std::vector<std::string>{"!kaputt.svg", "!fehlt.svg"}));
}

TEST(ObjectLayout, PageBreakLabelWidthFromPercentOfTheRestOfTheRow) {
  ObjectPage page;
  tQLXDomNode* node = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "pagebrknumber"}, {QLXA_WIDTH, "30%"}});
  tQLXDomNode* plain = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "pagebrknumber"}});
  page.Layout();
  // Three passes ran over two labels, so each was announced once and not again in every pass.
  EXPECT_EQ(page.windows.labels.size(), 2u);
  EXPECT_EQ(ObjectPage::Data(node).Width, 180);  // 30 % of 600
  EXPECT_EQ(ObjectPage::Data(plain).Width, 0);   // empty text
  EXPECT_EQ(ObjectPage::Data(plain).Left, 180);
}

// A page-break label with WIDTH in pixels keeps that width whatever its text measures, so
// what follows it on the row starts behind it.
TEST(ObjectLayout, PageBreakLabelKeepsItsWidthInPixels) {
  ObjectPage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  tQLXDomNode* label = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "pagebrknumber"}, {QLXA_WIDTH, "120"}}, p);
  tQLXDomNode* count = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "sitelistcount"}}, p);
  page.Layout();
  // The label's text is empty and would measure 0, so the 120 can only come from the attribute.
  EXPECT_EQ(ObjectPage::Data(label).Width, 120);
  EXPECT_EQ(ObjectPage::Data(count).Left, ObjectPage::Data(label).Left + 120);
  ASSERT_EQ(page.windows.windows.size(), 2u);
  EXPECT_EQ(page.windows.windows[0]->bounds.Width(), 120);
}

// At each paint the page-break label takes the brush and font of the text around it.
TEST(ObjectLayout, PageBreakLabelTakesTheCanvasBrushAndFontWhenDrawn) {
  ObjectPage page;
  tQLXDomNode* node = page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, "pagebrknumber"}});
  page.Layout();
  auto* label = dynamic_cast<TPageBrkNumber*>(ObjectPage::Data(node).Control.get());
  ASSERT_NE(label, nullptr);
  // Brush and font change after the layout is complete, so they can reach the label only through
  // the extra draw pass below, which neither creates nor measures anything.
  page.canvas.SetBrushColor(0x00E0F0);
  TCanvasFont font = page.canvas.Font();
  font.Size = 14;
  font.Color = 0x0000C0;
  page.canvas.SetFont(font);
  page.layout.RenderPaintBox(page.canvas, page.pane, false, false, nullptr, 600, false);
  EXPECT_EQ(label->BrushColor, 0x00E0F0u);
  EXPECT_EQ(label->Font.Size, 14);
  EXPECT_EQ(label->Font.Color, 0x0000C0u);
}

// An object cannot be broken: its width is the least width of the content that holds it
// (what a table cell's column is measured by), as a picture's is.
TEST(ObjectLayout, AnObjectsWidthIsTheLeastWidthOfItsContent) {
  struct Case {
    const char* value;
    const char* width;
    int32_t least;
  } cases[] = {{"svg", "", 200}, {"pagebrknumber", "120", 120}, {"sitelistcount", "", 10}};
  for (const Case& c : cases) {
    ObjectPage page;
    page.Object({{QLXA_TYPE, "browser"}, {QLXA_VALUE, c.value}, {QLXA_SRC, "bild.svg"}, {QLXA_WIDTH, c.width}});
    // Only the init pass goes through RenderPaintBox. The calc pass is then walked by hand with a
    // state of the test's own, because the measured widths are read from that state afterwards.
    page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 600, false);
    tPATTRsize state;
    // Repeats the pane's size from the fixture, and ResetRows gives the walk a row to start on.
    state.AreaWidth = state.RowWidth = state.PaneWidth = 600;
    state.PaneHeight = 400;
    ResetRows(state);
    page.layout.LayoutNodes(page.canvas, page.pane->Children, nullptr, state, false, true);
    // The count is the smallest case: "42" has two digits of 5, so 10.
    EXPECT_EQ(state.RunWidth, c.least) << c.value;
    EXPECT_EQ(state.MaxRight, c.least) << c.value;
  }
}

TEST(ObjectLayout, PlugInObjectsLayOutNothingWithoutAPicture) {
  ObjectPage page;
  tQLXDomNode* node = page.Object({{QLXA_TYPE, "qlextern"}, {QLXA_VALUE, "bild.so"}, {QLXA_SRC, "x"}});
  Text(page.pane, "danach");
  page.Layout();
  const TQLXObjectData& data = ObjectPage::Data(node);
  // The picture node is held by the object's data and not by its child list, so a walk over the
  // children doesn't meet it. Its Parent still points to the object, which ties it to its place in
  // the tree.
  ASSERT_NE(data.ImageNode, nullptr);
  EXPECT_EQ(data.ImageNode->Code, QLX_IMAGE);
  EXPECT_EQ(data.ImageNode->Parent, node);
  EXPECT_TRUE(node->Children.empty());
  EXPECT_EQ(NodeData<TQLXImageData>(data.ImageNode.get())->Source, "object");
  EXPECT_TRUE(page.windows.windows.empty());
}

}  // namespace
