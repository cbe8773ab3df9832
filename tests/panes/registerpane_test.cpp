// The register pane on a publication with a register written by our writer: the register as
// a virtual list (multi-tree) and as nodes (single tree), the incremental search and its
// options, the places an entry hands on, their hits, and the index-hits pane they fill.
#include "panes/registerpane.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "core/globals.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/wordwrap.h"
#include "panes/contentspane.h"
#include "panes/historypane.h"
#include "panes/indexhitspane.h"
#include "panes/registerlines.h"
#include "platform/files.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "publisher/contents.h"
#include "publisher/indexconfig.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "shell/mainwindow.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/stdcontrols.h"
#include "ui/controlbase.h"
#include "core/logging.h"
#include "support/log_capture.h"

namespace {

using namespace publisher;
using V = std::vector<std::string>;

struct Selected {
  std::string book, location;
  int32_t count = 0;
};

// Documents kap1..kap3 under one heading; the register "reg" (and "orte" for the filter).
struct Publication {
  std::string root;
  TBookModel main;
  std::map<std::string, int32_t> site;

  // strayFile: the register also names a file of a book that is not open.
  // nested: the register stands below a heading ("Gruppe", a register without a name).
  explicit Publication(const std::vector<TRegisterEntryModel>& entries, bool secondRegister = false,
                       bool strayFile = false, bool nested = false) {
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    for (const char* name : {"kap1.xml", "kap2.xml", "kap3.xml"}) {
      TDocumentModel doc;
      doc.name = name;
      doc.content = QLXFromSource(std::string("<FILE><P>") + name + "</P></FILE>", vocDocument);
      main.documents.push_back(doc);
    }
    main.contents = {ContentsEntry("Teil", "", {ContentsEntry("Kapitel 1", "kap1.xml"),
                                                ContentsEntry("Kapitel 2", "kap2.xml"),
                                                ContentsEntry("Kapitel 3", "kap3.xml")})};
    site = BuildContainer(main).siteIdsByName;
    // Entries name documents by index 1..3; the writer wants site ids.
    std::vector<TRegisterEntryModel> resolved = entries;
    for (TRegisterEntryModel& entry : resolved)
      for (int32_t& id : entry.siteIds) id = site.at("kap" + std::to_string(id) + ".xml");
    main.searchIndexes = {RegisterIndex("reg", resolved)};
    std::vector<TConfiguredIndex> indexes{{"1", "reg", "Register", {{"mainbook", "reg", "1", "0"}}}};
    if (strayFile) indexes[0].files.push_back({"andere", "reg", "1", "0"});
    if (secondRegister) {
      main.searchIndexes.push_back(RegisterIndex("orte", {{"", "Berlin", "", {site.at("kap3.xml")}}}));
      indexes.push_back({"2", "orte", "Orte", {{"mainbook", "orte", "1", "0"}}});
    }
    if (nested) {
      indexes[0].caption = "\\Register";
      indexes.insert(indexes.begin(), TConfiguredIndex{"0", "", "Gruppe", {}});
    }
    TPublicationModel model;
    model.books = {main};
    model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" + FormatIndexConfig(indexes);
    root = quilltest::SubFolder("pub");
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
};

const std::vector<TRegisterEntryModel> kEntries = {
    {"apfel", "Apfel", "", {1}},
    {"apfel", "Apfel", "a2", {2}},
    {"baum blatt", "Baum\xFE" "Blatt", "", {1}},
    {"baum wurzel", "Baum\xFE" "Wurzel", "", {3}},
    {"birne", "Birne", "", {1, 2}},
    {"ueber", "\xDC" "ber", "", {3}},
    {"zucker", "Zucker", "", {2}},
};

struct Register {
  explicit Register(bool multiTree, const std::vector<TRegisterEntryModel>& entries = kEntries,
                    bool secondRegister = false, bool strayFile = false, bool nested = false)
      : publication(entries, secondRegister, strayFile, nested) {
    InitCharWrapTable();
    GlobalTools = &tools;
    books = std::make_unique<TBookSet>(publication.root);
    books->AddBook(publication.root + "mainbook\\mainbook", "mainbook/mainbook");
    window.resize(300, 400);
    edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 300, 22);
    TRegisterContext context;
    context.Books = books.get();
    context.Option = [this](const std::string& name) { return options.count(name) ? options[name] : ""; };
    context.ShowMessage = [this](const std::string& text) { messages.push_back(text); };
    pane = new TQLIndex(&window, false, context);
    pane->setGeometry(0, 24, 300, 376);
    pane->FMultiTree = multiTree;
    pane->OnSelect = [this](QObject* sender, const std::string& book, const TQLDBItem* item,
                            const std::string& location) {
      EXPECT_EQ(sender, pane);
      selected.push_back({book, location, item ? item->Number : 0});
    };
    window.show();
  }
  ~Register() { GlobalTools = nullptr; }

