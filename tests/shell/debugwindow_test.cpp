// The diagnostic window: the counts and statistics of a document, the markup's find, the
// history list, the log pane that receives log lines, and its place in the start.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <filesystem>

#include "browser/browser.h"
#include "core/drawingaids.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "platform/environment.h"
#include "platform/stringlist.h"
#include "publisher/qlxsource.h"
#include "shell/debugwindow.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

TEST(DocumentCounts, TextWordsAndElementsOfTheTree) {
  const auto root = publisher::ParseQLXSource(
      "<FILE><P>Ein  kurzer\tSatz</P><P><B>fett</B> und <I>schr\xE4g</I></P><BR/></FILE>", vocDocument);
  const TDocumentCounts counts = CountDocument(root.get());
  // "Ein  kurzer\tSatz" 16, "fett" 4, " und " 5, "schräg" 6.
  EXPECT_EQ(counts.Characters, 31);
  EXPECT_EQ(counts.Words, 6);
  // FILE, two P, B, I, BR; the nameless root is not an element of the document.
  EXPECT_EQ(counts.Elements, 6);
  const TDocumentCounts none = CountDocument(nullptr);
  EXPECT_EQ(none.Characters + none.Words + none.Elements, 0);
}

// The window shows the browser's document as indented markup, and its statistics button logs
// the browser's element counts, smallest first, between two rules.
TEST(DebugWindow, MarkupAndStatisticsComeFromTheBrowser) {
  TTools tools;
  QWidget host;
  auto* browser = new TQLBrowser(&host, {nullptr, &tools});
  browser->resize(400, 300);
  browser->ShowDom(publisher::ParseQLXSource("<FILE><P>eins</P><P>zwei</P></FILE>", vocDocument));
  ASSERT_TRUE(browser->WaitForLayout());
  TFDebug window(nullptr, {});
  window.ShowBrowser(browser);
  const std::string markup = window.Memo->toPlainText().toStdString();
  EXPECT_EQ(markup.rfind("<file>\n", 0), 0u) << markup;
  EXPECT_NE(markup.find("\n <p"), std::string::npos) << markup;
  EXPECT_NE(markup.find("\n  zwei\n"), std::string::npos) << markup;

  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "debug.log", false);
  quilltest::LogCapture log;
  window.Button2Click();
  std::vector<std::string> lines = quilltest::DebugLines(log);
  ResetLogStateForTests();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "===================");
  EXPECT_EQ(lines.back(), "===================");
  lines = std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
  EXPECT_EQ(lines.back(), "text elemente=2") << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FILE=1"), lines.end());
}

// The switches of the "Spezial" menu are one setting of the program: with no browser shown
// in the window they reach every browser, those laid out already and those made later.
TEST(DebugWindow, DrawingAidsReachEveryBrowser) {
  TDrawingAids aids;
  TTools tools;
  tools.FDrawingAids = &aids;
  QWidget host;
  auto show = [&] {
    auto* browser = new TQLBrowser(&host, {nullptr, &tools});
    browser->resize(300, 200);
    browser->ShowDom(publisher::ParseQLXSource("<FILE><P>eins</P></FILE>", vocDocument));
    EXPECT_TRUE(browser->WaitForLayout());
    return browser;
  };
  TQLBrowser* first = show();
  TQLBrowser* second = show();
  TFDebug window(nullptr, TDebugWindowContext{{}, &aids});
  // The profiler counts from the next page laid out; the frames lay the pages out at once.
  window.Profiler1->setChecked(true);
  window.Profiler1Click();
  window.AlleTabellenRahmen1->setChecked(true);
  window.AlleTabellenRahmen1Click();
  EXPECT_TRUE(aids.FrameTables);
  EXPECT_TRUE(aids.Profiler);
  for (TQLBrowser* browser : {first, second, show()}) {
    browser->WaitForLayout();
    EXPECT_TRUE(browser->Layout().DebugFrameTables);
    EXPECT_FALSE(browser->Layout().DebugFrameParagraphs);
    EXPECT_TRUE(browser->Layout().ElementProfilerOn);
  }
  window.AlleTabellenRahmen1->setChecked(false);
  window.AlleTabellenRahmen1Click();
  first->WaitForLayout();
  EXPECT_FALSE(first->Layout().DebugFrameTables);
}

