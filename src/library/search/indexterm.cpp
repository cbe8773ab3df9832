// Searching one term in one index of a book: the kind of index, the prepared term, index-key
// references, value lists and numbered ranges, posting lists with weights, and wildcards
// inside a term.
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "core/busystrip.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::Trim;

namespace {

constexpr char kIdxKeyMarker[] = "#idxkey#";

using TClock = std::chrono::steady_clock;

int64_t MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

bool IsIdxKeyReference(const std::string& text) {
  return text.size() >= 10 && text.starts_with(kIdxKeyMarker) && text.ends_with("##");
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Decimal text as a posting writes an id: digits, no leading zero.
bool IsCanonicalId(std::string_view text) {
  if (text.empty() || text.size() > 10 || (text[0] == '0' && text.size() > 1)) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The site ids a restriction list admits, by the key hit lists are ordered and searched by.
class TRestriction {
 public:
  explicit TRestriction(const TStringList* list) : active_(list != nullptr) {
    if (!list) return;
    numbers_.reserve(static_cast<size_t>(list->Count()));
    for (const std::string& entry : *list) {
      const std::string_view key = HitKey(entry);
      if (IsCanonicalId(key)) {
        int64_t number = 0;
        std::from_chars(key.data(), key.data() + key.size(), number);
        numbers_.push_back(number);
      } else {
        others_.insert(key);
      }
    }
    std::sort(numbers_.begin(), numbers_.end());
    Index();
  }
  explicit TRestriction(const std::vector<TIdHit>* ids) : active_(ids != nullptr), ids_(ids) {}
  bool Active() const { return active_; }
  // Postings come in id order: each search gallops on from where the last one ended, and
  // most end where it stands.
  bool Excludes(int64_t id) {
    if (!active_) return false;
    if (ids_ && id >= last_ && cursor_ < ids_->size() && (*ids_)[cursor_].siteId >= id) {
      last_ = id;
      return (*ids_)[cursor_].siteId != id;
    }
    return Search(id);
  }

 private:
  bool Search(int64_t id) {
    if (id >= 0 && bitmap_) {
      const auto at = static_cast<uint64_t>(id);
      return at >= bits_.size() * 64 || ((bits_[at / 64] >> (at % 64)) & 1) == 0;
    }
    if (id < 0) return !others_.count(std::to_string(id));
    if (id < last_) cursor_ = 0;
    last_ = id;
    if (ids_) {
      const std::vector<TIdHit>& ids = *ids_;
      cursor_ = Gallop(cursor_, ids.size(), [&](size_t at) { return ids[at].siteId < id; });
      return cursor_ == ids.size() || ids[cursor_].siteId != id;
    }
    cursor_ = Gallop(cursor_, numbers_.size(), [&](size_t at) { return numbers_[at] < id; });
    return cursor_ == numbers_.size() || numbers_[cursor_] != id;
  }

  // A bitmap when it is not much larger than the ids (site ids are offsets, often far
  // apart): a posting is then checked in one step.
  void Index() {
    if (numbers_.empty() || numbers_.front() < 0) return;
    const uint64_t words = static_cast<uint64_t>(numbers_.back()) / 64 + 1;
    if (words > numbers_.size() * 4 + 1024) return;
    bits_.assign(words, 0);
    for (int64_t number : numbers_) bits_[static_cast<uint64_t>(number) / 64] |= uint64_t{1} << (number % 64);
    bitmap_ = true;
  }

  // The first position from on where below is false, below being true up to some position.
  template <typename TBelow>
  static size_t Gallop(size_t from, size_t size, const TBelow& below) {
    size_t low = from;
    size_t high = from;
    size_t step = 1;
    while (high < size && below(high)) {
      low = high + 1;
      high += step;
      step *= 2;
    }
    high = std::min(high, size);
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (below(middle)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  bool active_;
  const std::vector<TIdHit>* ids_ = nullptr;
  bool bitmap_ = false;
  size_t cursor_ = 0;
  int64_t last_ = -1;
  std::vector<int64_t> numbers_;
  std::vector<uint64_t> bits_;
  std::unordered_set<std::string_view> others_;
};

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Sorted, duplicates accepted: the result form of a term.
std::unique_ptr<TStringList> NewResultList() {
  auto list = std::make_unique<TStringList>();
  list->SetDuplicates(dupAccept);
  list->SetSorted(true);
  return list;
}

// The entries of a term as adding them one by one would place them, in one pass: an
// entry goes before the equal ones already there. A numbered range keeps its order.
void FillResult(TStringList& result, std::vector<std::pair<std::string, int64_t>>& collected) {
  if (result.Sorted()) {
    // Decimal ids sort the same with and without case; comparing bytes is cheaper.
    const bool ids =
        std::all_of(collected.begin(), collected.end(), [](const auto& entry) { return IsCanonicalId(entry.first); });
    result.SetSorted(false);
    if (ids) result.SetCaseSensitive(true);
    std::vector<size_t> order(collected.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (ids) {
      // The text order of decimal numbers: the digits padded with zeros to ten places,
      // then the shorter first.
      std::vector<std::pair<uint64_t, size_t>> keys(collected.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& text = collected[i].first;
        uint64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        for (size_t n = text.size(); n < 10; ++n) value *= 10;
        keys[i] = {value, text.size()};
      }
      std::sort(order.begin(), order.end(),
                [&](size_t a, size_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a > b; });
    } else {
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = result.CompareStrings(collected[a].first, collected[b].first);
        return c != 0 ? c < 0 : a > b;
      });
    }
    for (size_t i : order)
      result.AddObject(std::move(collected[i].first), static_cast<TStringList::TObjectTag>(collected[i].second));
    result.SetSorted(true);
    return;
  }
  for (auto& [entry, weight] : collected)
    result.AddObject(std::move(entry), static_cast<TStringList::TObjectTag>(weight));
}

// The ids of a term in id order, equal ids as adding them one by one before the equal ones
// would place them: the latest first. Taken from the lines as they come, repeats included:
// from the position kept on (the first line that gave ids ends there), an id without weight
// that an earlier entry holds is dropped, as its line adds nothing to it. Sorted by radix,
// which costs less than a set of the ids seen, whose ids are offsets far apart.
void SettleIds(std::vector<TIdHit>& found, size_t kept) {
  bool ascending = true;
  for (size_t i = 1; i < found.size() && ascending; ++i) ascending = found[i - 1].siteId < found[i].siteId;
  if (ascending) return;
  struct TEntry {
    TIdHit hit;
    uint32_t position;
  };
  std::vector<TEntry> entries(found.size());
  for (size_t i = 0; i < found.size(); ++i) entries[i] = {found[i], static_cast<uint32_t>(i)};
  uint32_t largest = 0;
  for (const TIdHit& hit : found) largest = std::max(largest, static_cast<uint32_t>(hit.siteId));
  // A few hits are sorted by comparison: the radix passes' counters would cost more.
  constexpr size_t kFewHits = 512;
  if (entries.size() < kFewHits)
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
      return static_cast<uint32_t>(a.hit.siteId) < static_cast<uint32_t>(b.hit.siteId);
    });
  // Stable passes of eleven bits: equal ids stay in the order they were taken.
  std::vector<TEntry> sorted(entries.size() < kFewHits ? 0 : entries.size());
  for (uint32_t shift = 0; entries.size() >= kFewHits && shift < 32 && (largest >> shift) != 0; shift += 11) {
    std::vector<size_t> starts(2049, 0);
    for (const TEntry& e : entries) ++starts[((static_cast<uint32_t>(e.hit.siteId) >> shift) & 2047) + 1];
    for (size_t digit = 1; digit < starts.size(); ++digit) starts[digit] += starts[digit - 1];
    for (const TEntry& e : entries) sorted[starts[(static_cast<uint32_t>(e.hit.siteId) >> shift) & 2047]++] = e;
    entries.swap(sorted);
  }
  found.clear();
  for (size_t group = 0; group < entries.size();) {
    size_t end = group + 1;
    while (end < entries.size() && entries[end].hit.siteId == entries[group].hit.siteId) ++end;
    // The first of the id stays; of the later ones those with a weight or before kept.
    for (size_t i = end; i-- > group;) {
      const TEntry& e = entries[i];
      if (i == group || e.position < kept || e.hit.weight != 0) found.push_back(e.hit);
    }
    group = end;
  }
}

// The same rule in the order taken, for a numbered range, whose order is its own.
void DropRepeatedIds(std::vector<TIdHit>& found, size_t kept) {
  std::unordered_set<int32_t> seen;
  size_t out = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    const bool repeated = !seen.insert(found[i].siteId).second;
    if (repeated && i >= kept && found[i].weight == 0) continue;
    found[out++] = found[i];
  }
  found.resize(out);
}

int32_t WeightOf(int32_t value) {
  return value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -value;
}

// The values of a posting list in place (mapped file) or read into a buffer.
class TPostingValues {
 public:
  int32_t operator[](size_t at) const {
    if (bytes_) return Le32(bytes_ + at * 4);
    return values_[at];
  }
  size_t size() const { return size_; }
  bool Load(const TByteSource& dat, int32_t offset, int32_t count, std::vector<int32_t>& buffer,
            const std::function<bool(int32_t, int32_t, std::vector<int32_t>&)>& read) {
    bytes_ = nullptr;
    values_ = nullptr;
    size_ = 0;
    const std::span<const uint8_t> mapped = dat.Bytes();
    if (!mapped.empty()) {
      if (offset < 0 || count < 0 || static_cast<int64_t>(mapped.size()) - offset < int64_t{count} * 4) return false;
      bytes_ = mapped.data() + offset;
      size_ = static_cast<size_t>(count);
      return true;
    }
    if (!read(offset, count, buffer)) return false;
    values_ = buffer.data();
    size_ = buffer.size();
    return true;
  }