  void Load() {
    pane->LoadRegisters("Titel");
    pane->SetSearchEdit(edit);
  }
  TQLTreeView& Tree() const { return *pane->Tree(0); }
  V Rows() const {
    V rows;
    for (int i = 0; i < Tree().GetItemCount(); ++i) {
      std::string key, text;
      Tree().FOnGetText(&Tree(), i, key, text);
      rows.push_back(text);
    }
    return rows;
  }
  std::string Row() const {
    const int32_t at = Tree().FItemIndex;
    return at < 0 ? "(none)" : Rows()[static_cast<size_t>(at)];
  }
  V Flat() const {
    V captions;
    for (TQLTreeNode* node : Tree().FFlatList) captions.push_back(node->FCaption);
    return captions;
  }
  std::string Line(const std::string& caption) const {
    for (const TIndexLine& line : BuildSearchIndex(publication.main.searchIndexes[0]).lines) {
      const std::string text = FormatIndexLine(line);
      if (SplitRegisterLine(text).caption == caption) return text;
    }
    return {};
  }
  std::string Prefix() const { return "mainbook/mainbook\\QLB_mainbook_reg.idx"; }

  Publication publication;
  TTools tools;
  std::unique_ptr<TBookSet> books;
  std::map<std::string, std::string> options;
  std::vector<std::string> messages;
  std::vector<Selected> selected;
  QWidget window;
  QLineEdit* edit = nullptr;
  TQLIndex* pane = nullptr;
};

TEST(RegisterPane, MultiTreeShowsTheRegisterAsAVirtualListWithLevelsAndMergedPlaces) {
  Register r(true);
  r.Load();
  ASSERT_EQ(r.pane->Registers().size(), 1u);
  EXPECT_EQ(plat::FromQString(r.pane->Registers()[0].Caption->text()), " Register");
  EXPECT_FALSE(r.pane->Registers()[0].Open);
  r.pane->ToggleRegister(0);
  EXPECT_TRUE(r.Tree().FListMode);
  // Apfel twice in a row is one line; Baum gets its header line.
  EXPECT_EQ(r.Rows(), (V{"Apfel", "Baum", "Baum\xFE" "Blatt", "Baum\xFE" "Wurzel", "Birne", "\xDC" "ber", "Zucker"}));
  EXPECT_TRUE(r.Tree().FGroupIcons);
  EXPECT_EQ(r.pane->GetEntryCount(), 7);

  // Typing searches; the edit's text is looked up in lower case.
  r.edit->setText("BI");
  EXPECT_EQ(r.Row(), "Birne");
  EXPECT_TRUE(r.pane->SearchRegister("zu"));
  EXPECT_EQ(r.Row(), "Zucker");
  // No match keeps the selection.
  EXPECT_FALSE(r.pane->SearchRegister("xy"));
  EXPECT_EQ(r.Row(), "Zucker");

  // Choosing Apfel hands on both places, TAB-joined, with the anchor of the second.
  r.Tree().FItemIndex = 0;
  r.pane->SelectEntry(&r.Tree(), nullptr);
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0].book, "");
  const std::string first = r.Line("Apfel");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(r.selected[0].location.substr(0, r.Prefix().size() + 17), r.Prefix() + "$" + first.substr(0, 16));
  EXPECT_NE(r.selected[0].location.find("\t" + r.Prefix() + "$"), std::string::npos);
  EXPECT_TRUE(r.selected[0].location.ends_with("#a2"));

  // Stepping keeps to the list.
  r.pane->GoNext();
  EXPECT_EQ(r.Row(), "Baum");
  r.pane->GoLast();
  EXPECT_EQ(r.Row(), "Zucker");
  r.pane->GoFirst();
  EXPECT_EQ(r.Row(), "Apfel");

  r.pane->SearchRegister("bi");
  QApplication::processEvents();
  r.window.grab().save(quilltest::ScreenshotDir() + "/registerpane_multitree.png");
}

