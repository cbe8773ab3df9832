// The split view of browsers on the demo publication: splits from percentages and from the
// strips, the grid's geometry, markers dragged, the settings and pages new browsers take,
// the default target a click or the Tab step makes, and the way back to one browser.
#include "panes/splitview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "core/settings.h"
#include "document/domnode.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/stdcontrols.h"

namespace {

constexpr const char* kBook = "mainbook/mainbook";

// The main window as the split view sees it: the targets it files, the default target, and
// links opened at once in the browser they name.
class TRecordingHost : public ISplitPaneHost {
 public:
  void AddBrowserTarget(const std::string& name, QWidget* browser) override { targets.emplace_back(name, browser); }
  void RemoveBrowserTarget(QWidget* browser) override {
    targets.erase(std::remove_if(targets.begin(), targets.end(), [&](const auto& e) { return e.second == browser; }),
                  targets.end());
  }
  std::string DefaultTarget() const override { return defaultTarget; }
  void SetDefaultTarget(const std::string& name) override { defaultTarget = name; }
  void LinkClicked(QWidget* browser, const std::string& link, const std::string& target) override {
    links.push_back(link + ";" + target);
    std::string folder, name, suffix;
    SplitDocumentUrl(link, folder, name, suffix);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (auto* shown = dynamic_cast<TQLBrowser*>(browser)) shown->Navigate(folder, name + suffix);
  }
  void SyncTocToBrowser(QWidget* browser) override { synced.push_back(browser); }

  std::vector<std::pair<std::string, QWidget*>> targets;
  std::string defaultTarget;
  std::vector<std::string> links;
  std::vector<QWidget*> synced;
};

class SplitViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    const std::string root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", kBook));
    tools.ApplyOptionDefaults();
    window.resize(615, 415);
    pane = new TQLSplitPane(&window, false, TBrowserContext{tools.FBookSet.get(), &tools}, &host);
    pane->setGeometry(0, 0, 615, 415);
    pane->FFirstBrowser->FFrameName = "main";
    pane->FFirstBrowser->setObjectName("main");
    pane->FFirstBrowser->SetColor(clWhite);
    host.defaultTarget = "main";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // The strips along the top and the right: the browsers share 600 x 400 below and left of them.
  void ShowStrips(bool columns = true, bool rows = true) {
    pane->SetShowColumnStrip(columns);
    pane->SetShowRowStrip(rows);
    QApplication::processEvents();
  }
  bool Open(TQLBrowser* browser, const std::string& link) {
    const bool ok = browser->Navigate(kBook, link);
    browser->SetURL(std::string(kBook) + "/" + link);
    browser->WaitForLayout();
    return ok;
  }
  std::vector<QRect> Places() const {
    std::vector<QRect> places;
    for (TQLBrowser* browser : pane->Browsers()) places.push_back(browser->geometry());
    return places;
  }
  static void ClickStrip(QWidget* strip, QPoint at) {
    QTest::mousePress(strip, Qt::LeftButton, {}, at);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
  }

  TTools tools;
  TRecordingHost host;
  QWidget window;
  TQLSplitPane* pane = nullptr;
};

TEST_F(SplitViewTest, PercentagesSplitThePaneIntoColumnsOrRows) {
  // Without strips a 615-pixel pane splits at 50 % into 0..307 and 307..615.
  pane->SetColumnSplits("50");
  EXPECT_EQ(Places(), (std::vector<QRect>{QRect(0, 0, 307, 415), QRect(307, 0, 308, 415)}));
  // Every position asked for makes its browser.
  pane->SetColumnSplits("20%, 60 ");
  EXPECT_EQ(pane->FColumnSplits, (std::vector<int32_t>{123, 369}));
  ASSERT_EQ(pane->Browsers().size(), 3u);
  EXPECT_EQ(Places()[1], QRect(123, 0, 246, 415));
  EXPECT_EQ(Places()[2], QRect(369, 0, 246, 415));
  // A later call starts afresh: the columns go, the rows come.
  ShowStrips();
  pane->SetRowSplits("50");
  EXPECT_EQ(Places(), (std::vector<QRect>{QRect(0, 15, 600, 207), QRect(0, 222, 600, 193)}));
  // An empty text changes nothing.
  pane->SetColumnSplits("");
  EXPECT_EQ(pane->Browsers().size(), 2u);
}

