// Small document trees built in tests: elements with their attributes and text nodes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "document/domnode.h"

namespace quilltest {

inline tQLXDomNode* Text(tQLXDomNode* parent, const char* text) { return parent->AddChild(nkText, 0, text); }

inline tQLXDomNode* Element(tQLXDomNode* parent, uint16_t code,
                            std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}

}  // namespace quilltest
