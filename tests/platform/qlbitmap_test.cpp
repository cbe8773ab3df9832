#include "platform/qlbitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/qlbitmap_qt.h"
#include "support/picture_fixtures.h"

namespace {

using quilltest::CornerPattern;
using quilltest::SavedImage;

void ExpectCorners(const TQLBitmap& bitmap, int width, int height) {
  EXPECT_EQ(bitmap.Width(), width);
  EXPECT_EQ(bitmap.Height(), height);
  EXPECT_EQ(quilltest::ImageDepth(bitmap), 24);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(bitmap.Pixel(width - 1, 0), 0x00FF00u);
  EXPECT_EQ(bitmap.Pixel(0, height - 1), 0x0000FFu);
  EXPECT_EQ(bitmap.Pixel(width - 1, height - 1), 0x404040u);
}

std::unique_ptr<TQLBitmap> Bitmap(const QImage& image) {
  auto bitmap = std::make_unique<TQLBitmap>();
  bitmap->Private().image = image.convertToFormat(QImage::Format_RGB888);
  return bitmap;
}

struct DecodeCase {
  const char* writer;
  const char* extension;
  int dpi;
  int expectedDpi;  // JPEG, BMP and PNG stay at 96; GIF and TIFF take the file's
};

TEST(Pictures, EveryLosslessFormatDecodesWithSizeAndResolution) {
  const DecodeCase cases[] = {
      {"PNG", ".png", 300, 96},  {"BMP", ".bmp", 300, 96}, {"TIFF", ".tif", 300, 300},
      {"TIFF", ".TIFF", 72, 72}, {"ICO", ".ico", 96, 96},  {"PPM", ".ppm", 96, 96},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.extension);
    std::vector<uint8_t> bytes = SavedImage(CornerPattern(7, 5), c.writer, c.dpi);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    auto bitmap = DecodePictureByExtension(bytes, c.extension, &error);
    ASSERT_TRUE(bitmap) << error;
    ExpectCorners(*bitmap, 7, 5);
    EXPECT_EQ(bitmap->HorizontalResolution, c.expectedDpi);
    EXPECT_EQ(bitmap->VerticalResolution, c.expectedDpi);
  }
}

