// Where the main window sends TAB and the mouse wheel: TAB moves between the trees, the
// document browsers (the next browser of a split view each time) and the contents pane;
// the wheel scrolls the scrollable control under the mouse, whichever control has the focus.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <cstdlib>

#include "browser/browser.h"
#include "core/logging.h"
#include "platform/text_qt.h"
#include "layout/layoutpanes.h"
#include "shell/mainwindow.h"
#include "layout/shortcuts.h"
#include "ui/scrollpane.h"
#include "ui/treeview.h"

namespace {

// The first control of the class at or above the widget, below the window.
template <typename T>
T* Enclosing(QWidget* widget) {
  for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
    if (auto* found = dynamic_cast<T*>(up)) return found;
  return nullptr;
}

// A search box holds a tree for its list: that does not make it a tree view.
TQLTreeView* EnclosingTree(QWidget* widget) {
  for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget()) {
    if (dynamic_cast<ILayoutSearchBox*>(up)) return nullptr;
    if (auto* tree = dynamic_cast<TQLTreeView*>(up)) return tree;
  }
  return nullptr;
}

bool IsFormField(QWidget* widget) {
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
      qobject_cast<QDateTimeEdit*>(widget))
    return true;
  for (QWidget* up = widget; up && !up->isWindow(); up = up->parentWidget())
    if (dynamic_cast<ILayoutSearchBox*>(up) || qobject_cast<QComboBox*>(up)) return true;
  return false;
}

bool TakesTabFocus(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

// The control a TAB stop stands for: a field that is its container's focus proxy stands
// for the container.
QWidget* TabStop(QWidget* widget) {
  while (widget->parentWidget() && !widget->isWindow() && widget->parentWidget()->focusProxy() == widget)
    widget = widget->parentWidget();
  return widget;
}

// Whether the control comes first in its container's TAB order.
bool FirstInTabOrder(QWidget* widget) {
  QWidget* stop = TabStop(widget);
  QWidget* parent = stop->parentWidget();
  if (!parent) return true;
  for (QObject* child : parent->children()) {
    auto* sibling = qobject_cast<QWidget*>(child);
    if (!sibling || sibling->isWindow()) continue;
    QWidget* taker = sibling->focusProxy() ? sibling->focusProxy() : sibling;
    if (sibling == stop) return true;
    if (TakesTabFocus(taker)) return false;
  }
  return true;
}

// The next control in TAB order of the window (backwards with back); null when none.
QWidget* NextInTabOrder(QWidget* from, bool back) {
  QWidget* window = from->window();
  QWidget* current = from;
  for (int guard = 0; guard < 10000; ++guard) {
    current = back ? current->previousInFocusChain() : current->nextInFocusChain();
    if (!current || current == from) return nullptr;
    if (current->window() == window && !current->isWindow() && TakesTabFocus(current) && !current->focusProxy())
      return current;
  }
  return nullptr;
}

bool CanTakeFocus(QWidget* widget) {
  QWidget* taker = widget->focusProxy() ? widget->focusProxy() : widget;
  return widget->isVisible() && widget->isEnabled() && taker->isEnabled() && taker->focusPolicy() != Qt::NoFocus;
}

// Focuses the control; false when it cannot take the focus (errors swallowed).
bool FocusControl(QWidget* widget) {
  if (!widget) return false;
  try {
    if (!widget->isVisible() || !widget->isEnabled()) return false;
    widget->setFocus(Qt::TabFocusReason);
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == widget || widget->isAncestorOf(focused) || widget->focusProxy() == focused);
  } catch (const std::exception& error) {
    LogError("Exception in focus:" + std::string(error.what()));
    return false;
  }
}

}  // namespace

