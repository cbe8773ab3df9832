// The attributed-text primitive and its glyph pictures.

#include "renderer/textattr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/logging.h"
#include "core/routines.h"
#include "library/bookfiles/symboldb.h"
#include "platform/bitmapcanvas.h"
#include "platform/text.h"
#include "renderer/layoutcontext.h"
#include "renderer/layoutnumbers.h"
#include "renderer/printer.h"
#include "renderer/widthmemo.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperCase;
using plat::LowerCase;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0;
// Side of the placeholder for a missing glyph. Measuring and drawing share it, so the text after a
// placeholder starts where it was measured.
constexpr int32_t kMissingGlyphSize = 20;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Swaps the lowest and third bytes, turning a canvas colour into the order of the bitmap's pixels:
// 0x0000FF becomes 0xFF0000. Green stays in place and a top byte is dropped.
uint32_t ToRgb(uint32_t color) { return (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF); }

bool Reduced(const tPATTRsize& state) { return state.Sup || state.Sub || state.InBridge; }

// Case switches, then spacing by hard spaces, then hard spaces drawn as blanks.
std::string PreparePlain(std::string_view piece, const tPATTRsize& state, bool spaced) {
  std::string text;
  // Caps wins when both switches are set.
  if (state.Caps)
    text = AnsiUpperCase(piece);
  else if (state.SmallCaps)
    text = AnsiLowerCase(piece);
  else
    text.assign(piece);
  // Puts a hard space between neighbouring bytes but none at the ends: "abc" takes five
  // characters. The replacement below turns these and the text's own hard spaces into blanks, so
  // both have a blank's width.
  if (spaced && text.size() > 1) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      if (i > 0) out += HardSpace;
      out += text[i];
    }
    text.swap(out);
  }
  std::replace(text.begin(), text.end(), HardSpace, ' ');
  return text;
}

// Sets the reduced size for the lifetime of the object when the state asks for it.
class TReducedSize {
 public:
  TReducedSize(TCanvas& canvas, bool active) : canvas_(canvas), active_(active) {
    if (!active_) return;
    saved_ = canvas.Font().Size;
    canvas.SetFontSize(ReducedFontSize(saved_));
  }
  // Restoring in the destructor brings the full size back even when measuring throws, and before
  // the next piece is looked at.
  ~TReducedSize() {
    if (active_) canvas_.SetFontSize(saved_);
  }

 private:
  TCanvas& canvas_;
  bool active_;
  int32_t saved_ = 0;
};

struct TGlyphSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Found = false;
};

// The size GetUnicodeImage would give, without making the picture.
TGlyphSize ScaledGlyphSize(TCanvas* canvas, const TQLBitmap& picture) {
  TGlyphSize size{picture.Width(), picture.Height(), true};
  if (size.Height <= 0) return size;  // nothing to scale, nothing to divide by
  // Pictures are only enlarged, and only when the text is more than a tenth taller. With a text
  // height of 30, a 20 by 20 picture has factor 1.5 and becomes 30 by 30; at a text height of 22
  // it stays as it is. Without a canvas the factor is 1.
  double factor = canvas ? static_cast<double>(canvas->TextHeight(SampleGlyphText)) / size.Height : 1.0;
  if (factor > 1.1) {
    int32_t h = Round(factor * size.Height);
    int32_t w = Round(factor * size.Width);
    // Both sides must change, or the picture keeps its own size: a width of 1 at factor 1.2 rounds
    // back to 1.
    if (h != size.Height && w != size.Width) {
      size.Width = w;
      size.Height = h;
    }
  }
  return size;
}

// The picture found belongs to the glyph cache, so callers copy it before changing anything. Null
// stands alike for an empty name, a state without glyphs, an unknown glyph and a failed load.
const TQLBitmap* FindGlyph(const tPATTRsize& state, const std::string& name) {
  if (name.empty() || !state.Context || !state.Context->Glyphs) return nullptr;
  try {
    return state.Context->Glyphs->Find(name);
  } catch (const std::exception& error) {
    // A glyph that cannot be read is missing: the text around it is still measured and drawn.
    LogError("Exception in GetUnicodeImage:" + std::string(error.what()));
    return nullptr;
  }
}

// The styled name first, then the unstyled one (with the placeholder when asked for).
TGlyphSize ReferenceSize(TCanvas& canvas, std::string_view reference, const tPATTRsize& state) {
  if (const TQLBitmap* picture = FindGlyph(state, GlyphImageName(canvas, reference, true)))
    return ScaledGlyphSize(&canvas, *picture);
  if (const TQLBitmap* picture = FindGlyph(state, GlyphImageName(canvas, reference, false)))
    return ScaledGlyphSize(&canvas, *picture);
  // The size of the placeholder that ReferencePicture falls back to, so the layout reserves room
  // for it.
  return {kMissingGlyphSize, kMissingGlyphSize, false};
}

