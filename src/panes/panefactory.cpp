// The creators of the panes, by element code.

#include "panes/panefactory.h"

#include "core/settings.h"

#include "document/vocabulary_layout.h"
#include "panes/contentslayout.h"
#include "panes/searchresultslayout.h"
#include "panes/splitview.h"
#include "panes/standinpanes.h"
#include "ui/combobox.h"

namespace {

QWidget* CreateTreePane(uint16_t code, QWidget* container, bool transparent) {
  return new TStandInTreePane(container, transparent, code);
}

QWidget* CreateRegisterPane(QWidget* container, bool transparent) {
  return CreateTreePane(QLL_IDX, container, transparent);
}
QWidget* CreateIndexHitsPane(QWidget* container, bool transparent) {
  return CreateTreePane(QLL_IDXTOC, container, transparent);
}
QWidget* CreateHistoryPane(QWidget* container, bool transparent) {
  return CreateTreePane(QLL_PRIORTOC, container, transparent);
}
QWidget* CreateMarksPane(QWidget* container, bool transparent) {
  return CreateTreePane(QLL_MARKTOC, container, transparent);
}

QWidget* CreateSearchBox(QWidget* container) {
  auto* box = new TQLComboBox(container);
  box->setEditable(true);
  return box;
}

// The main window finds these by name.
QWidget* Named(QWidget* pane) {
  pane->setProperty("qlNamedPane", true);
  return pane;
}

}  // namespace

QWidget* TPaneFactory::CreateContentsPane(QWidget* container, bool transparent) const {
  TContentsContext context;
  context.Books = books_;
  context.Opener = opener_;
  context.Settings = settings_;
  context.EditHost = editHost_;
  if (TTools* settings = settings_) {
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.TreeHost.Option = context.Option;
    context.Language = settings->FLanguage.get();
  }
  return new TLayoutContentsPane(container, transparent, std::move(context));
}

QWidget* TPaneFactory::CreateSearchResultsPane(QWidget* container, bool transparent) const {
  TSearchTocContext context;
  context.Books = books_;
  context.Settings = settings_;
  if (TTools* settings = settings_) {
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.TreeHost.Option = context.Option;
    context.Language = settings->FLanguage.get();
  }
  if (ISearchPaneHost* host = searchHost_)
    context.FindBrowser = [host](const std::string& target) { return host->FindBrowserTarget(target); };
  auto* pane = new TLayoutSearchToc(container, transparent, std::move(context));
  if (IContentsOpener* opener = opener_)
    pane->OnSelect = [opener](QObject* sender, const std::string& book, const std::string& target,
                              const TQLDBItem* item,
                              const std::string& link) { opener->OpenLink(sender, book, target, item, link); };
  if (ISearchMainViewHost* host = mainView_) {
    pane->OnShowMainView = [host](QObject* sender, const std::string& target, const std::string& stylesheet,
                                  const std::string& query,
                                  tQLXDomNode* dom) { host->ShowDomInTarget(sender, target, stylesheet, query, dom); };
    pane->OnMainViewRequest = [host](QObject* sender, const std::string& target, const std::string& stylesheet,
                                     const std::string& query, const TStringList& hits) {
      host->MainViewRequest(sender, target, stylesheet, query, hits);
    };
  }
  return pane;
}

QWidget* TPaneFactory::CreateSearchResultsBar(QWidget* container) const {
  auto* bar = new TLayoutSearchTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
  // The hit buttons, when the layout asks for them, step through the page's hits.
  if (ISearchPaneHost* host = searchHost_) {
    bar->OnPrevHit = [host](QObject*) { host->PriorPageHit(); };
    bar->OnNextHit = [host](QObject*) { host->NextPageHit(); };
  }
  return bar;
}

QWidget* TPaneFactory::CreatePageHitsBar(QWidget* container) const {
  auto* bar = new TLayoutSearchPageButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
  if (ISearchPaneHost* host = searchHost_) {
    bar->OnFirst = [host](QObject*) { host->FirstPageHit(); };
    bar->OnPrev = [host](QObject*) { host->PriorPageHit(); };
    bar->OnNext = [host](QObject*) { host->NextPageHit(); };
    bar->OnLast = [host](QObject*) { host->LastPageHit(); };
  }
  bar->hide();
  return bar;
}

QWidget* TPaneFactory::CreatePane(uint16_t code, QWidget* container, bool transparent) {
  switch (code) {
    case QLL_BROWSER: return CreateDocumentBrowser(container, books_, settings_);
    case QLL_SPLITPANE: return new TStandInSplitPane(container, transparent, books_, settings_);
    case QLL_NOTE: return Named(new TStandInNote(container, transparent));
    case QLL_SCOMBO: return Named(CreateSearchBox(container));
    case QLL_TOC: return CreateContentsPane(container, transparent);
    case QLL_IDX: return CreateRegisterPane(container, transparent);
    case QLL_IDXTOC: return CreateIndexHitsPane(container, transparent);
    case QLL_PRIORTOC: return CreateHistoryPane(container, transparent);
    case QLL_MARKTOC: return CreateMarksPane(container, transparent);
    case QLL_SEARCHTOC: return Named(CreateSearchResultsPane(container, transparent));
    case QLL_SEARCHTOCBUTTONS: return CreateSearchResultsBar(container);
    case QLL_SEARCHPAGEBUTTONS: return CreatePageHitsBar(container);
    case QLL_SEARCHTOCLABEL: return new TQLSearchTocLabel(container);
    case QLL_TOCBUTTONS: return new TLayoutTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    case QLL_MAINVIEWBUTTONS:
    case QLL_IDXBUTTONS:
    case QLL_IDXTOCBUTTONS:
    case QLL_PRIORTOCBUTTONS:
    case QLL_MARKTOCBUTTONS: return new TStandInPaneBar(container);
    default: return nullptr;
  }
}
