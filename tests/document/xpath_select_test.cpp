#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/log_capture.h"
#include "xpath_fixture.h"

namespace {

using xpathtest::BuildTree;
using xpathtest::ById;
using xpathtest::Signature;

constexpr const char* kDocument =
    "<FILE ID=\"f\">"
    "<SECTION ID=\"s1\" TYPE=\"note\" NAME=\"first\">"
    "<TITLE ID=\"t1\">intro</TITLE><P ID=\"p1\">one</P><P ID=\"p2\">two</P><P ID=\"p3\">three</P>"
    "</SECTION>"
    "<SECTION ID=\"s2\" TYPE=\"Note\"><TITLE ID=\"t2\">Other</TITLE>"
    "<LIST ID=\"l\"><LI>1</LI><LI>2</LI><LI>3</LI></LIST></SECTION>"
    "</FILE>";

class XPathSelect : public ::testing::Test {
 protected:
  void SetUp() override { root = BuildTree(kDocument); }

  std::string Select(const char* contextId, const char* expression, int32_t* result = nullptr) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    const int32_t code = xpath.Select(ById(root.get(), contextId), elements, expression, attributes);
    if (result) *result = code;
    return Signature(elements, attributes);
  }

  struct Case {
    const char* context;  // ID of the context element, "" for the root
    const char* expression;
    const char* expected;
  };
  void Check(std::initializer_list<Case> cases) {
    for (const Case& c : cases)
      EXPECT_EQ(Select(c.context, c.expression), c.expected) << c.context << ": " << c.expression;
  }

  std::unique_ptr<tQLXDomNode> root;
};

TEST_F(XPathSelect, NamesAttributesAndWildcards) {
  Check({
      {"s1", "TITLE", "TITLE#t1"},
      {"s1", "title", "TITLE#t1"},  // names ignore case
      {"s1", "@NAME", "NAME=first"},
      {"s1", "@name", "NAME=first"},
      {"s1", "@*", "ID=s1 TYPE=note NAME=first"},
      {"s1", "*", "TITLE#t1 P#p1 P#p2 P#p3"},
      {"s1", "UNKNOWN", ""},
      {"", "FILE/SECTION/@TYPE", "TYPE=note TYPE=Note"},
      {"f", "*/*", "TITLE#t1 P#p1 P#p2 P#p3 TITLE#t2 LIST#l"},
  });
}

TEST_F(XPathSelect, UnionKeepsOrderAndDuplicates) {
  Check({
      {"s1", "P | TITLE", "P#p1 P#p2 P#p3 TITLE#t1"},
      {"s1", "P[1] | P", "P#p1 P#p1 P#p2 P#p3"},
      {"s1", "@TYPE | TITLE", "TITLE#t1 TYPE=note"},
  });
}

TEST_F(XPathSelect, RootAndDescendantSteps) {
  Check({
      // A leading "/" is relative to the context node.
      {"s1", "/TITLE", "TITLE#t1"},
      {"", "/TITLE", ""},
      // "//" at the start searches the whole tree from its root, wherever the context is.
      {"s1", "//TITLE", "TITLE#t1 TITLE#t2"},
      {"p2", "//LI[2]", "LI"},
      // x//TITLE searches below each x child only.
      {"f", "SECTION//LI", "LI LI LI"},
      {"", "FILE//TITLE", "TITLE#t1 TITLE#t2"},
      {"s1", "//@TYPE", "TYPE=note"},  // "//@" starts at the context node itself
      {"", "//@TYPE", "TYPE=note TYPE=Note"},
      {"f", ".//LIST", "LIST#l"},
      {"s2", "descendant::LI", "LI LI LI"},
      {"s1", "descendant-or-self::SECTION", "SECTION#s1"},
      {"f", "//text()", "'intro' 'one' 'two' 'three' 'Other' '1' '2' '3'"},
  });
}

