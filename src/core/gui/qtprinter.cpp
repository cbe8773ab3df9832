#include "core/gui/qtprinter.h"

#include <QPageLayout>
#include <QDir>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <unistd.h>

#include "core/logging.h"
#include "platform/files.h"
#include "platform/text_qt.h"

namespace {

QStringList SystemPrinterNames() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  if (names.isEmpty()) names.append(QString::fromLatin1(kPdfFileTarget));
  return names;
}

bool WritesPdfFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && printer.printerName().isEmpty();
}

}  // namespace

TPdfFileReplacement::TPdfFileReplacement(QPrinter* printer) {
  if (!printer || printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) return;
  std::string error;
  FTemporary = plat::CreateTemporaryBeside(printer->outputFileName().toStdString(), &error);
  if (FTemporary.empty()) {
    // Printed straight into the file, as without this.
    LogError("PDF file printed in place: " + error);
    return;
  }
  FPrinter = printer;
  FFileName = printer->outputFileName();
  printer->setOutputFileName(QString::fromStdString(FTemporary));
}

TPdfFileReplacement::~TPdfFileReplacement() {
  if (!FPrinter) return;
  if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
  FPrinter->setOutputFileName(FFileName);
}

bool TPdfFileReplacement::Commit() {
  if (!FPrinter || FTemporary.empty()) return true;
  std::string error;
  const bool replaced = plat::ReplaceFileWith(FTemporary, FFileName.toStdString(), &error);
  FTemporary.clear();
  if (!replaced) LogError("Cannot write the PDF file: " + error);
  return replaced;
}

TQtPrinter::TQtPrinter(std::function<QPrinter&()> printer, std::function<QStringList()> names)
    : FQPrinter(std::move(printer)), FNames(std::move(names)) {}

uint8_t TQtPrinter::Orientation() const {
  return FQPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

int32_t TQtPrinter::Index() const {
  const QPrinter& printer = FQPrinter();
  const QString name = WritesPdfFile(printer) ? QString::fromLatin1(kPdfFileTarget) : printer.printerName();
  return static_cast<int32_t>(FNames().indexOf(name));
}

std::string TQtPrinter::Name() const {
  const QPrinter& printer = FQPrinter();
  if (WritesPdfFile(printer)) return kPdfFileTarget;
  return plat::FromQString(printer.printerName());
}

int32_t TQtPrinter::ResolutionX() const { return FQPrinter().resolution(); }

int32_t TQtPrinter::PageWidth() const {
  const QPrinter& printer = FQPrinter();
  return printer.pageLayout().paintRectPixels(printer.resolution()).width();
}

int32_t TQtPrinter::PageHeight() const {
  const QPrinter& printer = FQPrinter();
  return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

TQtPrinterSource::TQtPrinterSource(std::function<bool(TPrintDialog&)> runDialog)
    : FNames(SystemPrinterNames),
      FRunner(runDialog ? std::move(runDialog)
                        : [](TPrintDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      FCurrent([this]() -> QPrinter& { return Printer(); }, [this] { return FNames(); }) {
  // Beside the other per-user files when they are moved, else among the user's documents.
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home)
    FPdfFileName = QString::fromLocal8Bit(home);
  else
    FPdfFileName = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (FPdfFileName.isEmpty()) FPdfFileName = QDir::homePath();
  FPdfFileName += QStringLiteral("/Quillarium.pdf");
}

QPrinter& TQtPrinterSource::Printer() {
  if (FQPrinter) return *FQPrinter;
  FQPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (!defaultPrinter.isNull()) {
    FQPrinter->setPrinterName(defaultPrinter.printerName());
  } else if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    FQPrinter->setOutputFormat(QPrinter::PdfFormat);
    FQPrinter->setOutputFileName(FPdfFileName);
  }
  return *FQPrinter;
}

bool TQtPrinterSource::UsePrinter(int index) {
  const QStringList names = FNames();
  if (index < 0 || index >= names.size()) return false;
  QPrinter& printer = Printer();
  if (names[index] == QLatin1String(kPdfFileTarget)) {
    printer.setPrinterName(QString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FPdfFileName);
  } else {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(names[index]);
  }
  return true;
}

void TQtPrinterSource::SetPdfFileName(const QString& path) {
  FPdfFileName = path;
  if (FQPrinter && WritesPdfFile(*FQPrinter)) FQPrinter->setOutputFileName(path);
}

TQtPrinterSource::~TQtPrinterSource() = default;

void TQtPrinterSource::SetPrinterNames(std::function<QStringList()> names) { FNames = std::move(names); }

IPrinter* TQtPrinterSource::CurrentPrinter() { return FNames().isEmpty() ? nullptr : &FCurrent; }

TPrintDialog* TQtPrinterSource::CreatePrintDialog() {
  if (FMainWindow) return new TPrintDialog(&Printer(), FMainWindow);
  FOwnDialog = std::make_unique<TPrintDialog>(&Printer());
  return FOwnDialog.get();
}

bool TQtPrinterSource::ExecutePrintDialog(TPrintDialog* dialog) {
  if (!dialog || FNames().isEmpty()) return false;
  return FRunner(*dialog);
}
