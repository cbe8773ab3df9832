#include "library/textanalysis/wordwrap.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/environment.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

std::string W(std::string_view utf8) { return plat::Utf8ToCp1252(utf8); }

std::vector<std::string> Words(std::string_view text) {
  std::string mapped(text);
  for (char& c : mapped) c = static_cast<char>(CharWrap(static_cast<unsigned char>(c)));
  return SplitSkippingEmpty(mapped, ' ');
}
using V = std::vector<std::string>;

class CharWrapTest : public ::testing::Test {
 protected:
  void SetUp() override { InitCharWrapTable(); }
  void TearDown() override { InitCharWrapTable(); }
};

TEST_F(CharWrapTest, DefaultTableSeparatesControlsBlanksAndTheListedMarks) {
  const std::string separators = " \"():;=?[]|";
  for (int c = 0; c < 256; ++c) {
    const bool separator = (c >= 1 && c <= 13) || separators.find(static_cast<char>(c)) != std::string::npos;
    const int expected = c == 0 ? 0 : separator ? ' ' : c;
    EXPECT_EQ(CharWrap(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST_F(CharWrapTest, WithoutASectionOnlyDigitsAsciiLettersAndUnderscoreStayInWords) {
  LoadCharWrapTable(plat::ProgramFolder() + WordWrapFileName, "");  // no such file
  EXPECT_EQ(Words(W("Haus-Tür")), (V{"Haus", "T", "r"}));
  EXPECT_EQ(Words("a_1.b9"), (V{"a_1", "b9"}));
  for (int c = 1; c < 256; ++c) {
    const bool word = std::isalnum(c) || c == '_';
    EXPECT_EQ(CharWrap(static_cast<unsigned char>(c)), word ? c : ' ') << c;
  }
}

TEST_F(CharWrapTest, SectionLinesOnlyAddSeparators) {
  LoadCharWrapTable("", "[CharWrap]\r\n-=1\r\n");
  EXPECT_EQ(Words(W("Haus-Tür")), (V{"Haus", W("Tür")}));

  InitCharWrapTable();
  LoadCharWrapTable("",
                    "[charwrap]\n"
                    ".=0\n"    // another flag: nothing
                    "  /  \n"  // no flag: 1; trimmed
                    "+ = 1\n"  // trimmed key and flag
                    "ab=1\n"   // the first character counts
                    "=1\n"     // no key
                    "(=0\n");  // cannot make a separator a word character
  EXPECT_EQ(Words("x.y/z+w(v)abc bcd"), (V{"x.y", "z", "w", "v", "bc", "bcd"}));
  EXPECT_EQ(CharWrap('.'), '.');
  EXPECT_EQ(CharWrap('('), ' ');
  EXPECT_EQ(CharWrap(0xFC), 0xFC);  // the section exists, so umlauts stay letters
}

TEST_F(CharWrapTest, TheTextWinsOverTheFileAndTheFileIsReadWithoutIt) {
  const std::string file = plat::ProgramFolder() + WordWrapFileName;
  quilltest::WriteFile(file, "[CharWrap]\r\n#\r\n[Replace]\r\nss=\xDF\r\n");
  LoadCharWrapTable(file, "[CharWrap]\r\n%\r\n");
  EXPECT_EQ(CharWrap('%'), ' ');
  EXPECT_EQ(CharWrap('#'), '#');
  LoadCharWrapTable(file, "");
  EXPECT_EQ(CharWrap('#'), ' ');

  TStringList rules;
  rules.Add("old");
  LoadReplaceRules(&rules, file, "");
  EXPECT_EQ(rules.Text(), "ss=\xDF\r\n");
  LoadReplaceRules(nullptr, file, "");  // no list: nothing to fill
}

TEST(ReplaceRules, LoadKeepsFileOrderAndSplitsAtTheFirstEquals) {
  TStringList rules;
  LoadReplaceRules(&rules, "",
                   "[Wrap]\nx=y\n"
                   "[Replace]\n"
                   "; a comment\n"
                   "zz=z\n"
                   "a=b=c\n"
                   " (\\d+) = #$1 \n"
                   "[Merge]\nm=n\n");
  EXPECT_EQ(rules.Text(), "zz=z\r\na=b=c\r\n(\\d+)=#$1\r\n");
  EXPECT_EQ(ApplyReplaceRules(rules, "azz 12"), "b=cz #12");
}

struct TReplaceCase {
  std::vector<std::string> rules;
  std::string text;
  std::string expected;
};

TEST(ReplaceRules, RewriteAsTheRuleDialectDoes) {
  const TReplaceCase cases[] = {
      {{"ss=\xDF"},
       "Strasse",
       "Stra\xDF"
       "e"},
      // Rules run in order: the second sees the first one's result.
      {{"a=b", "b=c"}, "ab", "cc"},
      {{"b=c", "a=b"}, "ab", "bc"},
      // Groups: $n, ${n}, $& and ${}; unknown or unset groups insert nothing.
      {{"(\\w+)-(\\w+)=$2 $1"}, "ab-cd ef-gh", "cd ab gh ef"},
      {{"(b)=${1}1"}, "abc", "ab1c"},
      {{"b+=<$&>"}, "abbc", "a<bb>c"},
      {{"b=<${}>"}, "abc", "a<b>c"},
      {{"(b)|(x)=[$2$9$12]"}, "abc", "a[]c"},
      {{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)=$11$10"}, "abcdefghijk", "kj"},
      // "\" quotes the next character; a "$" without a group name is itself.
      {{"b=\\$1\\\\"}, "abc", "a$1\\c"},
      {{"b=$ ${1 $x"}, "abc", "a$ ${1 $xc"},
      // An empty match moves on by one character; "." matches line ends; "$" is the end only.
      {{"x*=-"}, "abc", "-a-b-c-"},
      {{".=x"}, "a\nb", "xxx"},
      {{"b$=X"}, "ab\n", "ab\n"},
      {{"b$=X"}, "ab", "aX"},
      // Greedy and lazy repeats; character classes over Windows-1252 bytes.
      {{"a.*b=X"}, "aXbYb", "X"},
      {{"a.*?b=X"}, "aXbYb", "XYb"},
      {{"[\xE4\xF6\xFC]=_"}, "T\xFCr \xD6l", "T_r \xD6l"},
      {{"\xFC=ue"}, "T\xFCr", "Tuer"},
      // Case: exact by default; "(?i)" folds Windows-1252 letters; the classes stay ASCII.
      {{"\xE4=x"}, "\xC4\xE4", "\xC4x"},
      {{"(?i)\xE4=x"}, "\xC4\xE4", "xx"},
      {{"(?i)[a\xFF]=x"}, "A\x9F\xFF", "xxx"},
      {{"(?i)\xDF=x"}, "\xDFs", "xs"},
      {{"\\w=x"}, "a\xE4_", "x\xE4x"},
      {{"[[:alpha:]]=x"}, "a\xE4", "x\xE4"},
      // Bytes stay bytes: a pattern cannot switch to UTF-8.
      {{"(*UTF)\xC3=x", "\xC3=y"}, "\xC3\xA4", "y\xA4"},
      // Lines that are no rules and patterns that do not compile leave the text alone.
      {{"no rule here", "(=x", "=y", "u=v"}, "(u)", "(v)"},
      // Blank texts are returned as they are.
      {{"^=x"}, "", ""},
      {{"^=x", " =y"}, "  \t", "  \t"},
  };
  for (const auto& c : cases) {
    TStringList rules;
    for (const auto& rule : c.rules) rules.Add(rule);
    EXPECT_EQ(ApplyReplaceRules(rules, c.text), c.expected) << rules.Text() << " on " << c.text;
  }
}

TEST(ReplaceRules, ABadPatternIsLoggedOnce) {
  quilltest::LogCapture log;
  TStringList rules;
  rules.Add("(ab=x");
  rules.Add("b=c");
  EXPECT_EQ(ApplyReplaceRules(rules, "ab"), "ac");
  EXPECT_EQ(ApplyReplaceRules(rules, "abb"), "acc");
  auto errors = std::count_if(log.Lines().begin(), log.Lines().end(),
                              [](const std::string& line) { return line.find("(ab") != std::string::npos; });
  EXPECT_EQ(errors, 1);
}

TEST(ReplaceRules, CatastrophicBacktrackingStopsAtTheMatchLimit) {
  quilltest::LogCapture log;
  TStringList rules;
  rules.Add("(a+)+$=x");  // exponential on a run of a's that does not end the text
  rules.Add("!=?");
  const std::string text = std::string(40, 'a') + "!";
  EXPECT_EQ(ApplyReplaceRules(rules, text), std::string(40, 'a') + "?");
  ASSERT_FALSE(log.Lines().empty());
  const std::string& line = log.Lines().front();
  EXPECT_NE(line.find("(a+)+$"), std::string::npos) << line;
  EXPECT_NE(line.find("match limit"), std::string::npos) << line;
}

TEST(ReplaceRules, TextsAndResultsBeyondTheLimitAreLeftAsTheyAre) {
  quilltest::LogCapture log;
  TStringList rules;
  rules.Add("a=b");
  const std::string huge(kMaxReplaceText + 1, 'a');
  EXPECT_EQ(ApplyReplaceRules(rules, huge), huge);
  ASSERT_EQ(log.Lines().size(), 1u);

  TStringList growing;
  growing.Add("a=aaaa");
  growing.Add("b=c");
  const std::string text = std::string(kMaxReplaceText / 2, 'a') + "b";
  EXPECT_EQ(ApplyReplaceRules(growing, text), std::string(kMaxReplaceText / 2, 'a') + "c");
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines().back().find("rule a skipped"), std::string::npos) << log.Lines().back();
}

}  // namespace
