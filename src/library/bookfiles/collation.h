#pragma once
// The key order of sorted-line files. The writer sorts and the readers bisect with these
// functions, so both must agree on every machine: the order is fixed here and never taken
// from the system's locale, whose collation differs between machines and would leave
// entries of a book written elsewhere unreachable.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The built-in character ranking: ranks 1 to 222 by byte value, 0 for bytes it does not list
// (0-31, '=' and 0xFF). Punctuation and symbols come first, then digits, then letters, each
// near its accented forms.
const std::array<uint16_t, 256>& BuiltInCharRanks();

// Orders the bytes as given (no case folding) by the ranking above; the few bytes it does
// not list are placed so that every byte has its own weight: control characters first,
// '=' after '<' and y-diaeresis after its capital. Equal only for equal byte strings; a
// string sorts before any longer string that begins with it. <0, 0 or >0.
int CollateBytes(std::string_view a, std::string_view b);

// The key comparison of sorted-line files: both keys lower-cased with the Windows-1252
// table (letters beyond ASCII included), then ordered as CollateBytes does. Keys that differ
// only in case are equal.
int CompareSortedKeys(std::string_view a, std::string_view b);

// The key order of the structure database's link index: ASCII letters lower-cased only
// (other letters keep their case), then ordered as CollateBytes does.
int CompareLinkKeys(std::string_view a, std::string_view b);

// The character collation of search indexes sorted by rank (a book's NST, the option
// NEWSEARCHTECH): a rank for every byte value, by default the built-in ranking above.
class TMultiCompareStructure {
 public:
  // Every byte at rank 0, which sorts below every rank a rank file uses (ranks start at 1),
  // the padding byte 0 included.
  TMultiCompareStructure() = default;
  // Rank lines "rank=c": the first byte of the value gets the rank. The value of a rank is
  // that of the first line with the same rank; a line without an integer rank or a value
  // is skipped; later lines overwrite earlier ranks of the same byte.
  void LoadRanks(const std::vector<std::string>& lines);
  // The first differing rank of the two strings, the shorter padded with byte 0, as a
  // signed 16-bit difference; 0 when every rank is equal.
  int16_t Compare(std::string_view a, std::string_view b) const;
  uint16_t Rank(unsigned char c) const { return ranks_[c]; }

 private:
  std::array<uint16_t, 256> ranks_{};
};

// The built-in ranking as rank lines, rank 1 first.
std::vector<std::string> BuiltInRankLines();

// CollationCompare by the loaded ranking, or by the built-in one while none is loaded: the
// order in which a book sorted by rank is written, as the program compares it once it has
// loaded its ranking at start.
int RankCompare(std::string_view a, std::string_view b);

// The one ranking of the program; null when loading failed.
extern TMultiCompareStructure* GlobalCharRanking;

// Builds GlobalCharRanking from "CharRank.cfg" in the program folder, or from the built-in
// lines when that file is missing (logged as an error). A file that is there but cannot be
// read is logged ("CharRanking file (...) Exception:") and leaves GlobalCharRanking as it
// was, null at start: the searches then compare as ANSI does.
void LoadCharRanking();
// The same from the native folder of another program (a tool that reads a publication).
void LoadCharRankingFrom(const std::string& folder);
// At program end.
void FreeCharRanking();

// The comparison of the searches: ranks of both strings with ASCII letters upper-cased;
// without a ranking the case-insensitive ANSI comparison.
int CollationCompare(std::string_view a, std::string_view b);
