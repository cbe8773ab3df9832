// Layout data objects: the parts that are more than fields.

#include "renderer/layoutdata.h"

#include <filesystem>

#include "core/routines.h"
#include "renderer/keywords.h"

tLinkInfo MakeLinkInfo(int32_t centerX, int32_t centerY, int32_t radius) {
  tLinkInfo info;
  info.CenterX = centerX;
  info.CenterY = centerY;
  info.Radius = radius;
  return info;
}

void FreeNodeData(tQLXDomNode& node) { node.Data.reset(); }

TQLXImageData::~TQLXImageData() {
  // The player goes first: it may still hold its file open.
  Player.reset();
  if (!PlayerFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(PlayerFile, ignored);
  }
}

void ParseFontSize(std::string_view size, TQLXFontData& data) {
  if (!size.empty() && (size.front() == '+' || size.front() == '-')) {
    data.RelSize = ParseExtent(size);
    data.AbsSize = 0;
  } else {
    data.AbsSize = ParseExtent(size);
    data.RelSize = 0;
  }
}
