// The QLX reader on streams given byte by byte: tree and callback mode, the running
// numbers, the tolerant reading of damaged streams in both modes, the depth
// cap, the hooks of the hit marking, the debug text and the rule and document files.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "document/domdump.h"
#include "document/qlxparser.h"
#include "platform/files.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

// Taking ints lets character literals and numbers share one braced list. The cast keeps the low
// byte, so a 16-bit code has to be given as two entries, low byte first: 0x27, 0x10 is 0x1027,
// attribute code 4135.
HBArray Bytes(std::initializer_list<int> bytes) {
  HBArray out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// P(ALIGN=left){"Hi"}, byte for byte as the format describes it.
const HBArray kParagraph = Bytes(
    {0x00, 0x00, 0x22, 0x00, 0x27, 0x10, 'l', 'e', 'f', 't', 0x00, 0x00, 0x01, 0x00, 'H', 'i', 0x02, 0x00, 0x22, 0x00});

// Nested elements given as (code, children...) byte runs.
HBArray Nest(int depth, uint16_t code) {
  // Writes the opening runs first and then equally many closing runs, so the elements sit inside
  // each other and not side by side. Depth 2 with code 22 gives open, open, close, close. The 1, 0
  // in an opening run ends its empty attribute list.
  HBArray out;
  for (int i = 0; i < depth; ++i) {
    const HBArray open = Bytes({0, 0, code & 0xFF, code >> 8, 1, 0});
    out.insert(out.end(), open.begin(), open.end());
  }
  for (int i = 0; i < depth; ++i) {
    const HBArray close = Bytes({2, 0, code & 0xFF, code >> 8});
    out.insert(out.end(), close.begin(), close.end());
  }
  return out;
}

// One reported callback. Text events carry code 0 and end events an empty text, so the memberwise
// comparison can check a whole reading as one list, order included.
struct Event {
  std::string kind;
  int code = 0;
  std::string text;
  bool operator==(const Event&) const = default;
};

// Lets googletest print readable events when two lists differ.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.kind << ' ' << e.code << " '" << e.text << "'";
}

// A parser in callback mode that records what it reports.
struct Recorder {
  // The three callbacks capture this, so a Recorder has to stay where it was built; a moved one
  // would still write into the old object.
  explicit Recorder(TQLXVocabulary vocabulary = vocDocument) : parser(vocabulary) {
    parser.OnStartElement = [this](uint16_t code, std::unique_ptr<TStringList> attrs, TQLXReadState& state) {
      // A null list is recorded as "nil", which keeps "no list delivered" apart from a list that
      // is delivered but empty.
      events.push_back({"start", code, attrs ? attrs->Text() : "nil"});
      // Runs after the event is stored, so a hook that sets StopReading still leaves the start of
      // its own element in the record.
      if (onStart) onStart(code, state);
    };
    parser.OnEndElement = [this](uint16_t code, TQLXReadState&) { events.push_back({"end", code, ""}); };
    parser.OnText = [this](const std::string& text, TQLXReadState&) { events.push_back({"text", 0, text}); };
  }
  // Reads with the member state, so a test can set flags such as SkipAttributes beforehand and
  // look at them afterwards. The hit count is dropped, and events of repeated calls pile up in the
  // same list.
  int32_t Read(const HBArray& data, int32_t start = 0) {
    parser.SetData(data);
    int32_t hits = 0;
    return parser.ReadElements(start, state, "", hits);
  }
  TQLXParser parser;
  TQLXReadState state;
  std::vector<Event> events;
  std::function<void(uint16_t, TQLXReadState&)> onStart;
};

// The returned root still belongs to the parser and dies with it unless DetachRoot takes it. A
// parser that already holds a tree hands that one back without reading the new data, so detach
// before a second call. The counters start at -1, which makes a Parse that leaves them alone
// visible to the caller.
tQLXDomNode* ParseBytes(TQLXParser& parser, const HBArray& data, int32_t* countOut = nullptr) {
  parser.SetData(data);
  int32_t hits = -1;
  int32_t count = -1;
  tQLXDomNode* root = parser.Parse("", "", hits, count);
  if (countOut) *countOut = count;
  return root;
}

