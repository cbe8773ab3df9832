/*
 * Checks a scroll pane that shows part of a larger content in its box, with standard bars or with
 * bars skinned by pictures. PaneOnHost puts a pane on a shown window and can give it four pictures
 * per orientation, which makes the pane swap a standard bar for a skinned one. SetContentExtent
 * turns the content size into ranges and shows or hides the bars; a change of a bar then sets the
 * pane's offset, and the offset moves the box's children. The fake table panel and mark strip
 * record what the pane tells them about the wheel and the offset.
 */
#include "ui/scrollpane.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "widgetfixtures.h"

namespace {

struct PaneOnHost {
  explicit PaneOnHost(QSize size, bool skinned) {
    host.resize(size.width() + 20, size.height() + 20);
    pane = new TQLScrollPane(&host, false);
    pane->setGeometry(0, 0, size.width(), size.height());
    if (skinned) {
      SkinVertical(4);
      SkinHorizontal(4);
    }
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // The count says how many of the four pictures to set, starting from the first on each call, so
  // a test can stop one short of the change to a skinned bar.
  void SkinVertical(int count) {
    if (count > 0) pane->SetVSBTop(uitest::Solid(18, 16, qRgb(255, 0, 0)).get());
    if (count > 1) pane->SetVSBBottom(uitest::Solid(18, 16, qRgb(0, 255, 0)).get());
    if (count > 2) pane->SetVSBBack(uitest::Solid(18, 8, qRgb(0, 0, 255)).get());
    if (count > 3) pane->SetVSBTrack(uitest::Solid(18, 20, qRgb(255, 255, 0)).get());
  }
  void SkinHorizontal(int count) {
    if (count > 0) pane->SetHSBTop(uitest::Solid(16, 18, qRgb(255, 0, 0)).get());
    if (count > 1) pane->SetHSBBottom(uitest::Solid(16, 18, qRgb(0, 255, 0)).get());
    if (count > 2) pane->SetHSBBack(uitest::Solid(8, 18, qRgb(0, 0, 255)).get());
    if (count > 3) pane->SetHSBTrack(uitest::Solid(20, 18, qRgb(255, 255, 0)).get());
  }
  // The delta goes in as an angle, where 120 is one notch and a negative value scrolls down. The
  // event is sent to the pane itself, so a child under the point hears of it only if the pane
  // passes it on.
  void Wheel(int delta, QPoint at = QPoint(20, 20)) {
    QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &event);
  }
  QWidget host;
  TQLScrollPane* pane;
};

class FakeTablePanel : public QWidget, public IScrollPaneTablePanel {
 public:
  FakeTablePanel(QWidget* parent, int top) : QWidget(parent), top_(top) {}
  int32_t LaidOutTop() const override { return top_; }
  // Counts the call whether or not the wheel is taken, so a test can tell a panel that declined
  // from one that was not asked.
  bool WheelScroll(Qt::KeyboardModifiers, int, QPoint) override {
    ++wheels;
    return takesWheel;
  }
  bool takesWheel = false;
  int wheels = 0;

