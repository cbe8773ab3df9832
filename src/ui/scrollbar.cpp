/*
 * Implements a scroll bar that maps a position between Min and Max to a thumb between two arrow
 * buttons. Mouse, keys, the repeat timer and a posted message all end in SetPosition, which
 * clamps, repaints and fires OnChange. Painting and hit testing share GetTrackRect, so the thumb
 * is grabbed where it is drawn. FPressed links input to painting: while it is false, each paint
 * drops the pressed look of both arrows.
 */
#include "ui/scrollbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace {

// Right and bottom are exclusive: Ltrb(0, 0, 20, 18) is 20 by 18 pixels. QRect counts its corner
// points as inside, hence the -1.
QRect Ltrb(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

// With the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The look of a frame button: raised, or flat and pushed in.
void DrawFrameButton(QPainter& canvas, const QRect& rect, bool pushed) {
  if (rect.isEmpty()) return;
  canvas.fillRect(rect, ColorToQColor(clBtnFace));
  const QColor light = ColorToQColor(clBtnHighlight);
  const QColor dark = ColorToQColor(clBtnShadow);
  canvas.setPen(pushed ? dark : light);
  canvas.drawLine(rect.topLeft(), rect.topRight());
  canvas.drawLine(rect.topLeft(), rect.bottomLeft());
  canvas.setPen(pushed ? dark : ColorToQColor(clWindowFrame));
  canvas.drawLine(rect.bottomLeft(), rect.bottomRight());
  canvas.drawLine(rect.topRight(), rect.bottomRight());
}

// A scroll arrow control pointing up (or left) or down (or right).
void DrawArrowButton(QPainter& canvas, const QRect& rect, bool up, bool horizontal, bool pushed, bool inactive) {
  DrawFrameButton(canvas, rect, pushed);
  if (rect.width() < 5 || rect.height() < 5) return;
  const QPoint c = rect.center() + (pushed ? QPoint(1, 1) : QPoint(0, 0));
  // An 18 by 18 button at the origin has its centre at (8, 8) and s = 4, so an up arrow has its
  // base at y 10 from x 4 to 12 and its tip at y 6.
  const int s = std::max(2, std::min(rect.width(), rect.height()) / 4);
  QPolygon arrow;
  if (!horizontal) {
    const int d = up ? -1 : 1;
    arrow << QPoint(c.x() - s, c.y() - d * s / 2) << QPoint(c.x() + s, c.y() - d * s / 2)
          << QPoint(c.x(), c.y() + d * (s - s / 2));
  } else {
    const int d = up ? -1 : 1;
    arrow << QPoint(c.x() - d * s / 2, c.y() - s) << QPoint(c.x() - d * s / 2, c.y() + s)
          << QPoint(c.x() + d * (s - s / 2), c.y());
  }
  const QColor color = ColorToQColor(inactive ? clGrayText : clBtnText);
  canvas.setPen(color);
  canvas.setBrush(color);
  canvas.drawPolygon(arrow);
  canvas.setBrush(Qt::NoBrush);
}

}  // namespace

TDrwScrllBar::TDrwScrllBar(QWidget* parent) : QWidget(parent) {
  resize(20, 100);
  setFocusPolicy(Qt::StrongFocus);
}

TDrwScrllBar::~TDrwScrllBar() = default;

// The pixels the thumb's start can move. With the default sizes and a length of 100 this is 100 -
// 18 - 18 - 18 - 1 = 45.
int32_t TDrwScrllBar::GetTravel() const { return Length() - TButtonHeight - BButtonHeight - TrackHeight - 1; }

QRect TDrwScrllBar::GetTrackRect() const {
  const int i = Inset();
  // A bar without a range keeps its thumb at the start.
  const float ratio = Max > Min ? static_cast<float>(GetTravel()) / static_cast<float>(Max - Min) : 0.0f;
  // With travel 45, range 1 to 100 and inset 1, position 50 lies 49 * 45 / 99 = 22 pixels along,
  // so the thumb starts at 1 + 18 + 22 = 41. At Max it starts at 64 and ends just before the lower
  // button at 82.
  const int start = i + TButtonHeight + RoundEven(static_cast<double>(ratio) * (FPosition - Min));
  if (Kind == osbHorizontil) return Ltrb(start, i, start + TrackHeight, height() - i);
  return Ltrb(i, start, width() - i, start + TrackHeight);
}

