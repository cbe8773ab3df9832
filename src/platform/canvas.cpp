// The state every canvas keeps between calls.

#include "platform/canvas.h"

#include <cstdlib>

void TCanvas::SetFont(const TCanvasFont& font) {
  font_ = font;
  FontChanged();
}

void TCanvas::SetFontName(std::string_view name) {
  font_.Name = std::string(name);
  FontChanged();
}

void TCanvas::SetFontSize(int32_t size) {
  font_.Size = size;
  FontChanged();
}

void TCanvas::SetFontStyle(uint8_t style) {
  font_.Style = style;
  FontChanged();
}

void TCanvas::SetFontColor(uint32_t color) {
  font_.Color = color;
  FontChanged();
}

int32_t TCanvas::FontHeight() const {
  // 96 / 72 with halves away from zero, as the platform's multiply-divide does.
  int64_t points = std::abs(static_cast<int64_t>(font_.Size));
  // Worked in 64 bits, so a large size cannot overflow. Size 8 gives (768 + 36) / 72 = 11,
  // returned as -11.
  return -static_cast<int32_t>((points * 96 + 36) / 72);
}

void TCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  if (!transparentText_ && brushStyle_ == TBrushStyle::Solid && !text.empty()) {
    // The fill comes before the glyphs, which it would otherwise cover.
    FillRect({x, y, x + TextWidth(text), y + TextHeight(text)});
  }
  DrawText(x, y, text);
}

void TCanvas::MoveTo(int32_t x, int32_t y) {
  penX_ = x;
  penY_ = y;
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  // Line leaves out its end point, so in a run of LineTo calls the next line paints the shared
  // corner, starting from the pen moved here.
  Line(penX_, penY_, x, y);
  penX_ = x;
  penY_ = y;
}
