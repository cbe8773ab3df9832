// The note window and the popup window: the note window's close question and its answers,
// the popup window's place, its size from its split pane, its keys and its show events;
// offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "shell/mainwindow.h"
#include "shell/notewindow.h"
#include "shell/popupwindows.h"
#include "support/fakesearchpane_qt.h"
#include "support/screenshots_qt.h"
#include "ui/controlbase.h"
#include "ui/imagebutton.h"
#include "layout/controlfactory.h"
#include "layout/layoutpanes.h"
#include "ui/menuitem.h"
#include "ui/searchedit.h"

namespace {

// A note pane that keeps its text and modified flag.
class TFakeNote : public QWidget, public ILayoutNote {
 public:
  using QWidget::QWidget;
  void SetColor(TColor) override {}
  void SetReadOnly(bool) override {}
  void SetShowEvent(TNotifyEvent event) override { show_ = std::move(event); }
  const TNotifyEvent* ShowEvent() const override { return &show_; }
  void SetNoteText(const std::string& note) override {
    text = note;
    modified = false;
  }
  std::string GetNoteText() override { return text; }
  bool IsModified() const override { return modified; }
  void SetModified(bool value) override { modified = value; }
  void MailNote(const std::string& rtf) override { calls.push_back("mail:" + rtf); }
  void CopyNote() override { calls.push_back("copy"); }
  void ExportNote() override { calls.push_back("export"); }
  void PrintNote() override { calls.push_back("print"); }
  std::string text;
  bool modified = false;
  std::vector<std::string> calls;

 private:
  TNotifyEvent show_;
};

class TFakeSplitPane : public QWidget, public ILayoutSplitPane {
 public:
  using QWidget::QWidget;
  QWidget* FirstBrowser() const override { return nullptr; }
};

void KeyUp(QWidget* window, int key, Qt::KeyboardModifiers shift = Qt::NoModifier) {
  QKeyEvent release(QEvent::KeyRelease, key, shift);
  QApplication::sendEvent(window, &release);
}

struct NoteWindowFixture : ::testing::Test {
  std::vector<int> answers;  // the reader's answers, in order
  std::vector<std::string> asked;
  QWidget owner;
  TFNoteWindow* window = nullptr;
  TFakeNote* note = nullptr;
  void SetUp() override {
    window = new TFNoteWindow(
        &owner,
        [this](const std::string& question) {
          asked.push_back(question);
          const int answer = answers.empty() ? 0 : answers.front();
          if (!answers.empty()) answers.erase(answers.begin());
          return answer;
        },
        "Speichern?");
    auto* panel = new QWidget(window);
    note = new TFakeNote(panel);
  }
};

// Cancel keeps the window open; No closes it with Cancel, Yes with OK; Esc asks as the
// close button does. Without changes nothing is asked.
TEST_F(NoteWindowFixture, ClosingWithChangesAsks) {
  EXPECT_EQ(window->size(), QSize(369, 205));
  window->SetNoteText("erste Zeile");
  EXPECT_EQ(window->FNoteText, "erste Zeile");
  EXPECT_EQ(note->text, "erste Zeile");

  struct Case {
    int answer;
    bool stays;
    int result;
  };
  for (const Case& c : {Case{mrCancel, true, 0}, Case{mrNo, false, mrCancel}, Case{mrOk, false, mrOk}}) {
    window->setResult(0);
    window->show();
    note->modified = true;
    answers = {c.answer};
    window->close();
    EXPECT_EQ(window->isVisible(), c.stays) << c.answer;
    if (!c.stays) EXPECT_EQ(window->result(), c.result) << c.answer;
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"Speichern?", "Speichern?", "Speichern?"}));

  window->show();
  note->modified = true;
  answers = {mrCancel, mrNo};
  KeyUp(window, Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
  KeyUp(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), mrCancel);

  // When the question cannot be asked (no yes/no window), the window still closes as told.
  window->show();
  note->modified = true;
  answers.clear();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), mrCancel);

  // Reading the text clears the modified flag: the close right after asks nothing.
  asked.clear();
  window->show();
  note->modified = true;
  EXPECT_EQ(window->GetNoteText(), "erste Zeile");
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(asked.empty());

  // AcceptNote keeps the change and closes with OK.
  window->show();
  note->modified = true;
  window->AcceptNote();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), mrOk);
  EXPECT_FALSE(note->modified);
  EXPECT_TRUE(asked.empty());
}

// The mail, copy, save and print operations of the window reach its note pane.
TEST_F(NoteWindowFixture, TheNoteOperationsReachTheNotePane) {
  window->MailNote(&owner, "{\\rtf1 Seite}");
  window->MailNote(nullptr, "");
  window->CopyNote(&owner);
  window->SaveNoteToFile();
  window->PrintNote(nullptr);
  EXPECT_EQ(note->calls, (std::vector<std::string>{"mail:{\\rtf1 Seite}", "mail:", "copy", "export", "print"}));
}

