#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/tablepanel.h"
#include "document/vocabulary_document.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "ui/scroller.h"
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
void Para(tQLXDomNode* parent, const char* text) { Add(parent, QLX_P)->AddChild(nkText, 0, text); }

// Dark pixels (text) inside the rectangle of the image.
int Ink(const QImage& image, QRect area) {
  int ink = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += qGray(image.pixel(x, y)) < 100;
  return ink;
}

class Page {
 public:
  explicit Page(QSize size = {480, 360}) {
    window.resize(size);
    browser = new TQLBrowser(&window, TBrowserContext{});
    browser->setGeometry(0, 0, size.width(), size.height());
    window.show();
  }
  bool Show(std::unique_ptr<tQLXDomNode> root) {
    browser->ShowDom(std::move(root));
    const bool done = Settle([&] {
      const auto* data = browser->FMainPaintBox ? NodeData<TQLXDcData>(browser->FMainPaintBox->Tag) : nullptr;
      return data && !data->LayoutPending && browser->FMainPaintBox->LayoutCount > 0;
    });
    QApplication::processEvents();
    return done;
  }
  TQLScrollPane* Pane() const { return browser->FMainPane; }
  int32_t Position() const { return PaneScrollPosition(browser->FMainPane); }
  // A key pressed where the reader's focus is, in the centre pane's box (the browser when it
  // has none); whether anyone used it.
  bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.ignore();
    QWidget* focus = browser->FMainPaintBox ? static_cast<QWidget*>(browser->FMainPaintBox) : browser;
    QApplication::sendEvent(focus, &event);
    return event.isAccepted();
  }
  void Wheel(int delta, QPoint at = {60, 60}) {
    QWheelEvent event(QPointF(at), QPointF(Pane()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Pane(), &event);
  }
  TTablePanel* Table() const {
    for (QWidget* child : browser->findChildren<QWidget*>())
      if (auto* panel = dynamic_cast<TTablePanel*>(child)) return panel;
    return nullptr;
  }
  QWidget window;
  TQLBrowser* browser;
};

std::unique_ptr<tQLXDomNode> LongPage(int paragraphs) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  for (int i = 0; i < paragraphs; ++i) Para(file, "Eine Zeile nach der anderen, damit die Seite lang wird.");
  return root;
}

// A table with a frozen header and many rows, alone on the page: its own bar scrolls its
// body, and the page itself has nothing to scroll.
std::unique_ptr<tQLXDomNode> TablePage(int rows) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* table = Add(Add(root.get(), QLX_FILE), QLX_TABLE, {{QLXA_HEIGHT, "200"}});
  Para(Add(Add(table, QLX_TRFIXED), QLX_TD), "Kopf");
  for (int i = 0; i < rows; ++i) Para(Add(Add(table, QLX_TR), QLX_TD), "Zeile");
  return root;
}

// What the pane's vertical bar offers: a line of text, a screen, the last position.
struct Steps {
  int32_t line = 0;
  int32_t screen = 0;
  int32_t last = 0;
};

// The last position is where the pane stops when asked for far beyond its end.
Steps PaneSteps(TQLBrowser& browser) {
  TQLScrollPane* pane = browser.FMainPane;
  const int32_t position = PaneScrollPosition(pane);
  browser.ScrollTo(nullptr, 0, 1 << 30);
  const int32_t last = PaneScrollPosition(pane);
  browser.ScrollTo(nullptr, 0, position);
  return {pane->FStdVertBar->SmallChange, pane->FStdVertBar->LargeChange, last};
}

enum class Input { Key, Wheel };

struct ScrollCase {
  const char* name;
  Input input;
  int key;  // a key, or the wheel's delta
  Qt::KeyboardModifiers modifiers;
  int32_t start;
  bool used;
  // The position expected afterwards, from the start and the bar's steps.
  int32_t (*expected)(int32_t start, const Steps& steps);
};

int32_t Same(int32_t start, const Steps&) { return start; }
int32_t LineDown(int32_t start, const Steps& s) { return start + s.line; }
int32_t LineUp(int32_t start, const Steps& s) { return std::max(0, start - s.line); }
int32_t ScreenDown(int32_t start, const Steps& s) { return std::min(s.last, start + s.screen); }
int32_t ScreenUp(int32_t start, const Steps& s) { return std::max(0, start - s.screen); }
int32_t Top(int32_t, const Steps&) { return 0; }
int32_t Bottom(int32_t, const Steps& s) { return s.last; }
int32_t ThreeLinesDown(int32_t start, const Steps& s) { return std::min(s.last, start + 3 * s.line); }
int32_t ThreeLinesUp(int32_t start, const Steps& s) { return std::max(0, start - 3 * s.line); }

