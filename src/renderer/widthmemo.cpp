// Text widths of one table cell in the order they were asked for.

#include "renderer/widthmemo.h"

uint32_t TWidthMemo::KeyOf(const TCanvas& canvas) {
  const TCanvasFont& font = canvas.Font();
  // The colour changes no width.
  auto same = [&](const TKey& key) {
    return key.Canvas == &canvas && key.Size == font.Size && key.Style == font.Style && key.Name == font.Name;
  };
  if (lastKey_ < keys_.size() && same(keys_[lastKey_])) return lastKey_;
  for (uint32_t k = 0; k < keys_.size(); ++k)
    if (same(keys_[k])) return lastKey_ = k;
  keys_.push_back({&canvas, font.Name, font.Size, font.Style});
  return lastKey_ = static_cast<uint32_t>(keys_.size() - 1);
}

int32_t TWidthMemo::TextWidth(TCanvas& canvas, std::string_view text) {
  const uint32_t key = KeyOf(canvas);
  const size_t at = next_++;
  if (at < entries_.size()) {
    TEntry& entry = entries_[at];
    if (entry.Key == key && entry.Text == text) return entry.Width;
    // The cell asks for something else here now (another font, a word hyphenated
    // differently): this place keeps the newest.
    entry.Key = key;
    entry.Text.assign(text);
    entry.Width = canvas.TextWidth(text);
    return entry.Width;
  }
  const int32_t width = canvas.TextWidth(text);
  entries_.push_back({key, width, std::string(text)});
  return width;
}
