// The demo's chapters laid out in a browser, exported, and opened in LibreOffice: the same
// text, the same tables and the same pictures. Also the clipboard hand-off.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "output/rtfclipboard_qt.h"
#include "output/rtfexport.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sanitizer.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

bool LaidOut(TQLBrowser& browser) {
  if (!browser.FMainPaintBox) return false;
  const auto* data = NodeData<TQLXDcData>(browser.FMainPaintBox->Tag);
  return data && !data->LayoutPending && browser.FMainPaintBox->LayoutCount > 0;
}

// Words of a text, the way both sides can agree on: typographic quotes as plain ones,
// every run of white space (no-break spaces included) a separator.
std::vector<std::string> Words(std::string utf8) {
  if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
  for (const char* curly : {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E"})
    for (size_t at = utf8.find(curly); at != std::string::npos; at = utf8.find(curly)) utf8.replace(at, 3, "\"");
  for (size_t at = utf8.find("\xC2\xA0"); at != std::string::npos; at = utf8.find("\xC2\xA0")) utf8.replace(at, 2, " ");
  // LibreOffice writes a run of blanks with narrow spaces (U+2000 to U+200A) between them.
  for (size_t at = utf8.find("\xE2\x80"); at != std::string::npos; at = utf8.find("\xE2\x80", at + 1))
    if (at + 2 < utf8.size() && static_cast<unsigned char>(utf8[at + 2]) <= 0x8A) utf8.replace(at, 3, " ");
  std::vector<std::string> words;
  std::string word;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

struct Chapter {
  std::string name;
  std::string rtf;
  std::string plain;
  size_t tables = 0;
  size_t pictures = 0;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class BrowserWindow {
 public:
  explicit BrowserWindow(TBookSet* books) {
    window.resize(800, 900);
    TBrowserContext context;
    context.BookSet = books;
    browser = new TQLBrowser(&window, context);
    browser->setGeometry(0, 0, 800, 900);
    window.show();
  }
  QWidget window;
  TQLBrowser* browser;
};

// Each chapter shown in a browser and exported as for a save; with settings, also with its
// pictures as metafiles (as "<name>-wmf") when it has any.
std::vector<Chapter> ExportChapters(TBookSet& books, TTools* settings) {
  std::vector<Chapter> chapters;
  QDir source(QStringLiteral(QUILL_DEMO_SOURCE "/mainbook"));
  for (const QString& file : source.entryList({"*.qsrc"}, QDir::Files, QDir::Name)) {
    Chapter chapter;
    chapter.name = file.chopped(5).toStdString();
    SCOPED_TRACE(chapter.name);
    BrowserWindow w(&books);
    if (!w.browser->Navigate("mainbook/mainbook", chapter.name + ".qlx")) {
      ADD_FAILURE() << "not shown";
      continue;
    }
    if (!quilltest::Settle([&] { return LaidOut(*w.browser); }, 5000)) {
      ADD_FAILURE() << "not laid out";
      continue;
    }
    QApplication::processEvents();
    TRtfExportContext context;
    context.BookSet = &books;
    TRtfExportRequest request;
    request.BookKey = "mainbook/mainbook";
    request.Root = w.browser->FDocument.get();
    request.BaseFont = &w.browser->FFont;
    ExportRtfFor(context, request, TRtfPurpose::Save, chapter.rtf, chapter.plain);
    for (const tQLXDomNode* node : request.Root->Flatten())
      if (node->Kind == nkElement && node->Code == QLX_TABLE) ++chapter.tables;
    chapter.pictures = Count(chapter.rtf, "{\\pict");
    if (settings && chapter.pictures > 0) {
      Chapter metafiles = chapter;
      metafiles.name += "-wmf";
      context.Settings = settings;
      ExportRtfFor(context, request, TRtfPurpose::Save, metafiles.rtf, metafiles.plain);
      EXPECT_EQ(Count(metafiles.rtf, "{\\pict\\wmetafile8"), chapter.pictures);
      chapters.push_back(std::move(metafiles));
    }
    chapters.push_back(std::move(chapter));
  }
  return chapters;
}

// Groups open and close in pairs (escaped braces and picture data aside), and every
// character is 7-bit: the RTF is well formed whatever a word processor makes of it.
void ExpectWellFormed(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    ASSERT_LT(static_cast<unsigned char>(c), 128u) << "at " << i;
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      ASSERT_GT(depth, 0) << "at " << i;
      --depth;
    }
  }
  EXPECT_EQ(depth, 0);
}

TEST(RtfDemo, TheChaptersExportAsWellFormedRtf) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  const std::vector<Chapter> chapters = ExportChapters(books, nullptr);
  ASSERT_GE(chapters.size(), 10u);
  for (const Chapter& chapter : chapters) {
    SCOPED_TRACE(chapter.name);
    ASSERT_EQ(chapter.rtf.rfind("{\\rtf1 {\\fonttbl", 0), 0u);
    ExpectWellFormed(chapter.rtf);
    EXPECT_FALSE(chapter.plain.empty());
  }
}

TEST(RtfDemo, TheChaptersOpenInLibreOfficeWithTheirTextTablesAndPictures) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  if (!quilltest::HaveProgram("soffice"))
    GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui, installed by scripts/setup)";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools settings;
  settings.FOptions.SetValue("RTFIMAGESASJPG", "0");
  const std::vector<Chapter> chapters = ExportChapters(books, &settings);
  ASSERT_GE(chapters.size(), 10u);

  const std::string folder = quilltest::SubFolder("rtf");
  for (const Chapter& chapter : chapters) quilltest::WriteFile(folder + chapter.name + ".rtf", chapter.rtf);
  if (QUILL_ADDRESS_SANITIZER) {
    // The export with its pictures as metafiles has run under the sanitizers; LibreOffice is
    // not built with them, so its three conversions (minutes on a loaded machine) check
    // nothing more here than in the normal build, which runs them.
    for (const Chapter& chapter : chapters) ExpectWellFormed(chapter.rtf);
    GTEST_SKIP() << "LibreOffice's conversions run in the normal build";
  }
  const std::string soffice = "cd '" + folder + "' && timeout 240 soffice -env:UserInstallation=file://" +
                              quilltest::TestFolder() + "lo --headless --convert-to ";
  int status = -1;
  const std::string log =
      quilltest::RunCommand(soffice + "'txt:Text (encoded):UTF8' --outdir txt *.rtf 2>&1", &status) +
      quilltest::RunCommand(soffice + "pdf --outdir pdf *.rtf 2>&1", &status) +
      quilltest::RunCommand(soffice + "odt --outdir odt *.rtf 2>&1", &status);

  size_t tablesSeen = 0;
  size_t picturesSeen = 0;
  for (const Chapter& chapter : chapters) {
    SCOPED_TRACE(chapter.name);
    const std::string text = quilltest::ReadFile(folder + "txt/" + chapter.name + ".txt");
    ASSERT_FALSE(text.empty()) << log;
    // The same words in the same order; LibreOffice shows the characters of numeric
    // references, which the plain text leaves out, so those may be extra on its side.
    const std::vector<std::string> ours = Words(plat::Cp1252ToUtf8(chapter.plain));
    const std::vector<std::string> theirs = Words(text);
    size_t matched = 0;
    for (const std::string& word : theirs)
      if (matched < ours.size() && word == ours[matched]) ++matched;
    EXPECT_EQ(matched, ours.size()) << "first word not found: " << (matched < ours.size() ? ours[matched] : "")
                                    << "\n--- LibreOffice:\n"
                                    << text << "\n--- export:\n"
                                    << plat::Cp1252ToUtf8(chapter.plain);
    EXPECT_LE(theirs.size(), ours.size() + ours.size() / 20 + 2);

    // Tables: as many as the chapter has, with all of their rows.
    const std::string content = quilltest::RunCommand(
        "python3 -c \"import sys,zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('content.xml')."
        "decode())\" '" +
        folder + "odt/" + chapter.name + ".odt'");
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(Count(content, "<table:table "), chapter.tables);
    EXPECT_EQ(Count(content, "<table:table-row"), Count(chapter.rtf, "\\trowd"));
    tablesSeen += chapter.tables;

    // Pictures: every one written is placed in the PDF.
    const std::string list = quilltest::RunCommand("pdfimages -list '" + folder + "pdf/" + chapter.name + ".pdf'");
    size_t images = 0;
    for (size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1)) {
      const size_t first = list.find_first_not_of(' ', at + 1);
      if (first != std::string::npos && list[first] >= '0' && list[first] <= '9') ++images;
    }
    EXPECT_EQ(images, chapter.pictures) << list;
    picturesSeen += chapter.pictures;
  }
  EXPECT_GE(tablesSeen, 3u);
  EXPECT_GE(picturesSeen, 2u);

  // The tables chapter as a reader sees it in the word processor.
  const std::string png = quilltest::ScreenshotDir().toStdString() + "/rtf-export-tabellen";
  quilltest::RunCommand("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + folder + "pdf/tabellen.pdf' '" + png + "'");
  EXPECT_TRUE(plat::FileExists(png + ".png"));
  quilltest::RunCommand("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + folder + "pdf/tabellen-wmf.pdf' '" + png +
                        "-wmf'");
}

TEST(RtfDemo, CopyPutsTheExportersRtfAndPlainTextOnTheClipboard) {
  tQLXDomNode root;
  tQLXDomNode* p = root.AddChild(nkElement, QLX_P);
  p->AddChild(nkText, 0, "Gr\xFC\xDF" "e {aus} dem Text");
  TRtfExportRequest request;
  request.Root = &root;
  request.StartNode = request.EndNode = p->Children.front().get();
  request.StartWordOffset = 1;
  request.EndWordIndex = 1;
  std::string rtf;
  std::string plain;
  ExportRtfFor({}, request, TRtfPurpose::Copy, rtf, plain);
  TEngineOutput(nullptr, nullptr).SetClipboardText(rtf, plain);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray expected(rtf.data(), static_cast<qsizetype>(rtf.size()));
  EXPECT_EQ(data->data(RtfClipboardFormat), expected);
  EXPECT_EQ(data->data("text/rtf"), expected);
  EXPECT_EQ(data->text(), plat::ToQString(plain));
  EXPECT_NE(rtf.find("\\{aus\\} dem \\par"), std::string::npos) << rtf;
  EXPECT_EQ(plain, "{aus} dem \r\n");
}

}  // namespace
