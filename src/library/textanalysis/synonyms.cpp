/*
 * Widens a search term by putting synonyms in place of the rule keys found inside it. AddKeys
 * reads the rules into list_, sorts them by length and then fills foldedKeys_ in the same order,
 * so one index names the same key in both. For a term, Split cuts the text at the keys FindKey
 * reports, and Combine walks through every choice of original text or synonym. Terms can be
 * expanded only with the keys loaded before, and another AddKeys call adds to those already there.
 */
#include "library/textanalysis/synonyms.h"

#include <memory>

#include "core/globals.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/settings.h"
#include "platform/text.h"

using plat::LowerCase;

namespace {

bool IsSynonymSeparator(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case ',':
    case ':':
    case '|': return true;
    default: return false;
  }
}

// A leading slash of either kind or a colon in second place, as in "C:rules.cfg", makes a name
// count as absolute.
bool IsRelative(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  return !(name.size() >= 2 && name[1] == ':');
}

}  // namespace

std::vector<std::string> SplitSynonyms(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::string item;
    // Text that follows the closing quote directly is joined to the item: '"New York"er' gives
    // "New Yorker". Without a closing quote the item takes the rest of the text.
    if (text[i] == '"' || text[i] == '\'') {
      const char quote = text[i++];
      size_t close = text.find(quote, i);
      if (close == std::string_view::npos) close = text.size();
      item.append(text.substr(i, close - i));
      i = close < text.size() ? close + 1 : close;
    }
    while (i < text.size() && !IsSynonymSeparator(text[i])) item += text[i++];
    if (!item.empty()) items.push_back(std::move(item));
    // Without this step a separator standing where an item should start would be met again and
    // again. In "a , b" the blank ends "a", and the comma then gives an empty item, which is
    // dropped.
    if (i < text.size()) ++i;  // the separator
  }
  return items;
}

// --- TSynonymList ------------------------------------------------------------------------------

TSynonymList::TSynonymList() = default;

void TSynonymList::Add(const std::string& key, const std::string& valueText) {
  auto synonyms = std::make_shared<TStringList>();
  synonyms->SetSorted(true);
  synonyms->SetDuplicates(dupIgnore);
  for (auto& item : SplitSynonyms(valueText)) synonyms->Add(std::move(item));
  keys_.AddOwned(key, synonyms);
}

void TSynonymList::SetSortedByLength(bool flag) {
  const bool wasOn = sortedByLength_ != 0;
  sortedByLength_ = flag ? 1 : 0;
  // Sorting happens only on the change from off to on. Switching on a flag that is already on
  // leaves the order alone.
  if (!flag || wasOn) return;
  keys_.CustomSort([](const TStringList& list, int a, int b) {
    const size_t la = list[a].size();
    const size_t lb = list[b].size();
    if (la != lb) return la < lb ? -1 : 1;
    return list.CompareStrings(list[a], list[b]);
  });
}

// --- TBuildSynonyms ----------------------------------------------------------------------------

TBuildSynonyms::TBuildSynonyms(const std::string& fileName) {
  std::string name = fileName.empty() ? std::string(SynonymFileName) : fileName;
  if (IsRelative(name)) name = ProgramDir + name;
  AddKeys(TMemIniFile(name));
}

void TBuildSynonyms::AddKeys(const TMemIniFile& ini) {
  TStringList keys;
  std::string section = "synonym";
  ini.ReadSection(section, keys);
  // The first section that holds a key stands in; section is changed along with keys, because the
  // values are read from it below.
  if (keys.Empty()) {
    TStringList sections;
    ini.ReadSections(sections);
    for (const std::string& s : sections) {
      ini.ReadSection(s, keys);
      if (!keys.Empty()) {
        section = s;
        break;
      }
    }
  }
  for (const std::string& key : keys) {
    // An empty key would occur everywhere and never shrink a segment.
    if (!key.empty()) list_.Add(key, ini.ReadString(section, key, ""));
  }
  // Off and on again, since a second AddKeys call would find the flag already set and leave its
  // new keys unsorted at the end, where FindKey's order would be wrong.
  list_.SetSortedByLength(false);
  list_.SetSortedByLength(true);
  // Rebuilt as a whole after the sort, which may have moved earlier keys to other indexes.
  foldedKeys_.clear();
  for (int i = 0; i < list_.Count(); ++i) foldedKeys_.push_back(LowerCase(list_.Key(i)));
}

