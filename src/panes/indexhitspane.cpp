// The index-hits pane: filling the places, opening one, stepping through them and the
// page's hits.

#include "panes/indexhitspane.h"

#include <algorithm>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "library/bookset/bookset.h"
#include "panes/contentspane.h"
#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

// Windows virtual-key numbers: TreeKeyDown compares them with the key the tree reports, so Qt::Key
// values would not match here.
constexpr uint16_t VK_END = 0x23, VK_HOME = 0x24, VK_UP = 0x26, VK_DOWN = 0x28;

TQLDBItem* ItemOf(const TQLTreeNode* node) { return TQLInhalt::ItemOf(node); }
bool HasDocument(const TQLDBItem* item) { return TQLInhalt::HasDocument(item); }

// The cast gives null for a null sender and for the pane itself. The arrow keys (sender: the pane)
// and the opening of the first place (sender: null) therefore go from row to row, and only a bar
// in "tocnpage" mode steps through hits.
bool StepsHits(QObject* sender) {
  const auto* bar = dynamic_cast<const TQLIndexTocButtons*>(sender);
  return bar && bar->TocAndPage;
}

}  // namespace

// --- TQLIndexTocButtons --------------------------------------------------------------------

TQLIndexTocButtons::TQLIndexTocButtons(QWidget* owner, const TQLLanguage* language)
    : TFourButtonBar(owner, language,
                     {{{"IndexToc_Last", "Letzte Seite"},
                       {"IndexToc_Next",
                        "N\xE4"
                        "chste Seite"},
                       {"IndexToc_Prev", "Vorherige Seite"},
                       {"IndexToc_First", "Erste Seite"}}},
                     true) {}

// Only switches buttons on; the state underneath comes from UpdateButtons. With 3 hits, index 0
// enables Next, index 1 both, index 2 Prev, and a page without hits changes nothing.
void TQLIndexTocButtons::SetHitPosition(int32_t count, int32_t index) {
  if (!TocAndPage) return;
  if (count > 0 && index > 0 && Prev) Prev->SetButtonEnabled(true);
  if (count > 0 && index < count - 1 && Next) Next->SetButtonEnabled(true);
}

// --- TQLIndexToc ---------------------------------------------------------------------------

TQLIndexToc::TQLIndexToc(QWidget* owner, bool transparent, TIndexTocContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  FTree = new TQLTreeView(this, transparent, FContext.TreeHost);
  FTree->FLoadOnExpand = false;
  FTree->FTextColor = QColorToColor(QColor(0x97, 0xA6, 0xD0));  // $D0A697 until SetTitle
  FTree->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(FTree);
  FTree->FOnSelect = [this](QObject*, TQLTreeNode* node) { SelectEntry(node); };
  FTree->FOnKey = [this](QObject*, uint16_t& key, Qt::KeyboardModifiers) { TreeKeyDown(key); };
  SetAlign(FTree, TAlign::alClient);
  FTree->show();
}

TQLIndexToc::~TQLIndexToc() {
  // The tree is a child widget and is destroyed after the pane's own members. Dropping its nodes
  // here happens while FContext and the callbacks still exist.
  if (FTree) FTree->Clear(false);
}

void TQLIndexToc::SetButtonBars(const std::vector<TQLIndexTocButtons*>& bars) {
  FButtonBars = bars;
  BindStepBars(this, bars);
}

void TQLIndexToc::SetTitle(const std::string& title) {
  const TColor fontColor = QColorToColor(palette().color(QPalette::WindowText));
  FTree->SetBackColor(Color());
  TCanvasFont font;
  font.Name = plat::FromQString(this->font().family());
  // Qt reports -1 for a font sized in pixels; the size of TCanvasFont then stays at its default.
  if (this->font().pointSize() > 0) font.Size = this->font().pointSize();
  font.Color = fontColor;
  FTree->SetTreeFont(&font);
  FTree->FTextColor = fontColor;
  FRootCaption = title;
  UpdateButtons();
}

void TQLIndexToc::SetFont(const TCanvasFont* font) { SetPaneFont(*this, font); }

