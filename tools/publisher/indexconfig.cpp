/*
 * Turns index descriptions into configuration text with CRLF line ends, first the list naming the
 * indexes, then a section of files for each.
 */
#include "publisher/indexconfig.h"

namespace publisher {

std::string FormatIndexConfig(const std::vector<TConfiguredIndex>& indexes) {
  if (indexes.empty()) return {};
  std::string text = "[Index]\r\n";
  for (const TConfiguredIndex& index : indexes) text += index.section + "=" + index.name + "," + index.caption + "\r\n";
  for (const TConfiguredIndex& index : indexes) {
    text += "[Index-" + index.section + "]\r\n";
    // Restarts in each section, so three files give f1, f2 and f3.
    int n = 0;
    for (const TConfiguredIndexFile& file : index.files) {
      text += "f" + std::to_string(++n) + "=" + file.bookFolder + "," + file.suffix + "," + file.type + "," +
              file.count + "\r\n";
    }
  }
  return text;
}

std::string MainbookIndexValue(int32_t count) { return "1,0," + std::to_string(count); }

}  // namespace publisher
