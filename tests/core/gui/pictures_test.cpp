#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <iterator>

#include "core/gui/controls.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"
#include "support/picture_fixtures.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

std::unique_ptr<TQLBitmap> TwoByTwo() {
  // Red and white on top, white and blue below.
  QImage image(2, 2, QImage::Format_RGB888);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(1, 1, Qt::blue);
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = image;
  return bitmap;
}

QImage Canvas() {
  QImage canvas(20, 20, QImage::Format_RGB32);
  canvas.fill(Qt::green);
  return canvas;
}

TEST(PictureDrawing, StretchedBitmapFillsTheRectangle) {
  QImage canvas = Canvas();
  {
    QPainter painter(&canvas);
    plat::DrawBitmapStretched(painter, QRect(2, 2, 10, 10), TwoByTwo().get());
    plat::DrawBitmapStretched(painter, QRect(0, 0, 20, 20), nullptr);
  }
  EXPECT_EQ(canvas.pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(canvas.pixel(10, 3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(canvas.pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.pixel(12, 12) & 0xFFFFFF, 0x00FF00u);
}

TEST(PictureDrawing, TransparentColourLeavesTheCanvasShowing) {
  auto bitmap = TwoByTwo();
  bitmap->Transparent = true;
  bitmap->TransparentColor = 0xFFFFFF;
  QImage canvas = Canvas();
  {
    QPainter painter(&canvas);
    plat::DrawBitmapStretched(painter, QRect(0, 0, 20, 20), bitmap.get());
  }
  EXPECT_EQ(canvas.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(canvas.pixel(15, 2) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.pixel(2, 15) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(canvas.pixel(15, 15) & 0xFFFFFF, 0x0000FFu);
  // The bitmap itself keeps its transparency.
  EXPECT_TRUE(bitmap->Transparent);
  EXPECT_EQ(bitmap->Pixel(1, 0), 0xFFFFFFu);
}

// The bounding box of the pixels that are not white.
QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(PictureDrawing, RotatedTextTurnsCounterClockwiseAboutItsStart) {
  // Each turn puts the text on another side of its starting point (140, 140).
  const struct {
    int angle;
    bool alongX;  // the text runs across, not up or down
    bool right;   // the ink lies right of x (else left), give or take a pixel
    bool below;   // the ink lies below y (else above)
  } cases[] = {
      {0, true, true, true},
      {90, false, true, false},  // rising
      {180, true, false, false},
      {270, false, false, true},  // falling
      {-90, false, false, true},
      {360, true, true, true},
  };
  QImage sheet(6 * 280, 280, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter sheetPainter(&sheet);
  int column = 0;
  for (const auto& c : cases) {
    QImage image(280, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setFont(QFont("Liberation Sans", 14));
      plat::TextOutRotated(painter, c.angle, 140, 140, "Quillarium \xC4");
    }
    const QRect ink = Ink(image);
    ASSERT_FALSE(ink.isEmpty()) << c.angle;
    EXPECT_EQ(ink.width() > ink.height(), c.alongX) << c.angle;
    if (c.right) EXPECT_GE(ink.left(), 139) << c.angle;
    else EXPECT_LE(ink.right(), 141) << c.angle;
    if (c.below) EXPECT_GE(ink.top(), 139) << c.angle;
    else EXPECT_LE(ink.bottom(), 141) << c.angle;
    // Whole: nothing cut off at the image's edges.
    EXPECT_TRUE(ink.adjusted(-1, -1, 1, 1).intersected(image.rect()) == ink.adjusted(-1, -1, 1, 1)) << c.angle;
    sheetPainter.drawImage(QPoint(column++ * 280, 0), image);
  }
  sheetPainter.end();
  sheet.save(quilltest::ScreenshotDir() + "/rotated_text.png");
}

TEST(Controls, ControlOrParentFollowsTheParentChain) {
  QWidget top;
  auto* middle = new QWidget(&top);
  auto* inner = new QWidget(middle);
  auto* sibling = new QWidget(&top);
  QWidget other;
  // A window of its own is still a child of its parent.
  auto* dialog = new QWidget(inner, Qt::Dialog);
  const struct {
    const QWidget* control;
    const QWidget* of;
    bool expected;
  } cases[] = {
      {inner, inner, true},    {&top, inner, true},      {middle, inner, true},  {&top, dialog, true},
      {inner, &top, false},    {sibling, inner, false},  {&other, inner, false}, {nullptr, inner, false},
      {&top, nullptr, false},  {nullptr, nullptr, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(IsControlOrParent(cases[i].control, cases[i].of), cases[i].expected) << "case " << i;
}

}  // namespace

// Picture files are read by the type their bytes show, whatever their name says; a type
// not told by its first bytes (PPM here) is still found by the readers' own detection, and
// bytes that only begin like a picture give none.
TEST(PictureFiles, AFileIsReadByTheTypeItsBytesShow) {
  QImage source(3, 2, QImage::Format_RGB32);
  source.fill(Qt::white);
  source.setPixel(0, 0, qRgb(255, 0, 0));
  struct Case {
    const char* format;
    const char* name;
  };
  const Case cases[] = {{"PNG", "bild.png"}, {"PNG", "bild.bmp"}, {"BMP", "karte.png"}, {"JPEG", "foto"},
                        {"TIFF", "scan.jpg"}, {"PPM", "roh.png"}};
  for (const Case& c : cases) {
    const QString path = QString::fromStdString(quilltest::TestFolder() + c.name);
    ASSERT_TRUE(source.save(path, c.format)) << c.format;
    const QImage read = plat::ReadPictureFile(path);
    ASSERT_EQ(read.size(), QSize(3, 2)) << c.format << " " << c.name;
    if (std::string(c.format) == "JPEG") continue;  // blurs so small a picture
    EXPECT_GT(qRed(read.pixel(0, 0)), 200) << c.format;
    EXPECT_LT(qGreen(read.pixel(0, 0)), 60) << c.format;
    QFile::remove(path);
  }
  const std::string broken = quilltest::TestFolder() + "kaputt.png";
  quilltest::WriteFile(broken, std::string("\x89PNG\r\n\x1A\n", 8) + "not a picture");
  EXPECT_TRUE(plat::ReadPictureFile(QString::fromStdString(broken)).isNull());
  EXPECT_TRUE(plat::ReadPictureFile(QString::fromStdString(quilltest::TestFolder() + "fehlt.png")).isNull());
}

// An icon file gives every size it holds; a bare name missing beside the program is taken
// from its "Images" folder; a GIF keeps its transparent colour; a missing file or one that
// holds no picture gives no icon.
TEST(PictureFiles, IconsKeepEverySizeOfTheirFile) {
  const std::string program = plat::ProgramFolder();
  const std::vector<uint8_t> file = quilltest::IconFile({16, 32, 256});
  // The icon file's header and its directory entries, as the format lays them out: type 1,
  // three pictures; width, height, no palette, one plane, 32 bits, size, offset (256 as 0).
  ASSERT_GT(file.size(), 54u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 6), (std::vector<uint8_t>{0, 0, 1, 0, 3, 0}));
  auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
  const uint8_t sides[] = {16, 32, 0};
  uint32_t offset = 6 + 3 * 16;
  for (size_t i = 0; i < 3; ++i) {
    const size_t entry = 6 + 16 * i;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + entry, file.begin() + entry + 8),
              (std::vector<uint8_t>{sides[i], sides[i], 0, 0, 1, 0, 32, 0}));
    EXPECT_EQ(u32(entry + 12), offset);
    EXPECT_EQ(std::string(file.begin() + offset + 1, file.begin() + offset + 4), "PNG");
    offset += u32(entry + 8);
  }
  EXPECT_EQ(offset, file.size());
  EXPECT_TRUE(plat::IconFileBytes({QImage(257, 4, QImage::Format_ARGB32)}).empty());

  quilltest::WriteFile(program + "App.ico", quilltest::AsString(quilltest::IconFile({16, 32, 48})));
  QIcon icon = plat::LoadIconPicture("app.ico");
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
  EXPECT_EQ(icon.pixmap(QSize(32, 32)).toImage().pixelColor(5, 5), QColor(Qt::red));

  // A GIF of 2 x 1 pixels: colour 0 (red) transparent, then blue.
  const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2 colours
                               0xFF, 0, 0, 0, 0, 0xFF,                                 // red, blue
                               0x21, 0xF9, 4, 1, 0, 0, 0, 0,                           // colour 0 transparent
                               0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // the picture
                               2, 2, 0x44, 0x0A, 0, 0x3B};  // codes clear, 0, 1, end
  quilltest::SubFolder("program/Images");
  quilltest::WriteFile(program + "Images/logo.gif", std::string(std::begin(gif), std::end(gif)));
  icon = plat::LoadIconPicture("logo.gif");
  ASSERT_FALSE(icon.isNull());
  const QImage drawn = icon.pixmap(QSize(2, 1)).toImage();
  EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(drawn.pixelColor(1, 0), QColor(Qt::blue));
  // Absolute names are taken as they are.
  EXPECT_FALSE(plat::LoadIconPicture(plat::FromNativePath(program) + "Images\\logo.gif").isNull());

  quilltest::WriteFile(program + "broken.ico", "no icon at all");
  EXPECT_TRUE(plat::LoadIconPicture("broken.ico").isNull());
  EXPECT_TRUE(plat::LoadIconPicture("missing.ico").isNull());
  EXPECT_TRUE(plat::LoadIconPicture("").isNull());
}
