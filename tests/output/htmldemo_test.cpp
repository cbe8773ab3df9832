// The demo's chapters saved as HTML from a browser through the program's output: read by
// html5lib into the tree the file was written as, with the document's words, and drawn by
// a headless web renderer into a picture for people to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"

namespace {

// The whole page: its boxes laid out and its sub-documents loaded into the tree, which the
// export writes as it stands.
bool LaidOut(TQLBrowser& browser) {
  if (!browser.FMainPaintBox || browser.LayoutRunning() || browser.FSubDocsPending) return false;
  const auto* data = NodeData<TQLXDcData>(browser.FMainPaintBox->Tag);
  return data && !data->LayoutPending && browser.FMainPaintBox->LayoutCount > 0;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The words a reader of the file sees: each text node's, named references decoded,
// numeric ones (drawn as glyph pictures) left out.
std::vector<std::string> DocumentWords(const tQLXDomNode& root) {
  std::string text;
  for (const tQLXDomNode* node : root.Flatten()) {
    if (node->Kind != nkText) continue;
    std::string part = node->Text;
    if (const auto amp = part.find('&'); amp != std::string::npos && amp < part.find(';'))
      part = DecodeEntities(part, true);
    for (auto at = part.find("&#"); at != std::string::npos; at = part.find("&#", at)) {
      const auto end = part.find(';', at);
      if (end == std::string::npos) break;
      part.erase(at, end - at + 1);
    }
    text += plat::Cp1252ToUtf8(part) + "\n";
  }
  return Words(text);
}

using quilltest::Python;

// What a reader's browser should make of a saved chapter besides its words: its title, and
// the columns of each table (lists are written as tables too) in document order. The
// places a joined cell covers are kept as empty cells in the document and give no column.
struct TExpectedPage {
  std::string title;  // empty: the page has no section, so no title
  std::vector<int> columns;
};

TExpectedPage ExpectedPage(const tQLXDomNode& root) {
  TExpectedPage page;
  std::string fileTitle;
  bool section = false;
  for (const tQLXDomNode* node : root.Flatten()) {
    if (node->Kind != nkElement) continue;
    if (node->Code == QLX_FILE && fileTitle.empty()) fileTitle = GetAttr(node->Attrs, QLXA_TITLE);
    if (node->Code == QLX_SECTION) section = true;
    if (node->Code != QLX_TABLE && node->Code != QLX_LIST) continue;
    int columns = 0;
    for (const auto& row : node->Children) {
      if (row->Kind != nkElement ||
          (row->Code != QLX_TR && row->Code != QLX_TRFIXED && row->Code != QLX_LI))
        continue;
      int cells = 0;
      for (const auto& cell : row->Children)
        if (cell->Kind == nkElement && (cell->Code == QLX_TD || cell->Code == QLX_TDFIXED ||
                                        cell->Code == QLX_LIDOT || cell->Code == QLX_LITEXT))
          ++cells;
      columns = std::max(columns, cells);
    }
    page.columns.push_back(columns);
  }
  if (section) page.title = plat::Cp1252ToUtf8(DecodeEntities(fileTitle, true));
  return page;
}

TEST(HtmlDemo, TheChaptersReadBackAsWrittenWithTheirTextAndPictures) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  if (quilltest::RunCommand(Python() + " -c 'import html5lib' 2>&1 && echo ok").find("ok") == std::string::npos)
    GTEST_SKIP() << "html5lib is missing (package python3-html5lib, installed by scripts/setup)";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools settings;
  TEngineOutput output(&settings, &books, HtmlExportFor(&settings, &books));

  const std::string folder = quilltest::SubFolder("html");
  std::map<std::string, std::vector<std::string>> expected;
  std::map<std::string, TExpectedPage> pages;
  size_t pictures = 0;
  QDir source(QStringLiteral(QUILL_DEMO_SOURCE "/mainbook"));
  for (const QString& file : source.entryList({"*.qsrc"}, QDir::Files, QDir::Name)) {
    const std::string name = file.chopped(5).toStdString();
    SCOPED_TRACE(name);
    QWidget window;
    window.resize(800, 900);
    auto* browser = new TQLBrowser(&window, {&books, &settings, &output});
    browser->setGeometry(0, 0, 800, 900);
    window.show();
    ASSERT_TRUE(browser->Navigate("mainbook/mainbook", name + ".qlx"));
    ASSERT_TRUE(quilltest::Settle([&] { return LaidOut(*browser); }, 5000));
    browser->SaveAsHtml(folder + name + ".html");
    ASSERT_TRUE(plat::FileExists(folder + name + ".html"));
    expected[name] = DocumentWords(*browser->FDocument);
    pages[name] = ExpectedPage(*browser->FDocument);
    for (const tQLXDomNode* node : browser->FDocument->Flatten())
      if (node->Kind == nkElement && node->Code == QLX_IMAGE) {
        const std::string src = GetAttr(node->Attrs, QLXA_SRC);
        EXPECT_TRUE(plat::FileExists(folder + name + "/" + src.substr(src.find_last_of("/\\") + 1))) << src;
        ++pictures;
      }
  }
  ASSERT_GE(expected.size(), 10u);
  EXPECT_GE(pictures, 2u);

  const std::string report = quilltest::RunCommand("cd '" + folder + "' && PYTHONIOENCODING=utf-8 " + Python() + " '" +
                                                   QUILL_TEST_SOURCE "/output/htmlstructure.py' *.html 2>&1");
  std::map<std::string, std::vector<std::string>> lines;
  std::string current;
  size_t start = 0;
  while (start < report.size()) {
    size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(start, end - start);
    start = end + 1;
    if (line.rfind("FILE ", 0) == 0) {
      current = line.substr(5, line.size() - 10);  // without ".html"
      continue;
    }
    lines[current].push_back(line);
  }
  ASSERT_EQ(lines.size(), expected.size()) << report;
  size_t totalLinks = 0;
  for (const auto& [name, words] : expected) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& said = lines[name];
    ASSERT_FALSE(said.empty()) << report;
    EXPECT_EQ(said.front(), "SAME");
    std::vector<std::string> text;
    std::vector<int> columns;
    std::string title;
    size_t links = 0;
    for (const std::string& line : said) {
      if (line.rfind("ERROR ", 0) == 0)
        // A file without a document type is read in quirks mode, which is all it asks for.
        EXPECT_EQ(line.find("expected-doctype-but-got"), 6u) << line;
      if (line.rfind("TEXT ", 0) == 0) text.push_back(line.substr(5));
      if (line.rfind("TITLE ", 0) == 0) title = line.substr(6);
      if (line.rfind("COLUMNS ", 0) == 0) columns.push_back(std::stoi(line.substr(8)));
      // Every link leads somewhere in the saved file, beside it or outside: the book's
      // own files do not lie beside an export.
      if (line.rfind("LINK ", 0) == 0) {
        ++links;
        EXPECT_EQ(line.substr(line.size() - 3), " ok") << line;
      }
    }
    EXPECT_EQ(text, words);
    EXPECT_EQ(title, pages[name].title);
    EXPECT_EQ(columns, pages[name].columns);
    totalLinks += links;
  }
  EXPECT_GE(totalLinks, 3u) << "the chapters' links within a page and to the web are kept";
  // The tables chapter's joined cells: three columns in the browser, as on screen.
  EXPECT_NE(std::find(pages["tabellen"].columns.begin(), pages["tabellen"].columns.end(), 3),
            pages["tabellen"].columns.end());
}

