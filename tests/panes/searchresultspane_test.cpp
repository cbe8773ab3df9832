// The search-results pane on a small searchable publication: the hits of a real search as
// a list and as a tree, the first document opened, the steps and their buttons, the pages
// label, the overview, the collapsed levels, and the hits of a real browser's page.
#include "panes/searchresultspane.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <map>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/wordwrap.h"
#include "panes/contentspane.h"
#include "platform/files.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;
using V = std::vector<std::string>;

struct Opened {
  std::string book, target, link;
  bool operator==(const Opened&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Opened& o) {
  return out << o.book << " " << o.target << " " << o.link;
}

struct DocText {
  const char* name;
  const char* text;
};
constexpr DocText kDocs[] = {
    {"kap1.xml", "Das Haus am See und das Haus am Berg"},
    {"abs11.xml", "Garten und Haus"},
    {"tief.xml", "Haus ganz tief"},
    {"kap2.xml", "Nur Garten"},
    {"anhang.xml", "Anhang ohne Treffer"},
    {"kap3.xml", "Ein Haus mit Haus und Haus <LINK REF=\"kap1.xml\">vorn</LINK>"},
    {"schluss.xml", "Haus am Ende"},
};

// The publication of these tests, "haus" found in every document but kap2 and anhang:
//   Teil A                 (heading)
//     Kapitel 1            kap1.xml      2 hits
//       Abschnitt 1.1      abs11.xml     (written extraLevels deeper)
//         Absatz tief      tief.xml
//     Kapitel 2            kap2.xml
//   Teil B                 anhang.xml
//     Kapitel &amp; 3      kap3.xml      3 hits and a link
//   Schluss                schluss.xml
struct Publication {
  std::string root;
  TBookModel main;
  // parts: Kapitel 3 gets two parts of its own page in the contents, as a long page has.
  // hitTarget: Kapitel 1 carries the hit-target flag, as an item that gathers the hits of
  // hidden items below it does.
  explicit Publication(int32_t extraLevels, bool parts = false, bool hitTarget = false) {
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    // Every entry of a page is found by the page's site id, its parts too.
    main.repeatSiteIds = parts;
    for (const DocText& d : kDocs) {
      TDocumentModel doc;
      doc.name = d.name;
      doc.content = QLXFromSource(std::string("<FILE><P>") + d.text + "</P></FILE>", vocDocument);
      main.documents.push_back(doc);
    }
    TContentsItem section = ContentsEntry("Abschnitt 1.1", "abs11.xml", {ContentsEntry("Absatz tief", "tief.xml")});
    section.extraLevels = extraLevels;
    TContentsItem chapter = ContentsEntry("Kapitel 1", "kap1.xml", {section});
    chapter.item.HitTarget = hitTarget ? 1 : 0;
    main.contents = {
        ContentsEntry("Teil A", "", {chapter, ContentsEntry("Kapitel 2", "kap2.xml")}),
        ContentsEntry("Teil B", "anhang.xml",
                      {ContentsEntry("Kapitel &amp; 3", "kap3.xml",
                                     parts ? std::vector<TContentsItem>{ContentsEntry("Vorn", "kap3.xml#vorn"),
                                                                        ContentsEntry("Hinten", "kap3.xml#hinten")}
                                           : std::vector<TContentsItem>{})}),
        ContentsEntry("Schluss", "schluss.xml"),
    };
    // The full-text index of the documents' words.
    const TSiteIdMap sites = BuildContainer(main).siteIdsByName;
    std::map<std::string, std::map<int32_t, int32_t>> words;
    for (const DocText& d : kDocs)
      for (const std::string& word : plat::SplitSkippingEmpty(plat::AnsiLowerCase(d.text), ' '))
        ++words[word][sites.at(d.name)];
    TSearchIndexModel index;
    index.name = "qlidx";
    for (const auto& [word, postings] : words) {
      TSearchKey key{word, "", false, {}};
      for (const auto& [site, count] : postings) key.postings.push_back({site, count});
      index.keys.push_back(key);
    }
    main.searchIndexes = {index};
    TPublicationModel model;
    model.books = {main};
    root = quilltest::SubFolder("pub");
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
};

// The opener shows each page in the browser, when there is one, as the main window does.
class Opener {
 public:
  void Open(const std::string& book, const std::string& target, const std::string& link) {
    opened.push_back({book, target, link});
    if (browser) {
      EXPECT_TRUE(browser->Navigate("", book + "/" + link));
      EXPECT_TRUE(browser->WaitForLayout());
    }
  }
  V Links() const {
    V links;
    for (const Opened& o : opened) links.push_back(o.link);
    return links;
  }
  std::vector<Opened> opened;
  TQLBrowser* browser = nullptr;
};

struct MainViewCall {
  std::string target, stylesheet, query;
  int hits = 0;
  bool dom = false;
};

struct Results {
  explicit Results(int32_t extraLevels = 0, bool parts = false, bool hitTarget = false)
      : publication(extraLevels, parts, hitTarget) {
    InitCharWrapTable();
    GlobalTools = &tools;
    EXPECT_TRUE(books.AddBook(publication.root + "mainbook\\mainbook", "mainbook/mainbook"));
    window.resize(300, 360);
    bar = new TQLSearchTocButtons(&window);
    pages = new TQLSearchTocLabel(&window);
    pages->setGeometry(0, 24, 300, 18);
    TSearchTocContext context;
    context.Books = &books;
    context.Settings = &tools;
    context.Option = [this](const std::string& name) { return options.count(name) ? options[name] : ""; };
    context.ImageDir = "bilder/";
    context.TreeHost.LoadPicture = [this](const std::string& name) {
      auto bitmap = std::make_unique<TQLBitmap>();
      QImage image(12, 12, QImage::Format_RGB888);
      image.fill(name.find("Topic") != std::string::npos ? Qt::darkGreen : Qt::darkYellow);
      bitmap->Private().image = image;
      pictures[name] = bitmap.get();
      return bitmap;
    };
    context.FindBrowser = [this](const std::string&) -> QWidget* { return opener.browser; };
    pane = new TQLSearchToc(&window, false, context);
    pane->SetTarget("rechts");
    pane->setGeometry(0, 44, 300, 316);
    pane->OnSelect = [this](QObject* sender, const std::string& book, const std::string& target, const TQLDBItem* item,
                            const std::string& link) {
      EXPECT_EQ(sender, pane);
      EXPECT_EQ(item ? item->LinkTarget : "", link);
      opener.Open(book, target, link);
    };
    pane->OnShowMainView = [this](QObject*, const std::string& target, const std::string& stylesheet,
                                  const std::string& query, tQLXDomNode* dom) {
      mainViews.push_back({target, stylesheet, query, 0, dom != nullptr});
    };
    pane->SetButtonBars({bar});
    pane->SetPagesLabel(pages);
    pane->SetTitle("Handbuch &amp; mehr");
    window.show();
  }
  ~Results() { GlobalTools = nullptr; }

