// The main view of search results: a browser holds the hits as its result list, and each
// page of BROWSERSEARCHRESULTS entries is built by the book set as a hierarchy tree and
// turned by the stylesheet into the overview the browser shows. A site-id result over a
// whole index is loaded page by page from the browser's own stored query.

#include <QElapsedTimer>
#include <QGuiApplication>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/options.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "document/xslt.h"
#include "library/bookset/bookset.h"
#include "library/bookset/xsltbookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "shell/silentbooks.h"
#include "ui/mainviewbuttons.h"

namespace {

// The site id of the first DOCUMENT of the tree, depth first; -1 without one.
int32_t FirstDocumentSiteId(const tQLXDomNode* node) {
  if (!node) return -1;
  if (node->Kind == nkElement && node->Code == QLX_DOCUMENT) return node->SeqNo;
  for (const auto& child : node->Children)
    if (int32_t id = FirstDocumentSiteId(child.get()); id >= 0) return id;
  return -1;
}

}  // namespace

void TFQLV1Main::ShowHitListInTarget(const TStringList* hits, const std::string& searchText, const std::string& target,
                                     const std::string& stylesheet) {
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (!browser) return;
  browser->SetSearchTerms(searchText);
  browser->FMainViewStylesheet = stylesheet;
  browser->FResultList = std::make_unique<TStringList>();
  if (hits) browser->FResultList->Assign(*hits);
  browser->FResultCount = 0;
  browser->FQueryPrefix.clear();
  if (TBookSet* books = Books(); books && UserOption(Opt::MAINVIEWBYRANKING) != "1")
    books->CanonicalizeHitList(*browser->FResultList);
  browser->SetResultStart(0);
  UpdateMainviewButtons(browser->FResultList->Count(), -1, browser);
  ActivatePageOf(browser);
}

void TFQLV1Main::ShowSiteIdsInTarget(const TStringList* hits, const std::string& searchText, const std::string& query,
                                     int32_t total, const std::string& target, const std::string& stylesheet) {
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (!browser) return;
  browser->SetSearchTerms(searchText);
  browser->FMainViewStylesheet = stylesheet;
  browser->FResultList = std::make_unique<TStringList>();
  if (hits) browser->FResultList->Assign(*hits);
  browser->FQueryPrefix = query.substr(0, query.find('['));
  browser->FResultCount = total;
  browser->SetResultStart(0);
  UpdateMainviewButtons(browser->GetResultCount(), 0, browser);
}

int32_t TFQLV1Main::CheckSiteIDs(TQLBrowser* browser, int32_t last) {
  TBookSet* books = Books();
  if (!browser || !books) return 0;
  if (!browser->FResultList) browser->FResultList = std::make_unique<TStringList>();
  TStringList& list = *browser->FResultList;
  if (last < list.Count()) return 0;
  // The query is made from the browser's own stored prefix, never from outside text.
  const std::string query =
      browser->FQueryPrefix + "[#" + std::to_string(list.Count()) + "...#" + std::to_string(last) + "]";
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<TStringList> hits = books->Search(query, false, true, false);
  LogDebug("CheckSiteIDs Search:" + query + " search for SiteIDs:" + std::to_string(clock.elapsed()) + "ms");
  if (!hits) return 0;
  list.AddStrings(*hits);
  return 1;
}

