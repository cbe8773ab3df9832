// The search over the whole publication: every book's index search merged into one hit
// list (update books replacing the documents they update, a limit on the number of hits,
// ranking), then the form values, the notes and the dynamic documents.
//
// Hits always keep their book ("key/siteid"), also while a replacefile book is open: site
// ids are offsets within one book, so a bare id could stand for documents of two books.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/bookset/hitlist.h"
#include "library/lists/contentsoverlay.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiUpperCase;
using plat::SplitSkippingEmpty;

namespace {

std::string SearchOption(const char* name, const char* fallback) {
  if (!GlobalTools) return fallback;
  std::string value = GlobalTools->FOptions.Values(name);
  return value.empty() ? std::string(fallback) : value;
}

std::string LanguageText(const char* key, const char* fallback) {
  return GetText(GlobalTools ? GlobalTools->FLanguage.get() : nullptr, key, fallback);
}

constexpr TStringList::TObjectTag kMaxWeight = 65535;

TStringList::TObjectTag HitObject(int bookIndex, TStringList::TObjectTag weight) {
  weight = std::clamp<TStringList::TObjectTag>(weight, 0, kMaxWeight);
  return (weight << 16) | (static_cast<TStringList::TObjectTag>(bookIndex) & 0xFFFF);
}

// The book key and site id of a hit: the text before "#" and "?", split at its last "/".
struct THitParts {
  std::string key;
  std::string site;
};
THitParts SplitHit(const std::string& entry) {
  std::string text = entry.substr(0, entry.find('#'));
  text = text.substr(0, text.find('?'));
  THitParts parts;
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    parts.site = text;
  } else {
    parts.key = text.substr(0, slash);
    parts.site = text.substr(slash + 1);
  }
  return parts;
}

// The document a hit stands for, as the key of the side index of the hit list.
std::string DocumentKey(const std::string& bookKey, const std::string& site) {
  int32_t id = 0;
  return bookKey + "/" + (TryStrToInt(site, id) ? std::to_string(id) : site);
}

// The id's decimal digits, ending at end, two at a time.
void WriteDecimal(char* end, uint32_t value) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  while (value >= 100) {
    const uint32_t pair = (value % 100) * 2;
    value /= 100;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  }
  if (value >= 10) {
    *--end = kPairs[value * 2 + 1];
    *--end = kPairs[value * 2];
  } else {
    *--end = static_cast<char>('0' + value);
  }
}

