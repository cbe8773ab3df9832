// Results of table cell layouts kept for the same start within a pass.

#include "renderer/cellmemo.h"

#include <cstdint>
#include <tuple>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/layoutnumbers.h"

namespace {

// Every field a layout reads but the vertical place (caches excluded).
auto PlaceFree(const tPATTRsize& s) {
  return std::tie(s.X, s.Left, s.AreaHeight, s.PaneHeight, s.PaneWidth, s.AreaWidth, s.AvailHeight, s.MinWidth,
                  s.RunWidth, s.MaxRight, s.RowWidth, s.WordGap, s.RowCount, s.Rows, s.Align, s.FloatAlign,
                  s.FloatBottom, s.RowRight, s.MinHeight, s.InDeadLink, s.Underline, s.DoubleUnderline, s.Caps,
                  s.SmallCaps, s.Expanded, s.CharSpace, s.Sup, s.Sub, s.NoWrap, s.Glue, s.InBridge, s.InFraction,
                  s.TextBackground, s.InTable, s.InList, s.LinkNode, s.Printing, s.ScalePrintFonts, s.HeaderFooter,
                  s.PrinterDpi, s.Printer, s.Stop, s.KeywordHit, s.CellBackground, s.ViewRect, s.CanvasOffsetY,
                  s.PendingHint, s.ScaleImagesWithFont, s.PaneKind, s.IndexReplace, s.Context, s.WidthMemo);
}

// The start's geometry but its vertical place, so that starts lower or higher meet.
size_t StartHash(const tPATTRsize& s) {
  size_t h = 0;
  for (int32_t v : {s.X, s.Left, s.AreaHeight, s.AreaWidth, s.AvailHeight, s.MinWidth, s.RunWidth, s.MaxRight,
                    s.RowWidth, s.RowCount})
    h = h * 1000003u ^ static_cast<uint32_t>(v);
  return h;
}

// Rows that hold no room beside a floating picture: nothing in them depends on where the
// content stands vertically.
bool NoIndents(const tDRowArray& rows) {
  for (const tDRow& row : rows)
    if (row.IndentUntil != 0 || row.RowY != 0) return false;
  return true;
}

}  // namespace

bool SameLayoutStart(const tPATTRsize& a, const tPATTRsize& b) {
  return a.Y == b.Y && a.Top == b.Top && PlaceFree(a) == PlaceFree(b);
}

bool SameLayoutStartMoved(const tPATTRsize& a, const tPATTRsize& b) {
  return a.Y >= 0 && a.Top >= 0 && b.Y >= 0 && b.Top >= 0 && b.Y - a.Y == b.Top - a.Top && NoIndents(a.Rows) &&
         PlaceFree(a) == PlaceFree(b);
}

bool TCellMemo::TRun::SameCanvas(const TCanvas& canvas) const {
  return Canvas == &canvas && Brush == canvas.BrushColor() && Font == canvas.Font();
}

bool TCellMemo::TRun::Matches(const tPATTRsize& start, const TCanvas& canvas) const {
  return SameCanvas(canvas) && SameLayoutStart(Start, start);
}

void TCellMemo::BeginPass(uint32_t pass) {
  if (pass == pass_) return;
  pass_ = pass;
  runs_.clear();
  byStart_.clear();
}

bool TCellMemo::Answer(tPATTRsize& state, const TCanvas& canvas, bool measuring) const {
  if (runs_.empty()) return false;
  if (!heightFree_) return Answer(state, state, canvas, measuring);
  tPATTRsize key = state;
  key.AvailHeight = 0;
  const int32_t height = state.AvailHeight;
  if (!Answer(state, key, canvas, measuring)) return false;
  state.AvailHeight = height;
  return true;
}

bool TCellMemo::Answer(tPATTRsize& state, const tPATTRsize& key, const TCanvas& canvas, bool measuring) const {
  if (runs_.back().Matches(key, canvas)) {
    state = runs_.back().Result;
    return true;
  }
  if (!measuring) return false;
  auto [first, end] = byStart_.equal_range(StartHash(key));
  for (auto at = first; at != end; ++at)
    if (runs_[at->second].Matches(key, canvas)) {
      state = runs_[at->second].Result;
      return true;
    }
  // A run from a start only lower or higher gave the same rows and widths, moved: the
  // content is laid out from its start's top, and only its own floating pictures would
  // reach back to a place on the page.
  for (auto at = first; at != end; ++at) {
    const TRun& run = runs_[at->second];
    if (!run.SameCanvas(canvas) || !SameLayoutStartMoved(run.Start, key)) continue;
    if (!NoIndents(run.Result.Rows) || run.Result.FloatBottom != run.Start.FloatBottom) continue;
    const int32_t dy = key.Top - run.Start.Top;
    state = run.Result;
    state.Y = Clamp32(int64_t{state.Y} + dy);
    state.Top = Clamp32(int64_t{state.Top} + dy);
    return true;
  }
  return false;
}

void TCellMemo::Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result) {
  // The height passes through such content untouched; a run that changed it is kept
  // where no start meets it.
  if (heightFree_) start.AvailHeight = result.AvailHeight == start.AvailHeight ? 0 : INT32_MIN;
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

bool CellContentReadsAvailHeight(const tQLXDomNode& cell) {
  bool reads = false;
  FindInTree(cell, [&](const tQLXDomNode* node) {
    if (node == &cell || node->Kind != nkElement) return false;
    switch (node->Code) {
      case QLX_TITLE:
      case QLX_P:
      case QLX_PICTURE:
      case QLX_PICHEADLINE:
      case QLX_PICSUBLINE:
      case QLX_INPUT:
      case QLX_FRACTION: reads = true; break;
      default: break;
    }
    return reads;
  });
  return reads;
}
