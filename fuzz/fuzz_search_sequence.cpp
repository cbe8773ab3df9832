// Queries typed one after another into one reader over one generated book: phrases of the
// documents' words (up to more than the kept texts hold places for), NAHE and EXAKT pairs
// and chains, wildcards, repeats. Run twice in order in a reader whose kept texts are small
// enough that earlier searches' places must make room, every query finds what it finds in a
// reader that keeps no texts (every check made on the text).
// Input: one query a line. In a query "$n" stands for word n of the book's vocabulary and
// "#d.s.l" for the run of l words of document d from its word s, typed in quotes (the words
// joined by the phrase blank); every other byte stands for itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "document/qlxparser.h"
#include "fuzz_files.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/textrules.h"
#include "platform/files.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"

namespace {

constexpr size_t kMostQueries = 12;
constexpr size_t kLongestPhrase = 60;
// Texts of the book take about 10 KB: a quarter of this for places holds a few sets only.
constexpr size_t kSmallKeptBytes = 16 << 10;

publisher::TCorpusOptions Options() {
  publisher::TCorpusOptions options;
  options.documents = 60;
  options.wordsPerDocument = 40;
  options.vocabulary = 60;
  options.qlx = true;
  options.fullTextIndex = true;
  return options;
}

struct TBook {
  std::string folder;  // Windows-1252, '/'
  publisher::TCorpusGenerator generator{Options()};
  TTools tools;
};

TBook& Book() {
  static TBook* book = [] {
    auto* made = new TBook;
    const std::string native = fuzzfiles::Folder("search_sequence");
    if (!publisher::WritePublication(publisher::GenerateCorpus(Options()), native)) std::abort();
    made->folder = plat::FromNativePath(native);
    made->tools.FProgramDir = made->folder;
    LoadTextRules(made->tools);
    GlobalTools = &made->tools;
    // Paragraphs end words, as the corpus's rule files say: phrases reach from one to the next.
    SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
    return made;
  }();
  return *book;
}

// The number at text[at...], advancing at; 0 without digits. Kept small.
size_t Number(std::string_view text, size_t& at) {
  size_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = (value * 10 + static_cast<size_t>(text[at] - '0')) % 100000;
    ++at;
  }
  return value;
}

std::string Query(std::string_view line) {
  const TBook& book = Book();
  const std::vector<std::string>& vocabulary = book.generator.Vocabulary();
  std::string query;
  for (size_t at = 0; at < line.size();) {
    const char c = line[at++];
    if (c == '$') {
      query += vocabulary[Number(line, at) % vocabulary.size()];
    } else if (c == '#') {
      const int document = static_cast<int>(Number(line, at) % static_cast<size_t>(Options().documents));
      if (at < line.size() && line[at] == '.') ++at;
      size_t from = Number(line, at);
      if (at < line.size() && line[at] == '.') ++at;
      size_t count = Number(line, at);
      const std::vector<int> words = book.generator.DocumentWords(document);
      from %= words.size();
      count = std::min({count, words.size() - from, kLongestPhrase});
      for (size_t i = from; i < from + count; ++i)
        query += (i > from ? "\xFF" : "") + vocabulary[static_cast<size_t>(words[i])];
    } else {
      query += c;
    }
  }
  return query;
}

using THits = std::vector<std::pair<std::string, int64_t>>;

THits Search(TBookSet& set, const std::string& query) {
  THits hits;
  std::unique_ptr<TStringList> list = set.Search(query, false, true, false);
  for (int i = 0; list && i < list->Count(); ++i) hits.emplace_back((*list)[i], static_cast<int64_t>(list->Objects(i)));
  return hits;
}

std::unique_ptr<TBookSet> Open(size_t keptTextBytes) {
  const std::string& folder = Book().folder;
  auto set = std::make_unique<TBookSet>(folder, keptTextBytes);
  set->AddBook(folder + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  Book();
  std::vector<std::string> queries;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty() && queries.size() < kMostQueries) {
    const size_t end = input.find('\n');
    queries.push_back(Query(input.substr(0, end)));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  std::unique_ptr<TBookSet> plain = Open(0);
  std::vector<THits> expected;
  for (const std::string& query : queries) expected.push_back(Search(*plain, query));
  std::unique_ptr<TBookSet> kept = Open(kSmallKeptBytes);
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < queries.size(); ++i) {
      if (Search(*kept, queries[i]) != expected[i]) {
        std::fprintf(stderr, "round %d, query %zu: other hits than without kept texts\n", round, i);
        std::abort();
      }
    }
  }
  return 0;
}