constexpr int32_t kNearEnd = -1;  // a start of one line above the last position

const ScrollCase kScrollCases[] = {
    {"Down moves one line", Input::Key, Qt::Key_Down, Qt::NoModifier, 0, true, LineDown},
    {"Up moves one line back", Input::Key, Qt::Key_Up, Qt::NoModifier, 200, true, LineUp},
    {"Up at the top stays there", Input::Key, Qt::Key_Up, Qt::NoModifier, 0, true, Top},
    {"Page Down moves a screen", Input::Key, Qt::Key_PageDown, Qt::NoModifier, 0, true, ScreenDown},
    {"Page Down near the end stops at the last screen", Input::Key, Qt::Key_PageDown, Qt::NoModifier, kNearEnd, true,
     Bottom},
    {"Page Up moves a screen back", Input::Key, Qt::Key_PageUp, Qt::NoModifier, 700, true, ScreenUp},
    {"Page Up near the top stops at the top", Input::Key, Qt::Key_PageUp, Qt::NoModifier, 40, true, Top},
    {"End goes to the last screen", Input::Key, Qt::Key_End, Qt::NoModifier, 0, true, Bottom},
    {"Home goes to the top", Input::Key, Qt::Key_Home, Qt::NoModifier, 900, true, Top},
    {"Shift does not change a scroll key", Input::Key, Qt::Key_PageDown, Qt::ShiftModifier, 0, true, ScreenDown},
    // Only the six keys scroll (the pane scrolls only vertically); the rest go on unused.
    {"Space is left alone", Input::Key, Qt::Key_Space, Qt::NoModifier, 100, false, Same},
    {"Left is left alone", Input::Key, Qt::Key_Left, Qt::NoModifier, 100, false, Same},
    {"Right is left alone", Input::Key, Qt::Key_Right, Qt::NoModifier, 100, false, Same},
    {"A letter is left alone", Input::Key, Qt::Key_B, Qt::NoModifier, 100, false, Same},
    {"A wheel notch down moves three lines", Input::Wheel, -120, Qt::NoModifier, 0, true, ThreeLinesDown},
    {"A wheel notch up moves three lines back", Input::Wheel, 120, Qt::NoModifier, 300, true, ThreeLinesUp},
    {"A wheel notch up at the top stays there", Input::Wheel, 120, Qt::NoModifier, 0, true, Top},
    {"A wheel notch down at the end stays on the last screen", Input::Wheel, -120, Qt::NoModifier, kNearEnd, true,
     Bottom},
    {"Half a notch does nothing yet", Input::Wheel, -60, Qt::NoModifier, 100, true, Same},
};

}  // namespace

TEST(BrowserScrolling, KeysAndTheWheelMoveTheCentrePaneAsTheTableSays) {
  Page p;
  ASSERT_TRUE(p.Show(LongPage(200)));
  TQLScrollPane* pane = p.Pane();
  ASSERT_NE(pane->FStdVertBar, nullptr);
  ASSERT_FALSE(pane->FStdVertBar->isHidden());
  const Steps first = PaneSteps(*p.browser);
  ASSERT_GT(first.line, 5);
  ASSERT_GT(first.screen, 5 * first.line);
  ASSERT_GT(first.last, 4 * first.screen);
  const auto* data = NodeData<TQLXDcData>(p.browser->FMainPaintBox->Tag);
  const int boxHeight = PaneBox(pane)->height();
  // The last screen ends with the content: never beyond it, never short of it.
  EXPECT_LE(first.last, data->Height - boxHeight + 1);
  EXPECT_GE(first.last + boxHeight, data->Height - TScrollBar::SystemThickness);

  for (const ScrollCase& c : kScrollCases) {
    SCOPED_TRACE(c.name);
    const int32_t start = c.start == kNearEnd ? first.last - first.line : c.start;
    p.browser->ScrollTo(nullptr, 0, start);
    ASSERT_EQ(p.Position(), start);
    const Steps steps = PaneSteps(*p.browser);
    if (c.input == Input::Key) {
      EXPECT_EQ(p.Key(c.key, c.modifiers), c.used);
    } else {
      p.Wheel(c.key);
    }
    const int32_t position = p.Position();
    EXPECT_EQ(position, c.expected(start, steps));
    EXPECT_EQ(p.browser->GetScrollPosition(), QPoint(0, position));
    // The next paint shows the content from there.
    p.window.grab();
    EXPECT_EQ(data->CanvasOffsetY, position);
  }
}

