// The query language of a book's search: normalising the query text, the token loop that
// evaluates terms strictly from left to right, the combination of partial hit lists, the
// document checks of NAHE and EXAKT, and the final merge of entries by site id.
//
// Hit lists are kept in the order of their site ids (HitKey), not of their whole text: the
// lists are searched by site id, and entries with book keys or anchors would otherwise
// stand where a bisection by site id cannot find them.
#include <algorithm>
#include <chrono>
#include <optional>

#include "core/busystrip.h"
#include "core/logging.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "library/remote/remotebook.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/text.h"

using plat::AnsiCompareText;
using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::AnsiUpperCase;
using plat::Trim;

namespace {

using TClock = std::chrono::steady_clock;

constexpr char kFieldGroupOpen = '\xFD';
constexpr char kFieldGroupClose = '\xFE';
constexpr char kFieldGroupBlank = '\x01';
constexpr char kPhraseBlank = '\xFF';
constexpr int kMaxGroupDepth = 200;

int64_t MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Unsorted as far as TStringList knows; the evaluator keeps it in hit-key order itself.
std::unique_ptr<TStringList> NewHitList() {
  auto list = std::make_unique<TStringList>();
  list->SetDuplicates(dupAccept);
  return list;
}

struct THit {
  std::string text;
  TStringList::TObjectTag weight;
};

std::unique_ptr<TStringList> ToList(std::vector<THit>& hits) {
  auto list = NewHitList();
  for (THit& hit : hits) list->AddObject(std::move(hit.text), hit.weight);
  return list;
}

// The anchors of an entry: the text after its "#"; npos when it has none.
size_t AnchorStart(std::string_view entry) {
  size_t hash = entry.find('#');
  return hash == std::string_view::npos ? hash : hash + 1;
}

// Whether the "^"-separated anchors hold the anchor. (Looking for "#" + anchor, as a plain
// text search would, misses every anchor but the first and adds it again.)
bool HoldsAnchor(std::string_view anchors, std::string_view anchor) {
  size_t start = 0;
  while (true) {
    const size_t end = anchors.find('^', start);
    if (anchors.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == anchor)
      return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Puts the entry's anchor in front of the anchors of target (which has a "#") unless target
// holds it already.
bool MergeAnchor(std::string& target, std::string_view entry) {
  const size_t own = AnchorStart(entry);
  const size_t there = AnchorStart(target);
  if (own == std::string_view::npos || there == std::string::npos) return false;
  const std::string_view anchor = entry.substr(own);
  if (HoldsAnchor(std::string_view(target).substr(there), anchor)) return false;
  target.insert(there, std::string(anchor) + "^");
  return true;
}

bool EqualsAny(const std::string& token, std::initializer_list<const std::string*> words) {
  return std::any_of(words.begin(), words.end(), [&](const std::string* word) { return token == *word; });
}

// The hit keys of a list in hit-key order, worked out once, and a search that moves only
// forwards: the walked list is in the same order, so each search starts where the last
// one ended and gallops from there (the shorter list's entries cost a few steps each).
class TKeyedList {
 public:
  TKeyedList(const TStringList& list, bool useCollation) : collation_(useCollation) {
    keys_.reserve(static_cast<size_t>(list.Count()));
    for (const std::string& entry : list) keys_.push_back(HitKey(entry));
  }
  // The first entry at or after from whose key is not below key.
  size_t Seek(size_t from, std::string_view key) const {
    size_t low = from;
    size_t step = 1;
    size_t high = from;
    while (high < keys_.size() && Below(high, key)) {
      low = high + 1;
      high += step;
      step *= 2;
    }
    high = std::min(high, keys_.size());
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (Below(middle, key)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
  bool Holds(size_t at, std::string_view key) const {
    return at < keys_.size() && CompareHitKeys(keys_[at], key, collation_) == 0;
  }

 private:
  bool Below(size_t at, std::string_view key) const { return CompareHitKeys(keys_[at], key, collation_) < 0; }
  std::vector<std::string_view> keys_;
  bool collation_;
};

}  // namespace

std::string_view HitKey(std::string_view entry) {
  size_t hash = entry.find('#');
  if (hash != std::string_view::npos) entry = entry.substr(0, hash);
  size_t slash = entry.rfind('/');
  if (slash != std::string_view::npos) entry.remove_prefix(slash + 1);
  size_t question = entry.rfind('?');
  if (question != std::string_view::npos) entry = entry.substr(0, question);
  return entry;
}

int CompareHitKeys(std::string_view a, std::string_view b, bool useCollation) {
  // Site ids are decimal; every ranking and the case-insensitive order put digits in
  // their own order, so their text decides.
  if (AllDigits(a) && AllDigits(b)) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return useCollation ? CollationCompare(a, b) : AnsiCompareText(a, b);
}

bool FindHitId(const TStringList& list, std::string_view siteId, int& index, bool useCollation) {
  int low = 0;
  int high = list.Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CompareHitKeys(HitKey(list[middle]), siteId, useCollation) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  index = low;
  return low < list.Count() && CompareHitKeys(HitKey(list[low]), siteId, useCollation) == 0;
}

void SortByHitKey(TStringList& list, bool useCollation) {
  bool ordered = true;
  for (int i = 1; i < list.Count() && ordered; ++i)
    ordered = CompareHitKeys(HitKey(list[i - 1]), HitKey(list[i]), useCollation) <= 0;
  if (list.Sorted()) list.SetSorted(false);
  if (ordered) return;
  list.CustomSort([useCollation](const TStringList& l, int a, int b) {
    return CompareHitKeys(HitKey(l[a]), HitKey(l[b]), useCollation);
  });
}

std::unique_ptr<TStringList> CompareLinkList(std::unique_ptr<TStringList>& accumulated,
                                             std::unique_ptr<TStringList>& added, bool negate, bool conjunction,
                                             bool useCollation) {
  std::unique_ptr<TStringList> first = std::move(accumulated);
  std::unique_ptr<TStringList> second = std::move(added);
  auto keepOrEmpty = [&](std::unique_ptr<TStringList>& kept) {
    if (!conjunction && kept) return std::move(kept);
    return NewHitList();
  };
  if (!first) return keepOrEmpty(second);
  if (!second) return keepOrEmpty(first);
  if (!negate && (first->Count() == 0 || second->Count() == 0)) return keepOrEmpty(first->Count() > 0 ? first : second);

  const auto started = TClock::now();
  TClock::duration anchorTime{};
  const TStringList* lookup;
  const TStringList* walked;
  if (negate) {
    lookup = second.get();
    walked = first.get();
  } else if (second->Count() > first->Count()) {
    lookup = second.get();
    walked = first.get();
  } else {
    lookup = first.get();
    walked = second.get();
  }

  const TKeyedList lookupKeys(*lookup, useCollation);
  size_t cursor = 0;
  // Both lists are in hit-key order: the first entry of a key is where the walk has got to.
  auto find = [&](std::string_view key, int& at) {
    cursor = lookupKeys.Seek(cursor, key);
    at = static_cast<int>(cursor);
    return lookupKeys.Holds(cursor, key);
  };
  std::vector<THit> result;
  if (!conjunction) {
    // The union: the lookup list with the walked entries it lacks, both in key order.
    std::vector<THit> kept;
    kept.reserve(static_cast<size_t>(lookup->Count()));
    for (int i = 0; i < lookup->Count(); ++i) kept.push_back({(*lookup)[i], lookup->Objects(i)});
    std::vector<THit> missing;
    for (int i = 0; i < walked->Count(); ++i) {
      if (BusyCancelled()) break;
      const std::string& entry = (*walked)[i];
      int at = 0;
      if (!find(HitKey(entry), at)) {
        missing.push_back({entry, walked->Objects(i)});
        continue;
      }
      THit& present = kept[static_cast<size_t>(at)];
      present.weight = std::max(present.weight, walked->Objects(i));
      const auto anchorStarted = TClock::now();
      MergeAnchor(present.text, entry);
      anchorTime += TClock::now() - anchorStarted;
    }
    result.reserve(kept.size() + missing.size());
    std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
               std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()),
               std::back_inserter(result), [useCollation](const THit& a, const THit& b) {
                 return CompareHitKeys(HitKey(a.text), HitKey(b.text), useCollation) < 0;
               });
  } else {
    for (int i = 0; i < walked->Count(); ++i) {
      if (BusyCancelled()) break;
      const std::string& entry = (*walked)[i];
      int at = 0;
      const bool found = find(HitKey(entry), at);
      if (negate) {
        if (!found) result.push_back({entry, walked->Objects(i)});
        continue;
      }
      if (!found) continue;
      THit hit{entry, std::max(walked->Objects(i), lookup->Objects(at))};
      const std::string& other = (*lookup)[at];
      const size_t own = AnchorStart(entry);
      const size_t there = AnchorStart(other);
      if (own != std::string::npos && there != std::string::npos) {
        const auto anchorStarted = TClock::now();
        const std::string_view anchor = std::string_view(entry).substr(own);
        if (!HoldsAnchor(std::string_view(other).substr(there), anchor))
          hit.text = entry.substr(0, own) + other.substr(there) + "^" + std::string(anchor);
        anchorTime += TClock::now() - anchorStarted;
      }
      result.push_back(std::move(hit));
    }
  }
  LogCompareLinkListTime(static_cast<size_t>(first->Count()), static_cast<size_t>(second->Count()), conjunction,
                         started, anchorTime);
  return ToList(result);
}

void LogCompareLinkListTime(size_t firstCount, size_t secondCount, bool conjunction, TClock::time_point started,
                            TClock::duration anchorTime) {
  if (!LogDebugEnabled) return;
  LogDebug("Time to CompareLinkList(" + std::to_string(firstCount) + (conjunction ? " UND " : " ODER ") +
           std::to_string(secondCount) + ":" + std::to_string(MillisecondsSince(started)) +
           " IDXFind:" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(anchorTime).count()));
}

// --- TQLIndexSearch: evaluation ----------------------------------------------------------------

THitSet TQLIndexSearch::EvaluateQuery(const std::string& query, const TStringList* initial, bool parseOnly,
                                      bool mergeById, TQueryStatus* status) {
  if (status) *status = TQueryStatus::Complete;
  if (FEvaluating) {
    // A message handled while this search pumps would otherwise share its state and index
    // positions.
    LogWarning("Search in " + FBookName + " refused: another search of the book is running");
    if (status) *status = TQueryStatus::Refused;
    return THitSet();
  }
  struct TRunning {
    bool& flag;
    ~TRunning() { flag = false; }
  } running{FEvaluating};
  FEvaluating = true;
  FCancelled = false;
  FIncomplete = false;
  THitSet result = Evaluate(query, initial, parseOnly, mergeById);
  if (status && FCancelled) {
    *status = TQueryStatus::Cancelled;
  } else if (status && FIncomplete) {
    *status = TQueryStatus::Incomplete;
  }
  return result;
}

bool TQLIndexSearch::Cancelled() {
  if (!FCancelled && BusyCancelled()) FCancelled = true;
  return FCancelled;
}

std::string TQLIndexSearch::NormaliseQuery(std::string query) {
  const std::string* operators[] = {&FAndWord, &FOrWord, &FNotWord, &FNearWord, &FAllWord};
  for (const std::string* word : operators) {
    if (word->size() != 1) continue;
    const char folded = AnsiLowerCase(*word)[0];
    std::string spaced;
    for (char c : query) {
      if (AnsiLowerCase(std::string(1, c))[0] == folded) {
        spaced += ' ';
        spaced += c;
        spaced += ' ';
      } else {
        spaced += c;
      }
    }
    query = std::move(spaced);
  }

  query = Trim(query);
  const size_t lastBlank = query.rfind(' ');
  const std::string_view last =
      lastBlank == std::string::npos ? std::string_view(query) : std::string_view(query).substr(lastBlank + 1);
  if (std::any_of(std::begin(operators), std::end(operators), [&](const std::string* w) { return last == *w; }))
    query = Trim(query.substr(0, lastBlank == std::string::npos ? 0 : lastBlank));

  // Brackets inside double quotes belong to the term.
  bool quoted = false;
  for (char& c : query) {
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '(') {
      c = kFieldGroupOpen;
    } else if (quoted && c == ')') {
      c = kFieldGroupClose;
    }
  }

