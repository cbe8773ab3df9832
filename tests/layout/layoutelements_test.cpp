// The elements of windows, menus and options, and the basic controls, as a layout builds
// them: placement in the work area, popup windows, menus with their shortcuts, the tool
// menu bar, option defaults and read actions, panels and their label form, buttons with
// toggles and modal results, lists, radio groups, splitters; and a layout with every one
// of them on screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QEnterEvent>
#include <QKeyEvent>

#include "build_fixture.h"
#include "core/language.h"
#include "support/picture_fixtures.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/buttonbar.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/shortcuts.h"
#include "layout/showevents.h"
#include "ui/menuitem.h"
#include "ui/panel.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/scroller.h"
#include "ui/searchedit.h"
#include "ui/stdcontrols.h"
#include "ui/tabs.h"
#include "ui/titlebar.h"

namespace layouttest {
namespace {

// Feeds short layout sources through the loader and checks the windows and controls that come out:
// their geometry, flow, captions, colours, filed lists and actions. Nearly every test hands its
// markup to Build, then looks controls up with Find or in the lists of main, while Logged counts
// the log lines of failed elements. Whatever the build reads, such as picture files, the work
// area, options or the language, has to be in place before Build. Record hooks into the action
// table of the main window just built, so it comes after Build, and the actions it catches collect
// in runs for comparison in call order.
class LayoutElementsTest : public BuildTest {
 protected:
  // The base set-up runs first, then the language goes into tools for the builds to read. It is
  // given as text and not as a file: "#Plain" in a caption comes out as "Inhalt", while "Count"
  // leads to a text with a %d slot.
  void SetUp() override {
    BuildTest::SetUp();
    tools.FLanguage =
        std::make_unique<TQLLanguage>("", false, "[Quillarium7Q7]\r\nQL-Count=%d Treffer\r\nQL-Plain=Inhalt\r\n", "QL");
  }
  // Records the runs of an action word: "<word>:<sender name>".
  void Record(const char* word) {
    // The handler keeps the bare pointer to the word, not a copy, so callers must pass a string
    // that outlives it, such as a literal. The sender's object name shows which element ran the
    // action, for example "func_help:FQLV1Main" for the main window.
    main->ActionTable.SetHandler(word, [this, word](QObject* sender) {
      runs.push_back(std::string(word) + ":" + sender->objectName().toStdString());
    });
  }
  // Runs pile up in call order and are not cleared between checks, so a later comparison within
  // one test has to list the earlier runs as well. GoogleTest makes a new fixture for each test,
  // which starts the list empty again.
  std::vector<std::string> runs;
};

TEST_F(LayoutElementsTest, TheMainWindowFitsTheWorkArea) {
  // The origin is not (0, 0), so a position that leaves out the work area's own offset shows up as
  // a wrong number in the cases below.
  work = QRect(10, 20, 800, 600);
  struct Case {
    const char* attrs;
    QRect geometry;  // null: not checked
    bool maximized;
  };
  // First row: the width is cut from 1000 to 800, which puts the left edge at 10, and the top is
  // 20 + (600 - 300) / 2 = 170. Second row: LEFT and TOP count from the work area's corner, so 10
  // + 30 = 40 and 20 + 5 = 25. Third row: a maximized window ignores LEFT and WIDTH here and keeps
  // the 640 x 480 that Qt gives a widget nobody has sized.
  const Case cases[] = {
      // Too wide: the work area's width; no position: centred in it.
      {R"L(WIDTH="1000" HEIGHT="300")L", QRect(10, 170, 800, 300), false},
      {R"L(LEFT="30" TOP="5" WIDTH="200" HEIGHT="100")L", QRect(40, 25, 200, 100), false},
      {R"L(WINDOWSTATE="maximized" LEFT="30" WIDTH="200")L", QRect(0, 0, 640, 480), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Build(std::string("<MAINWINDOW ") + c.attrs + "/>")) << c.attrs;
    EXPECT_EQ(main->Main->geometry(), c.geometry) << c.attrs;
    EXPECT_EQ(main->FStartMaximized, c.maximized) << c.attrs;
  }
}

// ICON: an icon file gives the program every size it holds; another picture gives its one
// size; a name that leads out of the program folder or a file that does not load changes
// nothing.
TEST_F(LayoutElementsTest, TheMainWindowsIconComesFromAnIconFileOrAPicture) {
  // The file is written as "Reader.ICO" but the layout asks for "reader.ico", so on a
  // case-sensitive file system the first case passes only if the lookup ignores case.
  quilltest::WriteFile(Program() + "Reader.ICO", quilltest::AsString(quilltest::IconFile({16, 32})));
  WriteStrip(Program() + "logo.bmp", {Qt::green}, 24);
  quilltest::WriteFile(Program() + "broken.ico", "no picture");
  struct Case {
    const char* icon;
    QList<QSize> sizes;  // empty: the icon stays unchanged
  };
  const Case cases[] = {
      {"reader.ico", {QSize(16, 16), QSize(32, 32)}},
      {"logo.bmp", {QSize(24, 24)}},
      {"broken.ico", {}},
      {"..\\program\\reader.ico", {}},
      {"/etc/reader.ico", {}},
  };
  for (const Case& c : cases) {
    // Each case starts from a new icon of its own. Without that, an icon left by the case before
    // could pass for an unchanged one.
    const QIcon before = QIcon(QPixmap(4, 4));
    qApp->setWindowIcon(before);
    ASSERT_TRUE(Build(std::string("<MAINWINDOW ICON=\"") + c.icon + "\"/>")) << c.icon;
    if (c.sizes.isEmpty()) {
      // Copies of a QIcon share their cache key, so an equal key means that the very icon set
      // before the build is still there. Comparing sizes could not tell it from another picture of
      // the same size.
      EXPECT_EQ(qApp->windowIcon().cacheKey(), before.cacheKey()) << c.icon;
    } else {
      EXPECT_EQ(qApp->windowIcon().availableSizes(), c.sizes) << c.icon;
    }
  }
  // The window icon belongs to the application and not to the window, so it would carry over into
  // the tests that run later in this process.
  qApp->setWindowIcon(QIcon());
}

TEST_F(LayoutElementsTest, MainWindowCaptionFrameColourAndShowActions) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW TITLEBAR="no" BGCOLOR="#FF0000" MINWIDTH="300" SHOW="func_exit" ONSHOW="func_help">
  <PANEL NAME="box" WIDTH="10" HEIGHT="10"/></MAINWINDOW>)L"));
  QWidget* form = main->Main.get();
  // The element has no CAPTION, so the title falls back to this text.
  EXPECT_EQ(form->windowTitle(), "Quillarium7Q7");  // the project title
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->minimumWidth(), 300);
  // Window colours are held as 0xBBGGRR: "#FF0000" in the layout is red and reads back as
  // 0x0000FF. The other numeric colour checks in these tests swap their bytes the same way.
  EXPECT_EQ(LayoutWindowColor(form), 0x0000FFu);
  // The window's colour is the default of what follows.
  EXPECT_EQ(Find("box")->palette().color(QPalette::Window), QColor(255, 0, 0));
  Record("func_exit");
  Record("func_help");
  // SHOW and ONSHOW are kept as two separate callbacks on the main window. The test calls them
  // itself, with the form as sender, after the handlers have been recorded.
  main->FShowAction(form);
  main->FOnShowAction(form);
  EXPECT_EQ(runs, (std::vector<std::string>{"func_exit:FQLV1Main", "func_help:FQLV1Main"}));
}

