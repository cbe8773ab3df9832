// The main window's keys: looked at before the focused control gets them, so the shortcuts
// the layout gives its buttons, menu items and fields work wherever the focus is.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>

#include "core/logging.h"
#include "shell/mainwindow.h"
#include "ui/buttonbar.h"
#include "ui/imagebutton.h"
#include "layout/shortcuts.h"
#include "ui/menuitem.h"
#include "ui/radiogroup.h"
#include "ui/treecombobox.h"

namespace {

bool IsDebugKey(const QKeyEvent& key) {
  const auto both = Qt::ControlModifier | Qt::AltModifier;
  return key.key() == Qt::Key_F1 && (key.modifiers() & both) == both;
}

// Sees the key events of the main window's controls before they do.
class TKeyPreview : public QObject {
 public:
  explicit TKeyPreview(TFQLV1Main* main) : QObject(main), main_(main) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Wheel) return Wheel(watched, static_cast<QWheelEvent*>(event));
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt hands a key the focused control leaves on to its parents: only the first
    // delivery counts, to the focused control or, without one, to the window itself.
    QWidget* focused = QApplication::focusWidget();
    auto* key = static_cast<QKeyEvent*>(event);
    // The layout's popup windows open the diagnostic window with their own browser.
    if (widget && type == QEvent::KeyRelease && IsDebugKey(*key) && widget == (focused ? focused : widget->window()) &&
        IsPopupWindow(widget->window())) {
      QWidget* popup = widget->window();
      GuardedMainWork(main_, [&] { main_->FuncDebug(popup); });
      return true;
    }
    if (!widget || widget->window() != main_ || widget != (focused ? focused : main_)) return false;
    bool consumed = false;
    GuardedMainWork(main_, [&] {
      if (type == QEvent::KeyPress) {
        // The application's hook comes first: TAB while the window is active.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && main_->isActiveWindow() &&
            main_->AppMessage(key->key(), key->modifiers())) {
          consumed = true;
          return;
        }
        consumed = main_->FormKeyDown(key->key(), key->modifiers());
        // The character 127 (Ctrl+Backspace) is swallowed; the Delete key keeps its own.
        if (key->key() != Qt::Key_Delete && key->text() == QString(QChar(127))) consumed = true;
      } else if (!key->isAutoRepeat()) {
        consumed = main_->FormKeyUp(key->key(), key->modifiers());
      }
    });
    return consumed;
  }

 private:
  // A wheel event over the main window: the window routes it from the control under the
  // mouse.
  bool Wheel(QObject* watched, QWheelEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != main_ || event->angleDelta().y() == 0) return false;
    // Qt passes a wheel nobody took on to the parents: only the first delivery counts.
    if (QApplication::widgetAt(event->globalPosition().toPoint()) != widget) return false;
    bool handled = false;
    GuardedMainWork(main_, [&] {
      handled = main_->FormMouseWheel(event->globalPosition().toPoint(), event->angleDelta().y(), event->modifiers());
    });
    if (handled) event->accept();
    return handled;
  }

  bool IsPopupWindow(const QWidget* window) const { return main_->FPopupWindows.Holds(window); }
  TFQLV1Main* main_;
};

bool InStateControls(const TLayoutControls& controls, const QObject* control) {
  for (const QPointer<QObject>& state : controls.FStateControls)
    if (state.data() == control) return true;
  return false;
}

bool Usable(const QWidget* widget) { return widget->isEnabled() && widget->isVisible(); }

// Runs what the shortcut of the control does; false for a control that was passed over.
bool TriggerShortcutControl(QObject* control, uint16_t code, bool checkUsable) {
  try {
    if (auto* button = dynamic_cast<TQLButton*>(control)) {
      if (checkUsable && !(Usable(button) && button->ButtonEnabled())) return false;
      button->DoClick();
    } else if (auto* item = dynamic_cast<TQLMenuItem*>(control)) {
      if (checkUsable && !(item->isEnabled() && item->isVisible())) return false;
      item->trigger();
    } else if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
      if (checkUsable && !Usable(group)) return false;
      group->SelectValue(code);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      if (checkUsable && !Usable(check)) return false;
      check->toggle();
    } else if (auto* widget = qobject_cast<QWidget*>(control);
               widget && (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
                          dynamic_cast<TCustomComboBoxX*>(widget))) {
      if (checkUsable && !Usable(widget)) return false;
      widget->setFocus();
    } else {
      return false;
    }
  } catch (const std::exception& error) { LogError("Exception in shortcut:" + std::string(error.what())); }
  return true;
}

