#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <functional>
#include <QPageSize>
#include <QPicture>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>

#include "core/gui/qtprinter.h"
#include "output/printpreview.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"

namespace {

struct TPreviewFixture {
  explicit TPreviewFixture(const std::string& pdfName = "preview.pdf") {
    pdf = quilltest::SubFolder("print") + pdfName;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    preview = std::make_unique<TPrintPreview>(nullptr, &printer);
    preview->resize(420, 520);
    preview->OnChange = [this] { ++changes; };
  }
  // Pages with a title line and a frame each.
  void Record(int pages) {
    preview->BeginDoc();
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) preview->NewPage();
      TCanvas* canvas = preview->GetCanvas();
      ASSERT_NE(canvas, nullptr);
      TCanvasFont font;
      font.Size = 60;
      canvas->SetFont(font);
      canvas->TextOut(200, 200, "Seite " + std::to_string(page));
      canvas->SetBrushColor(0x000000);
      canvas->FrameRect({150, 150, 1950, 2820});
    }
    preview->EndDoc();
  }

  std::string pdf;
  QPrinter printer{QPrinter::HighResolution};
  std::unique_ptr<TPrintPreview> preview;
  int changes = 0;
};

using quilltest::PdfPages;

}  // namespace

TEST(PrintPreview, CurrentPageIsClampedAndOnlyAChangeIsAnnounced) {
  TPreviewFixture f;
  f.preview->SetCurrentPage(2);
  EXPECT_EQ(f.preview->CurrentPage(), 0) << "no pages: nothing changes";
  EXPECT_EQ(f.changes, 0);
  f.Record(3);
  EXPECT_EQ(f.preview->GetPageCount(), 3);
  EXPECT_EQ(f.preview->CurrentPage(), 1);
  struct Case {
    int asked, shown;
    bool announced;
  } cases[] = {{0, 1, false}, {9, 3, true}, {3, 3, false}, {2, 2, true}};
  for (const Case& c : cases) {
    const int before = f.changes;
    f.preview->SetCurrentPage(c.asked);
    EXPECT_EQ(f.preview->CurrentPage(), c.shown) << c.asked;
    EXPECT_EQ(f.changes - before, c.announced ? 1 : 0) << c.asked;
  }
}

TEST(PrintPreview, KeysTurnPagesAndThePageBarShowsOnlyForSeveralPages) {
  TPreviewFixture f;
  f.preview->show();
  f.Record(1);
  EXPECT_FALSE(f.preview->PageScrollBar()->isVisible()) << "one page: no page bar";
  f.Record(4);
  EXPECT_TRUE(f.preview->PageScrollBar()->isVisible());
  EXPECT_EQ(f.preview->PageScrollBar()->maximum(), 4);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
  } cases[] = {{Qt::Key_PageDown, Qt::NoModifier, 2},
               {Qt::Key_PageDown, Qt::ControlModifier, 4},
               {Qt::Key_PageUp, Qt::NoModifier, 3},
               {Qt::Key_PageUp, Qt::ControlModifier, 1}};
  for (const Case& c : cases) {
    QTest::keyClick(f.preview.get(), c.key, c.modifiers);
    EXPECT_EQ(f.preview->CurrentPage(), c.page);
  }
  f.preview->PageScrollBar()->setValue(3);
  EXPECT_EQ(f.preview->CurrentPage(), 3) << "the page bar chooses the page";
  f.preview->SetShowPageScrollBar(false);
  EXPECT_FALSE(f.preview->PageScrollBar()->isVisible());
}

