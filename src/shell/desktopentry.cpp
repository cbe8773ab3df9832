// The program's menu entry.

#include "shell/desktopentry.h"

#include <QFile>
#include <vector>

#include "core/logging.h"
#include "platform/desktop.h"
#include "platform/files.h"

// Reads the icon from the program's resources and passes it with the program's path to
// plat::InstallMenuEntry. If the icon cannot be opened, the entry is still attempted with empty
// image data.
void InstallProgramMenuEntry(const std::string& programNative) {
  QFile icon(QStringLiteral(":/quillarium/quillarium.png"));
  std::vector<uint8_t> png;
  if (icon.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = icon.readAll();
    png.assign(bytes.begin(), bytes.end());
  }
  std::string error;
  if (!plat::InstallMenuEntry(programNative, png, 48, &error))
    LogWarning("Menu entry not written: " + plat::FromNativePath(error));
}
