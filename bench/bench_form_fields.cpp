// The form fields of a page of n fields in one container, each with a TABINDEX (places
// spread over those before it), made and chained in their TAB order, at doubling sizes.
// Plain: the same fields without a TABINDEX. Each should about double.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "browser/formfields.h"
#include "layoutbench.h"

namespace {

void Fields(benchmark::State& state, bool tabIndex) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    QWidget window;
    auto* box = new QWidget(&window);
    TLayoutOwner owner(box);
    TFormFields factory({}, {});
    std::vector<std::unique_ptr<TFormControl>> controls;
    controls.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      TFormControlSetup setup;
      setup.Text = std::to_string(i);
      setup.TabOrder = tabIndex ? static_cast<int>((i * 7919LL) % (i + 1)) : -1;
      controls.push_back(factory.CreateFormControl(setup, &owner));
    }
    factory.ApplyTabOrders();
    benchmark::DoNotOptimize(box->nextInFocusChain());
    // The page's event loop delivers what the new fields posted (polish, layout) before
    // the page is left; a widget deleted with events still queued has Qt search the
    // whole queue for them, a cost no reader meets.
    QCoreApplication::sendPostedEvents();
    controls.clear();
  }
  state.SetComplexityN(n);
}
void BM_FieldsWithTabIndex(benchmark::State& state) { Fields(state, true); }
void BM_PlainFields(benchmark::State& state) { Fields(state, false); }
BENCHMARK(BM_FieldsWithTabIndex)->RangeMultiplier(2)->Range(1000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFields)->RangeMultiplier(2)->Range(1000, 16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