std::unique_ptr<TQLBitmap> ReferencePicture(TCanvas& canvas, std::string_view reference, const tPATTRsize& state) {
  // The first try asks for no placeholder, since a placeholder here would hide an existing
  // unstyled picture. Only the second try may produce one.
  auto picture = GetUnicodeImage(&canvas, GlyphImageName(canvas, reference, true), state, false);
  if (!picture) picture = GetUnicodeImage(&canvas, GlyphImageName(canvas, reference, false), state, true);
  return picture;
}

// Canvas or print engine, as the state says.
struct TOutput {
  TCanvas& canvas;
  TQLPrinter* printer;

  // Text inside a bridge or fraction goes straight to the canvas even while printing, as does
  // everything when the state has no printer. A null printer is the one test the methods and
  // DrawTextAttr use for this.
  TOutput(TCanvas& c, const tPATTRsize& state)
      : canvas(c), printer(state.Printing && !state.InBridge && !state.InFraction ? state.Printer : nullptr) {}
  void Text(int32_t x, int32_t y, std::string_view text) {
    if (printer)
      printer->TextOut(canvas, x, y, text);
    else
      canvas.TextOut(x, y, text);
  }
  void Picture(int32_t x, int32_t y, const TQLBitmap& picture) {
    if (printer)
      printer->Draw(canvas, x, y, picture);
    else
      canvas.Draw(x, y, picture);
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (printer)
      printer->Line(canvas, x1, y1, x2, y2);
    else
      canvas.Line(x1, y1, x2, y2);
  }
};

}  // namespace

// --- Glyph pictures ------------------------------------------------------------------------

TGlyphCache::TGlyphCache(TLoader loader) : loader_(std::move(loader)) {}

TGlyphCache::~TGlyphCache() = default;

// A name without a picture is stored as null, so the loader is not asked for it again. If the
// loader throws, nothing is stored and the next call tries once more. The cache keeps ownership of
// what it returns.
const TQLBitmap* TGlyphCache::Find(const std::string& name) {
  auto found = pictures_.find(name);
  if (found != pictures_.end()) return found->second.get();
  std::unique_ptr<TQLBitmap> picture;
  if (loader_) picture = loader_(name);
  if (picture) {
    picture->Transparent = true;
    picture->TransparentColor = 0xFFFFFF;
  }
  return pictures_.emplace(name, std::move(picture)).first->second.get();
}

// The loader keeps a reference to symbols, which must outlive it and the cache that holds it.
TGlyphCache::TLoader SymbolGlyphLoader(TSymbolsDB& symbols) {
  return [&symbols](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    if (name.empty()) return nullptr;
    for (char c : name) {
      // Names become file names below, so a dot, slash or other character outside this set ends
      // the lookup.
      if (!IsAsciiAlnum(c) && c != '_' && c != '#') return nullptr;
    }
    // A glyph file in the symbol folder stands in for the database's picture of that name.
    if (auto file = symbols.LoadFolderPicture(name + ".gif")) return file;
    return symbols.LoadPicture(name + ".gif");
  };
}

// Cuts text into plain runs and references: "a&#x3b1;b" gives plain "a", reference "x3b1", plain
// "b". The pieces are views, so the text must stay alive while they are used. Measuring and
// painting both go through this split and therefore see the same pieces.
std::vector<TAttrPiece> SplitAttrText(std::string_view text) {
  std::vector<TAttrPiece> pieces;
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) {
    pieces.push_back({false, text});
    return pieces;
  }
  size_t plainStart = 0;
  size_t at = amp;
  while (at != std::string_view::npos && at < text.size()) {
    bool opens = at + 1 < text.size() && (text[at + 1] == '#' || IsAsciiAlnum(text[at + 1]));
    // An ampersand not followed by "#" or an ASCII letter or digit is ordinary text, as in "a &
    // b".
    if (!opens) {
      at = text.find('&', at + 1);
      continue;
    }
    size_t end = at + 1;
    while (end < text.size() && text[end] != ';' && text[end] != '&') ++end;
    if (end == text.size()) break;  // no ";": the rest stays plain
    if (text[end] == '&') {         // another reference starts: this one is dropped
      // plainStart does not move, so the broken-off reference stays visible as plain text: "&a&b;"
      // gives plain "&a" and then reference "b".
      at = end;
      continue;
    }
    if (at > plainStart) pieces.push_back({false, text.substr(plainStart, at - plainStart)});
    std::string_view name = text.substr(at + 1, end - at - 1);
    // "&#;" leaves an empty name here. It is still a reference, and since GlyphImageName returns
    // nothing for it, it ends as the placeholder.
    if (!name.empty() && name.front() == '#') name.remove_prefix(1);
    pieces.push_back({true, name});
    plainStart = end + 1;
    at = text.find('&', plainStart);
  }
  if (plainStart < text.size()) pieces.push_back({false, text.substr(plainStart)});
  return pieces;
}

