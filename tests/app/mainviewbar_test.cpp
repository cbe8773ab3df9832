// The main view's paging bar in the program on the demo publication: a search's hits shown
// as the overview in the reading pane, then paged through with the bar, one page at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"
#include "ui/mainviewbuttons.h"

namespace {

using quilltest::Settle;
using quilltest::Click;

// One snapshot of the reading pane and the bar, taken by record after a click. The position starts
// at -2, which no check expects, so a step that was never recorded cannot pass as the first entry.
struct TStep {
  std::string url;
  int32_t position = -2;
  bool barShown = false;
  std::string enabled;  // first, previous, next, last
};

// Filled by RunPaging while the window is open and checked once the program has ended. The
// snapshots are also used during the run: the url of one step is what the wait after the next
// click compares against.
struct TPagingRun {
  bool ready = false;
  bool hiddenAtStart = false;
  int32_t hits = 0;
  TStep overview, next, nextAgain, last, prevDisabled, first;
  std::vector<std::string> entries;
  // Stays -1 when the view has no document, so the check for zero screens fails then instead of
  // passing unseen.
  int32_t overviewScreens = -1;
  std::string overviewText;
  QImage overviewShot, nextShot, lastShot;
};

// Gives one digit per button in the order first, previous, next, last. At the first entry this is
// "0011", at the last "1100", and in between "1111".
std::string Enabled(const TQLMainviewButtons& bar) {
  std::string states;
  for (const TQLButton* button : {bar.FFirst, bar.FPrev, bar.FNext, bar.FLast}) states += button->ButtonEnabled() ? '1' : '0';
  return states;
}

void RunPaging(TFQLV1Main& main, TPagingRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* box = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
  auto* overviewButton = qobject_cast<QWidget*>(main.FindComponentByRef("NAME:b_overview"));
  auto* bar = dynamic_cast<TQLMainviewButtons*>(main.FindComponentByRef("NAME:mainviewbar"));
  if (!browser || !box || !overviewButton || !bar) return;
  if (!Settle([&] { return !browser->GetURL().empty(); }, 3000)) return;
  run.ready = true;
  run.hiddenAtStart = !bar->isVisible();

  main.ActivatePageOf(box);
  box->setText("Seite");
  // sendEvent delivers at once and does not take ownership, so both events can live on the stack
  // and are handled before the wait begins.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  QApplication::sendEvent(box, &release);
  // The search counts as done when the welcome page has left the pane and the new page is laid
  // out. The result of the wait is not checked here; a search that never arrives shows in the
  // later expectations.
  Settle([&] { return browser->GetURL().find("willkommen") == std::string::npos && browser->WaitForLayout(); }, 3000);

  const auto record = [&](TStep& step) {
    // Pending events run first, so that the bar's state belongs to the page now shown.
    QApplication::processEvents();
    step.url = browser->GetURL();
    step.position = bar->Position();
    step.barShown = bar->isVisible();
    step.enabled = Enabled(*bar);
  };
  // Takes the address from before the click and waits for another one. If the address does not
  // change, the wait runs to its limit and the steps go on, leaving the verdict to the recorded
  // values.
  const auto waitForPage = [&](const std::string& before) {
    Settle([&] { return browser->GetURL() != before && browser->WaitForLayout(); }, 3000);
  };

  // The overview of all hits in the reading pane, on one page: the bar shows, at the start
  // of the list.
  main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "100");
  // The option must be set before this click, because the overview is to hold up to 100 hits on
  // one page for the text and screen checks below.
  Click(overviewButton);
  Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 3000);
  record(run.overview);
  run.hits = bar->Count();
  if (browser->FResultList)
    for (int i = 0; i < browser->FResultList->Count(); ++i) run.entries.push_back((*browser->FResultList)[i]);
  if (browser->FDocument) {
    run.overviewScreens = 0;
    for (const tQLXDomNode* node : browser->FDocument->Flatten()) {
      // The comparison adds 1 for a screen element and 0 for any other node.
      run.overviewScreens += node->Kind == nkElement && node->Code == QLX_SCREEN;
      // Each text node is followed by a space, so a phrase the test looks for must lie within a
      // single node.
      if (node->Kind == nkText) run.overviewText += node->Text + " ";
    }
  }
  run.overviewShot = main.grab().toImage();

  // From here the bar goes through positions 0, 1, 2, the last entry and back to 0.
  Click(bar->FNext);
  waitForPage(run.overview.url);
  record(run.next);
  run.nextShot = main.grab().toImage();
  Click(bar->FNext);
  waitForPage(run.next.url);
  record(run.nextAgain);
  Click(bar->FLast);
  waitForPage(run.nextAgain.url);
  record(run.last);
  run.lastShot = main.grab().toImage();
  Click(bar->FFirst);
  waitForPage(run.last.url);
  record(run.first);
  // At the first entry the previous button does nothing.
  Click(bar->FPrev);
  // No page change is expected, so there is nothing to wait for; a wrongly accepted click still
  // gets its queued events handled before the snapshot.
  QApplication::processEvents();
  record(run.prevDisabled);
  main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "10");
}

