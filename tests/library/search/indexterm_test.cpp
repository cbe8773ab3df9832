// One term searched in one index of a book.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;

TSearchIndexModel Index(const std::string& name, std::vector<TSearchKey> keys, bool reversed = false) {
  TSearchIndexModel index;
  index.name = name;
  index.keys = std::move(keys);
  index.reversed = reversed;
  return index;
}

// An index and its reversed form.
void AddIndexPair(TBookModel& book, const std::string& name, const std::string& reversedName,
                  const std::vector<TSearchKey>& keys, TIndexKeyOrder order = TIndexKeyOrder::Ansi) {
  book.searchIndexes.push_back(Index(name, keys));
  book.searchIndexes.push_back(Index(reversedName, keys, true));
  book.searchIndexes[book.searchIndexes.size() - 2].order = order;
  book.searchIndexes.back().order = order;
}

const std::vector<TSearchKey> kWords = {
    {"garten", "", false, {{1, 0}, {2, 5}}}, {"gartenhaus", "", false, {{3, 0}}},
    {"haus", "", false, {{4, 2}, {5, 1}}},   {"hausbau", "", false, {{5, 7}, {6, 0}}},
    {"maus", "", false, {{7, 0}}},           {"baum", "", false, {{2, 3}}},
};
const std::vector<TSearchKey> kAuthors = {
    {"goethe", "", false, {{10, 0}}},
    {"schiller", "Anker", false, {{11, 4}, {12, 0}}},
    {"heine", "", false, {{13, 0}}},
};

struct Fixture {
  TPublicationModel model;
  std::string root;
  std::unique_ptr<TBookSet> set;

  explicit Fixture(const std::string& name, const std::string& bookConfig = "") {
    TBookModel book;
    book.folder = "mainbook";
    book.config = bookConfig;
    TDocumentModel document;
    document.name = "a.xml";
    document.content = HBArray{'a'};
    book.documents = {document};
    AddIndexPair(book, "qlidx", "rqlidx", kWords);
    AddIndexPair(book, "autor", "rautor", kAuthors);
    AddIndexPair(book, "stichwort", "rstichwort", kWords);
    book.searchIndexes.push_back(Index("schlag", kWords));
    TSearchIndexModel numbers =
        Index("zahl", {{"5", "", false, {{20, 0}}}, {"10", "", false, {{21, 0}}}, {"100", "", false, {{22, 0}}}});
    numbers.order = TIndexKeyOrder::Numeric;
    book.searchIndexes.push_back(numbers);
    model.books = {book};
    model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" +
                          FormatIndexConfig({{"1", "zahl", "Zahlen", {{"mainbook", "zahl", "2", "3"}}},
                                             {"2", "stichwort", "S", {{"mainbook", "stichwort", "3", "6"}}},
                                             {"3", "schlag", "W", {{"mainbook", "schlag", "3", "6"}}}});
    root = quilltest::SubFolder(name);
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    set = std::make_unique<TBookSet>(root);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
  TQLIndexSearch& Search() const { return *set->Book(0).IndexSearch; }
  std::string LineOf(const std::string& index, const std::string& key) const {
    for (const TSearchIndexModel& i : model.books[0].searchIndexes) {
      if (i.name != index) continue;
      for (const TIndexLine& line : BuildSearchIndex(i).lines)
        if (line.key == key) return FormatIndexLine(line);
    }
    return {};
  }
};

// "id:weight" per entry, in list order.
std::vector<std::string> Entries(const TStringList* list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < list->Count(); ++i)
    out.push_back((*list)[i] + ":" + std::to_string(static_cast<int64_t>(list->Objects(i))));
  return out;
}
std::multiset<std::string> EntrySet(const TStringList* list) {
  std::vector<std::string> e = Entries(list);
  return {e.begin(), e.end()};
}
using S = std::multiset<std::string>;

