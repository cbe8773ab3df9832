// The program as it starts from main: the start-up wiring, the layout's real panes and the
// demonstration publication, offscreen. Its screenshot is the README's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "panes/contentslayout.h"
#include "platform/environment.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

TEST(Program, OpensTheDemoWithItsContentsAndFirstPage) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  QImage shot;
  int contentsRows = 0;
  std::string shownUrl;
  context.FirstPainted = [&](TFQLV1Main& main) {
    auto* contents = dynamic_cast<TLayoutContentsPane*>(main.ContentsPane());
    auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
    Settle([&] { return contents && browser && !browser->GetURL().empty(); }, 3000);
    QApplication::processEvents();
    if (contents && contents->Tree()->FRoot) contentsRows = static_cast<int>(contents->Tree()->FRoot->FChildren.size());
    if (browser) shownUrl = browser->GetURL();
    shot = main.grab().toImage();
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_FALSE(shot.isNull());
  shot.save(quilltest::ScreenshotDir() + "/program-mainwindow-demo.png");
  // The contents shows the demo's chapters, and the first page is open in the browser.
  EXPECT_GT(contentsRows, 0);
  EXPECT_FALSE(shownUrl.empty());
}

}  // namespace

namespace {

// A batch walk runs without a reader: the program walks every page and ends by itself.
TEST(Program, TestAllSitesWalksThePagesAndEnds) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({"testallsites"});
  TStartContext& context = wiring.Start();
  std::string lastUrl;
  const auto gone = context.MainWindowGone;
  TFQLV1Main* window = nullptr;
  const auto made = context.MainWindowMade;
  context.MainWindowMade = [&](TFQLV1Main& main) {
    window = &main;
    made(main);
  };
  context.MainWindowGone = [&] {
    if (auto* browser = dynamic_cast<TQLBrowser*>(window->FindBrowserTarget(""))) lastUrl = browser->GetURL();
    gone();
  };
  const int code = RunQuillarium(context);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  EXPECT_EQ(code, 0);
  // The walk ends on the default document again.
  EXPECT_EQ(lastUrl, "mainbook/willkommen.qlx");
}

}  // namespace
