/*
 * Converts colours and fonts between Qt and the canvases, places child widgets by alignment and
 * anchors, posts messages and calls, and holds helpers for change handlers, forms and menus.
 * Placement settings live as dynamic properties on the widgets, and one TAlignWatcher per
 * container reads them. The setters write a property and fetch the watcher, which then works from
 * the events it filters. A container's resize goes first to Anchor for the unaligned children,
 * then to Align for the aligned ones.
 */
#include "ui/controlbase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "core/logging.h"
#include "platform/text_qt.h"

// --- Colours -----------------------------------------------------------------------------

QColor ColorToQColor(TColor color) {
  // The top bit marks a system colour and the low byte is then its index: clBtnFace, 0x8000000F,
  // gives 15 and so the palette's Button. Indexes not listed fall back to the Window colour.
  if (color & 0x80000000u) {
    const QPalette palette = QApplication::palette();
    switch (color & 0xFFu) {
      case 0: return palette.color(QPalette::Mid);
      case 2:
      case 13: return palette.color(QPalette::Highlight);
      case 5: return palette.color(QPalette::Base);
      case 6: return palette.color(QPalette::Shadow);
      case 8: return palette.color(QPalette::Text);
      case 14: return palette.color(QPalette::HighlightedText);
      case 15: return palette.color(QPalette::Button);
      case 16: return palette.color(QPalette::Dark);
      case 17: return palette.color(QPalette::Disabled, QPalette::Text);
      case 18: return palette.color(QPalette::ButtonText);
      case 20: return palette.color(QPalette::Light);
      default: return palette.color(QPalette::Window);
    }
  }
  // clNone has no top bit, so it is caught here; split into channels, 0x1FFFFFFF would come out as
  // opaque white.
  if (color == clNone) return QColor(Qt::transparent);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color) {
  // Red goes into the low byte, so pure red gives 0x0000FF and pure blue 0xFF0000; alpha is
  // dropped.
  return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
         (static_cast<TColor>(color.blue()) << 16);
}

