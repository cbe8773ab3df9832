// Any bytes, with or without the magic number: inflating gives a result or an error within
// the cap, and reading through a byte source in chunks agrees with inflating in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "library/bookfiles/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kCap = 1 << 20;
  std::vector<uint8_t> payload = {0x24, 0x07, 0x02, 0x20};
  payload.insert(payload.end(), data, data + size);
  for (std::span<const uint8_t> input : {std::span<const uint8_t>(data, size), std::span<const uint8_t>(payload)}) {
    HBArray inMemory, fromSource;
    TInflateResult a = InflatePayload(input, inMemory, kCap);
    TMemoryByteSource source(input);
    TInflateResult b = InflatePayloadAt(source, 0, source.Size(), fromSource, kCap);
    if (a != b || inMemory != fromSource || inMemory.size() > kCap) std::abort();
  }
  return 0;
}