// Seven tenths of the size, never below 5: 10 gives 7, and 7 gives 4.9, rounded to 5. The sign is
// dropped.
int32_t ReducedFontSize(int32_t size) {
  int32_t magnitude = std::abs(size);
  return magnitude >= 7 ? Round(magnitude * 0.7) : 5;
}

// Builds the key from size class, style letters and code: reference "945" in a bold 12 point font
// gives "u12b_03b1". There are three size classes: below 10 points, exactly 10, and everything
// above.
std::string GlyphImageName(const TCanvas& canvas, std::string_view referenceName, bool styled) {
  if (referenceName.empty()) return {};
  int32_t points = canvas.Font().Size;
  std::string name = points < 10 ? "u08" : points == 10 ? "u10" : "u12";
  if (styled) {
    if (canvas.Font().Style & fsBold) name += 'b';
    if (canvas.Font().Style & fsItalic) name += 'i';
  }
  name += '_';
  // Up to four digits after an "x" are taken over as hexadecimal. Otherwise a positive number is
  // converted to at least four hex digits, and any other name is used as written.
  if (referenceName.size() <= 5 && referenceName.front() == 'x') {
    name += referenceName.substr(1);
  } else if (int32_t code = ParseInt(referenceName); code > 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%.04x", static_cast<unsigned>(code));
    name += hex;
  } else {
    name += referenceName;
  }
  return LowerCase(name);
}

void ReplaceBitmapColor(TQLBitmap* bitmap, uint32_t from, uint32_t to) {
  if (!bitmap || from == to) return;
  ReplacePixelColor(bitmap, ToRgb(from), ToRgb(to));
}

