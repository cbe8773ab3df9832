/*
 * Checks the drawn scroll bar, and the picture-skinned scroller that holds one, against pixel
 * positions worked out by hand. A test builds a fixture with the bar on a shown window, sets the
 * bar's public fields, and drives it through SetPosition, synthetic mouse and key events, its
 * repeat timer or a posted message. It then reads back the position, the rectangles and the number
 * of OnChange calls. The window has to be shown first, because a bar in a hidden window stores a
 * new position without reporting it. The scroller tests reach the inner bar through FBar and also
 * probe the colours it painted.
 */
#include "ui/scrollbar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "support/log_capture.h"
#include "ui/scroller.h"
#include "widgetfixtures.h"

namespace {

// A bar on a shown host, counting its changes.
struct BarOnHost {
  // OnChange captures this, so a BarOnHost has to stay where it was built. The host is the bar's
  // parent and deletes it, so no destructor is needed here.
  BarOnHost() {
    host.resize(200, 200);
    bar = new TDrwScrllBar(&host);
    bar->move(10, 10);
    bar->OnChange = [this](QObject* sender) {
      EXPECT_EQ(sender, bar);
      ++changes;
    };
    host.show();
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Sends a move straight to the bar, in the bar's own coordinates, with the left button reported
  // as held. sendEvent delivers before it returns, so the position can be checked at once without
  // running the event loop.
  void Drag(QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(bar->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
  }
  QWidget host;
  TDrwScrllBar* bar;
  int changes = 0;
};

TEST(DrawnScrollBar, ConstructorValuesAndDefaultGeometry) {
  BarOnHost on;
  TDrwScrllBar& bar = *on.bar;
  EXPECT_EQ(bar.size(), QSize(20, 100));
  EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
  EXPECT_TRUE(bar.AutoRepeat);
  EXPECT_EQ(bar.InitialDelay, 400);
  EXPECT_EQ(bar.AutoDelay, 50);
  EXPECT_EQ(bar.DrawStyle, osbStandard);
  EXPECT_EQ(bar.Kind, osbVertical);
  EXPECT_EQ(bar.Min, 1);
  EXPECT_EQ(bar.Max, 100);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_EQ(bar.LargeChange, 4);
  EXPECT_EQ(bar.MinTrackSize, 30);
  // Travel 100 - 18 - 18 - 18 - 1 = 45; the thumb starts at 1 + 18 + round(45 / 99 * 49).
  EXPECT_EQ(bar.GetTravel(), 45);
  // The thumb covers 41 to 58 here. The click and drag tests below choose their points from these
  // rectangles, so a change to the defaults moves them too.
  EXPECT_EQ(bar.GetTrackRect(), QRect(1, 41, 18, 18));
  EXPECT_EQ(bar.TopButtonRect(), QRect(1, 1, 18, 17));
  EXPECT_EQ(bar.BottomButtonRect(), QRect(1, 82, 18, 17));
  // The back fills the gap between the buttons: the top one ends at 17 and the bottom one begins
  // at 82, which leaves 64 pixels.
  EXPECT_EQ(bar.BackRect(), QRect(1, 18, 18, 64));
  uitest::SaveShot(&bar, "scrollbar_standard");
}

TEST(DrawnScrollBar, RectanglesOfAHorizontalOwnerDrawnBar) {
  BarOnHost on;
  TDrwScrllBar& bar = *on.bar;
  bar.Kind = osbHorizontil;
  // Without the 3D frame the rectangles start at 0 instead of 1 and use the full thickness of 16.
  bar.Ctrl3D = false;
  bar.DrawStyle = osbOwnerDraw;
  bar.resize(200, 16);
  bar.TButtonHeight = 10;
  bar.BButtonHeight = 12;
  bar.TrackHeight = 20;
  bar.Min = 0;
  // Position equals Max, so the whole travel is used: the thumb starts at 10 + 157 = 167 and ends
  // at 186, which leaves pixel 187 free before the button at 188.
  bar.SetPosition(100);
  // Travel 200 - 10 - 12 - 20 - 1 = 157, the thumb at the end of it.
  EXPECT_EQ(bar.GetTrackRect(), QRect(167, 0, 20, 16));
  EXPECT_EQ(bar.TopButtonRect(), QRect(0, 0, 10, 16));
  EXPECT_EQ(bar.BottomButtonRect(), QRect(188, 0, 12, 16));
  EXPECT_EQ(bar.BackRect(), QRect(10, 0, 178, 16));

  QRect top, bottom, back, thumb;
  // In owner-draw style each part is painted by its own handler, which must receive the same
  // rectangle that the getter returns. State is true for a button that is not held.
  bar.OnTopDraw = [&](QObject*, QPainter&, QRect r, bool state) {
    top = r;
    EXPECT_TRUE(state);
  };
  bar.OnBottomDraw = [&](QObject*, QPainter&, QRect r, bool) { bottom = r; };
  bar.OnBackDraw = [&](QObject*, QPainter&, QRect r, bool) { back = r; };
  bar.OnTrackDraw = [&](QObject*, QPainter&, QRect r, bool) { thumb = r; };
  // repaint paints before it returns, so the handlers have filled the four rectangles by the next
  // line; update would only queue the paint.
  bar.repaint();
  EXPECT_EQ(top, bar.TopButtonRect());
  EXPECT_EQ(bottom, bar.BottomButtonRect());
  EXPECT_EQ(back, bar.BackRect());
  EXPECT_EQ(thumb, bar.GetTrackRect());
}

TEST(DrawnScrollBar, AHeldOwnerDrawnButtonKeepsItsPressedLook) {
  BarOnHost on;
  on.bar->DrawStyle = osbOwnerDraw;
  std::vector<bool> topStates, bottomStates;
  on.bar->OnTopDraw = [&](QObject*, QPainter&, QRect, bool state) { topStates.push_back(state); };
  on.bar->OnBottomDraw = [&](QObject*, QPainter&, QRect, bool state) { bottomStates.push_back(state); };
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  // Drops the states collected while the press was handled, so that just the one entry per button
  // from the next repaint is compared. False is the pressed look, and only the held button may
  // have it.
  topStates.clear();
  bottomStates.clear();
  on.bar->repaint();
  EXPECT_EQ(topStates, std::vector<bool>{false});
  EXPECT_EQ(bottomStates, std::vector<bool>{true});
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  topStates.clear();
  on.bar->repaint();
  EXPECT_EQ(topStates.back(), true);
}

TEST(DrawnScrollBar, SetPositionClampsAndAlwaysFiresChange) {
  BarOnHost on;
  // The value is clamped first and then reported even if it is the old one: 500 becomes 100,
  // setting 100 again is the second change, and -7 becomes 1 as the third.
  on.bar->SetPosition(500);
  EXPECT_EQ(on.bar->Position(), 100);
  EXPECT_EQ(on.changes, 1);
  on.bar->SetPosition(100);
  EXPECT_EQ(on.changes, 2);
  on.bar->SetPosition(-7);
  EXPECT_EQ(on.bar->Position(), 1);

  // A range turned upside down leaves everything as it was.
  on.bar->Max = 0;
  // With Max 0 below Min 1 there is no value to clamp 30 to, so the position stays at the 1 left
  // by -7 and no fourth change is counted.
  on.bar->SetPosition(30);
  EXPECT_EQ(on.bar->Position(), 1);
  EXPECT_EQ(on.changes, 3);
}

TEST(DrawnScrollBar, ABarInAHiddenWindowKeepsThePositionQuietly) {
  QWidget hidden;
  auto* bar = new TDrwScrllBar(&hidden);
  int changes = 0;
  bar->OnChange = [&](QObject*) { ++changes; };
  bar->SetPosition(70);
  EXPECT_EQ(bar->Position(), 70);
  EXPECT_EQ(changes, 0);

  // This bar was not shown either, yet it reports its change, because it has no parent window that
  // could be hidden.
  TDrwScrllBar orphan(nullptr);
  orphan.OnChange = [&](QObject*) { ++changes; };
  orphan.SetPosition(20);
  EXPECT_EQ(changes, 1);
}

TEST(DrawnScrollBar, ClicksOnButtonsTrackAndThumb) {
  struct Case {
    int y;
    int expected;
    bool pressed;
  } cases[] = {
      {0, 49, true},    // top button
      {17, 49, true},   // last pixel of the top button
      {18, 46, false},  // track before the thumb: a page up
      {45, 50, true},   // the thumb: grabbed, no step
      {82, 54, false},  // L - BButtonHeight still belongs to the track
      {83, 51, true},   // one further is the bottom button
  };
  // A new bar for each case keeps the start at position 50 with the thumb at 41 to 58, on which
  // the table rests. A button steps by 1 and the track by LargeChange, so y 18 gives 50 - 4 = 46
  // and y 82 gives 54.
  for (const Case& c : cases) {
    BarOnHost on;
    QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, c.y));
    EXPECT_EQ(on.bar->Position(), c.expected) << c.y;
    EXPECT_EQ(on.bar->Pressed(), c.pressed) << c.y;
    QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, c.y));
    EXPECT_FALSE(on.bar->Pressed());
    EXPECT_EQ(on.bar->RepeatTimerObject(), nullptr);
  }
}

