// The pane elements as a layout builds them through the pane factory: the browser table
// and its defaults, the split view's first browser, the note pane, the paging bars in the
// flow, the tree panes' table, the register's companions and the word picker's tree.
#include <gtest/gtest.h>

#include "panes/contentslayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "build_fixture.h"
#include "core/language.h"
#include "library/bookfiles/symboldb.h"
#include "panes/historypane.h"
#include "panes/indexhitspane.h"
#include "panes/markspane.h"
#include "panes/notepane.h"
#include "panes/panefactory.h"
#include "panes/registerlayout.h"
#include "panes/searchresultslayout.h"
#include "panes/splitview.h"
#include "panes/standinpanes.h"
#include "panes/wordpicker.h"
#include "ui/mainviewbuttons.h"
#include "platform/qlbitmap_qt.h"
#include "renderer/textattr.h"
#include "support/fixedcanvas.h"
#include "support/test_support.h"
#include "ui/treeview.h"

namespace layouttest {
namespace {

// Green sits in the middle byte, so this value equals the attribute "#00FF00" whether a TColor
// puts red or blue lowest.
constexpr TColor kGreen = 0x00FF00;

// A test hands BuildPanes the elements of a main window, then fetches the finished widgets by
// their NAME and reads their fields. Everything goes through the real pane factory, so the checks
// cover both the parsing of attributes and what the pane does with them.
class PaneElementsTest : public BuildTest {
 protected:
  // The base must be set up before the language is put into its tools. QL-Count is the one key
  // defined, so "#Count" finds a text with a %d in it and "#Nokey" finds none.
  void SetUp() override {
    BuildTest::SetUp();
    tools.FLanguage = std::make_unique<TQLLanguage>("", false, "[Quillarium7Q7]\r\nQL-Count=%d Treffer\r\n", "QL");
  }
  // The result speaks for the layout as a whole: an element that throws while it is created is
  // logged, and the build can still return true. Tests that depend on clean elements therefore
  // check the log too. A test that builds several times must look its panes up again after each
  // build.
  bool BuildPanes(const std::string& body) {
    return Build("<MAINWINDOW WIDTH=\"400\" HEIGHT=\"300\">" + body + "</MAINWINDOW>", &panes);
  }
  TStandInTreePane* Tree(const char* name) const { return dynamic_cast<TStandInTreePane*>(Find(name)); }
  // Null both when no element has the name and when it is of another type, so callers check the
  // result before they use it.
  TQLBrowser* Browser(const char* name) const { return dynamic_cast<TQLBrowser*>(Find(name)); }
  // Five tree panes of a layout, and their trees by pane name (null where a pane is missing).
  static constexpr char kTreePanes[] = R"(<TOC NAME="toc"/><PRIORTOC NAME="history"/><MARKTOC NAME="marks"/>)"
                                       R"(<SEARCHTOC NAME="results"/><IDXTOC NAME="places"/>)";
  // Pane is the class that offers Tree(), which may be a base of the class the factory creates. A
  // missing pane gives null here instead of a crash, and the caller's assertion reports it.
  template <typename Pane>
  TQLTreeView* TreeOf(const char* name) const {
    Pane* pane = Find<Pane>(name);
    return pane ? pane->Tree() : nullptr;
  }
  // The names must match those in kTreePanes. The list always has five entries; a pane that was
  // not built shows up as a null tree, so loops over it have to assert before they touch the tree.
  std::vector<std::pair<const char*, TQLTreeView*>> TreePanes() const {
    return {{"toc", TreeOf<TQLInhalt>("toc")},
            {"history", TreeOf<TQLPriorToc>("history")},
            {"marks", TreeOf<TQLMarkToc>("marks")},
            {"results", TreeOf<TQLSearchToc>("results")},
            {"places", TreeOf<TQLIndexToc>("places")}};
  }

