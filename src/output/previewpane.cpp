/*
 * Shows print jobs as pages and sends them to the printer. RenderPages is the centre: it picks the
 * documents of the current section, lays them out through an offscreen browser into FPreview and
 * refreshes the page controls; PrintPages then prints what FPreview holds. Changes of font size or
 * section render again, while zoom and paging alter just the view. Font sizes and zoom text
 * outlast a new FPreview, whereas the section numbers start over with it. The dialog finds the
 * pane among its children, renders when shown and resets when hidden.
 */
#include "output/previewpane.h"

#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <cstdlib>
#include <functional>

#include "core/busystrip.h"
#include "core/gui/qtprinter.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "library/bookset/bookset.h"
#include "output/printbrowser.h"
#include "output/printdialog.h"
#include "output/printhost.h"
#include "output/printpreview.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/silentbooks.h"
#include "ui/flowlayout.h"
#include "ui/imagebutton.h"
#include "layout/showevents.h"

namespace {

// Both the host and its settings may be missing; the texts are then requested with a null
// language.
const TQLLanguage* LanguageOf(IPrintJobHost* host) {
  TTools* tools = host ? host->Settings() : nullptr;
  return tools ? tools->FLanguage.get() : nullptr;
}

std::string OptionOf(IPrintJobHost* host, const char* name) { return PrintOption(host ? host->Settings() : nullptr, name); }

// The order is that of the first eight zoom entries in the toolbar, because ZoomChosen uses the
// combo index directly as an index here.
constexpr int kZoomPercents[] = {500, 200, 150, 100, 75, 50, 25, 10};

}  // namespace

// --- TPrintPreviewButtons --------------------------------------------------------------------

TPrintPreviewButtons::TPrintPreviewButtons(QWidget* owner, const TQLLanguage* language)
    : TPagingButtons(owner, language) {
  // Starts at height 1, since SetImage lets the bar grow to its highest bitmap.
  resize(width(), 1);
  First = MakeButton("PrintPreview_First", "Erste Seite");
  Prev = MakeButton("PrintPreview_Prev", "Vorherige Seite");
  PPrev = MakeButton("PrintPreview_PPrev", "Vorheriger Abschnitt");
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // gap the "c" would become part of the character code.
  NNext = MakeButton("PrintPreview_NNext",
                     "N\xE4"
                     "chster Abschnitt");
  Next = MakeButton("PrintPreview_Next",
                    "N\xE4"
                    "chste Seite");
  Last = MakeButton("PrintPreview_Last", "Letzte Seite");
  ArrangeButtons();
}

// The bar grows but does not shrink: with a border of 2, a first image 24 high makes it 28, and a
// later one of 20 leaves that. The image count goes back to 3 here, so a different SetImageCount
// has to come after the images.
void TPrintPreviewButtons::SetImage(TQLButton* button, const TQLBitmap* bitmap, bool first) {
  if (!button) return;
  button->SetImage(bitmap);
  button->SetImageCount(3);
  if (bitmap) {
    const int height = bitmap->Height() + (first ? 2 * BorderWidth() : 0);
    if (this->height() < height) resize(width(), height);
  }
  ArrangeButtons();
}

void TPrintPreviewButtons::SetFirstImage(const TQLBitmap* bitmap) { SetImage(First, bitmap, true); }
void TPrintPreviewButtons::SetPrevImage(const TQLBitmap* bitmap) { SetImage(Prev, bitmap, false); }
void TPrintPreviewButtons::SetPPrevImage(const TQLBitmap* bitmap) { SetImage(PPrev, bitmap, false); }
void TPrintPreviewButtons::SetNNextImage(const TQLBitmap* bitmap) { SetImage(NNext, bitmap, false); }
void TPrintPreviewButtons::SetNextImage(const TQLBitmap* bitmap) { SetImage(Next, bitmap, false); }
void TPrintPreviewButtons::SetLastImage(const TQLBitmap* bitmap) { SetImage(Last, bitmap, false); }

// The index follows the buttons from left to right, 0 for First to 5 for Last; other values are
// ignored.
void TPrintPreviewButtons::SetButtonImage(int index, const TQLBitmap* bitmap) {
  switch (index) {
    case 0: SetFirstImage(bitmap); break;
    case 1: SetPrevImage(bitmap); break;
    case 2: SetPPrevImage(bitmap); break;
    case 3: SetNNextImage(bitmap); break;
    case 4: SetNextImage(bitmap); break;
    case 5: SetLastImage(bitmap); break;
    default: break;
  }
}

void TPrintPreviewButtons::SetImageCount(int count) {
  for (TQLButton* button : {First, Prev, PPrev, NNext, Next, Last})
    if (button) button->SetImageCount(count);
  ArrangeButtons();
}

