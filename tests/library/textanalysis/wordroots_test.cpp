#include "library/textanalysis/wordroots.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

std::string W(std::string_view utf8) { return plat::Utf8ToCp1252(utf8); }
std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }

TEST(WordRoots, CutInFrontOfTheLastVowelWhenEnoughStays) {
  const struct {
    const char* word;  // UTF-8
    const char* folded;
    int rootPos;
    bool hasRoot;
    const char* root;  // WordRoot: the cut word, or the folded word without a root
  } cases[] = {
      {"Häuser", "hauser", 5, true, "haus"}, {"Straße", "strasse", 7, true, "strass"},
      {"Baum", "baum", 3, false, "baum"},     // the last vowel stands before position 4
      {"Strom", "strom", 4, false, "strom"},  // no vowel before it
      {"Ärzte", "arzte", 5, true, "arzt"},   {"", "", -1, false, ""},
      {"Füße", "fusse", 5, true, "fuss"},  // a ß before the vowel moves it on by one
      {"Maß", "mass", 2, false, "mass"},   // a ß after it changes nothing
      {"Bäumen", "baumen", 5, true, "baum"}, {"Lehrerin", "lehrerin", 7, true, "lehrer"},
      {"Tsch", "tsch", -1, false, "tsch"},    // no vowel at all
      {"Yacht", "yacht", 2, false, "yacht"},  // y is no vowel
      {"AUTOS", "autos", 4, true, "aut"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int rootPos = 0;
    std::string folded;
    bool hasRoot = true;
    TRootWordIndex::GetWordRoot(W(c.word), rootPos, folded, hasRoot);
    EXPECT_EQ(folded, c.folded);
    EXPECT_EQ(rootPos, c.rootPos);
    EXPECT_EQ(hasRoot, c.hasRoot);
    EXPECT_EQ(TRootWordIndex::WordRoot(W(c.word)), c.root);
  }
}

TEST(WordRoots, IndexGroupsWordsUnderTheFoldedWordOrItsRoot) {
  TRootWordIndex index;
  EXPECT_EQ(index.AddWord(W("Häuser")), 0);  // makes the entry haus
  EXPECT_EQ(index.AddWord("Haus"), 0);       // its folded word is that entry
  EXPECT_EQ(index.AddWord("Hauses"), 0);     // its root is
  index.AddWord("Baum");                     // no root: the folded word is the key
  index.AddWord(W("Straße"));                // strass
  EXPECT_EQ(index.Count(), 3);

  using V = std::vector<std::string>;
  const struct {
    std::string word;
    bool found;
    V words;
  } cases[] = {
      {"Hausen", true, V{"Haus", "Hauses", W("Häuser")}},
      {"HAUS", true, V{"Haus", "Hauses", W("Häuser")}},
      {"Baum", true, V{"Baum"}},
      {W("Bäume"), true, V{"Baum"}},  // not an entry itself: found by its root baum
      {"Strasse", true, V{W("Straße")}},
      {"Garten", false, V{"stale"}},
      {"", false, V{"stale"}},
  };
  for (const auto& c : cases) {
    TStringList list;
    list.Add("stale");
    EXPECT_EQ(index.FindRoot(c.word, list), c.found) << c.word;
    EXPECT_EQ(Lines(list), c.words) << c.word;
  }
}

TEST(WordRoots, LenListPutsLongerWordsFirst) {
  TLenList list;
  for (const char* word : {"ccc", "a", "bb", "dd", "a", "BB"}) list.Add(word);
  EXPECT_EQ(Lines(list.Words()), (std::vector<std::string>{"ccc", "bb", "dd", "a"}));
  EXPECT_EQ(Lines(list.Groups()), (std::vector<std::string>{"0001", "0002", "0003"}));
  TLenList wide;
  wide.Add(std::string(26, 'x'));
  EXPECT_EQ(Lines(wide.Groups()), (std::vector<std::string>{"001A"}));

  TRootWordIndex index;
  TStringList words;
  for (const std::string& word : {std::string("Haus"), std::string("Hauses"), std::string("Haus"), W("Häuser")})
    words.Add(word);
  index.AddWords(words);
  EXPECT_EQ(index.Count(), 1);
  TStringList found;
  ASSERT_TRUE(index.FindRoot("Hause", found));
  EXPECT_EQ(Lines(found), (std::vector<std::string>{"Haus", "Hauses", W("Häuser")}));
}

}  // namespace
