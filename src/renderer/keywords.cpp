// Attribute keyword parsers.

#include "renderer/keywords.h"

#include "core/routines.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Turns attribute text into small codes by running through a short table, where the first exact
// match gives the code and anything else the caller's default. Each keyword parser is one call
// with its own table, and nothing is kept between calls. ParseExtent handles numbers instead and
// limits them to a range the layout sums can bear.
uint8_t Lookup(std::string_view value, std::initializer_list<std::pair<std::string_view, uint8_t>> table,
               uint8_t otherwise) {
  for (const auto& [keyword, code] : table) {
    if (value == keyword) return code;
  }
  return otherwise;
}

}  // namespace

uint8_t ParseAlign(std::string_view value) { return Lookup(value, {{"left", 0}, {"right", 1}, {"center", 2}}, 0); }

// The picture layout repeats some of these codes as its own constants and switches on them, so
// renumbering needs both places. Code 0 puts the picture in the line like a character.
uint8_t ParseImageAlign(std::string_view value) {
  return Lookup(value,
                {{"left", 1},
                 {"right", 2},
                 {"center", 3},
                 {"top", 4},
                 {"texttop", 5},
                 {"middle", 6},
                 {"absmiddle", 7},
                 {"baseline", 8},
                 {"bottom", 9},
                 {"absbottom", 10}},
                0);
}

uint8_t ParseVAlign(std::string_view value) { return Lookup(value, {{"top", 0}, {"center", 1}, {"bottom", 2}}, 0); }

// The default here is 2, since 0 already stands for "fileopen"; an absent attribute must not look
// like it.
uint8_t ParseMediaStart(std::string_view value) { return Lookup(value, {{"fileopen", 0}, {"mouseover", 1}}, 2); }

uint8_t ParseTableSort(std::string_view value) {
  return Lookup(value, {{"normal", 1}, {"random", 2}, {"callback", 3}}, 0);
}

uint8_t ParseMacroType(std::string_view value) {
  return Lookup(value, {{"date", 1}, {"time", 2}, {"page", 3}, {"numpages", 4}, {"toctitle", 5}, {"searchtext", 6}}, 0);
}

uint8_t ParseInfoType(std::string_view value) {
  return Lookup(value, {{"host", 1}, {"path", 2}, {"name", 3}, {"size", 4}, {"date", 5}, {"time", 6}}, 0);
}

uint8_t ParseBgFit(std::string_view value) { return Lookup(value, {{"strech", 1}, {"tile", 2}, {"split", 3}}, 0); }

uint8_t ParseNumericCell(std::string_view value) { return Lookup(value, {{"num", 1}}, 0); }

uint8_t ParseSortByClick(std::string_view value) { return Lookup(value, {{"mouseclick", 1}}, 0); }

uint8_t ParseRowNrType(std::string_view value) { return Lookup(value, {{"alpha", 1}, {"roman", 2}}, 0); }

uint8_t ParseBorderStyle(std::string_view value) {
  return Lookup(value, {{"dash", 1}, {"dashdot", 2}, {"dblline", 3}}, 0);
}

uint8_t ParseInputType(std::string_view value) {
  return Lookup(value,
                {{"memo", 1},
                 {"password", 2},
                 {"checkbox", 3},
                 {"radio", 4},
                 {"button", 5},
                 {"submit", 6},
                 {"reset", 7},
                 {"hidden", 8}},
                0);
}

// A parsed 2500000 becomes 1000000 and -5 stays -5. Negative values pass, so callers that need a
// positive size must test for it.
int32_t ParseExtent(std::string_view value) { return std::clamp(ParseInt(value), -MaxExtent, MaxExtent); }
