#include "ui/markstrip.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "widgetfixtures.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF, kGrey = 0x808080, kWhite = 0xFFFFFF, kSilver = 0xC0C0C0;

// Two marks in column 1 and one in column 0, on a shown strip 200 pixels high.
struct StripOnHost {
  StripOnHost() {
    host.resize(60, 200);
    strip = new TQLVMarkToolbar(&host);
    strip->resize(0, 200);
    EXPECT_EQ(strip->width(), 0);
    first = strip->AddMark(1, 20, 40);
    second = strip->AddMark(1, 100, 120);
    zero = strip->AddMark(0, 30, 60);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  QWidget host;
  TQLVMarkToolbar* strip;
  TQLVMarkItem *first, *second, *zero;
};

TEST(MarkStrip, MarksShowGreyWhenCollapsedAndBlueInColumnsWhenExpanded) {
  StripOnHost on;
  TQLVMarkToolbar* strip = on.strip;
  EXPECT_EQ(strip->width(), 4);  // the first mark gives the strip its collapsed width
  EXPECT_EQ(strip->Columns().size(), 2u);
  EXPECT_EQ(on.first->Strip, strip);
  EXPECT_EQ(on.first->Column, 1);
  QImage collapsed = strip->grab().toImage();
  uitest::SaveShot(strip, "markstrip-collapsed");
  for (int y : {25, 45, 110}) EXPECT_EQ(collapsed.pixel(0, y) & 0xFFFFFF, kGrey) << y;
  EXPECT_EQ(collapsed.pixel(3, 110) & 0xFFFFFF, kGrey);
  EXPECT_EQ(collapsed.pixel(2, 80) & 0xFFFFFF, kWhite);

  strip->MouseEnter();
  EXPECT_TRUE(strip->Expanded());
  EXPECT_EQ(strip->width(), 20);
  QImage expanded = strip->grab().toImage();
  uitest::SaveShot(strip, "markstrip-expanded");
  const auto at = [&](int x, int y) { return expanded.pixel(x, y) & 0xFFFFFF; };
  // Column 1 from x 6 up to 10, column 0 from x 1 up to 5.
  for (int x = 6; x < 10; ++x) EXPECT_EQ(at(x, 25), kBlue) << x;
  EXPECT_EQ(at(5, 25), kSilver);
  EXPECT_EQ(at(10, 25), kSilver);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(at(x, 50), kBlue) << x;
  EXPECT_EQ(at(0, 50), kSilver);
  EXPECT_EQ(at(7, 110), kBlue);
  EXPECT_EQ(at(7, 80), kSilver);

  // Scrolled down 90 content pixels, the second mark of column 1 stands at 10 to 30.
  strip->SetScrollOffset(90);
  expanded = strip->grab().toImage();
  EXPECT_EQ(at(7, 15), kBlue);
  EXPECT_EQ(at(7, 35), kSilver);
}

TEST(MarkStrip, AClickHitsTheFirstMarkOfItsColumnUnderThePointer) {
  StripOnHost on;
  std::vector<TQLVMarkItem*> clicked;
  for (TQLVMarkItem* item : {on.first, on.second, on.zero})
    item->OnClick = [&](TQLVMarkToolbar* strip, TQLVMarkItem* hit) {
      EXPECT_EQ(strip, on.strip);
      clicked.push_back(hit);
    };
  struct Case {
    int x, y, offset;
    TQLVMarkItem* want;
  };
  const Case cases[] = {
      {3, 35, 0, on.zero},     // x 3 on the collapsed strip: column 0 only
      {3, 25, 0, nullptr},     // column 1's mark lies there, but x 3 is column 0
      {6, 20, 0, on.first},    // the edges count
      {10, 40, 0, on.first},   //
      {11, 30, 0, nullptr},    // right of column 1
      {7, 15, 90, on.second},  // scrolled
      {0, 40, 0, nullptr},     // left of column 0
  };
  for (const Case& c : cases) {
    clicked.clear();
    on.strip->SetScrollOffset(c.offset);
    on.strip->ClickMark(c.x, c.y);
    if (c.want) {
      ASSERT_EQ(clicked.size(), 1u) << c.x << "," << c.y;
      EXPECT_EQ(clicked[0], c.want) << c.x << "," << c.y;
    } else {
      EXPECT_TRUE(clicked.empty()) << c.x << "," << c.y;
    }
  }
  // The mouse released on the strip does the same.
  clicked.clear();
  on.strip->SetScrollOffset(0);
  QTest::mouseClick(on.strip, Qt::LeftButton, {}, QPoint(3, 50));
  EXPECT_EQ(clicked, std::vector<TQLVMarkItem*>{on.zero});
}

TEST(MarkStrip, ItCollapsesASecondAfterTheMouseLeftUnlessItCameBack) {
  StripOnHost on;
  TQLVMarkToolbar* strip = on.strip;
  EXPECT_EQ(strip->CollapseTimer()->interval(), 1000);
  strip->MouseEnter();
  strip->MouseLeave();
  EXPECT_TRUE(strip->CollapseTimer()->isActive());
  // Back within the second: the timer stops and the strip stays wide.
  QTest::qWait(300);
  strip->MouseEnter();
  EXPECT_FALSE(strip->CollapseTimer()->isActive());
  QTest::qWait(1200);
  EXPECT_TRUE(strip->Expanded());
  EXPECT_EQ(strip->width(), 20);
  // Gone for good: narrow again after the second.
  strip->MouseLeave();
  QElapsedTimer clock;
  clock.start();
  QTRY_VERIFY_WITH_TIMEOUT(!strip->Expanded(), 3000);
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_EQ(strip->width(), 4);
  EXPECT_FALSE(strip->CollapseTimer()->isActive());
}

TEST(MarkStrip, ClearingRemovesTheBarsButKeepsTheColumns) {
  StripOnHost on;
  on.strip->ClearMarks();
  EXPECT_EQ(on.strip->Columns().size(), 2u);
  EXPECT_TRUE(on.strip->Columns()[0].empty());
  EXPECT_EQ(on.strip->grab().toImage().pixel(1, 35) & 0xFFFFFF, kWhite);
  EXPECT_EQ(on.strip->AddMark(-1, 0, 10), nullptr);
}

}  // namespace
