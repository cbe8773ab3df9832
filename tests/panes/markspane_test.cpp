// The history pane and the marks pane on a small publication: the prior list as titles,
// bookmarks, print marks, notes and baskets as trees in contents order, the count labels,
// stepping with the bars and deleting a mark.
#include "panes/markspane.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <functional>
#include <map>

#include "core/language.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "panes/historypane.h"
#include "platform/qlbitmap_qt.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

TDocumentModel Doc(const std::string& name) {
  TDocumentModel document;
  document.name = name;
  document.content = HBArray{'x'};
  return document;
}

// Teil A (heading) > Kapitel 1 kap1.xml, Kapitel 2 kap2.xml; Anhang anhang.xml, which with
// a section has Nachtrag nachtrag.xml below it.
struct Publication {
  std::string root;
  TBookModel main;
  // flags: Kapitel 1 is highlighted, Kapitel 2 a hit target (the flag byte before it).
  explicit Publication(bool section = false, bool flags = false) {
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Hauptbuch";
    main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    for (const char* name : {"kap1.xml", "kap2.xml", "anhang.xml"}) main.documents.push_back(Doc(name));
    if (section) main.documents.push_back(Doc("nachtrag.xml"));
    TContentsItem first = ContentsEntry("Kapitel 1", "kap1.xml");
    TContentsItem second = ContentsEntry("Kapitel 2", "kap2.xml");
    first.item.Highlight = flags ? 1 : 0;
    second.item.HitTarget = flags ? 1 : 0;
    main.contents = {
        ContentsEntry("Teil A", "", {first, second}),
        section ? ContentsEntry("Anhang", "anhang.xml", {ContentsEntry("Nachtrag", "nachtrag.xml")})
                : ContentsEntry("Anhang", "anhang.xml")};
    TPublicationModel model;
    model.books.push_back(main);
    root = quilltest::SubFolder(std::string(section ? "marks-pub-section" : "marks-pub") + (flags ? "-flags" : ""));
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
  int32_t Site(const std::string& document) const { return BuildContainer(main).siteIdsByName.at(document); }
};

struct Panes {
  Publication publication;
  TBookSet books{publication.root};
  std::vector<std::string> opened;
  std::map<std::string, std::string> options{{"MARKNAVIGATEONSEL", "0"}};

