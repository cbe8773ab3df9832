// The TABLE builder: the table's data from its attributes, its panel on screen, the
// measure pass that sizes and places the whole table, and the table's own painting.

#include <algorithm>
#include <string>

#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/stringlist.h"
#include "renderer/browserlayout.h"
#include "renderer/columnwidths.h"
#include "renderer/borderlines.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/tablecells.h"
#include "renderer/tablegrid.h"
#include "renderer/tablescale.h"

namespace {

constexpr uint32_t clLime = 0x00FF00;

// What the row walk and the grid ask of the browser, for one table in one pass.
class TableBuild final : public TTableHost {
 public:
  TableBuild(TQLBrowserLayout& layout, TCanvas& canvas, const TLayoutOwner* owner, TQLXTableData& table, bool fixed)
      : layout_(layout), canvas_(canvas), owner_(owner), table_(table), fixed_(fixed), current_(canvas.Font()) {}

  void LayoutCellContent(TQLXCellData& cell, tPATTRsize& state, bool init, bool calc) override {
    if (!cell.Node) return;
    // A ROWNR in the content takes its number from the row the cell stands in.
    if (init) layout_.RowNrCounter = cell.RowNr;
    struct TMemoScope {
      tPATTRsize& state;
      TWidthMemo* saved;
      ~TMemoScope() { state.WidthMemo = saved; }
    } scope{state, state.WidthMemo};
    cell.Widths.Rewind();
    state.WidthMemo = &cell.Widths;
    if (state.Printing) {
      struct TWidthsScope {
        bool& flag;
        bool saved;
        ~TWidthsScope() { flag = saved; }
      } widthsScope{layout_.PrintWidthsOnly, layout_.PrintWidthsOnly};
      layout_.PrintWidthsOnly = printWidths_ && calc && !init;
      printWidths_ = false;
      cell.Canvas = &canvas_;
      const uint32_t brush = canvas_.BrushColor();
      const TCanvasFont font = canvas_.Font();
      if (cell.CellFont) {
        canvas_.SetFont(*cell.CellFont);
        SetPrintFontSize(canvas_, cell.CellFont->Size);
      }
      canvas_.SetBrushColor(static_cast<uint32_t>(cell.BackgroundColor));
      layout_.LayoutNodes(canvas_, cell.Node->Children, owner_, state, init, calc);
      canvas_.SetBrushColor(brush);
      canvas_.SetFont(font);
      return;
    }
    ITablePanel* panel = table_.Panel;
    TCanvas* box = panel ? panel->RegionCanvas(cell.Region) : nullptr;
    const TLayoutOwner* container = panel ? panel->RegionOwner(cell.Region) : nullptr;
    if (!cell.Id.empty()) Anchor(cell, container);
    if (!box) return;
    cell.Canvas = box;
    if (!cell.Shown) return;
    const uint32_t brush = box->BrushColor();
    box->SetBrushColor(static_cast<uint32_t>(cell.BackgroundColor));
    if (cell.CellFont)
      box->SetFont(*cell.CellFont);
    else
      LogError("Cell has no font!");
    // The content's own window; a run offered the table's widths hands it on to the table.
    TWidthWindow window;
    const bool offered = calc && !init && own_ && state.AreaWidth == area_ && state.RowWidth == row_;
    // What the cell's run sets on the layout goes back to the outer run's when it ends.
    struct TCellRunScope {
      TQLBrowserLayout& layout;
      TWidthWindow* window;
      bool widthsOnly;
      ITablePanel* panel;
      uint8_t region;
      ~TCellRunScope() {
        layout.WidthWindow = window;
        layout.WidthsOnly = widthsOnly;
        layout.CellPanel = panel;
        layout.CellRegion = region;
      }
    } runScope{layout_, layout_.WidthWindow, layout_.WidthsOnly, layout_.CellPanel, layout_.CellRegion};
    layout_.CellPanel = panel;
    layout_.CellRegion = cell.Region;
    state.RegionHeight = panel->Scrolling() ? panel->RegionContainerHeight(cell.Region) : 0;
    layout_.WidthWindow = calc && !init ? &window : nullptr;
    layout_.WidthsOnly = calc && !init && widthsOnly_;
    widthsOnly_ = false;
    RunContent(cell, *box, container, state, init, calc);
    box->SetBrushColor(brush);
    if (offered) own_->Within(window);
  }

  void MeasureCellContent(TQLXCellData& cell, tPATTRsize& state) override {
    struct TMeasuring {
      int32_t& depth;
      explicit TMeasuring(int32_t& d) : depth(d) { ++depth; }
      ~TMeasuring() { --depth; }
    } measuring{layout_.MeasuringCells};
    LayoutCellContent(cell, state, false, true);
  }

  void MeasureCellWidths(TQLXCellData& cell, tPATTRsize& state) override {
    int8_t worth = cell.WidthsWorth;
    if (cell.Node && worth < 0) {
      // Kept only once it cannot change: a sub-document that arrives later is read then.
      bool settled = true;
      worth = CellContentKeepsWidthWindow(*cell.Node, settled) ? 1 : 0;
      if (settled) cell.WidthsWorth = worth;
    }
    widthsOnly_ = worth == 1 && !state.Printing && layout_.KeepCellRuns;
    printWidths_ = state.Printing;
    MeasureCellContent(cell, state);
    widthsOnly_ = printWidths_ = false;
  }

  void LayoutCaption(tQLXDomNode& caption, TQLXTableData& table, const tPATTRsize& state, bool init,
                     bool calc) override {
    if (state.Printing) {
      const TCanvasFont font = canvas_.Font();
      layout_.RenderPaintBox(canvas_, &caption, calc, init, owner_, state.RowWidth, true, &state);
      canvas_.SetFont(font);
      return;
    }
    ITablePanel* panel = table.Panel;
    TCanvas* box = panel ? panel->CaptionCanvas() : nullptr;
    if (!box) return;
    layout_.RenderPaintBox(*box, &caption, calc, init, panel->CaptionOwner(), panel->CaptionWidth(), false);
    if (calc)
      if (auto* data = NodeData<TQLXDcData>(&caption)) panel->SetCaptionHeight(data->Height);
  }

