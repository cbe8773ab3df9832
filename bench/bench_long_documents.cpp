// Long documents through the document engine, each case at one, two and four times its
// size, so the table shows how the time grows: the near check over a run of blanks and over
// thousands of marks, NST word marking of a paragraph of many lines, the ordinary
// stylesheet over deep headings, XPath positions over many siblings, callback reading of an
// element with many attributes and the words in front of a hit. Each should double with the
// size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/globals.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/keyhits.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "document/xpath.h"
#include "document/xslt.h"
#include "library/search/hitmarking.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"

namespace {

class BenchServices : public IQLXHitServices {
 public:
  bool nst = false;
  const std::array<unsigned char, 256>& SeparatorTable() override { return CharWrapTable(); }
  int32_t IndexType(const std::string&) override { return 3; }
  bool MarkAfterReading() override { return nst; }
};

BenchServices& Services(bool nst) {
  static TTools tools;
  static BenchServices services;
  static bool ready = [] {
    InitCharWrapTable();
    InstallTextRuleMachines();
    InstallHitMarking();
    tools.FOptions.SetValue(Opt::WILDCARDS, "*");
    tools.FOptions.SetValue(Opt::SEARCHNAHEWORDCOUNT, "1");
    tools.FReplaceRules = std::make_unique<TStringList>();
    tools.FProgramDir = plat::FromNativePath(plat::PrivateTempFolder());
    ProgramDir = tools.FProgramDir;
    GlobalTools = &tools;
    return true;
  }();
  (void)ready;
  services.nst = nst;
  SetQLXHitServices(&services);
  return services;
}

const std::string kNearPair =
    "alpha\xFF*\xFF"
    "beta";

void Read(benchmark::State& state, const HBArray& qlx, const std::string& terms, bool nst) {
  Services(nst);
  auto data = std::make_shared<const HBArray>(qlx);
  int32_t hits = 0;
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.WrapNames.Add("p");
    parser.SetData(data);
    int32_t count = 0;
    if (!parser.Parse("", terms, hits, count)) state.SkipWithError("no tree");
  }
  state.counters["hits"] = hits;
  state.counters["kB"] = static_cast<double>(qlx.size()) / 1024;
}

// One hit at the top and one at the bottom, between them words each followed by "; ": the
// separator makes every gap a run of two blanks.
void BM_NearCheckBlankRuns(benchmark::State& state) {
  std::string text = "alpha ";
  for (int64_t i = 0; i < 20'000 * state.range(0); ++i) text += "word; ";
  text += "beta";
  Read(state, publisher::QLXFromSource("<FILE><P>" + text + "</P></FILE>", vocDocument), kNearPair, false);
}
BENCHMARK(BM_NearCheckBlankRuns)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// A thousand marks per size, none of them near its partner: every check fails and the
// collected text keeps growing.
void BM_NearCheckManyMarks(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < 1'000 * state.range(0); ++i) {
    text += "alpha";
    for (int w = 0; w < 25; ++w) text += " filler";
    text += ' ';
  }
  Read(state, publisher::QLXFromSource("<FILE><P>" + text + "</P></FILE>", vocDocument), kNearPair, false);
}
BENCHMARK(BM_NearCheckManyMarks)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// One paragraph of lines separated by BR elements, a hit in each line, marked in NST mode.
void BM_NstLinesInOneParagraph(benchmark::State& state) {
  std::string body;
  for (int64_t i = 0; i < 8'000 * state.range(0); ++i) body += "the house number " + std::to_string(i) + "<BR/>";
  Read(state, publisher::QLXFromSource("<FILE><P>" + body + "</P></FILE>", vocDocument), "house", true);
}
BENCHMARK(BM_NstLinesInOneParagraph)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

class OneDocumentBooks : public IXSLTBookSet {
 public:
  void ReadDocument(const std::string&, int32_t, bool, HBArray& data) override {
    static const HBArray document =
        publisher::QLXFromSource("<FILE><P>a short document with a house in it</P></FILE>", vocDocument);
    data = document;
  }
  void ReadALTItem(const std::string&, int32_t, HBArray&) override {}
};

// The ordinary stylesheet (a HEADING template around APPLY-TEMPLATES) over a hierarchy of
// chains of twelve headings, a document at the bottom of each.
void BM_StylesheetOverDeepHeadings(benchmark::State& state) {
  Services(false);
  std::string chain;
  for (int level = 0; level < 12; ++level) chain += "<HEADING TITLE=\"h" + std::to_string(level) + "\">";
  chain += "<DOCUMENT FILENAME=\"mainbook/doc.qlx?house\"/>";
  for (int level = 0; level < 12; ++level) chain += "</HEADING>";
  std::string source = "<HIERARCHY>";
  for (int64_t i = 0; i < 50 * state.range(0); ++i) source += chain;
  source += "</HIERARCHY>";
  const HBArray sheet = publisher::QLXFromSource(
      "<XSL:STYLESHEET><XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT>"
      "</XSL:TEMPLATE><XSL:TEMPLATE MATCH=\"HEADING\"><XSL:ELEMENT NAME=\"P\"><XSL:VALUE-OF SELECT=\"@TITLE\"/>"
      "</XSL:ELEMENT>"
      "<XSL:APPLY-TEMPLATES/></XSL:TEMPLATE>"
      "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:COPY-OF SELECT=\"*\"/></XSL:TEMPLATE></XSL:STYLESHEET>",
      vocStylesheet);
  OneDocumentBooks books;
  size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto root = publisher::ParseQLXSource(source, vocDocument);
    state.ResumeTiming();
    TQLXSLT xslt;
    xslt.BookSet = &books;
    auto result = xslt.Transform(root.get(), vocDocument, sheet);
    nodes = result ? result->Flatten().size() : 0;
  }
  state.counters["result_nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_StylesheetOverDeepHeadings)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

std::unique_ptr<tQLXDomNode> Siblings(int64_t count) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  for (int64_t i = 0; i < count; ++i) file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "p");
  return root;
}

