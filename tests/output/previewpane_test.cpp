// The print preview pane with a browser stand-in: documents are trees of the test's own
// making, printed through the real print engine into the pane's preview.
#include "output/previewpane.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>
#include <functional>
#include <map>

#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "output/printbrowser.h"
#include "output/printdialog.h"
#include "output/printhost.h"
#include "output/printpreview.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/screenshots_qt.h"
#include "platform/text_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Element;

// What the stand-in browsers printed, in order.
struct TPrintLog {
  // The browsers write to this log through a reference, so entries from short-lived views and
  // hidden browsers outlast them, in the order of the calls.
  std::vector<std::string> navigated;
  // Noted on entry to Print, so a PDF link that prints nothing still leaves its size here.
  std::vector<int32_t> sizesAtPrint;
  int selectionsPrinted = 0;
  // Holds what the source answered to HasSelection, so it stays false when TakeSelection is called
  // on a source without a selection.
  bool selectionTaken = false;
  // Per print: whether it only counted, the run's page offset and count, and the texts
  // the document's page fields took.
  struct TPagePrint {
    // True when the print options carry a nonzero SimulateOnly.
    bool counting;
    int32_t offset, count;
    // Read from the tree after PrintDocument has returned, so these are the texts as the print
    // left them.
    std::vector<std::string> fields;
  };
  // Filled by Print alone: PrintSelection and a PDF link add no entry.
  std::vector<TPagePrint> pagePrints;
  // The arguments of the SetJobPages calls, including the closing one that sets both numbers back
  // to 0.
  std::vector<std::pair<int32_t, int32_t>> jobPages;
};

// A document of `paragraphs` paragraphs naming the link, in one centre pane.
std::unique_ptr<tQLXDomNode> MakeDocument(const std::string& link, int paragraphs) {
  // The nesting is fixed: the centre pane is Children[0] taken three times from the root, and the
  // chunk test below relies on it. With `paragraphs` 0 the document still has its one naming
  // paragraph.
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* pane = Element(Element(Element(root.get(), QLX_SCREEN), QLX_SCRMIDDLE), QLX_PANECENTER);
  Element(pane, QLX_P)->AddChild(nkText, 0, "Dokument " + link);
  for (int i = 0; i < paragraphs; ++i)
    Element(pane, QLX_P)->AddChild(nkText, 0,
                                   "Absatz " + std::to_string(i) + " von " + link + " mit etwas Text zum Umbrechen.");
  return root;
}