TEST(QLXParserTest, TreeModeBuildsTheRootAndNumbersTheNodes) {
  TQLXParser parser(vocDocument);
  int32_t count = 0;
  tQLXDomNode* root = ParseBytes(parser, Bytes({0x00, 0x00, 0x22, 0x00, 0x01, 0x00, 0x02, 0x00, 0x22, 0x00}), &count);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Code, 0);
  EXPECT_EQ(root->SeqNo, 0);
  EXPECT_EQ(root->Parent, nullptr);
  ASSERT_EQ(root->Children.size(), 1u);
  const tQLXDomNode& p = *root->Children[0];
  EXPECT_EQ(p.Code, 34);
  EXPECT_EQ(p.SeqNo, 1);
  EXPECT_TRUE(p.Attrs.empty());
  EXPECT_TRUE(p.Children.empty());
  EXPECT_EQ(p.Parent, root);
  // The root has number 0 and is not counted, so the count equals the last number given: 1 for the
  // lone P here, 2 below where P is 1 and its text 2.
  EXPECT_EQ(count, 1);

  TQLXParser second(vocDocument);
  root = ParseBytes(second, kParagraph, &count);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(count, 2);
  const tQLXDomNode& q = *root->Children[0];
  EXPECT_EQ(q.SeqNo, 1);
  ASSERT_EQ(q.Attrs.size(), 1u);
  EXPECT_EQ(q.Attrs[0].Code, 4135);
  EXPECT_EQ(q.Attrs[0].Value, "left");
  ASSERT_EQ(q.Children.size(), 1u);
  EXPECT_EQ(q.Children[0]->Kind, nkText);
  EXPECT_EQ(q.Children[0]->Text, "Hi");
  EXPECT_EQ(q.Children[0]->SeqNo, 2);
  EXPECT_EQ(parser.Defect(), "");
}

// Streams of a megabyte and more are read into nodes from large blocks: the tree is the
// one that was written, and it outlives the parser and frees cleanly.
TEST(QLXParserTest, LongStreamsGiveTheTreeThatWasWritten) {
  // The default node plays the part of the root with code 0 that Parse puts around the outermost
  // element, which is why both trees can be turned into source the same way.
  tQLXDomNode written;
  tQLXDomNode* file = written.AddChild(nkElement, 16);
  for (int i = 0; i < 12000; ++i) {
    tQLXDomNode* p = file->AddChild(nkElement, 34);
    p->Attrs = {{4106, "p" + std::to_string(i)}, {4135, "left"}};
    p->AddChild(nkText, 0, "paragraph " + std::to_string(i) + " with words enough for a long text run ");
    p->AddChild(nkElement, 49)->AddChild(nkText, 0, "bold");
  }
  const HBArray stream = publisher::WriteQLX(written);
  // Guards the point of the test: a paragraph takes about 95 bytes, so 12000 of them get just past
  // 1048576. With fewer paragraphs or shorter texts the stream would no longer reach the size
  // meant here.
  ASSERT_GT(stream.size(), size_t{1} << 20);
  std::unique_ptr<tQLXDomNode> tree;
  {
    TQLXParser parser(vocDocument);
    int32_t count = 0;
    ASSERT_NE(ParseBytes(parser, stream, &count), nullptr);
    // Each paragraph makes four nodes (P, its text, element 49 and the text in that), and the
    // outermost element adds one: 48001.
    EXPECT_EQ(count, 12000 * 4 + 1);
    // The tree is taken out before the block ends, so the checks below run when the parser is
    // already gone and would show nodes that still depend on its memory.
    tree = parser.DetachRoot();
  }
  EXPECT_EQ(publisher::QLXToSource(*tree, vocDocument), publisher::QLXToSource(written, vocDocument));
  // The outermost element is 1, so paragraph i has number 2 + 4i and its first text 3 + 4i. For i
  // = 11999 that is 47999.
  EXPECT_EQ(tree->Children[0]->Children[11999]->Children[0]->SeqNo, 12000 * 4 - 1);
}

// The elements of the asked codes are counted while the tree is made, at any depth, and
// every Parse counts afresh.
TEST(QLXParserTest, ParseCountsTheElementsOfTheAskedCodes) {
  tQLXDomNode written;
  tQLXDomNode* file = written.AddChild(nkElement, 16);
  file->AddChild(nkElement, 72)->AddChild(nkText, 0, "key");
  tQLXDomNode* cell = file->AddChild(nkElement, 34)->AddChild(nkElement, 49);
  cell->AddChild(nkElement, 3)->Attrs = {{4185, "YES"}};
  cell->AddChild(nkElement, 72);
  const HBArray stream = publisher::WriteQLX(written);

  TQLXParser parser(vocDocument);
  ASSERT_NE(ParseBytes(parser, stream), nullptr);
  EXPECT_EQ(parser.CountedElements(), 0);  // nothing asked
  // Without detaching, the next Parse would return the held tree unread and the new codes would
  // not be counted.
  parser.DetachRoot();
  parser.CountedCodes = {3, 72};
  ASSERT_NE(ParseBytes(parser, stream), nullptr);
  // One element 72 directly under the outermost element, and one 3 and one 72 inside element 49,
  // make three. The codes share a single total.
  EXPECT_EQ(parser.CountedElements(), 3);
  parser.DetachRoot();
  parser.CountedCodes = {49};
  ASSERT_NE(ParseBytes(parser, stream), nullptr);
  EXPECT_EQ(parser.CountedElements(), 1);
}

TEST(QLXParserTest, EmptyStreamGivesNothing) {
  Recorder recorder;
  EXPECT_EQ(recorder.Read({}), 0);
  EXPECT_TRUE(recorder.events.empty());
  TQLXParser parser(vocDocument);
  // No data means a null result, not a root without children, so callers have to check before they
  // use it.
  EXPECT_EQ(ParseBytes(parser, {}), nullptr);
}

