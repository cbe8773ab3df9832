/*
 * Builds in memory a publication of one book with one document, four search indexes and a product
 * configuration that knows the year index. ExampleModel fills each index through SearchIndex and
 * returns the model by value, so a test may change its copy freely; nothing is written to disk
 * here.
 */
#pragma once
// The small book of the query language's worked examples: a word index with its reversed
// index, a title index and a numeric year index.

#include <string>
#include <vector>

#include "publisher/indexconfig.h"
#include "publisher/model.h"
#include "publisher/writers.h"

namespace quilltest {

inline publisher::TSearchIndexModel SearchIndex(const std::string& name, std::vector<publisher::TSearchKey> keys,
                                                bool reversed = false, TIndexKeyOrder order = TIndexKeyOrder::Ansi) {
  publisher::TSearchIndexModel index;
  index.name = name;
  index.keys = std::move(keys);
  index.reversed = reversed;
  index.order = order;
  return index;
}

inline publisher::TPublicationModel ExampleModel() {
  using namespace publisher;
  // Numbers ascend within each key, and the overlaps matter: haus and baum share only 20, haus and
  // garten only 30, baum and garten none.
  const std::vector<TSearchKey> words = {
      {"haus", "", false, {{10, 0}, {20, 3}, {30, 0}}},
      {"baum", "", false, {{20, 0}, {40, 5}}},
      {"garten", "", false, {{30, 2}, {100, 0}}},
      {"gartenhaus", "", false, {{50, 0}}},
      {"hausbau", "", false, {{20, 7}, {60, 0}}},
      {"c", "", false, {{20, 0}, {30, 0}}},
      {"gart(en)", "", false, {{80, 0}}},
  };
  TBookModel book;
  book.folder = "mainbook";
  TDocumentModel document;
  document.name = "a.xml";
  document.content = HBArray{'a'};
  book.documents = {document};
  // Both word indexes get the same keys in normal spelling; only the reversed flag tells them
  // apart.
  book.searchIndexes = {
      SearchIndex("qlidx", words), SearchIndex("rqlidx", words, true),
      SearchIndex("titel", {{"haus", "", false, {{100, 0}, {200, 0}}}, {"baum", "", false, {{200, 4}}}}),
      SearchIndex("jahr",
                  {{"1990", "", false, {{10, 0}}}, {"2000", "", false, {{20, 0}}}, {"2010", "", false, {{30, 0}}}},
                  false, TIndexKeyOrder::Numeric)};
  TPublicationModel model;
  model.books = {book};
  // The entry names folder mainbook and index jahr, so renaming either above has to be matched
  // here.
  model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" +
                        FormatIndexConfig({{"1", "jahr", "Jahr", {{"mainbook", "jahr", "2", "3"}}}});
  return model;
}

}  // namespace quilltest
