#pragma once
// What a widget that takes a text as markup when it looks like markup (a tool tip, a label,
// a message box) shows of it: the text itself, or the letters its markup leaves.

#include <QString>
#include <QTextDocument>

namespace quilltest {

inline QString ShownText(const QString& text, Qt::TextFormat format = Qt::AutoText) {
  if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) return text;
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

}  // namespace quilltest
