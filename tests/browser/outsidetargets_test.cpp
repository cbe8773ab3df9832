// Outside targets of the browser: programs, mail and web addresses, book files for the
// desktop, and PDF files in the PDF view with the search words' places marked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QFileInfo>
#include <QScrollBar>

#include "browser/browser.h"
#include "browser/pdfview.h"
#include "browser/svgobject.h"
#include "renderer/layoutdata.h"
#include "document/vocabulary_document.h"
#include "core/busystrip.h"
#include "core/logging.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/busystriprecorder.h"
#include "support/eventloop_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

TDocumentModel Doc(const std::string& name, const std::string& text) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray(text.begin(), text.end());
  return document;
}

std::string Bmp(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// A book of files that are no QLX documents: a text, a script and a launcher.
struct FileBook {
  std::string root = quilltest::SubFolder("outside");
  std::unique_ptr<TBookSet> set;
  FileBook() {
    TBookModel main;
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Dateien";
    main.documents = {Doc("liesmich.txt", "Hallo"), Doc("werkzeug.sh", "#!/bin/sh\nrm -rf ~\n"),
                      Doc("eintrag.desktop", "[Desktop Entry]\nExec=sh\n"), Doc("bild.png", "kein Bild"),
                      Doc("gross.bmp", Bmp(120, 80)),
                      Doc("karte.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"60\">"
                                       "<rect id=\"a\" width=\"90\" height=\"60\" fill=\"#2060c0\"/></svg>"),
                      Doc("kaputt.svg", "<svg kein Bild")};
    main.contents = {ContentsEntry("Liesmich", "liesmich.txt")};
    TPublicationModel model;
    model.books = {main};
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    set = std::make_unique<TBookSet>(root);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
};

// An environment variable unset for the time of a test, and put back afterwards.
struct TSavedVariable {
  const char* name;
  std::string value;
  bool set;
  explicit TSavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr) {
    if (set) value = std::getenv(n);
    ::unsetenv(n);
  }
  ~TSavedVariable() {
    if (set)
      ::setenv(name, value.c_str(), 1);
    else
      ::unsetenv(name);
  }
};

struct OutsideFixture : ::testing::Test {
  FileBook book;
  TTools tools;
  QWidget window;
  TQLBrowser* browser = nullptr;
  std::vector<std::string> record;

  void SetUp() override {
    InitLogFiles(quilltest::SubFolder("logs") + "outside.log", false);
    tools.FReg2Exe.Add("werkzeug=/opt/werkzeug");
    tools.FReg2Exe.Add("leer=\"/opt/mein werkzeug\" -x");
    window.resize(400, 300);
    browser = new TQLBrowser(&window, {book.set.get(), &tools});
    browser->setGeometry(0, 0, 400, 300);
    window.show();
    browser->OnStartProgram = [this](TQLBrowser*, const std::string& kind, const std::string& program,
                                     const std::vector<std::string>& args) {
      std::string line = kind + " " + program;
      for (const std::string& arg : args) line += "|" + arg;
      record.push_back(line);
      return true;
    };
    browser->OnOpenFile = [this](TQLBrowser*, const std::string& file) {
      record.push_back("open " + QFileInfo(QString::fromStdString(file)).suffix().toStdString());
      return true;
    };
    plat::SetUrlOpener([this](const std::string& url) {
      record.push_back("url " + url);
      return true;
    });
  }
  void TearDown() override {
    plat::SetUrlOpener(nullptr);
    CloseLogFiles();
  }
};

TEST_F(OutsideFixture, TargetsOpenOnlyWhatIsAllowedAndEveryRefusalIsLogged) {
  struct Case {
    const char* link;
    bool opened;
    const char* effect;   // what reached a program, the desktop or a viewer; "" for nothing
    const char* refusal;  // the reason the log gives; "" when opened
  };
  const Case cases[] = {
      // Registered programs: the configured program, the link's "#" parts as arguments.
      {"reg2exe:werkzeug#a#b", true, "reg2exe /opt/werkzeug|a|b", ""},
      {"reg2exe:leer#a#b", true, "reg2exe /opt/mein werkzeug|-x", ""},
      {"exe:hilfe#--seite#2", true, "exe hilfe|--seite|2", ""},
      {"mailto:leser@example.org", true, "url mailto:leser@example.org", ""},
      {"www.example.org/a", true, "url http://www.example.org/a", ""},
      {"https://example.org/", true, "url https://example.org/", ""},
      {"liesmich.txt", true, "open txt", ""},
      // Refused.
      {"reg2exe:unbekannt#a", false, "", "no registered program"},
      {"reg2exe:", false, "", "no registered program"},
      {"reg2exe:werkzeug#a\nb", false, "", "control characters"},
      {"exe:hilfe#a\x07", false, "", "control characters"},
      {"exe:", false, "", "no program"},
      {"mailto:leser@example.org\r\nBcc: x@example.org", false, "", "control characters"},
      {"mailto:leser@example.org?subject=Hallo%0D%0ABcc:%20x@example.org", false, "", "control characters"},
      {"mailto:leser@example.org?body=%09", false, "", "control characters"},
      {"ftp://example.org/datei.txt", false, "", "ftp addresses"},
      {"werkzeug.sh", false, "", "file type not handed to the desktop"},
      {"eintrag.desktop", false, "", "file type not handed to the desktop"},
      {"bild.png", false, "", "file type not handed to the desktop"},  // the bytes are no PNG
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    record.clear();
    quilltest::LogCapture log;
    // A book file that no viewer inside shows: the browser extracts it, and the window
    // hands it on (the browser's own Navigate leaves such files to the window).
    const bool file = std::string(c.link).find(':') == std::string::npos && std::string(c.link).rfind("www.", 0) != 0;
    if (file) {
      EXPECT_FALSE(browser->Navigate("mainbook/mainbook", c.link));
      const std::string path = browser->ExtractOutsideFile("mainbook/mainbook", c.link);
      EXPECT_EQ(browser->OpenExternalTarget(path, true), c.opened);
    } else {
      EXPECT_EQ(browser->Navigate("mainbook/mainbook", c.link), c.opened);
    }
    QApplication::processEvents();
    EXPECT_EQ(record, std::vector<std::string>(*c.effect ? 1 : 0, c.effect));
    bool logged = false;
    for (const std::string& line : log.Lines())
      logged |= line.find("Outside target refused (" + std::string(c.refusal)) != std::string::npos;
    EXPECT_EQ(logged, *c.refusal != 0);
  }

  // A path the browser did not extract never reaches the desktop, whatever its type.
  record.clear();
  quilltest::LogCapture log;
  EXPECT_FALSE(browser->OpenExternalTarget("/etc/hosts", true));
  EXPECT_FALSE(browser->OpenExternalTarget(quilltest::SubFolder("x") + "liesmich.txt", true));
  QApplication::processEvents();
  EXPECT_TRUE(record.empty());
  int refused = 0;
  for (const std::string& line : log.Lines())
    refused += line.find("refused (not a file extracted from the book)") != std::string::npos;
  EXPECT_EQ(refused, 2);
}

TEST_F(OutsideFixture, WithoutHandlersNothingStartsAndExtractedFilesGoWithTheBrowser) {
  browser->OnStartProgram = nullptr;
  browser->OnOpenFile = nullptr;
  EXPECT_FALSE(browser->Navigate("", "reg2exe:werkzeug"));
  const std::string file = browser->ExtractOutsideFile("mainbook/mainbook", "liesmich.txt");
  EXPECT_FALSE(browser->OpenExternalTarget(file, true));
  EXPECT_TRUE(record.empty());
  EXPECT_EQ(browser->FTempFiles, std::vector<std::string>{file});
  EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isFile());
  EXPECT_EQ(QFileInfo(QString::fromStdString(file)).fileName().left(3), "ql_");
  delete browser;
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
}

