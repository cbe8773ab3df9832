/*
 * Reads a file through one descriptor that stays open for the object's life, either by pread or
 * through a shared read-only mapping. ReadAt takes its offset from the caller, while Read works
 * from position_ and moves it, so Read suits one thread at a time. Map makes the mapping once
 * under mapOnce_, and the destructor undoes it.
 */
#include "platform/filestream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace plat {

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& nativePath, std::string* error) {
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  // Zeroed, so that after a failed fstat S_ISDIR is false and the reason comes from errno.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    if (error) *error = S_ISDIR(info.st_mode) ? "is a folder" : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TFileStream>(new TFileStream(fd, nativePath));
}

TFileStream::~TFileStream() {
  if (!mapped_.empty()) ::munmap(const_cast<uint8_t*>(mapped_.data()), mapped_.size());
  ::close(fd_);
}

std::span<const uint8_t> TFileStream::Map() const {
  std::call_once(mapOnce_, [this] {
    const int64_t size = Size();
    // mmap refuses a length of zero. A failed Size (-1) ends here too, and as call_once does not
    // run again, mapped_ then stays empty.
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return;
    void* bytes = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd_, 0);
    if (bytes == MAP_FAILED) return;
    mapped_ = std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size));
  });
  return mapped_;
}

void TFileStream::MapPopulated() const { Populate(Map()); }

void TFileStream::Populate(std::span<const uint8_t> mappedBytes) {
  if (mappedBytes.empty()) return;
#ifdef MADV_POPULATE_READ
  // Advice only: a kernel without it leaves the faults to the first reads.
  static const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // madvise wants a page-aligned start: with 4096-byte pages, 0x5010 goes down to 0x5000.
  const auto from = reinterpret_cast<uintptr_t>(mappedBytes.data()) & ~(pageSize - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(mappedBytes.data()) + mappedBytes.size();
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
#endif
}

int64_t TFileStream::Size() const {
  struct stat info {};
  return ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t TFileStream::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (offset < 0 || count < 0) return -1;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(count - done), static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The file's end: 100 bytes asked at offset 950 of a 1000-byte file give 50.
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t n = ReadAt(position_, buffer, count);
  if (n > 0) position_ += n;
  return n;
}

}  // namespace plat
