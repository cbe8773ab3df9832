#pragma once
// What the layout benchmarks share: a browser host with no browser behind it, the font both
// our canvas and the QTextDocument peer lay out with, the peer's timed layout, and a main
// that runs the cases offscreen under a Qt application.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextDocument>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "renderer/browserhost.h"

class NoBrowser : public TBrowserHost {
 public:
  const TBrowserColors& Colors() const override { return colors; }
  const TBrowserFonts& Fonts() const override { return fonts; }
  bool UnderlineLinks() const override { return false; }
  bool TestCondition(const std::string&) const override { return false; }
  void SetCondition(const std::string&) override {}
  void ClearCondition(const std::string&) override {}
  bool MatchesSearchTerms(const std::string&) const override { return false; }
  bool IsVisitedLink(const std::string&) const override { return false; }
  void SetPageBreakLabels(const std::string&) override {}
  bool IsAnchorTarget(const std::string&, const std::string&) const override { return false; }
  bool IsNodeSelected(const tQLXDomNode&) const override { return false; }
  bool UpdateBusyCancelled() override { return false; }
  void PostFootnoteSync() override {}
  bool BlockBackgrounds() const override { return true; }
  int32_t RepaintLimit() const override { return 0; }
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string&) override { return nullptr; }
  TBrowserColors colors;
  TBrowserFonts fonts;
};

inline TCanvasFont Arial10() {
  TCanvasFont font;
  font.Name = "Arial";
  font.Size = 10;
  return font;
}

inline QFont QtArial10() {
  QFont font("Arial");
  font.setPixelSize(13);  // 10 pt at 96 dpi, as the canvas sets it
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The peer: QTextDocument lays the HTML out at the width; parsing stays outside the timing.
inline void LayOutWithQTextDocument(benchmark::State& state, const QString& html, const QFont& font, int width) {
  for (auto _ : state) {
    state.PauseTiming();
    QTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(html);
    state.ResumeTiming();
    document.setTextWidth(width);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
  }
}

// Fonts (and widgets) need an application object: App is QGuiApplication or QApplication.
template <class App>
int RunOffscreenBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
