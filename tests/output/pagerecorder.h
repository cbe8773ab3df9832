// Plays a recorded page into a device that keeps what was drawn: texts with where they
// start (paper units), and lines. Page tests ask which text stands where on which page.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <string>
#include <vector>

#include "output/printpreview.h"

namespace quilltest {

struct TPlayedText {
  QPointF at;  // baseline start after the page's transform
  std::string text;
  qreal angle = 0;  // degrees of the text's turn
};

class TPageRecorder : public QPaintDevice {
 public:
  TPageRecorder() = default;
  QPaintEngine* paintEngine() const override { return &engine_; }

  // The page's texts in drawing order, played as the preview plays it onto paper units.
  std::vector<TPlayedText> Texts(const TPrintPreview& preview, int page) {
    engine_.texts.clear();
    engine_.lines = 0;
    QPainter painter(this);
    preview.PlayPage(page, painter, QRectF(0, 0, preview.PaperWidth(), preview.PaperHeight()));
    painter.end();
    return engine_.texts;
  }
  int Lines() const { return engine_.lines; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return 2100;
      case PdmHeight: return 2970;
      case PdmWidthMM: return 210;
      case PdmHeightMM: return 297;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 254;
      case PdmDepth: return 32;
      case PdmNumColors: return 1 << 24;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct TEngine : QPaintEngine {
    TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QTransform t = painter()->combinedTransform();
      const QPointF origin = t.map(QPointF(0, 0));
      const QPointF unit = t.map(QPointF(1, 0)) - origin;
      texts.push_back({t.map(p), item.text().toStdString(), std::atan2(unit.y(), unit.x()) * 180 / M_PI});
    }
    void drawLines(const QLineF*, int count) override { lines += count; }
    void drawLines(const QLine*, int count) override { lines += count; }
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    Type type() const override { return QPaintEngine::User; }
    std::vector<TPlayedText> texts;
    int lines = 0;
  };
  mutable TEngine engine_;
};

}  // namespace quilltest
