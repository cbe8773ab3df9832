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

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "renderer/layoutstate.h"

class tQLXDomNode;

// Whether two states start a layout alike: every field a layout reads (caches excluded).
bool SameLayoutStart(const tPATTRsize& a, const tPATTRsize& b);
// Whether they do but for b standing lower or higher than a (Y and Top moved alike), with
// no room kept beside a floating picture in the rows they bring.
bool SameLayoutStartMoved(const tPATTRsize& a, const tPATTRsize& b);

class TCellMemo {
 public:
  // heightFree: nothing in the content reads the height handed to it (AvailHeight), so
  // starts that differ only there lay it out alike.
  explicit TCellMemo(bool heightFree = false) : heightFree_(heightFree) {}
  // Forgets everything when the pass (a number the layout counts up) is another one.
  void BeginPass(uint32_t pass);
  // Gives state (a start) the result a run from it on the canvas may take; false when the
  // content must run.
  bool Answer(tPATTRsize& state, const TCanvas& canvas, bool measuring) const;
  // Notes a run that happened; it is the last one.
  void Keep(tPATTRsize start, const TCanvas& canvas, const tPATTRsize& result);

 private:
  struct TRun {
    tPATTRsize Start;
    const TCanvas* Canvas = nullptr;
    TCanvasFont Font;
    uint32_t Brush = 0;
    tPATTRsize Result;
    bool SameCanvas(const TCanvas& canvas) const;
    bool Matches(const tPATTRsize& start, const TCanvas& canvas) const;
  };
  bool Answer(tPATTRsize& state, const tPATTRsize& key, const TCanvas& canvas, bool measuring) const;

  bool heightFree_;
  uint32_t pass_ = 0;
  std::vector<TRun> runs_;  // every run of the pass, the last one last
  // Runs by a hash of their start's geometry, so a cell with many starts finds one at once.
  std::unordered_multimap<size_t, size_t> byStart_;
};

// Whether a cell's content may be kept at all: it holds a table, and nothing whose layout
// counts how often it ran (row numbers, sub-documents).
bool CellMemoWorthwhile(const tQLXDomNode& cell);
// Whether anything in a cell's content reads the height a layout hands it (AvailHeight):
// blocks, fields and fractions.
bool CellContentReadsAvailHeight(const tQLXDomNode& cell);
