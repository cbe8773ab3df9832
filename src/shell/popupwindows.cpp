// The layout's popup windows by name.

#include "shell/popupwindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

#include "core/settings.h"
#include "platform/text.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/layoutpanes.h"
#include "layout/searchpanes.h"
#include "ui/searchedit.h"
#include "ui/stdcontrols.h"
#include "ui/controlbase.h"
#include "layout/controlfactory.h"

// Keeps the layout's popup windows under upper-case names and gives TFPopupWindow its size,
// position, keys and show events. AttachPopupSplitPane finds a window's split pane and puts an
// event filter on it, so a mouse release there ends the window and a resize reaches
// FitPopupWindowToPane. That method measures the margins around the pane while the pane is aligned
// and adds them to its size once it is not, so it needs an aligned call first; until then the
// margins count as 0. When a TFPopupWindow shows, it walks its controls and fires their show
// handlers.
void TPopupWindowList::Register(QWidget* window, const std::string& name) {
  std::string key = plat::UpperCase(plat::Trim(name));
  if (key.empty()) key = "POPUP";
  // The count is taken before the new entry is added: with NOTE and HELP registered, a further
  // NOTE is stored as NOTE2.
  if (Named(key)) key += std::to_string(windows_.size());
  windows_.emplace_back(key, window);
}

QWidget* TPopupWindowList::Named(const std::string& upperName) const {
  // A destroyed window leaves a null QPointer under its key, so its name then reads as not found.
  for (const auto& [key, window] : windows_)
    if (key == upperName) return window;
  return nullptr;
}

QWidget* TPopupWindowList::Find(const std::string& name) const {
  if (windows_.empty()) return nullptr;
  const std::string key = plat::UpperCase(name);
  if (QWidget* window = Named(key)) return window;
  if (key == "FOOTNOTE")
    if (QWidget* window = Named("POPUP")) return window;
  return windows_.front().second;
}

QWidget* TPopupWindowList::Active() const {
  // Destroyed windows stay in the list as null pointers until Clear, hence the test before
  // isVisible().
  for (const auto& [key, window] : windows_)
    if (window && window->isVisible()) return window;
  return nullptr;
}

namespace {

// A click on the pane cancels the window it sits in; a popup window follows its size.
class TPaneEvents : public QObject {
 public:
  // The pane is the filter's parent and takes the filter with it. The window is held by a QPointer
  // because it may be gone while the pane still gets events.
  TPaneEvents(QWidget* pane, QWidget* window) : QObject(pane), window_(window) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!window_) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
      // A dialog has to end with a result, so that a caller waiting on it reads a cancel; any
      // other window is just closed.
      if (auto* dialog = qobject_cast<QDialog*>(window_.data()))
        dialog->done(mrCancel);
      else
        window_->close();
    } else if (event->type() == QEvent::Resize) {
      if (auto* popup = dynamic_cast<TFPopupWindow*>(window_.data())) popup->FitPopupWindowToPane(watched);
    }
    // The filter only observes: false lets the pane handle its click or resize as usual.
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

// Depth first, each component before its own.
template <class T>
T* FirstOwned(const QObject* owner) {
  for (QObject* child : owner->children()) {
    // dynamic_cast and not qobject_cast, so that T can be a plain interface such as
    // ILayoutSplitPane.
    if (auto* found = dynamic_cast<T*>(child)) return found;
    if (T* found = FirstOwned<T>(child)) return found;
  }
  return nullptr;
}

TQLButton* FirstDefaultButton(const QObject* owner) {
  for (QObject* child : owner->children()) {
    if (auto* button = dynamic_cast<TQLButton*>(child); button && button->FDefault) return button;
    if (TQLButton* found = FirstDefaultButton(child)) return found;
  }
  return nullptr;
}

QWidget* FirstSplitPane(QWidget* window) {
  auto* pane = FirstOwned<ILayoutSplitPane>(window);
  // A cross cast from the interface to the widget that implements it.
  return pane ? dynamic_cast<QWidget*>(pane) : nullptr;
}

}  // namespace

QWidget* AttachPopupSplitPane(QWidget* window) {
  if (!window) return nullptr;
  QWidget* pane = FirstSplitPane(window);
  auto* popup = dynamic_cast<TFPopupWindow*>(window);
  // Stored even when null, so the window does not keep a pane from an earlier call.
  if (popup) popup->FSplitPane = pane;
  if (!pane) return nullptr;
  // The property marks the window as done; a second call would otherwise add a second filter, and
  // a click would be handled twice.
  if (!window->property("qlPaneAttached").toBool()) {
    window->setProperty("qlPaneAttached", true);
    pane->installEventFilter(new TPaneEvents(pane, window));
  }
  // Runs once at most, and not after a show, since showEvent clears the flag too. The queued
  // events, layout requests among them, are delivered first so that the pane has its real size
  // when the window is fitted to it.
  if (popup && popup->FNeedsRealise) {
    // The window's handles and its controls' layout before the first real show.
    window->winId();
    QCoreApplication::sendPostedEvents();
    popup->FNeedsRealise = false;
    popup->FitPopupWindowToPane(pane);
  }
  return pane;
}

// --- TFPopupWindow -------------------------------------------------------------------------

TFPopupWindow::TFPopupWindow(QWidget* owner, const TTools* tools, std::function<void(QObject*)> debug)
    : QDialog(owner), tools_(tools), debug_(std::move(debug)) {
  resize(369, 205);
  const QRect work = WorkArea();
  setMaximumSize(work.size());
}

