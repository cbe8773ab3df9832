#include "renderer/widthmemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixedcanvas.h"

// The memo must give what the canvas gives, whatever changed since the width was kept:
// the font's size or style, the canvas, or the text asked for at that place.

namespace {

struct Ask {
  int canvas;  // 0 or 1
  int32_t size;
  uint8_t style;
  std::string text;
};

TEST(WidthMemo, GivesTheCanvasWidthWhenFontCanvasOrTextChangedAtAPlace) {
  const std::vector<Ask> first = {
      {0, 10, 0, "aaaa"}, {0, 10, 0, "aaaa "}, {0, 10, fsBold, "bb"}, {0, 8, 0, "ccc"}, {1, 10, 0, "dd"}};
  const std::vector<std::vector<Ask>> again = {
      first,  // all kept
      {{0, 12, 0, "aaaa"}, {0, 10, 0, "aaaa "}, {0, 10, 0, "bb"}, {0, 8, 0, "ccc"}, {0, 10, 0, "dd"}},
      {{0, 10, 0, "aaaa"}, {0, 10, 0, "zz"}, {0, 10, fsBold, "bb"}},  // another text, fewer asks
      {{0, 10, 0, "aaaa"},
       {0, 10, 0, "aaaa "},
       {0, 10, fsBold, "bb"},
       {0, 8, 0, "ccc"},
       {1, 10, 0, "dd"},
       {1, 10, fsBold, "eeeeee"}},  // more asks than before
  };
  for (size_t n = 0; n < again.size(); ++n) {
    SCOPED_TRACE(n);
    quilltest::FixedCanvas canvases[2];
    TWidthMemo memo;
    auto run = [&](const std::vector<Ask>& asks) {
      memo.Rewind();
      for (const Ask& ask : asks) {
        TCanvas& canvas = canvases[ask.canvas];
        canvas.SetFontSize(ask.size);
        canvas.SetFontStyle(ask.style);
        EXPECT_EQ(memo.TextWidth(canvas, ask.text), canvas.TextWidth(ask.text)) << ask.text;
      }
    };
    run(first);
    run(again[n]);
    run(first);
  }
}

}  // namespace
