/*
 * Checks the typed value format byte by byte: one type byte, a four-byte little-endian length,
 * then the payload. The first test compares what the writers append with bytes worked out by hand,
 * so it pins the format itself and not just a round trip. The second reads written values back in
 * order, then feeds the readers broken lengths and null streams. The third carries two serialised
 * items through a typed value and parses them from the stream it yields. Throughout, the type byte
 * is consumed first, because the typed readers start at the length.
 */
#include "library/remote/valuecodec.h"

#include <gtest/gtest.h>

#include "library/bookfiles/structureitem.h"
#include "platform/stringlist.h"

namespace {

// Takes ints so that tables can mix characters with values such as 0xFF without narrowing errors;
// the cast keeps the low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
  return v;
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ValueCodec, WritersGiveTheWorkedBytes) {
  TStringList ab;
  ab.Add("a");
  ab.Add("b");
  struct {
    const char* name;
    // A plain function pointer suffices because the lambdas capture nothing. The list is passed to
    // each of them, though only the "lines a and b" case reads it.
    bool (*write)(TMemoryStream&, const TStringList&);
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"string abc", [](TMemoryStream& s, const TStringList&) { return WriteTypedString(s, "abc"); },
       Bytes({0x05, 0x03, 0, 0, 0, 0x61, 0x62, 0x63})},
      {"integer -1", [](TMemoryStream& s, const TStringList&) { return WriteTypedInteger(s, -1); },
       Bytes({0x03, 0x04, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"integer 64", [](TMemoryStream& s, const TStringList&) { return WriteTypedInteger(s, 64); },
       Bytes({0x03, 0x04, 0, 0, 0, 0x40, 0, 0, 0})},
      {"boolean true", [](TMemoryStream& s, const TStringList&) { return WriteTypedBoolean(s, true); },
       Bytes({0x0B, 0x01, 0, 0, 0, 0x01})},
      {"boolean false", [](TMemoryStream& s, const TStringList&) { return WriteTypedBoolean(s, false); },
       Bytes({0x0B, 0x01, 0, 0, 0, 0x00})},
      {"lines a and b", [](TMemoryStream& s, const TStringList& l) { return WriteTypedStrings(s, &l); },
       Bytes({0x07, 0x06, 0, 0, 0, 0x61, 0x0D, 0x0A, 0x62, 0x0D, 0x0A})},
      {"no list", [](TMemoryStream& s, const TStringList&) { return WriteTypedStrings(s, nullptr); },
       Bytes({0x07, 0, 0, 0, 0})},
      {"empty string", [](TMemoryStream& s, const TStringList&) { return WriteTypedString(s, ""); },
       Bytes({0x05, 0, 0, 0, 0})},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    // Bytes already in the stream show that a writer appends at the current position and leaves
    // earlier content alone.
    stream.Write(Bytes("xy"));
    EXPECT_TRUE(c.write(stream, ab));
    std::vector<uint8_t> expected = Bytes("xy");
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(stream.Bytes(), expected);
  }
}

TEST(ValueCodec, ReadersReadBackAndStopAtBadLengths) {
  TMemoryStream stream;
  WriteTypedString(stream, "G\xFCnter");
  WriteTypedInteger(stream, -123456);
  WriteTypedBoolean(stream, true);
  // The length is passed explicitly because the payload begins with a zero byte, which would end a
  // C string at once.
  WriteTypedValue(stream, vtBytes, "\0\1\2", 3);
  stream.Seek(0);
  uint8_t type = 0;
  ASSERT_TRUE(ReadValueType(&stream, type));
  EXPECT_EQ(type, vtString);
  EXPECT_EQ(ReadTypedString(&stream), "G\xFCnter");
  ASSERT_TRUE(ReadValueType(&stream, type));
  EXPECT_EQ(ReadTypedInteger(&stream), -123456);
  ASSERT_TRUE(ReadValueType(&stream, type));
  // A boolean's payload is a single byte, so the bytes reader returns {1} for true; the reader is
  // not told which type came before.
  EXPECT_EQ(ReadTypedBytes(&stream), Bytes({1}));
  ASSERT_TRUE(ReadValueType(&stream, type));
  EXPECT_EQ(type, vtBytes);
  EXPECT_EQ(ReadTypedBytes(&stream), Bytes({0, 1, 2}));
  // Succeeds only if the reads above consumed exactly what was written, leaving no byte to take as
  // a type.
  EXPECT_FALSE(ReadValueType(&stream, type));

  // An integer whose length is 2 gives 0 and leaves its payload unread.
  TMemoryStream two(Bytes({0x02, 0, 0, 0, 0x05, 0x06}));
  EXPECT_EQ(ReadTypedInteger(&two), 0);
  EXPECT_EQ(two.Position(), 4);

  // These inputs start at the length, with no type byte. For example, 00 00 00 7F claims
  // 0x7F000000 bytes where two follow. A zero length gives the same results as a bad one, so
  // callers cannot tell them apart.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } hostile[] = {
      {"no length", Bytes({0x03, 0})},
      {"negative length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
      {"length beyond the data", Bytes({0x00, 0x00, 0x00, 0x7F, 'a', 'b'})},
      {"one byte short", Bytes({0x03, 0, 0, 0, 'a', 'b'})},
      {"zero length", Bytes({0, 0, 0, 0, 'a'})},
  };
  for (auto& c : hostile) {
    SCOPED_TRACE(c.name);
    // Each reader moves its stream's position, so each gets a fresh one.
    TMemoryStream s1(c.bytes), s2(c.bytes), s3(c.bytes), s4(c.bytes);
    EXPECT_EQ(ReadTypedString(&s1), "");
    EXPECT_EQ(ReadTypedInteger(&s2), 0);
    EXPECT_TRUE(ReadTypedBytes(&s3).empty());
    EXPECT_EQ(ReadTypedStream(&s4), nullptr);
  }
  EXPECT_EQ(ReadTypedString(nullptr), "");
  EXPECT_EQ(ReadTypedInteger(nullptr), 0);
  EXPECT_TRUE(ReadTypedBytes(nullptr).empty());
  EXPECT_EQ(ReadTypedStream(nullptr), nullptr);
  EXPECT_FALSE(ReadValueType(nullptr, type));
}

// Two serialised items worked out from the item layout, as a type 10 value.
TEST(ValueCodec, ItemsValueYieldsEachItem) {
  // After the zero-terminated key come ItemID (0x40 is 64), three flag bytes, SiteID, Level and
  // ParentID as four-byte integers, then six single bytes. FF FF FF FF reads as -1.
  std::vector<uint8_t> first = Bytes({'m',  'a', 'i', 'n', 0, 0x40, 0,    0,    0,    0, 1, 0, 0xFF, 0xFF, 0xFF,
                                      0xFF, 1,   0,   0,   0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0,    0,    0});
  for (std::string_view s : {"a.xml", "", "Titel", "", "", ""}) {
    first.insert(first.end(), s.begin(), s.end());
    // Empty strings still get their terminator, since the six strings are told apart only by
    // order.
    first.push_back(0);
  }
  std::vector<uint8_t> second =
      Bytes({'b', 0, 0x80, 0, 0, 0, 1, 0, 1, 5, 0, 0, 0, 2, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 1, 9});
  for (std::string_view s : {"b.xml#x", "zwei", "Unter", "o.gif", "c.gif", "t.gif"}) {
    second.insert(second.end(), s.begin(), s.end());
    second.push_back(0);
  }
  std::vector<uint8_t> payload = first;
  // No count or separator stands between the items: the second is found only if the first is read
  // to its exact end.
  payload.insert(payload.end(), second.begin(), second.end());
  TMemoryStream reply;
  WriteTypedValue(reply, vtItems, payload.data(), static_cast<int32_t>(payload.size()));
  reply.Seek(0);

  uint8_t type = 0;
  ASSERT_TRUE(ReadValueType(&reply, type));
  ASSERT_EQ(type, vtItems);
  auto items = ReadTypedStream(&reply);
  ASSERT_TRUE(items);
  std::vector<TQLDBItem> read;
  // The loop ends when no further item can be read from the payload.
  for (TQLDBItem item; item.ReadFromStream(items.get());) read.push_back(item);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].BookKey, "main");
  EXPECT_EQ(read[0].ItemID, 64);
  EXPECT_EQ(read[0].HasChildren, 1);
  EXPECT_EQ(read[0].SiteID, -1);
  EXPECT_EQ(read[0].Level, 1);
  EXPECT_EQ(read[0].ParentID, -1);
  EXPECT_EQ(read[0].Reference, 1);
  EXPECT_EQ(read[0].LinkTarget, "a.xml");
  EXPECT_EQ(read[0].Title, "Titel");
  EXPECT_EQ(read[1].BookKey, "b");
  EXPECT_EQ(read[1].ItemID, 128);
  EXPECT_EQ(read[1].Hidden + read[1].ShownAsTopic, 2);
  EXPECT_EQ(read[1].SiteID, 5);
  EXPECT_EQ(read[1].Level, 2);
  EXPECT_EQ(read[1].ParentID, 64);
  EXPECT_EQ(read[1].HitTarget, 1);
  EXPECT_EQ(read[1].Highlight, 9);
  EXPECT_EQ(read[1].LinkTarget, "b.xml#x");
  EXPECT_EQ(read[1].SecondString, "zwei");
  // Joining the three names checks their order too: swapped icons would change the result.
  EXPECT_EQ(read[1].ExpandedIcon + read[1].CollapsedIcon + read[1].TopicIcon, "o.gifc.gift.gif");

  TMemoryStream none;
  WriteTypedValue(none, vtItems, nullptr, 0);
  // Skips the type byte directly. An empty items value yields a null pointer rather than an empty
  // stream, so callers must test it before reading items.
  none.Seek(1);
  EXPECT_EQ(ReadTypedStream(&none), nullptr);
}

}  // namespace
