// A page with marginal notes, a sub-document loaded after it shows, a footnote followed by
// the footnote companion, a position mark with a note, note bars on the mark strip, and a
// form whose values are stored and come back.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "browser/browser.h"
#include "browser/panes.h"
#include "renderer/hotregions.h"
#include "renderer/layoutdata.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "publisher/model.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "renderer/formcontrols.h"
#include "support/eventloop_qt.h"
#include "support/log_capture.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/markstrip.h"
#include "ui/scrollpane.h"

using namespace publisher;

namespace {

std::string Filler(int count, int from) {
  std::string text;
  for (int i = from; i < from + count; ++i)
    text += "<P ID=\"f" + std::to_string(i) + "\">Absatz " + std::to_string(i) + " erz&auml;hlt vom Garten am See.</P>";
  return text;
}

const char kPage[] =
    "<FILE><P ID=\"rand\"><MARGINAL POSITION=\"left\" LEFT-BORDER-SIZE=\"2\"><P>Links</P></MARGINAL>"
    "<MARGINAL><P>Rechts</P></MARGINAL>Ein Absatz mit zwei Randnotizen.</P>"
    "<P ID=\"marke\">Marke <POSMARK ID=\"m1\" TYPE=\"note\" SET=\"ja.bmp\" UNSET=\"nein.bmp\"/> hier.</P>"
    "<P ID=\"fussnote\">Eine Fussnote<LINK REF=\"#fn1\" TARGET=\"footnote\">1</LINK>.</P>"
    "<SUBDOC SRC=\"teil\"/>"
    "<P ID=\"feld\">Name: <INPUT NAME=\"name\" SIZE=\"120\" VALUE=\"leer\"/> Kennwort: "
    "<INPUT NAME=\"pw\" TYPE=\"password\" SIZE=\"80\"/></P>"
    "<P><INPUT NAME=\"ja\" TYPE=\"checkbox\" VALUE=\"Ja\"/><INPUT TYPE=\"submit\" VALUE=\"Speichern\"/>"
    "<INPUT TYPE=\"reset\" VALUE=\"Zur&uuml;ck\"/></P>";

class PageElements : public ::testing::Test {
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
    add("seite.xml", std::string(kPage) + Filler(40, 0) +
                         "<FOOTNOTE ID=\"fn0\"><P>Eine andere Fussnote.</P></FOOTNOTE>"
                         "<FOOTNOTE ID=\"fn1\"><P>Die Fussnote eins.</P></FOOTNOTE></FILE>");
    add("teil.xml", "<FILE><P ID=\"nachgeladen\">Nachgeladener Absatz.</P></FILE>");
    // The note mark's picture: a small red square.
    QImage mark(12, 12, QImage::Format_RGB32);
    mark.fill(QColor(200, 30, 30));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    mark.save(&buffer, "BMP");
    TDocumentModel picture;
    picture.name = "ja.bmp";
    picture.content = HBArray(bmp.begin(), bmp.end());
    book.documents.push_back(picture);
    add("andere.xml", "<FILE><P>Eine andere Seite.</P></FILE>");
    add("kommentar.xml",
        "<FILE><P>Ein Absatz mit Kommentar.</P>"
        "<COMMENT ID=\"randkommentar\"><P><B>Der Kommentar</B> steht daneben.</P></COMMENT>"
        "<COMMENT ID=\"niemand\"><P>Kein Browser dafuer.</P></COMMENT></FILE>");
    add("reihe.xml",
        "<FILE><P><INPUT VALUE=\"a\" TABINDEX=\"2\"/><INPUT VALUE=\"b\" TABINDEX=\"1\"/>"
        "<INPUT VALUE=\"c\" TABINDEX=\"0\"/><INPUT VALUE=\"d\"/><INPUT VALUE=\"e\" TABINDEX=\"9\"/></P></FILE>");
    TPublicationModel model;
    model.books = {book};
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    books_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    ASSERT_TRUE(books_->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    tools_.FOptions.SetValue("HIDEMARKTOOLBAR", "1");

    window_.resize(640, 480);
    TBrowserContext context;
    context.BookSet = books_.get();
    context.Settings = &tools_;
    browser_ = new TQLBrowser(&window_, context);
    browser_->setGeometry(0, 0, 640, 380);
    companion_ = new TQLBrowser(&window_, {});
    companion_->setGeometry(0, 380, 640, 100);
    browser_->AddCompanionBrowser("SyncFootnote", companion_);
    window_.show();
  }
  void TearDown() override {
    delete browser_;
    delete companion_;
    books_.reset();
  }