// A browser without a window: it keeps a link, a tree and a font size, and lays the tree out with
// a new TQLBrowserLayout per print. Loading is faked, but the pages come from PrintDocument, so
// page counts in the tests are real ones.
class TStandInBrowser : public IPrintBrowser {
 public:
  TStandInBrowser(TPrintLog& log, std::map<std::string, int>& sizes) : log_(log), paragraphs_(sizes) {
    // FontSize and SetFontSize reach through BaseText, so it has to be filled before either is
    // called. The size of 10 is the document size that the font tests reckon from.
    fake_.fonts.BaseText = TCanvasFont{};
    fake_.fonts.BaseText->Name = "Arial";
    fake_.fonts.BaseText->Size = 10;
  }
  std::string GetURL() const override { return url_; }
  bool HasSelection() const override { return selection; }
  tQLXDomNode* Document() const override { return document_.get(); }
  // An empty list is reported as null, so a source without results looks like a browser that shows
  // no result list.
  const TStringList* ResultList() const override { return results.Empty() ? nullptr : &results; }
  int32_t GetResultCount() const override { return results.Count(); }
  int32_t ResultStart() const override { return 0; }
  std::string ResultStylesheet() const override { return results.Empty() ? std::string() : "liste.xsl"; }
  std::string GetSearchTerms() const override { return {}; }
  int32_t FontSize() const override { return fake_.fonts.BaseText->Size; }
  void SetFontSize(int32_t size) override { fake_.fonts.BaseText->Size = size; }
  void SetCondition(const std::string& name) override { fake_.SetCondition(name); }
  void ClearCondition(const std::string& name) override { fake_.ClearCondition(name); }
  void SetRunEntryCommands(bool) override {}
  bool Navigate(const std::string& link) override {
    url_ = link;
    log_.navigated.push_back(link);
    // The lookup goes through count first because operator[] would insert a zero for an unknown
    // link. Links the test did not list get 3 paragraphs, short enough for one page.
    document_ = MakeDocument(link, paragraphs_.count(link) ? paragraphs_[link] : 3);
    return true;
  }
  bool ShowDom(std::unique_ptr<tQLXDomNode> root) override {
    // Takes over the tree but leaves url_ as it was, so the PDF test in Print still goes by the
    // last link.
    document_ = std::move(root);
    return true;
  }
  // Only notes the source's state. The selection that gets printed is made up in PrintSelection.
  void TakeSelection(IPrintBrowser& source) override { log_.selectionTaken = source.HasSelection(); }
  int32_t Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) override {
    log_.sizesAtPrint.push_back(FontSize());
    // Stands for a document the engine cannot lay out: -1 instead of a page count, before a layout
    // is made or a pagePrints entry written. JobKindsDecideWhatIsRendered relies on this to end a
    // render.
    if (url_.find(".pdf") != std::string::npos) return -1;
    TQLBrowserLayout layout(fake_);
    // The layout lives for one print only, so the job's numbers are kept in the browser and handed
    // to each new layout before it prints.
    layout.JobPageOffset = jobOffset_;
    layout.JobPageCount = jobCount_;
    const int32_t pages = PrintDocument(&layout, document_.get(), printer, preview, options, {});
    // Collected after the print, in document order, from the macro elements of the tree that was
    // just printed.
    std::vector<std::string> fields;
    for (const tQLXDomNode* node : document_->Flatten())
      if (node->Kind == nkElement && node->Code == QLX_MACRO) fields.push_back(node->Text);
    log_.pagePrints.push_back({options.SimulateOnly != 0, jobOffset_, jobCount_, fields});
    return pages;
  }
  void SetJobPages(int32_t offset, int32_t count) override {
    // The numbers hold for later prints of this browser until the next call; 0 and 0 is also the
    // state it starts in.
    jobOffset_ = offset;
    jobCount_ = count;
    log_.jobPages.emplace_back(offset, count);
  }
  int32_t PrintSelection(QPrinter* printer, TPrintPreview* preview) override {
    ++log_.selectionsPrinted;
    // The stand-in's selection: the document's first paragraph.
    auto part = MakeDocument("Auswahl", 0);
    TQLBrowserLayout layout(fake_);
    return PrintDocument(&layout, part.get(), printer, preview, {}, {});
  }
  int32_t PrintImage(tQLXDomNode*, QPrinter*, TPrintPreview*) override { return 0; }

  // Public so that a test can set up the source, and so that the host's Source can copy these
  // fields into a view.
  bool selection = false;
  TStringList results;
  std::string url_;
  std::unique_ptr<tQLXDomNode> document_;

 private:
  TPrintLog& log_;
  // Refers to the host's map, so a length that a test enters later is still seen by the next
  // Navigate.
  std::map<std::string, int>& paragraphs_;
  quilltest::FakeBrowser fake_;
  int32_t jobOffset_ = 0;
  int32_t jobCount_ = 0;
};

