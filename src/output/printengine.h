#pragma once
// The print engine: the printer object the renderer draws through while it lays a
// document out for paper (renderer/printer.h), the recorded commands with their font
// table, the page metrics in millimetres, pagination into the pages of a preview control,
// and the entry point PrintDocument.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/commandlist.h"
#include "output/printcommand.h"
#include "renderer/layoutstate.h"
#include "renderer/printer.h"

class QPrinter;
class TPrintPreview;
class TPrinterCanvas;
class TQLBrowserLayout;
class TTools;
class tQLXDomNode;

// Each byte 0 or 1.
struct TPrintOptions {
  uint8_t PrintFootnotes = 0;
  uint8_t PrintComments = 0;
  uint8_t Reserved = 0;
  // Only the layout passes run; nothing is recorded, paginated or printed; the result is 1.
  uint8_t SimulateOnly = 0;
  // With a document already open on the page device, go on on its current page.
  uint8_t ContinuePage = 0;
};

// What a job reads besides the document: the settings object (print margins and gaps,
// the options PRINTBLACKNWHITE and PRINTREPEATTABLEHEADER, the project title, the
// language texts of the busy strip). Null: plain preview margins, no options.
struct TPrintContext {
  TTools* Settings = nullptr;
};

// Prints Root's children through the browser's layout onto the preview's pages; the
// number of pages, 0 without a root, after a cancel before drawing or after a failure.
// Printer may be null. Without a preview a hidden one is made for the job, which prints
// its pages on Printer at the end. The document is laid out on a copy of Root, so the
// screen's layout data stays as it is.
int32_t PrintDocument(TQLBrowserLayout* browser, tQLXDomNode* root, QPrinter* printer, TPrintPreview* preview,
                      const TPrintOptions& options, const TPrintContext& context);

class TQLPrintEngine final : public TQLPrinter {
 public:
  TQLPrintEngine(TQLBrowserLayout* browser, QPrinter* targetPrinter, TPrintPreview* preview, bool simulateOnly,
                 const TPrintContext& context);
  ~TQLPrintEngine();
  TQLPrintEngine(const TQLPrintEngine&) = delete;
  TQLPrintEngine& operator=(const TQLPrintEngine&) = delete;

