// Laying out a long document of plain paragraphs on the painter canvas, beside QTextDocument
// laying out the same text as HTML at the same width and font; then long and extreme
// documents at one, two, four and eight times a size (many paragraphs and list items, a
// long word with soft hyphens, spaced-out text on a colour, a stretched picture, long
// bridge and fraction texts), so the table shows how the time grows: each should double.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "childprocess.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "platform/paintercanvas_qt.h"
#include "platform/qlbitmap.h"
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
BENCHMARK(BM_LayoutParagraphs)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A browser host that has one small picture under every name.
class PictureBrowser final : public NoBrowser {
 public:
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string&) override { return NewBitmap(16, 16, 0x3366CC); }
};

// One centre pane of 800 x 600 with the content a case builds, laid out by the three passes;
// the draw pass paints into a picture of the pane's size.
class PaneFixture {
 public:
  PaneFixture() : image_(kWidth, 600, QImage::Format_RGB32) {
    browser_.fonts.BaseText = Arial10();
    pane_ = root_.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->PaneKind = 5;
    data->ViewRect = {0, 0, kWidth, 600};
    pane_->Data = std::move(data);
  }
  tQLXDomNode& Pane() { return *pane_; }
  void Init() { layout_.RenderPaintBox(canvas_, pane_, false, true, nullptr, kWidth, false); }
  void Calc() {
    layout_.RenderPaintBox(canvas_, pane_, true, false, nullptr, kWidth, false);
    benchmark::DoNotOptimize(NodeData<TQLXDcData>(pane_)->Height);
  }
  void Draw() {
    QPainter painter(&image_);
    canvas_.SetPainter(&painter);
    canvas_.SetClipRect({0, 0, kWidth, 600});
    layout_.RenderPaintBox(canvas_, pane_, false, false, nullptr, kWidth, false);
    canvas_.SetPainter(nullptr);
  }
  size_t Rows() const { return NodeData<TQLXDcData>(pane_)->Rows.size(); }

 private:
  PictureBrowser browser_;
  TQLBrowserLayout layout_{browser_};
  TPainterCanvas canvas_;
  QImage image_;
  tQLXDomNode root_;
  tQLXDomNode* pane_ = nullptr;
};

// The calc pass over a fixture that Build filled, init outside the timing.
template <class Build>
void MeasureCase(benchmark::State& state, Build build) {
  const int n = static_cast<int>(state.range(0));
  PaneFixture fixture;
  build(fixture.Pane(), n);
  fixture.Init();
  for (auto _ : state) fixture.Calc();
  state.counters["rows"] = static_cast<double>(fixture.Rows());
  state.SetComplexityN(n);
}

// The draw pass (after init and calc) over a fixture that Build filled.
template <class Build>
void DrawCase(benchmark::State& state, Build build) {
  const int n = static_cast<int>(state.range(0));
  PaneFixture fixture;
  build(fixture.Pane(), n);
  fixture.Init();
  fixture.Calc();
  for (auto _ : state) fixture.Draw();
  state.SetComplexityN(n);
}

// One list of items, each a bullet and a paragraph's text.
void BM_LayoutListItems(benchmark::State& state) {
  MeasureCase(state, [](tQLXDomNode& pane, int n) {
    tQLXDomNode* list = pane.AddChild(nkElement, QLX_LIST);
    for (const std::string& text : Paragraphs(n)) {
      tQLXDomNode* item = list->AddChild(nkElement, QLX_LI);
      item->AddChild(nkElement, QLX_LIDOT)->AddChild(nkText, 0, "*");
      item->AddChild(nkElement, QLX_LITEXT)->AddChild(nkText, 0, text);
    }
  });
}
BENCHMARK(BM_LayoutListItems)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// One word of n kilobytes with a soft hyphen every 8 letters, broken over many rows.
void BM_LayoutSoftHyphenWord(benchmark::State& state) {
  MeasureCase(state, [](tQLXDomNode& pane, int kilobytes) {
    std::string word;
    while (word.size() < static_cast<size_t>(kilobytes) * 1024) word += "abcdefgh&shy;";
    pane.AddChild(nkElement, QLX_P)->AddChild(nkText, 0, word);
  });
}
BENCHMARK(BM_LayoutSoftHyphenWord)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Complexity();

// Spaced-out text on a background colour, CHARSPACE n: the draw pass.
void BM_DrawSpacedText(benchmark::State& state) {
  DrawCase(state, [](tQLXDomNode& pane, int space) {
    tQLXDomNode* font = pane.AddChild(nkElement, QLX_P)->AddChild(nkElement, QLX_FONT);
    SetAttr(font->Attrs, QLXA_BGCOLOR, "#FFFF00");
    tQLXDomNode* expanded = font->AddChild(nkElement, QLX_EXPANDED);
    SetAttr(expanded->Attrs, QLXA_CHARSPACE, std::to_string(space));
    expanded->AddChild(nkText, 0, "abc");
  });
}
BENCHMARK(BM_DrawSpacedText)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A 16 x 16 picture shown n x n: the draw pass of the pane.
void BM_DrawStretchedPicture(benchmark::State& state) {
  DrawCase(state, [](tQLXDomNode& pane, int size) {
    tQLXDomNode* image = pane.AddChild(nkElement, QLX_P)->AddChild(nkElement, QLX_IMAGE);
    SetAttr(image->Attrs, QLXA_SRC, "small.png");
    SetAttr(image->Attrs, QLXA_WIDTH, std::to_string(size));
    SetAttr(image->Attrs, QLXA_HEIGHT, std::to_string(size));
  });
}
BENCHMARK(BM_DrawStretchedPicture)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Text of n characters in words of eight letters.
std::string LongText(int n) {
  std::string text;
  while (text.size() < static_cast<size_t>(n)) text += "abcdefgh ";
  text.resize(static_cast<size_t>(n));
  return text;
}

