// Layout files: the loader and the build walk with the stand-in main window, which makes
// every window, control and pane a layout names, offscreen, and then shows the main window
// as the reader does. The input is a layout's readable source form; input that is no such
// form is written as the layout file's bytes, so the parser of the stream is reached too.
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "fuzz_files.h"
#include "layoutshot/standinmain.h"
#include "publisher/qlxsource.h"
#include "layout/layoutloader.h"

namespace {

class TRecordingHalt : public ILayoutHalt {
 public:
  void ShowErrorAndHalt(const std::string&) override { ++halts; }
  int halts = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  LogWarningEnabled = false;
  LogErrorEnabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;  // the demo's layout is 16 kB
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  try {
    const HBArray stream = publisher::QLXFromSource(input, vocLayout);
    bytes.assign(stream.begin(), stream.end());
  } catch (const std::invalid_argument&) {
    bytes = input;
  }
  const std::string folder = fuzzfiles::Folder("layout");
  std::ofstream(folder + "t.qll", std::ios::binary | std::ios::trunc) << bytes;

  TTools tools;
  tools.FProgramDir = folder;
  TRecordingHalt halt;
  {
    TStandInMainWindow main(&tools);
    main.Work = QRect(0, 0, 800, 600);
    TFQLLLayout form({&tools, &main, &halt, folder});
    form.Timer1->stop();
    form.FLayoutFileName = "t.qll";
    if (form.LoadLayout() && halt.halts == 0) main.FirstShow();
    QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  return 0;
}
