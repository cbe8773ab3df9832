/*
 * Checks the log from the command line switches to the bytes in the files and the lines shown in
 * the windows. Switches set global level flags, InitLogFiles opens a file for each level that is
 * on, and a logged line then gets a number and goes to the common file, its level's file, the
 * status bar and the pane. Flags, counter, exit code and window pointers are shared by the whole
 * process, so the fixture resets them around each test. Later tests cover folders, links, write
 * errors, threads and fatal signals, where lines must stay whole and in order.
 */
#include "core/logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/gui_dispatch.h"
#include "support/test_support.h"

namespace {

class RecordingStatusBar : public ILogStatusBar {
 public:
  void ShowLogLine(const std::string& line) override {
    // exchange() returns the earlier value, so finding true means another thread is still inside
    // this method. The vectors have no lock of their own and rely on the logger making one call at
    // a time.
    if (busy.exchange(true)) overlapped = true;
    lines.push_back(line);
    threads.push_back(std::this_thread::get_id());
    busy = false;
  }
  std::vector<std::string> lines;
  std::vector<std::thread::id> threads;
  std::atomic<bool> busy{false};
  std::atomic<bool> overlapped{false};
};

// The pane as a plain vector: index 0 is the oldest line, and Delete() expects an index below
// Count().
class RecordingLines : public ILogWindowLines {
 public:
  int Count() const override { return static_cast<int>(lines.size()); }
  void Delete(int index) override { lines.erase(lines.begin() + index); }
  void Add(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Checks that every line of a file that carries the time starts with "HH:MM:SS " and
// ends in CR LF, and returns the file without the times.
std::string WithoutTimes(const std::string& content) {
  static const std::regex time("\\d\\d:\\d\\d:\\d\\d ");
  std::string rest;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find("\r\n", pos);
    if (end == std::string::npos) {
      // ADD_FAILURE records the failure without leaving the function, so the caller still gets
      // text to compare and its message shows the content.
      ADD_FAILURE() << "line without CR LF: " << content.substr(pos);
      return rest + content.substr(pos);
    }
    std::string line = content.substr(pos, end - pos);
    // The time with its trailing space is nine characters. A line without it is reported and kept
    // whole, so the comparison in the caller fails visibly too.
    if (line.size() < 9 || !std::regex_match(line.substr(0, 9), time))
      ADD_FAILURE() << "line without the time: " << line;
    else
      line.erase(0, 9);
    rest += line + "\r\n";
    pos = end + 2;
  }
  return rest;
}

bool Exists(const std::string& path) {
  // lstat looks at the name itself, so a link counts as existing even if its target does not.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// State is reset on both sides of a test: before, so that nothing left over counts, and after, so
// that the logger keeps no pointer to a status bar or pane that lived on the test's stack.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogStateForTests();
    folder_ = quilltest::SubFolder("program");
  }
  void TearDown() override { ResetLogStateForTests(); }

  // As the start-up does: levels off, then the switches, then the files.
  void Start(std::initializer_list<const char*> switches, bool flushEachLine = false) {
    // LogAllEnabled is not in this list; it keeps its value from before until "-a" sets it.
    LogDebugEnabled = LogErrorEnabled = LogWarningEnabled = LogInfoEnabled = false;
    for (const char* s : switches) ParseLogSwitch(s);
    // Comes after the switches because the flags decide which files are opened.
    InitLogFiles(folder_ + "Quillarium7q7.log", flushEachLine);
  }
  std::string Path(const std::string& suffix) const { return folder_ + "Quillarium7q7" + suffix; }
  std::string Read(const std::string& suffix) const { return quilltest::ReadFile(Path(suffix)); }

