#include "library/textanalysis/synonyms.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/memini.h"
#include "core/programstart.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

std::string W(std::string_view utf8) { return plat::Utf8ToCp1252(utf8); }

// The variants as UTF-8 lines, for readable failures.
std::vector<std::string> Variants(const std::string& expanded) {
  EXPECT_TRUE(expanded.empty() || expanded.ends_with("\r\n"));
  TStringList lines;
  lines.SetText(expanded);
  std::vector<std::string> result;
  for (const auto& line : lines) result.push_back(plat::Cp1252ToUtf8(line));
  return result;
}

class SynonymsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitProgramPaths(); }

  // A builder over a synonym file of the given (UTF-8) text in the program folder.
  static TBuildSynonyms Build(std::string_view utf8, const std::string& name = "KeySynonym.cfg") {
    quilltest::WriteFile(plat::ProgramFolder() + name, W(utf8));
    return TBuildSynonyms(name == "KeySynonym.cfg" ? "" : name);
  }
};

using V = std::vector<std::string>;

TEST_F(SynonymsTest, ExpandsTermsAndTheirCompoundParts) {
  const struct {
    const char* file;
    const char* term;
    V variants;
  } cases[] = {
      {"[synonym]\ntür=Tor, Pforte\n", "Haustür", {"HausPforte", "HausTor", "Haustür"}},
      // The prefix key is found first; the rest is found when the scan reaches it.
      {"[synonym]\ntür=Tor\nhaus=Heim\n", "Haustür", {"HausTor", "Haustür", "HeimTor", "Heimtür"}},
      {"[synonym]\ntür=Tor\n", "Fenster", {"Fenster"}},
      // ASCII letters match in any case; the term keeps its own spelling.
      {"[synonym]\ntor=Tür, Pforte\n", "TOR", {"Pforte", "TOR", "Tür"}},
      // Umlauts match exactly only.
      {"[synonym]\nTÜR=Tor\n", "Haustür", {"Haustür"}},
      // The text before a key found inside is searched again.
      {"[synonym]\nhaus=Heim\ntür=Tor\n", "Tür-Haus", {"Tor-Haus", "Tor-Heim", "Tür-Haus", "Tür-Heim"}},
      // The longest key wins over a shorter one inside it.
      {"[synonym]\ntür=Tor\nhaustür=Eingang\n", "Haustür", {"Eingang", "Haustür"}},
      // Without a "synonym" section the first section with keys is used.
      {"[empty]\n[words]\nauto=Wagen\n[more]\nauto=Karre\n", "Auto", {"Auto", "Wagen"}},
      {"[Synonym]\n[other]\nauto=Wagen\n", "Auto", {"Auto", "Wagen"}},
      {"", "Wort", {"Wort"}},
  };
  for (const auto& c : cases) {
    TBuildSynonyms synonyms = Build(c.file);
    EXPECT_EQ(Variants(synonyms.ExpandTerm(W(c.term))), c.variants) << c.file << c.term;
  }
}

TEST_F(SynonymsTest, ValueItemsSplitAtSeparatorsButNotInsideQuotes) {
  const struct {
    const char* value;
    V items;
  } cases[] = {
      {"Tor, Pforte", {"Tor", "Pforte"}},
      {"a\tb c,d:e|f", {"a", "b", "c", "d", "e", "f"}},
      {"a,,  ,b", {"a", "b"}},
      {"\"Tor zum Hof\", 'x:y' , z", {"Tor zum Hof", "x:y", "z"}},
      {"O'Neil, \"open to the end", {"O'Neil", "open to the end"}},
      {"\"\", a", {"a"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSynonyms(c.value), c.items) << c.value;
}

TEST_F(SynonymsTest, KeysAreSortedByLengthThenIgnoringCase) {
  TBuildSynonyms synonyms = Build("[synonym]\nhaustür=a\nTor=b\nab=c\nauto=d\nAUS=e\n");
  const TSynonymList& list = synonyms.List();
  ASSERT_EQ(list.Count(), 5);
  V keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(plat::Cp1252ToUtf8(list.Key(i)));
  EXPECT_EQ(keys, (V{"ab", "AUS", "Tor", "auto", "haustür"}));
  EXPECT_TRUE(list.SortedByLength());

  TSynonymList later;
  later.SetSortedByLength(true);
  later.Add("long key", "x");
  later.Add("k", "y, x, Y");
  EXPECT_EQ(later.Key(1), "k");                       // added after sorting: stays where it was added
  EXPECT_EQ(later.Synonyms(1).Text(), "x\r\ny\r\n");  // sorted, duplicates ignoring case gone
}

TEST_F(SynonymsTest, FindKeyPrefersTheStartThenTheLongest) {
  TBuildSynonyms synonyms = Build("[synonym]\nab=1\nbcd=2\nxyz=3\n");
  int position = -1;
  int key = -1;
  ASSERT_TRUE(synonyms.FindKey("ABbcd", position, key));  // ab at the start wins over longer bcd
  EXPECT_EQ(synonyms.List().Key(key), "ab");
  EXPECT_EQ(position, 0);
  ASSERT_TRUE(synonyms.FindKey("xxbcdab", position, key));
  EXPECT_EQ(synonyms.List().Key(key), "bcd");
  EXPECT_EQ(position, 2);
  EXPECT_FALSE(synonyms.FindKey("none", position, key));
}

TEST_F(SynonymsTest, FileNamesAreTakenFromTheProgramFolder) {
  quilltest::WriteFile(plat::ProgramFolder() + "other.cfg", "[synonym]\nauto=Wagen\n");
  EXPECT_EQ(Variants(TBuildSynonyms("other.cfg").ExpandTerm("Auto")), (V{"Auto", "Wagen"}));
  EXPECT_EQ(Variants(TBuildSynonyms(ProgramDir + "other.cfg").ExpandTerm("Auto")), (V{"Auto", "Wagen"}));
  EXPECT_EQ(Variants(TBuildSynonyms("missing.cfg").ExpandTerm("Auto")), (V{"Auto"}));
}

TEST_F(SynonymsTest, ExpandAddsToAGivenListAndExplosionsStop) {
  TBuildSynonyms synonyms = Build("[synonym]\na=1,2,3,4,5,6,7,8,9\n");
  TStringList list;
  list.Add("kept");
  synonyms.Expand("ba", list);
  EXPECT_EQ(list.Count(), 11);  // kept, ba and b1..b9 in the order made

  quilltest::LogCapture log;
  LogWarningEnabled = true;
  TStringList many;
  synonyms.Expand(std::string(8, 'a'), many);  // 10^8 combinations
  EXPECT_LE(static_cast<size_t>(many.Count()), TBuildSynonyms::kMaxVariants);
}

}  // namespace