  // --- Drawing operations the renderer calls ---------------------------------------------
  void TextOut(TCanvas& canvas, int32_t x, int32_t y, std::string_view text) override;
  void Draw(TCanvas& canvas, int32_t x, int32_t y, const TQLBitmap& picture) override;
  void StretchDraw(TCanvas& canvas, const TRect& rect, const TQLBitmap& picture) override;
  void Line(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void FillRect(TCanvas& canvas, const TRect& rect) override;
  void FrameRect(TCanvas& canvas, const TRect& rect) override;
  void PageBreak(TCanvas& canvas, int32_t y, uint8_t orientation) override;
  void TableBegin(TCanvas& canvas, int32_t y) override;
  void TableEnd(TCanvas& canvas, int32_t y) override;
  void TableHeaderBegin(TCanvas& canvas, int32_t y) override;
  void TableHeaderEnd(TCanvas& canvas, int32_t y) override;
  TRect GetPrintRect() const override;
  int32_t GetMarginLeft() const override;
  int32_t PrintableWidth() const override { return FClientWidth; }
  bool IsPreview() const override { return FPreview != nullptr; }
  int32_t PageNumber() const override { return FCurrentPage; }
  int32_t PageTotal() const override { return FPageCount; }
  bool Landscape() const override { return FTableTooWide; }
  void SetLandscape(bool landscape) override { FTableTooWide = landscape; }
  int32_t PrintableHeight() const override { return FPrintableHeight; }
  void SetTableTooHigh(bool tooHigh) override { FTableTooHigh = tooHigh; }

  // Records one command (no command for kinds the caller filters); the last one made.
  TPCommand& AddPrintCommand(TCanvas& canvas, uint8_t kind, const TRect& rect, std::string_view text,
                             const TQLBitmap* graphic);

  // --- Metrics (page units of the preview canvas) -----------------------------------------
  int32_t MmToUnits(double mm) const;
  int32_t GetMarginRight() const;
  int32_t GetMarginTop() const;
  int32_t GetMarginBottom() const;
  int32_t GetDpi() const { return FDpi; }
  int32_t GetPageWidth() const;
  // The preview's printable height, else the printer's page height, else 0.
  int32_t GetPageHeight() const;
  // The preview's page canvas; without a preview the printer's; null without either.
  TCanvas* GetCanvas() const;
  bool GetPrinting() const;
  // A document on the preview, else on the printer.
  void BeginDoc();
  void NewPage();
  // NewPage with the canvas font and brush colour carried onto the new page canvas.
  void NewPageKeepingFont();
  void Abort();
  void SetTitle(const std::string& text);
  // The preview's job title, else the printer's.
  std::string GetTitle() const;
  void ClearCommands();

  // --- Pagination (pagination.cpp) --------------------------------------------------------
  // Takes the page geometry for the pagination runs (the margins are fixed by then).
  void TakePageGeometry();
  // The command's rectangle relative to the current page.
  TRect PageRect(TCommandList::TSeq seq) const;
  // Where the command stops, on its page-relative rectangle r.
  int32_t CommandEnd(const TPCommand& c, const TRect& r, bool countingRun, bool forShift);
  int32_t GetPageBreakShift();
  void ShiftCommandsPastPageEnd(int32_t dy, TCommandList::TSeq from);
  int32_t FirstCommandGap() const;
  void MoveAllCommands(int32_t dy);
  // True when the break ends the page. A break on a page without content ends nothing:
  // its landscape part is turned onto the page itself.
  bool HandlePageBreakCommand(TCommandList::TSeq seq);
  // The landscape part after the break onto the page after page base, turned.
  void ConvertToLandscape(TCommandList::TSeq breakSeq, int32_t base);
  bool PlacePrintCommand(TCommandList::TSeq seq) { return PlaceOrDraw(seq, false); }
  bool DrawPrintCommand(TCommandList::TSeq seq) { return PlaceOrDraw(seq, true); }
  void CountPrintPages();
  // False when the busy strip was cancelled.
  bool DrawPrintPages();
  void DrawPageHeaders();
  // One header or footer node at its place: measured, then drawn.
  void DrawHeaderFooterNode(tQLXDomNode* node, int32_t top);
  void DrawPageFooters();

  // --- Passes (printdocument.cpp) ---------------------------------------------------------
  void WalkPrintTree(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, tPATTRsize& state, bool calc,
                     bool init, int mode = 0);
  void PrintNodeOnPage(tQLXDomNode* node, tQLXDomNode* firstNode, bool calc, bool init, tPATTRsize& state,
                       bool keepCanvasState = false);
  void MeasureHeaderFooter();
  // Layout state for a pass: the print flags and the frame of the page body.
  void PrepareState(tPATTRsize& state, bool withFrame) const;

  // --- Fields -----------------------------------------------------------------------------
  QPrinter* FTargetPrinter = nullptr;
  TPrintPreview* FPreview = nullptr;
  int32_t FPrintableHeight = 0;
  int32_t FClientWidth = 0;
  int32_t FDpi = 0;
  int32_t FHeaderHeight = 0;
  int32_t FFooterHeight = 0;
  bool FMeasuring = false;
  bool FCounting = false;
  std::vector<std::pair<std::string, tQLXDomNode*>> FHeaderList;  // PAGE value, node
  std::vector<std::pair<std::string, tQLXDomNode*>> FFooterList;
  TQLBrowserLayout* FBrowser = nullptr;
  bool FTableTooWide = false;
  bool FTableTooHigh = false;
  bool FSimulateOnly = false;
  bool FDirectDraw = false;
  TPrintFontTable FFontTable;
  TCommandList FCommands;
  bool FBlackAndWhite = false;
  int32_t FCurrentPage = 0;
  int32_t FPageCount = 0;
  TPrintOptions FOptions;
  bool FRepeatHeaderRows = false;

 private:
  // The working state of one pagination run.
  struct TRunState {
    std::vector<TPCommand> headerRows;  // held copies, page-relative rectangles kept as consumed
    bool collecting = false;
    bool pageHasContent = false;
  };
  bool PlaceOrDraw(TCommandList::TSeq seq, bool draw);
  // Runs one page of a pagination run: consumes what fits; false when nothing fit.
  void RunPage(bool draw);
  void ApplyCommandStyle(TCanvas& canvas, const TPCommand& c);
  int32_t TextHeightOf(uint16_t fontIndex);
  // The box the command covers: texts and pictures at their own size.
  TRect CommandBox(const TPCommand& c, const TRect& r);
  void ConsumeForHeaderRows(TRunState& run, const TPCommand& c, const TRect& documentRect);
  // Puts the held header rows in front of the remaining commands; true when it did.
  bool RepeatHeaderRows(TRunState& run);
  void OutlineHeaderRows(const std::vector<TPCommand>& rows);
  void NoteContent(TRunState& run, const TPCommand& c);
  // The stop rule for a page on which nothing could be placed.
  void UnstickFirstCommand();
  int32_t MarginFromSettings(int32_t previewMargin, int32_t mm, bool horizontal) const;

  TPrintContext context_;
  // The printer's document when there is no preview; made on first use.
  TPrinterCanvas& PrinterCanvas() const;
  mutable std::unique_ptr<TPrinterCanvas> printerCanvas_;
  TRunState* run_ = nullptr;  // the run in progress
  std::vector<int32_t> textHeights_;  // per font index; -1 not yet measured
  std::vector<TPCommand> pageCopies_;  // the repeated rows at the top of the page being drawn
  int32_t lastY_ = 0;
  int32_t body_ = 0;
  int32_t offset_ = 0;
  int32_t rightLimit_ = 0;
  int32_t marginLeft_ = 0;
  int32_t landscapeTopLimit_ = 0;
  int32_t landscapeRightLimit_ = 0;
  tQLXDomNode* topPane_ = nullptr;
  // The text command the next word may join while recording, and where that text ends.
  TCommandList::TSeq lastText_ = TCommandList::NoSeq;
  int32_t lastTextEnd_ = 0;
};
