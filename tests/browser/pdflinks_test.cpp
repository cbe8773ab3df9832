// Links inside a PDF file: read from the pages' link annotations, mapped onto a click in the
// view, followed inside the file or handed to the browser as a link click.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <map>

#include "browser/browser.h"
#include "browser/pdfview.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/eventloop_qt.h"
#include "support/handmadepdf.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Annot;
using quilltest::HandMadePdf;

// Three pages: the first holds one link of every kind, the second one back to the first.
std::string LinkPdf() {
  return HandMadePdf({{
                          Annot("42 210 210 231", "/Dest [PAGE3 /XYZ 0 148.5 null]"),
                          Annot("42 180 210 200", "/A << /S /Launch /F (kapitel.qlx) >>"),
                          Annot("42 150 210 170", "/A << /S /GoToR /F (buch/anhang.qlx) /D (stelle) >>"),
                          Annot("42 120 210 140", "/A << /S /URI /URI (https://example.org/seite) >>"),
                          Annot("42 90 210 110", "/A << /S /URI /URI (register.qlx) >>"),
                          Annot("42 60 210 80", "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>"),
                          Annot("230 60 400 80", "/Dest [PAGE2 /Fit]"),
                      },
                      {Annot("42 240 210 260", "/Dest [PAGE1 /XYZ 0 297 null]")},
                      {}});
}

std::string WritePdf(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string file = quilltest::SubFolder(folder) + name;
  EXPECT_TRUE(plat::WriteFileAtomic(file, bytes));
  return file;
}

TEST(PdfLinks, EveryKindOfLinkIsReadWithItsAreaAndWhereItLeads) {
  const std::string file = WritePdf("pdflinks-read", "links.pdf", LinkPdf());
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  const std::vector<TPdfLink> links = PdfLinksOfFile(file);
  struct TExpected {
    int page;
    double top;  // the area's top as a share of the page, from the top
    int toPage;
    double toTop;
    std::string link;
  };
  const TExpected expected[] = {
      {0, 1 - 231 / 297.0, 2, 0.5, ""},
      {0, 1 - 200 / 297.0, -1, -1, folder + "kapitel.qlx"},
      {0, 1 - 170 / 297.0, -1, -1, folder + "buch/anhang.qlx#stelle"},
      {0, 1 - 140 / 297.0, -1, -1, "https://example.org/seite"},
      {0, 1 - 110 / 297.0, -1, -1, folder + "register.qlx"},
      // The script link is no place to go to: left out.
      {0, 1 - 80 / 297.0, 1, -1, ""},
      {1, 1 - 260 / 297.0, 0, 0, ""},
  };
  ASSERT_EQ(links.size(), std::size(expected));
  for (size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(i);
    const TPdfLink& link = links[i];
    const TExpected& want = expected[i];
    EXPECT_EQ(link.Page, want.page);
    EXPECT_NEAR(link.Area.top(), want.top, 0.005);
    EXPECT_NEAR(link.Area.height(), 20.5 / 297.0, 0.01);
    EXPECT_NEAR(link.Area.left(), i == 5 ? 230 / 420.0 : 42 / 420.0, 0.005);
    EXPECT_EQ(link.ToPage, want.toPage);
    EXPECT_NEAR(link.ToTop, want.toTop, 0.005);
    EXPECT_EQ(link.Link, want.link);
  }

  EXPECT_TRUE(PdfLinksOfFile(WritePdf("pdflinks-read", "kaputt.pdf", "%PDF-1.4\nkein PDF")).empty());
  EXPECT_TRUE(PdfLinksOfFile(folder + "fehlt.pdf").empty());
}

TEST(PdfLinks, FileNamesAreReadInTheEncodingTheFileWritesThem) {
  const std::string file = WritePdf("pdflinks-names", "namen.pdf",
                                    HandMadePdf({{
                                        // PDFDocEncoding: byte 0xDC is "Ü", 0x80 a bullet
                                        Annot("42 210 210 231", "/A << /S /GoToR /F (\\334ber.qlx) /D (stelle) >>"),
                                        // A file entry with UTF-16BE names
                                        Annot("42 180 210 200",
                                              "/A << /S /Launch /F << /Type /Filespec /F <FEFF00DC0062006500720032002E0071006C0078> "
                                              "/UF <FEFF00DC0062006500720032002E0071006C0078> >> >>"),
                                        Annot("42 150 210 170", "/A << /S /GoToR /F <FEFF00C4006E0064002E0071006C0078> /D (a) >>"),
                                        // Escaped characters of a relative address
                                        Annot("42 120 210 140", "/A << /S /URI /URI (lesen%20und.qlx) >>"),
                                        Annot("42 90 210 110", "/A << /S /Launch /F (b\\200.qlx) >>"),
                                    }}));
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  std::vector<std::string> links;
  for (const TPdfLink& link : PdfLinksOfFile(file)) links.push_back(link.Link);
  EXPECT_EQ(links, (std::vector<std::string>{folder + "\xC3\x9C" "ber.qlx#stelle", folder + "\xC3\x9C" "ber2.qlx",
                                             folder + "\xC3\x84" "nd.qlx#a", folder + "lesen und.qlx",
                                             folder + "b\xE2\x80\xA2.qlx"}));
}