QRect TDrwScrllBar::TopButtonRect() const {
  const int i = Inset();
  if (Kind == osbHorizontil) return Ltrb(i, i, TButtonHeight, height() - i);
  return Ltrb(i, i, width() - i, TButtonHeight);
}

QRect TDrwScrllBar::BottomButtonRect() const {
  const int i = Inset();
  if (Kind == osbHorizontil) return Ltrb(width() - BButtonHeight, i, width() - i, height() - i);
  return Ltrb(i, height() - BButtonHeight, width() - i, height() - i);
}

QRect TDrwScrllBar::BackRect() const {
  const int i = Inset();
  if (Kind == osbHorizontil) return Ltrb(TButtonHeight, i, width() - BButtonHeight, height() - i);
  return Ltrb(i, TButtonHeight, width() - i, height() - BButtonHeight);
}

// An inverted range is ignored; other values are clamped. OnChange fires even when the position
// did not change, but not while the parent is hidden.
void TDrwScrllBar::SetPosition(int32_t value) {
  if (Max < Min) return;
  value = std::max(std::min(value, Max), Min);
  FPosition = value;
  QWidget* parent = parentWidget();
  if (parent) {
    // A bar inside a window that is not on screen keeps the value quietly.
    if (!parent->isVisible()) return;
    // Painted at once, not queued, so the thumb has moved before OnChange runs. ClickAt has to
    // allow for this immediate paint.
    repaint();
  }
  Change();
}

void TDrwScrllBar::Change() { Fire(OnChange, this); }

void TDrwScrllBar::SetAutoSizeTrack(bool value) {
  FAutoSizeTrack = value;
  // The thumb is sized at this call only. At length 200 with the default sizes the travel is 145,
  // so range 1 to 100 gives 145 - 99 = 46; at length 100 the result is negative and MinTrackSize
  // wins.
  if (value) UpdateTrackSize();
}

// The travel is taken with the thumb as it is now.
void TDrwScrllBar::UpdateTrackSize() { TrackHeight = std::max(MinTrackSize, GetTravel() - (Max - Min)); }

void TDrwScrllBar::DoTopDraw(QPainter& canvas, QRect rect, bool state) {
  if (OnTopDraw) OnTopDraw(this, canvas, rect, state);
}
void TDrwScrllBar::DoBackDraw(QPainter& canvas, QRect rect, bool state) {
  if (OnBackDraw) OnBackDraw(this, canvas, rect, state);
}
void TDrwScrllBar::DoTrackDraw(QPainter& canvas, QRect rect, bool state) {
  if (OnTrackDraw) OnTrackDraw(this, canvas, rect, state);
}
void TDrwScrllBar::DoBottomDraw(QPainter& canvas, QRect rect, bool state) {
  if (OnBottomDraw) OnBottomDraw(this, canvas, rect, state);
}

void TDrwScrllBar::paint(QPainter& canvas) {
  canvas.fillRect(rect(), ColorToQColor(Color));
  const int w = width();
  const int h = height();
  if (Ctrl3D) {
    canvas.setPen(ColorToQColor(clBtnShadow));
    canvas.drawLine(w, 0, 0, 0);
    canvas.drawLine(0, 0, 0, h - 1);
    canvas.setPen(ColorToQColor(clBtnHighlight));
    canvas.drawLine(0, h - 1, w - 1, h - 1);
    canvas.drawLine(w - 1, h - 1, w - 1, 0);
  }
  if (!FPressed) {
    FTopPressedLook = false;
    FBottomPressedLook = false;
  }
  if (DrawStyle == osbOwnerDraw) {
    // The handlers receive true for the normal look, hence the negation.
    DoTopDraw(canvas, TopButtonRect(), !FTopPressedLook);
    DoBottomDraw(canvas, BottomButtonRect(), !FBottomPressedLook);
    // The background comes before the thumb, which would otherwise be painted over.
    DoBackDraw(canvas, BackRect(), true);
    DoTrackDraw(canvas, GetTrackRect(), true);
  } else {
    const bool horizontal = Kind == osbHorizontil;
    DrawArrowButton(canvas, Ltrb(1, 1, w - 1, TButtonHeight), true, horizontal, FTopPressedLook, !isEnabled());
    DrawArrowButton(canvas, Ltrb(1, h - BButtonHeight, w - 1, h - 1), false, horizontal, FBottomPressedLook,
                    !isEnabled());
    if (isEnabled()) DrawFrameButton(canvas, GetTrackRect(), false);
  }
}

