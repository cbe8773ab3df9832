// The program as it starts from main: the start-up wiring, the layout's real panes and the
// demonstration publication, offscreen. Its screenshot is the README's picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QKeySequence>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStatusBar>
#include <QTextDocumentFragment>

#include "app/wiring.h"
#include "browser/browser.h"
#include "browser/partlibraries.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "library/bookfiles/drivemonitor_volumes.h"
#include "library/bookfiles/structureitem.h"
#include "library/bookset/bookset.h"
#include "panes/contentslayout.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "platform/tempdir.h"
#include "platform/text_qt.h"
#include "shell/documentserver.h"
#include "support/childprocess.h"
#include "support/eventloop_qt.h"
#include "support/filerights.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"

namespace {

using quilltest::Settle;
using quilltest::EndsWith;

TEST(Program, OpensTheDemoWithItsContentsAndFirstPage) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  QImage shot;
  int contentsRows = 0;
  std::string shownUrl;
  bool mediaPrompt = false;
  context.FirstPainted = [&](TFQLV1Main& main) {
    // A book on another medium can ask for it while the main window lives.
    mediaPrompt = MediaPrompt() != nullptr;
    auto* contents = dynamic_cast<TLayoutContentsPane*>(main.ContentsPane());
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    Settle([&] { return contents && browser && !browser->GetURL().empty(); }, 3000);
    QApplication::processEvents();
    if (contents && contents->Tree()->FRoot) contentsRows = static_cast<int>(contents->Tree()->FRoot->FChildren.size());
    if (browser) shownUrl = browser->GetURL();
    shot = main.grab().toImage();
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  EXPECT_TRUE(mediaPrompt);
  EXPECT_EQ(MediaPrompt(), nullptr);
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/program-mainwindow-demo.png");
  // The contents shows the demo's chapters, and the first page is open in the browser.
  EXPECT_GT(contentsRows, 0);
  EXPECT_FALSE(shownUrl.empty());
}

// The log lines meant for the diagnostic list.
class TLogLines : public ILogWindowLines {
 public:
  int Count() const override { return static_cast<int>(lines.size()); }
  void Delete(int index) override { lines.erase(lines.begin() + index); }
  void Add(const std::string& line) override { lines.push_back(line); }
  bool Has(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// A contents click, a link click in the page and the history's steps each open their page
// in the default browser; a link to a missing file leaves the page as it was and logs it.
TEST(Program, OpensContentsLinksAndHistoryStepsInTheBrowser) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  TLogLines log;
  std::vector<std::string> handedOut;
  context.OpenFile = [&](const std::string& file) {
    handedOut.push_back(file);
    return true;
  };
  std::vector<QWidget*> modal;
  context.RunModal = [&](QWidget* window) {
    // The system's boxes (a file type without a program here) are not the popup window.
    if (!qobject_cast<QMessageBox*>(window)) modal.push_back(window);
    return 0;
  };
  std::string popupUrl;
  QImage shot;
  std::vector<std::string> urls;  // after each step
  int historyAfterLinks = -1;
  std::string missingTold;
  context.FirstPainted = [&](TFQLV1Main& main) {
    SetLogWindowLines(&log);
    auto* contents = dynamic_cast<TLayoutContentsPane*>(main.ContentsPane());
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    const auto urlEnds = [&](const std::string& end) {
      return Settle([&] { return EndsWith(browser->GetURL(), end); });
    };
    if (!contents || !browser || !urlEnds("willkommen.qlx")) {
      main.close();
      return;
    }
    TQLTreeNode* chapter = nullptr;
    for (TQLTreeNode* node : contents->Tree()->FRoot->FChildren)
      if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && item->LinkTarget == "suchen.qlx") chapter = node;
    if (!chapter) {
      main.close();
      return;
    }
    contents->NavigateTocNode(contents->Tree(), chapter);
    urlEnds("suchen.qlx");
    urls.push_back(browser->GetURL());
    // As the browser reports a click on a link of its page.
    browser->OnLinkClick(browser, "tabellen.qlx", browser->GetURL() + "#:10,20", browser->FFrameName);
    urlEnds("tabellen.qlx");
    urls.push_back(browser->GetURL());
    historyAfterLinks = main.FHistory->FHistory.Count();
    shot = main.grab().toImage();
    main.FHistory->FuncNavigateBack(nullptr);
    urlEnds("suchen.qlx");
    urls.push_back(browser->GetURL());
    main.FHistory->FuncNavigateFrwd(nullptr);
    urlEnds("tabellen.qlx");
    urls.push_back(browser->GetURL());
    // A document's link to a layout action runs it with the browser as sender.
    browser->OnLinkClick(browser, "call:func_navigateback", "", browser->FFrameName);
    urlEnds("suchen.qlx");
    urls.push_back(browser->GetURL());
    main.OpenLink(nullptr, "", "", nullptr, "fehlt.qlx");
    Settle([&] { return log.Has("File not found"); });
    urls.push_back(browser->GetURL());
    // The reader is told on the status line, in German.
    if (auto* status = main.findChild<QStatusBar*>()) missingTold = status->currentMessage().toStdString();
    // A book file for a program outside goes through the private temporary folder; nothing
    // after "extern" in the list is opened.
    main.OpenLink(nullptr, "", "", nullptr, "handbuch.pdf;extern,screen");
    urls.push_back(browser->GetURL());
    // In the other order the page is opened first; a QLX page is no document type the
    // desktop gets.
    main.OpenLink(nullptr, "", "", nullptr, "lesen.qlx;" + browser->FFrameName + ",extern");
    urls.push_back(browser->GetURL());
    // A popup window's browser shows the page, and the window is shown.
    QWidget* popup = main.CreateLayoutWindow(QLL_POPUPWINDOW);
    auto* popupBrowser = new TQLBrowser(popup, browser->FContext);
    main.FControls.FBrowserTargets.emplace_back("popup1", popupBrowser);
    main.RegisterPopupWindow(popup, "popup1");
    main.OpenLink(nullptr, "", "", nullptr, "mainbook/mainbook/willkommen.qlx;Popup1");
    popupUrl = popupBrowser->GetURL();
    if (modal.size() != 1 || modal[0] != popup) popupUrl.clear();
    SetLogWindowLines(nullptr);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_EQ(urls.size(), 8u);
  EXPECT_TRUE(EndsWith(urls[7], "/lesen.qlx")) << urls[7];
  EXPECT_TRUE(EndsWith(urls[0], "/suchen.qlx")) << urls[0];
  EXPECT_TRUE(EndsWith(urls[1], "/tabellen.qlx")) << urls[1];
  EXPECT_TRUE(EndsWith(urls[2], "/suchen.qlx")) << urls[2];
  EXPECT_TRUE(EndsWith(urls[3], "/tabellen.qlx")) << urls[3];
  EXPECT_TRUE(EndsWith(urls[4], "/suchen.qlx")) << urls[4];
  // The missing page is logged and the page on show stays.
  EXPECT_EQ(urls[5], urls[4]);
  EXPECT_EQ(urls[6], urls[4]);
  EXPECT_EQ(popupUrl, "mainbook/mainbook/willkommen.qlx");
  ASSERT_EQ(handedOut.size(), 1u);
  EXPECT_EQ(handedOut[0], plat::PrivateTempFolder() + "handbuch.pdf");
  EXPECT_TRUE(log.Has("Outside target refused (file type not handed to the desktop): lesen.qlx"));
  QFile copy(QString::fromStdString(handedOut[0]));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.read(5) == "%PDF-");
  EXPECT_EQ(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  EXPECT_TRUE(log.Has("File not found: Book=mainbook/mainbook Link=fehlt.qlx"))
      << (log.lines.empty() ? "" : log.lines.back());
  EXPECT_EQ(missingTold, "Die Seite fehlt.qlx gibt es in diesem Buch nicht.");
  // First page, contents click and link click; the steps add nothing.
  EXPECT_EQ(historyAfterLinks, 3);
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/program-link-click-demo.png");
}

}  // namespace

namespace {

// A batch walk walks every page and leaves the program open; the test closes it.
TEST(Program, TestAllSitesWalksThePagesAndStaysOpen) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({"testallsites"});
  TStartContext& context = wiring.Start();
  std::string lastUrl;
  const auto gone = context.MainWindowGone;
  TFQLV1Main* window = nullptr;
  const auto made = context.MainWindowMade;
  context.MainWindowMade = [&](TFQLV1Main& main) {
    window = &main;
    made(main);
  };
  bool walked = false, openAfterWalk = false;
  const auto walk = context.Panes.WalkAllPages;
  context.Panes.WalkAllPages = [&](QObject* pane, TFQLV1Main& main) {
    walk(pane, main);
    walked = true;
    QTimer::singleShot(50, &main, [&main, &openAfterWalk] {
      openAfterWalk = main.isVisible();
      main.close();
    });
  };
  context.MainWindowGone = [&] {
    if (auto* browser = dynamic_cast<TQLBrowser*>(window->FindBrowserTarget(""))) lastUrl = browser->GetURL();
    gone();
  };
  const int code = RunQuillarium(context);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(walked);
  EXPECT_TRUE(openAfterWalk);
  // The walk ends on the default document again.
  EXPECT_EQ(lastUrl, "mainbook/willkommen.qlx");
}

// Without a display the program says that it needs one and ends with 1, not with Qt's
// abort.
TEST(Program, WithoutADisplayItSaysSoAndEndsWithOne) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("QUILLARIUM_HOME", QString::fromStdString(quilltest::SubFolder("home")));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QUILL_PROGRAM, {});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  const QString errors = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(errors.contains("Quillarium needs a graphical desktop")) << errors.toStdString();
}