// As root without the sandbox switched off, the web view's Chromium would end the whole
// program: the page is refused with a message that says why, and the program goes on.
TEST_F(OutsideFixture, AWebPageAsRootWithTheSandboxOnIsRefusedWithAMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root meets the web view's refusal";
  TSavedVariable disabled("QTWEBENGINE_DISABLE_SANDBOX"), flags("QTWEBENGINE_CHROMIUM_FLAGS");
  std::vector<std::string> shown;
  tools.OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  quilltest::LogCapture log;
  EXPECT_FALSE(browser->Navigate("", "http://127.0.0.1:9/mainbook/webseite.htm"));
  QApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("als root"), std::string::npos) << shown[0];
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line.find("Outside target refused (the web view does not run as root)") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A proxy the environment sets for web pages would carry the web view's loopback addresses:
// the reader is asked once; yes leaves them out for the program's web view until the browser
// that asked goes. Remote addresses keep the proxy; the desktop's settings are not written.
TEST_F(OutsideFixture, AProxyForWebPagesIsAskedAboutForTheLoopbackAddresses) {
  TSavedVariable proxy("http_proxy"), upper("HTTP_PROXY"), noProxy("no_proxy"), noUpper("NO_PROXY");
  ::setenv("http_proxy", "http://proxy.example:3128/", 1);
  const std::string local = "http://127.0.0.1:8080/4711/mainbook/mainbook/webseite.htm";
  EXPECT_TRUE(IsLocalProxyUsed(local));
  EXPECT_TRUE(IsLocalProxyUsed("http://localhost:8080/4711/mainbook/mainbook/webseite.htm"));
  struct Case {
    const char* noProxy;
    bool used;
  } cases[] = {{"localhost,127.0.0.1", false}, {"127.0.0.0/8", false}, {"127.0.0.1:8080", false}, {"*", false},
               {".example.org", true},         {"10.0.0.0/8", true}};
  for (const Case& c : cases) {
    ::setenv("no_proxy", c.noProxy, 1);
    EXPECT_EQ(IsLocalProxyUsed(local), c.used) << c.noProxy;
  }
  ::unsetenv("no_proxy");

  std::vector<std::string> asked;
  bool answer = false;
  const auto ask = [&](TQLBrowser*, const std::string& question) {
    asked.push_back(question);
    return answer;
  };
  browser->OnAskYesNo = ask;
  browser->AskLocalProxyBypass("http://www.example.org/seite.htm");  // not this machine's
  EXPECT_TRUE(asked.empty());
  browser->AskLocalProxyBypass(local);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("ACHTUNG: Zur Anzeige von Fremdformaten wird der Internet-Explorer verwendet.\n", 0), 0u);
  EXPECT_NE(asked[0].find("(Wird beim Programmende wieder deaktiviert!)"), std::string::npos);
  EXPECT_FALSE(browser->FLocalProxyBypass);
  EXPECT_TRUE(IsLocalProxyUsed(local));

  answer = true;
  browser->AskLocalProxyBypass(local);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(browser->FLocalProxyBypass);
  EXPECT_FALSE(IsLocalProxyUsed(local));
  EXPECT_TRUE(IsLocalProxyUsed("http://www.example.org/seite.htm"));
  // Another browser finds the exception made and does not ask.
  auto* other = new TQLBrowser(&window, {book.set.get(), &tools});
  other->OnAskYesNo = ask;
  other->AskLocalProxyBypass(local);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(other->FLocalProxyBypass);
  delete other;
  EXPECT_FALSE(IsLocalProxyUsed(local));
  // The browser that made it takes it along.
  delete browser;
  browser = nullptr;
  EXPECT_TRUE(IsLocalProxyUsed(local));
}

