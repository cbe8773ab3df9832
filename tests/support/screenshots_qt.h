// Where test runs save their screenshots for people to look at: build/<preset>/screenshots.
#pragma once

#include <QDir>
#include <QString>

namespace quilltest {

// The folder, made when missing.
inline QString ScreenshotDir() {
  const QString dir = QStringLiteral(QUILL_SCREENSHOT_DIR);
  QDir().mkpath(dir);
  return dir;
}

}  // namespace quilltest
