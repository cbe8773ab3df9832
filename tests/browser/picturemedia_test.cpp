// Pictures with buttons, videos and sound in a browser: the buttons appear under the
// pointer and save, copy and print the picture; a video picture shows its player; the
// sound service plays wave data from memory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <filesystem>

#include "browser/browser.h"
#include "browser/mediaplayer.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "renderer/externobjects.h"
#include "renderer/layoutdata.h"
#include "publisher/model.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/eventloop_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "support/testplugin.h"

using namespace publisher;

namespace {

HBArray Encoded(const TQLBitmap& picture, TPictureFormat format) {
  HBArray bytes;
  EXPECT_TRUE(EncodePicture(picture, format, bytes));
  return bytes;
}

// Prints and copies through the real output, and notes the pictures printed.
class RecordingOutput final : public TBrowserOutput {
 public:
  explicit RecordingOutput(TBookSet* books) : engine(nullptr, books) {}
  int32_t PrintDocument(TQLBrowserLayout&, tQLXDomNode*, QPrinter*, TPrintPreview*,
                        const TBrowserPrintOptions&) override {
    return 0;
  }
  void ExportRtf(const TBrowserExportRequest&, std::string&, std::string&) override {}
  void SetClipboardText(const std::string& rtf, const std::string& plain) override {
    engine.SetClipboardText(rtf, plain);
  }
  void ExportHtml(const TBrowserExportRequest&, const std::string&) override {}
  bool PrintPdf(const HBArray&, QPrinter*) override { return false; }
  bool PrintPicture(const TQLBitmap* picture, QPrinter*, TPrintPreview*) override {
    printed.push_back(picture ? QSize(picture->Width(), picture->Height()) : QSize());
    return true;
  }
  void SetClipboardPicture(const TQLBitmap& picture) override { engine.SetClipboardPicture(picture); }
  TEngineOutput engine;
  std::vector<QSize> printed;
};

class PictureMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    TBookModel book;
    book.key = "mainbook/mainbook";
    book.folder = "mainbook";
    book.config = "[Book]\r\nTitle=Haupt\r\n";
    const auto add = [&](const std::string& name, const HBArray& content) {
      TDocumentModel doc;
      doc.name = name;
      doc.content = content;
      book.documents.push_back(doc);
    };
    const auto page = [&](const std::string& name, const std::string& source) {
      add(name, QLXFromSource(source, vocDocument));
    };
    page("bild.xml",
         "<FILE><P><IMAGE SRC=\"bild.bmp\" CONTROLS=\"yes\"/></P>"
         "<P><LINK REF=\"ziel.xml\"><IMAGE SRC=\"bild.bmp\" CONTROLS=\"yes\"/></LINK></P></FILE>");
    page("film.xml", "<FILE><P>Film: <IMAGE SRC=\"Film.MPG\" WIDTH=\"160\" HEIGHT=\"120\"/> danach.</P></FILE>");
    add("bild.bmp", Encoded(*NewBitmap(120, 80, 0x336699), TPictureFormat::Bmp));
    add("film.mpg", HBArray(2048, 0x47));  // no playable video: the panel shows all the same
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    books_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    ASSERT_TRUE(books_->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));

    // The buttons' pictures in the layout's image folder: save green, copy yellow, print
    // blue, info magenta.
    const std::string images = quilltest::SubFolder("layout");
    const std::pair<const char*, uint32_t> buttons[] = {
        {"imgsave.gif", 0x00FF00}, {"imgcopy.gif", 0xFFFF00}, {"imgprint.gif", 0x0000FF}, {"imginfo.gif", 0xFF00FF}};
    for (const auto& [file, colour] : buttons) {
      const HBArray gif = Encoded(*NewBitmap(20, 20, colour), TPictureFormat::Gif);
      ASSERT_TRUE(plat::WriteFileAtomic(images + file, std::string(gif.begin(), gif.end())));
    }
    savedImageDir_ = LayoutImageDir;
    LayoutImageDir = plat::FromNativePath(images);

    tools_.FOptions.SetValue("IMAGEBUTTONS", "1");
    output_ = std::make_unique<RecordingOutput>(books_.get());
    window_.resize(520, 400);
    TBrowserContext context;
    context.BookSet = books_.get();
    context.Settings = &tools_;
    context.Output = output_.get();
    browser_ = new TQLBrowser(&window_, context);
    browser_->setGeometry(0, 0, 520, 400);
    browser_->OnFunctionClick = [this](TQLBrowser* sender, const std::string& name, const std::vector<std::string>&,
                                       bool&, bool&) {
      functions_.push_back(name);
      // What the print command does with PRT_NODE: the picture whose button was clicked.
      if (name == "func_print(PRT_NODE)") sender->PrintImage(sender->FImageButtonNode, nullptr, nullptr);
    };
    browser_->OnLinkClick = [this](TQLBrowser*, const std::string& link, const std::string&, const std::string&) {
      links_.push_back(link);
    };
    browser_->OnImageClick = [this](TQLBrowser*, const std::string& kind, tQLXDomNode*) { imageClicks_.push_back(kind); };
    window_.show();
  }

  void TearDown() override {
    delete browser_;
    LayoutImageDir = savedImageDir_;
  }

  void Show(const std::string& name) {
    ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/" + name));
    ASSERT_TRUE(browser_->WaitForLayout());
    QApplication::processEvents();
  }
  std::vector<TQLXImageData*> Pictures() const {
    std::vector<TQLXImageData*> found;
    for (tQLXDomNode* node : browser_->FDocument->Flatten())
      if (auto* data = NodeData<TQLXImageData>(node)) found.push_back(data);
    return found;
  }
  static void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    const bool move = type == QEvent::MouseMove;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), move ? Qt::NoButton : Qt::LeftButton,
                      move ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // Moves the pointer over the point of the main pane's content and lets it repaint.
  void Hover(QPoint at) {
    Mouse(browser_->FMainPaintBox, QEvent::MouseMove, at);
    browser_->FMainPaintBox->repaint();
    QApplication::processEvents();
  }
  void Click(QPoint at) {
    Mouse(browser_->FMainPaintBox, QEvent::MouseButtonPress, at);
    Mouse(browser_->FMainPaintBox, QEvent::MouseButtonRelease, at);
    QApplication::processEvents();
  }
  static QPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

  TTools tools_;
  std::unique_ptr<TBookSet> books_;
  std::unique_ptr<RecordingOutput> output_;
  QWidget window_;
  TQLBrowser* browser_ = nullptr;
  std::string savedImageDir_;
  std::vector<std::string> functions_, links_, imageClicks_;
};

