/*
 * Decodes contents records from raw bytes through three readers: one takes a byte span, one a byte
 * source with an offset, one a stream. A hand-built record of 46 bytes is the reference, and the
 * damaged cases are made by shortening it or changing its length field. The readers treat short
 * input differently. The span and offset readers refuse a cut record and leave the target as it
 * was, while the stream reader fills the missing fields with zeros and empty strings.
 */
#include "library/bookfiles/structureitem.h"

#include <gtest/gtest.h>

#include "library/bookfiles/memorystream.h"
#include "support/structureitems.h"

namespace {

// Taking ints lets values such as 0xFF stand in the braces without a narrowing error, and
// appending byte by byte keeps zeros that would end a C string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The span borrows the string's storage. A temporary argument lives to the end of the full
// expression, so the result may be passed on at once but not kept.
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Worked out from the record layout: length 46 (23-byte header and 23 bytes of strings),
// flags 0 1 0, site id 0x1234, level 2, parent -1, flags 1 0 0 0 1 7, then the six strings.
const std::string kRecord = Bytes({0x2E, 0x00, 0x00, 0x01, 0x00, 0x34, 0x12, 0x00, 0x00, 0x02, 0x00, 0x00,
                                   0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07}) +
                            std::string("a.xml#x\0\0Titel\0\0\0t.gif\0", 23);

TEST(ItemRecord, ReadsTheWorkedRecord) {
  ASSERT_EQ(kRecord.size(), 46u);
  TQLDBItem item;
  // The text after the record shows that the length field, not the end of the data, bounds the
  // strings.
  ASSERT_TRUE(ParseItemRecord(Span(kRecord + "next record"), item));
  EXPECT_EQ(item.Hidden, 0);
  EXPECT_EQ(item.HasChildren, 1);
  EXPECT_EQ(item.ShownAsTopic, 0);
  EXPECT_EQ(item.SiteID, 0x1234);
  EXPECT_EQ(item.Level, 2);
  EXPECT_EQ(item.ParentID, -1);
  EXPECT_EQ(item.AddedEntry, 1);
  EXPECT_EQ(item.Reference + item.OwnTitle + item.NotInterpreted, 0);
  EXPECT_EQ(item.HitTarget, 1);
  EXPECT_EQ(item.Highlight, 7);
  EXPECT_EQ(item.LinkTarget, "a.xml#x");
  EXPECT_EQ(item.SecondString, "");
  EXPECT_EQ(item.Title, "Titel");
  EXPECT_EQ(item.ExpandedIcon + item.CollapsedIcon, "");
  EXPECT_EQ(item.TopicIcon, "t.gif");

  // The item id is the record's offset in the database.
  std::string file = std::string(10, 'x') + kRecord;
  TQLDBItem atOffset;
  ASSERT_TRUE(ReadItemRecordAt(TMemoryByteSource(file), 10, atOffset));
  EXPECT_EQ(atOffset.ItemID, 10);
  // The id comes from the offset and not from the record's bytes, so it is made equal before the
  // contents are compared.
  atOffset.ItemID = item.ItemID;
  EXPECT_TRUE(quilltest::SameContent(atOffset, item));
}

TEST(ItemRecord, MissingStringsAreEmpty) {
  // Length 23: no strings at all; length 26: a title cut short of its NUL.
  std::string header = kRecord.substr(2, 21);
  TQLDBItem item;
  // The old title must be gone after a successful read: a missing string clears its field.
  item.Title = "old";
  ASSERT_TRUE(ParseItemRecord(Span(Bytes({23, 0}) + header), item));
  EXPECT_EQ(item.LinkTarget + item.Title + item.TopicIcon, "");
  // 23 header bytes and 3 more make 26. The two NULs end an empty link and an empty second string,
  // "T" begins the title, and "ignored" lies beyond the length.
  ASSERT_TRUE(ParseItemRecord(Span(Bytes({26, 0}) + header + std::string("\0\0T", 3) + "ignored"), item));
  EXPECT_EQ(item.LinkTarget, "");
  EXPECT_EQ(item.Title, "T");
}

TEST(ItemRecord, DamagedRecordsAreRefused) {
  struct {
    const char* name;
    std::string bytes;
    int64_t offset;
  } cases[] = {
      {"length below the header", Bytes({22, 0}) + kRecord.substr(2), 0},
      {"length beyond the data", Bytes({0xFF, 0xFF}) + kRecord.substr(2), 0},
      {"cut header", kRecord.substr(0, 20), 0},
      {"offset beyond the file", kRecord, 47},
      {"negative offset", kRecord, -1},
      {"record cut at the end of the file", kRecord.substr(0, 40), 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQLDBItem item;
    item.Title = "unchanged";
    EXPECT_FALSE(ReadItemRecordAt(TMemoryByteSource(c.bytes), c.offset, item));
    // The span reader knows no offset. In the cases with another offset the bytes are the intact
    // record, which it would accept.
    if (c.offset == 0) { EXPECT_FALSE(ParseItemRecord(Span(c.bytes), item)); }
    EXPECT_EQ(item.Title, "unchanged");
  }
}

TEST(ItemRecord, ReadFromStreamStopsAtTheEnd) {
  TQLDBItem item;
  EXPECT_FALSE(item.ReadFromStream(nullptr));
  TMemoryStream empty;
  EXPECT_FALSE(item.ReadFromStream(&empty));
  // A stream that ends inside the numbers: what is missing reads as 0 and empty.
  TMemoryStream cut(std::vector<uint8_t>{'b', 0, 0x40, 0, 0});
  ASSERT_TRUE(item.ReadFromStream(&cut));
  EXPECT_EQ(item.BookKey, "b");
  EXPECT_EQ(item.ItemID, 0x40);
  EXPECT_EQ(item.SiteID, 0);
  EXPECT_EQ(item.TopicIcon, "");
  // The first read used up the stream, so a loop over records ends here.
  EXPECT_FALSE(item.ReadFromStream(&cut));
}

}  // namespace
