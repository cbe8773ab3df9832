#pragma once
// A picture of a book with its horizontal and vertical resolution (96 dpi unless the file
// says otherwise). The image itself lives behind a private implementation, so the library
// can hold and pass pictures without seeing Qt; qlbitmap_qt.h hands it to Qt code.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TQLBitmap {
 public:
  TQLBitmap();
  ~TQLBitmap();
  TQLBitmap(const TQLBitmap&) = delete;
  TQLBitmap& operator=(const TQLBitmap&) = delete;

  int Width() const;
  int Height() const;
  bool Empty() const;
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

enum class TPictureFormat { Gif, Jpeg, Tiff, Bmp, Png, Icon, Wmf, Emf };

// Decodes a whole picture file of the format into a 24-bit bitmap. Null, with a reason in
// *error, for data the decoder refuses or that would need more memory than the limit.
// Metafiles are drawn at their own size on white: an enhanced one at its frame on its
// device, a Windows one at its placeable box (else what it draws) at 96 dpi.
std::unique_ptr<TQLBitmap> DecodePicture(std::span<const uint8_t> bytes, TPictureFormat format,
                                         std::string* error = nullptr);
// The same through the reader that the platform registers for the file extension (".png",
// ".tif", ".ico", ".xpm" ...; any case); null when no reader takes the extension.
std::unique_ptr<TQLBitmap> DecodePictureByExtension(std::span<const uint8_t> bytes, std::string_view extension,
                                                    std::string* error = nullptr);
// An SVG picture drawn on white at its own size (96 dpi) times scale (1 to 16), with the
// resolution 96 x scale so that it keeps its size; null for bytes that are no SVG picture.
std::unique_ptr<TQLBitmap> RenderSvgPicture(std::span<const uint8_t> bytes, int scale, std::string* error = nullptr);

// Appends the picture in the format to out: GIF (at most 256 colours, the transparent
// colour kept), JPEG (baseline, colour; the library's default quality unless jpegQuality
// is 1 to 100) or BMP. False, with a reason in *error, for another format or when the
// encoder fails.
bool EncodePicture(const TQLBitmap& picture, TPictureFormat format, std::vector<uint8_t>& out,
                   std::string* error = nullptr, int jpegQuality = 0);

// Photographic negative of a 24-bit bitmap, in place; nothing for null.
void InvertBitmap(TQLBitmap* bitmap);
// A copy with the same resolutions and transparency.
std::unique_ptr<TQLBitmap> CopyBitmap(const TQLBitmap& bitmap);
// A 24-bit bitmap filled with the colour (0xRRGGBB); null for a size below 1 or beyond the
// allocation limit.
std::unique_ptr<TQLBitmap> NewBitmap(int width, int height, uint32_t rgb);
// A copy scaled to the size by nearest pixels (no smoothing); resolutions and transparency
// carried over. Null for a size below 1.
std::unique_ptr<TQLBitmap> StretchBitmap(const TQLBitmap& bitmap, int width, int height);
// The part (left, top, partWidth x partHeight) of what StretchBitmap (width, height) would
// give, without making the rest: a small picture shown very large is painted by the part in
// view. Null for an empty part or one outside the stretched size.
std::unique_ptr<TQLBitmap> StretchBitmapPart(const TQLBitmap& bitmap, int width, int height, int left, int top,
                                             int partWidth, int partHeight);
// A copy turned clockwise by 90, 180 or 270 degrees (any other angle: an unturned copy).
std::unique_ptr<TQLBitmap> RotatedBitmap(const TQLBitmap& bitmap, int degrees);
// Every pixel of exactly the first colour gets the second (0xRRGGBB); nothing for null.
void ReplacePixelColor(TQLBitmap* bitmap, uint32_t fromRgb, uint32_t toRgb);

// The most memory one decoded picture may take, in megabytes (default 256).
void SetPictureAllocationLimit(int megabytes);
int PictureAllocationLimit();
