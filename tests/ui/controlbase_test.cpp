/*
 * Drives the layout, colour and posted-call helpers on real widgets and compares exact results.
 * The layout tests show the container first, because Qt holds back the resize event of a hidden
 * widget until it is shown. They read the geometry straight after each change without running the
 * event loop, so the new layout has to be in place when resize, hide, show, move or delete
 * returns. The posted calls are the opposite case: nothing may happen before processEvents.
 */
#include "ui/controlbase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "support/log_capture.h"
#include "ui/stdcontrols.h"

namespace {

// The geometry is set before the alignment, since it carries what the layout keeps: the height of
// a top or bottom child, the width of a left or right one, and the position that orders children
// of the same kind.
QWidget* Child(QWidget* parent, QRect geometry, TAlign align) {
  auto* child = new QWidget(parent);
  child->setGeometry(geometry);
  child->show();
  SetAlign(child, align);
  return child;
}

TEST(ControlAlignment, AlignedChildrenShareTheClientAreaInKindOrder) {
  QWidget container;
  container.resize(200, 100);
  container.show();
  // Made in an order that differs from the order they are placed in.
  QWidget* client = Child(&container, QRect(0, 0, 5, 5), TAlign::alClient);
  QWidget* right = Child(&container, QRect(0, 0, 30, 5), TAlign::alRight);
  QWidget* bottom = Child(&container, QRect(0, 0, 5, 10), TAlign::alBottom);
  QWidget* left = Child(&container, QRect(0, 0, 20, 5), TAlign::alLeft);
  QWidget* top = Child(&container, QRect(0, 0, 5, 15), TAlign::alTop);
  // Top and bottom take the full width first, which leaves 100 - 15 - 10 = 75 rows for the sides;
  // the client gets the 200 - 20 - 30 = 150 columns between them.
  EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 15));
  EXPECT_EQ(bottom->geometry(), QRect(0, 90, 200, 10));
  EXPECT_EQ(left->geometry(), QRect(0, 15, 20, 75));
  EXPECT_EQ(right->geometry(), QRect(170, 15, 30, 75));
  EXPECT_EQ(client->geometry(), QRect(20, 15, 150, 75));

  container.resize(300, 120);
  EXPECT_EQ(bottom->geometry(), QRect(0, 110, 300, 10));
  EXPECT_EQ(client->geometry(), QRect(20, 15, 250, 95));

  // A hidden child gives its room back; shown again it takes it.
  top->hide();
  EXPECT_EQ(client->geometry(), QRect(20, 0, 250, 110));
  top->show();
  EXPECT_EQ(client->geometry(), QRect(20, 15, 250, 95));
  // A taller top bar pushes the rest down at once.
  top->resize(300, 40);
  EXPECT_EQ(client->geometry(), QRect(20, 40, 250, 70));
  // Deleting a child has to trigger a new layout too: its 20 columns go to the client, which now
  // starts at x 0 and is 300 - 30 = 270 wide.
  delete left;
  EXPECT_EQ(client->geometry(), QRect(0, 40, 270, 70));
}

TEST(ControlAlignment, SameKindIsOrderedByPositionTiesByCreation) {
  QWidget container;
  container.resize(100, 100);
  container.show();
  QWidget* first = Child(&container, QRect(0, 0, 5, 10), TAlign::alTop);
  QWidget* second = Child(&container, QRect(0, 0, 5, 20), TAlign::alTop);
  // The first bar already lies at y 0 when the second arrives with y 0 as well, so the position
  // alone cannot decide and the older one stays on top.
  EXPECT_EQ(first->geometry(), QRect(0, 0, 100, 10));
  EXPECT_EQ(second->geometry(), QRect(0, 10, 100, 20));
  second->move(0, -5);  // moved above the first: it goes first
  EXPECT_EQ(second->geometry(), QRect(0, 0, 100, 20));
  EXPECT_EQ(first->geometry(), QRect(0, 20, 100, 10));
}