TEST_F(PictureMedia, ButtonsShowUnderThePointerAndSaveCopyPrintAndFollowTheLink) {
  Show("bild.xml");
  std::vector<TQLXImageData*> pictures = Pictures();
  ASSERT_EQ(pictures.size(), 2u);
  TQLXImageData& plain = *pictures[0];
  TQLXImageData& linked = *pictures[1];
  EXPECT_TRUE(plain.SaveButton.Empty());

  Hover({plain.Left + 60, plain.Top + 60});
  EXPECT_TRUE(plain.MouseOver);
  EXPECT_EQ(plain.SaveButton, (TRect{plain.Left, plain.Top, plain.Left + 20, plain.Top + 20}));
  EXPECT_EQ(plain.PrintButton.Left, plain.Left + 20);
  EXPECT_EQ(plain.CopyButton.Left, plain.Left + 40);
  EXPECT_TRUE(plain.InfoButton.Empty());
  const QImage shot = window_.grab().toImage();
  shot.save(quilltest::ScreenshotDir() + "/picture_buttons.png");
  const QPoint box = browser_->FMainPaintBox->mapTo(&window_, QPoint(0, 0));
  auto pixel = [&](const TRect& r) { return shot.pixel(box + Centre(r)) & 0xFFFFFF; };
  EXPECT_EQ(pixel(plain.SaveButton), 0x00FF00u);
  EXPECT_EQ(pixel(plain.PrintButton), 0x0000FFu);
  EXPECT_EQ(pixel(plain.CopyButton), 0xFFFF00u);
  EXPECT_EQ(shot.pixel(box + QPoint(plain.Left + 60, plain.Top + 60)) & 0xFFFFFF, 0x336699u);
  // The hand shows over the buttons only, the picture itself takes no click.
  Mouse(browser_->FMainPaintBox, QEvent::MouseMove, {plain.Left + 60, plain.Top + 60});
  EXPECT_NE(browser_->FMainPaintBox->cursor().shape(), Qt::PointingHandCursor);
  Mouse(browser_->FMainPaintBox, QEvent::MouseMove, Centre(plain.PrintButton));
  EXPECT_EQ(browser_->FMainPaintBox->cursor().shape(), Qt::PointingHandCursor);

  // Save: the picture becomes the browser's and the export command runs.
  Click(Centre(plain.SaveButton));
  EXPECT_EQ(functions_, std::vector<std::string>{"func_export()"});
  ASSERT_NE(browser_->FImageButtonNode, nullptr);
  EXPECT_EQ(NodeData<TQLXImageData>(browser_->FImageButtonNode), &plain);

  // Copy: the clipboard holds the picture.
  QGuiApplication::clipboard()->clear();
  Hover({plain.Left + 60, plain.Top + 60});
  Click(Centre(plain.CopyButton));
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(120, 80));
  EXPECT_EQ(copied.pixel(10, 10) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(browser_->FImageButtonNode, nullptr);

  // Print: the picture goes to the print engine's interface.
  Hover({plain.Left + 60, plain.Top + 60});
  Click(Centre(plain.PrintButton));
  EXPECT_EQ(functions_.back(), "func_print(PRT_NODE)");
  EXPECT_EQ(output_->printed, std::vector<QSize>{QSize(120, 80)});

  // A click on the picture away from the buttons does nothing, and starts no selection.
  Click({plain.Left + 60, plain.Top + 60});
  EXPECT_TRUE(imageClicks_.empty());
  EXPECT_EQ(functions_.size(), 2u);
  EXPECT_FALSE(browser_->FSelDrag.has_value());

  // The picture in a link has an info button that follows the link.
  Hover({linked.Left + 60, linked.Top + 60});
  EXPECT_TRUE(plain.SaveButton.Empty()) << "the first picture's buttons went with the pointer";
  ASSERT_FALSE(linked.InfoButton.Empty());
  Click(Centre(linked.InfoButton));
  EXPECT_EQ(links_, std::vector<std::string>{"ziel.xml"});
}

