#pragma once
// Facts about the operating system and the program's own version block.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct OsVersion {
  int32_t platformId = 0;  // 2: the family the reader's version checks treat as current
  int32_t major = 0;
  int32_t minor = 0;
  int32_t build = 0;  // low 16 bits
  std::string servicePack;
};

// Kernel release and version from uname; false when they cannot be queried.
bool QueryOsVersion(OsVersion& version);

// Kernel name from uname ("Linux"); empty when it cannot be queried.
std::string OsKernelName();
// The distribution's name and version as the desktop shows it ("Debian GNU/Linux 12 (bookworm)").
std::string OsProductName();

// The machine's memory in bytes, the nearest Linux figures to the classic memory status:
// physical memory from /proc/meminfo (available = MemAvailable), swap in place of the
// page file, and the process's address space (its RLIMIT_AS, else the user address
// range) with VmSize as the part in use.
struct MemoryStatus {
  uint32_t memoryLoad = 0;  // percent of physical memory in use
  uint64_t totalPhys = 0;
  uint64_t availPhys = 0;
  uint64_t totalPageFile = 0;
  uint64_t availPageFile = 0;
  uint64_t totalVirtual = 0;
  uint64_t availVirtual = 0;
};
// False when /proc could not be read; the fields then keep what could be found.
bool QueryMemoryStatus(MemoryStatus& status);

// Bytes the C heap has handed out and not yet taken back (malloc'ed and mmap'ed blocks).
uint64_t HeapAllocatedBytes();
// Blocks the program's allocation operators (new and delete) have handed out and not yet
// taken back; 0 in builds under the address sanitizer, whose own operators keep no count.
int64_t HeapAllocatedBlocks();

// A block of size bytes (a power of two, at least a page) at an address that is a multiple
// of size, taken straight from the system and backed by large pages where it offers them,
// so that filling it costs a few page faults instead of one per page. Null when there is no
// memory. FreeAlignedBlock gives it back.
void* AllocateAlignedBlock(size_t size);
void FreeAlignedBlock(void* block, size_t size);
// Asks for large pages behind the whole large pages inside memory that is not yet touched
// (a heap buffer about to be filled): filling it then costs a few page faults instead of
// one per page. Advice only; memory of a few large pages or less is left as it is.
void AdviseLargePages(void* memory, size_t size);
// Makes the C library keep the memory it is given back, up to some tens of megabytes,
// instead of returning it to the system at once: memory used again then costs no page
// faults. Once per process; later calls do nothing.
void KeepFreedMemory();
// Hands the memory the C library keeps free (in every thread's heap, beyond what
// KeepFreedMemory keeps) back to the system. Takes a moment: for after a large piece of work
// whose memory is not needed again soon.
void GiveBackFreedMemory();
// Has the system fill in, in one call, the pages of the next size bytes the heap hands
// out (KeepFreedMemory first), so that the allocations that follow touch no fresh page.
// Advice only: where the system cannot, the pages come one fault at a time as before.
void PrefaultHeap(size_t size);

// Only the running program has a version block: the one compiled into it.
bool IsOwnProgramFile(const std::string& nativePath);
// A value of that block ("FileVersion", "CompanyName", "ProductName", "ProductVersion",
// "FileDescription", "InternalName", "LegalCopyright", "OriginalFilename", and the optional
// "Server" and "Port", which a build may leave out: false for them then).
bool OwnVersionValue(const std::string& key, std::string& value);

}  // namespace plat