 private:
  const uint8_t* bytes_ = nullptr;
  const int32_t* values_ = nullptr;
  size_t size_ = 0;
};

// Whether the ids of a list (its values that are not weights) rise strictly: each id against
// the last id before it, without branches. last carries over from the values before.
bool RisingIdsStepwise(const int32_t* values, size_t count, int32_t& last) {
  bool rising = true;
  for (size_t i = 0; i < count; ++i) {
    const int32_t value = values[i];
    const bool id = value >= 0;
    rising &= !id || value > last;
    last = id ? value : last;
  }
  return rising;
}

// The same eight values at a time: where no two weights stand together, the id before each
// id is the value before it or the one before that, so every lane is checked on its own.
bool RisingIds(const int32_t* values, size_t count, int32_t& last) {
  constexpr size_t kLanes = 8;
  if (count < 2 + kLanes) return RisingIdsStepwise(values, count, last);
  int32_t carried = last;
  bool rising = RisingIdsStepwise(values, 2, carried);
  // The first two values against the ids before the block.
  int checked = 1, single = 1;
  size_t i = 2;
#if defined(__GNUC__)
  // As vectors: the compiler does not make the lanes of the loop below one instruction each.
  constexpr size_t kWidth = 4;  // lanes of the narrowest vector registers
  typedef int32_t TLanes __attribute__((vector_size(kWidth * sizeof(int32_t))));
  const TLanes zero = {};
  TLanes checkedLanes = zero == zero, singleLanes = zero == zero;  // all set
  for (; i + kWidth <= count; i += kWidth) {
    TLanes value, one, two;
    std::memcpy(&value, values + i, sizeof value);
    std::memcpy(&one, values + i - 1, sizeof one);
    std::memcpy(&two, values + i - 2, sizeof two);
    const TLanes oneIsId = one >= zero, twoIsId = two >= zero;
    const TLanes before = (one & oneIsId) | (two & ~oneIsId);
    checkedLanes &= (value < zero) | (before < value);
    singleLanes &= oneIsId | twoIsId;
  }
  for (size_t k = 0; k < kWidth; ++k) {
    checked &= static_cast<int>(checkedLanes[k] != 0);
    single &= static_cast<int>(singleLanes[k] != 0);
  }
#endif
  for (; i + kLanes <= count; i += kLanes) {
    for (size_t k = 0; k < kLanes; ++k) {
      const int32_t value = values[i + k], one = values[i + k - 1], two = values[i + k - 2];
      const int32_t before = one >= 0 ? one : two;
      checked &= static_cast<int>(value < 0) | static_cast<int>(before < value);
      single &= static_cast<int>(one >= 0) | static_cast<int>(two >= 0);
    }
  }
  if (!single) return RisingIdsStepwise(values, count, last);
  // The rest, from the last id of the lanes on.
  int32_t tail = carried;
  for (size_t j = i; j-- > 0;) {
    if (values[j] >= 0) {
      tail = values[j];
      break;
    }
  }
  rising = rising && checked && RisingIdsStepwise(values + i, count - i, tail);
  last = tail;
  return rising;
}

// The entries of a list with rising ids whose ids the sorted restriction holds, found by
// bisection: what the walk over the whole list with the restriction takes, in its order.
void TakeRestricted(const TPostingValues& values, const std::vector<TIdHit>& restriction,
                    std::vector<TIdHit>& found) {
  // The position of the first id at or after a position; size when none.
  auto idFrom = [&](size_t at) {
    while (at < values.size() && values[at] < 0) ++at;
    return at;
  };
  size_t low = 0;
  int32_t previous = -1;
  for (const TIdHit& wanted : restriction) {
    if (wanted.siteId == previous) continue;
    previous = wanted.siteId;
    size_t high = values.size();
    // The first position whose next id is at least the one wanted.
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const size_t at = idFrom(middle);
      if (at < values.size() && values[at] < wanted.siteId) {
        low = at + 1;
      } else {
        high = middle;
      }
    }
    low = idFrom(low);
    if (low >= values.size()) return;
    if (values[low] != wanted.siteId) continue;
    const int32_t weight = low > 0 && values[low - 1] < 0 ? WeightOf(values[low - 1]) : 0;
    found.push_back({wanted.siteId, weight});
    ++low;
  }
}

