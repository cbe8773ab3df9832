/*
 * Tests the contents pane on a small publication written to a test folder and read back through a
 * book set. Pane wires fakes into the context: they record opened pages, answer the item editor
 * and collect commands. A test builds the contents, then expands, clicks, steps or syncs, and
 * compares the flat list of captions, the selection and the recorded links. Branches are read when
 * opened and freed when another branch opens, so nodes must be looked up after their parent is
 * expanded and not kept beyond that. The editing tests change overlay lines in the settings, which
 * a build merges with the book's entries.
 */
#include "panes/contentspane.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include <map>

#include "core/logging.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "panes/indexhitspane.h"
#include "panes/tocitemedit.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

// One recorded call to the opener. The defaulted comparison covers all four strings, so a test can
// state a whole call as one value.
struct Opened {
  std::string book, target, title, link;
  bool operator==(const Opened&) const = default;
};
// Lets a failed comparison print the strings instead of raw bytes. The test library finds it by
// the argument's namespace, so it has to stay beside Opened.
std::ostream& operator<<(std::ostream& out, const Opened& o) {
  return out << o.book << " " << o.target << " " << o.title << " " << o.link;
}

// Stands in for the part that shows pages: it notes each request and opens nothing. Tests clear
// opened but not senders, so equal positions in the two lists belong to the same call only until
// the first clear.
class FakeOpener : public IContentsOpener {
 public:
  void OpenLink(QObject* sender, const std::string& book, const std::string& target, const TQLDBItem* item,
                const std::string& link) override {
    senders.push_back(sender);
    // The title is kept as the entry holds it, with entities such as &amp; undecoded; a call
    // without an entry records an empty title.
    opened.push_back({book, target, item ? item->Title : "", link});
  }
  std::vector<std::string> Links() const {
    std::vector<std::string> links;
    for (const Opened& o : opened) links.push_back(o.link);
    return links;
  }
  std::vector<QObject*> senders;
  std::vector<Opened> opened;
};

// Answers the item editor and the questions in place of the reader.
class FakeEditHost : public IContentsEditHost {
 public:
  // The values on offer are read before the replies are written, so the shown fields hold what the
  // pane filled in. An empty title or document means leave the field alone; a test therefore
  // cannot enter an empty one. Any other window just gets the answer and is not counted.
  int RunModal(QWidget* window) override {
    auto* form = dynamic_cast<TFTocItemEdit*>(window);
    if (form) {
      ++editors;
      shownTitle = form->Title();
      shownDocument = form->Document();
      form->GetSymbols(shownClosed, shownOpen);
      if (!title.empty()) form->SetTitle(title);
      if (!document.empty()) form->SetDocument(document);
    }
    return answer;
  }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return yes;
  }
  // Both replies default to consent, so a test sets them only to cancel the editor or to refuse a
  // question.
  int answer = QDialog::Accepted;
  bool yes = true;
  // These stay set for every later editor. A test that opens a second editor must change or clear
  // them, or the first reply is typed in again.
  std::string title, document;
  int editors = 0;
  std::string shownTitle, shownDocument, shownClosed, shownOpen;
  std::vector<std::string> questions;
};

// Plays the main window for the walk over all pages: it hands out the program arguments that
// choose the mode and keeps the commands in their order, with a count of repaints to hold against
// them.
class FakeMainWindow : public IPageWalkHost {
 public:
  void RunAction(QObject* sender, const std::string& command) override {
    commands.push_back(command);
    EXPECT_NE(sender, nullptr);
  }
  std::vector<std::string> ProgramArguments() override { return arguments; }
  void RepaintMain() override { ++repaints; }
  std::vector<std::string> commands;
  std::vector<std::string> arguments;
  int repaints = 0;
};

// One byte of content is enough, because the fake opener does not load the page behind a link.
TDocumentModel Doc(const std::string& name) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray{'x'};
  return document;
}

// Takes the entry by value, so the flag is set on a copy and the call can stand inside a nested
// list of entries.
TContentsItem Hidden(TContentsItem entry) {
  entry.item.Hidden = 1;
  return entry;
}

// The publication of these tests:
//   Teil A                 (heading)
//     Kapitel 1            kap1.xml
//       Abschnitt 1.1      kap1.xml#s2
//     Kapitel 2            kap2.xml
//   Teil B                 anhang.xml
//     Kapitel &amp; Ende   kap3.xml
//   Leer                   (heading whose only child is hidden)
//   Schluss                schluss.xml (only when asked for)
//   Verweise               (heading, only when asked for)
//     Oben                 reference to the top of the book "extra"
//     Erstes               reference to the first item of "extra"
// extra: Extra Teil (heading) > Extra 1 x1.xml, Extra 2 x2.xml; Extra Anhang x3.xml
struct Publication {
  // Book paths are appended to it directly, as in root + "mainbook\\mainbook", so it has to end
  // with a separator.
  std::string root;
  // Kept after writing, because Site builds the container from it again to learn the page ids.
  TBookModel main;
  explicit Publication(bool withEnd = false, bool withReferences = false) {
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Hauptbuch";
    main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    for (const char* name : {"kap1.xml", "kap2.xml", "anhang.xml", "kap3.xml", "versteckt.xml", "schluss.xml"})
      main.documents.push_back(Doc(name));
    main.contents = {
        ContentsEntry("Teil A", "",
                      {ContentsEntry("Kapitel 1", "kap1.xml", {ContentsEntry("Abschnitt 1.1", "kap1.xml#s2")}),
                       ContentsEntry("Kapitel 2", "kap2.xml")}),
        ContentsEntry("Teil B", "anhang.xml", {ContentsEntry("Kapitel &amp; Ende", "kap3.xml")}),
        ContentsEntry("Leer", "", {Hidden(ContentsEntry("Versteckt", "versteckt.xml"))}),
    };
    // The optional entries go behind the fixed ones, so the tests that do not ask for them see the
    // same three top-level entries.
    if (withEnd) main.contents.push_back(ContentsEntry("Schluss", "schluss.xml"));
    TPublicationModel model;
    if (withReferences) {
      // Both references name the book "extra" as their target. This one brings its own caption and
      // the OwnTitle flag; the other has neither and shows up under the caption "Extra Teil".
      TContentsItem top = ContentsEntry("Oben", "extra");
      top.item.Reference = 1;
      top.item.OwnTitle = 1;
      TContentsItem first = ContentsEntry("", "extra");
      first.item.Reference = 1;
      main.contents.push_back(ContentsEntry("Verweise", "", {top, first}));
      TBookModel extra;
      extra.key = "mainbook/extra/extra";
      extra.folder = "mainbook/extra";
      extra.base = "extra";
      extra.title = "Extra";
      extra.config = "[Book]\r\nTitle=Extra\r\n";
      extra.documents = {Doc("x1.xml"), Doc("x2.xml"), Doc("x3.xml")};
      extra.contents = {
          ContentsEntry("Extra Teil", "", {ContentsEntry("Extra 1", "x1.xml"), ContentsEntry("Extra 2", "x2.xml")}),
          ContentsEntry("Extra Anhang", "x3.xml")};
      model.books.push_back(extra);
    }
    // The model receives a copy of main, so its contents must be complete by now. Inserting at the
    // front puts the main book before "extra", which was added earlier.
    model.books.insert(model.books.begin(), main);
    root = quilltest::SubFolder("pub");
    std::string error;
    // ASSERT returns from its function and cannot be used in a constructor, so a failed write is
    // reported here but the test runs on.
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
  // The ids come from building the same model a second time. They fit the book on disk only as
  // long as a build numbers the same documents in the same way.
  int32_t Site(const std::string& document) const { return BuildContainer(main).siteIdsByName.at(document); }
};

// The order of the members matters. books is initialised from publication.root, so publication
// comes first; pane comes last and is thus destroyed first, while the books, opener, settings and
// edit host its context points to still exist.
struct Pane {
  explicit Pane(bool withEnd = false, bool withReferences = false) : publication(withEnd, withReferences) { Open(); }
  Publication publication;
  TBookSet books{publication.root};
  FakeOpener opener;
  // Pictures by file name, not owned: the pointers are only compared with the icons of the nodes.
  // All pictures look the same, so the address is what tells them apart. Loading a name again
  // replaces its entry.
  std::map<std::string, const TQLBitmap*> pictures;
  std::map<std::string, std::string> options;
  TTools tools;
  FakeEditHost edits;
  std::unique_ptr<TQLInhalt> pane;

