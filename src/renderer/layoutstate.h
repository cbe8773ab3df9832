#pragma once
// The layout state handed down a walk (tPATTRsize), its rows and the row operations.
//
// The state and routines were written down twice under different names; the code uses
// one set. Older name -> name used here:
//   PenX, PenY -> X, Y                     LineLeft -> Left
//   BlockTop -> Top                        BlockHeight -> AreaHeight
//   BaseHeight -> AvailHeight              BaseWidth -> AreaWidth
//   LineWidth -> RowWidth                  MaxWidth (widest nested block) -> MinWidth
//   MinWidth (widest unbreakable piece) -> RunWidth
//   ContentWidth (unwrapped width) -> MaxRight
//   LineEnd (right end of the widest broken row) -> RowRight
//   Opaque -> TextBackground               NoBreakBefore -> Glue
//   Superscript, Subscript -> Sup, Sub     BridgeText, FractionText -> InBridge, InFraction
//   InListItem -> InList                   InactiveLink -> InDeadLink
//   KeywordActive -> KeywordHit            NoBlockBackground -> CellBackground
//   ClipRect -> ViewRect                   ScrollY -> CanvasOffsetY
//   InPreview -> ScalePrintFonts           MinHeight: kept as it is
// Rows: TextOffset -> BaseShift, WordCount -> Items, IndentBottom -> IndentUntil,
//   VAlign (6 = middle) -> RowKind, PrintY -> RowY; ExtraHeight kept.
// Routines: AddRow -> NextRow, TablePanelOrSelf -> FindTablePanel,
//   HasTableRows -> HasRowChild, HasListItems -> HasListItemChild,
//   ParseRowSort -> ParseTableSort, ParseCellType -> ParseNumericCell,
//   ParseMacroFunction -> ParseMacroType, TTablePanel.ArrangeRegions -> ArrangePanes.
// Layout data: TQLXDomData's X, Y -> Left, Top.
//
// Rows are 0-based: the current row is Rows[RowCount - 1]; "row n" counted from 1 is
// Rows[n - 1].

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

class tQLXDomNode;
class TQLPrinter;
struct TLayoutContext;
class TWidthMemo;

struct tDRow {
  int32_t Height = 0;       // tallest item, at least the text height of the font
  int32_t BaseShift = 0;    // vertical offset of the row's words
  int32_t Width = 0;        // widths placed on the row, indents added at a break included
  int32_t Items = 0;        // words or items on the row
  int32_t IndentLeft = 0;   // room kept free beside a floating picture
  int32_t IndentRight = 0;  //
  int32_t IndentUntil = 0;  // y where those indents end; a row starting above it keeps them
  uint8_t RowKind = 0;      // 6: the row holds a middle-aligned picture, words are centred
  int32_t ExtraHeight = 0;  // added to the block height for this row
  int32_t RowY = 0;         // y of the row while printing (calc pass), used by the draw pass

  bool operator==(const tDRow&) const = default;
};

using tDRowArray = std::vector<tDRow>;

// A running sum of the first rows' heights, so a long document does not add up all its
// rows at every new row. A copy of the state starts without one; it follows the rows while
// they only grow, and is dropped when they move or shrink.
struct TRowSums {
  TRowSums() = default;
  TRowSums(const TRowSums&) {}
  TRowSums& operator=(const TRowSums&) {
    Data = nullptr;
    Count = 0;
    Sum = 0;
    return *this;
  }
  const tDRow* Data = nullptr;
  int32_t Count = 0;  // rows [0, Count) are summed
  int64_t Sum = 0;
};

// The row a block has just taken, by its number (RowCount then); the pen stands below the
// block. A copy of the state starts without one, and a row begun since makes it stale.
struct TBlockRow {
  TBlockRow() = default;
  TBlockRow(const TBlockRow&) {}
  TBlockRow& operator=(const TBlockRow&) {
    Row = 0;
    return *this;
  }
  int32_t Row = 0;
};