TEST(IndexTermSearch, WorkedExamples) {
  Fixture fix("examples");
  TQLIndexSearch& search = fix.Search();
  struct Case {
    const char* index;
    const char* term;
    S entries;
    const char* hitWords;
  };
  const Case cases[] = {
      {"qlidx", "haus", {"4:2", "5:1"}, "haus"},
      {"qlidx", "HAUS", {"4:2", "5:1"}, "haus"},
      // Both lines give id 5 with a weight: it occurs twice.
      {"qlidx", "haus*", {"4:2", "5:1", "5:7", "6:0"}, "haus*"},
      // A leading wildcard goes through the reversed index; the hit word reads forwards.
      {"qlidx", "*haus", {"3:0", "4:2", "5:1"}, "*haus"},
      // Wildcards at both ends: the prefix only.
      {"qlidx", "*haus*", {"4:2", "5:1", "5:7", "6:0"}, "haus*"},
      // The wildcard alone: every id; a weightless id already found is not repeated.
      {"qlidx", "*", {"2:3", "1:0", "2:5", "3:0", "4:2", "5:1", "5:7", "6:0", "7:0"}, "__QL7q7UNSCHARF__="},
      // The fuzzy word ends in haus, so haus itself is not added again.
      {"qlidx", "[haus,maus]", {"4:2", "5:1", "7:0"}, "__QL7q7UNSCHARF__=haus^maus"},
      {"qlidx", "[maus]", {"7:0"}, "__QL7q7UNSCHARF__=^maus"},
      {"qlidx", "fehlt", {}, ""},
      {"autor", "Goethe", {"10:0"}, "autor:goethe"},
      {"autor", "*ller", {"11:4", "12:0"}, "autor:*ller"},
      // An operator matches many keys under one hit term.
      {"autor", ">=heine", {"11:4", "12:0", "13:0"}, "autor:heine"},
      {"zahl", "<=10", {"20:0", "21:0"}, "zahl:10"},
      {"zahl", "10", {"21:0"}, "zahl:10"},
      // Configured as a word index: the reversed index is "r" + its name.
      {"stichwort", "*haus", {"3:0", "4:2", "5:1"}, "*haus"},
      // A word index without a reversed form is searched as written.
      {"schlag", "*haus", {"4:2", "5:1"}, "haus"},
      {"qlid", "x", {}, ""},
      {"nichtda", "haus", {}, ""},
  };
  for (const Case& c : cases) {
    search.FHitWords.clear();
    std::unique_ptr<TStringList> result = search.SearchIndex(c.index, c.term, nullptr);
    ASSERT_NE(result, nullptr) << c.term;
    EXPECT_EQ(EntrySet(result.get()), c.entries) << c.index << " " << c.term;
    std::vector<std::string> hits = SplitSkippingEmpty(search.FHitWords, '^');
    std::vector<std::string> expected = SplitSkippingEmpty(c.hitWords, '^');
    EXPECT_EQ(std::set<std::string>(hits.begin(), hits.end()), std::set<std::string>(expected.begin(), expected.end()))
        << c.index << " " << c.term << ": " << search.FHitWords;
  }
  EXPECT_EQ(search.SearchIndex("qlidx", "", nullptr), nullptr);
}

TEST(IndexTermSearch, RestrictionsAndNumberedRanges) {
  Fixture fix("restrict");
  TQLIndexSearch& search = fix.Search();
  TStringList only;
  only.SetSorted(true);
  for (const char* id : {"5", "6", "7"}) only.Add(id);
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "haus*", &only).get()), (S{"5:1", "5:7", "6:0"}));
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "maus", &only).get()), (S{"7:0"}));
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "baum", &only).get()), S{});
  // Entries with an anchor cannot be searched by id: no restriction.
  TStringList anchored;
  anchored.Add("5#a");
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "baum", &anchored).get()), (S{"2:3"}));

  // The first lines of the file, the first weighing most, in file order.
  std::unique_ptr<TStringList> range = search.SearchIndex("autor", "[#1]", nullptr);
  EXPECT_EQ(Entries(range.get()), (std::vector<std::string>{"10:2", "13:1"}));
  range = search.SearchIndex("autor", "[#1...#2]", nullptr);
  EXPECT_EQ(Entries(range.get()), (std::vector<std::string>{"13:3", "11:2", "12:1"}));
}

