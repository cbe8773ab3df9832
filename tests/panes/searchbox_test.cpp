// The search box and the key list over register lines: the words shown, the typed word's
// line, the index-key query of chosen words with the operator words, the linked box, and
// the key list's OR query.
#include "panes/searchbox.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>

#include "panes/keylist.h"
#include "panes/registerlines.h"
#include "platform/text_qt.h"
#include "support/screenshots_qt.h"

namespace {

using V = std::vector<std::string>;

const std::string kLines =
    "0000000000000001apfel\tApfel\n"
    "0000000400000001baum blatt\tBaum\xFE" "Blatt\tb1\n"
    "0000000800000001baum rinde\tBaum\xFE" "Rinde\n"
    "0000000C00000001baum rinde\tBaum\xFE" "Rinde\tr2\n"
    "FFFFFFFF00000009birne\tBirne\n"
    "0000001000000001busch\tBusch\xFE" "Zweig\n";

std::string Line(int index) {
  TStringList lines;
  lines.SetText(kLines);
  return lines[index];
}

struct Box {
  Box() {
    window.resize(300, 80);
    box = new TQLSComboBox(&window);
    box->setGeometry(0, 0, 200, 24);
    window.show();
  }
  V Shown() const {
    V words;
    for (int i = 0; i < box->Items().Count(); ++i) words.push_back(box->GetItemText(i));
    return words;
  }
  QWidget window;
  TQLSComboBox* box = nullptr;
};

TEST(SearchBox, ListsTheWordsAndFindsTheTypedOne) {
  Box b;
  b.box->LoadIndexWords(kLines);
  EXPECT_EQ(b.Shown(), (V{"Apfel", "Baum\xFE" "Blatt", "Baum\xFE" "Rinde", "Baum\xFE" "Rinde", "Birne", "Busch\xFE" "Zweig"}));
  EXPECT_EQ(b.box->FindListEntry("bi"), 4);
  // The word after the last operator word counts; an open quote is dropped.
  EXPECT_EQ(b.box->FindListEntry("Apfel ODER bu"), 5);
  EXPECT_EQ(b.box->FindListEntry("\"ba"), 1);
  EXPECT_EQ(b.box->FindListEntry("x"), -1);
  EXPECT_EQ(b.box->FindListEntry("Apfel UND "), -1);

  // Descending: the first row shows the last line, and rows come back mirrored.
  b.box->FSortDescending = true;
  EXPECT_EQ(b.box->GetItemText(0), "Busch\xFE" "Zweig");
  EXPECT_EQ(b.box->FindListEntry("bi"), 1);
  EXPECT_EQ(b.box->FindListEntry("ap"), 5);
}

TEST(SearchBox, ChosenWordsBuildTheIndexKeyQuery) {
  Box b;
  b.box->LoadIndexWords(kLines);
  b.box->SetQueryText("Apfel");
  EXPECT_EQ(b.box->FQuery, SearchBoxToken(Line(0)));
  EXPECT_EQ(b.box->FQuery, "#idxkey#0000000000000001apfel\tApfel##");
  EXPECT_EQ(b.box->GetQuery(), b.box->FQuery);

  // After an operator word the next word's token is added.
  b.box->FQuery += " ODER";
  b.box->SetText("Apfel ODER");
  b.box->ListView()->SetItemIndex(4);
  std::string text = "Birne";
  b.box->ApplyListEntry(text);
  EXPECT_EQ(b.box->FQuery, SearchBoxToken(Line(0)) + " ODER " + SearchBoxToken(Line(4)));
  EXPECT_EQ(text, "Apfel ODER Birne");

  // A word of two levels goes in as a phrase.
  b.box->FQuery.clear();
  b.box->ListView()->SetItemIndex(1);
  text = "Baum\xFE" "Blatt";
  b.box->ApplyListEntry(text);
  EXPECT_EQ(text, "\"Baum Blatt\"");
  EXPECT_EQ(b.box->FQuery, "#idxkey#0000000400000001baum blatt\tb1##");

  // An empty edit gives no query and forgets it.
  b.box->SetText("");
  EXPECT_EQ(b.box->GetQuery(), "");
  EXPECT_EQ(b.box->FQuery, "");
  QApplication::processEvents();
  b.window.grab().save(quilltest::ScreenshotDir() + "/searchbox.png");
}

TEST(SearchBox, ALinkedBoxListsTheSubEntriesOfTheChosenWord) {
  Box first, second;
  first.box->LoadIndexWords(kLines);
  first.box->SetLinkedBox(second.box);
  second.box->FLevel = 1;
  first.box->SetQueryText("Baum");
  EXPECT_EQ(second.box->FPartnerKey, Line(1));
  EXPECT_EQ(second.box->FQuery, SearchBoxToken(Line(1)));
  // Only Baum's sub-entries, each shown by its second level, a run listed once.
  second.box->LoadIndexWords(kLines);
  EXPECT_EQ(second.Shown(), (V{"Blatt", "Rinde"}));

  // A partner key holding an operator word empties the list.
  second.box->SetLinkedKey(Line(0) + " ODER " + Line(4));
  EXPECT_EQ(second.box->FQuery, SearchBoxToken(Line(0)) + " ODER " + SearchBoxToken(Line(4)));
  second.box->LoadIndexWords(kLines);
  EXPECT_TRUE(second.Shown().empty());

  // Emptying the first box's text clears the linked box's query.
  first.box->SetText("x");
  first.box->SetText("");
  first.box->TextChange();
  EXPECT_EQ(second.box->FQuery, "");
  EXPECT_EQ(second.box->FPartnerKey, "");
}

TEST(KeyList, SelectedWordsBecomeTokensJoinedByTheOrWord) {
  QWidget window;
  auto* list = new TQLSListBox(&window);
  list->LoadIndexWords(kLines);
  // Consecutive lines of one word give one item, keyed by the first of them.
  ASSERT_EQ(list->count(), 5);
  EXPECT_EQ(list->Keys()[2], Line(2));
  EXPECT_EQ(list->GetQuery(), "");
  list->item(0)->setSelected(true);
  // A blank inside the sort word or anchor does not appear in the token.
  EXPECT_EQ(list->GetQuery(), "#idxkey#0000000000000001apfel\tApfel##");
  list->item(1)->setSelected(true);
  EXPECT_EQ(list->GetQuery(), "#idxkey#0000000000000001apfel\tApfel## ODER #idxkey#0000000400000001baumblatt\tb1##");
  list->clearSelection();
  list->item(2)->setSelected(true);
  EXPECT_EQ(list->GetQuery(), "#idxkey#0000000800000001baumrinde\tBaum\xFE" "Rinde##");
}

// The values commands write: a listed word is chosen, another text replaces the box's
// text and query or goes after them; clearing forgets choice, text and query; a key list
// only empties.
TEST(SearchBox, CommandsSetInsertAndClearTheValue) {
  Box b;
  b.box->LoadIndexWords(kLines);
  b.box->PutValue("Birne", false);
  EXPECT_EQ(b.box->GetItemIndex(), 4);
  EXPECT_EQ(b.box->GetEditText(), "Birne");
  EXPECT_EQ(b.box->GetQuery(), SearchBoxToken(Line(4)));
  b.box->PutValue("Obst", false);
  EXPECT_EQ(b.box->GetEditText(), "Obst");
  EXPECT_EQ(b.box->FQuery, "Obst");
  b.box->PutValue(" ODER Kern", true);
  EXPECT_EQ(b.box->GetEditText(), "Obst ODER Kern");
  EXPECT_EQ(b.box->FQuery, "Obst ODER Kern");
  EXPECT_EQ(b.box->Edit()->cursorPosition(), 14);
  b.box->ClearValue();
  EXPECT_EQ(b.box->GetItemIndex(), -1);
  EXPECT_EQ(b.box->GetEditText(), "");
  EXPECT_EQ(b.box->GetQuery(), "");

  QWidget window;
  auto* list = new TQLSListBox(&window);
  list->LoadIndexWords(kLines);
  list->PutValue("Apfel", false);
  EXPECT_EQ(list->count(), 5);
  list->PutValue("", true);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->Keys().Count(), 0);
}

}  // namespace
