// The print dialog's panes with a stand-in browser and host.
#include "output/printdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "core/options.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "output/printbrowser.h"
#include "output/printhost.h"
#include "platform/stringlist.h"
#include "platform/text_qt.h"
#include "ui/imagebutton.h"

namespace {

// Drives the panes of the print dialog directly and checks what they show, which job, page range
// or copy count they end up with, and how the window answers keys. A pane asks its host for
// settings, printer and browser; the host answers from plain members that a test sets first.
// Browser state passes through a view copied from the host's browser, so a test changes that state
// and then has the pane count again. Several tests call a pane's handlers themselves instead of
// sending clicks, and the last one sends real key events to focused children.
class TListBrowser : public IPrintBrowser {
 public:
  std::string GetURL() const override { return url; }
  bool HasSelection() const override { return selection; }
  tQLXDomNode* Document() const override { return nullptr; }
  // Gives null instead of an empty list, so a caller has to test the pointer before reading hits.
  // GetResultCount still answers 0 in that case.
  const TStringList* ResultList() const override { return results.Count() ? &results : nullptr; }
  int32_t GetResultCount() const override { return results.Count(); }
  int32_t ResultStart() const override { return 0; }
  std::string ResultStylesheet() const override { return {}; }
  std::string GetSearchTerms() const override { return {}; }
  int32_t FontSize() const override { return 10; }
  void SetFontSize(int32_t) override {}
  void SetCondition(const std::string&) override {}
  void ClearCondition(const std::string&) override {}
  void SetRunEntryCommands(bool) override {}
  bool Navigate(const std::string&) override { return false; }
  bool ShowDom(std::unique_ptr<tQLXDomNode>) override { return false; }
  void TakeSelection(IPrintBrowser&) override {}
  int32_t Print(QPrinter*, TPrintPreview*, const TPrintOptions&) override { return 0; }
  int32_t PrintSelection(QPrinter*, TPrintPreview*) override { return 0; }
  int32_t PrintImage(tQLXDomNode*, QPrinter*, TPrintPreview*) override { return 0; }

  std::string url = "mainbook/mainbook/kap1.qlx";
  bool selection = false;
  TStringList results;
};

// One object plays both roles: Browsers() returns the host itself, so the views handed out and the
// settings come from the same place and a test has a single object to prepare.
class TListHost : public IPrintJobHost, public IPrintBrowsers {
 public:
  // The interface's getter is const but hands out a changeable pointer, hence the cast. The tests
  // create their hosts as non-const objects, so writing through the pointer is well defined.
  TTools* Settings() const override { return const_cast<TTools*>(&tools); }
  TBookSet* Books() const override { return nullptr; }
  QWidget* DefaultBrowser() const override { return const_cast<QWidget*>(&widget); }
  // Answers any query with the same four hits and records its text, so a test can check both the
  // count shown and which queries were run.
  std::unique_ptr<TStringList> QueryHitList(const std::string& query) override {
    queries.push_back(query);
    auto hits = std::make_unique<TStringList>();
    for (int i = 0; i < 4; ++i) hits->Add("mainbook/" + std::to_string(i));
    return hits;
  }
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode*, const std::string&) override { return nullptr; }
  IPrintBrowsers& Browsers() override { return *this; }
  QPrinter* MainPrinter() const override { return nullptr; }
  // Each call builds a new view, owned by the caller, with the url, selection and results the
  // host's browser has at that moment; the widget passed in is ignored. A later change to the
  // browser does not reach a view already handed out.
  std::unique_ptr<IPrintBrowser> Source(QWidget*) override {
    auto view = std::make_unique<TListBrowser>();
    view->url = browser.url;
    view->selection = browser.selection;
    for (int i = 0; i < browser.results.Count(); ++i) view->results.Add(browser.results[i]);
    return view;
  }
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget*, IPrintBrowser*) override { return nullptr; }

  TTools tools;
  QWidget widget;
  TListBrowser browser;
  std::vector<std::string> queries;
};

