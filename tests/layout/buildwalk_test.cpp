// The build walk: attribute conversions, flow rows and line breaks, automatic panel
// heights, default names, duplicate names, faulty elements that do not stop the build,
// and elements met before the main window.
#include "layout/buildwalk.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "ui/imagebutton.h"
#include "ui/panel.h"
#include "ui/stdcontrols.h"
#include "ui/tabs.h"

namespace layouttest {
namespace {

// The same words go through three converters, so each row also fixes what a converter returns for
// a word it does not know: alNone, taLeftJustify and bvNone. "right" is the one word in the table
// that two of them accept, giving alRight as well as taRightJustify.
TEST(LayoutConversions, WordsCompareExactly) {
  struct Case {
    const char* text;
    TAlign align;
    TAlignment alignment;
    TBevelCut bevel;
  };
  const Case cases[] = {
      {"top", TAlign::alTop, TAlignment::taLeftJustify, TBevelCut::bvNone},
      {"client", TAlign::alClient, TAlignment::taLeftJustify, TBevelCut::bvNone},
      {"right", TAlign::alRight, TAlignment::taRightJustify, TBevelCut::bvNone},
      {"center", TAlign::alNone, TAlignment::taCenter, TBevelCut::bvNone},
      {"Top", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvNone},
      {"raised", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvRaised},
      {"lowered", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvLowered},
      {"space", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvSpace},
      {"Space", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvNone},
      {"Raised", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvNone},
      {"", TAlign::alNone, TAlignment::taLeftJustify, TBevelCut::bvNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLayoutAlign(c.text), c.align) << c.text;
    EXPECT_EQ(ParseLayoutAlignment(c.text), c.alignment) << c.text;
    EXPECT_EQ(ParseLayoutBevel(c.text), c.bevel) << c.text;
  }
  EXPECT_EQ(ParseLayoutBevelStyle("raised"), TBevelStyle::bsRaised);
  // The fallbacks differ between converters. A bevel cut that is not known becomes bvNone, but an
  // unknown style still draws something: "box" is no style word and gives bsLowered, as "Box"
  // gives bsBottomLine for the shape.
  EXPECT_EQ(ParseLayoutBevelStyle("box"), TBevelStyle::bsLowered);
  EXPECT_EQ(ParseLayoutBevelShape("frame"), TBevelShape::bsFrame);
  EXPECT_EQ(ParseLayoutBevelShape("spacer"), TBevelShape::bsSpacer);
  EXPECT_EQ(ParseLayoutBevelShape("Box"), TBevelShape::bsBottomLine);
}

// Blanks around the number and a leading sign are accepted, but the rest must be digits to the
// end: "12a" gives 0, not 12. Values outside int32_t are not clamped either, so 2147483648, one
// above INT32_MAX, also gives 0. A result of 0 therefore does not tell a real zero from a bad
// text.
TEST(LayoutConversions, IntegersAreWholeSignedNumbers) {
  const std::pair<const char*, int32_t> cases[] = {{" 12 ", 12},
                                                   {"-3", -3},
                                                   {"+7", 7},
                                                   {"12a", 0},
                                                   {"", 0},
                                                   {"x", 0},
                                                   {"2147483647", INT32_MAX},
                                                   {"2147483648", 0},
                                                   {"-2147483648", INT32_MIN},
                                                   {"1.5", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseLayoutInt(text), value) << text;
  // Starting from 5 shows that a failed parse leaves the caller's variable alone. A caller can
  // thus preset its default, and the return value tells failure from a parsed zero.
  int32_t kept = 5;
  EXPECT_FALSE(TryParseLayoutInt("five", kept));
  EXPECT_EQ(kept, 5);
}

// The pairs are joined by one blank and values are not quoted, so a caption with blanks cannot be
// split back reliably; the text serves messages such as the walk's "Attrs:" log lines. The %c%
// comes through unreplaced.
TEST(LayoutConversions, AttributesAsTextKeepRawValuesInOrder) {
  TQLAttrs attrs;
  SetAttr(attrs, QLLA_NAME, "a");
  SetAttr(attrs, QLLA_CAPTION, "b %c%");
  EXPECT_EQ(LayoutAttributesToText(attrs), "NAME=a CAPTION=b %c%");
  EXPECT_EQ(LayoutAttributesToText({}), "");
}

// The word has to stop at the end of the text, at a bracket or at a blank. "func_notiz" and
// "func_notesearch" both begin with func_no and must still give mrNone, or such a click would
// close a dialog with mrNo. The calls listed inside func_subcall are looked at too.
TEST(LayoutConversions, ModalResultsNeedTheWholeWord) {
  const std::pair<const char*, int32_t> cases[] = {
      {"func_ok", mrOk},           {"func_ok(CALL:func_print)", mrOk},
      {"func_cancel()", mrCancel}, {"func_no", mrNo},
      {"func_notiz", mrNone},      {"func_notesearch(TARGET:x)", mrNone},
      {"func_print", mrNone},      {"func_subcall(func_show func_cancel)", mrCancel}};
  for (const auto& [click, result] : cases) EXPECT_EQ(LayoutModalResult(click), result) << click;
}

// Names stay unique among many siblings (where the names are looked up in an index, not by
// a scan): in any case, also against names given without this routine, after a sibling
// was renamed, freed or moved to another owner.
TEST(LayoutComponentNames, UniqueAmongManySiblingsWhateverHappenedToThem) {
  // The same steps run with few and with many siblings, so a difference between the scan and the
  // index would show. Four is the least that works: the steps use up children 0, 1 and 2 and the
  // last one, which must be a different widget.
  for (const int siblings : {4, 200}) {
    SCOPED_TRACE(siblings);
    QWidget owner;
    std::vector<QWidget*> children;
    for (int i = 0; i < siblings; ++i) {
      children.push_back(new QWidget(&owner));
      SetComponentName(children.back(), "c" + std::to_string(i));
    }
    // A successful call leaves its widget under the owner, so the name is taken from then on and
    // the order of the expectations matters: "neu" succeeds first, and only because of that is
    // "NEU" refused. A refused widget is deleted so that it does not stay among the siblings.
    auto named = [&](const std::string& name) {
      auto* child = new QWidget(&owner);
      try {
        SetComponentName(child, name);
        return true;
      } catch (const std::runtime_error&) {
        delete child;
        return false;
      }
    };
    EXPECT_FALSE(named("C1"));
    EXPECT_FALSE(named("c" + std::to_string(siblings - 1)));
    EXPECT_TRUE(named("neu"));
    EXPECT_FALSE(named("NEU"));
    // Renamed by the routine itself: the old name is free, the new one taken.
    SetComponentName(children[1], "umbenannt");
    EXPECT_TRUE(named("c1"));
    EXPECT_FALSE(named("Umbenannt"));
    // Named from outside.
    children[2]->setObjectName("Fremd");
    // setObjectName bypasses SetComponentName, so the routine has to notice both effects by
    // itself: "Fremd" is now taken, and "c2" on the next line is free again.
    EXPECT_FALSE(named("fremd"));
    EXPECT_TRUE(named("c2"));
    // Freed, and moved to another owner.
    delete children[0];
    // Deleting a QWidget takes it out of its parent's children, so an entry for "c0" left in the
    // index must not count, nor be followed to the freed widget.
    EXPECT_TRUE(named("c0"));
    QWidget other;
    children[siblings - 1]->setParent(&other);
    // Uniqueness holds per owner: the moved child still bears this name, but under the other
    // widget. That widget is local to the loop pass and frees the child with it.
    EXPECT_TRUE(named("c" + std::to_string(siblings - 1)));
    // A new sibling named before it was taken in: its name counts.
    auto* late = new QWidget;
    // The name is set while the widget has no parent, so there is no owner yet in which it could
    // be noted. Only setParent brings it among the siblings.
    late->setObjectName("spaet");
    late->setParent(&owner);
    EXPECT_FALSE(named("SPAET"));
    // A component may keep its own name; an empty name repeats.
    EXPECT_NO_THROW(SetComponentName(late, "spaet"));
    // The first call leaves a sibling with an empty name behind, which the second would collide
    // with if empty names were compared like others.
    EXPECT_TRUE(named(""));
    EXPECT_TRUE(named(""));
  }
}

class LayoutWalkTest : public BuildTest {};

// Worked through: "a" takes 40 of the first row, so "b" starts at x 40. The break moves down by
// the tallest control, 25, not by the last one's height. In the second row LEFT="100" moves "d",
// and the flow goes on from there: "e" lands at 100 + 15 = 115.
TEST_F(LayoutWalkTest, LabelsFlowInRowsAndBreakBelowTheTallest) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <LABEL NAME="a" WIDTH="40" HEIGHT="10"/><LABEL NAME="b" WIDTH="30" HEIGHT="25"/><BR/>
  <LABEL NAME="c" WIDTH="20" HEIGHT="10"/>
  <LABEL NAME="d" LEFT="100" WIDTH="15" HEIGHT="10"/><LABEL NAME="e" WIDTH="5" HEIGHT="5"/>
</MAINWINDOW>)"));
  struct Place {
    const char* name;
    int x, y;
  };
  for (const Place& p :
       {Place{"a", 0, 0}, Place{"b", 40, 0}, Place{"c", 0, 25}, Place{"d", 100, 25}, Place{"e", 115, 25}}) {
    QWidget* w = Find(p.name);
    ASSERT_NE(w, nullptr) << p.name;
    EXPECT_EQ(w->pos(), QPoint(p.x, p.y)) << p.name;
  }
}

// A panel's children flow in a row of their own that starts at its corner, while the panel itself
// takes part in the row outside. The cases share one window, so each label's place depends on the
// panel written just before it.
TEST_F(LayoutWalkTest, PanelsTakeTheirChildrensHeightAndPassTheFlowOn) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW WIDTH="400" HEIGHT="300">
  <PANEL NAME="auto" WIDTH="100" INBORDER="raised">
    <BUTTON NAME="b1" WIDTH="20" HEIGHT="20"/><BUTTON NAME="b2" WIDTH="20" HEIGHT="24"/>
  </PANEL>
  <LABEL NAME="l1" WIDTH="10" HEIGHT="10"/>
  <PANEL NAME="topbar" ALIGN="top" HEIGHT="30" INBORDER="raised"/>
  <LABEL NAME="l2" WIDTH="10" HEIGHT="10"/>
  <PANEL NAME="hidden" LEFT="50" TOP="200" WIDTH="40" HEIGHT="40" VISIBLE="no" INBORDER="raised"/>
  <LABEL NAME="l3" WIDTH="10" HEIGHT="10"/>
  <PANEL NAME="empty" LEFT="0" TOP="260" WIDTH="40" INBORDER="raised"/>
  <PANEL NAME="client" ALIGN="client" INBORDER="raised"><LABEL WIDTH="5" HEIGHT="5"/></PANEL>
</MAINWINDOW>)"));
  // Without a HEIGHT the panel takes the lower edge of its children; the buttons share one row, so
  // that is the larger of 20 and 24.
  EXPECT_EQ(Find("auto")->height(), 24);
  EXPECT_EQ(Find("b2")->pos(), QPoint(20, 0));
  EXPECT_EQ(Find("l1")->pos(), QPoint(100, 0));
  // Below the top-aligned bar, at the left.
  EXPECT_EQ(Find("l2")->pos(), QPoint(0, Find("topbar")->y() + 30));
  // The hidden panel still sets the flow to its LEFT and TOP but uses up no width; were its 40
  // counted, the label would be at x 90.
  EXPECT_EQ(Find("l3")->pos(), QPoint(50, 200));
  EXPECT_EQ(Find("empty")->height(), 0);
  // A client-aligned panel gets its height from the space left over. The automatic height would
  // have given exactly 5 here, the height of its label.
  EXPECT_GT(Find("client")->height(), 5);
}

