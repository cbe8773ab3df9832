/*
 * Checks the flat combo box by single pixels and exact rectangles at a fixed size of 145 by 21. A
 * test builds a fresh box on a window, brings it into a state through setters or events sent by
 * hand, then probes or grabs it. Hover and focus therefore do not depend on where the real pointer
 * is or which window is active. Several tests also save enlarged pictures for people to look at;
 * those are not compared with anything.
 */
#include "ui/flatcombobox.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>

#include "combofixtures.h"
#include "widgetfixtures.h"

namespace {

using Flat = combotest::ComboOnWindow<TFlatComboBoxX>;

// A flat colour unlike every system colour, so the inner frame shows where it is.
constexpr TColor Mint = 0xD0F0C0;

// The alpha byte is cut off, so the value can be compared with a grabbed pixel masked the same
// way.
uint32_t Rgb(TColor color) { return ColorToQColor(color).rgb() & 0xFFFFFFu; }

void Enter(QWidget* control) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(control->mapToGlobal(QPoint(5, 5))));
  QApplication::sendEvent(control, &event);
}
void Leave(QWidget* control) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(control, &event);
}
// In the list style the box itself takes the focus events, otherwise its edit does. The event is
// delivered without moving Qt's real focus, so a test has to send the focus-out itself.
void Focus(TFlatComboBoxX* combo, bool in) {
  QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
  QWidget* target = combo->Style() == csDropDownList ? static_cast<QWidget*>(combo) : combo->Edit();
  QApplication::sendEvent(target, &event);
}

enum class State { Normal, Hot, Focused, Open, Disabled };
const char* Name(State s) {
  switch (s) {
    case State::Normal: return "normal";
    case State::Hot: return "hot";
    case State::Focused: return "focused";
    case State::Open: return "open";
    case State::Disabled: return "disabled";
  }
  return "";
}

// Brings a fresh box from Normal into the wanted state; nothing is undone here, so a box serves
// for one state.
void Enter(TFlatComboBoxX* combo, State state) {
  switch (state) {
    case State::Normal: break;
    case State::Hot: Enter(static_cast<QWidget*>(combo)); break;
    case State::Focused: Focus(combo, true); break;
    case State::Open: combo->DropDown(); break;
    case State::Disabled: combo->setEnabled(false); break;
  }
}

// --- The frame in its states ------------------------------------------------------------

TEST(FlatComboBoxFrame, PaintsFrameAndButtonInEachState) {
  // W = 145, H = 21, S = 17: arrow 5 wide, 3 high; its corner at (133, 9) closed, (134, 10)
  // open. The button's edges run at x 128 and 142; the hot frame at x 0 and y 19.
  const uint32_t face = Rgb(clBtnFace), light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow), text = Rgb(clBtnText),
                 mint = Rgb(Mint);
  // The table tells the states apart by these colours; with a palette where they coincide its rows
  // would prove nothing.
  ASSERT_NE(face, light);
  ASSERT_NE(face, dark);
  struct Case {
    State state;
    uint32_t hotLeft, hotBottom;       // (0, 10), (10, 19)
    uint32_t buttonLeft, buttonRight;  // (128, 10), (142, 10)
    uint32_t closedArrow, openArrow;   // (133, 9), (138, 10)
    uint32_t innerFrame, inside;       // (2, 10), (20, 10)
  };
  // Light left and dark right is a raised button, as for hot and focused; open swaps the two and
  // looks sunken. The open arrow sits one pixel right and down, so its top row covers x 134 to 138
  // at y 10: (138, 10) turns to text colour and (133, 9) back to face.
  const Case cases[] = {
      {State::Normal, face, face, light, light, text, face, mint, mint},
      {State::Hot, dark, light, light, dark, text, face, mint, mint},
      {State::Focused, dark, light, light, dark, text, face, mint, mint},
      {State::Open, face, face, dark, light, face, text, mint, mint},
      {State::Disabled, face, face, light, light, text, face, light, face},
  };
  // Five shots enlarged four times with gaps of 8 between them: 580 wide and 5 * 84 + 4 * 8 = 452
  // high.
  QImage sheet(145 * 4, 5 * 21 * 4 + 4 * 8, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.state));
    Flat t;
    t.combo->SetColor(Mint);
    Enter(t.combo, c.state);
    ASSERT_EQ(t.combo->size(), QSize(145, 21));
    const QImage shot = t.combo->grab().toImage();
    auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(at(0, 10), c.hotLeft);
    EXPECT_EQ(at(10, 19), c.hotBottom);
    EXPECT_EQ(at(128, 10), c.buttonLeft);
    EXPECT_EQ(at(142, 10), c.buttonRight);
    EXPECT_EQ(at(133, 9), c.closedArrow);
    EXPECT_EQ(at(138, 10), c.openArrow);
    EXPECT_EQ(at(130, 5), face);
    EXPECT_EQ(at(2, 10), c.innerFrame);
    EXPECT_EQ(at(20, 10), c.inside);
    uitest::SaveShot(t.combo, QString("flatcombobox_") + Name(c.state));
    // The target rectangle is four times the shot, so drawImage does the enlarging. Rows start 92
    // apart, the last at 368, ending exactly at 452.
    painter.drawImage(QRect(0, row * (21 * 4 + 8), 145 * 4, 21 * 4), shot);
    ++row;
  }
  painter.end();
  sheet.save(quilltest::ScreenshotDir() + "/flatcombobox_states_x4.png");
}

