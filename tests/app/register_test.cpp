// The register as a reader uses it in the program on the demo publication: the register
// opened and searched as the word is typed, an entry's places in the index-hits pane with
// the first one's page shown; the search sheet's box of register words building an
// index-key query; and the word picker inserting a word of the full text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "library/bookset/bookset.h"
#include "panes/indexhitspane.h"
#include "panes/registerpane.h"
#include "panes/searchbox.h"
#include "panes/wordpicker.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

struct TRegisterRun {
  bool ready = false;
  std::string row, placesLabel, countLabel, pageUrl, keywordQuery, keywordHit, pickerText;
  int32_t places = 0;
  int keywordItems = 0;
  bool pickerShown = false;
  QImage registerShot, keywordShot;
};

void RunRegisterSteps(TFQLV1Main& main, TRegisterRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* edit = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:registerfind"));
  auto* pane = dynamic_cast<TQLIndex*>(main.FindComponentByRef("NAME:register"));
  auto* places = dynamic_cast<TQLIndexToc*>(main.FindComponentByRef("NAME:places"));
  auto* placesLabel = qobject_cast<QLabel*>(main.FindComponentByRef("NAME:placescount"));
  auto* countLabel = qobject_cast<QLabel*>(main.FindComponentByRef("NAME:registercount"));
  if (!browser || !edit || !pane || !places || !placesLabel || !countLabel) return;
  if (!Settle([&] { return !browser->GetURL().empty(); }, 3000)) return;
  run.ready = true;

  // The register sheet; a click on the register's bar opens it; the word is typed.
  main.ActivatePageOf(edit);
  pane->ToggleRegister(0);
  edit->setText("Tab");
  TQLTreeView* tree = pane->Tree(0);
  // The register of two books is made of nodes; a one-book register is a virtual list.
  std::string key;
  if (tree->FListMode && tree->FItemIndex >= 0) tree->FOnGetText(tree, tree->FItemIndex, key, run.row);
  if (!tree->FListMode && tree->FSelected) run.row = tree->FSelected->FCaption;
  // The entry chosen: its places fill the index-hits pane and the first page opens.
  pane->SelectEntry(tree, nullptr);
  Settle([&] { return browser->GetURL().find("tabellen") != std::string::npos && browser->WaitForLayout(); }, 3000);
  QApplication::processEvents();
  run.pageUrl = browser->GetURL();
  run.places = static_cast<int32_t>(places->Tree()->FFlatList.size());
  run.placesLabel = plat::FromQString(placesLabel->text());
  run.countLabel = plat::FromQString(countLabel->text());
  run.registerShot = main.grab().toImage();

  // The search sheet fills its box with the register's words when it shows.
  auto* keyword = dynamic_cast<TQLSComboBox*>(main.FindComponentByRef("NAME:keyword"));
  if (keyword) {
    main.ActivatePageOf(keyword);
    QApplication::processEvents();
    run.keywordItems = keyword->Items().Count();
    keyword->SetQueryText("Tastenk");
    run.keywordQuery = keyword->GetQuery();
    auto* results = dynamic_cast<ISearchResultsPane*>(main.FindComponentByRef("NAME:results"));
    main.FActions.RunAction(keyword, "func_search(NAME:keyword|TARGET:results|STYLESHEET:overview.qls)");
    QApplication::processEvents();
    if (results) run.keywordHit = results->GetSelectedLink();
    run.keywordShot = main.grab().toImage();
  }

  // The word picker on the full-text search field, opened at the word begun there.
  auto* query = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
  if (query) {
    query->setText("tab");
    main.FActions.RunAction(&main, "func_idxselectword(SEARCH_VOLLTEXT)");
    Settle([&] {
      auto* picker = dynamic_cast<TFIndexSelect*>(main.FWordPicker.data());
      return picker && picker->isVisible() && picker->GetTreeView()->FSelected;
    }, 3000);
    if (auto* picker = dynamic_cast<TFIndexSelect*>(main.FWordPicker.data())) {
      run.pickerShown = picker->isVisible();
      picker->Accept();
    }
    run.pickerText = plat::FromQString(query->text());
  }
}

