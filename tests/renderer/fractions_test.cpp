#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;
using quilltest::Text;

// Fixed metrics at 10 pt: characters 5 wide, TextHeight 15. Bridge texts take the reduced
// size 7: characters 3 wide, 9 high.

namespace {

class Recorder final : public TPicturePainter {
 public:
  explicit Recorder(quilltest::FixedCanvas& canvas) : canvas_(canvas) {}
  TCanvas& Canvas() override { return canvas_; }

 private:
  quilltest::FixedCanvas& canvas_;
};

class FormulaPage {
 public:
  FormulaPage() : layout(browser) {
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    pane->Data = std::move(data);
    layout.Context.PicturePainter = [this](TQLBitmap&) { return std::make_unique<Recorder>(picture); };
    TCanvasFont font;
    font.Size = 10;
    canvas.SetFont(font);
  }
  void Layout() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, false);
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 400, false);
  }
  tQLXDomNode* Bridge(const char* top, const char* topAlign, const char* bottom, const char* bottomAlign) {
    tQLXDomNode* bridge = Element(pane, QLX_BRIDGE);
    Text(Element(bridge, QLX_TOP, {{QLXA_ALIGN, topAlign}}), top);
    Text(Element(bridge, QLX_BOTTOM, {{QLXA_ALIGN, bottomAlign}}), bottom);
    return bridge;
  }
  // Only the text calls, without size and colour.
  std::vector<std::string> PictureTexts() const {
    std::vector<std::string> texts;
    for (const std::string& call : picture.Calls)
      if (call.rfind("text ", 0) == 0) texts.push_back(call.substr(0, call.rfind('\'') + 1));
    return texts;
  }

  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  quilltest::FixedCanvas picture;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

TEST(Bridges, TextsAlignedInTheirPicture) {
  // top "ab": 6 wide; bottom "cdef": 12; w = 12, picture 14 x 18.
  struct Case {
    const char* topAlign;
    const char* bottomAlign;
    const char* top;
    const char* bottom;
  } cases[] = {
      {"right", "left", "text 7,-1 'ab'", "text 1,7 'cdef'"},    // top ends at 14 - 1
      {"center", "right", "text 4,-1 'ab'", "text 1,7 'cdef'"},  // (14 - 6) div 2
      {"left", "center", "text 1,-1 'ab'", "text 1,7 'cdef'"},
  };
  for (const Case& c : cases) {
    FormulaPage page;
    tQLXDomNode* bridge = page.Bridge("ab", c.topAlign, "cdef", c.bottomAlign);
    page.Layout();
    auto* data = NodeData<TQLXImageData>(bridge);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->Bitmap, nullptr);
    EXPECT_EQ(data->Bitmap->Width(), 14);
    EXPECT_EQ(data->Bitmap->Height(), 18);
    EXPECT_EQ(data->Source, "bridge");
    EXPECT_TRUE(data->Letter);
    EXPECT_EQ(data->LetterSize, 10);
    EXPECT_EQ(page.PictureTexts(), (std::vector<std::string>{c.top, c.bottom})) << c.topAlign;
    // Reduced size, no underline of its own.
    EXPECT_NE(page.picture.Calls[0].find("' 7 "), std::string::npos) << page.picture.Calls[0];
  }
}

TEST(Bridges, FlowLikeALetterAndEmptyOnesTakeNoRoom) {
  FormulaPage page;
  Text(page.pane, "x");
  tQLXDomNode* bridge = page.Bridge("ab", "left", "cdef", "left");
  Text(page.pane, "y");
  tQLXDomNode* empty = Element(page.pane, QLX_BRIDGE);
  Element(empty, QLX_TOP);
  page.Layout();
  // Letter size 10 at 10 pt: factor 1. Middle aligned; the first row's words move down by
  // (18 - 15) div 2.
  auto* data = NodeData<TQLXImageData>(bridge);
  EXPECT_EQ(data->Left, 5);
  EXPECT_EQ(data->Width, 14);
  EXPECT_EQ(data->Height, 18);
  EXPECT_EQ(data->Alignment, 6);
  EXPECT_EQ(NodeData<TQLXImageData>(empty), nullptr);
  std::vector<std::string> expected{"text 0,1 'x' 10 #000000", "draw 5,0 14x18", "text 19,1 'y' 10 #000000"};
  EXPECT_EQ(page.canvas.Calls, expected);
}

