// The stylesheet subset: hierarchy trees of HEADING and DOCUMENT nodes turned into result
// trees by stylesheets written as QLX, documents pulled in through a fake book set, and
// plain stylesheets checked against xsltproc on the same input written as XML.
#include "document/xslt.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "publisher/qlxsource.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

// An in-memory book set that logs each request before it looks anything up, so a miss or a failure
// still leaves its trace. A miss leaves data as the caller passed it, and that is how a test says
// that a book has no such document. Both readers write into the same log, so the order between
// regular and alternate reads can be checked.
class FakeBooks : public IXSLTBookSet {
 public:
  using Key = std::pair<std::string, int32_t>;
  void ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) override {
    // The suffix " skip" appears only when the caller asks for updates to be left out. The read
    // lists expected in the tests below carry no suffix, so they also pin that flag to false.
    reads.push_back("doc " + book + " " + std::to_string(siteId) + (skipUpdates ? " skip" : ""));
    // Thrown after the request is logged and before the lookup, so with the flag set even a
    // document that exists fails to load.
    if (throwOnRead) throw std::runtime_error("disk gone");
    if (auto found = documents.find({book, siteId}); found != documents.end()) data = found->second;
  }
  void ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) override {
    reads.push_back("alt " + book + " " + std::to_string(siteId));
    if (auto found = alternates.find({book, siteId}); found != alternates.end()) data = found->second;
  }
  // The text is turned into QLX bytes with the document vocabulary, the same form the transformer
  // gets from a real book set. A second Put for the same book and id replaces the first.
  void Put(const std::string& book, int32_t id, std::string_view source) {
    documents[{book, id}] = publisher::QLXFromSource(source, vocDocument);
  }
  void PutAlternate(const std::string& book, int32_t id, std::string_view source) {
    alternates[{book, id}] = publisher::QLXFromSource(source, vocDocument);
  }

  // Keys are compared exactly, so "eins/a" and "Eins/A" are two books here. The parser folder test
  // relies on that.
  std::map<Key, HBArray> documents, alternates;
  std::vector<std::string> reads;
  bool throwOnRead = false;
};

// What each document reading was asked to mark: the terms, and whether only the first hit.
struct MarkingRun {
  std::string terms;
  bool firstHitOnly;
  // Copied at the start of the run, because one parser may serve several documents and its fields
  // can change before the test looks at them.
  std::string basePath;
};
// A global because the marking object is built by the factory and holds no reference to the
// fixture. It is null outside a running test, and BeginRun checks for that.
std::vector<MarkingRun>* gRuns = nullptr;
// Counts the parsers for the document vocabulary that asked the factory for a marking object.
// SetUp puts it back to zero, so a test sees its own parsers only.
int gDocumentParsers = 0;

// Notes what it was asked to mark and marks nothing, so the results show the document text
// unchanged even where a query was given, as in "Das Haus am Baum" read with haus and baum.
class RecordingMarking : public TQLXHitMarking {
 public:
  void BeginRun(TQLXParser& parser, const std::string& terms, int32_t&) override {
    if (gRuns) gRuns->push_back({terms, parser.FirstHitOnly, parser.BasePath});
  }
};

// Each test gets its own book set, transformer and run list. Run may be called several times in
// one test, and settings made on the transformer, such as MarkInMainView or KeyHits, then carry
// over from one call to the next.
class XSLTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRuns = &runs;
    gDocumentParsers = 0;
    SetQLXHitMarkingFactory([](TQLXParser& parser) -> std::unique_ptr<TQLXHitMarking> {
      // A parser for another vocabulary, such as the one for stylesheets, gets no marking object
      // and is not counted, so runs and gDocumentParsers speak of documents alone.
      if (parser.Vocabulary != vocDocument) return nullptr;
      ++gDocumentParsers;
      return std::make_unique<RecordingMarking>();
    });
  }
  // The factory and gRuns are global and would outlive the fixture, so both are cleared before the
  // run list they lead to is destroyed. The log state is reset for the test that opens log files.
  void TearDown() override {
    SetQLXHitMarkingFactory(nullptr);
    gRuns = nullptr;
    ResetLogStateForTests();
  }

  // The HIERARCHY element of the source, as the book set hands it over; DOCUMENT nodes
  // are numbered with the given site ids in document order.
  static std::unique_ptr<tQLXDomNode> Hierarchy(std::string_view source, std::vector<int32_t> ids = {}) {
    // The parser returns a root above the HIERARCHY element. The tests need the element itself as
    // the top of the tree, so it is taken out of that root.
    auto root = publisher::ParseQLXSource(source, vocDocument);
    std::unique_ptr<tQLXDomNode> hierarchy = std::move(root->Children.at(0));
    // The old root is destroyed when this function returns, so the link to it has to go or the
    // tree would point at freed memory.
    hierarchy->Parent = nullptr;
    size_t next = 0;
    // SeqNo is what the transformer passes on as the site id. With {100, 200} the first DOCUMENT
    // gets 100 and the second 200; documents beyond the end of the list keep the number the parser
    // gave them.
    for (tQLXDomNode* node : hierarchy->Flatten())
      if (node->Code == QLX_DOCUMENT && node->Kind == nkElement && next < ids.size()) node->SeqNo = ids[next++];
    return hierarchy;
  }

  // Wraps templates in the stylesheet root element. The line breaks it adds are blank text, which
  // the subset treats as layout and does not write out.
  static std::string Sheet(std::string_view templates) {
    return "<XSL:STYLESHEET VERSION=\"1.0\">\n" + std::string(templates) + "\n</XSL:STYLESHEET>";
  }

  // Compiles the stylesheet text, transforms the tree and writes the result back as source text,
  // so that tests can compare plain strings. A null result becomes "nil", which shows up as a
  // failed comparison instead of a crash.
  std::string Run(tQLXDomNode* source, std::string_view styleSheet) {
    xslt.BookSet = &books;
    auto result = xslt.Transform(source, vocDocument, publisher::QLXFromSource(styleSheet, vocStylesheet));
    return result ? publisher::QLXToSource(*result, vocDocument) : "nil";
  }

  std::vector<std::string> Terms() const {
    std::vector<std::string> terms;
    for (const MarkingRun& run : runs) terms.push_back(run.terms);
    return terms;
  }

  FakeBooks books;
  TQLXSLT xslt;
  std::vector<MarkingRun> runs;
};

