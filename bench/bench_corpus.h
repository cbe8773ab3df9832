#pragma once
// Generated publications for the benchmarks, one per size, written once per process into
// its private temporary folder and never kept. scripts/run-bench writes them beforehand
// (quillarium-publish --corpus N --qlx --index) and names their parent folder in
// QUILLARIUM_BENCH_CORPORA, so that each case's process measures only its own work.
#include <cstdlib>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"

namespace bench {

// The vocabulary of the corpora most cases read.
inline constexpr int kCorpusVocabulary = 20000;

inline publisher::TCorpusOptions CorpusOptions(int documents, int vocabulary = kCorpusVocabulary) {
  publisher::TCorpusOptions options;
  options.documents = documents;
  options.vocabulary = vocabulary;
  options.qlx = true;
  options.fullTextIndex = true;
  return options;
}

// The folder's name below QUILLARIUM_BENCH_CORPORA: the document count, and "-v" with the
// vocabulary when it is not the usual one.
inline std::string CorpusName(int documents, int vocabulary = kCorpusVocabulary) {
  return std::to_string(documents) + (vocabulary == kCorpusVocabulary ? "" : "-v" + std::to_string(vocabulary));
}

// The publication's folder (native, ending in '/'); its book is "mainbook/mainbook".
inline const std::string& CorpusFolder(int documents, int vocabulary = kCorpusVocabulary) {
  static std::map<std::string, std::string> folders;
  const std::string name = CorpusName(documents, vocabulary);
  auto found = folders.find(name);
  if (found != folders.end()) return found->second;
  std::string folder;
  if (const char* given = std::getenv("QUILLARIUM_BENCH_CORPORA"); given && *given) {
    folder = std::string(given) + "/" + name + "/";
  }
  if (folder.empty() || !plat::FileExists(folder + "mainbook/mainbook/mainbook.cfg")) {
    folder = plat::PrivateTempFolder() + "corpus" + name + "/";
    publisher::WriteCorpus(CorpusOptions(documents, vocabulary), folder);
  }
  return folders.emplace(name, folder).first->second;
}

// The book path the readers take: folder plus base name.
inline std::string CorpusBookPath(int documents, int vocabulary = kCorpusVocabulary) {
  return plat::FromNativePath(CorpusFolder(documents, vocabulary)) + "mainbook/mainbook/mainbook";
}

}  // namespace bench
