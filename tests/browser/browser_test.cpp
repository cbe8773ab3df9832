#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/tablepanel.h"
#include "core/busystrip_headless.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/symboldb.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/tablepanels_qt.h"
#include "support/test_support.h"
#include "ui/scrollpane.h"
#include "ui/stdcontrols.h"

namespace {

using quilltest::Settle;

bool LaidOut(TQLBrowser& browser) {
  if (!browser.FMainPaintBox) return false;
  const auto* data = NodeData<TQLXDcData>(browser.FMainPaintBox->Tag);
  return data && !data->LayoutPending && browser.FMainPaintBox->LayoutCount > 0;
}

// Dark pixels (text) inside the rectangle of the image.
int Ink(const QImage& image, QRect area) {
  int ink = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += qGray(image.pixel(x, y)) < 100;
  return ink;
}

class BrowserWindow {
 public:
  explicit BrowserWindow(TBookSet* books = nullptr, QSize size = {560, 420}) {
    window.resize(size);
    TBrowserContext context;
    context.BookSet = books;
    browser = new TQLBrowser(&window, context);
    browser->setGeometry(0, 0, size.width(), size.height());
    window.show();
  }
  QWidget window;
  TQLBrowser* browser;
};

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}
void Para(tQLXDomNode* parent, const char* text) { Add(parent, QLX_P)->AddChild(nkText, 0, text); }

// A document with a screen of three rows: a heading strip on top, a narrow left pane and
// the text in the middle, a foot strip below.
std::unique_ptr<tQLXDomNode> ScreenDocument(int paragraphs) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  tQLXDomNode* screen = Add(file, QLX_SCREEN, {{QLXA_MARTOPSRC, "6"}, {QLXA_MARLEFTSCR, "4"}});
  Para(Add(Add(screen, QLX_SCRTOP, {{QLXA_HEIGHT, "40"}}), QLX_PANECENTER, {{QLXA_BGCOLOR, "#FFE0C0"}}),
       "Kopfzeile des Dokuments");
  tQLXDomNode* middle = Add(screen, QLX_SCRMIDDLE);
  Para(Add(middle, QLX_PANELEFT, {{QLXA_WIDTH, "25%"}, {QLXA_BGCOLOR, "#E0E0FF"}}), "Linke Spalte");
  tQLXDomNode* centre = Add(middle, QLX_PANECENTER);
  for (int i = 0; i < paragraphs; ++i)
    Para(centre,
         "Ein Absatz im mittleren Bereich, lang genug, um in der Breite des Fensters umzubrechen, "
         "wenn es schmal wird.");
  Para(Add(Add(screen, QLX_SCRBOTTOM), QLX_PANECENTER, {{QLXA_BGCOLOR, "#E0FFE0"}}), "Fusszeile");
  return root;
}

TQLPaintBox* BoxOfKind(TQLBrowser& browser, uint8_t kind) {
  for (QWidget* widget : browser.findChildren<QWidget*>()) {
    auto* box = dynamic_cast<TQLPaintBox*>(widget);
    if (!box) continue;
    const auto* data = NodeData<TQLXDcData>(box->Tag);
    if (data && data->PaneKind == kind) return box;
  }
  return nullptr;
}

}  // namespace

TEST(Browser, ShowsDocumentsOfTheDemoPublicationInTheDefaultScreen) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  for (const char* name : {"willkommen", "erste-schritte", "lesen", "suchen"}) {
    SCOPED_TRACE(name);
    BrowserWindow w(&books);
    ASSERT_TRUE(w.browser->Navigate("mainbook/mainbook", std::string(name) + ".qlx"));
    ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
    const QImage image = w.window.grab().toImage();
    image.save(quilltest::ScreenshotDir() + "/browser-" + name + ".png");
    // Text in the upper part of the pane, nothing right of the pane's content width.
    EXPECT_GT(Ink(image, {0, 0, 560, 60}), 50);
    const auto* data = NodeData<TQLXDcData>(w.browser->FMainPaintBox->Tag);
    EXPECT_GT(data->Height, 60);
    EXPECT_EQ(Ink(image, {data->Width + 2, 0, 560 - data->Width - 2, 420}), 0);
  }
}

