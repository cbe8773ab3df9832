#pragma once
// Skin drawing shared by the panels and the page backgrounds: edge stretching and tiling.

#include <QImage>
#include <QPainter>
#include <QRect>

#include "platform/qlbitmap.h"

namespace plat {

// Half of a skin side, rounded to nearest with halves to even (21 gives 10, 23 gives 12).
int HalfRoundedEven(int length);

// A width x height picture built from source by edge stretching with corners of
// cornerWidth x cornerHeight: the corners stay, the middle column and row are repeated.
// A target smaller than the source takes quarters of its own half size from the source's
// corners. Never reads outside the source; empty for an empty source or target.
QImage EdgeStretchImage(const QImage& source, int width, int height, int cornerWidth, int cornerHeight);

// Draws the edge-stretched bitmap of rectangle.right() + 1 x rectangle.bottom() + 1 pixels
// (callers pass rectangles at the origin) at the rectangle's top left; corners are half the
// bitmap's size. Nothing for null.
void DrawEdgeStretchedBitmap(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap);

// Draws the picture at every multiple of its size from the canvas origin that starts
// inside the canvas's clip rectangle (or the whole device without clipping), keeping its
// transparency. Nothing for null or an empty picture.
void TileGraphic(QPainter& canvas, const TQLBitmap* graphic);

}  // namespace plat
