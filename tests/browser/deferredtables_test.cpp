// A 5,000-row table with a frozen header row in the centre pane, with DYNTABLEAFTERROW 50:
// its first screen paints before the rest is laid out, and a search hit or an anchor in a
// late row is reached only once the rest is there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

#include "browser/browser.h"
#include "core/datetime.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "publisher/qlxwriter.h"
#include "support/screenshots_qt.h"

namespace {

constexpr int kRows = 5000;  // with the header row
constexpr int kHitRow = 4000;
constexpr int kAnchorRow = 4500;
constexpr QRgb kMarkGround = qRgb(0xFF, 0xFF, 0x00);  // the default MARKBGCOLOR

std::unique_ptr<tQLXDomNode> LongTablePage(const std::vector<int>& hitRows = {kHitRow}) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* centre = root->AddChild(nkElement, QLX_FILE)
                            ->AddChild(nkElement, QLX_SCREEN)
                            ->AddChild(nkElement, QLX_SCRMIDDLE)
                            ->AddChild(nkElement, QLX_PANECENTER);
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Vor der Tabelle");
  tQLXDomNode* table = centre->AddChild(nkElement, QLX_TABLE);
  SetAttr(table->Attrs, QLXA_BORDER, "1");
  for (int r = 0; r < kRows; ++r) {
    tQLXDomNode* row = table->AddChild(nkElement, r == 0 ? QLX_TRFIXED : QLX_TR);
    tQLXDomNode* number = row->AddChild(nkElement, QLX_TD);
    tQLXDomNode* text = row->AddChild(nkElement, QLX_TD);
    if (r == 0) {
      number->AddChild(nkText, 0, "Nr.");
      text->AddChild(nkText, 0, "Eintrag");
      continue;
    }
    number->AddChild(nkElement, QLX_ROWNR);
    text->AddChild(nkText, 0, "Zeile " + std::to_string(r) + " ");
    if (std::find(hitRows.begin(), hitRows.end(), r) != hitRows.end()) {
      SetAttr(text->AddChild(nkElement, QLX_SEARCHSTART)->Attrs, QLXA_VISIBLE, "YES");
      text->AddChild(nkText, 0, "Gartenhaus");
      text->AddChild(nkElement, QLX_SEARCHEND);
    }
    if (r == kAnchorRow) SetAttr(text->Attrs, QLXA_ID, "zeile4500");
  }
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Nach der Tabelle");
  return root;
}

class DeferredTable : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.resize(560, 420);
    browser_ = new TQLBrowser(&window_, TBrowserContext{});
    browser_->setGeometry(0, 0, 560, 420);
    window_.show();
    QApplication::processEvents();
    browser_->Layout().DynTableAfterRow = 50;
  }
  void TearDown() override { delete browser_; }

  tQLXDomNode* Table() const {
    tQLXDomNode* centre = browser_->FMainPaintBox->Tag;
    return centre->Children[1].get();
  }
  TQLXTableData& Data() const { return *NodeData<TQLXTableData>(Table()); }
  QWidget* Panel() const { return dynamic_cast<QWidget*>(Data().Panel); }
  // The chain to its end; a debug build lays 5,000 rows out slowly, so longer than
  // WaitForLayout waits.
  bool UntilLaidOut() {
    QElapsedTimer timer;
    timer.start();
    while (browser_->FLayoutPending && timer.elapsed() < 120000) QApplication::processEvents();
    return !browser_->FLayoutPending;
  }
  QImage Shot(const char* name) {
    const QImage image = window_.grab().toImage();
    image.save(quilltest::ScreenshotDir() + "/" + name + ".png");
    return image;
  }
  static int Count(const QImage& image, QRect area, QRgb colour) {
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
    return n;
  }
  static int Ink(const QImage& image, QRect area) {
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 100;
    return n;
  }
  QRect PanelRect() const { return QRect(Panel()->mapTo(&window_, QPoint(0, 0)), Panel()->size()); }
  // The frozen header row at the panel's top.
  QRect HeaderRect() const { return QRect(PanelRect().topLeft() + QPoint(1, 1), QSize(PanelRect().width() - 20, 12)); }

  QWidget window_;
  TQLBrowser* browser_ = nullptr;
};

