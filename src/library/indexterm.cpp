// Searching one term in one index of a book: the kind of index, the prepared term, index-key
// references, value lists and numbered ranges, posting lists with weights, and wildcards
// inside a term.
#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>

#include "core/htmlchar.h"
#include "core/ubusy.h"
#include "core/uglobal.h"
#include "core/ulogfile.h"
#include "core/uoptions.h"
#include "core/utools.h"
#include "library/indexsearch.h"
#include "library/ubookset.h"
#include "platform/text.h"

namespace {

// Looks up one term in one index and returns site ids with weights. SearchIndex settles the kind
// of index, rewrites the term to suit, opens the index, gets matching lines from FindKey or
// ScanIndex and reads their posting lists. References that already name a posting list go to
// ExpandPostings, while ExpandInnerWildcard runs SearchIndex twice in key mode and joins the
// results. Settings of the running search such as FReversed, FKeyMode and FIndexName are members,
// so searches on one object must not overlap.
constexpr char kIdxKeyMarker[] = "#idxkey#";

using TClock = std::chrono::steady_clock;

int64_t MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

bool IsIdxKeyReference(const std::string& text) {
  // Ten is the marker's 8 characters plus the closing 2. Without the length test "#idxkey##" would
  // pass, its one '#' counted for both marker and end.
  return text.size() >= 10 && text.starts_with(kIdxKeyMarker) && text.ends_with("##");
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool IsWordIndexName(const std::string& lower) {
  return lower == "qlidx" || lower == "qlhidx" || Contains(lower, "_qlidx") || Contains(lower, "_qlhidx");
}

// The site ids a restriction list admits, by the key hit lists are ordered and searched by.
class TRestriction {
 public:
  // No list means no restriction, while an empty list excludes every id; active_ keeps the two
  // apart. The set holds views, so the list must outlive this object unchanged.
  explicit TRestriction(const TStringList* list) : active_(list != nullptr) {
    if (!list) return;
    ids_.reserve(static_cast<size_t>(list->Count()));
    for (const std::string& entry : *list) ids_.insert(HitKey(entry));
  }
  bool Excludes(const std::string& id) const { return active_ && !ids_.count(id); }

 private:
  bool active_;
  std::unordered_set<std::string_view> ids_;
};

// Built from single bytes, so the result does not depend on the machine's byte order or on
// alignment. Shifting unsigned values keeps the top byte from overflowing a signed one.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Sorted, duplicates accepted: the result form of a term.
std::unique_ptr<TStringList> NewResultList() {
  auto list = std::make_unique<TStringList>();
  list->SetDuplicates(dupAccept);
  list->SetSorted(true);
  return list;
}

}  // namespace

TBookSet* TQLIndexSearch::BookSet() const {
  if (FBookSet) return FBookSet;
  return GlobalTools && GlobalTools->FBookSet ? GlobalTools->FBookSet.get() : nullptr;
}

// Puts the "r" directly before the index's own name: "qlidx" becomes "rqlidx" and "abc_qlidx"
// becomes "abc_rqlidx". An empty result tells the caller to search the term as written.
std::string TQLIndexSearch::ReversedWordIndex(const std::string& name) {
  const std::string lower = AnsiLowerCase(name);
  if (lower == "qlidx" || lower == "qlhidx") return "r" + name;
  for (const char* part : {"_qlhidx", "_qlidx"}) {
    size_t at = lower.find(part);
    if (at != std::string::npos) return name.substr(0, at + 1) + "r" + name.substr(at + 1);
  }
  // A word index by its configured type only: its reversed form, if the book has one, can
  // only be the plain "r" + name.
  const std::string candidate = "r" + name;
  // Selected only to learn whether it exists, and released at once; SearchIndex selects the index
  // it uses itself.
  const bool available = SelectIndex(candidate);
  ReleaseIndex();
  if (!available) LogDebug("No reversed index " + candidate + " for a leading wildcard; searched as written");
  return available ? candidate : std::string();
}

// Reads all of the values or fails; a count of 0 succeeds with an empty list.
bool TQLIndexSearch::ReadPostingValues(int32_t offset, int32_t count, std::vector<int32_t>& values) const {
  values.clear();
  if (FDatStream == nullptr || offset < 0 || count < 0) return false;
  if (count == 0) return true;
  // In 64 bits, since counts from 2^29 on would overflow 32 bits when multiplied by 4.
  const int64_t bytes = int64_t{count} * 4;
  // A count that reaches beyond the file fails here, before a buffer of that size is allocated.
  if (FDatStream->Size() - offset < bytes) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
  if (FDatStream->ReadAt(offset, buffer.data(), bytes) != bytes) return false;
  values.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < values.size(); ++i) values[i] = Le32(&buffer[i * 4]);
  return true;
}

