// The commands on the layout's own controls, run from a test layout as its controls' events
// run them: one table of command texts and what each changes; the values commands write
// into controls; the state controls and page conditions that follow the page shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <functional>
#include <stdexcept>

#include "browser/browser.h"
#include "browser/panes.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/notewindow.h"
#include "support/fakesearchpane_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/layout_fixture.h"
#include "layout/layoutpanes.h"
#include "ui/radiogroup.h"
#include "ui/tabs.h"
#include "ui/treeview.h"

namespace {

using plat::FromQString;

// The layout every case starts from.
constexpr char kLayout[] = R"L(<SCREEN><MAINWINDOW WIDTH="640" HEIGHT="480">
  <EDIT NAME="edit1" LEFT="4" TOP="4" WIDTH="120" HEIGHT="22" TEXT="Goethe"/>
  <CHECKBOX NAME="check1" LEFT="130" TOP="4" WIDTH="80" HEIGHT="22" CAPTION="Ja" YESVALUE="ja" CHECKED="yes"/>
  <LABEL NAME="label1" LEFT="220" TOP="4" WIDTH="80" HEIGHT="22" CAPTION="Etikett"/>
  <COMBO NAME="combo1" LEFT="4" TOP="30" WIDTH="120" HEIGHT="22" ITEMS="Deutsch^English" VALUES="de^en" ITEMINDEX="0" CLICK="func_setvar(changed:yes)"/>
  <RADIOGROUP NAME="radio1" LEFT="4" TOP="60" WIDTH="200" HEIGHT="150" ITEMS="a^b^c^d^e^f" ITEMINDEX="0" PARAMS="func_setvar(p:zero)~func_setvar(p:one)"/>
  <BUTTON NAME="btn1" LEFT="220" TOP="30" WIDTH="60" HEIGHT="22" CAPTION="Los" CLICK="func_setvar(clicked:yes)"/>
  <BUTTON NAME="btn_s2" LEFT="290" TOP="30" WIDTH="60" HEIGHT="22" CAPTION="Zwei" CLICK="func_tabselect(NAME:tabs^s2)"/>
  <BUTTON NAME="zoomback" LEFT="360" TOP="30" WIDTH="40" HEIGHT="22" CAPTION="Z" CLICK="func_splitzoom(NAME:label1^0|CALL:func_setvar(zoomed:back))"/>
  <BUTTON NAME="HASBOOKMARK_1" LEFT="4" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="B-"/>
  <BUTTON NAME="HASNOBOOKMARK_1" LEFT="40" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="B+"/>
  <BUTTON NAME="HASNOTE_1" LEFT="76" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="N"/>
  <BUTTON NAME="HASNONOTE_1" LEFT="112" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="N+"/>
  <BUTTON NAME="HASBASKET_1" LEFT="148" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="K"/>
  <BUTTON NAME="HASNOBASKET_1" LEFT="184" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="K+"/>
  <BUTTON NAME="HASPRINTMARK_1" LEFT="220" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="D"/>
  <BUTTON NAME="PRINT_1" LEFT="256" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="P"/>
  <EDIT NAME="CLIPCOPY_1" LEFT="292" TOP="220" WIDTH="30" HEIGHT="22"/>
  <BUTTON NAME="E_PRINT_SITEIDS_1" LEFT="328" TOP="220" WIDTH="30" HEIGHT="22" CAPTION="E"/>
  <TAB NAME="tabs" LEFT="220" TOP="60" WIDTH="300" HEIGHT="150"><SHEET NAME="s1" CAPTION="Eins"/><SHEET NAME="s2" CAPTION="Zwei"><BUTTON NAME="btn_on2" LEFT="4" TOP="4" WIDTH="60" HEIGHT="22" CAPTION="Dort" CLICK="func_setvar(clicked2:yes)"/></SHEET></TAB>
</MAINWINDOW>
<POPUPWINDOW NAME="dlg" WIDTH="200" HEIGHT="100"><BUTTON NAME="dlg_ok" LEFT="4" TOP="4" WIDTH="60" HEIGHT="22" CAPTION="OK"/></POPUPWINDOW>
</SCREEN>)L";

// A key list: the list of a register's words.
class TFakeKeyList : public QListWidget, public ILayoutIndexWords {
 public:
  explicit TFakeKeyList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    for (const char* word : {"Apfel", "Birne", "Kirsche"}) addItem(word);
  }
  void ApplyLayoutSettings(const TLayoutIndexWordsSettings&) override {}
  std::string SearchTemplate() const override { return {}; }
  std::string GetQuery() override { return {}; }
  std::string GetEditText() const override { return {}; }
  void LoadIndexWords(const std::string&) override {}
  bool HasItems() const override { return count() > 0; }
  std::string SelectedItemValue() const override { return {}; }
  const TNotifyEvent& ShowEvent() const override { return onShow; }
  void ClearValue() override { clear(); }
  // The rows selected, from 0.
  std::vector<int> Selected() const {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i)
      if (item(i)->isSelected()) rows.push_back(i);
    return rows;
  }
  TNotifyEvent onShow;
};

class TFakeNote : public QWidget, public ILayoutNote {
 public:
  explicit TFakeNote(QWidget* parent) : QWidget(parent) {}
  void SetColor(TColor) override {}
  void SetReadOnly(bool) override {}
  void SetShowEvent(TNotifyEvent) override {}
  void SetNoteText(const std::string& note) override { text = note; }
  std::string GetNoteText() override { return text; }
  void SetSkipOwnerQuestion(bool skip) override { skipOwner = skip; }
  std::string text;
  bool skipOwner = false;
};

