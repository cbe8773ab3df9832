// OBJECT elements in a browser: an SVG picture of the book that reacts to the pointer and
// to clicks, the result-page navigator and hit count paging a result list, and the
// page-break label following the reading position.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "browser/browser.h"
#include "browser/objectwindows.h"
#include "browser/panes.h"
#include "browser/svgobject.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "publisher/model.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

using namespace publisher;
using quilltest::Settle;

namespace {

// Two bands in plain colours: the northern one clickable.
const char kMap[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
    "<rect id=\"nord\" x=\"10\" y=\"10\" width=\"180\" height=\"35\" style=\"fill:#0000ff;stroke:#00ff00;stroke-width:6\"/>"
    "<rect id=\"sued\" x=\"10\" y=\"55\" width=\"180\" height=\"35\" style=\"fill:#00ff00\"/>"
    "</svg>";

const char kResultPage[] =
    "<FILE><P>Treffer: <OBJECT TYPE=\"browser\" VALUE=\"sitelistcount\"/></P>"
    "<P>Seite: <OBJECT TYPE=\"browser\" VALUE=\"sitelistjump\"/></P></FILE>";

std::string Paragraphs(int count, const std::string& word) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "<P>" + word + " " + std::to_string(i) + " erz&auml;hlt vom Garten.</P>";
  return text;
}

class Objects : public ::testing::Test {
 protected:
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
    add("bild.xml",
        "<FILE><P>Vor der Grafik.</P><P><OBJECT TYPE=\"browser\" VALUE=\"svg\" SRC=\"Karte.svg\">"
        "<PARAM NAME=\"OnClick(nord)\" VALUE=\"func_setfilter('nord')\"/></OBJECT></P>"
        "<P ID=\"nord\">Der Norden.</P></FILE>");
    add("fremd.xml", "<FILE><P><OBJECT TYPE=\"browser\" VALUE=\"svg\" SRC=\"../fremd.svg\"/>Danach.</P></FILE>");
    std::string pages;
    for (int page = 1; page <= 4; ++page)
      pages += "<PAGEBRK PAGENR=\"S. " + std::to_string(page) + "\"/><P ID=\"s" + std::to_string(page) + "\">Seite " +
               std::to_string(page) + "</P>" + Paragraphs(30, "Absatz");
    add("seiten.xml",
        "<FILE><SCREEN><SCRTOP><PANECENTER><P>Seite <OBJECT TYPE=\"browser\" VALUE=\"pagebrknumber\"/></P>"
        "</PANECENTER></SCRTOP><SCRMIDDLE><PANECENTER>" +
            pages + "</PANECENTER></SCRMIDDLE></SCREEN></FILE>");
    TDocumentModel svg;
    svg.name = "karte.svg";
    svg.content.assign(kMap, kMap + sizeof(kMap) - 1);
    book.documents.push_back(svg);
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    books_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    ASSERT_TRUE(books_->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));

    tools_.FOptions.SetValue("BROWSERSEARCHRESULTS", "10");
    window_.resize(560, 420);
    TBrowserContext context;
    context.BookSet = books_.get();
    context.Settings = &tools_;
    browser_ = new TQLBrowser(&window_, context);
    browser_->setGeometry(0, 0, 560, 420);
    browser_->OnCommand = [this](TQLBrowser*, const std::string& name, const std::vector<std::string>&, bool&,
                                 bool&) { commands_.push_back(name); };
    window_.show();
  }

  void TearDown() override {
    delete browser_;
    books_.reset();
  }

  void Show(const std::string& name) {
    ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/" + name));
    ASSERT_TRUE(browser_->WaitForLayout());
    QApplication::processEvents();
  }
  // The widgets of that class (they have no meta-object of their own: found by type).
  template <class T>
  std::vector<T*> All() const {
    std::vector<T*> found;
    for (QWidget* widget : browser_->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(widget)) found.push_back(t);
    return found;
  }
  template <class T>
  std::vector<T*> Shown() const {
    std::vector<T*> found;
    for (T* widget : All<T>())
      if (widget->isVisible()) found.push_back(widget);
    return found;
  }
  QImage Shot(const char* name) {
    const QImage image = window_.grab().toImage();
    image.save(quilltest::ScreenshotDir() + "/" + name + ".png");
    return image;
  }
  static void Mouse(QWidget* widget, QEvent::Type type, QPoint at) {
    const bool move = type == QEvent::MouseMove;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), move ? Qt::NoButton : Qt::LeftButton,
                      move ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }

  TTools tools_;
  std::unique_ptr<TBookSet> books_;
  QWidget window_;
  TQLBrowser* browser_ = nullptr;
  std::vector<std::string> commands_;
};

