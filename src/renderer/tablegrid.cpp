// A table's rows and cells read into its grid.

#include "renderer/tablegrid.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/borderlines.h"
#include "renderer/keywords.h"

namespace {

enum class RowKind { None, Body, FixedTop, FixedBottom };
enum class CellKind { None, Body, FixedLeft, FixedRight };

void AdvanceRowColor(TQLXTableData& table) {
  ++table.RowColorIndex;
  if (table.RowColorIndex >= static_cast<int32_t>(table.RowColors.size())) table.RowColorIndex = 0;
}

uint8_t Region(RowKind row, CellKind cell) {
  int32_t base = row == RowKind::FixedTop ? 0 : row == RowKind::FixedBottom ? 6 : 3;
  int32_t column = cell == CellKind::FixedLeft ? 1 : cell == CellKind::FixedRight ? 3 : 2;
  return static_cast<uint8_t>(base + column);
}

class RowWalk {
 public:
  RowWalk(tQLXDomNode& tableNode, TQLXTableData& table, const tPATTRsize& state, bool init, bool calc, TTableHost& host,
          TTableWalkState& walk)
      : tableNode_(tableNode), table_(table), state_(state), init_(init), calc_(calc), host_(host), walk_(walk) {}

  // The second step of a deferred table: the rows whose cells have no data yet get it,
  // take their places in the grid, have their content prepared and are measured.
  void RunWaitingRows() {
    rest_ = true;
    table_.RowColorIndex = 0;
    table_.LastClass.clear();
    // On screen every cell has the table's current font (MeasureCell): the first rows' one.
    for (const tCellArray& line : table_.Cells)
      for (const TQLXCellData* cell : line)
        if (!restFont_ && cell && cell->CellFont) restFont_ = cell->CellFont.get();
    walk_.RowNumber = -1;
    lastRow_ = RowKind::None;
    rowIndex_ = 0;
    for (const auto& child : tableNode_.Children)
      if (child && child->Kind == nkElement && (child->Code == QLX_TR || child->Code == QLX_TRFIXED)) Row(*child);
    // Every row as wide as the widest, as the init pass makes them at once.
    for (tCellArray& line : table_.Cells)
      if (line.size() < static_cast<size_t>(std::max(table_.ColCount, 0)))
        line.resize(static_cast<size_t>(table_.ColCount), nullptr);
    if (made_.empty()) return;
    MarkTableSpans(table_, state_, host_, firstMade_);
    for (TQLXCellData* cell : made_) {
      if (!cell->Shown) continue;
      tPATTRsize local = state_;
      local.RunWidth = 0;
      local.MaxRight = 0;
      ResetRows(local);
      local.InTable = true;
      host_.LayoutCellContent(*cell, local, true, false);
      cell->Measured = true;

      local = state_;
      local.RunWidth = local.MaxRight = local.RowRight = 0;
      ResetRows(local);
      // As in the measure pass of the first rows: the sum of the columns it spans, so the
      // widths do not change when the rest arrives.
      if (!table_.ColPixels.empty()) local.AreaWidth = SpannedColPixels(table_, cell->CellNumber - 1, cell->ColSpan);
      local.InTable = true;
      host_.MeasureCellContent(*cell, local);
      cell->MinContentWidth = local.RunWidth;
      cell->MaxContentWidth = local.MaxRight;
    }
  }

  void Run() {
    if (walk_.PrintSelection) walk_.InSelection = false;
    if (init_) {
      table_.RowColorIndex = 0;
      table_.LastClass.clear();
      if (table_.RowSort != 0 && !state_.Printing) host_.SortTableRows(tableNode_);
    }
    walk_.RowNumber = -1;
    lastRow_ = RowKind::None;
    rowIndex_ = 0;

    const auto& children = tableNode_.Children;
    bool between = false;  // something other than rows among the rows that wait
    // The measure pass stops where the rows that wait begin; the row counter ends as the
    // init pass left it.
    const size_t walked = calc_ && table_.RowsWaiting ? ChildrenToWalk(tableNode_) : children.size();
    for (size_t i = 0; i < walked; ++i) {
      PrefetchRowAhead(children, i);
      const auto& child = children[i];
      if (child && table_.RowsWaiting && init_ &&
          (child->Kind != nkElement || (child->Code != QLX_TR && child->Code != QLX_TRFIXED)))
        between = true;
      if (!child || child->Kind != nkElement) continue;
      if (child->Code == QLX_CAPTION) {
        Caption(*child);
      } else if (child->Code == QLX_TR || child->Code == QLX_TRFIXED) {
        Row(*child);
        if (firstWaits_) {
          firstWaits_ = false;
          table_.FirstWaitingRow = rowIndex_ - 1;
          table_.FirstWaitingChild = i;
        }
      }
    }

    if (walked < children.size()) walk_.RowNumber = table_.LastRowNumber;
    if (init_) table_.LastRowNumber = walk_.RowNumber;
    if (init_ && table_.RowCount > 0) {
      // The rows that wait get their places in the second step.
      const auto made = static_cast<size_t>(table_.RowsWaiting ? table_.FirstWaitingRow : table_.RowCount);
      table_.Cells.assign(made, tCellArray(static_cast<size_t>(std::max(table_.ColCount, 0)), nullptr));
      table_.Cells.resize(static_cast<size_t>(table_.RowCount));
    }
    if (init_ && between) WalkEveryChild();
    if (calc_) MarkTableSpans(table_, state_, host_);
  }