// Plays both roles the pane needs: the job host and, through Browsers returning itself, the maker
// of browsers. Views and hidden browsers share its log and its paragraph map, which is how a test
// sees what a browser did after the pane has let go of it.
class TStandInHost : public IPrintJobHost, public IPrintBrowsers {
 public:
  TStandInHost() { source.url_ = "mainbook/mainbook/quelle.qlx"; }
  // The interface wants a changeable TTools from a const method, hence the cast. Options a test
  // sets on `tools` are the ones the pane reads.
  TTools* Settings() const override { return const_cast<TTools*>(&tools); }
  TBookSet* Books() const override { return books; }
  QWidget* DefaultBrowser() const override { return sourceWidget; }
  std::unique_ptr<TStringList> QueryHitList(const std::string&) override { return nullptr; }
  // The overview of a chunk of results: what the test makes of it.
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode*, const std::string&) override {
    // Without a function set by the test there is no overview, and the caller gets null.
    return overview ? overview() : nullptr;
  }
  IPrintBrowsers& Browsers() override { return *this; }
  QPrinter* MainPrinter() const override { return printer; }
  void ShowPrintFailure(const std::string& text) override { failures.push_back(text); }
  // Returns a new view that the caller owns, or null for a widget other than sourceWidget.
  // Address, selection flag, results, font size and tree are copied, so a font size set on the
  // view does not change `source`.
  std::unique_ptr<IPrintBrowser> Source(QWidget* browser) override {
    if (!browser || browser != sourceWidget) return nullptr;
    // A view of the one source browser.
    auto view = std::make_unique<TStandInBrowser>(log, paragraphs);
    view->url_ = source.url_;
    view->selection = source.selection;
    view->results.Assign(source.results);
    view->SetFontSize(source.FontSize());
    // The source has no tree until a test gives it one; the view's document then stays null as
    // well.
    if (source.document_) {
      view->document_ = std::make_unique<tQLXDomNode>();
      view->document_->CopyFrom(source.document_.get());
    }
    return view;
  }
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget*, IPrintBrowser*) override {
    // Starts with no document and at size 10, whatever the source shows. A different size in
    // sizesAtPrint therefore came through SetFontSize.
    return std::make_unique<TStandInBrowser>(log, paragraphs);
  }

  TTools tools;
  TPrintLog log;
  // Link to number of paragraphs, set before the render to make a document long.
  std::map<std::string, int> paragraphs;
  TStandInBrowser source{log, paragraphs};
  QWidget* sourceWidget = nullptr;
  QPrinter* printer = nullptr;
  TBookSet* books = nullptr;
  std::function<std::unique_ptr<tQLXDomNode>()> overview;
  std::vector<std::string> failures;
};

class PreviewPane : public ::testing::Test {
 protected:
  void SetUp() override {
    // PDF output lets the tests run without a printer and leaves a file whose pages can be read
    // back.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(quilltest::SubFolder("print") + "pane.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The host's printer and source widget are set before the pane is made, because the pane
    // receives the host's address and may ask it from then on.
    host.printer = &printer;
    host.sourceWidget = &sourceWidget;
    window.resize(700, 600);
    pane = new TQLPrintPreview(&window, &host);
    pane->resize(700, 520);
    buttons = new TPrintPreviewButtons(&window, nullptr);
    range = new TQLPrintRange(&window, nullptr);
    pane->WireLayoutControls(buttons, nullptr, range);
    pane->SetPrinter(&printer);
    pane->SetSourceBrowser(&sourceWidget);
  }
  // Replaces the pane's document list. Each pair is a link and its section number, stored as the
  // entry's object.
  void List(std::initializer_list<std::pair<const char*, int>> entries) {
    TStringList list;
    for (const auto& [link, section] : entries) list.AddObject(link, section);
    pane->SetDocumentList(list);
  }

  QPrinter printer{QPrinter::HighResolution};
  TStandInHost host;
  QWidget sourceWidget;
  // Declared after the printer, the host and the source widget, so it is destroyed before them.
  // The pane and the controls are made with this window as parent and go with it, while what they
  // point to still exists.
  QWidget window;
  TQLPrintPreview* pane = nullptr;
  TPrintPreviewButtons* buttons = nullptr;
  TQLPrintRange* range = nullptr;
};

