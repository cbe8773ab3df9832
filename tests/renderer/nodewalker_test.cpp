#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/textattr.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15 (also of the row sample).

namespace {

// Font size and styles, font colour, brush, then the state's switches as letters.
std::string Snapshot(const TCanvas& canvas, const tPATTRsize& s) {
  std::string out = std::to_string(canvas.Font().Size);
  if (canvas.Font().Style & fsBold) out += 'b';
  if (canvas.Font().Style & fsItalic) out += 'i';
  if (canvas.Font().Style & fsStrikeOut) out += 's';
  out += " " + ColorToHex(canvas.Font().Color) + " " + ColorToHex(canvas.BrushColor()) + " ";
  std::string flags;
  if (s.Underline) flags += 'U';
  if (s.DoubleUnderline) flags += 'D';
  if (s.Caps) flags += 'C';
  if (s.SmallCaps) flags += 's';
  if (s.Sub) flags += 'v';
  if (s.Sup) flags += '^';
  if (s.NoWrap) flags += 'N';
  if (s.Glue) flags += 'G';
  if (s.Expanded) flags += "E" + std::to_string(s.CharSpace);
  if (s.TextBackground) flags += 'T';
  if (s.LinkNode) flags += 'L';
  if (s.InDeadLink) flags += 'X';
  if (s.KeywordHit) flags += 'K';
  if (s.IndexReplace) flags += 'R';
  return out + (flags.empty() ? "-" : flags);
}

// Text runs that note the state they see and place each text as one piece on the row;
// links that are live when REF does not start with "~".
class RecordingLayout : public TQLBrowserLayout {
 public:
  using TQLBrowserLayout::TQLBrowserLayout;

  void LayoutTextRun(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner*, tPATTRsize& state, bool init,
                     bool calc) override {
    seen.push_back(node.Text + ": " + Snapshot(canvas, state));
    if (init) return;
    int32_t w = TextWidthAttr(canvas, node.Text, state);
    int32_t h = TextHeightAttr(canvas, node.Text, state);
    tDRow& row = CurrentRow(state);
    if (calc) {
      row.Height = std::max(row.Height, h);
      row.Width += w;
      ++row.Items;
    } else {
      DrawTextAttr(canvas, state.X, state.Y - state.CanvasOffsetY, state, node.Text);
      DisplayList.RecordWordItem(DisplayList.Entry(canvas, &node), canvas, state, node.Text, state.Y, state.X);
    }
    state.X += w;
  }

  bool LayoutLink(tQLXDomNode& node, TCanvas&, const TLayoutOwner*, tPATTRsize&, bool init, bool) override {
    if (init) {
      auto link = std::make_unique<TQLXLinkData>();
      link->Href = GetAttr(node.Attrs, QLXA_REF);
      link->Live = !link->Href.empty() && link->Href.front() != '~';
      node.Data = std::move(link);
    }
    return NodeData<TQLXLinkData>(&node) != nullptr;
  }

  int32_t LayoutRule(tQLXDomNode&, TCanvas&, const TLayoutOwner*, tPATTRsize&, bool, bool) override { return rule; }

  std::vector<std::string> seen;
  int32_t rule = 0;
};

class WalkerTest : public ::testing::Test {
 protected:
  WalkerTest() : layout(browser) {
    canvas.SetFontSize(10);
    browser.fonts.Link.Color = 0xFF0000;  // blue
    state = Fresh();
  }

  tPATTRsize Fresh() {
    tPATTRsize fresh;
    fresh.Context = &layout.Context;
    fresh.RowWidth = 100;
    fresh.ViewRect = {0, 0, 100, 1000};
    return fresh;
  }

  void Walk(bool init, bool calc) {
    layout.seen.clear();
    layout.LayoutNodes(canvas, root.Children, nullptr, state, init, calc);
  }

  quilltest::FakeBrowser browser;
  RecordingLayout layout;
  quilltest::FixedCanvas canvas;
  tPATTRsize state;
  tQLXDomNode root;
};

}  // namespace

