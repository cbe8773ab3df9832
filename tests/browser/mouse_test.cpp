#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <tuple>

#include "browser/browser.h"
#include "browser/tablepanel.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/tablepanels_qt.h"
#include "support/showntext_qt.h"
#include "ui/scrollbar.h"
#include "ui/scrollpane.h"
#include "ui/stdcontrols.h"

namespace {

using quilltest::Settle;

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}

struct LinkClick {
  std::string link, location, target;
};

// A browser in an offscreen window showing a page of the test's making.
class LinkPage {
 public:
  using TMake = std::function<TQLBrowser*(QWidget* parent, const TBrowserContext& context)>;
  explicit LinkPage(const TMake& make = nullptr) {
    window.resize(480, 300);
    browser = make ? make(&window, {nullptr, &tools}) : new TQLBrowser(&window, {nullptr, &tools});
    browser->setGeometry(0, 0, 480, 300);
    browser->OnLinkClick = [this](TQLBrowser*, const std::string& link, const std::string& location,
                                  const std::string& target) {
      clicks.push_back({link, location, target});
    };
    browser->OnStatusText = [this](TQLBrowser*, const std::string& text) { status = text; };
    window.show();
    root = std::make_unique<tQLXDomNode>();
    page = Add(root.get(), QLX_FILE);
  }
  tQLXDomNode* Para(const char* text, const char* id = nullptr) {
    tQLXDomNode* p = Add(page, QLX_P);
    if (id) SetAttr(p->Attrs, QLXA_ID, id);
    if (text) p->AddChild(nkText, 0, text);
    return p;
  }
  tQLXDomNode* Link(tQLXDomNode* p, const char* ref, const char* text, const char* target = nullptr) {
    tQLXDomNode* link = Add(p, QLX_LINK, {{QLXA_REF, ref}});
    if (target) SetAttr(link->Attrs, QLXA_TARGET, target);
    link->AddChild(nkText, 0, text);
    return link;
  }
  void Show() {
    browser->ShowDom(std::move(root), "book");
    browser->FURL = "book/page.qlx";
    ASSERT_TRUE(Settle([this] {
      return browser->FMainPaintBox && !NodeData<TQLXDcData>(browser->FMainPaintBox->Tag)->LayoutPending &&
             browser->FMainPaintBox->LayoutCount > 0;
    }));
    Grab();
  }
  // Paints, which registers the hot regions of what is shown.
  QImage Grab() { return browser->FMainPaintBox->grab().toImage(); }
  // The first region of the node, in box coordinates.
  TRect RegionOf(const tQLXDomNode* node) const {
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(browser->FMainPaintBox->Canvas))
      if (region.Node == node) return region.Rect;
    return {};
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = browser->FMainPaintBox;
    QMouseEvent event(type, QPointF(at), QPointF(box->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, at, button);
    Mouse(QEvent::MouseButtonRelease, at, button);
  }
  static QPoint Middle(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  std::vector<std::string> MenuTexts() const {
    std::vector<std::string> texts;
    if (QMenu* menu = browser->PopupMenu())
      for (QAction* action : menu->actions())
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
  }

  TTools tools;
  QWidget window;
  TQLBrowser* browser;
  std::unique_ptr<tQLXDomNode> root;
  tQLXDomNode* page;
  std::vector<LinkClick> clicks;
  std::string status;
};

// The vertical bar's small change of the pane.
int LineStep(TQLScrollPane* pane) {
  if (pane->FVertBar) return pane->FVertBar->SmallChange;
  return pane->FStdVertBar ? pane->FStdVertBar->SmallChange : 0;
}

// Pixels of a colour family inside the rectangle.
int Count(const QImage& image, const TRect& r, bool (*wanted)(QRgb)) {
  int n = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) n += wanted(image.pixel(x, y));
  return n;
}
bool Bluish(QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; }
bool Greenish(QRgb c) { return qGreen(c) > 60 && qRed(c) < 60 && qBlue(c) < 60; }

TEST(BrowserMouse, ClickingALinkRaisesTheLinkEventWithLinkLocationAndTarget) {
  LinkPage p;
  tQLXDomNode* para = p.Para("Weiter zu ");
  tQLXDomNode* plain = p.Link(para, "kapitel2.qlx", "Kapitel2");
  tQLXDomNode* note = p.Link(p.Para("Siehe "), "fn9", "Fussnote", "footnote");
  p.Show();
  const TRect region = p.RegionOf(plain);
  ASSERT_FALSE(region.Empty());

  // Right and bottom edges are outside the region.
  p.Click({region.Right, region.Top + 1});
  EXPECT_TRUE(p.clicks.empty());
  p.Click(LinkPage::Middle(region));
  ASSERT_EQ(p.clicks.size(), 1u);
  EXPECT_EQ(p.clicks[0].link, "kapitel2.qlx");
  EXPECT_EQ(p.clicks[0].location, "book/page.qlx#:" + std::to_string(region.Left) + "," + std::to_string(region.Top));
  EXPECT_EQ(p.clicks[0].target, "main");
  EXPECT_TRUE(p.browser->IsVisitedLink("kapitel2.qlx"));

  // A footnote the page does not have reaches the host without a target.
  p.Click(LinkPage::Middle(p.RegionOf(note)));
  ASSERT_EQ(p.clicks.size(), 2u);
  EXPECT_EQ(p.clicks[1].link, "fn9");
  EXPECT_EQ(p.clicks[1].target, "");
}

bool Reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100; }

