// The search box and the key list as parts of a search form: what a query template reads
// of them, how a saved search keeps and restores them, and words put into the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "panes/keylist.h"
#include "panes/registerlines.h"
#include "panes/searchbox.h"
#include "platform/files.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "support/test_support.h"
#include "ui/searchedit.h"

namespace {

// Three register lines: offset and count, sort word, caption, anchor.
constexpr const char* kLines =
    "0000001000000001haus\tHaus\ta1\r\n"
    "0000002000000002hof\tHof\ta2\r\n"
    "0000003000000001hund\tHund\ta3\r\n";

struct FormValuesFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  TQLSComboBox* box = nullptr;
  TQLSListBox* keys = nullptr;
  TSEdit* probe = nullptr;

  void SetUp() override {
    tools.FBookSet = TakeOwnership(new TBookSet(plat::FromNativePath(quilltest::TestFolder())));
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    box = new TQLSComboBox(main.get());
    box->setObjectName("box");
    box->LoadIndexWords(std::string(kLines));
    keys = new TQLSListBox(main.get());
    keys->setObjectName("keys");
    keys->LoadIndexWords(std::string(kLines));
    probe = new TSEdit(main.get());
    probe->setObjectName("probe");
  }
  void TearDown() override { main.reset(); }

  std::string Query(const std::string& templ) { return main->BuildSearchQuery(templ); }
  // What a plain search field with the template makes of the text: the box and the list
  // must expand their words the same way.
  std::string Expanded(const std::string& templ, const std::string& text) {
    probe->FSearchTemplate = templ;
    probe->setText(plat::ToQString(text));
    return Query("NAME:probe");
  }
  void Run(const std::string& command) {
    auto* sender = new QLineEdit(main.get());
    sender->setObjectName(plat::ToQString("sender" + std::to_string(++senders)));
    if (TActionHandler handler = main->FActions.BindLayoutAction(plat::FromQString(sender->objectName()), command))
      handler(sender);
  }
  int senders = 0;
};

// The search box: its query through the template, else its typed words through it; without
// a template the value of the chosen line, else the line itself.
TEST_F(FormValuesFixture, TheSearchBoxInTheQuery) {
  EXPECT_EQ(Query("NAME:box"), "");
  box->FSearchTemplate = "stichwort:%TEXT%";
  box->SetQueryText("Hof");
  const std::string token = box->GetQuery();
  EXPECT_EQ(token, SearchBoxToken("0000002000000002hof\tHof\ta2"));
  EXPECT_EQ(Query("NAME:box"), Expanded("stichwort:%TEXT%", token));
  box->SetQueryText("");  // an empty box forgets its query
  EXPECT_EQ(box->GetQuery(), "");
  box->SetQueryText("Garten");  // no line begins so: the typed words
  EXPECT_EQ(box->GetQuery(), "");
  EXPECT_EQ(Query("NAME:box"), Expanded("stichwort:%TEXT%", "Garten"));

  box->FSearchTemplate.clear();
  box->SetItemIndex(2);
  EXPECT_EQ(Query("NAME:box"), "0000003000000001hund\tHund\ta3");
  box->FValues = std::make_unique<TStringList>();
  box->FValues->Add("v1");
  box->FValues->Add("v2");
  EXPECT_EQ(Query("NAME:box"), "0000003000000001hund\tHund\ta3");  // the values end before it
  box->SetItemIndex(1);
  EXPECT_EQ(Query("NAME:box"), "v2");
  box->FSortDescending = true;  // rows count from the last line
  EXPECT_EQ(Query("NAME:box"), "v2");
  box->SetItemIndex(0);
  EXPECT_EQ(Query("NAME:box"), "0000003000000001hund\tHund\ta3");
}

