/*
 * Checks how a panel turns a skin picture into its background and which mouse positions it claims.
 * SetBackground and a resize produce the picture in FRendered, and painting puts it on the widget,
 * so tests read either FRendered or a probed pixel. Most skins come from CoordinateImage, whose
 * pixels encode their own position, which shows from where in the skin a panel pixel was taken.
 * The mode flags are plain fields, set before SetBackground where they must affect the rendering.
 */
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/skindraw_qt.h"
#include "support/picture_fixtures.h"
#include "widgetfixtures.h"

namespace {

using uitest::Coordinate;

// The panel sits at (10, 10) in a host 40 pixels larger each way, so host position (30, 15) is
// panel position (20, 5). The host owns the panel and deletes it.
struct PanelOnHost {
  explicit PanelOnHost(QSize size, bool transparent = false) {
    host.resize(size.width() + 40, size.height() + 40);
    panel = new TQLPanel(&host, transparent);
    panel->setGeometry(10, 10, size.width(), size.height());
    host.show();
  }
  QWidget host;
  TQLPanel* panel;
};

uint32_t Rendered(const TQLPanel& panel, int x, int y) { return panel.FRendered->Pixel(x, y); }

// Halves go to the even neighbour: 21 / 2 = 10.5 gives 10, 23 / 2 = 11.5 gives 12, and the height
// 9 / 2 = 4.5 gives 4.
TEST(SkinnablePanel, CornerSizeIsHalfTheSkinRoundedToEven) {
  struct Case {
    int width, corner;
  } cases[] = {{21, 10}, {22, 11}, {23, 12}, {40, 20}, {1, 0}};
  for (const Case& c : cases) {
    TQLPanel panel(nullptr, false);
    panel.SetBackground(uitest::Solid(c.width, 9, qRgb(1, 2, 3)).get());
    EXPECT_EQ(panel.FCornerWidth, c.corner) << c.width;
    EXPECT_EQ(panel.FCornerHeight, 4) << c.width;
    EXPECT_EQ(panel.FSkinWidth, c.width);
    EXPECT_EQ(quilltest::ImageDepth(*panel.FRendered), 24);
  }
}

// The skin of 40 by 30 has corners of 20 by 15. Pixels on the right are shifted by 100 - 40 = 60,
// so column 85 shows skin column 25, and those at the bottom by 80 - 30 = 50, so row 70 shows row
// 20.
TEST(SkinnablePanel, EdgeStretchKeepsCornersAndRepeatsTheMiddleColumnAndRow) {
  PanelOnHost on(QSize(100, 80));
  on.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(40, 30)).get());
  ASSERT_EQ(on.panel->FRendered->Width(), 100);
  ASSERT_EQ(on.panel->FRendered->Height(), 80);
  // Corners unscaled.
  EXPECT_EQ(Rendered(*on.panel, 0, 0), Coordinate(0, 0));
  EXPECT_EQ(Rendered(*on.panel, 19, 14), Coordinate(19, 14));
  EXPECT_EQ(Rendered(*on.panel, 85, 3), Coordinate(25, 3));
  EXPECT_EQ(Rendered(*on.panel, 99, 79), Coordinate(39, 29));
  EXPECT_EQ(Rendered(*on.panel, 3, 70), Coordinate(3, 20));
  // Columns 20 to 80 repeat column 19, rows 15 to 65 repeat row 14.
  EXPECT_EQ(Rendered(*on.panel, 20, 5), Coordinate(19, 5));
  // Column 80 would be skin column 20 by the shift of 60, but the repeated middle reaches one
  // column further and covers it; row 65 behaves the same way.
  EXPECT_EQ(Rendered(*on.panel, 80, 5), Coordinate(19, 5));
  EXPECT_EQ(Rendered(*on.panel, 81, 5), Coordinate(21, 5));
  EXPECT_EQ(Rendered(*on.panel, 5, 15), Coordinate(5, 14));
  EXPECT_EQ(Rendered(*on.panel, 5, 65), Coordinate(5, 14));
  EXPECT_EQ(Rendered(*on.panel, 5, 66), Coordinate(5, 16));
  EXPECT_EQ(Rendered(*on.panel, 50, 40), Coordinate(19, 14));
  // What the panel paints is the rendered picture.
  EXPECT_EQ(uitest::Probe(on.panel, 85, 3), Coordinate(25, 3));
  EXPECT_EQ(uitest::Probe(on.panel, 50, 70), Coordinate(19, 20));
  uitest::SaveShot(on.panel, "panel_edge_stretched");
}

// Each quarter is 15 by 10 pixels. The right ones start at skin column 40 - 15 = 25 and the lower
// ones at skin row 30 - 10 = 20.
TEST(SkinnablePanel, EdgeStretchOnASmallerPanelCutsQuartersFromTheSkinCorners) {
  PanelOnHost on(QSize(30, 20));
  on.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(40, 30)).get());
  EXPECT_EQ(Rendered(*on.panel, 0, 0), Coordinate(0, 0));
  EXPECT_EQ(Rendered(*on.panel, 14, 9), Coordinate(14, 9));
  EXPECT_EQ(Rendered(*on.panel, 15, 0), Coordinate(25, 0));
  EXPECT_EQ(Rendered(*on.panel, 0, 10), Coordinate(0, 20));
  EXPECT_EQ(Rendered(*on.panel, 29, 19), Coordinate(39, 29));
}

