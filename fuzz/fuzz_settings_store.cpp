// A hive file may be damaged or hostile: parsing any bytes must not crash, hang or
// allocate without bound, and what it keeps must be written back in a form that reads
// back whole and unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plat::SettingsHive hive;
  bool clean = hive.Parse(bytes);
  if (clean == hive.Damaged()) std::abort();

  std::string text = hive.Serialize();
  plat::SettingsHive again;
  if (!again.Parse(text)) std::abort();
  if (again.Serialize() != text) std::abort();

  // Editing calls on what the parser built must hold up too.
  if (size > 0) {
    std::string name(bytes.substr(0, size / 2));
    again.SetValue(name, name, plat::SettingsValue::Binary(std::string(bytes)));
    again.DeleteKey(name);
    again.DeleteValue("", name);
    plat::SettingsHive copy(again);
    if (copy.Serialize() != again.Serialize()) std::abort();
  }
  return 0;
}