void TPrintPreviewButtons::ArrangeButtons() {
  // Hidden section buttons are passed as null. isHidden() is asked instead of isVisible(), which
  // would also be false while the bar's window is not shown yet.
  PlaceButtons({First, Prev, PPrev && !PPrev->isHidden() ? PPrev : nullptr,
                NNext && !NNext->isHidden() ? NNext : nullptr, Next, Last});
}

void TPrintPreviewButtons::ButtonClick(TQLButton* button) {
  // A null button would equal any member that is not set and fire its event.
  if (!button) return;
  if (button == First) Fire(OnFirst, this);
  if (button == Prev) Fire(OnPrev, this);
  if (button == PPrev) Fire(OnPPrev, this);
  if (button == NNext) Fire(OnNNext, this);
  if (button == Next) Fire(OnNext, this);
  if (button == Last) Fire(OnLast, this);
}

// --- TQLPrintPreview -----------------------------------------------------------------------

TQLPrintPreview::TQLPrintPreview(QWidget* parent, IPrintJobHost* host) : TQLPanel(parent, false), host_(host) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  const TQLLanguage* language = LanguageOf(host_);
  auto text = [&](const char* key, const char* def) { return plat::ToQString(GetText(language, key, def)); };
  FToolBar = new QWidget(this);
  FToolBar->setAutoFillBackground(true);
  FToolBar->setBackgroundRole(QPalette::Button);
  // The bar wraps: what does not fit beside the others goes on a row of its own.
  auto* row = new TFlowLayout(FToolBar);
  row->setContentsMargins(4, 2, 4, 2);
  QFont big = font();
  big.setPointSize(12);
  FPageOfPages = new QLabel(FToolBar);
  FPageOfPages->setTextFormat(Qt::PlainText);
  FPageOfPages->setFont(big);
  FFontCombo = new QComboBox(FToolBar);
  FFontCombo->addItems({text("PrintPreview_Fontsmallest", "kleinste"), text("PrintPreview_Fontsmaller", "klein"),
                        text("PrintPreview_Fontnormal", "normal"),
                        text("PrintPreview_Fontlarger",
                             "gr\xF6\xDF"
                             "er"),
                        text("PrintPreview_Fontlargest",
                             "gr\xF6\xDF"
                             "te")});
  // Entry 2 is the middle one of five; FontChosen treats it as the document's own size.
  FFontCombo->setCurrentIndex(2);
  FFontCaption = new QLabel(QStringLiteral("   ") +
                                text("PrintPreview_FontSize",
                                     "Schriftgr\xF6\xDF"
                                     "e") +
                                QStringLiteral("   "),
                            FToolBar);
  FFontCaption->setFont(big);
  FZoomCombo = new QComboBox(FToolBar);
  for (int percent : kZoomPercents) FZoomCombo->addItem(QString::number(percent) + "%");
  FZoomCombo->addItems({text("PrintPreview_ZoomToWidth", "Seitenbreite"),
                        text("PrintPreview_ZoomToHeight",
                             "Seitenh\xF6"
                             "he"),
                        text("PrintPreview_ZoomToFit", "Einpassen")});
  // Entry 10 is the last: eight percentages are followed by page width at 8, page height at 9 and
  // fit at 10.
  FZoomCombo->setCurrentIndex(10);
  FZoomCaption =
      new QLabel(QStringLiteral("   ") + text("PrintPreview_Zoom", "Ansicht") + QStringLiteral("   "), FToolBar);
  FZoomCaption->setFont(big);
  // Each control joins the bar in front of those before it.
  row->addWidget(FZoomCaption);
  row->addWidget(FZoomCombo);
  row->addWidget(FFontCaption);
  row->addWidget(FFontCombo);
  row->addWidget(FPageOfPages);
  // activated() reports choices made by the user, not changes made by code, so setting an index
  // does not start a rendering.
  QObject::connect(FZoomCombo, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int index) { GuardedHandler("ZoomChange", [&] { ZoomChosen(index); }); });
  QObject::connect(FFontCombo, QOverload<int>::of(&QComboBox::activated), this,
                   [this](int index) { GuardedHandler("FontChange", [&] { FontChosen(index); }); });
  // Needs the font combo and its caption, so it comes after the toolbar is filled.
  ShowFontControls();
  MakePreview(true);
  setFocusPolicy(Qt::StrongFocus);
}

TQLPrintPreview::~TQLPrintPreview() = default;

// Replaces the page view by a new, empty one. The pages rendered so far are lost, and pointers to
// the old view become invalid. The sections start over, so RenderPages has to run again before
// anything can be shown or printed.
void TQLPrintPreview::MakePreview(bool pageScrollBar) {
  delete FPreview;
  FPreview = new TPrintPreview(this, FPrinter);
  FPreview->SetUsePrinterRes(false);
  FPreview->SetShowPageScrollBar(pageScrollBar);
  // Paging done inside the view reports back through this callback, which keeps the toolbar text
  // and the print range in step.
  FPreview->OnChange = [this] { PreviewChanged(); };
  FPreview->setFocusPolicy(Qt::StrongFocus);
  FPreview->show();
  FCurrentSection = 1;
  FSectionCount = 0;
  ArrangeChildren();
}

