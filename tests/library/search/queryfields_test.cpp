// Search-form field templates expanded into query text.
#include "library/search/queryfields.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/globals.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/textrules.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "publisher/indexconfig.h"
#include "support/test_support.h"

namespace {

struct Case {
  const char* fieldTemplate;
  const char* text;
  TQueryFieldSwitches switches;
  const char* expected;
};

std::string Expand(const std::string& fieldTemplate, const std::string& text, const TQueryFieldSwitches& s = {}) {
  std::string query = "stale";
  ExpandQueryFields(fieldTemplate, text, s.TitleField, s.Phonetic, s.RightTruncation, s.Fragment, s.UseEmptyFields,
                    query);
  return query;
}

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.fieldTemplate, c.text, c.switches), c.expected)
        << "template [" << c.fieldTemplate << "] text [" << c.text << "]";
  }
}

constexpr TQueryFieldSwitches kNone{};
constexpr TQueryFieldSwitches kTitle{.TitleField = true};
constexpr TQueryFieldSwitches kTrunc{.RightTruncation = true};
constexpr TQueryFieldSwitches kFragment{.Fragment = true};
constexpr TQueryFieldSwitches kEmpty{.UseEmptyFields = true};

// Without a settings object only "qlidx" and "volltext" are word indexes; "titel" is a key field.
TEST(QueryFields, TermsOperatorsAndBrackets) {
  ExpectCases({
      // One line stays as the output is, blanks around it; several get brackets.
      {"titel:%TEXT%", "Haus UND Baum", kNone, "(titel:Haus  UND titel:Baum)"},
      {"%TEXT%", "Haus Baum", kNone, " qlidx:\"Haus Baum\" "},
      {"%TEXT%", "Haus Baum", kTrunc, " qlidx:\"Haus Baum*\" "},
      {"%TEXT%", "Haus", kTrunc, " qlidx:Haus* "},
      {"%TEXT%", "Haus", kFragment, " qlidx:*Haus* "},
      {"%TEXT%", "Haus", kTitle, " title:Haus "},
      {"VOLLTEXT:%TEXT%", "Haus", kNone, " VOLLTEXT:Haus "},
      {"%PHONETICDOUBLETEXT%", "Haus", kNone, " qlidx:*Haus* "},
      {"titel:x%TEXT%", "Haus", kNone, " titel:xHaus "},
      // Typed quotes go; a term with a blank is quoted again.
      {"%TEXT%", "\"Haus\"", kNone, " qlidx:Haus "},
      {"%TEXT%", " \"Haus Baum\" ", kNone, " qlidx:\"Haus Baum\" "},
      // Operator words in any case, only between blanks; brackets are lines of their own.
      {"%TEXT%", "(haus oder baum) nicht dach", kNone, "(( qlidx:haus  ODER qlidx:baum  )  NICHT qlidx:dach)"},
      {"%TEXT%", "Haus nahe Baum", kNone, "(qlidx:Haus  NAHE qlidx:Baum)"},
      {"%TEXT%", "Haus und", kNone, " qlidx:\"Haus und\" "},
      {"%TEXT%", "Sound Undank", kNone, " qlidx:\"Sound Undank\" "},
      {"%TEXT%", "a UND UND b", kNone, "(qlidx:a  UND  UND qlidx:b)"},
      // Terms one after the other are joined by ODER.
      {"%TEXT%", "Haus\r\nBaum", kNone, "(qlidx:Haus ODER qlidx:Baum)"},
  });
}

TEST(QueryFields, RegisterReferencesInKeyFields) {
  const std::string first = "#idxkey#0000001000000002Haus am See##";
  const std::string second = "#idxkey#0000002000000001Baum##";
  // Each reference starts a line of a key field and keeps its form: no wildcards, no quotes.
  EXPECT_EQ(Expand("stichwort:%TEXT%", first + second, kFragment),
            "(stichwort:" + first + " ODER stichwort:" + second + ")");
  // A reference at the start opens an empty line before it: two lines, so brackets.
  EXPECT_EQ(Expand("stichwort:%TEXT%", first, kTrunc), "(stichwort:" + first + ")");
  // Text before a reference is a term of its own.
  EXPECT_EQ(Expand("stichwort:%TEXT%", "See" + second), "(stichwort:See ODER stichwort:" + second + ")");
  // A word field does not cut there.
  EXPECT_EQ(Expand("%TEXT%", "See" + second), " qlidx:See" + second + " ");
}

