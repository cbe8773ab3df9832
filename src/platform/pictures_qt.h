#pragma once
// Painting of book pictures and the reading of picture files; Qt code only (the
// renderer and the windows). Canvases are painters; colours are 0xBBGGRR values.

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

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

// The icon of a picture file (Windows-1252 name; relative names from the program folder),
// every size an icon file holds; a bare name that is missing there is looked up in the
// program's "Images" folder, as for every picture. A GIF keeps its transparent colour.
// Null when the file is missing or holds no picture.
QIcon LoadIconPicture(const std::string& fileName);

// An icon file (".ico") holding the pictures, each stored as PNG (sizes up to 256); empty
// when a picture cannot be encoded. Qt writes only one picture into an icon file.
std::vector<uint8_t> IconFileBytes(const std::vector<QImage>& pictures);

}  // namespace plat
