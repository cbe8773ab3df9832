#pragma once
// What the renderer calls of the print engine while it lays out for paper. The print
// engine implements it: in header and footer mode the calls draw at once on the page,
// otherwise they record commands that the engine later cuts into pages.

#include <cstdint>
#include <string_view>

#include "platform/canvas.h"

class TQLBitmap;

class TQLPrinter {
 public:
  virtual void TextOut(TCanvas& canvas, int32_t x, int32_t y, std::string_view text) = 0;
  // A picture taller than the printable height is scaled down to it.
  virtual void Draw(TCanvas& canvas, int32_t x, int32_t y, const TQLBitmap& picture) = 0;
  virtual void StretchDraw(TCanvas& canvas, const TRect& rect, const TQLBitmap& picture) = 0;
  virtual void Line(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  virtual void FillRect(TCanvas& canvas, const TRect& rect) = 0;
  virtual void FrameRect(TCanvas& canvas, const TRect& rect) = 0;
  // orientation 1: what follows prints landscape; 0 portrait.
  virtual void PageBreak(TCanvas& canvas, int32_t y, uint8_t orientation) = 0;
  virtual void TableBegin(TCanvas& canvas, int32_t y) = 0;
  virtual void TableEnd(TCanvas& canvas, int32_t y) = 0;
  virtual void TableHeaderBegin(TCanvas& canvas, int32_t y) = 0;
  virtual void TableHeaderEnd(TCanvas& canvas, int32_t y) = 0;
  // Left = left margin, Right = printable width less the right margin, Top 0, Bottom the
  // largest 32-bit integer.
  virtual TRect GetPrintRect() const = 0;
  virtual int32_t GetMarginLeft() const = 0;
  virtual int32_t PrintableWidth() const = 0;
  virtual bool IsPreview() const = 0;
  virtual int32_t PageNumber() const = 0;
  virtual int32_t PageTotal() const = 0;
  virtual bool Landscape() const = 0;
  virtual void SetLandscape(bool landscape) = 0;
  // The height of a page's printable area; 0 while it is not known.
  virtual int32_t PrintableHeight() const = 0;
  // A table higher than a page was laid out (the engine clears it before it measures).
  virtual void SetTableTooHigh(bool tooHigh) = 0;

  // Where a page could end: the engine cuts pages itself once the commands are recorded,
  // so the check never breaks and leaves canvas and y as they are.
  bool NewPageIfNeeded(TCanvas&, int32_t&, bool) { return false; }
  // Accepted; printing does not depend on it.
  void RequestRefresh() { FRefreshRequested = true; }
  bool FRefreshRequested = false;

  // Set while the top pane is drawn in front of the body: the strip a screen keeps above the
  // page, which alone does not make a page.
  bool FDrawingTopPane = false;

 protected:
  ~TQLPrinter() = default;
};
