// Corpora as QLX documents with their full-text index: what the benchmarks read.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/settings.h"
#include "document/domdump.h"
#include "document/qlxparser.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

TEST(PublisherCorpus, QLXDocumentsAndFullTextIndexAgreeWithTheWords) {
  TCorpusOptions options;
  options.documents = 60;
  options.wordsPerDocument = 30;
  options.vocabulary = 300;
  options.qlx = true;
  options.fullTextIndex = true;
  const std::string streamed = quilltest::SubFolder("streamed");
  const std::string whole = quilltest::SubFolder("whole");
  ASSERT_TRUE(WriteCorpus(options, streamed));
  ASSERT_TRUE(WritePublication(GenerateCorpus(options), whole));
  for (const char* name : {"QLB_mainbook_qlidx.idx", "QLB_mainbook_qlidx.dat", "mainbook.cfg", "QLB_mainbook.idx"}) {
    const std::string bytes = quilltest::ReadFile(streamed + "mainbook/mainbook/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, quilltest::ReadFile(whole + "mainbook/mainbook/" + name)) << name;
  }
  // The rule files a real book ships: keys with entities find words with umlauts.
  for (const char* name : {"KeyEntity.cfg", "KeyWordWrap.cfg"}) {
    const std::string bytes = quilltest::ReadFile(streamed + name);
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, quilltest::ReadFile(whole + name)) << name;
  }
  // Searched as the program searches: with the publication's rule files.
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(streamed);
  LoadTextRules(tools);
  GlobalTools = &tools;
  struct TReset {
    ~TReset() { GlobalTools = nullptr; }
  } reset;

  const std::string path = streamed + "mainbook/mainbook/mainbook";
  TQLBReader reader("mainbook", path);
  ASSERT_TRUE(reader.OpenFiles());
  TCorpusGenerator generator(options);
  // The oracle: each word's documents and occurrences, from the generator.
  std::map<int, std::map<int32_t, int>> expected;
  std::map<std::string, int32_t> siteOf;
  for (const std::string& line : reader.AllDocumentLines()) siteOf[line.substr(8)] = Hex8ToInt(line.substr(0, 8));
  for (int number = 0; number < options.documents; ++number) {
    ASSERT_TRUE(siteOf.contains(generator.Name(number))) << generator.Name(number);
    const int32_t siteId = siteOf[generator.Name(number)];
    for (int rank : generator.DocumentWords(number)) ++expected[rank][siteId];

    // The QLX document holds the plain document's text, a paragraph a line.
    HBArray data;
    reader.ReadItem(siteId, "", data);
    TQLXParser parser(vocDocument);
    parser.SetData(std::move(data));
    int32_t hits = 0, count = 0;
    const tQLXDomNode* root = parser.Parse("", "", hits, count);
    ASSERT_NE(root, nullptr) << parser.Defect();
    TCorpusOptions plain = options;
    plain.qlx = false;
    const HBArray text = TCorpusGenerator(plain).Document(number).content;
    std::string lines(text.begin(), text.end());
    std::erase(lines, '\n');
    EXPECT_EQ(DomPlainText(root), lines) << number;
  }

  TQLIndexSearch search("mainbook", path, "", 0);
  ASSERT_TRUE(search.HasIndex("qlidx"));
  for (const auto& [rank, sites] : expected) {
    // As the index holds the word.
    const std::string& word = generator.Vocabulary()[static_cast<size_t>(rank)];
    const THitSet hits = search.SearchTerm("qlidx", EncodeEntities(word), nullptr, nullptr);
    ASSERT_EQ(hits.form, THitSet::TForm::Ids) << word;
    std::map<int32_t, int> postings;
    for (const TIdHit& hit : hits.ids) postings[hit.siteId] = hit.weight;
    EXPECT_EQ(postings.size(), hits.ids.size()) << word;  // each document once
    // A single occurrence in a single document is written as a bare id, without weight.
    if (sites.size() == 1 && sites.begin()->second == 1 && !postings.empty()) postings.begin()->second = 1;
    EXPECT_EQ(postings, sites) << word;
  }
  // Typed as the reader types them, words with umlauts among them.
  int umlauts = 0;
  for (const auto& [rank, sites] : expected) {
    const std::string& word = generator.Vocabulary()[static_cast<size_t>(rank)];
    if (word.find_first_of("\xE4\xF6\xFC\xDF") == std::string::npos) continue;
    ++umlauts;
    std::unique_ptr<TStringList> result = search.SearchIndex("qlidx", word, nullptr);
    ASSERT_NE(result, nullptr);
    std::set<int32_t> found;
    for (const std::string& entry : *result) found.insert(ParseInt(entry));
    EXPECT_EQ(found.size(), sites.size()) << word;
  }
  EXPECT_GT(umlauts, 10);

  // The field index titel: a document's first three words, as its contents title.
  std::map<int, std::set<int32_t>> titled;
  for (int number = 0; number < options.documents; ++number) {
    const std::vector<int> words = generator.DocumentWords(number);
    for (size_t i = 0; i < 3 && i < words.size(); ++i) titled[words[i]].insert(siteOf[generator.Name(number)]);
  }
  ASSERT_TRUE(search.HasIndex("titel"));
  for (const auto& [rank, sites] : titled) {
    const std::string& word = generator.Vocabulary()[static_cast<size_t>(rank)];
    std::set<int32_t> found;
    for (const TIdHit& hit : search.SearchTerm("titel", word, nullptr, nullptr).ids) found.insert(hit.siteId);
    EXPECT_EQ(found, sites) << word;
  }
}