// The toolbar takes the full width, and as its controls wrap, its height depends on that width.
// The page view gets the rest, at least 0, so a very low pane does not lead to a negative height.
void TQLPrintPreview::ArrangeChildren() {
  int top = 0;
  if (FToolBar && !FToolBar->isHidden()) {
    const int h = FToolBar->layout() ? FToolBar->layout()->heightForWidth(width()) : FToolBar->sizeHint().height();
    FToolBar->setGeometry(0, 0, width(), h);
    top = h;
  }
  if (FPreview) FPreview->setGeometry(0, top, width(), std::max(0, height() - top));
}

void TQLPrintPreview::resizeEvent(QResizeEvent* event) {
  TQLPanel::resizeEvent(event);
  ArrangeChildren();
}

// The value "1" hides the font size choice with its caption; the zoom controls stay.
void TQLPrintPreview::ShowFontControls() {
  const bool hidden = OptionOf(host_, Opt::DONTPRINTPREVIEWZOOM) == "1";
  FFontCombo->setHidden(hidden);
  FFontCaption->setHidden(hidden);
}

// Connects the bar's events to this pane. The handlers hold a plain pointer to the pane, which
// must therefore live as long as the bar can be clicked.
void TQLPrintPreview::SetButtons(TPrintPreviewButtons* bar) {
  FButtons = bar;
  if (!bar) return;
  bar->OnFirst = [this](QObject*) { FirstPage(); };
  bar->OnPrev = [this](QObject*) { PrevPage(); };
  bar->OnPPrev = [this](QObject*) { PrevSection(); };
  bar->OnNNext = [this](QObject*) { NextSection(); };
  bar->OnNext = [this](QObject*) { NextPage(); };
  bar->OnLast = [this](QObject*) { LastPage(); };
  UpdatePageControls();
}

// A set of browsers given to the pane comes before the host's; null when there is neither.
IPrintBrowsers* TQLPrintPreview::Browsers() const {
  if (browsers_) return browsers_;
  return host_ ? &host_->Browsers() : nullptr;
}

// A widget of another class becomes null in the casts, which leaves that control unconnected.
void TQLPrintPreview::WireLayoutControls(QWidget* buttons, QWidget* pageLabel, QWidget* printRange) {
  SetButtons(dynamic_cast<TPrintPreviewButtons*>(buttons));
  SetPageLabel(qobject_cast<QLabel*>(pageLabel));
  SetPrintRange(dynamic_cast<TQLPrintRange*>(printRange));
}

// The number stored with each document is its section, which RenderPages uses to choose the
// documents.
void TQLPrintPreview::SetDocumentList(const TStringList& list) {
  FDocumentList.Clear();
  for (int i = 0; i < list.Count(); ++i) FDocumentList.AddObject(list[i], list.Objects(i));
}

// The pane owns its node. While one is set, RenderPages prints the image in place of the
// documents, unless a selection is printed; null removes it again.
void TQLPrintPreview::SetImageNode(const tQLXDomNode* node) {
  FImageNode.reset();
  if (!node) return;
  FImageNode = std::make_unique<tQLXDomNode>();
  FImageNode->CopyFrom(node);
}

void TQLPrintPreview::SetPrinter(QPrinter* printer) {
  // The same printer changes nothing, so the pages rendered so far stay. A different one needs a
  // new view, because the view receives its printer when it is made.
  if (printer == FPrinter) return;
  FPrinter = printer;
  MakePreview(FPreview ? FPreview->ShowPageScrollBar() : true);
}

void TQLPrintPreview::SetToolsVisible(bool on) {
  FToolBar->setVisible(on);
  if (FPreview) FPreview->SetShowPageScrollBar(on);
  ArrangeChildren();
}

// Used when the window closes: drops the pages but keeps the scroll bar setting. The print range
// is hidden until the next RenderPages shows it.
void TQLPrintPreview::ResetPreview() {
  MakePreview(FPreview ? FPreview->ShowPageScrollBar() : true);
  if (FPrintRange) {
    FPrintRange->SelectAll();
    FPrintRange->hide();
  }
}

// Sets the print font size for this one run and puts the former size back, or 10 if that was not
// positive. The callers read the result as a number of pages, with a negative value as failure.
int32_t TQLPrintPreview::PrintAtSize(IPrintBrowser& browser, const TPrintOptions& options) {
  const int32_t before = browser.FontSize();
  if (FPrintFontSize > 0) browser.SetFontSize(FPrintFontSize);
  const int32_t result = browser.Print(FPrinter, FPreview, options);
  browser.SetFontSize(before > 0 ? before : 10);
  return result;
}

