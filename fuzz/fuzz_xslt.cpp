// Stylesheets are data files beside the program and remote books can hand over documents:
// any stylesheet stream over a hierarchy whose documents hold further DOCUMENT and HIT
// elements must transform without crashing, and must leave the source a sound tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xslt.h"

namespace {

// One small document for every read: a nested DOCUMENT, a HIT and a link placeholder.
class TFuzzBooks : public IXSLTBookSet {
 public:
  void ReadDocument(const std::string&, int32_t siteId, bool, HBArray& data) override {
    if (siteId != 2) data = Document();
  }
  void ReadALTItem(const std::string&, int32_t siteId, HBArray& data) override {
    if (siteId == 1) data = Document();
  }

 private:
  static HBArray Document() {
    static const HBArray bytes = [] {
      HBArray out;
      auto word = [&out](uint16_t w) {
        out.push_back(static_cast<uint8_t>(w & 0xFF));
        out.push_back(static_cast<uint8_t>(w >> 8));
      };
      auto text = [&out](std::string_view t) { out.insert(out.end(), t.begin(), t.end()); };
      // FILE{ P{ "Haus " HIT(TYPE=x){} } DOCUMENT(FILENAME=b/k/d.xml){} }
      word(0), word(QLX_FILE), word(1);
      word(0), word(QLX_P), word(1), text("Haus ");
      word(0), word(QLX_HIT), word(QLXA_TYPE), text("x"), word(0), word(1), word(2), word(QLX_HIT);
      word(2), word(QLX_P);
      word(0), word(QLX_DOCUMENT), word(QLXA_FILENAME), text("b/k/d.xml"), word(0), word(1), word(2),
          word(QLX_DOCUMENT);
      word(2), word(QLX_FILE);
      return out;
    }();
    return bytes;
  }
};

std::unique_ptr<tQLXDomNode> Hierarchy() {
  auto root = std::make_unique<tQLXDomNode>();
  root->Code = QLX_HIERARCHY;
  tQLXDomNode* heading = root->AddChild(nkElement, QLX_HEADING);
  heading->Attrs = {{QLXA_TITLE, "Teil"}};
  for (int32_t id = 1; id <= 3; ++id) {
    tQLXDomNode* document = (id == 3 ? root.get() : heading)->AddChild(nkElement, QLX_DOCUMENT);
    document->Attrs = {{QLXA_FILENAME, "b/k/d" + std::to_string(id) + ".xml?haus"}, {QLXA_TITLE, "D"}};
    document->SeqNo = id;
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every APPLY-TEMPLATES visits the subtree again, so the cost grows with the number of
  // them; short stylesheets reach every construct.
  if (size > 256) return 0;
  static TFuzzBooks books;
  TQLXSLT xslt;
  xslt.BookSet = &books;
  xslt.KeyHits = [](tQLXDomNode& target, tQLXDomNode& marked, const std::string&, const std::string&) {
    for (tQLXDomNode* node : target.Flatten())
      if (node->Code == QLX_HIT) node->AddChild(nkText, 0, GetNodeText(&marked));
  };
  auto source = Hierarchy();
  std::unique_ptr<tQLXDomNode> result = xslt.Transform(source.get(), vocDocument, HBArray(data, data + size));
  for (const tQLXDomNode* tree : {source.get(), result.get()}) {
    if (!tree) continue;
    for (const tQLXDomNode* node : tree->Flatten())
      for (const auto& child : node->Children)
        if (!child || child->Parent != node) std::abort();
  }
  return 0;
}
