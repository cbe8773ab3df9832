#pragma once
// Two complete sets of the settings object's stored values that differ in every key and in
// their sizes, so a save that mixed them, or lost part of one, shows.

#include <string>

#include "core/settings.h"

namespace quilltest {

inline void FillSettings(TTools& tools, char set) {
  const int count = set == 'a' ? 150 : 100;
  tools.FMainWindowPos = set == 'a' ? "1,1,1,1" : "2,2,2,2";
  tools.FOptions.Clear();
  tools.FDynamicToc.Clear();
  for (int i = 0; i < count; ++i) {
    tools.FOptions.Add("OPTION" + std::to_string(i) + "=" + std::string(40, set));
    tools.FDynamicToc.Add("book/" + std::to_string(i) + "=" + std::string(40, set) + ",\"f.xml\",T");
  }
}

inline bool SameSettings(const TTools& read, char set) {
  TTools expected;
  FillSettings(expected, set);
  return read.FMainWindowPos == expected.FMainWindowPos && read.FOptions.Text() == expected.FOptions.Text() &&
         read.FDynamicToc.Text() == expected.FDynamicToc.Text();
}

}  // namespace quilltest
