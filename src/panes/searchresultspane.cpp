/*
 * Shows the hits of a search as a tree or a flat list and steps through them together with the
 * browser that displays the pages. FillSearchResults keeps the hits and the query, has the books
 * turn them into items, and BuildTree makes nodes of these that own them. Clicks, the step methods
 * and the way back from the main view end in SelectEntry, which reports the chosen document
 * through OnSelect. UpdateButtons then brings the bars and the pages label in line with the
 * selection. The tree's flat list is the common ground for stepping, counting and collapsing, and
 * it changes as branches open and close.
 */
#include "panes/searchresultspane.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <set>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/xslt.h"
#include "library/bookset/bookset.h"
#include "library/lists/contentsoverlay.h"
#include "panes/contentspane.h"
#include "shell/silentbooks.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/silentbooks.h"
#include "layout/layoutpanes.h"

namespace {

// Strips blanks alone; tabs and line breaks stay. A text of nothing but blanks comes out empty, so
// the callers can test a link for being there at all.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Without a question mark find gives npos and the whole link is returned; "a.htm?x" becomes
// "a.htm".
std::string CutAtQuestion(const std::string& link) { return link.substr(0, link.find('?')); }

TQLDBItem* ItemOf(const TQLTreeNode* node) { return TQLInhalt::ItemOf(node); }
bool HasDocument(const TQLDBItem* item) { return TQLInhalt::HasDocument(item); }

// Null counts as not closed, and so does a node without children, whatever its expanded state.
bool ClosedWithChildren(TQLTreeNode* node) { return node && node->FHasChildren && !node->IsExpanded(); }

constexpr char kPagesKeyDefault[] = "Themen: ( %d / %d Seiten )";

// The file (quotes removed) and the title of a contents overlay line.
bool OverlayFields(const std::string& line, std::string& file, std::string& title) {
  // When the line cannot be parsed or marks a deletion, file and title stay untouched, so the
  // result has to be tested before they are read.
  std::string key;
  TOverlayEntry entry;
  if (!ParseOverlayLine(line, key, entry) || entry.Deleted) return false;
  file = entry.File;
  title = entry.Title;
  return true;
}

}  // namespace

// --- TQLSearchTocLabel ---------------------------------------------------------------------

TQLSearchTocLabel::TQLSearchTocLabel(QWidget* owner) : QLabel(owner) { setTextFormat(Qt::PlainText); }

std::string TQLSearchTocLabel::Target() const { return LayoutHint(this); }

// --- TQLSearchTocButtons -------------------------------------------------------------------

TQLSearchTocButtons::TQLSearchTocButtons(QWidget* owner, const TQLLanguage* language)
    : TPagingButtons(owner, language) {
  resize(1, 1);
  // Created in the order Last, Next, Prev, First.
  Last = MakeButton("SearchToc_Last", "Letzte Seite");
  Next = MakeButton("SearchToc_Next",
                    "N\xE4"
                    "chste Seite");
  Prev = MakeButton("SearchToc_Prev", "Vorherige Seite");
  First = MakeButton("SearchToc_First", "Erste Seite");
}

// The hit buttons are made on the first call with true and kept for later calls. Until then their
// pointers are null, which is why the glyph, count and position methods test for it.
void TQLSearchTocButtons::SetHitButtons(bool on) {
  HitButtons = on;
  if (!on) return;
  if (!PrevHit) PrevHit = MakeButton("SearchPage_PPrev", "Vorheriger Treffer");
  if (!NextHit)
    NextHit = MakeButton("SearchPage_NNext",
                         "N\xE4"
                         "chster Treffer");
  ArrangeButtons();
}

// A null strip is passed on with height 0. The row is arranged again after each strip, so the
// glyphs may be set in any order once the buttons exist.
void TQLSearchTocButtons::SetGlyph(TQLButton* button, const TQLBitmap* strip) {
  if (!button) return;
  StoreStrip(button, strip, strip ? strip->Height() : 0);
  ArrangeButtons();
}

void TQLSearchTocButtons::SetFirstGlyph(const TQLBitmap* strip) { SetGlyph(First, strip); }
void TQLSearchTocButtons::SetPrevGlyph(const TQLBitmap* strip) { SetGlyph(Prev, strip); }
void TQLSearchTocButtons::SetPrevHitGlyph(const TQLBitmap* strip) { SetGlyph(PrevHit, strip); }
void TQLSearchTocButtons::SetNextHitGlyph(const TQLBitmap* strip) { SetGlyph(NextHit, strip); }
void TQLSearchTocButtons::SetNextGlyph(const TQLBitmap* strip) { SetGlyph(Next, strip); }
void TQLSearchTocButtons::SetLastGlyph(const TQLBitmap* strip) { SetGlyph(Last, strip); }