TEST(QLXParserTest, AttributeTerminatorMayBeAnyMarker) {
  // The terminator after a value is skipped unread, so a 01 00 there does not end the list.
  TQLXParser parser(vocDocument);
  // After "a" the bytes 1, 0 are passed over as its terminator, and after "2" the bytes 2, 0
  // likewise. The list ends at the next 1, 0, because that one stands where an attribute code
  // would be. The element end 2, 0, 0x22, 0 follows.
  tQLXDomNode* root =
      ParseBytes(parser, Bytes({0, 0, 0x22, 0, 0x27, 0x10, 'a', 1, 0, 0x15, 0x10, '2', 2, 0, 1, 0, 2, 0, 0x22, 0}));
  ASSERT_NE(root, nullptr);
  const TQLAttrs& attrs = root->Children[0]->Attrs;
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0].Value, "a");
  EXPECT_EQ(attrs[1].Code, 4117);
  EXPECT_EQ(attrs[1].Value, "2");
}

TEST(QLXParserTest, CallbackModeReportsSortedAttributesAndStartCodes) {
  // LINK(WIDTH=20, ALIGN=left, unknown 4500=x){ "a" B{} } with an end code that differs.
  const HBArray data =
      Bytes({0,   0, 64, 0, 0x15, 0x10, '2', '0', 0,  0, 0x27, 0x10, 'l', 'e', 'f', 't', 0, 0, 0x94, 0x11,
             'x', 0, 0,  1, 0,    'a',  0,   0,   49, 0, 1,    0,    2,   0,   50,  0,   2, 0, 64,   0});
  Recorder recorder;
  EXPECT_EQ(recorder.Read(data), 0);
  // An attribute code without a name gives a line that starts with "=", which sorts before the
  // named ones. The inner element is closed in the stream with 50 but reported as 49, so a
  // callback can pair starts and ends by code even when the stream is damaged.
  const std::vector<Event> expected = {{"start", 64, "=x\r\nALIGN=left\r\nWIDTH=20\r\n"},
                                       {"text", 0, "a"},
                                       {"start", 49, "nil"},
                                       {"end", 49, ""},
                                       {"end", 64, ""}};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.parser.Defect(), "end code differs from the start code");

  Recorder skipping;
  // The flag changes what is delivered, not what is read: the three attributes still have to be
  // passed over to find the content behind them.
  skipping.state.SkipAttributes = true;
  skipping.Read(data);
  EXPECT_EQ(skipping.events[0].text, "nil");
}

// The list is sorted once all attributes are read, with the result adding them one by one
// to a sorted list gives: of lines equal but for letter case the first stays.
TEST(QLXParserTest, CallbackAttributeListsKeepTheFirstOfEqualLines) {
  struct Case {
    std::vector<std::pair<uint16_t, std::string>> attributes;
    const char* list;
  } cases[] = {
      {{{4135, "b"}, {4135, "B"}, {4135, "a"}}, "ALIGN=a\r\nALIGN=b\r\n"},
      {{{4135, "B"}, {4135, "b"}}, "ALIGN=B\r\n"},
      {{{4500, "y"}, {4117, "20"}, {4500, "x"}, {4135, "left"}, {4500, "Y"}}, "=x\r\n=y\r\nALIGN=left\r\nWIDTH=20\r\n"},
  };
  // Which duplicate stays depends on stream order, so sorting must not swap lines that compare
  // equal. In the first case "b" comes before "B" and stays; in the second the order is reversed
  // and "B" stays. In the third the later "Y" is dropped against "y".
  for (const Case& c : cases) {
    publisher::TQLXStreamBuilder stream;
    stream.Open(64);
    for (const auto& [code, value] : c.attributes) stream.Attr(code, value);
    stream.EndAttrs().Close(64);
    Recorder recorder;
    recorder.Read(stream.Bytes());
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events[0].text, c.list) << c.list;
  }
}

TEST(QLXParserTest, SubDocumentsDeliverAttributesEvenWhenSkipped) {
  Recorder recorder;
  recorder.state.SkipAttributes = true;
  // FILE{ SUBDOC(SRC=a.qlx) P(ALIGN=x) }
  recorder.Read(Bytes({0, 0,   16, 0, 1, 0,  0, 0,    118,  0,   0x41, 0x10, 'a', '.', 'q', 'l', 'x', 0, 0, 1, 0,  2,
                       0, 118, 0,  0, 0, 34, 0, 0x27, 0x10, 'x', 0,    0,    1,   0,   2,   0,   34,  0, 2, 0, 16, 0}));
  ASSERT_EQ(recorder.events.size(), 6u);
  // Element 118 gets its list in spite of the flag. The P after it gets none and the flag is still
  // set at the end, so the exception must not leak into the elements that follow.
  EXPECT_EQ(recorder.events[1], (Event{"start", 118, "SRC=a.qlx\r\n"}));
  EXPECT_EQ(recorder.events[3], (Event{"start", 34, "nil"}));
  EXPECT_TRUE(recorder.state.SkipAttributes);
}