  // Field groups "name: ( ... )" become one token.
  for (size_t colon = query.find(": ("); colon != std::string::npos; colon = query.find(": (")) {
    query.erase(colon + 1, 1);
    int depth = 0;
    for (size_t i = colon + 1; i < query.size(); ++i) {
      char& c = query[i];
      if (c == '(') {
        c = kFieldGroupOpen;
        ++depth;
      } else if (c == ')') {
        c = kFieldGroupClose;
        if (depth <= 1) break;
        --depth;
      } else if (c == ' ' && depth > 0) {
        c = kFieldGroupBlank;
      }
    }
  }

  // Brackets stand apart from what they enclose; a query without any stays as it is.
  if (query.find_first_of("()") != std::string::npos) {
    std::string spaced;
    quoted = false;
    for (size_t i = 0; i < query.size(); ++i) {
      const char c = query[i];
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == '(' || c == ')')) {
        const bool blankBefore = i == 0 || query[i - 1] == ' ';
        const bool blankAfter = i + 1 == query.size() || query[i + 1] == ' ';
        if (!blankBefore || !blankAfter) {
          spaced += ' ';
          spaced += c;
          spaced += ' ';
          continue;
        }
      }
      spaced += c;
    }
    query = std::move(spaced);
  }

  // A phrase typed as one word (0xFF between its words) becomes an EXAKT group.
  if (query.find(kPhraseBlank) != std::string::npos && query.find("#idxkey#") == std::string::npos) {
    bool skip = false;
    const size_t colon = query.find(':');
    if (colon != std::string::npos) {
      std::string name = query.substr(0, colon);
      if (name.find_first_of(" ()") == std::string::npos) {
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '\'' || c == '"'; }), name.end());
        TBookSet* bookSet = BookSet();
        skip = (bookSet ? bookSet->GetIndexType(name) : 0) != 3;
      }
    }
    if (!skip) {
      for (char& c : query) {
        if (c == '(' || c == ')' || c == '-' || c == ':') continue;
        const char mapped = static_cast<char>(CharWrap(static_cast<unsigned char>(c)));
        if (AnsiUpperCase(std::string(1, mapped)) != AnsiUpperCase(std::string(1, c))) c = kPhraseBlank;
      }
      std::string joined;
      size_t start = 0;
      while (true) {
        const size_t blank = query.find(' ', start);
        std::string chunk = query.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        if (chunk.find(kPhraseBlank) != std::string::npos && chunk.find(':') == std::string::npos) {
          if (FHitWords.find(chunk) == std::string::npos) {
            if (!FHitWords.empty()) FHitWords += '^';
            FHitWords += chunk;
          }
          std::string words;
          for (char c : chunk) words += c == kPhraseBlank ? " " + FExactWord + " " : std::string(1, c);
          chunk = "( " + words + " )";
          FInExactGroup = true;
        }
        if (start > 0) joined += ' ';
        joined += chunk;
        if (blank == std::string::npos) break;
        start = blank + 1;
      }
      query = std::move(joined);
    }
  }
  return query;
}

