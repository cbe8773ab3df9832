// The main window offscreen: popup windows and message boxes, the posted messages, the
// close question and the first-show work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <map>
#include <stdexcept>

#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "shell/imagechoice.h"
#include "shell/mainwindow.h"
#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "shell/messageboxes.h"
#include "platform/text_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "ui/controlbase.h"
#include "ui/imagebutton.h"
#include "layout/shortcuts.h"
#include "ui/menuitem.h"
#include "ui/panel.h"
#include "ui/radiogroup.h"

namespace {

class TFakeSplitPane : public QWidget, public ILayoutSplitPane {
 public:
  explicit TFakeSplitPane(QWidget* parent) : QWidget(parent) { resize(300, 120); }
  QWidget* FirstBrowser() const override { return nullptr; }
};

struct MainFixture : ::testing::Test {
  TTools tools;
  std::vector<QWidget*> shown;  // windows the modal runner was given
  std::vector<std::string> memoTexts;
  std::vector<std::string> commands;  // "command=" arguments handed on
  int answer = mrOk;
  std::function<void(QWidget*)> duringModal;
  std::unique_ptr<TFQLV1Main> main;

  void Make(TMainWindowPanes panes = {}, std::vector<std::string> args = {},
            std::function<void(const std::string&)> openLink = {}) {
    TMainWindowContext context;
    context.Tools = &tools;
    context.Panes = std::move(panes);
    context.Args = std::move(args);
    context.OpenLink = std::move(openLink);
    context.ExecuteExternalCommand = [this](const std::string& command) { commands.push_back(command); };
    context.RunModal = [this](QWidget* window) {
      shown.push_back(window);
      if (auto* memo = window->findChild<QPlainTextEdit*>()) memoTexts.push_back(memo->toPlainText().toStdString());
      if (duringModal) duringModal(window);
      return answer;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
  }
  QWidget* Popup(const std::string& name, bool withPane = true) {
    QWidget* window = main->CreateLayoutWindow(QLL_POPUPWINDOW);
    if (withPane) new TFakeSplitPane(window);
    main->RegisterPopupWindow(window, name);
    return window;
  }
};

TEST_F(MainFixture, PopupRegistryNamesAndFallbacks) {
  Make();
  EXPECT_EQ(FindPopupWindow(*main, "footnote"), nullptr);
  QWidget* first = Popup("popup");
  QWidget* second = Popup("");
  QWidget* third = Popup("Popup");
  const auto& windows = main->FPopupWindows.Windows();
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].first, "POPUP");
  EXPECT_EQ(windows[1].first, "POPUP1");
  EXPECT_EQ(windows[2].first, "POPUP2");
  EXPECT_EQ(FindPopupWindow(*main, "footnote"), first);
  EXPECT_EQ(FindPopupWindow(*main, "popup2"), third);
  EXPECT_EQ(FindPopupWindow(*main, "nothing"), first);
  EXPECT_EQ(main->ActivePopupWindow(), nullptr);
  second->show();
  EXPECT_EQ(main->ActivePopupWindow(), second);
  second->hide();
}

TEST_F(MainFixture, MessageBoxesWithoutWindowsAnswerTheDefault) {
  Make();
  EXPECT_EQ(YesNoMessageBox(*main, "Frage?", true), mrOk);
  EXPECT_EQ(YesNoMessageBox(*main, "Frage?", false), mrCancel);
  EXPECT_TRUE(shown.empty());
  // Another popup window stands in for the missing one.
  QWidget* other = Popup("FOOTNOTE");
  answer = mrNo;
  EXPECT_EQ(YesNoMessageBox(*main, "Wirklich &ouml;ffnen?", true), mrNo);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], other);
  EXPECT_EQ(memoTexts.at(0), "Wirklich öffnen?");
  // The memo of a box lives only while the box shows.
  EXPECT_EQ(other->findChild<QPlainTextEdit*>(), nullptr);
}

TEST_F(MainFixture, LayoutBoxTextsFromTheLanguage) {
  Make();
  Popup("YESNOMESSAGEBOX");
  ShowLayoutMessageBox(*main, "YESNOMESSAGEBOX", "#NOSUCHKEY", true);
  // A direct text keeps its backslash-n and its tags.
  ShowLayoutMessageBox(*main, "YESNOMESSAGEBOX", "a\\nb <a>x</a>", true);
  ASSERT_EQ(memoTexts.size(), 2u);
  EXPECT_EQ(memoTexts[0], "#NOSUCHKEY");
  EXPECT_EQ(memoTexts[1], "a\\nb <a>x</a>");
}

