#pragma once
// The system's printers for the settings object: the application's current printer, its
// orientation and page, and the print dialog that changes it.

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/settings.h"
#include "platform/files.h"

class TQLLanguage;

class TPrintDialog : public QPrintDialog {
 public:
  using QPrintDialog::QPrintDialog;
};

// One QPrinter seen through the settings object's printer interface.
class TQtPrinter : public IPrinter {
 public:
  // printer: gives the QPrinter, made when first asked for; names: the system's printer
  // list, in its order.
  TQtPrinter(std::function<QPrinter&()> printer, std::function<QStringList()> names);
  uint8_t Orientation() const override;
  int32_t Index() const override;
  std::string Name() const override;  // Windows-1252
  int32_t ResolutionX() const override;
  int32_t PageWidth() const override;
  int32_t PageHeight() const override;
  QPrinter& QtPrinter() { return FQPrinter(); }

 private:
  std::function<QPrinter&()> FQPrinter;
  std::function<QStringList()> FNames;
};

// For the time of one print job, a printer that writes a PDF file writes it into a
// temporary file beside it; Commit, once the painter has ended, puts it in the file's
// place when it is whole (not empty, ending in the trailer's "%%EOF", flushed to the disk
// without error). Otherwise, and after a crash or an abort midway, the old file stays: the
// temporary file is removed here, or by the next print of the same name after a kill.
// Other printers are left alone.
class TPdfFileReplacement {
 public:
  explicit TPdfFileReplacement(QPrinter* printer);
  ~TPdfFileReplacement();
  TPdfFileReplacement(const TPdfFileReplacement&) = delete;
  TPdfFileReplacement& operator=(const TPdfFileReplacement&) = delete;
  // False when the file could not be replaced (logged); PdfFailureText tells the reader.
  bool Commit();
  // The PDF file the printer writes (native), empty for other printers.
  QString FileName() const { return FFileName; }

 private:
  QPrinter* FPrinter = nullptr;
  QString FFileName;
  std::unique_ptr<plat::TTemporaryBeside> FTemporary;
};

// The printer's printable page in its own pixels: the sheet less the edges it cannot print.
QSize PrintablePageSize(const QPrinter& printer);

// Whether a PDF file of that size and those last bytes is whole: the trailer's "%%EOF"
// closes it, followed at most by line ends and blanks.
bool PdfComplete(int64_t size, const std::string& tail);
// The reader's message for a PDF file that could not be written (the file's native path).
std::string PdfFailureText(const TQLLanguage* language, const QString& fileName);

// The printer list's entry that writes PDF files, offered when the system has no printer.
inline constexpr char kPdfFileTarget[] = "PDF-Datei";

// The system's printers, or the PDF file target alone when it has none.
QStringList SystemPrinterNames();

// Installed by the program with SetPrinterSource once the application object exists.
class TQtPrinterSource : public IPrinterSource {
 public:
  // The current printer starts as the system's default printer, made when first asked for:
  // a QPrinter loads the print support and its libraries.
  // runDialog shows the print dialog modally and tells whether it was accepted (the
  // dialog's own exec when none is given); printerNames gives the printer list, in its order.
  explicit TQtPrinterSource(std::function<bool(TPrintDialog&)> runDialog = {},
                            std::function<QStringList()> printerNames = SystemPrinterNames);
  ~TQtPrinterSource() override;

  // The print dialog's owner once there is a main window.
  void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

  // Null when no printer is installed.
  IPrinter* CurrentPrinter() override;
  TPrintDialog* CreatePrintDialog() override;
  // Without installed printers there is nothing to choose and the dialog is not shown.
  bool ExecutePrintDialog(TPrintDialog* dialog) override;

  QPrinter& Printer();
  // The printer list the source was made with.
  QStringList PrinterNames() const { return FNames(); }
  // Makes the printer of that place in the list the current one; false outside the list.
  bool UsePrinter(int index);

 private:
  QPointer<QWidget> FMainWindow;
  std::unique_ptr<QPrinter> FQPrinter;  // made by Printer()
  std::function<QStringList()> FNames;
  std::function<bool(TPrintDialog&)> FRunner;
  QString FPdfFileName;
  TQtPrinter FCurrent;
  std::unique_ptr<TPrintDialog> FOwnDialog;  // when there was no main window to own it
};