// The init pass, where a bridge or a fraction is painted into its picture, of a fresh tree.
template <class Build>
void ComposeCase(benchmark::State& state, Build build) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    PaneFixture fixture;
    build(fixture.Pane(), n);
    state.ResumeTiming();
    fixture.Init();
  }
  state.SetComplexityN(n);
}

// A bridge with a top text of n characters.
void BM_ComposeBridge(benchmark::State& state) {
  ComposeCase(state, [](tQLXDomNode& pane, int n) {
    tQLXDomNode* bridge = pane.AddChild(nkElement, QLX_P)->AddChild(nkElement, QLX_BRIDGE);
    bridge->AddChild(nkElement, QLX_TOP)->AddChild(nkText, 0, LongText(n));
    bridge->AddChild(nkElement, QLX_BOTTOM)->AddChild(nkText, 0, "x");
  });
}
BENCHMARK(BM_ComposeBridge)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A fraction with a numerator of n characters.
void BM_ComposeFraction(benchmark::State& state) {
  ComposeCase(state, [](tQLXDomNode& pane, int n) {
    tQLXDomNode* fraction = pane.AddChild(nkElement, QLX_P)->AddChild(nkElement, QLX_FRACTION);
    fraction->AddChild(nkElement, QLX_NUMERATOR)->AddChild(nkText, 0, LongText(n));
    fraction->AddChild(nkElement, QLX_DENOMINATOR)->AddChild(nkText, 0, "2");
  });
}
BENCHMARK(BM_ComposeFraction)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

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

// --- In a fresh process ---------------------------------------------------------------------

// The child: lays out count paragraphs once, ours or the peer's, whole or to the first
// screen painted, and prints the CPU time that took (ns). The document is made before.
// The layout engine alone lays a pane out whole before painting it; the reader's first
// screen of a long page comes before the rest (bench_show_cycle's fresh cases time that).
int RunFreshChild(const std::string& who, const std::string& extent, int count) {
  const bool screen = extent == "screen";
  QImage image(kWidth, 600, QImage::Format_RGB32);
  long long spent = 0;
  if (who == "ours") {
    tQLXDomNode root;
    tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->PaneKind = 5;
    data->ViewRect = {0, 0, kWidth, 600};
    pane->Data = std::move(data);
    for (const std::string& text : Paragraphs(count)) pane->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, text);
    NoBrowser browser;
    browser.fonts.BaseText = Arial10();
    const long long begun = CpuNanoseconds();
    {
      TQLBrowserLayout layout(browser);
      TPainterCanvas canvas;
      layout.RenderPaintBox(canvas, pane, false, true, nullptr, kWidth, false);
      layout.RenderPaintBox(canvas, pane, true, false, nullptr, kWidth, false);
      if (screen) {
        QPainter painter(&image);
        canvas.SetPainter(&painter);
        canvas.SetClipRect({0, 0, kWidth, 600});
        layout.RenderPaintBox(canvas, pane, false, false, nullptr, kWidth, false);
        canvas.SetPainter(nullptr);
      }
      spent = CpuNanoseconds() - begun;
    }
  } else {
    const QString html = Html(count);
    QTextDocument document;
    document.setDefaultFont(QtArial10());
    document.setHtml(html);
    const long long begun = CpuNanoseconds();
    document.setTextWidth(kWidth);
    if (screen) {
      QPainter painter(&image);
      document.drawContents(&painter, QRectF(0, 0, kWidth, 600));
    } else {
      benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
    spent = CpuNanoseconds() - begun;
  }
  printf("%lld\n", spent);
  fflush(stdout);
  return 0;
}

void FreshCase(benchmark::State& state, const char* who, const char* extent) {
  TimeInChildren(state, {SelfProgram(), "--fresh-child", who, extent, std::to_string(state.range(0))});
}

void BM_FreshLayoutParagraphs(benchmark::State& state) { FreshCase(state, "ours", "whole"); }
BENCHMARK(BM_FreshLayoutParagraphs)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_FreshQTextDocumentLayout(benchmark::State& state) { FreshCase(state, "peer", "whole"); }
BENCHMARK(BM_FreshQTextDocumentLayout)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_FreshFirstScreenParagraphs(benchmark::State& state) { FreshCase(state, "ours", "screen"); }
BENCHMARK(BM_FreshFirstScreenParagraphs)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_FreshQTextDocumentFirstScreen(benchmark::State& state) { FreshCase(state, "peer", "screen"); }
BENCHMARK(BM_FreshQTextDocumentFirstScreen)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--fresh-child") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int one = 1;
    QGuiApplication app(one, argv);
    return RunFreshChild(argv[2], argv[3], std::atoi(argv[4]));
  }
  return RunOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