// A link into the page is visited with or without its "#": a click on "#fnv" turns both
// links to that place red; one "#" only is dropped for the test.
TEST(BrowserMouse, ALinkIntoThePageIsVisitedWithOrWithoutItsHash) {
  LinkPage p;
  tQLXDomNode* hashed = p.Link(p.Para("Fussnote "), "#fnv", "eins", "footnote");
  tQLXDomNode* bare = p.Link(p.Para("Dieselbe "), "fnv", "Fussnote", "footnote");
  tQLXDomNode* other = p.Link(p.Para("Eine andere "), "#fnw", "Fussnote", "footnote");
  p.Show();
  QImage before = p.Grab();
  for (const tQLXDomNode* link : {hashed, bare, other}) {
    EXPECT_GT(Count(before, p.RegionOf(link), Bluish), 5);
    EXPECT_EQ(Count(before, p.RegionOf(link), Reddish), 0);
  }
  p.Click(LinkPage::Middle(p.RegionOf(hashed)));
  ASSERT_EQ(p.clicks.size(), 1u);
  p.Mouse(QEvent::MouseMove, {2, 290});  // off the link: not drawn as the active one
  EXPECT_TRUE(p.browser->IsVisitedLink("#fnv"));
  EXPECT_TRUE(p.browser->IsVisitedLink("fnv"));
  EXPECT_FALSE(p.browser->IsVisitedLink("##fnv"));
  EXPECT_FALSE(p.browser->IsVisitedLink("#fnw"));
  const QImage after = p.Grab();
  after.save(quilltest::ScreenshotDir() + "/browser-visited-links.png");
  for (const tQLXDomNode* link : {hashed, bare}) {
    EXPECT_GT(Count(after, p.RegionOf(link), Reddish), 5);
    EXPECT_EQ(Count(after, p.RegionOf(link), Bluish), 0);
  }
  EXPECT_GT(Count(after, p.RegionOf(other), Bluish), 5);
}

// A table of two cells, text and a link, shown: the table's centre box and the link's hot
// region on it (empty when the link has none).
struct TLinkInTable {
  TTableBox* box = nullptr;
  TRect region;
};
TLinkInTable ShowLinkInTable(LinkPage& p, const char* text, const char* target = nullptr) {
  tQLXDomNode* table = Add(p.page, QLX_TABLE, {{QLXA_CELLPADDING, "2"}});
  tQLXDomNode* row = Add(table, QLX_TR);
  Add(row, QLX_TD)->AddChild(nkText, 0, text);
  tQLXDomNode* link = p.Link(Add(row, QLX_TD), "tabelle2.qlx", "Verweis", target);
  p.Show();
  TLinkInTable shown;
  TTablePanel* panel = quilltest::LastTablePanel(p.browser);
  if (!panel) return shown;
  shown.box = panel->Box(5);
  shown.box->grab();
  for (const THotRegion& hot : p.browser->Layout().HotRegions.Regions(shown.box->Canvas))
    if (hot.Node == link) shown.region = hot.Rect;
  return shown;
}

TEST(BrowserMouse, LinksInTableCellsTakeTheClickOnTheirTablesBox) {
  LinkPage p;
  const auto [box, region] = ShowLinkInTable(p, "Zelle");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(region.Empty());
  auto press = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  };
  // Beside the link (the first cell's text) nothing happens; on it the link is followed.
  press({region.Left - 20, region.Top + 1});
  EXPECT_TRUE(p.clicks.empty());
  press(LinkPage::Middle(region));
  ASSERT_EQ(p.clicks.size(), 1u);
  EXPECT_EQ(p.clicks[0].link, "tabelle2.qlx");
  EXPECT_EQ(p.clicks[0].target, "main");
}

// A table's boxes take the pointer as the page does: the link under it shows, a press beside
// it starts a selection, a right click offers the position menu.
// A browser that notes which box it paints whenever the walk asks it about a link.
class TWatchedBrowser : public TQLBrowser {
 public:
  using TQLBrowser::TQLBrowser;
  bool IsVisitedLink(const std::string& href) const override {
    painting.push_back(FPaintingBox);
    return TQLBrowser::IsVisitedLink(href);
  }
  mutable std::vector<QWidget*> painting;
};

// A table's box paints as a pane's does: it is the box being painted meanwhile, its
// clickable regions are those of its last paint (not one set more with every paint), and
// the table keeps what the paint showed.
TEST(BrowserMouse, ATablesBoxHoldsTheRegionsOfItsLastPaintOnly) {
  TWatchedBrowser* watched = nullptr;
  LinkPage p([&](QWidget* parent, const TBrowserContext& context) { return watched = new TWatchedBrowser(parent, context); });
  const auto [box, region] = ShowLinkInTable(p, "Zelle");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(region.Empty());
  auto regions = [&] { return p.browser->Layout().HotRegions.Regions(box->Canvas).size(); };
  const size_t once = regions();
  EXPECT_GE(once, 1u);
  auto* table = NodeData<TQLXTableData>(box->Tag);
  ASSERT_NE(table, nullptr);
  table->Redraw = true;
  watched->painting.clear();
  for (int paint = 0; paint < 3; ++paint) box->grab();
  EXPECT_EQ(regions(), once);
  EXPECT_FALSE(table->Redraw);
  EXPECT_EQ(table->VisibleRect, (TRect{0, 0, box->width(), box->height()}));
  ASSERT_FALSE(watched->painting.empty());
  for (QWidget* painted : watched->painting) EXPECT_EQ(painted, box);
  EXPECT_EQ(p.browser->FPaintingBox, nullptr);
}