void TDrwScrllBar::paintEvent(QPaintEvent*) {
  if (!isVisible()) return;
  QPainter canvas(this);
  GuardedHandler(ControlName(this), [&] { paint(canvas); });
}

// True only for the arrows, which tells mousePressEvent to start the auto-repeat. Paging leaves
// FPressed unset, so a move after it doesn't drag.
bool TDrwScrllBar::ClickAt(int x, int y) {
  const int p = Kind == osbHorizontil ? x : y;
  if (p < TButtonHeight) {
    FTopPressedLook = true;
    SetPosition(std::max(Min, FPosition - SmallChange));
    FPressed = true;
    // Set again because the repaint inside SetPosition clears the look while FPressed is still
    // false, as on the first click. The update below then shows it.
    FTopPressedLook = true;
    update();
    return true;
  }
  if (p <= Length() - BButtonHeight) {
    const QRect thumb = GetTrackRect();
    const int start = Kind == osbHorizontil ? thumb.left() : thumb.top();
    if (thumb.contains(x, y)) {
      // The distance from the thumb's start to the mouse; without it the thumb would jump to put
      // its start under the pointer.
      FGrabOffset = p - start;
      FPressed = true;
    } else if (p < start) {
      SetPosition(std::max(Min, FPosition - LargeChange));
    } else if (p >= start + TrackHeight) {
      SetPosition(std::min(Max, FPosition + LargeChange));
    }
    return false;
  }
  FBottomPressedLook = true;
  SetPosition(std::min(Max, FPosition + SmallChange));
  FPressed = true;
  FBottomPressedLook = true;
  update();
  return true;
}

void TDrwScrllBar::mousePressEvent(QMouseEvent* event) {
  GuardedHandler(ControlName(this), [&] {
    FCaptured = true;
    if (QWidget* parent = parentWidget()) parent->setFocus();
    const QPoint at = event->position().toPoint();
    if (ClickAt(at.x(), at.y())) {
      if (AutoRepeat) {
        FRepeatPoint = at;
        if (!FRepeatTimer) {
          FRepeatTimer = std::make_unique<QTimer>();
          QObject::connect(FRepeatTimer.get(), &QTimer::timeout, this, [this] { RepeatTimer(); });
        }
        FClickCount = 1;
        // The first repeat waits InitialDelay; RepeatTimer then switches to the shorter AutoDelay,
        // so by default 400 ms and then 50 ms.
        FRepeatTimer->setInterval(InitialDelay);
        FRepeatTimer->start();
      }
    } else {
      StopRepeat();
    }
  });
}

void TDrwScrllBar::RepeatTimer() {
  // StopRepeat gives the timer up before it is deleted, so a late tick can still arrive here.
  if (!FRepeatTimer) return;
  FRepeatTimer->setInterval(AutoDelay);
  if (!FPressed || !FCaptured) return;
  try {
    // Stopped during the step, so a slow OnChange handler gets no further ticks, and the full
    // delay runs after it.
    FRepeatTimer->stop();
    ClickAt(FRepeatPoint.x(), FRepeatPoint.y());
    ++FClickCount;
    // Checked again because a handler run by ClickAt may have led to StopRepeat.
    if (FRepeatTimer) FRepeatTimer->start();
  } catch (...) {
    if (FRepeatTimer) FRepeatTimer->stop();
  }
}