TEST(QLXParserTest, StopReadingClosesOpenElementsInnermostFirst) {
  Recorder recorder;
  // The stop is asked for at the start of element 49. Its text "x", the text "after" and the
  // second P are then not reported, but the three open elements still get their end events, so a
  // callback that keeps a stack comes out balanced. Stopping early does not count as a defect.
  recorder.onStart = [](uint16_t code, TQLXReadState& state) {
    if (code == 49) state.StopReading = true;
  };
  // FILE{ P{ B{ "x" } "after" } P{} }
  recorder.Read(Bytes({0,   0,   16,  0,   1,   0, 0, 0,  34, 0, 1, 0,  0, 0, 49, 0, 1, 0,  'x', 2, 0, 49, 0,
                       'a', 'f', 't', 'e', 'r', 2, 0, 34, 0,  0, 0, 34, 0, 1, 0,  2, 0, 34, 0,   2, 0, 16, 0}));
  const std::vector<Event> expected = {{"start", 16, "nil"}, {"start", 34, "nil"}, {"start", 49, "nil"},
                                       {"end", 49, ""},      {"end", 34, ""},      {"end", 16, ""}};
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(recorder.parser.Defect(), "");
}

TEST(QLXParserTest, StartPositionReadsOneItem) {
  // Two P elements at top level; starting at the second reads it alone.
  HBArray data = Bytes({0, 0, 34, 0, 1, 0, 'o', 'n', 'e', 2, 0, 34, 0});
  // The first P takes 13 bytes: 6 to open, 3 of text, 4 to close. The start position has to be the
  // first byte of an item's marker. Element 33 behind the second P must not show up, whereas a
  // reading from 0 goes on through several outermost elements, as the damaged streams below show.
  const int32_t second = static_cast<int32_t>(data.size());
  const HBArray more = Bytes({0, 0, 34, 0, 1, 0, 't', 'w', 'o', 2, 0, 34, 0, 0, 0, 33, 0, 1, 0, 2, 0, 33, 0});
  data.insert(data.end(), more.begin(), more.end());
  Recorder recorder;
  recorder.Read(data, second);
  const std::vector<Event> expected = {{"start", 34, "nil"}, {"text", 0, "two"}, {"end", 34, ""}};
  EXPECT_EQ(recorder.events, expected);
}

// Damaged streams are read as far as they go, in both modes: Parse gives the tree of what
// the stream holds (a page that shows it) and logs the defect as a warning.
TEST(QLXParserTest, DamagedStreamsAreReadTolerantlyAndParseGivesWhatTheyHold) {
  // The same bytes go through both modes: events is what the callbacks report, tree what Parse
  // builds, and defect has to be the same text in both.
  struct Case {
    const char* name;
    HBArray data;
    std::vector<Event> events;
    const char* defect;
    const char* tree;  // DomToLines of Parse's tree
  };
  // Cut words are completed as if the missing high byte were 0, so 0, 0, 34 still opens a P. Where
  // several things are wrong one defect is reported: that stream also lacks its end marker, yet
  // the cut word is named. Loose text and a surplus end marker at top level bring a closing end
  // event with code 65535 in callback mode, which leaves no node in the tree.
  const std::vector<Case> cases = {
      {"text without end marker",
       Bytes({0, 0, 34, 0, 1, 0, 'H', 'i'}),
       {{"start", 34, "nil"}, {"text", 0, "Hi"}, {"end", 34, ""}},
       "missing end marker",
       "P\n  \"Hi\"\n"},
      {"truncated end code",
       Bytes({0, 0, 34, 0, 1, 0, 'H', 2, 0, 34}),
       {{"start", 34, "nil"}, {"text", 0, "H"}, {"end", 34, ""}},
       "word cut by the end of the data",
       "P\n  \"H\"\n"},
      {"end marker cut to one byte",
       Bytes({0, 0, 34, 0, 1, 0, 'H', 2}),
       {{"start", 34, "nil"}, {"text", 0, "H"}, {"end", 34, ""}},
       "word missing at the end of the data",
       "P\n  \"H\"\n"},
      {"stray attribute-list end in content",
       Bytes({0, 0, 34, 0, 1, 0, 'a', 1, 0, 'b', 2, 0, 34, 0}),
       {{"start", 34, "nil"}, {"text", 0, "a"}, {"text", 0, "b"}, {"end", 34, ""}},
       "stray end of an attribute list",
       "P\n  \"a\"\n  \"b\"\n"},
      {"stray attribute-list end at top level",
       Bytes({1, 0, 0, 0, 34, 0, 1, 0, 2, 0, 34, 0}),
       {{"start", 34, "nil"}, {"end", 34, ""}},
       "stray end of an attribute list",
       "P\n"},
      {"loose text at top level",
       Bytes({'x', 'y', 0, 0, 34, 0, 1, 0, 2, 0, 34, 0}),
       {{"text", 0, "xy"}, {"start", 34, "nil"}, {"end", 34, ""}, {"end", 65535, ""}},
       "content outside the outermost element",
       "\"xy\"\nP\n"},
      {"surplus end marker",
       Bytes({0, 0, 34, 0, 1, 0, 2, 0, 34, 0, 2, 0, 34, 0}),
       {{"start", 34, "nil"}, {"end", 34, ""}, {"end", 65535, ""}},
       "end marker outside an element",
       "P\n"},
      {"two outermost elements",
       Bytes({0, 0, 34, 0, 1, 0, 2, 0, 34, 0, 0, 0, 33, 0, 1, 0, 2, 0, 33, 0}),
       {{"start", 34, "nil"}, {"end", 34, ""}, {"start", 33, "nil"}, {"end", 33, ""}},
       "more than one outermost element",
       "P\nTITLE\n"},
      {"attribute list cut off",
       Bytes({0, 0, 34, 0, 0x27, 0x10, 'l', 'e'}),
       {{"start", 34, "ALIGN=le\r\n"}, {"end", 34, ""}},
       "missing end marker",
       "P ALIGN=\"le\"\n"},
      {"code word cut off",
       Bytes({0, 0, 34}),
       {{"start", 34, "nil"}, {"end", 34, ""}},
       "word cut by the end of the data",
       "P\n"},
      {"end code differs",
       Bytes({0, 0, 34, 0, 1, 0, 2, 0, 33, 0}),
       {{"start", 34, "nil"}, {"end", 34, ""}},
       "end code differs from the start code",
       "P\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    recorder.Read(c.data);
    EXPECT_EQ(recorder.events, c.events);
    EXPECT_EQ(recorder.parser.Defect(), c.defect);

    // Warnings have to be switched on before the parse, or there would be no line to check. The
    // capture is created after the log is set up and keeps its lines past the reset below.
    ResetLogStateForTests();
    LogWarningEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "damaged.log", false);
    quilltest::LogCapture log;
    TQLXParser parser(vocDocument);
    const tQLXDomNode* root = ParseBytes(parser, c.data);
    // Reset before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // carry the warning setting into later tests.
    ResetLogStateForTests();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(DomToLines(root, vocDocument), c.tree);
    // A damaged stream still leaves its tree with the parser, just as a sound one does, and the
    // parser is back out of tree mode.
    EXPECT_EQ(parser.Root(), root);
    EXPECT_EQ(parser.Defect(), c.defect);
    EXPECT_FALSE(parser.DomMode);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("-WARNING:QLX reader: damaged QLX stream read as far as it goes: " +
                                  std::string(c.defect) + " at byte "),
              std::string::npos)
        << log.Lines()[0];
  }
}

