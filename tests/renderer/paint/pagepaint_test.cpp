#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/paintercanvas_qt.h"
#include "platform/qlbitmap_qt.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/screenshots_qt.h"

using quilltest::Element;
using quilltest::Text;

namespace {

// A centre pane 10 units in from the canvas's corner, laid out by a browser whose base text
// is Arial 10.
class PagePaint : public ::testing::Test {
 protected:
  PagePaint() : layout(WithBaseFont(browser)) {
    auto data = std::make_unique<TQLXDcData>();
    data->Left = 10;
    data->Top = 10;
    pane->Data = std::move(data);
  }
  static quilltest::FakeBrowser& WithBaseFont(quilltest::FakeBrowser& browser) {
    TCanvasFont base;
    base.Name = "Arial";
    base.Size = 10;
    browser.fonts.BaseText = base;
    return browser;
  }

  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout;
  tQLXDomNode root;
  tQLXDomNode* pane = Element(&root, QLX_PANECENTER);
};

}  // namespace

TEST_F(PagePaint, APageOfTextIsLaidOutAndPaintedInsideThePane) {
  NodeData<TQLXDcData>(pane)->ViewRect = {0, 0, 420, 400};
  tQLXDomNode* p1 = Element(pane, QLX_P);
  Text(p1,
       "A page of text laid out by the renderer: words wrap at blanks, behind hyphens in well-known "
       "compounds and at soft hyphens in long words such as Donau&shy;dampf&shy;schiff&shy;fahrts&shy;"
       "gesell&shy;schaft, while hard\xFF"
       "spaces hold words together. ");
  Text(Element(p1, QLX_B), "Bold words");
  Text(p1, " continue the row, ");
  Text(Element(p1, QLX_I), "italic ones");
  Text(p1, " too, and raised text sits above the line: E = mc");
  Text(Element(p1, QLX_SUP), "2");
  Text(p1, ", lowered below it: H");
  Text(Element(p1, QLX_SUB), "2");
  Text(p1, "O.");
  tQLXDomNode* p2 = Element(pane, QLX_P);
  Text(Element(p2, QLX_U), "An underlined sentence.");
  Text(p2, " ");
  Text(Element(p2, QLX_CAPS), "capitals by markup");
  Text(p2, " and ");
  tQLXDomNode* expanded = Element(p2, QLX_EXPANDED);
  SetAttr(expanded->Attrs, QLXA_CHARSPACE, "3");
  Text(expanded, "spaced letters");
  Text(p2, ". The paragraph goes on long enough to wrap onto a second row of the pane, as a reader expects.");

  const int width = 400;
  QImage image(width + 20, 220, QImage::Format_RGB32);
  image.fill(Qt::white);
  TPainterCanvas measure;
  layout.RenderPaintBox(measure, pane, false, true, nullptr, width, false);
  layout.RenderPaintBox(measure, pane, true, false, nullptr, width, false);
  {
    QPainter painter(&image);
    TPainterCanvas canvas(&painter);
    canvas.SetClipRect({0, 0, image.width(), image.height()});
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
  }
  image.save(quilltest::ScreenshotDir() + "/page.png");

  // Each paragraph is one row of the pane; its text rows are the paragraph's own.
  const auto* laidOut = NodeData<TQLXDcData>(pane);
  std::vector<std::pair<int, tDRow>> textRows;  // top, row
  for (tQLXDomNode* p : {p1, p2}) {
    const auto* block = NodeData<TQLXPanelData>(p);
    ASSERT_NE(block, nullptr);
    int top = block->Top;
    for (const tDRow& row : block->Rows) {
      textRows.push_back({top, row});
      top += row.Height;
    }
  }
  EXPECT_GE(textRows.size(), 6u);
  // Ink only inside the pane's content box; some on every measured row.
  int bottom = 10;
  for (const tDRow& row : laidOut->Rows) bottom += row.Height;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        ASSERT_GE(x, 10) << y;
        ASSERT_LT(x, 10 + width + 2) << y;
        ASSERT_GE(y, 8) << x;
        ASSERT_LT(y, bottom + 4) << x;
      }
  for (const auto& [top, row] : textRows) {
    if (row.Height == 0) continue;
    int ink = 0;
    for (int yy = top; yy < top + row.Height; ++yy)
      for (int x = 10; x < 10 + width; ++x) ink += qGray(image.pixel(x, yy)) < 128;
    EXPECT_GT(ink, 0) << "row at " << top;
  }
}

