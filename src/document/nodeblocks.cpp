#include "document/nodeblocks.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/sanitizer.h"
#include "platform/system.h"

namespace qlxnodes {
namespace {

constexpr size_t kBlockSize = size_t{2} << 20;  // one large page
constexpr size_t kSlotAlign = 8;
// Added to a block's count while a thread still takes slots from it, so that nodes freed
// meanwhile can never bring it to zero.
constexpr int64_t kCarving = int64_t{1} << 40;

struct alignas(64) TBlockHeader {
  std::atomic<int64_t> live{kCarving};
};

// The sanitizer cannot see the slots of a block as it sees heap allocations: the part not
// yet handed out and every freed slot are marked unused, so that a freed node still in use
// is reported as the heap's would be. Slots are never handed out twice.
constexpr size_t kSlotsOffset = (sizeof(TBlockHeader) + kSlotAlign - 1) & ~(kSlotAlign - 1);

size_t SlotSize(size_t size) { return (size + kSlotAlign - 1) & ~(kSlotAlign - 1); }

void FreeBlock(TBlockHeader* block) {
  block->~TBlockHeader();
  // Memory mapped again later at this address must not carry the marks.
  plat::MarkInUse(block, kBlockSize);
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
  size = SlotSize(size);
  TThreadBlocks& t = tBlocks;
  if (!t.block || size > static_cast<size_t>(t.end - t.next)) {
    if (size > kBlockSize - kSlotsOffset) return nullptr;
    t.Retire();
    void* memory = plat::AllocateAlignedBlock(kBlockSize);
    if (!memory) return nullptr;
    t.block = new (memory) TBlockHeader;
    t.next = static_cast<char*>(memory) + kSlotsOffset;
    t.end = static_cast<char*>(memory) + kBlockSize;
    plat::MarkUnused(t.next, kBlockSize - kSlotsOffset);
  }
  void* slot = t.next;
  t.next += size;
  ++t.taken;
  plat::MarkInUse(slot, size);
  return slot;
}

void GiveBackSlot(void* slot, size_t size) {
  auto* block = reinterpret_cast<TBlockHeader*>(reinterpret_cast<uintptr_t>(slot) & ~(uintptr_t{kBlockSize} - 1));
  plat::MarkUnused(slot, SlotSize(size));
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

}  // namespace qlxnodes
