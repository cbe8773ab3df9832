// A search term is looked up by bisecting the book's .idx on disk, then its posting list is
// read from the .dat. Peer: std::lower_bound over the same keys held in memory, the bound
// for any exact lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "core/htmlchar.h"
#include "library/search/indexsearch.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

constexpr int kKeys = 1000000;
constexpr int kPostings = 10000;

struct TFixture {
  std::vector<std::string> words;
  std::vector<std::string> sorted;
  std::unique_ptr<TQLIndexSearch> search;
  // A searcher of its own for whole term searches, which select and release the index and
  // collect hit words; the lookups above keep the index selected and collect none.
  std::unique_ptr<TQLIndexSearch> termSearch;

  TFixture() {
    // Keys are entity-encoded in the books.
    for (const std::string& word : publisher::GenerateVocabulary(kKeys, 1)) words.push_back(EncodeEntities(word));
    publisher::TPublicationModel model;
    publisher::TBookModel book;
    publisher::TSearchIndexModel index;
    index.name = "qlidx";
    publisher::TRandom random(5);
    for (int i = 0; i < kKeys; ++i) {
      index.keys.push_back(
          {words[static_cast<size_t>(i)], "", false, {{static_cast<int32_t>(random.Below(1 << 24)), 0}}});
    }
    publisher::TSearchKey frequent{"zzzfrequent", "", false, {}};
    for (int i = 0; i < kPostings; ++i) {
      frequent.postings.push_back(
          {static_cast<int32_t>(random.Below(1 << 24)), static_cast<int32_t>(random.Below(100))});
    }
    index.keys.push_back(frequent);
    book.searchIndexes.push_back(std::move(index));
    model.books.push_back(std::move(book));
    const std::string root = plat::PrivateTempFolder();
    std::string error;
    if (!publisher::WritePublication(model, root, &error)) throw std::runtime_error(error);
    const std::string bookPath = plat::FromNativePath(root) + "mainbook/mainbook/mainbook";
    search = std::make_unique<TQLIndexSearch>("mainbook/mainbook", bookPath, "", 0);
    if (!search->SelectIndex("qlidx")) throw std::runtime_error("index not written");
    search->FCollectHitWords = false;
    termSearch = std::make_unique<TQLIndexSearch>("mainbook/mainbook", bookPath, "", 0);
    if (termSearch->SearchTerm("qlidx", "zzzfrequent", nullptr, nullptr).Count() == 0)
      throw std::runtime_error("frequent key not found");
    sorted = words;
    std::sort(sorted.begin(), sorted.end());
    std::shuffle(words.begin(), words.end(), std::mt19937(3));
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_IndexExactLookup(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.search->FindKey(f.words[i]));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_IndexExactLookup)->Unit(benchmark::kMicrosecond);

void BM_IndexPrefixLookup(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.search->FindKey(f.words[i].substr(0, 3) + "*"));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_IndexPrefixLookup)->Unit(benchmark::kMicrosecond);

// The search of the term of 10,000 postings: its line looked up and its list read into hits.
void BM_TermSearch10000Postings(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.termSearch->SearchTerm("qlidx", "zzzfrequent", nullptr, nullptr));
}
BENCHMARK(BM_TermSearch10000Postings)->Unit(benchmark::kMicrosecond);

// Peer: the same keys in memory.
void BM_InMemoryLowerBound(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::lower_bound(f.sorted.begin(), f.sorted.end(), f.words[i]));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_InMemoryLowerBound)->Unit(benchmark::kMicrosecond);

}  // namespace
