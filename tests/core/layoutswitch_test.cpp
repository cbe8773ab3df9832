/*
 * Checks how a layout change is requested and what it leaves behind, without real windows. A menu
 * click makes TTools take a screen picture, put up a cover, store the new FLayoutFile and post a
 * message to the main window. The fixture registers a fake for the windows and a recorder for the
 * messages, and takes both out after each test. Nothing reacts to a posted message here, so a test
 * sets FLayoutSwitchState by hand to play a rebuild under way.
 */
#include "core/layoutswitch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/programstart.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "platform/qlbitmap.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

struct TPosted {
  uint32_t message;
  intptr_t wParam;
  intptr_t lParam;
};

class RecordingMainWindow : public IMainWindowMessages {
 public:
  void PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  std::vector<TPosted> posted;
};

// Windows without a screen: a menu is only recorded (none is made), the screen picture
// is an empty bitmap or a refusal, the cover window a flag.
class FakeLayoutWindows : public ILayoutWindows {
 public:
  TOwned<TPopupMenu> CreateLayoutMenu(const std::vector<TLayoutMenuEntry>& items,
                                      std::function<std::string(const std::string&)> click) override {
    ++menusMade;
    entries = items;
    onClick = std::move(click);
    // The empty handle keeps FLayoutMenu empty even after a menu was requested, so the tests look
    // at menusMade and entries instead.
    return {};
  }
  std::unique_ptr<TQLBitmap> CaptureScreen() override {
    ++captures;
    if (!refusal.empty()) throw std::runtime_error(refusal);
    return std::make_unique<TQLBitmap>();
  }
  bool CoverWindowExists() const override { return coverUp; }
  void CreateCoverWindow(const TQLBitmap* capture) override {
    ++coversMade;
    // No code here takes the cover down again: after the first call CoverWindowExists() answers
    // true for the rest of the test.
    coverUp = true;
    coverHadPicture = capture != nullptr;
  }

  int menusMade = 0;
  std::vector<TLayoutMenuEntry> entries;
  std::function<std::string(const std::string&)> onClick;
  int captures = 0;
  std::string refusal;
  int coversMade = 0;
  bool coverUp = false;
  bool coverHadPicture = false;
};

class LayoutSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    std::filesystem::create_directories(plat::ProgramFolder() + "sub");
    // A switch to a layout without a file is refused, so the names used as targets need files;
    // what is in them does not matter here.
    for (const char* name : {"main.qll", "othermain.qll", "large.qll", "sub/extra.qll"}) {
      quilltest::WriteFile(plat::ProgramFolder() + name, "layout");
    }
    SetLayoutWindows(&windows);
    SetMainWindowMessages(&mainWindow);
  }
  void TearDown() override {
    // The registered objects are members of the fixture, so they have to be taken out before it is
    // destroyed.
    SetLayoutWindows(nullptr);
    SetMainWindowMessages(nullptr);
  }

  FakeLayoutWindows windows;
  RecordingMainWindow mainWindow;
};

// Each line of FLayouts pairs a layout name with its caption. A single layout offers no choice and
// gets no menu. With several, the caption has its character entities decoded, &szlig; becoming the
// single byte 0xDF, while the hint keeps the plain name that the click passes on.
TEST_F(LayoutSwitch, MenuIsBuiltOnlyForSeveralLayoutsWithDecodedCaptions) {
  TTools tools;
  tools.FLayouts.SetText("main=Normal\r\n");
  tools.BuildLayoutMenu();
  EXPECT_EQ(windows.menusMade, 0);
  EXPECT_FALSE(tools.FLayoutMenu);

  tools.FLayouts.SetText("main=Normal\r\nlarge=Gro&szlig;druck\r\nsub\\extra=A &amp; B\r\n");
  tools.BuildLayoutMenu();
  ASSERT_EQ(windows.menusMade, 1);
  ASSERT_EQ(windows.entries.size(), 3u);
  EXPECT_EQ(windows.entries[0].Caption, "Normal");
  EXPECT_EQ(windows.entries[0].Hint, "main");
  // Split in two because a hex escape swallows every hex digit after it: the d of "druck" would
  // become part of the number.
  EXPECT_EQ(windows.entries[1].Caption,
            "Gro\xDF"
            "druck");
  EXPECT_EQ(windows.entries[1].Hint, "large");
  EXPECT_EQ(windows.entries[2].Caption, "A & B");
  EXPECT_EQ(windows.entries[2].Hint, "sub\\extra");

  // A click on an item switches through the settings object.
  tools.FLayoutFile = "main.qll";
  EXPECT_EQ(windows.onClick("sub\\extra"), "sub\\extra.qll");
  EXPECT_EQ(windows.captures, 1);
  EXPECT_EQ(mainWindow.posted.size(), 1u);
}

