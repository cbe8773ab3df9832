#pragma once
// Layouts built with the real walk and factory on the stand-in main window: a layout
// written from its source form, built, and its controls found by name; log lines caught.

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <string>

#include "core/logging.h"
#include "core/settings.h"
#include "layout_fixture.h"
#include "layoutshot/standinmain.h"
#include "support/log_capture.h"

namespace layouttest {

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.FProgramDir = plat::FromNativePath(Program());
    LayoutImageDir.clear();
    InitLogFiles(quilltest::TestFolder() + "layout.log", false);
  }
  void TearDown() override {
    main.reset();
    ResetLogStateForTests();
    LayoutImageDir.clear();
  }

  // Builds the layout source; false when the loader reported a failure.
  bool Build(const std::string& source, ILayoutPaneFactory* panes = nullptr) {
    main = std::make_unique<TStandInMainWindow>(&tools, panes);
    main->Work = work;
    WriteLayout("t.qll", source);
    TFQLLLayout form({&tools, main.get(), &halt, ""});
    form.Timer1->stop();
    form.FLayoutFileName = "t.qll";
    const bool ok = form.LoadLayout();
    QCoreApplication::processEvents();
    return ok && halt.messages.empty();
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    if (!main || !main->Main) return nullptr;
    return main->Main->findChild<T*>(QString::fromLatin1(name));
  }

  // Log lines that contain the text.
  int Logged(const std::string& text) const {
    int count = 0;
    for (const std::string& line : log.Lines())
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  TTools tools;
  QRect work{0, 0, 800, 600};
  TRecordingHalt halt;
  quilltest::LogCapture log;
  std::unique_ptr<TStandInMainWindow> main;
};

}  // namespace layouttest
