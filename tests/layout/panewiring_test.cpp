// The wiring after the build: every pane finds its bars, labels and title, browsers their
// companions, scrollers and panels; the marks panes share out their bars and labels; the
// first pane comes into view; toggle partners pair; targets re-key; show events fire once;
// the page moves of the main window's commands.
#include <gtest/gtest.h>

#include "panes/contentslayout.h"

#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>

#include "browser/browser.h"
#include "build_fixture.h"
#include "core/options.h"
#include "panes/historypane.h"
#include "panes/markspane.h"
#include "panes/panefactory.h"
#include "panes/registerlayout.h"
#include "panes/searchresultslayout.h"
#include "panes/splitview.h"
#include "panes/standinpanes.h"
#include "support/screenshots_qt.h"
#include "ui/imagebutton.h"
#include "layout/panewiring.h"
#include "ui/menuitem.h"
#include "ui/scroller.h"
#include "ui/searchedit.h"
#include "ui/tabs.h"

namespace layouttest {
namespace {

// Builds small layouts from markup, shows the window and checks which objects the wiring has tied
// together. The body goes into a 640 by 480 main window, the pane factory makes its elements, and
// FirstShow on the finished window comes after the build. Tests then fetch elements by their NAME
// and compare pointers. Cases that must prepare something between build and show call Build
// themselves and show later, or call a wiring function directly.
class PaneWiringTest : public BuildTest {
 protected:
  // Returns false without showing if the build fails. Callers assert on it because the lines after
  // it dereference what Find returns.
  bool BuildAndShow(const std::string& body) {
    if (!Build("<MAINWINDOW WIDTH=\"640\" HEIGHT=\"480\">" + body + "</MAINWINDOW>", &panes)) return false;
    main->FirstShow();
    return true;
  }
  TStandInTreePane* Tree(const char* name) const { return dynamic_cast<TStandInTreePane*>(Find(name)); }
  static std::vector<QWidget*> Bars(const TStandInTreePane* pane) {
    std::vector<QWidget*> result;
    for (const QPointer<QWidget>& bar : pane->ButtonBars) result.push_back(bar);
    return result;
  }
  // Copies the guarded pointers into raw ones so that whole lists compare with ==. A label already
  // destroyed would appear as a null entry, not vanish from the list.
  static std::vector<QObject*> MarkLabels(const TQLMarkToc* pane) {
    std::vector<QObject*> result;
    for (const QPointer<QObject>& label : pane->CountLabels) result.push_back(label);
    return result;
  }
  static std::vector<QObject*> Labels(const TStandInTreePane* pane) {
    std::vector<QObject*> result;
    for (const QPointer<QObject>& label : pane->CountLabels) result.push_back(label);
    return result;
  }

