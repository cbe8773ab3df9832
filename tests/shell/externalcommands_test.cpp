// The main window's commands from outside over the demo publication: command lines handed
// over by another program, the "link", "index", "search" and "test" commands, and the
// lexicon call.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QLineEdit>
#include <filesystem>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "shell/commandline.h"
#include "shell/mainwindow.h"
#include "support/eventloop_qt.h"
#include "support/fakesearchpane_qt.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "layout/layoutpanes.h"
#include "ui/searchedit.h"

namespace {

using quilltest::Settle;

// A register pane whose entries are the words given.
class TFakeRegister : public QWidget, public ILayoutRegisterPane {
 public:
  explicit TFakeRegister(QWidget* parent) : QWidget(parent) {}
  bool SearchRegister(const std::string& word) override {
    searches.push_back(word);
    for (const std::string& entry : entries)
      if (entry == word) return true;
    return false;
  }
  void SelectNamedRegister(const std::string& name) override { named.push_back(name); }
  std::vector<std::string> entries, searches, named;
};

struct CommandsFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* browser = nullptr;
  quilltest::TFakeSearchPane* pane = nullptr;
  TFakeRegister* registerPane = nullptr;
  std::vector<std::vector<std::string>> started;  // program, then its arguments, then its folder
  std::vector<std::string> opened;                // links handed to the desktop
  std::vector<QWidget*> boxes;                    // the modal windows shown
  std::vector<int64_t> raised;                    // the calling programs' windows raised

  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    const std::string root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    // The fixture's window has no message window: the system's boxes, answered here.
    context.RunModal = [this](QWidget* window) {
      boxes.push_back(window);
      return 0;
    };
    context.StartProgram = [this](const std::string& program, const std::vector<std::string>& args,
                                  const std::string& folder) {
      std::vector<std::string> call{program};
      call.insert(call.end(), args.begin(), args.end());
      call.push_back(folder);
      started.push_back(call);
      return true;
    };
    context.OpenFile = [this](const std::string& file) {
      opened.push_back(file);
      return true;
    };
    context.RaiseCallerWindow = [this](int64_t window) {
      raised.push_back(window);
      return true;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(900, 600);
    browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools});
    browser->setObjectName("screen");
    browser->setGeometry(300, 0, 600, 600);
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    pane = new quilltest::TFakeSearchPane(main.get(), "results");
    pane->target = "screen";
    main->FControls.Panes.FSearchPanes.emplace_back(pane);
    registerPane = new TFakeRegister(main.get());
    main->FControls.Panes.FRegisterPane = registerPane;
    main->show();
  }
  void TearDown() override { main.reset(); }
  // The link a command stored, once its timer ran.
  std::string Shown() {
    Settle([&] { return !browser->GetURL().empty(); }, 1000);
    return browser->GetURL();
  }
};

// Only the command-line tag is read; "command=" words run in order, "caller=" sets the
// calling window (0 without a number); a blank travels as the character 255.
TEST_F(CommandsFixture, CommandLinesRunTheirCommandWordsAndCaller) {
  auto* field = new TSEdit(main.get());
  field->setObjectName("SEARCH_TITEL");
  main->WMCopyData(COPYDATA_COMMANDLINE + 1, "command=search:Seite caller=5");
  EXPECT_EQ(pane->filled, -1);
  EXPECT_EQ(main->FCallerWindow, 0);

  main->WMCopyData(COPYDATA_COMMANDLINE, "oneinstance caller=5 COMMAND=search:TITEL:Seite");
  EXPECT_EQ(main->FCallerWindow, 5);
  EXPECT_EQ(field->text().toStdString(), "Seite");
  // What is searched then: SearchCommandKeepsItsFieldUnlessTheControlBuildsTheQuery.

  // Cut at the blank unless it came as the character 255.
  pane->filled = -1;
  main->WMCopyData(COPYDATA_COMMANDLINE, "caller= command=search:\"titel\":Seite Kapitel");
  EXPECT_EQ(main->FCallerWindow, 0);
  EXPECT_EQ(field->text().toStdString(), "Seite");
  main->WMCopyData(COPYDATA_COMMANDLINE, "command=search:,,TITEL:Seite\xFFKapitel,\"");
  EXPECT_EQ(field->text().toStdString(), "Seite Kapitel");
  // Without a field the text goes to VOLLTEXT and is searched through that control.
  auto* fullText = new TSEdit(main.get());
  fullText->setObjectName("SEARCH_VOLLTEXT");
  pane->filled = -1;
  main->WMCopyData(COPYDATA_COMMANDLINE, "command=search:Seite");
  EXPECT_EQ(fullText->text().toStdString(), "Seite");
  EXPECT_GT(pane->filled, 0);
  EXPECT_EQ(plat::LowerCase(pane->words), "seite");
  // A field the layout has no control for: the query built from the missing control (its
  // reference as it stands) replaces the text, which is not searched.
  {
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "commands.log", false);
    quilltest::LogCapture log;
    pane->filled = -1;
    main->WMCopyData(COPYDATA_COMMANDLINE, "command=search:AUTOR:Seite");
    const std::vector<std::string> lines = quilltest::DebugLines(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Search:NAME:SEARCH_AUTOR"), lines.end());
    EXPECT_EQ(pane->filled, -1) << "the text, which has hits, is not searched";
    ResetLogStateForTests();
  }
  // "test" and unknown commands do nothing.
  pane->filled = -1;
  main->WMCopyData(COPYDATA_COMMANDLINE, "command=test: command=nothing:Seite");
  EXPECT_EQ(pane->filled, -1);
}

