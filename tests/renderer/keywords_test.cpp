/*
 * Runs tables of parser, input text and expected code through the keyword parsers. The first table
 * holds accepted spellings, the second holds inputs that must give the parser's default. Each row
 * carries its own function pointer, so one loop can serve parsers for unrelated attributes.
 * EXPECT_EQ lets the loop go on after a mismatch, so a single run reports all wrong rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "renderer/keywords.h"

namespace {

struct ParserCase {
  // A plain function pointer: a parser fits in the tables only if it takes a string_view and
  // returns a uint8_t.
  uint8_t (*parse)(std::string_view);
  const char* name;
  // The string is owned by the row, so the view made from it for the call stays valid while the
  // parser reads it.
  std::string value;
  uint8_t code;
};

}  // namespace

TEST(KeywordParsers, EveryKeywordGivesItsCode) {
  // Codes belong to one parser and can't be shared: "center" is 2 for ParseAlign, 3 for
  // ParseImageAlign and 1 for ParseVAlign. ParseAlign gives "justified" the same 0 as "left".
  const ParserCase cases[] = {
      {ParseAlign, "align", "left", 0},
      {ParseAlign, "align", "right", 1},
      {ParseAlign, "align", "center", 2},
      {ParseAlign, "align", "justified", 0},
      {ParseImageAlign, "image", "left", 1},
      {ParseImageAlign, "image", "right", 2},
      {ParseImageAlign, "image", "center", 3},
      {ParseImageAlign, "image", "top", 4},
      {ParseImageAlign, "image", "texttop", 5},
      {ParseImageAlign, "image", "middle", 6},
      {ParseImageAlign, "image", "absmiddle", 7},
      {ParseImageAlign, "image", "baseline", 8},
      {ParseImageAlign, "image", "bottom", 9},
      {ParseImageAlign, "image", "absbottom", 10},
      {ParseVAlign, "valign", "top", 0},
      {ParseVAlign, "valign", "center", 1},
      {ParseVAlign, "valign", "bottom", 2},
      {ParseMediaStart, "start", "fileopen", 0},
      {ParseMediaStart, "start", "mouseover", 1},
      {ParseTableSort, "sort", "normal", 1},
      {ParseTableSort, "sort", "random", 2},
      {ParseTableSort, "sort", "callback", 3},
      {ParseMacroType, "macro", "date", 1},
      {ParseMacroType, "macro", "time", 2},
      {ParseMacroType, "macro", "page", 3},
      {ParseMacroType, "macro", "numpages", 4},
      {ParseMacroType, "macro", "toctitle", 5},
      {ParseMacroType, "macro", "searchtext", 6},
      {ParseInfoType, "info", "host", 1},
      {ParseInfoType, "info", "path", 2},
      {ParseInfoType, "info", "name", 3},
      {ParseInfoType, "info", "size", 4},
      {ParseInfoType, "info", "date", 5},
      {ParseInfoType, "info", "time", 6},
      {ParseBgFit, "bgfit", "strech", 1},
      {ParseBgFit, "bgfit", "tile", 2},
      {ParseBgFit, "bgfit", "split", 3},
      {ParseNumericCell, "num", "num", 1},
      {ParseSortByClick, "click", "mouseclick", 1},
      {ParseRowNrType, "rownr", "alpha", 1},
      {ParseRowNrType, "rownr", "roman", 2},
      {ParseBorderStyle, "border", "dash", 1},
      {ParseBorderStyle, "border", "dashdot", 2},
      {ParseBorderStyle, "border", "dblline", 3},
      {ParseInputType, "input", "memo", 1},
      {ParseInputType, "input", "password", 2},
      {ParseInputType, "input", "checkbox", 3},
      {ParseInputType, "input", "radio", 4},
      {ParseInputType, "input", "button", 5},
      {ParseInputType, "input", "submit", 6},
      {ParseInputType, "input", "reset", 7},
      {ParseInputType, "input", "hidden", 8},
  };
  // The quotes around the value make leading and trailing blanks, or an empty value, visible in a
  // failure message.
  for (const auto& c : cases) EXPECT_EQ(c.parse(c.value), c.code) << c.name << " '" << c.value << "'";
}

// The default is 0 except for ParseMediaStart, which gives 2 because 0 and 1 already stand for
// "fileopen" and "mouseover". Where 0 is also a keyword's code, as with "left" in ParseAlign, the
// result can't tell that keyword from an unknown one.
TEST(KeywordParsers, OnlyTheExactSpellingCountsAndAbsentGivesTheDefault) {
  // Case, surrounding blanks and the correctly spelt "stretch" are all "anything else".
  const ParserCase cases[] = {
      {ParseAlign, "align", "Center", 0},
      {ParseAlign, "align", "CENTER", 0},
      {ParseAlign, "align", " center", 0},
      {ParseAlign, "align", "center ", 0},
      {ParseAlign, "align", "", 0},
      {ParseImageAlign, "image", "Left", 0},
      {ParseImageAlign, "image", "", 0},
      {ParseVAlign, "valign", "middle", 0},
      {ParseMediaStart, "start", "", 2},
      {ParseMediaStart, "start", "FileOpen", 2},
      {ParseTableSort, "sort", "", 0},
      {ParseMacroType, "macro", "Date", 0},
      {ParseInfoType, "info", "", 0},
      {ParseBgFit, "bgfit", "stretch", 0},
      {ParseBgFit, "bgfit", "", 0},
      {ParseNumericCell, "num", "number", 0},
      {ParseSortByClick, "click", "click", 0},
      {ParseRowNrType, "rownr", "Roman", 0},
      {ParseBorderStyle, "border", "double", 0},
      {ParseBorderStyle, "border", "", 0},
      {ParseInputType, "input", "text", 0},
      {ParseInputType, "input", "Hidden", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.parse(c.value), c.code) << c.name << " '" << c.value << "'";
}