// Stricter than GlyphImageName: only "x" with one to four hex digits, or a positive decimal
// number, yields a name. "x3b1" and "945" pass; "x", "0" and "alpha" give an empty string.
std::string GlyphNumberImageName(const TCanvas& canvas, std::string_view number, bool styled) {
  bool readable = false;
  if (number.size() >= 2 && number.size() <= 5 && number.front() == 'x') {
    readable = std::all_of(number.begin() + 1, number.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
  } else {
    readable = !number.empty() &&
               std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
               ParseInt(number) > 0;
  }
  return readable ? GlyphImageName(canvas, number, styled) : std::string();
}

namespace {

// GetUnicodeImage's steps; result holds what is made so far.
void MakeUnicodeImage(TCanvas* canvas, const std::string& name, const tPATTRsize& state, bool showMissing,
                      std::unique_ptr<TQLBitmap>& result) {
  if (const TQLBitmap* cached = FindGlyph(state, name)) {
    TGlyphSize size = ScaledGlyphSize(canvas, *cached);
    if (size.Width != cached->Width() || size.Height != cached->Height())
      result = StretchBitmap(*cached, size.Width, size.Height);
    // Reached with no result when the size is unchanged or stretching gave nothing. Either way the
    // caller gets a copy of its own, so the recolouring below never touches the cached picture,
    // which other fonts and colours share.
    if (!result) result = CopyBitmap(*cached);
    if (canvas && result) {
      uint32_t brush = canvas->BrushColor();
      uint32_t font = canvas->Font().Color;
      if (state.Printing || state.TextBackground || brush != kWhite || font != kBlack) result->Transparent = false;
      if (brush != kWhite) ReplaceBitmapColor(result.get(), kWhite, brush);
      if (font != kBlack) ReplaceBitmapColor(result.get(), kBlack, font);
    }
    return;
  }
  // A null result tells ReferencePicture to go on to the unstyled name.
  if (!showMissing) return;
  result = NewBitmap(kMissingGlyphSize, kMissingGlyphSize, 0xFF0000);
  if (result) {
    TBitmapCanvas painter(*result);
    TCanvasFont font;
    font.Size = 10;
    font.Color = 0x00FFFF;
    painter.Canvas().SetFont(font);
    painter.Canvas().SetTransparentText(true);
    painter.Canvas().TextOut(2, 2, "!!");
  }
}

}  // namespace

std::unique_ptr<TQLBitmap> GetUnicodeImage(TCanvas* canvas, const std::string& name, const tPATTRsize& state,
                                           bool showMissing) {
  // Filled by reference rather than returned, so a picture already made survives an exception in a
  // later step and is still handed out.
  std::unique_ptr<TQLBitmap> result;
  try {
    MakeUnicodeImage(canvas, name, state, showMissing, result);
  } catch (const std::exception& error) { LogError("Exception in GetUnicodeImage:" + std::string(error.what())); }
  return result;
}

// --- Measuring -----------------------------------------------------------------------------

int32_t TextWidthAttr(TCanvas& canvas, std::string_view text, const tPATTRsize& state) {
  bool plainOnly = text.find('&') == std::string_view::npos;
  // The shortcut takes only text that is drawn unchanged in the current font. Case, spacing, hard
  // spaces or a reduced size would make the plain width wrong, and so the remembered one too.
  if (plainOnly && !state.Caps && !state.SmallCaps && !state.Expanded && !Reduced(state) &&
      text.find(HardSpace) == std::string_view::npos)
    return state.WidthMemo ? state.WidthMemo->TextWidth(canvas, text) : canvas.TextWidth(text);

  int64_t width = 0;
  for (const TAttrPiece& piece : SplitAttrText(text)) {
    if (piece.Reference) {
      // The extra pixel is the gap DrawTextAttr leaves in front of each picture.
      width += ReferenceSize(canvas, piece.Text, state).Width + 1;
      continue;
    }
    // Positive spacing is added in pixels on screen. Printing, or spacing of zero or less, uses
    // blanks between the letters instead. DrawTextAttr makes the same choice, and the two must
    // stay alike or text will not end where it was measured.
    bool perCharacter = state.Expanded && state.CharSpace > 0 && !state.Printing;
    std::string prepared = PreparePlain(piece.Text, state, state.Expanded && !perCharacter);
    // Lives for one plain piece only, so a reference that follows is again measured against the
    // full font size.
    TReducedSize reduced(canvas, Reduced(state));
    width += canvas.TextWidth(prepared);
    // Every character gets the gap, the last one included: three letters at spacing 2 add 6.
    if (perCharacter) width += static_cast<int64_t>(prepared.size()) * state.CharSpace;
  }
  return Clamp32(width);
}

int32_t TextHeightAttr(TCanvas& canvas, std::string_view text, const tPATTRsize& state) {
  if (text.find('&') == std::string_view::npos && !state.Expanded && !Reduced(state))
    return text.empty() ? 0 : canvas.TextHeight(text);
  int32_t height = 0;
  for (const TAttrPiece& piece : SplitAttrText(text)) {
    if (piece.Reference) {
      // A reference counts with the height of a sample text, not of its picture, and only while no
      // earlier piece has given a height.
      if (height == 0) height = canvas.TextHeight(SampleReferenceText);
      continue;
    }
    if (piece.Text.empty()) continue;
    std::string prepared = PreparePlain(piece.Text, state, state.Expanded);
    int32_t h;
    if (!Reduced(state)) {
      h = canvas.TextHeight(prepared);
    } else {
      // Must be measured before the size is reduced, since a subscript's height starts from the
      // full line.
      int32_t full = canvas.TextHeight(prepared);
      TReducedSize reduced(canvas, true);
      int32_t small = canvas.TextHeight(prepared);
      if (state.InBridge)
        h = std::abs(canvas.FontHeight());
      else if (state.Sub)
        h = full + small / 3;
      else
        h = small + canvas.Font().Size / 3;
    }
    height = std::max(height, h);
  }
  return height;
}

// --- Painting ------------------------------------------------------------------------------

void DrawTextAttr(TCanvas& canvas, int32_t x, int32_t y, const tPATTRsize& state, std::string_view text) {
  TOutput out(canvas, state);
  // Taken at the full font size before any piece changes it, because the underline is placed from
  // it at the end.
  const int32_t h0 = std::abs(canvas.TextHeight(SampleUnderlineText));
  const int32_t x0 = x;
  int32_t pen = x;

  for (const TAttrPiece& piece : SplitAttrText(text)) {
    if (piece.Reference) {
      std::unique_ptr<TQLBitmap> picture = ReferencePicture(canvas, piece.Text, state);
      // Without even a placeholder the pen stays where it is, and the next piece follows directly.
      if (!picture) continue;
      if (state.Printing) picture->Transparent = false;
      int32_t size = canvas.Font().Size;
      // Raised or lowered by a third of the full font size, 4 at size 12. The picture itself is
      // not made smaller.
      int32_t yg = state.Sup ? y - size / 3 : state.Sub ? y + size / 3 : y;
      int32_t w = picture->Width();
      if (!out.printer) {
        bool brushed = canvas.BrushColor() != kWhite;
        int32_t letterHeight = canvas.TextHeight(SampleGlyphBackgroundText);
        if (state.Sup || state.Sub) {
          if (brushed) canvas.FillRect({pen + 1, yg, pen + 1 + w, y + letterHeight});
        } else if (brushed || state.TextBackground) {
          // Starts at the pen, not at the picture, so the one pixel gap gets the background too.
          // The taller of letter and picture sets the depth.
          canvas.FillRect({pen, y, pen + w + 1, y + std::max(letterHeight, picture->Height())});
        }
      }
      if (picture->Height() > 0) out.Picture(pen + 1, yg, *picture);
      pen += w + 1;
      continue;
    }

    const bool perCharacter = state.Expanded && !state.Printing && state.CharSpace >= 1;
    // Printing, or no positive spacing: blanks between the letters, as measured.
    std::string prepared = PreparePlain(piece.Text, state, state.Expanded && !perCharacter);
    const int32_t fullSize = canvas.Font().Size;
    int32_t top = y;
    if (Reduced(state)) {
      int32_t fullFontHeight = std::abs(canvas.FontHeight());
      // From here until the size is set back, canvas measurements refer to the reduced font, which
      // is why the full font height is read first.
      canvas.SetFontSize(ReducedFontSize(fullSize));
      if (state.InBridge)
        top = y;
      else if (state.Sub)
        top = y + canvas.Font().Size / 3 + fullFontHeight - std::abs(canvas.FontHeight() / 2);
      else
        top = y - canvas.TextHeight(prepared) / 3;
    }
    if (perCharacter) {
      // The gap behind each letter shows the text background as blanks drawn across it
      // would: one fill of the blanks' cells, cut to what the canvas shows.
      const int32_t blank = state.TextBackground ? canvas.TextWidth(" ") : 0;
      const bool fillGaps = blank > 0 && !canvas.TransparentText() && canvas.BrushStyle() != TBrushStyle::Clear;
      const int32_t cellHeight = fillGaps ? std::abs(canvas.TextHeight(" ")) : 0;
      const TRect& clip = canvas.ClipRect();
      for (char c : prepared) {
        std::string_view one(&c, 1);
        // Letters starting beyond the right clip edge are not output, but the pen still advances,
        // so the underline and later pieces keep their positions.
        if (clip.Empty() || pen < clip.Right) out.Text(pen, top, one);
        const int64_t end = int64_t{pen} + canvas.TextWidth(one);
        if (fillGaps) {
          // Rounded up to whole blanks: spacing 5 with a blank of 4 gives 2 blanks, 8 pixels wide.
          // The next letter is then drawn over the 3 pixels of excess.
          const int64_t blanks = (int64_t{state.CharSpace} + blank - 1) / blank;
          int64_t right = end + blanks * blank;
          int64_t left = end;
          if (!clip.Empty()) {
            left = std::max<int64_t>(left, clip.Left);
            right = std::min<int64_t>(right, clip.Right);
          }
          if (left < right)
            canvas.FillRect({Clamp32(left), top, Clamp32(right), Clamp32(int64_t{top} + cellHeight)});
        }
        pen = Clamp32(end + state.CharSpace);
      }
    } else {
      out.Text(pen, top, prepared);
      pen += canvas.TextWidth(prepared);
    }
    // A following reference and the underline colour step expect the full-size font again.
    if (Reduced(state)) canvas.SetFontSize(fullSize);
  }

  if ((state.Underline || state.DoubleUnderline) && !state.InBridge && !state.InFraction) {
    uint32_t pen0 = canvas.PenColor();
    canvas.SetPenColor(canvas.Font().Color);
    // One line from the start to the final pen position runs under all pieces, pictures included.
    // It is placed from y, so raised or lowered text does not shift it. The second line lies two
    // pixels lower.
    out.Line(x0, y + h0 - 2, pen, y + h0 - 2);
    if (state.DoubleUnderline) out.Line(x0, y + h0, pen, y + h0);
    canvas.SetPenColor(pen0);
  }
}

void DrawTextAttrClipped(TCanvas& canvas, const TRect& clip, int32_t x, int32_t y, const tPATTRsize& state,
                         std::string_view text) {
  canvas.PushClip(clip);
  DrawTextAttr(canvas, x, y, state, text);
  canvas.PopClip();
}
