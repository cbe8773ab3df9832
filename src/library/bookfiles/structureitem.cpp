/*
 * Fills a TQLDBItem from either of two byte forms: a stream that carries the book key and item id,
 * or a database record that starts with its own length and has neither. ReadItemRecordAt checks
 * the length against the file, lets ParseItemRecord decode the bytes and takes the offset as the
 * item id. Both forms end in the same six NUL-ended strings.
 */
#include "library/bookfiles/structureitem.h"

#include <array>
#include <vector>

#include "library/bookfiles/memorystream.h"

namespace {

// Low byte first: 2C 01 00 00 gives 300, and four FF bytes give -1. The casts to unsigned keep the
// shift of the top byte out of the sign bit of an int.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The order here is the order in the bytes, for both forms; changing it would put texts into the
// wrong fields.
std::array<std::string*, 6> Strings(TQLDBItem& item) {
  return {&item.LinkTarget, &item.SecondString, &item.Title, &item.ExpandedIcon, &item.CollapsedIcon, &item.TopicIcon};
}

// Missing bytes at the end of a short stream read as 0.
struct TStreamFields {
  TMemoryStream& stream;
  uint8_t Byte() {
    uint8_t b = 0;
    stream.Read(&b, 1);
    return b;
  }
  int32_t Int() {
    uint8_t b[4] = {};
    stream.Read(b, 4);
    return Le32(b);
  }
  std::string String() {
    const auto& bytes = stream.Bytes();
    size_t from = static_cast<size_t>(stream.Position());
    size_t to = from;
    while (to < bytes.size() && bytes[to] != 0) ++to;
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
    // Steps over the NUL if there is one. At the end of the stream the position stays there, so
    // further strings come out empty.
    stream.Seek(static_cast<int64_t>(to < bytes.size() ? to + 1 : to));
    return text;
  }
};

}  // namespace

// False only for a null or used-up stream; a stream that ends early still gives true. The reads
// must keep this order, since each starts where the last one stopped.
bool TQLDBItem::ReadFromStream(TMemoryStream* stream) {
  if (!stream || stream->Remaining() <= 0) return false;
  TStreamFields in{*stream};
  BookKey = in.String();
  ItemID = in.Int();
  Hidden = in.Byte();
  HasChildren = in.Byte();
  ShownAsTopic = in.Byte();
  SiteID = in.Int();
  Level = in.Int();
  ParentID = in.Int();
  AddedEntry = in.Byte();
  Reference = in.Byte();
  OwnTitle = in.Byte();
  NotInterpreted = in.Byte();
  HitTarget = in.Byte();
  Highlight = in.Byte();
  for (std::string* s : Strings(*this)) *s = in.String();
  return true;
}

// BookKey and ItemID are left as they were, for the caller to set.
bool ParseItemRecord(std::span<const uint8_t> bytes, TQLDBItem& item) {
  if (bytes.size() < kItemRecordHeaderSize) return false;
  // The length counts the whole record, header included: bytes 2E 01 mean 302. It also bounds the
  // strings, so a missing NUL cannot lead into the next record.
  size_t length = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
  if (length < kItemRecordHeaderSize || length > bytes.size()) return false;
  const uint8_t* p = bytes.data();
  item.Hidden = p[2];
  item.HasChildren = p[3];
  item.ShownAsTopic = p[4];
  item.SiteID = Le32(p + 5);
  item.Level = Le32(p + 9);
  item.ParentID = Le32(p + 13);
  item.AddedEntry = p[17];
  item.Reference = p[18];
  item.OwnTitle = p[19];
  item.NotInterpreted = p[20];
  item.HitTarget = p[21];
  item.Highlight = p[22];
  // Six NUL-ended strings; those the record lacks stay empty.
  size_t at = kItemRecordHeaderSize;
  for (std::string* s : Strings(item)) {
    size_t end = at;
    while (end < length && p[end] != 0) ++end;
    s->assign(reinterpret_cast<const char*>(p + at), end - at);
    at = end < length ? end + 1 : end;
  }
  return true;
}

bool ReadItemRecordAt(const TByteSource& file, int64_t offset, TQLDBItem& item) {
  int64_t size = file.Size();
  uint8_t head[2];
  // Subtracting from size instead of adding to offset avoids overflow with a huge offset.
  if (offset < 0 || size < 0 || offset > size - kItemRecordHeaderSize) return false;
  if (file.ReadAt(offset, head, 2) != 2) return false;
  int64_t length = head[0] | head[1] << 8;
  if (length < kItemRecordHeaderSize || length > size - offset) return false;
  std::vector<uint8_t> record(static_cast<size_t>(length));
  // Read from the start again, because ParseItemRecord expects the two length bytes too.
  if (file.ReadAt(offset, record.data(), length) != length) return false;
  if (!ParseItemRecord(record, item)) return false;
  item.ItemID = static_cast<int32_t>(offset);
  return true;
}
