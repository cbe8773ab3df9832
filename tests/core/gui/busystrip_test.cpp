/*
 * Drives the busy strip as a real Qt window. The tests call the global functions such as
 * BeginBusy, UpdateBusy and EndBusy, which reach the screen through the installed TBusyStripHost,
 * and then look at the widgets that result. Input goes the other way: clicks and keys are
 * delivered to the widgets, and BusyCancelled reports their effect. Nested phases share one strip,
 * which goes when the last one ends or at the first end after a cancel. Text from another thread
 * appears only once the GUI thread has processed its messages.
 */
#include "core/gui/busystrip.h"
#include "support/screenshots_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <thread>

namespace {

class BusyStripWindow : public ::testing::Test {
 protected:
  void SetUp() override { SetBusyHost(&host); }
  // Takes the host out before the member is destroyed, so the global functions are not left
  // pointing at it.
  void TearDown() override { SetBusyHost(nullptr); }

  // The object names "PBusy" and "bCancel" are what the tests hold on to; if one changes,
  // findChild returns null and the tests dereference it.
  static QLabel* Panel(QWidget* strip) { return strip->findChild<QLabel*>("PBusy"); }
  static QPushButton* Cancel(QWidget* strip) { return strip->findChild<QPushButton*>("bCancel"); }

  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // The button state is the one after the event: left on a press, none on a release.
  static void Send(QWidget* target, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }
  static void ClickPanel(QWidget* strip) {
    Send(Panel(strip), QEvent::MouseButtonPress, QPoint(50, 10));
    Send(Panel(strip), QEvent::MouseButtonRelease, QPoint(50, 10));
  }
  // The key goes straight to the strip, so the test does not depend on which window has the focus.
  static void PressEscape(QWidget* strip) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &press);
  }

  TBusyStripHost host;
};

