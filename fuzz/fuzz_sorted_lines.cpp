// Any file and key: the lookup ends, and every value it returns comes from a line whose key
// matches, each line once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/bookfiles/collation.h"
#include "library/bookfiles/sortedlines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t keyLength = data[0] % 16;
  if (keyLength + 1 > size) return 0;
  std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  std::string file(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);

  size_t matching = 0;
  for (size_t start = 0; start < file.size();) {
    size_t end = file.find_first_of("\r\n", start);
    if (end == std::string::npos) end = file.size();
    std::string_view line(file.data() + start, std::min<size_t>(end - start, kMaxSortedLineText));
    if (CompareSortedKeys(line.size() > 8 ? line.substr(8) : std::string_view(), key) == 0) ++matching;
    start = end + 1;
  }
  std::vector<std::string> values = FindKey(TMemoryByteSource(file), key);
  if (values.size() > matching) std::abort();
  return 0;
}
