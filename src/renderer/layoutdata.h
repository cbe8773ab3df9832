#pragma once
// What the renderer keeps on a node between passes: one layout data object per node that
// needs one, owned and freed by the node; plus the anchor record and the link record.
//
// Every class derives from the DOM's TQLXDomData, so any of them fits the node's one data
// slot; the box fields (Left, Top, Width, Height) are the element's last laid-out box.
// Widgets (form fields, players, table panels, object views) live on the window side:
// the renderer holds them as TEmbeddedControl and frees them with the data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "platform/canvas.h"
#include "platform/qlbitmap.h"
#include "renderer/cellmemo.h"
#include "renderer/layoutstate.h"
#include "renderer/widthmemo.h"

// A widget the renderer created for an element; it is destroyed with the layout data.
class TEmbeddedControl {
 public:
  virtual ~TEmbeddedControl() = default;
};

// The control a piece of content is laid out on (a pane, or a table's own panel). The
// window side defines it; the renderer only passes it along and compares it.
class TLayoutOwner;
// The paint box that shows a pane (window side).
class TQLPaintBox;
// The container panel of one laid-out table (window side).
class ITablePanel;

// An anchor: where an element ID, a search hit or a link lies. A hit anchor is the layout
// data of its hit-start node, so it is made a layout data object too.
class tIDPos : public TQLXDomData {
 public:
  const TLayoutOwner* Owner = nullptr;  // the control laid out on; a table's own panel inside tables
  int32_t X = 0;
  int32_t Y = 0;
  tQLXDomNode* Node = nullptr;  // the anchored node (ID anchors only)
};

// The link information record: three slots. A link keeps its Href, Target and Title in
// them; a circular image-map region keeps its centre x, centre y and radius in the same
// slots, as decimal numbers.
struct tLinkInfo {
  std::string Href;
  std::string Target;
  std::string Title;

  // A circle's numbers read back from the slots; 0 for a slot that holds no number.
  int32_t CenterX() const;
  int32_t CenterY() const;
  int32_t Radius() const;

  bool operator==(const tLinkInfo&) const = default;
};

// Stores the three values in the record's slots, in that order.
void MakeLinkInfo(const std::string& Href, const std::string& Target, const std::string& Title, tLinkInfo& Info);
// A circle's record: its centre and radius in the same slots.
tLinkInfo CircleLinkInfo(int32_t centerX, int32_t centerY, int32_t radius);

using tColPercent = std::vector<double>;
class TQLXCellData;
using tCellArray = std::vector<TQLXCellData*>;  // one per column; null under a spanned cell

// Frees a node's layout data before a new init pass attaches its own.
void FreeNodeData(tQLXDomNode& node);
// The node's layout data as T, or null when it has none of that kind.
template <class T>
T* NodeData(const tQLXDomNode* node) {
  return node ? dynamic_cast<T*>(node->Data.get()) : nullptr;
}

// The sub-documents a page asked for or loaded, and whether it logged refusing more.
struct TSubDocCount {
  int32_t Asked = 0;
  bool CutLogged = false;
};

// The content node of a screen pane, a print root, a table's deferred content.

class TQLXDcData : public TQLXDomData {
 public:
  TQLPaintBox* PaintBox = nullptr;  // null for a print root
  int32_t PrintOffsetX = 0;
  int32_t PrintOffsetY = 0;
  tDRowArray Rows;  // measured by the last calc pass; the draw pass starts from a copy
  uint8_t PaneKind = 0;
  TRect ViewRect;
  std::unique_ptr<TQLBitmap> Background;
  uint8_t BackgroundFit = 0;
  int32_t LeftMarginalWidth = 0;
  int32_t RightMarginalWidth = 0;
  bool LayoutPending = false;
  // The pane allows no horizontal bar: a table on it needs no room for one below.
  bool NoHorzBar = false;
  int32_t CanvasOffsetY = 0;
  // Where the last calc pass ended (its y): blocks appended later lie below it.
  int32_t ContentBottom = 0;
  TSubDocCount SubDocs;  // of the page in this pane or print root, for as long as its tree lives
};

