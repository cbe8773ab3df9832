// Hit lists of bare site ids while a query is evaluated: their combination, the order of
// their texts, and the text list they become at the end.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>

#include "core/busystrip.h"
#include "library/search/indexsearch.h"

namespace {

constexpr size_t kHitsPerPoll = 4096;

// The key HitKeyOrder merges its runs by: the id's digits padded to ten places, then their
// number.
uint64_t HitKey(uint32_t id) {
  static constexpr uint64_t kScales[] = {1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                         10'000,        1'000,       100,        10,        1};
  const size_t digits = DecimalLength(id);
  return id * kScales[digits - 1] * 16 + digits;
}

// HitKeyOrder of a few rising ids: their keys sorted in place, stable as the merge is; finding
// the runs of each length would cost more.
bool ShortHitKeyOrder(const std::vector<TIdHit>& ids, std::vector<uint32_t>& order) {
  constexpr size_t kMost = 32;
  if (ids.size() > kMost) return false;
  std::array<uint64_t, kMost> keys;
  std::array<uint32_t, kMost> sorted;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].siteId < 0 || (i > 0 && ids[i].siteId < ids[i - 1].siteId)) return false;
    const uint64_t key = HitKey(static_cast<uint32_t>(ids[i].siteId));
    size_t at = i;
    for (; at > 0 && keys[at - 1] > key; --at) {
      keys[at] = keys[at - 1];
      sorted[at] = sorted[at - 1];
    }
    keys[at] = key;
    sorted[at] = static_cast<uint32_t>(i);
  }
  order.assign(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(ids.size()));
  return true;
}

}  // namespace

size_t DecimalLength(uint32_t value) {
  static constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  // log10 from log2 (1233/4096 just above log10(2)), one short at most below a power of ten;
  // the lowest bit set changes no length and gives 0 its one place.
  value |= 1;
  const auto guess = static_cast<size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (value >= kPowers[guess] ? 1 : 0);
}

size_t SeekIdHit(const std::vector<TIdHit>& list, size_t from, int32_t id) {
  size_t low = from;
  size_t high = from;
  size_t step = 1;
  while (high < list.size() && list[high].siteId < id) {
    low = high + 1;
    high += step;
    step *= 2;
  }
  high = std::min(high, list.size());
  return static_cast<size_t>(std::partition_point(list.begin() + static_cast<std::ptrdiff_t>(low),
                                                  list.begin() + static_cast<std::ptrdiff_t>(high),
                                                  [id](const TIdHit& hit) { return hit.siteId < id; }) -
                             list.begin());
}

bool PolledCancelled(size_t step, size_t period) { return step % period == 0 && BusyCancelled(); }

THitSet THitSet::Ids(std::vector<TIdHit> ids) {
  THitSet set;
  set.form = TForm::Ids;
  set.ids = std::move(ids);
  return set;
}

THitSet THitSet::Text(std::unique_ptr<TStringList> text) {
  THitSet set;
  if (!text) return set;
  set.form = TForm::Text;
  set.text = std::move(text);
  return set;
}

int THitSet::Count() const {
  switch (form) {
    case TForm::None: return 0;
    case TForm::Ids: return static_cast<int>(ids.size());
    case TForm::Text: return text->Count();
  }
  return 0;
}

std::unique_ptr<TStringList> THitSet::TakeText() {
  std::unique_ptr<TStringList> result;
  if (form == TForm::Ids) result = IdHitsToText(ids);
  if (form == TForm::Text) result = std::move(text);
  *this = THitSet();
  return result;
}

