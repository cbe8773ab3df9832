// Printing as a reader does it in the program on the demo publication: the print dialog from
// the tool bar with its choices, counts and printers, every kind of print job written to a
// PDF file through the PDF file target, and the preview window from the tool bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/gui/qtprinter.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "output/previewpane.h"
#include "output/printbrowser.h"
#include "output/printcommands.h"
#include "output/printdialog.h"
#include "output/printpreview.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/programsteps_qt.h"
#include "support/test_support.h"
#include "ui/imagebutton.h"
#include "layout/searchpanes.h"

namespace {

using quilltest::SettleUntil;
using quilltest::PdfPages;
using quilltest::PdfText;

// The print browsers of the program, but the shown browser has a selection: its first
// paragraph, whatever the reader selected.
class TSelectionStandIn : public IPrintBrowsers {
 public:
  TSelectionStandIn(TBookSet* books, TTools* tools) : real_(books, tools) {}
  class TWithSelection : public IPrintBrowser {
   public:
    explicit TWithSelection(std::unique_ptr<IPrintBrowser> inner) : inner_(std::move(inner)) {}
    std::string GetURL() const override { return inner_->GetURL(); }
    bool HasSelection() const override { return true; }
    tQLXDomNode* Document() const override { return inner_->Document(); }
    const TStringList* ResultList() const override { return inner_->ResultList(); }
    int32_t GetResultCount() const override { return inner_->GetResultCount(); }
    int32_t ResultStart() const override { return inner_->ResultStart(); }
    std::string ResultStylesheet() const override { return inner_->ResultStylesheet(); }
    std::string GetSearchTerms() const override { return inner_->GetSearchTerms(); }
    int32_t FontSize() const override { return inner_->FontSize(); }
    void SetFontSize(int32_t size) override { inner_->SetFontSize(size); }
    void SetCondition(const std::string& name) override { inner_->SetCondition(name); }
    void ClearCondition(const std::string& name) override { inner_->ClearCondition(name); }
    void SetRunEntryCommands(bool on) override { inner_->SetRunEntryCommands(on); }
    bool Navigate(const std::string& link) override { return inner_->Navigate(link); }
    bool ShowDom(std::unique_ptr<tQLXDomNode> root) override { return inner_->ShowDom(std::move(root)); }
    void TakeSelection(IPrintBrowser& source) override { taken = source.HasSelection(); }
    int32_t Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) override {
      return inner_->Print(printer, preview, options);
    }
    // The selection printed: the document with its first paragraph of text alone.
    int32_t PrintSelection(QPrinter* printer, TPrintPreview* preview) override {
      tQLXDomNode* root = inner_->Document();
      if (!root) return 0;
      auto copy = std::make_unique<tQLXDomNode>();
      copy->CopyFrom(root);
      KeepFirstParagraph(*copy);
      inner_->ShowDom(std::move(copy));
      return inner_->Print(printer, preview, TPrintOptions{});
    }
    int32_t PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) override {
      return inner_->PrintImage(node, printer, preview);
    }
    bool taken = false;
    IPrintBrowser* Inner() const { return inner_.get(); }

   private:
    // Drops every P after the first, wherever it stands.
    static void KeepFirstParagraph(tQLXDomNode& node) {
      bool seen = false;
      Walk(node, seen);
    }
    static void Walk(tQLXDomNode& node, bool& seen) {
      for (auto it = node.Children.begin(); it != node.Children.end();) {
        tQLXDomNode& child = **it;
        if (child.Kind == nkElement && (child.Code == QLX_P || child.Code == QLX_TABLE)) {
          if (seen) {
            it = node.Children.erase(it);
            continue;
          }
          if (child.Code == QLX_P) seen = true;
        } else {
          Walk(child, seen);
        }
        ++it;
      }
    }
    std::unique_ptr<IPrintBrowser> inner_;
  };
  std::unique_ptr<IPrintBrowser> Source(QWidget* browser) override {
    std::unique_ptr<IPrintBrowser> inner = real_.Source(browser);
    if (!inner) return nullptr;
    return std::make_unique<TWithSelection>(std::move(inner));
  }
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget* parent, IPrintBrowser* source) override {
    // The real source behind the stand-in: the hidden browser takes its settings.
    auto* with = dynamic_cast<TWithSelection*>(source);
    return std::make_unique<TWithSelection>(real_.MakeOffscreen(parent, with ? with->Inner() : source));
  }

 private:
  TQLBrowserPrints real_;
};

