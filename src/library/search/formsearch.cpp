#include "library/search/formsearch.h"

#include <algorithm>

#include "core/language.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperCase;
using plat::ReplaceAll;
using plat::SplitSkippingEmpty;

namespace {

std::string LanguageText(const char* key, const char* fallback) {
  return GlobalTools && GlobalTools->FLanguage ? GlobalTools->FLanguage->GetText(key, fallback) : std::string(fallback);
}

bool IsBracket(std::string_view word) { return word == "(" || word == ")"; }

// The value as a word is compared with it.
std::string ComparedValue(std::string_view value) {
  const size_t eq = value.find('=');
  return AnsiLowerCase(eq == std::string_view::npos ? value : value.substr(eq + 1));
}

bool ValueHoldsWord(std::string_view v, std::string_view w) {
  if (v.size() < w.size()) return false;
  if (v == w) return true;
  if (v.substr(0, w.size()) == w && v[w.size()] == ' ') return true;
  if (v.substr(v.size() - w.size()) == w && v[v.size() - w.size() - 1] == ' ') return true;
  for (size_t at = v.find(w, 1); at != std::string_view::npos && at + w.size() < v.size(); at = v.find(w, at + 1))
    if (v[at - 1] == ' ' && v[at + w.size()] == ' ') return true;
  return false;
}

// One item of the combination: a word's or a group's truth value, or an operator.
struct TItem {
  enum Kind { Operand, And, Or, Not } kind = Operand;
  bool value = false;
};

class TCombiner {
 public:
  TCombiner(const std::vector<std::string>& words, const std::vector<bool>& truth, const TStoredSearchWords& ops)
      : words_(words), truth_(truth), ops_(ops) {}

  bool Evaluate() {
    size_t pos = 0;
    return Group(pos, 0);
  }

 private:
  // The items up to the bracket that closes the group (a stray ")" at the top is passed over).
  bool Group(size_t& pos, int depth) {
    std::vector<TItem> items;
    while (pos < words_.size()) {
      const std::string& word = words_[pos];
      if (word == ")") {
        ++pos;
        if (depth > 0) break;
        continue;
      }
      if (word == "(") {
        ++pos;
        // Deep nesting cannot come from a typed query; it only costs stack.
        const bool value = depth < 64 ? Group(pos, depth + 1) : false;
        items.push_back({TItem::Operand, value});
        continue;
      }
      if (word == ops_.And || word == ops_.Near)
        items.push_back({TItem::And, false});
      else if (word == ops_.Or)
        items.push_back({TItem::Or, false});
      else if (word == ops_.Not)
        items.push_back({TItem::Not, false});
      else
        items.push_back({TItem::Operand, truth_[pos]});
      ++pos;
    }
    return Combine(ResolveNot(items));
  }

  // NICHT negates the next operand; standing after an operand it also joins like UND. The
  // other operator words end a pending negation; of two operators in a row the later counts.
  static std::vector<TItem> ResolveNot(const std::vector<TItem>& items) {
    std::vector<TItem> out;
    bool negate = false;
    for (const TItem& item : items) {
      switch (item.kind) {
        case TItem::Not:
          if (!out.empty() && out.back().kind == TItem::Operand && !negate) out.push_back({TItem::And, false});
          negate = !negate;
          break;
        case TItem::Operand:
          out.push_back({TItem::Operand, item.value != negate});
          negate = false;
          break;
        default:
          negate = false;
          if (!out.empty() && out.back().kind != TItem::Operand)
            out.back() = item;
          else
            out.push_back(item);
      }
    }
    return out;
  }

  // Left to right without precedence: plain words before the first operator are or-ed; an
  // operator combines its two neighbours and hands the result on as its right neighbour's
  // value. An operator at the end has no right neighbour and is passed over.
  static bool Combine(std::vector<TItem> items) {
    if (items.empty()) return false;
    bool result = items[0].value;
    bool operatorMet = false;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == TItem::Operand) {
        if (!operatorMet) result = result || items[i].value;
        continue;
      }
      if (i + 1 == items.size()) break;
      operatorMet = true;
      const bool left = i > 0 && items[i - 1].value;
      const bool right = items[i + 1].value;
      result = items[i].kind == TItem::And ? left && right : left || right;
      items[i + 1].value = result;
    }
    return result;
  }

  const std::vector<std::string>& words_;
  const std::vector<bool>& truth_;
  const TStoredSearchWords& ops_;
};

std::string CutAtTab(std::string_view word) {
  if (!word.empty() && word[0] == '\t') word.remove_prefix(1);
  return std::string(word.substr(0, word.find('\t')));
}

