/*
 * Puts typed values into a memory stream and takes them out again one byte at a time, so the
 * layout does not depend on the machine's byte order. The typed writers prepare a payload and hand
 * it to WriteTypedValue, which sets type and length in front. On the way back the caller takes the
 * type with ReadValueType and then calls the matching reader, which starts at the length. The
 * stream's position is all they share, so a reader called with the type byte still unread would
 * take it for part of the length.
 */
#include "library/remote/valuecodec.h"

#include "platform/stringlist.h"

namespace {

// The payload length, or -1 when it cannot be read or exceeds what the stream holds.
int64_t ReadLength(TMemoryStream* stream) {
  if (!stream) return -1;
  uint8_t b[4];
  if (stream->Read(b, 4) != 4) return -1;
  // Joined as unsigned, since shifting a high byte into the sign bit of an int is to be avoided;
  // FF FF FF FF then becomes -1 and is refused below.
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                   static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  if (n < 0) return -1;
  return n;
}

// n payload bytes when the stream holds them all; otherwise reads what is there and fails.
bool ReadPayload(TMemoryStream* stream, int64_t n, std::string& out) {
  // Checked before the resize, so a false length costs no memory. The position goes to the end, so
  // that the rest is not taken for further values.
  if (n > stream->Remaining()) {
    stream->Seek(stream->Size());
    return false;
  }
  out.resize(static_cast<size_t>(n));
  return stream->Read(out.data(), n) == n;
}

}  // namespace

bool WriteTypedValue(TMemoryStream& stream, uint8_t type, const void* data, int32_t n) {
  if (n < 0) return false;
  // Low byte first: n = 300 gives 2C 01 00 00 after the type.
  uint8_t head[5] = {type, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 24)};
  bool ok = stream.Write(head, 5) == 5;
  // With n = 0 data is not touched and may be null.
  if (n > 0) ok = stream.Write(data, n) == n && ok;
  return ok;
}

bool WriteTypedString(TMemoryStream& stream, const std::string& text) {
  if (text.size() > INT32_MAX) return false;
  return WriteTypedValue(stream, vtString, text.data(), static_cast<int32_t>(text.size()));
}

bool WriteTypedInteger(TMemoryStream& stream, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return WriteTypedValue(stream, vtInteger, b, 4);
}

bool WriteTypedBoolean(TMemoryStream& stream, bool value) {
  uint8_t b = value ? 1 : 0;
  return WriteTypedValue(stream, vtBoolean, &b, 1);
}

bool WriteTypedStrings(TMemoryStream& stream, const TStringList* list) {
  std::string text;
  if (list) {
    for (int i = 0; i < list->Count(); ++i) text += (*list)[i] + "\r\n";
  }
  if (text.size() > INT32_MAX) return false;
  return WriteTypedValue(stream, vtStrings, text.data(), static_cast<int32_t>(text.size()));
}

bool ReadValueType(TMemoryStream* stream, uint8_t& type) { return stream && stream->Read(&type, 1) == 1; }

std::string ReadTypedString(TMemoryStream* stream) {
  std::string text;
  int64_t n = ReadLength(stream);
  // An empty text and a failed read look the same to the caller.
  if (n <= 0 || !ReadPayload(stream, n, text)) return {};
  return text;
}

int32_t ReadTypedInteger(TMemoryStream* stream) {
  // On another length the position stays at the payload's start, so the next value cannot be read
  // from there.
  if (ReadLength(stream) != 4) return 0;
  uint8_t b[4];
  if (stream->Read(b, 4) != 4) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

HBArray ReadTypedBytes(TMemoryStream* stream) {
  int64_t n = ReadLength(stream);
  if (n <= 0) return {};
  if (n > stream->Remaining()) {
    stream->Seek(stream->Size());
    return {};
  }
  HBArray bytes(static_cast<size_t>(n));
  stream->Read(bytes.data(), n);
  return bytes;
}

std::unique_ptr<TMemoryStream> ReadTypedStream(TMemoryStream* stream) {
  HBArray bytes = ReadTypedBytes(stream);
  if (bytes.empty()) return nullptr;
  return std::make_unique<TMemoryStream>(std::move(bytes));
}
