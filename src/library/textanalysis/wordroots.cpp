#include "library/textanalysis/wordroots.h"

#include "library/textanalysis/phonetic.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

void TRootWordIndex::GetWordRoot(const std::string& word, int& rootPos, std::string& folded, bool& hasRoot) {
  const std::string lower = AnsiLowerCase(word);
  rootPos = -1;
  bool vowelSeen = false;
  bool consonantSeen = false;
  std::string reversed;  // the folded word, back to front
  for (size_t i = lower.size(); i-- > 0;) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    switch (c) {
      case 0xDF: reversed += "ss"; break;  // ß
      case 0xE4: reversed += 'a'; break;   // ä
      case 0xF6: reversed += 'o'; break;   // ö
      case 0xFC: reversed += 'u'; break;   // ü
      default: reversed += static_cast<char>(c); break;
    }
    if (c == 0xDF) {
      if (rootPos == -1) continue;  // before the last vowel it only lengthens the word
      ++rootPos;                    // it stands before the vowel and becomes two letters
    }
    if (rootPos == -1) {
      if (IsPhoneticVowel(c)) rootPos = static_cast<int>(i) + 1;
    } else if (!(vowelSeen && consonantSeen)) {
      if (IsPhoneticVowel(c)) {
        vowelSeen = true;
      } else {
        consonantSeen = true;
      }
    }
  }
  folded.assign(reversed.rbegin(), reversed.rend());
  hasRoot = rootPos > 3 && vowelSeen && consonantSeen;
}

std::string TRootWordIndex::WordRoot(const std::string& word) {
  int rootPos = 0;
  std::string folded;
  bool hasRoot = false;
  GetWordRoot(word, rootPos, folded, hasRoot);
  return hasRoot ? folded.substr(0, static_cast<size_t>(rootPos - 1)) : folded;
}
