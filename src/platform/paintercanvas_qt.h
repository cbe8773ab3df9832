#pragma once
// The canvas on a QPainter: screens (inside a paint event) and pictures (a QImage).
// Measuring needs no painter, so a layout can run before anything is painted.

#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/canvas.h"

class QPainter;

class TPainterCanvas final : public TCanvas {
 public:
  // Without a painter the canvas measures and draws nothing until SetPainter.
  explicit TPainterCanvas(QPainter* painter = nullptr);
  ~TPainterCanvas();

  void SetPainter(QPainter* painter) { painter_ = painter; }
  QPainter* Painter() const { return painter_; }
  // The font text is measured and drawn in.
  const QFont& QtFont();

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

 protected:
  void DrawText(int32_t x, int32_t y, std::string_view text) override;
  void FontChanged() override;

 private:
  QImage PaintableImage(const TQLBitmap& picture) const;
  // Whether rows top..bottom lie wholly above or below the part being painted (ClipRect,
  // when its owner set one).
  bool OutsidePaint(int32_t top, int32_t bottom) const;
  // Makes the font the canvas was given the one it measures in; false without fonts.
  bool ResolveFont();

  QPainter* painter_ = nullptr;
  QFont qfont_;
  std::unique_ptr<QFontMetrics> metrics_;
  // Found by the measured text itself, without a string made for every look-up.
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using TWidths = std::unordered_map<std::string, int32_t, TTextHash, std::equal_to<>>;
  // A text's glyphs as drawn at its origin: a word shaped once is drawn again from them.
  using TGlyphs = std::unordered_map<std::string, QList<QGlyphRun>, TTextHash, std::equal_to<>>;
  struct TFontTexts {
    TWidths Widths;
    TGlyphs Glyphs;
  };
  const QList<QGlyphRun>& GlyphsOf(std::string_view text);

  // Text widths and glyphs per font: layouts measure and paint the same words many times over.
  std::unordered_map<std::string, TFontTexts> textCache_;
  TWidths* widths_ = nullptr;
  TGlyphs* glyphs_ = nullptr;
  std::string metricsKey_;
  bool fontPending_ = true;
  // Asked for every word: the font's cell, read from the metrics once per font.
  int32_t height_ = 0;
  int32_t ascent_ = 0;
  int clipDepth_ = 0;
};

// 0x00BBGGRR as a Qt colour.
QColor ToQColor(uint32_t color);
