// The reader's start on the demonstration publication, to the first page painted in the
// main browser's centre pane (settings object, books, layout, first show, the page): each
// iteration of BM_StartToPaintedPage a whole start and exit in this process. The first start
// is also timed from the process's own start (the application object, libraries and fonts
// loaded), reported as the counter process_start_ms.
//
// From process start to the painted page in a fresh process: this program started again as
// the reader is started (the same libraries and start-up wiring), beside the peer, a minimal
// widget program showing the first page's text in a QTextBrowser (startup_peer). Each
// iteration is one process; its time is the CPU time the process had used when the page
// was painted, the counter wall_ms the clock time from the spawn to that paint, peak_mb the
// process's peak resident memory then and gl whether an OpenGL driver was loaded by then;
// before_main_ms is the part of the CPU time spent before main began (the kernel's start,
// the loader and the libraries' initialisation) and page_faults the pages touched so far.
// Both run offscreen and on an X display: a virtual one (Xvfb) the benchmark starts, with the
// user's message bus (D-Bus) a desktop has.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "browser/browser.h"
#include "document/vocabulary_document.h"
#include "childprocess.h"
#include "paintreport.h"
#include "platform/environment.h"
#include "platform/system.h"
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

// Calls painted once, after the first paint of a centre pane that has been laid out: the
// page the reader sees.
class PagePaintWatch : public QObject {
 public:
  explicit PagePaintWatch(std::function<void()> painted) : painted_(std::move(painted)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      const auto* box = dynamic_cast<TQLPaintBox*>(watched);
      if (box && box->Tag && box->Tag->Code == QLX_PANECENTER && box->LayoutCount > 0) {
        done_ = true;
        // After the paint event has been handled: the page is drawn.
        QMetaObject::invokeMethod(this, [this] { painted_(); }, Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> painted_;
  bool done_ = false;
};

double gFirstFromProcessStart = -1;

void BM_StartToPaintedPage(benchmark::State& state) {
  for (auto _ : state) {
    // Wired as the program's main wires it: without the panes the centre pane never shows.
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    const auto begun = std::chrono::steady_clock::now();
    double painted = 0;
    TFQLV1Main* window = nullptr;
    PagePaintWatch watch([&] {
      painted = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
      if (gFirstFromProcessStart < 0) gFirstFromProcessStart = MillisecondsSinceProcessStart();
      if (window) window->close();
    });
    context.FirstPainted = [&](TFQLV1Main& main) {
      window = &main;
      if (painted > 0) main.close();
    };
    if (RunQuillarium(context) != 0 || painted == 0) state.SkipWithError("the page was not painted");
    state.SetIterationTime(painted / 1000.0);
  }
  state.counters["process_start_ms"] = gFirstFromProcessStart;
}
BENCHMARK(BM_StartToPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// A started program's report (paintreport.h).
struct PaintReport {
  double cpuNs = 0, wallNs = 0, peakKb = 0, mainEntryNs = 0, faults = 0;
  int gl = 0;
};

// Runs argv with the environment to its painted page; false when it did not report.
bool TimePaintedPage(const std::vector<std::string>& argv, const std::vector<std::string>& env, PaintReport& report) {
  const long long spawned = PaintReportNanoseconds(CLOCK_MONOTONIC);
  std::string text;
  // The reader's exit code says nothing of its start: the report is what counts.
  RunChildProcess(argv, &env, text);
  long long cpu = 0, at = 0, mainEntry = 0;
  long peak = 0, faults = 0;
  if (sscanf(text.c_str(), "%lld %lld %ld %d %lld %ld", &cpu, &at, &peak, &report.gl, &mainEntry, &faults) != 6)
    return false;
  report.cpuNs = static_cast<double>(cpu);
  report.mainEntryNs = static_cast<double>(mainEntry);
  report.faults = static_cast<double>(faults);
  report.wallNs = static_cast<double>(at - spawned);
  report.peakKb = static_cast<double>(peak);
  return true;
}

// Starts argv with the write end of a pipe as the descriptor "{fd}" in its arguments names
// and returns the first line it writes there (empty when it could not start); pid is set.
std::string SpawnAndReadLine(std::vector<std::string> argv, pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<char*> args;
  for (std::string& arg : argv) {
    if (const size_t at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
    args.push_back(arg.data());
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string line;
  char c;
  while (!failed && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  if (failed) pid = 0;
  return line;
}

// A virtual X display for the whole run, started on first use, with the user's message bus
// a desktop has (without one, Qt's accessibility bridge on X11 has the bus library fork to
// launch a bus for every program started). Empty when Xvfb is missing.
class VirtualDisplay {
 public:
  ~VirtualDisplay() {
    for (const pid_t pid : {busPid_, pid_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  const std::string& Name() {
    if (tried_) return name_;
    tried_ = true;
    // The display's number, written once it accepts clients.
    const std::string number =
        SpawnAndReadLine({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, pid_);
    if (!number.empty()) name_ = ":" + number;
    if (!name_.empty())
      bus_ = SpawnAndReadLine({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, busPid_);
    return name_;
  }
  // The bus's address; empty when dbus-daemon is missing.
  const std::string& BusAddress() {
    Name();
    return bus_;
  }

 private:
  bool tried_ = false;
  pid_t pid_ = 0, busPid_ = 0;
  std::string name_, bus_;
};

VirtualDisplay gDisplay;

// The environment of this process for a child on the platform: "offscreen", or "xcb" on
// the virtual display (empty when there is none).
std::vector<std::string> ChildEnvironment(const std::string& platform) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 &&
        text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
      env.push_back(text);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform);
  if (platform == "xcb") {
    const std::string& display = gDisplay.Name();
    if (display.empty()) return {};
    env.push_back("DISPLAY=" + display);
    if (!gDisplay.BusAddress().empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + gDisplay.BusAddress());
  }
  return env;
}

void RunFreshProcesses(benchmark::State& state, const std::vector<std::string>& argv, const std::string& platform) {
  const std::vector<std::string> env = ChildEnvironment(platform);
  if (env.empty()) {
    state.SkipWithError("no virtual X display (Xvfb) could be started");
    return;
  }
  double wallSum = 0, peakSum = 0, mainEntrySum = 0, faultSum = 0;
  int gl = 0;
  for (auto _ : state) {
    PaintReport report;
    if (!TimePaintedPage(argv, env, report)) {
      state.SkipWithError("the program did not report its painted page");
      break;
    }
    wallSum += report.wallNs;
    peakSum += report.peakKb;
    mainEntrySum += report.mainEntryNs;
    faultSum += report.faults;
    gl = std::max(gl, report.gl);
    state.SetIterationTime(report.cpuNs / 1e9);
  }
  if (state.iterations() > 0) {
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wallSum / 1e6 / n;
    state.counters["peak_mb"] = peakSum / 1024 / n;
    state.counters["before_main_ms"] = mainEntrySum / 1e6 / n;
    state.counters["page_faults"] = faultSum / n;
    state.counters["gl"] = gl;
  }
}

std::string gSelf;

void BM_ProcessStartToPaintedPage(benchmark::State& state) {
  RunFreshProcesses(state, {gSelf, "--painted-page-child"}, "offscreen");
}
BENCHMARK(BM_ProcessStartToPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerProcessStartToPaintedPage(benchmark::State& state) {
  RunFreshProcesses(state, {QUILL_STARTUP_PEER, QUILL_DEMO_FIRST_PAGE}, "offscreen");
}
BENCHMARK(BM_PeerProcessStartToPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProcessStartToPaintedPageX11(benchmark::State& state) {
  RunFreshProcesses(state, {gSelf, "--painted-page-child"}, "xcb");
}
BENCHMARK(BM_ProcessStartToPaintedPageX11)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerProcessStartToPaintedPageX11(benchmark::State& state) {
  RunFreshProcesses(state, {QUILL_STARTUP_PEER, QUILL_DEMO_FIRST_PAGE}, "xcb");
}
BENCHMARK(BM_PeerProcessStartToPaintedPageX11)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The child: the reader's start as its main runs it, reporting when the page was painted.
int RunPaintedPageChild(int argc, char** argv) {
  plat::PrefaultHeap(kStartHeapBytes);
  QApplication app(argc, argv);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TFQLV1Main* window = nullptr;
  bool painted = false;
  PagePaintWatch watch([&] {
    PrintPaintReport();
    painted = true;
    if (window) window->close();
  });
  context.FirstPainted = [&](TFQLV1Main& main) {
    window = &main;
    if (painted) main.close();
  };
  return RunQuillarium(context);
}

}  // namespace

int main(int argc, char** argv) {
  NoteMainEntry();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QUILLARIUM_HOME", QUILL_DEMO_HOME, 1);
  if (argc > 1 && std::string(argv[1]) == "--painted-page-child") {
    argc = 1;
    return RunPaintedPageChild(argc, argv);
  }
  gSelf = "/proc/self/exe";
  {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) gSelf.assign(path, static_cast<size_t>(n));
  }
  QApplication app(argc, argv);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
