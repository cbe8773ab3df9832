#pragma once
// Large blocks that the nodes of long documents are taken from. A tree of hundreds of
// thousands of nodes then costs a few large allocations and page faults instead of one of
// each per node. The reader opens a scope around reading a long stream; every node the
// thread creates while it is open takes the next slot of the thread's current block. A
// block is given back to the system when its last node is freed, from whichever thread.

#include <cstddef>

namespace qlxnodes {

// Nodes from blocks while the outermost open scope on this thread asked for them. Closing
// the outermost scope ends the thread's current block, so trees read apart share no block.
class TBlockScope {
 public:
  explicit TBlockScope(bool blocks);
  ~TBlockScope();
  TBlockScope(const TBlockScope&) = delete;
  TBlockScope& operator=(const TBlockScope&) = delete;

 private:
  bool previous_;
  bool outermost_;
};

bool InBlockScope();
// A slot of size bytes, aligned to 8, from the thread's current block; null when no block
// can be had.
void* TakeSlot(size_t size);
// size as TakeSlot was given it. In the sanitizer build the slot is then marked unused, so
// that a use after the free is reported.
void GiveBackSlot(void* slot, size_t size);

}  // namespace qlxnodes
