// The mark strip beside a document pane.

#include "ui/markstrip.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TQLVMarkToolbar::TQLVMarkToolbar(QWidget* owner) : TPanel(owner), FTimer(new QTimer(this)) {
  FTimer->setInterval(kCollapseMs);
  // The timer repeats, so Collapse has to stop it.
  FTimer->setSingleShot(false);
  QObject::connect(FTimer, &QTimer::timeout, this, [this] { Collapse(); });
  // The strip has no width until AddMark brings the first mark.
  resize(0, height());
  setMouseTracking(true);
}

TQLVMarkToolbar::~TQLVMarkToolbar() { FTimer->stop(); }

// Missing columns are filled in, so column 2 on an empty strip creates 0 to 2; a negative column
// gives null. The returned pointer holds while more marks are added, since the vectors store
// owning pointers, but ends with ClearMarks or the strip.
TQLVMarkItem* TQLVMarkToolbar::AddMark(int32_t column, int32_t top, int32_t bottom) {
  if (column < 0) return nullptr;
  while (static_cast<int32_t>(FColumns.size()) <= column) FColumns.emplace_back();
  auto item = std::make_unique<TQLVMarkItem>();
  item->Strip = this;
  item->Top = top;
  item->Bottom = bottom;
  item->Column = column;
  TQLVMarkItem* result = item.get();
  FColumns[column].push_back(std::move(item));
  if (width() == 0) resize(FCollapsedWidth, height());
  update();
  return result;
}

void TQLVMarkToolbar::ClearMarks() {
  for (auto& column : FColumns) column.clear();
  update();
}

void TQLVMarkToolbar::SetScrollOffset(int32_t value) {
  FScrollOffset = value;
  update();
}

// Stopping the timer first cancels a pending collapse when the mouse returns in time. The strip is
// raised because it widens over its neighbours.
void TQLVMarkToolbar::MouseEnter() {
  FTimer->stop();
  if (FExpanded) return;
  raise();
  FExpanded = true;
  // Widened a pixel at a time, so the strip grows out of its edge.
  while (width() < FExpandedWidth) resize(width() + 1, height());
  update();
}

void TQLVMarkToolbar::MouseLeave() { FTimer->start(); }

void TQLVMarkToolbar::Collapse() {
  FTimer->stop();
  if (!FExpanded) return;
  FExpanded = false;
  while (width() > FCollapsedWidth) resize(width() - 1, height());
  update();
}

// Uses the expanded layout, where column 1 covers x from 6 to 10. With an offset of 200, a click
// at y = 10 looks for content row 210. Where marks overlap, the one added first gets the click.
void TQLVMarkToolbar::ClickMark(int32_t x, int32_t y) {
  const int32_t contentY = y + FScrollOffset;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const int32_t left = 5 * static_cast<int32_t>(i) + 1;
    if (x < left || x > left + 4) continue;
    for (const auto& item : FColumns[i]) {
      if (item->Top > contentY || contentY > item->Bottom) continue;
      if (item->OnClick) item->OnClick(this, item.get());
      return;
    }
  }
}

void TQLVMarkToolbar::paintEvent(QPaintEvent* event) {
  TPanel::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), ColorToQColor(FExpanded ? FExpandedColor : FCollapsedColor));
  const QColor bar = ColorToQColor(FExpanded ? clBlue : clGray);
  for (size_t i = 0; i < FColumns.size(); ++i) {
    // Collapsed, all columns share x = 0. QRect includes both corner points, hence +3 for 4 pixels
    // and -1 at the bottom: a mark from 10 to 20 fills ten rows.
    const int left = FExpanded ? 5 * static_cast<int>(i) + 1 : 0;
    for (const auto& item : FColumns[i])
      painter.fillRect(QRect(QPoint(left, item->Top - FScrollOffset), QPoint(left + 3, item->Bottom - FScrollOffset - 1)),
                       bar);
  }
}

void TQLVMarkToolbar::enterEvent(QEnterEvent*) { MouseEnter(); }
void TQLVMarkToolbar::leaveEvent(QEvent*) { MouseLeave(); }

// Any movement over the strip keeps it open; this relies on mouse tracking.
void TQLVMarkToolbar::mouseMoveEvent(QMouseEvent*) { FTimer->stop(); }

void TQLVMarkToolbar::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  ClickMark(at.x(), at.y());
}