// The limit lies between 21 and 22 pixels of width: at 21 the rendered picture keeps the skin's
// size, at 22 it takes the panel's.
TEST(SkinnablePanel, ASkinTooNarrowForEdgeStretchIsDrawnUnscaled) {
  PanelOnHost narrow(QSize(100, 80));
  narrow.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(21, 30)).get());
  EXPECT_EQ(narrow.panel->FRendered->Width(), 21);
  EXPECT_EQ(uitest::Probe(narrow.panel, 20, 29), Coordinate(20, 29));

  PanelOnHost wide(QSize(100, 80));
  wide.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(22, 30)).get());
  EXPECT_EQ(wide.panel->FRendered->Width(), 100);
  EXPECT_EQ(Rendered(*wide.panel, 99, 0), Coordinate(21, 0));
}

TEST(SkinnablePanel, PlainStretchedAndTiledModes) {
  // Stretching 16 pixels to 40 maps position 39 to 39 * 16 / 40 = 15, rounded down, and 20 to 8.
  // Tiling takes the remainder by 16, so 17 gives 1 and 39 gives 7. Tiling also wins over edge
  // stretch when both flags are set.
  struct Case {
    const char* name;
    bool stretch, tile, edge;
    QPoint at;
    uint32_t expected;
  } cases[] = {
      {"plain", false, false, false, QPoint(5, 7), Coordinate(5, 7)},
      {"plain", false, false, false, QPoint(30, 30), 0xFFFFFF},  // beyond the skin: white
      {"stretched", true, false, true, QPoint(0, 0), Coordinate(0, 0)},
      {"stretched", true, false, true, QPoint(39, 39), Coordinate(15, 15)},
      {"stretched", true, true, true, QPoint(20, 20), Coordinate(8, 8)},  // stretch wins over tile
      {"tiled", false, true, true, QPoint(17, 2), Coordinate(1, 2)},
      {"tiled", false, true, true, QPoint(33, 33), Coordinate(1, 1)},
      {"tiled", false, true, false, QPoint(39, 16), Coordinate(7, 0)},  // tile wins over plain
  };
  for (const Case& c : cases) {
    PanelOnHost on(QSize(40, 40));
    // The flags must be in place before SetBackground, which renders with them.
    on.panel->FStretch = c.stretch;
    on.panel->FTile = c.tile;
    on.panel->FEdgeStretch = c.edge;
    on.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(16, 16)).get());
    EXPECT_EQ(uitest::Probe(on.panel, c.at.x(), c.at.y()), c.expected) << c.name << " at " << c.at.x();
    if (c.tile && !c.stretch && c.edge) uitest::SaveShot(on.panel, "panel_tiled");
  }
}

TEST(SkinnablePanel, RendersAgainForEveryNewSize) {
  PanelOnHost on(QSize(100, 80));
  on.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(40, 30)).get());
  on.panel->resize(60, 50);
  ASSERT_EQ(on.panel->FRendered->Width(), 60);
  // The shifts are now 60 - 40 = 20 and 50 - 30 = 20, so the last pixel still shows the skin's
  // last one.
  EXPECT_EQ(Rendered(*on.panel, 59, 49), Coordinate(39, 29));
  EXPECT_EQ(Rendered(*on.panel, 40, 0), Coordinate(19, 0));  // 60 - 20 is still a middle column
  EXPECT_EQ(Rendered(*on.panel, 41, 0), Coordinate(21, 0));
}

TEST(SkinnablePanel, WithoutSkinPaintsAsAPanelOrNothingWhenTransparent) {
  QWidget host;
  host.resize(100, 60);
  // The host paints its green itself, so that it can show through the transparent panel.
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, QColor(0, 128, 0));
  host.setPalette(palette);
  auto* opaque = new TQLPanel(&host, false);
  opaque->setGeometry(0, 0, 50, 60);
  opaque->SetColor(0x0000FF);  // red as 0xBBGGRR
  auto* transparent = new TQLPanel(&host, true);
  transparent->setGeometry(50, 0, 50, 60);
  transparent->SetColor(0x0000FF);
  host.show();
  // Grabbing the host rather than the panels gives the picture with both laid over its background.
  const QImage shot = host.grab().toImage();
  EXPECT_EQ(shot.pixel(25, 30) & 0xFFFFFF, 0xFF0000u);
  // The transparent panel leaves the host's green untouched, although it was given the same red.
  EXPECT_EQ(shot.pixel(75, 30) & 0xFFFFFF, 0x008000u);
}

