// Links and image-map areas: the link data the walker, the hot regions and the browser's
// clicks work from.

#include <algorithm>

#include "core/routines.h"
#include "renderer/keywords.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"

// Turns the attributes of link and area nodes into TQLXLinkData. The init pass drops switched-off
// targets from the reference, reads the shape and its coordinates, lets the host settle whether a
// live link stays live, and registers an anchor in HitAnchors; the other passes just report
// whether that data exists. The node owns the anchor and HitAnchors holds a bare pointer to it, so
// the entry must go before the node's data is freed.
std::string CleanLinkRef(const std::string& ref, bool& live) {
  std::string href = ref;
  href.erase(std::remove(href.begin(), href.end(), '\n'), href.end());
  std::string kept;
  int parts = 0;
  bool any = false;
  size_t from = 0;
  while (true) {
    size_t comma = href.find(',', from);
    std::string part = href.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    ++parts;
    // Parts beginning with "~" are targets the publisher switched off.
    if (part.empty() || part[0] != '~') {
      if (any) kept += ',';
      kept += part;
      any = true;
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  live = any;
  // When a list of targets shrinks to one, the text from its first "=" on is cut: "a=1,~b=2" gives
  // "a", while a lone "a=1" stays whole.
  if (parts > 1 && kept.find(',') == std::string::npos) {
    size_t equals = kept.find('=');
    if (equals != std::string::npos) kept.erase(equals);
  }
  return kept;
}

bool TQLBrowserLayout::LayoutLink(tQLXDomNode& node, TCanvas&, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                                  bool) {
  if (!init) return NodeData<TQLXLinkData>(&node) != nullptr;

  // The old anchor leaves the anchor list with its data.
  if (auto* old = NodeData<TQLXLinkData>(&node); old && old->Anchor) {
    const tIDPos* anchor = old->Anchor.get();
    std::erase_if(HitAnchors, [anchor](const auto& entry) { return entry.second == anchor; });
  }
  FreeNodeData(node);
  const std::string target = GetAttr(node.Attrs, QLXA_TARGET);
  // If the host knows the target as a linked pane, the node is left without data, so later passes
  // return false for it.
  if (!target.empty() && target != "screen" && Host.IsLinkedTargetPane(target)) return false;

  auto link = std::make_unique<TQLXLinkData>();
  link->Href = CleanLinkRef(GetAttr(node.Attrs, QLXA_REF), link->Live);
  link->Target = target;
  link->Shape = plat::LowerCase(GetAttr(node.Attrs, QLXA_SHAPE)) == "circle" ? 1 : 0;
  const std::string coords = GetAttr(node.Attrs, QLXA_COORDS);
  if (link->Shape == 1) {
    link->Circle = CircleLinkInfo(ParseExtent(GetToken(coords, ',', 0)), ParseExtent(GetToken(coords, ',', 1)),
                                  ParseExtent(GetToken(coords, ',', 2)));
  } else {
    link->AreaRect = {ParseExtent(GetToken(coords, ',', 0)), ParseExtent(GetToken(coords, ',', 1)),
                      ParseExtent(GetToken(coords, ',', 2)), ParseExtent(GetToken(coords, ',', 3))};
  }
  // A link that is dead already is not put to the host, and without an answer Live stays as it is.
  if (link->Live)
    if (std::optional<bool> answer = Host.CheckLink(link->Href, link->Target)) link->Live = *answer;

  link->Anchor = std::make_unique<tIDPos>();
  link->Anchor->Owner = state.InTable ? FindTablePanel(owner) : owner;
  HitAnchors.emplace_back("QL7q7Link" + std::to_string(HitAnchors.size()), link->Anchor.get());
  node.Data = std::move(link);
  return false;
}
