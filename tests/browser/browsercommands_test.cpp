// The browser's commands: document functions, the settings copy, the selection hand-over,
// the contents title, the element statistics, and the rules the picture hand-off follows.

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QWidget>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/browseroutput_qt.h"
#include "support/eventloop_qt.h"
#include "support/test_support.h"

namespace {

// The parent owns the new child. The returned pointer only borrows it, which lets calls be chained
// as in TwoParagraphs.
tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code) { return parent->AddChild(nkElement, code); }

// Builds a root, a FILE and three P elements with one text each. The selection test relies on
// "eins zwei" and "vier" being the first and last text, the statistics test on the counts of
// three.
std::unique_ptr<tQLXDomNode> TwoParagraphs() {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  Add(file, QLX_P)->AddChild(nkText, 0, "eins zwei");
  Add(file, QLX_P)->AddChild(nkText, 0, "drei");
  Add(file, QLX_P)->AddChild(nkText, 0, "vier");
  return root;
}

bool Shown(TQLBrowser& browser) {
  return quilltest::Settle([&] {
    // The paint box is tested first because its Tag can be read only once the box exists.
    return browser.FMainPaintBox && !NodeData<TQLXDcData>(browser.FMainPaintBox->Tag)->LayoutPending;
  });
}

TEST(BrowserCommands, FunctionEventsByKindAndWhatTheirFlagsAskFor) {
  TTools tools;
  QWidget window;
  auto* browser = new TQLBrowser(&window, {nullptr, &tools});
  std::vector<std::string> raised;
  // The returned handler outlives this call, so it copies the label but writes to the shared list
  // by reference. It also asks for a relayout and a repaint, here on a browser that has shown no
  // page.
  auto record = [&](const char* which) {
    return [&raised, which](TQLBrowser*, const std::string& name, const std::vector<std::string>& params, bool& relayout,
                            bool& repaint) {
      raised.push_back(std::string(which) + ":" + name + ":" + std::to_string(params.size()));
      relayout = repaint = true;
    };
  };
  browser->OnCommand = record("command");
  browser->OnFunctionClick = record("click");
  browser->OnFunctionDblClick = record("dblclick");
  browser->OnFunctionMouseOver = record("over");
  browser->OnFunctionMouseOut = record("out");
  // Kinds 0 to 4 each reach one event, in the order the handlers are set above; 5 and 9 must add
  // nothing to the list. The single parameter gives the ":1" in each entry.
  for (uint8_t kind : {0, 1, 2, 3, 4, 5, 9})
    browser->FireFunctionEvent(nullptr, nullptr, kind, "func_link(a)", {"NAME=x"}, true);
  EXPECT_EQ(raised, (std::vector<std::string>{"command:func_link(a):1", "click:func_link(a):1",
                                              "dblclick:func_link(a):1", "over:func_link(a):1",
                                              "out:func_link(a):1"}));
}

