// Laying out one long table (5 columns) on the painter canvas, first and again, beside
// QTextDocument laying out the same table as HTML at the same width and font; then tables
// nested n deep (beside a cell, and below a row) and a ROWSPAN n rows past a two-row grid,
// at one, two, four and eight times their size (the nested ones also at 48): each should
// double. Through the browser control: a long table with a frozen header row from ShowDom
// to its first painted screen, with DYNTABLEAFTERROW 50 (the rest laid out after that
// paint) and without (the whole table first); pages whose sub-documents arrive after the
// first screen (a nest with one at the bottom or in every cell, a table with one in every
// row) beside the same page without them or with their paragraph written inline, shown and
// laid out again at another width.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserlayout.h"

#ifdef QUILL_BENCH_BROWSER
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <time.h>

#include "browser/browser.h"
#include "document/qlxparser.h"
#include "platform/paintthreads_qt.h"
#include "publisher/qlxwriter.h"
#endif

namespace {

constexpr int kColumns = 5;
constexpr int kWidth = 800;

// Cell texts of one to four made-up words of 2 to 10 letters.
std::vector<std::string> CellTexts(int rows) {
  std::mt19937 random(42);
  std::vector<std::string> texts;
  for (int i = 0; i < rows * kColumns; ++i) {
    std::string text;
    const int words = 1 + static_cast<int>(random() % 4);
    for (int w = 0; w < words; ++w) {
      if (w) text += ' ';
      const int length = 2 + static_cast<int>(random() % 9);
      for (int k = 0; k < length; ++k) text += static_cast<char>('a' + random() % 26);
    }
    texts.push_back(text);
  }
  return texts;
}

// One table of the given rows in a centre pane, laid out on painter canvases.
class TableFixture {
 public:
  // An empty pane that the caller fills.
  TableFixture() {
    browser_.fonts.BaseText = Arial10();
    layout_.TablePanels = &panels_;
    pane_ = root_.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->PaneKind = 5;
    pane_->Data = std::move(data);
  }
  tQLXDomNode& Pane() { return *pane_; }

  explicit TableFixture(int rows) {
    browser_.fonts.BaseText = Arial10();
    layout_.TablePanels = &panels_;
    pane_ = root_.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->PaneKind = 5;
    pane_->Data = std::move(data);
    table_ = pane_->AddChild(nkElement, QLX_TABLE);
    SetAttr(table_->Attrs, QLXA_CELLPADDING, "2");
    const std::vector<std::string> texts = CellTexts(rows);
    for (int r = 0; r < rows; ++r) {
      tQLXDomNode* row = table_->AddChild(nkElement, QLX_TR);
      for (int c = 0; c < kColumns; ++c)
        row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, texts[static_cast<size_t>(r * kColumns + c)]);
    }
  }

  // A new table panel with new canvases, that have measured nothing yet.
  void Init() { layout_.RenderPaintBox(canvas_, pane_, false, true, nullptr, kWidth, false); }
  void Measure() {
    layout_.RenderPaintBox(canvas_, pane_, true, false, nullptr, kWidth, false);
    benchmark::DoNotOptimize(NodeData<TQLXDcData>(pane_)->Height);
  }
  int32_t TableHeight() const { return NodeData<TQLXTableData>(table_)->TableHeight; }
  // How often the table made last (the innermost of nested ones) was laid out so far.
  int InnermostLayouts() const { return panels_.panels.empty() ? 0 : panels_.panels.back()->arranged; }
  // How often all the tables were laid out so far.
  int TableLayouts() const {
    int sum = 0;
    for (const auto& panel : panels_.panels) sum += panel->arranged;
    return sum;
  }

 private:
  NoBrowser browser_;
  CanvasPanels panels_;
  TQLBrowserLayout layout_{browser_};
  TPainterCanvas canvas_;
  tQLXDomNode root_;
  tQLXDomNode* pane_ = nullptr;
  tQLXDomNode* table_ = nullptr;
};

