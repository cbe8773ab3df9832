// The preview control: page store, sheet of paper, zoom, scrolling and printing.

#include "output/printpreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <cmath>
#include <typeinfo>

#include "core/gui/qtprinter.h"
#include "core/logging.h"
#include "output/printercanvas.h"
#include "platform/paintercanvas_qt.h"
#include "platform/text_qt.h"

namespace {

// Free pixels kept around the paper inside area_; the scroll ranges in UpdateZoom include them on
// both sides.
constexpr int kGutter = 6;
constexpr char kNoPrinter[] = "ACHTUNG: Kein Drucker istalliert!";

// Pixels have no fixed number per inch; ConvertUnits handles mmPixel itself and does not ask for
// it here.
int32_t UnitsPerInch(TUnits units) {
  switch (units) {
    case TUnits::mmLoMetric: return 254;
    case TUnits::mmHiMetric: return 2540;
    case TUnits::mmLoEnglish: return 100;
    case TUnits::mmHiEnglish: return 1000;
    case TUnits::mmTWIPS: return 1440;
    default: return 1;
  }
}

// Computes a * b / c in double, so the product cannot overflow an integer, and rounds to the
// nearest whole number. A zero divisor gives 0.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  return static_cast<int32_t>(std::llround(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c)));
}

}  // namespace

// Converts in two steps with whole pixels in between, so the resolution matters even from one
// metric unit to another. 2100 mmLoMetric at 96 dpi is 2100 * 96 / 254 = 793.7, rounded to 794
// pixels; in mmTWIPS that becomes 794 * 1440 / 96 = 11910.
int32_t ConvertUnits(int32_t value, int32_t resolution, TUnits from, TUnits to) {
  const int32_t pixels = from == TUnits::mmPixel ? value : MulDiv(value, resolution, UnitsPerInch(from));
  return to == TUnits::mmPixel ? pixels : MulDiv(pixels, UnitsPerInch(to), resolution);
}

// --- TPaperPreview ---------------------------------------------------------------------------

TPaperPreview::TPaperPreview(QWidget* parent) : QWidget(parent) {
  shadowColor_ = palette().color(QPalette::Dark);
  setAttribute(Qt::WA_OpaquePaintEvent);  // never erased: the paint covers everything
  SetPaperWidth(105);
  SetPaperHeight(148);
}

void TPaperPreview::SetPaperColor(const QColor& color) {
  if (color != paperColor_) paperColor_ = color, update();
}
void TPaperPreview::SetBorderColor(const QColor& color) {
  if (color != borderColor_) borderColor_ = color, update();
}
// Only repaints: the widget keeps its size, so a thicker border takes its room from PageRect.
void TPaperPreview::SetBorderSize(int size) {
  if (size != borderSize_) borderSize_ = size, update();
}
void TPaperPreview::SetShadowColor(const QColor& color) {
  if (color != shadowColor_) shadowColor_ = color, update();
}
void TPaperPreview::SetShadowSize(int size) {
  if (size != shadowSize_) shadowSize_ = size, update();
}

// The widget holds the paper, a border on both sides and one shadow strip, so setting the paper's
// size resizes the widget. With a border of 1 and a shadow of 3, a paper width of 105 makes it 110
// wide.
void TPaperPreview::SetPaperWidth(int value) {
  if (value != PaperWidth()) resize(value + 2 * borderSize_ + shadowSize_, height());
}
void TPaperPreview::SetPaperHeight(int value) {
  if (value != PaperHeight()) resize(width(), value + 2 * borderSize_ + shadowSize_);
}
void TPaperPreview::SetMargins(int left, int top, int right, int bottom) {
  if (left == marginLeft_ && top == marginTop_ && right == marginRight_ && bottom == marginBottom_) return;
  marginLeft_ = left, marginTop_ = top, marginRight_ = right, marginBottom_ = bottom;
  update();
}