bool ModifierHeld(Qt::KeyboardModifiers modifiers) {
  return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

void TFQLV1Main::InstallKeyPreview() { qApp->installEventFilter(new TKeyPreview(this)); }

bool TFQLV1Main::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // A shortcut may belong to a control that waits for the first paint.
  CompleteLayout();
  FKeyHandledInDown = false;
  bool consumed = false;
  // A repeated key-down without its key-up: the key-up's work comes first.
  if (FKeyDownPending) consumed = FormKeyUp(key, modifiers);
  FKeyDownPending = true;
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool early = key == Qt::Key_Backspace || (ctrl && (key == Qt::Key_F11 || key == Qt::Key_Z));
  if (!early || !ModifierHeld(modifiers)) return consumed;
  int index = 0;
  const uint16_t code = KeyToShortcut(key, modifiers);
  if (code == 0 || !FControls.FShortcuts.Find(std::to_string(code), index)) return consumed;
  // A button on a tab page not shown has no shortcut while its page is away.
  const std::string text = std::to_string(code);
  auto hiddenButton = [this](QObject* control) {
    auto* button = dynamic_cast<TQLButton*>(control);
    return button && !OnShownPages(button);
  };
  while (index < FControls.FShortcuts.Count() && FControls.FShortcuts[index] == text &&
         hiddenButton(reinterpret_cast<QObject*>(FControls.FShortcuts.Objects(index))))
    ++index;
  if (index >= FControls.FShortcuts.Count() || FControls.FShortcuts[index] != text) return consumed;
  LogDebug("Handle ShortCut in Down");
  TriggerShortcutControl(reinterpret_cast<QObject*>(FControls.FShortcuts.Objects(index)), code, false);
  FKeyHandledInDown = true;
  return true;
}

bool TFQLV1Main::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  CompleteLayout();
  FKeyDownPending = false;
  if (key == Qt::Key_F12) {
    // The about box (its action runs, or says that it is not there yet).
    if (TActionHandler about = FActions.BindLayoutAction(objectName().toStdString(), "func_about")) about(this);
    return false;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (auto* button = dynamic_cast<TQLButton*>(FControls.FDefaultButton.data());
        button && button->isVisible() && button->isEnabled() && button->ButtonEnabled()) {
      button->DoClick();
      return true;
    }
  }
  if (key == Qt::Key_F1 && (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier)) {
    FuncDebug(this);
    return true;
  }
  if (key == Qt::Key_F11) {
    for (const QPointer<QWidget>& panel : FControls.FDockPanels)
      if (auto* bar = dynamic_cast<TQLButtonBar*>(panel.data())) bar->DockBack();
  }
  const bool ctrl = modifiers & Qt::ControlModifier;
  // The key-down's own keys look up no shortcut here; they are passed on all the same.
  if (key == Qt::Key_Backspace || (ctrl && (key == Qt::Key_F11 || key == Qt::Key_Z))) {
    PassKeyOn(key, modifiers);
    return false;
  }
  uint16_t code = KeyToShortcut(key, modifiers);
  // The main keyboard's plus and minus count as the keypad's.
  if ((code & 0xFF) == 187) code = static_cast<uint16_t>((code & 0xFF00) | 107);
  if ((code & 0xFF) == 189) code = static_cast<uint16_t>((code & 0xFF00) | 109);
  int index = 0;
  if (code == 0 || FKeyHandledInDown || !FControls.FShortcuts.Find(std::to_string(code), index)) {
    PassKeyOn(key, modifiers);
    return false;
  }
  // Several controls may share the key: each one runs, up to a state control.
  const std::string text = std::to_string(code);
  std::vector<QPointer<QObject>> controls;
  for (; index < FControls.FShortcuts.Count() && FControls.FShortcuts[index] == text; ++index)
    controls.emplace_back(reinterpret_cast<QObject*>(FControls.FShortcuts.Objects(index)));
  for (const QPointer<QObject>& control : controls) {
    if (!control) continue;  // a handler before it rebuilt the layout
    LogDebug("Handle hortcut in KeyUp");
    const bool stateControl = InStateControls(FControls, control.data()) &&
                              (dynamic_cast<TQLButton*>(control.data()) || dynamic_cast<TQLMenuItem*>(control.data()));
    // A state control that was passed over (hidden, disabled) does not end the run.
    if (TriggerShortcutControl(control.data(), code, true) && stateControl) break;
  }
  FKeyHandledInDown = true;
  return true;
}
