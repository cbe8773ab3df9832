// Documents shaped to make the layout or an XPath evaluation work without end, each at
// doubling sizes beside a plain document of the same size doing the same kind of work, on
// screen (a centre pane on painter canvases) and on paper (the renderer's print layout into
// a printer that keeps nothing): a page of n paragraphs including itself twice, a chain of n
// sources each including the next twice, tables nested n deep (holding a row number or a
// sub-document at the bottom), fractions nested n deep, a word glued from n bold pieces, a
// table of one row of n columns, and contains() of an n MB text with a near miss. Each
// should about double.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xpath.h"
#include "layoutbench.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserlayout.h"
#include "renderer/printer.h"

namespace {

constexpr int kWidth = 800;

class NullPrinter final : public TQLPrinter {
 public:
  void TextOut(TCanvas&, int32_t, int32_t, std::string_view) override { ++calls; }
  void Draw(TCanvas&, int32_t, int32_t, const TQLBitmap&) override { ++calls; }
  void StretchDraw(TCanvas&, const TRect&, const TQLBitmap&) override { ++calls; }
  void Line(TCanvas&, int32_t, int32_t, int32_t, int32_t) override { ++calls; }
  void FillRect(TCanvas&, const TRect&) override { ++calls; }
  void FrameRect(TCanvas&, const TRect&) override { ++calls; }
  void PageBreak(TCanvas&, int32_t, uint8_t) override {}
  void TableBegin(TCanvas&, int32_t) override {}
  void TableEnd(TCanvas&, int32_t) override {}
  void TableHeaderBegin(TCanvas&, int32_t) override {}
  void TableHeaderEnd(TCanvas&, int32_t) override {}
  TRect GetPrintRect() const override { return {0, 0, 2000, 2147483647}; }
  int32_t GetMarginLeft() const override { return 0; }
  int32_t PrintableWidth() const override { return 2000; }
  bool IsPreview() const override { return false; }
  int32_t PageNumber() const override { return 1; }
  int32_t PageTotal() const override { return 1; }
  bool Landscape() const override { return false; }
  void SetLandscape(bool) override {}
  int32_t PrintableHeight() const override { return 0; }
  void SetTableTooHigh(bool) override {}
  int64_t calls = 0;
};

// A browser that loads sub-documents at once (on screen too, as for a search), made by a
// function of their name.
// Deferred: as the reader shows a page, sub-documents are queued and laid out only once
// they arrived (LoadQueued).
class SubDocBrowser final : public NoBrowser {
 public:
  std::vector<std::string> SearchTermList() const override {
    return deferred ? std::vector<std::string>{} : std::vector<std::string>{"paragraph"};
  }
  bool LoadSubDoc(const std::string& name, tQLXDomNode& node) override { return load && load(name, node); }
  void QueueSubDoc(const std::string& name, tQLXDomNode& node) override { queue.emplace_back(name, &node); }
  void LoadQueued() {
    for (auto& [name, node] : queue)
      if (node->Children.empty() && LoadSubDoc(name, *node))
        if (auto* data = NodeData<TQLXSubDocData>(node)) data->Loaded = true;
    queue.clear();
  }
  std::function<bool(const std::string&, tQLXDomNode&)> load;
  std::vector<std::pair<std::string, tQLXDomNode*>> queue;
  bool deferred = false;
};

// One page, laid out whole (the three passes) per round, on screen or on paper.
class Page {
 public:
  explicit Page(bool printing) : printing_(printing) {
    browser_.fonts.BaseText = Arial10();
    layout_.TablePanels = &panels_;
    pane_ = root_.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->ViewRect = {0, 0, kWidth, 600};
    data->PaneKind = 5;
    pane_->Data = std::move(data);
  }
  tQLXDomNode& Pane() { return *pane_; }
  SubDocBrowser& Browser() { return browser_; }

  void LayOut(int32_t width = kWidth) {
    if (printing_) {
      for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
        tPATTRsize state;
        state.RowWidth = 2000;
        layout_.PrintNodes(canvas_, nullptr, pane_, printer_, state, init, calc);
      }
    } else {
      layout_.RenderPaintBox(canvas_, pane_, false, true, nullptr, width, false);
      layout_.RenderPaintBox(canvas_, pane_, true, false, nullptr, width, false);
      layout_.RenderPaintBox(canvas_, pane_, false, false, nullptr, width, false);
    }
    benchmark::DoNotOptimize(printer_.calls);
  }
  // What the reader does once a sub-document arrived or the window changed its width: the
  // measuring pass alone, then the paint's.
  void LayOutAgain(int32_t width) {
    layout_.RenderPaintBox(canvas_, pane_, true, false, nullptr, width, false);
    layout_.RenderPaintBox(canvas_, pane_, false, false, nullptr, width, false);
  }

