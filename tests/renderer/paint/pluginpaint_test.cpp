// Plug-in pictures (OBJECT TYPE "qlextern") painted on QPainter where the layout put them,
// also behind text of their paragraph.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserlayout.h"
#include "renderer/externobjects.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "support/testplugin.h"

using quilltest::Element;
using quilltest::Text;

namespace {

// Each case lays out one paragraph without painting, notes where the picture landed, then paints
// into an image and looks for the picture's red pixels at that spot.
TEST(PluginPaint, APluginPictureIsPaintedWhereItWasMeasured) {
  const std::string folder = quilltest::FolderWithPicturePlugin("paint-dll");
  TExternObjects plugins(folder);
  struct Case {
    const char* name;
    const char* before;  // text of the paragraph before the picture
    const char* after;
  };
  const Case cases[] = {
      {"first in its paragraph", "", " danach"},
      {"behind a word", "Bild ", " danach"},
      {"behind a wrapped row", "Ein Absatz, dessen Text bis in die zweite Zeile reicht, bevor das Bild ", " folgt."},
      {"between two text runs", "Vor ", "und nach dem Bild."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quilltest::FakeBrowser browser;
    TCanvasFont base;
    base.Name = "Arial";
    base.Size = 10;
    base.Color = 0x0000FF;  // red: the test plug-in paints in the text's colour
    browser.fonts.BaseText = base;
    TQLBrowserLayout layout(browser);
    layout.Context.ExternObjects = &plugins;
    tQLXDomNode root;
    tQLXDomNode* pane = Element(&root, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 300, 200};
    pane->Data = std::move(data);
    tQLXDomNode* para = Element(pane, QLX_P);
    // An empty string adds no text node, so in the first case the picture really is the
    // paragraph's first child.
    if (*c.before) Text(para, c.before);
    tQLXDomNode* object = Element(para, QLX_OBJECT, {{QLXA_TYPE, "qlextern"}, {QLXA_VALUE, "testbild"}, {QLXA_SRC, "rot"}});
    Text(para, c.after);

    const int width = 300;
    TPainterCanvas measure;
    // Two layout passes run in this order on a canvas without a painter; the later call with both
    // flags false does the painting.
    layout.RenderPaintBox(measure, pane, false, true, nullptr, width, false);
    layout.RenderPaintBox(measure, pane, true, false, nullptr, width, false);
    const auto* objectData = NodeData<TQLXObjectData>(object);
    // The assertions end the whole test here, because the lines below dereference each of these
    // pointers.
    ASSERT_NE(objectData, nullptr);
    ASSERT_NE(objectData->ImageNode, nullptr);
    const auto* picture = NodeData<TQLXImageData>(objectData->ImageNode.get());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Bitmap, nullptr);
    const QPoint measured(picture->Left, picture->Top);
    // Text in front must have pushed the picture right, even on a wrapped row.
    if (*c.before) EXPECT_GT(measured.x(), 10);

    QImage image(width, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block destroys the painter before the image is saved and read.
      QPainter painter(&image);
      TPainterCanvas canvas(&painter);
      canvas.SetClipRect({0, 0, image.width(), image.height()});
      layout.RenderPaintBox(canvas, pane, false, false, nullptr, width, false);
    }
    if (std::string(c.name) == "behind a wrapped row") image.save(quilltest::ScreenshotDir() + "/plugin-picture-behind-text.png");
    // Painting must leave the position alone, as the pixel checks rely on the measured one.
    EXPECT_EQ(QPoint(picture->Left, picture->Top), measured);
    // The 40 x 30 red picture lies where it was measured, and nowhere left of it on its row.
    EXPECT_EQ(image.pixel(measured + QPoint(20, 15)) & 0xFFFFFF, 0xFF0000u);
    // The font colour has red in its low byte, QImage in its high one, so 0x0000FF reads back as
    // 0xFF0000. The mask drops alpha.
    EXPECT_EQ(image.pixel(measured + QPoint(38, 28)) & 0xFFFFFF, 0xFF0000u);
    // For a picture at x 0 the probe would be at -3, outside the image, so it is skipped.
    if (measured.x() > 4) EXPECT_NE(image.pixel(QPoint(measured.x() - 3, measured.y() + 15)) & 0xFFFFFF, 0xFF0000u);
  }
}

}  // namespace