TEST(DrawnScrollBar, AHeldArrowRepeatsAfterTheInitialDelayThenEveryAutoDelay) {
  BarOnHost on;
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 90));
  EXPECT_EQ(on.bar->Position(), 51);
  EXPECT_EQ(on.bar->ClickCount(), 1);
  // ASSERT, because the next lines go through this pointer.
  ASSERT_NE(on.bar->RepeatTimerObject(), nullptr);
  EXPECT_TRUE(on.bar->RepeatTimerObject()->isActive());
  EXPECT_EQ(on.bar->RepeatTimerObject()->interval(), 400);

  // Called by hand to check the change of pace without waiting: the first tick steps to 52 and
  // shortens the interval from InitialDelay to AutoDelay.
  on.bar->RepeatTimer();
  EXPECT_EQ(on.bar->Position(), 52);
  EXPECT_EQ(on.bar->ClickCount(), 2);
  EXPECT_EQ(on.bar->RepeatTimerObject()->interval(), 50);
  EXPECT_TRUE(on.bar->RepeatTimerObject()->isActive());

  // And on its own, with the real timer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return on.bar->ClickCount() >= 4; }, 5000));
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 90));
  // The real timer may have ticked more often than the wait asked for, so the position is read
  // after the release instead of being assumed.
  const int released = on.bar->Position();
  EXPECT_EQ(on.bar->RepeatTimerObject(), nullptr);
  // 120 ms covers two AutoDelay periods of 50, long enough for a timer that survived the release
  // to move the bar.
  QTest::qWait(120);
  EXPECT_EQ(on.bar->Position(), released);

  // A track click pages once and starts no repeating.
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  EXPECT_EQ(on.bar->RepeatTimerObject(), nullptr);
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
}