TEST(Browser, TheDocumentsScreenElementsMakeRowsAndPanes) {
  BrowserWindow w;
  w.browser->ShowDom(ScreenDocument(12));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-screen.png");

  ASSERT_NE(w.browser->FScreenPanel, nullptr);
  ASSERT_NE(w.browser->FScreenPanel->TopMargin, nullptr);
  EXPECT_EQ(w.browser->FScreenPanel->TopMargin->height(), 6);
  EXPECT_EQ(w.browser->FScreenPanel->LeftMargin->width(), 4);
  EXPECT_EQ(w.browser->FScreenPanel->RightMargin, nullptr);
  TQLPaintBox* top = BoxOfKind(*w.browser, 2);
  TQLPaintBox* left = BoxOfKind(*w.browser, 4);
  TQLPaintBox* bottom = BoxOfKind(*w.browser, 8);
  ASSERT_TRUE(top && left && bottom);
  EXPECT_EQ(w.browser->FMainPaintBox, BoxOfKind(*w.browser, 5));
  // The fixed strips take the height of their content; the left pane a quarter of the row.
  EXPECT_EQ(w.browser->FTopArea->height(), NodeData<TQLXDcData>(top->Tag)->Height);
  EXPECT_EQ(w.browser->FTopArea->objectName(), "CP_CT");
  QWidget* leftPanel = w.browser->findChild<QWidget*>("paneleft");
  ASSERT_NE(leftPanel, nullptr);
  EXPECT_EQ(leftPanel->width(), leftPanel->parentWidget()->width() * 25 / 100);
  // Each pane shows its own ground and its text.
  const QPoint topLeft = w.browser->FTopArea->mapTo(&w.window, QPoint(0, 0));
  EXPECT_EQ(image.pixel(topLeft + QPoint(w.browser->FTopArea->width() - 30, 2)), qRgb(0xFF, 0xE0, 0xC0));
  EXPECT_GT(Ink(image, QRect(topLeft, w.browser->FTopArea->size())), 20);
  const QPoint leftAt = leftPanel->mapTo(&w.window, QPoint(0, 0));
  EXPECT_EQ(image.pixel(leftAt + QPoint(leftPanel->width() - 4, leftPanel->height() - 4)), qRgb(0xE0, 0xE0, 0xFF));
  const QPoint mainAt = w.browser->FMainPaintBox->mapTo(&w.window, QPoint(0, 0));
  EXPECT_GT(Ink(image, QRect(mainAt, QSize(300, 40))), 50);
  // The text fits the centre pane's width: no horizontal bar beside the left pane.
  EXPECT_FALSE(PaneBarShown(w.browser->FMainPane, false));
  EXPECT_LE(NodeData<TQLXDcData>(w.browser->FMainPaintBox->Tag)->Width, PaneBox(w.browser->FMainPane)->width());
}

// The BROWSER element's eight bar pictures skin the centre pane's bars, on a screen of the
// document's and on the default one; a long side pane of the middle row scrolls with bars
// of its own; and a side box taller than the screen is drawn one screen at a time.
TEST(Browser, TheBarPicturesSkinTheCentrePaneAndALongMiddleSidePaneScrolls) {
  const uint32_t colours[8] = {0x0000C0, 0x00C000, 0xC00000, 0x00C0C0, 0xC000C0, 0xC0C000, 0x404040, 0x808080};
  auto skin = [&](TQLBrowser& browser) {
    for (size_t i = 0; i < 8; ++i) browser.FScrollSkins[i] = NewBitmap(16, 16, colours[i]);
  };
  BrowserWindow w;
  skin(*w.browser);
  std::unique_ptr<tQLXDomNode> root = ScreenDocument(40);
  for (tQLXDomNode* node : root->Flatten())
    if (node->Kind == nkElement && node->Code == QLX_PANELEFT)
      for (int i = 0; i < 60; ++i) Para(node, "Eine Zeile der linken Spalte, die umbricht.");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-skinned-bars.png");

  TQLScrollPane* centre = w.browser->FMainPane;
  const TQLBitmap* pictures[8] = {centre->FVSBTop.get(), centre->FVSBBottom.get(), centre->FVSBBack.get(),
                                  centre->FVSBTrack.get(), centre->FHSBTop.get(), centre->FHSBBottom.get(),
                                  centre->FHSBBack.get(), centre->FHSBTrack.get()};
  for (const TQLBitmap* picture : pictures) {
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 16);
  }
  // The drawn bar in place of the standard one, its top button from VSBTOP.
  ASSERT_NE(centre->FVertBar, nullptr);
  EXPECT_EQ(centre->FStdVertBar, nullptr);
  ASSERT_TRUE(PaneBarShown(centre, true));
  const QPoint button = centre->FVertBar->mapTo(&w.window, QPoint(centre->FVertBar->width() / 2, 4));
  EXPECT_EQ(image.pixel(button) & 0xFFFFFF, 0x0000C0u) << std::hex << image.pixel(button);

  // The left pane scrolls its box.
  TQLPaintBox* left = BoxOfKind(*w.browser, 4);
  ASSERT_NE(left, nullptr);
  TQLScrollPane* side = PaneOfBox(left->parentWidget());
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(side->FVertAllowed);
  ASSERT_TRUE(PaneBarShown(side, true));
  // Its text is laid out for the box beside the bar.
  EXPECT_LE(NodeData<TQLXDcData>(left->Tag)->Width, PaneBox(side)->width());
  SetPaneBarPosition(side, 100);
  EXPECT_EQ(left->y(), -100);

  // Painted whole, the tall box is drawn for one screen from the top of what is shown.
  const int screen = left->screen()->geometry().height();
  ASSERT_GT(left->height(), screen);
  left->grab();
  const auto* data = NodeData<TQLXDcData>(left->Tag);
  EXPECT_EQ(data->ViewRect.Top, 0);
  EXPECT_EQ(data->ViewRect.Bottom, screen);

  // A page without a screen of its own: the default screen's pane takes the pictures too.
  BrowserWindow plain;
  skin(*plain.browser);
  auto page = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(page.get(), QLX_FILE);
  for (int i = 0; i < 40; ++i) Para(file, "Ein Absatz ohne eigenen Schirm.");
  plain.browser->ShowDom(std::move(page));
  ASSERT_TRUE(Settle([&] { return LaidOut(*plain.browser); }));
  EXPECT_NE(plain.browser->FMainPane->FVSBTop, nullptr);
  EXPECT_NE(plain.browser->FMainPane->FVertBar, nullptr);
  EXPECT_TRUE(PaneBarShown(plain.browser->FMainPane, true));
}