// The DEFAULT document is a search-form template the main window expands; a cleared browser
// forgets the served page it showed, so the hit buttons go by its page again.
TEST_F(OutsideFixture, TheDefaultDocumentIsExpandedAndClearForgetsTheServedPage) {
  browser->FDefaultUrl = "NAME:startseite";
  EXPECT_FALSE(browser->ShowDefaultDocument());
  EXPECT_EQ(browser->GetURL(), "NAME:startseite");
  std::vector<std::string> templates;
  const auto build = [&](const std::string& templ) {
    templates.push_back(templ);
    return std::string("mainbook/mainbook/start.qlx");
  };
  browser->ShowDefaultDocument(build);
  EXPECT_EQ(templates, std::vector<std::string>{"NAME:startseite"});
  EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/start.qlx");
  browser->FDefaultUrl.clear();
  EXPECT_FALSE(browser->ShowDefaultDocument(build));
  EXPECT_EQ(templates.size(), 1u);

  browser->FWebAddress = browser->FOutsideUrl = "http://127.0.0.1:9/1/mainbook/mainbook/webseite.htm#QuillariumMark2";
  browser->Clear();
  EXPECT_EQ(browser->FWebAddress, "");
  EXPECT_EQ(browser->FOutsideUrl, "");
  EXPECT_EQ(browser->GetURL(), "");
}

