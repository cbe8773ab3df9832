// The printer object: recording the renderer's drawing calls, the page metrics and the
// page device operations.

#include "output/printengine.h"

#include <QPageLayout>
#include <QPrinter>
#include <cmath>

#include "core/gui/qtprinter.h"
#include "core/logging.h"
#include "core/settings.h"
#include "output/printercanvas.h"
#include "output/printpreview.h"
#include "platform/text_qt.h"

namespace {

// Halves to the even neighbour, as every rounding of the metrics.
int32_t RoundEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

QSize PrinterPageSize(const QPrinter& printer) { return PrintablePageSize(printer); }

}  // namespace

TQLPrintEngine::TQLPrintEngine(TQLBrowserLayout* browser, QPrinter* targetPrinter, TPrintPreview* preview,
                               bool simulateOnly, const TPrintContext& context)
    : FTargetPrinter(targetPrinter), FPreview(preview), FBrowser(browser), FSimulateOnly(simulateOnly),
      context_(context) {}

// Defined here, where TPrinterCanvas is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TQLPrintEngine::~TQLPrintEngine() = default;

// --- Recording --------------------------------------------------------------------------------

TPCommand& TQLPrintEngine::AddPrintCommand(TCanvas& canvas, uint8_t kind, const TRect& rect, std::string_view text,
                                           const TQLBitmap* graphic) {
  // Takes a snapshot of the canvas style along with the shape, because the canvas will have moved
  // on to other styles by the time the pages are drawn.
  TPCommand c;
  c.FKind = kind;
  c.FRect = rect;
  c.FText = std::string(text);
  if (graphic) {
    // The command owns its own copy of the picture, so it does not depend on how long the renderer
    // keeps the original. Copies of the command share that one bitmap.
    c.FGraphic = std::shared_ptr<const TQLBitmap>(CopyBitmap(*graphic));
    c.FGraphicHeight = graphic->Height();
    c.FGraphicWidth = graphic->Width();
  }
  c.FFontIndex = FFontTable.IndexOf(canvas.Font(), FBlackAndWhite);
  // In black and white the fill becomes white and the pen 0, whatever the canvas holds.
  c.FBrushColor = FBlackAndWhite ? 0xFFFFFF : canvas.BrushColor();
  c.FPenColor = FBlackAndWhite ? 0 : canvas.PenColor();
  c.FPenStyle = static_cast<uint8_t>(canvas.PenStyle());
  c.FPenWidth = canvas.PenWidth();
  c.FVisible = 1;
  c.FTopPane = FDrawingTopPane ? 1 : 0;
  // Any new command ends the run of joined words, so text after a line or a fill is not pulled in
  // front of it. TextOut sets the field again after its own call.
  lastText_ = TCommandList::NoSeq;
  // The reference is to the stored command, which lets PageBreak add the orientation afterwards.
  return FCommands.Append(c);
}

void TQLPrintEngine::TextOut(TCanvas& canvas, int32_t x, int32_t y, std::string_view text) {
  if (FDirectDraw) {
    canvas.TextOut(x, y, text);
    return;
  }
  // Empty text leaves no command and does not break a run of joined words.
  if (text.empty()) return;
  // Measured in the canvas's current font. A word at x 100 that is 40 wide ends at 140: the next
  // word joins when it starts at exactly 140, and at 143 it gets a command of its own.
  const int32_t end = x + canvas.TextWidth(text);
  // The renderer draws word by word; a word that goes on where the one before ended, on
  // its line and in its style, joins it. A page then holds a command per piece of line
  // rather than per word, which its recording and the printer's output are slow on.
  if (lastText_ != TCommandList::NoSeq && x == lastTextEnd_) {
    TPCommand& last = FCommands.At(lastText_);
    // Colours are compared as they would be recorded, so in black and white words of different
    // colours can still join.
    if (last.FRect.Top == y && last.FFontIndex == FFontTable.IndexOf(canvas.Font(), FBlackAndWhite) &&
        last.FBrushColor == (FBlackAndWhite ? 0xFFFFFF : canvas.BrushColor()) &&
        last.FPenColor == (FBlackAndWhite ? 0 : canvas.PenColor()) &&
        last.FPenStyle == static_cast<uint8_t>(canvas.PenStyle()) && last.FPenWidth == canvas.PenWidth()) {
      // The rectangle needs no change, since a text command stores only its starting point.
      last.FText.append(text);
      lastTextEnd_ = end;
      return;
    }
  }
  AddPrintCommand(canvas, pcText, {x, y, 0, 0}, text, nullptr);
  // Must come after AddPrintCommand, which has just cleared this field.
  lastText_ = FCommands.Last();
  lastTextEnd_ = end;
}

