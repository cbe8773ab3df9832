/*
 * Drives small input widgets with simulated keys, clicks and direct calls, then checks their
 * state, their events and, where they paint themselves, single pixels. Event members such as
 * OnDefault or OnShow are filled with lambdas that count calls or append a name to a list, so that
 * the number and the order of events can be compared. Widgets created with new hang on a host or
 * parent widget on the stack, which deletes them when the test ends. Several tests clear their
 * event list between steps, so the next comparison sees just the events of one action.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTabBar>
#include <QTest>

#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/menuitem.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"
#include "ui/tabs.h"
#include "widgetfixtures.h"

namespace {

// The count moves from 0 to 1 with Return and to 2 with Enter on the number pad; the key presses
// after that must leave it at 2.
TEST(SearchEdit, ReturnWithoutModifiersFiresTheDefaultCommand) {
  QWidget host;
  auto* edit = new TSEdit(&host);
  host.show();
  int fired = 0;
  edit->OnDefault = [&](QObject* sender) {
    EXPECT_EQ(sender, edit);
    ++fired;
  };
  QTest::keyClicks(edit, "Haftung");
  EXPECT_EQ(edit->text(), "Haftung");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(fired, 1);
  // Enter on the number pad arrives with KeypadModifier set, so the check for modifiers has to let
  // this one through.
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(fired, 2);
  QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_A);
  EXPECT_EQ(fired, 2);
  edit->OnDefault = nullptr;
  QTest::keyClick(edit, Qt::Key_Return);  // nothing bound: nothing happens
}

// A missing day or month becomes the lowest value, or the highest when the template holds the
// escaped less-than sign: "..2003" gives 01.01.2003 or 31.12.2003. A day too large for its month
// falls back to the last one, so 30.02.2100 gives 28.02.2100, as 2100 is no leap year.
TEST(DateField, CompletesPartlyTypedDates) {
  struct Case {
    const char* typed;
    const char* templateText;
    // Stands in for a year that is missing or has two digits: "05.03." with 2004 gives 20040305.
    int currentYear;
    // Year, month and day without separators, or empty when no date can be formed.
    const char* result;
    const char* shown;
  } cases[] = {
      {"05.03.", "", 2004, "20040305", "05.03.2004"},
      {"1.2.2026", "", 2010, "20260201", "01.02.2026"},  // one-digit parts keep their places
      {"..2003", "&lt;", 1999, "20031231", "31.12.2003"},
      {"..2003", "", 1999, "20030101", "01.01.2003"},
      {"31.02.2003", "", 2010, "20030228", "28.02.2003"},
      {"29.02.2004", "", 2003, "20040229", "29.02.2004"},
      {"30.02.2100", "", 2010, "21000228", "28.02.2100"},
      {"01.01.03", "", 2010, "20100101", "01.01.2010"},  // a two-digit year is ignored
      {"45.13.", "", 2010, "20101231", "31.12.2010"},    // parts are kept in range
      {"", "&lt;", 2010, "", ""},
      {"01.01.0000", "", 2010, "", "01.01.0000"},  // no valid year: the text stays
  };
  for (const Case& c : cases) {
    QWidget host;
    auto* date = new TSDate(&host);
    // The year comes from a callback, so the expected dates do not depend on the day the test
    // runs.
    date->CurrentYear = [&c] { return c.currentYear; };
    date->FSearchTemplate = c.templateText;
    date->SetDateText(c.typed);
    // GetDate has to run before the text is read: SetDateText alone leaves a partial date as it
    // is, and the completed text checked below appears through this call.
    EXPECT_EQ(date->GetDate(), c.result) << c.typed;
    // An empty field holds only the separators of its mask.
    const QString shown = date->text() == ".." ? QString() : date->text();
    EXPECT_EQ(shown.toStdString(), c.shown) << c.typed;
  }
}

TEST(DateField, LeavingTheFieldCompletesItUnlessAnExitCommandIsBound) {
  QWidget host;
  auto* date = new TSDate(&host);
  auto* other = new QLineEdit(&host);
  date->CurrentYear = [] { return 2004; };
  host.show();
  // Qt gives keyboard focus to a widget only in the active window; without this the focus changes
  // below would not reach the field.
  QApplication::setActiveWindow(&host);
  date->setFocus();
  // Typed without dots: the mask puts the digits in their places, and the year is added when the
  // focus leaves.
  QTest::keyClicks(date, "0503");
  other->setFocus();
  EXPECT_EQ(date->text(), "05.03.2004");

  int exits = 0;
  // With a handler bound, leaving the field calls it and the automatic completion does not take
  // place, so the text below still lacks its year.
  date->OnExit = [&](QObject*) { ++exits; };
  date->SetDateText("0704");
  date->setFocus();
  other->setFocus();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(date->text(), "07.04.");
}

TEST(ComboBox, KeepsAValuePerItem) {
  TQLComboBox combo(nullptr);
  // The literal is split because a hex escape takes in as many hex digits as follow, and the c of
  // "cher" is one. The byte 0xFC is ü in a single-byte code page, so AddItem has to convert the
  // caption to Unicode. It returns the index of the new item.
  EXPECT_EQ(combo.AddItem("Alle B\xFC"
                          "cher",
                          "*"),
            0);
  EXPECT_EQ(combo.AddItem("Gesetze", "g"), 1);
  EXPECT_EQ(combo.itemText(0), QString::fromUtf8("Alle Bücher"));
  ASSERT_EQ(combo.FValues.Count(), 2);
  EXPECT_EQ(combo.FValues[1], "g");
}

// Codes are handed out in the order of the items: the first AddValue belongs to item 0, the second
// to item 1. The items must therefore exist first, and a surplus code leaves FNextCodeIndex at 3.
TEST(RadioGroup, ShortcutCodesSelectItems) {
  QWidget host;
  auto* group = new TQLRadioGroup(&host);
  group->setGeometry(0, 0, 200, 120);
  group->SetCaption("Suche in");
  for (const char* caption : {"Titel", "Text", "Stichwort"}) group->AddItem(caption);
  int clicks = 0;
  group->OnClick = [&](QObject*) { ++clicks; };
  host.show();
  group->AddValue(0x4054);  // Ctrl+T
  group->AddValue(0x4058);
  group->AddValue(0x4053);
  group->AddValue(0x4041);  // one code more than items: ignored
  EXPECT_EQ(group->FNextCodeIndex, 3);
  EXPECT_EQ(group->ItemCode(2), 0x4053);

  group->SelectValue(0x4058);
  EXPECT_EQ(group->ItemIndex(), 1);
  // An unknown code keeps the selection instead of clearing it.
  group->SelectValue(0x1234);  // no item carries it
  EXPECT_EQ(group->ItemIndex(), 1);

  auto buttons = group->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_TRUE(buttons[1]->isChecked());
  // Five pixels from the left edge, at half height, the click lands on the round indicator of the
  // button.
  QTest::mouseClick(buttons[2], Qt::LeftButton, Qt::NoModifier, QPoint(5, buttons[2]->height() / 2));
  EXPECT_EQ(group->ItemIndex(), 2);
  // One click event in total: the selections made through SelectValue above did not fire OnClick.
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(buttons[1]->isChecked());
  uitest::SaveShot(group, "radiogroup");
}

TEST(RadioGroup, FramesInTheShadowColourUnlessFlat) {
  QWidget host;
  auto* group = new TQLRadioGroup(&host);
  group->setGeometry(0, 0, 120, 60);
  host.show();
  // The top line of the frame runs through the middle of the caption's height, so the probe points
  // follow from the font. With a height of 16 they are (0, 18) on the left line and (60, 7) on the
  // top line.
  const int h = QFontMetrics(group->font()).height();
  const uint32_t shadow = QColorToColor(ColorToQColor(clBtnShadow));
  // Swaps red and blue, since the colour value holds red in its lowest byte and the probed pixel
  // holds it in the highest: 0x332211 becomes 0x112233.
  const uint32_t shadowRgb = ((shadow & 0xFF) << 16) | (shadow & 0xFF00) | ((shadow >> 16) & 0xFF);
  EXPECT_EQ(uitest::Probe(group, 0, h / 2 + 10), shadowRgb);
  EXPECT_EQ(uitest::Probe(group, 60, h / 2 - 1), shadowRgb);
  group->FFrame = false;
  EXPECT_NE(uitest::Probe(group, 0, h / 2 + 10), shadowRgb);
}

TEST(Tabs, SheetsReportShowAndHideAndFlatPagesLoseTheFrame) {
  QWidget host;
  auto* tabs = new TQLTab(&host);
  tabs->resize(200, 100);
  auto* first = new TQLSheet(tabs);
  auto* second = new TQLSheet(tabs);
  std::vector<std::string> events;
  first->OnShow = [&](QObject*) { events.push_back("show 1"); };
  first->OnHide = [&](QObject*) { events.push_back("hide 1"); };
  second->OnShow = [&](QObject*) { events.push_back("show 2"); };
  EXPECT_EQ(tabs->AddSheet(first, "Suche"), 0);
  EXPECT_EQ(tabs->AddSheet(second, "Optionen"), 1);
  host.show();
  // Drops whatever adding the sheets and showing the host has logged.
  events.clear();
  tabs->setCurrentIndex(1);
  EXPECT_EQ(events, (std::vector<std::string>{"hide 1", "show 2"}));
  EXPECT_FALSE(tabs->documentMode());
  tabs->SetFlat(true);
  EXPECT_TRUE(tabs->documentMode());
  // Flat is taken back first, so that the document mode checked next can come only from the
  // transparent setting.
  tabs->SetFlat(false);
  tabs->SetTransparent(true);
  EXPECT_TRUE(tabs->documentMode());
}

// The control can show no page; its sheet hears of it, and a click on the tab that still
// looks chosen, or on another one, brings a page back with the control's own events.
TEST(Tabs, ShowNoPageUntilATabIsChosen) {
  QWidget host;
  auto* tabs = new TQLTab(&host);
  tabs->resize(200, 100);
  auto* first = new TQLSheet(tabs);
  auto* second = new TQLSheet(tabs);
  std::vector<std::string> events;
  first->OnShow = [&](QObject*) { events.push_back("show 1"); };
  first->OnHide = [&](QObject*) { events.push_back("hide 1"); };
  second->OnShow = [&](QObject*) { events.push_back("show 2"); };
  second->OnHide = [&](QObject*) { events.push_back("hide 2"); };
  tabs->OnChanging = [&](QObject*) { events.push_back("changing"); };
  tabs->OnChange = [&](QObject*) { events.push_back("change"); };
  tabs->AddSheet(first, "Suche");
  tabs->AddSheet(second, "Optionen");
  host.show();
  events.clear();

  // Kept as the reference picture: the bar must differ from it while no page is shown and match it
  // again once the first tab is chosen.
  const QImage firstChosen = tabs->tabBar()->grab().toImage();
  // SetActivePage tells the sheet but fires neither OnChanging nor OnChange, in contrast to
  // ChangePage further down.
  tabs->SetActivePage(nullptr);
  EXPECT_EQ(tabs->ActivePage(), nullptr);
  EXPECT_EQ(ShownPage(tabs), nullptr);
  // No tab looks chosen now.
  const QImage none = tabs->tabBar()->grab().toImage();
  none.save(quilltest::ScreenshotDir() + "/tabs-no-page.png");
  EXPECT_NE(none, firstChosen);
  EXPECT_FALSE(first->isVisible());
  tabs->SetActivePage(nullptr);  // already none: nothing more
  EXPECT_EQ(events, (std::vector<std::string>{"hide 1"}));

  events.clear();
  const QRect chosen = tabs->tabBar()->tabRect(0);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, chosen.center());
  EXPECT_EQ(tabs->ActivePage(), first);
  EXPECT_TRUE(first->isVisible());
  // No hide event comes first, because no sheet was showing before the click.
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change", "show 1"}));
  EXPECT_EQ(tabs->tabBar()->grab().toImage(), firstChosen);

  tabs->SetActivePage(nullptr);
  events.clear();
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  EXPECT_EQ(tabs->ActivePage(), second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change", "show 2"}));

  // The reader's change and the program's evented one: the old sheet's hide event first,
  // the new sheet's show event last, after the control's own.
  events.clear();
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
  EXPECT_EQ(tabs->ActivePage(), first);
  EXPECT_EQ(events, (std::vector<std::string>{"hide 2", "changing", "change", "show 1"}));
  events.clear();
  tabs->ChangePage(second);
  EXPECT_EQ(tabs->ActivePage(), second);
  EXPECT_EQ(events, (std::vector<std::string>{"hide 1", "changing", "change", "show 2"}));
  events.clear();
  // Must add no event: the list compared below starts with the hide event of the call that
  // follows.
  tabs->ChangePage(second);  // shown already
  tabs->ChangePage(nullptr);
  EXPECT_EQ(tabs->ActivePage(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"hide 2", "changing", "change"}));
  // Brings a page back, so that the stranger sheet below has a selection it could wrongly replace.
  tabs->ChangePage(second);

  // A sheet of another control is no page of this one.
  TQLTab other(nullptr);
  auto* stranger = new TQLSheet(&other);
  other.AddSheet(stranger, "Fremd");
  tabs->SetActivePage(stranger);
  EXPECT_EQ(tabs->ActivePage(), second);
}

TEST(CheckBoxAndLabel, HoldTheirValuesAndShowTextPlain) {
  TSCheckBox box(nullptr);
  box.FYesValue = "1";
  box.FNoValue = "0";
  box.setChecked(true);
  EXPECT_TRUE(box.isChecked());
  TSLabel label(nullptr);
  // Qt's default text format would detect the tags and show bold text; as plain text they stay
  // visible.
  label.setText("<b>fett</b>");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(PicturedMenuItem, DrawsTheFrameOfItsStateWithoutCaption) {
  // Frames in red, grey, green, blue, yellow.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(128, 128, 128), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
  // Builds a picture of frames side by side, each 30 by 16 pixels in a colour of its own, so one
  // pixel tells which frame was drawn.
  auto strip = [&](int frames) {
    QImage image(frames * 30, 16, QImage::Format_RGB888);
    for (int k = 0; k < frames; ++k)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 30; ++x) image.setPixel(k * 30 + x, y, colours[k]);
    return uitest::Bitmap(image);
  };
  // Frame 0 is the normal state, 1 disabled, 3 checked and 4 selected, with checked winning over
  // selected. A strip of four frames has no selected frame and falls back to 0, while a missing
  // checked or disabled frame leaves the item undrawn.
  struct Case {
    int frames;
    bool enabled, checked, selected;
    int expectedFrame;  // -1: nothing drawn
  } cases[] = {
      {5, true, false, false, 0},  {5, true, false, true, 4},    {5, true, true, true, 3},
      {5, false, false, false, 1}, {4, true, false, true, 0},    {4, true, true, false, 3},
      {3, true, true, false, -1},  {1, false, false, false, -1}, {1, true, false, false, 0},
  };
  for (const Case& c : cases) {
    TQLMenuItem item(nullptr);
    // The bitmap is a temporary that dies at the end of this statement, so the item cannot go on
    // using the pointer afterwards.
    item.SetBitmap(strip(c.frames).get());
    item.SetImageCount(c.frames);
    // Has to be set for the checked state to count: an action that is not checkable never reports
    // itself as checked.
    item.setCheckable(true);
    item.setChecked(c.checked);
    item.setEnabled(c.enabled);
    QImage canvas(40, 20, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
      // The inner scope ends the painter before the canvas is read.
      QPainter painter(&canvas);
      item.DrawItem(painter, QRect(2, 2, 36, 16), c.selected);
    }
    const uint32_t expected = c.expectedFrame < 0 ? 0u : colours[c.expectedFrame] & 0xFFFFFFu;
    EXPECT_EQ(canvas.pixel(10, 10) & 0xFFFFFF, expected) << c.frames << c.enabled << c.checked << c.selected;
    // This pixel lies outside the rectangle that starts at (2, 2), so it must stay black whatever
    // is drawn.
    EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0u);
  }
  TQLMenuItem measured(nullptr);
  int w = 0;
  int h = 0;
  measured.MeasureItem(w, h);
  EXPECT_EQ(w, 0);  // no picture: nothing measured
  measured.SetBitmap(strip(5).get());
  measured.SetImageCount(5);
  measured.MeasureItem(w, h);
  // One frame is 150 / 5 = 30 pixels wide, and the item reports 12 less.
  EXPECT_EQ(w, 30 - 12);
  EXPECT_EQ(h, 16);
  measured.SetImageCount(0);
  measured.MeasureItem(w, h);
  // With no frame count the whole strip of 150 pixels is the width, and the 12 are not taken off.
  EXPECT_EQ(w, 150);
}

TEST(PicturedMenuItem, ClickingItsFaceInAMenuChoosesIt) {
  QImage image(60, 16, QImage::Format_RGB888);
  image.fill(Qt::darkCyan);
  QMenu menu;
  auto* item = new TQLMenuItem(&menu);
  item->SetBitmap(uitest::Bitmap(image).get());
  item->SetImageCount(2);
  menu.addAction(item);
  int chosen = 0;
  QObject::connect(item, &QAction::triggered, [&] { ++chosen; });
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QWidget* face = nullptr;
  // The face is recognised by its minimum width, one frame of the two: 60 / 2 = 30.
  for (QWidget* child : menu.findChildren<QWidget*>())
    if (child->minimumWidth() == 30) face = child;
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->minimumSize(), QSize(30, 16));
  QTest::mouseClick(face, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(menu.isVisible());
}

}  // namespace
