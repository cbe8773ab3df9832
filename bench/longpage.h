#pragma once
// The long page shown in a real browser in a window of the benchmarks' size, laid out and
// painted once, for the benchmarks that scroll or select on it.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <stdexcept>

#include "browser/browser.h"
#include "browser/panes.h"
#include "layoutbench.h"
#include "longdocument.h"

class TLongPage {
 public:
  explicit TLongPage(int paragraphs) {
    window.resize(kWidth, kHeight);
    browser = new TQLBrowser(&window, TBrowserContext{});
    browser->setGeometry(0, 0, kWidth, kHeight);
    window.show();
    QApplication::processEvents();
    browser->ShowDom(LongDocument(paragraphs));
    if (!browser->WaitForLayout()) throw std::runtime_error("the page was not laid out");
    box = browser->FMainPaintBox;
    box->grab();
  }
  int32_t Height() const { return NodeData<TQLXDcData>(box->Tag)->Height; }
  int32_t Position() const { return PaneScrollPosition(browser->FMainPane); }
  // A mouse event on the centre pane's box, the left button held from press to release.
  void Send(QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(box->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  }
  QWidget window;
  TQLBrowser* browser;
  TQLPaintBox* box;
};
