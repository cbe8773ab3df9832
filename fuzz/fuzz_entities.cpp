// Entity coding must accept any bytes: decoding what either encoder wrote gives the text
// back, and the one-pass decoder agrees with the in-place rules on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/support/entities_reference.h"
#include "core/htmlchar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // the in-place reference is quadratic
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool exact : {true, false}) {
    if (DecodeEntities(EncodeEntities(bytes), exact) != bytes) std::abort();
    std::string inPlace = bytes;
    EncodeEntitiesInPlace(inPlace);
    if (DecodeEntities(inPlace, exact) != bytes) std::abort();
    if (DecodeEntities(bytes, exact) != quilltest::ReferenceDecodeEntities(bytes, exact)) std::abort();
  }
  return 0;
}
