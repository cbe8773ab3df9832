#include "core/gui/qtprinter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinterInfo>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/logging.h"
#include "platform/files.h"
#include "support/childprocess.h"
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
  // The printer list the source sees: none unless a test installs some.
  QStringList installed;
  TQtPrinterSource source{[this](TPrintDialog& dialog) {
                            ++shown;
                            return runner(dialog);
                          },
                          [this] { return installed; }};
};

// The tests run without a printer system (test_main): the system's list is the PDF file
// target alone, and a print reaches no real printer.
TEST(QtPrinterSource, WithoutInstalledPrintersThePdfFileTargetIsTheChoice) {
  ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty());
  TQtPrinterSource source;
  EXPECT_EQ(source.PrinterNames(), QStringList{QString::fromLatin1(kPdfFileTarget)});
  ASSERT_NE(source.CurrentPrinter(), nullptr);
  EXPECT_EQ(source.CurrentPrinter()->Name(), kPdfFileTarget);
  EXPECT_EQ(source.CurrentPrinter()->Index(), 0);
  EXPECT_EQ(source.Printer().outputFormat(), QPrinter::PdfFormat);
  EXPECT_TRUE(source.Printer().outputFileName().endsWith("/Quillarium.pdf"));
}

TEST_F(QtPrinterChoice, UsePrinterTakesAPlaceOfTheList) {
  installed = {"Empfang", QString::fromLatin1(kPdfFileTarget)};
  ASSERT_TRUE(source.UsePrinter(1));
  ASSERT_NE(source.CurrentPrinter(), nullptr);
  EXPECT_EQ(source.CurrentPrinter()->Name(), kPdfFileTarget);
  EXPECT_EQ(source.CurrentPrinter()->Index(), 1);
  EXPECT_EQ(source.Printer().outputFormat(), QPrinter::PdfFormat);
  EXPECT_TRUE(source.Printer().outputFileName().endsWith("/Quillarium.pdf"));
  EXPECT_FALSE(source.UsePrinter(2));
  EXPECT_FALSE(source.UsePrinter(-1));
}

