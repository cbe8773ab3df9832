#include "panes/historypane.h"

#include <utility>

#include "core/logging.h"
#include "library/bookset/bookset.h"

namespace {

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// "<book>/<link>;<target>" with site id 42 gives "<book>/42"; without "/" the bare id.
std::string PriorKey(const std::string& entry, int32_t siteId) {
  const size_t slash = entry.rfind('/');
  return (slash == std::string::npos ? std::string() : entry.substr(0, slash + 1)) + std::to_string(siteId);
}

}  // namespace

TQLPriorToc::TQLPriorToc(QWidget* owner, bool transparent, TItemPaneContext context)
    : TItemTreePane(owner, transparent, std::move(context)) {
  FTree->FOnSelect = [this](QObject* sender, TQLTreeNode* node) { SelectEntry(sender, node); };
}

void TQLPriorToc::ApplyLayoutSettings(const TLayoutTreeSettings& settings) { ApplyTreeSettings(settings); }

void TQLPriorToc::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLPriorTocButtons*> own;
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLPriorTocButtons*>(bar)) own.push_back(buttons);
  SetButtonBars(own);
}

void TQLPriorToc::SetButtonBars(const std::vector<TQLPriorTocButtons*>& bars) {
  ButtonBars = bars;
  BindStepBars(this, bars);
}

void TQLPriorToc::SetTitle(const std::string& title) {
  TItemTreePane::SetTitle(title);
  UpdateButtons();
}

int32_t TQLPriorToc::LoadPriorList(const TStringList& list) {
  int32_t count = 0;
  try {
    FTree->Clear(true);
    if (list.Empty() || !FContext.Books) {
      UpdateButtons();
      return 0;
    }
    TStringList keys;
    std::vector<std::string> entryKeys;
    for (int i = 0; i < list.Count(); ++i) {
      const auto siteId = static_cast<int32_t>(list.Objects(i));
      entryKeys.push_back(PriorKey(list[i], siteId));
      keys.AddObject(entryKeys.back(), list.Objects(i));
    }
    TQLDBItemList items = FContext.Books->ReadItemTree(keys, false, false);
    if (!items.empty()) {
      TQLTreeNode* root = AddRoot(nullptr);
      size_t cursor = 0;
      for (auto& item : items) {
        if (item->Reference || Blank(item->LinkTarget)) continue;
        // The node keeps the prior-list index of its entry: entries left out shift rows.
        const std::string key = item->BookKey + "/" + std::to_string(item->SiteID);
        size_t at = cursor;
        while (at < entryKeys.size() && entryKeys[at] != key && entryKeys[at] != std::to_string(item->SiteID)) ++at;
        if (at < entryKeys.size()) cursor = at + 1;
        item->Number = at < entryKeys.size() ? static_cast<int32_t>(at) : -1;
        AddItemNode(root, std::move(item));
        ++count;
      }
      root->Expand();
      FTree->SetSelected(nullptr);
    }
    FTree->UpdateView();
  } catch (const std::exception& error) { LogDebug(std::string("LoadHistory:") + error.what()); }
  UpdateButtons();
  return count;
}

void TQLPriorToc::LoadHistory(const TStringList& priorList) {
  if (!isVisible()) {
    // What the reader could select goes with the rebuild now, as it would then.
    FPendingList = &priorList;
    if (FTree) FTree->SetSelected(nullptr);
    return;
  }
  FPendingList = nullptr;
  LoadPriorList(priorList);
}

void TQLPriorToc::showEvent(QShowEvent* event) {
  TItemTreePane::showEvent(event);
  if (const TStringList* list = std::exchange(FPendingList, nullptr)) LoadPriorList(*list);
}

void TQLPriorToc::SelectEntry(QObject*, TQLTreeNode* node) {
  if (const TQLDBItem* item = ItemOf(node); item && !Blank(item->LinkTarget)) Navigate(*item);
  UpdateButtons();
}

void TQLPriorToc::Step(TQLTreeNode* node) {
  if (node) FTree->SetSelected(node);
  FTree->UpdateView();
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLPriorToc::GoFirst() {
  const auto& flat = FTree->FFlatList;
  if (flat.empty()) return Step(nullptr);
  Step(flat.size() > 1 ? flat[1] : FTree->FRoot);
}

void TQLPriorToc::GoPrev() {
  const int32_t i = FTree->FSelected ? FTree->IndexOf(FTree->FSelected) : -1;
  if (i <= 0) return;
  Step(FTree->FFlatList[static_cast<size_t>(i) - 1]);
}

void TQLPriorToc::GoNext() {
  const int32_t i = FTree->FSelected ? FTree->IndexOf(FTree->FSelected) : -1;
  const auto count = static_cast<int32_t>(FTree->FFlatList.size());
  if (i >= count - 1) return;
  Step(FTree->FFlatList[static_cast<size_t>(i + 1)]);
}

void TQLPriorToc::GoLast() {
  if (FTree->FFlatList.empty()) return;
  Step(FTree->FFlatList.back());
}

void TQLPriorToc::UpdateButtons() {
  std::vector<TFourButtonBar*> bars(ButtonBars.begin(), ButtonBars.end());
  EnableButtons(bars, false);
}

int32_t TQLPriorToc::GetSelectedPriorIndex() {
  const TQLDBItem* item = ItemOf(FTree ? FTree->FSelected : nullptr);
  return item ? item->Number : -1;
}