  std::string folder_;
};

// One argument, whether it is recognised, and the one flag it may set. Recognised and setting a
// flag are separate: "-idxstat" is accepted but changes none of the levels.
struct SwitchCase {
  const char* argument;
  bool isSwitch;
  bool* turnsOn;  // nullptr: nothing
};

TEST_F(LogFileTest, SwitchesAreMatchedExactlyAfterLowerCasing) {
  const SwitchCase cases[] = {
      {"-a", true, &LogAllEnabled},
      {"-ALL", true, &LogAllEnabled},
      {"-d", true, &LogDebugEnabled},
      {"-DEBUG", true, &LogDebugEnabled},
      {"-e", true, &LogErrorEnabled},
      {"-Error", true, &LogErrorEnabled},
      {"-W", true, &LogWarningEnabled},
      {"-warning", true, &LogWarningEnabled},
      {"-i", true, &LogInfoEnabled},
      {"-INFO", true, &LogInfoEnabled},
      {"-idxstat", true, nullptr},
      {"-IdxStat", true, nullptr},
      {"-dbg", false, nullptr},
      {"/d", false, nullptr},
      {"d", false, nullptr},
      {"--debug", false, nullptr},
      {"-d ", false, nullptr},
      {"", false, nullptr},
      {"-alle", false, nullptr},
      {"book.qlx", false, nullptr},
  };
  bool* const levels[] = {&LogAllEnabled, &LogDebugEnabled, &LogErrorEnabled, &LogWarningEnabled, &LogInfoEnabled};
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.argument);
    // The flags are global, so one left on by the previous row would fail this one.
    for (bool* level : levels) *level = false;
    EXPECT_EQ(ParseLogSwitch(c.argument), c.isSwitch);
    // Compares addresses: exactly the flag named by the row must be on and the four others off.
    // With nullptr no address matches, so all five must be off.
    for (bool* level : levels) EXPECT_EQ(*level, level == c.turnsOn);
  }
}

// The common file only repeats lines that a level takes for its own file. With "-a" alone it is
// created but stays empty, the counter stays at 0, and even the error leaves the exit code at 0.
TEST_F(LogFileTest, CommonFileAloneCopiesNothing) {
  RecordingStatusBar bar;
  SetLogStatusBar(&bar);
  Start({"-a"});
  LogDebug("d");
  LogWarning("w");
  LogInfo("i");
  LogError("x");
  CloseLogFiles();

  EXPECT_TRUE(Exists(Path("_ALL.log")));
  EXPECT_EQ(Read("_ALL.log"), "");
  for (const char* suffix : {"_DEBUG.log", "_ERROR.log", "_WARNING.log", "_INFO.log"})
    EXPECT_FALSE(Exists(Path(suffix))) << suffix;
  EXPECT_EQ(LogLineCounter(), 0);
  EXPECT_EQ(LogExitCode(), 0);
  // Levels that are off show nothing; errors always reach the status bar.
  EXPECT_EQ(bar.lines, std::vector<std::string>{"000000000000-ERROR:x"});
}

// With its own file open an error is counted, goes to both files and sets the exit code at once,
// before the files are closed. Only the line in the common file begins with the time.
TEST_F(LogFileTest, ErrorsGoToCommonAndErrorFileAndSetTheExitCode) {
  Start({"-a", "-e"});
  LogError("x");
  EXPECT_EQ(LogExitCode(), 1);
  LogInfo("not on");
  CloseLogFiles();

  EXPECT_EQ(Read("_ERROR.log"), "000000000001-ERROR:x\r\n");
  std::string all = Read("_ALL.log");
  ASSERT_EQ(all.size(), 9 + std::string("000000000001-ERROR:x\r\n").size());
  EXPECT_TRUE(std::regex_match(all.substr(0, 9), std::regex("\\d\\d:\\d\\d:\\d\\d ")));
  EXPECT_EQ(all.substr(9), "000000000001-ERROR:x\r\n");
}

