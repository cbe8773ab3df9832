#include "platform/skindraw_qt.h"

#include <algorithm>
#include <cmath>

#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"

namespace plat {

namespace {

// Nearest-pixel copy of a source rectangle into a target rectangle, stretching when the
// sizes differ, as a bitmap canvas's rectangle copy does. The source is clipped to the
// picture first, so no pixel outside it is ever read.
void CopyRect(QImage& target, const QRect& to, const QImage& source, QRect from) {
  from = from.intersected(source.rect());
  if (from.isEmpty() || to.isEmpty()) return;
  QPainter painter(&target);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(to, source, from);
}

// Rectangles as (left, top, right, bottom), as the algorithm states them.
QRect Ltrb(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

}  // namespace

int HalfRoundedEven(int length) { return static_cast<int>(std::nearbyint(length / 2.0)); }

QImage EdgeStretchImage(const QImage& source, int width, int height, int cw, int ch) {
  if (source.isNull() || width <= 0 || height <= 0) return QImage();
  const QImage s = source.convertToFormat(QImage::Format_RGB32);
  const int sw = s.width();
  const int sh = s.height();
  QImage t(width, height, QImage::Format_RGB32);
  t.fill(Qt::white);
  if (width > sw && height > sh) {
    CopyRect(t, Ltrb(0, 0, cw, ch), s, Ltrb(0, 0, cw, ch));
    CopyRect(t, Ltrb(width - cw, 0, width, ch), s, Ltrb(cw, 0, sw, ch));
    CopyRect(t, Ltrb(0, height - ch, cw, height), s, Ltrb(0, ch, cw, sh));
    CopyRect(t, Ltrb(width - cw, height - ch, width, height), s, Ltrb(cw, ch, sw, sh));
  } else {
    const int a = HalfRoundedEven(width);
    const int b = HalfRoundedEven(height);
    // A target larger than the skin in one direction only asks for quarters wider (or
    // higher) than the skin: they are cut down to the skin and stretched.
    CopyRect(t, Ltrb(0, 0, a, b), s, Ltrb(0, 0, a, b));
    CopyRect(t, Ltrb(a, 0, width, b), s, Ltrb(sw - a, 0, sw, b));
    CopyRect(t, Ltrb(0, b, a, height), s, Ltrb(0, sh - b, a, sh));
    CopyRect(t, Ltrb(a, b, width, height), s, Ltrb(sw - a, sh - b, sw, sh));
  }
  if (cw >= 1 && width - cw >= cw) {
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<QRgb*>(t.scanLine(y));
      std::fill(row + cw, row + (width - cw) + 1, row[cw - 1]);
    }
  }
  if (ch >= 1 && height - ch >= ch) {
    const auto* from = t.constScanLine(ch - 1);
    for (int y = ch; y <= height - ch; ++y) std::copy_n(from, t.bytesPerLine(), t.scanLine(y));
  }
  return t;
}

void DrawEdgeStretchedBitmap(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap) {
  if (!bitmap || bitmap->Empty()) return;
  const int width = rectangle.right() + 1;
  const int height = rectangle.bottom() + 1;
  QImage image = EdgeStretchImage(bitmap->Private().image, width, height, HalfRoundedEven(bitmap->Width()),
                                  HalfRoundedEven(bitmap->Height()));
  if (!image.isNull()) canvas.drawImage(rectangle.topLeft(), image);
}

void TileGraphic(QPainter& canvas, const TQLBitmap* graphic) {
  if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0 || !canvas.device()) return;
  QRect clip(0, 0, canvas.device()->width(), canvas.device()->height());
  if (canvas.hasClipping()) clip = canvas.clipBoundingRect().toAlignedRect();
  const int sw = graphic->Width();
  const int sh = graphic->Height();
  for (int y = 0; y < clip.height() - 1; y += sh) {
    for (int x = 0; x < clip.width() - 1; x += sw) DrawBitmapStretched(canvas, QRect(x, y, sw, sh), graphic);
  }
}

}  // namespace plat
