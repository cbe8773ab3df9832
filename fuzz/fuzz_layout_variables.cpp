// Layout variables: %name% expansion over variables whose values name each other, the VAR
// definitions and the display texts with language keys and entities. Variables come from the
// layout and its variable file; each expansion must end within its limits.
// Input: "name=value" lines as in a variable file, an empty line, then texts to expand, one
// a line.
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/logging.h"
#include "platform/stringlist.h"
#include "layout/layoutvariables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogErrorEnabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  TStringList variables;
  bool texts = false;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string line(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (!texts) {
      if (line.empty()) texts = true;
      const size_t equals = line.find('=');
      if (equals != std::string::npos) (void)DefineLayoutVariable(variables, line.substr(0, equals), line.substr(equals + 1));
      continue;
    }
    const std::string expanded = ExpandLayoutVariables(variables, line);
    // The expansion stops once past its length limit: by then it holds at most the limit,
    // the text and one value more.
    if (expanded.size() > LayoutExpansionMaxLength + size + line.size()) std::abort();
    (void)ExpandLayoutText(nullptr, expanded.substr(0, 4096));
  }
  return 0;
}
