// String lists read texts from files, form values and replies: any bytes must parse, and
// what a list writes must read back as the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiCompareText;
using plat::AnsiSameText;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameLines(const TStringList& a, const TStringList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  TStringList lines;
  lines.SetText(bytes);
  for (const std::string& line : lines) Check(line.find_first_of("\r\n") == std::string::npos);
  TStringList again;
  again.SetText(lines.Text());
  Check(SameLines(lines, again));

  TStringList comma;
  comma.SetCommaText(bytes);
  again.SetCommaText(comma.CommaText());
  Check(SameLines(comma, again));

  // Every list, not only a parsed one, survives its comma text: lines with blanks, quotes
  // and commas, and empty ones.
  TStringList mixed;
  mixed.AddStrings(lines);
  mixed.AddStrings(comma);
  TStringList back;
  back.SetCommaText(mixed.CommaText());
  Check(SameLines(mixed, back));

  // A sorted, duplicate-free copy is in order, and every line is found where it is.
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.AddStrings(lines);
  for (int i = 1; i < sorted.Count(); ++i) Check(AnsiCompareText(sorted[i - 1], sorted[i]) < 0);
  for (int i = 0; i < sorted.Count(); ++i) Check(sorted.IndexOf(sorted[i]) == i);

  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i].find('=') == std::string::npos) continue;
    int first = lines.IndexOfName(lines.Names(i));
    Check(first >= 0 && first <= i && AnsiSameText(lines.Names(first), lines.Names(i)));
    Check(lines.Values(lines.Names(i)) == lines.ValueFromIndex(first));
  }
  return 0;
}