  // Runs in the constructor's body, when all members exist. The callbacks capture this, so a Pane
  // has to stay where it was made.
  void Open() {
    EXPECT_TRUE(books.AddBook(publication.root + "mainbook\\mainbook", "mainbook/mainbook"));
    TContentsContext context;
    context.Books = &books;
    context.Opener = &opener;
    // Reads the map at each call, so a test can change an option after the pane was built.
    // Counting first keeps a mere question from adding an empty option; an option that is not set
    // gives an empty string.
    context.Option = [this](const std::string& name) { return options.count(name) ? options[name] : ""; };
    context.ImageDir = "bilder/";
    context.Settings = &tools;
    context.EditHost = &edits;
    context.TreeHost.LoadPicture = [this](const std::string& name) {
      auto bitmap = std::make_unique<TQLBitmap>();
      QImage image(12, 12, QImage::Format_RGB888);
      image.fill(Qt::darkYellow);
      bitmap->Private().image = image;
      pictures[name] = bitmap.get();
      return bitmap;
    };
    pane = std::make_unique<TQLInhalt>(nullptr, false, context);
    // Comes back as the target of each recorded call, which shows that the pane hands it on.
    pane->Target = "rechts";
    pane->resize(260, 320);
    pane->show();
  }
  TQLTreeView& Tree() const { return *pane->Tree(); }
  // Looks among the listed nodes only: an entry in a closed branch gives nullptr. Of several nodes
  // with one caption the first is returned, so the second "Extra Teil" has to be reached in
  // another way.
  TQLTreeNode* Node(const std::string& caption) const {
    for (TQLTreeNode* node : Tree().FFlatList)
      if (node->FCaption == caption) return node;
    return nullptr;
  }
  // The captions from top to bottom with the root first, which shows the open branches and the
  // order of the entries in one comparison.
  std::vector<std::string> Flat() const {
    std::vector<std::string> captions;
    for (TQLTreeNode* node : Tree().FFlatList) captions.push_back(node->FCaption);
    return captions;
  }
  std::string Selected() const { return Tree().FSelected ? Tree().FSelected->FCaption : "(none)"; }
  // Finds the row by walking the rows, then clicks at half its height and 4 pixels into the
  // caption. After an expansion call UpdateView first. The assertions leave only this helper; the
  // calling test goes on.
  void ClickCaption(const std::string& caption) {
    TQLTreeNode* node = Node(caption);
    ASSERT_NE(node, nullptr) << caption;
    int32_t y = -1;
    Tree().WalkRows([&](TQLTreeNode* row, int32_t top) {
      if (row == node) y = top + row->FRowHeight / 2;
      // True asks for the next row, so the walk ends as soon as y has been set.
      return y < 0;
    });
    ASSERT_GE(y, 0);
    QTest::mouseClick(Tree().PaintBox(), Qt::LeftButton, {}, QPoint(Tree().CaptionStart(node) + 4, y));
  }
};

// The entity in the title is decoded for the caption, while RootTitle keeps the text as it was
// given.
TEST(ContentsPane, BuildsTheTopLevelUnderTheTitleOfThePublication) {
  Pane p;
  p.pane->BuildToc("Handbuch &amp; mehr");
  // Changed after the build, so the root stays visible below; the value takes effect with the
  // second build.
  p.pane->ShowRoot = false;
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch & mehr", "Teil A", "Teil B", "Leer"}));
  TQLTreeNode* root = p.Tree().FRoot;
  // The root stands for the title and has no entry of a book behind it, so code that uses ItemOf
  // has to expect a null pointer.
  EXPECT_EQ(TQLInhalt::ItemOf(root), nullptr);
  EXPECT_TRUE(root->FVisible);
  EXPECT_EQ(root->FPath, "");
  EXPECT_EQ(root->FClosedIcon, p.pictures["bilder/BookC.gif"]);
  EXPECT_EQ(p.pane->RootTitle, "Handbuch &amp; mehr");

  struct Expected {
    const char* caption;
    const char* closed;
    const char* open;
  };
  // The icon depends on the page: "Teil B" has children and a page of its own and gets the TBook
  // pair, while headings without a page get the Book pair.
  for (const Expected& e :
       {Expected{"Teil A", "BookC.gif", "BookO.gif"}, Expected{"Teil B", "TBookC.gif", "TBookO.gif"},
        Expected{"Leer", "BookC.gif", "BookO.gif"}}) {
    SCOPED_TRACE(e.caption);
    TQLTreeNode* node = p.Node(e.caption);
    ASSERT_NE(node, nullptr);
    // Holds for "Leer" too, although its only child is hidden; that shows only when the branch is
    // opened.
    EXPECT_TRUE(node->FHasChildren);
    EXPECT_TRUE(node->FChildren.empty());  // read when opened
    EXPECT_EQ(node->FHint, e.caption);
    EXPECT_EQ(node->FClosedIcon, p.pictures[std::string("bilder/") + e.closed]);
    EXPECT_EQ(node->FOpenIcon, p.pictures[std::string("bilder/") + e.open]);
    // A top-level path is the item id followed by ".0": an entry with id 7 has the path "7.0". The
    // overlay of the reader's own entries uses these paths as keys.
    EXPECT_EQ(node->FPath, std::to_string(TQLInhalt::ItemOf(node)->ItemID) + ".0");
  }

  // A rebuild with no title keeps the last one and the root follows ShowRoot.
  p.pane->BuildToc("");
  EXPECT_EQ(p.Flat().front(), "Handbuch & mehr");
  EXPECT_FALSE(p.Tree().FRoot->FVisible);
}

// The contents tree writes with the font and font colour the layout gave the pane.
TEST(ContentsPane, TheTreeTakesThePanesFontAndColoursWhenBuilt) {
  Pane p;
  p.pane->setFont(QFont("Liberation Serif", 11, QFont::Normal, true));
  QPalette colours = p.pane->palette();
  colours.setColor(QPalette::WindowText, QColor(0x20, 0x40, 0x80));
  p.pane->setPalette(colours);
  p.pane->BuildToc("Handbuch");
  const TQLTreeView& tree = p.Tree();
  EXPECT_EQ(tree.FFont.Name, "Liberation Serif");
  EXPECT_EQ(tree.FFont.Size, 11);
  EXPECT_EQ(tree.FFont.Style, fsItalic);
  // The tree keeps colours with blue in the high byte, so red 20, green 40, blue 80 becomes
  // 804020.
  EXPECT_EQ(tree.FFont.Color, 0x804020u);
  EXPECT_EQ(tree.FTextColor, 0x804020u);
}

// The text zoom's font outlasts the next build of the contents, and a new title of the
// register's hits.
TEST(ContentsPane, TheZoomedFontOutlastsANewBuildAndTheHitsPanesTitle) {
  TCanvasFont font;
  font.Name = "Liberation Serif";
  font.Size = 17;
  Pane p;
  // Set before the build. The build would otherwise take the pane's own font, as the test above
  // shows, and undo the zoom.
  p.pane->SetFont(&font);
  p.pane->BuildToc("Handbuch");
  EXPECT_EQ(p.Tree().FFont.Size, 17);

  TQLIndexToc hits(nullptr, false, {});
  hits.SetFont(&font);
  // Setting the title is the step that could put the old font back here, so the size is checked
  // after it.
  hits.SetTitle("Fundstellen");
  EXPECT_EQ(hits.Tree()->FFont.Size, 17);
}

// The search-results, register-hits and marks panes read the switch the contents set.
TEST(ContentsPane, FewerThanTwoTopLevelEntriesSwitchTheBookRootOn) {
  Pane p;
  // Starts from off, so that a switch turned on by the build can be seen.
  p.tools.FTocBookRoot = false;
  p.pane->BuildToc("Handbuch");
  EXPECT_FALSE(p.tools.FTocBookRoot);  // three top-level entries leave it alone

  // The same folder, but no book is added, so the contents have no top-level entry at all.
  TBookSet none{p.publication.root};
  TContentsContext context;
  context.Books = &none;
  context.Settings = &p.tools;
  TQLInhalt lone(nullptr, false, context);
  lone.BuildToc("Handbuch");
  EXPECT_TRUE(p.tools.FTocBookRoot);
  // The switch is turned on even though nothing was built: with no entries there is no root node
  // either.
  EXPECT_EQ(lone.Tree()->FRoot, nullptr);
}

// The entry kept by the filter becomes the root itself: it bears the title given to the build but
// keeps its own item and page.
TEST(ContentsPane, TheLevelOneFilterKeepsOneEntryAsTheRoot) {
  Pane p;
  p.pane->TocLevelOne = "Teil B";
  p.pane->BuildToc("Handbuch");
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch"}));
  EXPECT_EQ(TQLInhalt::ItemOf(p.Tree().FRoot)->LinkTarget, "anhang.xml");
  // The root has a page here, so the walk to the first page stops at the root and opens
  // anhang.xml; its branch is open afterwards.
  p.pane->ShowFirstPage();
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Kapitel & Ende"}));
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"anhang.xml"}));

  // Must exist before the build whose message it is to catch.
  quilltest::LogCapture log;
  p.pane->TocLevelOne = "Teil C";
  p.pane->BuildToc("Handbuch");
  // A name that fits no top-level entry leaves the tree empty; it does not fall back to the full
  // contents.
  EXPECT_TRUE(p.Flat().empty());
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line.find("ACHTUNG: es gibt keine Ebene 1 Im Inhaltsbaum mit dem Namen \"Teil C\"!") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(ContentsPane, ExpandingReadsChildrenAndClosesTheOtherBranches) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  TQLTreeNode* a = p.Node("Teil A");
  a->Expand();
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Kapitel 1", "Kapitel 2", "Teil B", "Leer"}));
  TQLTreeNode* k1 = p.Node("Kapitel 1");
  EXPECT_EQ(k1->FPath, a->FPath + "." + std::to_string(TQLInhalt::ItemOf(k1)->ItemID) + ".0");
  EXPECT_EQ(k1->FClosedIcon, p.pictures["bilder/TBookC.gif"]);
  // "Kapitel 2" has a page but no children and gets the icon of a plain topic; "Kapitel 1" has
  // both and gets the TBook icon.
  EXPECT_EQ(p.Node("Kapitel 2")->FClosedIcon, p.pictures["bilder/Topic.gif"]);
  EXPECT_FALSE(p.Node("Kapitel 2")->FHasChildren);

  k1->Expand();  // inside the open branch: its ancestors stay open
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Kapitel 1", "Abschnitt 1.1", "Kapitel 2",
                                                "Teil B", "Leer"}));
  // From here on k1 points to a freed node and must not be used. The node a is still there,
  // because only its children went.
  p.Node("Teil B")->Expand();  // another branch: Teil A's children are freed
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Teil B", "Kapitel & Ende", "Leer"}));
  EXPECT_TRUE(a->FChildren.empty());
  EXPECT_FALSE(a->IsExpanded());

  // The entry stays in the list without children, and opening it still closes "Teil B".
  p.Node("Leer")->Expand();  // its only child is hidden
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Teil B", "Leer"}));
}