void TQLPrintEngine::Draw(TCanvas& canvas, int32_t x, int32_t y, const TQLBitmap& picture) {
  if (FDirectDraw) {
    canvas.Draw(x, y, picture);
    return;
  }
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  if (w == 0 || h == 0) LogError("Printing->Draw image is 0");
  // Height of the page body between the margins, with header and footer already taken off.
  const int32_t available = FPreview ? FPreview->PaperHeight() - GetMarginTop() - GetMarginBottom() : 0;
  // The test for h above 0 protects the division below, as the available height itself could be
  // negative.
  if (FPreview && h > available && h > 0) {
    LogWarning("Printing->Draw Image is to Large, scale to Page");
    // Keeps the proportions: with 800 available, a picture 1000 wide and 1600 high becomes 500
    // wide and 800 high.
    const int32_t width = RoundEven(static_cast<double>(available) * w / h);
    AddPrintCommand(canvas, pcStretchImage, {x, y, x + width, y + available}, {}, &picture);
    return;
  }
  // Right and bottom stay 0 because the command carries the picture's own width and height.
  AddPrintCommand(canvas, pcImage, {x, y, 0, 0}, {}, &picture);
}

void TQLPrintEngine::StretchDraw(TCanvas& canvas, const TRect& rect, const TQLBitmap& picture) {
  if (FDirectDraw) {
    canvas.StretchDraw(rect, picture);
    return;
  }
  AddPrintCommand(canvas, pcStretchImage, rect, {}, &picture);
}

// The rectangle of a line command holds its two end points, so it is not sorted: a line drawn
// upwards has a Top greater than its Bottom.
void TQLPrintEngine::Line(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (FDirectDraw) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
    return;
  }
  AddPrintCommand(canvas, pcLine, {x1, y1, x2, y2}, {}, nullptr);
}

void TQLPrintEngine::FillRect(TCanvas& canvas, const TRect& rect) {
  if (FDirectDraw) {
    canvas.FillRect(rect);
    return;
  }
  AddPrintCommand(canvas, pcFillRect, rect, {}, nullptr);
}

void TQLPrintEngine::FrameRect(TCanvas& canvas, const TRect& rect) {
  if (FDirectDraw) {
    canvas.FrameRect(rect);
    return;
  }
  AddPrintCommand(canvas, pcFrameRect, rect, {}, nullptr);
}

void TQLPrintEngine::PageBreak(TCanvas& canvas, int32_t y, uint8_t orientation) {
  // Headers and footers are drawn directly onto a page that is already open, so a break inside
  // them is ignored.
  if (FDirectDraw) return;
  // The marker draws nothing itself; a strip one unit high gives it a position among the other
  // commands.
  AddPrintCommand(canvas, pcPageBreak, {0, y, 0, y + 1}, {}, nullptr).FOrientation = orientation;
}

// Table markers are recorded in drawing order between the table's own commands, so pagination can
// tell where a table starts and ends.
void TQLPrintEngine::TableBegin(TCanvas& canvas, int32_t y) {
  if (!FDirectDraw) AddPrintCommand(canvas, pcTableBegin, {0, y, 0, y + 1}, {}, nullptr);
}

void TQLPrintEngine::TableEnd(TCanvas& canvas, int32_t y) {
  if (!FDirectDraw) AddPrintCommand(canvas, pcTableEnd, {0, y, 0, y + 1}, {}, nullptr);
}