struct TPrintRun {
  bool ready = false;
  std::string folder;
  QImage dialogShot, previewShot;
  std::vector<std::string> printers;
  std::string status, documentCount, marksCount;
  bool documentChecked = false;
  int previewPages = 0;
  std::string pageOfPages;
  std::string previewPdf, documentPdf, chapterPdf, marksPdf, searchPdf, selectionPdf, overviewPdf;
  std::string previewLabel, resultPagesCount;
  bool rangeHandedOver = false;
  int overviewEntries = 0;
  std::string contextPdf, resultsPdf;
  std::string menuSelectionPdf, menuSelectionWord;
  int marksLeft = -1;
};

TQLButton* Button(TFQLV1Main& main, const char* name) {
  return dynamic_cast<TQLButton*>(main.FindComponentByRef(std::string("NAME:") + name));
}

void Check(TPrintSelectGroup& group, tPRINT_JOBS job) {
  for (int i = 0; i < group.ChoiceCount(); ++i)
    if (group.FChoiceJobs[i] == job) group.FChoiceButtons[i]->setChecked(true);
}

void RunPrintSteps(TFQLV1Main& main, TQtPrinterSource& printers, TPrintRun& run) {
  // The print windows' controls are built once the window has painted.
  SettleUntil([&] { return !main.LayoutWaiting(); });
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* group = dynamic_cast<TPrintSelectGroup*>(main.FControls.Panes.FPrintSelectGroup.data());
  auto* window = dynamic_cast<TFPrintPreviewWindow*>(main.FPrintPreviewWindow.data());
  TBookSet* books = main.Tools()->FBookSet.get();
  if (!browser || !group || !window || !books || !Button(main, "b_print") || !Button(main, "b_preview")) return;
  SettleUntil([&] { return !browser->GetURL().empty() && browser->WaitForLayout(); });
  run.ready = true;
  auto pdf = [&](const std::string& name) {
    const std::string path = run.folder + name;
    // As the reader names the file in the print dialog.
    printers.Printer().setOutputFileName(plat::ToQString(path));
    return path;
  };
  auto print = [&](const std::string& command) { main.Actions().RunAction(browser, command); };

  // The tool bar's print button: the dialog, answered by its own print button.
  run.documentPdf = pdf("dokument.pdf");
  Button(main, "b_print")->DoClick();

  // A chapter of several pages.
  browser->Navigate("", "mainbook/tabellen.qlx");
  browser->WaitForLayout();
  run.chapterPdf = pdf("kapitel.pdf");
  group->UpdateCounts();
  print("func_print(PRT_SELECTGROUP)");

  // Two print marks, deleted after printing.
  books->AddPrintmark("mainbook/mainbook/suchen.qlx");
  books->AddPrintmark("mainbook/mainbook/tasten.qlx");
  group->UpdateCounts();
  for (int i = 0; i < group->ChoiceCount(); ++i)
    if (group->FChoiceJobs[i] == PRT_PRINTMARKS) run.marksCount = plat::FromQString(group->FCountLabels[i]->text());
  Check(*group, PRT_PRINTMARKS);
  if (auto* remove = qobject_cast<QAbstractButton*>(main.FControls.Panes.FPrintDeleteMarks.data()))
    remove->setChecked(true);
  run.marksPdf = pdf("druckmarken.pdf");
  print("func_print(PRT_SELECTGROUP)");
  run.marksLeft = books->Printmarks().Count();

  // The documents a query finds.
  group->UpdateCounts();
  Check(*group, PRT_SEARCHRESULT);
  run.searchPdf = pdf("suche.pdf");
  print("func_print(PRT_SEARCHRESULT(Fu\xDFnote ODER Randnotizen))");

  // The selection, through a stand-in of the browser's selection.
  {
    TSelectionStandIn standIn(books, main.Tools());
    TPrintCommands commands(main, &printers, &standIn);
    browser->Navigate("", "mainbook/suchen.qlx");
    browser->WaitForLayout();
    // The group checks the selection choice when the browser has text selected.
    TPrintSelectGroup standInGroup(nullptr, &commands);
    standInGroup.SetChoiceTexts("Markierter Text^Aktuelles Dokument", "PRT_SELECTION^PRT_DOKUMENT");
    standInGroup.BuildItems();
    if (standInGroup.GetSelectedJob() == PRT_SELECTION) {
      run.selectionPdf = pdf("auswahl.pdf");
      Check(*group, PRT_SELECTION);
      commands.RunPrintJob(nullptr, false, "", PRT_SELECTION);
    }
  }

  // The overview of a search's results, printed through its stylesheet page by page.
  if (auto* box = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"))) {
    auto* pane = dynamic_cast<ISearchResultsPane*>(main.FindComponentByRef("NAME:results"));
    box->setText("Seite");
    main.Actions().RunAction(box, "func_search(NAME:SEARCH_VOLLTEXT|TARGET:results|STYLESHEET:overview.qls)");
    main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "2");
    if (pane) pane->OpenMainView();
    SettleUntil([&] { return browser->FResultView && browser->WaitForLayout(); });
    run.overviewEntries = browser->FResultList ? browser->FResultList->Count() : 0;
    group->SetChoiceTexts("Dokument^Ergebnis", "PRT_DOKUMENT^PRT_SITEIDS");
    group->BuildItems();
    run.resultPagesCount = plat::FromQString(group->FCountLabels[1]->text());
    Check(*group, PRT_SITEIDS);
    run.overviewPdf = pdf("uebersicht.pdf");
    print("func_print(PRT_SELECTGROUP)");
    // The found documents of the same result, one pass each, into one file.
    group->SetChoiceTexts("Dokument^Gefunden", "PRT_DOKUMENT^PRT_SEARCHRESULT");
    group->BuildItems();
    Check(*group, PRT_SEARCHRESULT);
    run.resultsPdf = pdf("gefunden.pdf");
    print("func_print(PRT_SELECTGROUP)");
    main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "10");
  }

  // The tool bar's preview button shows the shown page; the window's print button prints it.
  browser->Navigate("", "mainbook/tabellen.qlx");
  browser->WaitForLayout();
  group->SetChoiceTexts("Aktuelles Dokument", "PRT_DOKUMENT");
  group->BuildItems();
  run.previewPdf = pdf("vorschau.pdf");
  Button(main, "b_preview")->DoClick();

  // The print entry of the page's context menu.
  if (browser->OnPositionPrint) {
    run.contextPdf = pdf("kontextmenue.pdf");
    browser->OnPositionPrint(browser, nullptr);
  }

  // The print entry of the selection menu, with the reader's own selection: the first word
  // of the page's first paragraph.
  if (browser->OnPrintSelection) {
    browser->Navigate("", "mainbook/suchen.qlx");
    browser->WaitForLayout();
    for (tQLXDomNode* node : browser->FDocument->Flatten())
      if (node->Kind == nkText && plat::Trim(node->Text).size() > 3) {
        browser->FSelStartNode = browser->FSelEndNode = node;
        browser->FSelStartWord = browser->FSelEndWord = 0;
        const std::string text = plat::Trim(node->Text);
        run.menuSelectionWord = text.substr(0, text.find(' '));
        break;
      }
    run.menuSelectionPdf = pdf("auswahl-menue.pdf");
    browser->OnPrintSelection(browser);
  }
}