// TakeRestricted over one block of a list whose ids rose up to its end, as the blocks are
// read: the wanted ids from next on that the block reaches are looked up in it; before is
// the value ahead of the block (a weight for its first id).
void TakeRestrictedInBlock(std::span<const int32_t> block, int32_t before, const std::vector<TIdHit>& restriction,
                           size_t& next, std::vector<TIdHit>& found) {
  int32_t top = -1;  // the block's last id
  for (size_t i = block.size(); i-- > 0;) {
    if (block[i] >= 0) {
      top = block[i];
      break;
    }
  }
  auto idFrom = [&](size_t at) {
    while (at < block.size() && block[at] < 0) ++at;
    return at;
  };
  size_t low = 0;
  for (; next < restriction.size() && restriction[next].siteId <= top; ++next) {
    const int32_t wanted = restriction[next].siteId;
    if (next > 0 && restriction[next - 1].siteId == wanted) continue;
    size_t high = block.size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      const size_t at = idFrom(middle);
      if (at < block.size() && block[at] < wanted) {
        low = at + 1;
      } else {
        high = middle;
      }
    }
    low = idFrom(low);
    if (block[low] != wanted) continue;
    const int32_t ahead = low > 0 ? block[low - 1] : before;
    found.push_back({wanted, ahead < 0 ? WeightOf(ahead) : 0});
    ++low;
  }
}

