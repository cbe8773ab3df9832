/*
 * Paints and drives the basic widgets. Setters that change a frame or a range correct the value,
 * then call one shared step, UpdateInsets or Apply, that brings the Qt side in line. Panels,
 * bevels and splitters share Frame3D, which narrows the rectangle it is given, so that whatever is
 * painted next lands inside the edge. The scroll bar tells its own calls to Qt from the user's
 * moves by a flag.
 */
#include "ui/stdcontrols.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "platform/text_qt.h"

namespace {

// A raised or lowered edge of the given width, the rectangle shrinking by it.
void Frame3D(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width) {
  // Each step draws one ring and moves in by a pixel: a 10x10 rectangle with width 2 ends as 6x6.
  // The second colour is drawn last and so takes the top right and bottom left corners.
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

void Bevel(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QColor& face) {
  // bvNone takes no room, while bvSpace, in the last branch, draws its edge in the face colour and
  // still narrows the rectangle.
  if (cut == TBevelCut::bvNone) return;
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBtnShadow);
  if (cut == TBevelCut::bvRaised)
    Frame3D(painter, rect, light, dark, width);
  else if (cut == TBevelCut::bvLowered)
    Frame3D(painter, rect, dark, light, width);
  else
    Frame3D(painter, rect, face, face, width);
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
  // At least 1: a bevel is switched off by its cut, not by its width.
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
  // Adds up the room PaintPanel draws: a border of 2 with both bevels at width 1 gives 1 + 2 + 1 =
  // 4. The two must change together, or aligned children would cover the frame or stand off from
  // it.
  int inset = FBorderWidth;
  if (FBevelOuter != TBevelCut::bvNone) inset += FBevelWidth;
  if (FBevelInner != TBevelCut::bvNone) inset += FBevelWidth;
  SetAlignInsets(this, inset);
  update();
}

void TPanel::PaintPanel(QPainter& painter) {
  QRect rect = this->rect();
  const QColor face = ColorToQColor(FColor);
  // Each call narrows rect for the next, so the order of the calls sets the frame from the outside
  // in.
  Bevel(painter, rect, FBevelOuter, FBevelWidth, face);
  Frame3D(painter, rect, face, face, FBorderWidth);
  Bevel(painter, rect, FBevelInner, FBevelWidth, face);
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

void TMemo::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!returnKey || WantReturns) return QPlainTextEdit::keyPressEvent(event);
  // Only Control is tested, so Shift+Return is passed on like a plain Return. A read-only memo
  // takes Ctrl+Return without inserting anything.
  if (event->modifiers() & Qt::ControlModifier) {
    if (!isReadOnly()) insertPlainText(QStringLiteral("\n"));
    event->accept();
    return;
  }
  // Passed on to the parents, as a key the memo does not take.
  event->ignore();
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
  // QWidget::scroll moves the children with the pixels and has the uncovered strip repainted,
  // which paintEvent fills. VertScrollPosition is left to the caller.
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
    // The setRange and setValue calls in Apply also emit valueChanged; the flag keeps them from
    // overwriting FPosition or firing OnChange.
    if (FApplying || value == FPosition) return;
    FPosition = value;
    GuardedHandler(ControlName(this), [this] { Fire(OnChange, this); });
  });
}

void TScrollBar::SetMin(int value) {
  FMin = value;
  // Max follows a higher Min, since std::clamp needs FMin <= FMax: Min 150 with Max 100 gives 150
  // to 150.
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
  // The limit is Max, not the start of the last page: with 0 to 100 and a page of 10, position 95
  // is kept although the bar stands at 91. FPosition is stored before Apply, which reads it, and
  // OnChange fires once, from here.
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition) return;
  FPosition = value;
  Apply();
  Fire(OnChange, this);
}

void TScrollBar::Apply() {
  FApplying = true;
  // With 0 to 100 and a page of 10 the last start is 100 - 10 + 1 = 91; a page larger than the
  // range leaves only Min.
  const int last = FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax;
  setRange(FMin, last);
  // SmallChange and LargeChange are plain fields read only here, so a new value takes effect at
  // the next Apply.
  setPageStep(std::max(1, FPageSize > 0 ? FPageSize : LargeChange));
  setSingleStep(std::max(1, SmallChange));
  if (FPosition < FMin || FPosition > FMax) FPosition = std::clamp(FPosition, FMin, FMax);
  setValue(std::min(FPosition, last));
  FApplying = false;
}

