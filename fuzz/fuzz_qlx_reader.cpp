// Documents, layouts and stylesheets come from books and servers nobody vetted: any bytes
// must read in both modes without crashing, running away or passing the end of the data.
// A damaged stream still gives the tree of what it holds, with its defect noted; a stream
// without a defect gives exactly one outermost element.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/domdump.h"
#include "document/qlxparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto vocabulary = static_cast<TQLXVocabulary>(data[0] % 3);
  const uint8_t flags = data[1];
  auto bytes = std::make_shared<const HBArray>(data + 2, data + size);

  TQLXParser tree(vocabulary);
  tree.SetData(bytes);
  int32_t hits = 0;
  int32_t count = 0;
  if (tQLXDomNode* root = tree.Parse("", "", hits, count)) {
    if (tree.Defect().empty() && (root->Children.size() != 1 || root->Children[0]->Kind != nkElement)) std::abort();
    if (static_cast<size_t>(count) + 1 != root->Flatten().size()) std::abort();
    tree.SaveToText(root, true, 0);
    DomToLines(root, vocabulary);
    DomPlainText(root);
  }

  // Callback mode, with the flags choosing skipped attributes, a stop after some events
  // and a start position.
  TQLXParser callbacks(vocabulary);
  TQLXReadState state;
  state.SkipAttributes = flags & 1;
  int events = 0;
  const int stopAfter = (flags >> 1) & 7 ? ((flags >> 1) & 7) * 3 : -1;
  auto count_event = [&](TQLXReadState& s) {
    if (++events == stopAfter) s.StopReading = true;
  };
  int depth = 0;
  callbacks.OnStartElement = [&](uint16_t, std::unique_ptr<TStringList> attrs, TQLXReadState& s) {
    ++depth;
    count_event(s);
  };
  callbacks.OnEndElement = [&](uint16_t code, TQLXReadState& s) {
    // 65535 with nothing open closes loose content; an element may carry that code too.
    if (!(code == 65535 && depth == 0) && --depth < 0) std::abort();
    count_event(s);
  };
  callbacks.OnText = [&](const std::string&, TQLXReadState& s) { count_event(s); };
  callbacks.SetData(bytes);
  const int32_t start = (flags & 0x10) ? static_cast<int32_t>(flags >> 5) : 0;
  try {
    callbacks.ReadElements(start, state, "", hits);
  } catch (const EQLXError&) {
    return 0;  // nested too deep
  }
  if (depth != 0) std::abort();  // every start has its end
  return 0;
}
