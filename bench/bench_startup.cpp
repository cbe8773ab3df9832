// The reader's start on the demonstration publication, offscreen: from the start routine
// to the main window's first paint (settings object, books, layout, first show), each
// iteration a whole start and exit in this process. The first start is also timed from the
// process's own start (the application object, libraries and fonts loaded), reported as
// the counter process_start_ms. run-bench takes the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "library/librarymachines.h"
#include "platform/environment.h"
#include "shell/startup.h"

namespace {

// Milliseconds since the process started, from the kernel's start time.
double MillisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks
  const double startSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (now.tv_sec + now.tv_nsec / 1e9 - startSeconds) * 1000.0;
}

double gFirstFromProcessStart = -1;

void BM_StartToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    TStartContext context;
    const auto begun = std::chrono::steady_clock::now();
    double painted = 0;
    context.FirstPainted = [&](TFQLV1Main& main) {
      painted = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
      if (gFirstFromProcessStart < 0) gFirstFromProcessStart = MillisecondsSinceProcessStart();
      main.close();
    };
    if (RunQuillarium(context) != 0 || painted == 0) state.SkipWithError("the main window did not paint");
    state.SetIterationTime(painted / 1000.0);
  }
  state.counters["process_start_ms"] = gFirstFromProcessStart;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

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