  bool Show(const char* page) {
    if (!browser_->Navigate("", std::string("mainbook/mainbook/") + page)) return false;
    return browser_->WaitForLayout();
  }
  template <class T>
  std::vector<T*> Fields() const {
    std::vector<T*> found;
    for (QWidget* widget : browser_->findChildren<QWidget*>(QStringLiteral("FormField")))
      if (auto* field = qobject_cast<T*>(widget)) found.push_back(field);
    return found;
  }
  bool HasText(TQLBrowser* browser, const std::string& text) const {
    for (tQLXDomNode* node : browser->Nodes())
      if (node->Kind == nkText && node->Text.find(text) != std::string::npos) return true;
    return false;
  }
  const tIDPos* Anchor(const std::string& id) const {
    const auto found = browser_->Layout().IdAnchors.find(id);
    return found == browser_->Layout().IdAnchors.end() ? nullptr : found->second.get();
  }

  TTools tools_;
  std::unique_ptr<TBookSet> books_;
  QWidget window_;
  TQLBrowser* browser_ = nullptr;
  TQLBrowser* companion_ = nullptr;
};

TEST_F(PageElements, TheSubDocumentLoadsAfterThePageAndTheCompanionShowsTheFootnotes) {
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/seite.xml"));
  EXPECT_FALSE(HasText(browser_, "Nachgeladener")) << "not yet loaded when the page is shown";
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_TRUE(HasText(browser_, "Nachgeladener"));
  EXPECT_TRUE(browser_->FSubDocQueue.empty());
  EXPECT_NE(Anchor("nachgeladen"), nullptr) << "the loaded part is laid out in the page";
  // The marginal notes stand in their columns.
  auto* pane = NodeData<TQLXDcData>(browser_->FMainPaintBox->Tag);
  EXPECT_GT(pane->LeftMarginalWidth, 1);
  EXPECT_GT(pane->RightMarginalWidth, 1);
  // The companion holds both footnotes of the page.
  EXPECT_TRUE(browser_->FFootnoteShown);
  EXPECT_TRUE(HasText(companion_, "Die Fussnote eins."));
  EXPECT_TRUE(HasText(companion_, "Eine andere Fussnote."));
  ASSERT_TRUE(companion_->WaitForLayout());
  const QImage image = window_.grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/page-elements.png");
}

// A comment whose ID names a companion browser shows there, copied, as that browser's whole
// document in its one-pane screen, laid out at once; that browser reports no new page. A
// comment without a companion of its name shows nowhere.
TEST_F(PageElements, ACommentShowsInTheCompanionOfItsName) {
  auto* side = new TQLBrowser(&window_, {});
  side->setGeometry(440, 0, 200, 380);
  side->show();
  browser_->setGeometry(0, 0, 440, 380);
  browser_->AddCompanionBrowser("RandKommentar", side);
  int newPages = 0;
  side->OnNewDocument = [&](QObject*) { ++newPages; };
  ASSERT_TRUE(Show("kommentar.xml"));
  ASSERT_TRUE(side->FDocument);
  EXPECT_EQ(side->FDocument->Kind, nkElement);
  EXPECT_EQ(side->FDocument->Code, QLX_COMMENT);
  EXPECT_EQ(side->FDocument->Parent, nullptr);
  EXPECT_NE(side->FDocument.get(), browser_->FComments["randkommentar"]) << "a copy, not the page's node";
  EXPECT_TRUE(HasText(side, "steht daneben."));
  EXPECT_FALSE(HasText(side, "Kein Browser"));
  EXPECT_FALSE(HasText(companion_, "Kommentar")) << "the footnote companion is not a comment's";
  EXPECT_EQ(newPages, 0);
  ASSERT_TRUE(side->FMainPaintBox);
  EXPECT_FALSE(NodeData<TQLXDcData>(side->FMainPaintBox->Tag)->LayoutPending);
  // The text is drawn in the companion's pane.
  const QImage shown = side->FMainPaintBox->grab().toImage();
  int dark = 0;
  for (int y = 0; y < std::min(shown.height(), 60); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += qGray(shown.pixel(x, y)) < 100;
  EXPECT_GT(dark, 20);
  window_.grab().save(quilltest::ScreenshotDir() + "/comment-companion.png");
  // The page's own screen keeps its text; another page leaves the comment where it is.
  EXPECT_TRUE(HasText(browser_, "Ein Absatz mit Kommentar."));
  ASSERT_TRUE(Show("andere.xml"));
  EXPECT_TRUE(HasText(side, "steht daneben."));
  delete side;
}

TEST_F(PageElements, AFootnoteSyncOfAnOldPageIsOnlyLoggedAndACurrentOneScrollsTheCompanion) {
  ASSERT_TRUE(Show("seite.xml"));
  browser_->Layout().PendingFootnote = "#fn1";
  browser_->PMFootnoteSync(browser_->FLayoutRun - 1);
  EXPECT_EQ(browser_->Layout().PendingFootnote, "#fn1") << "an old run does nothing";
  browser_->PMFootnoteSync(browser_->FLayoutRun);
  EXPECT_TRUE(browser_->Layout().PendingFootnote.empty());
}

TEST_F(PageElements, AMissingSubDocumentIsLoggedAndThePageStillFinishes) {
  quilltest::LogCapture log;
  tQLXDomNode node;
  EXPECT_FALSE(browser_->LoadSubDoc("fehlt", node));
  bool logged = false;
  for (const std::string& line : log.Lines()) logged = logged || line.find("Cannot Load subdoc:fehlt.xml") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_TRUE(node.Children.empty());
}

TEST_F(PageElements, NotesMarkThePositionMarkAndFillTheMarkStripAndABarClickScrollsThere) {
  books_->SetNote("mainbook/mainbook/seite.xml#f30", "Notiz am Absatz 30");
  books_->SetNote("mainbook/mainbook/seite.xml#m1", "Notiz an der Marke");
  books_->SetNote("mainbook/mainbook/seite.xml#fehlt", "Kein Absatz");
  std::string opened;
  browser_->OnPositionNote = [&](TQLBrowser*, const std::string& id) { opened = id; };
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/seite.xml"));
  ASSERT_TRUE(browser_->WaitForLayout());
  EXPECT_EQ(browser_->FFirstPosMark, "m1");
  EXPECT_TRUE(browser_->HasPositionNote("m1"));
  EXPECT_FALSE(browser_->HasPositionNote("m2"));
  ASSERT_NE(Anchor("m1"), nullptr);
  const auto* mark = NodeData<TQLXImageData>(Anchor("m1")->Node);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Source, "ja.bmp") << "the picture of a noted mark";

  ASSERT_NE(browser_->FMarkStrip, nullptr);
  const auto& columns = browser_->FMarkStrip->Columns();
  ASSERT_EQ(columns.size(), 1u);
  ASSERT_EQ(columns[0].size(), 1u) << "only the note at a paragraph gets a bar";
  TQLVMarkItem* bar = columns[0][0].get();
  const tIDPos* target = Anchor("f30");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(bar->Top, target->Y);
  EXPECT_EQ(bar->Key, "f30");
  EXPECT_EQ(bar->Text, "Notiz am Absatz 30");
  EXPECT_EQ(PaneBarPosition(browser_->FMainPane), 0);
  bar->OnClick(browser_->FMarkStrip, bar);
  EXPECT_GT(PaneBarPosition(browser_->FMainPane), 0) << "the click scrolled to the paragraph";
  EXPECT_EQ(opened, "f30");
  ASSERT_TRUE(companion_->WaitForLayout());
  window_.grab().toImage().save(quilltest::ScreenshotDir() + "/page-elements-notes.png");

  // With the option at its default the strip stays empty.
  tools_.FOptions.SetValue("HIDEMARKTOOLBAR", "0");
  browser_->FillMarkToolbar();
  EXPECT_TRUE(browser_->FMarkStrip->Columns()[0].empty());
}

// Clicks on the page's own marks: the note mark opens the note of its position; a footnote
// link, while the footnotes stand beside the page, moves them instead of leaving the page.
TEST_F(PageElements, ANoteMarkClickOpensItsNoteAndAFootnoteLinkMovesTheFootnotes) {
  books_->SetNote("mainbook/mainbook/seite.xml#m1", "Notiz an der Marke");
  std::string opened;
  std::vector<std::string> links;
  browser_->OnPositionNote = [&](TQLBrowser*, const std::string& id) { opened = id; };
  browser_->OnLinkClick = [&](TQLBrowser*, const std::string& link, const std::string&, const std::string&) {
    links.push_back(link);
  };
  companion_->setGeometry(0, 380, 640, 24);  // shorter than the two footnotes
  ASSERT_TRUE(Show("seite.xml"));
  ASSERT_TRUE(companion_->WaitForLayout());
  browser_->FMainPaintBox->grab();  // a paint registers the regions
  auto regionOf = [&](const tQLXDomNode* node) {
    for (const THotRegion& hot : browser_->Layout().HotRegions.Regions(browser_->FMainPaintBox->Canvas))
      if (hot.Node == node) return hot.Rect;
    return TRect{};
  };
  ASSERT_NE(Anchor("m1"), nullptr);
  const TRect mark = regionOf(Anchor("m1")->Node);
  ASSERT_FALSE(mark.Empty()) << "the noted mark shows its picture";
  browser_->ContentMouseDown(browser_->FMainPaintBox, Qt::LeftButton, mark.Left + 2, mark.Top + 2);
  EXPECT_EQ(opened, "m1");

  const tIDPos* para = Anchor("fussnote");
  ASSERT_NE(para, nullptr);
  tQLXDomNode* link = nullptr;
  for (const auto& child : para->Node->Children)
    if (child->Kind == nkElement && child->Code == QLX_LINK) link = child.get();
  ASSERT_NE(link, nullptr);
  const TRect at = regionOf(link);
  ASSERT_FALSE(at.Empty());
  // The page's paint already brought the footnote of the link in view (the second one);
  // the link, pointed at the first, moves them back.
  ASSERT_GT(PaneBarPosition(companion_->FMainPane), 0);
  NodeData<TQLXLinkData>(link)->Href = "#fn0";
  SetAttr(link->Attrs, QLXA_REF, "#fn0");
  browser_->Layout().PendingFootnote = "#keine";  // a sync queued meanwhile moves nothing
  browser_->ContentMouseDown(browser_->FMainPaintBox, Qt::LeftButton, at.Left + 1, at.Top + 1);
  EXPECT_TRUE(links.empty()) << "the page stays";
  EXPECT_TRUE(quilltest::Settle([&] { return PaneBarPosition(companion_->FMainPane) == 0; }))
      << "the footnotes moved to the first one";
}

// TAB walks the fields in the order of their TABINDEX: each takes that place among the
// fields before it, a larger number the last place, and a field without one comes after.
TEST_F(PageElements, TabIndexOrdersTheFieldsForTab) {
  // A control of the window beside the page, as every layout has (the search box, say).
  QLineEdit searchBox(&window_);
  ASSERT_TRUE(Show("reihe.xml"));
  std::vector<QLineEdit*> edits = Fields<QLineEdit>();
  ASSERT_EQ(edits.size(), 5u);
  QWidget* field = nullptr;
  for (QLineEdit* edit : edits)
    if (edit->text() == "c") field = edit;
  ASSERT_NE(field, nullptr);
  std::string order;
  for (size_t i = 0; i < edits.size(); ++i) {
    order += static_cast<QLineEdit*>(field)->text().toStdString();
    do field = field->nextInFocusChain();
    while (field->objectName() != QStringLiteral("FormField"));
  }
  EXPECT_EQ(order, "cabde");

}

TEST_F(PageElements, FormValuesAreStoredOnSubmitAndComeBackButNeverThePassword) {
  ASSERT_TRUE(Show("seite.xml"));
  std::vector<QLineEdit*> edits = Fields<QLineEdit>();
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0]->text(), "leer");
  edits[0]->setText("Anna, B.");
  edits[1]->setText("geheim");
  std::vector<QCheckBox*> boxes = Fields<QCheckBox>();
  ASSERT_EQ(boxes.size(), 1u);
  boxes[0]->setChecked(true);
  window_.grab().toImage().save(quilltest::ScreenshotDir() + "/page-elements-form.png");
  // Printing shows the typed values, the password as stars.
  EXPECT_EQ(PrintedFormValue(ikPassword, "pw", browser_->FormTextForPrinting()), "******");
  QPushButton* submit = nullptr;
  QPushButton* reset = nullptr;
  for (QPushButton* button : Fields<QPushButton>()) (button->text() == "Speichern" ? submit : reset) = button;
  ASSERT_TRUE(submit && reset);
  submit->click();

  std::string stored;
  books_->GetFormValue("mainbook/mainbook/seite.xml", stored);
  EXPECT_EQ(stored, "\"name=Anna, B.\",ja=1");
  EXPECT_EQ(stored.find("geheim"), std::string::npos);

  // Leave the page and come back, also by another "#" and "?".
  ASSERT_TRUE(Show("andere.xml"));
  ASSERT_TRUE(browser_->Navigate("", "mainbook/mainbook/seite.xml#feld"));
  ASSERT_TRUE(browser_->WaitForLayout());
  edits = Fields<QLineEdit>();
  boxes = Fields<QCheckBox>();
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0]->text(), "Anna, B.");
  EXPECT_EQ(edits[1]->text(), "") << "the password is not kept";
  EXPECT_TRUE(boxes[0]->isChecked());

  // Reset puts the document's values back and stores them at once.
  for (QPushButton* button : Fields<QPushButton>())
    if (button->text() != "Speichern") button->click();
  EXPECT_EQ(edits[0]->text(), "leer");
  EXPECT_FALSE(boxes[0]->isChecked());
  books_->GetFormValue("mainbook/mainbook/seite.xml", stored);
  EXPECT_EQ(stored, "name=leer,ja=0");
}

}  // namespace