TEST(ControlAlignment, APanelsBevelsAndBorderAreKeptFree) {
  QWidget host;
  auto* panel = new TPanel(&host);
  panel->resize(100, 60);
  panel->SetBorderWidth(3);  // with the raised outer bevel: 4 on every side
  QWidget* client = Child(panel, QRect(), TAlign::alClient);
  // 100 - 2 * 4 = 92 and 60 - 2 * 4 = 52. Without the bevel the margin is the border's 3, and the
  // client must grow as soon as the bevel is changed.
  EXPECT_EQ(client->geometry(), QRect(4, 4, 92, 52));
  panel->SetBevelOuter(TBevelCut::bvNone);
  EXPECT_EQ(client->geometry(), QRect(3, 3, 94, 54));
}

TEST(ControlAnchors, AnchoredChildrenKeepTheirDistances) {
  struct Case {
    unsigned anchors;
    QRect expected;
  } cases[] = {
      {akLeft | akTop, QRect(10, 10, 20, 20)},           {akRight | akTop, QRect(60, 10, 20, 20)},
      {akLeft | akRight | akTop, QRect(10, 10, 70, 20)}, {akLeft | akTop | akBottom, QRect(10, 10, 20, 40)},
      {akRight | akBottom, QRect(60, 30, 20, 20)},
  };
  for (const Case& c : cases) {
    QWidget container;
    container.resize(100, 50);
    container.show();
    auto* child = new QWidget(&container);
    child->setGeometry(10, 10, 20, 20);
    SetAnchors(child, c.anchors);
    EXPECT_EQ(GetAnchors(child), c.anchors);
    // The container grows by 50 and 20. An edge anchored alone on the right or bottom moves the
    // child by that much (x 10 to 60, y 10 to 30); opposite edges anchored together stretch it
    // instead (width 20 to 70, height 20 to 40).
    container.resize(150, 70);
    EXPECT_EQ(child->geometry(), c.expected) << c.anchors;
  }
  // Moved by the program in between: the distances count from the new place.
  QWidget container;
  container.resize(100, 50);
  container.show();
  auto* child = new QWidget(&container);
  child->setGeometry(10, 10, 20, 20);
  SetAnchors(child, akRight | akTop);
  // The right edge is now at 60, 40 short of the container's 100. Growing to 110 keeps those 40,
  // so the child goes to x 50; the distance from before the move would have given 20.
  child->move(40, 10);
  container.resize(110, 50);
  EXPECT_EQ(child->geometry(), QRect(50, 10, 20, 20));
}

TEST(ControlColours, PlainColoursAreBgrAndSystemColoursComeFromThePalette) {
  EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ColorToQColor(0xFF0000), QColor(0, 0, 255));
  // The lowest byte is red: 0x56 red, 0x34 green, 0x12 blue.
  EXPECT_EQ(ColorToQColor(0x123456), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(QColorToColor(QColor(0x56, 0x34, 0x12)), 0x123456u);
  EXPECT_EQ(ColorToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(ColorToQColor(clHighlight), QApplication::palette().color(QPalette::Highlight));
  EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
}

TEST(PostedCalls, RunLaterAndOnlyWhileTheTargetLives) {
  auto target = std::make_unique<QObject>();
  int calls = 0;
  PostCall(target.get(), [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);

  PostCall(target.get(), [&] { ++calls; });
  // The target dies while its call is still queued, so the call must be dropped and the count
  // stays at 1.
  target.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST(PostedCalls, GuardedHandlersLogWhatTheyThrow) {
  quilltest::LogCapture log;
  GuardedHandler("pane", [] { throw std::runtime_error("gone wrong"); });
  GuardedHandler("pane", [] {});
  // One line for two handlers: the one that returns normally logs nothing, and the exception of
  // the other does not reach the test.
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Exception in pane:gone wrong"), std::string::npos);
}

}  // namespace
