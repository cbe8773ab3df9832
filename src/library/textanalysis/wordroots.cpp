/*
 * Groups inflected German words under a shared root. GetWordRoot folds a word and finds the cut,
 * FindEntry looks for the folded word and then for its root, and both AddWord and FindRoot go
 * through these two, so a lookup follows the same path as the insertion. TLenList orders words by
 * length for AddWords before they reach AddWord, which matters because the entries already present
 * decide where a word goes.
 */
#include "library/textanalysis/wordroots.h"

#include <cstdio>
#include <memory>

#include "library/textanalysis/phonetic.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

std::shared_ptr<TStringList> NewWordList(TDuplicates duplicates) {
  auto list = std::make_shared<TStringList>();
  list->SetSorted(true);
  list->SetDuplicates(duplicates);
  return list;
}

void InitSorted(TStringList& list) {
  list.SetSorted(true);
  list.SetDuplicates(dupIgnore);
}

}  // namespace

// --- TLenList --------------------------------------------------------------------------------

TLenList::TLenList() { InitSorted(groups_); }

void TLenList::Add(const std::string& word) {
  char key[24];
  // Padding with zeros makes the text order of the keys the order of the lengths: length 9 gives
  // "0009" and length 10 gives "000A".
  std::snprintf(key, sizeof key, "%04zX", word.size());
  int group = 0;
  if (!groups_.Find(key, group)) group = groups_.AddOwned(key, NewWordList(dupError));
  TStringList& words = *groups_.OwnedAs<TStringList>(group);
  int inGroup = 0;
  // Looking first keeps a duplicate away from the dupError list and out of the flat list as well.
  if (words.Find(word, inGroup)) return;  // a duplicate: nothing else happens
  inGroup = words.Add(word);
  const int place = inGroup + (groups_.Count() - 1 - group);
  if (place >= words_.Count()) {
    words_.Add(word);
  } else {
    words_.Insert(place, word);
  }
}

// --- TRootWordIndex ------------------------------------------------------------------------------

TRootWordIndex::TRootWordIndex() { InitSorted(roots_); }

// Reads the word from its end, so the first vowel met is the last one. "Häuser" folds to "hauser"
// with its last vowel at 5, giving the root "haus"; "Haus" has its last vowel at 3, too early for
// a cut, and stays "haus".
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
      // rootPos was counted in the unfolded word, so each ß before it moves it by one. "Füße"
      // becomes "fusse" with the vowel moved from 4 to 5, and its root "fuss" equals the folded
      // "Fuß".
      ++rootPos;                    // it stands before the vowel and becomes two letters
    }
    if (rootPos == -1) {
      if (IsPhoneticVowel(c)) rootPos = static_cast<int>(i) + 1;
    } else if (!(vowelSeen && consonantSeen)) {
      // The last vowel itself took the branch above, so it does not count as the vowel the root
      // must hold.
      if (IsPhoneticVowel(c)) {
        vowelSeen = true;
      } else {
        consonantSeen = true;
      }
    }
  }
  folded.assign(reversed.rbegin(), reversed.rend());
  // A position above 3 means that a root has at least three characters.
  hasRoot = rootPos > 3 && vowelSeen && consonantSeen;
}

std::string TRootWordIndex::WordRoot(const std::string& word) {
  int rootPos = 0;
  std::string folded;
  bool hasRoot = false;
  GetWordRoot(word, rootPos, folded, hasRoot);
  return hasRoot ? folded.substr(0, static_cast<size_t>(rootPos - 1)) : folded;
}

int TRootWordIndex::FindEntry(const std::string& folded, int rootPos, bool hasRoot) const {
  int index = 0;
  // The whole folded word comes before the root, so an entry with exactly that key wins over the
  // shorter one.
  if (roots_.Find(folded, index)) return index;
  if (hasRoot && roots_.Find(folded.substr(0, static_cast<size_t>(rootPos - 1)), index)) return index;
  return -1;
}

int TRootWordIndex::AddWord(const std::string& word) {
  int rootPos = 0;
  std::string folded;
  bool hasRoot = false;
  GetWordRoot(word, rootPos, folded, hasRoot);
  int index = FindEntry(folded, rootPos, hasRoot);
  if (index < 0) {
    const std::string key = hasRoot ? folded.substr(0, static_cast<size_t>(rootPos - 1)) : folded;
    index = roots_.AddOwned(key, NewWordList(dupIgnore));
  }
  roots_.OwnedAs<TStringList>(index)->Add(word);
  // The index holds only until another entry is made, since roots_ is sorted and an insertion can
  // shift it.
  return index;
}

void TRootWordIndex::AddWords(const TStringList& strings) {
  TLenList list;
  for (const std::string& word : strings) list.Add(word);
  AddFromLenList(list);
}

void TRootWordIndex::AddFromLenList(const TLenList& list) {
  for (const std::string& word : list.Words()) AddWord(word);
}

bool TRootWordIndex::FindRoot(const std::string& word, TStringList& list) const {
  int rootPos = 0;
  std::string folded;
  bool hasRoot = false;
  GetWordRoot(word, rootPos, folded, hasRoot);
  const int index = FindEntry(folded, rootPos, hasRoot);
  if (index < 0) return false;
  list.Assign(*roots_.OwnedAs<TStringList>(index));
  return true;
}