THitSet TQLIndexSearch::Evaluate(std::string query, const TStringList* initial, bool parseOnly, bool mergeById) {
  if (Cancelled()) return THitSet();
  // Groups nest by recursion; a query nested deeper than anyone types would exhaust the
  // stack. The group finds nothing, and the status tells the reader so.
  if (FDepth >= kMaxGroupDepth) {
    LogError("Search query nested too deeply: " + query.substr(0, 80));
    FIncomplete = true;
    return THitSet::Ids({});
  }
  struct TNesting {
    int& depth;
    ~TNesting() { --depth; }
  } nesting{++FDepth};
  if (FRemote) {
    std::unique_ptr<TStringList> remote = FRemote->SearchKey(FBookName, query, FHitWords, parseOnly, mergeById);
    if (remote) SortByHitKey(*remote, FUseCollation);
    return THitSet::Text(std::move(remote));
  }

  THitSet result = THitSet::Ids({});
  bool first = true;
  bool conjunction = true;
  bool negate = false;
  bool nearby = false;
  bool exact = false;
  if (initial) {
    result = THitSet::Text(NewHitList());
    result.text->Assign(*initial);
    SortByHitKey(*result.text, FUseCollation);
    first = false;
  }
  const bool savedInExactGroup = FInExactGroup;
  query = NormaliseQuery(std::move(query));

  std::string previous;
  std::string chain;
  // A first term with long posting lists is read once the next term is known: when that is
  // an AND term with few ids, only the ids it holds are looked up in the long lists.
  std::optional<TTermLines> pending;
  const bool defer = !initial && !parseOnly;
  auto settle = [&] {
    if (!pending) return;
    result = DecodeTerm(*pending, nullptr, nullptr);
    pending.reset();
  };
  auto trimmed = [](std::string_view text) {
    return !text.empty() && (static_cast<unsigned char>(text.front()) > ' ' && static_cast<unsigned char>(text.back()) > ' ');
  };
  while (!query.empty() && !Cancelled()) {
    if (!trimmed(query)) query = Trim(query);
    if (query.empty()) break;
    size_t end = 0;
    bool quoted = false;
    for (; end < query.size(); ++end) {
      if (query[end] == '"') {
        quoted = !quoted;
      } else if (query[end] == ' ' && !quoted) {
        break;
      }
    }
    const std::string_view head = std::string_view(query).substr(0, end);
    const std::string token = trimmed(head) ? std::string(head) : Trim(head);
    query.erase(0, end);

    if (token == FAndWord) {
      conjunction = true;
      nearby = exact = false;
      continue;
    }
    if (token == FNearWord) {
      conjunction = nearby = true;
      exact = false;
      continue;
    }
    if (token == FExactWord) {
      conjunction = exact = true;
      nearby = false;
      continue;
    }
    if (token == FOrWord) {
      conjunction = nearby = exact = false;
      continue;
    }
    if (token == FNotWord) {
      negate = true;
      continue;
    }

    THitSet hits;
    std::string text;
    bool combined = false;  // the term was combined with the hits as it was read
    if (token == "(") {
      int depth = 1;
      quoted = false;
      size_t close = std::string::npos;
      for (size_t i = 0; i < query.size() && close == std::string::npos; ++i) {
        const char c = query[i];
        if (c == '"') {
          quoted = !quoted;
        } else if (!quoted && c == '(') {
          ++depth;
        } else if (!quoted && c == ')') {
          if (depth == 1) close = i;
          --depth;
        }
      }
      std::string group;
      if (close != std::string::npos) {
        group = query.substr(0, close);
        query = Trim(query.substr(close + 1));
      } else {
        // Without its closing bracket the group loses the query's last character.
        group = query.empty() ? std::string() : query.substr(0, query.size() - 1);
        query.clear();
      }
      settle();
      hits = Evaluate(group, nullptr, parseOnly, false);
      text = Trim(group);
    } else if (token.find(std::string(":") + kFieldGroupOpen) != std::string::npos) {
      settle();
      hits = SearchFieldGroup(token, parseOnly, mergeById);
      text = token;
      for (char& c : text) {
        if (c == kFieldGroupOpen) c = '(';
        if (c == kFieldGroupClose) c = ')';
        if (c == kFieldGroupBlank) c = ' ';
      }
    } else {
      std::string index = "qlidx";
      text = token;
      const size_t colon = token.find(':');
      if (colon != std::string::npos) {
        index = token.substr(0, colon);
        text = token.substr(colon + 1);
        if (text.size() > index.size() && text[index.size()] == ':' &&
            AnsiSameText(text.substr(0, index.size()), index))
          text.erase(0, index.size() + 1);
      }
      if (!parseOnly) {
        size_t last = std::string::npos;
        for (size_t i = 0; i < text.size(); ++i)
          if (FWildcardSet[static_cast<unsigned char>(text[i])]) last = i;
        const bool inner = last != std::string::npos && last > 0 && last + 1 < text.size() && !text.starts_with('[') &&
                           !text.ends_with(']');
        if (inner) {
          settle();
          std::string expanded;
          ExpandInnerWildcard(index, text, expanded);
          hits = Evaluate(expanded, nullptr, parseOnly, false);
        } else {
          TTermLines located = LocateTerm(index, text);
          // A term with few ids after a long first one: its ids are looked up in the long
          // lists, which are not read whole.
          constexpr int64_t kLongList = 4096, kFewer = 16;
          if (first && defer && !located.done && !located.numbered && !FKeyMode &&
              located.firstValues >= kLongList) {
            pending = std::move(located);
          } else if (pending && conjunction && !negate && !nearby && !exact && !located.done && !located.numbered &&
                     located.values * kFewer < pending->firstValues) {
            result = AndFewIds(*pending, located);
            pending.reset();
            combined = true;
          } else {
            settle();
            // An AND term needs only the documents found so far, an AND NOT term only those
            // it could take away.
            const bool restricted = conjunction && !first;
            const bool ids = result.form == THitSet::TForm::Ids;
            // An AND NOT term whose lists are not far longer than the hits: the hits it holds
            // are dropped as its lists are walked, without making its own hits.
            constexpr int64_t kValuesPerHit = 24;
            if (restricted && negate && ids && !nearby && !exact && !located.done && !located.numbered &&
                !FKeyMode && !result.ids.empty() &&
                located.values <= static_cast<int64_t>(result.ids.size()) * kValuesPerHit) {
              result = THitSet::Ids(DropTermIds(std::move(result.ids), located));
              combined = true;
            } else {
              hits = DecodeTerm(located, restricted && !negate && !ids ? result.text.get() : nullptr,
                                restricted && ids ? &result.ids : nullptr);
            }
          }
        }
      }
    }
    if (hits.form == THitSet::TForm::Text) SortByHitKey(*hits.text, FUseCollation);

    if (first) {
      result = std::move(hits);
      previous = text;
      first = false;
    } else {
      if (!combined && (!hits.Null() || !text.empty())) {
        result = Combine(std::move(result), std::move(hits), negate, conjunction);
        if (nearby) {
          result = THitSet::Text(result.TakeText());
          VerifyNear(result.text.get(), previous, text);
        }
        if (exact) {
          if (chain.empty()) chain = previous;
          chain += kPhraseBlank;
          chain += text;
        }
      }
      previous = text;
    }
    conjunction = true;
    negate = false;
  }

  settle();
  if (!chain.empty()) {
    result = THitSet::Text(result.TakeText());
    VerifyExact(result.text.get(), chain);
  }
  if (mergeById) MergeById(result);
  FInExactGroup = savedInExactGroup;
  return result;
}

