#pragma once
// A canvas with fixed metrics, so layout numbers in tests do not depend on fonts, and a
// log of every drawing call.
//   character width: |Size| / 2, one more in bold (at least 1), the same for every character
//   character height (-FontHeight): MulDiv(|Size|, 96, 72); TextHeight: that + 2
// At 10 pt: 5 wide (bold 6), TextHeight 15. At 8 pt: 4 (5), 13. At 6 pt: 3 (4), 10.

#include <string>
#include <vector>

#include "platform/canvas.h"

namespace quilltest {

class FixedCanvas : public TCanvas {
 public:
  FixedCanvas();
  ~FixedCanvas() = default;

  int32_t CharWidth() const;
  int32_t TextWidth(std::string_view text) override;
  int32_t TextHeight(std::string_view text) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void FillRect(const TRect& rect) override;
  void FrameRect(const TRect& rect) override;
  void Rectangle(const TRect& rect) override;
  void Ellipse(const TRect& rect) override;
  void Draw(int32_t x, int32_t y, const TQLBitmap& picture) override;
  void StretchDraw(const TRect& rect, const TQLBitmap& picture) override;
  void DrawEdgeStretchedBitmap(const TRect& rect, const TQLBitmap& picture) override;
  void PushClip(const TRect& rect) override;
  void PopClip() override;

  // One line per drawing call, e.g. "text 10,20 'abc' 10 b #0000ff", "line 0,5 9,5 #000000",
  // "fill 0,0 10,10 #ffffff" (colours as #rrggbb).
  std::vector<std::string> Calls;
  // Top-left pixel (0xRRGGBB) of the last picture drawn.
  uint32_t LastPicturePixel = 0;

 protected:
  void DrawText(int32_t x, int32_t y, std::string_view text) override;
};

}  // namespace quilltest
