// Selecting with the mouse on a long page: one move of a drag (the range found from the
// recorded words, the centre pane painted again with the selection over it) on a page of
// 10,000 paragraphs, at the top and scrolled to the middle; and Ctrl+A with its repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "browser/browser.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "longpage.h"

namespace {

// One iteration: a move of the pointer with the button held and the paint it asks for.
void DragMoves(benchmark::State& state, TLongPage& page) {
  page.Send(QEvent::MouseButtonPress, {20, 30});
  int step = 0;
  for (auto _ : state) {
    // Down and up again over most of the visible page.
    const int y = 40 + (step * 37) % (kHeight - 120);
    const int x = 30 + (step * 53) % (kWidth - 100);
    ++step;
    page.Send(QEvent::MouseMove, {x, y});
    page.box->grab();
  }
  page.Send(QEvent::MouseButtonRelease, {30, 40});
  if (!page.browser->HasSelection()) state.SkipWithError("nothing was selected");
  state.counters["paragraphs"] = static_cast<double>(page.browser->Nodes().size() / 2);
}

void BM_SelectionMoveAtTop(benchmark::State& state) {
  TLongPage page(static_cast<int>(state.range(0)));
  DragMoves(state, page);
}
BENCHMARK(BM_SelectionMoveAtTop)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SelectionMoveInTheMiddle(benchmark::State& state) {
  TLongPage page(static_cast<int>(state.range(0)));
  TQLScrollPane* pane = page.browser->FMainPane;
  const auto* data = NodeData<TQLXDcData>(page.box->Tag);
  SetPaneBarPosition(pane, data->Height / 2);
  QApplication::processEvents();
  page.box->grab();
  DragMoves(state, page);
  state.counters["scrolled"] = PaneScrollPosition(pane);
}
BENCHMARK(BM_SelectionMoveInTheMiddle)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SelectAllAndRepaint(benchmark::State& state) {
  TLongPage page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    page.browser->HandleKey(Qt::Key_A, Qt::ControlModifier);
    page.box->grab();
  }
}
BENCHMARK(BM_SelectAllAndRepaint)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
