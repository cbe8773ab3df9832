// The marks, notes and baskets commands over the demo publication: toggles, owner filters,
// baskets, the note window with its owner question, the notes search, and every change
// written to the settings store at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <QCursor>
#include <QGuiApplication>

#include "browser/browser.h"
#include "browser/browseroutput.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "layout/layoutpanes.h"
#include "layout/layoutprint.h"
#include "support/fakesearchpane_qt.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

constexpr char kPage[] = "mainbook/mainbook/willkommen.qlx";
constexpr char kOther[] = "mainbook/mainbook/lesen.qlx";

class TFakeNote : public QWidget, public ILayoutNote {
 public:
  explicit TFakeNote(QWidget* parent) : QWidget(parent) {}
  void SetColor(TColor) override {}
  void SetReadOnly(bool) override {}
  void SetShowEvent(TNotifyEvent) override {}
  void SetNoteText(const std::string& note) override { shown.push_back(note); }
  std::string GetNoteText() override { return typed; }
  void MailNote(const std::string& rtf) override { mailed.push_back(rtf); }
  std::vector<std::string> shown, mailed;
  std::string typed;
};

class TFakeMarks : public QWidget, public IMarksPane {
 public:
  explicit TFakeMarks(QWidget* parent) : QWidget(parent) {}
  int32_t BuildMarkTree() override { return ++builds; }
  void DeleteSelectedMark() override { ++deletes; }
  void MarksChanged() override {}
  int builds = 0, deletes = 0;
};

// Counts the print marks each time it is told to count again.
class TFakePrintSelectGroup : public QWidget, public ILayoutPrintSelectGroup {
 public:
  TFakePrintSelectGroup(QWidget* parent, TBookSet& books) : QWidget(parent), books(books) {}
  void SetChoiceTexts(const std::string&, const std::string&) override {}
  void SetShowCounts(bool) override {}
  void BuildChoices() override {}
  void UpdateCounts() override { counted.push_back(books.Printmarks().Count()); }
  TBookSet& books;
  std::vector<int> counted;
};

struct MarksFixture : ::testing::Test {
  TTools tools;
  std::string root;
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* browser = nullptr;
  TFakeNote* note = nullptr;
  TFakeMarks* marks = nullptr;
  int answer = mrOk;
  std::vector<std::string> questions;
  std::vector<std::string> choice;

  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    context.RunModal = [this](QWidget*) { return answer; };
    context.ChooseFromList = [this](const std::string&, const std::vector<std::string>& lines, bool,
                                    std::vector<std::string>& chosen) {
      std::string joined;
      for (const std::string& line : lines) joined += line + ";";
      questions.push_back(joined);
      chosen = choice;
      return !choice.empty();
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools});
    browser->setObjectName("screen");
    browser->SetURL(kPage);
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    QWidget* window = main->CreateLayoutWindow(QLL_NOTEWINDOW);
    note = new TFakeNote(window);
    marks = new TFakeMarks(main.get());
    main->FControls.Panes.FMarkPanes.emplace_back(marks);
  }
  void TearDown() override {
    main.reset();
    if (tools.FBookSet) {
      // Nothing of one test reaches the next through the store.
      TBookSet empty(root);
      empty.SaveUserData();
    }
  }
  TBookSet& Books() { return *tools.FBookSet; }
  // As a control's event runs it: parameters under the control's name, then the handler.
  void Run(const std::string& command, QObject* sender = nullptr) {
    const std::string name = "control" + std::to_string(controls++);
    auto* control = new QLabel(main.get());
    control->setObjectName(plat::ToQString(name));
    if (TActionHandler handler = main->FActions.BindLayoutAction(name, command)) handler(sender ? sender : control);
  }
  // The lists as the next start reads them.
  std::unique_ptr<TBookSet> Stored() {
    auto books = std::make_unique<TBookSet>(root);
    books->LoadUserData();
    return books;
  }
  void AddNote(const std::string& place, const std::string& text, const std::string& owner) {
    Books().SetNote(place, text, owner);
  }
  std::vector<std::string> Owners() {
    std::vector<std::string> owners;
    for (const TNote& n : Books().Notes()) owners.push_back(n.Key + ":" + n.Mark);
    return owners;
  }
  int controls = 0;
};

