// The demonstration publication started as main starts it, with a log switch: the start-up
// picture and the new-data notice show, the about box names the publication, and the
// diagnostic window shows the shown page, the history list and the log lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "shell/aboutbox.h"
#include "shell/debugwindow.h"
#include "shell/startupnotices.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;
using quilltest::EndsWith;

// The callbacks hung on the start context run inside RunQuillarium and copy what they see into
// locals. The expectations come after the run, when the windows may be gone. A callback that never
// runs leaves its locals at their defaults, which the expectations below reject.
TEST(Diagnostics, DemoShowsItsNoticesAboutBoxAndDiagnosticWindow) {
  const std::string saved = plat::ProgramFolder();
  // The working directory and the program folder hold for the whole process, so both are saved
  // here and put back after the run for the tests that follow.
  const auto savedDir = std::filesystem::current_path();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({"-d"});
  TStartContext& context = wiring.Start();
  std::vector<std::string> said;
  context.DebugWindow.ShowMessage = [&](const std::string& text) { said.push_back(text); };

  bool pictureShown = false;
  int pictureMs = 0;
  QString noticeText;
  // Either pointer may be null, so each window is read only when it is there.
  context.NoticesShown = [&](TFStartupImage* picture, TFContentTimeout* notice) {
    if (picture) {
      pictureShown = picture->isVisible();
      pictureMs = picture->Timer1->interval();
      picture->grab().save(quilltest::ScreenshotDir() + "/app-startup-picture.png");
    }
    if (notice) {
      noticeText = notice->sInfo->text();
      notice->grab().save(quilltest::ScreenshotDir() + "/app-content-notice.png");
    }
  };
  QString aboutVersion, aboutTitle, aboutInfo;
  // Stands in for the modal loop: the about box is shown without blocking, read and grabbed, and
  // each window is answered with 1, the value of QDialog::Accepted, so the run needs nobody to
  // close a dialog.
  context.RunModal = [&](QWidget* window) {
    if (auto* about = dynamic_cast<TFAbout*>(window)) {
      aboutVersion = about->sVersion->text();
      aboutTitle = about->sProductTitle->text();
      aboutInfo = about->sProductVersion->text();
      about->show();
      QApplication::processEvents();
      about->grab().save(quilltest::ScreenshotDir() + "/app-about-box.png");
    }
    return 1;
  };
  std::string fileName, markup;
  int chars = 0, historyRows = 0, historyRow = -1, logRows = 0;
  bool historyVisible = false;
  context.FirstPainted = [&](TFQLV1Main& main) {
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    // The null check sits inside the polled condition, so a failed cast above ends as false after
    // the 3000 ms and the browser is not dereferenced below.
    const auto urlEnds = [&](const std::string& end) {
      return Settle([&] { return browser && EndsWith(browser->GetURL(), end); }, 3000);
    };
    // Closing the window lets RunQuillarium return, so a page that never loads fails the
    // expectations instead of hanging. The comma with void() drops the result of close(), as the
    // lambda returns nothing.
    if (!urlEnds("willkommen.qlx")) return main.close(), void();
    browser->OnLinkClick(browser, "tasten.qlx", browser->GetURL(), browser->FFrameName);
    // The result is not needed here: if the page does not arrive, the file name check after the
    // run fails.
    urlEnds("tasten.qlx");
    // F12 and Ctrl+Alt+F1 as the reader presses them.
    main.FormKeyUp(Qt::Key_F12, Qt::NoModifier);
    main.FormKeyUp(Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
    TFDebug* debug = main.DebugWindow();
    if (!debug) return main.close(), void();
    debug->cbShowHist->setChecked(true);
    // In Qt setChecked does not emit clicked, so the click handler is called by hand.
    debug->cbShowHistClick();
    QApplication::processEvents();
    fileName = debug->sFileName->text().toStdString();
    markup = debug->Memo->toPlainText().toStdString();
    // toInt gives 0 for text that is not a number, which then fails the check for more than 100.
    chars = debug->sCharCount->text().toInt();
    historyRows = debug->LB_Hist->count();
    historyRow = debug->LB_Hist->currentRow();
    historyVisible = debug->LB_Hist->isVisible();
    logRows = debug->mDebugLog->count();
    debug->grab().save(quilltest::ScreenshotDir() + "/app-debug-window-demo.png");
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  // The log files the switch opened beside the demo's program go with the test.
  for (const char* level : {"_ALL", "_DEBUG", "_ERROR", "_WARNING", "_INFO"})
    std::filesystem::remove(LogFilesFolder() + "Quillarium7q7" + level + ".log");
  // Comes after the removal above, which asks for the log folder while the program folder is still
  // the demo's.
  plat::SetProgramFolder(saved);
  std::filesystem::current_path(savedDir);
  ResetLogStateForTests();

  EXPECT_TRUE(pictureShown);
  EXPECT_EQ(pictureMs, 3000);
  EXPECT_TRUE(noticeText.contains(QString::fromUtf8("»Programmstart und Diagnose«"))) << noticeText.toStdString();
  EXPECT_TRUE(noticeText.contains('\n'));
  EXPECT_TRUE(aboutVersion.startsWith("Version: ")) << aboutVersion.toStdString();
  EXPECT_EQ(aboutTitle, QString::fromUtf8("Quillarium – Handbuch"));
  EXPECT_EQ(aboutInfo, QString::fromUtf8("Ausgabe 1.0 für Leser und Autoren"));
  EXPECT_TRUE(EndsWith(fileName, "tasten.qlx")) << fileName;
  // Only the start of the tag is sought, so attributes may follow it.
  EXPECT_NE(markup.find("<file"), std::string::npos);
  EXPECT_GT(chars, 100);
  // Both pages visited, the second one current.
  EXPECT_TRUE(historyVisible);
  EXPECT_EQ(historyRows, 2);
  // Rows count from 0: willkommen.qlx was opened first and tasten.qlx second, so the current row
  // is 1.
  EXPECT_EQ(historyRow, 1);
  // The switch's lines, "CurrentDir:" first among them.
  EXPECT_GT(logRows, 5);
}

}  // namespace
