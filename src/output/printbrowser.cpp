#include "output/printbrowser.h"

#include <QPrinter>
#include <algorithm>

#include "browser/browser.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "output/printpreview.h"
#include "renderer/layoutdata.h"
#include "platform/stringlist.h"

namespace {

// The screen stands among the document's top-level elements, below its FILE element.
bool HasScreen(const tQLXDomNode& root) {
  for (const auto& child : root.Children) {
    if (!child || child->Kind != nkElement) continue;
    if (child->Code == QLX_SCREEN) return true;
    if (child->Code == QLX_FILE && HasScreen(*child)) return true;
  }
  return false;
}

bool IsNote(const tQLXDomNode& node) {
  return node.Kind == nkElement && (node.Code == QLX_FOOTNOTE || node.Code == QLX_COMMENT);
}

// A document without a screen of its own is shown whole in one centre pane: for paper it
// becomes that pane, with its document properties and headers and footers beside it. With
// notesBeside its footnotes and comments stand beside the pane too, where the engine prints
// them after it (without, the pane keeps every node in the page's order).
std::unique_ptr<tQLXDomNode> InOneCentrePane(const tQLXDomNode& document, bool notesBeside = false) {
  auto root = std::make_unique<tQLXDomNode>();
  for (const tQLXDomNode* node : document.Flatten()) {
    if (node->Kind != nkElement || (node->Code != QLX_DOCPROP && node->Code != QLX_HDRFTR)) continue;
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(node);
    root->AddChild(std::move(copy));
  }
  tQLXDomNode* pane = root->AddChild(nkElement, QLX_SCREEN)->AddChild(nkElement, QLX_SCRMIDDLE)->AddChild(
      nkElement, QLX_PANECENTER);
  for (const auto& child : document.Children) {
    if (!child) continue;
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(child.get());
    pane->AddChild(std::move(copy));
  }
  if (!notesBeside) return root;
  std::vector<tQLXDomNode*> notes;
  for (tQLXDomNode* node : pane->Flatten()) {
    if (node == pane || !IsNote(*node)) continue;
    bool inNote = false;
    for (const tQLXDomNode* up = node->Parent; up && up != pane; up = up->Parent) inNote |= IsNote(*up);
    if (!inNote) notes.push_back(node);
  }
  for (tQLXDomNode* note : notes) {
    auto& siblings = note->Parent->Children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (it->get() != note) continue;
      std::unique_ptr<tQLXDomNode> taken = std::move(*it);
      siblings.erase(it);
      root->AddChild(std::move(taken));
      break;
    }
  }
  return root;
}

}  // namespace

TQLBrowserPrint::TQLBrowserPrint(TQLBrowser* browser, const TPrintContext& context, bool owned)
    : guard_(browser), browser_(browser), context_(context), owned_(owned) {}

TQLBrowserPrint::~TQLBrowserPrint() {
  if (owned_ && guard_) delete browser_;
}

std::string TQLBrowserPrint::GetURL() const { return Browser() ? browser_->GetURL() : std::string(); }

tQLXDomNode* TQLBrowserPrint::Document() const { return Browser() ? browser_->FDocument.get() : nullptr; }

const TStringList* TQLBrowserPrint::ResultList() const { return Browser() ? browser_->FResultList.get() : nullptr; }

int32_t TQLBrowserPrint::GetResultCount() const { return Browser() ? browser_->GetResultCount() : 0; }

int32_t TQLBrowserPrint::ResultStart() const { return Browser() ? browser_->FResultStart : 0; }

std::string TQLBrowserPrint::ResultStylesheet() const {
  // Only while the overview pages are shown: a page opened after them has none.
  return Browser() && browser_->FResultView ? browser_->FMainViewStylesheet : std::string();
}

std::string TQLBrowserPrint::GetSearchTerms() const { return Browser() ? browser_->GetSearchTerms() : std::string(); }

int32_t TQLBrowserPrint::FontSize() const {
  if (!Browser()) return 0;
  if (browser_->FFonts.BaseText) return browser_->FFonts.BaseText->Size;
  return browser_->FFont.Size;
}

void TQLBrowserPrint::SetFontSize(int32_t size) {
  if (!Browser() || size <= 0) return;
  browser_->FFont.Size = size;
  browser_->FFontWork.Size = size;
  if (browser_->FFonts.BaseText) browser_->FFonts.BaseText->Size = size;
}

void TQLBrowserPrint::SetCondition(const std::string& name) {
  if (Browser()) browser_->SetCondition(name);
}

void TQLBrowserPrint::ClearCondition(const std::string& name) {
  if (Browser()) browser_->ClearCondition(name);
}

void TQLBrowserPrint::SetRunEntryCommands(bool on) {
  if (Browser()) browser_->FRunEntryCommands = on;
}

bool TQLBrowserPrint::Navigate(const std::string& link) {
  if (!Browser()) return false;
  return browser_->Navigate("", link) && browser_->FDocument;
}

bool TQLBrowserPrint::ShowDom(std::unique_ptr<tQLXDomNode> root) { return Browser() && browser_->ShowDom(std::move(root)); }

void TQLBrowserPrint::TakePrintSize() {
  // The print size reaches the renderer as the document's base font; a document without a
  // TEXT font of its own prints in the browser's.
  const int32_t size = browser_->FFont.Size;
  if (!browser_->FFonts.BaseText) browser_->FFonts.BaseText = browser_->FFontWork;
  browser_->FFonts.BaseText->Size = size;
}

bool TQLBrowserPrint::ShowForPaper() {
  // A page without a screen of its own goes to paper in one centre pane: it is shown in
  // that form first, so the browser's own print lays out what goes on paper.
  if (HasScreen(*browser_->FDocument)) return true;
  if (!browser_->ShowDom(InOneCentrePane(*browser_->FDocument, true))) return false;
  browser_->WaitForLayout();
  return browser_->FDocument != nullptr;
}

