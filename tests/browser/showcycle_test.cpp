// The show cycle on a small publication: links with search words and anchors, hit paging,
// filter conditions, and documents replaced while their layout is still under way.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <tuple>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/screenpanel.h"
#include "ui/scrollpane.h"
#include "document/hitmarking.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "publisher/model.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "core/logging.h"
#include "support/eventloop_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"

using namespace publisher;

namespace {

constexpr QRgb kMarkGround = qRgb(0xFF, 0xFF, 0x00);  // the default MARKBGCOLOR, yellow

std::string Paragraphs(int count, int from = 0) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += "<P ID=\"p" + std::to_string(i) + "\">Absatz " + std::to_string(i) + " erz&auml;hlt vom Garten";
    if (i % 25 == 5 && i < 60) text += " und vom Haus am See zu lesen";
    text += ".</P>";
  }
  return text;
}

// A page of the screen form (its centre pane laid out one message later) and one without
// a screen, in one book.
class ShowCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallQLXHitMarking(); }

  void SetUp() override {
    TBookModel book;
    book.key = "mainbook/mainbook";
    book.folder = "mainbook";
    book.config = "[Book]\r\nTitle=Haupt\r\n";
    const auto add = [&](const std::string& name, const std::string& source) {
      TDocumentModel doc;
      doc.name = name;
      doc.content = QLXFromSource(source, vocDocument);
      book.documents.push_back(doc);
    };
    add("lang.xml", "<FILE><SCREEN><SCRTOP><PANECENTER><P>Kopf</P></PANECENTER></SCRTOP><SCRMIDDLE><PANECENTER>" +
                        Paragraphs(100) + "</PANECENTER></SCRMIDDLE></SCREEN></FILE>");
    add("schlicht.xml", "<FILE>" + Paragraphs(100) + "</FILE>");
    add("anders.xml", "<FILE><P ID=\"p30\">Eine andere Seite.</P></FILE>");
    add("filter.xml",
        "<FILE><P>Vor dem Filter.</P><FILTERBLOCK ID=\"Ausgabe\"><P ID=\"gefiltert\">Nur mit der Bedingung "
        "Ausgabe zu sehen.</P><P>Ein zweiter Absatz im Filter.</P></FILTERBLOCK><P ID=\"danach\">Nach dem "
        "Filter.</P></FILE>");
    add("ohnemitte.xml", "<FILE><SCREEN><SCRTOP><PANECENTER><P>Nur oben</P></PANECENTER></SCRTOP></SCREEN></FILE>");
    // The rows beside an empty SCREEN, as the footnote pane's document has them.
    add("nebenan.xml", "<FILE><SCREEN/><SCRMIDDLE><PANECENTER><P>Mitte</P></PANECENTER></SCRMIDDLE></FILE>");
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    books_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    ASSERT_TRUE(books_->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));

    window_.resize(560, 420);
    TBrowserContext context;
    context.BookSet = books_.get();
    browser_ = new TQLBrowser(&window_, context);
    browser_->setGeometry(0, 0, 560, 420);
    window_.show();
  }

  void TearDown() override {
    delete browser_;
    books_.reset();
  }

  int32_t Scrolled() const { return browser_->FMainPane ? PaneBarPosition(browser_->FMainPane) : -1; }
  const tIDPos* Anchor(const std::string& id) const {
    const auto found = browser_->Layout().IdAnchors.find(id);
    return found == browser_->Layout().IdAnchors.end() ? nullptr : found->second.get();
  }
  QImage Shot(const char* name) {
    const QImage image = window_.grab().toImage();
    image.save(quilltest::ScreenshotDir() + "/" + name + ".png");
    return image;
  }
  static int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
  }

  std::unique_ptr<TBookSet> books_;
  QWidget window_;
  TQLBrowser* browser_ = nullptr;
};