// A QRect made from two corner points includes both, hence the - 1. In a widget 110 wide with
// border 1 and shadow 3, x runs from 1 to 105, which is 105 pixels.
QRect TPaperPreview::PageRect() const {
  return QRect(QPoint(borderSize_, borderSize_),
               QPoint(width() - shadowSize_ - borderSize_ - 1, height() - shadowSize_ - borderSize_ - 1));
}

void TPaperPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height(), s = shadowSize_;
  if (borderSize_ > 0) {
    QPen pen(borderColor_, borderSize_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on the outline it draws, so an inset of half its width keeps the stroke
    // inside the widget and flush with the page.
    const qreal inset = borderSize_ / 2.0;
    painter.drawRect(QRectF(inset, inset, w - s - borderSize_, h - s - borderSize_));
  }
  if (s > 0) {
    painter.fillRect(QRect(QPoint(w - s, s), QPoint(w - 1, h - 1)), shadowColor_);
    painter.fillRect(QRect(QPoint(s, h - s), QPoint(w - 1, h - 1)), shadowColor_);
    // The shadow is shifted by its own size, which leaves two corner squares uncovered. Qt does
    // not erase an opaque widget, so they are filled with the parent's background to look
    // transparent.
    const QColor own = parentWidget() ? parentWidget()->palette().color(QPalette::Window) : palette().color(QPalette::Window);
    painter.fillRect(QRect(w - s, 0, s, s), own);
    painter.fillRect(QRect(0, h - s, s, s), own);
  }
  const QRect page = PageRect();
  painter.fillRect(page, paperColor_);
  if (OnPaint) {
    painter.save();
    // The handler gets the whole page as its rectangle but can draw only inside the margins: they
    // cut the picture off and do not shrink it.
    painter.setClipRect(page.adjusted(marginLeft_, marginTop_, -marginRight_, -marginBottom_));
    // Exceptions must not pass through Qt's event dispatch. One caught here is logged, and
    // restore() below still removes the clip.
    try {
      OnPaint(this, painter, page);
    } catch (const std::exception& e) {
      LogError(std::string("Paper paint: ") + e.what());
    }
    painter.restore();
  }
}

void TPaperPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize();
}

// --- TPrintPreview ---------------------------------------------------------------------------

TPrintPreview::TPrintPreview(QWidget* parent, QPrinter* printer)
    : QWidget(parent), printer_(printer), printerCanvas_(std::make_unique<TPrinterCanvas>(printer)) {
  setFocusPolicy(Qt::StrongFocus);
  setFont(QFont(QStringLiteral("Arial"), 20));
  area_ = new QWidget(this);
  area_->setAutoFillBackground(false);
  paper_ = new TPaperPreview(area_);
  paper_->hide();
  // The sheet paints itself first and then calls back, so PaintPaper plays the current page onto
  // paper that is already filled and clipped.
  paper_->OnPaint = [this](TPaperPreview* paper, QPainter& painter, const QRect& rect) {
    PaintPaper(paper, painter, rect);
  };
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  hbar_->setSingleStep(8);
  rightPanel_ = new QWidget(this);
  vbar_ = new QScrollBar(Qt::Vertical, rightPanel_);
  vbar_->setSingleStep(8);
  pagebar_ = new QScrollBar(Qt::Vertical, rightPanel_);
  pagebar_->setSingleStep(1);
  pagebar_->setMinimum(0);
  pagebar_->hide();
  hbar_->hide();
  vbar_->hide();
  // Scrolling moves the paper widget inside area_: value 0 puts it at the gutter, higher values
  // push it out to the left or top.
  QObject::connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { paper_->move(kGutter - v, paper_->y()); });
  QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { paper_->move(paper_->x(), kGutter - v); });
  QObject::connect(pagebar_, &QScrollBar::valueChanged, this, [this](int v) { SetCurrentPage(v); });

  if (printer_) {
    QPageLayout layout = printer_->pageLayout();
    // Tenths of a millimetre: upright A4 gives 2100 by 2970. fullRect already follows the
    // orientation, so nothing is swapped here as SetOrientation does.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    paperWidth_ = static_cast<int32_t>(std::lround(full.width() * 10));
    paperHeight_ = static_cast<int32_t>(std::lround(full.height() * 10));
    if (layout.orientation() == QPageLayout::Landscape) orientation_ = TPrinterOrientation::poLandscape;
  }
  UpdateExtent();
}