// The root template opens a FILE and visits everything below the source root.
constexpr const char* kRootTemplate =
    "<XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT></XSL:TEMPLATE>\n";

// The HEADING template has no APPLY-TEMPLATES, yet the document inside the heading is still
// visited. Its SECTION lands next to the heading's P and not inside it, because the walk goes on
// below a matched node once its template has closed its elements.
TEST_F(XSLTTest, OverviewPullsInEachDocumentWithItsSearchTerms) {
  // The book key is the FILENAME without its last part and the query:
  // "mainbook/mainbook/kap1.xml?haus^baum" is looked up as "mainbook/mainbook". The id comes from
  // the list given to Hierarchy.
  books.Put("mainbook/mainbook", 100, "<FILE><P>Das Haus am Baum</P></FILE>");
  books.Put("mainbook/mainbook", 200, "<FILE><P>Zwei</P></FILE>");
  auto source = Hierarchy(
      "<HIERARCHY>\n"
      "  <HEADING TITLE=\"Teil A\">\n"
      "    <DOCUMENT FILENAME=\"mainbook/mainbook/kap1.xml?haus^baum\" TITLE=\"Kapitel 1\"/>\n"
      "  </HEADING>\n"
      "  <DOCUMENT FILENAME=\"mainbook/mainbook/kap2.xml\" TITLE=\"Kapitel 2\"/>\n"
      "</HIERARCHY>",
      {100, 200});
  // ATTRIBUTE sets TITLE before COPY-OF brings the document's own attributes. COPY-OF "*" then
  // adds FILENAME and the loaded FILE subtree, which hangs below the DOCUMENT while its template
  // runs.
  const std::string sheet =
      Sheet(std::string("<XSL:OUTPUT METHOD=\"xml\" ENCODING=\"ISO-8859-1\"/>\n") + kRootTemplate +
            "<XSL:TEMPLATE MATCH=\"HEADING\">\n"
            "  <XSL:ELEMENT NAME=\"P\"><XSL:ELEMENT NAME=\"B\"><XSL:VALUE-OF SELECT=\"@TITLE\"/>"
            "</XSL:ELEMENT></XSL:ELEMENT>\n"
            "</XSL:TEMPLATE>\n"
            "<XSL:TEMPLATE MATCH=\"DOCUMENT\">\n"
            "  <XSL:ELEMENT NAME=\"SECTION\">\n"
            "    <XSL:ATTRIBUTE NAME=\"TITLE\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ATTRIBUTE>\n"
            "    <XSL:COPY-OF SELECT=\"*\"/>\n"
            "  </XSL:ELEMENT>\n"
            "</XSL:TEMPLATE>");
  // TITLE stands once and before FILENAME, although the source has FILENAME first: the copied
  // TITLE meets the one already set and takes no second place.
  EXPECT_EQ(Run(source.get(), sheet),
            "<FILE><P><B>Teil A</B></P>"
            "<SECTION TITLE=\"Kapitel 1\" FILENAME=\"mainbook/mainbook/kap1.xml?haus^baum\">"
            "<FILE><P>Das Haus am Baum</P></FILE></SECTION>"
            "<SECTION TITLE=\"Kapitel 2\" FILENAME=\"mainbook/mainbook/kap2.xml\"><FILE><P>Zwei</P></FILE></SECTION>"
            "</FILE>");
  EXPECT_EQ(books.reads, (std::vector<std::string>{"doc mainbook/mainbook 100", "doc mainbook/mainbook 200"}));
  // The query after "?" is marked, one term a line; a document without one is read without.
  EXPECT_EQ(Terms(), (std::vector<std::string>{"haus\r\nbaum", ""}));
  // The loaded FILE roots are taken out of the source again.
  for (const tQLXDomNode* node : source->Flatten())
    if (node->Code == QLX_DOCUMENT) { EXPECT_TRUE(node->Children.empty()); }
}

