#pragma once
// What the tests that drive the whole program do as a reader would: a mouse click on a
// control, a menu item by its text, the Return key, and a look at the PDF files it prints.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <string>

#include "support/test_support.h"

namespace quilltest {

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A left click as the reader's mouse gives it, in the middle of the control or at a point.
inline void Click(QWidget* widget, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}
inline void Click(QWidget* widget) { Click(widget, QPointF(widget->width() / 2.0, widget->height() / 2.0)); }

// The reader's mouse moved onto a point of the control, no button held.
inline void Point(QWidget* widget, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

// A key pressed and let go in the control, with the modifiers held and the text it types.
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// Return pressed and let go in the control.
inline void PressReturn(QWidget* widget) { PressKey(widget, Qt::Key_Return); }

// Letters typed one key at a time (A to Z, a to z and blanks).
inline void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const int key = c == ' ' ? Qt::Key_Space : Qt::Key_A + (c.toUpper().unicode() - 'A');
    PressKey(widget, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
  }
}

// The menu item with that text (accelerator marks and all), in any menu of the program.
inline QAction* MenuItem(const QString& text) {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* menu = qobject_cast<QMenu*>(widget))
      for (QAction* item : menu->actions())
        if (item->text() == text) return item;
  return nullptr;
}

// The text of a PDF file as pdftotext lays it out, and its number of pages (pdfinfo).
inline std::string PdfText(const std::string& pdf) { return RunCommand("pdftotext -layout '" + pdf + "' -"); }
inline int PdfPages(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The system's Python, which has the Debian packages scripts/setup installs (html5lib).
inline std::string Python() {
  return RunCommand("test -x /usr/bin/python3 && echo yes").find("yes") == 0 ? "/usr/bin/python3" : "python3";
}

}  // namespace quilltest
