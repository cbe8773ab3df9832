#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMainWindow>
#include <QWidget>

#include "browser/browser.h"
#include "browser/panes.h"
#include "core/memini.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/stringlist.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"

namespace {

using quilltest::Settle;

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}
void Para(tQLXDomNode* parent, const char* text) { Add(parent, QLX_P)->AddChild(nkText, 0, text); }

// A screen with a strip on top (the dockable panel) and text in the middle.
std::unique_ptr<tQLXDomNode> StripPage(const char* text) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* screen = Add(Add(root.get(), QLX_FILE), QLX_SCREEN);
  Para(Add(Add(screen, QLX_SCRTOP), QLX_PANECENTER, {{QLXA_BGCOLOR, "#FFE0C0"}}), "Kopfleiste zum Abdocken");
  tQLXDomNode* centre = Add(Add(screen, QLX_SCRMIDDLE), QLX_PANECENTER);
  for (int i = 0; i < 20; ++i) Para(centre, text);
  return root;
}

class DockPage {
 public:
  explicit DockPage(bool docking = true) {
    window.resize(520, 400);
    browser = new TQLBrowser(&window, TBrowserContext{});
    browser->FDocking = docking;
    browser->setGeometry(0, 0, 520, 400);
    window.show();
  }
  bool Show(const char* text = "Ein Absatz in der Mitte.") {
    browser->ShowDom(StripPage(text));
    const bool done = Settle([&] {
      const auto* data = browser->FMainPaintBox ? NodeData<TQLXDcData>(browser->FMainPaintBox->Tag) : nullptr;
      return data && !data->LayoutPending && browser->FMainPaintBox->LayoutCount > 0;
    });
    QApplication::processEvents();
    return done;
  }
  // The strip's top and the centre pane's top in the browser.
  int StripTop() const { return browser->FTopArea->mapTo(browser, QPoint()).y(); }
  int PaneTop() const { return PaneWidget(browser->FMainPane)->mapTo(browser, QPoint()).y(); }
  QWidget window;
  TQLBrowser* browser;
};

}  // namespace

TEST(BrowserDocking, TheStripIsDockedOnTopAtFirstAndTakesItsContentsHeight) {
  DockPage p;
  ASSERT_TRUE(p.Show());
  QDockWidget* frame = p.browser->FDockFrame;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->widget(), p.browser->FTopArea);
  EXPECT_EQ(p.browser->FTopArea->objectName(), "CP_CT");
  EXPECT_EQ(frame->windowTitle(), "NSR");
  EXPECT_FALSE(frame->isFloating());
  EXPECT_EQ(p.browser->DockHost(), TQLBrowser::TopDockSite);
  EXPECT_TRUE(frame->features() & QDockWidget::DockWidgetFloatable);
  EXPECT_EQ(frame->allowedAreas(), Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
  const auto* strip = NodeData<TQLXDcData>(p.browser->FTopPaintBox->Tag);
  EXPECT_EQ(p.browser->FTopArea->height(), strip->Height);
  EXPECT_LT(p.StripTop(), p.PaneTop());
  p.window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-docked-top.png");
}

// Floating the strip, showing another document and coming back: it floats again at its
// place; docked back it returns to its site, and a strip docked at the bottom stays there.
TEST(BrowserDocking, TheStripsPlaceIsKeptFromOneDocumentToTheNext) {
  DockPage p;
  ASSERT_TRUE(p.Show());
  p.browser->FDockFrame->setFloating(true);
  p.browser->FDockFrame->setGeometry(330, 240, 260, 70);
  QApplication::processEvents();
  const QRect floated = p.browser->FDockFrame->geometry();
  ASSERT_TRUE(p.Show("Ein anderes Dokument."));
  QDockWidget* frame = p.browser->FDockFrame;
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isFloating());
  EXPECT_TRUE(frame->isWindow());
  EXPECT_EQ(p.browser->DockHost(), 0);
  EXPECT_EQ(frame->geometry().topLeft(), floated.topLeft());
  EXPECT_EQ(frame->width(), floated.width());
  EXPECT_TRUE(frame->isVisible());
  // The centre pane has the whole height while the strip floats.
  EXPECT_LE(p.PaneTop(), 2);
  frame->grab().toImage().save(quilltest::ScreenshotDir() + "/browser-docking-floating.png");

  // Back into the site it came from, as the title bar's double click does.
  frame->setFloating(false);
  QApplication::processEvents();
  EXPECT_EQ(p.browser->DockHost(), TQLBrowser::TopDockSite);
  EXPECT_LT(p.StripTop(), p.PaneTop());

  // Docked at the bottom: the next document has it there too, below the text.
  p.browser->FDockHost->addDockWidget(Qt::BottomDockWidgetArea, frame);
  ASSERT_TRUE(p.Show());
  EXPECT_FALSE(p.browser->FDockFrame->isFloating());
  EXPECT_EQ(p.browser->DockHost(), TQLBrowser::BottomDockSite);
  EXPECT_GT(p.StripTop(), p.PaneTop());
  p.window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-docked-bottom.png");
}

