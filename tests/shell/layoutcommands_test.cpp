// The main window's layout commands offscreen: the layout menu's visible items, the
// language, the updater, the restart position a switch saves, and a switch to a layout
// that cannot be loaded.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "core/globals.h"
#include "core/gui/layoutswitch.h"
#include "core/language.h"
#include "core/layoutswitch.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "shell/commandline.h"
#include "shell/mainwindow.h"
#include "support/test_support.h"
#include "layout/layoutpanes.h"

namespace {

// Takes the place of the window's message queue. A posted message is only noted by its number and
// nothing delivers it, so a command that posts a layout switch does not carry it out here. The
// tests check the number or call the handler, such as PMLayoutSwitch, themselves.
class TRecordedMessages : public IMainWindowMessages {
 public:
  void PostMessage(uint32_t message, intptr_t, intptr_t) override { posted.push_back(message); }
  std::vector<uint32_t> posted;
};

// A marks pane as the restart position sees it: its kind text.
class TFakeMarks : public QWidget, public ILayoutTreePane {
 public:
  TFakeMarks(QWidget* parent, std::string kind) : QWidget(parent), kind_(std::move(kind)) {}
  void ApplyLayoutSettings(const TLayoutTreeSettings&) override {}
  std::string KindText() const override { return kind_; }

 private:
  std::string kind_;
};

// The main window is built on hooks that write into this fixture: system messages go to
// shownMessages and program starts to started, so no box opens and no process runs. The hooks hold
// this fixture's address, so the window must not outlive it.
struct LayoutCommands : ::testing::Test {
  TTools tools;
  TRecordedMessages messages;
  std::vector<std::string> shownMessages;
  struct Started {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Started> started;
  std::unique_ptr<TFQLV1Main> main;
  int commands = 0;

