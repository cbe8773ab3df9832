// The QLX writer against the reader: trees of every element and attribute of each
// vocabulary read back unchanged, written bytes agree with bytes worked out by hand from
// the format, and every cut-off stream gives what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/domdump.h"
#include "document/qlxparser.h"
#include "document/vocabulary.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"
#include "support/log_capture.h"

namespace publisher {
namespace {

HBArray Bytes(std::initializer_list<int> bytes) {
  HBArray out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// A source using every element and every attribute of the vocabulary: the first element
// holds all the others, each with two attributes (the table's rows in turn), a text, and
// every third one a child element, so nesting, mixed content and empty elements all occur.
std::string EveryKindSource(TQLXVocabulary vocabulary) {
  const auto elements = VocabularyElements(vocabulary);
  const auto attrs = VocabularyAttrs(vocabulary);
  std::string out = "<" + std::string(elements[0].Name) + ">\n";
  size_t a = 0;
  auto attr = [&] {
    const std::string text =
        " " + std::string(attrs[a % attrs.size()].Name) + "=\"v" + std::to_string(a) + " &nbsp;\xC4\"";
    ++a;
    return text;
  };
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::string name(elements[i].Name);
    out += "  <" + name + attr() + attr();
    if (i % 4 == 3) {
      out += "/>\n";
      continue;
    }
    out += ">text " + std::to_string(i) + " &amp; \xE9";
    if (i % 3 == 0)
      out += "<" + std::string(elements[(i + 1) % elements.size()].Name) + attr() + ">inner</" +
             std::string(elements[(i + 1) % elements.size()].Name) + ">tail";
    out += "</" + name + ">\n";
  }
  out += "</" + std::string(elements[0].Name) + ">";
  return out;
}

class QLXRoundTripTest : public ::testing::TestWithParam<TQLXVocabulary> {};

TEST_P(QLXRoundTripTest, EveryElementAndAttributeReadsBack) {
  const TQLXVocabulary vocabulary = GetParam();
  const std::string source = EveryKindSource(vocabulary);
  const auto expected = ParseQLXSource(source, vocabulary);
  const std::vector<const tQLXDomNode*> nodes = static_cast<const tQLXDomNode&>(*expected).Flatten();
  ASSERT_GT(nodes.size(), VocabularyElements(vocabulary).size());

  TQLXParser parser(vocabulary);
  parser.SetData(WriteQLX(*expected));
  int32_t hits = 0;
  int32_t count = 0;
  tQLXDomNode* root = parser.Parse("", "", hits, count);
  ASSERT_NE(root, nullptr) << parser.Defect() << " at " << parser.DefectOffset();
  EXPECT_EQ(DomToLines(root, vocabulary), DomToLines(expected.get(), vocabulary));
  EXPECT_EQ(QLXToSource(*root, vocabulary), QLXToSource(*expected, vocabulary));

  // Every node numbered in document order, the root 0.
  int32_t number = 0;
  for (const tQLXDomNode* node : root->Flatten()) EXPECT_EQ(node->SeqNo, number++);
  EXPECT_EQ(count, static_cast<int32_t>(nodes.size()) - 1);

  // Every name of the vocabulary occurs.
  std::vector<bool> elementSeen(65536), attrSeen(65536);
  for (const tQLXDomNode* node : root->Flatten()) {
    elementSeen[node->Code] = true;
    for (const TQLAttr& attr : node->Attrs) attrSeen[attr.Code] = true;
  }
  for (const ttTag& tag : VocabularyElements(vocabulary)) EXPECT_TRUE(elementSeen[tag.Code]) << tag.Name;
  for (const ttTag& tag : VocabularyAttrs(vocabulary)) EXPECT_TRUE(attrSeen[tag.Code]) << tag.Name;
}

TEST_P(QLXRoundTripTest, CallbackModeReportsTheSameTree) {
  const TQLXVocabulary vocabulary = GetParam();
  const auto tree = ParseQLXSource(EveryKindSource(vocabulary), vocabulary);
  // The tree's events, walked as the reader reports them.
  std::vector<std::string> expected;
  struct Walk {
    static void Run(const tQLXDomNode& node, TQLXVocabulary voc, std::vector<std::string>& out) {
      if (node.Kind == nkText) {
        out.push_back("text " + node.Text);
        return;
      }
      TStringList attrs;
      attrs.SetSorted(true);
      for (const TQLAttr& attr : node.Attrs) attrs.Add(AttrNameOf(voc, attr.Code) + "=" + attr.Value);
      out.push_back("start " + std::to_string(node.Code) + " " + attrs.Text());
      for (const auto& child : node.Children) Run(*child, voc, out);
      out.push_back("end " + std::to_string(node.Code));
    }
  };
  for (const auto& child : tree->Children) Walk::Run(*child, vocabulary, expected);

  std::vector<std::string> events;
  TQLXParser parser(vocabulary);
  parser.OnStartElement = [&](uint16_t code, std::unique_ptr<TStringList> attrs, TQLXReadState&) {
    events.push_back("start " + std::to_string(code) + " " + (attrs ? attrs->Text() : ""));
  };
  parser.OnEndElement = [&](uint16_t code, TQLXReadState&) { events.push_back("end " + std::to_string(code)); };
  parser.OnText = [&](const std::string& text, TQLXReadState&) { events.push_back("text " + text); };
  parser.SetData(WriteQLX(*tree));
  TQLXReadState state;
  int32_t hits = 0;
  EXPECT_EQ(parser.ReadElements(0, state, "", hits), 0);
  EXPECT_EQ(events, expected);
  EXPECT_EQ(parser.Defect(), "");
}

// A stream cut anywhere gives the tree of what it still holds, its defect noted: never more
// nodes than the whole stream, and the outermost element once its code word is there.
TEST_P(QLXRoundTripTest, EveryCutOffStreamGivesWhatItHoldsAndItsDefect) {
  const TQLXVocabulary vocabulary = GetParam();
  const HBArray whole = QLXFromSource(EveryKindSource(vocabulary), vocabulary);
  TQLXParser wholeParser(vocabulary);
  wholeParser.SetData(whole);
  int32_t hits = 0;
  int32_t wholeCount = 0;
  ASSERT_NE(wholeParser.Parse("", "", hits, wholeCount), nullptr);
  quilltest::LogCapture log;  // keeps the warnings off the console
  for (size_t length = 1; length < whole.size(); length += 1 + length / 64) {
    TQLXParser parser(vocabulary);
    parser.SetData(HBArray(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    int32_t count = 0;
    const tQLXDomNode* root = parser.Parse("", "", hits, count);
    ASSERT_NE(root, nullptr) << "length " << length;
    EXPECT_NE(parser.Defect(), "") << "length " << length;
    EXPECT_LE(count, wholeCount) << "length " << length;
    ASSERT_EQ(root->Children.size(), 1u) << "length " << length;
    if (length >= 4) EXPECT_EQ(root->Children[0]->Code, wholeParser.Root()->Children[0]->Code) << "length " << length;
  }
}

std::string VocabularyName(const ::testing::TestParamInfo<TQLXVocabulary>& info) {
  return info.param == vocDocument ? "Document" : info.param == vocLayout ? "Layout" : "Stylesheet";
}

INSTANTIATE_TEST_SUITE_P(Vocabularies, QLXRoundTripTest, ::testing::Values(vocDocument, vocLayout, vocStylesheet),
                         VocabularyName);

TEST(QLXWriterTest, BytesAgreeWithTheFormatWorkedByHand) {
  struct Case {
    const char* source;
    TQLXVocabulary vocabulary;
    HBArray bytes;
  };
  const std::vector<Case> cases = {
      // P(34) ALIGN(4135)=left, "Hi".
      {"<P ALIGN=\"left\">Hi</P>", vocDocument, Bytes({0x00, 0x00, 0x22, 0x00, 0x27, 0x10, 'l',  'e',  'f',  't',
                                                       0x00, 0x00, 0x01, 0x00, 'H',  'i',  0x02, 0x00, 0x22, 0x00})},
      // FILE(16){ TITLE(33) ID(4106)=a "T", BR(48) }, layout blanks dropped.
      {"<file>\n  <title id=\"a\">T</title>\n  <BR/>\n</file>", vocDocument,
       Bytes({0x00, 0x00, 0x10, 0x00, 0x01, 0x00,                                                             // FILE
              0x00, 0x00, 0x21, 0x00, 0x0A, 0x10, 'a',  0x00, 0x00, 0x01, 0x00, 'T', 0x02, 0x00, 0x21, 0x00,  // TITLE
              0x00, 0x00, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00, 0x30, 0x00,                                     // BR
              0x02, 0x00, 0x10, 0x00})},
      // Layout SCREEN(16) WIDTH(4102)=5 and an empty CAPTION(4108).
      {"<SCREEN WIDTH=\"5\" CAPTION=\"\"/>", vocLayout,
       Bytes({0x00, 0x00, 0x10, 0x00, 0x06, 0x10, '5', 0x00, 0x00, 0x0C, 0x10, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x10,
              0x00})},
      // Stylesheet XSL:IF(32) TEST(4106)=@x, a code without a name (#300), loose text kept.
      {"<XSL:IF TEST=\"@x\"><#300/></XSL:IF> ", vocStylesheet,
       Bytes({0x00, 0x00, 0x20, 0x00, 0x0A, 0x10, '@',  'x',  0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
              0x2C, 0x01, 0x01, 0x00, 0x02, 0x00, 0x2C, 0x01, 0x02, 0x00, 0x20, 0x00, ' '})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(QLXFromSource(c.source, c.vocabulary), c.bytes);
  }
}

TEST(QLXWriterTest, TreesNoStreamCanHoldAreRefused) {
  auto tree = [](const char* source) { return ParseQLXSource(source, vocDocument); };
  {
    auto root = tree("<P>ab</P>");
    root->Children[0]->Children[0]->Text = std::string("a\x01", 2);
    EXPECT_THROW(WriteQLX(*root), std::invalid_argument);
  }
  {
    auto root = tree("<P>ab</P>");
    root->Children[0]->AddChild(nkText, 0, "cd");
    EXPECT_THROW(WriteQLX(*root), std::invalid_argument);
  }
  {
    auto root = tree("<P/>");
    root->Children[0]->AddChild(nkText, 0, "");
    EXPECT_THROW(WriteQLX(*root), std::invalid_argument);
  }
  {
    auto root = tree("<P/>");
    root->Children[0]->Attrs.push_back(TQLAttr{1, "x"});
    EXPECT_THROW(WriteQLX(*root), std::invalid_argument);
  }
  {
    auto root = tree("<P ALIGN=\"x\"/>");
    root->Children[0]->Attrs[0].Value = std::string("\0", 1);
    EXPECT_THROW(WriteQLX(*root), std::invalid_argument);
  }
}

TEST(QLXSourceTest, BadSourcesAreRefused) {
  for (const char* source : {"<P></B>", "<NOPE/>", "<P NOPE=\"x\"/>", "<P ALIGN=left/>", "<P>", "</P>",
                             "<P ALIGN=\"x/>", "<P", "<#70000/>", "<>"}) {
    EXPECT_THROW(ParseQLXSource(source, vocDocument), std::invalid_argument) << source;
  }
}

}  // namespace
}  // namespace publisher