void TFQLV1Main::ShowMainViewFromSiteIds(QObject* sender) {
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
  BeginBusy(GetText(language, "Busy", "Bitte warten..."), false);
  struct TEnd {
    ~TEnd() { EndBusy(); }
  } end;
  TBookSet* books = Books();
  if (!browser || !browser->FResultList || !books) return;

  const int32_t start = browser->FResultStart;
  if (context_.Tools) context_.Tools->FMainViewPos = start;
  const int32_t perPage = ParseInt(UserOption(Opt::BROWSERSEARCHRESULTS));
  const int32_t total = browser->GetResultCount();
  const int32_t last = perPage != 0 ? std::min(start + perPage - 1, total - 1) : total - 1;
  CheckSiteIDs(browser, last);

  TStringList page;
  std::string anchorText;
  const TStringList& list = *browser->FResultList;
  for (int32_t i = std::max(start, 0); i <= last && i < list.Count(); ++i) {
    page.AddObject(list[i], list.Objects(i));
    const size_t hash = list[i].find('#');
    if (hash == std::string::npos) continue;
    for (std::string piece : plat::SplitSkippingEmpty(list[i].substr(hash + 1), '#')) {
      std::replace(piece.begin(), piece.end(), '^', '\n');
      if (anchorText.find(piece) != std::string::npos) continue;
      anchorText += (anchorText.empty() ? "" : "\n") + piece;
    }
  }
  const bool more = page.Count() < total;
  const bool several = total != 1;

  TWaitCursor cursor;
  TSilentBooks silent(books);
  if (context_.Tools) context_.Tools->FResultDom.reset();

  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<tQLXDomNode> overview = UserOption(Opt::MAINVIEWBYRANKING) == "1"
                                              ? books->BuildHierarchyList(&page, browser->GetSearchTerms())
                                              : books->BuildHierarchyTree(&page, browser->GetSearchTerms());
  LogDebug("Generate DomTree from SiteIDs(" + std::to_string(page.Count()) +
           ") time:" + std::to_string(clock.elapsed()));
  clock.restart();
  const std::string stylesheet = browser->FMainViewStylesheet;
  std::unique_ptr<tQLXDomNode> result;
  if (overview) {
    TBookSetXSLTDocuments documents(*books);
    TQLXSLT xslt;
    xslt.BookSet = &documents;
    result = xslt.Transform(overview.get(), vocDocument, LoadStyleSheet(stylesheet));
  }
  LogDebug("Parse DomTree from with Stylesheet time:" + std::to_string(clock.elapsed()));
  const int32_t firstSiteId = FirstDocumentSiteId(overview.get());
  if (context_.Tools && overview) context_.Tools->FResultDom = TakeOwnership(overview.release());

  if (!result) {
    browser->Clear();
    return;
  }
  browser->ClearCondition("Sitelistjump");
  browser->ClearCondition("Sitelistcount");
  if (more) browser->SetCondition("Sitelistjump");
  if (several) browser->SetCondition("Sitelistcount");
  browser->FAnchor.clear();
  browser->FAnchorIds.clear();
  for (const std::string& line : TextLines(anchorText))
    if (!line.empty()) browser->FAnchorIds.insert(line);
  browser->SetURL(stylesheet);
  LogDebug("Start Showing");
  browser->ShowDom(std::move(result));
  browser->FResultView = true;
  browser->FMainViewStylesheet = stylesheet;
  for (QWidget* pane : SearchPanes()) {
    auto* results = dynamic_cast<ISearchResultsPane*>(pane);
    if (!results || firstSiteId < 0) continue;
    try {
      results->SelectBySiteId("mainbook/mainbook", firstSiteId);
    } catch (...) {}
  }
}

void TFQLV1Main::MainViewRequest(QObject*, const std::string& target, const std::string& stylesheet,
                                 const std::string& searchText, const TStringList& hits) {
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (!browser) return;
  if (std::string position = UserOption(Opt::HISTORIEPOSFORMAINVIEW); !position.empty()) {
    if (position.rfind("func_", 0) == 0) position = "CALL:" + position;
    const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
    if (FHistory)
      FHistory->AddHistory("", position,
                           GetText(language, "SearchToc_MainView",
                                   "Gesamt\xFC"
                                   "bersicht"),
                           -1, "");
    browser->SetURL(position);
  }
  ActivatePageOf(browser);
  browser->SetSearchTerms(searchText);
  browser->FMainViewStylesheet = stylesheet;
  browser->SetCondition("Search");
  browser->FResultList = std::make_unique<TStringList>();
  browser->FResultList->Assign(hits);
  browser->FResultCount = 0;
  browser->FQueryPrefix.clear();
  if (TBookSet* books = Books(); books && UserOption(Opt::MAINVIEWBYRANKING) != "1")
    books->CanonicalizeHitList(*browser->FResultList);
  const bool toLast = UserOption(Opt::MAINVIEWTOLASTPOS) == "1" && context_.Tools;
  browser->SetResultStart(toLast ? context_.Tools->FMainViewPos : 0);
  UpdateMainviewButtons(browser->GetResultCount(), 0, browser);
}

void TFQLV1Main::ShowDomInTarget(QObject*, const std::string& target, const std::string& stylesheet,
                                 const std::string& searchText, tQLXDomNode* dom) {
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (!browser) return;
  browser->SetSearchTerms(searchText);
  // The browser takes a tree of its own; the pane keeps its one.
  std::unique_ptr<tQLXDomNode> copy;
  if (dom) {
    copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(dom);
    copy->Parent = nullptr;
  }
  browser->ShowDom(std::move(copy));
  browser->FMainViewStylesheet = stylesheet;
}

void TFQLV1Main::FuncNavigateMainView(QObject* sender) {
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
  const int32_t perPage = ParseInt(UserOption(Opt::BROWSERSEARCHRESULTS));
  if (!browser || perPage <= 0) return;
  const std::string step = plat::LowerCase(FActions.GetActionParameter(sender, "func_navigatemainview", "", ""));
  const int32_t start = browser->FResultStart;
  const int32_t total = browser->GetResultCount();
  const int32_t lastStart = total > 0 ? (total - 1) - ((total - 1) % perPage) : 0;
  if (step == "first")
    browser->SetResultStart(0);
  else if (step == "prev")
    browser->SetResultStart(std::max(start - perPage, 0));
  else if (step == "next")
    browser->SetResultStart(start + perPage >= total - 1 ? lastStart : start + perPage);
  else if (step == "last")
    browser->SetResultStart(lastStart);
}

