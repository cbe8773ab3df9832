// RTF pictures of IMAGE, FRACTION, BRIDGE and OBJECT elements: the variant chosen for the
// clipboard, written as JPEG or as a metafile around the bitmap.

#include "output/rtfpictures.h"

#include <string>

#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/rtfwriter.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutnumbers.h"

namespace {

// Two digits, the high half first: 0x4F becomes "4F" with upper set and "4f" without it. The
// metafile text uses the upper-case form, the JPEG text the lower-case one.
void AppendHex(std::string& out, uint8_t byte, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

// Low byte first, the order of numbers in a metafile: 0x0124 in 2 bytes is written as "2401". Bits
// above the given number of bytes are dropped.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) AppendHex(out, static_cast<uint8_t>(value >> (8 * i)), true);
}

std::string PictureSize(int32_t width, int32_t height, double scale) {
  return "\\picw" + std::to_string(Round(width * RtfPixelUnits * scale)) + "\\pich" +
         std::to_string(Round(height * RtfPixelUnits * scale));
}

// A size attribute as a goal: its number, 0 for a percentage.
int32_t GoalSize(const tQLXDomNode& node, uint16_t code) {
  const std::string text = GetAttr(node.Attrs, code);
  return text.find('%') != std::string::npos ? 0 : ParseInt(text);
}

}  // namespace

std::string RtfJpegText(const std::vector<uint8_t>& jpeg, int32_t width, int32_t height, double scale) {
  std::string text = "{\\pict \\jpegblip " + PictureSize(width, height, scale) + "\r\n";
  text.reserve(text.size() + jpeg.size() * 2 + 1);
  for (uint8_t byte : jpeg) AppendHex(text, byte, false);
  text += "}";
  return text;
}

std::string RtfMetafileText(const std::vector<uint8_t>& bmp, int32_t bitmapWidth, int32_t bitmapHeight, int32_t width,
                            int32_t height, double scale) {
  // The 14 bytes are the BMP file header. The size field read next and the DIB start below both
  // rely on them being there.
  if (bmp.size() < 14) return {};
  // The size is stored low byte first. The top byte is made unsigned before its shift, since 24
  // places could otherwise push a bit into the sign of an int.
  const uint32_t fileSize = bmp[2] | (bmp[3] << 8) | (bmp[4] << 16) | (static_cast<uint32_t>(bmp[5]) << 24);
  // Words of the stretch-DIB record: its 14 fixed words and the DIB (the file past its header).
  const uint32_t n = fileSize / 2 + 7;
  const auto h = static_cast<uint32_t>(bitmapHeight);
  const auto w = static_cast<uint32_t>(bitmapWidth);

  std::string text = "{\\pict\\wmetafile8" + PictureSize(width, height, scale) + " \\picbmp\\picbpp4\r\n";
  // Two digits a byte, plus a CR LF for each 64 bytes, which is one character for every 32, plus
  // room for the fixed text.
  text.reserve(text.size() + bmp.size() * 2 + bmp.size() / 32 + 200);
  text += "010009000003";
  // Size of the whole metafile in words: n for the stretch record and 36 for the fixed words
  // written around it, the closing three included. Adding or removing a fixed word means changing
  // the 36 too. For a file of 1014 bytes n is 514: 500 words of DIB and 14 fixed ones.
  AppendLittleEndian(text, n + 36, 4);
  text += "0000";
  AppendLittleEndian(text, n, 4);
  text += "0000050000000b0200000000050000000c02";
  // Metafile records take the height before the width. These are the bitmap's own pixels here and
  // below; the shown size is given by PictureSize alone.
  AppendLittleEndian(text, h, 2);
  AppendLittleEndian(text, w, 2);
  text += "05000000090200000000050000000102ffffff000400000007010300";
  AppendLittleEndian(text, n, 4);
  text += "430f2000cc000000";
  AppendLittleEndian(text, h, 2);
  AppendLittleEndian(text, w, 2);
  text += "00000000";
  AppendLittleEndian(text, h, 2);
  AppendLittleEndian(text, w, 2);
  text += "00000000\r\n";
  size_t column = 0;
  // Starts past the file header, because a metafile record holds only the DIB.
  for (size_t i = 14; i < bmp.size(); ++i) {
    AppendHex(text, bmp[i], true);
    if (++column == 64) {
      text += "\r\n";
      column = 0;
    }
  }
  text += "030000000000}";
  return text;
}