class TRecordingSearchPane : public quilltest::TFakeSearchPane {
 public:
  using quilltest::TFakeSearchPane::TFakeSearchPane;
  void TreeSelect(int32_t code) override { selected.push_back(code); }
  std::vector<int32_t> selected;
};

struct ComponentActionsFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  layouttest::TRecordingHalt halt;
  std::vector<std::string> questions;
  std::vector<std::string> opened;  // files handed to the desktop
  int answer = mrOk;
  TFakeKeyList* keys = nullptr;
  TFakeNote* note = nullptr;
  TRecordingSearchPane* results = nullptr;

  void SetUp() override {
    tools.FProgramDir = plat::FromNativePath(layouttest::Program());
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    context.OpenFile = [this](const std::string& file) {
      opened.push_back(file);
      return true;
    };
    context.RunModal = [this](QWidget* window) {
      if (auto* memo = window->findChild<QPlainTextEdit*>("MessageMemo"))
        questions.push_back(FromQString(memo->toPlainText()));
      return answer;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    layouttest::WriteLayout("actions.qll", kLayout);
    TFQLLLayout form({&tools, main.get(), &halt, ""});
    form.Timer1->stop();
    form.FLayoutFileName = "actions.qll";
    ASSERT_TRUE(form.LoadLayout());
    ASSERT_TRUE(halt.messages.empty());
    keys = new TFakeKeyList(main.get());
    keys->setObjectName("keys");
    keys->setGeometry(380, 250, 120, 70);
    note = new TFakeNote(main.get());
    note->setObjectName("note1");
    note->setGeometry(0, 0, 1, 1);
    results = new TRecordingSearchPane(main.get());
    results->setObjectName("results");
    results->setGeometry(0, 0, 1, 1);
    main->FControls.Panes.FSearchPanes.emplace_back(results);
    main->show();
    QApplication::setActiveWindow(main.get());
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    main.reset();
    ResetLogStateForTests();
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    return dynamic_cast<T*>(main->FindComponentByRef(std::string("NAME:") + name));
  }
  std::string Variable(const char* name) const { return tools.FVariables.Values(name); }
  // As a control's event runs it: the command's parameters under the sender's name.
  void Run(const std::string& command, QObject* sender = nullptr) {
    if (!sender) {
      sender = new QLabel(main.get());
      sender->setObjectName(plat::ToQString("control" + std::to_string(controls++)));
    }
    if (TActionHandler handler = main->FActions.BindLayoutAction(FromQString(sender->objectName()), command))
      handler(sender);
    QCoreApplication::processEvents();
  }
  int controls = 0;
};

// Each command of the table runs on a freshly built layout and changes what it names.
struct TActionCase {
  const char* command;
  std::function<void(ComponentActionsFixture&)> before;
  std::function<void(ComponentActionsFixture&)> expect;
};

// One case's own layout, outside a test of its own.
struct TCaseLayout : ComponentActionsFixture {
  void TestBody() override {}
};

void RunCase(const TActionCase& c) {
  TCaseLayout f;
  f.SetUp();
  if (::testing::Test::HasFatalFailure()) return;
  if (c.before) c.before(f);
  f.Run(c.command);
  SCOPED_TRACE(c.command);
  c.expect(f);
  f.TearDown();
}

using F = ComponentActionsFixture;

// The note window of the main window showing a note, with USERNOTES as given.
void ShowNoteWindow(F& f, const char* userNotes, const std::string& note) {
  f.tools.FOptions.SetValue(Opt::USERNOTES, userNotes);
  auto* window = dynamic_cast<TFNoteWindow*>(f.main->CreateLayoutWindow(QLL_NOTEWINDOW));
  ASSERT_NE(window, nullptr);
  auto* pane = new TFakeNote(window);
  window->SetNoteText(note);
  window->setResult(0);
  window->show();
  ASSERT_EQ(TFNoteWindow::FindNoteEditor(window), pane);
}

void ExpectNoteWindowStays(F& f) {
  EXPECT_TRUE(f.main->FNoteWindow->isVisible());
  EXPECT_TRUE(f.main->isVisible()) << "the main window never closes from the note window";
}

// The tool tips a control still receives.
int ToolTipsSeen(QWidget* control) {
  struct TCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::ToolTip) ++count;
      return false;
    }
  } seen;
  control->installEventFilter(&seen);
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), control->mapToGlobal(QPoint(1, 1)));
  QCoreApplication::sendEvent(control, &help);
  control->removeEventFilter(&seen);
  return seen.count;
}

