#pragma once
// The search-results pane: the documents of a hit list as a flat list or as a tree under
// their chapters, the overview link above them, the bars that step from document to
// document (and from hit to hit on the page shown), the bar of the page's hits and the
// pages label.

#include <QLabel>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/format.h"
#include "library/bookfiles/structureitem.h"
#include "panes/pagingbuttons.h"
#include "panes/treepanesetters.h"
#include "platform/stringlist.h"
#include "ui/imagebutton.h"
#include "layout/searchpanes.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class QAction;
class TBookSet;
class TQLBrowser;
class TQLLanguage;
class TTools;

// What the results pane and its bars need of the main window besides the overview: the
// moves between the hits of the page shown, and the browsers by target name.
class ISearchPaneHost {
 public:
  virtual ~ISearchPaneHost() = default;
  virtual void FirstPageHit() = 0;
  virtual void PriorPageHit() = 0;
  virtual void NextPageHit() = 0;
  virtual void LastPageHit() = 0;
  virtual QWidget* FindBrowserTarget(const std::string& name) = 0;
};

struct TSearchTocContext {
  TBookSet* Books = nullptr;
  // The overview's start position, its document and the contents overlay live here; may
  // be null.
  TTools* Settings = nullptr;
  // A user option's value ("1" means on).
  std::function<std::string(const std::string& name)> Option;
  const TQLLanguage* Language = nullptr;
  // The layout's image folder, with its trailing delimiter (Windows-1252).
  std::string ImageDir;
  TTreeViewHost TreeHost;
  // The browser of a target name; null when there is none.
  std::function<QWidget*(const std::string& target)> FindBrowser;
};

using TQLNavigateEvent = std::function<void(QObject* sender, const std::string& book, const std::string& target,
                                            const TQLDBItem* item, const std::string& link)>;
using TQLMainViewEvent = std::function<void(QObject* sender, const std::string& target, const std::string& stylesheet,
                                            const std::string& query, tQLXDomNode* dom)>;
using TQLMainViewRequestEvent =
    std::function<void(QObject* sender, const std::string& target, const std::string& stylesheet,
                       const std::string& query, const TStringList& hits)>;

// The label of the pages reached; its tooltip holds the language key of its text.
class TQLSearchTocLabel : public QLabel {
 public:
  explicit TQLSearchTocLabel(QWidget* owner);
  // The pane the label belongs to; empty: the first pane.
  std::string Target() const;
};

class TQLSearchTocButtons : public TPagingButtons, public ISearchHitBar {
 public:
  explicit TQLSearchTocButtons(QWidget* owner, const TQLLanguage* language = nullptr);

  void SetHitButtons(bool on);
  void SetFirstGlyph(const TQLBitmap* strip);
  void SetPrevGlyph(const TQLBitmap* strip);
  void SetPrevHitGlyph(const TQLBitmap* strip);
  void SetNextHitGlyph(const TQLBitmap* strip);
  void SetNextGlyph(const TQLBitmap* strip);
  void SetLastGlyph(const TQLBitmap* strip);
  void SetImageCount(int count);
  void ArrangeButtons();
  void ButtonClick(TQLButton* button) override;
  void SetHitPosition(int32_t count, int32_t index) override;

  TQLButton* First = nullptr;
  TQLButton* Prev = nullptr;
  TQLButton* PrevHit = nullptr;
  TQLButton* NextHit = nullptr;
  TQLButton* Next = nullptr;
  TQLButton* Last = nullptr;
  TNotifyEvent OnFirst, OnPrev, OnPrevHit, OnNextHit, OnNext, OnLast;
  bool TocAndPage = false;
  std::string Target;
  bool HitButtons = false;

 private:
  void SetGlyph(TQLButton* button, const TQLBitmap* strip);
};

class TQLSearchPageButtons : public TFourButtonBar, public ISearchHitBar {
 public:
  explicit TQLSearchPageButtons(QWidget* owner, const TQLLanguage* language = nullptr);
  void SetHitPosition(int32_t count, int32_t index) override;
};

