// The control factory and the registries: every element code makes its control or a
// logged placeholder, browser targets with their default and fallbacks, visibility on
// tab pages, numbered buttons, state controls, count labels, shortcuts and named panes.
#include "layout/controlfactory.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include "build_fixture.h"
#include "document/vocabulary.h"
#include "ui/imagebutton.h"
#include "layout/shortcuts.h"
#include "ui/tabs.h"

namespace layouttest {
namespace {

// The target name is fixed when the widget is made. The class has no Q_OBJECT, so the way from the
// QWidget pointer that CreatePane returns to ILayoutBrowser is dynamic_cast, not qobject_cast. The
// same goes for the split pane below.
class TFakeBrowser : public QWidget, public ILayoutBrowser {
 public:
  TFakeBrowser(QWidget* parent, std::string target) : QWidget(parent), target_(std::move(target)) {}
  std::string BrowserTargetName() const override { return target_; }

 private:
  std::string target_;
};

// The pane is no ILayoutBrowser itself; the target belongs to the browser inside, which is reached
// through FirstBrowser. That browser is a child widget and is freed with the pane.
class TFakeSplitPane : public QWidget, public ILayoutSplitPane {
 public:
  TFakeSplitPane(QWidget* parent, const std::string& target)
      : QWidget(parent), browser(new TFakeBrowser(this, target)) {}
  QWidget* FirstBrowser() const override { return browser; }
  TFakeBrowser* browser;
};

// Browsers take their target from the layout's TARGET through the factory's caller; here
// the next target names stand in for it, one per pane made.
class TFakePanes : public ILayoutPaneFactory {
 public:
  // Used up from the front as panes are made, so a test fills it before Build, in the order of the
  // elements in the layout. Once it is empty, further panes get an empty target and count as
  // untargeted.
  std::vector<std::string> targets;
  std::vector<uint16_t> made;
  QWidget* CreatePane(uint16_t code, QWidget* container, bool) override {
    made.push_back(code);
    // Browsers and split panes draw from the same list, one name each.
    if (code == QLL_BROWSER || code == QLL_SPLITPANE) {
      const std::string target = targets.empty() ? std::string() : targets.front();
      if (!targets.empty()) targets.erase(targets.begin());
      if (code == QLL_SPLITPANE) return new TFakeSplitPane(container, target);
      return new TFakeBrowser(container, target);
    }
    if (code == QLL_NOTE) {
      auto* note = new QWidget(container);
      // A dynamic property can be set on a plain QWidget, so the note needs no class of its own to
      // carry the mark.
      note->setProperty("qlNamedPane", true);
      return note;
    }
    return nullptr;
  }
};

class ControlFactoryTest : public BuildTest {
 protected:
  // Keeps the order and repeated names of the registry, both of which the tests compare. It needs
  // a window, so call it after Build.
  std::vector<std::string> TargetNames() const {
    std::vector<std::string> names;
    for (const auto& entry : main->Controls.FBrowserTargets) names.push_back(entry.first);
    return names;
  }
  // Switching off stores an empty text, not "0". The setting takes effect on a window already
  // built, as the lookup reads it on each call.
  void SetNewTarget(bool on) { tools.FOptions.SetValue("NEWBROWSERTARGET", on ? "1" : ""); }
  TFakePanes panes;
};

// The window is made by hand instead of by Build, so that codes can be given to the factory
// directly, without a layout or the walk. The loop goes over the element table itself: a new
// element fails here until the factory makes a control for it or it is added to the set.
TEST_F(ControlFactoryTest, EveryElementCodeHasAControlOrNone) {
  main = std::make_unique<TStandInMainWindow>(&tools);
  QWidget* form = main->CreateMainForm();
  // The codes the walk handles itself make nothing; all others a control of some class.
  const std::set<uint16_t> none = {QLL_SCREEN,      QLL_MENUITEM,
                                   QLL_BR,          QLL_MAINWINDOW,
                                   QLL_POPUPWINDOW, QLL_TITLEBAR,
                                   QLL_NOTEWINDOW,  QLL_PRINTPREVIEWWINDOW,
                                   QLL_PRINTWINDOW, QLL_IDXSELECTWINDOW,
                                   QLL_IDXSELECT,   QLL_BPOPUP,
                                   QLL_OPTIONS,     QLL_OPTION,
                                   QLL_GRAPHICS,    QLL_GRAPHIC,
                                   QLL_VARIABLES,   QLL_VAR,
                                   QLL_SHEET};
  for (const ttTag& tag : QLLElementTable) {
    // The container is the main form, which is why QLL_SHEET belongs to the set that yields null;
    // further down the same code succeeds inside a page control.
    QWidget* control = main->Controls.CreateLayoutControl(tag.Code, form, false);
    if (none.count(tag.Code)) {
      EXPECT_EQ(control, nullptr) << tag.Name;
    } else {
      ASSERT_NE(control, nullptr) << tag.Name;
      EXPECT_EQ(control->parent(), form) << tag.Name;
    }
  }
  // Without a pane factory the panes of later parts are logged placeholders.
  EXPECT_NE(std::find(main->Controls.Placeholders.begin(), main->Controls.Placeholders.end(), QLL_BROWSER),
            main->Controls.Placeholders.end());
  EXPECT_GE(Logged("Layout element without its control yet: BROWSER"), 1);
  EXPECT_TRUE(qobject_cast<QMenuBar*>(main->Controls.CreateLayoutControl(QLL_MAINMENU, form, false)));
  auto* status = main->Controls.CreateLayoutControl(QLL_STATUS, form, false);
  EXPECT_EQ(main->Controls.Panes.FStatusBar, status);
  // A sheet joins a page control and becomes its active page; elsewhere there is none.
  auto* tab = dynamic_cast<TQLTab*>(main->Controls.CreateLayoutControl(QLL_TAB, form, false));
  ASSERT_NE(tab, nullptr);
  main->Controls.CreateLayoutControl(QLL_SHEET, tab, false);
  QWidget* second = main->Controls.CreateLayoutControl(QLL_SHEET, tab, false);
  EXPECT_EQ(tab->count(), 2);
  EXPECT_EQ(tab->currentWidget(), second);
  // Each new sheet made itself the current page, so the second one is active up to here.
  // Registering the page control goes back to the first page, and therefore has to come after its
  // sheets were made.
  main->Controls.RegisterLayoutControl(tab);
  EXPECT_EQ(tab->currentIndex(), 0);
}

// The first browser has no target, so it is registered under the empty name and that name becomes
// the default. Names that match no entry end at the default browser, "screen" included, while a
// real target such as "side" is matched without regard to case.
TEST_F(ControlFactoryTest, TheFirstUntargetedBrowserIsTheDefault) {
  panes.targets = {"", "side"};
  ASSERT_TRUE(Build(R"(<MAINWINDOW><BROWSER NAME="b1"/><BROWSER NAME="b2"/></MAINWINDOW>)", &panes));
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"", "side"}));
  EXPECT_EQ(main->Controls.FDefaultTarget, "");
  QWidget* first = Find("b1");
  for (const char* name : {"screen", "", "unknown", "SCREEN"})
    EXPECT_EQ(main->Controls.FindBrowserTarget(name), first) << name;
  EXPECT_EQ(main->Controls.FindBrowserTarget("SIDE"), Find("b2"));
}

