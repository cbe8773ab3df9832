#pragma once
// The text of a PDF file, page by page, for the search over the reader's own files.

#include <string>

namespace plat {

// The UTF-8 text of every page of the PDF file (native path), pages separated by a line
// break; empty when the file is no PDF or cannot be read. At most maxPages pages are read.
std::string PdfText(const std::string& nativePath, int maxPages = 2000);

}  // namespace plat
