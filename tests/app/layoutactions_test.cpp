// The demo layout's own commands in the program on the demonstration publication: the
// bookmark twins follow the page shown, the Edit menu's search command opens the search
// sheet with the focus in the query, and the search form's clear button empties it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "library/bookset/bookset.h"
#include "panes/searchbox.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"
#include "ui/tabs.h"

namespace {

using quilltest::Settle;

// Carries what RunLayoutActions reads while the window is alive over to the test, which checks it
// only after RunQuillarium has returned. The steps set ready once the controls are found and the
// first page has settled. Until then the other fields hold just their defaults, so the test stops
// on ready before it looks at them.
struct TLayoutRun {
  bool ready = false;
  bool bookmarked = false;
  // The twins: "set" shown and "clear" shown, before and after a click.
  bool setShown = false, clearShown = false, setShownAfter = false, clearShownAfter = false;
  bool printEnabled = false;
  bool searchSheet = false, queryFocused = false;
  std::string keywordText, queryAfter, keywordAfter;
  // Starts at the value the test rejects, so the check passes only after the box has really been
  // read as unchecked.
  bool phoneticAfter = true;
  QImage shot;
};

// Matches the whole caption, with its ampersand and dots, and returns the first hit. Null means no
// such command, and RunLayoutActions then gives up before ready is set.
QAction* MenuCommand(TFQLV1Main& main, const QString& caption) {
  for (QAction* action : main.findChildren<QAction*>())
    if (action->text() == caption) return action;
  return nullptr;
}

void RunLayoutActions(TFQLV1Main& main, TLayoutRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* set = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:HASNOBOOKMARK_set"));
  auto* clear = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:HASBOOKMARK_clear"));
  auto* clearSearch = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:CLEARSEARCH"));
  auto* tabs = dynamic_cast<TQLTab*>(main.FindComponentByRef("NAME:tabs"));
  auto* query = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
  auto* phonetic = qobject_cast<QCheckBox*>(main.FindComponentByRef("NAME:phonetic"));
  auto* keyword = dynamic_cast<TQLSComboBox*>(main.FindComponentByRef("NAME:keyword"));
  QAction* print = MenuCommand(main, "&Drucken ...");
  QAction* search = MenuCommand(main, "&Suchen");
  if (!browser || !set || !clear || !clearSearch || !tabs || !query || !phonetic || !keyword || !print || !search)
    return;
  if (!Settle([&] { return !browser->GetURL().empty() && browser->WaitForLayout(); }, 5000)) return;
  run.ready = true;
  std::string found;
  // Without a book set, found stays empty and the page counts as not bookmarked. The steps below
  // work from either state.
  if (TBookSet* books = main.Tools()->FBookSet.get()) books->FindBookmark(browser->GetURL(), found);
  run.bookmarked = !found.empty();
  // isHidden tells whether the button itself was hidden, not whether it can be seen, so a twin
  // whose parent is out of view still counts as shown.
  run.setShown = !set->isHidden();
  run.clearShown = !clear->isHidden();
  run.printEnabled = print->isEnabled();
  (run.bookmarked ? clear : set)->DoClick();
  // The click went to the twin on show, so the two should have changed places: without a bookmark,
  // set and clear go from true and false to false and true.
  run.setShownAfter = !set->isHidden();
  run.clearShownAfter = !clear->isHidden();
  (run.bookmarked ? set : clear)->DoClick();  // as it was

  search->trigger();
  // Lets events queued by the command run before the sheet and the focus are read.
  QApplication::processEvents();
  run.searchSheet = plat::FromQString(tabs->currentWidget()->objectName()) == "s_search";
  // The window's own focus child is asked for, which does not depend on the window being the
  // active one.
  run.queryFocused = main.focusWidget() == query;

  // All three fields get a value that differs from their cleared state, so the clear button has
  // something to undo in each.
  query->setText("Tabelle");
  phonetic->setChecked(true);
  main.Actions().RunAction(&main, "func_settext(NAME:keyword^Lesen)");
  run.keywordText = keyword->GetEditText();
  // Taken before the clear button is pressed, as the picture is meant to show the filled form.
  run.shot = main.grab().toImage();
  clearSearch->DoClick();
  run.queryAfter = plat::FromQString(query->text());
  run.keywordAfter = keyword->GetEditText();
  run.phoneticAfter = phonetic->isChecked();
}

TEST(ProgramLayoutActions, StateTwinsFollowThePageAndTheSearchFormClears) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "no demo";
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TLayoutRun run;
  {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.FirstPainted = [&](TFQLV1Main& main) {
      RunLayoutActions(main, run);
      main.close();
    };
    EXPECT_EQ(RunQuillarium(context), 0);
  }
  // Folder and log state are put back before the first ASSERT, which would leave the test at once
  // and skip them.
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo layout lacks a control of the test";
  if (!run.shot.isNull()) run.shot.save(quilltest::ScreenshotDir() + "/program-search-form-filled.png");

  EXPECT_EQ(run.setShown, !run.bookmarked);
  EXPECT_EQ(run.clearShown, run.bookmarked);
  EXPECT_EQ(run.setShownAfter, run.bookmarked);
  EXPECT_EQ(run.clearShownAfter, !run.bookmarked);
  EXPECT_TRUE(run.printEnabled) << "the welcome page is one of the publication's own";
  EXPECT_TRUE(run.searchSheet);
  EXPECT_TRUE(run.queryFocused);
  EXPECT_EQ(run.keywordText, "Lesen");
  EXPECT_EQ(run.queryAfter, "");
  EXPECT_EQ(run.keywordAfter, "");
  EXPECT_FALSE(run.phoneticAfter);
}

}  // namespace
