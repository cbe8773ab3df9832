#pragma once
// What laying out a table cell's content gave for a start state, so that a cell holding a
// nested table is not laid out again for the same start in one pass. A table lays each
// cell out several times (measured, at its column's width, at its place); every level of
// nesting would multiply that, so a table nested n deep would cost a power of n.
//
// Two kinds of run are asked for. A run inside a measuring run (of this table or of any
// table around it) is read, but what it leaves in the content's layout data is laid over
// by the placing run that follows the outermost measuring run: any earlier run from the
// same start answers for it. A placing run leaves the data that the draw pass paints
// from, so only the last run that actually happened may answer for it, as the data still
// hold what that run left.
//
// A measuring run also notes the widths it holds for (TWidthWindow): content of text and
// tables gives the same result when offered a little more or less room, so a table measured
// at each width its callers offer is laid out once, not once per level above it.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "renderer/layoutstate.h"

class tQLXDomNode;

// Whether two states start a layout alike: every field a layout reads (caches excluded).
bool SameLayoutStart(const tPATTRsize& a, const tPATTRsize& b);

// The shifts of a run's AreaWidth and RowWidth (both by the same amount) for which the run
// gives what it gave: every wrap or width choice inside comes out the same. Content that
// reads its width in any other way narrows it to the width it ran at.
struct TWidthWindow {
  int64_t Low = INT64_MIN;
  int64_t High = INT64_MAX;
  void Exact() { Low = High = 0; }
  void AtLeast(int64_t shift) { Low = std::max(Low, shift); }
  void AtMost(int64_t shift) { High = std::min(High, shift); }
  // What another window says of a run shift further along, for this run.
  void Within(const TWidthWindow& other, int64_t shift = 0) {
    if (other.Low != INT64_MIN) AtLeast(other.Low - shift);
    if (other.High != INT64_MAX) AtMost(other.High - shift);
  }
  bool Holds(int64_t shift) const { return Low <= shift && shift <= High; }
  // A wrap test: a row ends when edge < need; the answer stays while the edge, moving with
  // the width, stays on the same side of need.
  void Wrap(int64_t edge, int64_t need) {
    if (edge < need)
      AtMost(need - edge - 1);
    else
      AtLeast(need - edge);
  }
};

// Whether content of this element code reads its width only where the width window is
// told (text wraps, tables): fonts, line breaks, blocks, row numbers, sub-documents and the
// table's own elements.
bool KeepsWidthWindow(int32_t code);
// The same for an element, the artificial root a read sub-document hangs below included.
bool KeepsWidthWindow(const tQLXDomNode& element);

class TCellMemo {
 public:
  // heightFree: nothing in the content reads the height handed to it (AvailHeight), so
  // starts that differ only there lay it out alike.
  explicit TCellMemo(bool heightFree = false) : heightFree_(heightFree) {}
  // Forgets everything when the pass (a number the layout counts up) is another one.
  void BeginPass(uint32_t pass);
  // Gives state (a start) the result a run from it on the canvas may take, and narrows
  // window by the widths that result holds for; false when the content must run.
  // widthsOnly: the run is read for its widths alone (TQLBrowserLayout::WidthsOnly); only
  // such runs may take the result of another such run.
  // loose counts answers that leave the content's data other than a run from state would.
  bool Answer(tPATTRsize& state, const TCanvas& canvas, bool measuring, bool widthsOnly, TWidthWindow& window,
              uint32_t& loose) const;
  // Notes a run that happened, with the widths it holds for; it is the last one. faithful:
  // the data in the content are what it left (nothing in it was loose).
  void Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result, const TWidthWindow& window,
            bool widthsOnly, bool faithful);

 private:
  struct TRun {
    tPATTRsize Start;
    const TCanvas* Canvas = nullptr;
    TCanvasFont Font;
    uint32_t Brush = 0;
    tPATTRsize Result;
    TWidthWindow Window;
    bool WidthsOnly = false;  // its result holds for its widths alone
    bool Faithful = true;     // the content's data are what it left
    bool SameCanvas(const TCanvas& canvas) const;
    bool Matches(const tPATTRsize& start, const TCanvas& canvas) const;
  };
  bool Answer(tPATTRsize& state, const tPATTRsize& key, const TCanvas& canvas, bool measuring, bool widthsOnly,
              TWidthWindow& window, uint32_t& loose) const;

  bool heightFree_;
  uint32_t pass_ = 0;
  std::vector<TRun> runs_;  // every run of the pass, the last one last
  // Runs by a hash of their start's geometry, so a cell with many starts finds one at once.
  std::unordered_multimap<size_t, size_t> byStart_;
};

// What measuring a table nested in a printed cell gave, by the start it was measured from
// (TQLBrowserLayout::MeasurePrintedTable): within a pass each start is measured once, so a
// table n deep is not measured again for every run of every level above it.
class TTableMeasures {
 public:
  // What a measure starts from: the state, the canvas's font and brush, the browser's
  // selection flag, and whether it is read for the table's least width alone.
  struct TStart {
    tPATTRsize State;
    TCanvasFont Font;
    uint32_t Brush = 0;
    bool InSelection = false;
    bool LeastWidth = false;
  };
  struct TMeasure {
    bool LeastWidth = false;  // only MinTableWidth was measured
    int32_t AreaHeight = 0;   // the height it takes in the flow, margins included
    int32_t MinTableWidth = 0;
    int32_t AvailWidth = 0;
    int32_t MarginLeft = 0;
    int32_t RowNumber = -1;  // the ROWNR counter after it
    bool InSelection = false;
    TCanvasFont Font;  // the canvas's after it
    uint32_t Brush = 0;
  };
  // Forgets everything when the pass is another one.
  void BeginPass(uint32_t pass);
  // What a measure from the same start gave; null when there was none.
  const TMeasure* Find(const TStart& start) const;
  void Keep(TStart start, const TMeasure& measure);

 private:
  uint32_t pass_ = 0;
  std::vector<std::pair<TStart, TMeasure>> entries_;
};

// Whether a cell's content is worth keeping: it holds a table, in it or deeper. Row numbers
// and sub-documents are kept like any content: a row number's text is fixed by the init
// pass, and a sub-document's calc runs read only the tree it loaded. settled: false while
// the answer may still change, as a sub-document in it, which may hold a table, has not
// arrived yet (its placeholder holds none).
bool CellMemoWorthwhile(const tQLXDomNode& cell, bool& settled);
// Whether a cell's content holds a table, in it or deeper.
bool CellContentHoldsTable(const tQLXDomNode& cell);
// Whether anything in a cell's content reads the height a layout hands it (AvailHeight):
// blocks, fields and fractions.
bool CellContentReadsAvailHeight(const tQLXDomNode& cell);
// Whether a cell's own content (that of the cells of tables in it aside) holds only elements
// that read their width where the width window is told (KeepsWidthWindow). settled: false
// while the answer may still change, as a sub-document in it has not arrived yet.
bool CellContentKeepsWidthWindow(const tQLXDomNode& cell, bool& settled);
