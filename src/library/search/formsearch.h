#pragma once
// Word search over texts the reader stored himself: the values of filled-in forms and the
// words of outside files (the dynamic-document index). Neither has an index file, so the
// query's words are matched against the stored values one by one and the per-word truth
// values combined by the operator words, left to right. Texts are Windows-1252.

#include <string>
#include <string_view>
#include <vector>

// The operator words of the current language.
struct TStoredSearchWords {
  std::string And = "UND";
  std::string Or = "ODER";
  std::string Not = "NICHT";
  std::string Near = "NAHE";
  bool IsOperator(std::string_view word) const { return word == And || word == Or || word == Not || word == Near; }
};
// From the language texts "b_VTS_UND", "b_VTS_ODER", "b_VTS_NICHT", "b_VTS_NAHE".
TStoredSearchWords CurrentStoredSearchWords();

enum class TStoredKind { Forms, DynDocs };

// The query's words: brackets made words of their own (forms also lose "[" and "]" and take
// "," for a blank), split at blanks; the first field word ("name:term") goes, together with
// the operator words and brackets that stand next to it.
std::vector<std::string> PrepareStoredQuery(const std::string& query, TStoredKind kind,
                                            const TStoredSearchWords& operators);

// Whether the stored values (form items "name=value", or index words) satisfy the words.
// A word matches a value (lower-cased, cut after its first "=") that equals it or holds it
// as a blank-separated word; a word with a wildcard matches nothing. Plain words before the
// first operator word count when any of them matches; UND and NAHE need both neighbours,
// ODER either; NICHT negates the next word (between two words it joins them like UND).
// Brackets group.
bool MatchStoredValues(const std::vector<std::string>& words, const std::vector<std::string>& values,
                       const TStoredSearchWords& operators, std::string_view wildcards);

// The order of the words of the dynamic-document index: each word cut at a TAB (a leading
// TAB dropped), compared upper-cased; words holding 0xFE piece by piece.
int CompareIndexWords(std::string_view a, std::string_view b);

// The distinct words of an outside file's text as the index keeps them: quotes, "&quot;",
// TAB, CR and LF are blanks, the text is lower-cased and split at blanks, punctuation at
// either end of a word is dropped; ordered by CompareIndexWords.
std::vector<std::string> IndexWordsOfText(const std::string& text);
