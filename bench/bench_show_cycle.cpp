// What a reader waits for until a page appears: from ShowDom to the first painted screen
// of a long document (1,000 to 80,000 paragraphs: it should not grow with the length, in
// whatever shape the page holds its text), and
// from a page link of the demo publication (container read, QLX parse, layout) to its first
// painted screen. The peers are QTextBrowser showing the same paragraphs, parsed before,
// to its first painted screen, and QTextDocument laying them out whole. The fresh cases time
// the same first screen in a new process each, where fonts and caches are met for the first
// time, as when a reader opens a long page right after starting.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThreadPool>
#include <QWidget>
#include <time.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "browser/browser.h"
#include "childprocess.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "longdocument.h"
#include "library/bookset/bookset.h"
#include "platform/paintthreads_qt.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/demo.h"
#include "publisher/writers.h"

namespace {

struct TWindow {
  explicit TWindow(TBookSet* books = nullptr) {
    window.resize(kWidth, kHeight);
    TBrowserContext context;
    context.BookSet = books;
    browser = new TQLBrowser(&window, context);
    browser->setGeometry(0, 0, kWidth, kHeight);
    window.show();
    QApplication::processEvents();
  }
  // The handler of the message ShowDom posts, then events until the centre pane has
  // painted.
  void UntilFirstPaint() {
    browser->PMDynPaneCenter(browser->FLayoutRun);
    for (int i = 0; i < 100; ++i) {
      TQLPaintBox* box = browser->FMainPaintBox;
      const auto* data = box ? NodeData<TQLXDcData>(box->Tag) : nullptr;
      if (data && !data->LayoutPending && !browser->Layout().DisplayList.Entries(box->Canvas).empty()) return;
      QApplication::processEvents();
    }
    throw std::runtime_error("the first screen was not painted");
  }
  QWidget window;
  TQLBrowser* browser;
};

// Ours paints with Qt's thread pool as the program sets it; the peers with Qt's own.
struct TProgramPaintThreads {
  TProgramPaintThreads() { plat::LimitPaintHelperThreads(); }
  ~TProgramPaintThreads() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
  const int before = QThreadPool::globalInstance()->maxThreadCount();
};

// Shows a long page made before in each iteration, once the last one's chain has ended;
// until runs the events up to what the case times.
template <class Until>
void ShowLongPages(benchmark::State& state, Until until) {
  TProgramPaintThreads threads;
  TWindow w;
  const auto paragraphs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    w.browser->WaitForLayout();
    auto tree = LongDocument(paragraphs);
    QApplication::processEvents();
    state.ResumeTiming();
    w.browser->ShowDom(std::move(tree));
    until(w);
  }
  state.counters["paragraphs"] = paragraphs;
}

void BM_ShowDomToFirstPaint(benchmark::State& state) {
  ShowLongPages(state, [](TWindow& w) { w.UntilFirstPaint(); });
}
// The page lengths of the first-screen cases.
void LongPageSizes(benchmark::internal::Benchmark* bench) {
  for (int paragraphs : {1000, 10000, 20000, 40000, 80000}) bench->Arg(paragraphs);
}
BENCHMARK(BM_ShowDomToFirstPaint)->Apply(LongPageSizes)->Unit(benchmark::kMillisecond);

// From ShowDom to the end of the deferred steps: the first screen, the rest of the page
// laid out after it, and whatever is painted again meanwhile (the posted paints included).
// Process CPU time, the paint threads' too.
void BM_ShowDomToWholeLayout(benchmark::State& state) {
  ShowLongPages(state, [](TWindow& w) {
    if (!w.browser->WaitForLayout()) throw std::runtime_error("the page was not laid out");
    QApplication::processEvents();
  });
}
BENCHMARK(BM_ShowDomToWholeLayout)->Arg(10000)->Arg(80000)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

QString LongHtml(int paragraphs) {
  QString html;
  for (int i = 0; i < paragraphs; ++i) html += "<p>" + QString::fromUtf8(kParagraph) + "</p>";
  return html;
}

// The peer: a shown QTextBrowser of the window's size takes the parsed document and paints
// its first screen; the rest of its layout follows later, as ours does.
void BM_QTextBrowserToFirstPaint(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  const QString html = LongHtml(paragraphs);
  std::unique_ptr<QTextDocument> shown;  // outlives the browser that shows it
  QTextBrowser browser;
  browser.resize(kWidth, kHeight);
  browser.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    auto next = std::make_unique<QTextDocument>();
    QFont font("Arial");
    font.setPixelSize(11);
    next->setDefaultFont(font);
    next->setHtml(html);
    QApplication::processEvents();
    state.ResumeTiming();
    browser.setDocument(next.get());
    browser.viewport()->repaint();
    state.PauseTiming();
    shown = std::move(next);
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = paragraphs;
}
BENCHMARK(BM_QTextBrowserToFirstPaint)->Apply(LongPageSizes)->Unit(benchmark::kMillisecond);