  void SetUp() override {
    // This has to come first, as the next line copies ProgramDir into the tools.
    InitProgramPaths();
    tools.FProgramDir = ProgramDir;
    SetMainWindowMessages(&messages);
    TMainWindowContext context;
    context.Tools = &tools;
    // The same address is given for whichever browser is asked, so the restart positions below can
    // be compared as whole texts.
    context.Panes.BrowserUrl = [](QWidget*) { return std::string("mainbook/mainbook/seite.qlx"); };
    context.ShowSystemMessage = [this](const std::string& text) { shownMessages.push_back(text); };
    context.StartProgram = [this](const std::string& program, const std::vector<std::string>& args,
                                  const std::string&) {
      // Answering true reports a successful start, which the updater command needs before it
      // closes the window.
      started.push_back({program, args});
      return true;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
  }
  // The window goes first, while the tools and the recorder it was given still exist. The two
  // global pointers are cleared after it so that the next test does not find objects of this one.
  void TearDown() override {
    main.reset();
    SetMainWindowMessages(nullptr);
    SetLayoutWindows(nullptr);
  }
  // Runs the command as a control of that name would.
  void Run(const std::string& command) {
    // A control of its own for each: the parameters are kept by the control's name.
    const std::string name = "c_command" + std::to_string(++commands);
    auto* control = new QObject(main.get());
    control->setObjectName(QString::fromStdString(name));
    // A text that binds to no action gives an empty handler and is passed over silently, so a
    // mistyped command shows up only through the expectations that follow it.
    if (TActionHandler handler = main->FActions.BindLayoutAction(name, command)) handler(control);
    delete control;
  }
};

TEST_F(LayoutCommands, SetLayoutsLeavesOnlyTheNamedLayoutsInTheMenuAndHidesNothingFromLoadLayout) {
  TLayoutWindows windows;
  SetLayoutWindows(&windows);
  // The content is no layout at all: func_loadlayout below posts its switch without reading the
  // file, so it is enough that the file exists.
  for (const char* name : {"a.qll", "b.qll", "c.qll"}) quilltest::WriteFile(plat::ProgramFolder() + name, "x");
  tools.FLayouts.SetText("a=A\r\nsub/B=B\r\nc=C\r\n");
  tools.FLayoutFile = "a.qll";
  tools.BuildLayoutMenu();
  ASSERT_TRUE(tools.FLayoutMenu);
  // One digit for each menu item in menu order, "1" for a visible one. With the list a, sub/B, c,
  // the text "110" means that only c is hidden.
  const auto visible = [&] {
    std::string shown;
    for (QAction* item : tools.FLayoutMenu->actions()) shown += item->isVisible() ? "1" : "0";
    return shown;
  };
  // The names are separated by "+" and letter case does not count: "A" keeps the first item, and
  // "b" keeps sub/B without its folder being named.
  Run("func_setlayouts(A+b)");
  EXPECT_EQ(visible(), "110");
  // An empty list leaves the menu as it was; it neither shows nor hides everything.
  Run("func_setlayouts()");
  EXPECT_EQ(visible(), "110");

  // A hidden layout is still reached by name; the file checks of the switch still hold.
  Run("func_loadlayout(missing)");
  EXPECT_TRUE(messages.posted.empty());
  Run("func_loadlayout(c)");
  ASSERT_EQ(messages.posted.size(), 1u);
  EXPECT_EQ(messages.posted[0], WM_MAIN_LAYOUTSWITCH);
  EXPECT_EQ(tools.FLayoutFile, "c.qll");
  EXPECT_TRUE(tools.FLayoutMenu->actions().at(2)->isChecked());
  FreeLayoutChangeWindow();
}

TEST_F(LayoutCommands, LanguageIsReplacedOnlyForAnotherCodeAndTheFollowUpRuns) {
  // The key in the file carries the prefix "QL-", while GetText is asked for the name without it.
  quilltest::WriteFile(plat::ProgramFolder() + "en.lll", "[Quillarium7Q7]\nQL-GREETING=Hello\n");
  tools.SetLanguage("de");
  // "de" is already the current code, so the first part changes nothing, and the part after "|"
  // then switches to "en".
  Run("func_language(de|CALL:func_language(en))");
  // The follow-up runs after the current code, which changed nothing.
  EXPECT_EQ(tools.FLanguageCode, "en");
  EXPECT_EQ(tools.FLanguage->GetText("GREETING", ""), "Hello");
  // The current code again: the file is not read again.
  quilltest::WriteFile(plat::ProgramFolder() + "en.lll", "[Quillarium7Q7]\nQL-GREETING=Hi\n");
  Run("func_language(en)");
  EXPECT_EQ(tools.FLanguage->GetText("GREETING", ""), "Hello");
  Run("func_language()");
  EXPECT_EQ(tools.FLanguageCode, "en");
  Run("func_language(de)");
  EXPECT_EQ(tools.FLanguageCode, "de");
  // The English text must not survive the switch; the default passed in comes back instead.
  EXPECT_EQ(tools.FLanguage->GetText("GREETING", ""), "");
}

TEST_F(LayoutCommands, UpdaterStartsOnlyFromTheProgramFolderAndThenTheWindowCloses) {
  main->show();
  // No updater has been written yet, so nothing starts and the window has to stay open.
  Run("func_onlineupdate");
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(main->isVisible());

  namespace fs = std::filesystem;
  const fs::path updater = fs::path(plat::ProgramFolder()) / UpdaterProgram;
  quilltest::WriteFile(updater.string(), "#!/bin/sh\n");
  // Not executable: not a program to start.
  fs::permissions(updater, fs::perms::owner_read | fs::perms::owner_write);
  Run("func_onlineupdate");
  EXPECT_TRUE(started.empty());

  fs::permissions(updater, fs::perms::owner_all);
  tools.FOptions.SetValue("UPDATEMODE", "3");
  Run("func_onlineupdate");
  ASSERT_EQ(started.size(), 1u);
  // Compared as paths, so a doubled separator between folder and name makes no difference.
  EXPECT_EQ(fs::path(started[0].program), updater);
  EXPECT_EQ(started[0].args, (std::vector<std::string>{"/RESTART=" + plat::ProgramFile(), "/MODE=3"}));
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(UpdaterArguments("")[1], "/MODE=0");
}

TEST_F(LayoutCommands, RestartPositionNamesThePaneOnTheActivePage) {
  auto* browser = new QWidget(main.get());
  main->FControls.FBrowserTargets.emplace_back("screen", browser);
  auto* tabs = new QTabWidget(main.get());
  auto* historyPage = new QWidget;
  auto* marksPage = new QWidget;
  auto* notesPage = new QWidget;
  tabs->addTab(historyPage, "Verlauf");
  tabs->addTab(marksPage, "Lesezeichen");
  tabs->addTab(notesPage, "Notizen");
  // The panes are children of their pages, which ties each to a tab. The window is not shown in
  // this test, so isVisible() is false for all of them and cannot tell which page is active.
  auto* history = new QWidget(historyPage);
  auto* bookmarks = new TFakeMarks(marksPage, "bookmark");
  auto* unnamed = new TFakeMarks(notesPage, "");
  TLayoutPaneFiles& panes = main->FControls.Panes;
  panes.FHistoryPane = history;
  panes.FMarkPanes = {bookmarks, unnamed};
  const std::string url = "mainbook/mainbook/seite.qlx";

  struct Case {
    int page;
    bool selector;
    std::string position;
  };
  // Page 0 holds the history pane and gives "PRIOR". Page 1 gives "MARK:" with the pane's kind
  // text. On page 2 the kind text is empty, so "MARK" stands alone until a selector exists, whose
  // current entry, index 1, then supplies "Notizen".
  for (const Case& c : std::vector<Case>{{0, false, "PRIOR," + url},
                                         {1, false, "MARK:bookmark," + url},
                                         {2, false, "MARK," + url},
                                         {2, true, "MARK:Notizen," + url}}) {
    tabs->setCurrentIndex(c.page);
    QComboBox* selector = nullptr;
    if (c.selector) {
      selector = new QComboBox(main.get());
      selector->addItems({"Lesezeichen", "Notizen"});
      selector->setCurrentIndex(1);
      panes.FMarkKindBox = selector;
    }
    EXPECT_EQ(main->LayoutSwitchPosition(), c.position) << c.page;
    delete selector;
  }
  // No registered pane on an active page: the URL alone.
  panes.FHistoryPane = nullptr;
  panes.FMarkPanes.clear();
  EXPECT_EQ(main->LayoutSwitchPosition(), url);
}

TEST_F(LayoutCommands, ASwitchToALayoutThatCannotBeLoadedKeepsTheRunningOne) {
  quilltest::WriteFile(plat::ProgramFolder() + "broken.qll", "no layout at all");
  auto* control = new QWidget(main.get());
  main->FControls.FBrowserTargets.emplace_back("screen", control);
  main->FRunningLayoutFile = "standard.qll";
  main->show();
  // Three ways to fail: a file that is no layout, a file that does not exist, and a path that
  // leads out of the program folder.
  for (const char* file : {"broken.qll", "missing.qll", "../outside.qll"}) {
    // Set anew in each round, because the failed switch before it put the running layout's name
    // back.
    tools.FLayoutFile = file;
    tools.FLayoutSwitchState.clear();
    main->PMLayoutSwitch();
    EXPECT_EQ(tools.FLayoutFile, "standard.qll") << file;
    EXPECT_EQ(tools.FLayoutSwitchState, "") << file;
    // The same pointer as before shows that the old controls were neither freed nor rebuilt.
    EXPECT_EQ(main->FindBrowserTarget(""), control) << file;
    EXPECT_TRUE(main->isVisible()) << file;
  }
  // One message for each failed file, no more; the assertion also guards the indexed reads below.
  ASSERT_EQ(shownMessages.size(), 3u);
  EXPECT_NE(shownMessages[0].find("broken.qll"), std::string::npos) << shownMessages[0];
  EXPECT_NE(shownMessages[1].find("missing.qll"), std::string::npos) << shownMessages[1];
}

TEST_F(LayoutCommands, ClearLayoutFreesTheBuiltControlsAndKeepsTheTimers) {
  // A QPointer turns null when its object is deleted, so the checks after ClearLayout can ask for
  // the widgets without touching freed memory.
  QPointer<QWidget> control = new QWidget(main.get());
  QPointer<QWidget> popup = new QWidget(main.get(), Qt::Window);
  main->FControls.FBrowserTargets.emplace_back("screen", control.data());
  main->RegisterPopupWindow(popup, "popup");
  main->show();
  main->ClearLayout();
  EXPECT_FALSE(control);
  EXPECT_FALSE(popup);
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(main->FindBrowserTarget(""), nullptr);
  EXPECT_EQ(main->PopupWindowCount(), 0);
  ASSERT_NE(main->Timer1, nullptr);
  // The timers are children of the window just as the freed controls were, so clearing a layout by
  // deleting every child would take them too.
  EXPECT_EQ(main->Timer1->parent(), main.get());
  EXPECT_EQ(main->FLinkTimer->parent(), main.get());
}

}  // namespace