// The large Qt modules of the PDF view, the web view, sound and video and reading aloud,
// and the local document server's HTTP and TLS libraries, are no part of the program's start; each part's library, beside the program, finds in
// the program every symbol it takes from it.
TEST(Program, ThePartsLoadOnlyWhenUsedAndFindWhatTheyNeedInTheProgram) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("QUILLARIUM_HOME", QString::fromStdString(quilltest::SubFolder("home")));
  auto run = [](const QProcessEnvironment& env, QString& out, QString& errors) {
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QUILL_PROGRAM, {});
    if (!program.waitForFinished(20000)) return -1;
    out = QString::fromUtf8(program.readAllStandardOutput());
    errors = QString::fromUtf8(program.readAllStandardError());
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  };
  QString out, errors;
  QProcessEnvironment listing = environment;
  listing.insert("LD_TRACE_LOADED_OBJECTS", "1");  // what ldd shows
  ASSERT_EQ(run(listing, out, errors), 0) << errors.toStdString();
  EXPECT_TRUE(out.contains("libQt6Widgets")) << out.toStdString();
  // Nor the network module (the instance channel has a socket layer of its own) with its
  // Kerberos and proxy libraries, the formatting library (compiled in) or the picture codecs'
  // libraries (loaded with the first picture that needs them).
  for (const char* module : {"libQt6Pdf", "libQt6WebEngine", "libQt6Multimedia", "libQt6TextToSpeech",
                             "libcpp-httplib", "libssl", "libcrypto", "libQt6Network", "libgssapi_krb5",
                             "libproxy", "libfmt", "libwmf", "libemf2svg", "libuemf", "libgif.so", "libjpeg.so"})
    EXPECT_FALSE(out.contains(module)) << module;

  const QString folder = QFileInfo(QUILL_PROGRAM).absolutePath() + "/";
  for (const char* part :
       {kPdfPartLibrary, kWebPartLibrary, kMediaPartLibrary, kSpeechPartLibrary, kServerPartLibrary}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(QFile::exists(folder + part));
    // Loaded before the program's start with every symbol bound at once: one the program
    // lacks ends the process there.
    QProcessEnvironment preloaded = environment;
    preloaded.insert("LD_PRELOAD", folder + part);
    preloaded.insert("LD_BIND_NOW", "1");
    // The sanitizer build's runtime wants to come first; the part before it is what this asks.
    preloaded.insert("ASAN_OPTIONS", preloaded.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    EXPECT_EQ(run(preloaded, out, errors), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Quillarium needs a graphical desktop")) << errors.toStdString();
  }
}

// Up to the first window's first paint nothing loads for printing (the print window is built
// hidden) nor a picture plug-in or metafile reader for a type the window does not show (the
// contents tree shows its GIF symbols at once, so the GIF reader is the one that loads); the
// document server is not started before a page asks for it.
TEST(Program, TheFirstPaintLoadsNoPrintSystemNorUnneededPicturePlugIns) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  QString maps;
  bool serverRunning = true;
  context.FirstPainted = [&](TFQLV1Main& main) {
    QFile file("/proc/self/maps");
    if (file.open(QIODevice::ReadOnly)) maps = QString::fromUtf8(file.readAll());
    serverRunning = main.IdHTTPServer1 != nullptr;
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_FALSE(maps.isEmpty());
  for (const char* plugIn : {"printsupport/", "libcups.so", "libqtiff", "libqwebp", "libqicns", "libqtga", "libqwbmp",
                             "libwmf", "libemf2svg", "libuemf"})
    EXPECT_FALSE(maps.contains(plugIn)) << plugIn;
  EXPECT_FALSE(serverRunning);
}

// The shipped demo starts and walks every page without logging an unexpected error.
TEST(Program, TheDemoWalksEveryPageWithoutAnError) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({"-e", "testallsites"});
  TStartContext& context = wiring.Start();
  // The walk leaves the program open; the test closes it once the walk is done.
  const auto walk = context.Panes.WalkAllPages;
  context.Panes.WalkAllPages = [&](QObject* pane, TFQLV1Main& main) {
    walk(pane, main);
    QTimer::singleShot(0, &main, [&main] { main.close(); });
  };
  const int code = RunQuillarium(context);
  const std::string log = quilltest::ReadFile(LogFilesFolder() + "Quillarium7q7_ERROR.log");
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  // The demo's wide table is there to be printed in bands, and a table too wide for the
  // paper is always logged as such; an image plug-in's loading and use are logged as errors
  // too.
  std::string errors;
  for (size_t at = 0; at < log.size();) {
    const size_t end = std::min(log.find('\n', at), log.size());
    const std::string line = log.substr(at, end - at);
    const bool expected = line.find("Tabel is to Width for printing!") != std::string::npos ||
                          line.find("getExternObjectImage(,testbild):load DLL") != std::string::npos ||
                          line.find("getExternObjectImage(,testbild):use DLL") != std::string::npos;
    if (!expected) errors += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(errors, "");
  // Any logged error, the expected one too, makes the walk end with 1.
  EXPECT_EQ(code, log.empty() ? 0 : 1);
}

// With a settings store that cannot be written the reader is told at start, and once more
// when the window closes: then the changes are kept for the next start, and the box says
// where.
TEST(Program, ASettingsStoreThatCannotBeWrittenIsToldAtStartAndAtTheClose) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string hive = plat::UserHivePath();
  ::unlink(hive.c_str());
  ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);  // a folder where the store's file belongs
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  std::vector<std::string> told;
  context.ShowStartMessage = [&](const std::string& message) { told.push_back(message); };
  bool windowShown = false;
  context.RunModal = [&](QWidget*) {
    told.push_back("box");
    return 0;  // no: not again
  };
  context.FirstPainted = [&](TFQLV1Main& main) {
    main.close();
    windowShown = main.isVisible() || !told.empty();
  };
  RunQuillarium(context);
  ::rmdir(hive.c_str());
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("gespeichert werden"), std::string::npos) << told[0];
  EXPECT_EQ(told[1], "box");
  EXPECT_TRUE(windowShown);
  // Kept once: the exit after the window adds no second file.
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TTools::RecoveryFolder())) kept += entry.is_regular_file();
  EXPECT_EQ(kept, 1u);
}