// The first show puts the window in the middle of the work area in its own size; after that
// it stays where it was moved.
TEST_F(NoteWindowFixture, TheFirstShowCentresTheWindowOnTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  window->resize(300, 151);
  window->move(0, 0);
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->pos(), QPoint(work.left() + (work.width() - 300) / 2, work.top() + (work.height() - 151) / 2));
  window->hide();
  window->move(10, 20);
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(window->pos(), QPoint(10, 20));
}

TEST_F(NoteWindowFixture, WithoutANotePaneNothingIsAsked) {
  delete note;
  EXPECT_EQ(TFNoteWindow::FindNoteEditor(window), nullptr);
  window->MailNote(nullptr, "x");
  window->CopyNote(nullptr);
  window->SaveNoteToFile();
  window->PrintNote(nullptr);
  window->SetNoteText("x");
  EXPECT_EQ(window->GetNoteText(), "");
  window->show();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(asked.empty());
}

// The main window's note window asks its question only once the main window is the
// program's main form: not while the layout is still being built.
TEST(NoteWindowOfTheMainWindow, AsksOnlyOnceTheMainWindowIsTheMainForm) {
  TTools tools;
  tools.ApplyOptionDefaults();
  int asked = 0;
  TMainWindowContext context;
  context.Tools = &tools;
  context.RunModal = [&asked](QWidget*) {
    ++asked;
    return int(mrCancel);
  };
  TFQLV1Main main(std::move(context));
  auto* window = dynamic_cast<TFNoteWindow*>(main.CreateLayoutWindow(QLL_NOTEWINDOW));
  ASSERT_NE(window, nullptr);
  auto* box = main.CreateLayoutWindow(QLL_POPUPWINDOW);
  main.RegisterPopupWindow(box, "YESNOMESSAGEBOX");
  auto* note = new TFakeNote(window);
  window->show();
  note->modified = true;
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(asked, 0);

  main.CreateMainForm();
  window->show();
  note->modified = true;
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(asked, 1);
  window->hide();
}

// In a layout without popup windows the note window asks in the system's box with "Ja",
// "Nein" and "Abbrechen": a typed note closed with Esc is kept when the reader says yes,
// the window stays on "Abbrechen", and "Nein" drops the change.
TEST(NoteWindowOfTheMainWindow, WithoutPopupWindowsTheSystemBoxAsks) {
  TTools tools;
  tools.ApplyOptionDefaults();
  QMessageBox::StandardButton answer = QMessageBox::Cancel;
  std::vector<std::string> boxes;
  TMainWindowContext context;
  context.Tools = &tools;
  context.RunModal = [&](QWidget* shown) {
    auto* box = qobject_cast<QMessageBox*>(shown);
    if (!box) return int(mrCancel);
    std::string line = plat::FromQString(box->text());
    for (QAbstractButton* button : box->buttons()) line += "|" + button->text().toStdString();
    boxes.push_back(line);
    box->show();
    QApplication::processEvents();
    box->grab().save(quilltest::ScreenshotDir() + "/note-question-system-box.png");
    box->hide();
    return int(answer);
  };
  TFQLV1Main main(std::move(context));
  main.CreateMainForm();
  auto* window = dynamic_cast<TFNoteWindow*>(main.CreateLayoutWindow(QLL_NOTEWINDOW));
  ASSERT_NE(window, nullptr);
  auto* note = new TFakeNote(window);
  struct Case {
    QMessageBox::StandardButton answer;
    bool stays;
    int result;
  };
  for (const Case& c : {Case{QMessageBox::Cancel, true, 0}, Case{QMessageBox::Yes, false, mrOk},
                        Case{QMessageBox::No, false, mrCancel}}) {
    window->setResult(0);
    window->show();
    note->modified = true;
    answer = c.answer;
    KeyUp(window, Qt::Key_Escape);
    EXPECT_EQ(window->isVisible(), c.stays) << c.answer;
    if (!c.stays) EXPECT_EQ(window->result(), c.result) << c.answer;
  }
  window->hide();
  ASSERT_EQ(boxes.size(), 3u);
  // The default question, in German, with German answers (in the order the platform sorts them).
  const std::string question = plat::FromQString(QString::fromUtf8(
      "Die Notiz wurde noch nicht gespeichert, möchten Sie die Änderung speichern?"));
  EXPECT_EQ(boxes[0].substr(0, question.size()), question);
  for (const char* answerText : {"|Ja", "|Nein", "|Abbrechen"})
    EXPECT_NE(boxes[0].find(answerText), std::string::npos) << boxes[0];
}

struct PopupWindowFixture : ::testing::Test {
  TTools tools;
  QWidget owner;
  std::vector<std::string> debugged;
  TFPopupWindow* window = nullptr;
  QRect work;
  void SetUp() override {
    tools.ApplyOptionDefaults();
    window = new TFPopupWindow(
        &owner, &tools, [this](QObject* sender) { debugged.push_back(plat::FromQString(sender->objectName())); });
    window->setObjectName("popup");
    work = QGuiApplication::primaryScreen()->availableGeometry();
  }
};