TEST(QLXParserTest, NestingIsCappedWithALoggedError) {
  TQLXParser deepEnough(vocDocument);
  tQLXDomNode* root = ParseBytes(deepEnough, Nest(QLXMaxNesting, 22));
  ASSERT_NE(root, nullptr);
  // Exactly the permitted depth is still read; the extra node is the root with code 0. One level
  // more is refused as a whole, without a partial tree.
  EXPECT_EQ(root->Flatten().size(), static_cast<size_t>(QLXMaxNesting) + 1);

  const HBArray tooDeep = Nest(QLXMaxNesting + 1, 22);
  quilltest::LogCapture log;
  TQLXParser parser(vocDocument);
  EXPECT_EQ(ParseBytes(parser, tooDeep), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("nested deeper than 4096"), std::string::npos);

  Recorder recorder;
  // ReadElements logs and lets the exception out, while Parse catches it and returns null. The
  // capture is shared by both, so the second line is the one from this call.
  EXPECT_THROW(recorder.Read(tooDeep), EQLXError);
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(QLXParserTest, ParseKeepsItsTreeUntilDetached) {
  TQLXParser parser(vocDocument);
  tQLXDomNode* first = ParseBytes(parser, kParagraph);
  ASSERT_NE(first, nullptr);
  parser.SetData(Bytes({0, 0, 33, 0, 1, 0, 2, 0, 33, 0}));
  int32_t hits = 7;
  int32_t count = 9;
  // While a tree is held, Parse returns it and touches neither counter, which is why 7 and 9
  // survive. The data set above waits and is read by the first Parse after DetachRoot.
  EXPECT_EQ(parser.Parse("", "", hits, count), first);
  EXPECT_EQ(hits, 7);
  EXPECT_EQ(count, 9);

  std::unique_ptr<tQLXDomNode> mine = parser.DetachRoot();
  EXPECT_EQ(mine.get(), first);
  EXPECT_EQ(parser.Root(), nullptr);
  tQLXDomNode* second = parser.Parse("", "", hits, count);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Children[0]->Code, 33);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(mine->Children[0]->Code, 34);  // the detached tree is untouched
}

