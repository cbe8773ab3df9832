#pragma once
// The lines of a register file and what the register pane, the search box, the key list and
// the word picker read from them: the sixteen hex characters (offset and count of the
// entry's places), the sort word, the caption and the anchor; level marks (character 254),
// the index-key tokens of the query language, umlaut folding and grouped numbers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/stringlist.h"

// Character 254 separates the levels of a caption ("Parent" þ "Child").
inline constexpr char kLevelMark = '\xFE';

struct TRegisterLine {
  std::string hex;       // the first sixteen characters as they are
  std::string sortWord;  // empty when the line has none
  std::string caption;   // trimmed, entities decoded
  std::string anchor;    // empty when the line has none
};

// hex16 [sort word TAB] caption [TAB anchor]. A line without TAB is all caption.
TRegisterLine SplitRegisterLine(std::string_view line);
// 1 when the offset reads -1 (a single place held in the count field), else the count.
int32_t RegisterHitCount(std::string_view line);
// One place: prefix ("<book key>\<register file>") + "$" + hex16 [+ "#" anchor].
std::string RegisterLocation(const std::string& prefix, std::string_view line);

// The display word of the search box and the key list: the line's caption (trimmed and
// decoded); it may hold levels.
std::string DisplayWord(std::string_view line);
// Drops `skip` levels (everything through a level mark, that many times), then cuts at the
// next mark; skip < 0 keeps the whole word.
std::string WordLevel(const std::string& word, int32_t skip);
// "#idxkey#" + the line up to and including its first TAB + the part after its last TAB + "##".
std::string SearchBoxToken(std::string_view line);
// The key list's token: the same with every blank removed; empty for an empty line.
std::string MakeIndexKeyToken(std::string_view line);

// Ä Ö Ü ä ö ü ß become A O U a o u s, one for one, when flag is set.
std::string FoldUmlauts(bool flag, std::string text);
// Compares "1-2-10" part by part as integers; a missing part of b counts 0.
int32_t CompareGroupedNumbers(const std::string& a, const std::string& b);

// The virtual list's header lines for the levels of its captions and the merge of runs of
// equal captions (the places of a removed line go to the object of the line kept, a string
// list of hex16 ["#" anchor]). True when any caption has a level mark.
bool ExpandRegisterLevels(TStringList& lines);
// The merged places of a virtual-list line, or null.
const TStringList* MergedPlaces(const TStringList& lines, int index);