TEST_F(LogFileTest, ErrorWithItsFileClosedIsShownButNotCounted) {
  struct Case {
    const char* name;
    std::vector<const char*> switches;  // empty with started=false: InitLogFiles never ran
    bool started;
    int infoLines;
    const char* shown;
  };
  // The shown number is the last one given out, not a new one: after three info lines the error
  // appears as 000000000003, and the counter stays at 3.
  const Case cases[] = {
      {"before start-up", {}, false, 0, "000000000000-ERROR:x"},
      {"no switches", {}, true, 0, "000000000000-ERROR:x"},
      {"other levels counting", {"-i"}, true, 3, "000000000003-ERROR:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLogStateForTests();
    RecordingStatusBar bar;
    RecordingLines pane;
    SetLogStatusBar(&bar);
    SetLogWindowLines(&pane);
    if (c.started) {
      LogDebugEnabled = LogErrorEnabled = LogWarningEnabled = LogInfoEnabled = false;
      for (const char* s : c.switches) ParseLogSwitch(s);
      InitLogFiles(folder_ + "Quillarium7q7.log", false);
    }
    for (int i = 0; i < c.infoLines; ++i) LogInfo("i");
    // The info lines have already reached the bar; clearing here leaves only what the error adds.
    bar.lines.clear();
    pane.lines.clear();

    LogError("x");
    EXPECT_EQ(LogExitCode(), 0);
    EXPECT_EQ(LogLineCounter(), c.infoLines);
    EXPECT_EQ(bar.lines, std::vector<std::string>{c.shown});
    EXPECT_EQ(pane.lines, std::vector<std::string>{"ERROR:x"});
    // Both objects end with this pass of the loop, so the logger must let go of them first.
    SetLogStatusBar(nullptr);
    SetLogWindowLines(nullptr);
    CloseLogFiles();
  }
  EXPECT_FALSE(Exists(Path("_ERROR.log")));
}

// Seconds since midnight of "HH:MM:SS".
int SecondsOfDay(const std::string& text) {
  // Reads fixed positions and ignores what follows the time, so a whole log line can be passed:
  // "01:02:03 ..." gives 3600 + 120 + 3 = 3723.
  return std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 + std::stoi(text.substr(6, 2));
}

int LocalSecondsOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// The common and the debug file carry the time, the other three only number, level and text. In
// the TZ value the sign is the POSIX one: -5:30 lies five and a half hours east of UTC.
TEST_F(LogFileTest, EachFileHasItsOwnLineFormat) {
  // Far from UTC, so that a time taken in UTC shows.
  ::setenv("TZ", "<+0530>-5:30", 1);
  ::tzset();
  Start({"-a", "-d", "-e", "-w", "-i"});
  // Taken on both sides of the call so that the logged second can be checked as a range; a tick of
  // the clock in between does no harm.
  int before = LocalSecondsOfDay();
  LogDebug("d");
  int after = LocalSecondsOfDay();
  LogError("e");
  LogWarning("w");
  LogInfo("i-with-dashes");
  CloseLogFiles();

  EXPECT_EQ(WithoutTimes(Read("_ALL.log")),
            "000000000001-DEBUG:d\r\n000000000002-ERROR:e\r\n000000000003-WARNING:w\r\n"
            "000000000004-INFO:i-with-dashes\r\n");
  std::string debug = Read("_DEBUG.log");
  EXPECT_EQ(WithoutTimes(debug), "000000000001-DEBUG:d\r\n");
  EXPECT_EQ(Read("_ERROR.log"), "000000000002-ERROR:e\r\n");
  EXPECT_EQ(Read("_WARNING.log"), "000000000003-WARNING:w\r\n");
  EXPECT_EQ(Read("_INFO.log"), "000000000004-INFO:i-with-dashes\r\n");

  ASSERT_GE(debug.size(), 8u);
  int logged = SecondsOfDay(debug);
  // If midnight falls between the two readings, before is for example 86399 and after 0. No value
  // lies between them, so either side of the range is accepted.
  if (before <= after)
    EXPECT_TRUE(logged >= before && logged <= after) << debug;
  else  // midnight passed
    EXPECT_TRUE(logged >= before || logged <= after) << debug;
  ::unsetenv("TZ");
  ::tzset();
}

// The old file starts with mode 0644, so the test also shows that the mode is set on a file
// already there, not just on a new one.
TEST_F(LogFileTest, FilesAreMadeOwnerOnlyAndTruncated) {
  quilltest::WriteFile(Path("_INFO.log"), "old line\r\n");
  ::chmod(Path("_INFO.log").c_str(), 0644);
  Start({"-i"});
  LogInfo("new");
  CloseLogFiles();
  EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(Path("_INFO.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each line of an active level reaches the status bar twice, first as in the common file and then
// as in its own file. The pane gets it once, cut after the first dash only, so "c-d-e" keeps its
// dashes. Debug lines reach the pane only while LogDebugToWindow is set.
TEST_F(LogFileTest, StatusBarGetsCommonLineFirstAndPaneDropsTheCounter) {
  struct Case {
    bool debugToWindow;
    std::vector<std::string> pane;
  };
  const Case cases[] = {
      {false, {"WARNING:c-d-e"}},
      {true, {"DEBUG:a-b", "WARNING:c-d-e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debugToWindow);
    ResetLogStateForTests();
    RecordingStatusBar bar;
    RecordingLines pane;
    SetLogStatusBar(&bar);
    SetLogWindowLines(&pane);
    LogDebugToWindow = c.debugToWindow;
    Start({"-a", "-d", "-w"});
    LogDebug("a-b");
    LogWarning("c-d-e");
    LogInfo("off");

    ASSERT_EQ(bar.lines.size(), 4u);
    // Lines come to the bar without a line end; CR LF is added here because WithoutTimes expects
    // it.
    EXPECT_EQ(WithoutTimes(bar.lines[0] + "\r\n" + bar.lines[1] + "\r\n" + bar.lines[2] + "\r\n"),
              "000000000001-DEBUG:a-b\r\n000000000001-DEBUG:a-b\r\n000000000002-WARNING:c-d-e\r\n");
    EXPECT_EQ(bar.lines[3], "000000000002-WARNING:c-d-e");
    EXPECT_EQ(pane.lines, c.pane);
    SetLogStatusBar(nullptr);
    SetLogWindowLines(nullptr);
    CloseLogFiles();
  }
}

// Old lines are dropped down to the limit before the new one is added, so the pane can hold one
// more than the limit. With 600 lines and a limit of 500 the first 100 go, "old100" becomes the
// front, and the new line makes 501.
TEST_F(LogFileTest, PaneDropsOldestLinesBeyondTheLimit) {
  struct Case {
    int before;
    int32_t maxLines;
    size_t after;
    const char* first;
  };
  const Case cases[] = {
      {0, 500, 1, "ERROR:x"},    {499, 500, 500, "old0"}, {500, 500, 501, "old0"}, {501, 500, 501, "old1"},
      {600, 500, 501, "old100"}, {5, 2, 3, "old3"},       {2, 0, 1, "ERROR:x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " lines, limit " << c.maxLines);
    RecordingLines pane;
    for (int i = 0; i < c.before; ++i) pane.lines.push_back("old" + std::to_string(i));
    SetLogWindowLines(&pane);
    LogWindowMaxLines = c.maxLines;
    LogError("x");
    EXPECT_EQ(pane.lines.size(), c.after);
    EXPECT_EQ(pane.lines.front(), c.first);
    EXPECT_EQ(pane.lines.back(), "ERROR:x");
    SetLogWindowLines(nullptr);
  }
}

// Closing keeps the counter readable at 2, and a line logged after it is not counted although its
// level is still on. Opening again sets the counter to 0 and empties the file, so "c" is number 1.
TEST_F(LogFileTest, ReopeningRestartsCounterAndTruncates) {
  Start({"-i"});
  LogInfo("a");
  LogInfo("b");
  CloseLogFiles();
  LogInfo("after close");
  EXPECT_EQ(LogLineCounter(), 2);
  InitLogFiles(folder_ + "Quillarium7q7.log", false);
  EXPECT_EQ(LogLineCounter(), 0);
  LogInfo("c");
  CloseLogFiles();
  EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:c\r\n");
}

// Only the part after the last dot is replaced by the suffix: "name.with.dots.txt" keeps its inner
// dots, and a name without a dot gets the suffix at its end.
TEST_F(LogFileTest, BaseNameExtensionIsReplaced) {
  struct Case {
    const char* base;
    const char* file;
  };
  const Case cases[] = {
      {"Quillarium7q7.log", "Quillarium7q7_INFO.log"},
      {"name.with.dots.txt", "name.with.dots_INFO.log"},
      {"noext", "noext_INFO.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    LogInfoEnabled = true;
    InitLogFiles(folder_ + c.base, false);
    LogInfo("m");
    CloseLogFiles();
    EXPECT_EQ(quilltest::ReadFile(folder_ + c.file), "000000000001-INFO:m\r\n");
  }
}

// The log stays beside the program only if the folder belongs to the user, can be written and is
// closed to group and others for writing; a sticky bit does not help. Otherwise, and for a missing
// folder, the files go to the user state folder.
TEST_F(LogFileTest, FolderOthersCanWriteToSendsFilesToUserStateFolder) {
  // Root passes the mode check of a read-only folder and is needed for chown, so two rows depend
  // on it.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;
    bool inProgramFolder;
  };
  const Case cases[] = {
      {"own", 0700, false, true},
      {"own-readable", 0755, false, true},
      {"group-writable", 0770, false, false},
      {"world-writable", 0777, false, false},
      {"sticky-world-writable", 01777, false, false},
      {"read-only", 0500, false, root},  // root may write anyway
      {"other-owner", 0700, true, false},
  };
  const std::string state = plat::UserStateFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && !root) continue;  // needs chown
    std::string folder = quilltest::SubFolder(std::string("prog-") + c.name);
    ::unlink((state + "Quillarium7q7_INFO.log").c_str());
    // Set explicitly, because the mode given when a folder is made is cut down by the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.otherOwner) { ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0); }
    ResetLogStateForTests();
    LogInfoEnabled = true;
    InitLogFiles(folder + "Quillarium7q7.log", false);
    LogInfo("m");
    CloseLogFiles();
    const std::string expectedFolder = c.inProgramFolder ? folder : state;
    EXPECT_EQ(LogFilesFolder(), expectedFolder);
    EXPECT_EQ(quilltest::ReadFile(expectedFolder + "Quillarium7q7_INFO.log"), "000000000001-INFO:m\r\n");
    EXPECT_EQ(Exists(folder + "Quillarium7q7_INFO.log"), c.inProgramFolder);
    ::chmod(folder.c_str(), 0700);
  }

  SCOPED_TRACE("missing folder");
  ResetLogStateForTests();
  LogInfoEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "no-such-folder/Quillarium7q7.log", false);
  EXPECT_EQ(LogFilesFolder(), state);
}

TEST_F(LogFileTest, PlantedLinkOrFifoIsNotOpened) {
  const std::string target = quilltest::TestFolder() + "precious";
  quilltest::WriteFile(target, "keep");
  ASSERT_EQ(::symlink(target.c_str(), Path("_ERROR.log").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("_WARNING.log").c_str(), 0600), 0);

  // A writer's open of a FIFO waits for a reader: give it one after a while, so that such
  // a fault fails the test instead of hanging it.
  std::atomic<bool> started{false};
  std::atomic<bool> hadToUnblock{false};
  std::thread watchdog([&] {
    // Waits up to 200 times 50 ms, ten seconds, and ends early once Start() has returned.
    for (int i = 0; i < 200 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (started) return;
    hadToUnblock = true;
    // Opening a FIFO for reading with O_NONBLOCK returns at once, and a reader being there
    // releases a writer that waits in its own open.
    int fd = ::open(Path("_WARNING.log").c_str(), O_RDONLY | O_NONBLOCK);
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd >= 0) ::close(fd);
  });
  Start({"-e", "-w", "-i"});
  started = true;
  // The thread uses locals of this test by reference, so it has to end before they do; joining
  // also makes hadToUnblock final.
  watchdog.join();
  EXPECT_FALSE(hadToUnblock);

  LogError("x");
  LogWarning("w");
  LogInfo("y");
  CloseLogFiles();

  EXPECT_EQ(quilltest::ReadFile(target), "keep");
  struct stat info {};
  ASSERT_EQ(::lstat(Path("_ERROR.log").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // The error level logs nothing without its file: not counted, no exit code.
  EXPECT_EQ(LogExitCode(), 0);
  // The error and the warning had no file and took no number, so this line is number 1.
  EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:y\r\n");
}

TEST_F(LogFileTest, WriteErrorStopsThatFileOnly) {
  // Lines of 30 bytes in the INFO file and 39 in the common one, files limited to 100 bytes:
  // the common file fails at line 3, the INFO file at line 4, and then the level is silent.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
  // fails with an error that the logger can handle.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Each line is flushed, so the failure turns up at the line that crosses the limit and not
  // later, when a buffer is written.
  Start({"-a", "-i"}, true);
  rlimit limited = saved;
  // Only the soft limit is lowered; an ordinary process may raise that again up to the hard limit.
  limited.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  for (int i = 1; i <= 6; ++i) LogInfo("message-" + std::to_string(i) + "0");
  int32_t counted = LogLineCounter();
  CloseLogFiles();  // while the limit holds, so that nothing buffered gets in later
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(counted, 4);
  const std::string info = Read("_INFO.log");
  // Three whole lines of 30 bytes. What follows may be the start of the fourth, cut off at byte
  // 100, so only the size is checked for the rest.
  EXPECT_EQ(info.substr(0, 90),
            "000000000001-INFO:message-10\r\n000000000002-INFO:message-20\r\n000000000003-INFO:message-30\r\n");
  EXPECT_LE(info.size(), 100u);
  const std::string all = Read("_ALL.log");
  EXPECT_LE(all.size(), 100u);
  EXPECT_EQ(WithoutTimes(all.substr(0, 78)), "000000000001-INFO:message-10\r\n000000000002-INFO:message-20\r\n");
  EXPECT_EQ(all.find("000000000004"), std::string::npos);
}

TEST_F(LogFileTest, WindowUpdatesFromOtherThreadsArriveQueuedOnTheGuiThread) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  RecordingStatusBar bar;
  RecordingLines pane;
  SetLogStatusBar(&bar);
  SetLogWindowLines(&pane);
  // From here on window updates go through the GUI thread's queue instead of being made by the
  // thread that logs.
  SetLogDispatcher(plat::RunOnGuiThread);
  LogDebugToWindow = true;
  Start({"-a", "-d", "-i"});

  std::thread worker([] {
    LogDebug("from worker");
    LogError("e");
  });
  worker.join();
  // The worker has ended, yet nothing is shown: its updates wait until this thread handles its
  // events.
  EXPECT_TRUE(bar.lines.empty());
  EXPECT_TRUE(pane.lines.empty());

  QCoreApplication::sendPostedEvents();
  // Two lines for the debug message and one for the error. The error level is off, so its line has
  // no copy from the common file and repeats number 1.
  ASSERT_EQ(bar.lines.size(), 3u);
  EXPECT_EQ(WithoutTimes(bar.lines[0] + "\r\n" + bar.lines[1] + "\r\n"),
            "000000000001-DEBUG:from worker\r\n000000000001-DEBUG:from worker\r\n");
  EXPECT_EQ(bar.lines[2], "000000000001-ERROR:e");
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"DEBUG:from worker", "ERROR:e"}));
  for (auto id : bar.threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A line logged on the GUI thread shows at once, after the lines still queued from others.
  bar.lines.clear();
  std::thread([] { LogInfo("first"); }).join();
  LogInfo("second");
  // Two messages with two lines each. Number 2 standing before number 3 shows that logging on this
  // thread first delivered what was queued.
  ASSERT_EQ(bar.lines.size(), 4u);
  EXPECT_EQ(bar.lines[1], "000000000002-INFO:first");
  EXPECT_EQ(bar.lines[3], "000000000003-INFO:second");
  QCoreApplication::sendPostedEvents();
  // The queue was already emptied by the line logged above, so nothing arrives a second time.
  EXPECT_EQ(bar.lines.size(), 4u);

  // A status bar taken down before the queued call runs is not touched.
  std::thread([] { LogError("late"); }).join();
  SetLogStatusBar(nullptr);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(bar.lines.size(), 4u);
  CloseLogFiles();
}

// Eight threads write 300 lines each, 2400 in all. The common file must then hold the numbers 1 to
// 2400 without gap or repeat, each line whole, and the lines of one thread in the order it wrote
// them.
TEST_F(LogFileTest, ConcurrentLinesAreWholeUniqueAndConsecutive) {
  RecordingStatusBar bar;
  SetLogStatusBar(&bar);
  Start({"-a", "-d", "-i"});
  constexpr int kThreads = 8;
  constexpr int kPerThread = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string message = "t" + std::to_string(t) + "-" + std::to_string(i);
        if (i % 2)
          LogDebug(message);
        else
          LogInfo(message);
      }
    });
  for (auto& thread : threads) thread.join();
  CloseLogFiles();

  const std::string all = WithoutTimes(Read("_ALL.log"));
  // The text is split at the line feed, so the carriage return is still at the end and belongs to
  // the pattern.
  static const std::regex line("(\\d{12})-(DEBUG|INFO):t(\\d+)-(\\d+)\r");
  std::set<std::string> messages;
  std::map<int, int> nextPerThread;
  int expectedCounter = 1;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    std::string text = all.substr(pos, end - pos);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    EXPECT_EQ(std::stoi(m[1]), expectedCounter++);
    int thread = std::stoi(m[3]);
    // Odd numbers were logged as DEBUG and even ones as INFO, which the check on the level below
    // relies on.
    int index = std::stoi(m[4]);
    // Lines of one thread keep its order.
    EXPECT_EQ(index, nextPerThread[thread]++);
    EXPECT_EQ(m[2] == "DEBUG", index % 2 == 1);
    EXPECT_TRUE(messages.insert(m[3].str() + "-" + m[4].str()).second);
    pos = end + 1;
  }
  EXPECT_EQ(messages.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(LogLineCounter(), kThreads * kPerThread);

  const std::string info = Read("_INFO.log");
  const std::string debug = WithoutTimes(Read("_DEBUG.log"));
  EXPECT_EQ(std::count(info.begin(), info.end(), '\n') + std::count(debug.begin(), debug.end(), '\n'),
            kThreads * kPerThread);
  // Two status bar lines for each message, 4800 in all; a lost or doubled update would change the
  // number.
  EXPECT_EQ(bar.lines.size(), static_cast<size_t>(2 * kThreads * kPerThread));
  EXPECT_FALSE(bar.overlapped);
}

