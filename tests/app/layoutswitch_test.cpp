// The program switching its layout and language while it runs, on the demonstration
// publication: the page shown and its scroll position come back in the new layout, and a
// layout that cannot be loaded leaves the running one in place with a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "platform/environment.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;
using quilltest::EndsWith;
using quilltest::MenuItem;

struct TShown {
  std::string url;
  QPoint scroll;
  QString firstTab;
  bool contentsRight = false;
  QImage shot;
};

TEST(LayoutSwitch, LayoutAndLanguageKeepThePageAndItsScrollPosition) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  TStartContext& context = wiring.Start();
  std::vector<std::string> messages;
  context.DebugWindow.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
  std::vector<TShown> states;
  std::string failedLayoutFile, failedState;
  bool sameBrowserAfterFailure = false, visibleAfterFailure = false;
  QPoint wanted;
  std::function<void(TFQLV1Main&)> steps = [&](TFQLV1Main& main) {
    TTools* tools = main.Tools();
    const auto browser = [&] { return dynamic_cast<TQLBrowser*>(main.FindBrowserTarget("")); };
    const auto urlEnds = [&](const std::string& end) {
      return Settle([&] { return browser() && EndsWith(browser()->GetURL(), end); }, 5000);
    };
    // The state of the window once a switch is over and the page is back where it was.
    const auto record = [&](const char* name) {
      Settle([&] {
        return tools->FLayoutSwitchState.empty() && main.isVisible() && browser() &&
               EndsWith(browser()->GetURL(), "felder.qlx") && browser()->GetScrollPosition() == wanted;
      }, 8000);
      QApplication::processEvents();
      TShown shown;
      if (TQLBrowser* view = browser()) {
        shown.url = view->GetURL();
        shown.scroll = view->GetScrollPosition();
        if (auto* contents = qobject_cast<QWidget*>(main.ContentsPane()))
          shown.contentsRight = contents->mapTo(&main, QPoint(0, 0)).x() > view->mapTo(&main, QPoint(0, 0)).x();
      }
      if (auto* tabs = main.findChild<QTabWidget*>("tabs"); tabs && tabs->count()) shown.firstTab = tabs->tabText(0);
      shown.shot = main.grab().toImage();
      shown.shot.save(quilltest::ScreenshotDir() + "/layoutswitch-" + name + ".png");
      states.push_back(shown);
    };
    if (!urlEnds("willkommen.qlx")) { main.close(); return; }
    // A long page, scrolled down.
    main.LinkClicked(&main, "mainbook/felder.qlx", "", "");
    main.ExecutePendingLink();
    if (!urlEnds("felder.qlx")) { main.close(); return; }
    browser()->ScrollTo(nullptr, 0, 900);
    Settle([&] { return browser()->GetScrollPosition().y() > 0; });
    wanted = browser()->GetScrollPosition();
    record("1-standard");

    // The reading desk in English, from the standard layout's menu.
    QAction* english = MenuItem("Lesepult auf &Englisch");
    if (!english) { main.close(); return; }
    english->trigger();
    record("2-lesepult-english");

    // Back to the standard layout in German, from the reading desk's menu.
    QAction* german = MenuItem("Standard layout in &German");
    if (!german) { main.close(); return; }
    german->trigger();
    record("3-standard-german");

    // A file that is no layout: the running layout stays, and the reader is told.
    QPointer<TQLBrowser> before = browser();
    tools->FLayoutFile = "Quillarium.cfg";
    main.PostMessage(WM_MAIN_LAYOUTSWITCH, LayoutSwitchWParam, LayoutSwitchLParam);
    Settle([&] { return !messages.empty(); }, 5000);
    failedLayoutFile = tools->FLayoutFile;
    failedState = tools->FLayoutSwitchState;
    sameBrowserAfterFailure = before && before == browser() && EndsWith(before->GetURL(), "felder.qlx");
    visibleAfterFailure = main.isVisible();
    main.close();
  };
  // From the main loop, as a reader's click would come: timers do not fire inside the
  // handler of the timer that reports the first paint.
  context.FirstPainted = [&](TFQLV1Main& main) {
    QMetaObject::invokeMethod(&main, [&] { steps(main); }, Qt::QueuedConnection);
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();

  ASSERT_EQ(states.size(), 3u);
  EXPECT_GT(wanted.y(), 0);
  for (const TShown& shown : states) {
    EXPECT_TRUE(EndsWith(shown.url, "felder.qlx")) << shown.url;
    EXPECT_EQ(shown.scroll, wanted);
  }
  // Contents left in the standard layout, right on the reading desk; the tabs speak the
  // language chosen.
  EXPECT_FALSE(states[0].contentsRight);
  EXPECT_EQ(states[0].firstTab, "Inhalt");
  EXPECT_TRUE(states[1].contentsRight);
  EXPECT_EQ(states[1].firstTab, "Contents");
  EXPECT_FALSE(states[2].contentsRight);
  EXPECT_EQ(states[2].firstTab, "Inhalt");
  // The pictures differ: another arrangement, not the same window again.
  EXPECT_NE(states[0].shot, states[1].shot);

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("der Layout-Datei \""), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Quillarium.cfg"), std::string::npos) << messages[0];
  EXPECT_EQ(failedLayoutFile, "standard.qll");
  EXPECT_EQ(failedState, "");
  EXPECT_TRUE(sameBrowserAfterFailure);
  EXPECT_TRUE(visibleAfterFailure);
}

}  // namespace
