/*
 * Switching the program's layout is tested here from the menu click to the end of the rebuild. A
 * click on a menu item takes a picture of the program's window, stores the new layout file, posts
 * one message to the main window and puts a cover with the picture over the program. The fixture
 * supplies the layout files, a main window that only records, and a visible widget to picture.
 * Each test registers its own TLayoutWindows before it switches, because the code under test
 * reaches it through a global registration.
 */
#include "core/gui/layoutswitch.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <filesystem>
#include <string>
#include <vector>

#include "core/programstart.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "platform/qlbitmap.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

// Keeps the messages in order of arrival and acts on none, so no rebuild starts and a test has to
// play the shell's part, such as freeing the cover, itself.
class RecordingMainWindow : public IMainWindowMessages {
 public:
  void PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    posted.push_back({message, wParam, lParam});
  }
  struct Posted {
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
  };
  std::vector<Posted> posted;
};

class LayoutWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    // A switch needs the layout's file: "missing" has none here, and switching to it posts
    // nothing. The name othermain.qll contains main.qll on purpose.
    for (const char* name : {"main.qll", "othermain.qll", "large.qll"}) {
      quilltest::WriteFile(plat::ProgramFolder() + name, "layout");
    }
    SetMainWindowMessages(&mainWindow);
    // The program's window: the only thing a capture pictures.
    program.setAutoFillBackground(true);
    QPalette palette = program.palette();
    // The capture test reads this colour back as 0x123456. Its three parts differ, so exchanged
    // red and blue would be noticed.
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    program.setPalette(palette);
    program.setGeometry(100, 80, 200, 150);
    program.show();
  }
  void TearDown() override {
    FreeLayoutChangeWindow();
    // Both registrations refer to objects that do not outlive the test, so they are cleared before
    // the next one starts.
    SetLayoutWindows(nullptr);
    SetMainWindowMessages(nullptr);
  }

  // BuildLayoutMenu must have run before. The index follows the lines of FLayouts, from 0.
  static QAction* Item(TTools& tools, int index) {
    auto* menu = static_cast<TPopupMenu*>(tools.FLayoutMenu.get());
    return menu->actions().at(index);
  }
  static void Click(QWidget* target) {
    const QPoint at(5, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // The release names the left button as its cause but no button as still held, which is how
      // Qt reports the end of a click.
      QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &event);
    }
  }
  QRect ProgramArea() const { return QRect(program.mapToGlobal(QPoint(0, 0)), program.size()); }

  RecordingMainWindow mainWindow;
  QWidget program;
};