// The key list: the OR query of the selected words through the template; without one the
// key line of the selected word; a word added without a key line gives its caption.
TEST_F(FormValuesFixture, TheKeyListInTheQuery) {
  keys->FSearchTemplate = "qlidx:%TEXT%";
  EXPECT_EQ(Query("NAME:keys"), "");
  keys->item(0)->setSelected(true);
  keys->item(2)->setSelected(true);
  const std::string chosen = keys->GetQuery();
  EXPECT_NE(chosen.find(" ODER "), std::string::npos) << chosen;
  EXPECT_EQ(Query("NAME:keys"), Expanded("qlidx:%TEXT%", chosen));

  keys->FSearchTemplate.clear();
  keys->SetSelectedIndex(1);
  EXPECT_EQ(Query("NAME:keys"), "0000002000000002hof\tHof\ta2");
  keys->addItem("Ohne Schl\xC3\xBCssel");
  keys->SetSelectedIndex(3);
  EXPECT_EQ(Query("NAME:keys"), "Ohne Schl\xFCssel");
  keys->SetSelectedIndex(-1);
  EXPECT_EQ(Query("NAME:keys"), "");
}

// A saved form keeps the box's words and query on two lines and the list's selected line;
// loading gives the words back with the query they had, and the selection.
TEST_F(FormValuesFixture, ASavedFormKeepsTheBoxAndTheList) {
  box->SetQueryText("Hund");
  const std::string token = box->GetQuery();
  ASSERT_FALSE(token.empty());
  keys->SetSelectedIndex(2);
  Run("func_savesearch(NAME:box+NAME:keys^'Eintrag')");
  std::string stored;
  tools.FBookSet->GetSearchHistory("Eintrag", stored);
  TStringList lines;
  lines.SetCommaText(stored);
  EXPECT_EQ(lines.Values("box__VALUE__"), token);
  EXPECT_EQ(lines.Values("box__TEXT__"), "Hund");
  EXPECT_EQ(lines.IndexOfName("box"), -1);
  EXPECT_EQ(lines.Values("keys"), "2");

  box->SetQueryText("");
  keys->SetSelectedIndex(-1);
  Run("func_loadsearch(NAME:box+NAME:keys^'Eintrag')");
  EXPECT_EQ(box->GetEditText(), "Hund");
  EXPECT_EQ(box->GetQuery(), token);
  EXPECT_EQ(keys->SelectedIndex(), 2);
  EXPECT_TRUE(keys->item(2)->isSelected());

  // Typed words without a query are one plain line, and come back without a query.
  box->SetQueryText("");
  box->GetQuery();
  box->SetQueryText("frei getippt");
  keys->SetSelectedIndex(-1);
  Run("func_savesearch(NAME:box+NAME:keys^'Getippt')");
  tools.FBookSet->GetSearchHistory("Getippt", stored);
  lines.SetCommaText(stored);
  EXPECT_EQ(lines.Values("box"), "frei getippt");
  EXPECT_EQ(lines.IndexOfName("box__VALUE__"), -1);
  EXPECT_EQ(lines.Values("keys"), "-1");
  Run("func_loadsearch(NAME:box+NAME:keys^'Eintrag')");
  Run("func_loadsearch(NAME:box+NAME:keys^'Getippt')");
  EXPECT_EQ(box->GetEditText(), "frei getippt");
  EXPECT_EQ(box->GetQuery(), "");
  EXPECT_EQ(keys->SelectedIndex(), -1);

  // An index that is no number selects nothing.
  tools.FBookSet->SetSearchHistory("Kaputt", "keys=zwei");
  keys->SetSelectedIndex(1);
  Run("func_loadsearch(NAME:keys^'Kaputt')");
  EXPECT_EQ(keys->SelectedIndex(), -1);
}

// func_addtext on the box: the words go after its text and its query, the caret to the end.
TEST_F(FormValuesFixture, AddTextExtendsTheBoxsWordsAndQuery) {
  box->SetQueryText("Haus");
  const std::string token = box->GetQuery();
  Run("func_addtext(NAME:box^ UND )");
  EXPECT_EQ(box->GetEditText(), "Haus UND ");
  EXPECT_EQ(box->GetQuery(), token + " UND ");
  EXPECT_EQ(box->Edit()->cursorPosition(), box->Edit()->text().size());
}