TEST(PrintSelectGroup, ChoicesComeFromItemsAndValuesWithTheirJobsAndParameters) {
  TListHost host;
  TPrintSelectGroup group(nullptr, &host);
  group.resize(300, 120);
  // Labels and job names are two lists cut at "^" and matched by position: the third label belongs
  // to PRT_SEARCHRESULT, whose parameter "Haus" is taken from the parentheses. The entity in that
  // label must come out as a plain "&". The fourth name matches no job and becomes PRT_NIX.
  group.SetChoiceTexts("Auswahl^Dokument^Treffer &amp; mehr^Unbekannt",
                       "PRT_SELECTION^PRT_DOKUMENT^PRT_SEARCHRESULT(Haus)^PRT_GIBTESNICHT");
  group.BuildChoices();
  ASSERT_EQ(group.ChoiceCount(), 4);
  EXPECT_EQ(group.FChoiceJobs, (std::vector<tPRINT_JOBS>{PRT_SELECTION, PRT_DOKUMENT, PRT_SEARCHRESULT, PRT_NIX}));
  EXPECT_EQ(group.FChoiceParams[2], "Haus");
  EXPECT_EQ(group.FChoiceButtons[2]->text(), QString("Treffer & mehr"));
  EXPECT_GT(group.FChoiceButtons[1]->y(), group.FChoiceButtons[0]->y());
  // Without a selection the document is checked; the query's hits are counted.
  EXPECT_EQ(group.GetSelectedJob(), PRT_DOKUMENT);
  EXPECT_FALSE(group.FChoiceButtons[0]->isEnabled());
  EXPECT_TRUE(group.FChoiceButtons[1]->isEnabled());
  // Exactly one query for the four choices: the document and selection choices must not run any.
  EXPECT_EQ(host.queries, std::vector<std::string>{"Haus"});
  EXPECT_EQ(group.FCountLabels[2]->text(), QString("4 Dokumente"));
  EXPECT_EQ(host.tools.FVariables.Values("PRINTSTEP"), "*");
  EXPECT_FALSE(group.FChoiceButtons[3]->isEnabled()) << "an unknown name stays disabled";
  // The checked choice is the document, which has no parentheses, so its parameter is empty
  // although the third choice holds "Haus".
  EXPECT_EQ(group.GetSelectedParam(), "");

  // With text selected, the selection choice is checked with one document.
  host.browser.selection = true;
  // Setting the flag alone changes nothing in the group; the recount reads it and moves the check
  // mark from the document to the selection.
  group.UpdateCounts();
  EXPECT_EQ(group.GetSelectedJob(), PRT_SELECTION);
  EXPECT_EQ(group.FCountLabels[0]->text(), QString("1 Dokument"));
  EXPECT_FALSE(group.FChoiceButtons[1]->isChecked());
  // The count labels stand at the right edge.
  EXPECT_EQ(group.FCountLabels[0]->x() + group.FCountLabels[0]->width(), group.width() - 5);
}

TEST(PrintSelectGroup, ResultPagesCountInPagesOfTheResultSize) {
  TListHost host;
  for (int i = 0; i < 45; ++i) host.browser.results.Add("mainbook/" + std::to_string(i));
  TPrintSelectGroup group(nullptr, &host);
  group.SetChoiceTexts("Dokument^Ergebnis", "PRT_DOKUMENT^PRT_SITEIDS");
  struct TCase {
    const char* option;
    const char* text;
  };
  // The page count rounds up: 45 results at 20 a page give 20 + 20 + 5, so 3 pages. An empty or
  // zero size counts one result per page, which also avoids a division by zero. At 45 a page the
  // single page needs the singular word.
  for (const TCase& c : {TCase{"20", "3 Ergebnisseiten"}, TCase{"", "45 Ergebnisseiten"}, TCase{"0", "45 Ergebnisseiten"},
                         TCase{"45", "1 Ergebnisseite"}}) {
    SCOPED_TRACE(c.option);
    host.tools.FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, c.option);
    // Rebuilds the choices so that the new option is read; the label and button are therefore
    // looked up again through the group after each round.
    group.BuildItems();
    EXPECT_EQ(group.FCountLabels[1]->text(), QString(c.text));
    EXPECT_TRUE(group.FChoiceButtons[1]->isEnabled());
  }
}

