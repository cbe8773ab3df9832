// The main window's search commands over the demo publication: hits into a results pane,
// a count label or the first hit's page, the hit-count warnings, the page-only search, the
// moves between hits, and the main view's overview pages built through a stylesheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <filesystem>
#include <fstream>
#include <set>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/pdfview.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/search/hitmarking.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "publisher/qlxsource.h"
#include "shell/mainwindow.h"
#include "support/eventloop_qt.h"
#include "support/fakesearchpane_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/mainviewbuttons.h"

namespace {

// A results pane that records what the main window asks of it.
class TFakeHitBar : public QWidget, public ISearchHitBar {
 public:
  explicit TFakeHitBar(QWidget* parent) : QWidget(parent) {}
  void SetHitPosition(int32_t count, int32_t index) override { positions.emplace_back(count, index); }
  std::vector<std::pair<int32_t, int32_t>> positions;
};

// Debug lines as the status line shows them, for the time of a test.
struct DebugLog {
  DebugLog() {
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "search.log", false);
  }
  ~DebugLog() { ResetLogStateForTests(); }
  std::vector<std::string> Lines() const { return quilltest::DebugLines(capture); }
  quilltest::LogCapture capture;
};

struct SearchFixture : ::testing::Test {
  TTools tools;
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* browser = nullptr;
  quilltest::TFakeSearchPane* pane = nullptr;
  std::vector<std::string> synced;  // the contents pane's selections
  std::vector<std::string> boxes;  // the texts of the system's message boxes
  std::vector<std::string> opened;  // files handed to the desktop

  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    const std::string root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    tools.ApplyOptionDefaults();
    // The demo read as the program reads it: with its rule files, whose KeyEntity.cfg places
    // the index's keys with entities; without it a lookup can land on one and miss its words.
    tools.FProgramDir = root;
    LoadTextRules(tools);
    GlobalTools = &tools;
    InstallHitMarking();
    TMainWindowContext context;
    context.Tools = &tools;
    // The fixture's window has no message window: the system's boxes, answered here.
    context.RunModal = [this](QWidget* window) {
      if (auto* box = qobject_cast<QMessageBox*>(window)) boxes.push_back(plat::FromQString(box->text()));
      return 0;
    };
    context.OpenFile = [this](const std::string& path) {
      opened.push_back(path);
      return true;
    };
    context.Panes.SyncTocToDocument = [this](QObject*, const std::string& book, int32_t siteId) {
      synced.push_back(book + " " + std::to_string(siteId));
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(900, 600);
    browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools});
    browser->setObjectName("screen");
    browser->setGeometry(300, 0, 600, 600);
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    pane = new quilltest::TFakeSearchPane(main.get(), "results");
    pane->target = "screen";
    pane->setGeometry(0, 0, 300, 600);
    main->FControls.Panes.FSearchPanes.emplace_back(pane);
    main->show();
  }
  void TearDown() override {
    main.reset();
    SetQLXHitMarkingFactory(nullptr);
    ResetLogStateForTests();
    GlobalTools = nullptr;
    InitCharWrapTable();
  }
  void Option(const char* name, const std::string& value) { tools.FOptions.SetValue(name, value); }
  // Runs a command as a control's event does: its parameters stored under the control's
  // name, then the bound handler.
  void Run(const std::string& command) {
    const std::string name = "control" + std::to_string(controls++);
    auto* edit = new QLineEdit(main.get());
    edit->setObjectName(plat::ToQString(name));
    if (TActionHandler handler = main->FActions.BindLayoutAction(name, command)) handler(edit);
  }
  int controls = 0;
  QLabel* Label(const char* name, const char* hint) {
    auto* label = new QLabel(main.get());
    label->setObjectName(name);
    label->setToolTip(hint);
    return label;
  }
  int32_t Count(const std::string& query) {
    std::unique_ptr<TStringList> hits = tools.FBookSet->Search(query, false, true, false);
    return hits ? hits->Count() : -1;
  }
};