// Records the calls of the reader and splits every text at "*" into text, hit marks and text.
class FakeMarking : public TQLXHitMarking {
 public:
  explicit FakeMarking(bool afterReading = false) : afterReading_(afterReading) {}
  void BeginRun(TQLXParser&, const std::string& terms, int32_t&) override { calls.push_back("begin:" + terms); }
  void ElementAdded(TQLXParser&, tQLXDomNode& element) override {
    calls.push_back("element:" + std::to_string(element.Code));
  }
  // Answering true makes the reader pass each text of a document to MarkText and leave the
  // numbering to it, so the text arrives there with number 0.
  bool MarksText(TQLXParser&) override { return true; }
  // Turns "a*b" into "a", element 3, "*", element 4 and "b". The pieces are appended to the
  // parent, so the text has to be its last child when this is called. Numbers are drawn in the
  // order of appending, which keeps them rising in reading order.
  void MarkText(TQLXParser& parser, tQLXDomNode& text, int32_t& hits) override {
    calls.push_back("text:" + text.Text + "@" + std::to_string(text.SeqNo));
    const size_t star = text.Text.find('*');
    if (star == std::string::npos) return;
    tQLXDomNode* parent = text.Parent;
    // Copied before the resize, which cuts this part off the original text.
    const std::string rest = text.Text.substr(star + 1);
    text.Text.resize(star);
    // In this list 0 stands for the hit text between the two marks; 3 and 4 are element codes.
    for (uint16_t code : {uint16_t{3}, uint16_t{0}, uint16_t{4}}) {
      tQLXDomNode* piece = code ? parent->AddChild(nkElement, code) : parent->AddChild(nkText, 0, "*");
      piece->SeqNo = parser.NextSeqNo();
    }
    parent->AddChild(nkText, 0, rest)->SeqNo = parser.NextSeqNo();
    ++hits;
  }
  void EndCodeRead(TQLXParser&, uint16_t endCode) override { calls.push_back("endcode:" + std::to_string(endCode)); }
  // With true the reader calls BeginRun without terms and hands them over in FinishParse, when the
  // whole tree is there.
  bool MarksAfterReading() override { return afterReading_; }
  void FinishParse(TQLXParser&, tQLXDomNode& root, const TQLXParseRequest& request, int32_t&) override {
    calls.push_back("finish:" + request.Anchor + "|" + request.ReadTerms + "|" + (request.NearCheck ? "near" : "-") +
                    "|" + (request.MarkAfterReading ? "after" : "-"));
  }
  std::vector<std::string> calls;

 private:
  bool afterReading_;
};

TEST(QLXParserTest, HitMarkingHooksSeeEveryStepOfTreeMode) {
  TTools tools;
  // The wildcard is taken while the parser is built, so the tools are set just for that line. They
  // are a local object, and the global pointer must not outlast them.
  GlobalTools = &tools;  // WILDCARDS "*"
  TQLXParser parser(vocDocument);
  GlobalTools = nullptr;
  auto marking = std::make_unique<FakeMarking>();
  // Keep the plain pointer before the move: the parser owns the marking from then on, and the
  // pointer is good as long as the parser keeps it.
  FakeMarking* fake = marking.get();
  parser.HitMarking = std::move(marking);
  // INDEXFILTER{ "a*b" }
  parser.SetData(Bytes({0, 0, 111, 0, 1, 0, 'a', '*', 'b', 2, 0, 111, 0}));
  int32_t hits = 0;
  int32_t count = 0;
  // The terms joined by the 0xFF bytes around "*" reach the marking as two lines, "near*" and
  // "*pair", and the request has its near check set.
  tQLXDomNode* root = parser.Parse("anchor", "near\xFF*\xFFpair", hits, count);
  ASSERT_NE(root, nullptr) << parser.Defect();
  const std::vector<std::string> calls = {"begin:near*\r\n*pair", "element:111", "text:a*b@0", "endcode:111",
                                          "finish:anchor|near*\r\n*pair|near|-"};
  EXPECT_EQ(fake->calls, calls);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(count, 5);
  std::vector<int32_t> seqNos;
  for (const tQLXDomNode* node : root->Flatten()) seqNos.push_back(node->SeqNo);
  // In reading order: the root 0, element 111 with 1, the text "a" still 0 because MarkText gave
  // it no number, then element 3, "*", element 4 and "b" with 2 to 5. The count above is the last
  // number drawn.
  EXPECT_EQ(seqNos, (std::vector<int32_t>{0, 1, 0, 2, 3, 4, 5}));
  EXPECT_EQ(DomPlainText(root), "a*b");
}

TEST(QLXParserTest, MarkingAfterReadingGetsNoTermsWhileReading) {
  TQLXParser parser(vocDocument);
  auto marking = std::make_unique<FakeMarking>(true);
  FakeMarking* fake = marking.get();
  parser.HitMarking = std::move(marking);
  parser.SetData(kParagraph);
  int32_t hits = 0;
  int32_t count = 0;
  ASSERT_NE(parser.Parse("", "house", hits, count), nullptr);
  // The terms are held back at the start so that nothing is marked during reading, and they arrive
  // in the final call instead.
  EXPECT_EQ(fake->calls.front(), "begin:");
  EXPECT_EQ(fake->calls.back(), "finish:|house|-|after");
}

