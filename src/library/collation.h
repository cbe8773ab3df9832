#pragma once
// The key order of sorted-line files. The writer sorts and the readers bisect with these
// functions, so both must agree on every machine: the order is fixed here and never taken
// from the system's locale, whose collation differs between machines and would leave
// entries of a book written elsewhere unreachable.

#include <array>
#include <cstdint>
#include <string_view>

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