THitSet TQLIndexSearch::AndFewIds(TTermLines& accumulated, TTermLines& added) {
  const std::string indexName = FIndexName;  // the added term's, as its reading leaves them
  const bool reversed = FReversed;
  THitSet few = DecodeTerm(added, nullptr, nullptr);
  THitSet many = DecodeTerm(accumulated, nullptr, &few.ids);
  const auto started = TClock::now();
  // The added hits the long lists hold: what reading the added term restricted to the
  // accumulated hits gives.
  std::vector<TIdHit> kept;
  for (const TIdHit& hit : few.ids) {
    const auto at = std::lower_bound(many.ids.begin(), many.ids.end(), hit.siteId,
                                     [](const TIdHit& entry, int32_t id) { return entry.siteId < id; });
    if (at != many.ids.end() && at->siteId == hit.siteId) kept.push_back(hit);
  }
  auto repeats = [](const std::vector<TIdHit>& ids) {
    for (size_t i = 1; i < ids.size(); ++i)
      if (ids[i - 1].siteId == ids[i].siteId) return true;
    return false;
  };
  THitSet result;
  if (!repeats(kept) && !repeats(many.ids)) {
    // Without repeated ids either list may be walked: each id both hold, at the higher weight.
    result = THitSet::Ids(WalkIdHits(kept, many.ids, false));
    // The long term's hits read for the few ids, against the few.
    LogCompareLinkListTime(many.ids.size(), few.ids.size(), true, started);
  } else {
    // Which list the combination walks then depends on the whole first list's length.
    THitSet all = DecodeTerm(accumulated, nullptr, nullptr);
    result = THitSet::Ids(CombineIdHits(all.ids, kept, false, true));
  }
  FIndexName = indexName;
  FReversed = reversed;
  return result;
}

