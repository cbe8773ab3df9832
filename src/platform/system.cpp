#include "platform/system.h"

#include <malloc.h>

#include "platform/sanitizer.h"
#if QUILL_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QString>
#include <QSysInfo>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/environment.h"
#include "platform/text.h"
#include "platform/version_info.h"

namespace plat {

bool QueryOsVersion(OsVersion& version) {
  struct utsname names {};
  if (::uname(&names) != 0) return false;
  // "6.1.0-27-amd64": major, minor, and the patch level standing in for the build number.
  int parts[3] = {0, 0, 0};
  const char* p = names.release;
  for (int i = 0; i < 3 && *p; ++i) {
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p) break;
    parts[i] = static_cast<int>(value);
    p = *end == '.' ? end + 1 : end;
    if (*end != '.') break;
  }
  version.platformId = 2;
  version.major = parts[0];
  version.minor = parts[1];
  version.build = parts[2] & 0xFFFF;
  version.servicePack = std::string(names.version).substr(0, 128);
  return true;
}

std::string OsKernelName() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return names.sysname;
}

std::string OsProductName() { return QSysInfo::prettyProductName().toStdString(); }

namespace {

// "Name:   12345 kB" lines of a /proc file, in bytes; false when the name is absent.
bool ProcKilobytes(const std::string& file, const std::string& name, uint64_t& bytes) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':') continue;
    std::istringstream fields(line.substr(name.size() + 1));
    uint64_t kilobytes = 0;
    if (!(fields >> kilobytes)) return false;
    bytes = kilobytes * 1024;
    return true;
  }
  return false;
}

uint64_t UserAddressRange() {
#if defined(__aarch64__)
  return uint64_t{1} << 48;
#else
  return sizeof(void*) == 8 ? uint64_t{1} << 47 : uint64_t{3} << 30;
#endif
}

}  // namespace

bool QueryMemoryStatus(MemoryStatus& status) {
  const std::string meminfo = "/proc/meminfo";
  bool ok = ProcKilobytes(meminfo, "MemTotal", status.totalPhys);
  if (!ProcKilobytes(meminfo, "MemAvailable", status.availPhys))
    ok = ProcKilobytes(meminfo, "MemFree", status.availPhys) && ok;
  ok = ProcKilobytes(meminfo, "SwapTotal", status.totalPageFile) && ok;
  ok = ProcKilobytes(meminfo, "SwapFree", status.availPageFile) && ok;
  if (status.totalPhys > 0 && status.availPhys <= status.totalPhys)
    status.memoryLoad = static_cast<uint32_t>((status.totalPhys - status.availPhys) * 100 / status.totalPhys);

  struct rlimit limit {};
  status.totalVirtual = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? static_cast<uint64_t>(limit.rlim_cur)
                            : UserAddressRange();
  uint64_t used = 0;
  ok = ProcKilobytes("/proc/self/status", "VmSize", used) && ok;
  status.availVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
  return ok;
}

uint64_t HeapAllocatedBytes() {
#if QUILL_ADDRESS_SANITIZER
  // The sanitizer's allocator stands in for the C heap and keeps its own count.
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = ::mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
#endif
}

bool IsOwnProgramFile(const std::string& nativePath) {
  std::unique_ptr<char, decltype(&::free)> a(::realpath(nativePath.c_str(), nullptr), &::free);
  std::unique_ptr<char, decltype(&::free)> b(::realpath(ProgramFile().c_str(), nullptr), &::free);
  return a && b && std::strcmp(a.get(), b.get()) == 0;
}

bool OwnVersionValue(const std::string& key, std::string& value) {
  static const struct {
    const char* key;
    const char* value;
    bool optional;  // an empty one is not in the block
  } kBlock[] = {
      {"FileVersion", QUILL_FILE_VERSION, false},
      {"ProductVersion", QUILL_PRODUCT_VERSION, false},
      {"CompanyName", QUILL_COMPANY_NAME, false},
      {"ProductName", QUILL_PRODUCT_NAME, false},
      {"FileDescription", QUILL_FILE_DESCRIPTION, false},
      {"InternalName", QUILL_INTERNAL_NAME, false},
      {"LegalCopyright", QUILL_LEGAL_COPYRIGHT, false},
      {"OriginalFilename", QUILL_ORIGINAL_FILENAME, false},
      {"Server", QUILL_SERVER, true},
      {"Port", QUILL_PORT, true},
  };
  for (const auto& entry : kBlock) {
    if (SameText(key, entry.key)) {
      if (entry.optional && *entry.value == '\0') return false;
      value = entry.value;
      return true;
    }
  }
  return false;
}

void* AllocateAlignedBlock(size_t size) {
  // Twice the size is mapped and the ends beyond an aligned block are given back.
  void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + size - 1) & ~(uintptr_t{size} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + size < start + 2 * size)
    munmap(reinterpret_cast<void*>(aligned + size), start + 2 * size - aligned - size);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);  // advice only: without large pages it still works
#endif
  return block;
}

void AdviseLargePages(void* memory, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  if (!memory || size < 4 * kLarge) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(kLarge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}

namespace {
// The free end a heap keeps (KeepFreedMemory), which the C library reads when a block is freed.
constexpr int kKeptFreeEnd = 64 << 20;
std::atomic<int> gKeptFreeEnd{128 * 1024};  // the C library's own
}  // namespace

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // A search over a large book builds hit lists and id vectors of megabytes and drops the
  // last one's: by its defaults the C library hands that memory back to the system at
  // every search, and the next one pays a page fault for each page it touches again.
  static const bool keeps = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeEnd);
    gKeptFreeEnd = kKeptFreeEnd;
    return true;
  }();
  (void)keeps;
#endif
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__) && !QUILL_ADDRESS_SANITIZER
  // The free pages inside every heap, and the main heap's free end.
  malloc_trim(0);
  // A thread's own heap gives its free end back only when a block is freed there while the
  // end is above the threshold: a block taken and freed under a low one ends it here.
  mallopt(M_TRIM_THRESHOLD, 256 * 1024);
  void* volatile block = malloc(512 * 1024);
  free(block);
  mallopt(M_TRIM_THRESHOLD, gKeptFreeEnd.load());
#endif
}

void PrefaultHeap(size_t size) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE) && !QUILL_ADDRESS_SANITIZER
  // A page touched for the first time costs a trap into the system; on a virtual machine
  // that is some ten microseconds, many times what filling it in with the others costs.
  KeepFreedMemory();
  char* block = static_cast<char*>(malloc(size));
  if (!block) return;
  static const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(pageSize - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  // Freed, the block joins the heap's free end, which KeepFreedMemory keeps in place.
  free(block);
#else
  (void)size;
#endif
}

void FreeAlignedBlock(void* block, size_t size) {
  if (block) munmap(block, size);
}

}  // namespace plat