const TActionCase kActionCases[] = {
    // func_visible: no "^" hides, "yes" in any case or "1" shows; a bare name gets NAME:.
    {"func_visible(NAME:label1)", nullptr, [](F& f) { EXPECT_TRUE(f.Find("label1")->isHidden()); }},
    {"func_visible(NAME:label1^YES+edit1^1+NAME:btn1^no)",
     [](F& f) {
       f.Find("label1")->hide();
       f.Find("edit1")->hide();
     },
     [](F& f) {
       EXPECT_FALSE(f.Find("label1")->isHidden());
       EXPECT_FALSE(f.Find("edit1")->isHidden());
       EXPECT_TRUE(f.Find("btn1")->isHidden());
     }},
    {"func_visible(NAME:label1|CALL:func_setvar(after:1))", nullptr,
     [](F& f) {
       EXPECT_TRUE(f.Find("label1")->isHidden());
       EXPECT_EQ(f.Variable("after"), "1");
     }},
    // func_enable: only the literal "yes" enables; a button through its own flag.
    {"func_enable(NAME:edit1^1 + NAME:btn1^no)", nullptr,
     [](F& f) {
       EXPECT_FALSE(f.Find("edit1")->isEnabled());
       EXPECT_FALSE(f.Find<TQLButton>("btn1")->ButtonEnabled());
     }},
    {"func_enable(NAME:edit1^Yes+NAME:btn1^yes)",
     [](F& f) {
       f.Find("edit1")->setEnabled(false);
       f.Find<TQLButton>("btn1")->SetButtonEnabled(false);
     },
     [](F& f) {
       EXPECT_TRUE(f.Find("edit1")->isEnabled());
       EXPECT_TRUE(f.Find<TQLButton>("btn1")->ButtonEnabled());
     }},
    // func_clear: bare names are no references; each kind empties its own way.
    {"func_clear(edit1+label1)", nullptr,
     [](F& f) {
       EXPECT_EQ(FromQString(f.Find<QLineEdit>("edit1")->text()), "Goethe");
       EXPECT_EQ(FromQString(f.Find<QLabel>("label1")->text()), "Etikett");
     }},
    {"func_clear(NAME:edit1+NAME:check1+NAME:label1+NAME:combo1+NAME:radio1+NAME:keys+NAME:note1+NAME:results)",
     [](F& f) {
       f.Find<TQLRadioGroup>("radio1")->SetItemIndex(3);
       f.note->text = "Notiz";
     },
     [](F& f) {
       EXPECT_EQ(f.Find<QLineEdit>("edit1")->text(), "");
       EXPECT_EQ(f.Find<QLineEdit>("edit1")->cursorPosition(), 0);
       EXPECT_FALSE(f.Find<TSCheckBox>("check1")->isChecked());
       EXPECT_EQ(f.Find<QLabel>("label1")->text(), "");
       EXPECT_EQ(f.Find<TQLComboBox>("combo1")->currentIndex(), -1);
       EXPECT_EQ(f.Variable("changed"), "yes");
       EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 0);
       EXPECT_EQ(f.keys->count(), 0);
       EXPECT_EQ(f.note->text, "");
       EXPECT_EQ(f.results->calls, std::vector<std::string>{"clear"});
     }},
    // func_setfocus: one reference; with a CALL part the text is no reference, the CALL runs.
    {"func_setfocus(NAME:check1)", [](F& f) { f.Find("edit1")->setFocus(); },
     [](F& f) { EXPECT_TRUE(f.Find("check1")->hasFocus()); }},
    {"func_setfocus(|CALL:func_setvar(focused:no))", [](F& f) { f.Find("edit1")->setFocus(); },
     [](F& f) {
       EXPECT_TRUE(f.Find("edit1")->hasFocus());
       EXPECT_EQ(f.Variable("focused"), "no");
     }},
    // func_click: after the command returned; mode 1 only sets the button down.
    {"func_click(NAME:btn1)", nullptr, [](F& f) { EXPECT_EQ(f.Variable("clicked"), "yes"); }},
    {"func_click(NAME:btn1^1)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Variable("clicked"), "");
       EXPECT_TRUE(f.Find<TQLButton>("btn1")->Down());
     }},
    {"func_click(NAME:btn1^2)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Variable("clicked"), "yes");
       EXPECT_TRUE(f.Find<TQLButton>("btn1")->Down());
     }},
    {"func_click(NAME:btn1)", [](F& f) { f.Find("btn1")->hide(); },
     [](F& f) { EXPECT_EQ(f.Variable("clicked"), ""); }},
    {"func_click(NAME:btn1)", [](F& f) { f.Find<TQLButton>("btn1")->SetButtonEnabled(false); },
     [](F& f) { EXPECT_EQ(f.Variable("clicked"), ""); }},
    {"func_click(NAME:check1)", nullptr, [](F& f) { EXPECT_FALSE(f.Find<TSCheckBox>("check1")->isChecked()); }},
    // A button on a tab page not shown keeps its own Visible flag: it is clicked.
    {"func_click(NAME:btn_on2)", [](F& f) { f.Find<TQLTab>("tabs")->SetActivePage(f.Find("s1")); },
     [](F& f) {
       EXPECT_FALSE(f.Find("btn_on2")->isVisible());
       EXPECT_EQ(f.Variable("clicked2"), "yes");
     }},
    // func_inc and func_dec: the ends hold; a step list walks its own items.
    {"func_inc(NAME:combo1)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Find<TQLComboBox>("combo1")->currentIndex(), 1);
       EXPECT_EQ(f.Variable("changed"), "yes");
     }},
    {"func_inc(NAME:combo1)", [](F& f) { f.Find<TQLComboBox>("combo1")->setCurrentIndex(1); },
     [](F& f) { EXPECT_EQ(f.Find<TQLComboBox>("combo1")->currentIndex(), 1); }},
    {"func_dec(NAME:radio1)", nullptr, [](F& f) { EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 0); }},
    {"func_inc(NAME:radio1^0,2,5)", [](F& f) { f.Find<TQLRadioGroup>("radio1")->SetItemIndex(2); },
     [](F& f) { EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 5); }},
    {"func_inc(NAME:radio1^0,2,5)", [](F& f) { f.Find<TQLRadioGroup>("radio1")->SetItemIndex(5); },
     [](F& f) { EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 5); }},
    {"func_inc(NAME:radio1^0,2,5)", [](F& f) { f.Find<TQLRadioGroup>("radio1")->SetItemIndex(3); },
     [](F& f) { EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 2); }},
    {"func_dec(NAME:radio1+NAME:combo1^0,2,5)", [](F& f) { f.Find<TQLRadioGroup>("radio1")->SetItemIndex(3); },
     [](F& f) {
       EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 5);
       EXPECT_EQ(f.Find<TQLComboBox>("combo1")->currentIndex(), 0);
     }},
    {"func_dec(NAME:radio1^0,2,5)", [](F& f) { f.Find<TQLRadioGroup>("radio1")->SetItemIndex(2); },
     [](F& f) { EXPECT_EQ(f.Find<TQLRadioGroup>("radio1")->ItemIndex(), 0); }},
    // func_setvar: the first ":" separates; without one nothing is set.
    {"func_setvar(colour:blue:green)", nullptr, [](F& f) { EXPECT_EQ(f.Variable("colour"), "blue:green"); }},
    {"func_setvar(colour)", nullptr, [](F& f) { EXPECT_EQ(f.tools.FVariables.IndexOfName("colour"), -1); }},
    // func_select: entries numbered from 1, so the last one can be chosen; 0 ends the list.
    {"func_select(NAME:keys^1,3)", nullptr, [](F& f) { EXPECT_EQ(f.keys->Selected(), (std::vector<int>{0, 2})); }},
    {"func_select(NAME:keys^2,0,3)", nullptr, [](F& f) { EXPECT_EQ(f.keys->Selected(), (std::vector<int>{1})); }},
    {"func_select(NAME:keys^3,4,1)", [](F& f) { f.keys->item(1)->setSelected(true); },
     [](F& f) { EXPECT_EQ(f.keys->Selected(), (std::vector<int>{2})); }},
    {"func_select(NAME:keys^all)", nullptr, [](F& f) { EXPECT_EQ(f.keys->Selected(), (std::vector<int>{0, 1, 2})); }},
    // func_subcall: every "func_", in any case, begins a command of its own.
    {"func_subcall(func_setvar(a:1)FUNC_setvar(b:2))", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Variable("a"), "1");
       EXPECT_EQ(f.Variable("b"), "2");
     }},
    // ... but not when it runs as another command's CALL (the re-entry guard).
    {"func_visible(NAME:label1^1|CALL:func_subcall(func_setvar(a:1)))", nullptr,
     [](F& f) { EXPECT_EQ(f.Variable("a"), ""); }},
    // func_tabselect: the sheet becomes the page, the tab's events run, the buttons that
    // name the page are set down; the active sheet again runs no tab events.
    {"func_tabselect(NAME:tabs^s2|CALL:func_setvar(tab:done))", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Find<TQLTab>("tabs")->currentWidget(), f.Find("s2"));
       EXPECT_TRUE(f.Find<TQLButton>("btn_s2")->Down());
       EXPECT_EQ(f.Variable("tab"), "done");
     }},
    {"func_tabselect(NAME:tabs^s1)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.Find<TQLTab>("tabs")->currentWidget(), f.Find("s1"));
       EXPECT_FALSE(f.Find<TQLButton>("btn_s2")->Down());
     }},
    // A sheet reference that names no sheet leaves the control showing no page: the old
    // page's buttons come up and nothing on it counts as shown.
    {"func_tabselect(NAME:tabs^nosuchsheet|CALL:func_setvar(tab:done))", nullptr,
     [](F& f) {
       auto* tabs = f.Find<TQLTab>("tabs");
       EXPECT_EQ(tabs->ActivePage(), nullptr);
       EXPECT_TRUE(f.Find("s1")->isHidden());
       EXPECT_FALSE(f.main->IsOnActivePage(f.Find<QWidget>("s1")));
       EXPECT_EQ(f.Variable("tab"), "done");
     }},
    // With a pane collapsed by func_splitzoom the component ZOOM names brings it back through
    // its own func_splitzoom parameters; with none collapsed ZOOM does nothing.
    {"func_tabselect(NAME:tabs^s2|ZOOM:zoomback)", [](F& f) { f.main->FSplitZoomed = true; },
     [](F& f) {
       EXPECT_FALSE(f.main->FSplitZoomed);
       EXPECT_EQ(f.Variable("zoomed"), "back");
       EXPECT_EQ(f.Find<TQLTab>("tabs")->currentWidget(), f.Find("s2"));
     }},
    {"func_tabselect(NAME:tabs^s2|ZOOM:zoomback)", nullptr, [](F& f) { EXPECT_EQ(f.Variable("zoomed"), ""); }},
    // The new page's search results open their overview when SEARCHSTARTMAINVIEW and
    // SYNCHRONIZEBROWSER2TOC both ask for it; one of them is not enough.
    {"func_tabselect(NAME:tabs^s2)",
     [](F& f) {
       f.tools.FOptions.SetValue(Opt::SEARCHSTARTMAINVIEW, "1");
       f.tools.FOptions.SetValue(Opt::SYNCHRONIZEBROWSER2TOC, "1");
       f.results->setParent(f.Find("s2"));
     },
     [](F& f) {
       ASSERT_FALSE(f.results->calls.empty());
       EXPECT_EQ(f.results->calls.front(), "mainview");
     }},
    {"func_tabselect(NAME:tabs^s2)",
     [](F& f) {
       f.tools.FOptions.SetValue(Opt::SEARCHSTARTMAINVIEW, "1");
       f.results->setParent(f.Find("s2"));
     },
     [](F& f) { EXPECT_TRUE(f.results->calls.empty()); }},
    // func_ok while the note window shows: a note without an owner is accepted (its owner
    // asked) when notes belong to readers; otherwise the window waits for its own buttons.
    {"func_ok", [](F& f) { ShowNoteWindow(f, "1", "Notiz"); },
     [](F& f) {
       EXPECT_FALSE(f.main->FNoteWindow->isVisible());
       EXPECT_EQ(dynamic_cast<QDialog*>(f.main->FNoteWindow.data())->result(), mrOk);
       EXPECT_TRUE(f.main->isVisible());
     }},
    {"func_ok", [](F& f) { ShowNoteWindow(f, "1", "Notiz\xFE" "Anna"); }, ExpectNoteWindowStays},
    {"func_ok", [](F& f) { ShowNoteWindow(f, "1", ""); }, ExpectNoteWindowStays},
    {"func_ok", [](F& f) { ShowNoteWindow(f, "0", "Notiz"); }, ExpectNoteWindowStays},
    // func_saveoption: tool tips follow SHOWHINT as the form wrote it.
    {"func_saveoption(0+OPTION:SHOWHINT)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.tools.FOptions.Values(Opt::SHOWHINT), "0");
       EXPECT_EQ(ToolTipsSeen(f.Find("btn1")), 0);
     }},
    {"func_saveoption(1+OPTION:SHOWHINT)", [](F& f) { f.tools.FOptions.SetValue(Opt::SHOWHINT, "0"); },
     [](F& f) { EXPECT_EQ(ToolTipsSeen(f.Find("btn1")), 1); }},
    // func_treeselect: the first search-results pane.
    {"func_treeselect(-3)", nullptr, [](F& f) { EXPECT_EQ(f.results->selected, std::vector<int32_t>{-3}); }},
    // func_dialog shows a popup window without a modal loop.
    {"func_dialog(NAME:dlg)", nullptr, [](F& f) { EXPECT_TRUE(f.main->FPopupWindows.Find("dlg")->isVisible()); }},
    // func_show and func_link hand the link on to be opened after the click.
    {"func_show(mainbook/lesen.qlx|TARGET:side)", nullptr,
     [](F& f) {
       EXPECT_EQ(f.main->FPendingLink, "mainbook/lesen.qlx");
       EXPECT_EQ(f.main->FPendingTarget, "side");
     }},
    {"func_link(mainbook/lesen.qlx,frame2^0|CALL:func_setvar(linked:1))", nullptr,
     [](F& f) {
       EXPECT_EQ(f.main->FPendingLink, "mainbook/lesen.qlx");
       EXPECT_EQ(f.main->FPendingTarget, "frame2");
       EXPECT_EQ(f.Variable("linked"), "1");
     }},
    // func_cancel in the main window closes it (after the close query).
    {"func_cancel", nullptr, [](F& f) { EXPECT_FALSE(f.main->isVisible()); }},
};