TEST_F(XPathSelect, SelfParentAndSiblingAxes) {
  Check({
      {"p2", ".", "P#p2"},
      {"p2", "..", "SECTION#s1"},
      {"t1", "./TITLE", "TITLE#t1"},
      {"t1", "./P", ""},
      {"t1", "./@ID", "ID=t1"},
      {"p2", "../P", "P#p1 P#p2 P#p3"},
      {"p2", "..//LI", ""},
      {"s1", "self::SECTION", "SECTION#s1"},
      {"s1", "self::P", ""},
      {"p2", "parent::*", "SECTION#s1"},
      {"", "parent::*", "ROOT"},  // at the root, the root itself
      {"s1", "child::P", "P#p1 P#p2 P#p3"},
      {"p2", "following-sibling::*", "P#p3"},
      {"p2", "preceding-sibling::*", "P#p1 TITLE#t1"},  // nearest first
      {"p3", "following::*", "SECTION#s2 TITLE#t2 LIST#l LI LI LI"},
      {"t1", "following::LI", "LI LI LI"},
      {"l", "preceding::*", "TITLE#t2 SECTION#s1 TITLE#t1 P#p1 P#p2 P#p3"},  // no ancestors
      {"l", "ancestor::*", "SECTION#s2 FILE#f ROOT"},
      {"l", "ancestor::SECTION", "SECTION#s2"},
      {"l", "ancestor-or-self::*/@ID", "ID=l ID=s2 ID=f"},
      {"s1", "namespace::*", ""},
      {"t1", "text()", "'intro'"},
      {"s1", "text()", ""},
      {"s1", "comment()", ""},
      {"s1", "node()", "TITLE#t1 P#p1 P#p2 P#p3"},
      {"s1", "TITLE/node()", "'intro'"},
  });
}

TEST_F(XPathSelect, PositionalAndAttributePredicates) {
  Check({
      {"s1", "P[2]", "P#p2"},
      {"s1", "P[1.6]", "P#p2"},
      {"s1", "P[4]", ""},
      {"f", "SECTION/P[2]/text()", "'two'"},
      {"s1", "P[2][@ID='p2']/text()", "'two'"},  // what follows a row of predicates
      {"s1", "P[@ID][3]", "P#p3"},
      {"s1", "P[1+1]", "P#p2"},
      // Attribute values compare exactly.
      {"f", "SECTION[@TYPE='note']", "SECTION#s1"},
      {"f", "SECTION[@TYPE='Note']", "SECTION#s2"},
      {"f", "SECTION[@TYPE!='note']", "SECTION#s2"},
      {"f", "SECTION[@MISSING]", ""},
      {"s1", "@*[.='first']", ""},  // the predicate of an attribute sees the element
      {"s1", "@*[@NAME='first']", "ID=s1 TYPE=note NAME=first"},
      // Element children compare their text ignoring case.
      {"f", "SECTION[TITLE='Intro']", "SECTION#s1"},
      {"f", "SECTION[TITLE='OTHER']/@ID", "ID=s2"},
  });
}

// position() counts siblings of the same name (text nodes among text nodes), last() all
// element siblings; both stay right when one evaluation asks for many siblings of one
// parent and for siblings of several parents.
TEST(XPathPositions, SameNameSiblingsAndAllElementSiblings) {
  auto root = BuildTree(
      "<FILE ID=\"f\"><P ID=\"a\">x</P>t1<B ID=\"b\">y</B><P ID=\"c\">z</P>t2<P ID=\"d\"><B ID=\"e\"/><B ID=\"g\"/></P>"
      "</FILE>");
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"//P[1]", "P#a"},
      {"//P[3]", "P#d"},
      {"//B[1]", "B#b B#e"},  // the first B of each parent
      {"//B[2]", "B#g"},
      {"//P[position() = last()]", ""},  // four element siblings, three of them P
      {"//*[position() = last()]", "FILE#f B#g"},
      {"//B[position() = last()]", "B#g"},
      {"//B[last()]", "B#b B#e B#g"},  // a value alone, not a number: every node
      {"//*[position() = 2]", "P#c B#g"},
      {"//text()[2]", "'t2'"},
      {"//P[position() < last()]", "P#a P#c P#d"},
  };
  for (const Case& c : cases) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.Select(root->Children[0].get(), elements, c.expression, attributes);
    EXPECT_EQ(Signature(elements, attributes), c.expected) << c.expression;
  }
}

// Counting siblings is work like any other visit: many siblings exceed a small budget. They
// are counted once per parent, not once per candidate.
TEST(XPathPositions, SiblingCountsSpendTheWorkBudget) {
  quilltest::LogCapture log;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, 16);
  for (int i = 0; i < 5000; ++i) file->AddChild(nkElement, 34);
  TXPathQLX walk;
  TXPathElements all;
  TXPathAttributes none;
  walk.Select(root.get(), all, "//P", none);
  ASSERT_EQ(all.size(), 5000u);
  for (const char* expression : {"//P[1]", "//P[position() = last()]", "//P[position() = 2]"}) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.MaxWork = 0;
    xpath.Select(root.get(), elements, expression, attributes);
    const int64_t spent = xpath.WorkSpent();
    EXPECT_GE(spent, walk.WorkSpent() + 5000) << expression;
    EXPECT_LT(spent, 100 * 5000) << expression;
    xpath.MaxWork = spent;
    elements.clear();
    EXPECT_NO_THROW(xpath.Select(root.get(), elements, expression, attributes)) << expression;
    EXPECT_EQ(elements.size(), 1u) << expression;
    xpath.MaxWork = walk.WorkSpent() + 4999;  // the walk and not all the siblings
    elements.clear();
    EXPECT_THROW(xpath.Select(root.get(), elements, expression, attributes), EXPathEvalError) << expression;
  }
}