TEST_F(ShowCycle, ALinkWithSearchWordsAndAnAnchorShowsThePageAtTheAnchorWithTheHitsMarked) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?haus^see#p30"));
  // The centre pane is laid out by the chain, not inside the call.
  EXPECT_TRUE(NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag)->LayoutPending);
  ASSERT_TRUE(browser_->WaitForLayout());

  EXPECT_EQ(browser_->FBook, "mainbook/mainbook");
  EXPECT_EQ(browser_->GetURL(), "mainbook/mainbook/lang.xml");
  EXPECT_EQ(browser_->FAnchor, "p30");
  EXPECT_EQ(browser_->GetSearchTerms(), "haus^see");
  EXPECT_TRUE(browser_->TestCondition("Search"));
  // Paragraphs 5, 30 and 55 hold "Haus" and "See": six marks.
  EXPECT_EQ(browser_->Layout().HitAnchors.size(), 6u);
  EXPECT_EQ(browser_->CountPageHits(browser_->FDocument.get()), 6);
  const tIDPos* anchor = Anchor("p30");
  ASSERT_NE(anchor, nullptr);
  EXPECT_GT(anchor->Y, 300);
  EXPECT_EQ(Scrolled(), anchor->Y);
  EXPECT_TRUE(browser_->FScrollTarget.empty());

  const QImage image = Shot("showcycle-hits-at-anchor");
  // The hits of paragraph 30 are in view, on the mark colour.
  EXPECT_GT(Count(image, kMarkGround), 40);
}

TEST_F(ShowCycle, PagingThroughHitsMovesAcrossThePage) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?haus"));
  ASSERT_TRUE(browser_->WaitForLayout());
  const auto& hits = browser_->Layout().HitAnchors;
  ASSERT_EQ(hits.size(), 3u);
  // The first hit is current on a new page with several hits.
  EXPECT_EQ(browser_->FHitIndex, 0);
  EXPECT_TRUE(browser_->TestCondition("FirstOnPage"));
  EXPECT_FALSE(browser_->TestCondition("LastOnPage"));

  struct Step {
    void (TQLBrowser::*step)();
    int32_t index;
    bool first, last;
  };
  const Step steps[] = {
      {&TQLBrowser::NextHit, 1, false, false}, {&TQLBrowser::NextHit, 2, false, true},
      {&TQLBrowser::NextHit, 2, false, true},  {&TQLBrowser::PriorHit, 1, false, false},
      {&TQLBrowser::FirstHit, 0, true, false}, {&TQLBrowser::PriorHit, 0, true, false},
      {&TQLBrowser::LastHit, 2, false, true},
  };
  int32_t previous = -1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    (browser_->*s.step)();
    EXPECT_EQ(browser_->FHitIndex, s.index);
    EXPECT_EQ(browser_->TestCondition("FirstOnPage"), s.first);
    EXPECT_EQ(browser_->TestCondition("LastOnPage"), s.last);
    const tIDPos* record = hits[static_cast<size_t>(s.index)].second;
    EXPECT_EQ(Scrolled(), record->Y);
    previous = record->Y;
  }
  EXPECT_GT(previous, hits[0].second->Y);
  Shot("showcycle-last-hit");
  // The paging flag decides the next page's state: one hit there is first and last.
  EXPECT_TRUE(browser_->FHitPaging);
}

TEST_F(ShowCycle, PagingWithoutAHitOrWithoutACurrentHitScrollsNowhere) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  ASSERT_TRUE(browser_->WaitForLayout());
  // No hit: both ends at once, no current hit.
  EXPECT_EQ(browser_->FHitIndex, -1);
  EXPECT_TRUE(browser_->TestCondition("FirstOnPage"));
  EXPECT_TRUE(browser_->TestCondition("LastOnPage"));
  browser_->NextHit();
  EXPECT_EQ(Scrolled(), 0);
  EXPECT_FALSE(browser_->TestCondition("FirstOnPage"));

  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?haus"));
  ASSERT_TRUE(browser_->WaitForLayout());
  browser_->FHitIndex = -1;
  browser_->PriorHit();
  EXPECT_EQ(browser_->FHitIndex, -1);
  EXPECT_FALSE(browser_->TestCondition("FirstOnPage"));
  EXPECT_FALSE(browser_->TestCondition("LastOnPage"));
  browser_->NextHit();
  EXPECT_EQ(browser_->FHitIndex, 0);
}

TEST_F(ShowCycle, AnAnchorThatNamesAHitScrollsToItAndMakesItCurrent) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?see#QL7q7" + std::to_string(2)));
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(browser_->FHitIndex, 2);
  EXPECT_TRUE(browser_->TestCondition("LastOnPage"));
  EXPECT_EQ(Scrolled(), browser_->Layout().HitAnchors[2].second->Y);
}

TEST_F(ShowCycle, FilterConditionsHideAndShowBlocks) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/filter.xml"));
  ASSERT_TRUE(browser_->WaitForLayout());
  const int32_t hiddenHeight = NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag)->Height;
  const int32_t afterHidden = Anchor("danach")->Y;
  EXPECT_EQ(Anchor("gefiltert"), nullptr);
  Shot("showcycle-filter-off");

  browser_->SetCondition("ausgabe");  // names compare without case
  browser_->Relayout(true);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_GT(NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag)->Height, hiddenHeight);
  ASSERT_NE(Anchor("gefiltert"), nullptr);
  EXPECT_GT(Anchor("danach")->Y, afterHidden);
  Shot("showcycle-filter-on");

  // The condition survives navigation; clearing it hides the block again.
  browser_->ClearCondition("AUSGABE");
  browser_->Relayout(true);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(Anchor("danach")->Y, afterHidden);
}