THitSet TQLIndexSearch::SearchFieldGroup(const std::string& token, bool parseOnly, bool mergeById) {
  const size_t colon = token.find(':');
  const std::string name = token.substr(0, colon);
  std::string rest = colon == std::string::npos ? std::string() : token.substr(colon + 1);
  for (char& c : rest) {
    if (c == kFieldGroupBlank) c = ' ';
    if (c == kFieldGroupOpen) c = '(';
    if (c == kFieldGroupClose) c = ')';
  }
  std::string query;
  size_t start = 0;
  while (start < rest.size()) {
    size_t blank = rest.find(' ', start);
    const size_t end = blank == std::string::npos ? rest.size() : blank + 1;
    const std::string chunk = rest.substr(start, end - start);
    start = end;
    const std::string word = Trim(chunk);
    // A run of blanks is no word: with the index name it would be a term without text,
    // which empties an AND.
    const bool kept = word.empty() || word == "(" || word == ")" || chunk.find(':') != std::string::npos ||
                      EqualsAny(word, {&FAndWord, &FOrWord, &FNotWord, &FNearWord, &FAllWord, &FExactWord});
    query += kept ? chunk : name + ":" + chunk;
  }
  return Evaluate(query, nullptr, parseOnly, mergeById);
}

void TQLIndexSearch::VerifyNear(TStringList* list, const std::string& previous, const std::string& term) {
  KeepVerified(list, previous, term, false);
}