// A query runs into the first results pane; its pages label shows ( 1 / n ); a label named
// as the target gets the count and no pane is touched.
TEST_F(SearchFixture, RunSearchFillsThePaneOrCountsIntoALabel) {
  const int32_t expected = Count("Seite");
  ASSERT_GT(expected, 1);
  pane->pagesLabel = Label("pages", "");
  EXPECT_EQ(main->RunSearch("Seite", "", ""), 0);
  EXPECT_EQ(pane->filled, expected);
  EXPECT_EQ(pane->calls, (std::vector<std::string>{"clear", "fill"}));
  EXPECT_EQ(plat::LowerCase(pane->words), "seite");
  EXPECT_EQ(pane->pagesLabel->text().toStdString(), "Suchergebnis: ( 1 / " + std::to_string(expected) + " Seiten )");

  pane->calls.clear();
  Label("hitcount", "");
  EXPECT_EQ(main->RunSearch("Seite", "", "hitcount"), expected);
  EXPECT_TRUE(pane->calls.empty());
  // A target that names nothing falls back to the first pane.
  EXPECT_EQ(main->RunSearch("Seite", "", "nosuchpane"), 0);
  EXPECT_EQ(pane->calls, (std::vector<std::string>{"clear", "fill"}));
}

// A page that holds several of the words a query stands for (a prefix, a word's forms) is
// one hit, listed once.
TEST_F(SearchFixture, APageHoldingSeveralWordsOfTheQueryIsListedOnce) {
  std::unique_ptr<TStringList> each = tools.FBookSet->Search("Such*", false, false, false);
  ASSERT_TRUE(each);
  std::set<std::string> pages;
  for (int i = 0; i < each->Count(); ++i) pages.insert((*each)[i]);
  ASSERT_LT(static_cast<int>(pages.size()), each->Count()) << "the demo has pages with more than one such word";
  EXPECT_EQ(main->RunSearch("Such*", "", ""), 0);
  EXPECT_EQ(pane->filled, static_cast<int>(pages.size()));
}

// With no visible pane and no stylesheet, the first hit opens in the default browser with
// its words as the browser's terms; history and the contents follow it.
TEST_F(SearchFixture, WithoutAVisiblePaneTheFirstHitOpens) {
  pane->hide();
  main->FControls.Panes.FContentsPane = new QWidget(main.get());
  EXPECT_EQ(main->RunSearch("Tabellen", "", ""), 0);
  ASSERT_TRUE(quilltest::Settle([&] { return !browser->GetURL().empty(); }, 2000));
  EXPECT_NE(browser->GetURL().find("mainbook/mainbook/"), std::string::npos) << browser->GetURL();
  EXPECT_EQ(plat::LowerCase(browser->GetSearchTerms()), "tabellen");
  EXPECT_TRUE(browser->TestCondition("Search"));
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0], "mainbook/mainbook " + std::to_string(main->FCurrentSiteId));
  ASSERT_EQ(main->FHistory->FHistory.Count(), 1);
}

// The minimum and maximum warnings: the limit and the count go into the texts, and exactly
// the maximum counts as more.
TEST_F(SearchFixture, HitCountWarnings) {
  struct Case {
    std::string showMin, min, showMax, max;
    int32_t count;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"1", "5", "0", "100", 3, {"ShowQLMessage:Sie haben weniger als 5 Treffer!"}},
      {"1", "5", "0", "100", 5, {}},
      {"0", "5", "1", "100", 100, {"ShowQLMessage:Sie haben mehr als 100 Treffer!"}},
      {"0", "5", "1", "100", 99, {}},
      {"0", "5", "1", "", 1000, {}},
      {"0", "5", "1", "-1", 1000, {}},
      {"1", "", "0", "100", 0, {}},
  };
  for (const Case& c : cases) {
    Option(Opt::SHOWSEARCHMINWARNING, c.showMin);
    Option(Opt::SEARCHMINWARNING, c.min);
    Option(Opt::SHOWSEARCHMAXWARNING, c.showMax);
    Option(Opt::SEARCHMAXWARNING, c.max);
    DebugLog log;
    boxes.clear();
    main->WarnHitCount(c.count);
    std::vector<std::string> messages, shown;
    for (const std::string& line : log.Lines())
      if (line.rfind("ShowQLMessage:", 0) == 0) messages.push_back(line);
    EXPECT_EQ(messages, c.messages) << c.count;
    for (const std::string& box : boxes) shown.push_back("ShowQLMessage:" + box);
    EXPECT_EQ(shown, c.messages) << "the reader sees them, also without a message window";
  }
}