// A HEADING template around APPLY-TEMPLATES, as the ordinary stylesheet has it: the
// children it applied templates to are not visited a second time on the way back, and a
// document is read once however often it is visited.
TEST_F(XSLTTest, EachNodeOncePerApplyTemplatesAndEachDocumentReadOnce) {
  books.Put("mainbook/mainbook", 7, "<FILE><P>Inhalt</P></FILE>");
  // Writes the title and then visits the children itself. If the walk also went down after the
  // template, every heading would double the visits below it: 8 copies of the document at 3
  // levels, 4096 at 12.
  const std::string headingTemplate =
      "<XSL:TEMPLATE MATCH=\"HEADING\"><XSL:ELEMENT NAME=\"P\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ELEMENT>"
      "<XSL:APPLY-TEMPLATES/></XSL:TEMPLATE>\n";
  const std::string documentTemplate = "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:COPY-OF SELECT=\"*\"/></XSL:TEMPLATE>\n";
  // Builds one chain of headings with a single document at the bottom. nested(2) gives h1 around
  // h2 around the DOCUMENT, all inside HIERARCHY.
  auto nested = [](int levels) {
    std::string source = "<HIERARCHY>";
    for (int i = 1; i <= levels; ++i) source += "<HEADING TITLE=\"h" + std::to_string(i) + "\">";
    source += "<DOCUMENT FILENAME=\"mainbook/mainbook/k.xml\"/>";
    for (int i = 1; i <= levels; ++i) source += "</HEADING>";
    return source + "</HIERARCHY>";
  };
  struct Case {
    int levels;
    std::string templates;
    std::string result;
  };
  // COPY-OF * gives the DOCUMENT's attributes to the output element.
  const std::string kFile = "<FILE FILENAME=\"mainbook/mainbook/k.xml\">";
  // The headings close their P before they go down, so twelve levels in the source give twelve P
  // elements side by side.
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += "<P>h" + std::to_string(i) + "</P>";
  const Case cases[] = {
      {1, kRootTemplate + headingTemplate + documentTemplate, kFile + "<P>h1</P><FILE><P>Inhalt</P></FILE></FILE>"},
      {3, kRootTemplate + headingTemplate + documentTemplate,
       kFile + "<P>h1</P><P>h2</P><P>h3</P><FILE><P>Inhalt</P></FILE></FILE>"},
      {12, kRootTemplate + headingTemplate + documentTemplate, kFile + twelve + "<FILE><P>Inhalt</P></FILE></FILE>"},
      // Two APPLY-TEMPLATES visit the children twice, and the document is still read once.
      {1,
       std::string(kRootTemplate) +
           "<XSL:TEMPLATE MATCH=\"HEADING\"><XSL:APPLY-TEMPLATES/><XSL:ELEMENT NAME=\"HR\"/><XSL:APPLY-TEMPLATES/>"
           "</XSL:TEMPLATE>\n" +
           documentTemplate,
       kFile + "<FILE><P>Inhalt</P></FILE><HR/><FILE><P>Inhalt</P></FILE></FILE>"},
  };
  for (const Case& c : cases) {
    // The book set is shared by all cases, so the log is emptied before each one to count that
    // case's reads alone.
    books.reads.clear();
    auto source = Hierarchy(nested(c.levels), {7});
    EXPECT_EQ(Run(source.get(), Sheet(c.templates)), c.result) << c.levels << " levels";
    // One read is expected in the last case too, where the document is visited twice and its
    // content appears twice in the result.
    EXPECT_EQ(books.reads, (std::vector<std::string>{"doc mainbook/mainbook 7"})) << c.levels << " levels";
    // The loaded content has to be gone again after the run, so the caller gets its hierarchy back
    // in the shape it handed over.
    for (const tQLXDomNode* node : source->Flatten())
      if (node->Code == QLX_DOCUMENT) { EXPECT_TRUE(node->Children.empty()); }
  }
}

// Each pattern is the only template besides the root one. It writes the node's TITLE into a P, so
// the result lists the matched nodes in the order they were visited.
TEST_F(XSLTTest, MatchPatternsFollowTheSubsetsRules) {
  struct Case {
    const char* match;
    const char* matched;  // titles of the nodes the template ran for, in visiting order
  } cases[] = {
      {"HEADING|DOCUMENT", "h1 h2"},        // only the first alternative counts
      {"DOCUMENT[@FILENAME]", "d1 d2 d3"},  // predicates are ignored
      {"//DOCUMENT", "d1 d2 d3"},
      {"/DOCUMENT", "d1 d2 d3"},
      {"HEADING//DOCUMENT", "d1 d2"},  // a HEADING ancestor below the root
      {"HEADING/DOCUMENT", "d1 d2"},
      {"HEADING/HEADING/DOCUMENT", "d2"},
      {"HIERARCHY/DOCUMENT", "d3"},
      {"HIERARCHY//HEADING", ""},  // the root is never searched for
      {"heading", "h1 h2"},
      {"NODE()", "h1 d1 h2 d2 d3"},
      {"*", "h1 d1 h2 d2 d3"},
      {".", "h1 d1 h2 d2 d3"},
      {"TEXT()", ""},
      {"H*", ""},  // "*" inside a pattern is compared as it is
  };
  // The document d1 lies in h1, d2 in h2 which is itself in h1, and d3 directly below the root.
  // This separates the path patterns: a HEADING parent gives d1 and d2, two nested headings only
  // d2, and HIERARCHY as the parent only d3.
  auto source = Hierarchy(
      "<HIERARCHY><HEADING TITLE=\"h1\"><DOCUMENT TITLE=\"d1\"/><HEADING TITLE=\"h2\"><DOCUMENT TITLE=\"d2\"/>"
      "</HEADING></HEADING><DOCUMENT TITLE=\"d3\"/></HIERARCHY>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match);
    const std::string result =
        Run(source.get(), Sheet(std::string(kRootTemplate) + "<XSL:TEMPLATE MATCH=\"" + c.match +
                                "\"><XSL:ELEMENT NAME=\"P\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ELEMENT>"
                                "</XSL:TEMPLATE>"));
    std::string expected;
    std::string titles = c.matched;
    // Turns the title list into the expected elements: "h1 h2" becomes two P elements. For the
    // last title end is the length of the list, so start moves past it and the loop stops; an
    // empty list never enters the loop.
    for (size_t start = 0; start < titles.size();) {
      size_t end = titles.find(' ', start);
      if (end == std::string::npos) end = titles.size();
      expected += "<P>" + titles.substr(start, end - start) + "</P>";
      start = end + 1;
    }
    // An element without content is written in its short form, so a pattern that matches nothing
    // gives "<FILE/>" and needs its own expectation.
    EXPECT_EQ(result, expected.empty() ? "<FILE/>" : "<FILE>" + expected + "</FILE>");
  }
}