 private:
  void Caption(tQLXDomNode& caption) {
    if (caption.Children.empty()) return;
    if (init_) {
      if (state_.Printing) table_.CaptionNode = &caption;
      FreeNodeData(caption);
      caption.Data = std::make_unique<TQLXDcData>();
      host_.LayoutCaption(caption, table_, state_, true, false);
    } else if (calc_) {
      host_.LayoutCaption(caption, table_, state_, false, true);
      if (const auto* data = NodeData<TQLXDcData>(&caption)) table_.CaptionHeight = data->Height;
    } else if (state_.Printing) {
      host_.LayoutCaption(caption, table_, state_, false, false);
    }
  }

  void Row(tQLXDomNode& row) {
    bool processed = true;
    if (!walk_.PrintSelection) {
      walk_.InSelection = true;
    } else {
      walk_.InSelection = !row.Children.empty() && row.Children[0] && host_.IsNodeSelected(*row.Children[0]);
      processed = walk_.InSelection;
    }
    if (processed && (init_ || calc_ || rest_)) {
      ++rowIndex_;
      ordinal_ = 0;
      lastCell_ = CellKind::None;
      if (row.Code == QLX_TR) ++walk_.RowNumber;
      if (init_ || rest_) StartRow(row);
      // The rows that wait are only counted: their cells are not looked at before the
      // second step (which also counts their columns and replaces the data a former layout
      // left on them), so the first screen costs the same for any number of rows.
      const bool waits = init_ ? Deferring() && rowIndex_ > walk_.DynTableAfterRow
                               : !rest_ && table_.RowsWaiting && rowIndex_ > table_.FirstWaitingRow;
      if (waits && init_ && !table_.RowsWaiting) {
        table_.RowsWaiting = true;
        firstWaits_ = true;
      }
      for (const auto& child : row.Children) {
        if (waits) break;
        if (!child || child->Kind != nkElement || (child->Code != QLX_TD && child->Code != QLX_TDFIXED)) continue;
        ++ordinal_;
        if (rest_) {
          RestCell(*child);
        } else if (init_) {
          PrepareCell(*child);
        } else {
          MeasureCell(*child);
        }
      }
      if (init_ || rest_) table_.ColCount = std::max(table_.ColCount, rowCells_);
    }
    if (walk_.PrintSelection) walk_.InSelection = false;
  }

  void StartRow(const tQLXDomNode& row) {
    if (!table_.RowColors.empty() && !table_.RowColorByClass) AdvanceRowColor(table_);
    rowCells_ = 0;
    // The second step walks the rows again for their kinds and colours; it counts nothing.
    const int32_t count = rest_ ? 0 : 1;
    table_.RowCount += count;
    if (row.Code == QLX_TR) {
      rowKind_ = RowKind::Body;
    } else if (lastRow_ == RowKind::Body || lastRow_ == RowKind::FixedBottom) {
      rowKind_ = RowKind::FixedBottom;
      table_.FixedBottomRows += count;
    } else {
      rowKind_ = RowKind::FixedTop;
      table_.FixedTopRows += count;
    }
    lastRow_ = rowKind_;
  }