// The own title bar of a window without the system's caption: along the top, the caption
// from LEFT on, the buttons ending at RIGHT (2 pixels for 0), "TITLE" the program's title.
TEST_F(LayoutElementsTest, TheTitleBarTakesItsPicturesMarginsAndCaption) {
  // All three strips hold a single 14 pixel frame, matching IMGCNT="1" below; the position checks
  // count on that width.
  WriteStrip(Program() + "close.bmp", {Qt::red}, 14);
  WriteStrip(Program() + "max.bmp", {Qt::green}, 14);
  WriteStrip(Program() + "min.bmp", {Qt::blue}, 14);
  struct Case {
    const char* attrs;
    int closeRight;  // distance of the close button from the right edge
    const char* caption;
  };
  // For a bar 400 pixels wide, RIGHT="0" puts the close button's right edge at 400 - 2 = 398 and
  // its left edge at 384. RIGHT="12" puts them at 388 and 374. CAPTION="TITLE" is replaced by the
  // window's own caption "Handbuch", while other text is taken as it stands.
  const Case cases[] = {
      {R"(RIGHT="0" LEFT="6" CAPTION="TITLE")", 2, "Handbuch"},
      {R"(RIGHT="12" CAPTION="Eigener Titel" ICON="no")", 12, "Eigener Titel"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Build(std::string(R"(<MAINWINDOW TITLEBAR="no" CAPTION="Handbuch" WIDTH="400" HEIGHT="300">
      <TITLEBAR NAME="tb" HEIGHT="20" BGCOLOR="#102030" CLOSE="close.bmp" MAXIMIZE="max.bmp" MINIMIZE="min.bmp" IMGCNT="1" )") +
                      c.attrs + R"(/><PANEL NAME="rest" ALIGN="client"/></MAINWINDOW>)"))
        << c.attrs;
    main->Main->show();
    // The checks compare the bar with the real width of the window, so they wait until the window
    // is on screen and has its final size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main->Main.get()));
    auto* bar = Find<TQLTitleBar>("tb");
    ASSERT_NE(bar, nullptr) << c.attrs;
    EXPECT_EQ(GetAlign(bar), TAlign::alTop);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, main->Main->width(), 20));
    EXPECT_EQ(Find("rest")->y(), 20);
    // The bar is 20 high and the picture 14, so (20 - 14) / 2 = 3 pixels stay free above the
    // button.
    EXPECT_EQ(bar->FCloseButton->y(), 3);  // centred
    EXPECT_EQ(bar->Color(), 0x302010u);
    ASSERT_TRUE(bar->FCloseButton && bar->FMaximizeButton && bar->FMinimizeButton);
    EXPECT_EQ(bar->FCloseButton->x() + bar->FCloseButton->width(), bar->width() - c.closeRight) << c.attrs;
    // The minimize button, 14 pixels wide, touches the maximize button. The caption label ends
    // where the minimize button begins, so a long title cannot run under the buttons.
    EXPECT_EQ(bar->FMinimizeButton->x() + 14, bar->FMaximizeButton->x());
    ASSERT_TRUE(bar->FCaptionLabel);
    EXPECT_EQ(bar->FCaptionLabel->text(), c.caption);
    EXPECT_EQ(bar->FCaptionLabel->x() + bar->FCaptionLabel->width(), bar->FMinimizeButton->x());
    // Only the first row sets LEFT, so the margin is checked and the screenshot taken for that row
    // alone.
    if (std::string(c.attrs).find("LEFT") != std::string::npos) {
      EXPECT_EQ(bar->FLeftMargin, 6);
      main->Main->grab().save(quilltest::ScreenshotDir() + "/layout-titlebar.png");
    }
  }
}

