/*
 * Opens a page of the demo publication in a real browser widget, waits for its layout and grabs
 * the window as an image. It then takes the fraction and bridge nodes from the document tree and
 * checks the grabbed pixels where each node's layout data places its picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include "browser/browser.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"

namespace {

using quilltest::Settle;

// Walks the tree depth first and appends matches without clearing the list, so several calls can
// gather different codes into one vector.
void Collect(tQLXDomNode* node, uint16_t code, std::vector<tQLXDomNode*>& found) {
  if (!node) return;
  if (node->Kind == nkElement && node->Code == code) found.push_back(node);
  for (const auto& child : node->Children) Collect(child.get(), code, found);
}

// The demonstration page of links, fractions and bridges, as a reader sees it.
TEST(BrowserFormulas, TheDemoPageShowsFractionsAndBridgesInTheLine) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  QWidget window;
  window.resize(560, 300);
  // The window owns the browser as its child; books is declared before the window and so outlives
  // both.
  TQLBrowser* browser = new TQLBrowser(&window, {&books, nullptr});
  browser->setGeometry(0, 0, 560, 300);
  window.show();
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "verweise.qlx"));
  ASSERT_TRUE(Settle([&] { return browser->FMainPaintBox && browser->FMainPaintBox->LayoutCount > 0; }));
  const QImage image = window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-links-fractions-bridges.png");

  std::vector<tQLXDomNode*> pictures;
  // Fractions and bridges are counted together: the four expected below say nothing about how many
  // there are of each.
  Collect(browser->FDocument.get(), QLX_FRACTION, pictures);
  Collect(browser->FDocument.get(), QLX_BRIDGE, pictures);
  ASSERT_EQ(pictures.size(), 4u);
  // Picture positions count from the paint box but the image covers the whole window, hence this
  // offset.
  const QPoint box = browser->FMainPaintBox->mapTo(&window, QPoint(0, 0));
  for (const tQLXDomNode* node : pictures) {
    const auto* data = NodeData<TQLXImageData>(node);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->Bitmap, nullptr);
    // A picture taller than the text it stands in, with ink in it: the rule or the digits.
    EXPECT_GT(data->Height, 13);
    int ink = 0;
    // The far edges are excluded: Top 10 with Height 20 reads rows 10 to 29.
    for (int y = data->Top; y < data->Top + data->Height; ++y)
      for (int x = data->Left; x < data->Left + data->Width; ++x) ink += qGray(image.pixel(box + QPoint(x, y))) < 128;
    EXPECT_GT(ink, 5) << node->Code;
  }
  // The links of the page are clickable words.
  EXPECT_GE(browser->Layout().HotRegions.Regions(browser->FMainPaintBox->Canvas).size(), 3u);
}

}  // namespace