void TFPopupWindow::SetPicture(QWidget* browser, const tQLXDomNode* node) {
  // The old copy goes first, so a null node leaves the window with a browser but without a
  // picture.
  FPicture.reset();
  FPictureBrowser = browser;
  if (!node) return;
  // A copy: the browser may show another page while the window stays open.
  FPicture = std::make_unique<tQLXDomNode>();
  FPicture->CopyFrom(node);
}

void TFPopupWindow::done(int result) {
  // Dropped before QDialog::done, which emits finished(): a handler of that signal no longer finds
  // the picture.
  FPicture.reset();
  FPictureBrowser = nullptr;
  QDialog::done(result);
}

QRect TFPopupWindow::WorkArea() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void TFPopupWindow::Centre(bool horizontally, bool vertically) {
  const QRect work = WorkArea();
  // Integer division truncating toward zero, as a window larger than the area needs.
  int left = x(), top = y();
  // In an area 1920 wide starting at 0, a window 369 wide goes to 775, and one 2001 wide to -40.
  if (horizontally) left = work.left() + (work.width() - width()) / 2;
  if (vertically) top = work.top() + (work.height() - height()) / 2;
  if (left != x() || top != y()) move(left, top);
}

void TFPopupWindow::FormResize() { Centre(!LeftGiven(), !TopGiven()); }

void TFPopupWindow::FitPopupWindowToPane(QObject* sender) {
  auto* pane = qobject_cast<QWidget*>(sender);
  if (!pane) return;
  const bool aligned = GetAlign(pane) != TAlign::alNone;
  // Measured a single time. A window of 400 x 300 around a pane of 380 x 250 gives margins of 20
  // and 50; a later unaligned pane of 500 x 400 then makes the window 520 x 450, cut to the work
  // area.
  if (!FMarginsMeasured && aligned) {
    FHeightMargin = height() - pane->height();
    FWidthMargin = width() - pane->width();
    FMarginsMeasured = true;
  }
  // An aligned pane takes its size from the window, so fitting the window to it would make each
  // depend on the other.
  if (aligned) return;
  const QRect work = WorkArea();
  resize(std::min(pane->width() + FWidthMargin, work.width()), std::min(pane->height() + FHeightMargin, work.height()));
  Centre(true, true);
  update();
}

bool TFPopupWindow::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_F1 && (shift & Qt::ControlModifier) && (shift & Qt::AltModifier)) {
    if (debug_) GuardedHandler(ControlName(this), [&] { debug_(this); });
    return true;
  }
  if (key == Qt::Key_Escape) {
    close();
    return true;
  }
  // Without a default button the key is not consumed and goes on to QDialog.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (TQLButton* button = FirstDefaultButton(this)) {
      button->DoClick();
      return true;
    }
  }
  return false;
}

// close() ends here too, as QDialog turns the close of a visible dialog into reject(); the result
// is then mrCancel and done() forgets the picture.
void TFPopupWindow::reject() { done(mrCancel); }

void TFPopupWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FNeedsRealise = false;
  FirePopupShowEvents(this, tools_);
}

void TFPopupWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

void TFPopupWindow::keyPressEvent(QKeyEvent* event) {
  // Esc and Return act when the key comes up.
  const int key = event->key();
  // QDialog acts on these keys when they are pressed. Swallowing the press leaves them to
  // FormKeyUp alone.
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFPopupWindow::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases; without this test Return could click the default button
  // over and over.
  if (!event->isAutoRepeat() && FormKeyUp(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void FirePopupShowEvents(QObject* component, const TTools* tools) {
  if (!component) return;
  // A copy of the list, because a handler may add or remove children while the loop runs.
  const QObjectList children = component->children();
  for (QObject* child : children) {
    const TNotifyEvent* event = nullptr;
    // The first type that matches decides, so a control fires one handler at most. A query box
    // counts only if it offers index words as well.
    if (auto* note = dynamic_cast<ILayoutNote*>(child))
      event = note->ShowEvent();
    else if (auto* edit = dynamic_cast<TSEdit*>(child))  // date fields too
      event = &edit->OnShow;
    else if (auto* check = dynamic_cast<TSCheckBox*>(child))
      event = &check->OnShow;
    else if (auto* combo = dynamic_cast<TQLComboBox*>(child))
      event = &combo->OnShow;
    else if (auto* box = dynamic_cast<ILayoutQueryBox*>(child); box && dynamic_cast<ILayoutIndexWords*>(child))
      event = &dynamic_cast<ILayoutIndexWords*>(child)->ShowEvent();
    else if (auto* label = dynamic_cast<TSLabel*>(child))
      event = &label->OnShow;
    if (event && *event) GuardedHandler(ControlName(child), [&] { (*event)(child); });
    // The marks are current and, when the reader wants it, the results empty at each show.
    if (auto* marks = dynamic_cast<IMarksPane*>(child)) marks->BuildMarkTree();
    if (auto* results = dynamic_cast<ISearchResultsPane*>(child);
        results && tools && tools->FOptions.Values("CLEARSEARCHTOCPOPUP") == "1")
      results->ClearResults();
    // After the control's own handler, so a parent fires before the controls inside it.
    FirePopupShowEvents(child, tools);
  }
}
