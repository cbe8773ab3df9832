// A canvas over a bitmap's image.

#include <QPainter>

#include "platform/bitmapcanvas.h"
#include "platform/paintercanvas_qt.h"
#include "platform/qlbitmap_qt.h"

struct TBitmapCanvas::TPrivate {
  explicit TPrivate(QImage& image) : painter(&image), canvas(&painter) {}
  // The painter is declared before the canvas that takes its address, so it is built first and
  // outlives the canvas when both are destroyed.
  QPainter painter;
  TPainterCanvas canvas;
};

TBitmapCanvas::TBitmapCanvas(TQLBitmap& target) : d_(std::make_unique<TPrivate>(target.Private().image)) {}

TBitmapCanvas::~TBitmapCanvas() = default;

TCanvas& TBitmapCanvas::Canvas() { return d_->canvas; }
