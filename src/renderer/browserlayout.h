#pragma once
// The layout half of the document browser: the node walker and the element builders it
// dispatches to, with what a layout keeps between passes (anchors, display list, hot
// regions). The browser control derives from it and adds the window side; the print
// engine drives it through the print entry point. Builders not written yet are stubs that
// say so once in the log and, for containers, lay out their content in the flow.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/domnode.h"
#include "platform/canvas.h"
#include "renderer/borderlines.h"
#include "renderer/browserhost.h"
#include "renderer/displaylist.h"
#include "renderer/hotregions.h"
#include "renderer/layoutcontext.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutstate.h"
#include "renderer/printer.h"
#include "renderer/tablehost.h"

class TStringList;
class IFormControlFactory;

struct TNoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using TNodeList = std::vector<std::unique_ptr<tQLXDomNode>>;

// A link's REF as its href: line feeds removed, the parts (separated by ",") that begin with
// "~" dropped; of several parts leaving one "name=value", only the name. live is whether a
// part is left.
std::string CleanLinkRef(const std::string& ref, bool& live);

// 0 for COMMAND; else by EVENT: "OnDblClick" 2, "OnMouseOver" 3, "OnMouseOut" 4, other 1.
uint8_t FunctionEventKind(const tQLXDomNode& node);

// Whether the node has a TR or TRFIXED child element; false for null.
bool HasRowChild(const tQLXDomNode* node);
// Whether the node has an LI child element; false for null.
bool HasListItemChild(const tQLXDomNode* node);

// "<b>a</b> b" -> "a b" when the first "<" comes before the first "</".
std::string StripTocTitleTags(const std::string& text);

class TQLBrowserLayout {
 public:
  explicit TQLBrowserLayout(TBrowserHost& host);
  virtual ~TQLBrowserLayout();
  TQLBrowserLayout(const TQLBrowserLayout&) = delete;
  TQLBrowserLayout& operator=(const TQLBrowserLayout&) = delete;

  // Walks the nodes in one pass: init (creates layout data and anchors), calc (measures),
  // or draw (neither flag: paints, or records for the print engine while printing). With a
  // table node, lays out only that table's deferred rest. Only the first count nodes.
  void LayoutNodes(TCanvas& canvas, const TNodeList& nodes, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                   bool calc, tQLXDomNode* tableNode = nullptr, size_t count = SIZE_MAX);

  // The second step of a long table's deferred layout: the rows that waited are laid out
  // with the canvas, owner and state of the first step (the table is marked as taken up
  // either way). False when nothing waited.
  bool LayoutDeferredTable(tQLXDomNode& table);
  // Whether a table in the measure pass lays out only its first DynTableAfterRow rows now:
  // on screen, in a panel with fixed regions, not inside a cell, not taken up before and
  // with no anchor to jump to.
  bool DefersTable(const TQLXTableData& table, const tPATTRsize& state, bool fixedRegions) const;
  // The user options the layout follows: DYNTABLEAFTERROW, PRINTSKALETABLE,
  // PRINTSKALETABLEMIN, PRINTTABLEWRAP, PRINTLANDSCAPETABLE and PRINTSMALLIMAGES.
  void ReadOptions(const TStringList& options);
  // The picture options: PRINTSMALLIMAGES and IMAGEBUTTONS.
  void ReadImageOptions(const TStringList& options);
  // Draws the picture buttons onto the copy of a picture shown at its own size, whose top
  // left corner lies at (left, top) of the content, and keeps their hot rectangles.
  void DrawImageButtons(const tQLXDomNode& node, TQLXImageData& data, TQLBitmap& copy, int32_t left, int32_t top);
  // The contents title MACRO "toctitle" shows: tags ("<" to ">") are dropped when the text
  // opens one before any closing tag.
  void SetTocTitle(const std::string& text);