// The target of a reference lies in a book that was not added by the test; the pane reaches it
// through the reference, and the new nodes carry that book's key.
TEST(ContentsPane, BookReferencesExpandIntoTheOtherBook) {
  Pane p(false, true);
  p.pane->BuildToc("Handbuch");
  p.Node("Verweise")->Expand();
  // Without the flag to the top, the caption is the other book's first title.
  EXPECT_EQ(p.Flat(),
            (std::vector<std::string>{"Handbuch", "Teil A", "Teil B", "Leer", "Verweise", "Oben", "Extra Teil"}));
  p.Node("Oben")->Expand();
  // "Oben" brings in the whole top level of the other book. The last "Extra Teil" is the second
  // reference, not a child.
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Teil B", "Leer", "Verweise", "Oben",
                                                "Extra Teil", "Extra Anhang", "Extra Teil"}));
  EXPECT_EQ(TQLInhalt::ItemOf(p.Node("Extra Anhang"))->BookKey, "mainbook/extra/extra");
  // The first item's children, or the top level when it has none (as here, where the
  // first item id is no record of the other book).
  p.Tree().FFlatList.back()->Expand();
  // Opening the second reference closes "Oben", so the other book's top level now stands at the
  // end of the list.
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "Teil B", "Leer", "Verweise", "Oben",
                                                "Extra Teil", "Extra Teil", "Extra Anhang"}));
}

