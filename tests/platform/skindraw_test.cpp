#include "platform/skindraw_qt.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <memory>

#include "platform/qlbitmap_qt.h"

namespace {

std::unique_ptr<TQLBitmap> Bitmap(const QImage& image) {
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  return bitmap;
}

// Red = x, green = y, blue 77: every pixel names its place in the skin.
QImage CoordinateImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 77));
  return image;
}
uint32_t Coordinate(int x, int y) { return (uint32_t(x) << 16) | (uint32_t(y) << 8) | 77u; }

TEST(SkinDrawing, HalfSidesRoundToEven) {
  EXPECT_EQ(plat::HalfRoundedEven(21), 10);
  EXPECT_EQ(plat::HalfRoundedEven(22), 11);
  EXPECT_EQ(plat::HalfRoundedEven(23), 12);
  EXPECT_EQ(plat::HalfRoundedEven(0), 0);
}

TEST(SkinDrawing, EmptySourceOrTargetGivesNoImage) {
  EXPECT_TRUE(plat::EdgeStretchImage(QImage(), 10, 10, 5, 5).isNull());
  EXPECT_TRUE(plat::EdgeStretchImage(CoordinateImage(4, 4), 0, 10, 2, 2).isNull());
  EXPECT_TRUE(plat::EdgeStretchImage(CoordinateImage(4, 4), 10, -1, 2, 2).isNull());
}

TEST(SkinDrawing, EdgeStretchTakesEveryPixelFromTheSkinWhateverTheSizes) {
  // Larger in one direction only, the quarters asked for are wider (or higher) than the
  // skin; smaller, the corners overlap. Every target pixel must still come from the skin.
  const QImage skin = CoordinateImage(40, 30);
  for (int height = 2; height <= 70; height += 3) {
    for (int width = 2; width <= 90; width += 4) {
      const QImage image = plat::EdgeStretchImage(skin, width, height, 20, 15);
      ASSERT_EQ(image.size(), QSize(width, height));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const QRgb pixel = image.pixel(x, y);
          ASSERT_EQ(qBlue(pixel), 77) << x << "," << y << " in " << width << "x" << height;
          ASSERT_LT(qRed(pixel), 40);
          ASSERT_LT(qGreen(pixel), 30);
        }
      }
    }
  }
}

TEST(SkinDrawing, TilesStartAtTheCanvasOriginAndStopBeforeTheLastPixel) {
  QImage canvas(33, 17, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    plat::TileGraphic(painter, Bitmap(CoordinateImage(16, 16)).get());
  }
  EXPECT_EQ(canvas.pixel(31, 15) & 0xFFFFFF, Coordinate(15, 15));
  // x = 32 is the last pixel of the canvas: no tile starts there; y = 16 likewise.
  EXPECT_EQ(canvas.pixel(32, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(canvas.pixel(0, 16) & 0xFFFFFF, 0u);
}

TEST(SkinDrawing, DrawsAtTheRectangleOriginAndNothingForNull) {
  QImage canvas(120, 90, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  auto skin = Bitmap(CoordinateImage(40, 30));
  {
    QPainter painter(&canvas);
    plat::DrawEdgeStretchedBitmap(painter, QRect(QPoint(0, 0), QPoint(99, 79)), skin.get());
    plat::DrawEdgeStretchedBitmap(painter, QRect(0, 0, 120, 90), nullptr);
  }
  EXPECT_EQ(canvas.pixel(99, 79) & 0xFFFFFF, Coordinate(39, 29));
  EXPECT_EQ(canvas.pixel(50, 5) & 0xFFFFFF, Coordinate(19, 5));
  EXPECT_EQ(canvas.pixel(100, 80) & 0xFFFFFF, 0u);
}

}  // namespace
