/*
 * Tests the image button, its bar and its popup variant by what they show and in which order their
 * handlers run. Strips are made of flat colours, one per frame, so the pixel at a button's centre
 * names the frame on show. Mouse input is sent straight to the widgets, and menus go to a
 * PopupRunner set by the test, so no menu waits for a user. What a runner sees is kept in local
 * variables and checked after the click.
 */
#include "ui/imagebutton.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "support/log_capture.h"
#include "ui/buttonbar.h"
#include "ui/popupbutton.h"
#include "ui/stdcontrols.h"
#include "widgetfixtures.h"

namespace {

// Normal red, disabled grey, pressed green, down blue, hover yellow.
constexpr QRgb kFrames[] = {qRgb(255, 0, 0), qRgb(128, 128, 128), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};

// Frames lie side by side from left to right, coloured by their index. The index goes straight
// into kFrames, so at most five frames can be asked for.
std::unique_ptr<TQLBitmap> Strip(int frames, int frameWidth = 20, int height = 20) {
  QImage image(frames * frameWidth, height, QImage::Format_RGB888);
  for (int k = 0; k < frames; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < frameWidth; ++x) image.setPixel(k * frameWidth + x, y, kFrames[k]);
  return uitest::Bitmap(image);
}

// One pixel is enough because a frame of Strip has the same colour all over.
uint32_t Shown(TQLButton* button) { return uitest::Probe(button, button->width() / 2, button->height() / 2); }
uint32_t Rgb(QRgb color) { return color & 0xFFFFFFu; }

// Sent with no button held, so it counts as hovering and not as dragging. No leave event goes to
// any other widget; a test that needs one sends it itself.
void Move(QWidget* target, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
}

// The window owns the buttons as their parent. The list merely points to them and is not updated
// when a button is deleted early, as one test does.
struct ButtonsOnHost {
  ButtonsOnHost() {
    host.resize(200, 60);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Places buttons 30 apart by the number made so far, whatever their parent: the second lands at
  // x 30 even inside a bar. The strip is freed once SetImage has returned.
  TQLButton* Add(int frames, QWidget* parent = nullptr) {
    auto* button = new TQLButton(parent ? parent : &host);
    button->SetImage(Strip(frames).get());
    button->SetImageCount(frames);
    button->move(30 * static_cast<int>(made.size()), 0);
    button->show();
    made.push_back(button);
    return button;
  }
  QWidget host;
  std::vector<TQLButton*> made;
};

TEST(ImageButton, FiveFrameStripShowsTheFrameOfEachState) {
  ButtonsOnHost on;
  TQLButton* b = on.Add(5);
  EXPECT_EQ(b->size(), QSize(20, 20));
  EXPECT_EQ(Shown(b), Rgb(kFrames[0]));
  EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);

  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // Frame order is normal, disabled, pressed, down, hover, so the button shows index 2 while held
  // and returns to 0 on release.
  EXPECT_TRUE(b->Pressed());
  EXPECT_EQ(Shown(b), Rgb(kFrames[2]));
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(Shown(b), Rgb(kFrames[0]));

  Move(b, QPoint(5, 5));
  EXPECT_TRUE(b->Hover());
  EXPECT_EQ(Shown(b), Rgb(kFrames[4]));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->Hover());
  EXPECT_EQ(Shown(b), Rgb(kFrames[0]));

  b->SetDown(true);
  EXPECT_EQ(Shown(b), Rgb(kFrames[3]));
  // Down is cleared first, so the grey frame that follows comes from disabling alone.
  b->SetDown(false);
  b->SetButtonEnabled(false);
  EXPECT_EQ(Shown(b), Rgb(kFrames[1]));
  EXPECT_NE(b->cursor().shape(), Qt::PointingHandCursor);