  // --- Entry points ---------------------------------------------------------------------
  // Lays out or paints one screen pane from its content node (a TQLXDcData node): width
  // is the pane's client width. A calc pass clears the display list and hot regions of
  // this canvas only, so other panes keep their links and selectable text.
  // On paper (a table's caption) the box records through the printer of printState, in
  // the type of the printed page.
  bool RenderPaintBox(TCanvas& canvas, tQLXDomNode* node, bool calc, bool init, const TLayoutOwner* owner,
                      int32_t width, bool printing, const tPATTRsize* printState = nullptr);
  // Lays out or draws a part of the document for the print engine: firstNode's children,
  // then node's. The print engine hands in a copy of the document tree, so the layout
  // data made here never replaces the screen's. False for a null node.
  bool PrintNodes(TCanvas& canvas, tQLXDomNode* firstNode, tQLXDomNode* node, TQLPrinter& printer, tPATTRsize& state,
                  bool init, bool calc);
  // The base font at its printed size (PrintFontPercent of it).
  void ScaleBaseFontForPrint(TCanvas& canvas) const;
  // Tiles the picture over the canvas's clip rectangle from (0, 0).
  static void TileGraphic(TCanvas& canvas, const TQLBitmap& picture);

  // The mark test the text run and the picture builder make before they paint a word or a
  // picture: true when it painted the item marked itself. Marks and selections are painted
  // from the display list instead, so it marks nothing and answers false.
  bool ApplyWordMark(TCanvas& /*canvas*/, const tQLXDomNode& /*node*/, const TLayoutOwner* /*owner*/,
                     const tPATTRsize& /*state*/, int32_t /*wordIndex*/, std::string_view /*text*/,
                     int32_t /*height*/, int32_t /*width*/, int32_t /*top*/, int32_t /*x*/) const {
    return false;
  }

  // --- Element builders -------------------------------------------------------------------
  virtual void LayoutTextRun(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                             bool init, bool calc);
  virtual void LayoutBlockPanel(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                bool init, bool calc);
  virtual void LayoutList(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                          bool calc);
  virtual void LayoutTable(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                           bool calc, tQLXDomNode* tableNode);
  // False when the draw pass must stop.
  virtual bool LayoutCell(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                          bool calc);
  virtual void LayoutFormControl(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                 bool init, bool calc);
  // True when the node has link data and the link applies.
  virtual bool LayoutLink(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                          bool calc);
  virtual void LayoutBridge(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                            bool calc);
  virtual void LayoutFraction(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                              bool init, bool calc);
  virtual void LayoutObject(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                            bool calc);
  // The rule's height.
  virtual int32_t LayoutRule(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                             bool init, bool calc);
  virtual void LayoutRowNr(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                           bool calc);
  virtual void LayoutMacro(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                           bool calc);
  virtual void LayoutFileInfo(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                              bool init, bool calc);
  virtual void LayoutVersInfo(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                              bool init, bool calc);
  virtual void LayoutPosMark(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                             bool init, bool calc);
  virtual void LayoutImage(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                           bool calc);
  virtual void LayoutMarginal(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                              bool init, bool calc);
  // True when the sub-document's children are to be walked.
  virtual bool LayoutSubDoc(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                            bool calc);
  virtual void BuildFunctionData(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                 bool init, bool calc);
  virtual void PrintTableRows(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state);
  // Lays a printed cell's content out again at a new place (a band of columns moved).
  void PlaceCellContent(tQLXDomNode& cell, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                        int32_t x, int32_t y, bool init, bool calc);
  // The outer border of a printed table.
  virtual void DrawTableBorder(tQLXDomNode& node, TCanvas& canvas, tPATTRsize& state);
  // The outer border of a table on screen whose panel has no frozen bands (a frozen one's
  // border panel paints its own), on the canvas of the panel's box.
  void DrawTablePanelBorder(const tQLXDomNode& node, TCanvas& canvas, const tPATTRsize& state);
  // One line of a table's outer border, drawn as every border line is.
  void DrawTableBorderLine(const tQLXDomNode& table, TCanvas& canvas, const tPATTRsize& state, const TRect& line,
                           uint8_t style, uint32_t color);
  // Reorders the TR children of a TABLE by its ROWSORT and SORTCOL before the init pass.
  void SortTableRows(tQLXDomNode& table);
  // One border line from (Left, Top) to (Right, Bottom) in content coordinates, for the
  // owner node: on the canvas with a display-list item, or to the printer while printing.
  void DrawBorderLine(const tQLXDomNode& owner, TCanvas& canvas, const tPATTRsize& state, uint32_t color, uint8_t style,
                      const TRect& line);
  // The four sides of a border around the box, each with DrawBorderLine.
  void DrawBorderSides(const tQLXDomNode& owner, TCanvas& canvas, const tPATTRsize& state, const TRect& box,
                       const TBorder& border);
  // The control that owns anchors and regions of content laid out on owner (a table's own
  // panel inside tables).
  virtual const TLayoutOwner* FindTablePanel(const TLayoutOwner* owner) const { return owner; }