// Blocks: TITLE, P, PICTURE, PICHEADLINE, PICSUBLINE, and the base of lists, tables, cells.
class TQLXPanelData : public TQLXDomData {
 public:
  std::string Id;
  std::unique_ptr<TQLBitmap> BackgroundBitmap;
  int32_t BackgroundColor = 0xFFFFFF;
  std::string Title;
  int32_t Align = 0;
  int32_t MarginTop = 0;
  int32_t MarginLeft = 0;
  int32_t MarginRight = 0;
  int32_t MarginBottom = 0;
  int32_t MarginTopPercent = 0;
  int32_t MarginLeftPercent = 0;
  int32_t MarginRightPercent = 0;
  int32_t MarginBottomPercent = 0;
  int32_t Indent = 0;
  tDRowArray Rows;           // the content's rows from the last calc pass
  int32_t ContentWidth = 0;  // widest of those rows, at most the box width
};

// The document as a whole; the pixel margins are its screen margins.
class TQLXDocpropData : public TQLXPanelData {
 public:
  int32_t PrintMarginLeft = 0;  // millimetres
  int32_t PrintMarginTop = 0;
  int32_t PrintMarginRight = 0;
};

// OBJECT: the box (Left, Top, Width, Height) and what the element's attributes say.
class TQLXObjectData : public TQLXPanelData {
 public:
  std::string Kind;  // "svg", "sitelistjump", ...: VALUE of TYPE "browser", lower-cased
  bool WidthGiven = false;
  std::unique_ptr<TQLBitmap> Picture;  // from an image plug-in
  int32_t FixedX = -1;                 // LEFT, TOP: kept, not used for placement
  int32_t FixedY = -1;
  std::string Name;
  std::unique_ptr<TEmbeddedControl> Control;  // the page object or SVG object
  std::vector<std::string> Parameters;        // NAME=VALUE of the PARAM elements below
  int32_t HeightPercent = 0;
  int32_t WidthPercent = 0;
  std::string Source;  // SRC, lower-cased
  int32_t TabIndex = 0;
  std::string Type;
  std::string Value;
  int32_t ControlWidth = 0;  // the SVG picture's own size, the base of each calc pass
  int32_t ControlHeight = 0;
  // TYPE "qlextern": the stand-alone IMAGE node that shows the plug-in's picture.
  std::unique_ptr<tQLXDomNode> ImageNode;
};

// The list's rows (one per child of LIST) are the panel's Rows.
class TQLXListData : public TQLXPanelData {
 public:
  int32_t ColPercent = 0;  // COLWIDTH: the dot column's share of the pane width; 0 automatic
  int32_t DotWidth = 0;    // width of the bullet column
  int32_t TextWidth = 0;   // width of the text column
};

class TQLXTableData;