// Every case runs against the same two sections. Text that no template matches is not copied,
// unlike in full XSLT: the first case gives "<B/><B/>" without "Kopf" or "Text".
TEST_F(XSLTTest, TemplateBodiesBuildTheResult) {
  struct Case {
    const char* name;
    // These stand behind the root template, which opens the FILE. A template for SECTION runs
    // twice, once per section, so most results come in pairs.
    const char* templates;
    // An empty string stands for an empty FILE. In "<#65535/>" the writer shows the code -1 as an
    // unsigned 16-bit number, since no element name belongs to it.
    const char* result;  // between <FILE> and </FILE>
  } cases[] = {
      {"the first of two templates for an element wins",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"B\"/></XSL:TEMPLATE>"
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"I\"/></XSL:TEMPLATE>",
       "<B/><B/>"},
      {"values come from attributes, not from child elements",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"P\"><XSL:VALUE-OF SELECT=\"@TITLE\"/>|"
       "<XSL:VALUE-OF SELECT=\"TITLE\"/></XSL:ELEMENT></XSL:TEMPLATE>",
       "<P>Eins|</P><P>Zwei|</P>"},
      {"IF with an attribute comparison",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:IF TEST=\"@TYPE=note\"><XSL:ELEMENT NAME=\"P\">"
       "<XSL:VALUE-OF SELECT=\"@ID\"/></XSL:ELEMENT></XSL:IF></XSL:TEMPLATE>",
       "<P>s1</P>"},
      {"IF on a missing attribute",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:IF TEST=\"@CLASS\"><XSL:ELEMENT NAME=\"P\"/></XSL:IF></XSL:TEMPLATE>", ""},
      {"ATTRIBUTE collects its body into the enclosing element",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"P\"><XSL:ATTRIBUTE NAME=\"ID\">"
       "<XSL:VALUE-OF SELECT=\"@TYPE\"/>-<XSL:VALUE-OF SELECT=\"@ID\"/></XSL:ATTRIBUTE></XSL:ELEMENT></XSL:TEMPLATE>",
       "<P ID=\"note-s1\"/><P ID=\"notes-s2\"/>"},
      {"blank text is layout, other text is kept as written",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"P\"> <XSL:ELEMENT NAME=\"B\"> x </XSL:ELEMENT>"
       "</XSL:ELEMENT></XSL:TEMPLATE>",
       "<P><B> x </B></P><P><B> x </B></P>"},
      {"COPY-OF * copies attributes and the whole subtree",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"SPAN\"><XSL:COPY-OF SELECT=\"*\"/></XSL:ELEMENT>"
       "</XSL:TEMPLATE>",
       "<SPAN ID=\"s1\" TYPE=\"note\" TITLE=\"Eins\"><TITLE>Kopf</TITLE><P>Text</P></SPAN>"
       "<SPAN ID=\"s2\" TYPE=\"notes\" TITLE=\"Zwei\"/>"},
      {"COPY-OF @*|TITLE copies the attributes only",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"SPAN\"><XSL:COPY-OF SELECT=\"@*|TITLE\"/>"
       "</XSL:ELEMENT></XSL:TEMPLATE>",
       "<SPAN ID=\"s1\" TYPE=\"note\" TITLE=\"Eins\"/><SPAN ID=\"s2\" TYPE=\"notes\" TITLE=\"Zwei\"/>"},
      {"COPY-OF by attribute name ignores case, in the order asked",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"SPAN\"><XSL:COPY-OF SELECT=\" @title | @Id \"/>"
       "</XSL:ELEMENT></XSL:TEMPLATE>",
       "<SPAN TITLE=\"Eins\" ID=\"s1\"/><SPAN TITLE=\"Zwei\" ID=\"s2\"/>"},
      {"COPY takes the element and its attributes, not its children",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:COPY><XSL:ELEMENT NAME=\"BR\"/></XSL:COPY></XSL:TEMPLATE>",
       "<SECTION ID=\"s1\" TYPE=\"note\" TITLE=\"Eins\"><BR/></SECTION><SECTION ID=\"s2\" TYPE=\"notes\" "
       "TITLE=\"Zwei\"><BR/></SECTION>"},
      {"an element name the vocabulary lacks gives code -1",
       "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"NOSUCH\"/></XSL:TEMPLATE>", "<#65535/><#65535/>"},
      {"templates are found anywhere below the stylesheet root",
       "<XSL:TEXT><XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"HR\"/></XSL:TEMPLATE></XSL:TEXT>", "<HR/><HR/>"},
      {"every text node below is visited", "<XSL:TEMPLATE MATCH=\"TEXT()\"><XSL:ELEMENT NAME=\"SPAN\"/></XSL:TEMPLATE>",
       "<SPAN/><SPAN/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two sections differ where the cases need it. TYPE is "note" and "notes", so a comparison
    // that only looked at the beginning would let both through. Only the first has children, with
    // two text nodes in all, which is why the TEXT() case gives two SPAN elements.
    auto source = Hierarchy(
        "<HIERARCHY><SECTION ID=\"s1\" TYPE=\"note\" TITLE=\"Eins\"><TITLE>Kopf</TITLE><P>Text</P></SECTION>"
        "<SECTION ID=\"s2\" TYPE=\"notes\" TITLE=\"Zwei\"/></HIERARCHY>");
    EXPECT_EQ(Run(source.get(), Sheet(std::string(kRootTemplate) + c.templates)),
              *c.result ? std::string("<FILE>") + c.result + "</FILE>" : "<FILE/>");
  }
}

// An alternate version is tried only for ALTERNATE="yes" in this exact spelling, and it is marked
// only with MarkInMainView set. The regular document is marked whatever that switch says, also
// when it steps in for a missing alternate.
TEST_F(XSLTTest, AlternateVersionsAndMarkingInTheMainView) {
  struct Case {
    const char* name;
    const char* output;  // the XSL:OUTPUT element
    bool haveAlternate;
    bool markInMainView;
    // The order counts: with the alternate missing, the alternate is asked for first and the
    // regular document after it.
    std::vector<std::string> reads;
    const char* content;
    // An empty string still means that one document was parsed, just without terms to mark. The
    // comparison with a list of one entry holds each case to a single parse.
    const char* terms;
  } cases[] = {
      {"regular", "<XSL:OUTPUT/>", true, false, {"doc b/k 7"}, "lang", "haus"},
      {"alternate, unmarked", "<XSL:OUTPUT ALTERNATE=\"yes\"/>", true, false, {"alt b/k 7"}, "kurz", ""},
      {"alternate, marked", "<XSL:OUTPUT ALTERNATE=\"yes\"/>", true, true, {"alt b/k 7"}, "kurz", "haus"},
      {"alternate missing",
       "<XSL:OUTPUT ALTERNATE=\"yes\"/>",
       false,
       false,
       {"alt b/k 7", "doc b/k 7"},
       "lang",
       "haus"},
      {"only lower-case yes", "<XSL:OUTPUT ALTERNATE=\"YES\"/>", true, false, {"doc b/k 7"}, "lang", "haus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties both maps, the read log and the failure switch in one step. The object stays at the
    // same address, so the pointer the transformer holds remains good.
    books = FakeBooks();
    runs.clear();
    books.Put("b/k", 7, "<FILE><P>lang</P></FILE>");
    if (c.haveAlternate) books.PutAlternate("b/k", 7, "<FILE><P>kurz</P></FILE>");
    // Set in every case, because the transformer is shared and would otherwise keep the value of
    // the case before.
    xslt.MarkInMainView = c.markInMainView;
    auto source = Hierarchy("<HIERARCHY><DOCUMENT FILENAME=\"b/k/d.xml?haus\"/></HIERARCHY>", {7});
    const std::string result = Run(
        source.get(), Sheet(std::string(c.output) + kRootTemplate +
                            "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:ELEMENT NAME=\"SPAN\"><XSL:COPY-OF SELECT=\"*\"/>"
                            "</XSL:ELEMENT></XSL:TEMPLATE>"));
    EXPECT_EQ(result, "<FILE><SPAN FILENAME=\"b/k/d.xml?haus\"><FILE><P>" + std::string(c.content) +
                          "</P></FILE></SPAN></FILE>");
    EXPECT_EQ(books.reads, c.reads);
    EXPECT_EQ(Terms(), std::vector<std::string>{c.terms});
  }
}

// Covers three situations: HIT elements in a regular document, where the hits are looked up in the
// same tree; HIT elements in an alternate, where they are looked up in the regular document; and
// no filling installed.
TEST_F(XSLTTest, HitElementsAreHandedToTheFilling) {
  struct Call {
    bool sameTree;
    std::string markedText, link, query;
  };
  std::vector<Call> calls;
  // Plays the part that fills the HIT elements. It writes a fixed word into each HIT of the target
  // tree, so the result text shows that the tree it was given is the one copied to the output.
  xslt.KeyHits = [&calls](tQLXDomNode& target, tQLXDomNode& marked, const std::string& link, const std::string& query) {
    // The text is taken before the loop below adds to the target, because both references may name
    // the same tree. Copies also keep the checks independent of how long the marked tree lives.
    calls.push_back({&target == &marked, GetNodeText(&marked), link, query});
    for (tQLXDomNode* node : target.Flatten())
      if (node->Code == QLX_HIT && node->Kind == nkElement) node->AddChild(nkText, 0, "gefunden");
  };
  books.Put("b/k", 1, "<FILE><P>Haus <HIT TYPE=\"leftwords\"/></P></FILE>");
  books.Put("b/k", 2, "<FILE><P>ohne</P></FILE>");
  books.Put("b/k", 3, "<FILE><P>Das ganze Haus</P></FILE>");
  // Site 3 exists in both versions and only the alternate has a HIT. The hit text can therefore
  // come only from the regular document, read for this purpose.
  books.PutAlternate("b/k", 3, "<FILE><HIT/></FILE>");
  const std::string sheet = Sheet(std::string(kRootTemplate) +
                                  "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:ELEMENT NAME=\"SPAN\">"
                                  "<XSL:COPY-OF SELECT=\"*\"/></XSL:ELEMENT></XSL:TEMPLATE>");

  auto source = Hierarchy(
      "<HIERARCHY><DOCUMENT FILENAME=\"b/k/eins.xml#kw1?haus\"/><DOCUMENT FILENAME=\"b/k/zwei.xml?haus\"/>"
      "</HIERARCHY>",
      {1, 2});
  EXPECT_EQ(Run(source.get(), sheet),
            "<FILE><SPAN FILENAME=\"b/k/eins.xml#kw1?haus\"><FILE><P>Haus <HIT TYPE=\"leftwords\">gefunden</HIT>"
            "</P></FILE></SPAN><SPAN FILENAME=\"b/k/zwei.xml?haus\"><FILE><P>ohne</P></FILE></SPAN></FILE>");
  ASSERT_EQ(calls.size(), 1u);  // documents without HIT elements are left alone
  EXPECT_TRUE(calls[0].sameTree);
  // The file name is split at the "?": the part before it, with its "#kw1", is the link, and the
  // part after it is the query.
  EXPECT_EQ(calls[0].link, "b/k/eins.xml#kw1");
  EXPECT_EQ(calls[0].query, "haus");

  // In an alternate version the hit is found in the regular document, first hit only.
  calls.clear();
  runs.clear();
  books.reads.clear();
  // Without this the alternate would be read without terms, as the test on alternate versions
  // shows.
  xslt.MarkInMainView = true;
  source = Hierarchy("<HIERARCHY><DOCUMENT FILENAME=\"b/k/drei.xml?haus\"/></HIERARCHY>", {3});
  // The sheet is already a complete stylesheet and is wrapped a second time here. That works
  // because templates are found anywhere below the stylesheet root.
  EXPECT_EQ(Run(source.get(), Sheet("<XSL:OUTPUT ALTERNATE=\"yes\"/>" + sheet)),
            "<FILE><SPAN FILENAME=\"b/k/drei.xml?haus\"><FILE><HIT>gefunden</HIT></FILE></SPAN></FILE>");
  // The alternate is read first, and the regular document only because a HIT was found that needs
  // filling.
  EXPECT_EQ(books.reads, (std::vector<std::string>{"alt b/k 3", "doc b/k 3"}));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].sameTree);
  EXPECT_EQ(calls[0].markedText, "Das ganze Haus");
  // One run for the alternate that is shown and one for the regular document that is searched.
  // Checked with ASSERT because the next lines index into the list.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].firstHitOnly);
  EXPECT_TRUE(runs[1].firstHitOnly);
  EXPECT_EQ(runs[1].terms, "haus");

  // Without a filling installed the HIT elements stay empty and nothing more is read.
  xslt.KeyHits = nullptr;
  books.reads.clear();
  source = Hierarchy("<HIERARCHY><DOCUMENT FILENAME=\"b/k/drei.xml?haus\"/></HIERARCHY>", {3});
  EXPECT_EQ(Run(source.get(), Sheet("<XSL:OUTPUT ALTERNATE=\"yes\"/>" + sheet)),
            "<FILE><SPAN FILENAME=\"b/k/drei.xml?haus\"><FILE><HIT/></FILE></SPAN></FILE>");
  // The second read is spared when nobody would use its result, so the regular document does not
  // appear in the list.
  EXPECT_EQ(books.reads, std::vector<std::string>{"alt b/k 3"});
}

