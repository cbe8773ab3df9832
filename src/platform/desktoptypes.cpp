// The file types the program hands to the desktop's opener.
#include "platform/desktoptypes.h"

#include <cstdint>

#include "platform/text.h"

namespace plat {
namespace {

// A head shorter than the magic compares unequal, since substr stops at its end.
bool Begins(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

// The size check comes first because substr throws when the offset lies past the end of a short
// head.
bool At(std::string_view head, size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

// Text a viewer shows as text: no NUL byte, and nothing a desktop or a shell would run.
bool PlainText(std::string_view head) {
  // The entry header is sought anywhere in the head, as comments or blank lines may precede it. An
  // empty head passes.
  return head.find('\0') == std::string_view::npos && !Begins(head, "#!") &&
         head.find("[Desktop Entry]") == std::string_view::npos;
}
bool Pdf(std::string_view head) { return Begins(head, "%PDF-"); }
bool Rtf(std::string_view head) { return Begins(head, "{\\rtf"); }
bool Png(std::string_view head) { return Begins(head, "\x89PNG\r\n\x1A\n"); }
bool Jpeg(std::string_view head) { return Begins(head, "\xFF\xD8\xFF"); }
bool Gif(std::string_view head) { return Begins(head, "GIF87a") || Begins(head, "GIF89a"); }
bool Bmp(std::string_view head) { return Begins(head, "BM"); }
bool Tiff(std::string_view head) {
  // The length is given because a view of the bare literal would stop at the NUL, leaving just
  // "MM" to match.
  return Begins(head, std::string_view("II*\0", 4)) || Begins(head, std::string_view("MM\0*", 4));
}
bool OleDocument(std::string_view head) { return Begins(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }
bool ZipDocument(std::string_view head) { return Begins(head, "PK\x03\x04"); }
bool Mp3(std::string_view head) {
  // Without a leading tag the file starts with a frame, marked by eleven set bits: 0xFF 0xFB
  // passes, as 0xFB & 0xE0 is 0xE0. The casts matter where char is signed.
  return Begins(head, "ID3") ||
         (head.size() >= 2 && static_cast<uint8_t>(head[0]) == 0xFF && (static_cast<uint8_t>(head[1]) & 0xE0) == 0xE0);
}
// Bytes 4 to 7 hold the chunk's size, which varies, so the form type is compared at 8.
bool Wave(std::string_view head) { return Begins(head, "RIFF") && At(head, 8, "WAVE"); }
bool Avi(std::string_view head) { return Begins(head, "RIFF") && At(head, 8, "AVI "); }
bool Ogg(std::string_view head) { return Begins(head, "OggS"); }
bool Flac(std::string_view head) { return Begins(head, "fLaC"); }
bool IsoMedia(std::string_view head) {
  // A box starts with its four-byte size, so its type is at offset 4.
  for (const char* box : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
    if (At(head, 4, box)) return true;
  return false;
}
bool Mpeg(std::string_view head) {
  // Without the explicit length these views would be empty, and every head begins with an empty
  // view.
  return Begins(head, std::string_view("\0\0\x01\xBA", 4)) || Begins(head, std::string_view("\0\0\x01\xB3", 4));
}
bool Matroska(std::string_view head) { return Begins(head, "\x1A\x45\xDF\xA3"); }

// The document and media types handed to the desktop, by extension, each with the bytes
// its files begin with.
struct TDesktopType {
  // Lower case and without the dot, to match the lowered extension it is compared with.
  std::string_view extension;
  bool (*content)(std::string_view head);
};
constexpr TDesktopType kDesktopTypes[] = {
    {"txt", PlainText},    {"csv", PlainText},    {"pdf", Pdf},         {"rtf", Rtf},         {"png", Png},
    {"jpg", Jpeg},         {"jpeg", Jpeg},        {"gif", Gif},         {"bmp", Bmp},         {"tif", Tiff},
    {"tiff", Tiff},        {"doc", OleDocument},  {"xls", OleDocument}, {"ppt", OleDocument}, {"docx", ZipDocument},
    {"xlsx", ZipDocument}, {"pptx", ZipDocument}, {"odt", ZipDocument}, {"ods", ZipDocument}, {"odp", ZipDocument},
    {"epub", ZipDocument}, {"mp3", Mp3},          {"wav", Wave},        {"avi", Avi},         {"ogg", Ogg},
    {"oga", Ogg},          {"ogv", Ogg},          {"flac", Flac},       {"mp4", IsoMedia},    {"m4a", IsoMedia},
    {"m4v", IsoMedia},     {"mov", IsoMedia},     {"mpg", Mpeg},        {"mpeg", Mpeg},       {"webm", Matroska},
    {"mkv", Matroska},
};

}  // namespace

bool IsDesktopDocument(const std::string& fileName, std::string_view head) {
  const size_t dot = fileName.rfind('.');
  // A name such as ".pdf" is refused: nothing stands before its dot.
  if (dot == std::string::npos || dot == 0) return false;
  // Control characters in a name hide what a desktop makes of it.
  for (unsigned char c : fileName)
    if (c < 0x20 || c == 0x7F) return false;
  // The last dot decides: "report.pdf.sh" yields "sh" and is refused, "Photo.JPG" yields "jpg".
  const std::string extension = LowerCase(fileName.substr(dot + 1));
  for (const TDesktopType& type : kDesktopTypes)
    if (type.extension == extension) return type.content(head);
  return false;
}

}  // namespace plat
