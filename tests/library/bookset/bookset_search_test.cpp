// The search over a whole publication: a main book, a book added to it and an update book
// that replaces one of its documents, with the reader's form values, notes and outside
// files; nearness and phrases checked on the written documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/corpus.h"
#include "publisher/qlxsource.h"
#include "publisher/queryoracle.h"
#include "publisher/writers.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;
using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;
using V = std::vector<std::string>;

const std::string FF = "\xFF";

TBookModel TextBook(const std::string& key, const std::string& folder, const std::string& config,
                    const std::vector<std::pair<std::string, std::string>>& documents) {
  TBookModel book;
  book.key = key;
  book.folder = folder;
  book.config = config;
  for (const auto& [name, text] : documents) {
    TDocumentModel doc;
    doc.name = name;
    doc.content = QLXFromSource("<FILE><P>" + text + "</P></FILE>", vocDocument);
    book.documents.push_back(doc);
    book.contents.push_back(ContentsEntry(name, name));
  }
  // The full-text index of the documents' words, weighted by their occurrences.
  const TSiteIdMap sites = BuildContainer(book).siteIdsByName;
  std::map<std::string, std::map<int32_t, int32_t>> words;
  for (const auto& [name, text] : documents)
    for (const std::string& word : SplitSkippingEmpty(AnsiLowerCase(text), ' ')) ++words[word][sites.at(name)];
  TSearchIndexModel index;
  index.name = "qlidx";
  for (const auto& [word, postings] : words) {
    TSearchKey key{word, "", false, {}};
    for (const auto& [site, count] : postings) key.postings.push_back({site, count});
    index.keys.push_back(key);
  }
  book.searchIndexes = {index};
  return book;
}

class PublicationSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCharWrapTable();
    SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
    GlobalTools = &tools_;
    model_.books = {
        TextBook("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Haupt\r\n",
                 {{"kap1.xml", "Das alte Haus steht am Baum"},
                  {"kap2.xml", "Haus und Garten ohne Baum"},
                  {"kap3.xml", "Garten Haus Haus Haus"}}),
        TextBook("zusatz/mainbook", "zusatz", "[Book]\r\nTitle=Zusatz\r\nMode=addbook\r\n",
                 {{"z1.xml", "Ein Haus am See Haus"}}),
        TextBook("update/mainbook", "update", "[Book]\r\nMode=replacefile\r\n", {{"kap2.xml", "Neues Haus am Baum"}}),
    };
    // A weight beyond the 16 bits a hit carries it in.
    TBookModel& main = model_.books[0];
    const int32_t kap1 = BuildContainer(main).siteIdsByName.at("kap1.xml");
    main.searchIndexes[0].keys.push_back({"riese", "", false, {{kap1, 70000}}});
    root_ = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model_, root_, &error)) << error;
    set_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    set_->AddBook(root_ + "mainbook\\mainbook", "mainbook/mainbook");
    set_->AddBook(root_ + "zusatz\\mainbook", "zusatz/mainbook");
    set_->AddBook(root_ + "update\\mainbook", "update/mainbook");
    ASSERT_EQ(set_->BookCount(), 3);
  }
  void TearDown() override {
    set_.reset();
    GlobalTools = nullptr;
    SetQLXWrapNamesSource({});
  }

  std::string Hit(int book, const std::string& name) const {
    const TBookModel& model = model_.books[static_cast<size_t>(book)];
    return model.key + "/" + std::to_string(BuildContainer(model).siteIdsByName.at(name));
  }
  // "entry:book:weight"
  std::string Entry(int book, const std::string& name, int weight, int bookIndex = -1) const {
    return Hit(book, name) + ":" + std::to_string(bookIndex < 0 ? book : bookIndex) + ":" + std::to_string(weight);
  }
  // The main book's entries in the order of their site ids' text, as its search gives them.
  V MainOrder(std::vector<std::pair<std::string, std::string>> entries) const {
    std::sort(entries.begin(), entries.end());
    V out;
    for (auto& [id, entry] : entries) out.push_back(entry);
    return out;
  }
  std::string Id(int book, const std::string& name) const {
    return std::to_string(BuildContainer(model_.books[static_cast<size_t>(book)]).siteIdsByName.at(name));
  }

  static V Entries(const TStringList* list) {
    if (!list) return {"nil"};
    V out;
    for (int i = 0; i < list->Count(); ++i) {
      const auto object = static_cast<uint32_t>(list->Objects(i));
      out.push_back((*list)[i] + ":" + std::to_string(object & 0xFFFF) + ":" + std::to_string(object >> 16));
    }
    return out;
  }
  V Run(const std::string& query, bool firstHitOnly = false) {
    TQueryStatus status = TQueryStatus::Refused;
    std::unique_ptr<TStringList> hits = set_->Search(query, false, true, firstHitOnly, &status);
    EXPECT_EQ(status, TQueryStatus::Complete) << query;
    return Entries(hits.get());
  }

  TTools tools_;
  TPublicationModel model_;
  std::string root_;
  std::unique_ptr<TBookSet> set_;
};

