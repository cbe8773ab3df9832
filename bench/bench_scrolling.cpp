// Scrolling a long page by one screen: Page Down as the browser receives it and the repaint
// of the centre pane it asks for, on a page of 10,000 paragraphs at the top, in the middle
// and near the end; and a wheel notch with its repaint. One iteration must fit in a frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "browser/browser.h"
#include "browser/panes.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "longpage.h"

namespace {

// One iteration: Page Down delivered to the centre pane's box, then the paint of the box.
// Each run of screens starts again at the place given (a fraction of the page's height).
void PageDowns(benchmark::State& state, double from) {
  TLongPage page(static_cast<int>(state.range(0)));
  const int32_t start = static_cast<int32_t>(page.Height() * from);
  const int32_t stop = start + 200 * kHeight;
  page.browser->ScrollTo(nullptr, 0, start);
  page.box->grab();
  int atEnd = 0;  // presses on the last screen, which stays
  for (auto _ : state) {
    const int32_t before = page.Position();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(page.box, &key);
    page.box->grab();
    const int32_t after = page.Position();
    if (after == before) ++atEnd;
    if (after > stop || after == before) {
      state.PauseTiming();
      page.browser->ScrollTo(nullptr, 0, start);
      page.box->grab();
      state.ResumeTiming();
    }
  }
  state.counters["page_height"] = page.Height();
  state.counters["start"] = start;
  state.counters["at_end"] = atEnd;
}

void BM_PageDownAtTheTop(benchmark::State& state) { PageDowns(state, 0.0); }
BENCHMARK(BM_PageDownAtTheTop)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PageDownInTheMiddle(benchmark::State& state) { PageDowns(state, 0.5); }
BENCHMARK(BM_PageDownInTheMiddle)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PageDownNearTheEnd(benchmark::State& state) { PageDowns(state, 0.95); }
BENCHMARK(BM_PageDownNearTheEnd)->Arg(10000)->Unit(benchmark::kMillisecond);

// A wheel notch (three lines) in the middle of the page and its repaint.
void BM_WheelNotchInTheMiddle(benchmark::State& state) {
  TLongPage page(static_cast<int>(state.range(0)));
  const int32_t start = page.Height() / 2;
  page.browser->ScrollTo(nullptr, 0, start);
  QWidget* pane = PaneWidget(page.browser->FMainPane);
  const QPoint at(100, 100);
  int notch = 0;
  for (auto _ : state) {
    // Down a hundred notches, then up again, so the place stays in the middle.
    const int delta = (notch++ / 100) % 2 == 0 ? -120 : 120;
    QWheelEvent wheel(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane, &wheel);
    page.box->grab();
  }
  state.counters["moved"] = page.Position() - start;
}
BENCHMARK(BM_WheelNotchInTheMiddle)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