TCanvasFont CanvasFontOf(const QFont& font, TColor color) {
  TCanvasFont out;
  out.Name = plat::FromQString(font.family());
  // QFontInfo tells the size of the font really in use, which also holds for a font set in pixels,
  // where QFont's own point size is -1. Adding 0.5 rounds: 9.6 gives 10 and 8.25 gives 8.
  const QFontInfo info(font);
  out.Size = std::max(1, static_cast<int32_t>(info.pointSizeF() + 0.5));
  out.Style = static_cast<uint8_t>((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                                   (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
  out.Color = PlainColor(color);
  return out;
}

QFont QFontOf(const TCanvasFont& font) {
  QFont out(plat::ToQString(font.Name));
  // The sign of the size is dropped, so -11 gives 11 points, and 0 becomes 1 because Qt takes only
  // point sizes above zero.
  out.setPointSize(std::max(1, std::abs(font.Size)));
  out.setBold(font.Style & fsBold);
  out.setItalic(font.Style & fsItalic);
  out.setUnderline(font.Style & fsUnderline);
  out.setStrikeOut(font.Style & fsStrikeOut);
  return out;
}

// --- Alignment and anchors ---------------------------------------------------------------

namespace {

constexpr char kAlign[] = "quillAlign";
constexpr char kAnchors[] = "quillAnchors";
// This rectangle and the parent size below belong together: the child had the first when the
// container had the second.
constexpr char kAnchorRect[] = "quillAnchorRect";
constexpr char kAnchorParent[] = "quillAnchorParent";
constexpr char kInsets[] = "quillAlignInsets";
constexpr char kWatcher[] = "quillAlignWatcherOf";

// Watches one container: its resizes, and the aligned children's shows, hides, moves and
// resizes, which all re-run the alignment.
class TAlignWatcher : public QObject {
 public:
  explicit TAlignWatcher(QWidget* container) : QObject(container), container_(container) {
    setObjectName("quillAlignWatcher");
    container->setProperty(kWatcher, QVariant::fromValue(QPointer<QObject>(this)));
    container->installEventFilter(this);
  }

  // Found through the container's property: a container with many children is not
  // searched for it once per child.
  static TAlignWatcher* For(QWidget* container) {
    if (auto* watcher = dynamic_cast<TAlignWatcher*>(container->property(kWatcher).value<QPointer<QObject>>().data()))
      return watcher;
    return new TAlignWatcher(container);
  }

  void Watch(QWidget* child) { child->installEventFilter(this); }

  // Placing a child sends Move and Resize events, which reach eventFilter and call Align again;
  // busy_ ends that recursion at its first step.
  void Align() {
    if (busy_) return;
    busy_ = true;
    // An exception ends here so that busy_ is cleared; left set, it would stop all later placing
    // by this watcher.
    try {
      AlignChildren();
    } catch (...) {}
    busy_ = false;
  }

  void Anchor(const QSize& oldSize) {
    if (busy_) return;
    busy_ = true;
    for (QObject* object : container_->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (!child || child->isWindow() || GetAlign(child) != TAlign::alNone) continue;
      const QVariant anchorsValue = child->property(kAnchors);
      if (!anchorsValue.isValid()) continue;
      const unsigned anchors = anchorsValue.toUInt();
      QRect rect = child->property(kAnchorRect).toRect();
      QSize parent = child->property(kAnchorParent).toSize();
      if (rect != child->geometry() || !parent.isValid()) {
        // Moved by someone else since: its place now counts against the size before.
        rect = child->geometry();
        parent = oldSize.isValid() ? oldSize : container_->size();
      }
      // Growing from 200 to 260 wide gives dx 60: a child at left 100 and 50 wide moves to 160
      // with akRight alone, or becomes 110 wide with akLeft and akRight. With akLeft alone nothing
      // changes.
      const int dx = container_->width() - parent.width();
      const int dy = container_->height() - parent.height();
      if ((anchors & akRight) && (anchors & akLeft))
        rect.setWidth(rect.width() + dx);
      else if (anchors & akRight)
        rect.translate(dx, 0);
      if ((anchors & akBottom) && (anchors & akTop))
        rect.setHeight(rect.height() + dy);
      else if (anchors & akBottom)
        rect.translate(0, dy);
      child->setGeometry(rect);
      // The new place and the size it belongs to become the next base, so the next resize counts
      // only the change from here.
      child->setProperty(kAnchorRect, rect);
      child->setProperty(kAnchorParent, container_->size());
    }
    busy_ = false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == container_) {
      if (event->type() == QEvent::Resize) {
        Anchor(static_cast<QResizeEvent*>(event)->oldSize());
        Align();
      } else if (event->type() == QEvent::ChildRemoved) {
        Align();
      }
      return false;
    }
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
      case QEvent::Move:
      case QEvent::Resize: break;
      // Every other event of the children (paints above all) passes without a look at them.
      default: return false;
    }
    auto* child = qobject_cast<QWidget*>(watched);
    // The parent test matters because a child moved to another container keeps this filter.
    if (child && child->parentWidget() == container_ && GetAlign(child) != TAlign::alNone) Align();
    return false;
  }

 private:
  void AlignChildren() {
    const int inset = container_->property(kInsets).toInt();
    QRect inner = container_->rect().adjusted(inset, inset, -inset, -inset);
    std::vector<std::pair<QWidget*, TAlign>> children;
    for (QObject* object : container_->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      // isHidden is the child's own flag, so children of a container not yet shown are placed too.
      if (!child || child->isWindow() || child->isHidden()) continue;
      if (const TAlign align = GetAlign(child); align != TAlign::alNone) children.emplace_back(child, align);
    }
    const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient};
    // Each kind takes its strip from what the kinds before it left. In 300 by 200 without insets,
    // a top child 30 high and a left child 50 wide leave a client child 250 by 170 at 50, 30.
    for (TAlign kind : order) {
      std::vector<QWidget*> ofKind;
      for (const auto& [child, align] : children)
        if (align == kind) ofKind.push_back(child);
      // The child nearest its edge must be placed first. For bottom and right the far edge is
      // negated: children ending at 200 and 180 give -200 and -180, so the one at 200 sorts first.
      auto key = [kind](const QWidget* w) {
        const QRect g = w->geometry();
        switch (kind) {
          case TAlign::alTop: return g.top();
          case TAlign::alBottom: return -(g.top() + g.height());
          case TAlign::alLeft: return g.left();
          case TAlign::alRight: return -(g.left() + g.width());
          default: return 0;
        }
      };
      std::stable_sort(ofKind.begin(), ofKind.end(),
                       [&key](const QWidget* a, const QWidget* b) { return key(a) < key(b); });
      for (QWidget* child : ofKind) {
        const QSize size = child->size();
        switch (kind) {
          case TAlign::alTop:
            // Earlier strips may have used up more than the area had, so a negative extent is cut
            // to 0.
            child->setGeometry(inner.left(), inner.top(), std::max(0, inner.width()), size.height());
            inner.setTop(inner.top() + size.height());
            break;
          case TAlign::alBottom:
            child->setGeometry(inner.left(), inner.top() + inner.height() - size.height(), std::max(0, inner.width()),
                               size.height());
            inner.setHeight(inner.height() - size.height());
            break;
          case TAlign::alLeft:
            child->setGeometry(inner.left(), inner.top(), size.width(), std::max(0, inner.height()));
            inner.setLeft(inner.left() + size.width());
            break;
          case TAlign::alRight:
            child->setGeometry(inner.left() + inner.width() - size.width(), inner.top(), size.width(),
                               std::max(0, inner.height()));
            inner.setWidth(inner.width() - size.width());
            break;
          default:
            // The area is not reduced here, so several client children get the same rectangle and
            // lie over one another.
            child->setGeometry(inner.left(), inner.top(), std::max(0, inner.width()), std::max(0, inner.height()));
            break;
        }
      }
    }
  }

  QWidget* container_;
  bool busy_ = false;
};

}  // namespace

