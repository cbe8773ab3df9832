// Random documents of the document vocabulary with attribute values at and near the ends of
// the integer range, through the three passes on screen and on paper. Built with the
// sanitizers, any overflow or stray access among them stops the test; in every build each
// document must lay out to a finite size and return.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "tablepanel_fake.h"

namespace {

// The largest and smallest 32-bit values and their neighbours overflow when something is added or
// negated, and 1073741824 does when doubled. 99999999999 does not fit 32 bits at all. The
// percentages and comma pairs bring the same extremes in through other notations, and a few
// ordinary values let extreme and normal ones meet in one document.
const char* const kValues[] = {"2147483647", "-2147483648", "2147483646", "-2147483647", "1073741824",
                               "-1073741824", "99999999999", "0", "-1", "1",
                               "100%", "2147483647%", "-2147483648%", "50%", "20,80",
                               "2147483647,2147483647", "-2147483648,50", "7"};

// Any of these may land on any element, whether or not it has a use for it, and with any of the
// values above.
const uint16_t kAttributes[] = {
    QLXA_MARGIN_TOP,       QLXA_MARGIN_LEFT,       QLXA_MARGIN_RIGHT,     QLXA_MARGIN_BOTTOM,
    QLXA_INDENT,           QLXA_WIDTH,             QLXA_HEIGHT,           QLXA_COLWIDTH,
    QLXA_CELLPADDING,      QLXA_CELLSPACING,       QLXA_BORDER,           QLXA_ROWSPAN,
    QLXA_COLSPAN,          QLXA_CHARSPACE,         QLXA_SIZE,             QLXA_HSPACE,
    QLXA_VSPACE,           QLXA_LEFT,              QLXA_TOP,              QLXA_LETTERSIZE,
    QLXA_LEFT_BORDER_SIZE, QLXA_RIGHT_BORDER_SIZE, QLXA_TOP_BORDER_SIZE,  QLXA_BOTTOM_BORDER_SIZE,
    QLXA_SORTCOL,          QLXA_ROTATION,          QLXA_LOOP,             QLXA_PAGENR};

// Elements are nested without regard to which parent they belong in, so a TD can turn up outside a
// TR or a NUMERATOR outside a FRACTION, and the layout has to cope.
const uint16_t kElements[] = {QLX_P,      QLX_TITLE,   QLX_LIST,     QLX_LI,       QLX_LIDOT,   QLX_LITEXT,
                              QLX_TABLE,  QLX_TR,      QLX_TD,       QLX_HR,       QLX_BR,      QLX_B,
                              QLX_I,      QLX_U,       QLX_UDBL,     QLX_CAPS,     QLX_SUB,     QLX_SUP,
                              QLX_EXPANDED, QLX_FONT,  QLX_SPAN,     QLX_LINK,     QLX_IMAGE,   QLX_BRIDGE,
                              QLX_TOP,    QLX_BOTTOM,  QLX_FRACTION, QLX_NUMERATOR, QLX_DENOMINATOR,
                              QLX_MARGINAL, QLX_TAB,   QLX_NWW,      QLX_PICTURE,  QLX_ROWNR,   QLX_PAGEBRK};

// These vary where a row may break: at blanks, at soft hyphens, at a real hyphen, or nowhere in a
// single letter. Entities and outer blanks are mixed in.
const char* const kTexts[] = {"word",         "two words here", "soft&shy;hyph&shy;en&shy;ated",
                              "well-known",   "W",              "  leading and trailing  ",
                              "&alpha; glyph", "x"};

// Grows a tree from a seeded generator. The same seed repeats the same document in a build, so a
// failing seed named by the trace can be run again, and the screen and paper runs of a seed start
// from equal trees.
class RandomDocument {
 public:
  explicit RandomDocument(uint32_t seed) : random_(seed) {}

  void Fill(tQLXDomNode* parent, int depth) {
    // One to six children directly under the pane and one to four further down, so no filled
    // element stays empty.
    const int children = 1 + static_cast<int>(random_() % (depth == 0 ? 6 : 4));
    for (int i = 0; i < children; ++i) {
      // From depth 5 on only text is added, which ends the recursion after at most five nested
      // elements. Above that about one child in three is text.
      if (depth >= 5 || random_() % 3 == 0) {
        parent->AddChild(nkText, 0, kTexts[random_() % std::size(kTexts)]);
        continue;
      }
      tQLXDomNode* element = parent->AddChild(nkElement, kElements[random_() % std::size(kElements)]);
      const int attributes = static_cast<int>(random_() % 4);
      for (int a = 0; a < attributes; ++a)
        SetAttr(element->Attrs, kAttributes[random_() % std::size(kAttributes)], kValues[random_() % std::size(kValues)]);
      Fill(element, depth + 1);
    }
  }

 private:
  std::mt19937 random_;
};

}  // namespace

TEST(ExtremeValues, RandomDocumentsLayOutToFiniteSizes) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (bool printing : {false, true}) {
      quilltest::FakeBrowser browser;
      quilltest::FakeTablePanels panels;
      TQLBrowserLayout layout(browser);
      // Only the screen run is given table panels; on paper the layout has to manage without them.
      if (!printing) layout.TablePanels = &panels;
      quilltest::FixedCanvas canvas;
      canvas.SetClipRect({0, 0, 400, 600});
      tQLXDomNode root;
      tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
      auto data = std::make_unique<TQLXDcData>();
      data->ViewRect = {0, 0, 400, 600};
      data->Height = 600;
      data->PaneKind = 5;
      pane->Data = std::move(data);
      // The generator may be a temporary because the nodes it adds belong to the pane.
      RandomDocument(seed).Fill(pane, 0);

      layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, printing);
      layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, printing);
      layout.RenderPaintBox(canvas, pane, false, false, nullptr, 400, printing);
      // Height is widened to 64 bits before abs is taken below, since the absolute value of the
      // lowest 32-bit integer does not fit in 32 bits.
      const auto* laidOut = NodeData<TQLXDcData>(pane);
      ASSERT_NE(laidOut, nullptr);
      // Far from the ends of the integers, where a sum that wrapped round would land.
      EXPECT_LT(std::abs(static_cast<int64_t>(laidOut->Height)), int64_t{1} << 30);
      canvas.Calls.clear();
    }
  }
}
