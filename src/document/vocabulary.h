#pragma once
// The three markup vocabularies of the QLX token stream (documents, layouts, stylesheets):
// element and attribute names and their 16-bit codes, both ways. A code means something only
// together with its vocabulary and its kind; "TITLE" is element 33 but attribute 4102.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One row of a vocabulary table; names are upper case.
struct ttTag {
  std::string_view Name;
  uint16_t Code;
};

// Any value but these three selects nothing (lookups give -1 or the empty string).
enum TQLXVocabulary : uint8_t {
  vocDocument = 0,
  vocLayout = 1,
  vocStylesheet = 2,
};

// Name to code: ASCII letters are upper-cased, nothing is trimmed; -1 when unknown.
// ElementCodeOf never gives the hit marks 3 and 4.
int32_t ElementCodeOf(TQLXVocabulary vocabulary, std::string_view name);
int32_t AttrCodeOf(TQLXVocabulary vocabulary, std::string_view name);

// Code to name, as the table spells it; empty when unknown. The document vocabulary also
// names the in-memory hit marks 3 and 4, in lower case ("searchstart", "searchend").
std::string ElementNameOf(TQLXVocabulary vocabulary, uint16_t code);
std::string AttrNameOf(TQLXVocabulary vocabulary, uint16_t code);

// The rows of a vocabulary's tables (empty for an unknown vocabulary).
std::span<const ttTag> VocabularyElements(TQLXVocabulary vocabulary);
std::span<const ttTag> VocabularyAttrs(TQLXVocabulary vocabulary);
