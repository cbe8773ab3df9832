// Comments and footnotes of a page shown in browsers of their own inside a host, and the
// notice page for files that open outside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "browser/browser.h"
#include "core/language.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "support/domfixtures.h"
#include "ui/scroller.h"
#include "ui/scrollpane.h"

namespace {

using quilltest::Element;
using quilltest::Text;

// The texts of a tree in document order, footnotes and comments left out as the page
// leaves them out.
std::string PageText(const tQLXDomNode* node) {
  if (!node) return {};
  if (node->Kind == nkText) return node->Text;
  if (node->Code == QLX_FOOTNOTE || node->Code == QLX_COMMENT) return {};
  std::string text;
  for (const auto& child : node->Children) text += PageText(child.get());
  return text;
}

std::vector<TQLBrowser*> BrowsersIn(QWidget* host) {
  std::vector<TQLBrowser*> found;
  for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (auto* browser = dynamic_cast<TQLBrowser*>(child); browser && !browser->isHidden()) found.push_back(browser);
  return found;
}

struct PopupFixture : ::testing::Test {
  TTools tools;
  QWidget window;
  TQLBrowser* browser = nullptr;
  QWidget* host = nullptr;
  void SetUp() override {
    window.resize(500, 400);
    browser = new TQLBrowser(&window, {nullptr, &tools});
    browser->setGeometry(0, 0, 500, 300);
    host = new QWidget(&window);
    host->setGeometry(0, 300, 300, 100);
    window.show();
    // A page with two footnotes and two comments, the second comment with panes of its own.
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* file = Element(root.get(), QLX_FILE);
    Text(Element(file, QLX_P), "Seite");
    Text(Element(Element(file, QLX_FOOTNOTE, {{QLXA_ID, "b"}}), QLX_P), "Fussnote b");
    Text(Element(Element(file, QLX_FOOTNOTE, {{QLXA_ID, "a"}}), QLX_P), "Fussnote a");
    Text(Element(Element(file, QLX_COMMENT, {{QLXA_ID, "k"}}), QLX_P), "Kommentar");
    tQLXDomNode* screened = Element(file, QLX_COMMENT, {{QLXA_ID, "s"}});
    Element(screened, QLX_SCREEN);
    Text(Element(Element(Element(screened, QLX_SCRMIDDLE), QLX_PANECENTER), QLX_P), "Mit Schirm");
    int32_t seq = 0;
    for (tQLXDomNode* node : root->Flatten()) node->SeqNo = ++seq;
    ASSERT_TRUE(browser->ShowDom(std::move(root)));
  }
};

TEST_F(PopupFixture, FootnotesShowInANewBrowserOfTheHost) {
  std::string clicked;
  browser->OnLinkClick = [&](TQLBrowser*, const std::string& link, const std::string&, const std::string&) {
    clicked = link;
  };
  struct Case {
    std::string id, text;
  };
  // An unknown id takes the first footnote of the page, not the first by name.
  const Case cases[] = {{"a", "Fussnote a"}, {"B", "Fussnote b"}, {"fehlt", "Fussnote b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    tQLXDomNode* node = browser->ShowFootnotePopup(c.id, host);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Code, QLX_FOOTNOTE);
    QApplication::processEvents();
    const std::vector<TQLBrowser*> popups = BrowsersIn(host);
    ASSERT_EQ(popups.size(), 1u);  // an earlier popup is gone
    EXPECT_EQ(popups[0]->FFrameName, "footnote");
    EXPECT_EQ(PageText(popups[0]->FDocument.get()), c.text);
    EXPECT_EQ(popups[0]->geometry(), host->contentsRect());
    // Its links reach the page's handler.
    ASSERT_TRUE(popups[0]->OnLinkClick);
    popups[0]->OnLinkClick(popups[0], "x.xml", "", "");
    EXPECT_EQ(clicked, "x.xml");
  }
  EXPECT_EQ(browser->ShowFootnotePopup("a", nullptr), nullptr);
  EXPECT_EQ(PageText(browser->FDocument.get()), "Seite");
}

// The footnote pane beside the page lists the footnotes as the page holds them, not by
// their names, also after the page was laid out again from a copy of its tree.
TEST_F(PopupFixture, TheFootnotePaneListsTheFootnotesInPageOrder) {
  auto* companion = new TQLBrowser(&window, {nullptr, &tools});
  companion->setGeometry(300, 300, 200, 100);
  companion->show();
  browser->AddCompanionBrowser("SYNCFOOTNOTE", companion);
  browser->Relayout(false);
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_TRUE(companion->FDocument);
  std::vector<std::string> ids;
  for (tQLXDomNode* node : companion->FDocument->Flatten())
    if (node->Kind == nkElement && node->Code == QLX_FOOTNOTE) ids.push_back(GetAttr(node->Attrs, QLXA_ID));
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(PageText(browser->ShowFootnotePopup("fehlt", host) ? BrowsersIn(host)[0]->FDocument.get() : nullptr),
            "Fussnote b")
      << "an unknown id takes the page's first footnote";
}

TEST_F(PopupFixture, CommentsShowWithTheirOwnScreenOrTheDefaultOne) {
  TQLBrowser* plain = browser->ShowCommentPopup("k", host);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->FFrameName, "comment");
  EXPECT_EQ(PageText(plain->FDocument.get()), "Kommentar");
  EXPECT_EQ(plain->FMainPaintBox != nullptr, true);
  TQLBrowser* screened = browser->ShowCommentPopup("s", host);
  ASSERT_NE(screened, nullptr);
  EXPECT_EQ(PageText(screened->FDocument.get()), "Mit Schirm");
  // Its own SCREEN built the panes: the centre pane holds the text, not the whole tree.
  ASSERT_NE(screened->FMainPaintBox, nullptr);
  EXPECT_NE(screened->FMainPaintBox->Tag, screened->FDocument.get());
  // A page without comments gives none.
  browser->Clear();
  EXPECT_EQ(browser->ShowCommentPopup("k", host), nullptr);
  EXPECT_EQ(browser->ShowFootnotePopup("a", host), nullptr);
}

// A comment reads as the page does: the settings copy gives it the page's switches and
// events, and its pictures keep their size whatever its letters' size. The footnote popup
// hands the result-page and bookmark events on.
TEST_F(PopupFixture, ACommentTakesThePagesSettingsAndPopupsHandTheirEventsOn) {
  browser->SetPictureZoom(150);
  browser->FPrintFootnotes = false;
  auto* scroller = new TQLScroller(&window, false);
  browser->FVertScroller = scroller;
  std::vector<std::string> raised;
  browser->OnPositionBookmark = [&](TQLBrowser*, const std::string& id) { raised.push_back("bookmark " + id); };
  browser->OnResultPage = [&](QObject*) { raised.push_back("result page"); };
  TQLBrowser* comment = browser->ShowCommentPopup("k", host);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->FPictureZoom, 150);
  EXPECT_FALSE(comment->FPrintFootnotes);
  EXPECT_FALSE(comment->Layout().LetterScaling);
  EXPECT_TRUE(browser->Layout().LetterScaling);
  EXPECT_EQ(comment->geometry(), host->contentsRect());
  EXPECT_EQ(comment->FVertScroller, nullptr) << "the page's outside bar stays the page's";
  EXPECT_EQ(PageText(comment->FDocument.get()), "Kommentar");
  ASSERT_TRUE(comment->OnPositionBookmark);
  comment->OnPositionBookmark(comment, "k1");
  // A comment with panes of its own keeps bars of its own.
  ASSERT_NE(scroller->FBar, nullptr);
  TQLBrowser* screened = browser->ShowCommentPopup("s", host);
  ASSERT_TRUE(screened && screened->FMainPane);
  EXPECT_NE(screened->FMainPane->FVertBar, scroller->FBar);

