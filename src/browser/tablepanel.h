#pragma once
// A laid-out table's own control: a paint box per region, frozen header and footer rows and
// leading and trailing columns around a body that scrolls with the panel's own bars, the
// table's outer border, and an optional caption strip. The table layout sizes it through
// ITablePanel; the browser paints its boxes.

#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "browser/browser.h"
#include "renderer/tablehost.h"
#include "ui/scrollpane.h"

class TTablePanel;

// One region's paint box (or the caption's): its canvas, the table node as its tag, and
// the control content on it is laid out on.
class TTableBox : public QWidget {
 public:
  TTableBox(QWidget* parent, QWidget* container);
  TPainterCanvas Canvas;
  TLayoutOwner Owner;
  tQLXDomNode* Tag = nullptr;
  std::function<void(TTableBox&)> OnBoxPaint;
  // Every mouse event of the box, as a pane's paint box hands them to the browser; a null
  // event when the pointer leaves.
  std::function<void(TTableBox&, QMouseEvent*)> OnBoxMouse;
  // The repaint Qt posted as the box came into sight is dropped (its panel's covers it).
  bool DropRepaint = false;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Holds the regions and bars and draws the table's outer border around them.
class TBorderPanel : public QWidget {
 public:
  explicit TBorderPanel(TTablePanel* panel);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TTablePanel* panel_;
};

// The single-line frame of a table with BORDER: drawn over the panel's outer pixels, above
// the regions and the caption, letting the mouse through.
class TPanelFrame : public QWidget {
 public:
  explicit TPanelFrame(QWidget* panel);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The pane it lies in records it at its place after a measure pass, which is the content
// top it was laid out at, and moves it with the pane's scroll position from there.
class TTablePanel final : public QWidget, public ITablePanel, public IScrollPaneTablePanel {
 public:
  TTablePanel(QWidget* owner, const TCanvasFont* font, bool scrolling, bool caption,
              const std::function<void(TTableBox&)>& paint,
              const std::function<void(TTableBox&, QMouseEvent*)>& mouse);

  // --- ITablePanel ---------------------------------------------------------------------
  bool Scrolling() const override { return scrolling_; }
  TCanvas* RegionCanvas(int region) override;
  const TLayoutOwner* RegionOwner(int region) override;
  int32_t RegionContainerHeight(int region) const override;
  TCanvas* CaptionCanvas() override { return captionBox_ ? &captionBox_->Canvas : nullptr; }
  const TLayoutOwner* CaptionOwner() override { return captionBox_ ? &captionBox_->Owner : nullptr; }
  int32_t CaptionWidth() const override { return Width(); }
  void SetCaptionHeight(int32_t height) override;
  void SetTable(tQLXDomNode* table) override;
  void SetVisible(bool visible) override;
  bool Visible() const override { return waits_ ? shown_ : !isHidden(); }
  void SetLeft(int32_t left) override;
  void SetTop(int32_t top) override;
  void SetLaidOutTop(int32_t top) override { laidOutTop_ = top; }
  int32_t Width() const override { return waits_ ? place_.width() : width(); }
  void SetWidth(int32_t w) override;
  int32_t Height() const override { return waits_ ? place_.height() : height(); }
  void SetHeight(int32_t h) override;
  void SetColor(uint32_t color, bool all) override;
  void SetBorderLine(bool single) override;
  void SetFont(const TCanvasFont& font) override;
  int32_t VerticalBarWidth() const override { return vbar_ ? vbar_->sizeHint().width() : 0; }
  int32_t HorizontalBarHeight() const override { return hbar_ ? hbar_->sizeHint().height() : 0; }
  bool HasVerticalBar() const override { return vbar_ != nullptr; }
  int32_t VerticalPosition() const override { return vbar_ ? vbar_->value() : 0; }
  int32_t BandHeight() const override;
  int32_t ResetScroll() override;
  void SetVerticalPosition(int32_t position) override;
  void SetReady(bool ready) override { ready_ = ready; }
  void SetSizes(const TTablePanelSizes& sizes) override { sizes_ = sizes; }
  void PlaceRegions(const TTableRegionBoxes& boxes) override;
  void ArrangePanes() override;
  // A click on one of its own boxes may be what laid the table out anew, and Qt is still
  // delivering that event to the box: the panel leaves the screen now and is freed once
  // control is back in the event loop.
  void Discard() override;

