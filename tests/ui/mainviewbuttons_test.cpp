/*
 * Checks a bar of four buttons that step through a list of hits. Count and position together
 * decide which buttons are enabled, the glyph strips give the buttons and the bar their size, and
 * a click is passed on as an event of the bar. The hint texts come from a language object, with
 * built-in German texts for keys it lacks.
 */
#include "ui/mainviewbuttons.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "core/language.h"
#include "widgetfixtures.h"

namespace {

// A strip of five frames, each 20 pixels wide.
std::unique_ptr<TQLBitmap> Strip(int height) {
  QImage image(100, height, QImage::Format_RGB888);
  image.fill(qRgb(40, 120, 200));
  return uitest::Bitmap(image);
}

// Writes one digit per button in the order first, previous, next, last, so "0011" means that only
// the way forward is open.
std::string Enabled(const TQLMainviewButtons& bar) {
  std::string states;
  for (const TQLButton* button : {bar.FFirst, bar.FPrev, bar.FNext, bar.FLast}) states += button->ButtonEnabled() ? '1' : '0';
  return states;
}

TEST(MainviewButtons, PositionAndCountEnableTheButtons) {
  struct Case {
    int32_t count, position;
    const char* want;  // first, previous, next, last
  };
  const Case cases[] = {
      {5, 0, "0011"}, {5, 4, "1100"}, {5, 2, "1111"}, {1, 0, "0000"}, {0, 0, "0000"},
      {5, 7, "1100"},  // past the end counts as the end
      {5, -1, "1001"},  // a hit list shown before one of its entries: the ends only
      {2, 1, "1100"},
  };
  // One bar serves all cases, so a state left over from the case before would show up as a wrong
  // result.
  TQLMainviewButtons bar(nullptr, nullptr);
  for (const Case& c : cases) {
    bar.SetCount(c.count);
    bar.SetPosition(c.position);
    EXPECT_EQ(Enabled(bar), c.want) << c.count << " " << c.position;
  }
}

TEST(MainviewButtons, GlyphsLineTheButtonsUpAndSizeTheBar) {
  QWidget host;
  auto* bar = new TQLMainviewButtons(&host, nullptr);
  EXPECT_EQ(bar->height(), 1);
  EXPECT_EQ(bar->BorderWidth(), 1);
  const auto strip = Strip(24);
  // The glyphs are set out of order on purpose of the check below: positions must follow the role
  // of a button, not the order of the calls.
  bar->SetLastGlyph(strip.get());
  bar->SetFirstGlyph(strip.get());
  bar->SetPrevGlyph(strip.get());
  bar->SetNextGlyph(strip.get());
  // Five frames of 20 pixels: each button 20 wide; first, previous, next, last from the left.
  EXPECT_EQ(bar->FFirst->ImageCount(), 5);
  EXPECT_EQ(bar->FFirst->x(), 0);
  EXPECT_EQ(bar->FPrev->x(), 20);
  EXPECT_EQ(bar->FNext->x(), 40);
  EXPECT_EQ(bar->FLast->x(), 60);
  EXPECT_EQ(bar->size(), QSize(80, 24));
  // Fewer frames make wider buttons and a wider bar.
  bar->SetImageCount(4);
  // The same 100 pixels now hold four frames of 25, so the fourth button starts at 3 * 25 = 75.
  EXPECT_EQ(bar->FLast->x(), 75);
  EXPECT_EQ(bar->width(), 100);
}

TEST(MainviewButtons, ClicksFireTheirEventsWithTheBarAndHintsComeFromTheLanguage) {
  // Only the hint for the next button is defined here; the other three checked below are the
  // defaults.
  TQLLanguage language("", false, "[Quillarium7Q7]\r\nQL-Mainview_Next=Weiter\r\n", "QL");
  QWidget host;
  host.resize(200, 40);
  auto* bar = new TQLMainviewButtons(&host, &language);
  const auto strip = Strip(20);
  for (auto set : {&TQLMainviewButtons::SetFirstGlyph, &TQLMainviewButtons::SetPrevGlyph,
                   &TQLMainviewButtons::SetNextGlyph, &TQLMainviewButtons::SetLastGlyph})
    (bar->*set)(strip.get());
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(bar->FNext->toolTip(), "Weiter");
  EXPECT_EQ(bar->FLast->toolTip(), "Letzter Treffer");
  EXPECT_EQ(bar->FFirst->toolTip(), "1. Treffer");
  EXPECT_EQ(bar->FPrev->toolTip(), "Vorheriger Treffer");
  std::vector<std::string> fired;
  // The sender has to be the bar itself, not the button inside it that was clicked.
  bar->OnFirst = [&](QObject* sender) { fired.push_back(sender == bar ? "first" : "?"); };
  bar->OnPrev = [&](QObject* sender) { fired.push_back(sender == bar ? "prev" : "?"); };
  bar->OnNext = [&](QObject* sender) { fired.push_back(sender == bar ? "next" : "?"); };
  bar->OnLast = [&](QObject* sender) { fired.push_back(sender == bar ? "last" : "?"); };
  bar->SetCount(3);
  // The middle of three hits enables all four buttons, which the clicks below need.
  bar->SetPosition(1);
  for (TQLButton* button : {bar->FLast, bar->FFirst, bar->FNext, bar->FPrev}) QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(fired, (std::vector<std::string>{"last", "first", "next", "prev"}));
  // A disabled button does nothing.
  bar->SetPosition(0);
  // The first hit disables the previous button; the list is emptied so that the click alone could
  // fill it.
  fired.clear();
  QTest::mouseClick(bar->FPrev, Qt::LeftButton);
  EXPECT_TRUE(fired.empty());
  uitest::SaveShot(&host, "mainview-buttons");
}

}  // namespace
