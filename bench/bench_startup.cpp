// The reader's start on the demonstration publication, offscreen: from the start routine
// to the main window's first paint (settings object, books, layout, first show), each
// iteration a whole start and exit in this process. The first start is also timed from the
// process's own start (the application object, libraries and fonts loaded), reported as
// the counter process_start_ms. run-bench takes the peak resident memory of the process.
//
// From process start to first paint in a fresh process: this program started again as the
// reader is started (the same libraries and start-up wiring), beside the peer, a minimal
// widget program showing the first page's text in a QTextBrowser (startup_peer). Each
// iteration is one process; its time is the CPU time the process had used at its first
// paint, and the counter wall_ms the clock time from the spawn to that paint.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/wiring.h"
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

long long Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Runs argv to its first paint: the process's CPU time then (ns) and the clock time from the
// spawn (ns); false when it did not report.
bool TimeFirstPaint(const std::vector<std::string>& argv, double& cpuNs, double& wallNs) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const long long spawned = Nanoseconds(CLOCK_MONOTONIC);
  pid_t child = 0;
  const int failed = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; !failed && (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (!failed) waitpid(child, &status, 0);
  long long cpu = 0, at = 0;
  if (failed || sscanf(report.c_str(), "%lld %lld", &cpu, &at) != 2) return false;
  cpuNs = static_cast<double>(cpu);
  wallNs = static_cast<double>(at - spawned);
  return true;
}

void RunFreshProcesses(benchmark::State& state, const std::vector<std::string>& argv) {
  double wallSum = 0;
  for (auto _ : state) {
    double cpu = 0, wall = 0;
    if (!TimeFirstPaint(argv, cpu, wall)) {
      state.SkipWithError("the program did not report its first paint");
      break;
    }
    wallSum += wall;
    state.SetIterationTime(cpu / 1e9);
  }
  if (state.iterations() > 0) state.counters["wall_ms"] = wallSum / 1e6 / static_cast<double>(state.iterations());
}

std::string gSelf;

void BM_ProcessStartToFirstPaint(benchmark::State& state) { RunFreshProcesses(state, {gSelf, "--first-paint-child"}); }
BENCHMARK(BM_ProcessStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerProcessStartToFirstPaint(benchmark::State& state) {
  RunFreshProcesses(state, {QUILL_STARTUP_PEER, QUILL_DEMO_FIRST_PAGE});
}
BENCHMARK(BM_PeerProcessStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The child: the reader's start as its main runs it, reporting at the first paint.
int RunFirstPaintChild(int argc, char** argv) {
  QApplication app(argc, argv);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  context.FirstPainted = [](TFQLV1Main& main) {
    printf("%lld %lld\n", Nanoseconds(CLOCK_PROCESS_CPUTIME_ID), Nanoseconds(CLOCK_MONOTONIC));
    fflush(stdout);
    main.close();
  };
  return RunQuillarium(context);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QUILLARIUM_HOME", QUILL_DEMO_HOME, 1);
  if (argc > 1 && std::string(argv[1]) == "--first-paint-child") {
    argc = 1;
    return RunFirstPaintChild(argc, argv);
  }
  gSelf = "/proc/self/exe";
  {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) gSelf.assign(path, static_cast<size_t>(n));
  }
  QApplication app(argc, argv);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