TEST_F(MarksFixture, BookmarksAndPrintMarksToggleAndAreStoredAtOnce) {
  auto* has = new QWidget(main.get());
  has->setObjectName("HASBOOKMARK");
  auto* hasNo = new QWidget(main.get());
  hasNo->setObjectName("HASNOBOOKMARK");
  Run("func_bookmark");
  EXPECT_EQ(Books().Bookmarks().Count(), 1);
  EXPECT_EQ(Stored()->Bookmarks().Count(), 1);
  EXPECT_FALSE(has->isHidden());
  EXPECT_TRUE(hasNo->isHidden());
  EXPECT_EQ(marks->builds, 1);
  Run("func_bookmark");
  EXPECT_EQ(Books().Bookmarks().Count(), 0);
  EXPECT_EQ(Stored()->Bookmarks().Count(), 0);
  EXPECT_TRUE(has->isHidden());
  EXPECT_FALSE(hasNo->isHidden());
  Run("func_printmark");
  EXPECT_EQ(Stored()->Printmarks().Count(), 1);
  EXPECT_EQ(Stored()->Printmarks()[0], kPage);
  EXPECT_EQ(marks->builds, 3);
}

TEST_F(MarksFixture, APrintMarkCountsThePrintChoicesAgain) {
  Run("func_printmark");  // without a print selection group
  auto* group = new TFakePrintSelectGroup(main.get(), Books());
  main->FControls.Panes.FPrintSelectGroup = group;
  Run("func_printmark");
  Run("func_printmark");
  // Counted after the list changed; the marks panes are built each time as well.
  EXPECT_EQ(group->counted, (std::vector<int>{0, 1}));
  EXPECT_EQ(marks->builds, 3);
  Run("func_bookmark");
  EXPECT_EQ(group->counted.size(), 2u);
}

// On an anchor of a page bookmarked without one the button shows the page as marked, and
// its click removes that bookmark instead of adding a second one; the print mark likewise.
TEST_F(MarksFixture, OnAnAnchorOfAMarkedPageTheToggleRemovesThePagesMark) {
  std::vector<QWidget*> states;
  for (const char* name : {"HASBOOKMARK", "HASNOBOOKMARK", "HASPRINTMARK", "HASNOPRINTMARK"}) {
    auto* control = new QWidget(main.get());
    control->setObjectName(name);
    main->FControls.FStateControls.emplace_back(control);
    states.push_back(control);
  }
  const auto shown = [&](size_t i) { return !states[i]->isHidden(); };
  Books().AddBookmark(kPage);
  Books().AddPrintmark(kPage);
  browser->SetURL(std::string(kPage) + "#abschnitt");
  main->UpdatePageState(browser);
  ASSERT_TRUE(shown(0) && !shown(1)) << "the page shows as bookmarked";
  ASSERT_TRUE(shown(2) && !shown(3));
  Run("func_bookmark");
  Run("func_printmark");
  EXPECT_EQ(Books().Bookmarks().Count(), 0);
  EXPECT_EQ(Books().Printmarks().Count(), 0);
  EXPECT_EQ(Stored()->Bookmarks().Count(), 0);
  EXPECT_TRUE(!shown(0) && shown(1));
  EXPECT_TRUE(!shown(2) && shown(3));
  // The state after the click is what the page shows when opened again.
  main->UpdatePageState(browser);
  EXPECT_TRUE(!shown(0) && shown(1));
  // A second click marks the anchor itself.
  Run("func_bookmark");
  ASSERT_EQ(Books().Bookmarks().Count(), 1);
  EXPECT_EQ(Books().Bookmarks()[0], std::string(kPage) + "#abschnitt");
  EXPECT_TRUE(shown(0) && !shown(1));
}

// A bookmark the store refuses (the lists would pass its size limit) is rolled back: the
// marks panes are built again after the roll-back and the button offers to set it again.
TEST_F(MarksFixture, ABookmarkTheStoreRefusesLeavesNeitherPaneNorButtonShowingIt) {
  auto* has = new QWidget(main.get());
  has->setObjectName("HASBOOKMARK");
  auto* hasNo = new QWidget(main.get());
  hasNo->setObjectName("HASNOBOOKMARK");
  main->FControls.FStateControls.emplace_back(has);
  main->FControls.FStateControls.emplace_back(hasNo);
  std::vector<std::string> told;
  Books().OnShowMessage = [&](const std::string& text) { told.push_back(text); };
  Books().LoadUserData();
  // A note too large for the store waits unsaved: the bookmark's save carries it along and
  // is refused as a whole.
  Books().SetNote(kOther, std::string(plat::SettingsHive::kMaxFileSize, 'x'));
  // What the panes hold each time they are built.
  std::vector<int> counts;
  struct TCountingMarks : TFakeMarks {
    using TFakeMarks::TFakeMarks;
    std::function<void()> built;
    int32_t BuildMarkTree() override {
      built();
      return TFakeMarks::BuildMarkTree();
    }
  };
  auto* counting = new TCountingMarks(main.get());
  counting->built = [&] { counts.push_back(Books().Bookmarks().Count()); };
  main->FControls.Panes.FMarkPanes.clear();
  main->FControls.Panes.FMarkPanes.emplace_back(counting);
  main->UpdatePageState(browser);
  Run("func_bookmark");
  EXPECT_TRUE(Books().LastSaveTooLarge());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(Books().Bookmarks().Count(), 0);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), 0) << "the panes were last built before the roll-back";
  EXPECT_TRUE(has->isHidden());
  EXPECT_FALSE(hasNo->isHidden());
  std::string note;
  Books().GetNote(kOther, note);
  EXPECT_EQ(note, "");
  // What the store can take is stored as before.
  Run("func_bookmark");
  EXPECT_EQ(Stored()->Bookmarks().Count(), 1);
  EXPECT_FALSE(has->isHidden());
}

