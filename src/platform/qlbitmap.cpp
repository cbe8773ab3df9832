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
    case TPictureFormat::Gif: return "gif";
    case TPictureFormat::Jpeg: return "jpeg";
    case TPictureFormat::Tiff: return "tiff";
    case TPictureFormat::Bmp: return "bmp";
  }
  return "";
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
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader::setAllocationLimit(allocationLimit);
  QImageReader reader(&buffer, FormatName(format));
  reader.setAutoTransform(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) return fail(reader.errorString().toStdString());

  auto bitmap = std::make_unique<TQLBitmap>();
  if (format == TPictureFormat::Gif && image.format() == QImage::Format_Indexed8) {
    const QList<QRgb> table = image.colorTable();
    for (QRgb entry : table) {
      if (qAlpha(entry) == 0) {
        bitmap->Transparent = true;
        bitmap->TransparentColor = entry & 0xFFFFFFu;
        break;
      }
    }
  }
  if (format == TPictureFormat::Gif || format == TPictureFormat::Tiff) {
    bitmap->HorizontalResolution = DotsPerInch(image.dotsPerMeterX());
    bitmap->VerticalResolution = DotsPerInch(image.dotsPerMeterY());
  }
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  if (bitmap->Private().image.isNull()) return fail("cannot convert the picture");
  return bitmap;
}
