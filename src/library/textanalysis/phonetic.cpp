/*
 * Turns words into phonetic codes and files words under their code, so that words sounding alike
 * are found together. GetCode uses RuleCode when a rule table is loaded, and BuiltInCode without
 * one or when the table throws; both finish in PostProcessCode, which folds repeated codes.
 * AddWord and FindSimilar both take GetCode's result as the key of the word index. SetRules
 * therefore belongs before the first AddWord: words already filed stay under the code of the
 * earlier rules.
 */
#include "library/textanalysis/phonetic.h"

#include <algorithm>
#include <exception>

#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::Trim;

namespace {

// "*" and the two highest codes are wildcard and placeholder bytes of the index keys: they
// pass through coding untouched.
bool IsKeptMark(unsigned char c) { return c == '*' || c == 254 || c == 255; }

// The word list of one code; the same word added twice stands in it once.
std::shared_ptr<TStringList> NewWordList() {
  auto list = std::make_shared<TStringList>();
  list->SetSorted(true);
  list->SetDuplicates(dupIgnore);
  return list;
}

}  // namespace

bool IsPhoneticVowel(unsigned char c) {
  static constexpr std::string_view kVowels =
      "aeiou\xE4\xF6\xFC\xE0\xE1\xE2\xE3\xE5\xE6\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF2\xF3\xF4\xF5\xF8\xF9\xFA\xFB";
  // Expects a lower-case byte. 0, which BuiltInCode uses for "past the end", is no vowel.
  return c != 0 && kVowels.find(static_cast<char>(c)) != std::string_view::npos;
}

// --- TStrMapper ------------------------------------------------------------------------------

TStrMapper::TStrMapper(std::string_view ruleText) {
  names_.SetSorted(true);
  names_.SetDuplicates(dupIgnore);
  TStringList lines;
  lines.SetText(ruleText);
  for (const std::string& line : lines) {
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    std::string name = line.substr(0, equals);
    int index = 0;
    if (names_.Find(name, index)) continue;  // the first line of a name wins
    index = names_.Add(name);
    // Add returns the place where the name was sorted in, and the value goes to the same place.
    // "b=1" followed by "a=2" gives the names a, b and the values 2, 1.
    values_.insert(values_.begin() + index, line.substr(equals + 1));
    if (name.size() > maxNameLength_) maxNameLength_ = name.size();
  }
}

bool TStrMapper::Lookup(std::string_view name, std::string& value) const {
  int index = 0;
  if (!names_.Find(name, index)) return false;
  value = values_[static_cast<size_t>(index)];
  return true;
}

// Goes through all values in turn, as only the names are sorted. With "p=1" and "b=1" the value
// "1" gives "b".
bool TStrMapper::ReverseLookup(std::string_view value, std::string& name) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == value) {
      name = names_[static_cast<int>(i)];
      return true;
    }
  }
  return false;
}

// --- TPhoneticIndex --------------------------------------------------------------------------

TPhoneticIndex::TPhoneticIndex() {
  codes_.SetSorted(true);
  codes_.SetDuplicates(dupIgnore);
}

TPhoneticIndex::~TPhoneticIndex() = default;

void TPhoneticIndex::SetRules(const std::string& ruleText) {
  if (ruleText == ruleText_) return;
  ruleText_ = ruleText;
  if (Trim(ruleText_).empty()) {
    ruleTable_.reset();
  } else {
    ruleTable_ = std::make_unique<TStrMapper>(ruleText_);
  }
}

bool TPhoneticIndex::IsVowel(unsigned char c) { return IsPhoneticVowel(c); }