  bool IsNodeSelected(const tQLXDomNode& node) override { return layout_.Host.IsNodeSelected(node); }
  void SortTableRows(tQLXDomNode& table) override { layout_.SortTableRows(table); }
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) override { return layout_.Host.LoadPicture(name); }
  const TCanvasFont* CurrentFont() override { return &current_; }
  const TCanvasFont* BaseFont() override {
    const auto& base = layout_.Host.Fonts().BaseText;
    return base ? &*base : nullptr;
  }
  bool PanelHasFixedRegions(const TQLXTableData&) override { return fixed_; }
  void SetPanelWidth(TQLXTableData& table, int32_t width) override {
    if (table.Panel) table.Panel->SetWidth(width);
  }
  void UpdateCellAnchor(TQLXCellData& cell) override {
    auto found = layout_.IdAnchors.find(cell.Id);
    if (found != layout_.IdAnchors.end()) {
      found->second->X = cell.Left;
      found->second->Y = cell.Top;
      return;
    }
    Anchor(cell, owner_);
  }

  void SetCurrentFont(const TCanvasFont& font) { current_ = font; }
  // Cell runs offered these widths (the table's own, moving with the widths offered to the
  // table) narrow own by the widths they hold for.
  void TrackWidths(TWidthWindow* own, int32_t area, int32_t row) {
    own_ = own;
    area_ = area;
    row_ = row;
  }

 private:
  // The content's calc run, or what an earlier run from the same start gave when the
  // content holds a nested table (see TCellMemo).
  void RunContent(TQLXCellData& cell, TCanvas& canvas, const TLayoutOwner* container, tPATTRsize& state, bool init,
                  bool calc) {
    if (init || !calc || state.Printing) {
      layout_.LayoutNodes(canvas, cell.Node->Children, container, state, init, calc);
      return;
    }
    int8_t worth = cell.MemoWorth;
    if (worth < 0) {
      bool settled = true;
      worth = CellMemoWorthwhile(*cell.Node, settled) ? 1 : 0;
      if (settled) cell.MemoWorth = worth;
    }
    if (worth == 0 || !layout_.KeepCellRuns) {
      layout_.LayoutNodes(canvas, cell.Node->Children, container, state, init, calc);
      return;
    }
    if (!cell.Memo) cell.Memo = std::make_unique<TCellMemo>(!CellContentReadsAvailHeight(*cell.Node));
    TCellMemo& memo = *cell.Memo;
    memo.BeginPass(layout_.LayoutPass);
    // Inside a measuring run of any table level, nested content is laid out again by the
    // placing run that follows, so any earlier run from the same start answers for it.
    const bool measuring = layout_.MeasuringCells > 0;
    TWidthWindow& window = *layout_.WidthWindow;
    const bool widthsOnly = layout_.WidthsOnly;
    if (memo.Answer(state, canvas, measuring, widthsOnly, window, layout_.LooseRuns)) return;
    tPATTRsize start = state;
    const uint32_t loose = layout_.LooseRuns;
    layout_.LayoutNodes(canvas, cell.Node->Children, container, state, init, calc);
    memo.Keep(std::move(start), canvas, state, window, widthsOnly, loose == layout_.LooseRuns);
  }

  void Anchor(const TQLXCellData& cell, const TLayoutOwner* owner) {
    auto& slot = layout_.IdAnchors[cell.Id];
    if (!slot) {
      slot = std::make_unique<tIDPos>();
      slot->Owner = owner;
      slot->Node = cell.Node;
    }
    slot->X = cell.Left;
    slot->Y = cell.Top;
  }

  TQLBrowserLayout& layout_;
  TCanvas& canvas_;
  const TLayoutOwner* owner_;
  TQLXTableData& table_;
  bool fixed_;
  TCanvasFont current_;
  TWidthWindow* own_ = nullptr;
  int32_t area_ = 0;
  int32_t row_ = 0;
  bool widthsOnly_ = false;  // the next content run is read for its widths alone
  bool printWidths_ = false;  // the same, printing (TQLBrowserLayout::PrintWidthsOnly)
};

bool HasRotatedCells(const TQLXTableData& t) {
  for (const tCellArray& line : t.Cells)
    for (const TQLXCellData* cell : line)
      if (cell && cell->Rotation != 0) return true;
  return false;
}

// The widths a table's calc run holds for, given those of its cells' runs offered the
// table's width (own): it takes its content's width, not the width offered, and the width
// offered is no less than its columns. Widths read any other way (WIDTH, percent margins,
// COLWIDTH, a caption, frozen or rotated cells, rows that wait) hold for the width alone.
void TableWidthWindow(const tQLXDomNode& node, const TQLXTableData& t, int32_t tableWidth, int32_t avail, bool fixed,
                      TWidthWindow& own) {
  bool exact = t.WidthAbs != 0 || t.WidthPercent != 0 || t.TableMarginLeftPercent != 0 ||
               t.TableMarginRightPercent != 0 || !t.ColPercent.empty() || fixed || t.RowsWaiting ||
               t.SavedRowCount > t.RowCount || t.ContentWidth <= 0;
  // A long table's rows are only looked at when nothing above settled it.
  for (size_t i = 0; !exact && i < node.Children.size(); ++i) {
    const tQLXDomNode* child = node.Children[i].get();
    if (child && child->Kind == nkElement && child->Code == QLX_CAPTION) exact = true;
  }
  if (!exact && HasRotatedCells(t)) exact = true;
  const int32_t columns = SumColumnWidths(t, 0, t.ColCount - 1);
  if (exact || columns > avail) {
    own.Exact();
    return;
  }
  own.AtLeast(int64_t{t.ContentWidth} + 1 - tableWidth);
  own.AtLeast(int64_t{columns} - avail);
}