TEST_F(OutsideFixture, ThePicturesLargeVersionFillsThePopupHost) {
  QWidget* host = new QWidget(&window);
  host->setGeometry(0, 0, 50, 50);
  host->show();
  auto node = std::make_unique<tQLXDomNode>();
  node->Kind = nkElement;
  node->Code = QLX_IMAGE;
  auto data = std::make_unique<TQLXImageData>();
  TQLXImageData* image = data.get();
  node->Data = std::move(data);
  auto boxes = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return host->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  };

  browser->FBook = "mainbook/mainbook";  // the book of the page the picture is on
  EXPECT_FALSE(browser->ShowImagePopup(node.get(), host));  // no large version
  EXPECT_FALSE(browser->ShowImagePopup(nullptr, host));
  // Two files listed: the first is shown, and the host takes its size.
  image->BigSource = "gross.bmp,karte.svg";
  ASSERT_TRUE(browser->ShowImagePopup(node.get(), host));
  ASSERT_TRUE(browser->ShowImagePopup(node.get(), host));
  ASSERT_EQ(boxes().size(), 1);
  const auto* label = dynamic_cast<QLabel*>(boxes().front()->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pixmap().size(), QSize(120, 80));
  EXPECT_EQ(host->size(), QSize(120, 80));
  // An SVG file: the SVG picture in the box.
  image->BigSource = "karte.svg";
  ASSERT_TRUE(browser->ShowImagePopup(node.get(), host));
  ASSERT_EQ(boxes().size(), 1);
  auto* svg = dynamic_cast<TQuilSVG*>(boxes().front()->widget());
  ASSERT_NE(svg, nullptr);
  EXPECT_TRUE(svg->Opened());
  EXPECT_EQ(host->size(), QSize(90, 60));
  // An SVG file the book lacks shows nothing.
  image->BigSource = "fehlt.svg";
  EXPECT_FALSE(browser->ShowImagePopup(node.get(), host));
  // One the viewer cannot show is reported with "!" before its name; nothing is opened.
  std::vector<std::string> told;
  browser->OnExternalFile = [&](TQLBrowser*, const std::string& name) {
    told.push_back(name);
    return true;
  };
  image->BigSource = "kaputt.svg";
  EXPECT_TRUE(browser->ShowImagePopup(node.get(), host));
  EXPECT_EQ(told, std::vector<std::string>{"!kaputt.svg"});
  EXPECT_TRUE(record.empty());
  browser->OnExternalFile = nullptr;

  // The file choice: the first of the list, unless the window chooses.
  EXPECT_EQ(browser->ChooseImageFile("a.png,b.png"), "a.png");
  browser->OnChooseFile = [](TQLBrowser*, const std::string& list, std::string& chosen) {
    chosen = list.substr(list.find(',') + 1);
  };
  EXPECT_EQ(browser->ChooseImageFile("a.png,b.png"), "b.png");
}

// The reader chooses a picture's file with the busy strip out of the way; it comes back
// afterwards, also when the choice fails.
TEST_F(OutsideFixture, TheFileChoiceSetsTheBusyStripAside) {
  quilltest::TRecordingBusyHost host;
  BeginBusy("Bitte warten...", false);
  ASSERT_TRUE(host.shown);
  std::vector<bool> shownWhileAsked;
  std::vector<std::string> asked;
  browser->OnChooseFile = [&](TQLBrowser*, const std::string& list, std::string& chosen) {
    shownWhileAsked.push_back(host.shown);
    asked.push_back(chosen);
    if (list == "kaputt.bmp,kaputt.png") throw std::runtime_error("no choice");
    chosen = list.substr(list.find(',') + 1);
  };
  EXPECT_EQ(browser->ChooseImageFile("a.bmp,a.png"), "a.png");
  EXPECT_TRUE(host.shown);
  EXPECT_THROW(browser->ChooseImageFile("kaputt.bmp,kaputt.png"), std::runtime_error);
  EXPECT_TRUE(host.shown);
  EXPECT_EQ(shownWhileAsked, std::vector<bool>({false, false}));
  // The choice starts from the whole list.
  EXPECT_EQ(asked, std::vector<std::string>({"a.bmp,a.png", "kaputt.bmp,kaputt.png"}));

  // Saving a picture's large version goes through the same choice.
  auto node = std::make_unique<tQLXDomNode>();
  node->Kind = nkElement;
  node->Code = QLX_IMAGE;
  auto data = std::make_unique<TQLXImageData>();
  data->BigSource = "gross.bmp,gross.png";
  node->Data = std::move(data);
  browser->FBook = "mainbook/mainbook";
  asked.clear();
  shownWhileAsked.clear();
  std::string fileName;
  HBArray bytes;
  browser->GetImageFileData(node.get(), fileName, bytes);
  EXPECT_EQ(asked, std::vector<std::string>({"gross.bmp,gross.png"}));
  EXPECT_EQ(shownWhileAsked, std::vector<bool>({false}));
  EXPECT_TRUE(host.shown);
  EndBusy();
}