TEST_F(PreviewPane, SectionsRenderOneAtATimeAndTheSectionButtonsFollow) {
  // Sections 1, 1, 2, 2, 3: the last entry gives the count of 3, and neighbours with the same
  // number are rendered together.
  List({{"a.qlx", 1}, {"b.qlx", 1}, {"c.qlx", 2}, {"d.qlx", 2}, {"e.qlx", 3}});
  pane->SetPrintJob(PRT_SEARCHRESULT);
  pane->RenderPages(true);
  EXPECT_EQ(pane->RenderedDocuments(), (std::vector<std::string>{"a.qlx", "b.qlx"}));
  EXPECT_EQ(pane->SectionCount(), 3);
  EXPECT_EQ(pane->Preview()->GetPageCount(), 2) << "each document starts a page";
  // isHidden tells whether the button itself was hidden, so it works here although the window is
  // not shown. Being hidden and being disabled are separate: at the first section PPrev is there
  // but cannot be pressed.
  EXPECT_FALSE(buttons->NNext->isHidden());
  EXPECT_TRUE(buttons->NNext->ButtonEnabled());
  EXPECT_FALSE(buttons->PPrev->isHidden());
  EXPECT_FALSE(buttons->PPrev->ButtonEnabled());
  pane->NextSection();
  EXPECT_EQ(pane->RenderedDocuments(), (std::vector<std::string>{"c.qlx", "d.qlx"}));
  EXPECT_TRUE(buttons->PPrev->ButtonEnabled());
  pane->NextSection();
  EXPECT_EQ(pane->RenderedDocuments(), (std::vector<std::string>{"e.qlx"}));
  EXPECT_FALSE(buttons->NNext->ButtonEnabled());
  pane->NextSection();  // at the end: nothing new
  EXPECT_EQ(pane->CurrentSection(), 3);

  // A list whose last entry has section 1 (or 0) is one section.
  pane->ResetPreview();
  // The 2 on the first entry has no effect, since the last entry's 1 decides; the three documents
  // render as a single section.
  List({{"a.qlx", 2}, {"b.qlx", 0}, {"c.qlx", 1}});
  pane->RenderPages(true);
  EXPECT_EQ(pane->RenderedDocuments().size(), 3u);
  EXPECT_TRUE(buttons->PPrev->isHidden());
  EXPECT_TRUE(buttons->NNext->isHidden());
}

