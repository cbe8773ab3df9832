// The search box (SCOMBO) and key list (SLIST) as a layout builds them through the pane
// factory: typing or list only, items as written or as language texts, values, the
// selected line, the row they take in the flow and the events they fire.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "build_fixture.h"
#include "core/language.h"
#include "layout/actionbinding.h"
#include "layout/showevents.h"
#include "panes/keylist.h"
#include "panes/panefactory.h"
#include "panes/registerlines.h"
#include "panes/searchbox.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "ui/radiogroup.h"

namespace layouttest {
namespace {

class SearchElementsTest : public BuildTest {
 protected:
  void SetUp() override {
    BuildTest::SetUp();
    tools.FLanguage = std::make_unique<TQLLanguage>("", false, "[Quillarium7Q7]\r\nQL-Key=Sprachtext\r\n", "QL");
  }
  bool BuildForm(const std::string& body) {
    return Build("<MAINWINDOW WIDTH=\"400\" HEIGHT=\"300\">" + body + "</MAINWINDOW>", &panes);
  }
  TQLSComboBox* Box(const char* name) const { return dynamic_cast<TQLSComboBox*>(Find(name)); }
  TQLSListBox* List(const char* name) const { return dynamic_cast<TQLSListBox*>(Find(name)); }
  // Every run of the named action, by sender name.
  void Record(const char* word) {
    main->ActionTable.SetHandler(word, [this, word = std::string(word)](QObject* sender) {
      ran.push_back(word + ":" + plat::FromQString(sender->objectName()));
    });
  }

