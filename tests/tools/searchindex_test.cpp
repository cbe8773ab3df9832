/*
 * Tests the search index writer, and the reader's lookups on what it wrote. Cases worked out by
 * hand fix the .idx lines, the .dat lists, the key orders and the indexes a book's configuration
 * names. The parameterised test then writes random models to disk and compares FindKey with a
 * plain scan over the lines of the same image. Both sides use the stored form of a key, so a
 * reversed index is probed with reversed text. The collation cases load the global character
 * ranking before building an index and free it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/routines.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/search/indexsearch.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/test_support.h"

using plat::AnsiUpperCase;
using plat::AnsiUpperChar;
using quilltest::Le32;

namespace publisher {
namespace {

std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(SearchIndexWriterTest, WeightsSingleIdsAndTabForms) {
  TSearchIndexModel index;
  index.name = "qlidx";
  index.keys = {
      {"haus", "", false, {{9, 3}, {5, 0}}}, {"baum", "", false, {{7, 0}}}, {"tor", "Tor am Haus", false, {{2, 70000}}},
      {"dach", "Dach", true, {{4, 0}}},      {"leer", "", false, {}},
  };
  TSearchIndexImage image = BuildSearchIndex(index);
  // A key with a single posting of weight 0 needs no list: FFFFFFFF takes the place of the offset
  // and the site id that of the count. Otherwise the line holds the byte offset in .dat and the
  // number of 32-bit words, not of postings. haus fills 3 words from offset 0, so leer and tor
  // both get 0x0C, as leer takes no room.
  EXPECT_EQ(image.idx,
            "FFFFFFFF00000007baum\n"
            "FFFFFFFF00000004\tdach\tDach\n"
            "0000000000000003haus\n"
            "0000000C00000000leer\n"
            "0000000C00000002tor\tTor am Haus\n");
  // Postings are sorted by site id, and a weight other than 0 goes before its id as a negative
  // number: haus gives 5, then -3 and 9. A weight of 0 is left out.
  EXPECT_EQ(Str(image.dat), Le32({5, -3, 9, -70000, 2}));
  // Read back by line; a list cut short by the end of the bytes gives nothing.
  const std::string dat = Str(image.dat);
  EXPECT_EQ(ReadWrittenPostings(image.lines[2], dat), (std::vector<TSearchPosting>{{5, 0}, {9, 3}}));
  EXPECT_EQ(ReadWrittenPostings(image.lines[4], dat), (std::vector<TSearchPosting>{{2, 70000}}));
  EXPECT_EQ(ReadWrittenPostings(image.lines[0], ""), (std::vector<TSearchPosting>{{7, 0}}));
  // The list of tor covers the 8 bytes from offset 12, so 16 bytes hold its weight but not its id.
  EXPECT_TRUE(ReadWrittenPostings(image.lines[4], dat.substr(0, 16)).empty());

  index.singleIdLines = false;
  index.lineEnd = '\r';
  index.keys = {{"b", "", false, {{7, 0}}}, {"a", "", false, {{1, 1}}}};
  image = BuildSearchIndex(index);
  // Without the short form b gets a list too: a fills two words, -1 and 1, which puts b at offset
  // 8.
  EXPECT_EQ(image.idx, "0000000000000002a\r0000000800000001b\r");
  EXPECT_EQ(Str(image.dat), Le32({-1, 1, 7}));

  index.keys = {{"a\nb", "", false, {}}};
  EXPECT_THROW(BuildSearchIndex(index), std::invalid_argument);
}

TEST(SearchIndexWriterTest, KeyOrders) {
  auto keysOf = [](const TSearchIndexModel& index) {
    std::vector<std::string> keys;
    for (const TIndexLine& line : BuildSearchIndex(index).lines) keys.push_back(line.key);
    return keys;
  };
  TSearchIndexModel index;
  for (const char* key : {"b", "\xE4", "a", "B"}) index.keys.push_back({key, "", false, {{1, 0}}});
  EXPECT_EQ(keysOf(index), (std::vector<std::string>{"a", "b", "B", "\xE4"}));  // ANSI upper, then bytes

  GlobalCharRanking = new TMultiCompareStructure;
  GlobalCharRanking->LoadRanks(BuiltInRankLines());
  index.order = TIndexKeyOrder::Collation;
  EXPECT_EQ(keysOf(index), (std::vector<std::string>{"\xE4", "a", "b", "B"}));  // Ä ranks before A
  FreeCharRanking();

  index.order = TIndexKeyOrder::Numeric;
  index.keys.clear();
  for (const char* key : {"100", "9", "10", "-3"}) index.keys.push_back({key, "", false, {{1, 0}}});
  EXPECT_EQ(keysOf(index), (std::vector<std::string>{"-3", "9", "10", "100"}));

  index.order = TIndexKeyOrder::Ansi;
  index.reversed = true;
  index.keys = {{"haus", "", false, {}}, {"h&auml;us", "", false, {}}, {"maus", "", false, {}}};
  // An entity is moved as one unit, so it stays readable in the stored key. Sorting follows the
  // reversed form, where & comes before a.
  EXPECT_EQ(keysOf(index), (std::vector<std::string>{"su&auml;h", "suah", "suam"}));
}

TEST(SearchIndexWriterTest, PublicationListsItsIndexes) {
  TPublicationModel model;
  TBookModel book;
  TSearchIndexModel listed;
  listed.name = "titel";
  listed.keys = {{"haus", "", false, {{3, 2}}}};
  TSearchIndexModel unlisted = listed;
  unlisted.name = "extra";
  unlisted.listed = false;
  book.searchIndexes = {listed, unlisted};
  model.books.push_back(book);
  const std::string root = quilltest::SubFolder("pub");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  const std::string folder = root + "mainbook/mainbook/";
  EXPECT_EQ(quilltest::ReadFile(folder + "mainbook.cfg"), "[index]\r\ntitel=1\r\n");

  TQLIndexSearch search("mainbook/mainbook", plat::FromNativePath(folder) + "mainbook", "", 0);
  EXPECT_TRUE(search.HasIndex("titel"));
  // Unlisted means missing from mainbook.cfg only; the index files are written all the same. This
  // check has to come before SelectIndex, which makes the name known.
  EXPECT_FALSE(search.HasIndex("extra"));
  ASSERT_TRUE(search.SelectIndex("extra"));  // opened on first use
  EXPECT_TRUE(search.HasIndex("extra"));
  EXPECT_EQ(search.SearchTerm("extra", "haus", nullptr, nullptr).ids, (std::vector<TIdHit>{{3, 2}}));
}

// --- Lookups against a brute-force scan of the model ------------------------------------

struct TCheck {
  TIndexKeyOrder order;
  bool reversed;
  char lineEnd;
};

std::string RandomWord(TRandom& random, const std::string& alphabet, int most) {
  std::string word;
  for (uint64_t n = 1 + random.Below(static_cast<uint64_t>(most)); n > 0; --n)
    word += alphabet[random.Below(alphabet.size())];
  return word;
}

// Draws 1 to most keys. Short words over six letters repeat easily, so one stored key can stand on
// several lines with different postings or captions.
TSearchIndexModel RandomIndex(TRandom& random, const TCheck& check, int most) {
  TSearchIndexModel index;
  index.name = "idx";
  index.order = check.order;
  index.reversed = check.reversed;
  index.lineEnd = check.lineEnd;
  const bool numeric = check.order == TIndexKeyOrder::Numeric;
  const int keys = 1 + static_cast<int>(random.Below(static_cast<uint64_t>(most)));
  for (int i = 0; i < keys; ++i) {
    TSearchKey key;
    // Not negative: a term compared with a key before a TAB loses its minus sign.
    key.key = numeric ? std::to_string(random.Below(500)) : RandomWord(random, "abcdeh", 5);
    if (random.Below(2) == 0) key.key[0] = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(key.key[0])));
    switch (random.Below(4)) {
      case 0: key.extra = "Extra " + key.key; break;
      case 1:
        key.keyBetweenTabs = true;
        key.extra = "x";
        break;
      default: break;
    }
    // None to three postings, so empty lists, bare site ids and longer lists can all come up.
    for (uint64_t n = random.Below(4); n > 0; --n) {
      int32_t weight = random.Below(3) == 0 ? 0 : static_cast<int32_t>(random.Below(100000));
      key.postings.push_back({static_cast<int32_t>(random.Below(1 << 20)), weight});
    }
    index.keys.push_back(std::move(key));
  }
  return index;
}

// Puts the model's postings in the order the writer stores them. The sort is stable, so postings
// that share a site id keep their order.
std::vector<TSearchPosting> ExpectedPostings(const TSearchKey& key) {
  std::vector<TSearchPosting> postings = key.postings;
  std::stable_sort(postings.begin(), postings.end(), [](auto& a, auto& b) { return a.siteId < b.siteId; });
  return postings;
}

class SearchIndexLookupTest : public ::testing::TestWithParam<TCheck> {};

TEST_P(SearchIndexLookupTest, AgreesWithABruteForceScan) {
  const TCheck check = GetParam();
  if (check.order == TIndexKeyOrder::Collation) {
    GlobalCharRanking = new TMultiCompareStructure;
    GlobalCharRanking->LoadRanks(BuiltInRankLines());
  }
  // The last two terms add at most 4, less than the step of 7 between orders, so no two parameter
  // sets share a seed.
  TRandom random(20261214 + static_cast<uint64_t>(check.order) * 7 + check.reversed * 3 + (check.lineEnd == '\r'));
  const std::string folder = quilltest::SubFolder("book");
  for (int round = 0; round < 12; ++round) {
    // The first index is large enough for probes that lie pages apart.
    TSearchIndexModel index = RandomIndex(random, check, round == 0 ? 2500 : 300);
    TSearchIndexImage image = BuildSearchIndex(index);
    quilltest::WriteFile(folder + "QLB_b_idx.idx", image.idx);
    quilltest::WriteFile(folder + "QLB_b_idx.dat", Str(image.dat));
    const std::string dat = quilltest::ReadFile(folder + "QLB_b_idx.dat");
    // The model's key of every written line, for the postings.
    std::multimap<std::string, const TSearchKey*> byStored;
    for (const TSearchKey& key : index.keys) {
      // Keys can repeat, hence the multimap. It points into index.keys, which must stay unchanged
      // until the round ends.
      byStored.emplace(check.reversed ? TTools::ReverseKeepEntities(key.key) : key.key, &key);
    }

    TQLIndexSearch search("b", plat::FromNativePath(folder) + "b", "", 0);
    ASSERT_TRUE(search.SelectIndex("idx"));
    // This test writes only the .idx and .dat files, so the search is told the order and direction
    // by hand; they have to match the model.
    search.FUseCollation = check.order == TIndexKeyOrder::Collation;
    search.FNumericIndex = check.order == TIndexKeyOrder::Numeric;
    search.FReversed = check.reversed;
    search.FCollectHitWords = false;

    for (int probe = 0; probe < 40; ++probe) {
      std::string stem;
      if (check.order == TIndexKeyOrder::Numeric) {
        // Numeric keys stay below 500 while stems reach 519, so some probes can lie past the last
        // key.
        stem = std::to_string(random.Below(520));
      } else if (probe % 2 == 0) {
        // The start of a stored key gives probes with something to find; the random words of the
        // other branch may hold a z, which no key has.
        stem = image.lines[random.Below(image.lines.size())].key.substr(0, 1 + random.Below(3));
      } else {
        stem = RandomWord(random, "abcdehz", 4);
      }
      const std::string ops[] = {"", "<", "<=", ">", ">="};
      const std::string& op = ops[random.Below(5)];
      const bool prefix = op.empty() && check.order != TIndexKeyOrder::Numeric && random.Below(2) == 0;
      const std::string term = op + stem + (prefix ? "*" : "");

      std::set<std::string> expected;
      for (size_t i = 0; i < image.lines.size(); ++i) {
        const std::string& key = image.lines[i].key;
        bool match;
        if (prefix) {
          std::string upperKey = AnsiUpperCase(key);
          std::string upperStem = AnsiUpperCase(stem);
          // CollationCompare decides equality here, not the bytes, so the key is first cut to the
          // length of the stem; the rest of a longer key must not count.
          match = search.FUseCollation ? CollationCompare(upperKey.substr(0, upperStem.size()), upperStem) == 0
                                       : upperKey.starts_with(upperStem);
        } else {
          // The sign of c decides: in a numeric index key 9 against stem 10 gives c < 0 and
          // matches < and <=, though as text 9 comes after 10.
          int c = CompareIndexKeys(key, stem, check.order);
          match = op.empty() ? c == 0 : op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : c >= 0;
        }
        if (match) expected.insert(FormatIndexLine(image.lines[i]));
      }
      std::vector<std::string> found = search.FindKey(term);
      EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
      // Equal keys without postings can give identical lines, so both sides are compared as sets.
      std::set<std::string> foundSet(found.begin(), found.end());
      ASSERT_EQ(foundSet, expected) << "term " << term << " round " << round;

      // Each line found points into the .dat at the postings of its key.
      for (const std::string& line : foundSet) {
        TIndexLine fields = ParseIndexLine(line);
        // Several model keys may share this stored text, so it is enough that one of them has the
        // postings the line points to.
        auto [first, last] = byStored.equal_range(fields.key);
        bool any = false;
        for (auto it = first; it != last && !any; ++it)
          any = ReadWrittenPostings(fields, dat) == ExpectedPostings(*it->second);
        EXPECT_TRUE(any) << line;
      }
    }
  }
  FreeCharRanking();
}

INSTANTIATE_TEST_SUITE_P(Orders, SearchIndexLookupTest,
                         ::testing::Values(TCheck{TIndexKeyOrder::Ansi, false, '\n'},
                                           TCheck{TIndexKeyOrder::Ansi, true, '\r'},
                                           TCheck{TIndexKeyOrder::Numeric, false, '\n'},
                                           TCheck{TIndexKeyOrder::Collation, false, '\r'},
                                           TCheck{TIndexKeyOrder::Collation, true, '\n'}));

}  // namespace
}  // namespace publisher
