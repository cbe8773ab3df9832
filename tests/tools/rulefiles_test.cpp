/*
 * Checks the rule files written beside the program: their exact text, the refusal of rules that
 * would not survive reading, and what the library makes of them once loaded. One small model
 * serves both the byte comparison and the trip through the disk, where WritePublication fills the
 * program folder and LoadTextRules reads it into a TTools. Loading also changes the shared
 * character wrap table, so those tests reset it with InitCharWrapTable before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/globals.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "library/search/docverify.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/synonyms.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace publisher {
namespace {

TRuleFilesModel SampleRules() {
  TRuleFilesModel rules;
  rules.keyEntities = {{"uuml", "ue"}, {"szlig", "ss"}};
  // With these codes "Schule" becomes 3ul0: sch gives 3, e gives 0, and u and l have no rule and
  // stay.
  rules.phonetic = {{"sch", "3"}, {"s", "3"}, {"e", "0"}};
  // A bare character is turned into a blank, while =0 keeps the character as it is; the reading
  // test checks both.
  rules.charWrap = {"-", ".=0"};
  rules.replace = {{"ss", "\xDF"}, {"(\\d+)-(\\d+)", "$1 $2"}};
  rules.wrap = {"&shy;"};
  rules.synonyms = {{"t\xFCr", "Tor, Pforte"}};
  return rules;
}

TEST(PublisherRuleFiles, FormatsByteForByte) {
  const TRuleFilesModel rules = SampleRules();
  EXPECT_EQ(FormatKeyEntities(rules), "uuml=ue\r\nszlig=ss\r\n");
  EXPECT_EQ(FormatPhoneticRules(rules), "sch=3\r\ns=3\r\ne=0\r\n");
  EXPECT_EQ(FormatWordWrapRules(rules),
            "[CharWrap]\r\n-\r\n.=0\r\n\r\n"
            "[Replace]\r\nss=\xDF\r\n(\\d+)-(\\d+)=$1 $2\r\n\r\n"
            "[Wrap]\r\n&shy;\r\n\r\n");
  EXPECT_EQ(FormatSynonyms(rules), "[synonym]\r\nt\xFCr=Tor, Pforte\r\n\r\n");
  // Without rules the section headings are left out too, so the text is empty.
  EXPECT_EQ(FormatWordWrapRules(TRuleFilesModel{}), "");
}

// A program folder gets the character ranking the reader loads at start, in the built-in
// order: rank 1 the no-break space, 47 the blank, 222 the "Z".
TEST(PublisherRuleFiles, AProgramFolderGetsTheCharacterRanking) {
  const std::string ranks = FormatCharRanks();
  EXPECT_EQ(ranks.substr(0, 15), "1=\xA0\r\n2=!\r\n3=\"\r\n");
  EXPECT_NE(ranks.find("\r\n47= \r\n48=\x7F\r\n"), std::string::npos);
  EXPECT_EQ(ranks.substr(ranks.size() - 7), "222=Z\r\n");
  EXPECT_EQ(std::count(ranks.begin(), ranks.end(), '\n'), 222);

  const std::string folder = quilltest::SubFolder("ranked");
  TPublicationModel model;
  // The product configuration is what sets this folder apart from the one below, whose empty model
  // is also written without error but gets no ranking.
  model.productConfig = "[Quillarium]\r\n";
  std::string error;
  ASSERT_TRUE(WritePublication(model, folder, &error)) << error;
  EXPECT_EQ(quilltest::ReadFile(folder + "CharRank.cfg"), ranks);
  // A folder of books alone (no program beside them) gets none.
  const std::string books = quilltest::SubFolder("books");
  ASSERT_TRUE(WritePublication(TPublicationModel{}, books, &error)) << error;
  EXPECT_FALSE(plat::FileExists(books + "CharRank.cfg"));
}

TEST(PublisherRuleFiles, TheReaderReadsWhatWasWritten) {
  InitProgramPaths();
  InitCharWrapTable();
  TPublicationModel model;
  model.rules = SampleRules();
  std::string error;
  ASSERT_TRUE(WritePublication(model, plat::ProgramFolder(), &error)) << error;

  TTools tools;
  LoadTextRules(tools);
  EXPECT_EQ(tools.ExpandKeyEntities("M&uuml;ller"), "Mueller");
  // Two rules act here: ss becomes a sharp s, and the pattern puts a blank between the numbers.
  // The literal is split because the hex escape would otherwise swallow the e that follows, itself
  // a hex digit.
  EXPECT_EQ(tools.ApplyReplaceRules("Strasse 12-14"),
            "Stra\xDF"
            "e 12 14");
  ASSERT_TRUE(tools.HasPhoneticIndex());
  EXPECT_EQ(tools.FPhoneticIndex->GetCode("Schule"), "3ul0");
  EXPECT_EQ(CharWrap('-'), ' ');
  EXPECT_EQ(CharWrap('.'), '.');
  // The rule matches the end of the word, so Haus stays in front of both synonyms; the lines come
  // back sorted, with the term itself among them.
  EXPECT_EQ(TBuildSynonyms().ExpandTerm("Haust\xFCr"), "HausPforte\r\nHausTor\r\nHaust\xFCr\r\n");
  InitCharWrapTable();
}

TEST(PublisherRuleFiles, RefusesWhatTheReaderWouldReadDifferently) {
  const std::vector<void (*)(TRuleFilesModel&)> bad = {
      [](TRuleFilesModel& r) {
        // The line would read a=b=x, which no longer shows where the name ends.
        r.keyEntities = {{"a=b", "x"}};
      },
      [](TRuleFilesModel& r) {
        r.keyEntities = {{"", "x"}};
      },
      [](TRuleFilesModel& r) {
        r.keyEntities = {{"a", "x\ny"}};
      },
      [](TRuleFilesModel& r) {
        r.phonetic = {{"", "1"}};
      },
      [](TRuleFilesModel& r) { r.charWrap = {";"}; },
      [](TRuleFilesModel& r) { r.charWrap = {" -"}; },
      [](TRuleFilesModel& r) { r.charWrap = {"=1"}; },
      [](TRuleFilesModel& r) {
        r.replace = {{"a=b", "c"}};
      },
      [](TRuleFilesModel& r) {
        r.replace = {{"a", "c "}};
      },
      [](TRuleFilesModel& r) {
        r.replace = {{"[x]", "c"}};
      },
      [](TRuleFilesModel& r) {
        r.synonyms = {{"; x", "y"}};
      },
      [](TRuleFilesModel& r) {
        r.synonymSection = "a]b", r.synonyms = {{"x", "y"}};
      },
  };
  // Each case starts from an empty model, so the one rule it sets is the only ground for the
  // exception.
  for (size_t i = 0; i < bad.size(); ++i) {
    TRuleFilesModel rules;
    bad[i](rules);
    std::string error;
    EXPECT_THROW(WriteRuleFiles(rules, quilltest::SubFolder("bad"), &error), std::invalid_argument) << i;
  }
}

TEST(PublisherRuleFiles, TheDemoShipsLetterEntitiesAndKeepsUmlautsInWords) {
  InitProgramPaths();
  InitCharWrapTable();
  std::string error;
  ASSERT_TRUE(WritePublication(DemoPublication(), plat::ProgramFolder(), &error)) << error;
  TTools tools;
  LoadTextRules(tools);
  // The capital entity &Uuml; expands to the small letter, FC and not DC.
  EXPECT_EQ(tools.ExpandKeyEntities("&Uuml;bersicht Gr&ouml;&szlig;en"),
            "\xFC"
            "bersicht Gr\xF6\xDF"
            "en");
  // The hyphen becomes a blank, but the umlaut and the sharp s do not split the word.
  EXPECT_EQ(MapSeparatorsOutsideEntities("Gr\xF6\xDF"
                                         "en-Ma\xDF"
                                         "e"),
            "Gr\xF6\xDF"
            "en Ma\xDF"
            "e");
  InitCharWrapTable();
}

}  // namespace
}  // namespace publisher
