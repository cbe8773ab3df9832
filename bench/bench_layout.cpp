// Laying out a long document of plain paragraphs on the painter canvas, beside QTextDocument
// laying out the same text as HTML at the same width and font.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
#include <random>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserlayout.h"

namespace {

constexpr int kWordsPerParagraph = 50;
constexpr int kWidth = 800;

// Paragraphs of 50 words drawn from a vocabulary of 2,000 made-up words of 2 to 10 letters.
std::vector<std::string> Paragraphs(int count) {
  std::mt19937 random(42);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 2000; ++i) {
    std::string word;
    int length = 2 + static_cast<int>(random() % 9);
    for (int k = 0; k < length; ++k) word += static_cast<char>('a' + random() % 26);
    vocabulary.push_back(word);
  }
  std::vector<std::string> paragraphs;
  for (int p = 0; p < count; ++p) {
    std::string text;
    for (int w = 0; w < kWordsPerParagraph; ++w) {
      if (w) text += ' ';
      text += vocabulary[random() % vocabulary.size()];
    }
    paragraphs.push_back(text);
  }
  return paragraphs;
}

// Init once, then the calc pass of the pane (what a resize or a first show costs).
void BM_LayoutParagraphs(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  NoBrowser browser;
  browser.fonts.BaseText = Arial10();
  TQLBrowserLayout layout(browser);
  TPainterCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
  pane->Data = std::make_unique<TQLXDcData>();
  for (const std::string& text : Paragraphs(count)) pane->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, text);
  layout.RenderPaintBox(canvas, pane, false, true, nullptr, kWidth, false);
  for (auto _ : state) {
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, kWidth, false);
    benchmark::DoNotOptimize(NodeData<TQLXDcData>(pane)->Height);
  }
  state.counters["rows"] = static_cast<double>(NodeData<TQLXDcData>(pane)->Rows.size());
  state.SetComplexityN(count);
}
BENCHMARK(BM_LayoutParagraphs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

QString Html(int count) {
  QString html;
  for (const std::string& text : Paragraphs(count)) html += "<p>" + QString::fromStdString(text) + "</p>";
  return html;
}

// The peer: QTextDocument's layout of the same paragraphs (the HTML parsed outside the timing).
void BM_QTextDocumentLayout(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QString html = Html(count);
  LayOutWithQTextDocument(state, html, QtArial10(), kWidth);
  state.SetComplexityN(count);
}
BENCHMARK(BM_QTextDocumentLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// The peer with its HTML parsing, as it is usually used.
void BM_QTextDocumentParseAndLayout(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const QString html = Html(count);
  for (auto _ : state) {
    QTextDocument document;
    document.setDefaultFont(QtArial10());
    document.setHtml(html);
    document.setTextWidth(kWidth);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
  }
}
BENCHMARK(BM_QTextDocumentParseAndLayout)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QGuiApplication>(argc, argv); }
