#include "library/served/htmlmarking.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "core/globals.h"
#include "core/options.h"
#include "core/settings.h"
#include "platform/files.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

constexpr TColor kYellow = 0x00FFFF;  // background
constexpr TColor kBlue = 0xFF0000;    // text
const std::string kSpan = "<span style=\"color:#0000ff; background:#ffff00\">";

std::string A(int n) { return "<a name=\"QuillariumMark" + std::to_string(n) + "\"></a>"; }
// The markup of mark n around the text.
std::string M(int n, const std::string& text) { return A(n) + kSpan + text + "</span>"; }
std::string Page(const std::string& body) {
  return "<html><head><title>t</title></head><body>" + body + "</body></html>";
}

// The page with every inserted anchor, span start and span end taken out again; fixtures
// hold none of these themselves.
std::string WithoutMarks(const std::string& marked) {
  static const std::regex inserted(
      "<a name=\"QuillariumMark[0-9]+\"></a>|<span style=\"color:#[0-9a-f]{6}; "
      "background:#[0-9a-f]{6}\">|</span>");
  return std::regex_replace(marked, inserted, "");
}

struct Marked {
  std::string page;
  int count;
};

Marked Mark(const std::string& page, const std::string& words, const TMarkHtmlRules& rules = {}) {
  Marked result{page, 0};
  result.count = MarkHtmlHits(result.page, words, kYellow, kBlue, rules);
  EXPECT_EQ(WithoutMarks(result.page), page) << "bytes of the page changed";
  if (result.count == 0) { EXPECT_EQ(result.page, page); }
  return result;
}

TEST(MarkHtmlHits, MarkupOfAMarkIsAnchorSpanStartAndSpanEnd) {
  EXPECT_EQ(MarkHtmlSpanStart(kYellow, kBlue), kSpan);
  EXPECT_EQ(MarkHtmlAnchor(12), "<a name=\"QuillariumMark12\"></a>");
  Marked m = Mark(Page("Hausbau"), "haus");
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(m.page, Page(M(1, "Haus") + "bau"));
}

TEST(MarkHtmlHits, WholeWordsWidensTheMarkToTheWord) {
  TMarkHtmlRules whole;
  whole.WholeWords = true;
  EXPECT_EQ(Mark(Page("Das Hausbau-Amt"), "haus", whole).page, Page("Das " + M(1, "Hausbau") + "-Amt"));
}

TEST(MarkHtmlHits, WildcardsAskForAWordBoundaryOnTheClosedSide) {
  struct Case {
    const char* word;
    std::string expected;
  };
  const Case cases[] = {
      {"*bau", "Haus" + M(1, "bau") + " Baustelle"},
      {"bau*", "Hausbau " + M(1, "Bau") + "stelle"},
      {"*au*", "H" + M(1, "au") + "sb" + M(2, "au") + " B" + M(3, "au") + "stelle"},
      {"bau", "Haus" + M(1, "bau") + " " + M(2, "Bau") + "stelle"},
      {"ba*u", "Hausbau Baustelle"},  // a "*" inside the word: skipped
      {"*", "Hausbau Baustelle"},
      {"*stelle", "Hausbau Bau" + M(1, "stelle")},  // the end of the body text is a boundary
      {"haus*", M(1, "Haus") + "bau Baustelle"},    // and so is its start
  };
  for (const Case& c : cases) EXPECT_EQ(Mark(Page("Hausbau Baustelle"), c.word).page, Page(c.expected)) << c.word;
}

TEST(MarkHtmlHits, WordsAreSoughtAsThePageWritesThem) {
  // An umlaut is sought as its named reference, without regard to case.
  const std::string page = Page("T&uuml;r und T\xFCr, T&Uuml;R");
  Marked m = Mark(page, "t\xFCr");
  EXPECT_EQ(m.count, 2);
  EXPECT_EQ(m.page, Page(M(1, "T&uuml;r") + " und T\xFCr, " + M(2, "T&Uuml;R")));
  // A field name before ":" is dropped; lines are trimmed; "&" is sought as "&amp;".
  EXPECT_EQ(Mark(Page("Haus &amp; Hof"), "  titel:hof \r\n&").page, Page("Haus " + M(1, "&amp;") + " " + M(2, "Hof")));
}

