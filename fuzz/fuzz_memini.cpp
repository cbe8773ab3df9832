// INI files come from the publication and from language files: any bytes must read, and
// the text a store writes must read back as the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/memini.h"
#include "platform/stringlist.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TMemIniFile ini;
  ini.SetText(text);

  TStringList sections, keys, values;
  ini.ReadSections(sections);
  for (const auto& section : sections) {
    Check(ini.SectionExists(section));
    ini.ReadSection(section, keys);
    ini.ReadSectionValues(section, values);
    Check(keys.Count() <= values.Count());
    for (const auto& key : keys) {
      if (key.empty()) continue;
      Check(ini.ValueExists(section, key));
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, true);
    }
  }

  const std::string written = ini.Text();
  TMemIniFile again;
  again.SetText(written);
  Check(again.Text() == written);

  int32_t value = 0;
  TryStrToInt(text, value);
  return 0;
}