TEST_F(PreviewPane, PageButtonsAndTheRangeFollowTheCurrentPage) {
  // Long enough for at least four pages, so that the range 2 to 3 leaves out a page at both ends.
  host.paragraphs["lang.qlx"] = 300;
  List({{"lang.qlx", 0}});
  pane->SetPrintJob(PRT_DOKUMENT);
  pane->RenderPages(true);
  QApplication::processEvents();  // the posted click on "all pages"
  const int pages = pane->Preview()->GetPageCount();
  ASSERT_GE(pages, 4);
  EXPECT_TRUE(pane->Preview()->isVisible() || !window.isVisible());
  EXPECT_FALSE(buttons->First->ButtonEnabled());
  EXPECT_FALSE(buttons->Prev->ButtonEnabled());
  EXPECT_TRUE(buttons->Next->ButtonEnabled());
  EXPECT_EQ(range->FTotalPages, pages);
  EXPECT_EQ(range->FFromPage, 1);
  EXPECT_EQ(range->FToPage, pages);
  EXPECT_EQ(plat::FromQString(pane->PageOfPagesLabel()->text()),
            "   Seite 1 von " + std::to_string(pages) + "   ");
  pane->LastPage();
  EXPECT_EQ(pane->Preview()->CurrentPage(), pages);
  EXPECT_FALSE(buttons->Next->ButtonEnabled());
  EXPECT_FALSE(buttons->Last->ButtonEnabled());
  EXPECT_TRUE(buttons->First->ButtonEnabled());
  pane->PrevPage();
  EXPECT_EQ(pane->Preview()->CurrentPage(), pages - 1);
  EXPECT_TRUE(buttons->Next->ButtonEnabled());

  // The pages choice clamps; the current-page choice takes the page shown.
  range->rRange->setChecked(true);
  // setChecked does not emit a click, so the handler is called by hand; the same goes for rCurrent
  // below.
  range->RadioClick(range->rRange);
  range->efrom->setText("0");
  range->eto->setText("999");
  EXPECT_EQ(range->FFromPage, 1);
  EXPECT_EQ(range->FToPage, pages);
  range->eto->setText("abc");
  EXPECT_EQ(range->FToPage, 0) << "a non-number reads as 0";
  range->eto->setText("3");
  range->efrom->setText("2");
  // Pages 2 to 3 only reach the printer.
  pane->PrintPages();
  // The file is only looked into where the poppler tools are installed; elsewhere the test ends
  // this part after printing.
  if (quilltest::HaveProgram("pdfinfo") && quilltest::HaveProgram("pdftotext")) {
    const std::string pdf = plat::FromQString(printer.outputFileName());
    // The line break belongs to the search text: without it a count such as 20 would match too.
    EXPECT_NE(quilltest::RunCommand("pdfinfo '" + pdf + "'").find("Pages:           2\n"), std::string::npos);
    const std::string text = quilltest::RunCommand("pdftotext -f 1 -l 1 '" + pdf + "' -");
    // "Dokument lang.qlx" stands only in the document's first paragraph; the others read "Absatz
    // ... von lang.qlx". Its absence from the file's first page shows that the print began after
    // page 1.
    EXPECT_EQ(text.find("Dokument lang.qlx"), std::string::npos) << "page 1 of the document is not printed";
  }
  pane->FirstPage();
  pane->NextPage();
  pane->NextPage();
  range->rCurrent->setChecked(true);
  range->RadioClick(range->rCurrent);
  EXPECT_EQ(range->FFromPage, 3);
  EXPECT_EQ(range->FToPage, 3);
}

// A PDF file that cannot be opened (its folder is gone) is no silent print: the reader is
// told of the file; a print that writes its file tells nothing.
TEST_F(PreviewPane, APdfFileThatCannotBeWrittenIsTold) {
  List({{"kurz.qlx", 0}});
  pane->SetPrintJob(PRT_DOKUMENT);
  pane->RenderPages(true);
  ASSERT_GE(pane->Preview()->GetPageCount(), 1);
  // The first print goes to the folder made in SetUp and shows that a successful print adds no
  // failure; otherwise the count of 1 below would prove little.
  pane->PrintPages();
  EXPECT_TRUE(host.failures.empty());
  // The folder "fehlt" is not created, so the file cannot be opened. The same path must come back
  // in the message.
  const std::string missing = quilltest::SubFolder("print") + "fehlt/Quillarium.pdf";
  printer.setOutputFileName(QString::fromStdString(missing));
  pane->PrintPages();
  ASSERT_EQ(host.failures.size(), 1u);
  EXPECT_NE(host.failures[0].find("Die PDF-Datei " + missing + " konnte nicht geschrieben werden"), std::string::npos)
      << host.failures[0];
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PreviewPane, FontSizeCommandsAndChoicesReachThePrintedDocument) {
  List({{"a.qlx", 0}});
  pane->SetPrintJob(PRT_DOKUMENT);
  pane->RenderPages(true);
  ASSERT_EQ(pane->DocumentFontSize(), 10);
  struct TCase {
    const char* text;
    int32_t size;
  };
  // Each from the size the case before left.
  const TCase cases[] = {{"+2", 12}, {"+", 13}, {"-3", 7}, {"-", 6}, {"14", 14}, {"abc", 14}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each case so that the count of 1 covers this change alone; "abc" renders again
    // too, although the size stays.
    host.log.sizesAtPrint.clear();
    pane->ChangeFontSize(c.text);
    EXPECT_EQ(pane->PrintFontSize(), c.size);
    ASSERT_EQ(host.log.sizesAtPrint.size(), 1u) << "every change renders again";
    EXPECT_EQ(host.log.sizesAtPrint[0], c.size);
  }
  // The font box: the middle item is the document's size, one point a step.
  pane->FontCombo()->setCurrentIndex(4);
  emit pane->FontCombo()->activated(4);
  EXPECT_EQ(pane->PrintFontSize(), 12);
  // PRINTFONTSIZE overrides at every render.
  host.tools.FOptions.SetValue(Opt::PRINTFONTSIZE, "11");
  // The same item would give 12 again; the option's 11 wins.
  emit pane->FontCombo()->activated(4);
  EXPECT_EQ(pane->PrintFontSize(), 11);
  host.tools.FOptions.SetValue(Opt::DONTPRINTPREVIEWZOOM, "1");
  pane->RenderPages(true);
  EXPECT_TRUE(pane->FontCombo()->isHidden());
}