TEST(FlatComboBoxFrame, TheArrowIsFiveByThreeOnAHeightOf21) {
  Flat t;
  const QImage shot = t.combo->grab().toImage();
  const uint32_t text = Rgb(clBtnText);
  std::string rows;
  // The scanned area is one pixel larger than the arrow on each side, so an arrow that is shifted
  // or too big changes the pattern as well.
  for (int y = 8; y <= 12; ++y) {
    for (int x = 132; x <= 138; ++x) rows += (shot.pixel(x, y) & 0xFFFFFFu) == text ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            ".......\n"
            ".#####.\n"
            "..###..\n"
            "...#...\n"
            ".......\n");
}

TEST(FlatComboBoxFrame, TheEditSitsOnePixelLowerAndThreeShorterThanInTheExtendedBox) {
  Flat t;
  EXPECT_EQ(t.combo->FFrameWidth, 2);
  // A QRect made from two points includes both corners: x 3 to 125 and y 4 to 16, that is 123 by
  // 13.
  EXPECT_EQ(t.combo->Edit()->geometry(), QRect(QPoint(3, 4), QPoint(145 - 20, 21 - 5)));
}

// --- Hot tracking, focus and colour ------------------------------------------------------

TEST(FlatComboBoxStates, TheMouseRaisesTheButtonOfAnUnfocusedBoxOnlyWhileOver) {
  Flat t;
  const uint32_t light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow);
  // The button's right edge tells raised from flat: dark when raised, light when flat.
  auto right = [&] { return uitest::Probe(t.combo, 142, 10); };
  Enter(static_cast<QWidget*>(t.combo));
  EXPECT_TRUE(t.combo->FHot);
  EXPECT_EQ(right(), dark);
  Leave(t.combo);
  EXPECT_FALSE(t.combo->FHot);
  EXPECT_EQ(right(), light);
  Focus(t.combo, true);
  EXPECT_TRUE(t.combo->FFocused);
  // Focus alone keeps the button raised, so the mouse leaving a focused box must not flatten it;
  // it goes flat once the focus has gone too.
  Enter(static_cast<QWidget*>(t.combo));
  Leave(t.combo);
  EXPECT_EQ(right(), dark);
  Focus(t.combo, false);
  EXPECT_FALSE(t.combo->FFocused);
  EXPECT_EQ(right(), light);
}

