// One term searched in one index of a book.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/htmlchar.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;

// The order of the index stays at its default; a caller that wants another sets it on the result,
// as the numeric index in Fixture does.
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
  // Both forms get the same forward keys; only the reversed flag tells the writer to turn the
  // second around.
  book.searchIndexes.push_back(Index(name, keys));
  book.searchIndexes.push_back(Index(reversedName, keys, true));
  // After the two pushes the forward index is the last but one and the reversed one the last. Both
  // must have the same order, or a term with a leading wildcard would be looked up in a file
  // sorted by another rule than its partner.
  book.searchIndexes[book.searchIndexes.size() - 2].order = order;
  book.searchIndexes.back().order = order;
}

// Each posting is a document id and its weight. Document 5 stands under both haus and hausbau, and
// document 2 under garten and baum, so that lookups of several keys meet the same id with
// different weights. The keys are not listed in order here: baum comes last.
const std::vector<TSearchKey> kWords = {
    {"garten", "", false, {{1, 0}, {2, 5}}}, {"gartenhaus", "", false, {{3, 0}}},
    {"haus", "", false, {{4, 2}, {5, 1}}},   {"hausbau", "", false, {{5, 7}, {6, 0}}},
    {"maus", "", false, {{7, 0}}},           {"baum", "", false, {{2, 3}}},
};
// The second field is the target that follows the key after a TAB on its line, set here for
// schiller only. On file the lines run goethe, heine, schiller, which the numbered ranges below
// count on.
const std::vector<TSearchKey> kAuthors = {
    {"goethe", "", false, {{10, 0}}},
    {"schiller", "Anker", false, {{11, 4}, {12, 0}}},
    {"heine", "", false, {{13, 0}}},
};

// Writes a small publication to disk and opens it through a book set, so the searches run on real
// index files. The model stays a member because LineOf rebuilds index lines from it after the book
// is written.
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
    // This index gets no reversed partner on purpose: a leading wildcard has nowhere to go here
    // and the term is searched as plain haus.
    book.searchIndexes.push_back(Index("schlag", kWords));
    TSearchIndexModel numbers =
        Index("zahl", {{"5", "", false, {{20, 0}}}, {"10", "", false, {{21, 0}}}, {"100", "", false, {{22, 0}}}});
    // By value the keys run 5, 10, 100; as text 5 would come last and "<=10" would miss it.
    numbers.order = TIndexKeyOrder::Numeric;
    book.searchIndexes.push_back(numbers);
    model.books = {book};
    model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" +
                          FormatIndexConfig({{"1", "zahl", "Zahlen", {{"mainbook", "zahl", "2", "3"}}},
                                             {"2", "stichwort", "S", {{"mainbook", "stichwort", "3", "6"}}},
                                             {"3", "schlag", "W", {{"mainbook", "schlag", "3", "6"}}}});
    // The folder is named by the test, so fixtures with different names do not write over each
    // other's files.
    root = quilltest::SubFolder(name);
    std::string error;
    // A constructor cannot use the ASSERT macros, since they return from the function. A failed
    // write is therefore reported here but the constructor goes on to open the folder.
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    set = std::make_unique<TBookSet>(root);
    // The first argument is the path on disk, the second the name that stands in front of the ids
    // in expanded references, as in "mainbook/mainbook/11".
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
  // The set owns the search object, so the reference is good only as long as the fixture lives.
  TQLIndexSearch& Search() const { return *set->Book(0).IndexSearch; }
  // Builds the index again from the model and formats the first line with this key, just as it
  // should stand in the file. An unknown index or key gives an empty string, so a caller should
  // check the line before building a reference from it.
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
  // The weight is held in the object slot of each list entry as a number, hence the cast. A null
  // list, which SearchIndex returns for an empty term, counts as an empty one.
  std::vector<std::string> out;
  for (int i = 0; list && i < list->Count(); ++i)
    out.push_back((*list)[i] + ":" + std::to_string(static_cast<int64_t>(list->Objects(i))));
  return out;
}
// A multiset drops the order of the list but keeps repeated entries, so an id found twice with the
// same weight still differs from one found once.
std::multiset<std::string> EntrySet(const TStringList* list) {
  std::vector<std::string> e = Entries(list);
  return {e.begin(), e.end()};
}
using S = std::multiset<std::string>;