  // A new picture record for an IMAGE node outside layout (copying, printing or saving a
  // picture): sources as the init pass resolves them, but without print variants, the
  // document path prefix or the layout's image folder; LEFT, TOP and the hint not read. A
  // video gets its hidden panel and player on owner (the browser).
  std::unique_ptr<TQLXImageData> LoadImageData(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner);
  // Of comma-separated names, the one whose book picture loads with the largest area (the
  // smallest with PrintSmallImages); the earlier on equal areas; empty when none loads.
  std::string ChooseImageVariant(const std::string& list);

  // --- What a layout keeps --------------------------------------------------------------
  TBrowserHost& Host;
  TLayoutContext Context;  // handed to every state the entry points start
  TDisplayList DisplayList;
  THotRegions HotRegions;

  // Element IDs -> where they were laid out last (owned).
  std::map<std::string, std::unique_ptr<tIDPos>, TNoCaseLess> IdAnchors;
  // Hit, link and keyword anchors in the order they were made (owned by their nodes).
  std::vector<std::pair<std::string, tIDPos*>> HitAnchors;
  std::string FirstHitName;
  std::string AnchorTarget;          // "#"-separated IDs of the navigation under way
  std::vector<std::string> KeyList;  // keys of that navigation
  std::set<std::string, TNoCaseLess> RepeaterIds;
  TQLXDocpropData* Docprop = nullptr;  // the document's properties (owned by its node), or null
  // TABLE nodes whose rows past the first ones wait for the browser's deferred step; the
  // table builder adds them, the browser empties the list with every new document.
  std::vector<tQLXDomNode*> DynTables;
  std::vector<tQLXDomNode*> LeftMarginals;
  std::vector<tQLXDomNode*> RightMarginals;
  // The centre pane's canvas, which holds the marginal columns, and its scroll offset, as
  // its last pass had them (null before one, and once the page is gone).
  TCanvas* MarginalCanvas = nullptr;
  int32_t MarginalScrollY = 0;
  int32_t LeftPaneWidth = 0;       // last calc results of the middle row's side panes
  int32_t RightPaneWidth = 0;      //
  int32_t PrintFontPercent = 100;  // "FontBasePercent" of "PrintMargins"
  bool PrintingInProgress = false;
  bool PrintSelection = false;  // only the selected part is printed
  bool InSelection = false;
  bool RelayoutInProgress = false;
  bool FootnoteSync = false;
  // A FILTERBLOCK or FILTERCHAR was prepared since the page was shown: what it shows
  // depends on the conditions.
  bool FiltersMet = false;
  std::string PendingFootnote;
  int32_t RowNrCounter = 0;
  // Sub-documents one page may load (TQLXDcData::SubDocs): sources that include one
  // another under other names, each more than once, would otherwise multiply without end.
  // Past it SUBDOC elements stay empty, logged once a page.
  int32_t MaxSubDocs = 1000;
  // The count for SUBDOC elements outside any pane or print root.
  TSubDocCount LooseSubDocs;
  // What the field elements show besides the browser's own: the contents title and, during
  // the print run of a result list, its page offset and counted total (both 0 otherwise).
  std::string TocTitle;
  int32_t JobPageOffset = 0;
  int32_t JobPageCount = 0;
  // Pictures of IMAGE sources by lower-cased name, decoded once per browser: each node
  // gets its own copy, so recolouring it never touches the cache.
  std::map<std::string, std::unique_ptr<TQLBitmap>> ImageCache;
  std::string DocumentPathPrefix;     // put before IMAGE sources looked up in the book
  int32_t PictureZoom = 0;            // percent; 0 = off
  bool LetterScaling = true;          // off in comment popups
  bool PrintSmallImages = false;      // option PRINTSMALLIMAGES "1"
  bool ImageButtons = false;          // option IMAGEBUTTONS "1"
  // The picture buttons' bitmaps, save, copy, print and info (null: that button is left out).
  std::array<std::unique_ptr<TQLBitmap>, 4> ImageButtonPictures;
  // Fills ImageButtonPictures when the buttons are first drawn, then is dropped: most
  // browsers never show them, and their pictures' decoder need not load for those.
  std::function<void(std::array<std::unique_ptr<TQLBitmap>, 4>&)> LoadImageButtonPictures;
  bool PrintLandscapeTables = true;   // option PRINTLANDSCAPETABLE "1"
  bool PrintTableWrap = false;        // option PRINTTABLEWRAP "1"
  bool PrintTableKeepSmallest = false;  // option PRINTTABLEWRAP not "0"
  bool PrintScaleTables = true;       // option PRINTSKALETABLE "1"
  int32_t PrintScaleTableLeast = 2;   // option PRINTSKALETABLEMIN, points
  bool DebugFrameParagraphs = false;  // "Alle Absätze mit Rahmen"
  bool DebugFrameTables = false;      // "Alle Tabellen Rahmen"
  bool ElementProfilerOn = false;
  // Tables: where their panels come from (null: tables are not shown on screen), the flag
  // set while a table is built (cells paint nothing then), the row-sorting switch and the
  // event raised for ROWSORT "callback" or when the switch is off.
  ITablePanelFactory* TablePanels = nullptr;
  // Measure passes in progress (a caption's runs inside its table's): the panels are placed
  // when the outermost one ends.
  int32_t PanelPasses = 0;
  class TPanelPass {
   public:
    TPanelPass(TQLBrowserLayout& layout, bool measuring) : layout_(layout), measuring_(measuring) {
      if (measuring_) ++layout_.PanelPasses;
    }
    ~TPanelPass() {
      if (measuring_ && --layout_.PanelPasses == 0 && layout_.TablePanels) layout_.TablePanels->PlacePanels();
    }
    TPanelPass(const TPanelPass&) = delete;
    TPanelPass& operator=(const TPanelPass&) = delete;