TEST_F(PictureMedia, WithTheOptionOffThereAreNoButtons) {
  tools_.FOptions.SetValue("IMAGEBUTTONS", "0");
  Show("bild.xml");
  TQLXImageData& plain = *Pictures()[0];
  Hover({plain.Left + 5, plain.Top + 5});
  EXPECT_TRUE(plain.SaveButton.Empty());
  Click({plain.Left + 5, plain.Top + 5});
  EXPECT_TRUE(functions_.empty());
}

TEST_F(PictureMedia, AVideoPictureShowsItsPlayerWhereThePictureGoes) {
  Show("film.xml");
  std::vector<TMediaPanel*> panels;
  for (QWidget* widget : browser_->findChildren<QWidget*>())
    if (auto* panel = dynamic_cast<TMediaPanel*>(widget)) panels.push_back(panel);
  ASSERT_EQ(panels.size(), 1u);
  TMediaPanel* panel = panels[0];
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->size(), QSize(160, 120));
  EXPECT_GT(panel->x(), 20);  // after "Film:"
  // Its file is a copy of the book's bytes in the private folder, with the source's type.
  const std::string file = panel->File();
  EXPECT_NE(file.find("/ql_"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 4), ".mpg");
  EXPECT_EQ(plat::FileSize(file), 2048);
  window_.grab().save(quilltest::ScreenshotDir() + "/video_picture.png");
  // A new page frees the player (its widget goes once the event loop gets there) and its file.
  Show("bild.xml");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(plat::FileExists(file));
}

// --- Sound ------------------------------------------------------------------------------------------

struct FakeSound final : ISoundOutput {
  bool Play(const std::vector<uint8_t>& wave, bool loop, std::string& error) override {
    calls.push_back(std::string("play ") + std::to_string(wave.size()) + (loop ? " loop" : ""));
    playing = &wave;
    error = "no device";
    return !fail;
  }
  void Stop() override { calls.push_back("stop"); }
  std::vector<std::string> calls;
  const std::vector<uint8_t>* playing = nullptr;
  bool fail = false;
};

