/*
 * Codes texts as runs of word numbers and answers where sought words stand in them. Keep turns
 * each word into a number of the shared list and appends the coded text to a block; Find copies
 * the words back together. For searching, BeginSearch opens a search, WordSets gives each sought
 * word a slot as its handle, and Places walks a coded text once for the sets that lack it and then
 * reads the kept places. Whether a word fits a set is remembered as a bit per word number, so the
 * slots, these bits and the spans have to change together. Handles must be asked for again once
 * PlacesGeneration has changed.
 */
#include "library/search/doctextstore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// What a text's map entry costs beside its bytes, roughly.
constexpr size_t kEntryCost = 48;

// Seven bits a byte, the lowest first, the high bit set while more follow: 300 becomes AC 02.
void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

}  // namespace

// Probes from the hash onwards, wrapping round by the mask, so the table must be non-empty and its
// size a power of two. The loop ends because free slots always remain.
size_t TDocTextStore::Slot(std::string_view word) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = std::hash<std::string_view>{}(word) & mask;; at = (at + 1) & mask)
    if (slots_[at] == 0 || Word(slots_[at]) == word) return at;
}

uint32_t TDocTextStore::NumberOf(std::string_view word) const { return slots_.empty() ? 0 : slots_[Slot(word)]; }

uint32_t TDocTextStore::WordNumber(std::string_view word) {
  // Entry 0 is taken up by no word, so that 0 can mean a free slot here and the end in a coded
  // text.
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
    // The old table ends up in the local vector while Slot already probes the new, empty one. With
    // 1024 slots this happens when byNumber_ reaches 513 entries.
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
  // The budget is tested only on entry, so the last text let in may carry bytes_ beyond it. A
  // second text under a kept key is refused and the first stays.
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
    // In a new store "the cat" gives 7, then 3 0 (word 1, no blank before it), 4 (word 2 after one
    // blank) and 1 0 (the end, no blanks).
    PutNumber(coded, uint64_t{number} * 2 + (blanks == 1 ? 0 : 1));
    if (blanks != 1) PutNumber(coded, blanks);
    if (number == 0) break;
    at = end;
  }
  coded.append(kPadding, '\0');
  // A text is never split, so what is left of the last block stays unused. Blocks do not move once
  // made, which keeps the pointers in byIndex_ valid.
  if (blocks_.empty() || blockUsed_ + coded.size() > blockSize_) {
    blockSize_ = std::max(kBlockBytes, coded.size());
    blocks_.push_back(std::make_unique<unsigned char[]>(blockSize_));
    blockUsed_ = 0;
  }
  unsigned char* place = blocks_.back().get() + blockUsed_;
  std::memcpy(place, coded.data(), coded.size());
  blockUsed_ += coded.size();
  bytes_ += coded.size() + kEntryCost;
  texts_.emplace(key, static_cast<uint32_t>(byIndex_.size()));
  byIndex_.push_back(place);
  return true;
}

bool TDocTextStore::Find(uint64_t key, std::string& out) const {
  auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  const unsigned char* at = byIndex_[found->second];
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
    // Tested only after the blanks are written, so that those at the end of the text come back
    // too.
    if (number == 0) break;
    const TWordAt word = byNumber_[number];
    const char* from = words + word.at;
    // Copies whole blocks: a word of 20 bytes moves 32. The 12 extra are overwritten by what
    // follows or cut off at the end, and reading them stays inside wordBytes_ because of the spare
    // bytes behind each word.
    for (size_t i = 0; i < word.size; i += kSlack) std::memcpy(write + i, from + i, kSlack);
    write += word.size;
  }
  out.resize(length);
  return true;
}

void TDocTextStore::Clear() {
  ++generation_;
  texts_.clear();
  byIndex_.clear();
  // The sets' bits go by word number and their spans by text index, so they cannot outlive either.
  ClearPlaces();
  blocks_.clear();
  slots_.clear();
  byNumber_.clear();
  wordBytes_.clear();
  bytes_ = 0;
  pushedOut_.clear();
}

void TDocTextStore::ClearPlaces() {
  ++placesGeneration_;
  sets_.clear();
  wordSets_.clear();
  toldSets_.clear();
  placesBytes_ = 0;
}

size_t TDocTextStore::FreeSlots() const {
  // Slots not yet made and slots given up both count: 10 sets, 2 of them not held, leave 24.
  size_t free = kMostSets - sets_.size();
  for (const TWordSet& set : sets_) free += !set.held;
  return free;
}