// The first measure pass after the init pass, as when a page is shown: every text of the
// table measured on the panel's new canvases (the init pass outside the timing, as the
// peer's parsing is).
void BM_LayoutTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TableFixture fixture(rows);
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Init();
    state.ResumeTiming();
    fixture.Measure();
  }
  state.counters["height"] = fixture.TableHeight();
  state.SetComplexityN(rows);
}
BENCHMARK(BM_LayoutTable)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// Measure passes after the first, as when the window is resized: the texts measured before.
void BM_RelayoutTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TableFixture fixture(rows);
  fixture.Init();
  fixture.Measure();
  for (auto _ : state) fixture.Measure();
  state.counters["height"] = fixture.TableHeight();
  state.SetComplexityN(rows);
}
BENCHMARK(BM_RelayoutTable)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// Tables nested n deep: with below, each in the cell of a second row under a row of text
// (laid out lower at its place than where it was measured), else in the first of one
// row's two cells.
void LayOutNestedTables(benchmark::State& state, bool below) {
  const int depth = static_cast<int>(state.range(0));
  TableFixture fixture;
  tQLXDomNode* parent = &fixture.Pane();
  for (int level = 0; level < depth; ++level) {
    tQLXDomNode* table = parent->AddChild(nkElement, QLX_TABLE);
    if (below) table->AddChild(nkElement, QLX_TR)->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "a row above it");
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    parent = row->AddChild(nkElement, QLX_TD);
    if (!below) row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "level " + std::to_string(level));
  }
  parent->AddChild(nkText, 0, "innermost");
  int layouts = 0;
  int all = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Init();
    const int before = fixture.InnermostLayouts();
    const int allBefore = fixture.TableLayouts();
    state.ResumeTiming();
    fixture.Measure();
    layouts = fixture.InnermostLayouts() - before;
    all = fixture.TableLayouts() - allBefore;
  }
  state.counters["innermost layouts"] = layouts;
  state.counters["table layouts"] = all;
  state.SetComplexityN(depth);
}

// Nesting depths from a few levels to far more than any book holds.
void NestingDepths(benchmark::internal::Benchmark* bench) {
  for (int depth : {3, 6, 12, 24, 48}) bench->Arg(depth);
  bench->Unit(benchmark::kMillisecond)->Complexity();
}

void BM_LayoutNestedTables(benchmark::State& state) { LayOutNestedTables(state, false); }
BENCHMARK(BM_LayoutNestedTables)->Apply(NestingDepths);

void BM_LayoutNestedTablesBelowARow(benchmark::State& state) { LayOutNestedTables(state, true); }
BENCHMARK(BM_LayoutNestedTablesBelowARow)->Apply(NestingDepths);

// A two-row table whose first cell spans n rows.
void BM_LayoutRowSpanPastGrid(benchmark::State& state) {
  const int span = static_cast<int>(state.range(0));
  TableFixture fixture;
  tQLXDomNode* table = fixture.Pane().AddChild(nkElement, QLX_TABLE);
  tQLXDomNode* first = table->AddChild(nkElement, QLX_TR);
  tQLXDomNode* cell = first->AddChild(nkElement, QLX_TD);
  SetAttr(cell->Attrs, QLXA_ROWSPAN, std::to_string(span));
  cell->AddChild(nkText, 0, "a tall cell with some words in it to spread over the rows");
  first->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "b");
  table->AddChild(nkElement, QLX_TR)->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "c");
  for (auto _ : state) {
    state.PauseTiming();
    fixture.Init();
    state.ResumeTiming();
    fixture.Measure();
  }
  state.SetComplexityN(span);
}
BENCHMARK(BM_LayoutRowSpanPastGrid)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

QString Html(int rows) {
  const std::vector<std::string> texts = CellTexts(rows);
  QString html = "<table cellpadding=\"2\" width=\"100%\">";
  for (int r = 0; r < rows; ++r) {
    html += "<tr>";
    for (int c = 0; c < kColumns; ++c)
      html += "<td>" + QString::fromStdString(texts[static_cast<size_t>(r * kColumns + c)]) + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

// The peer: QTextDocument's layout of the same table (the HTML parsed outside the timing).
void BM_QTextDocumentLayoutTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QString html = Html(rows);
  LayOutWithQTextDocument(state, html, QtArial10(), kWidth);
  state.SetComplexityN(rows);
}
BENCHMARK(BM_QTextDocumentLayoutTable)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The peer's reading of the same table before it can lay anything out: setHtml, timed.
void BM_QTextDocumentSetHtmlTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QString html = Html(rows);
  for (auto _ : state) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(QtArial10());
    document->setHtml(html);
    benchmark::DoNotOptimize(document->blockCount());
    state.PauseTiming();
    document.reset();  // freed outside the timing
    state.ResumeTiming();
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_QTextDocumentSetHtmlTable)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

