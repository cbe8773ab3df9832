// Document functions (FUNCTION, COMMAND, ENTRYCMD): the name, parameters and event kind
// a click or the page itself hands to the browser.

#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"

namespace {

// PARAM lines in document order, depth first, until a SCOPE.
bool CollectParams(const tQLXDomNode& node, std::vector<std::string>& params) {
  for (const auto& child : node.Children) {
    if (!child || child->Kind != nkElement) continue;
    if (child->Code == QLX_SCOPE) return false;
    if (child->Code == QLX_PARAM) {
      const std::string name = GetAttr(child->Attrs, QLXA_NAME);
      const std::string value = GetAttr(child->Attrs, QLXA_VALUE);
      if (!name.empty() && !value.empty()) params.push_back(name + "=" + value);
    }
    if (!CollectParams(*child, params)) return false;
  }
  return true;
}

}  // namespace

uint8_t FunctionEventKind(const tQLXDomNode& node) {
  if (node.Code == QLX_COMMAND) return 0;
  const std::string event = GetAttr(node.Attrs, QLXA_EVENT);
  if (event == "OnDblClick") return 2;
  if (event == "OnMouseOver") return 3;
  if (event == "OnMouseOut") return 4;
  return 1;
}

void TQLBrowserLayout::BuildFunctionData(tQLXDomNode& node, TCanvas&, const TLayoutOwner*, tPATTRsize& state, bool init,
                                         bool) {
  if (!init) return;
  FreeNodeData(node);
  auto data = std::make_unique<TQLXFunctionData>();
  data->FunctionText = state.PendingHint;
  state.PendingHint.clear();
  data->Name = GetAttr(node.Attrs, QLXA_NAME);
  data->EventKind = FunctionEventKind(node);
  CollectParams(node, data->Params);
  TQLXFunctionData& made = *data;
  node.Data = std::move(data);
  if (made.EventKind == 0) Host.RunCommand(node, made);
}
