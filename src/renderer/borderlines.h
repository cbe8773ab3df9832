#pragma once
// Border sides of marginal notes and printed tables: which one-unit lines make up a side of
// a given size and style.

#include <cstdint>
#include <vector>

#include "document/domnode.h"
#include "platform/canvas.h"

struct TBorderSide {
  int32_t Size = 0;    // in units; a double line counts as 3
  uint32_t Color = 0;  // 0x00BBGGRR
  uint8_t Style = 0;   // ParseBorderStyle: 0 solid, 1 dash, 2 dash-dot, 3 double
};

struct TBorder {
  TBorderSide Left, Right, Top, Bottom;
};

enum class TBorderEdge : uint8_t { Left, Right, Top, Bottom };

// The *-BORDER-SIZE, -COLOR and -STYLE attributes of one side as written: the size by
// ParseExtent, -1 when absent; the colour, black when none; the style code.
TBorderSide ReadBorderSide(const TQLAttrs& attrs, TBorderEdge edge);

// The lines of one side of the box (x, y, w, h) as (Left, Top) -> (Right, Bottom): a double
// side is the edge and a line 2 units inside, shortened by 2 at both ends; any other side
// is Size lines from the edge inwards, each spanning the full side.
std::vector<TRect> BorderSideLines(const TRect& box, TBorderEdge edge, const TBorderSide& side);
// The canvas pen style of a border style code.
TPenStyle BorderPenStyle(uint8_t style);