  int32_t Fill(const std::string& query = "haus") {
    std::unique_ptr<TStringList> found = books.Search(query, false, true, false);
    EXPECT_NE(found, nullptr);
    if (found) hits = *found;
    return pane->FillSearchResults(hits, query);
  }
  void RequestMainViews() {
    pane->OnMainViewRequest = [this](QObject*, const std::string& target, const std::string& stylesheet,
                                     const std::string& query, const TStringList& given) {
      mainViews.push_back({target, stylesheet, query, given.Count(), false});
    };
  }
  TQLTreeView& Tree() const { return *pane->Tree(); }
  TQLTreeNode* Node(const std::string& caption) const {
    for (TQLTreeNode* node : Tree().FFlatList)
      if (node->FCaption == caption) return node;
    return nullptr;
  }
  V Flat() const {
    V captions;
    for (TQLTreeNode* node : Tree().FFlatList) captions.push_back(node->FCaption);
    return captions;
  }
  // The rows the reader sees.
  V Rows() const {
    V rows;
    Tree().WalkRows([&](TQLTreeNode* node, int32_t) {
      rows.push_back(node->FCaption);
      return true;
    });
    return rows;
  }
  std::string Selected() const { return Tree().FSelected ? Tree().FSelected->FCaption : "(none)"; }
  // "FPNL" of the bar's buttons that are on, "-" for those that are off.
  std::string Buttons() const {
    std::string state;
    for (const auto& [button, letter] :
         {std::pair{bar->First, 'F'}, {bar->Prev, 'P'}, {bar->Next, 'N'}, {bar->Last, 'L'}})
      state += button->ButtonEnabled() ? letter : '-';
    return state;
  }
  std::string Pages() const { return plat::FromQString(pages->text()); }
  int32_t Site(const std::string& name) const { return BuildContainer(publication.main).siteIdsByName.at(name); }