// Another reader stopped while it holds the store's lock: the close tells it, and the
// reader tries again once the other goes on; the bookmark is stored, nothing is left over.
TEST(Program, TheCloseMayTryAgainToStore) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  context.ExitLockWaitMilliseconds = 200;
  pid_t holder = -1;
  int holderCode = -1;
  std::vector<std::string> boxes;
  context.RunModal = [&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    QString text = box ? box->text() : QString();
    if (auto* memo = window->findChild<QPlainTextEdit*>()) text = memo->toPlainText();
    boxes.push_back(plat::FromQString(text));
    // The other reader goes on and ends; the answer is: again.
    if (holder > 0) {
      ::kill(holder, SIGCONT);
      holderCode = quilltest::WaitFor(holder);
      holder = -1;
    }
    const bool again = boxes.size() == 1;
    if (box) return static_cast<int>(again ? QMessageBox::Yes : QMessageBox::No);
    return again ? mrOk : 7;
  };
  context.FirstPainted = [&](TFQLV1Main& main) {
    const std::string lockPath = plat::UserHivePath() + ".lock";
    int held[2];
    if (::pipe(held) != 0) return;
    holder = quilltest::InChild([&] {
      int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || ::write(held[1], "h", 1) != 1) return false;
      ::raise(SIGSTOP);
      return true;
    });
    char byte = 0;
    if (::read(held[0], &byte, 1) == 1) {
      int status = 0;
      ::waitpid(holder, &status, WUNTRACED);
    }
    ::close(held[0]);
    ::close(held[1]);
    main.Tools()->FBookSet->AddBookmark("mainbook/mainbook/nochmal.qlx");
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  EXPECT_EQ(holderCode, 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("gesperrt"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Nochmals versuchen"), std::string::npos) << boxes[0];
  plat::SettingsHive disk;
  ASSERT_TRUE(disk.Load(plat::UserHivePath())) << disk.LastError();
  bool stored = false;
  const std::string key = "\\SOFTWARE\\Quillarium\\QuillariumHandbuch\\Bookmarks";
  for (const std::string& name : disk.ValueNames(key))
    stored |= disk.FindValue(key, name)->bytes == "mainbook/mainbook/nochmal.qlx";
  EXPECT_TRUE(stored);
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TTools::RecoveryFolder())) kept += entry.is_regular_file();
  EXPECT_EQ(kept, 0u);
}

