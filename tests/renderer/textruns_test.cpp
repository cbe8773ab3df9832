#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

// Fixed metrics at 8 pt, the canvas default: characters 4 wide (bold 5), rows 13 high.
// Widths below are counted in characters of 4 pixels.

namespace {

struct Row {
  int32_t height, width, items;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.height << "," << row.width << "," << row.items << "}";
}

// A centre pane whose content the text runs lay out.
class PaneLayout {
 public:
  PaneLayout() : layout(browser) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    pane->Data = std::move(data);
  }

  tQLXDomNode* Text(tQLXDomNode* parent, const char* text) { return parent->AddChild(nkText, 0, text); }

  // Init, calc and draw of the pane at the width; the rows measured and the texts painted.
  std::vector<Row> Layout(int32_t width) {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, width, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, width, false);
    std::vector<Row> rows;
    for (const tDRow& row : NodeData<TQLXDcData>(pane)->Rows) rows.push_back({row.Height, row.Width, row.Items});
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0) painted.push_back(call.substr(5, call.rfind('\'') - 4));
    return rows;
  }

  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
  std::vector<std::string> painted;  // "x,y 'text'"
};

}  // namespace

TEST(TextRun, WordsFillRowsUpToTheWidthWithoutTheirTrailingBlank) {
  PaneLayout t;
  t.Text(t.pane, "aaaa bbbb cccc dddd eeee");
  // 80 wide = 20 characters: "aaaa " x 4 is 80 with its last blank, which need not fit.
  EXPECT_EQ(t.Layout(80), (std::vector<Row>{{13, 80, 4}, {13, 16, 1}}));
  std::vector<std::string> expected = {"0,0 'aaaa '", "20,0 'bbbb '", "40,0 'cccc '", "60,0 'dddd '", "0,13 'eeee'"};
  EXPECT_EQ(t.painted, expected);
}

TEST(TextRun, GoldenRowsForHyphensHardSpacesLongWordsAndMixedFonts) {
  struct Case {
    const char* label;
    int32_t width;
    std::function<void(PaneLayout&, tQLXDomNode*)> build;
    std::vector<Row> rows;
    std::vector<std::string> painted;
  } cases[] = {
      {"soft hyphen: the fitting prefix and a hyphen stay, the rest moves on",
       80,
       [](PaneLayout& t, tQLXDomNode* p) { t.Text(p, "aaaa aaaa bbbbbb&shy;cccccc"); },
       {{13, 68, 3}, {13, 24, 1}},
       {"0,0 'aaaa '", "20,0 'aaaa '", "40,0 'bbbbbb-'", "0,13 'cccccc'"}},
      {"a word broken twice is measured as it is painted",
       80,
       [](PaneLayout& t, tQLXDomNode* p) { t.Text(p, "aaaa aaaa bbbbbb&shy;cccccc&shy;dddddddddddddddd"); },
       {{13, 68, 3}, {13, 28, 1}, {13, 64, 1}},
       {"0,0 'aaaa '", "20,0 'aaaa '", "40,0 'bbbbbb-'", "0,13 'cccccc-'", "0,26 'dddddddddddddddd'"}},
      {"a soft hyphen that is not needed disappears",
       200,
       [](PaneLayout& t, tQLXDomNode* p) { t.Text(p, "aaaa bbb&shy;ccc"); },
       {{13, 44, 2}},
       {"0,0 'aaaa '", "20,0 'bbbccc'"}},
      {"a break behind the word-wrap hyphen, no blank added",
       40,
       [](PaneLayout& t, tQLXDomNode* p) { t.Text(p, "aaa well-known"); },
       {{13, 36, 2}, {13, 20, 1}},
       {"0,0 'aaa '", "16,0 'well-'", "0,13 'known'"}},
      {"a hard space joins, is drawn as a blank",
       40,
       [](PaneLayout& t, tQLXDomNode* p) {
         t.Text(p,
                "aaaa\xFF"
                "bbbb cc");
       },
       {{13, 40, 1}, {13, 8, 1}},
       {"0,0 'aaaa bbbb '", "0,13 'cc'"}},
      {"a word longer than the row gets a row of its own, no empty row before",
       40,
       [](PaneLayout& t, tQLXDomNode* p) { t.Text(p, "bbbbbbbbbbbbbbb cc dd"); },
       {{13, 64, 1}, {13, 20, 2}},
       {"0,0 'bbbbbbbbbbbbbbb '", "0,13 'cc '", "12,13 'dd'"}},
      {"a word moves with its bold continuation",
       40,
       [](PaneLayout& t, tQLXDomNode* p) {
         t.Text(p, "aaaa sea");
         t.Text(p->AddChild(nkElement, QLX_B), "side");
         t.Text(p, " x");
       },
       {{13, 20, 1}, {13, 40, 4}},
       {"0,0 'aaaa '", "0,13 'sea'", "12,13 'side'", "32,13 ' '", "36,13 'x'"}},
      {"raised text never starts a row",
       40,
       [](PaneLayout& t, tQLXDomNode* p) {
         t.Text(p, "aaaaaaaaa");
         t.Text(p->AddChild(nkElement, QLX_SUP), "22");
       },
       {{13, 42, 2}},
       {"0,0 'aaaaaaaaa'", "36,-2 '22'"}},
  };
  for (auto& c : cases) {
    PaneLayout fresh;
    c.build(fresh, fresh.pane);
    EXPECT_EQ(fresh.Layout(c.width), c.rows) << c.label;
    EXPECT_EQ(fresh.painted, c.painted) << c.label;
  }
}