   private:
    TQLBrowserLayout& layout_;
    bool measuring_;
  };
  // Where the form fields' controls come from; null: fields get no control.
  IFormControlFactory* FormControls = nullptr;
  bool TableBuilding = false;
  bool SortTables = true;
  std::function<void(tQLXDomNode& table)> OnTableSort;
  int32_t DynTableAfterRow = 0;    // DYNTABLEAFTERROW
  bool AnchorPending = false;      // the document shown has an anchor to jump to
  bool LastTablePassCalc = false;
  // Counts the layout passes begun, so what a pass keeps for itself is not taken by another.
  uint32_t LayoutPass = 0;  // the pass of the table the walker entered last
  // Cells holding tables keep their content's runs within a pass (TCellMemo), and tables in
  // printed cells their measures (TTableMeasures); off, every run lays the content out
  // again, as a check that the kept runs change nothing.
  bool KeepCellRuns = true;
  // Measuring runs of cell content in progress, at any table level: what runs inside one
  // is laid over by the placing run that follows it.
  int32_t MeasuringCells = 0;
  // The table MeasurePrintedTable is laying out from its own start (it lays out as usual).
  const tQLXDomNode* MeasuringTable = nullptr;
  // The printed cell content run in progress is read for its widths alone (RunWidth,
  // MaxRight): the tables in it give their least width (MeasurePrintedTable).
  bool PrintWidthsOnly = false;
  // The widths the cell content run in progress holds for (null outside such runs): told
  // by every wrap and width choice inside it.
  TWidthWindow* WidthWindow = nullptr;
  // The panel of the table whose cell content is being laid out on screen (null outside
  // cells): a table in such a cell takes its height from the control it lies on.
  ITablePanel* CellPanel = nullptr;
  uint8_t CellRegion = 0;  // the region of that cell
  // The cell content run in progress is read for its widths alone (RunWidth, MaxRight), and
  // its content reads nothing else a table in it leaves: such a table measures its cells for
  // its least width and lays none of them out.
  bool WidthsOnly = false;
  // Counts runs answered, or tables measured, such that the layout data in them are not what
  // a run from that start leaves: a kept run during which it moved answers no placing run.
  uint32_t LooseRuns = 0;
  // Per element code 0..122, then text nodes: init count, ms, calc count, ms, draw count, ms.
  std::array<std::array<int64_t, 6>, 124> Profile{};

  // Deeper content is not laid out (and said so once): the walk recurses per level.
  static constexpr int32_t MaxWalkDepth = 1000;

