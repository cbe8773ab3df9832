// Served pages come from book files and search words from the reader: marking must keep
// every byte of any page and add nothing but its own markup; the highlight file, the query
// coding and the text of outside files must take any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "library/served/htmlmarking.h"
#include "library/served/pdfmarking.h"
#include "library/textanalysis/plaintext.h"
#include "platform/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  size_t k = 0;
  for (char c : whole)
    if (k < part.size() && part[k] == c) ++k;
  return k == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // A flag byte, the words, a NUL byte, then the page.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = bytes.find('\0');
  const std::string words(split == std::string_view::npos ? std::string_view("haus\r\n*au*\r\nbau*")
                                                          : bytes.substr(0, split));
  const std::string page(split == std::string_view::npos ? bytes : bytes.substr(split + 1));

  TMarkHtmlRules rules;
  rules.WholeWords = data[0] & 1;
  if (data[0] & 2) rules.WrapNames = {"&#8203;", "br", "p"};
  std::string marked = page;
  const int count = MarkHtmlHits(marked, words, 0x00FFFF, 0x0000FF, rules);
  Check(count >= 0);
  if (count == 0) {
    Check(marked == page);
  } else {
    size_t added = 0;
    for (int n = 1; n <= count; ++n)
      added +=
          MarkHtmlAnchor(n).size() + MarkHtmlSpanStart(0x00FFFF, 0x0000FF).size() + std::string(MarkHtmlSpanEnd).size();
    Check(marked.size() == page.size() + added);
    Check(IsSubsequence(page, marked));
  }

  std::string highlight;
  WritePdfHighlights(words, page, highlight);
  Check(highlight.starts_with("<XML>\r\n") && highlight.ends_with("</XML>\r\n"));

  // The query coding keeps every word; words given again (by their trimmed lower-case
  // form) and those beyond the first kMostHitWords are left out.
  std::string expected;
  std::set<std::string> seen;
  size_t from = 0;
  while (true) {
    const size_t caret = words.find('^', from);
    const std::string word = words.substr(from, caret == std::string::npos ? std::string::npos : caret - from);
    if (seen.size() < kMostHitWords && seen.insert(plat::AnsiLowerCase(plat::Trim(word))).second)
      expected += (seen.size() > 1 ? "\r" : "") + word;
    if (caret == std::string::npos) break;
    from = caret + 1;
  }
  Check(HitWordsFromQuery(EncodeHitWordsQuery(words)) == expected);

  MarkupToText(page, data[0] & 4);
  RtfToText(page);
  TextToCp1252(page);
  return 0;
}
