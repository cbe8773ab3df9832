#pragma once
// The contents of the book set written as a hierarchy file: one XML element per contents
// entry, nested as the entries are, with the reader's contents overlay merged in as the
// contents pane shows it (deleted entries left out, changed ones changed, added ones
// added).

#include <string>

#include "platform/stringlist.h"

class TBookSet;

// Writes the file (native path) with CR LF line ends, UTF-8, replacing the old one
// atomically. A file that cannot be written is logged and left as it was; false then.
bool SaveTocHierarchy(TBookSet& books, const TStringList& overlay, const std::string& fileName,
                      const std::string& rootTitle);

// The pieces, for the tests.
// Symbol names of the built-in pictures become empty.
void DropDefaultSymbols(std::string& closed, std::string& open, std::string& item);
const char* YesNo(bool flag);
// Text for an attribute value: "&" that does not begin a known entity, "<" and double
// quotes escaped; entities stay as they are.
std::string HierarchyAttributeText(const std::string& text);
struct THierarchyElement {
  std::string Start;
  std::string End;  // empty for an element without children
};
THierarchyElement FormatHierarchyElement(const std::string& file, const std::string& title, std::string closed,
                                         std::string open, std::string item, bool hasChildren, bool hidden);
