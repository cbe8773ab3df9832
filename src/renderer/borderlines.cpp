// Border sides as lines.

#include "renderer/borderlines.h"

#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "renderer/keywords.h"

namespace {

// Line number i of the side counted from the edge inwards, shortened by cut at both ends.
TRect SideLine(const TRect& box, TBorderEdge edge, int32_t i, int32_t cut) {
  // Right and bottom lie one past the box, so a box from 0 to 100 has its last line at 99.
  const int32_t x = box.Left, y = box.Top, right = box.Right - 1, bottom = box.Bottom - 1;
  switch (edge) {
    case TBorderEdge::Left: return {x + i, y + cut, x + i, bottom - cut};
    case TBorderEdge::Right: return {right - i, y + cut, right - i, bottom - cut};
    case TBorderEdge::Top: return {x + cut, y + i, right - cut, y + i};
    case TBorderEdge::Bottom: return {x + cut, bottom - i, right - cut, bottom - i};
  }
  return {};
}

}  // namespace

TBorderSide ReadBorderSide(const TQLAttrs& attrs, TBorderEdge edge) {
  struct TCodes {
    uint16_t Size, Color, Style;
  };
  // The rows must stay in the order of TBorderEdge, whose value is the index.
  static constexpr TCodes kCodes[4] = {
      {QLXA_LEFT_BORDER_SIZE, QLXA_LEFT_BORDER_COLOR, QLXA_LEFT_BORDER_STYLE},
      {QLXA_RIGHT_BORDER_SIZE, QLXA_RIGHT_BORDER_COLOR, QLXA_RIGHT_BORDER_STYLE},
      {QLXA_TOP_BORDER_SIZE, QLXA_TOP_BORDER_COLOR, QLXA_TOP_BORDER_STYLE},
      {QLXA_BOTTOM_BORDER_SIZE, QLXA_BOTTOM_BORDER_COLOR, QLXA_BOTTOM_BORDER_STYLE}};
  const TCodes& codes = kCodes[static_cast<int>(edge)];
  const std::string size = GetAttr(attrs, codes.Size);
  TBorderSide side;
  side.Size = size.empty() ? -1 : ParseExtent(size);
  side.Color = HtmlColorToColor(GetAttr(attrs, codes.Color), 0);
  side.Style = ParseBorderStyle(GetAttr(attrs, codes.Style));
  return side;
}

std::vector<TRect> BorderSideLines(const TRect& box, TBorderEdge edge, const TBorderSide& side) {
  std::vector<TRect> lines;
  if (side.Size <= 0) return lines;
  // A double line has a fixed shape, so a positive Size does not change it.
  if (side.Style == bsDoubleLine) {
    lines.push_back(SideLine(box, edge, 0, 0));
    // For the top side of a box from 0 to 100 this runs from x 2 to 97 at y 2. The cut makes the
    // inner lines of neighbouring double sides meet at their corners.
    lines.push_back(SideLine(box, edge, 2, 2));
    return lines;
  }
  // The lines are not shortened, so neighbouring sides overlap in the corners.
  for (int32_t i = 0; i < side.Size; ++i) lines.push_back(SideLine(box, edge, i, 0));
  return lines;
}

TPenStyle BorderPenStyle(uint8_t style) {
  switch (style) {
    case 1: return TPenStyle::Dash;
    case 2: return TPenStyle::DashDot;
    // Double lines are solid too, as their look comes from the two lines of BorderSideLines and
    // not from the pen.
    default: return TPenStyle::Solid;
  }
}
