// Queries over a book's indexes: the language's examples, combining hit lists, checks of
// nearness and phrases, cancellation, and random queries against the publication model.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/indexconfig.h"
#include "publisher/queryoracle.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/null_remote_book.h"
#include "support/query_fixtures.h"
#include "support/test_support.h"

namespace {

using namespace publisher;
using V = std::vector<std::string>;
using quilltest::ExampleModel;

struct Book {
  std::string root;
  std::unique_ptr<TBookSet> set;

  Book(const std::string& name, const TPublicationModel& model) {
    root = quilltest::SubFolder(name);
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    set = std::make_unique<TBookSet>(root);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  }
  TQLIndexSearch& Search() const { return *set->Book(0).IndexSearch; }
};

// "entry:weight" in list order; "nil" for no list.
V Entries(const TStringList* list) {
  if (!list) return {"nil"};
  V out;
  for (int i = 0; i < list->Count(); ++i) out.push_back((*list)[i] + ":" + std::to_string(list->Objects(i)));
  return out;
}

std::unique_ptr<TStringList> List(const V& entries) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& entry : entries) {
    const size_t colon = entry.rfind(':');
    list->AddObject(entry.substr(0, colon), ParseInt(entry.substr(colon + 1)));
  }
  return list;
}

TEST(QueryLanguage, WorkedExamples) {
  Book book("examples", ExampleModel());
  TQLIndexSearch& search = book.Search();
  struct Case {
    std::string query;
    V entries;
  };
  const Case cases[] = {
      // Two words mean UND; the higher weight of a site id stays.
      {"haus baum", {"20:3"}},
      {"haus UND baum", {"20:3"}},
      {"haus ODER baum", {"10:0", "20:3", "30:0", "40:5"}},
      {"haus NICHT baum", {"10:0", "30:0"}},
      // NICHT as the first word has no effect; with ODER it has none either.
      {"NICHT baum", {"20:0", "40:5"}},
      {"haus ODER NICHT baum", {"10:0", "20:3", "30:0", "40:5"}},
      // No precedence: (haus ODER baum) UND garten.
      {"haus ODER baum UND garten", {"30:2"}},
      {"garten UND haus ODER baum", {"20:0", "30:2", "40:5"}},
      // Operator words are compared with their case: "und" is a word of the index.
      {"haus und baum", {}},
      // A trailing operator word is dropped; an operator word alone finds nothing.
      {"haus UND", {"10:0", "20:3", "30:0"}},
      {"UND", {}},
      {"", {}},
      {"( haus ODER baum ) UND garten", {"30:2"}},
      {"garten (haus ODER baum)", {"30:2"}},
      {"((haus) ODER (baum))", {"10:0", "20:3", "30:0", "40:5"}},
      // Without its closing bracket the group loses the last character: "baum" becomes "bau".
      {"( haus ODER baum", {"10:0", "20:3", "30:0"}},
      // Field terms, a repeated field name, comparisons and value lists.
      {"titel:haus", {"100:0", "200:0"}},
      {"titel:titel:baum", {"200:4"}},
      {"jahr:>=2000", {"20:0", "30:0"}},
      {"jahr:<2000 ODER jahr:2010", {"10:0", "30:0"}},
      {"jahr:[1990,2010]", {"10:0", "30:0"}},
      // A numbered range: its first lines, the first weighing most.
      {"jahr:[#1]", {"10:2", "20:1"}},
      {"[haus,baum]", {"10:0", "20:3", "30:0", "40:5"}},
      // Field groups: each plain word gets the field name...
      {"titel: ( haus baum )", {"200:4"}},
      {"titel: ( haus ODER baum ) ODER garten", {"100:0", "200:4", "30:2"}},
      {"titel: ( baum ) ODER haus", {"10:0", "20:3", "200:4", "30:0"}},
      // ...but in "titel: (haus baum)" the brackets stick to the words: the first term,
      // "titel:", has no text, and nothing is found.
      {"titel: (haus baum)", {}},
      // Brackets in double quotes are part of the term.
      {"\"gart(en)\"", {"80:0"}},
      {"gart(en)", {}},
      // Wildcards: prefix, leading (reversed index), both ends (prefix), inside.
      {"garten*", {"100:0", "30:2", "50:0"}},
      {"*haus", {"10:0", "20:3", "30:0", "50:0"}},
      {"*hausb*", {"20:7", "60:0"}},
      {"h*s", {"10:0", "20:3", "30:0"}},
      {"g*haus", {"50:0"}},
      {"\"haus\" ODER \"gartenhaus\"", {"10:0", "20:3", "30:0", "50:0"}},
      // A field term without text gives no list at all.
      {"titel:", {"nil"}},
  };
  for (const Case& c : cases) {
    TQueryStatus status = TQueryStatus::Refused;
    std::unique_ptr<TStringList> result = search.EvaluateQuery(c.query, nullptr, false, true, &status).TakeText();
    EXPECT_EQ(Entries(result.get()), c.entries) << c.query;
    EXPECT_EQ(status, TQueryStatus::Complete) << c.query;
  }
}