 private:
  bool printing_;
  SubDocBrowser browser_;
  CanvasPanels panels_;
  TQLBrowserLayout layout_{browser_};
  TPainterCanvas canvas_;
  NullPrinter printer_;
  tQLXDomNode root_;
  tQLXDomNode* pane_ = nullptr;
};

// range(0): the size; range(1): 1 on paper. The document is made once; each round lays it
// out whole (a sub-document's tree stays loaded, as the browser keeps it).
void Time(benchmark::State& state, const std::function<void(Page&, int)>& make) {
  const int n = static_cast<int>(state.range(0));
  Page page(state.range(1) != 0);
  make(page, n);
  for (auto _ : state) page.LayOut();
  state.SetComplexityN(n);
}

// A page of n paragraphs and two SUBDOC elements of itself: each copy is refused inside
// itself. Plain: the two sub-documents are another document of n paragraphs.
void SubDocs(Page& page, int n, bool itself) {
  auto fill = [n](tQLXDomNode* parent, bool subDocs) {
    for (int i = 0; i < n; ++i) parent->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "paragraph " + std::to_string(i));
    if (subDocs)
      for (int i = 0; i < 2; ++i) SetAttr(parent->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "a");
  };
  page.Browser().load = [itself, fill](const std::string&, tQLXDomNode& node) {
    fill(node.AddChild(nkElement, QLX_FILE), itself);
    return true;
  };
  fill(&page.Pane(), true);
}
void BM_SubDocIncludingItself(benchmark::State& state) {
  Time(state, [](Page& page, int n) { SubDocs(page, n, true); });
}
void BM_PlainSubDocs(benchmark::State& state) {
  Time(state, [](Page& page, int n) { SubDocs(page, n, false); });
}

// A chain of n sources, each including the next twice: 2^n - 1 copies but for the page's
// bound on sub-documents. Plain: each including the next once.
void SubDocChain(Page& page, int n, int copies) {
  auto include = [copies](tQLXDomNode* parent, int next) {
    parent->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "paragraph of part " + std::to_string(next - 1));
    for (int i = 0; i < copies; ++i)
      SetAttr(parent->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "d" + std::to_string(next));
  };
  page.Browser().load = [n, include](const std::string& name, tQLXDomNode& node) {
    const int next = std::stoi(name.substr(1)) + 1;
    tQLXDomNode* file = node.AddChild(nkElement, QLX_FILE);
    if (next < n)
      include(file, next);
    else
      file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "the last part");
    return true;
  };
  include(&page.Pane(), 0);
}
void BM_SubDocsIncludingEachOtherTwice(benchmark::State& state) {
  Time(state, [](Page& page, int n) { SubDocChain(page, n, 2); });
}
void BM_PlainSubDocChain(benchmark::State& state) {
  Time(state, [](Page& page, int n) { SubDocChain(page, n, 1); });
}

// What the innermost cell of nested tables holds besides its paragraph.
enum class TInnermost { Paragraph, RowNr, SubDoc };

// n tables, each in the first cell of the one before, a paragraph in every cell. Plain: n
// such tables one below the other.
void Tables(Page& page, int n, bool nested, TInnermost innermost = TInnermost::Paragraph) {
  tQLXDomNode* parent = &page.Pane();
  tQLXDomNode* cell = nullptr;
  for (int level = 0; level < n; ++level) {
    tQLXDomNode* row = parent->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
    cell = row->AddChild(nkElement, QLX_TD);
    cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + std::to_string(level));
    if (nested) parent = cell;
  }
  if (innermost == TInnermost::RowNr) cell->AddChild(nkElement, QLX_ROWNR);
  if (innermost == TInnermost::SubDoc) {
    SetAttr(cell->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "part");
    // Under the reader's artificial root, as a read document comes.
    page.Browser().load = [](const std::string&, tQLXDomNode& node) {
      node.AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a loaded paragraph");
      return true;
    };
  }
}
void BM_NestedTables(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Tables(page, n, true); });
}
void BM_NestedTablesWithRowNr(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Tables(page, n, true, TInnermost::RowNr); });
}
void BM_NestedTablesWithSubDoc(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Tables(page, n, true, TInnermost::SubDoc); });
}
void BM_PlainTables(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Tables(page, n, false); });
}