TEST_F(LayoutWindows, MenuSwitchesBehindTheCover) {
  TLayoutWindows windows;
  windows.SetMainWindow(&program);
  SetLayoutWindows(&windows);
  TTools tools;
  // Each line is a layout's name, "=" and its caption. The entity in the second caption must
  // arrive in the menu as a real letter, and the name before "=" becomes the item's hint.
  tools.FLayouts.SetText("main=Normal\r\nlarge=Gro&szlig;druck\r\n");
  tools.FLayoutFile = "main.qll";
  tools.BuildLayoutMenu();
  ASSERT_TRUE(tools.FLayoutMenu);
  auto* menu = static_cast<TPopupMenu*>(tools.FLayoutMenu.get());
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(Item(tools, 0)->text(), "Normal");
  EXPECT_EQ(Item(tools, 1)->text(), QString::fromUtf8("Großdruck"));
  EXPECT_EQ(LayoutMenuItemHint(*Item(tools, 1)), "large");
  for (QAction* item : menu->actions()) {
    EXPECT_TRUE(item->isCheckable());
    ASSERT_TRUE(item->actionGroup());
    EXPECT_TRUE(item->actionGroup()->isExclusive());
  }
  // Upper and lower case do not matter, but a folder in front does: "sub/large.qll" matches no
  // item and clears both checks, although the group is exclusive.
  CheckLayoutMenuItem(*menu, "Large.QLL");
  EXPECT_TRUE(Item(tools, 1)->isChecked());
  CheckLayoutMenuItem(*menu, "sub/large.qll");
  EXPECT_FALSE(Item(tools, 0)->isChecked() || Item(tools, 1)->isChecked());
  CheckLayoutMenuItem(*menu, tools.FLayoutFile);
  EXPECT_TRUE(Item(tools, 0)->isChecked());

  Item(tools, 1)->trigger();
  ASSERT_EQ(mainWindow.posted.size(), 1u);
  EXPECT_EQ(mainWindow.posted[0].message, 2041u);
  EXPECT_EQ(mainWindow.posted[0].wParam, 0);
  EXPECT_EQ(mainWindow.posted[0].lParam, 9);
  // The hint "large" has become the file name "large.qll".
  EXPECT_EQ(tools.FLayoutFile, "large.qll");
  EXPECT_TRUE(Item(tools, 1)->isChecked());
  // The picture is gone from the tools once the cover shows it.
  EXPECT_FALSE(tools.FScreenCapture);

  // A QPointer turns null when its widget is destroyed, which tells a deleted cover from a hidden
  // one.
  QPointer<TFLayoutChange> cover = LayoutChangeWindow;
  ASSERT_TRUE(cover);
  EXPECT_TRUE(cover->isVisible());
  EXPECT_TRUE(cover->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(cover->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(cover->geometry(), ProgramArea());
  EXPECT_EQ(cover->Image1->pixmap().size(), program.size());
  EXPECT_EQ(cover->Image1->geometry(), cover->rect());

  // While the main window rebuilds, the other item changes nothing.
  tools.FLayoutSwitchState = "MARK:Merker,mainbook/mainbook/12";
  Item(tools, 0)->trigger();
  EXPECT_EQ(mainWindow.posted.size(), 1u);
  EXPECT_EQ(tools.FLayoutFile, "large.qll");
  EXPECT_EQ(LayoutChangeWindow, cover);
  // Triggering a checkable item moves the check by itself, so the refused switch has to set it
  // back to the layout in use.
  EXPECT_FALSE(Item(tools, 0)->isChecked());
  EXPECT_TRUE(Item(tools, 1)->isChecked());

  // The shell's rebuild is done and frees the cover.
  tools.FLayoutSwitchState.clear();
  FreeLayoutChangeWindow();
  EXPECT_FALSE(cover);
  EXPECT_FALSE(windows.CoverWindowExists());

  // "large" is already in use and "missing" has no file: neither call posts a message or makes a
  // cover.
  tools.SwitchLayout("large");
  tools.SwitchLayout("missing");
  EXPECT_EQ(mainWindow.posted.size(), 1u);
  EXPECT_FALSE(LayoutChangeWindow);
}

TEST_F(LayoutWindows, OtherLayoutWhoseNameHoldsTheCurrentOneIsReached) {
  TLayoutWindows windows;
  windows.SetMainWindow(&program);
  SetLayoutWindows(&windows);
  TTools tools;
  tools.FLayoutFile = "main.qll";
  tools.CaptureScreen();
  ASSERT_TRUE(tools.FScreenCapture);
  // Finding "main.qll" inside "othermain.qll" must not pass for being the current layout already.
  tools.SwitchLayout("othermain");
  EXPECT_EQ(tools.FLayoutFile, "othermain.qll");
  EXPECT_EQ(mainWindow.posted.size(), 1u);
  ASSERT_TRUE(LayoutChangeWindow);
  EXPECT_TRUE(LayoutChangeWindow->isVisible());
}

TEST_F(LayoutWindows, ClickOnTheCoverClosesIt) {
  TLayoutWindows windows;
  windows.SetMainWindow(&program);
  SetLayoutWindows(&windows);
  TTools tools;
  tools.LayoutMenuClick("large");
  QPointer<TFLayoutChange> cover = LayoutChangeWindow;
  ASSERT_TRUE(cover);
  Click(cover->Image1);
  EXPECT_FALSE(windows.CoverWindowExists());
  EXPECT_FALSE(cover->isVisible());
  // The clicked cover is given up at once but destroyed later. No event loop runs here, so the
  // pending deletion is carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cover);

  // The next switch puts up a new one.
  tools.LayoutMenuClick("main");
  EXPECT_TRUE(LayoutChangeWindow);
  EXPECT_EQ(mainWindow.posted.size(), 2u);
}

// Only the program's own window is pictured, never the rest of the desktop.
TEST_F(LayoutWindows, TheCaptureHoldsOnlyTheProgramsWindow) {
  TLayoutWindows windows;
  windows.SetMainWindow(&program);
  SetLayoutWindows(&windows);
  TTools tools;
  tools.CaptureScreen();
  ASSERT_TRUE(tools.FScreenCapture);
  const TQLBitmap& picture = *tools.FScreenCapture;
  EXPECT_EQ(picture.Width(), program.width());
  EXPECT_EQ(picture.Height(), program.height());
  EXPECT_EQ(picture.Pixel(10, 10), 0x123456u);
}

TEST_F(LayoutWindows, NoWindowToPictureIsLoggedAndTheCoverStaysHidden) {
  TLayoutWindows windows;
  // No main window is set, so there is nothing to picture. The failure costs one log line and the
  // visible cover, while the switch itself still posts its message.
  SetLayoutWindows(&windows);
  quilltest::LogCapture log;
  TTools tools;
  tools.FLayoutFile = "main.qll";
  tools.LayoutMenuClick("large");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:Exception in Screencapture:"), std::string::npos) << log.Lines()[0];
  ASSERT_TRUE(LayoutChangeWindow);
  EXPECT_FALSE(LayoutChangeWindow->isVisible());
  // Without a picture the cover does not take the program's size of 200 x 150.
  EXPECT_EQ(LayoutChangeWindow->size(), QSize(261, 434));
  EXPECT_EQ(mainWindow.posted.size(), 1u);

  // A hidden window gives no picture either.
  FreeLayoutChangeWindow();
  program.hide();
  windows.SetMainWindow(&program);
  tools.CaptureScreen();
  EXPECT_FALSE(tools.FScreenCapture);
}

}  // namespace