TEST(QueryFields, TemplatesTokensAndPercentPairs) {
  ExpectCases({
      // Several tokens, bounded by blanks, brackets and "+".
      {"titel:%TEXT% UND (%TEXT% ODER autor:%TEXT%)", "Haus", kNone,
       " titel:Haus  UND ( qlidx:Haus  ODER  autor:Haus )"},
      {"%TEXT%+titel:%TEXT%", "Haus", kNone, " qlidx:Haus + titel:Haus "},
      // Apostrophes go before anything else.
      {"'titel:%TEXT%'", "Haus", kNone, " titel:Haus "},
      // Without a token: pairs of "%" vanish with what they enclose, a lone "%" stays.
      {"'a' %x% b %", "Haus", kNone, "a  b %"},
      {"a %%b", "Haus", kNone, "a b"},
      {"50%", "Haus", kNone, "50%"},
      {"%7%", "Haus", kNone, ""},
      // A "%" in the typed text is not taken for a token number.
      {"%TEXT% %TEXT%", "%1%", kNone, " qlidx:%1%   qlidx:%1% "},
      {"%TEXT%", "50%", kNone, " qlidx:50% "},
  });
}

TEST(QueryFields, EmptyTextAndEmptyTemplate) {
  ExpectCases({
      {"%TEXT%", "", kNone, ""},
      {"%TEXT%", "", kEmpty, "qlidx:"},
      {"titel:%TEXT% UND %TEXT%", "", {.TitleField = true, .UseEmptyFields = true}, "titel: UND title:"},
      {"", "", kEmpty, ""},
      {"''", "", kEmpty, ""},
      {"", "Haus", kNone, ""},
      {"fest", "", kEmpty, "fest"},
  });
}

// A publication whose configuration names a word index and a register.
class QueryFieldsWithIndexes : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    quilltest::WriteFile(plat::ProgramFolder() + "KeyPhonetic.cfg", "sch=S\r\nch=X\r\ne=A\r\nl=L\r\nu=A\r\nt=T\r\n");
    tools.FProgramDir = ProgramDir;  // the fixture's settings object is made before the paths
    LoadTextRules(tools);
    root = quilltest::SubFolder("pub");
    WriteConfig("3");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    GlobalTools = &tools;
  }
  void TearDown() override {
    GlobalTools = nullptr;
    SetTextRuleMachines(nullptr);
  }
  void WriteConfig(const std::string& schlagwortType) {
    using publisher::TConfiguredIndex;
    const std::vector<TConfiguredIndex> indexes = {
        {"1", "schlagwort", "Schlagworte", {{"mainbook", "schlagwort", schlagwortType, "10"}}},
        {"2", "stichwort", "Stichwortverzeichnis", {{"mainbook", "stichwort", "1", "10"}}},
    };
    ASSERT_TRUE(
        plat::WriteFileAtomic(root + "Quillarium.cfg", "[Quillarium]\r\n" + publisher::FormatIndexConfig(indexes)));
  }

  TTools tools;
  std::string root;
};

TEST_F(QueryFieldsWithIndexes, ConfiguredWordIndexesAreWordFields) {
  for (const char* field : {"qlidx", "QLIDX", "volltext", "Volltext", "schlagwort"})
    EXPECT_TRUE(IsWordIndexField(field)) << field;
  // The configured name is matched exactly.
  for (const char* field : {"Schlagwort", "stichwort", "title", "", "rqlidx"})
    EXPECT_FALSE(IsWordIndexField(field)) << field;

  const std::string reference = "#idxkey#0000001000000001Baum##";
  EXPECT_EQ(Expand("schlagwort:%TEXT%", "See" + reference), " schlagwort:See" + reference + " ");
  EXPECT_EQ(Expand("stichwort:%TEXT%", "See" + reference), "(stichwort:See ODER stichwort:" + reference + ")");
}

TEST_F(QueryFieldsWithIndexes, PhoneticTokensOfWordFields) {
  const TQueryFieldSwitches phonetic{.Phonetic = true};
  ExpectCases({
      {"%PHONETICTEXT%", "Schule UND Test", phonetic, "(qlidx:schele  UND qlidx:tet)"},
      {"%PHONETICTEXT%", "Schule UND Test", kNone, "(qlidx:Schule  UND qlidx:Test)"},
      {"%PHONETICDOUBLETEXT%", "Schule", phonetic, " qlidx:*schele* "},
      {"schlagwort:%PHONETICTEXT%", "Schule", phonetic, " schlagwort:schele "},
      // Only "%PHON" tokens, only word fields.
      {"%TEXT%", "Schule", phonetic, " qlidx:Schule "},
      {"stichwort:%PHONETICTEXT%", "Schule", phonetic, " stichwort:Schule "},
  });
}

// Forms may be expanded on the server's request threads while the configuration changes.
TEST_F(QueryFieldsWithIndexes, ExpandsOnSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string query = Expand("stichwort:%TEXT%", "Haus UND Baum");
        if (query != "(stichwort:Haus  UND stichwort:Baum)") ++wrong[t];
        IsWordIndexField("schlagwort");
      }
    });
  }
  for (int i = 0; i < 20; ++i) WriteConfig(i % 2 ? "3" : "1");
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

}  // namespace
