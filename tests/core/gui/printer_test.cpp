#include "core/gui/qtprinter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinterInfo>
#include <filesystem>
#include <string>
#include <vector>

#include "core/logging.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

class QtPrinterChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrinterSource(&source);
  }
  void TearDown() override { SetPrinterSource(nullptr); }

  int shown = 0;
  std::function<bool(TPrintDialog&)> runner = [](TPrintDialog&) { return true; };
  TQtPrinterSource source{[this](TPrintDialog& dialog) {
    ++shown;
    return runner(dialog);
  }};
};

TEST_F(QtPrinterChoice, WithoutInstalledPrintersThePdfFileTargetIsTheChoice) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
  EXPECT_EQ(source.PrinterNames(), QStringList{QString::fromLatin1(kPdfFileTarget)});
  ASSERT_NE(source.CurrentPrinter(), nullptr);
  EXPECT_EQ(source.CurrentPrinter()->Name(), kPdfFileTarget);
  EXPECT_EQ(source.CurrentPrinter()->Index(), 0);
  EXPECT_EQ(source.Printer().outputFormat(), QPrinter::PdfFormat);
  EXPECT_TRUE(source.Printer().outputFileName().endsWith("/Quillarium.pdf"));
  source.SetPdfFileName("/tmp/x/druck.pdf");
  EXPECT_EQ(source.Printer().outputFileName(), QString("/tmp/x/druck.pdf"));
}

TEST_F(QtPrinterChoice, UsePrinterTakesAPlaceOfTheList) {
  source.SetPrinterNames([] { return QStringList{"Empfang", QString::fromLatin1(kPdfFileTarget)}; });
  source.SetPdfFileName("/tmp/x/liste.pdf");
  ASSERT_TRUE(source.UsePrinter(1));
  ASSERT_NE(source.CurrentPrinter(), nullptr);
  EXPECT_EQ(source.CurrentPrinter()->Name(), kPdfFileTarget);
  EXPECT_EQ(source.CurrentPrinter()->Index(), 1);
  EXPECT_EQ(source.Printer().outputFileName(), QString("/tmp/x/liste.pdf"));
  EXPECT_FALSE(source.UsePrinter(2));
  EXPECT_FALSE(source.UsePrinter(-1));
}

TEST_F(QtPrinterChoice, WithAnEmptyPrinterListThereIsNoPrinterAndNothingToChoose) {
  source.SetPrinterNames([] { return QStringList{}; });
  EXPECT_EQ(source.CurrentPrinter(), nullptr);
  EXPECT_FALSE(source.UsePrinter(0));
  TTools tools;
  EXPECT_EQ(tools.FPrinter, nullptr);
  TQLPrintJob job;
  EXPECT_FALSE(tools.SelectPrinter(job));
  EXPECT_EQ(shown, 0) << "the dialog is not shown";
  EXPECT_EQ(job.Printer, nullptr);
  EXPECT_EQ(tools.FPrinter, nullptr);
}

TEST_F(QtPrinterChoice, TheConfirmedChoiceWithItsOrientationGoesIntoJobAndSettings) {
  source.SetPrinterNames([] { return QStringList{"Empfang", "B\u00fcro"}; });
  runner = [](TPrintDialog& dialog) {
    dialog.printer()->setPrinterName("B\u00fcro");
    dialog.printer()->setPageOrientation(QPageLayout::Landscape);
    dialog.printer()->setResolution(300);
    return true;
  };
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", true);
  quilltest::LogCapture log;
  TTools tools;
  TQLPrintJob job;
  ASSERT_TRUE(tools.SelectPrinter(job));
  ASSERT_NE(tools.FPrintDialog, nullptr);
  EXPECT_EQ(job.Printer, source.CurrentPrinter());
  EXPECT_EQ(tools.FPrinter, job.Printer);
  EXPECT_EQ(tools.FPrinterOrientation, 1);
  QRect page = source.Printer().pageLayout().paintRectPixels(300);
  EXPECT_GT(page.width(), page.height()) << "landscape";
  std::vector<std::string> expected{
      "Use Printer nr:" + std::to_string(job.Printer->Index()), "Use Printer:" + job.Printer->Name(), "DPI:300",
      "PageWidth:" + std::to_string(page.width()), "PageHeight:" + std::to_string(page.height())};
  EXPECT_EQ(DebugLines(log), expected);
  CloseLogFiles();
}