  // The factory keeps working with the fixture's tools by address, so options and titles are set
  // in tools before the build. Members of the base class exist before this one is made.
  TPaneFactory panes{nullptr, &tools};
};

// Every pane element in one layout, each found again through the registries.
const char kEveryPane[] = R"L(
<PANEL NAME="left" ALIGN="left" WIDTH="260">
  <TAB NAME="tabs">
    <SHEET NAME="s1" CAPTION="Inhalt"><TOCBUTTONS NAME="tocbar" ALIGN="top" HEIGHT="24"/>
      <TOC NAME="toc" ALIGN="client" TARGET="screen"/></SHEET>
    <SHEET NAME="s2" CAPTION="Register">
      <PANEL NAME="idxrow" ALIGN="top" HEIGHT="26"><IDXSEARCH NAME="idxfind" WIDTH="100"/>
        <IDXBUTTONS NAME="idxbar"/><IDXLABEL NAME="idxcount" WIDTH="40"/></PANEL>
      <IDX NAME="idx" ALIGN="client"/></SHEET>
    <SHEET NAME="s3" CAPTION="Treffer"><IDXTOCBUTTONS NAME="hitbar" ALIGN="top" HEIGHT="24"/>
      <IDXTOCLABEL NAME="hitlabel" CAPTION="Seite"/><IDXTOC NAME="hits" ALIGN="client"/></SHEET>
    <SHEET NAME="s4" CAPTION="Verlauf"><PRIORTOCBUTTONS NAME="priorbar" ALIGN="top" HEIGHT="24"/>
      <PRIORTOC NAME="prior" ALIGN="client"/></SHEET>
    <SHEET NAME="s5" CAPTION="Marken"><MARKTOCBUTTONS NAME="markbar" ALIGN="top" HEIGHT="24" TARGET="marks"/>
      <MARKTOCSELECT NAME="kind" TARGET="marks"/><LABEL NAME="BOOKMARKCOUNTLABEL" CAPTION="0"/>
      <MARKTOC NAME="marks" ALIGN="client" TYPE="bookmark"/></SHEET>
  </TAB>
</PANEL>
<PANEL NAME="right" ALIGN="client">
  <MAINVIEWBUTTONS NAME="mainbar" ALIGN="top" HEIGHT="24" TARGET="screen"/>
  <SCROLLER NAME="vbar" ALIGN="right" WIDTH="16" TARGET="Screen"/>
  <SCROLLER NAME="hbar" ALIGN="bottom" HEIGHT="16" TARGET="side" ORIENTATION="hori"/>
  <SCROLLER NAME="lost" WIDTH="16" TARGET="nowhere"/>
  <BROWSERPANEL NAME="bpanel" ALIGN="bottom" HEIGHT="20" TARGET="side" TYPE="bottom"/>
  <SPLITPANE NAME="split" ALIGN="client" TARGET="side"/>
  <BROWSER NAME="screen" ALIGN="top" HEIGHT="120" TARGET="screen"/>
  <NOTE NAME="note" ALIGN="bottom" HEIGHT="40"/>
</PANEL>)L";

TEST_F(PaneWiringTest, EveryPaneFindsItsBrowserAndItsBars) {
  // Set before the build so that the title is there whenever the panes take it. Four panes are
  // checked for it below, under three different field names.
  tools.FProjectTitle = "Handbuch";
  ASSERT_TRUE(BuildAndShow(kEveryPane));
  EXPECT_TRUE(main->Controls.Placeholders.empty());
  // The scroller "lost" aims at a target that no browser has; it must be passed over without an
  // exception in the log.
  EXPECT_EQ(Logged("Exception in"), 0);

  auto* toc = dynamic_cast<TLayoutContentsPane*>(Find("toc"));
  ASSERT_NE(toc, nullptr);
  // Comparing the whole list also proves that the pane holds this one bar and no second one.
  EXPECT_EQ(toc->Bars(), std::vector<TQLTocButtons*>{dynamic_cast<TQLTocButtons*>(Find("tocbar"))});
  EXPECT_EQ(toc->RootTitle, "Handbuch");
  auto* idx = dynamic_cast<TLayoutRegisterPane*>(Find("idx"));
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx->Bars(), std::vector<TQLIndexButtons*>{dynamic_cast<TQLIndexButtons*>(Find("idxbar"))});
  // The search field, bar and label sit in the panel "idxrow" and not beside the register pane, so
  // they are found by registry and not by a common parent.
  EXPECT_EQ(idx->SearchEdit(), Find("idxfind"));
  EXPECT_EQ(idx->CountLabel(), Find("idxcount"));
  EXPECT_EQ(idx->FRootCaption, "Handbuch");
  auto* hits = dynamic_cast<TLayoutIndexToc*>(Find("hits"));
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(hits->Bars(), std::vector<TQLIndexTocButtons*>{dynamic_cast<TQLIndexTocButtons*>(Find("hitbar"))});
  EXPECT_EQ(hits->PagesLabel(), Find("hitlabel"));
  EXPECT_EQ(hits->FRootCaption, "Handbuch");
  auto* prior = dynamic_cast<TQLPriorToc*>(Find("prior"));
  ASSERT_NE(prior, nullptr);
  EXPECT_EQ(prior->Bars(), std::vector<TQLPriorTocButtons*>{dynamic_cast<TQLPriorTocButtons*>(Find("priorbar"))});
  EXPECT_EQ(prior->Title, "Handbuch");
  // One marks pane takes every marks bar and count label, and the selector.
  auto* marks = dynamic_cast<TQLMarkToc*>(Find("marks"));
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks->ButtonBars, std::vector<TQLMarkTocButtons*>{dynamic_cast<TQLMarkTocButtons*>(Find("markbar"))});
  EXPECT_EQ(MarkLabels(marks), std::vector<QObject*>{Find("BOOKMARKCOUNTLABEL")});
  EXPECT_EQ(marks->KindSelector.data(), qobject_cast<QComboBox*>(Find("kind")));

  // Browsers: the screen first, the split view's browser its companion.
  auto* screen = dynamic_cast<TQLBrowser*>(Find("screen"));
  auto* side = dynamic_cast<TQLSplitPane*>(Find("split"))->FFirstBrowser;
  // Two targets, "screen" and "side". The split pane is written before the browser in the layout,
  // yet the screen's browser stands at index 0.
  ASSERT_EQ(main->Controls.FBrowserTargets.size(), 2u);
  EXPECT_EQ(main->Controls.FBrowserTargets[0].second, screen);
  ASSERT_EQ(screen->FCompanionBrowsers.size(), 1u);
  EXPECT_EQ(screen->FCompanionBrowsers[0].first, "side");
  EXPECT_EQ(screen->FCompanionBrowsers[0].second, side);
  // Companionship runs one way: the screen's browser lists the side browser, which lists none.
  EXPECT_TRUE(side->FCompanionBrowsers.empty());
  // Scrollers by their target, ignoring case, and by their direction; panels by target.
  EXPECT_EQ(screen->FVertScroller, Find("vbar"));
  // Only "vbar" aims at the screen. It has no ORIENTATION and so counts as vertical, which leaves
  // the horizontal place empty.
  EXPECT_EQ(screen->FHorzScroller, nullptr);
  // "hbar" is horizontal through ORIENTATION="hori" and belongs to the browser inside the split
  // pane, whose target is "side".
  EXPECT_EQ(side->FHorzScroller, Find("hbar"));
  EXPECT_EQ(side->FVertScroller, nullptr);
  ASSERT_EQ(side->FBrowserPanels.size(), 1u);
  EXPECT_EQ(side->FBrowserPanels[0], Find("bpanel"));
  EXPECT_TRUE(screen->FBrowserPanels.empty());

  // The contents pane is the first pane: its sheet shows.
  EXPECT_EQ(dynamic_cast<TQLTab*>(Find("tabs"))->currentWidget(), Find("s1"));

  // The wiring runs once per build: a second show adds no companion.
  main->Main->hide();
  main->FirstShow();
  EXPECT_EQ(screen->FCompanionBrowsers.size(), 1u);

  const QString dir = quilltest::ScreenshotDir();
  // Saving a picture does not create its folder, so the folder has to exist first.
  QDir().mkpath(dir);
  EXPECT_TRUE(main->Main->grab().save(dir + "/layout-panes-contents.png"));
  // A grab draws only the sheet in front, so the marks sheet is brought forward for the second
  // picture.
  dynamic_cast<TQLTab*>(Find("tabs"))->setCurrentWidget(Find("s5"));
  EXPECT_TRUE(main->Main->grab().save(dir + "/layout-panes-marks.png"));
}

