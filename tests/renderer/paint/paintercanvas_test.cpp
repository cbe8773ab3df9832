#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <functional>
#include <utility>

#include "platform/paintercanvas_qt.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"
#include "support/fixedcanvas.h"
#include "support/screenshots_qt.h"

namespace {

constexpr uint32_t kRed = 0x0000FF;  // TColor: red in the low byte
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kWhite = 0xFFFFFF;

// A 4x4 picture: white border (the transparent colour), red 2x2 centre.
std::unique_ptr<TQLBitmap> TransparentSquare() {
  auto bitmap = std::make_unique<TQLBitmap>();
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(QColor(255, 255, 255));
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  bitmap->Private().image = image;
  bitmap->Transparent = true;
  bitmap->TransparentColor = 0xFFFFFF;
  return bitmap;
}

// The same drawing on any canvas.
void PaintSample(TCanvas& canvas, const TQLBitmap& picture) {
  canvas.SetBrushColor(kBlue);
  canvas.FillRect({0, 0, 20, 20});
  canvas.SetPenColor(kRed);
  canvas.Line(2, 30, 12, 30);  // ends before x 12
  canvas.MoveTo(40, 2);
  canvas.LineTo(40, 12);  // ends before y 12
  canvas.Draw(50, 0, picture);
  canvas.SetBrushColor(kYellow);
  canvas.FrameRect({60, 0, 70, 10});
  TCanvasFont font;
  font.Name = "Arial";
  font.Size = 10;
  font.Color = 0;
  canvas.SetFont(font);
  canvas.SetBrushColor(kWhite);
  canvas.SetTransparentText(true);
  canvas.TextOut(2, 40, "Hill");
  canvas.SetBrushColor(kYellow);
  canvas.SetTransparentText(false);
  canvas.TextOut(2, 60, "a b");
  canvas.PushClip({100, 0, 110, 10});
  canvas.SetBrushColor(kRed);
  canvas.FillRect({95, 0, 120, 20});
  canvas.PopClip();
}

}  // namespace

TEST(PainterCanvas, ArialResolvesToTheMetricTwinOfLiberation) {
  EXPECT_EQ(QFontInfo(QFont("Arial")).family(), QStringLiteral("Liberation Sans"));
}

TEST(PainterCanvas, MeasuresWithoutAPainterAndGrowsWithTheFont) {
  TPainterCanvas canvas;
  canvas.SetFontSize(10);
  int32_t w10 = canvas.TextWidth("Hello world");
  int32_t h10 = canvas.TextHeight("Hello world");
  EXPECT_GT(w10, 0);
  EXPECT_GE(h10, 13);  // at least the 13-pixel character height of 10 pt
  EXPECT_EQ(canvas.TextWidth(""), 0);
  EXPECT_EQ(canvas.TextHeight(""), h10);
  canvas.SetFontSize(20);
  EXPECT_GT(canvas.TextWidth("Hello world"), w10 * 3 / 2);
  canvas.SetFontStyle(fsBold);
  int32_t bold = canvas.TextWidth("Hello world");
  canvas.SetFontStyle(0);
  EXPECT_GT(bold, canvas.TextWidth("Hello world"));
  // Windows-1252 bytes are characters: the euro sign and the hard space measure as such.
  EXPECT_GT(canvas.TextWidth("\x80"), 0);
}