TEST_F(PublicationSearch, BooksFollowEachOtherAndTheUpdateStandsForTheDocumentItReplaces) {
  // The main book's kap2 is left out for the update's, which comes with the update book;
  // hits keep their book.
  V expected = MainOrder({{Id(0, "kap1.xml"), Entry(0, "kap1.xml", 1)}, {Id(0, "kap3.xml"), Entry(0, "kap3.xml", 3)}});
  expected.push_back(Entry(1, "z1.xml", 2));
  expected.push_back(Entry(2, "kap2.xml", 1));
  EXPECT_EQ(Run("haus"), expected);
  EXPECT_EQ(set_->HitWords(), "haus");
  // A word only the replaced version holds finds nothing there; one only the update holds
  // finds the update.
  EXPECT_EQ(Run("garten"), V{Entry(0, "kap3.xml", 1)});
  EXPECT_EQ(Run("neues"), V{Entry(2, "kap2.xml", 1)});
  EXPECT_EQ(Run("see ODER neues"), (V{Entry(1, "z1.xml", 1), Entry(2, "kap2.xml", 1)}));
  EXPECT_EQ(Run("fehlt"), V{});
  EXPECT_EQ(Run("riese"), V{Entry(0, "kap1.xml", 65535)});
  EXPECT_TRUE(set_->IsReplacedSiteID("mainbook/mainbook", std::stoi(Id(0, "kap2.xml"))));
  EXPECT_FALSE(set_->IsReplacedSiteID("zusatz/mainbook", std::stoi(Id(0, "kap2.xml"))));
  EXPECT_FALSE(set_->IsReplacedSiteID("mainbook/mainbook", std::stoi(Id(0, "kap1.xml"))));
}

TEST_F(PublicationSearch, NearnessAndPhrasesAreCheckedOnTheDocuments) {
  // kap1: two words between; the update's kap2: one. The replaced kap2 would pass too.
  EXPECT_EQ(Run("haus NAHE baum"), (V{Entry(0, "kap1.xml", 1), Entry(2, "kap2.xml", 1)}));
  EXPECT_NE(set_->HitWords().find("haus" + FF + "*" + FF + "baum"), std::string::npos) << set_->HitWords();
  EXPECT_EQ(Run("baum NAHE haus"), V{});
  EXPECT_EQ(Run("haus NAHE see"), V{Entry(1, "z1.xml", 2)});
  EXPECT_EQ(Run("alte EXAKT haus"), V{Entry(0, "kap1.xml", 1)});
  EXPECT_EQ(Run("alte" + FF + "haus"), V{Entry(0, "kap1.xml", 1)});
  EXPECT_EQ(Run("haus EXAKT alte"), V{});
  EXPECT_EQ(Run("haus EXAKT am"), (V{Entry(1, "z1.xml", 2), Entry(2, "kap2.xml", 1)}));
  // The update's text, not the replaced one's.
  EXPECT_EQ(Run("haus EXAKT und"), V{});
}

