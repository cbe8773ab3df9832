#include "ui/statushints.h"

#include <QApplication>
#include <QEvent>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QWidget>

QString ControlHint(const QWidget* control) {
  for (const QWidget* widget = control; widget; widget = widget->parentWidget()) {
    QString tip = widget->toolTip();
    if (!tip.isEmpty()) {
      // Tool tips of book and layout texts are kept as escaped markup; the bar shows text.
      if (Qt::mightBeRichText(tip)) tip = QTextDocumentFragment::fromHtml(tip).toPlainText();
      tip.replace(QLatin1Char('\n'), QLatin1Char(' '));
      return tip;
    }
    if (widget->isWindow()) break;
  }
  return {};
}

TStatusHints::TStatusHints(QStatusBar* bar) : QObject(bar), bar_(bar) {
  setObjectName(QStringLiteral("qlStatusHints"));
  if (qApp) qApp->installEventFilter(this);
}

void TStatusHints::PointerOver(const QWidget* control) {
  const QString hint = ControlHint(control);
  // As the platform's hint: the bar changes only when the text does, so that a message the
  // program wrote stays while the pointer crosses controls without hints.
  if (hint == hint_) return;
  hint_ = hint;
  if (hint.isEmpty())
    bar_->clearMessage();
  else
    bar_->showMessage(hint);
}

bool TStatusHints::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Enter && type != QEvent::Leave) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // Tool tips and open menus lie over the control they belong to: the hint stays.
  const Qt::WindowType kind = widget->window()->windowType();
  if (kind == Qt::ToolTip || kind == Qt::Popup) return false;
  if (type == QEvent::Enter)
    PointerOver(widget);
  else
    // The pointer left for the control around it, or for another one, whose Enter follows.
    PointerOver(widget->isWindow() ? nullptr : widget->parentWidget());
  return false;
}
