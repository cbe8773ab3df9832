#include "platform/qlbitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <atomic>
#include <cmath>

#include "platform/qlbitmap_qt.h"

namespace {

std::atomic<int> allocationLimit{256};

int DotsPerInch(int dotsPerMeter) {
  if (dotsPerMeter <= 0) return 96;
  return static_cast<int>(std::lround(dotsPerMeter * 0.0254));
}

const char* FormatName(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Gif:
      return "gif";
    case TPictureFormat::Jpeg:
      return "jpeg";
    case TPictureFormat::Tiff:
      return "tiff";
    case TPictureFormat::Bmp:
      return "bmp";
  }
  return "";
}

// The transparent colour of a GIF: the global colour table's entry named by the first
// graphic control extension. Qt keeps only the alpha channel of it.
bool GifTransparentColor(std::span<const uint8_t> gif, uint32_t& color) {
  if (gif.size() < 13 || !(gif[10] & 0x80)) return false;
  size_t tableSize = size_t{3} << ((gif[10] & 7) + 1);
  size_t table = 13;
  size_t at = table + tableSize;
  while (at + 1 < gif.size() && gif[at] == 0x21) {
    uint8_t label = gif[at + 1];
    at += 2;
    while (at < gif.size() && gif[at] != 0) {
      size_t length = gif[at];
      if (label == 0xF9 && length == 4 && at + 4 < gif.size()) {
        if (!(gif[at + 1] & 1)) return false;
        size_t entry = table + size_t{3} * gif[at + 4];
        if (entry + 3 > table + tableSize || entry + 3 > gif.size()) return false;
        color = static_cast<uint32_t>(gif[entry]) << 16 | static_cast<uint32_t>(gif[entry + 1]) << 8 | gif[entry + 2];
        return true;
      }
      at += length + 1;
    }
    ++at;
  }
  return false;
}

}  // namespace

TQLBitmap::TQLBitmap() : d_(std::make_unique<TPrivate>()) {}
TQLBitmap::~TQLBitmap() = default;

int TQLBitmap::Width() const { return d_->image.width(); }
int TQLBitmap::Height() const { return d_->image.height(); }
bool TQLBitmap::Empty() const { return d_->image.isNull(); }
int TQLBitmap::PixelFormatBits() const { return d_->image.isNull() ? 0 : d_->image.depth(); }

uint32_t TQLBitmap::Pixel(int x, int y) const {
  if (!d_->image.valid(x, y)) return 0;
  return d_->image.pixel(x, y) & 0xFFFFFFu;
}

void SetPictureAllocationLimit(int megabytes) { allocationLimit = megabytes > 0 ? megabytes : 1; }
int PictureAllocationLimit() { return allocationLimit; }

std::unique_ptr<TQLBitmap> DecodePicture(std::span<const uint8_t> bytes, TPictureFormat format, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error) *error = reason;
    return std::unique_ptr<TQLBitmap>();
  };
  if (bytes.empty()) return fail("no data");
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return fail("too large");
  // The reader works on a copy-free view; the data outlives the reader.
  QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader::setAllocationLimit(allocationLimit);
  QImageReader reader(&buffer, FormatName(format));
  reader.setAutoTransform(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return fail(reader.errorString().toStdString());

  auto bitmap = std::make_unique<TQLBitmap>();
  if (format == TPictureFormat::Gif) bitmap->Transparent = GifTransparentColor(bytes, bitmap->TransparentColor);
  if (format == TPictureFormat::Gif || format == TPictureFormat::Tiff) {
    bitmap->HorizontalResolution = DotsPerInch(image.dotsPerMeterX());
    bitmap->VerticalResolution = DotsPerInch(image.dotsPerMeterY());
  }
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  if (bitmap->Private().image.isNull()) return fail("cannot convert the picture");
  return bitmap;
}
