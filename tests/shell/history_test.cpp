/*
 * These tests drive THistory through a fake main window that answers its questions from maps and
 * records what it is asked to open. AddHistory writes to two lists: FHistory, which back and
 * forward walk with FHistoryIndex, and FPriorList, which keeps entries that FHistory cuts off. The
 * site id travels with an entry as the list's object value. Steps, commands, list controls and the
 * .pri files are then checked by comparing these lists, the calls recorded by the fakes and the
 * debug log. A history step leaves FFromHistory to be cleared by whoever opens the page, which the
 * History fixture does in Finish.
 */
#include "shell/history.h"

#include <gtest/gtest.h>

#include <map>

#include "layout/layoutpanes.h"
#include "library/bookset/bookset.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "ui/combobox.h"
#include "ui/popupbutton.h"

namespace {

// One LinkClicked call. The defaulted comparison lets a test compare a whole sequence of calls
// with one EXPECT_EQ.
struct Opened {
  std::string link;
  std::string target;
  bool operator==(const Opened&) const = default;
};
// GoogleTest finds this operator by argument lookup, so a failed comparison prints "b/c.xml ->
// popup" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Opened& o) { return out << o.link << " -> " << o.target; }

// Counts full loads and single additions apart, so a test can tell which way the history took to
// refresh the pane. The tests keep it on the stack and lend the host a pointer.
class FakePane : public IPriorListPane {
 public:
  void LoadHistory(const TStringList& priorList) override {
    Show(priorList);
    ++loads;
  }
  void PriorEntryAdded(const TStringList& priorList) override {
    Show(priorList);
    ++appends;
  }
  // Both ways in receive the complete list, so the copy is replaced and not extended. After an
  // addition, shown therefore holds the old entries as well as the new one.
  void Show(const TStringList& priorList) {
    shown.clear();
    for (int i = 0; i < priorList.Count(); ++i) shown.push_back(priorList[i]);
  }
  int32_t GetSelectedPriorIndex() override { return selected; }
  std::vector<std::string> shown;
  int loads = 0;
  int appends = 0;
  // The index FuncDeletePrior reads from the pane; -1 stands for no selected node.
  int32_t selected = -1;
};

// The history's view of the main window. Tests fill the maps before the call under test and read
// the recorded values after it. The pane stays null until a test sets one, so many tests also run
// the history without a pane.
class FakeMainWindow : public IHistoryHost {
 public:
  // An option that was not set reads as empty. The count comes first because indexing alone would
  // insert the name.
  std::string Option(const std::string& name) override { return options.count(name) ? options[name] : ""; }
  void LinkClicked(const std::string& link, const std::string& target) override { opened.push_back({link, target}); }
  // Parameters are filed under object name, two underscores and command, as in
  // "Knopf__func_fillpriorlist". A null sender gives a key that begins with the underscores, and
  // an unknown key gives an empty string.
  std::string GetActionParameter(QObject* sender, const std::string& command) override {
    return params[(sender ? sender->objectName().toStdString() : "") + "__" + command];
  }
  // The whole reference text is the key, "NAME:" included. An unknown reference gives null, which
  // the popup test uses for a control that does not exist.
  QObject* FindComponentByRef(const std::string& reference) override {
    return components.count(reference) ? components[reference] : nullptr;
  }
  std::string PendingLink() override { return pendingLink; }
  std::string CurrentBook() override { return "mainbook/mainbook"; }
  IPriorListPane* HistoryPane() override { return pane; }
  // Both dialogs answer with the same preset path. It is empty by default, which is how a
  // cancelled dialog looks to the history, while filter and folder are recorded all the same.
  std::string ChooseOpenFile(const std::string& filter, const std::string& folder) override {
    dialogFilter = filter;
    dialogFolder = folder;
    return chosen;
  }
  std::string ChooseSaveFile(const std::string& filter, const std::string& folder,
                             const std::string& fileName) override {
    dialogFilter = filter;
    dialogFolder = folder;
    dialogName = fileName;
    return chosen;
  }
  void ShowDebugHistory(const TStringList& history, int32_t index) override {
    debugCount = history.Count();
    debugIndex = index;
  }

