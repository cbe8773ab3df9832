/*
 * Checks the text rules that TTools applies to words and texts: key entities, wrap characters,
 * replace rules and phonetic spelling. A test writes rule files into the program folder, calls
 * LoadTextRules to bring them into a TTools, and then compares what its methods return. Loading
 * also changes state outside the TTools, namely the CharWrap table and the installed rule
 * machines, so the fixture resets both around the tests. Other tests pin down what happens before
 * loading or when files are absent.
 */
#include "library/textanalysis/textrules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "core/options.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/synonyms.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }

class TextRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    InitCharWrapTable();
  }
  // The engine for replace rules is shared by the whole process. Left installed, it would break
  // the test that expects rules to be skipped without one.
  void TearDown() override {
    InitCharWrapTable();
    SetTextRuleMachines(nullptr);
  }

  static void WriteRuleFile(const char* name, const std::string& text) {
    quilltest::WriteFile(plat::ProgramFolder() + name, text);
  }
  // The text rules look only at whether a book set exists; this one is never used.
  static void GiveBookSet(TTools& tools) {
    // Static, so the address stays valid after the call. It points to an int and may only be
    // compared with null, never followed.
    static int marker;
    tools.FBookSet = TOwned<TBookSet>(reinterpret_cast<TBookSet*>(&marker), TLaterDeleter<TBookSet>{});
  }
};

TEST_F(TextRulesTest, KeyEntitiesExpandToTheirValues) {
  // The two names differ only in case. With case ignored, uuml=ue sorts before UUML=xx because ue
  // comes before xx, so ue is the value found.
  WriteRuleFile(KeyEntityFileName, "uuml=ue\r\nUUML=xx\r\nszlig=ss\r\n");
  TTools tools;
  LoadTextRules(tools);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"M&uuml;ller", "Mueller"},
      {"M&UUML;ller", "Mueller"},  // names ignore case; the line sorting first wins
      {"M&xx;ller", "Mller"},      // unknown: gone
      {"a & b", "a  b"},           // no ";" after the "&": the "&" goes
      {"Stra&szlig;e&", "Strasse"},
      {"a&b&uuml;c", "ac"},  // the name runs to the first ";"
      {"&uuml", "uuml"},     // the "&" goes, the rest stays
      {"", ""},
  };
  // In "a&b&uuml;c" the name is "b&uuml", which is unknown, so everything from the first "&"
  // through the ";" goes and "ac" is left.
  for (const auto& c : cases) EXPECT_EQ(tools.ExpandKeyEntities(c.text), c.expected) << c.text;

  TTools bare;  // no rule files loaded: entities vanish
  EXPECT_EQ(bare.ExpandKeyEntities("M&uuml;ller"), "Mller");
}

TEST_F(TextRulesTest, WordWrapCharsFromTheOption) {
  const struct {
    const char* option;
    std::vector<std::string> entries;
  } cases[] = {
      {"-", {"-"}},
      {"", {}},
      {"-&shy;/", {"-", "shy;", "/"}},
      {"-&shy", {"-"}},  // an entity left open adds nothing
      {"&&nbsp;x", {"nbsp;", "x"}},
  };
  TTools tools;
  for (const auto& c : cases) {
    tools.FOptions.SetValue(Opt::WORDWRAP, c.option);
    // Loading has to clear the list first; otherwise "stale" and the entries of the previous case
    // would pile up.
    tools.FWordWrapChars.Add("stale");
    tools.LoadWordWrapChars();
    EXPECT_EQ(Lines(tools.FWordWrapChars), c.entries) << c.option;
  }
  TTools defaults;
  defaults.ApplyOptionDefaults();
  defaults.LoadWordWrapChars();
  EXPECT_EQ(Lines(defaults.FWordWrapChars), std::vector<std::string>{"-"});
}

TEST_F(TextRulesTest, ReverseKeepsEntitiesReadingForwards) {
  EXPECT_EQ(TTools::ReverseText("ab&uuml;c"), "c;lmuu&ba");
  // Each entity moves as one block: c, then &uuml; unchanged, then b and a. An entity left open
  // reaches to the end, so "a&b" is the block "&b" followed by a.
  EXPECT_EQ(TTools::ReverseKeepEntities("ab&uuml;c"), "c&uuml;ba");
  EXPECT_EQ(TTools::ReverseKeepEntities("&a;&b;x"), "x&b;&a;");
  EXPECT_EQ(TTools::ReverseKeepEntities("a&b"), "&ba");  // open to the end
  EXPECT_EQ(TTools::ReverseKeepEntities(""), "");
}

