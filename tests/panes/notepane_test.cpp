// The note pane: the note string in and out, coloured web addresses, attachments, the owner
// question, export, print margins and mail.
#include "panes/notepane.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "panes/panefactory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/filedialogs.h"
#include "shell/notewindow.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

struct Note {
  std::vector<std::pair<std::string, std::string>> shell;
  std::vector<std::vector<std::string>> mails;
  std::string askedOwners;
  bool answer = true;
  std::string answerName;
  std::unique_ptr<TQLNote> pane;

  Note() {
    TNoteContext context;
    context.ProjectTitle = "Handbuch";
    context.ShellExecute = [this](const std::string& path, const std::string& verb) { shell.emplace_back(path, verb); };
    context.LinesToRtf = [](const std::vector<std::string>& lines) {
      std::string rtf = "{\\rtf1 ";
      for (const std::string& line : lines) rtf += line + "\\par ";
      return rtf + "}";
    };
    context.SendMail = [this](const std::string& subject, const std::string& body, const std::string& attachments) {
      mails.push_back({subject, body, attachments});
    };
    context.AskOwner = [this](const std::string& owners, std::string& owner) {
      askedOwners = owners;
      if (answer) owner = answerName;
      return answer;
    };
    pane = std::make_unique<TQLNote>(nullptr, false, std::move(context));
    pane->resize(300, 200);
  }
};

// A note opened again: what the reader types at once goes on with the last line, also
// when that line ends in a web address, and makes no new line.
TEST(NotePane, TypingInAReopenedNoteGoesOnWithItsLastLine) {
  struct Case {
    std::string note;
    std::vector<std::string> lines;
  } cases[] = {
      {"\"Zeile eins\"", {"Zeile eins!"}},
      {"eins,\"zwei drei\"", {"eins", "zwei drei!"}},
      {"\"siehe http://example.org\"", {"siehe http://example.org!"}},
      {"", {"!"}},
  };
  Note n;
  n.pane->show();
  for (const Case& c : cases) {
    n.pane->SetNoteText(c.note);
    n.pane->Editor->setFocus();
    QTest::keyClicks(n.pane->Editor, QStringLiteral("!"));
    EXPECT_EQ(n.pane->Lines(), c.lines) << c.note;
    EXPECT_EQ(n.pane->Editor->textCursor().charFormat().foreground().color(), QColor(Qt::black)) << c.note;
  }
}

// The same through the note window, as the program opens a note: the window's show puts
// the focus and the cursor at the end of the last line, not on the empty line after it.
TEST(NotePane, TypingAtOnceInTheNoteWindowGoesOnWithTheLastLine) {
  Note n;
  QWidget owner;  // goes first, with the window and the pane
  auto* window = new TFNoteWindow(&owner, nullptr, "");
  TQLNote* pane = n.pane.release();
  pane->setParent(window);
  pane->setGeometry(0, 0, 369, 160);
  struct Case {
    std::string note;
    std::vector<std::string> lines;
  } cases[] = {
      {"\"Zeile eins\"", {"Zeile eins weiter"}},
      {"eins,\"siehe http://example.org\"", {"eins", "siehe http://example.org weiter"}},
      {"eins,\"\"", {"eins", " weiter"}},
  };
  for (const Case& c : cases) {
    window->SetNoteText(c.note);
    // Left elsewhere by the last visit: the show takes it to the end.
    pane->Editor->moveCursor(QTextCursor::Start);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->focusWidget(), pane->Editor) << c.note;
    QTest::keyClicks(window->focusWidget(), QStringLiteral(" weiter"));
    EXPECT_EQ(pane->Lines(), c.lines) << c.note;
    EXPECT_EQ(pane->Editor->textCursor().charFormat().foreground().color(), QColor(Qt::black)) << c.note;
    if (&c == &cases[1]) window->grab().save(quilltest::ScreenshotDir() + "/note-window-typed-on.png");
    pane->SetModified(false);
    window->hide();
  }
}