TEST_F(XSLTTest, DocumentsInsideLoadedDocumentsAreNotLoaded) {
  // The inner DOCUMENT carries the reader's running number, which is no site id.
  books.Put("b/k", 5, "<FILE><DOCUMENT FILENAME=\"b/k/innen.xml\" TITLE=\"innen\"/></FILE>");
  // A document under another id of the same book, there to be found if the inner DOCUMENT were
  // loaded by its number. Such a load would show as a second entry in the read list.
  books.Put("b/k", 2, "<FILE><P>falsch</P></FILE>");
  auto source = Hierarchy("<HIERARCHY><DOCUMENT FILENAME=\"b/k/aussen.xml\" TITLE=\"aussen\"/></HIERARCHY>", {5});
  // The inner DOCUMENT is not loaded but still visited: the walk goes on into the loaded tree, and
  // the same template writes its title after the outer one.
  EXPECT_EQ(Run(source.get(),
                Sheet(std::string(kRootTemplate) + "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:ELEMENT NAME=\"P\">"
                                                   "<XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ELEMENT></XSL:TEMPLATE>")),
            "<FILE><P>aussen</P><P>innen</P></FILE>");
  EXPECT_EQ(books.reads, std::vector<std::string>{"doc b/k 5"});
}

// Three documents from two folders need two parsers. The first two differ only in the case of
// their folder and share one, so the parser's base path stays as the first of them set it.
TEST_F(XSLTTest, TheDocumentParserIsKeptPerBookFolder) {
  // The parser's base path begins with this global. It is emptied at the end so that later tests
  // do not inherit the test folder.
  ProgramDir = quilltest::TestFolder();
  books.Put("eins/a", 1, "<FILE><P>1</P></FILE>");
  books.Put("Eins/A", 2, "<FILE><P>2</P></FILE>");
  books.Put("zwei/b", 3, "<FILE><P>3</P></FILE>");
  auto source = Hierarchy(
      "<HIERARCHY><DOCUMENT FILENAME=\"eins/a/1.xml\"/><DOCUMENT FILENAME=\"Eins/A/2.xml\"/>"
      "<DOCUMENT FILENAME=\"zwei/b/3.xml\"/></HIERARCHY>",
      {1, 2, 3});
  // There is no template for DOCUMENT here. The documents are loaded all the same when the walk
  // reaches them, and the runs record is all this test looks at.
  Run(source.get(), Sheet(kRootTemplate));
  EXPECT_EQ(books.reads.size(), 3u);
  ASSERT_EQ(runs.size(), 3u);
  // The folder is the program folder and the book key; case does not make another folder.
  EXPECT_EQ(runs[0].basePath, quilltest::TestFolder() + "eins/a\\");
  EXPECT_EQ(runs[1].basePath, runs[0].basePath);
  EXPECT_EQ(runs[2].basePath, quilltest::TestFolder() + "zwei/b\\");
  EXPECT_EQ(gDocumentParsers, 2);
  ProgramDir.clear();
}

