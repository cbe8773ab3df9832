#pragma once
// Word separators and replace rules, both from the rule file "KeyWordWrap.cfg":
// [CharWrap] adds separators to the one word-separator table, [Replace] holds the regular
// expressions that rewrite search text. The publishing tool cut the books' index words with
// the same rules, so the reader must cut and rewrite exactly as it did.
// Texts are Windows-1252 bytes. The [Wrap] section belongs to the QLX reader; a [Merge]
// section, which no reader defines, is not read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TStringList;

inline constexpr char WordWrapFileName[] = "KeyWordWrap.cfg";

// --- Word-separator table ------------------------------------------------------------------

// Entry c holds c (the character belongs to words) or 32 (it separates words); entry 0 is
// unused and holds 0. Written only while the program starts (and by tests), read anywhere.
const std::array<unsigned char, 256>& CharWrapTable();
inline unsigned char CharWrap(unsigned char c) { return CharWrapTable()[c]; }

// The default table: blanks for 1-13, space, '"', '(', ')', ':', ';', '=', '?', '[', ']'
// and '|'. The table starts so; tests call this to begin afresh.
void InitCharWrapTable();
// Applies the [CharWrap] section of the text, or of the file when the text is empty: each
// line "c" or "c=1" makes its first character a separator. Without lines (no section, no
// file) every character but digits, ASCII letters and '_' becomes a separator.
void LoadCharWrapTable(const std::string& fileName, const std::string& text);

// --- Replace rules ---------------------------------------------------------------------------

// Limits that keep a bad rule from stalling the reader: longer texts are left as they are
// (logged), a rule whose result would grow beyond the text limit is skipped (logged), and a
// match that needs more steps or deeper backtracking stops with a logged error.
inline constexpr size_t kMaxReplaceText = 256 * 1024;
inline constexpr size_t kMaxReplacePattern = 4096;
inline constexpr uint32_t kReplaceMatchLimit = 200000;
inline constexpr uint32_t kReplaceDepthLimit = 20000;

// Fills the list (when given) with the [Replace] lines "pattern=replacement" of the text,
// or of the file when the text is empty, in file order; the old lines go.
void LoadReplaceRules(TStringList* list, const std::string& fileName, const std::string& text);

// Applies the rules one after the other, each replacing every match of its pattern (the part
// of the line before the first "=") by its replacement (the rest). A blank text is returned
// as it is. The dialect: Perl-like expressions matched byte by byte, "." matching any byte,
// "$" only at the end, case-sensitive unless "(?i)" asks otherwise (then Windows-1252
// letters fold too; \w, \d and the classes stay ASCII); in the replacement "$n", "${n}" and "$&" insert groups (0 is
// the whole match; an unset group inserts nothing) and "\" takes the next character literally. A pattern that does not
// compile (logged once) or a rule that fails leaves the text as the rule found it.
std::string ApplyReplaceRules(const TStringList& rules, const std::string& text);
