// Opening a publication of 1,000, 10,000 and 100,000 documents through the book set: the
// cost of start-up before the first page shows, with the first page read. Warm: the files
// are in the page cache after the first run. The resident memory of the process after the
// openings is reported as a counter (scripts/run-bench measures the peak per case).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench_corpus.h"
#include "library/bookset/bookset.h"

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

}  // namespace