// In multi-tree mode each register's tree writes with the pane's font and font colour.
TEST(RegisterPane, MultiTreeTreesTakeThePanesFontAndColours) {
  Register r(true, kEntries, true);
  r.pane->setFont(QFont("Liberation Serif", 12));
  QPalette colours = r.pane->palette();
  colours.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x30));
  r.pane->setPalette(colours);
  r.Load();
  ASSERT_EQ(r.pane->Registers().size(), 2u);
  for (const auto& reg : r.pane->Registers()) {
    EXPECT_EQ(reg.Tree->FFont.Name, "Liberation Serif");
    EXPECT_EQ(reg.Tree->FFont.Size, 12);
    EXPECT_EQ(reg.Tree->FFont.Color, 0x302010u);
    EXPECT_EQ(reg.Tree->FTextColor, 0x302010u);
  }
}

// The tree-pane setters hand their values to the pane's trees: the contents and history
// panes to their one tree, the register pane in multi-tree mode to each register tree,
// those there at the call and those its registers make later. Each setter is called twice
// with different values, so a value that only reaches the trees at their making shows.
TEST(RegisterPane, TheTreePaneSettersReachEveryTreeOfThePane) {
  auto picture = [](int width) {
    auto bitmap = std::make_unique<TQLBitmap>();
    bitmap->Private().image = QImage(width, 5, QImage::Format_RGB888);
    bitmap->Private().image.fill(Qt::darkCyan);
    return bitmap;
  };
  // Widths 7, then 9: a tree's copy of the picture tells which call reached it.
  const std::array<std::unique_ptr<TQLBitmap>, 2> pictures{picture(7), picture(9)};
  using TPictureSetter = void (TTreePaneSetters::*)(const TQLBitmap*);
  using TTreePicture = std::unique_ptr<TQLBitmap> TQLTreeView::*;
  struct PictureCase {
    const char* name;
    TPictureSetter set;
    TTreePicture field;
  } const pictureCases[] = {
      {"SetVsbTop", &TTreePaneSetters::SetVsbTop, &TQLTreeView::FVSBTop},
      {"SetVsbBottom", &TTreePaneSetters::SetVsbBottom, &TQLTreeView::FVSBBottom},
      {"SetVsbBack", &TTreePaneSetters::SetVsbBack, &TQLTreeView::FVSBBack},
      {"SetVsbTrack", &TTreePaneSetters::SetVsbTrack, &TQLTreeView::FVSBTrack},
      {"SetHsbTop", &TTreePaneSetters::SetHsbTop, &TQLTreeView::FHSBTop},
      {"SetHsbBottom", &TTreePaneSetters::SetHsbBottom, &TQLTreeView::FHSBBottom},
      {"SetHsbBack", &TTreePaneSetters::SetHsbBack, &TQLTreeView::FHSBBack},
      {"SetHsbTrack", &TTreePaneSetters::SetHsbTrack, &TQLTreeView::FHSBTrack},
  };
  // Each pair of values differs from the tree's own default in its first.
  struct ValueCase {
    const char* name;
    std::function<void(TTreePaneSetters& pane, int call)> set;
    std::function<int64_t(const TQLTreeView& tree)> read;
    std::array<int64_t, 2> values;
  } const valueCases[] = {
      {"SetShowLines", [](TTreePaneSetters& p, int c) { p.SetShowLines(c == 1); },
       [](const TQLTreeView& t) -> int64_t { return t.FShowButtons; }, {0, 1}},
      {"SetLineColor", [](TTreePaneSetters& p, int c) { p.SetLineColor(c ? 0x0000AA : 0x123456); },
       [](const TQLTreeView& t) -> int64_t { return t.FLineColor; }, {0x123456, 0x0000AA}},
      {"SetMarkColor", [](TTreePaneSetters& p, int c) { p.SetMarkColor(c ? 0x0000AA : 0x123456); },
       [](const TQLTreeView& t) -> int64_t { return t.FSelTextColor; }, {0x123456, 0x0000AA}},
      {"SetMarkBgColor", [](TTreePaneSetters& p, int c) { p.SetMarkBgColor(c ? 0x0000AA : 0x123456); },
       [](const TQLTreeView& t) -> int64_t { return t.FSelBackColor; }, {0x123456, 0x0000AA}},
      {"SetMarkUnderline", [](TTreePaneSetters& p, int c) { p.SetMarkUnderline(c == 0); },
       [](const TQLTreeView& t) -> int64_t { return t.FSelUnderline; }, {1, 0}},
      {"SetTooltipBgColor", [](TTreePaneSetters& p, int c) { p.SetTooltipBgColor(c ? 0x0000AA : 0x123456); },
       [](const TQLTreeView& t) -> int64_t { return t.FHintBackColor; }, {0x123456, 0x0000AA}},
      {"SetTooltipFgColor", [](TTreePaneSetters& p, int c) { p.SetTooltipFgColor(c ? 0x0000AA : 0x123456); },
       [](const TQLTreeView& t) -> int64_t { return t.FHintTextColor; }, {0x123456, 0x0000AA}},
      {"SetTooltipBorder", [](TTreePaneSetters& p, int c) { p.SetTooltipBorder(c ? 2 : 4); },
       [](const TQLTreeView& t) -> int64_t { return t.FHintBorderWidth; }, {4, 2}},
  };
  auto setAll = [&](TTreePaneSetters& pane, int call) {
    for (const PictureCase& c : pictureCases) (pane.*c.set)(pictures[static_cast<size_t>(call)].get());
    for (const ValueCase& c : valueCases) c.set(pane, call);
  };
  auto expectAll = [&](const TQLTreeView& tree, int call, const std::string& where) {
    for (const PictureCase& c : pictureCases) {
      const std::unique_ptr<TQLBitmap>& held = tree.*c.field;
      ASSERT_NE(held, nullptr) << where << " " << c.name;
      EXPECT_EQ(held->Width(), call ? 9 : 7) << where << " " << c.name;
    }
    for (const ValueCase& c : valueCases)
      EXPECT_EQ(c.read(tree), c.values[static_cast<size_t>(call)]) << where << " " << c.name << " call " << call;
  };

  // Two registers: the second tree is made by the loading, after the first calls.
  Register r(true, kEntries, true);
  ASSERT_EQ(r.pane->Registers().size(), 1u);
  TContentsContext contentsContext;
  contentsContext.Books = r.books.get();
  auto* contents = new TQLInhalt(&r.window, false, contentsContext);
  TItemPaneContext historyContext;
  historyContext.Books = r.books.get();
  auto* history = new TQLPriorToc(&r.window, false, historyContext);
  const std::pair<const char*, TTreePaneSetters*> panes[] = {
      {"register", r.pane}, {"contents", contents}, {"history", history}};

  for (const auto& [name, pane] : panes) setAll(*pane, 0);
  r.Load();
  ASSERT_EQ(r.pane->Registers().size(), 2u);
  for (int call = 0; call < 2; ++call) {
    if (call == 1)
      for (const auto& [name, pane] : panes) setAll(*pane, 1);
    for (size_t i = 0; i < r.pane->Registers().size(); ++i)
      expectAll(*r.pane->Tree(i), call, "register tree " + std::to_string(i));
    expectAll(*contents->Tree(), call, "contents");
    expectAll(*history->Tree(), call, "history");
    EXPECT_EQ(contents->ShowLines, call == 1);
  }
  // The register trees made anew after the second calls take the second values.
  QPointer<TQLTreeView> before = r.pane->Tree(1);
  r.pane->LoadRegisters("Titel");
  ASSERT_EQ(r.pane->Registers().size(), 2u);
  ASSERT_TRUE(before.isNull());
  expectAll(*r.pane->Tree(1), 1, "register tree made again");
}