// Each blank-separated word of the query that notes are searched for.
std::vector<std::string> NoteWords(std::string query) {
  for (char& c : query)
    if (c == '(' || c == ')' || c == '[' || c == ']' || c == ',') c = ' ';
  query = " " + query + " ";
  for (const char* key : {"b_VTS_UND", "b_VTS_ODER", "b_VTS_NICHT", "b_VTS_NAHE"}) {
    const char* fallback = key + 6;
    const std::string word = " " + AnsiUpperCase(LanguageText(key, fallback)) + " ";
    // Repeated: neighbouring operator words share their blank.
    for (size_t at = AnsiUpperCase(query).find(word); at != std::string::npos; at = AnsiUpperCase(query).find(word))
      query.replace(at, word.size(), " ");
  }
  std::vector<std::string> words;
  for (std::string word : SplitSkippingEmpty(query, ' ')) {
    const size_t colon = word.find(':');
    if (colon != std::string::npos) word.erase(0, colon + 1);
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// The file of a contents entry, lower case.
std::string EntryFile(const std::string& line) {
  std::string key;
  TOverlayEntry entry;
  if (!ParseOverlayLine(line, key, entry) || entry.Deleted) return {};
  return AnsiLowerCase(entry.File);
}

}  // namespace

int CompareHitWeights(const TStringList& list, int a, int b) {
  const auto wa = static_cast<uint32_t>(list.Objects(a)) >> 16;
  const auto wb = static_cast<uint32_t>(list.Objects(b)) >> 16;
  return wa > wb ? -1 : wa < wb ? 1 : 0;
}

struct TBookSet::TSearchRun {
  std::unique_ptr<TStringList> hits;
  // The texts of freed hit lists, for this run's entries; what is left goes back.
  std::shared_ptr<THitTexts> kept;
  std::vector<std::string> spare;
  bool taken = false;  // spare holds the kept texts
  // Where each document stands in hits; kept only while update books or notes need it.
  bool indexed = false;
  std::unordered_map<std::string, int> documents;
  int limit = 0;
  int counter = 0;
  bool firstHitOnly = false;
  bool ranking = false;
  bool cancelled = false;
  bool incomplete = false;  // a book's query held a group nested too deeply

  void Append(const std::string& document, const std::string& entry, TStringList::TObjectTag object) {
    const int at = hits->AddObject(entry, object);
    if (indexed) documents.emplace(document, at);
  }
  explicit TSearchRun(std::shared_ptr<THitTexts> texts) : kept(std::move(texts)) {
    hits = std::make_unique<THitList>(kept);
  }
  TSearchRun(const TSearchRun&) = delete;
  TSearchRun& operator=(const TSearchRun&) = delete;
  ~TSearchRun() {
    if (taken) kept->Return(std::move(spare));
  }
  // Before that many entries are made: the kept texts, unless they are few.
  void Expect(size_t entries) {
    if (taken || entries < THitTexts::kFewest) return;
    spare = kept->TakeAll();
    taken = true;
  }
  // An empty text, with room when a freed list left some.
  std::string Text() {
    if (spare.empty()) return {};
    std::string text = std::move(spare.back());
    spare.pop_back();
    return text;
  }
  void Reindex() {
    documents.clear();
    for (int i = 0; i < hits->Count(); ++i) {
      const THitParts parts = SplitHit((*hits)[i]);
      documents.emplace(DocumentKey(parts.key, parts.site), i);
    }
  }
};

void TBookSet::AddMarkWords(const std::string& words) {
  size_t start = 0;
  while (start <= words.size()) {
    size_t end = words.find('^', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (HoldsHitWord(FHitWords, word)) continue;
    if (!FHitWords.empty() && FHitWords.back() != '^') FHitWords += '^';
    FHitWords += word;
  }
}

bool TBookSet::IsReplacedSiteID(const std::string& bookKey, int32_t siteId) const {
  for (const auto& book : FBooks)
    if (book->Mode == bmReplaceFile && book->ReplacedDocuments.count({bookKey, siteId})) return true;
  return false;
}

void TBookSet::MergeBookHits(TSearchRun& run, int bookIndex, std::unique_ptr<TStringList> list, bool linkHits,
                             bool notesMerge) {
  const TBook& book = *FBooks[static_cast<size_t>(bookIndex)];
  if (book.IndexSearch) AddMarkWords(book.IndexSearch->FHitWords);
  if (!list) return;
  if (notesMerge && !run.indexed) {
    run.indexed = true;
    run.Reindex();
  }
  bool appended = false;
  for (int i = 0; i < list->Count() && !appended; ++i) {
    if (BusyCancelled()) {
      run.cancelled = true;
      break;
    }
    ++run.counter;
    if (run.limit > 0 && run.counter > run.limit) break;  // every later entry is over it too
    std::string entry = (*list)[i];
    const THitParts parts = SplitHit(entry);
    // Index-key references name their book; plain entries belong to the searched one.
    const std::string key = parts.key.empty() ? book.Key : parts.key;
    if (parts.key.empty()) entry = book.Key + "/" + entry;
    const int owner = parts.key.empty() ? bookIndex : std::max(0, IndexOfBook(key));
    const std::string document = run.indexed ? DocumentKey(key, parts.site) : std::string();
    // Form and note hits carry no weight; their object named the book.
    const TStringList::TObjectTag object = HitObject(owner, linkHits ? 0 : list->Objects(i));
    const TBook& ownerBook = *FBooks[static_cast<size_t>(owner)];
    int32_t siteId = 0;
    const bool numeric = TryStrToInt(parts.site, siteId);

    if (FHasReplaceFileBooks && ownerBook.Mode == bmReplaceFile && numeric) {
      const auto target = ownerBook.Replaces.find(siteId);
      if (target != ownerBook.Replaces.end()) {
        const auto there = run.documents.find(DocumentKey(target->second.first, std::to_string(target->second.second)));
        if (there == run.documents.end()) {
          run.Append(document, entry, object);
        } else {
          // The update takes the place of the document it replaces.
          const int at = there->second;
          run.documents.erase(there);
          run.hits->SetString(at, entry);
          run.hits->SetObject(at, object);
          run.documents.emplace(document, at);
        }
        appended = run.firstHitOnly;
        continue;
      }
    } else if (FHasReplaceFileBooks && numeric && IsReplacedSiteID(key, siteId)) {
      continue;
    }
    // Notes find documents the books found already; form values count on their own.
    if ((notesMerge || (FHasReplaceFileBooks && ownerBook.Mode == bmReplaceFile)) && run.documents.count(document))
      continue;
    run.Append(document, entry, object);
    appended = run.firstHitOnly;
  }
  RankHits(run, appended);
}

void TBookSet::MergeBookIds(TSearchRun& run, int bookIndex, const std::vector<TIdHit>& ids) {
  const TBook& book = *FBooks[static_cast<size_t>(bookIndex)];
  if (book.IndexSearch) AddMarkWords(book.IndexSearch->FHitWords);
  const std::string& key = book.Key;
  char digits[16];
  bool appended = false;
  size_t merged = 0;
  const int remaining = run.limit > 0 ? std::max(0, run.limit - run.counter) : static_cast<int>(ids.size());
  const int entries = std::min(static_cast<int>(ids.size()), run.firstHitOnly ? 1 : remaining);
  run.hits->Reserve(run.hits->Count() + entries);
  run.Expect(static_cast<size_t>(entries));
  // Ids of one length are in hit-key order as they stand.
  auto decimals = [](int32_t id) { return id < 0 ? size_t{1} : DecimalLength(static_cast<uint32_t>(id)); };
  const bool oneLength =
      ids.empty() || (ids.front().siteId >= 0 && decimals(ids.front().siteId) == decimals(ids.back().siteId));
  const std::vector<uint32_t> order = oneLength ? std::vector<uint32_t>() : HitKeyOrder(ids);
  for (size_t n = 0; n < ids.size(); ++n) {
    const size_t at = oneLength ? n : order[n];
    if (appended) break;
    // PolledCancelled's period, asked here: a call per hit costs more than the hit's digits.
    if (merged++ % 4096 == 0 && BusyCancelled()) {
      run.cancelled = true;
      break;
    }
    ++run.counter;
    if (run.limit > 0 && run.counter > run.limit) break;
    const TIdHit& hit = ids[at];
    // Each entry made at its length in one step: one allocation, the digits written in place.
    const bool plain = hit.siteId >= 0;
    const auto id = static_cast<uint32_t>(hit.siteId);
    const size_t length = plain ? DecimalLength(id)
                                : static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, hit.siteId).ptr - digits);
    std::string entry = run.Text();
    entry.assign(key.size() + 1 + length, '/');
    std::memcpy(entry.data(), key.data(), key.size());
    if (plain) {
      WriteDecimal(entry.data() + entry.size(), id);
    } else {
      std::memcpy(entry.data() + key.size() + 1, digits, length);
    }
    run.hits->AddObject(std::move(entry), HitObject(bookIndex, hit.weight));
    appended = run.firstHitOnly;
  }
  RankHits(run, appended);
}

