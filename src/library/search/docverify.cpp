#include "library/search/docverify.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/htmlchar.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiLowerChar;
using plat::SplitSkippingEmpty;

namespace {

// An entity name is short; a lone "&" must not shield the text up to some distant ";".
constexpr size_t kMaxEntityLength = 32;

bool IsWildcard(std::string_view wildcards, char c) { return wildcards.find(c) != std::string_view::npos; }

// Texts of the query are compared in the document's form: entities where the books write them.
std::string QueryForm(std::string text) {
  if (text.find_first_of("&;") == std::string::npos) text = EncodeEntities(text);
  return AnsiLowerCase(text);
}

// The word as searched: blanks pad the sides without a wildcard, wildcards go.
struct TPaddedWord {
  std::string text;
  bool leadingBlank = false;
};

TPaddedWord Pad(const std::string& word, std::string_view wildcards) {
  std::string w = QueryForm(word);
  TPaddedWord padded;
  if (!w.empty() && IsWildcard(wildcards, w.front())) {
    w.erase(0, 1);
  } else {
    w.insert(w.begin(), ' ');
    padded.leadingBlank = true;
  }
  if (!w.empty() && IsWildcard(wildcards, w.back()))
    w.pop_back();
  else
    w.push_back(' ');
  padded.text = std::move(w);
  return padded;
}

}  // namespace

std::string MapSeparatorsOutsideEntities(std::string_view text) {
  const auto& table = CharWrapTable();
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '&') {
      size_t k = i + 1;
      while (k < out.size() && k - i <= kMaxEntityLength && out[k] != ';' && out[k] != ' ') ++k;
      if (k < out.size() && out[k] == ';' && k > i + 1) {
        i = k;
        continue;
      }
    }
    out[i] = static_cast<char>(table[static_cast<unsigned char>(out[i])]);
  }
  return out;
}

std::string LowerDocumentText(std::string_view mappedText) {
  // Special characters written as they are compare equal to their entities: the query's
  // words are compared in the entity form.
  struct TForm {
    char text[15];  // lower-cased character or entity; the longest entity has 10 letters
    uint8_t length;
  };
  static const std::array<TForm, 256> forms = [] {
    std::array<TForm, 256> table{};
    for (int c = 0; c < 256; ++c) {
      const auto ch = static_cast<unsigned char>(c);
      std::string form(1, static_cast<char>(AnsiLowerChar(ch)));
      if (c >= 0x80) {
        const std::string entity = CharToEntity(ch);
        if (entity.size() > 1 && entity.size() <= sizeof(TForm::text)) form = AnsiLowerCase(entity);
      }
      std::copy(form.begin(), form.end(), table[ch].text);
      table[ch].length = static_cast<uint8_t>(form.size());
    }
    return table;
  }();
  size_t size = 0;
  for (char c : mappedText) size += forms[static_cast<unsigned char>(c)].length;
  // Each form is copied whole; the slack at the end takes the last one's spare bytes.
  std::string lowered(size + sizeof(TForm::text), ' ');
  char* out = lowered.data();
  for (char c : mappedText) {
    const TForm& form = forms[static_cast<unsigned char>(c)];
    std::memcpy(out, form.text, sizeof form.text);
    out += form.length;
  }
  lowered.resize(size);
  return lowered;
}

bool PhraseMatchText(std::string_view text, std::string phrase) {
  std::replace(phrase.begin(), phrase.end(), '\xFF', ' ');
  phrase = QueryForm(std::move(phrase));
  const std::vector<std::string> words = SplitSkippingEmpty(phrase, ' ');
  if (words.empty()) return false;
  const std::string& first = words[0];
  for (size_t start = text.find(first); start != std::string_view::npos; start = text.find(first, start + 1)) {
    size_t point = start + first.size();
    bool follows = true;
    for (size_t k = 1; k < words.size() && follows; ++k) {
      // The first occurrence after the point follows only when blanks alone stand before it,
      // so it must begin where the blanks end.
      size_t at = point;
      while (at < text.size() && text[at] == ' ') ++at;
      follows = at > point && text.compare(at, words[k].size(), words[k]) == 0;
      point = at + words[k].size();
    }
    if (follows) return true;
  }
  return text.find(phrase) != std::string_view::npos;
}

