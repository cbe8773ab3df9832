// The font table of the recorded commands.

#include "output/printcommand.h"

#include "core/logging.h"
#include "platform/text.h"

// The semicolons keep the parts from running together: bold, underlined Arial of size 10 in colour
// 255 gives "arial;10;fu;255".
std::string TPrintFontTable::FontKey(const TCanvasFont& font) {
  std::string key = plat::LowerCase(font.Name);
  key += ';';
  key += std::to_string(font.Size);
  key += ';';
  if (font.Style & fsBold) key += 'f';
  if (font.Style & fsItalic) key += 'i';
  if (font.Style & fsUnderline) key += 'u';
  if (font.Style & fsStrikeOut) key += 's';
  key += ';';
  key += std::to_string(font.Color);
  return key;
}

uint16_t TPrintFontTable::IndexOf(const TCanvasFont& font, bool blackAndWhite) {
  if (lastIndex_ >= 0 && font == last_ && blackAndWhite == lastBlackAndWhite_) return static_cast<uint16_t>(lastIndex_);
  std::string key = FontKey(font);
  uint16_t index = 0;
  if (auto found = index_.find(key); found != index_.end()) {
    index = found->second;
  } else if (fonts_.size() > 0xFFFF) {
    // The table is full at 65536 fonts, the last one at index 65535. A further font is not stored:
    // its text gets index 0, the first font of the table.
    LogError("Printing: more fonts than the font table holds: " + key);
  } else {
    index = static_cast<uint16_t>(fonts_.size());
    TCanvasFont stored = font;
    if (blackAndWhite) stored.Color = 0;
    fonts_.push_back(stored);
    index_.emplace(key, index);
    keys_.push_back(std::move(key));
  }
  last_ = font;
  lastBlackAndWhite_ = blackAndWhite;
  lastIndex_ = index;
  return index;
}

void TPrintFontTable::Clear() {
  fonts_.clear();
  keys_.clear();
  index_.clear();
  // IndexOf tests for -1 before it uses the remembered font; without this reset it could return an
  // index into the emptied table.
  lastIndex_ = -1;
}