// A key of an index as a term of the query evaluated in place of an inner wildcard: the
// term search encodes entities again, so they are decoded here; blanks and brackets take
// the evaluator's phrase blank and bracket markers, so that the key stays one term.
std::string QueryFormOfKey(const std::string& key) {
  std::string text = DecodeEntities(key, true);
  for (char& c : text) {
    if (c == ' ') c = '\xFF';
    if (c == '(') c = '\xFD';
    if (c == ')') c = '\xFE';
  }
  return text;
}

}  // namespace

bool IsWordIndexName(const std::string& lower) {
  return lower == "qlidx" || lower == "qlhidx" || Contains(lower, "_qlidx") || Contains(lower, "_qlhidx");
}

TBookSet* TQLIndexSearch::BookSet() const {
  if (FBookSet) return FBookSet;
  return GlobalTools && GlobalTools->FBookSet ? GlobalTools->FBookSet.get() : nullptr;
}

std::string TQLIndexSearch::ReversedWordIndex(const std::string& name) {
  const std::string lower = AnsiLowerCase(name);
  if (lower == "qlidx" || lower == "qlhidx") return "r" + name;
  for (const char* part : {"_qlhidx", "_qlidx"}) {
    size_t at = lower.find(part);
    if (at != std::string::npos) return name.substr(0, at + 1) + "r" + name.substr(at + 1);
  }
  // A word index by its configured type only: its reversed form, if the book has one, can
  // only be the plain "r" + name.
  const std::string candidate = "r" + name;
  const bool available = SelectIndex(candidate);
  ReleaseIndex();
  if (!available) LogDebug("No reversed index " + candidate + " for a leading wildcard; searched as written");
  return available ? candidate : std::string();
}

bool TQLIndexSearch::ReadPostingValues(int32_t offset, int32_t count, std::vector<int32_t>& values) const {
  values.clear();
  if (FDatStream == nullptr || offset < 0 || count < 0) return false;
  if (count == 0) return true;
  const int64_t bytes = int64_t{count} * 4;
  if (FDatStream->Size() - offset < bytes) return false;
  // Read in place: the values are as wide as the bytes they are made of.
  values.resize(static_cast<size_t>(count));
  auto* raw = reinterpret_cast<uint8_t*>(values.data());
  if (FDatStream->ReadAt(offset, raw, bytes) != bytes) return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < values.size(); ++i) {
      uint8_t le[4];
      std::memcpy(le, raw + i * 4, 4);
      values[i] = Le32(le);
    }
  }
  return true;
}

std::unique_ptr<TStringList> TQLIndexSearch::SearchIndex(const std::string& indexName, const std::string& term,
                                                         const TStringList* restriction) {
  THitSet hits = SearchTerm(indexName, term, restriction, nullptr);
  const bool ids = hits.form == THitSet::TForm::Ids;
  std::unique_ptr<TStringList> list = hits.TakeText();
  if (ids) {
    // Decimal ids sort the same with and without case; the list says it is sorted.
    list->SetCaseSensitive(true);
    list->SetSorted(true);
  }
  return list;
}