TEST(DrawnScrollBar, ThumbDragFollowsThePointer) {
  BarOnHost on;
  // The press fixes the grab distance, 45 - 41 = 4, and the drag subtracts it, so the thumb does
  // not jump to the pointer.
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 45));  // 4 below the thumb's start
  ASSERT_TRUE(on.bar->Pressed());
  // 1 + round((60 - 1 - 18 - 4) * 99 / 45) = 1 + round(81.4) = 82.
  on.Drag(QPoint(10, 60));
  EXPECT_EQ(on.bar->Position(), 82);
  // Back from position to pixels: 19 + round(45 / 99 * 81) = 19 + 37 = 56, which is still 4 above
  // the pointer.
  EXPECT_EQ(on.bar->GetTrackRect().top(), 60 - 4);
  on.Drag(QPoint(10, 5));  // over the top button: to the start
  EXPECT_EQ(on.bar->Position(), 1);
  on.Drag(QPoint(10, 95));  // over the bottom button: to the end
  EXPECT_EQ(on.bar->Position(), 100);
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 95));
  const int changes = on.changes;
  // Drag still reports the left button as held, so the bar has to go by its own pressed state,
  // which the release has ended.
  on.Drag(QPoint(10, 50));  // released: no more dragging
  EXPECT_EQ(on.changes, changes);
}