TEST(QueryLanguage, MalformedQueriesFindWhatTheyCan) {
  Book book("malformed", ExampleModel());
  TQLIndexSearch& search = book.Search();
  const char* queries[] = {"\"haus",
                           ")",
                           "(((",
                           "haus )",
                           "titel: (",
                           ": (",
                           ": ( ( )",
                           "\"(\" ODER",
                           "   ",
                           "#idxkey#",
                           "titel:#idxkey#x##",
                           "ODER NICHT",
                           "( ) haus",
                           "*",
                           "**",
                           "[",
                           "[]",
                           "[#",
                           "haus\xFF",
                           "\xFF",
                           "titel: ( haus \xFF baum )",
                           "\x01\xFD\xFE"};
  for (const char* query : queries) {
    TQueryStatus status = TQueryStatus::Refused;
    search.EvaluateQuery(query, nullptr, false, true, &status).TakeText();
    EXPECT_EQ(status, TQueryStatus::Complete) << query;
  }
  // Nesting deeper than the evaluator follows is not followed down the stack: the group is
  // left out, and the status says that the result is incomplete.
  struct Deep {
    std::string query;
    V entries;
    TQueryStatus status;
  };
  auto nested = [](int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '(') + inner + std::string(static_cast<size_t>(depth), ')');
  };
  const Deep deep[] = {
      {"( ( haus ) )", {"10:0", "20:3", "30:0"}, TQueryStatus::Complete},
      {nested(199, "haus"), {"10:0", "20:3", "30:0"}, TQueryStatus::Complete},
      {nested(200, "haus"), {}, TQueryStatus::Incomplete},
      {std::string(1000, '(') + "haus", {}, TQueryStatus::Incomplete},
      {"garten ODER " + nested(300, "haus"), {"100:0", "30:2"}, TQueryStatus::Incomplete},
      {"haus", {"10:0", "20:3", "30:0"}, TQueryStatus::Complete},  // the next search starts afresh
  };
  for (const Deep& c : deep) {
    TQueryStatus status = TQueryStatus::Refused;
    EXPECT_EQ(Entries(search.EvaluateQuery(c.query, nullptr, false, true, &status).TakeText().get()), c.entries)
        << c.query.substr(0, 40);
    EXPECT_EQ(status, c.status) << c.query.substr(0, 40);
  }
}

TEST(QueryLanguage, InitialListsParseOnlyAndOperatorWords) {
  Book book("options", ExampleModel());
  TQLIndexSearch& search = book.Search();
  std::unique_ptr<TStringList> initial = List({"10:9", "40:0", "99:1"});
  EXPECT_EQ(Entries(search.EvaluateQuery("baum", initial.get(), false, true).TakeText().get()), (V{"40:5"}));
  EXPECT_EQ(Entries(search.EvaluateQuery("ODER baum", initial.get(), false, true).TakeText().get()),
            (V{"10:9", "20:0", "40:5", "99:1"}));

  // Parse only reads no index: every term has no hits.
  search.FHitWords.clear();
  EXPECT_EQ(Entries(search.EvaluateQuery("haus ODER baum", nullptr, true, true).TakeText().get()), V{});
  EXPECT_EQ(search.FHitWords, "");

  // The words of another language; a one-character word needs no blanks around it.
  search.FAndWord = "+";
  search.FOrWord = "OR";
  EXPECT_EQ(Entries(search.EvaluateQuery("haus+baum", nullptr, false, true).TakeText().get()), (V{"20:3"}));
  EXPECT_EQ(Entries(search.EvaluateQuery("haus OR baum +", nullptr, false, true).TakeText().get()),
            (V{"10:0", "20:3", "30:0", "40:5"}));
  EXPECT_EQ(Entries(search.EvaluateQuery("haus ODER baum", nullptr, false, true).TakeText().get()), V{});
  search.ResetOperatorWords();
}