TEST_F(ControlFactoryTest, ScreenTargetsAndSplitPanes) {
  // In layout order the two browsers get "side" and "Screen", the two split panes "Screen" and
  // "other". The registry grows from side to Screen, side and then takes the rest at its end, so
  // one name can stand in it twice.
  panes.targets = {"side", "Screen", "Screen", "other"};
  ASSERT_TRUE(Build(R"(<MAINWINDOW><BROWSER/><BROWSER/><SPLITPANE/><SPLITPANE/></MAINWINDOW>)", &panes));
  // The browser named Screen goes first and is the default; the split panes' test is
  // exact, so their "Screen" is appended.
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"Screen", "side", "Screen", "other"}));
  EXPECT_EQ(main->Controls.FDefaultTarget, "Screen");
}

// Both browsers come without a target. The first is made before any popup window and keeps the
// empty name; the second is made when "pw" already exists and is registered as "popup", so it does
// not compete for the default.
TEST_F(ControlFactoryTest, UntargetedBrowsersBecomePopupsOnceAPopupWindowExists) {
  panes.targets = {"", ""};
  ASSERT_TRUE(
      Build(R"(<SCREEN><MAINWINDOW><BROWSER/></MAINWINDOW><POPUPWINDOW NAME="pw"><BROWSER/></POPUPWINDOW></SCREEN>)",
            &panes));
  EXPECT_EQ(TargetNames(), (std::vector<std::string>{"", "popup"}));
}