TEST_F(ShowCycle, RelayoutComesBackAtTheSameScrollPosition) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  ASSERT_TRUE(browser_->WaitForLayout());
  browser_->ScrollTo(nullptr, 0, 250);
  ASSERT_EQ(Scrolled(), 250);
  browser_->Relayout(false);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(Scrolled(), 250);
  // At the top, a relayout goes to the anchor of the last navigation instead.
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml#p40"));
  ASSERT_TRUE(browser_->WaitForLayout());
  browser_->ScrollTo(nullptr, 0, -5);
  EXPECT_EQ(Scrolled(), 0);
  browser_->Relayout(false);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(Scrolled(), Anchor("p40")->Y);
}

TEST_F(ShowCycle, ALongPagePaintsItsFirstScreenBeforeTheRestIsLaidOut) {
  QApplication::processEvents();  // the window is on screen
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);
  TQLPaintBox* box = browser_->FMainPaintBox;
  EXPECT_LT(box->Tag->Children.size(), 100u);
  EXPECT_FALSE(browser_->FCentreRest.empty());
  EXPECT_FALSE(browser_->Layout().DisplayList.Entries(box->Canvas).empty());
  EXPECT_GE(NodeData<TQLXDcData>(box->Tag)->Height, 2 * PaneBox(browser_->FMainPane)->height());
  EXPECT_EQ(Anchor("p99"), nullptr);
  // A relayout meanwhile lays out the whole page.
  browser_->Relayout(true);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(browser_->FMainPaintBox->Tag->Children.size(), 100u);
  EXPECT_NE(Anchor("p99"), nullptr);
}

// Prepared and laid out in steps from the first screen on, the page ends as one laid out
// at once: the same height, anchors, hit marks, current hit and hit conditions (counted
// once the whole page is laid out, not before its first screen). (Its width may differ by
// the scroll bar: laid out at once, the page is measured before its bar shows.)
TEST_F(ShowCycle, ALongPageLaidOutInStepsEndsAsALayoutAtOnce) {
  struct Laid {
    int32_t height = 0;
    std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> anchors;
    std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> hits;
    int32_t hitIndex = -1;
    bool firstOnPage = false, lastOnPage = false;
  };
  auto laid = [&] {
    Laid out;
    TQLPaintBox* box = browser_->FMainPaintBox;
    const auto* data = NodeData<TQLXDcData>(box->Tag);
    out.height = data->Height;
    for (const auto& [id, position] : browser_->Layout().IdAnchors)
      out.anchors.push_back({id, {position->X, position->Y}});
    for (const auto& [id, position] : browser_->Layout().HitAnchors)
      out.hits.push_back({id, {position ? position->X : -1, position ? position->Y : -1}});
    out.hitIndex = browser_->FHitIndex;
    out.firstOnPage = browser_->TestCondition("FirstOnPage");
    out.lastOnPage = browser_->TestCondition("LastOnPage");
    return out;
  };
  QApplication::processEvents();
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?haus^see#p55"));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);
  ASSERT_FALSE(browser_->FCentreRest.empty()) << "the first screen came from the first blocks alone";
  EXPECT_TRUE(browser_->FHitCountPending) << "the hits are counted after the first screen";
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_FALSE(browser_->FHitCountPending);
  ASSERT_EQ(browser_->FMainPaintBox->Tag->Children.size(), 100u);
  const Laid steps = laid();
  const int32_t scrolled = Scrolled();

  // The same page prepared and laid out whole in one go.
  browser_->FFirstScreenBlocks = static_cast<size_t>(-1);
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml?haus^see#p55"));
  browser_->PMDynPaneCenter(browser_->FLayoutRun);
  EXPECT_TRUE(browser_->FCentreRest.empty());
  ASSERT_TRUE(browser_->WaitForLayout());
  const Laid once = laid();

  EXPECT_EQ(steps.height, once.height);
  EXPECT_EQ(steps.anchors, once.anchors);
  EXPECT_EQ(steps.hits, once.hits);
  EXPECT_EQ(steps.hits.size(), 6u);
  // The anchor names no hit: the first hit is current, more follow it.
  EXPECT_EQ(steps.hitIndex, 0);
  EXPECT_TRUE(steps.firstOnPage);
  EXPECT_FALSE(steps.lastOnPage);
  EXPECT_EQ(std::tie(steps.hitIndex, steps.firstOnPage, steps.lastOnPage),
            std::tie(once.hitIndex, once.firstOnPage, once.lastOnPage));
  ASSERT_NE(Anchor("p55"), nullptr);
  EXPECT_EQ(scrolled, Anchor("p55")->Y);
}