namespace {

// The demo's main book in a window: a browser above and its footnote pane below it.
class PageElementsDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    books = std::make_unique<TBookSet>(plat::FromNativePath(demo + "/"));
    ASSERT_TRUE(books->AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
    tools.FOptions.SetValue("HIDEMARKTOOLBAR", "1");
  }
  void TearDown() override {
    delete browser;
    delete companion;
  }
  // The window width x height, the browser browserHeight high, the pane paneHeight below it;
  // with drawnBars, the pane draws its bars from pictures.
  void Open(int width, int height, int browserHeight, int paneHeight, bool drawnBars = false) {
    window.resize(width, height);
    browser = new TQLBrowser(&window, {books.get(), &tools});
    browser->setGeometry(0, 0, width, browserHeight);
    companion = new TQLBrowser(&window, {books.get(), &tools});
    if (drawnBars)
      for (size_t i = 0; i < 8; ++i) companion->FScrollSkins[i] = NewBitmap(24, 24, 0x808080);
    companion->setGeometry(0, browserHeight + 2, width, paneHeight);
    browser->AddCompanionBrowser("SYNCFOOTNOTE", companion);
    window.show();
  }
  // Clicks the page's note number that links to href; false when the page has none.
  bool ClickNoteNumber(const std::string& href) {
    TQLPaintBox* box = browser->FMainPaintBox;
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (const auto* link = NodeData<TQLXLinkData>(region.Node); link && link->Href == href) over = &region;
    if (!over) return false;
    quilltest::Click(box, QPointF((over->Rect.Left + over->Rect.Right) / 2.0,
                                  (over->Rect.Top + over->Rect.Bottom) / 2.0 - browser->ContentY(box, 0)));
    QApplication::processEvents();
    return true;
  }