TEST(PrintRange, ChoicesSetTheRangeAndTheClampHolds) {
  TQLPrintRange range(nullptr, nullptr);
  EXPECT_TRUE(range.rAll->isChecked());
  EXPECT_FALSE(range.efrom->isEnabled());
  EXPECT_EQ(range.sInfo->text(), QString("Druckbereich:   "));
  EXPECT_EQ(range.width(), range.rCurrent->x() + range.rCurrent->width() + 10);
  range.SetPageCount(12);
  EXPECT_EQ(range.efrom->text(), QString("1"));
  EXPECT_EQ(range.eto->text(), QString("12"));
  range.efrom->setText("4");  // ignored while "all" is checked
  EXPECT_EQ(range.FFromPage, 1);
  range.rRange->setChecked(true);
  // setChecked() does not emit clicked(), so the handler is called by hand. It reads the edits
  // again, which is why the "4" typed earlier counts from here on.
  range.RadioClick(range.rRange);
  EXPECT_TRUE(range.efrom->isEnabled());
  EXPECT_EQ(range.FFromPage, 4);
  // With 12 pages, 0 is raised to 1 and 999 is lowered to 12 in the stored range.
  range.efrom->setText("0");
  range.eto->setText("999");
  EXPECT_EQ(range.FFromPage, 1);
  EXPECT_EQ(range.FToPage, 12);
  range.SetCurrentPage(5);
  EXPECT_EQ(range.FFromPage, 1) << "the shown page matters only for the current-page choice";
  range.rCurrent->setChecked(true);
  range.RadioClick(range.rCurrent);
  EXPECT_EQ(range.FFromPage, 5);
  EXPECT_EQ(range.FToPage, 5);
  // While the current-page choice is checked, a change of page moves the range at once, without
  // another click.
  range.SetCurrentPage(7);
  EXPECT_EQ(range.FToPage, 7);
  // The posted click on "all pages".
  range.SelectAll();
  EXPECT_FALSE(range.rAll->isChecked());
  // SelectAll() only queues the click, so the button is still unchecked until the event loop runs;
  // the range then returns to 1 to 12.
  QApplication::processEvents();
  EXPECT_TRUE(range.rAll->isChecked());
  EXPECT_EQ(range.FFromPage, 1);
  EXPECT_EQ(range.FToPage, 12);
}

TEST(PrintCopies, TheSpinEditStaysBetweenOneAndAHundred) {
  TListHost host;
  TQLPrintCopies copies(nullptr, &host);
  ASSERT_NE(copies.FCopies, nullptr);
  EXPECT_EQ(copies.FLabel->text(), QString("Anzahl der Exemplare:"));
  // This host has no printer, so the limits tested here are those of the spin box itself: 0
  // becomes 1 and 250 becomes 100.
  copies.FCopies->setValue(0);
  EXPECT_EQ(copies.FCopies->value(), 1);
  copies.FCopies->setValue(250);
  EXPECT_EQ(copies.FCopies->value(), 100);
}

