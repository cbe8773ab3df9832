#include "library/bookfiles/sortedlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "library/bookfiles/collation.h"
#include "platform/filestream.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using Values = std::vector<std::string>;

// Counts the bytes a lookup reads.
class TCountingSource : public TByteSource {
 public:
  explicit TCountingSource(const std::string& bytes) : bytes_(bytes) {}
  int64_t Size() const override { return bytes_.Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override {
    const int64_t n = bytes_.ReadAt(offset, buffer, count);
    if (n > 0) read += n;
    return n;
  }
  mutable int64_t read = 0;

 private:
  TMemoryByteSource bytes_;
};

// Bytes in memory are read in place, bytes read through ReadAt a page at a time: a lookup
// gives the same either way.
Values Find(const std::string& file, std::string_view key) {
  Values inPlace = FindKey(TMemoryByteSource(file), key);
  EXPECT_EQ(FindKey(TCountingSource(file), key), inPlace) << "read through pages";
  return inPlace;
}

TEST(Collation, OrdersLikeTheRankingAfterLowerCasing) {
  // Each key sorts before the next: control characters, punctuation, digits, then letters
  // near its accented forms (a-umlaut before a, u-umlaut between u and v); a prefix first.
  const char* ascending[] = {
      "",
      "\x01",
      "!",
      "<",
      "=",
      " x",
      ">",
      "1",
      "1a",
      "9",
      "\xE4",
      "a",
      "a.xml",
      "ab",
      "b",
      "s",
      "\x9A",
      "\xDF",
      "t",
      "u",
      "\xFC"
      "ber",
      "v",
      "y",
      "\xFF",
      "z",
      "\x9E",
  };
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    EXPECT_LT(CompareSortedKeys(ascending[i], ascending[i + 1]), 0);
    EXPECT_GT(CompareSortedKeys(ascending[i + 1], ascending[i]), 0);
  }
  // Equal exactly when the lower-cased bytes are equal.
  EXPECT_EQ(CompareSortedKeys("Kapitel.xml", "kapitel.xml"), 0);
  EXPECT_EQ(CompareSortedKeys("\xDC"
                              "BERSICHT",
                              "\xFC"
                              "bersicht"),
            0);
  EXPECT_EQ(CompareSortedKeys("\x9F", "\xFF"), 0);
  EXPECT_NE(CompareSortedKeys("a", "\xE4"), 0);
  // Without folding, a capital letter has its own place: A just before a.
  EXPECT_LT(CollateBytes("A", "a"), 0);
  EXPECT_LT(CollateBytes("a", "B"), 0);
  EXPECT_EQ(BuiltInCharRanks()['A'], 112);
  EXPECT_EQ(BuiltInCharRanks()['a'], 113);
  EXPECT_EQ(BuiltInCharRanks()['='], 0);
}

TEST(Collation, IsATotalOrderOverAllBytes) {
  // Every pair of distinct single bytes is ordered one way, so no two keys tie by accident.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      int c = CollateBytes(x, y);
      EXPECT_EQ(c == 0, a == b);
      EXPECT_EQ(c<0, CollateBytes(y, x)> 0);
    }
  }
}

class SortedLines : public ::testing::TestWithParam<char> {
 protected:
  std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + GetParam();
    return text;
  }
};

TEST_P(SortedLines, FileIndexLookups) {
  std::string file = Lines({"00000001Anhang.xml", "00000002Kapitel.xml", "00000003plan.gif",
                            "FFFFFFFF\xDC"
                            "bersicht.xml"});
  struct {
    const char* key;
    Values values;
  } cases[] = {
      {"Kapitel.xml", {"00000002"}},
      {"kapitel.xml", {"00000002"}},
      {"ANHANG.XML", {"00000001"}},
      {"plan.gif", {"00000003"}},
      {"\xFC"
       "bersicht.xml",
       {"FFFFFFFF"}},
      {"Aaa", {}},
      {"zzz", {}},
      {"kapitel", {}},
      {"kapitel.xml2", {}},
      {"", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Find(file, c.key), c.values);
    // Without the final line end the last line is still found.
    EXPECT_EQ(Find(file.substr(0, file.size() - 1), c.key), c.values);
  }
}