  // Content other than rows among the rows that wait has its passes with the page, as it
  // would at once: the walks go through every child, so the cells that wait must not keep
  // the data of a former layout (its table is gone).
  void WalkEveryChild() {
    table_.FirstWaitingChild = tableNode_.Children.size();
    int32_t index = 0;
    for (const auto& child : tableNode_.Children) {
      if (!child || child->Kind != nkElement || (child->Code != QLX_TR && child->Code != QLX_TRFIXED)) continue;
      if (++index <= table_.FirstWaitingRow) continue;
      for (const auto& cell : child->Children)
        if (cell && cell->Kind == nkElement && (cell->Code == QLX_TD || cell->Code == QLX_TDFIXED) && cell->Data)
          FreeNodeData(*cell);
    }
  }

  // A cell in the second step: one of a row that waited gets its data and its place in the
  // grid; one of the first rows only moves the row colour on as it did in the init pass.
  void RestCell(tQLXDomNode& node) {
    if (rowIndex_ <= table_.FirstWaitingRow) {
      ++rowCells_;
      if (!table_.RowColors.empty() && table_.RowColorByClass) {
        std::string cls = GetAttr(node.Attrs, QLXA_CLASS);
        if (cls != table_.LastClass) {
          table_.LastClass = cls;
          AdvanceRowColor(table_);
        }
      }
      return;
    }
    PrepareCell(node);
    auto* cell = NodeData<TQLXCellData>(&node);
    if (restFont_) cell->CellFont = std::make_unique<TCanvasFont>(*restFont_);
    const auto row = static_cast<size_t>(rowIndex_ - 1);
    const auto column = static_cast<size_t>(ordinal_ - 1);
    if (row < table_.Cells.size()) {
      // A row that waited may have more cells than the first rows had columns.
      tCellArray& line = table_.Cells[row];
      if (column >= line.size()) line.resize(column + 1, nullptr);
      if (!line[column]) line[column] = cell;
    }
    if (made_.empty()) firstMade_ = rowIndex_ - 1;
    made_.push_back(cell);
  }

  // Whether the rows after DYNTABLEAFTERROW wait for the deferred table layout.
  bool Deferring() const {
    return !rest_ && walk_.DynTableAfterRow > 0 && !state_.Printing && host_.PanelHasFixedRegions(table_) && !state_.InTable &&
           !table_.DeferredStarted && !walk_.AnchorPending;
  }

  void PrepareCell(tQLXDomNode& node) {
    ++rowCells_;
    CellKind kind = CellKind::Body;
    if (node.Code == QLX_TDFIXED) {
      if (lastCell_ == CellKind::Body || lastCell_ == CellKind::FixedRight) {
        kind = CellKind::FixedRight;
        if (rowIndex_ == 1 && !rest_) ++table_.FixedRightCols;
      } else {
        kind = CellKind::FixedLeft;
        if (rowIndex_ == 1 && !rest_) ++table_.FixedLeftCols;
      }
    }
    lastCell_ = kind;

    FreeNodeData(node);
    auto owned = std::make_unique<TQLXCellData>();
    TQLXCellData& cell = *owned;
    node.Data = std::move(owned);
    cell.Table = &table_;

    const TCanvasFont* font = state_.Printing ? nullptr : host_.CurrentFont();
    if (!font) font = host_.BaseFont();
    if (font) cell.CellFont = std::make_unique<TCanvasFont>(*font);

    cell.RowNumber = rowIndex_;
    cell.CellNumber = ordinal_;
    cell.Padding = table_.CellPadding;
    cell.Spacing = table_.CellSpacing;
    cell.Node = &node;

    const TQLAttrs& attrs = node.Attrs;
    if (!table_.RowColors.empty() && table_.RowColorByClass) {
      std::string cls = GetAttr(attrs, QLXA_CLASS);
      if (cls != table_.LastClass) {
        table_.LastClass = cls;
        AdvanceRowColor(table_);
      }
    }
    std::string bgcolor = GetAttr(attrs, QLXA_BGCOLOR);
    auto tableColor = static_cast<TColor>(table_.BackgroundColor);
    if (!table_.RowColors.empty() && table_.RowColorIndex >= 0 &&
        table_.RowColorIndex < static_cast<int32_t>(table_.RowColors.size()) && bgcolor.empty())
      cell.BackgroundColor = static_cast<int32_t>(
          HtmlColorToColor(table_.RowColors[static_cast<size_t>(table_.RowColorIndex)], tableColor));
    else
      cell.BackgroundColor = static_cast<int32_t>(HtmlColorToColor(bgcolor, tableColor));

    cell.Id = GetAttr(attrs, QLXA_ID);
    std::string background = GetAttr(attrs, QLXA_BACKGROUND);
    if (!background.empty()) cell.BackgroundBitmap = host_.LoadPicture(background);
    cell.Title = GetAttr(attrs, QLXA_TITLE);
    cell.Width = 0;
    cell.Align = ParseAlign(GetAttr(attrs, QLXA_ALIGN));
    cell.Region = Region(rowKind_, kind);

    int32_t* sizes[4] = {&cell.BorderLeft, &cell.BorderRight, &cell.BorderTop, &cell.BorderBottom};
    for (int side = 0; side < 4; ++side) {
      const TBorderSide written = ReadBorderSide(attrs, static_cast<TBorderEdge>(side));
      *sizes[side] = walk_.DebugFrameTables ? 1 : written.Size;
      cell.BorderColor[side] = static_cast<int32_t>(written.Color);
      cell.BorderStyle[side] = written.Style;
      if (cell.BorderStyle[side] == bsDoubleLine && *sizes[side] > 0) *sizes[side] = 3;
    }

    cell.VAlign = ParseVAlign(GetAttr(attrs, QLXA_VALIGN));
    cell.Rotation = ParseInt(GetAttr(attrs, QLXA_ROTATION));
    cell.Shown = GetAttr(attrs, QLXA_VISIBLE) != "no";
    cell.RowSpan = ParseExtent(GetAttr(attrs, QLXA_ROWSPAN));
    if (cell.RowSpan == 0 && cell.Shown) cell.RowSpan = 1;
    cell.ColSpan = ParseExtent(GetAttr(attrs, QLXA_COLSPAN));
    if (cell.ColSpan == 0) cell.ColSpan = 1;
    cell.Numeric = ParseNumericCell(GetAttr(attrs, QLXA_TYPE)) != 0;

    cell.RowNr = walk_.RowNumber;
    if (rest_) return;  // prepared and measured once the grid's spans are marked
    tPATTRsize local = state_;
    local.RunWidth = 0;
    local.MaxRight = 0;
    ResetRows(local);
    local.InTable = true;
    host_.LayoutCellContent(cell, local, true, false);
    cell.Measured = true;
  }