// The print window is built hidden with the layout: its copies panel asks for the printer
// (which loads the print system) only when it is first shown.
TEST(PrintCopies, TheCountComesFromThePrinterWhenThePanelIsFirstShown) {
  class TPrinterHost : public TListHost {
   public:
    QPrinter* MainPrinter() const override {
      ++asked;
      return printer;
    }
    QPrinter* printer = nullptr;
    // Mutable because MainPrinter() is const and still has to count its calls.
    mutable int asked = 0;
  };
  TPrinterHost host;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setCopyCount(3);
  host.printer = &printer;
  // Declared after the host and the printer, so it is destroyed before them, and the panel it owns
  // does not outlive either.
  QWidget window;
  auto* copies = new TQLPrintCopies(&window, &host);
  EXPECT_EQ(host.asked, 0) << "made hidden, the panel leaves the printer alone";
  EXPECT_EQ(copies->FCopies->value(), 1);
  window.show();
  EXPECT_EQ(host.asked, 1);
  EXPECT_EQ(copies->FCopies->value(), 3);
  EXPECT_EQ(printer.copyCount(), 3) << "reading the count does not write it back";
  window.hide();
  window.show();
  EXPECT_EQ(host.asked, 1) << "read once";
  // Once the count has been read, a change in the spin box goes through to the printer.
  copies->FCopies->setValue(5);
  EXPECT_EQ(printer.copyCount(), 5);
}

TEST(PrintWindow, EscapeHidesAndReturnClicksTheDefaultButton) {
  QWidget owner;
  TFPrintWindow window(&owner);
  EXPECT_EQ(window.windowTitle(), QString("FPrintWindow"));
  auto* panel = new QWidget(&window);
  // The buttons sit in a panel inside the window, so the search for the default button has to go
  // deeper than the window's direct children.
  auto* plain = new TQLButton(panel);
  auto* ok = new TQLButton(panel);
  ok->FDefault = true;
  int clicks = 0;
  ok->OnClickAction = [&](QObject*) { ++clicks; };
  // Adds 100 so that a click on the wrong button shows up in the sum: the expected 1 would become
  // 100 or 101.
  plain->OnClickAction = [&](QObject*) { clicks += 100; };
  EXPECT_EQ(window.FindDefaultButton(), ok);
  window.show();
  EXPECT_TRUE(window.FormKeyUp(Qt::Key_Return));
  EXPECT_EQ(clicks, 1);
  // The result tells whether the key was used; an ordinary letter is left for others to handle.
  EXPECT_FALSE(window.FormKeyUp(Qt::Key_A));
  EXPECT_TRUE(window.FormKeyUp(Qt::Key_Escape));
  EXPECT_FALSE(window.isVisible());
}

// Return typed anywhere in the dialog prints, even with the focus on the printer's
// properties button, which would otherwise open the page set-up.
TEST(PrintWindow, ReturnOnThePropertiesButtonClicksTheDefaultButton) {
  QWidget owner;
  TFPrintWindow window(&owner);
  TListHost host;
  auto* select = new TQLPrinterSelect(&window, &host, nullptr);
  auto* ok = new TQLButton(&window);
  ok->FDefault = true;
  int printed = 0;
  int properties = 0;
  ok->OnClickAction = [&](QObject*) { ++printed; };
  QObject::connect(select->FProperties, &QPushButton::clicked, [&] { ++properties; });
  window.show();
  // Focus takes effect only in the active window, so the window is activated before the button
  // gets the focus.
  QApplication::setActiveWindow(&window);
  select->FProperties->setFocus();
  const struct {
    QWidget* target;
    Qt::Key key;
  } cases[] = {{select->FProperties, Qt::Key_Return},
               {select->FProperties, Qt::Key_Enter},
               {select->FPrinters, Qt::Key_Return}};
  int expected = 0;
  for (const auto& c : cases) {
    QTest::keyClick(c.target, c.key);
    // Each key click is a press and a release, and together they must print once. The exact count
    // after every round, ending at 3, would show a key handled twice as well as one that was lost.
    EXPECT_EQ(printed, ++expected);
    EXPECT_EQ(properties, 0);
  }
  QTest::keyClick(select->FProperties, Qt::Key_Space);
  EXPECT_EQ(properties, 1) << "the button still answers the space bar";
  EXPECT_EQ(printed, expected);
}

}  // namespace
