// Saved searches in the program on the demo publication: a search form saved under a name
// from the layout's menu comes back with every field after the program was ended and
// started again, and a damaged settings file is told and keeps the other saved searches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <unistd.h>

#include "app/wiring.h"
#include "panes/keylist.h"
#include "panes/searchbox.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/questlist.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"

namespace {

// The demo's menu command of that caption.
QAction* MenuCommand(TFQLV1Main& main, const QString& caption) {
  for (QAction* action : main.findChildren<QAction*>())
    if (action->text() == caption) return action;
  return nullptr;
}

// One run of the program on the demo: work runs once the window is painted, then it closes.
struct TProgramRun {
  std::vector<std::string> told;
  std::function<int(QWidget*)> modal = [](QWidget*) { return mrCancel; };

  void Run(const std::function<void(TFQLV1Main&)>& work) {
    const std::string saved = plat::ProgramFolder();
    plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
    {
      TProgramWiring wiring({});
      TStartContext& context = wiring.Start();
      context.ShowStartMessage = [this](const std::string& message) { told.push_back(message); };
      context.RunModal = [this](QWidget* window) { return modal(window); };
      context.FirstPainted = [&](TFQLV1Main& main) {
        work(main);
        main.close();
      };
      EXPECT_EQ(RunQuillarium(context), 0);
    }
    plat::SetProgramFolder(saved);
    ResetLogStateForTests();
  }
};

QLineEdit* QueryBox(TFQLV1Main& main) { return qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT")); }
QCheckBox* PhoneticBox(TFQLV1Main& main) { return qobject_cast<QCheckBox*>(main.FindComponentByRef("NAME:phonetic")); }

TEST(SavedSearches, ASavedFormComesBackWithEveryFieldAfterARestart) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "no demo";
  TProgramRun first;
  bool saveAsked = false;
  first.modal = [&](QWidget* window) {
    auto* dialog = dynamic_cast<TFQuestList*>(window);
    if (!dialog) return mrCancel;
    saveAsked = dialog->windowTitle() == "Speichern einer Suchabfrage" && !dialog->pEdit->isHidden();
    dialog->eEdit->setText("Tabellen, \"genau\"");
    return mrOk;
  };
  first.Run([](TFQLV1Main& main) {
    ASSERT_TRUE(QueryBox(main) && PhoneticBox(main));
    QueryBox(main)->setText("Tabelle ODER \"erste Zeile\", Spalte");
    PhoneticBox(main)->setChecked(true);
    QAction* save = MenuCommand(main, "Suchabfrage &speichern ...");
    ASSERT_TRUE(save);
    save->trigger();
  });
  EXPECT_TRUE(saveAsked);

  // A new start: the form is empty until the saved search is chosen in the load dialog.
  TProgramRun second;
  std::string listed;
  second.modal = [&](QWidget* window) {
    auto* dialog = dynamic_cast<TFQuestList*>(window);
    if (!dialog) return mrCancel;
    for (int i = 0; i < dialog->ListBox1->count(); ++i) listed += plat::FromQString(dialog->ListBox1->item(i)->text()) + "|";
    const auto found = dialog->ListBox1->findItems("Tabellen, \"genau\"", Qt::MatchExactly);
    if (found.isEmpty()) return mrCancel;
    dialog->ListBox1->setCurrentItem(found.first());
    dialog->grab().save(quilltest::ScreenshotDir() + "/savedsearch-load-dialog.png");
    return mrOk;
  };
  std::string query;
  bool phonetic = false, emptyAtStart = false;
  second.Run([&](TFQLV1Main& main) {
    ASSERT_TRUE(QueryBox(main) && PhoneticBox(main));
    emptyAtStart = QueryBox(main)->text().isEmpty() && !PhoneticBox(main)->isChecked();
    QAction* load = MenuCommand(main, "Suchabfrage &laden ...");
    ASSERT_TRUE(load);
    load->trigger();
    query = plat::FromQString(QueryBox(main)->text());
    phonetic = PhoneticBox(main)->isChecked();
  });
  EXPECT_TRUE(emptyAtStart);
  EXPECT_NE(listed.find("Tabellen, \"genau\"|"), std::string::npos) << listed;
  EXPECT_EQ(query, "Tabelle ODER \"erste Zeile\", Spalte");
  EXPECT_TRUE(phonetic);
}

// The keyword box keeps its words and the index query they chose, the key list its chosen
// line, across a restart: the second start fills both from the index, then loads.
TEST(SavedSearches, TheKeywordBoxAndTheKeyListComeBackAfterARestart) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "no demo";
  auto fill = [](TFQLV1Main& main, TQLSComboBox*& box, TQLSListBox*& list) {
    box = dynamic_cast<TQLSComboBox*>(main.FindComponentByRef("NAME:keyword"));
    list = dynamic_cast<TQLSListBox*>(main.FindComponentByRef("NAME:keylist"));
    if (!box || !list) return;
    main.Actions().RunAction(box, "func_fillindex(keyword^stichwort)");
    main.Actions().RunAction(list, "func_fillindex(keylist^stichwort)");
  };
  TProgramRun first;
  first.modal = [](QWidget* window) {
    auto* dialog = dynamic_cast<TFQuestList*>(window);
    if (!dialog) return mrCancel;
    dialog->eEdit->setText("Stichworte");
    return mrOk;
  };
  std::string words, query, listQuery;
  first.Run([&](TFQLV1Main& main) {
    TQLSComboBox* box = nullptr;
    TQLSListBox* list = nullptr;
    fill(main, box, list);
    ASSERT_TRUE(box && list);
    ASSERT_GT(box->Items().Count(), 1);
    ASSERT_GT(list->count(), 2);
    box->SetQueryText(box->GetItemText(1));
    words = box->GetEditText();
    query = box->GetQuery();
    list->SetSelectedIndex(2);
    listQuery = main.BuildSearchQuery("NAME:keylist");
    QAction* save = MenuCommand(main, "Suchabfrage &speichern ...");
    ASSERT_TRUE(save);
    save->trigger();
  });
  ASSERT_FALSE(query.empty());
  EXPECT_NE(query.find("#idxkey#"), std::string::npos) << query;
  ASSERT_FALSE(listQuery.empty());

