/*
 * Turns the text typed into a search field into query text by way of the field's template.
 * ExpandQueryFields cuts the text tokens out of the template and leaves numbered markers,
 * TQueryFieldExpander rewrites the tokens in place as index:term pairs, and the results then
 * replace the markers. A token's position in the vector is its only link to its marker, so the
 * order must not change in between.
 */
#include "library/search/queryfields.h"

#include <algorithm>
#include <array>

#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::Trim;

namespace {

constexpr std::array<const char*, 4> kOperatorWords = {"UND", "ODER", "NICHT", "NAHE"};
constexpr char kIdxKey[] = "#idxkey#";
constexpr size_t kIdxKeyLength = sizeof(kIdxKey) - 1;

bool IsTokenDelimiter(char c) { return c == ' ' || c == '(' || c == ')' || c == '+'; }

// The comparison may be case-sensitive because CutIntoLines writes a recognised operator in the
// spelling of kOperatorWords, however it was typed.
bool IsOperatorOrBracket(const std::string& line) {
  if (line == "(" || line == ")") return true;
  return std::any_of(kOperatorWords.begin(), kOperatorWords.end(), [&](const char* w) { return line == w; });
}

// The typed text cut into terms, operator words and brackets. The blank after an operator
// word is left in place, so that it can enclose a following one.
std::vector<std::string> CutIntoLines(const std::string& text, bool keyField) {
  std::string marked;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '(' || c == ')') {
      marked += '\r';
      marked += c;
      marked += '\r';
      ++i;
      continue;
    }
    if (c == ' ') {
      const char* found = nullptr;
      for (const char* word : kOperatorWords) {
        const size_t length = std::char_traits<char>::length(word);
        // An operator counts only with a blank on both sides, so one at the very start or end of
        // the text stays a term. "haus und hof" becomes the lines "haus", "UND" and " hof".
        if (i + 1 + length < text.size() && text[i + 1 + length] == ' ' &&
            AnsiSameText(std::string_view(text).substr(i + 1, length), word)) {
          found = word;
          break;
        }
      }
      if (found) {
        marked += '\r';
        marked += found;
        marked += '\r';
        i += 1 + std::char_traits<char>::length(found);
        continue;
      }
    }
    // In key fields a register reference starts a line of its own, even when no blank precedes it.
    if (keyField && text.compare(i, kIdxKeyLength, kIdxKey) == 0) {
      marked += '\r';
      marked += kIdxKey;
      i += kIdxKeyLength;
      continue;
    }
    marked += c;
    ++i;
  }
  return TextLines(marked);
}

