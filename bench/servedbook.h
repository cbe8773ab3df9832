#pragma once
// The book the server's benchmarks serve: a page of about 50 KB ("seite.htm") and one of
// 5 MB ("gross.htm"), in a main book written into folder.
#include <string>

#include "publisher/contents.h"
#include "publisher/writers.h"

namespace servedbook {

inline std::string Page(size_t bytes) {
  std::string page = "<html><head><title>Lastprobe</title></head><body>\r\n";
  for (int i = 0; page.size() < bytes; ++i)
    page += "<p>Absatz " + std::to_string(i) +
            ": Das Haus am See hat einen Garten, und im Garten steht ein kleines Haus aus Holz.</p>\r\n";
  return page + "</body></html>\r\n";
}

// False with the writer's reason in error.
inline bool WriteServedBook(const std::string& folder, std::string& error) {
  const std::string small = Page(50 * 1024), big = Page(5 * 1024 * 1024);
  publisher::TBookModel main;
  main.key = "mainbook/mainbook";
  main.folder = "mainbook";
  main.title = "Last";
  publisher::TDocumentModel document;
  document.name = "seite.htm";
  document.content = HBArray(small.begin(), small.end());
  main.documents = {document, document};
  main.documents[1].name = "gross.htm";
  main.documents[1].content = HBArray(big.begin(), big.end());
  main.contents = {publisher::ContentsEntry("Seite", "seite.htm")};
  publisher::TPublicationModel model;
  model.books = {main};
  return publisher::WritePublication(model, folder, &error);
}

}  // namespace servedbook