// A long page paints its first screen from its first blocks in every shape it may hold its
// text in: in sections, nested, beside side panes, with or without a screen of its own. Only
// a few of its paragraphs are laid out before that paint; finished, the page is the one laid
// out in one go, to the pixel of every paragraph and hit. (Not its width: laid out at once,
// the page is measured before its scroll bar shows and takes the bar's width too.)
TEST_F(ShowCycle, EveryShapeOfALongPagePaintsItsFirstScreenFirstAndEndsAsALayoutAtOnce) {
  constexpr int kParagraphs = 400;
  const std::string all = Paragraphs(kParagraphs);
  const std::string half = Paragraphs(kParagraphs / 2);
  const std::string rest = Paragraphs(kParagraphs / 2, kParagraphs / 2);
  const std::string docprop = "<DOCPROP MARGIN-LEFT=\"24\" MARGIN-RIGHT=\"24\" MARGIN-TOP=\"16\"/>";
  struct Shape {
    const char* name;
    std::string page;
  };
  const Shape shapes[] = {
      {"screen-pane", "<FILE><SCREEN><SCRMIDDLE><PANECENTER>" + all + "</PANECENTER></SCRMIDDLE></SCREEN></FILE>"},
      {"screen-section",
       "<FILE><SCREEN><SCRMIDDLE><PANECENTER><SECTION>" + all + "</SECTION></PANECENTER></SCRMIDDLE></SCREEN></FILE>"},
      {"screen-panes-section",
       "<FILE><SCREEN><SCRTOP><PANECENTER><P>Kopf</P></PANECENTER></SCRTOP><SCRMIDDLE><PANELEFT WIDTH=\"25%\"><P>Links"
       "</P></PANELEFT><PANECENTER><SECTION>" +
           all + "</SECTION></PANECENTER></SCRMIDDLE></SCREEN></FILE>"},
      {"section", "<FILE>" + docprop + "<SECTION>" + all + "</SECTION></FILE>"},
      {"plain", "<FILE>" + all + "</FILE>"},
      {"nested", "<FILE>" + docprop + "<SECTION><P ID=\"vorweg\">Vorweg.</P><SECTION><GROUP>" + half +
                     "</GROUP></SECTION><SECTION>" + rest + "</SECTION><P ID=\"danach\">Danach.</P></SECTION></FILE>"},
  };
  using Positions = std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>>;
  struct Laid {
    int32_t height = 0;
    Positions anchors, hits;
  };
  const auto laid = [&] {
    Laid out;
    out.height = NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag)->Height;
    for (const auto& [id, position] : browser_->Layout().IdAnchors)
      out.anchors.push_back({id, {position->X, position->Y}});
    for (const auto& [id, position] : browser_->Layout().HitAnchors)
      out.hits.push_back({id, {position ? position->X : -1, position ? position->Y : -1}});
    return out;
  };
  QApplication::processEvents();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const HBArray bytes = QLXFromSource(shape.page, vocDocument);
    ASSERT_TRUE(browser_->ShowData("", bytes, "?haus^see"));
    browser_->PMDynPaneCenter(browser_->FLayoutRun);
    TQLPaintBox* box = browser_->FMainPaintBox;
    ASSERT_TRUE(box);
    EXPECT_FALSE(browser_->FCentreRest.empty());
    EXPECT_FALSE(browser_->Layout().DisplayList.Entries(box->Canvas).empty()) << "the first screen is painted";
    EXPECT_GE(NodeData<TQLXDcData>(box->Tag)->Height, 2 * PaneBox(browser_->FMainPane)->height());
    const size_t first = browser_->Layout().IdAnchors.size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, static_cast<size_t>(kParagraphs / 4)) << "paragraphs laid out before the first paint";
    Shot((std::string("showcycle-first-screen-") + shape.name).c_str());
    ASSERT_TRUE(browser_->WaitForLayout());
    const Laid steps = laid();
    EXPECT_GE(steps.anchors.size(), static_cast<size_t>(kParagraphs));
    EXPECT_EQ(steps.hits.size(), 6u);

    browser_->FFirstScreenBlocks = static_cast<size_t>(-1);
    ASSERT_TRUE(browser_->ShowData("", bytes, "?haus^see"));
    browser_->PMDynPaneCenter(browser_->FLayoutRun);
    EXPECT_TRUE(browser_->FCentreRest.empty());
    ASSERT_TRUE(browser_->WaitForLayout());
    const Laid once = laid();
    browser_->FFirstScreenBlocks = 64;

    EXPECT_EQ(steps.height, once.height);
    EXPECT_EQ(steps.anchors, once.anchors);
    EXPECT_EQ(steps.hits, once.hits);
  }
}

