// Sub-documents loaded after the page shows, the end of every layout chain, the footnote
// companion that follows the reader, and the page's comments in companions of their own.

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <vector>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"

namespace {

constexpr char kFootnoteCompanion[] = "SYNCFOOTNOTE";

class TLoadingGuard {
 public:
  explicit TLoadingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TLoadingGuard() { flag_ = false; }
  TLoadingGuard(const TLoadingGuard&) = delete;
  TLoadingGuard& operator=(const TLoadingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TQLBrowser::QueueSubDoc(const std::string& name, tQLXDomNode& node) {
  FSubDocsPending = true;
  if (FSubDocQueued.insert(&node).second) FSubDocQueue.emplace_back(name, &node);
}

void TQLBrowser::StartSubDocLoader() {
  if (!FSubDocQueue.empty() && FSubDocTimer && !FSubDocTimer->isActive()) FSubDocTimer->start();
}

bool TQLBrowser::LoadSubDoc(const std::string& name, tQLXDomNode& node) {
  HBArray bytes;
  if (FContext.BookSet && !name.empty()) {
    try {
      FContext.BookSet->LoadFile(FBook, name + ".xml", bytes);
    } catch (const std::exception&) { bytes.clear(); }
  }
  if (bytes.empty()) {
    LogError("Cannot Load subdoc:" + name + ".xml");
    return false;
  }
  TQLXParser parser(vocDocument);
  const std::string book = FBook.empty() ? "mainbook/mainbook" : FBook;
  if (FContext.Settings) parser.SetBasePath(FContext.Settings->FProgramDir + book);
  parser.SetData(std::move(bytes));
  std::string terms;
  for (const std::string& term : FSearchTerms) terms += term + "\r\n";
  int32_t hits = 0;
  int32_t count = 0;
  if (!parser.Parse(FAnchor, terms, hits, count)) return false;
  std::unique_ptr<tQLXDomNode> tree = parser.DetachRoot();
  if (!tree) return false;
  tree->Parent = &node;
  node.Children.push_back(std::move(tree));
  FNodesRun = -1;  // the flat node list is made again
  return true;
}

void TQLBrowser::LoadPendingSubDocs() {
  if (FSubDocQueue.empty() || FSubDocLoading) {
    if (FSubDocTimer) FSubDocTimer->stop();
    return;
  }
  TLoadingGuard guard(FSubDocLoading);
  const int32_t run = FLayoutRun;
  {
    TBusyPhase busy(Translate("SubdocBusy", "Bitte warten, Daten werden nachgeladen..."), true);
    const size_t total = FSubDocQueue.size();
    // Panes other than the main one that received a sub-document: each is refitted once the
    // queue is drained, not once per sub-document (a table with one in every row would be
    // laid out again for each).
    std::vector<QPointer<QWidget>> refit;
    while (!FSubDocQueue.empty()) {
      UpdateBusy(std::to_string(total - FSubDocQueue.size()) + "/" + std::to_string(total), false);
      const bool cancelled = BusyCancelled();
      // The pump may have shown another page: its queue and tree are not ours to touch.
      if (run != FLayoutRun) return;
      if (cancelled) {
        if (FMainPane) RelayoutPaneBoxes(PaneWidget(FMainPane));
        LogWarning("User calceled loading of subdocs");
        if (FSubDocTimer) FSubDocTimer->stop();
        FSubDocQueue.clear();
        FSubDocQueued.clear();
        break;
      }
      const auto [name, node] = FSubDocQueue.front();
      FSubDocQueue.pop_front();
      FSubDocQueued.erase(node);
      if (node->Children.empty() && !LoadSubDoc(name, *node)) continue;
      if (auto* data = NodeData<TQLXSubDocData>(node)) {
        data->Loaded = true;
        // A sub-document in another pane refits that pane.
        QWidget* pane = data->Pane ? data->Pane->Control.data() : nullptr;
        QWidget* target = pane && FMainPane && pane != PaneBox(FMainPane) ? pane->parentWidget() : nullptr;
        if (target && std::find(refit.begin(), refit.end(), target) == refit.end()) refit.emplace_back(target);
      }
    }
    // The main pane is refitted below in any case.
    for (const QPointer<QWidget>& target : refit)
      if (target && FMainPane && target != PaneBox(FMainPane) && run == FLayoutRun) RelayoutPaneBoxes(target);
    if (run != FLayoutRun) return;
    FSubDocsPending = false;
    if (FMainPane) RelayoutPaneBoxes(PaneWidget(FMainPane));
    if (!FLayout->LeftMarginals.empty() || !FLayout->RightMarginals.empty()) {
      if (!PumpOnce(run)) return;
      if (FMainPane) RelayoutPaneBoxes(PaneWidget(FMainPane));
    }
    RepaintAll();
  }
  if (run != FLayoutRun) return;
  LoadFormValues();
  FillMarkToolbar();
  FinishLayout();
  FLayoutPending = false;
  if (FSubDocTimer) FSubDocTimer->stop();
}

TQLBrowser* TQLBrowser::Companion(const std::string& name) const {
  for (const auto& [key, browser] : FCompanionBrowsers)
    if (plat::AnsiSameText(key, name)) return browser.data();
  return nullptr;
}

void TQLBrowser::ShowCommentInCompanion(const tQLXDomNode& node) {
  if (FCompanionBrowsers.empty()) return;
  const std::string id = GetAttr(node.Attrs, QLXA_ID);
  if (id.empty()) return;
  TQLBrowser* companion = Companion(id);
  if (!companion || companion == this) return;
  // Pictures of the comment come from the page's book.
  if (!FBook.empty()) companion->FBook = FBook;
  companion->ShowNodeInDefaultScreen(node);
}

std::vector<tQLXDomNode*> TQLBrowser::FootnotesInOrder() const {
  // In the order of the page, not of their names ("fn10" comes after "fn9"); the places in
  // the page's node list, since copies of a tree (a relayout) carry no sequence numbers.
  std::vector<std::pair<int32_t, tQLXDomNode*>> placed;
  for (const auto& [id, footnote] : FFootnotes)
    if (footnote) {
      const int32_t place = NodeIndex(footnote);
      placed.emplace_back(place < 0 ? std::numeric_limits<int32_t>::max() : place, footnote);
    }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<tQLXDomNode*> footnotes;
  for (const auto& [place, footnote] : placed) footnotes.push_back(footnote);
  return footnotes;
}

void TQLBrowser::FinishLayout() {
  if (OnHitCount) OnHitCount(this);
  bool registered = false;
  for (const auto& [key, browser] : FCompanionBrowsers) registered = registered || plat::AnsiSameText(key, kFootnoteCompanion);
  if (!registered) return;
  auto document = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = document->AddChild(nkElement, QLX_FILE);
  file->AddChild(nkElement, QLX_SCREEN);
  tQLXDomNode* centre = file->AddChild(nkElement, QLX_SCRMIDDLE)->AddChild(nkElement, QLX_PANECENTER);
  for (tQLXDomNode* footnote : FootnotesInOrder()) {
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(footnote);
    copy->Parent = centre;
    centre->Children.push_back(std::move(copy));
  }
  if (TQLBrowser* companion = Companion(kFootnoteCompanion)) {
    companion->ShowDom(std::move(document), false);
    FFootnoteShown = true;
  }
}

void TQLBrowser::PostFootnoteSync() { PostMessageTo(this, WM_BROWSER_FOOTNOTESYNC, 0, FLayoutRun); }

void TQLBrowser::PMFootnoteSync(int32_t run) {
  if (run != FLayoutRun) {
    LogDebug("cancel FootnoteSync (msg:" + std::to_string(run) + " session:" + std::to_string(FLayoutRun));
    return;
  }
  if (FLayout->PendingFootnote.empty()) return;
  // After a click on a number the pane keeps that note while the same first reference stays
  // in view (the click's own repaint among them); it follows again when another one shows.
  if (FLayout->PendingFootnote == FHeldFootnote) {
    FLayout->PendingFootnote.clear();
    return;
  }
  FHeldFootnote.clear();
  FLastFootnote = FLayout->PendingFootnote;
  if (TQLBrowser* companion = Companion(kFootnoteCompanion)) ScrollToAnchor(companion, FLayout->PendingFootnote);
  FLayout->PendingFootnote.clear();
}

void TQLBrowser::ScrollToAnchor(TQLBrowser* browser, std::string name) {
  if (!browser) return;
  if (!name.empty() && name[0] == '#') name.erase(0, 1);
  if (const tIDPos* record = browser->FindIdAnchor(name)) {
    browser->FScrollTarget.clear();
    browser->ScrollToPosition(*record, record->X, record->Y);
    browser->ShowWholeTopLine(*record);
  }
}
