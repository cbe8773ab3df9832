// Option reads look names up in lists of name=value lines, and word and hit lists grow
// by sorted insertion; both run on lists of thousands of lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace {

// Times TStringList on lists of kLines generated lines: lookup by name, building in sorted order,
// search in a sorted list, and a comma-text round trip. NameOf supplies the keys and ValueList the
// name=value lines. Lookup cases build their list before the timed loop, while the building cases
// start each round from an empty list.
constexpr int kLines = 10000;

// Names that are not in order and share prefixes, as index and option names do.
std::string NameOf(int i) {
  // The unsigned product wraps modulo 2^32, which scatters consecutive i; the appended i keeps
  // names distinct when the remainders collide. For i = 1 the remainder is 35761, giving
  // "Option35761_1".
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
  return "Option" + std::to_string(x % 100000) + "_" + std::to_string(i);
}

TStringList ValueList() {
  TStringList list;
  for (int i = 0; i < kLines; ++i) list.Add(NameOf(i) + "=value " + std::to_string(i));
  return list;
}

void BM_ValuesHit(benchmark::State& state) {
  TStringList list = ValueList();
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back(NameOf(i * (kLines / 64)));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.Values(names[next]));
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_ValuesHit);

void BM_ValuesMiss(benchmark::State& state) {
  TStringList list = ValueList();
  // Generated names end in digits after the underscore, so this one matches none, even if case is
  // ignored.
  for (auto _ : state) benchmark::DoNotOptimize(list.Values("OPTION12345_missing"));
}
BENCHMARK(BM_ValuesMiss);

void BM_SortedInsert(benchmark::State& state) {
  std::vector<std::string> words;
  for (int i = 0; i < kLines; ++i) words.push_back(NameOf(i));
  for (auto _ : state) {
    TStringList list;
    list.SetSorted(true);
    for (const auto& word : words) list.Add(word);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SortedInsert)->Unit(benchmark::kMillisecond);

void BM_SortedLoadText(benchmark::State& state) {
  TStringList words;
  for (int i = 0; i < kLines; ++i) words.Add(NameOf(i));
  // Joined once outside the timing, with the lines still in generated, unsorted order.
  std::string text = words.Text();
  for (auto _ : state) {
    TStringList list;
    list.SetSorted(true);
    list.SetText(text);
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SortedLoadText)->Unit(benchmark::kMillisecond);

void BM_FindSorted(benchmark::State& state) {
  TStringList list;
  list.SetSorted(true);
  for (int i = 0; i < kLines; ++i) list.Add(NameOf(i));
  std::string word = NameOf(kLines / 3);
  for (auto _ : state) {
    int index = 0;
    benchmark::DoNotOptimize(list.Find(word, index));
  }
}
BENCHMARK(BM_FindSorted);

void BM_CommaTextRoundTrip(benchmark::State& state) {
  TStringList list = ValueList();
  for (auto _ : state) {
    TStringList back;
    back.SetCommaText(list.CommaText());
    benchmark::DoNotOptimize(back.Count());
  }
}
BENCHMARK(BM_CommaTextRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