TEST_F(Objects, SvgPictureOfTheBookIsDrawnAndItsElementsAnswerThePointer) {
  Show("bild.xml");
  std::vector<TQuilSVG*> svgs = Shown<TQuilSVG>();
  ASSERT_EQ(svgs.size(), 1u);
  TQuilSVG* svg = svgs[0];
  EXPECT_EQ(svg->size(), QSize(200, 100));
  const QPoint north = svg->mapTo(&window_, QPoint(100, 27));
  const QPoint south = svg->mapTo(&window_, QPoint(100, 72));
  const QPoint northEdge = svg->mapTo(&window_, QPoint(100, 10));
  QImage image = Shot("svg_object");
  EXPECT_EQ(image.pixel(north), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(south), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(northEdge), qRgb(0, 255, 0));  // its green stroke

  Mouse(svg, QEvent::MouseMove, QPoint(100, 27));
  image = Shot("svg_object_hover");
  EXPECT_EQ(image.pixel(northEdge), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(north), qRgb(0, 0, 255));
  Mouse(svg, QEvent::MouseMove, QPoint(100, 72));  // the southern band has no command
  image = Shot("svg_object_left");
  EXPECT_EQ(image.pixel(northEdge), qRgb(0, 255, 0));  // the northern band's own style again
  EXPECT_EQ(image.pixel(south), qRgb(0, 255, 0));

  QPointer<TQuilSVG> old(svg);
  Mouse(svg, QEvent::MouseButtonPress, QPoint(100, 27));
  Mouse(svg, QEvent::MouseButtonRelease, QPoint(100, 27));
  ASSERT_TRUE(Settle([&] { return !commands_.empty(); }));
  EXPECT_EQ(commands_, (std::vector<std::string>{"func_setfilter('nord')"}));
  EXPECT_EQ(browser_->FAnchor, "nord");
  // The page is laid out again: a new object of its own takes the old one's place.
  ASSERT_TRUE(Settle([&] { return old.isNull(); }));
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(Shown<TQuilSVG>().size(), 1u);
}

// Zoom and shift: the scale alone enlarges from the corner; a shift centres the scaled
// picture and then moves it. Clicks follow what is drawn.
TEST(SvgZoom, ScaleAndShiftMoveThePictureAndItsClickableElements) {
  const struct {
    float scale;
    int translateX, translateY;  // -1: not set
    QPoint at;
    const char* element;
  } cases[] = {
      {1.0f, -1, -1, {100, 27}, "nord"},  {1.0f, -1, -1, {100, 72}, "sued"},
      {1.0f, -1, -1, {100, 50}, ""},      {2.0f, -1, -1, {100, 72}, "nord"},   // (50, 36)
      {2.0f, -1, -1, {100, 50}, "nord"},  {2.0f, 0, -1, {100, 50}, ""},        // centred: (100, 50)
      {2.0f, 0, -1, {100, 72}, "sued"},   {2.0f, 0, -1, {100, 27}, "nord"},    // (100, 38.5)
      {2.0f, -1, 30, {100, 50}, "nord"},  {2.0f, -1, 30, {100, 82}, ""},       // (100, 35), (100, 51)
      {1.0f, 40, -1, {20, 27}, ""},       {1.0f, 40, -1, {195, 27}, "nord"},   // (-20, 27), (155, 27)
      {0.5f, 0, 0, {100, 35}, "nord"},    {0.5f, 0, 0, {100, 65}, "sued"},     // (100, 20), (100, 80)
      {0.5f, 0, 0, {30, 50}, ""},                                                // (-40, 50)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.translateX << " " << c.translateY << " at "
                                    << c.at.x() << "," << c.at.y());
    QWidget host;
    host.resize(200, 100);
    TQuilSVG svg(&host, "karte.svg", QByteArray(kMap));
    ASSERT_TRUE(svg.Opened());
    EXPECT_EQ(svg.GetScale(), 1.0f);
    svg.SetActions({"OnClick(nord,sued)=func_link(x)"});
    svg.SetScale(c.scale);
    if (c.translateX >= 0) svg.SetTranslateX(c.translateX);
    if (c.translateY >= 0) svg.SetTranslateY(c.translateY);
    EXPECT_EQ(svg.GetScale(), c.scale);
    EXPECT_EQ(svg.ElementAt(c.at), c.element);
  }
}

