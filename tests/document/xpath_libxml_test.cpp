// The part of the subset that is XPath 1.0, checked against libxml2 (xmllint --xpath) on the
// same trees written as XML files. The subset's own rules are left out here and pinned down
// in the other XPath tests: a leading "/" is relative and "//" has its own start rule, names
// ignore case, the comma is a blank, "=" keeps the left value and node sets compare by text,
// position() counts same-name siblings while last() counts all, translate() and substring()
// take literal arguments, the text of an element is its direct text only, any value a
// predicate pushes makes it hold (so [not(x)] always holds: functions are compared with true()
// here), count(*) is not accepted, and results keep the walk's order and duplicates (reverse
// axes list the nearest node first).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xpath_fixture.h"

namespace {

using xpathtest::BuildTree;
using xpathtest::SerializedLines;

constexpr const char* kSections =
    "<FILE>"
    "<SECTION ID=\"s1\" TYPE=\"note\"><TITLE>Intro</TITLE><P ID=\"p1\" CLASS=\"body\">alpha one</P>"
    "<P ID=\"p2\">beta two</P><LIST><LI>x</LI><LI>y</LI><LI>z</LI></LIST></SECTION>"
    "<SECTION ID=\"s2\"><TITLE>Main part</TITLE><P ID=\"p3\" CLASS=\"body\">gamma</P>"
    "<SECTION ID=\"s3\"><TITLE>Inner</TITLE><P ID=\"p4\">delta</P><BR/></SECTION></SECTION>"
    "</FILE>";

constexpr const char* kTable =
    "<FILE><TABLE><TR ID=\"r1\"><TD>3</TD><TD>4.5</TD></TR><TR ID=\"r2\"><TD>10</TD><TD>-2</TD></TR>"
    "<TR ID=\"r3\"><TD>7</TD></TR></TABLE></FILE>";

struct Case {
  const char* expression;
  bool sameOrder;  // false: the subset lists a reverse axis nearest first, libxml2 in document order
};

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void CrossCheck(const char* xml, const char* fileName, std::initializer_list<Case> cases) {
  ASSERT_TRUE(quilltest::HaveProgram("xmllint")) << "libxml2-utils is needed for this check";
  const std::string path = quilltest::TestFolder() + fileName;
  quilltest::WriteFile(path, xml);
  auto root = BuildTree(xml);
  for (const Case& c : cases) {
    int exitCode = -1;
    const std::string out = quilltest::RunCommand(
        "xmllint --xpath " + ShellQuote(c.expression) + " " + ShellQuote(path) + " 2>/dev/null", &exitCode);
    ASSERT_TRUE(exitCode == 0 || exitCode == 10) << c.expression << ": xmllint failed with " << exitCode;
    std::vector<std::string> expected = exitCode == 10 ? std::vector<std::string>() : Lines(out);

    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.Select(root.get(), elements, c.expression, attributes);
    std::vector<std::string> ours = SerializedLines(elements, attributes);
    if (!c.sameOrder) {
      std::sort(expected.begin(), expected.end());
      std::sort(ours.begin(), ours.end());
    }
    EXPECT_EQ(ours, expected) << c.expression;
  }
}

TEST(XPathAgainstLibxml2, StepsAndAxes) {
  CrossCheck(kSections, "sections.xml",
             {
                 {"FILE", true},
                 {"FILE/SECTION", true},
                 {"FILE/SECTION/P", true},
                 {"FILE/SECTION/*", true},
                 {"FILE/SECTION/TITLE/text()", true},
                 {"FILE/SECTION/SECTION/TITLE", true},
                 {"FILE//P", true},
                 {"FILE/SECTION//TITLE", true},
                 {"//P", true},
                 {"//BR", true},
                 {"//NOTHING", true},
                 {"//text()", true},
                 {"//P/@ID", true},
                 {"//@ID", true},
                 {"//@CLASS", true},
                 {"//SECTION/@*", true},
                 {"FILE/SECTION/@ID", true},
                 {"//TITLE/..", true},
                 {"//TITLE/parent::SECTION", true},
                 {"//LI[2]/following-sibling::LI", true},
                 {"//P[@ID='p2']/following::P", true},
                 {"//P[@ID='p3']/preceding::P", true},
                 {"//LI[3]/preceding-sibling::LI", false},
                 {"//P[@ID='p4']/ancestor::SECTION", false},
                 {"//SECTION/child::TITLE", true},
                 {"//SECTION[@ID='s2']/descendant::P", true},
                 {"//LIST/self::LIST", true},
             });
}

TEST(XPathAgainstLibxml2, PredicatesAndFunctions) {
  CrossCheck(kSections, "sections.xml",
             {
                 {"//P[2]", true},
                 {"//LI[1]", true},
                 {"//LI[3]", true},
                 {"//LI[4]", true},
                 {"FILE/SECTION[2]/P", true},
                 {"//LI[position() = 2]", true},
                 {"//P[@CLASS='body']", true},
                 {"//P[@ID!='p1']", true},
                 {"//P[@ID='p2']/text()", true},
                 {"//SECTION[@TYPE='note']/TITLE", true},
                 {"//P[@ID='p1' or @ID='p3']", true},
                 {"//P[@ID='p1' and @CLASS='body']", true},
                 {"//P[@ID='p2' and @CLASS='body']", true},
                 {"//P[not(@CLASS) = true()]", true},
                 {"//SECTION[P/@CLASS='body']/@ID", true},
                 {"//SECTION[TITLE='Intro']", true},
                 {"//LI[. = 'y']", true},
                 {"//*[@ID='p3']", true},
                 {"//SECTION[count(P) = 2]", true},
                 {"//SECTION[count(P) = 1]/@ID", true},
                 {"//SECTION[count(TITLE) = 1]", true},
                 {"//P[contains(., 'two') = true()]", true},
                 {"//P[contains(@ID, '3') = true()]", true},
                 {"//TITLE[starts-with(., 'Main') = true()]", true},
                 {"//P[substring(., 1, 4) = 'beta']", true},
                 {"//P[substring(., 3) = 'mma']", true},
                 {"//P[substring-before(., ' ') = 'alpha']", true},
                 {"//P[substring-after(., ' ') = 'two']", true},
                 {"//P[string-length(.) = 5]", true},
                 {"//P[normalize-space(.) = 'alpha one']", true},
                 {"//P[concat(@ID, '-', .) = 'p3-gamma']", true},
                 {"//TITLE[boolean(../P) = true()]", true},
                 {"//SECTION[boolean(BR) = true()]", true},
             });
}

TEST(XPathAgainstLibxml2, Numbers) {
  CrossCheck(kTable, "table.xml",
             {
                 {"//TR[sum(TD) > 7]", true},
                 {"//TR[sum(TD) >= 8]/@ID", true},
                 {"//TR[sum(TD) = 7.5]/@ID", true},
                 {"//TD[. = 4.5]", true},
                 {"//TD[number(.) = 10]", true},
                 {"//TD[floor(.) = 4]", true},
                 {"//TD[ceiling(.) = 5]", true},
                 {"//TD[round(.) < 0]", true},
                 {"//TR[TD[2] = '4.5']/@ID", true},
                 {"//TR[count(TD) = 2 * 1]", true},
                 {"//TR[count(TD) = 5 - 4]", true},
                 {"//TR[count(TD) = 5 mod 3]/@ID", true},
                 {"//TR[count(TD) = 3 div 3]/@ID", true},
             });
}

}  // namespace
