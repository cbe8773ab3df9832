// Docking of a button bar: the drag outline, floating off the dock site and docking back.
#include "ui/buttonbar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>

// The outline is made without a parent, so no Qt parent deletes it.
TQLButtonBar::~TQLButtonBar() { delete FDragOutline; }

// The site is the parent at this moment, so call it while the bar is docked. Switching docking off
// forgets the site.
void TQLButtonBar::SetDockable(bool on) {
  FDockable = on;
  FDockSite = on ? parentWidget() : nullptr;
}

void TQLButtonBar::FloatAt(const QPoint& globalTopLeft) {
  if (!FDockable || !FDockSite) return;
  // Taken before the bar leaves the site's layout, so that it floats as large as it was docked. A
  // bar already floating is only moved.
  const QSize size = this->size();
  if (!isWindow()) {
    // Without an alignment the site no longer places the bar, and its remaining controls are
    // arranged anew below.
    SetAlign(this, TAlign::alNone);
    // A tool window of the site's window: it stays above the reader and goes with it.
    setParent(FDockSite->window(), Qt::Tool);
    AlignControls(FDockSite);
  }
  resize(size);
  move(globalTopLeft);
  show();
  raise();
}

void TQLButtonBar::DockBack() {
  if (!Floating() || !FDockSite) return;
  setParent(FDockSite, Qt::Widget);
  setGeometry(FDockSite->rect());
  SetAlign(this, TAlign::alClient);
  // Changing the parent hides a widget in Qt, so it has to be shown again.
  show();
  AlignControls(FDockSite);
}

// Keeps the grabbed point under the pointer: pressed at (5, 5) in the bar, with the pointer at
// (105, 205), the frame starts at (100, 200).
QRect TQLButtonBar::DragFrame(const QPoint& global) const { return QRect(global - FPressAt, size()); }

void TQLButtonBar::mousePressEvent(QMouseEvent* event) {
  if (FDockable && event->button() == Qt::LeftButton) {
    FPressed = true;
    FDragging = false;
    FPressAt = event->position().toPoint();
    FPressGlobal = event->globalPosition().toPoint();
    event->accept();
    return;
  }
  TQLPanel::mousePressEvent(event);
}

void TQLButtonBar::mouseMoveEvent(QMouseEvent* event) {
  if (!FPressed) {
    TQLPanel::mouseMoveEvent(event);
    return;
  }
  const QPoint global = event->globalPosition().toPoint();
  if (!FDragging) {
    // Until the pointer has moved Qt's drag distance, the press still counts as a click.
    if ((global - FPressGlobal).manhattanLength() < QApplication::startDragDistance()) return;
    // Set before the event, so that OnStartDock is raised once in a drag.
    FDragging = true;
    GuardedHandler("StartDock", [&] { Fire(OnStartDock, this); });
  }
  // The outline shows where the bar lands; the bar itself moves at the drop.
  if (!FDragOutline) FDragOutline = new QRubberBand(QRubberBand::Rectangle);
  FDragOutline->setGeometry(DragFrame(global));
  FDragOutline->show();
  event->accept();
}

void TQLButtonBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!FPressed || event->button() != Qt::LeftButton) {
    TQLPanel::mouseReleaseEvent(event);
    return;
  }
  FPressed = false;
  if (FDragOutline) FDragOutline->hide();
  // A press without a drag leaves the bar where it is.
  if (!FDragging) return;
  FDragging = false;
  const QPoint global = event->globalPosition().toPoint();
  // The pointer decides, not the outline: a frame that merely overlaps the site still floats.
  const bool overSite = FDockSite && FDockSite->isVisible() &&
                        QRect(FDockSite->mapToGlobal(QPoint(0, 0)), FDockSite->size()).contains(global);
  if (overSite)
    DockBack();
  else
    FloatAt(DragFrame(global).topLeft());
  event->accept();
}