int32_t TQLBrowserPrint::Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) {
  if (!Browser() || !browser_->FDocument || !ShowForPaper()) return 0;
  TakePrintSize();
  return browser_->Print(printer, preview, options.SimulateOnly != 0, options.ContinuePage != 0);
}

bool TQLBrowserPrint::HasSelection() const { return Browser() && browser_->HasSelection(); }

void TQLBrowserPrint::TakeSelection(IPrintBrowser& source) {
  auto* from = dynamic_cast<TQLBrowserPrint*>(&source);
  if (Browser() && from && from->Browser()) browser_->TakeSelection(from->Browser());
}

int32_t TQLBrowserPrint::PrintSelection(QPrinter* printer, TPrintPreview* preview) {
  if (!Browser() || !browser_->FDocument || !browser_->HasSelection()) return 0;
  TQLBrowser& browser = *browser_;
  // The blocks of a long page set aside for its first screen belong to what is printed.
  browser.WaitForLayout();
  if (!HasScreen(*browser.FDocument)) {
    // The selection names nodes of the tree that is laid out: the page in its centre pane
    // holds them in the same order after the pane as the page holds them after its root.
    const int32_t start = browser.NodeIndex(browser.FSelStartNode);
    const int32_t end = browser.NodeIndex(browser.FSelEndNode);
    const int32_t startWord = browser.FSelStartWord, endWord = browser.FSelEndWord;
    std::unique_ptr<tQLXDomNode> paper = InOneCentrePane(*browser.FDocument);
    const std::vector<tQLXDomNode*> nodes = paper->Flatten();
    size_t pane = 0;
    while (pane < nodes.size() && !(nodes[pane]->Kind == nkElement && nodes[pane]->Code == QLX_PANECENTER)) ++pane;
    if (start < 0 || end < 0 || pane + static_cast<size_t>(std::max(start, end)) >= nodes.size()) return 0;
    tQLXDomNode* first = nodes[pane + static_cast<size_t>(start)];
    tQLXDomNode* last = nodes[pane + static_cast<size_t>(end)];
    if (!browser.ShowDom(std::move(paper))) return 0;
    browser.WaitForLayout();
    browser.FSelStartNode = first;
    browser.FSelStartWord = startWord;
    browser.FSelEndNode = last;
    browser.FSelEndWord = endWord;
  }
  TakePrintSize();
  const int32_t before = preview ? preview->GetPageCount() : 0;
  browser.PrintSelection(printer, preview);
  return preview ? std::max(1, preview->GetPageCount() - before) : 1;
}

void TQLBrowserPrint::SetJobPages(int32_t offset, int32_t count) {
  if (!Browser()) return;
  browser_->Layout().JobPageOffset = offset;
  browser_->Layout().JobPageCount = count;
}

int32_t TQLBrowserPrint::PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) {
  if (!Browser() || !node) return 0;
  auto copy = std::make_unique<tQLXDomNode>();
  copy->CopyFrom(node);
  if (node->Kind != nkElement || node->Code != QLX_IMAGE) {
    // A whole tree (a stylesheet's result) is the page to print.
    if (!browser_->ShowDom(std::move(copy))) return 0;
    browser_->WaitForLayout();
    if (!browser_->FDocument || !ShowForPaper()) return 0;
    TakePrintSize();
    return browser_->Print(printer, preview, false, false);
  }
  // The picture is shown alone first, so that it has its picture from the book; then the
  // browser prints it scaled to the page.
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(std::move(copy));
  if (!browser_->ShowDom(std::move(root))) return 0;
  browser_->WaitForLayout();
  tQLXDomNode* shown = nullptr;
  if (browser_->FDocument)
    for (tQLXDomNode* each : browser_->FDocument->Flatten())
      if (each->Kind == nkElement && each->Code == QLX_IMAGE) {
        shown = each;
        break;
      }
  if (!shown) return 0;
  const int32_t before = preview ? preview->GetPageCount() : 0;
  browser_->PrintImage(shown, printer, preview);
  return preview ? preview->GetPageCount() - before : 1;
}

std::unique_ptr<IPrintBrowser> TQLBrowserPrints::Source(QWidget* browser) {
  auto* own = dynamic_cast<TQLBrowser*>(browser);
  if (!own) return nullptr;
  return std::make_unique<TQLBrowserPrint>(own, TPrintContext{settings_}, false);
}

std::unique_ptr<IPrintBrowser> TQLBrowserPrints::MakeOffscreen(QWidget* parent, IPrintBrowser* source) {
  auto* from = dynamic_cast<TQLBrowserPrint*>(source);
  TQLBrowser* shown = from ? from->Browser() : nullptr;
  TBrowserContext context{books_, settings_, output_};
  if (shown) {
    // The source's output and image plug-ins: its pages and plug-in pictures print as they
    // show.
    if (shown->FContext.Output) context.Output = shown->FContext.Output;
    context.ExternObjects = shown->FContext.ExternObjects;
  }
  auto* browser = new TQLBrowser(parent, context);
  browser->setAttribute(Qt::WA_DontShowOnScreen);
  browser->hide();
  browser->resize(600, 800);
  // Everything the source shows its pages with: fonts, switches, events, book, size; and the
  // layout's colours for links and marks.
  if (shown) {
    browser->AssignSettings(shown);
    browser->FColors = shown->FColors;
    browser->FUnderlineLinks = shown->FUnderlineLinks;
    browser->FBlockBackgrounds = shown->FBlockBackgrounds;
  }
  return std::make_unique<TQLBrowserPrint>(browser, TPrintContext{settings_}, true);
}