THitSet TQLIndexSearch::SearchTerm(const std::string& indexName, const std::string& term,
                                   const TStringList* restriction, const std::vector<TIdHit>* idRestriction) {
  TTermLines located = LocateTerm(indexName, term);
  return DecodeTerm(located, restriction, idRestriction);
}

TQLIndexSearch::TTermLines TQLIndexSearch::LocateTerm(const std::string& indexName, const std::string& term) {
  TTermLines located;
  located.indexName = indexName;
  located.term = term;
  // Only the debug log tells the time a term took.
  if (LogDebugEnabled) located.started = std::chrono::steady_clock::now();
  const auto started = located.started;
  TBookSet* bookSet = BookSet();
  FUseCollation =
      (bookSet && bookSet->NST()) || (GlobalTools && GlobalTools->FOptions.Values(Opt::NEWSEARCHTECH) == "1");
  auto closingLine = [&](const TStringList* result) {
    if (LogDebugEnabled)
      LogDebug("Time for subsearch index:" + indexName + " key:" + term +
               (result ? " count:" + std::to_string(result->Count()) : std::string()) +
               " time:" + std::to_string(MillisecondsSince(started)));
  };
  located.done = true;
  if (term.empty()) {
    closingLine(nullptr);
    return located;
  }

  const std::string lowerName = AnsiLowerCase(indexName);
  FIndexName = indexName;
  FCollectHitWords = lowerName != "qlid" && lowerName != "srchgrpidx" && lowerName != "phon";
  FWordIndex = IsWordIndexName(lowerName);
  FNumericIndex = false;
  if (!FWordIndex && bookSet) {
    const int32_t type = bookSet->GetIndexType(indexName);
    FNumericIndex = type == 2;
    FWordIndex = type == 3;
  }
  FReversed = false;
  FSequentialRead = false;

  if (!FWordIndex && IsIdxKeyReference(term)) {
    const std::string reference = term.substr(8, term.size() - 10);
    const std::string file = FBookName + "\\QLB_" + Base() + "_" + indexName + ".idx";
    std::unique_ptr<TStringList> result = ExpandPostings(file, reference, indexName);
    if (!result) result = NewResultList();
    closingLine(result.get());
    located.hits = THitSet::Text(std::move(result));
    return located;
  }

  std::string t = AnsiLowerCase(term);
  for (char& c : t) {
    switch (static_cast<unsigned char>(c)) {
      case 0xFD: c = '('; break;
      case 0xFE: c = ')'; break;
      case 0xFF: c = ' '; break;
      default: break;
    }
  }
  auto isWildcard = [this](char c) { return FWildcardSet[static_cast<unsigned char>(c)]; };
  const bool leadingWildcardOnly = !t.empty() && isWildcard(t.front()) && !isWildcard(t.back());
  std::string searchName = indexName;
  std::string valueListText;
  if (FWordIndex && !FUseCollation) {
    if (leadingWildcardOnly) {
      std::string reversed = ReversedWordIndex(indexName);
      if (!reversed.empty()) {
        searchName = reversed;
        t = TTools::ReverseKeepEntities(t);
        FReversed = true;
      }
    }
  } else {
    size_t ops = 0;
    while (ops < t.size() && (t[ops] == '<' || t[ops] == '=' || t[ops] == '>')) ++ops;
    const std::string prefix = t.substr(0, ops);
    t.erase(0, ops);
    if (IsIdxKeyReference(t)) {
      t.resize(t.size() - 2);
      t.erase(0, std::min<size_t>(24, t.size()));
      if (!t.empty() && t[0] == '\t') t.erase(0, 1);
      size_t tab = t.find('\t');
      if (tab != std::string::npos) t.resize(tab);
      EncodeEntitiesInPlace(t);
    } else {
      // Quotes enclosing the term stay quotes: encoded, the key comparison could no
      // longer take them off.
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        std::string inner = t.substr(1, t.size() - 2);
        EncodeEntitiesInPlace(inner);
        t = '"' + inner + '"';
      } else {
        EncodeEntitiesInPlace(t);
      }
      const size_t bracket = t.find("[#");
      const bool rangeText = bracket != std::string::npos && bracket < t.find(']');
      if (FCollectHitWords && !rangeText) valueListText = t;
      if (!t.empty() && isWildcard(t.front()) && !isWildcard(t.back())) {
        // A word index searched under the collation keeps its own reversed form.
        const std::string reversed = FWordIndex ? ReversedWordIndex(indexName) : "r" + indexName;
        if (!reversed.empty()) {
          searchName = reversed;
          t = TTools::ReverseKeepEntities(t);
          FReversed = true;
        }
      }
      t = prefix + t;
    }
  }
  if (LogDebugEnabled) LogDebug("Now search index \"" + searchName + "\" for \"" + t + "\"");

  if (!SelectIndex(searchName)) {
    FIndexName = indexName;
    closingLine(NewResultList().get());
    located.hits = THitSet::Ids({});
    return located;
  }
  // Hit words name the index as the query did, not its reversed form.
  FIndexName = indexName;
  located.done = false;
  located.searchName = searchName;
  located.reversed = FReversed;
  try {
    FPos = 0;
    if (t.size() == 1 && isWildcard(t[0])) t = "[" + t + "]";
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string& source =
          valueListText.size() >= 2 && valueListText.front() == '[' && valueListText.back() == ']' ? valueListText : t;
      const size_t comma = source.find(',');
      AddHitWord(FuzzyTermMarker + (comma == std::string::npos ? std::string() : source.substr(1, comma - 1)));
      located.lines = ScanIndex(t, located.numbered);
    } else {
      located.lines = FindKey(t);
    }
    if (LogDebugEnabled) LogDebug("searchWords time:" + std::to_string(MillisecondsSince(started)));
    for (size_t i = 0; i < located.lines.size(); ++i) {
      const std::string& line = located.lines[i];
      int32_t offset = 0, values = 0;
      if ((i > 0 && line == located.lines[i - 1]) || !CarriesPostings(line, offset, values)) continue;
      const int64_t count = offset < 0 ? 1 : std::max(values, 0);
      if (located.values == 0) located.firstValues = count;
      located.values += count;
    }
  } catch (const std::exception& e) {
    LogError("Index " + indexName + " of " + FBookName + ": " + e.what());
    located.failed = true;
  }
  ReleaseIndex();
  FIndexName = indexName;
  return located;
}