// While the rest of a long page is laid out after its first screen, the centre box is
// painted again only when what it shows changes: once when the vertical bar came after the
// first screen was laid out and took its width (the text reflows), never for the blocks
// appended below the view alone. What the screen shows at the end is what a fresh paint
// of the finished page gives, also when the reader had scrolled to the end of the first
// screen's blocks before the rest came.
TEST_F(ShowCycle, TheRestOfALongPageRepaintsTheScreenOnlyWhenItChanges) {
  struct Case {
    QSize window;
    bool scrolledToEnd;
    bool reflows;  // the first screen was laid out before the bar took its width
    bool tree;     // shown as a tree: its hits are counted after the rest
  };
  // Full paints of the centre box: whether the rest was in by then, and the box's width.
  // With scrollToEnd, the pane scrolls to the end of the first screen's blocks just before
  // the rest is laid out.
  class PaintCounter : public QObject {
   public:
    PaintCounter(TQLBrowser* browser, bool scrollToEnd) : browser_(browser), scrollToEnd_(scrollToEnd) {}
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() == TMessageEvent::EventType() && object == browser_ && scrollToEnd_) {
        const auto* message = static_cast<TMessageEvent*>(event);
        if (message->Msg == TQLBrowser::WM_BROWSER_DYNPANECENTER && message->WParam != 0) {
          const auto* data = NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag);
          SetPaneBarPosition(browser_->FMainPane, data->Height - PaneBox(browser_->FMainPane)->height());
          scrolled = PaneBarPosition(browser_->FMainPane);
        }
      }
      if (event->type() != QEvent::Paint || object != browser_->FMainPaintBox) return false;
      const QRect exposed = static_cast<QPaintEvent*>(event)->rect();
      if (exposed.contains(browser_->FMainPaintBox->visibleRegion().boundingRect()))
        paints.push_back({browser_->FCentreRest.empty(), browser_->FMainPaintBox->width()});
      return false;
    }
    std::vector<std::pair<bool, int>> paints;
    int32_t scrolled = 0;

   private:
    TQLBrowser* browser_;
    bool scrollToEnd_;
  };
  std::string page = "<FILE><SCREEN><SCRMIDDLE><PANECENTER>";
  for (int i = 0; i < 2000; ++i)
    page += "<P>Absatz " + std::to_string(i) +
            " im mittleren Bereich einer langen Seite, lang genug, um in der Breite des Fensters zweimal "
            "umzubrechen, mit W&ouml;rtern wie Gartenhaus dazwischen.</P>";
  page += "</PANECENTER></SCRMIDDLE></SCREEN></FILE>";
  const auto tree = [] {
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* centre = root->AddChild(nkElement, QLX_FILE)
                              ->AddChild(nkElement, QLX_SCREEN)
                              ->AddChild(nkElement, QLX_SCRMIDDLE)
                              ->AddChild(nkElement, QLX_PANECENTER);
    for (int i = 0; i < 2000; ++i)
      centre->AddChild(nkElement, QLX_P)
          ->AddChild(nkText, 0,
                     "Absatz " + std::to_string(i) +
                         " im mittleren Bereich einer langen Seite, lang genug, um in der Breite des Fensters "
                         "zweimal umzubrechen, mit Woertern wie Gartenhaus dazwischen.");
    return root;
  };
  for (const Case& c : {Case{{800, 600}, false, false, false}, Case{{560, 420}, false, true, false},
                        Case{{800, 600}, true, false, false}, Case{{800, 600}, false, false, true}}) {
    SCOPED_TRACE(std::to_string(c.window.width()) + (c.scrolledToEnd ? " scrolled" : "") + (c.tree ? " tree" : ""));
    window_.resize(c.window);
    browser_->setGeometry(QRect(QPoint(), c.window));
    QApplication::processEvents();
    PaintCounter counter(browser_, c.scrolledToEnd);
    QApplication::instance()->installEventFilter(&counter);
    if (c.tree)
      ASSERT_TRUE(browser_->ShowDom(tree()));
    else
      ASSERT_TRUE(browser_->ShowData("", QLXFromSource(page, vocDocument), ""));
    ASSERT_TRUE(browser_->WaitForLayout());
    QApplication::processEvents();
    QApplication::instance()->removeEventFilter(&counter);
    ASSERT_TRUE(browser_->FCentreRest.empty());
    if (c.scrolledToEnd) EXPECT_GT(counter.scrolled, 0);

    const auto rest =
        std::find_if(counter.paints.begin(), counter.paints.end(), [](auto paint) { return paint.first; });
    ASSERT_NE(rest, counter.paints.begin()) << "the first screen was painted before the rest was laid out";
    const int firstWidth = std::prev(rest)->second;
    const int finalWidth = browser_->FMainPaintBox->width();
    EXPECT_EQ(firstWidth != finalWidth, c.reflows);
    const std::vector<std::pair<bool, int>> later(rest, counter.paints.end());
    // Scrolled, the pane paints for the scroll itself.
    using Paints = std::vector<std::pair<bool, int>>;
    const Paints expected = c.reflows ? Paints{{true, finalWidth}} : Paints{};
    if (!c.scrolledToEnd) EXPECT_EQ(later, expected);

    // The screen as it stands is the finished page: nothing left stale.
    const QImage onScreen =
        window_.screen()->grabWindow(window_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    onScreen.save(quilltest::ScreenshotDir() + "/long-page-rest-" + QString::number(c.window.width()) +
                  (c.scrolledToEnd ? "-scrolled" : "") + (c.tree ? "-tree" : "") + ".png");
    ASSERT_EQ(onScreen.size(), fresh.size());
    EXPECT_TRUE(onScreen == fresh);
  }
}

