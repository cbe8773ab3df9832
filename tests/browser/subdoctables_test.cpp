// Tables whose cells hold sub-documents, and tables nested in one another, through the
// browser control with its table panels: a table with a sub-document in every row is laid
// out again once they all arrived, not once for each, and shows as the same page with them
// in place; the panels of a nest take each layout's places once, where a fresh show puts them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/tablepanel.h"
#include "document/vocabulary_document.h"
#include "support/screenshots_qt.h"

namespace {

constexpr int kRows = 20;

// The leaf of row n: one paragraph, under the artificial root a read document has.
void AddLeaf(tQLXDomNode& node, const std::string& name) {
  node.AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0,
                                                                                                    "Blatt " + name);
}

// Sub-documents come from memory, one paragraph each, named after their row.
class LeafBrowser final : public TQLBrowser {
 public:
  using TQLBrowser::TQLBrowser;
  bool LoadSubDoc(const std::string& name, tQLXDomNode& node) override {
    ++loaded;
    AddLeaf(node, name);
    return true;
  }
  int loaded = 0;
};

tQLXDomNode* CentrePane(tQLXDomNode& root) {
  return root.AddChild(nkElement, QLX_FILE)
      ->AddChild(nkElement, QLX_SCREEN)
      ->AddChild(nkElement, QLX_SCRMIDDLE)
      ->AddChild(nkElement, QLX_PANECENTER);
}

// A table of kRows rows: a sub-document in the first cell of each (in place: already
// loaded into the tree, as a copy of the page has it), a text beside it.
std::unique_ptr<tQLXDomNode> RowsPage(bool inPlace) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* centre = CentrePane(*root);
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Vor der Tabelle");
  tQLXDomNode* table = centre->AddChild(nkElement, QLX_TABLE);
  SetAttr(table->Attrs, QLXA_BORDER, "1");
  for (int r = 0; r < kRows; ++r) {
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    tQLXDomNode* sub = row->AddChild(nkElement, QLX_TD)->AddChild(nkElement, QLX_SUBDOC);
    const std::string name = "zeile" + std::to_string(r);
    SetAttr(sub->Attrs, QLXA_SRC, name);
    if (inPlace) AddLeaf(*sub, name);
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "daneben " + std::to_string(r));
  }
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Nach der Tabelle");
  return root;
}

// Tables nested depth deep, each as wide as its cell, a paragraph and the next table in the
// first cell of each; the innermost cell also holds a sub-document (in place: already loaded).
// Every table can also take a cell padding and a colour.
std::unique_ptr<tQLXDomNode> NestPage(int depth, bool inPlace = false, const std::string& padding = "",
                                      const std::string& color = "") {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* cell = CentrePane(*root);
  for (int level = 0; level < depth; ++level) {
    tQLXDomNode* table = cell->AddChild(nkElement, QLX_TABLE);
    SetAttr(table->Attrs, QLXA_BORDER, "1");
    SetAttr(table->Attrs, QLXA_WIDTH, "100%");
    if (!padding.empty()) SetAttr(table->Attrs, QLXA_CELLPADDING, padding);
    if (!color.empty()) SetAttr(table->Attrs, QLXA_BGCOLOR, color);
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    cell = row->AddChild(nkElement, QLX_TD);
    cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Ebene " + std::to_string(level));
    row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "daneben " + std::to_string(level));
  }
  tQLXDomNode* sub = cell->AddChild(nkElement, QLX_SUBDOC);
  SetAttr(sub->Attrs, QLXA_SRC, "innen");
  if (inPlace) AddLeaf(*sub, "innen");
  return root;
}

