#include "ui/stdcontrols.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "platform/text_qt.h"

namespace {

// A raised or lowered edge of the given width, the rectangle shrinking by it.
void Frame3D(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width) {
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    painter.setPen(topLeft);
    painter.drawLine(rect.left(), rect.bottom(), rect.left(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.setPen(bottomRight);
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.right(), rect.bottom(), rect.left(), rect.bottom());
    rect.adjust(1, 1, -1, -1);
  }
}

void Bevel(QPainter& painter, QRect& rect, TBevelCut cut, int width) {
  if (cut == TBevelCut::bvNone) return;
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBtnShadow);
  if (cut == TBevelCut::bvRaised)
    Frame3D(painter, rect, light, dark, width);
  else
    Frame3D(painter, rect, dark, light, width);
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) { UpdateInsets(); }

void TPanel::SetColor(TColor color) {
  FColor = color;
  update();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  FBevelOuter = cut;
  UpdateInsets();
}

void TPanel::SetBevelInner(TBevelCut cut) {
  FBevelInner = cut;
  UpdateInsets();
}

void TPanel::SetBevelWidth(int width) {
  FBevelWidth = std::max(1, width);
  UpdateInsets();
}

void TPanel::SetBorderWidth(int width) {
  FBorderWidth = std::max(0, width);
  UpdateInsets();
}

void TPanel::SetCaption(const std::string& caption) {
  FCaption = caption;
  update();
}

void TPanel::UpdateInsets() {
  int inset = FBorderWidth;
  if (FBevelOuter != TBevelCut::bvNone) inset += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) inset += FBevelWidth;
  SetAlignInsets(this, inset);
  update();
}

void TPanel::PaintPanel(QPainter& painter) {
  QRect rect = this->rect();
  const QColor face = ColorToQColor(FColor);
  Bevel(painter, rect, FBevelOuter, FBevelWidth);
  Frame3D(painter, rect, face, face, FBorderWidth);
  Bevel(painter, rect, FBevelInner, FBevelWidth);
  painter.fillRect(rect, face);
  if (!FCaption.empty()) {
    painter.setPen(ColorToQColor(clBtnText));
    painter.drawText(rect, Qt::AlignCenter, plat::ToQString(FCaption));
  }
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter);
}

void TPanel::resizeEvent(QResizeEvent*) {
  GuardedHandler(ControlName(this), [this] { Fire(OnResize, this); });
}

void TPaintBox::paintEvent(QPaintEvent*) {
  if (!OnPaint) return;
  QPainter painter(this);
  GuardedHandler(ControlName(this), [&] { OnPaint(this, painter); });
}

TScrollBox::TScrollBox(QWidget* parent) : QWidget(parent) {}

void TScrollBox::SetColor(TColor color) {
  FColor = color;
  update();
}

void TScrollBox::ScrollBy(int dx, int dy) {
  if (dx != 0 || dy != 0) scroll(dx, dy);
}

void TScrollBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), ColorToQColor(FColor));
}

TScrollBar::TScrollBar(QWidget* parent, TScrollBarKind kind)
    : QScrollBar(kind == TScrollBarKind::sbVertical ? Qt::Vertical : Qt::Horizontal, parent) {
  setFocusPolicy(Qt::NoFocus);
  if (kind == TScrollBarKind::sbVertical)
    resize(SystemThickness, 121);
  else
    resize(121, SystemThickness);
  Apply();
  connect(this, &QScrollBar::valueChanged, this, [this](int value) {
    if (FApplying || value == FPosition) return;
    FPosition = value;
    GuardedHandler(ControlName(this), [this] { Fire(OnChange, this); });
  });
}

void TScrollBar::SetMin(int value) {
  FMin = value;
  if (FMax < FMin) FMax = FMin;
  Apply();
}

void TScrollBar::SetMax(int value) {
  FMax = std::max(value, FMin);
  Apply();
}

void TScrollBar::SetPageSize(int value) {
  FPageSize = std::max(0, value);
  Apply();
}

void TScrollBar::SetPosition(int value) {
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition) return;
  FPosition = value;
  Apply();
  Fire(OnChange, this);
}

void TScrollBar::Apply() {
  FApplying = true;
  const int last = FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax;
  setRange(FMin, last);
  setPageStep(std::max(1, FPageSize > 0 ? FPageSize : LargeChange));
  setSingleStep(std::max(1, SmallChange));
  if (FPosition < FMin || FPosition > FMax) FPosition = std::clamp(FPosition, FMin, FMax);
  setValue(std::min(FPosition, last));
  FApplying = false;
}