class TQLSearchToc : public TQLPanel, public ISearchResultsPane, public TTreePaneSetters {
 public:
  TQLSearchToc(QWidget* owner, bool transparent, TSearchTocContext context);
  ~TQLSearchToc() override;

  // ISearchResultsPane
  int32_t FillSearchResults(const TStringList& hits, const std::string& query) override;
  void ClearResults() override;
  void SetStylesheet(const std::string& name) override { Stylesheet = name; }
  void SetListMode(bool list) override;
  void GoFirst() override;
  void GoPrev(QObject* bar) override;
  void GoNext(QObject* bar) override;
  void GoLast() override;
  void OpenMainView() override;
  void TreeSelect(int32_t code) override;
  void SelectByLink(const std::string& book, const std::string& link) override;
  void SelectBySiteId(const std::string& book, int32_t siteId) override;
  std::string GetSelectedLink() const override;
  bool AtFirst() const override { return FAtFirst; }
  bool AtLast() const override { return FAtLast; }
  std::string TargetName() const override { return Target; }
  QWidget* PagesLabel() const override { return FPagesLabel; }

  void SetTitle(const std::string& title);
  void SetButtonBars(const std::vector<TQLSearchTocButtons*>& bars);
  void SetPagesLabel(QLabel* label) { FPagesLabel = label; }
  // item: the popup entry chosen (its tag 0 means list), or null to refill as it is.
  void ViewModeClick(QAction* item);
  void SelectEntry(QObject* sender, TQLTreeNode* node);
  void UpdateButtons();
  void ShowMainView(QObject* label);
  void CollapseOthers(TQLTreeNode* node);
  void TreeExpand(QObject* tree, TQLTreeNode* node);
  void TreeClick();
  void SetFont(const TCanvasFont* font);
  void SetMainViewColor(TColor color);
  void SetTarget(const std::string& target);

  TQLTreeView* Tree() const { return FTree; }
  QLabel* MainViewLabel() const { return FMainViewLabel; }
  QMenu* PopupMenu() const { return FTree ? FTree->FPopupMenu : nullptr; }
  const std::vector<TQLSearchTocButtons*>& Bars() const { return ButtonBars; }
  const TStringList& Hits() const { return FHits; }
  const std::string& Query() const { return FQuery; }
  bool ListMode() const { return FListMode; }

  std::string Target;
  TQLNavigateEvent OnSelect;
  TQLMainViewEvent OnShowMainView;
  TQLMainViewRequestEvent OnMainViewRequest;
  TNotifyEvent OnClick;
  std::string RootCaption;
  std::string Stylesheet;
  TQLTreeNode* NodeBeforeMainView = nullptr;
  bool ShowRoot = true;
  bool CollapseGuard = false;
  TColor MainViewColor = clNone;
  int32_t ExpandLevel = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<TQLTreeView*> PaneTrees() const override { return {FTree}; }
  std::string Option(const char* name) const;
  std::string IconPath(const std::string& name) const;
  std::string Text(const char* key, const char* text, const TFormatArgs& args = {}) const;
  void ShowPages(int32_t reached, int32_t total);
  std::string OverlayCaption(const std::string& link) const;
  void AddListNode(TQLTreeNode* root, std::unique_ptr<TQLDBItem> item, const std::string& caption);
  int32_t BuildTree(std::vector<std::unique_ptr<TQLDBItem>>& chain);
  // Opens the closed ancestors of a node hidden in a collapsed branch, outermost first.
  void BringOut(TQLTreeNode* node);
  TQLBrowser* TargetBrowser() const;
  static bool StepsHits(QObject* bar);

  TSearchTocContext FContext;
  QLabel* FMainViewLabel = nullptr;
  TQLTreeView* FTree = nullptr;
  QAction* FAsList = nullptr;
  QAction* FAsTree = nullptr;
  std::vector<TQLSearchTocButtons*> ButtonBars;
  QPointer<QLabel> FPagesLabel;
  bool FListMode = false;
  TStringList FHits;
  std::string FQuery;
  bool FAtFirst = false;
  bool FAtLast = false;
};