TEST(SkinnablePanel, BlackFrameOutlinesTheClientArea) {
  PanelOnHost on(QSize(40, 30));
  on.panel->SetBackground(uitest::Solid(16, 16, qRgb(200, 200, 0)).get());
  on.panel->FBlackFrame = true;
  // The skin is already rendered when the flag changes, so a repaint alone has to bring the frame.
  on.panel->update();
  EXPECT_EQ(uitest::Probe(on.panel, 0, 0), 0u);
  EXPECT_EQ(uitest::Probe(on.panel, 39, 29), 0u);
  EXPECT_EQ(uitest::Probe(on.panel, 39, 10), 0u);
  EXPECT_EQ(uitest::Probe(on.panel, 5, 5), 0xC8C800u);
}

TEST(SkinnablePanel, TransparentSkinPixelsLetTheMouseThrough) {
  QImage image(30, 30, QImage::Format_RGB888);
  image.fill(qRgb(255, 0, 255));
  // Columns 0 to 14 become blue; the rest stays in the magenta that is declared transparent below.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 15; ++x) image.setPixel(x, y, qRgb(0, 0, 200));
  auto skin = uitest::Bitmap(image);
  skin->Transparent = true;
  skin->TransparentColor = 0xFF00FF;

  PanelOnHost withSkin(QSize(30, 30), true);
  // Without edge stretch the skin is drawn unscaled, and panel and skin pixels coincide.
  withSkin.panel->FEdgeStretch = false;
  withSkin.panel->SetBackground(skin.get());
  EXPECT_EQ(withSkin.panel->WMNCHitTest(QPoint(5, 5)), HTCLIENT);
  EXPECT_EQ(withSkin.panel->WMNCHitTest(QPoint(20, 5)), HTTRANSPARENT);
  EXPECT_EQ(withSkin.host.childAt(15, 15), withSkin.panel);
  // Panel position (20, 5) is transparent, so the lookup passes the panel and finds no child of
  // the host.
  EXPECT_EQ(withSkin.host.childAt(30, 15), nullptr);

  // A child on a transparent pixel still takes its clicks.
  auto* child = new QWidget(withSkin.panel);
  child->setGeometry(20, 20, 5, 5);
  child->show();
  EXPECT_EQ(withSkin.host.childAt(32, 32), child);

  // A transparent panel without a skin has no picture to look through, so it keeps its clicks.
  PanelOnHost withoutSkin(QSize(30, 30), true);
  EXPECT_EQ(withoutSkin.panel->WMNCHitTest(QPoint(20, 5)), HTCLIENT);
  EXPECT_EQ(withoutSkin.host.childAt(30, 15), withoutSkin.panel);

  // An opaque panel keeps every click, whatever its skin.
  PanelOnHost opaque(QSize(30, 30), false);
  opaque.panel->SetBackground(skin.get());
  EXPECT_EQ(opaque.panel->WMNCHitTest(QPoint(20, 5)), HTCLIENT);
  EXPECT_EQ(opaque.host.childAt(30, 15), opaque.panel);
}

TEST(SkinnablePanel, RegionFromChildrenFollowsTheChildren) {
  PanelOnHost on(QSize(100, 100));
  on.panel->FRegionFromChildren = true;
  auto* a = new QWidget(on.panel);
  a->setGeometry(0, 0, 10, 10);
  auto* b = new QWidget(on.panel);
  b->setGeometry(50, 50, 20, 20);
  a->show();
  b->show();
  on.panel->resize(90, 90);
  // Panel position (30, 30) lies in neither child, so the panel does not count as hit there.
  EXPECT_EQ(on.host.childAt(10 + 30, 10 + 30), nullptr);
  EXPECT_EQ(on.host.childAt(10 + 55, 10 + 55), b);
  // Moving a child without resizing the panel must be enough to move the region along.
  b->move(20, 20);
  EXPECT_EQ(on.host.childAt(10 + 25, 10 + 25), b);
  EXPECT_EQ(on.host.childAt(10 + 55, 10 + 55), nullptr);
}

TEST(SkinnablePanel, PanelCountCountsEveryConstructionAndNeverGoesDown) {
  // Compared relative to this value, because panels of other tests in the same process count too.
  const int32_t before = PanelCount;
  {
    TQLPanel a(nullptr, false);
    auto b = std::make_unique<TQLPanel>(nullptr, true);
    b.reset();
    // Declared after its parent and so destroyed before it, which keeps the parent from deleting
    // an object on the stack.
    TQLPanel c(&a, false);
  }
  EXPECT_EQ(PanelCount, before + 3);
}

TEST(SkinnablePanel, ResizeFiresOnResizeBeforeRendering) {
  PanelOnHost on(QSize(100, 80));
  on.panel->SetBackground(uitest::Bitmap(uitest::CoordinateImage(40, 30)).get());
  // Stays at -1 if the event never fires.
  int renderedWidthSeen = -1;
  on.panel->OnResize = [&](QObject* sender) {
    EXPECT_EQ(sender, on.panel);
    // The handler still finds the picture of the old width 100; the one of width 70 exists once
    // resize has returned.
    renderedWidthSeen = on.panel->FRendered->Width();
  };
  on.panel->resize(70, 80);
  EXPECT_EQ(renderedWidthSeen, 100);
  EXPECT_EQ(on.panel->FRendered->Width(), 70);
}

}  // namespace
