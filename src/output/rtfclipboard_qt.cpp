// The RTF export onto the clipboard.

#include "output/rtfclipboard_qt.h"

#include <QByteArray>

#include "platform/text_qt.h"

// Builds one clipboard object that holds the same RTF bytes under three format names and the
// converted plain text; the caller owns the returned object.
std::unique_ptr<QMimeData> NewRtfMimeData(const std::string& rtf, const std::string& plain) {
  auto data = std::make_unique<QMimeData>();
  const QByteArray bytes(rtf.data(), static_cast<qsizetype>(rtf.size()));
  data->setData(RtfClipboardFormat, bytes);
  data->setData("text/rtf", bytes);
  data->setData("application/rtf", bytes);
  data->setText(plat::ToQString(plain));
  return data;
}