// Builds the preview for the current job. The job type, the image node and the options choose one
// of five ways to fill the view: selection, image, result list, merged documents or one document
// after another. When a job is cancelled the method leaves early and does not refresh the page
// controls.
void TQLPrintPreview::RenderPages(bool previewOnly) {
  const TQLLanguage* language = LanguageOf(host_);
  BeginBusy(GetText(language, "Busy", "Bitte warten..."), true);
  // Ends the busy display exactly once on every way out: the destructor serves the early returns,
  // and End() allows an earlier finish without a second EndBusy.
  struct TBusyEnd {
    bool open = true;
    void End() {
      if (open) EndBusy();
      open = false;
    }
    ~TBusyEnd() { End(); }
  } busy;
  FRendered.clear();
  if (FPreview) {
    ShowFontControls();
    IPrintBrowsers* browsers = Browsers();
    std::unique_ptr<IPrintBrowser> source = browsers ? browsers->Source(FSourceBrowser) : nullptr;
    const std::string fontOption = OptionOf(host_, Opt::PRINTFONTSIZE);
    // The size is taken from the source while FDocFontSize is 0, so a later run keeps a chosen
    // size; a set option is applied again on each run. A source size of -12 gives 12 for both; the
    // option "14" makes the print size 14, and an unreadable option falls back to 12.
    if (source && (FDocFontSize == 0 || !fontOption.empty()) && source->FontSize() != 0) {
      FDocFontSize = FPrintFontSize = std::abs(source->FontSize());
      if (!fontOption.empty()) {
        int32_t size = 0;
        FPrintFontSize = TryStrToInt(plat::Trim(fontOption), size) ? size : FDocFontSize;
      }
    }
    std::vector<std::string> docs;
    if (FDocumentList.Count() > 0) {
      // The last document's number serves as the number of sections, so the list must be in
      // section order. With the numbers 1, 1, 2, 3 there are three sections, and for section 2
      // only the third document is rendered. Below 2 all documents go in together.
      const int32_t lastSection = static_cast<int32_t>(FDocumentList.Objects(FDocumentList.Count() - 1));
      if (lastSection < 2) {
        for (int i = 0; i < FDocumentList.Count(); ++i) docs.push_back(FDocumentList[i]);
      } else {
        FSectionCount = lastSection;
        for (int i = 0; i < FDocumentList.Count(); ++i)
          if (FDocumentList.Objects(i) == FCurrentSection) docs.push_back(FDocumentList[i]);
      }
    }
    // Without documents the view is left as it is and just the controls are refreshed.
    if (!docs.empty()) {
      if (FPrinter)
        FPreview->SetOrientation(FPrinter->pageLayout().orientation() == QPageLayout::Landscape
                                     ? TPrinterOrientation::poLandscape
                                     : TPrinterOrientation::poPortrait);
      FPreview->SetCurrentPage(1);
      FPreview->Clear();
      // The view stays hidden while pages are added and is shown again once the document is
      // complete.
      FPreview->hide();
      if (FPrintJob != PRT_SEARCH && FPrintJob != PRT_BASKET && browsers) {
        std::unique_ptr<IPrintBrowser> offscreen = browsers->MakeOffscreen(this, source.get());
        // Commands attached to entering a document are not wanted when it is merely laid out for
        // printing.
        offscreen->SetRunEntryCommands(false);
        offscreen->SetCondition("Print");
        bool cancelled = false;
        if (FPrintJob == PRT_SELECTION && source && source->Document()) {
          // ShowDom takes ownership of its document, so it gets a copy and the source browser
          // keeps its own.
          auto copy = std::make_unique<tQLXDomNode>();
          copy->CopyFrom(source->Document());
          offscreen->ShowDom(std::move(copy));
          // Must follow ShowDom, since the selection is carried over to the document shown there.
          offscreen->TakeSelection(*source);
          const int32_t before = offscreen->FontSize();
          if (FPrintFontSize > 0) offscreen->SetFontSize(FPrintFontSize);
          offscreen->PrintSelection(FPrinter, FPreview);
          offscreen->SetFontSize(before > 0 ? before : 10);
          FRendered.push_back(source->GetURL());
        } else if (FImageNode) {
          offscreen->PrintImage(FImageNode.get(), FPrinter, FPreview);
        } else if (source && source->ResultList() && !source->ResultStylesheet().empty() &&
                   FPrintJob != PRT_SEARCHRESULT) {
          PrintResultPages(*offscreen, *source, previewOnly, cancelled);
        } else if (OptionOf(host_, Opt::PRINTENDLESSPAPER) == "1" && docs.size() > 1) {
          PrintMergedDocuments(*offscreen, source.get(), docs, cancelled);
        } else {
          TPrintOptions options;
          // A simulated job goes through the same layout; it is the result that counts, so the
          // view is neither finished nor shown below.
          options.SimulateOnly = FPrintJob == PRT_SIMULATE ? 1 : 0;
          for (const std::string& doc : docs) {
            int32_t result = 0;
            {
              TWaitCursor cursor;
              offscreen->Navigate(doc);
              result = PrintAtSize(*offscreen, options);
            }
            FRendered.push_back(doc);
            // The pages so far are closed with EndDoc before leaving, so the view is not left in
            // the middle of a document.
            if (result < 0 || BusyCancelled()) {
              FPreview->EndDoc();
              return;
            }
          }
        }
        if (cancelled) {
          FPreview->EndDoc();
          return;
        }
        if (FPrintJob != PRT_SIMULATE) {
          FPreview->EndDoc();
          FPreview->show();
        }
      }
      // A zoom set through ApplyZoom is repeated after each rendering; otherwise the toolbar's
      // current choice applies.
      if (!FZoomText.empty())
        ApplyZoom(FZoomText);
      else
        ZoomChosen(FZoomCombo->currentIndex());
    }
  }
  UpdatePageControls();
  if (FPrintRange && FPreview) {
    // The page count is known only now, so the range is reset to all pages after every rendering.
    FPrintRange->SetPageCount(FPreview->GetPageCount());
    FPrintRange->SelectAll();
  }
  // Ended here instead of at the end of the method, so that the print range appears when the busy
  // display is gone.
  busy.End();
  if (FPreview && FPrintRange) {
    FPrintRange->SelectAll();
    if (!FPrintRange->rAll->isChecked()) FPrintRange->rAll->setChecked(true);
    // setChecked sends no clicked signal in Qt, so RadioClick is called directly.
    FPrintRange->RadioClick(FPrintRange->rAll);
    FPrintRange->show();
  }
}

