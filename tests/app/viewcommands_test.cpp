// The view commands of the demo's layout in the program: larger type from the tool bar,
// larger pictures from its zoom box, the side bar collapsed by F9, the text view through a
// stylesheet, and reading aloud from the View menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/text_qt.h"
#include "shell/speechcontrol.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"
#include "ui/menuitem.h"

namespace {

using quilltest::Settle;

// Pixels of the image that are clearly darker than the page's white.
int Ink(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 160;
  return count;
}

// The lowest row of the image that holds ink.
int LastInkRow(const QImage& image) {
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) return y;
  return -1;
}

TQLMenuItem* MenuItem(QWidget& main, const QString& caption) {
  for (TQLMenuItem* item : main.findChildren<TQLMenuItem*>())
    if (item->text().remove('&') == caption) return item;
  return nullptr;
}

struct TViewRun {
  bool ready = false;
  int fontBefore = 0, fontAfter = 0;
  int inkBefore = 0, inkAfter = 0;
  int zoom = -1;
  int lastRowBefore = 0, lastRowAfter = 0;
  int sidebarBefore = 0, sidebarCollapsed = -1, sidebarRestored = 0;
  int browserLeftBefore = 0, browserLeftCollapsed = 0;
  bool textView = false;
  bool speechStarted = false;
  bool speechStopped = false;
  QImage before, fontShot, pictureShot, collapsedShot, textShot;
};

// The first page and its layout come however slow the machine (the test's time-out ends a fault).
bool PageReady(TQLBrowser* browser, const std::string& end) {
  quilltest::SettleUntil([&] {
    const std::string url = browser->GetURL();
    return url.size() >= end.size() && url.compare(url.size() - end.size(), end.size(), end) == 0 &&
           browser->WaitForLayout();
  });
  return true;
}

void RunViews(TFQLV1Main& main, TViewRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* sidebar = qobject_cast<QWidget*>(main.FindComponentByRef("NAME:sidebar"));
  auto* zoomIn = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:b_zoomin"));
  auto* zoomBox = qobject_cast<QComboBox*>(main.FindComponentByRef("NAME:picturezoom"));
  if (!browser || !sidebar || !zoomIn || !zoomBox || !PageReady(browser, "willkommen.qlx")) return;
  run.ready = true;
  run.before = main.grab().toImage();
  const QImage page = browser->grab().toImage();
  run.inkBefore = Ink(page);
  run.lastRowBefore = LastInkRow(page);
  run.fontBefore = browser->FFont.Size;

  // Two clicks on the larger-type button.
  zoomIn->DoClick();
  zoomIn->DoClick();
  browser->WaitForLayout();
  QApplication::processEvents();
  run.fontAfter = browser->FFont.Size;
  run.inkAfter = Ink(browser->grab().toImage());
  run.fontShot = main.grab().toImage();
  // Back to the old size, then the pictures at 200 percent.
  TQLMenuItem* smaller = MenuItem(main, QString::fromUtf8("Schrift kleiner"));
  if (smaller) {
    smaller->trigger();
    smaller->trigger();
  }
  browser->WaitForLayout();
  zoomBox->setCurrentIndex(zoomBox->findText("200 Prozent"));
  browser->WaitForLayout();
  QApplication::processEvents();
  run.zoom = browser->FPictureZoom;
  run.lastRowAfter = LastInkRow(browser->grab().toImage());
  run.pictureShot = main.grab().toImage();
  zoomBox->setCurrentIndex(0);
  browser->WaitForLayout();

  // F9 as the reader presses it: the side bar collapses, the page takes its room.
  run.sidebarBefore = sidebar->width();
  run.browserLeftBefore = browser->mapTo(&main, QPoint(0, 0)).x();
  auto f9 = [&] {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &main;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  };
  f9();
  run.sidebarCollapsed = sidebar->width();
  run.browserLeftCollapsed = browser->mapTo(&main, QPoint(0, 0)).x();
  browser->WaitForLayout();
  run.collapsedShot = main.grab().toImage();
  f9();
  run.sidebarRestored = sidebar->width();

  // The text view: the page through the demo's stylesheet.
  if (TQLMenuItem* text = MenuItem(main, "Textansicht")) {
    text->trigger();
    Settle([&] { return browser->FDocument && browser->WaitForLayout(); }, 3000);
    std::string shown;
    browser->GetDocumentMarkup(false, shown);
    run.textView = shown.find("Textansicht") != std::string::npos;
    run.textShot = main.grab().toImage();
  }

  // Reading aloud, and the same command again stops it.
  if (TQLMenuItem* speak = MenuItem(main, "Vorlesen")) {
    speak->trigger();
    run.speechStarted = main.SpeechControl() != nullptr;
    speak->trigger();
    run.speechStopped = main.SpeechControl() == nullptr;
  }
}

TEST(ProgramViewCommands, TypePicturesSideBarTextViewAndSpeech) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TViewRun run;
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunViews(main, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo lacks its browser, side bar, zoom button or zoom box";
  const QString dir = quilltest::ScreenshotDir();
  run.before.save(dir + "/program-view-before.png");
  run.fontShot.save(dir + "/program-view-font-larger.png");
  run.pictureShot.save(dir + "/program-view-pictures-200.png");
  run.collapsedShot.save(dir + "/program-view-sidebar-collapsed.png");
  if (!run.textShot.isNull()) run.textShot.save(dir + "/program-view-text-view.png");

  EXPECT_EQ(run.fontAfter, run.fontBefore + 2);
  EXPECT_GT(run.inkAfter, run.inkBefore * 11 / 10) << run.inkBefore << " " << run.inkAfter;
  EXPECT_EQ(run.zoom, 200);
  // The 48-point logo twice as high pushes the page's last line down.
  EXPECT_GE(run.lastRowAfter, run.lastRowBefore + 40) << run.lastRowBefore << " " << run.lastRowAfter;
  EXPECT_GT(run.sidebarBefore, 100);
  EXPECT_EQ(run.sidebarCollapsed, 0);
  EXPECT_LT(run.browserLeftCollapsed, run.browserLeftBefore - 100);
  EXPECT_EQ(run.sidebarRestored, run.sidebarBefore);
  EXPECT_TRUE(run.textView);
  EXPECT_TRUE(run.speechStarted);
  EXPECT_TRUE(run.speechStopped);
}

}  // namespace
