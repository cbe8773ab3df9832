#pragma once
// The one logging facility: four level routines, up to five files, the status line and
// the diagnostic window's list. Safe to call from any thread; window updates are
// delivered on the GUI thread.

#include <cstdint>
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
void InitLogFiles(const std::string& baseName, bool flushEachLine);
void CloseLogFiles();

void LogDebug(const std::string& message);
void LogError(const std::string& message);
void LogWarning(const std::string& message);
void LogInfo(const std::string& message);

// The code the program returns when it ends (1 after an error was logged to the file).
int LogExitCode();