// Prints a result list in two passes: the first only simulates and adds up the pages, the second
// prints with that total known. Site jobs go through all results in chunks of n; other jobs print
// the one chunk that begins at the source's current start. If there are no books, nothing is added
// to the view.
void TQLPrintPreview::PrintResultPages(IPrintBrowser& offscreen, IPrintBrowser& source, bool previewOnly,
                                       bool& cancelled) {
  TBookSet* books = host_->Books();
  if (!books) return;
  TWaitCursor cursor;
  TSilentBooks silent(books);
  const TStringList& results = *source.ResultList();
  const int32_t total = source.GetResultCount();
  const int32_t n = ParseInt(OptionOf(host_, Opt::BROWSERSEARCHRESULTS));
  const TQLLanguage* language = LanguageOf(host_);
  int32_t count = 0;
  bool continuePage = true;
  // Page fields count on across the chunks; the run's own numbers end with it.
  struct TJobPages {
    // The destructor clears the page numbers on every way out, so a later job in this browser does
    // not count on from here.
    IPrintBrowser& browser;
    ~TJobPages() { browser.SetJobPages(0, 0); }
  } jobPages{offscreen};
  int32_t pageOffset = 1;
  for (int pass = 0; pass < 2 && !cancelled; ++pass) {
    UpdateBusy("", true);
    if (BusyCancelled()) {
      cancelled = true;
      break;
    }
    // From here page fields use the job's numbers. With chunks of 4 and 3 pages the total is 7,
    // and the second chunk starts at page 5.
    if (pass == 1) offscreen.SetJobPages(pageOffset, count);
    int32_t first = FPrintJob == PRT_SITEIDS ? 0 : source.ResultStart();
    int32_t last = 0;
    do {
      // With n = 10 and 25 results the chunks are 0 to 9, 10 to 19 and 20 to 24. An n of 0 or less
      // puts everything from the start on into one chunk.
      last = n > 0 ? std::min(first + n - 1, total - 1) : total - 1;
      TStringList chunk;
      for (int32_t i = first; i <= last && i < results.Count(); ++i) chunk.AddObject(results[i], results.Objects(i));
      // The value "1" builds a flat list from the results, any other value a tree.
      std::unique_ptr<tQLXDomNode> hierarchy = OptionOf(host_, Opt::MAINVIEWBYRANKING) == "1"
                                                   ? books->BuildHierarchyList(&chunk, source.GetSearchTerms())
                                                   : books->BuildHierarchyTree(&chunk, source.GetSearchTerms());
      std::unique_ptr<tQLXDomNode> dom;
      if (hierarchy) {
        BeginBusy(GetText(language, "Busy", "Bitte warten..."), true);
        dom = host_->ApplyStylesheet(hierarchy.get(), source.ResultStylesheet());
        // The hierarchy is no longer needed once the stylesheet has made the page from it, so its
        // memory is freed before the layout.
        hierarchy.reset();
        cancelled = BusyCancelled();
        EndBusy();
        // Leaves the chunk loop after the busy display is balanced; the outer loop then stops
        // because cancelled is set.
        if (cancelled) break;
      }
      if (dom) {
        BeginBusy(GetText(language, "Busy", "Bitte warten..."), true);
        offscreen.ClearCondition("Sitelistjump");
        offscreen.ClearCondition("Sitelistcount");
        // The conditions are cleared and set anew for every chunk, as the browser is reused: one
        // says that the chunk is not the whole result, the other that there is not exactly one
        // result.
        if (chunk.Count() < total) offscreen.SetCondition("Sitelistjump");
        if (total != 1) offscreen.SetCondition("Sitelistcount");
        offscreen.ShowDom(std::move(dom));
        TPrintOptions options;
        // Stays 1 through the simulation and for the first printed chunk, and is 0 for the chunks
        // after it.
        options.ContinuePage = continuePage ? 1 : 0;
        options.SimulateOnly = pass == 0 ? 1 : 0;
        const int32_t result = PrintAtSize(offscreen, options);
        if (pass == 0) {
          count += result;
        } else {
          // A negative result must not turn the page numbers back, so it counts as 0.
          pageOffset += std::max(result, 0);
          offscreen.SetJobPages(pageOffset, count);
          continuePage = false;
          for (int32_t i = first; i <= last; ++i) FRendered.push_back(results[i]);
        }
        cancelled = BusyCancelled();
        EndBusy();
        if (cancelled) break;
      }
      // Jobs other than site jobs are done after one chunk in each pass.
      if (FPrintJob != PRT_SITEIDS) break;
      first += n;
      // Each chunk a job of its own on a printer; a file would keep only the last one.
      const bool toFile = FPrinter && FPrinter->outputFormat() == QPrinter::PdfFormat;
      // The last chunk is not printed here: it stays in the view, which RenderPages finishes and
      // PrintPages sends off.
      if (!previewOnly && pass == 1 && last < total - 1 && !toFile) {
        FPreview->EndDoc();
        FPreview->Print();
      }
    } while (n > 0 && last < total - 1);
  }
  LogDebug("Printed result chunks:" + std::to_string(count));
  offscreen.ClearCondition("Sitelistjump");
  offscreen.ClearCondition("Sitelistcount");
}