TEST_F(ShowCycle, APositionTargetScrollsTheMainPane) {
  struct Case {
    const char* link;
    int32_t y;
  };
  for (const Case& c : {Case{"mainbook/mainbook/lang.xml#:120,400", 400}, Case{"mainbook/mainbook/lang.xml#:abc", 0},
                        Case{"mainbook/mainbook/schlicht.xml#:0,300", 300}}) {
    SCOPED_TRACE(c.link);
    ASSERT_TRUE(browser_->Navigate("", c.link));
    ASSERT_TRUE(browser_->WaitForLayout());
    EXPECT_EQ(Scrolled(), c.y);
    EXPECT_TRUE(browser_->FScrollTarget.empty());
  }
}

// Each page's panes go with the page: a reader turning pages for hours keeps a browser of
// the same size, whether the rows stand inside the SCREEN element or beside it.
TEST_F(ShowCycle, PagesShownOneAfterAnotherLeaveNoPanesBehind) {
  const auto panes = [this] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return browser_->findChildren<TQLScrollPane*>().size();
  };
  for (const char* link : {"mainbook/mainbook/lang.xml", "mainbook/mainbook/nebenan.xml"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(browser_->Navigate("", link));
    ASSERT_TRUE(browser_->WaitForLayout());
    const auto first = panes();
    ASSERT_TRUE(browser_->FScreenPanel);
    EXPECT_TRUE(browser_->FScreenPanel->isAncestorOf(PaneWidget(browser_->FMainPane)));
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(browser_->Navigate("", link));
      ASSERT_TRUE(browser_->WaitForLayout());
    }
    EXPECT_EQ(panes(), first);
  }
}

TEST_F(ShowCycle, TheChainEndsAlsoWithoutACentrePane) {
  for (const char* link : {"mainbook/mainbook/ohnemitte.xml", "mainbook/mainbook/schlicht.xml"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(browser_->Navigate("", link));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(browser_->WaitForLayout());
    EXPECT_LT(timer.elapsed(), 1000);
  }
  EXPECT_FALSE(browser_->ShowDom(nullptr));
  EXPECT_TRUE(browser_->WaitForLayout());
}

TEST_F(ShowCycle, AnotherDocumentShownDuringTheChainDropsTheOldWork) {
  // Two links in quick succession: only the second is laid out.
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  tQLXDomNode* first = browser_->FDocument.get();
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml#p70"));
  EXPECT_NE(browser_->FDocument.get(), first);
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(Scrolled(), Anchor("p70")->Y);

  // A caller waiting for one document gets false when another is shown meanwhile.
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  PostCall(browser_, [this] { browser_->Navigate("", "mainbook/mainbook/anders.xml"); });
  EXPECT_FALSE(browser_->WaitForLayout());
  EXPECT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(browser_->GetURL(), "mainbook/mainbook/anders.xml");
}

// A deferred step that arrives for a page no longer shown is dropped with a debug line that
// names its session and the current one.
TEST_F(ShowCycle, StaleStepsAreLoggedWithTheirSessionAndTheCurrentOne) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/lang.xml"));
  ASSERT_TRUE(browser_->WaitForLayout());
  const int32_t now = browser_->FLayoutRun;
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "stale.log", false);
  quilltest::LogCapture log;
  browser_->PMDynPaneCenter(now - 1);
  browser_->PMFootnoteSync(now - 1);
  const std::vector<std::string> lines = quilltest::DebugLines(log);
  ResetLogStateForTests();
  const std::string ids = std::to_string(now - 1) + " session:" + std::to_string(now);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cancel Dynamic resize (msg:" + ids), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cancel FootnoteSync (msg:" + ids), lines.end());
}