  TPaneFactory panes{nullptr, &tools};
  std::vector<std::string> ran;
};

TEST_F(SearchElementsTest, OnlyADropDownBoxTakesTyping) {
  ASSERT_TRUE(BuildForm(R"(<SCOMBO NAME="typed" TYPE="DropDown"/><SCOMBO NAME="listed" TYPE="DropDownList"/>
                           <SCOMBO NAME="plain"/>)"));
  ASSERT_TRUE(Box("typed") && Box("listed") && Box("plain"));
  EXPECT_EQ(Box("typed")->Style(), csDropDown);
  EXPECT_EQ(Box("typed")->FEStyle, csDropDown);
  for (const char* name : {"listed", "plain"}) {
    EXPECT_EQ(Box(name)->Style(), csDropDownList) << name;
    EXPECT_EQ(Box(name)->FEStyle, csDropDownList) << name;
  }
}

// The box keeps its items as written, the list shows language texts; values, the selected
// line, the level and the partner name come from the layout; invalid numbers are ignored.
TEST_F(SearchElementsTest, ItemsValuesAndTheSelectedLine) {
  ASSERT_TRUE(BuildForm(R"(
    <SCOMBO NAME="box" TYPE="DropDown" ITEMS="#Key^Zwei^Drei" VALUES="w1^#Key" LEVEL="2"
            TARGET="partner" SEARCH="titel:%TEXT%" SORTING="descending" TEXT="Anfang"/>
    <SCOMBO NAME="chosen" TEXT="Anfang" ITEMS="0000001000000001Haus^0000002000000001Hof" ITEMINDEX="1"/>
    <SCOMBO NAME="bad" ITEMS="a^b" ITEMINDEX="x" LEVEL="zwei"/>
    <SLIST NAME="keys" ITEMS="#Key^Zwei" VALUES="v1^v2" ITEMINDEX="1" TARGET="other" SEARCH="qlidx:"/>
    <SLIST NAME="none" ITEMS="a^b" ITEMINDEX="7"/>)"));
  TQLSComboBox* box = Box("box");
  ASSERT_TRUE(box);
  ASSERT_EQ(box->Items().Count(), 3);
  EXPECT_EQ(box->Items()[0], "#Key");
  ASSERT_TRUE(box->FValues);
  EXPECT_EQ(box->FValues->Count(), 2);
  EXPECT_EQ((*box->FValues)[1], "Sprachtext");
  EXPECT_EQ(box->FLevel, 2);
  EXPECT_EQ(box->FLinkedBoxName, "partner");
  EXPECT_EQ(box->FSearchTemplate, "titel:%TEXT%");
  EXPECT_TRUE(box->FSortDescending);
  EXPECT_EQ(box->GetText(), "Anfang");
  // ITEMINDEX comes after TEXT: the chosen line's word replaces the text.
  ASSERT_TRUE(Box("chosen"));
  EXPECT_EQ(Box("chosen")->GetItemIndex(), 1);
  EXPECT_EQ(Box("chosen")->GetText(), "Hof");

  TQLSComboBox* bad = Box("bad");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->GetItemIndex(), -1);
  EXPECT_EQ(bad->FLevel, -1);
  EXPECT_FALSE(bad->FValues);
  EXPECT_FALSE(bad->FSortDescending);

  TQLSListBox* keys = List("keys");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->selectionMode(), QAbstractItemView::ExtendedSelection);
  ASSERT_EQ(keys->count(), 2);
  EXPECT_EQ(keys->item(0)->text(), "Sprachtext");
  EXPECT_EQ(keys->SelectedIndex(), 1);
  EXPECT_TRUE(keys->item(1)->isSelected());
  EXPECT_EQ(keys->FTargetName, "other");
  EXPECT_EQ(keys->FSearchTemplate, "qlidx:");
  ASSERT_TRUE(keys->FValues);
  EXPECT_EQ(keys->FValues->Count(), 2);
  EXPECT_EQ(List("none")->SelectedIndex(), -1);
}

// BGCOLOR is the box's own colour, the one its typing field shows; without it the box
// takes the colour of its window, as the other fields of a form do.
TEST_F(SearchElementsTest, TheBoxShowsItsLayoutColour) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW WIDTH="400" HEIGHT="300" BGCOLOR="#EFF0F1">
    <SCOMBO NAME="coloured" TYPE="DropDown" BGCOLOR="#FFFFE0"/><SCOMBO NAME="plain" TYPE="DropDown"/></MAINWINDOW>)",
                    &panes));
  const struct {
    const char* name;
    TColor color;
  } cases[] = {{"coloured", 0xE0FFFF}, {"plain", 0xF1F0EF}};
  for (const auto& c : cases) {
    TQLSComboBox* box = Box(c.name);
    ASSERT_TRUE(box) << c.name;
    EXPECT_EQ(box->Color(), c.color) << c.name;
    ASSERT_TRUE(box->Edit()) << c.name;
    EXPECT_EQ(box->Edit()->palette().color(QPalette::Base), ColorToQColor(c.color)) << c.name;
  }
}

