#pragma once
// The lowered texts of checked documents (NAHE, EXAKT), kept between searches in a compact
// form: each blank-separated word becomes the number of an entry of a shared word list, so
// a text takes about a quarter of its bytes and a book's texts fit in memory. A text comes
// back exactly as it was kept, blanks included, so the checks read what they read before.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDocTextStore {
 public:
  // At most about budget bytes are held (texts, words and their bookkeeping), and a
  // quarter of that beside them for the places of sought words.
  explicit TDocTextStore(size_t budget) : budget_(budget), placesBudget_(budget / 4) {}

  // Keeps the text under the key; false when the budget is spent or the key is kept.
  bool Keep(uint64_t key, std::string_view text);
  // The text kept under the key, written into out; false when there is none.
  bool Find(uint64_t key, std::string& out) const;
  void Clear();
  size_t Bytes() const { return bytes_; }
  size_t Count() const { return texts_.size(); }

  bool Holds(uint64_t key) const { return texts_.count(key) > 0; }
  // The number of a word some kept text holds; 0 for any other.
  uint32_t NumberOf(std::string_view word) const;
  std::string_view Word(uint32_t number) const {
    return {wordBytes_.data() + byNumber_[number].at, byNumber_[number].size};
  }
  // Above every word's number.
  uint32_t NumberEnd() const { return static_cast<uint32_t>(byNumber_.size()); }
  // Changes when Clear takes the numbers back.
  uint64_t Generation() const { return generation_; }

  // The places of the words that fit a sought word, found in a text when first asked for
  // there and kept, so that a search for the same words again reads only their places. A
  // place is the word's index in its text times four, plus kBlanksAround when blanks stand
  // on both its sides and kOneBlankBefore when exactly one stands before it.
  enum class TFit : uint8_t { Equal, EndsWith, StartsWith, Contains };
  static constexpr uint32_t kBlanksAround = 1, kOneBlankBefore = 2;
  struct TSought {
    TFit fit;
    std::string_view word;
  };
  // At most this many distinct sought words have sets at once.
  static constexpr size_t kMostSets = 32;
  // Handles for the words fitting each sought word, valid while PlacesGeneration stays;
  // false when they are more than kMostSets distinct words, which is so for every call with
  // those words: the text tells then.
  bool WordSets(std::span<const TSought> sought, std::vector<uint32_t>& sets);
  // Changes when sets go: on Clear, and when other sets need their room.
  uint64_t PlacesGeneration() const { return placesGeneration_; }
  // The sets asked for from here on (WordSets, Places) belong to a new search: they may take
  // the room of sets that only earlier searches asked for, the least recent first, whereas
  // sets of one search never push each other out. A search that asks again for a set that
  // had to go takes room only from sets no one of the last kKeptSearches searches asked
  // for: in searches taken in turn that do not fit together, each would else push out the
  // sets the next one needs and none would find its own. So those that fit keep theirs,
  // and the others find their places anew on each call.
  static constexpr uint64_t kKeptSearches = 3;
  void BeginSearch() { ++search_; }
  // The places of each set in the text kept under the key, in rising order, valid until the
  // next call; false when no text is kept under the key. Beyond the places' budget a text's
  // places are found again on each call.
  bool Places(uint64_t key, std::span<const uint32_t> sets, std::span<std::span<const uint32_t>> out);
  // The bytes the kept places take.
  size_t PlacesBytes() const { return placesBytes_; }
  // How many texts the set holds the places of.
  size_t TextsWithPlaces(uint32_t set) const;

 private:
  // Walks the text's words: visit(number, blanks before it) for each, then visit(0, blanks
  // at the end). Between two words stand one blank or more.
  template <class F>
  static void VisitText(const unsigned char* at, F&& visit) {
    TakeNumber(at);  // the length
    while (true) {
      const uint64_t step = TakeShortNumber(at);
      const auto blanks = step & 1 ? static_cast<uint32_t>(TakeNumber(at)) : uint32_t{1};
      const auto number = static_cast<uint32_t>(step >> 1);
      visit(number, blanks);
      if (number == 0) return;
    }
  }
  uint32_t WordNumber(std::string_view word);
  // Which of the sought sets the word fits, each told once.
  uint32_t SetsOf(uint32_t number, uint32_t sought);
  void FindPlaces(uint32_t text, uint32_t missing);
  void ClearPlaces();
  // Lets sets of earlier searches go, the least recent first, until slots sets are free and
  // the places fit their budget, or none is left that may go.
  void MakeRoom(size_t slots);
  // Whether the set was pushed out not long ago (and forgets it).
  bool WasPushedOut(TFit fit, std::string_view word);
  size_t FreeSlots() const;
  // The slot of the word in slots_, or the empty one where it would go.
  size_t Slot(std::string_view word) const;
  // A text ends in these bytes beyond its last number, so that TakeShortNumber may read
  // four bytes from any number's start.
  static constexpr size_t kPadding = 3;
  // A number of up to three bytes read without a branch on its length, which varies from
  // word to word beyond any prediction.
  static uint64_t TakeShortNumber(const unsigned char*& at) {
    static_assert(std::endian::native == std::endian::little);
    uint32_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const uint32_t ends = ~bytes & 0x00808080u;
    if (ends == 0) return TakeNumber(at);
    const int length = (std::countr_zero(ends) >> 3) + 1;
    at += length;
    const uint32_t value = (bytes & 0x7Fu) | ((bytes >> 1) & 0x3F80u) | ((bytes >> 2) & 0x1FC000u);
    return value & ((1u << (7 * length)) - 1);
  }
  static uint64_t TakeNumber(const unsigned char*& at) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const unsigned char byte = *at++;
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (byte < 0x80) return value;
    }
  }

  size_t budget_;
  size_t bytes_ = 0;
  uint64_t generation_ = 0;
  // Each word's bytes followed by kSlack spare bytes: a text is put together by copies of
  // whole blocks, which the compiler makes without a call.
  static constexpr size_t kSlack = 16;
  struct TWordAt {
    uint32_t at, size;
  };
  std::string wordBytes_;
  std::vector<TWordAt> byNumber_;  // into wordBytes_; word 0 ends a text
  std::vector<uint32_t> slots_;    // the words' numbers by their hashes, 0 free; a power of two
  // The coded texts one after another in blocks, in the order they were kept, which is the
  // order a search checks them in: it reads on through memory. A longer text has a block
  // of its own.
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t blockSize_ = 0, blockUsed_ = 0;  // of the last block
  std::unordered_map<uint64_t, uint32_t> texts_;  // the index into byIndex_
  std::vector<const unsigned char*> byIndex_;

  struct TSpan {
    static constexpr uint32_t kUnknown = ~uint32_t{0};
    uint32_t at = kUnknown, count = 0;
  };
  struct TWordSet {
    TFit fit;
    std::string word;
    bool held = true;              // a free slot when not
    uint64_t search = 0;           // the last that asked for it
    bool returned = false;         // made again after it had to go
    size_t bytes = 0;              // of spans and places, in placesBytes_
    std::vector<TSpan> spans;      // by text index
    std::vector<uint32_t> places;  // each text's one after another
  };
  size_t placesBudget_;
  size_t placesBytes_ = 0;
  uint64_t placesGeneration_ = 0;
  uint64_t search_ = 0;
  uint64_t returningSearch_ = 0;  // the last that asked for a returned set
  struct TPushedOut {
    TFit fit;
    std::string word;
  };
  std::vector<TPushedOut> pushedOut_;  // the latest last, at most kMostSets

  std::vector<TWordSet> sets_;  // a set's handle is its slot here
  std::vector<uint32_t> wordSets_, toldSets_;  // by word number: bits of sets_
  std::vector<std::vector<uint32_t>> scratch_;  // places of a text beyond the budget
};