// The view of a file with links, in a window of its own.
struct LinkView {
  QWidget window;
  TQLPDF* pdf;
  std::vector<std::string> navigated;
  std::vector<std::pair<int32_t, int32_t>> progress;
  explicit LinkView(const std::string& file) : pdf(new TQLPDF(&window)) {
    window.resize(500, 300);
    window.show();
    pdf->OnNavigate = [this](const std::string& link, const std::string& target) {
      navigated.push_back(link + "|" + target);
    };
    pdf->OnProgress = [this](TQLPDF* sender, int32_t done, int32_t maximum) {
      EXPECT_EQ(sender, pdf);
      progress.emplace_back(done, maximum);
    };
    EXPECT_TRUE(pdf->OpenFile(file, ""));
    quilltest::Settle([] { return false; }, 50);
  }
  // The middle of a link's area in the viewport.
  QPoint Middle(size_t index) const { return pdf->View()->LinkRect(pdf->View()->Links.at(index)).center(); }
  void Click(const QPoint& at) { QTest::mouseClick(pdf->View()->viewport(), Qt::LeftButton, {}, at); }
  int Scroll() const { return pdf->View()->verticalScrollBar()->value(); }
};

TEST(PdfLinks, AClickOnALinkInsideTheFileScrollsThereAndOneOutsideIsHandedOn) {
  LinkView view(WritePdf("pdflinks-click", "links.pdf", LinkPdf()));
  TPdfPageView* pages = view.pdf->View();
  ASSERT_EQ(pages->Links.size(), 7u);
  // Loaded whole before OpenFile returned: all three pages.
  EXPECT_EQ(view.progress, (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
  ASSERT_GT(pages->verticalScrollBar()->maximum(), pages->PageRect(1).top()) << "the view scrolls";

  // Beside every link: nothing happens, the arrow stays.
  const QPoint beside = view.Middle(0) + QPoint(0, -pages->PageRect(0).height() / 6);
  EXPECT_EQ(pages->LinkAt(beside), nullptr);
  view.Click(beside);
  EXPECT_EQ(view.Scroll(), 0);
  EXPECT_TRUE(view.navigated.empty());
  QTest::mouseMove(pages->viewport(), view.Middle(1));
  EXPECT_EQ(pages->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(pages->viewport(), beside);
  EXPECT_EQ(pages->viewport()->cursor().shape(), Qt::ArrowCursor);

  // To page 2 as a whole: its top comes to the view's top.
  view.Click(view.Middle(5));
  EXPECT_EQ(pages->PageRect(1).top(), 0);
  // Page 2's line of text, once rendered, near the view's top.
  QImage shot;
  const auto inkAtTop = [&] {
    shot = view.pdf->window()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shot.height() / 5; ++y)
      for (int x = 0; x < shot.width() - 20; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    return dark > 20;
  };
  EXPECT_TRUE(quilltest::Settle(inkAtTop, 5000));
  shot.save(quilltest::ScreenshotDir() + "/pdflinks-page2.png");
  // And back from there to page 1's top.
  view.Click(view.Middle(6));
  EXPECT_EQ(pages->PageRect(0).top(), 0);
  // To the middle of page 3, as far as the view scrolls.
  view.Click(view.Middle(0));
  const QRect third = pages->PageRect(2);
  if (view.Scroll() < pages->verticalScrollBar()->maximum())
    EXPECT_EQ(third.top() + third.height() / 2, 0);
  else
    EXPECT_LE(third.top() + third.height() / 2, pages->viewport()->height());
  EXPECT_TRUE(view.navigated.empty());

  // Out of the file: the file beside it, with the place it names, and the address.
  pages->verticalScrollBar()->setValue(0);
  const std::string folder = view.pdf->CurrentTarget().substr(0, view.pdf->CurrentTarget().rfind('/') + 1);
  for (size_t i : {1u, 2u, 3u}) view.Click(view.Middle(i));
  EXPECT_EQ(view.navigated, (std::vector<std::string>{folder + "kapitel.qlx|", folder + "buch/anhang.qlx#stelle|",
                                                      "https://example.org/seite|"}));
  // Pressed on one link and let go on another: no click.
  view.navigated.clear();
  QTest::mousePress(pages->viewport(), Qt::LeftButton, {}, view.Middle(1));
  QTest::mouseRelease(pages->viewport(), Qt::LeftButton, {}, view.Middle(2));
  EXPECT_TRUE(view.navigated.empty());
}

// The browser's link callback: a file beside the extracted PDF becomes a link of the book, an
// address stays as it is.
TEST(PdfLinks, PdfLinkClickedCutsTheTemporaryFolderAndNamesTheMainBook) {
  TTools tools;
  QWidget window;
  auto* browser = new TQLBrowser(&window, {nullptr, &tools});
  std::vector<std::string> clicks;
  browser->PdfLinkClicked("kapitel.qlx", "");  // nobody listens: nothing happens
  browser->OnLinkClick = [&](TQLBrowser* sender, const std::string& link, const std::string& location,
                             const std::string& target) {
    EXPECT_EQ(sender, browser);
    EXPECT_TRUE(location.empty());
    clicks.push_back(link + "|" + target);
  };
  const std::string temp = GetTempDir();
  ASSERT_FALSE(temp.empty());
  const std::string upper = plat::AnsiUpperCase(temp);
  const struct {
    std::string link, target, expected;
  } cases[] = {
      {temp + "kapitel.qlx", "", "mainbook/mainbook/kapitel.qlx|main"},
      {upper + "Kapitel.qlx#a1", "second", "mainbook/mainbook/Kapitel.qlx#a1|second"},
      {temp + "buch/anhang.qlx", "", "buch/anhang.qlx|main"},
      {"\\:/register.qlx", "", "mainbook/mainbook/register.qlx|main"},
      {"andere/seite.qlx", "", "andere/seite.qlx|main"},
      {"https://example.org/seite", "", "https://example.org/seite|main"},
      {"mailto:leser@example.org", "", "mailto:leser@example.org|main"},
  };
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "links.log", false);
  quilltest::LogCapture log;
  for (const auto& one : cases) browser->PdfLinkClicked(one.link, one.target);
  const std::vector<std::string> lines = quilltest::DebugLines(log);
  ResetLogStateForTests();
  ASSERT_EQ(clicks.size(), std::size(cases));
  for (size_t i = 0; i < clicks.size(); ++i) EXPECT_EQ(clicks[i], cases[i].expected) << cases[i].link;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Link Event:mainbook/mainbook/kapitel.qlx target:main"), lines.end());
}

// A book's PDF shown in the browser: its link to a document of the book comes back as a link
// click the main window follows; its link to its own page stays in the view.
TEST(PdfLinks, TheBrowsersPdfViewRaisesTheLinkClick) {
  using namespace publisher;
  const std::string root = quilltest::SubFolder("pdflinks-book");
  TBookModel main;
  main.key = "mainbook/mainbook";
  main.folder = "mainbook";
  main.title = "Buch";
  TDocumentModel pdf;
  pdf.name = "anhang.pdf";
  const std::string bytes = LinkPdf();
  pdf.content = HBArray(bytes.begin(), bytes.end());
  main.documents = {pdf};
  main.contents = {ContentsEntry("Anhang", "anhang.pdf")};
  TPublicationModel model;
  model.books = {main};
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  TBookSet books(root);
  ASSERT_TRUE(books.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
  TTools tools;
  QWidget window;
  window.resize(500, 320);
  auto* browser = new TQLBrowser(&window, {&books, &tools});
  browser->setGeometry(0, 0, 500, 320);
  window.show();
  std::vector<std::string> clicks;
  browser->OnLinkClick = [&](TQLBrowser*, const std::string& link, const std::string&, const std::string& target) {
    clicks.push_back(link + "|" + target);
  };
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "anhang.pdf"));
  auto* view = dynamic_cast<TQLPDF*>(browser->FPdfView.data());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->View()->Links.size(), 7u);
  quilltest::Settle([] { return false; }, 50);
  const auto middle = [&](size_t index) { return view->View()->LinkRect(view->View()->Links.at(index)).center(); };
  QTest::mouseClick(view->View()->viewport(), Qt::LeftButton, {}, middle(1));
  QTest::mouseClick(view->View()->viewport(), Qt::LeftButton, {}, middle(2));
  EXPECT_EQ(clicks, (std::vector<std::string>{"mainbook/mainbook/kapitel.qlx|main", "buch/anhang.qlx#stelle|main"}));
  QTest::mouseClick(view->View()->viewport(), Qt::LeftButton, {}, middle(5));
  EXPECT_EQ(clicks.size(), 2u);
  EXPECT_EQ(view->View()->PageRect(1).top(), 0);
}

}  // namespace