TEST_F(PreviewPane, ZoomTextsAreRememberedAndAppliedAfterEachRender) {
  List({{"a.qlx", 0}});
  pane->RenderPages(true);
  EXPECT_EQ(pane->Preview()->ZoomState(), TZoomState::zsZoomToFit) << "the box starts on Einpassen";
  pane->ApplyZoom("75%");
  EXPECT_EQ(pane->Preview()->Zoom(), 75);
  pane->ApplyZoom("WIDTH");
  EXPECT_EQ(pane->Preview()->ZoomState(), TZoomState::zsZoomToWidth);
  // The percent sign may be left out, as "75%" and "150" show, and the words are taken in capitals
  // or small letters. The render that follows must bring the 150 back.
  pane->ApplyZoom("150");
  pane->RenderPages(true);
  EXPECT_EQ(pane->Preview()->Zoom(), 150);
  EXPECT_EQ(pane->Preview()->ZoomState(), TZoomState::zsZoomOther);
  pane->ApplyZoom("0");  // changes nothing, but is what comes back after a render
  EXPECT_EQ(pane->Preview()->Zoom(), 150);
  pane->ApplyZoom("fit");
  EXPECT_EQ(pane->Preview()->ZoomState(), TZoomState::zsZoomToFit);
}

TEST_F(PreviewPane, JobKindsDecideWhatIsRendered) {
  // The selection: a copy of the source's document, its selection taken over and printed.
  host.source.selection = true;
  host.source.document_ = MakeDocument("quelle", 2);
  List({{"mainbook/mainbook/quelle.qlx", 0}});
  pane->SetPrintJob(PRT_SELECTION);
  pane->RenderPages(true);
  EXPECT_EQ(host.log.selectionsPrinted, 1);
  EXPECT_TRUE(host.log.selectionTaken);
  // Nothing was navigated, so the selection job worked from the source's tree and did not load the
  // page again.
  EXPECT_TRUE(host.log.navigated.empty());

  // Search and basket lists render nothing; the preview stays hidden.
  pane->SetPrintJob(PRT_SEARCH);
  pane->RenderPages(true);
  EXPECT_EQ(pane->Preview()->GetPageCount(), 0);
  EXPECT_TRUE(pane->Preview()->isHidden());

  // A simulated job leaves the preview's document open and the preview hidden.
  pane->SetPrintJob(PRT_SIMULATE);
  pane->RenderPages(true);
  EXPECT_TRUE(pane->Preview()->GetPrinting());
  EXPECT_TRUE(pane->Preview()->isHidden());
  // Clears the document that the simulated job left open before the next job starts.
  pane->ResetPreview();

  // A PDF document ends the render at once.
  pane->SetPrintJob(PRT_BOOK);
  List({{"a.qlx", 0}, {"b.pdf", 0}, {"c.qlx", 0}});
  pane->RenderPages(true);
  EXPECT_EQ(pane->RenderedDocuments(), (std::vector<std::string>{"a.qlx", "b.pdf"}));
}