TEST(ContentsPane, ClicksHandTheEntrysPageToTheOpener) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  p.Node("Teil B")->Expand();
  // Brings the rows up to date after the expansion, since the click is aimed at a row's position.
  p.Tree().UpdateView();
  p.ClickCaption("Kapitel & Ende");
  ASSERT_EQ(p.opener.opened.size(), 1u);
  // The recorded title still has its entity, unlike the caption that was clicked.
  EXPECT_EQ(p.opener.opened[0], (Opened{"mainbook/mainbook", "rechts", "Kapitel &amp; Ende", "kap3.xml"}));
  EXPECT_EQ(p.opener.senders[0], p.pane.get());
  EXPECT_EQ(p.Selected(), "Kapitel & Ende");

  // A heading opens the first page after it, opening closed headings on the way.
  p.ClickCaption("Teil A");
  // The heading has no page, so the click moves on to its first child and selects that instead.
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"kap3.xml", "kap1.xml"}));
  EXPECT_EQ(p.Selected(), "Kapitel 1");

  // Like a web page's contents: a heading only opens its branch.
  p.options["NAVIGATETOCLIKEHTML"] = "1";
  // The click on "Teil A" closed this branch. Opening it again closes "Teil A" and changes the
  // rows, hence the update before the next click.
  p.Node("Teil B")->Expand();
  p.Tree().UpdateView();
  p.ClickCaption("Leer");
  // Still the two pages opened before: the click on the heading added none.
  EXPECT_EQ(p.opener.opened.size(), 2u);
  // The Go operations walk on all the same.
  p.pane->GoFirst();
  EXPECT_EQ(p.opener.Links().back(), "kap1.xml");
}

TEST(ContentsPane, GoingThroughThePagesStepsByDocuments) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  p.pane->ShowFirstPage();
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"kap1.xml"}));
  // More steps than there are pages: four open a page, the fifth reaches "Leer" and the sixth has
  // nowhere to go. Stepping past the end must not open a page twice.
  for (int i = 0; i < 6; ++i) p.pane->GoNext();
  EXPECT_EQ(p.opener.Links(),
            (std::vector<std::string>{"kap1.xml", "kap1.xml#s2", "kap2.xml", "anhang.xml", "kap3.xml"}));
  EXPECT_EQ(p.Selected(), "Leer");  // opens nothing and ends there

  p.opener.opened.clear();
  p.pane->GoLast();  // the last heading yields no children: the walk ends there
  EXPECT_EQ(p.Selected(), "Leer");
  EXPECT_TRUE(p.opener.opened.empty());
  // Backwards from "Leer" the same pages come in reverse, with closed branches opened on the way
  // so that their last page comes first.
  for (int i = 0; i < 4; ++i) p.pane->GoPrev();
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"kap3.xml", "anhang.xml", "kap2.xml", "kap1.xml#s2"}));

  // From the first entry below the root, Prev selects the root and the walk opens the
  // first page again.
  p.pane->GoFirst();
  EXPECT_EQ(p.opener.Links().back(), "kap1.xml");
  // SetSelected only moves the selection and opens no page, so tests use it to choose a starting
  // point.
  p.Tree().SetSelected(p.Node("Teil A"));
  p.pane->GoPrev();
  EXPECT_EQ(p.opener.Links().back(), "kap1.xml");
}

// Uses the publication with "Schluss", so that the heading without visible children stands between
// two pages instead of at the end.
TEST(ContentsPane, PrevEndsWhereAnExpansionYieldsNoChildren) {
  Pane p(true);
  p.pane->BuildToc("Handbuch");
  p.pane->GoLast();
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"schluss.xml"}));
  // Before Schluss stands Leer, whose expansion yields nothing: Prev takes it, and the
  // navigation walks on to the next page.
  p.pane->GoPrev();
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"schluss.xml", "schluss.xml"}));
  EXPECT_TRUE(p.Node("Leer")->FChildren.empty());
  // Starting on the heading itself, Prev leaves it upwards and opens the last page of the branch
  // before it.
  p.Tree().SetSelected(p.Node("Leer"));
  p.pane->GoPrev();
  EXPECT_EQ(p.opener.Links().back(), "kap3.xml");
}

TEST(ContentsPane, ButtonsFollowThePlaceOfTheSelection) {
  Pane p;
  TQLTocButtons bar(nullptr);
  // The list may hold a null pointer; the pane has to pass over it.
  p.pane->SetButtonBars({&bar, nullptr});
  p.pane->BuildToc("Handbuch");
  // One letter for each enabled button and a dash for a disabled one, in the order first, prev,
  // next, last: "--NL" means that only the way forward is open.
  auto state = [&] {
    return std::string(bar.First->ButtonEnabled() ? "F" : "-") + (bar.Prev->ButtonEnabled() ? "P" : "-") +
           (bar.Next->ButtonEnabled() ? "N" : "-") + (bar.Last->ButtonEnabled() ? "L" : "-");
  };
  p.pane->UpdateButtons();
  EXPECT_EQ(state(), "----");  // no selection
  struct Case {
    const char* select;
    const char* buttons;
  };
  // The root and the first entry below it offer no way back; from "Teil B" on all four buttons are
  // enabled, even at the last top-level entry.
  for (const Case& c :
       {Case{"Handbuch", "--NL"}, Case{"Teil A", "--NL"}, Case{"Teil B", "FPNL"}, Case{"Leer", "FPNL"}}) {
    SCOPED_TRACE(c.select);
    p.Tree().SetSelected(p.Node(c.select));
    // Selecting through the tree alone is not relied on to refresh the bar, so the update is asked
    // for each time.
    p.pane->UpdateButtons();
    EXPECT_EQ(state(), c.buttons);
  }
  p.Node("Teil A")->Expand();
  p.Tree().SetSelected(p.Node("Kapitel 2"));
  p.pane->UpdateButtons();
  EXPECT_EQ(state(), "FPNL");

  // The bar's buttons drive the pane.
  bar.Next->DoClick();
  bar.First->DoClick();
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"anhang.xml", "kap1.xml"}));
}