TEST(Pictures, UnknownExtensionOrForeignDataGivesNothing) {
  std::vector<uint8_t> png = SavedImage(CornerPattern(2, 2), "PNG");
  std::string error;
  EXPECT_FALSE(DecodePictureByExtension(png, ".txt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(DecodePictureByExtension(png, "", &error));
  EXPECT_FALSE(DecodePictureByExtension(png, ".gif", &error));  // the extension decides the reader
  EXPECT_FALSE(DecodePictureByExtension({}, ".png", &error));
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  EXPECT_FALSE(DecodePictureByExtension(cut, ".png", &error));
}

// A PNG whose header claims 100000 x 100000 pixels: refused before anything is allocated.
TEST(Pictures, DecompressionBombIsStoppedByTheAllocationLimit) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, std::vector<uint8_t> data) {
    uint32_t length = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(length >> (8 * i)));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : body) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  };
  chunk("IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 2, 0, 0, 0});
  // A stored zlib block of a few zero bytes: far too little, but the header decides.
  chunk("IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x01});
  chunk("IEND", {});
  std::string error;
  EXPECT_FALSE(DecodePictureByExtension(png, ".png", &error));
  EXPECT_FALSE(DecodePicture(png, TPictureFormat::Png, &error));
}

// A Windows bitmap of 24 bits a pixel, written here field by field: width x |height|, rows
// bottom-up for a positive height, each pixel (x, y) a colour of its own.
std::vector<uint8_t> PlainBitmap(int32_t width, int32_t height, uint32_t headerSize, uint32_t extraOffset = 0,
                                 uint16_t bits = 24, uint32_t compression = 0) {
  std::vector<uint8_t> bytes;
  auto put = [&](uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const int rows = height < 0 ? -height : height;
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t offset = 14 + headerSize + extraOffset;
  bytes.push_back('B');
  bytes.push_back('M');
  put(offset + stride * static_cast<uint32_t>(rows), 4);
  put(0, 4);
  put(offset, 4);
  put(headerSize, 4);
  put(static_cast<uint32_t>(width), 4);
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(bits, 2);
  put(compression, 4);
  put(stride * static_cast<uint32_t>(rows), 4);
  put(3780, 4);
  put(3780, 4);
  bytes.resize(offset, 0);
  for (int row = 0; row < rows; ++row) {
    const int y = height < 0 ? row : rows - 1 - row;
    for (int x = 0; x < width; ++x) {
      bytes.push_back(static_cast<uint8_t>(x * 40 + 1));   // blue
      bytes.push_back(static_cast<uint8_t>(y * 50 + 2));   // green
      bytes.push_back(static_cast<uint8_t>(x * y + 200));  // red
    }
    bytes.resize(bytes.size() + (stride - static_cast<uint32_t>(width) * 3), 0);
  }
  return bytes;
}

// The button strips' bitmaps are read without the image reader: what they give is what the
// reader gives, in every row order, padding and header version, and whatever the short
// way does not take still reaches the reader.
TEST(Pictures, PlainBitmapsReadAsTheImageReaderReadsThem) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // The reader leaves the rows a short file lacks as it found the memory: only the size
    // compares there.
    bool pixelsCompare = true;
  } cases[] = {
      {"one pixel", PlainBitmap(1, 1, 40)},
      {"rows padded, bottom-up", PlainBitmap(5, 3, 40)},
      {"top-down", PlainBitmap(3, -4, 40)},
      {"version 4 header, a gap before the pixels", PlainBitmap(2, 2, 108, 6)},
      {"version 5 header", PlainBitmap(7, 2, 124)},
      {"32 bits a pixel", PlainBitmap(2, 2, 40, 0, 32)},
      {"compressed", PlainBitmap(4, 2, 40, 0, 24, 1)},
      {"cut short", [] {
         std::vector<uint8_t> bytes = PlainBitmap(4, 4, 40);
         bytes.resize(bytes.size() - 5);
         return bytes;
       }(), false},
      {"pixels before the header's end", [] {
         std::vector<uint8_t> bytes = PlainBitmap(2, 2, 40);
         bytes[10] = 20;
         return bytes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage reader = QImage::fromData(c.bytes.data(), static_cast<int>(c.bytes.size()), "BMP");
    std::string error;
    auto bitmap = DecodePicture(c.bytes, TPictureFormat::Bmp, &error);
    auto byName = DecodePictureByExtension(c.bytes, ".BMP", &error);
    ASSERT_EQ(bitmap != nullptr, !reader.isNull());
    ASSERT_EQ(byName != nullptr, !reader.isNull());
    if (!bitmap) continue;
    EXPECT_EQ(bitmap->Private().image.size(), reader.size());
    if (!c.pixelsCompare) continue;
    EXPECT_EQ(bitmap->Private().image, reader.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(byName->Private().image, bitmap->Private().image);
  }
  // The allocation limit holds for the short way too.
  const int limit = PictureAllocationLimit();
  SetPictureAllocationLimit(1);
  std::vector<uint8_t> wide = PlainBitmap(1000, 300, 40);
  EXPECT_FALSE(DecodePicture(wide, TPictureFormat::Bmp));
  SetPictureAllocationLimit(limit);
}

TEST(Pictures, JpegDecodesAtNinetySixDots) {
  std::vector<uint8_t> jpeg = SavedImage(CornerPattern(16, 8), "JPEG", 200);
  for (const char* ext : {".jpg", ".JPEG", ".jpe", ".jfif"}) {
    auto bitmap = DecodePictureByExtension(jpeg, ext);
    ASSERT_TRUE(bitmap) << ext;
    EXPECT_EQ(bitmap->Width(), 16);
    EXPECT_EQ(bitmap->Height(), 8);
    EXPECT_EQ(bitmap->HorizontalResolution, 96);
  }
}

TEST(Pictures, GifRoundTripKeepsColoursAndTransparentColour) {
  auto source = Bitmap(CornerPattern(9, 4));
  source->Transparent = true;
  source->TransparentColor = 0x404040;
  std::vector<uint8_t> gif;
  std::string error;
  ASSERT_TRUE(EncodePicture(*source, TPictureFormat::Gif, gif, &error)) << error;
  ASSERT_GE(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  auto back = DecodePicture(gif, TPictureFormat::Gif, &error);
  ASSERT_TRUE(back) << error;
  ExpectCorners(*back, 9, 4);
  EXPECT_TRUE(back->Transparent);
  EXPECT_EQ(back->TransparentColor, 0x404040u);

  source->Transparent = false;
  gif.clear();
  ASSERT_TRUE(EncodePicture(*source, TPictureFormat::Gif, gif));
  back = DecodePicture(gif, TPictureFormat::Gif);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->Transparent);
}

TEST(Pictures, GifOfManyColoursIsReducedNotRefused) {
  QImage image(64, 64, QImage::Format_RGB888);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
  }
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(*Bitmap(image), TPictureFormat::Gif, gif));
  auto back = DecodePicture(gif, TPictureFormat::Gif);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(), 64);
  EXPECT_EQ(back->Height(), 64);
}