TPrintPreview::~TPrintPreview() {
  // Makes Clear return before it touches child widgets or calls OnChange on an owner that may be
  // going away as well.
  destroying_ = true;
  Clear();
}

bool TPrintPreview::HasPrinter(const char*) const {
  if (printer_) return true;
  LogWarning(kNoPrinter);
  return false;
}

void TPrintPreview::UpdateExtent() {
  resX_ = resY_ = resolution_;
  // state_ is 0 when idle, 1 while a document is being recorded and 2 while PrintPages runs.
  // During printing the extent stays at the preview's own resolution.
  if (usePrinterRes_ && printer_ && state_ != 2) resX_ = resY_ = printer_->resolution();
  extent_ = QSize(ConvertUnits(paperWidth_, resX_, units_, TUnits::mmPixel),
                  ConvertUnits(paperHeight_, resY_, units_, TUnits::mmPixel));
}

void TPrintPreview::OpenPageCanvas() {
  // Without a printer no picture is opened, so ClosePageCanvas has nothing to store and the
  // document stays without pages.
  if (!HasPrinter("page")) return;
  // The page's extent is the printer's printable page at 96 dpi.
  const int res = std::max(1, printer_->resolution());
  const QSize printable = PrintablePageSize(*printer_);
  extent_ = QSize(MulDiv(printable.width(), 96, res), MulDiv(printable.height(), 96, res));
  pagePicture_ = MakePagePicture();
  if (!pagePicture_) throw EPageMemory();
  pagePainter_ = std::make_unique<QPainter>();
  // Both members are reset before the throw, so a later ClosePageCanvas does not store a picture
  // that was never recorded.
  if (!pagePainter_->begin(pagePicture_.get())) {
    pagePainter_.reset();
    pagePicture_.reset();
    throw EPageMemory();
  }
  pageCanvas_ = std::make_unique<TPainterCanvas>(pagePainter_.get());
  // Every page starts with a copy of the control's font.
  TCanvasFont font;
  font.Name = plat::FromQString(this->font().family());
  font.Size = this->font().pointSize();
  pageCanvas_->SetFont(font);
}

void TPrintPreview::ClosePageCanvas(bool keep) {
  if (!pagePicture_) return;
  // Taken down from the top: the canvas uses the painter and the painter writes to the picture.
  // The recording is complete only after end(), so the page is stored after that.
  pageCanvas_.reset();
  if (pagePainter_) pagePainter_->end();
  pagePainter_.reset();
  if (keep) pages_.push_back(std::move(pagePicture_));
  pagePicture_.reset();
}

void TPrintPreview::UpdatePageScrollBar() {
  const int count = GetPageCount();
  // Without the blocker, setting range and value would call SetCurrentPage through valueChanged
  // while the page count is still being updated.
  const QSignalBlocker block(pagebar_);
  pagebar_->setMaximum(count);
  const bool visible = showPageScrollBar_ && count > 1;
  pagebar_->setMinimum(visible ? 1 : 0);
  pagebar_->setVisible(visible);
  pagebar_->setValue(currentPage_);
  ArrangeChildren();
}

void TPrintPreview::BeginDoc() {
  if (state_ == 1) return;
  // Clear sets state_ back to 0, so it has to run before state_ becomes 1.
  Clear();
  UpdateExtent();
  state_ = 1;
  // No page canvas exists yet, so GetCanvas gives this handler the printer's canvas, for
  // measuring. OnNewPage comes after OpenPageCanvas and can already draw on the page.
  if (OnBeginDoc) OnBeginDoc();
  OpenPageCanvas();
  if (OnNewPage) OnNewPage();
}