// A layout may give the fixed strips' centre panes a place of their own beside the page:
// the panes are built there, the page keeps its centre pane, and they go with the page.
TEST(Browser, FixedStripsGoIntoTheHostsTheLayoutRegisteredForThem) {
  BrowserWindow w;
  auto* topHost = new TQLPanel(&w.window, false);
  topHost->FPanelType = "ScrTop/PaneCenter";  // names compare without regard to case
  topHost->setGeometry(0, 0, 560, 60);
  topHost->show();
  auto* unused = new TQLPanel(&w.window, false);
  unused->FPanelType = "something/else";
  w.browser->AddBrowserPanel(topHost);
  w.browser->AddBrowserPanel(unused);
  w.browser->setGeometry(0, 60, 560, 360);
  w.browser->ShowDom(ScreenDocument(3));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  w.window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-strip-in-host.png");

  auto boxesIn = [](QWidget* parent) {
    std::vector<TQLPaintBox*> boxes;
    for (QWidget* widget : parent->findChildren<QWidget*>())
      if (auto* box = dynamic_cast<TQLPaintBox*>(widget)) boxes.push_back(box);
    return boxes;
  };
  TQLPaintBox* top = boxesIn(topHost).empty() ? nullptr : boxesIn(topHost).front();
  TQLPaintBox* bottom = BoxOfKind(*w.browser, 8);
  ASSERT_TRUE(top && bottom);
  EXPECT_EQ(NodeData<TQLXDcData>(top->Tag)->PaneKind, 2);
  EXPECT_EQ(w.browser->FTopPaintBox, top);
  EXPECT_TRUE(topHost->isAncestorOf(top)) << "the top strip's pane lies in its host";
  EXPECT_TRUE(top->isVisible());
  EXPECT_FALSE(w.browser->isAncestorOf(top));
  EXPECT_TRUE(w.browser->FScreenPanel->isAncestorOf(bottom)) << "no host for the foot strip: in the page";
  EXPECT_TRUE(w.browser->FScreenPanel->isAncestorOf(w.browser->FMainPaintBox));
  EXPECT_EQ(topHost->height(), 60) << "the host keeps the size the layout gave it";
  EXPECT_GT(NodeData<TQLXDcData>(top->Tag)->Height, 0);
  EXPECT_TRUE(boxesIn(unused).empty());

  // The next page replaces the strip in the host instead of adding one.
  w.browser->ShowDom(ScreenDocument(1));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(boxesIn(topHost).size(), 1u);
}

