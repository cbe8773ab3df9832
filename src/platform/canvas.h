#pragma once
// The drawing surface the renderer measures and paints on: screens, pictures, the print
// recorder and the fixed-metrics test surface all take these calls. No Qt here, so the
// layout code that uses it stays free of the window system.
//
// Like the canvases the layout code was designed on, a canvas keeps its font, brush and
// pen between calls, and it can measure text while nothing is being painted (the calc
// pass runs outside any paint event). Colours are 0x00BBGGRR (red in the low byte, as
// core's TColor); rectangles exclude their right and bottom edges.

#include <cstdint>
#include <string>
#include <string_view>

class TQLBitmap;

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

// Font style bits.
inline constexpr uint8_t fsBold = 1;
inline constexpr uint8_t fsItalic = 2;
inline constexpr uint8_t fsUnderline = 4;
inline constexpr uint8_t fsStrikeOut = 8;

enum class TPenStyle : uint8_t { Solid, Dash, DashDot, Dot, Clear };
enum class TBrushStyle : uint8_t { Solid, Clear };

struct TCanvasFont {
  std::string Name = "Arial";
  // Points at 96 dpi: the character height in pixels is MulDiv(Size, 96, 72). Print
  // canvases get sizes already converted to printer units.
  int32_t Size = 8;
  uint8_t Style = 0;
  uint32_t Color = 0;

  bool operator==(const TCanvasFont&) const = default;
};

class TCanvas {
 public:
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // --- Font ----------------------------------------------------------------------------
  const TCanvasFont& Font() const { return font_; }
  void SetFont(const TCanvasFont& font);
  void SetFontName(std::string_view name);
  void SetFontSize(int32_t size);
  void SetFontStyle(uint8_t style);
  void SetFontColor(uint32_t color);
  // The font's character height as a negative pixel count (-MulDiv(|Size|, 96, 72)).
  int32_t FontHeight() const;

  // --- Brush, pen and text background --------------------------------------------------
  uint32_t BrushColor() const { return brushColor_; }
  void SetBrushColor(uint32_t color) { brushColor_ = color; }
  TBrushStyle BrushStyle() const { return brushStyle_; }
  void SetBrushStyle(TBrushStyle style) { brushStyle_ = style; }
  uint32_t PenColor() const { return penColor_; }
  void SetPenColor(uint32_t color) { penColor_ = color; }
  TPenStyle PenStyle() const { return penStyle_; }
  void SetPenStyle(TPenStyle style) { penStyle_ = style; }
  int32_t PenWidth() const { return penWidth_; }
  void SetPenWidth(int32_t width) { penWidth_ = width < 1 ? 1 : width; }
  // Transparent: TextOut paints only the glyphs. Opaque (the default): the text's cell is
  // filled with the brush first, unless the brush is clear.
  bool TransparentText() const { return transparentText_; }
  void SetTransparentText(bool transparent) { transparentText_ = transparent; }

  // --- Measuring (valid at any time) ----------------------------------------------------
  // Widths and heights of Windows-1252 text in the current font; the height is that of
  // the font's cell, the same for every text (also the empty one).
  virtual int32_t TextWidth(std::string_view text) = 0;
  virtual int32_t TextHeight(std::string_view text) = 0;

  // --- Drawing (nothing happens while the canvas has no surface) -------------------------
  // The text with the top left of its cell at (x, y).
  void TextOut(int32_t x, int32_t y, std::string_view text);
  // A line with the pen from (x1, y1) up to, not including, (x2, y2).
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  // Fills with the brush colour (nothing with a clear brush).
  virtual void FillRect(const TRect& rect) = 0;
  // A one-pixel frame just inside the rectangle, in the brush colour.
  virtual void FrameRect(const TRect& rect) = 0;
  // Outline with the pen, inside filled with the brush.
  virtual void Rectangle(const TRect& rect) = 0;
  virtual void Ellipse(const TRect& rect) = 0;
  // The picture at its own size; a transparent picture leaves its transparent colour out.
  virtual void Draw(int32_t x, int32_t y, const TQLBitmap& picture) = 0;
  // The picture scaled into the rectangle, nearest pixel (no smoothing).
  virtual void StretchDraw(const TRect& rect, const TQLBitmap& picture) = 0;
  // The picture grown to the rectangle's Right x Bottom by its edges: corners of half its
  // width and height kept as they are, the row and column where they meet repeated between
  // them; drawn at (Left, Top). Frames and rounded page backgrounds keep their borders so.
  virtual void DrawEdgeStretchedBitmap(const TRect& rect, const TQLBitmap& picture) = 0;

  // --- Clipping -------------------------------------------------------------------------
  // The part of the surface being painted (a paint event's rectangle); set by the owner.
  const TRect& ClipRect() const { return clipRect_; }
  void SetClipRect(const TRect& rect) { clipRect_ = rect; }
  // Restricts drawing to the rectangle until the matching PopClip.
  virtual void PushClip(const TRect& rect) = 0;
  virtual void PopClip() = 0;

 protected:
  TCanvas() = default;
  ~TCanvas() = default;

  // Glyphs of the text at (x, y), cell top left, without any background.
  virtual void DrawText(int32_t x, int32_t y, std::string_view text) = 0;
  // Called after any change of the font, so implementations can rebuild what they derive.
  virtual void FontChanged() {}

 private:
  TCanvasFont font_;
  uint32_t brushColor_ = 0xFFFFFF;
  TBrushStyle brushStyle_ = TBrushStyle::Solid;
  uint32_t penColor_ = 0;
  TPenStyle penStyle_ = TPenStyle::Solid;
  int32_t penWidth_ = 1;
  bool transparentText_ = false;
  int32_t penX_ = 0;
  int32_t penY_ = 0;
  TRect clipRect_;
};