bool NearMatchText(std::string_view text, const std::string& first, const std::string& second, int32_t distance,
                   bool single, std::string_view wildcards, std::string* hitWord) {
  const TPaddedWord a = Pad(first, wildcards);
  const TPaddedWord b = Pad(second, wildcards);
  if (a.text.empty() || b.text.empty()) return false;
  size_t c = text.find(a.text);
  if (c == std::string_view::npos) return false;
  // The count as given, only 0 becoming 1: a negative one lets no two words be near.
  // Wide, so that the largest count still allows any distance.
  const int64_t n = single ? 1 : distance == 0 ? 1 : distance;
  const int64_t limit = single ? n : n + 1;
  // After c, not at it: an occurrence that both words share is no pair, and stopping there
  // would make a document fail because it holds one more matching word ("bau* NAHE bauhaus"
  // in " bauhaus am bauhaus "); a word near itself needs a second occurrence.
  size_t d = text.find(b.text, c + 1);
  while (c != std::string_view::npos && d != std::string_view::npos && c < d) {
    const size_t spanStart = c + (a.leadingBlank ? 1 : 0);
    const size_t spanEnd = d + (b.leadingBlank ? 1 : 0);
    // Word steps: the runs of blanks between the two word starts.
    int64_t steps = 0;
    bool inBlanks = false;
    for (size_t i = spanStart; i < spanEnd && steps <= limit; ++i) {
      const bool blank = text[i] == ' ';
      if (blank && !inBlanks) ++steps;
      inBlanks = blank;
    }
    if (steps <= limit) {
      if (hitWord && !single) *hitWord = NearHitWord(first, second, wildcards);
      return true;
    }
    c = text.find(a.text, spanStart + 2);
    // The second word's first occurrence from c stays where it was while it lies beyond c.
    if (c != std::string_view::npos && d <= c) d = text.find(b.text, c + 1);
  }
  return false;
}

std::string NearHitWord(const std::string& first, const std::string& second, std::string_view wildcards) {
  std::string a = first, b = second;
  if (!a.empty() && IsWildcard(wildcards, a.back())) a.pop_back();
  if (!b.empty() && IsWildcard(wildcards, b.front())) b.erase(0, 1);
  const char wildcard = wildcards.empty() ? '*' : wildcards.front();
  return a + '\xFF' + wildcard + '\xFF' + b;
}

std::vector<std::pair<std::string, std::string>> PairNearWords(const std::string& first, const std::string& second,
                                                               const std::string& orWord) {
  auto words = [&](const std::string& text) {
    std::vector<std::string> list = SplitSkippingEmpty(text, ' ');
    if (!orWord.empty()) std::erase(list, orWord);
    return list;
  };
  const std::vector<std::string> left = words(first);
  const std::vector<std::string> right = words(second);
  std::vector<std::pair<std::string, std::string>> pairs;
  if (left.empty() || right.empty()) return pairs;
  const size_t count = std::max(left.size(), right.size());
  for (size_t i = 0; i < count; ++i)
    pairs.emplace_back(left[std::min(i, left.size() - 1)], right[std::min(i, right.size() - 1)]);
  return pairs;
}

TNearWords::TNearWords(const std::string& first, const std::string& second, int32_t distance, bool single,
                       std::string_view wildcards)
    : first_(QueryForm(first)), second_(QueryForm(second)) {
  // Without wildcards each word is sought with a blank on either side: an occurrence is a
  // word of the text equal to it.
  auto plain = [&](const std::string& word) {
    return !word.empty() && word.find(' ') == std::string::npos &&
           std::none_of(word.begin(), word.end(), [&](char c) { return IsWildcard(wildcards, c); });
  };
  decidable_ = plain(first_) && plain(second_);
  const int64_t n = single ? 1 : distance == 0 ? 1 : distance;
  limit_ = single ? n : n + 1;
}