void TQLPrintEngine::TableHeaderBegin(TCanvas& canvas, int32_t y) {
  if (FDirectDraw) return;
  const TCommandList::TSeq last = FCommands.Last();
  // The marker takes the top of the command recorded last instead of the given y: with y 500 and a
  // last command at 480 it lies at 480. The given y counts only while the list is empty.
  if (last != TCommandList::NoSeq) y = FCommands.RectOf(last).Top;
  AddPrintCommand(canvas, pcHeaderRowsBegin, {0, y, 0, y + 1}, {}, nullptr);
}

void TQLPrintEngine::TableHeaderEnd(TCanvas& canvas, int32_t y) {
  if (FDirectDraw) return;
  const TCommandList::TSeq last = FCommands.Last();
  // Same rule as for the start marker, so the end marker lies level with the last recorded
  // command.
  if (last != TCommandList::NoSeq) y = FCommands.RectOf(last).Top;
  AddPrintCommand(canvas, pcHeaderRowsEnd, {0, y, 0, y + 1}, {}, nullptr);
}

// Fonts, text heights and commands go together: commands refer to fonts by index, and the heights
// are stored under the same indexes.
void TQLPrintEngine::ClearCommands() {
  FFontTable.Clear();
  textHeights_.clear();
  if (!FCommands.Empty()) {
    const size_t n = FCommands.Count();
    LogDebug("PrintCommands before clearing:" + std::to_string(n) + " Size:" + std::to_string(4 * n));
  }
  FCommands.Clear();
  // The old value would refer to a command that is no longer in the list.
  lastText_ = TCommandList::NoSeq;
}

// --- Metrics ------------------------------------------------------------------------------------

int32_t TQLPrintEngine::MmToUnits(double mm) const {
  // Without settings every distance is 0, so no gaps are added.
  if (!context_.Settings) return 0;
  // An inch is 25.4 mm: 20 mm at 254 dpi is 200 units. If the preview's printable height is 1400
  // and the printer's 2800, the scaling below makes that 100.
  double units = mm * FDpi / 25.4;
  if (FPreview && FTargetPrinter) {
    const int printerHeight = PrinterPageSize(*FTargetPrinter).height();
    if (printerHeight > 0) units = units * FPreview->GetPrintableHeight() / printerHeight;
  }
  return std::max(0, RoundEven(units));
}

// Converts a margin from millimetres to preview units and returns the larger of it and the
// preview's own margin. For example 10 mm at 254 dpi is 100, scaled by one half 50; against a
// preview margin of 60 the result is 60.
int32_t TQLPrintEngine::MarginFromSettings(int32_t previewMargin, int32_t mm, bool horizontal) const {
  if (!context_.Settings) return previewMargin;
  double units = mm * static_cast<double>(FDpi) / 25.4;
  if (FPreview && FTargetPrinter) {
    const QSize page = PrinterPageSize(*FTargetPrinter);
    // Width and height are scaled separately, each by its own ratio of preview to printer.
    const int printer = horizontal ? page.width() : page.height();
    const int32_t preview = horizontal ? FPreview->GetPrintableWidth() : FPreview->GetPrintableHeight();
    if (printer > 0) units = units * preview / printer;
  }
  return std::max(previewMargin, std::max(0, RoundEven(units)));
}

int32_t TQLPrintEngine::GetMarginLeft() const {
  if (!FPreview) return 0;
  return MarginFromSettings(FPreview->MarginLeft(), context_.Settings ? context_.Settings->FPrintMarginLeft : 0, true);
}

int32_t TQLPrintEngine::GetMarginRight() const {
  if (!FPreview) return 0;
  return MarginFromSettings(FPreview->MarginRight(), context_.Settings ? context_.Settings->FPrintMarginRight : 0,
                            true);
}

// Includes the header height, so the body starts below the header. DrawPageHeaders takes it off
// again to find where the header itself begins.
int32_t TQLPrintEngine::GetMarginTop() const {
  if (!FPreview) return FHeaderHeight;
  return MarginFromSettings(FPreview->MarginTop(), context_.Settings ? context_.Settings->FPrintMarginTop : 0, false) +
         FHeaderHeight;
}

// Includes the footer height, which is still 0 until MeasureHeaderFooter has run.
int32_t TQLPrintEngine::GetMarginBottom() const {
  if (!FPreview) return FFooterHeight;
  return MarginFromSettings(FPreview->MarginBottom(), context_.Settings ? context_.Settings->FPrintMarginBottom : 0,
                            false) +
         FFooterHeight;
}

