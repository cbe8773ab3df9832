#pragma once
// The preview control (TPrintPreview): the page store of all printing. The print engine
// opens a document on it and draws every page onto a page canvas that records into a
// QPicture; the control keeps the pages, shows one at a time on a sheet of paper
// (TPaperPreview) with zoom and scrolling, and plays the stored pages to the printer.
// Lengths of the paper and its margins are in tenths of a millimetre (Units); the page
// canvas draws in those units.

#include <QPicture>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/canvas.h"

class QPainter;
class QPrinter;
class QScrollBar;
class TPainterCanvas;
class TPrinterCanvas;

enum class TUnits { mmPixel, mmLoMetric, mmHiMetric, mmLoEnglish, mmHiEnglish, mmTWIPS };
enum class TZoomState { zsZoomOther, zsZoomToWidth, zsZoomToHeight, zsZoomToFit };
enum class TPrinterOrientation { poPortrait, poLandscape };

// Raised to leave the page loop of printing.
class EAbortPrint : public std::runtime_error {
 public:
  EAbortPrint() : std::runtime_error("") {}
};

// Raised when a page canvas, or the picture it records into, cannot be made.
class EPageMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "Not enough memory to create a new page"; }
};

// value in from-units to to-units at the resolution (pixels per inch), through pixels, each
// step one rounded multiply-divide.
int32_t ConvertUnits(int32_t value, int32_t resolution, TUnits from, TUnits to);

// The sheet of paper drawn inside the preview. Sizes and margins in pixels.
class TPaperPreview : public QWidget {
 public:
  explicit TPaperPreview(QWidget* parent);

  using TPaperPaintEvent = std::function<void(TPaperPreview* sender, QPainter& painter, const QRect& pageRect)>;

  // The sheet's look. Each setter stores a changed value and asks for a paint; the control
  // never erases its background (its paint covers every pixel).
  QColor PaperColor() const { return paperColor_; }
  void SetPaperColor(const QColor& color);
  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& color);
  int BorderSize() const { return borderSize_; }
  void SetBorderSize(int size);
  QColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(const QColor& color);
  int ShadowSize() const { return shadowSize_; }
  void SetShadowSize(int size);
  // The page rectangle's size; writing sizes the control around it.
  int PaperWidth() const { return width() - 2 * borderSize_ - shadowSize_; }
  int PaperHeight() const { return height() - 2 * borderSize_ - shadowSize_; }
  void SetPaperWidth(int value);
  void SetPaperHeight(int value);
  // Clip margins inside the page rectangle while the page is drawn.
  void SetMargins(int left, int top, int right, int bottom);
  QRect PageRect() const;

  TPaperPaintEvent OnPaint;
  std::function<void()> OnResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QColor paperColor_ = Qt::white;
  QColor borderColor_ = Qt::black;
  int borderSize_ = 1;
  QColor shadowColor_;
  int shadowSize_ = 3;
  int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
};

class TPrintPreview : public QWidget {
 public:
  // printer: where pages print and whose sheet they match; not owned; null when the system
  // has no printer (every printer operation then warns and does nothing).
  TPrintPreview(QWidget* parent, QPrinter* printer);
  ~TPrintPreview() override;

  // --- Document side ----------------------------------------------------------------------
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  void Clear();
  // The open page canvas while recording; otherwise the printer's canvas (its page while
  // the pages print, a measuring canvas outside a job); null without a printer.
  TCanvas* GetCanvas();
  // The painter of the open page canvas, for what the canvas cannot say (turned text).
  QPainter* PagePainter() const { return pagePainter_.get(); }
  bool GetPrinting() const { return state_ == 1; }
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  // Page n from 1; null outside the stored pages.
  const QPicture* Page(int n) const;
  int CurrentPage() const { return currentPage_; }
  void SetCurrentPage(int n);
  // In paper units; the margins are raised to the printer's unprintable edges on the way.
  int32_t GetPrintableWidth();
  int32_t GetPrintableHeight();
  void Print();
  void PrintPages(int from, int to);
  // The PDF file (native path) the last print could not write, or could not replace in
  // whole; empty when it wrote it or printed elsewhere.
  const QString& FailedPdfFile() const { return failedPdfFile_; }
  // Plays page n into the rectangle of the painter (paper units scaled to it).
  void PlayPage(int n, QPainter& painter, const QRectF& target) const;
  void SetShowPageScrollBar(bool on);
  bool ShowPageScrollBar() const { return showPageScrollBar_; }