TEST(BrowserDocking, TheStoreHoldsTheKeysInOrderAndAClosedStripStaysClosed) {
  DockPage p;
  ASSERT_TRUE(p.Show());
  p.browser->FDockFrame->close();
  ASSERT_TRUE(p.Show());
  TMemIniFile& store = p.browser->DockStore();
  TStringList keys;
  store.ReadSection("CP_CT", keys);
  ASSERT_EQ(keys.Count(), 8);
  const char* order[] = {"Docked", "Dock Host", "Height", "Width", "Top", "Left", "Visible", "Orientation"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(keys[i], order[i]);
  EXPECT_EQ(store.ReadString("CP_CT", "Docked", ""), "1");
  EXPECT_EQ(store.ReadInteger("CP_CT", "Dock Host", -1), 1);
  EXPECT_EQ(store.ReadString("CP_CT", "Visible", ""), "0");
  EXPECT_EQ(store.ReadInteger("CP_CT", "Orientation", -1), 2);
  EXPECT_TRUE(p.browser->FDockFrame->isHidden()) << "closed stays closed on the next document";

  // A stored host beyond the bottom site counts as the bottom site.
  DockPage other;
  other.browser->DockStore().SetText("[CP_CT]\r\nDocked=1\r\nDock Host=7\r\n");
  ASSERT_TRUE(other.Show());
  EXPECT_EQ(other.browser->DockHost(), TQLBrowser::BottomDockSite);
  EXPECT_FALSE(other.browser->FDockFrame->isHidden());
}

TEST(BrowserDocking, AFreshStoreDocksOnTopAndAFloatingStripHidesWithTheWindow) {
  // A program started anew has an empty store: the defaults dock the strip on top.
  DockPage p;
  p.browser->DockStore().SetText("[CP_CT]\r\nDocked=0\r\n");
  ASSERT_TRUE(p.Show());
  QDockWidget* frame = p.browser->FDockFrame;
  // The defaults of a floating strip: 200, 200, 200 wide.
  EXPECT_TRUE(frame->isFloating());
  EXPECT_EQ(frame->geometry().topLeft(), QPoint(200, 200));
  EXPECT_EQ(frame->width(), 200);
  p.browser->HideFloatingPanel();
  EXPECT_TRUE(frame->isHidden());
  p.browser->ShowFloatingPanel();
  EXPECT_FALSE(frame->isHidden());

  DockPage fresh;
  ASSERT_TRUE(fresh.Show());
  EXPECT_EQ(fresh.browser->DockHost(), TQLBrowser::TopDockSite);
  // Docked, the window's minimising leaves the strip alone.
  fresh.browser->HideFloatingPanel();
  EXPECT_FALSE(fresh.browser->FDockFrame->isHidden());
}

TEST(BrowserDocking, WithoutDockingTheStripIsAPlainPanelOnTop) {
  DockPage p(false);
  ASSERT_TRUE(p.Show());
  EXPECT_EQ(p.browser->FDockHost, nullptr);
  EXPECT_EQ(p.browser->FDockFrame, nullptr);
  EXPECT_EQ(p.browser->FTopArea->parentWidget(), p.browser->FScreenPanel->Client);
  EXPECT_EQ(p.StripTop(), 0);
  EXPECT_EQ(p.browser->DockHost(), 0);
}

// The demo's page on scrolling and strips: its top strip docks, its left column is a
// quarter of the page.
TEST(BrowserDocking, TheDemosPageShowsTheDockedStripAndThePercentPanels) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  QWidget window;
  window.resize(760, 520);
  TBrowserContext context;
  context.BookSet = &books;
  auto* browser = new TQLBrowser(&window, context);
  browser->FDocking = true;
  browser->setGeometry(0, 0, 760, 520);
  window.show();
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "ansicht.qlx"));
  ASSERT_TRUE(browser->WaitForLayout());
  QApplication::processEvents();
  window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-demo-ansicht.png");
  ASSERT_NE(browser->FDockFrame, nullptr);
  EXPECT_EQ(browser->DockHost(), TQLBrowser::TopDockSite);
  QWidget* left = nullptr;
  for (QWidget* widget : browser->findChildren<QWidget*>())
    if (widget->objectName() == "paneleft") left = widget;
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->width(), left->parentWidget()->width() * 25 / 100);
  ASSERT_NE(browser->FBottomArea, nullptr);
  // The page is longer than the window: Page Down scrolls it.
  EXPECT_TRUE(browser->HandleKey(Qt::Key_PageDown, Qt::NoModifier));
  EXPECT_GT(browser->GetScrollPosition().y(), 0);
}