TRect TQLPrintEngine::GetPrintRect() const {
  const int32_t width = FPreview ? FPreview->GetPrintableWidth() : 0;
  // The bottom is the largest 32-bit value: recording runs down one endless page, and pagination
  // cuts it up later.
  return {GetMarginLeft(), 0, width - GetMarginRight(), 2147483647};
}

int32_t TQLPrintEngine::GetPageWidth() const {
  // Adds the preview's own margins to the printable width, not the larger ones that may come from
  // the settings.
  if (FPreview) return FPreview->GetPrintableWidth() + FPreview->MarginLeft() + FPreview->MarginRight();
  if (FTargetPrinter) return PrinterPageSize(*FTargetPrinter).width();
  return 0;
}

int32_t TQLPrintEngine::GetPageHeight() const {
  if (FPreview) return FPreview->GetPrintableHeight();
  if (FTargetPrinter) return PrinterPageSize(*FTargetPrinter).height();
  return 0;
}

// Created on first use, also from const methods, which is why the member is mutable. Callers check
// FTargetPrinter first.
TPrinterCanvas& TQLPrintEngine::PrinterCanvas() const {
  if (!printerCanvas_) printerCanvas_ = std::make_unique<TPrinterCanvas>(FTargetPrinter);
  return *printerCanvas_;
}

// Fetch the canvas again after a page change rather than keeping the pointer, as
// NewPageKeepingFont does.
TCanvas* TQLPrintEngine::GetCanvas() const {
  if (FPreview) return FPreview->GetCanvas();
  return FTargetPrinter ? PrinterCanvas().Canvas() : nullptr;
}

bool TQLPrintEngine::GetPrinting() const {
  if (FPreview) return FPreview->GetPrinting();
  return FTargetPrinter && PrinterCanvas().Printing();
}

// A printer that refuses the job is only logged, no exception is thrown; GetPrinting tells whether
// a document is open.
void TQLPrintEngine::BeginDoc() {
  if (FPreview)
    FPreview->BeginDoc();
  else if (FTargetPrinter && !PrinterCanvas().BeginDoc())
    LogError("BeginDoc: the printer refused the job");
}

// The page number rises in every mode. While measuring nothing else happens, while counting the
// total rises too, and only outside both, in a job that is not simulated, is a page fed on the
// device.
void TQLPrintEngine::NewPage() {
  if (!FSimulateOnly && !FMeasuring && !FCounting) NewPageKeepingFont();
  if (FCounting) ++FPageCount;
  ++FCurrentPage;
}

void TQLPrintEngine::NewPageKeepingFont() {
  if (!FPreview) {
    // The printer's painter keeps its font and colours across its pages.
    if (FTargetPrinter) PrinterCanvas().NewPage();
    return;
  }
  TCanvas* canvas = FPreview->GetCanvas();
  // Copied before the page change, because the old canvas may not be usable afterwards.
  const TCanvasFont font = canvas ? canvas->Font() : TCanvasFont{};
  const uint32_t brush = canvas ? canvas->BrushColor() : 0xFFFFFF;
  FPreview->NewPage();
  // Nothing is carried over if there was no canvas before, so the defaults above never overwrite
  // the style of the new page.
  if (TCanvas* next = FPreview->GetCanvas(); next && canvas) {
    next->SetFont(font);
    next->SetBrushColor(brush);
  }
}

void TQLPrintEngine::Abort() {
  if (FPreview)
    FPreview->Abort();
  else if (FTargetPrinter)
    PrinterCanvas().Abort();
}

// With a preview the printer's own document name is left alone; the title is kept on the preview,
// and GetTitle reads it back from the same place.
void TQLPrintEngine::SetTitle(const std::string& text) {
  if (FPreview)
    FPreview->PrintJobTitle = text;
  else if (FTargetPrinter)
    FTargetPrinter->setDocName(plat::ToQString(text));
}

std::string TQLPrintEngine::GetTitle() const {
  if (FPreview) return FPreview->PrintJobTitle;
  return FTargetPrinter ? plat::FromQString(FTargetPrinter->docName()) : std::string();
}
