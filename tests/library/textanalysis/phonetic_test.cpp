#include "library/textanalysis/phonetic.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

// Test texts are written in UTF-8 and coded as the books hold them.
std::string W(std::string_view utf8) { return plat::Utf8ToCp1252(utf8); }

struct TCodeCase {
  const char* word;  // UTF-8
  const char* code;
};

TEST(PhoneticBuiltIn, CodesLikeTheIndexBuilder) {
  const TCodeCase cases[] = {
      {"Meier", "607"},
      {"Mayer", "607"},
      {"Schmidt", "36041"},
      {"Schmitt", "36041"},
      {"Pfeffer", "20207"},
      {"Bart", "101"},
      {"Rat", "701"},
      {"Katze", "3030"},
      {"Quelle", "3050"},
      // Upper-case umlauts are lower-cased first; h, digits and marks give nothing.
      {"ÄRGER", "0307"},
      {"Hah", "0"},
      {"h2o", "0"},
      {"Schul*", "305"},
      // p before h, k before w; t last gives 1, inside 4; r before a consonant is dropped.
      {"Phase", "2030"},
      {"Kwast", "3031"},
      {"Tat", "401"},
      {"Arzt", "031"},
      {"Straße", "347030"},
      {"Ölçü", "050"},
      {"", ""},
  };
  TPhoneticIndex index;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(index.BuiltInCode(W(c.word)), c.code);
    EXPECT_EQ(index.GetCode(W(c.word)), c.code);
  }
}

TEST(PhoneticPostProcess, CollapsesRunsButKeepsMarks) {
  TPhoneticIndex index;
  EXPECT_EQ(index.PostProcessCode("3300770"), "3070");
  EXPECT_EQ(index.PostProcessCode("**3\xFE\xFE\xFF\xFF"), "**3\xFE\xFE\xFF\xFF");
  EXPECT_EQ(index.PostProcessCode(""), "");
}

TEST(PhoneticVowels, AreTheLowerCaseVowelsOfTheTable) {
  for (unsigned char c : W("aeiouäöüàáâãåæèéêëìíîïòóôõøùúû")) EXPECT_TRUE(IsPhoneticVowel(c)) << int(c);
  for (unsigned char c : W("yjAEÄßç* 0")) EXPECT_FALSE(IsPhoneticVowel(c)) << int(c);
  EXPECT_FALSE(IsPhoneticVowel(0));
}

TEST(PhoneticRules, LongestRuleNameWinsAndOtherCharactersAreCopied) {
  TPhoneticIndex index;
  index.SetRules("sch=3\r\ns=3\r\ne=0\r\n");
  struct {
    const char* word;
    const char* code;
  } cases[] = {
      {"Schule", "3ul0"},  // sch as one rule; u and l have none
      {"SCHULE", "3ul0"},  // lower-cased first
      {"Schul*", "3ul*"},  // the mark stays in its place
      {"ssee", "30"},      // runs collapse
      {"**", "**"},        // marks never collapse
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(index.GetCode(W(c.word)), c.code) << c.word;
  // Each code character is spelled by the first name (in sorted order) giving it.
  EXPECT_EQ(index.ReverseCode("3ul0"), "se");
  EXPECT_EQ(index.ReverseCode("3*\xFE"
                              "0"),
            "s*\xFE"
            "e");
}

TEST(PhoneticRules, RuleFileParsing) {
  TStrMapper table(
      "[Rules]\n"    // no "=": ignored
      "; comment\n"  // no "=": ignored
      "=7\n"         // empty name: ignored
      "CH=4\n"
      "ch=9\n"    // the same name again: the first line wins
      "x=ks=z\n"  // the value is the rest after the first "="
      "ph=\n");   // an empty value is a rule too
  EXPECT_EQ(table.Count(), 3);
  std::string value;
  ASSERT_TRUE(table.Lookup("ch", value));
  EXPECT_EQ(value, "4");
  ASSERT_TRUE(table.Lookup("X", value));
  EXPECT_EQ(value, "ks=z");
  ASSERT_TRUE(table.Lookup("ph", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(table.Lookup("c", value));
  std::string name;
  EXPECT_TRUE(table.ReverseLookup("4", name));
  EXPECT_EQ(name, "CH");
  EXPECT_FALSE(table.ReverseLookup("9", name));
}

TEST(PhoneticRules, TextWithoutRulesStillMakesATableAndBlankTextNone) {
  TPhoneticIndex index;
  EXPECT_EQ(index.RuleTable(), nullptr);
  EXPECT_EQ(index.ReverseCode("3"), "");  // no table, nothing to spell with

  index.SetRules("[Phonetic]\r\nno rules here\r\n");
  ASSERT_NE(index.RuleTable(), nullptr);
  EXPECT_EQ(index.GetCode("Hallo"), "halo");  // copied unchanged and collapsed

  index.SetRules(" \r\n\t");
  EXPECT_EQ(index.RuleTable(), nullptr);
  EXPECT_EQ(index.GetCode("Hallo"), "050");  // the built-in rules again
}

// A coder whose rule table fails falls back to the built-in rules for that word.
class TFailingRules : public TPhoneticIndex {
 public:
  std::string RuleCode(const std::string& word) override {
    if (word == "Bart") throw std::runtime_error("broken rule");
    return TPhoneticIndex::RuleCode(word);
  }
};

TEST(PhoneticRules, AFailingRuleTableFallsBackToTheBuiltInCode) {
  TFailingRules index;
  index.SetRules("a=1");
  EXPECT_EQ(index.GetCode("Bart"), "101");
  EXPECT_EQ(index.GetCode("Rat"), "r1t");
}

TEST(PhoneticWordIndex, FindsWordsOfTheSameOrTheNearestCode) {
  TPhoneticIndex index;
  std::unique_ptr<TStringList> list;
  EXPECT_FALSE(index.FindSimilar("Meier", list));  // empty index: the list is not even made
  EXPECT_EQ(list, nullptr);

  for (const char* word : {"Meier", "Mayer", "Meier", "Schmidt", "", "h", "Schmitt"}) index.AddWord(word);
  EXPECT_EQ(index.CodeCount(), 2);  // 607 and 36041; empty codes are not added

  const struct {
    const char* word;
    bool found;
    const char* words;
  } cases[] = {
      {"Maier", true, "Mayer\r\nMeier\r\n"},
      {"SCHMITT", true, "Schmidt\r\nSchmitt\r\n"},
      // Absent: the words at the place the code would stand, the last entry past the end.
      {"Zug", false, "Schmidt\r\nSchmitt\r\n"},  // 303, before 36041
      {"Nase", false, "Mayer\r\nMeier\r\n"},     // 603, before 607
      {"Rolle", false, "Mayer\r\nMeier\r\n"},    // 750, after every code
      {"", false, "Schmidt\r\nSchmitt\r\n"},     // the empty code stands first
  };
  for (const auto& c : cases) {
    list = std::make_unique<TStringList>();
    list->Add("stale");
    EXPECT_EQ(index.FindSimilar(c.word, list), c.found) << c.word;
    EXPECT_EQ(list->Text(), c.words) << c.word;
  }
}

TEST(PhoneticWordIndex, WordsGoUnderTheRuleTablesCodes) {
  TPhoneticIndex index;
  index.SetRules("sch=3\ns=3\ne=0\n");
  for (const char* word : {"Schule", "Sule", "Schuhe"}) index.AddWord(word);
  std::unique_ptr<TStringList> list;
  ASSERT_TRUE(index.FindSimilar("SCHULE", list));  // 3ul0
  EXPECT_EQ(list->Text(), "Schule\r\nSule\r\n");
}

}  // namespace