void TQLSearchTocButtons::SetImageCount(int count) {
  for (TQLButton* button : {First, Prev, PrevHit, NextHit, Next, Last})
    if (button && button->ImageCount() != count) button->SetImageCount(count);
  ArrangeButtons();
}

void TQLSearchTocButtons::ArrangeButtons() { PlaceButtons({First, Prev, PrevHit, NextHit, Next, Last}); }

void TQLSearchTocButtons::ButtonClick(TQLButton* button) {
  // Needed before the comparisons: without hit buttons PrevHit and NextHit are null, and a null
  // button would fire both of their events.
  if (!button) return;
  if (button == First) Fire(OnFirst, this);
  if (button == Prev) Fire(OnPrev, this);
  if (button == PrevHit) Fire(OnPrevHit, this);
  if (button == NextHit) Fire(OnNextHit, this);
  if (button == Next) Fire(OnNext, this);
  if (button == Last) Fire(OnLast, this);
}

// index counts from 0. With 3 hits, index 0 allows only forward, index 1 both ways and index 2
// only back; without hits neither is allowed.
void TQLSearchTocButtons::SetHitPosition(int32_t count, int32_t index) {
  const bool back = count > 0 && index > 0;
  const bool forward = count > 0 && index < count - 1;
  // Here one pair of buttons steps through hits and documents alike. This branch therefore only
  // switches buttons on; switching them off is left to UpdateButtons, which knows the place in the
  // tree.
  if (TocAndPage) {
    // The document buttons stay on for the step to the next document.
    if (back && Prev) Prev->SetButtonEnabled(true);
    if (forward && Next) Next->SetButtonEnabled(true);
    return;
  }
  if (PrevHit) PrevHit->SetButtonEnabled(back);
  if (NextHit) NextHit->SetButtonEnabled(forward);
}

// --- TQLSearchPageButtons ------------------------------------------------------------------

TQLSearchPageButtons::TQLSearchPageButtons(QWidget* owner, const TQLLanguage* language)
    : TFourButtonBar(owner, language,
                     {{{"SearchPage_Last", "Letzter Treffer"},
                       {"SearchPage_Next",
                        "N\xE4"
                        "chster Treffer"},
                       {"SearchPage_Prev", "Vorheriger Treffer"},
                       {"SearchPage_First", "Erster Treffer"}}},
                     true) {}

// Same range rule as in the bar above, but all four buttons step through hits here, so the bar has
// no use without hits and hides itself.
void TQLSearchPageButtons::SetHitPosition(int32_t count, int32_t index) {
  const bool back = count > 0 && index > 0;
  const bool forward = count > 0 && index < count - 1;
  First->SetButtonEnabled(back);
  Prev->SetButtonEnabled(back);
  Next->SetButtonEnabled(forward);
  Last->SetButtonEnabled(forward);
  setVisible(count > 0);
}

// --- TQLSearchToc --------------------------------------------------------------------------

TQLSearchToc::TQLSearchToc(QWidget* owner, bool transparent, TSearchTocContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  setAttribute(Qt::WA_OpaquePaintEvent, false);

  FMainViewLabel = new QLabel(this);
  FMainViewLabel->setTextFormat(Qt::PlainText);
  FMainViewLabel->setAutoFillBackground(!transparent);
  FMainViewLabel->setCursor(Qt::PointingHandCursor);
  FMainViewLabel->setText(plat::ToQString(Text("SearchToc_MainView",
                                               "Gesamt\xFC"
                                               "bersicht")));
  // QLabel has no signal for a plain click, so the pane watches the label's mouse events in
  // eventFilter.
  FMainViewLabel->installEventFilter(this);
  SetAlign(FMainViewLabel, TAlign::alTop);
  // Stays hidden until FillSearchResults has a tree and a stylesheet to build the main view with.
  FMainViewLabel->hide();

  FTree = new TQLTreeView(this, transparent, FContext.TreeHost);
  // BuildTree adds the complete set of nodes at once, so there is nothing left to load when a
  // branch opens.
  FTree->FLoadOnExpand = false;
  FTree->FTextColor = QColorToColor(QColor(151, 166, 208));
  FTree->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(FTree);
  FTree->FOnSelect = [this](QObject* tree, TQLTreeNode* node) { SelectEntry(tree, node); };
  FTree->FOnExpand = [this](QObject* tree, TQLTreeNode* node) { TreeExpand(tree, node); };
  FTree->OnClick = [this](QObject*) { TreeClick(); };
  SetAlign(FTree, TAlign::alClient);
  FTree->show();

  auto* menu = new QMenu(FTree);
  FAsList = menu->addAction(plat::ToQString(Text("SearchToc_AsList", "Ansicht als Liste")));
  // ViewModeClick reads this number back: 0 stands for the list, any other value for the tree.
  FAsList->setData(0);
  FAsTree = menu->addAction(plat::ToQString(Text("SearchToc_AsTree", "Ansicht als Baum")));
  FAsTree->setData(1);
  for (QAction* action : {FAsList, FAsTree}) {
    action->setCheckable(true);
    QObject::connect(action, &QAction::triggered, this, [this, action] {
      // Qt does not support exceptions that leave a slot and pass through its event loop, so they
      // end here.
      try {
        ViewModeClick(action);
      } catch (...) {}
    });
  }
  FTree->FPopupMenu = menu;
}