void TPrintPreview::NewPage() {
  if (state_ != 1) return;
  ClosePageCanvas(true);
  // The first finished page is shown at once, while the later ones are still being recorded.
  if (currentPage_ == 0 && !pages_.empty()) {
    currentPage_ = 1;
    paper_->show();
    paper_->update();
  }
  UpdatePageScrollBar();
  if (OnChange) OnChange();
  OpenPageCanvas();
  if (OnNewPage) OnNewPage();
}

void TPrintPreview::EndDoc() {
  if (state_ != 1) return;
  ClosePageCanvas(true);
  if (currentPage_ < 1 && !pages_.empty()) currentPage_ = 1;
  UpdatePageScrollBar();
  paper_->setVisible(!pages_.empty());
  paper_->update();
  // Set before the callbacks, so a handler of OnChange or OnEndDoc can already call PrintPages,
  // which refuses any state but 0.
  state_ = 0;
  UpdateZoom();
  if (OnChange) OnChange();
  if (OnEndDoc) OnEndDoc();
}

void TPrintPreview::Abort() {
  if (!HasPrinter("abort")) return;
  // PrintPages polls this flag between pages. While recording, Clear resets it again; when idle it
  // stays set until the next PrintPages or Clear.
  abort_ = true;
  if (state_ == 1) {
    // Called while the page canvas is still open; the page in progress and the finished ones are
    // dropped afterwards.
    if (OnAbort) OnAbort();
    ClosePageCanvas(false);
    Clear();
  } else if (state_ == 2 && printer_->printerState() == QPrinter::Active) {
    printer_->abort();
  }
}

void TPrintPreview::Clear() {
  // An unfinished page is discarded, not stored. This also ends its painter before the picture is
  // destroyed.
  ClosePageCanvas(false);
  pages_.clear();
  state_ = 0;
  currentPage_ = 0;
  abort_ = false;
  if (destroying_) return;
  paper_->hide();
  UpdatePageScrollBar();
  if (OnChange) OnChange();
}

TCanvas* TPrintPreview::GetCanvas() {
  if (state_ == 1 && pageCanvas_) return pageCanvas_.get();
  if (!HasPrinter("canvas")) return nullptr;
  return printerCanvas_->Canvas();
}

// Pages count from 1; any other number gives null. The picture still belongs to pages_ and is gone
// after Clear.
const QPicture* TPrintPreview::Page(int n) const {
  return n >= 1 && n <= GetPageCount() ? pages_[static_cast<size_t>(n - 1)].get() : nullptr;
}

void TPrintPreview::SetCurrentPage(int n) {
  if (pages_.empty()) return;
  // Clamping lets the page keys ask for one page too far: page 0 becomes 1, which then equals the
  // current page and changes nothing.
  n = std::clamp(n, 1, GetPageCount());
  if (n == currentPage_) return;
  currentPage_ = n;
  {
    // The page may have been chosen by key or by code, so the bar follows it, without reporting
    // the change back here.
    const QSignalBlocker block(pagebar_);
    pagebar_->setValue(n);
  }
  paper_->update();
  if (OnChange) OnChange();
}

// The printer's unprintable edges in tenths of a millimetre, so 4.23 mm becomes 42. printer_ must
// not be null; the callers check it first.
QMargins TPrintPreview::PrinterOffsets() const {
  QPageLayout layout = printer_->pageLayout();
  layout.setUnits(QPageLayout::Millimeter);
  const QMarginsF m = layout.minimumMargins();
  auto tenths = [](qreal mm) { return static_cast<int>(std::lround(mm * 10)); };
  return QMargins(tenths(m.left()), tenths(m.top()), tenths(m.right()), tenths(m.bottom()));
}

int32_t TPrintPreview::GetPrintableWidth() {
  if (!HasPrinter("width")) return 0;
  const QMargins off = PrinterOffsets();
  // This getter also writes: margins smaller than the printer's unprintable edge are raised to it
  // and stay raised.
  marginLeft_ = std::max(marginLeft_, off.left());
  marginRight_ = std::max(marginRight_, off.right());
  return paperWidth_ - marginLeft_ - marginRight_ - off.left();
}

