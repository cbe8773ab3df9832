// The fixed-metrics test canvas.

#include "support/fixedcanvas.h"

#include <cstdio>
#include <cstdlib>

#include "platform/qlbitmap.h"

namespace quilltest {
namespace {

// Red sits in the lowest byte of the colour, so 0x0000FF becomes "#ff0000".
std::string Hex(uint32_t color) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return buffer;
}

// Writes the two corners, not a width and height, which lets Line pass its end points through it
// too.
std::string Rect(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

}  // namespace

FixedCanvas::FixedCanvas() = default;

// Size can be negative, hence abs. The division drops the remainder: size 9 in bold gives 4 + 1 =
// 5, and size 1 gives 0, raised to 1 so that text keeps some width.
int32_t FixedCanvas::CharWidth() const {
  int32_t width = std::abs(Font().Size) / 2 + ((Font().Style & fsBold) ? 1 : 0);
  return width < 1 ? 1 : width;
}

// Counts bytes, so a letter stored as two bytes in UTF-8 is two widths wide.
int32_t FixedCanvas::TextWidth(std::string_view text) { return static_cast<int32_t>(text.size()) * CharWidth(); }

// The text is ignored, so an empty string is as high as any other.
int32_t FixedCanvas::TextHeight(std::string_view) { return -FontHeight() + 2; }

// Style letters come in the fixed order b, i, u, s. Without styles their space is left out too,
// giving "text 0,0 'a' 10 #000000".
void FixedCanvas::DrawText(int32_t x, int32_t y, std::string_view text) {
  std::string styles;
  if (Font().Style & fsBold) styles += 'b';
  if (Font().Style & fsItalic) styles += 'i';
  if (Font().Style & fsUnderline) styles += 'u';
  if (Font().Style & fsStrikeOut) styles += 's';
  Calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " '" + std::string(text) + "' " +
                  std::to_string(Font().Size) + (styles.empty() ? "" : " " + styles) + " " + Hex(Font().Color));
}

void FixedCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Calls.push_back("line " + Rect({x1, y1, x2, y2}) + " " + Hex(PenColor()));
}

// A clear brush paints nothing and logs nothing. FrameRect and Rectangle have no such check and
// log in any case.
void FixedCanvas::FillRect(const TRect& rect) {
  if (BrushStyle() == TBrushStyle::Clear) return;
  Calls.push_back("fill " + Rect(rect) + " " + Hex(BrushColor()));
}

void FixedCanvas::FrameRect(const TRect& rect) { Calls.push_back("frame " + Rect(rect) + " " + Hex(BrushColor())); }

void FixedCanvas::Rectangle(const TRect& rect) {
  Calls.push_back("rect " + Rect(rect) + " " + Hex(PenColor()) + " " + Hex(BrushColor()));
}

void FixedCanvas::Ellipse(const TRect& rect) { Calls.push_back("ellipse " + Rect(rect)); }

// All three picture methods overwrite LastPicturePixel, so it tells only about the latest one.
void FixedCanvas::Draw(int32_t x, int32_t y, const TQLBitmap& picture) {
  LastPicturePixel = picture.Pixel(0, 0);
  Calls.push_back("draw " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(picture.Width()) + "x" +
                  std::to_string(picture.Height()));
}

void FixedCanvas::StretchDraw(const TRect& rect, const TQLBitmap& picture) {
  LastPicturePixel = picture.Pixel(0, 0);
  Calls.push_back("stretch " + Rect(rect) + " " + std::to_string(picture.Width()) + "x" +
                  std::to_string(picture.Height()));
}

void FixedCanvas::DrawEdgeStretchedBitmap(const TRect& rect, const TQLBitmap& picture) {
  LastPicturePixel = picture.Pixel(0, 0);
  Calls.push_back("edgestretch " + Rect(rect) + " " + std::to_string(picture.Width()) + "x" +
                  std::to_string(picture.Height()));
}

// Clips are logged but not applied: drawing outside the rectangle still appears in Calls.
void FixedCanvas::PushClip(const TRect& rect) { Calls.push_back("clip " + Rect(rect)); }

void FixedCanvas::PopClip() { Calls.push_back("unclip"); }

}  // namespace quilltest