bool AllDigits(const std::string& text) {
  // Nine digits at most keep std::stoul within range, so it cannot throw on a marker.
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsWordIndexField(const std::string& field) {
  const std::string lower = AnsiLowerCase(field);
  if (lower == "qlidx" || lower == "volltext") return true;
  // Without settings or a book set only the two fixed names count as word indexes.
  const TBookSet* books = GlobalTools && GlobalTools->FBookSet ? GlobalTools->FBookSet.get() : nullptr;
  return books && books->GetIndexType(field) == 3;
}

TQueryFieldExpander::TQueryFieldExpander(std::string text, const TQueryFieldSwitches& switches)
    : FText(std::move(text)), FSwitches(switches) {}

void TQueryFieldExpander::ExpandFieldList(std::vector<std::string>& tokens) const {
  for (std::string& token : tokens) {
    std::string field = FSwitches.TitleField ? "title" : "qlidx";
    std::string rest = token;
    // Only the first colon separates the index name; a later one stays in the rest and can become
    // part of the term prefix.
    if (const size_t colon = token.find(':'); colon != std::string::npos) {
      field = token.substr(0, colon);
      rest = token.substr(colon + 1);
    }
    token = IsWordIndexField(field) ? ExpandWordField(field, rest) : ExpandKeyField(field, rest);
  }
}

std::string TQueryFieldExpander::ExpandWordField(const std::string& field, const std::string& token) const {
  return Expand(field, token, true);
}

std::string TQueryFieldExpander::ExpandKeyField(const std::string& field, const std::string& token) const {
  return Expand(field, token, false);
}

std::string TQueryFieldExpander::Expand(const std::string& field, const std::string& token, bool wordField) const {
  std::vector<std::string> lines = CutIntoLines(FText, !wordField);
  if (wordField && FSwitches.Phonetic && GlobalTools && token.find("%PHON") != std::string::npos) {
    for (std::string& line : lines) {
      // Operators and brackets are left out, since a phonetic code in their place would no longer
      // join or group the terms.
      if (!IsOperatorOrBracket(line)) line = GlobalTools->PhoneticText(line);
    }
  }

  const size_t percent = token.find('%');
  // Template text before the placeholder is put in front of every term: "A-%TEXT%" with "12" typed
  // searches "A-12".
  const std::string prefix = percent != std::string::npos && percent > 0 ? token.substr(0, percent) : std::string();
  const bool bothSides = FSwitches.Fragment || token == "%PHONETICDOUBLETEXT%";
  std::string output;
  bool previousWasTerm = false;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (IsOperatorOrBracket(line)) {
      output += " " + line + " ";
      previousWasTerm = false;
      continue;
    }
    std::string term = Trim(prefix + line);
    // Typed quotes go first, so that the only ones left are the pair added below around a term
    // with blanks. Wildcards are added before that pair and so stand inside it: rotes haus becomes
    // "rotes haus*".
    term.erase(std::remove(term.begin(), term.end(), '"'), term.end());
    // A register reference names its entry exactly.
    if (term.compare(0, kIdxKeyLength, kIdxKey) != 0) {
      if (bothSides) {
        term = "*" + term + "*";
      } else if (FSwitches.RightTruncation) {
        term += "*";
      }
      if (term.find(' ') != std::string::npos) term = "\"" + term + "\"";
    }
    // Terms with no operator between them, such as two register references in a row, are
    // alternatives.
    if (previousWasTerm && !output.empty()) output = Trim(output) + " ODER ";
    output = Trim(output) + " " + field + ":" + term + " ";
    previousWasTerm = true;
  }

  // The brackets keep the expansion together where the template joins it to other terms, because
  // the query is evaluated strictly from left to right.
  if (lines.size() >= 2) return "(" + Trim(output) + ")";
  if (lines.empty()) return field + ":";
  return output;
}

void ExpandQueryFields(const std::string& fieldTemplate, const std::string& text, bool titleField, bool phonetic,
                       bool rightTruncation, bool fragment, bool useEmptyFields, std::string& query) {
  // Cleared before the inputs are read, so query must not be the same object as fieldTemplate or
  // text.
  query.clear();
  std::string result = fieldTemplate;
  result.erase(std::remove(result.begin(), result.end(), '\''), result.end());
  if (text.empty() && !(useEmptyFields && !result.empty())) return;

  // Each text token gives way to "%n%"; neither the marker nor its neighbours can form a
  // new "TEXT%", so the loop ends.
  std::vector<std::string> tokens;
  // Searching for the tail "TEXT%" finds "%TEXT%" and "%PHONETICTEXT%" alike. "(titel:%TEXT% UND
  // %PHONETICTEXT%)" becomes "(%0% UND %1%)", with the index name kept in token 0.
  for (size_t at = result.find("TEXT%"); at != std::string::npos; at = result.find("TEXT%")) {
    size_t start = at;
    while (start > 0 && !IsTokenDelimiter(result[start - 1])) --start;
    size_t end = at + 4;
    while (end < result.size() && !IsTokenDelimiter(result[end])) ++end;
    tokens.push_back(Trim(std::string_view(result).substr(start, end - start)));
    result.replace(start, end - start, "%" + std::to_string(tokens.size() - 1) + "%");
  }

  TQueryFieldExpander expander(text, {titleField, phonetic, rightTruncation, fragment, useEmptyFields});
  expander.ExpandFieldList(tokens);

  // The search goes on after each insertion, so a "%" typed by the reader stays as it is.
  size_t open = result.find('%');
  while (open != std::string::npos) {
    const size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string inner = result.substr(open + 1, close - open - 1);
    std::string expansion;
    if (AllDigits(inner)) {
      const size_t number = std::stoul(inner);
      if (number < tokens.size()) expansion = tokens[number];
    }
    // A pair of percent signs around anything but a valid token number is removed together with
    // its content.
    result.replace(open, close - open + 1, expansion);
    open = result.find('%', open + expansion.size());
  }
  query = std::move(result);
}