class TQLXCellData : public TQLXPanelData {
 public:
  bool Numeric = false;  // TYPE "num"
  std::unique_ptr<TCanvasFont> CellFont;
  // The grid: Left, Top, Width and Height are the cell box; the rest is read from the cell's
  // attributes and its measured content.
  TQLXTableData* Table = nullptr;
  tQLXDomNode* Node = nullptr;
  int32_t RowNumber = 0;  // from 1
  int32_t CellNumber = 0;
  int32_t Padding = 0;
  int32_t Spacing = 0;
  uint8_t Region = 0;       // 1..9 like a telephone keypad: fixed top row 1..3, body 4..6, bottom 7..9
  int32_t BorderLeft = -1;  // -1: no attribute
  int32_t BorderRight = -1;
  int32_t BorderTop = -1;
  int32_t BorderBottom = -1;
  // left, right, top, bottom
  int32_t BorderColor[4] = {0, 0, 0, 0};
  uint8_t BorderStyle[4] = {0, 0, 0, 0};
  uint8_t VAlign = 0;
  int32_t Rotation = 0;
  bool Shown = true;
  // Below 0 on a position another cell covers: that many rows above or columns to the left.
  int32_t RowSpan = 0;
  int32_t ColSpan = 0;
  bool Measured = false;  // the content has had its init pass
  bool Deferred = false;  // the content waits for the deferred table layout
  int32_t RowNr = -1;     // the ROWNR counter of the cell's row (TR rows from 0)
  int32_t MinContentWidth = 0;
  int32_t MaxContentWidth = 0;
  int32_t ContentHeight = 0;
  TCanvas* Canvas = nullptr;  // laid out or printed on; painted only there
  TWidthMemo Widths;          // of the texts the content measured, for its next layouts
  // The content's runs in this pass, made only for content that holds a table (MemoWorth 1;
  // -1 not known yet, or not settled while a sub-document in it is awaited), so most cells,
  // those of rows that wait and those holding a sub-document of text, carry none.
  std::unique_ptr<TCellMemo> Memo;
  int8_t MemoWorth = -1;
  // Whether the content reads widths only where its width window is told (1; -1 not known
  // yet), so that a table in it measured for its widths alone skips laying out its cells.
  int8_t WidthsWorth = -1;
  // What the content holds, its nested cells' content included (CellMemoWorthwhile); -1 not
  // known yet.
  int8_t ContentKinds = -1;
};

class TQLXTableData : public TQLXPanelData {
 public:
  int32_t RowCount = 0;
  int32_t ColCount = 0;
  std::vector<tCellArray> Cells;
  bool PrintLandscape = false;
  bool Nested = false;
  TCanvas* Canvas = nullptr;
  uint8_t RowSort = 0;
  int32_t SortCol = 0;
  // Outer border per side: left, right, top, bottom.
  int32_t BorderSize[4] = {0, 0, 0, 0};
  int32_t BorderColor[4] = {0, 0, 0, 0};
  uint8_t BorderStyle[4] = {0, 0, 0, 0};
  tColPercent ColPercent;
  ITablePanel* Panel = nullptr;  // owned by the owner control
  // Set until one of the table's boxes has painted; that paint clears it and keeps the part
  // of the box it painted (box pixels).
  bool Redraw = true;
  TRect VisibleRect;
  // The grid and its widths.
  int32_t CellPadding = 0;  // one more than CELLPADDING when that is above 0
  int32_t CellSpacing = 0;
  int32_t AvailWidth = 0;
  int32_t TableWidth = 0;
  int32_t WidthAbs = 0;
  int32_t WidthPercent = 0;
  std::vector<int32_t> ColPixels;  // ColPercent as pixels of AvailWidth
  std::vector<int32_t> ColWidths;
  int32_t MinTableWidth = 0;
  // The width the columns were divided over when the table took its content's width (no
  // WIDTH, content narrower than offered), else 0.
  int32_t ContentWidth = 0;
  bool NoBorder = false;  // BORDER given as 0
  int32_t Border = 0;
  int32_t FixedTopRows = 0;
  int32_t FixedBottomRows = 0;
  int32_t FixedLeftCols = 0;
  int32_t FixedRightCols = 0;
  tQLXDomNode* CaptionNode = nullptr;  // printing only
  int32_t CaptionHeight = 0;
  // Printed in bands of columns one below the other (PRINTTABLEWRAP): the first column of
  // each band; empty when the columns stand in one band.
  std::vector<int32_t> PrintBands;
  // The deferred layout of a long table: the rows laid out first are RowCount, the
  // table's own SavedRowCount; the canvas, owner and builder state of that first step
  // lay out the rest. DeferredStarted once the rest was taken up.
  bool DeferredStarted = false;
  int32_t SavedRowCount = 0;
  int32_t SavedFixedBottomRows = 0;
  TCanvas* DeferredCanvas = nullptr;
  const TLayoutOwner* DeferredOwner = nullptr;
  tPATTRsize DeferredState;
  // Cells of the rows past the first ones had no init pass yet. While they wait, nothing
  // walks them: the init pass only counts those rows, and the walks stop at the TABLE's
  // child FirstWaitingChild, the element of grid row FirstWaitingRow (0-based).
  // Their Cells rows stay empty until then.
  bool RowsWaiting = false;
  int32_t FirstWaitingRow = 0;
  size_t FirstWaitingChild = 0;
  int32_t LastRowNumber = -1;  // the ROWNR counter after the table's last row (init pass)
  // Where the hit anchors of the waiting rows belong in the browser's anchor list.
  size_t DeferredHitIndex = 0;
  // TOGLEBGROWCOLOR: the colours, and whether they change with each row or with each CLASS.
  std::vector<std::string> RowColors;
  bool RowColorByClass = false;
  std::string LastClass;
  int32_t RowColorIndex = 0;
  // Heights: HEIGHT as pixels or percent, the area's height, and the height the table
  // takes in the flow after the measure pass.
  int32_t HeightAbs = 0;
  int32_t HeightPercent = 0;
  int32_t TableHeight = 0;
  int32_t LaidOutHeight = 0;
  std::vector<int32_t> RowHeights;
  int32_t MaxRowHeight = 0;
  int32_t TableMarginTop = 0;
  int32_t TableMarginLeft = 0;
  int32_t TableMarginRight = 0;
  int32_t TableMarginBottom = 0;
  int32_t TableMarginTopPercent = 0;
  int32_t TableMarginLeftPercent = 0;
  int32_t TableMarginRightPercent = 0;
  int32_t TableMarginBottomPercent = 0;
  bool HasBgColor = false;  // BGCOLOR given: only then is the background painted
  // Nested in a printed cell: its measures within a pass (MeasurePrintedTable).
  std::unique_ptr<TTableMeasures> Measures;
};