TEST(RegisterPane, ThePlacesOfAnEntryBecomeHitsThatFillTheIndexHitsPane) {
  Register r(true);
  r.Load();
  r.pane->ToggleRegister(0);
  r.pane->SearchRegister("birne");
  r.pane->SelectEntry(&r.Tree(), nullptr);
  ASSERT_EQ(r.selected.size(), 1u);
  EXPECT_EQ(r.selected[0].count, 2);
  std::unique_ptr<TStringList> hits = RegisterLocationHits(*r.books, r.selected[0].location);
  const std::string kap1 = std::to_string(r.publication.site.at("kap1.xml"));
  const std::string kap2 = std::to_string(r.publication.site.at("kap2.xml"));
  EXPECT_EQ(hits->Text(), "mainbook/mainbook/" + kap1 + "\r\nmainbook/mainbook/" + kap2 + "\r\n");

  // Apfel: one place with a posting list of one, one single place with an anchor.
  r.selected.clear();
  r.Tree().FItemIndex = 0;
  r.pane->SelectEntry(&r.Tree(), nullptr);
  hits = RegisterLocationHits(*r.books, r.selected[0].location);
  EXPECT_EQ(hits->Text(), "mainbook/mainbook/" + kap1 + "\r\nmainbook/mainbook/" + kap2 + "#a2\r\n");
  // Junk reads nothing.
  EXPECT_EQ(RegisterLocationHits(*r.books, "nothing\tx$123")->Count(), 0);
  EXPECT_EQ(RegisterLocationHits(*r.books, r.Prefix() + "$FFFFFFFFFFFFFFFF\t" + r.Prefix() + "$zzzzzzzz00000001")->Count(), 0);

  // The index-hits pane shows the places under the title and opens the first at once.
  QWidget window;
  window.resize(300, 300);
  TIndexTocContext context;
  context.Books = r.books.get();
  auto* places = new TQLIndexToc(&window, false, context);
  places->setGeometry(0, 0, 300, 300);
  auto* bar = new TQLIndexTocButtons(&window);
  places->SetButtonBars({bar});
  places->SetTitle("Titel");
  places->Target = "rechts";
  std::vector<std::string> opened;
  places->OnSelect = [&](QObject*, const std::string& book, const std::string& target, const TQLDBItem*,
                         const std::string& link) { opened.push_back(book + "|" + target + "|" + link); };
  window.show();
  EXPECT_EQ(places->FillIndexHits(*hits), 2);
  V flat;
  for (TQLTreeNode* node : places->Tree()->FFlatList) flat.push_back(node->FCaption);
  EXPECT_EQ(flat, (V{"Titel", "Teil", "Kapitel 1", "Kapitel 2"}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "mainbook/mainbook|rechts|kap1.xml");
  places->GoNext(nullptr);
  EXPECT_EQ(opened.back(), "mainbook/mainbook|rechts|kap2.xml#a2");
  EXPECT_FALSE(bar->Next->ButtonEnabled());
  EXPECT_TRUE(bar->Prev->ButtonEnabled());
  // Up in the tree goes back a place.
  uint16_t up = 0x26;
  places->TreeKeyDown(up);
  EXPECT_EQ(opened.back(), "mainbook/mainbook|rechts|kap1.xml");
  QApplication::processEvents();
  window.grab().save(quilltest::ScreenshotDir() + "/indexhitspane.png");

  // An empty list leaves an empty tree with every button off.
  EXPECT_EQ(places->FillIndexHits(TStringList()), 0);
  EXPECT_TRUE(places->Tree()->FFlatList.empty());
  EXPECT_FALSE(bar->First->ButtonEnabled());
  EXPECT_FALSE(bar->Last->ButtonEnabled());
}

TEST(RegisterPane, SingleTreeLoadsALoneRegisterAtOnceAsNodes) {
  Register r(false);
  r.Load();
  EXPECT_FALSE(r.Tree().FListMode);
  EXPECT_EQ(r.Flat(), (V{"Titel", "Register", "Apfel", "Baum", "Blatt", "Wurzel", "Birne", "\xDC" "ber", "Zucker"}));
  // The root selected counts nothing.
  r.Tree().SetSelected(r.Tree().FRoot);
  EXPECT_EQ(r.pane->GetEntryCount(), 0);
  EXPECT_TRUE(r.pane->SearchRegister("wu"));
  EXPECT_EQ(r.Tree().FSelected->FCaption, "Wurzel");
  EXPECT_EQ(r.pane->GetEntryCount(), 5);
  EXPECT_FALSE(r.pane->SearchRegister("xy"));
  EXPECT_EQ(r.Tree().FSelected->FCaption, "Wurzel");
  // Apfel's node holds both places and their hits.
  TQLTreeNode* apple = r.Tree().FFlatList[2];
  const TQLDBItem* item = TQLIndex::ItemOf(apple);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Number, 2);
  EXPECT_EQ(std::count(item->LinkTarget.begin(), item->LinkTarget.end(), '\t'), 1);
  EXPECT_EQ(apple->FHint, "Sortierwort: apfel ( 2 Treffer )");
  // Choosing the Baum folder walks on to its first entry.
  r.pane->SelectEntry(&r.Tree(), r.Tree().FFlatList[3]);
  EXPECT_EQ(r.Tree().FSelected->FCaption, "Blatt");
  ASSERT_FALSE(r.selected.empty());
  EXPECT_EQ(r.selected.back().location, r.Prefix() + "$" + r.Line("Baum\xFE" "Blatt").substr(0, 16));
}

