// Queries over the generated publications of 1,000, 10,000 and 100,000 documents
// (bench_corpus.h): the word index qlidx of every document's words and the field index
// titel of its three title words. The same terms at every size (fixed vocabulary ranks),
// so their posting lists grow with the documents. Two levels: one book's evaluator
// (TQLIndexSearch::EvaluateQuery), and the search the reader's search box runs
// (TBookSet::Search: every book, merged and ranked, NAHE checked by reading the
// candidates). Warm: the searcher and the page cache keep what earlier iterations read.
// Peer: std::set_intersection of the two posting lists held in memory as sorted ids, the
// bound for an AND of two lists. The corpus's rule files are loaded as the program loads
// them, so words with umlauts are typed as the reader types them.
// Peer of the search box: Xapian over the same documents (one document per corpus
// document, its words as boolean terms), every match asked for, against TBookSet::Search
// on the same queries (cases BM_Ours<kind> and BM_Xapian<kind>; scripts/run-bench prints
// them side by side; with --repetitions, medians of CPU time). Its database is built once
// per corpus, beside it, before the cases run, and only the peer's cases open it. The kinds
// include the small queries whose cost a long list must not dominate: a title word in at
// most 20 documents alone, ANDed with and NICHT a frequent word, three-letter prefixes over
// hundreds of keys, a prefix of a few keys whose documents lie all over the book; then the
// opening of the book set (BM_OursOpen, BM_XapianOpen) and the first query of a book set
// just opened (BM_OursFirstQuery<kind>, against the repeats BM_Ours<kind>).
// BM_DecodeBound<kind>: what the index format costs such a query at least, its posting
// lists read and decoded.
#include <benchmark/benchmark.h>
#include <xapian.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include <sys/resource.h>
#include <time.h>

#include "bench_corpus.h"
#include "core/htmlchar.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/tempdir.h"
#include "publisher/writers.h"
#include "xapianwords.h"

namespace {

// Ranks of the words: 100 and 101 are each in about a quarter of the documents (Zipf);
// 30 is a frequent title word. NAHE takes 40 and 41, each in about a third of the
// documents: the pairs of 100 and 101 seldom stand near each other in random text.
constexpr size_t kRankA = 100, kRankB = 101, kRankTitle = 30, kNearA = 40, kNearB = 41;

// The first word from the rank on that holds an umlaut or sharp s.
std::string UmlautWord(const std::vector<std::string>& vocabulary, size_t from) {
  for (size_t rank = from; rank < vocabulary.size(); ++rank)
    if (vocabulary[rank].find_first_of("\xE4\xF6\xFC\xDF") != std::string::npos) return vocabulary[rank];
  throw std::runtime_error("corpus without umlauts");
}

struct TQueryFixture {
  TTools tools;
  std::unique_ptr<TBookSet> set;
  std::unique_ptr<TQLIndexSearch> search;
  std::string a, b, titleWord, prefix, nearA, nearB, umlaut, inner;
  std::vector<int32_t> postingsA, postingsB;