  // One button in each state side by side, for the screenshot.
  TQLButton* down = on.Add(5);
  down->SetDown(true);
  TQLButton* hover = on.Add(5);
  // Set directly, because no mouse move is needed for the picture. The next button is really held,
  // and its release waits until the screenshot is saved.
  hover->SetHover(true);
  TQLButton* pressed = on.Add(5);
  QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  TQLButton* normal = on.Add(5);
  EXPECT_EQ(Shown(down), Rgb(kFrames[3]));
  EXPECT_EQ(Shown(hover), Rgb(kFrames[4]));
  EXPECT_EQ(Shown(pressed), Rgb(kFrames[2]));
  EXPECT_EQ(Shown(normal), Rgb(kFrames[0]));
  uitest::SaveShot(&on.host, "imagebutton_states");
  QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

TEST(ImageButton, MissingFramesLeaveTheLastFrameShown) {
  ButtonsOnHost on;
  TQLButton* one = on.Add(1);
  one->SetDown(true);
  // Down would need frame 3 and disabled frame 1. A strip with a single frame has neither, so the
  // normal picture stays in both states.
  EXPECT_EQ(Shown(one), Rgb(kFrames[0]));
  one->SetDown(false);
  one->SetButtonEnabled(false);
  EXPECT_EQ(Shown(one), Rgb(kFrames[0]));

  // Four frames: no hover frame, and moving over it does not hover at all.
  TQLButton* four = on.Add(4);
  Move(four, QPoint(3, 3));
  EXPECT_FALSE(four->Hover());
  // Even when hover is forced on, there is no fifth frame to switch to, while down still finds its
  // own at index 3.
  four->SetHover(true);
  EXPECT_EQ(Shown(four), Rgb(kFrames[0]));
  four->SetDown(true);
  EXPECT_EQ(Shown(four), Rgb(kFrames[3]));

  // Three frames: a down button keeps what it showed.
  TQLButton* three = on.Add(3);
  three->SetDown(true);
  EXPECT_EQ(Shown(three), Rgb(kFrames[0]));
}

TEST(ImageButton, CaptionButtonWithoutStripIsSizedToItsCaption) {
  ButtonsOnHost on;
  auto* button = new TQLButton(&on.host);
  button->Color = 0xFFFFFF;
  button->SetCaption("OK");
  button->show();
  const QFontMetrics metrics(button->FCaptionFont);
  // The caption gets 2 pixels of room on each side, hence 4 more in both directions.
  EXPECT_EQ(button->size(), QSize(metrics.horizontalAdvance("OK") + 4, metrics.height() + 4));
  // The border is a single grey pixel wide: the corners are grey and (1, 1) already has the fill
  // colour.
  EXPECT_EQ(uitest::Probe(button, 0, 0), 0x808080u);
  EXPECT_EQ(uitest::Probe(button, button->width() - 1, button->height() - 1), 0x808080u);
  EXPECT_EQ(uitest::Probe(button, 1, 1), 0xFFFFFFu);
}

// Pixels of the picture in (about) the colour: anti-aliased text has a few exact ones.
int PixelsOf(const QImage& image, QRgb color) {
  // Alpha is masked off and the rest must match exactly, so blended edge pixels do not count.
  // Tests therefore ask for more than a handful instead of an exact number.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu)) ++count;
  return count;
}

// The caption takes its colour from the owning panel's font, or from its own setting.
TEST(ImageButton, TheCaptionIsDrawnInTheCaptionColour) {
  ButtonsOnHost on;
  auto* panel = new TPanel(&on.host);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  // The palette has to be in place before the button is made: the button's caption colour is
  // checked right after construction and already holds the panel's blue.
  panel->setPalette(palette);
  panel->setGeometry(0, 0, 200, 60);
  panel->show();
  auto* owned = new TQLButton(panel);
  auto* red = new TQLButton(&on.host);
  auto* plain = new TQLButton(&on.host);
  EXPECT_EQ(owned->FCaptionColor, 0xFF0000u);  // blue, as 0x00BBGGRR
  red->FCaptionColor = 0x0000FF;
  for (TQLButton* button : {owned, red, plain}) {
    button->Color = 0xFFFFFF;
    QFont font = button->FCaptionFont;
    // Large letters have strokes wide enough to contain pixels of the pure colour, which PixelsOf
    // depends on.
    font.setPixelSize(20);
    button->FCaptionFont = font;
    button->SetCaption("MW");
    button->show();
  }
  red->move(0, 30);
  plain->move(100, 30);
  EXPECT_GT(PixelsOf(owned->Picture(), qRgb(0, 0, 255)), 10);
  EXPECT_GT(PixelsOf(red->Picture(), qRgb(255, 0, 0)), 10);
  EXPECT_EQ(PixelsOf(red->Picture(), qRgb(0, 0, 255)), 0);
  EXPECT_EQ(PixelsOf(plain->Picture(), qRgb(255, 0, 0)) + PixelsOf(plain->Picture(), qRgb(0, 0, 255)), 0);
}

TEST(ImageButton, ClickRunsGroupHandlerThenCommandThenModalResult) {
  QDialog dialog;
  dialog.resize(100, 50);
  auto* panel = new TQLButtonBar(&dialog, false);
  auto* button = new TQLButton(panel);
  button->SetCaption("Abbrechen");
  button->FModalKind = mrCancel;
  std::vector<std::string> order;
  button->OnGroupClick = [&](QObject* sender) {
    EXPECT_EQ(sender, button);
    order.push_back("group");
  };
  button->OnClickAction = [&](QObject*) {
    // The result is still 0 while the command runs, so the modal result is applied after it.
    // Setting it is also what closes the dialog, as the checks below show.
    EXPECT_EQ(dialog.result(), 0);
    order.push_back("action");
  };
  dialog.show();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(order, (std::vector<std::string>{"group", "action"}));
  EXPECT_EQ(dialog.result(), mrCancel);
  EXPECT_FALSE(dialog.isVisible());

  // The other way to receive the result: the parent is no QDialog but implements IModalResultForm,
  // and the button finds it through that interface. DoClick works without the form ever being
  // shown.
  struct Form : QWidget, IModalResultForm {
    void SetModalResult(int r) override { result = r; }
    int result = 0;
  } form;
  auto* no = new TQLButton(&form);
  no->FModalKind = mrNo;
  no->DoClick();
  EXPECT_EQ(form.result, mrNo);
}

TEST(ImageButton, GroupButtonsKeepExactlyTheLastClickedDown) {
  ButtonsOnHost on;
  std::vector<TQLButton*> group = {on.Add(5), on.Add(5), on.Add(5)};
  // The main window's group handler.
  for (TQLButton* b : group) {
    b->FGroup = 1;
    // The handler puts the sender down and lifts the others, so a click on the third releases the
    // first. The list is captured by reference and outlives the clicks.
    b->OnGroupClick = [&group](QObject* sender) {
      for (TQLButton* other : group) other->SetDown(other == sender);
    };
  }
  QTest::mouseClick(group[0], Qt::LeftButton);
  QTest::mouseClick(group[2], Qt::LeftButton);
  EXPECT_EQ(Shown(group[0]), Rgb(kFrames[0]));
  EXPECT_EQ(Shown(group[1]), Rgb(kFrames[0]));
  EXPECT_EQ(Shown(group[2]), Rgb(kFrames[3]));
  // Without a group handler a button never stays down.
  TQLButton* single = on.Add(5);
  // Put down by hand first, so the check proves that the click lifts the button and not merely
  // that it was never down.
  single->SetDown(true);
  QTest::mouseClick(single, Qt::LeftButton);
  EXPECT_FALSE(single->Down());
}

TEST(ImageButton, ACommandMayFreeItsOwnButton) {
  ButtonsOnHost on;
  // QPointer turns null when its object is destroyed, which makes the deletion visible. The
  // command runs in the middle of the click, so nothing after it may touch the button's members.
  QPointer<TQLButton> b = on.Add(5);
  b->OnClickAction = [&b](QObject*) { delete b.data(); };
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b.isNull());
}