TEST(BrowserMouse, TableCellsShowLinksAndStartSelectionsAsThePageDoes) {
  LinkPage p;
  const auto [box, region] = ShowLinkInTable(p, "Zelle mit Text", "neben");
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(region.Empty());
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton,
                  Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent event(type, QPointF(at), QPointF(box->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  };

  send(QEvent::MouseMove, LinkPage::Middle(region));
  EXPECT_EQ(p.status, "tabelle2.qlx target:neben");
  EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  send(QEvent::MouseMove, {2, 2});
  EXPECT_EQ(p.status, "");
  EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);

  // Beside the link a press starts a selection, at the cell's place in the pane.
  send(QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(p.browser->FSelDrag.has_value());
  const QPoint inPane = box->mapTo(PaneWidget(p.browser->FMainPane), QPoint(2, 2));
  EXPECT_EQ(p.browser->FSelDrag->StartX, inPane.x());
  EXPECT_EQ(p.browser->FSelDrag->StartY, inPane.y());
  EXPECT_EQ(p.browser->FSelDrag->EndX, -1) << "unset until the first move";
  send(QEvent::MouseMove, LinkPage::Middle(region), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(p.browser->HasSelection()) << "the drag over the cells selected their words";
  // Another button let go during the drag ends it where that happened.
  const QPoint end(region.Right - 1, region.Bottom - 1);
  send(QEvent::MouseButtonRelease, end, Qt::RightButton, Qt::LeftButton);
  const QPoint endInPage = p.browser->FMainPaintBox->mapFrom(&p.window, box->mapTo(&p.window, end));
  EXPECT_EQ(p.browser->FSelDrag->EndX, endInPage.x());
  EXPECT_EQ(p.browser->FSelDrag->EndY, endInPage.y() + PaneScrollPosition(p.browser->FMainPane));
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(p.browser->HasSelection());
  EXPECT_TRUE(p.clicks.empty());

  send(QEvent::MouseButtonPress, {2, 2}, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(p.MenuTexts().empty());
}

TEST(BrowserMouse, AnchorsOfThePageScrollInsteadOfLeaving) {
  LinkPage p;
  tQLXDomNode* first = p.Para("Zum ");
  tQLXDomNode* inPage = p.Link(first, "#ziel", "Ziel");
  tQLXDomNode* missing = p.Link(p.Para("Zum "), "#woanders", "Nichts");
  for (int i = 0; i < 40; ++i) p.Para("Fuelltext, der die Seite lang macht.");
  p.Para("Hier ist das Ziel.", "ziel");
  p.Show();

  p.Click(LinkPage::Middle(p.RegionOf(inPage)));
  EXPECT_TRUE(p.clicks.empty());
  EXPECT_EQ(NodeData<TQLXLinkData>(inPage)->Target, "section");
  EXPECT_GT(PaneScrollPosition(p.browser->FMainPane), 0);

  SetPaneBarPosition(p.browser->FMainPane, 0);
  p.Grab();
  p.Click(LinkPage::Middle(p.RegionOf(missing)));
  ASSERT_EQ(p.clicks.size(), 1u);
  EXPECT_EQ(p.clicks[0].link, "#woanders");
  EXPECT_EQ(p.clicks[0].target, "main");
}

// The cell's paragraph lies in the table's own box: the page scrolls so that it shows at the
// top, as an anchor of the page's text does.
TEST(BrowserMouse, ALinkToAnAnchorInATableCellScrollsThePageToTheCell) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Zur "), "#zelle", "Zelle");
  for (int i = 0; i < 30; ++i) p.Para("Fuelltext, der die Seite lang macht.");
  tQLXDomNode* row = Add(Add(p.page, QLX_TABLE, {{QLXA_BORDER, "1"}}), QLX_TR);
  Add(row, QLX_TD)->AddChild(nkText, 0, "Links");
  Add(Add(row, QLX_TD), QLX_P, {{QLXA_ID, "zelle"}})->AddChild(nkText, 0, "Ziel in der Zelle");
  for (int i = 0; i < 30; ++i) p.Para("Noch mehr Fuelltext danach.");
  p.Show();
  ASSERT_TRUE(p.browser->WaitForLayout());
  p.Grab();
  TTablePanel* panel = quilltest::LastTablePanel(p.browser);
  ASSERT_NE(panel, nullptr);
  const auto anchor = p.browser->Layout().IdAnchors.find("zelle");
  ASSERT_NE(anchor, p.browser->Layout().IdAnchors.end());
  ASSERT_NE(anchor->second->Owner, &p.browser->FMainPaintBox->Owner) << "the anchor is the table's";

  p.Click(LinkPage::Middle(p.RegionOf(link)));
  EXPECT_TRUE(p.clicks.empty());
  EXPECT_EQ(NodeData<TQLXLinkData>(link)->Target, "section");
  QApplication::processEvents();
  const int32_t scrolled = PaneScrollPosition(p.browser->FMainPane);
  EXPECT_GT(scrolled, 300);
  // The cell's paragraph stands at the pane's top.
  QWidget* pane = PaneBox(p.browser->FMainPane);
  const int32_t top = panel->LaidOutTop() + anchor->second->Y - scrolled;
  EXPECT_GE(top, 0);
  EXPECT_LT(top, 20);
  p.window.grab().save(quilltest::ScreenshotDir() + "/link_to_table_cell.png");
  EXPECT_GT(pane->height(), top);
}

// With the debug window's paragraph frames on, the regions under the pointer are framed
// (red) while it is over them.
TEST(BrowserMouse, InDebugModeTheRegionsUnderThePointerAreFramed) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Bitte "), "ziel.qlx", "hier klicken");
  p.Para("Ein Absatz ohne Verweis.");
  p.Show();
  auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
  const TRect r = p.RegionOf(link);
  ASSERT_FALSE(r.Empty());
  const QPoint corners[] = {{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1}};
  // Without the switch the pointer frames nothing.
  p.Mouse(QEvent::MouseMove, LinkPage::Middle(r));
  QImage shot = p.Grab();
  for (const QPoint& corner : corners) EXPECT_FALSE(red(shot.pixel(corner)));

  p.browser->Layout().DebugFrameParagraphs = true;
  p.Mouse(QEvent::MouseMove, LinkPage::Middle(r));
  shot = p.Grab();
  shot.save(quilltest::ScreenshotDir() + "/debug_region_frame.png");
  for (const QPoint& corner : corners) EXPECT_TRUE(red(shot.pixel(corner))) << corner.x() << "," << corner.y();
  // Off the link the frame goes.
  p.Mouse(QEvent::MouseMove, {r.Left, r.Bottom + 30});
  shot = p.Grab();
  for (const QPoint& corner : corners) EXPECT_FALSE(red(shot.pixel(corner)));
}

// A FUNCTION click whose command asks for a relayout lays the whole page out again from its
// tree: a condition it set shows the strip on top in full, as a fresh showing does.
TEST(BrowserMouse, AFunctionClickThatAsksForARelayoutLaysOutTheWholePageAgain) {
  auto build = [](LinkPage& page) {
    tQLXDomNode* screen = Add(page.page, QLX_SCREEN);
    tQLXDomNode* filter =
        Add(Add(Add(screen, QLX_SCRTOP), QLX_PANECENTER), QLX_FILTERBLOCK, {{QLXA_ID, "kopfzeilen"}});
    for (int i = 0; i < 3; ++i) Add(filter, QLX_P)->AddChild(nkText, 0, "Zeile im Kopf");
    tQLXDomNode* centre = Add(Add(screen, QLX_SCRMIDDLE), QLX_PANECENTER);
    tQLXDomNode* function = Add(Add(centre, QLX_P), QLX_FUNCTION, {{QLXA_NAME, "func_setfilter(kopfzeilen)"}});
    function->AddChild(nkText, 0, "Kopf zeigen");
    return function;
  };
  LinkPage fresh;
  fresh.browser->SetCondition("kopfzeilen");
  build(fresh);
  fresh.Show();
  ASSERT_TRUE(fresh.browser->FTopArea);
  const int shown = fresh.browser->FTopArea->height();

  LinkPage p;
  tQLXDomNode* function = build(p);
  p.Show();
  ASSERT_TRUE(p.browser->FTopArea);
  EXPECT_LT(p.browser->FTopArea->height(), shown);
  p.browser->OnFunctionClick = [](TQLBrowser* sender, const std::string&, const std::vector<std::string>&,
                                  bool& relayout, bool& repaint) {
    sender->SetCondition("kopfzeilen");
    relayout = repaint = true;
  };
  const int32_t run = p.browser->FLayoutRun;
  p.Click(LinkPage::Middle(p.RegionOf(function)));
  ASSERT_TRUE(Settle([&] { return p.browser->FLayoutRun > run && p.browser->WaitForLayout(); }));
  ASSERT_TRUE(p.browser->FTopArea);
  EXPECT_EQ(p.browser->FTopArea->height(), shown);
}

// A press on the page that starts a selection is the browser's own click.
TEST(BrowserMouse, APressThatStartsASelectionIsTheBrowsersClick) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Bitte "), "ziel.qlx", "hier klicken");
  p.Para("Ein Absatz ohne Verweis.");
  p.Show();
  int clicks = 0;
  p.browser->OnClick = [&](QObject* sender) { clicks += sender == p.browser; };
  p.Click(LinkPage::Middle(p.RegionOf(link)));
  EXPECT_EQ(clicks, 0);
  p.Click({2, 2});
  EXPECT_EQ(clicks, 1);
}

