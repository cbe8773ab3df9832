#pragma once
// HTML export: a QLX tree, or the selected part of it, written as an HTML file by direct
// translation of the markup. Pictures of the book and the glyph pictures of numeric
// character references are copied into a folder beside the file, named like the file
// without its extension.

#include <cstdint>
#include <functional>
#include <string>

#include "core/routines.h"

class TBookSet;
class TTools;
class tQLXDomNode;

// What the export reads from outside; nothing is owned, any member may be empty.
struct THtmlExportContext {
  TBookSet* BookSet = nullptr;  // pictures of the document's book
  // The bytes of a glyph picture file ("u08_20ac.gif") of the program's symbol folder;
  // empty when there is none.
  std::function<HBArray(const std::string& fileName)> GlyphFile;
};

// Writes the children of root to the file (a native path, as a file dialog gives it: a
// folder name outside Windows-1252 stays what it is), creating its folder when missing. Offsets and nodes are -1 and null for the whole tree; a selection
// needs both nodes. Failures to read pictures or to write are logged and left at that.
void ExportHtml(const THtmlExportContext& context, tQLXDomNode* root, const std::string& bookKey,
                const std::string& fileNative, int32_t startWordOffset = -1, tQLXDomNode* endNode = nullptr,
                int32_t endWordIndex = -1, tQLXDomNode* startNode = nullptr);

// The glyph files of the settings object: its symbol database, else the file in its
// symbol folder. Names other than letters, digits and "_" before ".gif" give nothing.
std::function<HBArray(const std::string& fileName)> SymbolGlyphFiles(TTools* settings);