TEST(Browser, AResizeLaysOutOnlyThePanesThatChangedSize) {
  BrowserWindow w;
  w.browser->ShowDom(ScreenDocument(4));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  TQLPaintBox* top = BoxOfKind(*w.browser, 2);
  TQLPaintBox* bottom = BoxOfKind(*w.browser, 8);
  const int topCount = top->LayoutCount, bottomCount = bottom->LayoutCount;
  const int mainCount = w.browser->FMainPaintBox->LayoutCount;
  const int mainHeight = w.browser->FMainPaintBox->height();

  // Taller: only the middle row changes size.
  w.window.resize(560, 520);
  w.browser->setGeometry(0, 0, 560, 520);
  Settle([] { return false; }, 200);
  EXPECT_EQ(top->LayoutCount, topCount);
  EXPECT_EQ(bottom->LayoutCount, bottomCount);
  EXPECT_GT(w.browser->FMainPaintBox->LayoutCount, mainCount);
  // The box takes the pane's new height (less the horizontal bar when it shows).
  EXPECT_GE(w.browser->FMainPaintBox->height(), mainHeight + 100 - TScrollBar::SystemThickness);

  // Narrower: every pane is laid out for its new width.
  w.browser->setGeometry(0, 0, 300, 520);
  Settle([] { return false; }, 200);
  EXPECT_GT(top->LayoutCount, topCount);
  EXPECT_GT(bottom->LayoutCount, bottomCount);
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-narrow.png");
  EXPECT_EQ(Ink(image, {302, 0, 250, 520}), 0);
}

TEST(Browser, TheCentrePaneWaitsForItsDeferredLayoutAndPaintsOnlyInPaintEvents) {
  BrowserWindow w;
  w.browser->ShowDom(ScreenDocument(4));
  // Built, not laid out yet: a resize now does not lay it out.
  EXPECT_TRUE(NodeData<TQLXDcData>(w.browser->FMainPaintBox->Tag)->LayoutPending);
  w.browser->setGeometry(0, 0, 500, 400);
  EXPECT_EQ(w.browser->FMainPaintBox->LayoutCount, 0);
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));

  // A direct call outside a paint event has no painter: nothing is drawn or recorded.
  TQLPaintBox* box = w.browser->FMainPaintBox;
  TQLBrowserLayout& layout = w.browser->Layout();
  w.browser->FMainPaintBox->Canvas.SetPainter(nullptr);
  layout.DisplayList.Clear(box->Canvas);
  const QImage image = w.window.grab().toImage();
  EXPECT_FALSE(layout.DisplayList.Entries(box->Canvas).empty());
}

TEST(Browser, ScrollingTheCentrePaneMovesTheViewOfTheNextPaint) {
  BrowserWindow w;
  w.browser->ShowDom(ScreenDocument(40));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  auto* data = NodeData<TQLXDcData>(w.browser->FMainPaintBox->Tag);
  ASSERT_GT(data->Height, 600);
  SetPaneBarPosition(w.browser->FMainPane, 100);
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-scrolled.png");
  EXPECT_EQ(data->CanvasOffsetY, 100);
  EXPECT_EQ(data->ViewRect.Top, 100);
}

TEST(Browser, TheDefaultScreenKeepsTheDocumentsScreenMargins) {
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  Add(file, QLX_DOCPROP, {{QLXA_MARGIN_LEFT, "40"}, {QLXA_MARGIN_TOP, "12"}});
  for (int i = 0; i < 3; ++i) Para(file, "Ein Absatz ohne eigenen Bildschirm.");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-default-margins.png");
  EXPECT_EQ(Ink(image, {0, 0, 38, 420}), 0);
  EXPECT_EQ(Ink(image, {0, 0, 560, 11}), 0);
  EXPECT_GT(Ink(image, {40, 12, 300, 40}), 50);
}

TEST(Browser, TheDemosLogoPictureIsPaintedFromItsBook) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  BrowserWindow w(&books, {640, 480});
  ASSERT_TRUE(w.browser->Navigate("mainbook/mainbook", "willkommen.qlx"));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-welcome-logo.png");
  // logo.pic: a 16 x 16 quill drawn at 48 x 48, so each of its light blue (6F8FD8) points
  // (19 of them) is a block of 3 x 3 pixels in the top part of the page.
  QPoint first(-1, -1);
  int light = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0x6F8FD8) {
        if (!light++) first = {x, y};
      }
  EXPECT_EQ(light, 9 * 19);
  ASSERT_GE(first.x(), 0);
  EXPECT_EQ(image.pixel(first.x() + 2, first.y() + 2) & 0xFFFFFF, 0x6F8FD8u);
}