// Rebuilds the tree from nothing and opens the first place. The result counts the added nodes that
// have a link target; headings, and an item that went into the root, are left out.
int32_t TQLIndexToc::FillIndexHits(const TStringList& hits) {
  FTree->Clear(true);
  int32_t count = 0;
  // Without hits or books the tree stays empty, without even a root, and the buttons go off.
  if (hits.Count() == 0 || !FContext.Books) {
    FTree->UpdateView();
    UpdateButtons();
    return 0;
  }
  TQLDBItemList items = FContext.Books->ReadItemTree(hits, true, true);
  TQLTreeNode* root = FTree->AddChild(nullptr, true);
  root->FCaption = DecodeEntities(FRootCaption, true);
  root->FHint = root->FCaption;
  root->SetOpenIcon(IconPath("BookO.gif"));
  root->SetClosedIcon(IconPath("BookC.gif"));
  root->FVisible = FShowRoot;
  std::vector<TQLTreeNode*> path{root};
  size_t start = 0;
  // A first item with a parent lends its data to the title node, unless it is the sole item, which
  // needs a row of its own. The root is then in the path twice, so levels 0 and 1 both hang under
  // it: a Level 1 item goes to path[1], the root, and a Level 2 item after it goes under that new
  // node.
  if (!items.empty() && items.front() && items.front()->ParentID >= 0) {
    if (items.size() > 1) {
      root->FData = std::make_unique<TTocItem>(std::move(items.front()));
      start = 1;
    }
    path.push_back(root);
  }
  for (size_t i = start; i < items.size(); ++i) {
    std::unique_ptr<TQLDBItem>& owned = items[i];
    if (!owned) continue;
    TQLDBItem& item = *owned;
    // path[n] is the parent for level n. A negative level counts as 0, and one that jumps too deep
    // is lowered to the last parent known: with two entries in the path, Level 5 becomes 1.
    size_t level = static_cast<size_t>(std::max(item.Level, 0));
    while (level > 0 && level >= path.size()) --level;
    TQLTreeNode* node = FTree->AddChild(path[level], true);
    // Cuts off the deeper branch before adding the node, so that the next item one level down
    // becomes its child and not the child of an earlier sibling.
    path.resize(level + 1);
    path.push_back(node);
    std::string caption = DecodeEntities(item.Title, true);
    node->FCaption = caption.empty() ? item.LinkTarget : caption;
    node->FHint = node->FCaption;
    if (item.HasChildren) {
      const bool noDocument = plat::Trim(item.LinkTarget).empty() || item.Reference;
      node->SetClosedIcon(IconPath(noDocument ? "BookC.gif" : "TBookC.gif"));
      node->SetOpenIcon(IconPath(noDocument ? "BookO.gif" : "TBookO.gif"));
      node->FHasChildren = true;
    } else {
      node->SetClosedIcon(IconPath("Topic.gif"));
      node->SetOpenIcon(IconPath("Topic.gif"));
    }
    if (!plat::Trim(item.LinkTarget).empty()) ++count;
    node->FData = std::make_unique<TTocItem>(std::move(owned));
  }
  root->Expand();
  FTree->SetSelected(root);
  // Moves from the root to the row after it and opens it. The null sender matters: a hit-stepping
  // bar would move within the page that is still shown.
  GoNext(nullptr);
  FTree->UpdateView();
  UpdateButtons();
  return count;
}

// A null node stands for the current selection. An entry with a document opens directly; for
// others WalkToDocument supplies the node to select, and nothing opens when the item has no link
// target afterwards. The buttons are refreshed on each way out.
void TQLIndexToc::SelectEntry(TQLTreeNode* node) {
  if (!node) node = FTree->FSelected;
  if (node) {
    if (const TQLDBItem* item = ItemOf(node); HasDocument(item)) {
      if (OnSelect) OnSelect(this, item->BookKey, Target, item, item->LinkTarget);
      UpdateButtons();
      return;
    }
    if (FTree->IndexOf(node) >= 0) {
      const TQLDBItem* item = ItemOf(node);
      TQLTreeNode* reached = TQLInhalt::WalkToDocument(*FTree, node, item, false);
      if (item && !plat::Trim(item->LinkTarget).empty()) {
        FTree->SetSelected(reached);
        FTree->UpdateView();
        if (OnSelect) OnSelect(this, item->BookKey, Target, item, item->LinkTarget);
      }
    }
  }
  UpdateButtons();
}