// The tree is a child widget and is deleted only in the QWidget destructor, after the members of
// this class are gone. Clearing it here drops the nodes while its callbacks would still meet a
// complete pane.
TQLSearchToc::~TQLSearchToc() {
  if (FTree) FTree->Clear(false);
}

bool TQLSearchToc::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FMainViewLabel && event->type() == QEvent::MouseButtonRelease) {
    try {
      ShowMainView(FMainViewLabel);
    } catch (...) {}
    // The release is used up here and does not reach the label, even when showing the main view
    // failed.
    return true;
  }
  return TQLPanel::eventFilter(watched, event);
}

// Without a source of options the result is empty and thus neither "0" nor "1". The callers
// compare so that this means: results are shown, no main view at the start, no automatic
// collapsing.
std::string TQLSearchToc::Option(const char* name) const {
  return FContext.Option ? FContext.Option(name) : std::string();
}

// A name with a slash or backslash counts as a path and is kept. Otherwise the image directory is
// put directly in front, so it has to end in its own separator.
std::string TQLSearchToc::IconPath(const std::string& name) const {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return FContext.ImageDir + name;
}

std::string TQLSearchToc::Text(const char* key, const char* text, const TFormatArgs& args) const {
  return GetText(FContext.Language, key, text, args);
}

void TQLSearchToc::ShowPages(int32_t reached, int32_t total) {
  if (!FPagesLabel) return;
  // The label's tool tip holds the language key of its text. With the default text, 3 and 12 give
  // "Themen: ( 3 / 12 Seiten )".
  const std::string key = plat::FromQString(FPagesLabel->toolTip());
  FPagesLabel->setText(plat::ToQString(GetText(FContext.Language, key, kPagesKeyDefault, {reached, total})));
}

void TQLSearchToc::SetTarget(const std::string& target) {
  Target = target;
  // The main window's sync reads the panel's target.
  FTargetName = target;
}

void TQLSearchToc::SetButtonBars(const std::vector<TQLSearchTocButtons*>& bars) {
  ButtonBars = bars;
  BindStepBars(this, bars);
}

// Besides the caption this passes the pane's current font and colours on to the tree and the main
// view label, so it belongs after the calls that set those. The caption itself is read by
// BuildTree and shows from the next fill on.
void TQLSearchToc::SetTitle(const std::string& title) {
  const TColor fontColor = QColorToColor(palette().color(QPalette::WindowText));
  if (FTree) {
    FTree->SetBackColor(Color());
    TCanvasFont font;
    font.Name = plat::FromQString(this->font().family());
    // Qt reports -1 for a font sized in pixels; the size of the fresh TCanvasFont then stays.
    if (this->font().pointSize() > 0) font.Size = this->font().pointSize();
    font.Style = static_cast<uint8_t>((this->font().bold() ? fsBold : 0) | (this->font().italic() ? fsItalic : 0) |
                                      (this->font().underline() ? fsUnderline : 0));
    font.Color = fontColor;
    FTree->SetTreeFont(&font);
    FTree->FTextColor = fontColor;
  }
  FMainViewLabel->setFont(this->font());
  QPalette colours = FMainViewLabel->palette();
  colours.setColor(QPalette::Window, ColorToQColor(Color()));
  if (MainViewColor != clNone) colours.setColor(QPalette::WindowText, ColorToQColor(MainViewColor));
  FMainViewLabel->setPalette(colours);
  RootCaption = title;
  UpdateButtons();
}

void TQLSearchToc::SetFont(const TCanvasFont* font) { SetPaneFont(*this, font); }

void TQLSearchToc::SetMainViewColor(TColor color) {
  // Kept as well as applied, because SetTitle sets up the label's palette again and needs the
  // colour there. clNone leaves the present text colour alone.
  MainViewColor = color;
  if (color == clNone) return;
  QPalette colours = FMainViewLabel->palette();
  colours.setColor(QPalette::WindowText, ColorToQColor(color));
  FMainViewLabel->setPalette(colours);
}