class TQLXHRData : public TQLXDomData {
 public:
  uint8_t Align = 0;
  int32_t Size = 1;
  int32_t Color = 0;
};

class TQLXLinkData : public TQLXDomData {
 public:
  std::string Href;
  std::string Target;
  uint8_t Shape = 0;  // 0 rectangle, 1 circle
  TRect AreaRect;     // relative to the pen at the AREA
  tLinkInfo Circle;
  bool Live = false;    // leads somewhere
  bool Active = false;  // drawn in the active-link font: the pointer is over it
  std::unique_ptr<tIDPos> Anchor;
};

class TQLXSpanData : public TQLXDomData {
 public:
  std::string HintText;
  uint8_t Align = 0;
};

class TQLXImageData : public TQLXDomData {
 public:
  ~TQLXImageData() override;
  std::string Source;
  std::unique_ptr<TQLBitmap> Bitmap;
  std::string Hint;
  std::string Id;
  std::string Title;
  std::string BigSource;        // SRC-BIG
  std::string ClipboardSource;  // SRC-CLIPBOARD
  std::string PrintSource;      // SRC-PRINT
  std::string DownloadSource;   // SRC-DOWNLOAD
  int32_t Border = 0;           // read, not drawn
  bool ButtonsEnabled = false;  // CONTROLS "yes"
  uint8_t Start = 2;            // ParseMediaStart; START, LOOP and LOOPDELAY are the player's
  int32_t Loop = 0;
  int32_t LoopDelay = 0;
  bool Letter = false;  // scaled to the text
  int32_t LetterSize = 0;
  uint8_t Alignment = 0;  // ParseImageAlign
  int32_t FixedX = -1;    // LEFT, TOP; -1 when absent
  int32_t FixedY = -1;
  int32_t WidthPercent = 0;
  int32_t HeightPercent = 0;
  int32_t HSpace = 0;
  int32_t VSpace = 0;
  // The size the init pass gave, so each calc pass scales from it afresh.
  int32_t InitWidth = 0;
  int32_t InitHeight = 0;
  bool Floated = false;
  bool Fitted = false;
  tPATTRsize State;  // the picture's own state: image-map areas are laid out in it
  bool PositionMark = false;  // a POSMARK's picture: a click names the mark
  std::unique_ptr<TEmbeddedControl> Control;
  std::unique_ptr<TEmbeddedControl> Player;  // an IMediaPlayer (pageobjects.h) for a video
  std::string PlayerFile;  // temporary file of the player, deleted with the data
  // Picture buttons: set while the cursor was inside at the last paint; the hot rectangles
  // of the save, copy, print and info buttons in content coordinates (empty: not drawn).
  bool MouseOver = false;
  TRect SaveButton, CopyButton, PrintButton, InfoButton;
};

