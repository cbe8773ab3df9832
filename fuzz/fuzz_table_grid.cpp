// Table grids and column widths: tables of random rows and cells (fixed or scrolling), with
// random spans, widths, COLWIDTH lists, borders, padding, turned cells and sorting, some
// nested in cells, laid out and drawn at a few widths.
#include <string>

#include "fuzz_documents.h"

namespace {

const uint16_t kTableAttrs[] = {QLXA_COLWIDTH, QLXA_WIDTH,   QLXA_HEIGHT, QLXA_CELLPADDING, QLXA_CELLSPACING,
                                QLXA_BORDER,   QLXA_SORTCOL, QLXA_ROWSORT, QLXA_ALIGN,      QLXA_TYPE,
                                QLXA_BGCOLOR,  QLXA_TOGLEBGROWCOLOR, QLXA_MARGIN_LEFT, QLXA_MARGIN_TOP};
const uint16_t kCellAttrs[] = {QLXA_ROWSPAN,           QLXA_COLSPAN,           QLXA_WIDTH,
                               QLXA_HEIGHT,            QLXA_ROTATION,          QLXA_VALIGN,
                               QLXA_ALIGN,             QLXA_BGCOLOR,           QLXA_LEFT_BORDER_SIZE,
                               QLXA_RIGHT_BORDER_SIZE, QLXA_TOP_BORDER_SIZE,   QLXA_BOTTOM_BORDER_SIZE,
                               QLXA_LEFT_BORDER_STYLE, QLXA_BOTTOM_BORDER_STYLE, QLXA_VISIBLE};

// Small numbers make the spans and widths meet each other; lists of them make COLWIDTH.
std::string Number(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return fuzzdoc::Value(in);
    case 1: return std::to_string(in.ConsumeIntegral<int32_t>());
    case 2: {
      std::string list;
      const int items = in.ConsumeIntegralInRange(0, 9);
      for (int i = 0; i < items; ++i) {
        if (i) list += ',';
        list += std::to_string(in.ConsumeIntegralInRange(-5, 120));
        if (in.ConsumeBool()) list += in.ConsumeBool() ? "%" : ".5";
      }
      return list;
    }
    case 3: return std::to_string(in.ConsumeIntegralInRange(0, 400)) + "%";
    default: return std::to_string(in.ConsumeIntegralInRange(-2, 12));
  }
}

void Table(FuzzedDataProvider& in, tQLXDomNode* parent, int depth, int& budget) {
  tQLXDomNode* table = parent->AddChild(nkElement, QLX_TABLE);
  for (int a = in.ConsumeIntegralInRange(0, 4); a > 0; --a)
    SetAttr(table->Attrs, in.PickValueInArray(kTableAttrs), Number(in));
  if (in.ConsumeIntegralInRange(0, 5) == 0) table->AddChild(nkElement, QLX_CAPTION)->AddChild(nkText, 0, "caption");
  const int rows = in.ConsumeIntegralInRange(0, 8);
  for (int r = 0; r < rows && budget > 0; ++r) {
    // Fixed rows stand at the top or bottom of a scrolling panel; stray children between.
    const uint8_t kind = in.ConsumeIntegralInRange(0, 9);
    if (kind == 0) {
      table->AddChild(nkText, 0, " ");
      continue;
    }
    tQLXDomNode* row = table->AddChild(nkElement, kind < 3 ? QLX_TRFIXED : QLX_TR);
    const int cells = in.ConsumeIntegralInRange(0, 8);
    for (int c = 0; c < cells && budget > 0; ++c, --budget) {
      const uint8_t cellKind = in.ConsumeIntegralInRange(0, 9);
      if (cellKind == 0) {
        row->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "stray");
        continue;
      }
      tQLXDomNode* cell = row->AddChild(nkElement, cellKind < 3 ? QLX_TDFIXED : QLX_TD);
      for (int a = in.ConsumeIntegralInRange(0, 3); a > 0; --a)
        SetAttr(cell->Attrs, in.PickValueInArray(kCellAttrs), Number(in));
      if (depth < 2 && in.ConsumeIntegralInRange(0, 7) == 0)
        Table(in, cell, depth + 1, budget);
      else
        cell->AddChild(nkText, 0, in.ConsumeRandomLengthString(20));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzdoc::StartOffscreenGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdoc::RenderInput(data, size, [](FuzzedDataProvider& input, tQLXDomNode* pane) {
    int budget = 200;
    Table(input, pane, 0, budget);
    if (input.ConsumeBool()) pane->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "after");
  });
  return 0;
}