// Returns null only for an empty term. An index that cannot be selected gives an empty list, and
// an exception while reading is logged and leaves the hits collected so far.
std::unique_ptr<TStringList> TQLIndexSearch::SearchIndex(const std::string& indexName, const std::string& term,
                                                         const TStringList* restriction) {
  // A restriction of another form (anchored entries, book keys) cannot be searched by id.
  if (restriction && restriction->Count() > 0 &&
      (Contains((*restriction)[0], "#") || Contains((*restriction)[0], "mainbook"))) {
    restriction = nullptr;
  }
  TBookSet* bookSet = BookSet();
  FUseCollation = (bookSet && bookSet->NST()) ||
                  (GlobalTools && GlobalTools->FOptions.Values(Opt::NEWSEARCHTECH) == "1");
  const auto started = TClock::now();
  auto closingLine = [&](const TStringList* result) {
    LogDebug("Time for subsearch index:" + indexName + " key:" + term +
             (result ? " count:" + std::to_string(result->Count()) : std::string()) +
             " time:" + std::to_string(MillisecondsSince(started)));
  };
  if (term.empty()) {
    closingLine(nullptr);
    return nullptr;
  }

  const std::string lowerName = AnsiLowerCase(indexName);
  FIndexName = indexName;
  FCollectHitWords = lowerName != "qlid" && lowerName != "srchgrpidx" && lowerName != "phon";
  FWordIndex = IsWordIndexName(lowerName);
  FNumericIndex = false;
  // The configured type is asked only when the name does not already show a word index.
  if (!FWordIndex && bookSet) {
    const int32_t type = bookSet->GetIndexType(indexName);
    FNumericIndex = type == 2;
    FWordIndex = type == 3;
  }
  FReversed = false;
  FSequentialRead = false;

  if (!FWordIndex && IsIdxKeyReference(term)) {
    // Drops the 8 characters of the marker and the closing "##": "#idxkey#0000001000000003##"
    // leaves "0000001000000003".
    const std::string reference = term.substr(8, term.size() - 10);
    const std::string file = FBookName + "\\QLB_" + Base() + "_" + indexName + ".idx";
    std::unique_ptr<TStringList> result = ExpandPostings(file, reference, indexName);
    if (!result) result = NewResultList();
    closingLine(result.get());
    return result;
  }

  const TRestriction restricted(restriction);
  std::unique_ptr<TStringList> result = NewResultList();
  std::string t = AnsiLowerCase(term);
  for (char& c : t) {
    switch (static_cast<unsigned char>(c)) {
      case 0xFD: c = '('; break;
      case 0xFE: c = ')'; break;
      case 0xFF: c = ' '; break;
      default: break;
    }
  }
  auto isWildcard = [this](char c) { return FWildcardSet[static_cast<unsigned char>(c)]; };
  // A term that is open only at its front is turned round for a reversed index, where its known
  // end becomes the beginning: "*ung" is searched as "gnu*".
  const bool leadingWildcardOnly = !t.empty() && isWildcard(t.front()) && !isWildcard(t.back());
  std::string searchName = indexName;
  std::string valueListText;
  if (FWordIndex && !FUseCollation) {
    if (leadingWildcardOnly) {
      std::string reversed = ReversedWordIndex(indexName);
      if (!reversed.empty()) {
        searchName = reversed;
        t = TTools::ReverseKeepEntities(t);
        FReversed = true;
      }
    }
  } else {
    size_t ops = 0;
    while (ops < t.size() && (t[ops] == '<' || t[ops] == '=' || t[ops] == '>')) ++ops;
    // Comparison signs are set aside so that the entity encoding does not touch them, and go back
    // in front afterwards: ">=5" is split into ">=" and "5".
    const std::string prefix = t.substr(0, ops);
    t.erase(0, ops);
    if (IsIdxKeyReference(t)) {
      t.resize(t.size() - 2);
      // Skips the marker's 8 characters and 16 more, then takes the text up to the next tab:
      // "#idxkey#0000001000000003", tab, "abc", tab, "7##" leaves "abc".
      t.erase(0, std::min<size_t>(24, t.size()));
      if (!t.empty() && t[0] == '\t') t.erase(0, 1);
      size_t tab = t.find('\t');
      if (tab != std::string::npos) t.resize(tab);
      EncodeEntitiesInPlace(t);
    } else {
      EncodeEntitiesInPlace(t);
      const size_t bracket = t.find("[#");
      const bool rangeText = bracket != std::string::npos && bracket < t.find(']');
      // Taken before the term may be reversed, so the hit word below shows the list as it was
      // asked for.
      if (FCollectHitWords && !rangeText) valueListText = t;
      if (!t.empty() && isWildcard(t.front()) && !isWildcard(t.back())) {
        searchName = "r" + indexName;
        t = TTools::ReverseKeepEntities(t);
        FReversed = true;
      }
      t = prefix + t;
    }
  }
  LogDebug("Now search index \"" + searchName + "\" for \"" + t + "\"");

  if (!SelectIndex(searchName)) {
    FIndexName = indexName;
    closingLine(result.get());
    return result;
  }
  // Hit words name the index as the query did, not its reversed form.
  FIndexName = indexName;
  try {
    FPos = 0;
    // A lone wildcard is put in brackets so that it goes to ScanIndex and not to FindKey.
    if (t.size() == 1 && isWildcard(t[0])) t = "[" + t + "]";
    std::vector<std::string> lines;
    bool numbered = false;
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string& source =
          valueListText.size() >= 2 && valueListText.front() == '[' && valueListText.back() == ']' ? valueListText : t;
      const size_t comma = source.find(',');
      // Of a list only the first value is recorded: "[abc,def]" gives the marker and "abc".
      // Without a comma it is the marker alone.
      AddHitWord(FuzzyTermMarker + (comma == std::string::npos ? std::string() : source.substr(1, comma - 1)));
      lines = ScanIndex(t, numbered);
      // Numbered lines carry their order as meaning, so the list must stop sorting before anything
      // is added.
      if (numbered) result->SetSorted(false);
    } else {
      lines = FindKey(t);
    }
    LogDebug("searchWords time:" + std::to_string(MillisecondsSince(started)));

    // Lookups go through this set because the result may be unsorted and can hold an id more than
    // once.
    std::unordered_set<std::string> present;
    auto add = [&](std::string entry, int64_t weight) {
      present.insert(entry);
      result->AddObject(std::move(entry), static_cast<TStringList::TObjectTag>(weight));
    };
    std::vector<int32_t> values;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (BusyCancelled()) break;
      const std::string& line = lines[i];
      // Equal neighbours point to the same postings and would only repeat them.
      if (i > 0 && line == lines[i - 1]) continue;
      if (FKeyMode) {
        // In key mode the key itself is the result; it follows the 16 digits of offset and count.
        // A reversed index stores it backwards, so it is turned round again.
        std::string key = line.size() > 16 ? line.substr(16) : std::string();
        if (FReversed) key = TTools::ReverseKeepEntities(key);
        if (!present.count(key)) add(std::move(key), 0);
        continue;
      }
      const int32_t offset = Hex8ToInt(line.substr(0, std::min<size_t>(8, line.size())));
      const int32_t count = line.size() > 8 ? Hex8ToInt(line.substr(8, 8)) : 0;
      // A negative offset marks a single hit whose site id stands in the count field: 0000007B
      // there gives "123".
      if (offset < 0) {
        std::string id = std::to_string(count);
        if (!present.count(id) && !restricted.Excludes(id)) add(std::move(id), 0);
        continue;
      }
      if (!ReadPostingValues(offset, count, values)) continue;
      const bool heldBefore = result->Count() > 0;
      int64_t weight = 0;
      for (int32_t value : values) {
        // A negative value is the weight of the id after it: -7, 12, 15 gives 12 with weight 7 and
        // 15 with weight 0. Negating in 64 bits and capping keeps the smallest int32_t from
        // overflowing.
        if (value < 0) {
          weight = std::min<int64_t>(-int64_t{value}, std::numeric_limits<int32_t>::max());
          continue;
        }
        std::string id = std::to_string(value);
        // The weight is used up before the restriction is tested, so that an excluded id does not
        // pass its weight to the next one.
        const int64_t taken = weight;
        weight = 0;
        if (restricted.Excludes(id)) continue;
        // Only an unweighted id is dropped as a repeat; a weighted one is added again, so its
        // weight is not lost.
        if (taken == 0 && heldBefore && present.count(id)) continue;
        add(std::move(id), taken);
      }
    }
    if (numbered) {
      const int n = result->Count();
      // Weights fall with the position so that the order can be recovered from them: three hits
      // get 3, 2 and 1.
      for (int i = 0; i < n; ++i) result->SetObject(i, static_cast<TStringList::TObjectTag>(n - i));
    }
  } catch (const std::exception& e) {
    LogError("Index " + indexName + " of " + FBookName + ": " + e.what());
  }
  ReleaseIndex();
  FIndexName = indexName;
  closingLine(result.get());
  return result;
}

