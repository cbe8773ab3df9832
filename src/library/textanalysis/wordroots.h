#pragma once
// Word roots: inflected forms of a German word (plural and case endings) share a root. The
// books' word-root indexes (_Root.idx) were keyed with exactly this rule.
// Texts are Windows-1252 bytes.

#include <string>

class TRootWordIndex {
 public:
  // The word lower-cased, folded (ß to ss, ä ö ü to a o u) into folded; rootPos is the
  // 1-based position of its last vowel in the folded word (-1 without a vowel); hasRoot
  // when that position is above 3 and the part before it holds a vowel and a consonant.
  // The root is then the folded word's first rootPos - 1 characters.
  static void GetWordRoot(const std::string& word, int& rootPos, std::string& folded, bool& hasRoot);
  // The root the indexes are keyed with: the cut folded word, or the folded word itself.
  static std::string WordRoot(const std::string& word);
};