void TBevel::paintEvent(QPaintEvent*) {
  if (Shape == TBevelShape::bsSpacer) return;
  QPainter painter(this);
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBtnShadow);
  // Lowered puts the shadow first, at the top or left, and raised the highlight.
  const QColor first = Style == TBevelStyle::bsLowered ? dark : light;
  const QColor second = Style == TBevelStyle::bsLowered ? light : dark;
  const int w = width();
  const int h = height();
  switch (Shape) {
    case TBevelShape::bsBox: {
      QRect rect = this->rect();
      Frame3D(painter, rect, first, second, 1);
      break;
    }
    case TBevelShape::bsFrame: {
      // Two nested boxes of opposite cut make the etched frame.
      QRect outer(0, 0, w - 1, h - 1);
      // Each box has one colour all round and is a pixel smaller than the control; the second is
      // shifted by (1, 1), so together they just fill it.
      Frame3D(painter, outer, first, first, 1);
      QRect inner(1, 1, w - 1, h - 1);
      Frame3D(painter, inner, second, second, 1);
      break;
    }
    case TBevelShape::bsTopLine:
      painter.fillRect(0, 0, w, 1, first);
      painter.fillRect(0, 1, w, 1, second);
      break;
    case TBevelShape::bsBottomLine:
      painter.fillRect(0, h - 2, w, 1, first);
      painter.fillRect(0, h - 1, w, 1, second);
      break;
    case TBevelShape::bsLeftLine:
      painter.fillRect(0, 0, 1, h, first);
      painter.fillRect(1, 0, 1, h, second);
      break;
    case TBevelShape::bsRightLine:
      painter.fillRect(w - 2, 0, 1, h, first);
      painter.fillRect(w - 1, 0, 1, h, second);
      break;
    case TBevelShape::bsSpacer: break;
  }
}

TSplitter::TSplitter(QWidget* parent) : QWidget(parent) { resize(3, 100); }

void TSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorToQColor(Color));
  if (Beveled) {
    QRect r = rect();
    Frame3D(painter, r, ColorToQColor(clBtnHighlight), ColorToQColor(clBtnShadow), 1);
  }
}

QWidget* TSplitter::Neighbour() const {
  // The control aligned the same way that stands directly before the splitter.
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  const TAlign align = GetAlign(this);
  QWidget* best = nullptr;
  for (QObject* object : parent->children()) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || w == this || w->isHidden() || GetAlign(w) != align) continue;
    const bool before = (align == TAlign::alLeft && w->x() + w->width() <= x()) ||
                        (align == TAlign::alRight && w->x() >= x() + width()) ||
                        (align == TAlign::alTop && w->y() + w->height() <= y()) ||
                        (align == TAlign::alBottom && w->y() >= y() + height());
    if (!before) continue;
    // The closest candidate wins: for a left splitter at x = 100 with controls from 0 to 40 and
    // from 40 to 100, the second, having the larger x. An alignment other than the four sides
    // finds none and gives null.
    if (!best || (align == TAlign::alLeft && w->x() > best->x()) || (align == TAlign::alRight && w->x() < best->x()) ||
        (align == TAlign::alTop && w->y() > best->y()) || (align == TAlign::alBottom && w->y() < best->y()))
      best = w;
  }
  return best;
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  // Global coordinates keep the distance right even if the splitter itself moves during the drag.
  FDragStart = event->globalPosition().toPoint();
  const TAlign align = GetAlign(this);
  if (QWidget* n = Neighbour())
    FStartSize = (align == TAlign::alLeft || align == TAlign::alRight) ? n->width() : n->height();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  QWidget* n = Neighbour();
  if (!n) return;
  const QPoint delta = event->globalPosition().toPoint() - FDragStart;
  // The size comes from the start size and the whole distance: from 120, going 150 to the left
  // gives 0, and coming back to 10 right of the start gives 130. Right and bottom neighbours lie
  // beyond the splitter, so the distance counts the other way.
  switch (GetAlign(this)) {
    case TAlign::alLeft: n->resize(std::max(0, FStartSize + delta.x()), n->height()); break;
    case TAlign::alRight: n->resize(std::max(0, FStartSize - delta.x()), n->height()); break;
    case TAlign::alTop: n->resize(n->width(), std::max(0, FStartSize + delta.y())); break;
    case TAlign::alBottom: n->resize(n->width(), std::max(0, FStartSize - delta.y())); break;
    default: break;
  }
}