// The standard layout has no message window: a bookmark that cannot be saved is told in
// the system's box, in the reader's words, not only on the status line.
TEST(Program, TheStandardLayoutTellsASaveFailureInTheSystemsBox) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string hive = plat::UserHivePath();
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  std::vector<std::string> boxes;
  context.RunModal = [&](QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window)) boxes.push_back(plat::FromQString(box->text()));
    return 0;
  };
  int popupWindows = -1;
  context.FirstPainted = [&](TFQLV1Main& main) {
    popupWindows = main.PopupWindowCount();
    ::unlink(hive.c_str());
    ::mkdir(hive.c_str(), 0700);  // a folder where the store's file belongs
    main.FuncBookmark(nullptr);
    ::rmdir(hive.c_str());
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  EXPECT_EQ(popupWindows, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("ACHTUNG: Die Notizen, Lesezeichen und anderen Informationen konnten nicht gespeichert "
                          "werden."),
            std::string::npos)
      << boxes[0];
}

// The text of a box the program shows, as the reader reads it: the system's, or a
// layout's message window.
QString BoxText(QWidget* window) {
  auto* box = qobject_cast<QMessageBox*>(window);
  QString text = box ? QTextDocumentFragment::fromHtml(box->text()).toPlainText() : QString();
  if (auto* memo = window->findChild<QPlainTextEdit*>()) text = memo->toPlainText();
  return text;
}