TEST(ImageButton, AFailingCommandIsLoggedAndTheButtonGoesOn) {
  quilltest::LogCapture log;
  ButtonsOnHost on;
  TQLButton* b = on.Add(5);
  // The object name appears in brackets in the log line, which tells apart buttons of the same
  // class.
  b->setObjectName("bDrucken");
  b->OnClickAction = [](QObject*) { throw std::runtime_error("kein Drucker"); };
  QTest::mouseClick(b, Qt::LeftButton);
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line.find("Exception in TQLButton (bDrucken):kein Drucker") != std::string::npos;
  EXPECT_TRUE(logged);
  // The exception must not cut short the end of the click: the pressed state is cleared and the
  // normal frame is back.
  EXPECT_FALSE(b->Pressed());
  EXPECT_EQ(Shown(b), Rgb(kFrames[0]));
}

TEST(ImageButton, TogglePairShowsOneButtonAtATime) {
  ButtonsOnHost on;
  TQLButton* a = on.Add(5);
  TQLButton* b = on.Add(5);
  // The link is needed in both directions: a click hides the clicked button and shows its partner,
  // and the second click has to find the way back.
  a->FTogglePartner = b;
  b->FTogglePartner = a;
  b->hide();
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->isHidden());
  EXPECT_FALSE(b->isHidden());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_FALSE(a->isHidden());
  EXPECT_TRUE(b->isHidden());
}

