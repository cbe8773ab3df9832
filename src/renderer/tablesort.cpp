// A table's rows put in order before it is laid out: by the text or number of one column,
// or at random.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"

namespace {

// Pads to at least five digits, so 42 becomes "00042". ReadNumber turns the key back into a number
// for the sort.
std::string Numbered(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.05d", value);
  return text;
}

// Yields a value only when the whole trimmed key is one finite number: "+12.5" gives 12.5, while
// "12 kg" and an empty key give none. The plus is skipped by hand because from_chars refuses it,
// and a NaN would break the comparison in the sort.
std::optional<double> ReadNumber(const std::string& key) {
  size_t start = 0;
  size_t end = key.size();
  while (start < end && static_cast<unsigned char>(key[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(key[end - 1]) <= ' ') --end;
  if (start < end && key[start] == '+') ++start;
  if (start == end) return std::nullopt;
  double value = 0.0;
  auto [stop, error] = std::from_chars(key.data() + start, key.data() + end, value);
  if (error != std::errc() || stop != key.data() + end || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct SortRow {
  std::unique_ptr<tQLXDomNode> Node;
  std::string Key;
  std::optional<double> Number;
  bool NumericCell = false;
};

}  // namespace

void TQLBrowserLayout::SortTableRows(tQLXDomNode& table) {
  auto* data = NodeData<TQLXTableData>(&table);
  const uint8_t mode = data ? data->RowSort : ParseTableSort(GetAttr(table.Attrs, QLXA_ROWSORT));
  const int32_t column = data ? data->SortCol : ParseInt(GetAttr(table.Attrs, QLXA_SORTCOL));
  if (mode == 0) return;
  if (mode == 3) {
    if (OnTableSort) OnTableSort(table);
    return;
  }

  std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Index in Children of each row taken. The sorted rows go back into these same slots, so
  // children that are not rows keep their positions: with rows at 1 and 3, only slots 1 and 3 are
  // rewritten.
  std::vector<size_t> places;
  std::vector<SortRow> rows;
  // Stays true when the read order is being restored, which makes that case sort by number too.
  bool allNumeric = true;
  for (size_t i = 0; i < table.Children.size(); ++i) {
    tQLXDomNode* child = table.Children[i].get();
    if (!child || child->Kind != nkElement || child->Code != QLX_TR) continue;
    // Numbered once, from 1. A row that already has a number keeps it, so sorting again does not
    // overwrite the order to return to.
    if (child->SeqNo == 0) child->SeqNo = static_cast<int32_t>(i + 1);
    SortRow row;
    if (!SortTables) {
      // The rows go back to the order they were read in; whoever sorts them hears of it below.
      row.Key = Numbered(child->SeqNo);
    } else if (mode == 2) {
      row.Key = Numbered(static_cast<int32_t>(random() % 10000));
    } else {
      int32_t count = 0;
      for (const auto& cell : child->Children) {
        if (!cell || cell->Kind != nkElement || (cell->Code != QLX_TD && cell->Code != QLX_TDFIXED)) continue;
        // Columns count from 1 over the cell elements, whatever they span. A row without that
        // column keeps an empty key and counts as not numeric, which puts the whole table under
        // text order.
        if (++count == column) {
          row.Key = GetNodeText(cell.get());
          row.NumericCell = ParseNumericCell(GetAttr(cell->Attrs, QLXA_TYPE)) != 0;
          break;
        }
      }
      allNumeric = allNumeric && row.NumericCell;
    }
    row.Number = ReadNumber(row.Key);
    places.push_back(i);
    rows.push_back(std::move(row));
  }
  // No node has been moved out of Children yet, so leaving here keeps the table intact.
  if (rows.size() < 2) {
    if (!SortTables && OnTableSort) OnTableSort(table);
    return;
  }
  for (size_t k = 0; k < rows.size(); ++k) rows[k].Node = std::move(table.Children[places[k]]);

  // Numbers ascending, unreadable keys after them in their order: a strict weak ordering,
  // sorted stably, where comparing by moving list positions would be none.
  if (mode == 2 || allNumeric) {
    std::stable_sort(rows.begin(), rows.end(), [](const SortRow& a, const SortRow& b) {
      if (a.Number && b.Number) return *a.Number < *b.Number;
      return a.Number.has_value() && !b.Number.has_value();
    });
  } else {
    for (SortRow& row : rows) row.Key = plat::LowerCase(row.Key);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SortRow& a, const SortRow& b) { return plat::AnsiCompareText(a.Key, b.Key) < 0; });
  }
  for (size_t k = 0; k < rows.size(); ++k) table.Children[places[k]] = std::move(rows[k].Node);
  if (!SortTables && OnTableSort) OnTableSort(table);
}
