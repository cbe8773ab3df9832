#pragma once
// Synonyms: a search term widened to its synonyms, also inside compound words (with the rule
// tür = Tor, Pforte the term Haustür also finds HausTor and HausPforte). The rules come from
// "KeySynonym.cfg". Texts are Windows-1252 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stringlist.h"

class TMemIniFile;

// The items of a synonym value: separated by tab, LF, CR, space, ",", ":" or "|"; blanks
// before an item skipped; an item that starts with a double or single quote runs to the
// closing quote, separators included, and loses its quotes. Empty items are dropped.
std::vector<std::string> SplitSynonyms(std::string_view valueText);

class TSynonymList : public TObjectBase {
 public:
  TSynonymList();

  // A new key owning the sorted (case-insensitive, duplicate-free) list of the value's items.
  void Add(const std::string& key, const std::string& valueText);
  int Count() const { return keys_.Count(); }
  const std::string& Key(int index) const { return keys_[index]; }
  const TStringList& Synonyms(int index) const { return *keys_.OwnedAs<TStringList>(index); }
  // Switching it on sorts the keys once: shorter keys first, keys of one length ignoring
  // case. Keys added later are not sorted in.
  void SetSortedByLength(bool flag);
  bool SortedByLength() const { return sortedByLength_ != 0; }

 private:
  TStringList keys_;  // each line owns its synonyms
  uint8_t sortedByLength_ = 0;
};

class TBuildSynonyms : public TObjectBase {
 public:
  // The section "synonym" of the file, or the first section with keys when it has none.
  // An empty name means "KeySynonym.cfg"; a relative name is taken from the program folder
  // (ProgramDir), never from the current folder. A missing file gives no keys.
  explicit TBuildSynonyms(const std::string& fileName = "");
  // Adds the keys of the ini's synonym section (for rule texts that are no file).
  void AddKeys(const TMemIniFile& ini);

  // Every variant of the term, one a line (CR LF after each), sorted ignoring case,
  // without duplicates; the term itself is always among them.
  std::string ExpandTerm(const std::string& term) const;
  // Adds the variants to the list.
  void Expand(const std::string& term, TStringList& list) const;

  // The key found in the text, longest first, ASCII letters folded (other bytes exact): one
  // at the start is taken at once, else the longest found anywhere. position is 0-based.
  bool FindKey(std::string_view text, int& position, int& keyIndex) const;

  const TSynonymList& List() const { return list_; }

  // A term whose segments would combine into more variants stops there (logged).
  static constexpr size_t kMaxVariants = 10000;

 private:
  struct TSegment {
    std::string text;
    int key = -1;  // the key whose synonyms the segment may take; -1 for none
  };
  void Split(std::vector<TSegment>& parts) const;
  void Combine(const std::vector<TSegment>& parts, TStringList& result) const;

  TSynonymList list_;
  std::vector<std::string> foldedKeys_;  // keys with ASCII letters lower-cased
};