 private:
  int top_;
};

class FakeMarkStrip : public QWidget, public IScrollPaneMarkStrip {
 public:
  using QWidget::QWidget;
  void SetScrollOffset(int32_t offset) override { this->offset = offset; }
  // Starts at a value that no test expects, so a 0 seen later proves that the pane has called
  // SetScrollOffset.
  int offset = -1;
};

TEST(ScrollPane, StartsWithStandardBarsAndAWhiteBox) {
  QWidget parent;
  auto* colouredParent = new TPanel(&parent);
  colouredParent->SetColor(0x00FF00);
  // The pane is a local with a parent that lives longer. It is destroyed first and takes itself
  // off that parent, so it is not deleted twice.
  TQLScrollPane pane(colouredParent, false);
  EXPECT_EQ(pane.objectName(), "TEST");
  EXPECT_EQ(pane.Color(), clWhite);
  // The parent's colour goes to FPaneColor and to the box, while the pane's own Color stays white.
  // Without a parent there is no colour to take over, so FPaneColor is white further down.
  EXPECT_EQ(pane.FPaneColor, 0x00FF00u);
  EXPECT_EQ(pane.FBox->Color(), 0x00FF00u);
  ASSERT_NE(pane.FStdVertBar, nullptr);
  ASSERT_NE(pane.FStdHorzBar, nullptr);
  EXPECT_EQ(pane.FVertBar, nullptr);
  EXPECT_TRUE(pane.FStdVertBar->isHidden());
  EXPECT_NE(pane.FCorner, nullptr);

  TQLScrollPane transparent(nullptr, true);
  EXPECT_EQ(transparent.FCorner, nullptr);
  EXPECT_EQ(transparent.FPaneColor, clWhite);
}

// The contents pane hands the focus to its tree this way: the tree takes the keys, its box
// (which takes no focus) must not take them away.
TEST(ScrollPane, SetFocusGoesToThePaneAndBoxThatCanTakeIt) {
  PaneOnHost on(QSize(200, 100), false);
  auto* other = new QLineEdit(&on.host);
  other->show();
  on.host.activateWindow();
  // hasFocus is false in an inactive window, so the checks below would mean nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&on.host));
  other->setFocus();
  on.pane->setFocusPolicy(Qt::NoFocus);
  on.pane->FBox->setFocusPolicy(Qt::NoFocus);
  on.pane->SetFocus();
  EXPECT_TRUE(other->hasFocus()) << "neither takes the focus";

  on.pane->setFocusPolicy(Qt::StrongFocus);
  on.pane->SetFocus();
  EXPECT_TRUE(on.pane->hasFocus());

  // When both can take the focus, it ends up in the box.
  on.pane->FBox->setFocusPolicy(Qt::StrongFocus);
  on.pane->SetFocus();
  EXPECT_TRUE(on.pane->FBox->hasFocus());

  other->setFocus();
  on.pane->hide();
  on.pane->SetFocus();
  EXPECT_TRUE(other->hasFocus()) << "a hidden pane takes nothing";
}

TEST(ScrollPane, TheFourthPictureOfAnOrientationSwitchesToASkinnedBar) {
  PaneOnHost on(QSize(300, 200), false);
  on.SkinVertical(3);
  EXPECT_NE(on.pane->FStdVertBar, nullptr);
  EXPECT_EQ(on.pane->FVertBar, nullptr);
  // Sets the first three again and then the fourth, at which FStdVertBar becomes null and FVertBar
  // takes over.
  on.SkinVertical(4);
  EXPECT_EQ(on.pane->FStdVertBar, nullptr);
  ASSERT_NE(on.pane->FVertBar, nullptr);
  EXPECT_EQ(on.pane->FVertBar->Kind, osbVertical);
  EXPECT_EQ(on.pane->FVertBar->DrawStyle, osbOwnerDraw);
  EXPECT_EQ(on.pane->FVertBar->TButtonHeight, 16);
  EXPECT_EQ(on.pane->FVertBar->BButtonHeight, 16);
  // No content extent has been given yet, and a Max of 1 is also what the bars get when nothing
  // needs scrolling.
  EXPECT_EQ(on.pane->FVertBar->Max, 1);
  EXPECT_NE(on.pane->FStdHorzBar, nullptr);  // the other orientation keeps its own

  // A null picture changes nothing but builds again; the skinned bar stays the one.
  TDrwScrllBar* bar = on.pane->FVertBar;
  on.pane->SetVSBTop(nullptr);
  EXPECT_EQ(on.pane->FVertBar, bar);
}

TEST(ScrollPane, SkinnedExtentsSetRangesAndVisibility) {
  // The skinned range is the part of the content outside the pane plus an allowance for the other
  // bar, added even though that bar stays hidden: 1000 - 200 + 18 = 818 and 500 - 300 + 36 = 236.
  // Content that just fits gives 1.
  struct Case {
    QSize content;
    int vMax, hMax;
    bool vVisible, hVisible, corner;
  } cases[] = {
      {{300, 1000}, 818, 1, true, false, true},  // 800 + the horizontal bar's 18
      {{500, 200}, 1, 236, false, true, true},   // 200 + twice the vertical bar's 18
      {{300, 200}, 1, 1, false, false, false},   // exactly the box
      {{10, 10}, 1, 1, false, false, false},
  };
  for (const Case& c : cases) {
    PaneOnHost on(QSize(300, 200), true);
    on.pane->SetContentExtent(c.content.width(), c.content.height());
    TDrwScrllBar* v = on.pane->FVertBar;
    TDrwScrllBar* h = on.pane->FHorzBar;
    EXPECT_EQ(v->Max, c.vMax) << c.content.width() << "x" << c.content.height();
    EXPECT_EQ(h->Max, c.hMax);
    EXPECT_EQ(!v->isHidden(), c.vVisible);
    EXPECT_EQ(!h->isHidden(), c.hVisible);
    EXPECT_EQ(!on.pane->FCorner->isHidden(), c.corner);
    if (c.vVisible) {
      EXPECT_EQ(v->LargeChange, 200);
    } else {
      // A bar that is hidden goes back to 0, so content that fits is shown from its edge.
      EXPECT_EQ(v->Position(), 0);
    }
    if (!c.hVisible) { EXPECT_EQ(h->Position(), 0); }
  }
}

TEST(ScrollPane, SkinnedBarsSitBesideTheBoxAndPaintThePictures) {
  PaneOnHost on(QSize(300, 200), true);
  on.pane->SetContentExtent(600, 1000);
  TDrwScrllBar* v = on.pane->FVertBar;
  TDrwScrllBar* h = on.pane->FHorzBar;
  // Each bar is as thick as its pictures, 18, and is shortened by the other one to leave the
  // corner free: 300 - 18 = 282 and 200 - 18 = 182.
  EXPECT_EQ(v->geometry(), QRect(282, 0, 18, 182));
  EXPECT_EQ(h->geometry(), QRect(0, 182, 282, 18));
  EXPECT_EQ(on.pane->FBox->geometry(), QRect(0, 0, 282, 182));
  EXPECT_EQ(on.pane->FCorner->geometry(), QRect(282, 182, 18, 18));
  EXPECT_EQ(v->TrackHeight, 20);
  EXPECT_EQ(h->TrackHeight, 20);

  // Halfway along, the thumb is clear of both buttons and of y 20, so each probe of the vertical
  // bar meets a single picture.
  v->SetPosition(v->Max / 2);
  const QRect thumb = v->GetTrackRect();
  EXPECT_EQ(uitest::Probe(v, 9, 8), 0xFF0000u);
  EXPECT_EQ(uitest::Probe(v, 9, 175), 0x00FF00u);
  EXPECT_EQ(uitest::Probe(v, 9, thumb.top() + 5), 0xFFFF00u);
  EXPECT_EQ(uitest::Probe(v, 9, 20), 0x0000FFu);
  // Back and thumb colours both pass, since the point is only that the horizontal bar paints its
  // own pictures.
  EXPECT_EQ(uitest::Probe(h, 100, 9) == 0x0000FFu || uitest::Probe(h, 100, 9) == 0xFFFF00u, true);
  uitest::SaveShot(on.pane, "scrollpane_skinned");
}

TEST(ScrollPane, BarChangesScrollTheBoxChildren) {
  PaneOnHost on(QSize(300, 200), true);
  auto* child = new QWidget(on.pane->FBox);
  child->setGeometry(10, 300, 50, 20);
  child->show();
  on.pane->SetContentExtent(300, 1000);
  on.pane->FVertBar->SetPosition(100);
  EXPECT_EQ(on.pane->FVertOffset, 100);
  EXPECT_EQ(on.pane->FVertPosition, 100);
  EXPECT_EQ(child->y(), 200);
  // Without a horizontal bar the vertical one is 200 high and its bottom button starts at 184. One
  // click takes the position from 100 to 101, and the child moves up by the same pixel.
  QTest::mouseClick(on.pane->FVertBar, Qt::LeftButton, Qt::NoModifier, QPoint(9, 190));  // bottom button
  EXPECT_EQ(child->y(), 199);
  on.pane->FVertBar->SetPosition(0);
  EXPECT_EQ(child->y(), 300);

  // The tree view paints with the offset itself: its children stay.
  on.pane->FScrollChildren = false;
  // The offset goes on following the bar; only the moving of the children stops.
  on.pane->FVertBar->SetPosition(50);
  EXPECT_EQ(on.pane->FVertOffset, 50);
  EXPECT_EQ(child->y(), 300);
}

TEST(ScrollPane, WheelStepsThreeSmallChangesPerNotch) {
  PaneOnHost on(QSize(300, 200), true);
  on.pane->SetContentExtent(300, 1000);
  TDrwScrllBar* v = on.pane->FVertBar;
  v->SetPosition(10);
  on.Wheel(120);
  EXPECT_EQ(v->Position(), 7);
  // A step of 3 from 1 would give -2 and is held at 0. In the same way 817 + 3 is held at 818, the
  // Max that results from 1000 - 200 + 18.
  v->SetPosition(1);
  on.Wheel(120);
  EXPECT_EQ(v->Position(), 0);
  on.Wheel(-120);
  EXPECT_EQ(v->Position(), 3);
  v->SetPosition(817);
  on.Wheel(-120);
  EXPECT_EQ(v->Position(), 818);
  // Fine wheels count once a notch is full; one message of any size is one step.
  v->SetPosition(100);
  // The first half notch is remembered and moves nothing; the second completes it and moves the
  // bar by 3.
  on.Wheel(-60);
  EXPECT_EQ(v->Position(), 100);
  on.Wheel(-60);
  EXPECT_EQ(v->Position(), 103);
  // Ten notches in a single message still make one step, from 103 to 106.
  EXPECT_TRUE(ScrollPaneMouseWheel(on.pane, Qt::NoModifier, -1200, QPoint(5, 5)));
  EXPECT_EQ(v->Position(), 106);
}

TEST(ScrollPane, ATablePanelUnderTheMouseGetsTheWheelFirst) {
  PaneOnHost on(QSize(300, 200), true);
  auto* table = new FakeTablePanel(on.pane->FBox, 0);
  table->setGeometry(0, 0, 100, 100);
  table->show();
  on.pane->SetContentExtent(300, 1000);
  TDrwScrllBar* v = on.pane->FVertBar;
  v->SetPosition(10);
  // The panel's answer decides: true ends the matter and the bar stays at 10, while false hands
  // the wheel back to the pane, which steps to 13.
  table->takesWheel = true;
  on.Wheel(-120, QPoint(50, 50));
  EXPECT_EQ(table->wheels, 1);
  EXPECT_EQ(v->Position(), 10);
  table->takesWheel = false;
  on.Wheel(-120, QPoint(50, 50));
  EXPECT_EQ(table->wheels, 2);
  EXPECT_EQ(v->Position(), 13);
  on.Wheel(-120, QPoint(200, 150));  // not over the table
  EXPECT_EQ(table->wheels, 2);
}

TEST(ScrollPane, EmbeddedControlsShowOnlyInsideTheVisibleWindow) {
  PaneOnHost on(QSize(300, 518), true);  // a box 500 high beside the horizontal bar's room
  on.pane->FEmbeddedMode = true;
  auto* table = new FakeTablePanel(on.pane->FBox, 2000);
  table->setGeometry(0, 2000, 200, 300);
  table->show();
  auto* strip = new FakeMarkStrip(on.pane->FBox);
  strip->setGeometry(290, 0, 4, 500);
  auto* paintBox = new TPaintBox(on.pane->FBox);
  paintBox->setGeometry(0, 0, 280, 3000);
  // No call registers the table or the strip; the pane finds them among the box's children. Only
  // the table gets an entry in FEmbedded, from its top at 2000 to 2000 + 300.
  on.pane->SetContentExtent(300, 3000);
  ASSERT_EQ(on.pane->FEmbedded.size(), 1u);
  EXPECT_EQ(on.pane->FEmbedded[0].Top, 2000);
  EXPECT_EQ(on.pane->FEmbedded[0].Bottom, 2300);
  EXPECT_EQ(on.pane->FMarkStrip, strip);

  TDrwScrllBar* v = on.pane->FVertBar;
  v->SetPosition(0);
  EXPECT_TRUE(table->isHidden());
  EXPECT_EQ(strip->offset, 0);
  // The visible part now runs from 1600 to about 2100 and meets the table at 2000 to 2300, so the
  // table is shown at 2000 - 1600 = 400. At position 0 it lies below the visible part, and at 2400
  // above it.
  v->SetPosition(1600);
  EXPECT_FALSE(table->isHidden());
  EXPECT_EQ(table->y(), 400);
  EXPECT_EQ(strip->offset, 1600);
  v->SetPosition(2400);
  EXPECT_TRUE(table->isHidden());
}

TEST(ScrollPane, ChildControlAtCountsEdgesAndSkipsPaintBoxes) {
  QWidget container;
  auto* paintBox = new TPaintBox(&container);
  paintBox->setGeometry(0, 0, 100, 100);
  auto* first = new QWidget(&container);
  first->setGeometry(10, 10, 20, 20);
  auto* second = new QWidget(&container);
  second->setGeometry(25, 25, 20, 20);
  // Only the paint box lies under this point, and it does not count as a control.
  EXPECT_EQ(TQLScrollPane::ChildControlAt(&container, QPoint(5, 5)), nullptr);
  EXPECT_EQ(TQLScrollPane::ChildControlAt(&container, QPoint(10, 10)), first);
  // The last pixel of first is 29, but its edge at 10 + 20 = 30 still counts. The point is inside
  // second as well, and the earlier child wins.
  EXPECT_EQ(TQLScrollPane::ChildControlAt(&container, QPoint(30, 30)), first);  // right and bottom edges too
  EXPECT_EQ(TQLScrollPane::ChildControlAt(&container, QPoint(31, 31)), second);
  EXPECT_EQ(TQLScrollPane::ChildControlAt(nullptr, QPoint(1, 1)), nullptr);
}

TEST(ScrollPane, StandardBarsFollowTheContent) {
  PaneOnHost on(QSize(300, 200), false);
  on.pane->SetContentExtent(200, 100);
  EXPECT_TRUE(on.pane->FStdVertBar->isHidden());
  EXPECT_TRUE(on.pane->FStdHorzBar->isHidden());
  EXPECT_TRUE(on.pane->FCorner->isHidden());

  on.pane->SetContentExtent(250, 1000);
  TScrollBar* v = on.pane->FStdVertBar;
  EXPECT_FALSE(v->isHidden());
  EXPECT_TRUE(on.pane->FStdHorzBar->isHidden());
  // A standard bar's Max is the whole content, with the visible 200 as its page, whereas a skinned
  // bar's Max covers only what is left to scroll.
  EXPECT_EQ(v->Max(), 1000);
  EXPECT_EQ(v->PageSize(), 200);
  EXPECT_EQ(v->LargeChange, 200);
  EXPECT_EQ(v->geometry(), QRect(300 - TScrollBar::SystemThickness, 0, TScrollBar::SystemThickness, 200));
  EXPECT_EQ(on.pane->FBox->width(), 300 - TScrollBar::SystemThickness);

  // The corner square shows with the one bar, but never over its end button.
  EXPECT_FALSE(on.pane->FCorner->isHidden());
  EXPECT_EQ(on.pane->childAt(300 - 8, 200 - 8), v);
  // The point lies on the bar's end button, 8 pixels in from the pane's corner. A corner square on
  // top would swallow the click and leave the position at 0.
  QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(8, 200 - 8));
  EXPECT_GT(v->Position(), 0);
  // Back to 0 before the child is placed, so that its y of 500 is its unscrolled top and 120
  // brings it to 380.
  v->SetPosition(0);