TEST(DebugWindow, FindGoesForwardFromTheSelectionWithoutWrapping) {
  std::string said;
  TFDebug window(nullptr, {[&](const std::string& text) { said = text; }});
  window.SetMarkup("<file>\n <p>Alpha beta</p>\n <p>ALPHA</p>\n</file>");
  // F3 before any search changes nothing.
  window.FormKeyUp(Qt::Key_F3, Qt::NoModifier);
  EXPECT_FALSE(window.Memo->textCursor().hasSelection());

  struct Step {
    const char* text;
    bool matchCase;
    bool found;
    int selectionStart;  // -1: the selection stays as it was
  } steps[] = {
      {"alpha", false, true, 11},   // first match, case ignored
      {"alpha", false, true, 30},   // the next one after the selection
      {"alpha", false, false, -1},  // none after it: no wrap
      {"Alpha", true, false, -1},   // only before the selection
  };
  int expectedStart = -1;
  for (const Step& step : steps) {
    EXPECT_EQ(window.FindDialog1Find(step.text, step.matchCase), step.found) << step.text;
    if (step.selectionStart >= 0) expectedStart = step.selectionStart;
    EXPECT_EQ(window.Memo->textCursor().selectionStart(), expectedStart) << step.text;
    EXPECT_EQ(window.Memo->textCursor().selectionEnd(), expectedStart + 5) << step.text;
  }
  // F3 repeats the dialog's search text from the selection.
  window.Memo->moveCursor(QTextCursor::Start);
  window.FFindText = "beta";
  window.FormKeyUp(Qt::Key_F3, Qt::NoModifier);
  EXPECT_EQ(window.Memo->textCursor().selectedText(), QString("beta"));

  window.FConditions = "Copy\r\nFirst\r\n";
  window.Filter1Click();
  EXPECT_EQ(said, "Copy\r\nFirst\r\n");
  window.Systeminfo1Click();
  EXPECT_NE(said.find("\r\n"), std::string::npos);
}

TEST(DebugWindow, HistoryListShowsWhenCheckedWithTheCurrentEntrySelected) {
  TFDebug window(nullptr);
  window.show();
  QApplication::processEvents();
  EXPECT_FALSE(window.LB_Hist->isVisible());
  EXPECT_FALSE(window.pDebug->isVisible());
  TStringList history;
  history.Add("mainbook/mainbook/1");
  history.Add("mainbook/mainbook/7#kap");
  history.Add("zusatz/zusatz/3");
  window.ShowHistory(history, 1);
  ASSERT_EQ(window.LB_Hist->count(), 3);
  EXPECT_EQ(window.LB_Hist->currentRow(), 1);
  window.cbShowHist->setChecked(true);
  window.cbShowHistClick();
  QApplication::processEvents();
  EXPECT_TRUE(window.LB_Hist->isVisible());
  // The list stands right of the markup.
  EXPECT_GT(window.LB_Hist->mapTo(&window, QPoint()).x(), window.Memo->mapTo(&window, QPoint()).x());
  window.cbShowHist->setChecked(false);
  window.cbShowHistClick();
  EXPECT_FALSE(window.LB_Hist->isVisible());
  // A history index past the list selects nothing.
  window.ShowHistory(history, 5);
  EXPECT_EQ(window.LB_Hist->currentRow(), -1);
}

TEST(DebugWindowHolder, OneWindowWhoseLogPaneReceivesTheLogLines) {
  ResetLogStateForTests();
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", false);
  TFDebug* first = nullptr;
  {
    TDebugWindowHolder holder;
    EXPECT_EQ(holder.Window(), nullptr);
    TFDebug& window = holder.OpenWithLog(nullptr, 200);
    first = &window;
    EXPECT_EQ(&holder.OpenWithLog(nullptr, 200), first);
    EXPECT_EQ(&holder.Open(nullptr), first);
    LogDebug("eine Zeile f\xFCr das Fenster");
    QApplication::processEvents();
    ASSERT_GE(window.mDebugLog->count(), 1);
    EXPECT_TRUE(window.mDebugLog->item(window.mDebugLog->count() - 1)
                    ->text()
                    .endsWith(QString::fromUtf8("eine Zeile für das Fenster")));
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.pDebug->isVisible());
    EXPECT_GE(window.pDebug->height(), 150);
    window.grab().save(quilltest::ScreenshotDir() + "/shell-debugwindow-log.png");
    // Closing only hides it.
    window.close();
    EXPECT_EQ(holder.Window(), first);
    window.bDeleteDebugClick();
    EXPECT_EQ(window.mDebugLog->count(), 0);
  }
  // The holder took the window and its list out of the logging.
  LogDebug("nobody receives this");
  ResetLogStateForTests();
}

}  // namespace
