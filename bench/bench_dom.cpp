// Every document, layout file and stylesheet becomes a tree of nodes: opening a large
// document builds, and a transformation copies, hundreds of thousands of them, and the
// renderer reads attributes of every element on every pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary.h"
#include "document/vocabulary_document.h"

namespace {

// About the shape of a long document: sections of paragraphs with attributes, inline
// elements and text runs. Nodes counted by the returned tree's Flatten().
std::unique_ptr<tQLXDomNode> BuildDocument(int paragraphs) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  tQLXDomNode* section = nullptr;
  for (int i = 0; i < paragraphs; ++i) {
    if (i % 50 == 0) section = file->AddChild(nkElement, QLX_SECTION);
    tQLXDomNode* p = section->AddChild(nkElement, QLX_P);
    p->Attrs = {{QLXA_ID, "p" + std::to_string(i)}, {QLXA_ALIGN, "left"}, {QLXA_CLASS, "body"}};
    p->AddChild(nkText, 0, "Some running text of a paragraph with a few words in it, ");
    tQLXDomNode* b = p->AddChild(nkElement, QLX_B);
    b->AddChild(nkText, 0, "bold words");
    p->AddChild(nkText, 0, " and the rest of the sentence.");
  }
  return root;
}

void BM_BuildAndFree(benchmark::State& state) {
  const int paragraphs = static_cast<int>(state.range(0));
  size_t nodes = 0;
  for (auto _ : state) {
    auto root = BuildDocument(paragraphs);
    nodes = root->Flatten().size();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nodes));
}
BENCHMARK(BM_BuildAndFree)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_CopyAndFree(benchmark::State& state) {
  auto root = BuildDocument(static_cast<int>(state.range(0)));
  const size_t nodes = root->Flatten().size();
  for (auto _ : state) {
    tQLXDomNode copy;
    copy.CopyFrom(root.get());
    benchmark::DoNotOptimize(copy.Children.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nodes));
}
BENCHMARK(BM_CopyAndFree)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_FreeDeepChain(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* node = root.get();
    for (int i = 0; i < depth; ++i) node = node->AddChild(nkElement, QLX_SPAN);
    state.ResumeTiming();
    root.reset();
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_FreeDeepChain)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FlattenAndNodeText(benchmark::State& state) {
  auto root = BuildDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(root->Flatten());
    benchmark::DoNotOptimize(GetNodeText(root.get()));
  }
}
BENCHMARK(BM_FlattenAndNodeText)->Arg(10000)->Unit(benchmark::kMillisecond);

// The renderer's passes ask each element for a handful of attributes, most of them absent.
void BM_GetAttr(benchmark::State& state) {
  TQLAttrs attrs;
  const uint16_t present[] = {QLXA_ID,     QLXA_ALIGN,   QLXA_CLASS,  QLXA_WIDTH,
                              QLXA_HEIGHT, QLXA_BGCOLOR, QLXA_BORDER, QLXA_VALIGN};
  for (uint16_t code : present) SetAttr(attrs, code, "value");
  const uint16_t asked[] = {QLXA_ALIGN, QLXA_VALIGN, QLXA_HINT, QLXA_SIZE};
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetAttr(attrs, asked[next]));
    next = (next + 1) % std::size(asked);
  }
}
BENCHMARK(BM_GetAttr);

void BM_ElementCodeOf(benchmark::State& state) {
  const char* names[] = {"p", "POSMARK", "table", "unknown"};
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ElementCodeOf(vocDocument, names[next]));
    next = (next + 1) % std::size(names);
  }
}
BENCHMARK(BM_ElementCodeOf);

}  // namespace
