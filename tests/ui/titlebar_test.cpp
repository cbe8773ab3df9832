/*
 * Checks a title bar widget on a real window: where it puts its buttons, icon and caption, and
 * what clicks and double-clicks on it do to the window. BarOnWindow builds the window, the bar,
 * its pictures and the caption label, and the tests then read geometry or send mouse events. Tests
 * that depend on the window's state show it and wait until it is exposed, and use QTRY checks
 * because the window system changes states asynchronously.
 */
#include "ui/titlebar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "widgetfixtures.h"

namespace {

// A window with the bar along its top, its buttons 16 x 14.
struct BarOnWindow {
  explicit BarOnWindow(int right, bool frameless = false) {
    if (frameless) window.setWindowFlag(Qt::FramelessWindowHint, true);
    window.resize(400, 120);
    bar = new TQLTitleBar(&window, false, nullptr, nullptr);
    bar->FRightMargin = right;
    bar->FLeftMargin = 3;
    bar->resize(400, bar->height());
    // The picture is an owning temporary that dies at the end of the statement, so the bar has to
    // take what it needs during the call.
    bar->SetCloseImage(uitest::Solid(16, 14, qRgb(200, 40, 40)).get());
    bar->SetMaximizeImage(uitest::Solid(16, 14, qRgb(40, 200, 40)).get());
    bar->SetMinimizeImage(uitest::Solid(16, 14, qRgb(40, 40, 200)).get());
    label = new QLabel("Handbuch", bar);
    bar->SetCaptionLabel(label);
    bar->SetIcon(uitest::Solid(32, 32, qRgb(250, 200, 0)).get());
  }
  QWidget window;
  TQLTitleBar* bar;
  QLabel* label;
};

TEST(TitleBar, ButtonsSitAtTheRightMarginAndTheCaptionFillsTheRest) {
  struct Case {
    int right, closeX;
  };
  // RIGHT 0 (or less) leaves 2 pixels.
  for (const Case c : {Case{0, 382}, Case{-4, 382}, Case{10, 374}}) {
    // With right 0 the close button starts at 400 - 2 - 16 = 382, with 10 at 400 - 10 - 16 = 374;
    // a negative margin counts as 0.
    BarOnWindow on(c.right);
    TQLTitleBar* bar = on.bar;
    EXPECT_EQ(bar->height(), 18);
    EXPECT_EQ(bar->FCloseButton->geometry(), QRect(c.closeX, 2, 16, 14)) << c.right;
    EXPECT_EQ(bar->FMaximizeButton->x(), c.closeX - 16);
    EXPECT_EQ(bar->FMinimizeButton->x(), c.closeX - 32);
    // The icon at the left margin, (bar height - 4) square; the caption 4 pixels on.
    EXPECT_EQ(bar->FIcon->geometry(), QRect(3, 2, 14, 14));
    EXPECT_EQ(on.label->x(), 3 + 14 + 4);
    EXPECT_EQ(on.label->x() + on.label->width(), c.closeX - 32);
    EXPECT_EQ(on.label->y(), (18 - on.label->height()) / 2);
    EXPECT_EQ(bar->FCloseButton->toolTip(), QString::fromUtf8("Schließen"));
    EXPECT_EQ(bar->FMinimizeButton->toolTip(), "Minimieren");
  }
}

TEST(TitleBar, ASecondPictureReplacesTheButtonAndResizingKeepsThePlaces) {
  BarOnWindow on(0);
  on.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&on.window));
  TQLButton* old = on.bar->FCloseButton;
  // QPointer turns null as soon as the button is destroyed, so the check fails if the old button
  // is merely hidden or its deletion deferred.
  QPointer<TQLButton> watch(old);
  on.bar->SetCloseImage(uitest::Solid(20, 14, qRgb(0, 0, 0)).get());
  EXPECT_TRUE(watch.isNull());
  on.bar->resize(300, 18);
  EXPECT_EQ(on.bar->FCloseButton->x(), 300 - 2 - 20);
  EXPECT_EQ(on.bar->FMinimizeButton->x(), 300 - 2 - 20 - 32);
}

TEST(TitleBar, DoubleClickMaximisesAndRestores) {
  BarOnWindow on(0);
  on.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&on.window));
  QTest::mouseDClick(on.bar, Qt::LeftButton, {}, QPoint(100, 9));
  QTRY_VERIFY(on.window.isMaximized());
  // On the caption as on the bar.
  QTest::mouseDClick(on.label, Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_VERIFY(!on.window.isMaximized());
  uitest::SaveShot(&on.window, "titlebar");
}

TEST(TitleBar, AWindowWithoutTheSystemCaptionFillsTheWorkAreaLessOnePixel) {
  BarOnWindow on(0, true);
  // A fixed work area keeps the result independent of the test machine's screen.
  on.bar->WorkArea = [](const QWidget*) { return QRect(0, 0, 640, 480); };
  on.window.setGeometry(-20, -10, 900, 700);
  on.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&on.window));
  // Read after the window is exposed, since the window system may have placed it elsewhere than
  // asked.
  const QRect before = on.window.geometry();
  on.bar->ToggleMaximize();
  EXPECT_GE(on.window.x(), 0);
  EXPECT_GE(on.window.y(), 0);
  EXPECT_EQ(on.window.width(), 640);
  EXPECT_EQ(on.window.height(), 479);
  // The next toggle gives the window its place back.
  on.bar->ToggleMaximize();
  QTRY_COMPARE(on.window.geometry(), before);
}

TEST(TitleBar, TheButtonsCloseAndMaximiseTheirWindow) {
  BarOnWindow on(0);
  on.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&on.window));
  QTest::mouseClick(on.bar->FMaximizeButton, Qt::LeftButton);
  QTRY_VERIFY(on.window.isMaximized());
  QTest::mouseClick(on.bar->FCloseButton, Qt::LeftButton);
  QTRY_VERIFY(!on.window.isVisible());
}

}  // namespace
