// Entities are decoded in every book text and search term, and BusyCancelled is polled
// per document, hit and page: both sit inside loops over whole publications.
#include <benchmark/benchmark.h>

#include <string>

#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "core/htmlchar.h"

namespace {

std::string BookText(size_t size) {
  const std::string sentence =
      "Die Gr\xFC\xDF"
      "e der H\xE4user & ihre \"Lage\" <am Flu\xDF> kostet 5\x80. ";
  std::string text;
  while (text.size() < size) text += sentence;
  return text;
}

void BM_EncodeEntities(benchmark::State& state) {
  std::string text = BookText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(EncodeEntities(text));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeEntities)->Arg(1 << 20);

void BM_DecodeEntities(benchmark::State& state) {
  std::string text = EncodeEntities(BookText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeEntities(text, true));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DecodeEntities)->Arg(1 << 20);

// A long run of "&" before one terminator must not be scanned once per "&".
void BM_DecodeAmpersandRun(benchmark::State& state) {
  std::string text(state.range(0), '&');
  text += ';';
  for (auto _ : state) benchmark::DoNotOptimize(DecodeEntities(text, false));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeAmpersandRun)->Range(1 << 10, 1 << 20)->Complexity();

void BM_BusyCancelled(benchmark::State& state) {
  THeadlessBusy busy(true);
  SetBusyHost(&busy);
  BeginBusy("Suche", true);
  for (auto _ : state) benchmark::DoNotOptimize(BusyCancelled());
  EndBusy();
}
BENCHMARK(BM_BusyCancelled);

}  // namespace