  explicit Panes(bool section = false, bool flags = false) : publication(section, flags) {
    EXPECT_TRUE(books.AddBook(publication.root + "mainbook\\mainbook", "mainbook/mainbook"));
  }
  TItemPaneContext Context() {
    TItemPaneContext context;
    context.Books = &books;
    context.Navigate = [this](QObject*, const std::string& book, const std::string& target, const TQLDBItem*,
                              const std::string& link) { opened.push_back(book + "/" + link + ";" + target); };
    context.Option = [this](const std::string& name) { return options.count(name) ? options[name] : ""; };
    context.ImageDir = "bilder/";
    return context;
  }
  static std::vector<std::string> Flat(const TQLTreeView& tree) {
    std::vector<std::string> captions;
    for (TQLTreeNode* node : tree.FFlatList) captions.push_back(std::string(node->FLevel, ' ') + node->FCaption);
    return captions;
  }
};

// Out of sight the pane waits with its rebuild: the prior list grows at every page change,
// and reading it all again for a pane nobody sees would cost more each time. Shown, the
// pane is what a rebuild at once gives, with nothing selected.
TEST(HistoryPane, ARebuildOutOfSightWaitsUntilThePaneIsShown) {
  Panes p;
  QWidget window;
  auto* pane = new TQLPriorToc(&window, false, p.Context());
  pane->SetTitle("Handbuch");
  TStringList prior;
  prior.AddObject("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  pane->hide();
  window.show();
  pane->LoadHistory(prior);
  EXPECT_EQ(pane->Tree()->FRoot, nullptr);
  prior.AddObject("mainbook/mainbook/anhang.xml", p.publication.Site("anhang.xml"));
  pane->LoadHistory(prior);
  EXPECT_EQ(pane->Tree()->FRoot, nullptr);
  pane->show();
  EXPECT_EQ(Panes::Flat(*pane->Tree()), (std::vector<std::string>{"Handbuch", " Kapitel 1", " Anhang"}));
  EXPECT_EQ(pane->GetSelectedIndex(), -1);
  // In sight, each change rebuilds at once.
  prior.AddObject("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  pane->LoadHistory(prior);
  EXPECT_EQ(Panes::Flat(*pane->Tree()), (std::vector<std::string>{"Handbuch", " Kapitel 1", " Anhang", " Kapitel 1"}));
}

// The layout's FONTNAME, FONTSIZE and font colour reach the pane; its tree writes with
// them once the title is set, as the history and the marks panes share that step.
TEST(HistoryPane, TheTitleGivesTheTreeThePanesFontAndColours) {
  Panes p;
  TQLPriorToc history(nullptr, false, p.Context());
  TQLMarkToc marks(nullptr, false, p.Context());
  for (TQLPanel* pane : std::initializer_list<TQLPanel*>{&history, &marks}) {
    pane->setFont(QFont("Liberation Serif", 13, QFont::Bold));
    QPalette colours = pane->palette();
    colours.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    pane->setPalette(colours);
  }
  history.SetTitle("Handbuch");
  marks.SetTitle("Handbuch");
  for (const TQLTreeView* tree : {history.Tree(), marks.Tree()}) {
    EXPECT_EQ(tree->FFont.Name, "Liberation Serif");
    EXPECT_EQ(tree->FFont.Size, 13);
    EXPECT_EQ(tree->FFont.Style, fsBold);
    EXPECT_EQ(tree->FFont.Color, 0x563412u);
    EXPECT_EQ(tree->FTextColor, 0x563412u);
  }
}

TEST(HistoryPane, ListsThePriorEntriesItFindsAndSteps) {
  Panes p;
  TQLPriorToc pane(nullptr, false, p.Context());
  TQLPriorTocButtons bar(nullptr);
  pane.SetButtonBars(std::vector<TQLPriorTocButtons*>{&bar});
  pane.SetTitle("Handbuch &amp; mehr");
  // Nothing yet: no root, every button off.
  EXPECT_EQ(pane.LoadPriorList({}), 0);
  EXPECT_EQ(pane.Tree()->FRoot, nullptr);
  EXPECT_FALSE(bar.First->ButtonEnabled());
  EXPECT_FALSE(bar.Last->ButtonEnabled());

  TStringList prior;
  const auto add = [&](const std::string& entry, int32_t site) {
    prior.AddObject(entry, site);
  };
  add("mainbook/mainbook/kap1.xml;screen", p.publication.Site("kap1.xml"));
  add("CALL:func_search(x)", -1);
  add("mainbook/mainbook/anhang.xml", p.publication.Site("anhang.xml"));
  add("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  // Commands and pages the book set cannot find are not shown; a place visited twice is.
  EXPECT_EQ(pane.LoadPriorList(prior), 3);
  EXPECT_EQ(Panes::Flat(*pane.Tree()),
            (std::vector<std::string>{"Handbuch & mehr", " Kapitel 1", " Anhang", " Kapitel 1"}));
  EXPECT_EQ(pane.GetSelectedIndex(), -1);

  pane.GoLast();
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/kap1.xml;");
  EXPECT_EQ(pane.GetSelectedIndex(), 2);
  // Each node knows its entry: the command left out does not shift the index.
  EXPECT_EQ(pane.GetSelectedPriorIndex(), 3);
  EXPECT_TRUE(bar.First->ButtonEnabled());
  EXPECT_TRUE(bar.Prev->ButtonEnabled());
  EXPECT_FALSE(bar.Next->ButtonEnabled());
  EXPECT_FALSE(bar.Last->ButtonEnabled());
  pane.GoPrev();
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/anhang.xml;");
  EXPECT_EQ(pane.GetSelectedPriorIndex(), 2);
  pane.GoFirst();
  EXPECT_EQ(pane.GetSelectedIndex(), 0);
  EXPECT_EQ(pane.GetSelectedPriorIndex(), 0);
  EXPECT_FALSE(bar.First->ButtonEnabled());
  EXPECT_FALSE(bar.Prev->ButtonEnabled());
  EXPECT_TRUE(bar.Next->ButtonEnabled());
  EXPECT_TRUE(bar.Last->ButtonEnabled());
  EXPECT_EQ(p.opened.size(), 3u);
}

// With SHOWROOT "no" the root is hidden but still first in the node list: the first entry
// keeps index 0, and stepping never stops on the root.
TEST(HistoryPane, AHiddenRootStillCountsAsTheFirstNode) {
  Panes p;
  TQLPriorToc pane(nullptr, false, p.Context());
  TLayoutTreeSettings settings;
  settings.ShowRoot = false;
  pane.ApplyLayoutSettings(settings);
  pane.SetTitle("Handbuch");
  TStringList prior;
  prior.AddObject("mainbook/mainbook/anhang.xml", p.publication.Site("anhang.xml"));
  prior.AddObject("mainbook/mainbook/kap2.xml", p.publication.Site("kap2.xml"));
  ASSERT_EQ(pane.LoadPriorList(prior), 2);
  ASSERT_NE(pane.Tree()->FRoot, nullptr);
  EXPECT_FALSE(pane.Tree()->FRoot->FVisible);
  EXPECT_EQ(pane.Tree()->FFlatList.front(), pane.Tree()->FRoot);
  pane.GoFirst();
  EXPECT_EQ(pane.GetSelectedIndex(), 0);
  EXPECT_EQ(p.opened, (std::vector<std::string>{"mainbook/mainbook/anhang.xml;"}));
  pane.GoPrev();
  EXPECT_EQ(pane.GetSelectedIndex(), -1) << "back onto the root";
  EXPECT_EQ(p.opened.size(), 1u) << "the root opens nothing";
}

// A click on an entry opens it; a click on the root opens nothing; every rebuild starts
// without a selection, so the bars are off until the reader picks again.
TEST(HistoryPane, AClickOpensItsEntryAndARebuildForgetsTheSelection) {
  Panes p;
  TQLPriorToc pane(nullptr, false, p.Context());
  TQLPriorTocButtons bar(nullptr);
  pane.SetButtonBars(std::vector<TQLPriorTocButtons*>{&bar});
  pane.SetTitle("Handbuch");
  TStringList prior;
  prior.AddObject("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  prior.AddObject("mainbook/mainbook/kap2.xml", p.publication.Site("kap2.xml"));
  prior.AddObject("mainbook/mainbook/anhang.xml", p.publication.Site("anhang.xml"));
  ASSERT_EQ(pane.LoadPriorList(prior), 3);
  TQLTreeView& tree = *pane.Tree();

  tree.SetSelected(tree.FFlatList[2]);
  pane.SelectEntry(&tree, tree.FSelected);
  EXPECT_EQ(p.opened, (std::vector<std::string>{"mainbook/mainbook/kap2.xml;"}));
  struct State {
    bool first, prev, next, last;
  };
  const auto buttons = [&] {
    return State{bar.First->ButtonEnabled(), bar.Prev->ButtonEnabled(), bar.Next->ButtonEnabled(),
                 bar.Last->ButtonEnabled()};
  };
  const auto same = [](State a, State b) {
    return a.first == b.first && a.prev == b.prev && a.next == b.next && a.last == b.last;
  };
  EXPECT_TRUE(same(buttons(), {true, true, true, true})) << "a middle entry";

  tree.SetSelected(tree.FRoot);
  pane.SelectEntry(&tree, tree.FRoot);
  EXPECT_EQ(p.opened.size(), 1u);
  EXPECT_TRUE(same(buttons(), {false, false, true, true})) << "the root";

  prior.AddObject("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  ASSERT_EQ(pane.LoadPriorList(prior), 4);
  EXPECT_EQ(tree.FSelected, nullptr);
  EXPECT_EQ(pane.GetSelectedIndex(), -1);
  EXPECT_TRUE(same(buttons(), {false, false, false, false}));
  // Without a selection, Next steps onto the root, which opens nothing.
  pane.GoNext();
  EXPECT_EQ(tree.FSelected, tree.FRoot);
  EXPECT_EQ(p.opened.size(), 1u);
}

// In sight, a visit adds the row of its entry below the rows there, and like a rebuild
// leaves nothing selected: the bars are off until the reader picks again.
TEST(HistoryPane, InSightANewEntryAddsItsRowAndClearsTheSelection) {
  Panes p;
  QWidget window;
  auto* pane = new TQLPriorToc(&window, false, p.Context());
  auto* bar = new TQLPriorTocButtons(&window);
  pane->SetButtonBars(std::vector<TQLPriorTocButtons*>{bar});
  pane->SetTitle("Handbuch");
  window.show();
  TStringList prior;
  prior.AddObject("mainbook/mainbook/kap1.xml", p.publication.Site("kap1.xml"));
  prior.AddObject("mainbook/mainbook/kap2.xml", p.publication.Site("kap2.xml"));
  pane->LoadHistory(prior);
  TQLTreeView& tree = *pane->Tree();
  const std::vector<TQLTreeNode*> there = tree.FFlatList;
  tree.SetSelected(tree.FFlatList[2]);
  pane->SelectEntry(&tree, tree.FSelected);
  ASSERT_EQ(pane->GetSelectedPriorIndex(), 1);
  ASSERT_TRUE(bar->First->ButtonEnabled());

  prior.AddObject("mainbook/mainbook/anhang.xml", p.publication.Site("anhang.xml"));
  pane->PriorEntryAdded(prior);
  EXPECT_EQ(Panes::Flat(tree), (std::vector<std::string>{"Handbuch", " Kapitel 1", " Kapitel 2", " Anhang"}));
  EXPECT_EQ(std::vector<TQLTreeNode*>(tree.FFlatList.begin(), tree.FFlatList.begin() + 3), there)
      << "the rows there stay";
  EXPECT_EQ(tree.FSelected, nullptr);
  EXPECT_EQ(pane->GetSelectedPriorIndex(), -1);
  for (TQLButton* button : {bar->First, bar->Prev, bar->Next, bar->Last}) EXPECT_FALSE(button->ButtonEnabled());
  pane->GoLast();
  EXPECT_EQ(pane->GetSelectedPriorIndex(), 2);
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/anhang.xml;");
}

// What the reader sees of a history pane: the rows with their tops, each node's prior-list
// index, the extent, where the view stands and whether anything is selected.
struct PaneLook {
  std::vector<std::string> rows;
  std::vector<int32_t> entries;
  int32_t width = 0, height = 0, vertical = 0, vertOffset = 0, horzOffset = 0;
  bool selected = false;
  bool operator==(const PaneLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PaneLook& look) {
  for (const std::string& row : look.rows) out << "[" << row << "] ";
  for (int32_t entry : look.entries) out << entry << " ";
  return out << look.width << "x" << look.height << " at " << look.vertical << " (" << look.vertOffset << ", "
             << look.horzOffset << ")" << (look.selected ? " selected" : "");
}

PaneLook LookOf(TQLPriorToc& pane) {
  TQLTreeView& tree = *pane.Tree();
  PaneLook look;
  tree.WalkRowsFrom(-tree.FVertOffset, [&](TQLTreeNode* node, int32_t top) {
    look.rows.push_back(std::to_string(top + tree.FVertOffset) + std::string(node->FLevel, ' ') + node->FCaption);
    return true;
  });
  for (TQLTreeNode* node : tree.FFlatList) look.entries.push_back(node->FData ? pane.ItemOf(node)->Number : -2);
  look.width = tree.FContentWidth;
  look.height = tree.FContentHeight;
  look.vertical = tree.GetVertPosition();
  look.vertOffset = tree.FVertOffset;
  look.horzOffset = tree.FHorzOffset;
  look.selected = tree.FSelected != nullptr;
  return look;
}

// The reader scrolled as far down and right as the view goes.
void ScrollToTheEnd(TQLTreeView& tree) {
  if (tree.FVertBar) tree.FVertBar->SetPosition(tree.FVertBar->Max);
  if (tree.FStdVertBar) tree.FStdVertBar->SetPosition(tree.FStdVertBar->Max());
  if (tree.FHorzBar) tree.FHorzBar->SetPosition(tree.FHorzBar->Max);
  if (tree.FStdHorzBar) tree.FStdHorzBar->SetPosition(tree.FStdHorzBar->Max());
}

// Each visit in sight adds rows to a pane that a rebuild at every visit would show alike:
// the same rows and entries, the view back at its top, nothing selected. An ancestor with
// a page of its own shows once a run of its book's entries, as one reading of the whole
// list gives it. A new title or a root the reader closed takes a rebuild.
TEST(HistoryPane, InSightEachNewEntryShowsWhatARebuildShows) {
  Panes p(true);
  struct Entry {
    std::string text;
    int32_t site;
  };
  const auto page = [&](const std::string& document, const std::string& suffix = "") {
    return Entry{"mainbook/mainbook/" + document + suffix, p.publication.Site(document)};
  };
  const Entry kap1 = page("kap1.xml", ";screen"), kap2 = page("kap2.xml"), anhang = page("anhang.xml"),
              nachtrag = page("nachtrag.xml"), command{"CALL:func_search(x)", -1},
              unknown{"mainbook/mainbook/fehlt.xml", 99999};
  const auto bare = [&](const char* query, const char* document) {
    return Entry{std::string("suche.xml?") + query, p.publication.Site(document)};
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    bool showRoot = true;
    int retitleAt = -1;
    int collapseAt = -1;
  };
  const Case cases[] = {
      {"pages, a command, an unknown page, a place twice", {kap1, command, anhang, unknown, kap1, kap2}},
      {"a section before and after its chapter's page", {nachtrag, anhang, nachtrag, kap1, nachtrag, kap2}},
      {"entries without a book",
       {bare("x", "kap2.xml"), kap1, bare("y", "anhang.xml"), command, bare("z", "nachtrag.xml"), kap2}},
      {"nothing to show at first", {command, unknown, kap1, kap2, anhang, nachtrag}},
      {"a hidden root", {kap1, kap2, anhang, nachtrag, kap1}, false},
      {"a new title and a closed root", {kap1, kap2, anhang, kap1, nachtrag, kap2}, true, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(320, 100);
    // Short panes: the rows overflow and the view has somewhere to scroll to.
    const auto makePane = [&](int left) {
      auto* pane = new TQLPriorToc(&window, false, p.Context());
      pane->setGeometry(left, 0, 90, 60);
      TLayoutTreeSettings settings;
      settings.ShowRoot = c.showRoot;
      pane->ApplyLayoutSettings(settings);
      pane->SetTitle("Handbuch");
      return pane;
    };
    TQLPriorToc* appending = makePane(0);
    TQLPriorToc* rebuilt = makePane(100);
    window.show();
    TStringList prior;
    appending->LoadHistory(prior);
    std::vector<TQLTreeNode*> there;
    for (int step = 0; step < static_cast<int>(c.entries.size()); ++step) {
      const Entry& entry = c.entries[static_cast<size_t>(step)];
      SCOPED_TRACE(entry.text);
      for (TQLPriorToc* pane : {appending, rebuilt}) {
        ScrollToTheEnd(*pane->Tree());
        if (!pane->Tree()->FFlatList.empty()) pane->Tree()->SetSelected(pane->Tree()->FFlatList.back());
        if (step == c.retitleAt) pane->SetTitle("Neu &amp; mehr");
      }
      if (step == c.collapseAt) appending->Tree()->FRoot->Collapse();
      prior.AddObject(entry.text, entry.site);
      appending->PriorEntryAdded(prior);
      rebuilt->LoadHistory(prior);
      EXPECT_EQ(LookOf(*appending), LookOf(*rebuilt));
      const std::vector<TQLTreeNode*>& flat = appending->Tree()->FFlatList;
      if (step != c.retitleAt && step != c.collapseAt) {
        ASSERT_GE(flat.size(), there.size());
        EXPECT_TRUE(std::equal(there.begin(), there.end(), flat.begin())) << "rows added, none built again";
      }
      there = flat;
    }
    EXPECT_GT(rebuilt->Tree()->FContentHeight, 60) << "the rows overflow the pane";
  }
}

// The bar's buttons sit side by side from the left, First to Last, each with its hint; a
// click raises the event of its button.
TEST(HistoryPane, TheBarsButtonsSitInOrderAndRaiseTheirEvents) {
  // A language file that gives Next its own text; the others keep their defaults.
  TQLLanguage language("", false, "[Quillarium7Q7]\r\nQL-PriorToc_Next=Weiter\r\n", "QL");
  TQLPriorTocButtons bar(nullptr, &language);
  TQLBitmap strip;
  strip.Private().image = QImage(100, 20, QImage::Format_RGB888);
  for (auto set : {&TQLPriorTocButtons::SetFirstGlyph, &TQLPriorTocButtons::SetPrevGlyph,
                   &TQLPriorTocButtons::SetNextGlyph, &TQLPriorTocButtons::SetLastGlyph})
    (bar.*set)(&strip);
  const std::vector<TQLButton*> order{bar.First, bar.Prev, bar.Next, bar.Last};
  int32_t right = 0;
  for (TQLButton* button : order) {
    EXPECT_EQ(button->x(), right);
    right += button->width();
  }
  EXPECT_EQ(bar.width(), right + 2);
  EXPECT_EQ(bar.First->toolTip().toStdString(), "Erste Seite");
  EXPECT_EQ(bar.Prev->toolTip().toStdString(), "Vorherige Seite");
  EXPECT_EQ(bar.Next->toolTip().toStdString(), "Weiter");
  std::vector<std::string> raised;
  bar.OnFirst = [&](QObject* sender) { raised.push_back(sender == &bar ? "first" : "?"); };
  bar.OnLast = [&](QObject*) { raised.push_back("last"); };
  bar.ButtonClick(bar.Last);
  bar.ButtonClick(bar.First);
  bar.ButtonClick(bar.Prev);  // nothing assigned: nothing raised
  EXPECT_EQ(raised, (std::vector<std::string>{"last", "first"}));
}

TEST(HistoryPane, ABarGrowsToItsFirstPictureAndItsBorder) {
  TQLPriorTocButtons bar(nullptr);
  TQLBitmap first, last;
  first.Private().image = QImage(100, 20, QImage::Format_RGB888);
  last.Private().image = QImage(100, 24, QImage::Format_RGB888);
  bar.SetFirstGlyph(&first);
  EXPECT_EQ(bar.height(), 22);
  bar.SetLastGlyph(&last);
  EXPECT_EQ(bar.height(), 24);
}

TEST(MarksPane, ShowsEachListInContentsOrderWithItsCount) {
  Panes p;
  p.books.AddBookmark("mainbook/mainbook/anhang.xml");
  p.books.AddBookmark("mainbook/mainbook/kap2.xml");
  p.books.AddPrintmark("mainbook/mainbook/kap1.xml");
  TQLMarkToc pane(nullptr, false, p.Context());
  QLabel bookmarks, printmarks, basket;
  bookmarks.setObjectName("BOOKMARKCOUNTLABEL");
  bookmarks.setText("Lesezeichen (0)");
  printmarks.setObjectName("PRINTMARKCOUNTLABEL");
  printmarks.setText("0");
  basket.setObjectName("BASKETCOUNTLABELPrint");
  pane.SetCountLabels({&bookmarks, &printmarks, &basket});
  pane.Kind = "bookmark";
  pane.SetTitle("Handbuch");
  EXPECT_EQ(Panes::Flat(*pane.Tree()),
            (std::vector<std::string>{"Handbuch", " Teil A", "  Kapitel 2", " Anhang"}));
  EXPECT_EQ(bookmarks.text(), "Lesezeichen (2)");
  EXPECT_EQ(printmarks.text(), "1");
  EXPECT_EQ(basket.text(), "0");  // a missing basket counts 0

  pane.Kind = "printmark";
  EXPECT_EQ(pane.BuildMarkTree(), 1);
  EXPECT_EQ(Panes::Flat(*pane.Tree()), (std::vector<std::string>{"Handbuch", " Teil A", "  Kapitel 1"}));
  // A basket that does not exist shows nothing.
  pane.Kind = "basket";
  pane.BasketName = "Print";
  EXPECT_EQ(pane.BuildMarkTree(), 0);
  EXPECT_EQ(pane.Tree()->FRoot, nullptr);
  p.books.AddToBasket("Print", "mainbook/mainbook/kap1.xml");
  EXPECT_EQ(pane.BuildMarkTree(), 1);
  EXPECT_EQ(basket.text(), "1");
}

TEST(MarksPane, NotesCarryTheirShortenedTextsAndTheSelectorChoosesTheList) {
  Panes p;
  p.options["NOTETEXTINMARKTOCICON"] = "note.gif";
  TNoteParts parts;
  parts.Lines = {"Erste Zeile", "zweite"};
  parts.Owner = "Anna";
  std::string rest, owner;
  SplitNoteOwner(FormatNoteString(parts), rest, owner);
  p.books.SetNote("mainbook/mainbook/kap1.xml", rest, owner);
  p.books.AddBookmark("mainbook/mainbook/anhang.xml");
  TQLMarkToc pane(nullptr, false, p.Context());
  pane.Values = "note,printmark";
  QComboBox selector;
  pane.SetKindSelector(&selector);
  ASSERT_EQ(selector.count(), 2);
  EXPECT_EQ(selector.itemText(0), "Notizen");
  EXPECT_EQ(selector.itemText(1), "Druckmarken");
  EXPECT_EQ(pane.BookmarkEntry, -1);
  pane.SetTitle("Handbuch");
  // The note as stored: its lines joined by the comma, the owner part kept in the text.
  EXPECT_EQ(Panes::Flat(*pane.Tree()),
            (std::vector<std::string>{"Handbuch", " Teil A", "  Kapitel 1",
                                      "   \"Erste Zeile\",zweite\xFE" "Anna"}));
  selector.setCurrentIndex(1);
  EXPECT_EQ(pane.Tree()->FRoot, nullptr);
}

// A place the book highlights is written in the pane's mark colour, and so is the text of
// its note below it, whose entry carries the place's highlight; a hit target is no highlight.
TEST(MarksPane, AHighlightedPlaceAndItsNoteTextAreWrittenInTheMarkColour) {
  Panes p(false, true);
  p.options["NOTETEXTINMARKTOCICON"] = "note.gif";
  p.books.SetNote("mainbook/mainbook/kap1.xml", "Eins", "");
  p.books.SetNote("mainbook/mainbook/kap2.xml", "Zwei", "");
  QWidget window;
  window.resize(300, 200);
  auto* pane = new TQLMarkToc(&window, false, p.Context());
  pane->setGeometry(0, 0, 300, 200);
  pane->Kind = "note";
  pane->SetMarkColor(0x0000FF);  // red
  pane->SetMarkBgColor(0xFF0000);
  pane->SetTitle("Handbuch");
  pane->BuildMarkTree();
  window.show();
  QApplication::processEvents();
  TQLTreeView& tree = *pane->Tree();
  std::map<std::string, TQLTreeNode*> nodes;
  for (TQLTreeNode* node : tree.FFlatList) nodes[node->FCaption] = node;
  ASSERT_TRUE(nodes.count("Kapitel 1") && nodes.count("Kapitel 2") && nodes.count("Eins") && nodes.count("Zwei"));
  EXPECT_TRUE(nodes["Kapitel 1"]->FHighlight);
  EXPECT_TRUE(nodes["Eins"]->FHighlight);
  EXPECT_FALSE(nodes["Kapitel 2"]->FHighlight);
  EXPECT_FALSE(nodes["Zwei"]->FHighlight);
  ASSERT_NE(TQLMarkToc::ItemOf(nodes["Eins"]), nullptr);
  EXPECT_EQ(TQLMarkToc::ItemOf(nodes["Eins"])->Highlight, 1);
  EXPECT_EQ(TQLMarkToc::ItemOf(nodes["Zwei"])->Highlight, 0);

  // Red pixels in each row, with nothing selected.
  tree.SetSelected(nullptr);
  tree.UpdateView();
  const QImage image = tree.PaintBox()->grab().toImage();
  image.save(quilltest::ScreenshotDir() + "/markspane-highlight.png");
  std::map<std::string, int> red;
  tree.WalkRows([&](TQLTreeNode* node, int32_t top) {
    for (int y = top; y < top + node->FRowHeight && y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        red[node->FCaption] += qRed(pixel) > 160 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
      }
    return true;
  });
  EXPECT_GT(red["Kapitel 1"], 10);
  EXPECT_GT(red["Eins"], 5);
  EXPECT_EQ(red["Kapitel 2"], 0);
  EXPECT_EQ(red["Zwei"], 0);
}

TEST(MarksPane, DeletingSelectsTheEntryThatTookItsPlace) {
  Panes p;
  for (const char* name : {"kap1.xml", "kap2.xml", "anhang.xml"}) p.books.AddBookmark(std::string("mainbook/mainbook/") + name);
  TQLMarkToc pane(nullptr, false, p.Context());
  TQLMarkTocButtons bar(nullptr);
  pane.SetButtonBars(std::vector<TQLMarkTocButtons*>{&bar});
  pane.Kind = "bookmark";
  pane.SetTitle("Handbuch");
  // Without a selection First and Last are on.
  EXPECT_TRUE(bar.First->ButtonEnabled());
  EXPECT_FALSE(bar.Next->ButtonEnabled());
  // First walks from the root without a page to the first place.
  pane.GoFirst();
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/kap1.xml;");
  pane.GoNext();
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/kap2.xml;");
  pane.DeleteSelectedMark();
  EXPECT_EQ(p.books.Bookmarks().Count(), 2);
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/anhang.xml;");
  pane.DeleteSelectedMark();
  // The last one gone: the first place of the rebuilt tree opens.
  EXPECT_EQ(p.opened.back(), "mainbook/mainbook/kap1.xml;");
  EXPECT_EQ(p.books.Bookmarks().Count(), 1);
}

// The pane's "Löschen" is kept at once: after a kill (no save at the exit) and a restart
// the deleted print mark and bookmark stay deleted.
TEST(MarksPane, DeletedEntriesStayDeletedAfterAKill) {
  Panes p;
  p.books.LoadUserData();
  for (const char* name : {"kap1.xml", "kap2.xml"}) {
    p.books.AddBookmark(std::string("mainbook/mainbook/") + name);
    p.books.AddPrintmark(std::string("mainbook/mainbook/") + name);
  }
  ASSERT_TRUE(p.books.SaveUserData());
  TQLMarkToc pane(nullptr, false, p.Context());
  QComboBox selector;
  pane.SetKindSelector(&selector);
  pane.SetTitle("Handbuch");
  for (int kind : {pane.PrintmarkEntry, pane.BookmarkEntry}) {
    selector.setCurrentIndex(kind);
    pane.GoFirst();
    pane.DeleteSelectedMark();
  }
  EXPECT_EQ(p.books.Printmarks().Count(), 1);
  EXPECT_EQ(p.books.Bookmarks().Count(), 1);

  TBookSet restarted(p.publication.root);
  restarted.LoadUserData();
  EXPECT_EQ(restarted.Printmarks().Count(), 1);
  EXPECT_EQ(restarted.Bookmarks().Count(), 1);
  EXPECT_EQ(restarted.Bookmarks()[0], "mainbook/mainbook/kap2.xml");
}

// A page is one place for its marks however it was reached: by the layout's buttons
// ("mainbook/kap1.xml", the form older starts stored) or by the contents and links
// ("mainbook/mainbook/kap1.xml"). A stored entry of either form is found, not doubled,
// and the pane's "Löschen" deletes it.
TEST(MarksPane, AMarkOfAPageIsOneHoweverThePageWasReached) {
  Panes p;
  {
    TBookSet older(p.publication.root);  // no book open: the lists keep what they are given
    older.LoadUserData();
    older.AddBookmark("mainbook/kap1.xml");
    older.AddPrintmark("mainbook/kap1.xml");
    older.AddToBasket("Mappe", "mainbook/kap1.xml");
    older.SetNote("mainbook/kap1.xml", "alt");
    ASSERT_TRUE(older.SaveUserData());
  }
  p.books.LoadUserData();
  EXPECT_EQ(p.books.Bookmarks()[0], "mainbook/kap1.xml");
  EXPECT_FALSE(p.books.AddBookmark("mainbook/mainbook/kap1.xml")) << "no second entry";
  EXPECT_TRUE(p.books.AddBookmark("mainbook/kap2.xml"));
  EXPECT_EQ(p.books.Bookmarks()[1], "mainbook/mainbook/kap2.xml") << "kept under the book's key";
  EXPECT_FALSE(p.books.AddBookmark(" mainbook/mainbook/kap2.xml"));
  std::string found;
  p.books.FindBookmark("mainbook/mainbook/kap1.xml", found);
  EXPECT_EQ(found, "mainbook/kap1.xml");
  EXPECT_TRUE(p.books.IsInBasket("Mappe", "mainbook/mainbook/kap1.xml"));

  struct Case {
    const char* kind;
    std::function<int()> count;
  } cases[] = {
      {"bookmark", [&] { return p.books.Bookmarks().Count(); }},
      {"printmark", [&] { return p.books.Printmarks().Count(); }},
      {"basket", [&] { return p.books.GetBasket("Mappe")->Count(); }},
      {"note", [&] { return static_cast<int>(p.books.Notes().size()); }},
  };
  for (const Case& c : cases) {
    TQLMarkToc pane(nullptr, false, p.Context());
    pane.Kind = c.kind;
    pane.BasketName = c.kind == std::string("basket") ? "Mappe" : "";
    pane.SetTitle("Handbuch");
    const int before = c.count();
    pane.GoFirst();
    ASSERT_NE(pane.Tree()->FSelected, nullptr) << c.kind;
    ASSERT_EQ(TQLMarkToc::ItemOf(pane.Tree()->FSelected)->LinkTarget, "kap1.xml") << c.kind;
    pane.DeleteSelectedMark();
    EXPECT_EQ(c.count(), before - 1) << c.kind;
  }
  EXPECT_EQ(p.books.Bookmarks().Count(), 1);
  EXPECT_EQ(p.books.Bookmarks()[0], "mainbook/mainbook/kap2.xml");
}

TEST(MarksPane, CountTextsNoteCaptionsAndPlaces) {
  const std::pair<const char*, const char*> counts[] = {
      {"Lesezeichen (12)", "Lesezeichen (13)"}, {"0", "13"}, {"Notizen (3) gesamt", "Notizen (13) gesamt"},
      {"offen (", "offen (13offen ("}};
  for (const auto& [old, expected] : counts) EXPECT_EQ(ReplaceCountText(old, "13"), expected) << old;
  EXPECT_EQ(ShortenNoteText("a\r\nb"), "a b");
  EXPECT_EQ(ShortenNoteText("a    b"), "a  b");  // one pass
  EXPECT_EQ(ShortenNoteText(std::string(150, 'x')), std::string(100, 'x') + "...");
  EXPECT_TRUE(SameMarkLocation("book/a.xml#x", "BOOK/A.XML?q"));
  EXPECT_FALSE(SameMarkLocation("book/a.xml", "book/b.xml"));
}

// The font zoom reaches the pane as well as its tree: a title set afterwards keeps the
// zoomed font (the history and the marks panes share the step).
TEST(MarksPane, TheZoomedFontOutlastsANewTitle) {
  Panes p;
  TQLPriorToc history(nullptr, false, p.Context());
  TQLMarkToc marks(nullptr, false, p.Context());
  TCanvasFont font;
  font.Name = "Liberation Serif";
  font.Size = 17;
  for (TItemTreePane* pane : std::initializer_list<TItemTreePane*>{&history, &marks}) {
    pane->setFont(QFont("Liberation Sans", 9));
    pane->SetFont(&font);
    EXPECT_EQ(pane->font().pointSize(), 17);
    pane->SetTitle("Handbuch");
    EXPECT_EQ(pane->Tree()->FFont.Size, 17);
  }
}

}  // namespace
