#pragma once
// Sorted-line files: lines of an eight-digit hex value and a key, each ended by one LF or CR
// byte, in ascending key order (CompareSortedKeys). The file index, the alternate indexes,
// word indexes, media lists and the link index of the structure database are all looked up
// by bisection over byte offsets, without loading them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/bookfiles/bytesource.h"

// How the lookup reads a line: the part compared, the comparison and the value collected.
struct TSortedLineRules {
  // The key of a line as the comparison sees it.
  std::function<std::string_view(std::string_view line)> lineKey;
  // <0 when the line's key sorts before the sought key, 0 when it matches.
  std::function<int(std::string_view lineKey, std::string_view key)> compare;
  std::function<std::string(std::string_view line)> lineValue;
};

// Value = the first eight characters, key = the rest, compared with CompareSortedKeys.
const TSortedLineRules& HexLineRules();

// Lines longer than this are compared by their first part only.
constexpr int64_t kMaxSortedLineText = 64 * 1024;
// A line longer than this makes the file damaged: the lookup finds nothing and says so
// once per file. Index lines are file names and words, far below it.
constexpr int64_t kMaxSortedLine = 1024 * 1024;

// The values of every line whose key matches, each line once: first the matches at and
// before the line the bisection lands on, nearest first, then the later ones in file order.
// Empty when the key is absent, the file is shorter than two bytes, cannot be read or is
// damaged. A lookup reads about log2(size) lines.
// Each call keeps its own state, so calls may run on several threads over one file.
std::vector<std::string> FindKey(const TByteSource& file, std::string_view key,
                                 const TSortedLineRules& rules = HexLineRules());