  void MeasureCell(tQLXDomNode& node) {
    auto* cell = NodeData<TQLXCellData>(&node);
    if (!cell) return;
    auto row = static_cast<size_t>(rowIndex_ - 1);
    auto column = static_cast<size_t>(ordinal_ - 1);
    if (row < table_.Cells.size() && column < table_.Cells[row].size() && !table_.Cells[row][column])
      table_.Cells[row][column] = cell;

    if (!state_.Printing) {
      const TCanvasFont* font = host_.CurrentFont();
      if (!font) font = host_.BaseFont();
      if (font && cell->CellFont)
        *cell->CellFont = *font;
      else if (font)
        cell->CellFont = std::make_unique<TCanvasFont>(*font);
    }
    if (cell->Measured) {
      tPATTRsize local = state_;
      local.RunWidth = 0;
      local.MaxRight = 0;
      local.RowRight = 0;
      ResetRows(local);
      if (!table_.ColPixels.empty()) local.AreaWidth = SpannedColPixels(table_, ordinal_ - 1, cell->ColSpan);
      local.InTable = true;
      host_.MeasureCellWidths(*cell, local);
      cell->MinContentWidth = local.RunWidth;
      cell->MaxContentWidth = local.MaxRight;
    } else {
      // Content without its init pass (a row that waits) measures nothing.
      cell->MinContentWidth = cell->MaxContentWidth = 0;
    }

    if (state_.Printing && FramedOnPaper(table_)) {
      if (ordinal_ == 1) cell->BorderLeft = 1;
      if (rowIndex_ == 1) cell->BorderTop = 1;
      if (ordinal_ == table_.ColCount) cell->BorderRight = 1;
      if (rowIndex_ == table_.RowCount) cell->BorderBottom = 1;
    }
  }

  tQLXDomNode& tableNode_;
  TQLXTableData& table_;
  const tPATTRsize& state_;
  bool init_;
  bool calc_;
  TTableHost& host_;
  TTableWalkState& walk_;

  int32_t rowIndex_ = 0;  // from 1, per processed row
  int32_t ordinal_ = 0;   // the cell's place in its row, from 1
  int32_t rowCells_ = 0;
  RowKind lastRow_ = RowKind::None;
  RowKind rowKind_ = RowKind::Body;
  CellKind lastCell_ = CellKind::None;
  bool rest_ = false;
  bool firstWaits_ = false;  // the row just walked is the first that waits
  const TCanvasFont* restFont_ = nullptr;
  std::vector<TQLXCellData*> made_;  // by the second step, in grid order
  int32_t firstMade_ = 0;            // the first row of those
};

}  // namespace