// One counter serves the whole layout and does not restart at the popup window. A control with a
// name uses no number, so the labels around "x" become C2 and C3, and the main window without a
// name uses none either, or its label would not be C1.
TEST_F(LayoutWalkTest, UnnamedControlsAreNumberedAcrossWindows) {
  ASSERT_TRUE(Build(R"(<SCREEN><MAINWINDOW><LABEL/></MAINWINDOW>
<POPUPWINDOW NAME="dlg"><LABEL/><LABEL NAME="x"/><LABEL/></POPUPWINDOW></SCREEN>)"));
  EXPECT_NE(Find("C1"), nullptr);
  ASSERT_EQ(main->FPopupWindows.size(), 1u);
  QWidget* dialog = main->FPopupWindows[0].second;
  // The search starts at the dialog, so a C2 that ended up in the main window would not satisfy
  // it.
  EXPECT_NE(dialog->findChild<QWidget*>("C2"), nullptr);
  EXPECT_NE(dialog->findChild<QWidget*>("C3"), nullptr);
  EXPECT_EQ(dialog->objectName(), "dlg");
}

// Names are compared trimmed and without regard to case, so " side " and "SIDE" both repeat
// "Side". The messages print the raw name, which is why the first has two blanks before "Letztes".
// Neither duplicate makes Build return false, since the halt object receives nothing.
TEST_F(LayoutWalkTest, DuplicateNamesAreLoggedEveryTimeAndBoxedOnce) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <PANEL NAME="Side" INBORDER="raised"/><PANEL NAME=" side " INBORDER="raised"/><LABEL NAME="SIDE"/>
</MAINWINDOW>)"));
  // The message names the element handled before the duplicate, with its name as written.
  EXPECT_EQ(Logged("Fehler beim Parsen \"t.qll, Name ist doppelt vergeben: side  Letztes Element:PANEL NAME=Side"),
            1);
  EXPECT_EQ(Logged("Name ist doppelt vergeben:SIDE Letztes Element:PANEL NAME= side "), 1);
  // Two duplicates were logged but one message was shown; the second went to the log alone.
  ASSERT_EQ(main->Messages.size(), 1u);
  EXPECT_EQ(main->Messages[0], "Fehler beim Parsen \"t.qll, Name ist doppelt vergeben: side  Letztes Element:PANEL NAME=Side");
  // Built all the same; the platform refuses a second equal name in one container.
  EXPECT_EQ(Logged("Exception in create element:PANEL Attrs:NAME= side  INBORDER=raised Exception:"), 1);
}

