#pragma once
// The bar that holds image buttons (hovering one clears the others' hover), its docking
// (dragged by its free area off its dock site into a floating window and back), and the
// separator label between groups of buttons.

#include <QLabel>
#include <QPoint>
#include <QPointer>

#include "ui/controlbase.h"
#include "ui/panel.h"

class QRubberBand;

class TQLButtonBar : public TQLPanel {
 public:
  using TQLPanel::TQLPanel;
  ~TQLButtonBar() override;

  // A dockable bar docks into its parent of now (its dock site): a drag that ends outside
  // the site floats it there, one that ends over the site docks it back.
  void SetDockable(bool on);
  bool Dockable() const { return FDockable; }
  QWidget* DockSite() const { return FDockSite; }
  bool Floating() const { return FDockable && isWindow(); }
  // The floating bar in its own window, its top left at the screen point, as large as it was.
  void FloatAt(const QPoint& globalTopLeft);
  // Back into the dock site, filling it; nothing when it is docked.
  void DockBack();

  // Raised when a drag that docks or floats the bar begins.
  TNotifyEvent OnStartDock;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect DragFrame(const QPoint& global) const;

  bool FDockable = false;
  QPointer<QWidget> FDockSite;
  bool FPressed = false;
  bool FDragging = false;
  QPoint FPressAt;  // in the bar
  QPoint FPressGlobal;
  QRubberBand* FDragOutline = nullptr;
};

class TQLSeparator : public QLabel {
 public:
  explicit TQLSeparator(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
};