TEST(NotePane, TheNoteStringComesBackAsItWent) {
  Note n;
  const std::string file = quilltest::SubFolder("note") + "Anlage \xC3\xBF,1.txt";
  ASSERT_TRUE(SaveStringToFile(plat::FromNativePath(file), "x"));
  TNoteParts parts;
  parts.Lines = {"Gr\xFC\xDF" "e, Anna", "M\xFFller \xFEorn", "", "\"zitiert\""};
  parts.Attachments = {plat::FromNativePath(file), "/gibt/es/nicht.pdf"};
  parts.Owner = "Bj\xFErn";
  const std::string note = FormatNoteString(parts);
  n.pane->SetNoteText(note);
  EXPECT_FALSE(n.pane->Modified);
  EXPECT_EQ(n.pane->GetNoteText(), note);
  EXPECT_EQ(n.pane->Lines(), parts.Lines);
  EXPECT_FALSE(n.pane->OwnerLabel->isHidden());
  EXPECT_EQ(n.pane->OwnerLabel->text(), QString::fromUtf8("Bjþrn"));
  ASSERT_EQ(n.pane->Attachments->count(), 2);
  EXPECT_EQ(n.pane->Attachments->item(0)->text(), QString::fromUtf8("Anlage ÿ,1.txt"));
  EXPECT_FALSE(n.pane->Attachments->item(0)->icon().isNull());  // an existing file shows its icon
  EXPECT_TRUE(n.pane->Attachments->item(1)->icon().isNull());
  // Typing marks the note changed.
  n.pane->Editor->moveCursor(QTextCursor::End);
  n.pane->Editor->insertPlainText("!");
  EXPECT_TRUE(n.pane->Modified);

  // An empty note is the empty string; with an owner alone just the owner part.
  n.pane->SetNoteText("");
  EXPECT_EQ(n.pane->GetNoteText(), "");
  EXPECT_TRUE(n.pane->OwnerLabel->isHidden());
  n.pane->SetNoteText("\xFE" "Anna");
  EXPECT_EQ(n.pane->GetNoteText(), "\xFE" "Anna");
}

// TYPE "readonly" locks the text and the attachment captions; an editable note lets the
// reader rename an attachment's caption, which never changes the path the note stores.
TEST(NotePane, ReadOnlyFollowsTheTextAndTheAttachmentCaptions) {
  Note n;
  n.pane->SetNoteText("Text\xFF/tmp/anlage.txt");
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    n.pane->SetReadOnly(readOnly);
    EXPECT_EQ(n.pane->Editor->isReadOnly(), readOnly);
    EXPECT_EQ(n.pane->Attachments->editTriggers() == QAbstractItemView::NoEditTriggers, readOnly);
    ASSERT_EQ(n.pane->Attachments->count(), 1);
    EXPECT_EQ((n.pane->Attachments->item(0)->flags() & Qt::ItemIsEditable) != 0, !readOnly);
  }
  n.pane->Attachments->item(0)->setText("Umbenannt");
  EXPECT_EQ(n.pane->GetNoteText(), "Text\xFF/tmp/anlage.txt");
}

TEST(NotePane, WebAddressesAreBlueUpToTheNextBlankAndADoubleClickOpensThem) {
  Note n;
  n.pane->SetNoteText("\"see http:page1 now\",MAILTO:anna");
  QTextDocument* document = n.pane->Editor->document();
  const auto colourAt = [&](int position) {
    QTextCursor cursor(document);
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
  };
  const QColor blue(0, 0, 255);
  EXPECT_NE(colourAt(0), blue);               // "s"
  EXPECT_EQ(colourAt(4), blue);               // "h" of http:
  EXPECT_EQ(colourAt(13), blue);              // "1"
  EXPECT_NE(colourAt(15), blue);              // "n" of now
  EXPECT_EQ(colourAt(19), blue);              // "M" of MAILTO:
  EXPECT_TRUE(n.pane->OpenWordAt(8));
  EXPECT_FALSE(n.pane->OpenWordAt(16));
  n.pane->SetNoteText("http:erstes,zwei");
  EXPECT_TRUE(n.pane->OpenWordAt(2));
  ASSERT_EQ(n.shell.size(), 2u);
  EXPECT_EQ(n.shell[0], (std::pair<std::string, std::string>{"http:page1", "open"}));
  EXPECT_EQ(n.shell[1].first, "http:erstes");
  QImage shot = n.pane->grab().toImage();
  shot.save(quilltest::ScreenshotDir() + "/note-pane-urls.png");
}

