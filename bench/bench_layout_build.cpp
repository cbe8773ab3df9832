// The build walk of a layout with many sibling controls: buttons with names, captions and
// commands in one panel of the main window, built by the real walk and control factory
// on the stand-in main window. 20,000 controls, and twice and four times that, show how
// the build grows with the number of controls.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "layoutshot/standinmain.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "publisher/qlxsource.h"
#include "layout/layoutloader.h"

namespace {

constexpr int kControls = 20000;

class THaltRecorder : public ILayoutHalt {
 public:
  std::string message;
  void ShowErrorAndHalt(const std::string& text) override { message = text; }
};

// Every button named, half of them with a command and its parameters, one row of 40 per
// line break.
std::string LayoutSource(int controls) {
  std::string source = R"(<MAINWINDOW WIDTH="800" HEIGHT="600"><PANEL NAME="leiste" WIDTH="800">)";
  for (int i = 0; i < controls; ++i) {
    source += "<BUTTON NAME=\"knopf" + std::to_string(i) + "\" CAPTION=\"Knopf " + std::to_string(i) +
              "\" WIDTH=\"20\" HEIGHT=\"20\"";
    if (i % 2 == 0) source += " CLICK=\"func_print(PRT_PAGE|TARGET:main|N:" + std::to_string(i) + ")\"";
    source += "/>";
    if (i % 40 == 39) source += "<BR/>";
  }
  source += "</PANEL></MAINWINDOW>";
  return source;
}

void BM_LayoutBuild(benchmark::State& state) {
  const int controls = static_cast<int>(state.range(0));
  QTemporaryDir folder;
  const std::string program = folder.path().toStdString() + "/";
  plat::SetProgramFolder(program);
  const HBArray bytes = publisher::QLXFromSource(LayoutSource(controls), vocLayout);
  {
    FILE* file = std::fopen((program + "viele.qll").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(program);
  for (auto _ : state) {
    auto main = std::make_unique<TStandInMainWindow>(&tools);
    THaltRecorder halt;
    TFQLLLayout form({&tools, main.get(), &halt, ""});
    form.Timer1->stop();
    form.FLayoutFileName = "viele.qll";
    if (!form.LoadLayout() || !halt.message.empty()) {
      state.SkipWithError(("layout not built: " + halt.message).c_str());
      break;
    }
    state.PauseTiming();
    main.reset();
    state.ResumeTiming();
  }
  state.counters["controls"] = controls;
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // QUILL_LAYOUT_CONTROLS sets another base size (a smaller one for a quadratic build).
  int controls = kControls;
  if (const QByteArray size = qgetenv("QUILL_LAYOUT_CONTROLS"); !size.isEmpty() && size.toInt() > 0)
    controls = size.toInt();
  benchmark::RegisterBenchmark("BM_LayoutBuild", BM_LayoutBuild)
      ->Arg(controls)
      ->Arg(2 * controls)
      ->Arg(4 * controls)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