TEST(Fractions, PartsCentredOverTheRule) {
  // numerator "1": 5 wide, block 15 + 2 high; denominator "123": 15 wide, 17 high.
  // g = 15 + 2 = 17, picture 17 x 34; numerator at max((17 - 5) div 2, 1) = 6, top 0;
  // denominator at 1, top 17 + 3; the rule one below the numerator block.
  FormulaPage page;
  tQLXDomNode* fraction = Element(page.pane, QLX_FRACTION);
  Text(Element(fraction, QLX_NUMERATOR), "1");
  Text(Element(fraction, QLX_DENOMINATOR), "123");
  page.Layout();
  auto* data = NodeData<TQLXImageData>(fraction);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Bitmap->Width(), 17);
  EXPECT_EQ(data->Bitmap->Height(), 34);
  EXPECT_EQ(data->Source, "fraction");
  EXPECT_FALSE(data->Letter);
  EXPECT_EQ(data->Alignment, 6);
  EXPECT_EQ(page.PictureTexts(), (std::vector<std::string>{"text 6,0 '1'", "text 1,20 '123'"}));
  EXPECT_EQ(page.picture.Calls.back(), "line 1,18 16,18 #000000");
  EXPECT_EQ(page.canvas.Calls, (std::vector<std::string>{"draw 0,0 17x34"}));
}

TEST(Fractions, TwoLineDenominator) {
  // Each part is measured on a line 1000 wide: its width is what it needs unbroken; the
  // denominator's second row makes it 15 + 15 + 2 high.
  FormulaPage page;
  tQLXDomNode* fraction = Element(page.pane, QLX_FRACTION);
  Text(Element(fraction, QLX_NUMERATOR), "12");
  tQLXDomNode* denominator = Element(fraction, QLX_DENOMINATOR);
  Text(denominator, "3");
  Element(denominator, QLX_BR);
  Text(denominator, "4");
  page.Layout();
  auto* data = NodeData<TQLXImageData>(fraction);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Bitmap->Height(), 17 + 32);
  const int32_t g = data->Bitmap->Width();
  const std::vector<std::string> texts = page.PictureTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "text " + std::to_string(std::max((g - 10) / 2, 1)) + ",0 '12'");
  EXPECT_EQ(texts[1].substr(texts[1].find(',')), ",20 '3'");
  EXPECT_EQ(texts[2].substr(texts[2].find(',')), ",35 '4'");
  EXPECT_EQ(page.picture.Calls.back(), "line 1,18 " + std::to_string(g - 1) + ",18 #000000");
}

TEST(Fractions, ANumeratorBrokenOverRowsIsAsWideAsItsWidestRow) {
  // 300 words of 25 (with their blank) are 7500 unbroken; on the line of 1000 they make
  // eight rows of at most 40 words: the picture is 1000 + 2 wide, not 7500 + 2.
  FormulaPage page;
  tQLXDomNode* fraction = Element(page.pane, QLX_FRACTION);
  std::string words;
  for (int i = 0; i < 300; ++i) words += "abcd ";
  Text(Element(fraction, QLX_NUMERATOR), words.c_str());
  Text(Element(fraction, QLX_DENOMINATOR), "2");
  page.Layout();
  auto* data = NodeData<TQLXImageData>(fraction);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Bitmap->Width(), 1002);
  EXPECT_EQ(data->Bitmap->Height(), 8 * 15 + 2 + 17);
}

TEST(Fractions, WithoutHeightNoPicture) {
  FormulaPage page;
  tQLXDomNode* fraction = Element(page.pane, QLX_FRACTION);
  Element(page.pane, QLX_P);
  page.Layout();
  EXPECT_EQ(NodeData<TQLXImageData>(fraction), nullptr);
  EXPECT_TRUE(page.picture.Calls.empty());
}

}  // namespace
