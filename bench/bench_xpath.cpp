// The transformation of a hit list or a contents selection runs XPath over the source tree:
// a template's match from every node, and value selections for every DOCUMENT. The trees are
// hierarchies of HEADING and DOCUMENT nodes with a few attributes each.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xpath.h"

namespace {

// About 10,000 nodes: headings three levels deep, 33 documents under each chapter, each with
// a title text.
std::unique_ptr<tQLXDomNode> BuildHierarchy() {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  int number = 0;
  for (int a = 0; a < 10; ++a) {
    tQLXDomNode* h1 = file->AddChild(nkElement, QLX_HEADING);
    h1->Attrs = {{QLXA_TITLE, "Part " + std::to_string(a)}, {QLXA_TYPE, "1"}};
    for (int b = 0; b < 10; ++b) {
      tQLXDomNode* h2 = h1->AddChild(nkElement, QLX_HEADING);
      h2->Attrs = {{QLXA_TITLE, "Chapter " + std::to_string(b)}, {QLXA_TYPE, "2"}};
      for (int c = 0; c < 33; ++c) {
        tQLXDomNode* doc = h2->AddChild(nkElement, QLX_DOCUMENT);
        doc->Attrs = {{QLXA_ID, std::to_string(++number)},
                      {QLXA_FILENAME, "mainbook/mainbook"},
                      {QLXA_TYPE, c % 4 == 0 ? "hit" : "toc"}};
        doc->AddChild(nkElement, QLX_TITLE)->AddChild(nkText, 0, "Document " + std::to_string(number));
      }
    }
  }
  return root;
}

int CountNodes(tQLXDomNode* root) { return static_cast<int>(root->Flatten().size()); }

void BM_SelectWithPredicate(benchmark::State& state) {
  auto root = BuildHierarchy();
  const int nodes = CountNodes(root.get());
  size_t found = 0;
  for (auto _ : state) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    xpath.Select(root.get(), elements, "//HEADING[@TYPE='2']/DOCUMENT[@TYPE='hit']/@ID", attributes);
    found = attributes.size();
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nodes);
}
BENCHMARK(BM_SelectWithPredicate)->Unit(benchmark::kMillisecond);

// A value selection from every node, as a transformation's VALUE-OF and IF do: parsing is
// part of every call.
void BM_ValueFromEveryNode(benchmark::State& state) {
  auto root = BuildHierarchy();
  const std::vector<tQLXDomNode*> all = root->Flatten();
  for (auto _ : state) {
    size_t found = 0;
    for (tQLXDomNode* node : all) {
      TXPathQLX xpath;
      TXPathElements elements;
      TXPathAttributes attributes;
      xpath.Select(node, elements, "@FILENAME", attributes);
      found += attributes.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ValueFromEveryNode)->Unit(benchmark::kMillisecond);

// Hostile expressions over 20,000 sibling paragraphs: each step from every paragraph makes
// the evaluation quadratic, and the cost limit must end each in about a second.
constexpr const char* kCostly[] = {
    "//P[following-sibling::P[1]/@ID=\"p3\"]/@ID",
    "//P[preceding-sibling::P/@ID=\"none\"]",
    "//*[//*]",
    "//P[//P = \"none\"]",
    "//P[count(//P) < 3]",
    "//P[contains(//P/@ID, \"none\")]",
};

void BM_CostlyExpressionGivesUp(benchmark::State& state) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  for (int i = 0; i < 20000; ++i) {
    tQLXDomNode* p = file->AddChild(nkElement, QLX_P);
    p->Attrs = {{QLXA_ID, "p" + std::to_string(i)}};
    p->AddChild(nkText, 0, "paragraph " + std::to_string(i));
  }
  const char* expression = kCostly[state.range(0)];
  state.SetLabel(expression);
  bool gaveUp = false;
  for (auto _ : state) {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    try {
      xpath.Select(root.get(), elements, expression, attributes);
    } catch (const EXPathEvalError&) { gaveUp = true; }
  }
  state.counters["gave_up"] = gaveUp ? 1 : 0;
}
BENCHMARK(BM_CostlyExpressionGivesUp)->DenseRange(0, std::size(kCostly) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    TXPathParser parser;
    auto tree = parser.Parse("//HEADING[@TYPE='2' and count(DOCUMENT) > 3]/DOCUMENT[position() = 1]/TITLE/text()");
    benchmark::DoNotOptimize(tree.get());
  }
}
BENCHMARK(BM_ParseOnly);

}  // namespace