TEST(SvgZoom, TheZoomedPictureIsDrawnCentred) {
  QWidget host;
  host.resize(200, 100);
  host.setAutoFillBackground(true);
  QPalette white = host.palette();
  white.setColor(QPalette::Window, Qt::white);
  host.setPalette(white);
  auto* svg = new TQuilSVG(&host, "karte.svg", QByteArray(kMap));
  host.show();
  QImage before = host.grab().toImage();
  EXPECT_EQ(before.pixel(100, 10), qRgb(0, 255, 0));  // the northern band's stroke
  EXPECT_EQ(before.pixel(100, 50), qRgb(255, 255, 255));
  svg->SetScale(2.0f);
  svg->SetTranslateX(0);
  QApplication::processEvents();
  const QImage zoomed = host.grab().toImage();
  zoomed.save(quilltest::ScreenshotDir() + "/svg_object_zoomed.png");
  EXPECT_EQ(zoomed.pixel(100, 10), qRgb(0, 0, 255));  // picture (100, 30): inside the band
  EXPECT_EQ(zoomed.pixel(100, 50), qRgb(255, 255, 255));  // the gap between the bands, centred
  EXPECT_EQ(zoomed.pixel(100, 90), qRgb(0, 255, 0));  // picture (100, 70): the southern band
  svg->SetTranslateY(-40);  // moved up: picture (100, 50) stands at (100, 10)
  QApplication::processEvents();
  EXPECT_EQ(host.grab().toImage().pixel(100, 10), qRgb(255, 255, 255));
}

// Nothing is read from such a name; the reader's side hears that the picture cannot be
// shown, after the layout and once for the page, however often it is laid out again.
TEST_F(Objects, SvgNamesOutsideTheBookAreNotRead) {
  std::vector<std::string> handedOn;
  browser_->OnExternalFile = [&](TQLBrowser*, const std::string& name) {
    handedOn.push_back(name);
    return false;
  };
  Show("fremd.xml");
  EXPECT_TRUE(All<TQuilSVG>().empty());
  EXPECT_EQ(handedOn.size(), 1u);
  browser_->Relayout(false);
  ASSERT_TRUE(browser_->WaitForLayout());
  QApplication::processEvents();
  EXPECT_EQ(handedOn, (std::vector<std::string>{"!../fremd.svg"}));
}

// A root's width in centimetres or points at the screen's resolution: whole pixels toward
// zero, and sizes beyond the integer range held at its ends instead of converted past them.
TEST(SvgLengths, CentimetresAndPointsBecomePixelsWithinTheIntegerRange) {
  const struct {
    const char* Value;
    int32_t Pixels;
  } cases[] = {{"2.54cm", 96},      {"72pt", 96},           {"1cm", 37},           {"10PT", 13},
               {"250", 250},        {"1e300cm", INT32_MAX}, {"-1e300pt", INT32_MIN}, {"3e9pt", INT32_MAX},
               {"-2.6e9cm", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(SvgLengthToPixels(c.Value, 96), c.Pixels) << c.Value;
  EXPECT_THROW(SvgLengthToPixels("99999999999", 96), std::invalid_argument);
}

TEST_F(Objects, NavigatorAndHitCountPageTheResultList) {
  auto hits = std::make_unique<TStringList>();
  for (int i = 0; i < 95; ++i) hits->Add("mainbook/mainbook:" + std::to_string(i));
  browser_->FResultList = std::move(hits);
  std::vector<int32_t> pages;
  // As the main view does: the page of results is made anew and shown (not navigated to,
  // which would forget the list).
  browser_->OnResultPage = [&](QObject*) {
    pages.push_back(browser_->FResultStart);
    browser_->ShowDom(ParseQLXSource(kResultPage, vocDocument));
  };
  browser_->SetResultStart(0);
  ASSERT_TRUE(browser_->WaitForLayout());
  QApplication::processEvents();

  TSiteListCount* count = nullptr;
  TSiteListJump* jump = nullptr;
  TPageObjectBox* jumpBox = nullptr;
  const auto find = [&] {
    count = nullptr;
    jump = nullptr;
    for (TPageObjectBox* box : Shown<TPageObjectBox>()) {
      if (auto* c = dynamic_cast<TSiteListCount*>(box->Object)) count = c;
      if (auto* j = dynamic_cast<TSiteListJump*>(box->Object)) {
        jump = j;
        jumpBox = box;
      }
    }
  };
  find();
  ASSERT_NE(count, nullptr);
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(count->Count, 95);
  EXPECT_EQ(jump->Entries.size(), 10u);
  EXPECT_TRUE(jump->Entries[0].Current);
  Shot("result_navigator_page1");

  Mouse(jumpBox, QEvent::MouseButtonPress, QPoint(jump->Entries[2].X + 6, 8));
  Mouse(jumpBox, QEvent::MouseButtonRelease, QPoint(jump->Entries[2].X + 6, 8));
  ASSERT_TRUE(Settle([&] { return pages.size() == 2; }));
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 20}));
  ASSERT_TRUE(browser_->WaitForLayout());
  QApplication::processEvents();
  find();
  ASSERT_NE(jump, nullptr);
  EXPECT_TRUE(jump->Entries[2].Current);
  EXPECT_FALSE(jump->Entries[0].Current);
  Shot("result_navigator_page3");
}

