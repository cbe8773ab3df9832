#pragma once
// The clickable regions a paint registered on each canvas: link words, image-map areas,
// pictures, document functions, spans with hints, note marks. A paint starts from an
// empty list for its canvas, so regions always describe the last paint.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/canvas.h"
#include "renderer/layoutdata.h"

class tQLXDomNode;

struct THotRegion {
  tQLXDomNode* Node = nullptr;  // null for a blanked entry
  uint8_t Kind = 0;             // 0 rectangle, 1 circle
  TRect Rect;                   // (0,0,0,0) for a circle, (-1,-1,-1,-1) when blanked
  int32_t CenterX = 0;          // circle: centre and radius; rectangle: left, top, 0
  int32_t CenterY = 0;
  int32_t Radius = 0;
};

class THotRegions {
 public:
  // A rectangle, or (circle) the centre and radius of the link record.
  void AddHotRegion(const TCanvas& canvas, tQLXDomNode* node, const TRect& rect, const tLinkInfo& circle,
                    bool isCircle);
  // Blanks the node's entries on the canvas; they keep their places.
  void RemoveHotRegions(const TCanvas& canvas, const tQLXDomNode* node);
  void Clear(const TCanvas& canvas) { regions_.erase(&canvas); }
  void ClearAll() { regions_.clear(); }
  // In registration order; empty when none.
  const std::vector<THotRegion>& Regions(const TCanvas& canvas) const;

 private:
  std::unordered_map<const TCanvas*, std::vector<THotRegion>> regions_;
};
