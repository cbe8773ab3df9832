// The canvas on a QPainter.

#include "platform/paintercanvas_qt.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cstdlib>

#include "platform/qlbitmap_qt.h"
#include "platform/skindraw_qt.h"
#include "platform/text_qt.h"

QColor ToQColor(uint32_t color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TPainterCanvas::TPainterCanvas(QPainter* painter) : painter_(painter) {}

TPainterCanvas::~TPainterCanvas() = default;

void TPainterCanvas::FontChanged() {
  // Resolved when text is measured or drawn: a layout sets name, size and style one at a
  // time, and each font Qt resolves costs a font engine of its own.
  fontPending_ = true;
}

bool TPainterCanvas::ResolveFont() {
  if (!fontPending_) return metrics_ != nullptr;
  fontPending_ = false;
  // Fonts exist only in a GUI application; without one the canvas measures text as 0.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    metrics_.reset();
    widths_ = nullptr;
    glyphs_ = nullptr;
    return false;
  }
  const TCanvasFont& font = Font();
  // The colour changes no metrics: a colour change keeps the font as it is.
  std::string key = font.Name + '\n' + std::to_string(font.Size) + '\n' + std::to_string(font.Style);
  if (metrics_ && key == metricsKey_) return true;
  metricsKey_ = key;
  TFontTexts& texts = textCache_[key];
  widths_ = &texts.Widths;
  glyphs_ = &texts.Glyphs;
  qfont_ = QFont(QString::fromLatin1(font.Name.data(), static_cast<int>(font.Name.size())));
  // Pixel sizes, never the screen's dpi: layouts must not depend on the display.
  int pixels = -FontHeight();
  qfont_.setPixelSize(pixels < 1 ? 1 : pixels);
  qfont_.setBold((font.Style & fsBold) != 0);
  qfont_.setItalic((font.Style & fsItalic) != 0);
  qfont_.setUnderline((font.Style & fsUnderline) != 0);
  qfont_.setStrikeOut((font.Style & fsStrikeOut) != 0);
  qfont_.setHintingPreference(QFont::PreferNoHinting);
  qfont_.setKerning(false);
  // Measuring and drawing share it; Latin text needs no script shaping, which is most of a
  // first layout's time.
  qfont_.setStyleStrategy(QFont::PreferNoShaping);
  metrics_ = std::make_unique<QFontMetrics>(qfont_);
  height_ = metrics_->height();
  ascent_ = metrics_->ascent();
  return true;
}

const QFont& TPainterCanvas::QtFont() {
  ResolveFont();
  return qfont_;
}

int32_t TPainterCanvas::TextWidth(std::string_view text) {
  if (text.empty() || !ResolveFont()) return 0;
  auto found = widths_->find(text);
  if (found != widths_->end()) return found->second;
  int32_t width = metrics_->horizontalAdvance(plat::ToQString(text));
  if (widths_->size() < 200000) widths_->emplace(std::string(text), width);
  return width;
}

int32_t TPainterCanvas::TextHeight(std::string_view) { return ResolveFont() ? height_ : 0; }

const QList<QGlyphRun>& TPainterCanvas::GlyphsOf(std::string_view text) {
  auto found = glyphs_->find(text);
  if (found != glyphs_->end()) return found->second;
  // Laid out as one line, as drawText lays it out, with the baseline at 0.
  QTextLayout layout(plat::ToQString(text), qfont_);
  QTextOption option;
  option.setWrapMode(QTextOption::ManualWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e9);
  line.setPosition(QPointF(0, -line.ascent()));
  layout.endLayout();
  QList<QGlyphRun> runs = layout.glyphRuns();
  if (glyphs_->size() >= 50000) glyphs_->clear();
  return glyphs_->emplace(std::string(text), std::move(runs)).first->second;
}

bool TPainterCanvas::OutsidePaint(int32_t top, int32_t bottom) const {
  const TRect& paint = ClipRect();
  return !paint.Empty() && (bottom <= paint.Top || top >= paint.Bottom);
}

void TPainterCanvas::DrawText(int32_t x, int32_t y, std::string_view text) {
  if (!painter_ || text.empty() || !ResolveFont()) return;
  // Qt would clip it whole; glyphs reaching past their line (accents, descenders) are allowed
  // a line's height on either side.
  if (OutsidePaint(y - height_, y + 2 * height_)) return;
  // Set only when changed: a recording painter keeps every change it is given.
  if (!(painter_->font() == qfont_)) painter_->setFont(qfont_);
  const QColor color = ToQColor(Font().Color);
  if (painter_->pen().style() != Qt::SolidLine || painter_->pen().color() != color) painter_->setPen(color);
  const QPoint origin(x, y + ascent_);
  // Screens and pictures draw the glyphs a word was shaped to before; a recording painter
  // (printing) keeps the text itself, and decorated text is drawn with its lines by Qt.
  if (painter_->paintEngine() && painter_->paintEngine()->type() == QPaintEngine::Raster && !qfont_.underline() &&
      !qfont_.strikeOut()) {
    for (const QGlyphRun& run : GlyphsOf(text)) painter_->drawGlyphRun(origin, run);
    return;
  }
  painter_->drawText(origin, plat::ToQString(text));
}

void TPainterCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!painter_ || PenStyle() == TPenStyle::Clear || (x1 == x2 && y1 == y2)) return;
  // The end point is not part of the line: step one pixel back along the longer axis.
  int dx = x2 - x1;
  int dy = y2 - y1;
  int ex = x2;
  int ey = y2;
  if (std::abs(dx) >= std::abs(dy)) {
    ex -= dx > 0 ? 1 : -1;
    ey = y1 + (dx == 0 ? 0 : static_cast<int>(static_cast<int64_t>(dy) * (ex - x1) / dx));
  } else {
    ey -= dy > 0 ? 1 : -1;
    ex = x1 + static_cast<int>(static_cast<int64_t>(dx) * (ey - y1) / dy);
  }
  QPen pen(ToQColor(PenColor()));
  pen.setWidth(PenWidth() > 1 ? PenWidth() : 0);
  switch (PenStyle()) {
    case TPenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case TPenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case TPenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setPen(pen);
  painter_->drawLine(x1, y1, ex, ey);
}

void TPainterCanvas::FillRect(const TRect& rect) {
  if (!painter_ || BrushStyle() == TBrushStyle::Clear || rect.Empty() || OutsidePaint(rect.Top, rect.Bottom)) return;
  painter_->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(BrushColor()));
}

void TPainterCanvas::FrameRect(const TRect& rect) {
  if (!painter_ || rect.Empty()) return;
  QColor color = ToQColor(BrushColor());
  int w = rect.Width();
  int h = rect.Height();
  painter_->fillRect(QRect(rect.Left, rect.Top, w, 1), color);
  painter_->fillRect(QRect(rect.Left, rect.Bottom - 1, w, 1), color);
  painter_->fillRect(QRect(rect.Left, rect.Top, 1, h), color);
  painter_->fillRect(QRect(rect.Right - 1, rect.Top, 1, h), color);
}

void TPainterCanvas::Rectangle(const TRect& rect) {
  if (!painter_ || rect.Empty()) return;
  FillRect(rect);
  if (PenStyle() == TPenStyle::Clear) return;
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setPen(QPen(ToQColor(PenColor()), 0));
  painter_->setBrush(Qt::NoBrush);
  painter_->drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1).normalized());
}

void TPainterCanvas::Ellipse(const TRect& rect) {
  if (!painter_ || rect.Empty()) return;
  painter_->setPen(PenStyle() == TPenStyle::Clear ? QPen(Qt::NoPen) : QPen(ToQColor(PenColor()), 0));
  painter_->setBrush(BrushStyle() == TBrushStyle::Clear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(BrushColor())));
  painter_->drawEllipse(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
  painter_->setBrush(Qt::NoBrush);
}

QImage TPainterCanvas::PaintableImage(const TQLBitmap& picture) const {
  const QImage& image = picture.Private().image;
  if (!picture.Transparent || image.isNull()) return image;
  // The transparent colour becomes alpha 0, compared on the exact RGB bytes.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  QRgb key = picture.TransparentColor & 0xFFFFFF;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
  }
  return out;
}

void TPainterCanvas::Draw(int32_t x, int32_t y, const TQLBitmap& picture) {
  if (!painter_ || picture.Empty()) return;
  painter_->drawImage(QPoint(x, y), PaintableImage(picture));
}

void TPainterCanvas::StretchDraw(const TRect& rect, const TQLBitmap& picture) {
  if (!painter_ || picture.Empty() || rect.Empty()) return;
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), PaintableImage(picture));
}

void TPainterCanvas::DrawEdgeStretchedBitmap(const TRect& rect, const TQLBitmap& picture) {
  if (!painter_ || picture.Empty() || rect.Right <= 0 || rect.Bottom <= 0) return;
  // The skin routine reads the size from the rectangle's far corner, as the canvas gives it.
  plat::DrawEdgeStretchedBitmap(*painter_, QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1)),
                                &picture);
}

void TPainterCanvas::PushClip(const TRect& rect) {
  if (!painter_) return;
  painter_->save();
  painter_->setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), Qt::IntersectClip);
  ++clipDepth_;
}

void TPainterCanvas::PopClip() {
  if (!painter_ || clipDepth_ == 0) return;
  painter_->restore();
  --clipDepth_;
}
