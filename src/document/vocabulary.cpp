#include "document/vocabulary.h"

#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "document/vocabulary_stylesheet.h"

namespace {

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Exact compare after ASCII upper-casing; other bytes (accented letters) stay as they are.
bool SameAsRowName(std::string_view name, std::string_view row) {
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

std::string NameOf(std::span<const ttTag> table, uint16_t code) {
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