// A field whose control adds nothing to the text (no SEARCH template) is searched as the
// command named it, field and all; a template's query replaces the command's text.
TEST_F(CommandsFixture, SearchCommandKeepsItsFieldUnlessTheControlBuildsTheQuery) {
  auto* title = new TSEdit(main.get());
  title->setObjectName("SEARCH_TITEL");
  auto* author = new TSEdit(main.get());
  author->setObjectName("SEARCH_AUTOR");
  author->FSearchTemplate = "autor:%TEXT%";
  struct Case {
    const char* line;
    const char* searched;
  };
  const Case cases[] = {
      {"command=search:TITEL:Seite", "Search:TITEL:Seite"},
      {"command=search:results,,TITEL:Seite\xFFKapitel", "Search:TITEL:Seite Kapitel"},
      {"command=search:AUTOR:Seite", "Search:autor:Seite"},  // the template's query
  };
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "fields.log", false);
  for (const Case& c : cases) {
    quilltest::LogCapture log;
    main->WMCopyData(COPYDATA_COMMANDLINE, c.line);
    // The command's own line comes before the search's.
    std::string searched;
    for (const std::string& line : quilltest::DebugLines(log))
      if (searched.empty() && line.rfind("Search:", 0) == 0) searched = line;
    EXPECT_EQ(searched.substr(0, std::string(c.searched).size()), c.searched) << c.line;
  }
  ResetLogStateForTests();
}

// One command line of the greatest size, holding thousands of searches, runs the first few
// and refuses the rest with a log line: another program cannot keep the reader busy.
// func_caller goes back to the program that called: without a "caller=" nothing happens;
// with one, the reader is minimised and that program's window raised.
TEST_F(CommandsFixture, CallerCommandRaisesTheCallingProgram) {
  main->FActions.RunAction(browser, "func_caller");
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(main->isMinimized());

  main->WMCopyData(COPYDATA_COMMANDLINE, "caller=4711");
  main->FActions.RunAction(browser, "func_caller");
  EXPECT_EQ(raised, std::vector<int64_t>{4711});
  EXPECT_TRUE(main->windowState() & Qt::WindowMinimized);
}

TEST(CommandLines, RunABoundedNumberOfCommands) {
  TTools tools;
  tools.ApplyOptionDefaults();
  std::vector<std::string> run;
  TMainWindowContext context;
  context.Tools = &tools;
  context.ExecuteExternalCommand = [&](const std::string& command) { run.push_back(command); };
  TFQLV1Main main(std::move(context));
  main.CreateMainForm();
  std::string line = "oneinstance caller=7";
  int32_t sent = 0;
  for (; line.size() + 24 < 64 * 1024; ++sent) line += " command=search:Seite" + std::to_string(sent);
  ASSERT_GT(sent, 2500);
  quilltest::LogCapture log;
  main.WMCopyData(COPYDATA_COMMANDLINE, line);
  ASSERT_EQ(run.size(), static_cast<size_t>(TFQLV1Main::kMaxCommandsPerLine));
  EXPECT_EQ(run.front(), "search:Seite0");
  EXPECT_EQ(run.back(), "search:Seite" + std::to_string(TFQLV1Main::kMaxCommandsPerLine - 1));
  EXPECT_EQ(main.FCallerWindow, 7);
  bool logged = false;
  for (const std::string& text : log.Lines())
    logged |= text.find("Commands from another program refused: " + std::to_string(sent - TFQLV1Main::kMaxCommandsPerLine) +
                        " beyond the first " + std::to_string(TFQLV1Main::kMaxCommandsPerLine)) != std::string::npos;
  EXPECT_TRUE(logged);
  // The next line runs in full.
  run.clear();
  main.WMCopyData(COPYDATA_COMMANDLINE, "command=test: command=search:Haus");
  EXPECT_EQ(run, (std::vector<std::string>{"test:", "search:Haus"}));
}