TEST(ComponentActions, EachCommandChangesWhatItNames) {
  for (const TActionCase& c : kActionCases) RunCase(c);
}

// func_saveoption closes the popup window its control lies in, no other window: not the
// note window, not the print window, not the main window.
TEST_F(ComponentActionsFixture, SaveOptionClosesOnlyAPopupWindow) {
  QWidget* dialog = main->FPopupWindows.Find("dlg");
  ASSERT_TRUE(dialog);
  dialog->show();
  Run("func_saveoption(1+OPTION:SHOWHINT)", dialog->findChild<TQLButton*>("dlg_ok"));
  EXPECT_FALSE(dialog->isVisible());
  for (uint16_t code : {QLL_NOTEWINDOW, QLL_PRINTWINDOW}) {
    QWidget* window = main->CreateLayoutWindow(code);
    ASSERT_TRUE(window);
    auto* field = new QLineEdit(window);
    field->setObjectName(plat::ToQString("field" + std::to_string(code)));
    window->show();
    Run("func_saveoption(1+OPTION:SHOWHINT)", field);
    EXPECT_TRUE(window->isVisible()) << code;
    window->hide();
  }
  EXPECT_TRUE(main->isVisible());
}

// A page brought forward by the main window (a link opened into a browser on it, a pane
// filled) runs the tab's events as the reader's choice does: the page's buttons go down,
// its search results open their overview, the old page's tree tooltip goes, and the new
// page's ONSHOW comes last. A page already in front runs none of them again.
TEST_F(ComponentActionsFixture, ActivatingAPageRunsTheTabsEvents) {
  auto* tabs = Find<TQLTab>("tabs");
  ASSERT_TRUE(tabs);
  tabs->SetActivePage(Find("s1"));
  auto* contents = new QWidget(Find("s1"));
  auto* tree = new TQLTreeView(contents, false);
  main->FControls.Panes.FContentsPane = contents;
  tree->FHintText = "Kapitel 1";
  auto* field = new QLineEdit(Find("s2"));
  tools.FOptions.SetValue(Opt::SEARCHSTARTMAINVIEW, "1");
  tools.FOptions.SetValue(Opt::SYNCHRONIZEBROWSER2TOC, "1");
  results->setParent(Find("s2"));
  std::vector<bool> downAtShow;
  Find<TQLSheet>("s2")->OnShow = [&](QObject*) {
    downAtShow.push_back(Find<TQLButton>("btn_s2")->Down());
    results->calls.push_back("onshow");
  };
  main->ActivatePageOf(field);
  EXPECT_EQ(tabs->ActivePage(), Find("s2"));
  EXPECT_TRUE(Find<TQLButton>("btn_s2")->Down());
  EXPECT_EQ(results->calls, (std::vector<std::string>{"mainview", "onshow"}));
  EXPECT_EQ(downAtShow, std::vector<bool>{true});
  EXPECT_TRUE(tree->FHintSuppressed);
  EXPECT_EQ(tree->FHintText, "");

  main->ActivatePageOf(field);
  EXPECT_EQ(downAtShow.size(), 1u);
  EXPECT_EQ(results->calls.size(), 2u);
}

