#pragma once
// Random documents of the document vocabulary from the fuzzer's bytes, laid out and drawn
// by the renderer on the fixed-metrics canvas or the bitmap canvas, on screen and on paper.

#include <fuzzer/FuzzedDataProvider.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/bitmapcanvas.h"
#include "platform/qlbitmap.h"
#include "publisher/qlxsource.h"
#include "renderer/browserlayout.h"
#include "renderer/layoutdata.h"
#include "renderer/tablepanel_fake.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

namespace fuzzdoc {

// Attribute values the layout treats specially: numbers at the ends of the range,
// percentages, lists, colours, names of fonts and keywords.
inline const char* const kValues[] = {
    "0",    "1",     "-1",   "7",         "100",      "2147483647", "-2147483648", "99999999999", "50%",
    "100%", "0%",    "-5%",  "20,80",     "10,,90",   "33.3,66.7",  "*",           "x",           "",
    "#ff0000", "red", "left", "right",    "center",   "justify",    "top",         "bottom",      "middle",
    "yes",  "no",    "1.5",  "Arial",     "Symbol",   "90",         "270",         "-90",         "3,1"};

// The bitmap canvas draws text with real fonts: a GUI application must exist, offscreen.
inline void StartOffscreenGui() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

inline std::string Value(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.PickValueInArray(kValues);
  return in.ConsumeRandomLengthString(16);
}

inline void AddAttributes(FuzzedDataProvider& in, tQLXDomNode* element, int most) {
  const int count = in.ConsumeIntegralInRange(0, most);
  for (int a = 0; a < count; ++a) {
    const uint16_t code = in.PickValueInArray(QLXAttrTable).Code;
    SetAttr(element->Attrs, code, Value(in));
  }
}

// The pane a document is shown in, with its view data, as the browser gives it.
inline tQLXDomNode* Pane(tQLXDomNode& root, int32_t width) {
  tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
  auto data = std::make_unique<TQLXDcData>();
  data->ViewRect = {0, 0, width, 600};
  data->Height = 600;
  data->PaneKind = 5;
  pane->Data = std::move(data);
  return pane;
}

// The three passes (init, measure, draw) of a pane at a width, on screen (with table
// panels) or on paper.
inline void Render(TCanvas& canvas, tQLXDomNode* pane, int32_t width, bool printing) {
  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout(browser);
  if (!printing) layout.TablePanels = &panels;
  canvas.SetClipRect({0, 0, width, 600});
  layout.RenderPaintBox(canvas, pane, false, true, nullptr, width, printing);
  layout.RenderPaintBox(canvas, pane, true, false, nullptr, width, printing);
  layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, printing);
  if (!NodeData<TQLXDcData>(pane)) std::abort();
}

// An input in the publisher's source form is that document (the seeds are the demo's
// pages); the mutations that break the form build random trees instead.
inline bool RenderSource(const uint8_t* data, size_t size) {
  std::unique_ptr<tQLXDomNode> source;
  try {
    source = publisher::ParseQLXSource(std::string_view(reinterpret_cast<const char*>(data), size), vocDocument);
  } catch (const std::invalid_argument&) {
    return false;
  }
  static const int32_t kWidths[] = {1, 160, 640};
  const int32_t width = kWidths[size % 3];
  tQLXDomNode root;
  tQLXDomNode* pane = Pane(root, width);
  for (auto& child : source->Children) {
    child->Parent = pane;
    pane->Children.push_back(std::move(child));
  }
  quilltest::FixedCanvas canvas;
  Render(canvas, pane, width, size % 2);
  return true;
}

// Lays out and draws the document the filler makes, at a width from the input, on one of
// the two canvases.
template <class Fill>
void RenderDocument(FuzzedDataProvider& in, Fill fill) {
  static const int32_t kWidths[] = {1, 37, 160, 400, 1200};
  const int32_t width = in.PickValueInArray(kWidths);
  const bool printing = in.ConsumeBool();
  const bool bitmap = in.ConsumeIntegralInRange(0, 7) == 0;  // real fonts are slow: one run in eight
  tQLXDomNode root;
  tQLXDomNode* pane = Pane(root, width);
  fill(in, pane);
  if (bitmap) {
    const std::unique_ptr<TQLBitmap> target = NewBitmap(width, 600, 0xFFFFFF);
    TBitmapCanvas canvas(*target);
    Render(canvas.Canvas(), pane, width, printing);
  } else {
    quilltest::FixedCanvas canvas;
    Render(canvas, pane, width, printing);
  }
}

// One fuzz input: a document in source form as it stands, any other bytes as the random
// tree the filler makes of them. A few hundred nodes say what a longer document would.
template <class Fill>
void RenderInput(const uint8_t* data, size_t size, Fill fill) {
  if (size > 16384 || RenderSource(data, size)) return;
  FuzzedDataProvider in(data, size);
  RenderDocument(in, fill);
}

}  // namespace fuzzdoc