#ifdef QUILL_BENCH_BROWSER
// A page whose centre pane holds one table: a TRFIXED header row and rows of five cells.
// The rounds show it as read back from its bytes (TableWindow::Read).
std::unique_ptr<tQLXDomNode> TablePage(int rows, const std::vector<std::string>& texts) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* centre = root->AddChild(nkElement, QLX_FILE)
                            ->AddChild(nkElement, QLX_SCREEN)
                            ->AddChild(nkElement, QLX_SCRMIDDLE)
                            ->AddChild(nkElement, QLX_PANECENTER);
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "A table of " + std::to_string(rows) + " rows");
  tQLXDomNode* table = centre->AddChild(nkElement, QLX_TABLE);
  SetAttr(table->Attrs, QLXA_CELLPADDING, "2");
  tQLXDomNode* head = table->AddChild(nkElement, QLX_TRFIXED);
  for (int c = 0; c < kColumns; ++c) head->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "Spalte");
  for (int r = 0; r < rows; ++r) {
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    for (int c = 0; c < kColumns; ++c)
      row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, texts[static_cast<size_t>(r * kColumns + c)]);
  }
  return root;
}

class TableWindow {
 public:
  explicit TableWindow(int32_t afterRow) {
    window_.resize(kWidth, 600);
    browser_ = new TQLBrowser(&window_, TBrowserContext{});
    browser_->setGeometry(0, 0, kWidth, 600);
    browser_->Layout().DynTableAfterRow = afterRow;
    window_.show();
    QApplication::processEvents();
  }
  // The page read from its bytes as ShowData reads it, outside the timing: the reader's
  // tree, and whether it holds hit elements. Its CPU time is added to parseMs.
  std::unique_ptr<tQLXDomNode> Read(const HBArray& bytes) {
    const double start = ThreadCpuMs();
    TQLXParser parser(vocDocument);
    parser.CountedCodes = {QLX_SEARCHSTART, QLX_KEYWORD};
    parser.SetData(bytes);
    int32_t hits = 0;
    int32_t count = 0;
    if (!parser.Parse("", "", hits, count)) throw std::runtime_error("the page was not read");
    noHitElements_ = hits == 0 && parser.CountedElements() == 0;
    auto page = parser.DetachRoot();
    parseMs += ThreadCpuMs() - start;
    return page;
  }
  // The message ShowDom posts, handled at once: the centre pane laid out and painted,
  // then the window with the table's region boxes. The thread's CPU time of each step is
  // added to its sum.
  void ShowToFirstPaint(std::unique_ptr<tQLXDomNode> page) {
    double start = ThreadCpuMs();
    browser_->ShowDom(std::move(page), false, noHitElements_);
    double now = ThreadCpuMs();
    showDomMs += now - start;
    start = now;
    browser_->PMDynPaneCenter(browser_->FLayoutRun);
    now = ThreadCpuMs();
    paneMs += now - start;
    start = now;
    window_.repaint();  // the table's own boxes too, without the queued rest
    paintMs += ThreadCpuMs() - start;
    const TQLPaintBox* box = browser_->FMainPaintBox;
    if (!box || browser_->Layout().DisplayList.Entries(box->Canvas).empty())
      throw std::runtime_error("the first screen was not painted");
  }
  void UntilDone() {
    QElapsedTimer timer;
    timer.start();
    while (browser_->FLayoutPending && timer.elapsed() < 600000) QApplication::processEvents();
  }
  // An empty page, so the next ShowDom does not free the big one inside the timing.
  void Clear() {
    UntilDone();
    browser_->ShowDom(TablePage(0, {}));
    UntilDone();
  }
  int32_t LaidOutRows() {
    tQLXDomNode* centre = browser_->FMainPaintBox ? browser_->FMainPaintBox->Tag : nullptr;
    const auto* table = centre && centre->Children.size() > 1 ? NodeData<TQLXTableData>(centre->Children[1].get()) : nullptr;
    return table ? table->RowCount : 0;
  }
  static double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  double parseMs = 0;
  double showDomMs = 0;
  double paneMs = 0;
  double paintMs = 0;

 private:
  bool noHitElements_ = false;
  QWidget window_;
  TQLBrowser* browser_;
};

void ShowDomToFirstPaint(benchmark::State& state, int32_t afterRow) {
  const int rows = static_cast<int>(state.range(0));
  TableWindow w(afterRow);
  const HBArray bytes = publisher::WriteQLX(*TablePage(rows, CellTexts(rows)));
  int32_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.Clear();
    auto page = w.Read(bytes);
    state.ResumeTiming();
    w.ShowToFirstPaint(std::move(page));
    state.PauseTiming();
    shown = w.LaidOutRows();
    w.UntilDone();
    state.ResumeTiming();
  }
  state.counters["rows laid out first"] = shown;
  // Where the first paint's time goes: ShowDom, the centre pane's layout, the window's paint.
  const auto perIteration = benchmark::Counter::kAvgIterations;
  state.counters["ShowDom ms"] = benchmark::Counter(w.showDomMs, perIteration);
  state.counters["parse ms (untimed)"] = benchmark::Counter(w.parseMs, perIteration);
  state.counters["pane ms"] = benchmark::Counter(w.paneMs, perIteration);
  state.counters["paint ms"] = benchmark::Counter(w.paintMs, perIteration);
  state.SetComplexityN(rows);
}