TEST(ImageButton, HoveringOneButtonOfABarClearsTheOthers) {
  ButtonsOnHost on;
  auto* bar = new TQLButtonBar(&on.host, false);
  bar->setGeometry(0, 25, 100, 20);
  bar->show();
  TQLButton* a = on.Add(5, bar);
  TQLButton* b = on.Add(5, bar);
  Move(a, QPoint(2, 2));
  EXPECT_TRUE(a->Hover());
  // The first button gets no leave event here, so its hover can only be cleared by the second one
  // taking over.
  Move(b, QPoint(2, 2));
  EXPECT_TRUE(b->Hover());
  EXPECT_FALSE(a->Hover());
}

TEST(ImageButton, DropDownMenuOpensAtTheLowerLeftWhilePressed) {
  ButtonsOnHost on;
  TQLButton* b = on.Add(5);
  b->FDropDownMenu = std::make_unique<QMenu>();
  QPoint shownAt;
  bool pressedWhileOpen = false;
  // Stands in for showing the menu. It notes the place and whether the button counts as pressed at
  // that moment, then returns as if the menu had been closed.
  b->PopupRunner = [&](QMenu*, QPoint at) {
    shownAt = at;
    pressedWhileOpen = b->Pressed();
  };
  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(shownAt, QPoint());  // no items: no menu
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

  b->FDropDownMenu->addAction("Eins");
  QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  // The button is 20 high, so (0, 20) is the point just below its left edge.
  EXPECT_EQ(shownAt, b->mapToGlobal(QPoint(0, 20)));
  EXPECT_TRUE(pressedWhileOpen);
  // Already up before the mouse is released: the pressed state ends when the menu returns, not
  // with the release.
  EXPECT_FALSE(b->Pressed());
  QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));

  // With DROPDOWN "auto" hovering opens it too.
  shownAt = QPoint();
  b->FDropOnHover = true;
  Move(b, QPoint(4, 4));
  EXPECT_EQ(shownAt, b->mapToGlobal(QPoint(0, 20)));
}

