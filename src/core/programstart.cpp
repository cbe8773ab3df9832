#include "core/programstart.h"

#include <filesystem>
#include <system_error>

#include "core/globals.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/files.h"

void InitProgramPaths() {
  ProgramDir = plat::FromNativePath(plat::ProgramFolder());
  StyleSheetDir = ProgramDir + "qls/";
}

bool LogIndexStatisticsEnabled = false;

void StartLogging(const std::vector<std::string>& args, const std::function<void()>& createDiagnosticWindow) {
  // Messages logged before this point used the initial levels; from here a level is on
  // only when a switch names it.
  LogDebugEnabled = false;
  LogErrorEnabled = false;
  LogWarningEnabled = false;
  LogInfoEnabled = false;
  bool diagnosticWindowMade = false;
  for (const std::string& arg : args) {
    if (!ParseLogSwitch(arg) || diagnosticWindowMade) continue;
    // The first switch brings up the diagnostic window, whose list then shows debug lines too.
    diagnosticWindowMade = true;
    if (createDiagnosticWindow) createDiagnosticWindow();
    LogDebugToWindow = true;
  }
  InitLogFiles(ProgramDir + LogFileBaseName, false);

  std::error_code error;
  std::string currentDir = std::filesystem::current_path(error).string();
  LogDebug("CurrentDir:" + plat::FromNativePath(currentDir) + " EXEPath:" + ProgramDir);
}
