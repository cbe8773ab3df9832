#include "platform/text_qt.h"

#include "platform/text.h"

#include <QCollator>
#include <QList>
#include <QLocale>

namespace plat {

QString ToQString(std::string_view text1252) {
  QString out;
  out.reserve(static_cast<qsizetype>(text1252.size()));
  for (unsigned char c : text1252) out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(c))));
  return out;
}

std::string FromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (char32_t cp : text.toUcs4()) {
    int c = UnicodeToCp1252(cp);
    out += c < 0 ? '?' : static_cast<char>(c);
  }
  return out;
}

int LocaleCompareText(std::string_view a, std::string_view b) {
  // One collator per thread: making one opens the language's tables.
  thread_local const QCollator collator = [] {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::German, QLocale::Germany);
    QCollator made(locale);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator.compare(ToQString(a), ToQString(b));
}

}  // namespace plat