// A query nested deeper than the search follows tells the reader that its result is
// incomplete; a whole one says nothing.
TEST_F(SearchFixture, AnIncompleteSearchSaysSo) {
  const std::string deep = "Seite ODER " + std::string(250, '(') + "Tabellen" + std::string(250, ')');
  for (const auto& [query, messages] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {deep, {"ShowQLMessage:Die Suchanfrage ist zu tief verschachtelt, das Ergebnis ist unvollst\xE4ndig!"}},
           {"Seite ODER ( ( Tabellen ) )", {}}}) {
    DebugLog log;
    EXPECT_EQ(main->RunSearch(query, "", ""), 0);
    EXPECT_GT(pane->filled, 0);
    std::vector<std::string> shown;
    for (const std::string& line : log.Lines())
      if (line.rfind("ShowQLMessage:", 0) == 0) shown.push_back(line);
    EXPECT_EQ(shown, messages) << query.substr(0, 20);
  }
}

// func_search from a control: the template and TARGET are read from its command; the
// browser is cleared only when the options ask; the page-only check box marks the words in
// the shown page and runs no search over the books.
TEST_F(SearchFixture, FuncSearchAndThePageOnlySearch) {
  Run("func_search(Seite|TARGET:results)");
  EXPECT_EQ(pane->filled, Count("Seite"));

  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "lesen.qlx"));
  const std::string shown = browser->GetURL();
  ASSERT_NE(shown.find("lesen.qlx"), std::string::npos);
  auto* check = new QCheckBox(main.get());
  check->setChecked(true);
  main->FControls.Panes.FChkCurrent = check;
  pane->calls.clear();
  pane->filled = -1;
  Run("func_search((Seite UND Tabellen) ODER Verweise|TARGET:results)");
  EXPECT_EQ(pane->filled, -1);
  EXPECT_EQ(pane->calls, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(tools.FBookSet->HitWords(), "Seite^Tabellen^Verweise");
  EXPECT_EQ(browser->GetSearchTerms(), "Seite^Tabellen^Verweise");
  EXPECT_EQ(main->FPendingLink, shown + "?Seite^Tabellen^Verweise");
  EXPECT_EQ(browser->GetURL().find(shown), 0u) << browser->GetURL();
}

// A search whose first hit is a file of this computer hands it to its program; the reading
// pane, cleared by the search, shows again the page read before, where it stood, unless the
// notice page about the outside file is asked for. A first hit that is a page shows there.
TEST_F(SearchFixture, AFirstHitOpenedOutsideLeavesTheReadPageInThePane) {
  const std::string folder = quilltest::SubFolder("outside");
  quilltest::WriteFile(folder + "Quittennotiz.txt", "Quitten ernten");
  const std::string note = plat::FromNativePath(folder + "Quittennotiz.txt");
  struct Case {
    std::string name, showExternInfo, firstHit;
    bool handedOut;
    std::string shows;  // empty: the page read before
  };
  const Case cases[] = {
      {"outside file", "0", note + "?tabellen", true, ""},
      {"outside file with the notice page", "1", note + "?tabellen", true, plat::NativePath(note)},
      {"page of the book", "0", "mainbook/mainbook/tabellen.qlx?tabellen", false, "mainbook/mainbook/tabellen.qlx"},
  };
  browser->resize(600, 120);  // a page longer than its pane
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Option("SHOWEXTERNINFO", c.showExternInfo);
    ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "lesen.qlx"));
    ASSERT_TRUE(browser->WaitForLayout());
    ASSERT_TRUE(PaneBarShown(browser->FMainPane, true)) << "the page fits its pane";
    SetPaneBarPosition(browser->FMainPane, 40);
    const int32_t position = PaneBarPosition(browser->FMainPane);
    ASSERT_GT(position, 0);
    const std::string before = browser->GetURL();
    opened.clear();
    pane->onFill = [&] { main->OpenLink(pane, "", "screen", nullptr, c.firstHit); };
    Run("func_search(Tabellen|TARGET:results)");
    pane->onFill = nullptr;
    EXPECT_EQ(opened, c.handedOut ? std::vector<std::string>{plat::NativePath(note)} : std::vector<std::string>{});
    ASSERT_TRUE(quilltest::Settle([&] { return !browser->LayoutRunning(); }, 3000));
    EXPECT_EQ(browser->GetURL(), c.shows.empty() ? before : c.shows);
    if (c.shows.empty()) {
      EXPECT_EQ(PaneBarPosition(browser->FMainPane), position);
      EXPECT_TRUE(browser->FScreenPanel && browser->FScreenPanel->isVisible());
    }
  }
}