  // --- IScrollPaneTablePanel: the pane's wheel goes to the panel under the mouse first ---
  int32_t LaidOutTop() const override { return laidOutTop_; }
  bool WheelScroll(Qt::KeyboardModifiers, int wheelDelta, QPoint) override { return WheelScroll(wheelDelta); }

  // The wheel over the panel: three small steps of its vertical bar; false when it did not move.
  bool WheelScroll(int wheelDelta);

  // A scroll key moves the vertical bar (when it shows) as the browser's keys move a pane;
  // true for the six scroll keys, which it always uses.
  bool KeyScroll(int key, Qt::KeyboardModifiers shift);
  // Bars to x and y, each only when it is there and visible.
  void SetScrollPositions(int32_t x, int32_t y);
  const TQLXTableData* TableData() const;
  TTableBox* Box(int region) { return boxes_[static_cast<size_t>(region)]; }
  QScrollBar* VerticalBar() { return vbar_; }
  QScrollBar* HorizontalBar() { return hbar_; }
  QWidget* CaptionPanel() { return captionPanel_; }
  QWidget* Frame() { return frame_; }

 private:
  friend class TTablePanels;
  // The place, size and showing the layout gave since the last call, all at once.
  void Place();
  // Out of sight until its Place when the pass laid it out, it shows and it holds neither
  // the focus nor the pointer: the windows in it then change without Qt walking those above.
  void HideForPlacing(const QWidget* focus);
  // Its window changes at the next Place.
  bool Changes() const;
  // After the panels' places: a panel that came into sight together with the panel around
  // it leaves its repaint to that one.
  void DropRepaintWithPanelAround();
  // Its repaint and its box's, which Qt posted as they came into sight, are dropped.
  void DropShowRepaint();
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void VerticalChange(int position);
  void HorizontalChange(int position);

  bool scrolling_;
  // A panel without frozen bands keeps what the layout gives it until Place: a pass lays a
  // nested table out several times, and every change of a shown child window's geometry
  // has Qt walk all the windows above it.
  bool waits_;
  QRect place_;
  QRect boxPlace_;  // of the centre box
  bool arrange_ = false;  // its boxes shown and all repainted at Place
  bool shown_ = false;    // shown at Place
  bool placed_ = true;    // nothing waits for Place
  bool inSight_ = false;  // before the panels took their places
  bool dropRepaint_ = false;  // the repaint Qt posted as it came into sight
  // The outermost panel of its nest; on that one, the nest's panels and those of them whose
  // windows change at the next Place.
  TTablePanel* nest_ = nullptr;
  int nestPanels_ = 0;
  int nestChanges_ = 0;
  bool discarded_ = false;
  bool ready_ = true;
  tQLXDomNode* table_ = nullptr;
  int32_t laidOutTop_ = 0;
  TTablePanelSizes sizes_;
  QWidget* captionPanel_ = nullptr;
  TTableBox* captionBox_ = nullptr;
  TBorderPanel* border_ = nullptr;
  TPanelFrame* frame_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  std::array<QWidget*, 10> containers_{};
  std::array<TTableBox*, 10> boxes_{};
  int32_t lastVertical_ = 0;
  int32_t lastHorizontal_ = 0;
};

// The browser's maker of table panels: every box paints through the browser.
class TTablePanels final : public ITablePanelFactory {
 public:
  TTablePanels(std::function<void(TTableBox&)> paint, std::function<void(TTableBox&, QMouseEvent*)> mouse)
      : paint_(std::move(paint)), mouse_(std::move(mouse)) {}
  ITablePanel* CreateTablePanel(const TLayoutOwner* owner, const TCanvasFont* font, bool scrolling,
                                bool caption) override;
  void PlacePanels() override;

 private:
  std::function<void(TTableBox&)> paint_;
  std::function<void(TTableBox&, QMouseEvent*)> mouse_;
  std::vector<QPointer<TTablePanel>> made_;  // in the order made: a table before those in it
};

// The cell of the table laid out on the box at the point (box pixels); null when none.
TQLXCellData* CellAt(TTableBox& box, QPoint point);
