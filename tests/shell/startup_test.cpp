// The whole start on the demonstration publication, offscreen: the main window shows,
// its screenshot is saved, and the exit steps run; and the ways the start ends early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <filesystem>

#include "core/globals.h"
#include "core/logging.h"
#include "library/bookfiles/collation.h"
#include "library/librarymachines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "shell/instances.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"

namespace {

// Runs the start with the program folder pointed elsewhere, and puts it back.
class StartFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProgram_ = plat::ProgramFolder();
    savedDir_ = std::filesystem::current_path();
  }
  void TearDown() override {
    plat::SetProgramFolder(savedProgram_);
    std::filesystem::current_path(savedDir_);
    ProtocolServer.clear();
    ProtocolPort.clear();
    ProtocolExtra1.clear();
    ProtocolExtra2.clear();
    ResetLogStateForTests();
  }
  std::string savedProgram_;
  std::filesystem::path savedDir_;
};

class TRecordingHalt : public ILayoutHalt {
 public:
  std::vector<std::string> messages;
  void ShowErrorAndHalt(const std::string& message) override { messages.push_back(message); }
};

class TRecordingChannel : public IInstanceChannel {
 public:
  bool running = false;
  std::vector<std::string> calls;
  bool FindRunning(const std::string& className) override {
    calls.push_back("find:" + className);
    return running;
  }
  bool SendCommandLine(const std::string& className, const std::string& text) override {
    calls.push_back("send:" + className + ":" + text);
    return taken;
  }
  bool taken = true;
  void CloseRunningInstance(const std::string& className) override { calls.push_back("close:" + className); }
};

TEST_F(StartFixture, DemoOpensInTheMainWindow) {
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  TStartContext context;
  bool made = false, gone = false;
  QSize size;
  QImage shot;
  context.MainWindowMade = [&](TFQLV1Main&) { made = true; };
  context.MainWindowGone = [&] { gone = true; };
  bool ranked = false;
  context.FirstPainted = [&](TFQLV1Main& main) {
    size = main.size();
    shot = main.grab().toImage();
    ranked = GlobalCharRanking != nullptr;
    main.close();
  };
  const int code = RunQuillarium(context);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(made);
  EXPECT_TRUE(gone);
  // The character ranking lives while the program runs and goes at its end.
  EXPECT_TRUE(ranked);
  EXPECT_EQ(GlobalCharRanking, nullptr);
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/shell-mainwindow-demo.png");
  // The layout asks for 1100 x 760; the offscreen screen is smaller and bounds it.
  EXPECT_GT(size.width(), 600);
  EXPECT_GT(size.height(), 400);
  // The window is painted in the layout's bar colour, not left blank.
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4).name(), QString("#eff0f1"));
}

// Another program steps through the contents of the running window over the instance
// channel: its frames 2026 and 2027 become the main window's messages; other tags do not.
TEST_F(StartFixture, ContentsMessagesArriveFromAnotherProgram) {
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  class TListeningChannel : public TRecordingChannel {
   public:
    void Listen(const std::string&, TInstanceReceiver r) override { receiver = std::move(r); }
    TInstanceReceiver receiver;
  } channel;
  TStartContext context;
  context.Instances = &channel;
  struct TMessages : QObject {
    std::vector<uint32_t> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == TMessageEvent::EventType()) seen.push_back(static_cast<TMessageEvent*>(event)->Msg);
      return false;
    }
  } messages;
  bool listened = false;
  context.FirstPainted = [&](TFQLV1Main& main) {
    listened = static_cast<bool>(channel.receiver);
    if (listened) {
      main.installEventFilter(&messages);
      channel.receiver(WM_MAIN_TOCFIRST, {});
      channel.receiver(WM_MAIN_TOCNEXT, {});
      channel.receiver(WM_MAIN_SYNCTOC, {});
      QCoreApplication::processEvents();
      main.removeEventFilter(&messages);
    }
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  ASSERT_TRUE(listened);
  EXPECT_EQ(messages.seen, (std::vector<uint32_t>{WM_MAIN_TOCFIRST, WM_MAIN_TOCNEXT}));
}

TEST_F(StartFixture, InstanceWordsEndOrHandOver) {
  struct Case {
    std::vector<std::string> args;
    bool running;
    std::vector<std::string> calls;
  };
  const std::string cls = "find:Quillarium7Q7\\Quillarium7Q7";
  const Case cases[] = {
      {{"close"}, false, {}},
      {{"newinstance", "close"}, false, {cls}},
      {{"oneinstance", "command=func_x(a b)"},
       true,
       {cls, "send:Quillarium7Q7\\Quillarium7Q7:oneinstance command=func_x(a b)"}},
  };
  for (const Case& c : cases) {
    TRecordingChannel channel;
    channel.running = c.running;
    TStartContext context;
    context.Args = c.args;
    context.Instances = &channel;
    bool made = false;
    context.MainWindowMade = [&](TFQLV1Main&) { made = true; };
    EXPECT_EQ(RunQuillarium(context), 0) << c.args.front();
    EXPECT_EQ(channel.calls, c.calls) << c.args.front();
    EXPECT_FALSE(made);
  }
}

