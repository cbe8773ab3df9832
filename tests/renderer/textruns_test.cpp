#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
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
      {"the rest of a cut word moves with its bold continuation",
       48,
       [](PaneLayout& t, tQLXDomNode* p) {
         t.Text(p, "aaaa bbb&shy;ccc");
         t.Text(p->AddChild(nkElement, QLX_B), "dd");
       },
       {{13, 36, 2}, {13, 22, 2}},
       {"0,0 'aaaa '", "20,0 'bbb-'", "0,13 'ccc'", "12,13 'dd'"}},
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

// A word many rows long: the first row takes the syllables that fit; from then on the rest
// no longer fits behind a full row, so its first syllable is hyphenated there, breaks, and
// the row takes one more; the last rest that fits whole loses its soft hyphens. The rest is
// tried by its beginnings once it is longer than a row could hold, which must not change
// where it breaks.
TEST(TextRun, ALongWordWithSoftHyphensBreaksRowByRow) {
  PaneLayout t;
  std::string word;
  for (int i = 0; i < 100; ++i) word += "abcdefgh&shy;";
  word += "end";
  t.Text(t.pane, word.c_str());
  // 80 wide = 20 characters: two syllables and a hyphen (17) fit the first row; each row
  // after it holds two hyphened syllables (18); the last "abcdefgh-" and "abcdefghend".
  std::vector<Row> rows{{13, 68, 1}};
  rows.insert(rows.end(), 48, Row{13, 72, 2});
  rows.push_back({13, 80, 2});
  EXPECT_EQ(t.Layout(80), rows);
  ASSERT_EQ(t.painted.size(), 99u);
  EXPECT_EQ(t.painted[0], "0,0 'abcdefghabcdefgh-'");
  for (size_t row = 1; row < 49; ++row) {
    EXPECT_EQ(t.painted[2 * row - 1], "0," + std::to_string(13 * row) + " 'abcdefgh-'") << row;
    EXPECT_EQ(t.painted[2 * row], "36," + std::to_string(13 * row) + " 'abcdefgh-'") << row;
  }
  EXPECT_EQ(t.painted[97], "0,637 'abcdefgh-'");
  EXPECT_EQ(t.painted[98], "36,637 'abcdefghend'");
}

// One-piece runs beside a picture floating left (40 x 20): the first row starts beside it,
// the second (y 13, above the float's end at 20) keeps its indent, the rows below start at
// the left edge in both passes. The line break's rule that a single piece's draw pass
// copies the previous row's indents all the same is not followed: it would carry the
// ended float's indent into the third row, and the break after it would paint the fourth
// row 40 to the right of where it was measured (e at 44, its row running out of the pane).
TEST(TextRun, OnePieceRunsBreakBelowAnEndedFloatWhereTheyWereMeasured) {
  PaneLayout t;
  t.browser.pictureLoader = [](const std::string&) { return NewBitmap(40, 20, 0x336699); };
  tQLXDomNode* image = t.pane->AddChild(nkElement, QLX_IMAGE);
  SetAttr(image->Attrs, QLXA_SRC, "p.bmp");
  SetAttr(image->Attrs, QLXA_ALIGN, "left");
  for (const char* piece : {"aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee", "ffffffff", "gggggggg"}) {
    t.Text(t.pane->AddChild(nkElement, QLX_B), piece);
    t.Text(t.pane, " ");
  }
  // Bold pieces 40 wide, blanks 4; a blank moves with the piece after it.
  const std::vector<Row> rows = t.Layout(100);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_LE(rows[i].width, 100) << i;
  const std::vector<std::string> expected = {
      "40,0 'aaaaaaaa'", "40,13 ' '", "44,13 'bbbbbbbb'", "0,26 ' '",  "4,26 'cccccccc'",  "44,26 ' '",
      "48,26 'dddddddd'", "0,39 ' '",  "4,39 'eeeeeeee'",  "44,39 ' '", "48,39 'ffffffff'", "0,52 ' '",
      "4,52 'gggggggg'",  "44,52 ' '"};
  EXPECT_EQ(t.painted, expected);
}
