#include "platform/text_qt.h"

#include "platform/text.h"

#include <QList>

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

}  // namespace plat