TEST(SoundService, OneSoundAtATimeItsBytesKeptUntilTheNext) {
  auto owned = std::make_unique<FakeSound>();
  FakeSound& sound = *owned;
  std::vector<std::string> calls;
  {
    TSoundService service(std::move(owned));
    std::vector<uint8_t> wave(100, 1);
    service.PlaySoundData(wave, false);
    wave.assign(100, 2);  // the caller's bytes may go: the service plays its own copy
    EXPECT_EQ(sound.playing, &service.Held());
    EXPECT_EQ(service.Held(), std::vector<uint8_t>(100, 1));
    service.PlaySoundData(std::vector<uint8_t>(50, 3), true);
    service.PlaySoundData({}, false);
    EXPECT_TRUE(service.Held().empty());
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 100", "stop", "play 50 loop", "stop"}));
    service.PlaySoundData({}, false);  // nothing held: nothing to stop
    EXPECT_EQ(sound.calls.size(), 4u);
    service.PlaySoundData(std::vector<uint8_t>(10, 4), false);
    sound.calls.clear();
    // Ending stops what plays; the stand-in goes with the service, so it reports through
    // a list of its own.
    struct Tap final : ISoundOutput {
      explicit Tap(std::vector<std::string>& calls) : calls_(calls) {}
      bool Play(const std::vector<uint8_t>&, bool, std::string&) override { return true; }
      void Stop() override { calls_.push_back("stop"); }
      std::vector<std::string>& calls_;
    };
    TSoundService ending(std::make_unique<Tap>(calls));
    ending.PlaySoundData(std::vector<uint8_t>(8, 5), true);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
}

TEST(SoundService, AFailedPlayIsLoggedAndTheNextCallStillStopsIt) {
  quilltest::LogCapture log;
  auto owned = std::make_unique<FakeSound>();
  FakeSound& sound = *owned;
  sound.fail = true;
  TSoundService service(std::move(owned));
  service.PlaySoundData(std::vector<uint8_t>(20, 1), false);
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("Exception in ShowData:no device") != std::string::npos;
  EXPECT_TRUE(logged);
  service.PlaySoundData(std::vector<uint8_t>(30, 2), false);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 20", "stop", "play 30"}));
}

// A sound the player gives up on after Play returned (its data read later, a device that
// fails) is logged as a refused one is.
TEST(SoundService, AFailureReportedWhilePlayingIsLogged) {
  quilltest::LogCapture log;
  auto owned = std::make_unique<FakeSound>();
  FakeSound& sound = *owned;
  TSoundService service(std::move(owned));
  service.PlaySoundData(std::vector<uint8_t>(20, 1), false);
  ASSERT_TRUE(sound.OnError);
  sound.OnError("format not supported");
  const auto logged = std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
    return line.find("-ERROR:") != std::string::npos &&
           line.find("Exception in ShowData:format not supported") != std::string::npos;
  });
  EXPECT_EQ(logged, 1);
}

// Bytes that are no sound: whenever the player finds it out, the reader's log says so once.
TEST(SoundService, BytesThatAreNoSoundAreLoggedByTheQtPlayer) {
  quilltest::LogCapture log;
  TSoundService service(std::make_unique<TQtSoundOutput>());
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7 + 3);
  service.PlaySoundData(noise, false);
  const auto count = [&] {
    return std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
      return line.find("Exception in ShowData:") != std::string::npos;
    });
  };
  EXPECT_TRUE(quilltest::Settle([&] { return count() > 0; }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(count(), 1) << "one line for one sound, however many reasons the player gives";
}

// A second of silence as a wave file: 8 kHz, 8 bits, mono.
std::vector<uint8_t> SilentWave() {
  const uint32_t samples = 8000;
  std::vector<uint8_t> wave;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&](const char* text) { wave.insert(wave.end(), text, text + 4); };
  tag("RIFF");
  put(36 + samples, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(8000, 4);
  put(8000, 4);
  put(1, 2);
  put(8, 2);
  tag("data");
  put(samples, 4);
  wave.insert(wave.end(), samples, 0x80);
  return wave;
}

TEST(SoundService, WaveDataFromMemoryPlaysThroughQtMultimedia) {
  auto owned = std::make_unique<TQtSoundOutput>();
  TQtSoundOutput& output = *owned;
  TSoundService service(std::move(owned));
  service.PlaySoundData(SilentWave(), true);
  QMediaPlayer* player = output.Player();
  EXPECT_EQ(player->loops(), QMediaPlayer::Infinite);
  // The player takes the wave from memory and plays it; a machine without a sound device
  // lets the backend report an error instead, which ends playback.
  quilltest::Settle([&] {
    return player->playbackState() == QMediaPlayer::PlayingState || player->error() != QMediaPlayer::NoError;
  });
  if (player->error() != QMediaPlayer::NoError)
    GTEST_SKIP() << "no audio backend can play here: " << player->errorString().toStdString();
  EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
  EXPECT_NE(player->mediaStatus(), QMediaPlayer::InvalidMedia);
  service.PlaySoundData({}, false);
  EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
}

}  // namespace