class SubDocTables : public ::testing::Test {
 protected:
  // A browser in its own window, as wide as given.
  LeafBrowser* Open(QWidget& window, int width) {
    window.resize(width, 420);
    auto* browser = new LeafBrowser(&window, TBrowserContext{});
    browser->setGeometry(0, 0, width, 420);
    window.show();
    QApplication::processEvents();
    return browser;
  }
  static std::vector<TTablePanel*> Panels(QWidget& under) {
    std::vector<TTablePanel*> panels;
    for (QWidget* child : under.findChildren<QWidget*>())
      if (auto* panel = dynamic_cast<TTablePanel*>(child); panel && !panel->isHidden()) panels.push_back(panel);
    return panels;
  }
  // Every shown panel's place in the window and size, the cells of its table, and the
  // height of the centre pane's content.
  static std::vector<std::string> Geometry(QWidget& window, TQLBrowser& browser) {
    std::vector<std::string> out;
    out.push_back("page height " + std::to_string(NodeData<TQLXDcData>(browser.FMainPaintBox->Tag)->Height));
    for (TTablePanel* panel : Panels(window)) {
      const QPoint at = panel->mapTo(&window, QPoint(0, 0));
      out.push_back("panel " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " +
                    std::to_string(panel->width()) + "x" + std::to_string(panel->height()));
      const TQLXTableData* table = panel->TableData();
      if (!table) continue;
      for (const tCellArray& line : table->Cells)
        for (const TQLXCellData* cell : line)
          if (cell)
            out.push_back("  cell " + std::to_string(cell->Left) + "," + std::to_string(cell->Top) + " " +
                          std::to_string(cell->Width) + "x" + std::to_string(cell->Height));
    }
    return out;
  }
  // What the window shows (the pixels Qt painted into it) is what drawing it afresh gives:
  // no table was left unpainted.
  static bool ShowsAsDrawn(QWidget& window) {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !shown.isNull() && shown == drawn;
  }
  static void Shot(QWidget& window, const std::string& name) {
    window.grab().toImage().save(quilltest::ScreenshotDir() + "/" + QString::fromStdString(name) + ".png");
  }
};

// Counts the moves and resizes each table panel's window gets.
class GeometryChanges : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && dynamic_cast<TTablePanel*>(watched))
      ++(event->type() == QEvent::Move ? moves : resizes)[watched];
    return false;
  }
  std::map<QObject*, int> moves, resizes;
};

}  // namespace

TEST_F(SubDocTables, ATableWithASubDocumentInEveryRowIsLaidOutOnceTheyArrivedAndShowsAsWithThemInPlace) {
  QWidget awaitedWindow;
  LeafBrowser* awaited = Open(awaitedWindow, 560);
  ASSERT_TRUE(awaited->ShowDom(RowsPage(false)));
  ASSERT_TRUE(awaited->WaitForLayout());
  EXPECT_EQ(awaited->loaded, kRows);
  const int32_t awaitedLayouts = awaited->FMainPaintBox->LayoutCount;

  QWidget placedWindow;
  LeafBrowser* placed = Open(placedWindow, 560);
  ASSERT_TRUE(placed->ShowDom(RowsPage(true)));
  ASSERT_TRUE(placed->WaitForLayout());
  EXPECT_EQ(placed->loaded, 0);
  const int32_t placedLayouts = placed->FMainPaintBox->LayoutCount;

  // Once more when they arrived, and once for the narrower width they were awaited at; it
  // used to be once more for every row.
  EXPECT_LE(awaitedLayouts, placedLayouts + 2);
  const std::vector<std::string> shown = Geometry(awaitedWindow, *awaited);
  EXPECT_GT(shown.size(), static_cast<size_t>(2 * kRows));
  EXPECT_EQ(shown, Geometry(placedWindow, *placed));
  Shot(awaitedWindow, "subdoc-rows-arrived");
  Shot(placedWindow, "subdoc-rows-in-place");
  delete awaited;
  delete placed;
}

