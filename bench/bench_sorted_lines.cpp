// Opening a document by name and every word-index lookup bisect a sorted-line file on disk.
// Peer: std::lower_bound over the same keys held in memory, the bound for any lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "library/bookfiles/collation.h"
#include "library/bookfiles/sortedlines.h"
#include "platform/filestream.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

constexpr int kLines = 100000;

struct TFixture {
  std::vector<std::string> words;
  std::unique_ptr<plat::TFileStream> file;
  std::vector<std::string> sorted;

  TFixture() {
    words = publisher::GenerateVocabulary(kLines, 1);
    std::vector<publisher::TSortedLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back({i, words[static_cast<size_t>(i)]});
    std::string path = plat::PrivateTempFolder() + "words.idx";
    publisher::WriteBookFile(path, publisher::FormatSortedLines(lines));
    file = plat::TFileStream::Open(path);
    sorted = words;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareSortedKeys(a, b) < 0; });
    // Probe in a scattered order, so the page cache of the file is warm but not the CPU's.
    std::shuffle(words.begin(), words.end(), std::mt19937(3));
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

void BM_FindKeyPresent(benchmark::State& state) {
  TFixture& f = Fixture();
  TFileByteSource source(*f.file);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindKey(source, f.words[i]));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_FindKeyPresent);

void BM_FindKeyAbsent(benchmark::State& state) {
  TFixture& f = Fixture();
  TFileByteSource source(*f.file);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindKey(source, f.words[i] + "q"));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_FindKeyAbsent);

// The same file held in memory: the cost of the lookup without the reads.
void BM_FindKeyInMemory(benchmark::State& state) {
  TFixture& f = Fixture();
  std::string bytes(static_cast<size_t>(f.file->Size()), '\0');
  f.file->ReadAt(0, bytes.data(), f.file->Size());
  TMemoryByteSource source(bytes);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindKey(source, f.words[i]));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_FindKeyInMemory);

void BM_LowerBoundInMemory(benchmark::State& state) {
  TFixture& f = Fixture();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::lower_bound(f.sorted.begin(), f.sorted.end(), f.words[i],
                         [](const std::string& a, const std::string& b) { return CompareSortedKeys(a, b) < 0; }));
    i = (i + 1) % f.words.size();
  }
}
BENCHMARK(BM_LowerBoundInMemory);

// A damaged index of one line without an end, 4 or 64 MB: the lookup gives up after one
// bounded scan, so the time does not grow with the file.
void BM_FindKeyWithoutLineEnds(benchmark::State& state) {
  const std::string bytes(static_cast<size_t>(state.range(0)) << 20, 'x');
  TMemoryByteSource source(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(FindKey(source, "x"));
}
BENCHMARK(BM_FindKeyWithoutLineEnds)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