// The font is taken when text is measured or drawn: whatever the canvas was told before,
// in whatever order, it measures as a canvas given the last font at once.
TEST(PainterCanvas, AFontGivenInStepsMeasuresAsTheSameFontGivenAtOnce) {
  struct TCase {
    const char* what;
    std::function<void(TPainterCanvas&)> steps;
    TCanvasFont last;
  };
  const TCanvasFont arial8{"Arial", 8, 0, 0};
  const TCanvasFont arial14Bold{"Arial", 14, fsBold, 0};
  const TCanvasFont times12Italic{"Times New Roman", 12, fsItalic, 0x203040};
  const TCase cases[] = {
      {"name, size and style one at a time",
       [](TPainterCanvas& c) {
         c.SetFontName("Arial");
         c.SetFontSize(14);
         c.SetFontStyle(fsBold);
       },
       arial14Bold},
      {"measured in between",
       [](TPainterCanvas& c) {
         c.SetFontName("Arial");
         c.SetFontSize(14);
         c.TextWidth("Hello world");
         c.SetFontStyle(fsBold);
       },
       arial14Bold},
      {"back to a font measured before",
       [&](TPainterCanvas& c) {
         c.SetFont(arial8);
         c.TextWidth("Hello world");
         c.SetFont(arial14Bold);
         c.TextHeight("Hello world");
         c.SetFont(arial8);
       },
       arial8},
      {"a colour change after the font",
       [&](TPainterCanvas& c) {
         c.SetFont(times12Italic);
         c.TextWidth("Hello world");
         c.SetFontColor(0x000000);
         c.SetFontColor(0x203040);
       },
       times12Italic},
      {"told and never measured before the last",
       [&](TPainterCanvas& c) {
         c.SetFont(arial14Bold);
         c.SetFont(times12Italic);
         c.SetFont(arial8);
       },
       arial8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPainterCanvas stepped;
    c.steps(stepped);
    TPainterCanvas atOnce;
    atOnce.SetFont(c.last);
    EXPECT_EQ(stepped.TextWidth("Hello world"), atOnce.TextWidth("Hello world"));
    EXPECT_EQ(stepped.TextHeight("Hello world"), atOnce.TextHeight("Hello world"));
    EXPECT_TRUE(stepped.QtFont() == atOnce.QtFont());
    // Drawn in it too: the same pixels at the same place.
    QImage fromSteps(160, 40, QImage::Format_RGB32);
    QImage fromOnce(160, 40, QImage::Format_RGB32);
    for (auto [image, canvas] : {std::pair{&fromSteps, &stepped}, std::pair{&fromOnce, &atOnce}}) {
      image->fill(Qt::white);
      QPainter painter(image);
      canvas->SetPainter(&painter);
      canvas->SetTransparentText(true);
      canvas->TextOut(2, 2, "Hello world");
      canvas->SetPainter(nullptr);
    }
    EXPECT_TRUE(fromSteps == fromOnce);
  }
}

TEST(PainterCanvas, FixedAndPainterCanvasTakeTheSameCallsAndPaintWhereMeasured) {
  auto picture = TransparentSquare();

  quilltest::FixedCanvas fixed;
  PaintSample(fixed, *picture);
  const std::vector<std::string> expected = {
      "fill 0,0 20,20 #0000ff",     "line 2,30 12,30 #ff0000",     "line 40,2 40,12 #ff0000",  "draw 50,0 4x4",
      "frame 60,0 70,10 #ffff00",   "text 2,40 'Hill' 10 #000000",
      "fill 2,60 17,75 #ffff00",  // opaque text: its cell first (3 characters of 5, height 15)
      "text 2,60 'a b' 10 #000000", "clip 100,0 110,10",           "fill 95,0 120,20 #ff0000", "unclip",
  };
  EXPECT_EQ(fixed.Calls, expected);

  QImage image(130, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    TPainterCanvas canvas(&painter);
    PaintSample(canvas, *picture);
  }
  image.save(quilltest::ScreenshotDir() + "/canvas_calls.png");

  auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
  // Colours keep red in the low byte of the canvas's colour and come out as the right colour.
  EXPECT_EQ(at(10, 10), 0x0000FFu) << "blue fill";
  EXPECT_EQ(at(2, 30), 0xFF0000u) << "line start";
  EXPECT_EQ(at(11, 30), 0xFF0000u) << "last pixel of the line";
  EXPECT_EQ(at(12, 30), 0xFFFFFFu) << "the end point is not drawn";
  EXPECT_EQ(at(40, 11), 0xFF0000u);
  EXPECT_EQ(at(40, 12), 0xFFFFFFu);
  // The picture's white is transparent, its red centre is painted.
  EXPECT_EQ(at(51, 1), 0xFF0000u);
  EXPECT_EQ(at(50, 0), 0xFFFFFFu);
  EXPECT_EQ(at(53, 3), 0xFFFFFFu);
  // Frame: one pixel inside the rectangle, the middle untouched.
  EXPECT_EQ(at(60, 0), 0xFFFF00u);
  EXPECT_EQ(at(69, 9), 0xFFFF00u);
  EXPECT_EQ(at(65, 5), 0xFFFFFFu);
  EXPECT_EQ(at(70, 5), 0xFFFFFFu);
  // Clipping keeps the fill inside.
  EXPECT_EQ(at(105, 5), 0xFF0000u);
  EXPECT_EQ(at(96, 5), 0xFFFFFFu);
  EXPECT_EQ(at(105, 15), 0xFFFFFFu);

  // Text: dark pixels only inside the measured cell; an opaque cell filled with the brush.
  TPainterCanvas measure;
  measure.SetFontSize(10);
  int32_t w = measure.TextWidth("Hill");
  int32_t h = measure.TextHeight("Hill");
  int dark = 0;
  for (int y = 35; y < 58; ++y)
    for (int x = 0; x < 40; ++x) {
      QRgb p = image.pixel(x, y);
      if (qGray(p) < 128) {
        ++dark;
        EXPECT_TRUE(x >= 2 && x < 2 + w + 1 && y >= 40 && y < 40 + h) << x << "," << y;
      }
    }
  EXPECT_GT(dark, 10);
  EXPECT_EQ(at(2 + measure.TextWidth("a") + 1, 60 + 1), 0xFFFF00u) << "the blank's cell is yellow";
}

// Screens draw a word from the glyphs it was shaped to the first time; the pixels must be
// those Qt's own text drawing gives, at every place and in every face, also the second
// time (from the kept glyphs) and for letters the font lacks (drawn from a fallback).
TEST(PainterCanvas, WordsDrawnFromKeptGlyphsPaintWhatQtTextDrawingPaints) {
  struct TCase {
    const char* name;
    int32_t size;
    uint8_t style;
    const char* text;
  };
  const TCase cases[] = {
      {"Arial", 8, 0, "Gartenhaus, "},
      {"Arial", 10, fsBold, "B\xFC" "cherregal \x80 5"},
      {"Times New Roman", 12, fsItalic, "Seeufer;"},
      {"Courier New", 9, fsBold | fsItalic, "W\xF6rter "},
      {"Arial", 11, 0, "fi ffl AV To \x95\x97"},
      {"Arial", 10, fsUnderline, "linked"},
      {"Arial", 10, fsStrikeOut, "struck"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    QImage ours(220, 60, QImage::Format_RGB32);
    QImage qt(220, 60, QImage::Format_RGB32);
    ours.fill(Qt::white);
    qt.fill(Qt::white);
    TCanvasFont font;
    font.Name = c.name;
    font.Size = c.size;
    font.Style = c.style;
    font.Color = 0x203040;
    {
      QPainter painter(&ours);
      TPainterCanvas canvas(&painter);
      canvas.SetFont(font);
      canvas.SetTransparentText(true);
      canvas.TextOut(3, 2, c.text);
      canvas.TextOut(110, 2, c.text);  // from the kept glyphs
      canvas.TextOut(7, 30, c.text);
    }
    {
      TPainterCanvas measure;
      measure.SetFont(font);
      QPainter painter(&qt);
      painter.setFont(measure.QtFont());
      painter.setPen(ToQColor(font.Color));
      const int ascent = QFontMetrics(measure.QtFont()).ascent();
      for (const QPoint at : {QPoint(3, 2), QPoint(110, 2), QPoint(7, 30)})
        painter.drawText(QPoint(at.x(), at.y() + ascent), plat::ToQString(c.text));
    }
    EXPECT_TRUE(ours == qt);
    int dark = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) dark += qGray(ours.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
  }
}

// A paint event paints only its rectangle (ClipRect): text and fills wholly above or below
// it are not handed to Qt, which would clip them all the same, so a paint of one screen of a
// tall box does not cost as much as the whole box. What shows within the rectangle stays
// what drawing everything gives, glyphs reaching past their line included.
TEST(PainterCanvas, LeavesOutWhatLiesWhollyAboveOrBelowThePartBeingPainted) {
  const TRect paint{0, 40, 200, 80};
  TCanvasFont font;
  font.Name = "Arial";
  font.Size = 14;
  font.Color = 0;
  struct TCase {
    const char* what;
    bool text;
    int32_t top;
    bool handed;  // to Qt
  };
  TPainterCanvas measure;
  measure.SetFont(font);
  const int32_t line = measure.TextHeight("Wg");
  const TCase cases[] = {
      {"text far above", true, 0 - 2 * line, false},
      {"text a line above", true, paint.Top - 2 * line, false},
      {"text whose descenders reach in", true, paint.Top - line + 2, true},
      {"text inside", true, paint.Top + 5, true},
      {"text starting just above the bottom", true, paint.Bottom - 2, true},
      {"text a line below", true, paint.Bottom + line, false},
      {"fill above", false, paint.Top - 10, false},
      {"fill reaching in from above", false, paint.Top - 9, true},
      {"fill below", false, paint.Bottom, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto draw = [&](TCanvas& canvas) {
      canvas.SetFont(font);
      canvas.SetTransparentText(true);
      canvas.SetBrushColor(kBlue);
      if (c.text)
        canvas.TextOut(10, c.top, "\xC4gypten jq");
      else
        canvas.FillRect({10, c.top, 60, c.top + 10});
    };
    // What the canvas hands to Qt, recorded.
    QPicture picture;
    {
      QPainter painter(&picture);
      TPainterCanvas canvas(&painter);
      canvas.SetClipRect(paint);
      draw(canvas);
    }
    QImage played(200, 140, QImage::Format_RGB32);
    played.fill(Qt::white);
    {
      QPainter painter(&played);
      picture.play(&painter);
    }
    bool any = false;
    for (int y = 0; y < played.height() && !any; ++y)
      for (int x = 0; x < played.width() && !any; ++x) any = played.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(any, c.handed);
    // Painted as a paint event paints (Qt clips to the rectangle): the same pixels with the
    // rectangle told to the canvas as without.
    QImage told(200, 140, QImage::Format_RGB32);
    QImage untold(200, 140, QImage::Format_RGB32);
    for (QImage* image : {&told, &untold}) {
      image->fill(Qt::white);
      QPainter painter(image);
      painter.setClipRect(QRect(paint.Left, paint.Top, paint.Width(), paint.Height()));
      TPainterCanvas canvas(&painter);
      if (image == &told) canvas.SetClipRect(paint);
      draw(canvas);
    }
    EXPECT_TRUE(told == untold);
  }
}
