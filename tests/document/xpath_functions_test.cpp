/*
 * Pins down what single expressions give in the XPath subset, including where it departs from the
 * standard. Most checks take one path: a case names a context element by ID, its expression is
 * wrapped in a predicate and parsed, and the predicate's content is evaluated directly on that
 * element, without selecting nodes by the step around it. The value left in the evaluation state
 * becomes text whose prefix tells its type. The conversions between numbers and text are also
 * called on their own, without a tree.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <memory>
#include <string>

#include "xpath_fixture.h"

namespace {

using xpathtest::BuildTree;
using xpathtest::ById;

// Expected values below depend on this shape: s1 has four element children, three of them P, p2
// has text on both sides of B, and the third TD is no number.
constexpr const char* kDocument =
    "<FILE ID=\"f\">"
    "<SECTION ID=\"s1\" NAME=\"first\"><TITLE ID=\"t1\">intro</TITLE>"
    "<P ID=\"p1\">one</P><P ID=\"p2\">two<B>bold</B> words </P><P ID=\"p3\">three</P></SECTION>"
    "<TABLE ID=\"tb\"><TR ID=\"r1\"><TD>3</TD><TD>4.5</TD><TD>x</TD></TR></TABLE>"
    "</FILE>";

// The value the first item of a predicate pushes, as text; "-" when it pushed nothing. A
// string follows the item so that a number is not taken as a position.
class XPathValues : public ::testing::Test {
 protected:
  void SetUp() override { root = BuildTree(kDocument); }

  std::string Value(const char* contextId, const std::string& expression) {
    TXPathParser parser;
    auto tree = parser.Parse("X[" + expression + " 'end']");
    const TXPathTree* bracket = tree->Items(0)->Items(0);
    TXPathQLX xpath;
    TXPathOpCompare state;
    xpath.EvalItem(bracket->Items(0), ById(root.get(), contextId), state);
    // A single value is the 'end' marker itself, which front() would otherwise report as the
    // result.
    if (state.Values.size() < 2) return "-";
    const TXPathValue& value = state.Values.front();
    // The prefix keeps types apart: true() reads b:true, but string(TRUE) reads true.
    switch (value.Type) {
      case vtNumber: return "n:" + XPathFloatToStr(value.Number);
      case vtBoolean: return "b:" + value.Text;
      case vtElements: return "e:" + std::to_string(value.Elements.size());
      case vtAttributes: return "a:" + std::to_string(value.Attributes.size());
      default: return value.Text;
    }
  }

  struct Case {
    const char* context;
    const char* expression;
    const char* expected;
  };
  void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases)
      EXPECT_EQ(Value(c.context, c.expression), c.expected) << c.context << ": " << c.expression;
  }

  std::unique_ptr<tQLXDomNode> root;
};

TEST_F(XPathValues, StringFunctions) {
  // In translate('abc', 'ab', 'x') a becomes x, b has no partner and is dropped, and c stays.
  // substring('abc', 0, 2) asks for positions 0 and 1, of which only 1 exists. P[2] joins its
  // direct texts, 'two' and ' words ', without bold, while normalize-space() with no argument
  // gives only the second of them.
  Check({
      {"s1", "substring('abcdef', 3, 10)", "cdef"},
      {"s1", "substring('abcdef', 3)", "cdef"},
      {"s1", "substring('abcdef', 2, 3)", "bcd"},
      {"s1", "substring('abc', 4)", ""},
      {"s1", "substring('abc', 0, 2)", "a"},  // positions before the first are not there
      {"s1", "substring(TITLE, 2, 3)", "ntr"},
      {"s1", "substring-before('a-b', '-')", "a"},
      {"s1", "substring-after('a-b', '-')", "b"},
      {"s1", "substring-before('ab', 'x')", ""},
      {"s1", "substring-after('ab', 'x')", ""},
      {"s1", "translate('abc', 'ab', 'x')", "xc"},
      {"s1", "translate('a-b-c', '-', '')", "abc"},
      {"s1", "translate('abcab', 'aab', 'xyz')", "xzcxz"},  // a byte's first place in from counts
      {"s1", "translate('abc', 'cb', 'Z')", "aZ"},
      {"s1", "concat('a','b')", "ab"},
      {"s1", "concat('a' 'b' TITLE)", "abintro"},
      {"s1", "concat(string(TITLE), '!')", "!"},  // a nested call is one argument and gives ""
      {"s1", "name(TITLE)", "TITLE"},
      {"s1", "name()", "SECTION"},
      {"s1", "name(P/B)", "B"},
      {"p2", "name(B)", "B"},
      {"s1", "local-name(TITLE)", "TITLE"},
      {"s1", "namespace-uri(TITLE)", ""},
      {"s1", "string(TITLE)", "intro"},
      {"s1", "string(TRUE)", "true"},
      {"s1", "string(1.50)", "1.5"},
      {"s1", "string(1e20)", "1E20"},
      {"s1", "string('x')", ""},
      // The text of an element is that of its direct text children.
      {"s1", "string(P[2])", "two words "},
      {"p2", "normalize-space()", "words"},
      {"s1", "normalize-space('  a   b  ')", "a b"},
      {"s1", "normalize-space(P[2])", "two words"},
      {"t1", "normalize-space()", "intro"},
  });
}

TEST_F(XPathValues, NumberFunctions) {
  // For p2 last() is 4, counting TITLE and three P, but position() is 2, counting P only. sum(TD)
  // is 3 + 4.5 + 0. A quoted number counts 0 in floor(), whereas number() raises an error for it.
  Check({
      {"s1", "count(P)", "n:3"},
      {"s1", "count(@*)", "n:2"},
      {"s1", "count(UNKNOWN)", "n:0"},
      {"s1", "string-length('abc')", "n:3"},
      {"s1", "string-length(TITLE)", "n:5"},
      {"r1", "sum(TD)", "n:7.5"},  // texts that are no number count 0
      {"s1", "sum(@NAME)", "n:0"},
      {"s1", "round(-2.5)", "n:-2"},  // halves go up
      {"s1", "round(2.5)", "n:3"},
      {"s1", "round(2.4)", "n:2"},
      {"s1", "ceiling(1.2)", "n:2"},
      {"s1", "ceiling(-1.2)", "n:-1"},
      {"s1", "floor(-1.2)", "n:-2"},
      {"s1", "floor(TRUE)", "n:1"},
      {"r1", "floor(TD[2])", "n:4"},
      {"s1", "floor('7.5')", "n:0"},
      {"s1", "number(-3)", "n:-3"},
      {"s1", "number(TRUE)", "n:1"},
      {"s1", "number(false)", "n:0"},
      {"r1", "number(TD)", "n:3"},
      {"r1", "number(TD[3])", "n:0"},
      {"p2", "last()", "n:4"},      // every element child of the parent
      {"p2", "position()", "n:2"},  // among the siblings of the same name
      {"t1", "position()", "n:1"},
      {"", "position()", "n:0"},
      {"", "last()", "n:0"},
  });
}

TEST_F(XPathValues, BooleanFunctions) {
  // A quoted string is false even when not empty, unlike in standard XPath. A number is true
  // unless it is 0, and 0.5 is not cut to 0 first.
  Check({
      {"s1", "boolean(P)", "b:true"},
      {"s1", "boolean(UNKNOWN)", "b:false"},
      {"s1", "boolean(0)", "b:false"},
      {"s1", "boolean(0.5)", "b:true"},
      {"s1", "boolean(true)", "b:true"},
      {"s1", "boolean('x')", "b:false"},
      {"s1", "not(P)", "b:false"},
      {"s1", "not(@MISSING)", "b:true"},
      {"s1", "true()", "b:true"},
      {"s1", "false()", "b:false"},
      {"s1", "starts-with('Hello', 'he')", "b:true"},  // ignoring case
      {"s1", "starts-with('Hello', 'lo')", "b:false"},
      {"s1", "contains('Hello', 'LL')", "b:true"},
      {"s1", "contains(TITLE, 'TR')", "b:true"},
      {"s1", "contains('Hello', 'x')", "b:false"},
      {"s1", "lang('en')", "b:false"},  // the document vocabulary has no lang attribute
  });
}

TEST_F(XPathValues, Arithmetic) {
  // Without precedence 1 + 2 * 3 would be 9, and grouped from the right 10 - 2 - 3 would be 11.
  Check({
      {"s1", "1 + 2 * 3", "n:7"},
      {"s1", "10 - 2 - 3", "n:5"},  // left to right
      {"s1", "2 * (3 + 1)", "n:8"},
      {"s1", "7 DIV 2", "n:3.5"},
      {"s1", "7 mod 3", "n:1"},
      {"s1", "1.5 + 1", "n:2.5"},
      {"s1", "0.1 * 3", "n:0.3"},  // fifteen significant digits
      {"s1", "1 DIV 3", "n:0.333333333333333"},
  });
}

TEST_F(XPathValues, NumbersIgnoreTheLocale) {
  // Whatever locale the program runs in, "." is the decimal separator.
  const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  // Takes the first locale installed, as setlocale returns null for a missing one. Only a German
  // or French one brings a decimal comma into play; with C.UTF-8 the checks pass without testing
  // that.
  for (const char* name : locales)
    if (std::setlocale(LC_ALL, name)) break;
  EXPECT_EQ(Value("s1", "1.5 * 3"), "n:4.5");
  EXPECT_EQ(XPathStrToFloat("2.25"), 2.25L);
  // The locale belongs to the whole process, so later tests would inherit it without this reset.
  std::setlocale(LC_ALL, "C");
}

TEST(XPathNumbers, TextConversions) {
  EXPECT_EQ(XPathFloatToStr(3), "3");
  EXPECT_EQ(XPathFloatToStr(-0.5), "-0.5");
  EXPECT_EQ(XPathFloatToStr(1e-5L), "1E-5");
  // Fifteen significant digits are kept, so ...2345678 rounds up to ...2346.
  EXPECT_EQ(XPathFloatToStr(123456789012345678.0L), "1.23456789012346E17");
  EXPECT_EQ(XPathStrToFloat(" 12.5 "), 12.5L);
  EXPECT_EQ(XPathStrToFloat("-1e2"), -100.0L);
  // Numbers out of range give infinity or 0 and no error, whether written with an exponent or with
  // 6000 digits.
  EXPECT_EQ(XPathStrToFloat("1e99999"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(XPathStrToFloat("1e-99999"), 0.0L);
  EXPECT_EQ(XPathStrToFloat("0." + std::string(6000, '0') + "1"), 0.0L);
  EXPECT_EQ(XPathStrToFloat("1" + std::string(6000, '0')), std::numeric_limits<long double>::infinity());
  EXPECT_THROW(XPathStrToFloat("1,5"), EXPathEvalError);
  EXPECT_THROW(XPathStrToFloat("0x10"), EXPathEvalError);
  EXPECT_THROW(XPathStrToFloat(""), EXPathEvalError);
  EXPECT_EQ(XPathStrToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(XPathStrToInt("0x10"), 16);
  // Hexadecimal digits fill the 32 bits as they stand, so this is -1, while decimal 2147483648,
  // one above the largest value, is refused.
  EXPECT_EQ(XPathStrToInt("xFFFFFFFF"), -1);
  EXPECT_THROW(XPathStrToInt("2147483648"), EXPathEvalError);
  EXPECT_THROW(XPathStrToInt("2.0"), EXPathEvalError);
}

TEST_F(XPathValues, ConversionErrors) {
  // Gives (none) when nothing was thrown, so a missing error shows up as a difference in text.
  auto fails = [this](const char* expression) {
    try {
      Value("s1", expression);
    } catch (const EXPathEvalError& e) { return std::string(e.what()); }
    return std::string("(none)");
  };
  EXPECT_EQ(fails("number('12')"), "'12' is not a valid floating point value");
  EXPECT_EQ(fails("round(1e10)"), "Invalid floating point operation");
  // Standard XPath gives infinity here and NaN for the modulo below; the subset raises an error
  // for both.
  EXPECT_EQ(fails("1 DIV 0"), "Division by zero");
  EXPECT_EQ(fails("5 MOD 0"), "Division by zero");
  // The missing start position is read as empty text, hence the empty quotes in the message.
  EXPECT_EQ(fails("substring('abc')"), "'' is not a valid integer value");
}

}  // namespace
