/*
 * Loads a PDF through Qt's PDF module and joins the text of its leading pages into one UTF-8
 * string.
 */
#include "platform/pdftext.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>
#include <algorithm>

namespace plat {

std::string PdfText(const std::string& nativePath, int maxPages) {
  QPdfDocument document;
  if (document.load(QFile::decodeName(QByteArray::fromStdString(nativePath))) != QPdfDocument::Error::None) return {};
  // With maxPages of zero or less no page is read and the text stays empty.
  const int pages = std::min(document.pageCount(), maxPages);
  QString text;
  for (int page = 0; page < pages; ++page) {
    if (page > 0) text += QLatin1Char('\n');
    text += document.getAllText(page).text();
  }
  return text.toStdString();
}

}  // namespace plat