TEST_F(LayoutElementsTest, FurtherWindowsAreMadeAndFiled) {
  ASSERT_TRUE(Build(R"L(<SCREEN PATH="img"><MAINWINDOW BGCOLOR="#00FF00"/>
<POPUPWINDOW NAME="ask" LEFT="15" CAPTION="#Plain" STAYONTOP="yes" WIDTH="200" HEIGHT="90"><LABEL NAME="q"/></POPUPWINDOW>
<NOTEWINDOW LEFT="5" WIDTH="300" TITLEBAR="no"/><PRINTWINDOW/><PRINTPREVIEWWINDOW/><IDXSELECTWINDOW/>
</SCREEN>)L"));
  // PATH is joined to the program folder with backslashes and a closing one, so picture names can
  // be appended directly.
  EXPECT_EQ(LayoutImageDir, tools.FProgramDir + "img\\");
  ASSERT_EQ(main->FPopupWindows.size(), 1u);
  QWidget* ask = main->FPopupWindows[0].second;
  EXPECT_EQ(main->FPopupWindows[0].first, "ask");
  EXPECT_EQ(ask->windowTitle(), "Inhalt");
  EXPECT_EQ(ask->geometry().topLeft().x(), 15);
  // The window remembers which coordinates the layout gave. Here LEFT is set and TOP is not, which
  // the position alone could not tell apart from a TOP that happens to match.
  EXPECT_TRUE(ask->property("qlLeftGiven").toBool());
  EXPECT_FALSE(ask->property("qlTopGiven").toBool());
  EXPECT_TRUE(ask->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ask->size(), QSize(200, 90));
  // The popup window has no BGCOLOR and stands beside the main window, not inside it. It still
  // takes the main window's green, so the colour default carries over to the windows that follow.
  EXPECT_EQ(LayoutWindowColor(ask), 0x00FF00u);
  EXPECT_NE(ask->findChild<QWidget*>("q"), nullptr);
  ASSERT_NE(main->FNoteWindow, nullptr);
  EXPECT_EQ(main->FNoteWindow->x(), 5);
  EXPECT_EQ(main->FNoteWindow->width(), 300);
  EXPECT_TRUE(main->FNoteWindow->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_NE(main->FPrintWindow, nullptr);
  EXPECT_NE(main->FPrintPreviewWindow, nullptr);
  EXPECT_NE(main->FIndexSelectWindow, nullptr);
}

TEST_F(LayoutElementsTest, AWindowWithABadNameStillHoldsItsControls) {
  ASSERT_TRUE(
      Build(R"L(<SCREEN><MAINWINDOW/><POPUPWINDOW NAME="bad name"><LABEL NAME="inside"/></POPUPWINDOW></SCREEN>)L"));
  // The space makes the name unusable, and setting it raises an exception that is logged once. The
  // window has been made and filed by then, so the elements inside it still find their parent.
  EXPECT_EQ(Logged("Exception in create element:POPUPWINDOW Attrs:NAME=bad name Exception:"), 1);
  ASSERT_EQ(main->FPopupWindows.size(), 1u);
  EXPECT_NE(main->FPopupWindows[0].second->findChild<QWidget*>("inside"), nullptr);
}

TEST_F(LayoutElementsTest, MenusWithNamesShortcutsAndPictures) {
  // Two frames, to agree with IMGCNT="2" on the print item.
  WriteStrip(Program() + "m.bmp", {Qt::red, Qt::green});
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <MAINMENU>
    <MENUITEM CAPTION="&amp;Datei">
      <MENUITEM NAME="print" CAPTION="Drucken" CLICK="func_printdialog" SHORTCUT="Strg+P" IMAGE="m.bmp" IMGCNT="2"/>
      <MENUITEM CAPTION="Leiste" CHECKED="yes"/>
      <MENUITEM NAME="gone" CAPTION="x" VISIBLE="no"/>
      <MENUITEM CAPTION="-"/>
      <MENUITEM CAPTION="- Ende -"/>
      <MENUITEM NAME="radio" CAPTION="Eine Ansicht" RADIO="yes"/>
      <MENUITEM NAME="radiocheck" CAPTION="Zwei Ansichten" RADIO="yes" CHECKED="yes"/>
    </MENUITEM>
  </MAINMENU>
  <TOOLMENU NAME="tools">
    <MENUITEM NAME="t1" CAPTION="Mehr" DROPDOWN="auto"><MENUITEM NAME="sub" CAPTION="Hilfe" SHORTCUT="F1" CLICK="func_help" SHOW="func_about"/></MENUITEM>
  </TOOLMENU>
</MAINWINDOW>)L"));
  auto* bar = main->Main->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 1);
  QAction* file = bar->actions()[0];
  // MAINWINDOW counts as 1 and MAINMENU as 2, so the unnamed "Datei" item is the third element. An
  // element inserted ahead of it in the markup changes this name.
  EXPECT_EQ(file->objectName(), "Node3");  // the element's sequence number
  ASSERT_NE(file->menu(), nullptr);
  const QList<QAction*> items = file->menu()->actions();
  // The hidden item and the separator line are actions of the menu too, so they count here and
  // keep their index. Only the caption that is exactly "-" turns into a separator; "- Ende -" at
  // index 4 stays an ordinary item.
  ASSERT_EQ(items.size(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(items[i]->isSeparator(), i == 3) << i;
  EXPECT_EQ(items[3]->text(), "");  // a separator line carries no "-"
  EXPECT_EQ(items[4]->text(), "- Ende -");
  auto* print = dynamic_cast<TQLMenuItem*>(items[0]);
  ASSERT_NE(print, nullptr);
  EXPECT_TRUE(print->HasBitmap());
  EXPECT_EQ(print->ImageCount(), 2);
  // The layout writes the key with its German name, "Strg+P", and the item ends up with Qt's
  // Ctrl+P.
  EXPECT_EQ(print->shortcut(), QKeySequence("Ctrl+P"));
  EXPECT_TRUE(items[1]->isCheckable());
  EXPECT_FALSE(items[2]->isVisible());
  // CHECKED ticks and unticks the item on every click; a radio item without it keeps the
  // mark the program gives it.
  const struct {
    int index;
    std::vector<bool> afterClicks;  // starting unchecked, then checked by the program
  } checks[] = {{1, {true, false}}, {5, {false, true}}, {6, {true, false}}};
  for (const auto& check : checks) {
    QAction* item = items[check.index];
    ASSERT_TRUE(item->isCheckable()) << check.index;
    item->setChecked(false);
    // A checkable QAction flips its mark by itself when triggered. For index 5, with RADIO but no
    // CHECKED, that flip must not last: unchecked stays unchecked and checked stays checked.
    // Indexes 1 and 6 carry CHECKED and go from false to true and from true to false.
    item->trigger();
    EXPECT_EQ(item->isChecked(), check.afterClicks[0]) << check.index;
    item->setChecked(true);
    item->trigger();
    EXPECT_EQ(item->isChecked(), check.afterClicks[1]) << check.index;
  }
  Record("func_printdialog");
  print->trigger();
  EXPECT_EQ(runs, (std::vector<std::string>{"func_printdialog:print"}));
  // Only the items of a drop-down menu are shortcuts of the main window.
  ASSERT_EQ(main->Controls.FShortcuts.Count(), 1);
  // The list stores a shortcut as its key code in decimal text, so the expected entry is the
  // parsed code of F1 turned into a string. "Strg+P" of the print item is not in it.
  EXPECT_EQ(main->Controls.FShortcuts[0], std::to_string(ParseShortcutText("F1")));
  auto* t1 = Find<TQLButton>("t1");
  ASSERT_NE(t1, nullptr);
  // DROPDOWN="auto" makes the button open its menu when the pointer rests on it, without a click.
  EXPECT_TRUE(t1->FDropOnHover);
  ASSERT_TRUE(t1->FDropDownMenu);
  EXPECT_EQ(t1->FDropDownMenu->actions().size(), 1);
  // The drop-down items are found by name and get their show events with the window's.
  QObject* sub = main->Controls.FindComponentByRef("NAME:sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub, t1->FDropDownMenu->actions()[0]);
  Record("func_about");
  // Building the item does not run its SHOW action; firing the window's show events does. The
  // earlier click is still in the list, so it is expected again in front.
  FireOnShowEvents(main->Main.get());
  EXPECT_EQ(runs, (std::vector<std::string>{"func_printdialog:print", "func_about:sub"}));
}

TEST_F(LayoutElementsTest, TheToolMenuLinesUpItsButtons) {
  // Three different widths, so a wrong order or a fixed step between the buttons would show in the
  // positions.
  WriteStrip(Program() + "w20.bmp", {Qt::red}, 20);
  WriteStrip(Program() + "w30.bmp", {Qt::green}, 30);
  WriteStrip(Program() + "w40.bmp", {Qt::blue}, 40);
  ASSERT_TRUE(Build(R"L(<MAINWINDOW><TOOLMENU NAME="bar" WIDTH="50" HEIGHT="40">
  <MENUITEM NAME="a" IMAGE="w20.bmp" IMGCNT="1"/><MENUITEM NAME="b" IMAGE="w30.bmp" IMGCNT="1"/><MENUITEM NAME="c" IMAGE="w40.bmp" IMGCNT="1"/>
</TOOLMENU><LABEL NAME="next" WIDTH="5" HEIGHT="5"/></MAINWINDOW>)L"));
  // The buttons start at 0, 20 and 20 + 30 = 50, and together take 20 + 30 + 40 = 90 pixels. The
  // bar grows to that width although the layout says WIDTH="50".
  EXPECT_EQ(Find("bar")->width(), 90);
  EXPECT_EQ(Find("a")->x(), 0);
  EXPECT_EQ(Find("b")->x(), 20);
  EXPECT_EQ(Find("c")->x(), 50);
  EXPECT_EQ(Find("next")->pos(), QPoint(90, 0));  // the bar's panel rules
}

TEST_F(LayoutElementsTest, OptionsKeepTheReadersValuesUnlessTheLayoutSetsThem) {
  // Two options already hold a reader's value before the build. DEFAULT fills in only what is
  // missing, so KEEP stays "user" and NEW becomes "1", while TEXT replaces any value, so FORCE
  // becomes "0".
  tools.FOptions.SetValue("KEEP", "user");
  tools.FOptions.SetValue("FORCE", "user");
  // The raw string needs its own delimiter L, because func_setvar(a:1) followed by a quote
  // contains the characters that would end a plain raw string.
  ASSERT_TRUE(Build(R"L(<SCREEN><MAINWINDOW/><OPTIONS>
  <OPTION NAME="KEEP" DEFAULT="1"/><OPTION NAME="NEW" DEFAULT="1"/><OPTION NAME="FORCE" DEFAULT="1" TEXT="0"/>
  <OPTION NAME="EMPTY" DEFAULT="x" TEXT=""/>
  <OPTION NAME="READOPT" READ="func_setvar(a:1)"/><OPTION NAME="FAILOPT" READ="func_help"/>
</OPTIONS><VARIABLES><VAR NAME="late" VALUE="1"/></VARIABLES></SCREEN>)L"));
  EXPECT_EQ(tools.FOptions.Values("KEEP"), "user");
  EXPECT_EQ(tools.FOptions.Values("NEW"), "1");
  EXPECT_EQ(tools.FOptions.Values("FORCE"), "0");
  // An empty TEXT leaves no entry at all, and DEFAULT="x" does not fill the gap.
  EXPECT_EQ(tools.FOptions.IndexOfName("EMPTY"), -1);
  // READ actions are also kept as "option=action" lines, in the order of the layout.
  EXPECT_EQ(main->FOptionActions.Text(), "READOPT=func_setvar(a:1)\r\nFAILOPT=func_help\r\n");
  // The VARIABLES block stands after the main window here and sets nothing. In the layout of
  // EveryElementOnScreen it comes first, and %bar% can be used.
  EXPECT_EQ(tools.FLayoutVariables.Values("late"), "");
}

TEST_F(LayoutElementsTest, OptionReadActionsRunAtOnceAndTheirFailuresAreLogged) {
  // The main window is made by hand instead of through Build, because READ actions run while the
  // layout loads and their handlers must be in its action table by then.
  main = std::make_unique<TStandInMainWindow>(&tools);
  std::vector<std::string> seen;
  // Handlers are installed before the build by the real main window too.
  WriteLayout("t.qll", R"L(<MAINWINDOW><OPTION NAME="READOPT" READ="func_setvar(a:1)"/>
<OPTION NAME="FAILOPT" READ="func_help"/><LABEL NAME="after"/></MAINWINDOW>)L");
  // The handler reads the sender's name and parameter while it runs and keeps only text. The
  // sender exists just for the call, so its pointer must not be stored.
  main->ActionTable.SetHandler("func_setvar", [&](QObject* sender) {
    seen.push_back(sender->objectName().toStdString() + ":" +
                   main->ActionTable.GetActionParameter(sender, "func_setvar", "a", ""));
  });
  main->ActionTable.SetHandler("func_help", [](QObject*) { throw std::runtime_error("boom"); });
  TFQLLLayout form({&tools, main.get(), &halt, ""});
  // The test calls LoadLayout itself, so the form's own timer is stopped to keep it from stepping
  // in.
  form.Timer1->stop();
  form.FLayoutFileName = "t.qll";
  ASSERT_TRUE(form.LoadLayout());
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"READOPT:1"}));
  // The exception from the handler ends only that option's action. It is logged once under the
  // option's name, and the label after it is still built.
  EXPECT_EQ(Logged("Exception in FAILOPT:boom"), 1);
  EXPECT_NE(Find("after"), nullptr);
  EXPECT_EQ(Find("READOPT"), nullptr);  // the stand-in sender is gone
}

TEST_F(LayoutElementsTest, PanelsWithoutContentAreLabels) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <PANEL NAME="flat" WIDTH="30" HEIGHT="20" BGCOLOR="#0000FF"/>
  <PANEL NAME="raised" WIDTH="30" HEIGHT="20" BGCOLOR="#0000FF" INBORDER="raised"/>
  <PANEL NAME="texts" WIDTH="30" HEIGHT="20">plain text</PANEL>
  <PANEL NAME="spaced" WIDTH="30" HEIGHT="20" BGCOLOR="#0000FF" OUTBORDER="space"/>
</MAINWINDOW>)L"));
  // A panel without child elements and without a bevel is built as a plain QLabel, even when it
  // holds text. One bevel is enough to make it a real TQLPanel, so code that looks such elements
  // up cannot count on one class.
  EXPECT_NE(qobject_cast<QLabel*>(Find("flat")), nullptr);
  EXPECT_EQ(Find("flat")->pos(), QPoint(0, 0));
  EXPECT_EQ(Find("flat")->size(), QSize(30, 20));
  auto* raised = dynamic_cast<TQLPanel*>(Find("raised"));
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->BevelInner(), TBevelCut::bvRaised);
  EXPECT_EQ(raised->x(), 30);
  EXPECT_NE(qobject_cast<QLabel*>(Find("texts")), nullptr);
  const QImage flat = Find("flat")->grab().toImage();
  // The label has to paint the panel's BGCOLOR itself, so a pixel from the middle of its 30 x 20
  // area is checked.
  EXPECT_EQ(flat.pixelColor(15, 10), QColor(0, 0, 255));
  // A "space" bevel is a bevel: the panel is no label.
  auto* spaced = dynamic_cast<TQLPanel*>(Find("spaced"));
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(spaced->BevelOuter(), TBevelCut::bvSpace);
}