// On screen as the reader shows it: laid out with the sub-document waiting, laid out again
// once it arrived, then (range(1) = 1) once more at another width, as after the window was
// resized. Each round is a page shown afresh; only the timed work counts. range(2) = 0:
// the plain nest, the same steps without a sub-document.
void BM_NestedTablesShown(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool resized = state.range(1) != 0;
  const TInnermost innermost = state.range(2) != 0 ? TInnermost::SubDoc : TInnermost::Paragraph;
  for (auto _ : state) {
    state.PauseTiming();
    auto page = std::make_unique<Page>(false);
    page->Browser().deferred = true;
    Tables(*page, n, true, innermost);
    // While a sub-document is awaited, the reader lays the page out 20 narrower.
    if (resized) {
      page->LayOut(kWidth - 20);
      page->Browser().LoadQueued();
      page->LayOutAgain(kWidth);
    }
    state.ResumeTiming();
    if (resized) {
      page->LayOutAgain(kWidth - 37);
    } else {
      page->LayOut(kWidth - 20);
      page->Browser().LoadQueued();
      page->LayOutAgain(kWidth);
    }
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

// A paragraph whose last word is glued from n bold pieces of two letters. Plain: n bold
// words with blanks between them.
void Pieces(Page& page, int n, const char* piece) {
  tQLXDomNode* p = page.Pane().AddChild(nkElement, QLX_P);
  p->AddChild(nkText, 0, "a word ");
  for (int i = 0; i < n; ++i) p->AddChild(nkElement, QLX_B)->AddChild(nkText, 0, piece);
}
void BM_GluedWord(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Pieces(page, n, "ab"); });
}
void BM_PlainWords(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Pieces(page, n, "ab "); });
}

// Fractions n deep, each in the denominator of the one before. Plain: n fractions side by
// side.
void Fractions(Page& page, int n, bool nested) {
  tQLXDomNode* parent = page.Pane().AddChild(nkElement, QLX_P);
  for (int level = 0; level < n; ++level) {
    tQLXDomNode* fraction = parent->AddChild(nkElement, QLX_FRACTION);
    fraction->AddChild(nkElement, QLX_NUMERATOR)->AddChild(nkText, 0, "1");
    tQLXDomNode* denominator = fraction->AddChild(nkElement, QLX_DENOMINATOR);
    denominator->AddChild(nkText, 0, "1 +");
    if (nested) parent = denominator;
  }
}
void BM_NestedFractions(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Fractions(page, n, true); });
}
void BM_PlainFractions(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Fractions(page, n, false); });
}

// One row of n columns. Plain: n rows of one column.
void Columns(Page& page, int n, bool wide) {
  tQLXDomNode* table = page.Pane().AddChild(nkElement, QLX_TABLE);
  tQLXDomNode* row = wide ? table->AddChild(nkElement, QLX_TR) : nullptr;
  for (int i = 0; i < n; ++i) {
    tQLXDomNode* line = wide ? row : table->AddChild(nkElement, QLX_TR);
    line->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "cell " + std::to_string(i));
  }
}
void BM_WideTable(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Columns(page, n, true); });
}
void BM_LongTable(benchmark::State& state) {
  Time(state, [](Page& page, int n) { Columns(page, n, false); });
}