// The sub-document at the bottom of a nest makes every table taller when it arrives: each
// panel's window changes once, not at every run of its table in the pass; and they stand
// where a fresh show of the page with the sub-document in place puts them, at the width
// shown and at another one.
TEST_F(SubDocTables, NestedPanelsTakeEachLayoutsPlacesOnceWhereAFreshShowPutsThem) {
  constexpr int kDepth = 8;
  QWidget window;
  LeafBrowser* browser = Open(window, 600);
  ASSERT_TRUE(browser->ShowDom(NestPage(kDepth)));
  browser->PMDynPaneCenter(browser->FLayoutRun);
  ASSERT_EQ(browser->loaded, 0) << "awaited after the first screen";
  ASSERT_EQ(Panels(window).size(), static_cast<size_t>(kDepth));
  GeometryChanges changes;
  for (TTablePanel* panel : Panels(window)) panel->installEventFilter(&changes);
  ASSERT_TRUE(browser->WaitForLayout());
  EXPECT_EQ(browser->loaded, 1);
  EXPECT_EQ(changes.resizes.size(), static_cast<size_t>(kDepth)) << "every table is taller";
  for (const auto& [panel, count] : changes.resizes) EXPECT_EQ(count, 1);
  for (const auto& [panel, count] : changes.moves) EXPECT_EQ(count, 1);

  QWidget freshWindow;
  LeafBrowser* fresh = Open(freshWindow, 600);
  ASSERT_TRUE(fresh->ShowDom(NestPage(kDepth, true)));
  ASSERT_TRUE(fresh->WaitForLayout());
  EXPECT_EQ(Geometry(window, *browser), Geometry(freshWindow, *fresh));
  EXPECT_TRUE(ShowsAsDrawn(window));
  Shot(window, "nest-subdoc-arrived");
  Shot(freshWindow, "nest-subdoc-in-place");

  for (LeafBrowser* shown : {browser, fresh}) {
    shown->setGeometry(0, 0, 563, 420);
    ASSERT_TRUE(shown->WaitForLayout());
  }
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(Geometry(window, *browser), Geometry(freshWindow, *fresh));
  EXPECT_TRUE(ShowsAsDrawn(window));
  delete browser;
  delete fresh;
}

// The dark strips along the left and the bottom of a nest are its tables' one-pixel frames
// side by side: with no padding each table fills its cell, whose first column lies under the
// frame of the table around it and whose last row touches that frame. What the screen shows
// there is black only on a frame; every other pixel, between frames that a padding moves
// apart, has the colour of the table around it, never an unpainted black.
TEST_F(SubDocTables, NestedTablesShowOnlyTheirFramesAndTheirColourAlongTheLeftAndTheBottom) {
  constexpr int kDepth = 8;
  struct Case {
    const char* name;
    const char* padding;
    const char* color;
    QRgb background;
  };
  const Case cases[] = {
      {"nest-frames-flush", "", "", qRgb(255, 255, 255)},
      {"nest-frames-padded", "2", "", qRgb(255, 255, 255)},
      {"nest-frames-coloured", "2", "#FFFF00", qRgb(255, 255, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    LeafBrowser* browser = Open(window, 600);
    ASSERT_TRUE(browser->ShowDom(NestPage(kDepth, true, c.padding, c.color)));
    ASSERT_TRUE(browser->WaitForLayout());
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const std::vector<TTablePanel*> panels = Panels(window);
    ASSERT_EQ(panels.size(), static_cast<size_t>(kDepth));
    std::vector<QRect> frames;
    for (TTablePanel* panel : panels) frames.emplace_back(panel->mapTo(&window, QPoint(0, 0)), panel->size());
    std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.width() > b.width(); });
    const QRect outer = frames.front();
    const QRect inner = frames.back();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    auto onFrame = [&](auto side) {
      return std::any_of(frames.begin(), frames.end(), side);
    };
    // Across the left at the middle of the innermost table, then down its first cell to the
    // bottom of the outermost one.
    const int row = inner.center().y();
    for (int x = outer.left(); x <= inner.left(); ++x) {
      const bool frame = onFrame([&](const QRect& f) { return f.left() == x; });
      EXPECT_EQ(shown.pixel(x, row), frame ? qRgb(0, 0, 0) : c.background) << "left strip x=" << x;
    }
    const int column = inner.left() + 3;
    for (int y = inner.bottom(); y <= outer.bottom(); ++y) {
      const bool frame = onFrame([&](const QRect& f) { return f.bottom() == y; });
      EXPECT_EQ(shown.pixel(column, y), frame ? qRgb(0, 0, 0) : c.background) << "bottom strip y=" << y;
    }
    Shot(window, c.name);
    delete browser;
  }
}
