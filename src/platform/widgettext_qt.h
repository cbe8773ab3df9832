#pragma once
// Text from books, layouts, links and other programs for the widgets that take a text as
// markup when it looks like markup (tool tips, message boxes, labels): shown as it is.

#include <QString>

namespace plat {

// The text as such a widget shows it letter for letter: unchanged when the widget takes it
// as plain text anyway, else its markup escaped inside a paragraph of its own.
QString PlainWidgetText(const QString& text);

// A tool tip of the text: at most kToolTipLines lines of at most kToolTipLineLength
// characters (a longer line is broken, what is left over is cut and ends in "..."), shown
// as plain text (PlainWidgetText).
inline constexpr int kToolTipLineLength = 100;
inline constexpr int kToolTipLines = 8;
QString PlainToolTip(const QString& text);

}  // namespace plat
