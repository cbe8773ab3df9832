#pragma once
// The printer's canvas: while a document is open on the printer, a canvas that draws on its
// current page; outside a document, a canvas that measures only (Qt paints on a printer
// only inside a job, and nothing measured must reach paper).

#include <memory>

class QPainter;
class QPrinter;
class TCanvas;
class TPainterCanvas;

class TPrinterCanvas {
 public:
  // The printer is not owned; null gives no canvas at all.
  explicit TPrinterCanvas(QPrinter* printer);
  // A document still open is ended: the job is handed to the printer as far as it got.
  ~TPrinterCanvas();
  TPrinterCanvas(const TPrinterCanvas&) = delete;
  TPrinterCanvas& operator=(const TPrinterCanvas&) = delete;

  // Opens a document (a job) on the printer; false when the printer refuses it.
  bool BeginDoc();
  // The next page of the open document; the canvas keeps its font and colours.
  void NewPage();
  // Ends the open document; false when the printer reported an error.
  bool EndDoc();
  // Ends the open document and drops what was printed.
  void Abort();
  bool Printing() const;
  // The painter of the open document; null outside one.
  QPainter* Painter() const { return painter_.get(); }
  // The open document's canvas, else the measuring canvas; null without a printer.
  TCanvas* Canvas();

 private:
  QPrinter* printer_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<TPainterCanvas> canvas_;
  std::unique_ptr<TPainterCanvas> measuring_;
};