TEST(RegisterPane, TheFilterKeepsTheNamedRegistersAndASearchWithNoneOpenWarns) {
  Register r(true, kEntries, true);
  r.pane->FRegisterFilter = "ORTE, nichts";
  r.Load();
  ASSERT_EQ(r.pane->Registers().size(), 1u);
  EXPECT_EQ(plat::FromQString(r.pane->Registers()[0].Caption->text()), " Orte");

  Register both(true, kEntries, true);
  both.Load();
  ASSERT_EQ(both.pane->Registers().size(), 2u);
  EXPECT_FALSE(both.pane->SearchRegister("a"));
  ASSERT_EQ(both.messages.size(), 1u);
  EXPECT_TRUE(both.messages[0].starts_with("Bitte w\xE4hlen Sie"));
  // Opening one while the edit holds text repeats the search there.
  both.edit->setText("zu");
  both.pane->ToggleRegister(0);
  EXPECT_EQ(both.Row(), "Zucker");
  both.pane->ToggleRegister(1);
  EXPECT_FALSE(both.pane->Registers()[0].Open);
  EXPECT_TRUE(both.pane->Registers()[1].Open);
}

TEST(RegisterPane, UmlautFoldingReachesTheVirtualListButNotTheNodes) {
  for (bool multi : {true, false}) {
    Register r(multi);
    r.options["REGISTERNOUMLAUTE"] = "1";
    r.Load();
    if (multi) r.pane->ToggleRegister(0);
    EXPECT_EQ(r.pane->SearchRegister("\xFC" "b"), multi) << multi;
    EXPECT_EQ(r.pane->SearchRegister("ub"), multi) << multi;
  }
  Register plain(true);
  plain.Load();
  plain.pane->ToggleRegister(0);
  EXPECT_FALSE(plain.pane->SearchRegister("ub"));
  EXPECT_TRUE(plain.pane->SearchRegister("\xFC" "b"));
}

