#pragma once
// Plain text of outside files (files the reader adds beside the books), for the
// dynamic-document index. Texts are Windows-1252 bytes.

#include <functional>
#include <string>

#include "platform/stringlist.h"

// The UTF-8 text of a PDF file (native path), every page; empty when it cannot be read. The
// PDF library is loaded only when a PDF is read, so the program hands in its reader.
using TPdfTextReader = std::function<std::string(const std::string& nativePath)>;

class TConvertToTXT {
 public:
  // The temporary folder is kept for converters that need to write; this one does not.
  explicit TConvertToTXT(const std::string& tempFolder);
  ~TConvertToTXT();
  TConvertToTXT(const TConvertToTXT&) = delete;
  TConvertToTXT& operator=(const TConvertToTXT&) = delete;

  // The plain text of the file. Known types (".txt", ".csv", ".xls", ".mdb", ".doc", ".rtf",
  // ".ppt", ".htm", ".html", ".pdf", ".xml") give their text: PDF through PdfTextReader,
  // the binary office formats through the catdoc and mdbtools converters, and only when
  // the file begins as such files do. A missing or unreadable file gives empty text, and so
  // does a binary type whose converter is not installed (logged once). Any other extension
  // gives empty text and logs "(055) ..." once per extension and run.
  std::string Convert(const std::string& fileName);

  std::string FTempDir;
  TStringList FList;
  // Without it PDF files give no text.
  TPdfTextReader PdfTextReader;
};

// The instance while one exists (made and used on the GUI thread).
extern TConvertToTXT* ConvertToTXT;

// The text extractors behind Convert, each on the file's bytes.
// Bytes with a UTF-8 or UTF-16 byte order mark, or valid UTF-8 holding non-ASCII
// characters, converted; anything else taken as Windows-1252 already.
std::string TextToCp1252(const std::string& bytes);
// Markup removed (tags, comments, scripts, styles, processing instructions), CDATA kept,
// character references decoded; block elements and every XML tag separate words.
std::string MarkupToText(const std::string& markup, bool xml);
// The text of an RTF document: groups of destinations that are no text skipped, paragraph
// marks as CR LF, "\'hh" and "\u" characters converted.
std::string RtfToText(const std::string& rtf);