// After End the last lines stand at the pane's foot, after Home the first at its top.
TEST(BrowserScrolling, FocusingTheBrowserFocusesItsCentrePane) {
  Page p;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  for (int i = 0; i < 5; ++i) Para(file, "Eine Zeile.");
  ASSERT_TRUE(p.Show(std::move(root)));
  QApplication::setActiveWindow(&p.window);
  p.browser->SetFocus();
  EXPECT_EQ(QApplication::focusWidget(), PaneWidget(p.Pane()));
  // Without a page it keeps the focus itself.
  Page empty;
  QApplication::setActiveWindow(&empty.window);
  empty.browser->SetFocus();
  EXPECT_EQ(QApplication::focusWidget(), empty.browser);
}

TEST(BrowserScrolling, EndAndHomeShowTheLastAndFirstLines) {
  Page p;
  ASSERT_TRUE(p.Show(LongPage(60)));
  const QRect pane = PaneBox(p.Pane())->geometry();
  ASSERT_TRUE(p.Key(Qt::Key_End));
  QImage image = p.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-scrolling-end.png");
  EXPECT_GT(Ink(image, {0, pane.bottom() - 40, 300, 40}), 20);
  ASSERT_TRUE(p.Key(Qt::Key_Home));
  image = p.window.grab().toImage();
  EXPECT_GT(Ink(image, {0, 0, 300, 40}), 20);
  EXPECT_EQ(p.Position(), 0);
}

// A band low in the scrolled pane repainted alone (a partial expose) shows the words a
// whole paint puts there, and the links higher up stay clickable: the paint clears the
// clickable regions and its walk makes them again.
TEST(BrowserScrolling, ABandLowInThePaneRepaintedAlonePaintsItsWordsAndKeepsTheLinks) {
  Page p;
  auto root = LongPage(80);
  tQLXDomNode* file = root->Children.front().get();
  std::vector<tQLXDomNode*> links;
  for (size_t i = 0; i < file->Children.size(); i += 4) {
    tQLXDomNode* link = Add(file->Children[i].get(), QLX_LINK, {{QLXA_REF, "ziel.qlx"}});
    link->AddChild(nkText, 0, " Verweis");
    links.push_back(link);
  }
  ASSERT_TRUE(p.Show(std::move(root)));
  p.browser->ScrollTo(nullptr, 0, 300);
  ASSERT_EQ(p.Position(), 300);
  TQLPaintBox* box = p.browser->FMainPaintBox;
  const auto linksShown = [&] {
    size_t shown = 0;
    for (tQLXDomNode* link : links)
      for (const THotRegion& region : p.browser->Layout().HotRegions.Regions(box->Canvas))
        if (region.Node == link && region.Rect.Top >= p.Position() &&
            region.Rect.Top - p.Position() < box->height() / 3) {
          ++shown;
          break;
        }
    return shown;
  };
  const auto render = [&](const QRegion& exposed) {
    QImage image(box->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    box->render(&image, exposed.boundingRect().topLeft(), exposed, QWidget::RenderFlags());
    return image;
  };
  const QImage whole = render(box->rect());
  const size_t linksAtTop = linksShown();
  ASSERT_GT(linksAtTop, 0u);

  const QRect band(0, box->height() * 3 / 4, box->width(), 40);
  const QImage part = render(band);
  whole.save(quilltest::ScreenshotDir() + "/browser-band-whole.png");
  part.save(quilltest::ScreenshotDir() + "/browser-band-alone.png");
  int differing = 0;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) differing += part.pixel(x, y) != whole.pixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_GT(Ink(part, band), 50);
  EXPECT_EQ(Ink(part, {0, 0, box->width(), band.top()}), 0);  // nothing but the band is painted
  EXPECT_EQ(linksShown(), linksAtTop);
}

TEST(BrowserScrolling, ScrollToFindsTheBarOfTheControlAndReadsBack) {
  Page p;
  ASSERT_TRUE(p.Show(LongPage(120)));
  p.browser->ScrollTo(nullptr, 40, 900);
  // Only a vertical bar shows: x reads 0.
  EXPECT_EQ(p.browser->GetScrollPosition(), QPoint(0, 900));
  p.browser->ScrollTo(nullptr, 0, -5);
  EXPECT_EQ(p.browser->GetScrollPosition(), QPoint(0, 0));
  // The pane itself, and its inner box, name the same bar.
  p.browser->ScrollTo(p.Pane(), 0, 300);
  EXPECT_EQ(p.Position(), 300);
  p.browser->ScrollTo(PaneBox(p.Pane()), 0, 450);
  EXPECT_EQ(p.Position(), 450);
  // Controls that are neither pane, box nor table leave everything as it was.
  p.browser->ScrollTo(p.browser, 0, 10);
  p.browser->ScrollTo(p.browser->FMainPaintBox, 0, 10);
  EXPECT_EQ(p.Position(), 450);

  Page empty;
  EXPECT_EQ(empty.browser->GetScrollPosition(), QPoint(0, 0));
  empty.browser->ScrollTo(nullptr, 0, 100);
  EXPECT_FALSE(empty.Key(Qt::Key_PageDown)) << "without a pane the key goes on";
}

