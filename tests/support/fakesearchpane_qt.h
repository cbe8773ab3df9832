/*
 * Replaces a results pane with a bare widget that logs instead of showing hits. Commands append
 * words to one list in order of arrival, so a test can check their sequence, and the queries
 * answer from public fields. A fill also keeps the hit count and the query, then runs a callback
 * that may act on the pane again.
 */
#pragma once
// A search-results pane as the main window sees it: it records what it is told and answers
// with what the test set.

#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "layout/searchpanes.h"

namespace quilltest {

class TFakeSearchPane : public QWidget, public ISearchResultsPane {
 public:
  explicit TFakeSearchPane(QWidget* parent = nullptr, const char* name = nullptr) : QWidget(parent) {
    if (name) setObjectName(name);
  }
  // The fields and the "fill" entry are set before onFill runs, so the callback can read them and
  // anything it logs comes after "fill".
  int32_t FillSearchResults(const TStringList& hits, const std::string& query) override {
    filled = hits.Count();
    words = query;
    calls.push_back("fill");
    if (onFill) onFill();
    return hits.Count();
  }
  void ClearResults() override { calls.push_back("clear"); }
  void SetStylesheet(const std::string& name) override { stylesheet = name; }
  void SetListMode(bool list) override { calls.push_back(list ? "list" : "tree"); }
  void GoFirst() override { calls.push_back("first"); }
  void GoPrev(QObject*) override { calls.push_back("prev"); }
  void GoNext(QObject*) override { calls.push_back("next"); }
  void GoLast() override { calls.push_back("last"); }
  void OpenMainView() override { calls.push_back("mainview"); }
  void TreeSelect(int32_t) override {}
  void SelectByLink(const std::string& book, const std::string& link) override {
    selected.push_back(book + " " + link);
    calls.push_back("select " + selected.back());
  }
  // For book "a" and site id 7, selected gets "a #7" and calls gets "select a #7"; the # marks an
  // id apart from a link.
  void SelectBySiteId(const std::string& book, int32_t siteId) override {
    selected.push_back(book + " #" + std::to_string(siteId));
    calls.push_back("select " + selected.back());
  }
  std::string GetSelectedLink() const override { return selectedLink; }
  bool AtFirst() const override { return first; }
  bool AtLast() const override { return last; }
  std::string TargetName() const override { return target; }
  QWidget* PagesLabel() const override { return pagesLabel; }

  // -1 means no fill has happened, while 0 means a fill without hits.
  int32_t filled = -1;
  std::string words, stylesheet, selectedLink, target;
  std::vector<std::string> calls, selected;
  bool first = false, last = false;
  // Null until the test sets it; this class neither creates nor deletes the label.
  QLabel* pagesLabel = nullptr;
  // Run after a fill, as the real pane opens its first entry then.
  std::function<void()> onFill;
};

}  // namespace quilltest
