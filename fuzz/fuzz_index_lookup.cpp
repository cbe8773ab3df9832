// Any index file, posting file and term: lookups and scans end, every line a lookup returns
// matches the term; term searches end, their ids are site ids (not negative) in id order,
// with weights that are not negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/bookfiles/collation.h"
#include "library/search/indexsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  size_t termLength = data[1] % 24;
  size_t datLength = data[2] % 64;
  if (3 + termLength + datLength > size) return 0;
  const std::string term(reinterpret_cast<const char*>(data + 3), termLength);
  const std::string dat(reinterpret_cast<const char*>(data + 3 + termLength), datLength);
  const std::string idx(reinterpret_cast<const char*>(data + 3 + termLength + datLength),
                        size - 3 - termLength - datLength);

  static const bool ranked = [] {
    GlobalCharRanking = new TMultiCompareStructure;
    GlobalCharRanking->LoadRanks(BuiltInRankLines());
    return true;
  }();
  (void)ranked;

  TQLIndexSearch search("fuzz", "/nonexistent-folder/fuzz", "", 0);
  auto cache = std::make_unique<tIndexFileCache>();
  cache->IdxStream = std::make_unique<TMemoryByteSource>(std::string_view(idx));
  cache->DatStream = std::make_unique<TMemoryByteSource>(std::string_view(dat));
  cache->IdxSize = idx.size() < 2 ? 0 : static_cast<int64_t>(idx.size());
  search.FIndexFiles["f"] = std::move(cache);
  const std::string name = (flags & 1) ? "qlid" : "f";
  if (name == "qlid") search.FIndexFiles["qlid"] = std::move(search.FIndexFiles["f"]);
  if (!search.SelectIndex(name)) std::abort();
  search.FUseCollation = flags & 2;
  search.FNumericIndex = flags & 4;
  search.FReversed = flags & 8;
  search.FWordIndex = flags & 16;
  search.FKeyMode = flags & 32;

  for (const std::string& line : search.FindKey(term)) {
    if (search.CompareKey(line, term, false) != 0 && !term.empty() &&
        !search.FWildcardSet[static_cast<unsigned char>(term[0])]) {
      std::abort();
    }
  }
  bool numbered = false;
  search.ScanIndex(term, numbered);
  if (search.FSequentialRead) std::abort();

  // The whole term search over the same index ends, releases the index and gives its ids in
  // id order, as the evaluation combines them; then as the text list SearchIndex gives.
  search.ReleaseIndex();
  THitSet hits = search.SearchTerm(name, term, nullptr, nullptr);
  if (search.FSequentialRead || search.FIdxStream != nullptr) std::abort();
  for (size_t i = 0; i < hits.ids.size(); ++i) {
    if (hits.ids[i].siteId < 0 || hits.ids[i].weight < 0) std::abort();
    if (i > 0 && hits.ids[i].siteId < hits.ids[i - 1].siteId) std::abort();
  }
  hits.TakeText();
  std::string query;
  search.ExpandInnerWildcard(name, term, query);
  if (search.FKeyMode) std::abort();
  return 0;
}