// Takes a reference apart into optional file and '$', hex offset and count, tab fields ending in
// an anchor, and '?' query. "0000001000000003", tab, "name", tab, "s5?q=1" yields entries such as
// "book/17#s5?q=1".
std::unique_ptr<TStringList> TQLIndexSearch::ExpandPostings(const std::string& indexFile, const std::string& reference,
                                                            const std::string& /*indexName*/) {
  std::string file = indexFile;
  std::string text = reference;
  size_t dollar = text.find('$');
  if (dollar != std::string::npos) {
    file = text.substr(0, dollar);
    text.erase(0, dollar + 1);
  }
  std::string query;
  size_t question = text.find('?');
  // The query is cut off before the anchor is looked for, as it would otherwise become part of it.
  if (question != std::string::npos) {
    query = text.substr(question);
    text.resize(question);
  }
  std::string anchor;
  size_t lastTab = text.rfind('\t');
  if (lastTab != std::string::npos) {
    anchor = Trim(text.substr(lastTab + 1));
    text.resize(text.find('\t'));
    if (!anchor.empty()) anchor = "#" + anchor;
  }
  size_t cut = file.find_last_of("\\/");
  const std::string bookKey = cut == std::string::npos ? std::string() : file.substr(0, cut);
  const std::string fileName = cut == std::string::npos ? file : file.substr(cut + 1);
  const int32_t offset = Hex8ToInt(text.substr(0, std::min<size_t>(8, text.size())));
  // A reference without a count field passes -1 on to ReadSiteIDs.
  const int32_t count = text.size() > 8 ? Hex8ToInt(text.substr(8, 8)) : -1;

  TBookSet* bookSet = BookSet();
  if (!bookSet) return nullptr;
  std::unique_ptr<TStringList> ids = bookSet->ReadSiteIDs(bookKey, fileName, offset, count);
  if (!ids) return nullptr;
  auto result = NewResultList();
  for (int i = 0; i < ids->Count(); ++i) result->AddObject(bookKey + "/" + (*ids)[i] + anchor + query, ids->Objects(i));
  return result;
}