// A "space" bevel takes its room inside the panel, in the panel's own colour.
TEST_F(LayoutElementsTest, ASpaceBevelTakesRoomWithoutAnEdge) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW WIDTH="200" HEIGHT="100">
  <PANEL NAME="room" WIDTH="40" HEIGHT="30" BGCOLOR="#00FF00" OUTBORDER="space" INBORDER="space">
    <PANEL NAME="inner" ALIGN="client" BGCOLOR="#FF0000" INBORDER="raised"/>
  </PANEL>
</MAINWINDOW>)L"));
  // A child with ALIGN="client" gets its place when the window is laid out, so this comes before
  // its geometry is read.
  main->FirstShow();
  QWidget* inner = Find("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->geometry(), QRect(2, 2, 36, 26));  // one pixel a bevel on every side
  const QImage room = Find("room")->grab().toImage();
  // The inner panel covers x from 2 to 37 and y from 2 to 27. The points lie on the outer and
  // inner bevel rings outside it, where neither its red nor an edge colour may show.
  for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(39, 29), QPoint(38, 15)})
    EXPECT_EQ(room.pixelColor(at), QColor(0, 255, 0)) << at.x() << "," << at.y();
}

TEST_F(LayoutElementsTest, ButtonsFlowPairAndCloseWindows) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <BUTTONBAR NAME="bar" HEIGHT="30">
    <BUTTON NAME="b20" WIDTH="20" CLICK="func_cancel()"/><BUTTON NAME="b30" WIDTH="30" CLICK="func_ok(CALL:func_print)"/>
    <BUTTON NAME="b25" WIDTH="25" CLICK="func_notiz"/>
  </BUTTONBAR>
  <BUTTON NAME="show" WIDTH="20" TOGGLE="hide"/><BUTTON NAME="hide" WIDTH="24" CLICK="func_no"/>
  <SEPARATOR NAME="sep" WIDTH="4"/><BPOPUP NAME="pop" WIDTH="16" ITEMS="Eins|Strg+1^Zwei" VALUES="1^2" PARAMS="A~B" DEFAULT="yes"/>
  <BUTTON NAME="last" WIDTH="10" VISIBLE="no"/><LABEL NAME="end" WIDTH="1"/>