void Select(benchmark::State& state, const char* expression) {
  auto root = Siblings(25'000 * state.range(0));
  size_t found = 0;
  for (auto _ : state) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.Select(root.get(), elements, expression, attributes);
    found = elements.size();
  }
  state.counters["selected"] = static_cast<double>(found);
}
void BM_XPathFirstOfManySiblings(benchmark::State& state) { Select(state, "//P[1]"); }
void BM_XPathLastOfManySiblings(benchmark::State& state) { Select(state, "//P[last()]"); }
BENCHMARK(BM_XPathFirstOfManySiblings)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XPathLastOfManySiblings)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// One element with many attributes, read in callback mode (the search's verification).
void BM_CallbackManyAttributes(benchmark::State& state) {
  publisher::TQLXStreamBuilder stream;
  stream.Open(QLX_P);
  for (int64_t i = 0; i < 25'000 * state.range(0); ++i)
    stream.Attr(static_cast<uint16_t>(QLXA_TITLE + i % 3), "v" + std::to_string(i * 7919 % 100'003));
  stream.EndAttrs().Close(QLX_P);
  auto data = std::make_shared<const HBArray>(stream.Bytes());
  size_t lines = 0;
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.OnStartElement = [&](uint16_t, std::unique_ptr<TStringList> list, TQLXReadState&) {
      lines = list ? static_cast<size_t>(list->Count()) : 0;
    };
    parser.SetData(data);
    TQLXReadState readState;
    int32_t hits = 0;
    parser.ReadElements(0, readState, "", hits);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CallbackManyAttributes)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// "leftwords" asking for every word in front of the hit, over text nodes of a few words.
void BM_LeftWordsBeforeAHit(benchmark::State& state) {
  const int64_t words = 50'000 * state.range(0);
  auto marked = std::make_unique<tQLXDomNode>();
  tQLXDomNode* p = marked->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P);
  for (int64_t i = 0; i < words; i += 5) {
    p->AddChild(nkText, 0, "one two three four five ");
    p->AddChild(nkElement, QLX_B);
  }
  p->AddChild(nkElement, QLX_SEARCHSTART);
  p->AddChild(nkText, 0, "house");
  p->AddChild(nkElement, QLX_SEARCHEND);
  size_t length = 0;
  for (auto _ : state) {
    tQLXDomNode target;
    tQLXDomNode* hit = target.AddChild(nkElement, QLX_HIT);
    hit->Attrs = {{QLXA_TYPE, "leftwords"}, {QLXA_VALUE, std::to_string(words)}};
    DoKeyHits(target, *marked, "mainbook/doc.qlx", "house");
    length = hit->Children.empty() ? 0 : hit->Children[0]->Text.size();
  }
  state.counters["chars"] = static_cast<double>(length);
}
BENCHMARK(BM_LeftWordsBeforeAHit)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