// A settings folder outside Windows-1252 ("Дом"), read-only at the exit: the boxes name
// the recovery file as the file system spells it (the one kept last: the exit's last steps
// keep it under the same name), give the reason in the reader's words, and the status line
// too; the next start names the file it took in, and a damaged settings file's copy, the
// same way.
TEST(Program, BoxesNameFilesOfAFolderOutsideTheCodePageAsTheyAreSpelled) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string home = quilltest::TestFolder() + "\xD0\x94\xD0\xBE\xD0\xBC-ro";
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  const QString homeShown = QString::fromUtf8(home.c_str());
  const auto english = [](const QString& text) {
    for (const char* word : {"cannot", "could not", "Read-only", "another running", "Permission", "cut short", "line "})
      if (text.contains(QString::fromLatin1(word))) return true;
    return false;
  };
  std::vector<QString> boxes;
  quilltest::LogCapture log;
  {
    quilltest::TFileModesHonoured modes;
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.ExitLockWaitMilliseconds = 200;
    context.RunModal = [&](QWidget* window) {
      boxes.push_back(BoxText(window));
      window->show();
      window->grab().save(quilltest::ScreenshotDir() + QString("/program-box-%1-dom-read-only.png").arg(boxes.size()));
      window->hide();
      const bool question = boxes.back().contains(QString::fromUtf8("Nochmals versuchen"));
      if (qobject_cast<QMessageBox*>(window)) return static_cast<int>(question ? QMessageBox::No : QMessageBox::Ok);
      return question ? 7 : mrOk;
    };
    context.FirstPainted = [&](TFQLV1Main& main) {
      // The status line's text, as the log gives it to the window.
      SetLogStatusBar(&log);
      ::chmod(home.c_str(), 0555);
      main.Tools()->FBookSet->AddBookmark("mainbook/mainbook/lesen.qlx");
      main.FuncBookmark(nullptr);
      main.close();
    };
    EXPECT_EQ(RunQuillarium(context), 0);
    ResetLogStateForTests();
  }
  ::chmod(home.c_str(), 0700);
  ASSERT_EQ(boxes.size(), 2u);
  for (const QString& box : boxes) {
    EXPECT_FALSE(english(box)) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8("F\xC3\xBCr \"") + homeShown)) << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromUtf8("fehlen die Zugriffsrechte"))) << box.toStdString();
  }
  // The status line's lines that name the folder: in the reader's words too.
  size_t naming = 0;
  for (const std::string& line : log.Lines()) {
    const QString shown = plat::ToQString(line);
    if (!shown.contains(homeShown)) continue;
    ++naming;
    EXPECT_FALSE(english(shown)) << shown.toStdString();
  }
  EXPECT_GE(naming, 2u);
  // The close's box names the file that is kept, and that one alone.
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(TTools::RecoveryFolder()))
    kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(boxes[1].contains(QString::fromUtf8(("\"" + kept[0] + "\"").c_str()))) << boxes[1].toStdString();

  // The next start takes it in and says from where.
  std::vector<std::string> told;
  const auto start = [&] {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.ShowStartMessage = [&](const std::string& message) { told.push_back(message); };
    context.FirstPainted = [&](TFQLV1Main& main) { main.close(); };
    EXPECT_EQ(RunQuillarium(context), 0);
    ResetLogStateForTests();
  };
  start();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(plat::ToQString(told[0]).contains(QString::fromUtf8(("\"" + kept[0] + "\"").c_str())))
      << plat::ToQString(told[0]).toStdString();
  // A damaged settings file: its copy is named as it is spelled.
  const std::string store = quilltest::ReadFile(plat::UserHivePath());
  quilltest::WriteFile(plat::UserHivePath(), store.substr(0, store.size() / 2));
  told.clear();
  start();
  ASSERT_FALSE(told.empty());
  const QString damagedBox = plat::ToQString(told[0]);
  EXPECT_TRUE(damagedBox.contains(QString::fromUtf8(("\"" + plat::UserHivePath() + ".damaged\"").c_str())))
      << damagedBox.toStdString();
  EXPECT_FALSE(english(damagedBox)) << damagedBox.toStdString();
  plat::SetProgramFolder(saved);
}

