// RTF tables from the renderer's cell grid: column widths (capped to the page), spans as
// vertically merged cells, and one \trowd row a grid row.

#include "output/rtftables.h"

#include <algorithm>
#include <string>

#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "output/rtfwriter.h"
#include "renderer/layoutdata.h"
#include "renderer/layoutnumbers.h"

namespace {

// Indexes into the border arrays of a cell. Left and right must stay 0 and 1, since colors and
// styles are copied for those two indexes only.
enum { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

// Widest table the page takes, in twips, and the same in pixels.
constexpr double kMaxTwips = 9000;
constexpr double kMaxPixels = 340.02361275088547815;
// Runaway guard for merging nested grids: each merge removes one table from the scan.
constexpr int kMaxMerges = 10000;

// Fills a grid position that has no cell of its own, so that all rows keep the same length.
TRtfCell Placeholder(TColor background) {
  TRtfCell cell;
  cell.Background = background;
  return cell;
}

// Content gets plain pointers to the children, which the document goes on owning, so the grid must
// not outlive the tree.
TRtfCell CopyCell(const TQLXCellData& data) {
  TRtfCell cell;
  cell.Width = data.Width;
  cell.Background = static_cast<TColor>(data.BackgroundColor);
  cell.Align = data.Align;
  cell.Node = data.Node;
  if (data.Node)
    for (auto& child : data.Node->Children)
      if (child) cell.Content.push_back(child.get());
  cell.Border[kLeft] = data.BorderLeft;
  cell.Border[kRight] = data.BorderRight;
  cell.Border[kTop] = data.BorderTop;
  cell.Border[kBottom] = data.BorderBottom;
  cell.BorderColor[0] = data.BorderColor[0];
  cell.BorderColor[1] = data.BorderColor[1];
  cell.BorderStyle[0] = data.BorderStyle[0];
  cell.BorderStyle[1] = data.BorderStyle[1];
  cell.VAlign = data.VAlign;
  cell.RowSpan = data.RowSpan;
  cell.ColSpan = data.ColSpan;
  // Positions a span covers carry the negative distance to their spanning cell.
  cell.Start = data.RowSpan >= 1 && data.ColSpan >= 1;
  return cell;
}

bool IsTable(const tQLXDomNode* node) { return node && node->Kind == nkElement && node->Code == QLX_TABLE; }

// The grid of the tables inside a cell's content: the last TABLE's grid, with the element
// content before the first TABLE as a row on top; empty when the content holds no table.
TRtfGrid NestedGrid(const TRtfCell& cell, TColor background) {
  const tQLXDomNode* last = nullptr;
  for (const tQLXDomNode* node : cell.Content)
    if (IsTable(node)) last = node;
  if (!last) return {};
  // BuildTableCellGrid calls back into this function for its own cells, so deeper tables are
  // already merged into the grid it returns.
  TRtfGrid grid = BuildTableCellGrid(*const_cast<tQLXDomNode*>(last));
  if (grid.empty() || grid[0].empty()) return {};
  std::vector<tQLXDomNode*> leading;
  for (tQLXDomNode* node : cell.Content) {
    if (IsTable(node)) break;
    if (node->Kind == nkElement) leading.push_back(node);
  }
  if (!leading.empty()) {
    std::vector<TRtfCell> row(grid[0].size(), Placeholder(background));
    // The leading elements become one cell across the full width of the nested grid.
    row[0].Node = leading.front();
    row[0].Content = leading;
    row[0].Start = true;
    row[0].ColSpan = static_cast<int32_t>(grid[0].size());
    grid.insert(grid.begin(), std::move(row));
  }
  return grid;
}

// Replaces the cell at r, c by the n x m nested grid, which adds n - 1 rows and m - 1 columns to
// the whole grid: a 3 x 2 table inside a 2 x 2 grid makes it 4 x 3. The caller must pass a nested
// grid with at least one cell.
void MergeNested(TRtfGrid& grid, size_t r, size_t c, TRtfGrid nested, TColor background) {
  const size_t n = nested.size();
  const size_t m = nested[0].size();
  // The neighbours in this row stretch over the added rows: with n = 3 a RowSpan of 1 becomes 3.
  // The cell at c is changed too, but it is overwritten below.
  for (TRtfCell& cell : grid[r])
    if (cell.RowSpan >= 1) cell.RowSpan += static_cast<int32_t>(n - 1);
  // A start cell of another row that covers column c covers the new columns as well.
  for (size_t row = 0; row < grid.size(); ++row) {
    if (row == r) continue;
    for (size_t col = 0; col <= c && col < grid[row].size(); ++col) {
      TRtfCell& cell = grid[row][col];
      // A cell at column 0 with ColSpan 2 covers c = 1, so with m = 3 its ColSpan becomes 4.
      if (cell.Start && col + static_cast<size_t>(std::max(cell.ColSpan, 1)) > c)
        cell.ColSpan += static_cast<int32_t>(m - 1);
    }
  }
  // New rows go in at the old width, and the loop after them widens old and new rows alike. Both
  // insertions come after r and c, so the nested block still starts at r, c.
  const size_t columns = grid[r].size();
  grid.insert(grid.begin() + static_cast<std::ptrdiff_t>(r) + 1, n - 1,
              std::vector<TRtfCell>(columns, Placeholder(background)));
  for (std::vector<TRtfCell>& row : grid)
    row.insert(row.begin() + static_cast<std::ptrdiff_t>(c) + 1, m - 1, Placeholder(background));
  for (size_t i = 0; i < n; ++i) {
    // Brings each nested row to the width of the first one, so the copy below stays inside it.
    nested[i].resize(m, Placeholder(background));
    for (size_t j = 0; j < m; ++j) grid[r + i][c + j] = std::move(nested[i][j]);
  }
}

}  // namespace

// Copies the laid-out cells, puts the caption on top and then dissolves nested tables into the
// grid. The result is rectangular, which lets ExportRtfTable take the column count from its first
// row. It is empty for a table without layout data, rows or columns.
TRtfGrid BuildTableCellGrid(tQLXDomNode& table) {
  auto* data = NodeData<TQLXTableData>(&table);
  if (!data) return {};
  const auto background = static_cast<TColor>(data->BackgroundColor);
  size_t columns = data->ColCount > 0 ? static_cast<size_t>(data->ColCount) : 0;
  // A row may hold more cells than ColCount says; the widest row then sets the width, and shorter
  // rows are padded.
  for (const tCellArray& row : data->Cells) columns = std::max(columns, row.size());
  TRtfGrid grid;
  grid.reserve(data->Cells.size() + 1);
  for (const tCellArray& row : data->Cells) {
    std::vector<TRtfCell> line;
    line.reserve(columns);
    for (const TQLXCellData* cell : row) line.push_back(cell ? CopyCell(*cell) : Placeholder(background));
    line.resize(columns, Placeholder(background));
    grid.push_back(std::move(line));
  }
  if (grid.empty() || columns == 0) return {};

  // The first caption becomes a row across all columns. It is added before the merging, so a table
  // inside it is merged like one in any other cell.
  for (auto& child : table.Children) {
    if (!child || child->Kind != nkElement || child->Code != QLX_CAPTION) continue;
    std::vector<TRtfCell> row(columns, Placeholder(background));
    row[0].Node = child.get();
    for (auto& part : child->Children)
      if (part) row[0].Content.push_back(part.get());
    row[0].Start = true;
    row[0].ColSpan = static_cast<int32_t>(columns);
    grid.insert(grid.begin(), std::move(row));
    break;
  }

  // A merge shifts rows and columns, so the scan starts over after each one. The replaced cell is
  // gone from the grid, and the loop ends at the first scan that finds nothing to merge.
  for (int merges = 0; merges < kMaxMerges; ++merges) {
    bool merged = false;
    for (size_t r = 0; r < grid.size() && !merged; ++r)
      for (size_t c = 0; c < grid[r].size() && !merged; ++c) {
        if (!grid[r][c].Node) continue;
        TRtfGrid nested = NestedGrid(grid[r][c], background);
        if (nested.empty()) continue;
        MergeNested(grid, r, c, std::move(nested), background);
        merged = true;
      }
    if (!merged) break;
  }
  return grid;
}

// Works in three passes over the grid: column widths, spans, then output. The row pass relies on
// the marks the span pass leaves in covered cells. The RTF goes through Write, the plain text into
// FPlain.
void TRtfWriter::ExportRtfTable(tQLXDomNode& table, TRtfState& state) {
  TRtfGrid grid = BuildTableCellGrid(table);
  if (grid.empty()) return;
  const size_t rows = grid.size();
  const size_t columns = grid[0].size();
  // Last column a span reaches, held inside the grid: in 4 columns, a span of 3 from column 2 ends
  // at column 3. A span below 1 counts as 1.
  auto last = [&](size_t first, int32_t span) {
    return std::min(columns - 1, first + static_cast<size_t>(std::max(span, 1)) - 1);
  };

  // Column widths.
  std::vector<int64_t> widths(columns, 0);
  // Cells of a single column come first, because the spanning cells below only add what these
  // widths leave short.
  for (const auto& row : grid)
    for (size_t c = 0; c < columns; ++c)
      if (row[c].ColSpan == 1) widths[c] = std::max<int64_t>(widths[c], row[c].Width);
  for (const auto& row : grid)
    for (size_t c = 0; c < columns; ++c) {
      const TRtfCell& cell = row[c];
      if (!cell.Start || cell.ColSpan <= 1) continue;
      const size_t end = last(c, cell.ColSpan);
      int64_t sum = 0;
      for (size_t j = c; j <= end; ++j) sum += widths[j];
      if (cell.Width > sum) {
        // The shortage is shared evenly: a cell of 200 over columns of 50 and 60 lacks 90, so they
        // become 95 and 105.
        const int64_t share = (cell.Width - sum) / static_cast<int64_t>(end - c + 1);
        for (size_t j = c; j <= end; ++j) widths[j] += share;
      }
    }
  int64_t total = 0;
  for (int64_t w : widths) total += w;
  // Each width becomes a whole percentage of the total, rounded down, and then that part of the
  // page: 600 and 300 give 66 and 33 percent, so 224 and 112 pixels.
  if (total * RtfPixelUnits > kMaxTwips)
    for (int64_t& w : widths) w = Round(static_cast<double>(w * 100 / total) * kMaxPixels / 100);

  // Spans: continuation cells of a row span, borders of the last spanned cells.
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns; ++c) {
      TRtfCell& cell = grid[r][c];
      if (!cell.Start) continue;
      if (cell.ColSpan > 1) {
        // The outer edge of a spanning cell is drawn by the last position it covers, so a border
        // set there replaces the cell's own. The bottom edge below follows the same rule.
        const int32_t right = grid[r][last(c, cell.ColSpan)].Border[kRight];
        if (right > 0) cell.Border[kRight] = right;
      }
      if (cell.RowSpan <= 1) continue;
      const size_t lastRow = std::min(rows - 1, r + static_cast<size_t>(cell.RowSpan) - 1);
      const int32_t bottom = grid[lastRow][c].Border[kBottom];
      if (bottom > 0) cell.Border[kBottom] = bottom;
      for (size_t below = r + 1; below <= lastRow; ++below) {
        TRtfCell& first = grid[below][c];
        // RTF defines borders row by row, so each continuation cell repeats the side borders of
        // the spanning cell.
        for (int side : {kLeft, kRight})
          if (cell.Border[side] > 0) {
            first.Border[side] = cell.Border[side];
            first.BorderColor[side] = cell.BorderColor[side];
            first.BorderStyle[side] = cell.BorderStyle[side];
          }
        for (size_t col = c; col <= last(c, cell.ColSpan); ++col) {
          // Marks the covered positions. For a cell at row 1, column 2 with RowSpan 3 and ColSpan
          // 2, row 2 gets RowSpan -1 and row 3 gets -2, with ColSpan 1 and 0 in the two columns.
          // The row pass therefore takes only the first column, whose ColSpan stays above 0, as
          // the continuation cell.
          grid[below][col].RowSpan = static_cast<int32_t>(r) - static_cast<int32_t>(below);
          grid[below][col].ColSpan = static_cast<int32_t>(c) - static_cast<int32_t>(col) + 1;
          grid[below][col].Start = false;
        }
        // The continuation cell must be as wide as the cell above it, or the right edges of the
        // merged cells would differ.
        first.ColSpan = cell.ColSpan;
      }
    }