TEST(ContentsPane, TheStepBarLinesUpItsFourButtons) {
  TQLTocButtons bar(nullptr);
  // Makes a plain strip of the given size. A button's pictures lie side by side in it, so a width
  // of 5 * 20 stands for five pictures of 20 pixels.
  auto strip = [](int width, int height) {
    auto bitmap = std::make_unique<TQLBitmap>();
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::gray);
    bitmap->Private().image = image;
    return bitmap;
  };
  // The first strip is larger than the others, so the results show that the height comes from it
  // and that each button starts where the one before it ends.
  const auto first = strip(5 * 20, 22), other = strip(5 * 16, 18);
  bar.SetFirstGlyph(first.get());
  bar.SetPrevGlyph(other.get());
  bar.SetNextGlyph(other.get());
  bar.SetLastGlyph(other.get());
  EXPECT_EQ(bar.height(), 22 + 2);  // FIRST grows the bar by its border too
  EXPECT_EQ(bar.First->x(), 0);
  EXPECT_EQ(bar.Prev->x(), bar.First->width());
  EXPECT_EQ(bar.Next->x(), bar.Prev->x() + bar.Prev->width());
  EXPECT_EQ(bar.Last->x(), bar.Next->x() + bar.Next->width());
  EXPECT_EQ(bar.width(), bar.Last->x() + bar.Last->width() + 2);
  EXPECT_EQ(bar.Prev->ImageCount(), 5);
  bar.SetImageCount(4);
  // The count is set on the bar and read from the last button, which shows that it is passed on.
  EXPECT_EQ(bar.Last->ImageCount(), 4);
}

TEST(ContentsPane, UpAndDownOpenOnlyANeighbourWithAPage) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  p.pane->ShowFirstPage();  // Kapitel 1
  p.opener.opened.clear();
  // The key goes in by reference, and the pane sets it to 0 when it has dealt with it. The copy is
  // returned, so a result of 0 means used up and an unchanged code means left to the tree.
  auto press = [&](uint16_t key) {
    p.pane->TreeKeyDown(key, {});
    return key;
  };
  EXPECT_EQ(press(0x26), 0);  // Up: Teil A, a heading, opens nothing
  EXPECT_EQ(p.Selected(), "Teil A");
  EXPECT_TRUE(p.opener.opened.empty());
  // The walk on to the next page is held back during the key only; it must be free again
  // afterwards, or later steps would not pass over headings.
  EXPECT_FALSE(p.pane->NoWalk);
  press(0x28);  // Down
  // "Kapitel 1" is closed, so the next row is "Kapitel 2" and its section is skipped.
  press(0x28);
  EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"kap1.xml", "kap2.xml"}));
  EXPECT_EQ(press(0x25), 0x25);  // Left on a leaf: nothing, and the tree has the key
  p.Tree().SetSelected(p.Node("Teil A"));
  // On an open branch Left closes it, and the children are freed as with any other closing.
  press(0x25);
  EXPECT_TRUE(p.Node("Teil A")->FChildren.empty());
  press(0x27);  // Right opens it again
  EXPECT_EQ(p.Node("Teil A")->FChildren.size(), 2u);
  EXPECT_EQ(press(0x24), 0);  // Home
  EXPECT_EQ(p.opener.Links().back(), "kap1.xml");
  // The tree hands its keys to the pane.
  QTest::keyClick(&p.Tree(), Qt::Key_End);
  EXPECT_EQ(p.Selected(), "Leer");
  QTest::keyClick(&p.Tree(), Qt::Key_Up);
  EXPECT_EQ(p.Selected(), "Teil B");
  EXPECT_EQ(p.opener.Links().back(), "anhang.xml");
}

TEST(ContentsPane, SyncSelectsThePageShownWithoutOpeningIt) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  p.pane->ShowFirstPage();
  // Drops the page that ShowFirstPage opened, so that the empty list at the end proves the syncs
  // opened nothing.
  p.opener.opened.clear();

  // The page lies in a branch not yet read. The sync opens "Teil B" to reach it, which closes
  // "Teil A".
  p.pane->SyncTocToDocument("mainbook/mainbook", p.publication.Site("kap3.xml"));
  EXPECT_EQ(p.Selected(), "Kapitel & Ende");
  EXPECT_TRUE(p.Node("Teil A")->FChildren.empty());
  p.pane->SyncTocToDocument("mainbook/mainbook", p.publication.Site("kap2.xml"));
  EXPECT_EQ(p.Selected(), "Kapitel 2");
  p.pane->SyncTocToDocument("mainbook/mainbook", 987654);  // no such page: the selection stays
  EXPECT_EQ(p.Selected(), "Kapitel 2");

  // A link may carry the key of its book in front or name just the page, as the next call does;
  // both lead to the entry.
  p.pane->SyncTocToLink("mainbook/mainbook", "mainbook/mainbook/kap3.xml");
  EXPECT_EQ(p.Selected(), "Kapitel & Ende");
  p.pane->SyncTocToLink("mainbook/mainbook", "anhang.xml");
  EXPECT_EQ(p.Selected(), "Teil B");
  EXPECT_TRUE(p.opener.opened.empty());
}

TEST(ContentsPane, TheBatchWalkVisitsEveryEntryAndPrintsOrSimulates) {
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print);
    Pane p;
    p.pane->BuildToc("Handbuch");
    p.pane->ShowFirstPage();
    // The first page is already open when the walk starts. With its record cleared, the walk's own
    // list begins at the section of "Kapitel 1".
    p.opener.opened.clear();
    FakeMainWindow main;
    // The mode is picked from the arguments, and the one in front of it must not disturb the
    // search.
    main.arguments = {"-d", print ? "PrintAll=1" : "testallsites"};
    p.pane->WalkAllPages(main);
    EXPECT_EQ(p.opener.Links(), (std::vector<std::string>{"kap1.xml#s2", "kap2.xml", "anhang.xml", "kap3.xml"}));
    EXPECT_EQ(p.Selected(), "Leer");
    ASSERT_FALSE(main.commands.empty());
    EXPECT_EQ(main.commands.front(), print ? "func_print(PRT_DOKUMENT)" : "func_print(SIMULATE)");
    // Every command has to be matched by one repaint, whatever the number of commands is.
    EXPECT_EQ(main.repaints, static_cast<int>(main.commands.size()));
  }
}