// Run under the asan preset: the records of a replaced document are never touched.
TEST_F(ShowCycle, NavigatingAwayMidLayoutTouchesNoFreedData) {
  // A link queued before the page's layout replaces the page there: the wait for the first
  // page gets false, the one for the second true.
  PostCall(browser_, [this] { browser_->Navigate("", "mainbook/mainbook/anders.xml#p30"); });
  browser_->Navigate("", "mainbook/mainbook/schlicht.xml?haus#p30");
  EXPECT_FALSE(browser_->WaitForLayout());
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(browser_->GetURL(), "mainbook/mainbook/anders.xml");

  // Replaced between the centre pane and the end of the chain, and at every later step.
  for (int delay = 0; delay < 6; ++delay) {
    SCOPED_TRACE(delay);
    browser_->Navigate("", "mainbook/mainbook/lang.xml?haus#QL7q71");
    for (int i = 0; i < delay; ++i) QApplication::sendPostedEvents();
    browser_->Navigate("", "mainbook/mainbook/lang.xml?see#p55");
    ASSERT_TRUE(browser_->WaitForLayout());
    EXPECT_EQ(Scrolled(), Anchor("p55")->Y);
  }
  // A relayout posted by a function of the page, then a new page before it runs: the
  // relayout shows that page again, so a wait for its first showing gets false.
  QCoreApplication::postEvent(browser_, new TMessageEvent(TQLBrowser::WM_BROWSER_RELAYOUT, 0, 0));
  browser_->Navigate("", "mainbook/mainbook/filter.xml");
  EXPECT_FALSE(browser_->WaitForLayout());
  EXPECT_TRUE(browser_->WaitForLayout());
  EXPECT_NE(Anchor("danach"), nullptr);
}

// --- Parts without a window ------------------------------------------------------------------

