#include "library/search/doctextstore.h"

#include <algorithm>
#include <cstring>

namespace {

// What a text's map entry costs beside its bytes, roughly.
constexpr size_t kEntryCost = 48;

void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

}  // namespace

size_t TDocTextStore::Slot(std::string_view word) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = std::hash<std::string_view>{}(word) & mask;; at = (at + 1) & mask)
    if (slots_[at] == 0 || Word(slots_[at]) == word) return at;
}

uint32_t TDocTextStore::NumberOf(std::string_view word) const { return slots_.empty() ? 0 : slots_[Slot(word)]; }

uint32_t TDocTextStore::WordNumber(std::string_view word) {
  if (byNumber_.empty()) {
    byNumber_.push_back({0, 0});
    slots_.assign(1024, 0);
  }
  size_t at = Slot(word);
  if (slots_[at] != 0) return slots_[at];
  const auto number = static_cast<uint32_t>(byNumber_.size());
  byNumber_.push_back({static_cast<uint32_t>(wordBytes_.size()), static_cast<uint32_t>(word.size())});
  wordBytes_ += word;
  wordBytes_.append(kSlack, ' ');
  slots_[at] = number;
  // At most half the slots taken, so that a word not held is told after few probes.
  if (2 * byNumber_.size() > slots_.size()) {
    std::vector<uint32_t> numbers(slots_.size() * 2, 0);
    slots_.swap(numbers);
    for (const uint32_t held : numbers)
      if (held != 0) slots_[Slot(Word(held))] = held;
  }
  bytes_ += word.size() + kSlack + sizeof(TWordAt) + 4 * sizeof(uint32_t);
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
  coded.append(kPadding, '\0');
  if (blocks_.empty() || blockUsed_ + coded.size() > blockSize_) {
    blockSize_ = std::max(kBlockBytes, coded.size());
    blocks_.push_back(std::make_unique<unsigned char[]>(blockSize_));
    blockUsed_ = 0;
  }
  unsigned char* place = blocks_.back().get() + blockUsed_;
  std::memcpy(place, coded.data(), coded.size());
  blockUsed_ += coded.size();
  bytes_ += coded.size() + kEntryCost;
  texts_.emplace(key, place);
  return true;
}

bool TDocTextStore::Find(uint64_t key, std::string& out) const {
  auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  const unsigned char* at = found->second;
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
  ++generation_;
  texts_.clear();
  blocks_.clear();
  slots_.clear();
  byNumber_.clear();
  wordBytes_.clear();
  bytes_ = 0;
}