int32_t TPrintPreview::GetPrintableHeight() {
  if (!HasPrinter("height")) return 0;
  const QMargins off = PrinterOffsets();
  // Raises the top and bottom margins in the same lasting way.
  marginTop_ = std::max(marginTop_, off.top());
  marginBottom_ = std::max(marginBottom_, off.bottom());
  return paperHeight_ - marginTop_ - marginBottom_ - off.top();
}

void TPrintPreview::Print() {
  if (!HasPrinter("print")) return;
  if (!pages_.empty()) PrintPages(1, GetPageCount());
}

void TPrintPreview::PlayPage(int n, QPainter& painter, const QRectF& target) const {
  const QPicture* page = Page(n);
  if (!page || paperWidth_ <= 0 || paperHeight_ <= 0) return;
  painter.save();
  painter.translate(target.topLeft());
  // A picture plays scaled by the target's resolution over its own: take that back out.
  const QPaintDevice* device = painter.device();
  const qreal fx = device && device->logicalDpiX() > 0 ? qreal(page->logicalDpiX()) / device->logicalDpiX() : 1;
  const qreal fy = device && device->logicalDpiY() > 0 ? qreal(page->logicalDpiY()) / device->logicalDpiY() : 1;
  // Pages are recorded in paper units, so the target's size over the paper's size is the real
  // scale. For 2100 units on 4960 pixels that is 2.362; with a 96 dpi picture on a 600 dpi device
  // fx is 0.16, which cancels the 6.25 that drawPicture applies itself.
  painter.scale(target.width() / paperWidth_ * fx, target.height() / paperHeight_ * fy);
  painter.drawPicture(0, 0, *page);
  painter.restore();
}

void TPrintPreview::PrintPages(int from, int to) {
  if (state_ != 0) return;
  if (!HasPrinter("print")) return;
  from = std::clamp(from, 1, std::max(1, GetPageCount()));
  to = std::clamp(to, 1, GetPageCount());
  if (to < from || pages_.empty()) return;
  // Blocks a second PrintPages started from a callback or from processEvents, and makes Abort act
  // on the printer.
  state_ = 2;
  abort_ = false;
  printer_->setPageOrientation(orientation_ == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait);
  // The pages hold paper coordinates: the sheet's corner is their origin.
  printer_->setFullPage(true);
  printer_->setDocName(plat::ToQString(PrintJobTitle));
  if (OnBeforePrint) OnBeforePrint();
  failedPdfFile_.clear();
  TPdfFileReplacement pdfFile(printer_);
  const QString pdfName = pdfFile.FileName();
  try {
    // A refused job leaves through the std::exception handler below, so the closing steps after it
    // still run.
    if (!printerCanvas_->BeginDoc()) {
      failedPdfFile_ = pdfName;
      throw std::runtime_error("the printer refused the job");
    }
    QPainter& painter = *printerCanvas_->Painter();
    // The whole sheet in printer pixels, to match setFullPage above; each page is scaled to this
    // rectangle.
    const QRect full = printer_->pageLayout().fullRectPixels(printer_->resolution());
    const QRectF target(0, 0, full.width(), full.height());
    for (int n = from; n <= to; ++n) {
      if (OnPrintProgress) {
        bool abortIt = false;
        // Progress counts the page about to be played: for pages 2 to 5 it reports 25, 50, 75 and
        // 100, the last before page 5 is drawn.
        OnPrintProgress(n, (n - from + 1) * 100 / (to - from + 1), abortIt);
        if (abortIt) abort_ = true;
      }
      // Lets a click on a cancel button reach Abort, so the flag is tested after this call and
      // before the page is played.
      QCoreApplication::processEvents();
      if (abort_ || printer_->printerState() == QPrinter::Aborted) throw EAbortPrint();
      PlayPage(n, painter, target);
      // Only between pages, otherwise the job would end with a blank sheet.
      if (n < to) printerCanvas_->NewPage();
    }
    const bool ended = printerCanvas_->EndDoc();
    // Commit is tried only when the job ended without an error; failure of either one records the
    // file name.
    if (!ended || !pdfFile.Commit()) failedPdfFile_ = pdfName;
  } catch (const EAbortPrint&) {
    LogDebug("EAbortPrint:");
    printerCanvas_->EndDoc();
  } catch (const std::exception& e) {
    LogDebug(std::string(typeid(e).name()) + ":" + e.what());
    printerCanvas_->EndDoc();
  }
  // Reached after success, an abort and a caught error alike, so OnAfterPrint follows and state_
  // returns to 0.
  if (OnAfterPrint) OnAfterPrint();
  printer_->setDocName(QString());
  state_ = 0;
}

