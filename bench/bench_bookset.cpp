// Opening a publication of 1,000, 10,000 and 100,000 documents through the book set: the
// cost of start-up before the first page shows, with the first page read. Warm: the files
// are in the page cache after the first run. The resident memory of the process after the
// openings is reported as a counter (scripts/run-bench measures the peak per case).
// The fresh cases open the book set once in a process of its own, as the reader does at
// start-up: what a repeated opening finds ready (the allocator's memory, the pages of the
// program) is not there. Their peer opens Xapian's database of the same documents' words
// in a process of its own.
#include <benchmark/benchmark.h>
#include <time.h>
#include <xapian.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_corpus.h"
#include "childprocess.h"
#include "core/htmlchar.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/textrules.h"
#include "xapianwords.h"

namespace {

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_OpenPublication(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
  const std::string first = publisher::TCorpusGenerator(bench::CorpusOptions(documents)).Name(documents / 2);
  for (auto _ : state) {
    TBookSet set(folder);
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    HBArray data;
    set.LoadFile("mainbook/mainbook", first, data);
    benchmark::DoNotOptimize(data);
  }
  state.counters["resident_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_OpenPublication)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- The first opening in a fresh process ---------------------------------------------------

constexpr int kWideVocabulary = 100000;

// The child: the settings' text rules loaded as at start-up (untimed), then the book set
// opened, and with a query its first search; prints the CPU time of those in nanoseconds.
int RunFreshChild(const std::string& folder, const std::string& query) {
  TTools tools;
  tools.FProgramDir = folder;
  LoadTextRules(tools);
  GlobalTools = &tools;
  const long long begun = CpuNanoseconds();
  long long spent = 0;
  {
    TBookSet set(folder);
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    if (!query.empty()) {
      std::unique_ptr<TStringList> hits = set.Search(query, false, true, false);
      if (!hits || hits->Count() == 0) return 1;
    }
    spent = CpuNanoseconds() - begun;
  }
  GlobalTools = nullptr;
  printf("%lld\n", spent);
  fflush(stdout);
  return 0;
}

// A word of the corpus of middling frequency: the first search reads a few lines of the
// index and one posting list of moderate length.
std::string CorpusWord(int documents, int vocabulary) {
  const publisher::TCorpusGenerator generator(bench::CorpusOptions(documents, vocabulary));
  return EncodeEntities(generator.Vocabulary()[1000]);
}

void FreshCase(benchmark::State& state, int vocabulary, bool search) {
  const int documents = static_cast<int>(state.range(0));
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents, vocabulary));
  const std::string query = search ? CorpusWord(documents, vocabulary) : std::string();
  TimeInChildren(state, {SelfProgram(), "--fresh-child", folder, query});
}

// The index of the 100,000 documents of a vocabulary of 100,000 words holds about as many keys.
void BM_FreshOpenWideVocabulary(benchmark::State& state) { FreshCase(state, kWideVocabulary, false); }
BENCHMARK(BM_FreshOpenWideVocabulary)->Arg(100000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
void BM_FreshOpenAndSearchWideVocabulary(benchmark::State& state) { FreshCase(state, kWideVocabulary, true); }
BENCHMARK(BM_FreshOpenAndSearchWideVocabulary)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
void BM_FreshOpen(benchmark::State& state) { FreshCase(state, bench::kCorpusVocabulary, false); }
BENCHMARK(BM_FreshOpen)->Arg(100000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The peer's child: the database opened and its document count read, and with a word its
// documents read as the first search; prints the CPU time.
int RunFreshXapianChild(const std::string& folder, const std::string& word) {
  const long long begun = CpuNanoseconds();
  long long spent = 0;
  {
    Xapian::Database database(folder);
    if (database.get_doccount() == 0) return 1;
    if (!word.empty()) {
      Xapian::doccount found = 0;
      for (auto at = database.postlist_begin(word); at != database.postlist_end(word); ++at) ++found;
      if (found == 0) return 1;
    }
    spent = CpuNanoseconds() - begun;
  }
  printf("%lld\n", spent);
  fflush(stdout);
  return 0;
}

void BM_XapianFreshOpenWideVocabulary(benchmark::State& state) {
  const std::string folder = bench::XapianWordsFolder(static_cast<int>(state.range(0)), kWideVocabulary);
  TimeInChildren(state, {SelfProgram(), "--fresh-xapian-child", folder, ""});
}
BENCHMARK(BM_XapianFreshOpenWideVocabulary)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
// The same word as BM_FreshOpenAndSearchWideVocabulary's first search.
void BM_XapianFreshOpenAndSearchWideVocabulary(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::string folder = bench::XapianWordsFolder(documents, kWideVocabulary);
  const publisher::TCorpusGenerator generator(bench::CorpusOptions(documents, kWideVocabulary));
  TimeInChildren(state, {SelfProgram(), "--fresh-xapian-child", folder, generator.Vocabulary()[1000]});
}
BENCHMARK(BM_XapianFreshOpenAndSearchWideVocabulary)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fresh-child") return RunFreshChild(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--fresh-xapian-child") return RunFreshXapianChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
