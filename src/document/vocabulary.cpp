/*
 * Translates between markup names and 16-bit codes for three vocabularies. A vocabulary value
 * first selects one table as a span, and an unknown value yields an empty span, so both directions
 * then fall through to their not-found result without a special check. Names become codes by a
 * scan over the rows. Codes become names through per-table indexes that are built once and shared
 * by later calls.
 */
#include "document/vocabulary.h"

#include <algorithm>
#include <vector>

#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "document/vocabulary_stylesheet.h"

namespace {

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Exact compare after ASCII upper-casing; other bytes (accented letters) stay as they are.
bool SameAsRowName(std::string_view name, std::string_view row) {
  // Just the argument is folded: "title" equals the row "TITLE", while a row holding a lower-case
  // ASCII letter could not match at all.
  if (name.size() != row.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (AsciiUpper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(row[i])) return false;
  return true;
}

// Linear: the tables hold at most 121 rows and the first equal row wins.
int32_t CodeOf(std::span<const ttTag> table, std::string_view name) {
  for (const ttTag& row : table)
    if (SameAsRowName(name, row.Name)) return row.Code;
  return -1;
}

// The first row of each code of one table, by code: names are looked up for every element
// and attribute a document reader or a query meets, too often for a pass over the rows.
class TRowsByCode {
 public:
  explicit TRowsByCode(std::span<const ttTag> table) : table_(table) {
    if (table.empty()) return;
    uint16_t most = 0;
    lowest_ = table.front().Code;
    for (const ttTag& row : table) {
      lowest_ = std::min(lowest_, row.Code);
      most = std::max(most, row.Code);
    }
    // Sized by the range of codes, not by the number of rows: the stylesheet elements run from 16
    // to 32 and take 17 slots, of which those for 26 to 31 stay -1.
    rows_.assign(static_cast<size_t>(most - lowest_) + 1, -1);
    // Running from the last row to the first lets the earliest row of a repeated code be written
    // last and win, as it does in a linear scan.
    for (size_t i = table.size(); i-- > 0;) rows_[table[i].Code - lowest_] = static_cast<int16_t>(i);
  }

  // Compares the storage, not the contents: a copy of a table does not count as the indexed one.
  bool Indexes(std::span<const ttTag> table) const {
    return table.data() == table_.data() && table.size() == table_.size();
  }

  std::string NameOf(uint16_t code) const {
    // An empty table leaves rows_ without slots, so this test then refuses whatever code is asked
    // for.
    if (code < lowest_ || static_cast<size_t>(code - lowest_) >= rows_.size()) return {};
    const int16_t row = rows_[code - lowest_];
    return row < 0 ? std::string() : std::string(table_[static_cast<size_t>(row)].Name);
  }

 private:
  std::span<const ttTag> table_;
  uint16_t lowest_ = 0;
  std::vector<int16_t> rows_;  // -1: no row
};

std::string NameOf(std::span<const ttTag> table, uint16_t code) {
  // Built on the first call. The indexes keep spans, not copies, so the tables have to outlive
  // them.
  static const TRowsByCode indexes[] = {
      TRowsByCode(QLXElementTable), TRowsByCode(QLXAttrTable), TRowsByCode(QLLElementTable),
      TRowsByCode(QLLAttrTable),    TRowsByCode(QLSElementTable), TRowsByCode(QLSAttrTable),
  };
  for (const TRowsByCode& index : indexes)
    if (index.Indexes(table)) return index.NameOf(code);
  // Takes over for a span that is not one of the six tables, such as the empty one of an unknown
  // vocabulary.
  for (const ttTag& row : table)
    if (row.Code == code) return std::string(row.Name);
  return {};
}

}  // namespace

std::span<const ttTag> VocabularyElements(TQLXVocabulary vocabulary) {
  switch (vocabulary) {
    case vocDocument: return QLXElementTable;
    case vocLayout: return QLLElementTable;
    case vocStylesheet: return QLSElementTable;
  }
  return {};
}

std::span<const ttTag> VocabularyAttrs(TQLXVocabulary vocabulary) {
  switch (vocabulary) {
    case vocDocument: return QLXAttrTable;
    case vocLayout: return QLLAttrTable;
    case vocStylesheet: return QLSAttrTable;
  }
  return {};
}

int32_t ElementCodeOf(TQLXVocabulary vocabulary, std::string_view name) {
  return CodeOf(VocabularyElements(vocabulary), name);
}

int32_t AttrCodeOf(TQLXVocabulary vocabulary, std::string_view name) {
  return CodeOf(VocabularyAttrs(vocabulary), name);
}

std::string ElementNameOf(TQLXVocabulary vocabulary, uint16_t code) {
  if (vocabulary == vocDocument) {
    if (code == QLX_SEARCHSTART) return "searchstart";
    if (code == QLX_SEARCHEND) return "searchend";
  }
  return NameOf(VocabularyElements(vocabulary), code);
}

std::string AttrNameOf(TQLXVocabulary vocabulary, uint16_t code) { return NameOf(VocabularyAttrs(vocabulary), code); }