// A missing document, an expression that cannot be evaluated and a failing read each end in a log
// line, while the rest of the output is still written.
TEST_F(XSLTTest, FailuresAreLoggedAndSkipped) {
  InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", true);
  books.Put("b/k", 2, "<FILE><P>da</P></FILE>");
  auto source = Hierarchy(
      "<HIERARCHY><DOCUMENT FILENAME=\"b/k/fehlt.xml?x\" TITLE=\"eins\"/><DOCUMENT FILENAME=\"b/k/da.xml\" "
      "TITLE=\"zwei\"/></HIERARCHY>",
      {1, 2});
  // The first expression has an open bracket and no end, so it logs an error and adds nothing. The
  // second one shows that the template goes on after it, because the title still arrives.
  const std::string sheet = Sheet(std::string(kRootTemplate) +
                                  "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:ELEMENT NAME=\"P\">"
                                  "<XSL:VALUE-OF SELECT=\"@TITLE[\"/><XSL:VALUE-OF SELECT=\"@TITLE\"/>"
                                  "</XSL:ELEMENT></XSL:TEMPLATE>");
  {
    quilltest::LogCapture log;
    EXPECT_EQ(Run(source.get(), sheet), "<FILE><P>eins</P><P>zwei</P></FILE>");
    // The missing file is named without its query: the source says "b/k/fehlt.xml?x", the log line
    // ends at ".xml".
    std::vector<std::string> wanted = {"XPath Exception:", "Cannot load Document in XSLT:b/k/fehlt.xml"};
    for (const std::string& text : wanted) {
      bool found = false;
      // Searched as a part of the line, since the log may put its own prefix in front of the
      // message.
      for (const std::string& line : log.Lines()) found = found || line.find(text) != std::string::npos;
      EXPECT_TRUE(found) << text;
    }
  }
  {
    quilltest::LogCapture log;
    // Now both reads throw. The titles come from the hierarchy and not from the documents, so the
    // result is the same as before.
    books.throwOnRead = true;
    EXPECT_EQ(Run(source.get(), sheet), "<FILE><P>eins</P><P>zwei</P></FILE>");
    bool found = false;
    for (const std::string& line : log.Lines())
      found = found || line.find("Exception in XSLT loading file:b/k/da.xml :disk gone") != std::string::npos;
    EXPECT_TRUE(found);
  }
  // A stylesheet that cannot be read gives no result.
  EXPECT_EQ(xslt.Transform(source.get(), vocDocument, {}), nullptr);
  EXPECT_EQ(xslt.Transform(source.get(), vocDocument, HBArray{0, 0, 18, 0, 1}), nullptr);
  // A missing source tree gives no result either, here through the entry point that takes the
  // stylesheet as a tree instead of bytes.
  EXPECT_EQ(xslt.TransformDom(nullptr, vocDocument, source.get()), nullptr);
}