namespace {

// The demo's page of pictures with buttons, the buttons made from the icon theme.
TEST(DemoPictureButtons, TheDemoPageShowsItsPictureButtons) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  const std::string root = plat::FromNativePath(demo + "/");
  TBookSet books(root);
  ASSERT_TRUE(books.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools tools;
  tools.FOptions.SetValue("IMAGEBUTTONS", "1");
  const std::string saved = LayoutImageDir;
  LayoutImageDir = root + "layout/";
  QWidget window;
  window.resize(640, 420);
  auto* browser = new TQLBrowser(&window, TBrowserContext{&books, &tools});
  browser->setGeometry(0, 0, 640, 420);
  window.show();
  ASSERT_TRUE(browser->Navigate("", "mainbook/mainbook/objekte.qlx"));
  ASSERT_TRUE(browser->WaitForLayout());
  QApplication::processEvents();
  std::vector<TQLXImageData*> pictures;
  for (tQLXDomNode* node : browser->FDocument->Flatten())
    if (auto* data = NodeData<TQLXImageData>(node); data && data->ButtonsEnabled) pictures.push_back(data);
  ASSERT_EQ(pictures.size(), 2u);
  TQLXImageData& linked = *pictures[1];
  const QPoint over(linked.Left + 100, linked.Top + 80);
  QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(browser->FMainPaintBox->mapToGlobal(over)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(browser->FMainPaintBox, &move);
  browser->FMainPaintBox->repaint();
  QApplication::processEvents();
  window.grab().save(quilltest::ScreenshotDir() + "/demo_picture_buttons.png");
  EXPECT_EQ(linked.SaveButton.Width(), 30);  // a 24-pixel icon in its frame
  EXPECT_FALSE(linked.PrintButton.Empty());
  EXPECT_FALSE(linked.CopyButton.Empty());
  EXPECT_FALSE(linked.InfoButton.Empty());
  delete browser;
  LayoutImageDir = saved;
}

// The demo's film, as the book hands it to a video panel: its frames reach the player's
// picture at the film's own size, and the ball rolls from left to right.
TEST(DemoFilm, ItsFramesReachThePlayerAtTheFilmsSize) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  // Qt 6.4 tries GStreamer first, whose AVI reader lies in a plug-in set a machine may lack;
  // the FFmpeg backend Qt brings reads AVI. Taken only when no player was made before here.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  const std::string root = plat::FromNativePath(demo + "/");
  TBookSet books(root);
  ASSERT_TRUE(books.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
  HBArray film;
  books.LoadFile("mainbook/mainbook", "kugel.avi", film);
  ASSERT_FALSE(film.empty());
  QWidget window;
  window.resize(200, 160);
  auto* panel = new TMediaPanel(&window, "kugel.avi", film, 0xFFFFFF);
  panel->setGeometry(0, 0, 160, 120);
  window.show();
  ASSERT_TRUE(panel->Opened());
  QMediaPlayer* player = panel->Player();
  std::vector<QImage> frames;
  QObject::connect(player->videoSink(), &QVideoSink::videoFrameChanged, player, [&](const QVideoFrame& frame) {
    if (frame.isValid()) frames.push_back(frame.toImage());
  });
  panel->Play();
  quilltest::Settle(
      [&] { return player->error() != QMediaPlayer::NoError || player->mediaStatus() == QMediaPlayer::EndOfMedia; },
      10000);
  if (player->error() != QMediaPlayer::NoError)
    GTEST_SKIP() << "the media backend reads no AVI here: " << player->errorString().toStdString();
  EXPECT_EQ(panel->DisplaySize(), QSize(32, 24));
  ASSERT_GE(frames.size(), 2u);
  // Where the ball's blue stands across a frame: its mean column.
  const auto ballAt = [](const QImage& frame) {
    int count = 0, sum = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QColor at = frame.pixelColor(x, y);
        if (std::abs(at.red() - 0x1F) < 24 && std::abs(at.green() - 0x3A) < 24 && std::abs(at.blue() - 0x93) < 24) {
          ++count;
          sum += x;
        }
      }
    return count > 40 ? sum / count : -1;
  };
  EXPECT_EQ(frames.front().size(), QSize(32, 24));
  frames.front().scaled(160, 120).save(quilltest::ScreenshotDir() + "/demo_film_first_frame.png");
  frames.back().scaled(160, 120).save(quilltest::ScreenshotDir() + "/demo_film_last_frame.png");
  const int first = ballAt(frames.front()), last = ballAt(frames.back());
  EXPECT_GE(first, 0) << "no ball in the first frame";
  EXPECT_GT(last, first + 8) << "the ball does not roll";
  // The ground in light blue below, the sky white above: the frame stands upright.
  const QColor ground = frames.front().pixelColor(16, 22), sky = frames.front().pixelColor(16, 1);
  EXPECT_LT(ground.red(), 0x90);
  EXPECT_GT(ground.blue(), 0xC0);
  EXPECT_GT(sky.red(), 0xE0);
}

// A plug-in picture behind text of its paragraph, in a page on screen: painted where the
// layout measured it, behind the words of its row.
TEST(PluginPictures, OnScreenTheyArePaintedWhereTheyWereMeasured) {
  const std::string folder = quilltest::FolderWithPicturePlugin("browser-dll");
  TExternObjects plugins(folder);
  TTools tools;
  QWidget window;
  window.resize(360, 240);
  TBrowserContext context;
  context.Settings = &tools;
  context.ExternObjects = &plugins;
  auto* browser = new TQLBrowser(&window, context);
  browser->setGeometry(0, 0, 360, 240);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Ein erster Absatz ohne Bild.");
  tQLXDomNode* para = root->AddChild(nkElement, QLX_P);
  para->AddChild(nkText, 0, "Ein Absatz, dessen Text bis in die zweite Zeile reicht, und erst danach kommt das Bild ");
  tQLXDomNode* object = para->AddChild(nkElement, QLX_OBJECT);
  SetAttr(object->Attrs, QLXA_TYPE, "qlextern");
  SetAttr(object->Attrs, QLXA_VALUE, "testbild");
  SetAttr(object->Attrs, QLXA_SRC, "rot");
  para->AddChild(nkText, 0, " und der Text geht weiter.");
  ASSERT_TRUE(browser->ShowDom(std::move(root)));
  ASSERT_TRUE(browser->WaitForLayout());
  QApplication::processEvents();
  const auto* data = NodeData<TQLXObjectData>(object);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->ImageNode, nullptr);
  const auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->Bitmap, nullptr);
  ASSERT_NE(browser->FMainPaintBox, nullptr);
  const QImage shot = window.grab().toImage();
  shot.save(quilltest::ScreenshotDir() + "/plugin-picture-in-page.png");
  // The plug-in paints a 40 x 30 block in the text's colour (black here).
  const auto dark = [&](QPoint topLeft) {
    int count = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) count += qGray(shot.pixel(topLeft + QPoint(x, y))) < 60;
    return count;
  };
  const QPoint at = browser->FMainPaintBox->mapTo(&window, QPoint(picture->Left, picture->Top));
  EXPECT_GT(picture->Left, 40);  // behind words of its row
  EXPECT_GT(picture->Top, 20);   // on the paragraph's second row
  EXPECT_EQ(dark(at), 40 * 30);
  // The row's start shows words, not the picture.
  EXPECT_LT(dark(browser->FMainPaintBox->mapTo(&window, QPoint(0, picture->Top))), 40 * 30 / 2);
  delete browser;
}

}  // namespace
