#include "library/search/doctextstore.h"

#include <cstring>

namespace {

// What a map entry and a word's strings cost beside their bytes, roughly.
constexpr size_t kEntryCost = 64;

void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

uint64_t TakeNumber(const unsigned char*& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

uint32_t TDocTextStore::WordNumber(std::string_view word) {
  auto found = numbers_.find(word);
  if (found != numbers_.end()) return found->second;
  if (byNumber_.empty()) byNumber_.push_back({0, 0});
  const std::string& kept = words_.emplace_back(word);
  const auto number = static_cast<uint32_t>(byNumber_.size());
  byNumber_.push_back({static_cast<uint32_t>(wordBytes_.size()), static_cast<uint32_t>(word.size())});
  wordBytes_ += word;
  wordBytes_.append(kSlack, ' ');
  numbers_.emplace(kept, number);
  bytes_ += 2 * word.size() + kSlack + kEntryCost;
  return number;
}

// A text: its length, then each word as its number doubled, one more when the blanks before
// it are not one (their count follows); word 0 with the blanks at the end closes it.
bool TDocTextStore::Keep(uint64_t key, std::string_view text) {
  if (bytes_ >= budget_ || texts_.count(key)) return false;
  std::string coded;
  coded.reserve(text.size() / 3 + 8);
  PutNumber(coded, text.size());
  size_t at = 0;
  while (true) {
    size_t blanks = 0;
    while (at < text.size() && text[at] == ' ') ++at, ++blanks;
    uint32_t number = 0;
    size_t end = at;
    if (at < text.size()) {
      while (end < text.size() && text[end] != ' ') ++end;
      number = WordNumber(text.substr(at, end - at));
    }
    PutNumber(coded, uint64_t{number} * 2 + (blanks == 1 ? 0 : 1));
    if (blanks != 1) PutNumber(coded, blanks);
    if (number == 0) break;
    at = end;
  }
  coded.shrink_to_fit();
  bytes_ += coded.size() + kEntryCost;
  texts_.emplace(key, std::move(coded));
  return true;
}

bool TDocTextStore::Find(uint64_t key, std::string& out) const {
  auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(found->second.data());
  const size_t length = TakeNumber(at);
  // A word's last block may reach kSlack bytes beyond it, past the text's end too.
  out.resize(length + kSlack);
  char* write = out.data();
  const char* words = wordBytes_.data();
  while (true) {
    const uint64_t step = TakeNumber(at);
    if (step & 1) {
      const size_t blanks = TakeNumber(at);
      std::memset(write, ' ', blanks);
      write += blanks;
    } else {
      *write++ = ' ';
    }
    const uint64_t number = step >> 1;
    if (number == 0) break;
    const TWordAt word = byNumber_[number];
    const char* from = words + word.at;
    for (size_t i = 0; i < word.size; i += kSlack) std::memcpy(write + i, from + i, kSlack);
    write += word.size;
  }
  out.resize(length);
  return true;
}

void TDocTextStore::Clear() {
  texts_.clear();
  numbers_.clear();
  byNumber_.clear();
  words_.clear();
  wordBytes_.clear();
  bytes_ = 0;
}
