/*
 * Runs one print job at a time: BeginDoc starts a painter on the printer and lays a canvas over
 * it, NewPage acts only while that painter is active, and EndDoc or Abort takes both down again.
 */
#include "output/printercanvas.h"

#include <QPainter>
#include <QPrinter>

#include "platform/paintercanvas_qt.h"

TPrinterCanvas::TPrinterCanvas(QPrinter* printer) : printer_(printer) {}

TPrinterCanvas::~TPrinterCanvas() {
  if (Printing()) EndDoc();
}

bool TPrinterCanvas::BeginDoc() {
  if (!printer_) return false;
  if (Printing()) return true;
  // The members are set only after begin() succeeds, so a refused job leaves Printing() false.
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(printer_)) return false;
  painter_ = std::move(painter);
  canvas_ = std::make_unique<TPainterCanvas>(painter_.get());
  return true;
}

void TPrinterCanvas::NewPage() {
  if (Printing()) printer_->newPage();
}

bool TPrinterCanvas::EndDoc() {
  if (!Printing()) return false;
  // The canvas was built on the painter's raw pointer, so it goes first.
  canvas_.reset();
  const bool ended = painter_->end() && printer_->printerState() != QPrinter::Error;
  painter_.reset();
  return ended;
}

void TPrinterCanvas::Abort() {
  if (!Printing()) return;
  printer_->abort();
  canvas_.reset();
  if (painter_->isActive()) painter_->end();
  painter_.reset();
}

bool TPrinterCanvas::Printing() const { return painter_ && painter_->isActive(); }

TCanvas* TPrinterCanvas::Canvas() {
  if (!printer_) return nullptr;
  if (Printing()) return canvas_.get();
  if (!measuring_) measuring_ = std::make_unique<TPainterCanvas>();
  return measuring_.get();
}
