// quillarium-layoutshot PROGRAMDIR LAYOUT OUTDIR
// Builds the layout file (relative to the program folder, with its variable file beside
// it) with a stand-in main window, shows the main window and every further window
// offscreen and saves each as OUTDIR/<window>.png.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "layoutshot/standinmain.h"
#include "panes/panefactory.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/text_qt.h"

namespace {

bool Save(QWidget* window, const QString& file) {
  window->show();
  AlignControls(window);
  QApplication::processEvents();
  const bool saved = window->grab().save(file, "PNG");
  std::printf("%s %dx%d%s\n", qPrintable(file), window->width(), window->height(), saved ? "" : " (not saved)");
  window->hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quillarium-layoutshot PROGRAMDIR LAYOUT OUTDIR\n");
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
  plat::SetProgramFolder(folder.toStdString());
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(folder.toStdString());
  TPaneFactory panes(nullptr, &tools);
  TStandInMainWindow main(&tools, &panes);
  TLayoutHaltProcess halt;
  TFQLLLayout form({&tools, &main, &halt, ""});
  form.Timer1->stop();
  form.FLayoutFileName = argv[2];
  if (!form.LoadLayout() || !main.Main) {
    std::fprintf(stderr, "the layout built no main window\n");
    return 1;
  }
  for (const std::string& message : main.Messages) std::fprintf(stderr, "box: %s\n", message.c_str());
  const QString out = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(out);
  main.FirstShow();
  bool ok = Save(main.Main.get(), out + "/mainwindow.png");
  for (const auto& [name, window] : main.FPopupWindows)
    ok = Save(window, out + "/popup-" + (name.empty() ? QString("unnamed") : plat::ToQString(name)) + ".png") && ok;
  const std::pair<const char*, QWidget*> further[] = {{"notewindow", main.FNoteWindow},
                                                      {"printpreviewwindow", main.FPrintPreviewWindow},
                                                      {"printwindow", main.FPrintWindow},
                                                      {"idxselectwindow", main.FIndexSelectWindow}};
  for (const auto& [name, window] : further)
    if (window) ok = Save(window, out + "/" + name + ".png") && ok;
  return ok ? 0 : 1;
}
