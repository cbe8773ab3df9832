#pragma once
// A canvas that paints into a bitmap, for pictures the renderer composes itself (glyph
// placeholders, bridges, fractions, turned cells). Painting ends when it is destroyed.

#include <memory>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"

class TBitmapCanvas {
 public:
  explicit TBitmapCanvas(TQLBitmap& target);
  ~TBitmapCanvas();
  TBitmapCanvas(const TBitmapCanvas&) = delete;
  TBitmapCanvas& operator=(const TBitmapCanvas&) = delete;

  TCanvas& Canvas();

 private:
  struct TPrivate;
  std::unique_ptr<TPrivate> d_;
};