TEST(PopupButton, TheChosenItemsValueIsSetBeforeTheCommandRuns) {
  ButtonsOnHost on;
  auto* popup = new TQLBPopup(&on.host);
  popup->SetImage(Strip(5).get());
  popup->SetImageCount(5);
  popup->show();
  EXPECT_EQ(popup->AddItem("Erste &amp; beste|STRG+1", "1"), 0);
  EXPECT_EQ(popup->AddItem("Zweite", "2"), 1);
  EXPECT_EQ(popup->AddItem("Dritte", ""), 2);
  // The third item stays but has no value any more. Choosing it must give an empty value, not the
  // one left from the choice before.
  popup->FValues.Delete(2);  // fewer values than items
  int dropDowns = 0;
  popup->OnDropDown = [&](QObject*) { ++dropDowns; };
  std::string valueSeen;
  popup->OnItemClick = [&](QObject* sender) {
    EXPECT_EQ(sender, popup);
    valueSeen = popup->FValue;
  };
  // Receives the part of the item text after the bar. An empty sequence means no shortcut, as for
  // texts it does not know.
  popup->ShortcutOf = [](const std::string& text) {
    return text == "STRG+1" ? QKeySequence(Qt::CTRL | Qt::Key_1) : QKeySequence();
  };
  int choose = 1;
  QPoint shownAt;
  QStringList captions;
  popup->PopupRunner = [&](QMenu* menu, QPoint at) {
    shownAt = at;
    captions.clear();
    for (QAction* action : menu->actions()) captions << action->text();
    EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    // Triggering the action is what choosing the item does; it sets FValue first and then runs
    // OnItemClick, which reads it.
    menu->actions()[choose]->trigger();
  };
  QTest::mouseClick(popup, Qt::LeftButton);
  EXPECT_EQ(dropDowns, 1);
  // This menu opens at the lower right corner of the 20 by 20 button, where a plain button's
  // drop-down opens at the lower left.
  EXPECT_EQ(shownAt, popup->mapToGlobal(QPoint(20, 20)));
  // Each choice has a hot key; the first names one already (the character after its "&").
  EXPECT_EQ(captions, (QStringList{"Erste & beste", "&Zweite", "&Dritte"}));
  EXPECT_EQ(valueSeen, "2");
  choose = 2;
  QTest::mouseClick(popup, Qt::LeftButton);
  EXPECT_EQ(valueSeen, "");

  popup->ClearItems();
  shownAt = QPoint();
  QTest::mouseClick(popup, Qt::LeftButton);
  // OnDropDown runs on a click even with no items, so the count reaches 3, while the runner is not
  // called and the point stays unset.
  EXPECT_EQ(dropDowns, 3);
  EXPECT_EQ(shownAt, QPoint());
}

// A hot key for every caption without one: the first letter or digit no other caption
// uses, in the caption's order; "&&" is a plain "&".
TEST(PopupButton, EveryChoiceGetsAHotKeyOfItsOwn) {
  // Letters count without regard to case. T goes to the first caption, so the second takes i,
  // "Tipp" finds t and i used and takes p, and "tipps" is left with s. "&Alle" keeps its A, and
  // "!" has no letter or digit and stays as it is.
  const std::vector<QString> captions = {"Tipps zeigen", "Tipps verbergen", "&Alle", "2 Spalten",
                                         "Ende && Aus",  "Tipp",            "tipps", "!"};
  const std::vector<QString> expected = {"&Tipps zeigen", "T&ipps verbergen", "&Alle", "&2 Spalten",
                                         "&Ende && Aus",  "Ti&pp",            "tipp&s", "!"};
  EXPECT_EQ(WithAutomaticHotKeys(captions), expected);
  // A caption's own hot key is kept out of the others' reach, wherever it stands.
  EXPECT_EQ(WithAutomaticHotKeys({"Anfang", "&Aus"}), (std::vector<QString>{"A&nfang", "&Aus"}));

  ButtonsOnHost on;
  auto* popup = new TQLBPopup(&on.host);
  popup->SetCaption("Wahl");
  popup->show();
  popup->AddItem("Tipps zeigen", "1");
  popup->AddItem("Tipps verbergen", "");
  std::vector<QKeySequence> keys;
  QStringList hints;
  popup->PopupRunner = [&](QMenu* menu, QPoint) {
    for (QAction* action : menu->actions()) {
      // mnemonic turns the character after the "&" into Alt plus that key, so this checks that the
      // keys assigned above really reach the menu's actions.
      keys.push_back(QKeySequence::mnemonic(action->text()));
      hints << action->statusTip();
    }
  };
  QTest::mouseClick(popup, Qt::LeftButton);
  EXPECT_EQ(keys, (std::vector<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_T), QKeySequence(Qt::ALT | Qt::Key_I)}));
  EXPECT_EQ(hints, (QStringList{"Tipps zeigen", "Tipps verbergen"}));  // the hint is the caption as given
}