TEST_F(XPathSelect, ProducedFlagAndBooleans) {
  Check({
      // Any pushed value holds, also false and a string.
      {"s1", "P[false()]", "P#p1 P#p2 P#p3"},
      {"s1", "P['x']", "P#p1 P#p2 P#p3"},
      {"f", "SECTION[@TYPE and @NAME]", "SECTION#s1"},
      {"f", "SECTION[@NAME or @TYPE]", "SECTION#s1 SECTION#s2"},
      {"f", "SECTION[@TYPE='Note' or @NAME]", "SECTION#s1 SECTION#s2"},
      {"f", "SECTION[@TYPE='note' and @NAME='first']", "SECTION#s1"},
      {"f", "SECTION[@TYPE='note' and @NAME='other']", ""},
      // and/or group from the right: a and (b or c).
      {"f", "SECTION[@MISSING and @TYPE or @NAME]", ""},
      {"f", "SECTION[@NAME or @MISSING and @MISSING]", "SECTION#s1"},
      {"f", "SECTION[count(P) = 3]", "SECTION#s1"},
      // A function's value is pushed, so alone it always holds; compare it to use it.
      {"f", "SECTION[not(P)]", "SECTION#s1 SECTION#s2"},
      {"f", "SECTION[not(P) = true()]", "SECTION#s2"},
      {"f", "SECTION[contains(@TYPE, 'N') = true()]", "SECTION#s1 SECTION#s2"},
      {"f", "SECTION[starts-with(TITLE, 'in') = false()]", "SECTION#s2"},
      // Comparing with true(): the number on the left must be 1, on the right anything but 0.
      {"s2", "LIST[1 = true()]", "LIST#l"},
      {"s2", "LIST[2 = true()]", ""},
      {"s2", "LIST[true() = 1]", "LIST#l"},
      {"s2", "LIST[true() = 2]", "LIST#l"},
      {"s2", "LIST[true() = 0]", ""},
      {"s2", "LIST[0 = false()]", "LIST#l"},
      // A node set has no numeric value: it counts as 0.
      {"f", "SECTION[@NAME < 5]", "SECTION#s1"},
      {"f", "SECTION[@NAME > 5]", ""},
      {"s2", "LIST[LI = 2]", "LIST#l"},
      {"s2", "LIST[LI = '4']", ""},
      {"s2", "LIST[LI > 2]", ""},
      // "=" binds tighter than the relational operators.
      {"s2", "LIST[1 < 2 = 2]", "LIST#l"},
      {"s2", "LIST[(3 > 2)]", "LIST#l"},
      {"s2", "LIST[(3 < 2)]", ""},
      {"s1", "TITLE[. = ../TITLE]", "TITLE#t1"},  // the same node on both sides
      {"f", "SECTION[TITLE/text()='intro']", "SECTION#s1"},
      // A bare text() goes on with the item two places after it (here the comparison) as the
      // rest of its path, and so selects nothing.
      {"s1", "TITLE[text() = 'intro']", ""},
      {"s1", "TITLE[text()]", "TITLE#t1"},
  });
}

TEST_F(XPathSelect, ResultCodeTellsWhatWasSelected) {
  int32_t code = -1;
  Select("s1", "UNKNOWN", &code);
  EXPECT_EQ(code, 0);
  Select("s1", "P", &code);
  EXPECT_EQ(code, 1);
  Select("s1", "@ID", &code);
  EXPECT_EQ(code, 2);
  Select("s1", "P | @ID", &code);
  EXPECT_EQ(code, 3);
}

