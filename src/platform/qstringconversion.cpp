#include "platform/text_qt.h"

#include "platform/files.h"
#include "platform/text.h"

#include <QCollator>
#include <QList>
#include <QLocale>

namespace plat {

QString ToQString(std::string_view text1252) {
  QString out;
  out.reserve(static_cast<qsizetype>(text1252.size()));
  for (size_t i = 0; i < text1252.size(); ++i) {
    // A file name the code page cannot spell (FromNativePath) is shown as the file system
    // spells it; a byte that was no UTF-8 as the replacement character. Characters that
    // print nothing stay escaped, so no text can hide or turn what a name says.
    char32_t cp = 0;
    bool byte = false;
    if (const size_t length = PathEscapeAt(text1252, i, cp, byte)) {
      const QString shown = byte ? QString(QChar::ReplacementCharacter) : QString::fromUcs4(&cp, 1);
      if (byte || (shown.size() > 0 && QChar::category(cp) != QChar::Other_Control &&
                   QChar::category(cp) != QChar::Other_Format && QChar::category(cp) != QChar::Other_NotAssigned &&
                   QChar::category(cp) != QChar::Other_PrivateUse)) {
        out.append(shown);
        i += length - 1;
        continue;
      }
    }
    out.append(QChar(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(text1252[i])))));
  }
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
