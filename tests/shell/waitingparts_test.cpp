// A layout's parts that wait for the first paint, on the main window with a small layout:
// which parts wait, and that a look-up, a command, the sheet's showing or the paint builds
// them with the state and wiring the others had from the first show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include "core/logging.h"
#include "core/settings.h"
#include "layout/layout_fixture.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "shell/commandline.h"
#include "shell/mainwindow.h"
#include "support/eventloop_qt.h"
#include "ui/imagebutton.h"
#include "ui/tabs.h"

namespace {

constexpr char kLayout[] = R"L(<SCREEN><MAINWINDOW WIDTH="640" HEIGHT="480">
  <LABEL NAME="top" LEFT="4" TOP="4" WIDTH="80" HEIGHT="22" CAPTION="Oben"/>
  <TAB NAME="tabs" LEFT="4" TOP="30" WIDTH="400" HEIGHT="300">
    <SHEET NAME="s1" CAPTION="Eins"><LABEL NAME="shown" LEFT="4" TOP="4" WIDTH="80" HEIGHT="22" CAPTION="Da"/>
      <TOC NAME="toc" LEFT="4" TOP="30" WIDTH="200" HEIGHT="200"/></SHEET>
    <SHEET NAME="s2" CAPTION="Zwei"><PANEL NAME="form2" ALIGN="top" HEIGHT="40"><EDIT NAME="later" LEFT="4" TOP="4" WIDTH="120" HEIGHT="22"/></PANEL>
      <BUTTON NAME="HASNOTE_sheet" LEFT="4" TOP="60" WIDTH="30" HEIGHT="22" CAPTION="N"/>
      <CHECKBOX NAME="check2" LEFT="4" TOP="90" WIDTH="80" HEIGHT="22" CAPTION="Ja" SHOW="func_setvar(lateshow:yes)"/></SHEET>
    <SHEET NAME="s3" CAPTION="Drei"><BROWSER NAME="side" TARGET="side" ALIGN="client"/></SHEET>
    <SHEET NAME="s4" CAPTION="Vier"><BUTTON NAME="t1" TOGGLE="t2" CAPTION="A"/><BUTTON NAME="t2" CAPTION="B"/></SHEET>
    <SHEET NAME="s5" CAPTION="F&uuml;nf"><BUTTON NAME="go1" LEFT="4" TOP="4" WIDTH="30" HEIGHT="22" CAPTION="1" CLICK="func_tabselect(NAME:tabs^s1)"/></SHEET>
  </TAB>
</MAINWINDOW>
<NOTEWINDOW WIDTH="300" HEIGHT="200">
  <BUTTON NAME="note_ok" LEFT="4" TOP="4" WIDTH="60" HEIGHT="22" CAPTION="OK" CLICK="func_ok"/>
  <LABEL NAME="HASNOTE_window" LEFT="4" TOP="40" WIDTH="60" HEIGHT="22" CAPTION="N"/>
</NOTEWINDOW>
<PRINTWINDOW WIDTH="300" HEIGHT="200"><BROWSER NAME="printside" TARGET="printside"/></PRINTWINDOW>
</SCREEN>)L";

struct WaitingPartsFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  layouttest::TRecordingHalt halt;

  void SetUp() override {
    tools.FProgramDir = plat::FromNativePath(layouttest::Program());
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    context.RunModal = [](QWidget*) { return mrCancel; };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    layouttest::WriteLayout("waiting.qll", kLayout);
    TFQLLLayout form({&tools, main.get(), &halt, ""});
    form.Timer1->stop();
    form.FLayoutFileName = "waiting.qll";
    ASSERT_TRUE(form.LoadLayout());
    ASSERT_TRUE(halt.messages.empty());
  }
  void TearDown() override {
    main.reset();
    ResetLogStateForTests();
  }
  // Qt's own search sees what was built and builds nothing.
  QWidget* Built(const char* name) const { return main->findChild<QWidget*>(QString::fromLatin1(name)); }
};