TEST(PrintPreview, OrientationSwapsPaperAndMarginsAndZoomSettlesThePaper) {
  TPreviewFixture f;
  f.preview->show();
  EXPECT_EQ(f.preview->PaperWidth(), 2100);
  EXPECT_EQ(f.preview->PaperHeight(), 2970);
  f.preview->SetMarginLeft(80);
  f.preview->SetMarginTop(90);
  f.preview->SetMarginBottom(10);  // raised to the least margin
  EXPECT_EQ(f.preview->MarginBottom(), 60);
  f.preview->SetOrientation(TPrinterOrientation::poLandscape);
  EXPECT_EQ(f.preview->PaperWidth(), 2970);
  EXPECT_EQ(f.preview->PaperHeight(), 2100);
  EXPECT_EQ(f.preview->MarginLeft(), 90);
  EXPECT_EQ(f.preview->MarginTop(), 80);
  EXPECT_EQ(f.preview->MarginRight(), 60);
  EXPECT_EQ(f.preview->MarginBottom(), 70);
  f.preview->SetOrientation(TPrinterOrientation::poPortrait);

  f.Record(1);
  // Fit: the whole sheet inside the area, centred.
  const QWidget* paper = f.preview->Paper();
  EXPECT_LE(paper->height(), f.preview->height() - 12 + 1);
  EXPECT_FALSE(f.preview->VertScrollBar()->isVisible());
  // 100 % while fitting switches to a set zoom: the page is the printer's printable A4
  // page at 96 dpi, 793 x 1123 pixels (A4 is 595 x 842 points to the printer).
  f.preview->SetZoom(100);
  EXPECT_EQ(f.preview->ZoomState(), TZoomState::zsZoomOther);
  EXPECT_EQ(f.preview->Paper()->PaperWidth(), 793);
  EXPECT_EQ(f.preview->Paper()->PaperHeight(), 1123);
  EXPECT_TRUE(f.preview->VertScrollBar()->isVisible());
  EXPECT_GT(f.preview->VertScrollBar()->maximum(), 0);
  f.preview->SetZoomState(TZoomState::zsZoomToWidth);
  const int bar = f.preview->VertScrollBar()->isVisible() ? f.preview->VertScrollBar()->width() : 0;
  EXPECT_EQ(f.preview->Paper()->width(), f.preview->width() - bar - 12);
}

TEST(PrintPreview, ShowsThePageOnASheetWithShadow) {
  TPreviewFixture f;
  f.preview->show();
  f.Record(2);
  f.preview->SetCurrentPage(2);
  QImage shot = f.preview->grab().toImage();
  shot.save(quilltest::ScreenshotDir() + "/print-preview.png");
  const QRect sheet = f.preview->Paper()->geometry();
  ASSERT_TRUE(sheet.isValid());
  // Paper white inside, the frame drawn (dark pixels) near the page's edge, and the
  // shadow below the sheet.
  const QPoint middle = sheet.center();
  EXPECT_EQ(shot.pixelColor(middle.x(), middle.y() + 40), QColor(Qt::white));
  // The recorded frame's left side (a thin line, so only darker than the paper).
  const int frameX = sheet.left() + 1 + f.preview->Paper()->PaperWidth() * 150 / 2100;
  int marked = 0;
  for (int y = sheet.top() + sheet.height() / 4; y <= sheet.top() + sheet.height() * 3 / 4; ++y) {
    int least = 255;
    for (int x = frameX - 2; x <= frameX + 2; ++x) least = std::min(least, qGray(shot.pixel(x, y)));
    if (least < 240) ++marked;
  }
  EXPECT_GT(marked, sheet.height() / 2 - 2) << "the recorded frame's left side";
  EXPECT_LT(qGray(shot.pixel(sheet.center().x(), sheet.bottom() - 1)), 200) << "shadow";
}

