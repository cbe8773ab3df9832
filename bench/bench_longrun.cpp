// A long spell of reading on the demonstration publication, offscreen, driven through the
// reader's own controls: 2,000 page changes by the contents bar and 500 searches typed into
// the search box, in 20 rounds of 100 page changes and 25 searches. After each round the
// resident memory of the process and the CPU time the round took are read; the counters
// rss_MB_<round> and cpu_s_<round> give the curves, rss_MB_start and rss_MB_end, cpu_s_first
// and cpu_s_last their ends, and growth_MB the growth over the last ten rounds (a run that
// levels off grows by little there; a round at the end costs what one at the start did).
// The curves are also printed to stderr. BM_LongReading reads with the contents in front of
// the side bar, BM_LongReadingHistoryInView with the history pane there instead, which
// follows every visit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "browser/browser.h"
#include "library/librarymachines.h"
#include "panes/contentspane.h"
#include "platform/environment.h"
#include "shell/startup.h"
#include "support/programsteps_qt.h"

namespace {

constexpr int kRounds = 20;
constexpr int kPagesPerRound = 100;
constexpr int kSearchesPerRound = 25;

// Resident memory of this process in megabytes (VmRSS of /proc/self/status).
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// CPU time of the process, all its threads, in seconds.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The whole run is one queued call, in which processEvents never deletes what a step left
// for deletion: the reader's own event loop does that once a click's work returns.
void SettleAsTheEventLoopWould() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The queries typed in turn: words, operators, a wildcard, a register field and one that
// finds nothing.
const char* const kQueries[] = {"Tabellen UND Zeilen", "Seite", "Such*", "Fußnote ODER Randnotizen",
                                "Seite NAHE Text",     "stichwort:Tabelle", "Xylophonzauberei"};

void RunLongReading(benchmark::State& state, bool historyInView) {
  std::vector<double> curve;
  std::vector<double> cpu;
  for (auto _ : state) {
    curve.clear();
    cpu.clear();
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    bool drove = false;
    context.FirstPainted = [&](TFQLV1Main& main) {
      QMetaObject::invokeMethod(
          &main,
          [&] {
            auto* bar = dynamic_cast<TQLTocButtons*>(main.FindComponentByRef("NAME:tocbar"));
            auto* box = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
            auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
            auto* tabs = dynamic_cast<QTabWidget*>(main.FindComponentByRef("NAME:tabs"));
            auto* historySheet = dynamic_cast<QWidget*>(main.FindComponentByRef("NAME:s_history"));
            if (historyInView && tabs && historySheet) tabs->setCurrentWidget(historySheet);
            auto* history = dynamic_cast<QWidget*>(main.FindComponentByRef("NAME:history"));
            if (historyInView && !(history && history->isVisible())) {
              std::fprintf(stderr, "the history pane is not in view\n");
            } else if (bar && bar->Next && bar->First && box && browser) {
              drove = true;
              curve.push_back(ResidentMegabytes());
              int query = 0;
              for (int round = 0; round < kRounds; ++round) {
                const double begun = CpuSeconds();
                for (int page = 0; page < kPagesPerRound; ++page) {
                  // At the end of the contents the walk starts again at its beginning.
                  const std::string before = browser->GetURL();
                  quilltest::Click(bar->Next);
                  QApplication::processEvents();
                  if (browser->GetURL() == before) quilltest::Click(bar->First);
                  browser->WaitForLayout();
                  QApplication::processEvents();
                  SettleAsTheEventLoopWould();
                }
                for (int search = 0; search < kSearchesPerRound; ++search) {
                  box->setText(QString::fromUtf8(kQueries[query++ % std::size(kQueries)]));
                  quilltest::PressReturn(box);
                  QApplication::processEvents();
                  browser->WaitForLayout();
                  SettleAsTheEventLoopWould();
                }
                cpu.push_back(CpuSeconds() - begun);
                curve.push_back(ResidentMegabytes());
                std::fprintf(stderr, "round %2d: %4d page changes, %3d searches, CPU %.2f s, resident %.1f MB\n",
                             round + 1, (round + 1) * kPagesPerRound, (round + 1) * kSearchesPerRound, cpu.back(),
                             curve.back());
              }
            }
            main.close();
          },
          Qt::QueuedConnection);
    };
    if (RunQuillarium(context) != 0 || !drove) state.SkipWithError("the reading run did not run");
  }
  for (size_t round = 0; round < curve.size(); ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "rss_MB_%02zu", round);
    state.counters[name] = curve[round];
  }
  for (size_t round = 0; round < cpu.size(); ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "cpu_s_%02zu", round + 1);
    state.counters[name] = cpu[round];
  }
  if (!curve.empty()) {
    state.counters["rss_MB_start"] = curve.front();
    state.counters["rss_MB_end"] = curve.back();
  }
  if (!cpu.empty()) {
    state.counters["cpu_s_first"] = cpu.front();
    state.counters["cpu_s_last"] = cpu.back();
  }
  if (curve.size() > 10) state.counters["growth_MB"] = curve.back() - curve[curve.size() - 11];
}

void BM_LongReading(benchmark::State& state) { RunLongReading(state, false); }
BENCHMARK(BM_LongReading)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LongReadingHistoryInView(benchmark::State& state) { RunLongReading(state, true); }
BENCHMARK(BM_LongReadingHistoryInView)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QUILLARIUM_HOME", QUILL_DEMO_HOME, 1);
  QApplication app(argc, argv);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