TEST_F(ShowCycle, LinksSetBookPathURLAnchorAndTerms) {
  struct Case {
    const char* before;  // book path of the page shown before
    const char* book;
    const char* link;
    const char *url, *bookPath, *anchor, *terms;
    bool search;
  };
  const Case cases[] = {
      {"mainbook/mainbook", "", "Kapitel1.xml#a12", "mainbook/mainbook/Kapitel1.xml", "mainbook/mainbook", "a12", "",
       false},
      {"mainbook/mainbook", "", "books/b2/page.xml", "books/b2/page.xml", "books/b2", "", "", false},
      {"", "mainbook/mainbook/", "seite.XML?haus^see#a1", "mainbook/mainbook/seite.XML", "mainbook/mainbook", "a1",
       "haus^see", true},
      {"", "", "seite.xml?a?b", "seite.xml", "", "", "a^b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    browser_->FBook = c.before;
    browser_->SetCondition("Search");
    browser_->Navigate(c.book, c.link);
    EXPECT_EQ(browser_->GetURL(), c.url);
    EXPECT_EQ(browser_->FBook, c.bookPath);
    EXPECT_EQ(browser_->FAnchor, c.anchor);
    EXPECT_EQ(browser_->GetSearchTerms(), c.terms);
    EXPECT_EQ(browser_->TestCondition("Search"), c.search);
  }
  EXPECT_FALSE(IsQLXData(HBArray{0, 0, 1, 2}));
  EXPECT_TRUE(IsQLXData(HBArray{0, 0, 1, 2, 3}));
  EXPECT_FALSE(IsQLXData(HBArray{0, 1, 1, 2, 3}));
  // Missing documents leave the shown page; a refused outside target too.
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/anders.xml"));
  tQLXDomNode* shown = browser_->FDocument.get();
  EXPECT_FALSE(browser_->Navigate("", "mainbook/mainbook/fehlt.xml"));
  EXPECT_EQ(browser_->FDocument.get(), shown);
  EXPECT_FALSE(browser_->Navigate("", "reg2exe:fehlt"));
}

TEST_F(ShowCycle, SearchTermsMatchWithWildcardsFieldPrefixesAndWithoutCase) {
  struct Case {
    const char* term;
    const char* word;
    bool matches;
  };
  const Case cases[] = {
      {"haus*", "hausbau", true},  {"haus*", "haus", true},
      {"haus*", "rathaus", false}, {"*haus", "rathaus", true},
      {"*haus", "hausbau", false}, {"*haus*", "rathausplatz", true},
      {"h*s", "haus", true},       {"h*s", "hs", true},
      {"h*s", "hausbau", false},   {"haus", "Haus", true},
      {"HAUS", "haus", true},      {"titel:haus", "haus", true},
      {"*", "haus", false},        {"haus", "a|haus", true},
      {"haus", "hau", false},      {"stra&szlig;e", "stra&szlig;e", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " / " + c.word);
    browser_->SetSearchTerms(c.term);
    EXPECT_EQ(browser_->MatchesSearchTerms(c.word), c.matches);
  }
  browser_->SetSearchTerms("a^b");
  EXPECT_EQ(browser_->GetSearchTerms(), "a^b");
  EXPECT_TRUE(browser_->MatchesSearchTerms("b"));
  // An empty line among the terms marks nothing.
  browser_->SetSearchTerms("^x");
  EXPECT_FALSE(browser_->MatchesSearchTerms("haus"));
}

TEST_F(ShowCycle, AnchorTargetsAndTheKeywordsThatCountAsHits) {
  browser_->FAnchor = "a1#a2";
  EXPECT_TRUE(browser_->IsAnchorTarget("a2", ""));
  EXPECT_TRUE(browser_->IsAnchorTarget("a", ""));  // a plain substring test
  EXPECT_TRUE(browser_->IsAnchorTarget("x", "y^a1"));
  EXPECT_FALSE(browser_->IsAnchorTarget("x", "y^z"));
  EXPECT_FALSE(browser_->IsAnchorTarget("", ""));

  auto root = ParseQLXSource(
      "<FILE><KEYWORD ID=\"a2\">zwei</KEYWORD><KEYWORD ID=\"a\">a</KEYWORD><KEYWORD ID=\"b\" FROMID=\"a1\">b</KEYWORD>"
      "<#3 VISIBLE=\"YES\"/>x<#4/><#3 VISIBLE=\"NO\"/>y<#4/></FILE>",
      vocDocument);
  // a2 is one of the anchor's IDs; "a" only a substring of it; "b" comes from a1 but is not listed.
  EXPECT_EQ(browser_->CountPageHits(root.get()), 2);
  // Counting for the page's conditions stops once it can tell one hit from more.
  EXPECT_EQ(browser_->CountPageHits(root.get(), 1), 1);
  browser_->FAnchor = "b";
  EXPECT_EQ(browser_->CountPageHits(root.get()), 2);
  browser_->FAnchor.clear();
  browser_->FAnchorIds.insert("a");
  EXPECT_EQ(browser_->CountPageHits(root.get()), 2);
}

TEST_F(ShowCycle, ConditionTextsAskForNamesBasketsAndNotes) {
  browser_->SetCondition("Search");
  browser_->SetCondition("search");
  EXPECT_EQ(browser_->GetConditions(), "Search\r\n");
  browser_->ClearCondition("SEARCH");
  EXPECT_FALSE(browser_->TestCondition("Search"));
  EXPECT_FALSE(browser_->TestCondition("Unbekannt"));

  ASSERT_TRUE(books_->AddToBasket("Favoriten", "mainbook/mainbook/p1.xml"));
  EXPECT_TRUE(browser_->TestCondition("func_InBasket( Favoriten^mainbook/mainbook/p1.xml )"));
  EXPECT_FALSE(browser_->TestCondition("func_inbasket(Favoriten^mainbook/mainbook/p2.xml)"));
  EXPECT_FALSE(browser_->TestCondition("func_innote(schmerz^abc)"));

  for (const char* name : {"Print", "Basket Favoriten", "Eigene", "LastOnPage"}) browser_->SetCondition(name);
  browser_->ClearConditions(true);
  EXPECT_EQ(browser_->GetConditions(), "LastOnPage\r\nPrint\r\n");
  browser_->ClearConditions(false);
  EXPECT_EQ(browser_->GetConditions(), "");
}

}  // namespace