TEST_F(QtPrinterChoice, WithAnEmptyPrinterListThereIsNoPrinterAndNothingToChoose) {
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
  installed = {"Empfang", "B\u00fcro"};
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
  installed = {"Empfang"};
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

// A printer that writes the PDF file.
void WritePdf(QPrinter& printer, const std::string& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
}

// A PDF file printed over an older one: while the job runs and when it breaks off (a crash
// midway stands as the job that never commits), the old file stays whole; the new one
// takes its place only complete, and no temporary file is left.
TEST(PdfFileReplacement, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
  const std::string folder = quilltest::SubFolder("pdf");
  const std::string file = folder + "druck.pdf";
  quilltest::WriteFile(file, "alte Datei");
  QPrinter printer(QPrinter::HighResolution);
  WritePdf(printer, file);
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

// The names in the folder other than the file itself: temporary files left behind.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& file) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != file) names.push_back(entry.path().filename().string());
  return names;
}

// Three pages of text: some ten kilobytes of PDF.
void PrintPages(QPrinter& printer) {
  QPainter painter;
  ASSERT_TRUE(painter.begin(&printer));
  for (int page = 0; page < 3; ++page) {
    for (int line = 0; line < 40; ++line)
      painter.drawText(100, 100 + line * 120, QStringLiteral("Seite %1 Zeile %2 mit etwas Text").arg(page).arg(line));
    if (page < 2) printer.newPage();
  }
  painter.end();
}

TEST(PdfFileReplacement, WhatTheTrailerTellsOfAWholeFile) {
  struct Case {
    int64_t size;
    std::string tail;
    bool complete;
  } cases[] = {
      {0, "", false},
      {40, "%PDF-1.4\n1 0 obj\n<< /Type /Page", false},        // cut short
      {900, "startxref\n4711\n%%EOF\n", true},
      {900, "startxref\n4711\n%%EOF", true},
      {900, "startxref\n4711\n%%EOF\r\n  \n", true},
      {900, "%%EOF\nstartxref", false},                         // an update cut short
  };
  for (const Case& c : cases) EXPECT_EQ(PdfComplete(c.size, c.tail), c.complete) << c.tail;
}

// A disk that takes only the first kilobytes: the printer reports nothing, the file lacks
// its end. The old file stays, no temporary file is left, the reader is told of the file.
TEST(PdfFileReplacement, AFileTheDiskCutShortLeavesTheOldOne) {
  const std::string folder = quilltest::SubFolder("voll");
  const std::string file = folder + "druck.pdf";
  quilltest::WriteFile(file, "alte Datei");
  QPrinter printer(QPrinter::HighResolution);
  WritePdf(printer, file);
  {
    TPdfFileReplacement replacement(&printer);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const struct rlimit small {2048, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    PrintPages(printer);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(replacement.FileName().toStdString(), file);
  }
  EXPECT_EQ(quilltest::ReadFile(file), "alte Datei");
  EXPECT_TRUE(Leftovers(folder, "druck.pdf").empty());
  const std::string told = PdfFailureText(nullptr, QString::fromStdString(file));
  EXPECT_NE(told.find(file), std::string::npos) << told;

  // The same file written whole by the next print.
  {
    TPdfFileReplacement replacement(&printer);
    PrintPages(printer);
    EXPECT_TRUE(replacement.Commit());
  }
  const std::string written = quilltest::ReadFile(file);
  EXPECT_TRUE(written.starts_with("%PDF-"));
  EXPECT_TRUE(PdfComplete(static_cast<int64_t>(written.size()), written.substr(written.size() - 20)));
}

// A print killed midway leaves its temporary file; the next print of the same name sweeps
// it, but never the temporary file of a print still running.
TEST(PdfFileReplacement, AKilledPrintsTemporaryFileIsSweptByTheNext) {
  const std::string folder = quilltest::SubFolder("abbruch");
  const std::string file = folder + "Quillarium.pdf";
  const pid_t killed = quilltest::InChild([&] {
    plat::TTemporaryBeside temporary(file);
    ::raise(SIGKILL);
    return true;
  });
  EXPECT_EQ(quilltest::WaitFor(killed), 128 + SIGKILL);
  ASSERT_EQ(Leftovers(folder, "Quillarium.pdf").size(), 1u);
  EXPECT_TRUE(Leftovers(folder, "Quillarium.pdf")[0].starts_with(".Quillarium.pdf.ql_save_"));

  QPrinter printer(QPrinter::HighResolution);
  WritePdf(printer, file);
  {
    TPdfFileReplacement running(&printer);
    const std::string mine = printer.outputFileName().toStdString();
    plat::RemoveSaveLeftovers(file);  // another print of the same name ends meanwhile
    EXPECT_TRUE(std::filesystem::exists(mine)) << "the running print's file stays";
    PrintPages(printer);
    EXPECT_TRUE(running.Commit());
  }
  EXPECT_TRUE(Leftovers(folder, "Quillarium.pdf").empty());
}

// Without moved per-user files the PDF file goes among the documents, in a folder that
// exists: a fresh account without a documents folder writes it into the home folder.
TEST(QtPrinterSource, ThePdfFileGoesIntoAFolderThatExists) {
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const std::string savedQuill = std::getenv("QUILLARIUM_HOME") ? std::getenv("QUILLARIUM_HOME") : "";
  std::string home = quilltest::SubFolder("konto");
  home.pop_back();
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("QUILLARIUM_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string documents = home + "/Documents";
  QString fresh, withDocuments;
  // Where the PDF file target writes.
  auto pdfFile = [] {
    TQtPrinterSource source({}, [] { return QStringList{QString::fromLatin1(kPdfFileTarget)}; });
    source.UsePrinter(0);
    return source.Printer().outputFileName();
  };
  fresh = pdfFile();
  std::filesystem::create_directory(documents);
  withDocuments = pdfFile();
  ::setenv("HOME", savedHome.c_str(), 1);
  ::setenv("QUILLARIUM_HOME", savedQuill.c_str(), 1);
  EXPECT_EQ(fresh.toStdString(), home + "/Quillarium.pdf");
  EXPECT_EQ(withDocuments.toStdString(), documents + "/Quillarium.pdf");
}

}  // namespace