TEST_F(XPathSelect, EvaluationErrorsPropagateFromTheFirstItemOnly) {
  struct Case {
    const char* expression;
    const char* message;  // nullptr: no error, nothing selected
  } cases[] = {
      {"P[]", "List index out of bounds (0)"},
      {"P/", "List index out of bounds (0)"},
      {"child::", "List index out of bounds (0)"},
      {"P[3 DIV 0 = 0]", "Division by zero"},
      {"P[3 MOD 0 = 0]", "Division by zero"},  // the same error as DIV, handled the same way
      {"P[1.5 MOD 1 = 0]", "'1.5' is not a valid integer value"},
      {"P[xff = 1]", "'xff' is not a valid floating point value"},
      {"P[substring('abc', 2.0) = 'bc']", "'2.0' is not a valid integer value"},
      // After the first item the error only makes the predicate false.
      {"P[@ID and 3 DIV 0 = 0]", nullptr},
      {"P[@ID = 'p1' or 3 MOD 0]", nullptr},
      {"P[@ID and substring('abc', 2.0)]", nullptr},
      {"P[@ID and P/]", nullptr},
  };
  for (const auto& c : cases) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    try {
      xpath.Select(ById(root.get(), "s1"), elements, c.expression, attributes);
      EXPECT_EQ(c.message, nullptr) << c.expression;
      EXPECT_TRUE(elements.empty()) << c.expression;
    } catch (const EXPathEvalError& e) { EXPECT_STREQ(e.what(), c.message ? c.message : "(none)") << c.expression; }
  }
}

TEST_F(XPathSelect, RemainderOfTheSmallestIntegerIsDefined) {
  // -2147483648 MOD -1 overflows 32-bit arithmetic; the subset gives 0.
  EXPECT_EQ(Select("s1", "TITLE[1 * (0 - 2147483647 - 1) MOD (0 - 1) = 0]"), "TITLE#t1");
}

TEST_F(XPathSelect, SyntaxErrorsReachTheCaller) {
  TXPathQLX xpath;
  TXPathElements elements;
  TXPathAttributes attributes;
  EXPECT_THROW(xpath.Select(root.get(), elements, "a b", attributes), EXPathException);
  EXPECT_THROW(xpath.Select(nullptr, elements, "count(*)", attributes), EXPathException);
}

TEST(XPathLimits, DeepTreesAreWalkedWithoutTheStack) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* node = root.get();
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) node = node->AddChild(nkElement, 19);  // SECTION
  node->AddChild(nkText, 0, "deep");

  TXPathQLX xpath;
  TXPathElements elements;
  TXPathAttributes attributes;
  xpath.Select(root.get(), elements, "//SECTION", attributes);
  EXPECT_EQ(elements.size(), static_cast<size_t>(depth));
  elements.clear();
  xpath.Select(root.get(), elements, "//text()", attributes);
  ASSERT_EQ(elements.size(), 1u);
  elements.clear();
  xpath.Select(node, elements, "ancestor::SECTION", attributes);
  EXPECT_EQ(elements.size(), static_cast<size_t>(depth - 1));
}

TEST(XPathLimits, PredicatesNestedAsDeepAsTheParserAllows) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* node = root.get();
  for (int i = 0; i < 300; ++i) node = node->AddChild(nkElement, 34);  // P
  std::string expression;
  int levels = 0;
  for (;; ++levels) {
    std::string deeper = "P[" + expression + "]";
    if (levels == 0) deeper = "P";
    TXPathParser parser;
    try {
      parser.Parse(deeper);
    } catch (const EXPathException&) { break; }
    expression = deeper;
  }
  EXPECT_GT(levels, 100);
  TXPathQLX xpath;
  TXPathElements elements;
  TXPathAttributes attributes;
  xpath.Select(root.get(), elements, "//" + expression, attributes);
  EXPECT_EQ(elements.size(), static_cast<size_t>(300 - levels + 1));
}

TEST(XPathLimits, LongBooleanChainsStopAtTheNestingLimit) {
  quilltest::LogCapture log;
  auto root = BuildTree(kDocument);
  std::string expression = "P[@ID";
  for (int i = 0; i < 20000; ++i) expression += " and @ID";
  expression += "]";
  TXPathQLX xpath;
  TXPathElements elements;
  TXPathAttributes attributes;
  xpath.Select(ById(root.get(), "s1"), elements, expression, attributes);
  EXPECT_TRUE(elements.empty());
  ASSERT_EQ(log.Lines().size(), 1u);  // logged once, not once a candidate
}