// Centred on the work area, except along a coordinate the layout gave.
TEST_F(PopupWindowFixture, AResizeCentresTheWindowButKeepsAGivenLeft) {
  EXPECT_EQ(window->maximumSize(), work.size());
  window->show();
  window->resize(300, 200);
  EXPECT_EQ(window->pos(), QPoint(work.left() + (work.width() - 300) / 2, work.top() + (work.height() - 200) / 2));
  window->move(17, 5);
  window->setProperty("qlLeftGiven", true);
  window->resize(320, 180);
  EXPECT_EQ(window->x(), 17);
  EXPECT_EQ(window->y(), work.top() + (work.height() - 180) / 2);
}

// Return clicks the first default button in ownership order; without one nothing happens.
// Esc closes; Ctrl+Alt+F1 runs the diagnostics with the window as sender.
TEST_F(PopupWindowFixture, KeysOfThePopupWindow) {
  std::vector<std::string> clicked;
  auto* panel = new QWidget(window);
  auto* plain = new TQLButton(panel);
  auto* first = new TQLButton(panel);
  auto* second = new TQLButton(window);
  first->FDefault = second->FDefault = true;
  for (auto [button, name] : {std::pair{plain, "plain"}, std::pair{first, "first"}, std::pair{second, "second"}})
    button->OnClickAction = [&clicked, name = std::string(name)](QObject*) { clicked.push_back(name); };
  window->show();
  KeyUp(window, Qt::Key_Return);
  EXPECT_EQ(clicked, std::vector<std::string>{"first"});
  first->FDefault = second->FDefault = false;
  KeyUp(window, Qt::Key_Return);
  EXPECT_EQ(clicked, std::vector<std::string>{"first"});

  KeyUp(window, Qt::Key_F1, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(debugged, std::vector<std::string>{"popup"});
  KeyUp(window, Qt::Key_F1);
  EXPECT_EQ(debugged.size(), 1u);
  KeyUp(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
}

// The margins are measured once while the pane is aligned; a pane that stops being aligned
// takes the window with it, clamped to the work area and centred; a click on it closes.
TEST_F(PopupWindowFixture, TheWindowFollowsItsSplitPane) {
  auto* pane = new TFakeSplitPane(window);
  window->resize(400, 300);
  pane->setGeometry(0, 0, 400, 260);
  SetAlign(pane, TAlign::alBottom);
  QApplication::sendPostedEvents();
  EXPECT_EQ(AttachPopupSplitPane(window), pane);
  EXPECT_EQ(window->FSplitPane, pane);
  EXPECT_FALSE(window->FNeedsRealise);
  EXPECT_TRUE(window->FMarginsMeasured);
  EXPECT_EQ(window->FWidthMargin, 0);
  EXPECT_EQ(window->FHeightMargin, 40);
  auto centred = [&](QSize size) {
    return QPoint(work.left() + (work.width() - size.width()) / 2, work.top() + (work.height() - size.height()) / 2);
  };

  window->show();
  SetAlign(pane, TAlign::alNone);
  pane->resize(200, 100);
  QApplication::sendPostedEvents();
  EXPECT_EQ(window->size(), QSize(200, 140));
  EXPECT_EQ(window->pos(), centred(window->size()));
  // Measured once: the margins stay.
  EXPECT_EQ(window->FHeightMargin, 40);

  pane->resize(2000, 100);
  QApplication::sendPostedEvents();
  EXPECT_EQ(window->width(), work.width());
  EXPECT_EQ(window->x(), work.left());

  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(pane, &release);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), mrCancel);

  // A window without a split pane gets no automatic size.
  TFPopupWindow bare(&owner, &tools, {});
  bare.resize(250, 150);
  EXPECT_EQ(AttachPopupSplitPane(&bare), nullptr);
  EXPECT_EQ(bare.size(), QSize(250, 150));
}

// The show fires the show events of edits and note panes but not of menu items; search
// results are emptied when the reader asked for it.
TEST_F(PopupWindowFixture, TheShowFiresTheControlsShowEvents) {
  std::vector<std::string> shown;
  auto record = [&shown](QObject* sender) { shown.push_back(plat::FromQString(sender->objectName())); };
  auto* panel = new QWidget(window);
  auto* edit = new TSEdit(panel);
  edit->setObjectName("edit");
  edit->OnShow = record;
  auto* note = new TFakeNote(window);
  note->setObjectName("note");
  note->SetShowEvent(record);
  auto* item = new TQLMenuItem(window);
  item->setObjectName("item");
  item->OnShow = record;
  auto* results = new quilltest::TFakeSearchPane(panel);

  tools.FOptions.SetValue("CLEARSEARCHTOCPOPUP", "0");
  window->show();
  EXPECT_EQ(shown, (std::vector<std::string>{"edit", "note"}));
  EXPECT_TRUE(results->calls.empty());
  window->hide();
  tools.FOptions.SetValue("CLEARSEARCHTOCPOPUP", "1");
  window->show();
  EXPECT_EQ(results->calls, std::vector<std::string>{"clear"});
  window->grab().save(quilltest::ScreenshotDir() + "/popup-window.png");
}

}  // namespace