TEST(RegisterPane, SearchBehindSelectsTheNearestFollowingLine) {
  const std::vector<TRegisterEntryModel> entries = {
      {"", "Apfel", "", {1}}, {"", "Birne", "", {2}}, {"", "Dattel", "", {3}}};
  struct Case {
    std::string text;
    bool found;
    std::string row;
  } cases[] = {{"c", false, "Dattel"}, {"0", false, "Apfel"}, {"bir", true, "Birne"}, {"zz", false, "Dattel"}};
  for (const Case& c : cases) {
    Register r(true, entries);
    r.options["REGISTERSEARCHBEHIND"] = "1";
    r.Load();
    r.pane->ToggleRegister(0);
    EXPECT_EQ(r.pane->SearchRegister(c.text), c.found) << c.text;
    EXPECT_EQ(r.Row(), c.row) << c.text;
  }
}

TEST(RegisterPane, AFileOfABookThatIsNotOpenAddsNoPlaces) {
  // Without the check the main book's file would be read for it: every place twice.
  Register r(false, kEntries, false, true);
  r.Load();
  ASSERT_GE(r.Tree().FFlatList.size(), 3u);
  const TQLDBItem* apple = TQLIndex::ItemOf(r.Tree().FFlatList[2]);
  ASSERT_NE(apple, nullptr);
  EXPECT_EQ(apple->Number, 2);
  EXPECT_EQ(std::count(apple->LinkTarget.begin(), apple->LinkTarget.end(), '\t'), 1);
}

// The layout's VSCROLL and HSCROLL reach the register trees: each tree made from then on and,
// in multi-tree mode, the first one too; a single tree made before keeps its bars.
TEST(RegisterPane, TheScrollSwitchesReachTheRegisterTrees) {
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "multi-tree" : "single tree");
    Register r(multi, kEntries, true);
    r.pane->SetVScroll(false);
    r.pane->SetHScroll(false);
    r.Load();
    for (size_t i = 0; i < r.pane->Registers().size(); ++i) {
      const TQLTreeView* tree = r.pane->Tree(i);
      EXPECT_EQ(tree->FVertAllowed, !multi) << i;
      EXPECT_EQ(tree->FHorzAllowed, !multi) << i;
    }
  }
  // A long register in a low pane: no vertical bar when VSCROLL is "no".
  std::vector<TRegisterEntryModel> many;
  for (int i = 0; i < 60; ++i) many.push_back({"", "Eintrag " + std::to_string(100 + i), "", {1}});
  for (bool bars : {true, false}) {
    Register r(true, many);
    r.pane->SetVScroll(bars);
    r.Load();
    r.pane->ToggleRegister(0);
    QApplication::processEvents();
    const TQLTreeView& tree = r.Tree();
    const bool shown = (tree.FVertBar && tree.FVertBar->isVisibleTo(&r.window)) ||
                       (tree.FStdVertBar && tree.FStdVertBar->isVisibleTo(&r.window));
    EXPECT_EQ(shown, bars);
  }
}

