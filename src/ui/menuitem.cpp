#include "ui/menuitem.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "platform/qlbitmap_qt.h"

namespace {

// What a pictured item shows inside its menu: its frame, the selected one while the
// mouse is over it; a click chooses it.
class TMenuItemFace : public QWidget {
 public:
  TMenuItemFace(QWidget* parent, TQLMenuItem* item) : QWidget(parent), item_(item) {
    setMouseTracking(true);
    int w = 0;
    int h = 0;
    item->MeasureItem(w, h);
    // The measure leaves room the platform adds around a pictured item; here the frame fills it.
    setMinimumSize(std::max(0, item->ImageCount() > 0 ? w + 12 : w), std::max(0, h));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    item_->DrawItem(canvas, rect(), underMouse());
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!rect().contains(event->position().toPoint()) || !item_->isEnabled()) return;
    GuardedHandler(ControlName(item_), [this] { item_->trigger(); });
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
    }
  }

 private:
  TQLMenuItem* item_;
};

}  // namespace

TQLMenuItem::TQLMenuItem(QObject* owner) : QWidgetAction(owner) {
  // The platform ticks a checkable item before it reports the click; an item that does not
  // check itself keeps the state the program gave it.
  connect(this, &QAction::triggered, this, [this](bool checked) {
    if (FAutoCheck || !isCheckable()) return;
    const QSignalBlocker quiet(this);
    setChecked(!checked);
  });
}

TQLMenuItem::~TQLMenuItem() = default;

void TQLMenuItem::SetBitmap(const TQLBitmap* bitmap) {
  if (!FBitmap) FBitmap = std::make_unique<TQLBitmap>();
  if (bitmap) FBitmap = CopyBitmap(*bitmap);
  FBitmap->Transparent = false;
}

void TQLMenuItem::SetImageCount(int count) { FImageCount = count; }

void TQLMenuItem::DrawItem(QPainter& canvas, QRect rect, bool selected) const {
  if (!FBitmap || FBitmap->Empty()) return;
  const int frameWidth = FImageCount > 0 ? FBitmap->Width() / FImageCount : FBitmap->Width();
  const int frameHeight = FBitmap->Height();
  int frame = -1;
  if (isEnabled()) {
    if (isChecked())
      frame = FImageCount >= 4 ? 3 : -1;
    else if (selected && FImageCount > 4)
      frame = 4;
    else
      frame = FImageCount > 0 ? 0 : -1;
  } else {
    frame = FImageCount >= 2 ? 1 : -1;
  }
  if (frame < 0) return;
  canvas.drawImage(QRect(rect.topLeft(), QSize(frameWidth, frameHeight)), FBitmap->Private().image,
                   QRect(frame * frameWidth, 0, frameWidth, frameHeight));
}

void TQLMenuItem::MeasureItem(int& width, int& height) const {
  if (!FBitmap) return;
  width = FImageCount > 0 ? FBitmap->Width() / FImageCount - 12 : FBitmap->Width();
  height = FBitmap->Height();
}

QWidget* TQLMenuItem::createWidget(QWidget* parent) {
  if (!FBitmap) return nullptr;
  return new TMenuItemFace(parent, this);
}
