#pragma once
// Painting of book pictures and the picture files that become icons; Qt code only (the
// renderer and the windows). Canvases are painters; colours are 0xBBGGRR values.

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>
#include <string>

#include "platform/qlbitmap.h"

namespace plat {

// Stretches the bitmap into the rectangle; a transparent bitmap is stretched first and
// its transparent colour then left out. Nothing for null.
void DrawBitmapStretched(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap);

// Draws the text (Windows-1252) at x, y with the painter's font turned by the angle in
// degrees, counter-clockwise as the font escapement of the books' layouts.
void TextOutRotated(QPainter& canvas, int angle, int x, int y, const std::string& text);

// A picture file read by the reader of the type its first bytes show (PNG, JPEG, GIF, BMP,
// TIFF) without asking every image plug-in whether it reads the file, which loads them
// all; any other file, or one that reader fails on, is read as before, its type found by
// the plug-ins. Null when no reader makes a picture of it.
QImage ReadPictureFile(const QString& path);

// An icon made from a picture file (Windows-1252 path, found ignoring case); null when the
// file is missing or no reader makes a picture of it.
std::unique_ptr<QIcon> LoadIconPicture(const std::string& fileName);

}  // namespace plat