// A crash must not lose the log: lines reach their files while the program runs, and a
// fatal signal writes out what is still buffered before the program ends.
TEST_F(LogFileTest, LinesReachTheFilesWithinASecondWithoutClosing) {
  // Lines are not flushed one by one here, so the logger has to write its buffer out by itself for
  // the next reads to succeed.
  Start({"-i", "-a"});
  LogInfo("erste Zeile");
  // Polls for at most three seconds, so a slow machine passes and a line that is not written in
  // that time fails the comparison instead of hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Read("_INFO.log").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:erste Zeile\r\n");
  EXPECT_EQ(WithoutTimes(Read("_ALL.log")), "000000000001-INFO:erste Zeile\r\n");
  // More than the buffer holds, all in order and whole.
  const std::string longLine(40000, 'x');
  LogInfo(longLine);
  LogInfo("dritte Zeile");
  CloseLogFiles();
  EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:erste Zeile\r\n000000000002-INFO:" + longLine +
                                   "\r\n000000000003-INFO:dritte Zeile\r\n");
}

TEST_F(LogFileTest, AFatalSignalWritesOutWhatIsBuffered) {
  for (int signal : {SIGABRT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A fatal signal ends the process, so it is raised in a child while the parent stays to read
    // the files. The child opens them itself, which also empties what the previous round wrote.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Start({"-e", "-i"});
      LogInfo("vor dem Absturz");
      LogError("Fehler vor dem Absturz");
      ::raise(signal);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must still die from the signal: a handler that wrote the buffers and then carried
    // on would let it reach _exit(0) and fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Read("_INFO.log"), "000000000001-INFO:vor dem Absturz\r\n");
    EXPECT_EQ(Read("_ERROR.log"), "000000000002-ERROR:Fehler vor dem Absturz\r\n");
  }
}

}  // namespace