// The document checks that NAHE and EXAKT ask for, recorded.
struct Checks {
  std::vector<std::string> calls;
  std::set<std::string> failing;  // site ids whose documents fail
  void Attach(TQLIndexSearch& search) {
    search.OnVerifyDocument = [this](TQLIndexSearch*, const std::string& item, const std::string& first,
                                     const std::string& second, bool& found, bool exact) {
      std::string readable = first;
      for (char& c : readable)
        if (c == '\xFF') c = '_';
      calls.push_back(item + (exact ? " exakt " : " nahe ") + readable + (exact ? "" : "/" + second));
      found = !failing.count(item);
    };
  }
};

TEST(QueryLanguage, NearAndExactCheckTheCandidates) {
  InitCharWrapTable();
  Book book("near", ExampleModel());
  TQLIndexSearch& search = book.Search();
  Checks checks;
  checks.Attach(search);
  struct Case {
    std::string query;
    std::set<std::string> failing;
    V entries;
    V calls;
  };
  const Case cases[] = {
      {"haus NAHE c", {"30"}, {"20:3"}, {"20 nahe haus/c", "30 nahe haus/c"}},
      // NAHE stays in force: hausbau is checked against c, the word before it.
      {"haus NAHE c hausbau", {}, {"20:7"}, {"20 nahe haus/c", "30 nahe haus/c", "20 nahe c/hausbau"}},
      // ... until ODER (or UND, or EXAKT) comes.
      {"haus NAHE c ODER baum", {}, {"20:3", "30:0", "40:5"}, {"20 nahe haus/c", "30 nahe haus/c"}},
      // EXAKT chains its words and checks the final hits once.
      {"haus EXAKT c hausbau", {}, {"20:7"}, {"20 exakt haus_c_hausbau"}},
      {"haus EXAKT c", {"20"}, {"30:0"}, {"20 exakt haus_c", "30 exakt haus_c"}},
      // A phrase typed as one word becomes an EXAKT group.
      {"haus\xFF"
       "baum",
       {},
       {"20:3"},
       {"20 exakt haus_baum"}},
  };
  for (const Case& c : cases) {
    checks.calls.clear();
    checks.failing = c.failing;
    search.FHitWords.clear();
    EXPECT_EQ(Entries(search.EvaluateQuery(c.query, nullptr, false, true).TakeText().get()), c.entries) << c.query;
    EXPECT_EQ(checks.calls, c.calls) << c.query;
  }
  // The phrase is marked as a whole; its words, searched inside the group, are not.
  EXPECT_EQ(search.FHitWords,
            "haus\xFF"
            "baum");
  EXPECT_FALSE(search.FInExactGroup);
}