void SetAlign(QWidget* control, TAlign align) {
  if (!control) return;
  // Read before the property is overwritten: a control going back to alNone must still have its
  // siblings placed anew, to fill the strip it gives up.
  const bool wasAligned = GetAlign(control) != TAlign::alNone;
  control->setProperty(kAlign, static_cast<int>(align));
  // A control that neither was nor is aligned moves no sibling.
  if (!wasAligned && align == TAlign::alNone) return;
  QWidget* container = control->parentWidget();
  if (!container || control->isWindow()) return;
  TAlignWatcher* watcher = TAlignWatcher::For(container);
  watcher->Watch(control);
  watcher->Align();
}

TAlign GetAlign(const QWidget* control) {
  if (!control) return TAlign::alNone;
  // A look-up by name first walks every declared property of the class and its bases: a
  // control that holds no alignment is told by its own few names.
  if (!control->dynamicPropertyNames().contains(kAlign)) return TAlign::alNone;
  return static_cast<TAlign>(control->property(kAlign).toInt());
}

void SetAnchors(QWidget* control, unsigned anchors) {
  if (!control) return;
  control->setProperty(kAnchors, anchors);
  control->setProperty(kAnchorRect, control->geometry());
  QWidget* container = control->parentWidget();
  if (!container || control->isWindow()) return;
  control->setProperty(kAnchorParent, container->size());
  // Called only to make sure the watcher exists: it is what hears the container's resizes.
  TAlignWatcher::For(container);
}

unsigned GetAnchors(const QWidget* control) {
  if (!control) return DefaultAnchors;
  const QVariant value = control->property(kAnchors);
  return value.isValid() ? value.toUInt() : DefaultAnchors;
}

