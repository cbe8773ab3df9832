#pragma once
// The state of one RTF export, shared by the walk (rtfexport.cpp), the table writer
// (rtftables.cpp) and the picture writer (rtfpictures.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "output/rtfexport.h"

class TQLBitmap;

// The formatting state of the walk; one record for the whole walk, a list works on a copy.
struct TRtfState {
  bool Header = false;     // write into the header buffer
  bool InCell = false;     // inside a table cell
  bool InList = false;     // inside a list
  bool FlatTable = false;  // a table walked as plain text
  bool Caps = false;
  bool SCaps = false;
  bool Expanded = false;
};

// Twips (RTF) and HIMETRIC (pictures) per screen pixel, as the format is written.
inline constexpr double RtfPixelUnits = 26.46875;

class TRtfWriter {
 public:
  TRtfWriter(const TRtfExportContext& context, std::string bookKey, const std::vector<std::string>* conditions);

  // --- the walk (rtfexport.cpp) ---
  void Run(tQLXDomNode* root, tQLXDomNode* startNode, int32_t startWordOffset, tQLXDomNode* endNode,
           int32_t endWordIndex, const TCanvasFont* baseFont, std::string& rtf, std::string& plain);
  void ExportRtfNodes(const std::vector<tQLXDomNode*>& nodes, TRtfState& state);
  void WriteRtfTextNode(std::string text, TRtfState& state, int32_t startWordOffset, int32_t endWordIndex);
  void WriteRtfText(std::string_view text, TRtfState& state);
  void ExportRtfList(tQLXDomNode& list, TRtfState& state);
  void ExportRtfHeader(tQLXDomNode& node, TRtfState& state);

  // --- tables (rtftables.cpp) ---
  void ExportRtfTable(tQLXDomNode& table, TRtfState& state);

  // --- pictures (rtfpictures.cpp) ---
  void WriteRtfImage(tQLXDomNode& node, TRtfState& state);
  // The picture of the node's own layout data as shown (OBJECT, BRIDGE, FRACTION).
  void WriteShownPicture(const TQLBitmap& picture, tQLXDomNode& node, TRtfState& state);
  // The name of the chosen file of a comma-separated list, with its picture; empty when
  // none loads.
  std::string ChooseImageVariant(const std::string& list, std::unique_ptr<TQLBitmap>& picture);

  // --- shared ---
  // Into the header buffer in header mode, else into the body.
  void Write(const TRtfState& state, std::string_view text);
  std::string& Target(const TRtfState& state) { return state.Header ? FHeaderBuffer : FBody; }
  // Position of the font in the font list, added when absent.
  int FontIndex(const std::string& face);
  // Position of the colour (six hexadecimal digits) in the colour list, added when absent.
  int ColorIndex(const std::string& color);
  bool IsIncluded(const tQLXDomNode* node) const;
  bool Option(const char* name, const char* value) const;
  // Progress on the busy strip for elements at multiples of 50; true once cancelled.
  bool Progress(const tQLXDomNode& node);

  TRtfExportContext FContext;
  std::string FBookKey;
  const std::vector<std::string>* FConditions;

  std::string FBody;
  std::string FHeaderBuffer;
  std::string FPlain;
  std::vector<std::string> FFonts;
  std::vector<std::string> FColors;

  bool FSelection = false;
  tQLXDomNode* FStartNode = nullptr;
  tQLXDomNode* FEndNode = nullptr;
  int32_t FStartWordOffset = -1;
  int32_t FEndWordIndex = -1;
  int32_t FStartPos = -1;
  int32_t FEndPos = -1;
  int32_t FTopStart = -1;
  int32_t FTopEnd = -1;
  std::unordered_map<const tQLXDomNode*, int32_t> FPositions;
  std::unordered_set<int32_t> FExtraPositions;
  size_t FFlatSize = 0;

  bool FIncluded = true;
  bool FJpeg = true;
  bool FLargeImages = true;
  bool FQuoteOpens = true;
  int32_t FParaCount = 0;
  double FScale = 1.0;
  bool FHeaderExported = false;
  std::string FHeaderText;
  std::string FHeaderPlain;
  bool FCancelled = false;
};

// Text written into RTF: "\", "{" and "}" escaped, bytes above 127 as \'hh.
void AppendRtfEscaped(std::string& out, std::string_view text);
// Trailing blanks, tabs and line ends off both ends (characters up to the blank).
std::string TrimBlanks(std::string_view text);