  // Rows.
  auto grow = [&](int64_t& k, size_t c, int32_t span) {
    // k is the running right edge in pixels, not the width of one cell. Past the page limit it is
    // set back to 340, just below kMaxPixels.
    for (size_t j = c; j <= last(c, span); ++j) k += Round(static_cast<double>(widths[j]) * FScale);
    if (k * RtfPixelUnits > kMaxTwips) k = 340;
  };
  // Sides without a width are left out; a width of 2 is written as 20.
  auto borders = [](const TRtfCell& cell, const char* after) {
    std::string text;
    static const struct {
      int side;
      const char* word;
    } order[] = {{kTop, "\\clbrdrt\\brdrs\\brdrw"},
                 {kLeft, "\\clbrdrl\\brdrs\\brdrw"},
                 {kRight, "\\clbrdrr\\brdrs\\brdrw"},
                 {kBottom, "\\clbrdrb\\brdrs\\brdrw"}};
    for (const auto& [side, word] : order)
      if (cell.Border[side] > 0) text += word + std::to_string(static_cast<int64_t>(cell.Border[side]) * 10) + after;
    return text;
  };
  for (size_t r = 0; r < rows && !FCancelled; ++r) {
    const std::vector<TRtfCell>& row = grid[r];
    // The first cell decides for the whole row: with a selection, a row is written only if that
    // cell has a node and the node is included.
    if (FSelection && !(row[0].Node && IsIncluded(row[0].Node))) continue;
    // FPlain holds only this row while its cells are written; the text before it is put back in
    // front at the end.
    std::string saved = std::move(FPlain);
    FPlain.clear();
    Write(state, "{\\trowd\\trleft-70\\trgaph70\r\n");
    // The column edges computed next are multiplied by FScale, so it is reset for each row.
    FScale = 1.0;

    // All cell definitions of a row must precede its contents, so they are collected here before
    // any cell is written.
    std::string definition;
    int64_t k = 0;
    for (size_t c = 0; c < columns; ++c) {
      const TRtfCell& cell = row[c];
      if (cell.Start) {
        grow(k, c, cell.ColSpan);
        // Opens a vertical merge, which the \clvmrg cells in the rows below continue.
        if (cell.RowSpan > 1) definition += "\\clvmgf";
        definition += cell.VAlign == 1 ? "\\clvertalc" : cell.VAlign == 2 ? "\\clvertalb" : "\\clvertalt";
        const std::string n = std::to_string(ColorIndex(ColorToHex(cell.Background)) + 1);
        definition += "\\clcfpat" + n + "\\clcbpat" + n + "\\clshdng1000";
        definition += borders(cell, "");
        // \cellx takes the right edge of the cell, which is why k runs on: widths of 100 and 50
        // give edges at 100 and 150 pixels.
        definition += "\\cellx" + std::to_string(Round(static_cast<double>(k) * RtfPixelUnits));
      } else if (cell.RowSpan < 1 && cell.ColSpan > 0) {
        grow(k, c, cell.ColSpan);
        definition += borders(cell, " ");
        definition += "\\clvmrg\\clvertalt\\cellx" + std::to_string(Round(static_cast<double>(k) * RtfPixelUnits)) + " ";
      }
    }
    Write(state, definition + "{");

    // Uses the same two conditions as the definitions, since each \cellx needs its \cell.
    // Positions inside a column span write neither.
    for (size_t c = 0; c < columns && !FCancelled; ++c) {
      const TRtfCell& cell = row[c];
      const size_t cellFrom = FPlain.size();
      if (cell.Start) {
        Write(state, "\\pard\\intbl");
        if (cell.Node) {
          // The blank ends the control word, so text at the start of the cell stays text.
          Write(state, cell.Align == 1 ? "\\qr " : cell.Align == 2 ? "\\qc\\adjustright " : "\\ql ");
          FParaCount = 0;
          state.InCell = true;
          ExportRtfNodes(cell.Content, state);
          state.InCell = false;
        } else {
          // A cell without a node still has to be closed by \cell to keep the row complete.
          Write(state, " ");
        }
        Write(state, "\\cell");
      } else if (cell.RowSpan < 1 && cell.ColSpan > 0) {
        Write(state, "\\pard\\intbl\\cell");
      }
      // Each cell's text trimmed on its own: an empty or joined cell keeps its column.
      FPlain.replace(cellFrom, std::string::npos, TrimBlanks(std::string_view(FPlain).substr(cellFrom)));
      // One tab between grid columns, covered ones included: A over two columns followed by B
      // gives A, two tabs, B.
      if (c + 1 < columns) FPlain += "\t";
    }
    // Reached after a cancel inside the row too, so the groups opened for it are closed.
    Write(state, "}\\pard\\intbl{\\row}}\r\n");
    FPlain = saved + FPlain + "\r\n";
  }
}