// Joins all documents into one through a stylesheet and prints that, so the pages run on without a
// break at each document's start. FRendered gets the names only after the print.
void TQLPrintPreview::PrintMergedDocuments(IPrintBrowser& offscreen, IPrintBrowser* source,
                                           const std::vector<std::string>& docs, bool& cancelled) {
  TBookSet* books = host_->Books();
  // Leaves before BeginBusy, so the Begin and End calls in this method stay paired.
  if (!books) return;
  TWaitCursor cursor;
  const TQLLanguage* language = LanguageOf(host_);
  BeginBusy(GetText(language, "Busy", "Bitte warten..."), true);
  UpdateBusy("", true);
  TSilentBooks silent(books);
  TStringList list;
  for (const std::string& doc : docs) list.Add(doc);
  std::unique_ptr<tQLXDomNode> hierarchy =
      books->BuildHierarchyList(&list, source ? source->GetSearchTerms() : std::string());
  if (hierarchy) {
    UpdateBusy("(Dokumente werden zusammengef\xFCgt)", true);
    std::string stylesheet = OptionOf(host_, Opt::PRINTENDLESSSTYLESHEET);
    // The stylesheet used when the option names none.
    if (stylesheet.empty()) stylesheet = "combine.qls";
    std::unique_ptr<tQLXDomNode> dom = host_->ApplyStylesheet(hierarchy.get(), stylesheet);
    hierarchy.reset();
    if (dom) {
      UpdateBusy("(Dokument wird gedruckt)", false);
      if (BusyCancelled()) {
        // The caller closes the view's document when this is set; here it is enough to skip the
        // print and reach EndBusy.
        cancelled = true;
      } else {
        UpdateBusy("", true);
        offscreen.ShowDom(std::move(dom));
        PrintAtSize(offscreen, TPrintOptions{});
        FRendered = docs;
      }
    }
  }
  EndBusy();
}

// Prints what the last RenderPages left in the view. With 12 pages, a range of 1 to 12 prints
// everything in one call, and 3 to 5 goes through the page range call.
void TQLPrintPreview::PrintPages() {
  if (!FPreview) return;
  if (FPrintRange && (FPrintRange->FFromPage != 1 || FPrintRange->FToPage != FPreview->GetPageCount()))
    FPreview->PrintPages(FPrintRange->FFromPage, FPrintRange->FToPage);
  else
    FPreview->Print();
  // Asked after printing, since the view reports a PDF file it could not write in this way and not
  // by the call itself.
  if (const QString failed = FPreview->FailedPdfFile(); !failed.isEmpty() && host_) {
    const TTools* tools = host_->Settings();
    host_->ShowPrintFailure(PdfFailureText(tools ? tools->FLanguage.get() : nullptr, failed));
  }
}

