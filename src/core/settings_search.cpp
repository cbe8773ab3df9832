// Search-term expansions and placeholders of the settings object.
#include <algorithm>
#include <chrono>

#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::SplitSkippingEmpty;
using plat::Trim;

namespace {

// Null until SetSearchTermMachines is called; the methods below test it and fall back when it is
// null. Nothing here deletes it, so the installer must keep the object alive while it is set.
ISearchTermMachines* Machines = nullptr;

// The lines of a word list (CR, CR LF or LF), empty ones left out.
std::vector<std::string> WordLines(const std::string& text) { return SplitSkippingEmpty(text, "\r\n"); }

// The break goes in front of a line once there is text, so the result carries no trailing CR LF.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// Umlauts do not count: a term made up of "ä" and digits gives false, and ExpandPhonetic then
// returns it unchanged.
bool HasAsciiLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

void SetSearchTermMachines(ISearchTermMachines* machines) { Machines = machines; }

// Replaces the entries by their expansions in the same order. With no machines or no rule file the
// list stays as it was.
void TTools::ExpandSynonyms(TStringList* list) const {
  if (!list || !Machines) return;
  // Only the program folder: a rule file in whatever folder is current is not the product's.
  const std::string file = FProgramDir + SynonymFileName;
  if (!plat::FileExists(plat::NativePath(file))) return;
  const std::string marker = FuzzyTermMarker;
  // Collected apart, because one entry can give several lines and the loop must keep counting over
  // the original entries.
  TStringList expanded;
  for (int i = 0; i < list->Count(); ++i) {
    std::string entry = (*list)[i];
    // The rules are asked for the bare term, so one leading marker is cut off first.
    if (entry.starts_with(marker)) entry.erase(0, marker.size());
    // An entry for which no line comes back is missing from the new list.
    for (std::string& line : Machines->ExpandSynonymTerm(file, entry)) expanded.Add(std::move(line));
  }
  list->Assign(expanded);
}

// Asks the book for the words under the folded form, then under its shorter root, and falls back
// to the word itself, so a non-empty word never gives an empty result.
std::string TTools::ExpandWordRoot(const std::string& word) const {
  if (!Machines || !FBookSet) return word;
  int rootPos = -1;
  std::string folded;
  bool hasRoot = false;
  Machines->WordRoot(word, rootPos, folded, hasRoot);
  using TList = ISearchTermMachines::TWordList;
  std::string result = Machines->BookWordList(*FBookSet, TList::WordRoot, folded);
  // rootPos counts from 1 and the root is what stands before it: "hausbau" with rootPos 5 gives
  // "haus". The start value -1 and a position of 1 leave no root to ask for and are shut out here,
  // which also keeps the cast from a negative number.
  if (result.empty() && hasRoot && rootPos > 1) {
    result = Machines->BookWordList(*FBookSet, TList::WordRoot, folded.substr(0, static_cast<size_t>(rootPos - 1)));
  }
  return result.empty() ? word : result;
}

std::string TTools::ExpandWordFragment(const std::string& term) const {
  const auto started = std::chrono::steady_clock::now();
  const std::string wildcards = FOptions.Values(Opt::WILDCARDS);
  std::string cleaned = term;
  for (char c : wildcards) {
    size_t at = cleaned.find(c);
    if (at != std::string::npos) cleaned.erase(at, 1);
  }
  std::string found;
  if (Machines && FBookSet) {
    found = Machines->BookWordList(*FBookSet, ISearchTermMachines::TWordList::WordFragment, cleaned);
  }
  std::string result;
  std::vector<std::string> words = WordLines(found);
  // Also reached without machines or a book set, since found is still empty then. The star here is
  // fixed and does not depend on the wildcard option.
  if (words.empty()) {
    result = cleaned + "*";
  } else {
    TStringList sorted;
    for (std::string& w : words) sorted.Add(std::move(w));
    sorted.Sort();
    // A word that extends the one kept before it is dropped; the kept word then stands for
    // them with a wildcard.
    const std::string mark = wildcards.empty() ? std::string() : wildcards.substr(0, 1);
    std::vector<std::string> kept;
    std::string prefix;
    bool deleted = false;
    // Each line is compared with the last kept word alone, so the sort must have put extensions
    // right behind their stem. With the mark "*", the lines "haus", "hausbau", "haustor", "hof"
    // become "haus*" and "hof". A repeated word counts as an extension too.
    for (int i = 0; i < sorted.Count(); ++i) {
      const std::string& line = sorted[i];
      if (!kept.empty() && line.starts_with(prefix)) {
        deleted = true;
        continue;
      }
      // The mark waits until the group is over, so it is added once however many words were
      // dropped.
      if (deleted) kept.back() += mark;
      kept.push_back(line);
      prefix = line;
      deleted = false;
    }
    // The last group has no following word to close it.
    if (deleted) kept.back() += mark;
    result = JoinLines(kept);
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  LogDebug("SearchWordFrag(" + cleaned + "):" + std::to_string(ms.count()));
  return result;
}

// Looks the term up by its phonetic code and, when it starts with a star, adds matches from the
// reversed list. Without a match the term itself is the result.
std::string TTools::ExpandPhonetic(const std::string& term) const {
  std::string result = term;
  if (!HasAsciiLetter(term) || !FPhoneticIndex || !FBookSet || !Machines) return result;
  using TList = ISearchTermMachines::TWordList;
  const std::string code = Machines->PhoneticCode(*FPhoneticIndex, term);
  const std::string spelling = Machines->PhoneticReverseCode(*FPhoneticIndex, code);
  const std::string words = Machines->BookWordList(*FBookSet, TList::Phonetic, code);
  if (!words.empty()) {
    const size_t star = term.find('*');
    // For a star that is not in front, words that begin with the spelling regained from the code
    // and go on after it are left out. With the spelling "maier", "maiers" goes while "maier" and
    // "meier" stay.
    if (star != std::string::npos && star != 0) {
      std::string p = spelling;
      p.erase(std::remove(p.begin(), p.end(), '*'), p.end());
      p = AnsiLowerCase(p);
      std::vector<std::string> kept;
      for (std::string& line : WordLines(words)) {
        const std::string lower = AnsiLowerCase(line);
        if (lower.starts_with(p) && lower != p) continue;
        kept.push_back(std::move(line));
      }
      result = JoinLines(kept);
    } else {
      result = words;
    }
  }
  if (!term.starts_with("*")) return result;
  // A leading star leaves the word's start open, so the rest is reversed and searched from its
  // end: "*bau" is coded from "uab", and the star added to that code leaves the other side open.
  const std::string reversed = ReverseKeepEntities(term.substr(1));
  const std::string code2 = Machines->PhoneticCode(*FPhoneticIndex, reversed);
  const std::vector<std::string> more =
      WordLines(Machines->BookWordList(*FBookSet, TList::ReversedPhonetic, code2 + "*"));
  std::vector<std::string> present = WordLines(result);
  for (const std::string& word : more) {
    // Whole lines: "haus" is new even where "hausbau" is already listed.
    if (std::find(present.begin(), present.end(), word) != present.end()) continue;
    result = Trim(result);
    result = result.empty() ? word : result + "\r" + word;
    // Noted as present, so a word that occurs twice in the reversed list is added once.
    present.push_back(word);
  }
  return result;
}

// One "!" is cut from either end, so "!User!" and "user" mean the same. Fixed names are tried
// first, then book information, then the program's own version values; an unknown name gives an
// empty text.
std::string TTools::ResolvePlaceholder(const std::string& name) const {
  std::string key = name;
  if (key.starts_with("!")) key.erase(0, 1);
  if (key.ends_with("!")) key.pop_back();
  const std::string lower = AnsiLowerCase(key);
  if (lower == "user") return FUserName;
  if (lower == "company") return FCompanyName;
  if (lower == "productversion") return FProductVersion;
  if (lower.starts_with("info.")) {
    // Cut from key, not from lower, so the field name keeps its case: "!Info.Title!" asks for
    // "Title".
    return Machines && FBookSet ? Machines->MainBookInfo(*FBookSet, key.substr(5)) : std::string();
  }
  std::string value;
  return plat::OwnVersionValue(key, value) ? value : std::string();
}