// func_searchhits counts into a label: the whole query, or with "%s" in the label's text
// each term (truncated unless it is) and then the whole query again; CALL runs afterwards.
TEST_F(SearchFixture, SearchHitsCountIntoALabel) {
  tools.FLanguage = std::make_unique<TQLLanguage>(
      "", false, "[Quillarium7Q7]\r\nQL-Hits=%d Treffer\r\nQL-Terms=%s Treffer\r\n", "QL");
  QLabel* count = Label("count", "Hits");
  QLabel* terms = Label("terms", "Terms");
  struct Case {
    std::string command;
    QLabel* label;
    std::string text;
    std::vector<std::string> calls;
  };
  const std::string seite = std::to_string(Count("Seite*"));
  const std::string tabellen = std::to_string(Count("Tabellen*"));
  const std::string both = std::to_string(Count("Seite* UND Tabellen*"));
  ASSERT_NE(seite, "0");
  const Case cases[] = {
      {"func_searchhits(Seite|TARGET:count|CALL:func_listview(results))",
       count,
       std::to_string(Count("Seite")) + " Treffer",
       {"list"}},
      {"func_searchhits(Seite UND Tabellen UND|TARGET:terms)",
       terms,
       " " + seite + " UND " + tabellen + " =" + both + " Treffer",
       {}},
      {"func_searchhits(Seite*|TARGET:terms)", terms, seite + " Treffer", {}},
  };
  for (const Case& c : cases) {
    pane->calls.clear();
    Run(c.command);
    EXPECT_EQ(c.label->text().toStdString(), c.text) << c.command;
    EXPECT_EQ(pane->calls, c.calls) << c.command;
  }
}

// The moves inside a page of the book go from hit to hit and tell the bars where they are.
TEST_F(SearchFixture, HitMovesInTheShownPage) {
  auto* bar = new TFakeHitBar(main.get());
  main->FControls.Panes.FPageHitBars.emplace_back(bar);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "suchen.qlx?suchen^nahe"));
  ASSERT_TRUE(browser->WaitForLayout());
  const int32_t hits = browser->CountPageHits(browser->FDocument.get());
  ASSERT_GE(hits, 2);
  using Move = void (TFQLV1Main::*)();
  const std::pair<Move, int32_t> steps[] = {
      {&TFQLV1Main::FirstPageHit, 0},       {&TFQLV1Main::PriorPageHit, 0},       {&TFQLV1Main::NextPageHit, 1},
      {&TFQLV1Main::LastPageHit, hits - 1}, {&TFQLV1Main::NextPageHit, hits - 1},
  };
  for (const auto& [move, index] : steps) {
    (main.get()->*move)();
    ASSERT_FALSE(bar->positions.empty());
    EXPECT_EQ(bar->positions.back(), std::make_pair(hits, index));
  }
}

// The moves inside an outside page go from mark to mark by its anchors and stop at the ends.
TEST_F(SearchFixture, HitMovesInAnOutsidePage) {
  auto* bar = new TFakeHitBar(main.get());
  main->FControls.Panes.FPageHitBars.emplace_back(bar);
  browser->FOutsideUrl = "http://localhost/page.html#top";
  browser->FOutsideMarkCount = 3;
  struct Step {
    void (TFQLV1Main::*move)();
    std::string url;
    std::pair<int32_t, int32_t> position;
  };
  const Step steps[] = {
      {&TFQLV1Main::FirstPageHit, "http://localhost/page.html#QuillariumMark1", {3, 0}},
      {&TFQLV1Main::PriorPageHit, "http://localhost/page.html#QuillariumMark1", {3, 0}},
      {&TFQLV1Main::NextPageHit, "http://localhost/page.html#QuillariumMark2", {3, 1}},
      {&TFQLV1Main::LastPageHit, "http://localhost/page.html#QuillariumMark3", {3, 2}},
      {&TFQLV1Main::NextPageHit, "http://localhost/page.html#QuillariumMark3", {3, 2}},
      {&TFQLV1Main::PriorPageHit, "http://localhost/page.html#QuillariumMark2", {3, 1}},
  };
  for (const Step& step : steps) {
    (main.get()->*step.move)();
    EXPECT_EQ(browser->FOutsideUrl, step.url);
    ASSERT_FALSE(bar->positions.empty());
    EXPECT_EQ(bar->positions.back(), step.position) << step.url;
  }
  // func_navigatepage asks for a contents pane.
  bar->positions.clear();
  Run("func_navigatepage(first)");
  EXPECT_TRUE(bar->positions.empty());
  main->FControls.Panes.FContentsPane = new QWidget(main.get());
  Run("func_navigatepage(first)");
  EXPECT_EQ(bar->positions.size(), 1u);
}

