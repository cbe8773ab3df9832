// An image plug-in library built with the program: it draws a 40 x 30 block in the font
// colour. The demo's OBJECT pictures come from it, and the tests read its answers to the
// object text: "short" hands back a cut bitmap file, "nobm" one without its signature,
// "none" no picture, "warn" a picture with messages of every kind. With
// QUILL_PLUGIN_NO_INIT its initialisation fails.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> picture;
std::string lastError;

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit BMP of width x height in one colour (r, g, b).
std::vector<uint8_t> Bitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  const int row = (width * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + static_cast<uint32_t>(row * height);
  std::vector<uint8_t> out(size, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, size);
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(width));
  Put32(out, 22, static_cast<uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  Put32(out, 34, static_cast<uint32_t>(row * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &out[54 + y * row + x * 3];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool ExternObjectInit() {
#ifdef QUILL_PLUGIN_NO_INIT
  return false;
#else
  return true;
#endif
}

__attribute__((visibility("default"))) bool ExternObjectImage(const char* fontName, int32_t fontSize,
                                                              const char* fontStyle, const char* fontColor,
                                                              const char* backColor, int32_t, int32_t,
                                                              int32_t resolution, const char* text,
                                                              const uint8_t** data, int32_t* length, int32_t*,
                                                              int32_t*) {
  lastError.clear();
  const std::string what = text ? text : "";
  unsigned r = 0, g = 0, b = 0;
  if (!fontColor || std::sscanf(fontColor, "%2x%2x%2x", &r, &g, &b) != 3) return false;
  if (what == "none") return false;
  picture = Bitmap(40, 30, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  if (what == "short") picture.resize(picture.size() - 100);
  if (what == "nobm") picture[0] = 'X';
  if (what == "warn")
    lastError = "WARNING: careful\n ERROR: broken \nDEBUG: detail\nplain words\n\n";
  // What the call was given, for the test to read back.
  lastError += std::string("DEBUG: font ") + fontName + " " + std::to_string(fontSize) + " [" + fontStyle + "] " +
               fontColor + " on " + backColor + " at " + std::to_string(resolution) + "\n";
  *data = picture.data();
  *length = static_cast<int32_t>(picture.size());
  return true;
}

__attribute__((visibility("default"))) const char* ExternObjectLastError() { return lastError.c_str(); }

__attribute__((visibility("default"))) bool ExternObjectCleanup() {
  picture.clear();
  return true;
}
}