// Another program's "index:" command searches the pane while the reader looks at another
// page: the one register of the pane counts, on screen or not, and is opened and searched.
TEST(RegisterPane, ARegisterOffScreenIsSearchedAndArranged) {
  Register r(true);
  r.Load();
  r.window.hide();
  EXPECT_TRUE(r.pane->SearchRegister("zu"));
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.pane->Registers()[0].Open);
  EXPECT_EQ(r.Row(), "Zucker");
  // Its tree has its place, ready for when the page is shown.
  EXPECT_TRUE(r.Tree().isVisibleTo(r.pane));
  EXPECT_GT(r.Tree().height(), 0);
  r.window.show();
  QApplication::processEvents();
  EXPECT_TRUE(r.Tree().isVisible());
  // In a long register what was found off screen is in sight once the page shows (a register
  // of two books is a tree of entries).
  std::vector<TRegisterEntryModel> many;
  for (int i = 0; i < 60; ++i) many.push_back({"", "Eintrag " + std::to_string(100 + i), "", {1}});
  Register longer(true, many, false, true);
  longer.Load();
  longer.window.hide();
  // A page out of sight keeps a size of its own until it shows again.
  longer.pane->resize(300, 2000);
  EXPECT_TRUE(longer.pane->SearchRegister("eintrag 150"));
  longer.pane->resize(300, 376);
  ASSERT_FALSE(longer.Tree().FListMode);
  ASSERT_NE(longer.Tree().FSelected, nullptr);
  EXPECT_EQ(longer.Tree().FSelected->FCaption, "Eintrag 150");
  longer.window.show();
  QApplication::processEvents();
  EXPECT_GT(longer.Tree().GetVertPosition(), 0);
  // Two registers, none open: the reader is asked to choose, whether on screen or not.
  Register both(true, kEntries, true);
  both.Load();
  both.window.hide();
  EXPECT_FALSE(both.pane->SearchRegister("zu"));
  EXPECT_EQ(both.messages.size(), 1u);
}

// Opening a register below a heading opens the heading too: the heading's next click
// closes the group.
TEST(RegisterPane, ANestedRegisterOpensItsHeading) {
  Register r(true, kEntries, false, false, true);
  r.Load();
  const auto& regs = r.pane->Registers();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_TRUE(regs[0].HeadingOnly);
  EXPECT_EQ(regs[1].Depth, 1);
  EXPECT_EQ(regs[1].ParentIndex, 0);
  EXPECT_FALSE(regs[1].Caption->isVisibleTo(r.pane));
  r.pane->ToggleRegister(0);
  EXPECT_TRUE(regs[1].Shown);
  EXPECT_TRUE(regs[1].Caption->isVisibleTo(r.pane));
  r.pane->ToggleRegister(1);
  EXPECT_TRUE(regs[1].Open);
  EXPECT_TRUE(regs[0].Open);
  EXPECT_TRUE(r.pane->Tree(1)->isVisibleTo(r.pane));
  EXPECT_EQ(r.pane->GetEntryCount(), 7);
  r.pane->ToggleRegister(0);
  EXPECT_FALSE(regs[0].Open);
  EXPECT_FALSE(regs[1].Open);
  EXPECT_FALSE(regs[1].Shown);
  EXPECT_FALSE(regs[1].Caption->isVisibleTo(r.pane));
}