TEST(BrowserMouse, HoveringShowsTheLinkInTheActiveFont) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Bitte "), "ziel.qlx", "hier klicken", "rechts");
  p.Para("Ein Absatz ohne Verweis.");
  p.Show();
  const TRect region = p.RegionOf(link);
  const QImage before = p.Grab();
  EXPECT_GT(Count(before, region, Bluish), 5);
  EXPECT_EQ(Count(before, region, Greenish), 0);

  p.Mouse(QEvent::MouseMove, LinkPage::Middle(region));
  EXPECT_TRUE(NodeData<TQLXLinkData>(link)->Active);
  EXPECT_EQ(p.status, "ziel.qlx target:rechts");
  EXPECT_EQ(p.browser->FMainPaintBox->cursor().shape(), Qt::PointingHandCursor);
  const QImage over = p.Grab();
  over.save(quilltest::ScreenshotDir() + "/browser-link-hover.png");
  EXPECT_GT(Count(over, region, Greenish), 5);
  EXPECT_EQ(Count(over, region, Bluish), 0);

  // Leaving the link gives the normal font and an empty status back.
  p.Mouse(QEvent::MouseMove, {region.Left, region.Bottom + 30});
  EXPECT_FALSE(NodeData<TQLXLinkData>(link)->Active);
  EXPECT_EQ(p.status, "");
  EXPECT_NE(p.browser->FMainPaintBox->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_GT(Count(p.Grab(), region, Bluish), 5);

  // Leaving the page straight from the link does the same.
  p.Mouse(QEvent::MouseMove, LinkPage::Middle(region));
  ASSERT_EQ(p.status, "ziel.qlx target:rechts");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(p.browser->FMainPaintBox, &leave);
  EXPECT_EQ(p.status, "");
  EXPECT_FALSE(NodeData<TQLXLinkData>(link)->Active);
  EXPECT_GT(Count(p.Grab(), region, Bluish), 5);
}