void TQLSearchToc::TreeClick() { Fire(OnClick, this); }

// Finds the title of an entry that was added through the contents overlay. File names are compared
// in lower case and without the query part, so "A.htm?x" finds a line for "a.htm". The first match
// wins; without settings or a match the caption is empty.
std::string TQLSearchToc::OverlayCaption(const std::string& link) const {
  if (!FContext.Settings) return {};
  const std::string wanted = plat::AnsiLowerCase(CutAtQuestion(link));
  const TStringList& overlay = FContext.Settings->FDynamicToc;
  for (int i = 0; i < overlay.Count(); ++i) {
    std::string file, title;
    if (OverlayFields(overlay[i], file, title) && plat::AnsiLowerCase(file) == wanted) return title;
  }
  return {};
}

void TQLSearchToc::AddListNode(TQLTreeNode* root, std::unique_ptr<TQLDBItem> item, const std::string& caption) {
  // One level below the hidden root, as the view draws a hidden root's children from the
  // left edge only from there.
  TQLTreeNode* node = FTree->AddChild(root, true);
  node->FCaption = caption;
  node->FHint = caption;
  // The icons are read before the item moves into the node at the end; after that the pointer is
  // null.
  if (item->TopicIcon.empty()) {
    node->SetClosedIcon(IconPath("Topic.gif"));
    node->SetOpenIcon(IconPath("Topic.gif"));
  } else {
    node->SetClosedIcon(IconPath(item->TopicIcon));
    node->SetOpenIcon(IconPath(item->ExpandedIcon.empty() ? item->TopicIcon : item->ExpandedIcon));
  }
  node->FData = std::make_unique<TTocItem>(std::move(item));
}

// Uses up the chain: items that become nodes are moved out and leave null entries behind. The
// result counts documents, not nodes, so headings and references in the tree do not add to it.
int32_t TQLSearchToc::BuildTree(std::vector<std::unique_ptr<TQLDBItem>>& chain) {
  int32_t count = 0;
  // The query travels on each link, so that the page opened knows what was searched. Code that
  // compares links has to cut them at the question mark first.
  const std::string suffix = FQuery.empty() ? std::string() : "?" + FQuery;
  const auto captionOf = [this](const TQLDBItem& item) {
    if (item.AddedEntry) return OverlayCaption(item.LinkTarget);
    std::string caption = DecodeEntities(item.Title, true);
    return caption.empty() ? CutAtQuestion(item.LinkTarget) : caption;
  };

  if (FListMode) {
    FTree->FShowButtons = false;
    TQLTreeNode* root = FTree->AddChild(nullptr, true);
    root->FVisible = false;
    for (auto& owned : chain) {
      // Headings have no place in the flat list; only items with a document become entries and are
      // counted.
      if (!HasDocument(owned.get())) continue;  // freed with the chain
      owned->LinkTarget += suffix;
      const std::string caption = captionOf(*owned);
      AddListNode(root, std::move(owned), caption);
      ++count;
    }
    return count;
  }

  FTree->FShowButtons = ShowLines;
  TQLTreeNode* root = FTree->AddChild(nullptr, true);
  // levels[n] is the node under which an item of level n is hung; entries deeper than the current
  // item are dropped as the loop goes on.
  std::vector<TQLTreeNode*> levels{root};
  size_t start = 0;
  if (!chain.empty() && chain.front() && chain.front()->ParentID >= 0) {
    root->FData = std::make_unique<TTocItem>(std::move(chain.front()));
    // The root stands in the stack twice because it has taken the place of the first item. An item
    // of level 1 thus finds the root at levels[1] and gets FLevel 2; a level 2 item after it hangs
    // below that node and gets FLevel 3.
    levels.push_back(root);
    start = 1;
  }
  root->FCaption = DecodeEntities(RootCaption, true);
  root->FHint = root->FCaption;
  root->SetOpenIcon(IconPath("BookO.gif"));
  root->SetClosedIcon(IconPath("BookC.gif"));
  root->FVisible = ShowRoot;

  for (size_t i = start; i < chain.size(); ++i) {
    std::unique_ptr<TQLDBItem>& owned = chain[i];
    if (!owned) continue;
    TQLDBItem& item = *owned;
    if (!Trimmed(item.LinkTarget).empty()) {
      // A reference gets the query like other links but is left out of the count.
      if (!item.Reference) ++count;
      item.LinkTarget += suffix;
    }
    // Holds the level within the stack: negative levels become 0, and a jump from level 0 straight
    // to 3 is treated as 1, so the item hangs below its predecessor instead of reading past the
    // end.
    const size_t level = std::min(static_cast<size_t>(std::max(item.Level, 0)), levels.size() - 1);
    TQLTreeNode* node = FTree->AddChild(levels[level], true);
    levels.resize(level + 1);
    levels.push_back(node);
    node->FLevel = static_cast<int32_t>(level) + 1;
    node->FCaption = captionOf(item);
    node->FHint = node->FCaption;
    const std::string open = item.ExpandedIcon.empty() ? std::string() : IconPath(item.ExpandedIcon);
    const std::string closed = item.CollapsedIcon.empty() ? std::string() : IconPath(item.CollapsedIcon);
    const std::string leaf = item.TopicIcon.empty() ? std::string() : IconPath(item.TopicIcon);
    // An item shown as a topic gets the same leaf symbol open and closed, yet can still be
    // expanded if it has children.
    if (!item.HasChildren || item.ShownAsTopic) {
      const std::string symbol = leaf.empty() ? IconPath("Topic.gif") : leaf;
      node->SetClosedIcon(symbol);
      node->SetOpenIcon(symbol);
      node->FHasChildren = item.HasChildren != 0;
    } else {
      // Branches that have a document of their own get the TBook symbols; mere headings and
      // references get the plain book.
      const bool heading = Trimmed(item.LinkTarget).empty() || item.Reference;
      node->SetClosedIcon(!closed.empty() ? closed : IconPath(heading ? "BookC.gif" : "TBookC.gif"));
      node->SetOpenIcon(!open.empty() ? open : IconPath(heading ? "BookO.gif" : "TBookO.gif"));
      node->FHasChildren = true;
    }
    // Comes last, since owned is null afterwards. The caption, level and icons have to be read
    // from the item before it changes hands.
    node->FData = std::make_unique<TTocItem>(std::move(owned));
  }
  return count;
}