TEST(DrawnScrollBar, HorizontalThumbStaysWhenThePointerLeavesTheTrack) {
  BarOnHost on;
  on.bar->Kind = osbHorizontil;
  // The length is 100 again, so the travel is 45 and the thumb starts at 41 as in the vertical
  // tests; the factor 2.2 below is 99 / 45.
  on.bar->resize(100, 20);
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(45, 10));
  ASSERT_TRUE(on.bar->Pressed());
  on.Drag(QPoint(50, 10));  // 1 + round((50 - 1 - 18 - 4) * 2.2) = 60
  EXPECT_EQ(on.bar->Position(), 60);
  // The sum gives 1 + round((99 - 23) * 2.2) = 168, above Max 100. The vertical bar goes to its
  // end in this place, while the horizontal one keeps its last position.
  on.Drag(QPoint(99, 10));  // beyond Max: ignored
  EXPECT_EQ(on.bar->Position(), 60);
  on.Drag(QPoint(2, 10));  // below Min: ignored
  EXPECT_EQ(on.bar->Position(), 60);
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
}

TEST(DrawnScrollBar, KeysStepAsTheKindAndStyleAllow) {
  struct Case {
    TOSBKind kind;
    TOSBDrawStyle style;
    Qt::Key key;
    int expected;
  } cases[] = {
      // Min 0, Max 10, Position 5, LargeChange 4.
      {osbVertical, osbStandard, Qt::Key_PageUp, 1},  {osbVertical, osbStandard, Qt::Key_PageDown, 9},
      {osbVertical, osbStandard, Qt::Key_Home, 1},  // Min + 1
      {osbVertical, osbStandard, Qt::Key_End, 9},   // Max - 1
      {osbVertical, osbStandard, Qt::Key_Up, 5},      {osbVertical, osbStandard, Qt::Key_Down, 5},
      {osbVertical, osbOwnerDraw, Qt::Key_Up, 4},     {osbVertical, osbOwnerDraw, Qt::Key_Down, 6},
      {osbVertical, osbOwnerDraw, Qt::Key_Left, 5},   {osbHorizontil, osbStandard, Qt::Key_Left, 4},
      {osbHorizontil, osbStandard, Qt::Key_Right, 6}, {osbHorizontil, osbOwnerDraw, Qt::Key_Right, 6},
      {osbHorizontil, osbOwnerDraw, Qt::Key_Home, 5}, {osbHorizontil, osbOwnerDraw, Qt::Key_PageDown, 5},
  };
  // An expected value of 5 means that the key is ignored. The vertical standard bar pages and
  // jumps but leaves the arrows alone, while the owner-drawn one steps with the arrows along its
  // own axis.
  for (const Case& c : cases) {
    BarOnHost on;
    on.bar->Kind = c.kind;
    on.bar->DrawStyle = c.style;
    on.bar->Min = 0;
    on.bar->Max = 10;
    // Set after the range, since SetPosition clamps to the limits in force at that moment.
    on.bar->SetPosition(5);
    QTest::keyClick(on.bar, c.key);
    EXPECT_EQ(on.bar->Position(), c.expected) << c.kind << " " << c.style << " " << c.key;
  }
}

TEST(DrawnScrollBar, PostedSetPosMessageMovesTheBarLater) {
  BarOnHost on;
  // The message is only queued, so the position stays at 50 until processEvents delivers it.
  PostMessageTo(on.bar, WM_SCROLLBAR_SETPOS, 0, 30);
  EXPECT_EQ(on.bar->Position(), 50);
  QCoreApplication::processEvents();
  EXPECT_EQ(on.bar->Position(), 30);
  EXPECT_EQ(on.changes, 1);

  // A message to a bar that is gone by then is dropped.
  PostMessageTo(on.bar, WM_SCROLLBAR_SETPOS, 0, 40);
  // Qt takes a deleted child off its parent, so the host will not delete the bar a second time.
  // on.bar dangles from here on and must not be used.
  delete on.bar;
  QCoreApplication::processEvents();
}

