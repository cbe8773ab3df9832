// Colours in the notation of layout and book files, and the click-or-drag distance.
#include "core/routines.h"
#include "platform/text.h"

using plat::HexDigit;

TColor HtmlColorToColor(std::string_view text, TColor defaultColor) {
  if (text.empty()) return defaultColor;
  if (text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return defaultColor;
  TColor color = 0;
  for (int part = 0; part < 3; ++part) {
    int high = HexDigit(text[static_cast<size_t>(part) * 2]);
    int low = HexDigit(text[static_cast<size_t>(part) * 2 + 1]);
    if (high < 0 || low < 0) return defaultColor;
    color |= static_cast<TColor>(high * 16 + low) << (8 * part);
  }
  return color;
}

std::string ColorToHex(TColor color) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int part = 0; part < 3; ++part) {
    unsigned byte = (color >> (8 * part)) & 0xFF;
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

bool PointsWithin(TPoint a, TPoint b, int32_t distance) {
  if (distance < 0) return false;
  // Unsigned 64-bit squares of 32-bit differences never overflow; their sum might, so
  // the second is compared with what the first leaves.
  auto square = [](int64_t d) { return static_cast<uint64_t>(d < 0 ? -d : d) * static_cast<uint64_t>(d < 0 ? -d : d); };
  uint64_t limit = square(distance);
  uint64_t dx = square(int64_t{a.X} - b.X);
  if (dx > limit) return false;
  return square(int64_t{a.Y} - b.Y) <= limit - dx;
}