// A hint the book gives is shown as it is written, never as markup.
TEST(BrowserMouse, AHintShowsItsMarkupAsText) {
  LinkPage p;
  tQLXDomNode* span = Add(p.Para("Vor "), QLX_SPAN, {{QLXA_HINT, "&lt;h1&gt;Gro\xDF&lt;/h1&gt;<img src='file:///tmp/x.png'>"}});
  span->AddChild(nkText, 0, "Wort");
  p.Show();
  const THotRegion* over = nullptr;
  for (const THotRegion& region : p.browser->Layout().HotRegions.Regions(p.browser->FMainPaintBox->Canvas))
    if (NodeData<TQLXSpanData>(region.Node) && region.Rect.Right > region.Rect.Left) over = &region;
  ASSERT_NE(over, nullptr);
  p.Mouse(QEvent::MouseMove, LinkPage::Middle(over->Rect));
  EXPECT_EQ(quilltest::ShownText(p.browser->FMainPaintBox->toolTip()),
            QString::fromUtf8("<h1>Gro\xC3\x9F</h1><img src='file:///tmp/x.png'>"));
}

TEST(BrowserMouse, ALinkWithSeveralTargetsOffersThemInAMenu) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Mehr: "), "a.qlx=Kapitel A,~b.qlx=Kapitel B,c.qlx", "beides", "neben");
  p.Show();
  p.Click(LinkPage::Middle(p.RegionOf(link)));
  EXPECT_TRUE(p.clicks.empty());
  // Every target of REF is offered, also a switched-off one; the title follows without a blank.
  EXPECT_EQ(p.MenuTexts(), (std::vector<std::string>{"Gehe zu:Kapitel A", "Gehe zu:Kapitel B", "Gehe zu:"}));
  QMenu* menu = p.browser->PopupMenu();
  menu->grab().save(quilltest::ScreenshotDir() + "/browser-multilink-menu.png");
  menu->actions()[0]->trigger();
  ASSERT_EQ(p.clicks.size(), 1u);
  EXPECT_EQ(p.clicks[0].link, "a.qlx");
  EXPECT_EQ(p.clicks[0].location, "");
  EXPECT_EQ(p.clicks[0].target, "neben");
  menu->hide();
}