// A picture with several files: one item per file, named by its extension's language text,
// the last preselected; the entry comes back as written, and a cancel gives nothing.
TEST_F(MainFixture, APictureWithSeveralFilesAsksForOneOfThem) {
  tools.FLanguage = std::make_unique<TQLLanguage>("", false, "[Quillarium7Q7]\r\nQL-SelectImage_png=PNG-Bild\r\n", "QL");
  Make();
  EXPECT_EQ(main->SelectImageFile(nullptr, "Bilder\\karte.JPG"), "Bilder\\karte.JPG");
  EXPECT_EQ(main->SelectImageFile(nullptr, ""), "");
  EXPECT_TRUE(shown.empty());

  std::vector<std::string> items;
  int preselected = -1;
  int pick = 1;
  duringModal = [&](QWidget* window) {
    auto* dialog = dynamic_cast<TFSelectImage*>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Bild Auswahl");
    EXPECT_EQ(dialog->size(), QSize(329, 213));
    items.clear();
    for (int i = 0; i < dialog->rg->Count(); ++i) items.push_back(dialog->rg->Item(i));
    preselected = dialog->rg->ItemIndex();
    dialog->rg->SetItemIndex(pick);
  };
  const std::string list = "Karte.JPG,karte.PNG.qlc,karte";
  EXPECT_EQ(main->SelectImageFile(nullptr, list), "karte.PNG.qlc");
  EXPECT_EQ(items, (std::vector<std::string>{"jpg", "PNG-Bild", ""}));
  EXPECT_EQ(preselected, 2);
  answer = mrCancel;
  EXPECT_EQ(main->SelectImageFile(nullptr, list), "");
  answer = mrOk;
  pick = -1;
  EXPECT_EQ(main->SelectImageFile(nullptr, list), "");
}

TEST_F(MainFixture, MessageLinesAndLink) {
  std::vector<std::string> opened;
  Make({}, {}, [&](const std::string& link) { opened.push_back(link); });
  QWidget* box = Popup("MESSAGEBOX");
  Popup("OTHER");
  std::string tip;
  duringModal = [&](QWidget* window) {
    auto* memo = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    tip = memo->toolTip().toStdString();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
  };
  main->ShowQLMessage("Erste Zeile\\nZweite <A>https://example.org/x</A> Ende");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], box);
  EXPECT_EQ(memoTexts.at(0), "Erste Zeile\nZweite https://example.org/x Ende");
  EXPECT_EQ(tip, "https://example.org/x");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/x"});

  // Without a link a click opens nothing; without tags the text stays whole.
  opened.clear();
  main->ShowQLMessage("nur <a>Text");
  EXPECT_EQ(memoTexts.at(1), "nur <a>Text");
  EXPECT_TRUE(opened.empty());
}

// A layout without popup windows (the standard one) still tells the reader: the system's
// box, run modally through the window's runner, with the same text; its link opens too.
TEST_F(MainFixture, WithoutMessageWindowsTheSystemsBoxTellsTheMessage) {
  std::vector<std::string> opened;
  Make({}, {}, [&](const std::string& link) { opened.push_back(link); });
  std::vector<std::string> texts;
  duringModal = [&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isModal() || box->parentWidget() == main.get());
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    QTextDocument document;
    document.setHtml(label->text());
    texts.push_back(plat::FromQString(document.toPlainText()));
    if (label->text().contains("<a ")) emit label->linkActivated(QStringLiteral("#"));
  };
  main->ShowQLMessage("ACHTUNG: Die Notizen konnten nicht gespeichert werden.\r\nNo space left on device");
  main->ShowQLMessage("Sie haben mehr als 100 Treffer!");
  main->ShowQLMessage("Erste Zeile\\nSiehe <a>https://example.org/hilfe</a> & mehr");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(texts.at(0), "ACHTUNG: Die Notizen konnten nicht gespeichert werden.\nNo space left on device");
  EXPECT_EQ(texts.at(1), "Sie haben mehr als 100 Treffer!");
  EXPECT_EQ(texts.at(2), "Erste Zeile\nSiehe https://example.org/hilfe & mehr");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/hilfe"});
  // The box lives only while it shows.
  EXPECT_EQ(main->findChild<QMessageBox*>(), nullptr);
}