TEST(ContentsPane, TheDemoContentsShowAndFollowThePage) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  TBookSet books(plat::FromNativePath(demo + "/"));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
  // The added book, as the reader's settings register it.
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(demo + "/") + "zusatz\\zusatz", "zusatz/zusatz"));
  FakeOpener opener;
  TContentsContext context;
  context.Books = &books;
  context.Opener = &opener;
  // Theme icons stand in for the layout's pictures.
  context.TreeHost.LoadPicture = [](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    const std::map<std::string, std::string> icons = {{"BookC.gif", "places/folder"},
                                                      {"BookO.gif", "places/folder-open"},
                                                      {"TBookC.gif", "mimetypes/x-office-document"},
                                                      {"TBookO.gif", "mimetypes/x-office-document"},
                                                      {"Topic.gif", "mimetypes/text-x-generic"}};
    // The name comes without a folder, because no ImageDir is set in this context. An unknown name
    // or an icon not installed gives no picture, and the tree has to do without.
    const auto found = icons.find(name);
    if (found == icons.end()) return nullptr;
    QImage image(QString::fromStdString("/usr/share/icons/Adwaita/16x16/" + found->second + ".png"));
    if (image.isNull()) return nullptr;
    auto bitmap = std::make_unique<TQLBitmap>();
    // The icons can be partly transparent and RGB888 has no alpha, so they are drawn on white, the
    // colour of the pane.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    // The painter is a temporary and ends with the statement, so the drawing is finished before
    // the image is copied.
    QPainter(&flat).drawImage(0, 0, image);
    bitmap->Private().image = flat;
    return bitmap;
  };
  QWidget window;
  window.resize(300, 420);
  TQLTocButtons bar(&window);
  std::vector<std::unique_ptr<TQLBitmap>> strips;
  for (const char* name : {"first", "prev", "next", "last"}) {
    QImage image(QString::fromStdString(demo + "/layout/" + name + ".bmp"));
    auto strip = std::make_unique<TQLBitmap>();
    strip->Private().image = image.convertToFormat(QImage::Format_RGB888);
    strips.push_back(std::move(strip));
  }
  bar.SetFirstGlyph(strips[0].get());
  bar.SetPrevGlyph(strips[1].get());
  bar.SetNextGlyph(strips[2].get());
  bar.SetLastGlyph(strips[3].get());
  TQLInhalt pane(&window, false, context);
  pane.SetColor(clWhite);
  // The bar takes its height from the first strip, so the strips must be set before the pane is
  // placed below it.
  pane.setGeometry(0, bar.height(), 300, 420 - bar.height());
  pane.SetButtonBars({&bar});
  window.show();
  pane.BuildToc("Quillarium Handbuch");
  pane.ShowFirstPage();
  ASSERT_FALSE(opener.opened.empty());
  EXPECT_EQ(opener.opened.front().link, "willkommen.qlx");
  // The part after # names a place within the page; the entry of the page itself is selected.
  pane.SyncTocToLink("mainbook/mainbook", "tabellen.qlx#kopf");
  ASSERT_NE(pane.Tree()->FSelected, nullptr);
  EXPECT_EQ(pane.Tree()->FSelected->FCaption, "Tabellen und Bilder");
  EXPECT_EQ(opener.opened.size(), 1u);
  // Lets pending layout and paint events run, so that the pictures show the synced state.
  QApplication::processEvents();
  window.grab().save(quilltest::ScreenshotDir() + "/contents-demo.png");
  const QImage shot = pane.grab().toImage();
  EXPECT_TRUE(bar.First->ButtonEnabled());
  EXPECT_TRUE(bar.Last->ButtonEnabled());
  // The selection's blue band lies in the rows, not above the first.
  int blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == qRgb(0, 0, 255)) ++blue;
  EXPECT_GT(blue, 100);

  // An open branch shows a minus box, a closed one a plus box.
  const QImage box = pane.Tree()->PaintBox()->grab().toImage();
  // Samples the box left of the caption, taken as 13 pixels wide: its middle column, 4 pixels
  // below its top, against the pixel 2 to the right. The upright stroke of a plus makes them
  // differ, a minus leaves them equal. A caption not among the rows gives false, the same as an
  // open branch.
  auto crossed = [&](const std::string& caption) {
    bool result = false;
    pane.Tree()->WalkRows([&](TQLTreeNode* node, int32_t top) {
      if (node->FCaption != caption) return true;
      const int32_t x = pane.Tree()->CaptionStart(node) - 13 + 6;
      const int32_t y = top + (node->FRowHeight - 13) / 2 + 4;
      result = box.pixel(x, y) != box.pixel(x + 2, y);
      return false;
    });
    return result;
  };
  // The captions are single-byte text, so the umlaut is written as its byte E4.
  EXPECT_FALSE(crossed("Lesen und Bl\xE4ttern"));
  EXPECT_TRUE(crossed("Suchen"));

  // A page of the added book: its item ids count from 1 as the main book's do, so only an
  // entry of the same book is the page's entry.
  for (const char* page : {"neuerungen.qlx", "glossar.qlx"}) {
    SCOPED_TRACE(page);
    std::unique_ptr<TQLDBItem> item = books.FindItemByLink(std::string("zusatz/zusatz/") + page, false);
    ASSERT_TRUE(item);
    pane.SyncTocToDocument("zusatz/zusatz", item->SiteID);
    const TQLDBItem* selected = TQLInhalt::ItemOf(pane.Tree()->FSelected);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->BookKey, "zusatz/zusatz");
    EXPECT_EQ(selected->SiteID, item->SiteID);
    EXPECT_EQ(selected->LinkTarget, page);
  }
  EXPECT_EQ(opener.opened.size(), 1u);
}

// --- The reader's own entries ---------------------------------------------------------------

std::string KeyOf(const Pane& p, const std::string& caption) {
  // The path of a listed node is also its key in the overlay. A caption not in the list gives
  // "(none)", so a comparison fails instead of reading through a null pointer.
  TQLTreeNode* node = p.Node(caption);
  return node ? node->FPath : "(none)";
}

TEST(ContentsPaneEditing, TheOverlayIsMergedWhereThePassesPlaceIt) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  const std::string a = KeyOf(p, "Teil A"), leer = KeyOf(p, "Leer");
  p.Node("Teil A")->Expand();
  const std::string kapitel1 = KeyOf(p, "Kapitel 1"), kapitel2 = KeyOf(p, "Kapitel 2");
  // Cuts off the final 0, so that another number can follow: "7.0" becomes "7.", and with a 1 it
  // is the key for the place after the entry.
  const std::string prefix = a.substr(0, a.size() - 1);
  TStringList& overlay = p.tools.FDynamicToc;
  // After the key come the two icons, the document in quotes and the title. The title stands last
  // and may hold a comma, as "Teil A, neu" shows.
  for (const std::string& line : std::vector<std::string>{
           "0.-1=,,\"\",Vorn",
           a + "=eigen.gif,,\"\",Teil A, neu",
           prefix + "1=,,\"nach.txt\",Nach A",
           leer + "=deleted",
           leer.substr(0, leer.size() - 1) + "1=,,\"\",Statt Leer",
           a + ".0.-1=,,\"\",Vor den Kapiteln",
           a + ".0.0=,,\"\",Nach den Kapiteln",
           a + ".0.0.0.-1=,,\"e.txt\",Enkel",
           kapitel1.substr(0, kapitel1.size() - 1) + "1=,,\"k.txt\",Nach Kapitel 1",
           kapitel2 + "=deleted",
           kapitel2.substr(0, kapitel2.size() - 1) + "1=,,\"\",Statt Kapitel 2",
       })
    overlay.Add(line);
  // The lines were added in no sorted order, and the build expects the overlay sorted.
  SortOverlay(overlay);
  p.pane->BuildToc("");
  // "Leer" is gone, yet the line placed after it still finds its position: a deleted entry keeps
  // serving as an anchor.
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Vorn", "Teil A, neu", "Nach A", "Teil B", "Statt Leer"}));
  EXPECT_TRUE(p.Node("Vorn")->FDraggable);
  // Only added entries can be dragged. A book's entry stays fixed even when a line of the overlay
  // changes its caption.
  EXPECT_FALSE(p.Node("Teil A, neu")->FDraggable);
  EXPECT_EQ(TQLInhalt::ItemOf(p.Node("Nach A"))->LinkTarget, "nach.txt");
  // An added entry that names no icons gets the NTopic picture, which sets it apart from the
  // books' topics.
  EXPECT_EQ(p.Node("Vorn")->FClosedIcon, p.pictures["bilder/NTopic.gif"]);

  p.Node("Teil A, neu")->Expand();
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Vorn", "Teil A, neu", "Vor den Kapiteln", "Kapitel 1",
                                                "Nach Kapitel 1", "Statt Kapitel 2", "Nach den Kapiteln", "Nach A",
                                                "Teil B", "Statt Leer"}));
  // An added entry with entries below it opens them, and nothing of the books.
  TQLTreeNode* after = p.Node("Nach den Kapiteln");
  EXPECT_TRUE(after->FHasChildren);
  after->Expand();
  ASSERT_EQ(after->FChildren.size(), 1u);
  EXPECT_EQ(after->FChildren[0]->FCaption, "Enkel");
}

