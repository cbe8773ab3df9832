/*
 * Carries out the layout's print actions and makes the panes and windows of the print dialog and
 * the preview. FuncPrint and FuncPrintPreview settle which job is meant and hand it to
 * RunPrintJob, which gathers the document links, chooses a node to print in their place if there
 * is one, and loads both into the preview window. That window does the work either way: run
 * modally for a preview, or told to render and print at once. Settings, printer, select group and
 * window are looked up through main_ at each use, and a lookup that finds nothing gives null,
 * which the callers check.
 */
#include "output/printcommands.h"

#include <QAbstractButton>
#include <QPrinter>

#include "browser/browser.h"
#include "core/gui/qtprinter.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "library/bookset/bookset.h"
#include "output/previewpane.h"
#include "output/printbrowser.h"
#include "output/printdialog.h"
#include "platform/stringlist.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "shell/notewindow.h"
#include "shell/popupwindows.h"
#include "layout/layoutpanes.h"
#include "layout/layoutloader.h"

namespace {

// The folder part of a document URL without a trailing "/".
std::string BookOf(const std::string& url) {
  std::string folder, name, suffix;
  SplitDocumentUrl(url, folder, name, suffix);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// The hits of a list as document links, sorted by site id first.
void AddHits(TBookSet& books, TStringList& hits, TStringList& list, TStringList::TObjectTag section) {
  // Sorts the caller's list in place. The section goes with each link as its object: 0 for a plain
  // query, the step number when a preview gathers several steps in one list.
  hits.CustomSort(&TFQLV1Main::CompareHitEntries);
  for (int i = 0; i < hits.Count(); ++i) {
    std::string link;
    books.SiteIDToLink(hits[i], link);
    list.AddObject(link, section);
  }
}

// The lines of a "\n"-joined link text.
void AddLines(const std::string& text, TStringList& list) {
  for (const std::string& line : TextLines(text))
    if (!line.empty()) list.Add(line);
}

}  // namespace

TPrintCommands::TPrintCommands(TFQLV1Main& main, TQtPrinterSource* source, IPrintBrowsers* browsers)
    : main_(main), source_(source), browsers_(browsers) {
  // The default factory takes the settings and book set that main_ has at this moment and keeps
  // those pointers. ownBrowsers_ only holds ownership; the rest of the class goes through
  // browsers_, whether the factory was passed in or made here.
  if (!browsers_) {
    ownBrowsers_ = std::make_unique<TQLBrowserPrints>(Books(), Settings());
    browsers_ = ownBrowsers_.get();
  }
}

TPrintCommands::~TPrintCommands() = default;

// The handlers capture this object, so it must live as long as the actions can still run them.
void TPrintCommands::Install() {
  TLayoutActions& actions = main_.FActions;
  actions.SetHandler("func_print", [this](QObject* sender) { FuncPrint(sender); });
  actions.SetHandler("func_printpreview", [this](QObject* sender) { FuncPrintPreview(sender); });
  actions.SetHandler("func_printdialog", [this](QObject* sender) { FuncPrintDialog(sender); });
  actions.SetHandler("func_printoptions", [this](QObject* sender) { FuncPrintOptions(sender); });
  actions.SetHandler("func_printselect", [this](QObject* sender) { FuncPrintSelect(sender); });
  actions.SetHandler("func_printsearch", [this](QObject* sender) { FuncPrintSearch(sender); });
  actions.SetHandler("func_previewzoom", [this](QObject* sender) { FuncPreviewZoom(sender); });
  actions.SetHandler("func_previewfont", [this](QObject* sender) { FuncPreviewFont(sender); });
}

TTools* TPrintCommands::Settings() const { return main_.Tools(); }

TBookSet* TPrintCommands::Books() const {
  TTools* tools = Settings();
  return tools ? tools->FBookSet.get() : nullptr;
}

QWidget* TPrintCommands::DefaultBrowser() const { return main_.FindBrowserTarget(""); }

std::unique_ptr<TStringList> TPrintCommands::QueryHitList(const std::string& query) {
  return main_.QueryHitList(query);
}

// An empty name gives null without asking main_; RunPrintJob then has no node and the listed
// documents are printed.
std::unique_ptr<tQLXDomNode> TPrintCommands::ApplyStylesheet(tQLXDomNode* root, const std::string& name) {
  if (name.empty()) return nullptr;
  return main_.ApplyStylesheet(root, name);
}

void TPrintCommands::ShowPrintFailure(const std::string& text) { main_.ShowQLMessage(text); }

// Null when there are no settings or when their printer is not a TQtPrinter. RunPrintJob and
// PrintSelection take null as the sign that a printer must be selected first.
QPrinter* TPrintCommands::MainPrinter() const {
  TTools* tools = Settings();
  auto* printer = tools ? dynamic_cast<TQtPrinter*>(static_cast<IPrinter*>(tools->FPrinter)) : nullptr;
  return printer ? &printer->QtPrinter() : nullptr;
}

bool TPrintCommands::PrinterInstalled() const { return source_ && source_->CurrentPrinter(); }

// Null when the layout has no select group. RunPrintJob then prints just the shown document, since
// the job kinds are worked out from the group.
TPrintSelectGroup* TPrintCommands::SelectGroup() const {
  return dynamic_cast<TPrintSelectGroup*>(main_.FControls.Panes.FPrintSelectGroup.data());
}

TFPrintPreviewWindow* TPrintCommands::PreviewWindow() const {
  return dynamic_cast<TFPrintPreviewWindow*>(main_.FPrintPreviewWindow.data());
}

TPrintJobName TPrintCommands::PrintJobByName(const std::string& name) const {
  TPrintSelectGroup* group = SelectGroup();
  // The leading :: is needed because this member hides the free function of the same name. The
  // group's selected job is passed as the second argument, PRT_NIX when there is no group.
  return ::PrintJobByName(name, group ? group->GetSelectedJob() : PRT_NIX);
}

// Runs the follow-up action that the sender's CALL parameter names for this action word; without
// that parameter nothing happens.
void TPrintCommands::Call(QObject* sender, const char* word) {
  const std::string call = main_.FActions.GetActionParameter(sender, word, "CALL", "");
  if (!call.empty()) main_.FActions.RunAction(sender, call);
}

// Three targets in fixed order: a visible note window, then a visible preview, then a new job. A
// note window on screen therefore keeps the other two from printing.
void TPrintCommands::FuncPrint(QObject* sender) {
  if (PrinterInstalled()) {
    const std::string name = sender ? main_.FActions.GetActionParameter(sender, "func_print", "", "") : std::string();
    TPrintJobName job = PrintJobByName(name);
    TFPrintPreviewWindow* preview = PreviewWindow();
    if (main_.FNoteWindow && main_.FNoteWindow->isVisible()) {
      if (auto* window = dynamic_cast<TFNoteWindow*>(main_.FNoteWindow.data()))
        window->PrintNote(sender);
      else if (ILayoutNote* note = main_.NotePane())
        note->PrintNote();
    } else if (preview && preview->isVisible()) {
      // The preview already has its job loaded, so its pages are printed as they are and no new
      // job is gathered.
      preview->PrintPages();
    } else {
      // With no job named or chosen, selected text in the default browser makes it a selection
      // job. Otherwise PRT_NIX goes on to RunPrintJob, which asks the select group.
      if (job.Job == PRT_NIX) {
        std::unique_ptr<IPrintBrowser> browser = browsers_->Source(DefaultBrowser());
        if (browser && browser->HasSelection()) job.Job = PRT_SELECTION;
      }
      RunPrintJob(sender, false, job.Param, job.Job);
    }
  }
  // Outside the printer check, so the follow-up action runs even when no printer is installed.
  Call(sender, "func_print");
}

void TPrintCommands::FuncPrintPreview(QObject* sender) {
  if (PrinterInstalled()) {
    const std::string name =
        sender ? main_.FActions.GetActionParameter(sender, "func_printpreview", "", "") : std::string();
    const TPrintJobName job = PrintJobByName(name);
    RunPrintJob(sender, true, job.Param, job.Job);
  }
  Call(sender, "func_printpreview");
}

// Each pass of the loop gathers links, picks a node and loads the window. A preview takes one
// pass, because only direct printing clears finishing; a stepped job printed directly takes one
// pass per step. An empty job (PRT_NIX) means the group's choice, and param is then replaced by
// the group's parameter.
void TPrintCommands::RunPrintJob(QObject* sender, bool withPreview, std::string param, tPRINT_JOBS job) {
  TTools* tools = Settings();
  TBookSet* books = Books();
  QWidget* defaultBrowser = DefaultBrowser();
  TFPrintPreviewWindow* window = PreviewWindow();
  if (!PrinterInstalled() || !defaultBrowser || !window || !tools) return;
  TPrintSelectGroup* group = SelectGroup();
  // With a printer and a select group at hand only the orientation is set from the settings. In
  // any other case a printer has to be selected, and the job ends if that fails.
  if (QPrinter* printer = MainPrinter(); printer && group) {
    printer->setPageOrientation(tools->FPrinterOrientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  } else if (!SelectPrinter()) {
    return;
  }
  TWaitCursor cursor;
  // A PDF file keeps only the last job printed into it: the passes of a stepped job print
  // as one job there.
  QPrinter* target = MainPrinter();
  const bool oneFile = !withPreview && target && target->outputFormat() == QPrinter::PdfFormat;
  // Collects the links of all passes for the PDF case, so three results become one job of three
  // documents instead of three jobs of which the file would keep the last.
  TStringList gathered;
  bool finishing = true;
  int32_t step = 0;
  int32_t pass = 0;
  do {
    finishing = true;
    ++pass;
    if (withPreview) {
      // A preview starts with "*" and sets numbers later, while it gathers its steps. Direct
      // printing counts one step per pass, so step and pass stay equal there.
      tools->FVariables.SetValue("PRINTSTEP", "*");
    } else {
      ++step;
      tools->FVariables.SetValue("PRINTSTEP", std::to_string(step));
    }
    TStringList list;
    QWidget* browserWidget = defaultBrowser;
    QWidget* popup = main_.ActivePopupWindow();
    // A popup window showing a picture with its browser prints that picture (below); any
    // other popup window prints the page of its own first browser.
    auto* picturePopup = dynamic_cast<TFPopupWindow*>(popup);
    // From here on a non-null picturePopup means a popup that does show a picture.
    if (picturePopup && !picturePopup->Picture()) picturePopup = nullptr;
    if (popup && !(picturePopup && picturePopup->PictureBrowser())) {
      if (QWidget* inner = main_.FindFirstBrowser(popup)) browserWidget = inner;
    }
    std::unique_ptr<IPrintBrowser> browser = browsers_->Source(browserWidget);
    if (!browser) return;
    tPRINT_JOBS checked = job;
    std::string stylesheet;
    if (group) {
      if (job != PRT_NIX) {
        window->SetPrintJob(job);
      } else {
        tPRINT_JOBS chosen = group->GetSelectedJob();
        // A selection job without selected text would have nothing to print, so the whole document
        // is taken instead.
        if (chosen == PRT_SELECTION && !browser->HasSelection()) chosen = PRT_DOKUMENT;
        window->SetPrintJob(chosen);
        param = group->GetSelectedParam();
      }
      // Read back from the group after SetPrintJob, so the switch follows what the group now
      // reports, not the job that was asked for.
      checked = group->GetSelectedJob();
      switch (checked) {
        case PRT_NIX: return;
        case PRT_SELECTION:
        case PRT_DOKUMENT:
        case PRT_SITEIDS:
        case PRT_NODE:
        case PRT_SIMULATE: list.Add(browser->GetURL()); break;
        case PRT_PRINTMARKS:
          if (books) {
            for (int i = 0; i < books->Printmarks().Count(); ++i) list.Add(books->Printmarks()[i]);
            auto* deleteMarks = qobject_cast<QAbstractButton*>(main_.FControls.Panes.FPrintDeleteMarks.data());
            // The marks are removed only after they have been added to the list, only for real
            // printing and only when the button is checked; a preview leaves them alone. Entry 0
            // is taken each time because the list shrinks with every deletion.
            if (!withPreview && deleteMarks && deleteMarks->isChecked())
              while (books->Printmarks().Count() > 0) books->DeletePrintmark(books->Printmarks()[0]);
          }
          break;
        case PRT_BOOK:
          if (books) {
            std::string links;
            books->GetDocumentLinks(BookOf(browser->GetURL()), links);
            AddLines(links, list);
          }
          break;
        case PRT_ALL:
          if (books) {
            std::string links;
            books->GetDocumentLinks("", links);
            AddLines(links, list);
          }
          break;
        case PRT_STYLESHEET:
          list.Add(browser->GetURL());
          // Only remembered here; the tree is made further down, once the links are in the window.
          stylesheet = param;
          break;
        default: break;
      }
    } else {
      list.Add(browser->GetURL());
    }
    // Three sources are tried in order: a stepped query gathered for the preview, a plain query,
    // and the result list the browser itself shows.
    if (group && checked == PRT_SEARCHRESULT && books) {
      const TStringList* results = browser->ResultList();
      // Queries step 1, 2, 3 and so on until one has no hits: with hits for 1 and 2 and none for
      // 3, the links carry sections 1 and 2. The test for %PRINTSTEP% matters, as a query that
      // does not depend on the step would give the same hits each time and never end the loop.
      if (withPreview && param.find("%PRINTSTEP%") != std::string::npos) {
        while (true) {
          ++step;
          tools->FVariables.SetValue("PRINTSTEP", std::to_string(step));
          std::unique_ptr<TStringList> hits = QueryHitList(param);
          if (!hits || hits->Count() == 0) break;
          AddHits(*books, *hits, list, step);
        }
      } else if (!param.empty() || !results || browser->GetResultCount() <= 0) {
        std::unique_ptr<TStringList> hits = QueryHitList(param);
        const bool found = hits && hits->Count() > 0;
        if (!withPreview) {
          // This break leaves the pass loop, so the first later step without hits ends the job
          // before anything is loaded or printed for it.
          if (pass > 1 && !found) break;
          // Pass 1 asks for another pass even when it found nothing, so an empty step 1 does not
          // keep step 2 from being tried.
          if ((pass == 1 || found) && param.find("%PRINTSTEP%") != std::string::npos) finishing = false;
        }
        if (hits) AddHits(*books, *hits, list, 0);
      } else {
        auto* own = dynamic_cast<TQLBrowserPrint*>(browser.get());
        // The argument is the index of the last result, 24 for 25 results. The list is fetched
        // again afterwards instead of relying on the pointer from before the call.
        if (own && own->Browser()) main_.CheckSiteIDs(own->Browser(), browser->GetResultCount() - 1);
        results = browser->ResultList();
        if (withPreview) {
          for (int i = 0; results && i < results->Count(); ++i) {
            // Each result is a step of its own: entry 0 gets section 1, entry 1 section 2.
            ++step;
            tools->FVariables.SetValue("PRINTSTEP", std::to_string(step));
            std::string link;
            books->SiteIDToLink((*results)[i], link);
            list.AddObject(link, step);
          }
        } else {
          // Direct printing takes one result per pass, the entry at step - 1. With three results,
          // passes 1 to 3 print entries 0 to 2, and pass 3 leaves finishing true because step has
          // reached the count. This break covers a list that is shorter than the step by the time
          // a later pass looks at it.
          if (pass > 1 && (!results || results->Count() < step)) break;
          finishing = false;
          if (results && step - 1 < results->Count()) {
            std::string link;
            books->SiteIDToLink((*results)[step - 1], link);
            list.Add(link);
          }
          if (!results || step >= results->Count()) finishing = true;
        }
      }
    }
    if (oneFile) {
      for (int i = 0; i < list.Count(); ++i) gathered.AddObject(list[i], list.Objects(i));
      // The window gets the list gathered so far in every pass, so after the loop it holds the
      // complete one.
      window->SetDocumentList(gathered);
    } else {
      window->SetDocumentList(list);
    }
    // The node to print instead of the document: a tree made by a stylesheet.
    std::unique_ptr<tQLXDomNode> node;
    // Skipped when the browser shows a result list. Otherwise the first stylesheet name found
    // wins: the job's own parameter, then the sender's for func_print, then the one for
    // func_printpreview.
    if (sender && !browser->ResultList()) {
      if (stylesheet.empty()) stylesheet = main_.FActions.GetActionParameter(sender, "func_print", "STYLESHEET", "");
      if (stylesheet.empty())
        stylesheet = main_.FActions.GetActionParameter(sender, "func_printpreview", "STYLESHEET", "");
      if (!stylesheet.empty()) {
        node = ApplyStylesheet(browser->Document(), stylesheet);
      } else if (!browser->ResultStylesheet().empty()) {
        // Without a named stylesheet, the browser's result stylesheet is applied to the kept
        // result tree; if there is no such tree, a copy of the shown document is printed.
        if (tools->FResultDom) {
          node = ApplyStylesheet(tools->FResultDom.get(), browser->ResultStylesheet());
        } else if (browser->Document()) {
          node = std::make_unique<tQLXDomNode>();
          node->CopyFrom(browser->Document());
        }
      }
    }
    // PRT_NODE: the picture whose print button the reader clicked, from its browser (the
    // sender, or the job's browser when a layout control asked); else the picture a popup
    // window shows, from the popup's browser.
    auto* shown = dynamic_cast<TQLBrowser*>(sender);
    if (!shown || !shown->FImageButtonNode) shown = dynamic_cast<TQLBrowser*>(browserWidget);
    // A picture replaces a node made by a stylesheet above. The source browser changes with it, so
    // the window works with the browser the picture belongs to.
    if (job == PRT_NODE && shown && shown->FImageButtonNode) {
      node = std::make_unique<tQLXDomNode>();
      node->CopyFrom(shown->FImageButtonNode);
      browserWidget = shown;
    } else if (picturePopup) {
      node = std::make_unique<tQLXDomNode>();
      node->CopyFrom(picturePopup->Picture());
      QWidget* pictureBrowser = picturePopup->PictureBrowser();
      if (!pictureBrowser) pictureBrowser = main_.FindFirstBrowser(picturePopup);
      if (pictureBrowser) browserWidget = pictureBrowser;
    }
    // Called in every pass, also with null, so that a node from an earlier job does not stay in
    // the window.
    window->SetImageNode(node.get());
    window->SetSourceBrowser(browserWidget);
    window->SetPrintBrowsers(browsers_);
    window->SetPrinter(MainPrinter());
    if (withPreview) {
      // Nothing is printed from here. While the window is visible, func_print reaches its
      // PrintPages through FuncPrint.
      main_.RunModal(window);
    } else if (!oneFile) {
      // Rendering comes first because PrintPages puts out the pages that are there.
      window->RenderPages(false);
      window->PrintPages();
    }
  } while (!finishing);
  // The single run for the PDF case; it is left out when no pass gathered a link.
  if (oneFile && gathered.Count() > 0) {
    window->RenderPages(false);
    window->PrintPages();
  }
}

bool TPrintCommands::SelectPrinter() {
  TTools* tools = Settings();
  if (!tools) return false;
  TQLPrintJob job;
  // False tells RunPrintJob and PrintSelection to give up; FuncPrintSelect ignores the result.
  return tools->SelectPrinter(job);
}

void TPrintCommands::FuncPrintDialog(QObject*) {
  QWidget* window = main_.FPrintWindow;
  if (!window) return;
  // The counts are brought up to date before the window is shown or raised, as they may have
  // changed since it was last used.
  if (TPrintSelectGroup* group = SelectGroup()) group->UpdateCounts();
  // A window already on screen is only brought to the front; running it modally a second time
  // would nest it in itself.
  if (window->isVisible()) {
    window->raise();
    window->activateWindow();
  } else {
    main_.RunModal(window);
  }
}

void TPrintCommands::FuncPrintSelect(QObject* sender) {
  if (PrinterInstalled()) SelectPrinter();
  Call(sender, "func_printselect");
}

void TPrintCommands::FuncPrintSearch(QObject* sender) {
  const std::string query = main_.FActions.GetActionParameter(sender, "func_printsearch", "", "");
  TBookSet* books = Books();
  if (query.empty() || !books) return;
  // Prints nothing: the number of hits goes to the debug log and the hit list is dropped.
  if (std::unique_ptr<TStringList> hits = books->Search(query, false, true, false))
    LogDebug("Print-Search:" + query + " Result:" + std::to_string(hits->Count()));
}

void TPrintCommands::FuncPreviewZoom(QObject* sender) {
  TFPrintPreviewWindow* window = PreviewWindow();
  TQLPrintPreview* pane = window ? window->GetPrintPreview() : nullptr;
  // The parameter goes to the pane as text, unchecked here; without a preview window or pane the
  // action does nothing.
  if (pane) pane->ApplyZoom(main_.FActions.GetActionParameter(sender, "func_previewzoom", "", ""));
}

void TPrintCommands::FuncPreviewFont(QObject* sender) {
  TFPrintPreviewWindow* window = PreviewWindow();
  TQLPrintPreview* pane = window ? window->GetPrintPreview() : nullptr;
  if (pane) pane->ChangeFontSize(main_.FActions.GetActionParameter(sender, "func_previewfont", "", ""));
}

// The browser is passed as the sender, which lets RunPrintJob find the picture whose print button
// was clicked in it.
void TPrintCommands::BrowserPrintRequest(QObject* browser) { FuncPrint(browser); }

// Prints the default browser's selection in one go, past the job choice and the pass loop of
// RunPrintJob.
void TPrintCommands::PrintSelection() {
  if (!PrinterInstalled()) return;
  QWidget* browser = DefaultBrowser();
  TFPrintPreviewWindow* window = PreviewWindow();
  if (!browser || !window) return;
  // SelectPrinter is called only when the printer or the select group is missing; if it fails,
  // nothing is printed.
  if ((!MainPrinter() || !SelectGroup()) && !SelectPrinter()) return;
  TWaitCursor cursor;
  std::unique_ptr<IPrintBrowser> source = browsers_->Source(browser);
  TStringList documents;
  // The list gets one entry even without a source browser, then with an empty URL.
  documents.Add(source ? source->GetURL() : std::string());
  window->SetPrintJob(PRT_SELECTION);
  window->SetDocumentList(documents);
  // Clears the node of an earlier job, which would otherwise still be set in the window.
  window->SetImageNode(nullptr);
  window->SetSourceBrowser(browser);
  window->SetPrintBrowsers(browsers_);
  window->SetPrinter(MainPrinter());
  window->RenderPages(false);
  window->PrintPages();
}

// --- TPrintPaneFactory ---------------------------------------------------------------------

QWidget* TPrintPaneFactory::CreatePane(uint16_t code, QWidget* container, bool transparent) {
  // Null without settings; the range pane and the preview buttons are then made with no language.
  const TQLLanguage* language = settings_ ? settings_->FLanguage.get() : nullptr;
  switch (code) {
    case QLL_PRINTSELECTGROUP: return new TPrintSelectGroup(container, host_);
    case QLL_PRINTERSELECT: return new TQLPrinterSelect(container, host_, source_);
    case QLL_PRINTCOPIES: return new TQLPrintCopies(container, host_);
    case QLL_PRINTRANGE: return new TQLPrintRange(container, language);
    case QLL_PRINTPREVIEW: return new TQLPrintPreview(container, host_);
    case QLL_PRINTPREVIEWBUTTONS: return new TPrintPreviewButtons(container, language);
    case QLL_PRINTPREVIEWLABEL: {
      auto* label = new TPrintPreviewLabel(container);
      // Plain text keeps Qt from guessing the format, so a title containing "<b>" is shown as
      // written and not taken as markup.
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    // Codes that do not belong to printing go to the inner factory; without one the result is
    // null.
    default: return inner_ ? inner_->CreatePane(code, container, transparent) : nullptr;
  }
}

// Follows the same pattern as CreatePane: the two print windows are made here and other codes are
// passed on.
QWidget* TPrintPaneFactory::CreateLayoutWindow(uint16_t code, QWidget* owner) {
  switch (code) {
    case QLL_PRINTWINDOW: return new TFPrintWindow(owner);
    case QLL_PRINTPREVIEWWINDOW: return new TFPrintPreviewWindow(owner);
    default: return inner_ ? inner_->CreateLayoutWindow(code, owner) : nullptr;
  }
}