  std::unique_ptr<TBookSet> books;
  TTools tools;
  QWidget window;
  TQLBrowser* browser = nullptr;
  TQLBrowser* companion = nullptr;
};

TEST_F(PageElementsDemo, TheDemoPageShowsNotesASubDocumentAFootnoteAMarkedPositionAndAForm) {
  Open(720, 520, 430, 88);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "seitenelemente.qlx"));
  books->SetNote(browser->GetURL() + "#rand", "Meine Notiz zu den Randnotizen");
  books->SetNote(browser->GetURL() + "#marke1", "Meine Notiz an der Marke");
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "seitenelemente.qlx"));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_TRUE(companion->WaitForLayout());
  QApplication::processEvents();
  window.grab().toImage().save(quilltest::ScreenshotDir() + "/demo-page-elements.png");

  bool loaded = false;
  for (tQLXDomNode* node : browser->Nodes())
    loaded = loaded || (node->Kind == nkText && node->Text.find("Teildokument") != std::string::npos);
  EXPECT_TRUE(loaded) << "the sub-document is in the page";
  EXPECT_FALSE(browser->Layout().LeftMarginals.empty());
  EXPECT_FALSE(browser->Layout().RightMarginals.empty());
  EXPECT_GE(browser->findChildren<QWidget*>(QStringLiteral("FormField")).size(), 7);
  ASSERT_NE(browser->FMarkStrip, nullptr);
  ASSERT_FALSE(browser->FMarkStrip->Columns().empty());
  EXPECT_EQ(browser->FMarkStrip->Columns()[0].size(), 1u);
  EXPECT_TRUE(browser->HasPositionNote("marke1"));
  bool footnote = false;
  for (tQLXDomNode* node : companion->Nodes()) footnote = footnote || node->Code == QLX_FOOTNOTE;
  EXPECT_TRUE(footnote);
}

