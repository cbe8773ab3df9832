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
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDocTextStore {
 public:
  // At most about budget bytes are held (texts, words and their bookkeeping).
  explicit TDocTextStore(size_t budget) : budget_(budget) {}

  // Keeps the text under the key; false when the budget is spent or the key is kept.
  bool Keep(uint64_t key, std::string_view text);
  // The text kept under the key, written into out; false when there is none.
  bool Find(uint64_t key, std::string& out) const;
  void Clear();
  size_t Bytes() const { return bytes_; }
  size_t Count() const { return texts_.size(); }

  bool Holds(uint64_t key) const { return texts_.count(key) > 0; }
  // Walks the kept text's words: visit(number, blanks before it) for each, then visit(0,
  // blanks at the end); a visit returning false ends the walk. Between two words stand one
  // blank or more. False when no text is kept under the key.
  template <class F>
  bool VisitWords(uint64_t key, F&& visit) const {
    auto found = texts_.find(key);
    if (found == texts_.end()) return false;
    const unsigned char* at = found->second;
    TakeNumber(at);  // the length
    while (true) {
      const uint64_t step = TakeShortNumber(at);
      const auto blanks = step & 1 ? static_cast<uint32_t>(TakeNumber(at)) : uint32_t{1};
      const auto number = static_cast<uint32_t>(step >> 1);
      if (!visit(number, blanks) || number == 0) return true;
    }
  }
  // The number of a word some kept text holds; 0 for any other.
  uint32_t NumberOf(std::string_view word) const;
  std::string_view Word(uint32_t number) const {
    return {wordBytes_.data() + byNumber_[number].at, byNumber_[number].size};
  }
  // Above every word's number.
  uint32_t NumberEnd() const { return static_cast<uint32_t>(byNumber_.size()); }
  // Changes when Clear takes the numbers back.
  uint64_t Generation() const { return generation_; }

 private:
  uint32_t WordNumber(std::string_view word);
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
  std::unordered_map<uint64_t, const unsigned char*> texts_;
};