// The work counts what the evaluation does, not only the nodes it visits: every step from a
// sibling and every predicate test. 300 siblings visit each other some 45,000 times.
TEST(XPathLimits, StepsAndPredicateTestsSpendTheBudget) {
  quilltest::LogCapture log;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, 16);
  for (int i = 0; i < 300; ++i) file->AddChild(nkElement, 34)->Attrs = {{4106, "p" + std::to_string(i)}};
  TXPathQLX xpath;
  xpath.MaxWork = 200000;
  TXPathElements elements;
  TXPathAttributes attributes;
  try {
    xpath.Select(root.get(), elements, "//P[following-sibling::P[1]/@ID=\"p3\"]/@ID", attributes);
    ADD_FAILURE() << "no error";
  } catch (const EXPathEvalError& e) { EXPECT_STREQ(e.what(), "expression too costly to evaluate"); }
  ASSERT_EQ(log.Lines().size(), 1u);
  xpath.MaxWork = 0;
  attributes.clear();
  EXPECT_NO_THROW(xpath.Select(root.get(), elements, "//P[following-sibling::P[1]/@ID=\"p3\"]/@ID", attributes));
  EXPECT_GT(xpath.WorkSpent(), 10 * 45000);
}

// Expressions that visit every node for every node of a tree (n^2 visits) stop when the
// work reaches the budget, a little past it at most, whatever the tree's size; the default
// budget is what bench_hostile_documents times (about a second).
TEST(XPathLimits, EveryNodeForEveryNodeStopsAtTheBudget) {
  for (const char* expression : {"//*[count(//*) > 0]", "//*[contains(//FILE,'zz')]", "//*[//*[. = 'zz']]"})
    for (int paragraphs : {1000, 4000}) {
      SCOPED_TRACE(std::string(expression) + " " + std::to_string(paragraphs));
      quilltest::LogCapture log;
      auto root = std::make_unique<tQLXDomNode>();
      tQLXDomNode* file = root->AddChild(nkElement, 16);
      for (int i = 0; i < paragraphs; ++i) file->AddChild(nkElement, 34)->AddChild(nkText, 0, "paragraph");
      TXPathQLX xpath;
      xpath.MaxWork = 100000;
      TXPathElements elements;
      TXPathAttributes attributes;
      EXPECT_THROW(xpath.Select(root.get(), elements, expression, attributes), EXPathEvalError);
      EXPECT_LE(xpath.WorkSpent(), xpath.MaxWork + 2 * paragraphs + 100);
      EXPECT_EQ(log.Lines().size(), 1u);
    }
}

TEST(XPathLimits, CostlyExpressionsGiveUp) {
  quilltest::LogCapture log;
  auto root = BuildTree(kDocument);
  TXPathQLX xpath;
  xpath.MaxWork = 10000;
  TXPathElements elements;
  TXPathAttributes attributes;
  EXPECT_THROW(xpath.Select(root.get(), elements, "//*[//*[//*[//*]]]", attributes), EXPathEvalError);
  EXPECT_EQ(log.Lines().size(), 1u);
  elements.clear();
  EXPECT_NO_THROW(xpath.Select(root.get(), elements, "//*[//*]", attributes));  // counts start afresh
  EXPECT_EQ(elements.size(), 12u);
}

}  // namespace

// A search in a long text costs with the bytes of its pattern, short ones too: a near miss
// compares most of the pattern at every place. Searched for each of 64 elements, an 8 MB
// text stops the evaluation with the budget's error (it used to run for many seconds).
TEST(XPathLimits, SearchesInLongTextsSpendForTheirPatterns) {
  quilltest::LogCapture log;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, 16);
  tQLXDomNode* text = file->AddChild(nkElement, 34)->AddChild(nkText, 0, std::string(size_t{2} << 20, 'a'));
  file->AddChild(nkElement, 49);
  const std::string nearMiss = std::string(62, 'a') + "b";
  for (const char* function : {"contains", "substring-before", "substring-after"}) {
    TXPathQLX xpath;
    xpath.MaxWork = 0;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.Select(root.get(), elements, std::string("//B[") + function + "(//P, '" + nearMiss + "')]", attributes);
    // The text read (a unit for 64 bytes) and searched for 63 bytes.
    EXPECT_GE(xpath.WorkSpent(), int64_t{2 << 20} / 64 * 8) << function;
  }
  text->Text.assign(size_t{8} << 20, 'a');
  for (int i = 0; i < 63; ++i) file->AddChild(nkElement, 49);
  TXPathQLX xpath;
  TXPathElements elements;
  TXPathAttributes attributes;
  EXPECT_THROW(xpath.Select(root.get(), elements, "//B[contains(//P, '" + nearMiss + "')]", attributes),
               EXPathEvalError);
  EXPECT_EQ(log.Lines().size(), 1u);
}
