// Language texts are format strings from files: any bytes must format or come back
// unformatted, with output bounded by the placeholders, whatever the arguments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/language.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The argument lists, made once: the first n of the arguments for every n.
const std::vector<TFormatArgs>& ArgumentLists() {
  static const std::vector<TFormatArgs> lists = [] {
    const TFormatArgs all = {
        42,  int64_t{-7},          3.25, "text", 'c', std::numeric_limits<double>::quiet_NaN(), 1e300, -1,
        0.0, std::string(300, 'x')};
    std::vector<TFormatArgs> lists;
    for (size_t n = 0; n <= all.size(); ++n) lists.emplace_back(all.begin(), all.begin() + static_cast<ptrdiff_t>(n));
    return lists;
  }();
  return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks how many of the arguments are passed.
  const std::vector<TFormatArgs>& lists = ArgumentLists();
  const TFormatArgs& args = lists[data[0] % lists.size()];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string result;
  const bool formatted = TryFormat(text, args, result);
  if (formatted) {
    size_t percents = 0;
    for (char c : text) percents += c == '%';
    Check(result.size() <= text.size() + percents * (kMaxFormatWidth + 400));
  }
  Check(FormatOrUnformatted(text, args) == (formatted ? result : std::string(text)));

  // The same text as a language file and as its values.
  const std::string textCopy(text);
  TQLLanguage language("", false, "[Quillarium7Q7]\n" + textCopy, "QL");
  for (const char* key : {"Ok", "", "-"}) language.GetText(key, textCopy, args);
  return 0;
}
