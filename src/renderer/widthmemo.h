#pragma once
// Text widths one table cell asked for while it was laid out, kept in the order it asked.
// A cell is laid out several times with the same texts (measured, laid out at its column's
// width, again at its place), and every relayout of the table does it again. Finding a
// width here stays near the cell in memory, where the canvas's cache of every text of a
// long table outgrows the processor's caches and costs more per row the longer the table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

class TWidthMemo {
 public:
  // A new laying-out of the cell: widths are asked for from the first again.
  void Rewind() { next_ = 0; }
  // canvas.TextWidth(text) with the canvas's current font; the width kept at this place
  // in the order when that canvas, font and text asked for it before.
  int32_t TextWidth(TCanvas& canvas, std::string_view text);

 private:
  struct TKey {
    const TCanvas* Canvas;
    std::string Name;
    int32_t Size;
    uint8_t Style;
  };
  struct TEntry {
    uint32_t Key;
    int32_t Width;
    std::string Text;
  };
  uint32_t KeyOf(const TCanvas& canvas);

  std::vector<TKey> keys_;
  std::vector<TEntry> entries_;
  size_t next_ = 0;
  uint32_t lastKey_ = 0;
};
