// A served page of a book in the browser's embedded web view: the browser asks the book set
// for the page's loopback address, adds the search words and the first mark, and the local
// document server answers with the words marked. QtWebEngine runs offscreen (no sandbox in
// the test environment, see the test main).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>

#include "browser/browser.h"
#include "browser/webview.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/desktop.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "shell/documentserver.h"
#include "shell/guilock.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

constexpr char kPage[] =
    "<html><head><title>Haus</title></head><body style=\"margin:8px;font:16px sans-serif\">"
    "<p>Das Haus am See.</p><p>Ein Garten, ein haus.</p>"
    "<p><a id=\"weg\" href=\"https://example.org/fern\">fern</a></p></body></html>";
constexpr TColor kText = 0x000000, kBackground = 0x00FFFF;

TDocumentModel Doc(const std::string& name, const std::string& text) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray(text.begin(), text.end());
  return document;
}

// The result of a script on the page, after the event loop has run it.
QVariant RunScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  QEventLoop loop;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  return result;
}

TEST(WebView, AServedPageOpensThroughTheLocalServerWithItsHitsMarked) {
  TBookModel main;
  main.key = "mainbook/mainbook";
  main.folder = "mainbook";
  main.title = "Seiten";
  main.documents = {Doc("seite.htm", kPage)};
  main.contents = {ContentsEntry("Seite", "seite.htm")};
  TPublicationModel model;
  model.books = {main};
  const std::string root = quilltest::SubFolder("web");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  TBookSet books(root);
  ASSERT_TRUE(books.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));

  TGuiLock lock;
  TServedBook served;
  served.LoadFile = [&](const std::string& path) {
    HBArray bytes;
    books.LoadFile("mainbook/mainbook", path, bytes);
    return bytes;
  };
  served.MarkSettings = [](TColor& text, TColor& background, TMarkHtmlRules&) {
    text = kText;
    background = kBackground;
    return true;
  };
  TDocumentServerLimits limits;
  limits.FirstPort = limits.LastPort = 0;
  TDocumentServer server(std::move(served), lock, limits);
  ASSERT_GT(server.Start(), 0);

  TTools tools;
  tools.FRunAsWebserver = true;
  tools.FOptions.SetValue(Opt::RUNASWEBSERVER, "1");
  GlobalTools = &tools;
  books.OnGetServerPort = [&](TBookSet&, int32_t& port, const std::string&) { port = server.Port(); };

  QWidget window;
  window.resize(480, 320);
  auto* browser = new TQLBrowser(&window, {&books, &tools});
  browser->setGeometry(0, 0, 480, 320);
  window.show();
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "seite.htm?haus"));
  GlobalTools = nullptr;
  auto* web = dynamic_cast<TQLWebView*>(browser->WebBrowser());
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->isVisible());
  EXPECT_EQ(web->geometry(), browser->rect());
  const std::string prefix = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  EXPECT_EQ(browser->FWebAddress.rfind(prefix, 0), 0u) << browser->FWebAddress;
  EXPECT_NE(browser->FWebAddress.find("/mainbook/mainbook/seite.htm?haus#QuillariumMark1"), std::string::npos)
      << browser->FWebAddress;

  QSignalSpy loaded(web, &QWebEngineView::loadFinished);
  ASSERT_TRUE(loaded.wait(30000)) << "the web view did not load the page";
  ASSERT_TRUE(loaded.front().front().toBool());
  // Both places of the word are marked, in the mark colours, and the first is the target.
  EXPECT_EQ(RunScript(web->page(), "document.querySelectorAll('a[name^=QuillariumMark]').length").toInt(), 2);
  EXPECT_EQ(RunScript(web->page(), "document.querySelectorAll('span[style*=background]').length").toInt(), 2);
  EXPECT_EQ(RunScript(web->page(), "document.querySelector('span[style*=background]').textContent").toString(), "Haus");
  EXPECT_EQ(RunScript(web->page(), "location.hash").toString(), "#QuillariumMark1");

  // A probe of the painted view: the marked word's yellow is on the screen.
  QImage image;
  int yellow = 0;
  quilltest::Settle(
      [&] {
        image = window.grab().toImage();
        yellow = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 200 && c.blue() < 80;
          }
        return yellow > 50;
      },
      5000);
  image.save(quilltest::ScreenshotDir() + "/webview-served-page.png");
  EXPECT_GT(yellow, 50);

  // A link to a remote address leaves for the desktop's browser; the view stays on the page.
  std::vector<std::string> opened;
  plat::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  web->Page()->OnRemoteLink = [&](const std::string& url) { opened.push_back(url); };
  RunScript(web->page(), "document.getElementById('weg').click()");
  QApplication::processEvents();
  ASSERT_TRUE(quilltest::Settle([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened.front(), "https://example.org/fern");
  EXPECT_EQ(web->url().host().toStdString(), "127.0.0.1");
  plat::SetUrlOpener(nullptr);

  // Nothing but loopback addresses is shown in the view.
  EXPECT_FALSE(web->Navigate("http://example.org/"));
  EXPECT_FALSE(web->Navigate("file:///etc/hosts"));
  delete browser;
  server.Stop();
}

}  // namespace
