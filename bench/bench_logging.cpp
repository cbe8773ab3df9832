// Cost of a LogDebug call: callers never test the level themselves, so the call with
// logging off must stay a flag test, and the call with the file on a buffered write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/logging.h"

namespace {

const std::string kMessage = "Element IMAGE pic/cover.png loaded in 0.00123 s";

void BM_LogDebugOff(benchmark::State& state) {
  ResetLogStateForTests();
  for (auto _ : state) LogDebug(kMessage);
}
BENCHMARK(BM_LogDebugOff);

// Arg 0: DEBUG file only; 1: also the common file.
void BM_LogDebugToFile(benchmark::State& state) {
  char tmpl[] = "/tmp/quillbench.XXXXXX";
  const char* folder = ::mkdtemp(tmpl);
  if (!folder) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ResetLogStateForTests();
  LogDebugEnabled = true;
  LogAllEnabled = state.range(0) != 0;
  InitLogFiles(std::string(folder) + "/Quillarium7q7.log", false);
  for (auto _ : state) LogDebug(kMessage);
  ResetLogStateForTests();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_LogDebugToFile)->Arg(0)->Arg(1);

}  // namespace