  auto* child = new QWidget(on.pane->FBox);
  child->setGeometry(0, 500, 10, 10);
  v->SetPosition(120);
  EXPECT_EQ(on.pane->FVertOffset, 120);
  EXPECT_EQ(child->y(), 380);
  EXPECT_EQ(on.pane->GetVertPosition(), 120);
  uitest::SaveShot(on.pane, "scrollpane_standard");
}

TEST(ScrollPane, AResizeKeepsThePositionsWithinTheRange) {
  PaneOnHost on(QSize(300, 200), true);
  on.pane->SetContentExtent(300, 1000);
  TDrwScrllBar* v = on.pane->FVertBar;
  v->SetPosition(300);
  int resizes = 0;
  on.pane->OnResize = [&](QObject*) { ++resizes; };
  on.pane->resize(300, 250);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(v->Position(), 300);
  EXPECT_EQ(v->height(), 250);
  EXPECT_EQ(on.pane->FVertOffset, 300);
  // Lowering Max by hand does not move the position; the resize applies it again and clamps it to
  // 120. Max is not worked out anew from the content here, or the 300 would still fit.
  v->Max = 120;
  on.pane->resize(300, 260);
  EXPECT_EQ(v->Position(), 120);
}

TEST(ScrollPane, InsideTheRegisterPaneEveryNewExtentStartsAtTheTop) {
  // The added interface is the one difference between the two kinds of parent, so it alone makes
  // the pane start over at each new extent.
  struct RegisterPane : QWidget, IRegisterPane {};
  for (bool inRegister : {false, true}) {
    QWidget host;
    host.resize(320, 220);
    QWidget* parent = inRegister ? new RegisterPane : new QWidget;
    // The host takes ownership of the parent and with it the pane, so nothing has to be deleted at
    // the end of a round.
    parent->setParent(&host);
    parent->setGeometry(0, 0, 300, 200);
    auto* pane = new TQLScrollPane(parent, false);
    pane->setGeometry(0, 0, 300, 200);
    pane->SetVSBTop(uitest::Solid(18, 16, qRgb(255, 0, 0)).get());
    pane->SetVSBBottom(uitest::Solid(18, 16, qRgb(0, 255, 0)).get());
    pane->SetVSBBack(uitest::Solid(18, 8, qRgb(0, 0, 255)).get());
    pane->SetVSBTrack(uitest::Solid(18, 20, qRgb(255, 255, 0)).get());
    pane->SetHSBTop(uitest::Solid(16, 18, qRgb(255, 0, 0)).get());
    pane->SetHSBBottom(uitest::Solid(16, 18, qRgb(0, 255, 0)).get());
    pane->SetHSBBack(uitest::Solid(8, 18, qRgb(0, 0, 255)).get());
    pane->SetHSBTrack(uitest::Solid(20, 18, qRgb(255, 255, 0)).get());
    host.show();
    pane->SetContentExtent(300, 1000);
    pane->FVertBar->SetPosition(200);
    // The old position of 200 would fit the longer range, and under a plain parent it is kept.
    // Under the register pane the bar, the offset and the stored position must go back to 0
    // together.
    pane->SetContentExtent(300, 1200);
    EXPECT_EQ(pane->FVertBar->Position(), inRegister ? 0 : 200);
    EXPECT_EQ(pane->FVertOffset, inRegister ? 0 : 200);
    EXPECT_EQ(pane->FVertPosition, inRegister ? 0 : 200);
  }
}

TEST(ScrollPane, AnOutsideBarTakesThePlaceOfThePanesOwn) {
  PaneOnHost on(QSize(300, 200), false);
  // Belongs to the host and sits just past the pane's right edge. The pane follows its changes
  // like those of a bar of its own, but a resize must leave its geometry alone.
  auto* outside = new TDrwScrllBar(&on.host);
  outside->Min = 0;
  outside->Max = 500;
  outside->setGeometry(300, 0, 18, 200);
  outside->show();
  on.pane->SetVertScrollBar(outside);
  EXPECT_EQ(on.pane->FStdVertBar, nullptr);
  EXPECT_TRUE(on.pane->FVertBarExternal);
  auto* child = new QWidget(on.pane->FBox);
  child->setGeometry(0, 100, 10, 10);
  outside->SetPosition(40);
  EXPECT_EQ(child->y(), 60);
  on.pane->resize(280, 200);
  EXPECT_EQ(outside->geometry(), QRect(300, 0, 18, 200));  // not placed by the pane
}

}  // namespace