// A result list printed in chunks: the counting pass runs without the run's numbers, the
// printing pass gives the page fields the page counted on from the chunks before and at
// least the counted total; both go back to 0 when the run ends.
TEST_F(PreviewPane, PageFieldsOfAResultListCountOnAcrossItsChunks) {
  TBookSet books;
  host.books = &books;
  // Two results to a chunk: the five entries below make chunks of 2, 2 and 1, hence three counting
  // and three printing passes.
  host.tools.FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, "2");
  host.tools.FOptions.SetValue(Opt::MAINVIEWBYRANKING, "1");
  for (const char* entry : {"mainbook:x1", "mainbook:x2", "mainbook:x3", "mainbook:x4", "mainbook:x5"})
    host.source.results.Add(entry);
  // Each chunk's overview: a page number and a page total, then enough text for two pages.
  host.overview = [] {
    auto root = MakeDocument("Treffer", 60);
    // The centre pane of the new tree, not the fixture's member of the same name. The two page
    // fields are added to it after the 60 paragraphs.
    tQLXDomNode* pane = root->Children[0]->Children[0]->Children[0].get();
    SetAttr(Element(pane, QLX_MACRO)->Attrs, QLXA_FUNCTION, "page");
    SetAttr(Element(pane, QLX_MACRO)->Attrs, QLXA_FUNCTION, "numpages");
    return root;
  };
  List({{"mainbook/mainbook/quelle.qlx", 0}});
  pane->SetPrintJob(PRT_SITEIDS);
  pane->RenderPages(true);

  const auto& prints = host.log.pagePrints;
  ASSERT_EQ(prints.size(), 6u);  // three chunks counted, then printed
  int32_t counted = 0;
  std::vector<int32_t> chunkPages;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(prints[i].counting);
    EXPECT_EQ(prints[i].offset, 0);
    EXPECT_EQ(prints[i].count, 0);
  }
  for (size_t i = 3; i < 6; ++i) EXPECT_FALSE(prints[i].counting);
  // Offsets: 1, then 1 plus the pages of the chunks printed before.
  EXPECT_EQ(prints[3].offset, 1);
  // At least three calls for the printed chunks and one that clears the numbers.
  ASSERT_GE(host.log.jobPages.size(), 4u);
  for (size_t i = 3; i < 6; ++i) {
    EXPECT_GT(prints[i].count, 0);
    // `counted` still holds the count of the chunk before, so this compares neighbours; the first
    // printed chunk has none.
    if (i > 3) EXPECT_EQ(prints[i].count, counted);  // the counted total of the whole run
    counted = prints[i].count;
    // The step between two offsets is the page count of the earlier chunk: offsets 1, 3, 5 would
    // mean two pages each. The last chunk has no following offset and is not measured.
    if (i > 3) chunkPages.push_back(prints[i].offset - prints[i - 1].offset);
  }
  for (int32_t pages : chunkPages) EXPECT_GT(pages, 0);
  EXPECT_EQ(host.log.jobPages.back(), (std::pair<int32_t, int32_t>{0, 0}));
}

TEST(PrintPreviewButtons, HiddenSectionButtonsTakeNoRoom) {
  TPrintPreviewButtons bar(nullptr, nullptr);
  for (TQLButton* b : {bar.First, bar.Prev, bar.PPrev, bar.NNext, bar.Next, bar.Last}) b->resize(20, 20);
  bar.ArrangeButtons();
  EXPECT_EQ(bar.width(), 6 * 20 + 2);
  // Four buttons of 20 stand before Next, which makes 80; with the two section buttons hidden only
  // First and Prev remain, which makes 40.
  EXPECT_EQ(bar.Next->x(), 80);
  bar.PPrev->hide();
  bar.NNext->hide();
  bar.ArrangeButtons();
  EXPECT_EQ(bar.width(), 4 * 20 + 2);
  EXPECT_EQ(bar.Next->x(), 40);
  int clicks = 0;
  bar.OnNNext = [&](QObject*) { ++clicks; };
  // Calls the handler directly, so the callback runs although NNext is hidden at this point.
  bar.ButtonClick(bar.NNext);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
