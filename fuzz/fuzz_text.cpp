// Text conversion must accept any bytes: UTF-8 decoding never reads past the end, and
// Windows-1252 text survives the trip to UTF-8 and back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperCase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)plat::Utf8ToCp1252(bytes);
  if (plat::Utf8ToCp1252(plat::Cp1252ToUtf8(bytes)) != bytes) std::abort();
  if (AnsiLowerCase(AnsiUpperCase(bytes)).size() != bytes.size()) std::abort();
  return 0;
}
