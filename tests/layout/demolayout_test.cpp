// The demo's default layout: it reads through the loader as the publication writer writes
// it, its variable file sets its colours, and every picture it names is a strip that the
// build composes from the icon theme.
#include <gtest/gtest.h>

#include "panes/contentslayout.h"

#include <fstream>
#include <set>
#include <sstream>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include "core/language.h"
#include "core/settings.h"

#include "browser/browser.h"
#include "layout_fixture.h"
#include "layoutshot/standinmain.h"
#include "output/printdialog.h"
#include "output/previewpane.h"
#include "output/printcommands.h"
#include "panes/panefactory.h"
#include "panes/standinpanes.h"
#include "publisher/demo.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "layout/actiontable.h"
#include "layout/panewiring.h"
#include "layout/shortcuts.h"
#include "ui/searchedit.h"

namespace layouttest {
namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(QUILL_DEMO_SOURCE) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every picture attribute of the tree, as the walk would read it.
class PictureNames : public ILayoutMainWindow {
 public:
  std::set<std::string> names;
  std::set<std::string> commands, shortcuts;
  int elements = 0;
  bool MainWindowExists() const override { return false; }
  void BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) override {
    for (const tQLXDomNode* node : const_cast<tQLXDomNode&>(root).Flatten()) {
      if (node->Kind != nkElement || node == &root) continue;
      ++elements;
      if (node->Code == QLL_VAR) load.HandleVar(node->Attrs);
      for (uint16_t code : {QLLA_IMAGE, QLLA_FIRST, QLLA_PREV, QLLA_NEXT, QLLA_LAST, QLLA_BACKGROUND, QLLA_MINIMIZE,
                            QLLA_MAXIMIZE, QLLA_CLOSE}) {
        if (std::string name = load.GetLayoutAttribute(node->Attrs, code); !name.empty()) names.insert(name);
      }
      // The program's icon lies in the layout's picture folder too.
      if (std::string icon = load.GetLayoutAttribute(node->Attrs, QLLA_ICON); !icon.empty())
        names.insert(icon.substr(icon.find_last_of("/\\") + 1));
      if (std::string click = load.GetLayoutAttribute(node->Attrs, QLLA_CLICK); !click.empty()) commands.insert(click);
      if (std::string keys = load.GetLayoutAttribute(node->Attrs, QLLA_SHORTCUT); !keys.empty()) shortcuts.insert(keys);
    }
  }
};