// The reading of the page's bytes into its tree, which ShowData does before ShowDom (the
// tree is freed outside the timing). Beside BM_QTextDocumentSetHtmlTable.
void BM_ReadTablePage(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const HBArray bytes = publisher::WriteQLX(*TablePage(rows, CellTexts(rows)));
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.CountedCodes = {QLX_SEARCHSTART, QLX_KEYWORD};
    parser.SetData(bytes);
    int32_t hits = 0;
    int32_t count = 0;
    benchmark::DoNotOptimize(parser.Parse("", "", hits, count));
    state.PauseTiming();
    parser.DetachRoot().reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ReadTablePage)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// With DYNTABLEAFTERROW 50: the first 50 rows, then the first paint.
void BM_ShowDomToFirstPaintDeferredTable(benchmark::State& state) { ShowDomToFirstPaint(state, 50); }
BENCHMARK(BM_ShowDomToFirstPaintDeferredTable)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
// Each round also waits, untimed, for the rest of the table (seconds at this size): a few
// rounds, so the case ends in minutes.
BENCHMARK(BM_ShowDomToFirstPaintDeferredTable)->Arg(80000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Without: the whole table before the first paint.
void BM_ShowDomToFirstPaintWholeTable(benchmark::State& state) { ShowDomToFirstPaint(state, 0); }
BENCHMARK(BM_ShowDomToFirstPaintWholeTable)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// With DYNTABLEAFTERROW 50, from ShowDom to the end of the chain: the rest laid out too.
void BM_ShowDomToDeferredTableDone(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TableWindow w(50);
  const HBArray bytes = publisher::WriteQLX(*TablePage(rows, CellTexts(rows)));
  for (auto _ : state) {
    state.PauseTiming();
    w.Clear();
    auto page = w.Read(bytes);
    state.ResumeTiming();
    w.ShowToFirstPaint(std::move(page));
    w.UntilDone();
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ShowDomToDeferredTableDone)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDomToDeferredTableDone)->Arg(80000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The paragraph a sub-document holds, and the same written inline.
constexpr char kLeafText[] = "a loaded paragraph";

// A browser whose sub-documents come from memory: one paragraph each.
class SubDocWindowBrowser final : public TQLBrowser {
 public:
  using TQLBrowser::TQLBrowser;
  bool LoadSubDoc(const std::string&, tQLXDomNode& node) override {
    // Under the reader's artificial root, as a read document comes.
    node.AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, kLeafText);
    return true;
  }
};

// The centre pane of a page with a screen.
tQLXDomNode* CentrePane(tQLXDomNode& root) {
  return root.AddChild(nkElement, QLX_FILE)
      ->AddChild(nkElement, QLX_SCREEN)
      ->AddChild(nkElement, QLX_SCRMIDDLE)
      ->AddChild(nkElement, QLX_PANECENTER);
}

// The leaf a cell holds: its paragraph as a sub-document (to be loaded) or written inline.
void AddLeaf(tQLXDomNode* cell, bool subDoc) {
  if (subDoc)
    SetAttr(cell->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "leaf");
  else
    cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, kLeafText);
}

// Tables nested n deep, a paragraph in each cell; the innermost cell also holds a
// sub-document (or not: the plain nest).
std::unique_ptr<tQLXDomNode> NestPage(int depth, bool subDoc) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* parent = CentrePane(*root);
  tQLXDomNode* cell = nullptr;
  for (int level = 0; level < depth; ++level) {
    tQLXDomNode* row = parent->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
    cell = row->AddChild(nkElement, QLX_TD);
    cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + std::to_string(level));
    parent = cell;
  }
  if (subDoc) SetAttr(cell->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "part");
  return root;
}

// What each cell of a nest holds after its paragraph and before the next table.
enum TNestLeaf { kNoLeaf = 0, kLeafInline = 1, kLeafSubDoc = 2 };

// Tables nested n deep, each cell holding a paragraph, the leaf and the next table.
std::unique_ptr<tQLXDomNode> LeafNestPage(int depth, int leaf) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* parent = CentrePane(*root);
  for (int level = 0; level < depth; ++level) {
    tQLXDomNode* row = parent->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
    tQLXDomNode* cell = row->AddChild(nkElement, QLX_TD);
    cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
    if (leaf != kNoLeaf) AddLeaf(cell, leaf == kLeafSubDoc);
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + std::to_string(level));
    parent = cell;
  }
  return root;
}