int32_t TQLSearchToc::FillSearchResults(const TStringList& hits, const std::string& query) {
  if (FContext.Settings) FContext.Settings->FMainViewPos = 0;
  if (!FTree) return 0;
  // Both may be our own Hits and Query, as a view change refills from them.
  const TStringList given = hits;
  const std::string text = query;
  FTree->Clear(false);
  NodeBeforeMainView = nullptr;
  FHits.Clear();
  FQuery.clear();
  int32_t count = 0;
  if (given.Count() > 0) {
    FHits = given;
    FQuery = text;
    // A hidden pane keeps the hits and reports their number but builds no tree. isHidden looks at
    // the pane's own state, so a pane whose window is merely not on screen yet is still filled.
    if (isHidden()) {
      count = given.Count();
    } else if (FContext.Books) {
      TQLDBItemList chain = FContext.Books->ReadItemTree(given, true, true);
      count = BuildTree(chain);
    }
  }

  if (TQLTreeNode* root = FTree->FRoot) {
    root->Expand();
    FMainViewLabel->setVisible(!Stylesheet.empty());
    // The label was made visible just above, but isVisible would still be false while the window
    // is not shown; isHidden gives the wanted answer in both cases.
    if (!FMainViewLabel->isHidden() && Option(Opt::SEARCHSTARTMAINVIEW) == "1") {
      ShowMainView(nullptr);
      FTree->UpdateView();
      UpdateButtons();
      return count;
    }
    if (Option(Opt::SHOWSEARCHRESULT) != "0") {
      // Starting from the root, GoNext moves to the entry after it and opens its document. The
      // null bar keeps it from stepping through hits in the page still shown.
      FTree->SetSelected(root);
      GoNext(nullptr);
    }
    if (Option(Opt::KEEPSEARCHTOCCOLLAPSED) == "1") {
      if (FTree->FSelected) {
        CollapseOthers(FTree->FSelected);
      } else {
        // The level pass alone decides what stays open: the expand events are not to
        // close the branches it has just opened.
        CollapseGuard = true;
        root->Collapse();
        // Walks by index and reads the size anew each time, because opening and closing nodes
        // changes the list during the loop. With ExpandLevel 1, nodes of level 1 end up open and
        // those of level 2 closed.
        for (size_t i = 0; i < FTree->FFlatList.size(); ++i) {
          TQLTreeNode* node = FTree->FFlatList[i];
          if (node->FLevel > ExpandLevel && node->IsExpanded()) node->Collapse();
          if (node->FLevel <= ExpandLevel && !node->IsExpanded()) node->Expand();
        }
        CollapseGuard = false;
      }
    }
  }
  FTree->UpdateView();
  UpdateButtons();
  return count;
}