 private:
  struct TSaved;
  void EnterElement(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                    bool calc, TSaved& saved, bool& descend, bool& leaveCall);
  void LeaveElement(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                    bool calc, TSaved& saved);
  void NewRow(tPATTRsize& state, bool calc, bool listForm);
  // The first step of a long table: its rows past DynTableAfterRow wait (Deferred), the
  // table is listed for the second step, and its first rows are laid out.
  void DeferTableRows(tQLXDomNode& node, TQLXTableData& table, TCanvas& canvas, const TLayoutOwner* owner,
                      const tPATTRsize& work, TTableHost& host);
  // A table in a printed cell measured inside a measuring run: laid out from a start of its
  // own (at the origin, with no rows, widths or heights run up before it), once per such start
  // in a pass, and the state moved past it as the run would have.
  void MeasurePrintedTable(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                           TQLXTableData& table);
  // All rows of the table take part again and the waiting cells are prepared; the hit
  // anchors made for them go where the rows lie in the document.
  void CompleteDeferredRows(tQLXDomNode& node, TQLXTableData& table, const tPATTRsize& work, TTableHost& host);
  // Fills the part of the box inside the view with the canvas brush (or tiles the picture),
  // with a fill item in the display list; to the printer while printing.
  void FillBlockBackground(const tQLXDomNode& node, TCanvas& canvas, const tPATTRsize& state, const TRect& box,
                           const TQLBitmap* picture, uint32_t color);
  // The block's ID anchor at the start of its content, made when missing.
  void SetBlockAnchor(const TQLXPanelData& data, tQLXDomNode& node, const TLayoutOwner* owner, const tPATTRsize& inner);
  // Lays out or paints the content of one LIDOT or LITEXT part in its column.
  void LayoutListPart(tQLXDomNode& part, tDRowArray& partRows, TCanvas& canvas, const TLayoutOwner* owner,
                      tPATTRsize& inner, int32_t left, int32_t width, int32_t top, bool calc);
  // The marginal notes of the trees, in document order, become the two column lists.
  void CollectMarginals(std::initializer_list<tQLXDomNode*> roots);
  // Measures the marginal notes and takes their columns off the row width.
  void ReserveMarginalColumns(TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, int32_t paneWidth,
                              TQLXDcData* pane);
  void LineBreak(TCanvas& canvas, tPATTRsize& state, bool calc);
  // The picture of an IMAGE source, a copy of the cached one; null when none is found.
  std::unique_ptr<TQLBitmap> ImagePicture(const std::string& source, bool withPrefix, bool layoutFolder);
  // The init pass of IMAGE: the node's picture record with its picture.
  void InitImage(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state);
  // A video's player from the bytes of its source (the book, else a file below the symbols
  // or layout image folder), sized from the video when the IMAGE gives no size.
  void InitVideo(TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner, bool withPrefix);
  // OBJECT (objectlayout.cpp): whether page and SVG objects are made (screen only, no
  // "Print" or "Copy" condition), and the three passes.
  bool ObjectShown(const tPATTRsize& state) const;
  void InitObject(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, const tPATTRsize& state);
  void CalcObject(TQLXObjectData& data, TCanvas& canvas, tPATTRsize& state);
  void DrawObject(TQLXObjectData& data, TCanvas& canvas, tPATTRsize& state);
  // Attributes of an IMAGE node that the init pass and LoadImageData read alike.
  void ReadImageAttributes(const tQLXDomNode& node, TQLXImageData& data);
  // The calc and draw passes of a picture that the init pass attached (IMAGE, BRIDGE,
  // FRACTION): placed in the flow of the text and painted.
  void CalcPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                   tPATTRsize& state);
  void DrawPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                   tPATTRsize& state);
  // A picture of the size for a bridge or fraction: filled with the fill colour, and that
  // colour transparent on screen.
  std::unique_ptr<TQLBitmap> NewComposedPicture(int32_t width, int32_t height, uint32_t fill, bool printing);
  // Attaches a bridge's or fraction's picture to its node.
  void AttachComposedPicture(tQLXDomNode& node, std::unique_ptr<TQLBitmap> picture, const char* name, bool letter,
                             int32_t letterSize);
  // A search-hit anchor (no name) or a keyword anchor, made the node's layout data.
  void MakeHitAnchor(tQLXDomNode& node, const TLayoutOwner* owner, const tPATTRsize& state,
                     const std::string* name = nullptr);

  bool measuringMarginals_ = false;  // LayoutMarginal's calc pass only measures the note
  int32_t depth_ = 0;
  bool depthLogged_ = false;
};
