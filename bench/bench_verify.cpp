// Checking NAHE over 1,000 candidate documents of about 10 KB each, as a search does when
// its index lookups leave that many candidates: every document read from the container,
// inflated, walked by the QLX reader, its separators mapped and searched. Warm: the files
// are in the page cache after the first iteration; each iteration is one search of a book
// set just opened, so the texts are made anew (the "Kept" cases: later searches of one book
// set, which read the texts kept from the first). "Rare" pairs pass in few documents, so most texts
// are searched to their end; "frequent" pairs pass early. The "repeated" case checks a
// second pair in the same search, from the texts the first check kept.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/routines.h"
#include "document/qlxparser.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"

namespace {

constexpr int kDocuments = 1000;

struct TVerifyCorpus {
  std::string folder;  // Windows-1252, ending in '/'
  std::vector<std::string> vocabulary;
  size_t bytes = 0;
};

const TVerifyCorpus& Corpus() {
  static const TVerifyCorpus corpus = [] {
    publisher::TCorpusOptions options;
    options.documents = kDocuments;
    options.wordsPerDocument = 2150;  // about 10 KB of text
    options.qlx = true;
    TVerifyCorpus made;
    const std::string native = plat::PrivateTempFolder() + "verify/";
    publisher::WriteCorpus(options, native);
    made.folder = plat::FromNativePath(native);
    publisher::TCorpusGenerator generator(options);
    made.vocabulary = generator.Vocabulary();
    for (int i = 0; i < kDocuments; ++i) made.bytes += generator.Document(i).content.size();
    return made;
  }();
  return corpus;
}

struct TOpenSet {
  TBookSet set;
  std::vector<std::string> sites;
  explicit TOpenSet(const std::string& folder) : set(folder) {
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    auto offsets = set.Book(0).BReader->AllDocumentOffsets();
    for (const std::string& hex : *offsets) {
      const int32_t site = Hex8ToInt(hex);
      if (site > 0) sites.push_back(std::to_string(site));
    }
  }
};

// fresh: each iteration a book set just opened (opened untimed), so every text is read;
// else one book set for all, whose texts kept from the first search serve the later ones.
void RunChecks(benchmark::State& state, const std::string& first, const std::string& second, bool repeat,
               bool fresh = true) {
  const TVerifyCorpus& corpus = Corpus();
  // Paragraphs separate words, as the books' rule files say.
  SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
  auto open = std::make_unique<TOpenSet>(corpus.folder);
  int64_t passed = 0;
  for (auto _ : state) {
    if (fresh) {
      state.PauseTiming();
      open = std::make_unique<TOpenSet>(corpus.folder);
      state.ResumeTiming();
    }
    TQLIndexSearch* sender = open->set.Book(0).IndexSearch.get();
    open->set.BeginDocTextCache();
    passed = 0;
    for (const std::string& site : open->sites) {
      bool found = false;
      open->set.VerifyDocument(sender, site, first, second, found, false);
      if (repeat) open->set.VerifyDocument(sender, site, second, first, found, false);
      passed += found;
    }
    open->set.EndDocTextCache();
  }
  state.counters["documents"] = static_cast<double>(open->sites.size());
  state.counters["passed"] = static_cast<double>(passed);
  state.counters["KB_per_doc"] = static_cast<double>(corpus.bytes) / kDocuments / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.bytes));
}

void BM_VerifyNearRare(benchmark::State& state) {
  const auto& words = Corpus().vocabulary;
  RunChecks(state, words[40], words[3000], false);
}
BENCHMARK(BM_VerifyNearRare)->Unit(benchmark::kMillisecond);

void BM_VerifyNearFrequent(benchmark::State& state) {
  const auto& words = Corpus().vocabulary;
  RunChecks(state, words[0], words[1], false);
}
BENCHMARK(BM_VerifyNearFrequent)->Unit(benchmark::kMillisecond);

void BM_VerifyNearRepeated(benchmark::State& state) {
  const auto& words = Corpus().vocabulary;
  RunChecks(state, words[40], words[3000], true);
}
BENCHMARK(BM_VerifyNearRepeated)->Unit(benchmark::kMillisecond);

// Later searches of the same book set: the texts come from those kept.
void BM_VerifyNearRareKept(benchmark::State& state) {
  const auto& words = Corpus().vocabulary;
  RunChecks(state, words[40], words[3000], false, false);
}
BENCHMARK(BM_VerifyNearRareKept)->Unit(benchmark::kMillisecond);

void BM_VerifyNearFrequentKept(benchmark::State& state) {
  const auto& words = Corpus().vocabulary;
  RunChecks(state, words[0], words[1], false, false);
}
BENCHMARK(BM_VerifyNearFrequentKept)->Unit(benchmark::kMillisecond);

}  // namespace
