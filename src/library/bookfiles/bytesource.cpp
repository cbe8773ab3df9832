/*
 * Copies byte ranges out of memory, or out of a window that is refilled from another source when a
 * request falls outside it.
 */
#include "library/bookfiles/bytesource.h"

#include <algorithm>
#include <cstring>

int64_t TMemoryByteSource::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (offset < 0 || count < 0) return -1;
  int64_t size = Size();
  if (offset >= size) return 0;
  int64_t n = count < size - offset ? count : size - offset;
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
  return n;
}

int64_t TWindowedByteSource::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (offset < 0 || count < 0) return -1;
  if (offset < start_ || offset + count > start_ + static_cast<int64_t>(bytes_.size())) {
    // A request larger than the window goes straight to the source and leaves the window as it
    // was.
    if (count > window_) return source_.ReadAt(offset, buffer, count);
    bytes_.resize(static_cast<size_t>(window_));
    int64_t n = source_.ReadAt(offset, bytes_.data(), window_);
    if (n < 0) {
      bytes_.clear();
      return -1;
    }
    bytes_.resize(static_cast<size_t>(n));
    // The window begins at the requested offset, so reads going forward from here are served from
    // memory.
    start_ = offset;
  }
  int64_t at = offset - start_;
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - at);
  if (n > 0) std::memcpy(buffer, bytes_.data() + at, static_cast<size_t>(n));
  return n < 0 ? 0 : n;
}
