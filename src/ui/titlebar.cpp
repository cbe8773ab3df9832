// The program's own title bar.

#include "ui/titlebar.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include "core/language.h"
#include "platform/qlbitmap.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

TQLTitleBar::TQLTitleBar(QWidget* parent, bool transparent, const TQLLanguage* language, QMenu* layoutMenu)
    : TQLPanel(parent, transparent), language_(language), layoutMenu_(layoutMenu) {
  resize(width(), 18);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  // Without a screen this gives an invalid rectangle, which ToggleMaximize takes as no limit.
  WorkArea = [](const QWidget* window) {
    const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
  };
}

TQLButton* TQLTitleBar::MakeButton(TQLButton*& slot, const TQLBitmap* bitmap, const char* key, const char* text,
                                   std::function<void()> action) {
  // A new image replaces the whole button, and slot must hold the new one before Resize places it.
  // A button starts with one image, and SetImageCount reaches only buttons already made, so it
  // belongs after the images.
  delete slot;
  slot = new TQLButton(this);
  slot->SetImage(bitmap);
  slot->SetImageCount(1);
  slot->OnClickAction = [action = std::move(action)](QObject*) { action(); };
  slot->setToolTip(plat::PlainToolTip(plat::ToQString(GetText(language_, key, text))));
  slot->show();
  Resize();
  return slot;
}

void TQLTitleBar::SetMinimizeImage(const TQLBitmap* bitmap) {
  MakeButton(FMinimizeButton, bitmap, "titlebar_minimize", "Minimieren", [this] { window()->showMinimized(); });
}

void TQLTitleBar::SetMaximizeImage(const TQLBitmap* bitmap) {
  MakeButton(FMaximizeButton, bitmap, "titlebar_maximize", "Maximieren", [this] { ToggleMaximize(); });
}

void TQLTitleBar::SetCloseImage(const TQLBitmap* bitmap) {
  // The literal is split because the e after \xDF would be read as another hex digit.
  MakeButton(FCloseButton, bitmap, "titlebar_close", "Schlie\xDF" "en", [this] { window()->close(); });
}

void TQLTitleBar::SetImageCount(int count) {
  FImageCount = count;
  for (TQLButton* button : {FMinimizeButton, FMaximizeButton, FCloseButton})
    if (button) button->SetImageCount(count);
  Resize();
}

void TQLTitleBar::SetIcon(const TQLBitmap* bitmap) {
  // Deleting the label clears the QPointer, so a null or empty bitmap just removes the icon.
  delete FIcon.data();
  if (!bitmap || bitmap->Empty()) return;
  auto* icon = new QLabel(this);
  icon->setScaledContents(true);
  icon->setAttribute(Qt::WA_TranslucentBackground);
  icon->setPixmap(QPixmap::fromImage(bitmap->Private().image));
  // A square with 2 pixels free above and below: a bar 18 high gives an icon of 14.
  const int side = std::max(height() - 4, 0);
  icon->setGeometry(2, 2, side, side);
  icon->installEventFilter(this);
  icon->show();
  FIcon = icon;
  Resize();
}

void TQLTitleBar::SetCaptionLabel(QLabel* label) {
  FCaptionLabel = label;
  if (!label) return;
  // Plain text, so that a caption with markup characters shows as written.
  label->setTextFormat(Qt::PlainText);
  label->installEventFilter(this);
  Resize();
}

void TQLTitleBar::Resize() {
  TQLPanel::Resize();
  int x = FLeftMargin;
  if (FIcon) {
    FIcon->move(x, FIcon->y());
    x += FIcon->width() + 4;
  }
  if (FCaptionLabel) {
    const int labelHeight = FCaptionLabel->fontMetrics().height();
    FCaptionLabel->setGeometry(x, (height() - labelHeight) / 2, FCaptionLabel->width(), labelHeight);
  }
  // The buttons go from right to left and the caption gets the room between. At width 300 with no
  // margins and buttons 16 wide, right starts at 298 and they stand at 282, 266 and 250; after an
  // icon of 14 the caption starts at 18 and becomes 232 wide.
  int right = FRightMargin > 0 ? width() - FRightMargin : width() - 2;
  for (TQLButton* button : {FCloseButton, FMaximizeButton, FMinimizeButton}) {
    if (!button) continue;
    right -= button->width();
    button->move(right, (height() - button->height()) / 2);
  }
  if (FCaptionLabel) FCaptionLabel->resize(std::max(right - FCaptionLabel->x(), 0), FCaptionLabel->height());
}