</MAINWINDOW>)L"));
  EXPECT_EQ(Find("b20")->x(), 0);
  EXPECT_EQ(Find("b30")->x(), 20);
  EXPECT_EQ(Find("b25")->x(), 50);
  EXPECT_EQ(Find<TQLButton>("b20")->FModalKind, mrCancel);
  EXPECT_EQ(Find<TQLButton>("b30")->FModalKind, mrOk);
  // "func_notiz" begins with "func_no" but gives no modal result, so the action word is compared
  // as a whole. Parentheses and parameters after the word do not matter, as b20 and b30 show.
  EXPECT_EQ(Find<TQLButton>("b25")->FModalKind, mrNone);
  EXPECT_EQ(Find<TQLButton>("hide")->FModalKind, mrNo);
  // b20 has a CLICK and shows the hand; "show" has none and keeps the arrow.
  EXPECT_EQ(Find("b20")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Find("show")->cursor().shape(), Qt::ArrowCursor);
  // A toggle pair shares its place; the flow goes on after the second.
  EXPECT_EQ(Find("show")->x(), Find("bar")->width());
  EXPECT_EQ(Find("hide")->x(), Find("show")->x());
  // The step is 24, the width of the second button of the pair, not the 20 of the first.
  EXPECT_EQ(Find("sep")->x(), Find("hide")->x() + 24);
  ASSERT_EQ(main->Controls.FToggleButtons.size(), 1u);
  // The first button of the pair is filed under the name of its partner, which is not built yet
  // when "show" is made.
  EXPECT_EQ(main->Controls.FToggleButtons[0].first, "hide");
  auto* pop = Find<TQLBPopup>("pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->x(), Find("sep")->x() + 4);
  // "^" separates the items and "|" splits a shortcut off the text, so "Eins|Strg+1^Zwei" makes
  // two items, not three.
  EXPECT_EQ(pop->FItems.Count(), 2);
  EXPECT_EQ(pop->FValues.Text(), "1\r\n2\r\n");
  EXPECT_TRUE(pop->FDefault);
  // Parameters of a click are filed as "name__word" and the PARAMS of a popup button as
  // "name__index", split at "~". The empty parentheses of func_cancel() leave no entry.
  EXPECT_EQ(main->ActionTable.FActionParams().Text(), "b30__func_ok=CALL:func_print\r\npop__0=A\r\npop__1=B\r\n");
  // A hidden button moves nothing.
  EXPECT_EQ(Find("end")->x(), pop->x() + 16);
}

// FONTCOLOR colours a button's caption and a popup button's choices; without it they take
// the font colour of the panel they stand on.
TEST_F(LayoutElementsTest, ButtonCaptionsTakeTheirFontColour) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <PANEL NAME="bar" WIDTH="300" HEIGHT="40" INBORDER="raised" FONTCOLOR="#0000FF">
    <BUTTON NAME="red" CAPTION="Abbrechen" FONTCOLOR="#FF0000" FONTSIZE="14"/>
    <BUTTON NAME="inherits" CAPTION="Weiter" FONTSIZE="14"/>
    <BPOPUP NAME="choices" CAPTION="Wahl" ITEMS="Eins^Zwei" FONTCOLOR="#008000"/>
  </PANEL>
</MAINWINDOW>)L"));
  auto* red = Find<TQLButton>("red");
  auto* inherits = Find<TQLButton>("inherits");
  auto* choices = Find<TQLBPopup>("choices");
  ASSERT_TRUE(red && inherits && choices);
  // FONTCOLOR "#FF0000" is held as 0x0000FF. The second button has no colour of its own and takes
  // the panel's "#0000FF", held as 0xFF0000.
  EXPECT_EQ(red->FCaptionColor, 0x0000FFu);
  EXPECT_EQ(inherits->FCaptionColor, 0xFF0000u);
  EXPECT_EQ(choices->FCaptionColor, 0x008000u);
  // Counts the pixels that match the colour exactly, leaving out alpha. Smoothed letter edges
  // blend with the background and do not count, so the checks ask for only a few full pixels.
  const auto pixels = [](const QImage& image, QRgb color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu);
    return count;
  };
  EXPECT_GT(pixels(red->Picture(), qRgb(255, 0, 0)), 5);
  EXPECT_GT(pixels(inherits->Picture(), qRgb(0, 0, 255)), 5);
}

// DOCKING "yes": the bar is dragged by its free area out of its panel into a window of its
// own, filed as a dockable panel when the drag starts (its panel takes its colour), and dragged
// back onto the panel it docks again, filling it. A bar without DOCKING stays where it is.
TEST_F(LayoutElementsTest, ADockingBarFloatsOffAndDocksBackOntoItsPanel) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW WIDTH="400" HEIGHT="300" BGCOLOR="#FFFFFF">
  <PANEL NAME="site" ALIGN="top" HEIGHT="30" BGCOLOR="#FFFFFF">
    <BUTTONBAR NAME="bar" ALIGN="client" DOCKING="yes" BGCOLOR="#3DAEE9"><BUTTON NAME="b1" WIDTH="20"/></BUTTONBAR>
  </PANEL>
  <BUTTONBAR NAME="fixed" ALIGN="top" HEIGHT="30"><BUTTON NAME="b2" WIDTH="20"/></BUTTONBAR>
</MAINWINDOW>)L"));
  QWidget* window = main->Main.get();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  auto* bar = Find<TQLButtonBar>("bar");
  auto* site = Find<TQLPanel>("site");
  auto* fixed = Find<TQLButtonBar>("fixed");
  ASSERT_TRUE(bar && site && fixed);
  EXPECT_TRUE(bar->Dockable());
  EXPECT_FALSE(fixed->Dockable());
  EXPECT_EQ(bar->DockSite(), site);
  EXPECT_EQ(bar->geometry(), site->rect());
  const QSize docked = bar->size();
  // Both points are in the control's own coordinates. The move to the half-way point comes before
  // the one to the target, so the control sees a drag under way and not a single jump.
  const auto drag = [](QWidget* control, QPoint from, QPoint to) {
    QTest::mousePress(control, Qt::LeftButton, {}, from);
    QTest::mouseMove(control, (from + to) / 2);
    QTest::mouseMove(control, to);
    QTest::mouseRelease(control, Qt::LeftButton, {}, to);
  };

  // A click is no drag; a bar without DOCKING does not move.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(300, 15));
  // x = 300 lies well to the right of the 20 pixel button, so the press lands on the bar's free
  // area and not on the button.
  drag(fixed, QPoint(300, 15), QPoint(300, 150));
  EXPECT_FALSE(bar->isWindow());
  EXPECT_FALSE(fixed->isWindow());
  EXPECT_TRUE(main->Controls.FDockPanels.empty());

  // Off the panel: a window of its own where the drag ended, as large as it was.
  const QPoint dropped = bar->mapToGlobal(QPoint(300, 150)) - QPoint(300, 15);
  // The grabbed point stays under the pointer: the expected position is the drop point less the
  // grab offset (300, 15), which is 135 pixels below the old corner. It has to be worked out
  // before this drag, because the bar's own coordinates move with it.
  drag(bar, QPoint(300, 15), QPoint(300, 150));
  ASSERT_TRUE(bar->Floating());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->pos(), dropped);
  EXPECT_EQ(bar->size(), docked);
  ASSERT_EQ(main->Controls.FDockPanels.size(), 1u);
  EXPECT_EQ(main->Controls.FDockPanels[0].data(), static_cast<QWidget*>(bar));
  EXPECT_EQ(site->Color(), bar->Color());
  // Dragged about as a window: still floating, filed once.
  drag(bar, QPoint(300, 15), QPoint(320, 200));
  EXPECT_TRUE(bar->Floating());
  EXPECT_EQ(main->Controls.FDockPanels.size(), 1u);

  // Back onto the panel: docked, filling it.
  drag(bar, QPoint(300, 15), bar->mapFromGlobal(site->mapToGlobal(QPoint(100, 10))));
  // The drop point was mapped through global coordinates because the floating bar no longer shares
  // a parent with the panel. The drop at (100, 10) does not set the position; the bar fills the
  // whole panel again.
  EXPECT_FALSE(bar->Floating());
  EXPECT_EQ(bar->parentWidget(), site);
  EXPECT_EQ(bar->geometry(), site->rect());
  EXPECT_EQ(GetAlign(bar), TAlign::alClient);
  EXPECT_TRUE(bar->isVisible());
  // Resizing shows that the bar has got its client alignment back and not just the right size
  // once: it has to follow the panel to the new width.
  window->resize(500, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->width(), site->width());
  // DockBack of a docked bar changes nothing.
  bar->DockBack();
  EXPECT_EQ(bar->parentWidget(), site);
}

