#pragma once
// What the history pane and the marks pane share: a bordered panel with a tree of
// structure items under a root title node, the item icons of the image folder, and the
// four-button bars they step with.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/bookfiles/structureitem.h"
#include "panes/pagingbuttons.h"
#include "panes/treepanesetters.h"
#include "layout/layoutpanes.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class TBookSet;
class TQLLanguage;
struct TCanvasFont;

struct TItemPaneContext {
  TBookSet* Books = nullptr;
  // Opens an entry's page (the main window's OpenLink).
  std::function<void(QObject* sender, const std::string& book, const std::string& target, const TQLDBItem* item,
                     const std::string& link)>
      Navigate;
  std::function<std::string(const std::string& name)> Option;
  const TQLLanguage* Language = nullptr;
  // The image folder, with its trailing delimiter.
  std::string ImageDir;
  TTreeViewHost TreeHost;
};

class TItemTreePane : public TQLPanel, public TTreePaneSetters {
 public:
  TItemTreePane(QWidget* owner, bool transparent, TItemPaneContext context);
  ~TItemTreePane() override;

  void SetTitle(const std::string& title);
  void SetFont(const TCanvasFont* font);
  void ApplyTreeSettings(const TLayoutTreeSettings& settings);
  TQLTreeView* Tree() const { return FTree; }
  static TQLDBItem* ItemOf(const TQLTreeNode* node);

  std::string Target;
  std::string Title;
  bool ShowRoot = true;

 protected:
  void Resize() override;
  std::vector<TQLTreeView*> PaneTrees() const override { return {FTree}; }
  std::string Option(const char* name) const;
  std::string IconPath(const std::string& name) const;
  TQLTreeNode* AddRoot(std::unique_ptr<TQLDBItem> item);
  // A node for the item with the item's icons (book, topic book or topic).
  TQLTreeNode* AddItemNode(TQLTreeNode* parent, std::unique_ptr<TQLDBItem> item);
  void Navigate(const TQLDBItem& item);
  // Enables the bars' buttons; noSelectionEnds: First and Last stay usable without a
  // selection (the marks pane).
  void EnableButtons(const std::vector<TFourButtonBar*>& bars, bool noSelectionEnds);

  TItemPaneContext FContext;
  TQLTreeView* FTree = nullptr;
};

class TQLPriorTocButtons : public TFourButtonBar, public ILayoutPaneBar {
 public:
  explicit TQLPriorTocButtons(QWidget* owner, const TQLLanguage* language = nullptr);
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return Target; }
  std::string Target;

 protected:
  TQLPriorTocButtons(QWidget* owner, const TQLLanguage* language, const std::array<TButtonText, 4>& hints)
      : TFourButtonBar(owner, language, hints, false) {}
};
