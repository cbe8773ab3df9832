// The search-form commands of the main window: saving and restoring a form by name with the
// name-list dialog, words put into fields, and the display conditions of browsers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "browser/browser.h"
#include "core/language.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/questlist.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/menuitem.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

namespace {

using plat::FromQString;

struct SearchFormFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  // Answers the name-list dialog in the reader's place; Cancel when empty.
  std::function<int(TFQuestList&)> answer;
  std::vector<std::string> titles;

  void SetUp() override {
    tools.FBookSet = TakeOwnership(new TBookSet(plat::FromNativePath(quilltest::TestFolder())));
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    context.RunModal = [this](QWidget* window) {
      auto* dialog = dynamic_cast<TFQuestList*>(window);
      if (!dialog) return mrCancel;
      titles.push_back(FromQString(dialog->windowTitle()));
      dialog->FormShow();
      return answer ? answer(*dialog) : mrCancel;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
  }
  void TearDown() override { main.reset(); }

  TBookSet& Books() { return *tools.FBookSet; }
  template <typename T>
  T* Add(T* control, const char* name) {
    control->setObjectName(name);
    return control;
  }
  // Runs a command as a control's event does.
  void Run(const std::string& command, QObject* sender = nullptr) {
    if (!sender) {
      sender = new QLineEdit(main.get());
      sender->setObjectName(plat::ToQString("control" + std::to_string(controls++)));
    }
    if (TActionHandler handler = main->FActions.BindLayoutAction(FromQString(sender->objectName()), command))
      handler(sender);
  }
  int controls = 0;
  // Names the dialog lists.
  static std::vector<std::string> Listed(TFQuestList& dialog) {
    std::vector<std::string> names;
    for (int i = 0; i < dialog.ListBox1->count(); ++i) names.push_back(FromQString(dialog.ListBox1->item(i)->text()));
    return names;
  }
  static int Choose(TFQuestList& dialog, const std::string& name) {
    const auto found = dialog.ListBox1->findItems(plat::ToQString(name), Qt::MatchExactly);
    if (found.isEmpty()) return mrCancel;
    dialog.ListBox1->setCurrentItem(found.first());
    return mrOk;
  }
};

// Every kind of form field is saved under TARGET + "___" + name and comes back; a
// reference to nothing is passed over, and a field the entry does not name is emptied.
TEST_F(SearchFormFixture, AFormIsSavedAndRestoredByNameWithEveryKindOfField) {
  auto* edit = Add(new TSEdit(main.get()), "words");
  auto* date = Add(new TSDate(main.get()), "when");
  auto* plain = Add(new QLineEdit(main.get()), "plain");
  auto* check = Add(new TSCheckBox(main.get()), "titles");
  auto* label = Add(new QLabel(main.get()), "caption");
  auto* item = Add(new TQLMenuItem(main.get()), "menu");
  item->setCheckable(true);
  auto* combo = Add(new TQLComboBox(main.get()), "kind");
  combo->AddItem("Alles", "a");
  combo->AddItem("Titel, Text", "t");
  auto* group = Add(new TQLRadioGroup(main.get()), "scope");
  for (const char* caption : {"Eins", "Zwei", "Drei"}) group->AddItem(caption);

  edit->setText("Tabelle ODER \"erste Zeile\", Spalte");
  date->setText("5.3.2024");
  plain->setText(" blanks , and = signs ");
  check->setChecked(true);
  label->setText("12 Treffer");
  item->setChecked(true);
  combo->setCurrentIndex(1);
  group->SetItemIndex(2);
  const std::string fields =
      "NAME:words+NAME:when+NAME:plain+NAME:titles+NAME:caption+NAME:menu+NAME:kind+NAME:scope+NAME:missing";

  answer = [](TFQuestList& dialog) {
    EXPECT_FALSE(dialog.pEdit->isHidden());
    EXPECT_EQ(FromQString(dialog.sEdit->text()), "Name f\xFCr Suchabfrage:");
    EXPECT_TRUE(dialog.bDelete->isVisibleTo(&dialog));
    dialog.eEdit->setText("Alpha");
    return mrOk;
  };
  Run("func_savesearch(" + fields + "|TARGET: Expert )");
  ASSERT_EQ(titles, std::vector<std::string>{"Speichern einer Suchabfrage"});
  std::string stored;
  Books().GetSearchHistory("Expert___Alpha", stored);
  EXPECT_NE(stored.find("titles=1"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("missing"), std::string::npos) << stored;

  edit->clear();
  date->clear();
  plain->clear();
  check->setChecked(false);
  label->clear();
  item->setChecked(false);
  combo->setCurrentIndex(0);
  group->SetItemIndex(0);

  std::vector<std::string> listed;
  answer = [&](TFQuestList& dialog) {
    EXPECT_TRUE(dialog.pEdit->isHidden());
    listed = Listed(dialog);
    dialog.grab().save(quilltest::ScreenshotDir() + "/questlist-load.png");
    return Choose(dialog, "Alpha");
  };
  Run("func_loadsearch(" + fields + "|TARGET:Expert|TITLE:Suche &amp; Laden)");
  EXPECT_EQ(titles.back(), "Suche & Laden");
  EXPECT_EQ(listed, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(FromQString(edit->text()), "Tabelle ODER \"erste Zeile\", Spalte");
  EXPECT_EQ(FromQString(date->text()), "5.3.2024");
  EXPECT_EQ(FromQString(plain->text()), " blanks , and = signs ");
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(FromQString(label->text()), "12 Treffer");
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(group->ItemIndex(), 2);

  // Without TARGET the dialog lists every name with its prefix.
  answer = [&](TFQuestList& dialog) {
    listed = Listed(dialog);
    return mrCancel;
  };
  Run("func_loadsearch(NAME:words)");
  EXPECT_EQ(listed, std::vector<std::string>{"Expert___Alpha"});

  // An entry that names only some fields empties the others; a radio index that is no
  // number reads as 0.
  Books().SetSearchHistory("Teil", "words=nur,scope=x");
  Run("func_loadsearch(NAME:words+NAME:titles+NAME:scope^'Teil')");
  EXPECT_EQ(FromQString(edit->text()), "nur");
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(group->ItemIndex(), 0);
}

// A name template saves without the dialog; Cancel or an empty name stores nothing.
TEST_F(SearchFormFixture, ANameTemplateNeedsNoDialogAndCancelStoresNothing) {
  auto* edit = Add(new TSEdit(main.get()), "words");
  edit->setText("Seite");
  Run("func_savesearch(NAME:words^'Vorlage')");
  EXPECT_TRUE(titles.empty());
  std::string stored;
  Books().GetSearchHistory("Vorlage", stored);
  EXPECT_EQ(stored, "words=Seite");

  answer = [](TFQuestList&) { return mrCancel; };
  Run("func_savesearch(NAME:words)");
  answer = [](TFQuestList& dialog) {
    dialog.eEdit->clear();
    return mrOk;
  };
  Run("func_savesearch(NAME:words)");
  EXPECT_EQ(Books().SearchHistory().size(), 1u);
}

// "Suchabfrage speichern" and a deletion in its dialog are kept at once: a program killed
// right after them (no save at the exit) finds them after a restart.
TEST_F(SearchFormFixture, SavedSearchesAndTheirDeletionSurviveAKill) {
  auto* edit = Add(new TSEdit(main.get()), "words");
  edit->setText("Seite");
  Run("func_savesearch(NAME:words^'Erste')");
  Run("func_savesearch(NAME:words^'Zweite')");
  auto restarted = [] {
    auto books = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::TestFolder()));
    books->LoadUserData();
    std::string names;
    books->ListSearchHistory("", names);
    return names;
  };
  EXPECT_EQ(restarted(), "Erste\rZweite");
  answer = [](TFQuestList& dialog) {
    Choose(dialog, "Erste");
    dialog.ListBox1Click();
    dialog.bDeleteClick();
    return mrCancel;
  };
  Run("func_loadsearch(NAME:words)");
  EXPECT_EQ(restarted(), "Zweite");
}

// Deleting a name in the dialog removes the entry and the line at once; Cancel afterwards
// keeps the deletion. A click copies the line into the edit, a double click ends with OK.
TEST_F(SearchFormFixture, TheDialogDeletesAtOnceAndCopiesTheChosenLine) {
  Add(new TSEdit(main.get()), "words");
  Books().SetSearchHistory("Expert___Alpha", "words=a");
  Books().SetSearchHistory("Expert___Beta", "words=b");
  answer = [](TFQuestList& dialog) {
    Choose(dialog, "Alpha");
    dialog.ListBox1Click();
    EXPECT_EQ(FromQString(dialog.eEdit->text()), "Alpha");
    dialog.bDeleteClick();
    EXPECT_EQ(Listed(dialog), std::vector<std::string>{"Beta"});
    return mrCancel;
  };
  Run("func_savesearch(NAME:words|TARGET:Expert)");
  std::string names;
  Books().ListSearchHistory("", names);
  EXPECT_EQ(names, "Expert___Beta");

  TFQuestList dialog(main.get(), nullptr);
  dialog.SetItems("Eins\r\nZwei");
  dialog.ListBox1->setCurrentRow(1);
  EXPECT_EQ(dialog.GetSelectedItems(), "Zwei");
  dialog.ListBox1DblClick();
  EXPECT_EQ(dialog.result(), mrOk);
  EXPECT_EQ(dialog.GetEditText(), "Zwei");
  EXPECT_EQ(dialog.size(), QSize(456, 276));
  EXPECT_EQ(FromQString(dialog.bDelete->text()), "L\xF6schen");
}

// func_addtext: a selection is replaced, else the text is appended; without a target the
// focused control takes it; the operator words follow the language; a label takes the text.
TEST_F(SearchFormFixture, AddTextPutsWordsIntoTheField) {
  tools.FLanguage = std::make_unique<TQLLanguage>("", true, "[Quillarium7Q7]\nb_VTS_UND=AND\n", LanguageSection);
  auto* memo = Add(new QPlainTextEdit(main.get()), "memo");
  memo->setPlainText("eins zwei drei");
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(5);
  cursor.setPosition(9, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  Run("func_addtext(NAME:memo^ und )");
  EXPECT_EQ(FromQString(memo->toPlainText()), "eins  AND  drei");

  auto* edit = Add(new TSEdit(main.get()), "words");
  edit->setText("Tabelle");
  main->show();
  main->activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  auto* menu = Add(new TQLMenuItem(main.get()), "item");  // a menu command takes no focus
  if (QApplication::focusWidget() == edit) {
    Run("func_addtext( ODER )", menu);
    EXPECT_EQ(FromQString(edit->text()), "Tabelle ODER ");
  }
  auto* label = Add(new QLabel(main.get()), "label");
  label->setText("alt");
  Run("func_addtext(NAME:label^neu)");
  EXPECT_EQ(FromQString(label->text()), "neu");
}

struct FilterFixture : SearchFormFixture {
  TQLBrowser* screen = nullptr;
  TQLBrowser* other = nullptr;
  void SetUp() override {
    SearchFormFixture::SetUp();
    for (TQLBrowser** browser : {&screen, &other}) {
      *browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools});
      main->FControls.FBrowserTargets.emplace_back(*browser == screen ? "screen" : "other", *browser);
    }
    screen->setObjectName("screen");
    other->setObjectName("other");
  }
  static std::string Conditions(TQLBrowser* browser) { return browser->GetConditions(); }
};