void TPrintPreview::SetShowPageScrollBar(bool on) {
  showPageScrollBar_ = on;
  UpdatePageScrollBar();
}

void TPrintPreview::SetPaperWidth(int32_t value) {
  if (value == paperWidth_) return;
  paperWidth_ = value;
  // The extent has to come first, since UpdateZoom derives the sheet's size from it.
  UpdateExtent();
  UpdateZoom();
}

void TPrintPreview::SetPaperHeight(int32_t value) {
  if (value == paperHeight_) return;
  paperHeight_ = value;
  UpdateExtent();
  UpdateZoom();
}

void TPrintPreview::SetOrientation(TPrinterOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // Width and height change places, and the margins go with them: left with top, right with
  // bottom. The printer itself is turned only in PrintPages.
  std::swap(paperWidth_, paperHeight_);
  std::swap(marginLeft_, marginTop_);
  std::swap(marginRight_, marginBottom_);
  UpdateExtent();
  UpdateZoom();
}

void TPrintPreview::SetUnits(TUnits value) {
  if (value == units_) return;
  // Both helpers read the old units_, so units_ may be assigned only after the last conversion.
  auto h = [&](int32_t& x) { x = ConvertUnits(x, resX_, units_, value); };
  auto v = [&](int32_t& y) { y = ConvertUnits(y, resY_, units_, value); };
  h(minimumMargin_);
  h(marginLeft_), h(marginRight_), v(marginTop_), v(marginBottom_);
  h(paperWidth_), v(paperHeight_);
  QFont own = font();
  // The font size counts in paper units as well; the lower bound of 1 is needed because Qt rejects
  // point sizes of 0 or less.
  own.setPointSize(std::max(1, ConvertUnits(own.pointSize(), resY_, units_, value)));
  setFont(own);
  if (pageCanvas_) {
    // The page canvas draws in paper units, so its font and pen follow them.
    pageCanvas_->SetFontSize(ConvertUnits(pageCanvas_->Font().Size, resY_, units_, value));
    pageCanvas_->SetPenWidth(ConvertUnits(pageCanvas_->PenWidth(), resX_, units_, value));
  }
  units_ = value;
  UpdateExtent();
  UpdateZoom();
}

void TPrintPreview::SetResulotion(int32_t value) {
  // Not a resolution: no length could be turned into pixels by it.
  if (value == resolution_ || value <= 0) return;
  resolution_ = value;
  if (!usePrinterRes_) UpdateExtent();
}

void TPrintPreview::SetUsePrinterRes(bool value) {
  if (value == usePrinterRes_) return;
  usePrinterRes_ = value;
  UpdateExtent();
}

void TPrintPreview::SetZoom(int32_t percent) {
  // The same percentage still counts as a change after one of the fitting modes, because it
  // switches back to a fixed zoom.
  if (percent == zoom_ && zoomState_ == TZoomState::zsZoomOther) return;
  zoom_ = percent;
  zoomState_ = TZoomState::zsZoomOther;
  UpdateZoom();
}

void TPrintPreview::SetZoomState(TZoomState value) {
  if (value == zoomState_) return;
  zoomState_ = value;
  UpdateZoom();
}

