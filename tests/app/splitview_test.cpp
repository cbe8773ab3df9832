// The split view in the program on the demo publication: the reading pane split by a click
// on its ruler and by the View menu's commands, a page opened in the browser clicked last,
// and back to one browser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "panes/splitview.h"
#include "platform/environment.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

// Sends both events straight to the widget, so the point is in its own coordinates and the
// handlers have run when this returns. The release names no held button, as Qt reports the state
// after the button went up.
void Click(QWidget* widget, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// Filled while the program runs and checked after it has ended, so it holds counts, strings and
// images but no pointers to widgets.
struct TSplitRun {
  bool ready = false;
  size_t byClick = 0, byColumns = 0, byRows = 0, afterReset = 0;
  std::vector<std::string> gridUrls;
  QImage gridShot;
  std::vector<std::string> urlsAfterSplit, urlsAfterOpen;
  bool clickedIsTarget = false;
  QImage splitShot, rowsShot;
};

// The addresses come in the order of Browsers(); the test relies on the first browser being at
// index 0.
std::vector<std::string> Urls(const TQLSplitPane& pane) {
  std::vector<std::string> urls;
  for (TQLBrowser* browser : pane.Browsers()) urls.push_back(browser->GetURL());
  return urls;
}

// Each step builds on the state the last one left, so their order matters. An early return leaves
// ready false, which the test checks before everything else.
void RunSplit(TFQLV1Main& main, TSplitRun& run) {
  auto* pane = dynamic_cast<TQLSplitPane*>(main.FindComponentByRef("NAME:readingsplit"));
  if (!pane) return;
  TQLBrowser* first = pane->FFirstBrowser;
  if (!Settle([&] { return !first->GetURL().empty() && first->WaitForLayout(); }, 3000)) return;
  run.ready = true;
  // A click in the middle of the ruler along the top.
  Click(pane->FColumnStrip, QPoint(pane->FColumnStrip->width() / 2, 7));
  // Counted without waiting: the click is handled synchronously, so the split has to be there at
  // once.
  run.byClick = pane->Browsers().size();
  // The result of this wait is not looked at; if the new browser stays behind, the comparison of
  // the addresses in the test shows it.
  Settle([&] {
    for (TQLBrowser* browser : pane->Browsers())
      if (browser->GetURL() != first->GetURL() || !browser->WaitForLayout()) return false;
    return true;
  }, 3000);
  run.urlsAfterSplit = Urls(*pane);
  // The reader clicks into the left browser and opens a chapter from the contents.
  Click(first, QPoint(40, 200));
  // Asked before the page is opened, so that a click that did not change the target can be told
  // from a page that went to the wrong browser.
  run.clickedIsTarget = main.FindBrowserTarget("") == first;
  main.OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "lesen.qlx");
  Settle([&] { return first->GetURL().find("lesen") != std::string::npos && first->WaitForLayout(); }, 3000);
  run.urlsAfterOpen = Urls(*pane);
  run.splitShot = main.grab().toImage();

  // Two positions cut the pane into three columns, so three browsers are expected.
  main.Actions().RunAction(&main, "func_setsplitpane(NAME:readingsplit^30,60^)");
  run.byColumns = pane->Browsers().size();
  // The column part is empty and one row position is given. Two browsers are expected; had the
  // three columns stayed, there would be six.
  main.Actions().RunAction(&main, "func_setsplitpane(NAME:readingsplit^^50)");
  run.byRows = pane->Browsers().size();
  Settle([&] { return pane->Browsers().back()->WaitForLayout() && !pane->Browsers().back()->GetURL().empty(); }, 3000);
  run.rowsShot = main.grab().toImage();
  main.Actions().RunAction(&main, "func_resetsplitpane(NAME:readingsplit)");
  QApplication::processEvents();
  run.afterReset = pane->Browsers().size();
  // Two by two from the rulers: every new browser shows the page.
  Click(pane->FColumnStrip, QPoint(pane->FColumnStrip->width() / 2, 7));
  // Unlike the two commands above, this click adds to the split already there: two columns times
  // two rows make four browsers.
  Click(pane->FRowStrip, QPoint(7, pane->FRowStrip->height() / 2));
  // Waits only until each browser shows some laid out page; whether it is the same page in all is
  // checked in the test.
  Settle([&] {
    for (TQLBrowser* browser : pane->Browsers())
      if (browser->GetURL().empty() || !browser->WaitForLayout()) return false;
    return true;
  }, 3000);
  run.gridUrls = Urls(*pane);
  run.gridShot = main.grab().toImage();
}

TEST(ProgramSplitView, TheReadingPaneSplitsByItsRulerAndTheViewMenu) {
  const std::string saved = plat::ProgramFolder();
  // The program folder is shared by the whole process, so it is set before the wiring starts and
  // put back before the first ASSERT, which would leave the test early.
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TSplitRun run;
  // The window is closed even when RunSplit gave up early, since RunQuillarium has to return for
  // the checks to run.
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunSplit(main, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo's reading pane is no split view";
  const QString dir = quilltest::ScreenshotDir();
  // Saved ahead of the checks below, so the pictures are there to look at when one of them fails.
  if (!run.splitShot.isNull()) run.splitShot.save(dir + "/program-split-columns.png");
  if (!run.rowsShot.isNull()) run.rowsShot.save(dir + "/program-split-rows.png");

  EXPECT_EQ(run.byClick, 2u);
  ASSERT_EQ(run.urlsAfterSplit.size(), 2u);
  EXPECT_EQ(run.urlsAfterSplit[0], run.urlsAfterSplit[1]);  // the same page twice
  EXPECT_TRUE(run.clickedIsTarget);
  // The size is asserted before the entries are indexed, since a missing browser would make the
  // access go past the end.
  ASSERT_EQ(run.urlsAfterOpen.size(), 2u);
  EXPECT_NE(run.urlsAfterOpen[0].find("lesen"), std::string::npos);
  EXPECT_EQ(run.urlsAfterOpen[1], run.urlsAfterSplit[1]);  // the other browser kept its page
  EXPECT_EQ(run.byColumns, 3u);
  EXPECT_EQ(run.byRows, 2u);  // each command starts afresh
  EXPECT_EQ(run.afterReset, 1u);
  ASSERT_EQ(run.gridUrls.size(), 4u);
  for (const std::string& url : run.gridUrls) EXPECT_EQ(url, run.gridUrls[0]);
  // Four empty addresses would pass the comparison above, so one of them is also checked for
  // content.
  EXPECT_FALSE(run.gridUrls[0].empty());
  if (!run.gridShot.isNull()) run.gridShot.save(dir + "/program-split-grid.png");
}

}  // namespace