void TQLIndexSearch::VerifyExact(TStringList* list, const std::string& chain) {
  KeepVerified(list, chain, std::string(), true);
}

void TQLIndexSearch::KeepVerified(TStringList* list, const std::string& first, const std::string& second, bool exact) {
  if (!OnVerifyDocument || !list) return;
  auto kept = NewHitList();
  for (int i = 0; i < list->Count(); ++i) {
    if (Cancelled()) {
      for (; i < list->Count(); ++i) kept->AddObject((*list)[i], list->Objects(i));
      break;
    }
    bool found = false;
    OnVerifyDocument(this, (*list)[i], first, second, found, exact);
    if (found) kept->AddObject((*list)[i], list->Objects(i));
  }
  list->Assign(*kept);
}

THitSet TQLIndexSearch::Combine(THitSet accumulated, THitSet added, bool negate, bool conjunction) {
  using TForm = THitSet::TForm;
  if (accumulated.form == TForm::Ids && added.form == TForm::Ids)
    return THitSet::Ids(CombineIdHits(accumulated.ids, added.ids, negate, conjunction));
  if (accumulated.Null() || added.Null()) {
    THitSet& kept = accumulated.Null() ? added : accumulated;
    if (!conjunction && !kept.Null()) return std::move(kept);
    return THitSet::Ids({});
  }
  std::unique_ptr<TStringList> first = accumulated.TakeText();
  std::unique_ptr<TStringList> second = added.TakeText();
  return THitSet::Text(CompareLinkList(first, second, negate, conjunction, FUseCollation));
}