// Writes one digit per group of sounds: "Katze" gives 3, 0, 3 for the "tz" and 0, so 3030.
std::string TPhoneticIndex::BuiltInCode(const std::string& word) {
  const std::string w = AnsiLowerCase(word);
  const size_t n = w.size();
  auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(w[i]) : 0; };
  std::string raw;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = at(i);
    const unsigned char next = at(i + 1);
    const bool last = i + 1 == n;
    switch (c) {
      case 'a':
      case 'e':
      case 'i':
      case 'j':
      case 'o':
      case 'u':
      case 'y':
      case 0xE4:
      case 0xF6:
      case 0xFC:  // ä ö ü
        raw += '0';
        break;
      case 'b': raw += '1'; break;
      case 'p':
        // The pair counts as one sound, and the extra step keeps its second letter from being
        // coded again: "Pferd" gives 204.
        if (next == 'f' || next == 'h') {
          raw += '2';
          ++i;
        } else {
          raw += '1';
        }
        break;
      case 'd': raw += '4'; break;
      case 't':
        if (next == 'z') {
          raw += '3';
          ++i;
        } else {
          // A final t shares the digit of b and p, any other that of d: "Rat" gives 701, "Rate"
          // 7040.
          raw += last ? '1' : '4';
        }
        break;
      case 'f':
      case 'v':
      case 'w': raw += '2'; break;
      case 'c':
      case 'g':
      case 's':
      case 'x':
      case 'z':
      case 0xDF:  // ß
        raw += '3';
        break;
      case 'k':
        raw += '3';
        if (next == 'w') ++i;
        break;
      case 'q':
        raw += '3';
        if (next == 'u') ++i;
        break;
      case 'l': raw += '5'; break;
      case 'm':
      case 'n': raw += '6'; break;
      case 'r':
        // An r before a consonant has no code: "Tor" gives 407, "Torte" 4040. j and y are coded
        // like vowels above but are none to IsVowel, so an r before them is dropped too.
        if (last || IsVowel(next)) raw += '7';
        break;
      default:  // h, digits, marks, other letters
        break;
    }
  }
  // Letters without a code leave no gap, so equal codes on both sides of them fold as well: "Ehe"
  // gives 00 and then 0.
  return PostProcessCode(raw);
}

std::string TPhoneticIndex::RuleCode(const std::string& word) {
  const std::string w = AnsiLowerCase(word);
  std::string raw;
  std::string value;
  size_t pos = 0;
  while (pos < w.size()) {
    const unsigned char c = static_cast<unsigned char>(w[pos]);
    // When called directly without a table, the method passes the lower-cased bytes through.
    if (IsKeptMark(c) || !ruleTable_) {
      raw += static_cast<char>(c);
      ++pos;
      continue;
    }
    // Tries the longest piece first, so with the rules "s=3" and "sch=8" the start of "schal"
    // gives 8 and not 3.
    size_t length = std::min(ruleTable_->MaxNameLength(), w.size() - pos);
    for (; length > 0; --length) {
      if (ruleTable_->Lookup(std::string_view(w).substr(pos, length), value)) break;
    }
    if (length == 0) {
      // A byte that no rule fits goes into the code as it is, where BuiltInCode would drop it. A
      // rule with an empty value, such as "h=", is the way to drop a letter.
      raw += static_cast<char>(c);
      ++pos;
    } else {
      raw += value;
      pos += length;
    }
  }
  return PostProcessCode(raw);
}

std::string TPhoneticIndex::PostProcessCode(const std::string& rawCode) {
  std::string code;
  for (size_t i = 0; i < rawCode.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(rawCode[i]);
    // Compares with the raw neighbour and exempts the kept marks: "33**0" gives "3**0".
    if (i == 0 || rawCode[i] != rawCode[i - 1] || IsKeptMark(c)) code += rawCode[i];
  }
  return code;
}

std::string TPhoneticIndex::GetCode(const std::string& word) {
  if (!ruleTable_) return BuiltInCode(word);
  try {
    return RuleCode(word);
  } catch (const std::exception&) { return BuiltInCode(word); }
}

// Looks up one character at a time, so a rule whose value is longer than one character is not
// found here.
std::string TPhoneticIndex::ReverseCode(const std::string& code) const {
  if (!ruleTable_) return {};
  std::string text;
  std::string name;
  for (char ch : code) {
    if (IsKeptMark(static_cast<unsigned char>(ch))) {
      text += ch;
    } else if (ruleTable_->ReverseLookup(std::string_view(&ch, 1), name)) {
      text += name;
    }
  }
  return text;
}

void TPhoneticIndex::AddWord(const std::string& word) {
  const std::string code = GetCode(word);
  if (code.empty()) return;
  int index = 0;
  // The first word of a code creates the code's line together with the list it owns.
  if (!codes_.Find(code, index)) index = codes_.AddOwned(code, NewWordList());
  codes_.OwnedAs<TStringList>(index)->Add(word);
}

bool TPhoneticIndex::FindSimilar(const std::string& word, std::unique_ptr<TStringList>& list) {
  if (codes_.Empty()) return false;
  try {
    if (!list) list = std::make_unique<TStringList>();
    int index = 0;
    const bool found = codes_.Find(GetCode(word), index);
    // For an absent code Find gives the place where it would stand, which can be one past the last
    // line. The early return for an empty index keeps the upper bound from being -1.
    index = std::min(index, codes_.Count() - 1);
    list->Assign(*codes_.OwnedAs<TStringList>(index));
    return found;
  } catch (const std::exception&) {
    if (list) list->Clear();
    return false;
  }
}
