#pragma once
// Xapian's database of a generated corpus's words, the peer of the word index: one Xapian
// document per corpus document, its words as boolean terms. Written beside the corpus the
// first time a case needs it (scripts/run-bench and scripts/bench-table have it written
// before the cases run), so that no timed case builds it.
#include <xapian.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_corpus.h"
#include "platform/files.h"

namespace bench {

// The database's folder (native), written first when it is missing.
inline std::string XapianWordsFolder(int documents, int vocabulary = kCorpusVocabulary) {
  const std::string folder = CorpusFolder(documents, vocabulary) + "xapian-words";
  if (plat::DirectoryExists(folder)) return folder;
  const publisher::TCorpusGenerator generator(CorpusOptions(documents, vocabulary));
  const std::vector<std::string>& words = generator.Vocabulary();
  const std::string building = folder + ".building";
  {
    Xapian::WritableDatabase writable(building, Xapian::DB_CREATE_OR_OVERWRITE);
    for (int number = 0; number < documents; ++number) {
      Xapian::Document document;
      for (int rank : generator.DocumentWords(number)) document.add_boolean_term(words[static_cast<size_t>(rank)]);
      writable.replace_document(static_cast<Xapian::docid>(number + 1), document);
    }
    writable.commit();
  }
  std::filesystem::rename(building, folder);
  return folder;
}

}  // namespace bench
