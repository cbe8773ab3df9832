#pragma once
// The status bar's automatic hints: the hint of the control under the pointer shows in the
// bar, and the bar is cleared when the pointer moves on to a control without one.

#include <QObject>
#include <QString>
#include <functional>

class QStatusBar;
class QWidget;

// The hint a control shows: its own tool tip as plain text on one line, or that of the
// nearest control around it in its window; empty when none has one.
QString ControlHint(const QWidget* control);

class TStatusHints : public QObject {
 public:
  // Lives as long as the bar; watches the pointer over every window of the program.
  explicit TStatusHints(QStatusBar* bar);

  // The hint shown last (empty: none).
  const QString& Hint() const { return hint_; }
  // The pointer is now over the control (null: over none of the program's).
  void PointerOver(const QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QStatusBar* bar_;
  QString hint_;
};
