#pragma once
// What the table layout asks of the browser and of the table's panel: running a cell's
// content through the walker, the caption, fonts, pictures, the panel's shape. Kept
// behind this interface so the grid and width arithmetic runs without a window.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"

class tQLXDomNode;

class TTableHost {
 public:
  virtual ~TTableHost() = default;

  // Runs the cell's children through the walker in the given pass with the state, on the
  // canvas of the cell's region (LayoutCellContent); fills the state's rows and widths.
  virtual void LayoutCellContent(TQLXCellData& cell, tPATTRsize& state, bool init, bool calc) = 0;
  // Lays out the caption's content data in the given pass: printing on the print canvas,
  // on screen in the panel's caption box, which takes the measured height.
  virtual void LayoutCaption(tQLXDomNode& caption, TQLXTableData& table, const tPATTRsize& state, bool init,
                             bool calc) = 0;
  virtual bool IsNodeSelected(const tQLXDomNode& node) = 0;
  // Reorders the table's rows by its ROWSORT before the init pass.
  virtual void SortTableRows(tQLXDomNode& table) = 0;
  // A picture of the shown book; null when it cannot be loaded.
  virtual std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) = 0;
  // The browser's current font and the document's base font; null when there is none.
  virtual const TCanvasFont* CurrentFont() = 0;
  virtual const TCanvasFont* BaseFont() = 0;
  // Whether the table's panel has the eight fixed regions besides its centre.
  virtual bool PanelHasFixedRegions(const TQLXTableData& table) = 0;
  virtual void SetPanelWidth(TQLXTableData& table, int32_t width) = 0;
};

// The browser's switches and counters that the row walk reads and moves on.
struct TTableWalkState {
  bool PrintSelection = false;  // only the selected part is printed
  bool InSelection = false;
  int32_t RowNumber = -1;  // read by ROWNR
  bool DebugFrameTables = false;
  bool AnchorPending = false;
  int32_t DynTableAfterRow = 0;  // DYNTABLEAFTERROW: rows laid out before the rest is deferred
};
