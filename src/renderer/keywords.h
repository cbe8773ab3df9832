#pragma once
// Attribute keywords turned into small codes once, in the init pass. Values compare
// exactly: case matters, blanks are not trimmed; an absent attribute reads as "" and gives
// the default code.

#include <cstdint>
#include <string_view>

// ALIGN of blocks, SPAN, HR, LIST, TABLE, TD, bridge parts: "left" 0, "right" 1,
// "center" 2; anything else (also "justified") 0.
uint8_t ParseAlign(std::string_view value);
// ALIGN of IMAGE: "left" 1 ... "absbottom" 10; else 0.
uint8_t ParseImageAlign(std::string_view value);
// VALIGN of a cell: "top" 0, "center" 1, "bottom" 2; else 0.
uint8_t ParseVAlign(std::string_view value);
// START of a media picture: "fileopen" 0, "mouseover" 1; else 2.
uint8_t ParseMediaStart(std::string_view value);
// ROWSORT of TABLE: "normal" 1, "random" 2, "callback" 3; else 0.
uint8_t ParseTableSort(std::string_view value);
// FUNCTION of MACRO: "date" 1, "time" 2, "page" 3, "numpages" 4, "toctitle" 5, "searchtext" 6.
uint8_t ParseMacroType(std::string_view value);
// TYPE of FILEINFO: "host" 1, "path" 2, "name" 3, "size" 4, "date" 5, "time" 6.
uint8_t ParseInfoType(std::string_view value);
// BGFIT: "strech" 1 (spelt so in the markup), "tile" 2, "split" 3; else 0 (drawn once).
uint8_t ParseBgFit(std::string_view value);
// TYPE of a cell: "num" 1.
uint8_t ParseNumericCell(std::string_view value);
// ROWSORT of a cell: "mouseclick" 1.
uint8_t ParseSortByClick(std::string_view value);
// TYPE of ROWNR: "alpha" 1, "roman" 2.
uint8_t ParseRowNrType(std::string_view value);
// The four *-BORDER-STYLE attributes: "dash" 1, "dashdot" 2, "dblline" 3.
uint8_t ParseBorderStyle(std::string_view value);
// TYPE of INPUT: "memo" 1, "password" 2, "checkbox" 3, "radio" 4, "button" 5, "submit" 6,
// "reset" 7, "hidden" 8; else 0 (a one-line field).
uint8_t ParseInputType(std::string_view value);

// The farthest a size, offset, span or percent attribute reaches either way; a value
// beyond it lays out as this far, so the sums and products of a layout stay in 32 bits.
inline constexpr int32_t MaxExtent = 1000000;
// The number an attribute gives (as ParseInt reads it), held within +-MaxExtent.
int32_t ParseExtent(std::string_view value);

// Codes consumers test by name.
inline constexpr uint8_t alLeft = 0;
inline constexpr uint8_t alRight = 1;
inline constexpr uint8_t alCenter = 2;
inline constexpr uint8_t alJustify = 3;
inline constexpr uint8_t bsDoubleLine = 3;
