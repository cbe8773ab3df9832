// TAB, keys and the wheel in the main window offscreen: TAB between trees, the browsers of a
// split view and the contents pane, out of the last field of a form; keys a shortcut does
// not take reach the control around the focus once; the wheel scrolls what lies under the
// mouse, wherever the focus is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include "browser/browser.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "shell/mainwindow.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"
#include "layout/shortcuts.h"
#include "ui/menuitem.h"
#include "ui/scrollpane.h"
#include "ui/treecombobox.h"
#include "ui/treeview.h"

namespace {

// A split view of two browsers that hands the default target on as the real one does.
class TTwoBrowserSplit : public QWidget, public ILayoutSplitPane {
 public:
  TTwoBrowserSplit(QWidget* parent, TFQLV1Main& main, TTools& tools) : QWidget(parent), main_(main) {
    for (int i = 0; i < 2; ++i) {
      browsers[i] = new TQLBrowser(this, TBrowserContext{nullptr, &tools, nullptr});
      browsers[i]->setObjectName(i == 0 ? "screen" : "screen_2");
      browsers[i]->setGeometry(i * 150, 0, 150, 200);
      main.FControls.FBrowserTargets.emplace_back(i == 0 ? "screen" : "screen_2", browsers[i]);
    }
  }
  QWidget* FirstBrowser() const override { return browsers[0]; }
  QWidget* ActivateNextBrowser() override {
    const bool second = main_.FControls.FDefaultTarget == "screen_2";
    main_.FControls.FDefaultTarget = second ? "screen" : "screen_2";
    return browsers[second ? 0 : 1];
  }
  TQLBrowser* browsers[2] = {};

 private:
  TFQLV1Main& main_;
};

class TWheelTable : public QWidget, public IScrollPaneTablePanel {
 public:
  explicit TWheelTable(QWidget* parent) : QWidget(parent) {}
  int32_t LaidOutTop() const override { return 0; }
  bool WheelScroll(Qt::KeyboardModifiers, int, QPoint) override {
    ++wheels;
    return canScroll;
  }
  bool canScroll = true;
  int wheels = 0;
};

struct RoutingFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  QWidget* contents = nullptr;
  TQLTreeView* contentsTree = nullptr;
  TQLTreeView* registerTree = nullptr;
  TTwoBrowserSplit* split = nullptr;
  QLineEdit *first = nullptr, *last = nullptr, *after = nullptr;
  std::unique_ptr<quilltest::LogCapture> log;

  void SetUp() override {
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "routing.log", false);
    log = std::make_unique<quilltest::LogCapture>();
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(700, 400);
    contents = new QWidget(main.get());
    contents->setObjectName("toc");
    contents->setGeometry(0, 0, 150, 200);
    contentsTree = new TQLTreeView(contents, false);
    contentsTree->setGeometry(0, 0, 150, 200);
    contents->setFocusProxy(contentsTree);
    main->FControls.Panes.FContentsPane = contents;
    registerTree = new TQLTreeView(main.get(), false);
    registerTree->setObjectName("register");
    registerTree->setGeometry(0, 200, 150, 200);
    split = new TTwoBrowserSplit(main.get(), *main, tools);
    split->setGeometry(160, 0, 300, 200);
    // A search form of two fields, and a field of another panel after it.
    auto* form = new QWidget(main.get());
    form->setGeometry(470, 0, 200, 100);
    first = new QLineEdit(form);
    first->setObjectName("first");
    last = new QLineEdit(form);
    last->setObjectName("last");
    last->move(0, 40);
    auto* bar = new QWidget(main.get());
    bar->setGeometry(470, 120, 200, 60);
    after = new QLineEdit(bar);
    after->setObjectName("after");
    main->show();
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }
  void TearDown() override {
    main.reset();
    log.reset();
    ResetLogStateForTests();
  }

  QWidget* Focused() const { return QApplication::focusWidget(); }
  void Focus(QWidget* widget) {
    widget->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(Focused(), widget);
  }
  // A key as the platform sends it to the focused control: down, then up.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QWidget* target = Focused() ? Focused() : main.get();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    target = Focused() ? Focused() : main.get();
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : quilltest::DebugLines(*log))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// From a tree TAB goes to the default browser, each time the next one of its split view.
TEST_F(RoutingFixture, TabFromATreeFocusesTheNextBrowserOfTheSplitView) {
  Focus(registerTree);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), split->browsers[1]);
  EXPECT_EQ(main->FindBrowserTarget(""), split->browsers[1]);
  EXPECT_TRUE(Logged("TAB->current is Tree, focus browser"));
  Focus(registerTree);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), split->browsers[0]);
}