TEST(QueryLanguage, HitListsAreSearchedBySiteId) {
  // Entries of two books, with anchors and a query part: sorted as text they would not be
  // in site-id order.
  TStringList list;
  for (const char* entry : {"b/key/7#a", "5", "a/key/30?q=1", "100"}) list.Add(entry);
  SortByHitKey(list);
  EXPECT_EQ(Entries(&list), (V{"100:0", "a/key/30?q=1:0", "5:0", "b/key/7#a:0"}));
  int at = -1;
  EXPECT_TRUE(FindHitId(list, "30", at));
  EXPECT_EQ(at, 1);
  EXPECT_TRUE(FindHitId(list, "7", at));
  EXPECT_EQ(at, 3);
  EXPECT_FALSE(FindHitId(list, "6", at));
  EXPECT_EQ(at, 3);

  struct Case {
    V accumulated, added;
    bool negate, conjunction;
    V expected;
  };
  const Case cases[] = {
      // The same document found with two anchors keeps both, the new one first; the
      // higher weight stays.
      {{"k/5#a:1", "k/9#x:0"}, {"k/5#b:4"}, false, false, {"k/5#b^a:4", "k/9#x:0"}},
      {{"k/5#a:1"}, {"k/5#b:0", "k/6#c:2"}, false, true, {"k/5#b^a:1"}},
      {{"k/5#a:1"}, {"k/5#a:3"}, false, true, {"k/5#a:3"}},
      // Entries of another book and without an anchor meet their site id all the same.
      {{"other/book/20#x:0", "7:1"}, {"20:2", "30:0"}, false, true, {"20:2"}},
      {{"other/book/20#x:0", "7:1"}, {"20:2"}, true, true, {"7:1"}},
      {{"20:0", "7:1"}, {"20:2"}, true, false, {"20:2", "7:1"}},
      // An empty side: AND is empty, OR keeps the other; AND NOT keeps what it has.
      {{"1:0"}, {}, false, true, {}},
      {{}, {"1:0"}, false, false, {"1:0"}},
      {{"1:0"}, {}, true, true, {"1:0"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TStringList> accumulated = List(c.accumulated);
    std::unique_ptr<TStringList> added = List(c.added);
    SortByHitKey(*accumulated);
    SortByHitKey(*added);
    std::unique_ptr<TStringList> result = CompareLinkList(accumulated, added, c.negate, c.conjunction);
    EXPECT_EQ(accumulated, nullptr);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(Entries(result.get()), c.expected);
  }
  std::unique_ptr<TStringList> none;
  std::unique_ptr<TStringList> some = List({"1:0"});
  EXPECT_EQ(Entries(CompareLinkList(none, some, false, false).get()), (V{"1:0"}));
  some = List({"1:0"});
  EXPECT_EQ(Entries(CompareLinkList(some, none, false, true).get()), V{});
}

// Long posting lists with a few ids on the other side are looked up, not read whole: the
// hits, weights and order stay those of reading them whole, which a bracketed term still
// does (a group is evaluated on its own). Repeated ids within and across lines, weights on
// either side, a long list whose ids fall instead of rising, and one that falls only at
// its end, far beyond its first values.
TEST(QueryLanguage, LongListsLookedUpForAFewIdsGiveWhatReadingThemWholeGives) {
  std::vector<TSearchPosting> many, manyMore, falling, fallingLate;
  for (int32_t i = 1; i <= 6000; ++i) {
    many.push_back({i * 7, i % 3 == 0 ? i % 5 + 1 : 0});
    if (i % 2 == 0) manyMore.push_back({i * 7, i % 4 == 0 ? 2 : 0});
    falling.push_back({i * 11, 0});
  }
  for (int32_t i = 1; i <= 40000; ++i) fallingLate.push_back({i * 3, 0});
  manyMore.push_back({42, 9});  // a repeated id with a weight of its own
  // A rising list read in blocks of 4,096 values: the few ids ANDed with it are looked up
  // block by block, those next to a block's edge among them (a weight ending one block,
  // its id beginning the next), and a few it lacks.
  std::vector<TSearchPosting> rising, edges;
  for (int32_t i = 1, position = 0; i <= 30000; ++i) {
    const int32_t weight = i % 2 == 0 ? i % 7 + 1 : 0;
    position += weight != 0 ? 2 : 1;
    rising.push_back({i * 5, weight});
    const int32_t place = (position - 1) % 4096;
    if (place <= 1 || place >= 4094 || i % 997 == 0) edges.push_back({i * 5, i % 3});
    if (i % 1999 == 0) edges.push_back({i * 5 + 1, 0});
  }
  const std::vector<TSearchKey> words = {
      {"viel", "", false, many},
      {"vielfach", "", false, manyMore},
      {"fallend", "", false, falling},
      {"selten", "", false, {{14, 0}, {42, 3}, {43, 0}, {700, 8}, {41993, 1}, {66000, 0}}},
      {"doppelt", "", false, {{21, 2}, {21, 0}, {35, 0}, {44, 1}}},
      {"einmal", "", false, {{77, 0}}},
      {"spaet", "", false, {{42, 0}, {119997, 0}, {120000, 2}}},
      {"spaetfallend", "", false, fallingLate},
      {"steigend", "", false, rising},
      {"kanten", "", false, edges},
  };
  TBookModel bookModel;
  bookModel.folder = "mainbook";
  TDocumentModel document;
  document.name = "a.xml";
  document.content = HBArray{'a'};
  bookModel.documents = {document};
  bookModel.searchIndexes = {quilltest::SearchIndex("qlidx", words)};
  TPublicationModel model;
  model.books = {bookModel};
  Book book("longlists", model);

  // The writer sorts each key's postings: the ids of "fallend" are turned round in place.
  const std::string folder = book.root + "mainbook/";
  const std::string idx = quilltest::ReadFile(folder + "QLB_mainbook_qlidx.idx");
  const size_t at = idx.find("fallend");
  ASSERT_NE(at, std::string::npos);
  const int32_t offset = Hex8ToInt(idx.substr(at - 16, 8));
  const int32_t count = Hex8ToInt(idx.substr(at - 8, 8));
  std::string dat = quilltest::ReadFile(folder + "QLB_mainbook_qlidx.dat");
  for (int32_t i = 0; i < count / 2; ++i)
    for (int b = 0; b < 4; ++b)
      std::swap(dat[static_cast<size_t>(offset + i * 4 + b)], dat[static_cast<size_t>(offset + (count - 1 - i) * 4 + b)]);
  // The last two ids of "spaetfallend" swapped.
  const size_t late = idx.find("spaetfallend");
  ASSERT_NE(late, std::string::npos);
  const int32_t lateEnd = Hex8ToInt(idx.substr(late - 16, 8)) + Hex8ToInt(idx.substr(late - 8, 8)) * 4;
  for (int b = 0; b < 4; ++b) std::swap(dat[static_cast<size_t>(lateEnd - 8 + b)], dat[static_cast<size_t>(lateEnd - 4 + b)]);
  quilltest::WriteFile(folder + "QLB_mainbook_qlidx.dat", dat);
  book.set = std::make_unique<TBookSet>(book.root);
  book.set->AddBook(book.root + "mainbook\\mainbook", "mainbook/mainbook");
  TQLIndexSearch& search = book.Search();

  // A long first term read after the short one it is ANDed with, against the same term in
  // brackets, which is read whole before the next term.
  const std::pair<std::string, std::string> deferred[] = {
      {"steigend UND kanten", "(steigend) UND kanten"},
      {"viel UND selten", "(viel) UND selten"},
      {"viel selten", "(viel) selten"},
      {"viel UND doppelt", "(viel) UND doppelt"},
      {"viel UND einmal", "(viel) UND einmal"},
      {"viel* UND selten", "(viel*) UND selten"},
      {"viel* UND doppelt", "(viel*) UND doppelt"},
      {"fallend UND selten", "(fallend) UND selten"},
      {"viel UND selten ODER einmal", "(viel) UND selten ODER einmal"},
      {"viel ODER selten", "(viel) ODER selten"},
      {"viel UND vielfach", "(viel) UND vielfach"},
      {"spaetfallend UND spaet", "(spaetfallend) UND spaet"},
  };
  for (const auto& [query, whole] : deferred) {
    for (bool merge : {true, false}) {
      std::unique_ptr<TStringList> found = search.EvaluateQuery(query, nullptr, false, merge).TakeText();
      std::unique_ptr<TStringList> expected = search.EvaluateQuery(whole, nullptr, false, merge).TakeText();
      EXPECT_EQ(Entries(found.get()), Entries(expected.get())) << query << (merge ? " merged" : "");
    }
  }
  // A long term after a short one, its few ids looked up, against the same term combined
  // with the short one's hits given as a list (read through, AND NOT unrestricted).
  const std::pair<std::string, std::string> restricted[] = {
      {"selten", "UND viel"},   {"doppelt", "UND viel*"},    {"selten", "NICHT viel"},
      {"doppelt", "NICHT viel*"}, {"selten", "NICHT fallend"}, {"selten", "UND fallend"},
      {"spaet", "UND spaetfallend"},
      // AND NOT between lists of like lengths: the ids the second holds dropped as its
      // lists are walked (repeats on either side, falling ids, a single-id line).
      {"viel", "NICHT vielfach"}, {"vielfach", "NICHT viel"}, {"viel", "NICHT fallend"},
      {"viel*", "NICHT vielfach"}, {"viel", "NICHT viel*"}, {"doppelt", "NICHT selten"},
      {"spaetfallend", "NICHT spaet"}, {"viel", "NICHT einmal"}, {"fallend", "NICHT viel"},
  };
  for (const auto& [first, rest] : restricted) {
    for (bool merge : {true, false}) {
      std::unique_ptr<TStringList> initial = search.EvaluateQuery(first, nullptr, false, false).TakeText();
      std::unique_ptr<TStringList> found = search.EvaluateQuery(first + " " + rest, nullptr, false, merge).TakeText();
      std::unique_ptr<TStringList> expected = search.EvaluateQuery(rest, initial.get(), false, merge).TakeText();
      EXPECT_EQ(Entries(found.get()), Entries(expected.get())) << first << " " << rest << (merge ? " merged" : "");
    }
  }
  // The hits themselves: the higher weight of each id both hold.
  EXPECT_EQ(Entries(search.EvaluateQuery("viel UND selten", nullptr, false, true).TakeText().get()),
            (V{"14:0", "41993:1", "42:3", "700:8"}));
  EXPECT_EQ(Entries(search.EvaluateQuery("selten NICHT viel", nullptr, false, true).TakeText().get()), (V{"43:0", "66000:0"}));
}

// The debug lines of a search: every combination of two hit lists is timed, whichever path
// the lists take (a long list looked up for a few ids, an AND NOT walked against the hits,
// two lists of ids), and so is every scan of a value list or numbered range, a list of
// words included.
TEST(QueryLanguage, CombinationsAndScansLogTheirTimes) {
  std::vector<TSearchPosting> many, manyMore;
  for (int32_t i = 1; i <= 6000; ++i) {
    many.push_back({i * 7, i % 3 == 0 ? i % 5 + 1 : 0});
    if (i % 2 == 0) manyMore.push_back({i * 7, 0});
  }
  const std::vector<TSearchKey> words = {
      {"viel", "", false, many},
      {"vielfach", "", false, manyMore},
      {"selten", "", false, {{14, 0}, {42, 3}, {43, 0}, {700, 8}, {41993, 1}, {66000, 0}}},
      {"einmal", "", false, {{77, 0}}},
  };
  TBookModel bookModel;
  bookModel.folder = "mainbook";
  TDocumentModel document;
  document.name = "a.xml";
  document.content = HBArray{'a'};
  bookModel.documents = {document};
  bookModel.searchIndexes = {quilltest::SearchIndex("qlidx", words)};
  TPublicationModel model;
  model.books = {bookModel};
  Book book("timelines", model);
  struct Case {
    std::string query;
    V lines;  // the lines' starts
  };
  const Case cases[] = {
      {"viel UND selten", {"Time to CompareLinkList(4 UND 6:"}},
      {"viel NICHT vielfach", {"Time to CompareLinkList(6000 UND 3000:"}},
      {"selten ODER einmal", {"Time to CompareLinkList(6 ODER 1:"}},
      {"selten UND viel ODER einmal", {"Time to CompareLinkList(6 UND 4:", "Time to CompareLinkList(4 ODER 1:"}},
      {"[selten,einmal]", {"time for SearchAll:2 : "}},
      {"[#2]", {"time for SearchAll:3 : "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "times.log", false);
    quilltest::LogCapture log;
    book.Search().EvaluateQuery(c.query, nullptr, false, true);
    ResetLogStateForTests();
    V found;
    for (const std::string& line : quilltest::DebugLines(log))
      if (line.starts_with("Time to CompareLinkList(") || line.starts_with("time for SearchAll:"))
        found.push_back(line);
    ASSERT_EQ(found.size(), c.lines.size()) << ::testing::PrintToString(found);
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(found[i].starts_with(c.lines[i])) << found[i];
      if (found[i].starts_with("Time to")) {
        EXPECT_NE(found[i].find(" IDXFind:"), std::string::npos) << found[i];
      }
    }
  }
}

// Lines of a prefix taken together: an id without weight that an earlier line gave is not
// taken again, one with a weight is, and equal ids stand the latest first.
TEST(QueryLanguage, PrefixLinesTakeARepeatedIdOnlyWithAWeight) {
  const std::vector<TSearchKey> words = {
      {"ab", "", false, {{5, 0}, {9, 2}}},
      {"abc", "", false, {{3, 4}, {5, 0}, {9, 0}}},
      {"abd", "", false, {{5, 3}}},
  };
  TBookModel bookModel;
  bookModel.folder = "mainbook";
  TDocumentModel document;
  document.name = "a.xml";
  document.content = HBArray{'a'};
  bookModel.documents = {document};
  bookModel.searchIndexes = {quilltest::SearchIndex("qlidx", words)};
  TPublicationModel model;
  model.books = {bookModel};
  Book book("prefixrepeats", model);
  EXPECT_EQ(Entries(book.Search().EvaluateQuery("ab*", nullptr, false, false).TakeText().get()),
            (V{"3:4", "5:3", "5:0", "9:2"}));
  EXPECT_EQ(Entries(book.Search().EvaluateQuery("ab*", nullptr, false, true).TakeText().get()), (V{"3:4", "5:3", "9:2"}));
}

TEST(QueryLanguage, MergeByIdJoinsAnchors) {
  Book book("merge", ExampleModel());
  TQLIndexSearch& search = book.Search();
  std::unique_ptr<TStringList> initial = List({"k/5#a:1", "k/5#b:3", "k/5#a:0", "k/7:2", "7:1"});
  // An empty query keeps the initial list; the merge joins one site id's entries.
  EXPECT_EQ(Entries(search.EvaluateQuery("", initial.get(), false, true).TakeText().get()), (V{"k/5#b^a:3", "k/7:2"}));
  EXPECT_EQ(Entries(search.EvaluateQuery("", initial.get(), false, false).TakeText().get()),
            (V{"k/5#a:1", "k/5#b:3", "k/5#a:0", "k/7:2", "7:1"}));
}

class QueryBusy : public ::testing::Test {
 protected:
  void SetUp() override { SetBusyHost(&busy); }
  void TearDown() override {
    while (BusyStrip()) EndBusy();
  }
  THeadlessBusy busy;
};

TEST_F(QueryBusy, CancelledSearchesSaySo) {
  Book book("cancel", ExampleModel());
  TQLIndexSearch& search = book.Search();
  BeginBusy("Suche", true);
  busy.pressCancelAtPoll = 1;
  TQueryStatus status = TQueryStatus::Complete;
  EXPECT_EQ(search.EvaluateQuery("haus ODER baum", nullptr, false, true, &status).TakeText(), nullptr);
  EXPECT_EQ(status, TQueryStatus::Cancelled);
  EndBusy();

  // Cancelled on the way: what was combined so far comes back.
  BeginBusy("Suche", true);
  busy.pressCancelAtPoll = busy.polls + 4;
  std::unique_ptr<TStringList> result =
      search.EvaluateQuery("haus ODER baum ODER garten", nullptr, false, true, &status).TakeText();
  EXPECT_EQ(status, TQueryStatus::Cancelled);
  EXPECT_NE(result, nullptr);
  EndBusy();

  // The next search runs in full.
  EXPECT_EQ(Entries(search.EvaluateQuery("haus ODER baum ODER garten", nullptr, false, true, &status).TakeText().get()),
            (V{"10:0", "100:0", "20:3", "30:2", "40:5"}));
  EXPECT_EQ(status, TQueryStatus::Complete);
}

TEST_F(QueryBusy, ASearchFromAPumpedMessageIsRefused) {
  Book book("reentry", ExampleModel());
  TQLIndexSearch& search = book.Search();
  std::vector<TQueryStatus> nested;
  busy.duringPump = [&] {
    TQueryStatus status = TQueryStatus::Complete;
    EXPECT_EQ(search.EvaluateQuery("baum", nullptr, false, true, &status).TakeText(), nullptr);
    nested.push_back(status);
  };
  BeginBusy("Suche", true);
  busy.Advance(std::chrono::milliseconds(600));
  TQueryStatus status = TQueryStatus::Refused;
  EXPECT_EQ(Entries(search.EvaluateQuery("haus UND baum", nullptr, false, true, &status).TakeText().get()), (V{"20:3"}));
  EXPECT_EQ(status, TQueryStatus::Complete);
  EXPECT_EQ(nested, std::vector<TQueryStatus>{TQueryStatus::Refused});
  EndBusy();
  busy.duringPump = nullptr;
  EXPECT_EQ(Entries(search.EvaluateQuery("baum", nullptr, false, true).TakeText().get()), (V{"20:0", "40:5"}));
}

TEST(QueryLanguage, RemoteBooksHandTheWholeQueryToTheServer) {
  struct TServer : quilltest::TNullRemoteBook {
    std::vector<std::string> asked;
    std::unique_ptr<TStringList> SearchKey(const std::string& book, const std::string& query, std::string& hitWords,
                                           bool noSearch, bool mergeById) override {
      asked.push_back(book + "|" + query + "|" + (noSearch ? "1" : "0") + (mergeById ? "1" : "0"));
      hitWords = "haus^baum";
      return List({"7:2", "12:1"});
    }
  } server;
  TQLIndexSearch search("lex", "nowhere\\lex", "host", 7010);
  search.FRemote = &server;
  EXPECT_EQ(Entries(search.EvaluateQuery("haus NAHE baum", nullptr, false, true).TakeText().get()), (V{"12:1", "7:2"}));
  EXPECT_EQ(server.asked, (V{"lex|haus NAHE baum|01"}));
  EXPECT_EQ(search.FHitWords, "haus^baum");
}

// Random books and queries: the reader's evaluation of the written query against the
// model's, worked out by brute force.
TEST(QueryLanguage, AgreesWithTheModelOnRandomQueries) {
  auto verify = [](int32_t siteId, const std::string& first, const std::string& second, bool exact) {
    return std::hash<std::string>{}(std::to_string(siteId) + "|" + first + "|" + second + (exact ? "E" : "N")) % 4 != 0;
  };
  TRandom random(20261214);
  for (int round = 0; round < 48; ++round) {
    // Plain and weighted postings, words with and without umlauts (keys with entities),
    // books sorted by letters and by rank.
    const bool sameWeights = round % 2 == 0;
    const bool umlauts = round / 2 % 2 == 1;
    const bool collation = round / 4 % 2 == 1;
    if (collation) {
      GlobalCharRanking = new TMultiCompareStructure;
      GlobalCharRanking->LoadRanks(BuiltInRankLines());
    }
    TPublicationModel model = RandomSearchPublication(random, sameWeights, umlauts, collation);
    Book book("random" + std::to_string(round), model);
    // The rule files as the program loads them.
    TTools tools;
    tools.FProgramDir = plat::FromNativePath(book.root);
    LoadTextRules(tools);
    GlobalTools = &tools;
    struct TReset {
      ~TReset() {
        GlobalTools = nullptr;
        FreeCharRanking();
        InitCharWrapTable();
      }
    } reset;
    ASSERT_EQ(book.set->NST(), collation);
    TQLIndexSearch& search = book.Search();
    search.OnVerifyDocument = [&](TQLIndexSearch*, const std::string& item, const std::string& first,
                                  const std::string& second, bool& found, bool exact) {
      found = verify(ParseInt(HitKey(item)), VerifyText(first), VerifyText(second), exact);
    };
    TQueryOracle oracle = OracleFor(model);
    oracle.verify = verify;
    for (int q = 0; q < 80; ++q) {
      const TQuery query = RandomQuery(random, model.books[0]);
      const std::string text = RenderQuery(query);
      const TOracleHits expected = oracle.Evaluate(query);
      std::unique_ptr<TStringList> result = search.EvaluateQuery(text, nullptr, false, true).TakeText();
      ASSERT_NE(result, nullptr) << text;
      std::map<int32_t, int32_t> found;
      for (int i = 0; i < result->Count(); ++i) {
        EXPECT_TRUE(found.emplace(ParseInt((*result)[i]), static_cast<int32_t>(result->Objects(i))).second)
            << text << ": " << (*result)[i] << " twice after the merge";
      }
      std::set<int32_t> expectedIds, foundIds;
      for (const auto& [id, weights] : expected) expectedIds.insert(id);
      for (const auto& [id, weight] : found) foundIds.insert(id);
      ASSERT_EQ(foundIds, expectedIds) << "round " << round << ": " << text;
      for (const auto& [id, weight] : found) {
        const std::set<int32_t>& weights = expected.at(id);
        EXPECT_TRUE(weights.count(weight)) << text << ": site " << id << " weight " << weight;
      }
      // Without the merge the same documents, some perhaps more than once.
      if (q % 4 == 0) {
        std::unique_ptr<TStringList> unmerged = search.EvaluateQuery(text, nullptr, false, false).TakeText();
        std::set<int32_t> ids;
        for (int i = 0; i < unmerged->Count(); ++i) ids.insert(ParseInt((*unmerged)[i]));
        EXPECT_EQ(ids, expectedIds) << text;
      }
    }
  }
}

}  // namespace
