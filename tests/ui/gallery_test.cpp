// One window with the widgets together, as a reader would meet them, saved for people to
// look at; the checks are on where the pieces sit.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/text_qt.h"
#include "ui/buttonbar.h"
#include "ui/checkbox.h"
#include "ui/imagebutton.h"
#include "ui/radiogroup.h"
#include "ui/scroller.h"
#include "ui/scrollpane.h"
#include "ui/searchedit.h"
#include "widgetfixtures.h"

namespace {

// A soft vertical gradient with a darker rim: the kind of skin a layout brings.
std::unique_ptr<TQLBitmap> Skin(int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool rim = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      // Integer steps from 235 at the top down by almost 40: at height 60, row 57 gives 235 - 38 =
      // 197. The rim covers the outer two pixels on each side.
      const int shade = 235 - y * 40 / height;
      image.setPixel(x, y, rim ? qRgb(90, 110, 140) : qRgb(shade - 20, shade - 8, shade));
    }
  }
  return uitest::Bitmap(image);
}

// Five frames of a round button: normal, disabled, pressed, down, hover.
std::unique_ptr<TQLBitmap> ButtonStrip() {
  const QColor faces[] = {QColor(70, 120, 190), QColor(170, 170, 170), QColor(40, 80, 140), QColor(30, 60, 110),
                          QColor(100, 150, 220)};
  QImage image(5 * 24, 24, QImage::Format_RGB888);
  // Magenta is the key colour for the corners around the circles. It reads the same in RGB and BGR
  // order, so the fill here and the TransparentColor below agree.
  image.fill(QColor(255, 0, 255));
  QPainter painter(&image);
  // Smoothed edges would mix magenta into the circle's rim; such pixels no longer equal the key
  // colour and would stay visible as a fringe.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int k = 0; k < 5; ++k) {
    painter.setBrush(faces[k]);
    painter.setPen(Qt::NoPen);
    // A circle of 20 in a frame of 24 leaves 2 free on each side, so neighbouring frames do not
    // touch.
    painter.drawEllipse(k * 24 + 2, 2, 20, 20);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon({QPoint(k * 24 + 9, 7), QPoint(k * 24 + 17, 12), QPoint(k * 24 + 9, 17)}));
  }
  // Ends the drawing before the image is turned into a bitmap; the painter itself lives on until
  // the function returns.
  painter.end();
  auto strip = uitest::Bitmap(image);
  strip->Transparent = true;
  strip->TransparentColor = 0xFF00FF;
  return strip;
}

TEST(WidgetGallery, AWindowOfSkinnedPanelsButtonsAndScrollingContent) {
  QWidget window;
  window.resize(480, 320);
  auto* backdrop = new TQLPanel(&window, false);
  // The bitmap is a temporary and is freed at the end of this statement, as are the scroller's
  // bitmaps further down.
  backdrop->SetBackground(Skin(60, 60).get());
  SetAlign(backdrop, TAlign::alClient);

  auto* bar = new TQLButtonBar(backdrop, true);
  bar->setGeometry(0, 0, 480, 32);
  bar->show();
  SetAlign(bar, TAlign::alTop);
  auto strip = ButtonStrip();
  for (int i = 0; i < 4; ++i) {
    auto* button = new TQLButton(bar);
    button->SetImage(strip.get());
    button->SetImageCount(5);
    // Frames are 24 wide, so steps of 28 leave gaps of 4: x 6, 34, 62 and 90. A y of 4 centres
    // them in the bar's 32 rows.
    button->move(6 + i * 28, 4);
    button->show();
    if (i == 1) button->SetDown(true);
    if (i == 3) button->SetButtonEnabled(false);
  }

  auto* pane = new TQLScrollPane(backdrop, false);
  pane->setGeometry(10, 40, 280, 220);
  pane->SetPaneColor(0xF8F8F8);
  auto* text = new TSLabel(pane->FBox);
  text->setText(plat::ToQString("Inhalt, der l\xE4nger ist als der Bereich: die Leiste erscheint."));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(8, 8, 240, 600);
  // Higher than the pane's 220 but narrower than its 280, so the vertical bar has to appear and
  // the horizontal one must not.
  pane->SetContentExtent(250, 600);

  auto* scroller = new TQLScroller(backdrop, false);
  scroller->SetHorizontal(true);
  scroller->SetTopBitmap(uitest::Solid(14, 14, qRgb(90, 110, 140)).get());
  scroller->SetBottomBitmap(uitest::Solid(14, 14, qRgb(90, 110, 140)).get());
  scroller->SetBackBitmap(uitest::Solid(4, 14, qRgb(210, 220, 235)).get());
  scroller->SetTrackBitmap(uitest::Solid(30, 14, qRgb(70, 120, 190)).get());
  scroller->setGeometry(10, 270, 280, 14);
  // The range comes first, so that 3 lies inside it when the position is set.
  scroller->FBar->Max = 10;
  scroller->FBar->SetPosition(3);

  auto* group = new TQLRadioGroup(backdrop);
  group->setGeometry(300, 40, 170, 100);
  group->SetCaption("Suche in");
  for (const char* caption : {"Titel", "Volltext", "Stichwort"}) group->AddItem(caption);
  group->SetItemIndex(1);

  auto* date = new TSDate(backdrop);
  date->setGeometry(300, 150, 120, 24);
  date->SetDateText("05.03.2004");
  auto* check = new TSCheckBox(backdrop);
  check->setText("Nur Gesetze");
  check->setGeometry(300, 184, 160, 24);
  check->setChecked(true);

  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The backdrop never got a geometry of its own; its client alignment alone makes it fill the
  // window.
  EXPECT_EQ(backdrop->geometry(), QRect(0, 0, 480, 320));
  EXPECT_EQ(bar->geometry(), QRect(1, 1, 478, 32));  // inside the backdrop's bevel
  // isHidden reports the bar's own flag, whatever the state of its parents.
  EXPECT_FALSE(pane->FStdVertBar->isHidden());
  EXPECT_TRUE(pane->FStdHorzBar->isHidden());
  uitest::SaveShot(&window, "widget_gallery");
}

}  // namespace