TEST(MarkHtmlHits, OnlyBodyTextOutsideTagsScriptsAndCommentsIsMarked) {
  const std::string page =
      "<html><head><title>haus</title></head>\r\n"
      "<BODY class=\"haus\"><!-- haus <b> --><p title='haus'>haus</p>"
      "<script type=\"text/javascript\">var haus = 1;</script>"
      "<img alt=\"haus\"><!--> haus</body>haus</html>";
  Marked m = Mark(page, "haus");
  EXPECT_EQ(m.count, 2);
  EXPECT_EQ(m.page,
            "<html><head><title>haus</title></head>\r\n"
            "<BODY class=\"haus\"><!-- haus <b> --><p title='haus'>" +
                M(1, "haus") +
                "</p>"
                "<script type=\"text/javascript\">var haus = 1;</script>"
                "<img alt=\"haus\"><!--> " +
                M(2, "haus") + "</body>haus</html>");
}

TEST(MarkHtmlHits, UnbalancedMarkupIsNoError) {
  // A ">" too many leaves the depth at 0; an unclosed comment hides the rest; no body, no marks.
  EXPECT_EQ(Mark("<body>a > haus</body>", "haus").count, 1);
  EXPECT_EQ(Mark("<body>haus <!-- haus", "haus").count, 1);
  EXPECT_EQ(Mark("<html>haus</html>", "haus").count, 0);
  EXPECT_EQ(Mark("", "haus").count, 0);
  EXPECT_EQ(Mark("<body>haus", "").count, 0);
}

TEST(MarkHtmlHits, WrapElementsAndReferencesSeparateWords) {
  TMarkHtmlRules rules;
  rules.WrapNames = {"&#8203;", "br"};
  // Without the wrap names "Haus<br>bau" is one word for the wildcard test.
  EXPECT_EQ(Mark(Page("Haus<br>bau"), "*haus").count, 0);
  EXPECT_EQ(Mark(Page("Haus<br>bau"), "*haus", rules).page, Page(M(1, "Haus") + "<br>bau"));
  EXPECT_EQ(Mark(Page("Haus<BR/>bau"), "bau*", rules).count, 0);  // the name is "br/"
  // A reference puts its boundary in front of itself.
  EXPECT_EQ(Mark(Page("Haus&#8203;bau"), "*haus", rules).page, Page(M(1, "Haus") + "&#8203;bau"));
  EXPECT_EQ(Mark(Page("Haus&#8203;bau"), "bau*", rules).count, 0);
  // The boundary marker is no character of the page: a word cannot run across it...
  EXPECT_EQ(Mark(Page("ab<br>cd"), "bc", rules).count, 0);
  // ...and whole-word widening stops at it.
  rules.WholeWords = true;
  EXPECT_EQ(Mark(Page("Haus<br>bau"), "au", rules).page, Page(M(1, "Haus") + A(2) + kSpan + "<br>bau</span>"));
}

TEST(MarkHtmlHits, AnchorsAreNumberedInPageOrder) {
  Marked m = Mark(Page("<p>Garten, Haus</p><p>Haus</p>"), "haus\r\ngarten");
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.page, Page("<p>" + M(1, "Garten") + ", " + M(2, "Haus") + A(3) + kSpan + "</p><p>Haus</span></p>"));
  EXPECT_EQ(Mark(Page("nichts davon"), "haus\r\ngarten").count, 0);
}

TEST(MarkHtmlHits, MarksGoDirectlyAfterTheBodyCharacterBeforeThem) {
  EXPECT_EQ(Mark(Page("ein <b>Haus</b> hier"), "haus").page, Page("ein " + A(1) + kSpan + "<b>Haus</span></b> hier"));
  // Before the first body character they go directly in front of it.
  EXPECT_EQ(Mark("<html><body><b>Haus</b></body></html>", "haus").page,
            "<html><body><b>" + M(1, "Haus") + "</b></body></html>");
}

TEST(MarkHtmlHits, EarlierMarksAreNoBoundariesAndCannotBeCrossed) {
  // "hausbau" cannot run across the marks of "haus"; "*bau" sees no boundary before
  // the end marker of "bau".
  EXPECT_EQ(Mark(Page("Hausbau"), "haus\r\nhausbau").page, Page(M(1, "Haus") + "bau"));
  EXPECT_EQ(Mark(Page("Hausbau"), "bau\r\n*bau").count, 1);
  // Whole-word widening walks over earlier marks, so marks nest.
  TMarkHtmlRules whole;
  whole.WholeWords = true;
  EXPECT_EQ(Mark(Page("Hausbau"), "haus\r\nbau", whole).page, Page(A(1) + kSpan + M(2, "Hausbau") + "</span>"));
}

