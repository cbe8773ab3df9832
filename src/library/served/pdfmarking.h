#pragma once
// The highlight file that the PDF view loads through the PDF open parameter "xml=": the
// places of the search words, taken from the word-position file that a book ships beside a
// PDF ("<name>_7q7idxWords.idc"). Runs on the local server's request threads and uses
// nothing but its arguments. Texts are Windows-1252 bytes.

#include <cstddef>
#include <string>

// Fills highlight (emptied first) with the framing lines and one location line
// "<loc pg=<page> pos=<position> len=1>" per line of the word-position file whose first
// field matches a word (one word a line; grouped by word in word-list order, lines in
// file order). Lines end in CR LF. A matching line with fewer than three fields, and an
// empty word, give nothing.
void WritePdfHighlights(const std::string& words, const std::string& positionLines, std::string& highlight);

// The search words ("^" between them) as the query of a served address: every byte but
// ASCII letters, digits and "-._~" written as "%" and two upper-case hexadecimal digits,
// so that a word holding "#", "&" or "?" cannot end the address or add open parameters.
std::string EncodeHitWordsQuery(const std::string& hitWords);

// The word list (one word a line, CR between) from the query of a request: "%" escapes
// decoded ("+" stays), then every "^" a line break. A word is kept once (compared without
// surrounding blanks and without regard to case), and only the first kMostHitWords words.
inline constexpr size_t kMostHitWords = 64;
std::string HitWordsFromQuery(const std::string& query);