TEST_F(DeferredTable, TheFirstScreenPaintsBeforeTheRestAndAHitInALateRowIsReachedAfterIt) {
  ASSERT_TRUE(browser_->ShowDom(LongTablePage()));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);

  // The first screen: 50 rows laid out and painted, the rest waiting.
  ASSERT_NE(Data().Panel, nullptr);
  EXPECT_EQ(Data().RowCount, 50);
  EXPECT_EQ(Data().SavedRowCount, kRows);
  EXPECT_TRUE(Data().Cells[kHitRow].empty());  // the later rows' cells are not made yet
  EXPECT_TRUE(browser_->FLayoutPending);
  EXPECT_EQ(browser_->Layout().DynTables.size(), 1u);
  EXPECT_EQ(browser_->HitCount(), 0);  // the hit's row is not laid out yet
  EXPECT_FALSE(browser_->Layout().DisplayList.Entries(browser_->FMainPaintBox->Canvas).empty());
  ASSERT_TRUE(Panel()->isVisible());
  const QImage first = Shot("deferredtable-first-screen");
  EXPECT_GT(Ink(first, PanelRect()), 200);  // rows of text in the table

  ASSERT_TRUE(UntilLaidOut());
  EXPECT_EQ(Data().RowCount, kRows);
  EXPECT_TRUE(Data().DeferredStarted);
  EXPECT_FALSE(Data().Cells[kHitRow][1]->Deferred);
  EXPECT_TRUE(browser_->Layout().DynTables.empty());
  ASSERT_EQ(browser_->HitCount(), 1);
  EXPECT_EQ(Data().Cells[kHitRow][0]->Node->Children[0]->Text, std::to_string(kHitRow));

  // The hit scrolls the table's own body to its row.
  const int32_t rowTop = Data().Cells[kHitRow][1]->Top;
  browser_->FirstHit();
  EXPECT_GT(Data().Panel->VerticalPosition(), rowTop - 40);
  EXPECT_LE(Data().Panel->VerticalPosition(), rowTop + 40);
  QApplication::processEvents();
  const QImage hit = Shot("deferredtable-hit-in-late-row");
  EXPECT_GT(Count(hit, PanelRect(), kMarkGround), 40);
  EXPECT_GT(Ink(hit, HeaderRect()), 20);  // the header stays while the body scrolls
}

TEST_F(DeferredTable, AnAnchorInALateRowLaysTheTableOutAtOnceAndScrollsToItAtTheEnd) {
  browser_->FAnchor = "zeile4500";
  browser_->FAnchorPending = true;
  ASSERT_TRUE(browser_->ShowDom(LongTablePage()));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);
  EXPECT_EQ(Data().RowCount, kRows);
  EXPECT_EQ(Data().SavedRowCount, 0);
  EXPECT_TRUE(browser_->Layout().DynTables.empty());
  // The scroll waits for the end of the chain.
  EXPECT_EQ(Data().Panel->VerticalPosition(), 0);

  ASSERT_TRUE(UntilLaidOut());
  const int32_t rowTop = Data().Cells[kAnchorRow][1]->Top;
  EXPECT_GT(Data().Panel->VerticalPosition(), rowTop - 40);
  EXPECT_LE(Data().Panel->VerticalPosition(), rowTop + 40);
  QApplication::processEvents();
  const QImage image = Shot("deferredtable-anchor-in-late-row");
  EXPECT_GT(Ink(image, PanelRect()), 200);
  EXPECT_GT(Ink(image, HeaderRect()), 20);
}