  TProgramRun second;
  second.modal = [](QWidget* window) {
    auto* dialog = dynamic_cast<TFQuestList*>(window);
    if (!dialog) return mrCancel;
    const auto found = dialog->ListBox1->findItems("Stichworte", Qt::MatchExactly);
    if (found.isEmpty()) return mrCancel;
    dialog->ListBox1->setCurrentItem(found.first());
    return mrOk;
  };
  std::string restoredWords, restoredQuery, restoredListQuery;
  int restoredIndex = -1;
  bool emptyAtStart = false;
  second.Run([&](TFQLV1Main& main) {
    TQLSComboBox* box = nullptr;
    TQLSListBox* list = nullptr;
    fill(main, box, list);
    ASSERT_TRUE(box && list);
    emptyAtStart = box->GetEditText().empty() && list->SelectedIndex() < 0;
    QAction* load = MenuCommand(main, "Suchabfrage &laden ...");
    ASSERT_TRUE(load);
    load->trigger();
    restoredWords = box->GetEditText();
    restoredQuery = box->GetQuery();
    restoredIndex = list->SelectedIndex();
    restoredListQuery = main.BuildSearchQuery("NAME:keylist");
    // The search sheet in view, with the restored box and list.
    if (auto* tabs = qobject_cast<QTabWidget*>(main.FindComponentByRef("NAME:tabs")))
      tabs->setCurrentWidget(qobject_cast<QWidget*>(main.FindComponentByRef("NAME:s_search")));
    QApplication::processEvents();
    main.grab().save(quilltest::ScreenshotDir() + "/savedsearch-keywords-restored.png");
  });
  EXPECT_TRUE(emptyAtStart);
  EXPECT_EQ(restoredWords, words);
  EXPECT_EQ(restoredQuery, query);
  EXPECT_EQ(restoredIndex, 2);
  EXPECT_EQ(restoredListQuery, listQuery);
}

// One damaged line in the settings file: the reader is told at start, the saved searches
// load, and the damaged file is kept beside the new one.
TEST(SavedSearches, ADamagedFileIsToldAndKeepsTheOtherSavedSearches) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "no demo";
  const std::string hive = plat::UserHivePath();
  ::unlink((hive + ".damaged").c_str());
  TProgramRun first;
  first.Run([](TFQLV1Main& main) {
    for (const char* word : {"Eins", "Zwei", "Drei"}) {
      QueryBox(main)->setText(QString("Wort ") + word);
      main.Actions().RunAction(QueryBox(main), std::string("func_savesearch(NAME:SEARCH_VOLLTEXT^'Kaputt") + word + "')");
    }
  });
  ASSERT_TRUE(first.told.empty());

  std::string text = quilltest::ReadFile(hive);
  const size_t zwei = text.find("KaputtZwei=");
  ASSERT_NE(zwei, std::string::npos) << text;
  const size_t kind = text.rfind("=s:", zwei);
  ASSERT_NE(kind, std::string::npos);
  text.replace(kind, 3, "=x:");
  quilltest::WriteFile(hive, text);

  TProgramRun second;
  std::vector<std::string> restored;
  second.Run([&](TFQLV1Main& main) {
    for (const char* word : {"Eins", "Zwei", "Drei"}) {
      QueryBox(main)->setText("-");
      main.Actions().RunAction(QueryBox(main), std::string("func_loadsearch(NAME:SEARCH_VOLLTEXT^'Kaputt") + word + "')");
      restored.push_back(plat::FromQString(QueryBox(main)->text()));
    }
  });
  ASSERT_EQ(second.told.size(), 1u);
  EXPECT_NE(second.told[0].find("besch\xE4" "digt"), std::string::npos) << second.told[0];
  EXPECT_NE(second.told[0].find(".damaged"), std::string::npos) << second.told[0];
  // In the reader's words, naming the damaged file: the parser's own account is for the log.
  EXPECT_NE(second.told[0].find("Besch\xE4" "digt ist die Datei \"" + hive + "\""), std::string::npos)
      << second.told[0];
  EXPECT_EQ(second.told[0].find("unknown value kind"), std::string::npos) << second.told[0];
  // The store of this process read the file whole before it was damaged and keeps what it
  // read: the damaged entry comes back too, nothing is taken as deleted.
  EXPECT_EQ(restored, (std::vector<std::string>{"Wort Eins", "Wort Zwei", "Wort Drei"}));
  EXPECT_TRUE(plat::FileExists(hive + ".damaged"));
  EXPECT_NE(quilltest::ReadFile(hive + ".damaged").find("KaputtZwei="), std::string::npos);

  // The next start reads a sound file and tells nothing.
  TProgramRun third;
  third.Run([](TFQLV1Main&) {});
  EXPECT_TRUE(third.told.empty()) << third.told.front();
}

}  // namespace
