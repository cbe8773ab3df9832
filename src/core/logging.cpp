#include "core/logging.h"
#include "core/logtofiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text.h"

using plat::LowerCase;

bool LogAllEnabled = false;
bool LogDebugEnabled = false;
bool LogErrorEnabled = true;
bool LogWarningEnabled = true;
bool LogInfoEnabled = true;
bool LogDebugToWindow = false;
bool LogErrorToWindow = true;
bool LogWarningToWindow = true;
bool LogInfoToWindow = true;
int32_t LogWindowMaxLines = 500;

namespace {

enum TLogKind { lkAll, lkDebug, lkError, lkWarning, lkInfo, lkCount };

const char* const kFileSuffix[lkCount] = {"_ALL.log", "_DEBUG.log", "_ERROR.log", "_WARNING.log", "_INFO.log"};

// Lines wait in a buffer of the file's own, so that the fatal-signal handler can still
// write them out with nothing but write(2); the flusher writes them within a second.
constexpr size_t kLogBufferSize = 16384;

struct TLogFile {
  int fd = -1;
  // Atomic so that a level whose file is closed returns without taking the lock.
  std::atomic<bool> open{false};
  std::atomic<size_t> used{0};
  char buffer[kLogBufferSize];
};

// One pending update of the status bar or the diagnostic list.
struct TWindowUpdate {
  bool toPane = false;
  std::string line;
};

// Guards the counter, the files, the settings of InitLogFiles and the pending updates;
// the level routines run from the GUI thread and from the HTTP server's threads.
std::mutex gMutex;
TLogFile gFiles[lkCount];
int32_t gLineCounter = 0;
bool gFlushEachLine = false;
std::string gBaseName;
std::string gFolder;
LogDispatcher gDispatcher;
std::deque<TWindowUpdate> gPending;

// The flusher: wakes when a buffer gets its first line and writes every buffer out half a
// second later, so a crash or a kill loses at most that half second.
std::condition_variable gFlushWake;
std::thread* gFlusher = nullptr;
bool gFlusherStop = false;
bool gBuffered = false;

std::atomic<int> gExitCode{0};
std::atomic<ILogStatusBar*> gStatusBar{nullptr};
std::atomic<ILogWindowLines*> gWindowLines{nullptr};

// Serialises deliveries when the default dispatcher runs them in the logging threads.
std::mutex gDeliverMutex;
thread_local bool tDelivering = false;

std::string CounterText() {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.12d", gLineCounter);
  return buffer;
}

std::string TimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

void IncrementCounter() {
  // Wraps like the 32-bit counter it stands for instead of overflowing.
  gLineCounter = static_cast<int32_t>(static_cast<uint32_t>(gLineCounter) + 1u);
}

// The program folder holds the logs only when nobody else can plant or swap files in it.
bool FolderIsUsersOwn(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Caller holds gMutex. A failed write drops what was waiting.
bool FlushLogFile(TLogFile& log) {
  const size_t used = log.used.load();
  if (used == 0 || log.fd < 0) return true;
  const bool ok = WriteAll(log.fd, log.buffer, used);
  log.used = 0;
  return ok;
}

void FlushAllLogFiles() {
  for (TLogFile& log : gFiles)
    if (log.open && !FlushLogFile(log)) log.open = false;
  gBuffered = false;
}

void FlusherLoop() {
  std::unique_lock lock(gMutex);
  while (!gFlusherStop) {
    gFlushWake.wait(lock, [] { return gFlusherStop || gBuffered; });
    if (!gFlusherStop) gFlushWake.wait_for(lock, std::chrono::milliseconds(500), [] { return gFlusherStop; });
    FlushAllLogFiles();
  }
}

void StopFlusher() {
  std::thread* flusher = nullptr;
  {
    std::lock_guard lock(gMutex);
    gFlusherStop = true;
    flusher = gFlusher;
    gFlusher = nullptr;
  }
  gFlushWake.notify_all();
  if (flusher) {
    flusher->join();
    delete flusher;
  }
}

void FlushAtExit() {
  StopFlusher();
  std::lock_guard lock(gMutex);
  FlushAllLogFiles();
}

// Caller holds gMutex.
void StartFlusher() {
  if (gFlusher) return;
  static const bool exitHook = (std::atexit(FlushAtExit), true);
  (void)exitHook;
  gFlusherStop = false;
  gFlusher = new std::thread(FlusherLoop);
}

// The signals that end the program: what is buffered is written out, then the signal goes
// on to the handler that was there before (the default one ends the program).
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM};
struct sigaction gFormerActions[std::size(kFatalSignals)];

void FatalSignal(int signal) {
  const int savedErrno = errno;
  for (TLogFile& log : gFiles) {
    const size_t used = log.used.exchange(0);
    if (used > 0 && log.fd >= 0) WriteAll(log.fd, log.buffer, used);
  }
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == signal) ::sigaction(signal, &gFormerActions[i], nullptr);
  errno = savedErrno;
  ::raise(signal);
}

void InstallFatalSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction former {};
    if (::sigaction(kFatalSignals[i], nullptr, &former) != 0) continue;
    if (!(former.sa_flags & SA_SIGINFO) && former.sa_handler == SIG_IGN) continue;
    gFormerActions[i] = former;
    struct sigaction action {};
    action.sa_handler = FatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kFatalSignals[i], &action, nullptr);
  }
}

bool OpenLogFile(TLogFile& log, const std::string& nativeName) {
  // O_NONBLOCK keeps a planted FIFO from blocking the start-up; it is cleared again below.
  int fd = ::open(nativeName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A file left from an older run may be readable by others; the lines name what the reader searched.
  if ((info.st_mode & 077) != 0) ::fchmod(fd, 0600);
  log.fd = fd;
  log.used = 0;
  return true;
}

// Caller holds gMutex.
void CloseLogFile(TLogFile& log) {
  if (log.open) FlushLogFile(log);
  log.open = false;
  log.used = 0;
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}

// Caller holds gMutex. Window updates are queued and delivered after the lock is released;
// a line for the files alone (toScreen off) queues none.
void WriteLogLine(TLogFile& log, const std::string& line, bool toWindow, bool toScreen = true) {
  if (log.open) {
    const std::string text = line + "\r\n";
    bool ok = true;
    if (log.used + text.size() > kLogBufferSize) ok = FlushLogFile(log);
    if (ok && text.size() > kLogBufferSize) {
      ok = WriteAll(log.fd, text.data(), text.size());
    } else if (ok) {
      const size_t used = log.used;
      std::memcpy(log.buffer + used, text.data(), text.size());
      log.used = used + text.size();
      if (!gFlushEachLine && !gBuffered) {
        gBuffered = true;
        gFlushWake.notify_one();
      }
    }
    if (ok && gFlushEachLine) ok = FlushLogFile(log);
    if (!ok) log.open = false;
  }
  if (!toScreen) return;
  if (gStatusBar.load() != nullptr) gPending.push_back({false, line});
  if (toWindow && gWindowLines.load() != nullptr) {
    auto dash = line.find('-');
    gPending.push_back({true, dash == std::string::npos ? line : line.substr(dash + 1)});
  }
}

void ApplyWindowUpdate(const TWindowUpdate& update) {
  try {
    if (update.toPane) {
      ILogWindowLines* lines = gWindowLines.load();
      if (!lines) return;
      while (lines->Count() > LogWindowMaxLines && lines->Count() > 0) lines->Delete(0);
      lines->Add(update.line);
    } else if (ILogStatusBar* bar = gStatusBar.load()) {
      bar->ShowLogLine(update.line);
    }
  } catch (...) {
    // A failing window never reaches the code that logged.
  }
}

// Runs on the GUI thread. Takes every pending update, so the windows always follow the
// order in which the lines were counted, whichever thread logged them.
void DeliverWindowUpdates() {
  if (tDelivering) return;  // a window that logs: the loop below picks its lines up
  std::lock_guard deliverLock(gDeliverMutex);
  tDelivering = true;
  for (;;) {
    std::deque<TWindowUpdate> batch;
    {
      std::lock_guard lock(gMutex);
      batch.swap(gPending);
    }
    if (batch.empty()) break;
    for (const TWindowUpdate& update : batch) ApplyWindowUpdate(update);
  }
  tDelivering = false;
}

void Deliver(const LogDispatcher& dispatcher) {
  try {
    if (dispatcher)
      dispatcher(DeliverWindowUpdates);
    else
      DeliverWindowUpdates();
  } catch (...) {}
}

// LogDebug, LogWarning and LogInfo.
void LogLevel(TLogKind kind, const char* tag, const bool& enabled, const bool& toWindow, const std::string& message,
              bool toScreen = true) {
  if (!gFiles[kind].open.load(std::memory_order_relaxed)) return;
  LogDispatcher dispatcher;
  bool deliver = false;
  try {
    std::lock_guard lock(gMutex);
    if (!enabled || !gFiles[kind].open) return;
    IncrementCounter();
    const std::string counter = CounterText();
    const bool toAll = LogAllEnabled && gFiles[lkAll].open;
    const std::string time = toAll || kind == lkDebug ? TimeText() : std::string();
    const size_t pendingBefore = gPending.size();
    if (toAll) WriteLogLine(gFiles[lkAll], time + " " + counter + tag + message, false, toScreen);
    if (kind == lkDebug)
      WriteLogLine(gFiles[kind], time + " " + counter + tag + message, toWindow, toScreen);
    else
      WriteLogLine(gFiles[kind], counter + tag + message, toWindow, toScreen);
    deliver = gPending.size() != pendingBefore;
    if (deliver) dispatcher = gDispatcher;
  } catch (...) { return; }
  if (deliver) Deliver(dispatcher);
}

}  // namespace