TEST_F(PublicationSearch, LimitsFirstHitsAndRanking) {
  const V all = Run("haus");
  ASSERT_EQ(all.size(), 4u);

  tools_.FOptions.SetValue("SHOWSEARCHMAXWARNING", "1");
  tools_.FOptions.SetValue("SEARCHMAXWARNING", "2");
  // Counted over every entry the books give, the replaced kap2 of the main book too.
  V expected;
  int seen = 0;
  for (const std::string& entry : MainOrder({{Id(0, "kap1.xml"), Entry(0, "kap1.xml", 1)},
                                             {Id(0, "kap2.xml"), ""},
                                             {Id(0, "kap3.xml"), Entry(0, "kap3.xml", 3)}})) {
    if (++seen > 2) break;
    if (!entry.empty()) expected.push_back(entry);
  }
  EXPECT_EQ(Run("haus"), expected);
  // The added book's hit is the fourth.
  tools_.FOptions.SetValue("SEARCHMAXWARNING", "3");
  EXPECT_EQ(Run("haus"),
            MainOrder({{Id(0, "kap1.xml"), Entry(0, "kap1.xml", 1)}, {Id(0, "kap3.xml"), Entry(0, "kap3.xml", 3)}}));
  tools_.FOptions.SetValue("SEARCHMAXWARNING", "x");  // no number: no limit
  EXPECT_EQ(Run("haus"), all);
  tools_.FOptions.SetValue("SHOWSEARCHMAXWARNING", "0");

  // One hit of each book.
  const V first = Run("haus", true);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[1], Entry(1, "z1.xml", 2));
  EXPECT_EQ(first[2], Entry(2, "kap2.xml", 1));

  tools_.FOptions.SetValue("MAINVIEWBYRANKING", "1");
  const V ranked = Run("haus");
  ASSERT_EQ(ranked.size(), 4u);
  EXPECT_EQ(ranked[0], Entry(0, "kap3.xml", 3));
  EXPECT_EQ(ranked[1], Entry(1, "z1.xml", 2));
  EXPECT_EQ(std::set<std::string>(ranked.begin() + 2, ranked.end()),
            (std::set<std::string>{Entry(0, "kap1.xml", 1), Entry(2, "kap2.xml", 1)}));
}

TEST_F(PublicationSearch, FormsNotesAndOutsideFiles) {
  set_->SetFormValue("mainbook/mainbook/kap3.xml", "name=Meier");
  set_->SetFormValue("zusatz/mainbook/z1.xml", "ort=Haus");
  set_->SetNote("mainbook/mainbook/kap1.xml", "Anruf bei Meier");
  set_->SetNote("mainbook/mainbook/kap3.xml", "Meier");
  const std::string file = quilltest::SubFolder("outside") + "Brief.txt";
  quilltest::WriteFile(file, "Lieber Herr Meier");
  const std::string path = plat::FromNativePath(file);
  {
    THeadlessBusy busy;
    SetBusyHost(&busy);
    set_->CreateDynDocIdx(path);
    SetBusyHost(nullptr);
  }
  tools_.FDynamicToc.Add("0.-1=,,\"" + path + "\",Mein Brief");

  // Notes are searched only when asked for.
  EXPECT_EQ(Run("Meier"), (V{Entry(0, "kap3.xml", 0), "!!0.-1!" + path + ":0:0"}));
  tools_.FOptions.SetValue("AUTOSEARCHNOTES", "1");
  // The note of kap3 finds a document the forms found already; kap1 comes from its note.
  EXPECT_EQ(Run("Meier"),
            (V{Entry(0, "kap3.xml", 0), Entry(0, "kap1.xml", 0), "!!0.-1!" + path + ":0:0"}));
  EXPECT_EQ(Run("notiz:anruf UND"), V{Entry(0, "kap1.xml", 0)});
  EXPECT_EQ(Run("( UND ODER )"), V{});
  // A form hit on a document the books found stands twice, with its own book.
  V haus = Run("haus");
  ASSERT_EQ(haus.size(), 5u);
  EXPECT_EQ(haus[2], Entry(1, "z1.xml", 2));
  EXPECT_EQ(haus[4], Entry(1, "z1.xml", 0));
  // An outside file that no contents entry shows gives no hit.
  tools_.FDynamicToc.Clear();
  EXPECT_EQ(Run("Lieber"), V{});
}