// func_setfilter replaces a browser's own conditions (the built-in ones stay), split at
// "+" and "^"; func_addfilter adds. From a browser, setfilter with TARGET and addfilter
// without it work on that browser. CALL runs after setfilter.
TEST_F(FilterFixture, FiltersSetAndAddTheBrowsersConditions) {
  screen->SetCondition("Print");
  screen->SetCondition("alt");
  Run("func_setfilter(neu ^ tipps^extra|TARGET:screen|CALL:func_addfilter(spaeter|TARGET:screen))");
  EXPECT_EQ(Conditions(screen), "extra\r\nneu\r\nPrint\r\nspaeter\r\ntipps\r\n");

  // The template's "+" joins its pieces; a "+" in a value it reads splits conditions.
  tools.FOptions.SetValue("FILTERS", "mehr + noch");
  Run("func_addfilter(OPTION:FILTERS|TARGET:screen)");
  EXPECT_EQ(Conditions(screen), "extra\r\nmehr\r\nneu\r\nnoch\r\nPrint\r\nspaeter\r\ntipps\r\n");
  Run("func_setfilter(|TARGET:screen)");
  EXPECT_EQ(Conditions(screen), "Print\r\n");

  bool f1 = false, f2 = false;
  main->FActions.ExecuteBrowserAction(other, "func_setfilter(eigen|TARGET:screen)", nullptr, f1, f2,
                                      TActionSource::Layout);
  EXPECT_EQ(Conditions(other), "eigen\r\n");
  EXPECT_EQ(Conditions(screen), "Print\r\n");
  main->FActions.ExecuteBrowserAction(other, "func_addfilter(dazu)", nullptr, f1, f2, TActionSource::Layout);
  EXPECT_EQ(Conditions(other), "dazu\r\neigen\r\n");
}

}  // namespace
