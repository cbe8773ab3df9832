// Results of table cell layouts kept for the same start within a pass.

#include "renderer/cellmemo.h"

#include <cstdint>
#include <tuple>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutnumbers.h"

namespace {

// Every field a layout reads but the vertical place, the height handed on (AvailHeight) and
// the widths offered (AreaWidth and RowWidth, compared by their difference: a run holds for
// both moved alike).
auto PlaceFree(const tPATTRsize& s) {
  return std::tie(s.X, s.Left, s.AreaHeight, s.PaneHeight, s.PaneNoHorzBar, s.RegionHeight, s.PaneWidth, s.MinWidth, s.RunWidth,
                  s.MaxRight, s.WordGap, s.RowCount, s.Rows, s.Align, s.FloatAlign, s.FloatBottom, s.RowRight,
                  s.MinHeight, s.InDeadLink, s.Underline, s.DoubleUnderline, s.Caps, s.SmallCaps, s.Expanded,
                  s.CharSpace, s.Sup, s.Sub, s.NoWrap, s.Glue, s.InBridge, s.InFraction, s.TextBackground, s.InTable,
                  s.InList, s.LinkNode, s.Printing, s.ScalePrintFonts, s.HeaderFooter, s.PrinterDpi, s.Printer, s.Stop,
                  s.KeywordHit, s.CellBackground, s.ViewRect, s.CanvasOffsetY, s.PendingHint, s.ScaleImagesWithFont,
                  s.PaneKind, s.IndexReplace, s.Context, s.WidthMemo);
}

int64_t WidthGap(const tPATTRsize& s) { return int64_t{s.AreaWidth} - s.RowWidth; }

// How much wider b is offered than a, when both widths moved alike.
int64_t WidthShift(const tPATTRsize& a, const tPATTRsize& b) { return int64_t{b.AreaWidth} - a.AreaWidth; }

// The start's geometry but its vertical place, its height and the widths offered, so that
// starts lower or higher, or offered other widths, meet.
size_t StartHash(const tPATTRsize& s) {
  size_t h = static_cast<size_t>(WidthGap(s));
  for (int32_t v : {s.X, s.Left, s.AreaHeight, s.MinWidth, s.RunWidth, s.MaxRight, s.RowCount})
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
  return a.Y == b.Y && a.Top == b.Top && a.AreaWidth == b.AreaWidth && a.RowWidth == b.RowWidth &&
         a.AvailHeight == b.AvailHeight && PlaceFree(a) == PlaceFree(b);
}

bool KeepsWidthWindow(int32_t code) {
  switch (code) {
    case QLX_TABLE:
    case QLX_TR:
    case QLX_TD:
    // Blocks hand their width on less their margins (a percent margin narrows the window
    // itself); a row number is a text run; a sub-document and its file only hold content.
    case QLX_P:
    case QLX_ROWNR:
    case QLX_SUBDOC:
    case QLX_FILE:
    case QLX_B:
    case QLX_I:
    case QLX_U:
    case QLX_STRIKE:
    case QLX_BR:
    case QLX_CAPS:
    case QLX_SCAPS: return true;
    default: return false;
  }
}

bool KeepsWidthWindow(const tQLXDomNode& element) {
  // A read sub-document hangs below the reader's artificial root (code 0), which only holds it.
  if (element.Code == 0) return element.Parent && element.Parent->Code == QLX_SUBDOC;
  return KeepsWidthWindow(element.Code);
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

bool TCellMemo::Answer(tPATTRsize& state, const TCanvas& canvas, bool measuring, bool widthsOnly,
                       TWidthWindow& window, uint32_t& loose) const {
  if (runs_.empty()) return false;
  if (!heightFree_) return Answer(state, state, canvas, measuring, widthsOnly, window, loose);
  tPATTRsize key = state;
  key.AvailHeight = 0;
  const int32_t height = state.AvailHeight;
  if (!Answer(state, key, canvas, measuring, widthsOnly, window, loose)) return false;
  state.AvailHeight = height;
  return true;
}

bool TCellMemo::Answer(tPATTRsize& state, const tPATTRsize& key, const TCanvas& canvas, bool measuring,
                       bool widthsOnly, TWidthWindow& window, uint32_t& loose) const {
  const TRun& last = runs_.back();
  // A placing run is answered only by the last run, which left the data, all of them.
  if ((widthsOnly || !last.WidthsOnly) && (measuring || (last.Faithful && !last.WidthsOnly)) &&
      last.Matches(key, canvas)) {
    state = last.Result;
    window.Within(last.Window);
    if (!last.Faithful || last.WidthsOnly) ++loose;
    return true;
  }
  if (!measuring) return false;
  auto [first, end] = byStart_.equal_range(StartHash(key));
  // A run offered other widths answers when they lie within those it holds for: its
  // result is the same but for the widths, which it hands on as offered.
  auto answer = [&](const TRun& run, int64_t shift, int32_t dy) {
    state = run.Result;
    state.AreaWidth = Clamp32(int64_t{state.AreaWidth} + shift);
    state.RowWidth = Clamp32(int64_t{state.RowWidth} + shift);
    state.Y = Clamp32(int64_t{state.Y} + dy);
    state.Top = Clamp32(int64_t{state.Top} + dy);
    window.Within(run.Window, shift);
    // Data from another width, or from a run that was loose itself, or left by a later run.
    if (shift != 0 || dy != 0 || run.WidthsOnly || !run.Faithful || &run != &last || !last.Faithful || last.WidthsOnly)
      ++loose;
    return true;
  };
  auto widths = [&](const TRun& run, int64_t& shift) {
    shift = WidthShift(run.Start, key);
    // Widths alone come out the same for any height handed on: only the heights of blocks
    // and fields are taken from it.
    return (widthsOnly || !run.WidthsOnly) && run.SameCanvas(canvas) && WidthGap(run.Start) == WidthGap(key) &&
           run.Window.Holds(shift) && (widthsOnly || run.Start.AvailHeight == key.AvailHeight) &&
           PlaceFree(run.Start) == PlaceFree(key);
  };
  int64_t shift = 0;
  for (auto at = first; at != end; ++at) {
    const TRun& run = runs_[at->second];
    if (run.Start.Y == key.Y && run.Start.Top == key.Top && widths(run, shift)) return answer(run, shift, 0);
  }
  // A run from a start only lower or higher gave the same rows and widths, moved: the
  // content is laid out from its start's top, and only its own floating pictures would
  // reach back to a place on the page.
  for (auto at = first; at != end; ++at) {
    const TRun& run = runs_[at->second];
    const tPATTRsize& a = run.Start;
    // Read for its widths alone, a run is answered from any place: no content that reads
    // its widths alone holds a floating picture.
    const bool moved = widthsOnly || (a.Y >= 0 && a.Top >= 0 && key.Y >= 0 && key.Top >= 0 &&
                                      key.Y - a.Y == key.Top - a.Top && NoIndents(a.Rows) &&
                                      NoIndents(run.Result.Rows) && run.Result.FloatBottom == a.FloatBottom);
    if (!moved || !widths(run, shift)) continue;
    return answer(run, shift, key.Top - a.Top);
  }
  return false;
}

void TCellMemo::Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result, const TWidthWindow& window,
                     bool widthsOnly, bool faithful) {
  // The height passes through such content untouched; a run that changed it is kept
  // where no start meets it.
  if (heightFree_) start.AvailHeight = result.AvailHeight == start.AvailHeight ? 0 : INT32_MIN;
  const size_t hash = StartHash(start);
  runs_.push_back(TRun{std::move(start), &canvas, canvas.Font(), canvas.BrushColor(), result, window, widthsOnly, faithful});
  byStart_.emplace(hash, runs_.size() - 1);
}

void TTableMeasures::BeginPass(uint32_t pass) {
  if (pass == pass_) return;
  pass_ = pass;
  entries_.clear();
}

const TTableMeasures::TMeasure* TTableMeasures::Find(const TStart& start) const {
  for (const auto& [kept, measure] : entries_)
    if (kept.LeastWidth == start.LeastWidth && kept.InSelection == start.InSelection && kept.Brush == start.Brush &&
        kept.Font == start.Font && SameLayoutStart(kept.State, start.State))
      return &measure;
  return nullptr;
}

void TTableMeasures::Keep(TStart start, const TMeasure& measure) { entries_.emplace_back(std::move(start), measure); }

namespace {

// kAwaits: a sub-document below has not arrived yet; what it will hold is not known, so the
// other bits may still grow (never shrink) and are worked out again when asked.
enum : uint8_t { kHoldsTable = 1, kReadsHeight = 2, kAwaits = 4 };

uint8_t CellContentKinds(const tQLXDomNode& cell, uint8_t want);

// want: as for CellContentKinds.
uint8_t ContentKindsBelow(const tQLXDomNode& node, uint8_t want) {
  uint8_t kinds = 0;
  for (const auto& child : node.Children) {
    if (!child || child->Kind != nkElement) continue;
    switch (child->Code) {
      case QLX_TABLE: kinds |= kHoldsTable; break;
      // Awaited, it stands as its placeholder, which holds no table; once it arrived, what
      // it holds counts below.
      case QLX_SUBDOC: kinds |= kReadsHeight | (child->Children.empty() ? kAwaits : 0); break;
      case QLX_TITLE:
      case QLX_P:
      case QLX_PICTURE:
      case QLX_PICHEADLINE:
      case QLX_PICSUBLINE:
      case QLX_INPUT:
      case QLX_FRACTION: kinds |= kReadsHeight; break;
      default: break;
    }
    // A nested cell answers for its content once, so a deep nest is not searched again
    // for every level above it.
    kinds |= child->Code == QLX_TD || child->Code == QLX_TDFIXED ? CellContentKinds(*child, want)
                                                                 : ContentKindsBelow(*child, want);
  }
  return kinds;
}

// What the content holds. A kept answer that awaits a sub-document is taken as it is when it
// has any of want's bits already: they stay whatever arrives.
uint8_t CellContentKinds(const tQLXDomNode& cell, uint8_t want) {
  TQLXCellData* data = NodeData<TQLXCellData>(&cell);
  if (data && data->ContentKinds >= 0 && (!(data->ContentKinds & kAwaits) || (data->ContentKinds & want)))
    return static_cast<uint8_t>(data->ContentKinds);
  const uint8_t kinds = ContentKindsBelow(cell, want);
  if (data) data->ContentKinds = static_cast<int8_t>(kinds);
  return kinds;
}

}  // namespace

bool CellMemoWorthwhile(const tQLXDomNode& cell, bool& settled) {
  const uint8_t kinds = CellContentKinds(cell, kHoldsTable);
  settled = (kinds & (kHoldsTable | kAwaits)) != kAwaits;
  return (kinds & kHoldsTable) != 0;
}

bool CellContentHoldsTable(const tQLXDomNode& cell) { return (CellContentKinds(cell, kHoldsTable) & kHoldsTable) != 0; }

bool CellContentReadsAvailHeight(const tQLXDomNode& cell) {
  return (CellContentKinds(cell, kReadsHeight) & kReadsHeight) != 0;
}

namespace {

bool KeepsWidthWindowBelow(const tQLXDomNode& node, bool& settled) {
  for (const auto& child : node.Children) {
    if (!child || child->Kind != nkElement) continue;
    if (!KeepsWidthWindow(*child)) return false;
    // A sub-document not loaded yet stands as its placeholder, whose rows read no width;
    // what it will hold once it arrived is not known yet.
    if (child->Code == QLX_SUBDOC && child->Children.empty()) settled = false;
    // A cell's content is a run of its own.
    if (child->Code != QLX_TD && !KeepsWidthWindowBelow(*child, settled)) return false;
  }
  return true;
}

}  // namespace

bool CellContentKeepsWidthWindow(const tQLXDomNode& cell, bool& settled) {
  settled = true;
  const bool keeps = KeepsWidthWindowBelow(cell, settled);
  // A "no" stands whatever arrives; a "yes" only once nothing is awaited.
  if (!keeps) settled = true;
  return keeps;
}