TEST_F(MarksFixture, ClearMarksKeepsTheNotesOfOwnersTheFilterDoesNotName) {
  AddNote(kPage, "a", "Anna");
  AddNote(kPage, "b", "Bert");
  AddNote(kOther, "c", "");
  AddNote(kOther, "d", "Carl");
  Books().AddBookmark(kPage);
  Run("func_clearmarks(note^Anna)");
  EXPECT_EQ(Owners(), (std::vector<std::string>{std::string(kPage) + ":Bert", std::string(kOther) + ":Carl"}));
  EXPECT_EQ(Books().Bookmarks().Count(), 1);
  // NOTEUSERS keeps several owners joined by "^": each of them counts.
  tools.FVariables.SetValue("NOTEUSERS", "Bert^Carl");
  Run("func_clearmarks(note^%NOTEUSERS%)");
  EXPECT_TRUE(Owners().empty());
  EXPECT_TRUE(Stored()->Notes().empty());
  Books().AddPrintmark(kPage);
  AddNote(kPage, "e", "");
  Run("func_clearmarks(bookmark,printmark)");
  EXPECT_EQ(Books().Bookmarks().Count(), 0);
  EXPECT_EQ(Books().Printmarks().Count(), 0);
  EXPECT_EQ(Books().Notes().size(), 1u);
}

TEST_F(MarksFixture, BasketsToggleEmptyAndShowTheirPlaces) {
  Run("func_addbasket(Reading)");
  Run("func_addbasket(Reading^mainbook/mainbook/lesen.qlx)");
  ASSERT_NE(Books().GetBasket("Reading"), nullptr);
  EXPECT_EQ(Books().GetBasket("Reading")->Count(), 2);
  Run("func_addbasket(Reading)");
  EXPECT_EQ(Books().GetBasket("Reading")->Count(), 1);
  EXPECT_EQ(Stored()->GetBasket("Reading")->Count(), 1);
  // Without a popup window the question counts as yes.
  Run("func_clearbasket(Reading|DIALOG:CONFIRM,%d entfernen?)");
  EXPECT_EQ(Books().GetBasket("Reading")->Count(), 0);
  // A missing basket shows an empty list and then runs its CALL.
  Run("func_showbasket(Fehlt|CALL:func_addbasket(Danach))");
  ASSERT_NE(Books().GetBasket("Danach"), nullptr);
  EXPECT_EQ(Books().GetBasket("Danach")->Count(), 1);
}

// The whole command shows the hourglass: the CALL of a missing basket still runs under it.
TEST_F(MarksFixture, ShowBasketShowsTheHourglassForTheWholeCommand) {
  std::vector<int> shapes;
  ASSERT_TRUE(main->FActions.SetHandler("func_about", [&](QObject*) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    shapes.push_back(cursor ? cursor->shape() : -1);
  }));
  Run("func_showbasket(Fehlt|CALL:func_about)");
  EXPECT_EQ(shapes, std::vector<int>{Qt::WaitCursor});
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An RTF text of the page, as the output library writes one.
class TPageRtfOutput : public TBrowserOutput {
 public:
  int32_t PrintDocument(TQLBrowserLayout&, tQLXDomNode*, QPrinter*, TPrintPreview*,
                        const TBrowserPrintOptions&) override {
    return 0;
  }
  void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) override {
    plain = GetNodeText(request.Root);
    rtf = "{\\rtf1 " + plain + "}";
  }
  void SetClipboardText(const std::string&, const std::string&) override {}
  void ExportHtml(const TBrowserExportRequest&, const std::string&) override {}
  bool PrintPdf(const HBArray&, QPrinter*) override { return false; }
  bool PrintPicture(const TQLBitmap*, QPrinter*, TPrintPreview*) override { return false; }
  void SetClipboardPicture(const TQLBitmap&) override {}
};