// With the option off, an unknown name gives the default browser even if it cannot be seen. With
// it on, the registered browsers are tried in order and the first visible one is taken: b1 is
// under a hidden panel, so b2. A name that matches a visible browser, "third", still wins over
// that search.
TEST_F(ControlFactoryTest, NewBrowserTargetPicksTheFirstVisibleBrowser) {
  panes.targets = {"", "side", "third"};
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <PANEL NAME="outer" INBORDER="raised"><PANEL NAME="hide" INBORDER="raised"><BROWSER NAME="b1"/></PANEL></PANEL>
  <PANEL NAME="top" INBORDER="raised"><BROWSER NAME="b2"/></PANEL>
  <PANEL NAME="p3" INBORDER="raised"><BROWSER NAME="b3"/></PANEL>
</MAINWINDOW>)",
                    &panes));
  // This panel lies one level below "outer" on purpose: a hidden panel directly on the main window
  // would not make its browser count as hidden.
  Find("hide")->hide();
  struct Case {
    bool option;
    const char* name;
    const char* expected;  // null: none
  };
  const Case cases[] = {{false, "", "b1"},       {false, "unknown", "b1"}, {true, "", "b2"},
                        {true, "unknown", "b2"}, {true, "screen", "b2"},   {true, "third", "b3"}};
  for (const Case& c : cases) {
    SetNewTarget(c.option);
    QWidget* found = main->Controls.FindBrowserTarget(c.name);
    EXPECT_EQ(found, c.expected ? Find(c.expected) : nullptr) << c.option << " " << c.name;
  }
  // What sits directly on the main window is not tested itself.
  Find("top")->hide();
  // The option is still on from the last case, so this is the visibility search, and b2 passes
  // although its panel "top" is hidden.
  EXPECT_EQ(main->Controls.FindBrowserTarget("unknown"), Find("b2"));
  Find("b2")->hide();
  Find("b3")->hide();
  SetNewTarget(true);
  // With all three browsers out of sight the search returns null and does not fall back to the
  // default, so callers must be ready for it.
  EXPECT_EQ(main->Controls.FindBrowserTarget("unknown"), nullptr);
}

TEST_F(ControlFactoryTest, ABrowserOnAnInactivePageIsNotVisible) {
  panes.targets = {"a", "b"};
  ASSERT_TRUE(Build(R"(<MAINWINDOW><TAB NAME="tab">
  <SHEET NAME="s1" CAPTION="One"><BROWSER NAME="b1"/></SHEET>
  <SHEET NAME="s2" CAPTION="Two"><BROWSER NAME="b2"/></SHEET>
</TAB></MAINWINDOW>)",
                    &panes));
  main->FirstShow();
  // After the first show the first page is the active one, so only the browser on it counts as
  // visible. A null browser counts as visible too.
  EXPECT_TRUE(main->Controls.IsBrowserVisible(Find("b1")));
  EXPECT_FALSE(main->Controls.IsBrowserVisible(Find("b2")));
  EXPECT_TRUE(main->Controls.IsBrowserVisible(nullptr));
  // Only the reader's change of the page is reported to the main window.
  EXPECT_TRUE(main->Events.empty());
  auto* tab = dynamic_cast<TQLTab*>(Find("tab"));
  // The click goes to the tab bar, because the change has to come from the reader to be reported;
  // the building and the first show left Events empty. tabRect is in the tab bar's own
  // coordinates, as mouseClick expects.
  QTest::mouseClick(tab->tabBar(), Qt::LeftButton, {}, tab->tabBar()->tabRect(1).center());
  EXPECT_EQ(tab->currentIndex(), 1);
  EXPECT_TRUE(main->Controls.IsBrowserVisible(Find("b2")));
  EXPECT_EQ(main->Events, (std::vector<std::string>{"TabChanging:tab", "TabChange:tab"}));
}