// The choices are drawn by the button: filled with its colour, the caption at the top
// left (entities as characters, no shortcut text), the chosen one drawn like the others.
TEST(PopupButton, DrawsItsChoicesInItsOwnColourWhetherChosenOrNot) {
  ButtonsOnHost on;
  auto* popup = new TQLBPopup(&on.host);
  popup->SetImage(Strip(5).get());
  popup->SetImageCount(5);
  popup->Color = 0x00FF00;  // green
  popup->show();
  popup->AddItem("Erste &amp; beste|STRG+1", "1");
  popup->AddItem("Zweite", "2");
  // Returns a key for any text, so the first item surely has a shortcut; otherwise its missing
  // shortcut text would prove nothing.
  popup->ShortcutOf = [](const std::string&) { return QKeySequence(Qt::CTRL | Qt::Key_1); };
  QImage shot;
  QRect first, second;
  popup->PopupRunner = [&](QMenu* menu, QPoint) {
    // Makes the second item the current one, which a style would normally highlight. The menu is
    // then sized before its rectangles are read, so that they match the picture.
    menu->setActiveAction(menu->actions()[1]);
    menu->adjustSize();
    first = menu->actionGeometry(menu->actions()[0]);
    second = menu->actionGeometry(menu->actions()[1]);
    shot = menu->grab().toImage();
    shot.save(quilltest::ScreenshotDir() + "/popup-button-menu.png");
  };
  QTest::mouseClick(popup, Qt::LeftButton);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(first.isValid() && second.isValid());
  const QRgb green = qRgb(0, 255, 0);
  // Counts the pixels that differ from pure green. The bottom and right of a QRect still belong to
  // it, hence the inclusive loops.
  auto countNot = [&](QRect area) {
    int other = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) != (green & 0xFFFFFF)) ++other;
    return other;
  };
  // Right of the captions each item is all green: no highlight on the chosen one and no
  // shortcut text on the first.
  for (const QRect& item : {first, second}) {
    // The last quarter of the item: with a width of 100 it runs from x 75 for 25 pixels.
    const QRect rest(item.left() + item.width() * 3 / 4, item.top(), item.width() / 4, item.height());
    EXPECT_EQ(countNot(rest), 0) << rest.x() << "," << rest.y();
  }
  // The captions themselves are drawn from the items' top left.
  const QRect start(first.left(), first.top(), std::min(30, first.width()), first.height());
  // Guards the check above: an item without any caption drawn would be all green too and would
  // pass it.
  EXPECT_GT(countNot(start), 0);
}

// The choices' captions take the caption colour, as the button's own caption does.
TEST(PopupButton, DrawsItsChoicesInTheCaptionColour) {
  ButtonsOnHost on;
  auto* popup = new TQLBPopup(&on.host);
  popup->SetCaption("Wahl");
  popup->Color = 0xFFFFFF;
  popup->FCaptionColor = 0x0000FF;  // red
  QFont font = popup->FCaptionFont;
  // Set on a copy and written back before the item is added, so the menu is built with the large
  // font and has pixels of pure red to count.
  font.setPixelSize(20);
  popup->FCaptionFont = font;
  popup->show();
  popup->AddItem("MWMW", "1");
  QImage shot;
  popup->PopupRunner = [&](QMenu* menu, QPoint) {
    menu->adjustSize();
    shot = menu->grab().toImage();
  };
  QTest::mouseClick(popup, Qt::LeftButton);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(PixelsOf(shot, qRgb(255, 0, 0)), 10);
}

}  // namespace