struct tPATTRsize {
  int32_t X = 0;            // pen
  int32_t Y = 0;            // top of the current row
  int32_t Left = 0;         // x where rows start
  int32_t Top = 0;          // y of the first row of the area
  int32_t AreaHeight = 0;   // height of the area just laid out
  int32_t PaneHeight = 0;   // base of vertical percentages
  bool PaneNoHorzBar = false;  // the pane allows no horizontal bar (TQLXDcData::NoHorzBar)
  // Height of the region container of a table with frozen bands whose cell content this is;
  // 0 elsewhere.
  int32_t RegionHeight = 0;
  int32_t PaneWidth = 0;    // usable width of the pane or page
  int32_t AreaWidth = 0;    // base of horizontal percentages
  int32_t AvailHeight = 0;  // height handed to a nested block
  int32_t MinWidth = 0;     // width the area was given; the laid-out width never falls below
  int32_t RunWidth = 0;     // widest piece that cannot be broken
  int32_t MaxRight = 0;     // width of the content without wrapping
  int32_t RowWidth = 0;     // width available to a row, from Left
  int32_t WordGap = 0;      // extra gap after each word of a justified row
  int32_t RowCount = 0;     // rows in use
  tDRowArray Rows;
  uint8_t Align = 0;  // 0 left, 1 right, 2 centre, 3 justified
  uint8_t FloatAlign = 0;
  int32_t FloatBottom = 0;
  int32_t RowRight = 0;  // right end of the widest row a break ended
  int32_t MinHeight = 0;
  bool InDeadLink = false;
  bool Underline = false;
  bool DoubleUnderline = false;
  bool Caps = false;
  bool SmallCaps = false;
  bool Expanded = false;
  int32_t CharSpace = 0;
  bool Sup = false;
  bool Sub = false;
  bool NoWrap = false;
  bool Glue = false;  // no break before the next piece of text
  bool InBridge = false;
  bool InFraction = false;
  bool TextBackground = false;  // words are painted on the brush colour
  bool InTable = false;
  bool InList = false;
  tQLXDomNode* LinkNode = nullptr;  // painted words become clickable for this node
  bool Printing = false;
  bool ScalePrintFonts = false;
  bool HeaderFooter = false;
  int32_t PrinterDpi = 0;
  TQLPrinter* Printer = nullptr;  // not owned
  bool Stop = false;
  bool KeywordHit = false;
  bool CellBackground = false;
  TRect ViewRect;
  int32_t CanvasOffsetY = 0;
  std::string PendingHint;
  bool ScaleImagesWithFont = false;
  uint8_t PaneKind = 0;
  bool IndexReplace = false;
  const TLayoutContext* Context = nullptr;  // not owned
  // The widths of the table cell being laid out (not owned); set only for the length of
  // that layout, so a state kept beyond it must not carry it.
  TWidthMemo* WidthMemo = nullptr;
  mutable TRowSums RowSums;
  TBlockRow BlockRow;
};

// Sum of Height of rows first..last; row last is left out when last > first and it is
// empty (Width 0). 0 for first < 0, last < first or last past the array.
int32_t SumRowHeights(const tDRowArray& rows, int32_t first, int32_t last);
// SumRowHeights (rows 0 to last) of the state's rows through its running sum; rows before
// the current one must not change once a later row has started, which every builder keeps.
int32_t SumStateRows(const tPATTRsize& state, int32_t last);
// SumRowHeights (rows 0 to last) through the running sum given, for a walk down rows whose
// earlier heights no longer change (a list's items).
int32_t SumRowsRunning(const tDRowArray& rows, int32_t last, TRowSums& sums);
// Height of the current row; 0 without one.
int32_t rowheight(const tPATTRsize& state);
// BaseShift of the current row; 0 without one.
int32_t RowTextOffset(const tPATTRsize& state);
// One zeroed row, RowCount 0.
void ResetRows(tPATTRsize& state);
// RowCount at least 1, the array at least RowCount long (new rows zeroed).
void EnsureRows(tPATTRsize& state);
// The last row of the array at least h high (nothing without rows).
void RaiseRowHeight(tDRowArray& rows, int32_t h);
// RowCount + 1, the array grown when shorter.
void NextRow(tPATTRsize& state);
// Content that comes right after a block begins a row of its own where the pen stands,
// below the block, instead of joining the block's row. Nothing when the current row is
// not a block's.
void LeaveBlockRow(tPATTRsize& state, bool calc);
// Width of the widest of the first RowCount rows.
int32_t WidestRow(const tPATTRsize& state);
// The current row, made to exist first (EnsureRows): never a dangling reference.
tDRow& CurrentRow(tPATTRsize& state);
// Dest becomes a copy of source (empty for an empty source).
void CopyRows(const tDRowArray& source, tDRowArray& dest);
// A copy of the state without its rows: blocks, list items and cells start rows of their
// own, and copying a long document's rows for each of them would make layout quadratic.
tPATTRsize InnerState(tPATTRsize& state);
// A state with the text switches and print flags of state, and no rows or geometry: what
// measuring a word needs, without copying a long document's rows for every word.
tPATTRsize TextSwitches(const tPATTRsize& state);
// The canvas font size for the printer: round(|size| x 2.5).
void SetPrintFontSize(TCanvas& canvas, int32_t size);
