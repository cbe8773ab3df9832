/*
 * Puts Qt's printers behind the settings object's printer interface and protects an existing PDF
 * file while a new one is printed. TQtPrinterSource makes one QPrinter when it is first needed;
 * TQtPrinter reads it through a callback, so a change by the dialog or UsePrinter shows at the
 * next query. For a PDF job, TPdfFileReplacement is made before painting starts, Commit follows
 * once the painter has ended, and the destructor gives the printer its file name back.
 */
#include "core/gui/qtprinter.h"

#include <QPageLayout>
#include <QDir>
#include <QPrinterInfo>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "core/language.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text_qt.h"

namespace {

// The empty printer name is part of the test; UsePrinter leaves the printer in just this state for
// the PDF target.
bool WritesPdfFile(const QPrinter& printer) {
  return printer.outputFormat() == QPrinter::PdfFormat && printer.printerName().isEmpty();
}

}  // namespace

QStringList SystemPrinterNames() {
  QStringList names = QPrinterInfo::availablePrinterNames();
  if (names.isEmpty()) names.append(QString::fromLatin1(kPdfFileTarget));
  return names;
}

bool PdfComplete(int64_t size, const std::string& tail) {
  if (size <= 0) return false;
  size_t end = tail.size();
  while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r' || tail[end - 1] == ' ' || tail[end - 1] == '\t'))
    --end;
  // With the tail "%%EOF\r\n" the loop drops two characters and the last five match. A tail with
  // fewer than five characters left is refused.
  return end >= 5 && tail.compare(end - 5, 5, "%%EOF") == 0;
}

std::string PdfFailureText(const TQLLanguage* language, const QString& fileName) {
  return GetText(language, "PDFNOTWRITTEN",
                 "Die PDF-Datei %s konnte nicht geschrieben werden (Datentr\xE4ger voll oder nicht beschreibbar?). "
                 "Eine fr\xFChere Datei dieses Namens bleibt unver\xE4ndert.",
                 {plat::FromQString(fileName)});
}

// Leaves printers without a PDF file name alone. Make it before the painter begins, as QPrinter
// does not change its output file while printing. The printer must outlive this object.
TPdfFileReplacement::TPdfFileReplacement(QPrinter* printer) {
  if (!printer || printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty()) return;
  FFileName = printer->outputFileName();
  std::string error;
  auto temporary = std::make_unique<plat::TTemporaryBeside>(printer->outputFileName().toStdString(), &error);
  if (temporary->Path().empty()) {
    // Printed straight into the file, as without this.
    LogError("PDF file printed in place: " + error);
    // FPrinter stays null, so Commit reports success and the destructor changes nothing. FileName
    // still gives the target.
    return;
  }
  FPrinter = printer;
  FTemporary = std::move(temporary);
  printer->setOutputFileName(QString::fromStdString(FTemporary->Path()));
}

TPdfFileReplacement::~TPdfFileReplacement() {
  FTemporary.reset();
  // Without this the next job would print to the name of a temporary file that is gone.
  if (FPrinter) FPrinter->setOutputFileName(FFileName);
}

bool TPdfFileReplacement::Commit() {
  // True here means there is nothing to replace: another kind of printer, a file printed in place,
  // or a Commit already done.
  if (!FPrinter || !FTemporary) return true;
  std::string error;
  const bool replaced = FTemporary->Replace(
      [](int64_t size, const std::string& tail, std::string& why) {
        // Judges the finished temporary file by its size and last bytes; a refusal makes its
        // reason available for the log.
        if (PdfComplete(size, tail)) return true;
        why = size <= 0 ? "empty" : "no PDF trailer at its end";
        return false;
      },
      &error);
  FTemporary.reset();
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
  // A printer writing PDF has an empty name, so the list's own entry is looked up instead. A name
  // that is not in the list gives -1.
  const QString name = WritesPdfFile(printer) ? QString::fromLatin1(kPdfFileTarget) : printer.printerName();
  return static_cast<int32_t>(FNames().indexOf(name));
}