TEST(Pictures, JpegAndBmpEncodeWithTheirResolution) {
  QImage red(12, 6, QImage::Format_RGB888);
  red.fill(Qt::red);
  auto source = Bitmap(red);
  source->HorizontalResolution = 150;
  source->VerticalResolution = 75;
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodePicture(*source, TPictureFormat::Jpeg, jpeg));
  ASSERT_GE(jpeg.size(), 20u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  // JFIF density in dots per inch.
  EXPECT_EQ(jpeg[13], 1);
  EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 150);
  EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 75);
  QImage decoded = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG");
  ASSERT_EQ(decoded.size(), QSize(12, 6));
  EXPECT_GT(qRed(decoded.pixel(5, 3)), 240);
  EXPECT_LT(qGreen(decoded.pixel(5, 3)), 16);

  std::vector<uint8_t> bmp;
  ASSERT_TRUE(EncodePicture(*source, TPictureFormat::Bmp, bmp));
  EXPECT_EQ(bmp[0], 'B');
  auto back = DecodePicture(bmp, TPictureFormat::Bmp);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(), 12);
  EXPECT_EQ(back->Pixel(11, 5), 0xFF0000u);
}

TEST(Pictures, EncodingRefusesOtherFormatsAndEmptyPictures) {
  auto source = Bitmap(CornerPattern(2, 2));
  std::vector<uint8_t> out;
  std::string error;
  for (TPictureFormat format : {TPictureFormat::Png, TPictureFormat::Tiff, TPictureFormat::Wmf}) {
    EXPECT_FALSE(EncodePicture(*source, format, out, &error));
  }
  EXPECT_TRUE(out.empty());
  TQLBitmap empty;
  EXPECT_FALSE(EncodePicture(empty, TPictureFormat::Bmp, out, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Pictures, InvertMakesANegativeAndCopyIsIndependent) {
  auto bitmap = Bitmap(CornerPattern(3, 3));
  bitmap->Transparent = true;
  bitmap->HorizontalResolution = 120;
  auto copy = CopyBitmap(*bitmap);
  InvertBitmap(bitmap.get());
  EXPECT_EQ(bitmap->Pixel(0, 0), 0x00FFFFu);
  EXPECT_EQ(bitmap->Pixel(2, 2), 0xBFBFBFu);
  EXPECT_EQ(copy->Pixel(0, 0), 0xFF0000u);
  EXPECT_TRUE(copy->Transparent);
  EXPECT_EQ(copy->HorizontalResolution, 120);
  InvertBitmap(nullptr);
  TQLBitmap empty;
  InvertBitmap(&empty);
  EXPECT_TRUE(empty.Empty());
}

// Every part of a stretched picture is the same part of the whole stretched picture, for
// enlarging and shrinking, and for 24-bit and 32-bit sources.
TEST(Pictures, AStretchedPartIsThatPartOfTheWholeStretch) {
  QImage random(7, 5, QImage::Format_RGB888);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) random.setPixel(x, y, qRgb(x * 37 % 256, y * 51 % 256, (x * y * 13) % 256));
  const QImage sources[] = {random, random.convertToFormat(QImage::Format_RGB32),
                            random.convertToFormat(QImage::Format_ARGB32)};
  const struct {
    int width, height;
  } sizes[] = {{7, 5}, {20, 13}, {100, 37}, {3, 2}, {9, 64}, {1, 1}};
  for (const QImage& image : sources) {
    auto source = std::make_unique<TQLBitmap>();
    source->Private().image = image;
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(image.format()) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
      auto whole = StretchBitmap(*source, size.width, size.height);
      ASSERT_NE(whole, nullptr);
      const int left = size.width / 3, top = size.height / 4;
      const int w = size.width - left, h = size.height - top;
      auto part = StretchBitmapPart(*source, size.width, size.height, left, top, w, h);
      ASSERT_NE(part, nullptr);
      ASSERT_EQ(part->Width(), w);
      ASSERT_EQ(part->Height(), h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(part->Pixel(x, y), whole->Pixel(left + x, top + y)) << x << "," << y;
    }
  }
  auto source = Bitmap(CornerPattern(3, 3));
  EXPECT_EQ(StretchBitmapPart(*source, 10, 10, 5, 5, 6, 1), nullptr) << "past the stretched size";
  EXPECT_EQ(StretchBitmapPart(*source, 10, 10, 0, 0, 0, 1), nullptr) << "an empty part";
  EXPECT_NE(StretchBitmapPart(*source, 2000000000, 2000000000, 1999999990, 5, 10, 10), nullptr)
      << "a part of a stretch far too large to make";
}

TEST(Pictures, EnhancedMetafileIsDrawnAtItsOwnSize) {
  // 20 x 10 mm at 4 pixels a millimetre; a blue square in the top-left quarter.
  std::vector<uint8_t> emf = quilltest::RectangleEmf(20, 10, {0, 0, 40, 20}, 0xFF0000);
  std::string error;
  auto bitmap = DecodePictureByExtension(emf, ".EMF", &error);
  ASSERT_TRUE(bitmap) << error;
  EXPECT_EQ(bitmap->Width(), 80);
  EXPECT_EQ(bitmap->Height(), 40);
  EXPECT_EQ(quilltest::ImageDepth(*bitmap), 24);
  EXPECT_EQ(bitmap->Pixel(10, 10), 0x0000FFu);
  EXPECT_EQ(bitmap->Pixel(70, 30), 0xFFFFFFu);

  std::vector<uint8_t> damaged(emf.begin(), emf.begin() + 40);
  EXPECT_FALSE(DecodePicture(damaged, TPictureFormat::Emf, &error));
  // A frame and a resolution at the ends of their range: sizes whose product overflows.
  std::vector<uint8_t> huge = emf;
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(24, 0x80000000u);
  put32(28, 0x80000000u);
  put32(32, 0x7FFFFFFFu);
  put32(36, 0x7FFFFFFFu);
  put32(72, 0x7FFFFFFFu);
  put32(80, 1);
  EXPECT_FALSE(DecodePicture(huge, TPictureFormat::Emf, &error));
  EXPECT_NE(error.find("out of range"), std::string::npos);
  emf[40] = 'X';  // no signature
  EXPECT_FALSE(DecodePicture(emf, TPictureFormat::Emf, &error));
}

TEST(Pictures, WindowsMetafileIsDrawnAtItsOwnSize) {
  // 200 x 100 units at 192 units an inch: 100 x 50 pixels; a red left half.
  std::vector<uint8_t> wmf = quilltest::RectangleWmf(200, 100, 192, {0, 0, 100, 100}, 0x0000FF);
  std::string error;
  auto bitmap = DecodePictureByExtension(wmf, ".wmf", &error);
  ASSERT_TRUE(bitmap) << error;
  EXPECT_EQ(bitmap->Width(), 100);
  EXPECT_EQ(bitmap->Height(), 50);
  EXPECT_EQ(quilltest::ImageDepth(*bitmap), 24);
  EXPECT_EQ(bitmap->Pixel(20, 25), 0xFF0000u);
  EXPECT_EQ(bitmap->Pixel(80, 25), 0xFFFFFFu);

  std::vector<uint8_t> cut(wmf.begin(), wmf.begin() + 30);
  EXPECT_FALSE(DecodePicture(cut, TPictureFormat::Wmf, &error));
  EXPECT_FALSE(DecodePicture(std::vector<uint8_t>(64, 0x41), TPictureFormat::Wmf, &error));
  // A header that claims a largest record of gigabytes is refused before the reader
  // allocates it.
  std::vector<uint8_t> claiming = wmf;
  claiming[22 + 12] = 0xFF;
  claiming[22 + 15] = 0x7F;
  EXPECT_FALSE(DecodePicture(claiming, TPictureFormat::Wmf, &error));
  EXPECT_NE(error.find("out of range"), std::string::npos);
}

}  // namespace

