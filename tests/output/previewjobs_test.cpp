// Print jobs of the preview pane through the reader's own browsers on a small book: the
// job's hidden browser prints a page with its footnotes and comments, a page's PDF file in
// its place, and a picture alone on its sheet; the preview window takes the page keys before
// its controls, and its tool bar wraps.
#include "output/previewpane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QTest>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "output/printbrowser.h"
#include "output/printdialog.h"
#include "output/printhost.h"
#include "output/printpreview.h"
#include "platform/files.h"
#include "platform/qlbitmap.h"
#include "publisher/model.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/eventloop_qt.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

// A PDF file of two pages, each filled with a dark green block.
HBArray TwoPagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < 2; ++page) {
      if (page) writer.newPage();
      painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), QColor(0, 120, 0));
    }
  }
  return HBArray(bytes.begin(), bytes.end());
}

class THost : public IPrintJobHost {
 public:
  TTools* Settings() const override { return tools; }
  TBookSet* Books() const override { return books; }
  QWidget* DefaultBrowser() const override { return source; }
  std::unique_ptr<TStringList> QueryHitList(const std::string&) override { return nullptr; }
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode*, const std::string&) override { return nullptr; }
  IPrintBrowsers& Browsers() override { return *prints; }
  QPrinter* MainPrinter() const override { return printer; }

  TTools* tools = nullptr;
  TBookSet* books = nullptr;
  QWidget* source = nullptr;
  IPrintBrowsers* prints = nullptr;
  QPrinter* printer = nullptr;
};

class PreviewJobs : public ::testing::Test {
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
    page("seite.xml",
         "<FILE><SCREEN><SCRMIDDLE><PANECENTER><P>Haupttext der Seite</P></PANECENTER></SCRMIDDLE></SCREEN>"
         "<FOOTNOTE ID=\"f1\"><P>Fussnotentext unten</P></FOOTNOTE>"
         "<COMMENT ID=\"k1\"><P>Kommentartext dazu</P></COMMENT></FILE>");
    page("ohne.xml",
         "<FILE><P>Text ohne Bildschirm<LINK REF=\"#f2\" TARGET=\"footnote\"><SUP>2</SUP></LINK></P>"
         "<FOOTNOTE ID=\"f2\"><P>Fussnote der Seite ohne Bildschirm</P></FOOTNOTE></FILE>");
    page("pdfseite.xml",
         "<FILE><SCREEN PDFPRINT=\"anhang.pdf\"><SCRMIDDLE><PANECENTER><P>Bildschirmtext</P></PANECENTER>"
         "</SCRMIDDLE></SCREEN></FILE>");
    page("bild.xml", "<FILE><P>Ein Bild:</P><P><IMAGE SRC=\"bild.bmp\"/></P></FILE>");
    std::string longText = "<FILE><SCREEN><SCRMIDDLE><PANECENTER>";
    for (int i = 0; i < 260; ++i) longText += "<P>Absatz " + std::to_string(i) + " der langen Seite.</P>";
    page("lang.xml", longText + "</PANECENTER></SCRMIDDLE></SCREEN></FILE>");
    add("anhang.pdf", TwoPagePdf());
    HBArray bmp;
    ASSERT_TRUE(EncodePicture(*NewBitmap(300, 200, 0xC00000), TPictureFormat::Bmp, bmp));
    add("bild.bmp", bmp);
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    books = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    ASSERT_TRUE(books->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    output = std::make_unique<TEngineOutput>(&tools, books.get());
    prints = std::make_unique<TQLBrowserPrints>(books.get(), &tools, output.get());

    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    window.resize(700, 700);
    source = new TQLBrowser(&window, {books.get(), &tools, output.get()});
    source->setGeometry(0, 0, 300, 300);
    host.tools = &tools;
    host.books = books.get();
    host.source = source;
    host.prints = prints.get();
    host.printer = &printer;
    preview = new TFPrintPreviewWindow(&window);
    preview->resize(700, 600);
    pane = new TQLPrintPreview(preview, &host);
    pane->setGeometry(0, 0, 700, 600);
    pane->SetPrinter(&printer);
    pane->SetSourceBrowser(source);
    window.show();
  }

  // Shows the page in the source browser and makes it the job's one document.
  void Show(const std::string& name) {
    ASSERT_TRUE(source->Navigate("mainbook/mainbook", name));
    ASSERT_TRUE(source->WaitForLayout());
    TStringList list;
    list.AddObject("mainbook/mainbook/" + name, 1);
    pane->SetDocumentList(list);
    pane->SetPrintJob(PRT_DOKUMENT);
  }
  std::string Printed() {
    pane->PrintPages();
    return quilltest::PdfText(pdf);
  }
  // The share of the preview's current page (played at a tenth of its size) in the colour.
  double Share(QRgb colour) {
    TPrintPreview* shown = pane->Preview();
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      shown->PlayPage(shown->CurrentPage(), painter, QRectF(0, 0, 210, 297));
    }
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        hits += std::abs(qRed(pixel) - qRed(colour)) < 40 && std::abs(qGreen(pixel) - qGreen(colour)) < 40 &&
                std::abs(qBlue(pixel) - qBlue(colour)) < 40;
      }
    return static_cast<double>(hits) / (image.width() * image.height());
  }

  TTools tools;
  std::unique_ptr<TBookSet> books;
  std::unique_ptr<TEngineOutput> output;
  std::unique_ptr<TQLBrowserPrints> prints;
  std::string pdf = quilltest::SubFolder("print") + "job.pdf";
  QPrinter printer{QPrinter::HighResolution};
  THost host;
  QWidget window;
  TQLBrowser* source = nullptr;
  TFPrintPreviewWindow* preview = nullptr;
  TQLPrintPreview* pane = nullptr;
};

