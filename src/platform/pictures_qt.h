#pragma once
// Painting of book pictures and the reading of picture files; Qt code only (the
// renderer and the windows). Canvases are painters; colours are 0xBBGGRR values.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <string>

#include "platform/qlbitmap.h"

namespace plat {

// Stretches the bitmap into the rectangle; a transparent bitmap is stretched first and
// its transparent colour then left out. Nothing for null.
void DrawBitmapStretched(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap);

// Draws the text (Windows-1252) with the top left of its cell at x, y in the painter's
// font turned by the angle in degrees, counter-clockwise as a font's escapement turns.
void TextOutRotated(QPainter& canvas, int angle, int x, int y, const std::string& text);

// A picture file read by the reader of the type its first bytes show (PNG, JPEG, GIF, BMP,
// TIFF) without asking every image plug-in whether it reads the file, which loads them
// all; any other file, or one that reader fails on, is read as before, its type found by
// the plug-ins. Null when no reader makes a picture of it.
QImage ReadPictureFile(const QString& path);

}  // namespace plat