// func_notemail with "rtfattach" mails the note with the page shown as its RTF; without it
// the note goes alone.
TEST_F(MarksFixture, NoteMailTakesThePageAsRtfWhenAsked) {
  TPageRtfOutput output;
  browser->FContext.Output = &output;
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Seitentext");
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(browser->WaitForLayout());
  Run("func_notemail(rtfattach)");
  Run("func_notemail");
  ASSERT_EQ(note->mailed.size(), 2u);
  EXPECT_NE(note->mailed[0].find("Seitentext"), std::string::npos) << note->mailed[0];
  EXPECT_EQ(note->mailed[0].rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(note->mailed[1], "");
}

TEST_F(MarksFixture, TheNoteOfAPageIsEditedForTheOwnerChosen) {
  AddNote(kPage, "von Anna", "Anna");
  AddNote(kPage, "von Bert", "Bert");
  choice = {"Bert"};
  note->typed = JoinNoteOwner("neu", "Bert");
  Run("func_notiz", browser);
  EXPECT_EQ(questions, std::vector<std::string>{"Anna;Bert;"});
  EXPECT_EQ(note->shown, std::vector<std::string>{JoinNoteOwner("von Bert", "Bert")});
  std::string text, mark;
  std::string place = kPage;
  Stored()->FindNote(place, "Bert", text, &mark);
  EXPECT_EQ(text, "neu");
  Stored()->FindNote(place, "Anna", text, &mark);
  EXPECT_EQ(text, "von Anna");
  // Not confirmed: nothing is shown or changed.
  choice.clear();
  Run("func_notiz", browser);
  EXPECT_EQ(note->shown.size(), 1u);
  // An owner's note emptied completely is removed; cancel keeps it.
  choice = {"Anna"};
  note->typed = "";
  answer = mrCancel;
  Run("func_notiz", browser);
  EXPECT_EQ(Books().Notes().size(), 2u);
  answer = mrOk;
  Run("func_notiz", browser);
  EXPECT_EQ(Owners(), std::vector<std::string>{std::string(kPage) + ":Bert"});
  EXPECT_EQ(Stored()->Notes().size(), 1u);
  // One owner: no question.
  questions.clear();
  note->typed = "nur Text";
  Run("func_notiz", browser);
  EXPECT_TRUE(questions.empty());
}

TEST_F(MarksFixture, TheNotesSearchFillsTheNamedPaneWithThePagesOfItsFirstWord) {
  auto* pane = new quilltest::TFakeSearchPane(main.get(), "results");
  main->FControls.Panes.FSearchPanes.emplace_back(pane);
  AddNote(kOther, NoteCommaText({"Ein Quillwort hier"}), "");
  Run("func_notesearch(quillwort anderes|TARGET:Results)");
  EXPECT_EQ(pane->calls, (std::vector<std::string>{"clear", "fill"}));
  EXPECT_EQ(pane->filled, 1);
  pane->calls.clear();
  Run("func_notesearch(nirgends|TARGET:results)");
  EXPECT_EQ(pane->calls, std::vector<std::string>{"clear"});
}

TEST_F(MarksFixture, DeleteMarkGoesToTheOnlyMarksPane) {
  Run("func_deletemark(egal:)");
  EXPECT_EQ(marks->deletes, 1);
}

// The notes through a stylesheet: the owners are asked for, and the choice is kept in
// NOTEUSERS joined by "^"; not confirmed, nothing is shown and NOTEUSERS stays empty.
TEST_F(MarksFixture, TheNotesListAsksForItsOwnersAndKeepsTheChoice) {
  AddNote(kPage, "a", "Anna");
  AddNote(kOther, "b", "Bert");
  AddNote(kOther, "c", "Carl");
  choice = {"Anna", "Carl"};
  Run("func_xsl(notes|TARGET:screen|STYLESHEET:overview.qls)");
  EXPECT_EQ(questions, std::vector<std::string>{"Anna;Bert;Carl;"});
  EXPECT_EQ(tools.FVariables.Values("NOTEUSERS"), "Anna^Carl");
  // The filter taken from NOTEUSERS finds each owner named there.
  Run("func_clearmarks(note^%NOTEUSERS%)");
  EXPECT_EQ(Owners(), std::vector<std::string>{std::string(kOther) + ":Bert"});
  AddNote(kPage, "d", "Dora");
  choice.clear();
  Run("func_xsl(notes|TARGET:screen|STYLESHEET:overview.qls)");
  EXPECT_EQ(tools.FVariables.Values("NOTEUSERS"), "");
}

}  // namespace
