// Two real processes of the program on copies of the demonstration publication, offscreen,
// sharing one settings home (and so one socket folder): a second start hands its command
// line to the first, "newinstance" closes the first, and a first instance killed with -9
// leaves nothing that blocks the next start.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <memory>
#include <regex>
#include <vector>

#include "shell/instancechannel.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class InstancesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = quilltest::SubFolder("instances-home");
    const fs::path demo(QUILL_DEMO_DIR);
    ASSERT_TRUE(fs::exists(demo / "quillarium")) << "the reader is placed beside the demo by the demo-reader target";
    // Each program folder keeps its own log files.
    for (const char* name : {"first", "second"}) {
      const fs::path folder = fs::path(quilltest::TestFolder()) / name;
      fs::remove_all(folder);
      quilltest::CopyDemo(demo.string(), folder.string());
    }
    // The class other instances look for: Group\ProjectName of the product configuration.
    const std::string cfg = quilltest::ReadFile(Folder("first") + "Quillarium.cfg");
    className_ = Value(cfg, "Group") + "\\" + Value(cfg, "ProjectName");
    channel_ = std::make_unique<TLocalInstanceChannel>(home_ + "run/");
  }

  void TearDown() override {
    // Every process this test started ends, with bounded waits.
    for (auto& process : processes_) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished(5000);
    }
  }

  static std::string Value(const std::string& cfg, const std::string& key) {
    const size_t at = cfg.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    std::string value = cfg.substr(start, cfg.find_first_of("\r\n", start) - start);
    return value;
  }

  std::string Folder(const std::string& name) { return quilltest::TestFolder() + name + "/"; }

  QProcess* Start(const std::string& folder, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUILLARIUM_HOME", QString::fromStdString(home_));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QString& name : unset_) env.remove(name);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(QString::fromStdString(folder));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromStdString(folder + "quillarium"), args);
    EXPECT_TRUE(process->waitForStarted(10000));
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  // Whether an instance answers, waiting up to the time given; its process id.
  pid_t WaitForListener(int ms) {
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    while (clock.elapsed() < ms) {
      if (channel_->Send(className_, 0, {}, 2000, &pid)) return pid;
      QThread::msleep(100);
    }
    return 0;
  }

  std::string home_, className_;
  QStringList unset_;  // variables the programs started do not get
  std::unique_ptr<TLocalInstanceChannel> channel_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(InstancesFixture, SecondStartHandsOverItsCommandsAndNewInstanceClosesTheFirst) {
  QProcess* first = Start(Folder("first"), {"-a", "-d", "-w", "-e"});
  const pid_t firstPid = WaitForListener(60000);
  ASSERT_EQ(firstPid, static_cast<pid_t>(first->processId()));

  // Each second start hands its line over and ends at once; the first keeps running.
  const QStringList commands[] = {
      {"oneinstance", "command=search:Hauptbuch"},
      {"oneinstance", "command=index:Schlagwort,Register"},
      {"oneinstance", "command=link:screen,nichtda.qlx"},
      {"oneinstance", "command=link:exe:quillarium"},
      {"oneinstance", "command=link:extern,http://example.org/"},
      {"oneinstance", "command=test:"},
      {"ONEINSTANCE", "caller=12", "command=search:TITEL:Haus\xC3\xBF" "Boot"},
  };
  for (const QStringList& args : commands) {
    QProcess* second = Start(Folder("second"), args);
    ASSERT_TRUE(second->waitForFinished(30000)) << args.join(' ').toStdString();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
  }
  // A line over 64 KiB is not handed over: the second start says so and ends with 1.
  QProcess* tooLong = Start(Folder("second"), {"oneinstance", "command=search:" + QString(70000, 'x')});
  ASSERT_TRUE(tooLong->waitForFinished(30000));
  EXPECT_EQ(tooLong->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(tooLong->exitCode(), 1);
  EXPECT_EQ(first->state(), QProcess::Running);

  // "close" in front ends a start at once, whatever runs.
  QProcess* closing = Start(Folder("second"), {"close", "command=test:"});
  ASSERT_TRUE(closing->waitForFinished(30000));
  EXPECT_EQ(closing->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  // "newinstance" closes the first and starts in its place.
  QProcess* third = Start(Folder("second"), {"newinstance"});
  ASSERT_TRUE(first->waitForFinished(15000));
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  const pid_t thirdPid = WaitForListener(60000);
  EXPECT_EQ(thirdPid, static_cast<pid_t>(third->processId()));
  EXPECT_EQ(third->state(), QProcess::Running);
  channel_->CloseRunningInstance(className_);
  EXPECT_TRUE(third->waitForFinished(10000));

  // The first's log, complete now that it ended, shows what each command did there.
  const std::string log = quilltest::ReadFile(Folder("first") + "Quillarium7q7_ALL.log");
  // The words went into the demo's full-text box (SEARCH_VOLLTEXT), which builds the query
  // with the form's merge word after them.
  EXPECT_TRUE(std::regex_search(log, std::regex("Search:Hauptbuch[^\n]* search for SiteIDs:"))) << log;
  EXPECT_NE(log.find("Register search:Register"), std::string::npos);
  EXPECT_NE(log.find("Link=nichtda.qlx"), std::string::npos);
  EXPECT_NE(log.find("Outside target refused (link from another program): exe:quillarium"), std::string::npos);
  EXPECT_NE(log.find("Outside target refused (link from another program): http://example.org/ target extern"), std::string::npos);
  // The demo has no TITEL field: the query built from the missing field replaces the text,
  // which another program therefore cannot search in a field the layout does not offer.
  EXPECT_NE(log.find("Search:NAME:SEARCH_TITEL"), std::string::npos);
  EXPECT_EQ(log.find("Search:Haus Boot"), std::string::npos);
}

// The program as `make run` starts it, from the demo folder as built: its web page comes
// from the local document server, whose library must lie beside the program, and shows in
// the embedded web view. Without the tests' sanitizer settings: the sanitizer build's
// program brings the suppressions of the checks it cannot apply itself (it ended at once).
TEST_F(InstancesFixture, TheDemoProgramServesItsWebPage) {
  ASSERT_TRUE(fs::exists(fs::path(QUILL_DEMO_DIR) / "libquill_server.so"))
      << "the local document server's library is placed beside the demo's program";
  unset_ = {"UBSAN_OPTIONS"};
  QProcess* first = Start(Folder("first"), {"-a", "-d", "-e"});
  ASSERT_EQ(WaitForListener(60000), static_cast<pid_t>(first->processId()));
  const std::string logFile = Folder("first") + "Quillarium7q7_ALL.log";
  // The page is handed to the web view, which asks the server for it; the server tells the
  // window which file it handed out.
  QProcess* second = Start(Folder("second"), {"oneinstance", "command=link:screen,webseite.htm?Webseite"});
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitCode(), 0);
  QElapsedTimer clock;
  clock.start();
  bool served = false;
  while (!served && clock.elapsed() < 60000) {
    QThread::msleep(200);
    served = quilltest::ReadFile(logFile).find("SelectFromLink:webseite.htm") != std::string::npos;
  }
  EXPECT_TRUE(served) << quilltest::ReadFile(logFile);
  // The view shows the page meanwhile.
  QThread::msleep(3000);
  EXPECT_EQ(first->state(), QProcess::Running);
  channel_->CloseRunningInstance(className_);
  EXPECT_TRUE(first->waitForFinished(10000));
  const std::string log = quilltest::ReadFile(logFile);
  EXPECT_EQ(log.find("Part library not loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("damaged book"), std::string::npos) << log;
}

TEST_F(InstancesFixture, KilledInstanceLeavesNoSocketThatBlocksTheNextStart) {
  QProcess* first = Start(Folder("first"), {});
  ASSERT_EQ(WaitForListener(60000), static_cast<pid_t>(first->processId()));
  ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
  ASSERT_TRUE(first->waitForFinished(10000));
  EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);
  // The socket file stays behind, but nobody answers on it.
  EXPECT_EQ(WaitForListener(500), 0);

  // "oneinstance" finds no instance and starts; it answers on the same socket.
  QProcess* next = Start(Folder("second"), {"oneinstance", "command=test:"});
  EXPECT_EQ(WaitForListener(60000), static_cast<pid_t>(next->processId()));
  EXPECT_EQ(next->state(), QProcess::Running);
  channel_->CloseRunningInstance(className_);
  EXPECT_TRUE(next->waitForFinished(10000));
}

// A home deeper than a socket address can name: the first reader still listens, and a
// start with "oneinstance" hands its line over instead of starting a second reader.
TEST_F(InstancesFixture, OneInstanceFindsTheReaderOfADeepHome) {
  while (home_.size() < 200) home_ += "ein-recht-langer-ordnername/";
  ASSERT_TRUE(fs::create_directories(home_));
  channel_ = std::make_unique<TLocalInstanceChannel>(home_ + "run/");
  QProcess* first = Start(Folder("first"), {});
  ASSERT_EQ(WaitForListener(60000), static_cast<pid_t>(first->processId()));
  QProcess* second = Start(Folder("second"), {"oneinstance", "command=test:"});
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);
  channel_->CloseRunningInstance(className_);
  EXPECT_TRUE(first->waitForFinished(10000));
}

}  // namespace
