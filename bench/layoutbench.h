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
#include <vector>

#include "platform/canvas.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserhost.h"
#include "renderer/tablehost.h"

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

// A panel without a window: painter canvases that measure, and nothing to show.
class CanvasPanel final : public ITablePanel {
 public:
  bool Scrolling() const override { return false; }
  TCanvas* RegionCanvas(int region) override { return region == 5 ? &centre : nullptr; }
  const TLayoutOwner* RegionOwner(int) override { return nullptr; }
  int32_t RegionContainerHeight(int) const override { return 0; }
  TCanvas* CaptionCanvas() override { return nullptr; }
  const TLayoutOwner* CaptionOwner() override { return nullptr; }
  int32_t CaptionWidth() const override { return width; }
  void SetCaptionHeight(int32_t) override {}
  void SetTable(tQLXDomNode*) override {}
  void SetVisible(bool) override {}
  bool Visible() const override { return true; }
  void SetLeft(int32_t) override {}
  void SetTop(int32_t) override {}
  void SetLaidOutTop(int32_t) override {}
  int32_t Width() const override { return width; }
  void SetWidth(int32_t w) override { width = w; }
  int32_t Height() const override { return height; }
  void SetHeight(int32_t h) override { height = h; }
  void SetColor(uint32_t, bool) override {}
  void SetBorderLine(bool) override {}
  void SetFont(const TCanvasFont& font) override { centre.SetFont(font); }
  int32_t VerticalBarWidth() const override { return 0; }
  int32_t HorizontalBarHeight() const override { return 0; }
  bool HasVerticalBar() const override { return false; }
  int32_t VerticalPosition() const override { return 0; }
  int32_t BandHeight() const override { return 0; }
  int32_t ResetScroll() override { return 0; }
  void SetVerticalPosition(int32_t) override {}
  void SetReady(bool) override {}
  void SetSizes(const TTablePanelSizes&) override {}
  void PlaceRegions(const TTableRegionBoxes&) override {}
  void ArrangePanes() override { ++arranged; }
  void Discard() override { discarded = true; }

  TPainterCanvas centre;
  bool discarded = false;
  int arranged = 0;  // grid layouts finished, one per layout of the table
  int32_t width = 0;
  int32_t height = 0;
};

class CanvasPanels final : public ITablePanelFactory {
 public:
  ITablePanel* CreateTablePanel(const TLayoutOwner*, const TCanvasFont*, bool, bool) override {
    std::erase_if(panels, [](const auto& panel) { return panel->discarded; });
    panels.push_back(std::make_unique<CanvasPanel>());
    return panels.back().get();
  }
  std::vector<std::unique_ptr<CanvasPanel>> panels;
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