// Without an exact entry, SEARCHREGISTERNEXT walks the word's beginnings and stops at the
// first that fails; the register's name goes to SelectNamedRegister.
TEST_F(CommandsFixture, IndexCommandsSearchTheRegister) {
  struct Case {
    const char* command;
    std::vector<std::string> entries;
    const char* next;
    std::vector<std::string> searches;
  };
  const Case cases[] = {
      {"index:Haus", {"Haus"}, "1", {"Haus"}},
      {"index:Abc", {"", "A"}, "1", {"Abc", "", "A", "Ab"}},
      {"index:Abc", {"", "Ab"}, "1", {"Abc", "", "A"}},
      {"index:Abc", {}, "0", {"Abc"}},
      {"index:Schlagwort,Zwei\xFFWorte", {"Zwei Worte"}, "1", {"Zwei Worte"}},
  };
  for (const Case& c : cases) {
    registerPane->entries = c.entries;
    registerPane->searches.clear();
    tools.FOptions.SetValue(Opt::SEARCHREGISTERNEXT, c.next);
    main->ExecuteExternalCommand(c.command, true);
    EXPECT_EQ(registerPane->searches, c.searches) << c.command;
  }
  EXPECT_EQ(registerPane->named, std::vector<std::string>{"Schlagwort"});
}

// Links from another program open pages but start no program, run no action and leave
// nothing to the desktop; the program's own "command=" may.
TEST_F(CommandsFixture, LinksFromAnotherProgramStayInTheReader) {
  main->ExecuteExternalCommand("link:screen,lesen.qlx", true);
  EXPECT_NE(Shown().find("lesen.qlx"), std::string::npos);

  const char* refused[] = {"link:exe:quillarium",   "link:EXE:/bin/true",          "link:reg2exe:x",
                           "link:CALL:func_quit()", "link:extern,http://x.org/",   "link:externhidden,http://x.org/",
                           "link:command,suchen.qlx", "link:EXTERN,suchen.qlx"};
  for (const char* command : refused) {
    main->ExecuteExternalCommand(command, true);
    QApplication::processEvents();
    EXPECT_TRUE(main->FPendingLink.find("suchen") == std::string::npos && main->FPendingLink.find("x.org") == std::string::npos &&
                main->FPendingLink.find("exe") == std::string::npos && main->FPendingLink.find("func_") == std::string::npos)
        << command;
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_NE(Shown().find("lesen.qlx"), std::string::npos);
  // The own command line is the reader's: its link is stored as given.
  main->ExecuteExternalCommand("link:extern,suchen.qlx", false);
  EXPECT_EQ(main->FPendingLink, "suchen.qlx");
  EXPECT_EQ(main->FPendingTarget, "extern");
}

// The lexicon call hands the first word to the program of 7Q7LEXIKON, each argument on its
// own; nothing starts without the option or the file.
TEST_F(CommandsFixture, LexiconCallStartsTheLexiconProgram) {
  const std::string saved = ProgramDir;
  ProgramDir = quilltest::TestFolder();
  quilltest::WriteFile(quilltest::TestFolder() + "lexikon", "#!/bin/sh\n");
  main->CallLexicon(browser, "Haus");
  EXPECT_TRUE(started.empty());
  tools.FOptions.SetValue(Opt::LEXIKON7Q7, "/nichtda");
  main->CallLexicon(browser, "Haus");
  EXPECT_TRUE(started.empty());
  tools.FOptions.SetValue(Opt::LEXIKON7Q7, "\\lexikon");
  main->CallLexicon(browser, "  Haus ;rm -rf Boot ");
  ASSERT_EQ(started.size(), 1u);
  const std::string caller = "caller=" + std::to_string(static_cast<qulonglong>(main->winId()));
  EXPECT_EQ(started[0], (std::vector<std::string>{quilltest::TestFolder() + "lexikon", "command=index:Schlagwort,Haus",
                                                  caller, "oneinstance", quilltest::TestFolder().substr(0, quilltest::TestFolder().size() - 1)}));
  ProgramDir = saved;
}

}  // namespace