TEST(IndexTermSearch, IndexKeyReferences) {
  Fixture fix("references");
  TQLIndexSearch& search = fix.Search();
  const std::string line = fix.LineOf("autor", "schiller");
  ASSERT_EQ(line.substr(16), "schiller\tAnker");
  std::unique_ptr<TStringList> result = search.SearchIndex("autor", "#idxkey#" + line + "?q=1##", nullptr);
  EXPECT_EQ(Entries(result.get()),
            (std::vector<std::string>{"mainbook/mainbook/11#Anker?q=1:4", "mainbook/mainbook/12#Anker?q=1:0"}));
  // A single-id line names its id in the count field.
  result = search.SearchIndex("autor", "#idxkey#" + fix.LineOf("autor", "goethe") + "##", nullptr);
  EXPECT_EQ(Entries(result.get()), (std::vector<std::string>{"mainbook/mainbook/10:0"}));
  // With the file named in front of the line.
  result = search.ExpandPostings("ignored", "mainbook/mainbook\\QLB_mainbook_autor.idx$" + line, "autor");
  EXPECT_EQ(Entries(result.get()),
            (std::vector<std::string>{"mainbook/mainbook/11#Anker:4", "mainbook/mainbook/12#Anker:0"}));
  // On an ordinary index the reference's key is looked up as a term.
  result = search.SearchIndex("autor", ">#idxkey#" + line + "##", nullptr);
  EXPECT_EQ(EntrySet(result.get()), (S{"11:4", "12:0"}));
  // On a word index the reference is an ordinary term.
  EXPECT_EQ(search.SearchIndex("qlidx", "#idxkey#" + fix.LineOf("qlidx", "maus") + "##", nullptr)->Count(), 0);
}

TEST(IndexTermSearch, WildcardInsideATerm) {
  Fixture fix("inner");
  TQLIndexSearch& search = fix.Search();
  search.FHitWords = "vorher";
  std::string query = "stale";
  search.ExpandInnerWildcard("qlidx", "gar*haus", query);
  EXPECT_EQ(query, "qlidx:gartenhaus ODER ");
  EXPECT_EQ(search.FHitWords, "vorher^gartenhaus^");
  EXPECT_FALSE(search.FKeyMode);
  search.FHitWords.clear();
  search.ExpandInnerWildcard("qlidx", "h*s", query);
  EXPECT_EQ(query, "qlidx:haus ODER ");
  search.ExpandInnerWildcard("qlidx", "x*y", query);
  EXPECT_EQ(query, "");
  EXPECT_EQ(search.FHitWords, "haus^");
}

TEST(IndexTermSearch, LogsTheSearchedIndexAndItsTime) {
  Fixture fix("logs");
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "terms.log", false);
  quilltest::LogCapture capture;
  fix.Search().SearchIndex("qlidx", "*haus", nullptr);
  ResetLogStateForTests();
  std::string text;
  for (const std::string& line : capture.Lines()) text += line + "\n";
  EXPECT_NE(text.find("Now search index \"rqlidx\" for \"suah*\""), std::string::npos) << text;
  EXPECT_NE(text.find("Time for subsearch index:qlidx key:*haus count:3 time:"), std::string::npos) << text;
}

// --- Agreement with a brute-force scan of the model ------------------------------------------

struct TOracleCase {
  std::string term;
  bool (*match)(const std::string& key, const std::string& part);
  std::string part;
};

