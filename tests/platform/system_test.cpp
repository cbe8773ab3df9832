#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/sanitizer.h"

namespace {

// Kernels before 5.14 cannot fill in pages on request.
bool KernelFillsInPages() {
#ifdef MADV_POPULATE_WRITE
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  const bool fills = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(page, 4096);
  return fills;
#else
  return false;
#endif
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Blocks taken with new count until they are deleted, also when another thread deletes
// them; arrays and blocks taken without exceptions count alike.
TEST(HeapAllocatedBlocks, FollowsTheBlocksTakenAndGivenBack) {
  if (QUILL_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's operators keep no count";
  constexpr int kBlocks = 2000;
  std::vector<int*> blocks(kBlocks);
  const int64_t before = plat::HeapAllocatedBlocks();
  for (int i = 0; i < kBlocks; ++i) {
    if (i % 3 == 0)
      blocks[i] = new int(i);
    else if (i % 3 == 1)
      blocks[i] = new int[4]{i};
    else
      blocks[i] = new (std::nothrow) int(i);
  }
  // Other threads of the test program may take a few blocks meanwhile.
  const int64_t taken = plat::HeapAllocatedBlocks() - before;
  EXPECT_GE(taken, kBlocks - 50);
  EXPECT_LE(taken, kBlocks + 50);
  std::thread other([&] {
    for (int i = 0; i < kBlocks; ++i) {
      if (i % 3 == 1)
        delete[] blocks[i];
      else
        delete blocks[i];
    }
  });
  other.join();
  EXPECT_LE(std::abs(plat::HeapAllocatedBlocks() - before), 50);
}

// The start has the heap filled in before its windows are made: what it allocates then
// must find its pages there, not fault them in one by one (4 MB: 1,024 faults without).
TEST(PrefaultHeap, WhatIsAllocatedNextTouchesNoFreshPage) {
#if !defined(__GLIBC__) || QUILL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the heap is the C library's own only with glibc and without the sanitizer";
#else
  if (!KernelFillsInPages()) GTEST_SKIP() << "this kernel does not fill in pages on request";
  constexpr size_t kBlock = size_t{128} << 10;
  std::vector<char*> blocks(32);
  plat::PrefaultHeap(size_t{8} << 20);
  const long before = MinorFaults();
  for (char*& block : blocks) {
    block = static_cast<char*>(malloc(kBlock));
    ASSERT_NE(block, nullptr);
    memset(block, 1, kBlock);
  }
  const long faults = MinorFaults() - before;
  for (char* block : blocks) free(block);
  EXPECT_LT(faults, 64);
#endif
}

double ResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A request thread's heap keeps the memory of a large answer while the program keeps freed
// memory (KeepFreedMemory): given back on that thread, it leaves the process.
TEST(GiveBackFreedMemory, AThreadsFreedMemoryLeavesTheProcess) {
#if !defined(__GLIBC__) || QUILL_ADDRESS_SANITIZER
  GTEST_SKIP() << "the heap is the C library's own only with glibc and without the sanitizer";
#else
  plat::KeepFreedMemory();
  double held = 0, givenBack = 0;
  std::thread([&] {
    // Blocks below the size the C library maps on its own, filled and freed.
    std::vector<char*> blocks(48);
    for (char*& block : blocks) {
      block = static_cast<char*>(malloc(size_t{1} << 20));
      ASSERT_NE(block, nullptr);
      memset(block, 1, size_t{1} << 20);
    }
    for (char* block : blocks) free(block);
    held = ResidentMB();
    plat::GiveBackFreedMemory();
    givenBack = ResidentMB();
  }).join();
  EXPECT_GT(held - givenBack, 32.0) << held << " MB held, " << givenBack << " MB after";
#endif
}

}  // namespace