THitSet TQLIndexSearch::DecodeTerm(TTermLines& located, const TStringList* restriction,
                                   const std::vector<TIdHit>* idRestriction) {
  if (located.done) return std::move(located.hits);
  const std::string& indexName = located.indexName;
  const std::string& term = located.term;
  const auto started = located.started;
  // A restriction of another form (anchored entries, book keys) cannot be searched by id.
  if (restriction && restriction->Count() > 0 &&
      (Contains((*restriction)[0], "#") || Contains((*restriction)[0], "mainbook"))) {
    restriction = nullptr;
  }
  TRestriction restricted = idRestriction ? TRestriction(idRestriction) : TRestriction(restriction);
  const bool numbered = located.numbered;
  std::vector<std::pair<std::string, int64_t>> collected;  // keys, in key mode
  std::vector<TIdHit> found;                               // ids, in the order taken, repeats included
  // Room for every value of the lines (weights included) unless a restriction bounds them:
  // a long list grown step by step is copied at every step. What stays unused is never
  // touched.
  constexpr int64_t kReservedHits = 1 << 16, kMostReserved = 1 << 24;
  const bool bounded = idRestriction || (restriction && restriction->Count() > 0);
  found.reserve(static_cast<size_t>(std::clamp<int64_t>(located.values, 0, bounded ? kReservedHits : kMostReserved)));
  size_t kept = 0;  // entries before it are never dropped as repeats
  if (!located.failed && SelectIndex(located.searchName)) {
    FReversed = located.reversed;
    try {
      const std::vector<std::string>& lines = located.lines;
      std::unordered_set<std::string> presentKeys;
      std::vector<int32_t> buffer;
      TPostingValues values;
      auto read = [this](int32_t offset, int32_t count, std::vector<int32_t>& into) {
        return ReadPostingValues(offset, count, into);
      };
      bool taken = false;  // whether a line gave ids yet
      for (size_t i = 0; i < lines.size(); ++i) {
        if (PolledCancelled(i, 64)) break;
        const std::string& line = lines[i];
        if (i > 0 && line == lines[i - 1]) continue;
        // An empty or damaged line names no document (read as it stands, it would name the
        // book's information document 0).
        int32_t offset = 0, count = 0;
        if (!CarriesPostings(line, offset, count)) continue;
        if (FKeyMode) {
          // The key alone: a register's target after its TAB is no part of the word.
          std::string key = ParseIndexLine(line).key;
          if (FReversed) key = TTools::ReverseKeepEntities(key);
          if (!key.empty() && presentKeys.insert(key).second) collected.emplace_back(std::move(key), 0);
          continue;
        }
        if (offset < 0) {
          if (!restricted.Excludes(count)) found.push_back({count, 0});
        } else if (values.Load(*FDatStream, offset, count, buffer, read)) {
          // A few wanted ids in a long list with rising ids are looked up, not walked to.
          constexpr size_t kLookupsPerValue = 24;
          const bool few = idRestriction && !idRestriction->empty() &&
                           values.size() > idRestriction->size() * kLookupsPerValue && current_ != nullptr;
          // Whether the list's ids rise: -1 not known yet, 0 no, 1 yes.
          int rises = -1;
          if (few) {
            const auto known = current_->RisingLists.find(offset);
            if (known != current_->RisingLists.end()) rises = known->second ? 1 : 0;
          }
          int32_t weight = 0;
          const bool all = !restricted.Active();
          auto walk = [&](int32_t value) {
            if (value < 0) {
              weight = WeightOf(value);
              return;
            }
            const int32_t given = weight;
            weight = 0;
            if (!all && restricted.Excludes(value)) return;
            found.push_back({value, given});
          };
          bool looked = false;  // the wanted ids were looked up as the list was read
          if (few && rises == -1) {
            // Asked once per list, in blocks; the wanted ids are looked up in each block as it
            // comes, while the ids rise.
            constexpr int64_t kBlock = 4096;  // values
            std::vector<int32_t> block;
            int32_t last = -1;
            int32_t before = 0;
            size_t next = 0;
            const size_t start = found.size();
            bool rising = true;
            const std::span<const uint8_t> mapped = FDatStream->Bytes();
            for (int64_t from = 0; from < count && rising; from += kBlock) {
              const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - from, kBlock));
              const int64_t at = offset + from * 4;
              std::span<const int32_t> ids;
              if (!mapped.empty() && at >= 0 && static_cast<int64_t>(mapped.size()) - at >= int64_t{n} * 4 &&
                  std::endian::native == std::endian::little &&
                  (reinterpret_cast<uintptr_t>(mapped.data()) + at) % 4 == 0) {
                ids = {reinterpret_cast<const int32_t*>(mapped.data() + at), static_cast<size_t>(n)};
              } else if (ReadPostingValues(static_cast<int32_t>(at), n, block)) {
                ids = block;
              } else {
                rising = false;
                continue;
              }
              rising = RisingIds(ids.data(), ids.size(), last);
              if (!rising || ids.empty()) continue;
              TakeRestrictedInBlock(ids, before, *idRestriction, next, found);
              before = ids.back();
            }
            current_->RisingLists.emplace(offset, rising);
            rises = rising ? 1 : 0;
            looked = rising;
            if (!rising) found.resize(start);
          }
          if (looked) {
            // Taken as the blocks were read.
          } else if (few && rises == 1) {
            TakeRestricted(values, *idRestriction, found);
          } else {
            for (size_t v = 0; v < values.size(); ++v) walk(values[v]);
          }
        }
        if (!taken && !found.empty()) {
          taken = true;
          kept = found.size();
        }
      }
    } catch (const std::exception& e) { LogError("Index " + indexName + " of " + FBookName + ": " + e.what()); }
    ReleaseIndex();
  }
  FIndexName = indexName;
  if (FKeyMode || numbered) {
    std::unique_ptr<TStringList> result = NewResultList();
    DropRepeatedIds(found, kept);
    for (const TIdHit& hit : found) collected.emplace_back(std::to_string(hit.siteId), hit.weight);
    if (numbered) result->SetSorted(false);
    FillResult(*result, collected);
    if (numbered) {
      const int n = result->Count();
      for (int i = 0; i < n; ++i) result->SetObject(i, static_cast<TStringList::TObjectTag>(n - i));
    }
    if (LogDebugEnabled)
      LogDebug("Time for subsearch index:" + indexName + " key:" + term + " count:" + std::to_string(result->Count()) +
               " time:" + std::to_string(MillisecondsSince(started)));
    return THitSet::Text(std::move(result));
  }
  SettleIds(found, kept);
  if (LogDebugEnabled)
    LogDebug("Time for subsearch index:" + indexName + " key:" + term + " count:" + std::to_string(found.size()) +
             " time:" + std::to_string(MillisecondsSince(started)));
  return THitSet::Ids(std::move(found));
}