// Splits the term at its last wildcard, which both halves keep: "ab*cd" searches "ab*" and "*cd",
// and the keys found by both become query terms. Each ends with the or word, the last one too.
// Without a wildcard or a common key queryText stays empty.
void TQLIndexSearch::ExpandInnerWildcard(const std::string& indexName, const std::string& term,
                                         std::string& queryText) {
  queryText.clear();
  size_t last = std::string::npos;
  for (size_t i = 0; i < term.size(); ++i) {
    if (FWildcardSet[static_cast<unsigned char>(term[i])]) last = i;
  }
  if (last == std::string::npos) return;
  // Its destructor ends key mode on each way out, exceptions included; otherwise later searches
  // would return keys instead of site ids.
  struct TKeyModeScope {
    TQLIndexSearch& search;
    std::string savedHitWords;
    ~TKeyModeScope() { search.FKeyMode = false; }
  } scope{*this, FHitWords};
  FKeyMode = true;

  std::string found;
  std::unique_ptr<TStringList> first = SearchIndex(indexName, term.substr(0, last + 1), nullptr);
  if (first && first->Count() > 0) {
    std::unique_ptr<TStringList> second = SearchIndex(indexName, term.substr(last), nullptr);
    for (int i = 0; second && i < first->Count(); ++i) {
      if (BusyCancelled()) break;
      const std::string& key = (*first)[i];
      int at = 0;
      if (!second->Find(key, at)) continue;
      queryText += indexName + ":" + key + " " + FOrWord + " ";
      found += key + "^";
    }
  }
  // The two partial searches may have added hit words of their own; these are replaced by the keys
  // really used.
  FHitWords = scope.savedHitWords;
  if (!found.empty()) {
    if (!FHitWords.empty()) FHitWords += "^";
    FHitWords += found;
  }
}