TEST(Browser, TablesOfTheDemoShowInTheirPanelsAndSortByAClick) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  BrowserWindow w(&books, {640, 900});
  ASSERT_TRUE(w.browser->Navigate("mainbook/mainbook", "tabellen.qlx"));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-tables.png");

  std::vector<TTablePanel*> panels;
  for (QWidget* child : w.browser->findChildren<QWidget*>())
    if (auto* panel = dynamic_cast<TTablePanel*>(child)) panels.push_back(panel);
  ASSERT_GE(panels.size(), 2u);
  // The first table's caption strip above its rows.
  ASSERT_NE(panels[0]->CaptionPanel(), nullptr);
  EXPECT_GT(panels[0]->CaptionPanel()->height(), 10);
  EXPECT_TRUE(panels[0]->CaptionPanel()->isVisible());
  for (TTablePanel* panel : panels) {
    SCOPED_TRACE(panel->y());
    const TQLXTableData* table = panel->TableData();
    ASSERT_NE(table, nullptr);
    EXPECT_GT(panel->width(), 100);
    EXPECT_GE(panel->height(), table->TableHeight);
    // The centre box shows the body's cells: text in it.
    TTableBox* centre = panel->Box(5);
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(centre->isVisible());
    const QPoint at = centre->mapTo(&w.window, QPoint(0, 0));
    if (at.y() + 20 < image.height()) { EXPECT_GT(Ink(image, QRect(at, centre->size())), 20); }
    // BORDER other than 0: a single-line frame round the whole panel, caption included.
    EXPECT_EQ(panel->Frame() != nullptr, table->Border != 0);
    if (table->Border != 0) {
      const QPoint corner = panel->mapTo(&w.window, QPoint(0, 0));
      EXPECT_GE(Ink(image, QRect(corner, QSize(panel->width(), 1))), panel->width() - 1);
      EXPECT_GE(Ink(image, QRect(corner, QSize(1, panel->height()))), panel->height() - 1);
    }
  }

  // A table with frozen rows whose columns fit is as high as its rows and its frame: no
  // strip is kept for a hidden horizontal bar, and the frame's bottom line closes it.
  for (TTablePanel* panel : panels) {
    const TQLXTableData* table = panel->TableData();
    if (table->FixedTopRows + table->FixedBottomRows == 0) continue;
    SCOPED_TRACE(panel->y());
    int32_t rows = 0;
    for (int32_t h : table->RowHeights) rows += h;
    EXPECT_EQ(panel->height(), table->CaptionHeight + rows + std::max(0, table->BorderSize[2] + table->BorderSize[3]));
    if (table->BorderSize[3] > 0 || table->Border != 0) {
      const QPoint bottomLeft = panel->mapTo(&w.window, QPoint(0, panel->height() - 1));
      EXPECT_GT(Ink(image, QRect(bottomLeft, QSize(panel->width() - 2, 1))), panel->width() / 2);
    }
  }
  // The joined-cells table gives each column its widest line: "Bild ab" stays on one row
  // like "Pos 1" below it.
  const TQLXTableData* joined = nullptr;
  for (TTablePanel* panel : panels)
    if (panel->TableData() && panel->TableData()->ColCount == 3 && panel->TableData()->RowCount == 5)
      joined = panel->TableData();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->Cells[2][1]->ContentHeight, joined->Cells[3][1]->ContentHeight);

  // The sortable table: a click on its second header cell orders the rows by that column.
  TTablePanel* sortable = nullptr;
  for (TTablePanel* panel : panels)
    if (panel->TableData() && panel->TableData()->RowCount == 5 && panel->TableData()->FixedTopRows == 1 &&
        panel->TableData()->ColCount == 2)
      sortable = panel;
  ASSERT_NE(sortable, nullptr);
  tQLXDomNode* table = sortable->Box(2)->Tag;
  auto column = [&](int col) {
    std::vector<std::string> keys;
    for (auto& row : table->Children)
      if (row->Code == QLX_TR) keys.push_back(GetNodeText(row->Children[static_cast<size_t>(col)].get()));
    return keys;
  };
  const TQLXCellData* header = NodeData<TQLXTableData>(table)->Cells[0][1];
  w.browser->ContentMouseDown(sortable->Box(2), Qt::LeftButton, header->Left + 2, header->Top + 2);
  const std::vector<std::string> numbers = column(1);
  ASSERT_EQ(numbers.size(), 4u);
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_LT(std::stod(numbers[i - 1]), std::stod(numbers[i]));
  QApplication::processEvents();
  w.window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-tables-sorted.png");
}