TEST(FlatComboBoxStates, DisablingGreysTheBoxAndEnablingRestoresTheColourLastSet) {
  Flat t;
  EXPECT_EQ(t.combo->Color(), clWindow);
  t.combo->SetColor(Mint);
  // Color is the colour that was set, RealColor the one painted with. They differ while the box is
  // disabled, which is how the set colour survives the grey.
  EXPECT_EQ(t.combo->RealColor(), Mint);
  t.combo->setEnabled(false);
  EXPECT_EQ(t.combo->RealColor(), clBtnFace);
  EXPECT_EQ(uitest::Probe(t.combo, 20, 10), Rgb(clBtnFace));
  // A colour set while disabled waits for the enabling.
  t.combo->SetColor(0x80C0FF);
  EXPECT_EQ(t.combo->RealColor(), clBtnFace);
  EXPECT_EQ(t.combo->Color(), 0x80C0FFu);
  t.combo->setEnabled(true);
  EXPECT_EQ(t.combo->RealColor(), 0x80C0FFu);
  EXPECT_EQ(uitest::Probe(t.combo, 20, 10), Rgb(0x80C0FF));
  // The text colour reaches the edit and the list alike.
  t.combo->SetFontColor(clRed);
  EXPECT_EQ(t.combo->Edit()->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(t.combo->ListView()->FTextColor, clRed);
}

TEST(FlatComboBoxStates, AFocusedListStyleBoxPaintsItsFaceInTheHighlight) {
  Flat t;
  t.combo->SetColor(Mint);
  t.combo->SetStyle(csDropDownList);
  EXPECT_EQ(uitest::Probe(t.combo, 8, 10), Rgb(Mint));
  Focus(t.combo, true);
  // The highlight must fill the face right up to the frame, whose inner column is at x 2; hence
  // the second probe at x 3.
  EXPECT_EQ(uitest::Probe(t.combo, 8, 10), Rgb(clHighlight));
  EXPECT_EQ(uitest::Probe(t.combo, 3, 10), Rgb(clHighlight));
  // Selected after the checks, so that the saved picture has an item in it.
  t.combo->SetItemIndex(1);
  const QImage shot = t.combo->grab().toImage();
  shot.scaled(shot.size() * 4).save(quilltest::ScreenshotDir() + "/flatcombobox_list_style_focused_x4.png");
}

// --- The drop-down ------------------------------------------------------------------------

TEST(FlatComboBoxDropDown, FramesTheListWithARaisedEdge) {
  Flat t;
  t.combo->SetText("ba");
  t.combo->DropDown();
  QWidget* form = t.combo->DropDownForm();
  // The list starts 2 in from the left and top and leaves 2 on the right: 145 - 4 = 141. Its 7
  // rows make 70, and the form is 72 high, so the list reaches the bottom edge with no frame below
  // it.
  EXPECT_EQ(t.combo->ListView()->geometry(), QRect(2, 2, 141, 7 * combotest::RowHeight));
  EXPECT_EQ(form->size(), QSize(145, 7 * combotest::RowHeight + 2));
  const QImage shot = form->grab().toImage();
  auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; };
  // From outside to inside the left edge runs face, highlight and the right edge window frame,
  // shadow, which together look raised.
  EXPECT_EQ(at(0, 5), Rgb(clBtnFace));
  EXPECT_EQ(at(1, 5), Rgb(clBtnHighlight));
  EXPECT_EQ(at(5, 1), Rgb(clBtnHighlight));
  EXPECT_EQ(at(144, 5), Rgb(clWindowFrame));
  EXPECT_EQ(at(143, 5), Rgb(clBtnShadow));
  shot.save(quilltest::ScreenshotDir() + "/flatcombobox_dropdown.png");
  // Closed box and list stacked as they appear on screen: 21 + 72 = 93 rows before enlarging.
  QImage both(145, 21 + form->height(), QImage::Format_RGB32);
  QPainter painter(&both);
  painter.drawImage(0, 0, t.combo->grab().toImage());
  painter.drawImage(0, 21, shot);
  painter.end();
  both.scaled(both.size() * 3).save(quilltest::ScreenshotDir() + "/flatcombobox_open_x3.png");
}

}  // namespace