// A command failing in a control's event is the application's exception: the line
// "Exception:" with its message, then the system report, not the control's own line.
TEST_F(ComponentActionsFixture, ACommandFailingInAControlIsLoggedWithTheSystemReport) {
  LogErrorEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "actions.log", false);
  quilltest::LogCapture log;
  main->FActions.SetHandler("func_setvar", [](QObject*) { throw std::runtime_error("kaputt"); });
  Find<TQLButton>("btn1")->DoClick();
  QCoreApplication::processEvents();
  std::vector<std::string> errors;
  for (const std::string& line : log.Lines())
    if (const size_t tag = line.find("-ERROR:"); tag != std::string::npos) errors.push_back(line.substr(tag + 7));
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Exception:kaputt");
  EXPECT_EQ(errors[1].rfind("Exception:kaputt", 0), std::string::npos) << "the report, not the line again";
  EXPECT_NE(errors[1].find("Exception:kaputt"), std::string::npos) << errors[1];
  for (const std::string& error : errors) EXPECT_EQ(error.find("Exception in TQLButton"), std::string::npos) << error;
}

// A browser named by func_setfocus passes the focus on to its centre pane, whose keys scroll
// the page.
TEST_F(ComponentActionsFixture, FocusingABrowserFocusesItsCentrePane) {
  auto* browser = new TQLBrowser(main.get(), {nullptr, &tools});
  browser->setObjectName("leser");
  browser->setGeometry(380, 330, 200, 100);
  browser->show();
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Eine Zeile.");
  ASSERT_TRUE(browser->ShowDom(std::move(root)));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_NE(browser->FMainPane, nullptr);
  Find("edit1")->setFocus();
  Run("func_setfocus(NAME:leser)");
  EXPECT_EQ(QApplication::focusWidget(), PaneWidget(browser->FMainPane));
}