TEST_F(QtPrinterChoice, CancellingLeavesTheChoiceAndTheDialogIsKept) {
  source.SetPrinterNames([] { return QStringList{"Empfang"}; });
  TTools tools;
  IPrinter* before = tools.FPrinter;
  runner = [](TPrintDialog& dialog) {
    dialog.printer()->setPageOrientation(QPageLayout::Landscape);
    return false;
  };
  TQLPrintJob job;
  EXPECT_FALSE(tools.SelectPrinter(job));
  TPrintDialog* dialog = tools.FPrintDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(job.Printer, nullptr);
  EXPECT_EQ(tools.FPrinter, before);
  EXPECT_EQ(tools.FPrinterOrientation, 0);

  runner = [](TPrintDialog&) { return true; };
  EXPECT_TRUE(tools.SelectPrinter(job));
  EXPECT_EQ(tools.FPrintDialog, dialog) << "made once";
  EXPECT_EQ(shown, 2);
}

TEST(QtPrinter, OrientationIndexAndPageFollowThePrinter) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(600);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  TQtPrinter adapter([&printer]() -> QPrinter& { return printer; }, [] { return QStringList{"a", "b"}; });
  EXPECT_EQ(adapter.Orientation(), 0);
  EXPECT_EQ(adapter.Index(), -1) << "a file output is no listed printer";
  EXPECT_EQ(adapter.ResolutionX(), 600);
  // A4 at 600 dpi: 210 mm x 297 mm.
  EXPECT_NEAR(adapter.PageWidth(), 4961, 5);
  EXPECT_NEAR(adapter.PageHeight(), 7016, 5);
  printer.setPageOrientation(QPageLayout::Landscape);
  EXPECT_EQ(adapter.Orientation(), 1);
  EXPECT_NEAR(adapter.PageWidth(), 7016, 5);
}

// A PDF file printed over an older one: while the job runs and when it breaks off (a crash
// midway stands as the job that never commits), the old file stays whole; the new one
// takes its place only complete, and no temporary file is left.
TEST(PdfFileReplacement, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
  const std::string folder = quilltest::SubFolder("pdf");
  const std::string file = folder + "druck.pdf";
  quilltest::WriteFile(file, "alte Datei");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  auto leftovers = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().filename() != "druck.pdf";
    return count;
  };
  for (bool complete : {false, true}) {
    {
      TPdfFileReplacement replacement(&printer);
      EXPECT_NE(printer.outputFileName().toStdString(), file);
      QPainter painter;
      ASSERT_TRUE(painter.begin(&printer));
      for (int page = 0; page < 3; ++page) {
        painter.drawText(100, 100, QStringLiteral("Seite"));
        if (page < 2) printer.newPage();
      }
      EXPECT_EQ(quilltest::ReadFile(file), "alte Datei") << "while the job runs";
      ASSERT_TRUE(painter.end());
      if (complete) EXPECT_TRUE(replacement.Commit());
    }
    EXPECT_EQ(printer.outputFileName().toStdString(), file) << "the printer names the file again";
    EXPECT_EQ(leftovers(), 0);
    if (!complete) EXPECT_EQ(quilltest::ReadFile(file), "alte Datei");
  }
  EXPECT_TRUE(quilltest::ReadFile(file).starts_with("%PDF-"));

  // Other printers are left alone.
  QPrinter native(QPrinter::HighResolution);
  native.setOutputFormat(QPrinter::NativeFormat);
  TPdfFileReplacement untouched(&native);
  EXPECT_TRUE(native.outputFileName().isEmpty());
  EXPECT_TRUE(untouched.Commit());
}

}  // namespace
