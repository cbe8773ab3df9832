#include "core/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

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

struct TLogFile {
  std::FILE* file = nullptr;
  // Atomic so that a level whose file is closed returns without taking the lock.
  std::atomic<bool> open{false};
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
  log.file = ::fdopen(fd, "wb");
  if (!log.file) {
    ::close(fd);
    return false;
  }
  return true;
}

void CloseLogFile(TLogFile& log) {
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.open = false;
}

// Caller holds gMutex. Window updates are queued and delivered after the lock is released.
void WriteLogLine(TLogFile& log, const std::string& line, bool toWindow) {
  if (log.open) {
    bool ok =
        std::fwrite(line.data(), 1, line.size(), log.file) == line.size() && std::fwrite("\r\n", 1, 2, log.file) == 2;
    if (ok && gFlushEachLine) ok = std::fflush(log.file) == 0;
    if (!ok) log.open = false;
  }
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
void LogLevel(TLogKind kind, const char* tag, const bool& enabled, const bool& toWindow, const std::string& message) {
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
    if (toAll) WriteLogLine(gFiles[lkAll], time + " " + counter + tag + message, false);
    if (kind == lkDebug)
      WriteLogLine(gFiles[kind], time + " " + counter + tag + message, toWindow);
    else
      WriteLogLine(gFiles[kind], counter + tag + message, toWindow);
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

  for (int kind = lkAll; kind < lkCount; ++kind) {
    if (!levelOn[kind]) continue;
    CloseLogFile(gFiles[kind]);
    gFiles[kind].open = OpenLogFile(gFiles[kind], folder + stem + kFileSuffix[kind]);
  }
}

void CloseLogFiles() {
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
  gBaseName.clear();
  gFolder.clear();
  gDispatcher = nullptr;
  gPending.clear();
  gExitCode.store(0);
  gStatusBar.store(nullptr);
  gWindowLines.store(nullptr);
}
