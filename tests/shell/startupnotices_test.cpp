// The start's small windows: the start-up picture with its timer and click, the new-data
// notice, the about box, and the single-browser window driven over the instance channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "library/librarymachines.h"
#include "core/programstart.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "publisher/qlxsource.h"
#include "shell/aboutbox.h"
#include "shell/commandline.h"
#include "shell/debugwindow.h"
#include "shell/instances.h"
#include "shell/singlebrowser.h"
#include "shell/startup.h"
#include "shell/startupnotices.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

// The file format follows from the name's extension. RGB32 has no alpha, so a pixel grabbed from a
// window can be compared with the fill colour exactly. A failed save is reported here, but the
// path is returned all the same.
std::string WritePicture(const std::string& name, QSize size) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor(0x1F, 0x3A, 0x93));
  const std::string path = quilltest::TestFolder() + name;
  EXPECT_TRUE(picture.save(QString::fromStdString(path)));
  return path;
}

TEST(StartupImage, ShowsThePictureForItsSecondsOrUntilClicked) {
  // A missing file and a file that holds no picture both give null rather than an empty window, so
  // a caller has to test the result before using it.
  EXPECT_EQ(ShowStartupImage(quilltest::TestFolder() + "missing.png", 5), nullptr);
  quilltest::WriteFile(quilltest::TestFolder() + "empty.png", "no picture");
  EXPECT_EQ(ShowStartupImage(quilltest::TestFolder() + "empty.png", 5), nullptr);

  const std::string file = WritePicture("start.png", QSize(160, 90));
  // The seconds become the timer's milliseconds: 1 gives an interval of 1000.
  auto timed = ShowStartupImage(file, 1);
  ASSERT_NE(timed, nullptr);
  EXPECT_TRUE(timed->isVisible());
  EXPECT_EQ(timed->size(), QSize(160, 90));
  EXPECT_TRUE(timed->Timer1->isActive());
  EXPECT_EQ(timed->Timer1->interval(), 1000);
  // The middle of the 160 x 90 picture, well away from its edges.
  EXPECT_EQ(timed->grab().toImage().pixelColor(80, 45), QColor(0x1F, 0x3A, 0x93));
  // Its timer closes it; the window object stays, without the picture's pixels.
  EXPECT_TRUE(Settle([&] { return !timed->isVisible(); }, 5000));
  EXPECT_TRUE(timed->Image1->pixmap().isNull());

  // 0 seconds means no time limit: the timer is not started at all. A timer running with interval
  // 0 would close the window in the next round of events, which is why one round is run before the
  // window is checked again.
  auto untilClicked = ShowStartupImage(file, 0);
  ASSERT_NE(untilClicked, nullptr);
  EXPECT_FALSE(untilClicked->Timer1->isActive());
  QApplication::processEvents();
  EXPECT_TRUE(untilClicked->isVisible());
  EXPECT_FALSE(untilClicked->Image1->pixmap().isNull());
  // The mouse event is delivered inside this call, so the window must be closed as soon as it
  // returns and no waiting is needed.
  QTest::mouseClick(untilClicked.get(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(untilClicked->isVisible());
  EXPECT_TRUE(untilClicked->Image1->pixmap().isNull());
}

TEST(ContentNotice, TwoLinesEntitiesAndTheBoxThatTurnsItOff) {
  // An empty text makes no notice. The settings object may be null as well; the notice then has
  // nowhere to store the choice of its box.
  EXPECT_EQ(ShowContentNotice("", nullptr), nullptr);
  TTools tools;
  tools.FContentNoticeActive = true;
  // The doubled backslash puts a backslash and the letter n into the text, not a line break. The
  // notice has to turn these two characters into a break and the entity into its letter.
  auto notice = ShowContentNotice("Neue Daten f&uuml;r Sie.\\nBitte lesen.", &tools);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->sInfo->text(), QString::fromUtf8("Neue Daten für Sie.\nBitte lesen."));
  const QSize label = notice->sInfo->sizeHint();
  // The window grows with its text: at least 50 pixels wider and 90 higher than the label wants,
  // which leaves room for the check box and the button.
  EXPECT_GE(notice->width(), label.width() + 50);
  EXPECT_GE(notice->height(), label.height() + 90);
  EXPECT_EQ(notice->chNoMsg->text(), QString("Diesen Hinweis nicht mehr bringen"));
  EXPECT_EQ(notice->Button1->text(), QString("Ok"));
  notice->grab().save(quilltest::ScreenshotDir() + "/shell-content-notice.png");
  // Ok without the box keeps the notice for the next start; with it, not.
  notice->Button1Click();
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(tools.FContentNoticeActive);
  // The button only hid the window, so the same object can be shown again for the second case.
  notice->show();
  notice->chNoMsg->setChecked(true);
  notice->Button1Click();
  EXPECT_FALSE(tools.FContentNoticeActive);
}

// In front of every window while the program starts; once the main window shows, the
// dialogs that come later cover it.
TEST(ContentNotice, StaysInFrontOnlyUntilTheMainWindowShows) {
  auto notice = ShowContentNotice("Neue Daten", nullptr);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->windowFlags() & Qt::WindowStaysOnTopHint);
  // Place and window handle are noted before the flags change, because changing a widget's window
  // flags through Qt normally hides it and may give it another native window.
  const QPoint place = notice->pos();
  const QWindow* window = notice->windowHandle();
  QWidget main;
  main.show();
  notice->MainWindowShown(main);
  EXPECT_FALSE(notice->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->pos(), place);
  // The window system was told for the same window: none was made, shown and painted anew.
  ASSERT_EQ(notice->windowHandle(), window);
  // The stored pointer is followed only after the check that it is still the notice's handle. The
  // widget's flags and those of its native window are kept apart, so both are looked at.
  EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
  // What the reader types goes to the main window, not to the notice shown again.
  quilltest::Settle([&] { return QApplication::activeWindow() == &main; });
  // The wait before this ends quietly when its time is up; this check is what reports a main
  // window that did not become active.
  EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST(AboutBox, VersionAndTheDoubleClickThatStartsTheLogFiles) {
  const std::string savedDir = ProgramDir;
  // ProgramDir is global to the process. It points to a folder of this test while the box is used
  // and gets its old value back at the end.
  ProgramDir = quilltest::SubFolder("aboutprog");
  std::vector<std::string> said;
  {
    // Declared before the context and the box that point to it, so it is destroyed after them.
    TDebugWindowHolder holder;
    TAboutBoxContext context;
    context.DebugWindow = &holder;
    context.ShowMessage = [&](const std::string& text) { said.push_back(text); };
    TFAbout about(nullptr, context);
    // The version block of the running program.
    EXPECT_TRUE(about.sVersion->text().startsWith("Version: ")) << about.sVersion->text().toStdString();
    EXPECT_FALSE(about.Image1->pixmap().isNull());
    EXPECT_EQ(about.sProductVersion->text(), QString());  // no settings object: no names
    about.show();
    QApplication::processEvents();
    about.grab().save(quilltest::ScreenshotDir() + "/shell-about-box.png");

    // The flag has to be off beforehand, or finding it on after the double clicks would prove
    // nothing.
    EXPECT_FALSE(LogIndexStatisticsEnabled);
    // Two double clicks show that the second does not switch logging off again: the flag stays on
    // and the message simply comes twice.
    for (int i = 0; i < 2; ++i) QTest::mouseDClick(about.Image1, Qt::LeftButton);
    EXPECT_TRUE(LogIndexStatisticsEnabled);
    ASSERT_NE(holder.Window(), nullptr);
    EXPECT_FALSE(holder.Window()->pDebug->isHidden()) << "the double click opens the log pane";
    EXPECT_EQ(said, (std::vector<std::string>{"Logdateien gestartet", "Logdateien gestartet"}));
    EXPECT_TRUE(LogAllEnabled && LogDebugEnabled && LogErrorEnabled && LogWarningEnabled && LogInfoEnabled);
    LogInfo("nach dem Doppelklick");
    QApplication::processEvents();
    EXPECT_GE(holder.Window()->mDebugLog->count(), 1);
    // The files are closed before the folder is looked at and before ProgramDir changes back.
    CloseLogFiles();
    EXPECT_TRUE(std::filesystem::exists(LogFilesFolder() + "Quillarium7q7_ALL.log")) << LogFilesFolder();
  }
  ProgramDir = savedDir;
  // These switches outlive the test, so they are put back for whichever test runs next in the same
  // process.
  LogIndexStatisticsEnabled = false;
  ResetLogStateForTests();
}

TEST(AboutBox, TheMakersAddressAndLinksThatOpenThroughTheDesktop) {
  std::vector<std::string> opened;
  TAboutBoxContext context;
  context.OpenLink = [&](const std::string& target) { opened.push_back(target); };
  {
    TFAbout about(nullptr, context);
    about.show();
    QApplication::processEvents();
    std::vector<std::string> lines;
    for (QLabel* line : about.AddressLines) {
      EXPECT_TRUE(line->isVisible());
      lines.push_back(line->text().toStdString());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Quillarium Project", "Beispielweg 7", "12345 Musterstadt",
                                                "Telefon: +49 123 456789-0", "Telefax: +49 123 456789-9"}));
    EXPECT_FALSE(about.Image2->pixmap().isNull());
    EXPECT_TRUE(about.Image2->isVisible());
    // isHidden asks for the widget's own state. A widget can also be invisible just because its
    // parent is, which would not show that the box hides these two itself.
    EXPECT_TRUE(about.Memo1->isHidden());
    EXPECT_TRUE(about.sProductGroup->isHidden());
    struct Link {
      QLabel* label;
      const char* text;
      const char* target;
    };
    for (const Link& link : {Link{about.Label6, "info@quillarium.example", "mailto:info@quillarium.example"},
                             Link{about.Label7, "www.quillarium.example", "https://www.quillarium.example/"}}) {
      EXPECT_TRUE(link.label->isVisible());
      EXPECT_EQ(link.label->text().toStdString(), link.text);
      EXPECT_EQ(link.label->toolTip().toStdString(), link.target);
      EXPECT_EQ(link.label->cursor().shape(), Qt::PointingHandCursor);
      // Everything fits inside the box, above its button.
      const QRect place(link.label->mapTo(&about, QPoint(0, 0)), link.label->sizeHint());
      // The rectangle is built from the size hint, the room the text wants, and not from the
      // label's present size. A label squeezed too small for its text is therefore noticed too.
      EXPECT_TRUE(about.rect().contains(place)) << link.text;
      // QRect's bottom is its last row, top + height - 1, so "less than" allows a label that ends
      // directly above the button.
      EXPECT_LT(place.bottom(), about.Button1->mapTo(&about, QPoint(0, 0)).y()) << link.text;
    }
    const QImage shot = about.grab().toImage();
    shot.save(quilltest::ScreenshotDir() + "/shell-about-box-maker.png");
    // The links are written in blue.
    const QImage mail = about.Label6->grab().toImage();
    int blue = 0;
    for (int y = 0; y < mail.height(); ++y)
      for (int x = 0; x < mail.width(); ++x) {
        const QColor c = mail.pixelColor(x, y);
        // Pure blue (0, 0, 255) counts; a white background (255, 255, 255) fails on red and green.
        // The limits leave some room for the smoothed edges of the letters.
        if (c.blue() > 150 && c.red() < 120 && c.green() < 120) ++blue;
      }
    EXPECT_GT(blue, 20);

    QTest::mouseClick(about.Label6, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:info@quillarium.example"});
    EXPECT_FALSE(about.isVisible()) << "a link closes the box";
  }
  // Without a handler of its own the box hands the web address to the platform's opener,
  // which checks it first.
  std::vector<std::string> desktop;
  // The opener is set for the whole process and holds a reference to the local list, so it must be
  // taken out again before the list goes out of scope.
  plat::SetUrlOpener([&](const std::string& url) {
    desktop.push_back(url);
    return true;
  });
  {
    TFAbout about(nullptr, TAboutBoxContext{});
    about.show();
    QTest::mouseClick(about.Label7, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
  }
  plat::SetUrlOpener({});
  EXPECT_EQ(desktop, std::vector<std::string>{"https://www.quillarium.example/"});
}

// The instance channel as the single-browser window sees it: its receiver is kept.
class TKeptChannel : public IInstanceChannel {
 public:
  // What FindRunning will answer: true plays a window that is already open.
  bool running = false;
  // The calls in their order, each as a word with its class name and text, so one comparison
  // checks both what was called and when.
  std::vector<std::string> calls;
  // Keeping it lets a test play the other program by calling it directly.
  TInstanceReceiver receiver;
  bool FindRunning(const std::string& className) override {
    calls.push_back("find:" + className);
    return running;
  }
  bool SendCommandLine(const std::string& className, const std::string& text) override {
    calls.push_back("send:" + className + ":" + text);
    return true;
  }
  // Leaves no entry, so a call of this method would not show in the list of calls.
  void CloseRunningInstance(const std::string&) override {}
  void Listen(const std::string& className, TInstanceReceiver r) override {
    calls.push_back("listen:" + className);
    receiver = std::move(r);
  }
  void StopListening() override { calls.push_back("stop"); }
};

// Program folder and working directory belong to the whole process. They are saved before each
// test and restored in TearDown, which GoogleTest also runs when an ASSERT has ended the test
// early.
class SingleBrowserStart : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProgram_ = plat::ProgramFolder();
    savedDir_ = std::filesystem::current_path();
  }
  void TearDown() override {
    plat::SetProgramFolder(savedProgram_);
    std::filesystem::current_path(savedDir_);
    ResetLogStateForTests();
  }
  std::string savedProgram_;
  std::filesystem::path savedDir_;
};

