// Replace rules come from a rule file and meet any search text and document text: no rule
// may crash or stall the reader, and the limits must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/textanalysis/wordwrap.h"
#include "platform/stringlist.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Rule file text, a NUL byte, then the text the rules rewrite.
  const size_t split = bytes.find('\0');
  const std::string rulesText(split == std::string_view::npos ? bytes : bytes.substr(0, split));
  const std::string text(split == std::string_view::npos ? std::string_view("Strasse 12-14") : bytes.substr(split + 1));

  TStringList rules;
  LoadReplaceRules(&rules, "", "[Replace]\n" + rulesText);
  const std::string result = ApplyReplaceRules(rules, text);
  Check(result.size() <= kMaxReplaceText || result == text);

  // The same lines read as a [CharWrap] section only add separators.
  InitCharWrapTable();
  LoadCharWrapTable("", "[CharWrap]\n" + rulesText);
  for (int c = 1; c < 256; ++c) {
    const unsigned char entry = CharWrap(static_cast<unsigned char>(c));
    Check(entry == c || entry == ' ');
  }
  Check(CharWrap(' ') == ' ');
  return 0;
}