void TQLPrintPreview::ApplyZoom(const std::string& text) {
  // Remembered even without a view, because RenderPages applies it again later.
  FZoomText = text;
  if (!FPreview) return;
  const std::string lower = plat::LowerCase(text);
  if (lower == "width") return FPreview->SetZoomState(TZoomState::zsZoomToWidth);
  if (lower == "height") return FPreview->SetZoomState(TZoomState::zsZoomToHeight);
  if (lower == "fit") return FPreview->SetZoomState(TZoomState::zsZoomToFit);
  // A percent sign is removed and blanks are trimmed, so "75 %" gives 75. A value of 0 or less
  // leaves the zoom as it is.
  std::string number = text;
  if (const size_t percent = number.find('%'); percent != std::string::npos) number.erase(percent, 1);
  const int32_t value = ParseInt(plat::Trim(number));
  if (value > 0) FPreview->SetZoom(value);
}

// Follows the order of the toolbar entries: 0 to 7 are percentages, 8 is the page width, 9 the
// page height, and anything higher means fit.
void TQLPrintPreview::ZoomChosen(int index) {
  if (!FPreview || index < 0) return;
  if (index < 8) return FPreview->SetZoom(kZoomPercents[index]);
  if (index == 8) return FPreview->SetZoomState(TZoomState::zsZoomToWidth);
  if (index == 9) return FPreview->SetZoomState(TZoomState::zsZoomToHeight);
  FPreview->SetZoomState(TZoomState::zsZoomToFit);
}

// A sign with a number counts from the document's size, a sign alone from the current print size.
// With a document size of 10 and a print size of 12, "+2" gives 12, "+" gives 13, "-3" gives 7 and
// "14" gives 14. A number that reads as 0 changes nothing, but the pages are rendered again in any
// case.
void TQLPrintPreview::ChangeFontSize(const std::string& text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    const int32_t n = ParseInt(text.substr(1));
    if (text[0] == '-')
      FPrintFontSize = n != 0 ? FDocFontSize - n : FPrintFontSize - 1;
    else
      FPrintFontSize = n != 0 ? FDocFontSize + n : FPrintFontSize + 1;
  } else if (const int32_t n = ParseInt(text); n != 0) {
    FPrintFontSize = n;
  }
  RenderPages(true);
}

void TQLPrintPreview::FontChosen(int index) {
  // Five entries give 5 / 2 = 2 as the middle, so with a document size of 10 the entries stand for
  // 8, 9, 10, 11 and 12.
  FPrintFontSize = index + FDocFontSize - FFontCombo->count() / 2;
  RenderPages(true);
}

// Like the other paging methods it refreshes the controls even if the page did not change, so the
// buttons match the view in either case.
void TQLPrintPreview::FirstPage() {
  if (FPreview && FPreview->CurrentPage() > 1) FPreview->SetCurrentPage(1);
  UpdatePageControls();
}

void TQLPrintPreview::PrevPage() {
  if (FPreview && FPreview->CurrentPage() > 1) FPreview->SetCurrentPage(FPreview->CurrentPage() - 1);
  UpdatePageControls();
}

void TQLPrintPreview::NextPage() {
  if (FPreview && FPreview->GetPageCount() > 1) FPreview->SetCurrentPage(FPreview->CurrentPage() + 1);
  UpdatePageControls();
}

void TQLPrintPreview::LastPage() {
  if (FPreview && FPreview->GetPageCount() > 1) FPreview->SetCurrentPage(FPreview->GetPageCount());
  UpdatePageControls();
}

// The view holds the documents of one section, so a change of section needs a new rendering. At
// the first section just the controls are refreshed.
void TQLPrintPreview::PrevSection() {
  if (FCurrentSection > 1) {
    --FCurrentSection;
    RenderPages(true);
  } else {
    UpdatePageControls();
  }
}

void TQLPrintPreview::NextSection() {
  if (FCurrentSection < FSectionCount) {
    ++FCurrentSection;
    RenderPages(true);
  } else {
    UpdatePageControls();
  }
}

// Called by the view on each change. It updates the toolbar text and the print range; the separate
// page label and the buttons belong to UpdatePageControls. Without a current page the text is
// cleared.
void TQLPrintPreview::PreviewChanged() {
  const int current = FPreview ? FPreview->CurrentPage() : 0;
  if (current > 0) {
    const std::string text = GetText(LanguageOf(host_), "PrintPreview_PageOfPages", "Seite %d von %d",
                                     {current, FPreview->GetPageCount()});
    FPageOfPages->setText(plat::ToQString("   " + text + "   "));
  } else {
    FPageOfPages->clear();
  }
  if (FPrintRange) FPrintRange->SetCurrentPage(current);
}