bool TBuildSynonyms::FindKey(std::string_view text, int& position, int& keyIndex) const {
  const std::string folded = LowerCase(text);
  bool found = false;
  // Longest key first, as the list is sorted by rising length. A shorter key at the start still
  // beats a longer one further on: with the keys "tor" and "haus", "torhaus" first notes "haus" at
  // 3 and then returns "tor" at 0.
  for (int i = list_.Count() - 1; i >= 0; --i) {
    const size_t at = folded.find(foldedKeys_[static_cast<size_t>(i)]);
    if (at == std::string::npos) continue;
    if (at == 0) {
      position = 0;
      keyIndex = i;
      return true;
    }
    if (!found) {
      found = true;
      position = static_cast<int>(at);
      keyIndex = i;
    }
  }
  return found;
}

// Cuts segments until no unmarked one contains a key. With the key "tür", "Haustür" becomes "Haus"
// without a key and "tür" with it. The loop ends because a cut always leaves shorter pieces and
// marked segments are passed over.
void TBuildSynonyms::Split(std::vector<TSegment>& parts) const {
  size_t i = 0;
  while (i < parts.size()) {
    int position = 0;
    int key = 0;
    if (parts[i].key >= 0 || !FindKey(parts[i].text, position, key)) {
      ++i;
      continue;
    }
    const std::string text = parts[i].text;
    const std::string& folded = foldedKeys_[static_cast<size_t>(key)];
    // The segment is the key and nothing else, so marking it is enough; cutting it would only put
    // the same text back.
    if (LowerCase(text) == folded) {
      parts[i].key = key;
      ++i;
      continue;
    }
    // Before, the occurrence with the key's synonyms, after; the scan goes on at the first.
    std::vector<TSegment> replacement;
    const size_t at = static_cast<size_t>(position);
    if (at > 0) replacement.push_back({text.substr(0, at), -1});
    // Cut from the original text and not the folded one, so the variant that keeps this piece
    // keeps its upper and lower case.
    replacement.push_back({text.substr(at, folded.size()), key});
    if (at + folded.size() < text.size()) replacement.push_back({text.substr(at + folded.size()), -1});
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(), replacement.end());
  }
}

void TBuildSynonyms::Combine(const std::vector<TSegment>& parts, TStringList& result) const {
  size_t made = 0;
  bool warned = false;
  std::string variant;
  // Depth-first over the choices of each segment, in segment order.
  auto walk = [&](auto& self, size_t segment) -> void {
    // Checked on entry to every step, so once the limit is reached the open branches return at
    // once and the warning appears a single time.
    if (made >= kMaxVariants) {
      if (!warned) {
        LogWarning("Synonym expansion stopped after " + std::to_string(kMaxVariants) + " variants");
        warned = true;
      }
      return;
    }
    if (segment == parts.size()) {
      // Finished combinations are counted, even those the list drops as duplicates. Two segments
      // with 2 and 3 synonyms make 3 * 4 = 12, as the original text is a choice too.
      ++made;
      if (!variant.empty()) result.Add(variant);
      return;
    }
    // The one buffer serves all branches, so it must be cut back to this length after each choice.
    const size_t mark = variant.size();
    variant += parts[segment].text;
    self(self, segment + 1);
    variant.resize(mark);
    if (parts[segment].key < 0) return;
    for (const std::string& synonym : list_.Synonyms(parts[segment].key)) {
      variant += synonym;
      self(self, segment + 1);
      variant.resize(mark);
    }
  };
  walk(walk, 0);
}

void TBuildSynonyms::Expand(const std::string& term, TStringList& list) const {
  std::vector<TSegment> parts{{term, -1}};
  Split(parts);
  Combine(parts, list);
}

std::string TBuildSynonyms::ExpandTerm(const std::string& term) const {
  TStringList result;
  result.SetSorted(true);
  result.SetDuplicates(dupIgnore);
  // An empty term gets no variant from Combine, so this line alone puts it into the result.
  result.Add(term);
  Expand(term, result);
  return result.Text();
}