TEST(ProgramPrint, DialogJobsAndPreviewPrintTheRightPagesToPdf) {
  if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdfinfo"))
    GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed";
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TProgramWiring wiring({});
  auto* printers = dynamic_cast<TQtPrinterSource*>(GetPrinterSource());
  ASSERT_NE(printers, nullptr);
  // Never a real printer: the tests see no printer system, the PDF file target alone.
  ASSERT_EQ(printers->PrinterNames(), QStringList{QString::fromLatin1(kPdfFileTarget)});
  TStartContext& context = wiring.Start();
  TPrintRun run;
  run.folder = quilltest::SubFolder("program-print");
  // QUILL_KEEP_PRINT names a folder (with a final "/") that keeps the PDF files to look at.
  if (const char* keep = std::getenv("QUILL_KEEP_PRINT")) run.folder = keep;
  TFQLV1Main* mainWindow = nullptr;
  context.RunModal = [&](QWidget* window) -> int {
    if (auto* dialog = dynamic_cast<TFPrintWindow*>(window)) {
      dialog->show();
      QApplication::processEvents();
      auto* group = dynamic_cast<TPrintSelectGroup*>(mainWindow->FControls.Panes.FPrintSelectGroup.data());
      TQLPrinterSelect* select = nullptr;
      for (QWidget* child : dialog->findChildren<QWidget*>())
        if (!select) select = dynamic_cast<TQLPrinterSelect*>(child);
      if (select) {
        for (int i = 0; i < select->FPrinters->count(); ++i)
          run.printers.push_back(plat::FromQString(select->FPrinters->itemText(i)));
        select->RefreshPrinters();
        run.status = plat::FromQString(select->FStatus->text());
      }
      if (group) {
        for (int i = 0; i < group->ChoiceCount(); ++i)
          if (group->FChoiceJobs[i] == PRT_DOKUMENT) run.documentChecked = group->FChoiceButtons[i]->isChecked();
      }
      run.dialogShot = dialog->grab().toImage();
      // The dialog's default button, as Return gives it.
      dialog->FormKeyUp(Qt::Key_Return);
      dialog->hide();
      return mrOk;
    }
    if (auto* preview = dynamic_cast<TFPrintPreviewWindow*>(window)) {
      preview->show();
      QApplication::processEvents();
      if (TQLPrintPreview* pane = preview->GetPrintPreview()) {
        run.previewPages = pane->Preview()->GetPageCount();
        run.pageOfPages = plat::FromQString(pane->PageOfPagesLabel()->text());
        if (auto* label = qobject_cast<QLabel*>(mainWindow->FindComponentByRef("NAME:previewpage")))
          run.previewLabel = plat::FromQString(label->text());
        auto* range = dynamic_cast<TQLPrintRange*>(mainWindow->FindComponentByRef("NAME:printrange"));
        run.rangeHandedOver = range && range->isVisible() && range->FTotalPages == run.previewPages &&
                              !mainWindow->FControls.Panes.FPrintRange;
      }
      run.previewShot = preview->grab().toImage();
      if (TQLButton* print = Button(*mainWindow, "b_previewprint")) print->DoClick();
      preview->hide();
      return mrCancel;
    }
    return mrCancel;
  };
  context.MainWindowMade = [&, made = context.MainWindowMade](TFQLV1Main& main) {
    if (made) made(main);
    mainWindow = &main;
  };
  context.FirstPainted = [&](TFQLV1Main& main) {
    RunPrintSteps(main, *printers, run);
    main.close();
  };
  EXPECT_EQ(RunQuillarium(context), 0);
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo lacks a print control";
  const QString dir = quilltest::ScreenshotDir();
  if (!run.dialogShot.isNull()) run.dialogShot.save(dir + "/program-print-dialog.png");
  if (!run.previewShot.isNull()) run.previewShot.save(dir + "/program-print-preview.png");

  // The dialog: the PDF file target, ready; the document choice checked.
  EXPECT_EQ(run.printers, std::vector<std::string>{kPdfFileTarget});
  EXPECT_EQ(run.status, "Bereit");
  EXPECT_TRUE(run.documentChecked);
  EXPECT_FALSE(run.dialogShot.isNull());

  // The shown document: the welcome page.
  EXPECT_EQ(PdfPages(run.documentPdf), 1);
  EXPECT_NE(PdfText(run.documentPdf).find("Willkommen"), std::string::npos);
  // The tables chapter: its pages, with its table's header row repeated.
  const std::string chapter = PdfText(run.chapterPdf);
  EXPECT_GE(PdfPages(run.chapterPdf), 1);
  EXPECT_NE(chapter.find("Tabellen und Bilder"), std::string::npos);
  EXPECT_EQ(chapter.find("Willkommen"), std::string::npos);
  // Print marks: the two marked documents, the marks gone after printing.
  EXPECT_EQ(run.marksCount, "2 Dokumente");
  const std::string marks = PdfText(run.marksPdf);
  EXPECT_NE(marks.find("Suchen"), std::string::npos);
  EXPECT_NE(marks.find("Tasten"), std::string::npos);
  EXPECT_EQ(marks.find("Tabellen und Bilder"), std::string::npos);
  EXPECT_EQ(run.marksLeft, 0);
  // Search results: the three documents the query finds.
  const std::string search = PdfText(run.searchPdf);
  EXPECT_GE(PdfPages(run.searchPdf), 3);
  EXPECT_NE(search.find("Lesen"), std::string::npos);
  EXPECT_NE(search.find("Tabellen und Bilder"), std::string::npos);
  EXPECT_EQ(search.find("Willkommen"), std::string::npos);
  // The selection: its one paragraph, nothing after it.
  ASSERT_FALSE(run.selectionPdf.empty()) << "the selection choice was not checked";
  EXPECT_EQ(PdfPages(run.selectionPdf), 1);
  const std::string selection = PdfText(run.selectionPdf);
  EXPECT_NE(selection.find("Suchen"), std::string::npos);
  EXPECT_EQ(selection.find("Volltextsuche"), std::string::npos) << selection;
  // The preview of the tables chapter, printed from its window.
  EXPECT_GE(run.previewPages, 1);
  EXPECT_EQ(run.pageOfPages, "   Seite 1 von " + std::to_string(run.previewPages) + "   ");
  EXPECT_EQ(PdfPages(run.previewPdf), run.previewPages);
  EXPECT_EQ(run.previewLabel, "Druckseite: ( 1 / " + std::to_string(run.previewPages) + " )");
  EXPECT_TRUE(run.rangeHandedOver) << "the wiring hands the print range to the pane and clears its field";
  // The selection menu's print: the selected word, nothing else of the page.
  ASSERT_FALSE(run.menuSelectionWord.empty()) << "the browser's selection menu has no print entry";
  EXPECT_EQ(PdfPages(run.menuSelectionPdf), 1);
  const std::string menuSelection = plat::Trim(PdfText(run.menuSelectionPdf));
  EXPECT_NE(menuSelection.find(run.menuSelectionWord), std::string::npos) << menuSelection;
  EXPECT_EQ(menuSelection.find(' '), std::string::npos) << menuSelection;
  // The context menu's print: the shown page.
  ASSERT_FALSE(run.contextPdf.empty()) << "the browser's context menu has no print entry";
  EXPECT_NE(PdfText(run.contextPdf).find("Tabellen und Bilder"), std::string::npos);
  // The overview: one result page of two entries after the other, all of them printed.
  ASSERT_GT(run.overviewEntries, 2);
  EXPECT_EQ(run.resultPagesCount, std::to_string((run.overviewEntries + 1) / 2) + " Ergebnisseiten");
  EXPECT_GE(PdfPages(run.overviewPdf), (run.overviewEntries + 1) / 2);
  // Every found document, each pass's one, in the one file.
  EXPECT_GE(PdfPages(run.resultsPdf), run.overviewEntries);
  const std::string found = PdfText(run.resultsPdf);
  EXPECT_NE(found.find("Suchen"), std::string::npos);
  EXPECT_EQ(found.find("Gesamt\xC3\xBC" "bersicht"), std::string::npos) << "documents, not the overview";
  EXPECT_NE(PdfText(run.previewPdf).find("Tabellen und Bilder"), std::string::npos);
}

}  // namespace
