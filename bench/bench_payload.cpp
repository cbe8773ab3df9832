// Every document shown or verified by a search is inflated first.
#include <benchmark/benchmark.h>

#include "library/bookfiles/payload.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

// A generated document of state.range(0) words, as the container would hold it.
HBArray DocumentPayload(int words, HBArray* content = nullptr) {
  publisher::TCorpusOptions options;
  options.wordsPerDocument = words;
  publisher::TDocumentModel document = publisher::TCorpusGenerator(options).Document(0);
  if (content) *content = document.content;
  return publisher::CompressPayload(document.content);
}

void BM_DecompressBytes(benchmark::State& state) {
  HBArray content;
  HBArray payload = DocumentPayload(static_cast<int>(state.range(0)), &content);
  for (auto _ : state) benchmark::DoNotOptimize(DecompressBytes(payload));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
  state.counters["ratio"] = static_cast<double>(content.size()) / static_cast<double>(payload.size());
}
BENCHMARK(BM_DecompressBytes)->Arg(300)->Arg(3000)->Arg(30000);

// The same through a byte source in chunks, as records are read from the container file.
void BM_InflatePayloadAt(benchmark::State& state) {
  HBArray content;
  HBArray payload = DocumentPayload(static_cast<int>(state.range(0)), &content);
  TMemoryByteSource source(payload);
  for (auto _ : state) {
    HBArray out;
    InflatePayloadAt(source, 0, source.Size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_InflatePayloadAt)->Arg(300)->Arg(30000);

}  // namespace