TEST(BrowserCommands, ContentsTitlesLoseTheirTagsOnlyWhenTheyHaveClosingOnes) {
  // A title changes only if a closing tag follows an earlier opening "<". Once that holds,
  // unpaired tags go too: the lone "<i>" before "kursiv" disappears, and "<offen", which has no
  // ">", takes the rest of the title with it.
  struct Case {
    const char* given;
    const char* title;
  } cases[] = {
      {"<b>Erstes</b> Kapitel", "Erstes Kapitel"},
      {"a < b", "a < b"},
      {"Kapitel </b> <b>", "Kapitel </b> <b>"},  // a closing tag before the first "<"... is the first "<"
      {"<i>offen", "<i>offen"},
      {"x <b>fett</b> und <i>kursiv", "x fett und kursiv"},
      {"x <b>fett</b> und <offen", "x fett und "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripTocTitleTags(c.given), c.title) << c.given;
}

TEST(BrowserCommands, SettingsCopyAndTakingOverTheSelectionMapByPlace) {
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(400, 300);
  auto* one = new TQLBrowser(&window, {nullptr, &tools, &output});
  auto* two = new TQLBrowser(&window, {nullptr, &tools, &output});
  one->setGeometry(0, 0, 400, 300);
  two->setGeometry(0, 0, 400, 300);
  window.show();
  // Each browser gets its own tree of the same shape, so a node index taken in one names the same
  // place in the other.
  one->ShowDom(TwoParagraphs());
  two->ShowDom(TwoParagraphs());
  ASSERT_TRUE(Shown(*one) && Shown(*two));
  ASSERT_TRUE(one->WaitForLayout());
  // The pixmap is thrown away; what counts is that grab() paints the box before everything is
  // selected.
  one->FMainPaintBox->grab();
  one->SelectAll();
  ASSERT_TRUE(one->HasSelection());
  bool clicked = false;
  one->OnLinkClick = [&](TQLBrowser*, const std::string&, const std::string&, const std::string&) { clicked = true; };
  one->FURL = "buch/seite.qlx";
  one->FPictureZoom = 150;

  // Both refusals have to be checked before AssignSettings, which gives the second browser
  // selection nodes of its own to report.
  EXPECT_FALSE(two->TakeSelection(nullptr));
  EXPECT_FALSE(two->TakeSelection(two));  // no selection there
  two->AssignSettings(one);
  EXPECT_EQ(two->GetURL(), "buch/seite.qlx");
  EXPECT_EQ(two->FPictureZoom, 150);
  // The handler is called on the next line, so a missing one must end the test here.
  ASSERT_TRUE(two->OnLinkClick);
  two->OnLinkClick(two, "", "", "");
  EXPECT_TRUE(clicked);
  EXPECT_NE(two->FSelectedText.find("eins"), std::string::npos);
  // Still the other's nodes until taken over.
  EXPECT_EQ(two->FSelStartNode, one->FSelStartNode);
  ASSERT_TRUE(two->TakeSelection(one));
  // Equal indices with different pointers show that the ends moved to the same places in the
  // second browser's own tree.
  EXPECT_EQ(two->NodeIndex(two->FSelStartNode), one->NodeIndex(one->FSelStartNode));
  EXPECT_EQ(two->NodeIndex(two->FSelEndNode), one->NodeIndex(one->FSelEndNode));
  EXPECT_NE(two->FSelStartNode, one->FSelStartNode);
  EXPECT_EQ(two->FSelStartNode->Text, "eins zwei");
  EXPECT_EQ(two->FSelEndNode->Text, "vier");
  two->AssignSettings(nullptr);  // nothing happens
}

// The events and switches a browser hands on to the browsers made from it (popups, split
// views, the print job's hidden browser) beside the others.
TEST(BrowserCommands, TheSettingsCopyTakesTheDestroyClickAndBookmarkEventsAndThePrintSwitches) {
  TTools tools;
  QWidget window;
  auto* one = new TQLBrowser(&window, {nullptr, &tools});
  auto* two = new TQLBrowser(&window, {nullptr, &tools});
  std::vector<std::string> raised;
  // The handler is copied along with the settings, so the sender is what tells which browser is
  // being destroyed.
  one->OnDestroy = [&, two](TQLBrowser* sender) { raised.push_back(sender == two ? "destroy two" : "destroy"); };
  one->OnClick = [&](QObject*) { raised.push_back("click"); };
  one->OnPositionBookmark = [&](TQLBrowser*, const std::string& id) { raised.push_back("bookmark " + id); };
  one->FPrintFootnotes = false;
  one->FPrintComments = false;
  one->Layout().LetterScaling = false;
  // The switches start out true in the second browser, so the false values below can only come
  // from the copy.
  EXPECT_TRUE(two->FPrintFootnotes && two->FPrintComments && two->Layout().LetterScaling);
  two->AssignSettings(one);
  EXPECT_FALSE(two->FPrintFootnotes);
  EXPECT_FALSE(two->FPrintComments);
  EXPECT_FALSE(two->Layout().LetterScaling);
  ASSERT_TRUE(two->OnClick && two->OnPositionBookmark && two->OnDestroy);
  two->OnClick(two);
  two->OnPositionBookmark(two, "p7");
  delete two;
  // The list is declared after the window and is therefore destroyed before it. The first browser
  // lives until the window deletes its children, and its handler would then write to a list that
  // no longer exists.
  one->OnDestroy = nullptr;
  EXPECT_EQ(raised, (std::vector<std::string>{"click", "bookmark p7", "destroy two"}));
}

// A browser that never showed a page raises OnDestroy once, when its viewers and the files
// it extracted are gone already.
TEST(BrowserCommands, DestructionRaisesOnDestroyOnceAfterTheViewersAndTemporaryFiles) {
  TTools tools;
  QWidget window;
  auto* browser = new TQLBrowser(&window, {nullptr, &tools});
  const QString file = QString::fromStdString(quilltest::SubFolder("destroy") + "ql_auszug.txt");
  {
    // The inner block closes the file before the browser is deleted.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("x");
  }
  browser->FTempFiles.push_back(file.toStdString());
  // A QPointer turns null when its widget is destroyed. As plain children these two would go only
  // in the QWidget base destructor, so finding them null in OnDestroy shows the browser deletes
  // them earlier itself.
  QPointer<QWidget> pdf = new QWidget(browser);
  QPointer<QWidget> web = new QWidget(browser);
  browser->FPdfView = pdf;
  browser->FWebBrowser = web;
  int calls = 0;
  // Both flags start as true, so the checks fail if the handler never runs.
  bool fileThere = true;
  bool viewersThere = true;
  browser->OnDestroy = [&](TQLBrowser*) {
    ++calls;
    fileThere = QFile::exists(file);
    viewersThere = pdf || web;
  };
  delete browser;
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fileThere);
  EXPECT_FALSE(viewersThere);
}