TEST_F(WaitingPartsFixture, HiddenSheetsAndWindowsWaitUnlessTheyHoldWhatTheFirstShowNeeds) {
  EXPECT_TRUE(main->LayoutWaiting());
  // The first sheet shows; the second and the note window wait.
  EXPECT_NE(Built("shown"), nullptr);
  EXPECT_EQ(Built("later"), nullptr);
  EXPECT_EQ(Built("note_ok"), nullptr);
  // The sheets themselves are there, with their captions.
  auto* tabs = dynamic_cast<TQLTab*>(Built("tabs"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 5);
  EXPECT_EQ(tabs->tabText(1), "Zwei");
  // A browser target, toggle partners and a button that selects a sheet are built in the
  // walk's order, wherever they stand.
  EXPECT_NE(Built("side"), nullptr);
  EXPECT_NE(Built("go1"), nullptr);
  EXPECT_NE(Built("printside"), nullptr);
  auto* t1 = dynamic_cast<TQLButton*>(Built("t1"));
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->FTogglePartnerName, "t2");

  // The show leaves them; the paint builds them.
  main->show();
  EXPECT_TRUE(main->LayoutWaiting());
  EXPECT_TRUE(quilltest::Settle([&] { return !main->LayoutWaiting(); }));
  auto* later = qobject_cast<QLineEdit*>(Built("later"));
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->parentWidget(), Built("form2"));
  EXPECT_EQ(Built("form2")->parentWidget(), Built("s2"));
  EXPECT_EQ(Built("note_ok")->window(), main->FNoteWindow.data());
  // Aligned in their sheet and their show actions run, as the others' were at the show.
  EXPECT_EQ(Built("form2")->width(), Built("s2")->width());
  EXPECT_EQ(tools.FVariables.Values("lateshow"), "yes");
}

TEST_F(WaitingPartsFixture, ALookUpBuildsOnlyForANameThatWaits) {
  const struct {
    const char* reference;
    bool found;
    bool builds;
  } cases[] = {
      {"NAME:nosuch", false, false},
      {"NAME:top", true, false},
      {"NAME:SEARCH2", false, false},
      {"NAME:NOTE_OK", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(main->FindComponentByRef(c.reference) != nullptr, c.found);
    EXPECT_EQ(main->LayoutWaiting(), !c.builds);
  }
  // What was built then is where it belongs.
  EXPECT_EQ(main->FindComponentByRef("NAME:later")->parent(), Built("form2"));
}

TEST_F(WaitingPartsFixture, CommandsAndTheSheetsShowingBuildFirst) {
  const struct {
    const char* what;
    std::function<void(TFQLV1Main&)> reach;
  } cases[] = {
      {"a command", [](TFQLV1Main& m) { m.Actions().RunAction(&m, "func_tabselect(NAME:tabs^s2)"); }},
      {"the sheet shown",
       [](TFQLV1Main& m) { dynamic_cast<QTabWidget*>(m.findChild<QWidget*>("tabs"))->setCurrentIndex(1); }},
      {"an instance's command line", [](TFQLV1Main& m) { m.WMCopyData(COPYDATA_COMMANDLINE, "nothing"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_TRUE(main->LayoutWaiting());
    c.reach(*main);
    EXPECT_FALSE(main->LayoutWaiting());
    EXPECT_NE(Built("later"), nullptr);
    TearDown();
  }
}

TEST_F(WaitingPartsFixture, StateControlsBuiltLaterTakeTheStateOfThePageShown) {
  // The page's state, set before the parts were built: no note.
  main->ShowStateControls("HASNOTE", false);
  main->EnableStateControls("HASNOTE", false);
  main->ShowStateControls("HASNOTE", true);
  main->ShowStateControls("HASNOTE", false);
  main->CompleteLayout();
  ASSERT_FALSE(main->LayoutWaiting());
  for (const char* name : {"HASNOTE_sheet", "HASNOTE_window"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(Built(name), nullptr);
    EXPECT_TRUE(Built(name)->isHidden());
  }
  EXPECT_FALSE(dynamic_cast<TQLButton*>(Built("HASNOTE_sheet"))->ButtonEnabled());
  EXPECT_FALSE(Built("HASNOTE_window")->isEnabled());
}

}  // namespace