// Bars and labels without TARGET go to the first search results pane, those with TARGET="other" to
// the pane of that name. Each list holds exactly one bar, so the first pane does not collect the
// second one's bar as well.
TEST_F(PaneWiringTest, SearchResultsPanesTakeTheBarsAndLabelsThatNameThemOrTheFirst) {
  tools.FProjectTitle = "Handbuch";
  ASSERT_TRUE(BuildAndShow(R"(<SEARCHTOCBUTTONS NAME="firstbar"/><SEARCHTOCLABEL NAME="firstpages" CAPTION="x"/>
      <SEARCHTOCBUTTONS NAME="otherbar" TARGET="other"/><SEARCHTOCLABEL NAME="otherpages" TARGET="other"/>
      <SEARCHTOC NAME="first" WIDTH="100" HEIGHT="100"/><SEARCHTOC NAME="other" WIDTH="100" HEIGHT="100"/>)"));
  auto* first = dynamic_cast<TLayoutSearchToc*>(Find("first"));
  auto* other = dynamic_cast<TLayoutSearchToc*>(Find("other"));
  ASSERT_TRUE(first && other);
  EXPECT_EQ(first->Bars(), std::vector<TQLSearchTocButtons*>{dynamic_cast<TQLSearchTocButtons*>(Find("firstbar"))});
  EXPECT_EQ(other->Bars(), std::vector<TQLSearchTocButtons*>{dynamic_cast<TQLSearchTocButtons*>(Find("otherbar"))});
  EXPECT_EQ(first->PagesLabel(), Find("firstpages"));
  EXPECT_EQ(other->PagesLabel(), Find("otherpages"));
  EXPECT_EQ(first->RootCaption, "Handbuch");
  EXPECT_EQ(other->RootCaption, "Handbuch");
  // The bars step their own pane: nothing to step yet, and the buttons are off.
  EXPECT_FALSE(dynamic_cast<TQLSearchTocButtons*>(Find("otherbar"))->Next->ButtonEnabled());
  EXPECT_EQ(Logged("Exception in"), 0);
}

// Of the three bars, "bar1" goes to the basket pane by name and "bar2", without target, to the
// first pane. "bar3" names "Basket" with a capital, matches neither pane and ends up in no list.
TEST_F(PaneWiringTest, MarksPanesShareBarsLabelsAndTheSelectorByName) {
  ASSERT_TRUE(BuildAndShow(R"(<MARKTOCBUTTONS NAME="bar1" TARGET="basket"/><MARKTOCBUTTONS NAME="bar2"/>
      <MARKTOCBUTTONS NAME="bar3" TARGET="Basket"/><MARKTOCSELECT NAME="kind" TARGET="bookmarks"/>
      <LABEL NAME="BOOKMARKCOUNTLABEL"/><LABEL NAME="BASKETCOUNTLABEL2"/><LABEL NAME="NOTECOUNTLABEL"/>
      <MARKTOC NAME="bookmarks" TYPE="bookmark"/><MARKTOC NAME="basket" BASKET="Korb"/>)"));
  auto* bookmarks = dynamic_cast<TQLMarkToc*>(Find("bookmarks"));
  auto* basket = dynamic_cast<TQLMarkToc*>(Find("basket"));
  ASSERT_TRUE(bookmarks && basket);
  const auto bar = [this](const char* name) { return dynamic_cast<TQLMarkTocButtons*>(Find(name)); };
  // A bar without target serves the first pane; targets compare exactly.
  EXPECT_EQ(bookmarks->ButtonBars, std::vector<TQLMarkTocButtons*>{bar("bar2")});
  EXPECT_EQ(basket->ButtonBars, std::vector<TQLMarkTocButtons*>{bar("bar1")});
  // The basket pane takes the label whose name starts with BASKET, even with a digit at its end.
  // The other two, the note label included, go to the bookmarks pane in layout order.
  EXPECT_EQ(MarkLabels(bookmarks), (std::vector<QObject*>{Find("BOOKMARKCOUNTLABEL"), Find("NOTECOUNTLABEL")}));
  EXPECT_EQ(MarkLabels(basket), std::vector<QObject*>{Find("BASKETCOUNTLABEL2")});
  EXPECT_EQ(bookmarks->KindSelector.data(), qobject_cast<QComboBox*>(Find("kind")));
  EXPECT_EQ(basket->KindSelector.data(), nullptr);
  // The layout gives this pane a BASKET but no TYPE, and its kind still comes out as "basket".
  EXPECT_EQ(basket->Kind, "basket");
  EXPECT_EQ(basket->BasketName, "Korb");
  // The registries keep their lists whatever the panes do with theirs.
  EXPECT_EQ(main->Controls.FCountLabels.size(), 3u);
  // All three bars stay registered, including "bar3", which no pane took.
  EXPECT_EQ(main->Controls.Panes.FMarksButtonBars.size(), 3u);
}

// The contents pane lies on s2 inside o2, yet the first show must end on s1 and o1. The window is
// built without being shown so that the page controls can be moved away beforehand.
TEST_F(PaneWiringTest, TheFirstPaneBringsItsPageControlToTheFirstSheet) {
  // The contents pane on the second sheet: its page controls still open on their first.
  ASSERT_TRUE(Build(R"(<MAINWINDOW><TAB NAME="outer"><SHEET NAME="o1"/><SHEET NAME="o2">
      <TAB NAME="tabs"><SHEET NAME="s1"><PRIORTOC NAME="prior"/></SHEET><SHEET NAME="s2"><TOC NAME="toc"/></SHEET></TAB>
      </SHEET></TAB></MAINWINDOW>)",
                    &panes));
  auto* tabs = dynamic_cast<TQLTab*>(Find("tabs"));
  auto* outer = dynamic_cast<TQLTab*>(Find("outer"));
  // Both controls are turned to their second sheet and the inner one is hidden. Otherwise they
  // would already stand where the show should bring them, and the expectations would prove
  // nothing.
  tabs->setCurrentIndex(1);
  outer->setCurrentIndex(1);
  tabs->hide();
  // Drops whatever the two page changes above have logged, so that the list holds only the events
  // of the show.
  main->Events.clear();
  main->FirstShow();
  EXPECT_EQ(tabs->currentWidget(), Find("s1"));
  EXPECT_FALSE(tabs->isHidden());
  // The way leads from the inside out: the inner control changes first, then the one around it,
  // each with a changing and a change event.
  EXPECT_EQ(main->Events,
            (std::vector<std::string>{"TabChanging:tabs", "TabChange:tabs", "TabChanging:outer", "TabChange:outer"}));
  EXPECT_EQ(outer->currentWidget(), Find("o1"));
  EXPECT_FALSE(IsOnActivePage(Find("s2")));
  // s1 counts as active although its outer sheet o2 is not in front: only the page control
  // directly holding the sheet is asked.
  EXPECT_TRUE(IsOnActivePage(Find("s1")));
  EXPECT_FALSE(IsOnActivePage(Find("toc")));  // only a sheet lies on a page
  EXPECT_FALSE(IsOnActivePage(nullptr));

  // Without the first-page flag every page control on the way turns to the pane's sheet,
  // each with its change events.
  main->Events.clear();
  // With false as the flag the target is the sheet the pane lies on: s2 in the inner control, then
  // o2 in the outer one.
  ActivatePageOf(Find("toc"), false, main->Main.get());
  EXPECT_EQ(tabs->currentWidget(), Find("s2"));
  EXPECT_EQ(outer->currentWidget(), Find("o2"));
  EXPECT_EQ(main->Events,
            (std::vector<std::string>{"TabChanging:tabs", "TabChange:tabs", "TabChanging:outer", "TabChange:outer"}));
  // The argument is a sheet, and the page control that holds it is what gets hidden: s2 hides
  // "tabs", o1 hides "outer".
  HidePaneTabControl(Find("s2"));
  EXPECT_TRUE(tabs->isHidden());
  HidePaneTabControl(Find("o1"));
  EXPECT_TRUE(outer->isHidden());
}

TEST_F(PaneWiringTest, ToggleButtonsPairOnlyWithLaterPartners) {
  struct Case {
    const char* buttons;
    bool paired;
  };
  // Pairing needs both names to match exactly. In the second case B does not name A back; in the
  // third A asks for "b" while the button is called "B".
  const Case cases[] = {
      {R"(<BUTTON NAME="A" TOGGLE="B"/><BUTTON NAME="B" TOGGLE="A"/>)", true},
      {R"(<BUTTON NAME="A" TOGGLE="B"/><BUTTON NAME="B"/>)", false},
      {R"(<BUTTON NAME="A" TOGGLE="b"/><BUTTON NAME="B" TOGGLE="A"/>)", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildAndShow(c.buttons)) << c.buttons;
    // Fetched again in each pass, because each build makes its own buttons.
    auto* a = dynamic_cast<TQLButton*>(Find("A"));
    auto* b = dynamic_cast<TQLButton*>(Find("B"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->FTogglePartner == b, c.paired) << c.buttons;
    EXPECT_EQ(b->FTogglePartner == a, c.paired) << c.buttons;
    // Pairing hides the later button, so one of the two shows at a time; unpaired buttons both
    // stay visible.
    EXPECT_EQ(b->isHidden(), c.paired) << c.buttons;
  }
}

// With the option on, a browser is keyed by its NAME and its TARGET is left out of the keys. The
// layout makes the two easy to confuse: the TARGET of "View" is the NAME of the other browser.
TEST_F(PaneWiringTest, NewBrowserTargetsAreKeyedByComponentName) {
  tools.FOptions.SetValue("NEWBROWSERTARGET", "1");
  ASSERT_TRUE(BuildAndShow(R"(<BROWSER NAME="View" TARGET="screen"/><BROWSER NAME="screen" TARGET="other"/>)"));
  const auto& targets = main->Controls.FBrowserTargets;
  ASSERT_EQ(targets.size(), 2u);
  // The browser named "screen" comes first although it is written second; by TARGET this key would
  // have led to "View".
  EXPECT_EQ(targets[0].first, "screen");
  EXPECT_EQ(targets[0].second, Find("screen"));
  EXPECT_EQ(targets[1].first, "View");
  EXPECT_EQ(main->Controls.FDefaultTarget, "screen");
}

TEST_F(PaneWiringTest, ShowEventsFireOnceEachAtEveryShow) {
  std::vector<std::string> shown;
  ASSERT_TRUE(Build(R"(<MAINWINDOW><MAINMENU><MENUITEM NAME="file" CAPTION="Datei">
      <MENUITEM NAME="open" CAPTION="Offnen" SHOW="func_help"/></MENUITEM></MAINMENU>
      <SDATE NAME="date" SHOW="func_help"/><LABEL NAME="label" ONSHOW="func_help"/></MAINWINDOW>)",
                    &panes));
  // The handler is set after the build but before the first show, since the show already fires the
  // events. It records the sender's name, which tells the three elements apart.
  main->ActionTable.SetHandler("func_help",
                               [&](QObject* sender) { shown.push_back(sender->objectName().toStdString()); });
  main->FirstShow();
  // The menu item comes before the controls, and both spellings, SHOW and ONSHOW, reach the
  // action.
  EXPECT_EQ(shown, (std::vector<std::string>{"open", "date", "label"}));
  shown.clear();
  // Stands for a later show: the events fire again, once for each element, and are not used up by
  // the first time.
  FireOnShowEvents(main->Main.get());
  EXPECT_EQ(shown.size(), 3u);
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// A search box that names its partner.
class TFakeSearchBox : public QWidget, public ILayoutSearchBox {
 public:
  // The form becomes the Qt parent and deletes the box, so the test never does. The object name is
  // the name under which the box is registered.
  TFakeSearchBox(QWidget* parent, const char* name, std::string partner)
      : QWidget(parent), partner_(std::move(partner)) {
    setObjectName(name);
  }
  std::string LinkTargetName() const override { return partner_; }
  void SetLinkedBox(ILayoutSearchBox* box) override { Linked = box; }
  // Stays null until the linking hands over a partner, so null afterwards means that no link was
  // made.
  ILayoutSearchBox* Linked = nullptr;

 private:
  std::string partner_;
};

TEST_F(PaneWiringTest, SearchBoxesLinkToTheBoxTheyName) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW><PANEL NAME="p" WIDTH="10" HEIGHT="10"/></MAINWINDOW>)", &panes));
  QWidget* form = main->Main.get();
  // Asks for "B" while the box is called "b": partner names are matched without regard to case.
  auto* a = new TFakeSearchBox(form, "a", "B");
  auto* b = new TFakeSearchBox(form, "b", "");
  auto* c = new TFakeSearchBox(form, "c", "p");  // names no search box
  // Registers the boxes by hand, as no layout element made them. Each pointer is turned into a
  // QObject pointer before it becomes a tag, because a box has several bases and the tag carries
  // no type to correct the address later. The panel "p" goes in too, so that box c finds its name
  // but no search box behind it.
  for (QWidget* box : std::initializer_list<QWidget*>{a, b, c, Find("p")})
    main->Controls.FNamedPanes.AddObject(box->objectName().toStdString(),
                                         reinterpret_cast<TStringList::TObjectTag>(static_cast<QObject*>(box)));
  LinkSearchBoxes(main->Controls);
  EXPECT_EQ(a->Linked, b);
  // Linking is one way: a names b, but b names nobody and gets no link back.
  EXPECT_EQ(b->Linked, nullptr);
  EXPECT_EQ(c->Linked, nullptr);
}