void TQLTitleBar::StartDrag(QPoint globalPosition) {
  QWidget* form = window();
  if (!form) return;
  // The window system moves the window when it can; otherwise the bar follows the mouse.
  if (QWindow* handle = form->windowHandle(); handle && handle->startSystemMove()) return;
  // The offset keeps the pointer on the same spot of the window: pressed at (500, 300) with the
  // window at (400, 280) it is (100, 20), so moving to (510, 300) puts the window at (410, 280).
  dragging_ = true;
  dragOffset_ = globalPosition - form->pos();
}

void TQLTitleBar::TitleDblClick() { ToggleMaximize(); }

void TQLTitleBar::ToggleMaximize() {
  QWidget* form = window();
  // A bar without a parent is its own window and is left alone.
  if (!form || form == this) return;
  const bool frameless = form->windowFlags() & Qt::FramelessWindowHint;
  // Only a window still exactly in the place it filled goes back; one moved or resized since is
  // handled by the steps below.
  if (frameless && normalPlace_.isValid() && form->geometry() == filledPlace_) {
    // Filled by the step below: back to where it stood.
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    form->setGeometry(normalPlace_);
    normalPlace_ = filledPlace_ = QRect();
    return;
  }
  if (form->isMaximized()) {
    // Queued, so that the window changes only after the event being handled is done.
    QMetaObject::invokeMethod(form, "showNormal", Qt::QueuedConnection);
    return;
  }
  if (!frameless) {
    QMetaObject::invokeMethod(form, "showMaximized", Qt::QueuedConnection);
    return;
  }
  // A window without the system's caption fills the work area itself.
  normalPlace_ = form->geometry();
  form->setWindowState(form->windowState() | Qt::WindowMaximized);
  const QRect area = WorkArea ? WorkArea(form) : QRect();
  QRect place = form->geometry();
  // With an area of 1920 by 1040 at (0, 0), a place of 1936 by 1056 at (-8, -8) moves to the
  // corner, takes the area's size and ends 1039 high.
  if (area.isValid()) {
    if (place.left() < area.left()) place.moveLeft(area.left());
    if (place.top() < area.top()) place.moveTop(area.top());
    if (place.height() > area.height() || place.width() > area.width()) place.setSize(area.size());
  }
  place.setHeight(place.height() - 1);
  form->setGeometry(place);
  // Read back rather than copied from place, since Qt holds a window to its size limits and the
  // test above compares with geometry().
  filledPlace_ = form->geometry();
}

void TQLTitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StartDrag(event->globalPosition().toPoint());
  TQLPanel::mousePressEvent(event);
}

void TQLTitleBar::mouseMoveEvent(QMouseEvent* event) {
  // While the window system does the move, dragging_ stays false and nothing is moved here.
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    window()->move(event->globalPosition().toPoint() - dragOffset_);
  TQLPanel::mouseMoveEvent(event);
}

void TQLTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  TQLPanel::mouseReleaseEvent(event);
}

void TQLTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // Ends a drag begun by the first press, so that the window does not follow the mouse after its
  // size changed.
  dragging_ = false;
  if (event->button() == Qt::LeftButton) TitleDblClick();
}

void TQLTitleBar::ShowLayoutMenu(QPoint globalPosition) {
  // The QPointer turns null when the menu is deleted, so a right click then shows nothing, as with
  // an empty menu.
  if (layoutMenu_ && !layoutMenu_->isEmpty()) layoutMenu_->popup(globalPosition);
}

void TQLTitleBar::contextMenuEvent(QContextMenuEvent* event) { ShowLayoutMenu(event->globalPos()); }

bool TQLTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FCaptionLabel.data() || watched == FIcon.data()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        // The caption and the icon act as the bar itself.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonDblClick) {
          mouseDoubleClickEvent(mouse);
        } else if (event->type() == QEvent::MouseButtonPress) {
          if (mouse->button() == Qt::LeftButton) StartDrag(mouse->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseMove) {
          mouseMoveEvent(mouse);
        } else {
          dragging_ = false;
        }
        // Taken here, so that the label does not pass the event on to the bar a second time.
        // Dragging uses global positions, which hold for label and bar alike.
        return true;
      }
      case QEvent::ContextMenu:
        ShowLayoutMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
      default: break;
    }
  }
  return TQLPanel::eventFilter(watched, event);
}