// One table of n rows, each a cell with the leaf and a cell beside it.
std::unique_ptr<tQLXDomNode> LeafRowsPage(int rows, bool subDoc) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* table = CentrePane(*root)->AddChild(nkElement, QLX_TABLE);
  for (int r = 0; r < rows; ++r) {
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    AddLeaf(row->AddChild(nkElement, QLX_TD), subDoc);
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "side");
  }
  return root;
}

// The bytes of the heap in use.
double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// As the reader shows a page: from ShowDom until the chain ended, sub-documents loaded
// after the first screen and the page laid out again (resized = false); or, the page shown,
// the window made narrower and the page laid out again (resized = true). Each round shows
// the page afresh. The counter page_MB: the heap the shown page holds at the end.
void ShowPageRounds(benchmark::State& state, bool resized, const std::function<std::unique_ptr<tQLXDomNode>()>& page) {
  double heldBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QWidget window;
    window.resize(kWidth, 600);
    auto* browser = new SubDocWindowBrowser(&window, TBrowserContext{});
    browser->setGeometry(0, 0, kWidth, 600);
    window.show();
    QApplication::processEvents();
    // The loop sleeps until the next event, as the reader's does while the sub-documents'
    // timer runs, instead of spinning through that wait; a tick wakes it should nothing come.
    QTimer tick;
    tick.start(100);
    auto untilDone = [browser] {
      QElapsedTimer timer;
      timer.start();
      QApplication::processEvents();
      while (browser->LayoutRunning() && timer.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const double before = HeapBytes();
    if (resized) {
      browser->ShowDom(page());
      untilDone();
    }
    state.ResumeTiming();
    if (resized)
      browser->setGeometry(0, 0, kWidth - 37, 600);
    else
      browser->ShowDom(page());
    untilDone();
    state.PauseTiming();
    heldBytes += HeapBytes() - before;
    delete browser;
    state.ResumeTiming();
  }
  state.counters["page_MB"] = benchmark::Counter(heldBytes / 1e6, benchmark::Counter::kAvgIterations);
}

// Tables nested n deep with a sub-document at the bottom (range(2) = 1) or without.
void BM_ShowNestedTables(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const bool subDoc = state.range(2) != 0;
  ShowPageRounds(state, state.range(1) != 0, [=] { return NestPage(depth, subDoc); });
  state.SetComplexityN(depth);
}
BENCHMARK(BM_ShowNestedTables)
    ->ArgsProduct({{64, 128, 256, 512}, {0, 1}, {1, 0}})
    ->ArgNames({"n", "resized", "subdoc"})
    ->Unit(benchmark::kMillisecond);

// Tables nested n deep with a sub-document of one paragraph in every cell (leaf = 2), the
// paragraph written inline (1), or neither (0: the plain nest).
void BM_ShowNestOfSubDocs(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int leaf = static_cast<int>(state.range(2));
  ShowPageRounds(state, state.range(1) != 0, [=] { return LeafNestPage(depth, leaf); });
  state.SetComplexityN(depth);
}
BENCHMARK(BM_ShowNestOfSubDocs)
    ->ArgsProduct({{16, 32, 64, 128}, {0, 1}, {kLeafSubDoc, kLeafInline, kNoLeaf}})
    ->ArgNames({"n", "resized", "leaf"})
    ->Unit(benchmark::kMillisecond);

// A table of n rows with a sub-document of one paragraph in each (subdoc = 1), or the
// paragraph written inline.
void BM_ShowRowsOfSubDocs(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool subDoc = state.range(2) != 0;
  ShowPageRounds(state, state.range(1) != 0, [=] { return LeafRowsPage(rows, subDoc); });
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ShowRowsOfSubDocs)
    ->ArgsProduct({{100, 200, 400, 800}, {0, 1}, {1, 0}})
    ->ArgNames({"n", "resized", "subdoc"})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

#ifdef QUILL_BENCH_BROWSER
// The application as the reader makes it: its painting keeps to the reader's helper threads.
class ReaderApplication : public QApplication {
 public:
  ReaderApplication(int& argc, char** argv) : QApplication(argc, argv) { plat::LimitPaintHelperThreads(); }
};
int main(int argc, char** argv) { return RunOffscreenBenchmarks<ReaderApplication>(argc, argv); }
#else
int main(int argc, char** argv) { return RunOffscreenBenchmarks<QGuiApplication>(argc, argv); }
#endif