TEST(QLXParserTest, MarkingIsInstalledForNewParsersAndAnExceptionLeavesNoTree) {
  struct Throwing : FakeMarking {
    void FinishParse(TQLXParser&, tQLXDomNode&, const TQLXParseRequest&, int32_t&) override {
      // Thrown when the tree is already complete, so the test shows that Parse drops a finished
      // tree too, logs the message and returns null instead of passing the exception on.
      throw std::runtime_error("marking failed");
    }
  };
  SetQLXHitMarkingFactory([](TQLXParser&) { return std::make_unique<Throwing>(); });
  TQLXParser parser(vocDocument);
  // The factory is asked in the constructor, so this parser keeps its marking while parsers made
  // later get none. Leaving it set would give the throwing marking to the other tests.
  SetQLXHitMarkingFactory(nullptr);
  ASSERT_NE(parser.HitMarking, nullptr);
  quilltest::LogCapture log;
  EXPECT_EQ(ParseBytes(parser, kParagraph), nullptr);
  EXPECT_EQ(parser.Root(), nullptr);
  EXPECT_FALSE(parser.DomMode);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("marking failed"), std::string::npos);
  EXPECT_EQ(TQLXParser(vocDocument).HitMarking, nullptr);
}

TEST(QLXParserTest, LayoutsAndStylesheetsGetNoNodeHooks) {
  TQLXParser parser(vocLayout);
  auto marking = std::make_unique<FakeMarking>();
  FakeMarking* fake = marking.get();
  parser.HitMarking = std::move(marking);
  int32_t count = 0;
  ASSERT_NE(ParseBytes(parser, kParagraph, &count), nullptr);
  // Without the text hook the parser numbers the text itself, so P is 1 and the text 2. The run is
  // still framed by its begin and finish calls.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"begin:", "endcode:34", "finish:||-|-"}));
}

TEST(QLXParserTest, SaveToTextWritesTagsWithHitMarks) {
  TQLXParser parser(vocDocument);
  tQLXDomNode* root = ParseBytes(parser, Bytes({0,   0, 34, 0,  0x27, 0x10, 'l', 'e', 'f', 't', 0, 0, 1, 0,  'H',
                                                'i', 0, 0,  48, 0,    1,    0,   2,   0,   48,  0, 2, 0, 34, 0}));
  ASSERT_NE(root, nullptr);
  // The root with code 0 writes no tag and adds no indentation. Below it a level is one blank,
  // lines end in a bare carriage return, and an element without children closes itself.
  EXPECT_EQ(parser.SaveToText(root, false, 0), "<p align=\"left\">\r Hi\r <br/>\r</p>\r");
  EXPECT_EQ(parser.SaveToText(root->Children[0].get(), false, 2), "  <p align=\"left\">\r   Hi\r   <br/>\r  </p>\r");
  tQLXDomNode* p = root->Children[0].get();
  // The marks show only when the second argument is true; the last call with false gives the plain
  // tags again from the same tree.
  p->Data = std::make_unique<TQLXDomData>();
  p->Data->ErrorMark = 1;
  p->Children[1]->Data = std::make_unique<TQLXDomData>();
  p->Children[1]->Data->ErrorMark = 1;
  EXPECT_EQ(parser.SaveToText(root, true, 0), "<!1!p align=\"left\">\r Hi\r <!1!br/!2!>\r</p!2!>\r");
  EXPECT_EQ(parser.SaveToText(root, false, 0), "<p align=\"left\">\r Hi\r <br/>\r</p>\r");
  // A null node writes just the indentation.
  EXPECT_EQ(parser.SaveToText(nullptr, false, 3), "   ");
}

TEST(QLXParserTest, DomLinesShowNamesAttributesAndQuotedTexts) {
  TQLXParser parser(vocDocument);
  // P(ALIGN=a"b, unknown 4500=v){ "x\ny" SPAN{} }
  tQLXDomNode* root =
      ParseBytes(parser, Bytes({0,   0,    34,  0, 0x27, 0x10, 'a', '"', 'b', 0, 0, 0x94, 0x11, 'v', 0, 0,  1, 0,
                                'x', '\n', 'y', 0, 0,    59,   0,   1,   0,   2, 0, 59,   0,    2,   0, 34, 0}));
  ASSERT_NE(root, nullptr);
  // Unlike SaveToText, a level is two blanks here, and unnamed codes appear as "#" and the number.
  // Quotes and line breaks are escaped so that a node stays on one line; DomPlainText below gives
  // the text unescaped.
  EXPECT_EQ(DomToLines(root, vocDocument), "P ALIGN=\"a\\\"b\" #4500=\"v\"\n  \"x\\ny\"\n  SPAN\n");
  EXPECT_EQ(DomToLines(root->Children[0]->Children[1].get(), vocDocument), "SPAN\n");
  EXPECT_EQ(DomToLines(nullptr, vocDocument), "");
  EXPECT_EQ(DomPlainText(root), "x\ny");
}

class QLXParserFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ProgramDir is global, so it is saved here and put back in TearDown, which also runs after a
    // failed test.
    saved_ = ProgramDir;
    ProgramDir = plat::FromNativePath(quilltest::SubFolder("program"));
  }
  void TearDown() override {
    ProgramDir = saved_;
    // The hooks are global as well, and a test's lambda may refer to its own locals, which are
    // gone by now. Left in place, the next parser built would call into them.
    SetQLXWrapNamesSource(nullptr);
    SetQLXSynonymsFactory(nullptr);
  }
  std::string saved_;
};

TEST_F(QLXParserFilesTest, WrapNamesComeFromTheProgramFolderForDocumentsOnly) {
  // A rule file in the current folder is not looked at.
  quilltest::WriteFile(quilltest::TestFolder() + "KeyWordWrap.cfg", "[Wrap]\r\nstray=1\r\n");
  // Has to come before the rule file is written to the program folder. SetBasePath adds a
  // backslash to "docs", while "docs/" below stays as it is because it already ends in a
  // separator.
  TQLXParser withoutFile(vocDocument);
  withoutFile.SetBasePath("docs");
  EXPECT_EQ(withoutFile.WrapNames.Count(), 0);
  EXPECT_EQ(withoutFile.BasePath, "docs\\");

  quilltest::WriteFile(quilltest::SubFolder("program") + "KeyWordWrap.cfg",
                       "[CharWrap]\r\n-=1\r\n[wrap]\r\nP=1\r\n&#8211;=1\r\nbr=1\r\n");
  TQLXParser document(vocDocument);
  document.SetBasePath("docs/");
  EXPECT_EQ(document.BasePath, "docs/");
  // The section is found although it is written "[wrap]", the entry of CharWrap is left out, and
  // the names come sorted. Looking up "p" finds "P", so letter case does not matter.
  EXPECT_EQ(document.WrapNames.Text(), "&#8211;\r\nbr\r\nP\r\n");
  EXPECT_GE(document.WrapNames.IndexOf("p"), 0);

  TQLXParser layout(vocLayout);
  layout.SetBasePath("docs");
  EXPECT_EQ(layout.WrapNames.Count(), 0);

  SetQLXWrapNamesSource([](TStringList& names) { names.Add("td"); });
  TQLXParser sourced(vocDocument);
  sourced.SetBasePath("docs");
  // A set source takes the place of the file: its three names are still on disk and none of them
  // appears.
  EXPECT_EQ(sourced.WrapNames.Text(), "td\r\n");
}

TEST_F(QLXParserFilesTest, SynonymsAreMadeFromTheProgramFoldersFile) {
  struct Synonyms : TQLXSynonyms {
    std::string ExpandTerm(const std::string& term) const override { return term + "\r\n"; }
  };
  std::vector<std::string> asked;
  SetQLXSynonymsFactory([&asked](const std::string& file) {
    asked.push_back(file);
    return std::make_unique<Synonyms>();
  });
  quilltest::WriteFile(quilltest::TestFolder() + "KeySynonym.cfg", "[synonym]\r\na=b\r\n");
  // The file in the test folder does not count, so the factory is not even called here. That is
  // why the list below holds a single request although two parsers were made.
  EXPECT_EQ(TQLXParser(vocDocument).Synonyms, nullptr);
  quilltest::WriteFile(quilltest::SubFolder("program") + "KeySynonym.cfg", "[synonym]\r\na=b\r\n");
  TQLXParser parser(vocDocument);
  ASSERT_NE(parser.Synonyms, nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{ProgramDir + "KeySynonym.cfg"}));
}

TEST_F(QLXParserFilesTest, LoadFileStaysInsideTheBaseFolder) {
  const std::string folder = quilltest::SubFolder("book");
  quilltest::WriteFile(folder + "Page.qlx", std::string(kParagraph.begin(), kParagraph.end()));
  quilltest::WriteFile(quilltest::TestFolder() + "outside.qlx", "xx");
  TQLXParser parser(vocDocument);
  parser.SetBasePath(plat::FromNativePath(folder));
  EXPECT_TRUE(parser.LoadFile("page.QLX"));  // names from books ignore case
  EXPECT_EQ(*parser.Data, kParagraph);
  EXPECT_FALSE(parser.LoadFile("missing.qlx"));
  // Capturing starts after the missing file, so the two lines come from the refused names: one
  // climbs out of the base folder, the other is an absolute path. Both are refused with a log
  // entry, not treated as merely absent.
  quilltest::LogCapture log;
  EXPECT_FALSE(parser.LoadFile("..\\outside.qlx"));
  EXPECT_FALSE(parser.LoadFile("/etc/passwd"));
  EXPECT_EQ(log.Lines().size(), 2u);

  std::vector<std::string> asked;
  // With a loader set, the base path and the name go to it unjoined and its bytes are used; no
  // x.qlx exists in the folder.
  parser.FileLoader = [&asked](const std::string& base, const std::string& name) {
    asked.push_back(base + "|" + name);
    return HBArray{1, 2, 3};
  };
  EXPECT_TRUE(parser.LoadFile("x.qlx"));
  EXPECT_EQ(asked, (std::vector<std::string>{plat::FromNativePath(folder) + "|x.qlx"}));
}

}  // namespace