// A pane of the layout with a target, as the panes are panels.
TQLPanel* Pane(QWidget* parent, const std::string& target = "") {
  auto* pane = new TQLPanel(parent, false);
  pane->FTargetName = target;
  return pane;
}

TEST_F(MainFixture, PostedMessagesReachOnlyRegisteredPanes) {
  std::vector<std::string> calls;
  std::string url;
  TMainWindowPanes panes;
  panes.GoFirst = [&](QObject*) { calls.push_back("first"); };
  panes.GoNext = [&](QObject*) { calls.push_back("next"); };
  panes.NavigateTocNode = [&](QObject*) {
    calls.push_back("sync");
    throw std::runtime_error("swallowed");
  };
  panes.SelectSearchEntry = [&](QObject*) { calls.push_back("select"); };
  panes.MarksChanged = [&](QObject*) { calls.push_back("marks"); };
  panes.BrowserUrl = [&](QWidget*) { return url; };
  Make(panes);

  // Without a contents pane the contents messages do nothing.
  main->PostMessage(WM_MAIN_TOCFIRST, 0, 0);
  QApplication::processEvents();
  EXPECT_TRUE(calls.empty());

  QWidget* contents = Pane(main.get());
  QWidget* results = Pane(main.get(), "viewer");
  QWidget* marks = Pane(main.get());
  QWidget* browser = new QWidget(main.get());
  main->FControls.Panes.FContentsPane = contents;
  main->FControls.Panes.FSearchPanes.push_back(results);
  main->FControls.Panes.FMarkPanes.push_back(marks);
  main->FControls.FBrowserTargets.emplace_back("viewer", browser);
  const auto id = [](QObject* o) { return reinterpret_cast<intptr_t>(o); };
  struct Case {
    uint32_t message;
    intptr_t lParam;
    std::string browserUrl;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {WM_MAIN_TOCFIRST, 0, "", {"first"}},
      {WM_MAIN_TOCNEXT, 0, "", {"next"}},
      {WM_MAIN_SYNCTOC, id(contents), "", {"sync"}},  // its exception goes no further
      {WM_MAIN_SYNCTOC, 0, "", {}},
      {WM_MAIN_SYNCTOC, id(marks), "", {}},  // not the contents pane
      {WM_MAIN_SYNCSEARCHTOC, id(results), "mainbook/a.qlx", {"select"}},
      {WM_MAIN_SYNCSEARCHTOC, id(results), "ergebnis.QLS?x", {}},  // a stylesheet's page
      {WM_MAIN_SYNCSEARCHTOC, id(results), "", {}},
      {WM_MAIN_SYNCSEARCHTOC, id(contents), "mainbook/a.qlx", {}},
      {WM_MAIN_SYNCMARKTOC, id(marks), "", {"marks"}},
      {WM_MAIN_SYNCMARKTOC, id(browser), "", {}},
      {WM_USER + 1004, id(marks), "", {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    url = c.browserUrl;
    main->PostMessage(c.message, 0, c.lParam);
    EXPECT_TRUE(calls.empty()) << "posted, not sent";
    QApplication::processEvents();
    EXPECT_EQ(calls, c.expected) << c.message << " " << c.browserUrl;
  }
  // A pane that went before its message arrived is not touched.
  calls.clear();
  main->PostMessage(WM_MAIN_SYNCMARKTOC, 0, id(marks));
  delete marks;
  QApplication::processEvents();
  EXPECT_TRUE(calls.empty());
}

TEST_F(MainFixture, ShownTabPostsTheSyncOfItsPane) {
  int selected = 0;
  TMainWindowPanes panes;
  panes.SelectSearchEntry = [&](QObject*) { ++selected; };
  Make(panes);
  auto* tabs = new QTabWidget(main.get());
  auto* sheet = new QWidget;
  tabs->addTab(sheet, "a");
  main->FControls.Panes.FSearchPanes.push_back(Pane(sheet));
  main->TabChange(tabs);
  QApplication::processEvents();
  EXPECT_EQ(selected, 0);  // the option is off
  tools.FOptions.SetValue(Opt::SYNCHRONIZEBROWSER2TOC, "1");
  main->TabChange(tabs);
  EXPECT_EQ(selected, 0);
  QApplication::processEvents();
  EXPECT_EQ(selected, 1);
}

TEST_F(MainFixture, CloseQuestionKeepsTheWindowAndStoresItsPlace) {
  Make();
  Popup("YESNOMESSAGEBOX");
  main->setGeometry(40, 50, 500, 300);
  main->show();
  tools.FOptions.SetValue(Opt::ASKONEXIT, "1");
  answer = mrNo;
  EXPECT_FALSE(main->close());
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(memoTexts.at(0), "Möchten Sie die Anwendung wirklich beenden?");
  EXPECT_FALSE(tools.FMainWindowPos.empty());
  EXPECT_EQ(tools.FMainWindowPos.substr(tools.FMainWindowPos.find(',', tools.FMainWindowPos.find(',') + 1)),
            ",500,300");
  answer = mrCancel;
  EXPECT_FALSE(main->close());
  answer = mrOk;
  EXPECT_TRUE(main->close());
  // Without the option nobody is asked.
  shown.clear();
  main->show();
  tools.FOptions.SetValue(Opt::ASKONEXIT, "0");
  EXPECT_TRUE(main->close());
  EXPECT_TRUE(shown.empty());
}

// A window without border icons is held within the work area's height; one with them the
// window system places.
TEST_F(MainFixture, ABorderlessWindowStaysWithinTheWorkAreasHeight) {
  Make();
  main->show();
  const int work = main->WorkArea().height();
  const auto resized = [&](int height) {
    main->resize(400, height);
    QCoreApplication::processEvents();
    return main->height();
  };
  EXPECT_EQ(resized(work + 150), work + 150);
  main->setWindowFlag(Qt::FramelessWindowHint, true);
  main->show();
  EXPECT_EQ(resized(work + 100), work);
  EXPECT_EQ(resized(work - 20), work - 20);
}

TEST_F(MainFixture, FirstShowRunsTheArgumentsOnce) {
  std::vector<std::string> calls;
  TMainWindowPanes panes;
  panes.WireLayoutPanes = [&](TFQLV1Main&) { calls.push_back("wire"); };
  panes.ShowFirstPage = [&](QObject*) { calls.push_back("firstpage"); };
  panes.WalkAllPages = [&](QObject*, TFQLV1Main&) { calls.push_back("walk"); };
  std::string expanded;
  panes.ShowDefaultDocument = [&](QWidget*, const std::function<std::string(const std::string&)>& build) {
    calls.push_back("default");
    // The main window's search-query builder: a template's literal parts joined.
    if (build) expanded = build("'start'+'.qlx'");
  };
  Make(panes, {"standard", "Caller=4711", "COMMAND=func_show(x)", "testallsites.log"});
  main->FControls.Panes.FContentsPane = Pane(main.get());
  main->FControls.FBrowserTargets.emplace_back("screen", new QWidget(main.get()));
  main->show();
  for (int i = 0; i < 50 && calls.size() < 4; ++i) {
    QApplication::processEvents();
    QTest::qWait(2);
  }
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(main->FCallerWindow, 4711);
  EXPECT_EQ(commands, std::vector<std::string>{"func_show(x)"});
  EXPECT_EQ(calls, (std::vector<std::string>{"wire", "firstpage", "walk", "default"}));
  EXPECT_EQ(expanded, "start.qlx");
  // The batch walk leaves the program open for the reader.
  EXPECT_TRUE(main->isVisible());
}

// The first show's work brings the start's busy strip to the front and paints it before
// it ends that strip's phase.
TEST_F(MainFixture, FirstShowRaisesAndPaintsTheBusyStrip) {
  THeadlessBusy busy;
  SetBusyHost(&busy);
  BeginBusy("Programm wird initialisiert...", false);
  BeginBusy("Programm wird initialisiert...", false);
  Make();
  ASSERT_NE(busy.Window(), nullptr);
  const int paints = busy.Window()->paints;
  main->Timer1Timer();
  ASSERT_NE(busy.Window(), nullptr) << "the outer phase keeps the strip";
  EXPECT_EQ(busy.Window()->paints, paints + 1);
  EXPECT_EQ(BusyStrip()->FCount, 1);
  EndBusy();
  SetBusyHost(nullptr);
}

TEST_F(MainFixture, ExceptionsOfHandlersAreLoggedNotShown) {
  Make();
  quilltest::LogCapture log;
  const bool errors = LogErrorEnabled;
  LogErrorEnabled = true;
  GuardedMainWork(main.get(), [] { throw std::runtime_error("kaputt"); });
  LogErrorEnabled = errors;
  ASSERT_GE(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines()[0].find("Exception:kaputt"), std::string::npos);
  EXPECT_TRUE(shown.empty());
}

TEST_F(MainFixture, PagesOfNestedTabsActivateFromTheInside) {
  Make();
  auto* outer = new QTabWidget(main.get());
  auto* first = new QWidget;
  auto* second = new QWidget;
  outer->addTab(first, "a");
  outer->addTab(second, "b");
  auto* inner = new QTabWidget(second);
  auto* innerFirst = new QWidget;
  auto* innerSecond = new QWidget;
  inner->addTab(innerFirst, "c");
  inner->addTab(innerSecond, "d");
  QWidget* pane = Pane(innerSecond);
  std::vector<int> changes;
  QObject::connect(outer, &QTabWidget::currentChanged, [&](int index) { changes.push_back(index); });

  EXPECT_FALSE(main->IsOnActivePage(pane));
  main->ActivatePageOf(pane);
  EXPECT_EQ(outer->currentWidget(), second);
  EXPECT_EQ(inner->currentWidget(), innerSecond);
  EXPECT_TRUE(main->IsOnActivePage(pane));
  EXPECT_EQ(changes, std::vector<int>{1});
  EXPECT_FALSE(main->IsOnActivePage(outer));  // on no sheet at all

  main->HidePaneTabControl(pane);
  EXPECT_TRUE(inner->isHidden());
  EXPECT_FALSE(outer->isHidden());
  EXPECT_EQ(main->FindFirstBrowser(main.get()), nullptr);
  auto* browser = new QWidget(innerFirst);
  main->FControls.FBrowserTargets.emplace_back("screen", browser);
  EXPECT_EQ(main->FindFirstBrowser(outer), browser);
}

// Bringing a pane's sheet to the front paints that sheet and its page control again, not
// the rest of the window (a whole repaint of the main window right after its first paint
// cost the start a second painting of every control).
TEST_F(MainFixture, ActivatingAPagePaintsItsTabsOnly) {
  Make();
  main->resize(400, 300);
  auto* tabs = new QTabWidget(main.get());
  tabs->setGeometry(0, 0, 200, 300);
  auto* first = new QWidget;
  auto* second = new QWidget;
  tabs->addTab(first, "a");
  tabs->addTab(second, "b");
  auto* beside = new QWidget(main.get());
  beside->setGeometry(200, 0, 200, 300);
  QWidget* pane = Pane(second);
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  QApplication::processEvents();

  struct TPaintCount : QObject {
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints[watched];
      return false;
    }
  } count;
  beside->installEventFilter(&count);
  second->installEventFilter(&count);
  tabs->installEventFilter(&count);
  main->ActivatePageOf(pane);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();

  EXPECT_EQ(tabs->currentWidget(), second);
  EXPECT_GE(count.paints[second], 1);
  EXPECT_GE(count.paints[tabs], 1);
  EXPECT_EQ(count.paints[beside], 0);

  // Again for a sheet already in front: the same, nothing beside it.
  count.paints.clear();
  main->ActivatePageOf(pane);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(count.paints[beside], 0);
  main->hide();
}

// The shortcuts the layout gives its controls fire wherever the focus is in the window:
// once a key, on its key-up, for every control of that key, and not for a disabled button.
TEST_F(MainFixture, ShortcutsOfTheLayoutsControlsFireFromAnyFocusedControl) {
  Make();
  main->resize(400, 300);
  auto* edit = new QLineEdit(main.get());
  auto* back = new TQLButton(main.get());
  back->setObjectName("b_back");
  auto* other = new TQLButton(main.get());
  other->setObjectName("b_other");
  auto* off = new TQLButton(main.get());
  off->setObjectName("b_off");
  off->SetButtonEnabled(false);
  QMenu menu;
  auto* item = new TQLMenuItem(&menu);
  menu.addAction(item);
  std::vector<std::string> runs;
  for (TQLButton* button : {back, other, off})
    button->OnClickAction = [&runs](QObject* sender) { runs.push_back(sender->objectName().toStdString()); };
  QObject::connect(item, &QAction::triggered, [&runs] { runs.push_back("menu"); });
  main->FControls.RegisterShortcut(back, ParseShortcutText("Alt+Left"));
  main->FControls.RegisterShortcut(other, ParseShortcutText("Alt+Left"));
  main->FControls.RegisterShortcut(off, ParseShortcutText("F9"));
  main->FControls.RegisterShortcut(item, ParseShortcutText("Strg+F"));
  main->show();
  QApplication::setActiveWindow(main.get());
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);

  auto key = [&](QEvent::Type type, int code, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent event(type, code, modifiers, text);
    QApplication::sendEvent(edit, &event);
  };
  // Alt down, Left down and up, Alt up: both buttons of Alt+Left, once each.
  key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  key(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
  key(QEvent::KeyRelease, Qt::Key_Left, Qt::AltModifier);
  key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  // The sorted list puts a later duplicate before the earlier ones.
  EXPECT_EQ(runs, (std::vector<std::string>{"b_other", "b_back"}));
  runs.clear();
  key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  key(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier);
  key(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
  key(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
  key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  key(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(runs, std::vector<std::string>{"menu"});
  EXPECT_EQ(edit->text(), "x");  // keys without a shortcut reach the control
}

// Datei > Beenden (func_exit) closes the main window through the close question.
TEST_F(MainFixture, TheExitCommandClosesTheWindow) {
  Make();
  main->show();
  TActionHandler exit = main->FActions.BindLayoutAction("m_exit", "func_exit");
  ASSERT_TRUE(exit);
  tools.FOptions.SetValue(Opt::ASKONEXIT, "0");
  exit(main.get());
  EXPECT_FALSE(main->isVisible());
}

}  // namespace

namespace {

// Every logged line takes the status line at once, while the task that logs it still runs,
// a failure shown to the reader there included.
TEST_F(MainFixture, LogLinesReachTheStatusLineAtOnceAlsoOverAFailure) {
  Make();
  main->resize(400, 300);
  auto* status = new QStatusBar(main.get());
  status->setGeometry(0, 270, 400, 30);
  main->FControls.Panes.FStatusBar = status;
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  QApplication::processEvents();
  struct TPaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  status->installEventFilter(&count);
  const char* const lines[] = {"000000000001-ERROR:kaputt", "12:00:00 000000000002-DEBUG:weiter"};
  for (const bool failureShown : {false, true}) {
    SCOPED_TRACE(failureShown);
    if (failureShown) main->ShowFailure("Die Seite a.xml gibt es in diesem Buch nicht.");
    for (const char* line : lines) {
      count.paints = 0;
      main->ShowLogLine(line);
      EXPECT_EQ(status->currentMessage().toStdString(), line);
      EXPECT_GE(count.paints, 1);  // painted before the event loop runs again
    }
  }
  main->grab().save(quilltest::ScreenshotDir() + "/shell-statusline-logline.png");
  main->hide();
}

// The option defaults are applied at the first show only: a later show (after a layout
// switch) keeps what the reader emptied or changed meanwhile.
TEST_F(MainFixture, OptionDefaultsAreAppliedAtTheFirstShowOnly) {
  Make();
  tools.FOptions.Clear();
  main->show();
  QApplication::processEvents();
  EXPECT_EQ(tools.FOptions.Values(Opt::SHOWHINT), "1");
  EXPECT_EQ(tools.FOptions.Values(Opt::FIXOPTIONVERSION), "1");
  tools.FOptions.SetValue(Opt::SHOWHINT, "");
  tools.FOptions.SetValue(Opt::FIXOPTIONVERSION, "0");
  main->hide();
  main->show();
  QApplication::processEvents();
  EXPECT_EQ(tools.FOptions.IndexOfName(Opt::SHOWHINT), -1);
  EXPECT_EQ(tools.FOptions.Values(Opt::FIXOPTIONVERSION), "0");
  main->hide();
}

}  // namespace
