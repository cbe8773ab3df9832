// The result overview of a search: one DOCUMENT node a hit, each reading, parsing and
// transforming a whole document of about 8 KB (documents from memory, so the cost is the
// reader and the stylesheet subset, not the disk). Counters: hits per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/vocabulary_document.h"
#include "document/xslt.h"
#include "publisher/qlxsource.h"

namespace {

// Stands in for a book set on disk: it ignores the path and number asked for and hands out the
// same document for each hit, so the file names in the hit list need not exist.
class TMemoryBooks : public IXSLTBookSet {
 public:
  TMemoryBooks() {
    std::string source = "<FILE><TITLE>Kapitel</TITLE>";
    for (int i = 0; i < 60; ++i)
      source +=
          "<P ID=\"p" + std::to_string(i) + "\">Das Haus am See steht seit vielen Jahren <B>leer</B> und wartet.</P>";
    source += "</FILE>";
    // Converted once here, before the timed loop, so a hit pays for copying and reading the bytes
    // but not for making them.
    bytes_ = publisher::QLXFromSource(source, vocDocument);
  }
  void ReadDocument(const std::string&, int32_t, bool, HBArray& data) override { data = bytes_; }
  // Clearing the caller's array makes the item come back empty, whatever it held before.
  void ReadALTItem(const std::string&, int32_t, HBArray& data) override { data.clear(); }

 private:
  HBArray bytes_;
};

// Built at the first call and kept, so later iterations share one converted stylesheet.
const HBArray& Overview() {
  static const HBArray sheet = publisher::QLXFromSource(
      "<XSL:STYLESHEET VERSION=\"1.0\">\n"
      "<XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT></XSL:TEMPLATE>\n"
      "<XSL:TEMPLATE MATCH=\"HEADING\"><XSL:ELEMENT NAME=\"TITLE\"><XSL:VALUE-OF SELECT=\"@TITLE\"/>"
      "</XSL:ELEMENT></XSL:TEMPLATE>\n"
      "<XSL:TEMPLATE MATCH=\"HEADING//DOCUMENT\"><XSL:ELEMENT NAME=\"SECTION\"><XSL:ATTRIBUTE NAME=\"TITLE\">"
      "<XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ATTRIBUTE><XSL:COPY-OF SELECT=\"*\"/></XSL:ELEMENT></XSL:TEMPLATE>\n"
      "</XSL:STYLESHEET>",
      vocStylesheet);
  return sheet;
}

void BM_ResultOverview(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  TMemoryBooks books;
  for (auto _ : state) {
    // Building the hit list stays outside the timing, and each iteration transforms a new tree.
    state.PauseTiming();
    auto root = std::make_unique<tQLXDomNode>();
    root->Code = QLX_HIERARCHY;
    tQLXDomNode* heading = root->AddChild(nkElement, QLX_HEADING);
    heading->Attrs = {{QLXA_TITLE, "Treffer"}};
    for (int i = 0; i < hits; ++i) {
      tQLXDomNode* document = heading->AddChild(nkElement, QLX_DOCUMENT);
      document->Attrs = {{QLXA_FILENAME, "mainbook/mainbook/d" + std::to_string(i) + ".xml?haus"}, {QLXA_TITLE, "D"}};
      // Numbers count from 1: the hit with i = 0 names d0.xml and gets SeqNo 1.
      document->SeqNo = i + 1;
    }
    state.ResumeTiming();
    TQLXSLT xslt;
    // Only a pointer is set, so books is declared before the loop and outlives each xslt.
    xslt.BookSet = &books;
    benchmark::DoNotOptimize(xslt.Transform(root.get(), vocDocument, Overview()));
  }
  // kIsRate divides the total by the measured time: 100 hits over 20 iterations in 4 seconds give
  // 500.
  state.counters["hits/s"] =
      benchmark::Counter(static_cast<double>(hits) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResultOverview)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