// One layout fills several registries: a control is entered by its kind, by its attributes or by
// its name, and may be in more than one of them.
TEST_F(ControlFactoryTest, RegistrationByKindAndName) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <BUTTON NAME="g1" GROUP="2" WIDTH="10"/><BUTTON NAME="g2" GROUP="2" WIDTH="10"/><BUTTON NAME="g3" GROUP="2" WIDTH="10"/>
  <BUTTON NAME="other" GROUP="3" WIDTH="10" DEFAULT="yes"/>
  <LABEL NAME="PRINTBUTTON"/><LABEL NAME="HASNOTE_x"/><LABEL NAME="PRINTMARKCOUNTLABEL"/>
  <LABEL NAME="BASKETCOUNTLABELwork"/><LABEL NAME="NOTECOUNTLABEL2"/>
  <SEDIT NAME="query" SHORTCUT="Strg+F"/><SEDIT NAME="query2" SHORTCUT="Strg+F"/>
</MAINWINDOW>)"));
  const TLayoutControls& c = main->Controls;
  EXPECT_EQ(c.FNumberedButtons.size(), 4u);
  EXPECT_EQ(c.FDefaultButton, Find("other"));
  auto* g2 = Find<TQLButton>("g2");
  // A click presses the button and releases the others of its group. Group 3 is not touched, and
  // being the default button does not press "other" either.
  g2->DoClick();
  EXPECT_TRUE(g2->Down());
  EXPECT_FALSE(Find<TQLButton>("g1")->Down());
  Find<TQLButton>("g1")->DoClick();
  EXPECT_TRUE(Find<TQLButton>("g1")->Down());
  EXPECT_FALSE(g2->Down());
  EXPECT_FALSE(Find<TQLButton>("other")->Down());

  std::vector<std::string> state, counts;
  for (const auto& o : c.FStateControls) state.push_back(o->objectName().toStdString());
  for (const auto& o : c.FCountLabels) counts.push_back(o->objectName().toStdString());
  // Part of the names match by their beginning, as HASNOTE_x and BASKETCOUNTLABELwork show.
  // PRINTMARKCOUNTLABEL is in both lists, NOTECOUNTLABEL2 in neither.
  EXPECT_EQ(state, (std::vector<std::string>{"PRINTBUTTON", "HASNOTE_x", "PRINTMARKCOUNTLABEL"}));
  EXPECT_EQ(counts, (std::vector<std::string>{"PRINTMARKCOUNTLABEL", "BASKETCOUNTLABELwork"}));

  // Two controls under one key: both kept, the key the decimal code.
  const std::string key = std::to_string(ParseShortcutText("Strg+F"));
  int found = 0;
  // The comparison adds 1 for each entry with this key; a lookup by key alone could not show that
  // the second control was kept beside the first.
  for (int i = 0; i < c.FShortcuts.Count(); ++i) found += c.FShortcuts[i] == key;
  EXPECT_EQ(found, 2);
  EXPECT_EQ(c.Panes.FSearchFields.size(), 2u);
}

TEST_F(ControlFactoryTest, NamedPanesAreFoundIgnoringCase) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW><NOTE NAME="UserNote"><LABEL NAME="inside"/></NOTE></MAINWINDOW>)", &panes));
  EXPECT_EQ(main->Controls.FindNamedControl("usernote"), Find("UserNote"));
  EXPECT_EQ(main->Controls.FindNamedControl("none"), nullptr);
  // The children of a pane from the pane factory are placed in the widget it returned, as with a
  // panel.
  EXPECT_EQ(Find("inside")->parentWidget(), Find("UserNote"));
}

}  // namespace
}  // namespace layouttest
