#pragma once
// The history pane: the main window's prior list as a flat list of page titles under the
// publication's title, with its First/Prev/Next/Last bars.

#include <string>
#include <vector>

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

  // IPriorListPane. A pane out of sight is rebuilt once it comes into view: the prior list
  // of a long day is not read again at every page change for nobody to see. The list is the
  // main window's, which keeps it as long as its panes.
  void LoadHistory(const TStringList& priorList) override;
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
  std::vector<TQLPriorTocButtons*> ButtonBars;
  const TStringList* FPendingList = nullptr;  // shown at the next showing
};
