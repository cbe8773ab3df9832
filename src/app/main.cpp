#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/busystrip.h"
#include "core/logging.h"
#include "core/programstart.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  TProgramWiring wiring;

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToCp1252(argv[i]));
  InitProgramPaths();
  StartLogging(args);

  BeginBusy("Programm wird initialisiert...", false);
  // The settings object and the main window are built here once they exist.
  EndBusy();

  const char* notice = "The reader window is not built yet.";
  LogInfo(notice);
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    std::fprintf(stderr, "%s\n", notice);
  else
    QMessageBox::information(nullptr, "Quillarium", notice);

  CloseLogFiles();
  return LogExitCode();
}