TEST(BrowserCommands, ElementStatisticsCountByNameSmallestFirst) {
  TTools tools;
  QWidget window;
  auto* browser = new TQLBrowser(&window, {nullptr, &tools});
  // Without a page the statistics are empty text.
  EXPECT_EQ(browser->GetElementStatistics(), "");
  browser->ShowDom(TwoParagraphs());
  const std::string text = browser->GetElementStatistics();
  // The reader's root and FILE once, three P, three texts; equal counts in document order.
  const size_t file = text.find("FILE=1");
  const size_t paragraphs = text.find("P=3");
  const size_t texts = text.find("text elemente=3");
  // A failed find returns the largest size_t, which could satisfy the order checks below, so each
  // entry must be found first.
  ASSERT_NE(file, std::string::npos) << text;
  ASSERT_NE(paragraphs, std::string::npos) << text;
  ASSERT_NE(texts, std::string::npos) << text;
  EXPECT_LT(file, paragraphs);
  EXPECT_LT(paragraphs, texts);
}

// The scale is the printer's resolution divided by the picture's, here 600 / 300 = 2. In the last
// case 5 pixels at 100 / 200 make 2.5, which becomes 2.
TEST(BrowserOutputRules, PicturesPrintAtTheirOwnResolutionOnThePrinters) {
  // 3000 x 2000 pixels at 300 dpi on a 600 dpi printer: twice as many device pixels.
  const TImagePrintSize size = ImagePrintSize(3000, 2000, 300, 300, 600, 96);
  EXPECT_DOUBLE_EQ(size.Scale, 2.0);
  EXPECT_EQ(size.Width, 6000);
  EXPECT_EQ(size.Height, 4000);
  // The larger resolution counts; none: the screen's.
  EXPECT_EQ(ImagePrintSize(100, 100, 150, 300, 600, 96).Width, 200);
  // Without a resolution of its own the picture counts as 96 dpi: 600 / 96 = 6.25, so 96 x 48
  // pixels become 600 x 300.
  EXPECT_EQ(ImagePrintSize(96, 48, 0, 0, 600, 96).Width, 600);
  EXPECT_EQ(ImagePrintSize(96, 48, 0, 0, 600, 96).Height, 300);
  // Halves go to the even neighbour.
  EXPECT_EQ(ImagePrintSize(5, 1, 200, 200, 100, 96).Width, 2);
}

TEST(BrowserOutputRules, FileVariantsAndTypesOfAPicture) {
  const std::string list = "bild.tif,bild.jpg.qlc";
  // Each type follows a comma, the first one too, and a trailing ".qlc" is skipped in favour of
  // the ending before it.
  EXPECT_EQ(PictureFileTypes(list), ",tif,jpg");
  EXPECT_EQ(PictureFileTypes("a.PNG"), ",png");
  // The wanted name matters only through its ending: ".jpg" picks the second entry, and an empty
  // name takes the first.
  EXPECT_EQ(ChooseFileVariant("bild.tif,bild.jpg", "x.jpg", nullptr), "bild.jpg");
  EXPECT_EQ(ChooseFileVariant("bild.tif,bild.jpg", "", nullptr), "bild.tif");
  // When no entry has the wanted ending, the whole list comes back unchanged.
  EXPECT_EQ(ChooseFileVariant("bild.tif,bild.jpg", "x.png", nullptr), "bild.tif,bild.jpg");
  // The callback's answer wins over the first entry, which the same call without a callback
  // returns above.
  EXPECT_EQ(ChooseFileVariant("bild.tif,bild.jpg", "", [](const std::string&) { return std::string("bild.jpg"); }),
            "bild.jpg");
}

}  // namespace