void TDocTextStore::MakeRoom(size_t slots) {
  uint32_t freed = 0;
  // The limit is worked out anew on each pass, as the need may change from slots to bytes. In
  // search 10 sets last asked for before search 10 may go, or, while a returned set is in use and
  // only bytes are short, those before search 7. The subtraction stops at 0 instead of wrapping.
  while (FreeSlots() < slots || placesBytes_ > placesBudget_) {
    // Slots are few and a search needs its own: any earlier set may give up its slot.
    const uint64_t before =
        FreeSlots() < slots || returningSearch_ != search_ ? search_ : search_ - std::min(search_, kKeptSearches);
    size_t oldest = sets_.size();
    for (size_t i = 0; i < sets_.size(); ++i) {
      const TWordSet& set = sets_[i];
      if (set.held && set.search < before && (oldest == sets_.size() || set.search < sets_[oldest].search))
        oldest = i;
    }
    if (oldest == sets_.size()) break;
    if (pushedOut_.size() == kMostSets) pushedOut_.erase(pushedOut_.begin());
    // Noted before the slot is reset, since the word is moved out of it.
    pushedOut_.push_back({sets_[oldest].fit, std::move(sets_[oldest].word)});
    placesBytes_ -= sets_[oldest].bytes;
    sets_[oldest] = TWordSet{};
    // A fresh TWordSet counts as held. The slot is marked free rather than erased because the
    // handles of the others are their indexes.
    sets_[oldest].held = false;
    freed |= 1u << oldest;
  }
  if (freed == 0) return;
  // Whoever holds handles asks again; a freed slot's words must be told again for its next set.
  ++placesGeneration_;
  for (uint32_t& bits : wordSets_) bits &= ~freed;
  for (uint32_t& bits : toldSets_) bits &= ~freed;
}

size_t TDocTextStore::TextsWithPlaces(uint32_t set) const {
  if (set >= sets_.size() || !sets_[set].held) return 0;
  // A text in which no word fits counts as well: its span is known, with count 0.
  return static_cast<size_t>(std::count_if(sets_[set].spans.begin(), sets_[set].spans.end(),
                                           [](const TSpan& span) { return span.at != TSpan::kUnknown; }));
}

bool TDocTextStore::WasPushedOut(TFit fit, std::string_view word) {
  for (auto it = pushedOut_.begin(); it != pushedOut_.end(); ++it)
    if (it->fit == fit && it->word == word) {
      // Forgotten once found, so the set is noted anew if it has to go again.
      pushedOut_.erase(it);
      return true;
    }
  return false;
}

bool TDocTextStore::WordSets(std::span<const TSought> sought, std::vector<uint32_t>& sets) {
  sets.clear();
  auto held = [&](const TSought& one) {
    for (size_t i = 0; i < sets_.size(); ++i)
      if (sets_[i].held && sets_[i].fit == one.fit && sets_[i].word == one.word) return i;
    return sets_.size();
  };
  // Counted as they are distinct: a set a word asks for twice is one.
  size_t distinct = 0, added = 0;
  for (size_t i = 0; i < sought.size(); ++i) {
    bool repeated = false;
    for (size_t k = 0; k < i && !repeated; ++k)
      repeated = sought[k].fit == sought[i].fit && sought[k].word == sought[i].word;
    if (repeated) continue;
    ++distinct;
    const size_t at = held(sought[i]);
    if (at == sets_.size()) {
      ++added;
    } else {
      // Stamped before MakeRoom runs, which lets go only sets of earlier searches; otherwise a set
      // wanted here could be freed to make room for another.
      sets_[at].search = search_;
      if (sets_[at].returned) returningSearch_ = search_;
    }
  }
  if (distinct > kMostSets) return false;
  std::vector<bool> returned(sought.size(), false);
  // Asked before MakeRoom, which may drop the oldest notes, and which keeps more sets when
  // returningSearch_ is the current search.
  for (size_t i = 0; i < sought.size() && added > 0; ++i)
    if (held(sought[i]) == sets_.size() && WasPushedOut(sought[i].fit, sought[i].word)) {
      returned[i] = true;
      returningSearch_ = search_;
    }
  if (added > 0) {
    MakeRoom(added);
    // The sets of this very search fill the slots: they all go, so that these find room.
    if (FreeSlots() < added) ClearPlaces();
  }
  // After a ClearPlaces the sets that were held are made again here too. A sought word given twice
  // finds the set made for the first and gets the same handle.
  for (size_t i = 0; i < sought.size(); ++i) {
    const TSought& one = sought[i];
    size_t at = held(one);
    if (at == sets_.size()) {
      at = 0;
      while (at < sets_.size() && sets_[at].held) ++at;
      if (at == sets_.size()) sets_.emplace_back();
      sets_[at] = TWordSet{one.fit, std::string(one.word), true, search_, returned[i], 0, {}, {}};
    }
    sets.push_back(static_cast<uint32_t>(at));
  }
  return true;
}