// A PDF file on show takes the hit moves: from mark to mark of the file, told to the bars,
// whatever hits the page behind it has.
TEST_F(SearchFixture, HitMovesInAShownPdfFile) {
  auto* bar = new TFakeHitBar(main.get());
  main->FControls.Panes.FPageHitBars.emplace_back(bar);
  main->WireBrowserLinks();
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "suchen.qlx?suchen^nahe"));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_GE(browser->HitCount(), 2);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "handbuch.pdf?Quillarium^Handbuch^Papier"));
  ASSERT_TRUE(browser->PdfShown());
  ASSERT_FALSE(bar->positions.empty());
  EXPECT_EQ(bar->positions.back(), std::make_pair(3, 0));
  using Move = void (TFQLV1Main::*)();
  const std::pair<Move, int32_t> steps[] = {
      {&TFQLV1Main::NextPageHit, 1},  {&TFQLV1Main::LastPageHit, 2}, {&TFQLV1Main::NextPageHit, 2},
      {&TFQLV1Main::PriorPageHit, 1}, {&TFQLV1Main::FirstPageHit, 0}, {&TFQLV1Main::PriorPageHit, 0},
  };
  for (const auto& [move, index] : steps) {
    (main.get()->*move)();
    EXPECT_EQ(bar->positions.back(), std::make_pair(3, index));
    EXPECT_EQ(dynamic_cast<TQLPDF*>(browser->FPdfView.data())->CurrentMark(), index);
  }
  // A page of the book again: its own hits.
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "suchen.qlx?suchen^nahe"));
  ASSERT_TRUE(browser->WaitForLayout());
  EXPECT_FALSE(browser->PdfShown());
  main->NextPageHit();
  EXPECT_EQ(bar->positions.back().first, browser->HitCount());
}

// Pane commands reach the pane named in their parameter.
TEST_F(SearchFixture, PaneCommandsReachTheNamedPane) {
  struct Case {
    std::string command;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"func_navigatetoc(first+next+NEXT+prev+last+bogus|TARGET:results)", {"first", "next", "next", "prev", "last"}},
      {"func_listview(results^x)", {"list"}},
      {"func_treeview(results)", {"tree"}},
      {"func_mainview(results)", {"mainview"}},
      {"func_treeview(nosuchpane)", {}},
  };
  for (const Case& c : cases) {
    pane->calls.clear();
    Run(c.command);
    EXPECT_EQ(pane->calls, c.calls) << c.command;
  }
}

// Paging the main view: n entries a page, the last page starting at the last multiple of n
// below the total.
TEST_F(SearchFixture, MainViewPagingSteps) {
  struct Case {
    int total, perPage, start;
    std::string step;
    int expected;
  };
  const Case cases[] = {
      {25, 10, 20, "next", 20}, {25, 10, 0, "last", 20}, {20, 10, 0, "last", 10},  {20, 10, 10, "next", 10},
      {20, 10, 0, "next", 10},  {25, 10, 5, "prev", 0},  {25, 10, 20, "first", 0}, {0, 10, 0, "last", 0},
      {25, 0, 10, "first", 10},  // no paging when everything is on one page
  };
  for (const Case& c : cases) {
    Option(Opt::BROWSERSEARCHRESULTS, std::to_string(c.perPage));
    browser->FResultList = std::make_unique<TStringList>();
    for (int i = 0; i < c.total; ++i) browser->FResultList->Add("mainbook/mainbook/" + std::to_string(i));
    browser->FResultStart = c.start;
    const std::string command = "func_navigatemainview(" + c.step + ")";
    Run(command);
    EXPECT_EQ(browser->FResultStart, c.expected) << c.total << " " << c.start << " " << c.step;
  }
}