TEST_F(LayoutElementsTest, LabelsFormatLabelsAndInfo) {
  // Set before the build, since !productversion! is expanded while the INFO element is made.
  tools.FProductVersion = "7.1";
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <LABEL NAME="count" CAPTION="#Count"/><LABEL NAME="plain" CAPTION="#Plain" ALIGNMENT="right"/>
  <INFO NAME="version" CAPTION="!productversion!"/><BEVEL NAME="line" WIDTH="50" HEIGHT="4" TYPE="topline" INBORDER="raised"/>
  <LABEL NAME="after" WIDTH="1"/>
</MAINWINDOW>)L"));
  auto* count = Find<QLabel>("count");
  // The text behind "#Count" has a %d slot and no number yet, so the label stays empty and carries
  // the key, without "#", in its tooltip. "#Plain" has no slot: its text is shown at once and the
  // tooltip keeps the "#".
  EXPECT_EQ(count->text(), "");
  EXPECT_EQ(count->toolTip(), "Count");
  auto* plain = Find<QLabel>("plain");
  EXPECT_EQ(plain->text(), "Inhalt");
  EXPECT_EQ(plain->toolTip(), "#Plain");
  EXPECT_TRUE(plain->alignment() & Qt::AlignRight);
  EXPECT_EQ(Find<QLabel>("version")->text(), "7.1");
  auto* line = dynamic_cast<TBevel*>(Find("line"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Shape, TBevelShape::bsTopLine);
  EXPECT_EQ(line->Style, TBevelStyle::bsRaised);
  EXPECT_EQ(Find("after")->x(), line->x() + 50);
}

TEST_F(LayoutElementsTest, InputsListsAndGroups) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <MEMO NAME="m1" VSCROLL="yes"/><MEMO NAME="m2" HSCROLL="no" VSCROLL="no"/><MEMO NAME="m3" HSCROLL="yes" VSCROLL="yes"/>
  <COMBO NAME="c1" TYPE="DropDown" ITEMS="a^b &amp; c" VALUES="1^2" ITEMINDEX="1"/>
  <COMBO NAME="c2" TYPE="dropdown" ITEMS="x" ITEMINDEX="many"/>
  <RADIOGROUP NAME="r1" ITEMS="a^b^c" SHORTCUT="Alt+1^^Alt+3"/><RADIOGROUP NAME="r2" ITEMS="a^b" COLUMNS="x"/>
  <CHECKBOX NAME="cb" CAPTION="Ja" CHECKED="yes" YESVALUE="on" NOVALUE="off"/>
  <SEDIT NAME="query" TEXT="Wort" DEFAULT="func_search" SEARCH="FIELD:%s"/><SDATE NAME="when" TEXT="5.3.2024"/>
  <EDIT NAME="e" TEXT="frei" FLAT="yes"/><GROUPBOX NAME="g" CAPTION="Gruppe"><LABEL NAME="ing"/></GROUPBOX>
</MAINWINDOW>)L"));
  // A scroll bar is either always on or always off here; Qt's "as needed" does not occur. Without
  // HSCROLL, as in m1, the horizontal bar is off.
  const std::pair<const char*, std::pair<Qt::ScrollBarPolicy, Qt::ScrollBarPolicy>> memos[] = {
      {"m1", {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn}},
      {"m2", {Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff}},
      {"m3", {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn}}};
  for (const auto& [name, bars] : memos) {
    auto* memo = Find<QPlainTextEdit>(name);
    ASSERT_NE(memo, nullptr) << name;
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), bars.first) << name;
    EXPECT_EQ(memo->verticalScrollBarPolicy(), bars.second) << name;
  }
  auto* c1 = Find<TQLComboBox>("c1");
  EXPECT_TRUE(c1->isEditable());
  EXPECT_EQ(c1->count(), 2);
  EXPECT_EQ(c1->itemText(1), "b & c");
  EXPECT_EQ(c1->currentIndex(), 1);
  EXPECT_EQ(c1->FValues.Text(), "1\r\n2\r\n");
  auto* c2 = Find<TQLComboBox>("c2");
  // TYPE is compared with its case: "DropDown" gives an editable box, "dropdown" does not. An
  // ITEMINDEX that is no number, such as "many", selects the first item.
  EXPECT_FALSE(c2->isEditable());
  EXPECT_EQ(c2->currentIndex(), 0);
  auto* r1 = Find<TQLRadioGroup>("r1");
  EXPECT_EQ(r1->ItemCode(0), ParseShortcutText("Alt+1"));
  // The empty part in "Alt+1^^Alt+3" keeps its place, so the third item gets Alt+3 and the second
  // has no key. That is why the group registers two shortcuts for three items.
  EXPECT_EQ(r1->ItemCode(2), ParseShortcutText("Alt+3"));
  int radioShortcuts = 0;
  // Each entry of the shortcut list carries its control as an untyped object, so the owner is
  // found by comparing pointers.
  for (int i = 0; i < main->Controls.FShortcuts.Count(); ++i)
    radioShortcuts += reinterpret_cast<QObject*>(main->Controls.FShortcuts.Objects(i)) == r1;
  EXPECT_EQ(radioShortcuts, 2);
  auto* cb = Find<TSCheckBox>("cb");
  EXPECT_TRUE(cb->isChecked());
  EXPECT_EQ(cb->FYesValue, "on");
  EXPECT_EQ(cb->FNoValue, "off");
  auto* query = Find<TSEdit>("query");
  EXPECT_EQ(query->text(), "Wort");
  EXPECT_EQ(query->FSearchTemplate, "FIELD:%s");
  EXPECT_TRUE(static_cast<bool>(query->OnDefault));
  // The text is read as day, month, year and given back as year, month, day with leading zeros:
  // 5.3.2024 becomes 20240305.
  EXPECT_EQ(Find<TSDate>("when")->GetDate(), "20240305");
  EXPECT_FALSE(Find<QLineEdit>("e")->hasFrame());
  EXPECT_EQ(Find<QGroupBox>("g")->title(), "Gruppe");
  EXPECT_EQ(Find("ing")->parentWidget(), Find("g"));
}

// Return in a memo goes on to the window, whose default button it presses; Ctrl+Return
// starts a new line.
TEST_F(LayoutElementsTest, ReturnInAMemoGoesToTheWindow) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW><PANEL NAME="form" WIDTH="200" HEIGHT="80" INBORDER="raised">
  <MEMO NAME="memo" WIDTH="120" HEIGHT="60" TEXT="eins"/></PANEL></MAINWINDOW>)L"));
  auto* memo = Find<QPlainTextEdit>("memo");
  ASSERT_NE(memo, nullptr);
  struct KeysSeen : QObject {
    int returns = 0;
    // Counts the Return presses that arrive at the panel and returns false, so the event goes on
    // as if no filter were there.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) ++returns;
      return false;
    }
  } form;
  Find("form")->installEventFilter(&form);
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->toPlainText(), "eins");
  EXPECT_EQ(form.returns, 1) << "the key reaches the memo's parents";
  // Shift+Return is passed on like plain Return, which brings the count to 2. Ctrl+Return stays in
  // the memo, so the count is still 2 at the end.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(memo->toPlainText(), "eins");
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(memo, "zwei");
  EXPECT_EQ(memo->toPlainText(), "eins\nzwei");
  EXPECT_EQ(form.returns, 2);
}

