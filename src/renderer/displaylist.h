#pragma once
// What a draw pass painted, per canvas and node, so it can be painted again (in the
// selection colours, or for a repaint) without laying the page out anew, and read back by
// the text export. Positions are 32-bit: long documents record where they really are.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutstate.h"

class tQLXDomNode;

// Item flags: the text switches a word was drawn with.
inline constexpr uint8_t wfSmallCaps = 1;
inline constexpr uint8_t wfExpanded = 2;
inline constexpr uint8_t wfSub = 4;
inline constexpr uint8_t wfSup = 8;
inline constexpr uint8_t wfInTable = 16;
inline constexpr uint8_t wfUnderline = 32;
inline constexpr uint8_t wfDoubleUnderline = 64;
// Recorded so that a selection repaints the case the reader saw.
inline constexpr uint8_t wfCaps = 128;

// Entry kinds.
inline constexpr uint8_t dkWords = 0;
inline constexpr uint8_t dkPicture = 1;
inline constexpr uint8_t dkLine = 2;
inline constexpr uint8_t dkFill = 3;
inline constexpr uint8_t dkFrame = 4;

struct tQLWordInfo {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Text;
  int32_t FontIndex = -1;
  uint32_t BrushColor = 0;
  uint32_t PenColor = 0;
  TPenStyle PenStyle = TPenStyle::Solid;
  int32_t PenWidth = 1;
  uint8_t Flags = 0;
  int32_t CharSpace = 0;
};

// The entry of one node on one canvas.
struct tQLTextInfo {
  uint8_t Kind = dkWords;
  TRect Bounds;  // starts at the origin and only widens
  std::vector<tQLWordInfo> Items;
  std::unique_ptr<TQLBitmap> Picture;
};

// "f" bold, "i" italic, "u" underline, "s" strike-out, in that order.
std::string FontStyleLetters(uint8_t style);

class TDisplayList {
 public:
  // The node's entry on the canvas, made when absent.
  tQLTextInfo& Entry(const TCanvas& canvas, const tQLXDomNode* node);
  // Null when nothing was recorded for the node on the canvas.
  const tQLTextInfo* Find(const TCanvas& canvas, const tQLXDomNode* node) const;
  // Entries of a canvas in no particular order; empty when none.
  std::vector<std::pair<const tQLXDomNode*, const tQLTextInfo*>> Entries(const TCanvas& canvas) const;

  // One word as drawn at (x, y) under the state on the canvas.
  void RecordWordItem(tQLTextInfo& entry, TCanvas& canvas, const tPATTRsize& state, const std::string& word, int32_t y,
                      int32_t x);
  // Shapes and pictures: the node's entry holds exactly the last one drawn.
  void RecordLineItem(const tQLXDomNode* node, TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void RecordFillRectItem(const tQLXDomNode* node, TCanvas& canvas, const TRect& rect);
  void RecordFrameRectItem(const tQLXDomNode* node, TCanvas& canvas, const TRect& rect);
  void RecordBitmapItem(const tQLXDomNode* node, TCanvas& canvas, const TQLBitmap* bitmap, const TRect& rect);

  // Paints one item again, selected in the selection colours, yOffset pixels higher.
  void ReplayDisplayItem(const tQLTextInfo& entry, size_t index, TCanvas& canvas, bool selected, int32_t yOffset,
                         uint32_t selectColor, uint32_t selectBgColor) const;

  // A calc pass empties the entries of the canvas it lays out.
  void Clear(const TCanvas& canvas) { canvases_.erase(&canvas); }
  void ClearAll() { canvases_.clear(); }

  // The font table: key "name;size;styles;colour" (name lower-cased).
  int32_t FontIndex(const TCanvasFont& font);
  const std::vector<TCanvasFont>& Fonts() const { return fonts_; }

 private:
  tQLTextInfo& ShapeEntry(const tQLXDomNode* node, TCanvas& canvas, uint8_t kind, const TRect& bounds);
  int32_t FontIndexByKey(const TCanvasFont& font);

  std::unordered_map<const TCanvas*, std::unordered_map<const tQLXDomNode*, tQLTextInfo>> canvases_;
  std::vector<TCanvasFont> fonts_;
  std::unordered_map<std::string, int32_t> fontKeys_;
  int32_t lastFont_ = -1;
};