void ScreenAndPaper(benchmark::internal::Benchmark* bench, std::initializer_list<int> sizes) {
  for (int printing : {0, 1})
    for (int size : sizes) bench->Args({size, printing});
  bench->ArgNames({"n", "paper"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SubDocIncludingItself)->Apply([](auto* b) { ScreenAndPaper(b, {1000, 2000, 4000, 8000}); });
BENCHMARK(BM_PlainSubDocs)->Apply([](auto* b) { ScreenAndPaper(b, {1000, 2000, 4000, 8000}); });
BENCHMARK(BM_SubDocsIncludingEachOtherTwice)->Apply([](auto* b) { ScreenAndPaper(b, {16, 32, 64, 128}); });
BENCHMARK(BM_PlainSubDocChain)->Apply([](auto* b) { ScreenAndPaper(b, {16, 32, 64, 128}); });
BENCHMARK(BM_NestedTables)->Apply([](auto* b) { ScreenAndPaper(b, {8, 16, 32, 64}); });
BENCHMARK(BM_NestedTablesWithRowNr)->Apply([](auto* b) { ScreenAndPaper(b, {8, 16, 32, 64}); });
BENCHMARK(BM_NestedTablesWithSubDoc)->Apply([](auto* b) { ScreenAndPaper(b, {8, 16, 32, 64}); });
BENCHMARK(BM_NestedTablesShown)
    ->ArgsProduct({{64, 128, 256, 512}, {0, 1}, {1, 0}})
    ->ArgNames({"n", "resized", "subdoc"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTables)->Apply([](auto* b) { ScreenAndPaper(b, {8, 16, 32, 64}); });
BENCHMARK(BM_GluedWord)->Apply([](auto* b) { ScreenAndPaper(b, {1000, 2000, 4000, 8000}); });
BENCHMARK(BM_PlainWords)->Apply([](auto* b) { ScreenAndPaper(b, {1000, 2000, 4000, 8000}); });
BENCHMARK(BM_NestedFractions)->Apply([](auto* b) { ScreenAndPaper(b, {25, 50, 100, 200}); });
BENCHMARK(BM_PlainFractions)->Apply([](auto* b) { ScreenAndPaper(b, {25, 50, 100, 200}); });
BENCHMARK(BM_WideTable)->Apply([](auto* b) { ScreenAndPaper(b, {2000, 4000, 8000, 16000}); });
BENCHMARK(BM_LongTable)->Apply([](auto* b) { ScreenAndPaper(b, {2000, 4000, 8000, 16000}); });

// Each round selects by the expression from the root; counts the rounds the work budget
// stopped and the work of the last one.
void Select(benchmark::State& state, tQLXDomNode& root, const std::string& expression) {
  int64_t stopped = 0;
  int64_t work = 0;
  for (auto _ : state) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    try {
      xpath.Select(&root, elements, expression, attributes);
    } catch (const EXPathEvalError&) { ++stopped; }
    work = xpath.WorkSpent();
    benchmark::DoNotOptimize(elements);
  }
  state.counters["stopped"] = static_cast<double>(stopped);
  state.counters["work"] = static_cast<double>(work);
  state.SetComplexityN(state.range(0));
}

// contains() of an n MB text, for each of 64 elements, with a pattern of 63 bytes that
// misses by its last byte at every place: the evaluation runs until the work budget stops
// it (CPU time). Plain: the same with a pattern of one byte that is not in the text.
void Contains(benchmark::State& state, bool nearMiss) {
  const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
  tQLXDomNode root;
  tQLXDomNode* file = root.AddChild(nkElement, QLX_FILE);
  file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, std::string(bytes, 'a'));
  for (int i = 0; i < 64; ++i) file->AddChild(nkElement, QLX_B);
  const std::string pattern = nearMiss ? std::string(62, 'a') + "b" : std::string("b");
  Select(state, root, "//B[contains(//P, '" + pattern + "')]");
}
void BM_ContainsNearMiss(benchmark::State& state) { Contains(state, true); }
void BM_ContainsPlain(benchmark::State& state) { Contains(state, false); }
BENCHMARK(BM_ContainsNearMiss)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContainsPlain)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// An expression that visits every node for every node of a tree of n paragraphs (n^2
// visits): the work budget stops it, whatever n. Plain: one visit of every node.
void EveryNodeForEveryNode(benchmark::State& state, const std::string& expression) {
  tQLXDomNode root;
  tQLXDomNode* file = root.AddChild(nkElement, QLX_FILE);
  for (int64_t i = 0; i < state.range(0); ++i)
    file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "paragraph " + std::to_string(i));
  Select(state, root, expression);
}
void BM_CountEveryNodeForEveryNode(benchmark::State& state) {
  EveryNodeForEveryNode(state, "//*[count(//*) > 0]");
}
void BM_TextOfTheFileForEveryNode(benchmark::State& state) {
  EveryNodeForEveryNode(state, "//*[contains(//FILE,'zz')]");
}
void BM_PlainEveryNode(benchmark::State& state) { EveryNodeForEveryNode(state, "//*[. != 'zz']"); }
BENCHMARK(BM_CountEveryNodeForEveryNode)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextOfTheFileForEveryNode)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainEveryNode)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QGuiApplication>(argc, argv); }