TEST_F(PaneWiringTest, ToolTipsFollowTheHintOption) {
  class TToolTipCount : public QObject {
   public:
    int count = 0;
    // Returning false lets the event travel on, so counting does not change how the panel handles
    // it.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ToolTip) ++count;
      return false;
    }
  };
  for (const char* option : {"0", "1"}) {
    tools.FOptions.SetValue(Opt::SHOWHINT, option);
    ASSERT_TRUE(BuildAndShow(R"(<PANEL NAME="p" WIDTH="10" HEIGHT="10"/>)"));
    TToolTipCount seen;
    // Qt asks filters on the application before those on the receiving object. A tooltip event
    // stopped there never reaches this counter, which is how hints switched off show up as 0.
    Find("p")->installEventFilter(&seen);
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    // sendEvent delivers at once, so the count is final on the next line and the event may live on
    // the stack.
    QCoreApplication::sendEvent(Find("p"), &help);
    EXPECT_EQ(seen.count, option[0] == '1' ? 1 : 0) << option;
  }
}

// Neither window has been shown after the build, so any window visible later was opened by
// ShowOwnerForm.
TEST_F(PaneWiringTest, OwnerFormsShowUnlessTheyAreTheMainWindow) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW><PANEL NAME="p" WIDTH="10" HEIGHT="10"/>
      <POPUPWINDOW NAME="pop"><PANEL NAME="q" WIDTH="10" HEIGHT="10"/></POPUPWINDOW></MAINWINDOW>)",
                    &panes));
  QWidget* popup = main->FPopupWindows.at(0).second;
  ASSERT_TRUE(popup->isHidden());
  // The panel's owner is the main window itself, which must stay hidden.
  ShowOwnerForm(Find("p"), main->Main.get());
  EXPECT_TRUE(main->Main->isHidden());
  ShowOwnerForm(popup->findChild<QWidget*>("q"), main->Main.get());
  EXPECT_FALSE(popup->isHidden());
  // No control means no owner; the call has to return without touching anything.
  ShowOwnerForm(nullptr, main->Main.get());
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

