// Notes, bookmarks and print marks in the program as it runs on the demonstration
// publication, offscreen. A child process of this test program makes and saves a note and
// is then killed with SIGKILL; the next start finds the note unchanged, the notes search
// finds its page, the note exports, and a bookmark and a print mark show in their panes
// with their counts.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "panes/markspane.h"
#include "panes/notepane.h"
#include "panes/searchresultspane.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"
#include "ui/tabs.h"

namespace {

using quilltest::Settle;

constexpr char kChildHome[] = "QUILL_NOTE_CHILD_HOME";
constexpr char kChildAttachment[] = "QUILL_NOTE_CHILD_ATTACHMENT";

// The note of the test: a line with a comma, the letters 0xFF and 0xFE, an empty line, a
// quoted word, an attachment whose name holds them too, and an owner.
std::string TheNote(const std::string& attachment) {
  TNoteParts parts;
  parts.Lines = {"Gr\xFC\xDF" "e, Anna: M\xFFller \xFEorn", "", "Stichwort Quillnotiz \"zitiert\", Ende"};
  parts.Attachments = {attachment};
  parts.Owner = "Bj\xFErn";
  return FormatNoteString(parts);
}

std::vector<std::string> Captions(const TQLTreeView* tree) {
  std::vector<std::string> captions;
  if (tree)
    for (TQLTreeNode* node : tree->FFlatList) captions.push_back(node->FCaption);
  return captions;
}

// Runs only as the child the next test starts: saves the note and waits to be killed.
TEST(NotesProgram, ChildSavesANoteAndWaitsToBeKilled) {
  const char* home = std::getenv(kChildHome);
  if (!home) GTEST_SKIP() << "the child of NotesProgram.ANoteSavedOutlivesAKill";
  ::setenv("QUILLARIUM_HOME", home, 1);
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string note = TheNote(plat::FromNativePath(std::getenv(kChildAttachment)));
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TFQLV1Main* window = nullptr;
  context.RunModal = [&](QWidget* shown) {
    if (!window || shown != window->FNoteWindow || !window->NotePane()) return 0;
    window->NotePane()->SetNoteText(note);
    return mrOk;
  };
  context.FirstPainted = [&](TFQLV1Main& main) {
    window = &main;
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    if (!browser || !Settle([&] { return !browser->GetURL().empty(); }, 20000)) {
      std::printf("NO PAGE\n");
      std::fflush(stdout);
      main.close();
      return;
    }
    main.FuncNotiz(browser);
    std::printf("SAVED %s\n", browser->GetURL().c_str());
    std::fflush(stdout);
    for (;;) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
  };
  RunQuillarium(context);
}

TEST(NotesProgram, ANoteSavedOutlivesAKillAndComesBackUnchanged) {
  const char* homeVariable = std::getenv("QUILLARIUM_HOME");
  const std::string home = homeVariable ? homeVariable : "";
  ASSERT_FALSE(home.empty());
  const std::string attachmentNative = quilltest::SubFolder("notes") + "Anlage \xC3\xBF.txt";
  const std::string attachment = plat::FromNativePath(attachmentNative);
  ASSERT_TRUE(SaveStringToFile(attachment, "Anlage"));
  const std::string note = TheNote(attachment);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert(kChildHome, QString::fromStdString(home));
  environment.insert(kChildAttachment, QString::fromStdString(attachmentNative));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=NotesProgram.ChildSavesANoteAndWaitsToBeKilled", "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray said;
  QElapsedTimer clock;
  clock.start();
  while (!said.contains("SAVED") && !said.contains("NO PAGE") && clock.elapsed() < 90000 &&
         child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(200);
    said += child.readAllStandardOutput();
  }
  ASSERT_TRUE(said.contains("SAVED")) << said.toStdString() << child.readAllStandardError().toStdString();
  // Killed right after the save: no exit step of the program runs.
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The next start.
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  context.RunModal = [](QWidget*) { return 0; };
  std::string place, found, exported;
  std::vector<std::string> notesPane, searchResults, bookmarksPane, printmarksPane;
  std::string noteCount, bookmarkCount, printmarkCount;
  QImage shot, noteShot;
  int noteButtons = 0;
  context.FirstPainted = [&](TFQLV1Main& main) {
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    TBookSet* books = main.Tools() ? main.Tools()->FBookSet.get() : nullptr;
    // The page first, then the hidden sheets the checks look into.
    if (!browser || !books || !Settle([&] { return !browser->GetURL().empty() && !main.LayoutWaiting(); }, 20000)) {
      main.close();
      return;
    }
    place = browser->GetURL();
    std::string text, owner, key = place;
    books->FindNote(key, "", text, &owner);
    found = JoinNoteOwner(text, owner);
    const auto pane = [&](const char* name) {
      auto* marks = main.findChild<TQLMarkToc*>(name);
      return marks ? marks->Tree() : nullptr;
    };
    const auto label = [&](const char* name) {
      auto* control = main.findChild<QLabel*>(name);
      return control ? plat::FromQString(control->text()) : std::string("(none)");
    };
    notesPane = Captions(pane("notes"));
    noteCount = label("NOTECOUNTLABEL");
    // The notes search of the layout finds the page by a word of the note.
    if (auto* edit = main.findChild<QLineEdit*>("notefind")) edit->setText("Quillnotiz");
    if (auto* button = main.findChild<TQLButton*>("b_notesearch")) button->DoClick();
    if (auto* results = main.findChild<TQLSearchToc*>("results")) searchResults = Captions(results->Tree());
    // Exported from the note pane of the note window.
    if (auto* notePane = dynamic_cast<TQLNote*>(main.NotePane())) {
      notePane->SetNoteText(found);
      const std::string file = plat::FromNativePath(quilltest::SubFolder("notes")) + "Notiz";
      exported = LoadFileToString(notePane->ExportNoteTo(file, false));
    }
    // The note window with the note: its buttons mail, copy, print, export, keep and drop it.
    if (QWidget* window = main.FNoteWindow) {
      window->show();
      QApplication::processEvents();
      for (const char* name : {"b_notemail", "b_notecopy", "b_noteprint", "b_noteexport", "b_noteok", "b_notecancel"}) {
        auto* button = window->findChild<QWidget*>(name);
        if (button && button->isVisible() && window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())))
          ++noteButtons;
      }
      noteShot = window->grab().toImage();
      window->hide();
    }
    main.FuncBookmark(browser);
    main.FuncPrintMark(browser);
    bookmarksPane = Captions(pane("bookmarks"));
    printmarksPane = Captions(pane("printmarks"));
    bookmarkCount = label("BOOKMARKCOUNTLABEL");
    printmarkCount = label("PRINTMARKCOUNTLABEL");
    if (auto* tabs = main.findChild<TQLTab*>("tabs")) {
      tabs->setCurrentWidget(main.findChild<QWidget*>("s_notes"));
      QApplication::processEvents();
    }
    shot = main.grab().toImage();
    // Cleared again, so other tests of this program start without marks.
    main.FuncBookmark(browser);
    main.FuncPrintMark(browser);
    books->DeleteNote(key, owner);
    books->SaveUserData();
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();

  EXPECT_FALSE(place.empty());
  EXPECT_EQ(found, note);
  EXPECT_EQ(noteCount, "Notizen (1)");
  EXPECT_GE(notesPane.size(), 2u);  // the title and the page
  EXPECT_FALSE(searchResults.empty());
  EXPECT_EQ(exported, "Gr\xFC\xDF" "e, Anna: M\xFFller \xFEorn\r\n\r\nStichwort Quillnotiz \"zitiert\", Ende\r\n");
  EXPECT_EQ(bookmarkCount, "Lesezeichen (1)");
  EXPECT_EQ(printmarkCount, "Druckmarken (1)");
  EXPECT_GE(bookmarksPane.size(), 2u);
  EXPECT_GE(printmarksPane.size(), 2u);
  EXPECT_EQ(bookmarksPane, printmarksPane);
  EXPECT_EQ(noteButtons, 6);
  ASSERT_FALSE(noteShot.isNull());
  noteShot.save(quilltest::ScreenshotDir() + "/program-note-window.png");
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/program-notes-demo.png");
}

}  // namespace