// In single-tree mode the pane fits its height to the tree: a pane placed by itself becomes
// the tree's height plus its own; a pane filling a panel grows the panel until the pane is
// as high as the tree, up to 100 pixels.
TEST(RegisterPane, ASingleTreeFitsItsHeight) {
  {
    Register r(false, kEntries, true);
    r.pane->setGeometry(0, 24, 300, 40);
    r.Load();
    EXPECT_GT(r.Tree().FContentHeight, 0);
    EXPECT_EQ(r.pane->height(), r.Tree().FContentHeight + 40);
  }
  for (bool lone : {false, true}) {
    SCOPED_TRACE(lone ? "one register, loaded" : "two registers, closed");
    Register r(false, kEntries, !lone);
    auto* box = new TQLPanel(&r.window, false);
    box->setGeometry(0, 24, 300, 30);
    SetAlign(box, TAlign::alTop);
    r.pane->setParent(box);
    SetAlign(r.pane, TAlign::alClient);
    r.pane->show();
    AlignControls(box);
    const int before = box->height();
    const int paneBefore = r.pane->height();
    r.Load();
    const int content = r.Tree().FContentHeight;
    ASSERT_GT(content, paneBefore);
    const int grow = content <= 100 ? content - paneBefore : 100 - paneBefore;
    EXPECT_EQ(box->height(), before + grow) << content;
    EXPECT_EQ(lone, content > 100);
  }
}

// The loading of a register logs its times: the whole, the part spent adding tree nodes,
// and the lines.
TEST(RegisterPane, LoadingLogsTheTimeOfTheTreeAdds) {
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "register.log", false);
  {
    quilltest::LogCapture log;
    Register r(false);
    r.Load();
    bool found = false;
    for (const std::string& line : quilltest::DebugLines(log))
      if (line.rfind("Sum of AddItems:", 0) == 0) {
        found = true;
        EXPECT_NE(line.find(" sum tree.add:"), std::string::npos) << line;
        EXPECT_NE(line.find(" count:7"), std::string::npos) << line;
      }
    EXPECT_TRUE(found);
  }
  ResetLogStateForTests();
}

// The text zoom gives the pane its font, and every register tree.
TEST(RegisterPane, TheFontReachesThePaneAndItsTrees) {
  Register r(true, kEntries, true);
  r.Load();
  TCanvasFont font;
  font.Name = "Liberation Serif";
  font.Size = 15;
  r.pane->SetFont(&font);
  EXPECT_EQ(r.pane->font().family(), "Liberation Serif");
  EXPECT_EQ(r.pane->font().pointSize(), 15);
  for (size_t i = 0; i < r.pane->Registers().size(); ++i) EXPECT_EQ(r.pane->Tree(i)->FFont.Size, 15);
}

// In one tree with two registers, the first one loaded puts its entries below itself, in
// front of the second register: stepping on from the register reaches its first entry.
TEST(RegisterPane, ARegisterLoadedAmongOthersKeepsTheTreeOrder) {
  Register r(false, kEntries, true);
  r.Load();
  ASSERT_EQ(r.Flat(), (V{"Titel", "Register", "Orte"}));
  r.Tree().SetSelected(r.Tree().FFlatList[1]);
  r.pane->GoNext();
  EXPECT_EQ(r.Flat(), (V{"Titel", "Register", "Apfel", "Baum", "Blatt", "Wurzel", "Birne",
                         "\xDC"
                         "ber",
                         "Zucker", "Orte"}));
  ASSERT_NE(r.Tree().FSelected, nullptr);
  EXPECT_EQ(r.Tree().FSelected->FCaption, "Apfel");
  EXPECT_EQ(r.Tree().FFlatList[2]->FHint, "Sortierwort: apfel ( 2 Treffer )");
}

// A heading lists its registers only while it is open: opening another register closes
// the heading and takes its registers off the list.
TEST(RegisterPane, AClosedHeadingHidesTheRegistersBelowIt) {
  Register r(true, kEntries, true, false, true);
  r.Load();
  const auto& regs = r.pane->Registers();
  ASSERT_EQ(regs.size(), 3u);
  ASSERT_EQ(regs[2].Depth, 0);
  r.pane->ToggleRegister(0);
  EXPECT_TRUE(regs[1].Caption->isVisibleTo(r.pane));
  r.pane->ToggleRegister(2);
  EXPECT_TRUE(regs[2].Open);
  EXPECT_FALSE(regs[0].Open);
  EXPECT_FALSE(regs[1].Shown);
  EXPECT_FALSE(regs[1].Caption->isVisibleTo(r.pane));
  r.window.grab().save(quilltest::ScreenshotDir() + "/registerpane_heading_closed.png");
  // Opening the register below the heading brings both back.
  r.pane->ToggleRegister(0);
  r.pane->ToggleRegister(1);
  EXPECT_TRUE(regs[0].Open);
  EXPECT_TRUE(regs[1].Caption->isVisibleTo(r.pane));
}

}  // namespace
