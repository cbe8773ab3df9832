/*
 * Writes publication data with the publisher's functions and reads it back with the library's
 * readers, so the two sides must agree on every form covered here. Payloads, sorted key lines and
 * item records are checked first on their own, then the structure database built from them, and
 * last whole publications on disk. Random data comes from TRandom with constant seeds. Because a
 * writer and a reader could share the same mistake, some checks use fixed expected bytes, and one
 * lets Python's zlib read a payload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "library/bookfiles/collation.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookfiles/payload.h"
#include "library/bookfiles/sortedlines.h"
#include "library/remote/valuecodec.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/structureitems.h"
#include "support/test_support.h"

namespace publisher {
namespace {

std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Fills every field with arbitrary values, including ones no sensible book would hold, since the
// stored forms must carry them unchanged. The strings add up to at most 155 bytes, far below the
// limit of a record's two-byte length.
TQLDBItem RandomItem(TRandom& random) {
  auto text = [&](int most) {
    std::string s;
    // The added 1 makes the full length possible: text(5) gives 0 to 5 bytes.
    for (uint64_t n = random.Below(static_cast<uint64_t>(most) + 1); n > 0; --n) {
      // Yields 1 to 255 and never 0, because a zero byte ends a string in the record and
      // EncodeItemRecord refuses it.
      s.push_back(static_cast<char>(1 + random.Below(255)));
    }
    return s;
  };
  // About two flags in three are 0; the others take any byte value, so a reader that reduced flags
  // to 0 or 1 would be caught.
  auto flag = [&] { return static_cast<uint8_t>(random.Below(3) == 0 ? random.Below(256) : 0); };
  TQLDBItem item;
  item.BookKey = text(20);
  item.ItemID = static_cast<int32_t>(random.Next());
  item.Hidden = flag();
  item.HasChildren = flag();
  item.ShownAsTopic = flag();
  item.SiteID = static_cast<int32_t>(random.Next());
  // Gives -1 to 8, so a negative level is covered too.
  item.Level = static_cast<int32_t>(random.Below(10)) - 1;
  item.ParentID = static_cast<int32_t>(random.Next());
  item.AddedEntry = flag();
  item.Reference = flag();
  item.OwnTitle = flag();
  item.NotInterpreted = flag();
  item.HitTarget = flag();
  item.Highlight = flag();
  item.LinkTarget = text(40);
  item.SecondString = text(5);
  item.Title = text(80);
  item.ExpandedIcon = text(10);
  item.CollapsedIcon = text(10);
  item.TopicIcon = text(10);
  return item;
}

TEST(PublisherPayload, RoundTripsAndAgreesWithPython) {
  TRandom random(11);
  // Covers empty content and the sizes on both sides of 64 KiB, where a buffer limit would show.
  for (size_t size : {0u, 1u, 3u, 100u, 65536u, 65537u, 300000u}) {
    HBArray content(size);
    // Three bytes in four are 'e', which leaves something to compress, and the rest is noise.
    for (auto& b : content) b = static_cast<uint8_t>(random.Below(4) ? 'e' : random.Below(256));
    HBArray payload = CompressPayload(content);
    ASSERT_TRUE(IsCompressedPayload(payload));
    EXPECT_EQ(DecompressBytes(payload), content) << size;
  }
  // Placed after the round trips, so those still run on a machine without Python.
  if (!quilltest::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // An outside zlib reads what we write, after the four magic bytes.
  std::string path = quilltest::TestFolder() + "p.qlc";
  quilltest::WriteFile(path, Str(CompressPayload(std::string_view("Gr\xFC\xDF"
                                                                  "e aus dem Buch"))));
  int code = -1;
  // Prints the four leading bytes as hex and inflates what follows them, so the payload after the
  // magic has to be a complete zlib stream.
  std::string out = quilltest::RunCommand(
      "python3 -c \"import sys,zlib; d=open(sys.argv[1],'rb').read(); "
      "print(d[:4].hex(), zlib.decompress(d[4:]).decode('cp1252'))\" " +
          path,
      &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out,
            "24070220 Gr\xC3\xBC\xC3\x9F"
            "e aus dem Buch\n");
}

TEST(PublisherSortedLines, WritesTheLineForm) {
  // Kapitel.xml and KAPITEL.xml differ only in case and count as equal keys, so they keep their
  // input order: value 1 before value 4.
  std::vector<TSortedLine> lines = {{3, "plan.gif"},
                                    {1, "Kapitel.xml"},
                                    {2, "anhang.xml"},
                                    {-5,
                                     "\xDC"
                                     "bersicht.xml"},
                                    {4, "KAPITEL.xml"}};
  EXPECT_EQ(FormatSortedLines(lines),
            "00000002anhang.xml\n00000001Kapitel.xml\n00000004KAPITEL.xml\n00000003plan.gif\n"
            "FFFFFFFF\xDC"
            "bersicht.xml\n");
  // Values are written as eight hex digits with no separator before the key, so 255 becomes
  // 000000FF. The line end can be chosen.
  EXPECT_EQ(FormatSortedLines({{255, "a"}}, '\r'), "000000FFa\r");
  // A line feed inside a key would break the entry into two lines, so the writer refuses it.
  EXPECT_THROW(FormatSortedLines({{1, "a\nb"}}), std::invalid_argument);
}

// Random files of keys with repeats and case variants, looked up by every key and by keys
// that are absent, against the lines themselves.
TEST(PublisherSortedLines, LookupsMatchTheModel) {
  TRandom random(5);
  // Few short pieces, several of them case pairs such as \xE4 and \xC4, make equal keys likely.
  const char* chunks[] = {"a", "A", "\xE4", "\xC4", "b", "-", "1", "x", "\xDF", "z", ".xml"};
  for (int round = 0; round < 60; ++round) {
    std::vector<TSortedLine> lines;
    // The first 30 rounds have 1 to 12 lines, where the ends of the file matter most; later ones
    // have up to 400.
    int count = 1 + static_cast<int>(random.Below(round < 30 ? 12 : 400));
    for (int i = 0; i < count; ++i) {
      std::string key;
      for (uint64_t n = 1 + random.Below(4); n > 0; --n) key += chunks[random.Below(std::size(chunks))];
      // The running number as value tells repeated keys apart in the results.
      lines.push_back({i, key});
    }
    // FindKey is not told which line end the file uses, so both kinds alternate.
    char lineEnd = round % 2 ? '\r' : '\n';
    std::string file = FormatSortedLines(lines, lineEnd);
    std::vector<std::string> probes;
    for (auto& line : lines) probes.push_back(line.key);
    // No piece contains a q, so these keys are not among the lines.
    for (int i = 0; i < 20; ++i) probes.push_back(std::string(chunks[random.Below(std::size(chunks))]) + "q");
    for (const std::string& key : probes) {
      // A multiset compares which values were found, and how many, but not their order among equal
      // keys.
      std::multiset<std::string> expected;
      for (auto& line : lines) {
        // Uses the file's own key comparison, so case variants belong to the expected matches.
        if (CompareSortedKeys(line.key, key) == 0) expected.insert(IntToHex8(line.value));
      }
      std::vector<std::string> found = FindKey(TMemoryByteSource(file), key);
      ASSERT_EQ(std::multiset<std::string>(found.begin(), found.end()), expected)
          << "round " << round << " key " << key;
    }
  }
}

TEST(PublisherItems, RecordAndSerialisedFormsGiveTheWorkedBytes) {
  TQLDBItem item;
  item.HasChildren = 1;
  item.SiteID = 0x1234;
  item.Level = 2;
  item.ParentID = -1;
  item.AddedEntry = 1;
  item.HitTarget = 1;
  item.Highlight = 7;
  item.LinkTarget = "a.xml#x";
  item.Title = "Titel";
  item.TopicIcon = "t.gif";
  // The first two bytes hold the record's whole length with the low byte first: 0x2E is 46, the 23
  // bytes here plus 23 of strings. Then come three flags, SiteID, Level and ParentID with four
  // bytes each, and six more flags, so SiteID 0x1234 appears as 34 12 00 00 and ParentID -1 as
  // four FF bytes.
  const std::string header(
      "\x2E\x00\x00\x01\x00\x34\x12\x00\x00\x02\x00\x00\x00\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x01\x07", 23);
  // The length is given because the text contains zeros. Six strings each end in a zero, so the
  // empty ones show as zeros in a row: 7 + 5 + 5 characters and 6 zeros make 23.
  const std::string strings("a.xml#x\0\0Titel\0\0\0t.gif\0", 23);
  EXPECT_EQ(Str(EncodeItemRecord(item)), header + strings);

  // The serialised form puts the book key and the item id, 64 as 40 00 00 00, in front and has no
  // length field; from the flags onwards it matches the record.
  item.BookKey = "main";
  item.ItemID = 64;
  EXPECT_EQ(Str(SerializeItem(item)), std::string("main\0\x40\0\0\0\0\x01\0", 12) +
                                          std::string("\x34\x12\0\0\x02\0\0\0\xFF\xFF\xFF\xFF\x01\0\0\0\x01\x07", 18) +
                                          strings);

  // A zero inside the title would end the string early and shift all that follow.
  item.Title = std::string("a\0b", 3);
  EXPECT_THROW(EncodeItemRecord(item), std::invalid_argument);
  // 70000 characters exceed 65535, the largest length two bytes can express.
  item.Title = std::string(70000, 't');
  EXPECT_THROW(EncodeItemRecord(item), std::invalid_argument);
}

TEST(PublisherItems, RandomItemsRoundTrip) {
  TRandom random(3);
  std::vector<TQLDBItem> items;
  for (int i = 0; i < 200; ++i) items.push_back(RandomItem(random));

  TMemoryStream reply;
  ASSERT_TRUE(WriteTypedItems(reply, items));
  // The stream stands at its end after writing and must be rewound before the type byte is read.
  reply.Seek(0);
  uint8_t type = 0;
  ASSERT_TRUE(ReadValueType(&reply, type));
  ASSERT_EQ(type, vtItems);
  auto payload = ReadTypedStream(&reply);
  ASSERT_TRUE(payload);
  size_t n = 0;
  // Reading stops when ReadFromStream returns false at the end of the payload.
  for (TQLDBItem item; item.ReadFromStream(payload.get()); ++n) {
    // Guards the index into items if the stream yields more than was written; the count after the
    // loop catches one that yields fewer.
    ASSERT_LT(n, items.size());
    EXPECT_TRUE(quilltest::SameContent(item, items[n])) << n;
  }
  EXPECT_EQ(n, items.size());

  for (const TQLDBItem& item : items) {
    TQLDBItem read;
    HBArray record = EncodeItemRecord(item);
    ASSERT_TRUE(ParseItemRecord(record, read));
    // The record holds neither the book key nor the id, so both are filled in before the
    // comparison.
    read.BookKey = item.BookKey;
    read.ItemID = item.ItemID;
    EXPECT_TRUE(quilltest::SameContent(read, item));
  }
}

// Gives up to five roots and up to three children per node, five levels deep at most. The root
// count can be 0, so an empty tree may be among the cases.
void AddRandomChildren(TRandom& random, std::vector<TContentsItem>& children, int depth) {
  for (uint64_t n = random.Below(depth == 0 ? 6 : 4); n > 0; --n) {
    TContentsItem node;
    // The random id, parent, level and children flag in the item are deliberately at odds with the
    // tree; BuildStructureDatabase has to replace them, as CheckStructure verifies.
    node.item = RandomItem(random);
    if (depth < 4) AddRandomChildren(random, node.children, depth + 1);
    children.push_back(std::move(node));
  }
}

// Every item is found at its id with its place in the tree: parent, level, children flag.
void CheckStructure(const TBookModel& book) {
  TStructureImage image = BuildStructureDatabase(book);
  TMemoryByteSource file(image.bytes);
  TQLDBItem placeholder;
  // A hidden record sits at position 0, so no real item gets the id 0.
  ASSERT_TRUE(ReadItemRecordAt(file, 0, placeholder));
  EXPECT_EQ(placeholder.Hidden, 1);

  std::map<int32_t, const TQLDBItem*> byId;
  std::map<int32_t, int> childCount;
  for (const TQLDBItem& item : image.items) {
    byId[item.ItemID] = &item;
    // Counts children under their parent's id; the roots gather under -1.
    ++childCount[item.ParentID];
  }
  // Two items with the same id would leave the map smaller than the list.
  EXPECT_EQ(byId.size(), image.items.size());
  for (const TQLDBItem& item : image.items) {
    TQLDBItem read;
    // The item id itself is the position at which the record is read.
    ASSERT_TRUE(ReadItemRecordAt(file, item.ItemID, read));
    read.BookKey = book.key;
    EXPECT_TRUE(quilltest::SameContent(read, item)) << item.ItemID;
    EXPECT_GT(item.ItemID, 0);
    // The flag must be exactly 1 or 0, depending on whether some item names this one as its
    // parent.
    EXPECT_EQ(item.HasChildren, childCount.count(item.ItemID) ? 1 : 0);
    if (item.ParentID == -1) {
      EXPECT_EQ(item.Level, 0);
    } else {
      ASSERT_TRUE(byId.count(item.ParentID));
      // Parents are stored before their children, so a parent's id is the smaller one.
      EXPECT_LT(item.ParentID, item.ItemID);
      EXPECT_EQ(item.Level, byId[item.ParentID]->Level + 1);
    }
  }
}

TEST(PublisherItems, StructureDatabaseFollowsTheTree) {
  TBookModel demo = DemoPublication().books.front();
  CheckStructure(demo);
  TStructureImage image = BuildStructureDatabase(demo);
  ASSERT_EQ(image.items.size(), 4u);
  EXPECT_EQ(image.items[0].Title, "Einleitung");
  EXPECT_EQ(image.items[1].ParentID, image.items[0].ItemID);
  EXPECT_EQ(image.items[3].ShownAsTopic, 1);

  TRandom random(9);
  for (int round = 0; round < 5; ++round) {
    TBookModel book;
    AddRandomChildren(random, book.contents, 0);
    CheckStructure(book);
  }
}

TEST(PublisherCorpus, IsDeterministicAndZipfShaped) {
  TCorpusOptions options;
  options.documents = 50;
  options.vocabulary = 5000;
  // Two generators with equal options must agree, so a document depends on the options and its
  // number and not on shared state.
  TCorpusGenerator a(options), b(options);
  EXPECT_EQ(a.Document(7).content, b.Document(7).content);
  EXPECT_EQ(a.Document(7).name, "doc000007.txt");
  EXPECT_NE(a.Document(7).content, a.Document(8).content);
  options.seed = 2;
  EXPECT_NE(TCorpusGenerator(options).Document(7).content, a.Document(7).content);

  const auto& words = a.Vocabulary();
  // A set drops duplicates, so equal sizes mean that no word occurs twice.
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
  EXPECT_EQ(words.size(), 5000u);
  // The words at the front are the frequent ones and must not be longer than those at the end.
  EXPECT_LE(words[0].size(), words[4999].size());

  std::vector<int> counts(words.size());
  for (int d = 0; d < options.documents; ++d) {
    std::vector<int> ranks = a.DocumentWords(d);
    EXPECT_EQ(ranks.size(), 300u);
    // DocumentWords returns positions in the vocabulary. The 50 documents of 300 words each give
    // 15000 draws to count.
    for (int r : ranks) ++counts[static_cast<size_t>(r)];
  }
  // With exponent 1 the most frequent word is about twice as frequent as the second and
  // ten times as frequent as the tenth.
  EXPECT_GT(counts[0], counts[1]);
  // The expected ratio is about 10; asking for 5 leaves room for chance.
  EXPECT_GT(counts[0], 5 * counts[9]);
}

TEST(PublisherCorpus, WrittenCorpusReadsBack) {
  TCorpusOptions options;
  options.documents = 120;
  options.wordsPerDocument = 40;
  options.vocabulary = 800;
  std::string streamed = quilltest::SubFolder("streamed");
  std::string whole = quilltest::SubFolder("whole");
  // WriteCorpus and the path through GenerateCorpus and WritePublication must leave identical
  // files, so a change to one has to be made in the other.
  ASSERT_TRUE(WriteCorpus(options, streamed));
  TPublicationModel model = GenerateCorpus(options);
  ASSERT_TRUE(WritePublication(model, whole));

  const TBookModel& book = model.books.front();
  ASSERT_EQ(book.documents.size(), 120u);
  ASSERT_EQ(book.contents.size(), 2u);
  for (std::string name :
       {"words.idx", "QLDB_mainbook.dat", "QLDB_mainbook_Link.idx", "QLB_mainbook.dat", "QLB_mainbook.idx"}) {
    std::string path = "mainbook/mainbook/" + name;
    std::string bytes = quilltest::ReadFile(streamed + path);
    // Two empty strings would compare equal, so the content is checked before the comparison.
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, quilltest::ReadFile(whole + path)) << name;
  }
  TQLBReader reader("mainbook", streamed + "mainbook/mainbook/mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  std::string name = "doc000003.txt";
  HBArray doc;
  reader.LoadFile(name, doc);
  EXPECT_EQ(doc, book.documents[3].content);

  // Every word of a document is in the word index, at or before that document.
  std::string index = quilltest::ReadFile(whole + "mainbook/mainbook/words.idx");
  TCorpusGenerator generator(options);
  for (int rank : generator.DocumentWords(42)) {
    std::vector<std::string> values =
        FindKey(TMemoryByteSource(index), generator.Vocabulary()[static_cast<size_t>(rank)]);
    // The index keeps one value per word. If a word of document 42 already occurred in document 3,
    // a value of 3 is correct, hence the comparison with at most 42.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_LE(Hex8ToInt(values[0]), 42);
  }
}

TEST(PublisherDemo, WritesReadableFiles) {
  std::string folder = quilltest::SubFolder("demo");
  std::string error;
  ASSERT_TRUE(WritePublication(DemoPublication(), folder, &error)) << error;
  std::string book = folder + "mainbook/mainbook/";
  TQLBReader reader("mainbook", book + "mainbook");
  ASSERT_TRUE(reader.OpenFiles());
  // The contents entry spells it Kapitel.xml; the lookup must ignore case.
  std::string name = "KAPITEL.XML";
  HBArray bytes;
  reader.LoadFile(name, bytes);
  EXPECT_EQ(Str(bytes),
            "Einleitung und \xDC"
            "berblick.\n");
  // The same for an umlaut: \xFC is the small form of the \xDC in the stored name, so folding only
  // A to Z would not find it.
  name =
      "\xFC"
      "bersicht.xml";
  reader.LoadFile(name, bytes);
  EXPECT_EQ(Str(bytes),
            "Gr\xF6\xDF"
            "en, Ma\xDF"
            "e und Gewichte.\n");
  auto picture = reader.LoadPicture("plan.gif");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Pixel(0, 0), 0x0000FFu);

  // No folder can be created under /proc, even by a privileged user, so the write has to fail and
  // fill in the error text.
  EXPECT_FALSE(WritePublication(DemoPublication(), "/proc/no-such-folder", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace publisher