  ASSERT_NE(browser->ShowFootnotePopup("a", host), nullptr);
  QApplication::processEvents();
  const std::vector<TQLBrowser*> popups = BrowsersIn(host);
  ASSERT_EQ(popups.size(), 1u);
  ASSERT_TRUE(popups[0]->OnResultPage && popups[0]->OnPositionBookmark);
  popups[0]->OnResultPage(popups[0]);
  popups[0]->OnPositionBookmark(popups[0], "f1");
  EXPECT_EQ(raised, (std::vector<std::string>{"bookmark k1", "result page", "bookmark f1"}));
}

TEST_F(PopupFixture, ExternNoticeNamesTheFileKind) {
  struct Case {
    std::string option, file, text;
  };
  const Case cases[] = {
      {"0", "handbuch.pdf", "Seite"},
      {"1", "/tmp/ql/bild.png",
       "Die .png Datei wird ausserhalb dieser Anwendung im zugeh\xF6rigen Programm angezeigt!"},
      {"1", "handbuch.PDF", "Das PDF zeigt ein anderes Programm."},
      {"1", "ohne", "Die  Datei wird ausserhalb dieser Anwendung im zugeh\xF6rigen Programm angezeigt!"},
  };
  tools.FLanguage = std::make_unique<TQLLanguage>(
      "", false, "[Quillarium7Q7]\r\nQL-SHOWEXTERN_PDF=Das PDF zeigt ein anderes Programm.\r\n", "QL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    tools.FOptions.SetValue("SHOWEXTERNINFO", c.option);
    browser->ShowExternNotice(c.file);
    EXPECT_EQ(PageText(browser->FDocument.get()), c.text);
    if (c.option == "1") { EXPECT_EQ(browser->GetURL(), c.file); }
  }
}

}  // namespace