// A size given in pixels, in print units when printing: round(value x 2.5).
int32_t PrintSize(int32_t value, bool printing) { return printing ? Round(value * 2.5) : value; }

void ReadMargin(const std::string& text, int32_t& pixels, int32_t& percent) {
  if (text.empty()) return;
  if (text.find('%') != std::string::npos)
    percent = ParseExtent(text);
  else
    pixels = ParseExtent(text);
}

// The room a nested printed table is measured in for its least width: more than any page.
constexpr int32_t kLeastWidthRoom = 1 << 20;

// Past a table read for its least width alone.
void PassLeastWidth(tPATTRsize& state, int32_t minTableWidth) {
  state.RunWidth = std::max(state.RunWidth, minTableWidth);
  NextRow(state);
  EnsureRows(state);
  state.X = state.Left;
}

// The flow goes on below a table at left taking AreaHeight.
void MovePastTable(tPATTRsize& state, int32_t left, int32_t availWidth) {
  state.MinWidth = std::max(state.MinWidth, left + availWidth);
  NextRow(state);
  RaiseRowHeight(state.Rows, state.AreaHeight);
  EnsureRows(state);
  tDRow& last = CurrentRow(state);
  last.Width = std::max(last.Width, availWidth);
  state.X = state.Left;
  state.Y += state.AreaHeight;
}

int32_t PercentOf(int32_t base, int32_t percent) { return percent != 0 ? MulDiv(base, percent, 100) : 0; }