// Two names mean the same layout whatever their case, extension, kind of slash, leading "./" or
// full path into the program folder, and such a request is dropped. A non-empty FLayoutSwitchState
// blocks a request for an existing other layout as well.
TEST_F(LayoutSwitch, SwitchIsRequestedOnlyForAnotherExistingLayout) {
  struct Case {
    const char* current;
    const char* state;
    const char* requested;
    bool switches;
  };
  const std::string programDir = plat::ProgramFolder();
  // Needs a variable of its own: the table keeps only the c_str() pointer, which has to stay valid
  // through the loop.
  const std::string fullMain = programDir + "main.qll";
  const Case cases[] = {
      {"main.qll", "", "large", true},
      {"main.qll", "", "large.xml", true},
      {"main.qll", "", "othermain", true},  // a name that merely contains the current one
      {"", "", "main", true},               // no layout yet
      {"main.qll", "", "sub/extra.qll", true},
      {"main.qll", "", "main", false},
      {"main.qll", "", "MAIN.QLL", false},
      {"main", "", "main.qll", false},
      {"sub\\extra.qll", "", "SUB/Extra", false},
      {"./main.qll", "", "main", false},
      {fullMain.c_str(), "", "main", false},
      {"main.qll", "", "missing", false},
      {"main.qll", "", "", false},
      {"main.qll", "", "../main", false},  // outside the program folder
      {"main.qll", "", fullMain.c_str(), false},
      {"main.qll", "PRIOR,mainbook/mainbook/12", "large", false},
      {"main.qll", "MARK,mainbook/mainbook/12", "othermain", false},
  };
  // With this file in place "../main" is turned down for where it lies, not for being missing.
  quilltest::WriteFile(programDir + "../main.qll", "layout");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " -> " + c.requested);
    mainWindow.posted.clear();
    TTools tools;
    tools.FLayoutFile = c.current;
    tools.FLayoutSwitchState = c.state;
    tools.SwitchLayout(c.requested);
    if (c.switches) {
      ASSERT_EQ(mainWindow.posted.size(), 1u);
      EXPECT_EQ(mainWindow.posted[0].message, 2041u);
      EXPECT_EQ(mainWindow.posted[0].wParam, 0);
      EXPECT_EQ(mainWindow.posted[0].lParam, 9);
      // The name is stored with its extension put in place: a request for large.xml leaves
      // large.qll.
      EXPECT_EQ(tools.FLayoutFile, LayoutFileName(c.requested));
    } else {
      EXPECT_TRUE(mainWindow.posted.empty());
      EXPECT_EQ(tools.FLayoutFile, c.current);
    }
  }
}

TEST_F(LayoutSwitch, CoverTakesTheCaptureAndIsPutUpOnce) {
  TTools tools;
  tools.FLayoutFile = "main.qll";
  tools.LayoutMenuClick("large");
  EXPECT_EQ(windows.coversMade, 1);
  EXPECT_TRUE(windows.coverHadPicture);
  EXPECT_FALSE(tools.FScreenCapture);

  // The main window rebuilds: a second request meanwhile changes nothing.
  tools.FLayoutSwitchState = "PRIOR,mainbook/mainbook/12";
  // No switch follows, yet a picture is taken all the same: the count of 3 at the end is one for
  // each click with a name.
  tools.LayoutMenuClick("othermain");
  EXPECT_EQ(tools.FLayoutFile, "large.qll");
  EXPECT_EQ(mainWindow.posted.size(), 1u);

  // Rebuilt, but the cover is still up: it stays, and the new picture waits.
  tools.FLayoutSwitchState.clear();
  tools.LayoutMenuClick("othermain");
  EXPECT_EQ(windows.coversMade, 1);
  EXPECT_TRUE(tools.FScreenCapture);
  EXPECT_EQ(tools.FLayoutFile, "othermain.qll");
  EXPECT_EQ(mainWindow.posted.size(), 2u);

  // A click without a layout name does nothing at all.
  tools.LayoutMenuClick("");
  EXPECT_EQ(windows.captures, 3);
}

TEST_F(LayoutSwitch, RefusedCaptureIsLoggedAndTheSwitchGoesOnWithoutPicture) {
  windows.refusal = "no screen";
  quilltest::LogCapture log;
  TTools tools;
  tools.FLayoutFile = "main.qll";
  tools.LayoutMenuClick("large");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Exception in Screencapture:no screen"), std::string::npos) << log.Lines()[0];
  EXPECT_FALSE(tools.FScreenCapture);
  EXPECT_EQ(windows.coversMade, 1);
  EXPECT_FALSE(windows.coverHadPicture);
  EXPECT_EQ(mainWindow.posted.size(), 1u);
}

// SetUp has registered both objects, so they are taken out first. Menu, picture and message then
// fall away, while the name still changes and posting reports false.
TEST_F(LayoutSwitch, WithoutWindowsTheLayoutFileStillChanges) {
  SetLayoutWindows(nullptr);
  SetMainWindowMessages(nullptr);
  TTools tools;
  tools.FLayouts.SetText("main=Normal\r\nlarge=Gross\r\n");
  tools.BuildLayoutMenu();
  EXPECT_FALSE(tools.FLayoutMenu);
  tools.LayoutMenuClick("large");
  EXPECT_FALSE(tools.FScreenCapture);
  EXPECT_EQ(tools.FLayoutFile, "large.qll");
  EXPECT_FALSE(PostMainWindowMessage(WM_MAIN_LAYOUTSWITCH, 0, 9));
}

TEST(LayoutFileNames, ExtensionIsPutInPlace) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Only a dot after the last slash or backslash starts an extension, so "v1.2/main" keeps its
  // folder name. A trailing dot counts as an empty extension and is replaced.
  const Case cases[] = {{"main", "main.qll"},           {"main.qll", "main.qll"},       {"main.xml", "main.qll"},
                        {"v1.2/main", "v1.2/main.qll"}, {"a.b\\main", "a.b\\main.qll"}, {"main.", "main.qll"}};
  for (const Case& c : cases) EXPECT_EQ(LayoutFileName(c.name), c.file) << c.name;
}

}  // namespace
