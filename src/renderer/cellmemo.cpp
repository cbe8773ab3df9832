// Results of table cell layouts kept for the same start within a pass.

#include "renderer/cellmemo.h"

#include <tuple>

#include "document/domnode.h"
#include "document/vocabulary_document.h"

namespace {

auto Fields(const tPATTRsize& s) {
  return std::tie(s.X, s.Y, s.Left, s.Top, s.AreaHeight, s.PaneHeight, s.PaneWidth, s.AreaWidth, s.AvailHeight,
                  s.MinWidth, s.RunWidth, s.MaxRight, s.RowWidth, s.WordGap, s.RowCount, s.Rows, s.Align, s.FloatAlign,
                  s.FloatBottom, s.RowRight, s.MinHeight, s.InDeadLink, s.Underline, s.DoubleUnderline, s.Caps,
                  s.SmallCaps, s.Expanded, s.CharSpace, s.Sup, s.Sub, s.NoWrap, s.Glue, s.InBridge, s.InFraction,
                  s.TextBackground, s.InTable, s.InList, s.LinkNode, s.Printing, s.ScalePrintFonts, s.HeaderFooter,
                  s.PrinterDpi, s.Printer, s.Stop, s.KeywordHit, s.CellBackground, s.ViewRect, s.CanvasOffsetY,
                  s.PendingHint, s.ScaleImagesWithFont, s.PaneKind, s.IndexReplace, s.Context, s.WidthMemo);
}

// The start's geometry; the whole start is compared on a match.
size_t StartHash(const tPATTRsize& s) {
  size_t h = 0;
  for (int32_t v : {s.X, s.Y, s.Left, s.Top, s.AreaHeight, s.AreaWidth, s.AvailHeight, s.MinWidth, s.RunWidth,
                    s.MaxRight, s.RowWidth, s.RowCount})
    h = h * 1000003u ^ static_cast<uint32_t>(v);
  return h;
}

}  // namespace

bool SameLayoutStart(const tPATTRsize& a, const tPATTRsize& b) { return Fields(a) == Fields(b); }

bool TCellMemo::TRun::Matches(const tPATTRsize& start, const TCanvas& canvas) const {
  return Canvas == &canvas && Brush == canvas.BrushColor() && Font == canvas.Font() && SameLayoutStart(Start, start);
}

void TCellMemo::BeginPass(uint32_t pass) {
  if (pass == pass_) return;
  pass_ = pass;
  runs_.clear();
  byStart_.clear();
}

const tPATTRsize* TCellMemo::Find(const tPATTRsize& start, const TCanvas& canvas, bool measuring) const {
  if (runs_.empty()) return nullptr;
  if (runs_.back().Matches(start, canvas)) return &runs_.back().Result;
  if (!measuring) return nullptr;
  auto [first, end] = byStart_.equal_range(StartHash(start));
  for (auto at = first; at != end; ++at)
    if (runs_[at->second].Matches(start, canvas)) return &runs_[at->second].Result;
  return nullptr;
}

void TCellMemo::Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result) {
  const size_t hash = StartHash(start);
  runs_.push_back(TRun{std::move(start), &canvas, canvas.Font(), canvas.BrushColor(), result});
  byStart_.emplace(hash, runs_.size() - 1);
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
