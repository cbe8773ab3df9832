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

#include "browser/browser.h"
#include "core/settings.h"
#include "layoutshot/standinmain.h"
#include "library/bookset/bookset.h"
#include "panes/panefactory.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_qt.h"

namespace {

// The window is shown, aligned and given one round of events before grab() renders it, so the
// picture holds the finished layout. A picture that cannot be written is marked on stdout and
// returned as false, and the run goes on.
bool Save(QWidget* window, const QString& file) {
  window->show();
  AlignControls(window);
  QApplication::processEvents();
  const bool saved = window->grab().save(file, "PNG");
  std::printf("%s %dx%d%s\n", qPrintable(file), window->width(), window->height(), saved ? "" : " (not saved)");
  window->hide();
  return saved;
}

// A browser's default document "folder/file" lies in the book folder/folder of the program
// folder; the browsers show theirs so the pictures hold pages, not empty frames.
void ShowDefaultDocuments(TStandInMainWindow& main, TBookSet& books, const std::string& nativeDir,
                          const std::string& programDir) {
  for (const auto& [target, widget] : main.Controls.FBrowserTargets) {
    // A null widget and a widget of another type both fail the cast and are skipped.
    auto* browser = dynamic_cast<TQLBrowser*>(widget.data());
    if (!browser) continue;
    const std::string url = browser->FDefaultUrl;
    const size_t slash = url.find('/');
    // "demo/start.xml" splits into the folder "demo" and the document "start.xml"; "start.xml" and
    // "/start.xml" name no folder and are skipped.
    if (slash == std::string::npos || slash == 0) continue;
    const std::string folder = url.substr(0, slash);
    const std::string key = folder + "/" + folder;
    if (!plat::FileExists(nativeDir + folder + "/" + folder + ".cfg")) continue;
    // programDir and nativeDir are two spellings of one folder: the native one serves the file
    // check above, the other the book set. The book must be added under key before the browser
    // navigates to that key.
    books.AddBook(programDir + folder + "\\" + folder, key);
    browser->Navigate(key, url.substr(slash + 1));
  }
  // Handling an event can post further ones, so several rounds run before the pictures are taken.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

}  // namespace

// Exit status 2 means a wrong argument count, 1 a layout without a main window or a picture that
// was not saved, 0 success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quillarium-layoutshot PROGRAMDIR LAYOUT OUTDIR\n");
    return 2;
  }
  // QApplication picks its platform when it is constructed, so this has to come first. A value
  // already in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The closing slash matters: ShowDefaultDocuments appends folder names directly to this path.
  QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
  plat::SetProgramFolder(folder.toStdString());
  // The objects below hold pointers to those declared above them. Locals are destroyed in reverse
  // order, so keep this order.
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(folder.toStdString());
  TBookSet books(tools.FProgramDir);
  TPaneFactory panes(&books, &tools);
  TStandInMainWindow main(&tools, &panes);
  TLayoutHaltProcess halt;
  TFQLLLayout form({&tools, &main, &halt, ""});
  // The layout is loaded by the direct call below, so the form's timer is stopped before any
  // events are processed.
  form.Timer1->stop();
  form.FLayoutFileName = argv[2];
  if (!form.LoadLayout() || !main.Main) {
    std::fprintf(stderr, "the layout built no main window\n");
    return 1;
  }
  for (const std::string& message : main.Messages) std::fprintf(stderr, "box: %s\n", message.c_str());
  const QString out = QString::fromLocal8Bit(argv[3]);
  QDir().mkpath(out);
  // Wires the panes and fires the show events, so it runs before the browsers are sent to their
  // documents.
  main.FirstShow();
  ShowDefaultDocuments(main, books, folder.toStdString(), tools.FProgramDir);
  // In the loops below Save stands to the left of &&, so one failed picture does not keep the
  // later windows from being saved.
  bool ok = Save(main.Main.get(), out + "/mainwindow.png");
  for (const auto& [name, window] : main.FPopupWindows)
    ok = Save(window, out + "/popup-" + (name.empty() ? QString("unnamed") : plat::ToQString(name)) + ".png") && ok;
  const std::pair<const char*, QWidget*> further[] = {{"notewindow", main.FNoteWindow},
                                                      {"printpreviewwindow", main.FPrintPreviewWindow},
                                                      {"printwindow", main.FPrintWindow},
                                                      {"idxselectwindow", main.FIndexSelectWindow}};
  // A window that the layout did not ask for is still null here and gets no picture.
  for (const auto& [name, window] : further)
    if (window) ok = Save(window, out + "/" + name + ".png") && ok;
  return ok ? 0 : 1;
}