// One start of the demo: work runs at the first paint, then the window closes.
void RunOnce(const std::function<void(TFQLV1Main&)>& work) {
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  context.FirstPainted = [&](TFQLV1Main& main) {
    work(main);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  ResetLogStateForTests();
}

// The demo keeps the window's place (SAVEWINDOWPOS): a window moved and sized by the reader
// opens there at the next start.
TEST(Program, TheWindowOpensWhereItWasLeft) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const QRect placed(70, 40, 730, 520);
  QRect before, after;
  RunOnce([&](TFQLV1Main& main) {
    before = main.geometry();
    main.setGeometry(placed);
  });
  // The place is restored by the first show's work, which may run just after the first paint.
  RunOnce([&](TFQLV1Main& main) {
    Settle([&] { return main.geometry() == placed; }, 3000);
    after = main.geometry();
  });
  plat::SetProgramFolder(saved);
  EXPECT_NE(before, placed);
  EXPECT_EQ(after, placed);
}

// Ten quits and restarts leave the window where the reader put it: the place stored is that
// of the window's inside, and it is given back as the inside's.
TEST(Program, TheWindowStaysInPlaceOverTenRestarts) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const QRect placed(90, 60, 760, 540);
  RunOnce([&](TFQLV1Main& main) { main.setGeometry(placed); });
  for (int start = 1; start <= 10; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    QRect inside, frame;
    std::string stored;
    RunOnce([&](TFQLV1Main& main) {
      Settle([&] { return main.geometry() == placed; }, 3000);
      inside = main.geometry();
      frame = main.frameGeometry();
      stored = main.Tools()->FMainWindowPos;
    });
    EXPECT_EQ(inside, placed);
    EXPECT_EQ(stored, "90,60,760,540");
    // The frame stands around the inside, not in its place.
    EXPECT_LE(frame.top(), inside.top());
    EXPECT_LE(frame.left(), inside.left());
  }
  plat::SetProgramFolder(saved);
}

// The interface is German, and so are the key names its menus show.
TEST(Program, MenusNameTheKeysInGerman) {
  TProgramWiring wiring({});
  EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Plus).toString(QKeySequence::NativeText), "Strg++");
  EXPECT_EQ(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Tab).toString(QKeySequence::NativeText), "Strg+Umschalt+Tab");
}

}  // namespace