TEST(DrawnScrollBar, ABarWithoutRangeOrRoomStaysUsable) {
  BarOnHost on;
  on.bar->Min = 0;
  on.bar->Max = 0;
  // Min equals Max, so the range is 0 and cannot serve as a divisor; the thumb rests at the start
  // of its travel.
  on.bar->SetPosition(0);
  EXPECT_EQ(on.bar->GetTrackRect().top(), 1 + 18);
  // The travel would be 30 - 18 - 18 - 18 - 1 = -25. Painting, pressing and dragging still have to
  // leave the position between 0 and 10, and no exact value is demanded.
  on.bar->resize(20, 30);  // shorter than its buttons and thumb
  on.bar->Max = 10;
  on.bar->repaint();
  QTest::mousePress(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
  on.Drag(QPoint(10, 14));
  QTest::mouseRelease(on.bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, 14));
  EXPECT_GE(on.bar->Position(), 0);
  EXPECT_LE(on.bar->Position(), 10);
}

// The automatic thumb takes the travel the range leaves, measured with the thumb it has.
TEST(DrawnScrollBar, AutoSizedThumbTakesTheTravelTheRangeLeaves) {
  const struct {
    TOSBKind kind;
    QSize size;
    int32_t min, max, track;
    int32_t expected;
  } cases[] = {
      {osbVertical, {20, 200}, 0, 5, 18, 140},       // 200 - 18 - 18 - 18 - 1 = 145; 145 - 5
      {osbVertical, {20, 200}, 0, 5, 140, 30},       // 23 - 5 = 18: held at MinTrackSize
      {osbVertical, {20, 200}, 0, 1000, 18, 30},     // the range outruns the travel
      {osbHorizontil, {300, 20}, 1, 100, 18, 146},   // 300 - 18 - 18 - 18 - 1 = 245; 245 - 99
      {osbHorizontil, {300, 20}, 50, 50, 18, 245},   // no range: the whole travel
  };
  for (const auto& c : cases) {
    BarOnHost on;
    on.bar->Kind = c.kind;
    on.bar->resize(c.size);
    on.bar->Min = c.min;
    on.bar->Max = c.max;
    // The thumb's present size is part of the input: the same bar and range give 140 from 18 but
    // 30 from 140.
    on.bar->TrackHeight = c.track;
    EXPECT_FALSE(on.bar->AutoSizeTrack());
    on.bar->SetAutoSizeTrack(true);
    EXPECT_TRUE(on.bar->AutoSizeTrack());
    EXPECT_EQ(on.bar->TrackHeight, c.expected) << c.size.width() << "x" << c.size.height() << " " << c.max;
    const QRect thumb = on.bar->GetTrackRect();
    EXPECT_EQ(c.kind == osbHorizontil ? thumb.width() : thumb.height(), c.expected);
  }
  // Switching it off keeps the thumb as it is.
  BarOnHost on;
  on.bar->Min = 0;
  on.bar->Max = 5;
  on.bar->resize(20, 200);
  on.bar->SetAutoSizeTrack(true);
  // A range of 50 would call for a shorter thumb, so the 140 below shows that switching off does
  // not measure again.
  on.bar->Max = 50;
  on.bar->SetAutoSizeTrack(false);
  EXPECT_FALSE(on.bar->AutoSizeTrack());
  EXPECT_EQ(on.bar->TrackHeight, 140);
  EXPECT_EQ(on.bar->WMGetDlgCode(), DLGC_WANTARROWS);
}

TEST(DrawnScrollBar, APaintThatThrowsIsLogged) {
  // Declared before the bar, so it is capturing when the paint fails and, being destroyed last,
  // outlives the bar.
  quilltest::LogCapture log;
  BarOnHost on;
  on.bar->setObjectName("vbar");
  on.bar->DrawStyle = osbOwnerDraw;
  on.bar->OnTrackDraw = [](QObject*, QPainter&, QRect, bool) { throw std::runtime_error("broken picture"); };
  // Qt does not support exceptions that leave an event handler, so the bar has to catch this one
  // inside its paint and log it with its object name.
  on.bar->repaint();
  bool found = false;
  for (const std::string& line : log.Lines())
    found |= line.find("Exception in vbar:broken picture") != std::string::npos;
  EXPECT_TRUE(found);
}

