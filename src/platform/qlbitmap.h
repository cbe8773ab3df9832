#pragma once
// A picture of a book with its horizontal and vertical resolution (96 dpi unless the file
// says otherwise). The image itself lives behind a private implementation, so the library
// can hold and pass pictures without seeing Qt; qlbitmap_qt.h hands it to Qt code.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TQLBitmap {
 public:
  TQLBitmap();
  ~TQLBitmap();
  TQLBitmap(const TQLBitmap&) = delete;
  TQLBitmap& operator=(const TQLBitmap&) = delete;

  int Width() const;
  int Height() const;
  bool Empty() const;
  // Bits per pixel of the stored image (24 for decoded book pictures).
  int PixelFormatBits() const;
  // 0xRRGGBB of a pixel; 0 outside the picture.
  uint32_t Pixel(int x, int y) const;

  int HorizontalResolution = 96;
  int VerticalResolution = 96;
  // A GIF's transparent colour (low 24 bits only).
  bool Transparent = false;
  uint32_t TransparentColor = 0;

  struct TPrivate;
  TPrivate& Private() { return *d_; }
  const TPrivate& Private() const { return *d_; }

 private:
  std::unique_ptr<TPrivate> d_;
};

enum class TPictureFormat { Gif, Jpeg, Tiff, Bmp };

// Decodes a whole picture file of the format into a 24-bit bitmap. Null, with a reason in
// *error, for data the decoder refuses or that would need more memory than the limit.
std::unique_ptr<TQLBitmap> DecodePicture(std::span<const uint8_t> bytes, TPictureFormat format,
                                         std::string* error = nullptr);

// The most memory one decoded picture may take, in megabytes (default 256).
void SetPictureAllocationLimit(int megabytes);
int PictureAllocationLimit();