// The peer: the same paragraphs laid out whole by QTextDocument (its first screen needs
// the whole layout too), parsing excluded.
void BM_QTextDocumentLayout(benchmark::State& state) {
  const auto paragraphs = static_cast<int>(state.range(0));
  QFont font("Arial");
  font.setPixelSize(11);
  LayOutWithQTextDocument(state, LongHtml(paragraphs), font, kWidth - 20);
  state.counters["paragraphs"] = paragraphs;
}
BENCHMARK(BM_QTextDocumentLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// --- In a fresh process ---------------------------------------------------------------------

// Ours in each page shape: "ours-" and the shape's name ("ours" alone: the centre pane's).
bool OursInShape(const std::string& who, TPageShape& shape) {
  for (TPageShape each : {TPageShape::ScreenPane, TPageShape::ScreenSection, TPageShape::Section})
    if (who == "ours" ? each == TPageShape::ScreenPane : who == std::string("ours-") + PageShapeName(each)) {
      shape = each;
      return true;
    }
  return false;
}

// The child: a shown window takes a document made before and paints its first screen, ours
// or the peer's; prints the process CPU time (all threads) from the handing over to the
// painted screen, in ns.
int RunFreshChild(const std::string& who, int paragraphs) {
  long long spent = 0;
  TPageShape shape = TPageShape::ScreenPane;
  if (OursInShape(who, shape)) {
    TProgramPaintThreads threads;
    TWindow w;
    auto tree = LongDocument(paragraphs, shape);
    QApplication::processEvents();
    const long long begun = CpuNanoseconds();
    w.browser->ShowDom(std::move(tree));
    w.UntilFirstPaint();
    spent = CpuNanoseconds() - begun;
  } else {
    QTextDocument document;  // outlives the browser that shows it
    QTextBrowser browser;
    browser.resize(kWidth, kHeight);
    browser.show();
    QApplication::processEvents();
    QFont font("Arial");
    font.setPixelSize(11);
    document.setDefaultFont(font);
    document.setHtml(LongHtml(paragraphs));
    QApplication::processEvents();
    const long long begun = CpuNanoseconds();
    browser.setDocument(&document);
    browser.viewport()->repaint();
    spent = CpuNanoseconds() - begun;
  }
  printf("%lld\n", spent);
  fflush(stdout);
  return 0;
}

void FreshCase(benchmark::State& state, const char* who) {
  TimeInChildren(state, {SelfProgram(), "--fresh-child", who, std::to_string(state.range(0))});
  state.counters["paragraphs"] = static_cast<double>(state.range(0));
}

void BM_FreshShowDomToFirstPaint(benchmark::State& state) { FreshCase(state, "ours"); }
BENCHMARK(BM_FreshShowDomToFirstPaint)
    ->Arg(10000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// The shapes of the demo's pages: the text in a SECTION without a SCREEN (most of them),
// and in a SECTION in a SCREEN's centre pane.
void BM_FreshSectionPageToFirstPaint(benchmark::State& state) { FreshCase(state, "ours-section"); }
BENCHMARK(BM_FreshSectionPageToFirstPaint)
    ->Arg(10000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
void BM_FreshScreenSectionPageToFirstPaint(benchmark::State& state) { FreshCase(state, "ours-screen-section"); }
BENCHMARK(BM_FreshScreenSectionPageToFirstPaint)
    ->Arg(10000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
void BM_FreshQTextBrowserToFirstPaint(benchmark::State& state) { FreshCase(state, "peer"); }
BENCHMARK(BM_FreshQTextBrowserToFirstPaint)
    ->Arg(10000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The demo publication written once into a private folder.
class TDemo {
 public:
  TDemo() {
    publisher::TPublicationSource source;
    std::string error;
    if (!publisher::LoadPublicationSource(QUILL_DEMO_SOURCE, source, &error)) throw std::runtime_error(error);
    folder_ = plat::PrivateTempFolder() + "demo/";
    if (!publisher::WritePublication(source.model, folder_, &error)) throw std::runtime_error(error);
    books = std::make_unique<TBookSet>(plat::FromNativePath(folder_));
    if (!books->AddBook(plat::FromNativePath(folder_) + "mainbook\\mainbook", "mainbook/mainbook"))
      throw std::runtime_error("the demo's main book does not open");
  }
  std::unique_ptr<TBookSet> books;

 private:
  std::string folder_;
};

void BM_DemoPageLinkToFirstPaint(benchmark::State& state) {
  static TDemo demo;
  TProgramPaintThreads threads;
  TWindow w(demo.books.get());
  const char* const pages[] = {"willkommen.qlx", "lesen.qlx#inhalt", "suchen.qlx?suche#sprache"};
  size_t next = 0;
  for (auto _ : state) {
    if (!w.browser->Navigate("mainbook/mainbook", pages[next++ % 3])) throw std::runtime_error("page not shown");
    w.UntilFirstPaint();
    state.PauseTiming();
    w.browser->WaitForLayout();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DemoPageLinkToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fresh-child") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int one = 1;
    QApplication app(one, argv);
    return RunFreshChild(argv[2], std::atoi(argv[3]));
  }
  return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