TEST(DemoLayout, LoadsWithItsVariablesAndNamesOnlyComposedPictures) {
  publisher::TPublicationSource source;
  std::string error;
  ASSERT_TRUE(publisher::LoadPublicationSource(QUILL_DEMO_SOURCE, source, &error)) << error;
  int written = 0;
  for (const auto& file : source.model.programFiles) {
    quilltest::WriteFile(Program() + file.name, std::string(file.content.begin(), file.content.end()));
    ++written;
  }
  // lesepult.qll and .cfg, standard.qll and .cfg, the stylesheets qls/overview.qls,
  // qls/textansicht.qls and qls/postkarte.qls, and the language files de.lll and en.lll
  EXPECT_EQ(written, 9);

  TTools tools;
  tools.FProgramDir = plat::FromNativePath(Program());
  PictureNames walk;
  TRecordingHalt halt;
  TFQLLLayout form({&tools, &walk, &halt, ""});
  form.FLayoutFileName = "standard.qll";
  ASSERT_TRUE(form.LoadLayout());
  EXPECT_TRUE(halt.messages.empty());
  EXPECT_GT(walk.elements, 50);
  EXPECT_EQ(tools.FLayoutVariables.Values("frames"), "5");
  EXPECT_EQ(tools.FLayoutVariables.Values("font"), "Liberation Sans");

  // The reading desk: its own variables, the same composed pictures, and every text from
  // both language files.
  TTools desk;
  desk.FProgramDir = tools.FProgramDir;
  PictureNames deskWalk;
  TFQLLLayout deskForm({&desk, &deskWalk, &halt, ""});
  deskForm.FLayoutFileName = "lesepult.qll";
  ASSERT_TRUE(deskForm.LoadLayout());
  EXPECT_TRUE(halt.messages.empty());
  EXPECT_EQ(desk.FLayoutVariables.Values("accent"), "#2E86C1");
  walk.names.insert(deskWalk.names.begin(), deskWalk.names.end());
  walk.commands.insert(deskWalk.commands.begin(), deskWalk.commands.end());
  walk.shortcuts.insert(deskWalk.shortcuts.begin(), deskWalk.shortcuts.end());
  const std::string deskSource = ReadSource("lesepult.qllsrc");
  for (const char* code : {"de", "en"}) {
    TQLLanguage texts(Program() + code + ".lll", false, "", "QL");
    for (size_t at = deskSource.find("\"#"); at != std::string::npos; at = deskSource.find("\"#", at + 1)) {
      const size_t end = deskSource.find_first_of("\"^", at + 2);
      const std::string key = deskSource.substr(at + 2, end - at - 2);
      if (key.size() == 6 && key.find_first_not_of("0123456789ABCDEF") == std::string::npos) continue;  // a colour
      EXPECT_NE(texts.GetText(key, ""), "") << code << ".lll has no " << key;
    }
  }

  std::set<std::string> composed;
  for (const char* file : {"layout-icons.txt", "titlebar-icons.txt"}) {
    std::istringstream recipe(ReadSource(file));
    for (std::string line; std::getline(recipe, line);) {
      if (line.empty() || line[0] == '#') continue;
      const std::string name = line.substr(0, line.find(' '));
      // The buttons over pictures (imgsave.gif ...) are the browser's, not the layout's.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0) continue;
      composed.insert(name);
    }
  }
  for (const std::string& name : walk.names) EXPECT_TRUE(composed.count(name)) << name << " is not composed";
  EXPECT_EQ(walk.names.size(), composed.size());  // and no strip goes unused

  // Every command names an action word, every shortcut a key.
  EXPECT_GT(walk.commands.size(), 10u);
  for (const std::string& command : walk.commands) EXPECT_GE(ResolveLayoutAction(command).Index, 0) << command;
  for (const std::string& keys : walk.shortcuts) EXPECT_NE(ParseShortcutText(keys), 0) << keys;
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

TEST(DemoLayout, BuildsItsWindowsWithoutAFaultyElement) {
  publisher::TPublicationSource source;
  std::string error;
  ASSERT_TRUE(publisher::LoadPublicationSource(QUILL_DEMO_SOURCE, source, &error)) << error;
  for (const auto& file : source.model.programFiles)
    quilltest::WriteFile(Program() + file.name, std::string(file.content.begin(), file.content.end()));
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(Program());
  InitLogFiles(quilltest::TestFolder() + "demo.log", false);
  quilltest::LogCapture log;
  TPaneFactory panes(nullptr, &tools);
  TPrintPaneFactory print(&panes, &tools, nullptr);
  TStandInMainWindow main(&tools, &print);
  TRecordingHalt halt;
  TFQLLLayout form({&tools, &main, &halt, ""});
  form.Timer1->stop();
  form.FLayoutFileName = "standard.qll";
  ASSERT_TRUE(form.LoadLayout());
  QCoreApplication::processEvents();
  ResetLogStateForTests();
  EXPECT_TRUE(halt.messages.empty());
  EXPECT_TRUE(main.Messages.empty()) << (main.Messages.empty() ? std::string() : main.Messages.front());  // no duplicate names
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("Exception in"), std::string::npos) << line;
  ASSERT_NE(main.Main, nullptr);
  // Every element has its own control: the print and preview windows' too.
  EXPECT_TRUE(main.Controls.Placeholders.empty()) << main.Controls.Placeholders.size();
  EXPECT_NE(dynamic_cast<TFPrintPreviewWindow*>(main.FPrintPreviewWindow), nullptr);
  EXPECT_NE(main.Main->findChild<QWidget*>("keylist"), nullptr);
  EXPECT_FALSE(main.Controls.FShortcuts.Empty());
  // A restart returns to the window's place and size.
  EXPECT_EQ(tools.FOptions.Values("SAVEWINDOWPOS"), "1");
  main.FirstShow();
  // The contents, the browser and the search box are real controls, wired.
  auto* contents = dynamic_cast<TLayoutContentsPane*>(main.Controls.Panes.FContentsPane.data());
  ASSERT_NE(contents, nullptr);
  ASSERT_EQ(contents->Bars().size(), 1u);
  EXPECT_EQ(contents->Bars()[0]->objectName(), "tocbar");
  ASSERT_FALSE(main.Controls.FBrowserTargets.empty());
  EXPECT_EQ(main.Controls.FBrowserTargets[0].first, "screen");
  EXPECT_NE(dynamic_cast<TQLBrowser*>(main.Controls.FBrowserTargets[0].second.data()), nullptr);
  // The search box runs its search with Return.
  auto* box = main.Main->findChild<TSEdit*>("SEARCH_VOLLTEXT");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(static_cast<bool>(box->OnDefault));
  const QString dir = quilltest::ScreenshotDir();
  EXPECT_TRUE(main.Main->grab().save(dir + "/layout-demo-main.png"));
  // The search sheet: the search box over the hit bar and the results.
  QWidget* searchSheet = main.Main->findChild<QWidget*>("s_search");
  ASSERT_NE(searchSheet, nullptr);
  ActivatePageOf(searchSheet, false, main.Main.get());
  EXPECT_TRUE(IsOnActivePage(searchSheet));
  EXPECT_TRUE(main.Main->grab().save(dir + "/layout-demo-search.png"));
  LayoutImageDir.clear();
}

}  // namespace
}  // namespace layouttest
