// Hot regions per canvas.

#include "renderer/hotregions.h"

// Files regions under the address of their canvas, in the order they were added; the first region
// for a canvas creates its list, which RemoveHotRegions blanks in place and Regions hands out by
// reference.
void THotRegions::AddHotRegion(const TCanvas& canvas, tQLXDomNode* node, const TRect& rect, const tLinkInfo& circle,
                               bool isCircle) {
  THotRegion region;
  region.Node = node;
  if (isCircle) {
    region.Kind = 1;
    region.CenterX = circle.CenterX();
    region.CenterY = circle.CenterY();
    region.Radius = circle.Radius();
  } else {
    region.Rect = rect;
    region.CenterX = rect.Left;
    region.CenterY = rect.Top;
  }
  regions_[&canvas].push_back(region);
}

void THotRegions::RemoveHotRegions(const TCanvas& canvas, const tQLXDomNode* node) {
  if (!node) return;
  auto found = regions_.find(&canvas);
  if (found == regions_.end()) return;
  for (THotRegion& region : found->second) {
    if (region.Node != node) continue;
    region.Node = nullptr;
    region.Rect = {-1, -1, -1, -1};
  }
}

const std::vector<THotRegion>& THotRegions::Regions(const TCanvas& canvas) const {
  // Canvases without a list share this empty one, so a reference can be returned without adding a
  // map entry.
  static const std::vector<THotRegion> kNone;
  auto found = regions_.find(&canvas);
  return found == regions_.end() ? kNone : found->second;
}