  // The starting point for the tests: anchors stay in the entries and up to 15 entries are
  // offered. Cases overwrite single options.
  std::map<std::string, std::string> options{{"ANKERINHISTORIE", "1"}, {"MAXPRIORLIST", "15"}};
  std::map<std::string, std::string> params;
  std::map<std::string, QObject*> components;
  std::vector<Opened> opened;
  std::string pendingLink;
  IPriorListPane* pane = nullptr;
  std::string chosen, dialogFilter, dialogFolder, dialogName;
  // A count is never negative, so -1 shows that ShowDebugHistory has not run yet; -2 likewise
  // keeps the index apart from a reported -1.
  int debugCount = -1;
  int debugIndex = -2;
};

// Debug lines as the status line shows them, for the time of a test.
struct DebugLog {
  // The capture member is constructed before this body runs, so it is in place when the log is
  // opened.
  DebugLog() {
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "history.log", false);
  }
  // The log state is shared by the whole process, so it is reset here for the tests that follow.
  // The capture is destroyed after this body.
  ~DebugLog() { ResetLogStateForTests(); }
  quilltest::LogCapture capture;
};

// Copies the entries into a vector, which GoogleTest can compare and print. The site ids are not
// part of it and are checked through Objects.
std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Opens places as the link opener would: each page reaches the history once opened.
struct History {
  // Declared before the history that is built on it: members are constructed in this order and
  // destroyed in reverse, so the host outlives its user.
  FakeMainWindow main;
  // No book set is needed for recording and stepping; the caption test builds its own THistory
  // with one.
  THistory history{main, nullptr};
  // The fixed book "b" turns "a.xml" into the entry "b/a.xml". A target can be given inside the
  // link, as in "c.xml;popup".
  void Open(const std::string& link, int32_t siteId = 1) { history.AddHistory("b", link, "", siteId, ""); }
  // A step's page has been opened; the opener ends the history step.
  void Finish() { history.FFromHistory = false; }
  // The flag is cleared right after the step, because AddHistory records nothing while it is set
  // and a following Open would be lost.
  void Back() {
    history.FuncNavigateBack(nullptr);
    Finish();
  }
  // Ends the step at once, for the same reason as Back.
  void Forward() {
    history.FuncNavigateFrwd(nullptr);
    Finish();
  }
};

TEST(History, EntriesTakeTheFormOfBookLinkAndTarget) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> options;
    std::string book, link, target, pending;
    std::vector<std::string> recorded;
  };
  // In the case without anchors the expected entry has lost the target too: "a.xml#s3" with
  // "popup" becomes just "book/a.xml". Under ONLYSCREENINHISTORIE an empty target counts as the
  // screen, while "popup" is not recorded at all.
  const Case cases[] = {
      {"book and link", {}, "b", "a.xml#s1?x", "", "", {"b/a.xml#s1?x"}},
      {"with a target", {}, "b", "a.xml", "popup", "", {"b/a.xml;popup"}},
      {"without a book", {}, "", "a.xml", "Screen", "", {"a.xml;Screen"}},
      {"empty link takes the pending link", {}, "", "", "", "suche.xml?x", {"suche.xml?x"}},
      {"anchors left out", {{"ANKERINHISTORIE", "0"}}, "book", "a.xml#s3", "popup", "", {"book/a.xml"}},
      {"only the screen: popup", {{"ONLYSCREENINHISTORIE", "1"}}, "b", "a.xml", "popup", "", {}},
      {"only the screen: Screen", {{"ONLYSCREENINHISTORIE", "1"}}, "b", "a.xml", "Screen", "", {"b/a.xml;Screen"}},
      {"only the screen: no target", {{"ONLYSCREENINHISTORIE", "1"}}, "b", "a.xml", "", "", {"b/a.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new history for each case, so neither entries nor options carry over to the next one.
    History h;
    for (const auto& [name, value] : c.options) h.main.options[name] = value;
    h.main.pendingLink = c.pending;
    h.history.AddHistory(c.book, c.link, "title", 42, c.target);
    EXPECT_EQ(Lines(h.history.FHistory), c.recorded);
    EXPECT_EQ(Lines(h.history.FPriorList), c.recorded);
    // When nothing was recorded there is no entry 0 whose site id could be read.
    if (!c.recorded.empty()) {
      EXPECT_EQ(h.history.FHistory.Objects(0), 42);
      EXPECT_EQ(h.history.FPriorList.Objects(0), 42);
    }
  }
}

TEST(History, SamePlaceTwiceIsRecordedOnce) {
  History h;
  FakePane pane;
  h.main.pane = &pane;
  DebugLog log;
  h.Open("a.xml");
  h.Open("a.xml");
  h.Open("A.xml");  // entries compare exactly
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"b/a.xml", "b/A.xml"}));
  EXPECT_EQ(Lines(h.history.FPriorList), (std::vector<std::string>{"b/a.xml", "b/A.xml"}));
  EXPECT_EQ(h.history.FHistoryIndex, 1);
  EXPECT_EQ(pane.shown, (std::vector<std::string>{"b/a.xml", "b/A.xml"}));
  // Each new entry reaches the pane as one more; the same place again rebuilds it.
  EXPECT_EQ(pane.appends, 2);
  EXPECT_EQ(pane.loads, 1);
  EXPECT_EQ(h.main.debugCount, 2);
  EXPECT_EQ(h.main.debugIndex, 1);
  // The repeated opening of b/a.xml leaves no line: three calls, two lines.
  EXPECT_EQ(quilltest::DebugLines(log.capture), (std::vector<std::string>{"Add Hist:b/a.xml", "Add Hist:b/A.xml"}));
}