void TFQLV1Main::FuncMainView(QObject* sender) {
  const std::string parameter = FActions.GetActionParameter(sender, "func_mainview", "", "");
  const std::string name = parameter.substr(0, parameter.find('^'));
  if (auto* pane = dynamic_cast<ISearchResultsPane*>(FindComponentByRef("NAME:" + name))) pane->OpenMainView();
}

void TFQLV1Main::UpdateMainviewButtons(int32_t count, int32_t position, QWidget* target) {
  const auto& bars = FControls.Panes.FMainviewBars;
  bool partlyHidden = false;
  for (const QPointer<QWidget>& bar : bars)
    if (bar && bar->isHidden()) partlyHidden = true;
  const std::string name = target ? plat::LowerCase(plat::FromQString(target->objectName())) : std::string();
  for (const QPointer<QWidget>& widget : bars) {
    auto* bar = dynamic_cast<TQLMainviewButtons*>(widget.data());
    if (!bar) continue;
    if (target && plat::LowerCase(bar->FTarget) != name) {
      if (partlyHidden) bar->hide();
      continue;
    }
    bar->SetCount(count);
    bar->SetPosition(position);
    if (partlyHidden && target) bar->show();
  }
}

void TFQLV1Main::SyncMainviewButtons(int32_t siteId) {
  for (const QPointer<QWidget>& widget : FControls.Panes.FMainviewBars) {
    auto* bar = dynamic_cast<TQLMainviewButtons*>(widget.data());
    if (!bar) continue;
    auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(bar->FTarget));
    if (!browser || !browser->FResultList || browser->FResultList->Empty()) continue;
    const TStringList& list = *browser->FResultList;
    for (int32_t i = 0; i < list.Count(); ++i) {
      std::string id = list[i].substr(list[i].rfind('/') + 1);
      id = id.substr(0, id.find('#'));
      id = id.substr(0, id.find('?'));
      if (ParseInt(id) == siteId) {
        bar->SetPosition(i);
        break;
      }
    }
  }
}

// step: 0 first, -1 previous, 1 next, 2 last.
void TFQLV1Main::MainviewStep(QObject* sender, int step) {
  auto* bar = dynamic_cast<TQLMainviewButtons*>(sender);
  if (!bar) return;
  const int32_t count = bar->Count();
  const int32_t position = bar->Position();
  if (step == -1 && position <= 0) {
    bar->SetPosition(0);
    return;
  }
  if ((step == 1 || step == 2) && position >= count - 1) {
    bar->SetPosition(count - 1);
    return;
  }
  const int32_t next = step == 0 ? 0 : step == -1 ? position - 1 : step == 1 ? position + 1 : count - 1;
  bar->SetPosition(next);
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(bar->FTarget));
  TBookSet* books = Books();
  if (!browser || !browser->FResultList || browser->FResultList->Empty() || !books) {
    bar->SetCount(0);
    bar->SetPosition(0);
    return;
  }
  CheckSiteIDs(browser, next);
  const TStringList& list = *browser->FResultList;
  if (next < 0 || next >= list.Count()) return;
  std::string link;
  books->SiteIDToLink(list[next], link);
  const std::string terms = plat::Trim(browser->GetSearchTerms());
  if (!terms.empty()) link += "?" + terms;
  FMainviewList.Browser = browser;
  FMainviewList.List = std::make_unique<TStringList>();
  FMainviewList.List->Assign(list);
  FMainviewList.Count = browser->FResultCount;
  FMainviewList.QueryPrefix = browser->FQueryPrefix;
  FMainviewList.Stylesheet = browser->FMainViewStylesheet;
  FMainviewList.Terms = browser->GetSearchTerms();
  LinkClicked(browser, link, "", browser->FFrameName);
}

void TFQLV1Main::KeepMainviewList() {
  TMainviewList kept = std::move(FMainviewList);
  FMainviewList = {};
  auto* browser = dynamic_cast<TQLBrowser*>(kept.Browser.data());
  if (!browser || !kept.List || browser->FResultList) return;
  browser->FResultList = std::move(kept.List);
  browser->FResultCount = kept.Count;
  browser->FQueryPrefix = kept.QueryPrefix;
  browser->FMainViewStylesheet = kept.Stylesheet;
  // The page keeps its marked words: a later step opens with the same terms.
  if (browser->GetSearchTerms().empty()) browser->SetSearchTerms(kept.Terms);
  SyncMainviewButtons(FCurrentSiteId);
}

void TFQLV1Main::MainviewFirst(QObject* sender) { MainviewStep(sender, 0); }
void TFQLV1Main::MainviewPrev(QObject* sender) { MainviewStep(sender, -1); }
void TFQLV1Main::MainviewNext(QObject* sender) { MainviewStep(sender, 1); }
void TFQLV1Main::MainviewLast(QObject* sender) { MainviewStep(sender, 2); }