// A paragraph a line: the last word of one line and the first of the next are two words to
// the document checks as they are to the index, so phrases and NAHE reach across lines.
TEST(PublisherCorpus, PhrasesAndNearnessReachFromOneLineToTheNext) {
  TCorpusOptions options;
  options.documents = 20;
  options.wordsPerDocument = 30;
  options.vocabulary = 300;
  options.qlx = true;
  options.fullTextIndex = true;
  const std::string folder = quilltest::SubFolder("lines");
  ASSERT_TRUE(WriteCorpus(options, folder));
  EXPECT_NE(quilltest::ReadFile(folder + "KeyWordWrap.cfg").find("[Wrap]\r\nP=1\r\n"), std::string::npos);

  TTools tools;
  tools.FProgramDir = plat::FromNativePath(folder);
  LoadTextRules(tools);
  GlobalTools = &tools;
  const std::string savedProgramDir = ProgramDir;
  ProgramDir = tools.FProgramDir;
  struct TReset {
    std::string programDir;
    ~TReset() {
      GlobalTools = nullptr;
      ProgramDir = programDir;
      InitCharWrapTable();
    }
  } reset{savedProgramDir};

  const std::string path = folder + "mainbook/mainbook/mainbook";
  TQLBReader reader("mainbook", path);
  ASSERT_TRUE(reader.OpenFiles());
  TCorpusGenerator generator(options);
  std::map<std::string, int32_t> siteOf;
  for (const std::string& line : reader.AllDocumentLines()) siteOf[line.substr(8)] = Hex8ToInt(line.substr(0, 8));

  TBookSet set(tools.FProgramDir);
  ASSERT_TRUE(set.AddBook(tools.FProgramDir + "mainbook\\mainbook\\mainbook", "mainbook/mainbook"));
  for (int number : {0, 7}) {
    // Twelve words a line: words 11 and 12 stand on either side of the first line end.
    const std::vector<int> words = generator.DocumentWords(number);
    const std::string& last = generator.Vocabulary()[static_cast<size_t>(words[11])];
    const std::string& next = generator.Vocabulary()[static_cast<size_t>(words[12])];
    const std::string hit = "mainbook/mainbook/" + std::to_string(siteOf[generator.Name(number)]);
    for (const std::string& op : {"EXAKT", "NAHE"}) {
      const std::string query = last + " " + op + " " + next;
      std::unique_ptr<TStringList> hits = set.Search(query, false, true, false);
      ASSERT_NE(hits, nullptr) << query;
      std::set<std::string> found;
      for (const std::string& entry : *hits) found.insert(entry.substr(0, entry.find_first_of("#?")));
      EXPECT_TRUE(found.contains(hit)) << query << " in document " << number;
    }
  }
}

}  // namespace