  Publication publication;
  TTools tools;
  TBookSet books{plat::FromNativePath(quilltest::SubFolder("program"))};
  Opener opener;
  std::map<std::string, std::string> options;
  std::map<std::string, const TQLBitmap*> pictures;
  std::vector<MainViewCall> mainViews;
  TStringList hits;
  QWidget window;
  TQLSearchTocButtons* bar = nullptr;
  TQLSearchTocLabel* pages = nullptr;
  TQLSearchToc* pane = nullptr;
};

TEST(SearchResultsPane, ListAndTreeShowTheFoundDocumentsInContentsOrder) {
  struct Case {
    bool list;
    V flat;
    V levels;  // of the nodes, root first
    bool lines;
    bool rootShown;
  };
  const Case cases[] = {
      {true,
       {"", "Kapitel 1", "Abschnitt 1.1", "Absatz tief", "Kapitel & 3", "Schluss"},
       {"0", "1", "1", "1", "1", "1"},
       false,
       false},
      // Headings and the ancestors of the hits stand in the tree; Teil B's page was no hit.
      {false,
       {"Handbuch & mehr", "Teil A", "Kapitel 1", "Abschnitt 1.1", "Absatz tief", "Teil B", "Kapitel & 3", "Schluss"},
       {"0", "1", "2", "3", "4", "1", "2", "1"},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? "list" : "tree");
    Results r;
    r.options["SHOWSEARCHRESULT"] = "0";
    r.pane->SetListMode(c.list);
    EXPECT_EQ(r.Fill(), 5);
    EXPECT_EQ(r.hits.Count(), 5);
    EXPECT_EQ(r.Flat(), c.flat);
    V levels;
    for (TQLTreeNode* node : r.Tree().FFlatList) levels.push_back(std::to_string(node->FLevel));
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(r.Tree().FShowButtons, c.lines);
    EXPECT_EQ(r.Tree().FRoot->FVisible, c.rootShown);
    EXPECT_EQ(TQLInhalt::ItemOf(r.Tree().FRoot), nullptr);
    // Every document's link carries the query; a heading has none.
    for (TQLTreeNode* node : r.Tree().FFlatList) {
      const TQLDBItem* item = TQLInhalt::ItemOf(node);
      if (!item || item->LinkTarget.empty()) continue;
      EXPECT_EQ(item->LinkTarget.substr(item->LinkTarget.size() - 5), "?haus") << node->FCaption;
      EXPECT_EQ(item->LinkTarget.find('?'), item->LinkTarget.size() - 5) << node->FCaption;
    }
    EXPECT_EQ(TQLInhalt::ItemOf(r.Node("Kapitel 1"))->LinkTarget, "kap1.xml?haus");
    EXPECT_EQ(r.pane->Query(), "haus");
    EXPECT_TRUE(r.opener.opened.empty());
  }

  Results r;
  r.options["SHOWSEARCHRESULT"] = "0";
  r.Fill();
  struct Symbol {
    const char* caption;
    const char* closed;
    const char* open;
    bool mark;
  };
  for (const Symbol& s :
       {Symbol{"Handbuch & mehr", "BookC.gif", "BookO.gif", true}, Symbol{"Teil A", "BookC.gif", "BookO.gif", true},
        Symbol{"Kapitel 1", "TBookC.gif", "TBookO.gif", true}, Symbol{"Teil B", "BookC.gif", "BookO.gif", true},
        Symbol{"Schluss", "Topic.gif", "Topic.gif", false}}) {
    SCOPED_TRACE(s.caption);
    TQLTreeNode* node = r.Node(s.caption);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->FClosedIcon, r.pictures[std::string("bilder/") + s.closed]);
    EXPECT_EQ(node->FOpenIcon, r.pictures[std::string("bilder/") + s.open]);
    EXPECT_EQ(node->FHasChildren, s.mark);
    EXPECT_EQ(node->FHint, node->FCaption);
  }
}

// Only an added entry (a file the reader put into the contents) takes its caption from the
// contents edits; a book item keeps its own title whatever else it is flagged with.
TEST(SearchResultsPane, AnAddedEntryTakesItsCaptionFromTheContentsEdits) {
  for (bool list : {true, false}) {
    SCOPED_TRACE(list ? "list" : "tree");
    Results r(0, false, true);
    r.options["SHOWSEARCHRESULT"] = "0";
    r.tools.FDynamicToc.Add("0.-1=Topic.gif,Topic.gif,\"C:\\Notizen\\quitten.txt\",Meine Notizen");
    std::unique_ptr<TStringList> found = r.books.Search("haus", false, true, false);
    ASSERT_NE(found, nullptr);
    // What the search of the reader's own files gives for a file found by "Quittenbaum".
    found->Add("!!0.-1!C:\\Notizen\\quitten.txt");
    r.pane->SetListMode(list);
    r.pane->FillSearchResults(*found, "haus");
    const V flat = r.Flat();
    EXPECT_NE(std::find(flat.begin(), flat.end(), "Kapitel 1"), flat.end());
    EXPECT_NE(std::find(flat.begin(), flat.end(), "Meine Notizen"), flat.end());
    for (const std::string& caption : flat) EXPECT_EQ(caption.find("quitten.txt"), std::string::npos) << caption;
  }
}

TEST(SearchResultsPane, AHiddenPaneCountsTheHitsAndBuildsNoTree) {
  Results r;
  r.options["SHOWSEARCHRESULT"] = "0";
  std::unique_ptr<TStringList> found = r.books.Search("haus", false, true, false);
  ASSERT_NE(found, nullptr);
  TStringList hits = *found;
  hits.Add("mainbook/mainbook/999999");  // no such page
  struct Case {
    bool hidden;
    int32_t count;
    size_t nodes;
  };
  for (const Case& c : {Case{false, 5, 8}, Case{true, 6, 0}}) {
    SCOPED_TRACE(c.hidden);
    r.pane->setVisible(!c.hidden);
    EXPECT_EQ(r.pane->FillSearchResults(hits, "haus"), c.count);
    EXPECT_EQ(r.Tree().FFlatList.size(), c.nodes);
    EXPECT_EQ(r.pane->Hits().Count(), 6);
  }
  // Nothing found: an empty tree and nothing opened.
  r.pane->setVisible(true);
  EXPECT_EQ(r.pane->FillSearchResults(TStringList(), "haus"), 0);
  EXPECT_TRUE(r.Flat().empty());
  EXPECT_EQ(r.pane->Query(), "");
  EXPECT_TRUE(r.opener.opened.empty());
}

TEST(SearchResultsPane, AnEntryDeeperThanItsPlaceHangsUnderTheLastNodeMade) {
  Results r(2);
  r.options["SHOWSEARCHRESULT"] = "0";
  r.Fill();
  TQLTreeNode* section = r.Node("Abschnitt 1.1");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(TQLInhalt::ItemOf(section)->Level, 4);
  EXPECT_EQ(section->FParent, r.Node("Kapitel 1"));
  EXPECT_EQ(section->FLevel, 3);
  EXPECT_EQ(r.Node("Absatz tief")->FParent, section);
  EXPECT_EQ(r.Node("Schluss")->FParent, r.Tree().FRoot);
}

TEST(SearchResultsPane, FillingOpensTheFirstDocumentUnlessTheOptionSaysNo) {
  struct Case {
    const char* option;
    bool list;
    std::vector<Opened> opened;
    const char* selected;
  };
  const Case cases[] = {
      {"", false, {{"mainbook/mainbook", "rechts", "kap1.xml?haus"}}, "Kapitel 1"},
      {"1", true, {{"mainbook/mainbook", "rechts", "kap1.xml?haus"}}, "Kapitel 1"},
      {"0", false, {}, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.list ? " list" : " tree"));
    Results r;
    if (*c.option) r.options["SHOWSEARCHRESULT"] = c.option;
    r.pane->SetListMode(c.list);
    r.Fill();
    EXPECT_EQ(r.opener.opened, c.opened);
    EXPECT_EQ(r.Selected(), c.selected);
  }
}