bool IsWordPunctuation(unsigned char c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '(' || c == ')' || c == '[' ||
         c == ']' || c == '{' || c == '}' || c == '<' || c == '>' || c == '\'' || c == '"' || c == 0x84 || c == 0x91 ||
         c == 0x92 || c == 0x93 || c == 0x94 || c == 0xAB || c == 0xBB;
}

}  // namespace

TStoredSearchWords CurrentStoredSearchWords() {
  TStoredSearchWords words;
  words.And = LanguageText("b_VTS_UND", "UND");
  words.Or = LanguageText("b_VTS_ODER", "ODER");
  words.Not = LanguageText("b_VTS_NICHT", "NICHT");
  words.Near = LanguageText("b_VTS_NAHE", "NAHE");
  return words;
}

std::vector<std::string> PrepareStoredQuery(const std::string& query, TStoredKind kind,
                                            const TStoredSearchWords& operators) {
  std::string text = query;
  ReplaceAll(text, "(", " ( ");
  ReplaceAll(text, ")", " ) ");
  if (kind == TStoredKind::Forms) {
    std::erase(text, '[');
    std::erase(text, ']');
    std::replace(text.begin(), text.end(), ',', ' ');
  }
  std::vector<std::string> words = SplitSkippingEmpty(text, ' ');
  // The full text is what these collections hold: a word of its field (every word of a
  // form's query in a set searched by rank) is their word, not a search of another index.
  for (std::string& word : words)
    if (word.size() > 6 && AnsiLowerCase(word.substr(0, 6)) == "qlidx:") word.erase(0, 6);

  auto field =
      std::find_if(words.begin(), words.end(), [](const std::string& w) { return w.find(':') != std::string::npos; });
  if (field == words.end()) return words;
  auto joins = [&](const std::string& w) { return operators.IsOperator(w) || IsBracket(w); };
  auto after = field + 1;
  while (after != words.end() && joins(*after)) ++after;
  auto before = field;
  while (before != words.begin() && joins(*(before - 1))) --before;
  words.erase(before, after);
  return words;
}

bool MatchStoredValues(const std::vector<std::string>& words, const std::vector<std::string>& values,
                       const TStoredSearchWords& operators, std::string_view wildcards) {
  std::vector<std::string> compared;
  compared.reserve(values.size());
  for (const std::string& value : values) compared.push_back(ComparedValue(value));

  std::vector<bool> truth(words.size(), false);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || operators.IsOperator(word) || IsBracket(word)) continue;
    if (word.find_first_of(wildcards) != std::string::npos) continue;
    const std::string w = AnsiLowerCase(word);
    truth[i] =
        std::any_of(compared.begin(), compared.end(), [&](const std::string& v) { return ValueHoldsWord(v, w); });
  }
  return TCombiner(words, truth, operators).Evaluate();
}

int CompareIndexWords(std::string_view a, std::string_view b) {
  // Pieces are cut before upper-casing: 0xFE is a letter whose capital is 0xDE.
  const std::string left = CutAtTab(a);
  const std::string right = CutAtTab(b);
  std::string_view l(left), r(right);
  while (true) {
    const size_t lc = l.find('\xFE'), rc = r.find('\xFE');
    if (const int c = CollateBytes(AnsiUpperCase(l.substr(0, lc)), AnsiUpperCase(r.substr(0, rc)))) return c;
    if (lc == std::string_view::npos || rc == std::string_view::npos) {
      if (lc == rc) return 0;
      return lc == std::string_view::npos ? -1 : 1;
    }
    l.remove_prefix(lc + 1);
    r.remove_prefix(rc + 1);
  }
}

std::vector<std::string> IndexWordsOfText(const std::string& text) {
  std::string cleaned = text;
  ReplaceAll(cleaned, "&quot;", " ");
  for (char& c : cleaned)
    if (c == '"' || c == '\t' || c == '\r' || c == '\n') c = ' ';
  std::vector<std::string> words;
  for (std::string& word : SplitSkippingEmpty(AnsiLowerCase(cleaned), ' ')) {
    // Plain text puts commas and full stops right after words; a word search never
    // finds "haus," by haus.
    size_t start = 0, end = word.size();
    while (start < end && IsWordPunctuation(static_cast<unsigned char>(word[start]))) ++start;
    while (end > start && IsWordPunctuation(static_cast<unsigned char>(word[end - 1]))) --end;
    if (end > start) words.push_back(word.substr(start, end - start));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return CompareIndexWords(a, b) < 0; });
  return words;
}
