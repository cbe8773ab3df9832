#pragma once
// The action words of layout commands ("func_print(TARGET:screen)") in resolver order:
// every word stands after the longer words that begin with it, so a text resolves to the
// longest word it begins with. Each word has a handler of the main window.

#include <array>
#include <string>
#include <string_view>

inline constexpr int LayoutActionCount = 88;

extern const std::array<std::string_view, LayoutActionCount> LayoutActionWords;

struct TResolvedAction {
  int Index = -1;    // in LayoutActionWords; -1 when no word matches
  std::string Word;  // empty when none
};

// The first word the text begins with, compared exactly (blanks before it, or a word in
// another case, match nothing).
TResolvedAction ResolveLayoutAction(std::string_view text);

// The parameter text: from after the first "(" to the last ")" after it, or to the end when
// none follows; empty without "(".
std::string ActionParameterText(std::string_view text);

// Whether the text holds the word as a whole: not followed by a letter, digit or "_", so
// "func_no" is found in "func_no(x)" but not in "func_notiz" or "func_notesearch".
bool ContainsActionWord(std::string_view text, std::string_view word);
