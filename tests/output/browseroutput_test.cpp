/*
 * Prints generated pictures through TEngineOutput::PrintPicture, once into a preview, once
 * straight to a PDF printer and once with no picture at all. The outcome is read from the debug
 * log, the page the preview recorded and the layout the printer is left with. A shared fixture
 * sets up a portrait A4 printer, a preview on it and a log capture, and resets the global log
 * state afterwards.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "core/logging.h"
#include "core/settings.h"
#include "output/browseroutput_qt.h"
#include "output/printpreview.h"
#include "platform/qlbitmap_qt.h"
#include "support/log_capture.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

// The resolution gives the pixels a physical size: 3000 pixels at 300 dpi are 10 inches (254 mm),
// wider than the 210 mm of portrait A4.
std::unique_ptr<TQLBitmap> Picture(int width, int height, int dpi) {
  auto picture = std::make_unique<TQLBitmap>();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(0, 0, width / 2, height / 2, Qt::darkBlue);
  painter.end();
  picture->Private().image = image;
  picture->HorizontalResolution = dpi;
  picture->VerticalResolution = dpi;
  return picture;
}

// Compares whole lines, so "Use P" is not found in a log that holds "Use PP".
bool Logged(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PictureFixture : ::testing::Test {
  PictureFixture() {
    // The members are built before this body runs, so the capture already exists when logging is
    // switched on.
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "picture.log", false);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    preview = std::make_unique<TPrintPreview>(nullptr, &printer);
    preview->resize(420, 520);
  }
  ~PictureFixture() override { ResetLogStateForTests(); }

  std::string pdf = quilltest::SubFolder("picture") + "picture.pdf";
  // Declared before output, which keeps its address; likewise printer stands before preview, so
  // the preview is destroyed first.
  TTools tools;
  TEngineOutput output{&tools, nullptr, {}};
  QPrinter printer{QPrinter::HighResolution};
  std::unique_ptr<TPrintPreview> preview;
  quilltest::LogCapture log;
};

}  // namespace

// Into the preview the page has the preview's units at 300 dpi: a wide picture too large for
// the portrait page turns the page and fills the landscape width; a tall one keeps portrait
// and fills the width; a small one keeps its physical size.
TEST_F(PictureFixture, ThePreviewTurnsTheSheetForAWidePictureTooLargeForIt) {
  struct Case {
    int width, height;
    bool landscape, fillsWidth;
  } cases[] = {{3000, 2000, true, true}, {2000, 3000, false, true}, {300, 200, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The wide case turns the sheet to landscape, so each case has to start from portrait again.
    preview->SetOrientation(TPrinterOrientation::poPortrait);
    // The capture keeps growing over the cases; the count taken here lets the earlier cases' lines
    // be cut off below.
    const size_t before = quilltest::DebugLines(log).size();
    const auto picture = Picture(c.width, c.height, 300);
    ASSERT_TRUE(output.PrintPicture(picture.get(), &printer, preview.get()));
    std::vector<std::string> lines = quilltest::DebugLines(log);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_TRUE(Logged(lines, "Use PP"));
    EXPECT_EQ(Logged(lines, "Print Landscape"), c.landscape);
    EXPECT_EQ(Logged(lines, "Image to large"), c.fillsWidth);
    ASSERT_EQ(preview->GetPageCount(), 1);
    EXPECT_EQ(preview->Orientation() == TPrinterOrientation::poLandscape, c.landscape);
    EXPECT_EQ(preview->PaperWidth() > preview->PaperHeight(), c.landscape) << "the sheet the page is shown on";
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait) << "the printer is set back";
    const QRect drawn = preview->Page(1)->boundingRect();
    if (c.landscape) {
      // The preview's own margins against the millimetre margins at 300 dpi.
      const auto n = [](int32_t mm) { return static_cast<int32_t>(std::lround(mm * 300 / 25.4)); };
      // On each side the larger margin wins. A margin of 10 mm, for example, is 10 * 300 / 25.4 =
      // 118 units.
      const int32_t left = std::max(preview->MarginLeft(), n(tools.FPrintMarginLeft));
      const int32_t right =
          preview->GetPrintableWidth() - std::max(preview->MarginRight(), n(tools.FPrintMarginRight));
      EXPECT_EQ(drawn.left(), left);
      EXPECT_NEAR(drawn.width(), right - left, 1);
    } else if (c.fillsWidth) {
      EXPECT_EQ(drawn.left(), 0);
      EXPECT_NEAR(drawn.width(), preview->GetPrintableWidth(), 1);
    } else {
      EXPECT_EQ(drawn, QRect(0, 0, c.width, c.height)) << "its physical size";
    }
    // The aspect ratio is kept: 3000 x 2000 gives a height of two thirds of the width. The integer
    // division explains the tolerance of 1.
    if (c.fillsWidth) EXPECT_NEAR(drawn.height(), drawn.width() * c.height / c.width, 1);
    EXPECT_LE(drawn.bottom(), preview->PaperHeight());
    if (c.landscape) {
      preview->show();
      preview->grab().save(quilltest::ScreenshotDir() + "/print-picture-landscape-preview.png");
      // Height over width: 2000 / 3000.
      EXPECT_TRUE(Logged(lines, "Print with aspect:0.666667"));
      bool edges = false;
      for (const std::string& line : lines) edges = edges || line.rfind("PP PR-left:", 0) == 0;
      EXPECT_TRUE(edges) << "the landscape rectangle is logged";
    }
  }
}

// A printer's job begins on the turned page: the PDF's sheet is landscape, and the printer
// is portrait again afterwards.
TEST_F(PictureFixture, APrinterJobBeginsOnTheLandscapeSheet) {
  if (!quilltest::HaveProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  // At 150 dpi the picture is 20 inches wide, too large even for the landscape sheet.
  const auto picture = Picture(3000, 2000, 150);
  // Without a preview the job goes to the printer itself, and the PDF is read right after the call
  // returns.
  ASSERT_TRUE(output.PrintPicture(picture.get(), &printer, nullptr));
  const std::vector<std::string> lines = quilltest::DebugLines(log);
  EXPECT_TRUE(Logged(lines, "Use P"));
  EXPECT_TRUE(Logged(lines, "Print Landscape"));
  const std::string info = quilltest::RunCommand("pdfinfo '" + pdf + "'");
  // A4 is 595 x 842 points, so a landscape sheet has the 842 first.
  EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

// The answer true does not mean that something was printed: no page exists and no job stays open.
TEST_F(PictureFixture, NoPictureAbortsTheJobAndAnswersTrue) {
  EXPECT_TRUE(output.PrintPicture(nullptr, &printer, preview.get()));
  EXPECT_EQ(preview->GetPageCount(), 0);
  EXPECT_FALSE(preview->GetPrinting());
}