std::string RtfPictureText(const TQLBitmap& bitmap, int32_t goalWidth, int32_t goalHeight, bool jpeg, double scale) {
  // Each side falls back by itself: a 100 x 50 bitmap with the goal 200 x 0 is shown at 200 x 50.
  const int32_t width = goalWidth != 0 ? goalWidth : bitmap.Width();
  const int32_t height = goalHeight != 0 ? goalHeight : bitmap.Height();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodePicture(bitmap, jpeg ? TPictureFormat::Jpeg : TPictureFormat::Bmp, bytes, &error)) {
    LogError("RTF picture not written: " + error);
    return {};
  }
  if (jpeg) return RtfJpegText(bytes, width, height, scale);
  return RtfMetafileText(bytes, bitmap.Width(), bitmap.Height(), width, height, scale);
}

// Loads every name of the comma-separated list and keeps the picture with the largest area when
// FLargeImages is set, else the smallest. On equal areas the earlier name stays. When nothing
// loads, the name is empty and picture is null, which WriteRtfImage uses to go on to its next
// source.
std::string TRtfWriter::ChooseImageVariant(const std::string& list, std::unique_ptr<TQLBitmap>& picture) {
  std::string chosen;
  picture.reset();
  if (!FContext.BookSet) return chosen;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // After the last name, start moves past the end of the list, which is what ends the loop.
    start = comma == std::string::npos ? list.size() + 1 : comma + 1;
    if (name.empty()) continue;
    std::unique_ptr<TQLBitmap> candidate = FContext.BookSet->LoadPicture(FBookKey, name);
    if (!candidate) continue;
    const int64_t area = static_cast<int64_t>(candidate->Width()) * candidate->Height();
    const int64_t current = picture ? static_cast<int64_t>(picture->Width()) * picture->Height() : 0;
    if (!picture || (FLargeImages ? area > current : area < current)) {
      picture = std::move(candidate);
      chosen = name;
    }
  }
  return chosen;
}

// Tries the sources in turn until one gives a picture: the clipboard list, the big list, the
// bitmap of the layout, and last the SRC attribute. Without any picture nothing is written.
void TRtfWriter::WriteRtfImage(tQLXDomNode& node, TRtfState& state) {
  std::unique_ptr<TQLBitmap> picture;
  if (auto* data = NodeData<TQLXImageData>(&node)) {
    if (!data->ClipboardSource.empty()) ChooseImageVariant(data->ClipboardSource, picture);
    if (!picture && !data->BigSource.empty()) ChooseImageVariant(data->BigSource, picture);
    // A copy, because picture owns what it holds while this bitmap stays with the layout data.
    if (!picture && data->Bitmap) picture = CopyBitmap(*data->Bitmap);
  }
  if (!picture && FContext.BookSet) {
    const std::string source = GetAttr(node.Attrs, QLXA_SRC);
    if (!source.empty()) picture = FContext.BookSet->LoadPicture(FBookKey, source);
  }
  if (!picture || picture->Empty()) return;
  Write(state, RtfPictureText(*picture, GoalSize(node, QLXA_WIDTH), GoalSize(node, QLXA_HEIGHT), FJpeg, FScale));
}

// For a bitmap the caller already has: no variant is looked up, and the node only supplies the
// goal size.
void TRtfWriter::WriteShownPicture(const TQLBitmap& picture, tQLXDomNode& node, TRtfState& state) {
  if (picture.Empty()) return;
  Write(state, RtfPictureText(picture, GoalSize(node, QLXA_WIDTH), GoalSize(node, QLXA_HEIGHT), FJpeg, FScale));
}