void TPrintPreview::ArrangeChildren() {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // isHidden() reflects what was set on the bar itself; isVisible() would be false as long as the
  // preview is not on screen, and the layout would leave the bars out.
  const bool right = !vbar_->isHidden() || !pagebar_->isHidden();
  const int w = width() - (right ? bar : 0);
  const int h = height() - (!hbar_->isHidden() ? bar : 0);
  area_->setGeometry(0, 0, std::max(w, 0), std::max(h, 0));
  hbar_->setGeometry(0, h, std::max(w, 0), bar);
  rightPanel_->setGeometry(w, 0, bar, std::max(h, 0));
  rightPanel_->setVisible(right);
  // The page bar takes a square at the bottom of the right panel, and the vertical bar gets the
  // height above it.
  const int pageBarHeight = !pagebar_->isHidden() ? 2 * bar : 0;
  vbar_->setGeometry(0, 0, bar, std::max(h - pageBarHeight, 0));
  pagebar_->setGeometry(0, h - pageBarHeight, bar, pageBarHeight);
  hbar_->setPageStep(std::max(area_->width(), 1));
  vbar_->setPageStep(std::max(area_->height(), 1));
}

void TPrintPreview::UpdateZoom() {
  // Showing a bar narrows the area: a second round settles it.
  for (int round = 0; round < 2; ++round) {
    ArrangeChildren();
    const bool hadH = !hbar_->isHidden(), hadV = !vbar_->isHidden();
    // The paper is placed by move() below; blocked signals keep the range and value changes from
    // moving it in between.
    const QSignalBlocker bh(hbar_), bv(vbar_);
    hbar_->setRange(0, 0);
    vbar_->setRange(0, 0);
    const int areaW = area_->width(), areaH = area_->height();
    const int ew = std::max(extent_.width(), 1), eh = std::max(extent_.height(), 1);
    const int screen = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Fits the whole widget, border and shadow included, between the gutters, then derives the
    // paper's height from its width by the page's proportions.
    auto fitWidth = [&] {
      paper_->resize(std::max(areaW - 2 * kGutter, 1), paper_->height());
      paper_->SetPaperHeight(static_cast<int>(static_cast<int64_t>(paper_->PaperWidth()) * eh / ew));
    };
    int clipL = 0, clipT = 0, clipR = 0, clipB = 0;
    switch (zoomState_) {
      case TZoomState::zsZoomOther: {
        // Extent over its resolution is inches, times screen dpi and zoom. 794 pixels at 96 dpi
        // with 50 percent on a 96 dpi screen give 794 * 96 * 50 / 9600 = 397. The 64-bit product
        // avoids overflow.
        paper_->SetPaperWidth(static_cast<int>(static_cast<int64_t>(ew) * screen * zoom_ / (int64_t{resX_} * 100)));
        paper_->SetPaperHeight(static_cast<int>(static_cast<int64_t>(eh) * screen * zoom_ / (int64_t{resY_} * 100)));
        // Margins in paper units at the zoomed screen resolution.
        const int32_t res = std::max(1, screen * zoom_ / 100);
        clipL = ConvertUnits(marginLeft_, res, units_, TUnits::mmPixel);
        clipT = ConvertUnits(marginTop_, res, units_, TUnits::mmPixel);
        clipR = ConvertUnits(marginRight_, res, units_, TUnits::mmPixel);
        clipB = ConvertUnits(marginBottom_, res, units_, TUnits::mmPixel);
        break;
      }
      case TZoomState::zsZoomToWidth: fitWidth(); break;
      case TZoomState::zsZoomToHeight:
        paper_->resize(paper_->width(), std::max(areaH - 2 * kGutter, 1));
        paper_->SetPaperWidth(static_cast<int>(static_cast<int64_t>(paper_->PaperHeight()) * ew / eh));
        break;
      case TZoomState::zsZoomToFit:
        // An area taller in proportion than the page is limited by its width, otherwise by its
        // height. 800 by 1000 is 1.25 and a 794 by 1123 page 1.41, so height decides. The test for
        // areaW prevents a division by zero.
        if (areaW > 0 && static_cast<double>(areaH) / areaW > static_cast<double>(eh) / ew)
          fitWidth();
        else
          paper_->resize(paper_->width(), std::max(areaH - 2 * kGutter, 1));
        paper_->SetPaperWidth(static_cast<int>(static_cast<int64_t>(paper_->PaperHeight()) * ew / eh));
        break;
    }
    // Only the fixed zoom fills these values; the fitting modes pass zeros and clip nothing.
    paper_->SetMargins(clipL, clipT, clipR, clipB);
    int x = kGutter, y = kGutter;
    // Paper that fits is centred; otherwise the range is the overhang plus both gutters. 1000
    // pixels in an area of 800 give 212, and at that value the right edge stands at 6 - 212 + 1000
    // = 794, one gutter from the edge.
    if (paper_->width() < areaW - 2 * kGutter)
      x = (areaW - paper_->width()) / 2;
    else
      hbar_->setRange(0, paper_->width() - areaW + 2 * kGutter);
    if (paper_->height() < areaH - 2 * kGutter)
      y = (areaH - paper_->height()) / 2;
    else
      vbar_->setRange(0, paper_->height() - areaH + 2 * kGutter);
    // Each zoom update, including one caused by resizing, returns to the top left corner.
    hbar_->setValue(0);
    vbar_->setValue(0);
    paper_->move(x, y);
    paper_->update();
    hbar_->setVisible(hbar_->maximum() != 0);
    vbar_->setVisible(vbar_->maximum() != 0);
    // Unchanged bars mean the area measured in this round was the right one.
    if (hadH == !hbar_->isHidden() && hadV == !vbar_->isHidden()) break;
  }
  ArrangeChildren();
}