void SetAlignInsets(QWidget* container, int inset) {
  if (!container) return;
  container->setProperty(kInsets, inset);
  AlignControls(container);
}

void AlignControls(QWidget* container) {
  if (container) TAlignWatcher::For(container)->Align();
}

// --- Posted messages ---------------------------------------------------------------------

QEvent::Type TMessageEvent::EventType() {
  // Registered on the first call and kept, so every TMessageEvent has the same type number, which
  // Qt gives out at run time.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostMessageTo(QObject* target, uint32_t message, intptr_t wParam, intptr_t lParam) {
  if (!target) return;
  // Qt drops events still queued for an object when it is destroyed.
  QCoreApplication::postEvent(target, new TMessageEvent(message, wParam, lParam));
}

void PostCall(QObject* target, std::function<void()> call) {
  if (!target || !call) return;
  // Queued even when the caller is already on the target's thread; the default connection would
  // run the call at once there.
  QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

namespace {

// Holds an edit's change handler as a child of the edit; made, and wired to the text-change
// signal, on the first handler set.
class TChangeSlot : public QObject {
 public:
  explicit TChangeSlot(QWidget* control) : QObject(control) {
    setObjectName(QStringLiteral("qlChangeSlot"));
    const auto run = [this, control] {
      // A copy: the handler may set another (or its own) while it runs.
      const TNotifyEvent handler = Handler;
      if (handler) handler(control);
    };
    // For any other widget no signal is wired, so a handler set on it is kept but not run from
    // here.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
      QObject::connect(edit, &QLineEdit::textChanged, this, run);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
      QObject::connect(memo, &QPlainTextEdit::textChanged, this, run);
  }
  TNotifyEvent Handler;
};

// Only direct children are searched, so the slot of an edit nested inside the control is not taken
// for its own.
TChangeSlot* ChangeSlotOf(const QWidget* control) {
  if (!control) return nullptr;
  // No meta-object of its own: found by its name, then its type.
  return dynamic_cast<TChangeSlot*>(
      control->findChild<QObject*>(QStringLiteral("qlChangeSlot"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void SetChangeHandler(QWidget* control, TNotifyEvent handler) {
  if (!control) return;
  TChangeSlot* slot = ChangeSlotOf(control);
  if (!slot) {
    // Clearing a handler that was never set makes no slot; clearing one that was keeps the slot
    // and its connection, with nothing to run.
    if (!handler) return;
    slot = new TChangeSlot(control);
  }
  slot->Handler = std::move(handler);
}

TNotifyEvent GetChangeHandler(const QWidget* control) {
  const TChangeSlot* slot = ChangeSlotOf(control);
  // A copy is returned, so a caller can hold it while another handler is set and put it back
  // later.
  return slot ? slot->Handler : TNotifyEvent();
}

void GuardedHandler(const std::string& context, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) { LogError("Exception in " + context + ":" + error.what()); } catch (...) {
    LogError("Exception in " + context + ":unknown");
  }
}

std::string ControlName(const QObject* control) {
  return control ? plat::FromQString(control->objectName()) : std::string();
}

// --- Forms and menus ---------------------------------------------------------------------

bool SetEnclosingModalResult(QWidget* control, int result) {
  // The search starts at the parent, so a control that is itself a form is passed over.
  for (QWidget* widget = control ? control->parentWidget() : nullptr; widget; widget = widget->parentWidget()) {
    // Asked before QDialog, so a dialog that takes modal results itself gets SetModalResult and
    // not done().
    if (auto* form = dynamic_cast<IModalResultForm*>(widget)) {
      form->SetModalResult(result);
      return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
      dialog->done(result);
      return true;
    }
  }
  return false;
}

void RunPopupMenu(const TPopupMenuRunner& runner, QMenu* menu, QPoint globalPosition) {
  if (!menu) return;
  if (runner)
    runner(menu, globalPosition);
  else
    menu->exec(globalPosition);
}