TEST(ContentsPaneEditing, ThePopupFollowsTheOptionsAndTheEntry) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  // Opens the popup for an entry and collects the names of its actions, those in submenus
  // included. Actions without a name are left out, and sorting makes the result independent of the
  // menu's order.
  const auto items = [&](const std::string& caption) {
    std::vector<std::string> names;
    p.Tree().SetSelected(p.Node(caption));
    p.pane->TreePopup(&p.Tree(), p.Node(caption));
    if (QMenu* menu = p.Tree().FPopupMenu)
      for (QAction* action : menu->findChildren<QAction*>(QString(), Qt::FindChildrenRecursively))
        if (!action->objectName().isEmpty()) names.push_back(action->objectName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_TRUE(items("Teil A").empty());
  p.options["USEDYNTOC"] = "1";
  EXPECT_EQ(items("Teil A"), (std::vector<std::string>{"Toc_Popup_New", "Toc_Popup_NewHeading", "Toc_Popup_NewItem"}));
  p.edits.title = "Eigenes";
  // Adds an entry of the reader's own through the fake editor; such an entry can be edited and
  // deleted without EDITTOC.
  p.pane->NewDocumentClick();
  EXPECT_EQ(items("Eigenes"), (std::vector<std::string>{"Toc_Popup_Delete", "Toc_Popup_Edit", "Toc_Popup_New",
                                                        "Toc_Popup_NewHeading", "Toc_Popup_NewItem"}));
  p.options["EDITTOC"] = "1";
  EXPECT_EQ(items("Teil A"), (std::vector<std::string>{"Toc_Popup_Delete", "Toc_Popup_Edit", "Toc_Popup_Generate",
                                                       "Toc_Popup_New", "Toc_Popup_NewHeading", "Toc_Popup_NewItem"}));
  // Off again: no popup at all.
  p.options["USEDYNTOC"] = "0";
  // EDITTOC is still on here: switching USEDYNTOC off takes the popup away all the same.
  EXPECT_TRUE(items("Teil A").empty());
}

TEST(ContentsPaneEditing, EditingABookEntryAndCancelling) {
  Pane p;
  p.options["EDITTOC"] = "1";
  p.pane->BuildToc("Handbuch");
  p.Tree().SetSelected(p.Node("Teil B"));
  // Cancelled: the line the editor needed is gone again.
  p.edits.answer = QDialog::Rejected;
  p.pane->EditItemClick();
  EXPECT_EQ(p.edits.shownTitle, "Teil B");
  EXPECT_EQ(p.edits.shownDocument, "anhang.xml");
  // The edit put a line for the book's entry into the overlay; had it stayed after the cancel, the
  // entry would count as changed.
  EXPECT_EQ(p.tools.FDynamicToc.Count(), 0);
  EXPECT_EQ(p.Node("Teil B")->FCaption, "Teil B");
  // Taken: caption, link and line change.
  p.edits.answer = QDialog::Accepted;
  p.edits.title = "Anhang, neu";
  p.pane->EditItemClick();
  ASSERT_EQ(p.tools.FDynamicToc.Count(), 1);
  // The unchanged document is written along with the new title, and the two icon fields stay
  // empty.
  EXPECT_EQ(p.tools.FDynamicToc[0], KeyOf(p, "Anhang, neu") + "=,,\"anhang.xml\",Anhang, neu");
  // Deleting asks first; No keeps the entry.
  p.edits.yes = false;
  p.pane->DeleteItemClick();
  ASSERT_EQ(p.edits.questions.size(), 1u);
  // The text is compared only up to its umlaut, which keeps the check free of the encoding.
  EXPECT_NE(p.edits.questions[0].find("Untereintr"), std::string::npos);  // it has children
  EXPECT_NE(p.Node("Anhang, neu"), nullptr);
  p.edits.yes = true;
  // Taken before the deletion, since the node and its path are gone afterwards.
  const std::string key = KeyOf(p, "Anhang, neu");
  p.pane->DeleteItemClick();
  EXPECT_EQ(p.Node("Anhang, neu"), nullptr);
  // The line is rewritten, not removed: without it the next build would bring the book's entry
  // back.
  EXPECT_EQ(p.tools.FDynamicToc[0], key + "=deleted");
}

TEST(ContentsPaneEditing, FilesDroppedFromTheDesktop) {
  Pane p;
  p.pane->BuildToc("Handbuch");
  // Looks for a pixel that hits the node, on it or to the right of its caption as beside asks, and
  // sends the enter and drop events there. No pixel found ends the helper with a failure but not
  // the test.
  const auto drop = [&](const std::string& caption, bool beside, const QStringList& files) {
    TQLTreeNode* node = p.Node(caption);
    p.Tree().UpdateView();
    QPoint at(-1, -1);
    // The break below leaves only the inner loop; the test of at.x() ends the outer one.
    for (int y = 0; y < p.Tree().PaintBox()->height() && at.x() < 0; ++y)
      for (int x = 0; x < p.Tree().PaintBox()->width(); ++x) {
        const TTreeHit hit = p.Tree().HitTest(x, y);
        if (hit.Node == node && hit.Beyond == beside) {
          at = {x, y};
          break;
        }
      }
    ASSERT_GE(at.x(), 0) << caption;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.Tree().PaintBox(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.Tree().PaintBox(), &dropped);
  };
  // Without USEDYNTOC nothing is added.
  drop("Teil B", false, {"/tmp/a.txt"});
  EXPECT_EQ(p.tools.FDynamicToc.Count(), 0);

  p.options["USEDYNTOC"] = "1";
  // Two files after the node: no editor.
  drop("Teil A", false, {"/tmp/a.txt", "/tmp/b.txt"});
  EXPECT_EQ(p.edits.editors, 0);
  // Each file goes directly after the node, so the second pushes the first down and the order is
  // reversed.
  EXPECT_EQ(p.Flat(), (std::vector<std::string>{"Handbuch", "Teil A", "/tmp/b.txt", "/tmp/a.txt", "Teil B", "Leer"}));
  // One file right of a caption: the node's first child, and the editor opens for it.
  p.edits.title = "Datei B";
  drop("Teil B", true, {"/tmp/c.txt"});
  EXPECT_EQ(p.edits.editors, 1);
  // The editor was offered the path as the title; "Datei B" is what the fake typed in.
  EXPECT_EQ(p.edits.shownTitle, "/tmp/c.txt");
  TQLTreeNode* teilB = p.Node("Teil B");
  ASSERT_FALSE(teilB->FChildren.empty());
  EXPECT_EQ(teilB->FChildren[0]->FCaption, "Datei B");
  EXPECT_EQ(p.Selected(), "Datei B");
  // Deleting an added entry takes its line and only that.
  p.pane->DeleteItemClick();
  EXPECT_EQ(p.Node("Datei B"), nullptr);
  // The lines of the two files dropped before are still there, and "Teil B" itself needed none.
  EXPECT_EQ(p.tools.FDynamicToc.Count(), 2);
}

// An outside file added to the contents, from the new-entry dialog or dropped, is indexed
// so that the search finds it; deleting the entry takes it out of the index again.
TEST(ContentsPaneEditing, AddedOutsideFilesAreFoundBySearch) {
  Pane p;
  p.options["USEDYNTOC"] = "1";
  p.pane->BuildToc("Handbuch");
  const std::string folder = quilltest::SubFolder("Aussen");
  quilltest::WriteFile(folder + "Notizen.txt", "Die Quitte reift im Herbst\r\nSie braucht Sonne");
  quilltest::WriteFile(folder + "zweite.txt", "Holunder am Zaun");
  // The search returns paths in the library's own form, so the native path is converted before it
  // is compared.
  const std::string notes = plat::FromNativePath(folder + "Notizen.txt");
  const std::string second = plat::FromNativePath(folder + "zweite.txt");
  // A search without a result may come back as a null pointer, which counts as no hits.
  const auto found = [&](const std::string& query) {
    std::unique_ptr<TStringList> hits = p.books.SearchDynDocs(query);
    std::vector<std::string> paths;
    if (hits)
      for (const std::string& line : *hits) paths.push_back(line);
    return paths;
  };
  // Nothing may match before the file is added, or the hits below would prove nothing.
  EXPECT_TRUE(found("quitte").empty());

  p.Tree().SetSelected(p.Node("Teil A"));
  p.edits.title = "Notizen";
  p.edits.document = notes;
  p.pane->NewDocumentClick();
  ASSERT_NE(p.Node("Notizen"), nullptr);
  // The query is in lower case and the text has "Quitte", so case does not matter to the search.
  EXPECT_EQ(found("quitte"), std::vector<std::string>{notes});
  EXPECT_EQ(found("sonne"), std::vector<std::string>{notes});
  EXPECT_TRUE(found("holunder").empty());

  // Dropped from the desktop onto "Teil B".
  TQLTreeNode* teilB = p.Node("Teil B");
  p.Tree().UpdateView();
  QPoint at(-1, -1);
  for (int y = 0; y < p.Tree().PaintBox()->height() && at.x() < 0; ++y)
    for (int x = 0; x < p.Tree().PaintBox()->width(); ++x)
      if (p.Tree().HitTest(x, y).Node == teilB) {
        at = {x, y};
        break;
      }
  ASSERT_GE(at.x(), 0);
  p.edits.title = "Zweite";
  // Otherwise the fake would type the path of the first file over that of the dropped one.
  p.edits.document.clear();
  // Takes a position on the screen, so the point found inside the paint box is converted first.
  p.pane->DropFiles({second}, p.Tree().PaintBox()->mapToGlobal(at));
  ASSERT_NE(p.Node("Zweite"), nullptr);
  EXPECT_EQ(found("holunder"), std::vector<std::string>{second});

  // Deleting works on the selection, so the entry to remove has to be selected.
  p.Tree().SetSelected(p.Node("Notizen"));
  p.pane->DeleteItemClick();
  EXPECT_EQ(p.Node("Notizen"), nullptr);
  EXPECT_TRUE(found("quitte").empty());
  // Only the deleted entry's file leaves the index.
  EXPECT_EQ(found("holunder"), std::vector<std::string>{second});
}

TEST(ContentsPaneEditing, TheItemEditorsSymbols) {
  TFTocItemEdit form(nullptr, "bilder/");
  EXPECT_EQ(form.windowTitle(), "Titel / Dokument");
  // A position of -1 is not checked, as those names match no built-in symbol. Built-in names are
  // found regardless of case, and the name comes back spelled as it was given.
  struct Case {
    std::string closed, open;
    int closedPosition, openPosition;
    std::string gotClosed, gotOpen;
  } cases[] = {
      {"BookC.gif", "BookO.gif", 2, 2, "BookC.gif", "BookO.gif"},
      {"tbookc.gif", "NTOPIC.GIF", 3, 0, "tbookc.gif", "NTOPIC.GIF"},
      {"", "", -1, -1, "", ""},
      {"/eigen/zu.bmp", "/eigen/auf.bmp", -1, -1, "/eigen/zu.bmp", "/eigen/auf.bmp"},
  };
  for (const Case& c : cases) {
    form.SetSymbols(c.closed, c.open);
    // UpDown2 belongs to the closed symbol and UpDown1 to the open one.
    if (c.closedPosition >= 0) EXPECT_EQ(form.UpDown2->value(), c.closedPosition) << c.closed;
    if (c.openPosition >= 0) EXPECT_EQ(form.UpDown1->value(), c.openPosition) << c.open;
    std::string closed, open;
    form.GetSymbols(closed, open);
    EXPECT_EQ(closed, c.gotClosed);
    EXPECT_EQ(open, c.gotOpen);
  }
  // An arrow click chooses a built-in symbol; the own picture's name stays when that picture
  // cannot be shown.
  form.SetSymbols("", "");
  form.UpDown2->setValue(1);
  std::string closed, open;
  form.GetSymbols(closed, open);
  EXPECT_EQ(closed, "Topic.gif");
  form.UpDown1->setValue(3);
  form.GetSymbols(closed, open);
  EXPECT_EQ(open, "TBookO.gif");
}

}  // namespace