TEST_F(BusyStripWindow, ShowsNestsUpdatesAndCancels) {
  BeginBusy("Programm wird initialisiert...", false);
  // A QPointer turns null when the widget is deleted, which lets the test see the strip being
  // freed without touching a dangling pointer.
  QPointer<QWidget> strip = BusyStripWidget();
  ASSERT_TRUE(strip);
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->size(), QSize(488, 28));
  EXPECT_TRUE(strip->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(strip->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(strip->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
  EXPECT_EQ(Panel(strip)->text(), "Programm wird initialisiert...");
  // isHidden asks whether the button itself was hidden, whatever the state of its parent.
  EXPECT_TRUE(Cancel(strip)->isHidden());

  BeginBusy(
      "Suche in B\xFC"
      "chern",
      true);
  // The second phase reuses the window and replaces its text and Cancel state, so the pointer to
  // the strip stays valid.
  EXPECT_EQ(BusyStripWidget(), strip.data());
  QPushButton* cancel = Cancel(strip);
  EXPECT_FALSE(cancel->isHidden());
  EXPECT_TRUE(cancel->isEnabled());
  EXPECT_EQ(cancel->geometry(), QRect(400, 3, 75, 17));
  EXPECT_EQ(cancel->text(), "Abbrechen");

  // Progress is added to the text of the innermost phase, not to that of the first.
  UpdateBusy(": 3 von 10", false);
  EXPECT_EQ(Panel(strip)->text(), QString::fromUtf8("Suche in Büchern: 3 von 10"));

  QString folder = quilltest::ScreenshotDir();
  EXPECT_TRUE(strip->grab().save(folder + "/busy_strip.png"));

  EXPECT_FALSE(BusyCancelled());
  cancel->click();
  // Once the cancel has been reported, one EndBusy closes both phases begun above, and the second
  // one finds no strip.
  EXPECT_TRUE(BusyCancelled());
  EXPECT_FALSE(cancel->isEnabled());

  EndBusy();  // frees the strip whatever the depth
  EXPECT_FALSE(strip);
  EXPECT_EQ(BusyStripWidget(), nullptr);
  EndBusy();
}

// A click waiting in the queue is handled while the task processes messages.
TEST_F(BusyStripWindow, ProcessesPendingMessages) {
  BeginBusy("Export", true);
  QPushButton* cancel = Cancel(BusyStripWidget());
  // The zero timer fires only when messages are processed. Passing the button as context drops the
  // call if the button is gone by then.
  QTimer::singleShot(0, cancel, [cancel] { cancel->click(); });
  EXPECT_FALSE(BusyCancelled());  // too soon to process messages
  // The true asks for messages to be processed now, regardless of the time since the last round;
  // the empty text leaves the caption alone.
  UpdateBusy("", true);
  EXPECT_TRUE(BusyCancelled());
  EndBusy();
}

// A transfer on another thread reports progress: the strip shows it when the GUI thread
// gets to the posted update, and the window is never touched from the other thread.
TEST_F(BusyStripWindow, ProgressFromAnotherThreadIsPostedToTheGuiThread) {
  BeginBusy("Lade ", true);
  QPointer<QWidget> strip = BusyStripWidget();
  ASSERT_TRUE(strip);
  std::thread([] {
    UpdateBusy("1024", false);
    UpdateBusy("2048", false);
  }).join();
  // Joining the thread proves that both updates were made, yet the panel is unchanged until the
  // GUI thread runs them. The later text replaces the earlier one, so "1024" is not kept.
  EXPECT_EQ(Panel(strip)->text(), "Lade ");
  QCoreApplication::processEvents();
  EXPECT_EQ(Panel(strip)->text(), "Lade 2048");
  EndBusy();
  // An update that arrives after the phase ended finds no strip and does nothing.
  std::thread([] { UpdateBusy("4096", false); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(BusyStripWidget(), nullptr);
}

// The first phase offers no Cancel, so Escape has no effect; the nested one shows the button and
// the same key cancels.
TEST_F(BusyStripWindow, EscapePressesCancelOnlyWhenItIsShown) {
  BeginBusy("Lade", false);
  PressEscape(BusyStripWidget());
  EXPECT_FALSE(BusyCancelled());
  BeginBusy("Lade Buch", true);
  PressEscape(BusyStripWidget());
  EXPECT_TRUE(BusyCancelled());
  EndBusy();
}

TEST_F(BusyStripWindow, ClickOnTheStripHidesItAfterCancel) {
  BeginBusy("Drucke", true);
  QPointer<QWidget> strip = BusyStripWidget();
  ClickPanel(strip);
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(BusyStripWidget(), strip.data());

  Cancel(strip)->click();
  ClickPanel(strip);
  EXPECT_EQ(BusyStripWidget(), nullptr);
  // The strip is given up but still exists as a hidden widget. The click came through its own
  // panel, and deleting a widget during its own event handling is not allowed in Qt.
  ASSERT_TRUE(strip);
  EXPECT_FALSE(strip->isVisible());
  EndBusy();

  BeginBusy("Drucke", true);
  EXPECT_FALSE(strip);  // the hidden strip is freed when the next phase begins
  EXPECT_NE(BusyStripWidget(), nullptr);
  EndBusy();
}

// Hiding changes only what is visible: the strip remains the current one and the phase goes on.
TEST_F(BusyStripWindow, HideAndShowAroundADialog) {
  BeginBusy("Drucke", false);
  HideBusyWindow();
  EXPECT_FALSE(BusyStripWidget()->isVisible());
  ShowBusyWindow();
  EXPECT_TRUE(BusyStripWidget()->isVisible());
  EndBusy();
}

TEST_F(BusyStripWindow, BelongsToTheMainWindowAndTakesItsColour) {
  // Allocated by hand because the test deletes it while the phase is still running. The colour is
  // set before BeginBusy, since the strip takes it over when it is shown.
  auto* main = new QWidget;
  QPalette palette = main->palette();
  palette.setColor(QPalette::Window, QColor(200, 220, 240));
  main->setPalette(palette);
  host.SetMainWindow(main);

  BeginBusy("Suche", true);
  QPointer<QWidget> strip = BusyStripWidget();
  EXPECT_EQ(strip->parentWidget(), main);
  EXPECT_EQ(Panel(strip)->palette().color(QPalette::Window), QColor(200, 220, 240));

  // The main window takes the strip with it; the task's calls must still be safe.
  delete main;
  EXPECT_FALSE(strip);
  UpdateBusy("x", true);
  BusyCancelled();
  EndBusy();
  EXPECT_EQ(BusyStripWidget(), nullptr);
}

// With no main window to copy from, the panel falls back to the strip's own window colour.
TEST_F(BusyStripWindow, PanelTakesTheStripColourWithoutAMainWindow) {
  BeginBusy("Lade", false);
  QWidget* strip = BusyStripWidget();
  EXPECT_EQ(Panel(strip)->palette().color(QPalette::Window), strip->palette().color(QPalette::Window));
  EndBusy();
}

}  // namespace
