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
class TLayoutOwner;

// The sizes a table panel shows: the whole table, its frozen bands and the grid's counts.
struct TTablePanelSizes {
  int32_t TableWidth = 0;
  int32_t TableHeight = 0;
  int32_t LeftWidth = 0;
  int32_t RightWidth = 0;
  int32_t TopHeight = 0;
  int32_t BottomHeight = 0;
  int32_t RowCount = 0;
  int32_t ColCount = 0;
};

// Where the panel's containers and paint boxes go, in the panel's pixels. Index 1..9 is the
// region (telephone keypad); a container is the scroll box or border panel a region's paint
// box lies in, the box is placed inside its container.
struct TTableRegionBoxes {
  TRect Container[10];
  TRect Box[10];
};

// A laid-out table's own control on screen: a panel with a paint box per region (only the
// centre one without frozen rows and columns), its own scroll bars, an optional caption
// strip. The window side makes it; the layout only sizes it and paints on its canvases.
class ITablePanel {
 public:
  virtual ~ITablePanel() = default;
  // The panel has the eight frozen regions and its own bars.
  virtual bool Scrolling() const = 0;
  // The canvas of a region's paint box and the control content there is laid out on;
  // null for a region the panel does not have.
  virtual TCanvas* RegionCanvas(int region) = 0;
  virtual const TLayoutOwner* RegionOwner(int region) = 0;
  // Height of the control a region's box lies in (a band's or the centre's scroll box, the
  // border panel for a corner); 0 for a region the panel does not have.
  virtual int32_t RegionContainerHeight(int region) const = 0;
  virtual TCanvas* CaptionCanvas() = 0;  // null without a caption strip
  virtual const TLayoutOwner* CaptionOwner() = 0;
  virtual int32_t CaptionWidth() const = 0;
  virtual void SetCaptionHeight(int32_t height) = 0;

  virtual void SetTable(tQLXDomNode* table) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetLeft(int32_t left) = 0;
  virtual void SetTop(int32_t top) = 0;
  // The content top the panel was laid out at, which a scrolling pane moves it from.
  virtual void SetLaidOutTop(int32_t top) = 0;
  virtual int32_t Width() const = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t Height() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  // Colour of the panel and its centre box; with all, also of the frozen bands, the border
  // panel and the caption.
  virtual void SetColor(uint32_t color, bool all) = 0;
  virtual void SetBorderLine(bool single) = 0;
  virtual void SetFont(const TCanvasFont& font) = 0;

  // 0 when the panel has no such bar.
  virtual int32_t VerticalBarWidth() const = 0;
  virtual int32_t HorizontalBarHeight() const = 0;
  virtual bool HasVerticalBar() const = 0;
  virtual int32_t VerticalPosition() const = 0;
  // Height of the body band the vertical bar scrolls.
  virtual int32_t BandHeight() const = 0;
  // Sets the inner scroll positions to 0 and returns the vertical one they had.
  virtual int32_t ResetScroll() = 0;
  virtual void SetVerticalPosition(int32_t position) = 0;

  virtual void SetReady(bool ready) = 0;
  virtual void SetSizes(const TTablePanelSizes& sizes) = 0;
  virtual void PlaceRegions(const TTableRegionBoxes& boxes) = 0;
  // Sizes the bands, the centre and the bars from what was placed and shows the panel.
  virtual void ArrangePanes() = 0;
  // A new init pass of the table replaces the panel: it goes from the screen.
  virtual void Discard() = 0;
};

// Makes the panels of the tables a browser shows.
class ITablePanelFactory {
 public:
  virtual ~ITablePanelFactory() = default;
  // A hidden panel on the owner control; null when none can be made there.
  virtual ITablePanel* CreateTablePanel(const TLayoutOwner* owner, const TCanvasFont* font, bool scrolling,
                                        bool caption) = 0;
  // A measure pass ended: the panels take the places and sizes it gave them. A panel may
  // wait for this to change its window, as a pass lays a table out several times.
  virtual void PlacePanels() {}
};

class TTableHost {
 public:
  virtual ~TTableHost() = default;

  // Runs the cell's children through the walker in the given pass with the state, on the
  // canvas of the cell's region (LayoutCellContent); fills the state's rows and widths.
  virtual void LayoutCellContent(TQLXCellData& cell, tPATTRsize& state, bool init, bool calc) = 0;
  // The same calc run for its widths or heights only: a placing run of the cell follows in
  // the same table layout and lays out the content's data again.
  virtual void MeasureCellContent(TQLXCellData& cell, tPATTRsize& state) { LayoutCellContent(cell, state, false, true); }
  // The same run read for the content's widths alone (RunWidth and MaxRight): nothing else
  // it leaves in the state is read.
  virtual void MeasureCellWidths(TQLXCellData& cell, tPATTRsize& state) { MeasureCellContent(cell, state); }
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
  // The browser's anchor of a cell with an ID takes the cell's place.
  virtual void UpdateCellAnchor(TQLXCellData&) {}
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
