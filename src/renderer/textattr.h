#pragma once
// Text measured and painted under the character switches of the layout state: case,
// letter spacing, raised and lowered text, the reduced size of bridges, underlines, and
// "&name;" references drawn as small glyph pictures because fonts lack those characters.
// The routines never change the state; they change the canvas font only for the length of
// a call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutstate.h"

class TSymbolsDB;

// Glyph pictures by name, each decoded once (and each miss looked up once).
class TGlyphCache {
 public:
  // name (as GlyphImageName gives it) -> picture or null.
  using TLoader = std::function<std::unique_ptr<TQLBitmap>(const std::string& name)>;
  explicit TGlyphCache(TLoader loader);
  ~TGlyphCache();

  // The cached picture (white is its transparent colour), or null.
  const TQLBitmap* Find(const std::string& name);
  void Clear() { pictures_.clear(); }

 private:
  TLoader loader_;
  std::unordered_map<std::string, std::unique_ptr<TQLBitmap>> pictures_;
};

// Glyphs from the symbol database (which falls back to the symbols and layout image
// folders only): name + ".gif". Names of anything but letters, digits, "_" and "#" are
// refused, so no document text ever becomes a path.
TGlyphCache::TLoader SymbolGlyphLoader(TSymbolsDB& symbols);

// One piece of a text: plain characters, or the name of a "&name;" reference (one leading
// "#" dropped).
struct TAttrPiece {
  bool Reference = false;
  std::string_view Text;
};
std::vector<TAttrPiece> SplitAttrText(std::string_view text);

// The reduced size of raised and lowered text and bridges: round(|size| x 0.7), 5 below 7.
int32_t ReducedFontSize(int32_t size);

// "u" + 08/10/12 + [b][i] (styled only) + "_" + code, lower case; "" for an empty name.
std::string GlyphImageName(const TCanvas& canvas, std::string_view referenceName, bool styled);
// The same for the number of a numeric reference (decimal above 0, or "x" and up to four
// hexadecimal digits), as the exporters name glyph files; "" when it is not readable.
std::string GlyphNumberImageName(const TCanvas& canvas, std::string_view number, bool styled);
// A new picture for the caller: the cached glyph scaled to the text height and coloured
// for the brush and font; with showMissing a red 20 x 20 square with "!!" when there is
// none; else null. The canvas may be null (no scaling, no colouring).
std::unique_ptr<TQLBitmap> GetUnicodeImage(TCanvas* canvas, const std::string& name, const tPATTRsize& state,
                                           bool showMissing);
// Colours are the system's (red in the low byte).
void ReplaceBitmapColor(TQLBitmap* bitmap, uint32_t from, uint32_t to);

int32_t TextWidthAttr(TCanvas& canvas, std::string_view text, const tPATTRsize& state);
int32_t TextHeightAttr(TCanvas& canvas, std::string_view text, const tPATTRsize& state);
// Paints the text with the top left at (x, y); to the print engine while printing.
void DrawTextAttr(TCanvas& canvas, int32_t x, int32_t y, const tPATTRsize& state, std::string_view text);
void DrawTextAttrClipped(TCanvas& canvas, const TRect& clip, int32_t x, int32_t y, const tPATTRsize& state,
                         std::string_view text);

// The canvas font is put back when this goes out of scope.
class TFontKeeper {
 public:
  explicit TFontKeeper(TCanvas& canvas) : canvas_(canvas), font_(canvas.Font()), brush_(canvas.BrushColor()) {}
  ~TFontKeeper() {
    if (!(canvas_.Font() == font_)) canvas_.SetFont(font_);
    canvas_.SetBrushColor(brush_);
  }
  TFontKeeper(const TFontKeeper&) = delete;
  TFontKeeper& operator=(const TFontKeeper&) = delete;

 private:
  TCanvas& canvas_;
  TCanvasFont font_;
  uint32_t brush_;
};