// An expression that would run for minutes ends at the cost limit; the stylesheet's caller
// gets the evaluation error logged and the transformation goes on.
TEST_F(XSLTTest, CostlyExpressionsEndWithTheEvaluationError) {
  auto source = std::make_unique<tQLXDomNode>();
  source->Code = QLX_HIERARCHY;
  // The documents get the IDs 0 to 2999. They are built directly as nodes and carry no file name,
  // as this test is about the expression alone.
  for (int i = 0; i < 3000; ++i)
    source->AddChild(nkElement, QLX_DOCUMENT)->Attrs = {{QLXA_ID, std::to_string(i)}};
  quilltest::LogCapture log;
  // For each of the 3000 documents the predicate looks at the siblings behind it, about 4.5
  // million nodes if every list is built in full. Evaluated to the end, the expression would
  // select the document before ID 3 and give "2".
  const std::string result =
      Run(source.get(), Sheet("<XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"P\">"
                              "<XSL:VALUE-OF SELECT=\"//DOCUMENT[following-sibling::DOCUMENT[1]/@ID=3]/@ID\"/>"
                              "</XSL:ELEMENT></XSL:TEMPLATE>"));
  // The P is written and stays empty: the stopped expression yields no value, not a partial one,
  // and the element around it is still closed properly.
  EXPECT_EQ(result, "<P/>");
  bool found = false;
  for (const std::string& line : log.Lines())
    found = found || line.find("XPath Exception:expression too costly to evaluate") != std::string::npos;
  EXPECT_TRUE(found);
}

// The option is read when a transformer is constructed, so each check makes a new one. Without
// global tools the setting is off.
TEST_F(XSLTTest, MarkInMainViewComesFromTheOptions) {
  TTools tools;
  tools.FOptions.SetValue(Opt::MARKINMAINVIEW, "1");
  GlobalTools = &tools;
  EXPECT_TRUE(TQLXSLT().MarkInMainView);
  tools.FOptions.SetValue(Opt::MARKINMAINVIEW, "0");
  EXPECT_FALSE(TQLXSLT().MarkInMainView);
  // The pointer leads to a local object and has to be cleared before that object goes away. The
  // line after it uses the null pointer as the third case.
  GlobalTools = nullptr;
  EXPECT_FALSE(TQLXSLT().MarkInMainView);
}

TEST_F(XSLTTest, StylesheetsLoadOnlyFromTheirFolder) {
  const std::string folder = quilltest::SubFolder("qls");
  // Stored with a capital letter and asked for as "overview.QLS" below, so the lookup has to
  // ignore case.
  quilltest::WriteFile(folder + "Overview.qls", "bytes");
  // A real file that does not lie in the stylesheet folder, so that an empty answer for it means
  // the name was refused and not just that nothing was found.
  quilltest::WriteFile(quilltest::TestFolder() + "secret.qls", "secret");
  StyleSheetDir = folder;
  EXPECT_EQ(LoadStyleSheet("overview.QLS"), (HBArray{'b', 'y', 't', 'e', 's'}));
  quilltest::LogCapture log;
  // Steps to the parent folder with either kind of slash, an absolute path, a file that does not
  // exist and an empty name all end the same way, in an empty array and without an exception.
  for (const char* name : {"../secret.qls", "..\\secret.qls", "/etc/passwd", "missing.qls", ""})
    EXPECT_TRUE(LoadStyleSheet(name).empty()) << name;
  // With no folder set, even the name that loaded before gives nothing. Clearing it also keeps the
  // setting from reaching later tests.
  StyleSheetDir.clear();
  EXPECT_TRUE(LoadStyleSheet("overview.qls").empty());
}