TEST(ProgramRegister, TheDemosRegisterSearchesFillsItsPlacesAndOpensThePage) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TRegisterRun run;
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunRegisterSteps(main, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo's register sheet lacks a control";
  const QString dir = quilltest::ScreenshotDir();
  if (!run.registerShot.isNull()) run.registerShot.save(dir + "/program-register.png");
  if (!run.keywordShot.isNull()) run.keywordShot.save(dir + "/program-register-keyword.png");

  EXPECT_EQ(run.row, "Tabelle");
  EXPECT_NE(run.pageUrl.find("tabellen.qlx"), std::string::npos) << run.pageUrl;
  // The title and the chapter's page.
  EXPECT_GE(run.places, 2);
  EXPECT_TRUE(run.placesLabel.starts_with("Themen: ( 1 / ")) << run.placesLabel;
  EXPECT_TRUE(run.countLabel.starts_with("Index Liste: ( ")) << run.countLabel;
  // The keyword box: the register's words, and the index-key query of the chosen one.
  EXPECT_GT(run.keywordItems, 10);
  EXPECT_TRUE(run.keywordQuery.starts_with("#idxkey#")) << run.keywordQuery;
  EXPECT_NE(run.keywordHit.find("tasten.qlx"), std::string::npos) << run.keywordHit;
  // The picker came up at "tab" and put the word in with the wildcard.
  EXPECT_TRUE(run.pickerShown);
  EXPECT_TRUE(run.pickerText.starts_with("tab")) << run.pickerText;
  EXPECT_NE(run.pickerText, "tab");
}

// The demo's keyword box as a reader types in it: a word taken from its list gives the
// index-key query; once the box is emptied and a word the register lacks is typed, the
// search reads the typed word, not the word taken before.
struct TKeywordRun {
  bool ready = false;
  std::string chosen, chosenQuery, typed, typedQuery, search;
  QImage shot;
};

void RunKeywordSteps(TFQLV1Main& main, TKeywordRun& run) {
  auto* box = dynamic_cast<TQLSComboBox*>(main.FindComponentByRef("NAME:keyword"));
  if (!box) return;
  main.ActivatePageOf(box);
  QApplication::processEvents();
  if (box->Items().Count() < 2) return;
  // The open list takes the keys the edit would.
  const auto keys = [box]() -> QWidget* {
    return box->DroppedDown() ? box->StripPanel() : static_cast<QWidget*>(box->Edit());
  };
  const auto type = [&](const std::string& text) {
    for (char c : text) quilltest::Type(keys(), QString(QChar(c)));
  };
  // A letter no register word begins with.
  std::string missing;
  for (const char* letter : {"x", "q", "y", "j"})
    if (box->FindListEntry(letter) < 0) {
      missing = letter;
      break;
    }
  if (missing.empty()) return;
  run.ready = true;
  box->Edit()->setFocus();
  type("tast");
  quilltest::PressKey(keys(), Qt::Key_Return, Qt::NoModifier, "\r");
  run.chosen = box->GetEditText();
  run.chosenQuery = box->GetQuery();

  box->Edit()->selectAll();
  quilltest::PressKey(box->Edit(), Qt::Key_Delete);
  type(missing + "yz");
  run.typed = box->GetEditText();
  run.typedQuery = box->GetQuery();
  run.search = main.BuildSearchQuery("NAME:keyword");
  run.shot = main.grab().toImage();
  box->CloseUp();
}

TEST(ProgramRegister, TheKeywordBoxSearchesAWordTypedAfterTheChosenOneWasErased) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TKeywordRun run;
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunKeywordSteps(main, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo's keyword box lacks its words";
  if (!run.shot.isNull()) run.shot.save(quilltest::ScreenshotDir() + "/program-keyword-typed.png");

  EXPECT_TRUE(run.chosen.starts_with("Tast")) << run.chosen;
  EXPECT_TRUE(run.chosenQuery.starts_with("#idxkey#")) << run.chosenQuery;
  ASSERT_EQ(run.chosenQuery.find(' '), std::string::npos) << run.chosenQuery;
  EXPECT_EQ(run.typed.size(), 3u) << run.typed;
  EXPECT_EQ(run.typedQuery, "");
  EXPECT_EQ(run.search.find("#idxkey#"), std::string::npos) << run.search;
  EXPECT_NE(run.search.find(run.typed), std::string::npos) << run.search;
}

}  // namespace