// The sheet fails because its container is a panel and not a page control. The walk catches the
// exception for this one element, logs it with its attributes and goes on with the children, which
// take the sheet's container as their own.
TEST_F(LayoutWalkTest, AFaultyElementIsLoggedAndItsChildrenStillBuilt) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <PANEL NAME="host" WIDTH="200" INBORDER="raised">
    <SHEET NAME="lost" CAPTION="x"><LABEL NAME="orphan" WIDTH="30" HEIGHT="12"/></SHEET>
    <LABEL NAME="after" WIDTH="10" HEIGHT="10"/>
  </PANEL>
</MAINWINDOW>)"));
  EXPECT_EQ(Logged("Exception in create element:SHEET Attrs:NAME=lost CAPTION=x Exception:"), 1);
  QWidget* orphan = Find("orphan");
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->parentWidget(), Find("host"));
  // The children had a row of their own; the failed sheet moved no flow.
  EXPECT_EQ(orphan->pos(), QPoint(0, 0));
  // Had the orphan, 30 wide, shared the panel's row, this label would start at x 30.
  EXPECT_EQ(Find("after")->pos(), QPoint(0, 0));
  EXPECT_EQ(Find("lost"), nullptr);
}

// The popup window is dropped like the button, although it would be a window of its own. Dropping
// them counts as no failure, so Build still returns true.
TEST_F(LayoutWalkTest, ControlsBeforeTheMainWindowAreSkippedSilently) {
  ASSERT_TRUE(Build(
      R"(<SCREEN><BUTTON NAME="early"/><POPUPWINDOW NAME="p"/><MAINWINDOW><LABEL NAME="late"/></MAINWINDOW></SCREEN>)"));
  EXPECT_EQ(Find("early"), nullptr);
  EXPECT_TRUE(main->FPopupWindows.empty());
  EXPECT_NE(Find("late"), nullptr);
  EXPECT_EQ(Logged("Exception"), 0);
}

