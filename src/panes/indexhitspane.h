#pragma once
// The index-hits pane: the places of the register entry the reader chose, nested by their
// contents level under the publication title; the first is opened at once, and the bars
// (in "tocnpage" mode through the hits of the page first) step from place to place.

#include <QLabel>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/bookfiles/structureitem.h"
#include "panes/pagingbuttons.h"
#include "panes/searchresultspane.h"
#include "panes/treepanesetters.h"
#include "platform/stringlist.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class TBookSet;
class TQLBrowser;
class TQLLanguage;

struct TIndexTocContext {
  TBookSet* Books = nullptr;
  const TQLLanguage* Language = nullptr;
  // The layout's image folder, with its trailing delimiter (Windows-1252).
  std::string ImageDir;
  TTreeViewHost TreeHost;
  // The browser of a target name (empty: the default browser); null when there is none.
  std::function<QWidget*(const std::string& target)> FindBrowser;
};

class TQLIndexTocButtons : public TFourButtonBar, public ISearchHitBar {
 public:
  explicit TQLIndexTocButtons(QWidget* owner, const TQLLanguage* language = nullptr);
  // In "tocnpage" mode the document buttons stay on while the page has hits to step to.
  void SetHitPosition(int32_t count, int32_t index) override;
  bool TocAndPage = false;
};

class TQLIndexToc : public TQLPanel, public TTreePaneSetters {
 public:
  TQLIndexToc(QWidget* owner, bool transparent, TIndexTocContext context);
  ~TQLIndexToc() override;

  void SetButtonBars(const std::vector<TQLIndexTocButtons*>& bars);
  void SetPagesLabel(QLabel* label) { FPagesLabel = label; }
  void SetTitle(const std::string& title);
  int32_t FillIndexHits(const TStringList& hits);
  void SetFont(const TCanvasFont* font);
  void SelectEntry(TQLTreeNode* node);
  void GoFirst();
  void GoPrev(QObject* sender);
  void GoNext(QObject* sender);
  void GoLast();
  void TreeKeyDown(uint16_t& key);
  void UpdateButtons();

  TQLTreeView* Tree() const { return FTree; }
  QLabel* PagesLabel() const { return FPagesLabel; }
  const std::vector<TQLIndexTocButtons*>& Bars() const { return FButtonBars; }

  std::string Target;
  TQLNavigateEvent OnSelect;
  std::string FRootCaption;
  bool FShowRoot = true;

 private:
  std::vector<TQLTreeView*> PaneTrees() const override { return {FTree}; }
  std::string IconPath(const std::string& name) const { return FContext.ImageDir + name; }
  TQLBrowser* DefaultBrowser() const;
  void AfterMove();

  TIndexTocContext FContext;
  TQLTreeView* FTree = nullptr;
  std::vector<TQLIndexTocButtons*> FButtonBars;
  QPointer<QLabel> FPagesLabel;
};
