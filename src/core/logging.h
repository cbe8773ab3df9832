#pragma once
// The one logging facility: four level routines, up to five files, the status line and
// the diagnostic window's list. Safe to call from any thread; window updates are
// delivered on the GUI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where the status line and the diagnostic list are shown. The windows install these;
// calls always arrive on the GUI thread.
class ILogStatusBar {
 public:
  virtual ~ILogStatusBar() = default;
  virtual void ShowLogLine(const std::string& line) = 0;
};

class ILogWindowLines {
 public:
  virtual ~ILogWindowLines() = default;
  virtual int Count() const = 0;
  virtual void Delete(int index) = 0;
  virtual void Add(const std::string& line) = 0;
};

// Level switches and window switches (read and written by the shell and the renderer).
extern bool LogAllEnabled;
extern bool LogDebugEnabled;
extern bool LogErrorEnabled;
extern bool LogWarningEnabled;
extern bool LogInfoEnabled;
extern bool LogDebugToWindow;
extern bool LogErrorToWindow;
extern bool LogWarningToWindow;
extern bool LogInfoToWindow;
extern int32_t LogWindowMaxLines;

// Attached by the windows; none until then. Not owned.
void SetLogStatusBar(ILogStatusBar* statusBar);
void SetLogWindowLines(ILogWindowLines* lines);

bool ParseLogSwitch(const std::string& argument);
// Lines are buffered and reach their files within a second, at once with flushEachLine, and
// when a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM) ends the program.
void InitLogFiles(const std::string& baseName, bool flushEachLine);
void CloseLogFiles();

void LogDebug(const std::string& message);
void LogError(const std::string& message);
void LogWarning(const std::string& message);
void LogInfo(const std::string& message);

// The code the program returns when it ends (1 after an error was logged to the file).
int LogExitCode();

// Running number of logged lines (the number the last line carried).
int32_t LogLineCounter();
// Native folder (ending in '/') where the last InitLogFiles put the files; empty before.
std::string LogFilesFolder();

// How window updates reach the GUI thread. The default runs them at once, in the
// calling thread; the program installs plat::RunOnGuiThread. Updates of one message,
// and of messages in counter order, arrive in the order they were logged.
using LogDispatcher = std::function<void(std::function<void()>)>;
void SetLogDispatcher(LogDispatcher dispatcher);

// Closes the files and puts every switch, sink, counter and the exit code back to the
// values the program starts with (tests).
void ResetLogStateForTests();
