#include "document/nodeblocks.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/system.h"

namespace qlxnodes {
namespace {

constexpr size_t kBlockSize = size_t{2} << 20;  // one large page
constexpr size_t kSlotAlign = 16;
// Added to a block's count while a thread still takes slots from it, so that nodes freed
// meanwhile can never bring it to zero.
constexpr int64_t kCarving = int64_t{1} << 40;

struct alignas(64) TBlockHeader {
  std::atomic<int64_t> live{kCarving};
};

void FreeBlock(TBlockHeader* block) {
  block->~TBlockHeader();
  plat::FreeAlignedBlock(block, kBlockSize);
}

struct TThreadBlocks {
  TBlockHeader* block = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  int64_t taken = 0;
  int32_t scopes = 0;
  bool on = false;

  ~TThreadBlocks() { Retire(); }

  // The block then counts only the nodes still alive in it.
  void Retire() {
    if (!block) return;
    const int64_t share = kCarving - taken;
    if (block->live.fetch_sub(share, std::memory_order_acq_rel) == share) FreeBlock(block);
    block = nullptr;
    next = end = nullptr;
    taken = 0;
  }
};

thread_local TThreadBlocks tBlocks;

}  // namespace

TBlockScope::TBlockScope(bool blocks) : previous_(tBlocks.on), outermost_(tBlocks.scopes++ == 0) {
  tBlocks.on = outermost_ ? blocks : previous_;
}

TBlockScope::~TBlockScope() {
  --tBlocks.scopes;
  tBlocks.on = previous_;
  if (outermost_) tBlocks.Retire();
}

bool InBlockScope() { return tBlocks.on; }

void* TakeSlot(size_t size) {
  size = (size + kSlotAlign - 1) & ~(kSlotAlign - 1);
  TThreadBlocks& t = tBlocks;
  if (!t.block || size > static_cast<size_t>(t.end - t.next)) {
    if (size > kBlockSize - sizeof(TBlockHeader)) return nullptr;
    t.Retire();
    void* memory = plat::AllocateAlignedBlock(kBlockSize);
    if (!memory) return nullptr;
    t.block = new (memory) TBlockHeader;
    t.next = static_cast<char*>(memory) + sizeof(TBlockHeader);
    t.end = static_cast<char*>(memory) + kBlockSize;
  }
  void* slot = t.next;
  t.next += size;
  ++t.taken;
  return slot;
}

void GiveBackSlot(void* slot) {
  auto* block = reinterpret_cast<TBlockHeader*>(reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t{kBlockSize} - 1));
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

}  // namespace qlxnodes