// A page whose pane has no bar hands the scroll keys to the tables that scroll by themselves.
// The layout's scrollers take the place of the centre pane's own bars, and moving one
// scrolls the page; the page laid out anew hands them to its new pane.
TEST(BrowserScrolling, TheLayoutsScrollersScrollTheCentrePane) {
  Page p;
  auto* across = new TQLScroller(&p.window, false);
  across->SetHorizontal(true);
  across->setGeometry(0, 340, 460, 20);
  auto* down = new TQLScroller(&p.window, false);
  down->setGeometry(460, 0, 20, 340);
  across->show();
  down->show();
  p.browser->FHorzScroller = across;
  p.browser->FVertScroller = down;
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* centre = Add(Add(Add(Add(root.get(), QLX_FILE), QLX_SCREEN), QLX_SCRMIDDLE), QLX_PANECENTER);
    for (int i = 0; i < 120; ++i) Para(centre, "Eine Zeile nach der anderen, damit die Seite lang wird.");
    ASSERT_TRUE(p.Show(std::move(root)));
    EXPECT_EQ(p.Pane()->FVertBar, down->FBar);
    EXPECT_EQ(p.Pane()->FHorzBar, across->FBar);
    EXPECT_EQ(p.Pane()->FStdVertBar, nullptr);
    EXPECT_GT(down->FBar->Max, 40);
    down->FBar->SetPosition(40);
    EXPECT_EQ(p.Position(), 40);
    QApplication::processEvents();
  }
  // The scroller goes first at a layout switch: the pane lets go of its bar.
  delete down;
  EXPECT_EQ(p.Pane()->FVertBar, nullptr);
}

TEST(BrowserScrolling, KeysScrollTheSelfScrollingTableWhenThePaneHasNoBar) {
  Page p({480, 400});
  ASSERT_TRUE(p.Show(TablePage(150)));
  TTablePanel* panel = p.Table();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->Scrolling());
  QScrollBar* bar = panel->VerticalBar();
  ASSERT_FALSE(bar->isHidden());
  ASSERT_GT(bar->maximum(), 2 * bar->pageStep()) << "the table body is more than two screens long";
  ASSERT_FALSE(PaneBarShown(p.Pane(), true));

  struct TableCase {
    int key;
    int start;
    int (*expected)(const QScrollBar&, int);
  };
  const TableCase cases[] = {
      {Qt::Key_PageDown, 0, [](const QScrollBar& b, int s) { return s + b.pageStep(); }},
      {Qt::Key_Down, 0, [](const QScrollBar& b, int s) { return s + b.singleStep(); }},
      {Qt::Key_Up, 0, [](const QScrollBar&, int) { return 0; }},
      {Qt::Key_End, 0, [](const QScrollBar& b, int) { return b.maximum(); }},
      {Qt::Key_Home, 50, [](const QScrollBar&, int) { return 0; }},
      {Qt::Key_PageUp, 50, [](const QScrollBar&, int) { return 0; }},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.key);
    bar->setValue(c.start);
    EXPECT_TRUE(p.Key(c.key));
    EXPECT_EQ(bar->value(), c.expected(*bar, c.start));
    EXPECT_EQ(p.Position(), 0);
  }
  bar->setValue(0);
  EXPECT_FALSE(p.Key(Qt::Key_Space));
  EXPECT_EQ(bar->value(), 0);
  p.window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-scrolling-table.png");

  // The table's own wheel: handled only while it moved and did not reach the end, so the
  // page may take the rest.
  bar->setValue(0);
  EXPECT_FALSE(panel->WheelScroll(120)) << "a notch up at the top";
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(panel->WheelScroll(-120));
  EXPECT_EQ(bar->value(), 3 * bar->singleStep());
  EXPECT_FALSE(panel->WheelScroll(0)) << "a delta of 0 moves nothing";
  EXPECT_EQ(bar->value(), 3 * bar->singleStep());
  bar->setValue(bar->maximum() - 1);
  EXPECT_FALSE(panel->WheelScroll(-120)) << "a notch down that reaches the end";
  EXPECT_EQ(bar->value(), bar->maximum());

  // ScrollTo on the table panel scrolls its body.
  p.browser->ScrollTo(panel, 0, 2 * bar->singleStep());
  EXPECT_EQ(bar->value(), 2 * bar->singleStep());
}
