/*
 * Copies bytes between a caller's buffer and the vector at one position, which both calls advance.
 */
#include "library/bookfiles/memorystream.h"

#include <cstring>

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t n = count < Remaining() ? count : Remaining();
  if (n <= 0) return 0;
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t end = static_cast<size_t>(position_ + count);
  // Only grows, so overwriting inside the stream keeps the bytes behind it.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}
