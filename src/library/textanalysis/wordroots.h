#pragma once
// Word roots: inflected forms of a German word (plural and case endings) share a root. The
// books' word-root indexes (_Root.idx) were keyed with exactly this rule. Beside the rule,
// an index in memory from roots to the words added under them.
// Texts are Windows-1252 bytes.

#include <string>

#include "platform/stringlist.h"

// Words grouped by length, and a flat list of them in the order the groups give.
class TLenList : public TObjectBase {
 public:
  TLenList();

  // Into the group of its length (upper-case hexadecimal, four digits at least); a word
  // already there is skipped. In the flat list it goes to its index inside the group plus
  // the number of groups with a larger key, or to the end when that lies beyond it.
  void Add(const std::string& word);

  const TStringList& Groups() const { return groups_; }
  const TStringList& Words() const { return words_; }

 private:
  TStringList groups_;  // sorted; each line owns its sorted word list
  TStringList words_;
};

class TRootWordIndex : public TObjectBase {
 public:
  TRootWordIndex();

  // The word lower-cased, folded (ß to ss, ä ö ü to a o u) into folded; rootPos is the
  // 1-based position of its last vowel in the folded word (-1 without a vowel); hasRoot
  // when that position is above 3 and the part before it holds a vowel and a consonant.
  // The root is then the folded word's first rootPos - 1 characters.
  static void GetWordRoot(const std::string& word, int& rootPos, std::string& folded, bool& hasRoot);
  // The root the indexes are keyed with: the cut folded word, or the folded word itself.
  static std::string WordRoot(const std::string& word);

  // Into the entry of its folded word, else of its root, made (under the root when it has
  // one) when neither exists. Returns that entry's index.
  int AddWord(const std::string& word);
  int Count() const { return roots_.Count(); }
  // Grouped by length first, so that longer words make the entries.
  void AddWords(const TStringList& strings);
  void AddFromLenList(const TLenList& list);
  // The words of the word's entry (found as AddWord finds it) replace the list's content;
  // false, the list untouched, when there is none.
  bool FindRoot(const std::string& word, TStringList& list) const;

 private:
  // The entry of the folded word, else of its root; -1 when neither exists.
  int FindEntry(const std::string& folded, int rootPos, bool hasRoot) const;

  TStringList roots_;  // sorted, ignoring case; each line owns its sorted word list
};
