// What the main window's query templates read of the layout's components, by class, and
// the search option boxes among its panes; offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include "core/options.h"
#include "core/settings.h"
#include "shell/mainwindow.h"
#include "support/fakesearchpane_qt.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "layout/searchpanes.h"
#include "ui/menuitem.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

namespace {

// Each test gets its own options and main window. Controls are hung on the window under an object
// name, and a template such as NAME:field then reads them through BuildSearchQuery, so no layout
// file is loaded by the tests themselves.
struct ComponentsFixture : ::testing::Test {
  // Declared before main, so it is destroyed after it: the window is built with a pointer to these
  // tools and must not outlive them.
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;

  ComponentsFixture() {
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
  }
  // The window is the parent and owns the control, so the returned pointer is only for setting it
  // up. The object name is what NAME: looks for.
  template <class T>
  T* Add(const char* name) {
    auto* control = new T(main.get());
    control->setObjectName(name);
    return control;
  }
  // Fills one of the panes' option slots instead of giving the box a name. The window owns the
  // box; the slot is a QPointer and goes null by itself when the box is deleted.
  TSCheckBox* OptionBox(QPointer<QWidget>& slot, bool checked, std::string yes = {}, std::string no = {}) {
    auto* box = new TSCheckBox(main.get());
    box->setChecked(checked);
    box->FYesValue = std::move(yes);
    box->FNoValue = std::move(no);
    slot = box;
    return box;
  }
};

// Sets up one control per class, reads them all in their first state, then changes the ones with a
// choice and reads those again.
TEST_F(ComponentsFixture, ValuesByClass) {
  auto* field = Add<TSEdit>("field");
  field->FSearchTemplate = "%TEXT%";
  field->setText("alte Stadt");
  Add<TSEdit>("plainEdit")->setText("a-b");
  auto* date = Add<TSDate>("date");
  date->FSearchTemplate = "datum:%TEXT%";
  // Pins the year that "1.2." lacks, so the expected 20200201 holds whenever the test runs.
  // Without a template, rawDate below keeps its text as typed.
  date->CurrentYear = [] { return 2020; };
  date->setText("1.2.");
  auto* untemplatedDate = Add<TSDate>("rawDate");
  untemplatedDate->setText("1.2.");
  Add<QPlainTextEdit>("memo")->setPlainText("erste\nzweite");
  // Goes in as UTF-8 but is expected back as the single byte \xFC: query text is in a one-byte
  // encoding.
  Add<QLineEdit>("edit")->setText(QString::fromUtf8("M\u00fcller"));
  Add<TSLabel>("label")->setText("Titel");
  auto* group = Add<TQLRadioGroup>("group");
  for (const char* caption : {"Eins", "Zwei"}) group->AddItem(caption);
  // One value for two captions: index 0 gives "v1", while index 1 has no value and falls back to
  // its caption "Zwei".
  group->FValues.Add("v1");
  auto* emptyGroup = Add<TQLRadioGroup>("emptyGroup");
  emptyGroup->AddItem("Eins");
  auto* list = Add<TQLComboBox>("list");
  // Qt makes the first item added to an empty combo box current, so the first round reads "w1"
  // without a selection being made.
  list->AddItem("Eins", "w1");
  list->AddItem("Zwei", "");
  auto* typed = Add<TQLComboBox>("typed");
  typed->AddItem("Eins", "w1");
  typed->setEditable(true);
  // Matches no item, so the typed text itself is expected and not the value "w1".
  typed->setEditText("frei");
  auto* plainCombo = Add<QComboBox>("plainCombo");
  plainCombo->addItems({"Drei", "Vier"});
  plainCombo->setCurrentIndex(1);
  Add<TQLBPopup>("popup")->FValue = "gew\xE4hlt";
  auto* flag = Add<TSCheckBox>("flag");
  auto* valued = Add<TSCheckBox>("valued");
  // The yes and no values are templates themselves: checked, this one reads the label and gives
  // "titel:Titel".
  valued->FYesValue = "'titel:'+NAME:label";
  valued->FNoValue = "OPTION:SEARCHMERGE";
  auto* plainBox = Add<QCheckBox>("plainBox");
  auto* toggle = Add<TQLMenuItem>("toggle");
  toggle->setCheckable(true);
  toggle->setChecked(true);
  Add<TQLMenuItem>("command")->setText("Suchen");
  Add<quilltest::TFakeSearchPane>("results")->selectedLink = "mainbook/mainbook/a.htm";
  Add<QWidget>("other");
  // The number lets a template reach the label as :7, without its name.
  SetComponentTag(Add<TSLabel>("tagged"), 7);
  main->findChild<TSLabel*>("tagged")->setText("per Nummer");

  struct Case {
    const char *templ, *expected;
  };
  const auto check = [&](std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(main->BuildSearchQuery(c.templ), c.expected) << c.templ;
  };
  // A control with nothing to read, such as "other", gives an empty string, but a name that isn't
  // found leaves the term standing as written. The "a\xFF" literal is split because the b after it
  // would be taken as another hex digit.
  check({
      {"NAME:field", "((alte ODER Stadt)) ODER "},
      {"NAME:FIELD", "((alte ODER Stadt)) ODER "},  // names in any case
      {"NAME:plainEdit",
       "a\xFF"
       "b"},
      {"NAME:date", "datum:20200201 ODER "},
      {"NAME:rawDate", "1.2."},
      {"NAME:memo", "erste zweite"},
      {"NAME:edit", "M\xFCller"},
      {"NAME:label", "Titel"},
      {"NAME:group", ""},
      {"NAME:list", "w1"},
      {"NAME:typed", "frei"},
      {"NAME:plainCombo", "Vier"},
      {"NAME:popup", "gew\xE4hlt"},
      {"NAME:flag", "0"},
      {"NAME:valued", "ODER"},
      {"NAME:plainBox", "0"},
      {"NAME:toggle", "1"},
      {"NAME:command", "Suchen"},
      {"NAME:results", "mainbook/mainbook/a.htm"},
      {"NAME:other", ""},
      {"'<'+:7+'>'", "<per Nummer>"},
      {"NAME:missing", "NAME:missing"},
  });

  group->SetItemIndex(0);
  emptyGroup->SetItemIndex(0);
  // This item's value is empty, so its caption is expected.
  list->setCurrentIndex(1);
  flag->setChecked(true);
  valued->setChecked(true);
  plainBox->setChecked(true);
  toggle->setChecked(false);
  check({
      // A radio group's value or caption stands between blanks.
      {"'['+NAME:group+']'", "[ v1 ]"},
      {"'['+NAME:emptyGroup+']'", "[ Eins ]"},
      {"NAME:list", "Zwei"},
      {"NAME:flag", "1"},
      {"NAME:valued", "titel:Titel"},
      {"NAME:plainBox", "1"},
      {"NAME:toggle", "0"},
  });
  group->SetItemIndex(1);
  check({{"'['+NAME:group+']'", "[ Zwei ]"}});
}

// The plain radio group (a group box of radio buttons) gives the caption of the checked
// button, without blanks around it; nothing while none is checked.
TEST_F(ComponentsFixture, APlainRadioGroupGivesTheCheckedCaption) {
  auto* group = Add<QGroupBox>("plainGroup");
  QRadioButton* buttons[2] = {new QRadioButton("Alles", group), new QRadioButton("Nur Titel", group)};
  EXPECT_EQ(main->BuildSearchQuery("'['+NAME:plainGroup+']'"), "[]");
  buttons[1]->setChecked(true);
  EXPECT_EQ(main->BuildSearchQuery("'['+NAME:plainGroup+']'"), "[Nur Titel]");
  // Radio buttons with the same parent exclude each other, so this also unchecks "Nur Titel".
  buttons[0]->setChecked(true);
  EXPECT_EQ(main->BuildSearchQuery("NAME:plainGroup"), "Alles");
}

// A component met again while it is still being read is not expanded a second time; its term stays
// as plain text.
TEST_F(ComponentsFixture, AComponentNamingItselfIsReadOnce) {
  // The typed text names the field's own layout number; the box's value names the box.
  auto* field = Add<TSEdit>("field");
  SetComponentTag(field, 5);
  field->FSearchTemplate = "titel:%TEXT%";
  field->setText("5");
  auto* box = Add<TSCheckBox>("box");
  box->FYesValue = "'x'+NAME:box";
  box->FNoValue = "NAME:field";
  EXPECT_EQ(main->BuildSearchQuery("NAME:field"), "titel:5 ODER ");
  EXPECT_EQ(main->BuildSearchQuery("NAME:box"), "titel:5 ODER ");
  // The yes value gives "x" and then names the box being read, so that inner NAME:box stays
  // literal: "xNAME:box".
  box->setChecked(true);
  EXPECT_EQ(main->BuildSearchQuery("NAME:box"), "xNAME:box");
  // Read twice side by side is no cycle.
  EXPECT_EQ(main->BuildSearchQuery("NAME:field+NAME:field"), "titel:5 ODER titel:5 ODER ");
}

// The boxes in the panes' slots change what a templated field yields: title puts "titel:" in front
// of the word, double truncation puts "*" behind it.
TEST_F(ComponentsFixture, SearchOptionBoxesOfTheLayout) {
  auto* field = Add<TSEdit>("field");
  field->FSearchTemplate = "%TEXT%";
  field->setText("haus");
  TLayoutPaneFiles& panes = main->FControls.Panes;
  EXPECT_EQ(main->BuildSearchQuery("NAME:field"), "haus ODER ");

  TSCheckBox* title = OptionBox(panes.FChkTitle, true);
  EXPECT_EQ(main->BuildSearchQuery("NAME:field"), "titel:haus ODER ");
  // The title box stays in its slot unchecked, so none of the cases below carries the prefix.
  title->setChecked(false);
  EXPECT_EQ(main->BuildSearchQuery("NAME:field"), "haus ODER ");

  // Double truncation: checked without a yes value, or unchecked with the no value "1".
  struct Case {
    bool checked;
    const char *yes, *no, *expected;
  };
  // With yes "x" and no "1" the meaning is turned round: unchecked gives "haus*", checked gives
  // "haus". A no value of "0" does not truncate.
  for (const Case& c :
       {Case{true, "", "", "haus* ODER "}, Case{false, "", "", "haus ODER "}, Case{true, "x", "", "haus ODER "},
        Case{false, "x", "1", "haus* ODER "}, Case{true, "x", "1", "haus ODER "}, Case{false, "", "0", "haus ODER "}}) {
    // Removes the box of the previous case, which also clears the slot; deleting a null pointer
    // does nothing.
    delete panes.FChkDoubleTrunc.data();
    OptionBox(panes.FChkDoubleTrunc, c.checked, c.yes, c.no);
    EXPECT_EQ(main->BuildSearchQuery("NAME:field"), c.expected) << c.checked << " " << c.yes << " " << c.no;
  }
}

}  // namespace