// Runs a table of terms through SearchIndex and checks both results of a lookup: the list of ids
// with weights and the hit words noted on the search object.
TEST(IndexTermSearch, WorkedExamples) {
  Fixture fix("examples");
  TQLIndexSearch& search = fix.Search();
  struct Case {
    const char* index;
    const char* term;
    S entries;
    const char* hitWords;
  };
  // To trace one row: "*haus" in qlidx takes the keys that end in haus, gartenhaus with 3:0 and
  // haus with 4:2 and 5:1, but not hausbau. Word indexes note the bare hit word, field indexes put
  // their name and a colon in front.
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
    // Hit words pile up over lookups on the same object; without clearing, each row would also see
    // those of the rows before it.
    search.FHitWords.clear();
    std::unique_ptr<TStringList> result = search.SearchIndex(c.index, c.term, nullptr);
    // A term without hits, or an index the book lacks, still gives a list, only an empty one. Null
    // is kept for the empty term, checked after the loop.
    ASSERT_NE(result, nullptr) << c.term;
    EXPECT_EQ(EntrySet(result.get()), c.entries) << c.index << " " << c.term;
    // Both sides are split at the separator and compared as sets, so neither order nor repeats
    // matter. Empty pieces vanish, which lets an expected text like "=^maus" stand for two
    // entries.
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
  // The list is set to sorted before the ids go in, so they are kept in order as they are added.
  only.SetSorted(true);
  for (const char* id : {"5", "6", "7"}) only.Add(id);
  // Unrestricted, "haus*" gives 4:2, 5:1, 5:7 and 6:0. Document 4 is not in the list and drops
  // out, while both entries of document 5 stay.
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "haus*", &only).get()), (S{"5:1", "5:7", "6:0"}));
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "maus", &only).get()), (S{"7:0"}));
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "baum", &only).get()), S{});
  // Entries with an anchor cannot be searched by id: no restriction.
  TStringList anchored;
  // If this list did restrict the search, baum would find nothing, because its only document is 2.
  anchored.Add("5#a");
  EXPECT_EQ(EntrySet(search.SearchIndex("qlidx", "baum", &anchored).get()), (S{"2:3"}));

  // The first lines of the file, the first weighing most, in file order.
  std::unique_ptr<TStringList> range = search.SearchIndex("autor", "[#1]", nullptr);
  // Line numbers count from 0 and a single number is the last line taken, so "[#1]" covers goethe
  // and heine.
  EXPECT_EQ(Entries(range.get()), (std::vector<std::string>{"10:2", "13:1"}));
  range = search.SearchIndex("autor", "[#1...#2]", nullptr);
  EXPECT_EQ(Entries(range.get()), (std::vector<std::string>{"13:3", "11:2", "12:1"}));
}

TEST(IndexTermSearch, IndexKeyReferences) {
  Fixture fix("references");
  TQLIndexSearch& search = fix.Search();
  const std::string line = fix.LineOf("autor", "schiller");
  // The first 16 characters are the two fields of eight hex digits. The check makes sure the line
  // holds key, TAB and target, on which the references below depend.
  ASSERT_EQ(line.substr(16), "schiller\tAnker");
  std::unique_ptr<TStringList> result = search.SearchIndex("autor", "#idxkey#" + line + "?q=1##", nullptr);
  // The target from the line follows the id after "#", and the text given behind the line in the
  // reference is attached to it. The stored weights 4 and 0 are kept.
  EXPECT_EQ(Entries(result.get()),
            (std::vector<std::string>{"mainbook/mainbook/11#Anker?q=1:4", "mainbook/mainbook/12#Anker?q=1:0"}));
  // A single-id line names its id in the count field.
  result = search.SearchIndex("autor", "#idxkey#" + fix.LineOf("autor", "goethe") + "##", nullptr);
  // The key goethe has no target, so its entry has no "#" part.
  EXPECT_EQ(Entries(result.get()), (std::vector<std::string>{"mainbook/mainbook/10:0"}));
  // With the file named in front of the line.
  result = search.ExpandPostings("ignored", "mainbook/mainbook\\QLB_mainbook_autor.idx$" + line, "autor");
  EXPECT_EQ(Entries(result.get()),
            (std::vector<std::string>{"mainbook/mainbook/11#Anker:4", "mainbook/mainbook/12#Anker:0"}));
  // On an ordinary index the reference's key is looked up as a term.
  result = search.SearchIndex("autor", ">#idxkey#" + line + "##", nullptr);
  // Looked up as a term, the key gives plain ids without book name or target, unlike the expansion
  // above.
  EXPECT_EQ(EntrySet(result.get()), (S{"11:4", "12:0"}));
  // On a word index the reference is an ordinary term.
  EXPECT_EQ(search.SearchIndex("qlidx", "#idxkey#" + fix.LineOf("qlidx", "maus") + "##", nullptr)->Count(), 0);
}