TEST(PrintPreview, PrintsTheChosenPagesClampedToThoseStored) {
  if (!quilltest::HaveProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  struct Case {
    int from, to, printed;
  } cases[] = {{0, 99, 5}, {2, 3, 2}, {4, 2, 0}};
  for (const Case& c : cases) {
    TPreviewFixture f("pages-" + std::to_string(c.from) + "-" + std::to_string(c.to) + ".pdf");
    f.Record(5);
    f.preview->PrintPages(c.from, c.to);
    EXPECT_EQ(PdfPages(f.pdf), c.printed) << c.from << ".." << c.to;
    EXPECT_EQ(f.preview->GetPageCount(), 5) << "printing keeps the pages";
  }
}

TEST(PrintPreview, WithoutAPrinterThereIsNoPageToDrawOn) {
  TPrintPreview preview(nullptr, nullptr);
  preview.BeginDoc();
  EXPECT_EQ(preview.GetCanvas(), nullptr);
  EXPECT_EQ(preview.GetPrintableWidth(), 0);
  preview.Print();
  preview.EndDoc();
  EXPECT_EQ(preview.GetPageCount(), 0);
  EXPECT_EQ(ConvertUnits(2100, 96, TUnits::mmLoMetric, TUnits::mmPixel), 794);
  EXPECT_EQ(ConvertUnits(1440, 96, TUnits::mmTWIPS, TUnits::mmHiMetric), 2540);
}

namespace {

// Counts the paints a widget gets.
struct TPaintCounter : QObject {
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

}  // namespace

// Each setter of the sheet stores a changed value and asks for one paint (none for the
// same value); the sheet is never erased first. Pixel probes show the new look.
TEST(PaperPreview, EachSetterRepaintsTheSheetWithItsNewLook) {
  QWidget host;
  host.resize(300, 300);
  host.setAutoFillBackground(true);
  host.setPalette(QPalette(QColor(0, 128, 128)));
  auto* paper = new TPaperPreview(&host);
  paper->move(20, 20);
  paper->SetPaperWidth(200);
  paper->SetPaperHeight(200);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_TRUE(paper->testAttribute(Qt::WA_OpaquePaintEvent)) << "never erased";
  EXPECT_EQ(paper->PaperColor(), QColor(Qt::white));
  EXPECT_EQ(paper->BorderColor(), QColor(Qt::black));
  EXPECT_EQ(paper->BorderSize(), 1);
  EXPECT_EQ(paper->ShadowSize(), 3);
  TPaintCounter counter(paper);
  const int w = paper->width(), h = paper->height();  // 205 x 205
  struct Case {
    const char* name;
    std::function<void()> set;
    QPoint probe;  // in the sheet
    QColor expected;
  } cases[] = {
      {"paper", [&] { paper->SetPaperColor(QColor(255, 255, 0)); }, {w / 2, h / 2}, QColor(255, 255, 0)},
      {"border", [&] { paper->SetBorderColor(QColor(255, 0, 0)); }, {0, h / 2}, QColor(255, 0, 0)},
      {"border size", [&] { paper->SetBorderSize(6); }, {5, h / 2}, QColor(255, 0, 0)},
      {"shadow", [&] { paper->SetShadowColor(QColor(0, 0, 255)); }, {w - 1, h / 2}, QColor(0, 0, 255)},
      {"shadow size", [&] { paper->SetShadowSize(10); }, {w - 10, h / 2}, QColor(0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QApplication::processEvents();
    counter.paints = 0;
    c.set();
    EXPECT_EQ(counter.paints, 0) << "invalidated, not painted at once";
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(shot.pixelColor(paper->mapTo(&host, c.probe)), c.expected);
    counter.paints = 0;
    c.set();  // the same value again: nothing to paint
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
  }
  // The page rectangle follows the frame and the shadow.
  EXPECT_EQ(paper->PageRect(), QRect(QPoint(6, 6), QPoint(w - 10 - 6 - 1, h - 10 - 6 - 1)));
  EXPECT_EQ(host.grab().toImage().pixelColor(paper->mapTo(&host, QPoint(6, 6))), QColor(255, 255, 0));
  host.grab().save(quilltest::ScreenshotDir() + "/paper-preview-look.png");
}

// A resolution change recomputes the page extent (unless the printer's own is used); a
// unit change converts the lengths and keeps the extent.
TEST(PrintPreview, ResolutionAndUnitsRecomputeThePageExtent) {
  TPreviewFixture f;
  f.preview->show();
  f.Record(1);
  EXPECT_EQ(f.preview->Resulotion(), 96);
  EXPECT_EQ(f.preview->Units(), TUnits::mmLoMetric);
  EXPECT_EQ(f.preview->PageExtent(), QSize(793, 1123));  // the printer's printable A4 page at 96 dpi
  struct Case {
    int32_t resolution;
    QSize extent;
  } cases[] = {{192, {1587, 2245}}, {72, {595, 842}}, {0, {595, 842}}, {-5, {595, 842}}, {96, {794, 1123}}};
  for (const Case& c : cases) {
    f.preview->SetResulotion(c.resolution);
    EXPECT_EQ(f.preview->PageExtent(), c.extent) << c.resolution;
  }
  EXPECT_EQ(f.preview->Resulotion(), 96);

  // With the printer's resolution in use a change waits: the extent stays the printer's.
  f.preview->SetUsePrinterRes(true);
  const QSize printerExtent = f.preview->PageExtent();
  EXPECT_EQ(printerExtent.width(), ConvertUnits(2100, f.printer.resolution(), TUnits::mmLoMetric, TUnits::mmPixel));
  f.preview->SetResulotion(150);
  EXPECT_EQ(f.preview->PageExtent(), printerExtent);
  f.preview->SetUsePrinterRes(false);
  EXPECT_EQ(f.preview->PageExtent(), QSize(1240, 1754));  // now at 150 dpi
  f.preview->SetResulotion(96);

  // Tenths of millimetres to hundredths of inches through whole pixels: 2100 -> 794 -> 827,
  // 2970 -> 1123 -> 1170, margins 70 -> 26 -> 27.
  f.preview->SetUnits(TUnits::mmLoEnglish);
  EXPECT_EQ(f.preview->Units(), TUnits::mmLoEnglish);
  EXPECT_EQ(f.preview->PaperWidth(), 827);
  EXPECT_EQ(f.preview->PaperHeight(), 1170);
  EXPECT_EQ(f.preview->MarginLeft(), 27);
  EXPECT_EQ(f.preview->MarginBottom(), 27);
  EXPECT_EQ(f.preview->font().pointSize(), 8);  // 20 -> 8 pixels -> 8.33
  EXPECT_EQ(f.preview->PageExtent(), QSize(794, 1123));
  f.preview->SetMarginTop(10);  // the least margin was converted too: 60 -> 24
  EXPECT_EQ(f.preview->MarginTop(), 24);
}

// A page canvas covers the printer's printable page at 96 dpi, whatever paper the preview
// was told; a page that cannot be made raises the out-of-memory error with its text.
TEST(PrintPreview, APageCoversThePrintersPrintablePageAt96Dpi) {
  TPreviewFixture f;
  f.preview->SetPaperWidth(1000);
  f.preview->SetPaperHeight(1500);
  EXPECT_EQ(f.preview->PageExtent(), QSize(378, 567));
  f.preview->BeginDoc();
  const QSize printable = PrintablePageSize(f.printer);
  const int res = f.printer.resolution();
  EXPECT_EQ(f.preview->PageExtent(),
            QSize(qRound(printable.width() * 96.0 / res), qRound(printable.height() * 96.0 / res)));
  f.preview->EndDoc();

  struct TNoPages : TPrintPreview {
    using TPrintPreview::TPrintPreview;
    std::unique_ptr<QPicture> MakePagePicture() override { return nullptr; }
  } failing(nullptr, &f.printer);
  try {
    failing.BeginDoc();
    ADD_FAILURE() << "no error";
  } catch (const std::bad_alloc& error) {
    EXPECT_STREQ(error.what(), "Not enough memory to create a new page");
  }
}

// Outside a recording the preview gives the printer's canvas: one that measures while no
// job runs; without a printer none.
TEST(PrintPreview, OutsideARecordingTheCanvasIsThePrintersOwn) {
  TPreviewFixture f;
  TCanvas* canvas = f.preview->GetCanvas();
  ASSERT_NE(canvas, nullptr);
  TCanvasFont font;
  font.Name = "Arial";
  font.Size = 12;
  canvas->SetFont(font);
  EXPECT_GT(canvas->TextWidth("Breite"), 0);
  f.Record(1);
  EXPECT_NE(f.preview->GetCanvas(), nullptr);
  TPrintPreview none(nullptr, nullptr);
  EXPECT_EQ(none.GetCanvas(), nullptr);
}