void TPrintPreview::PaintPaper(TPaperPreview*, QPainter& painter, const QRect& pageRect) {
  // currentPage_ is 0 until a page is finished; the sheet then stays blank.
  if (currentPage_ < 1 || currentPage_ > GetPageCount()) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  PlayPage(currentPage_, painter, QRectF(pageRect));
}

void TPrintPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateZoom();
}

void TPrintPreview::keyPressEvent(QKeyEvent* event) {
  // Modifiers are compared as a whole, so Shift or Alt combinations do nothing here. Keypad keys
  // carry their own modifier and are admitted on their own.
  const bool ctrl = event->modifiers() == Qt::ControlModifier;
  const bool none = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (ctrl || none) {
    switch (event->key()) {
      // Plain Home and End move sideways, with Ctrl they move up and down.
      case Qt::Key_Home: (ctrl ? vbar_ : hbar_)->setValue((ctrl ? vbar_ : hbar_)->minimum()); break;
      case Qt::Key_End: (ctrl ? vbar_ : hbar_)->setValue((ctrl ? vbar_ : hbar_)->maximum()); break;
      case Qt::Key_Left: hbar_->setValue(hbar_->value() - (ctrl ? hbar_->pageStep() : hbar_->singleStep())); break;
      case Qt::Key_Right: hbar_->setValue(hbar_->value() + (ctrl ? hbar_->pageStep() : hbar_->singleStep())); break;
      case Qt::Key_Up: vbar_->setValue(vbar_->value() - (ctrl ? vbar_->pageStep() : vbar_->singleStep())); break;
      case Qt::Key_Down: vbar_->setValue(vbar_->value() + (ctrl ? vbar_->pageStep() : vbar_->singleStep())); break;
      case Qt::Key_PageUp: SetCurrentPage(ctrl ? 1 : currentPage_ - 1); break;
      case Qt::Key_PageDown: SetCurrentPage(ctrl ? GetPageCount() : currentPage_ + 1); break;
      default: break;
    }
  }
  // Handled keys are passed on too; the base class ignores them, so the parent widget also gets to
  // see them.
  QWidget::keyPressEvent(event);
}