uint32_t TDocTextStore::SetsOf(uint32_t number, uint32_t sought) {
  // Grown to all the words known now, since Keep may have added some since the last call.
  if (number >= wordSets_.size()) {
    wordSets_.resize(byNumber_.size(), 0);
    toldSets_.resize(byNumber_.size(), 0);
  }
  // Only sets this word was not yet compared with are tested; the answer, yes or no, is then kept
  // in toldSets_.
  const uint32_t untold = sought & ~toldSets_[number];
  if (untold != 0) {
    const std::string_view word = Word(number);
    for (uint32_t bits = untold; bits != 0; bits &= bits - 1) {
      const TWordSet& set = sets_[static_cast<size_t>(std::countr_zero(bits))];
      bool fits = false;
      switch (set.fit) {
        case TFit::Equal: fits = word == set.word; break;
        case TFit::EndsWith: fits = word.ends_with(set.word); break;
        case TFit::StartsWith: fits = word.starts_with(set.word); break;
        case TFit::Contains: fits = word.find(set.word) != std::string_view::npos; break;
      }
      // bits & -bits is the lowest bit left, the one of the set just tested.
      if (fits) wordSets_[number] |= bits & -bits;
    }
    toldSets_[number] |= untold;
  }
  return wordSets_[number] & sought;
}

// The handles must be current and out at least as long as sets; neither is checked.
bool TDocTextStore::Places(uint64_t key, std::span<const uint32_t> sets, std::span<std::span<const uint32_t>> out) {
  auto found = texts_.find(key);
  if (found == texts_.end()) return false;
  const uint32_t text = found->second;
  uint32_t missing = 0;
  for (const uint32_t set : sets) {
    TWordSet& held = sets_[set];
    // The stamp also shields these sets from the MakeRoom below, so the handles in use stay good.
    held.search = search_;
    if (held.returned) returningSearch_ = search_;
    if (held.spans.size() <= text || held.spans[text].at == TSpan::kUnknown) missing |= 1u << set;
  }
  if (missing != 0) {
    // A search asked for again finds its places kept from then on.
    if (placesBytes_ > placesBudget_) MakeRoom(0);
    FindPlaces(text, missing);
  }
  // The spans are taken only now, because FindPlaces may move the vectors they point into.
  for (size_t i = 0; i < sets.size(); ++i) {
    const TWordSet& set = sets_[sets[i]];
    const TSpan span = text < set.spans.size() ? set.spans[text] : TSpan{};
    out[i] = span.at == TSpan::kUnknown ? std::span<const uint32_t>(scratch_[sets[i]])
                                        : std::span<const uint32_t>(set.places.data() + span.at, span.count);
  }
  return true;
}

// A word's place is written when the blanks after it are known.
void TDocTextStore::FindPlaces(uint32_t text, uint32_t missing) {
  // Decided once for the whole text, so its places go either all into the sets or all into
  // scratch_; the budget may be passed by one text's worth.
  const bool keep = placesBytes_ <= placesBudget_;
  std::array<std::vector<uint32_t>*, kMostSets> into{};
  std::array<size_t, kMostSets> start{};
  if (scratch_.size() < kMostSets) scratch_.resize(kMostSets);
  for (uint32_t bits = missing; bits != 0; bits &= bits - 1) {
    const auto set = static_cast<size_t>(std::countr_zero(bits));
    into[set] = keep ? &sets_[set].places : &scratch_[set];
    if (!keep) scratch_[set].clear();
    start[set] = into[set]->size();
  }
  uint32_t held = 0, heldBlanks = 0, place = 0;
  VisitText(byIndex_[text], [&](uint32_t number, uint32_t blanks) {
    if (held != 0) {
      // place already counts the word now visited, hence the 1 taken off. Word 5 with one blank on
      // each side gives 5 * 4 + 1 + 2 = 23; with two blanks before it, 21.
      const uint32_t entry = (place - 1) << 2 | (heldBlanks > 0 && blanks > 0 ? kBlanksAround : 0) |
                             (heldBlanks == 1 ? kOneBlankBefore : 0);
      for (uint32_t bits = held; bits != 0; bits &= bits - 1) into[std::countr_zero(bits)]->push_back(entry);
    }
    // The closing visit with 0 has written the last word's place above and has no word to look up.
    // Once a word was compared with all missing sets its bits are read directly, without the call.
    if (number == 0)
      held = 0;
    else if (number < toldSets_.size() && (missing & ~toldSets_[number]) == 0)
      held = wordSets_[number] & missing;
    else
      held = SetsOf(number, missing);
    heldBlanks = blanks;
    ++place;
  });
  if (!keep) return;
  for (uint32_t bits = missing; bits != 0; bits &= bits - 1) {
    const auto set = static_cast<size_t>(std::countr_zero(bits));
    TWordSet& held = sets_[set];
    // A set that keeps no places takes no room for their spans either.
    if (held.spans.size() <= text) {
      // Spans are made for all texts kept so far, the others staying unknown until they are asked
      // for, and their bytes count at once.
      const size_t more = (byIndex_.size() - held.spans.size()) * sizeof(TSpan);
      held.bytes += more;
      placesBytes_ += more;
      held.spans.resize(byIndex_.size());
    }
    const auto count = static_cast<uint32_t>(sets_[set].places.size() - start[set]);
    // Set even when count is 0, so that a text without a fitting word is not walked again.
    sets_[set].spans[text] = TSpan{static_cast<uint32_t>(start[set]), count};
    sets_[set].bytes += count * sizeof(uint32_t);
    placesBytes_ += count * sizeof(uint32_t);
  }
}