// The landscape part of a print turns its pictures a quarter turn counter-clockwise, the
// table cells that stand on their side the other way: a turn the wrong way prints them
// upside down. Corners of a 3 x 2 picture: red top left, green top right, blue bottom
// left, grey bottom right.
TEST(Pictures, QuarterAndHalfTurnsMoveTheCornersTheirWay) {
  struct TurnCase {
    int degrees;
    int width, height;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  };
  const TurnCase cases[] = {
      // Clockwise: the left column becomes the top row.
      {90, 2, 3, 0x0000FFu, 0xFF0000u, 0x404040u, 0x00FF00u},
      {180, 3, 2, 0x404040u, 0x0000FFu, 0x00FF00u, 0xFF0000u},
      // Counter-clockwise: the top row becomes the left column, read upwards.
      {270, 2, 3, 0x00FF00u, 0x404040u, 0xFF0000u, 0x0000FFu},
  };
  const auto source = Bitmap(CornerPattern(3, 2));
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.degrees);
    const auto turned = RotatedBitmap(*source, c.degrees);
    ASSERT_NE(turned, nullptr);
    ASSERT_EQ(turned->Width(), c.width);
    ASSERT_EQ(turned->Height(), c.height);
    EXPECT_EQ(turned->Pixel(0, 0), c.topLeft);
    EXPECT_EQ(turned->Pixel(c.width - 1, 0), c.topRight);
    EXPECT_EQ(turned->Pixel(0, c.height - 1), c.bottomLeft);
    EXPECT_EQ(turned->Pixel(c.width - 1, c.height - 1), c.bottomRight);
  }
  // The source stays as it was.
  EXPECT_EQ(source->Width(), 3);
  EXPECT_EQ(source->Pixel(0, 0), 0xFF0000u);
}