TEST_F(TextRulesTest, ReplaceRulesAndSeparatorsComeFromKeyWordWrapCfg) {
  WriteRuleFile(WordWrapFileName,
                "[CharWrap]\r\n-\r\n[Replace]\r\nss=\xDF\r\n\xDF"
                "e=SE\r\n");
  TTools tools;
  EXPECT_EQ(tools.ApplyReplaceRules("Strasse"), "Strasse");  // no rules yet
  LoadTextRules(tools);
  // Strasse first becomes Stra\xDFe by the first rule, and only then does \xDFe match the second.
  EXPECT_EQ(tools.ApplyReplaceRules("Strasse"), "StraSE");  // the second rule sees the first's result
  EXPECT_EQ(tools.ApplyReplaceRules(""), "");
  EXPECT_EQ(CharWrap('-'), ' ');
  // A [CharWrap] section exists, so FC stays a letter; without one it becomes a separator.
  EXPECT_EQ(CharWrap(0xFC), 0xFC);
}

TEST_F(TextRulesTest, MissingRuleFilesLeaveTheRuleSetsEmpty) {
  TTools tools;
  LoadTextRules(tools);
  // ASSERT, because the sets are dereferenced below: loading creates them even when there is no
  // file to fill them.
  ASSERT_NE(tools.FKeyEntities, nullptr);
  ASSERT_NE(tools.FReplaceRules, nullptr);
  EXPECT_TRUE(tools.FKeyEntities->Empty());
  EXPECT_TRUE(tools.FReplaceRules->Empty());
  EXPECT_FALSE(tools.HasPhoneticIndex());
  EXPECT_EQ(CharWrap(0xFC), ' ');  // no [CharWrap]: umlauts separate words
  GiveBookSet(tools);
  EXPECT_EQ(tools.PhoneticText("Schule"), "Schule");

  // An empty phonetic file counts as no index, just like a missing one.
  WriteRuleFile(PhoneticFileName, "");
  LoadTextRules(tools);
  EXPECT_FALSE(tools.HasPhoneticIndex());
}

TEST_F(TextRulesTest, RuleFilesAreNeverTakenFromTheCurrentFolder) {
  const std::string elsewhere = quilltest::SubFolder("elsewhere");
  quilltest::WriteFile(elsewhere + PhoneticFileName, "a=1\r\n");
  quilltest::WriteFile(elsewhere + KeyEntityFileName, "uuml=ue\r\n");
  quilltest::WriteFile(elsewhere + SynonymFileName, "[synonym]\r\nauto=Wagen\r\n");
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  TTools tools;
  LoadTextRules(tools);
  const std::string synonyms = TBuildSynonyms(SynonymFileName).ExpandTerm("Auto");
  // The current folder belongs to the whole process, so it is put back before the checks. The
  // synonym lookup has to run before this, while the decoy files are within reach.
  std::filesystem::current_path(before);
  EXPECT_FALSE(tools.HasPhoneticIndex());
  EXPECT_TRUE(tools.FKeyEntities->Empty());
  EXPECT_EQ(synonyms, "Auto\r\n");
}

TEST_F(TextRulesTest, ReplaceRulesWithoutAnEngineAreLoggedAndSkipped) {
  quilltest::LogCapture log;
  TTools tools;
  // Set by hand rather than through LoadTextRules, which would install the engine as well. The
  // same rule works once InstallTextRuleMachines has run.
  tools.FReplaceRules = std::make_unique<TStringList>();
  tools.FReplaceRules->Add("a=b");
  EXPECT_EQ(tools.ApplyReplaceRules("a"), "a");
  EXPECT_EQ(log.Lines().size(), 1u);
  InstallTextRuleMachines();
  EXPECT_EQ(tools.ApplyReplaceRules("a"), "b");
}

TEST_F(TextRulesTest, PhoneticTextSpellsEveryRunOfLettersByItsCode) {
  WriteRuleFile(PhoneticFileName, "sch=S\r\nch=X\r\ne=A\r\nl=L\r\nu=A\r\nt=T\r\n");
  TTools tools;
  LoadTextRules(tools);
  ASSERT_TRUE(tools.HasPhoneticIndex());
  // sch gives S, u gives A, l gives L and e gives A; sch is taken whole although ch has a rule
  // too. Since e and u share the code A, spelling it back gives e for both.
  EXPECT_EQ(tools.FPhoneticIndex->GetCode("Schule"), "SALA");
  EXPECT_EQ(tools.PhoneticText("Schule"), "Schule");  // no book set yet

  GiveBookSet(tools);
  // Schule: SALA spelled sch e l e; T\xFCr: T, then characters without rules vanish;
  // marks, digits and blanks between the runs stay.
  EXPECT_EQ(tools.PhoneticText("Schule, T\xFCr-Test 42!"), "schele, t-tet 42!");
  EXPECT_EQ(tools.PhoneticText(""), "");
}

}  // namespace
