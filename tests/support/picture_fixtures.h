#pragma once
// Picture files made in the test: a small pattern saved by Qt's writers, and enhanced
// metafiles built record by record; and what a decoded picture hands to the painting code.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"

namespace quilltest {

// Bits per pixel of the image the painting code draws (24 for decoded book pictures); 0
// for none.
inline int ImageDepth(const TQLBitmap& bitmap) {
  const QImage& image = bitmap.Private().image;
  return image.isNull() ? 0 : image.depth();
}

// width x height with a distinct colour in each corner: top-left red, top-right green,
// bottom-left blue, the rest grey 0x404040.
inline QImage CornerPattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(QColor(0x40, 0x40, 0x40));
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(width - 1, 0, Qt::green);
  image.setPixelColor(0, height - 1, Qt::blue);
  return image;
}

// The image in the writer's format, with the resolution in dots per inch.
inline std::vector<uint8_t> SavedImage(QImage image, const char* format, int dpi = 96) {
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// An icon file holding one square picture per size: red, its top-left pixel transparent.
inline std::vector<uint8_t> IconFile(std::initializer_list<int> sizes) {
  std::vector<QImage> pictures;
  for (int size : sizes) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.setPixelColor(0, 0, Qt::transparent);
    pictures.push_back(image);
  }
  return plat::IconFileBytes(pictures);
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An enhanced metafile of frameMm millimetres on a device of 4 pixels a millimetre
// (so 4 * frameMm pixels), painting a filled rectangle (left, top, right, bottom in
// pixels) in the colour (0xBBGGRR).
inline std::vector<uint8_t> RectangleEmf(int widthMm, int heightMm, std::initializer_list<int32_t> rect,
                                         uint32_t color) {
  std::vector<uint8_t> out;
  auto put = [&](std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
  };
  int32_t w = widthMm * 4, h = heightMm * 4;
  // Header: type, size, bounds, frame (0.01 mm), signature, version, bytes, records,
  // handles and reserved, description, palette, device pixels, device millimetres.
  put({1, 88, 0, 0, w - 1, h - 1, 0,   0,  widthMm * 100, heightMm * 100, 0x464D4520, 0x10000, 0, 5,
       2, 0,  0, 0, 1000,  1000,  250, 250});
  put({39, 24, 1, 0, static_cast<int32_t>(color), 0});  // solid brush
  put({37, 12, 1});                                     // select it
  std::vector<int32_t> r(rect);
  put({43, 24, r[0], r[1], r[2], r[3]});  // rectangle
  put({14, 20, 0, 0, 20});                // end of file
  int32_t size = static_cast<int32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[48 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

// A placeable Windows metafile of width x height units at unitsPerInch, painting a
// filled rectangle (left, top, right, bottom in units) in the colour (0xBBGGRR).
inline std::vector<uint8_t> RectangleWmf(int width, int height, int unitsPerInch, std::initializer_list<int16_t> rect,
                                         uint32_t color) {
  std::vector<uint16_t> words;
  auto dword = [&](uint32_t v) {
    words.push_back(static_cast<uint16_t>(v & 0xFFFF));
    words.push_back(static_cast<uint16_t>(v >> 16));
  };
  // Placeable header: key, handle, box, units per inch, reserved, checksum.
  dword(0x9AC6CDD7);
  words.insert(words.end(), {0, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                             static_cast<uint16_t>(unitsPerInch)});
  dword(0);
  uint16_t checksum = 0;
  for (uint16_t w : words) checksum ^= w;
  words.push_back(checksum);
  size_t header = words.size();
  // Metafile header: type, header words, version, size (set below), objects, largest record, 0.
  words.insert(words.end(), {1, 9, 0x0300});
  dword(0);
  words.push_back(1);
  dword(7);
  words.push_back(0);
  std::vector<int16_t> r(rect);
  auto record = [&](uint16_t function, std::initializer_list<uint16_t> params) {
    dword(static_cast<uint32_t>(3 + params.size()));
    words.push_back(function);
    words.insert(words.end(), params);
  };
  record(0x020B, {0, 0});                                                                             // window origin
  record(0x020C, {static_cast<uint16_t>(height), static_cast<uint16_t>(width)});                      // window extent
  record(0x02FC, {0, static_cast<uint16_t>(color & 0xFFFF), static_cast<uint16_t>(color >> 16), 0});  // brush
  record(0x012D, {0});                                                                                // select it
  record(0x041B, {static_cast<uint16_t>(r[3]), static_cast<uint16_t>(r[2]), static_cast<uint16_t>(r[1]),
                  static_cast<uint16_t>(r[0])});  // rectangle
  record(0x0000, {});                             // end
  uint32_t size = static_cast<uint32_t>(words.size() - header);
  words[header + 3] = static_cast<uint16_t>(size & 0xFFFF);
  words[header + 4] = static_cast<uint16_t>(size >> 16);
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

}  // namespace quilltest