// The footnote pane follows the first note number in view, but a click on a later number
// brings that note into the pane, and the repaint after the click leaves it there.
TEST_F(PageElementsDemo, AClickOnALaterNoteNumberKeepsThatNoteInThePaneBelow) {
  Open(420, 520, 440, 76);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "anmerkungen.qlx"));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_TRUE(companion->WaitForLayout());
  QApplication::processEvents();
  ASSERT_TRUE(companion->FMainPane);
  EXPECT_EQ(PaneScrollPosition(companion->FMainPane), 0);
  ASSERT_TRUE(ClickNoteNumber("#anm5"));
  const int32_t shown = PaneScrollPosition(companion->FMainPane);
  EXPECT_GT(shown, 0);
  browser->RepaintAll();
  QApplication::processEvents();
  EXPECT_EQ(PaneScrollPosition(companion->FMainPane), shown);
}

// The footnote pane scrolled by a bar drawn from pictures: its notes wrap left of the bar,
// and a click on the last number, whose note cannot come to the top, leaves the pane
// beginning with a whole line and that note whole in view.
TEST_F(PageElementsDemo, TheFootnotePaneWrapsBesideItsDrawnBarAndBeginsWithAWholeLine) {
  Open(420, 520, 440, 76, true);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "anmerkungen.qlx"));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_TRUE(companion->WaitForLayout());
  QApplication::processEvents();
  TQLScrollPane* pane = companion->FMainPane;
  ASSERT_TRUE(pane && pane->FVertBar && companion->FMainPaintBox);
  ASSERT_TRUE(PaneBarShown(pane, true)) << "the notes fit their pane";
  const TCanvas& canvas = companion->FMainPaintBox->Canvas;
  auto words = [&] {
    std::vector<tQLWordInfo> all;
    for (const auto& [node, info] : companion->Layout().DisplayList.Entries(canvas))
      if (info->Kind == dkWords) all.insert(all.end(), info->Items.begin(), info->Items.end());
    return all;
  };
  // Laid out for the box beside the bar, not for the pane under it.
  EXPECT_LE(NodeData<TQLXDcData>(companion->FMainPaintBox->Tag)->Width, PaneBox(pane)->width());
  for (const tQLWordInfo& word : words())
    EXPECT_LE(word.X + word.Width, pane->FVertBar->x()) << word.Text << " runs under the bar";

  ASSERT_TRUE(ClickNoteNumber("#anm5"));
  window.grab().toImage().save(quilltest::ScreenshotDir() + "/footnote-pane-drawn-bar.png");
  const int32_t shown = PaneScrollPosition(pane);
  ASSERT_GT(shown, 0);
  const auto note = companion->Layout().IdAnchors.find("anm5");
  ASSERT_NE(note, companion->Layout().IdAnchors.end());
  const int32_t bottom = shown + PaneBox(pane)->height();
  for (const tQLWordInfo& word : words()) {
    EXPECT_FALSE(word.Y < shown && shown < word.Y + word.Height) << word.Text << " is cut at the pane's top";
    if (word.Y >= note->second->Y) {
      EXPECT_LE(word.Y + word.Height, bottom) << word.Text << " of the note is out of view";
    }
  }
}

}  // namespace
