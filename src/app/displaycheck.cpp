// The start without a display.
#include "app/displaycheck.h"

#include <unistd.h>

#include <QString>
#include <cstdio>

const char* const kNoDisplayMessage =
    "Quillarium needs a graphical desktop, and no display could be opened.\n"
    "Start it from the desktop (X11 or Wayland), or set DISPLAY or WAYLAND_DISPLAY.\n";

namespace {

QtMessageHandler gFormer = nullptr;

void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (gFormer)
      gFormer(type, context, message);
    else
      std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    return;
  }
  // The only fatal message while the application object is made: its window system failed.
  std::fprintf(stderr, "%s\n%s", qPrintable(message), kNoDisplayMessage);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

QtMessageHandler BeginDisplayCheck() {
  gFormer = qInstallMessageHandler(StartMessage);
  return gFormer;
}

void EndDisplayCheck(QtMessageHandler former) {
  qInstallMessageHandler(former);
  gFormer = nullptr;
}