TEST_F(ComponentActionsFixture, DialogAnswersCloseTheirOwnWindowOnly) {
  QWidget* dialog = main->FPopupWindows.Find("dlg");
  ASSERT_TRUE(dialog);
  auto* ok = dialog->findChild<TQLButton*>("dlg_ok");
  for (const char* command : {"func_ok", "func_cancel", "func_no"}) {
    dialog->show();
    Run(command, ok);
    EXPECT_FALSE(dialog->isVisible()) << command;
    EXPECT_TRUE(main->isVisible()) << command;
  }
  // func_saveoption writes the options, then closes the popup it lies in; a program option
  // is never written by a form.
  Find<QLineEdit>("edit1")->setText("7");
  dialog->show();
  Run("func_saveoption(NAME:edit1+OPTION:MYZOOM^/bin/sh+OPTION:STARTPROGRAMONEXIT|CALL:func_setvar(saved:1))", ok);
  EXPECT_EQ(tools.FOptions.Values("MYZOOM"), "7");
  EXPECT_EQ(tools.FOptions.Values(Opt::STARTPROGRAMONEXIT), "");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(Variable("saved"), "1");
  // From a control of the main window nothing closes.
  Run("func_saveoption(NAME:edit1+OPTION:MYZOOM)");
  EXPECT_TRUE(main->isVisible());
}

// A page's func_cancel would leave the program: the reader is asked first.
TEST_F(ComponentActionsFixture, ADocumentsCancelAsksBeforeTheMainWindowCloses) {
  bool flag1 = false, flag2 = false;
  answer = mrCancel;
  main->FActions.ExecuteAction(Find("label1"), "func_cancel", nullptr, flag1, flag2, TActionSource::DocumentClick);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(main->isVisible());
  // A command the page gives by itself is refused without a question.
  main->FActions.ExecuteAction(Find("label1"), "func_cancel", nullptr, flag1, flag2, TActionSource::DocumentCommand);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(main->isVisible());
  answer = mrOk;
  main->FActions.ExecuteAction(Find("label1"), "func_cancel", nullptr, flag1, flag2, TActionSource::DocumentClick);
  EXPECT_FALSE(main->isVisible());
}

TEST_F(ComponentActionsFixture, CallParamsRunsTheCommandOfTheChosenItem) {
  auto* radio = Find<TQLRadioGroup>("radio1");
  radio->SetItemIndex(1);
  Run("func_callparams", radio);
  EXPECT_EQ(Variable("p"), "one");
  radio->SetItemIndex(4);  // no PARAMS item of that number
  Run("func_callparams", radio);
  EXPECT_EQ(Variable("p"), "one");
  // The added parameter line is gone again.
  EXPECT_EQ(main->FActions.FActionParams().IndexOfName("radio1__func_setvar"), -1);
}

TEST_F(ComponentActionsFixture, SubCallLogsAFailingCommandAndRunsTheNext) {
  quilltest::LogCapture log;
  main->FActions.SetHandler("func_hear", [](QObject*) { throw std::runtime_error("broken"); });
  Run("func_subcall(func_hear(x)func_setvar(next:1))");
  EXPECT_EQ(Variable("next"), "1");
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged = logged || line.find("Exception in func_subcall with call:func_hear(x)") != std::string::npos;
  EXPECT_TRUE(logged);
}