TEST(SearchResultsPane, StartingWithTheOverviewNeedsAStylesheet) {
  struct Case {
    const char* stylesheet;
    bool labelShown;
    size_t overviews;
    size_t opened;
  };
  for (const Case& c : {Case{"overview.qls", true, 1, 0}, Case{"", false, 0, 1}}) {
    SCOPED_TRACE(c.stylesheet);
    Results r;
    r.RequestMainViews();
    r.options["SEARCHSTARTMAINVIEW"] = "1";
    r.pane->SetStylesheet(c.stylesheet);
    r.Fill();
    EXPECT_EQ(!r.pane->MainViewLabel()->isHidden(), c.labelShown);
    EXPECT_EQ(plat::FromQString(r.pane->MainViewLabel()->text()),
              "Gesamt\xFC"
              "bersicht");
    ASSERT_EQ(r.mainViews.size(), c.overviews);
    EXPECT_EQ(r.opener.opened.size(), c.opened);
    if (c.overviews) {
      EXPECT_EQ(r.mainViews[0].target, "rechts");
      EXPECT_EQ(r.mainViews[0].stylesheet, "overview.qls");
      EXPECT_EQ(r.mainViews[0].query, "haus");
      EXPECT_EQ(r.mainViews[0].hits, 5);
    }
  }
}

TEST(SearchResultsPane, WithoutARequestHandlerThePaneBuildsTheOverviewAndReturnsFromIt) {
  Results r;
  StyleSheetDir = quilltest::SubFolder("qls");
  const HBArray sheet = QLXFromSource(
      "<XSL:STYLESHEET VERSION=\"1.0\"><XSL:TEMPLATE MATCH=\"/\">"
      "<XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT></XSL:TEMPLATE></XSL:STYLESHEET>",
      vocStylesheet);
  quilltest::WriteFile(StyleSheetDir + "Overview.qls", std::string(sheet.begin(), sheet.end()));
  r.pane->SetStylesheet("overview.qls");
  r.Fill();
  EXPECT_EQ(r.Selected(), "Kapitel 1");
  EXPECT_TRUE(r.mainViews.empty());

  // A click on the overview label.
  QTest::mouseClick(r.pane->MainViewLabel(), Qt::LeftButton);
  ASSERT_EQ(r.mainViews.size(), 1u);
  EXPECT_TRUE(r.mainViews[0].dom);
  EXPECT_EQ(r.mainViews[0].query, "haus");
  EXPECT_NE(r.tools.FResultDom, nullptr);
  EXPECT_EQ(r.Selected(), "(none)");
  EXPECT_EQ(r.pane->NodeBeforeMainView, r.Node("Kapitel 1"));

  r.pane->TreeSelect(-2);
  EXPECT_EQ(r.Selected(), "Kapitel 1");
  EXPECT_EQ(r.opener.Links(), (V{"kap1.xml?haus", "kap1.xml?haus"}));
  r.pane->TreeSelect(-3);
  EXPECT_EQ(r.mainViews.size(), 2u);

  // A stylesheet that cannot be read leaves the view as it is.
  r.pane->SetStylesheet("fehlt.qls");
  r.pane->OpenMainView();
  EXPECT_EQ(r.mainViews.size(), 2u);
}