// A group nested deeper than the evaluator follows is left out of its book's hits, and the
// search says that its result is incomplete.
TEST_F(PublicationSearch, ADeepGroupMakesTheSearchIncomplete) {
  const std::string deep = std::string(250, '(') + "baum" + std::string(250, ')');
  TQueryStatus status = TQueryStatus::Complete;
  std::unique_ptr<TStringList> hits = set_->Search("haus ODER " + deep, false, true, false, &status);
  EXPECT_EQ(status, TQueryStatus::Incomplete);
  EXPECT_EQ(Entries(hits.get()), Run("haus"));
}

TEST_F(PublicationSearch, CancelledAndNestedSearches) {
  THeadlessBusy busy;
  SetBusyHost(&busy);
  BeginBusy("Suche", true);
  busy.pressCancelAtPoll = 1;
  TQueryStatus status = TQueryStatus::Complete;
  std::unique_ptr<TStringList> hits = set_->Search("haus", false, true, false, &status);
  EXPECT_EQ(status, TQueryStatus::Cancelled);
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->Count(), 0);
  EndBusy();

  std::vector<TQueryStatus> nested;
  busy.duringPump = [&] {
    TQueryStatus inner = TQueryStatus::Complete;
    EXPECT_EQ(set_->Search("baum", false, true, false, &inner), nullptr);
    nested.push_back(inner);
  };
  BeginBusy("Suche", true);
  busy.Advance(std::chrono::milliseconds(600));
  EXPECT_EQ(Entries(set_->Search("haus NAHE baum", false, true, false, &status).get()).size(), 2u);
  EXPECT_EQ(status, TQueryStatus::Complete);
  EXPECT_FALSE(nested.empty());
  for (TQueryStatus inner : nested) EXPECT_EQ(inner, TQueryStatus::Refused);
  EndBusy();
  busy.duringPump = nullptr;
  SetBusyHost(nullptr);
  EXPECT_EQ(Run("baum").size(), 2u);
}

TEST(PublicationSearchMarks, MarkWordsAreAddedOnce) {
  TBookSet set(plat::FromNativePath(quilltest::SubFolder("marks")));
  set.Search("", false, true, false);
  set.AddMarkWords("Haus^baum^^");
  set.AddMarkWords("haus^BAUM^see");
  EXPECT_EQ(set.HitWords(), "Haus^baum^see");
  // A word that only ends a present word is a word of its own.
  set.AddMarkWords("ee^garten^SEE");
  EXPECT_EQ(set.HitWords(), "Haus^baum^see^ee^garten");
  set.Search("", false, true, false);
  EXPECT_EQ(set.HitWords(), "");
}

