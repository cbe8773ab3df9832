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

inline publisher::TCorpusOptions CorpusOptions(int documents) {
  publisher::TCorpusOptions options;
  options.documents = documents;
  options.qlx = true;
  options.fullTextIndex = true;
  return options;
}

// The publication's folder (native, ending in '/'); its book is "mainbook/mainbook".
inline const std::string& CorpusFolder(int documents) {
  static std::map<int, std::string> folders;
  auto found = folders.find(documents);
  if (found != folders.end()) return found->second;
  std::string folder;
  if (const char* given = std::getenv("QUILLARIUM_BENCH_CORPORA"); given && *given) {
    folder = std::string(given) + "/" + std::to_string(documents) + "/";
  }
  if (folder.empty() || !plat::FileExists(folder + "mainbook/mainbook/mainbook.cfg")) {
    folder = plat::PrivateTempFolder() + "corpus" + std::to_string(documents) + "/";
    publisher::WriteCorpus(CorpusOptions(documents), folder);
  }
  return folders.emplace(documents, folder).first->second;
}

// The book path the readers take: folder plus base name.
inline std::string CorpusBookPath(int documents) {
  return plat::FromNativePath(CorpusFolder(documents)) + "mainbook/mainbook/mainbook";
}

}  // namespace bench