TEST_F(WalkerTest, EveryInlineSwitchIsOnForItsContentAndOffAfterIt) {
  Text(&root, "a");
  tQLXDomNode* b = Element(&root, QLX_B);
  Text(b, "b");
  Text(Element(b, QLX_I), "bi");
  Text(Element(b, QLX_STRIKE), "bs");
  Text(&root, "after-b");
  Text(Element(&root, QLX_U), "u");
  Text(Element(&root, QLX_UDBL), "d");
  Text(Element(&root, QLX_CAPS), "c");
  Text(Element(&root, QLX_SCAPS), "sc");
  tQLXDomNode* sub = Element(&root, QLX_SUB);
  Text(sub, "sub");
  Text(Element(sub, QLX_NWW), "nw");
  Text(sub, "sub2");  // leaving NWW clears no-wrap and glue, even inside SUB
  Text(Element(&root, QLX_SUP), "sup");
  Text(Element(&root, QLX_EXPANDED, {{QLXA_CHARSPACE, "3"}}), "e");
  Text(&root, "plain2");
  tQLXDomNode* font = Element(&root, QLX_FONT, {{QLXA_SIZE, "+2"}, {QLXA_COLOR, "#FF0000"}, {QLXA_BGCOLOR, "#00FF00"}});
  Text(font, "f");
  Text(Element(font, QLX_FONT, {{QLXA_SIZE, "14"}}), "g");
  Text(font, "f2");
  Text(&root, "after-f");
  Element(&root, QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  Text(&root, "hit");
  Element(&root, QLX_SEARCHEND);
  Text(&root, "nohit");
  tQLXDomNode* index = Element(&root, QLX_INDEX, {{QLXA_REPLACE, "x"}});
  Element(index, QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  Text(index, "ih");
  Element(index, QLX_SEARCHEND);
  Text(Element(&root, QLX_LINK, {{QLXA_REF, "doc.xml"}}), "l");
  tQLXDomNode* dead = Element(&root, QLX_LINK, {{QLXA_REF, "~doc.xml"}});
  Text(dead, "dl");
  Text(Element(dead, QLX_U), "du");
  Text(Element(&root, QLX_FILTERCHAR, {{QLXA_ID, "Print"}}), "hidden");
  Text(Element(&root, QLX_REPEATER, {{QLXA_TYPE, "onchange"}, {QLXA_ID, "r"}}), "r1");
  Text(Element(&root, QLX_REPEATER, {{QLXA_TYPE, "onchange"}, {QLXA_ID, "r"}}), "r2");
  Text(Element(&root, QLX_REPEATER, {{QLXA_TYPE, "onchange"}, {QLXA_ID, "q"}}), "r3");
  Text(Element(Element(&root, QLX_KEYWORD, {{QLXA_ID, "k"}}), QLX_KWTEXT, {{QLXA_HIGHLIGHT, "yes"}}), "kw");
  Text(&root, "end");
  layout.AnchorTarget = "k";
  browser.anchorTargets = {"k"};
  browser.underlineLinks = true;

  const std::vector<std::string> calcSeen = {
      "a: 10 000000 ffffff -",       "b: 10b 000000 ffffff -",      "bi: 10bi 000000 ffffff -",
      "bs: 10bs 000000 ffffff -",    "after-b: 10 000000 ffffff -", "u: 10 000000 ffffff U",
      "d: 10 000000 ffffff D",       "c: 10 000000 ffffff C",       "sc: 10 000000 ffffff s",
      "sub: 10 000000 ffffff vNG",   "nw: 10 000000 ffffff vNG",    "sub2: 10 000000 ffffff v",
      "sup: 10 000000 ffffff ^NG",   "e: 10 000000 ffffff E3",      "plain2: 10 000000 ffffff -",
      "f: 12 ff0000 00ff00 T",       "g: 14 ff0000 00ff00 T",       "f2: 12 ff0000 00ff00 T",
      "after-f: 10 000000 ffffff -", "hit: 10 ff0000 ffff00 T",     "nohit: 10 000000 ffffff -",
      "ih: 10 000000 ffffff R",      "l: 10 0000ff ffffff -",       "dl: 10 000000 ffffff X",
      "du: 10 000000 ffffff X",      "r1: 10 000000 ffffff -",      "r3: 10 000000 ffffff -",
      "kw: 10 ff0000 ffff00 TK",     "end: 10 000000 ffffff -",
  };
  // The init pass sets no font styles and applies no SUB or SUP, while FONT takes effect in
  // every pass (what the init pass draws, a plug-in's picture, is in its colour); FILTERCHAR
  // content is walked.
  const std::vector<std::string> initSeen = {
      "a: 10 000000 ffffff -",       "b: 10 000000 ffffff -",       "bi: 10 000000 ffffff -",
      "bs: 10 000000 ffffff -",      "after-b: 10 000000 ffffff -", "u: 10 000000 ffffff U",
      "d: 10 000000 ffffff D",       "c: 10 000000 ffffff C",       "sc: 10 000000 ffffff s",
      "sub: 10 000000 ffffff -",     "nw: 10 000000 ffffff N",      "sub2: 10 000000 ffffff -",
      "sup: 10 000000 ffffff -",     "e: 10 000000 ffffff E3",      "plain2: 10 000000 ffffff -",
      "f: 12 ff0000 00ff00 T",       "g: 14 ff0000 00ff00 T",       "f2: 12 ff0000 00ff00 T",
      "after-f: 10 000000 ffffff -", "hit: 10 ff0000 ffff00 T",     "nohit: 10 000000 ffffff -",
      "ih: 10 000000 ffffff R",      "l: 10 000000 ffffff -",       "dl: 10 000000 ffffff X",
      "du: 10 000000 ffffff X",      "hidden: 10 000000 ffffff -",  "r1: 10 000000 ffffff -",
      "r3: 10 000000 ffffff -",      "kw: 10 ff0000 ffff00 TK",     "end: 10 000000 ffffff -",
  };
  Walk(true, false);
  EXPECT_EQ(layout.seen, initSeen);
  Walk(false, true);
  EXPECT_EQ(layout.seen, calcSeen);

  // The draw pass sees what the calc pass saw, plus the live link's region owner and underline.
  std::vector<std::string> drawSeen = calcSeen;
  drawSeen[22] = "l: 10 0000ff ffffff UL";
  state.X = state.Y = 0;
  ResetRows(state);
  Walk(false, false);
  EXPECT_EQ(layout.seen, drawSeen);

  EXPECT_EQ(Snapshot(canvas, state), "10 000000 ffffff -") << "everything switched off again";
  EXPECT_TRUE(browser.TestCondition("linkaktiv")) << "a dead link sets the condition, and it stays";

  // Anchors: the visible hit outside the INDEX is the first hit; the keyword has its own.
  ASSERT_EQ(layout.HitAnchors.size(), 2u);
  EXPECT_EQ(layout.HitAnchors[0].first, "QL7q70");
  EXPECT_EQ(layout.HitAnchors[1].first, "k");
  EXPECT_EQ(layout.FirstHitName, "QL7q70");

  // What the draw pass painted replays the same words.
  const auto entries = layout.DisplayList.Entries(canvas);
  EXPECT_EQ(entries.size(), calcSeen.size());
  for (const auto& [node, entry] : entries) {
    ASSERT_EQ(entry->Items.size(), 1u);
    quilltest::FixedCanvas replay;
    replay.SetTransparentText(true);
    layout.DisplayList.ReplayDisplayItem(*entry, 0, replay, false, 0, 0, 0);
    // Every glyph run the replay paints was painted by the draw pass, in the same font and place.
    int texts = 0;
    for (const std::string& call : replay.Calls) {
      // Replays paint on a background, so spaced letters get blanks in their gaps.
      if (call.rfind("text ", 0) != 0 || call.find("' '") != std::string::npos) continue;
      ++texts;
      EXPECT_NE(std::find(canvas.Calls.begin(), canvas.Calls.end(), call), canvas.Calls.end())
          << node->Text << ": " << call;
    }
    EXPECT_GT(texts, 0) << node->Text;
  }
}

TEST_F(WalkerTest, HitMarksWithoutVisibleOrUnderIndexReplaceStillRestoreAtTheEnd) {
  canvas.SetFontColor(0x123456);
  Element(&root, QLX_SEARCHSTART, {{QLXA_VISIBLE, "NO"}});
  Text(&root, "x");
  Element(&root, QLX_SEARCHEND);
  Text(&root, "y");
  Walk(true, false);
  Walk(false, true);
  EXPECT_TRUE(layout.HitAnchors.empty()) << "no anchor for a hit not VISIBLE";
  EXPECT_EQ(layout.seen[0], "x: 10 563412 ffffff -");
  EXPECT_EQ(layout.seen[1], "y: 10 563412 ffffff -");
}

TEST_F(WalkerTest, FontKeepsTheSelectionColourAndInnerFontsKeepTheOuterBackground) {
  browser.colors.Select = 0x0000FF;
  canvas.SetFontColor(0x0000FF);
  tQLXDomNode* outer = Element(&root, QLX_FONT, {{QLXA_COLOR, "#00FF00"}, {QLXA_BGCOLOR, "#0000FF"}});
  Text(outer, "sel");
  canvas.SetFontColor(0);
  Walk(true, false);
  canvas.SetFontColor(0x0000FF);
  Walk(false, true);
  EXPECT_EQ(layout.seen[0], "sel: 10 ff0000 ffffff -") << "selected text keeps its colours";

  root.Children.clear();
  canvas.SetFontColor(0);
  tQLXDomNode* back = Element(&root, QLX_FONT, {{QLXA_BGCOLOR, "#00FF00"}});
  Text(Element(back, QLX_FONT, {{QLXA_COLOR, "#0000FF"}}), "inner");
  Text(back, "outer");
  Walk(true, false);
  Walk(false, true);
  EXPECT_EQ(layout.seen[0], "inner: 10 0000ff 00ff00 T");
  EXPECT_EQ(layout.seen[1], "outer: 10 000000 00ff00 T");
}

TEST_F(WalkerTest, BreaksAndRulesStartRowsAsMeasured) {
  Text(&root, "abc");
  Element(&root, QLX_BR);
  Text(&root, "de");
  Element(&root, QLX_HR);
  Text(&root, "f");
  layout.rule = 4;
  Walk(true, false);
  state = Fresh();  // the init pass adds rows at rules too; every pass starts afresh
  Walk(false, true);
  // calc: "abc" 15 high; BR: y 15, row 2 raised to 15; "de"; HR: a new row of max(4, 15),
  // y + 15, another row for "f".
  ASSERT_EQ(state.RowCount, 4);
  EXPECT_EQ(state.Rows[0].Height, 15);
  EXPECT_EQ(state.Rows[1].Height, 15);
  EXPECT_EQ(state.Rows[1].Width, 10);
  EXPECT_EQ(state.Rows[2].Height, 15);
  EXPECT_EQ(state.Rows[3].Width, 5);
  EXPECT_EQ(state.Y, 30);
  EXPECT_EQ(state.X, 5);

  // Draw with right alignment: the row after the BR ends at the right edge.
  tDRowArray rows = state.Rows;
  state = Fresh();
  state.Align = 1;
  state.Rows = rows;
  canvas.Calls.clear();
  Walk(false, false);
  EXPECT_NE(std::find(canvas.Calls.begin(), canvas.Calls.end(), "text 90,15 'de' 10 #000000"), canvas.Calls.end());
}

TEST_F(WalkerTest, ElementIdsAnchorWhereTheyWereLaidOutLast) {
  Text(&root, "abc");
  Text(Element(&root, QLX_SPAN, {{QLXA_ID, "Same"}}), "x");
  Element(&root, QLX_BR);
  Text(Element(&root, QLX_SPAN, {{QLXA_ID, "same"}}), "y");
  Walk(true, false);
  EXPECT_TRUE(layout.IdAnchors.empty()) << "the init pass makes no ID anchors";
  Walk(false, true);
  ASSERT_EQ(layout.IdAnchors.size(), 1u) << "IDs compare without case";
  const tIDPos& anchor = *layout.IdAnchors.begin()->second;
  EXPECT_EQ(anchor.X, 0);
  EXPECT_EQ(anchor.Y, 15);
  EXPECT_EQ(anchor.Node, root.Children[3].get());
}

TEST_F(WalkerTest, ScreenDrawStopsOneViewBelowTheVisiblePart) {
  for (int i = 0; i < 40; ++i) {
    Text(&root, "line");
    Element(&root, QLX_BR);
  }
  Walk(true, false);
  Walk(false, true);
  tDRowArray rows = state.Rows;
  state.X = state.Y = 0;
  state.Rows = rows;
  state.RowCount = 0;
  state.ViewRect = {0, 100, 100, 200};  // stop below 2 x 200 - 100 = 300
  Walk(false, false);
  EXPECT_TRUE(state.Stop);
  // Rows are 15 high: the text at y 300 is laid out, the one at 315 ends the walk.
  EXPECT_EQ(layout.seen.size(), 22u);
  Walk(false, false);
  EXPECT_TRUE(layout.seen.empty()) << "a stopped draw pass does nothing";
}

TEST_F(WalkerTest, DeepNestingIsCutNotCrashedOn) {
  tQLXDomNode* node = &root;
  for (int i = 0; i < 5000; ++i) node = Element(node, QLX_SPAN);
  Text(node, "deep");
  Text(&root, "shallow");
  Walk(true, false);
  Walk(false, true);
  ASSERT_EQ(layout.seen.size(), 1u);
  EXPECT_EQ(layout.seen[0].substr(0, 8), "shallow:");
}

// While a selection is printed, an element holding table rows or list items is laid out
// though not selected itself, so the selected text in it keeps the element's look.
TEST_F(WalkerTest, PrintingASelectionEntersElementsHoldingRowsOrItems) {
  struct Case {
    const char* name;
    uint16_t childCode;  // 0: a text child "LI"
    bool printing;
    bool entered;
  };
  const Case cases[] = {
      {"TR", QLX_TR, true, true},      {"TRFIXED", QLX_TRFIXED, true, true}, {"LI", QLX_LI, true, true},
      {"TD", QLX_TD, true, false},     {"text", 0, true, false},             {"LI on screen", QLX_LI, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root.Children.clear();
    tQLXDomNode* bold = Element(&root, QLX_B);
    if (c.childCode)
      Element(bold, c.childCode);
    else
      Text(bold, "LI");
    browser.selected = {Text(bold, "x")};
    state = Fresh();
    state.Printing = c.printing;
    layout.PrintSelection = true;
    layout.InSelection = false;
    Walk(false, true);
    ASSERT_FALSE(layout.seen.empty());
    const std::string& x = layout.seen.back();
    ASSERT_EQ(x.substr(0, 3), "x: ");
    EXPECT_EQ(x.substr(3, 3) == "10b", c.entered) << x;
  }
}