void TQLIndexSearch::MergeById(THitSet& hits) {
  if (hits.form == THitSet::TForm::Text) MergeById(hits.text);
  if (hits.form != THitSet::TForm::Ids || Cancelled()) return;
  // Equal ids stand together: the first of each keeps the highest weight.
  std::vector<TIdHit>& ids = hits.ids;
  size_t kept = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (kept > 0 && ids[kept - 1].siteId == ids[i].siteId) {
      ids[kept - 1].weight = std::max(ids[kept - 1].weight, ids[i].weight);
    } else {
      ids[kept++] = ids[i];
    }
  }
  ids.resize(kept);
}

void TQLIndexSearch::MergeById(std::unique_ptr<TStringList>& list) {
  auto merged = NewHitList();
  for (int i = 0; i < list->Count(); ++i) {
    if (Cancelled()) return;
    const std::string& entry = (*list)[i];
    const std::string_view key = HitKey(entry);
    int at = merged->Count() - 1;
    // In hit-key order an entry's equal can only be the last one merged.
    const int order = at < 0 ? 1 : CompareHitKeys(key, HitKey((*merged)[at]), FUseCollation);
    if (order > 0 || (order < 0 && !FindHitId(*merged, key, at, FUseCollation))) {
      merged->InsertObject(order > 0 ? merged->Count() : at, entry, list->Objects(i));
      continue;
    }
    if (list->Objects(i) > merged->Objects(at)) merged->SetObject(at, list->Objects(i));
    std::string present = (*merged)[at];
    if (MergeAnchor(present, entry)) merged->SetString(at, std::move(present));
  }
  list = std::move(merged);
}
