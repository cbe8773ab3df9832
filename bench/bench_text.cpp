// Conversions at the file-system and window boundary run for every name and label.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

std::string SampleText() {
  std::string text;
  // Every third byte is 0xE4, a-umlaut in Windows-1252, so the text starts 0xE4, b, c, 0xE4, e, f
  // and keeps non-ASCII bytes frequent.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>(i % 3 == 0 ? 0xE4 : 'a' + i % 26);
  return text;
}

void BM_Cp1252ToUtf8(benchmark::State& state) {
  std::string text = SampleText();
  for (auto _ : state) benchmark::DoNotOptimize(plat::Cp1252ToUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Cp1252ToUtf8);

void BM_Utf8ToCp1252(benchmark::State& state) {
  std::string text = plat::Cp1252ToUtf8(SampleText());
  for (auto _ : state) benchmark::DoNotOptimize(plat::Utf8ToCp1252(text));
  // Counts UTF-8 input bytes, where each 0xE4 has become two, so this rate has a larger base than
  // the 4096 bytes per pass of BM_Cp1252ToUtf8.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToCp1252);

void BM_AnsiLowerCase(benchmark::State& state) {
  std::string text = SampleText();
  for (auto _ : state) benchmark::DoNotOptimize(AnsiLowerCase(text));
}
BENCHMARK(BM_AnsiLowerCase);

}  // namespace