TEST_F(Objects, PageBreakLabelFollowsTheReadingPosition) {
  Show("seiten.xml");
  std::vector<TPageObjectBox*> boxes = Shown<TPageObjectBox>();
  ASSERT_EQ(boxes.size(), 1u);
  auto* label = dynamic_cast<TPageBrkNumber*>(boxes[0]->Object);
  ASSERT_NE(label, nullptr);
  browser_->FMainPaintBox->repaint();
  QApplication::processEvents();  // the label takes the page once the paint is over
  EXPECT_EQ(label->Text, "S. 1");
  Shot("pagebreak_label_page1");

  const auto& anchors = browser_->Layout().IdAnchors;
  auto found = anchors.find("s3");
  ASSERT_NE(found, anchors.end());
  browser_->ScrollTo(nullptr, 0, found->second->Y);
  QApplication::processEvents();
  browser_->FMainPaintBox->repaint();
  QApplication::processEvents();
  EXPECT_EQ(label->Text, "S. 3");
  const QImage image = Shot("pagebreak_label_page3");
  EXPECT_GT(boxes[0]->width(), 0);
}

}  // namespace

namespace {

// The demo's page of pictures and page numbers, as a reader opens it.
struct DemoObjectsPage {
  static bool Built() { return plat::FileExists(std::string(QUILL_DEMO_DIR) + "/mainbook/mainbook.cfg"); }
  // The page shown, with its map and its page-break label.
  bool Open() {
    const std::string demo = QUILL_DEMO_DIR;
    books = std::make_unique<TBookSet>(plat::FromNativePath(demo + "/"));
    if (!books->AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook")) return false;
    window.resize(640, 480);
    TBrowserContext context;
    context.BookSet = books.get();
    browser = new TQLBrowser(&window, context);
    browser->setGeometry(0, 0, 640, 480);
    window.show();
    if (!browser->Navigate("mainbook/mainbook", "objekte.qlx") || !browser->WaitForLayout()) return false;
    QApplication::processEvents();
    for (QWidget* widget : browser->findChildren<QWidget*>()) {
      if (auto* svg = dynamic_cast<TQuilSVG*>(widget); svg && svg->isVisible()) map = svg;
      if (auto* box = dynamic_cast<TPageObjectBox*>(widget); box && box->isVisible())
        if (auto* page = dynamic_cast<TPageBrkNumber*>(box->Object)) label = page;
    }
    return map && label;
  }
  ~DemoObjectsPage() { delete browser; }

  std::unique_ptr<TBookSet> books;
  QWidget window;
  TQLBrowser* browser = nullptr;
  TQuilSVG* map = nullptr;
  TPageBrkNumber* label = nullptr;
};

TEST(ObjectsDemo, TheDemoPageShowsItsMapAndThePrintedPageNumber) {
  if (!DemoObjectsPage::Built()) GTEST_SKIP() << "the demo publication is not built";
  DemoObjectsPage page;
  ASSERT_TRUE(page.Open());
  EXPECT_EQ(page.map->size(), QSize(360, 200));
  page.browser->FMainPaintBox->repaint();
  QApplication::processEvents();  // the label takes the page once the paint is over
  const QImage image = page.window.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/browser-objects.png");
  // Inside the northern band, left of its caption: the band's light blue.
  EXPECT_EQ(image.pixel(page.map->mapTo(&page.window, QPoint(40, 30))), qRgb(0x9F, 0xC5, 0xE8));
  EXPECT_EQ(page.label->Text, "11");  // the page the reading position lies on
}

// Standing still, the page paints nothing: its paint asks for no other. The page-break
// label and the SVG picture used to be shown again from inside the pane's paint, which had
// the pane beneath them painted again, and so on for as long as the page stood.
TEST(ObjectsDemo, TheDemoPageStandingStillPaintsNothing) {
  if (!DemoObjectsPage::Built()) GTEST_SKIP() << "the demo publication is not built";
  DemoObjectsPage page;
  ASSERT_TRUE(page.Open());
  // The first paints, and the label's text after them.
  Settle([&] { return page.label->Text == "11"; });
  Settle([] { return false; }, 300);
  struct TPaints : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) ++Count;
      return false;
    }
  } paints;
  qApp->installEventFilter(&paints);
  Settle([] { return false; }, 400);
  qApp->removeEventFilter(&paints);
  EXPECT_EQ(paints.Count, 0);
  EXPECT_EQ(page.label->Text, "11");
}

}  // namespace