TEST(History, BackAndForwardOpenTheirEntriesAndStopAtTheEnds) {
  History h;
  EXPECT_NO_THROW(h.history.FuncNavigateBack(nullptr));  // empty: nothing opens
  EXPECT_TRUE(h.main.opened.empty());
  EXPECT_FALSE(h.history.FFromHistory);

  h.Open("a.xml");
  h.Back();  // a single entry opens again
  h.history.AddHistory("b", "p.xml", "", 1, "");
  // Set by hand to imitate a page that arrives while a step is still running; q.xml must not
  // appear in the list below.
  h.history.FFromHistory = true;  // pages of a step are not recorded
  h.history.AddHistory("b", "q.xml", "", 1, "");
  h.Finish();
  h.Open("c.xml;popup");
  h.history.AddHistory("", "CALL:func_search(a;b)", "", -1, "");
  ASSERT_EQ(Lines(h.history.FHistory),
            (std::vector<std::string>{"b/a.xml", "b/p.xml", "b/c.xml;popup", "CALL:func_search(a;b)"}));
  // Created only now, so the lines for added entries are not captured and the first line belongs
  // to the first step.
  DebugLog log;
  h.Forward();  // on the last entry it opens again
  h.Back();
  h.Back();
  h.Back();
  h.Back();
  h.Back();
  h.Forward();
  // The first call comes from the single-entry step above. Then the index starts at 3: forward
  // stays there and opens the command again, three steps back open 2, 1 and 0, two more stay at 0,
  // and the last forward opens 1. The entry "b/c.xml;popup" is split into link and target, while
  // the semicolon inside the command's brackets is left alone.
  EXPECT_EQ(h.main.opened, (std::vector<Opened>{{"b/a.xml", ""},
                                                {"CALL:func_search(a;b)", ""},
                                                {"b/c.xml", "popup"},
                                                {"b/p.xml", ""},
                                                {"b/a.xml", ""},
                                                {"b/a.xml", ""},
                                                {"b/a.xml", ""},
                                                {"b/p.xml", ""}}));
  const std::vector<std::string> debug = quilltest::DebugLines(log.capture);
  // Stops the test here if lines are missing, since the next checks index into the vector.
  ASSERT_GE(debug.size(), 2u);
  EXPECT_EQ(debug[0], "frwd:CALL:func_search(a;b) target:");
  EXPECT_EQ(debug[1], "back:b/c.xml target:popup");
  EXPECT_EQ(h.history.FHistoryIndex, 1);
}