  // The factory gets the address of the tools, which is why a test can still fill them, for
  // instance with a symbol set, after the fixture is constructed and before it builds.
  TPaneFactory panes{nullptr, &tools};
};

// Each case builds a new layout with one browser. The colours are compared one by one, so that a
// failure names the colour as well as the attributes that led to it.
TEST_F(PaneElementsTest, BrowserColoursFollowTheirDefaults) {
  struct Case {
    const char* attrs;
    // Given in pairs of text and background: hit mark, keyword mark, synonym mark, selection.
    TBrowserColors want;
  };
  // In the last case MARKBGCOLOR turns the hit background green and the keyword background follows
  // it, while the synonym background has its own white. The keyword text is black by its own
  // attribute, and the synonym text falls back to the red of the hit mark. The selection takes
  // nothing from the marks: its text stays white.
  const Case cases[] = {
      {"", {clRed, clYellow, clRed, clYellow, clRed, clYellow, clWhite, clBlue}},
      // Keyword and synonym marks follow the hit marks.
      {R"(MARKCOLOR="#00FF00")", {kGreen, clYellow, kGreen, clYellow, kGreen, clYellow, clWhite, clBlue}},
      {R"(MARKBGCOLOR="#00FF00" KEYMARKCOLOR="#000000" SYNONYMMARKBGCOLOR="#FFFFFF" SELECTBGCOLOR="#000000")",
       {clRed, kGreen, clBlack, kGreen, clRed, clWhite, clWhite, clBlack}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildPanes(std::string("<BROWSER NAME=\"b\" ") + c.attrs + "/>")) << c.attrs;
    TQLBrowser* b = Browser("b");
    ASSERT_NE(b, nullptr);
    const TBrowserColors& got = b->FColors;
    EXPECT_EQ(got.Mark, c.want.Mark) << c.attrs;
    EXPECT_EQ(got.MarkBg, c.want.MarkBg) << c.attrs;
    EXPECT_EQ(got.KeyMark, c.want.KeyMark) << c.attrs;
    EXPECT_EQ(got.KeyMarkBg, c.want.KeyMarkBg) << c.attrs;
    EXPECT_EQ(got.SynonymMark, c.want.SynonymMark) << c.attrs;
    EXPECT_EQ(got.SynonymMarkBg, c.want.SynonymMarkBg) << c.attrs;
    EXPECT_EQ(got.Select, c.want.Select) << c.attrs;
    EXPECT_EQ(got.SelectBg, c.want.SelectBg) << c.attrs;
  }
}

// The attribute values are deliberately written in mixed case: "No" and "Yes" do not count as "no"
// and "yes", so those flags keep their defaults.
TEST_F(PaneElementsTest, BrowserFlagsTargetAndFont) {
  ASSERT_TRUE(BuildPanes(R"(<BROWSER NAME="a" TARGET="side" VSCROLL="No" HSCROLL="no" DOCKING="yes" POSNOTE="no"
      DEFAULT="book/start.qlx" FONTSIZE="12" BGCOLOR="#00FF00"/><BROWSER NAME="b" DOCKING="Yes"/>)"));
  TQLBrowser* a = Browser("a");
  TQLBrowser* b = Browser("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->FFrameName, "side");
  EXPECT_TRUE(a->FVScroll);  // the comparison is exact
  EXPECT_FALSE(a->FHScroll);
  EXPECT_TRUE(a->FDocking);
  EXPECT_FALSE(a->FPosNote);
  // POSNOTE="no" must not switch off the bookmark position along with the note position.
  EXPECT_TRUE(a->FPosBookmark);
  EXPECT_EQ(a->FDefaultUrl, "book/start.qlx");
  EXPECT_EQ(a->FFont.Size, 12);
  EXPECT_EQ(a->Color(), kGreen);
  EXPECT_EQ(b->Color(), clWhite);
  EXPECT_FALSE(b->FDocking);
  // The untargeted browser is the default target; the other is filed under its target.
  ASSERT_EQ(main->Controls.FBrowserTargets.size(), 2u);
  // The default target comes first in the list although b is written after a in the layout.
  EXPECT_EQ(main->Controls.FBrowserTargets[0].second, b);
  EXPECT_EQ(main->Controls.FBrowserTargets[1].first, "side");
}

// Slot 0 belongs to VSBTOP and slot 7 to HSBTRACK; slot 1 has no attribute here and stays empty.
TEST_F(PaneElementsTest, EachBrowserReadsItsOwnScrollPictures) {
  // Written to the program folder, because the bare file name in the attribute is looked up there.
  WriteStrip(Program() + "vtop.bmp", {Qt::red});
  ASSERT_TRUE(BuildPanes(R"(<BROWSER NAME="a" VSBTOP="vtop.bmp" HSBTRACK="missing.bmp"/>
      <BROWSER NAME="b" VSBTOP="vtop.bmp"/>)"));
  TQLBrowser* a = Browser("a");
  TQLBrowser* b = Browser("b");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->FScrollSkins[0] && b->FScrollSkins[0]);
  // Both browsers name the same file, yet each holds a picture object of its own.
  EXPECT_NE(a->FScrollSkins[0].get(), b->FScrollSkins[0].get());
  EXPECT_EQ(a->FScrollSkins[7], nullptr);  // a picture that does not load leaves none
  EXPECT_EQ(a->FScrollSkins[1], nullptr);
}

// The element's attributes are divided between two objects: the strips, the fixed target and
// BGCOLOR go to the split pane, the target name and the mark colours to the browser inside it.
TEST_F(PaneElementsTest, SplitPaneNamesItsFirstBrowserAfterTheTarget) {
  ASSERT_TRUE(BuildPanes(R"(<SPLITPANE NAME="split" TARGET="main" VSPLIT="no" FIXTARGET="yes" MARKCOLOR="#00FF00"
      BGCOLOR="#000000" WIDTH="200" HEIGHT="100"/>)"));
  auto* split = dynamic_cast<TQLSplitPane*>(Find("split"));
  ASSERT_NE(split, nullptr);
  // VSPLIT="no" removes the row strip alone; the column strip stays, but FIXTARGET="yes" keeps it
  // from adding columns.
  EXPECT_FALSE(split->FShowRowStrip);
  EXPECT_TRUE(split->FShowColumnStrip);
  EXPECT_TRUE(split->FFixTarget);
  EXPECT_FALSE(split->FColumnStrip->FAddAllowed);
  EXPECT_EQ(split->Color(), clBlack);
  TQLBrowser* browser = split->FFirstBrowser;
  EXPECT_EQ(browser->FFrameName, "main");
  // The browser is named after TARGET, not after NAME, so looking up "split" finds the pane and
  // not its browser.
  EXPECT_EQ(browser->objectName(), "main");
  // The layout sets MARKCOLOR only, so a green keyword mark shows that the value arrived and that
  // the fallback from hit to keyword mark works here too.
  EXPECT_EQ(browser->FColors.KeyMark, kGreen);
  EXPECT_EQ(browser->Color(), clWhite);  // the browser's colour is not the element's
  ASSERT_EQ(main->Controls.FBrowserTargets.size(), 1u);
  EXPECT_EQ(main->Controls.FBrowserTargets[0].first, "main");
  EXPECT_EQ(main->Controls.FBrowserTargets[0].second, browser);
}

// The space makes the target unusable as a name. The exception is caught for this one element and
// logged, so the build goes on and returns true. The pane and its browser target are already
// registered by then and stay so.
TEST_F(PaneElementsTest, SplitPaneWithAnInvalidTargetFailsButIsRegistered) {
  EXPECT_TRUE(BuildPanes(R"(<SPLITPANE NAME="split" TARGET="no name"/>)"));
  EXPECT_EQ(Logged("Exception in create element:SPLITPANE"), 1);
  EXPECT_NE(Find("split"), nullptr);
  EXPECT_EQ(main->Controls.FBrowserTargets.size(), 1u);
}

// TYPE is compared exactly, so "ReadOnly" and an empty value both leave the note editable.
TEST_F(PaneElementsTest, NotePaneHoldsItsChildrenAndIsReadOnlyOnlyWhenTold) {
  const std::pair<const char*, bool> cases[] = {{"readonly", true}, {"ReadOnly", false}, {"", false}};
  for (const auto& [type, readOnly] : cases) {
    ASSERT_TRUE(BuildPanes(std::string(R"(<NOTE NAME="n" TRANSPARENT="yes" STRETCH="tile" TYPE=")") + type +
                           R"(" WIDTH="100" HEIGHT="50"><LABEL NAME="inner" CAPTION="x"/></NOTE>)"));
    auto* note = dynamic_cast<TQLNote*>(Find("n"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->ReadOnly, readOnly) << type;
    // TRANSPARENT="yes" makes the note take its region from its children, and STRETCH="tile" sets
    // the tiling.
    EXPECT_TRUE(note->FRegionFromChildren);
    EXPECT_TRUE(note->FTile);
    // An element nested in NOTE becomes a child widget of the note itself, not of the main window.
    EXPECT_EQ(Find("inner")->parentWidget(), note);
  }
}

// Elements without LEFT are placed at the right edge of the one before. The bars must move this
// position on like any other element, or all that follows them would be shifted.
TEST_F(PaneElementsTest, PagingBarsTakeTheirPlacesInTheFlow) {
  WriteStrip(Program() + "first.bmp", {Qt::red, Qt::green}, 10);
  ASSERT_TRUE(BuildPanes(R"(<PANEL NAME="row" WIDTH="400" HEIGHT="40">
      <TOCBUTTONS NAME="t1" WIDTH="50" HEIGHT="20" FIRST="first.bmp" IMGCNT="2"/>
      <TOCBUTTONS NAME="t2" WIDTH="60" HEIGHT="30"/>
      <MAINVIEWBUTTONS NAME="mv" WIDTH="70" VISIBLE="no" TARGET="screen"/>
      <LABEL NAME="after" WIDTH="10"/>
      <BEVEL NAME="edge" LEFT="200" WIDTH="25"/>
      <IDXBUTTONS NAME="ib" WIDTH="40"/>
      <MARKTOCBUTTONS NAME="mb" TARGET="marks"/>
      <IDXTOCBUTTONS NAME="hb" TYPE="tocnpage"/></PANEL>)"));
  EXPECT_EQ(Find("t1")->x(), 0);
  EXPECT_EQ(Find("t2")->x(), 50);
  // 50 for t1 plus 60 for t2.
  EXPECT_EQ(Find("mv")->x(), 110);
  EXPECT_EQ(Find("after")->x(), 110);  // a hidden main-view bar takes no room
  // The bevel's LEFT="200" breaks the flow, which then continues at 200 + 25.
  EXPECT_EQ(Find("ib")->x(), 225);     // on from the right edge of the bevel
  auto* t1 = dynamic_cast<TLayoutTocButtons*>(Find("t1"));
  ASSERT_NE(t1, nullptr);
  EXPECT_FALSE(t1->First->Picture().isNull());
  // FIRST is the only picture given, so the other buttons of the bar have none.
  EXPECT_TRUE(t1->Prev->Picture().isNull());
  EXPECT_EQ(t1->First->ImageCount(), 2);
  EXPECT_EQ(dynamic_cast<TLayoutTocButtons*>(Find("t2"))->First->ImageCount(), 5);  // the bar's own count
  auto* mv = dynamic_cast<TQLMainviewButtons*>(Find("mv"));
  ASSERT_NE(mv, nullptr);
  EXPECT_EQ(mv->FTarget, "screen");
  EXPECT_EQ(dynamic_cast<TQLMarkTocButtons*>(Find("mb"))->TargetName(), "marks");
  EXPECT_TRUE(dynamic_cast<TLayoutIndexTocButtons*>(Find("hb"))->TocAndPage);
  EXPECT_NE(dynamic_cast<TLayoutIndexButtons*>(Find("ib")), nullptr);
}

// Every pane kind understands its own subset of the attributes. The layout gives some panes
// attributes they must ignore, such as TARGET on the history, beside those they must take.
TEST_F(PaneElementsTest, TreePanesReadTheirTable) {
  ASSERT_TRUE(BuildPanes(R"(<TOC NAME="toc" TARGET="screen" DEFAULT="Teil 2"/>
      <IDX NAME="idx" LINES="no" MULTITREE="yes" ITEMS="Orte;Personen" VSCROLL="no" TOOLTIPBGCOLOR="#00FF00"
        DIRECTSEARCH="yes" ROOTLABELCOLOR="#000000"/>
      <PRIORTOC NAME="prior" TARGET="screen" SHOWROOT="no" MARKUNDERLINE="yes" TOOLTIPBORDER="3"/>
      <MARKTOC NAME="basket" TYPE="note" BASKET="Korb" VALUES="a^b" LINECOLOR="#00FF00"/>
      <MARKTOC NAME="notes" TYPE="note"/><IDXTOC NAME="hits" TOOLTIPFGCOLOR="#000000"/>)"));
  auto* contents = dynamic_cast<TLayoutContentsPane*>(Find("toc"));
  ASSERT_NE(contents, nullptr);
  // Without colour attributes: white on blue, grey lines, no tooltip colours.
  const TQLTreeView* toc = contents->Tree();
  EXPECT_EQ(toc->FSelTextColor, clWhite);
  EXPECT_EQ(toc->FSelBackColor, clBlue);
  EXPECT_EQ(toc->FLineColor, clGray);
  EXPECT_EQ(toc->FHintBackColor, clNone);
  EXPECT_EQ(toc->FHintTextColor, clNone);
  EXPECT_TRUE(toc->FShowButtons);
  EXPECT_EQ(contents->Target, "screen");
  EXPECT_EQ(contents->TocLevelOne, "Teil 2");

  auto* registerPane = dynamic_cast<TLayoutRegisterPane*>(Find("idx"));
  ASSERT_NE(registerPane, nullptr);
  // The register keeps its attributes in a settings record, so some are checked there and others
  // on the pane or its first tree, to see that they were passed on.
  const TLayoutTreeSettings& idx = registerPane->LayoutSettings();
  EXPECT_FALSE(idx.ShowLines);
  // LINES="no" takes away the expand buttons along with the lines.
  EXPECT_FALSE(registerPane->Tree(0)->FShowButtons);
  EXPECT_TRUE(registerPane->FMultiTree);
  EXPECT_FALSE(registerPane->FVScroll);
  EXPECT_TRUE(idx.MultiTree);
  EXPECT_EQ(idx.RegisterFilter, "Orte;Personen");
  EXPECT_FALSE(idx.VScroll);
  EXPECT_TRUE(idx.HScroll);
  EXPECT_TRUE(idx.DirectSearch);
  EXPECT_FALSE(idx.ShowSearchChilds);
  EXPECT_EQ(idx.RootLabelBgColor, clBlue);
  EXPECT_EQ(idx.RootLabelColor, clBlack);
  EXPECT_EQ(idx.TooltipBgColor, clNone);  // the register takes no tooltip attributes

  auto* prior = dynamic_cast<TQLPriorToc*>(Find("prior"));
  ASSERT_NE(prior, nullptr);
  EXPECT_EQ(prior->Target, "");  // the history has no target
  EXPECT_FALSE(prior->ShowRoot);
  EXPECT_TRUE(prior->Tree()->FSelUnderline);
  EXPECT_EQ(prior->Tree()->FHintBorderWidth, 3);

  auto* basket = dynamic_cast<TQLMarkToc*>(Find("basket"));
  ASSERT_NE(basket, nullptr);
  // A BASKET name outweighs TYPE="note": with it the pane is a basket, and the pane below with the
  // same TYPE but no BASKET is a note.
  EXPECT_EQ(basket->KindText(), "basket");
  EXPECT_EQ(basket->BasketName, "Korb");
  EXPECT_EQ(basket->Values, "a^b");
  EXPECT_EQ(basket->Tree()->FLineColor, kGreen);
  EXPECT_EQ(dynamic_cast<TQLMarkToc*>(Find("notes"))->KindText(), "note");
  // Unlike the register, the register's hit pane does take the tooltip attributes.
  EXPECT_EQ(dynamic_cast<TLayoutIndexToc*>(Find("hits"))->Tree()->FHintTextColor, clBlack);
}

// The symbols of the tree panes are files of the layout's image folder: a bare name and a
// path into that folder load; a name that leads out of it loads nothing.
TEST_F(PaneElementsTest, TreePanesTakeTheirSymbolsFromTheLayoutsImageFolder) {
  TQLBitmap symbol;
  // The picture is painted in memory and encoded as GIF, so the test needs no image file of its
  // own.
  symbol.Private().image = QImage(16, 16, QImage::Format_RGB888);
  symbol.Private().image.fill(Qt::darkYellow);
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(symbol, TPictureFormat::Gif, gif));
  const std::string bytes(gif.begin(), gif.end());
  quilltest::WriteFile(quilltest::SubFolder("program/bilder") + "BookC.gif", bytes);
  // The same picture really exists outside the image folder. An icon that stays null below is
  // therefore due to the folder rule and not to a missing file.
  quilltest::WriteFile(quilltest::SubFolder("outside") + "Secret.gif", bytes);
  LayoutImageDir = plat::FromNativePath(quilltest::SubFolder("program/bilder"));
  ASSERT_TRUE(BuildPanes(kTreePanes));
  for (const auto& [name, tree] : TreePanes()) {
    SCOPED_TRACE(name);
    ASSERT_NE(tree, nullptr);
    TQLTreeNode* node = tree->AddChild(nullptr, true);
    node->SetClosedIcon("BookC.gif");
    // A full path into the folder, with the file name in another case than on disk: the lookup has
    // to ignore case.
    node->SetOpenIcon(LayoutImageDir + "bookc.gif");
    ASSERT_NE(node->FClosedIcon, nullptr);
    EXPECT_EQ(node->FClosedIcon->Width(), 16);
    ASSERT_NE(node->FOpenIcon, nullptr);
    EXPECT_EQ(node->FOpenIcon->Width(), 16);
    TQLTreeNode* stray = tree->AddChild(node, true);
    // From program/bilder, two steps up and into outside reach the existing file; the next line
    // names that file by its full path. Neither may load.
    stray->SetClosedIcon("../../outside/Secret.gif");
    stray->SetOpenIcon(plat::FromNativePath(quilltest::SubFolder("outside")) + "Secret.gif");
    EXPECT_EQ(stray->FClosedIcon, nullptr);
    EXPECT_EQ(stray->FOpenIcon, nullptr);
  }
}

// A caption's "&name;" reference shows the symbol set's glyph picture, as in a document: it
// measures the picture's width plus 1, not the 21 of the red placeholder of a missing glyph.
TEST_F(PaneElementsTest, TreeCaptionsShowTheGlyphPicturesOfTheSymbolSet) {
  TQLBitmap glyph;
  glyph.Private().image = QImage(7, 15, QImage::Format_RGB888);  // as high as the text: not scaled
  glyph.Private().image.fill(Qt::black);
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(glyph, TPictureFormat::Gif, gif));
  const std::string folder = quilltest::SubFolder("program/glyphs");
  quilltest::WriteFile(folder + "u10_alpha.gif", std::string(gif.begin(), gif.end()));
  // The file name carries the entity name, so u10_alpha.gif stands for "&alpha;". The set goes
  // into the tools before the layout is built.
  tools.FSymbolsDB = TakeOwnership(new TSymbolsDB(plat::FromNativePath(folder)));
  ASSERT_TRUE(BuildPanes(std::string(kTreePanes) + R"(<IDX NAME="register"/>)"));
  auto* registerPane = dynamic_cast<TLayoutRegisterPane*>(Find("register"));
  auto trees = TreePanes();
  // The register is added by hand, as it can hold several trees and is asked for the first by
  // index.
  trees.emplace_back("register", registerPane ? registerPane->Tree(0) : nullptr);
  for (const auto& [name, tree] : trees) {
    SCOPED_TRACE(name);
    ASSERT_NE(tree, nullptr);
    // Text is measured on a test canvas, so the result does not hang on the fonts installed on the
    // machine.
    quilltest::FixedCanvas canvas;
    TCanvasFont font;
    font.Size = 10;
    canvas.SetFont(font);
    tPATTRsize state;
    // The symbol set is reached through the context of the tree's host. Taking it from each tree
    // in turn proves that every kind of pane passes it on.
    state.Context = tree->Host().TextContext;
    EXPECT_EQ(TextWidthAttr(canvas, "&alpha;", state), 7 + 1);
  }
}

TEST_F(PaneElementsTest, RegisterCompanionsAndTheKindSelector) {
  ASSERT_TRUE(BuildPanes(R"(<PANEL NAME="row" WIDTH="400" HEIGHT="40">
      <IDXSEARCH NAME="find" LEFT="5" WIDTH="80" FLAT="yes"/>
      <IDXLABEL NAME="count" WIDTH="60" CAPTION="#Count"/>
      <IDXTOCLABEL NAME="pages" WIDTH="50" CAPTION="Seiten"/>
      <MARKTOCSELECT NAME="kind" WIDTH="70" TARGET="notes"/></PANEL>)"));
  auto* find = qobject_cast<QLineEdit*>(Find("find"));
  auto* count = qobject_cast<QLabel*>(Find("count"));
  ASSERT_TRUE(find && count);
  EXPECT_FALSE(find->hasFrame());
  // The flow starts at LEFT="5": 5 + 80 = 85, then 85 + 60 = 145 and 145 + 50 = 195.
  EXPECT_EQ(Find("count")->x(), 85);
  EXPECT_EQ(Find("pages")->x(), 145);
  EXPECT_EQ(Find("kind")->x(), 195);
  // A format label: the text waits for the count, the key is kept in the hint.
  EXPECT_EQ(count->text(), "");
  EXPECT_EQ(count->toolTip(), "Count");
  EXPECT_EQ(qobject_cast<QLabel*>(Find("pages"))->text(), "Seiten");
  auto* kind = qobject_cast<QComboBox*>(Find("kind"));
  ASSERT_NE(kind, nullptr);
  EXPECT_FALSE(kind->isEditable());
  // The target is stored as a layout hint, from which it can be read back without appearing as a
  // tooltip.
  EXPECT_EQ(LayoutHint(kind), "notes");
  EXPECT_EQ(kind->toolTip(), "");  // hints are not shown
  // The companions are also filed by role, and these entries must point to the very widgets that
  // the layout placed.
  const TLayoutPaneFiles& files = main->Controls.Panes;
  EXPECT_EQ(files.FRegisterSearchEdit, find);
  EXPECT_EQ(files.FRegisterCountLabel, count);
  EXPECT_EQ(files.FIndexHitsLabel, Find("pages"));
  EXPECT_EQ(files.FMarkKindBox, kind);
}

// One layout holds every search results element twice or in variants, so that attributes given to
// one can be told from the defaults of the other.
TEST_F(PaneElementsTest, SearchResultsElementsReachThePaneTheBarsAndTheLabel) {
  WriteStrip(Program() + "first.bmp", {Qt::red, Qt::green}, 10);
  ASSERT_TRUE(BuildPanes(R"(<PANEL NAME="row" WIDTH="400" HEIGHT="40">
      <SEARCHTOCBUTTONS NAME="both" TARGET="results" TYPE="tocnpage" FIRST="first.bmp" PPREV="first.bmp"
        NNEXT="first.bmp" IMGCNT="2"/>
      <SEARCHTOCBUTTONS NAME="plain" PPREV="first.bmp"/>
      <SEARCHPAGEBUTTONS NAME="page" FIRST="first.bmp"/>
      <SEARCHTOCLABEL NAME="pages" WIDTH="60" CAPTION="#Count" TARGET="results" ALIGNMENT="right"/>
      <SEARCHTOCLABEL NAME="written" WIDTH="60" CAPTION="Seiten &Uuml;" TARGET="tree"/>
      <SEARCHTOCLABEL NAME="keyed" WIDTH="60" CAPTION="#Nokey" TARGET="tree"/></PANEL>
      <SEARCHTOC NAME="results" TARGET="screen" TYPE="list" STYLESHEET="overview.qls" LINES="no" LEVEL="2"
        MAINVIEWCOLOR="#00FF00" MARKBGCOLOR="#00FF00" SHOWROOT="no"/>
      <SEARCHTOC NAME="tree" TYPE="tree"/>)"));
  auto* pane = dynamic_cast<TLayoutSearchToc*>(Find("results"));
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->ListMode());
  EXPECT_EQ(pane->Stylesheet, "overview.qls");
  EXPECT_EQ(pane->Target, "screen");
  EXPECT_EQ(pane->FTargetName, "screen");  // what the main window's sync reads
  EXPECT_FALSE(pane->ShowLines);
  EXPECT_FALSE(pane->ShowRoot);
  EXPECT_EQ(pane->ExpandLevel, 2);
  EXPECT_EQ(pane->MainViewColor, kGreen);
  EXPECT_EQ(pane->Tree()->FSelBackColor, kGreen);
  // MARKBGCOLOR changes the selection's background only; its text and the lines keep their default
  // colours.
  EXPECT_EQ(pane->Tree()->FSelTextColor, clWhite);
  EXPECT_EQ(pane->Tree()->FLineColor, clGray);
  auto* tree = dynamic_cast<TLayoutSearchToc*>(Find("tree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(tree->ListMode());
  // The second pane has no attributes beyond its TYPE and shows the defaults: lines on, level 0,
  // no main view colour.
  EXPECT_TRUE(tree->ShowLines);
  EXPECT_EQ(tree->ExpandLevel, 0);
  EXPECT_EQ(tree->MainViewColor, clNone);

  auto* both = dynamic_cast<TLayoutSearchTocButtons*>(Find("both"));
  auto* plain = dynamic_cast<TLayoutSearchTocButtons*>(Find("plain"));
  ASSERT_TRUE(both && plain);
  EXPECT_TRUE(both->TocAndPage);
  EXPECT_EQ(both->TargetName(), "results");
  EXPECT_TRUE(both->HitButtons);
  ASSERT_NE(both->PrevHit, nullptr);
  EXPECT_FALSE(both->PrevHit->Picture().isNull());
  EXPECT_EQ(both->First->ImageCount(), 2);
  EXPECT_EQ(both->Caption(), "");
  // Both hit pictures are needed for the hit buttons.
  EXPECT_FALSE(plain->HitButtons);
  EXPECT_EQ(plain->PrevHit, nullptr);
  EXPECT_FALSE(plain->TocAndPage);
  // Neither bar has a WIDTH, so the second is checked against the actual width of the first and
  // not against a fixed number.
  EXPECT_EQ(plain->x(), both->x() + both->width());

  auto* page = dynamic_cast<TLayoutSearchPageButtons*>(Find("page"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isHidden());  // until the page has hits
  // The pictures are loaded at build time, even though the bar is still hidden.
  EXPECT_FALSE(page->First->Picture().isNull());

  auto* pages = dynamic_cast<TQLSearchTocLabel*>(Find("pages"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->Target(), "results");
  EXPECT_EQ(pages->toolTip(), "Count");
  EXPECT_EQ(pages->text(), "");
  EXPECT_TRUE(pages->alignment() & Qt::AlignRight);
  // Any other caption shows as written, entities and a "#" included, and is the hint.
  for (const char* name : {"written", "keyed"}) {
    auto* label = dynamic_cast<TQLSearchTocLabel*>(Find(name));
    ASSERT_NE(label, nullptr) << name;
    // The name is compared as a std::string, since comparing two char pointers would compare
    // addresses. "#Nokey" has no entry in the language, so it is treated as ordinary text.
    EXPECT_EQ(label->text(), name == std::string("written") ? "Seiten &Uuml;" : "#Nokey") << name;
    EXPECT_EQ(label->toolTip(), label->text()) << name;
    EXPECT_EQ(label->Target(), "tree") << name;
  }

  const TLayoutPaneFiles& files = main->Controls.Panes;
  // Each kind of element has its own list with one entry per element, and the page bar is not
  // counted among the two result bars.
  EXPECT_EQ(files.FSearchPanes.size(), 2u);
  EXPECT_EQ(files.FSearchTocBars.size(), 2u);
  EXPECT_EQ(files.FSearchCountLabels.size(), 3u);
  ASSERT_EQ(files.FPageHitBars.size(), 1u);
  EXPECT_EQ(files.FPageHitBars[0], page);
  // A failed element does not fail the build, so a clean log is what shows that all of them were
  // created.
  EXPECT_EQ(Logged("Exception in"), 0);
}

// The first IDXSELECT stands before any picker window exists. It must be passed over without an
// exception, and the one inside the window must still get the tree.
TEST_F(PaneElementsTest, WordPickerTreeOnlyAfterItsWindow) {
  ASSERT_TRUE(BuildPanes(R"(<IDXSELECT NAME="early" BGCOLOR="#00FF00"/>
      <IDXSELECTWINDOW NAME="picker"><IDXSELECT NAME="words" LINES="no" MARKCOLOR="#000000" BGCOLOR="#00FF00"
        WIDTH="120" HEIGHT="90"/></IDXSELECTWINDOW>)"));
  // The window is the pane factory's word picker without its own buttons, and the element
  // places the picker's tree.
  auto* picker = dynamic_cast<TFIndexSelect*>(main->FIndexSelectWindow);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->findChildren<QLabel*>().isEmpty());
  TQLTreeView* tree = main->FIndexSelectTree;
  ASSERT_NE(tree, nullptr);
  // The element adopts the tree the picker already has and creates no second one.
  EXPECT_EQ(tree, picker->GetTreeView());
  // Both elements ask for the same green background, so it is the name that tells which of them
  // took the tree.
  EXPECT_EQ(tree->objectName(), "words");
  EXPECT_EQ(tree->parentWidget(), main->FIndexSelectWindow);
  EXPECT_FALSE(tree->isHidden());
  EXPECT_FALSE(tree->FShowButtons);
  // MARKCOLOR sets the text of the selected word; its background, not given here, stays blue.
  EXPECT_EQ(tree->FSelTextColor, clBlack);
  EXPECT_EQ(tree->FSelBackColor, clBlue);
  EXPECT_EQ(tree->FBackColor, kGreen);
  EXPECT_EQ(tree->size(), QSize(120, 90));
  EXPECT_EQ(Logged("Exception in"), 0);
}

}  // namespace
}  // namespace layouttest