class TFakePrinter : public IPrinter {
 public:
  uint8_t Orientation() const override { return 1; }
  int32_t Index() const override { return 2; }
  std::string Name() const override { return "Etage 3"; }
  // Throws to show that one unreadable value does not stop the other printer data from being
  // logged.
  int32_t ResolutionX() const override { throw std::runtime_error("no resolution"); }
  int32_t PageWidth() const override { return 4960; }
  int32_t PageHeight() const override { return 7016; }
};

class TFakePrinters : public IPrinterSource {
 public:
  IPrinter* CurrentPrinter() override { return printer; }
  TPrintDialog* CreatePrintDialog() override { return nullptr; }
  bool ExecutePrintDialog(TPrintDialog*) override { return false; }
  // Null plays the part of a machine without a printer.
  IPrinter* printer = nullptr;
};

TEST_F(PaneWiringTest, TheSystemPrinterIsTakenOnlyWhenAskedFor) {
  TFakePrinters source;
  // Kept so that the source found here can be put back at the end.
  IPrinterSource* before = GetPrinterSource();
  SetPrinterSource(&source);
  TFakePrinter printer;
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "layout.log", false);
  struct Case {
    const char* option;
    IPrinter* installed;
    IPrinter* taken;
    int warnings;
  };
  // Option off: the installed printer is left alone and nothing is warned about. Option on without
  // a printer: nothing taken, one warning. Option on with a printer: that printer is taken without
  // a warning.
  const Case cases[] = {{"0", &printer, nullptr, 0}, {"1", nullptr, nullptr, 1}, {"1", &printer, &printer, 0}};
  for (const Case& c : cases) {
    // The tools outlive each pass, so printer and orientation are reset; a value left from an
    // earlier pass would otherwise pass for a fresh result.
    tools.FPrinter = nullptr;
    tools.FPrinterOrientation = 0;
    tools.FOptions.SetValue(Opt::USESYSTEMDEFAULTPRINTER, c.option);
    source.printer = c.installed;
    // The log grows over all passes, so the count before the build is subtracted: only warnings
    // from this pass are compared.
    const int warned = Logged("ACHTUNG: Es ist kein Drucker installiert!");
    ASSERT_TRUE(BuildAndShow(R"(<PANEL NAME="p" WIDTH="10" HEIGHT="10"/>)"));
    EXPECT_EQ(tools.FPrinter, c.taken) << c.option;
    // The fake printer reports orientation 1; where no printer is taken, the 0 set above must
    // remain.
    EXPECT_EQ(tools.FPrinterOrientation, c.taken ? 1 : 0) << c.option;
    EXPECT_EQ(Logged("ACHTUNG: Es ist kein Drucker installiert!") - warned, c.warnings) << c.option;
  }
  // The resolution that cannot be read leaves its line out; the others are written.
  EXPECT_EQ(Logged("Use Printer:Etage 3"), 1);
  // Only the last case takes a printer, so its lines appear once over all three passes.
  EXPECT_EQ(Logged("PageHeight:7016"), 1);
  EXPECT_EQ(Logged("DPI:"), 0);
  // The fake source is a local of this test, so the earlier one goes back before it is destroyed.
  SetPrinterSource(before);
}

}  // namespace
}  // namespace layouttest
