// RTF pictures: the metafile form checked byte for byte against the format, the JPEG form
// decoded again, and the choice among a picture's variants.

#include "output/rtfpictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>

#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/rtfexport.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutdata.h"

namespace {

// Digits sort below letters in ASCII, so the first test splits them; setting bit 0x20 folds upper
// case to lower: 'C' (0x43) becomes 'c' and gives 12. The character must be a hex digit, as
// nothing here rejects others.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Two digits make one byte, high half first: "4D" gives 4 * 16 + 13 = 77. The bound i + 1 drops a
// single digit left at the end.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  return bytes;
}

TEST(RtfPictures, ATenPixelBitmapAsMetafileIs265UnitsWideWithTheRecordsTheFormatGives) {
  auto bitmap = NewBitmap(10, 10, 0x336699);
  ASSERT_TRUE(bitmap);
  // A size of 0 takes the bitmap's own: 10 pixels at 26.46875 units are 264.69, rounded to 265.
  const std::string text = RtfPictureText(*bitmap, 0, 0, false, 1.0);
  // A 24-bit BMP of 10 x 10: rows of 32 bytes, 14 + 40 + 320 = 374 bytes, so the stretch
  // record has 374 / 2 + 7 = 194 (C2) words and the metafile 230 (E6).
  const std::string head =
      "{\\pict\\wmetafile8\\picw265\\pich265 \\picbmp\\picbpp4\r\n"
      "010009000003E60000000000C20000000000"
      "050000000b0200000000050000000c020A000A00"
      "05000000090200000000050000000102ffffff000400000007010300"
      "C2000000430f2000cc0000000A000A00000000000A000A0000000000\r\n";
  // Asserted, not expected, because the substr calls below cut at head.size().
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The DIB: its header (40 bytes: size 40, 10 x 10, one plane, 24 bits), then the pixels
  // in blue, green, red order; 64 bytes a line.
  const std::string rest = text.substr(head.size());
  // Numbers stand low byte first: 28000000 is 40, 0A000000 is 10, 1800 is 24.
  EXPECT_EQ(rest.substr(0, 32), "280000000A0000000A00000001001800");
  // The closing record of a metafile: its size of 3 words, then function 0; the brace ends the
  // picture group.
  const std::string tail = "030000000000}";
  ASSERT_GE(rest.size(), tail.size());
  EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
  std::string hex;
  size_t lines = 0;
  for (size_t at = 0; at < rest.size() - tail.size();) {
    size_t end = rest.find("\r\n", at);
    if (end == std::string::npos || end > rest.size() - tail.size()) end = rest.size() - tail.size();
    const std::string line = rest.substr(at, end - at);
    if (end < rest.size() - tail.size()) {
      // Only lines ended by a break must be full; the last one may be short.
      EXPECT_EQ(line.size(), 128u);
      ++lines;
    }
    hex += line;
    at = end == rest.size() - tail.size() ? end : end + 2;
  }
  // 40 header bytes and 320 pixel bytes, without the 14 bytes of the BMP file header. The 720
  // digits fill five lines of 128 and leave 80 for the unended sixth.
  EXPECT_EQ(hex.size(), 360u * 2);
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos);
  // Digit 80 is byte 40, the first pixel after the header: 0x336699 stored as 99, 66, 33.
  EXPECT_EQ(hex.substr(80, 6), "996633");
}

TEST(RtfPictures, JpegPicturesCarryTheGoalSizeAndDecodeAgain) {
  auto bitmap = NewBitmap(10, 10, 0x336699);
  // The width is given and the height left at 0: 20 pixels make 529 units, while the height falls
  // back to the bitmap's 10 pixels and 265.
  const std::string text = RtfPictureText(*bitmap, 20, 0, true, 1.0);
  const std::string head = "{\\pict \\jpegblip \\picw529\\pich265\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_EQ(text.back(), '}');
  const std::string hex = text.substr(head.size(), text.size() - head.size() - 1);
  EXPECT_EQ(hex.find_first_of("ABCDEF\r\n"), std::string::npos);
  const std::string jpeg = FromHex(hex);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<int>(jpeg.size()), "JPG"));
  EXPECT_EQ(decoded.size(), QSize(10, 10));
  // JPEG is lossy, so the red part may differ by a few steps.
  EXPECT_NEAR(qRed(decoded.pixel(5, 5)), 0x33, 6);
}

TEST(RtfPictures, TheClipboardVariantIsTheLargestOrWithCopySmallImagesTheSmallest) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  auto small = books.LoadPicture("mainbook/mainbook", "logo.bmp");
  auto large = books.LoadPicture("mainbook/mainbook", "fenster.bmp");
  ASSERT_TRUE(small && large);
  ASSERT_LT(small->Width() * small->Height(), large->Width() * large->Height());

  tQLXDomNode root;
  tQLXDomNode* image = root.AddChild(nkElement, QLX_IMAGE);
  auto data = std::make_unique<TQLXImageData>();
  data->ClipboardSource = "logo.bmp,fenster.bmp,fehlt.bmp";
  image->Data = std::move(data);
  TTools settings;
  settings.FOptions.SetValue("RTFIMAGESASJPG", "0");
  TRtfExportContext context;
  context.Settings = &settings;
  context.BookSet = &books;
  auto pictureWidth = [&] {
    std::string rtf;
    std::string plain;
    ExportRtf(context, "mainbook/mainbook", &root, nullptr, rtf, -1, nullptr, -1, nullptr, nullptr, plain);
    const size_t at = rtf.find("\\picw");
    // Without a picture the result is -1, which matches no expected width; stoi stops at the first
    // character after the number.
    return at == std::string::npos ? -1 : std::stoi(rtf.substr(at + 5));
  };
  auto units = [](int pixels) { return static_cast<int>(std::lround(pixels * 26.46875)); };
  EXPECT_EQ(pictureWidth(), units(large->Width()));
  settings.FOptions.SetValue("COPYSMALLIMAGES", "1");
  EXPECT_EQ(pictureWidth(), units(small->Width()));
}

}  // namespace