// A paint walks on below what it exposes and leaves out the words there and above it: the
// words of a band exposed alone (a scrolled page, a partial repaint) must come out as they
// do when the whole screen is painted, also in raised, underlined and bold text.
TEST_F(PagePaint, AnExposedBandPaintsTheWordsAWholeScreenPaintsThere) {
  for (int i = 0; i < 40; ++i) {
    tQLXDomNode* p = Element(pane, QLX_P);
    Text(p, ("Paragraph " + std::to_string(i) + " of a page long enough to be scrolled, with ").c_str());
    Text(Element(p, QLX_B), "bold");
    Text(p, ", ");
    Text(Element(p, QLX_U), "underlined");
    Text(p, " and raised text: x");
    Text(Element(p, QLX_SUP), "2");
    Text(p, " and a reference &amp; inside.");
  }
  const int width = 400;
  TPainterCanvas measure;
  layout.RenderPaintBox(measure, pane, false, true, nullptr, width, false);
  layout.RenderPaintBox(measure, pane, true, false, nullptr, width, false);

  const int scrolled = 300;
  const QRect band(0, 30, width + 20, 40);
  auto paint = [&](const QRect& exposed) {
    QImage image(width + 20, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto* data = NodeData<TQLXDcData>(pane);
    data->CanvasOffsetY = scrolled;
    // A view from the pane's top as high as the exposed part (the walk goes on to twice
    // that height).
    data->ViewRect = {exposed.left(), scrolled, exposed.right() + 1, scrolled + exposed.height()};
    QPainter painter(&image);
    painter.setClipRect(exposed);  // as a paint event clips to what it exposes
    TPainterCanvas canvas(&painter);
    canvas.SetClipRect({exposed.left(), exposed.top(), exposed.right() + 1, exposed.bottom() + 1});
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
    return image;
  };
  const QImage whole = paint(QRect(0, 0, width + 20, 200));
  const QImage part = paint(band);
  whole.save(quilltest::ScreenshotDir() + "/page-scrolled.png");
  part.save(quilltest::ScreenshotDir() + "/page-scrolled-band.png");
  int dark = 0;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) {
      ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
      dark += qGray(part.pixel(x, y)) < 128;
    }
  EXPECT_GT(dark, 200);
}

// BGFIT "split": a framed background keeps its frame at the pane's edges, whatever the pane's
// width, where a whole stretch would widen the frame and move it inwards.
TEST_F(PagePaint, ASplitBackgroundKeepsItsEdgesAndRepeatsItsMiddle) {
  NodeData<TQLXDcData>(pane)->ViewRect = {0, 0, 420, 200};
  Text(Element(pane, QLX_P), "Text over a framed background.");
  // 40 x 20: white, black columns at 2 and 37, the middle column (19, where the left
  // corner ends) red.
  QImage skin(40, 20, QImage::Format_RGB888);
  skin.fill(Qt::white);
  for (int y = 0; y < skin.height(); ++y) {
    skin.setPixel(2, y, qRgb(0, 0, 0));
    skin.setPixel(37, y, qRgb(0, 0, 0));
    skin.setPixel(19, y, qRgb(255, 0, 0));
  }
  auto* data = NodeData<TQLXDcData>(pane);
  data->Background = std::make_unique<TQLBitmap>();
  data->Background->Private().image = skin;
  data->BackgroundFit = 3;

  const int width = 400;
  TPainterCanvas measure;
  layout.RenderPaintBox(measure, pane, false, true, nullptr, width, false);
  layout.RenderPaintBox(measure, pane, true, false, nullptr, width, false);
  ASSERT_GT(data->Height, 4);
  QImage image(width + 40, data->Height + 20, QImage::Format_RGB32);
  image.fill(Qt::blue);
  {
    QPainter painter(&image);
    TPainterCanvas canvas(&painter);
    canvas.SetClipRect({0, 0, image.width(), image.height()});
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
  }
  image.save(quilltest::ScreenshotDir() + "/page-split-background.png");

  // The background covers (0, 0) to (width + 20, height): the pane's width and the 20 the
  // screen keeps beside it.
  const int w = width + 20;
  const int y = 1;  // above the text
  const auto rgb = [&](int x) { return image.pixel(x, y) & 0xFFFFFF; };
  EXPECT_EQ(rgb(2), 0x000000u) << "the left frame stays at its column";
  EXPECT_EQ(rgb(w - 40 + 37), 0x000000u) << "the right frame stays as far from the right edge";
  EXPECT_EQ(rgb(0), 0xFFFFFFu);
  EXPECT_EQ(rgb(w - 1), 0xFFFFFFu);
  for (int x : {19, 20, 100, 210, 300, w - 21}) EXPECT_EQ(rgb(x), 0xFF0000u) << x;
  EXPECT_EQ(rgb(w - 19), 0xFFFFFFu) << "the right corner";
  // Nothing beyond the background's rectangle.
  EXPECT_EQ(rgb(w), 0x0000FFu);
  EXPECT_EQ(image.pixel(100, data->Height) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(2, data->Height - 1) & 0xFFFFFF, 0x000000u);
}