// Without a target the focused box takes the words, though the focus rests on its edit.
TEST_F(FormValuesFixture, AddTextWithoutTargetReachesTheFocusedBox) {
  box->SetQueryText("Haus");
  const std::string token = box->GetQuery();
  main->show();
  main->activateWindow();
  box->Edit()->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != box->Edit()) GTEST_SKIP() << "no focus on this platform";
  Run("func_addtext( UND )");
  EXPECT_EQ(box->GetEditText(), "Haus UND ");
  EXPECT_EQ(box->GetQuery(), token + " UND ");
}

// A box with a value list: func_settext finds the value there and chooses its line, the
// caption showing; sorted descending the same line is chosen at its mirrored row. func_inserttext
// looks in the value list too.
TEST_F(FormValuesFixture, SetTextChoosesTheLineOfAValueListEntry) {
  auto* fruit = new TQLSComboBox(main.get());
  fruit->setObjectName("fruit");
  TLayoutIndexWordsSettings settings;
  settings.Items = {"0000000100000001apfel\tApfel", "0000000200000001birne\tBirne", "0000000300000001kirsche\tKirsche"};
  settings.Values = std::vector<std::string>{"a1", "b1", "k1"};
  fruit->ApplyLayoutSettings(settings);
  Run("func_settext(NAME:fruit^'b1')");
  EXPECT_EQ(fruit->GetItemIndex(), 1);
  EXPECT_EQ(fruit->GetEditText(), "Birne");
  EXPECT_EQ(Query("NAME:fruit"), "b1");
  Run("func_settext(NAME:fruit^'Kirsche')");  // a caption still chooses its line
  EXPECT_EQ(fruit->GetItemIndex(), 2);

  fruit->FSortDescending = true;
  fruit->ClearValue();
  Run("func_settext(NAME:fruit^'a1')");
  EXPECT_EQ(fruit->GetItemIndex(), 2);
  EXPECT_EQ(fruit->GetEditText(), "Apfel");
  EXPECT_EQ(Query("NAME:fruit"), "a1");
  Run("func_inserttext(NAME:fruit^'k1')");
  EXPECT_EQ(fruit->GetItemIndex(), 0);
  EXPECT_EQ(fruit->GetEditText(), "Kirsche");
}

// A "search" command from another program aimed at a search box: a word of its list is
// chosen, another text typed into it, and the query built from the box.
TEST_F(FormValuesFixture, ASearchCommandFillsTheSearchBox) {
  box->setObjectName("SEARCH_STICHWORT");
  box->FSearchTemplate = "stichwort:%TEXT%";
  main->ExecuteExternalCommand("search:STICHWORT:Hof");
  EXPECT_EQ(box->GetEditText(), "Hof");
  EXPECT_EQ(box->GetQuery(), SearchBoxToken("0000002000000002hof\tHof\ta2"));
  box->ClearValue();  // as the layout's CLEARSEARCH control empties the form first
  main->ExecuteExternalCommand("search:STICHWORT:Lesen");
  EXPECT_EQ(box->GetEditText(), "Lesen");
  EXPECT_EQ(Query("NAME:SEARCH_STICHWORT"), Expanded("stichwort:%TEXT%", "Lesen"));

  // A box with a value list takes only its own entries; the key list only empties.
  auto* fruit = new TQLSComboBox(main.get());
  fruit->setObjectName("SEARCH_OBST");
  TLayoutIndexWordsSettings settings;
  settings.Items = {"0000000100000001apfel\tApfel", "0000000200000001birne\tBirne"};
  settings.Values = std::vector<std::string>{"a1", "b1"};
  fruit->ApplyLayoutSettings(settings);
  main->ExecuteExternalCommand("search:OBST:b1");
  EXPECT_EQ(fruit->GetEditText(), "Birne");
  main->ExecuteExternalCommand("search:OBST:Quitte");
  EXPECT_EQ(fruit->GetEditText(), "Birne");
  keys->setObjectName("SEARCH_SCHLUESSEL");
  keys->item(1)->setSelected(true);
  main->SetSearchFieldValue("NAME:SEARCH_SCHLUESSEL", "Hof");
  EXPECT_EQ(keys->count(), 3);
  main->SetSearchFieldValue("NAME:SEARCH_SCHLUESSEL", "");
  EXPECT_EQ(keys->count(), 0);
}

}  // namespace
