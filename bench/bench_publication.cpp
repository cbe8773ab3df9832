// What a reader waits on in a publication of 1,000, 10,000 and 100,000 documents: a
// document read and inflated from the container, the same parsed as QLX, a search term
// looked up in the full-text index, and a rare, a common and the most frequent word searched
// (looked up and their posting lists read into hits). The publications come from the corpus
// generator (bench_corpus.h).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "bench_corpus.h"
#include "core/htmlchar.h"
#include "document/qlxparser.h"
#include "library/bookfiles/containerreader.h"
#include "library/search/indexsearch.h"

namespace {

struct TFixture {
  std::unique_ptr<TQLBReader> reader;
  std::unique_ptr<TQLIndexSearch> search;
  // A searcher of its own for whole term searches, which select and release the index and
  // collect hit words; the lookups keep the index selected and collect none.
  std::unique_ptr<TQLIndexSearch> termSearch;
  std::vector<int32_t> siteIds;
  std::vector<std::string> terms;     // vocabulary words, entity-encoded
  std::vector<std::string> prefixes;  // their first two syllables and "*", entity-encoded

  explicit TFixture(int documents) {
    const std::string path = bench::CorpusBookPath(documents);
    reader = std::make_unique<TQLBReader>("mainbook/mainbook", path);
    reader->OpenFiles();
    for (const std::string& line : reader->AllDocumentLines()) siteIds.push_back(Hex8ToInt(line.substr(0, 8)));
    search = std::make_unique<TQLIndexSearch>("mainbook/mainbook", path, "", 0);
    search->FCollectHitWords = false;
    if (!search->SelectIndex("qlidx")) throw std::runtime_error("corpus without its full-text index");
    termSearch = std::make_unique<TQLIndexSearch>("mainbook/mainbook", path, "", 0);
    publisher::TCorpusGenerator generator(bench::CorpusOptions(documents));
    std::vector<std::string> words = generator.Vocabulary();
    // Spread the probes over the file, the same order in every run.
    for (size_t i = words.size() - 1; i > 0; --i) std::swap(words[i], words[(i * 7919) % (i + 1)]);
    for (const std::string& word : words) {
      terms.push_back(EncodeEntities(word));
      prefixes.push_back(EncodeEntities(word.substr(0, 4)) + "*");
    }
  }
};

TFixture& Fixture(int documents) {
  static std::map<int, std::unique_ptr<TFixture>> fixtures;
  auto& fixture = fixtures[documents];
  if (!fixture) fixture = std::make_unique<TFixture>(documents);
  return *fixture;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

void BM_ReadDocument(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int>(state.range(0)));
  size_t i = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    HBArray data;
    f.reader->ReadItem(f.siteIds[i], "", data);
    bytes += static_cast<int64_t>(data.size());
    benchmark::DoNotOptimize(data);
    i = (i * 7919 + 1) % f.siteIds.size();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadDocument)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Read, inflate and parse: opening a page up to its DOM.
void BM_ParseDocument(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    HBArray data;
    f.reader->ReadItem(f.siteIds[i], "", data);
    TQLXParser parser(vocDocument);
    parser.SetData(std::move(data));
    int32_t hits = 0, count = 0;
    benchmark::DoNotOptimize(parser.Parse("", "", hits, count));
    i = (i * 7919 + 1) % f.siteIds.size();
  }
}
BENCHMARK(BM_ParseDocument)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_KeyLookup(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.search->FindKey(f.terms[i]));
    i = (i + 1) % f.terms.size();
  }
}
BENCHMARK(BM_KeyLookup)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_PrefixLookup(benchmark::State& state) {
  TFixture& f = Fixture(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.search->FindKey(f.prefixes[i]));
    i = (i + 1) % f.prefixes.size();
  }
}
BENCHMARK(BM_PrefixLookup)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The search of the word of the given vocabulary rank (0: the most frequent, in nearly every
// document; 100: in about one document of seven; 5000: a rare one): its line looked up and
// its posting list read into hits.
void TermSearch(benchmark::State& state, size_t rank) {
  const int documents = static_cast<int>(state.range(0));
  TFixture& f = Fixture(documents);
  publisher::TCorpusGenerator generator(bench::CorpusOptions(documents));
  const std::string term = EncodeEntities(generator.Vocabulary()[rank]);
  if (f.termSearch->SearchTerm("qlidx", term, nullptr, nullptr).Count() == 0) {
    state.SkipWithError("word not in the index");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    THitSet found = f.termSearch->SearchTerm("qlidx", term, nullptr, nullptr);
    hits = found.Count();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_TermSearchFrequent(benchmark::State& state) { TermSearch(state, 0); }
BENCHMARK(BM_TermSearchFrequent)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
void BM_TermSearchCommon(benchmark::State& state) { TermSearch(state, 100); }
BENCHMARK(BM_TermSearchCommon)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
void BM_TermSearchRare(benchmark::State& state) { TermSearch(state, 5000); }
BENCHMARK(BM_TermSearchRare)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
