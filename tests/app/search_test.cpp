// The search as a reader uses it in the program on the demo publication: a query typed into
// the search box and run with Return, the hit list, the first hit's page with its words
// marked, the moves between the hits of the page and between the results, and the overview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/wiring.h"
#include "browser/browser.h"
#include "browser/objectwindows.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

// The demo's mark ground (the browser's MARKBGCOLOR).
constexpr QRgb kMarkGround = qRgb(0xFF, 0xE1, 0x4D);

int CountColour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

struct TSearchRun {
  bool ready = false;
  std::string pagesLabel;
  std::string selected, firstUrl, terms, nextUrl, overviewUrl;
  int32_t pageHits = 0, hitAfterNext = -1;
  bool hitBarShown = false, overviewView = false, jumpShown = false, navigatorFirstCurrent = false;
  int navigatorPages = 0, overviewStartAfterNavigator = -1;
  int32_t overviewEntries = 0, hitCount = 0, overviewStartAfterNext = -1;
  int markPixels = 0, documentLinks = 0, pageLinks = 0;
  QImage hitsShot, nextShot, overviewShot, overviewPageShot;
};

void RunSearchSteps(TFQLV1Main& main, TSearchRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* box = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
  auto* pane = dynamic_cast<ISearchResultsPane*>(main.FindComponentByRef("NAME:results"));
  auto* label = qobject_cast<QLabel*>(main.FindComponentByRef("NAME:resultcount"));
  auto* hitBar = qobject_cast<QWidget*>(main.FindComponentByRef("NAME:pagehits"));
  if (!browser || !box || !pane || !label || !hitBar) return;
  if (!Settle([&] { return !browser->GetURL().empty(); }, 3000)) return;
  run.ready = true;

  // As the reader: the search sheet, the words, Return.
  main.ActivatePageOf(box);
  box->setFocus();
  box->setText("Seite");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  QApplication::sendEvent(box, &release);
  Settle([&] { return browser->GetURL().find("willkommen") == std::string::npos && browser->WaitForLayout(); }, 3000);
  QApplication::processEvents();
  run.pagesLabel = plat::FromQString(label->text());
  run.selected = pane->GetSelectedLink();
  run.firstUrl = browser->GetURL();
  run.terms = plat::LowerCase(browser->GetSearchTerms());
  run.pageHits = browser->CountPageHits(browser->FDocument.get());
  run.hitBarShown = hitBar->isVisible();
  run.hitsShot = main.grab().toImage();
  run.markPixels = CountColour(browser->grab().toImage(), kMarkGround);

  main.NextPageHit();
  run.hitAfterNext = browser->FHitIndex;

  pane->GoNext(nullptr);
  Settle([&] { return browser->GetURL() != run.firstUrl && browser->WaitForLayout(); }, 3000);
  QApplication::processEvents();
  run.nextUrl = browser->GetURL();
  run.nextShot = main.grab().toImage();

  // Two entries a page, so that the overview has pages to turn.
  main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "2");
  pane->OpenMainView();
  Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 3000);
  QApplication::processEvents();
  run.overviewUrl = browser->GetURL();
  run.overviewView = browser->FResultView;
  run.overviewEntries = browser->FResultList ? browser->FResultList->Count() : 0;
  if (browser->FDocument)
    for (const tQLXDomNode* node : browser->FDocument->Flatten()) {
      if (node->Kind != nkElement || node->Code != QLX_LINK) continue;
      const std::string ref = GetAttr(node->Attrs, QLXA_REF);
      run.documentLinks += ref.rfind("mainbook/", 0) == 0;
      run.pageLinks += ref.rfind("CALL:func_navigatemainview(", 0) == 0;
    }
  run.overviewShot = main.grab().toImage();
  // The overview's own link to the next page, as the reader clicks it.
  run.jumpShown = browser->TestCondition("Sitelistjump");
  browser->OnLinkClick(browser, "CALL:func_navigatemainview(next)", "", browser->FFrameName);
  Settle([&] { return browser->FResultStart != 0 && browser->WaitForLayout(); }, 3000);
  QApplication::processEvents();
  run.overviewStartAfterNext = browser->FResultStart;
  run.overviewPageShot = main.grab().toImage();

  // The navigator on the overview page: a click on the first page's number goes back there.
  const auto navigator = [&]() -> std::pair<TPageObjectBox*, TSiteListJump*> {
    // The box has no meta-object of its own, so findChildren cannot tell it apart.
    for (QWidget* widget : browser->findChildren<QWidget*>())
      if (auto* box = dynamic_cast<TPageObjectBox*>(widget); box && box->isVisible())
        if (auto* jump = dynamic_cast<TSiteListJump*>(box->Object)) return {box, jump};
    return {nullptr, nullptr};
  };
  if (auto [box, jump] = navigator(); box && !jump->Entries.empty()) {
    run.navigatorPages = static_cast<int>(jump->Entries.size());
    const QPointF at(jump->Entries[0].X + 4, box->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, box->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(box, &event);
    }
    Settle([&] { return browser->FResultStart == 0 && browser->WaitForLayout(); }, 3000);
    QApplication::processEvents();
    run.overviewStartAfterNavigator = browser->FResultStart;
    if (auto [after, afterJump] = navigator(); afterJump && !afterJump->Entries.empty())
      run.navigatorFirstCurrent = afterJump->Entries[0].Current;
  }
}

TEST(ProgramSearch, AQueryFromTheSearchBoxShowsHitsMarksWordsAndTheOverview) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TSearchRun run;
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunSearchSteps(main, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo's search sheet lacks a control";
  const QString dir = quilltest::ScreenshotDir();
  if (!run.hitsShot.isNull()) run.hitsShot.save(dir + "/program-search-hits.png");
  if (!run.nextShot.isNull()) run.nextShot.save(dir + "/program-search-next.png");
  if (!run.overviewShot.isNull()) run.overviewShot.save(dir + "/program-search-overview.png");
  if (!run.overviewPageShot.isNull()) run.overviewPageShot.save(dir + "/program-search-overview-page2.png");

  // The hit list and its count; the first hit's page with the words marked.
  EXPECT_NE(run.pagesLabel.find("( 1 / "), std::string::npos) << run.pagesLabel;
  EXPECT_FALSE(run.selected.empty());
  EXPECT_NE(run.terms.find("seite"), std::string::npos) << run.terms;
  EXPECT_GT(run.pageHits, 0);
  EXPECT_GT(run.markPixels, 30);
  EXPECT_TRUE(run.hitBarShown);
  if (run.pageHits > 1) { EXPECT_EQ(run.hitAfterNext, 1); }
  // The next result is another page.
  EXPECT_NE(run.nextUrl, run.firstUrl);
  // The overview: every hit an entry, each document a link in the page.
  EXPECT_EQ(run.overviewUrl, "overview.qls");
  EXPECT_TRUE(run.overviewView);
  EXPECT_GT(run.overviewEntries, 1);
  // Two documents a page, each a link, and the four page links while there are more pages.
  EXPECT_EQ(run.documentLinks, 2);
  EXPECT_EQ(run.pageLinks, 4);
  EXPECT_TRUE(run.jumpShown);
  EXPECT_EQ(run.overviewStartAfterNext, 2);
  EXPECT_GT(run.navigatorPages, 1);
  EXPECT_EQ(run.overviewStartAfterNavigator, 0);
  EXPECT_TRUE(run.navigatorFirstCurrent);
}

}  // namespace