// The words go into the source as they are, so markup characters in them would be read as markup.
// The compiled bytes are copied by their range and not as a C string, so zero bytes among them
// survive.
std::string WriteDocument(const std::string& name, const std::string& words) {
  const HBArray bytes = publisher::QLXFromSource("<FILE><P>" + words + "</P></FILE>", vocDocument);
  const std::string path = quilltest::TestFolder() + name;
  quilltest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  return path;
}

TEST_F(SingleBrowserStart, ShowsFilesHandedOverAndClosesOnClose) {
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  const std::string first = WriteDocument("erste.qlx", "Erstes Dokument");
  const std::string second = WriteDocument("zweite.qlx", "Zweites Dokument im Fenster");
  TKeptChannel channel;
  TStartContext context;
  // The number 4711 must come back as the owner in every notice; the last word is the file to
  // show.
  context.Args = {"singlebrowser", "4711", "0", "oneinstance", first};
  context.Instances = &channel;
  std::vector<std::pair<int64_t, uint64_t>> notices;
  context.NotifySingleBrowserOwner = [&](int64_t owner, uint64_t self) { notices.emplace_back(owner, self); };
  std::string firstText, secondText, afterMissing;
  QImage shot;
  bool frameless = false, toolWindow = false;
  std::string target;
  // Runs while the start is still inside its event loop. What it sees is copied to locals and
  // checked after RunQuillarium has returned, when the window can no longer be asked.
  context.SingleBrowserShown = [&](TFSingleBrowser& window) {
    frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
    // A tool window, which has no task-bar entry.
    toolWindow = window.windowType() == Qt::Tool;
    if (window.FBrowser) target = window.FBrowser->FFrameName;
    const auto text = [&] { return window.FBrowser ? GetNodeText(window.FBrowser->FDocument.get()) : std::string(); };
    // The page need not be there when the window shows, so the text is awaited.
    Settle([&] { return !text().empty(); });
    firstText = text();
    // Without a receiver the window could not be closed over the channel and the loop would go on;
    // closing it here lets the checks below fail instead. The comma with void() makes the return
    // fit a callback without a result.
    if (!channel.receiver) return window.close(), void();
    channel.receiver(COPYDATA_COMMANDLINE, second);
    Settle([&] { return text() != firstText; });
    secondText = text();
    shot = window.grab().toImage();
    // A file that does not exist leaves the page; the owner hears of it all the same.
    channel.receiver(COPYDATA_COMMANDLINE, quilltest::TestFolder() + "fehlt.qlx");
    afterMissing = text();
    // In place of a path this word closes the window, which ends the loop and lets the start
    // return.
    channel.receiver(COPYDATA_COMMANDLINE, "Close");
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  EXPECT_TRUE(frameless);
  EXPECT_TRUE(toolWindow);
  EXPECT_EQ(target, "screen");
  // The search comes first because of "oneinstance". As nothing was found, nothing is sent; the
  // window listens itself and stops at the end.
  EXPECT_EQ(channel.calls, (std::vector<std::string>{"find:Quillarium7Q7-SingleBrowser",
                                                     "listen:Quillarium7Q7-SingleBrowser", "stop"}));
  EXPECT_NE(firstText.find("Erstes Dokument"), std::string::npos) << firstText;
  EXPECT_NE(secondText.find("Zweites Dokument"), std::string::npos) << secondText;
  EXPECT_EQ(afterMissing, secondText);
  // Once at the start and after each file handed over, never for "close".
  ASSERT_EQ(notices.size(), 3u);
  // The three notices belong to the first file, the second and the missing one.
  for (const auto& [owner, self] : notices) {
    EXPECT_EQ(owner, 4711);
    EXPECT_NE(self, 0u);
  }
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/shell-single-browser.png");
}

// A file outside the books brings its pictures along in its own folder; names that leave
// that folder find nothing.
TEST_F(SingleBrowserStart, PicturesBesideTheFileAreShown) {
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  InstallLibraryMachines();
  const std::string folder = quilltest::SubFolder("einzeln");
  QImage red(40, 40, QImage::Format_RGB32);
  red.fill(QColor(220, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(folder + "rot.png")));
  // This picture really exists one folder up, so finding nothing under "../draussen.png" shows
  // that the name is refused and not that the file is missing.
  ASSERT_TRUE(red.save(QString::fromStdString(quilltest::TestFolder() + "draussen.png")));
  const HBArray bytes =
      publisher::QLXFromSource("<FILE><P>Bild: <IMAGE SRC=\"rot.png\"/></P></FILE>", vocDocument);
  quilltest::WriteFile(folder + "bild.qlx", std::string(bytes.begin(), bytes.end()));
  TStartContext context;
  context.Args = {"singlebrowser", "4711", "0", "x", folder + "bild.qlx"};
  context.NotifySingleBrowserOwner = [](int64_t, uint64_t) {};
  // Both start with the value the test does not expect, so a callback that never ran cannot pass.
  bool beside = false, outside = true;
  int redPixels = 0;
  context.SingleBrowserShown = [&](TFSingleBrowser& window) {
    Settle([&] { return window.FBrowser && window.FBrowser->FDocument; });
    if (window.FBrowser) {
      beside = window.FBrowser->LoadPicture("rot.png") != nullptr;
      outside = window.FBrowser->LoadPicture("../draussen.png") != nullptr;
      QCoreApplication::processEvents();
      const QImage shot = window.grab().toImage();
      shot.save(quilltest::ScreenshotDir() + "/shell-single-browser-picture.png");
      // The fill (220, 0, 0) meets the limits. Unscaled, the picture has 40 x 40 = 1600 such
      // pixels; asking for more than 1000 tolerates some loss but not a missing picture.
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          if (const QColor c = shot.pixelColor(x, y); c.red() > 200 && c.green() < 40 && c.blue() < 40) ++redPixels;
    }
    window.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  EXPECT_TRUE(beside);
  EXPECT_FALSE(outside);
  EXPECT_GT(redPixels, 1000);
}

// The words count in any letter case. Only the path is sent, not the whole line, and the start
// does not look whether the file exists. No "listen" follows, since the start ends before it has a
// window of its own.
TEST_F(SingleBrowserStart, ARunningWindowGetsTheFileAndTheStartEnds) {
  TKeptChannel channel;
  channel.running = true;
  TStartContext context;
  context.Args = {"SingleBrowser", "12", "0", "ONEINSTANCE", "/tmp/x.qlx"};
  context.Instances = &channel;
  EXPECT_EQ(RunQuillarium(context), 0);
  EXPECT_EQ(channel.calls, (std::vector<std::string>{"find:Quillarium7Q7-SingleBrowser",
                                                     "send:Quillarium7Q7-SingleBrowser:/tmp/x.qlx"}));
}

}  // namespace