// A running window that does not take the line (the channel refuses lines over 64 KiB):
// the start says so and ends with a status that is not 0, and opens no window of its own.
TEST_F(StartFixture, AHandOverNotTakenIsShownAndEndsWithStatusOne) {
  const struct {
    size_t length;
    const char* said;
  } cases[] = {{70000, "l\xE4nger als 64 KiB"}, {20, "nicht \xFC" "bernommen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    TRecordingChannel channel;
    channel.running = true;
    channel.taken = false;
    TStartContext context;
    context.Args = {"oneinstance", "command=search:" + std::string(c.length, 'x')};
    context.Instances = &channel;
    std::vector<std::string> shown;
    context.ShowStartMessage = [&](const std::string& message) { shown.push_back(message); };
    bool made = false;
    context.MainWindowMade = [&](TFQLV1Main&) { made = true; };
    EXPECT_EQ(RunQuillarium(context), 1);
    EXPECT_FALSE(made);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.said), std::string::npos) << shown[0];
  }
}

TEST_F(StartFixture, FirstLogSwitchMakesTheLogListThatLeavesWithTheStart) {
  plat::SetProgramFolder(quilltest::SubFolder("loglist"));
  TStartContext context;
  TRecordingHalt halt;  // no layout: the start makes a bare main window
  context.LayoutHalt = &halt;
  context.Args = {"-D", "-i"};
  int made = 0;
  int shownLines = 0;
  ILogWindowLines* list = nullptr;
  context.LogListMade = [&](ILogWindowLines* lines) {
    ++made;
    list = lines;
  };
  context.FirstPainted = [&](TFQLV1Main& main) {
    QApplication::processEvents();
    shownLines = list ? list->Count() : 0;
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  EXPECT_EQ(made, 1);
  EXPECT_GE(shownLines, 1);  // "CurrentDir:..." at least
  LogInfo("after the start the list is gone and nothing reaches it");
}

TEST_F(StartFixture, ExitProgramIsTheOneTheSettingsGaveAtTheStart) {
  const std::string folder = quilltest::SubFolder("exitprogram");
  plat::SetProgramFolder(folder);
  quilltest::WriteFile(folder + "ende", "#!/bin/sh\n");
  ::chmod((folder + "ende").c_str(), 0755);
  // An empty layout makes no main window; the start makes it and the test closes it.
  quilltest::WriteFile(folder + "Quillarium.cfg", "[Quillarium]\nGroup=G\nProjectName=P\n");
  {
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\G\\P\\UserConfig", true));
    reg.WriteString("STARTPROGRAMONEXIT", "ende \"a b\"");
  }
  TStartContext context;
  TRecordingHalt halt;
  context.LayoutHalt = &halt;
  std::vector<std::string> started;
  context.StartProgram = [&](const std::string& program, const std::vector<std::string>& args) {
    started.push_back(program);
    for (const std::string& a : args) started.push_back(a);
  };
  // A command of a document could write the option while the program runs.
  context.MainWindowMade = [](TFQLV1Main& main) {
    main.Tools()->FOptions.SetValue("STARTPROGRAMONEXIT", "/bin/sh -c x");
  };
  context.FirstPainted = [](TFQLV1Main& main) { main.close(); };
  RunQuillarium(context);
  // What the settings file gave at the start counts, not what was written later, and the
  // later text is not kept either.
  EXPECT_EQ(started, (std::vector<std::string>{folder + "ende", "a b"}));
  plat::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\G\\P\\UserConfig", false));
  EXPECT_EQ(reg.ReadString("STARTPROGRAMONEXIT"), "ende \"a b\"");
  EXPECT_EQ(halt.messages.size(), 1u);  // no layout file
}

// What the main window names to start after the loop: a layout starts this program again
// with it, anything else is a program of the program folder; the settings are stored in both
// cases, and the name counts once.
TEST_F(StartFixture, TheRestartTargetStartsAfterTheSettingsAreStored) {
  const std::string folder = quilltest::SubFolder("restarttarget");
  plat::SetProgramFolder(folder);
  quilltest::WriteFile(folder + "weiter", "#!/bin/sh\n");
  ::chmod((folder + "weiter").c_str(), 0755);
  quilltest::WriteFile(folder + "Quillarium.cfg", "[Quillarium]\nGroup=G\nProjectName=R\n");
  const struct {
    const char* target;
    std::vector<std::string> started;  // the program folder written as "@"
  } cases[] = {
      {"zwei.QLL", {"!", "zwei.QLL"}},
      {"weiter \"a b\"", {"@weiter", "a b"}},
      {"fehlt", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<std::string> expected;
    for (const std::string& word : c.started)
      expected.push_back(word == "!" ? plat::ProgramFile() : word[0] == '@' ? folder + word.substr(1) : word);
    TStartContext context;
    TRecordingHalt halt;
    context.LayoutHalt = &halt;
    std::vector<std::string> started;
    context.StartProgram = [&](const std::string& program, const std::vector<std::string>& args) {
      started.push_back(program);
      for (const std::string& a : args) started.push_back(a);
    };
    const std::string target = c.target;
    context.MainWindowMade = [target](TFQLV1Main& main) {
      RestartTarget = target;
      main.Tools()->FOptions.SetValue("STOREDBEFORERESTART", "1");
    };
    context.FirstPainted = [](TFQLV1Main& main) { main.close(); };
    RunQuillarium(context);
    EXPECT_EQ(started, expected);
    EXPECT_TRUE(RestartTarget.empty());
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\G\\R\\UserConfig", false));
    EXPECT_EQ(reg.ReadString("STOREDBEFORERESTART"), "1");
    reg.CloseKey();
    reg.DeleteKey("\\SOFTWARE\\G\\R");
  }
}

}  // namespace
