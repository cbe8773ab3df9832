/*
 * Builds one pane holding a title, paragraphs, rules and lists, lays it out at a width of 500,
 * paints it into an image and checks the result. The same node tree goes through three
 * RenderPaintBox calls: two on a canvas without a painter, then one that draws. The checks then
 * read the boxes the layout left in each node's data and use them to choose which pixels to probe,
 * so tree, layout and image must all come from the same width.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/screenshots_qt.h"

using quilltest::Element;
using quilltest::Text;

namespace {

// Appends one list entry, the dot cell before the text cell. The dot is ordinary text, so bullets,
// numbers and letters all take the same path.
void Item(tQLXDomNode* list, const char* dot, const char* text) {
  tQLXDomNode* item = Element(list, QLX_LI);
  Text(Element(item, QLX_LIDOT), dot);
  Text(Element(item, QLX_LITEXT), text);
}

}  // namespace

TEST(BlockPaint, EveryBlockRuleAndListStyleOnOnePage) {
  quilltest::FakeBrowser browser;
  TCanvasFont base;
  base.Name = "Arial";
  base.Size = 10;
  browser.fonts.BaseText = base;
  TQLBrowserLayout layout(browser);

  tQLXDomNode root;
  tQLXDomNode* pane = Element(&root, QLX_PANECENTER);
  auto data = std::make_unique<TQLXDcData>();
  data->ViewRect = {0, 0, 500, 1000};
  data->Height = 900;
  // The pane owns the data from here on and the local pointer is null; later reads go through
  // NodeData.
  pane->Data = std::move(data);

  Text(Element(pane, QLX_TITLE, {{QLXA_BGCOLOR, "#DDEEFF"}}), "A title on a light blue ground");
  Text(Element(pane, QLX_P, {{QLXA_MARGIN_TOP, "6"}}),
       "A plain paragraph with a top margin of six: the words wrap at the width of the pane and go on "
       "on the next row.");
  Text(Element(pane, QLX_P, {{QLXA_MARGIN_LEFT, "10%"}, {QLXA_MARGIN_RIGHT, "10%"}, {QLXA_BGCOLOR, "#FFF0C0"}}),
       "Ten percent margins on both sides and a yellow ground: the box is narrower than the pane by a fifth.");
  Text(Element(pane, QLX_P, {{QLXA_MARGIN_LEFT, "10"}, {QLXA_INDENT, "30"}}),
       "An indented first row: the first row starts thirty units right of the others, which wrap back to the "
       "left margin of ten.");
  Text(Element(pane, QLX_P, {{QLXA_MARGIN_LEFT, "10"}, {QLXA_INDENT, "-30"}}),
       "A hanging indent: the first row starts thirty units left of the others, which keep the widened "
       "margin below it.");
  Text(Element(pane, QLX_P, {{QLXA_ALIGN, "right"}}), "A right-aligned paragraph.");
  Text(Element(pane, QLX_P, {{QLXA_ALIGN, "center"}}), "A centred paragraph.");
  // No attributes: the rule's defaults. It still counts as a child, number 7, ahead of the two
  // rules probed below.
  Element(pane, QLX_HR);
  Element(pane, QLX_HR, {{QLXA_WIDTH, "50%"}, {QLXA_ALIGN, "right"}, {QLXA_COLOR, "#FF0000"}, {QLXA_SIZE, "3"}});
  Element(pane, QLX_HR, {{QLXA_WIDTH, "200"}, {QLXA_ALIGN, "center"}, {QLXA_COLOR, "#0000FF"}, {QLXA_SIZE, "2"}});
  Element(pane, QLX_P);
  tQLXDomNode* bullets = Element(pane, QLX_LIST, {{QLXA_MARGIN_LEFT, "10"}});
  Item(bullets, "\x95", "A bullet list: the dot column is five wider than the widest bullet.");
  Item(bullets, "\x95", "A second item whose text is long enough to wrap onto a second row beside its bullet.");
  tQLXDomNode* numbers =
      Element(pane, QLX_LIST, {{QLXA_COLWIDTH, "8,92"}, {QLXA_BGCOLOR, "#E0FFE0"}, {QLXA_MARGIN_TOP, "8"}});
  Item(numbers, "1.", "A numbered list on a green ground with a dot column of eight percent of the pane.");
  Item(numbers, "2.", "Second item.");
  Item(numbers, "10.", "Tenth item: the numbers share the column.");
  tQLXDomNode* letters = Element(pane, QLX_LIST, {{QLXA_MARGIN_TOP, "8"}, {QLXA_MARGIN_LEFT, "40"}});
  Item(letters, "a)", "Letters, with a left margin of forty.");
  Item(letters, "b)", "And a second one.");
  Text(Element(pane, QLX_P, {{QLXA_MARGIN_TOP, "8"}}), "A paragraph after the lists.");

  const int width = 500;
  // Every probed block has to end within these 640 rows, as QImage::pixel is only valid inside the
  // image.
  QImage image(width, 640, QImage::Format_RGB32);
  image.fill(Qt::white);
  TPainterCanvas measure;
  // The two passes on the painterless canvas set a different flag each and draw nothing; the
  // painting pass below has both flags off and runs last.
  layout.RenderPaintBox(measure, pane, false, true, nullptr, width, false);
  layout.RenderPaintBox(measure, pane, true, false, nullptr, width, false);
  {
    // The inner scope ends the painter before the image is saved and read.
    QPainter painter(&image);
    TPainterCanvas canvas(&painter);
    canvas.SetClipRect({0, 0, image.width(), image.height()});
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
  }
  image.save(quilltest::ScreenshotDir() + "/blocks.png");

  // Probes: grounds at the right end of their boxes (no text there), the rules' middles.
  const auto* title = NodeData<TQLXPanelData>(pane->Children[0].get());
  EXPECT_EQ(image.pixel(width - 3, title->Top + title->Height / 2), qRgb(0xDD, 0xEE, 0xFF));
  const auto* yellow = NodeData<TQLXPanelData>(pane->Children[2].get());
  // Ten percent of 500 is 50 on each side, which leaves 500 - 2 * 50 = 400. The probes at x 448
  // and 452 straddle the right edge at 450.
  EXPECT_EQ(yellow->Left, 50);
  EXPECT_EQ(yellow->Width, 400);
  EXPECT_EQ(image.pixel(yellow->Left + yellow->Width - 2, yellow->Top + 2), qRgb(0xFF, 0xF0, 0xC0));
  EXPECT_EQ(image.pixel(yellow->Left + yellow->Width + 2, yellow->Top + 2), qRgb(0xFF, 0xFF, 0xFF));
  const auto* red = NodeData<TQLXHRData>(pane->Children[8].get());
  // Half of 500 is 250, and right alignment starts it at 500 - 250 = 250: x 400 lies on the rule,
  // x 200 beside it.
  EXPECT_EQ(red->Left, 250);
  EXPECT_EQ(image.pixel(400, red->Top + red->Height / 2), qRgb(0xFF, 0, 0));
  EXPECT_EQ(image.pixel(200, red->Top + red->Height / 2), qRgb(0xFF, 0xFF, 0xFF));
  const auto* blue = NodeData<TQLXHRData>(pane->Children[9].get());
  // Centred: (500 - 200) / 2 = 150, so the rule spans 150 to 350 and x 250 is its middle.
  EXPECT_EQ(blue->Left, 150);
  EXPECT_EQ(image.pixel(250, blue->Top + blue->Height / 2), qRgb(0, 0, 0xFF));
  const auto* green = NodeData<TQLXListData>(numbers);
  // The first share of "8,92" is the dot column: 8 percent of 500 is 40.
  EXPECT_EQ(green->DotWidth, 40);
  EXPECT_EQ(image.pixel(width - 3, green->Top + 2), qRgb(0xE0, 0xFF, 0xE0));
}
