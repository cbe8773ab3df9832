#include "library/textanalysis/wordroots.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

std::string W(std::string_view utf8) { return plat::Utf8ToCp1252(utf8); }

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

}  // namespace