TEST(NotePane, TheOwnerQuestionSetsOrClearsTheOwner) {
  Note n;
  n.pane->SetNoteText("text\xFE" "Anna");
  n.answerName = "";
  EXPECT_TRUE(n.pane->AskOwnerName());
  EXPECT_TRUE(n.pane->OwnerLabel->isHidden());
  EXPECT_EQ(n.pane->GetNoteText(), "text");
  n.answer = false;
  EXPECT_FALSE(n.pane->AskOwnerName());
  n.pane->SkipOwnerQuestion = true;
  EXPECT_TRUE(n.pane->AskOwnerName());
  EXPECT_FALSE(n.pane->SkipOwnerQuestion);
}

TEST(NotePane, ExportsTextOrRichTextAndChangesTheNameWithTheType) {
  Note n;
  n.pane->SetNoteText("eins,\"zwei drei\"\xFF/a.pdf\xFE" "Anna");
  const std::string folder = plat::FromNativePath(quilltest::SubFolder("export"));
  EXPECT_EQ(n.pane->ExportNoteTo(folder + "Notiz.rtf", false), folder + "Notiz.txt");
  EXPECT_EQ(LoadFileToString(folder + "Notiz.txt"), "eins\r\nzwei drei\r\n");
  EXPECT_EQ(n.pane->ExportNoteTo(folder + "Notiz", true), folder + "Notiz.rtf");
  EXPECT_EQ(LoadFileToString(folder + "Notiz.rtf"), "{\\rtf1 eins\\par zwei drei\\par }");
}

// The note made for a layout exports through the program's file dialog: another file type
// puts its extension on a name that has one, lower-cased, and leaves a bare name alone.
TEST(NotePane, TheExportDialogsFileTypeChangesTheNameInItsBox) {
  TTools tools;
  TPaneFactory factory(nullptr, &tools);
  QWidget window;
  std::unique_ptr<QWidget> made(factory.CreatePane(QLL_NOTE, &window, false));
  auto* note = dynamic_cast<TQLNote*>(made.get());
  ASSERT_NE(note, nullptr);
  struct Case {
    const char* typed;
    int type;  // 0 text, 1 rich text
    const char* shown;
  };
  const Case cases[] = {{"Notiz.RTF", 0, "notiz.txt"}, {"Mein.Brief.txt", 1, "mein.brief.rtf"}, {"Notiz", 0, "Notiz"}};
  std::vector<std::string> shown;
  bool opened = false;
  QTimer::singleShot(50, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    opened = true;
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (box && types) {
      for (const Case& c : cases) {
        box->setText(QString::fromLatin1(c.typed));
        // What a choice in the list sends.
        types->setCurrentIndex(c.type);
        emit types->activated(c.type);
        emit types->textActivated(types->itemText(c.type));
        shown.push_back(box->text().toStdString());
      }
    }
    dialog->reject();
  });
  note->ExportNote();
  ASSERT_TRUE(opened);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].shown) << cases[i].typed;
}

TEST(NotePane, PrintMarginsUseTheVerticalResolutionHalvesToEven) {
  const TNotePrintRect rect = NotePrintRect(600, 4960, 7016, {20, 15, 20, 15});
  EXPECT_EQ(rect.Left, 472);
  EXPECT_EQ(rect.Top, 354);
  EXPECT_EQ(rect.Right, 4960 - 472);
  EXPECT_EQ(rect.Bottom, 7016 - 354);
  // 1 mm at 127 dpi is 5 dots exactly; 0.5 mm would round to even.
  EXPECT_EQ(NotePrintRect(127, 100, 100, {1, 0, 0, 0}).Left, 5);
}