int32_t SpannedColPixels(const TQLXTableData& table, int32_t column, int32_t span) {
  const int64_t last = std::min<int64_t>(int64_t{column} - 1 + span, int64_t(table.ColPixels.size()) - 1);
  int64_t width = 0;
  for (int64_t k = std::max(column, 0); k <= last; ++k) width += table.ColPixels[static_cast<size_t>(k)];
  return static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

void LayoutWaitingRows(tQLXDomNode& tableNode, TQLXTableData& table, const tPATTRsize& state, TTableHost& host,
                       TTableWalkState& walk) {
  for (tCellArray& line : table.Cells)
    for (TQLXCellData* cell : line)
      if (cell) cell->Deferred = false;
  if (!table.RowsWaiting) return;
  table.RowsWaiting = false;
  RowWalk(tableNode, table, state, false, false, host, walk).RunWaitingRows();
}

void LayoutTableRows(tQLXDomNode& tableNode, TQLXTableData& table, const tPATTRsize& state, bool init, bool calc,
                     TTableHost& host, TTableWalkState& walk) {
  RowWalk(tableNode, table, state, init, calc, host, walk).Run();
}

void MarkTableSpans(TQLXTableData& table, const tPATTRsize& state, TTableHost& host, int32_t fromRow) {
  auto rows = static_cast<int32_t>(table.Cells.size());
  // The rows that wait have no cells yet.
  const int32_t filled = table.RowsWaiting ? std::clamp(table.FirstWaitingRow, 0, rows) : rows;
  for (int32_t r = 0; r < filled; ++r) {
    tCellArray& line = table.Cells[static_cast<size_t>(r)];
    auto columns = static_cast<int32_t>(line.size());
    const bool marked = r < fromRow;  // only what reaches into the rows from fromRow is new
    for (int32_t c = 0; c < columns; ++c) {
      TQLXCellData* cell = line[static_cast<size_t>(c)];
      if (!cell) continue;
      for (int32_t k = marked ? fromRow - r : 1; k < cell->RowSpan; ++k) {
        int32_t below = r + k;
        if (below >= rows) {
          if (marked) break;  // said when the first rows were marked
          table.ErrorMark = 1;
          LogError("Tabellenzelle fehlt (rowspan) in Zeile:" + std::to_string(r) + ",Spalte:" + std::to_string(c));
          break;
        }
        tCellArray& under = table.Cells[static_cast<size_t>(below)];
        if (static_cast<size_t>(c) < under.size() && under[static_cast<size_t>(c)])
          under[static_cast<size_t>(c)]->RowSpan = r - below;
      }
      for (int32_t k = 1; k < cell->ColSpan && !marked; ++k) {
        int32_t right = c + k;
        if (right >= columns) {
          table.ErrorMark = 1;
          LogError("Tabellenzelle fehlt (colspan) in Zeile:" + std::to_string(r) + ",Spalte:" + std::to_string(c));
          break;
        }
        if (line[static_cast<size_t>(right)]) line[static_cast<size_t>(right)]->ColSpan = c - right;
      }
    }
  }

  if (!state.Printing && host.PanelHasFixedRegions(table) && !table.Nested && table.BorderSize[3] > 0 && rows > 0)
    for (TQLXCellData* cell : table.Cells.back())
      if (cell) cell->BorderBottom = table.BorderSize[3];
}

size_t ChildrenToWalk(const tQLXDomNode& node) {
  if (node.Kind == nkElement && node.Code == QLX_TABLE)
    if (const auto* table = NodeData<TQLXTableData>(&node); table && table->RowsWaiting)
      return std::min(table->FirstWaitingChild, node.Children.size());
  return node.Children.size();
}

bool FramedOnPaper(const TQLXTableData& table) { return table.Border == 1 && !table.NoBorder; }

bool OnOuterEdge(const TQLXTableData& table, const TQLXCellData& cell, int side) {
  switch (side) {
    case 0: return cell.CellNumber == 1;
    case 1: return int64_t{cell.CellNumber} + std::max(cell.ColSpan, 1) - 1 >= table.ColCount;
    case 2: return cell.RowNumber == 1;
    default: return int64_t{cell.RowNumber} + std::max(cell.RowSpan, 1) - 1 >= table.RowCount;
  }
}
