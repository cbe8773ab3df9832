#include "core/gui/qtprinter.h"

#include <QPageLayout>
#include <QPrinterInfo>

#include "platform/text_qt.h"

namespace {

QStringList SystemPrinterNames() { return QPrinterInfo::availablePrinterNames(); }

}  // namespace

TQtPrinter::TQtPrinter(QPrinter& printer, std::function<QStringList()> names)
    : FQPrinter(printer), FNames(std::move(names)) {}

uint8_t TQtPrinter::Orientation() const {
  return FQPrinter.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
}

int32_t TQtPrinter::Index() const { return static_cast<int32_t>(FNames().indexOf(FQPrinter.printerName())); }

std::string TQtPrinter::Name() const { return plat::FromQString(FQPrinter.printerName()); }

int32_t TQtPrinter::ResolutionX() const { return FQPrinter.resolution(); }

int32_t TQtPrinter::PageWidth() const { return FQPrinter.pageLayout().paintRectPixels(FQPrinter.resolution()).width(); }

int32_t TQtPrinter::PageHeight() const {
  return FQPrinter.pageLayout().paintRectPixels(FQPrinter.resolution()).height();
}

TQtPrinterSource::TQtPrinterSource()
    : FNames(SystemPrinterNames),
      FRunner([](TPrintDialog& dialog) { return dialog.exec() == QDialog::Accepted; }),
      FCurrent(FQPrinter, [this] { return FNames(); }) {
  QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
  if (!defaultPrinter.isNull()) FQPrinter.setPrinterName(defaultPrinter.printerName());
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