TEST(HtmlDemo, AHeadlessWebRendererDrawsTheTablesChapter) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  if (!quilltest::HaveProgram("wkhtmltoimage"))
    GTEST_SKIP() << "wkhtmltoimage is missing (package wkhtmltopdf, installed by scripts/setup)";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools settings;
  TEngineOutput output(&settings, &books, HtmlExportFor(&settings, &books));
  QWidget window;
  window.resize(800, 900);
  auto* browser = new TQLBrowser(&window, {&books, &settings, &output});
  browser->setGeometry(0, 0, 800, 900);
  window.show();
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "tabellen.qlx"));
  ASSERT_TRUE(quilltest::Settle([&] { return LaidOut(*browser); }, 5000));
  const std::string folder = quilltest::SubFolder("render");
  browser->SaveAsHtml(folder + "tabellen.html");

  const std::string png = quilltest::ScreenshotDir().toStdString() + "/html-export-tabellen.png";
  QFile::remove(QString::fromStdString(png));
  const std::string log = quilltest::RunCommand(
      "QT_QPA_PLATFORM=offscreen timeout 120 wkhtmltoimage --quiet --disable-javascript --enable-local-file-access "
      "--width 800 '" + folder + "tabellen.html' '" + png + "' 2>&1");
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull()) << log;
  EXPECT_EQ(image.width(), 800);
  // The page holds dark text and the logo's colours, not an empty sheet.
  int dark = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 500) << log;
}

}  // namespace