bool Exact(const std::string& key, const std::string& part) { return key == part; }
bool Prefix(const std::string& key, const std::string& part) { return key.starts_with(part); }
bool Suffix(const std::string& key, const std::string& part) { return key.ends_with(part); }
bool Any(const std::string&, const std::string&) { return true; }

void CheckAgainstModel(bool collation) {
  TRandom random(collation ? 77 : 20261214);
  for (int round = 0; round < 5; ++round) {
    std::vector<std::string> words;
    auto word = [&] {
      std::string w;
      for (int n = 1 + static_cast<int>(random.Below(4)); n > 0; --n) w += "abcd"[random.Below(4)];
      return w;
    };
    std::set<std::string> unique;
    while (unique.size() < 25) unique.insert(word());
    std::vector<TSearchKey> keys;
    for (const std::string& w : unique) {
      TSearchKey key{w, "", false, {}};
      std::set<int> ids;
      for (int n = 1 + static_cast<int>(random.Below(4)); n > 0; --n)
        ids.insert(1 + static_cast<int>(random.Below(40)));
      for (int id : ids) key.postings.push_back({id, static_cast<int32_t>(random.Below(3) == 0 ? random.Below(9) : 0)});
      keys.push_back(key);
    }
    TBookModel book;
    book.folder = "mainbook";
    if (collation) book.config = "[Search]\r\nNST=1\r\n";
    TDocumentModel document;
    document.name = "a.xml";
    document.content = HBArray{'a'};
    book.documents = {document};
    const TIndexKeyOrder order = collation ? TIndexKeyOrder::Collation : TIndexKeyOrder::Ansi;
    AddIndexPair(book, "qlidx", "rqlidx", keys, order);
    AddIndexPair(book, "feld", "rfeld", keys, order);
    AddIndexPair(book, "buch_qlidx", "buch_rqlidx", keys, order);
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder((collation ? "nst" : "plain") + std::to_string(round));
    ASSERT_TRUE(WritePublication(model, root));
    TBookSet set(root);
    set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    ASSERT_EQ(set.NST(), collation);
    TQLIndexSearch& search = *set.Book(0).IndexSearch;

    std::vector<TOracleCase> cases = {{"*", Any, ""}};
    for (int n = 0; n < 12; ++n) {
      std::string w = word();
      cases.push_back({w, Exact, w});
      cases.push_back({w + "*", Prefix, w});
      cases.push_back({"*" + w, Suffix, w});
      if (!collation) cases.push_back({"*" + w + "*", Prefix, w});
    }
    for (const TOracleCase& c : cases) {
      std::map<std::string, int64_t> expected;
      for (const TSearchKey& key : keys) {
        if (!c.match(key.key, c.part)) continue;
        for (const TSearchPosting& p : key.postings) {
          auto [it, fresh] = expected.emplace(std::to_string(p.siteId), p.weight);
          if (!fresh) it->second = std::max<int64_t>(it->second, p.weight);
        }
      }
      for (const char* index : {"qlidx", "feld", "buch_qlidx"}) {
        std::unique_ptr<TStringList> result = search.SearchIndex(index, c.term, nullptr);
        std::map<std::string, int64_t> got;
        for (int i = 0; result && i < result->Count(); ++i) {
          int64_t& weight = got[(*result)[i]];
          weight = std::max<int64_t>(weight, static_cast<int64_t>(result->Objects(i)));
        }
        EXPECT_EQ(got, expected) << index << " " << c.term << " round " << round;
      }
    }
  }
}

TEST(IndexTermSearch, WildcardAndReversedLookupsAgreeWithTheModel) { CheckAgainstModel(false); }

TEST(IndexTermSearch, WildcardAndReversedLookupsAgreeWithTheModelUnderCollation) {
  GlobalCharRanking = new TMultiCompareStructure;
  GlobalCharRanking->LoadRanks(BuiltInRankLines());
  CheckAgainstModel(true);
  FreeCharRanking();
}

}  // namespace