// Pixels of the image inside the rectangle whose colour is near the mark colour (yellow).
int Marked(const QImage& image, QRect area) {
  int count = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += c.red() > 200 && c.green() > 200 && c.blue() < 80;
    }
  return count;
}

TEST(PdfView, TheDemoPdfOpensInsideWithItsHitMarked) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools tools;
  QWidget window;
  window.resize(640, 480);
  auto* browser = new TQLBrowser(&window, {&books, &tools});
  browser->setGeometry(0, 0, 640, 480);
  browser->FColors.MarkBg = 0x00FFFF;  // yellow (blue, green, red from the high byte down)
  window.show();
  std::vector<std::string> handed;
  // Raised for the PDF view too, telling that no program of the desktop is needed.
  browser->OnExternalFile = [&](TQLBrowser* sender, const std::string& file) {
    handed.push_back(file);
    EXPECT_TRUE(sender->ShowsExternalFileItself());
    return true;
  };

  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "handbuch.pdf?Handbuch"));
  auto* pdf = dynamic_cast<TQLPDF*>(browser->FPdfView.data());
  ASSERT_NE(pdf, nullptr);
  EXPECT_TRUE(pdf->isVisible());
  EXPECT_EQ(pdf->geometry(), browser->rect());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(pdf->CurrentTarget(), handed.front());
  EXPECT_FALSE(browser->ShowsExternalFileItself());
  EXPECT_EQ(pdf->Document()->pageCount(), 3);
  EXPECT_EQ(pdf->View()->Links.size(), 2u);
  // The word file lists "Handbuch" once ("Handbuchs" is a word of its own).
  ASSERT_EQ(pdf->View()->Marks.size(), 1u);
  EXPECT_EQ(pdf->View()->Marks.front().Page, 0);

  // The pages are rendered on a thread of their own: wait for the text.
  QImage image;
  auto ink = [&](QRect area) {
    int dark = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
    return dark;
  };
  ASSERT_TRUE(quilltest::Settle(
      [&] {
        image = window.grab().toImage();
        return Marked(image, image.rect()) > 50 && ink(image.rect()) > 200;
      },
      5000));
  image.save(quilltest::ScreenshotDir() + "/pdfview-handbuch.png");
  const std::vector<QRect> rects = pdf->View()->MarkRects(pdf->View()->Marks.front());
  ASSERT_EQ(rects.size(), 1u);
  const QRect mark = rects.front().translated(pdf->View()->viewport()->mapTo(&window, QPoint(0, 0)));
  // The mark lies on the page's first line, right of "Quillarium -", and covers the word's ink.
  const QRect page = pdf->View()->PageRect(0);
  EXPECT_GT(mark.left(), page.left() + page.width() / 5);
  EXPECT_LT(mark.top(), page.top() + page.height() / 4);
  EXPECT_GT(Marked(image, mark), mark.width() * mark.height() / 3);
  EXPECT_GT(ink(mark), 10);
  // Nothing else of the page is marked.
  EXPECT_LT(Marked(image, image.rect()), Marked(image, mark.adjusted(-2, -2, 2, 2)) + 10);

  // Without search words nothing is marked; a document of the book hides the view again.
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "handbuch.pdf"));
  EXPECT_TRUE(pdf->View()->Marks.empty());
  EXPECT_EQ(browser->FTempFiles.size(), 2u);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "willkommen.qlx"));
  EXPECT_FALSE(pdf->isVisible());
}