// Random books and queries: the same random book as the main book and as an added book.
// Their documents hold no text, so every NAHE and EXAKT check fails, in the model too.
TEST(PublicationSearchModel, TwoBooksAgreeWithTheModel) {
  TRandom random(1412);
  for (int round = 0; round < 12; ++round) {
    TPublicationModel model = RandomSearchPublication(random, round % 2 == 0);
    TBookModel added = model.books[0];
    added.key = "zusatz/mainbook";
    added.folder = "zusatz";
    added.config = "[Book]\r\nMode=addbook\r\n";
    model.books.push_back(added);
    const std::string root = quilltest::SubFolder("random" + std::to_string(round));
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    TBookSet set(root);
    set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(root + "zusatz\\mainbook", "zusatz/mainbook");
    ASSERT_EQ(set.BookCount(), 2);
    TQueryOracle oracle = OracleFor(model);
    oracle.verify = [](int32_t, const std::string&, const std::string&, bool) { return false; };
    for (int q = 0; q < 40; ++q) {
      const TQuery query = RandomQuery(random, model.books[0]);
      const std::string text = RenderQuery(query);
      const TOracleHits expected = oracle.Evaluate(query);
      std::unique_ptr<TStringList> hits = set.Search(text, false, true, false);
      ASSERT_NE(hits, nullptr) << text;
      ASSERT_EQ(hits->Count(), static_cast<int>(2 * expected.size())) << text;
      for (int i = 0; i < hits->Count(); ++i) {
        const int book = i < static_cast<int>(expected.size()) ? 0 : 1;
        const std::string key = book == 0 ? "mainbook/mainbook/" : "zusatz/mainbook/";
        const std::string& entry = (*hits)[i];
        ASSERT_EQ(entry.substr(0, key.size()), key) << text << ": " << entry;
        const int32_t site = ParseInt(entry.substr(key.size()));
        ASSERT_TRUE(expected.count(site)) << text << ": " << entry;
        const auto object = static_cast<uint32_t>(hits->Objects(i));
        EXPECT_EQ(static_cast<int>(object & 0xFFFF), book) << text;
        EXPECT_TRUE(expected.at(site).count(static_cast<int32_t>(object >> 16))) << text << ": " << entry;
      }
    }
  }
}

// A generated corpus written as a publication and searched with its rule files, as the
// program searches it: the settings object holding them is the global one while this lives.
struct TCorpusSearch {
  TPublicationModel model;
  std::string root;  // native
  TTools tools;
  TCorpusSearch(const TCorpusOptions& options, const std::string& name)
      : model(GenerateCorpus(options)), root(quilltest::SubFolder(name)) {
    EXPECT_TRUE(WritePublication(model, root));
    tools.FProgramDir = plat::FromNativePath(root);
    LoadTextRules(tools);
    GlobalTools = &tools;
  }
  ~TCorpusSearch() {
    GlobalTools = nullptr;
    InitCharWrapTable();
  }
};