// Build gets no pane factory here, so the browser and the contents pane are made as placeholders.
TEST_F(LayoutWalkTest, ElementsOfLaterPanesStandInWithoutFailing) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW><TITLEBAR CAPTION="TITLE"/>
  <BROWSER NAME="screen" ALIGN="client"/><TOC NAME="toc" WIDTH="30" HEIGHT="40"/><LABEL NAME="next" WIDTH="5"/>
</MAINWINDOW>)"));
  EXPECT_EQ(Logged("Exception"), 0);
  EXPECT_EQ(Logged("Layout element without its control yet: TITLEBAR"), 0);  // the bars' own control
  EXPECT_EQ(Logged("Layout element without its control yet: BROWSER"), 1);
  // A stand-in keeps its place, name and size in the window.
  QWidget* toc = Find("toc");
  ASSERT_NE(toc, nullptr);
  EXPECT_EQ(toc->size(), QSize(30, 40));
  // Registration works with the placeholder as with a real pane, so code that uses FContentsPane
  // finds a widget there.
  EXPECT_EQ(main->Controls.Panes.FContentsPane, toc);
  EXPECT_EQ(GetAlign(Find("screen")), TAlign::alClient);
}

TEST_F(LayoutWalkTest, CommonAttributesAndFonts) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW>
  <LABEL NAME="u" ID="12" ENABLE="no" FONTNAME="Liberation Serif" FONTSIZE="14" FONTSTYLE="underline"/>
  <LABEL NAME="plain" FONTSTYLE="none" VISIBLE="no"/>
  <LABEL NAME="bi" FONTSTYLE="bold,italic" FONTCOLOR="#FF0000"/>
  <PANEL NAME="p" INBORDER="raised"><LABEL NAME="nested" ID="13"/></PANEL>