TQLBrowser* TQLIndexToc::DefaultBrowser() const {
  return FContext.FindBrowser ? dynamic_cast<TQLBrowser*>(FContext.FindBrowser("")) : nullptr;
}

void TQLIndexToc::AfterMove() {
  FTree->UpdateView();
  SelectEntry(FTree->FSelected);
  UpdateButtons();
}

void TQLIndexToc::GoFirst() {
  // Takes the first visible row, so a root hidden by FShowRoot is passed over.
  for (TQLTreeNode* node : FTree->FFlatList)
    if (node->FVisible) {
      FTree->SetSelected(node);
      break;
    }
  AfterMove();
}

void TQLIndexToc::GoLast() {
  if (FTree->FFlatList.empty()) return;
  FTree->SetSelected(FTree->FFlatList.back());
  AfterMove();
}

// In hit mode this goes back through the page's hits first. Once FHitIndex is 0 it moves to the
// row before and jumps to that page's last hit, so that stepping back runs through the hits in
// reverse without a gap.
void TQLIndexToc::GoPrev(QObject* sender) {
  const bool steps = StepsHits(sender);
  if (steps) {
    if (TQLBrowser* browser = DefaultBrowser(); browser && !browser->Layout().HitAnchors.empty() && browser->FHitIndex > 0) {
      browser->PriorHit();
      return;
    }
  }
  const int32_t at = FTree->IndexOf(FTree->FSelected);
  // On the first row, or without a selection, nothing moves, but AfterMove still opens the current
  // entry again.
  if (at > 0) FTree->SetSelected(FTree->FFlatList[static_cast<size_t>(at - 1)]);
  AfterMove();
  if (steps) {
    // The page has just been opened: its hit anchors are looked at only after WaitForLayout has
    // succeeded.
    if (TQLBrowser* browser = DefaultBrowser(); browser && browser->WaitForLayout() && !browser->Layout().HitAnchors.empty())
      browser->LastHit();
  }
}

// With 3 hits on the page, a bar in hit mode steps inside it at index 0 and 1, and at index 2 goes
// on to the next row. At the last row the selection stays.
void TQLIndexToc::GoNext(QObject* sender) {
  if (StepsHits(sender)) {
    if (TQLBrowser* browser = DefaultBrowser()) {
      // The hits alone: the anchor list also holds the page's links, which NextHit passes over.
      if (browser->FHitIndex < browser->HitCount() - 1) {
        browser->NextHit();
        return;
      }
    }
  }
  const auto& flat = FTree->FFlatList;
  const int32_t at = FTree->IndexOf(FTree->FSelected);
  if (at >= 0 && static_cast<size_t>(at) + 1 < flat.size()) FTree->SetSelected(flat[static_cast<size_t>(at + 1)]);
  AfterMove();
}

void TQLIndexToc::TreeKeyDown(uint16_t& key) {
  switch (key) {
    case VK_END: GoLast(); break;
    case VK_HOME: GoFirst(); break;
    case VK_UP: GoPrev(this); break;
    case VK_DOWN: GoNext(this); break;
    default: return;
  }
  // The focus proxy passes the focus on to the tree, so the arrow keys keep working after a page
  // has opened. Handled keys are set to 0, while the default case returns with the key unchanged.
  setFocus();
  key = 0;
}

// Sets the four buttons afresh from the selection, so whatever SetHitPosition switched on lasts
// only until the next call. The root allows forward only, the last row back only, each if there
// are at least 2 rows.
void TQLIndexToc::UpdateButtons() {
  const TQLTreeNode* selected = FTree->FSelected;
  const auto& flat = FTree->FFlatList;
  bool back = true, forward = true;
  if (!selected) {
    back = forward = false;
  } else if (selected == FTree->FRoot) {
    back = false;
    forward = flat.size() >= 2;
  } else if (!flat.empty() && flat.back() == selected) {
    back = flat.size() >= 2;
    forward = false;
  }
  for (TQLIndexTocButtons* bar : FButtonBars) {
    if (!bar) continue;
    try {
      bar->First->SetButtonEnabled(back);
      bar->Prev->SetButtonEnabled(back);
      bar->Next->SetButtonEnabled(forward);
      bar->Last->SetButtonEnabled(forward);
    } catch (...) {}
  }
}