// --- The scroller ------------------------------------------------------------------------

struct ScrollerOnHost {
  ScrollerOnHost() {
    host.resize(260, 80);
    scroller = new TQLScroller(&host, false);
    scroller->SetHorizontal(true);
    scroller->SetTopBitmap(uitest::Solid(10, 18, qRgb(255, 0, 0)).get());
    scroller->SetBottomBitmap(uitest::Solid(12, 18, qRgb(0, 255, 0)).get());
    scroller->SetBackBitmap(uitest::Solid(4, 6, qRgb(0, 0, 255)).get());
    scroller->SetTrackBitmap(uitest::Solid(20, 18, qRgb(255, 255, 0)).get());
    scroller->setGeometry(5, 5, 200, 30);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  QWidget host;
  TQLScroller* scroller;
};

TEST(Scroller, TakesItsBarsMeasuresFromThePictures) {
  ScrollerOnHost on;
  TDrwScrllBar* bar = on.scroller->FBar;
  EXPECT_EQ(bar->Kind, osbHorizontil);
  EXPECT_EQ(bar->DrawStyle, osbOwnerDraw);
  EXPECT_FALSE(bar->Ctrl3D);
  EXPECT_EQ(bar->TButtonHeight, 10);
  EXPECT_EQ(bar->BButtonHeight, 12);
  EXPECT_EQ(bar->TrackHeight, 20);
  EXPECT_EQ(bar->size(), QSize(200, 18));
  EXPECT_EQ(on.scroller->Color(), clWhite);

  // Turning the scroller swaps the side of the pictures that counts: buttons and thumb now take
  // the heights of 18, and the bar's thickness becomes 10, the width of the top picture.
  on.scroller->SetHorizontal(false);
  on.scroller->resize(30, 150);
  EXPECT_EQ(bar->Kind, osbVertical);
  EXPECT_EQ(bar->TButtonHeight, 18);
  EXPECT_EQ(bar->TrackHeight, 18);
  EXPECT_EQ(bar->size(), QSize(10, 150));
}

TEST(Scroller, PaintsItsPicturesAndShowsNoThumbWhileMaxIsOne) {
  ScrollerOnHost on;
  TDrwScrllBar* bar = on.scroller->FBar;
  EXPECT_EQ(uitest::Probe(bar, 5, 5), 0xFF0000u);
  EXPECT_EQ(uitest::Probe(bar, 195, 5), 0x00FF00u);
  EXPECT_EQ(uitest::Probe(bar, 100, 2), 0x0000FFu);   // track picture, stretched along
  EXPECT_NE(uitest::Probe(bar, 100, 10), 0x0000FFu);  // but only as thick as it is
  EXPECT_EQ(uitest::Probe(bar, 12, 2), 0x0000FFu);    // Max 1: no thumb at the start

  int scrolled = 0;
  on.scroller->FOnScroll = [&](QObject* sender) {
    EXPECT_EQ(sender, bar);
    ++scrolled;
  };
  // A Max above 1 lets the thumb appear. The change is then passed on to FOnScroll with the inner
  // bar, not the scroller, as the sender.
  bar->Max = 100;
  bar->SetPosition(50);
  EXPECT_EQ(scrolled, 1);
  // Travel 157, start 10 + round(1.57 * 50) = 89.
  EXPECT_EQ(bar->GetTrackRect().left(), 89);
  EXPECT_EQ(uitest::Probe(bar, 95, 5), 0xFFFF00u);
  uitest::SaveShot(on.scroller, "scroller_horizontal");

  // The bottom picture is 12 wide, so its button spans 188 to 199 and the click at 195 steps by 1.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(195, 5));
  EXPECT_EQ(bar->Position(), 51);
  EXPECT_EQ(scrolled, 2);
}

}  // namespace
