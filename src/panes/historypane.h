#pragma once
// The history pane: the main window's prior list as a flat list of page titles under the
// publication's title, with its First/Prev/Next/Last bars.

#include <functional>
#include <string>
#include <vector>

#include "library/bookset/bookset.h"
#include "panes/itemtreepane.h"
#include "shell/history.h"

class TQLPriorToc : public TItemTreePane, public ILayoutTreePane, public IPriorListPane {
 public:
  TQLPriorToc(QWidget* owner, bool transparent, TItemPaneContext context);

  void SetButtonBars(const std::vector<TQLPriorTocButtons*>& bars);
  // Entries with site ids → the number of entry nodes. Entries whose page the book set
  // cannot find, and commands, are not shown.
  int32_t LoadPriorList(const TStringList& list);
  void SelectEntry(QObject* sender, TQLTreeNode* node);
  void GoFirst();
  void GoPrev();
  void GoNext();
  void GoLast();
  void UpdateButtons();
  // Row of the selected node below the root; -1 for none or the root. Rows and entries
  // differ once an entry is left out: deleting goes by GetSelectedPriorIndex.
  int32_t GetSelectedIndex() const;

  // IPriorListPane. A pane out of sight is rebuilt once it comes into view: the prior list
  // of a long day is not read again at every page change for nobody to see. The list is the
  // main window's, which keeps it as long as its panes. A pane in view takes a new entry by
  // appending its row (AppendPriorEntry), or is rebuilt when it cannot.
  void LoadHistory(const TStringList& priorList) override;
  void PriorEntryAdded(const TStringList& priorList) override;
  // Adds the rows of the list's last entry, as a rebuild would show them; false (nothing
  // changed) when the pane was not built from the list without that entry.
  bool AppendPriorEntry(const TStringList& list);
  int32_t GetSelectedPriorIndex() override;
  // ILayoutTreePane
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  void SetTitle(const std::string& title) override;

  const std::vector<TQLPriorTocButtons*>& Bars() const { return ButtonBars; }

 private:
  void showEvent(QShowEvent* event) override;
  void Step(TQLTreeNode* node);
  void HideUntilShown(const TStringList& priorList);
  // Nodes for the items, numbered with their entries' indexes; the number added.
  int32_t AddItemNodes(TQLTreeNode*& root, TQLDBItemList& items,
                       const std::function<int32_t(const TQLDBItem& item)>& entryOf);
  // Reads the items of entry index on from where the reading stopped and adds their nodes.
  int32_t AddEntryNodes(TQLTreeNode*& root, const TStringList& list, int32_t index);
  std::vector<TQLPriorTocButtons*> ButtonBars;
  const TStringList* FPendingList = nullptr;  // shown at the next showing
  // How far the tree follows the prior list: the entries read and where the reading of
  // their items stopped.
  bool FAppendable = false;
  int32_t FEntriesRead = 0;
  TItemTreeRead FRead;
};