TEST(NotePane, MailsTheTextWithThePageAndTheAttachments) {
  Note n;
  n.pane->SetNoteText("Hallo,Welt\xFF/a.pdf\xFF/b.doc");
  n.pane->MailNote("");
  ASSERT_EQ(n.mails.size(), 1u);
  EXPECT_EQ(n.mails[0], (std::vector<std::string>{"Handbuch", "Hallo\r\nWelt\r\n", "/a.pdf\r/b.doc"}));
  n.pane->MailNote("{\\rtf1 Seite}");
  ASSERT_EQ(n.mails.size(), 2u);
  const std::string attachments = n.mails[1][2];
  const std::string page = attachments.substr(0, attachments.find('\r'));
  EXPECT_TRUE(page.ends_with(".rtf")) << page;
  EXPECT_EQ(LoadFileToString(page), "{\\rtf1 Seite}");
  EXPECT_EQ(attachments.substr(page.size()), "\r/a.pdf\r/b.doc");
}

QAction* MenuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// An export from the editor's own menu to a file that cannot be written ends in a message:
// no exception leaves the menu's event, and the note is as it was.
TEST(NotePane, AFailedExportFromTheEditorsMenuIsToldAndTheNoteStays) {
  std::vector<std::string> told;
  TNoteContext context;
  context.TellFailure = [&](const std::string& text) { told.push_back(text); };
  TQLNote pane(nullptr, false, std::move(context));
  const std::string target = quilltest::SubFolder("export") + "fehlt/notiz";
  pane.SetDialogs([&](const std::string&, int& index, const std::string&, const std::string&) {
    index = 1;
    return target;
  }, {}, {});
  pane.SetNoteText("Zeile eins,\"Zeile zwei\"");
  pane.Editor->insertPlainText(QStringLiteral("!"));
  const std::string before = pane.GetNoteText();
  QAction* exportItem = MenuAction(pane.EditorMenu, QStringLiteral("Notiz exportieren"));
  ASSERT_NE(exportItem, nullptr);
  EXPECT_NO_THROW(exportItem->trigger());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Die Notiz konnte nicht in die Datei ", 0), 0u) << told[0];
  EXPECT_NE(told[0].find("notiz.txt"), std::string::npos) << told[0];
  EXPECT_EQ(pane.GetNoteText(), before);
  EXPECT_TRUE(pane.IsModified());
}

// The layout's note: the export writes the type the reader chose in the dialog, and the
// attachment dialog takes several files; attachments are only opened, never printed.
TEST(NotePane, TheDialogsChoicesReachTheExportAndTheAttachments) {
  TTools tools;
  TPaneFactory factory(nullptr, &tools);
  const std::string folder = quilltest::SubFolder("chosen");
  std::vector<std::string> files;
  for (const char* name : {"a.txt", "b.pdf", "c.doc"}) {
    files.push_back(folder + name);
    quilltest::WriteFile(files.back(), "x");
  }
  int requests = 0;
  factory.NoteFileDialog = [&](QWidget*, const TFileDialogRequest& request) -> std::string {
    ++requests;
    if (request.Save) {
      // "Textdateien" chosen, the name typed without an extension.
      EXPECT_NE(request.ChosenFilterIndex, nullptr);
      if (request.ChosenFilterIndex) *request.ChosenFilterIndex = 1;
      return folder + "notiz";
    }
    EXPECT_TRUE(request.Multiple);
    if (request.ChosenFiles) *request.ChosenFiles = files;
    return files.front();
  };
  QWidget window;
  std::unique_ptr<QWidget> made(factory.CreatePane(QLL_NOTE, &window, false));
  auto* note = dynamic_cast<TQLNote*>(made.get());
  ASSERT_NE(note, nullptr);
  note->SetNoteText("eins,zwei");
  note->ExportNote();
  EXPECT_EQ(LoadFileToString(plat::FromNativePath(folder + "notiz.txt")), "eins\r\nzwei\r\n");
  EXPECT_FALSE(plat::FileExists(folder + "notiz.rtf"));

  QAction* add = MenuAction(note->AttachmentMenu, QString::fromUtf8("Hinzufügen"));
  ASSERT_NE(add, nullptr);
  add->trigger();
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(note->Attachments->count(), 3);
  EXPECT_EQ(MenuAction(note->AttachmentMenu, QStringLiteral("Drucken")), nullptr);
  EXPECT_NE(MenuAction(note->AttachmentMenu, QString::fromUtf8("Öffnen")), nullptr);
}

}  // namespace
