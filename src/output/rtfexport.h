#pragma once
// RTF and plain-text export: a laid-out document, or the selected part of it, becomes an
// RTF document and a plain text in one walk (tables and pictures in rtftables.cpp and
// rtfpictures.cpp). Everything is built in memory.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

class TBookSet;
class TGlyphCache;
class TTools;
class tQLXDomNode;

// What the export reads from outside; nothing is owned, any member may be null.
struct TRtfExportContext {
  TTools* Settings = nullptr;     // options, word-wrap characters, placeholders
  TBookSet* BookSet = nullptr;    // pictures of the document's book
  TGlyphCache* Glyphs = nullptr;  // pictures of named character references
};

// Turns the children of root into rtf and plain (both cleared first). Offsets and nodes are
// -1 and null when the whole tree is exported; a selection needs both nodes. conditions is
// the caller's condition list (null for none); baseFont may be null. Both texts are
// Windows-1252 bytes; both are empty after Cancel on the busy strip.
void ExportRtf(const TRtfExportContext& context, const std::string& bookKey, tQLXDomNode* root,
               const std::vector<std::string>* conditions, std::string& rtf, int32_t startWordOffset,
               tQLXDomNode* endNode, int32_t endWordIndex, tQLXDomNode* startNode, const TCanvasFont* baseFont,
               std::string& plain);

// What a browser hands over for a copy or a save: its document, its conditions, its base
// font and its selection (both nodes null for none).
struct TRtfExportRequest {
  std::string BookKey;
  tQLXDomNode* Root = nullptr;
  std::vector<std::string> Conditions;
  const TCanvasFont* BaseFont = nullptr;
  tQLXDomNode* StartNode = nullptr;
  int32_t StartWordOffset = -1;
  tQLXDomNode* EndNode = nullptr;
  int32_t EndWordIndex = -1;
};

// The export with "Copy" (clipboard) or "Save" (files) added to the conditions for the call.
enum class TRtfPurpose { Copy, Save };
void ExportRtfFor(const TRtfExportContext& context, const TRtfExportRequest& request, TRtfPurpose purpose,
                  std::string& rtf, std::string& plain);