TEST(History, OpeningAfterStepsBackCutsTheForwardPartOnly) {
  History h;
  for (const char* link : {"a.xml", "b.xml", "c.xml"}) h.Open(link);
  h.Back();
  h.Back();
  h.Open("d.xml");
  // Two steps back lead from index 2 to 0. Opening d.xml there drops b.xml and c.xml and puts
  // d.xml at index 1.
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"b/a.xml", "b/d.xml"}));
  EXPECT_EQ(h.history.FHistoryIndex, 1);
  EXPECT_EQ(Lines(h.history.FPriorList), (std::vector<std::string>{"b/a.xml", "b/b.xml", "b/c.xml", "b/d.xml"}));

  // Opening the last entry again after a step back moves forward onto it.
  h.Back();
  h.Open("d.xml");
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"b/a.xml", "b/d.xml"}));
  EXPECT_EQ(h.history.FHistoryIndex, 1);
  // Opening the current entry again after a step back adds nothing and keeps the place.
  h.Back();
  h.Open("a.xml");
  // The forward part is cut here as well: b/d.xml is gone although no entry was added.
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"b/a.xml"}));
  EXPECT_EQ(h.history.FHistoryIndex, 0);
}

TEST(History, CommandsEnterTheHistoryWhenTheirParametersAskForIt) {
  History h;
  QObject button;
  button.setObjectName("SuchKnopf");
  // The marker word is found in any case and taken out with its bar, wherever it stands:
  // "Wort|Historie^x|HISTORIE" is recorded as "Wort^x".
  h.main.params["SuchKnopf__func_search"] = "Wort|Historie^x|HISTORIE";
  h.history.AddCommandToHistory(&button, "func_search");
  EXPECT_TRUE(h.history.FHistory.Empty());  // HISTORIEPOSFORFUNC off
  h.main.options["HISTORIEPOSFORFUNC"] = "1";
  h.history.AddCommandToHistory(&button, "func_search");
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"CALL:func_search(Wort^x)"}));
  // A command has no page of its own, so its entry carries -1 as site id.
  EXPECT_EQ(h.history.FHistory.Objects(0), -1);
  h.main.params["SuchKnopf__func_xsl"] = "prior";
  h.history.AddCommandToHistory(&button, "func_xsl");
  // With "prior" as its parameter func_xsl adds nothing although the option is on.
  EXPECT_EQ(h.history.FHistory.Count(), 1);
}

TEST(History, AnAnchorLinkReplacesTheCurrentEntryKeepingItsTarget) {
  History h;
  h.Open("a.xml;rechts");
  // The new link comes without a target; ";rechts" is carried over from the entry it replaces, and
  // the list does not grow.
  h.history.ReplaceCurrentEntry("b/a.xml#s2");
  EXPECT_EQ(Lines(h.history.FHistory), (std::vector<std::string>{"b/a.xml#s2;rechts"}));
}