// func_settext and func_inserttext: the texts of the value table.
TEST_F(ComponentActionsFixture, SetTextPutsValuesIntoEachKindOfControl) {
  auto* edit = Find<QLineEdit>("edit1");
  Run("func_settext(NAME:edit1^Schiller)");
  EXPECT_EQ(FromQString(edit->text()), "Schiller");
  EXPECT_EQ(edit->cursorPosition(), 8);
  EXPECT_FALSE(edit->hasSelectedText());

  auto* check = Find<TSCheckBox>("check1");
  for (const auto& [value, checked] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"ja", true}, {"nein", false}, {"1", true}}) {
    Run("func_settext(NAME:check1^" + value + ")");
    EXPECT_EQ(check->isChecked(), checked) << value;
  }

  auto* combo = Find<TQLComboBox>("combo1");
  tools.FVariables.SetValue("changed", "");
  Run("func_settext(NAME:combo1^en)");
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(Variable("changed"), "") << "a VALUES hit fires no change event";
  Run("func_settext(NAME:combo1^Deutsch)");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(Variable("changed"), "yes");
  tools.FVariables.SetValue("changed", "");
  Run("func_settext(NAME:combo1^Fran\xE7" "ais)");
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("Français"));
  EXPECT_EQ(Variable("changed"), "yes");

  auto* radio = Find<TQLRadioGroup>("radio1");
  Run("func_settext(NAME:radio1^d)");
  EXPECT_EQ(radio->ItemIndex(), 3);
  Run("func_settext(NAME:radio1^zz)");
  EXPECT_EQ(radio->ItemIndex(), 0);

  Run("func_settext(NAME:label1+NAME:missing+NAME:keys^Neu)");
  EXPECT_EQ(FromQString(Find<QLabel>("label1")->text()), "Neu");
  EXPECT_EQ(keys->count(), 3) << "a key list only empties for an empty value";

  // The "|CALL:" part is cut off and never run; without targets the focused edit gets it.
  edit->setFocus();
  Run("func_settext(Ohne Ziel|CALL:func_setvar(ran:1))");
  EXPECT_EQ(FromQString(edit->text()), "Ohne Ziel");
  EXPECT_EQ(Variable("ran"), "");
}

TEST_F(ComponentActionsFixture, EmptyingANoteAsksFirst) {
  note->text = "Meine Notiz";
  answer = mrCancel;
  Run("func_settext(NAME:note1+NAME:edit1^)");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "M\xF6" "chten Sie die Notiz wirklich l\xF6" "schen?");
  EXPECT_EQ(note->text, "Meine Notiz");
  EXPECT_TRUE(note->skipOwner);
  EXPECT_EQ(Find<QLineEdit>("edit1")->text(), "") << "the edit empties without a question";
  answer = mrOk;
  Run("func_settext(NAME:note1^)");
  EXPECT_EQ(note->text, "");
  EXPECT_EQ(questions.size(), 2u);
  // Inserting never asks.
  Run("func_inserttext(NAME:note1^Text)");
  EXPECT_EQ(note->text, "Text");
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(ComponentActionsFixture, InsertTextFollowsTheCaret) {
  auto* edit = Find<QLineEdit>("edit1");
  struct Case {
    int caret, selected;
    const char* text;
    int caretAfter;
  };
  const Case cases[] = {{3, 0, "Goexthe", 4}, {0, 0, "Goethex", 7}, {6, 0, "Goethex", 7}, {1, 2, "Gxthe", 2}};
  for (const Case& c : cases) {
    edit->setText("Goethe");
    edit->setCursorPosition(c.caret);
    if (c.selected) edit->setSelection(c.caret, c.selected);
    Run("func_inserttext(NAME:edit1^x)");
    EXPECT_EQ(FromQString(edit->text()), c.text) << c.caret << "/" << c.selected;
    EXPECT_EQ(edit->cursorPosition(), c.caretAfter) << c.caret << "/" << c.selected;
  }
  // Without targets, into the focused edit; the check box only for "1".
  edit->setText("ab");
  edit->setCursorPosition(1);
  edit->setFocus();
  Run("func_inserttext(-)");
  EXPECT_EQ(FromQString(edit->text()), "a-b");
  Run("func_inserttext(NAME:check1^ja)");
  EXPECT_FALSE(Find<TSCheckBox>("check1")->isChecked());
}

TEST_F(ComponentActionsFixture, OnlySetTextTurnsFFIntoDashesInHashValues) {
  auto* edit = Find<QLineEdit>("edit1");
  Run("func_settext(NAME:edit1^#12\xFF" "3)");
  EXPECT_EQ(FromQString(edit->text()), "#12-3");
  edit->setText("");
  Run("func_inserttext(NAME:edit1^#12\xFF" "3)");
  EXPECT_EQ(FromQString(edit->text()), "#12\xFF" "3");
}

// The state controls and page conditions follow each page a browser builds.
struct PageStateFixture : ComponentActionsFixture {
  std::string root;
  TQLBrowser* browser = nullptr;
  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    ComponentActionsFixture::SetUp();
    browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools});
    browser->setObjectName("screen");
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    main->WireBrowserLinks();
  }
  void TearDown() override {
    ComponentActionsFixture::TearDown();
    if (tools.FBookSet) {
      TBookSet empty(root);
      empty.SaveUserData();
    }
  }
  TBookSet& Books() { return *tools.FBookSet; }
  bool Shown(const char* name) { return !Find(name)->isHidden(); }
  bool ButtonOn(const char* name) { return Find<TQLButton>(name)->ButtonEnabled(); }
};

constexpr char kPage[] = "mainbook/mainbook/willkommen.qlx";
constexpr char kOther[] = "mainbook/mainbook/lesen.qlx";

