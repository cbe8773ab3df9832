#include "core/gui/qtprinter.h"

#include <QPageLayout>
#include <QDir>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <cstdlib>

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

TQtPrinter::TQtPrinter(QPrinter& printer, std::function<QStringList()> names)
    : FQPrinter(printer), FNames(std::move(names)) {}

uint8_t TQtPrinter::Orientation() const {
  return FQPrinter.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

int32_t TQtPrinter::Index() const {
  const QString name = WritesPdfFile(FQPrinter) ? QString::fromLatin1(kPdfFileTarget) : FQPrinter.printerName();
  return static_cast<int32_t>(FNames().indexOf(name));
}

std::string TQtPrinter::Name() const {
  if (WritesPdfFile(FQPrinter)) return kPdfFileTarget;
  return plat::FromQString(FQPrinter.printerName());
}

int32_t TQtPrinter::ResolutionX() const { return FQPrinter.resolution(); }

int32_t TQtPrinter::PageWidth() const { return FQPrinter.pageLayout().paintRectPixels(FQPrinter.resolution()).width(); }

int32_t TQtPrinter::PageHeight() const {
  return FQPrinter.pageLayout().paintRectPixels(FQPrinter.resolution()).height();
}

TQtPrinterSource::TQtPrinterSource()
    : FNames(SystemPrinterNames),
      FRunner([](TPrintDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      FCurrent(FQPrinter, [this] { return FNames(); }) {
  // Beside the other per-user files when they are moved, else among the user's documents.
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home)
    FPdfFileName = QString::fromLocal8Bit(home);
  else
    FPdfFileName = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (FPdfFileName.isEmpty()) FPdfFileName = QDir::homePath();
  FPdfFileName += QStringLiteral("/Quillarium.pdf");
  QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (!defaultPrinter.isNull()) {
    FQPrinter.setPrinterName(defaultPrinter.printerName());
  } else if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    FQPrinter.setOutputFormat(QPrinter::PdfFormat);
    FQPrinter.setOutputFileName(FPdfFileName);
  }
}

bool TQtPrinterSource::UsePrinter(int index) {
  const QStringList names = FNames();
  if (index < 0 || index >= names.size()) return false;
  if (names[index] == QLatin1String(kPdfFileTarget)) {
    FQPrinter.setPrinterName(QString());
    FQPrinter.setOutputFormat(QPrinter::PdfFormat);
    FQPrinter.setOutputFileName(FPdfFileName);
  } else {
    FQPrinter.setOutputFormat(QPrinter::NativeFormat);
    FQPrinter.setPrinterName(names[index]);
  }
  return true;
}

void TQtPrinterSource::SetPdfFileName(const QString& path) {
  FPdfFileName = path;
  if (WritesPdfFile(FQPrinter)) FQPrinter.setOutputFileName(path);
}

TQtPrinterSource::~TQtPrinterSource() = default;

void TQtPrinterSource::SetPrinterNames(std::function<QStringList()> names) { FNames = std::move(names); }

void TQtPrinterSource::SetDialogRunner(std::function<bool(TPrintDialog&)> runner) { FRunner = std::move(runner); }

IPrinter* TQtPrinterSource::CurrentPrinter() { return FNames().isEmpty() ? nullptr : &FCurrent; }

TPrintDialog* TQtPrinterSource::CreatePrintDialog() {
  if (FMainWindow) return new TPrintDialog(&FQPrinter, FMainWindow);
  FOwnDialog = std::make_unique<TPrintDialog>(&FQPrinter);
  return FOwnDialog.get();
}

bool TQtPrinterSource::ExecutePrintDialog(TPrintDialog* dialog) {
  if (!dialog || FNames().isEmpty()) return false;
  return FRunner(*dialog);
}
