// Painting of book pictures and the reading of picture files, behind pictures_qt.h: compiled
// with the Qt-free side, whose canvases draw skins through it.
#include "platform/pictures_qt.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"

namespace plat {
namespace {

// The reader's name of the picture type the bytes begin with; empty when unknown.
QByteArray PictureTypeOf(const QByteArray& head) {
  if (head.startsWith("\x89PNG\r\n\x1A\n")) return "png";
  if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
  if (head.startsWith("BM")) return "bmp";
  if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) return "tiff";
  return {};
}

}  // namespace

QImage ReadPictureFile(const QString& path) {
  QByteArray type;
  if (QFile file(path); file.open(QIODevice::ReadOnly)) type = PictureTypeOf(file.read(8));
  QImage image;
  if (!type.isEmpty()) {
    QImageReader reader(path, type);
    reader.setAutoDetectImageFormat(false);
    if (reader.read(&image) && !image.isNull()) return image;
  }
  QImageReader reader(path);
  if (!reader.read(&image)) return {};
  return image;
}

void DrawBitmapStretched(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap) {
  if (!bitmap || bitmap->Empty() || rectangle.isEmpty()) return;
  const QImage& image = bitmap->Private().image;
  if (!bitmap->Transparent) {
    canvas.drawImage(rectangle, image);
    return;
  }
  // Stretched without smoothing first, so no blended pixel escapes the colour key.
  QImage copy = image.scaled(rectangle.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
  const QRgb key = 0xFF000000u | (bitmap->TransparentColor & 0xFFFFFFu);
  for (int y = 0; y < copy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      if (row[x] == key) row[x] = 0;
    }
  }
  canvas.drawImage(rectangle.topLeft(), copy);
}

void TextOutRotated(QPainter& canvas, int angle, int x, int y, const std::string& text) {
  canvas.save();
  canvas.translate(x, y);
  // The painter's y axis points down, so a counter-clockwise turn is a negative one.
  canvas.rotate(-angle);
  canvas.drawText(QPoint(0, canvas.fontMetrics().ascent()), ToQString(text));
  canvas.restore();
}

}  // namespace plat