// From a browser TAB goes to the visible contents pane; without it, out of the browsers in
// TAB order.
TEST_F(RoutingFixture, TabFromABrowserGoesToTheContentsOrOutOfTheBrowsers) {
  Focus(split->browsers[0]);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), contentsTree);
  EXPECT_TRUE(main->FTabToBrowser);
  EXPECT_TRUE(Logged("TAB->current is Browser, focus Toc"));

  contents->hide();
  split->browsers[0]->setFocusPolicy(Qt::StrongFocus);
  split->browsers[1]->setFocusPolicy(Qt::StrongFocus);
  Focus(split->browsers[0]);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(Logged("TAB->current is Browser, focus next"));
  EXPECT_TRUE(Logged("TAB->current is Browser, next:screen_2"));
  ASSERT_TRUE(Focused());
  EXPECT_EQ(Focused(), first);
  // Backwards out of the first browser: the tree before it.
  Focus(split->browsers[0]);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), registerTree);
}

// TAB in the last field of a form (the next one begins its own container) and Shift+TAB in
// the first go to the default browser; between the fields TAB moves as usual.
TEST_F(RoutingFixture, TabOutOfAFormGoesToTheDefaultBrowser) {
  Focus(first);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), last);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Focused(), split->browsers[0]);
  Focus(first);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), split->browsers[0]);
}

// Keys no shortcut takes reach the tree around the focus once; Ctrl+A from a tree selects
// in the default browser and focuses it; Backspace without a modifier reaches the field.
TEST_F(RoutingFixture, KeysReachTheControlAroundTheFocusOnce) {
  std::vector<int> keys;
  registerTree->FOnKey = [&keys](QObject*, uint16_t& key, Qt::KeyboardModifiers) { keys.push_back(key); };
  Focus(registerTree);
  Key(Qt::Key_Down);
  EXPECT_EQ(keys, std::vector<int>{40});
  EXPECT_TRUE(Logged("Keyup to tree:40"));
  // The keys the key-down handles (Backspace, Ctrl+Z) are passed on at their key-up all the
  // same: no shortcut is looked up for them.
  Key(Qt::Key_Backspace);
  EXPECT_TRUE(Logged("Keyup to tree:8"));
  Key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  EXPECT_TRUE(Logged("Keyup to tree:90"));

  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Alles markiert");
  TQLBrowser* browser = split->browsers[0];
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(browser->WaitForLayout());
  Focus(registerTree);
  Key(Qt::Key_A, Qt::ControlModifier, "\x01");
  EXPECT_TRUE(browser->HasSelection());
  EXPECT_EQ(Focused(), browser);

  Focus(first);
  first->setText("abc");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(first->text(), "ab");
  // Ctrl+Backspace gives the character 127 on some systems: swallowed.
  Key(Qt::Key_Backspace, Qt::ControlModifier, QString(QChar(127)));
  EXPECT_EQ(first->text(), "ab");
}

// Ctrl+Z held down triggers once per key-down, repeats included; a hidden state control of
// a shared key does not end the run, a triggered one does.
TEST_F(RoutingFixture, ShortcutsOnKeyDownRepeatAndStateControlsEndTheRun) {
  std::vector<std::string> runs;
  auto button = [&](const char* name) {
    auto* b = new TQLButton(main.get());
    b->setObjectName(name);
    b->OnClickAction = [&runs](QObject* sender) { runs.push_back(sender->objectName().toStdString()); };
    b->show();
    return b;
  };
  TQLButton* undo = button("b_undo");
  main->FControls.RegisterShortcut(undo, ParseShortcutText("Strg+Z"));
  Focus(first);
  for (int i = 0; i < 3; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, "\x1a", i > 0);
    QApplication::sendEvent(first, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, "\x1a");
  QApplication::sendEvent(first, &release);
  EXPECT_EQ(runs, (std::vector<std::string>{"b_undo", "b_undo", "b_undo"}));

  runs.clear();
  TQLButton* hiddenState = button("HASSPLITsideON");
  TQLButton* shownState = button("HASSPLITsideOFF");
  TQLButton* plain = button("b_plain");
  hiddenState->hide();
  main->FControls.FStateControls.emplace_back(hiddenState);
  main->FControls.FStateControls.emplace_back(shownState);
  // The sorted list puts a later duplicate first: plain, shown state, hidden state.
  main->FControls.RegisterShortcut(hiddenState, ParseShortcutText("F9"));
  main->FControls.RegisterShortcut(shownState, ParseShortcutText("F9"));
  main->FControls.RegisterShortcut(plain, ParseShortcutText("F9"));
  Key(Qt::Key_F9);
  EXPECT_EQ(runs, (std::vector<std::string>{"b_plain", "HASSPLITsideOFF"}));
  runs.clear();
  shownState->hide();
  hiddenState->show();
  Key(Qt::Key_F9);
  EXPECT_EQ(runs, (std::vector<std::string>{"b_plain", "HASSPLITsideON"}));
}

