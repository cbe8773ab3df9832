#include "library/bookfiles/bytesource.h"

#include <cstring>

int64_t TMemoryByteSource::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (offset < 0 || count < 0) return -1;
  int64_t size = Size();
  if (offset >= size) return 0;
  int64_t n = count < size - offset ? count : size - offset;
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset, static_cast<size_t>(n));
  return n;
}
