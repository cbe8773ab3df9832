#pragma once
// Pictures and probes for the widget tests: skins whose pixels tell where they came from,
// solid strips, pixel probes of a grabbed control and screenshots for people to look at.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/qlbitmap.h"
#include "platform/qlbitmap_qt.h"
#include "support/screenshots_qt.h"

namespace uitest {

inline std::unique_ptr<TQLBitmap> Bitmap(const QImage& image) {
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  return bitmap;
}

// Red = x, green = y, blue 77: every pixel names its place in the skin.
inline QImage CoordinateImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 77));
  return image;
}
inline uint32_t Coordinate(int x, int y) { return (uint32_t(x) << 16) | (uint32_t(y) << 8) | 77u; }

inline std::unique_ptr<TQLBitmap> Solid(int width, int height, QRgb color) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(color);
  return Bitmap(image);
}

// 0xRRGGBB of the control's pixel as it paints itself now.
inline uint32_t Probe(QWidget* control, int x, int y) { return control->grab().toImage().pixel(x, y) & 0xFFFFFFu; }

inline void SaveShot(QWidget* control, const QString& name) {
  const QString folder = quilltest::ScreenshotDir();
  control->grab().save(folder + "/" + name + ".png");
}

}  // namespace uitest