void TQLPrintPreview::UpdatePageControls() {
  const int count = FPreview ? FPreview->GetPageCount() : 0;
  const int current = FPreview ? FPreview->CurrentPage() : 0;
  if (FPageLabel) {
    // The label's tool tip holds the key of its text, so the layout can choose the wording.
    const std::string key = plat::FromQString(FPageLabel->toolTip());
    FPageLabel->setText(
        plat::ToQString(GetText(LanguageOf(host_), key, "Druckseite: ( %d / %d )", {current, count})));
  }
  if (FButtons) {
    TPrintPreviewButtons& bar = *FButtons;
    const bool several = count > 1;
    // On page 5 of 5 First and Prev are enabled and Next and Last are not; on page 1 of 5 it is
    // the other way round. With one page or none all four are disabled.
    const bool atLast = several && current == count;
    bar.First->SetButtonEnabled(several && (atLast || current != 1));
    bar.Prev->SetButtonEnabled(several && (atLast || current != 1));
    bar.Next->SetButtonEnabled(several && !atLast);
    bar.Last->SetButtonEnabled(several && !atLast);
    bar.PPrev->setVisible(FSectionCount > 1);
    bar.NNext->setVisible(FSectionCount > 1);
    bar.PPrev->SetButtonEnabled(FCurrentSection > 1);
    bar.NNext->SetButtonEnabled(FCurrentSection < FSectionCount);
    // Must follow the visibility changes above, because the arrangement leaves out hidden section
    // buttons.
    bar.ArrangeButtons();
  }
  if (FPrintRange) FPrintRange->SetCurrentPage(current);
}

// --- TFPrintPreviewWindow ------------------------------------------------------------------

TFPrintPreviewWindow::TFPrintPreviewWindow(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("FPrintPreviewWindow"));
}

// Searches on every call instead of keeping a pointer, so a pane added or replaced later is found.
// It returns null when the window holds no pane, and the forwarding methods below then do nothing.
TQLPrintPreview* TFPrintPreviewWindow::FindPrintPreview() const {
  // Depth first; the pane classes carry no meta-object of their own, so no findChild.
  std::function<TQLPrintPreview*(const QObject*)> search = [&](const QObject* parent) -> TQLPrintPreview* {
    for (QObject* child : parent->children()) {
      if (auto* pane = dynamic_cast<TQLPrintPreview*>(child)) return pane;
      if (TQLPrintPreview* found = search(child)) return found;
    }
    return nullptr;
  };
  return search(this);
}

void TFPrintPreviewWindow::SetSourceBrowser(QWidget* browser) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetSourceBrowser(browser);
}
void TFPrintPreviewWindow::SetPrintBrowsers(IPrintBrowsers* browsers) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetPrintBrowsers(browsers);
}
void TFPrintPreviewWindow::SetPrinter(QPrinter* printer) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetPrinter(printer);
}
void TFPrintPreviewWindow::SetDocumentList(const TStringList& list) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetDocumentList(list);
}
void TFPrintPreviewWindow::SetImageNode(const tQLXDomNode* node) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetImageNode(node);
}
void TFPrintPreviewWindow::SetPrintJob(tPRINT_JOBS job) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->SetPrintJob(job);
}
void TFPrintPreviewWindow::RenderPages(bool previewOnly) {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->RenderPages(previewOnly);
}
void TFPrintPreviewWindow::PrintPages() {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->PrintPages();
}

// Renders before the show events fire, so their handlers find the pages ready.
void TFPrintPreviewWindow::FormShow() {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->RenderPages(true);
  FireOnShowEvents(this);
}

void TFPrintPreviewWindow::FormClose() {
  if (TQLPrintPreview* pane = FindPrintPreview()) pane->ResetPreview();
}

// Answers true when the key was used for paging. Without a pane, or for other keys, the answer is
// false and the key keeps its usual meaning. The focus then goes to the pane.
bool TFPrintPreviewWindow::FormKeyDown(int key) {
  TQLPrintPreview* pane = FindPrintPreview();
  if (!pane) return false;
  switch (key) {
    case Qt::Key_PageUp: pane->PrevPage(); break;
    case Qt::Key_PageDown: pane->NextPage(); break;
    case Qt::Key_End: pane->LastPage(); break;
    case Qt::Key_Home: pane->FirstPage(); break;
    default: return false;
  }
  pane->setFocus();
  return true;
}

void TFPrintPreviewWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Key preview: the window sees the keys before the control that has the focus.
  qApp->installEventFilter(this);
  GuardedHandler("FPrintPreviewWindow.FormShow", [this] { FormShow(); });
}

void TFPrintPreviewWindow::hideEvent(QHideEvent* event) {
  // Pairs with showEvent: the filter sits on the whole application and must not take keys while
  // the window is hidden.
  qApp->removeEventFilter(this);
  GuardedHandler("FPrintPreviewWindow.FormClose", [this] { FormClose(); });
  QDialog::hideEvent(event);
}

bool TFPrintPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of all windows, so keys are taken only for this window and the
    // widgets inside it.
    if (widget && (widget == this || isAncestorOf(widget))) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Stays false unless FormKeyDown reports the key as used, so every other key goes on to its
      // control.
      bool consumed = false;
      GuardedHandler("FPrintPreviewWindow.FormKeyDown", [&] { consumed = FormKeyDown(key); });
      if (consumed) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Keys used by the filter do not arrive here. Those that do are tried for paging first and then go
// to QDialog, which keeps its own handling such as closing on Escape.
void TFPrintPreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (FormKeyDown(event->key())) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