  // --- Properties -------------------------------------------------------------------------
  QPrinter* Printer() const { return printer_; }
  std::string PrintJobTitle;
  int32_t PaperWidth() const { return paperWidth_; }
  int32_t PaperHeight() const { return paperHeight_; }
  void SetPaperWidth(int32_t value);
  void SetPaperHeight(int32_t value);
  int32_t MarginLeft() const { return marginLeft_; }
  int32_t MarginRight() const { return marginRight_; }
  int32_t MarginTop() const { return marginTop_; }
  int32_t MarginBottom() const { return marginBottom_; }
  void SetMarginLeft(int32_t value) { marginLeft_ = std::max(value, minimumMargin_); }
  void SetMarginRight(int32_t value) { marginRight_ = std::max(value, minimumMargin_); }
  void SetMarginTop(int32_t value) { marginTop_ = std::max(value, minimumMargin_); }
  void SetMarginBottom(int32_t value) { marginBottom_ = std::max(value, minimumMargin_); }
  TPrinterOrientation Orientation() const { return orientation_; }
  void SetOrientation(TPrinterOrientation value);
  // Lengths are held in Units; a change converts the paper, the margins and the font.
  TUnits Units() const { return units_; }
  void SetUnits(TUnits value);
  // Pixels per inch for turning lengths into pixels (unless the printer's own are used).
  int32_t Resulotion() const { return resolution_; }
  void SetResulotion(int32_t value);
  bool UsePrinterRes() const { return usePrinterRes_; }
  void SetUsePrinterRes(bool value);
  int32_t Zoom() const { return zoom_; }
  void SetZoom(int32_t percent);
  TZoomState ZoomState() const { return zoomState_; }
  void SetZoomState(TZoomState value);
  std::string About() const { return "(About)"; }
  // The page in pixels at the resolution in use.
  QSize PageExtent() const { return extent_; }
  TPaperPreview* Paper() const { return paper_; }
  QScrollBar* VertScrollBar() const { return vbar_; }
  QScrollBar* PageScrollBar() const { return pagebar_; }
  // Recomputes the paper's place and size for the zoom (relayout).
  void UpdateZoom();

  std::function<void()> OnBeginDoc, OnEndDoc, OnNewPage, OnAbort, OnChange, OnBeforePrint, OnAfterPrint;
  std::function<void(int pageNum, int progress, bool& abortIt)> OnPrintProgress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The picture a new page records into; null when it cannot be made.
  virtual std::unique_ptr<QPicture> MakePagePicture() { return std::make_unique<QPicture>(); }

 private:
  bool HasPrinter(const char* what) const;
  void UpdateExtent();
  void OpenPageCanvas();
  // The recorded page, or none when dropped.
  void ClosePageCanvas(bool keep);
  void UpdatePageScrollBar();
  void PaintPaper(TPaperPreview* paper, QPainter& painter, const QRect& pageRect);
  void ArrangeChildren();
  // Offsets of the printer's unprintable edges in paper units: left, top, right, bottom.
  QMargins PrinterOffsets() const;

  QPrinter* printer_;
  QWidget* area_;
  TPaperPreview* paper_;
  QScrollBar* hbar_;
  QWidget* rightPanel_;
  QScrollBar* vbar_;
  QScrollBar* pagebar_;
  bool showPageScrollBar_ = true;
  std::vector<std::unique_ptr<QPicture>> pages_;
  std::unique_ptr<QPicture> pagePicture_;
  std::unique_ptr<QPainter> pagePainter_;
  std::unique_ptr<TPainterCanvas> pageCanvas_;
  std::unique_ptr<TPrinterCanvas> printerCanvas_;
  TUnits units_ = TUnits::mmLoMetric;
  int32_t resolution_ = 96;
  bool usePrinterRes_ = false;
  int32_t resX_ = 96, resY_ = 96;
  QSize extent_;
  int32_t minimumMargin_ = 60;
  bool abort_ = false;
  int32_t marginLeft_ = 70, marginRight_ = 70, marginTop_ = 70, marginBottom_ = 70;
  TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
  int currentPage_ = 0;
  int32_t paperWidth_ = 2100, paperHeight_ = 2970;
  int state_ = 0;
  QString failedPdfFile_;
  int32_t zoom_ = 100;
  TZoomState zoomState_ = TZoomState::zsZoomToFit;
  bool destroying_ = false;
};
