// The renderer over hostile documents: random trees of every element and attribute of the
// document vocabulary, laid out and drawn at a few widths. Any stray access stops the run.
#include "fuzz_documents.h"

namespace {

void Fill(FuzzedDataProvider& in, tQLXDomNode* parent, int depth, int& budget) {
  const int children = in.ConsumeIntegralInRange(0, depth == 0 ? 8 : 4);
  for (int i = 0; i < children && budget > 0 && in.remaining_bytes() > 0; ++i, --budget) {
    if (depth >= 8 || in.ConsumeIntegralInRange(0, 3) == 0) {
      parent->AddChild(nkText, 0, in.ConsumeRandomLengthString(24));
      continue;
    }
    // The hit marks the search puts into a tree come with the elements of the files.
    const uint16_t code = in.ConsumeIntegralInRange(0, 40) == 0 ? in.ConsumeIntegralInRange<uint16_t>(3, 4)
                                                                : in.PickValueInArray(QLXElementTable).Code;
    tQLXDomNode* element = parent->AddChild(nkElement, code);
    fuzzdoc::AddAttributes(in, element, 4);
    Fill(in, element, depth + 1, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzdoc::StartOffscreenGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoc::RenderInput(data, size, [](FuzzedDataProvider& input, tQLXDomNode* pane) {
    int budget = 300;
    Fill(input, pane, 0, budget);
  });
  return 0;
}
