#include "core/routines.h"
#include "platform/stringlist.h"

int IndexOfNameIn(const TStringList* list, const std::string& name) {
  if (!list) return -1;
  // Most lookups miss; one search of the whole text rejects them without parsing lines.
  if (list->Text().find(name) == std::string::npos) return -1;
  for (int i = 0; i < list->Count(); ++i) {
    const std::string& line = (*list)[i];
    auto eq = line.find('=');
    if ((eq == std::string::npos ? line : line.substr(0, eq)) == name) return i;
  }
  return -1;
}
