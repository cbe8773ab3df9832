#include <QApplication>
#include <string>
#include <vector>

#include "app/displaycheck.h"
#include "app/wiring.h"
#include "platform/system.h"
#include "platform/text.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  plat::PrefaultHeap(kStartHeapBytes);
  // Qt tries GStreamer first, which reads no AVI without its "good" plug-ins; FFmpeg's
  // backend plays the films books hold. A backend the reader chose stays.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  const QtMessageHandler former = BeginDisplayCheck();
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  EndDisplayCheck(former);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToCp1252(argv[i]));
  TProgramWiring wiring(std::move(args));
  return RunQuillarium(wiring.Start());
}
