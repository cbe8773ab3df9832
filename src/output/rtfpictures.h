#pragma once
// RTF pictures: a bitmap as a JPEG picture or as a Windows metafile holding the bitmap as a
// device-independent bitmap.

#include <cstdint>
#include <string>
#include <vector>

class TQLBitmap;

// The picture text of the bitmap at the goal size in pixels (0: the bitmap's own width or
// height): JPEG (the encoder's defaults) when jpeg is set, else the metafile form. Empty
// when the bitmap cannot be encoded.
std::string RtfPictureText(const TQLBitmap& bitmap, int32_t goalWidth, int32_t goalHeight, bool jpeg, double scale);

// "{\pict \jpegblip \picw.. \pich.." CR LF, the JPEG bytes as lower-case hexadecimal, "}".
std::string RtfJpegText(const std::vector<uint8_t>& jpeg, int32_t width, int32_t height, double scale);
// The metafile form of a BMP file (all of it, file header included) for a bitmap of
// bitmapWidth x bitmapHeight shown at width x height.
std::string RtfMetafileText(const std::vector<uint8_t>& bmp, int32_t bitmapWidth, int32_t bitmapHeight, int32_t width,
                            int32_t height, double scale);