std::vector<uint32_t> HitKeyOrder(const std::vector<TIdHit>& ids) {
  std::vector<uint32_t> order;
  order.reserve(ids.size());
  if (ShortHitKeyOrder(ids, order)) return order;
  // Ids of one length sort alike as numbers and as text and stand together in id order:
  // the runs of each length are merged by the text of their heads, compared as the digits
  // padded to ten places, then the length.
  struct TRun {
    size_t at, end;
    uint64_t scale, digits, key;
  };
  auto keyOf = [&ids](const TRun& run) {
    return static_cast<uint64_t>(static_cast<uint32_t>(ids[run.at].siteId)) * run.scale * 16 + run.digits;
  };
  std::array<TRun, 10> runs{};
  size_t count = 0;
  size_t start = 0;
  uint64_t limit = 1;
  for (uint64_t digits = 1; digits <= 10 && start < ids.size(); ++digits) {
    limit *= 10;
    const auto end = static_cast<size_t>(
        std::partition_point(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.end(),
                             [limit](const TIdHit& hit) { return static_cast<uint32_t>(hit.siteId) < limit; }) -
        ids.begin());
    if (end > start) {
      runs[count] = {start, end, 10'000'000'000 / limit, digits, 0};
      runs[count].key = keyOf(runs[count]);
      ++count;
    }
    start = end;
  }
  while (count > 0) {
    size_t best = 0;
    for (size_t r = 1; r < count; ++r)
      if (runs[r].key < runs[best].key) best = r;
    TRun& run = runs[best];
    // The run goes on while it stays below every other head.
    uint64_t bound = UINT64_MAX;
    for (size_t r = 0; r < count; ++r)
      if (r != best) bound = std::min(bound, runs[r].key);
    do { order.push_back(static_cast<uint32_t>(run.at)); } while (++run.at < run.end && (run.key = keyOf(run)) < bound);
    if (run.at == run.end) runs[best] = runs[--count];
  }
  return order;
}

std::unique_ptr<TStringList> IdHitsToText(const std::vector<TIdHit>& ids) {
  auto list = std::make_unique<TStringList>();
  list->SetDuplicates(dupAccept);
  list->Reserve(static_cast<int>(ids.size()));
  char digits[16];
  for (uint32_t at : HitKeyOrder(ids)) {
    const TIdHit& hit = ids[at];
    const auto end = std::to_chars(digits, digits + sizeof digits, hit.siteId).ptr;
    list->AddObject(std::string(digits, end), hit.weight);
  }
  return list;
}

std::vector<TIdHit> CombineIdHits(std::vector<TIdHit>& accumulated, std::vector<TIdHit>& added, bool negate,
                                  bool conjunction) {
  std::vector<TIdHit> first = std::move(accumulated);
  std::vector<TIdHit> second = std::move(added);
  if (!negate && (first.empty() || second.empty())) {
    if (conjunction) return {};
    return first.empty() ? std::move(second) : std::move(first);
  }
  const auto started = std::chrono::steady_clock::now();
  const bool secondLooksUp = negate || second.size() > first.size();
  const std::vector<TIdHit>& lookup = secondLooksUp ? second : first;
  const std::vector<TIdHit>& walked = secondLooksUp ? first : second;

  std::vector<TIdHit> result;
  size_t cursor = 0;
  if (!conjunction) {
    // The union: the lookup list, raised to the walked weights, with the walked hits it lacks.
    std::vector<TIdHit> kept = lookup;
    std::vector<TIdHit> missing;
    for (size_t i = 0; i < walked.size(); ++i) {
      if (PolledCancelled(i, kHitsPerPoll)) break;
      const TIdHit& hit = walked[i];
      cursor = SeekIdHit(lookup, cursor, hit.siteId);
      if (cursor < lookup.size() && lookup[cursor].siteId == hit.siteId) {
        kept[cursor].weight = std::max(kept[cursor].weight, hit.weight);
      } else {
        missing.push_back(hit);
      }
    }
    result.reserve(kept.size() + missing.size());
    std::merge(kept.begin(), kept.end(), missing.begin(), missing.end(), std::back_inserter(result),
               [](const TIdHit& a, const TIdHit& b) { return a.siteId < b.siteId; });
  } else {
    result = WalkIdHits(walked, lookup, negate);
  }
  LogCompareLinkListTime(first.size(), second.size(), conjunction, started);
  return result;
}

std::vector<TIdHit> WalkIdHits(const std::vector<TIdHit>& walked, const std::vector<TIdHit>& lookup, bool negate) {
  std::vector<TIdHit> result;
  size_t cursor = 0;
  result.reserve(negate ? walked.size() : std::min(walked.size(), lookup.size()));
  for (size_t i = 0; i < walked.size(); ++i) {
    if (PolledCancelled(i, kHitsPerPoll)) break;
    const TIdHit& hit = walked[i];
    cursor = SeekIdHit(lookup, cursor, hit.siteId);
    const bool found = cursor < lookup.size() && lookup[cursor].siteId == hit.siteId;
    if (negate) {
      if (!found) result.push_back(hit);
    } else if (found) {
      result.push_back({hit.siteId, std::max(hit.weight, lookup[cursor].weight)});
    }
  }
  return result;
}