TEST(IndexTermSearch, WildcardInsideATerm) {
  Fixture fix("inner");
  TQLIndexSearch& search = fix.Search();
  // Hit words from before the call must survive it, while the old text in query must be replaced;
  // both start with a marker value to show that.
  search.FHitWords = "vorher";
  std::string query = "stale";
  search.ExpandInnerWildcard("qlidx", "gar*haus", query);
  // Each key found becomes a term of its own, followed by the operator, so the text ends in an
  // open " ODER ". Of the keys starting with gar, garten does not end in haus and is left out.
  EXPECT_EQ(query, "qlidx:gartenhaus ODER ");
  EXPECT_EQ(search.FHitWords, "vorher^gartenhaus^");
  // Key mode keeps lookups from collecting hit words. If the expansion left it on, later searches
  // on this object would note none.
  EXPECT_FALSE(search.FKeyMode);
  search.FHitWords.clear();
  search.ExpandInnerWildcard("qlidx", "h*s", query);
  EXPECT_EQ(query, "qlidx:haus ODER ");
  search.ExpandInnerWildcard("qlidx", "x*y", query);
  // No match leaves an empty query rather than the text of the call before, and the hit words stay
  // as they were.
  EXPECT_EQ(query, "");
  EXPECT_EQ(search.FHitWords, "haus^");
}

TEST(IndexTermSearch, LogsTheSearchedIndexAndItsTime) {
  Fixture fix("logs");
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "terms.log", false);
  quilltest::LogCapture capture;
  fix.Search().SearchIndex("qlidx", "*haus", nullptr);
  // Logging is global state, so it is put back as soon as the search is over, before the captured
  // lines are checked.
  ResetLogStateForTests();
  std::string text;
  for (const std::string& line : capture.Lines()) text += line + "\n";
  // The term is turned around together with its wildcard: "*haus" becomes the prefix search
  // "suah*" in the reversed index. The count of 3 in the next check is the postings found, 3:0,
  // 4:2 and 5:1.
  EXPECT_NE(text.find("Now search index \"rqlidx\" for \"suah*\""), std::string::npos) << text;
  EXPECT_NE(text.find("Time for subsearch index:qlidx key:*haus count:3 time:"), std::string::npos) << text;
}

// --- Agreement with a brute-force scan of the model ------------------------------------------

struct TOracleCase {
  // The term goes to the search as written; match and part say the same thing to the model, for
  // instance "*ab" with Suffix and "ab".
  std::string term;
  bool (*match)(const std::string& key, const std::string& part);
  std::string part;
};

bool Exact(const std::string& key, const std::string& part) { return key == part; }
bool Prefix(const std::string& key, const std::string& part) { return key.starts_with(part); }
bool Suffix(const std::string& key, const std::string& part) { return key.ends_with(part); }
bool Any(const std::string&, const std::string&) { return true; }

