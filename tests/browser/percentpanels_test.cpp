/*
 * Builds a small page as a DOM tree in code, shows it in a real browser widget and checks that
 * panes sized in percent are measured again after each resize. The tree goes from PercentScreen to
 * ShowDom, and the layout then comes about in the event loop, so the test has to wait before it
 * looks up any pane. Expected sizes are taken from each pane's parent widget, not from the window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "browser/browser.h"
#include "document/vocabulary_document.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"

namespace {

using quilltest::Settle;

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}
void Para(tQLXDomNode* parent, const char* text) { Add(parent, QLX_P)->AddChild(nkText, 0, text); }

// Panels sized in percent in every row: a left and a right pane in the middle, a bottom
// strip of a sixth of the height with a left pane of 40 % in it.
std::unique_ptr<tQLXDomNode> PercentScreen() {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* screen = Add(Add(root.get(), QLX_FILE), QLX_SCREEN);
  tQLXDomNode* middle = Add(screen, QLX_SCRMIDDLE);
  Para(Add(middle, QLX_PANELEFT, {{QLXA_WIDTH, "25%"}, {QLXA_BGCOLOR, "#E0E0FF"}}), "Links");
  Para(Add(middle, QLX_PANERIGHT, {{QLXA_WIDTH, "30%"}, {QLXA_BGCOLOR, "#FFE0E0"}}), "Rechts");
  tQLXDomNode* centre = Add(middle, QLX_PANECENTER);
  for (int i = 0; i < 10; ++i) Para(centre, "Ein Absatz in der Mitte, zwischen den beiden Spalten.");
  tQLXDomNode* bottom = Add(screen, QLX_SCRBOTTOM, {{QLXA_HEIGHT, "16%"}});
  Para(Add(bottom, QLX_PANELEFT, {{QLXA_WIDTH, "40%"}, {QLXA_BGCOLOR, "#E0FFE0"}}), "Unten links");
  Para(Add(bottom, QLX_PANECENTER, {{QLXA_BGCOLOR, "#F0F0C0"}}), "Unten");
  return root;
}

// Gives the first match in findChildren order, or null, so callers check the result before use.
QWidget* Named(QWidget* root, const char* name) {
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

}  // namespace

TEST(BrowserPercentPanels, PanelsGivenInPercentFollowTheWindowsSize) {
  QWidget window;
  window.resize(560, 420);
  auto* browser = new TQLBrowser(&window, TBrowserContext{});
  browser->setGeometry(0, 0, 560, 420);
  window.show();
  browser->ShowDom(PercentScreen());
  ASSERT_TRUE(Settle([&] { return browser->FMainPaintBox && browser->FMainPaintBox->LayoutCount > 0; }));

  QWidget* left = Named(browser, "paneleft");
  QWidget* right = Named(browser, "CP_RR");
  QWidget* bottom = browser->FBottomArea;
  ASSERT_TRUE(left && right && bottom);
  QWidget* bottomLeft = nullptr;
  // The middle's left pane has the same object name, so only the strip's direct children are
  // searched.
  for (QWidget* child : bottom->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->objectName() == "paneleft") bottomLeft = child;
  ASSERT_NE(bottomLeft, nullptr);

  // Grows, then shrinks below the start, then goes wide but low, so a size kept from an earlier
  // round shows up.
  for (const QSize size : {QSize(560, 420), QSize(820, 610), QSize(430, 330), QSize(900, 300)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    window.resize(size);
    browser->setGeometry(0, 0, size.width(), size.height());
    // The condition never holds, so this just gives the relayout time; the result is ignored.
    Settle([] { return false; }, 100);
    // Integer division rounds down: a parent 430 wide gives 10750 / 100 = 107.
    EXPECT_EQ(left->width(), left->parentWidget()->width() * 25 / 100);
    EXPECT_EQ(right->width(), right->parentWidget()->width() * 30 / 100);
    EXPECT_EQ(bottom->height(), bottom->parentWidget()->height() * 16 / 100);
    EXPECT_EQ(bottomLeft->width(), bottom->width() * 40 / 100);
    // The right pane keeps to the right edge, the bottom strip to the foot.
    EXPECT_EQ(right->geometry().right(), right->parentWidget()->width() - 1);
    // QRect::bottom() is top + height - 1, so in a parent 420 high the last row is 419.
    EXPECT_EQ(bottom->geometry().bottom(), bottom->parentWidget()->height() - 1);
    // Only the width names the picture, so sizes of equal width would overwrite each other.
    window.grab().toImage().save(quilltest::ScreenshotDir() + "/browser-percent-" + QString::number(size.width()) +
                                 ".png");
  }
}