// The job's hidden browser prints as the browser does: the page with its footnotes and
// comments, also for a page without a screen of its own.
TEST_F(PreviewJobs, APrintedPageCarriesItsFootnotesAndComments) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  Show("seite.xml");
  pane->RenderPages(false);
  std::string text = Printed();
  for (const char* word : {"Haupttext", "Fussnotentext", "Kommentartext"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
  Show("ohne.xml");
  pane->RenderPages(false);
  text = Printed();
  for (const char* word : {"Bildschirm", "Fussnote der Seite"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
}

// A page that names a PDF file for printing prints that file's pages, through the job like
// any page: they fill the preview and go to paper.
TEST_F(PreviewJobs, APagesPdfFileIsPrintedInItsPlace) {
  Show("pdfseite.xml");
  pane->RenderPages(true);
  ASSERT_EQ(pane->Preview()->GetPageCount(), 2);
  EXPECT_TRUE(pane->Preview()->isVisibleTo(pane));
  EXPECT_GT(Share(qRgb(0, 120, 0)), 0.15);
  pane->grab().save(quilltest::ScreenshotDir() + "/preview-pdfprint.png");
  pane->PrintPages();
  EXPECT_EQ(quilltest::PdfPages(pdf), 2);
}

// A picture's print button prints the picture alone: the preview shows it on its sheet.
TEST_F(PreviewJobs, APicturesPrintButtonFillsThePreview) {
  Show("bild.xml");
  tQLXDomNode* image = nullptr;
  for (tQLXDomNode* node : source->FDocument->Flatten())
    if (node->Kind == nkElement && node->Code == QLX_IMAGE) image = node;
  ASSERT_NE(image, nullptr);
  pane->SetPrintJob(PRT_NODE);
  pane->SetImageNode(image);
  pane->RenderPages(true);
  ASSERT_EQ(pane->Preview()->GetPageCount(), 1);
  EXPECT_TRUE(pane->Preview()->isVisibleTo(pane));
  EXPECT_GT(Share(qRgb(0xC0, 0, 0)), 0.05);
  pane->grab().save(quilltest::ScreenshotDir() + "/preview-picture-button.png");
}

// The preview window takes Page Down before the control that has the focus: one page on,
// whether the sheet or the font-size box has the focus, and the box keeps its choice.
TEST_F(PreviewJobs, PageDownInThePreviewWindowTurnsOnePage) {
  Show("lang.xml");
  preview->show();
  ASSERT_TRUE(quilltest::Settle([&] { return pane->Preview()->GetPageCount() >= 3; }, 5000))
      << pane->Preview()->GetPageCount() << " pages of " << pane->RenderedDocuments().size() << " documents";
  QApplication::setActiveWindow(preview);
  EXPECT_EQ(pane->Preview()->CurrentPage(), 1);
  pane->Preview()->setFocus();
  QTest::keyClick(pane->Preview(), Qt::Key_PageDown);
  EXPECT_EQ(pane->Preview()->CurrentPage(), 2);
  const std::vector<std::string> rendered = pane->RenderedDocuments();
  pane->FontCombo()->setFocus();
  QTest::keyClick(pane->FontCombo(), Qt::Key_PageDown);
  EXPECT_EQ(pane->Preview()->CurrentPage(), 3);
  EXPECT_EQ(pane->FontCombo()->currentIndex(), 2);
  EXPECT_EQ(pane->PrintFontSize(), pane->DocumentFontSize());
  QTest::keyClick(pane->FontCombo(), Qt::Key_Home);
  EXPECT_EQ(pane->Preview()->CurrentPage(), 1);
  preview->hide();
}

// A narrow preview wraps its tool bar: each control keeps its size, on as many rows as
// it takes.
TEST_F(PreviewJobs, TheToolBarWrapsWhenNarrow) {
  preview->show();
  pane->resize(700, 400);
  QApplication::processEvents();
  const int oneRow = pane->ToolBar()->height();
  pane->resize(230, 400);
  QApplication::processEvents();
  QWidget* bar = pane->ToolBar();
  EXPECT_GT(bar->height(), oneRow);
  const QList<QWidget*> controls = bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (const QWidget* control : controls) {
    if (control->isHidden()) continue;
    EXPECT_GE(control->width(), control->sizeHint().width()) << control->metaObject()->className();
    EXPECT_LE(control->geometry().right(), bar->width()) << control->metaObject()->className();
    for (const QWidget* other : controls) {
      if (other != control && !other->isHidden()) EXPECT_FALSE(control->geometry().intersects(other->geometry()));
    }
  }
  EXPECT_GE(pane->Preview()->y(), bar->height());
  pane->grab().save(quilltest::ScreenshotDir() + "/preview-toolbar-wrapped.png");
}

}  // namespace