TEST(SearchResultsPane, StepsSetTheButtonsTheEndsAndThePagesLabel) {
  Results r;
  r.pane->SetListMode(true);
  r.Fill();
  struct Step {
    const char* name;
    std::function<void()> run;
    const char* selected;
    const char* buttons;
    bool atFirst, atLast;
    const char* pages;
  };
  const Step steps[] = {
      {"fill", [] {}, "Kapitel 1", "--NL", true, false, "Themen: ( 1 / 5 Seiten )"},
      {"next", [&] { r.pane->GoNext(nullptr); }, "Abschnitt 1.1", "FPNL", false, false, "Themen: ( 2 / 5 Seiten )"},
      {"last", [&] { r.pane->GoLast(); }, "Schluss", "FP--", false, true, "Themen: ( 5 / 5 Seiten )"},
      {"next at the end", [&] { r.pane->GoNext(r.bar); }, "Schluss", "FP--", false, true, "Themen: ( 5 / 5 Seiten )"},
      {"prev", [&] { r.pane->GoPrev(nullptr); }, "Kapitel & 3", "FPNL", false, false, "Themen: ( 4 / 5 Seiten )"},
      {"first", [&] { r.pane->GoFirst(); }, "Kapitel 1", "--NL", true, false, "Themen: ( 1 / 5 Seiten )"},
      {"prev at the start", [&] { r.pane->GoPrev(nullptr); }, "Kapitel 1", "--NL", true, false,
       "Themen: ( 1 / 5 Seiten )"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    EXPECT_EQ(r.Selected(), s.selected);
    EXPECT_EQ(r.Buttons(), s.buttons);
    EXPECT_EQ(r.pane->AtFirst(), s.atFirst);
    EXPECT_EQ(r.pane->AtLast(), s.atLast);
    EXPECT_EQ(r.Pages(), s.pages);
  }
  // A step back from the first entry goes to the hidden root and walks on to the same page.
  EXPECT_EQ(r.opener.Links(), (V{"kap1.xml?haus", "abs11.xml?haus", "schluss.xml?haus", "kap3.xml?haus",
                                 "kap1.xml?haus", "kap1.xml?haus"}));

  // The bar's buttons run the steps.
  r.bar->Next->DoClick();
  EXPECT_EQ(r.Selected(), "Abschnitt 1.1");
  r.bar->Last->DoClick();
  EXPECT_EQ(r.Selected(), "Schluss");
}

TEST(SearchResultsPane, TreeStepsWalkOverHeadingsAndThePagesTextComesFromTheLabelsKey) {
  Results r;
  r.tools.FLanguage = std::make_unique<TQLLanguage>("", false, "[Quillarium7Q7]\r\nQL-Seiten=%d von %d\r\n", "QL");
  r.pages->setToolTip("Seiten");
  r.Fill();
  // The first document stands below the root and its heading: not at the start by index.
  EXPECT_EQ(r.Selected(), "Kapitel 1");
  EXPECT_FALSE(r.pane->AtFirst());
  EXPECT_EQ(r.Buttons(), "FPNL");
  EXPECT_EQ(r.Pages(), "Themen: ( 1 / 5 Seiten )");  // no language in the pane's context
  r.pane->GoNext(nullptr);
  r.pane->GoNext(nullptr);
  r.pane->GoNext(nullptr);  // over Teil B, whose page was no hit
  EXPECT_EQ(r.Selected(), "Kapitel & 3");
  r.pane->GoPrev(nullptr);
  EXPECT_EQ(r.Selected(), "Absatz tief");
  r.pane->GoFirst();
  EXPECT_EQ(r.Selected(), "Kapitel 1");
  EXPECT_EQ(r.opener.Links(),
            (V{"kap1.xml?haus", "abs11.xml?haus", "tief.xml?haus", "kap3.xml?haus", "tief.xml?haus", "kap1.xml?haus"}));
}

TEST(SearchResultsPane, ClearingEmptiesTheTreeAndCountsNoPages) {
  Results r;
  r.RequestMainViews();
  r.pane->SetStylesheet("overview.qls");
  r.Fill();
  ASSERT_FALSE(r.pane->MainViewLabel()->isHidden());
  r.pane->ClearResults();
  EXPECT_TRUE(r.Flat().empty());
  EXPECT_EQ(r.Pages(), "Themen: ( 0 / 0 Seiten )");
  EXPECT_EQ(r.Buttons(), "----");
  EXPECT_FALSE(r.pane->AtFirst());
  EXPECT_EQ(r.pane->Hits().Count(), 0);
  EXPECT_EQ(r.pane->Query(), "haus");  // kept
  EXPECT_TRUE(r.pane->MainViewLabel()->isHidden());
  EXPECT_EQ(r.pane->GetSelectedLink(), "");
  r.pane->GoNext(nullptr);
  r.pane->GoPrev(nullptr);
  r.pane->GoLast();
  EXPECT_EQ(r.opener.opened.size(), 1u);
}

TEST(SearchResultsPane, TheViewMenuRebuildsFromTheKeptHitsWithTheQueryOnTheLinks) {
  Results r;
  r.options["SHOWSEARCHRESULT"] = "0";
  r.Fill();
  QMenu* menu = r.pane->PopupMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Ansicht als Liste");
  EXPECT_EQ(items[1]->text(), "Ansicht als Baum");
  struct Case {
    int item;
    bool list;
    size_t nodes;
  };
  for (const Case& c : {Case{0, true, 6}, Case{1, false, 8}, Case{0, true, 6}}) {
    SCOPED_TRACE(c.item);
    items[c.item]->trigger();
    EXPECT_EQ(r.pane->ListMode(), c.list);
    EXPECT_EQ(items[0]->isChecked(), c.list);
    EXPECT_EQ(items[1]->isChecked(), !c.list);
    EXPECT_EQ(r.Tree().FFlatList.size(), c.nodes);
    EXPECT_EQ(TQLInhalt::ItemOf(r.Node("Schluss"))->LinkTarget, "schluss.xml?haus");
    EXPECT_EQ(r.pane->Hits().Count(), 5);
  }
  // Setting the mode it has already rebuilds nothing.
  TQLTreeNode* before = r.Node("Schluss");
  r.pane->SetListMode(true);
  EXPECT_EQ(r.Node("Schluss"), before);
}

TEST(SearchResultsPane, SelectingByLinkOrSiteIdOpensNothingAndSetsTheEnds) {
  Results r;
  r.pane->SetListMode(true);
  r.Fill();
  struct Case {
    std::function<void()> select;
    const char* selected;
    bool atFirst, atLast;
    const char* link;
  };
  const Case cases[] = {
      {[&] { r.pane->SelectByLink("mainbook/mainbook", "schluss.xml?anders"); }, "Schluss", false, true,
       "mainbook/mainbook/schluss.xml?haus"},
      {[&] { r.pane->SelectBySiteId("mainbook/mainbook", r.Site("kap1.xml")); }, "Kapitel 1", true, false,
       "mainbook/mainbook/kap1.xml?haus"},
      {[&] { r.pane->SelectByLink("mainbook/mainbook", "abs11.xml"); }, "Abschnitt 1.1", false, false,
       "mainbook/mainbook/abs11.xml?haus"},
      // Another book's page, or one not found: the selection stays.
      {[&] { r.pane->SelectByLink("anderes/buch", "kap1.xml"); }, "Abschnitt 1.1", false, false,
       "mainbook/mainbook/abs11.xml?haus"},
      {[&] { r.pane->SelectBySiteId("mainbook/mainbook", r.Site("kap2.xml")); }, "Abschnitt 1.1", false, false,
       "mainbook/mainbook/abs11.xml?haus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    c.select();
    EXPECT_EQ(r.Selected(), c.selected);
    EXPECT_EQ(r.pane->AtFirst(), c.atFirst);
    EXPECT_EQ(r.pane->AtLast(), c.atLast);
    EXPECT_EQ(r.pane->GetSelectedLink(), c.link);
  }
  EXPECT_EQ(r.opener.opened.size(), 1u);  // the first document after the fill only

  r.pane->SetListMode(false);
  r.pane->SelectByLink("mainbook/mainbook", "anhang.xml");  // Teil B's link was cleared
  EXPECT_EQ(r.Selected(), "Kapitel 1");
  r.Tree().SetSelected(r.Node("Teil A"));
  EXPECT_EQ(r.pane->GetSelectedLink(), "");  // a heading
}

// The main window selects the entry of every page it opens (OpenLink); a page listed once
// for each of its parts must not pull "next" back to its first part.
TEST(SearchResultsPane, NextPassesAPageListedOnceForEachOfItsParts) {
  for (const bool list : {true, false}) {
    SCOPED_TRACE(list ? "list" : "tree");
    Results r(0, true);
    r.pane->SetListMode(list);
    std::vector<std::string> shown;
    r.pane->OnSelect = [&](QObject*, const std::string& book, const std::string&, const TQLDBItem* item,
                           const std::string& link) {
      shown.push_back(r.Selected());
      r.pane->SelectByLink(book, link);
      r.pane->SelectBySiteId(book, item ? item->SiteID : -1);
    };
    r.Fill();
    const V parts = {"Kapitel & 3", "Vorn", "Hinten"};
    for (const std::string& part : parts) ASSERT_NE(r.Node(part), nullptr) << part << " in " << testing::PrintToString(r.Flat());
    EXPECT_EQ(TQLInhalt::ItemOf(r.Node("Vorn"))->LinkTarget.substr(0, 8), "kap3.xml");
    for (int step = 0; step < 12 && !r.pane->AtLast(); ++step) r.pane->GoNext(nullptr);
    EXPECT_EQ(r.Selected(), "Schluss");
    // Each part was shown once, in order, and stayed selected after its page opened.
    V seen;
    for (const std::string& caption : shown)
      if (std::find(parts.begin(), parts.end(), caption) != parts.end()) seen.push_back(caption);
    EXPECT_EQ(seen, parts);
    // Back again: the step before "Hinten" is "Vorn", not the page's first entry.
    r.Tree().SetSelected(r.Node("Hinten"));
    r.pane->GoPrev(nullptr);
    EXPECT_EQ(r.Selected(), "Vorn");
    // A page opened from elsewhere still selects its first entry.
    r.Tree().SetSelected(r.Node("Schluss"));
    r.pane->SelectByLink("mainbook/mainbook", "kap3.xml?haus");
    EXPECT_EQ(r.Selected(), "Kapitel & 3");
  }
}

TEST(SearchResultsPane, KeepingTheTreeCollapsedOpensOnlyTheWantedLevels) {
  struct Case {
    const char* name;
    bool select;
    int32_t level;
    V rows;
  };
  const Case cases[] = {
      {"no level", false, 0, {"Handbuch & mehr", "Teil A", "Teil B", "Schluss"}},
      {"level 1",
       false,
       1,
       {"Handbuch & mehr", "Teil A", "Kapitel 1", "Kapitel 2", "Teil B", "Kapitel & 3", "Schluss"}},
      {"first document shown",
       true,
       0,
       {"Handbuch & mehr", "Teil A", "Kapitel 1", "Abschnitt 1.1", "Teil B", "Schluss"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Results r;
    r.options["KEEPSEARCHTOCCOLLAPSED"] = "1";
    if (!c.select) r.options["SHOWSEARCHRESULT"] = "0";
    r.pane->ExpandLevel = c.level;
    r.Fill();
    V rows = c.rows;
    // Kapitel 2 is no hit: it is not in the tree.
    rows.erase(std::remove(rows.begin(), rows.end(), "Kapitel 2"), rows.end());
    EXPECT_EQ(r.Rows(), rows);
  }

  // Opening a branch closes the others.
  Results r;
  r.options["KEEPSEARCHTOCCOLLAPSED"] = "1";
  r.Fill();
  r.Node("Teil B")->Expand();
  EXPECT_EQ(r.Rows(), (V{"Handbuch & mehr", "Teil A", "Teil B", "Kapitel & 3", "Schluss"}));
  // Stepping back into a closed branch brings its entry out.
  r.Tree().SetSelected(r.Node("Kapitel & 3"));
  r.pane->GoPrev(nullptr);
  EXPECT_EQ(r.Selected(), "Absatz tief");
  EXPECT_EQ(r.Rows(),
            (V{"Handbuch & mehr", "Teil A", "Kapitel 1", "Abschnitt 1.1", "Absatz tief", "Teil B", "Schluss"}));
}

TEST(SearchResultsPane, StepsEndWhereAnOpenedBranchShowsNothing) {
  Results r;
  r.options["SHOWSEARCHRESULT"] = "0";
  r.Fill();
  // Two closed headings whose branches hold nothing, one before Schluss with a plain
  // heading between, one at the very end.
  TQLTreeNode* root = r.Tree().FRoot;
  const auto empty = [&](TQLTreeNode* after, const char* caption, bool mark) {
    TQLTreeNode* node = r.Tree().InsertChild(root, after, true);
    node->FCaption = caption;
    node->FHasChildren = mark;
    node->FExpanded = false;
    return node;
  };
  TQLTreeNode* hollow = empty(r.Node("Teil B"), "Hohl", true);
  empty(hollow, "Zwischen", false);
  TQLTreeNode* end = empty(r.Node("Schluss"), "Ende leer", true);
  ASSERT_EQ(r.Flat().back(), "Ende leer");

  r.Tree().SetSelected(r.Node("Schluss"));
  r.pane->GoPrev(nullptr);  // returns
  EXPECT_TRUE(hollow->FExpanded);
  EXPECT_TRUE(hollow->FChildren.empty());

  r.pane->GoLast();  // returns
  EXPECT_EQ(r.Selected(), "Ende leer");
  EXPECT_TRUE(end->FExpanded);
  EXPECT_TRUE(r.pane->AtLast());
}

TEST(SearchResultsPane, TocAndPageStepsThroughTheHitsOfThePageBeforeTheNextDocument) {
  InstallQLXHitMarking();
  Results r;
  auto* browser = new TQLBrowser(&r.window, TBrowserContext{&r.books, nullptr});
  browser->setGeometry(0, 0, 1, 1);
  r.opener.browser = browser;
  r.bar->TocAndPage = true;
  r.Fill();
  ASSERT_EQ(r.Selected(), "Kapitel 1");
  ASSERT_EQ(browser->Layout().HitAnchors.size(), 2u);
  struct Step {
    bool next;
    const char* selected;
    int32_t hit;
  };
  // A page opened with search words shows its first hit: the current one.
  ASSERT_EQ(browser->FHitIndex, 0);
  const Step steps[] = {
      {true, "Kapitel 1", 1},      {true, "Abschnitt 1.1", 0}, {true, "Absatz tief", 0},
      {false, "Abschnitt 1.1", 0}, {false, "Kapitel 1", 1},    {false, "Kapitel 1", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.next ? "next to " : "prev to ") + s.selected + " " + std::to_string(s.hit));
    if (s.next)
      r.bar->Next->DoClick();
    else
      r.bar->Prev->DoClick();
    EXPECT_EQ(r.Selected(), s.selected);
    EXPECT_EQ(browser->FHitIndex, s.hit);
  }
  EXPECT_EQ(r.opener.Links(),
            (V{"kap1.xml?haus", "abs11.xml?haus", "tief.xml?haus", "abs11.xml?haus", "kap1.xml?haus"}));

  // A bar without the mode steps by document at once.
  TQLSearchTocButtons plain(&r.window);
  r.pane->GoNext(&plain);
  EXPECT_EQ(r.Selected(), "Abschnitt 1.1");
}

// The page's links stand in its anchor list beside the hits; after the last hit the step goes
// on to the next document.
TEST(SearchResultsPane, TocAndPageGoesOnPastTheLastHitOfAPageWithLinks) {
  InstallQLXHitMarking();
  Results r;
  auto* browser = new TQLBrowser(&r.window, TBrowserContext{&r.books, nullptr});
  browser->setGeometry(0, 0, 1, 1);
  r.opener.browser = browser;
  r.bar->TocAndPage = true;
  r.Fill();
  for (int click = 0; click < 12 && (r.opener.Links().empty() || r.opener.Links().back() != "kap3.xml?haus"); ++click)
    r.bar->Next->DoClick();
  ASSERT_FALSE(r.opener.Links().empty());
  ASSERT_EQ(r.opener.Links().back(), "kap3.xml?haus");
  ASSERT_EQ(browser->HitCount(), 3);
  ASSERT_GT(browser->Layout().HitAnchors.size(), 3u);
  ASSERT_EQ(browser->FHitIndex, 0);
  r.bar->Next->DoClick();
  r.bar->Next->DoClick();
  EXPECT_EQ(browser->FHitIndex, 2);
  r.bar->Next->DoClick();
  EXPECT_EQ(r.opener.Links().back(), "schluss.xml?haus");
  EXPECT_EQ(r.Selected(), "Schluss");
}

TEST(SearchResultsPane, HitBarsFollowTheHitPosition) {
  TQLSearchPageButtons page(nullptr);
  page.show();
  TQLSearchTocButtons toc(nullptr);
  toc.SetHitButtons(true);
  TQLSearchTocButtons combined(nullptr);
  combined.TocAndPage = true;
  combined.SetHitButtons(true);
  for (TQLButton* b : {combined.Prev, combined.Next}) b->SetButtonEnabled(false);
  struct Case {
    int32_t count, index;
    const char* page;       // FPNL, or "hidden"
    const char* hits;       // PrevHit, NextHit of the plain bar
    const char* documents;  // Prev, Next of the combined bar
  };
  const Case cases[] = {
      {3, 0, "--NL", "-N", "-N"}, {3, 1, "FPNL", "PN", "PN"},
      {3, 2, "FP--", "P-", "PN"},  // the combined bar never switches off
      {1, 0, "----", "--", "PN"}, {0, 0, "hidden", "--", "PN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.index));
    page.SetHitPosition(c.count, c.index);
    toc.SetHitPosition(c.count, c.index);
    combined.SetHitPosition(c.count, c.index);
    std::string state;
    for (const auto& [b, l] : {std::pair{page.First, 'F'}, {page.Prev, 'P'}, {page.Next, 'N'}, {page.Last, 'L'}})
      state += b->ButtonEnabled() ? l : '-';
    EXPECT_EQ(page.isHidden() ? std::string("hidden") : state, c.page);
    const auto pair = [](TQLButton* back, TQLButton* forward) {
      return std::string(1, back->ButtonEnabled() ? 'P' : '-') + (forward->ButtonEnabled() ? 'N' : '-');
    };
    EXPECT_EQ(pair(toc.PrevHit, toc.NextHit), c.hits);
    EXPECT_EQ(pair(combined.Prev, combined.Next), c.documents);
  }
  EXPECT_TRUE(combined.PrevHit->ButtonEnabled());  // left to the plain rule's buttons
}

TEST(SearchResultsPane, BarsArrangeTheirButtonsAndRaiseTheirEvents) {
  auto strip = std::make_unique<TQLBitmap>();
  QImage image(60, 16, QImage::Format_RGB888);
  image.fill(Qt::gray);
  strip->Private().image = image;
  TQLSearchTocButtons toc(nullptr);
  toc.SetFirstGlyph(strip.get());
  toc.SetLastGlyph(strip.get());
  EXPECT_EQ(toc.PrevHit, nullptr);
  toc.SetHitButtons(true);
  toc.SetPrevHitGlyph(strip.get());
  V order;
  toc.SetPrevGlyph(strip.get());
  toc.SetNextHitGlyph(strip.get());
  toc.SetNextGlyph(strip.get());
  int left = 0;
  for (TQLButton* b : {toc.First, toc.Prev, toc.PrevHit, toc.NextHit, toc.Next, toc.Last}) {
    EXPECT_EQ(b->x(), left);
    left += b->width();
  }
  EXPECT_EQ(toc.width(), toc.Last->x() + toc.Last->width() + 2);
  EXPECT_EQ(toc.height(), 16);
  toc.OnPrevHit = [&](QObject* sender) { order.push_back(sender == &toc ? "prevhit" : "?"); };
  toc.OnNextHit = [&](QObject*) { order.push_back("nexthit"); };
  toc.ButtonClick(toc.PrevHit);
  toc.ButtonClick(toc.NextHit);
  EXPECT_EQ(order, (V{"prevhit", "nexthit"}));

  TQLSearchPageButtons page(nullptr);
  page.SetFirstGlyph(strip.get());
  page.SetNextGlyph(strip.get());
  EXPECT_EQ(page.First->width(), 20);  // a third of the picture
  EXPECT_EQ(page.height(), 16 + 2);    // the first picture and the border
  EXPECT_EQ(page.Prev->x(), page.First->x() + 20);
}

TEST(SearchResultsPane, ScreenshotsOfTheListAndTheTree) {
  for (const bool list : {true, false}) {
    Results r;
    r.RequestMainViews();
    r.pane->SetColor(clWhite);
    r.pane->SetStylesheet("overview.qls");
    r.pane->SetListMode(list);
    r.Fill();
    r.pane->GoNext(nullptr);
    QApplication::processEvents();
    const std::string name = list ? "searchresults-list" : "searchresults-tree";
    r.window.grab().save(quilltest::ScreenshotDir() + "/" + plat::ToQString(name) + ".png");
    EXPECT_FALSE(r.pane->MainViewLabel()->isHidden());
    EXPECT_GT(r.pane->MainViewLabel()->height(), 0);
    EXPECT_EQ(r.Tree().y(), r.pane->MainViewLabel()->y() + r.pane->MainViewLabel()->height());
    // The selection's blue band lies in the tree, on the row of the selected entry.
    const QImage shot = r.Tree().grab().toImage();
    int32_t top = -1;
    r.Tree().WalkRows([&](TQLTreeNode* node, int32_t y) {
      if (node == r.Tree().FSelected) top = y;
      return top < 0;
    });
    ASSERT_GE(top, 0);
    int blue = 0;
    for (int x = 0; x < shot.width(); ++x) blue += shot.pixel(x, top + 4) == qRgb(0, 0, 255);
    EXPECT_GT(blue, 10) << name;
    EXPECT_EQ(r.Selected(), "Abschnitt 1.1");
  }
}

// The font zoom reaches the pane as well as its tree: a title set afterwards keeps the
// zoomed font.
TEST(SearchResultsPane, TheZoomedFontOutlastsANewTitle) {
  Results r;
  TCanvasFont font;
  font.Name = "Liberation Serif";
  font.Size = 17;
  r.pane->SetFont(&font);
  EXPECT_EQ(r.pane->font().pointSize(), 17);
  r.pane->SetTitle("Handbuch");
  EXPECT_EQ(r.Tree().FFont.Size, 17);
}

}  // namespace
