// Opening a publication of 100,000 documents through the book set: the cost of start-up
// before the first page shows. Warm: the files are in the page cache after the first run.
// The resident memory of the process after the openings is reported as a counter.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "library/ubookset.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"

namespace {

constexpr int kDocuments = 100000;

const std::string& CorpusFolder() {
  static const std::string folder = [] {
    publisher::TCorpusOptions options;
    options.documents = kDocuments;
    std::string root = plat::PrivateTempFolder() + "bookset/";
    publisher::WriteCorpus(options, root);
    return root;
  }();
  return folder;
}

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_OpenPublication(benchmark::State& state) {
  const std::string& folder = CorpusFolder();
  for (auto _ : state) {
    TBookSet set(folder);
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    HBArray data;
    set.LoadFile("mainbook/mainbook", publisher::TCorpusGenerator::DocumentName(kDocuments / 2), data);
    benchmark::DoNotOptimize(data);
  }
  state.counters["resident_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_OpenPublication)->Unit(benchmark::kMillisecond);

}  // namespace
