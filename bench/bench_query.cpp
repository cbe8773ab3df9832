// Queries over a book of 100,000 documents: the word index qlidx of every document's words
// and the field index titel of three title words a document. The book is written into a
// private temporary folder on first use and kept for the run. Warm: the searcher and the
// page cache keep what earlier iterations read.
// Peer: std::set_intersection of the same two posting lists held in memory as sorted ids,
// the bound for an AND of two lists.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "core/htmlchar.h"
#include "library/indexsearch.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

constexpr int kDocuments = 100000;
constexpr size_t kTargetPostings = 10000;

bool IsAscii(const std::string& word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

struct TQueryFixture {
  std::unique_ptr<TQLIndexSearch> search;
  std::string a, b;          // words with about 10,000 postings each
  std::string titleWord;     // a title word with about 1,000 postings
  std::string prefix;        // a prefix of many words
  std::vector<int32_t> postingsA, postingsB;

  TQueryFixture() {
    publisher::TCorpusOptions options;
    options.documents = kDocuments;
    options.wordsPerDocument = 100;
    options.compressed = false;
    publisher::TCorpusGenerator generator(options);
    const std::vector<std::string>& vocabulary = generator.Vocabulary();

    publisher::TBookModel book;
    const std::string root = plat::PrivateTempFolder() + "query/";
    const std::string folder = publisher::BookFolder(book, root);
    if (!plat::CreateFolders(folder)) throw std::runtime_error("cannot create " + folder);
    std::ofstream dat(folder + "QLB_" + book.base + ".dat", std::ios::binary | std::ios::trunc);
    publisher::TContainerBuilder builder(book, [&](const HBArray& record) {
      dat.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    });
    std::vector<std::vector<int32_t>> words(vocabulary.size()), titles(vocabulary.size());
    publisher::TRandom random(7);
    for (int number = 0; number < kDocuments; ++number) {
      const int32_t siteId = builder.Add(generator.Document(number));
      std::vector<int> ranks = generator.DocumentWords(number);
      std::sort(ranks.begin(), ranks.end());
      ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
      for (int rank : ranks) words[static_cast<size_t>(rank)].push_back(siteId);
      std::set<size_t> title;
      while (title.size() < 3) title.insert(static_cast<size_t>(random.Below(300)));
      for (size_t rank : title) titles[rank].push_back(siteId);
    }
    dat.close();

    auto index = [&](const std::string& name, const std::vector<std::vector<int32_t>>& postings) {
      publisher::TSearchIndexModel model;
      model.name = name;
      for (size_t rank = 0; rank < postings.size(); ++rank) {
        if (postings[rank].empty()) continue;
        publisher::TSearchKey key{EncodeEntities(vocabulary[rank]), "", false, {}};
        for (int32_t id : postings[rank]) key.postings.push_back({id, static_cast<int32_t>(random.Below(4))});
        model.keys.push_back(std::move(key));
      }
      return model;
    };
    book.searchIndexes = {index("qlidx", words), index("titel", titles)};
    std::string error;
    if (!publisher::WriteBookFiles(book, builder.Finish(), folder, &error)) throw std::runtime_error(error);

    // The two ASCII words whose lists come nearest 10,000 documents.
    std::vector<std::pair<size_t, size_t>> byDistance;
    for (size_t rank = 0; rank < words.size(); ++rank) {
      if (!IsAscii(vocabulary[rank])) continue;
      const size_t n = words[rank].size();
      byDistance.push_back({n > kTargetPostings ? n - kTargetPostings : kTargetPostings - n, rank});
    }
    std::sort(byDistance.begin(), byDistance.end());
    a = vocabulary[byDistance[0].second];
    b = vocabulary[byDistance[1].second];
    postingsA = words[byDistance[0].second];
    postingsB = words[byDistance[1].second];
    for (size_t rank = 0; rank < titles.size(); ++rank) {
      if (IsAscii(vocabulary[rank]) && titles[rank].size() >= 900) {
        titleWord = vocabulary[rank];
        break;
      }
    }
    prefix = a.substr(0, 2);

    search = std::make_unique<TQLIndexSearch>("mainbook/mainbook", plat::FromNativePath(folder) + book.base, "", 0);
  }
};

TQueryFixture& Fixture() {
  static TQueryFixture fixture;
  return fixture;
}

void RunQuery(benchmark::State& state, const std::string& query) {
  TQueryFixture& f = Fixture();
  std::unique_ptr<TStringList> result = f.search->EvaluateQuery(query, nullptr, false, true);
  for (auto _ : state) {
    f.search->FHitWords.clear();
    result = f.search->EvaluateQuery(query, nullptr, false, true);
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = result ? result->Count() : 0;
  state.SetLabel(query);
}

void BM_QuerySingleTerm(benchmark::State& state) {
  RunQuery(state, Fixture().a);
  state.counters["postings"] = static_cast<double>(Fixture().postingsA.size());
}
BENCHMARK(BM_QuerySingleTerm)->Unit(benchmark::kMillisecond);

void BM_QueryAnd(benchmark::State& state) {
  RunQuery(state, Fixture().a + " UND " + Fixture().b);
  state.counters["postings_a"] = static_cast<double>(Fixture().postingsA.size());
  state.counters["postings_b"] = static_cast<double>(Fixture().postingsB.size());
}
BENCHMARK(BM_QueryAnd)->Unit(benchmark::kMillisecond);

void BM_QueryOr(benchmark::State& state) { RunQuery(state, Fixture().a + " ODER " + Fixture().b); }
BENCHMARK(BM_QueryOr)->Unit(benchmark::kMillisecond);

void BM_QueryAndNot(benchmark::State& state) { RunQuery(state, Fixture().a + " NICHT " + Fixture().b); }
BENCHMARK(BM_QueryAndNot)->Unit(benchmark::kMillisecond);

void BM_QueryPrefix(benchmark::State& state) { RunQuery(state, Fixture().prefix + "*"); }
BENCHMARK(BM_QueryPrefix)->Unit(benchmark::kMillisecond);

void BM_QueryField(benchmark::State& state) { RunQuery(state, "titel:" + Fixture().titleWord); }
BENCHMARK(BM_QueryField)->Unit(benchmark::kMillisecond);

void BM_QueryFieldAndWord(benchmark::State& state) {
  RunQuery(state, "titel:" + Fixture().titleWord + " UND " + Fixture().a);
}
BENCHMARK(BM_QueryFieldAndWord)->Unit(benchmark::kMillisecond);

// Peer: the intersection of the two lists as sorted ids in memory.
void BM_InMemoryIntersection(benchmark::State& state) {
  TQueryFixture& f = Fixture();
  std::vector<int32_t> out;
  for (auto _ : state) {
    out.clear();
    std::set_intersection(f.postingsA.begin(), f.postingsA.end(), f.postingsB.begin(), f.postingsB.end(),
                          std::back_inserter(out));
    benchmark::DoNotOptimize(out);
  }
  state.counters["hits"] = static_cast<double>(out.size());
}
BENCHMARK(BM_InMemoryIntersection)->Unit(benchmark::kMicrosecond);

}  // namespace
