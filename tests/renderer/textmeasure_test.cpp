/*
 * Checks how the widths are found that decide where a row may break: the head of a text up to its
 * first blank, and the tail, which is the part of a word that goes on in the nodes behind a text
 * node. Each test builds a small tree of elements, measures on a canvas with fixed metrics and
 * compares with widths counted by hand. The tail search climbs out of inline elements and enters
 * the following ones with their own fonts, so the canvas font is checked afterwards as well. The
 * wrap characters and the base font are reached through the context that the state points to;
 * changing them there affects the next call.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/layoutcontext.h"
#include "renderer/layoutdata.h"
#include "renderer/textmeasure.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide (bold 6); the reduced size 7: 3 wide; 12 pt: 6.

namespace {

// Fixture with an empty tree and one P under its root. The state leads to the context and the
// context to the fake browser, so tests change wrap entries or base fonts in those objects without
// touching the state.
class WordMeasureTest : public ::testing::Test {
 protected:
  WordMeasureTest() {
    context.Browser = &browser;
    state.Context = &context;
    canvas.SetFontSize(10);
    p = Element(&root, QLX_P);
  }

  // Passes no room limit, so the tail is measured to its end.
  int32_t TailOf(const tQLXDomNode* node) { return MeasureWordTail(canvas, *node, state); }

  quilltest::FakeBrowser browser;
  TLayoutContext context;
  tPATTRsize state;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* p;
};

}  // namespace

// ExpandWordWrap puts a blank behind every wrap entry, so that code looking for a word's end has
// to search for blanks only. The hyphen is an entry without any setup here. Entries may be longer
// than one character, as "shy;" shows, and the blank then follows the whole entry.
TEST_F(WordMeasureTest, WordWrapCharactersOpenBreaks) {
  EXPECT_TRUE(HasWordWrapChar("well-known", state));
  EXPECT_FALSE(HasWordWrapChar("wellknown", state));
  EXPECT_EQ(ExpandWordWrap("well-known word", state), "well- known word");
  context.WordWrapChars = {"x", "/"};
  EXPECT_EQ(ExpandWordWrap("aXb/c", state), "aX b/ c");  // letters in any case
  EXPECT_FALSE(HasWordWrapChar("aXb", state));           // the test itself is exact
  context.WordWrapChars = {"shy;"};
  EXPECT_EQ(ExpandWordWrap("ab&shy;cd", state), "ab&shy; cd");
}

// The width runs up to the first blank without including it, and found tells whether there was
// one. "well-known word" is cut behind the hyphen, 5 * 5 = 25; under Sup the hyphen does not
// count, so ten letters of 3 give 30. With NoWrap the blank is measured like a letter, 5 * 5 = 25,
// and found stays false.
TEST_F(WordMeasureTest, HeadsStopAtTheFirstBlank) {
  struct Case {
    const char* label;
    void (*set)(tPATTRsize&);
    const char* text;
    int32_t width;
    bool found;
  } cases[] = {
      {"break behind the hyphen", [](tPATTRsize&) {}, "well-known word", 25, true},
      {"no blank", [](tPATTRsize&) {}, "word", 20, false},
      {"no wrap: the whole text", [](tPATTRsize& s) { s.NoWrap = true; }, "ab cd", 25, false},
      {"sup: not expanded at hyphens", [](tPATTRsize& s) { s.Sup = s.NoWrap = false, s.Sup = true; }, "well-known word",
       30, true},
      {"hard space is no blank", [](tPATTRsize&) {},
       "a\xFF"
       "b c",
       15, true},
  };
  for (const auto& c : cases) {
    // The case changes a copy, so the fixture's state needs no restoring.
    tPATTRsize copy = state;
    c.set(copy);
    tQLXDomNode node;
    node.Kind = nkText;
    node.Text = c.text;
    bool found = false;
    EXPECT_EQ(MeasureWordHead(canvas, node, copy, found), c.width) << c.label;
    EXPECT_EQ(found, c.found) << c.label;
  }

  bool found = false;
  // A list head includes the blank that the wrap entry opened: six characters of 5, where
  // MeasureWordHead would stop at 25.
  EXPECT_EQ(MeasureListWordHead(canvas, "well-", state, found), 30);  // "well- ", the blank measured
  EXPECT_TRUE(found);
  // Cleared again, so that the value left by the call before cannot be taken for the result of
  // this one.
  found = false;
  EXPECT_EQ(MeasureListWordHead(canvas, "ab", state, found), 10);
  EXPECT_FALSE(found);
}

// Only what follows the node counts, not "sea" itself: "side" at the bold width gives 4 * 6 = 24,
// and the blank at the start of " x" ends the word.
TEST_F(WordMeasureTest, TailOfAWordContinuesIntoBoldText) {
  tQLXDomNode* sea = Text(p, "by the sea");
  Text(Element(p, QLX_B), "side");
  Text(p, " x");
  EXPECT_EQ(TailOf(sea), 24) << "bold width of side";
  EXPECT_EQ(canvas.Font().Style, 0) << "the canvas font is put back";
}

// In each case there is no more of the word to find or a boundary comes first, and the tail is 0.
// The text put behind each boundary would give a width above 0 if the search went past it.
TEST_F(WordMeasureTest, TailsStopAtBlocksBreaksMarginalsAndTheRoot) {
  tQLXDomNode* endsP = Text(p, "abc");
  Text(Element(&root, QLX_P), "def");
  EXPECT_EQ(TailOf(endsP), 0) << "a word ending its P";

  tQLXDomNode* p2 = Element(&root, QLX_P);
  tQLXDomNode* beforeBr = Text(p2, "abc");
  Element(p2, QLX_BR);
  Text(p2, "def");
  EXPECT_EQ(TailOf(beforeBr), 0) << "followed by BR";

  tQLXDomNode* marginal = Element(p2, QLX_MARGINAL);
  tQLXDomNode* inMarginal = Text(marginal, "note");
  // Stands behind the marginal in the same P, so a climb that left the marginal would measure 25.
  Text(p2, "after");
  EXPECT_EQ(TailOf(inMarginal), 0) << "a marginal note ends the climb";

  tQLXDomNode lone;
  tQLXDomNode* only = Text(&lone, "x");
  EXPECT_EQ(TailOf(only), 0) << "the root ends the climb";
}

// Long child lists are learnt once per pass (where each node stands, which siblings a tail
// may measure): the tails must be those of a plain search, also after the list changed.
TEST_F(WordMeasureTest, TailsAmongManySiblingsAreThoseOfAPlainSearch) {
  // Gives P 160 children before the closing text: a span and three pictures for each of the 40
  // words.
  std::vector<tQLXDomNode*> words;
  for (int i = 0; i < 40; ++i) {
    words.push_back(Text(Element(p, QLX_SPAN), "w "));
    for (int k = 0; k < 3; ++k) Element(p, QLX_IMAGE);  // passed over, adds nothing
  }
  Text(p, "abc def");
  tQLXDomNode* list = Element(&root, QLX_LIST);
  std::vector<tQLXDomNode*> items;
  for (int i = 0; i < 50; ++i) items.push_back(Text(Element(Element(list, QLX_LI), QLX_LITEXT), "item"));
  tQLXDomNode* filter = Element(list, QLX_FILTERCHAR);
  Text(filter, "shown");

  // Without a context there is nowhere to keep what was learnt about a child list, so this is the
  // plain search that the results are compared with.
  auto plain = [&](const tQLXDomNode* node) {
    tPATTRsize bare = state;
    bare.Context = nullptr;
    return MeasureWordTail(canvas, *node, bare);
  };
  // The node's own text "w " ends in a blank and still gets a tail: MeasureWordTail looks only at
  // what follows. Whether the word has ended already is for the caller to check, as MeasureRunTail
  // does.
  EXPECT_EQ(TailOf(words[0]), 5) << "the next span's w";
  EXPECT_EQ(TailOf(words[39]), 15) << "across the pictures to abc";
  EXPECT_EQ(TailOf(items[10]), 0) << "items and a hidden filter add nothing";
  EXPECT_EQ(plain(items[10]), 0);
  for (size_t i : {0u, 17u, 39u}) EXPECT_EQ(TailOf(words[i]), plain(words[i])) << i;

  // The list grows and its nodes move: learnt again.
  Text(Element(list, QLX_SPAN), "tail");
  // The span was added after this list had been searched. An answer kept from the earlier call
  // would still be 0 instead of 4 * 5 = 20.
  EXPECT_EQ(TailOf(items[10]), 20) << "past the items and the hidden filter to the span";
  EXPECT_EQ(plain(items[10]), 20);
  // Removes the first 49 items, so items[49] moves from index 49 to 0 and a remembered position
  // would be wrong. The earlier pointers in items must not be used from here on.
  list->Children.erase(list->Children.begin(), list->Children.begin() + 49);
  EXPECT_EQ(TailOf(items[49]), 20);
  EXPECT_EQ(TailOf(items[49]), plain(items[49]));
}

// Each case hangs a text node and its followers under a new P and returns the node to measure. The
// followers end in a blank, apart from the page break case, so the tail has a definite end: "cd
// ef" adds only "cd", 2 * 5 = 10. The elements entered bring their own font: size +2 makes 12
// points and 2 * 6 = 12, SUP the reduced size and 3.
TEST_F(WordMeasureTest, TailsCrossInlineElementsAsTheyAreShown) {
  struct Case {
    const char* label;
    // The tree belongs to the loop below; the returned pointer is valid only as long as that tree.
    std::function<tQLXDomNode*(tQLXDomNode*)> build;  // returns the text node whose tail is measured
    int32_t tail;
  } cases[] = {
      {"out of a SPAN to the parent's next sibling",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(Element(p, QLX_SPAN), "ab");
         Text(p, "cd ef");
         return t;
       },
       10},
      {"out of a LINK, into a FONT of size +2",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(Element(p, QLX_LINK), "ab");
         tQLXDomNode* font = Element(p, QLX_FONT);
         SetAttr(font->Attrs, QLXA_SIZE, "+2");
         Text(font, "cd");
         Text(p, " x");
         return t;
       },
       12},
      {"into SUP at the reduced size",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "x");
         Text(Element(p, QLX_SUP), "2");
         Text(p, " y");
         return t;
       },
       3},
      {"blanks inside NWW do not end the word",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         Text(Element(p, QLX_NWW), "b c");
         Text(p, "d e");
         return t;
       },
       15 + 5},
      {"an IMAGE adds nothing, its children neither",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         Text(Element(p, QLX_IMAGE), "zz");
         Text(p, "b c");
         return t;
       },
       5},
      {"a FILTERCHAR whose condition does not hold is left out",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         tQLXDomNode* filter = Element(p, QLX_FILTERCHAR);
         SetAttr(filter->Attrs, QLXA_ID, "Print");
         Text(filter, "zz");
         Text(p, "b c");
         return t;
       },
       5},
      {"an inverted FILTERCHAR is shown",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         tQLXDomNode* filter = Element(p, QLX_FILTERCHAR);
         SetAttr(filter->Attrs, QLXA_ID, "Print");
         SetAttr(filter->Attrs, QLXA_TYPE, "on");
         Text(filter, "zz");
         Text(p, "b c");
         return t;
       },
       15},
      {"a REPEATER counts only when shown",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         tQLXDomNode* hidden = Element(p, QLX_REPEATER);
         Text(hidden, "zz");
         tQLXDomNode* shown = Element(p, QLX_REPEATER);
         // The repeater without data counts as hidden. Only the one whose data has Show set adds
         // its "yy", 2 * 5 = 10.
         auto data = std::make_unique<TQLXRepeaterData>();
         data->Show = true;
         shown->Data = std::move(data);
         Text(shown, "yy");
         Text(p, " c");
         return t;
       },
       10},
      {"PAGEBRK ends the word",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         Element(p, QLX_PAGEBRK);
         Text(p, "b c");
         return t;
       },
       0},
      {"EXPANDED spacing counts",
       [](tQLXDomNode* p) {
         tQLXDomNode* t = Text(p, "a");
         tQLXDomNode* expanded = Element(p, QLX_EXPANDED);
         SetAttr(expanded->Attrs, QLXA_CHARSPACE, "2");
         Text(expanded, "bc");
         Text(p, " d");
         return t;
       },
       10 + 2 * 2},
  };
  for (const auto& c : cases) {
    tQLXDomNode tree;
    tQLXDomNode* para = Element(&tree, QLX_P);
    tQLXDomNode* node = c.build(para);
    EXPECT_EQ(TailOf(node), c.tail) << c.label;
    // Several cases switch to another font size on the way; it has to be back at 10 whichever way
    // the search ended.
    EXPECT_EQ(canvas.Font().Size, 10) << c.label;
  }
}

// The words are the pieces of the run's own text, and the number picks one of them. If that word
// ends in a blank the tail is 0; otherwise the following words are added up to the first blank,
// "cd " as 3 * 5 = 15. Only behind the last word does the search go on into the nodes that follow,
// here to the bold "ef", 2 * 6 = 12.
TEST_F(WordMeasureTest, RunTailsLookAtTheFollowingWordsFirst) {
  tQLXDomNode* run = Text(p, "ab cd");
  Text(Element(p, QLX_B), "ef");
  std::vector<std::string> words = {"ab ", "cd"};
  EXPECT_EQ(MeasureRunTail(canvas, *run, words, 0, state), 0) << "the word itself ends in a blank";
  EXPECT_EQ(MeasureRunTail(canvas, *run, words, 1, state), 12) << "the last word continues in bold";
  std::vector<std::string> glued = {"ab", "cd ", "x"};
  EXPECT_EQ(MeasureRunTail(canvas, *run, glued, 0, state), 15) << "up to and including the blank";
  tPATTRsize noWrap = state;
  noWrap.NoWrap = true;
  EXPECT_EQ(MeasureRunTail(canvas, *run, words, 0, noWrap), 12) << "no wrap: straight to the node's tail";
}

// The rest of a word cut at a soft hyphen ends at a blank exactly when the whole word's
// last blank or wrap entry lies in it, so the rest is not searched again on every row.
TEST_F(WordMeasureTest, ALongWordsRestsEndAtABlankWhereTheWholeWordSaysSo) {
  // The words have breaks at the start, in the middle, at the end and not at all, some mixed with
  // soft hyphens. In "ab-cd" the last break is at 2: the rests from 0 to 2 still hold the hyphen,
  // those from 3 on do not.
  const std::string words[] = {"abc", "abc ", "ab-cd", "a b-c", "-abc", "ab&shy;cd&shy;ef ", "ab&shy;c-d&shy;ef"};
  for (const std::string& word : words) {
    const size_t last = LastWordBreak(word, state);
    // Goes up to and including the size, so the empty rest is tried too; it never holds a break.
    for (size_t from = 0; from <= word.size(); ++from) {
      const bool expanded = ExpandWordWrap(std::string_view(word).substr(from), state).find(' ') != std::string::npos;
      // npos has to be excluded first. It is the largest value, so on its own it would pass as a
      // break behind every position.
      EXPECT_EQ(last != std::string::npos && last >= from, expanded) << word << " from " << from;
    }
  }
}

TEST_F(WordMeasureTest, FontSizesFollowTheWalkersRule) {
  struct Case {
    const char* label;
    int32_t current;
    const char* size;
    bool printing, scale;
    int32_t base;  // document base font size, 0 for none
    int32_t result;
  } cases[] = {
      {"relative on screen", 10, "+1", false, false, 0, 11},
      {"relative printing at 25", 25, "+1", true, false, 0, 28},
      {"relative printing at 10", 10, "+1", true, false, 0, 12},
      {"relative down", 10, "-2", false, false, 0, 8},
      {"absolute", 10, "12", false, false, 0, 12},
      {"absolute with a base font of 10", 8, "12", false, false, 10, 14},
      {"absolute scaled for the printer", 8, "12", false, true, 0, 30},
      {"empty keeps the size", 9, "", false, false, 0, 9},
      {"zero keeps the size", 9, "0", false, false, 10, 9},
  };
  for (const auto& c : cases) {
    tPATTRsize copy = state;
    copy.Printing = c.printing;
    copy.ScalePrintFonts = c.scale;
    // The browser is shared by all rows, so the base font of an earlier row is removed before each
    // one.
    browser.fonts.BaseText.reset();
    if (c.base) {
      TCanvasFont base;
      base.Size = c.base;
      browser.fonts.BaseText = base;
    }
    EXPECT_EQ(FontElementSize(c.current, c.size, copy), c.result) << c.label;
  }
}

// A tail asked for no more than the room left on a row is exact up to that room and wider
// than it past it, however many pieces follow: the row ends before the word either way.
TEST_F(WordMeasureTest, TailsStopOncePastTheRoomLeft) {
  tQLXDomNode* first = Text(p, "ab");
  // Each piece is 2 * 6 = 12 wide and holds no blank, so the word runs through all 1000 of them
  // and ends at the blank of " after".
  for (int i = 0; i < 1000; ++i) Text(Element(p, QLX_B), "cd");
  Text(p, " after");
  const int32_t whole = MeasureWordTail(canvas, *first, state);
  EXPECT_GT(whole, 1000);
  // Room equal to the full width is not yet past it, so the result must still be exact.
  EXPECT_EQ(MeasureWordTail(canvas, *first, state, whole), whole);
  EXPECT_EQ(MeasureWordTail(canvas, *first, state, int64_t{whole} + 50), whole);
  for (int64_t room : {0, 7, 8, 100}) {
    // With pieces of 12, a search that stops at the first total above the room gives 12 for rooms
    // of 0, 7 and 8, and 108 for 100. Callers may only conclude from such a result that the word
    // does not fit, not how wide it is.
    const int32_t cut = MeasureWordTail(canvas, *first, state, room);
    EXPECT_GT(cut, room) << room;
    EXPECT_LT(cut, room + 20) << room;  // one piece past the room, not all of them
  }
}
