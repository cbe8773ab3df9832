// The count of memory blocks the program holds: the global allocation operators of C++
// count each block they hand out and take back. The C heap keeps no such count.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/sanitizer.h"
#include "platform/system.h"

namespace {

// One counter per group of threads, each on a cache line of its own, so that threads that
// allocate at the same time do not wait for one another. A block freed by another thread
// than the one that took it moves one count between counters; the sum stays right.
constexpr unsigned kCounterCount = 64;
struct alignas(64) TBlockCounter {
  std::atomic<int64_t> blocks{0};
};
TBlockCounter gCounters[kCounterCount];
std::atomic<unsigned> gNextCounter{0};

TBlockCounter& ThreadCounter() {
  // Constant-initialised: reading it allocates nothing, also inside the operators below.
  thread_local unsigned slot = kCounterCount;
  if (slot == kCounterCount) slot = gNextCounter.fetch_add(1, std::memory_order_relaxed) % kCounterCount;
  return gCounters[slot];
}

}  // namespace

namespace plat {

int64_t HeapAllocatedBlocks() {
  int64_t total = 0;
  for (const TBlockCounter& counter : gCounters) total += counter.blocks.load(std::memory_order_relaxed);
  return total < 0 ? 0 : total;
}

}  // namespace plat

// The sanitizer replaces these operators with its own, which check that blocks are freed
// the way they were taken; its builds do without the count.
#if !QUILL_ADDRESS_SANITIZER

void* operator new(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
      ThreadCounter().blocks.fetch_add(1, std::memory_order_relaxed);
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) { return nullptr; }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }

void operator delete(void* block) noexcept {
  if (!block) return;
  ThreadCounter().blocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

#endif