// Builds random books, searches them on disk and compares the results with a plain walk over the
// model's keys. The seeds are fixed, so a failing round comes back on the next run.
void CheckAgainstModel(bool collation) {
  TRandom random(collation ? 77 : 20261214);
  for (int round = 0; round < 5; ++round) {
    std::vector<std::string> words;
    auto word = [&] {
      // Words of one to four letters out of four give 340 possibilities. That is enough to fill a
      // set of 25, and few enough for many shared prefixes and endings.
      std::string w;
      for (int n = 1 + static_cast<int>(random.Below(4)); n > 0; --n) w += "abcd"[random.Below(4)];
      return w;
    };
    std::set<std::string> unique;
    while (unique.size() < 25) unique.insert(word());
    std::vector<TSearchKey> keys;
    for (const std::string& w : unique) {
      TSearchKey key{w, "", false, {}};
      // The set drops ids drawn twice, so no key names a document more than once; a key may end up
      // with fewer ids than were drawn.
      std::set<int> ids;
      for (int n = 1 + static_cast<int>(random.Below(4)); n > 0; --n)
        ids.insert(1 + static_cast<int>(random.Below(40)));
      // About one posting in three draws a weight from 0 to 8, the others get 0, so weightless and
      // weighted ids mix in one lookup.
      for (int id : ids) key.postings.push_back({id, static_cast<int32_t>(random.Below(3) == 0 ? random.Below(9) : 0)});
      keys.push_back(key);
    }
    TBookModel book;
    book.folder = "mainbook";
    // The setting must match the order the indexes are written in, as the files are then both
    // sorted and searched by rank. The assertion on NST below checks that it arrived.
    if (collation) book.config = "[Search]\r\nNST=1\r\n";
    TDocumentModel document;
    document.name = "a.xml";
    document.content = HBArray{'a'};
    book.documents = {document};
    const TIndexKeyOrder order = collation ? TIndexKeyOrder::Collation : TIndexKeyOrder::Ansi;
    AddIndexPair(book, "qlidx", "rqlidx", keys, order);
    AddIndexPair(book, "feld", "rfeld", keys, order);
    // In a name with a prefix the "r" of the reversed index stands after the prefix, not at the
    // very front.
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
    // These words are drawn afresh and need not be among the 25 keys, so lookups that find nothing
    // are tested as well.
    for (int n = 0; n < 12; ++n) {
      std::string w = word();
      cases.push_back({w, Exact, w});
      cases.push_back({w + "*", Prefix, w});
      cases.push_back({"*" + w, Suffix, w});
      // Wildcards at both ends search the prefix only, so the model is asked for Prefix here and
      // not for a match anywhere in the key.
      if (!collation) cases.push_back({"*" + w + "*", Prefix, w});
    }
    for (const TOracleCase& c : cases) {
      std::map<std::string, int64_t> expected;
      for (const TSearchKey& key : keys) {
        if (!c.match(key.key, c.part)) continue;
        for (const TSearchPosting& p : key.postings) {
          // Several matching keys may name the same document. The model keeps the highest weight:
          // postings 5:1 and 5:7 make 7.
          auto [it, fresh] = expected.emplace(std::to_string(p.siteId), p.weight);
          if (!fresh) it->second = std::max<int64_t>(it->second, p.weight);
        }
      }
      for (const char* index : {"qlidx", "feld", "buch_qlidx"}) {
        std::unique_ptr<TStringList> result = search.SearchIndex(index, c.term, nullptr);
        std::map<std::string, int64_t> got;
        for (int i = 0; result && i < result->Count(); ++i) {
          // The list may hold an id more than once, with different weights, so it is reduced to
          // the highest weight just like the model's side. A new entry starts at 0.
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
  // The ranking is a global that has to be loaded before the books are written and opened. A
  // failed assertion inside CheckAgainstModel only leaves that function, so the ranking is still
  // freed afterwards.
  GlobalCharRanking = new TMultiCompareStructure;
  GlobalCharRanking->LoadRanks(BuiltInRankLines());
  CheckAgainstModel(true);
  FreeCharRanking();
}

}  // namespace

// --- Keys with entities, register targets, malformed lines --------------------------------

// A book as the publishing tool writes one: keys entity-encoded, the letter entities in
// KeyEntity.cfg, a register whose lines carry their targets after a TAB; sorted by rank
// when NST is set. Searched with the rule files loaded, as the program searches.
struct EntityBook {
  TTools tools;
  std::unique_ptr<TBookSet> set;
  std::map<std::string, int32_t> site;  // by plain key

  EntityBook(const std::string& name, bool collation) {
    // The ranking comes first so that it is in place when the book is written and when it is
    // searched.
    if (collation) {
      GlobalCharRanking = new TMultiCompareStructure;
      GlobalCharRanking->LoadRanks(BuiltInRankLines());
    }
    TBookModel book;
    book.folder = "mainbook";
    if (collation) book.config = "[Search]\r\nNST=1\r\n";
    TDocumentModel document;
    document.name = "a.xml";
    document.content = HBArray{'a'};
    book.documents = {document};
    // Ids run on across the three indexes from 1 to 21. This works with the map by word only
    // because no word occurs in two of them.
    int32_t next = 1;
    auto keys = [&](std::initializer_list<const char*> words, const char* extra = "") {
      std::vector<TSearchKey> out;
      for (const char* word : words) {
        site[word] = next;
        // The words are plain in the map but entity-encoded in the file. With document 900 as a
        // second posting, each key has a list of ids instead of a single one.
        out.push_back({EncodeEntities(word), extra, false, {{next++, 0}, {900, 0}}});
      }
      return out;
    };
    AddIndexPair(book, "qlidx", "rqlidx", keys({"tastenk\xFCrzel", "tabellen", "d\xFCga", "ga", "t\xFCr", "tanne"}));
    // Some literals below are split, as in "d\xF6" "b": a hex escape takes every hex digit that
    // follows, so an unsplit b would become part of the character code.
    AddIndexPair(book, "titel", "rtitel",
                 keys({"da", "d\xE4", "db", "do", "doa", "d\xF6",
                       "d\xF6"
                       "b",
                       "dp", "dz", "e", "bl\xFC", "b\xE4\xFC", "bau"}));
    AddIndexPair(book, "reg", "rreg", keys({"Anmerkung", "Anhang"}, "kap1#a"));
    TPublicationModel model;
    model.books = {book};
    model.rules.keyEntities = LetterKeyEntities();
    const std::string root = quilltest::SubFolder(name);
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    // The program folder is pointed at the new publication so that LoadTextRules finds the rules
    // just written there. The tools become global before the book is opened.
    tools.FProgramDir = plat::FromNativePath(root);
    LoadTextRules(tools);
    GlobalTools = &tools;
    set = std::make_unique<TBookSet>(root);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
  ~EntityBook() {
    // The book set goes first, while the rules and the ranking it was opened with still exist.
    set.reset();
    GlobalTools = nullptr;
    FreeCharRanking();
  }
  TQLIndexSearch& Search() const { return *set->Book(0).IndexSearch; }
  std::set<int32_t> Sites(std::initializer_list<const char*> words) const {
    std::set<int32_t> out;
    // A word that is not in the book makes at() throw, so a typing error in a test table cannot
    // pass as an empty expectation.
    for (const char* word : words) out.insert(site.at(word));
    return out;
  }
};

std::set<int32_t> Ids(const TStringList* list) {
  std::set<int32_t> ids;
  // Only the id part of each entry counts; weights and repeats are lost in the set, and a null
  // list gives an empty one.
  for (int i = 0; list && i < list->Count(); ++i) ids.insert(ParseInt(HitKey((*list)[i])));
  ids.erase(900);  // every key's second document
  return ids;
}

TEST(IndexTermSearch, EntityKeysAndRegisterTargetsAreFoundWithAndWithoutCollation) {
  for (bool collation : {false, true}) {
    EntityBook book(collation ? "entities_nst" : "entities", collation);
    TQLIndexSearch& search = book.Search();
    struct Case {
      const char* query;
      std::initializer_list<const char*> found;
    };
    // Each row must hold under both orders. "t*r" finds t\xFCr but not tastenk\xFCrzel, which ends
    // in l, and the quoted "tab*" finds nothing because its wildcard does not act as one.
    const Case cases[] = {
        // A wildcard inside the term: the keys found are searched again as they stand.
        {"T*rzel", {"tastenk\xFCrzel"}},
        {"*rzel", {"tastenk\xFCrzel"}},
        {"t*r", {"t\xFCr"}},
        {"titel:b*\xFC", {"bl\xFC", "b\xE4\xFC"}},
        {"titel:d*b",
         {"db",
          "d\xF6"
          "b"}},
        // A register line's target after its TAB is no part of the key.
        {"reg:A*g", {"Anmerkung", "Anhang"}},
        {"reg:Anm*", {"Anmerkung"}},
        // Quoted terms match the key, in word and field indexes.
        {"\"tabellen\"", {"tabellen"}},
        {"\"tastenk\xFCrzel\"", {"tastenk\xFCrzel"}},
        {"titel:\"d\xF6\"", {"d\xF6"}},
        {"reg:\"Anmerkung\"", {"Anmerkung"}},
        {"\"tab*\"", {}},
        {"d\xFCga ODER ga", {"d\xFCga", "ga"}},
    };
    for (const Case& c : cases) {
      std::unique_ptr<TStringList> result = search.EvaluateQuery(c.query, nullptr, false, true).TakeText();
      EXPECT_EQ(Ids(result.get()), book.Sites(c.found)) << c.query << (collation ? " (NST)" : "");
    }
  }
}

// Ranges up to a bound with an umlaut reach every key the file sorts below the bound:
// DA DB DO DOA DP DZ DÄ DÖ DÖB E in the order of the expanded keys.
TEST(IndexTermSearch, RangesUpToABoundWithUmlautsTakeEveryKeyBelowIt) {
  EntityBook book("ranges", false);
  TQLIndexSearch& search = book.Search();
  struct Case {
    const char* term;
    std::initializer_list<const char*> found;
  };
  // The umlauts have higher character codes than z, so d\xE4 follows dz. "<=d\xF6" therefore takes
  // d\xE4 as well but stops before d\xF6b, the next key in the file.
  const Case cases[] = {
      {"<=d\xE4", {"da", "db", "do", "doa", "dp", "dz", "d\xE4"}},
      {"<d\xE4", {"da", "db", "do", "doa", "dp", "dz"}},
      {"<=d\xF6", {"da", "db", "do", "doa", "dp", "dz", "d\xE4", "d\xF6"}},
      {">=d\xF6",
       {"d\xF6",
        "d\xF6"
        "b",
        "e"}},
      {"<=do", {"da", "db", "do"}},
  };
  for (const Case& c : cases) {
    std::set<int32_t> expected = book.Sites(c.found);
    // The keys of titel only; bl.., b.. sort before da.
    std::set<int32_t> got = Ids(search.SearchIndex("titel", c.term, nullptr).get());
    // The three keys with b lie below every bound tested, so the "<" and "<=" rows return them
    // too. They are taken out to keep the table to the keys around the umlauts.
    std::erase_if(got, [&](int32_t id) {
      return id == book.site.at("bl\xFC") || id == book.site.at("b\xE4\xFC") || id == book.site.at("bau");
    });
    EXPECT_EQ(got, expected) << c.term;
  }
}

// A word that ends the hit word before it is marked too, whatever the order.
TEST(IndexTermSearch, AWordEndingAnotherHitWordIsAHitWordOfItsOwn) {
  EntityBook book("hitwords", false);
  TQLIndexSearch& search = book.Search();
  for (const char* query : {"d\xFCga ODER ga", "ga ODER d\xFCga"}) {
    search.FHitWords.clear();
    search.EvaluateQuery(query, nullptr, false, true).TakeText();
    std::vector<std::string> words = SplitSkippingEmpty(search.FHitWords, '^');
    // The two queries note the words in different orders; sorting lets one expectation serve both.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"d\xFCga", "ga"})) << query;
  }
  // A fuzzy word holds the word it was made of.
  search.FHitWords = "__QL7q7UNSCHARF__=haus";
  search.AddHitWord("HAUS");
  search.AddHitWord("aus");
  // The comparison is with the whole word after the "=", without regard to case: HAUS is already
  // there, whereas aus is added although haus ends in it.
  EXPECT_EQ(search.FHitWords, "__QL7q7UNSCHARF__=haus^aus");
}

// Lines that cannot carry a posting give none: an empty line (read as it stands it names
// the information document 0) and references with junk or nothing in their fields (-1).
TEST(IndexTermSearch, LinesThatCannotCarryAPostingGiveNone) {
  EntityBook book("malformed", false);
  const std::string idx = quilltest::SubFolder("malformed") + "mainbook/QLB_mainbook_titel.idx";
  const std::string bytes = quilltest::ReadFile(idx);
  ASSERT_FALSE(bytes.empty());
  // The file already ends its last line, so one more line end makes an empty line of its own.
  quilltest::WriteFile(idx, bytes + "\n");
  // The book is opened anew so that the search reads the changed file and not what it knew of the
  // old one.
  book.set = std::make_unique<TBookSet>(quilltest::SubFolder("malformed"));
  book.set->AddBook(quilltest::SubFolder("malformed") + "mainbook\\mainbook", "mainbook/mainbook");
  TQLIndexSearch& search = book.Search();
  // Each of these ranges takes in the whole index: "[#20]" reaches beyond its last line, e is its
  // highest key and a lies below its lowest.
  for (const char* term : {"*", "[#20]", "<=e", ">=a"}) {
    std::unique_ptr<TStringList> result = search.SearchIndex("titel", term, nullptr);
    ASSERT_NE(result, nullptr);
    for (const std::string& entry : *result) EXPECT_NE(HitKey(entry), "0") << term;
    // The 8 taken off are the six words of qlidx and the two of reg.
    EXPECT_EQ(Ids(result.get()).size(), book.site.size() - 8) << term;  // titel's 13 keys
  }
  // In turn: fields that are not hex digits, no line at all, both fields negative (-1 and -2), and
  // a line that ends after its first field.
  for (const char* term :
       {"#idxkey#ZZZZZZZZYYYYYYYYx##", "#idxkey###", "#idxkey#FFFFFFFFFFFFFFFEx##", "#idxkey#00000000##"}) {
    std::unique_ptr<TStringList> result = search.SearchIndex("titel", term, nullptr);
    ASSERT_NE(result, nullptr) << term;
    EXPECT_EQ(result->Count(), 0) << term << ": " << (result->Count() ? (*result)[0] : "");
  }
}
