// Stylesheets come with the books, so any expression text must parse and evaluate over a
// tree without crashing or running away: errors are exceptions of the subset's two kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xpath.h"

namespace {

tQLXDomNode* gContexts[3];

std::unique_ptr<tQLXDomNode> BuildTree() {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  file->Attrs = {{QLXA_ID, "f"}};
  for (int s = 0; s < 2; ++s) {
    tQLXDomNode* section = file->AddChild(nkElement, QLX_SECTION);
    section->Attrs = {{QLXA_ID, "s" + std::to_string(s)}, {QLXA_TYPE, s ? "note" : "1.5"}, {QLXA_NAME, "x"}};
    section->AddChild(nkElement, QLX_TITLE)->AddChild(nkText, 0, "Intro");
    for (int p = 0; p < 2; ++p) {
      tQLXDomNode* para = section->AddChild(nkElement, QLX_P);
      para->Attrs = {{QLXA_ID, std::to_string(p)}};
      para->AddChild(nkText, 0, p ? " 42 " : "alpha beta");
      para->AddChild(nkElement, QLX_B)->AddChild(nkText, 0, "-3");
    }
    section->AddChild(nkElement, 3);  // a hit mark
    section->AddChild(nkElement, 4);
  }
  gContexts[0] = root.get();
  gContexts[1] = file->Children[0].get();
  gContexts[2] = file->Children[1]->Children[1]->Children[0].get();  // a text node
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<tQLXDomNode> tree = BuildTree();
  if (size > 512) return 0;  // the cost grows with nesting, not with what longer texts add
  const std::string expression(reinterpret_cast<const char*>(data), size);
  for (tQLXDomNode* context : gContexts) {
    TXPathQLX xpath;
    xpath.MaxWork = 800000;
    TXPathElements elements;
    TXPathAttributes attributes;
    try {
      const int32_t result = xpath.Select(context, elements, expression, attributes);
      if (result != ((elements.empty() ? 0 : 1) | (attributes.empty() ? 0 : 2))) std::abort();
      for (const tQLXDomNode* node : elements)
        if (!node) std::abort();
    } catch (const EXPathException&) {
      return 0;  // a syntax error is the same from every context
    } catch (const EXPathEvalError&) {}
  }
  return 0;
}