// The demo book's PDF file written into a folder of the test's own; empty when it cannot be.
std::string DemoPdfCopy(const std::string& folder) {
  const std::string demo = QUILL_DEMO_DIR;
  TBookSet books(plat::FromNativePath(demo + "/"));
  if (!books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook")) return {};
  HBArray bytes;
  books.LoadFile("mainbook/mainbook", "handbuch.pdf", bytes);
  const std::string file = quilltest::SubFolder(folder) + "handbuch.pdf";
  if (bytes.empty() ||
      !plat::WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return {};
  return file;
}

TEST(PdfView, HighlightLinesBeyondThePagesOrTheTextMarkNothing) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg"))
    GTEST_SKIP() << "the demo publication is not built";
  const std::string file = DemoPdfCopy("pdf");
  ASSERT_FALSE(file.empty());
  QPdfDocument document;
  ASSERT_EQ(document.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  const std::string highlight =
      "<XML>\r\n<Body units=characters>\r\n<Highlight>\r\n<loc pg=1 pos=0 len=1>\r\n<loc pg=4 pos=0 len=1>\r\n"
      "<loc pg=1 pos=99999 len=1>\r\n<loc pg=1 pos=13 len=1>\r\n</Highlight>\r\n</Body>\r\n</XML>\r\n";
  const std::vector<TPdfMark> marks = PdfMarksFromHighlight(document, highlight);
  ASSERT_EQ(marks.size(), 2u);
  // Whole words: "Quillarium" is wider than "Handbuch" would be at one letter.
  EXPECT_GT(marks[0].Boxes.front().width(), marks[1].Boxes.front().width() * 0.9);
  EXPECT_LT(marks[0].Boxes.front().right(), marks[1].Boxes.front().left());
}

// The hit moves of a PDF file go through its marks in reading order, whatever order the
// highlight file lists them in, and bring each into sight.
TEST(PdfView, MarksAreSteppedInReadingOrderAndBroughtIntoSight) {
  if (!plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg"))
    GTEST_SKIP() << "the demo publication is not built";
  const std::string file = DemoPdfCopy("pdf-steps");
  ASSERT_FALSE(file.empty());
  // Wide, the page is large; low, its three lines do not show at once.
  QWidget window;
  window.resize(1600, 120);
  auto* pdf = new TQLPDF(&window);
  window.show();
  QPdfDocument probe;
  ASSERT_EQ(probe.load(QString::fromStdString(file)), QPdfDocument::Error::None);
  const QString text = probe.getAllText(0).text();
  const auto at = [&](const char* word) { return std::to_string(text.indexOf(QString::fromLatin1(word))); };
  ASSERT_GE(text.indexOf("Seite"), 0);
  // The page's last line first, its first line last.
  const std::string highlight = "<Highlight>\r\n<loc pg=1 pos=" + at("Seite") + " len=1>\r\n<loc pg=1 pos=" + at("Papier") +
                                " len=1>\r\n<loc pg=1 pos=" + at("Quillarium") + " len=1>\r\n</Highlight>\r\n";
  ASSERT_TRUE(pdf->OpenFile(file, highlight));
  ASSERT_EQ(pdf->MarkCount(), 3);
  EXPECT_EQ(pdf->CurrentMark(), 0);
  const auto top = [&](int index) { return pdf->View()->Marks[static_cast<size_t>(index)].Boxes.front().top(); };
  EXPECT_LT(top(0), top(1));
  EXPECT_LT(top(1), top(2));
  const int viewport = pdf->View()->viewport()->height();
  const auto inSight = [&](int index) {
    const std::vector<QRect> rects = pdf->View()->MarkRects(pdf->View()->Marks[static_cast<size_t>(index)]);
    return !rects.empty() && rects.front().top() >= 0 && rects.front().bottom() <= viewport;
  };
  EXPECT_TRUE(inSight(0));
  ASSERT_FALSE(inSight(2)) << "the page's third line shows at once in a view this low";
  ASSERT_TRUE(pdf->ShowMark(2));
  EXPECT_EQ(pdf->CurrentMark(), 2);
  EXPECT_TRUE(inSight(2));
  EXPECT_GT(pdf->View()->verticalScrollBar()->value(), 0);
  ASSERT_TRUE(pdf->ShowMark(0));
  EXPECT_TRUE(inSight(0));
  EXPECT_FALSE(pdf->ShowMark(3));
  EXPECT_FALSE(pdf->ShowMark(-1));
  EXPECT_EQ(pdf->CurrentMark(), 0);
}

}  // namespace