void TDrwScrllBar::StopRepeat() {
  // Freed later: a tick may be running the timer's own signal.
  if (FRepeatTimer) FRepeatTimer.release()->deleteLater();
}

void TDrwScrllBar::mouseReleaseEvent(QMouseEvent*) {
  GuardedHandler(ControlName(this), [&] {
    FCaptured = false;
    // Must be cleared before the repaint, which then draws both arrows as released.
    FPressed = false;
    repaint();
    StopRepeat();
  });
}

void TDrwScrllBar::mouseMoveEvent(QMouseEvent* event) {
  GuardedHandler(ControlName(this), [&] {
    const QPoint at = event->position().toPoint();
    // Only a thumb drag goes on from here; while an arrow repeats, the timer exists and moves are
    // ignored.
    if (!FPressed || FRepeatTimer || !(event->buttons() & Qt::LeftButton) || at == FRepeatPoint) return;
    if (GetTravel() <= 0) return;  // no room for the thumb to travel
    const int p = Kind == osbHorizontil ? at.x() : at.y();
    int32_t position;
    if (Kind == osbVertical && p < TButtonHeight) {
      position = 0;
    } else if (Kind == osbVertical && p > height() - BButtonHeight) {
      position = Max;
    } else {
      const float factor = static_cast<float>(Max - Min) / static_cast<float>(GetTravel());
      // The inverse of GetTrackRect. With inset 1, travel 45 and range 1 to 100, a mouse at 46
      // holding the thumb 5 pixels in gives 46 - 1 - 18 - 5 = 22, and 22 * 2.2 rounds to 48, so
      // position 49.
      position = Min + RoundEven((p - Inset() - TButtonHeight - FGrabOffset) * static_cast<double>(factor));
      // Beyond the track's ends the thumb stays where it is.
      if (position > Max || position < Min) return;
    }
    SetPosition(position);
  });
}

void TDrwScrllBar::keyPressEvent(QKeyEvent* event) {
  // The base handler ignores the event, so the key also travels on to the parent widget.
  QWidget::keyPressEvent(event);
  GuardedHandler(ControlName(this), [&] {
    const bool vertical = Kind == osbVertical;
    const bool ownerDraw = DrawStyle == osbOwnerDraw;
    switch (event->key()) {
      case Qt::Key_PageUp:
        if (vertical) SetPosition(std::max(Min, FPosition - LargeChange));
        break;
      case Qt::Key_PageDown:
        if (vertical) SetPosition(std::min(Max, FPosition + LargeChange));
        break;
      case Qt::Key_End:
        if (vertical) SetPosition(Max - 1);
        break;
      case Qt::Key_Home:
        if (vertical) SetPosition(Min + 1);
        break;
      case Qt::Key_Up:
        // Up and Down act only on an owner-drawn vertical bar, while Left and Right work on a
        // horizontal bar in either style.
        if (vertical && ownerDraw) {
          FTopPressedLook = true;
          SetPosition(std::max(Min, FPosition - SmallChange));
        }
        break;
      case Qt::Key_Down:
        if (vertical && ownerDraw) {
          FBottomPressedLook = true;
          SetPosition(std::min(Max, FPosition + SmallChange));
        }
        break;
      case Qt::Key_Left:
        if (!vertical) {
          FTopPressedLook = ownerDraw;
          SetPosition(std::max(Min, FPosition - SmallChange));
        }
        break;
      case Qt::Key_Right:
        if (!vertical) {
          FBottomPressedLook = ownerDraw;
          SetPosition(std::min(Max, FPosition + SmallChange));
        }
        break;
      default: break;
    }
  });
}

bool TDrwScrllBar::event(QEvent* event) {
  if (event->type() == TMessageEvent::EventType()) {
    auto* message = static_cast<TMessageEvent*>(event);
    if (message->Msg == WM_SCROLLBAR_SETPOS) {
      // Goes through SetPosition, so a posted value is clamped and reported like a click.
      GuardedHandler(ControlName(this), [&] { SetPosition(static_cast<int32_t>(message->LParam)); });
      return true;
    }
  }
  return QWidget::event(event);
}