void TBookSet::RankHits(TSearchRun& run, bool appended) {
  if (run.ranking && !(run.firstHitOnly && appended)) {
    // The custom sort is stable: hits of one weight keep the order the books gave them.
    run.hits->CustomSort(CompareHitWeights);
    if (run.indexed) run.Reindex();
  }
}

std::unique_ptr<TStringList> TBookSet::Search(const std::string& query, bool parseOnly, bool mergeById,
                                              bool firstHitOnly, TQueryStatus* status) {
  if (status) *status = TQueryStatus::Complete;
  if (FSearching) {
    // A message handled while the search pumps would share its searchers and text reader.
    LogWarning("Search refused: another search is running");
    if (status) *status = TQueryStatus::Refused;
    return nullptr;
  }
  struct TRunning {
    TBookSet& set;
    ~TRunning() {
      set.FSearching = false;
      set.EndDocTextCache();
    }
  } running{*this};
  FSearching = true;
  ++FSearchNumber;
  BeginDocTextCache();

  FHitWords.clear();
  TSearchRun run(FHitTexts);
  run.hits->SetDuplicates(dupAccept);
  if (SearchOption(Opt::SHOWSEARCHMAXWARNING, "0") == "1")
    run.limit = ParseInt(SearchOption(Opt::SEARCHMAXWARNING, "100"));
  run.firstHitOnly = firstHitOnly;
  run.indexed = FHasReplaceFileBooks;
  run.ranking = SearchOption(Opt::MAINVIEWBYRANKING, "0") == "1";

  for (size_t i = 0; i < FBooks.size(); ++i) {
    TQLIndexSearch* searcher = FBooks[i]->IndexSearch.get();
    if (!searcher) continue;
    searcher->FHitWords.clear();
    searcher->OnVerifyDocument = [this](TQLIndexSearch* sender, const std::string& item, const std::string& first,
                                        const std::string& second, bool& found,
                                        bool exact) { VerifyDocument(sender, item, first, second, found, exact); };
    searcher->ResetOperatorWords();
    TQueryStatus bookStatus = TQueryStatus::Complete;
    THitSet hits = searcher->EvaluateQuery(query, nullptr, parseOnly, mergeById, &bookStatus);
    if (bookStatus == TQueryStatus::Cancelled || BusyCancelled()) {
      run.cancelled = true;
      break;
    }
    if (bookStatus == TQueryStatus::Incomplete) run.incomplete = true;
    if (hits.form == THitSet::TForm::Ids && !FHasReplaceFileBooks && !run.indexed) {
      MergeBookIds(run, static_cast<int>(i), hits.ids);
    } else if (!hits.Null()) {
      MergeBookHits(run, static_cast<int>(i), hits.TakeText(), false, false);
    }
    if (run.cancelled) break;
  }

  if (!run.cancelled && !FBooks.empty()) {
    if (std::unique_ptr<TStringList> forms = SearchForms(query)) MergeBookHits(run, 0, std::move(forms), true, false);
    if (!run.cancelled && SearchOption(Opt::AUTOSEARCHNOTES, "0") == "1") {
      for (const std::string& word : NoteWords(query)) {
        std::unique_ptr<TStringList> keys = SearchNotes(word);
        if (!keys || keys->Empty()) continue;
        if (std::unique_ptr<TStringList> hits = LinksToHits(*keys)) MergeBookHits(run, 0, std::move(hits), true, true);
        if (run.cancelled) break;
      }
    }
  }

  if (!run.cancelled) {
    if (std::unique_ptr<TStringList> files = SearchDynDocs(query)) {
      for (int i = 0; i < files->Count(); ++i) {
        if (BusyCancelled()) {
          run.cancelled = true;
          break;
        }
        const std::string file = AnsiLowerCase((*files)[i]);
        if (!GlobalTools) break;
        const TStringList& toc = GlobalTools->FDynamicToc;
        for (int t = 0; t < toc.Count(); ++t) {
          if (EntryFile(toc[t]) != file) continue;
          run.hits->Add("!!" + toc.Names(t) + "!" + (*files)[i]);
          break;
        }
      }
    }
  }
  if (status && run.cancelled) {
    *status = TQueryStatus::Cancelled;
  } else if (status && run.incomplete) {
    *status = TQueryStatus::Incomplete;
  }
  return std::move(run.hits);
}
