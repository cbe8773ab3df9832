/*
 * Builds a tree of nodes from a list of prior entries and keeps the two in step. An added entry is
 * first tried as an append to the standing tree; if that is refused, the whole list is loaded
 * again. While the pane is not visible neither happens: the list's address is kept and the next
 * show does the load. FRead is handed from one entry's read to the next, and FAppendable tells
 * whether the tree may still be extended from FEntriesRead entries.
 */
#include "panes/historypane.h"

#include <functional>
#include <utility>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "library/bookset/bookset.h"

namespace {

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// "<book>/<link>;<target>" with site id 42 gives "<book>/42"; without "/" the bare id.
std::string PriorKey(const std::string& entry, int32_t siteId) {
  // The last slash splits, so a book key may itself hold slashes: "a/b/7;x" with id 42 gives
  // "a/b/42".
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
  // Bars of another type are dropped here, as the cast gives null for them.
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

// root is shared by successive calls, so many entries hang under one root. It is made before the
// items are filtered and can therefore stand with a count of 0.
int32_t TQLPriorToc::AddItemNodes(TQLTreeNode*& root, TQLDBItemList& items,
                                  const std::function<int32_t(const TQLDBItem& item)>& entryOf) {
  if (items.empty()) return 0;
  if (!root) root = AddRoot(nullptr);
  int32_t count = 0;
  for (auto& item : items) {
    // Skipped items never reach entryOf, so they cannot advance a cursor it keeps.
    if (item->Reference || Blank(item->LinkTarget)) continue;
    // The node keeps the prior-list index of its entry: entries left out shift rows.
    item->Number = entryOf(*item);
    AddItemNode(root, std::move(item));
    ++count;
  }
  return count;
}

int32_t TQLPriorToc::AddEntryNodes(TQLTreeNode*& root, const TStringList& list, int32_t index) {
  const auto siteId = static_cast<int32_t>(list.Objects(index));
  const std::string key = PriorKey(list[index], siteId);
  TStringList keys;
  keys.AddObject(key, list.Objects(index));
  TQLDBItemList items = FContext.Books->ReadItemTree(keys, false, FRead);
  // The entry's own place carries its index; an ancestor shown with it is no entry's.
  return AddItemNodes(root, items, [&](const TQLDBItem& item) {
    // For key "bk/42" the item 42 of book bk gets index, while its ancestor bk/7 gets -1. A bare
    // key "42" matches on the id alone.
    const std::string bare = std::to_string(item.SiteID);
    return key == item.BookKey + "/" + bare || key == bare ? index : -1;
  });
}

int32_t TQLPriorToc::LoadPriorList(const TStringList& list) {
  int32_t count = 0;
  // Stays false if a read throws, so the next added entry causes a full load.
  FAppendable = false;
  FEntriesRead = list.Count();
  FRead = {};
  try {
    FTree->Clear(true);
    if (list.Empty() || !FContext.Books) {
      // An empty list counts as read: its first entry passes the append check as 1 == 0 + 1.
      FAppendable = FContext.Books != nullptr;
      UpdateButtons();
      return 0;
    }
    TQLTreeNode* root = nullptr;
    for (int32_t i = 0; i < list.Count(); ++i) count += AddEntryNodes(root, list, i);
    if (!FRead.Exact) {
      // A book served from afar reads each list afresh: one read of them all, each node
      // taking the first entry on whose key matches.
      FTree->Clear(false);
      // The old root went with the cleared nodes; null makes AddItemNodes create a new one.
      root = nullptr;
      TStringList keys;
      std::vector<std::string> entryKeys;
      for (int i = 0; i < list.Count(); ++i) {
        entryKeys.push_back(PriorKey(list[i], static_cast<int32_t>(list.Objects(i))));
        keys.AddObject(entryKeys.back(), list.Objects(i));
      }
      TQLDBItemList items = FContext.Books->ReadItemTree(keys, false, false);
      size_t cursor = 0;
      count = AddItemNodes(root, items, [&](const TQLDBItem& item) {
        const std::string bare = std::to_string(item.SiteID);
        const std::string key = item.BookKey + "/" + bare;
        // The cursor only moves forward, so repeated entries get their own index: keys bk/5, bk/7,
        // bk/5 met in that order give 0, 1, 2. An item without a match gets -1 and leaves the
        // cursor where it was.
        size_t at = cursor;
        while (at < entryKeys.size() && entryKeys[at] != key && entryKeys[at] != bare) ++at;
        if (at < entryKeys.size()) cursor = at + 1;
        return at < entryKeys.size() ? static_cast<int32_t>(at) : -1;
      });
    }
    if (root) {
      root->Expand();
      FTree->SetSelected(nullptr);
    }
    FTree->UpdateView();
    FAppendable = FRead.Exact;
  } catch (const std::exception& error) { LogDebug(std::string("LoadHistory:") + error.what()); }
  UpdateButtons();
  return count;
}

// False asks the caller for a full load, which also clears rows already added here. Only the count
// is compared: after 5 entries read, a list of 6 may append, but 5 or 7 may not.
bool TQLPriorToc::AppendPriorEntry(const TStringList& list) {
  if (!FAppendable || !FContext.Books || list.Count() != FEntriesRead + 1) return false;
  // A rebuild would give the root the title and visibility of now, and open it.
  TQLTreeNode* root = FTree->FRoot;
  if (root && (!root->FExpanded || root->FVisible != ShowRoot || root->FCaption != DecodeEntities(Title, true)))
    return false;
  FAppendable = false;  // until the rows stand
  try {
    const size_t before = FTree->FFlatList.size();
    AddEntryNodes(root, list, list.Count() - 1);
    // This one read can end the exact state, and FAppendable then stays false.
    if (!FRead.Exact) return false;
    FEntriesRead = list.Count();
    // As after a rebuild: nothing selected, the view from its top.
    FTree->SetSelected(nullptr);
    FTree->ScrollHome();
    FTree->UpdateViewAppended(FTree->FFlatList.size() - before);
    FAppendable = true;
  } catch (const std::exception& error) {
    LogDebug(std::string("LoadHistory:") + error.what());
    return false;
  }
  UpdateButtons();
  return true;
}

// Keeps a pointer, not a copy, so the list must live until the pane is shown.
void TQLPriorToc::HideUntilShown(const TStringList& priorList) {
  // What the reader could select goes with the rebuild now, as it would then.
  FPendingList = &priorList;
  FAppendable = false;
  if (FTree) FTree->SetSelected(nullptr);
}

void TQLPriorToc::LoadHistory(const TStringList& priorList) {
  if (!isVisible()) return HideUntilShown(priorList);
  FPendingList = nullptr;
  LoadPriorList(priorList);
}

void TQLPriorToc::PriorEntryAdded(const TStringList& priorList) {
  if (!isVisible()) return HideUntilShown(priorList);
  if (!AppendPriorEntry(priorList)) LoadPriorList(priorList);
}

void TQLPriorToc::showEvent(QShowEvent* event) {
  TItemTreePane::showEvent(event);
  // Cleared before loading, so several entries added while hidden cost one load, of the list as it
  // is now.
  if (const TStringList* list = std::exchange(FPendingList, nullptr)) LoadPriorList(*list);
}

void TQLPriorToc::SelectEntry(QObject*, TQLTreeNode* node) {
  if (const TQLDBItem* item = ItemOf(node); item && !Blank(item->LinkTarget)) Navigate(*item);
  UpdateButtons();
}

// A null node keeps the selection and opens its item again.
void TQLPriorToc::Step(TQLTreeNode* node) {
  if (node) FTree->SetSelected(node);
  FTree->UpdateView();
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLPriorToc::GoFirst() {
  const auto& flat = FTree->FFlatList;
  if (flat.empty()) return Step(nullptr);
  // Row 0 is the root, so the first entry is row 1.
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
  // Without a selection i is -1: with 3 rows the step goes to row 0, with none -1 >= -1 returns.
  // The signed count makes this work.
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

int32_t TQLPriorToc::GetSelectedIndex() const {
  if (!FTree || !FTree->FSelected) return -1;
  // Leaves out the root row: row 3 gives 2, and the root gives -1, like no selection.
  return FTree->IndexOf(FTree->FSelected) - 1;
}

// Unlike the row index, this is the position in the prior list, as stored in Number; -1 for the
// root or an ancestor that is no entry.
int32_t TQLPriorToc::GetSelectedPriorIndex() {
  const TQLDBItem* item = ItemOf(FTree ? FTree->FSelected : nullptr);
  return item ? item->Number : -1;
}
