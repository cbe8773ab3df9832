/*
 * Checks the table OptionDefaults and how ApplyOptionDefaults merges it into the stored list
 * FOptions. Stored values stay and gaps are filled, unless the stored version is old, in which
 * case the whole list is rebuilt. Each test gets its own TTools from the fixture, so changes to
 * FOptions do not carry over. The last test checks IsProgramOption, which needs no settings
 * object.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/options.h"
#include "core/programstart.h"
#include "core/settings.h"

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitProgramPaths(); }
  TTools tools;
};

TEST_F(OptionsTest, TheTableHoldsEachOptionOnce) {
  std::set<std::string> names;
  int empty = 0;
  for (const auto& option : OptionDefaults) {
    // insert reports false in second for a name already in the set, so a duplicate row is named in
    // the failure.
    EXPECT_TRUE(names.insert(std::string(option.name)).second) << option.name;
    empty += option.value.empty();
  }
  EXPECT_EQ(names.size(), 100u);
  EXPECT_EQ(empty, 12);
  EXPECT_EQ(OptionDefaults.front().name, "SHOWSEARCHMINWARNING");
  EXPECT_EQ(OptionDefaults.back().name, "NEWSEARCHTECH");
}

TEST_F(OptionsTest, FirstStartGetsEveryNonEmptyDefault) {
  // A new TTools already holds this one line. It is cleared so that the count below comes from
  // ApplyOptionDefaults alone.
  EXPECT_EQ(tools.FOptions.Text(), "WILDCARDS=*\r\n");
  tools.FOptions.Clear();
  tools.ApplyOptionDefaults();
  // 100 table rows less the 12 empty ones make 88, and the FIXOPTIONVERSION line in front makes
  // 89. Adding a row or emptying a default changes this number and the ones in the tests around
  // it.
  EXPECT_EQ(tools.FOptions.Count(), 89);
  EXPECT_EQ(tools.FOptions[0], "FIXOPTIONVERSION=1");
  EXPECT_EQ(tools.FOptions[1], "SHOWSEARCHMINWARNING=0");
  EXPECT_EQ(tools.FOptions.Values("searchmerge"), "ODER");
  EXPECT_EQ(tools.FOptions.Values("PRINTENDLESSSTYLESHEET"), "combine.qls");
  EXPECT_EQ(tools.FOptions.Values("7Q7LEXIKON"), "");
  // Values gives an empty text for an absent name as well, so only a negative index shows that no
  // line was stored.
  EXPECT_LT(tools.FOptions.IndexOfName(Opt::STARTLAYOUT), 0);
  EXPECT_LT(tools.FOptions.IndexOfName(Opt::LANGUAGE), 0);
}

TEST_F(OptionsTest, StoredValuesStayUnlessTheVersionIsOld) {
  // SHOWHINT has the default 1 and LANGUAGE has none stored. A kept list therefore shows 0 and en,
  // and a reset one shows 1 and nothing.
  struct Case {
    const char* stored;
    const char* showHint;  // after ApplyOptionDefaults
    const char* language;
  } cases[] = {
      {"SHOWHINT=0\r\nLANGUAGE=en\r\n", "0", "en"},                        // no version: only gaps filled
      {"showhint=0\r\nLANGUAGE=en\r\n", "0", "en"},                        // names ignore case
      {"FIXOPTIONVERSION=0\r\nSHOWHINT=0\r\nLANGUAGE=en\r\n", "1", ""},    // old version: all reset
      {"FIXOPTIONVERSION=abc\r\nSHOWHINT=0\r\nLANGUAGE=en\r\n", "1", ""},  // no number counts as 0
      {"FIXOPTIONVERSION=\r\nSHOWHINT=0\r\nLANGUAGE=en\r\n", "1", ""},     // so does an empty value
      {"FIXOPTIONVERSION=2\r\nSHOWHINT=0\r\nLANGUAGE=en\r\n", "0", "en"},
  };
  for (const auto& c : cases) {
    tools.FOptions.SetText(c.stored);
    tools.ApplyOptionDefaults();
    EXPECT_EQ(tools.FOptions.Values("SHOWHINT"), c.showHint) << c.stored;
    EXPECT_EQ(tools.FOptions.Values("LANGUAGE"), c.language) << c.stored;
    // The version ends as 1 in each case, even where 2 was stored and the other values were kept.
    EXPECT_EQ(tools.FOptions.Values("FIXOPTIONVERSION"), "1") << c.stored;
    EXPECT_EQ(tools.FOptions.Values("MAXPRIORLIST"), "15") << c.stored;
    // A LANGUAGE line that survives is one more than the 89 default lines, hence 90.
    EXPECT_EQ(tools.FOptions.Count(), c.language[0] ? 90 : 89) << c.stored;
  }
}

// The defaults the renderer, browser, layout engine, shell, panes and output rely on.
TEST_F(OptionsTest, DefaultsOtherLayersRelyOn) {
  tools.ApplyOptionDefaults();
  // The names are lookup keys and must be spelled as stored, REGSITERSEARCHPATH included: an
  // unknown name reads as empty and misses its expected value.
  const std::pair<const char*, const char*> expected[] = {
      {"PRINTLANDSCAPETABLE", "1"},
      {"PRINTTABLEWRAP", "0"},
      {"PRINTSKALETABLE", "1"},
      {"PRINTSKALETABLEMIN", "2"},
      {"DYNTABLEAFTERROW", "0"},
      {"SCROLLTOFIRSTKEY", "1"},
      {"USEPDFFORM", "0"},
      {"SCOMBOSELECTONDEL", "1"},
      {"BROWSERSEARCHRESULTS", "10"},
      {"WORDWRAP", "-"},
      {"UNDERLINELINKS", ""},
      {"BROWSERCLEARJOB", ""},
      {"NEWSEARCHTECH", "0"},
      {"SEARCHMERGE", "ODER"},
      {"USEEMPTYSEARCHFIELDS", "0"},
      {"SEARCHRIGHTTRUNK", "0"},
      {"WILDCARDS", "*"},
      {"DEEPPHONSEARCH", "1"},
      {"SEARCHNAHEWIDTHDIFFUSE", "1"},
      {"SHOWEMPTYSEARCHWARNING", "0"},
      {"SEARCHMINWARNING", "1"},
      {"SEARCHMAXWARNING", "100"},
      {"CLEARBROWSERSEARCH", "1"},
      {"HISTORIEPOSFORMAINVIEW", ""},
      {"SHOWIDXSELECTWINDOW", "1"},
      {"ANKERINHISTORIE", "1"},
      {"MAXPRIORLIST", "15"},
      {"NOTETEXTINMARKTOCICON", ""},
      {"MARKNAVIGATEONSEL", "1"},
      {"FIXFILTER", ""},
      {"REGSITERSEARCHPATH", "1"},
      {"REGSITERSEARCHNRSORTWORD", "1"},
      {"REGSITERSEARCHWARNING", "1"},
      {"SEARCHREGISTERONCHANGE", "1"},
      {"DYNAMICREGISTER", "1"},
      {"PRINTFONTSIZE", ""},
      {"PRINTENDLESSSTYLESHEET", "combine.qls"},
      {"SHOWSEARCHRESULT", "1"},
      {"STARTPROGRAMONEXIT", ""},
      {"REGSITERSEARCHDEEP", ""},
      {"REGISTERSEARCHBEHIND", ""},
      {"RTFIMAGESASJPG", ""},
  };
  // An expected empty value passes whether the option is absent or stored empty.
  for (const auto& [name, value] : expected) EXPECT_EQ(tools.FOptions.Values(name), value) << name;
}

}  // namespace

namespace {

// Case is ignored here too. LANGUAGE may stand in the option list and still is no program option.
TEST(Options, ProgramOptions) {
  for (const char* name : {"STARTPROGRAMONEXIT", "startprogramonexit", "7Q7LEXIKON"})
    EXPECT_TRUE(IsProgramOption(name));
  for (const char* name : {"STARTLAYOUT", "LANGUAGE", ""}) EXPECT_FALSE(IsProgramOption(name));
}

}  // namespace