// A table without frozen rows or columns draws its own outer border sides on its panel: a
// left side of 3 in red is three red pixel columns at the panel's left edge, the whole
// height of its rows.
TEST(Browser, ATableWithoutFrozenRowsDrawsItsOuterBorderOnItsPanel) {
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  Para(file, "Vor der Tabelle");
  tQLXDomNode* table = Add(file, QLX_TABLE,
                           {{QLXA_LEFT_BORDER_SIZE, "3"},
                            {QLXA_LEFT_BORDER_COLOR, "#FF0000"},
                            {QLXA_BOTTOM_BORDER_SIZE, "2"},
                            {QLXA_BOTTOM_BORDER_COLOR, "#0000FF"},
                            {QLXA_CELLPADDING, "4"}});
  for (const char* text : {"Erste Zeile", "Zweite Zeile", "Dritte Zeile"}) Para(Add(Add(table, QLX_TR), QLX_TD), text);
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  TTablePanel* panel = quilltest::LastTablePanel(w.browser);
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->Scrolling());
  const QImage image = panel->grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-table-outer-border.png");
  w.window.grab().save(quilltest::ScreenshotDir() + "/browser-table-outer-border-page.png");
  const int h = image.height();
  ASSERT_GT(h, 30);
  for (int y : {3, h / 2, h - 8}) {
    SCOPED_TRACE(y);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), qRgb(0xFF, 0, 0)) << x;
    EXPECT_NE(image.pixel(3, y), qRgb(0xFF, 0, 0));
  }
  // The bottom side: two blue rows from H - 2 upwards.
  for (int y : {h - 2, h - 3}) EXPECT_EQ(image.pixel(image.width() / 2, y), qRgb(0, 0, 0xFF)) << y;
}

// A note in a table cell stands in the page's right column, beside the row that holds it.
TEST(Browser, AMarginalNoteInATableStandsInTheRightColumnBesideItsRow) {
  BrowserWindow w(nullptr, {640, 420});
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  Para(file, "Ein Absatz vor der Tabelle.");
  tQLXDomNode* table = Add(file, QLX_TABLE, {{QLXA_BORDER, "1"}, {QLXA_CELLPADDING, "3"}, {QLXA_WIDTH, "90%"}});
  tQLXDomNode* noted = nullptr;
  tQLXDomNode* note = nullptr;
  for (int r = 1; r <= 5; ++r) {
    tQLXDomNode* cell = Add(Add(table, QLX_TR), QLX_TD);
    cell->AddChild(nkText, 0, "Zeile " + std::to_string(r) + " der Tabelle");
    if (r == 4) {
      noted = cell;
      note = Add(cell, QLX_MARGINAL, {{QLXA_LEFT_BORDER_SIZE, "2"}, {QLXA_LEFT_BORDER_COLOR, "#CC0000"}});
      Para(note, "Randnotiz zu Zeile 4");
    }
  }
  Para(file, "Ein Absatz nach der Tabelle.");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  const QImage image = w.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-marginal-in-table.png");

  TQLPaintBox* box = w.browser->FMainPaintBox;
  const auto* pane = NodeData<TQLXDcData>(box->Tag);
  const auto* data = NodeData<TQLXMarginalData>(note);
  const auto* cell = NodeData<TQLXCellData>(noted);
  TTablePanel* panel = quilltest::LastTablePanel(w.browser);
  ASSERT_TRUE(pane && data && cell && panel);
  ASSERT_GT(pane->RightMarginalWidth, 0);
  // In the right column, level with the cell's row on the screen.
  const QPoint cellTop = panel->Box(5)->mapTo(&w.window, QPoint(cell->Left, cell->Top));
  const QPoint at = box->mapTo(&w.window, QPoint(data->Left, data->Top));
  EXPECT_GE(at.x(), cellTop.x() + cell->Width) << "right of the table";
  EXPECT_GE(at.y(), cellTop.y());
  EXPECT_LT(at.y(), cellTop.y() + cell->Height);
  // The note's text and its red left side are painted there.
  EXPECT_GT(Ink(image, QRect(at, QSize(data->Width, data->Height))), 20);
  int red = 0;
  for (int y = at.y(); y < at.y() + data->Height; ++y) red += image.pixel(at.x(), y) == qRgb(0xCC, 0, 0);
  EXPECT_GE(red, data->Height - 2);
}

