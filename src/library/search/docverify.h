#pragma once
// The text tests behind the NAHE and EXAKT checks of candidate documents. The indexes say
// which documents hold the words, not where; these tests find out on the document's text.
// Texts are Windows-1252. The document text handed to the tests is already lower-cased
// (LowerDocumentText): every test compares without regard to case, and a document checked
// for several pairs is lower-cased once.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/search/doctextstore.h"

// Every character through the word-separator table, except inside entities ("&", a name
// without blanks, ";"), which stay as written.
std::string MapSeparatorsOutsideEntities(std::string_view text);
// The form the tests search: lower-cased, and special characters written as they are
// turned into their entities (query words are compared in the entity form, which the
// books use, but a document may hold the characters themselves).
std::string LowerDocumentText(std::string_view mappedText);

// Whether the phrase (words separated by blanks or 0xFF) occurs in the text: its words in
// order with nothing but blanks between them.
bool PhraseMatchText(std::string_view loweredText, std::string phrase);

// Whether the second word follows the first with at most distance words between them
// (single: the words stand side by side; a distance of 0 counts as 1, a negative one lets
// no two words be near); the second is sought after the first's start, so a word near
// itself needs a second occurrence. A word matches at word boundaries, except on a
// side where it has a wildcard character. On a pass with single clear, *hitWord (when
// given) receives the NEAR hit word of the pair.
bool NearMatchText(std::string_view loweredText, const std::string& first, const std::string& second, int32_t distance,
                   bool single, std::string_view wildcards, std::string* hitWord = nullptr);

// first without a trailing wildcard, 0xFF, the first wildcard character ("*" without one),
// 0xFF, second without a leading wildcard: marks the pair with whatever stands between.
std::string NearHitWord(const std::string& first, const std::string& second, std::string_view wildcards);

// The word pairs of two terms: word i of the first with word i of the second, the last
// word of the shorter side repeated; the OR word is left out of both. None when either
// side has no words.
std::vector<std::pair<std::string, std::string>> PairNearWords(const std::string& first, const std::string& second,
                                                               const std::string& orWord);

// NearMatchText for the pair decided on the places of its words in the text kept under a
// key, without the text: the same answer, or none where a word holds a wildcard character or
// a blank (the text tells then) or no text is kept.
class TNearWords {
 public:
  TNearWords(const std::string& first, const std::string& second, int32_t distance, bool single,
             std::string_view wildcards);
  std::optional<bool> Match(TDocTextStore& store, uint64_t key);

 private:
  std::string first_, second_;  // as the text holds them
  bool decidable_ = false;
  int64_t limit_ = 0;
  // Whether the store holds both words, told again when it has other words.
  uint64_t generation_ = ~uint64_t{0};
  uint32_t numberEnd_ = 0;
  bool absent_ = false;
  // Their sets in the store, asked for again when it has let them go.
  uint64_t placesGeneration_ = ~uint64_t{0};
  std::vector<uint32_t> sets_;
  std::array<std::span<const uint32_t>, 2> places_;
};

// PhraseMatchText decided on the places of the phrase's words in the text kept under a key;
// none when no text is kept.
class TPhraseWords {
 public:
  explicit TPhraseWords(std::string phrase);
  std::optional<bool> Match(TDocTextStore& store, uint64_t key);

 private:
  std::vector<std::string> words_;
  // Whether the store holds every word between the first and the last.
  uint64_t generation_ = ~uint64_t{0};
  uint32_t numberEnd_ = 0;
  bool absent_ = false;
  uint64_t placesGeneration_ = ~uint64_t{0};
  bool tooLong_ = false;  // for the store's sets
  // The words fitting the first word, the last, and each between.
  std::vector<uint32_t> sets_;
  std::vector<std::span<const uint32_t>> places_;
  std::vector<size_t> next_;  // in each list of places
};