TEST(ProgramMainView, TheOverviewOfASearchPagesThroughItsHitsWithTheBar) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TPagingRun run;
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunPaging(main, run);
    // Closing the window lets RunQuillarium return, also when RunPaging gave up early.
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo lacks the search box, the overview button or the main-view bar";
  const QString dir = quilltest::ScreenshotDir();
  if (!run.overviewShot.isNull()) run.overviewShot.save(dir + "/program-mainview-overview.png");
  if (!run.nextShot.isNull()) run.nextShot.save(dir + "/program-mainview-next.png");
  if (!run.lastShot.isNull()) run.lastShot.save(dir + "/program-mainview-last.png");

  EXPECT_TRUE(run.hiddenAtStart);
  // Two steps forward need at least three hits. With exactly 3, position 2 is already the last
  // entry, and the click on the last button leaves the page as it is.
  ASSERT_GT(run.hits, 2);
  EXPECT_EQ(static_cast<int32_t>(run.entries.size()), run.hits);
  EXPECT_EQ(run.overview.url, "overview.qls");
  EXPECT_TRUE(run.overview.barShown);
  EXPECT_EQ(run.overview.position, 0);
  EXPECT_EQ(run.overview.enabled, "0011");
  // A hit page with a screen of its own shows its reading pane's content in the overview;
  // its screen would take the overview's place and its top strip is no content.
  EXPECT_EQ(run.overviewScreens, 0);
  EXPECT_NE(run.overviewText.find("Einzelne Teile der Grafik"), std::string::npos);
  EXPECT_EQ(run.overviewText.find("Gedruckte Ausgabe"), std::string::npos);
  EXPECT_NE(run.overviewText.find("links das Inhaltsverzeichnis"), std::string::npos) << "pages without a screen";
  // Each step opens the next hit's page, the bar standing on its entry.
  EXPECT_EQ(run.next.position, 1);
  EXPECT_NE(run.next.url.find(".qlx"), std::string::npos) << run.next.url;
  EXPECT_EQ(run.next.enabled, "1111");
  EXPECT_EQ(run.nextAgain.position, 2);
  EXPECT_NE(run.nextAgain.url, run.next.url);
  EXPECT_EQ(run.last.position, run.hits - 1);
  EXPECT_EQ(run.last.enabled, "1100");
  EXPECT_EQ(run.first.position, 0);
  EXPECT_EQ(run.first.enabled, "0011");
  EXPECT_EQ(run.prevDisabled.position, 0);
  // The same address as before the click shows that the page stayed too, not just the bar's
  // position.
  EXPECT_EQ(run.prevDisabled.url, run.first.url);
  EXPECT_TRUE(run.last.barShown);
}

}  // namespace