// Read from bytes, the page tells the show cycle whether it holds hit elements at all, so
// one without any is not walked whole before its first screen; hits read from the stream,
// in rows that wait too, are counted once the rest is laid out, and found then.
TEST_F(DeferredTable, PagesReadFromBytesCountTheHitsOfRowsThatWait) {
  struct Case {
    const char* name;
    std::vector<int> hitRows;
    int32_t index;
    bool lastOnPage;
  };
  const Case cases[] = {
      {"no hit", {}, -1, true},
      {"two hits in late rows", {3000, kHitRow}, 0, false},
      {"one hit in a late row", {kHitRow}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(browser_->ShowData("", publisher::WriteQLX(*LongTablePage(c.hitRows)), ""));
    browser_->PMDynPaneCenter(browser_->FLayoutRun);
    EXPECT_EQ(Data().RowCount, 50);
    EXPECT_EQ(Data().SavedRowCount, kRows);
    ASSERT_TRUE(UntilLaidOut());
    EXPECT_EQ(browser_->FHitIndex, c.index);
    EXPECT_TRUE(browser_->TestCondition("FirstOnPage"));
    EXPECT_EQ(browser_->TestCondition("LastOnPage"), c.lastOnPage);
  }
  // The last page's hit, in a row that waited, is reached once the rest is there.
  ASSERT_TRUE(UntilLaidOut());
  ASSERT_EQ(browser_->HitCount(), 1);
  browser_->FirstHit();
  const int32_t rowTop = Data().Cells[kHitRow][1]->Top;
  EXPECT_GT(Data().Panel->VerticalPosition(), rowTop - 40);
  EXPECT_LE(Data().Panel->VerticalPosition(), rowTop + 40);
}

// The demo's page of fields and a long list: the fields show their texts, a file of the
// book is described and any other name describes the program; the list waits for its rest.
TEST_F(DeferredTable, TheDemoPageShowsItsFieldsAndLaysOutItsLongListInTwoSteps) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  browser_->FContext.BookSet = &books;
  window_.resize(700, 600);
  browser_->setGeometry(0, 0, 700, 600);
  browser_->SetTocTitle("Felder und lange Listen");
  const std::tm before = LocalTimeNow();
  ASSERT_TRUE(browser_->Navigate("mainbook/mainbook", "felder.qlx?Nummern"));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);
  ASSERT_EQ(browser_->Layout().DynTables.size(), 1u);
  tQLXDomNode* list = browser_->Layout().DynTables[0];
  EXPECT_EQ(NodeData<TQLXTableData>(list)->RowCount, 50);
  ASSERT_TRUE(UntilLaidOut());
  EXPECT_EQ(NodeData<TQLXTableData>(list)->RowCount, 401);
  QApplication::processEvents();
  Shot("deferredtable-demo-fields");

  // The row numbers of the first list: decimal, letter, Roman.
  std::vector<const tQLXDomNode*> fields;
  std::function<void(const tQLXDomNode&)> walk = [&](const tQLXDomNode& node) {
    if (node.Kind == nkElement && node.Code == QLX_ROWNR) fields.push_back(&node);
    for (const auto& child : node.Children) walk(*child);
  };
  walk(*browser_->FDocument);
  ASSERT_GE(fields.size(), 12u);
  EXPECT_EQ(fields[3]->Text, "2");
  EXPECT_EQ(fields[4]->Text, "b");
  EXPECT_EQ(fields[5]->Text, "I");

  // The fields of the page: today's date and time, the contents title and the search word
  // as the browser has them, no page numbers on screen; facts of a book file, of the
  // program for a name outside the book; the version values.
  const std::tm after = LocalTimeNow();
  std::vector<std::string> macros, files, versions;
  std::function<void(const tQLXDomNode&)> texts = [&](const tQLXDomNode& node) {
    if (node.Kind == nkElement && node.Code == QLX_MACRO) macros.push_back(node.Text);
    if (node.Kind == nkElement && node.Code == QLX_FILEINFO) files.push_back(node.Text);
    if (node.Kind == nkElement && node.Code == QLX_VERSINFO) versions.push_back(node.Text);
    for (const auto& child : node.Children) texts(*child);
  };
  texts(*browser_->FDocument);
  ASSERT_EQ(macros.size(), 6u);
  EXPECT_TRUE(macros[0] == ShortDateText(before) || macros[0] == ShortDateText(after)) << macros[0];
  EXPECT_TRUE(macros[1] == TimeText(before, false) || macros[1] == TimeText(after, false)) << macros[1];
  EXPECT_EQ(macros[2], "Felder und lange Listen");
  EXPECT_EQ(macros[3], "Nummern \n");
  EXPECT_EQ(macros[4], "");
  EXPECT_EQ(macros[5], "");
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0], "mainbook.cfg");
  EXPECT_FALSE(files[1].empty());
  EXPECT_EQ(files[1].find_first_not_of("0123456789"), std::string::npos) << files[1];
  EXPECT_FALSE(files[2].empty());
  EXPECT_FALSE(files[3].empty());
  EXPECT_NE(files[4], "hostname");  // the program's own name instead
  EXPECT_FALSE(files[4].empty());
  ASSERT_EQ(versions.size(), 3u);

  // A name outside the book's folder describes the program instead.
  EXPECT_EQ(browser_->BookFile("../mainbook/mainbook.cfg"), "");
  EXPECT_EQ(browser_->BookFile("/etc/hostname"), "");
  EXPECT_EQ(browser_->BookFile("../../Quillarium.cfg"), "");
  EXPECT_EQ(browser_->BookFile("nichtda.cfg"), "");
  EXPECT_NE(browser_->BookFile("MAINBOOK.CFG"), "");
  browser_->FContext.BookSet = nullptr;
}

}  // namespace
