#pragma once
// The configured indexes of a publication: sections [Index] and [Index-N] of the product
// configuration, naming registers, word lists and field indexes and the books holding their
// files. The files themselves are search indexes of the books (TSearchIndexModel).

#include <cstdint>
#include <string>
#include <vector>

#include "publisher/model.h"

namespace publisher {

struct TConfiguredIndexFile {
  std::string bookFolder;  // as the configuration writes it: "mainbook", "books\\b1"
  std::string suffix;      // the index name in the file names
  std::string type;        // written as given ("3", "2", "x", "")
  std::string count;       // written as given; empty or "0": unknown
};

struct TConfiguredIndex {
  std::string section;  // N of [Index-N]
  std::string name;
  std::string caption;
  std::vector<TConfiguredIndexFile> files;
};

// "[Index]" with N=name,caption per index, then "[Index-N]" per index with one line
// "fK=folder,suffix,type,count" per file. Empty without indexes.
std::string FormatIndexConfig(const std::vector<TConfiguredIndex>& indexes);

// The "[index]" value of mainbook.cfg that carries an entry count in its third field.
std::string MainbookIndexValue(int32_t count);

}  // namespace publisher
