#pragma once
// The in-memory model of a publication from which every book file is written, so that
// documents, contents and indexes agree and tests can work out expected results from it.
// Texts are Windows-1252 bytes, as in the books.

#include <cstdint>
#include <string>
#include <vector>

#include "core/uglobal.h"
#include "library/qldbitem.h"

namespace publisher {

struct TDocumentModel {
  std::string name;  // file name as links write it
  HBArray content;
  bool compressed = true;  // written as a compressed payload
};

// One item of the contents tree. The item's flags and strings are written as given; its
// item id, parent id, level and "has children" come from the tree's shape.
struct TContentsItem {
  TQLDBItem item;
  std::vector<TContentsItem> children;
};

struct TSortedLine {
  int32_t value = 0;
  std::string key;
};

// A sorted-line file; the writer sorts the lines.
struct TIndexModel {
  std::string fileName;
  std::vector<TSortedLine> lines;
  char lineEnd = '\n';
};

struct TBookModel {
  std::string key = "mainbook/mainbook";  // also the book's folder below the publication
  std::string base = "mainbook";
  std::string title;
  std::vector<TDocumentModel> documents;
  std::vector<TContentsItem> contents;
  std::vector<TIndexModel> indexes;
};

struct TPublicationModel {
  std::vector<TBookModel> books;
};

}  // namespace publisher