TEST(History, PriorListControlsOfferTheLastEntriesByPosition) {
  struct Case {
    std::string max;
    std::string words;
    int entries;
    int index;
    std::vector<std::string> offered;
  };
  // Gives the entry as Open records it. The numbers start at 1 and the history index at 0, so
  // index 9 is e(10).
  auto e = [](int i) { return "b/" + std::to_string(i) + ".xml"; };
  // With a limit of 3 the last three of ten entries remain. A limit of zero, an empty one and one
  // that is no number offer nothing. The words need no separator between them, as
  // "prevcurrentnext" shows. At index 1 of four, "prev" gives entry 1, "current" entry 2 and
  // "next" entries 3 and 4.
  const Case cases[] = {
      {"3", "prev,current,next", 10, 9, {e(8), e(9), e(10)}},
      {"0", "prev,current,next", 10, 9, {}},
      {"", "prev,current,next", 10, 9, {}},
      {"x", "prev,current,next", 10, 9, {}},
      {"15", "prevcurrentnext", 4, 3, {e(1), e(2), e(3), e(4)}},
      {"15", "prev", 4, 1, {e(1)}},
      {"15", "next", 4, 1, {e(3), e(4)}},
      {"15", "current", 4, 1, {e(2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max + " " + c.words + " at " + std::to_string(c.index));
    History h;
    for (int i = 1; i <= c.entries; ++i) h.Open(std::to_string(i) + ".xml");
    // Set directly, which places the current entry without walking back and recording calls.
    h.history.FHistoryIndex = c.index;
    h.main.options["MAXPRIORLIST"] = c.max;
    QObject sender;
    sender.setObjectName("Knopf");
    TQLComboBox combo(nullptr);
    combo.setEditable(true);
    // An old item and old text are put in so that the test sees them removed, even when nothing is
    // offered.
    combo.AddItem("alt", "alt");
    combo.setEditText("alt");
    h.main.components["NAME:Liste"] = &combo;
    // The reference to the control comes first, then a caret, then the words that choose the
    // entries.
    h.main.params["Knopf__func_fillpriorlist"] = "NAME:Liste^" + c.words;
    h.history.FuncFillPriorList(&sender);
    if (c.offered.empty()) { EXPECT_TRUE(combo.currentText().isEmpty()); }
    std::vector<std::string> values;
    for (int i = 0; i < combo.FValues.Count(); ++i) values.push_back(combo.FValues[i]);
    EXPECT_EQ(values, c.offered);
    // The visible rows must match the stored values in number, since a chosen row is looked up by
    // its position.
    EXPECT_EQ(combo.count(), static_cast<int>(c.offered.size()));
  }
}

TEST(History, PriorListPopupsSkipEmptyEntriesAfterTheCurrentOne) {
  History h;
  // The list is filled directly to get an empty entry between two real ones.
  h.history.FHistory.AddObject("b/1.xml", 1);
  h.history.FHistory.AddObject("", 1);
  h.history.FHistory.AddObject("b/3.xml", 1);
  h.history.FHistoryIndex = 0;
  QObject sender;
  sender.setObjectName("Knopf");
  TQLBPopup popup(nullptr);
  popup.AddItem("alt", "alt");
  h.main.components["NAME:Pop"] = &popup;
  h.main.params["Knopf__func_fillpriorlist"] = "NAME:Pop^current next";
  h.history.FuncFillPriorList(&sender);
  // The old item is gone and the empty entry at index 1 leaves no blank row.
  EXPECT_EQ(Lines(popup.FValues), (std::vector<std::string>{"b/1.xml", "b/3.xml"}));

  // No parameters, or a reference to nothing: the control stays as it is.
  h.main.params["Knopf__func_fillpriorlist"] = "NAME:Keine^current";
  h.history.FuncFillPriorList(&sender);
  EXPECT_EQ(popup.FValues.Count(), 2);
}

// The search box and the key list as the prior list sees them.
class FakeSearchBox : public QObject, public ILayoutQueryBox {
 public:
  void SetQueryText(const std::string& text) override { editText = text; }
  void SetQuery(const std::string&) override {}
  void FocusEnd() override {}
  // The caption is dropped; the tests look at the values alone.
  void AddItem(const std::string& caption, const std::string& value) override { values.push_back(value); }
  std::string editText;
  std::vector<std::string> values;
};

// It is a QObject as well as the layout interfaces because the host hands controls out as QObject
// pointers, and the history has to find the interface behind them.
class FakeKeyList : public QObject, public ILayoutIndexWords, public ILayoutKeyList {
 public:
  void ApplyLayoutSettings(const TLayoutIndexWordsSettings&) override {}
  std::string SearchTemplate() const override { return {}; }
  std::string GetQuery() override { return {}; }
  std::string GetEditText() const override { return {}; }
  std::string SelectedItemValue() const override { return {}; }
  void LoadIndexWords(const std::string&) override {}
  bool HasItems() const override { return items; }
  const TNotifyEvent& ShowEvent() const override { return show; }
  // Nothing else in this class sets items to false, so the flag proves that the list was emptied
  // through this call.
  void ClearValue() override { items = false; }
  int32_t SelectedIndex() const override { return -1; }
  void SetSelectedIndex(int32_t) override {}
  bool items = true;
  // ShowEvent returns a reference, so the event has to be a member that outlives the call.
  TNotifyEvent show;
};

TEST(History, PriorListSearchBoxKeepsItsWordsAndKeyListIsEmptied) {
  History h;
  h.Open("1.xml");
  h.Open("2.xml");
  QObject sender;
  sender.setObjectName("Knopf");

  FakeSearchBox box;
  box.editText = "getippt";
  box.values = {"Wort"};
  h.main.components["NAME:Box"] = &box;
  h.main.params["Knopf__func_fillpriorlist"] = "NAME:Box^prev current";
  h.history.FuncFillPriorList(&sender);
  EXPECT_EQ(box.editText, "");
  // Unlike the combo box and the popup, the search box keeps the word it had and gets the entries
  // after it; just the typed text is cleared. After two openings the index is 1, so "prev" is
  // 1.xml and "current" is 2.xml.
  EXPECT_EQ(box.values, (std::vector<std::string>{"Wort", "b/1.xml", "b/2.xml"}));

  FakeKeyList keys;
  h.main.components["NAME:Keys"] = &keys;
  h.main.params["Knopf__func_fillpriorlist"] = "NAME:Keys^prev current";
  h.history.FuncFillPriorList(&sender);
  EXPECT_FALSE(keys.items);
}

TEST(History, PriorFilesHoldSiteIdCommaEntryLinesEndingInCrLf) {
  TStringList prior;
  // A comma inside an entry needs no escaping: the first comma of a line ends the site id, and the
  // rest belongs to the entry.
  prior.AddObject("mainbook/mainbook/a.xml#s1,b", 12);
  prior.AddObject("CALL:func_search(x,y)", -1);
  prior.AddObject("", 0);
  EXPECT_EQ(FormatPriorFile(prior), "12,mainbook/mainbook/a.xml#s1,b\r\n-1,CALL:func_search(x,y)\r\n0,\r\n");

  TStringList read;
  // Lines whose id is no number or that have no comma are skipped. A bare line feed also ends a
  // line, the last line needs no ending, and "7," is a valid empty entry with id 7.
  ParsePriorFile("12,book/a.xml,b\r\nx,book/a.xml\r\nohne Komma\r\n-1,CALL:f(1)\n7,", read);
  ASSERT_EQ(Lines(read), (std::vector<std::string>{"book/a.xml,b", "CALL:f(1)", ""}));
  EXPECT_EQ(read.Objects(0), 12);
  EXPECT_EQ(read.Objects(1), -1);
  EXPECT_EQ(read.Objects(2), 7);
}

TEST(History, SavingAndLoadingThePriorListRoundTrips) {
  History h;
  FakePane pane;
  h.main.pane = &pane;
  h.Open("a.xml#s1", 12);
  h.history.AddHistory("", "CALL:func_search(x)", "", -1, "");
  // The comma in this link checks that the round trip splits at the first comma alone.
  h.Open("c.xml,d", 30);
  const std::string file = quilltest::TestFolder() + "verlauf.pri";

  h.main.chosen = file;
  h.history.FuncSavePrior(nullptr);
  EXPECT_EQ(h.main.dialogFilter, "Quillarium7Q7 Historie Dateien (*.pri)|*.pri");
  EXPECT_EQ(h.main.dialogName, "*.pri");
  EXPECT_FALSE(h.main.dialogFolder.empty());
  EXPECT_EQ(quilltest::ReadFile(file), "12,b/a.xml#s1\r\n-1,CALL:func_search(x)\r\n30,b/c.xml,d\r\n");

  History other;
  other.main.pane = &pane;
  // This entry shows the difference between the lists: loading replaces it in FPriorList instead
  // of merging, but leaves it in FHistory.
  other.Open("z.xml");
  other.main.chosen = file;
  other.history.FuncLoadPrior(nullptr);
  EXPECT_EQ(Lines(other.history.FPriorList), Lines(h.history.FPriorList));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(other.history.FPriorList.Objects(i), h.history.FPriorList.Objects(i));
  EXPECT_EQ(Lines(other.history.FHistory), (std::vector<std::string>{"b/z.xml"}));  // untouched
  EXPECT_EQ(pane.shown, Lines(h.history.FPriorList));

  // Cancel changes nothing; an unreadable file empties the list.
  other.main.chosen = "";
  other.history.FuncLoadPrior(nullptr);
  EXPECT_EQ(other.history.FPriorList.Count(), 3);
  other.main.chosen = quilltest::TestFolder() + "fehlt.pri";
  other.history.FuncLoadPrior(nullptr);
  EXPECT_TRUE(other.history.FPriorList.Empty());

  // A file that cannot be written leaves the lists and logs.
  h.main.chosen = quilltest::TestFolder() + "kein/ordner/x.pri";
  h.history.FuncSavePrior(nullptr);
  EXPECT_EQ(h.history.FPriorList.Count(), 3);
}

TEST(History, ThePriorListDialogsStartInTheStoredDocumentsFolder) {
  const std::string key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  const std::string stored = quilltest::SubFolder("Eigene Dateien");
  // Creates the key if needed and writes the folder. A failed ASSERT leaves this lambda only, and
  // the test goes on after the call.
  auto store = [&](const std::string& value) {
    plat::TRegistry registry(plat::RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(key, true));
    ASSERT_TRUE(registry.WriteString("Personal", value));
    registry.CloseKey();
  };
  History h;
  // Has to come before the first store, which creates the key. The preset answer is empty, so
  // these calls end as cancelled and just the offered folder is checked.
  h.history.FuncLoadPrior(nullptr);  // no such key: the desktop's documents folder
  EXPECT_EQ(h.main.dialogFolder, plat::UserDocumentsFolder());

  store(plat::FromNativePath(stored));
  h.history.FuncLoadPrior(nullptr);
  EXPECT_EQ(h.main.dialogFolder, stored);
  h.history.FuncSavePrior(nullptr);
  EXPECT_EQ(h.main.dialogFolder, stored);

  store(quilltest::TestFolder() + "gone");  // a folder that is not there is not offered
  h.history.FuncSavePrior(nullptr);
  EXPECT_EQ(h.main.dialogFolder, plat::UserDocumentsFolder());
}

TEST(History, DeletingFromThePaneDeletesThePriorEntryItsNodeShows) {
  History h;
  FakePane pane;
  h.main.pane = &pane;
  for (const char* link : {"a.xml", "b.xml", "c.xml"}) h.Open(link);
  // Neither no selection nor an index one past the last of the three entries may delete anything.
  for (int32_t selected : {-1, 3}) {
    pane.selected = selected;
    h.history.FuncDeletePrior(nullptr);
    EXPECT_EQ(h.history.FPriorList.Count(), 3);
  }
  pane.selected = 1;
  h.history.FuncDeletePrior(nullptr);
  EXPECT_EQ(Lines(h.history.FPriorList), (std::vector<std::string>{"b/a.xml", "b/c.xml"}));
  EXPECT_EQ(pane.shown, Lines(h.history.FPriorList));
  // Deleting touches the prior list alone, so stepping back can still reach b.xml.
  EXPECT_EQ(h.history.FHistory.Count(), 3);
}

TEST(History, CaptionsAreTheTitlesOfTheEntriesPlaces) {
  using namespace publisher;
  TBookModel main;
  main.key = "mainbook/mainbook";
  main.folder = "mainbook";
  main.title = "Hauptbuch";
  main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
  for (const char* name : {"a.xml", "b.xml"}) {
    TDocumentModel document;
    document.name = name;
    document.content = HBArray{'x'};
    main.documents.push_back(document);
  }
  main.contents = {ContentsEntry("Erstes &amp; Kapitel", "a.xml"), ContentsEntry("Zweites", "b.xml")};
  // The container is built once in advance to learn which site id b.xml gets; the links and the
  // search index below are made from it. The documents and contents must be set by then, and
  // adding the index must not change the ids.
  const int32_t siteB = BuildContainer(main).siteIdsByName.at("b.xml");
  TSearchIndexModel qlid;
  qlid.name = "qlid";
  qlid.keys.push_back({std::to_string(siteB), "", false, {{siteB, 0}}});
  main.searchIndexes = {qlid};
  TPublicationModel model;
  // The book is copied into the model, so its search index has to be set before this line.
  model.books = {main};
  model.productConfig = "[Index]\r\nqlid=Nummer\r\n";
  const std::string root = quilltest::SubFolder("pub");
  ASSERT_TRUE(WritePublication(model, root));
  TBookSet books(root);
  // The book is opened by its path but registered under the key that begins the entries,
  // "mainbook/mainbook".
  ASSERT_TRUE(books.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));

  FakeMainWindow window;
  THistory history(window, &books);
  // The title comes back as the contents hold it, with "&amp;" not decoded.
  EXPECT_EQ(history.HistoryEntryCaption("mainbook/mainbook/a.xml"), "Erstes &amp; Kapitel");
  // The site id between "#" and "?" finds the place; the search word behind it does not matter.
  EXPECT_EQ(history.HistoryEntryCaption("mainbook/mainbook/#" + std::to_string(siteB) + "?wort"), "Zweites");
  // A site-id link only counts with something before its "#".
  EXPECT_EQ(history.HistoryEntryCaption("#" + std::to_string(siteB)), "");
  EXPECT_EQ(history.HistoryEntryCaption("mainbook/mainbook/fehlt.xml"), "");
  EXPECT_EQ(history.HistoryEntryCaption("CALL:func_search(x)"), "");
}

}  // namespace