// The layout's menu comes back whenever the browser's own menu goes: a left click into the
// page, a new page, or the restore itself; the browser never frees it.
TEST(BrowserMouse, TheLayoutMenuComesBackWhenTheBrowsersOwnMenuIsDropped) {
  enum Drop { kLeftClick, kNewPage, kRestore };
  for (Drop drop : {kLeftClick, kNewPage, kRestore}) {
    SCOPED_TRACE(static_cast<int>(drop));
    LinkPage p;
    QMenu layoutMenu;
    layoutMenu.addAction("Layout");
    p.browser->FLayoutPopupMenu = &layoutMenu;
    tQLXDomNode* para = p.Para("Text davor. ");
    tQLXDomNode* link = p.Link(para, "a.qlx=A,b.qlx=B", "beides");
    p.Show();
    EXPECT_EQ(p.MenuTexts(), std::vector<std::string>{"Layout"});
    p.Click(LinkPage::Middle(p.RegionOf(link)));
    ASSERT_EQ(p.MenuTexts(), (std::vector<std::string>{"Gehe zu:A", "Gehe zu:B"}));
    QPointer<QMenu> own = p.browser->PopupMenu();
    own->hide();
    switch (drop) {
      case kLeftClick: p.Click({5, 5}); break;
      case kNewPage:
        p.root = std::make_unique<tQLXDomNode>();
        p.page = Add(p.root.get(), QLX_FILE);
        p.Para("Neue Seite.");
        p.Show();
        break;
      case kRestore: p.browser->RestoreLayoutMenu(); break;
    }
    EXPECT_EQ(p.browser->PopupMenu(), &layoutMenu);
    EXPECT_EQ(p.MenuTexts(), std::vector<std::string>{"Layout"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ(layoutMenu.actions().size(), 1);
  }
}

// Without a menu from the layout a dropped menu leaves none.
TEST(BrowserMouse, WithoutALayoutMenuADroppedMenuLeavesNone) {
  LinkPage p;
  tQLXDomNode* link = p.Link(p.Para("Mehr: "), "a.qlx=A,b.qlx=B", "beides");
  p.Show();
  p.Click(LinkPage::Middle(p.RegionOf(link)));
  ASSERT_NE(p.browser->PopupMenu(), nullptr);
  p.browser->PopupMenu()->hide();
  p.browser->RestoreLayoutMenu();
  EXPECT_EQ(p.browser->PopupMenu(), nullptr);
}

TEST(BrowserMouse, TheRightClickOffersThePositionMenu) {
  struct Case {
    bool notes, print, save;
    std::vector<std::string> items;
  } cases[] = {
      {false, false, false, {"Alles &markieren"}},
      {true, true, true, {"Notiz", "-", "Drucken", "Speichern", "Alles &markieren"}},
      {false, true, false, {"Drucken", "Alles &markieren"}},
  };
  for (const Case& c : cases) {
    LinkPage p;
    p.Para("Erster Absatz.");
    p.Para("Zweiter Absatz.");
    p.browser->FPosNote = c.notes;
    std::string noted;
    if (c.notes) p.browser->OnPositionNote = [&](TQLBrowser*, const std::string& id) { noted = id; };
    if (c.print) p.browser->OnPositionPrint = [](TQLBrowser*, void*) {};
    if (c.save) p.browser->OnPositionExport = [](TQLBrowser*, void*) {};
    p.Show();
    p.Click({20, 120}, Qt::RightButton);
    EXPECT_EQ(p.MenuTexts(), c.items);
    if (c.notes && c.print && c.save)
      p.browser->PopupMenu()->grab().save(quilltest::ScreenshotDir() + "/browser-position-menu.png");
    if (!c.notes) {
      p.browser->PopupMenu()->hide();
      continue;
    }
    // Below the last paragraph the note goes to that paragraph's anchor.
    const tQLXDomNode* last = p.browser->FDocument->Children[0]->Children[1].get();
    const std::string anchor = GetAttr(last->Attrs, QLXA_ID);
    p.browser->PopupMenu()->actions()[0]->trigger();
    EXPECT_EQ(noted, anchor);
    EXPECT_EQ(p.browser->FURL, "book/page.qlx#" + anchor);
    p.browser->PopupMenu()->hide();
  }
}

// With a selection the note goes to the paragraph where the selection starts, wherever the
// right click was; without one, to the paragraph at the click.
TEST(BrowserMouse, ANoteOverASelectionGoesToTheParagraphTheSelectionStartsIn) {
  enum Start { kNone, kSecond, kInBold };
  struct Case {
    Start start;
    int expected;  // paragraph index
  } cases[] = {{kNone, 0}, {kSecond, 1}, {kInBold, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    LinkPage p;
    p.tools.FOptions.SetValue("POSNOTEINMARKING", "1");
    p.Para("Erster Absatz oben.");
    tQLXDomNode* second = p.Para("Zweiter Absatz mit Worten.");
    tQLXDomNode* third = p.Para("Dritter ");
    tQLXDomNode* bold = Add(third, QLX_B);
    bold->AddChild(nkText, 0, "fett gesetzt");
    std::string noted;
    p.browser->OnPositionNote = [&](TQLBrowser*, const std::string& id) { noted = id; };
    p.Show();
    const tQLXDomNode* start = c.start == kSecond ? second->Children[0].get()
                             : c.start == kInBold ? bold->Children[0].get()
                                                  : nullptr;
    if (start) {
      p.browser->FSelStartNode = p.browser->FSelEndNode = const_cast<tQLXDomNode*>(start);
      p.browser->FSelStartWord = 0;
      p.browser->FSelEndWord = 1;
    }
    // The right click on the first paragraph, above the selection.
    const auto& anchors = p.browser->Layout().IdAnchors;
    const auto first = anchors.find(GetAttr(p.page->Children[0]->Attrs, QLXA_ID));
    ASSERT_NE(first, anchors.end());
    p.Click({20, first->second->Y + 3}, Qt::RightButton);
    std::vector<std::string> texts = p.MenuTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Notiz");
    p.browser->PopupMenu()->actions()[0]->trigger();
    const std::string anchor = GetAttr(p.page->Children[static_cast<size_t>(c.expected)]->Attrs, QLXA_ID);
    ASSERT_FALSE(anchor.empty());
    EXPECT_EQ(noted, anchor);
    EXPECT_EQ(p.browser->FURL, "book/page.qlx#" + anchor);
    p.browser->PopupMenu()->hide();
  }
}

TEST(BrowserMouse, FunctionsRunOnAClickAndPagesStartOnlyCommandsThatStayInside) {
  LinkPage p;
  std::vector<std::string> run;
  std::vector<std::string> clicked;
  p.browser->OnCommand = [&](TQLBrowser*, const std::string& name, const std::vector<std::string>&, bool&, bool&) {
    run.push_back(name);
  };
  p.browser->OnFunctionClick = [&](TQLBrowser*, const std::string& name, const std::vector<std::string>& params, bool&,
                                   bool&) {
    clicked.push_back(name);
    for (const std::string& param : params) clicked.push_back(param);
  };
  tQLXDomNode* entry = Add(p.page, QLX_ENTRYCMD);
  Add(entry, QLX_COMMAND, {{QLXA_NAME, "func_exit()"}});
  Add(entry, QLX_COMMAND, {{QLXA_NAME, "func_setfilter(nur-neu)"}});
  Add(entry, QLX_COMMAND, {{QLXA_NAME, "func_print(PRT_PAGE)"}});
  tQLXDomNode* para = p.Para("Bitte ");
  tQLXDomNode* function = Add(para, QLX_FUNCTION, {{QLXA_NAME, "func_print(PRT_PAGE)"}});
  Add(function, QLX_PARAM, {{QLXA_NAME, "TARGET"}, {QLXA_VALUE, "main"}});
  function->AddChild(nkText, 0, "drucken");
  p.Show();
  // The screen build and the pane's layout each meet the entry commands.
  ASSERT_FALSE(run.empty());
  for (const std::string& name : run) EXPECT_EQ(name, "func_setfilter(nur-neu)");

  const TRect region = p.RegionOf(function);
  ASSERT_FALSE(region.Empty());
  p.Mouse(QEvent::MouseMove, LinkPage::Middle(region));
  EXPECT_EQ(p.browser->FMainPaintBox->cursor().shape(), Qt::PointingHandCursor);
  p.Click(LinkPage::Middle(region));
  EXPECT_EQ(clicked, (std::vector<std::string>{"func_print(PRT_PAGE)", "TARGET=main"}));
}

TEST(BrowserMouse, LinksToOtherBrowsersCarryTheSearchTermsWhenAsked) {
  struct Case {
    const char* option;
    const char* target;
    bool resultView;
    const char* link;
  } cases[] = {
      {"1", "neben", false, "b.qlx?Zahl^Bruch"},      // in the order the search gave them
      {"1", "neben", true, "b.qlx#a1^b2?Zahl^Bruch"},  // a result view names its targets first
      {"1", "eigen", true, "b.qlx"},                  // the browser's own component name
      {"0", "neben", true, "b.qlx"},
  };
  for (const Case& c : cases) {
    LinkPage p;
    p.tools.FOptions.SetValue("NEWBROWSERTARGET", c.option);
    p.browser->setObjectName("eigen");
    p.browser->FSearchTerms = {"Zahl", "Bruch"};
    p.browser->FAnchorIds = {"b2", "a1"};
    p.browser->FResultView = c.resultView;
    tQLXDomNode* link = p.Link(p.Para("Zu "), "b.qlx", "B", c.target);
    p.Show();
    p.Click(LinkPage::Middle(p.RegionOf(link)));
    ASSERT_EQ(p.clicks.size(), 1u);
    EXPECT_EQ(p.clicks[0].link, c.link) << c.option << " " << c.target;
  }
}

TEST(BrowserMouse, TheLastRegisteredRegionTakesTheClickAndCirclesIncludeTheirRim) {
  LinkPage p;
  tQLXDomNode* under = p.Link(p.Para("A "), "unten.qlx", "unten");
  tQLXDomNode* over = p.Link(p.Para("B "), "oben.qlx", "oben");
  tQLXDomNode* plain = p.Para("C");
  p.Show();
  // Regions made by hand on top of what the paint registered; no paint comes between.
  THotRegions& regions = p.browser->Layout().HotRegions;
  const TCanvas& canvas = p.browser->FMainPaintBox->Canvas;
  regions.AddHotRegion(canvas, under, {200, 100, 260, 140}, {}, false);
  regions.AddHotRegion(canvas, over, {220, 100, 280, 140}, {}, false);
  regions.AddHotRegion(canvas, plain, {230, 100, 240, 140}, {}, false);  // no link data: falls through
  const tLinkInfo circle = CircleLinkInfo(350, 120, 10);
  regions.AddHotRegion(canvas, under, {}, circle, true);

  struct Case {
    QPoint at;
    const char* link;  // "" for no click
  } cases[] = {
      {{210, 110}, "unten.qlx"}, {{235, 110}, "oben.qlx"}, {{279, 139}, "oben.qlx"}, {{280, 110}, ""},
      {{360, 120}, "unten.qlx"}, {{350, 131}, ""},         {{358, 127}, ""},
  };
  for (const Case& c : cases) {
    p.clicks.clear();
    p.Click(c.at);
    EXPECT_EQ(p.clicks.empty() ? "" : p.clicks[0].link, c.link) << c.at.x() << "," << c.at.y();
  }
}

TEST(BrowserMouse, HoldingTheButtonBelowThePaneScrollsFasterAfterTenMoves) {
  LinkPage p;
  for (int i = 0; i < 80; ++i) p.Para("Eine Zeile nach der anderen, damit die Seite lang wird.");
  p.Show();
  QWidget* box = p.browser->FMainPaintBox;
  const int bottom = PaneBox(p.browser->FMainPane)->height();
  auto drag = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(box->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  };
  std::vector<int> positions;
  for (int i = 0; i < 12; ++i) {
    drag({50, bottom - 5});
    positions.push_back(PaneScrollPosition(p.browser->FMainPane));
  }
  // One small change per move for ten moves, then three.
  const int step = LineStep(p.browser->FMainPane);
  EXPECT_EQ(positions[0], step);
  EXPECT_EQ(positions[9], 10 * step);
  EXPECT_EQ(positions[10], 13 * step);
  EXPECT_EQ(positions[11], 16 * step);
  // Above the band nothing moves; a move without the button starts counting afresh.
  drag({50, bottom - 20});
  EXPECT_EQ(PaneScrollPosition(p.browser->FMainPane), 16 * step);
  p.Mouse(QEvent::MouseMove, {50, bottom - 20});
  drag({50, bottom - 5});
  EXPECT_EQ(PaneScrollPosition(p.browser->FMainPane), 17 * step);
}

// A wheel notch moves the page by three lines of its text, not three pixels.
TEST(BrowserMouse, AWheelNotchScrollsThreeLinesOfText) {
  LinkPage p;
  for (int i = 0; i < 80; ++i) p.Para("Eine Zeile nach der anderen, damit die Seite lang wird.");
  p.Show();
  TQLScrollPane* pane = p.browser->FMainPane;
  TQLXDcData* data = NodeData<TQLXDcData>(p.browser->FMainPaintBox->Tag);
  ASSERT_NE(data, nullptr);
  const int line = data->Height / 80;  // one paragraph is one line here
  const int step = LineStep(pane);
  EXPECT_GE(step, 10);
  EXPECT_LE(step, line);
  const QPoint at(50, 50);
  QWheelEvent event(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pane, &event);
  EXPECT_EQ(PaneScrollPosition(pane), 3 * step);
}

}  // namespace

// The table's panel that holds the cell of the node, with a point of the cell on its box.
struct CellSpot {
  TTablePanel* panel = nullptr;
  TTableBox* box = nullptr;
  QPoint at;
};
CellSpot FindCell(TQLBrowser* browser, const tQLXDomNode* cellNode) {
  for (QWidget* child : browser->findChildren<QWidget*>()) {
    auto* panel = dynamic_cast<TTablePanel*>(child);
    if (!panel || panel->isHidden()) continue;
    for (int region = 1; region <= 9; ++region) {
      TTableBox* box = panel->Box(region);
      if (!box) continue;
      for (int y = 1; y < box->height(); y += 3)
        for (int x = 1; x < box->width(); x += 3)
          if (TQLXCellData* cell = CellAt(*box, {x, y}); cell && cell->Node == cellNode)
            return {panel, box, {x, y}};
    }
  }
  return {};
}

std::vector<std::string> SecondCells(const tQLXDomNode* table) {
  std::vector<std::string> texts;
  for (const auto& row : table->Children)
    if (row && row->Code == QLX_TR && row->Children.size() > 1) texts.push_back(GetNodeText(row->Children[1].get()));
  return texts;
}

// A click on a sortable header lays the page out again, which replaces the table's panel
// while Qt still delivers the press to a box of the old one: the old panel must outlive
// the click, and a second click must find a working panel again.
TEST(BrowserMouse, SortingHeaderClicksReplaceThePanelAfterTheClick) {
  LinkPage p;
  tQLXDomNode* table = Add(p.page, QLX_TABLE, {{QLXA_BORDER, "1"}, {QLXA_CELLPADDING, "3"}});
  tQLXDomNode* head = Add(table, QLX_TRFIXED);
  Add(head, QLX_TD, {{QLXA_ROWSORT, "mouseclick"}})->AddChild(nkText, 0, "Kapitel");
  tQLXDomNode* pages = Add(head, QLX_TD, {{QLXA_ROWSORT, "mouseclick"}});
  pages->AddChild(nkText, 0, "Seiten");
  for (auto [name, count] : {std::pair{"Suchen", "12"}, {"Erste Schritte", "9"}, {"Drucken", "4"}, {"Lesen", "10"}}) {
    tQLXDomNode* row = Add(table, QLX_TR);
    Add(row, QLX_TD)->AddChild(nkText, 0, name);
    Add(row, QLX_TD, {{QLXA_TYPE, "num"}})->AddChild(nkText, 0, count);
  }
  p.Show();

  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    CellSpot spot = FindCell(p.browser, pages);
    ASSERT_NE(spot.box, nullptr);
    QPointer<TTablePanel> former = spot.panel;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(spot.at), QPointF(spot.box->mapToGlobal(spot.at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spot.box, &press);
    // Still there for the rest of the event's delivery, but off the screen.
    ASSERT_FALSE(former.isNull());
    EXPECT_TRUE(former->isHidden());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(spot.at), QPointF(spot.box->mapToGlobal(spot.at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(spot.box, &release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(former.isNull());
    EXPECT_EQ(SecondCells(table), (std::vector<std::string>{"4", "9", "10", "12"}));
    p.Grab();
  }
  const CellSpot shown = FindCell(p.browser, pages);
  ASSERT_NE(shown.panel, nullptr);
  EXPECT_FALSE(shown.panel->isHidden());
  p.window.grab().save(quilltest::ScreenshotDir() + "/browser-sorted-table.png");
}

// Hits in a sortable table: the header click runs the init pass over the page again, which
// makes every hit's anchor anew. The hit list keeps one entry a hit, each the anchor its
// node holds now, and stepping through the hits reads none of the anchors made before (the
// sanitizer build sees such a read).
TEST(BrowserMouse, SortingATableWithHitsKeepsOneLiveAnchorForEachHit) {
  LinkPage p;
  tQLXDomNode* table = Add(p.page, QLX_TABLE, {{QLXA_BORDER, "1"}, {QLXA_CELLPADDING, "3"}});
  tQLXDomNode* head = Add(table, QLX_TRFIXED);
  Add(head, QLX_TD, {{QLXA_ROWSORT, "mouseclick"}})->AddChild(nkText, 0, "Kapitel");
  Add(head, QLX_TD, {{QLXA_ROWSORT, "mouseclick"}})->AddChild(nkText, 0, "Seiten");
  std::vector<const tQLXDomNode*> hits;
  tQLXDomNode* chapters = head->Children[0].get();
  for (auto [name, count, hit] : {std::tuple{"Tabellen", "12", true},
                                  {"Erste Schritte", "9", false},
                                  {"Drucken", "4", false},
                                  {"Tabellen lesen", "10", true}}) {
    tQLXDomNode* row = Add(table, QLX_TR);
    tQLXDomNode* cell = Add(row, QLX_TD);
    if (hit) {
      hits.push_back(Add(cell, QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}}));
      cell->AddChild(nkText, 0, name);
      Add(cell, QLX_SEARCHEND);
    } else {
      cell->AddChild(nkText, 0, name);
    }
    Add(row, QLX_TD, {{QLXA_TYPE, "num"}})->AddChild(nkText, 0, count);
  }
  p.Show();
  ASSERT_EQ(p.browser->HitCount(), 2);
  const std::vector<std::string> names = {p.browser->Layout().HitAnchors[0].first,
                                          p.browser->Layout().HitAnchors[1].first};

  CellSpot spot = FindCell(p.browser, chapters);
  ASSERT_NE(spot.box, nullptr);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(spot.at), QPointF(spot.box->mapToGlobal(spot.at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(spot.box, &event);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  p.Grab();

  // The reader steps through the hits: each step reads the anchor of a hit.
  p.browser->FirstHit();
  EXPECT_EQ(p.browser->FHitIndex, 0);
  for (int step = 0; step < 3; ++step) p.browser->NextHit();
  EXPECT_EQ(p.browser->FHitIndex, 1) << "two hits: the last stays the last";

  const auto& anchors = p.browser->Layout().HitAnchors;
  ASSERT_EQ(anchors.size(), 2u) << "one entry a hit after the sort";
  for (size_t i = 0; i < anchors.size(); ++i) {
    EXPECT_EQ(anchors[i].first, names[i]) << "a hit keeps its name";
    const bool held = std::any_of(hits.begin(), hits.end(),
                                  [&](const tQLXDomNode* node) { return node->Data.get() == anchors[i].second; });
    EXPECT_TRUE(held) << anchors[i].first << " is the anchor a hit node holds now";
  }
}