// A served address may repeat a word any number of times: each repeat used to wrap every
// place again, so that a short page grew by megabytes.
TEST(MarkHtmlHits, AWordGivenAgainMarksItsPlacesOnce) {
  const std::string page = Page("Haus am Bach");
  const std::string once = Page("H" + M(1, "a") + "us " + M(2, "a") + "m B" + M(3, "a") + "ch");
  std::string thousands;
  for (int i = 0; i < 4000; ++i) thousands += "a\r\n";
  const struct {
    const char* name;
    std::string words;
  } cases[] = {
      {"the same word", "a\r\na\r\na"},
      {"in other cases and blanks", "a\r\nA\r\n  a \r\ntitel:a"},
      {"with stars that find the same places", "a\r\n*a*\r\n*a*"},
      {"four thousand times", thousands},
  };
  for (const auto& c : cases) {
    const Marked m = Mark(page, c.words);
    EXPECT_EQ(m.count, 3) << c.name;
    EXPECT_EQ(m.page, once) << c.name;
  }
}

TEST(MarkHtmlHits, TheMarksAddAtMostEightTimesThePage) {
  std::string body;
  while (body.size() < 200000) body += "e ";
  const std::string page = Page(body);
  std::string marked = page;
  const int count = MarkHtmlHits(marked, "e", kYellow, kBlue, {});
  EXPECT_GT(count, 10000);
  EXPECT_LT(count, 100000);  // one for every "e" would be 100,000
  EXPECT_LE(marked.size() - page.size(), 8 * page.size());
  // A small page may still grow by a megabyte: every "e" of it is marked.
  const std::string small = Page("e e e e");
  marked = small;
  EXPECT_EQ(MarkHtmlHits(marked, "e", kYellow, kBlue, {}), 4);
}

TEST(MarkHtmlHits, BytesOfThePageStayWhateverTheirCode) {
  const std::string body = std::string("x\xFE") + "bau \x01haus\x02 \xDE" + "bau";
  Marked m = Mark(Page(body), "bau*\r\nhaus");
  // Byte 254 in the page is a boundary; bytes 1 and 2 are ordinary characters.
  EXPECT_EQ(m.page, Page(std::string("x\xFE") + M(1, "bau") + " \x01" + M(2, "haus") + "\x02 \xDE" + "bau"));
  EXPECT_EQ(m.count, 2);
}

class MarkHtmlRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ProgramDir;
    ProgramDir = plat::FromNativePath(quilltest::SubFolder("program"));
  }
  void TearDown() override {
    ProgramDir = saved_;
    GlobalTools = nullptr;
    std::remove((quilltest::SubFolder("program") + "KeyWordWrap.cfg").c_str());
  }
  std::string saved_;
};

TEST_F(MarkHtmlRulesTest, RulesComeFromTheOptionAndTheWrapSection) {
  TMarkHtmlRules none = ReadMarkHtmlRules();
  EXPECT_FALSE(none.WholeWords);
  EXPECT_TRUE(none.WrapNames.empty());

  quilltest::WriteFile(quilltest::SubFolder("program") + "KeyWordWrap.cfg",
                       "[CharWrap]\r\n-=1\r\n[WRAP]\r\nBR=1\r\n&#8211;=1\r\np\r\n");
  TTools tools;
  tools.FOptions.SetValue(Opt::MARKWHOLEWORDS, "1");
  GlobalTools = &tools;
  TMarkHtmlRules rules = ReadMarkHtmlRules();
  EXPECT_TRUE(rules.WholeWords);
  EXPECT_EQ(rules.WrapNames, (std::vector<std::string>{"&#8211;", "br"}));

  std::string page = Page("Haus<br>bau x");
  EXPECT_EQ(MarkHtmlHits(page, "*haus\r\nx", kYellow, kBlue), 2);
  EXPECT_EQ(page, Page(M(1, "Haus") + "<br>bau " + M(2, "x")));

  tools.FOptions.SetValue(Opt::MARKWHOLEWORDS, "0");
  EXPECT_FALSE(ReadMarkHtmlRules().WholeWords);
}

