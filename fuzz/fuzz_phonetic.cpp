// Words come from search input and documents: any bytes must code, and the codes must keep
// the shape the index lookups rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/wordroots.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// True when no two neighbouring bytes are equal, except for '*', 254 and 255: "31" and "3**1"
// pass, "331" does not.
bool Collapsed(const std::string& code) {
  for (size_t i = 1; i < code.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(code[i]);
    if (code[i] == code[i - 1] && c != '*' && c != 254 && c != 255) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first line may serve as a rule table for the rest.
  const size_t newline = bytes.find('\n');
  // Without a newline the whole input is the word, and the second index gets the fixed rules
  // below.
  const std::string word(newline == std::string_view::npos ? bytes : bytes.substr(newline + 1));

  TPhoneticIndex builtIn;
  const std::string code = builtIn.GetCode(word);
  Check(code.size() <= word.size());
  Check(code.find_first_not_of("01234567") == std::string::npos);
  Check(Collapsed(code));
  // A finished code is a fixed point: processing it again must change nothing.
  Check(builtIn.PostProcessCode(code) == code);
  builtIn.AddWord(word);
  std::unique_ptr<TStringList> similar;
  // The word was just added, so the lookup must succeed exactly when it has a code.
  Check(builtIn.FindSimilar(word, similar) == !code.empty());

  TPhoneticIndex ruled;
  ruled.SetRules(newline == std::string_view::npos ? "sch=3\ns=3\ne=0\nch=4\n" : std::string(bytes.substr(0, newline)));
  const std::string ruleCode = ruled.GetCode(word);
  Check(Collapsed(ruleCode));
  ruled.ReverseCode(ruleCode);

  int rootPos = 0;
  std::string folded;
  bool hasRoot = false;
  TRootWordIndex::GetWordRoot(word, rootPos, folded, hasRoot);
  // Each 0xDF byte lengthens the folded text by one: six bytes with one of them give seven.
  size_t sharpS = 0;
  for (char c : word) sharpS += static_cast<unsigned char>(c) == 0xDF;
  Check(folded.size() == word.size() + sharpS);
  // Positions count from 1 in the folded text, not in the word; -1 is also allowed.
  Check(rootPos == -1 || (rootPos >= 1 && static_cast<size_t>(rootPos) <= folded.size()));
  Check(!hasRoot || rootPos > 3);
  TRootWordIndex roots;
  roots.AddWord(word);
  TStringList found;
  Check(roots.FindRoot(word, found) && found.IndexOf(word) >= 0);
  return 0;
}
