#pragma once
// The layout's pane factory: the browsers, the split view, the note pane, the paging bars
// and the navigation panes. Each kind is made by one creator, so a pane's own class takes
// over from its stand-in in one place.

#include <cstdint>

#include "ui/layout/controlfactory.h"

class IContentsEditHost;
class IContentsOpener;
class ISearchMainViewHost;
class ISearchPaneHost;
class TBookSet;
class TTools;

class TPaneFactory : public ILayoutPaneFactory {
 public:
  // None is owned; the browsers read their documents and settings there, and the contents
  // pane hands the pages it opens to the opener (nothing opens without one).
  // The search-results panes hand their overviews to mainView and their bars step through
  // the page's hits through searchHost. The contents pane's edit commands run their editor
  // and questions through editHost.
  TPaneFactory(TBookSet* books, TTools* settings, IContentsOpener* opener = nullptr,
               ISearchMainViewHost* mainView = nullptr, ISearchPaneHost* searchHost = nullptr,
               IContentsEditHost* editHost = nullptr)
      : books_(books),
        settings_(settings),
        opener_(opener),
        mainView_(mainView),
        searchHost_(searchHost),
        editHost_(editHost) {}
  // Null for a code it does not make.
  QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) override;

 private:
  QWidget* CreateContentsPane(QWidget* container, bool transparent) const;
  QWidget* CreateSearchResultsPane(QWidget* container, bool transparent) const;
  QWidget* CreateSearchResultsBar(QWidget* container) const;
  QWidget* CreatePageHitsBar(QWidget* container) const;

  TBookSet* books_;
  TTools* settings_;
  IContentsOpener* opener_;
  ISearchMainViewHost* mainView_;
  ISearchPaneHost* searchHost_;
  IContentsEditHost* editHost_;
};