  explicit TQueryFixture(int documents) {
    const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
    tools.FProgramDir = folder;
    LoadTextRules(tools);
    GlobalTools = &tools;
    const std::string path = bench::CorpusBookPath(documents);
    set = std::make_unique<TBookSet>(folder);
    set->AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    search = std::make_unique<TQLIndexSearch>("mainbook/mainbook", path, "", 0);

    const publisher::TCorpusGenerator generator(bench::CorpusOptions(documents));
    const std::vector<std::string>& vocabulary = generator.Vocabulary();
    a = EncodeEntities(vocabulary[kRankA]);
    b = EncodeEntities(vocabulary[kRankB]);
    titleWord = EncodeEntities(vocabulary[kRankTitle]);
    prefix = EncodeEntities(vocabulary[kRankA].substr(0, 4));
    nearA = EncodeEntities(vocabulary[kNearA]);
    nearB = EncodeEntities(vocabulary[kNearB]);
    umlaut = UmlautWord(vocabulary, kRankA);
    // A wildcard inside: every key of its first letter is matched against its last.
    inner = vocabulary[kRankA].substr(0, 1) + "*" + vocabulary[kRankA].substr(vocabulary[kRankA].size() - 1);

    if (!search->HasIndex("qlidx")) throw std::runtime_error("corpus without its full-text index");
    // The term search's ids, in id order; the hit words it notes are no part of the fixture.
    auto ids = [&](const std::string& word) {
      std::vector<int32_t> out;
      for (const TIdHit& hit : search->SearchTerm("qlidx", word, nullptr, nullptr).ids) out.push_back(hit.siteId);
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    };
    postingsA = ids(a);
    postingsB = ids(b);
    search->FHitWords.clear();
  }
};

TQueryFixture& Fixture(int documents) {
  static std::map<int, std::unique_ptr<TQueryFixture>> fixtures;
  auto& fixture = fixtures[documents];
  if (!fixture) fixture = std::make_unique<TQueryFixture>(documents);
  return *fixture;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }

enum class TQueryKind { SingleTerm, And, Or, AndNot, Prefix, Field, FieldAndWord, Near, Umlaut, UmlautAnd, Inner };

std::string QueryText(const TQueryFixture& f, TQueryKind kind) {
  switch (kind) {
    case TQueryKind::SingleTerm: return f.a;
    case TQueryKind::And: return f.a + " UND " + f.b;
    case TQueryKind::Or: return f.a + " ODER " + f.b;
    case TQueryKind::AndNot: return f.a + " NICHT " + f.b;
    case TQueryKind::Prefix: return f.prefix + "*";
    case TQueryKind::Field: return "titel:" + f.titleWord;
    case TQueryKind::FieldAndWord: return "titel:" + f.titleWord + " UND " + f.a;
    case TQueryKind::Near: return f.nearA + " NAHE " + f.nearB;
    case TQueryKind::Umlaut: return f.umlaut;
    case TQueryKind::UmlautAnd: return f.umlaut + " UND " + f.a;
    case TQueryKind::Inner: return f.inner;
  }
  return {};
}

void Counters(benchmark::State& state, const TQueryFixture& f, const std::string& query, const TStringList* result) {
  state.counters["hits"] = result ? result->Count() : 0;
  state.counters["postings_a"] = static_cast<double>(f.postingsA.size());
  state.SetLabel(query);
}

// One book's evaluator.
void Evaluate(benchmark::State& state, TQueryKind kind) {
  TQueryFixture& f = Fixture(static_cast<int>(state.range(0)));
  const std::string query = QueryText(f, kind);
  std::unique_ptr<TStringList> result = f.search->EvaluateQuery(query, nullptr, false, true).TakeText();
  for (auto _ : state) {
    f.search->FHitWords.clear();
    result = f.search->EvaluateQuery(query, nullptr, false, true).TakeText();
    benchmark::DoNotOptimize(result);
  }
  Counters(state, f, query, result.get());
}

// The whole publication's search, as the search box runs it.
void Search(benchmark::State& state, TQueryKind kind) {
  TQueryFixture& f = Fixture(static_cast<int>(state.range(0)));
  const std::string query = QueryText(f, kind);
  std::unique_ptr<TStringList> result = f.set->Search(query, false, true, false);
  if (!result || result->Count() == 0) {
    state.SkipWithError(("no hits for " + query).c_str());
    return;
  }
  for (auto _ : state) {
    result = f.set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  Counters(state, f, query, result.get());
}

void BM_QuerySingleTerm(benchmark::State& state) { Evaluate(state, TQueryKind::SingleTerm); }
BENCHMARK(BM_QuerySingleTerm)->Apply(Sizes);
void BM_QueryAnd(benchmark::State& state) { Evaluate(state, TQueryKind::And); }
BENCHMARK(BM_QueryAnd)->Apply(Sizes);
void BM_QueryOr(benchmark::State& state) { Evaluate(state, TQueryKind::Or); }
BENCHMARK(BM_QueryOr)->Apply(Sizes);
void BM_QueryAndNot(benchmark::State& state) { Evaluate(state, TQueryKind::AndNot); }
BENCHMARK(BM_QueryAndNot)->Apply(Sizes);
void BM_QueryPrefix(benchmark::State& state) { Evaluate(state, TQueryKind::Prefix); }
BENCHMARK(BM_QueryPrefix)->Apply(Sizes);
void BM_QueryField(benchmark::State& state) { Evaluate(state, TQueryKind::Field); }
BENCHMARK(BM_QueryField)->Apply(Sizes);
void BM_QueryFieldAndWord(benchmark::State& state) { Evaluate(state, TQueryKind::FieldAndWord); }
BENCHMARK(BM_QueryFieldAndWord)->Apply(Sizes);
void BM_QueryUmlaut(benchmark::State& state) { Evaluate(state, TQueryKind::Umlaut); }
BENCHMARK(BM_QueryUmlaut)->Apply(Sizes);
void BM_QueryUmlautAnd(benchmark::State& state) { Evaluate(state, TQueryKind::UmlautAnd); }
BENCHMARK(BM_QueryUmlautAnd)->Apply(Sizes);
void BM_QueryInnerWildcard(benchmark::State& state) { Evaluate(state, TQueryKind::Inner); }
BENCHMARK(BM_QueryInnerWildcard)->Apply(Sizes);

void BM_SearchSingleTerm(benchmark::State& state) { Search(state, TQueryKind::SingleTerm); }
BENCHMARK(BM_SearchSingleTerm)->Apply(Sizes);
void BM_SearchAnd(benchmark::State& state) { Search(state, TQueryKind::And); }
BENCHMARK(BM_SearchAnd)->Apply(Sizes);
void BM_SearchOr(benchmark::State& state) { Search(state, TQueryKind::Or); }
BENCHMARK(BM_SearchOr)->Apply(Sizes);
void BM_SearchPrefix(benchmark::State& state) { Search(state, TQueryKind::Prefix); }
BENCHMARK(BM_SearchPrefix)->Apply(Sizes);
void BM_SearchField(benchmark::State& state) { Search(state, TQueryKind::Field); }
BENCHMARK(BM_SearchField)->Apply(Sizes);
void BM_SearchNear(benchmark::State& state) { Search(state, TQueryKind::Near); }
BENCHMARK(BM_SearchNear)->Apply(Sizes);
void BM_SearchUmlaut(benchmark::State& state) { Search(state, TQueryKind::Umlaut); }
BENCHMARK(BM_SearchUmlaut)->Apply(Sizes);

// Peer: the intersection of the two lists as sorted ids in memory.
void BM_InMemoryIntersection(benchmark::State& state) {
  TQueryFixture& f = Fixture(static_cast<int>(state.range(0)));
  std::vector<int32_t> out;
  for (auto _ : state) {
    out.clear();
    std::set_intersection(f.postingsA.begin(), f.postingsA.end(), f.postingsB.begin(), f.postingsB.end(),
                          std::back_inserter(out));
    benchmark::DoNotOptimize(out);
  }
  state.counters["hits"] = static_cast<double>(out.size());
}
BENCHMARK(BM_InMemoryIntersection)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// --- Beside Xapian ----------------------------------------------------------------------

enum class TPeerKind {
  Frequent,
  Rare,
  Scarce,
  FrequentAndFrequent,
  FrequentAndRare,
  FrequentAndScarce,
  FrequentOrFrequent,
  FrequentNotFrequent,
  RareNotFrequent,
  ScarceNotFrequent,
  Prefix2,
  Prefix3,
  Prefix3Second,
  Prefix4,
  PrefixFewKeys,
  FrequentNotRare,
  NearFrequent,
  ExactFrequent,
  NearFrequentRare,
  ExactFrequentRare
};

// The kinds checked on the documents' words (NAHE, EXAKT): Xapian answers them from its
// positions.
bool Positional(TPeerKind kind) {
  return kind == TPeerKind::NearFrequent || kind == TPeerKind::ExactFrequent || kind == TPeerKind::NearFrequentRare ||
         kind == TPeerKind::ExactFrequentRare;
}

// Ranks of the compared words: 2 and 3 are in nearly every document, 15000 in about one in
// five hundred; the prefixes are those of ranks 50 (two letters) and 500 (four).
constexpr size_t kFrequentA = 2, kFrequentB = 3, kRare = 15000, kPrefix2Rank = 50, kPrefix4Rank = 500;
// The word index holds no word in fewer than about 140 of 100,000 documents (a vocabulary
// of 20,000 words, 300 to a document): a scarce term is a title word (the field index
// titel of each document's first three words) in 10 to 20 documents.
constexpr size_t kScarceFirstRank = 100, kFewestScarce = 10, kMostScarce = 20;
// Two prefixes of three letters joining hundreds of keys (the words of three syllables
// share their first, which holds an umlaut); a prefix of a few keys of rank 5000 or above, their documents all over the book.
constexpr size_t kPrefix3Least = 100, kFarApartFirstRank = 5000;

bool Ascii(const std::string& word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The compared terms, chosen from the corpus's own index; the peer's database is opened
// only by the peer's cases, so that ours run without it in their process.
struct TPeerFixture {
  int documents = 0;
  std::string frequentA, frequentB, rare, scarce, prefix2, prefix3, prefix3Second, prefix4, farApart;
  size_t scarceDocuments = 0, prefix3Keys = 0, prefix3SecondKeys = 0, farApartKeys = 0;
  std::unique_ptr<Xapian::Database> database;

  explicit TPeerFixture(int count) : documents(count) {
    TQueryFixture& f = Fixture(documents);  // the book set and the rule files
    const publisher::TCorpusGenerator generator(bench::CorpusOptions(documents));
    const std::vector<std::string>& vocabulary = generator.Vocabulary();
    frequentA = vocabulary[kFrequentA];
    frequentB = vocabulary[kFrequentB];
    rare = vocabulary[kRare];
    prefix2 = vocabulary[kPrefix2Rank].substr(0, 2);
    prefix4 = vocabulary[kPrefix4Rank].substr(0, 4);

    // The lookups below note hit words, which are no part of the fixture.
    const std::string hitWords = f.search->FHitWords;
    f.search->FCollectHitWords = false;
    // The documents of the lines a key finds, read back as the publisher wrote them: the
    // choice of words looks at thousands of keys, which the term search would take minutes
    // for in a 100,000-document book.
    std::map<std::string, std::string> datOf;
    auto postings = [&](const std::string& index, const std::string& key) {
      if (!f.search->SelectIndex(index)) throw std::runtime_error("corpus without the index " + index);
      auto [dat, unread] = datOf.try_emplace(index);
      if (unread) {
        std::ifstream file(bench::CorpusFolder(documents) + "mainbook/mainbook/QLB_mainbook_" + index + ".dat",
                           std::ios::binary);
        dat->second.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      }
      std::vector<int32_t> ids;
      for (const std::string& line : f.search->FindKey(key))
        for (const publisher::TSearchPosting& posting : publisher::ReadWrittenPostings(ParseIndexLine(line), dat->second))
          ids.push_back(posting.siteId);
      f.search->ReleaseIndex();
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      return ids;
    };
    for (size_t rank = kScarceFirstRank; rank < vocabulary.size() && scarce.empty(); ++rank) {
      if (!Ascii(vocabulary[rank])) continue;
      const size_t found = postings("titel", EncodeEntities(vocabulary[rank])).size();
      if (found >= kFewestScarce && found <= kMostScarce) {
        scarce = vocabulary[rank];
        scarceDocuments = found;
      }
    }
    // The keys of a prefix as the index holds them (umlauts as entities).
    auto keyCount = [&](const std::string& prefix) {
      if (!f.search->SelectIndex("qlidx")) throw std::runtime_error("corpus without its full-text index");
      std::vector<std::string> lines = f.search->FindKey(EncodeEntities(prefix) + "*");
      f.search->ReleaseIndex();
      std::sort(lines.begin(), lines.end());
      return static_cast<size_t>(std::unique(lines.begin(), lines.end()) - lines.begin());
    };
    std::map<std::string, size_t> keysByPrefix;
    for (const std::string& word : vocabulary) {
      if (word.size() < 3 || keysByPrefix.count(word.substr(0, 3))) continue;
      const std::string prefix = word.substr(0, 3);
      const size_t keys = keysByPrefix[prefix] = keyCount(prefix);
      if (keys < kPrefix3Least) continue;
      if (prefix3.empty()) {
        prefix3 = prefix;
        prefix3Keys = keys;
      } else if (prefix3Second.empty()) {
        prefix3Second = prefix;
        prefix3SecondKeys = keys;
      }
    }
    // Keys of one stem come in eights (a syllable is a consonant and one of eight vowels):
    // the prefix of a word of rank 5000 or more that joins the fewest keys beyond one, whose
    // documents reach from the first tenth of the book to its last.
    for (size_t rank = kFarApartFirstRank; rank < vocabulary.size(); ++rank) {
      const std::string& word = vocabulary[rank];
      for (size_t length = 3; length < word.size(); ++length) {
        const std::string prefix = word.substr(0, length);
        const size_t keys = keyCount(prefix);
        if (keys < 2 || (!farApart.empty() && keys >= farApartKeys)) continue;
        const std::vector<int32_t> ids = postings("qlidx", EncodeEntities(prefix) + "*");
        if (ids.empty()) continue;
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        if (*high > 8 * std::max(*low, 1)) {
          farApart = prefix;
          farApartKeys = keys;
        }
      }
      if (farApartKeys == 2) break;
    }
    f.search->FCollectHitWords = true;
    f.search->FHitWords = hitWords;
    for (const auto& [name, term] : {std::pair{"scarce title word", &scarce}, std::pair{"three-letter prefix", &prefix3},
                                     std::pair{"second three-letter prefix", &prefix3Second}, std::pair{"few keys", &farApart}})
      if (term->empty()) throw std::runtime_error(std::string("corpus without its ") + name);
  }

  // Built once per corpus, beside it; scripts/run-bench builds it before the cases run.
  Xapian::Database& Database() {
    return Opened(database, "xapian-titles", [](const std::vector<int>& words, const std::vector<std::string>& vocabulary) {
      Xapian::Document document;
      for (int rank : words) document.add_boolean_term(vocabulary[static_cast<size_t>(rank)]);
      // The title words, as the field index titel holds them.
      for (size_t i = 0; i < std::min<size_t>(3, words.size()); ++i)
        document.add_boolean_term("XT" + vocabulary[static_cast<size_t>(words[i])]);
      return document;
    });
  }

  // The documents' words with their positions, for phrases and nearness; beside the other.
  Xapian::Database& PositionDatabase() {
    return Opened(positions, "xapian-positions", [](const std::vector<int>& words, const std::vector<std::string>& vocabulary) {
      Xapian::Document document;
      Xapian::termpos position = 0;
      for (int rank : words) document.add_posting(vocabulary[static_cast<size_t>(rank)], ++position);
      return document;
    });
  }

  // The database in the corpus's folder of that name, written first from the corpus's
  // documents when it is missing.
  Xapian::Database& Opened(
      std::unique_ptr<Xapian::Database>& slot, const std::string& name,
      const std::function<Xapian::Document(const std::vector<int>&, const std::vector<std::string>&)>& make) {
    if (slot) return *slot;
    const publisher::TCorpusGenerator generator(bench::CorpusOptions(documents));
    const std::vector<std::string>& vocabulary = generator.Vocabulary();
    const std::string folder = bench::CorpusFolder(documents) + name;
    if (!plat::DirectoryExists(folder)) {
      const std::string building = folder + ".building";
      {
        Xapian::WritableDatabase writable(building, Xapian::DB_CREATE_OR_OVERWRITE);
        for (int number = 0; number < documents; ++number)
          writable.replace_document(static_cast<Xapian::docid>(number + 1),
                                    make(generator.DocumentWords(number), vocabulary));
        writable.commit();
      }
      std::filesystem::rename(building, folder);
    }
    slot = std::make_unique<Xapian::Database>(folder);
    return *slot;
  }
  std::unique_ptr<Xapian::Database> positions;
};

TPeerFixture& PeerFixture(int documents) {
  static std::map<int, std::unique_ptr<TPeerFixture>> fixtures;
  auto& fixture = fixtures[documents];
  if (!fixture) fixture = std::make_unique<TPeerFixture>(documents);
  return *fixture;
}

std::string PeerQueryText(const TPeerFixture& f, TPeerKind kind) {
  const std::string scarce = "titel:" + f.scarce;
  switch (kind) {
    case TPeerKind::Frequent: return f.frequentA;
    case TPeerKind::Rare: return f.rare;
    case TPeerKind::Scarce: return scarce;
    case TPeerKind::FrequentAndFrequent: return f.frequentA + " UND " + f.frequentB;
    case TPeerKind::FrequentAndRare: return f.frequentA + " UND " + f.rare;
    case TPeerKind::FrequentAndScarce: return f.frequentA + " UND " + scarce;
    case TPeerKind::FrequentOrFrequent: return f.frequentA + " ODER " + f.frequentB;
    case TPeerKind::FrequentNotFrequent: return f.frequentA + " NICHT " + f.frequentB;
    case TPeerKind::RareNotFrequent: return f.rare + " NICHT " + f.frequentA;
    case TPeerKind::ScarceNotFrequent: return scarce + " NICHT " + f.frequentA;
    case TPeerKind::Prefix2: return f.prefix2 + "*";
    case TPeerKind::Prefix3: return f.prefix3 + "*";
    case TPeerKind::Prefix3Second: return f.prefix3Second + "*";
    case TPeerKind::Prefix4: return f.prefix4 + "*";
    case TPeerKind::PrefixFewKeys: return f.farApart + "*";
    case TPeerKind::FrequentNotRare: return f.frequentA + " NICHT " + f.rare;
    case TPeerKind::NearFrequent: return f.frequentA + " NAHE " + f.frequentB;
    case TPeerKind::ExactFrequent: return f.frequentA + " EXAKT " + f.frequentB;
    case TPeerKind::NearFrequentRare: return f.frequentA + " NAHE " + f.rare;
    case TPeerKind::ExactFrequentRare: return f.frequentA + " EXAKT " + f.rare;
  }
  return {};
}

// NAHE lets up to SEARCHNAHEWORDCOUNT (5) words stand between the two, in their order:
// Xapian's ordered window of 7 positions. EXAKT: side by side.
constexpr Xapian::termcount kNearWindow = 7;

Xapian::Query Phrase(const std::string& first, const std::string& second, Xapian::termcount window) {
  const Xapian::Query terms[] = {Xapian::Query(first), Xapian::Query(second)};
  return Xapian::Query(Xapian::Query::OP_PHRASE, std::begin(terms), std::end(terms), window);
}

Xapian::Query PeerQuery(const TPeerFixture& f, TPeerKind kind) {
  using Q = Xapian::Query;
  const Q scarce("XT" + f.scarce);
  switch (kind) {
    case TPeerKind::Frequent: return Q(f.frequentA);
    case TPeerKind::Rare: return Q(f.rare);
    case TPeerKind::Scarce: return scarce;
    case TPeerKind::FrequentAndFrequent: return Q(Q::OP_AND, Q(f.frequentA), Q(f.frequentB));
    case TPeerKind::FrequentAndRare: return Q(Q::OP_AND, Q(f.frequentA), Q(f.rare));
    case TPeerKind::FrequentAndScarce: return Q(Q::OP_AND, Q(f.frequentA), scarce);
    case TPeerKind::FrequentOrFrequent: return Q(Q::OP_OR, Q(f.frequentA), Q(f.frequentB));
    case TPeerKind::FrequentNotFrequent: return Q(Q::OP_AND_NOT, Q(f.frequentA), Q(f.frequentB));
    case TPeerKind::RareNotFrequent: return Q(Q::OP_AND_NOT, Q(f.rare), Q(f.frequentA));
    case TPeerKind::ScarceNotFrequent: return Q(Q::OP_AND_NOT, scarce, Q(f.frequentA));
    case TPeerKind::Prefix2: return Q(Q::OP_WILDCARD, f.prefix2);
    case TPeerKind::Prefix3: return Q(Q::OP_WILDCARD, f.prefix3);
    case TPeerKind::Prefix3Second: return Q(Q::OP_WILDCARD, f.prefix3Second);
    case TPeerKind::Prefix4: return Q(Q::OP_WILDCARD, f.prefix4);
    case TPeerKind::PrefixFewKeys: return Q(Q::OP_WILDCARD, f.farApart);
    case TPeerKind::FrequentNotRare: return Q(Q::OP_AND_NOT, Q(f.frequentA), Q(f.rare));
    case TPeerKind::NearFrequent: return Phrase(f.frequentA, f.frequentB, kNearWindow);
    case TPeerKind::ExactFrequent: return Phrase(f.frequentA, f.frequentB, 2);
    case TPeerKind::NearFrequentRare: return Phrase(f.frequentA, f.rare, kNearWindow);
    case TPeerKind::ExactFrequentRare: return Phrase(f.frequentA, f.rare, 2);
  }
  return {};
}

// Medians of CPU time: run with --benchmark_repetitions (scripts/run-bench --repetitions).
void PeerSizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

void PeerCounters(benchmark::State& state, const TPeerFixture& f) {
  state.counters["scarce_docs"] = static_cast<double>(f.scarceDocuments);
  state.counters["prefix3_keys"] = static_cast<double>(f.prefix3Keys);
  state.counters["prefix3second_keys"] = static_cast<double>(f.prefix3SecondKeys);
  state.counters["fewkeys_keys"] = static_cast<double>(f.farApartKeys);
}

// The search box's path.
void Ours(benchmark::State& state, TPeerKind kind) {
  const int documents = static_cast<int>(state.range(0));
  TPeerFixture& peer = PeerFixture(documents);
  TQueryFixture& f = Fixture(documents);
  const std::string query = PeerQueryText(peer, kind);
  std::unique_ptr<TStringList> result = f.set->Search(query, false, true, false);
  for (auto _ : state) {
    result = f.set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = result ? result->Count() : 0;
  PeerCounters(state, peer);
  state.SetLabel(query);
}

// Every match, in document order, without ranking, each iteration; the hits counted.
void TimeMatches(benchmark::State& state, Xapian::Database& database, const Xapian::Query& query) {
  Xapian::Enquire enquire(database);
  enquire.set_query(query);
  enquire.set_weighting_scheme(Xapian::BoolWeight());
  enquire.set_docid_order(Xapian::Enquire::ASCENDING);
  std::vector<Xapian::docid> ids;
  for (auto _ : state) {
    Xapian::MSet matches = enquire.get_mset(0, database.get_doccount());
    ids.clear();
    ids.reserve(matches.size());
    for (auto it = matches.begin(); it != matches.end(); ++it) ids.push_back(*it);
    benchmark::DoNotOptimize(ids);
  }
  state.counters["hits"] = static_cast<double>(ids.size());
}

void Peer(benchmark::State& state, TPeerKind kind) {
  TPeerFixture& f = PeerFixture(static_cast<int>(state.range(0)));
  TimeMatches(state, Positional(kind) ? f.PositionDatabase() : f.Database(), PeerQuery(f, kind));
  PeerCounters(state, f);
  state.SetLabel(PeerQueryText(f, kind));
}

#define QUILL_PEER_CASES(Kind)                                                    \
  void BM_Ours##Kind(benchmark::State& state) { Ours(state, TPeerKind::Kind); }   \
  BENCHMARK(BM_Ours##Kind)->Apply(PeerSizes);                                     \
  void BM_Xapian##Kind(benchmark::State& state) { Peer(state, TPeerKind::Kind); } \
  BENCHMARK(BM_Xapian##Kind)->Apply(PeerSizes);

QUILL_PEER_CASES(Frequent)
QUILL_PEER_CASES(Rare)
QUILL_PEER_CASES(Scarce)
QUILL_PEER_CASES(FrequentAndFrequent)
QUILL_PEER_CASES(FrequentAndRare)
QUILL_PEER_CASES(FrequentAndScarce)
QUILL_PEER_CASES(FrequentOrFrequent)
QUILL_PEER_CASES(FrequentNotFrequent)
QUILL_PEER_CASES(RareNotFrequent)
QUILL_PEER_CASES(ScarceNotFrequent)
QUILL_PEER_CASES(Prefix2)
QUILL_PEER_CASES(Prefix3)
QUILL_PEER_CASES(Prefix3Second)
QUILL_PEER_CASES(Prefix4)
QUILL_PEER_CASES(PrefixFewKeys)
QUILL_PEER_CASES(FrequentNotRare)
QUILL_PEER_CASES(NearFrequent)
QUILL_PEER_CASES(ExactFrequent)
QUILL_PEER_CASES(NearFrequentRare)
QUILL_PEER_CASES(ExactFrequentRare)

// A phrase of two frequent words after other NAHE and EXAKT searches (A NAHE B, C NAHE D,
// A EXAKT B, then E EXAKT C) whose words' places filled the room kept for places: from its
// first run on its places take the room of theirs, so its repeats (timed) read only its
// places, as they do when it runs alone in its book set (the "Alone" cases). Each case opens
// a book set of its own; the searches before the timed ones are untimed. Peer: Xapian's
// phrase, the same in both pairs.
constexpr size_t kAfterA = kFrequentA, kAfterB = kFrequentB, kAfterC = 0, kAfterD = 1, kAfterE = 4;

void PhraseAfterOthers(benchmark::State& state, bool others) {
  const int documents = static_cast<int>(state.range(0));
  Fixture(documents);  // the rule files
  const std::vector<std::string> vocabulary = publisher::TCorpusGenerator(bench::CorpusOptions(documents)).Vocabulary();
  const std::string &a = vocabulary[kAfterA], &b = vocabulary[kAfterB], &c = vocabulary[kAfterC],
                    &d = vocabulary[kAfterD], &e = vocabulary[kAfterE];
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
  TBookSet set(folder);
  set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
  if (others)
    for (const std::string& before : {a + " NAHE " + b, c + " NAHE " + d, a + " EXAKT " + b}) {
      std::unique_ptr<TStringList> hits = set.Search(before, false, true, false);
      benchmark::DoNotOptimize(hits);
    }
  const std::string query = e + " EXAKT " + c;
  std::unique_ptr<TStringList> result = set.Search(query, false, true, false);
  for (auto _ : state) {
    result = set.Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = result ? result->Count() : 0;
  state.SetLabel(query);
}

void PeerPhraseAfterOthers(benchmark::State& state) {
  TPeerFixture& f = PeerFixture(static_cast<int>(state.range(0)));
  const std::vector<std::string> vocabulary =
      publisher::TCorpusGenerator(bench::CorpusOptions(f.documents)).Vocabulary();
  TimeMatches(state, f.PositionDatabase(), Phrase(vocabulary[kAfterE], vocabulary[kAfterC], 2));
  state.SetLabel(vocabulary[kAfterE] + " EXAKT " + vocabulary[kAfterC]);
}

void BM_OursPhraseAfterOthers(benchmark::State& state) { PhraseAfterOthers(state, true); }
BENCHMARK(BM_OursPhraseAfterOthers)->Apply(PeerSizes);
void BM_XapianPhraseAfterOthers(benchmark::State& state) { PeerPhraseAfterOthers(state); }
BENCHMARK(BM_XapianPhraseAfterOthers)->Apply(PeerSizes);
void BM_OursPhraseAlone(benchmark::State& state) { PhraseAfterOthers(state, false); }
BENCHMARK(BM_OursPhraseAlone)->Apply(PeerSizes);
void BM_XapianPhraseAlone(benchmark::State& state) { PeerPhraseAfterOthers(state); }
BENCHMARK(BM_XapianPhraseAlone)->Apply(PeerSizes);

// Opening the book set as the reader does before its first search: the book added, its
// structure database and indexes ready. Peer: opening the Xapian database.
void BM_OursOpen(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  Fixture(documents);  // the rule files
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
  for (auto _ : state) {
    TBookSet set(folder);
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_OursOpen)->Apply(PeerSizes);

void BM_XapianOpen(benchmark::State& state) {
  TPeerFixture& f = PeerFixture(static_cast<int>(state.range(0)));
  const std::string folder = bench::CorpusFolder(f.documents) + "xapian-titles";
  f.Database();  // built if missing
  f.PositionDatabase();
  for (auto _ : state) {
    Xapian::Database database(folder);
    benchmark::DoNotOptimize(database.get_doccount());
  }
}
BENCHMARK(BM_XapianOpen)->Apply(PeerSizes);

// The first query of a book set just opened, as in a fresh process: nothing the book set
// keeps between searches is there yet (the files are in the page cache). Its repeats are
// BM_Ours<kind> of the same run.
void TimeFirstQuery(benchmark::State& state, const std::string& folder, const std::string& query) {
  std::unique_ptr<TStringList> result;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<TBookSet>(folder);
    set->AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    state.ResumeTiming();
    result = set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.counters["hits"] = result ? result->Count() : 0;
  state.SetLabel(query);
}

void FirstQuery(benchmark::State& state, TPeerKind kind) {
  const int documents = static_cast<int>(state.range(0));
  TPeerFixture& peer = PeerFixture(documents);
  Fixture(documents);
  TimeFirstQuery(state, plat::FromNativePath(bench::CorpusFolder(documents)), PeerQueryText(peer, kind));
}

// A fixed count: each iteration also opens the book set untimed, which takes many times the
// query's own time, so running to a minimum timed total took minutes.
#define QUILL_FIRST_QUERY_CASE(Kind)                                                            \
  void BM_OursFirstQuery##Kind(benchmark::State& state) { FirstQuery(state, TPeerKind::Kind); } \
  BENCHMARK(BM_OursFirstQuery##Kind)->Apply(PeerSizes)->Iterations(300);

QUILL_FIRST_QUERY_CASE(Frequent)
QUILL_FIRST_QUERY_CASE(FrequentAndScarce)
QUILL_FIRST_QUERY_CASE(Prefix3)

// NAHE and EXAKT in a book set just opened: the first search reads each candidate's text from
// the book, keeps it and finds the sought words' places in it; the second reads only the
// places, as later ones do (BM_Ours<kind> of the same run). Each iteration times the first
// search; the second's thread CPU time is the counter second_ms.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void FirstSearches(benchmark::State& state, TPeerKind kind) {
  const int documents = static_cast<int>(state.range(0));
  TPeerFixture& peer = PeerFixture(documents);
  Fixture(documents);
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
  const std::string query = PeerQueryText(peer, kind);
  double second = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<TBookSet>(folder);
    set->AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    state.ResumeTiming();
    benchmark::DoNotOptimize(set->Search(query, false, true, false));
    state.PauseTiming();
    const double started = ThreadSeconds();
    benchmark::DoNotOptimize(set->Search(query, false, true, false));
    second += ThreadSeconds() - started;
    set.reset();
    state.ResumeTiming();
  }
  state.counters["second_ms"] = 1e3 * second / static_cast<double>(state.iterations());
  state.SetLabel(query);
}

void BM_OursFirstSearchesNearFrequent(benchmark::State& state) { FirstSearches(state, TPeerKind::NearFrequent); }
BENCHMARK(BM_OursFirstSearchesNearFrequent)->Apply(PeerSizes)->Iterations(2);
void BM_OursFirstSearchesExactFrequent(benchmark::State& state) { FirstSearches(state, TPeerKind::ExactFrequent); }
BENCHMARK(BM_OursFirstSearchesExactFrequent)->Apply(PeerSizes)->Iterations(2);

// Searches taken in turn, as a reader goes back and forth between a few: A NAHE B, A EXAKT B,
// C NAHE D, whose word places do not fit together in the room a fixed 128 MB budget gives
// them. The book set takes the budget the program takes on this machine (the "FixedBudget"
// case the fixed one, to show what the replacement keeps alone). The first round, which
// reads the texts, is untimed; each iteration is one round, and the counters are each
// search's slowest repeat, in seconds of thread CPU time (first_s, second_s, third_s).
std::vector<std::string> TurnQueries(const std::vector<std::string>& vocabulary) {
  const std::string &a = vocabulary[kAfterA], &b = vocabulary[kAfterB], &c = vocabulary[kAfterC],
                    &d = vocabulary[kAfterD];
  return {a + " NAHE " + b, a + " EXAKT " + b, c + " NAHE " + d};
}

void TimeTurns(benchmark::State& state, const std::vector<std::string>& labels, const std::function<void(size_t)>& run) {
  for (size_t i = 0; i < labels.size(); ++i) run(i);
  std::vector<double> slowest(labels.size(), 0);
  for (auto _ : state)
    for (size_t i = 0; i < labels.size(); ++i) {
      const double started = ThreadSeconds();
      run(i);
      slowest[i] = std::max(slowest[i], ThreadSeconds() - started);
    }
  const char* names[] = {"first_s", "second_s", "third_s"};
  for (size_t i = 0; i < labels.size() && i < 3; ++i) state.counters[names[i]] = slowest[i];
  std::string label;
  for (const std::string& query : labels) label += (label.empty() ? "" : ", ") + query;
  state.SetLabel(label);
}

void SearchesInTurn(benchmark::State& state, bool machineBudget) {
  const int documents = static_cast<int>(state.range(0));
  Fixture(documents);  // the rule files
  const std::vector<std::string> queries =
      TurnQueries(publisher::TCorpusGenerator(bench::CorpusOptions(documents)).Vocabulary());
  plat::MemoryStatus memory;
  plat::QueryMemoryStatus(memory);
  const size_t budget = machineBudget ? TBookSet::KeptTextBudget(memory.totalPhys) : TBookSet::kKeptTextBytes;
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents));
  TBookSet set(folder, budget);
  set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
  TimeTurns(state, queries, [&](size_t i) { benchmark::DoNotOptimize(set.Search(queries[i], false, true, false)); });
  state.counters["budget_MB"] = static_cast<double>(budget >> 20);
}

void BM_OursSearchesInTurn(benchmark::State& state) { SearchesInTurn(state, true); }
BENCHMARK(BM_OursSearchesInTurn)->Apply(PeerSizes)->Iterations(3);
void BM_OursSearchesInTurnFixedBudget(benchmark::State& state) { SearchesInTurn(state, false); }
BENCHMARK(BM_OursSearchesInTurnFixedBudget)->Apply(PeerSizes)->Iterations(3);

void BM_XapianSearchesInTurn(benchmark::State& state) {
  TPeerFixture& f = PeerFixture(static_cast<int>(state.range(0)));
  const std::vector<std::string> vocabulary =
      publisher::TCorpusGenerator(bench::CorpusOptions(f.documents)).Vocabulary();
  const Xapian::Query queries[] = {Phrase(vocabulary[kAfterA], vocabulary[kAfterB], kNearWindow),
                                   Phrase(vocabulary[kAfterA], vocabulary[kAfterB], 2),
                                   Phrase(vocabulary[kAfterC], vocabulary[kAfterD], kNearWindow)};
  Xapian::Database& database = f.PositionDatabase();
  TimeTurns(state, TurnQueries(vocabulary), [&](size_t i) {
    Xapian::Enquire enquire(database);
    enquire.set_query(queries[i]);
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    Xapian::MSet matches = enquire.get_mset(0, database.get_doccount());
    std::vector<Xapian::docid> ids;
    for (auto it = matches.begin(); it != matches.end(); ++it) ids.push_back(*it);
    benchmark::DoNotOptimize(ids);
  });
}
BENCHMARK(BM_XapianSearchesInTurn)->Apply(PeerSizes)->Iterations(3);

// The bound the index format sets: a posting list can only be read from its start, so each
// term is searched alone, its lists read and decoded whole; nothing is combined and no text
// list is made.
void DecodeBound(benchmark::State& state, TPeerKind kind) {
  TPeerFixture& peer = PeerFixture(static_cast<int>(state.range(0)));
  TQueryFixture& f = Fixture(static_cast<int>(state.range(0)));
  std::vector<std::string> terms;
  switch (kind) {
    case TPeerKind::Frequent: terms = {peer.frequentA}; break;
    case TPeerKind::Rare: terms = {peer.rare}; break;
    case TPeerKind::Scarce: terms = {}; break;
    case TPeerKind::FrequentAndFrequent:
    case TPeerKind::FrequentOrFrequent:
    case TPeerKind::FrequentNotFrequent: terms = {peer.frequentA, peer.frequentB}; break;
    case TPeerKind::FrequentAndRare:
    case TPeerKind::RareNotFrequent: terms = {peer.frequentA, peer.rare}; break;
    case TPeerKind::Prefix2: terms = {peer.prefix2 + "*"}; break;
    case TPeerKind::Prefix4: terms = {peer.prefix4 + "*"}; break;
    case TPeerKind::Prefix3: terms = {peer.prefix3 + "*"}; break;
    case TPeerKind::Prefix3Second: terms = {peer.prefix3Second + "*"}; break;
    case TPeerKind::PrefixFewKeys: terms = {peer.farApart + "*"}; break;
    case TPeerKind::FrequentAndScarce:
    case TPeerKind::ScarceNotFrequent: terms = {peer.frequentA}; break;
    case TPeerKind::NearFrequent:
    case TPeerKind::ExactFrequent: terms = {peer.frequentA, peer.frequentB}; break;
    case TPeerKind::FrequentNotRare:
    case TPeerKind::NearFrequentRare:
    case TPeerKind::ExactFrequentRare: terms = {peer.frequentA, peer.rare}; break;
  }
  std::vector<std::string> encoded;
  for (const std::string& term : terms) encoded.push_back(EncodeEntities(term));
  f.search->FCollectHitWords = false;
  if (!f.search->SelectIndex("qlidx")) throw std::runtime_error("corpus without its full-text index");
  std::vector<std::string> lines;
  for (const std::string& term : encoded)
    for (std::string& line : f.search->FindKey(term)) lines.push_back(std::move(line));
  // A lookup may meet a line twice; the search reads it once.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  f.search->ReleaseIndex();
  // The term searches note hit words, which are no part of the fixture.
  const std::string hitWords = f.search->FHitWords;
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const std::string& term : encoded) hits += f.search->SearchTerm("qlidx", term, nullptr, nullptr).Count();
    benchmark::DoNotOptimize(hits);
  }
  f.search->FHitWords = hitWords;
  f.search->FCollectHitWords = true;
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["lines"] = static_cast<double>(lines.size());
}

#define QUILL_BOUND_CASE(Kind)                                                                \
  void BM_DecodeBound##Kind(benchmark::State& state) { DecodeBound(state, TPeerKind::Kind); } \
  BENCHMARK(BM_DecodeBound##Kind)->Apply(PeerSizes);

QUILL_BOUND_CASE(Frequent)
QUILL_BOUND_CASE(Rare)
QUILL_BOUND_CASE(FrequentAndFrequent)
QUILL_BOUND_CASE(FrequentAndRare)
QUILL_BOUND_CASE(FrequentOrFrequent)
QUILL_BOUND_CASE(FrequentNotFrequent)
QUILL_BOUND_CASE(RareNotFrequent)
QUILL_BOUND_CASE(Prefix2)
QUILL_BOUND_CASE(Prefix4)

// --- Terms over thousands of keys -------------------------------------------------------

// A book whose word index holds a family of keys sharing the prefix "ka" (1,500, 3,000 or
// 6,000 of them) besides a few keys before it, each key listing 25 of 150,000 documents: a
// prefix "ka*" and a range ">ka" join every line of the family, so their cost must grow
// with the keys, not with their square. Peer: Xapian's wildcard "ka" on the same terms.
// A value list repeating the prefix item: each distinct item is looked up once.
constexpr int kKeyDocuments = 150000;
constexpr int kPostingsPerKey = 25;

std::string FamilyKey(const std::string& prefix, int number) {
  std::string key = prefix;
  for (int place = 0, n = number; place < 3; ++place, n /= 26) key += static_cast<char>('a' + n % 26);
  return key;
}

struct TKeysFixture {
  TTools tools;
  std::unique_ptr<TBookSet> set;
  std::unique_ptr<Xapian::Database> database;
  int family = 0;

  explicit TKeysFixture(int keys) : family(keys) {
    const std::string folder = plat::PrivateTempFolder() + "keys" + std::to_string(keys) + "/";
    publisher::TRandom random(static_cast<uint64_t>(keys));
    publisher::TSearchIndexModel index;
    index.name = "qlidx";
    std::vector<std::vector<int32_t>> documents;  // terms by document, as key numbers
    auto addKey = [&](const std::string& key) {
      publisher::TSearchKey line{key, "", false, {}};
      std::vector<int32_t> ids;
      for (int i = 0; i < kPostingsPerKey; ++i)
        ids.push_back(static_cast<int32_t>(random.Below(static_cast<uint64_t>(kKeyDocuments))) + 1);
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      for (int32_t id : ids) line.postings.push_back({id, 0});
      index.keys.push_back(std::move(line));
    };
    for (int number = 0; number < 100; ++number) addKey(FamilyKey("ba", number));
    for (int number = 0; number < keys; ++number) addKey(FamilyKey("ka", number));
    if (!plat::FileExists(folder + "mainbook/mainbook/mainbook.cfg")) {
      publisher::TPublicationModel model;
      publisher::TBookModel book = publisher::SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook");
      book.searchIndexes.push_back(index);
      model.books.push_back(std::move(book));
      std::string error;
      if (!publisher::WritePublication(model, folder, &error)) throw std::runtime_error(error);
      Xapian::WritableDatabase writable(folder + "xapian", Xapian::DB_CREATE_OR_OVERWRITE);
      std::map<int32_t, Xapian::Document> byId;
      for (const publisher::TSearchKey& line : index.keys)
        for (const publisher::TSearchPosting& posting : line.postings) byId[posting.siteId].add_boolean_term(line.key);
      for (auto& [id, document] : byId) writable.replace_document(static_cast<Xapian::docid>(id), document);
      writable.commit();
    }
    database = std::make_unique<Xapian::Database>(folder + "xapian");
    tools.FProgramDir = plat::FromNativePath(folder);
    set = std::make_unique<TBookSet>(tools.FProgramDir);
    set->AddBook(tools.FProgramDir + "mainbook\\mainbook", "mainbook/mainbook");
  }
};

TKeysFixture& KeysFixture(int keys) {
  static std::map<int, std::unique_ptr<TKeysFixture>> fixtures;
  auto& fixture = fixtures[keys];
  if (!fixture) fixture = std::make_unique<TKeysFixture>(keys);
  return *fixture;
}

void KeyCounts(benchmark::internal::Benchmark* b) { b->Arg(1500)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond); }

// The search box's path over the keys fixture.
void SearchKeys(benchmark::State& state, const std::string& query) {
  TKeysFixture& f = KeysFixture(static_cast<int>(state.range(0)));
  TTools* saved = GlobalTools;
  GlobalTools = &f.tools;
  std::unique_ptr<TStringList> result = f.set->Search(query, false, true, false);
  for (auto _ : state) {
    result = f.set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  GlobalTools = saved;
  state.counters["hits"] = result ? result->Count() : 0;
  state.counters["keys"] = f.family;
  state.SetLabel(query.size() > 40 ? query.substr(0, 40) + "..." : query);
}

void BM_OursManyKeysPrefix(benchmark::State& state) { SearchKeys(state, "ka*"); }
BENCHMARK(BM_OursManyKeysPrefix)->Apply(KeyCounts);
void BM_OursManyKeysRange(benchmark::State& state) { SearchKeys(state, ">ka"); }
BENCHMARK(BM_OursManyKeysRange)->Apply(KeyCounts);

// One prefix item repeated: the same hits as the item alone, at its cost.
void BM_ValueListRepeatedItem(benchmark::State& state) {
  std::string query = "[ka*";
  for (int64_t i = 1; i < state.range(1); ++i) query += ",ka*";
  query += "]";
  SearchKeys(state, query);
  state.counters["items"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_ValueListRepeatedItem)
    ->Args({1500, 1})
    ->Args({1500, 100})
    ->Args({1500, 400})
    ->Unit(benchmark::kMillisecond);

void XapianKeys(benchmark::State& state) {
  TKeysFixture& f = KeysFixture(static_cast<int>(state.range(0)));
  Xapian::Enquire enquire(*f.database);
  enquire.set_query(Xapian::Query(Xapian::Query::OP_WILDCARD, "ka"));
  enquire.set_weighting_scheme(Xapian::BoolWeight());
  enquire.set_docid_order(Xapian::Enquire::ASCENDING);
  std::vector<Xapian::docid> ids;
  for (auto _ : state) {
    Xapian::MSet matches = enquire.get_mset(0, f.database->get_doccount());
    ids.clear();
    ids.reserve(matches.size());
    for (auto it = matches.begin(); it != matches.end(); ++it) ids.push_back(*it);
    benchmark::DoNotOptimize(ids);
  }
  state.counters["hits"] = static_cast<double>(ids.size());
  state.counters["keys"] = f.family;
  state.SetLabel("ka*");
}
// The peer of both: the range ">ka" holds the same keys as the prefix.
void BM_XapianManyKeysPrefix(benchmark::State& state) { XapianKeys(state); }
BENCHMARK(BM_XapianManyKeysPrefix)->Apply(KeyCounts);
void BM_XapianManyKeysRange(benchmark::State& state) { XapianKeys(state); }
BENCHMARK(BM_XapianManyKeysRange)->Apply(KeyCounts);

// --- A search alone in its process -------------------------------------------------------

// Minor page faults of the calling thread so far.
double ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// The book set opened with its rule files and nothing searched: the process runs no query
// but the case's own, so no earlier search has left the allocator memory to reuse.
struct TBareFixture {
  TTools tools;
  std::unique_ptr<TBookSet> set;
  std::vector<std::string> vocabulary;
  int documents;
  int words;

  TBareFixture(int count, int vocabularySize) : documents(count), words(vocabularySize) {
    const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents, words));
    tools.FProgramDir = folder;
    LoadTextRules(tools);
    GlobalTools = &tools;
    set = std::make_unique<TBookSet>(folder);
    set->AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    vocabulary = publisher::TCorpusGenerator(bench::CorpusOptions(documents, words)).Vocabulary();
  }
  // Xapian's database of the documents' words; built when missing.
  std::unique_ptr<Xapian::Database> Database() const {
    return std::make_unique<Xapian::Database>(bench::XapianWordsFolder(documents, words));
  }
};

TBareFixture& BareFixture(int documents, int vocabulary = bench::kCorpusVocabulary) {
  static std::map<std::pair<int, int>, std::unique_ptr<TBareFixture>> fixtures;
  auto& fixture = fixtures[{documents, vocabulary}];
  if (!fixture) fixture = std::make_unique<TBareFixture>(documents, vocabulary);
  GlobalTools = &fixture->tools;
  return *fixture;
}

enum class TAloneKind { Frequent, FrequentOrFrequent };

std::string AloneQueryText(const TBareFixture& f, TAloneKind kind) {
  const std::string& a = f.vocabulary[kFrequentA];
  return kind == TAloneKind::Frequent ? a : a + " ODER " + f.vocabulary[kFrequentB];
}

// The same query again and again, the first search of the process untimed.
void OursAlone(benchmark::State& state, TAloneKind kind) {
  TBareFixture& f = BareFixture(static_cast<int>(state.range(0)));
  const std::string query = AloneQueryText(f, kind);
  std::unique_ptr<TStringList> result = f.set->Search(query, false, true, false);
  const double faults = ThreadFaults();
  for (auto _ : state) {
    result = f.set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  state.counters["faults"] = (ThreadFaults() - faults) / static_cast<double>(state.iterations());
  state.counters["hits"] = result ? result->Count() : 0;
  state.SetLabel(query);
}

void XapianAlone(benchmark::State& state, TAloneKind kind) {
  const int documents = static_cast<int>(state.range(0));
  const std::vector<std::string> vocabulary = publisher::TCorpusGenerator(bench::CorpusOptions(documents)).Vocabulary();
  const std::string folder = bench::CorpusFolder(documents) + "xapian-titles";
  if (!plat::DirectoryExists(folder)) PeerFixture(documents).Database();
  Xapian::Database database(folder);
  using Q = Xapian::Query;
  const Q query = kind == TAloneKind::Frequent ? Q(vocabulary[kFrequentA])
                                               : Q(Q::OP_OR, Q(vocabulary[kFrequentA]), Q(vocabulary[kFrequentB]));
  Xapian::Enquire enquire(database);
  enquire.set_query(query);
  enquire.set_weighting_scheme(Xapian::BoolWeight());
  enquire.set_docid_order(Xapian::Enquire::ASCENDING);
  std::vector<Xapian::docid> ids;
  const double faults = ThreadFaults();
  for (auto _ : state) {
    Xapian::MSet matches = enquire.get_mset(0, database.get_doccount());
    ids.clear();
    ids.reserve(matches.size());
    for (auto it = matches.begin(); it != matches.end(); ++it) ids.push_back(*it);
    benchmark::DoNotOptimize(ids);
  }
  state.counters["faults"] = (ThreadFaults() - faults) / static_cast<double>(state.iterations());
  state.counters["hits"] = static_cast<double>(ids.size());
}

void BM_OursFrequentAlone(benchmark::State& state) { OursAlone(state, TAloneKind::Frequent); }
BENCHMARK(BM_OursFrequentAlone)->Apply(PeerSizes);
void BM_XapianFrequentAlone(benchmark::State& state) { XapianAlone(state, TAloneKind::Frequent); }
BENCHMARK(BM_XapianFrequentAlone)->Apply(PeerSizes);
void BM_OursFrequentOrFrequentAlone(benchmark::State& state) { OursAlone(state, TAloneKind::FrequentOrFrequent); }
BENCHMARK(BM_OursFrequentOrFrequentAlone)->Apply(PeerSizes);
void BM_XapianFrequentOrFrequentAlone(benchmark::State& state) { XapianAlone(state, TAloneKind::FrequentOrFrequent); }
BENCHMARK(BM_XapianFrequentOrFrequentAlone)->Apply(PeerSizes);

// --- A book of 100,000 words ------------------------------------------------------------

// The corpora of a vocabulary of 100,000 words: the word index of 100,000 documents holds
// about as many keys. Opening the book set and its first query against the repeats.
constexpr int kWideVocabulary = 100000;

size_t IndexKeys(const TBareFixture& f) {
  std::ifstream file(bench::CorpusFolder(f.documents, f.words) + "mainbook/mainbook/QLB_mainbook_qlidx.idx");
  return static_cast<size_t>(
      std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

void BM_OursOpenWideVocabulary(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  TBareFixture& f = BareFixture(documents, kWideVocabulary);
  const std::string folder = plat::FromNativePath(bench::CorpusFolder(documents, kWideVocabulary));
  for (auto _ : state) {
    TBookSet set(folder);
    set.AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    benchmark::DoNotOptimize(set);
  }
  state.counters["keys"] = static_cast<double>(IndexKeys(f));
}
BENCHMARK(BM_OursOpenWideVocabulary)->Apply(PeerSizes);

void BM_XapianOpenWideVocabulary(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::string folder = bench::XapianWordsFolder(documents, kWideVocabulary);
  for (auto _ : state) {
    Xapian::Database database(folder);
    benchmark::DoNotOptimize(database.get_doccount());
  }
}
BENCHMARK(BM_XapianOpenWideVocabulary)->Apply(PeerSizes);

enum class TWideKind { Frequent, Rare, Prefix4 };

std::string WideQueryText(const TBareFixture& f, TWideKind kind) {
  switch (kind) {
    case TWideKind::Frequent: return EncodeEntities(f.vocabulary[kFrequentA]);
    case TWideKind::Rare: return EncodeEntities(f.vocabulary[kRare]);
    case TWideKind::Prefix4: return EncodeEntities(f.vocabulary[kPrefix4Rank].substr(0, 4)) + "*";
  }
  return {};
}

// Repeats in a book set that has searched before.
void OursWide(benchmark::State& state, TWideKind kind) {
  TBareFixture& f = BareFixture(static_cast<int>(state.range(0)), kWideVocabulary);
  const std::string query = WideQueryText(f, kind);
  std::unique_ptr<TStringList> result = f.set->Search(query, false, true, false);
  for (auto _ : state) {
    result = f.set->Search(query, false, true, false);
    benchmark::DoNotOptimize(result);
  }
  state.counters["hits"] = result ? result->Count() : 0;
  state.SetLabel(query);
}

// The first query of a book set just opened (opened untimed).
void OursWideFirst(benchmark::State& state, TWideKind kind) {
  const int documents = static_cast<int>(state.range(0));
  TBareFixture& f = BareFixture(documents, kWideVocabulary);
  TimeFirstQuery(state, plat::FromNativePath(bench::CorpusFolder(documents, kWideVocabulary)),
                 WideQueryText(f, kind));
}

#define QUILL_WIDE_CASES(Kind)                                                                          \
  void BM_OursWideVocabulary##Kind(benchmark::State& state) { OursWide(state, TWideKind::Kind); }       \
  BENCHMARK(BM_OursWideVocabulary##Kind)->Apply(PeerSizes);                                             \
  void BM_OursFirstQueryWideVocabulary##Kind(benchmark::State& state) { OursWideFirst(state, TWideKind::Kind); } \
  BENCHMARK(BM_OursFirstQueryWideVocabulary##Kind)->Apply(PeerSizes)->Iterations(100);

QUILL_WIDE_CASES(Frequent)
QUILL_WIDE_CASES(Rare)
QUILL_WIDE_CASES(Prefix4)

}  // namespace