TEST_F(SplitViewTest, GridsOfOneByTwoTwoByOneAndTwoByTwoShowTheSameOrOtherPages) {
  ShowStrips();
  ASSERT_TRUE(Open(pane->FFirstBrowser, "lesen.qlx"));
  struct Case {
    const char* name;
    std::vector<QPoint> columnClicks, rowClicks;
    std::vector<QRect> places;
  };
  const Case cases[] = {
      {"1x2", {{300, 7}}, {}, {QRect(0, 15, 300, 400), QRect(300, 15, 300, 400)}},
      {"2x1", {}, {{7, 200}}, {QRect(0, 15, 600, 200), QRect(0, 215, 600, 200)}},
      {"2x2",
       {{300, 7}},
       {{7, 150}},
       {QRect(0, 15, 300, 150), QRect(300, 15, 300, 150), QRect(0, 165, 300, 250), QRect(300, 165, 300, 250)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane->ResetSplit();
    host.links.clear();
    for (QPoint at : c.columnClicks) ClickStrip(pane->FColumnStrip, at);
    for (QPoint at : c.rowClicks) ClickStrip(pane->FRowStrip, at);
    const std::vector<TQLBrowser*> all = pane->Browsers();
    ASSERT_EQ(all.size(), c.places.size());
    EXPECT_EQ(Places(), c.places);
    // Each new browser was sent the page of the browser it came from, under its own name.
    EXPECT_EQ(host.links.size(), all.size() - 1);
    for (TQLBrowser* browser : all) {
      EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/lesen.qlx") << plat::FromQString(browser->objectName());
      EXPECT_TRUE(browser->FDocument != nullptr);
    }
    for (const std::string& link : host.links) EXPECT_EQ(link.rfind("mainbook/mainbook/lesen.qlx;main_", 0), 0u) << link;
    // The last new browser is the target, framed.
    EXPECT_EQ(pane->FramedBrowser(), host.targets.back().second);
    EXPECT_EQ(host.defaultTarget, host.targets.back().first);
    if (std::string(c.name) == "2x2") {
      // Another page in each browser.
      const char* pages[] = {"lesen.qlx", "suchen.qlx", "tabellen.qlx", "tasten.qlx"};
      for (size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(Open(all[i], pages[i]));
      EXPECT_NE(all[1]->GetURL(), all[2]->GetURL());
      QApplication::processEvents();
      window.grab().save(quilltest::ScreenshotDir() + "/splitview-2x2.png");
    }
  }
  // Names are unique, each one filed once.
  std::vector<std::string> names;
  for (const auto& [name, browser] : host.targets) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST_F(SplitViewTest, MarkersDragBetweenTheirNeighboursAndNearClicksDrag) {
  ShowStrips();
  ClickStrip(pane->FColumnStrip, {200, 7});
  ClickStrip(pane->FColumnStrip, {400, 7});
  ASSERT_EQ(pane->Browsers().size(), 3u);
  // 3 pixels beside a marker a press starts a drag instead of adding a split.
  QTest::mousePress(pane->FColumnStrip, Qt::LeftButton, {}, QPoint(203, 7));
  EXPECT_EQ(pane->FColumnStrip->DragIndex(), 0);
  QTest::mouseMove(pane->FColumnStrip, QPoint(260, 7));
  QTest::mouseRelease(pane->FColumnStrip, Qt::LeftButton, {}, QPoint(260, 7));
  EXPECT_EQ(pane->FColumnStrip->GetSplits(), (std::vector<int32_t>{260, 400}));
  EXPECT_EQ(Places()[0], QRect(0, 15, 260, 400));
  EXPECT_EQ(Places()[1], QRect(260, 15, 140, 400));
  EXPECT_EQ(pane->Browsers().size(), 3u);
  // Past the neighbour it stops at the neighbour, on the move and on release.
  QTest::mousePress(pane->FColumnStrip, Qt::LeftButton, {}, QPoint(399, 7));
  QTest::mouseMove(pane->FColumnStrip, QPoint(100, 7));
  EXPECT_EQ(pane->FColumnStrip->GetSplits()[1], 260);
  QTest::mouseRelease(pane->FColumnStrip, Qt::LeftButton, {}, QPoint(50, 7));
  EXPECT_EQ(pane->FColumnStrip->GetSplits(), (std::vector<int32_t>{260, 260}));
  // A split less than 11 pixels right of its browser's left edge lets it reach the right edge.
  EXPECT_EQ(Places()[1], QRect(260, 15, 340, 400));
  // End caps take no split.
  ClickStrip(pane->FColumnStrip, {10, 7});
  ClickStrip(pane->FColumnStrip, {605, 7});
  EXPECT_EQ(pane->FColumnStrip->GetSplits().size(), 2u);
  pane->FColumnStrip->grab().save(quilltest::ScreenshotDir() + "/splitview-strip.png");
}

TEST_F(SplitViewTest, TheStripsPaintCapsTicksAndMarkers) {
  ShowStrips();
  ClickStrip(pane->FColumnStrip, {300, 7});
  ClickStrip(pane->FRowStrip, {7, 200});
  const QImage top = pane->FColumnStrip->grab().toImage();
  EXPECT_EQ(top.pixel(0, 0) & 0xFFFFFF, 0x808080u);                        // the cap's shadow
  EXPECT_EQ(top.pixel(296, 0) & 0xFFFFFF, 0x000000u);                      // the marker's top edge
  EXPECT_EQ(top.pixel(297, 1) & 0xFFFFFF, 0xFFFFFFu);                      // its highlight
  const int tick = (top.width() - 30) / 10;  // the first tick: a shadow line and a highlight
  EXPECT_EQ(top.pixel(tick, 10) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(top.pixel(tick + 1, 10) & 0xFFFFFF, 0xFFFFFFu);
  const QImage right = pane->FRowStrip->grab().toImage();
  EXPECT_EQ(right.pixel(14, 196) & 0xFFFFFF, 0x000000u);                   // the marker pointing left
  EXPECT_EQ(right.pixel(0, 200) & 0xFFFFFF, 0x000000u);
  pane->FRowStrip->grab().save(quilltest::ScreenshotDir() + "/splitview-rowstrip.png");
}

TEST_F(SplitViewTest, NewBrowsersTakeTheSettingsOfTheirSource) {
  TQLBrowser* first = pane->FFirstBrowser;
  first->FColors.Mark = 0x00FF00;
  first->FFont.Size = 17;
  first->FVScroll = false;
  first->FConditions.insert("Eigen");
  QImage skin(4, 4, QImage::Format_RGB888);
  skin.fill(Qt::red);
  first->FScrollSkins[0] = std::make_unique<TQLBitmap>();
  first->FScrollSkins[0]->Private().image = skin;
  int clicks = 0;
  first->OnLinkClick = [&](TQLBrowser*, const std::string&, const std::string&, const std::string&) { ++clicks; };
  // The browser's own copy of its settings: the picture zoom, the file chooser, the table
  // sort and the switches.
  first->SetPictureZoom(200);
  int chosen = 0, sorted = 0;
  first->OnChooseFile = [&](TQLBrowser*, const std::string&, std::string&) { ++chosen; };
  first->Layout().OnTableSort = [&](tQLXDomNode&) { ++sorted; };
  first->Layout().SortTables = false;
  first->Layout().LetterScaling = false;
  first->FRtfToClipboard = false;
  // A page shown from a tree (no address): the new browser gets a copy of the tree.
  auto root = std::make_unique<tQLXDomNode>();
  ASSERT_TRUE(first->ShowDom(std::move(root)));
  first->SetURL("");
  pane->SetColumnSplits("50");
  ASSERT_EQ(pane->Browsers().size(), 2u);
  TQLBrowser* made = pane->Browsers()[1];
  EXPECT_EQ(made->FColors.Mark, 0x00FF00u);
  EXPECT_EQ(made->FFont.Size, 17);
  EXPECT_FALSE(made->FVScroll);
  EXPECT_TRUE(made->FConditions.count("Eigen"));
  ASSERT_TRUE(made->FScrollSkins[0]);
  EXPECT_NE(made->FScrollSkins[0].get(), first->FScrollSkins[0].get());
  EXPECT_EQ(made->FScrollSkins[0]->Width(), 4);
  ASSERT_TRUE(made->OnLinkClick);
  made->OnLinkClick(made, "x", "", "");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(host.links.empty());
  EXPECT_TRUE(made->FDocument != nullptr);
  EXPECT_NE(made->FDocument.get(), first->FDocument.get());
  EXPECT_EQ(made->FFrameName.rfind("main_", 0), 0u);
  EXPECT_EQ(made->objectName(), plat::ToQString(made->FFrameName));
  EXPECT_EQ(made->FPictureZoom, 200);
  EXPECT_EQ(made->Layout().PictureZoom, 200);
  ASSERT_TRUE(made->OnChooseFile && made->Layout().OnTableSort);
  std::string file;
  made->OnChooseFile(made, "a.pdf,b.pdf", file);
  tQLXDomNode table;
  made->Layout().OnTableSort(table);
  EXPECT_EQ(chosen + sorted, 2);
  EXPECT_FALSE(made->Layout().SortTables);
  EXPECT_FALSE(made->Layout().LetterScaling);
  EXPECT_FALSE(made->FRtfToClipboard);
}

TEST_F(SplitViewTest, AClickMakesABrowserTheTargetAndTabStepsOn) {
  // One browser: nothing is framed, the target stays the first browser's.
  QTest::mouseClick(pane->FFirstBrowser, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(pane->FramedBrowser(), nullptr);
  EXPECT_EQ(host.defaultTarget, "main");
  pane->SetColumnSplits("50");
  TQLBrowser* second = pane->Browsers()[1];
  EXPECT_EQ(host.defaultTarget, second->FFrameName);
  QTest::mouseClick(pane->FFirstBrowser, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(pane->FramedBrowser(), pane->FFirstBrowser);
  EXPECT_EQ(host.defaultTarget, "main");
  EXPECT_EQ(host.synced.back(), pane->FFirstBrowser);
  // The frame shows around the target.
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixel(0, 100) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(pane->ActivateNextBrowser(), second);
  EXPECT_EQ(host.defaultTarget, second->FFrameName);
  EXPECT_EQ(pane->ActivateNextBrowser(), pane->FFirstBrowser);  // round again
}

TEST_F(SplitViewTest, AFixedTargetTakesNoSplitsFromClicksAndKeepsTheFirstBrowser) {
  ShowStrips();
  pane->SetFixTarget(true);
  ClickStrip(pane->FColumnStrip, {300, 7});
  ClickStrip(pane->FRowStrip, {7, 200});
  EXPECT_EQ(pane->Browsers().size(), 1u);
  EXPECT_EQ(pane->ActivateNextBrowser(), nullptr);
  // Splits from the commands still come; a click keeps the first browser the target.
  pane->SetColumnSplits("50");
  ASSERT_EQ(pane->Browsers().size(), 2u);
  QTest::mouseClick(pane->Browsers()[1], Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(host.defaultTarget, "main");
  EXPECT_EQ(pane->FramedBrowser(), nullptr);
}

TEST_F(SplitViewTest, WithoutTheRowStripTwoRowsShareASplitter) {
  ShowStrips(true, false);
  pane->SetRowSplits("40");
  ASSERT_EQ(pane->FBrowsers.size(), 2u);
  ASSERT_TRUE(pane->FSplitter);
  TQLBrowser* upper = pane->FFirstBrowser;
  TQLBrowser* lower = pane->FBrowsers[1][0];
  EXPECT_EQ(upper->y(), 15);
  EXPECT_EQ(pane->FSplitter->y(), upper->y() + upper->height());
  EXPECT_EQ(lower->y(), pane->FSplitter->y() + pane->FSplitter->height());
  EXPECT_EQ(lower->y() + lower->height(), 415);
  // Back to one browser: the others are gone from the targets, the splitter too.
  pane->ResetSplit();
  QApplication::processEvents();
  EXPECT_EQ(pane->Browsers().size(), 1u);
  EXPECT_FALSE(pane->FSplitter);
  EXPECT_TRUE(host.targets.empty());
  EXPECT_EQ(pane->FFirstBrowser->geometry(), QRect(0, 15, 615, 400));
}

}  // namespace