// The status bar shows the hint of the control under the pointer, and clears it over a
// control without one; a text the program wrote stays while the pointer crosses controls
// without hints.
TEST_F(LayoutElementsTest, TheStatusBarShowsTheHintUnderThePointer) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW WIDTH="300" HEIGHT="120">
  <BUTTON NAME="print" CAPTION="Drucken" TOOLTIP="Die Seite drucken"/><LABEL NAME="plain" WIDTH="40" HEIGHT="20"/>
  <PANEL NAME="box" WIDTH="60" HEIGHT="30" INBORDER="raised"><EDIT NAME="field" WIDTH="40"/></PANEL>
  <STATUS NAME="status"/>
</MAINWINDOW>)L"));
  auto* status = main->Main->findChild<QStatusBar*>();
  ASSERT_NE(status, nullptr);
  // The events are sent straight to the widget, so the result does not depend on where the real
  // pointer is.
  const auto enter = [](QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(widget, &event);
  };
  const auto leave = [](QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
  };
  enter(Find("print"));
  EXPECT_EQ(status->currentMessage(), "Die Seite drucken");
  leave(Find("print"));
  enter(Find("plain"));
  EXPECT_EQ(status->currentMessage(), "");
  status->showMessage("Seite geladen");
  // Neither the panel nor the field has a hint and no hint is showing, so entering and leaving
  // them must not touch the program's text.
  enter(Find("box"));
  enter(Find("field"));
  leave(Find("field"));
  EXPECT_EQ(status->currentMessage(), "Seite geladen");
  enter(Find("print"));
  EXPECT_EQ(status->currentMessage(), "Die Seite drucken");
  leave(Find("print"));
  // A hint replaces the program's text for good: leaving the button clears the bar and does not
  // bring "Seite geladen" back.
  EXPECT_EQ(status->currentMessage(), "");
}

TEST_F(LayoutElementsTest, SearchOptionBoxes) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW>
  <SEARCHCHKTITLE NAME="t" CAPTION="Nur &amp;Titel" YESVALUE="y" NOVALUE="n"/>
  <SEARCHCHKDOUBLETRUNC NAME="d" CAPTION="Wortteile" YESVALUE="y" NOVALUE="1" SHORTCUT="Alt+T"/>
  <SEARCHCHKPHONETIC NAME="p"/><SEARCHCHKWORDROOT NAME="w"/><BR/>
  <SEARCHCHKCURRENT NAME="c" WIDTH="100" HEIGHT="20"/><LABEL NAME="next" WIDTH="10" HEIGHT="10"/><BR/>
  <SEARCHCHKWORDROOT NAME="w2" LEFT="40" WIDTH="60" HEIGHT="20"/><LABEL NAME="beside" WIDTH="10" HEIGHT="10"/>
</MAINWINDOW>)L"));
  // Each box moves the flow to its right edge.
  EXPECT_EQ(Find("next")->x(), 100);
  // The label beside box "c" starts at that box's width of 100. Box "w2" ends at 40 + 60 = 100, so
  // LEFT counts too, and the line break moves down by 20, the taller of the two controls in the
  // row.
  EXPECT_EQ(Find("next")->y(), Find("c")->y());
  EXPECT_EQ(Find("beside")->x(), 100);
  EXPECT_EQ(Find("beside")->y(), Find("c")->y() + 20);
  const TLayoutPaneFiles& panes = main->Controls.Panes;
  auto* title = dynamic_cast<TSCheckBox*>(panes.FChkTitle.data());
  auto* truncation = dynamic_cast<TSCheckBox*>(panes.FChkDoubleTrunc.data());
  ASSERT_NE(title, nullptr);
  ASSERT_NE(truncation, nullptr);
  EXPECT_NE(dynamic_cast<TSCheckBox*>(panes.FChkPhonetic.data()), nullptr);
  EXPECT_NE(dynamic_cast<TSCheckBox*>(panes.FChkWordRoot.data()), nullptr);
  EXPECT_EQ(title->text(), "Nur &Titel");
  EXPECT_EQ(truncation->text(), "Wortteile");
  // Only the double-truncation box takes values and a shortcut.
  EXPECT_EQ(title->FYesValue, "");
  EXPECT_EQ(title->FNoValue, "");
  EXPECT_EQ(truncation->FYesValue, "y");
  EXPECT_EQ(truncation->FNoValue, "1");
  bool registered = false;
  // The box counts as registered when an entry of the shortcut list carries it as its object.
  for (int i = 0; i < main->Controls.FShortcuts.Count(); ++i)
    registered = registered || reinterpret_cast<QObject*>(main->Controls.FShortcuts.Objects(i)) == truncation;
  EXPECT_TRUE(registered);
}

TEST_F(LayoutElementsTest, SheetsSplittersAndScrollers) {
  ASSERT_TRUE(Build(R"L(<MAINWINDOW WIDTH="400" HEIGHT="300">
  <PANEL NAME="p1" ALIGN="left" WIDTH="60" INBORDER="raised"/><PANEL NAME="p2" ALIGN="left" WIDTH="40" INBORDER="raised"/>
  <SIZER NAME="split" ALIGN="left" WIDTH="4"/>
  <PANEL NAME="rest" ALIGN="client" INBORDER="raised">
    <TAB NAME="tab"><SHEET NAME="s1" CAPTION="Eins" ONSHOW="func_help"/><SHEET NAME="s2"/></TAB>
  </PANEL>
  <SCROLLER NAME="sc" TARGET="screen" ORIENTATION="hori" WIDTH="100" HEIGHT="16"/>
</MAINWINDOW>)L"));
  main->FirstShow();
  // The two panels to its left take 60 + 40 pixels. The splitter is aligned after them, in the
  // order of the layout.
  EXPECT_EQ(Find("split")->x(), 100);
  auto* tab = Find<TQLTab>("tab");
  EXPECT_EQ(tab->count(), 2);
  EXPECT_EQ(tab->currentIndex(), 0);
  EXPECT_TRUE(tab->isTabVisible(0));
  EXPECT_FALSE(tab->isTabVisible(1));        // a sheet without caption shows no tab
  EXPECT_EQ(GetAlign(tab), TAlign::alNone);  // the common ALIGN wins over the client alignment
  auto* sc = dynamic_cast<TQLScroller*>(Find("sc"));
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->FTarget, "screen");
  EXPECT_TRUE(sc->FHorizontal);
  EXPECT_EQ(main->Controls.Panes.FScrollers.size(), 1u);
}

