#pragma once
// Windows-1252 text: the byte strings the books, keys and configuration files hold.
// Conversion to Unicode happens only at the user-interface and file-system boundary.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to
// the control characters of the same number, as Windows does.
char32_t Cp1252ToUnicode(unsigned char c);
// -1 when the code point has no Windows-1252 byte.
int UnicodeToCp1252(char32_t cp);

std::string Cp1252ToUtf8(std::string_view text);
// Characters without a Windows-1252 byte, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);

// Case rules. "Ansi" routines follow the Windows-1252 letters (À-Þ, Š, Œ, Ž, Ÿ and their
// small forms; ß and µ have no other case); the plain ones fold ASCII letters only.
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);
// The table behind AnsiLowerChar, for loops that fold every byte they compare.
const std::array<unsigned char, 256>& AnsiLowerTable();
inline char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Byte order of the case-folded (lower-case) texts: <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Whether the text begins with one of the prefixes, ignoring ASCII case.
bool StartsWithText(std::string_view text, std::initializer_list<std::string_view> prefixes);

// Blanks and control characters (everything up to ' ') removed at the ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// The non-empty fields between delimiters ("a//b/" gives "a", "b").
std::vector<std::string> SplitSkippingEmpty(std::string_view text, char delimiter);
// The same with any of several delimiters ("\r\n" gives the non-empty lines).
std::vector<std::string> SplitSkippingEmpty(std::string_view text, std::string_view delimiters);

// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigit(char c);

// Every occurrence of what, from left to right; the inserted text is not searched again.
// An empty what changes nothing.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with);

// The text with the line ends of this system: each CR LF pair and each lone CR a LF.
std::string WithLineFeeds(std::string_view text);

}  // namespace plat
