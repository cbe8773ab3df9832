#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "platform/paintercanvas_qt.h"
#include "renderer/layoutcontext.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"
#include "support/screenshots_qt.h"

namespace {}  // namespace

TEST(TextPaint, UnderlinesAndGlyphsLandWhereTheyWereMeasured) {
  // A solid blue glyph so its pixels are easy to find (black ones would take the font colour).
  TGlyphCache glyphs([](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    if (name != "u12_20ac") return nullptr;
    return NewBitmap(6, 8, 0x0000FF);
  });
  TLayoutContext context;
  context.Glyphs = &glyphs;
  tPATTRsize state;
  state.Context = &context;

  QImage image(320, 140, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TPainterCanvas canvas(&painter);
  TCanvasFont font;
  font.Size = 12;
  font.Color = 0x0000FF;  // red, so underlines are told from the black glyph
  canvas.SetFont(font);
  canvas.SetTransparentText(true);

  const int x = 10, y = 10;
  tPATTRsize underlined = state;
  underlined.DoubleUnderline = true;
  const char* text = "Ab&#8364;c";
  int32_t width = TextWidthAttr(canvas, text, underlined);
  int32_t before = TextWidthAttr(canvas, "Ab", underlined);
  int32_t glyphHeight = canvas.TextHeight(SampleGlyphText);
  int32_t h0 = canvas.TextHeight(SampleUnderlineText);
  DrawTextAttr(canvas, x, y, underlined, text);

  // Further lines for people to look at: raised, lowered, spaced, capitals, placeholder.
  int32_t line = 40;
  struct Sample {
    const char* label;
    void (*set)(tPATTRsize&);
    const char* text;
  } samples[] = {
      {"sup", [](tPATTRsize& s) { s.Sup = true; }, "x2"},
      {"sub", [](tPATTRsize& s) { s.Sub = true; }, "H2O"},
      {"expanded", [](tPATTRsize& s) { s.Expanded = true, s.CharSpace = 4; }, "spaced"},
      {"caps", [](tPATTRsize& s) { s.Caps = true; }, "capitals"},
      {"missing", [](tPATTRsize&) {}, "a&nope;b"},
  };
  int32_t penX = 10;
  for (const auto& sample : samples) {
    tPATTRsize copy = state;
    sample.set(copy);
    DrawTextAttr(canvas, penX, line, copy, sample.text);
    penX += TextWidthAttr(canvas, sample.text, copy) + 12;
  }
  painter.end();
  image.save(quilltest::ScreenshotDir() + "/text_switches.png");

  auto rgb = [&](int px, int py) { return image.pixel(px, py) & 0xFFFFFF; };
  // The glyph, scaled to the text height of the glyph sample, one pixel behind "Ab".
  int32_t glyphWidth = Round(6.0 * glyphHeight / 8);
  int gx = x + before + 1;
  EXPECT_EQ(rgb(gx, y + 1), 0x0000FFu) << "glyph's first column";
  EXPECT_EQ(rgb(gx + glyphWidth - 1, y + glyphHeight / 2), 0x0000FFu) << "glyph's last column";
  EXPECT_EQ(rgb(gx + glyphWidth, y + 1), 0xFFFFFFu) << "behind the glyph";
  EXPECT_EQ(width, before + glyphWidth + 1 + TextWidthAttr(canvas, "c", state));
  // Both underlines from the start to the measured end, the end pixel excluded.
  for (int32_t uy : {y + h0 - 2, y + h0}) {
    EXPECT_EQ(rgb(x, uy), 0xFF0000u) << uy;
    EXPECT_EQ(rgb(x + width - 1, uy), 0xFF0000u) << uy;
    EXPECT_EQ(rgb(x + width, uy), 0xFFFFFFu) << uy;
  }
  EXPECT_EQ(rgb(x + width - 2, y + h0 - 1), 0xFFFFFFu) << "a one-pixel gap between the two lines";
}