// A layout with every element of windows, menus, options and the basic controls, built
// and shown; the main window and the popup window are saved for people to look at.
TEST_F(LayoutElementsTest, EveryElementOnScreen) {
  tools.FProductVersion = "Version 7.1";
  // The folder has to exist before the strip is written, since saving an image does not create it.
  QDir().mkpath(QString::fromStdString(Program() + "img"));
  // Five frames of 24 pixels, to agree with IMGCNT="5". Their colours differ, so the pixel check
  // further down can tell which frame a button shows.
  WriteStrip(Program() + "img/strip.bmp", {QColor(0x3d, 0xae, 0xe9), Qt::gray, Qt::darkBlue, Qt::blue, Qt::cyan}, 24);
  ASSERT_TRUE(Build(R"L(<SCREEN PATH="img"><VARIABLES><VAR NAME="bar" VALUE="#DDE4EA"/></VARIABLES>
<MAINWINDOW CAPTION="Alle Elemente" WIDTH="700" HEIGHT="460" BGCOLOR="#F4F6F8">
  <MAINMENU><MENUITEM CAPTION="&amp;Datei"><MENUITEM CAPTION="Beenden" CLICK="func_exit"/></MENUITEM>
    <MENUITEM CAPTION="&amp;Hilfe"><MENUITEM CAPTION="Handbuch" CLICK="func_help" SHORTCUT="F1"/></MENUITEM></MAINMENU>
  <TOOLMENU NAME="tools" ALIGN="top" HEIGHT="26" BGCOLOR="%bar%"><MENUITEM NAME="more" CAPTION="Extras"><MENUITEM CAPTION="Optionen"/></MENUITEM></TOOLMENU>
  <BUTTONBAR NAME="buttons" ALIGN="top" HEIGHT="30" BGCOLOR="%bar%" OUTBORDER="none">
    <BUTTON NAME="b1" IMAGE="strip.bmp" IMGCNT="5" GROUP="1" CLICK="func_print" TOOLTIP="Drucken"/>
    <BUTTON NAME="b2" IMAGE="strip.bmp" IMGCNT="5" GROUP="1"/><SEPARATOR WIDTH="8" HEIGHT="24"/>
    <BPOPUP NAME="pop" CAPTION="Wahl" WIDTH="50" HEIGHT="24" ITEMS="Eins^Zwei"/>
  </BUTTONBAR>
  <STATUS NAME="status"/>
  <PANEL NAME="side" ALIGN="left" WIDTH="220" BGCOLOR="#FFFFFF" INBORDER="lowered">
    <TAB NAME="tab" ALIGN="client"><SHEET CAPTION="Formular">
      <LABEL CAPTION="Suchwort:" WIDTH="80" HEIGHT="20"/><SEDIT NAME="q" WIDTH="120" HEIGHT="22" TEXT="Wort"/><BR/>
      <LABEL CAPTION="Datum:" WIDTH="80" HEIGHT="20"/><SDATE NAME="d" WIDTH="120" HEIGHT="22" TEXT="1.2.2026"/><BR/>
      <COMBO NAME="c" WIDTH="200" ITEMS="Alle B&uuml;cher^Dieses Buch" ITEMINDEX="0"/><BR/>
      <CHECKBOX NAME="cb" CAPTION="Nur Titel" WIDTH="200" HEIGHT="22" ALIGNMENT="right"/><BR/>
      <RADIOGROUP NAME="rg" CAPTION="Bereich" ITEMS="Text^Titel" WIDTH="200" HEIGHT="70"/><BR/>
      <EDIT NAME="e" WIDTH="200" HEIGHT="22" TEXT="Eingabe"/><BR/>
      <MEMO NAME="m" WIDTH="200" HEIGHT="50" VSCROLL="yes" TEXT="Notiz"/>
    </SHEET><SHEET CAPTION="Zweite"/></TAB>
  </PANEL>
  <SIZER ALIGN="left" WIDTH="4"/>
  <PANEL NAME="center" ALIGN="client" BGCOLOR="#FFFFFF" INBORDER="lowered">
    <LABEL NAME="title" CAPTION="&Uuml;berschrift" FONTSIZE="14" FONTSTYLE="bold" WIDTH="300" HEIGHT="28"/><BR/>
    <INFO CAPTION="!productversion!" WIDTH="200" HEIGHT="20"/><BR/>
    <BEVEL TYPE="topline" WIDTH="400" HEIGHT="4"/><BR/>
    <GROUPBOX NAME="gb" CAPTION="Gruppe" WIDTH="300" HEIGHT="80"><LABEL LEFT="10" TOP="24" CAPTION="Im Rahmen" WIDTH="100" HEIGHT="20"/></GROUPBOX><BR/>
    <PANEL NAME="swatch" LEFT="320" TOP="90" WIDTH="40" HEIGHT="40" BGCOLOR="#E93D3D"/>
    <SCROLLER NAME="sc" ALIGN="right" WIDTH="16"/>
  </PANEL>
</MAINWINDOW>
<POPUPWINDOW NAME="ask" CAPTION="Frage" WIDTH="260" HEIGHT="110" BGCOLOR="#FFFFFF">
  <LABEL LEFT="16" TOP="16" CAPTION="Wirklich beenden?" WIDTH="200" HEIGHT="20"/><BR/>
  <BUTTON NAME="yes" LEFT="60" TOP="60" WIDTH="60" HEIGHT="26" CAPTION="Ja" CLICK="func_ok" DEFAULT="yes"/>
  <BUTTON NAME="no" WIDTH="60" HEIGHT="26" CAPTION="Nein" CLICK="func_cancel"/>
</POPUPWINDOW>
<OPTIONS><OPTION NAME="SHOWALL" DEFAULT="1"/></OPTIONS></SCREEN>)L"));
  // A failing element is logged and does not stop the build, so a layout that loads proves little
  // by itself; the log must be free of exceptions as well.
  EXPECT_EQ(Logged("Exception"), 0);
  main->FirstShow();
  QWidget* form = main->Main.get();
  EXPECT_EQ(form->size(), QSize(700, 460));
  EXPECT_EQ(form->windowTitle(), "Alle Elemente");
  QWidget* side = Find("side");
  QWidget* center = Find("center");
  EXPECT_EQ(side->width(), 220);
  // The side panel's 220 pixels and the splitter's 4 lie between the two left edges.
  EXPECT_EQ(center->x(), side->x() + 220 + 4);
  QWidget* status = main->Controls.Panes.FStatusBar;  // a status bar takes no name from the layout
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->objectName(), "");
  EXPECT_EQ(status->y() + status->height(), 460);
  const QImage shot = form->grab().toImage();
  // The first button shows the first frame of its strip; the swatch its colour.
  const QPoint b1 = Find("b1")->mapTo(form, QPoint(12, 12));
  // The point (12, 12) is the middle of the 24 pixel frame, mapped to the window because the
  // picture was taken of the whole window.
  EXPECT_EQ(shot.pixelColor(b1), QColor(0x3d, 0xae, 0xe9));
  const QPoint swatch = Find("swatch")->mapTo(form, QPoint(20, 20));
  EXPECT_EQ(shot.pixelColor(swatch), QColor(0xe9, 0x3d, 0x3d));
  const QString dir = quilltest::ScreenshotDir();
  EXPECT_TRUE(shot.save(dir + "/layout-every-element-main.png"));
  ASSERT_EQ(main->FPopupWindows.size(), 1u);
  QWidget* ask = main->FPopupWindows[0].second;
  ask->show();
  // The main window's FirstShow is not called for the popup window, so its controls are lined up
  // here before their positions are read.
  AlignControls(ask);
  EXPECT_EQ(Find<TQLButton>("yes")->FModalKind, mrOk);
  // A caption sizes its button to the text, whatever WIDTH said; the flow follows that.
  QWidget* yes = Find("yes");
  EXPECT_EQ(yes->x(), 60);
  // "no" has no LEFT and follows "yes", so it starts at 60 plus the width "yes" really has, which
  // need not be the 60 in the layout.
  EXPECT_EQ(ask->findChild<QWidget*>("no")->x(), 60 + yes->width());
  EXPECT_TRUE(ask->grab().save(dir + "/layout-every-element-popup.png"));
  EXPECT_EQ(tools.FOptions.Values("SHOWALL"), "1");
}

}  // namespace
}  // namespace layouttest