std::vector<TIdHit> TQLIndexSearch::DropTermIds(std::vector<TIdHit> ids, TTermLines& located) {
  const auto started = TClock::now();
  const size_t given = ids.size();
  size_t termIds = 0;  // the term's hits, as its lists are walked
  std::vector<uint8_t> dropped(ids.size(), 0);
  if (!located.failed && !ids.empty() && SelectIndex(located.searchName)) {
    FReversed = located.reversed;
    size_t cursor = 0;
    int32_t last = -1;
    // Every hit of the id: rising ids gallop on from the last one, a falling one from the start.
    auto drop = [&](int32_t id) {
      ++termIds;
      if (id < last) cursor = 0;
      last = id;
      cursor = SeekIdHit(ids, cursor, id);
      for (size_t at = cursor; at < ids.size() && ids[at].siteId == id; ++at) dropped[at] = 1;
    };
    try {
      const std::vector<std::string>& lines = located.lines;
      std::vector<int32_t> buffer;
      TPostingValues values;
      auto read = [this](int32_t offset, int32_t count, std::vector<int32_t>& into) {
        return ReadPostingValues(offset, count, into);
      };
      for (size_t i = 0; i < lines.size(); ++i) {
        if (PolledCancelled(i, 64)) break;
        const std::string& line = lines[i];
        int32_t offset = 0, count = 0;
        if ((i > 0 && line == lines[i - 1]) || !CarriesPostings(line, offset, count)) continue;
        if (offset < 0) {
          drop(count);
        } else if (values.Load(*FDatStream, offset, count, buffer, read)) {
          for (size_t v = 0; v < values.size(); ++v)
            if (const int32_t value = values[v]; value >= 0) drop(value);
        }
      }
    } catch (const std::exception& e) {
      LogError("Index " + located.indexName + " of " + FBookName + ": " + e.what());
    }
    ReleaseIndex();
  }
  FIndexName = located.indexName;
  size_t out = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (!dropped[i]) ids[out++] = ids[i];
  ids.resize(out);
  LogCompareLinkListTime(given, termIds, true, started);
  return ids;
}