void SetLogStatusBar(ILogStatusBar* statusBar) { gStatusBar.store(statusBar); }
void SetLogWindowLines(ILogWindowLines* lines) { gWindowLines.store(lines); }

bool ParseLogSwitch(const std::string& argument) {
  const std::string arg = LowerCase(argument);
  if (arg == "-a" || arg == "-all") {
    LogAllEnabled = true;
  } else if (arg == "-d" || arg == "-debug") {
    LogDebugEnabled = true;
  } else if (arg == "-e" || arg == "-error") {
    LogErrorEnabled = true;
  } else if (arg == "-w" || arg == "-warning") {
    LogWarningEnabled = true;
  } else if (arg == "-i" || arg == "-info") {
    LogInfoEnabled = true;
  } else if (arg != "-idxstat") {
    return false;
  }
  return true;
}

void InitLogFiles(const std::string& baseName, bool flushEachLine) {
  std::lock_guard lock(gMutex);
  gFlushEachLine = flushEachLine;
  gBaseName = baseName;
  gLineCounter = 0;
  gFolder.clear();
  const bool levelOn[lkCount] = {LogAllEnabled, LogDebugEnabled, LogErrorEnabled, LogWarningEnabled, LogInfoEnabled};
  bool anyOn = false;
  for (bool on : levelOn) anyOn = anyOn || on;
  if (!anyOn) return;

  const std::string native = plat::NativePath(baseName);
  const auto slash = native.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
  std::string stem = slash == std::string::npos ? native : native.substr(slash + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
  if (!FolderIsUsersOwn(folder.empty() ? std::string(".") : folder)) folder = plat::UserStateFolder();
  gFolder = folder;

  bool anyOpen = false;
  for (int kind = lkAll; kind < lkCount; ++kind) {
    if (!levelOn[kind]) continue;
    CloseLogFile(gFiles[kind]);
    gFiles[kind].open = OpenLogFile(gFiles[kind], folder + stem + kFileSuffix[kind]);
    anyOpen = anyOpen || gFiles[kind].open;
  }
  if (anyOpen) {
    InstallFatalSignalHandlers();
    if (!flushEachLine) StartFlusher();
  }
}

void CloseLogFiles() {
  StopFlusher();
  std::lock_guard lock(gMutex);
  for (TLogFile& log : gFiles) CloseLogFile(log);
}

void LogDebug(const std::string& message) { LogLevel(lkDebug, "-DEBUG:", LogDebugEnabled, LogDebugToWindow, message); }
void LogWarning(const std::string& message) {
  LogLevel(lkWarning, "-WARNING:", LogWarningEnabled, LogWarningToWindow, message);
}
void LogInfo(const std::string& message) { LogLevel(lkInfo, "-INFO:", LogInfoEnabled, LogInfoToWindow, message); }

void LogError(const std::string& message) {
  LogDispatcher dispatcher;
  bool deliver = false;
  try {
    std::lock_guard lock(gMutex);
    const size_t pendingBefore = gPending.size();
    TLogFile& errorFile = gFiles[lkError];
    if (!LogErrorEnabled || !errorFile.open) {
      // Not counted; reaches the status bar and the diagnostic list only.
      WriteLogLine(errorFile, CounterText() + "-ERROR:" + message, LogErrorToWindow);
    } else {
      gExitCode.store(1);
      IncrementCounter();
      const std::string counter = CounterText();
      if (LogAllEnabled && gFiles[lkAll].open)
        WriteLogLine(gFiles[lkAll], TimeText() + " " + counter + "-ERROR:" + message, false);
      WriteLogLine(errorFile, counter + "-ERROR:" + message, LogErrorToWindow);
    }
    deliver = gPending.size() != pendingBefore;
    if (deliver) dispatcher = gDispatcher;
  } catch (...) { return; }
  if (deliver) Deliver(dispatcher);
}

void LogDebugToFiles(const std::string& message) {
  LogLevel(lkDebug, "-DEBUG:", LogDebugEnabled, LogDebugToWindow, message, false);
}

void LogErrorToFiles(const std::string& message) {
  try {
    std::lock_guard lock(gMutex);
    TLogFile& errorFile = gFiles[lkError];
    if (!LogErrorEnabled || !errorFile.open) return;
    gExitCode.store(1);
    IncrementCounter();
    const std::string counter = CounterText();
    if (LogAllEnabled && gFiles[lkAll].open)
      WriteLogLine(gFiles[lkAll], TimeText() + " " + counter + "-ERROR:" + message, false, false);
    WriteLogLine(errorFile, counter + "-ERROR:" + message, false, false);
  } catch (...) {}
}

int LogExitCode() { return gExitCode.load(); }

int32_t LogLineCounter() {
  std::lock_guard lock(gMutex);
  return gLineCounter;
}

std::string LogFilesFolder() {
  std::lock_guard lock(gMutex);
  return gFolder;
}

void SetLogDispatcher(LogDispatcher dispatcher) {
  std::lock_guard lock(gMutex);
  gDispatcher = std::move(dispatcher);
}

void ResetLogStateForTests() {
  StopFlusher();
  std::lock_guard lock(gMutex);
  for (TLogFile& log : gFiles) CloseLogFile(log);
  LogAllEnabled = false;
  LogDebugEnabled = false;
  LogErrorEnabled = true;
  LogWarningEnabled = true;
  LogInfoEnabled = true;
  LogDebugToWindow = false;
  LogErrorToWindow = true;
  LogWarningToWindow = true;
  LogInfoToWindow = true;
  LogWindowMaxLines = 500;
  gLineCounter = 0;
  gFlushEachLine = false;
  gBuffered = false;
  gBaseName.clear();
  gFolder.clear();
  gDispatcher = nullptr;
  gPending.clear();
  gExitCode.store(0);
  gStatusBar.store(nullptr);
  gWindowLines.store(nullptr);
}