// A shortcut on one of the program's own combo boxes (the search box is one) focuses it. On
// key-down a button on a tab page not shown takes no shortcut; once its page shows it does.
TEST_F(RoutingFixture, ShortcutsFocusOwnComboBoxesAndPassOverButtonsOfHiddenPages) {
  auto* combo = new TComboBoxX(main.get());
  combo->setObjectName("SEARCH_STICHWORT");
  combo->setGeometry(470, 200, 150, 24);
  combo->show();
  main->FControls.RegisterShortcut(combo, ParseShortcutText("F7"));
  Focus(first);
  Key(Qt::Key_F7);
  ASSERT_TRUE(Focused());
  EXPECT_TRUE(Focused() == combo || combo->isAncestorOf(Focused())) << Focused()->objectName().toStdString();

  std::vector<std::string> runs;
  auto* tabs = new QTabWidget(main.get());
  tabs->setGeometry(470, 240, 200, 150);
  auto* shown = new QWidget;
  auto* away = new QWidget;
  tabs->addTab(shown, "a");
  tabs->addTab(away, "b");
  tabs->show();
  auto* undo = new TQLButton(away);
  undo->setObjectName("b_undo_b");
  undo->OnClickAction = [&runs](QObject* sender) { runs.push_back(sender->objectName().toStdString()); };
  main->FControls.RegisterShortcut(undo, ParseShortcutText("Strg+Z"));
  QApplication::processEvents();
  Focus(first);
  Key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  EXPECT_TRUE(runs.empty());
  tabs->setCurrentWidget(away);
  QApplication::processEvents();
  Focus(first);
  Key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  EXPECT_EQ(runs, std::vector<std::string>{"b_undo_b"});
}

// Ctrl+A, Ctrl+Home and Ctrl+End in a text field act in the field, which keeps the focus:
// what the reader types next replaces the selection there. From any other control the
// page takes them.
TEST_F(RoutingFixture, TextFieldsKeepCtrlAHomeAndEnd) {
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Seite");
  TQLBrowser* browser = split->browsers[0];
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(browser->WaitForLayout());
  for (int key : {Qt::Key_A, Qt::Key_Home, Qt::Key_End}) {
    Focus(first);
    first->setText("Tabellen");
    first->setCursorPosition(3);
    Key(key, Qt::ControlModifier, key == Qt::Key_A ? "\x01" : "");
    EXPECT_EQ(Focused(), first) << key;
    EXPECT_FALSE(browser->HasSelection()) << key;
    if (key == Qt::Key_A) EXPECT_EQ(first->selectedText(), "Tabellen");
  }
}

// The wheel over a table inside a page scrolls the table while it can, then the page; the
// focus stays in the field it was in.
TEST_F(RoutingFixture, TheWheelScrollsWhatLiesUnderTheMouse) {
  auto* pane = new TQLScrollPane(main.get(), false);
  pane->setGeometry(160, 210, 300, 180);
  pane->show();
  pane->SetContentExtent(300, 2000);
  auto* table = new TWheelTable(pane->FBox);
  table->setGeometry(10, 10, 200, 100);
  table->show();
  QApplication::processEvents();
  Focus(first);
  auto wheel = [&](QWidget* over, QPoint at, int delta) {
    const QPoint global = over->mapToGlobal(at);
    QWidget* receiver = QApplication::widgetAt(global);
    ASSERT_TRUE(receiver);
    QWheelEvent event(QPointF(receiver->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As the window system sends it: a wheel nobody takes goes on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(receiver, &event);
  };
  const int top = pane->GetVertPosition();
  wheel(table, QPoint(50, 50), -120);
  EXPECT_EQ(table->wheels, 1);
  EXPECT_EQ(pane->GetVertPosition(), top);
  table->canScroll = false;
  wheel(table, QPoint(50, 50), -120);
  EXPECT_GE(table->wheels, 2);
  const int asked = table->wheels;
  const int scrolled = pane->GetVertPosition();
  EXPECT_GT(scrolled, top);
  // Beside the table the page scrolls at once; a half notch waits for the other half.
  wheel(pane, QPoint(250, 150), -60);
  EXPECT_EQ(pane->GetVertPosition(), scrolled);
  wheel(pane, QPoint(250, 150), -60);
  EXPECT_GT(pane->GetVertPosition(), scrolled);
  EXPECT_EQ(table->wheels, asked);
  EXPECT_EQ(Focused(), first);

  // A tree under the mouse scrolls too.
  TQLTreeNode* root = registerTree->AddChild(nullptr, false);
  root->FCaption = "Register";
  for (int i = 0; i < 60; ++i) registerTree->AddChild(root, true)->FCaption = "Eintrag " + std::to_string(i);
  registerTree->UpdateView();
  QApplication::processEvents();
  const int treeTop = registerTree->GetVertPosition();
  wheel(registerTree, QPoint(60, 100), -120);
  EXPECT_GT(registerTree->GetVertPosition(), treeTop);
  EXPECT_EQ(Focused(), first);
}

}  // namespace