TEST_F(PageStateFixture, StateControlsFollowThePageShown) {
  Books().AddBookmark(kPage);
  Books().SetNote(kPage, "Notiz", "");
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "willkommen.qlx"));
  EXPECT_TRUE(Shown("HASBOOKMARK_1"));
  EXPECT_FALSE(Shown("HASNOBOOKMARK_1"));
  EXPECT_TRUE(Shown("HASNOTE_1"));
  EXPECT_FALSE(Shown("HASNONOTE_1"));
  EXPECT_FALSE(Shown("HASBASKET_1"));
  EXPECT_TRUE(Shown("HASNOBASKET_1"));
  EXPECT_TRUE(browser->TestCondition("Bookmark"));
  EXPECT_TRUE(browser->TestCondition("Note"));
  EXPECT_FALSE(browser->TestCondition("Printmark"));
  EXPECT_TRUE(ButtonOn("PRINT_1"));
  EXPECT_TRUE(Find("CLIPCOPY_1")->isEnabled());
  EXPECT_FALSE(ButtonOn("E_PRINT_SITEIDS_1")) << "no result list shown";
  main->grab().save(quilltest::ScreenshotDir() + "/pagestate-bookmarked.png");

  // The bookmark command flips both groups.
  Run("func_bookmark");
  EXPECT_FALSE(Shown("HASBOOKMARK_1"));
  EXPECT_TRUE(Shown("HASNOBOOKMARK_1"));

  // Another page without marks, in the basket Reading.
  ASSERT_TRUE(Books().AddToBasket("Reading", kOther));
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "lesen.qlx"));
  EXPECT_FALSE(browser->TestCondition("Bookmark"));
  EXPECT_FALSE(browser->TestCondition("Note"));
  EXPECT_TRUE(browser->TestCondition("BasketReading"));
  EXPECT_TRUE(Shown("HASBASKET_1"));
  EXPECT_FALSE(Shown("HASNOBASKET_1"));
  EXPECT_FALSE(Shown("HASNOTE_1"));

  // Every basket condition of an earlier page goes, not only the bare "Basket".
  ASSERT_TRUE(Books().AddToBasket("Later", kPage));
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "willkommen.qlx"));
  EXPECT_FALSE(browser->TestCondition("BasketReading"));
  EXPECT_TRUE(browser->TestCondition("BasketLater"));
}

// func_link "current" opens the page the named browser shows again; mode 1 at once. The
// link check answers for site-id links only.
TEST_F(PageStateFixture, LinkToTheCurrentPageAndTheSiteIdLinkCheck) {
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "lesen.qlx"));
  Run("func_link(current,screen)");
  EXPECT_EQ(main->FPendingLink, "mainbook/mainbook/lesen.qlx");
  EXPECT_EQ(main->FPendingTarget, "screen");
  Run("func_link(mainbook/mainbook/willkommen.qlx^1|TARGET:screen)");
  EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/willkommen.qlx");
  EXPECT_TRUE(main->CheckLinkTarget(browser, "lesen.qlx"));
  EXPECT_TRUE(main->CheckLinkTarget(browser, "mainbook/lesen.qlx#oben"));
  EXPECT_FALSE(main->CheckLinkTarget(browser, "#987654321"));
  EXPECT_FALSE(main->CheckLinkTarget(browser, "mainbook/#987654321?x"));
}

// An outside file opened from a page: the browser is asked whether a program can show it,
// the file goes to the desktop, and the state controls follow the notice page that stands
// for it (no print or copy of a file that is not the books' own).
TEST_F(PageStateFixture, TheStateFollowsAnOutsideFileOpened) {
  tools.FOptions.SetValue("SHOWEXTERNINFO", "1");
  std::vector<std::string> asked;
  browser->OnExternalFile = [&asked](TQLBrowser* sender, const std::string& file) {
    asked.push_back(file);
    EXPECT_FALSE(sender->ShowsExternalFileItself()) << "the desktop's program shows it";
    return false;
  };
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "willkommen.qlx"));
  ASSERT_TRUE(ButtonOn("PRINT_1"));
  main->FCurrentBook = "mainbook/mainbook";
  Run("func_link(handbuch.pdf^1|TARGET:extern)");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(asked, opened) << "asked before it was handed over, and handed over all the same";
  EXPECT_EQ(browser->GetURL(), opened[0]);
  EXPECT_FALSE(ButtonOn("PRINT_1"));
  EXPECT_FALSE(Find("CLIPCOPY_1")->isEnabled());
  EXPECT_FALSE(ButtonOn("HASPRINTMARK_1"));
  EXPECT_TRUE(Shown("HASNONOTE_1"));
}

TEST_F(PageStateFixture, OwnDocumentsAloneArePrintedAndTheFixedFilterSetsConditions) {
  tools.FOptions.SetValue(Opt::FIXFILTER, "Schule+Beruf");
  struct Case {
    const char* place;
    bool own;
  };
  const Case cases[] = {{"mainbook/a.htm", false},      {"a.xml#p3", true}, {"a.xml?w=x", true},
                        {"mainbook/overview.qls", true}, {"mainbook/12", true}, {"x.pdf,3", false},
                        {"mainbook/a.qlx", true}};
  for (const Case& c : cases) {
    browser->FURL = c.place;
    main->UpdatePageState(browser);
    EXPECT_EQ(ButtonOn("PRINT_1"), c.own) << c.place;
    EXPECT_EQ(Find("CLIPCOPY_1")->isEnabled(), c.own) << c.place;
    EXPECT_EQ(ButtonOn("HASPRINTMARK_1"), c.own) << c.place;
    EXPECT_TRUE(browser->TestCondition("Schule") && browser->TestCondition("Beruf")) << c.place;
  }
}

}  // namespace