// NearMatchText's walk over the two words' occurrences in word places: the runs of blanks
// between two starts are the difference of their places. Its next first word is sought from
// two bytes after the start of the one that failed, which passes over the very next word
// when that is a first word of one letter behind a single blank.
std::optional<bool> TNearWords::Match(TDocTextStore& store, uint64_t key) {
  if (!decidable_) return std::nullopt;
  if (generation_ != store.Generation() || numberEnd_ != store.NumberEnd()) {
    generation_ = store.Generation();
    numberEnd_ = store.NumberEnd();
    absent_ = store.NumberOf(first_) == 0 || store.NumberOf(second_) == 0;
  }
  if (absent_) return store.Holds(key) ? std::optional<bool>(false) : std::nullopt;
  if (placesGeneration_ != store.PlacesGeneration() || sets_.empty()) {
    using TFit = TDocTextStore::TFit;
    const TDocTextStore::TSought sought[] = {{TFit::Equal, first_}, {TFit::Equal, second_}};
    if (!store.WordSets(sought, sets_)) return std::nullopt;
    placesGeneration_ = store.PlacesGeneration();
  }
  if (!store.Places(key, sets_, places_)) return std::nullopt;
  // Occurrences only, each with blanks on both sides.
  constexpr int64_t kNone = -1;
  int64_t pending = kNone;  // the first word whose second word is still to come
  int64_t visited = kNone;  // the first word sought from last
  const uint32_t *a = places_[0].data(), *aEnd = a + places_[0].size();
  const uint32_t *b = places_[1].data(), *bEnd = b + places_[1].size();
  constexpr uint32_t kPast = ~uint32_t{0};
  while (a != aEnd || b != bEnd) {
    const uint32_t atA = a != aEnd ? *a : kPast, atB = b != bEnd ? *b : kPast;
    const uint32_t entry = std::min(atA, atB);
    const bool isA = atA >> 2 == entry >> 2, isB = atB >> 2 == entry >> 2;
    a += isA;
    b += isB;
    if (!(entry & TDocTextStore::kBlanksAround)) continue;
    const int64_t k = entry >> 2;
    if (isB && pending != kNone) {
      if (k - pending <= limit_) return true;
      pending = kNone;
    }
    if (isA &&
        !(visited != kNone && k == visited + 1 && first_.size() == 1 && (entry & TDocTextStore::kOneBlankBefore))) {
      pending = k;
      visited = k;
    }
  }
  return false;
}

TPhraseWords::TPhraseWords(std::string phrase) {
  std::replace(phrase.begin(), phrase.end(), '\xFF', ' ');
  words_ = SplitSkippingEmpty(QueryForm(std::move(phrase)), ' ');
}

// One word: inside a word of the text; more: the first ends a word of the text, those
// between are the following words, the last begins the word after them.
std::optional<bool> TPhraseWords::Match(TDocTextStore& store, uint64_t key) {
  auto none = [&] { return store.Holds(key) ? std::optional<bool>(false) : std::nullopt; };
  if (words_.empty()) return none();
  const size_t length = words_.size();
  if (generation_ != store.Generation() || numberEnd_ != store.NumberEnd()) {
    generation_ = store.Generation();
    numberEnd_ = store.NumberEnd();
    absent_ = false;
    for (size_t i = 1; i + 1 < length; ++i) absent_ = absent_ || store.NumberOf(words_[i]) == 0;
  }
  if (absent_) return none();
  if (tooLong_) return std::nullopt;
  using TFit = TDocTextStore::TFit;
  if (placesGeneration_ != store.PlacesGeneration() || sets_.empty()) {
    std::vector<TDocTextStore::TSought> sought;
    if (length == 1) {
      sought.push_back({TFit::Contains, words_[0]});
    } else {
      sought.push_back({TFit::EndsWith, words_.front()});
      sought.push_back({TFit::StartsWith, words_.back()});
      for (size_t i = 1; i + 1 < length; ++i) sought.push_back({TFit::Equal, words_[i]});
    }
    // Too many words to keep their places at once: the text tells, now and on every call.
    if (!store.WordSets(sought, sets_)) {
      tooLong_ = true;
      return std::nullopt;
    }
    places_.resize(sets_.size());
    placesGeneration_ = store.PlacesGeneration();
  }
  if (!store.Places(key, sets_, places_)) return std::nullopt;
  if (length == 1) return !places_[0].empty();
  // Each list is read on from where the last first word left it: the first words rise.
  next_.assign(places_.size(), 0);
  for (const uint32_t first : places_[0]) {
    const uint32_t start = first >> 2;
    bool follows = true;
    for (size_t i = 1; i < places_.size() && follows; ++i) {
      // The last word stands length - 1 places on, the word between in the list's turn.
      const uint32_t want = start + static_cast<uint32_t>(i == 1 ? length - 1 : i - 1);
      const std::span<const uint32_t> list = places_[i];
      size_t& k = next_[i];
      while (k < list.size() && list[k] >> 2 < want) ++k;
      follows = k < list.size() && list[k] >> 2 == want;
    }
    if (follows) return true;
  }
  return false;
}