void TQLSearchToc::ClearResults() {
  FTree->Clear(true);
  NodeBeforeMainView = nullptr;
  FHits.Clear();
  FMainViewLabel->hide();
  // Set directly, as UpdateButtons leaves the label alone when nothing is selected.
  ShowPages(0, 0);
  UpdateButtons();
}

void TQLSearchToc::ViewModeClick(QAction* item) {
  // A null item keeps the mode already set; SetListMode uses this to update the menu ticks and
  // refill.
  if (item) FListMode = item->data().toInt() == 0;
  FAsList->setChecked(FListMode);
  FAsTree->setChecked(!FListMode);
  // List and tree have different nodes, so the view is rebuilt from the stored hits and the
  // selection starts over.
  FillSearchResults(TStringList(FHits), FQuery);
}

void TQLSearchToc::SetListMode(bool list) {
  if (list == FListMode) return;
  FListMode = list;
  ViewModeClick(nullptr);
}

void TQLSearchToc::SelectEntry(QObject* /*sender*/, TQLTreeNode* node) {
  // Remembered for TreeSelect, which returns to this entry from the main view.
  NodeBeforeMainView = node;
  if (!node) node = FTree->FSelected;
  if (node) {
    if (const TQLDBItem* item = ItemOf(node); HasDocument(item)) {
      if (OnSelect) OnSelect(this, item->BookKey, Target, item, item->LinkTarget);
      UpdateButtons();
      return;
    }
    // An entry without a document, such as a heading, leads on to one through WalkToDocument. The
    // selection moves to the node reached, but only if item has a link after the walk; otherwise
    // nothing is reported.
    if (FTree->IndexOf(node) >= 0) {
      const TQLDBItem* item = ItemOf(node);
      TQLTreeNode* reached = TQLInhalt::WalkToDocument(*FTree, node, item, false);
      if (item && !Trimmed(item->LinkTarget).empty()) {
        FTree->SetSelected(reached);
        FTree->UpdateView();
        if (OnSelect) OnSelect(this, item->BookKey, Target, item, item->LinkTarget);
      }
    }
  }
  UpdateButtons();
}

TQLBrowser* TQLSearchToc::TargetBrowser() const {
  return FContext.FindBrowser ? dynamic_cast<TQLBrowser*>(FContext.FindBrowser(Target)) : nullptr;
}

bool TQLSearchToc::StepsHits(QObject* bar) {
  // A null bar, or one of another type, gives null here and so steps through documents only.
  const auto* buttons = dynamic_cast<const TQLSearchTocButtons*>(bar);
  return buttons && buttons->TocAndPage;
}