std::string TQtPrinter::Name() const {
  const QPrinter& printer = FQPrinter();
  if (WritesPdfFile(printer)) return kPdfFileTarget;
  return plat::FromQString(printer.printerName());
}

int32_t TQtPrinter::ResolutionX() const { return FQPrinter().resolution(); }

// Works on a copy of the layout, so the printer keeps its units. It takes off the smallest margins
// the printer allows, whereas PageWidth and PageHeight take off the margins currently set.
QSize PrintablePageSize(const QPrinter& printer) {
  QPageLayout layout = printer.pageLayout();
  const int res = printer.resolution();
  const QRect full = layout.fullRectPixels(res);
  layout.setUnits(QPageLayout::Point);
  const QMarginsF m = layout.minimumMargins();
  // A point is 1/72 inch. At 600 dpi a margin of 12 points is 12 * 600 / 72 = 100 pixels, so a
  // sheet 5000 pixels wide with that margin on both sides leaves 4800.
  auto px = [res](qreal points) { return static_cast<int>(std::lround(points * res / 72.0)); };
  return QSize(full.width() - px(m.left()) - px(m.right()), full.height() - px(m.top()) - px(m.bottom()));
}

int32_t TQtPrinter::PageWidth() const {
  const QPrinter& printer = FQPrinter();
  return printer.pageLayout().paintRectPixels(printer.resolution()).width();
}

int32_t TQtPrinter::PageHeight() const {
  const QPrinter& printer = FQPrinter();
  return printer.pageLayout().paintRectPixels(printer.resolution()).height();
}

// Empty callbacks are replaced by the defaults. FCurrent's callbacks hold this object's address
// and run later, so no QPrinter is made here.
TQtPrinterSource::TQtPrinterSource(std::function<bool(TPrintDialog&)> runDialog,
                                   std::function<QStringList()> printerNames)
    : FNames(printerNames ? std::move(printerNames) : SystemPrinterNames),
      FRunner(runDialog ? std::move(runDialog)
                        : [](TPrintDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      FCurrent([this]() -> QPrinter& { return Printer(); }, [this] { return FNames(); }) {
  // Beside the other per-user files when they are moved, else among the user's documents.
  // (A fresh account may have no documents folder: then the home folder.)
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home)
    FPdfFileName = QString::fromLocal8Bit(home);
  else
    FPdfFileName = QString::fromStdString(plat::UserDocumentsFolder());
  if (FPdfFileName.isEmpty()) FPdfFileName = QDir::homePath();
  FPdfFileName += QStringLiteral("/Quillarium.pdf");
}

// Takes the system's default printer, or PDF output when the system has no printers. With printers
// but no default, the QPrinter stays as it was constructed.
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
  // Nothing is changed for a place outside the list; with two entries, 0 and 1 are accepted.
  if (index < 0 || index >= names.size()) return false;
  QPrinter& printer = Printer();
  if (names[index] == QLatin1String(kPdfFileTarget)) {
    // The name must be empty for WritesPdfFile to recognise the PDF target, on which Index and
    // Name depend.
    printer.setPrinterName(QString());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(FPdfFileName);
  } else {
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(names[index]);
  }
  return true;
}

TQtPrinterSource::~TQtPrinterSource() = default;

// The result belongs to this source; callers must not free it.
IPrinter* TQtPrinterSource::CurrentPrinter() { return FNames().isEmpty() ? nullptr : &FCurrent; }

TPrintDialog* TQtPrinterSource::CreatePrintDialog() {
  // The main window owns this dialog as its parent. Without one the source keeps the dialog, and
  // the next call frees the one before. Either way it works on the shared QPrinter, so the
  // reader's choices take effect there.
  if (FMainWindow) return new TPrintDialog(&Printer(), FMainWindow);
  FOwnDialog = std::make_unique<TPrintDialog>(&Printer());
  return FOwnDialog.get();
}

bool TQtPrinterSource::ExecutePrintDialog(TPrintDialog* dialog) {
  if (!dialog || FNames().isEmpty()) return false;
  return FRunner(*dialog);
}
