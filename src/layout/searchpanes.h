#pragma once
// What the main window needs of a search-results pane and of the hit bars, and what a pane
// needs of the main window for its overview. The pane classes implement the first two;
// the main window knows no more of them.

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/stringlist.h"

class tQLXDomNode;

class ISearchResultsPane {
 public:
  virtual ~ISearchResultsPane() = default;
  // Fills the pane from a hit list; the number of documents (or of hits while the pane is
  // hidden).
  virtual int32_t FillSearchResults(const TStringList& hits, const std::string& query) = 0;
  virtual void ClearResults() = 0;
  virtual void SetStylesheet(const std::string& name) = 0;
  virtual void SetListMode(bool list) = 0;
  // bar: the sending button bar, or null.
  virtual void GoFirst() = 0;
  virtual void GoPrev(QObject* bar) = 0;
  virtual void GoNext(QObject* bar) = 0;
  virtual void GoLast() = 0;
  virtual void OpenMainView() = 0;
  // -3 shows the overview, -2 returns to the entry selected before it.
  virtual void TreeSelect(int32_t code) = 0;
  // Select without opening.
  virtual void SelectByLink(const std::string& book, const std::string& link) = 0;
  virtual void SelectBySiteId(const std::string& book, int32_t siteId) = 0;
  // "<book key>/<link>" of the selected entry with a document, else empty.
  virtual std::string GetSelectedLink() const = 0;
  // Set by the last selection: the entry stands first (index 0 or 1) or last.
  virtual bool AtFirst() const = 0;
  virtual bool AtLast() const = 0;
  // The browser target the pane opens its entries in.
  virtual std::string TargetName() const = 0;
  virtual QWidget* PagesLabel() const = 0;
};

// A bar that shows where the reader stands among the hits of the shown page.
class ISearchHitBar {
 public:
  virtual ~ISearchHitBar() = default;
  virtual void SetHitPosition(int32_t count, int32_t index) = 0;
};

// The main window's handlers of a pane's overview.
class ISearchMainViewHost {
 public:
  virtual ~ISearchMainViewHost() = default;
  // The pane hands its hits to the target browser's main view.
  virtual void MainViewRequest(QObject* sender, const std::string& target, const std::string& stylesheet,
                               const std::string& query, const TStringList& hits) = 0;
  // The pane built the overview itself; dom stays the caller's.
  virtual void ShowDomInTarget(QObject* sender, const std::string& target, const std::string& stylesheet,
                               const std::string& query, tQLXDomNode* dom) = 0;
};