TEST_F(XSLTTest, DeepSourcesAreCutWithALoggedError) {
  auto source = std::make_unique<tQLXDomNode>();
  source->Code = QLX_HIERARCHY;
  tQLXDomNode* node = source.get();
  // Each section becomes the child of the one before, giving a single chain three times as deep as
  // the nesting limit.
  for (int i = 0; i < 3 * QLXMaxNesting; ++i) node = node->AddChild(nkElement, QLX_SECTION);
  quilltest::LogCapture log;
  // The template writes an empty BR per section and nests nothing, so the result stays flat
  // however deep the source is.
  const std::string result = Run(
      source.get(),
      Sheet(std::string(kRootTemplate) + "<XSL:TEMPLATE MATCH=\"SECTION\"><XSL:ELEMENT NAME=\"BR\"/></XSL:TEMPLATE>"));
  // Only the beginning is compared: the sections above the limit are still transformed, and how
  // many there are is left open.
  EXPECT_EQ(result.rfind("<FILE><BR/><BR/>", 0), 0u);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines()[0].find("nesting deeper than"), std::string::npos);
}

// Plain stylesheets inside the subset: flat or leaf-only templates, attribute values,
// ELEMENT, ATTRIBUTE, IF on an attribute and COPY-OF of attributes mean the same in XSLT
// 1.0, so xsltproc must give the same tree on the same input written as XML.
TEST_F(XSLTTest, PlainStylesheetsAgreeWithXsltproc) {
  // Without the program there is nothing to compare with, so the test reports itself as skipped
  // and not as passed.
  if (!quilltest::HaveProgram("xsltproc")) GTEST_SKIP() << "xsltproc is not installed";
  // The input has no text and no blanks between elements. XSLT's built-in templates would copy
  // such text to the output, while the subset drops it, and the two results would differ.
  const std::string input =
      "<HIERARCHY><SECTION TITLE=\"Teil A\" TYPE=\"note\"><P ID=\"p1\" CLASS=\"body\"/><P ID=\"p2\"/></SECTION>"
      "<SECTION TITLE=\"Teil B\"><TABLE><TR ID=\"r1\" ALIGN=\"left\"/></TABLE></SECTION></HIERARCHY>";
  // Written in lower case because xsltproc compares names exactly. The first sheet gives SPAN
  // elements with the IDs "x-p1" and "x-p2" and a TD with the attributes of the TR; the second
  // gives a P per section, with a B only for "Teil A", which has a TYPE.
  const char* sheets[] = {
      // Leaf templates: both visit every element below the root.
      "<xsl:template match=\"/\"><xsl:element name=\"FILE\"><xsl:apply-templates/></xsl:element></xsl:template>"
      "<xsl:template match=\"P\"><xsl:element name=\"SPAN\"><xsl:attribute name=\"ID\">x-<xsl:value-of "
      "select=\"@ID\"/></xsl:attribute><xsl:value-of select=\"@CLASS\"/></xsl:element></xsl:template>"
      "<xsl:template match=\"TR\"><xsl:element name=\"TD\"><xsl:copy-of select=\"@*\"/></xsl:element>"
      "</xsl:template>",
      // A flat list of sections with conditions on their attributes.
      "<xsl:output method=\"xml\" indent=\"no\"/>"
      "<xsl:template match=\"/\"><xsl:element name=\"FILE\"><xsl:apply-templates select=\"HIERARCHY/SECTION\"/>"
      "</xsl:element></xsl:template>"
      "<xsl:template match=\"SECTION\"><xsl:element name=\"P\"><xsl:copy-of select=\"@TITLE\"/>"
      "<xsl:if test=\"@TYPE\"><xsl:element name=\"B\"><xsl:value-of select=\"@TYPE\"/></xsl:element></xsl:if>"
      "<xsl:value-of select=\"@TITLE\"/></xsl:element></xsl:template>",
  };
  // Our side reads the source from the same text; its root plays XSLT's document node.
  auto root = publisher::ParseQLXSource(input, vocDocument);
  const std::string inputFile = quilltest::TestFolder() + "input.xml";
  quilltest::WriteFile(inputFile, input);
  for (const char* body : sheets) {
    SCOPED_TRACE(body);
    const std::string sheetFile = quilltest::TestFolder() + "sheet.xsl";
    // xsltproc needs the namespace declared on the root element. Our own run gets the same
    // templates inside the wrapper from Sheet instead.
    quilltest::WriteFile(sheetFile,
                         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" +
                             std::string(body) + "</xsl:stylesheet>");
    // Starts at a value other than success, so a command that never sets it cannot pass the check
    // below.
    int exitCode = -1;
    std::string expected = quilltest::RunCommand("xsltproc '" + sheetFile + "' '" + inputFile + "'", &exitCode);
    ASSERT_EQ(exitCode, 0);
    // xsltproc puts an XML declaration on the first line and ends with a line break. Neither is
    // part of the tree, and our writer produces neither, so both are cut before the comparison.
    if (expected.rfind("<?xml", 0) == 0) expected.erase(0, expected.find('\n') + 1);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();

    // The subset ignores apply-templates' SELECT and visits everything; here that agrees.
    EXPECT_EQ(Run(root.get(), Sheet(body)), expected);
  }
}

}  // namespace
