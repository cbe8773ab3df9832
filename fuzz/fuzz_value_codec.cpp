// A reply of any bytes is read value by value, items included, without reading past its
// end; a string written as a value reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "library/bookfiles/structureitem.h"
#include "library/remote/valuecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream reply(std::vector<uint8_t>(data, data + size));
  uint8_t type = 0;
  while (ReadValueType(&reply, type)) {
    switch (type) {
      case vtInteger: ReadTypedInteger(&reply); break;
      case vtItems: {
        auto items = ReadTypedStream(&reply);
        for (TQLDBItem item; item.ReadFromStream(items.get());) {}
        break;
      }
      case vtBytes: ReadTypedBytes(&reply); break;
      default: ReadTypedString(&reply); break;
    }
    if (reply.Position() > reply.Size()) std::abort();
  }

  std::string text(reinterpret_cast<const char*>(data), size);
  TMemoryStream stream;
  WriteTypedString(stream, text);
  stream.Seek(1);
  if (ReadTypedString(&stream) != text) std::abort();
  return 0;
}
