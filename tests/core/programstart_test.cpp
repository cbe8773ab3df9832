/*
 * Checks how the program start turns the program folder into ProgramDir and StyleSheetDir, and the
 * command line switches into log levels and log files. The order matters: the folder is set first,
 * then InitProgramPaths derives the paths, then StartLogging opens the logs, and CloseLogFiles
 * comes before a log is read back. Folder, paths and level flags are global, so the fixture resets
 * the logging around each test and restores the folder.
 */
#include "core/programstart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/globals.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogStateForTests();
    savedProgramFolder_ = plat::ProgramFolder();
  }
  void TearDown() override {
    ResetLogStateForTests();
    plat::SetProgramFolder(savedProgramFolder_);
  }
  std::string savedProgramFolder_;
};

TEST_F(StartupTest, ProgramPathsComeFromTheProgramFolder) {
  // "prögram" in UTF-8 on disk, one Windows-1252 byte in ProgramDir.
  std::string native = quilltest::SubFolder("pr\xC3\xB6gram");
  plat::SetProgramFolder(native);
  InitProgramPaths();
  // The two UTF-8 bytes C3 B6 of the folder on disk become the one byte F6, while the log below is
  // read through the native name.
  EXPECT_EQ(ProgramDir, quilltest::TestFolder() + "pr\xF6gram/");
  EXPECT_EQ(StyleSheetDir, ProgramDir + "qls/");

  StartLogging({"-i"});
  LogInfo("m");
  CloseLogFiles();
  EXPECT_EQ(quilltest::ReadFile(native + "Quillarium7q7_INFO.log"), "000000000001-INFO:m\r\n");
}

TEST_F(StartupTest, SwitchesDecideTheLevels) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool all, debug, error, warning, info;
    int windowsMade;
  };
  // A switch has to match as a whole: -idxstat begins like -i but leaves the info level off. It
  // still makes the window, once, as any number of switches does.
  const Case cases[] = {
      {"none", {}, false, false, false, false, false, 0},
      {"no switch among arguments", {"book.qlx", "/d"}, false, false, false, false, false, 0},
      {"two switches", {"ql7q7:server", "-D", "-w"}, false, true, false, true, false, 1},
      {"statistics switch only", {"-idxstat"}, false, false, false, false, false, 1},
      {"all levels", {"-a", "-d", "-e", "-w", "-i"}, true, true, true, true, true, 1},
  };
  InitProgramPaths();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags outlast a round, so without this reset a level from one case would show up in the
    // next.
    ResetLogStateForTests();
    int windowsMade = 0;
    StartLogging(c.args, [&] { ++windowsMade; });
    EXPECT_EQ(LogAllEnabled, c.all);
    EXPECT_EQ(LogDebugEnabled, c.debug);
    EXPECT_EQ(LogErrorEnabled, c.error);
    EXPECT_EQ(LogWarningEnabled, c.warning);
    EXPECT_EQ(LogInfoEnabled, c.info);
    EXPECT_EQ(windowsMade, c.windowsMade);
    EXPECT_EQ(LogDebugToWindow, c.windowsMade > 0);
    // Without the error switch an error does not change how the program ends.
    LogError("x");
    EXPECT_EQ(LogExitCode(), c.error ? 1 : 0);
    CloseLogFiles();
  }
}

TEST_F(StartupTest, DebugLevelLogsTheFolders) {
  InitProgramPaths();
  StartLogging({"-d"});
  CloseLogFiles();
  std::string cwd = plat::FromNativePath(std::filesystem::current_path().string());
  std::string debug = quilltest::ReadFile(plat::ProgramFolder() + "Quillarium7q7_DEBUG.log");
  // substr throws when its start lies beyond the end, so a short or missing log has to stop the
  // test here. The first nine characters of the file are left out of the comparison.
  ASSERT_GT(debug.size(), 9u);
  EXPECT_EQ(debug.substr(9), "000000000001-DEBUG:CurrentDir:" + cwd + " EXEPath:" + ProgramDir + "\r\n");
}

}  // namespace
