/*
 * Keeps widgets from reading text as markup: what Qt would take for rich text is escaped and
 * wrapped in a paragraph, and tool tips are first cut to a limited size.
 */
#include "platform/widgettext_qt.h"

#include <QStringList>
#include <QTextDocument>

namespace plat {

QString PlainWidgetText(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Blanks and empty lines stay as they are; long lines still wrap.
  QString html = text.toHtmlEscaped();
  // Must follow the escaping, or the break tags would be escaped as well.
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + html + QStringLiteral("</p>");
}

QString PlainToolTip(const QString& text) {
  QStringList lines;
  bool cut = false;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    QString rest = line;
    if (rest.endsWith(QLatin1Char('\r'))) rest.chop(1);
    // Runs at least once, so an empty line keeps its place.
    do {
      if (lines.size() == kToolTipLines) {
        cut = true;
        break;
      }
      lines << rest.left(kToolTipLineLength);
      rest.remove(0, kToolTipLineLength);
    } while (!rest.isEmpty());
    if (cut) break;
  }
  if (cut) lines.back() += QStringLiteral("...");
  return PlainWidgetText(lines.join(QLatin1Char('\n')));
}

}  // namespace plat
