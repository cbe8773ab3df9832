// Results of table cell layouts kept for the same start within a pass.

#include "renderer/cellmemo.h"

#include <tuple>

#include "document/domnode.h"
#include "document/vocabulary_document.h"

namespace {

// Measuring runs kept per cell: a few starts recur (the table's own state, the column's
// width at the cell's origin); more would only lengthen the search.
constexpr size_t kMeasuredRuns = 16;

auto Fields(const tPATTRsize& s) {
  return std::tie(s.X, s.Y, s.Left, s.Top, s.AreaHeight, s.PaneHeight, s.PaneWidth, s.AreaWidth, s.AvailHeight,
                  s.MinWidth, s.RunWidth, s.MaxRight, s.RowWidth, s.WordGap, s.RowCount, s.Rows, s.Align, s.FloatAlign,
                  s.FloatBottom, s.RowRight, s.MinHeight, s.InDeadLink, s.Underline, s.DoubleUnderline, s.Caps,
                  s.SmallCaps, s.Expanded, s.CharSpace, s.Sup, s.Sub, s.NoWrap, s.Glue, s.InBridge, s.InFraction,
                  s.TextBackground, s.InTable, s.InList, s.LinkNode, s.Printing, s.ScalePrintFonts, s.HeaderFooter,
                  s.PrinterDpi, s.Printer, s.Stop, s.KeywordHit, s.CellBackground, s.ViewRect, s.CanvasOffsetY,
                  s.PendingHint, s.ScaleImagesWithFont, s.PaneKind, s.IndexReplace, s.Context, s.WidthMemo);
}

}  // namespace

bool SameLayoutStart(const tPATTRsize& a, const tPATTRsize& b) { return Fields(a) == Fields(b); }

bool TCellMemo::TRun::Matches(const tPATTRsize& start, const TCanvas& canvas) const {
  return Canvas == &canvas && Brush == canvas.BrushColor() && Font == canvas.Font() && SameLayoutStart(Start, start);
}

void TCellMemo::BeginPass(uint32_t pass) {
  if (pass == pass_) return;
  pass_ = pass;
  last_.reset();
  measured_.clear();
}

const tPATTRsize* TCellMemo::Find(const tPATTRsize& start, const TCanvas& canvas, bool measuring) const {
  if (last_ && last_->Matches(start, canvas)) return &last_->Result;
  if (measuring)
    for (const TRun& run : measured_)
      if (run.Matches(start, canvas)) return &run.Result;
  return nullptr;
}

void TCellMemo::Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result, bool measuring) {
  TRun run{std::move(start), &canvas, canvas.Font(), canvas.BrushColor(), result};
  if (measuring) {
    if (measured_.size() >= kMeasuredRuns) measured_.erase(measured_.begin());
    measured_.push_back(run);
  }
  last_ = std::move(run);
}

bool CellMemoWorthwhile(const tQLXDomNode& cell) {
  bool table = false;
  bool counted = false;
  FindInTree(cell, [&](const tQLXDomNode* node) {
    if (node == &cell || node->Kind != nkElement) return false;
    if (node->Code == QLX_TABLE) table = true;
    if (node->Code == QLX_ROWNR || node->Code == QLX_SUBDOC) counted = true;
    return counted;
  });
  return table && !counted;
}