// INPUT: a form field (formcontrols.h has its control and kinds).
class TQLXInputData : public TQLXDomData {
 public:
  uint8_t Kind = 0;  // ParseInputType
  std::string Name;
  std::string Value;
  int32_t TabIndex = -1;
  bool Checked = false;
  std::string ImageSource;  // SRC
  std::unique_ptr<TQLBitmap> Bitmap;
  int32_t WidthPercent = 0;
  int32_t HeightPercent = 0;
  std::unique_ptr<TEmbeddedControl> Control;  // a TFormControl; null for hidden fields and picture buttons
};

class TQLXSubDocData : public TQLXDomData {
 public:
  std::string Source;
  bool Loaded = false;
  bool LaidOut = false;  // the loaded children had their init pass
  bool NoLoad = false;
  bool Counted = false;  // asked for once in its page's count (TSubDocCount)
  const TLayoutOwner* Pane = nullptr;
  TCanvas* Canvas = nullptr;
};

class TQLXLiDotData : public TQLXDomData {
 public:
  tDRowArray Rows;
};
class TQLXLiTextData : public TQLXDomData {
 public:
  tDRowArray Rows;
};

class TQLXMarginalData : public TQLXDomData {
 public:
  tQLXDomNode* Node = nullptr;
  bool IsLeft = false;
  bool InTable = false;
  // left, right, top, bottom
  int32_t BorderSize[4] = {0, 0, 0, 0};
  int32_t BorderColor[4] = {0, 0, 0, 0};
  uint8_t BorderStyle[4] = {0, 0, 0, 0};
  tDRowArray Rows;  // the note's rows from its last calc pass
};

class TQLXFunctionData : public TQLXDomData {
 public:
  std::string FunctionText;  // the hint
  std::string Name;
  uint8_t EventKind = 0;            // 0 command, 1 click, 2 double click, 3 mouse over, 4 mouse out
  std::vector<std::string> Params;  // "name=value"
};

class TQLXFontData : public TQLXDomData {
 public:
  int32_t AbsSize = 0;
  int32_t RelSize = 0;
  std::string Face;
  int32_t Color = 0;
  bool HasColor = false;
  int32_t BgColor = 0;
  bool HasBgColor = false;
};

class TQLXRowNrData : public TQLXDomData {
 public:
  uint8_t NumberKind = 0;
  bool Lower = false;
  int32_t StartNumber = 0;
};

class TQLXMacroData : public TQLXDomData {
 public:
  uint8_t MacroKind = 0;
};

class TQLXInfoData : public TQLXDomData {
 public:
  std::string Source;
  uint8_t InfoKind = 0;
  std::string InfoName;
};

class TQLXFilterData : public TQLXDomData {
 public:
  bool Invert = false;
  std::string Condition;
};

class TQLXRepeaterData : public TQLXDomData {
 public:
  bool Show = false;
};

// FONT's SIZE: "+n" and "-n" are relative, anything else absolute (empty gives 0).
void ParseFontSize(std::string_view size, TQLXFontData& data);
