/*
 * Builds and styles a tree of structure items for the panes derived from it. AddRoot makes the
 * title node from Title and ShowRoot, and AddItemNode hangs items below it, each node taking
 * ownership of its item; title and settings must therefore be set before the nodes are made.
 * Navigate and Option go through the callbacks of the context and do nothing, or give an empty
 * string, when these are not set. EnableButtons works from the selection and the flat list and has
 * to run again after either changes.
 */
#include "panes/itemtreepane.h"

#include "core/htmlchar.h"
#include "panes/contentslayout.h"
#include "panes/contentspane.h"

namespace {

// Only spaces count as blank: an empty string is blank, a tab or line break is not.
bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

TItemTreePane::TItemTreePane(QWidget* owner, bool transparent, TItemPaneContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  FTree = new TQLTreeView(this, transparent, FContext.TreeHost);
  FTree->FTextColor = static_cast<TColor>(0xD0A697);
  FTree->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(FTree);
  FTree->show();
  // Gives the tree its first geometry, now that FTree exists; during construction the call reaches
  // this class's Resize, not an override further down.
  Resize();
}

TItemTreePane::~TItemTreePane() {
  // The nodes go while the pane's members still exist; the tree widget itself is deleted later,
  // with the pane's children.
  if (FTree) FTree->Clear(false);
}

void TItemTreePane::Resize() {
  TQLPanel::Resize();
  // Null until the constructor has made the tree; an earlier resize reaches the panel alone.
  if (FTree) {
    const int border = BorderWidth();
    // Keeps the border free on both sides: 200 wide with border 1 leaves 198. A panel narrower
    // than its borders gives 0, not a negative size.
    FTree->setGeometry(border, border, std::max(0, width() - 2 * border), std::max(0, height() - 2 * border));
  }
}

std::string TItemTreePane::Option(const char* name) const {
  return FContext.Option ? FContext.Option(name) : std::string();
}

std::string TItemTreePane::IconPath(const std::string& name) const {
  // A name with a slash or backslash is taken as a path of its own; a bare "BookO.gif" is looked
  // for in the image folder.
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return FContext.ImageDir + name;
}

TQLDBItem* TItemTreePane::ItemOf(const TQLTreeNode* node) { return TQLInhalt::ItemOf(node); }

void TItemTreePane::SetTitle(const std::string& title) {
  if (FTree) {
    FTree->SetBackColor(Color());
    const TColor fontColor = QColorToColor(palette().color(QPalette::WindowText));
    const TCanvasFont paneFont = CanvasFontOf(font(), fontColor);
    FTree->SetTreeFont(&paneFont);
    FTree->FTextColor = fontColor;
  }
  Title = title;
}

void TItemTreePane::SetFont(const TCanvasFont* font) { SetPaneFont(*this, font); }

void TItemTreePane::ApplyTreeSettings(const TLayoutTreeSettings& settings) {
  ApplyTreeLayoutSettings(*this, settings);
  // Read when AddRoot makes the title node, so this value takes effect at the next build.
  ShowRoot = settings.ShowRoot;
}

// A null item is allowed: the root then carries no data and cannot open a page by itself.
TQLTreeNode* TItemTreePane::AddRoot(std::unique_ptr<TQLDBItem> item) {
  TQLTreeNode* root = FTree->AddChild(nullptr, true);
  root->FCaption = DecodeEntities(Title, true);
  root->FHint = root->FCaption;
  root->SetOpenIcon(IconPath("BookO.gif"));
  root->SetClosedIcon(IconPath("BookC.gif"));
  root->FVisible = ShowRoot;
  if (item) root->FData = std::make_unique<TTocItem>(std::move(item));
  return root;
}

// The item must not be null and belongs to the node afterwards. Callers copy what they still need
// before the call, as BuildMarkTree does with the link and the highlight.
TQLTreeNode* TItemTreePane::AddItemNode(TQLTreeNode* parent, std::unique_ptr<TQLDBItem> item) {
  TQLTreeNode* node = FTree->AddChild(parent, true);
  node->FCaption = item->Title.empty() ? item->LinkTarget : DecodeEntities(item->Title, true);
  node->FHint = node->FCaption;
  // An icon named by the item goes before the standard one.
  const auto icon = [this](const std::string& own, const char* fallback) {
    return own.empty() ? IconPath(fallback) : IconPath(own);
  };
  if (item->HasChildren) {
    // A parent without a page of its own, or one that is a reference, gets the plain book; a
    // parent with a page gets the topic book.
    const bool book = Blank(item->LinkTarget) || item->Reference;
    node->SetClosedIcon(icon(item->CollapsedIcon, book ? "BookC.gif" : "TBookC.gif"));
    node->SetOpenIcon(icon(item->ExpandedIcon, book ? "BookO.gif" : "TBookO.gif"));
  } else {
    node->SetClosedIcon(icon(item->TopicIcon, "Topic.gif"));
    node->SetOpenIcon(icon(item->TopicIcon, "Topic.gif"));
  }
  node->FData = std::make_unique<TTocItem>(std::move(item));
  return node;
}

void TItemTreePane::Navigate(const TQLDBItem& item) {
  if (FContext.Navigate) FContext.Navigate(this, item.BookKey, Target, &item, item.LinkTarget);
}

void TItemTreePane::EnableButtons(const std::vector<TFourButtonBar*>& bars, bool noSelectionEnds) {
  const auto& flat = FTree->FFlatList;
  TQLTreeNode* selected = FTree->FSelected;
  const int32_t at = selected ? FTree->IndexOf(selected) : -1;
  for (TFourButtonBar* bar : bars) {
    if (!bar) continue;
    bool first = false, prev = false, next = false, last = false;
    if (selected) {
      // Row 0 is the title and row 1 the first entry, so neither has anything to go back to. With
      // 4 rows, rows 0 and 1 enable Next and Last, row 2 all four, row 3 First and Prev.
      if (selected != FTree->FRoot && at != 0 && at != 1) {
        const bool atEnd = !flat.empty() && flat.back() == selected;
        first = prev = true;
        next = last = !atEnd;
      } else {
        next = last = flat.size() >= 2;
      }
    } else if (noSelectionEnds) {
      first = last = !flat.empty();
    }
    bar->First->SetButtonEnabled(first);
    bar->Prev->SetButtonEnabled(prev);
    bar->Next->SetButtonEnabled(next);
    bar->Last->SetButtonEnabled(last);
  }
}

TQLPriorTocButtons::TQLPriorTocButtons(QWidget* owner, const TQLLanguage* language)
    : TFourButtonBar(owner, language,
                     {{{"PriorToc_Last", "Letzte Seite"},
                       {"PriorToc_Next",
                        "N\xE4"
                        "chste Seite"},
                       {"PriorToc_Prev", "Vorherige Seite"},
                       {"PriorToc_First", "Erste Seite"}}},
                     false) {}

void TQLPriorTocButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  // An unset image count leaves the bar's present one in place.
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
  Target = settings.TargetName;
}