std::unique_ptr<TStringList> TQLIndexSearch::ExpandPostings(const std::string& indexFile, const std::string& reference,
                                                            const std::string& /*indexName*/) {
  std::string file = indexFile;
  std::string text = reference;
  size_t dollar = text.find('$');
  if (dollar != std::string::npos) {
    file = text.substr(0, dollar);
    text.erase(0, dollar + 1);
  }
  std::string query;
  size_t question = text.find('?');
  if (question != std::string::npos) {
    query = text.substr(question);
    text.resize(question);
  }
  std::string anchor;
  size_t lastTab = text.rfind('\t');
  if (lastTab != std::string::npos) {
    anchor = Trim(text.substr(lastTab + 1));
    text.resize(text.find('\t'));
    if (!anchor.empty()) anchor = "#" + anchor;
  }
  size_t cut = file.find_last_of("\\/");
  const std::string bookKey = cut == std::string::npos ? std::string() : file.substr(0, cut);
  const std::string fileName = cut == std::string::npos ? file : file.substr(cut + 1);
  const int32_t offset = Hex8ToInt(text.substr(0, std::min<size_t>(8, text.size())));
  const int32_t count = text.size() > 8 ? Hex8ToInt(text.substr(8, 8)) : -1;

  TBookSet* bookSet = BookSet();
  if (!bookSet) return nullptr;
  // Junk in the hexadecimal fields reads as -1, which would become the site id -1.
  if (!CarriesPostings(text)) return NewResultList();
  std::unique_ptr<TStringList> ids = bookSet->ReadSiteIDs(bookKey, fileName, offset, count);
  if (!ids) return nullptr;
  auto result = NewResultList();
  for (int i = 0; i < ids->Count(); ++i) result->AddObject(bookKey + "/" + (*ids)[i] + anchor + query, ids->Objects(i));
  return result;
}

void TQLIndexSearch::ExpandInnerWildcard(const std::string& indexName, const std::string& term,
                                         std::string& queryText) {
  queryText.clear();
  struct TKeyModeScope {
    TQLIndexSearch& search;
    std::string savedHitWords;
    ~TKeyModeScope() { search.FKeyMode = false; }
  } scope{*this, FHitWords};
  FKeyMode = true;
  size_t last = std::string::npos;
  for (size_t i = 0; i < term.size(); ++i) {
    if (FWildcardSet[static_cast<unsigned char>(term[i])]) last = i;
  }
  if (last == std::string::npos) return;

  std::string found;
  std::unique_ptr<TStringList> first = SearchIndex(indexName, term.substr(0, last + 1), nullptr);
  if (first && first->Count() > 0) {
    std::unique_ptr<TStringList> second = SearchIndex(indexName, term.substr(last), nullptr);
    for (int i = 0; second && i < first->Count(); ++i) {
      if (BusyCancelled()) break;
      const std::string& key = (*first)[i];
      int at = 0;
      if (!second->Find(key, at)) continue;
      queryText += indexName + ":" + QueryFormOfKey(key) + " " + FOrWord + " ";
      found += key + "^";
    }
  }
  FHitWords = scope.savedHitWords;
  if (!found.empty()) {
    if (!FHitWords.empty()) FHitWords += "^";
    FHitWords += found;
  }
}
