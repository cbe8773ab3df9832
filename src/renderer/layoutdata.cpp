// Layout data objects: the parts that are more than fields.

#include "renderer/layoutdata.h"

#include <charconv>
#include <filesystem>

#include "core/routines.h"
#include "renderer/keywords.h"

namespace {

// The whole slot must parse: from_chars stops at the first character that is no digit, so "12px"
// fails the end check and gives 0, as do an empty slot and a number beyond 32 bits. "-5" gives -5.
int32_t SlotNumber(const std::string& slot) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(slot.data(), slot.data() + slot.size(), value);
  return error == std::errc() && end == slot.data() + slot.size() ? value : 0;
}

}  // namespace

int32_t tLinkInfo::CenterX() const { return SlotNumber(Href); }
int32_t tLinkInfo::CenterY() const { return SlotNumber(Target); }
int32_t tLinkInfo::Radius() const { return SlotNumber(Title); }

void MakeLinkInfo(const std::string& Href, const std::string& Target, const std::string& Title, tLinkInfo& Info) {
  Info.Href = Href;
  Info.Target = Target;
  Info.Title = Title;
}

// The decimal text reads back unchanged through CenterX, CenterY and Radius: (10, -5, 3) is kept
// as "10", "-5", "3".
tLinkInfo CircleLinkInfo(int32_t centerX, int32_t centerY, int32_t radius) {
  tLinkInfo info;
  MakeLinkInfo(std::to_string(centerX), std::to_string(centerY), std::to_string(radius), info);
  return info;
}

void FreeNodeData(tQLXDomNode& node) { node.Data.reset(); }

TQLXImageData::~TQLXImageData() {
  // The player goes first: it may still hold its file open.
  Player.reset();
  if (!PlayerFile.empty()) {
    // With an error_code a failed delete is reported, not thrown; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove(PlayerFile, ignored);
  }
}

void ParseFontSize(std::string_view size, TQLXFontData& data) {
  // Each branch zeroes the other field, so data filled twice never keeps both a relative and an
  // absolute size.
  if (!size.empty() && (size.front() == '+' || size.front() == '-')) {
    data.RelSize = ParseExtent(size);
    data.AbsSize = 0;
  } else {
    data.AbsSize = ParseExtent(size);
    data.RelSize = 0;
  }
}
