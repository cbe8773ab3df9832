#pragma once
// One recorded drawing call of the print engine (TPCommand) and the table of the fonts the
// calls were made with: the renderer lays the whole document out once, the engine keeps
// the calls in document coordinates and cuts them into pages afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"

// Kinds of a recorded command (FKind); there is no kind 9.
inline constexpr uint8_t pcText = 0;
inline constexpr uint8_t pcImage = 1;
inline constexpr uint8_t pcStretchImage = 2;
inline constexpr uint8_t pcLine = 3;
inline constexpr uint8_t pcFillRect = 4;
inline constexpr uint8_t pcFrameRect = 5;
inline constexpr uint8_t pcPageBreak = 6;
inline constexpr uint8_t pcTableBegin = 7;
inline constexpr uint8_t pcTableEnd = 8;
inline constexpr uint8_t pcHeaderRowsBegin = 10;
inline constexpr uint8_t pcHeaderRowsEnd = 11;

// Table markers take no room and are never pushed on by a page-end shift.
inline bool IsTableMarker(uint8_t kind) { return kind == pcTableBegin || kind == pcTableEnd || kind >= pcHeaderRowsBegin; }

struct TPCommand {
  uint8_t FKind = pcText;
  // Document page units: x includes the left margin, y counts from the top of the document.
  TRect FRect;
  std::string FText;
  // A copy of the picture as it was drawn, so the command outlives the renderer's picture.
  // Copies of a command share it; a turned picture is a new one.
  std::shared_ptr<const TQLBitmap> FGraphic;
  int32_t FGraphicHeight = 0;
  int32_t FGraphicWidth = 0;
  uint16_t FFontIndex = 0;
  uint32_t FBrushColor = 0;
  uint32_t FPenColor = 0;
  uint8_t FPenStyle = 0;
  int32_t FPenWidth = 0;
  // Page break: orientation of the part after it (1 landscape). Others: 1 once turned.
  uint8_t FOrientation = 0;
  uint8_t FVisible = 1;
  // Drawn for the top pane: not what makes a page hold content.
  uint8_t FTopPane = 0;

  // Every field; the picture is shared, never changed in place.
  void Assign(const TPCommand& source) { *this = source; }
};

// Fonts by key "name;size;styles;colour" (name lower-cased, styles "f" bold, "i" italic,
// "u" underline, "s" strikeout in that order).
class TPrintFontTable {
 public:
  static std::string FontKey(const TCanvasFont& font);
  // The index of the font's key, added when new; the stored font is black in
  // black-and-white mode while the key keeps the colour.
  uint16_t IndexOf(const TCanvasFont& font, bool blackAndWhite);
  const TCanvasFont& Font(uint16_t index) const { return fonts_[index < fonts_.size() ? index : 0]; }
  const std::string& Key(uint16_t index) const { return keys_[index < keys_.size() ? index : 0]; }
  size_t Count() const { return fonts_.size(); }
  void Clear();

 private:
  std::vector<TCanvasFont> fonts_;
  std::vector<std::string> keys_;
  std::unordered_map<std::string, uint16_t> index_;
  // The font asked for last: text runs come in long stretches of one font.
  TCanvasFont last_;
  bool lastBlackAndWhite_ = false;
  int32_t lastIndex_ = -1;
};