// html5lib judges the marked pages: the text a browser shows is the same, and the anchors
// and spans are where the marks are.
class MarkHtmlParsedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string python : {"/usr/bin/python3", "python3"}) {
      int code = -1;
      quilltest::RunCommand(python + " -c 'import html5lib' 2>/dev/null", &code);
      if (code == 0) {
        python_ = python;
        return;
      }
    }
    GTEST_SKIP() << "python3-html5lib is not installed (scripts/setup installs it)";
  }

  std::string Judge(const std::string& original, const std::string& marked) {
    const std::string folder = quilltest::SubFolder("html5lib");
    quilltest::WriteFile(folder + "judge.py", R"(import sys, html5lib
def parse(name):
    with open(name, 'rb') as f:
        return html5lib.parse(f.read(), treebuilder='etree', namespaceHTMLElements=False,
                              override_encoding='windows-1252')
original, marked = parse(sys.argv[1]), parse(sys.argv[2])
print('same text' if ''.join(original.itertext()) == ''.join(marked.itertext()) else 'text differs')
for e in marked.iter():
    if e.tag == 'a' and (e.get('name') or '').startswith('QuillariumMark'):
        print('anchor', e.get('name'), len(list(e)), e.text)
    if e.tag == 'span' and (e.get('style') or '').startswith('color:'):
        print('span', e.get('style'), ''.join(e.itertext()))
)");
    quilltest::WriteFile(folder + "original.htm", original);
    quilltest::WriteFile(folder + "marked.htm", marked);
    int code = -1;
    std::string out = quilltest::RunCommand("PYTHONIOENCODING=utf-8 " + python_ + " " + folder + "judge.py " + folder +
                                                "original.htm " + folder + "marked.htm 2>&1",
                                            &code);
    EXPECT_EQ(code, 0) << out;
    return out;
  }

  std::string python_;
};

TEST_F(MarkHtmlParsedTest, MarkedPagesParseWithTheirTextUnchanged) {
  const std::string page =
      "<!DOCTYPE html>\r\n<html><head><title>Haus</title>\r\n"
      "<script>if (b > a && haus) { x = 1; }</script></head>\r\n"
      "<body>\r\n<h1>Das Haus</h1>\r\n<!-- Haus -->\r\n"
      "<p>Ein <b>Haus</b> mit Garten &amp; Hof.<br>Hausbau, T&uuml;r</p>\r\n"
      "<table>\r\n<tr><td>Garten</td><td>Haus</td></tr>\r\n</table>\r\n"
      "<ul><li>haus<li>Gartenhaus</ul>\r\n</body>\r\n</html>\r\n";
  Marked m = Mark(page, "haus\r\ngarten\r\nt\xFCr");
  EXPECT_EQ(m.count, 10);
  const std::string out = Judge(page, m.page);
  EXPECT_EQ(out.substr(0, out.find('\n')), "same text");
  // Every anchor is an empty element; the spans that nest well hold their word.
  for (int n = 1; n <= m.count; ++n)
    EXPECT_NE(out.find("anchor QuillariumMark" + std::to_string(n) + " 0 None\n"), std::string::npos) << n << out;
  const std::string style = "span color:#0000ff; background:#ffff00 ";
  EXPECT_NE(out.find(style + "Haus\n"), std::string::npos) << out;
  EXPECT_NE(out.find(style + "T\xC3\xBCr\n"), std::string::npos) << out;  // html5lib prints UTF-8
  EXPECT_NE(out.find(style + "Garten\n"), std::string::npos) << out;
}

TEST_F(MarkHtmlParsedTest, PagesWithMarkerBytesParseAlike) {
  const std::string page = std::string("<html><body><p>\x01haus\x02 \xFEhaus \xDE Haus</p></body></html>");
  Marked m = Mark(page, "haus*");
  EXPECT_EQ(m.count, 2);
  const std::string out = Judge(page, m.page);
  EXPECT_EQ(out.substr(0, out.find('\n')), "same text");
}

}  // namespace

// A page whose text the walk cannot match mark for mark stays as it was.
TEST(MarkHtml, WordOfMarkerByteAddsOnlyWholeMarks) {
  static const char kPage[] =
      "mm\xD4><b</script>\0\x1D"
      "body\x01\0` \0\0\xE2\xD0\xFE"
      "aus\r\n; HoY\0\0\0\0\0\0\0f<br>\xFE\n\n\n\n\n\n\n\n\n\n"
      "of<br>\xFE x+/ht>";
  const std::string page(kPage, sizeof kPage - 1);
  TMarkHtmlRules rules;
  rules.WrapNames = {"&#8203;", "br", "p"};
  std::string marked = page;
  const int count = MarkHtmlHits(marked, "\xFE", 0x00FFFF, 0x0000FF, rules);
  size_t added = 0;
  for (int n = 1; n <= count; ++n)
    added +=
        MarkHtmlAnchor(n).size() + MarkHtmlSpanStart(0x00FFFF, 0x0000FF).size() + std::string(MarkHtmlSpanEnd).size();
  EXPECT_EQ(marked.size(), page.size() + added) << count;
  if (count == 0) { EXPECT_EQ(marked, page); }
}
