/*
 * Checks how text holding "&name;" references is split, measured and drawn, with each reference
 * shown as a glyph picture between the letters. Splitting, glyph names and the folder and database
 * loader are called directly; the TextAttrTest cases share a state that leads through a layout
 * context to a glyph cache, whose loader makes bitmaps from a small table. Results depend on the
 * canvas font and the state's switches together, so the table-driven tests set switches, call,
 * compare and put the state back. The fake canvas and printer record their calls as strings with
 * coordinates, so a change in measured widths also shows up as shifted positions in the drawing
 * tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "library/bookfiles/symboldb.h"
#include "publisher/writers.h"
#include "renderer/layoutcontext.h"
#include "renderer/textattr.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "support/test_support.h"

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15, FontHeight -13.
// The reduced size 7: characters 3 wide, TextHeight 11, FontHeight -9.

namespace {

// Fixture whose glyphs come from a table instead of files. gtest builds a new object for every
// test, so load counts, cached glyphs and switches do not leak between tests; within one test they
// do persist, which is why the loops save and restore the state.
class TextAttrTest : public ::testing::Test {
 protected:
  TextAttrTest()
      : glyphs([this](const std::string& name) -> std::unique_ptr<TQLBitmap> {
          // Counted before the lookup, so a request for a missing glyph leaves a count as well;
          // the caching test relies on that to see that misses are remembered.
          ++loads[name];
          auto size = sizes.find(name);
          // Null and an empty bitmap are different outcomes: an unknown name is measured as the
          // placeholder, 20 + 1 wide, a glyph of height 0 as 0 + 1.
          if (size == sizes.end()) return nullptr;
          if (size->second.first == 0) return std::make_unique<TQLBitmap>();
          // "u10_dot" is black, every other glyph white.
          return NewBitmap(size->second.first, size->second.second, name == "u10_dot" ? 0 : 0xFFFFFF);
        }) {
    // The state reaches the glyphs only through the context, so a state reset to its defaults has
    // no glyph cache until Context is set again.
    context.Glyphs = &glyphs;
    state.Context = &context;
    canvas.SetFontSize(10);
  }

  // Both helpers read the fixture's own state and canvas; a case must change those, not a copy, to
  // have an effect.
  int32_t Width(std::string_view text) { return TextWidthAttr(canvas, text, state); }
  int32_t Height(std::string_view text) { return TextHeightAttr(canvas, text, state); }

  // Width and height by image name. At text height 15 the 8 x 10 glyph is scaled by 1.5 to 12 x
  // 15, while 8 x 14 needs only 15 / 14, about 1.07, and stays as it is. Names left out here, such
  // as u10_b, are the missing glyphs.
  std::map<std::string, std::pair<int, int>> sizes{
      {"u10_20ac", {8, 10}}, {"u10_alpha", {8, 14}}, {"u10b_20ac", {8, 10}}, {"u10_zero", {0, 0}}, {"u10_dot", {3, 3}}};
  std::map<std::string, int> loads;
  TGlyphCache glyphs;
  TLayoutContext context;
  tPATTRsize state;
  quilltest::FixedCanvas canvas;
};

}  // namespace

// Whatever does not complete a reference stays in the plain text together with its "&", so no
// character is lost. Empty text still yields one empty plain piece, not an empty list.
TEST(AttrText, SplitsAtCompleteReferencesOnly) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;  // references written as [name]
  } cases[] = {
      {"abc", {"abc"}},
      {"", {""}},
      {"a&#8364;b", {"a", "[8364]", "b"}},
      {"&&amp;", {"&", "[amp]"}},        // the second "&" starts the reference
      {"x &abc", {"x &abc"}},            // no ";": all plain
      {"a&b&c;d", {"a&b", "[c]", "d"}},  // another "&" drops the name collected so far
      {"a & b;", {"a & b;"}},            // "&" before a blank opens nothing
      {"&#x20ac;", {"[x20ac]"}},
      {"&##5;", {"[#5]"}},  // only one "#" is dropped
      {"a&", {"a&"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    // The brackets make the kind of a piece part of the compared string; a reference returned as
    // plain text with the same letters would fail too.
    for (const TAttrPiece& piece : SplitAttrText(c.text))
      got.push_back(piece.Reference ? "[" + std::string(piece.Text) + "]" : std::string(piece.Text));
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

TEST(AttrText, ReducedSizesAndGlyphNames) {
  // The rows fit seven tenths of the size, halves rounded to the even number: 15 gives 10.5 and so
  // 10, 25 gives 17.5 and so 18. Size 6 would give 4 but comes out as 5, and the sign of a
  // negative size is dropped.
  struct Size {
    int32_t size, reduced;
  } sizes[] = {{8, 6}, {6, 5}, {7, 5}, {10, 7}, {12, 8}, {15, 10}, {25, 18}, {-10, 7}};
  for (const auto& s : sizes) EXPECT_EQ(ReducedFontSize(s.size), s.reduced) << s.size;

  quilltest::FixedCanvas canvas;
  // A name is "u", a two-digit size, the style letters, "_" and the reference in small letters.
  // Sizes move to one that glyphs are named for: 9 to 08, 11 and 14 to 12. A decimal code turns
  // into at least four hexadecimal digits, 65 into 0041. With styled off the "b" and "i" are left
  // out, and an empty reference gives an empty name.
  struct Name {
    int32_t size;
    uint8_t style;
    const char* reference;
    bool styled;
    const char* name;
  } names[] = {
      {10, 0, "8364", true, "u10_20ac"},
      {9, fsBold, "x20ac", true, "u08b_20ac"},
      {14, 0, "alpha", true, "u12_alpha"},
      {9, fsBold, "x20ac", false, "u08_20ac"},
      {10, fsBold | fsItalic, "65", true, "u10bi_0041"},
      {11, fsItalic, "Alpha", true, "u12i_alpha"},
      {10, 0, "xABCDE", true, "u10_abcde"},  // six characters, but ParseInt reads "x" as hexadecimal
      {10, 0, "Xi", true, "u10_xi"},         // only a small "x" marks a code
      {10, 0, "", true, ""},
  };
  for (const auto& n : names) {
    // Size and style are both set on every row, as the canvas is shared and would otherwise keep
    // the style of the row before.
    canvas.SetFontSize(n.size);
    canvas.SetFontStyle(n.style);
    EXPECT_EQ(GlyphImageName(canvas, n.reference, n.styled), n.name) << n.reference;
  }
}

// The exporters name the glyph of a numeric reference by its number: a decimal above 0 or
// "x" and hexadecimal digits; anything else is no number, and names no glyph.
TEST(AttrText, GlyphNamesOfNumbersAreEmptyForWhatIsNoNumber) {
  quilltest::FixedCanvas canvas;
  canvas.SetFontSize(10);
  // 8364 and x20ac are the same number, so both spellings must lead to one image. "alpha" and
  // "abc" are refused here although GlyphImageName accepts such words as names; the whole string
  // has to be a number, so "12a" fails at its last letter.
  const struct {
    const char* number;
    const char* name;
  } cases[] = {
      {"8364", "u10_20ac"},
      {"x20ac", "u10_20ac"},
      {"x2122", "u10_2122"},
      {"65", "u10_0041"},
      {"abc", ""},
      {"alpha", ""},
      {"x", ""},
      {"xyz", ""},
      {"0", ""},
      {"-5", ""},
      {"12a", ""},
      {"", ""},
      {"x1F600", ""},  // more than four digits
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphNumberImageName(canvas, c.number, false), c.name) << c.number;
  canvas.SetFontStyle(fsBold);
  EXPECT_EQ(GlyphNumberImageName(canvas, "8364", true), "u10b_20ac");
}

// A glyph that cannot be read is logged and counts as missing: measuring goes on with the
// placeholder, and GetUnicodeImage gives what it made before the error.
TEST(AttrText, AGlyphThatCannotBeReadIsLoggedAndMissing) {
  // Set up before the first glyph is asked for, so that the errors logged further down are
  // captured.
  quilltest::LogCapture log;
  TGlyphCache glyphs([](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    throw std::runtime_error("symbol file damaged: " + name);
  });
  TLayoutContext context;
  context.Glyphs = &glyphs;
  tPATTRsize state;
  state.Context = &context;
  quilltest::FixedCanvas canvas;
  canvas.SetFontSize(10);
  // With the last argument false no placeholder is made, so the failed load shows as null.
  EXPECT_EQ(GetUnicodeImage(&canvas, "u10_20ac", state, false), nullptr);
  // The placeholder takes 20 + 1 between two letters of 5. The font has no style, so the styled
  // and the plain name are both u10_20ac here, and each of the two attempts is reported.
  EXPECT_EQ(TextWidthAttr(canvas, "a&#8364;b", state), 5 + 21 + 5);
  int logged = 0;
  // Each line adds 1 only if it has both the error mark and the exception's own text, so other log
  // output does not disturb the count.
  for (const std::string& line : log.Lines())
    logged += line.find("-ERROR:") != std::string::npos &&
              line.find("Exception in GetUnicodeImage:symbol file damaged: u10_") != std::string::npos;
  EXPECT_EQ(logged, 3) << "once for the picture, twice for the width's styled and plain names";
}

// On screen, expanded text adds CharSpace behind every letter, the last one included: 3 * (5 + 3)
// = 24. When printing, or when the spacing is not above 0, blanks are put between the letters
// instead, and "a b c" is 5 * 5 = 25. Sup, Sub and InBridge measure at size 7, 3 * 3 = 9. A glyph
// adds its scaled width and a gap of one pixel, 12 + 1.
TEST_F(TextAttrTest, WidthsFollowTheSwitches) {
  struct Case {
    const char* label;
    void (*set)(tPATTRsize&);
    const char* text;
    int32_t width;
  } cases[] = {
      {"plain", [](tPATTRsize&) {}, "abc", 15},
      {"hard space", [](tPATTRsize&) {},
       "a\xFF"
       "b",
       15},
      {"expanded on screen", [](tPATTRsize& s) { s.Expanded = true, s.CharSpace = 3; }, "abc", 24},
      {"expanded printing", [](tPATTRsize& s) { s.Expanded = true, s.CharSpace = 3, s.Printing = true; }, "abc", 25},
      {"expanded without spacing", [](tPATTRsize& s) { s.Expanded = true; }, "abc", 25},
      {"expanded negative", [](tPATTRsize& s) { s.Expanded = true, s.CharSpace = -2; }, "abc", 25},
      {"sup", [](tPATTRsize& s) { s.Sup = true; }, "abc", 9},
      {"sub", [](tPATTRsize& s) { s.Sub = true; }, "abc", 9},
      {"bridge", [](tPATTRsize& s) { s.InBridge = true; }, "abc", 9},
      {"glyph scaled to 12 x 15", [](tPATTRsize&) {}, "a&#8364;b", 5 + 13 + 5},
      {"glyph within 1.1: unscaled", [](tPATTRsize&) {}, "a&alpha;b", 5 + 9 + 5},
      {"missing glyph: placeholder", [](tPATTRsize&) {}, "a&b;c", 5 + 21 + 5},
      {"ampersand then reference", [](tPATTRsize&) {}, "&&amp;", 5 + 21},
      {"unfinished reference", [](tPATTRsize&) {}, "x &abc", 30},
      {"glyph of height 0", [](tPATTRsize&) {}, "a&zero;b", 5 + 1 + 5},
      {"glyph under sup keeps full size", [](tPATTRsize& s) { s.Sup = true; }, "a&#8364;", 3 + 13},
  };
  for (const auto& c : cases) {
    // The switches go into the shared state because Width reads it; without the copy they would
    // add up from case to case.
    tPATTRsize saved = state;
    c.set(state);
    EXPECT_EQ(Width(c.text), c.width) << c.label;
    state = saved;
  }
  // Measuring under Sup, Sub or InBridge changes the canvas font for a while. A size left at 7
  // would falsify whatever the caller measures next.
  EXPECT_EQ(canvas.Font().Size, 10) << "the reduced size is undone";
}

TEST_F(TextAttrTest, StyledGlyphIsPreferredAndEachNameLoadsOnce) {
  canvas.SetFontStyle(fsBold);
  // Two glyphs of 12 + 1 each. The second one comes from the cache, so the loader is asked once.
  EXPECT_EQ(Width("&#8364;&#8364;"), 26);
  EXPECT_EQ(loads["u10b_20ac"], 1);
  // count() is used because loads["u10_20ac"] would itself create the entry. The plain name is not
  // tried once the bold image is found.
  EXPECT_EQ(loads.count("u10_20ac"), 0u);
  // Neither u10b_b nor u10_b exists, so each reference takes the placeholder's 21. Both names are
  // tried, the styled one and then the plain one, and the null results are kept: the second "&b;"
  // loads nothing.
  EXPECT_EQ(Width("&b;&b;"), 42);
  EXPECT_EQ(loads["u10b_b"], 1);
  EXPECT_EQ(loads["u10_b"], 1);
}

// Divisions drop the remainder: Sup gives 11 + 7 / 3 = 13, Sub 15 + 11 / 3 = 18. In a bridge the
// height is the size of the font height, 9 for -9, not the text height 11. The first piece
// decides: text that opens with a reference has the full 15 even under Sup.
TEST_F(TextAttrTest, HeightsFollowTheSwitches) {
  struct Case {
    const char* label;
    void (*set)(tPATTRsize&);
    int32_t size;
    const char* text;
    int32_t height;
  } cases[] = {
      {"plain", [](tPATTRsize&) {}, 10, "abc", 15},
      {"empty", [](tPATTRsize&) {}, 10, "", 0},
      {"sup: reduced height + reduced points / 3", [](tPATTRsize& s) { s.Sup = true; }, 10, "abc", 11 + 2},
      {"sup at 8 pt", [](tPATTRsize& s) { s.Sup = true; }, 8, "abc", 10 + 2},
      {"sub: full height + reduced height / 3", [](tPATTRsize& s) { s.Sub = true; }, 10, "abc", 15 + 3},
      {"bridge: reduced font height", [](tPATTRsize& s) { s.InBridge = true; }, 10, "abc", 9},
      {"starting with a reference: A_q'", [](tPATTRsize& s) { s.Sup = true; }, 10, "&#8364;abc", 15},
      {"reference after text adds nothing", [](tPATTRsize& s) { s.Sup = true; }, 10, "abc&#8364;", 13},
  };
  for (const auto& c : cases) {
    tPATTRsize saved = state;
    c.set(state);
    // The size is part of the case, as the reduced font and its thirds follow from it: 8 points
    // reduce to 6, which adds 6 / 3 = 2.
    canvas.SetFontSize(c.size);
    EXPECT_EQ(Height(c.text), c.height) << c.label;
    state = saved;
  }
}

// Everything is drawn from 10,20. The recorded strings hold position, text, font size and colour
// for text, the two corners for fills and lines, and position and size for pictures. The pen moves
// by the measured widths: "a" ends at 15, the glyph follows at 16 after its gap and is 12 wide, so
// "b" starts at 28. Colours are set with red in the low byte, so 0x0000FF is recorded as #ff0000.
TEST_F(TextAttrTest, DrawingPlacesPiecesGlyphsAndUnderlinesWhereMeasured) {
  struct Case {
    const char* label;
    void (*set)(tPATTRsize&, TCanvas&);
    const char* text;
    std::vector<std::string> calls;
  } cases[] = {
      {"underline at y + h0 - 2",
       [](tPATTRsize& s, TCanvas&) { s.Underline = true; },
       "abc",
       {"text 10,20 'abc' 10 #000000", "line 10,33 25,33 #000000"}},
      {"double underline",
       [](tPATTRsize& s, TCanvas& c) { s.DoubleUnderline = true, c.SetFontColor(0x0000FF); },
       "abc",
       {"text 10,20 'abc' 10 #ff0000", "line 10,33 25,33 #ff0000", "line 10,35 25,35 #ff0000"}},
      {"no underline in a bridge",
       [](tPATTRsize& s, TCanvas&) { s.Underline = s.InBridge = true; },
       "abc",
       {"text 10,20 'abc' 7 #000000"}},
      {"sup raised by a third of the reduced height",
       [](tPATTRsize& s, TCanvas&) { s.Sup = true; },
       "abc",
       {"text 10,17 'abc' 7 #000000"}},
      {"sub: y + 7/3 + 13 - 9/2", [](tPATTRsize& s, TCanvas&) { s.Sub = true; }, "abc", {"text 10,31 'abc' 7 #000000"}},
      {"caps", [](tPATTRsize& s, TCanvas&) { s.Caps = true; }, "ab\xE4", {"text 10,20 'AB\xC4' 10 #000000"}},
      {"small caps", [](tPATTRsize& s, TCanvas&) { s.SmallCaps = true; }, "AB", {"text 10,20 'ab' 10 #000000"}},
      {"hard space drawn as blank",
       [](tPATTRsize&, TCanvas&) {},
       "a\xFF"
       "b",
       {"text 10,20 'a b' 10 #000000"}},
      {"expanded: one character at a time",
       [](tPATTRsize& s, TCanvas&) { s.Expanded = true, s.CharSpace = 3; },
       "abc",
       {"text 10,20 'a' 10 #000000", "text 18,20 'b' 10 #000000", "text 26,20 'c' 10 #000000"}},
      {"expanded on a background: each gap filled as far as whole blanks reach",
       [](tPATTRsize& s, TCanvas& c) {
         // The gap behind "a" is only 3 wide, yet one whole blank of 5 is filled from 15 to 20. It
         // reaches into the cell of "b", which starts at 18, so "b" has to be drawn after that
         // fill or its left edge would be painted over.
         s.Expanded = true, s.CharSpace = 3, s.TextBackground = true;
         c.SetTransparentText(false), c.SetBrushColor(0x00FFFF);
       },
       "ab",
       {"fill 10,20 15,35 #ffff00", "text 10,20 'a' 10 #000000", "fill 15,20 20,35 #ffff00",
        "fill 18,20 23,35 #ffff00", "text 18,20 'b' 10 #000000", "fill 23,20 28,35 #ffff00"}},
      {"expanded on a background, transparent canvas: blanks would show nothing",
       [](tPATTRsize& s, TCanvas&) { s.Expanded = true, s.CharSpace = 12, s.TextBackground = true; },
       "ab",
       {"text 10,20 'a' 10 #000000", "text 27,20 'b' 10 #000000"}},
      {"expanded with negative spacing is drawn as measured",
       [](tPATTRsize& s, TCanvas&) { s.Expanded = true, s.CharSpace = -1; },
       "ab",
       {"text 10,20 'a b' 10 #000000"}},
      {"glyph scaled, after a one-pixel gap",
       [](tPATTRsize&, TCanvas&) {},
       "a&#8364;b",
       {"text 10,20 'a' 10 #000000", "draw 16,20 12x15", "text 28,20 'b' 10 #000000"}},
      {"glyph on a brush: its cell filled first",
       [](tPATTRsize&, TCanvas& c) { c.SetBrushColor(0x00FFFF); },
       "&#8364;",
       {"fill 10,20 23,35 #ffff00", "draw 11,20 12x15"}},
      {"raised glyph: by a third of the font size, background to the letter height",
       [](tPATTRsize& s, TCanvas& c) { s.Sup = true, c.SetBrushColor(0x00FFFF); },
       "&#8364;",
       {"fill 11,17 23,35 #ffff00", "draw 11,17 12x15"}},
      {"glyph of height 0 draws nothing", [](tPATTRsize&, TCanvas&) {}, "&zero;", {}},
      {"missing glyph: the 20 x 20 placeholder", [](tPATTRsize&, TCanvas&) {}, "&nope;", {"draw 11,20 20x20"}},
  };
  for (const auto& c : cases) {
    tPATTRsize saved = state;
    // A new canvas for each case starts with no recorded calls and with default colours. The
    // switches of the canvas are set before c.set, so that a case can override them.
    quilltest::FixedCanvas paint;
    paint.SetFontSize(10);
    paint.SetTransparentText(true);
    c.set(state, paint);
    DrawTextAttr(paint, 10, 20, state, c.text);
    EXPECT_EQ(paint.Calls, c.calls) << c.label;
    // Drawing has to put back the reduced font size just as measuring does.
    EXPECT_EQ(paint.Font().Size, 10) << c.label;
    state = saved;
  }
}

// Spacing far beyond the canvas: the letters past its right edge and the gaps' unseen parts
// are not drawn, the pen stops at the end of the integers instead of wrapping round.
TEST_F(TextAttrTest, HugeSpacingDrawsOnlyWhatTheCanvasShows) {
  quilltest::FixedCanvas paint;
  paint.SetFontSize(10);
  paint.SetTransparentText(false);
  paint.SetBrushColor(0x00FFFF);
  // Only the right edge at 400 matters here: "b" would start at 10 + 5 + 200000, far beyond it, so
  // neither that letter nor "c" is drawn.
  paint.SetClipRect({0, 0, 400, 300});
  state.Expanded = true;
  state.TextBackground = true;
  state.Underline = true;
  // The underline still covers the full measured width: 10 + 3 * (5 + 200000) = 600025. With the
  // largest spacing the sum no longer fits into 32 bits and the end stays at 2147483647.
  const struct {
    int32_t space;
    const char* underlineEnd;
  } cases[] = {{200000, "line 10,33 600025,33 #000000"}, {2147483647, "line 10,33 2147483647,33 #000000"}};
  for (const auto& c : cases) {
    // The canvas is used for both rows and keeps adding to Calls, so the list is emptied first.
    paint.Calls.clear();
    state.CharSpace = c.space;
    DrawTextAttr(paint, 10, 20, state, "abc");
    const std::vector<std::string> expected = {"fill 10,20 15,35 #ffff00", "text 10,20 'a' 10 #000000",
                                               "fill 15,20 400,35 #ffff00", c.underlineEnd};
    EXPECT_EQ(paint.Calls, expected) << c.space;
  }
}

// While printing, the spacing is made with blanks, so the canvas measures "a b" as 15 and the
// glyph lands at 16. The line ends behind the glyph, at 16 + 12 = 28, and lies at 15 - 2 = 13.
TEST_F(TextAttrTest, PrintingSendsTextGlyphsAndLinesToThePrintEngine) {
  quilltest::FakePrinter printer;
  state.Printing = true;
  state.Printer = &printer;
  state.Expanded = true;
  state.CharSpace = 3;
  state.Underline = true;
  DrawTextAttr(canvas, 0, 0, state, "ab&#8364;");
  std::vector<std::string> expected = {"text 0,0 'a b'", "draw 16,0 12x15", "line 0,13 28,13"};
  EXPECT_EQ(printer.Calls, expected);
  // The canvas only supplies the measurements; nothing may be painted on it as well.
  EXPECT_TRUE(canvas.Calls.empty());

  // A bridge draws into its own picture even while printing.
  printer.Calls.clear();
  // Starting from a default state drops the underline and the spacing, but the context too. That
  // is fine for "x", which needs no glyph.
  state = tPATTRsize{};
  state.Printing = true;
  state.Printer = &printer;
  state.InBridge = true;
  DrawTextAttr(canvas, 0, 0, state, "x");
  EXPECT_TRUE(printer.Calls.empty());
  ASSERT_FALSE(canvas.Calls.empty());
  EXPECT_EQ(canvas.Calls.back(), "text 0,0 'x' 7 #000000");  // at the bridge's reduced size
}

// The copy is recoloured to suit the canvas: black pixels take the font colour, white ones the
// brush. With a black font and no brush colour set, nothing changes and white is marked
// transparent; after recolouring the copy is opaque.
TEST_F(TextAttrTest, GlyphCopiesAreRecolouredForBrushAndFont) {
  auto plain = GetUnicodeImage(&canvas, "u10_dot", state, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->Transparent) << "black on white keeps white transparent";
  EXPECT_EQ(plain->Pixel(1, 1), 0x000000u);

  canvas.SetFontColor(0x0000FF);  // red
  auto red = GetUnicodeImage(&canvas, "u10_dot", state, false);
  ASSERT_NE(red, nullptr);
  EXPECT_FALSE(red->Transparent);
  // Pixel gives red in the high byte, while SetFontColor takes it in the low byte, hence 0x0000FF
  // going in and 0xFF0000 coming out.
  EXPECT_EQ(red->Pixel(1, 1), 0xFF0000u) << "black became the font colour";

  canvas.SetFontColor(0);
  canvas.SetBrushColor(0x00FFFF);  // yellow
  // This glyph is all white, so every pixel should show the brush; any pixel would do for the
  // check.
  auto onBrush = GetUnicodeImage(&canvas, "u10_20ac", state, false);
  ASSERT_NE(onBrush, nullptr);
  EXPECT_FALSE(onBrush->Transparent);
  EXPECT_EQ(onBrush->Pixel(0, 0), 0xFFFF00u) << "white became the brush";
  EXPECT_EQ(onBrush->Width(), 12) << "scaled to the glyph sample height";

  // The last argument asks for the placeholder when the image is missing: 20 wide, with red in its
  // bottom right pixel. The same call with false gives null.
  auto missing = GetUnicodeImage(&canvas, "u10_none", state, true);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Width(), 20);
  EXPECT_EQ(missing->Pixel(19, 19), 0xFF0000u);
  EXPECT_EQ(GetUnicodeImage(&canvas, "u10_none", state, false), nullptr);
  // Without a canvas there is no text height to scale to, so the picture keeps its own width.
  EXPECT_EQ(GetUnicodeImage(nullptr, "u10_20ac", state, false)->Width(), 8) << "no canvas: no scaling";

  ReplaceBitmapColor(nullptr, 0, 0xFF);  // null: nothing
}

TEST(AttrText, SymbolGlyphsComeFromTheSymbolsFolderByPlainNamesOnly) {
  std::string folder = quilltest::SubFolder("symbols");
  auto picture = NewBitmap(4, 5, 0);
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(*picture, TPictureFormat::Gif, gif));
  quilltest::WriteFile(folder + "u10_20ac.gif", std::string(gif.begin(), gif.end()));
  // A readable picture outside the symbols folder, so that null for a path to it means the name
  // was refused and not merely that no file was there.
  quilltest::WriteFile(quilltest::TestFolder() + "outside.gif", std::string(gif.begin(), gif.end()));

  TSymbolsDB symbols(folder);
  TGlyphCache::TLoader load = SymbolGlyphLoader(symbols);
  auto found = load("u10_20ac");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Height(), 5);
  // A name is given without folder and without extension: even "u10_20ac.gif" gives null, although
  // that very file exists.
  for (const char* name : {"../outside", "..\\outside", "/tmp/outside", "a b", "u10_20ac.gif", ""})
    EXPECT_EQ(load(name), nullptr) << name;
}

// A glyph file in the symbol folder is taken instead of the database's picture of that name;
// a glyph the folder does not hold comes from the database.
TEST(AttrText, AGlyphFileInTheSymbolFolderWinsOverTheDatabase) {
  std::string folder = quilltest::SubFolder("glyphdb");
  // EXPECT is used inside the lambda because a failing ASSERT returns without a value, which a
  // lambda returning bytes does not allow.
  auto gif = [](int width, int height) {
    auto picture = NewBitmap(width, height, 0);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodePicture(*picture, TPictureFormat::Gif, bytes));
    return bytes;
  };
  std::string error;
  // The picture sizes tell the sources apart: u10_20ac is 3 x 2 in the database and 4 x 5 as a
  // file, while u10_00e4 is 6 x 7 and exists in the database alone. The database has to be written
  // before TSymbolsDB opens the folder.
  ASSERT_TRUE(publisher::WriteSymbolDatabase({{"u10_20ac.gif", gif(3, 2), false}, {"u10_00e4.gif", gif(6, 7), false}},
                                             folder, &error))
      << error;
  const std::vector<uint8_t> file = gif(4, 5);
  quilltest::WriteFile(folder + "u10_20ac.gif", std::string(file.begin(), file.end()));

  TSymbolsDB symbols(folder);
  // Without an open database the first glyph would still load from its file, and the test would
  // say nothing about which source wins.
  ASSERT_TRUE(symbols.IsOpen());
  TGlyphCache::TLoader load = SymbolGlyphLoader(symbols);
  auto euro = load("u10_20ac");
  ASSERT_NE(euro, nullptr);
  EXPECT_EQ(euro->Width(), 4) << "the file, not the database";
  EXPECT_EQ(euro->Height(), 5);
  auto umlaut = load("u10_00e4");
  ASSERT_NE(umlaut, nullptr);
  EXPECT_EQ(umlaut->Width(), 6) << "from the database";
}