TEST_P(SortedLines, RepeatedKeysComeOnceEachNearestFirst) {
  // 67 bytes: the search lands on the third line (offset 27), the backward pass adds the
  // second, the forward pass the fourth.
  std::string file = Lines({"00000001alpha", "00000002beta", "00000003Beta", "00000004BETA", "00000005gamma"});
  ASSERT_EQ(file.size(), 67u);
  EXPECT_EQ(Find(file, "beta"), (Values{"00000003", "00000002", "00000004"}));
  EXPECT_EQ(Find(file, "alpha"), Values{"00000001"});
  EXPECT_EQ(Find(file, "gamma"), Values{"00000005"});
  EXPECT_EQ(Find(file, "delta"), Values{});

  std::string same = Lines({"00000001x", "00000002x", "00000003x", "00000004x"});
  Values all = Find(same, "X");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Values{"00000001", "00000002", "00000003", "00000004"}));

  // More equal lines than a lookup keeps in place: still each once.
  std::string many;
  Values expected;
  for (int i = 0; i < 40; ++i) {
    char value[9];
    std::snprintf(value, sizeof value, "%08X", i);
    many += std::string(value) + "x" + GetParam();
    expected.push_back(value);
  }
  Values found = Find(many, "x");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, SortedLines, ::testing::Values('\n', '\r'),
                         [](const auto& info) { return info.param == '\n' ? "LF" : "CR"; });

TEST(SortedLinesFile, OddFilesGiveResultsNotCrashes) {
  struct {
    const char* name;
    std::string file;
    const char* key;
    Values values;
  } cases[] = {
      {"empty", "", "a", {}},
      {"one byte", "a", "a", {}},
      {"one line", "0000000Aa\n", "a", {"0000000A"}},
      {"line ends only", "\n\n\n\n\r\r", "a", {}},
      {"short lines", "0001\n02\n0000000Ab\n", "b", {"0000000A"}},
      {"no line end at all", std::string(200000, 'x'), "x", {}},
      {"key only in a long line", "00000001" + std::string(100000, 'k') + "\n00000002m\n", "m", {"00000002"}},
      {"unsorted", "00000001z\n00000002a\n00000003m\n", "q", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(c.file, c.key), c.values);
  }
}

// A lookup reads about one line per bisection step, however long the file's lines are: a
// line beyond the bound is damage, found with one bounded scan.
TEST(SortedLinesFile, LinesWithoutEndCostOneBoundedScan) {
  const std::string shortLines = "00000001a\n00000002b\n00000003c\n";
  const std::string allowed = "00000001" + std::string(kMaxSortedLine - 9, 'k') + "\n";
  struct {
    const char* name;
    std::string file;
    const char* key;
    Values values;
    int64_t mostRead;
  } cases[] = {
      {"one line of 16 MB", std::string(16 << 20, 'x'), "x", {}, 3 * kMaxSortedLine},
      {"a long line amid short ones",
       shortLines + std::string(8 << 20, 'y') + "\n" + shortLines,
       "b",
       {},
       3 * kMaxSortedLine},
      {"lines just within the bound", allowed + allowed + "00000002m\n", "m", {"00000002"}, 8 * kMaxSortedLine},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCountingSource source(c.file);
    EXPECT_EQ(FindKey(source, c.key), c.values);
    EXPECT_LE(source.read, c.mostRead);
  }
}

TEST(SortedLinesFile, ADamagedFileIsReportedOnce) {
  std::string path = quilltest::TestFolder() + "endless.idx";
  quilltest::WriteFile(path, std::string(3 * kMaxSortedLine, 'z'));
  auto stream = plat::TFileStream::Open(path);
  ASSERT_TRUE(stream);
  quilltest::LogCapture log;
  for (const char* key : {"z", "a", "zz"}) EXPECT_EQ(FindKey(TFileByteSource(*stream), key), Values{}) << key;
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find(path), std::string::npos) << log.Lines()[0];
}

// Lookups on one open file from several threads never share a read position.
TEST(SortedLinesFile, ConcurrentLookupsOnOneFile) {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%08Xkey%05d\n", i, i);
    text += line;
  }
  std::string path = quilltest::TestFolder() + "keys.idx";
  quilltest::WriteFile(path, text);
  auto stream = plat::TFileStream::Open(path);
  ASSERT_TRUE(stream);
  TFileByteSource source(*stream);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 2000; i += 3) {
        char key[16], value[16];
        std::snprintf(key, sizeof key, "KEY%05d", i);
        std::snprintf(value, sizeof value, "%08X", i);
        if (FindKey(source, key) != Values{value}) ++failures[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Other line forms reuse the lookup with their own rules: here the key runs to a TAB and the
// value follows it, as in word indexes.
TEST(SortedLinesFile, RulesForOtherLineForms) {
  TSortedLineRules rules{
      [](std::string_view line) { return line.substr(0, std::min(line.find('\t'), line.size())); },
      [](std::string_view a, std::string_view b) { return CompareSortedKeys(a, b); },
      [](std::string_view line) {
        auto tab = line.find('\t');
        return tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
      },
  };
  std::string file = "haus\th\xE4user\thaus\nmaus\tm\xE4use\nzaun\tz\xE4une\n";
  EXPECT_EQ(FindKey(TMemoryByteSource(file), "Maus", rules), Values{"m\xE4use"});
  EXPECT_EQ(FindKey(TMemoryByteSource(file), "haus", rules), Values{"h\xE4user\thaus"});
}

}  // namespace
