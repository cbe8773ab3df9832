// Any file and key: the lookup ends, and every value it returns comes from a line whose key
// matches, each line once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "library/bookfiles/bytesource.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/sortedlines.h"

namespace {

// The bytes read only through ReadAt, as a file is: the lookup copies them a page at a time.
class TReadThroughSource : public TByteSource {
 public:
  explicit TReadThroughSource(const TByteSource& bytes) : bytes_(bytes) {}
  int64_t Size() const override { return bytes_.Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override {
    return bytes_.ReadAt(offset, buffer, count);
  }

 private:
  const TByteSource& bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte: the key's length, and whether the file is read in place or by pages.
  size_t keyLength = data[0] % 16;
  const bool pages = data[0] & 16;
  if (keyLength + 1 > size) return 0;
  std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  // The file is the rest of the input in place: it ends where the input's block does.
  std::string_view file(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);

  size_t matching = 0;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line(file.data() + start, std::min<size_t>(end - start, kMaxSortedLineText));
    if (CompareSortedKeys(line.size() > 8 ? line.substr(8) : std::string_view(), key) == 0) ++matching;
    start = end + 1;
  }
  const TMemoryByteSource bytes(file);
  std::vector<std::string> values = pages ? FindKey(TReadThroughSource(bytes), key) : FindKey(bytes, key);
  if (values.size() > matching) std::abort();
  return 0;
}