void TQLSearchToc::GoFirst() {
  FTree->SetSelected(FTree->GetFirstVisibleNode());
  FTree->UpdateView();
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLSearchToc::GoNext(QObject* bar) {
  if (StepsHits(bar)) {
    if (TQLBrowser* browser = TargetBrowser()) {
      // The hits alone: the anchor list also holds the page's links, which NextHit passes over.
      if (browser->FHitIndex < browser->HitCount() - 1) {
        browser->NextHit();
        return;
      }
    }
  }
  const auto& flat = FTree->FFlatList;
  TQLTreeNode* selected = FTree->FSelected;
  if (flat.empty() || (selected && flat.back() == selected)) return;
  // Without a selection the -1 makes the step below land on entry 0. The last entry has already
  // returned, so at + 1 stays inside the list.
  const int32_t at = selected ? FTree->IndexOf(selected) : -1;
  FTree->SetSelected(flat[static_cast<size_t>(at + 1)]);
  FTree->UpdateView();
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLSearchToc::BringOut(TQLTreeNode* node) {
  if (!node) return;
  std::vector<TQLTreeNode*> closed;
  bool hidden = false;
  for (TQLTreeNode* up = node->FParent; up; up = up->FParent)
    if (!up->IsExpanded()) {
      hidden = true;
      closed.push_back(up);
    }
  if (!hidden) return;
  // Every closed ancestor is opened, so an open branch inside a closed one shows too.
  if (!node->IsExpanded()) closed.insert(closed.begin(), node);
  // The list was gathered from the inside out, so it is run backwards to open the outermost branch
  // first. For N inside B inside A, all closed, it holds N, B, A and opens A, B, N.
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) (*it)->Expand();
  FTree->UpdateView();
}

// Steps back through the hits of the page first, then to the previous entry with a document,
// opening closed branches on the way so that their last entries are not skipped.
void TQLSearchToc::GoPrev(QObject* bar) {
  const bool stepsHits = StepsHits(bar);
  if (stepsHits) {
    if (TQLBrowser* browser = TargetBrowser()) {
      if (browser->FHitIndex > 0 && !browser->Layout().HitAnchors.empty()) {
        browser->PriorHit();
        return;
      }
    }
  }
  const auto& flat = FTree->FFlatList;
  TQLTreeNode* selected = FTree->FSelected;
  int32_t i = FTree->IndexOf(selected);
  // Covers a missing selection as well as the first entry, which has nothing before it.
  if (i < 1) return;
  if (ClosedWithChildren(flat[static_cast<size_t>(i) - 1])) {
    flat[static_cast<size_t>(i) - 1]->Expand();
    // Opening the branch put its children in front of the selected node, so the index has to be
    // looked up again. Take root, closed A and selected B at 2: once A shows A1 and A2, B stands
    // at 4 and the walk starts at A2.
    i = FTree->IndexOf(selected);
    if (i < 1) return;
  }
  --i;
  // Stops at index 1 at the latest, so the walk does not go back to the root. Headings that are
  // open or childless are passed over; a closed branch is opened and entered at its last child.
  while (i > 1) {
    TQLTreeNode* node = flat[static_cast<size_t>(i)];
    if (HasDocument(ItemOf(node))) break;
    if (!node->FHasChildren || node->IsExpanded()) {
      --i;
      continue;
    }
    node->Expand();
    // A branch whose opening shows nothing ends the walk there.
    TQLTreeNode* last = node->LastChild();
    if (!last) break;
    i = FTree->IndexOf(last);
    if (i < 0) break;
  }
  FTree->SetSelected(flat[static_cast<size_t>(i)]);
  FTree->UpdateView();
  BringOut(FTree->FSelected);
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
  // Going backwards, the new page is entered at its last hit, so that further steps run through
  // its hits in reverse. The anchors are read only after the layout has finished, and the browser
  // is looked up again because another document was opened in between.
  if (stepsHits) {
    if (TQLBrowser* browser = TargetBrowser(); browser && browser->WaitForLayout()) {
      if (!browser->Layout().HitAnchors.empty()) browser->LastHit();
    }
  }
}

void TQLSearchToc::GoLast() {
  const auto& flat = FTree->FFlatList;
  if (flat.empty()) return;
  FTree->SetSelected(flat.back());
  FTree->UpdateView();
  BringOut(FTree->FSelected);
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLSearchToc::UpdateButtons() {
  FAtFirst = false;
  FAtLast = false;
  TQLTreeNode* selected = FTree ? FTree->FSelected : nullptr;
  const auto& flat = FTree->FFlatList;
  bool back = true, forward = true;
  const int32_t at = selected ? FTree->IndexOf(selected) : -1;
  if (!selected) {
    // Index 0 is the root and index 1 the first entry below it; both count as the start. In a list
    // of 5, index 1 switches back off and forward on, index 4 the reverse, and the entries between
    // allow both.
    back = forward = false;
  } else if (at <= 1) {
    back = false;
    forward = flat.size() >= 2;
    FAtFirst = true;
  } else if (flat.back() == selected) {
    forward = false;
    FAtLast = true;
  }
  for (TQLSearchTocButtons* bar : ButtonBars) {
    if (!bar) continue;
    try {
      bar->First->SetButtonEnabled(back);
      bar->Prev->SetButtonEnabled(back);
      bar->Next->SetButtonEnabled(forward);
      bar->Last->SetButtonEnabled(forward);
    } catch (...) {}
  }
  if (selected && FPagesLabel) {
    // Counts the entries with a link up to and including the selected one. If that is the third
    // and there were 12 hits, the label gets 3 and 12.
    int32_t reached = 0;
    for (TQLTreeNode* node : flat) {
      if (const TQLDBItem* item = ItemOf(node); item && !item->LinkTarget.empty()) ++reached;
      if (node == selected) break;
    }
    ShowPages(reached, FHits.Count());
  }
}

void TQLSearchToc::ShowMainView(QObject* /*label*/) {
  if (Stylesheet.empty()) return;
  // A handler for the request takes over completely: neither the transformation nor the change of
  // selection below takes place.
  if (OnMainViewRequest) {
    OnMainViewRequest(this, Target, Stylesheet, FQuery, FHits);
    return;
  }
  // Declared outside the block so that the wait cursor and the silent mode for the books have
  // ended before the result is shown.
  std::unique_ptr<tQLXDomNode> result;
  {
    TWaitCursor cursor;
    TSilentBooks silent(FContext.Books);
    std::unique_ptr<tQLXDomNode> overview;
    if (FContext.Books) overview = FContext.Books->BuildHierarchyTree(&FHits, FQuery);
    // The plain pointer stays usable after the settings take over the tree below. Without
    // settings, overview keeps it alive until the end of the block, which is after the
    // transformation.
    tQLXDomNode* source = overview.get();
    if (FContext.Settings) {
      FContext.Settings->FResultDom.reset();
      if (overview) FContext.Settings->FResultDom = TakeOwnership(overview.release());
    }
    if (source) {
      const HBArray sheet = LoadStyleSheet(Stylesheet);
      if (!sheet.empty()) {
        TQLXSLT transform;
        result = transform.Transform(source, vocDocument, sheet);
      }
    }
  }
  if (!result) return;
  if (OnShowMainView) {
    OnShowMainView(this, Target, Stylesheet, FQuery, result.get());
    // Saved before the selection is cleared. While the main view is shown no entry is marked, and
    // the saved one is what TreeSelect goes back to.
    NodeBeforeMainView = FTree->FSelected;
    FTree->SetSelected(nullptr);
    FTree->UpdateView();
  }
}

void TQLSearchToc::OpenMainView() {
  try {
    if (!FMainViewLabel->isHidden() || !Stylesheet.empty()) ShowMainView(FMainViewLabel);
  } catch (...) {}
}

// Only two codes have a meaning here: -3 shows the main view, -2 goes back to the entry selected
// before it. Without a remembered entry the way back just updates the buttons.
void TQLSearchToc::TreeSelect(int32_t code) {
  if (code == -3) {
    ShowMainView(nullptr);
  } else if (code == -2) {
    FTree->SetSelected(NodeBeforeMainView);
    FTree->UpdateView();
    SelectEntry(nullptr, FTree->FSelected);
    UpdateButtons();
  }
}

void TQLSearchToc::SelectByLink(const std::string& book, const std::string& link) {
  try {
    // Both sides are cut at the question mark, because the links in the tree carry the query added
    // by BuildTree while the given one may carry another or none. The book has to match too, as
    // different books can use the same link.
    const std::string wanted = CutAtQuestion(link);
    const auto matches = [&](const TQLTreeNode* node) {
      const TQLDBItem* item = ItemOf(node);
      return item && item->BookKey == book && CutAtQuestion(item->LinkTarget) == wanted;
    };
    // A page with hits in several of its parts stands in the list once for each part, all
    // with its link: the entry chosen stays, or "next" could never pass the page.
    if (!matches(FTree->FSelected))
      for (TQLTreeNode* node : FTree->FFlatList)
        if (matches(node)) {
          FTree->SetSelected(node);
          break;
        }
    FTree->UpdateView();
    UpdateButtons();
  } catch (...) {}
}

void TQLSearchToc::SelectBySiteId(const std::string& book, int32_t siteId) {
  const auto matches = [&](const TQLTreeNode* node) {
    const TQLDBItem* item = ItemOf(node);
    return item && item->BookKey == book && item->SiteID == siteId;
  };
  // The parts of one page share its site id: the entry chosen stays, as in SelectByLink.
  if (!matches(FTree->FSelected))
    for (TQLTreeNode* node : FTree->FFlatList)
      if (matches(node)) {
        FTree->SetSelected(node);
        break;
      }
  FTree->UpdateView();
  UpdateButtons();
}

// Gives the book key, a slash and the link including the query appended to it. Headings and a
// missing selection give an empty text.
std::string TQLSearchToc::GetSelectedLink() const {
  const TQLDBItem* item = FTree ? ItemOf(FTree->FSelected) : nullptr;
  return HasDocument(item) ? item->BookKey + "/" + item->LinkTarget : std::string();
}

void TQLSearchToc::TreeExpand(QObject* /*tree*/, TQLTreeNode* node) {
  if (Option(Opt::KEEPSEARCHTOCCOLLAPSED) == "1") CollapseOthers(node);
}

void TQLSearchToc::CollapseOthers(TQLTreeNode* node) {
  // Closing branches from here, or opening them in the level pass of FillSearchResults, can lead
  // back through the tree's events; the guard stops such a nested call.
  if (CollapseGuard) return;
  CollapseGuard = true;
  std::set<const TQLTreeNode*> keep;
  // The node and its ancestors stay open. If A1 inside A is opened while B is open too, the set
  // holds A1, A and the root, and B is closed.
  for (const TQLTreeNode* up = node; up; up = up->FParent) keep.insert(up);
  const auto& flat = FTree->FFlatList;
  // Starts at 1 to leave the root open even when node is null. The size is read anew on each pass
  // because closing a branch changes the list.
  for (size_t i = 1; i < flat.size(); ++i) {
    TQLTreeNode* other = flat[i];
    if (other->FHasChildren && other->IsExpanded() && !keep.count(other)) other->Collapse();
  }
  CollapseGuard = false;
  FTree->UpdateView();
}