</MAINWINDOW>)"));
  QWidget* u = Find("u");
  EXPECT_EQ(ComponentTag(u), 12);
  EXPECT_FALSE(u->isEnabled());
  EXPECT_EQ(u->font().family(), "Liberation Serif");
  EXPECT_EQ(u->font().pointSize(), 14);
  EXPECT_TRUE(u->font().underline());
  EXPECT_FALSE(u->font().bold() || u->font().italic());
  QWidget* plain = Find("plain");
  EXPECT_FALSE(plain->font().underline() || plain->font().bold());
  EXPECT_TRUE(plain->isHidden());
  EXPECT_EQ(plain->font().family(), "Arial");  // the settings object's default
  QWidget* bi = Find("bi");
  EXPECT_TRUE(bi->font().bold() && bi->font().italic());
  EXPECT_EQ(bi->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // References by ID find only what the main window holds directly.
  EXPECT_EQ(main->Controls.FindComponentByRef(":12"), u);
  // The label with ID 13 sits inside panel "p" and is out of reach by ID, while the lookups by
  // name that follow do find a control at that depth.
  EXPECT_EQ(main->Controls.FindComponentByRef(":13"), nullptr);
  EXPECT_EQ(main->Controls.FindComponentByRef("NAME:NESTED"), Find("nested"));
  EXPECT_EQ(main->Controls.FindComponentByRef("NAME:nested__func_show"), Find("nested"));
  // A reference needs its colon, and an ID must be a whole number: "1a" finds nothing and is not
  // read as 1.
  EXPECT_EQ(main->Controls.FindComponentByRef("x:1a"), nullptr);
  EXPECT_EQ(main->Controls.FindComponentByRef("nested"), nullptr);
}

// ANCHORS is only remembered while the layout is built and takes effect in FirstShow; code that
// reads anchors before that sees the defaults. A control without the attribute keeps
// DefaultAnchors afterwards as well.
TEST_F(LayoutWalkTest, AnchorsWaitForTheFirstShow) {
  ASSERT_TRUE(Build(R"(<MAINWINDOW><LABEL NAME="a" ANCHORS="left,bottom"/><LABEL NAME="b"/></MAINWINDOW>)"));
  EXPECT_EQ(GetAnchors(Find("a")), DefaultAnchors);
  main->FirstShow();
  EXPECT_EQ(GetAnchors(Find("a")), akLeft | akBottom);
  EXPECT_EQ(GetAnchors(Find("b")), DefaultAnchors);
}

}  // namespace
}  // namespace layouttest
