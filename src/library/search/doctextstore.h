#pragma once
// The lowered texts of checked documents (NAHE, EXAKT), kept between searches in a compact
// form: each blank-separated word becomes the number of an entry of a shared word list, so
// a text takes about a quarter of its bytes and a book's texts fit in memory. A text comes
// back exactly as it was kept, blanks included, so the checks read what they read before.

#include <cstddef>
#include <cstdint>
#include <deque>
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

 private:
  uint32_t WordNumber(std::string_view word);

  size_t budget_;
  size_t bytes_ = 0;
  // Each word's bytes followed by kSlack spare bytes: a text is put together by copies of
  // whole blocks, which the compiler makes without a call.
  static constexpr size_t kSlack = 16;
  struct TWordAt {
    uint32_t at, size;
  };
  std::deque<std::string> words_;  // the keys of numbers_; their places never move
  std::string wordBytes_;
  std::vector<TWordAt> byNumber_;  // into wordBytes_; word 0 ends a text
  std::unordered_map<std::string_view, uint32_t> numbers_;
  std::unordered_map<uint64_t, std::string> texts_;
};