// A hidden box leaves the flow where it was; the box and the list each take their width.
// The row's height is theirs as made (then at least their own), not that of a taller
// control before them.
TEST_F(SearchElementsTest, TheFlowPassesHiddenBoxesAndTakesTheirHeight) {
  ASSERT_TRUE(BuildForm(R"(
    <SCOMBO NAME="hidden" WIDTH="50" HEIGHT="22" VISIBLE="no"/><SCOMBO NAME="shown" WIDTH="60" HEIGHT="22"/>
    <SLIST NAME="keys" WIDTH="70" HEIGHT="40"/><EDIT NAME="after" WIDTH="30"/><BR/>
    <BUTTON NAME="tall" WIDTH="20" HEIGHT="150"/><SCOMBO NAME="low" WIDTH="60" HEIGHT="22"/><BR/>
    <BUTTON NAME="tall2" WIDTH="20" HEIGHT="150"/><SLIST NAME="list2" WIDTH="60" HEIGHT="40"/><BR/>
    <EDIT NAME="below" WIDTH="30"/>)"));
  ASSERT_TRUE(Find("shown") && Find("keys") && Find("after") && Find("low") && Find("list2") && Find("below"));
  EXPECT_EQ(Find("shown")->x(), 0);
  EXPECT_EQ(Find("keys")->x(), 60);
  EXPECT_EQ(Find("after")->x(), 130);
  const int boxRow = Find("tall")->y();
  const int listRow = Find("tall2")->y();
  EXPECT_LT(listRow - boxRow, 150);
  EXPECT_GE(listRow - boxRow, 22);
  EXPECT_EQ(Find("below")->y() - listRow, 97);  // the list as made, not the button's 150
}

// CLICK, SHOW, DROPDOWN, DEFAULT, ENTER and EXIT reach the layout's actions; the show
// events fire at the window's show, the key list's too.
TEST_F(SearchElementsTest, TheLayoutsEventsReachTheirActions) {
  ASSERT_TRUE(BuildForm(R"(
    <SCOMBO NAME="box" TYPE="DropDown" ITEMS="eins^zwei" CLICK="func_search" SHOW="func_fillindex" DROPDOWN="func_help"
            DEFAULT="func_print" ENTER="func_about" EXIT="func_copy" SHORTCUT="Strg+K"/>
    <SLIST NAME="keys" ITEMS="eins^zwei" CLICK="func_search" SHOW="func_fillindex"/>
    <EDIT NAME="other"/>)"));
  for (const char* word : {"func_search", "func_fillindex", "func_help", "func_print", "func_about", "func_copy"})
    Record(word);
  TQLSComboBox* box = Box("box");
  TQLSListBox* keys = List("keys");
  ASSERT_TRUE(box && keys);

  FireOnShowEvents(main->Main.get());
  EXPECT_EQ(ran, (std::vector<std::string>{"func_fillindex:box", "func_fillindex:keys"}));
  ran.clear();

  Fire(box->FOnSelected, box);
  Fire(box->FOnDropDown, box);
  Fire(box->FOnEnterKey, box);
  emit keys->itemClicked(keys->item(1));
  EXPECT_EQ(ran, (std::vector<std::string>{"func_search:box", "func_help:box", "func_print:box", "func_search:keys"}));
  ran.clear();

  main->Main->show();
  QApplication::setActiveWindow(main->Main.get());
  box->setFocus();
  QApplication::processEvents();
  Find("other")->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() == Find("other"))
    EXPECT_EQ(ran, (std::vector<std::string>{"func_about:box", "func_copy:box"}));
  EXPECT_EQ(main->Controls.FShortcuts.Count(), 1);
  main->Main->grab().save(quilltest::ScreenshotDir() + "/search-elements.png");
}

// The box's typing aids hand the row found or moved to through the apply hook, and so build
// the index query while the reader types, only while the layout names a TEXTCHANGE action;
// without one the box keeps no text-change event of its own. A row taken with Return builds
// the query either way.
TEST_F(SearchElementsTest, TypingAppliesRowsOnlyForALayoutTextChange) {
  ASSERT_TRUE(BuildForm(R"(<SCOMBO NAME="plain" TYPE="DropDown" WIDTH="150" HEIGHT="22"/><BR/>
                           <SCOMBO NAME="told" TYPE="DropDown" WIDTH="150" HEIGHT="22" TEXTCHANGE="func_help"/>)"));
  Record("func_help");
  const std::string lines = "0000001000000001haus\tHaus\ta1\r\n0000002000000002hof\tHof\ta2\r\n"
                            "0000003000000001hund\tHund\ta3\r\n";
  TStringList rows;
  rows.SetText(lines);
  main->Main->show();
  QApplication::setActiveWindow(main->Main.get());
  struct Case {
    const char* name;
    bool told;
  };
  for (const Case& c : {Case{"plain", false}, Case{"told", true}}) {
    SCOPED_TRACE(c.name);
    ran.clear();
    TQLSComboBox* box = Box(c.name);
    ASSERT_TRUE(box);
    EXPECT_EQ(static_cast<bool>(box->FOnTextChange), c.told);
    box->LoadIndexWords(lines);
    std::vector<std::string> applied;
    box->OnApplyItem = [box, &applied, own = box->OnApplyItem](QObject* sender, std::string& text) {
      applied.push_back(text);
      own(sender, text);
    };
    box->Edit()->setFocus();
    quilltest::PressKey(box->Edit(), Qt::Key_H, Qt::NoModifier, "h");  // opens the list on Haus
    ASSERT_TRUE(box->DroppedDown());
    quilltest::PressKey(box->StripPanel(), Qt::Key_O, Qt::NoModifier, "o");  // on to Hof
    quilltest::PressKey(box->StripPanel(), Qt::Key_Down);                    // and to Hund
    EXPECT_EQ(box->GetItemIndex(), 2);
    EXPECT_EQ(box->GetText(), "ho");
    if (c.told) {
      // The character the list hands on to the edit passes the edit's typing aid as well,
      // before the list moves on to its row.
      EXPECT_EQ(applied, (std::vector<std::string>{"Haus", "Haus", "Hund"}));
      EXPECT_EQ(box->GetQuery(), SearchBoxToken(rows[2]));
      EXPECT_FALSE(ran.empty());
      for (const std::string& run : ran) EXPECT_EQ(run, "func_help:told");
    } else {
      EXPECT_TRUE(applied.empty());
      EXPECT_EQ(box->GetQuery(), "");
      EXPECT_TRUE(ran.empty());
    }
    main->Main->grab().save(quilltest::ScreenshotDir() + "/search-box-typing-" + c.name + ".png");
    quilltest::PressKey(box->StripPanel(), Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->GetText(), "Hund");
    EXPECT_EQ(box->GetQuery(), SearchBoxToken(rows[2]));
  }
}

// A parameter naming a control of the search form reads that control's value: the combo
// box, search box and key list their value at the selected line, the radio group the
// selected item's caption, the date field its completed date. Nothing selected leaves the
// reference as written.
TEST_F(SearchElementsTest, ReferencesReadTheValuesOfTheFormsControls) {
  ASSERT_TRUE(BuildForm(R"L(
    <COMBO NAME="combo" ITEMS="Apfel^Birne^Quitte" VALUES="a1^b1" ITEMINDEX="1"/>
    <SCOMBO NAME="box" TYPE="DropDown" ITEMS="0000001000000001Haus^0000002000000001Hof" VALUES="v1^v2"
            ITEMINDEX="1"/>
    <SLIST NAME="keys"/>
    <RADIOGROUP NAME="radio" ITEMS="alle^keine" ITEMINDEX="1"/>
    <SDATE NAME="when" TEXT="5.3.2004"/>
    <BUTTON NAME="go" CLICK="func_show(C:NAME:combo|S:NAME:box|L:NAME:keys|R:NAME:radio|D:NAME:when)"/>)L"));
  ASSERT_TRUE(Box("box") && List("keys") && Find("when"));
  List("keys")->LoadIndexWords(std::string("0000001000000001haus\tHaus\ta1\r\n0000002000000002hof\tHof\ta2\r\n"));
  List("keys")->SetSelectedIndex(1);
  const auto read = [&](const char* item) { return main->ActionTable.GetActionParameter("go__func_show", item, ""); };
  EXPECT_EQ(read("C"), "b1");
  EXPECT_EQ(read("S"), "v2");
  EXPECT_EQ(read("L"), "0000002000000002hof\tHof\ta2");
  EXPECT_EQ(read("R"), "keine");
  EXPECT_EQ(read("D"), "20040305");
  // A line beyond the values gives the empty text.
  Find<QComboBox>("combo")->setCurrentIndex(2);
  EXPECT_EQ(read("C"), "");
  // Nothing selected: the reference stays.
  Find<QComboBox>("combo")->setCurrentIndex(-1);
  List("keys")->SetSelectedIndex(-1);
  Find<TQLRadioGroup>("radio")->SetItemIndex(-1);
  Box("box")->SetItemIndex(-1);
  EXPECT_EQ(read("C"), "NAME:combo");
  EXPECT_EQ(read("S"), "NAME:box");
  EXPECT_EQ(read("L"), "NAME:keys");
  EXPECT_EQ(read("R"), "NAME:radio");
}

}  // namespace
}  // namespace layouttest