// A site-id result is loaded only up to the entry asked for, from the browser's stored
// query.
TEST_F(SearchFixture, SiteIdsAreLoadedUpToTheLastIndexShown) {
  browser->FQueryPrefix = "stichwort:";
  browser->FResultList = std::make_unique<TStringList>();
  for (int i = 0; i < 3; ++i) browser->FResultList->Add("mainbook/mainbook/" + std::to_string(i));
  DebugLog log;
  EXPECT_EQ(main->CheckSiteIDs(browser, 2), 0);
  EXPECT_TRUE(log.Lines().empty());
  main->CheckSiteIDs(browser, 9);
  int logged = 0;
  for (const std::string& line : log.Lines())
    logged += line.rfind("CheckSiteIDs Search:stichwort:[#3...#9] search for SiteIDs:", 0) == 0;
  EXPECT_EQ(logged, 1);
}

// The overview: a page of entries is turned through the stylesheet into the shown page,
// with the conditions for more pages set and the panes told the first document.
// A stylesheet folder of its own with "overview.qls": a paragraph per document's title.
class TOverviewSheet {
 public:
  TOverviewSheet()
      : folder_(std::filesystem::temp_directory_path() /
                ("quill-qls-" + std::to_string(QCoreApplication::applicationPid()))),
        saved_(StyleSheetDir) {
    std::filesystem::create_directories(folder_);
    StyleSheetDir = plat::FromNativePath(folder_.string()) + "/";
    const HBArray sheet = publisher::QLXFromSource(
        "<XSL:STYLESHEET VERSION=\"1.0\">"
        "<XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT></XSL:TEMPLATE>"
        "<XSL:TEMPLATE MATCH=\"DOCUMENT\"><XSL:ELEMENT NAME=\"P\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ELEMENT>"
        "</XSL:TEMPLATE></XSL:STYLESHEET>",
        vocStylesheet);
    std::ofstream out(folder_ / "overview.qls", std::ios::binary);
    out.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
  }
  ~TOverviewSheet() {
    StyleSheetDir = saved_;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TOverviewSheet(const TOverviewSheet&) = delete;
  TOverviewSheet& operator=(const TOverviewSheet&) = delete;

 private:
  std::filesystem::path folder_;
  std::string saved_;
};

int Paragraphs(const TQLBrowser& browser) {
  int count = 0;
  if (browser.FDocument)
    for (const tQLXDomNode* node : browser.FDocument->Flatten()) count += node->Code == QLX_P;
  return count;
}

// A site-id query with a stylesheet goes to the main view and never to a pane; the count
// labels show ( 1 / n ) with n the size of the index, and only the first page is loaded.
TEST_F(SearchFixture, SiteIdQueryWithAStylesheetGoesToTheMainView) {
  TOverviewSheet sheet;
  main->WireBrowserLinks();
  Option(Opt::BROWSERSEARCHRESULTS, "2");
  QLabel* label = Label("resultcount", "");
  main->FControls.Panes.FSearchCountLabels.emplace_back(label);
  const std::string query = "stichwort:[#0...#1]";
  const int32_t size = tools.FBookSet->GetFieldIndexSize(query);
  ASSERT_GT(size, 2);
  EXPECT_EQ(main->RunSearch(query, "overview.qls", ""), 0);
  EXPECT_EQ(pane->filled, -1);
  EXPECT_EQ(label->text().toStdString(), "Suchergebnis: ( 1 / " + std::to_string(size) + " Seiten )");
  EXPECT_EQ(browser->FQueryPrefix, "stichwort:");
  EXPECT_EQ(browser->GetResultCount(), size);
  EXPECT_EQ(browser->FResultList->Count(), 2);
  EXPECT_EQ(Paragraphs(*browser), 2);
  // The next page loads just its own range.
  browser->SetResultStart(2);
  EXPECT_EQ(browser->FResultList->Count(), std::min(4, size));
}

// The overview: a page of entries is turned through the stylesheet into the shown page,
// with the conditions for more pages set and the panes told the first document.
TEST_F(SearchFixture, MainViewShowsAnOverviewPageThroughTheStylesheet) {
  TOverviewSheet sheet;
  main->WireBrowserLinks();
  Option(Opt::BROWSERSEARCHRESULTS, "2");
  std::unique_ptr<TStringList> hits = tools.FBookSet->Search("Seite", false, false, false);
  ASSERT_TRUE(hits && hits->Count() > 2);
  main->ShowHitListInTarget(hits.get(), "Seite", "", "overview.qls");
  EXPECT_EQ(browser->GetURL(), "overview.qls");
  EXPECT_TRUE(browser->FResultView);
  EXPECT_TRUE(browser->TestCondition("Sitelistjump"));
  EXPECT_TRUE(browser->TestCondition("Sitelistcount"));
  ASSERT_EQ(browser->FResultList->Count(), hits->Count());
  // Canonical entries: book key, "/", twelve digits.
  EXPECT_EQ(browser->FResultList->Strings(0).size(), std::string("mainbook/mainbook/").size() + 12);
  ASSERT_FALSE(pane->calls.empty());
  EXPECT_EQ(pane->calls.back().rfind("select mainbook/mainbook ", 0), 0u);
  EXPECT_EQ(Paragraphs(*browser), 2);
  // The last page has the rest; the position is remembered.
  const int32_t total = hits->Count();
  browser->SetResultStart((total - 1) - ((total - 1) % 2));
  EXPECT_EQ(tools.FMainViewPos, browser->FResultStart);
  // "0" puts every entry on one page: no further page to jump to.
  Option(Opt::BROWSERSEARCHRESULTS, "0");
  browser->SetResultStart(0);
  EXPECT_FALSE(browser->TestCondition("Sitelistjump"));
  EXPECT_TRUE(browser->TestCondition("Sitelistcount"));
  EXPECT_EQ(Paragraphs(*browser), total);
  // A stylesheet that is not there clears the browser.
  browser->FMainViewStylesheet = "missing.qls";
  browser->SetResultStart(0);
  EXPECT_EQ(browser->GetURL(), "");
}

// The main-view bars follow the browser they page: count and position for the bars of its
// name (shown when some bar was hidden), the others hidden then, or left alone.
TEST_F(SearchFixture, MainViewBarsTakeCountAndPositionOfTheirBrowser) {
  auto bar = [&](const char* target, bool hidden) {
    auto* made = new TQLMainviewButtons(main.get(), nullptr);
    made->FTarget = target;
    made->SetCount(9);
    made->setVisible(!hidden);
    main->FControls.Panes.FMainviewBars.emplace_back(made);
    return made;
  };
  TQLMainviewButtons* mine = bar("Screen", false);
  TQLMainviewButtons* other = bar("side", false);
  main->UpdateMainviewButtons(5, 2, browser);
  EXPECT_EQ(mine->Count(), 5);
  EXPECT_EQ(mine->Position(), 2);
  EXPECT_EQ(other->Count(), 9);  // all bars shown: the other is left alone
  EXPECT_TRUE(other->isVisibleTo(main.get()));
  TQLMainviewButtons* hiddenMine = bar("screen", true);
  main->UpdateMainviewButtons(4, -1, browser);
  EXPECT_TRUE(hiddenMine->isVisibleTo(main.get()));
  EXPECT_EQ(hiddenMine->Position(), -1);
  EXPECT_FALSE(other->isVisibleTo(main.get()));
  EXPECT_EQ(other->Count(), 9);
  // Without a name every bar gets the numbers and none is shown.
  main->UpdateMainviewButtons(0, 0, nullptr);
  for (TQLMainviewButtons* each : {mine, other, hiddenMine}) EXPECT_EQ(each->Count(), 0);
  EXPECT_FALSE(other->isVisibleTo(main.get()));

  // A page shown by its site id moves the bars of its browser to its entry.
  browser->FResultList = std::make_unique<TStringList>();
  for (const char* entry : {"mainbook/mainbook/000000000012#a", "mainbook/mainbook/000000000007?x#y", "x/7"})
    browser->FResultList->Add(entry);
  main->SyncMainviewButtons(7);
  EXPECT_EQ(mine->Position(), 1);
  main->SyncMainviewButtons(12);
  EXPECT_EQ(mine->Position(), 0);
  main->SyncMainviewButtons(99);
  EXPECT_EQ(mine->Position(), 0);
  EXPECT_EQ(other->Position(), 0);  // no browser of that name
}

// The bar's steps open the entries of the hit list in its browser, the words marked; at
// the ends they only set the position; without a list the bar is emptied.
TEST_F(SearchFixture, MainViewBarStepsOpenTheHitsInTheirBrowser) {
  TOverviewSheet sheet;
  main->WireBrowserLinks();
  auto* bar = new TQLMainviewButtons(main.get(), nullptr);
  bar->FTarget = "screen";
  // As the factory binds them.
  bar->OnFirst = [this](QObject* sender) { main->MainviewFirst(sender); };
  bar->OnPrev = [this](QObject* sender) { main->MainviewPrev(sender); };
  bar->OnNext = [this](QObject* sender) { main->MainviewNext(sender); };
  bar->OnLast = [this](QObject* sender) { main->MainviewLast(sender); };
  main->FControls.Panes.FMainviewBars.emplace_back(bar);
  std::unique_ptr<TStringList> hits = tools.FBookSet->Search("Seite", false, false, false);
  ASSERT_TRUE(hits && hits->Count() > 2);
  main->ShowHitListInTarget(hits.get(), "Seite", "screen", "overview.qls");
  const int32_t count = hits->Count();
  EXPECT_EQ(bar->Count(), count);
  EXPECT_EQ(bar->Position(), -1);
  const TStringList list = *browser->FResultList;
  const auto idOf = [](const std::string& entry) {
    std::string id = entry.substr(entry.rfind('/') + 1);
    return std::stoi(id.substr(0, id.find('#')));
  };
  const auto opened = [&](int32_t index) {
    const std::string before = browser->GetURL();
    quilltest::Settle([&] { return browser->GetURL() != before && browser->WaitForLayout(); }, 3000);
    return main->FCurrentSiteId == idOf(list[index]) && browser->GetURL().find(".qls") == std::string::npos;
  };
  bar->FNext->DoClick();
  EXPECT_TRUE(opened(0));
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_NE(plat::LowerCase(browser->GetSearchTerms()).find("seite"), std::string::npos);
  bar->FLast->DoClick();
  EXPECT_TRUE(opened(count - 1));
  EXPECT_EQ(bar->Position(), count - 1);
  bar->FPrev->DoClick();
  EXPECT_TRUE(opened(count - 2));
  // At the ends only the position is set.
  bar->SetPosition(count - 1);
  const std::string url = browser->GetURL();
  main->MainviewNext(bar);
  QApplication::processEvents();
  EXPECT_EQ(bar->Position(), count - 1);
  EXPECT_EQ(browser->GetURL(), url);
  bar->SetPosition(0);
  main->MainviewPrev(bar);
  EXPECT_EQ(bar->Position(), 0);
  // Another sender is ignored; a bar without a list is emptied.
  main->MainviewFirst(browser);
  browser->FResultList.reset();
  bar->SetPosition(2);
  main->MainviewFirst(bar);
  EXPECT_EQ(bar->Count(), 0);
  EXPECT_EQ(bar->Position(), 0);
}

TEST_F(SearchFixture, VariablesAndHitOrder) {
  tools.FVariables.SetValue("a", "x%b%");
  tools.FVariables.SetValue("b", "B");
  tools.FVariables.SetValue("c", "%b%");
  struct Case {
    std::string text;
    bool replaceMissing;
    std::string expected;
  };
  const Case cases[] = {
      // The scan goes on one character after the start of the inserted value.
      {"%a%-%b%", false, "xB-B"},        {"%c%", false, "%b%"},
      {"%none%%b%", false, "%none%B"},   {"%none%%b%", true, "B"},
      {"50% of %b", false, "50% of %b"},
  };
  for (const Case& c : cases) EXPECT_EQ(main->ExpandVariables(c.text, c.replaceMissing), c.expected) << c.text;

  TStringList list;
  for (const char* entry : {"mainbook/mainbook/000000000020#a", "book/7?x^y", "sub/b/100#p?q", "12"}) list.Add(entry);
  EXPECT_LT(TFQLV1Main::CompareHitEntries(list, 1, 0), 0);
  EXPECT_EQ(TFQLV1Main::CompareHitEntries(list, 0, 0), 0);
  EXPECT_EQ(TFQLV1Main::CompareHitEntries(list, 2, 3), 88);
}

}  // namespace