// Keys with entities stand where their letters sort ("s&uuml;dteil" after "symbol"), as
// the publication's KeyEntity.cfg has them: a reader comparing them by those rules finds a
// prefix's words wherever the lookup's first probes land, on such a key among them.
TEST(PublicationSearchModel, APrefixIsFoundWhereverItsLookupLandsAmongKeysWithEntities) {
  for (int fillers = 0; fillers < 24; ++fillers) {
    SCOPED_TRACE(fillers);
    std::string words = "suche suchen suchfeld symbol s&uuml;dteil st&auml;rke sauerstoff schwefel";
    for (int i = 0; i < fillers; ++i) words += " tal" + std::to_string(100 + i);
    TPublicationModel model;
    model.rules.keyEntities = LetterKeyEntities();
    model.books = {TextBook("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Haupt\r\n",
                            {{"seite.xml", words}, {"andere.xml", "Suchen Sie weiter"}})};
    const std::string root = quilltest::SubFolder("entities" + std::to_string(fillers));
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    TTools tools;
    tools.FProgramDir = plat::FromNativePath(root);
    LoadTextRules(tools);
    GlobalTools = &tools;
    TBookSet set(plat::FromNativePath(root));
    ASSERT_TRUE(set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    const TSiteIdMap sites = BuildContainer(model.books[0]).siteIdsByName;
    const std::string page = "mainbook/mainbook/" + std::to_string(sites.at("seite.xml"));
    const std::string other = "mainbook/mainbook/" + std::to_string(sites.at("andere.xml"));
    const struct {
      const char* query;
      std::set<std::string> pages;
    } cases[] = {
        {"Such*", {page, other}}, {"Suchf*", {page}}, {"S\xFC\x64teil", {page}}, {"Symbol", {page}}, {"St\xE4rke", {page}}};
    for (const auto& c : cases) {
      std::unique_ptr<TStringList> hits = set.Search(c.query, false, false, false);
      std::set<std::string> found;
      for (int i = 0; hits && i < hits->Count(); ++i) found.insert((*hits)[i]);
      EXPECT_EQ(found, c.pages) << c.query;
    }
    GlobalTools = nullptr;
    InitCharWrapTable();
  }
}

// Random queries over a generated corpus, as the search box runs them, against the
// documents' own words: single words and prefixes (words with umlauts among them) joined
// by UND, ODER and NICHT strictly from left to right; a word's weight is its count in the
// document (a word found once in one document only is written without one), the higher
// weight kept where two terms meet.
TEST(PublicationSearchModel, CorpusQueriesAgreeWithTheDocumentsWords) {
  TCorpusOptions options;
  options.documents = 400;
  options.wordsPerDocument = 40;
  options.vocabulary = 300;
  options.fullTextIndex = true;
  const TCorpusSearch corpus(options, "corpusqueries");
  const TPublicationModel& model = corpus.model;
  const std::string& root = corpus.root;
  TBookSet set(plat::FromNativePath(root));
  set.AddBook(root + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");

  const TCorpusGenerator generator(options);
  const std::vector<std::string>& vocabulary = generator.Vocabulary();
  const std::vector<int32_t> siteIds = BuildContainer(model.books[0]).siteIds;
  // Per word, its documents with their counts.
  std::map<std::string, std::map<int32_t, int>> counts;
  for (int number = 0; number < options.documents; ++number)
    for (int rank : generator.DocumentWords(number)) ++counts[vocabulary[static_cast<size_t>(rank)]][siteIds[number]];

  auto matches = [&](const std::string& term) {
    std::map<int32_t, int> hits;
    const bool prefix = term.ends_with('*');
    const std::string stem = prefix ? term.substr(0, term.size() - 1) : term;
    for (const auto& [word, documents] : counts) {
      if (prefix ? !word.starts_with(stem) : word != stem) continue;
      for (const auto& [site, count] : documents) {
        // Written without a weight when the word is found once in one document only.
        const int weight = documents.size() == 1 && count == 1 ? 0 : count;
        hits[site] = std::max(hits[site], weight);
      }
    }
    return hits;
  };
  const std::set<std::string> operatorWords = {"UND", "ODER", "NICHT", "NAHE", "EXAKT", "ALL"};
  TRandom random(31);
  for (int q = 0; q < 150; ++q) {
    std::string query;
    std::map<int32_t, int> expected;
    const int terms = 1 + static_cast<int>(random.Below(3));
    for (int t = 0; t < terms; ++t) {
      // Frequent words mostly, now and then a rare one.
      const size_t rank = random.Below(4) == 0 ? random.Below(vocabulary.size()) : random.Below(25);
      std::string term = vocabulary[rank];
      if (operatorWords.count(plat::AnsiUpperCase(term))) term = vocabulary[0];
      if (random.Below(4) == 0) term = term.substr(0, std::min<size_t>(term.size(), 2 + random.Below(2))) + "*";
      const std::map<int32_t, int> hits = matches(term);
      if (t == 0) {
        query = term;
        expected = hits;
        continue;
      }
      const uint64_t op = random.Below(3);
      query += op == 0 ? " UND " : op == 1 ? " ODER " : " NICHT ";
      query += term;
      std::map<int32_t, int> combined;
      for (const auto& [site, weight] : expected) {
        const auto other = hits.find(site);
        if (op == 0 && other != hits.end()) combined[site] = std::max(weight, other->second);
        if (op == 1) combined[site] = other == hits.end() ? weight : std::max(weight, other->second);
        if (op == 2 && other == hits.end()) combined[site] = weight;
      }
      if (op == 1)
        for (const auto& [site, weight] : hits) combined.emplace(site, weight);
      expected = std::move(combined);
    }
    std::unique_ptr<TStringList> result = set.Search(query, false, true, false);
    ASSERT_NE(result, nullptr) << query;
    std::map<int32_t, int> found;
    for (int i = 0; i < result->Count(); ++i) {
      EXPECT_TRUE(found.emplace(ParseInt(HitKey((*result)[i])), static_cast<int>(result->Objects(i) >> 16)).second)
          << query << ": " << (*result)[i] << " twice";
    }
    // A prefix's documents come once per matching word; which of their weights an AND
    // keeps follows the order of the lists, so only the documents are compared.
    if (query.find('*') != std::string::npos) {
      for (auto* hits : {&found, &expected})
        for (auto& [site, weight] : *hits) weight = 0;
    }
    EXPECT_EQ(found, expected) << query;
  }
}

// The queries a reader types one after another into one reader: phrases of a document's
// words (the first 20 of a run, then all 43 of it: more distinct words than the kept texts
// hold places for at once), NAHE pairs and chains, wildcards, and repeats. Each finds in one
// book set, run in order, again, and shuffled, what it finds in a book set that runs it
// alone; with the usual bound of kept texts and with one so small that the places of
// earlier searches must make room for later ones.
TEST(PublicationSearchModel, QueriesInOneBookSetFindWhatEachFindsAlone) {
  const TCorpusOptions options{
      .documents = 300, .wordsPerDocument = 60, .vocabulary = 200, .qlx = true, .fullTextIndex = true};
  const TCorpusSearch corpus(options, "onebookset");
  const std::string& root = corpus.root;
  // Paragraphs end words, as the corpus's rule files say: phrases reach from one to the next.
  SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
  struct TReset {
    ~TReset() { SetQLXWrapNamesSource({}); }
  } reset;

  const TCorpusGenerator generator(options);
  const std::vector<std::string>& vocabulary = generator.Vocabulary();
  auto word = [&](int number, size_t at) { return vocabulary[static_cast<size_t>(generator.DocumentWords(number)[at])]; };
  // A run of a document's words as the search box makes a phrase typed in quotes.
  auto phrase = [&](int number, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count; ++i) text += (i > from ? FF : "") + word(number, i);
    return text;
  };
  const std::string& a = vocabulary[0];
  const std::string& b = vocabulary[1];
  const std::string& c = vocabulary[2];
  const std::string prefix = vocabulary[3].substr(0, 2) + "*";
  std::vector<std::string> queries = {
      phrase(7, 5, 20),
      phrase(7, 5, 43),
      a + " NAHE " + b,
      phrase(11, 0, 33),
      prefix + " NAHE " + c,
      phrase(7, 5, 20),
      b + " NAHE " + a + " NAHE " + c,
      phrase(20, 10, 3),
      prefix + " EXAKT " + b,
      a + " EXAKT " + b,
      phrase(7, 5, 43),
      phrase(40, 2, 2) + " ODER " + phrase(41, 7, 4),
      c + " NAHE " + vocabulary[50],
      a + " NAHE " + b,
  };
  using THits = std::vector<std::pair<std::string, int64_t>>;
  auto search = [&](TBookSet& set, const std::string& query) {
    THits hits;
    std::unique_ptr<TStringList> list = set.Search(query, false, true, false);
    for (int i = 0; list && i < list->Count(); ++i) hits.emplace_back((*list)[i], static_cast<int64_t>(list->Objects(i)));
    return hits;
  };
  auto open = [&](size_t keptTextBytes) {
    auto set = std::make_unique<TBookSet>(plat::FromNativePath(root), keptTextBytes);
    set->AddBook(root + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
    return set;
  };
  std::map<std::string, THits> alone;
  for (const std::string& query : queries) alone[query] = search(*open(TBookSet::kKeptTextBytes), query);
  EXPECT_FALSE(alone[phrase(7, 5, 43)].empty());
  EXPECT_FALSE(alone[phrase(11, 0, 33)].empty());
  EXPECT_FALSE(alone[a + " NAHE " + b].empty());

  std::mt19937 random(3);
  for (const size_t keptTextBytes : {TBookSet::kKeptTextBytes, size_t{1} << 16}) {
    std::unique_ptr<TBookSet> set = open(keptTextBytes);
    std::vector<std::string> order = queries;
    for (int round = 0; round < 3; ++round) {
      if (round == 2) std::shuffle(order.begin(), order.end(), random);
      for (const std::string& query : order)
        ASSERT_EQ(search(*set, query), alone[query]) << "kept bytes " << keptTextBytes << ", round " << round << ": " << query;
    }
  }
}

}  // namespace
