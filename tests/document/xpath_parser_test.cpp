#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/xpathparser.h"
#include "support/log_capture.h"

namespace {

// kind:text, children in parentheses.
std::string Dump(const TXPathTree* node) {
  std::string out = std::to_string(node->Kind) + ":" + node->Text;
  if (node->Count() == 0) return out;
  out += "(";
  for (int32_t i = 0; i < node->Count(); ++i) out += (i ? " " : "") + Dump(node->Items(i));
  return out + ")";
}

std::string DumpItems(std::string_view expression) {
  TXPathParser parser;
  auto root = parser.Parse(expression);
  std::string out;
  for (int32_t i = 0; i < root->Count(); ++i) out += (i ? " " : "") + Dump(root->Items(i));
  return out;
}

std::vector<std::pair<int, std::string>> Tokens(std::string_view expression) {
  TXPathParser parser;
  parser.Start(expression);
  std::vector<std::pair<int, std::string>> tokens;
  while (parser.NextToken() != tkEnd) tokens.emplace_back(parser.TokenKind(), parser.Token());
  return tokens;
}

std::string SyntaxError(std::string_view expression) {
  TXPathParser parser;
  try {
    parser.Parse(expression);
  } catch (const EXPathException& e) { return e.what(); }
  return "(no error)";
}

using TokenList = std::vector<std::pair<int, std::string>>;

TEST(XPathTokenizer, KindsAndTexts) {
  struct Case {
    const char* expression;
    TokenList tokens;
  } cases[] = {
      // The comma is a blank; keywords are upper-cased, names stay as written.
      {"a,b", {{tkName, "a"}, {tkBlank, ","}, {tkName, "b"}}},
      {"x or Y and z",
       {{tkName, "x"},
        {tkBlank, " "},
        {tkBoolOp, "OR"},
        {tkBlank, " "},
        {tkName, "Y"},
        {tkBlank, " "},
        {tkBoolOp, "AND"},
        {tkBlank, " "},
        {tkName, "z"}}},
      {"7 mod 2 div 1",
       {{tkNumber, "7"},
        {tkBlank, " "},
        {tkArith, "MOD"},
        {tkBlank, " "},
        {tkNumber, "2"},
        {tkBlank, " "},
        {tkArith, "DIV"},
        {tkBlank, " "},
        {tkNumber, "1"}}},
      {"true False", {{tkBoolean, "TRUE"}, {tkBlank, " "}, {tkBoolean, "FALSE"}}},
      // The decimal point stays "." whatever the locale; 1e3 is a number too.
      {"1.5 1e3", {{tkNumber, "1.5"}, {tkBlank, " "}, {tkNumber, "1e3"}}},
      // x, X, 0x, 0X with hex digits are numbers, so these are no names.
      {"xff XA 0x1f x",
       {{tkHex, "xff"}, {tkBlank, " "}, {tkHex, "XA"}, {tkBlank, " "}, {tkHex, "0x1f"}, {tkBlank, " "}, {tkName, "x"}}},
      // A "-" inside a name belongs to it; between blanks it is an operator.
      {"a-b a - b",
       {{tkName, "a-b"}, {tkBlank, " "}, {tkName, "a"}, {tkBlank, " "}, {tkArith, "-"}, {tkBlank, " "}, {tkName, "b"}}},
      // A name right before "(" is a function; with a blank between, a name and a group.
      {"count(a (b)",
       {{tkFunction, "count("}, {tkName, "a"}, {tkBlank, " "}, {tkOpenParen, "("}, {tkName, "b"}, {tkCloseParen, ")"}}},
      {"child::p attribute::id",
       {{tkPath, "child::"}, {tkName, "p"}, {tkBlank, " "}, {tkAt, "attribute::"}, {tkName, "id"}}},
      {"//a/../b", {{tkPath, "//"}, {tkName, "a"}, {tkSlash, "/"}, {tkPath, "../"}, {tkName, "b"}}},
      {"'a\"b' \"c'd\"", {{tkString, "a\"b"}, {tkBlank, " "}, {tkString, "c'd"}}},
      {"a!=b<=c<>d>e",
       {{tkName, "a"},
        {tkCompare, "!="},
        {tkName, "b"},
        {tkCompare, "<="},
        {tkName, "c"},
        {tkCompare, "<>"},
        {tkName, "d"},
        {tkCompare, ">"},
        {tkName, "e"}}},
      {"[@*]|+",
       {{tkOpenBracket, "["}, {tkAt, "@"}, {tkStar, "*"}, {tkCloseBracket, "]"}, {tkUnion, "|"}, {tkArith, "+"}}},
      // Other characters are stepped over: no text, and the kind of the token before.
      {"a#b", {{tkName, "a"}, {tkName, ""}, {tkName, "b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.expression), c.tokens) << c.expression;
}

TEST(XPathTokenizer, EndOfInputRepeats) {
  TXPathParser parser;
  parser.Start("a");
  EXPECT_EQ(parser.NextToken(), tkName);
  EXPECT_EQ(parser.NextToken(), tkEnd);
  EXPECT_EQ(parser.Token(), "END OF FILE");
  EXPECT_EQ(parser.Position(), 2);
  EXPECT_EQ(parser.NextToken(), tkEnd);
  EXPECT_EQ(parser.Position(), 2);
}

TEST(XPathParser, TreeShapes) {
  struct Case {
    const char* expression;
    const char* tree;
  } cases[] = {
      // A location path is a chain; a predicate's "]" holds what follows it.
      {"a/b[c]/d", "2:a(1:/(2:b(4:[(2:c) 4:](1:/(2:d)))))"},
      {"child::para", "1:child::(2:para)"},
      {"@NAME", "3:@(6:NAME)"},
      {"//P/@ID | *", "1://(2:P(1:/(3:@(6:ID)))) 9:*"},
      // The "|" after a call's ")" is the only one that becomes a node.
      {"text()|a", "45:text( 12:) 14:| 2:a"},
      // An attribute step followed by "=" at the top level keeps only the step.
      {"@NAME = 'x'", "3:@(6:NAME)"},
      {"a[@b='x' and 2]", "2:a(4:[(3:@(6:b) 8:=(7:x) 13:AND 16:2) 4:])"},
      // Arithmetic leans right: each operator is the child of the value before it.
      {"a[1 + 2 * 3]", "2:a(4:[(16:1(17:+(16:2(17:*(16:3))))) 4:])"},
      {"a[(1) = x/y]", "2:a(4:[(11:((16:1) 11:) 8:=(2:x(1:/(2:y)))) 4:])"},
      // Comparisons chain to the right.
      {"a[1 = 2 < 3]", "2:a(4:[(16:1 8:=(16:2 8:<(16:3))) 4:])"},
      {"a[substring('abc', 2) = count(b)]", "2:a(4:[(34:substring((7:abc 16:2) 12:) 8:=(21:count((2:b) 12:))) 4:])"},
      {"a[@*[1]]", "2:a(4:[(3:@(9:* 4:[(16:1) 4:])) 4:])"},
  };
  for (const Case& c : cases) EXPECT_EQ(DumpItems(c.expression), c.tree) << c.expression;
}

TEST(XPathParser, CommaIsABlank) {
  EXPECT_EQ(DumpItems("x[concat('a','b')]"), DumpItems("x[concat('a' 'b')]"));
  EXPECT_EQ(DumpItems("x[concat('a' , 'b')]"), DumpItems("x[concat('a' 'b')]"));
}

TEST(XPathParser, SyntaxErrorMessages) {
  const std::string firstToken(xpathmsg::FirstToken);
  auto first = [&](const std::string& found) { return XPathFormat(firstToken, found); };
  struct Case {
    std::string expression;
    std::string message;
  } cases[] = {
      {"chld::para", XPathFormat(xpathmsg::UnknownAxis, "chld::")},
      {"a b", "[,/,// expected but b found"},
      {"a['x]", "' expected but could not found"},
      {"a:b", ": expected but b found"},
      {"count(*)", "This sign (*) is not available on this position"},
      {"count(a", "This sign (END OF FILE) is not available on this position"},
      {"foo(1)", "this function foo( is unknown or is not correct. Correct it, please."},
      {"Count(a)", "this function Count( is unknown or is not correct. Correct it, please."},
      {")", first(")")},
      {"xff", first("xff")},
      {"", first("END OF FILE")},
      {"@a/b", "Sign / is not available here!"},
      {"x/@a//b", "sign '//' is not available here!"},
      {"a[b", "] expected but END OF FILE found"},
      {"a[(b]", ") expected but ] found"},
      {"a[1 = ]", "name or Param expected but ] found"},
      {"a!b", "= expected but b found"},
      // After a call inside a path the blank is not skipped, so nothing may follow it there.
      {"a[b/text() = 'x']", "] expected but   found"},
      {"...", XPathFormat(xpathmsg::Expected, xpathmsg::DotRun, "...")},
      {"a\x01", "unknown character \x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(SyntaxError(c.expression), c.message) << c.expression;
}

TEST(XPathParser, ErrorCarriesThePosition) {
  TXPathParser parser;
  try {
    parser.Parse("abc def");
    FAIL();
  } catch (const EXPathException& e) {
    EXPECT_EQ(e.Position, 8);  // behind the second name
  }
}

TEST(XPathParser, NestingBeyondTheLimitIsALoggedSyntaxError) {
  quilltest::LogCapture log;
  std::string deep = "a[" + std::string(XPathMaxDepth + 10, '(') + "1" + std::string(XPathMaxDepth + 10, ')') + "]";
  EXPECT_EQ(SyntaxError(deep), std::string(xpathmsg::TooDeep));
  ASSERT_FALSE(log.Lines().empty());

  std::string longPath = "a";
  for (int i = 0; i < 1000; ++i) longPath += "/a";
  EXPECT_EQ(SyntaxError(longPath), std::string(xpathmsg::TooDeep));

  std::string fine = "a";
  for (int i = 0; i < 50; ++i) fine += "/a";
  EXPECT_EQ(SyntaxError(fine), "(no error)");
}

TEST(XPathParser, TablesOfFunctionsAndAxes) {
  EXPECT_EQ(XPathFunctionCode("number("), fnNumber);
  EXPECT_EQ(XPathFunctionCode("comment("), fnComment);
  EXPECT_EQ(XPathFunctionCode("substring-before("), fnSubstringBefore);
  EXPECT_EQ(XPathFunctionCode("substring("), fnSubstring);
  EXPECT_EQ(XPathFunctionCode("Number("), 0);
  EXPECT_EQ(XPathFunctionCode("number"), 0);
  EXPECT_EQ(XPathAxisTableIndex("preceding-sibling::"), 20);
  EXPECT_EQ(XPathAxisTableIndex("CHILD::"), 8);
  EXPECT_EQ(XPathAxisTableIndex("..."), -1);
}

}  // namespace