void ReadAttributes(const tQLXDomNode& node, TQLXTableData& t, const tPATTRsize& state, TCanvas& canvas,
                    TBrowserHost& host, bool debugFrames, bool debugLogging) {
  const TQLAttrs& a = node.Attrs;
  t.HasBgColor = HasAttr(a, QLXA_BGCOLOR);
  t.BackgroundColor = static_cast<int32_t>(HtmlColorToColor(GetAttr(a, QLXA_BGCOLOR), canvas.BrushColor()));
  if (std::string bg = GetAttr(a, QLXA_BACKGROUND); !bg.empty()) t.BackgroundBitmap = host.LoadPicture(bg);
  t.Title = GetAttr(a, QLXA_TITLE);
  t.Align = ParseAlign(GetAttr(a, QLXA_ALIGN));
  t.CellPadding = ParseExtent(GetAttr(a, QLXA_CELLPADDING));
  if (t.CellPadding > 0) ++t.CellPadding;
  t.CellSpacing = ParseExtent(GetAttr(a, QLXA_CELLSPACING));
  t.Id = GetAttr(a, QLXA_ID);
  if (std::string width = GetAttr(a, QLXA_WIDTH); !width.empty()) {
    if (width.find('%') == std::string::npos) {
      t.WidthAbs = PrintSize(ParseExtent(width), state.Printing);
    } else {
      t.WidthPercent = ParseExtent(width);
      if (t.WidthPercent > 100 && state.InTable) t.WidthPercent = 100;
    }
  }
  t.ColPercent = ParseColWidths(GetAttr(a, QLXA_COLWIDTH));
  if (std::string colors = GetAttr(a, QLXA_TOGLEBGROWCOLOR); !colors.empty()) {
    if (colors.rfind("classChange", 0) == 0) {
      colors.erase(0, std::min<size_t>(12, colors.size()));
      if (auto close = colors.find(')'); close != std::string::npos) colors.erase(close, 1);
      t.RowColorByClass = true;
    }
    t.RowColors.clear();
    size_t start = 0;
    while (true) {
      size_t comma = colors.find(',', start);
      t.RowColors.push_back(colors.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    t.RowColorIndex = 0;
    t.LastClass.clear();
  }
  if (std::string height = GetAttr(a, QLXA_HEIGHT); !height.empty()) {
    if (height.find('%') == std::string::npos) {
      t.HeightAbs = PrintSize(ParseExtent(height), state.Printing);
      t.LaidOutHeight = t.HeightAbs;
    } else {
      t.HeightPercent = ParseExtent(height);
    }
  }
  if (std::string border = GetAttr(a, QLXA_BORDER); !border.empty()) {
    t.Border = ParseExtent(border);
    t.NoBorder = t.Border == 0;
  }
  // The frames of the table debug switch draw BORDER only while debug lines are logged ("-d").
  if (debugFrames && debugLogging) {
    t.Border = 1;
    t.NoBorder = false;
  }
  t.RowSort = ParseTableSort(GetAttr(a, QLXA_ROWSORT));
  t.SortCol = ParseInt(GetAttr(a, QLXA_SORTCOL));
  ReadMargin(GetAttr(a, QLXA_MARGIN_TOP), t.TableMarginTop, t.TableMarginTopPercent);
  ReadMargin(GetAttr(a, QLXA_MARGIN_LEFT), t.TableMarginLeft, t.TableMarginLeftPercent);
  ReadMargin(GetAttr(a, QLXA_MARGIN_RIGHT), t.TableMarginRight, t.TableMarginRightPercent);
  ReadMargin(GetAttr(a, QLXA_MARGIN_BOTTOM), t.TableMarginBottom, t.TableMarginBottomPercent);
  bool allOne = true;
  for (int side = 0; side < 4; ++side) {
    const TBorderSide written = ReadBorderSide(a, static_cast<TBorderEdge>(side));
    t.BorderSize[side] = debugFrames ? 1 : written.Size;
    t.BorderColor[side] = static_cast<int32_t>(written.Color);
    t.BorderStyle[side] = written.Style;
    allOne = allOne && t.BorderSize[side] == 1;
  }
  if (allOne) {
    t.Border = 1;
    t.NoBorder = false;
  }
  // A double line needs three pixels: widened after the sizes as written were looked at.
  for (int side = 0; side < 4; ++side)
    if (t.BorderStyle[side] == bsDoubleLine && t.BorderSize[side] > 0) t.BorderSize[side] = 3;
}

// The panel's shape from the children: a caption, and frozen rows or columns.
void ScanShape(const tQLXDomNode& node, bool& caption, bool& fixed) {
  for (size_t i = 0; i < node.Children.size(); ++i) {
    if (caption && fixed) return;
    PrefetchRowAhead(node.Children, i);
    const tQLXDomNode* child = node.Children[i].get();
    if (!child || child->Kind != nkElement) continue;
    if (child->Code == QLX_CAPTION) caption = true;
    if (child->Code == QLX_TRFIXED || child->Code == QLX_TDFIXED) fixed = true;
    // Once frozen, the cells need not be looked at: a long table's rows are only counted.
    if (child->Code == QLX_TR && !fixed)
      for (const auto& cell : child->Children)
        if (cell && cell->Kind == nkElement && cell->Code == QLX_TDFIXED) fixed = true;
  }
}

}  // namespace

void TQLBrowserLayout::LayoutTable(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                   bool init, bool calc, tQLXDomNode* tableNode) {
  const bool savedBuilding = TableBuilding;
  TableBuilding = true;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{TableBuilding, savedBuilding};
  if (tableNode) {
    // The deferred rest of a long table: the waiting rows prepared, then the whole grid
    // with the state of the first step. The layout state of the page does not move.
    if (auto* table = NodeData<TQLXTableData>(tableNode)) {
      ++LayoutPass;
      TableBuild host(*this, canvas, owner, *table, table->Panel && table->Panel->Scrolling());
      CompleteDeferredRows(*tableNode, *table, state, host);
      LayoutTableGrid(*table, state, host);
    }
    return;
  }
  LastTablePassCalc = calc;

  tPATTRsize work = InnerState(state);
  const bool draw = !init && !calc;
  TTableWalkState walk;
  walk.PrintSelection = PrintSelection;
  walk.InSelection = InSelection;
  walk.RowNumber = RowNrCounter;
  walk.DebugFrameTables = DebugFrameTables;
  walk.AnchorPending = AnchorPending;

  if (init) {
    // The panel of a former init pass of this table is not reused: it goes.
    if (auto* former = NodeData<TQLXTableData>(&node); former && former->Panel && !state.Printing)
      former->Panel->Discard();
    FreeNodeData(node);
    auto owned = std::make_unique<TQLXTableData>();
    TQLXTableData& t = *owned;
    node.Data = std::move(owned);
    ReadAttributes(node, t, state, canvas, Host, DebugFrameTables, LogDebugEnabled);
    t.Nested = state.InTable;
    work.Align = static_cast<uint8_t>(t.Align);
    bool caption = false;
    bool fixed = false;
    ScanShape(node, caption, fixed);
    if (state.Printing) fixed = true;
    if (!state.Printing && TablePanels) {
      const auto& base = Host.Fonts().BaseText;
      t.Panel = TablePanels->CreateTablePanel(owner, base ? &*base : nullptr, fixed, caption);
      if (t.Panel) {
        t.Panel->SetTable(&node);
        t.Panel->SetBorderLine(t.Border != 0);
        t.Panel->SetColor(static_cast<uint32_t>(t.BackgroundColor), !t.HasBgColor);
      }
    }
    t.Canvas = &canvas;
    TableBuild host(*this, canvas, owner, t, fixed && !state.Printing);
    if (DefersTable(t, state, fixed && !state.Printing)) walk.DynTableAfterRow = DynTableAfterRow;
    LayoutTableRows(node, t, work, true, false, host, walk);
    InSelection = walk.InSelection;
    RowNrCounter = walk.RowNumber;
    t.RowsWaiting = walk.DynTableAfterRow > 0 && t.RowCount > walk.DynTableAfterRow;
    t.DeferredHitIndex = HitAnchors.size();
    return;
  }

  auto* t = NodeData<TQLXTableData>(&node);
  if (!t) return;
  ITablePanel* panel = state.Printing ? nullptr : t->Panel;
  const bool fixed = panel && panel->Scrolling();
  TableBuild host(*this, canvas, owner, *t, fixed);

  if (calc && state.Printing && state.InTable && MeasuringCells > 0 && MeasuringTable != &node) {
    MeasurePrintedTable(node, canvas, owner, state, *t);
    return;
  }
  if (calc) {
    if (panel) panel->SetVisible(!(state.PaneKind == 5 && !t->Nested && state.Y > state.PaneHeight));
    t->ColPercent = ParseColWidths(GetAttr(node.Attrs, QLXA_COLWIDTH));
    t->Left = state.X;
    t->Top = state.Y;
    t->AvailWidth = state.HeaderFooter || state.InTable ? state.AreaWidth : state.AreaWidth - state.X;
    const int32_t offeredAvail = t->AvailWidth;
    t->TableMarginLeft =
        t->TableMarginLeftPercent != 0 ? PercentOf(t->AvailWidth, t->TableMarginLeftPercent) : t->TableMarginLeft;
    t->TableMarginRight =
        t->TableMarginRightPercent != 0 ? PercentOf(t->AvailWidth, t->TableMarginRightPercent) : t->TableMarginRight;
    t->ColPixels.clear();
    for (double percent : t->ColPercent) t->ColPixels.push_back(Round(t->AvailWidth * percent / 100.0));
    int32_t savedVertical = 0;
    if (state.Printing) {
      if (state.MinWidth < t->AvailWidth || t->AvailWidth == 0) t->AvailWidth = state.MinWidth;
    } else if (fixed) {
      savedVertical = panel->ResetScroll();
    }
    t->TableWidth = t->WidthAbs != 0 ? t->WidthAbs : t->AvailWidth;
    if (state.Printing) {
      t->TableHeight = state.AreaHeight;
    } else if (const ITablePanel* around = state.InTable ? CellPanel : nullptr; around && !around->Scrolling()) {
      // A cell of a table without frozen bands lies on that table's panel itself: a height
      // in percent is the panel's; otherwise the rows decide, as for new table data (a
      // height kept from an earlier run would make a cell's run depend on more than its start).
      t->TableHeight = t->HeightPercent > 0 ? around->Height() : 0;
    } else if (around) {
      // A cell of a table with frozen bands lies in a region: a corner's box is on the border
      // panel, taken as a panel is; a band's or the centre's is in a scroll box, less the
      // room of its horizontal bar.
      const int32_t ownerHeight = state.RegionHeight;
      const bool corner = CellRegion == 1 || CellRegion == 3 || CellRegion == 7 || CellRegion == 9;
      t->TableHeight = corner                  ? (t->HeightPercent > 0 ? ownerHeight : 0)
                       : t->HeightPercent > 0 ? (ownerHeight - 20) * t->HeightPercent / 100
                                              : std::max(ownerHeight - 20, 0);
    } else {
      // The owner is the pane's scroll box, as high as the pane; the 20 below are the room of
      // a horizontal bar, which a pane that allows none does not keep.
      const int32_t ownerHeight = state.PaneHeight;
      t->TableHeight = t->HeightPercent > 0           ? (ownerHeight - 20) * t->HeightPercent / 100
                       : state.PaneNoHorzBar && !state.InTable ? ownerHeight
                                                               : std::max(ownerHeight - 20, 0);
    }
    if (!state.Printing && fixed && t->TableHeight == 0) t->TableHeight = state.PaneHeight - 20;
    t->TableMarginTop =
        t->TableMarginTopPercent != 0 ? PercentOf(t->TableHeight, t->TableMarginTopPercent) : t->TableMarginTop;
    t->TableMarginBottom = t->TableMarginBottomPercent != 0 ? PercentOf(t->TableHeight, t->TableMarginBottomPercent)
                                                            : t->TableMarginBottom;
    t->Left += t->TableMarginLeft;
    t->Top += t->TableMarginTop;
    t->TableWidth -= t->TableMarginLeft + t->TableMarginRight;
    // From the height given at every measure: a nested table measured again in the same pass
    // does not take its former height (with its 20 below) as a least one.
    t->LaidOutHeight = t->HeightAbs - (t->TableMarginTop + t->TableMarginBottom);
    t->Rows.clear();
    work.AreaWidth = t->TableWidth;
    work.Align = static_cast<uint8_t>(t->Align);
    ResetRows(work);
    work.MaxRight = work.RowRight = 0;
    if (panel) {
      panel->SetLeft(t->Left);
      panel->SetTop(t->Top);
      panel->SetLaidOutTop(t->Top);
      panel->SetWidth(t->TableWidth);
    }
    TCanvasFont current = canvas.Font();
    if (state.Printing) {
      if (Host.Fonts().BaseText) current = *Host.Fonts().BaseText;
      canvas.SetFont(current);
      if (state.ScalePrintFonts) SetPrintFontSize(canvas, current.Size);
    } else if (panel) {
      panel->SetFont(current);
    }
    host.SetCurrentFont(current);

    t->Canvas = &canvas;
    TWidthWindow own;
    TWidthWindow* const outer = state.Printing ? nullptr : WidthWindow;
    if (outer) host.TrackWidths(&own, work.AreaWidth, work.RowWidth);
    LayoutTableRows(node, *t, work, false, true, host, walk);
    InSelection = walk.InSelection;
    RowNrCounter = walk.RowNumber;
    const bool leastWidth = state.Printing ? PrintWidthsOnly && MeasuringTable == &node && !HasRotatedCells(*t)
                                           : WidthsOnly && !fixed && !t->RowsWaiting && !HasRotatedCells(*t);
    if (leastWidth) {
      // Read for its widths alone: what the table gives them is its least width, from its
      // measured cells; its rows and height are read by no one, and a placing run lays it
      // out whole (its data are left as they are: the run that holds it is a loose one).
      t->MinTableWidth = TableMinimumWidth(*t, work, host);
      ++LooseRuns;
      if (outer) outer->Within(own);
      PassLeastWidth(state, t->MinTableWidth);
      return;
    }
    if (state.Printing) {
      TPrintTableScaling scaling;
      scaling.Scale = PrintScaleTables;
      scaling.LeastSize = PrintScaleTableLeast;
      scaling.KeepSmallest = PrintTableKeepSmallest;
      scaling.CanvasFontSize = canvas.Font().Size;
      scaling.BaseFontSize = Host.Fonts().BaseText ? Host.Fonts().BaseText->Size : 0;
      ScaleTableForPrint(*t, GetAttr(node.Attrs, QLXA_COLWIDTH), state, work, host, scaling);
    } else if (DefersTable(*t, state, fixed)) {
      DeferTableRows(node, *t, canvas, owner, work, host);
    } else {
      // Rows prepared for a deferral that does not happen now are laid out at once.
      CompleteDeferredRows(node, *t, work, host);
      LayoutTableGrid(*t, work, host);
    }

    if (outer) {
      TableWidthWindow(node, *t, work.AreaWidth, offeredAvail, fixed, own);
      outer->Within(own);
    } else if (state.Printing && WidthWindow) {
      WidthWindow->Exact();
    }

    if (state.Printing && state.Printer) {
      t->PrintLandscape = false;
      const TRect print = state.Printer->GetPrintRect();
      const int32_t pw = print.Right - print.Left;
      if (pw < t->Left + t->MinTableWidth) {
        if (state.PaneHeight >= t->Left + t->TableWidth && pw >= t->TableHeight) {
          t->PrintLandscape = true;
          state.Printer->SetLandscape(true);
          LogError("Print in Landscape");
        }
        LogError("Tabel is to Width for printing! (x+min=" + std::to_string(t->Left + t->MinTableWidth) +
                 " pageWidth=" + std::to_string(pw));
      }
      // The print engine hears of a table that no page holds whole.
      const int32_t page = state.Printer->PrintableHeight();
      if (page > 0 && int64_t{SumTableRowHeights(*t, 0, t->RowCount - 1)} + t->CaptionHeight > page)
        state.Printer->SetTableTooHigh(true);
    }

    if (state.Printing || !fixed) {
      if (state.Printing)
        state.AreaHeight = state.InTable ? std::max(t->TableHeight, t->LaidOutHeight) + 20 : t->TableHeight + 20;
      else
        state.AreaHeight = t->TableHeight + 1;
      t->LaidOutHeight = state.AreaHeight;
      if (panel) panel->SetHeight(state.AreaHeight);
      state.RunWidth = std::max(state.RunWidth, t->MinTableWidth);
    } else {
      state.AreaHeight = t->LaidOutHeight = t->TableHeight;
      panel->SetHeight(t->TableHeight);
      if (state.RunWidth < t->TableWidth) state.RunWidth = t->AvailWidth;
    }
    state.AreaHeight += t->TableMarginTop + t->TableMarginBottom;
    MovePastTable(state, t->Left, t->AvailWidth);
    if (fixed && savedVertical > 0) panel->SetVerticalPosition(savedVertical);
    return;
  }

  // Draw pass.
  if (state.Printing) {
    if (t->HeightAbs != 0) t->LaidOutHeight = t->HeightAbs;
    if (t->WidthAbs != 0) t->TableWidth = t->WidthAbs;
  }
  const uint32_t brush = canvas.BrushColor();
  canvas.SetBrushColor(DebugFrameTables ? clLime : static_cast<uint32_t>(t->BackgroundColor));
  if (t->BackgroundBitmap || t->HasBgColor) {
    const TRect box{t->Left, t->Top, t->Left + t->TableWidth, t->Top + t->LaidOutHeight};
    if (!state.Printing || state.InBridge || state.InFraction) {
      const TRect& view = state.ViewRect;
      const bool meets =
          box.Left < view.Right && view.Left < box.Right && box.Top < view.Bottom && view.Top < box.Bottom;
      if (meets) {
        const TRect onCanvas{box.Left, box.Top - state.CanvasOffsetY, box.Right, box.Bottom - state.CanvasOffsetY};
        if (t->BackgroundBitmap) {
          canvas.PushClip(onCanvas);
          TileGraphic(canvas, *t->BackgroundBitmap);
          canvas.PopClip();
        } else {
          canvas.FillRect(onCanvas);
        }
      }
      DisplayList.RecordFillRectItem(&node, canvas, box);
    } else if (t->HasBgColor && state.Printer) {
      state.Printer->FillRect(canvas, {t->Left, t->Top, t->Left + t->TableWidth, t->Top + t->TableHeight});
    }
  }
  canvas.SetBrushColor(brush);
  // The screen's outer border goes on the panel's own canvas: RenderPaintBox paints it with
  // the panel's cells (DrawTablePanelBorder).

  if (state.Printing) LayoutTableRows(node, *t, work, false, false, host, walk);
  ++state.RowCount;
  if (!state.Printing || !state.InTable) {
    state.X = state.Left;
    // As far down as the measure pass went: margins included.
    state.Y += t->LaidOutHeight + t->TableMarginTop + t->TableMarginBottom;
  }
  (void)draw;
}

void TQLBrowserLayout::MeasurePrintedTable(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                           tPATTRsize& state, TQLXTableData& t) {
  // Its measure would depend on where the run put it (right edges count from the page's
  // left, heights run up before it): the same table measured from every place the runs of
  // the levels above reach would cost a power of its depth.
  TTableMeasures::TStart start;
  start.State = InnerState(state);
  tPATTRsize& from = start.State;
  from.X = from.Left = from.Y = from.Top = 0;
  from.RunWidth = from.MaxRight = from.RowRight = 0;
  from.AreaHeight = from.AvailHeight = from.FloatBottom = 0;
  from.RowWidth = from.AreaWidth;
  ResetRows(from);
  // A run read for its widths takes the table's least width alone, which does not depend
  // on the width offered: it is measured in a room of its own, once a pass.
  start.LeastWidth = PrintWidthsOnly;
  if (start.LeastWidth) from.AreaWidth = from.RowWidth = from.MinWidth = kLeastWidthRoom;
  // A printed table takes the document's base font when there is one, whatever font its
  // start had.
  const auto& base = Host.Fonts().BaseText;
  start.Font = base ? *base : canvas.Font();
  start.Brush = canvas.BrushColor();
  start.InSelection = InSelection;
  const bool keep = KeepCellRuns;
  if (keep) {
    if (!t.Measures) t.Measures = std::make_unique<TTableMeasures>();
    t.Measures->BeginPass(LayoutPass);
  }
  TTableMeasures::TMeasure measure;
  if (const TTableMeasures::TMeasure* kept = keep ? t.Measures->Find(start) : nullptr) {
    measure = *kept;
  } else {
    struct TMeasuring {
      const tQLXDomNode*& table;
      const tQLXDomNode* saved;
      ~TMeasuring() { table = saved; }
    } measuring{MeasuringTable, MeasuringTable};
    MeasuringTable = &node;
    tPATTRsize run = from;
    LayoutTable(node, canvas, owner, run, false, true, nullptr);
    // Cells lying on their side are measured across the heights they had: such a table is
    // laid out whole (LayoutTable).
    measure.LeastWidth = start.LeastWidth && !HasRotatedCells(t);
    measure.AreaHeight = run.AreaHeight;
    measure.MinTableWidth = t.MinTableWidth;
    measure.AvailWidth = t.AvailWidth;
    measure.MarginLeft = t.TableMarginLeft;
    measure.RowNumber = RowNrCounter;
    measure.InSelection = InSelection;
    measure.Font = canvas.Font();
    measure.Brush = canvas.BrushColor();
    if (keep) t.Measures->Keep(std::move(start), measure);
  }
  RowNrCounter = measure.RowNumber;
  InSelection = measure.InSelection;
  canvas.SetFont(measure.Font);
  canvas.SetBrushColor(measure.Brush);
  if (measure.LeastWidth) {
    PassLeastWidth(state, measure.MinTableWidth);
    return;
  }
  state.AreaHeight = measure.AreaHeight;
  state.RunWidth = std::max(state.RunWidth, measure.MinTableWidth);
  MovePastTable(state, state.X + measure.MarginLeft, measure.AvailWidth);
}

void TQLBrowserLayout::ReadOptions(const TStringList& options) {
  // An option missing from the store has its default.
  auto value = [&options](const char* name, const char* standard) {
    std::string text = options.Values(name);
    return text.empty() ? std::string(standard) : text;
  };
  DynTableAfterRow = ParseInt(value(Opt::DYNTABLEAFTERROW, "0"));
  PrintScaleTables = value(Opt::PRINTSKALETABLE, "1") == "1";
  PrintScaleTableLeast = ParseInt(value(Opt::PRINTSKALETABLEMIN, "2"));
  // Bands for "1" only; the print scaling keeps its smallest size for anything but "0".
  PrintTableWrap = value(Opt::PRINTTABLEWRAP, "0") == "1";
  PrintTableKeepSmallest = value(Opt::PRINTTABLEWRAP, "0") != "0";
  PrintLandscapeTables = value(Opt::PRINTLANDSCAPETABLE, "1") == "1";
  PrintSmallImages = value(Opt::PRINTSMALLIMAGES, "0") == "1";
}

bool TQLBrowserLayout::DefersTable(const TQLXTableData& table, const tPATTRsize& state, bool fixedRegions) const {
  return DynTableAfterRow > 0 && !state.Printing && fixedRegions && !state.InTable && !table.DeferredStarted &&
         !AnchorPending;
}

void TQLBrowserLayout::DeferTableRows(tQLXDomNode& node, TQLXTableData& t, TCanvas& canvas, const TLayoutOwner* owner,
                                      const tPATTRsize& work, TTableHost& host) {
  const int32_t n = DynTableAfterRow;
  if (n < t.RowCount) {
    // Rows that wait since the init pass have no cells to mark.
    const size_t made = t.RowsWaiting ? static_cast<size_t>(std::max(t.FirstWaitingRow, 0)) : t.Cells.size();
    for (size_t r = static_cast<size_t>(n); r < std::min(made, t.Cells.size()); ++r)
      for (TQLXCellData* cell : t.Cells[r])
        if (cell) cell->Deferred = true;
    t.SavedRowCount = t.RowCount;
    t.RowCount = n;
    // Frozen rows at the bottom that wait are no band of the first rows.
    t.SavedFixedBottomRows = t.FixedBottomRows;
    t.FixedBottomRows = std::max(0, t.FixedBottomRows - (t.SavedRowCount - n));
    DynTables.push_back(&node);
  }
  if (t.SavedRowCount > t.RowCount) {
    // The rest is laid out as the latest first step was (a relayout may come in between).
    t.DeferredCanvas = &canvas;
    t.DeferredOwner = owner;
    t.DeferredState = work;
    t.DeferredState.WidthMemo = nullptr;
  }
  LayoutTableGrid(t, work, host);
}

void TQLBrowserLayout::CompleteDeferredRows(tQLXDomNode& node, TQLXTableData& t, const tPATTRsize& work,
                                            TTableHost& host) {
  if (t.SavedRowCount > t.RowCount) {
    t.RowCount = t.SavedRowCount;
    t.FixedBottomRows = t.SavedFixedBottomRows;
  }
  const bool waiting = t.RowsWaiting;
  const size_t before = HitAnchors.size();
  const int32_t counter = RowNrCounter;
  TTableWalkState walk;
  walk.DebugFrameTables = DebugFrameTables;
  LayoutWaitingRows(node, t, work, host, walk);
  RowNrCounter = counter;
  if (!waiting) return;
  const size_t made = HitAnchors.size() - before;
  if (made == 0 || t.DeferredHitIndex >= before) return;
  // The anchors of the later rows go before those of the content after the table.
  const auto at = static_cast<std::ptrdiff_t>(t.DeferredHitIndex);
  std::rotate(HitAnchors.begin() + at, HitAnchors.begin() + static_cast<std::ptrdiff_t>(before), HitAnchors.end());
  for (tQLXDomNode* other : DynTables)
    if (auto* data = NodeData<TQLXTableData>(other); data && data != &t && data->DeferredHitIndex >= t.DeferredHitIndex)
      data->DeferredHitIndex += made;
  FirstHitName.clear();
  for (const auto& [name, record] : HitAnchors)
    if (name.rfind("QL7q7", 0) == 0 && name.rfind("QL7q7Link", 0) != 0) {
      FirstHitName = name;
      break;
    }
}

bool TQLBrowserLayout::LayoutDeferredTable(tQLXDomNode& table) {
  auto* t = NodeData<TQLXTableData>(&table);
  if (!t) return false;
  t->DeferredStarted = true;
  if ((t->RowCount >= t->SavedRowCount && !t->RowsWaiting) || !t->DeferredCanvas) return false;
  TPanelPass pass(*this, true);
  LayoutNodes(*t->DeferredCanvas, table.Children, t->DeferredOwner, t->DeferredState, false, true, &table);
  return true;
}

void TQLBrowserLayout::DrawTableBorderLine(const tQLXDomNode& table, TCanvas& canvas, const tPATTRsize& state,
                                           const TRect& line, uint8_t style, uint32_t color) {
  DrawBorderLine(table, canvas, state, color, style, line);
}

void TQLBrowserLayout::DrawTablePanelBorder(const tQLXDomNode& node, TCanvas& canvas, const tPATTRsize& state) {
  const auto* t = NodeData<TQLXTableData>(&node);
  ITablePanel* panel = t ? t->Panel : nullptr;
  if (!panel || panel->Scrolling() || !panel->Visible() || t->NoBorder) return;
  // The sides lie on the panel's edges; its box starts below the caption.
  const int32_t w = panel->Width();
  const int32_t h = panel->Height();
  const int32_t dy = -t->CaptionHeight;
  auto line = [&](int side, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DrawTableBorderLine(node, canvas, state, {x1, y1 + dy, x2, y2 + dy}, t->BorderStyle[side],
                        static_cast<uint32_t>(t->BorderColor[side]));
  };
  try {
    for (int side = 0; side < 4; ++side) {
      const int32_t n = t->BorderSize[side];
      if (n <= 0) continue;
      const bool twice = t->BorderStyle[side] == bsDoubleLine;
      switch (side) {
        case 0:
          if (twice) {
            line(side, 0, 0, 0, h - 1);
            line(side, 2, 2, 2, h - 3);
          } else {
            for (int32_t i = 0; i < n; ++i) line(side, i, 0, i, h - 1);
          }
          break;
        case 1:
          if (twice) {
            line(side, w - 2, 0, w - 2, h - 1);
            line(side, w - 4, 2, w - 4, h - 3);
          } else {
            for (int32_t i = 0; i < n; ++i) line(side, w - 2 - i, 0, w - 2 - i, h - 1);
          }
          break;
        case 2:
          if (twice) {
            line(side, 0, 0, w - 1, 0);
            line(side, 2, 2, w - 3, 2);
          } else {
            for (int32_t i = 0; i < n; ++i) line(side, 0, i, w - 1, i);
          }
          break;
        default:
          if (twice) {
            line(side, 0, h - 2, w - 1, h - 2);
            line(side, 2, h - 4, w - 3, h - 4);
          } else {
            for (int32_t i = 0; i < n; ++i) line(side, 0, h - 2 - i, w - 1, h - 2 - i);
          }
          break;
      }
    }
  } catch (...) {}  // a border that cannot be drawn is left off, the table is not
}

void TQLBrowserLayout::DrawTableBorder(tQLXDomNode& node, TCanvas& canvas, tPATTRsize& state) {
  auto* t = NodeData<TQLXTableData>(&node);
  if (!t || t->Cells.empty() || t->NoBorder) return;
  // A framed table's side without a size of its own is the line of 1 its outer cells have.
  const bool framed = FramedOnPaper(*t);
  TBorder border;
  TBorderSide* sides[4] = {&border.Left, &border.Right, &border.Top, &border.Bottom};
  bool any = false;
  for (int side = 0; side < 4; ++side) {
    sides[side]->Size = t->BorderSize[side] > 0 ? t->BorderSize[side] : (framed ? 1 : t->BorderSize[side]);
    sides[side]->Color = static_cast<uint32_t>(t->BorderColor[side]);
    sides[side]->Style = t->BorderStyle[side];
    any = any || sides[side]->Size > 0;
  }
  if (!any) return;
  const int32_t rows = std::min(t->RowCount, static_cast<int32_t>(t->RowHeights.size()));
  const std::vector<int32_t> bands = t->PrintBands.empty() ? std::vector<int32_t>{0} : t->PrintBands;
  for (size_t k = 0; k < bands.size(); ++k) {
    const int32_t last = (k + 1 < bands.size() ? bands[k + 1] : t->ColCount) - 1;
    // Each band stands one table height below the one before it (PrintTableRows).
    const int32_t top = Clamp32(int64_t{t->Top} + t->CaptionHeight + int64_t{t->TableHeight} * static_cast<int64_t>(k));
    const TRect box{t->Left, top, t->Left + SumColumnWidths(*t, bands[k], last),
                    top + SumTableRowHeights(*t, 0, rows - 1)};
    if (box.Right <= box.Left || box.Bottom <= box.Top) continue;
    // The upright sides go row by row, each piece ending where the next row starts: the
    // print engine keeps a row on one page, and so the frame beside it.
    std::vector<int32_t> rowTops;
    for (int32_t r = 0, y = top; r < rows; y += t->RowHeights[static_cast<size_t>(r)], ++r) rowTops.push_back(y);
    for (int side = 0; side < 4; ++side)
      for (const TRect& line : BorderSideLines(box, static_cast<TBorderEdge>(side), *sides[side])) {
        if (side >= 2) {
          DrawTableBorderLine(node, canvas, state, line, sides[side]->Style, sides[side]->Color);
          continue;
        }
        int32_t from = line.Top;
        for (int32_t y : rowTops) {
          if (y <= from || y >= line.Bottom) continue;
          DrawTableBorderLine(node, canvas, state, {line.Left, from, line.Right, y}, sides[side]->Style, sides[side]->Color);
          from = y;
        }
        DrawTableBorderLine(node, canvas, state, {line.Left, from, line.Right, line.Bottom}, sides[side]->Style,
                            sides[side]->Color);
      }
  }
}