QWidget* TFQLV1Main::TabBrowserTarget() {
  QWidget* browser = FindBrowserTarget("");
  if (!browser) return nullptr;
  for (QWidget* up = browser->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (auto* split = dynamic_cast<ILayoutSplitPane*>(up)) {
      if (QWidget* next = split->ActivateNextBrowser()) browser = next;
      break;
    }
  return browser;
}

bool TFQLV1Main::AppMessage(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
  CompleteLayout();
  const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
  QWidget* focused = QApplication::focusWidget();
  if (focused && focused->window() != this) focused = nullptr;
  if (focused && EnclosingTree(focused)) {
    LogDebug("TAB->current is Tree, focus browser");
    FocusControl(TabBrowserTarget());
    return true;
  }
  if (focused && Enclosing<IScrollPaneTablePanel>(focused)) {
    LogDebug("TAB->current is Table, nothing to do");
    return false;
  }
  if (focused && Enclosing<TQLBrowser>(focused)) {
    auto* contents = qobject_cast<QWidget*>(ContentsPane());
    if (contents && CanTakeFocus(contents)) {
      LogDebug("TAB->current is Browser, focus Toc");
      FocusControl(contents);
      FTabToBrowser = true;
      return true;
    }
    LogDebug("TAB->current is Browser, focus next");
    for (QWidget* next = NextInTabOrder(focused, back); next; next = NextInTabOrder(next, back)) {
      LogDebug("TAB->current is Browser, next:" + plat::FromQString(next->objectName()));
      if (!Enclosing<TQLBrowser>(next)) {
        FocusControl(next);
        break;
      }
      if (next == focused) break;
    }
    return true;
  }
  if (focused && IsFormField(focused)) {
    QWidget* next = NextInTabOrder(focused, back);
    if (!next) return false;
    if ((back && FirstInTabOrder(focused)) || (!back && FirstInTabOrder(next)))
      return FocusControl(qobject_cast<QWidget*>(FindBrowserTarget("")));
    return false;
  }
  const bool toBrowser = FTabToBrowser;
  FTabToBrowser = !FTabToBrowser;
  if (toBrowser) return FocusControl(FindBrowserTarget(""));
  auto* contents = qobject_cast<QWidget*>(ContentsPane());
  return contents && contents->isVisible() && FocusControl(contents);
}

bool TFQLV1Main::FormMouseWheel(QPoint globalPos, int wheelDelta, Qt::KeyboardModifiers modifiers) {
  // The deepest control under the mouse, disabled ones included.
  QWidget* control = this;
  for (QWidget* child = control->childAt(control->mapFromGlobal(globalPos)); child;
       child = child->childAt(child->mapFromGlobal(globalPos)))
    control = child;
  // A tree's hint would stand over rows that move away.
  if (TQLTreeView* tree = EnclosingTree(control)) tree->HideTreeHint();
  // Fine-grained wheels (touch pads) count once a notch of 120 is full.
  FWheelRest += wheelDelta;
  const int notches = FWheelRest / 120;
  FWheelRest -= notches * 120;
  const int notch = notches > 0 ? 120 : -120;
  for (QWidget* up = control; up && up != this && !up->isWindow(); up = up->parentWidget()) {
    const QPoint at = up->mapFromGlobal(globalPos);
    if (auto* pane = dynamic_cast<TQLScrollPane*>(up)) {
      for (int i = 0; i < std::abs(notches); ++i) ScrollPaneMouseWheel(pane, modifiers, notch, at);
      return true;
    }
    if (auto* table = dynamic_cast<IScrollPaneTablePanel*>(up)) {
      if (notches == 0) return true;
      bool handled = false;
      for (int i = 0; i < std::abs(notches); ++i) handled = table->WheelScroll(modifiers, notch, at) || handled;
      if (handled) return true;
    }
  }
  FWheelRest = 0;
  return false;
}

void TFQLV1Main::PassKeyOn(int key, Qt::KeyboardModifiers modifiers) {
  QWidget* focused = QApplication::focusWidget();
  if (focused && focused->window() != this) focused = nullptr;
  const uint16_t code = KeyToShortcut(key, modifiers & ~Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier |
                                                                             Qt::AltModifier));
  const int vk = code ? (code & 0xFF) : key;
  QWidget* found = nullptr;
  // A text field keeps Ctrl+A, Ctrl+Home and Ctrl+End: it selected or moved in its own text
  // on the press, and what the reader types next belongs there.
  const bool textField = focused && (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
                                     qobject_cast<QPlainTextEdit*>(focused) ||
                                     qobject_cast<QAbstractSpinBox*>(focused));
  if ((modifiers & Qt::ControlModifier) && (vk == 65 || vk == 97 || vk == 36 || vk == 35)) {
    if (textField) return;
    // The browser around the focus had the key on its press already.
    TQLBrowser* browser = focused ? Enclosing<TQLBrowser>(focused) : nullptr;
    if (!browser) {
      browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
      if (browser) browser->HandleKey(key, modifiers);
    }
    FocusControl(browser);
    return;
  } else if (!focused) {
    return;
  } else if (TQLTreeView* tree = EnclosingTree(focused)) {
    // The control around the focus had the key on its press: passing it again would act
    // twice.
    LogDebug("Keyup to tree:" + std::to_string(vk));
    found = tree;
  } else if (auto* table = Enclosing<IScrollPaneTablePanel>(focused)) {
    LogDebug("keyup to Table:" + std::to_string(vk));
    found = dynamic_cast<QWidget*>(table);
  } else if (TQLBrowser* browser = Enclosing<TQLBrowser>(focused)) {
    LogDebug("keyup to Browser:" + std::to_string(vk));
    found = browser;
  }
  if (found && !textField && key != Qt::Key_Tab && key != Qt::Key_Backtab && CanTakeFocus(found) &&
      !(focused && found->isAncestorOf(focused)))
    FocusControl(found);
}