// A busy phase whose Cancel was pressed stops a walk at the next TABLE: what follows is not
// laid out. While the walk lets the strip handle messages the browser is busy, so nothing
// handled then shows, lays out or frees the page under the walk.
TEST(Browser, ACancelledBusyStripStopsTheLayoutAtATable) {
  THeadlessBusy busy;
  SetBusyHost(&busy);
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  for (int i = 0; i < 3; ++i) Para(file, "Ein Absatz vor der Tabelle.");
  tQLXDomNode* table = Add(file, QLX_TABLE);
  for (int r = 0; r < 3; ++r) Para(Add(Add(table, QLX_TR), QLX_TD), "Zelle");
  for (int i = 0; i < 20; ++i) Para(file, "Ein Absatz nach der Tabelle.");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  auto* pane = NodeData<TQLXDcData>(w.browser->FMainPaintBox->Tag);
  const int32_t whole = pane->ContentBottom;
  const int32_t tableTop = NodeData<TQLXTableData>(table)->Top;
  ASSERT_GT(whole, tableTop + 100);

  bool busyInPump = false;
  int pumped = 0;
  busy.duringPump = [&] {
    ++pumped;
    busyInPump = w.browser->FBusy;
  };
  BeginBusy("Laden", true);
  w.browser->RelayoutPaneBoxes(PaneWidget(w.browser->FMainPane));
  EXPECT_EQ(pane->ContentBottom, whole) << "not cancelled: the whole page";
  EXPECT_GT(pumped, 0) << "the strip handled messages at the table";
  EXPECT_TRUE(busyInPump);
  EXPECT_FALSE(w.browser->FBusy);

  busy.pressCancelAtPoll = busy.polls + 1;
  w.browser->RelayoutPaneBoxes(PaneWidget(w.browser->FMainPane));
  EXPECT_LE(pane->ContentBottom, tableTop) << "cancelled: the walk ended at the table";
  EndBusy();
  SetBusyHost(nullptr);
}

// A table with a frozen header row "Kopf" and 60 body rows "Zeile", taller than the pane.
tQLXDomNode* AddFrozenRowsTable(tQLXDomNode* parent) {
  tQLXDomNode* table = Add(parent, QLX_TABLE);
  Para(Add(Add(table, QLX_TRFIXED), QLX_TD), "Kopf");
  for (int i = 0; i < 60; ++i) Para(Add(Add(table, QLX_TR), QLX_TD), "Zeile");
  return table;
}

// A table with a frozen header row, taller than the pane, between paragraphs: the wheel
// over it scrolls its own body first; over the paragraphs it scrolls the pane.
TEST(Browser, TheWheelOverATableWithFrozenRowsScrollsItsBodyFirst) {
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  AddFrozenRowsTable(file);
  for (int i = 0; i < 40; ++i) Para(file, "Ein Absatz nach der Tabelle.");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  TTablePanel* panel = quilltest::LastTablePanel(w.browser);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->VerticalBar()->isVisible());
  TQLScrollPane* pane = w.browser->FMainPane;
  auto wheel = [&](QPoint at) {
    QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane, &event);
  };
  wheel(panel->mapTo(pane, QPoint(20, panel->height() / 2)));
  EXPECT_EQ(panel->VerticalBar()->value(), 3 * panel->VerticalBar()->singleStep());
  EXPECT_EQ(PaneScrollPosition(pane), 0);
  wheel(panel->mapTo(pane, QPoint(20, panel->height() + 10)));
  EXPECT_EQ(panel->VerticalBar()->value(), 3 * panel->VerticalBar()->singleStep());
  EXPECT_GT(PaneScrollPosition(pane), 0);
}

// A table of fixed HEIGHT in the body of a table with frozen rows lies in the body's scroll
// box: laid out again once that box has its height, it is as high as the box less the room
// of a bar. A fresh region reports no height, not the toolkit's default size.
TEST(Browser, ATableInTheBodyOfAFrozenTableTakesTheBodysHeight) {
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  tQLXDomNode* table = AddFrozenRowsTable(file);
  tQLXDomNode* inner = Add(Add(Add(table, QLX_TR), QLX_TD), QLX_TABLE, {{QLXA_HEIGHT, "30"}});
  Para(Add(Add(inner, QLX_TR), QLX_TD), "innen");
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  TTablePanel* outer = nullptr;
  for (QWidget* child : w.browser->findChildren<QWidget*>())
    if (auto* panel = dynamic_cast<TTablePanel*>(child); panel && panel->Scrolling()) outer = panel;
  ASSERT_NE(outer, nullptr);
  const int body = outer->Box(5)->parentWidget()->height();
  ASSERT_GT(body, 50);
  EXPECT_EQ(outer->RegionContainerHeight(5), body);
  EXPECT_EQ(outer->RegionContainerHeight(1), outer->Box(1)->parentWidget()->height()) << "a corner's border panel";

  w.browser->setGeometry(0, 0, 500, 420);
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser) && outer->Box(5)->parentWidget()->width() < 480; }, 3000));
  EXPECT_EQ(NodeData<TQLXTableData>(inner)->TableHeight, outer->RegionContainerHeight(5) - 20);

  TTablePanel fresh(nullptr, nullptr, true, false, {}, {});
  EXPECT_EQ(fresh.RegionContainerHeight(5), 0);
}

