// The layout's popup windows by name.

#include "shell/popupwindows.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "platform/text.h"
#include "ui/controlbase.h"
#include "ui/layout/controlfactory.h"

void TPopupWindowList::Register(QWidget* window, const std::string& name) {
  std::string key = plat::UpperCase(plat::Trim(name));
  if (key.empty()) key = "POPUP";
  if (Named(key)) key += std::to_string(windows_.size());
  windows_.emplace_back(key, window);
}

QWidget* TPopupWindowList::Named(const std::string& upperName) const {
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
  for (const auto& [key, window] : windows_)
    if (window && window->isVisible()) return window;
  return nullptr;
}

namespace {

// A click on the pane cancels the window it sits in.
class TPaneClickCloser : public QObject {
 public:
  TPaneClickCloser(QWidget* pane, QWidget* window) : QObject(pane), window_(window) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && window_) {
      if (auto* dialog = qobject_cast<QDialog*>(window_.data()))
        dialog->done(mrCancel);
      else
        window_->close();
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

QWidget* FirstSplitPane(QWidget* window) {
  for (QWidget* child : window->findChildren<QWidget*>())
    if (dynamic_cast<ILayoutSplitPane*>(child)) return child;
  return nullptr;
}

}  // namespace

QWidget* AttachPopupSplitPane(QWidget* window) {
  if (!window) return nullptr;
  QWidget* pane = FirstSplitPane(window);
  if (!pane) return nullptr;
  if (!window->property("qlPaneAttached").toBool()) {
    window->setProperty("qlPaneAttached", true);
    auto* closer = new TPaneClickCloser(pane, window);
    pane->installEventFilter(closer);
  }
  if (pane->width() > 0 && pane->height() > 0) {
    const QSize frame = window->size() - window->contentsRect().size();
    window->resize(pane->size() + frame);
  }
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect work = screen->availableGeometry();
    window->move(work.left() + (work.width() - window->width()) / 2,
                 work.top() + (work.height() - window->height()) / 2);
  }
  return pane;
}
