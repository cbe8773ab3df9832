// Painting of book pictures and the reading of picture files, behind pictures_qt.h: compiled
// with the Qt-free side, whose canvases draw skins through it.
#include "platform/pictures_qt.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"

namespace plat {
namespace {

// The reader's name of the picture type the bytes begin with; empty when unknown.
QByteArray PictureTypeOf(const QByteArray& head) {
  if (head.startsWith("\x89PNG\r\n\x1A\n")) return "png";
  if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
  if (head.startsWith("BM")) return "bmp";
  if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) return "tiff";
  return {};
}

}  // namespace

QImage ReadPictureFile(const QString& path) {
  QByteArray type;
  if (QFile file(path); file.open(QIODevice::ReadOnly)) type = PictureTypeOf(file.read(8));
  QImage image;
  if (!type.isEmpty()) {
    QImageReader reader(path, type);
    reader.setAutoDetectImageFormat(false);
    if (reader.read(&image) && !image.isNull()) return image;
  }
  QImageReader reader(path);
  if (!reader.read(&image)) return {};
  return image;
}

namespace {

// The pictures of an icon file whose entries are all PNG (as the icon strip writes them),
// read directly; empty for any other file. Qt's icon reader hands a PNG entry to a reader
// found by probing, which loads every picture plug-in there is.
std::vector<QImage> PngIconEntries(const QByteArray& file) {
  auto u16 = [&](qsizetype at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(file[at])) | static_cast<uint32_t>(static_cast<uint8_t>(file[at + 1])) << 8;
  };
  auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
  if (file.size() < 6 || u16(0) != 0 || u16(2) != 1) return {};
  const uint32_t count = u16(4);
  if (count == 0 || file.size() < 6 + qsizetype{16} * count) return {};
  std::vector<QImage> pictures;
  for (uint32_t i = 0; i < count; ++i) {
    const qsizetype entry = 6 + qsizetype{16} * i;
    const uint32_t size = u32(entry + 8);
    const uint32_t offset = u32(entry + 12);
    if (offset > static_cast<uint64_t>(file.size()) || size > static_cast<uint64_t>(file.size()) - offset) return {};
    const QByteArray bytes = file.mid(offset, size);
    if (!bytes.startsWith("\x89PNG")) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return {};
    pictures.push_back(picture);
  }
  return pictures;
}

}  // namespace

QIcon LoadIconPicture(const std::string& fileName) {
  if (fileName.empty()) return {};
  const bool bare = fileName.find_first_of("/\\") == std::string::npos;
  auto existing = [](const std::string& name) -> std::string {
    const bool absolute = name[0] == '/' || name[0] == '\\';
    std::string native = absolute ? NativePath(name) : ProgramFolder() + NativePath(name);
    native = ResolveCaseInsensitive(native);
    return !native.empty() && FileExists(native) ? native : std::string();
  };
  std::string native = existing(fileName);
  if (native.empty() && bare) native = existing("Images\\" + fileName);
  if (native.empty()) return {};
  const QString path = QFile::decodeName(QByteArray::fromStdString(native));
  QIcon icon;
  // An icon file holds one picture per size; the window system picks the one it needs.
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    for (const QImage& picture : PngIconEntries(file.readAll())) icon.addPixmap(QPixmap::fromImage(picture));
  if (!icon.isNull()) return icon;
  QImageReader reader(path);
  do {
    QImage image;
    if (!reader.read(&image) || image.isNull()) break;
    icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  if (icon.isNull()) {
    // A file whose name does not tell its type.
    const QImage image = ReadPictureFile(path);
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

std::vector<uint8_t> IconFileBytes(const std::vector<QImage>& pictures) {
  std::vector<QByteArray> encoded;
  for (const QImage& picture : pictures) {
    if (picture.isNull() || picture.width() > 256 || picture.height() > 256) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return {};
    encoded.push_back(bytes);
  }
  std::vector<uint8_t> out;
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // Header: reserved, type 1 (icon), count; then one 16-byte entry per picture.
  put16(0);
  put16(1);
  put16(static_cast<uint32_t>(pictures.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    out.push_back(static_cast<uint8_t>(pictures[i].width() & 0xFF));  // 256 is written as 0
    out.push_back(static_cast<uint8_t>(pictures[i].height() & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(1);   // planes
    put16(32);  // bits per pixel
    put32(static_cast<uint32_t>(encoded[i].size()));
    put32(offset);
    offset += static_cast<uint32_t>(encoded[i].size());
  }
  for (const QByteArray& bytes : encoded) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

void DrawBitmapStretched(QPainter& canvas, const QRect& rectangle, const TQLBitmap* bitmap) {
  if (!bitmap || bitmap->Empty() || rectangle.isEmpty()) return;
  const QImage& image = bitmap->Private().image;
  if (!bitmap->Transparent) {
    canvas.drawImage(rectangle, image);
    return;
  }
  // Stretched without smoothing first, so no blended pixel escapes the colour key.
  QImage copy = image.scaled(rectangle.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
  const QRgb key = 0xFF000000u | (bitmap->TransparentColor & 0xFFFFFFu);
  for (int y = 0; y < copy.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      if (row[x] == key) row[x] = 0;
    }
  }
  canvas.drawImage(rectangle.topLeft(), copy);
}

void TextOutRotated(QPainter& canvas, int angle, int x, int y, const std::string& text) {
  canvas.save();
  canvas.translate(x, y);
  // The painter's y axis points down, so a counter-clockwise turn is a negative one.
  canvas.rotate(-angle);
  canvas.drawText(QPoint(0, canvas.fontMetrics().ascent()), ToQString(text));
  canvas.restore();
}

}  // namespace plat