// A drag held at the foot of a frozen-row table's body scrolls the body on, 10 pixels a
// move; a drag from the page above it does the same once it reaches that foot.
TEST(Browser, ADragAtTheFootOfATablesBodyScrollsTheBody) {
  BrowserWindow w;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  Para(file, "Ein Absatz vor der Tabelle.");
  AddFrozenRowsTable(file);
  w.browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));
  QApplication::processEvents();
  TTablePanel* panel = quilltest::LastTablePanel(w.browser);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->VerticalBar()->isVisible());
  TTableBox* centre = panel->Box(5);
  QWidget* body = centre->parentWidget();
  auto send = [](QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
  };
  const QPoint middle = centre->mapFrom(body, QPoint(20, body->height() / 2));
  const QPoint foot = centre->mapFrom(body, QPoint(20, body->height() - 3));
  send(centre, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
  send(centre, QEvent::MouseMove, middle, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(panel->VerticalBar()->value(), 0) << "in the middle of the body nothing scrolls";
  send(centre, QEvent::MouseMove, foot, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(panel->VerticalBar()->value(), 10);
  send(centre, QEvent::MouseMove, centre->mapFrom(body, QPoint(20, body->height() - 3)), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(panel->VerticalBar()->value(), 20);
  send(centre, QEvent::MouseButtonRelease, foot, Qt::LeftButton, Qt::NoButton);
  send(centre, QEvent::MouseMove, centre->mapFrom(body, QPoint(20, body->height() - 3)), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(panel->VerticalBar()->value(), 20) << "without the button held nothing scrolls";

  // From the page: the drag goes on over the table's body.
  TQLPaintBox* page = w.browser->FMainPaintBox;
  const QPoint onPage = page->mapFromGlobal(body->mapToGlobal(QPoint(20, body->height() - 9)));
  ASSERT_LT(onPage.y(), PaneBox(w.browser->FMainPane)->height() - 10) << "the table's foot lies inside the pane";
  send(page, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  send(page, QEvent::MouseMove, onPage, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(panel->VerticalBar()->value(), 30);
  send(page, QEvent::MouseButtonRelease, onPage, Qt::LeftButton, Qt::NoButton);
}

// Panes of a document without a screen lie on the browser itself and stay when the next
// document comes: their boxes must no longer point into the document that is gone.
TEST(Browser, BoxesOfPanesOutsideAScreenLetGoOfTheirDocument) {
  BrowserWindow w;
  auto first = std::make_unique<tQLXDomNode>();
  Para(Add(Add(first.get(), QLX_FILE), QLX_PANECENTER), "Ein Bereich ohne Bildschirm.");
  w.browser->ShowDom(std::move(first));
  Settle([] { return false; }, 200);
  w.browser->ShowDom(ScreenDocument(2));
  ASSERT_TRUE(Settle([&] { return LaidOut(*w.browser); }));

  std::set<const tQLXDomNode*> shown;
  std::function<void(const tQLXDomNode&)> collect = [&](const tQLXDomNode& node) {
    shown.insert(&node);
    for (const auto& child : node.Children)
      if (child) collect(*child);
  };
  ASSERT_NE(w.browser->FDocument, nullptr);
  collect(*w.browser->FDocument);
  int boxes = 0;
  for (QWidget* widget : w.browser->findChildren<QWidget*>())
    if (auto* box = dynamic_cast<TQLPaintBox*>(widget); box && box->Tag) {
      ++boxes;
      EXPECT_TRUE(shown.count(box->Tag)) << "a box still shows a node of the former document";
    }
  EXPECT_GT(boxes, 0);
}

// A character reference in a page's text is drawn with the picture the settings' symbol
// database holds for it, not as the missing-picture mark.
TEST(Browser, ReferencesInTextShowTheSymbolPictures) {
  const std::string folder = quilltest::SubFolder("browser-symbols");
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(*NewBitmap(8, 12, 0x00FF00), TPictureFormat::Gif, gif));
  for (const char* size : {"u08", "u10", "u12"})
    quilltest::WriteFile(folder + size + "_20ac.gif", std::string(gif.begin(), gif.end()));
  TTools tools;
  tools.FSymbolsDB = TakeOwnership(new TSymbolsDB(folder));
  QWidget window;
  window.resize(300, 120);
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, nullptr});
  browser->setGeometry(0, 0, 300, 120);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  Para(root.get(), "Preis 5 &#8364; netto");
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(Settle([&] { return LaidOut(*browser); }));
  const QImage image = window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-symbol.png");
  int green = 0, red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      green += qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60;
      red += qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
    }
  EXPECT_GE(green, 8 * 12);
  EXPECT_EQ(red, 0) << "the missing-picture mark";
}
