// The register pane: building the register trees, loading register files, the search, the
// navigation and the select event.

#include "panes/registerpane.h"

#include <QApplication>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <chrono>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "panes/registerlines.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "ui/stdcontrols.h"

namespace {

using TClock = std::chrono::steady_clock;
// Builds one tree per register, or a single tree holding them, and lets the reader open, search
// and step through the entries. BuildRegisterTrees hangs a file list on the register nodes;
// RegisterExpand takes it off at the first opening, and LoadRegisterFile turns the files into
// nodes or, in list mode, into rows of a virtual list. Clicks and steps go through SelectEntry,
// which hands the entry's locations to OnSelect. The records in FRegisters are the shared state:
// their index ties captions, trees and location prefixes together, and record 0 exists from
// construction on.
int64_t Ms(TClock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - since).count();
}

constexpr char kCountDefault[] = "Index Liste: ( %d Worte )";
constexpr uint16_t VK_END = 0x23, VK_HOME = 0x24, VK_UP = 0x26, VK_DOWN = 0x28;

// The entry an entry node stands for: book key empty, site id -1, the location as link
// target, the hit count as number.
class TRegisterEntry : public TObjectBase {
 public:
  // LinkTarget gathers the locations of lines that fall on the same node, joined by TAB, and
  // Number sums their hit counts.
  TQLDBItem Item;
};

// A register node not yet loaded holds the files it is read from.
class TRegisterFiles : public TObjectBase {
 public:
  // Sits in the node's FData, the same slot that later may hold a TRegisterEntry. RegisterExpand
  // empties the slot when it loads, so finding this object there means the files are still to be
  // read.
  std::shared_ptr<TQLBIndexFileList> Files;
};

// Null for a null node, for an entry and for a register that has been loaded; callers use it as
// the test for "still to load".
TRegisterFiles* FilesOf(const TQLTreeNode* node) {
  return node ? dynamic_cast<TRegisterFiles*>(node->FData.get()) : nullptr;
}

// Changes the caption: the leading backslashes are removed and their number is the nesting depth.
// A caption with two of them before "Gift" becomes "Gift" with depth 2; backslashes further in
// stay.
int32_t CountBackslashes(std::string& caption) {
  int32_t depth = 0;
  while (!caption.empty() && caption.front() == '\\') {
    caption.erase(0, 1);
    ++depth;
  }
  return depth;
}

// Empty parts are kept: a text with n delimiters always gives n + 1 parts, so the result is never
// empty and back() may be used on it.
std::vector<std::string> SplitAt(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Lower case, with the umlauts folded first (fold) or not.
const std::array<unsigned char, 256>& CompareTable(bool fold) {
  static const auto tables = [] {
    std::array<std::array<unsigned char, 256>, 2> t{};
    const auto& lower = plat::AnsiLowerTable();
    for (int c = 0; c < 256; ++c) {
      t[0][c] = lower[c];
      // Folding comes before lower-casing: byte 0xC4 becomes 'A' and then 'a'. The table can work
      // byte by byte because FoldUmlauts keeps the length.
      t[1][c] = lower[static_cast<unsigned char>(FoldUmlauts(true, std::string(1, static_cast<char>(c)))[0])];
    }
    return t;
  }();
  // Both tables are filled once, on first use, so a search over a long list costs one lookup per
  // character and builds no strings.
  return tables[fold ? 1 : 0];
}

// The first n characters of key, folded and lower-cased, equal the (folded, lower) text.
bool KeyBegins(std::string_view key, const std::string& text, bool fold) {
  // The text has to be folded and lower-cased by the caller; only the key goes through the table.
  // An empty text matches every key.
  if (key.size() < text.size()) return false;
  const auto& table = CompareTable(fold);
  for (size_t i = 0; i < text.size(); ++i)
    if (static_cast<char>(table[static_cast<unsigned char>(key[i])]) != text[i]) return false;
  return true;
}

// The caption field of a line, trimmed, entities decoded only when it holds one.
std::string_view CaptionView(std::string_view line, std::string& buffer) {
  // The result is a view into the line or, when entities were decoded, into buffer. It stays good
  // only until the line goes or the next call reuses the buffer.
  std::string_view rest = line.size() > 16 ? line.substr(16) : std::string_view();
  const size_t tab = rest.find('\t');
  if (tab != std::string_view::npos) {
    rest = rest.substr(tab + 1);
    rest = rest.substr(0, rest.find('\t'));
  }
  while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
  while (!rest.empty() && static_cast<unsigned char>(rest.back()) <= ' ') rest.remove_suffix(1);
  if (rest.find('&') == std::string_view::npos) return rest;
  buffer = DecodeEntities(rest, true);
  return buffer;
}

// Empty for a line without TAB, which is all caption, and for one too short to hold more than the
// hex characters. Entities are left as they are, unlike in CaptionView.
std::string_view SortWordView(std::string_view line) {
  std::string_view rest = line.size() > 16 ? line.substr(16) : std::string_view();
  const size_t tab = rest.find('\t');
  return tab == std::string_view::npos ? std::string_view() : rest.substr(0, tab);
}

}  // namespace

// --- TQLIndexButtons -----------------------------------------------------------------------

TQLIndexButtons::TQLIndexButtons(QWidget* owner, const TQLLanguage* language)
    : TFourButtonBar(owner, language,
                     {{{"Index_Last", "Letzter Eintrag"},
                       {"Index_Next",
                        "N\xE4"
                        "chster Eintrag"},
                       {"Index_Prev", "Vorheriger Eintrag"},
                       {"Index_First", "Erster Eintrag"}}},
                     false) {}

// --- TQLIndex ------------------------------------------------------------------------------

TQLIndex::TQLIndex(QWidget* owner, bool transparent, TRegisterContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  SetBorderWidth(1);
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  if (FContext.TreeHost.LoadPicture) {
    FClosedPicture = FContext.TreeHost.LoadPicture(IconPath("RootC.gif"));
    FOpenPicture = FContext.TreeHost.LoadPicture(IconPath("RootO.gif"));
  }
  // Record 0 is made here without a template and kept through rebuilds; UpdateButtons, ActiveTree
  // and others index it without asking whether it is there.
  FRegisters.push_back(CreateRegisterControls(nullptr));
  FRegisters[0].Tree->setObjectName(QStringLiteral("Tree0"));
  FCurrentRegister = 0;
}

// Empties the trees while the records and the pane's members still exist. The labels and
// separators are children of the pane and go with it through Qt.
TQLIndex::~TQLIndex() {
  for (TRegisterRec& reg : FRegisters)
    if (reg.Tree) reg.Tree->Clear(false);
}

// Without a callback every option reads as empty. So an option tested with == "1" is off unless
// set, and one tested with != "0" is on unless switched off.
std::string TQLIndex::Option(const char* name) const { return FContext.Option ? FContext.Option(name) : std::string(); }

std::string TQLIndex::Text(const char* key, const char* text) const { return GetText(FContext.Language, key, text); }

std::string TQLIndex::IconPath(const std::string& name) const { return FContext.ImageDir + name; }

// Null for headings, for registers still to load and for a null node. The item belongs to the
// node's data, so the pointer must not be kept beyond the node.
TQLDBItem* TQLIndex::ItemOf(const TQLTreeNode* node) {
  auto* entry = node ? dynamic_cast<TRegisterEntry*>(node->FData.get()) : nullptr;
  return entry ? &entry->Item : nullptr;
}

// Makes the widgets of one register but does not store the record. The index written into them is
// the present size of FRegisters, so the caller has to append the result before asking for the
// next one.
TQLIndex::TRegisterRec TQLIndex::CreateRegisterControls(const TRegisterRec* templ) {
  TRegisterRec reg;
  const int32_t index = static_cast<int32_t>(FRegisters.size());
  reg.Picture = new QLabel(this);
  reg.Picture->setScaledContents(true);
  if (FClosedPicture) reg.Picture->setPixmap(QPixmap::fromImage(FClosedPicture->Private().image));
  reg.Picture->hide();
  reg.Caption = new QLabel(this);
  reg.Caption->setTextFormat(Qt::PlainText);
  reg.Caption->setAutoFillBackground(true);
  reg.Caption->setText(plat::ToQString(Text("SearchToc_MainView",
                                            "Gesamt\xFC"
                                            "bersicht")));
  reg.Caption->setVisible(templ != nullptr);
  reg.Caption->setCursor(Qt::PointingHandCursor);
  reg.Caption->installEventFilter(this);
  reg.Picture->installEventFilter(this);
  // The index travels on the widgets: eventFilter reads it from the labels to know which register
  // was clicked, LoadRegisterFile and SelectEntry read it from the tree to reach its record.
  reg.Caption->setProperty("qlRegister", index);
  reg.Picture->setProperty("qlRegister", index);

  reg.Tree = new TQLTreeView(this, FTransparent, FContext.TreeHost);
  reg.Tree->setProperty("qlRegister", index);
  reg.Tree->FLoadOnExpand = false;
  reg.Tree->setFocusPolicy(Qt::StrongFocus);
  // The callbacks capture the tree pointer, not the record: reg is a local that is returned by
  // value and then moves about in a growing vector.
  TQLTreeView* tree = reg.Tree;
  tree->FOnSelect = [this, tree](QObject*, TQLTreeNode* node) { SelectEntry(tree, node); };
  tree->FOnExpand = [this, tree](QObject*, TQLTreeNode* node) { RegisterExpand(tree, node); };
  tree->FOnGetText = [this, tree](QObject*, int32_t row, std::string& key, std::string& text) {
    GetVirtualItemText(tree, row, key, text);
  };
  tree->FOnKey = [this](QObject*, uint16_t& key, Qt::KeyboardModifiers) { TreeKeyDown(key); };
  tree->FHorzAllowed = FHScroll;
  tree->FVertAllowed = FVScroll;
  // The template's own scroll flags are brought up to date too, then the new tree copies its
  // selection colours and button setting.
  if (templ && templ->Tree) {
    templ->Tree->FHorzAllowed = FHScroll;
    templ->Tree->FVertAllowed = FVScroll;
    const TQLTreeView* t = templ->Tree;
    tree->FSelTextColor = t->FSelTextColor;
    tree->FSelBackColor = t->FSelBackColor;
    tree->FSelUnderline = t->FSelUnderline;
    tree->FShowButtons = t->FShowButtons;
  }
  // A register made after the layout ran still takes its look.
  ApplySetterValues(*tree);
  tree->show();
  reg.Separator = new QWidget(this);
  reg.Separator->setAutoFillBackground(true);
  // Stays hidden until ArrangeRegisters places it below an open tree.
  reg.Separator->hide();
  return reg;
}

std::vector<TQLTreeView*> TQLIndex::PaneTrees() const {
  std::vector<TQLTreeView*> trees;
  for (const TRegisterRec& reg : FRegisters) trees.push_back(reg.Tree);
  return trees;
}

void TQLIndex::SetButtonBars(const std::vector<TQLIndexButtons*>& bars) {
  FButtonBars = bars;
  BindStepBars(this, bars);
}

void TQLIndex::SetSearchEdit(QLineEdit* edit) {
  // A null edit detaches the search: the other methods test FSearchEdit before they read it.
  FSearchEdit = edit;
  if (edit)
    SetChangeHandler(edit, [pane = QPointer<TQLIndex>(this)](QObject*) {
      // The handler may be called after the pane has gone, if the edit lives longer; the guarded
      // pointer is null then.
      if (!pane) return;
      try {
        pane->SearchEditChange();
      } catch (const std::exception& e) { LogError(std::string("Register search: ") + e.what()); }
    });
  // Return opens the word the typing found, as a click on it would: its places are listed.
  if (edit)
    QObject::connect(edit, &QLineEdit::returnPressed, this, [this] {
      // Exceptions are logged here because they must not pass through Qt's signal delivery.
      try {
        OpenFoundEntry();
      } catch (const std::exception& e) { LogError(std::string("Register search: ") + e.what()); }
    });
}

// In multi-tree mode the first open register that has a selection is used; an open one without a
// selection is passed over. In single-tree mode only register 0 counts. Does nothing while the
// edit is empty.
void TQLIndex::OpenFoundEntry() {
  if (!FSearchEdit || FSearchEdit->text().isEmpty()) return;
  for (size_t i = 0; i < FRegisters.size(); ++i) {
    const TRegisterRec& reg = FRegisters[i];
    if (!reg.Tree || reg.HeadingOnly || (FMultiTree ? !reg.Open : i != 0)) continue;
    if (reg.Tree->FListMode ? reg.Tree->FItemIndex >= 0 : reg.Tree->FSelected != nullptr) {
      // With a null node SelectEntry falls back on the tree's own selection, the row or node the
      // search left there.
      SelectEntry(reg.Tree, nullptr);
      return;
    }
  }
}

// An empty text is not searched, so clearing the edit leaves the present selection alone. Umlauts
// are folded later, in SearchRegister.
void TQLIndex::SearchEditChange() {
  if (!FSearchEdit) return;
  const std::string text = plat::AnsiLowerCase(plat::FromQString(FSearchEdit->text()));
  if (!text.empty()) SearchRegister(text);
}

void TQLIndex::LoadRegisters(const std::string& title) {
  // Must be set before the build, which takes the caption of the single tree's root from it.
  FRootCaption = title;
  BuildRegisterTrees();
}

// Of the trees already made, at most that of register 0 is changed, and only in multi-tree mode.
// Trees made later take the flag in CreateRegisterControls.
void TQLIndex::SetVScroll(bool on) {
  FVScroll = on;
  if (FMultiTree && !FRegisters.empty() && FRegisters[0].Tree) FRegisters[0].Tree->FVertAllowed = on;
}

void TQLIndex::SetHScroll(bool on) {
  FHScroll = on;
  if (FMultiTree && !FRegisters.empty() && FRegisters[0].Tree) FRegisters[0].Tree->FHorzAllowed = on;
}

void TQLIndex::SetFont(const TCanvasFont* font) { SetPaneFont(*this, font); }

// Reads the list of registers, filters it and lays it out in one of two ways: a record with its
// own tree per register, or one tree with a node per register. No register file is read here,
// except that a lone register of the single tree is loaded at once.
void TQLIndex::BuildRegisterTrees() {
  // Registers of an earlier build go; register 0 stays as the template.
  while (FRegisters.size() > 1) {
    TRegisterRec& reg = FRegisters.back();
    // The tree is emptied before it is deleted, and the record goes last, since reg refers into
    // the vector.
    reg.Tree->Clear(false);
    delete reg.Tree;
    delete reg.Caption;
    delete reg.Picture;
    delete reg.Separator;
    FRegisters.pop_back();
  }
  FRegisters[0].Tree->Clear(false);
  // LoadRegisterFile may have switched the tree to list mode; the nodes built below need it off
  // again.
  FRegisters[0].Tree->FListMode = false;
  SetCaption("");
  // The panel whose height follows the tree's: the pane, or the panel it fills; none when
  // a pane that fills its parent sits in something else.
  QWidget* container = this;
  while (container && GetAlign(container) == TAlign::alClient)
    container = dynamic_cast<TQLPanel*>(container->parentWidget());
  // Taken before the tree is filled, as FitSingleTreeHeight needs the height from before the
  // build.
  const int32_t rememberedHeight = container ? container->height() : 0;

  std::unique_ptr<TStringList> list = FContext.Books ? FContext.Books->ReadIndexList() : std::make_unique<TStringList>();
  if (!FRegisterFilter.empty()) {
    std::vector<std::string> wanted;
    for (const std::string& name : SplitAt(FRegisterFilter, ','))
      if (!plat::Trim(name).empty()) wanted.push_back(plat::AnsiLowerCase(plat::Trim(name)));
    // Runs backwards so that a deletion does not shift the lines still to be tested. Names are
    // compared without regard to case or outer blanks, and lines without a name, the headings,
    // fall out whenever a filter is set.
    for (int i = list->Count() - 1; i >= 0; --i) {
      const std::string name = plat::Trim(list->Names(i));
      if (name.empty() || std::find(wanted.begin(), wanted.end(), plat::AnsiLowerCase(name)) == wanted.end())
        list->Delete(i);
    }
  }
  // Takes the file list out of the index list and hands it to the node. Anything that still needs
  // it there, such as firstType for the same line, has to run first.
  auto filesAt = [&](int i) {
    auto* files = dynamic_cast<TQLBIndexFileList*>(list->OwnedObject(i));
    return files ? std::static_pointer_cast<TQLBIndexFileList>(list->ExtractOwnedObject(i))
                 : std::shared_ptr<TQLBIndexFileList>();
  };
  // The type of the line's first file, or 0 when the line has no files.
  auto firstType = [&](int i) -> int32_t {
    auto* files = dynamic_cast<TQLBIndexFileList*>(list->OwnedObject(i));
    return files && !files->Files.empty() ? files->Files.front()->IndexType : 0;
  };
  const TColor paneColor = Color();
  const TColor fontColor = QColorToColor(palette().color(QPalette::WindowText));

  if (FMultiTree) {
    for (int i = list->Count() - 1; i >= 0; --i) {
      // Lines without a caption are dropped, and registers of type 3 unless their option is "1".
      // Backwards again because of the deletions, and before any record is made, since line i and
      // register i share the index from here on.
      if (plat::Trim(list->ValueFromIndex(i)).empty() || (firstType(i) == 3 && Option("VOLLTEXTINIDX") != "1"))
        list->Delete(i);
    }
    FRegisters.resize(1);
    for (int i = 1; i < list->Count(); ++i) {
      TRegisterRec reg = CreateRegisterControls(&FRegisters[0]);
      reg.Tree->setObjectName(plat::ToQString("Tree" + std::to_string(i)));
      FRegisters.push_back(reg);
    }
    if (list->Count() == 0) FRegisters[0].Caption->hide();
    for (int i = 0; i < list->Count(); ++i) {
      TRegisterRec& reg = FRegisters[static_cast<size_t>(i)];
      // A line without a name is a heading: it has a caption to click but its tree is never shown.
      reg.HeadingOnly = plat::Trim(list->Names(i)).empty();
      // Has to be read before filesAt takes the files away further down.
      reg.Kind = static_cast<uint8_t>(firstType(i));
      QPalette colours = reg.Caption->palette();
      colours.setColor(QPalette::Window, ColorToQColor(FRootLabelBgColor));
      colours.setColor(QPalette::WindowText, ColorToQColor(FRootLabelColor));
      reg.Caption->setPalette(colours);
      reg.Caption->setFont(font());
      reg.Caption->setAutoFillBackground(!(FRootLabelBgColor != paneColor && FTransparent));
      std::string caption = DecodeEntities(list->ValueFromIndex(i), true);
      // Cuts the leading backslashes off the caption, so the label and the root node below get the
      // bare text.
      reg.Depth = CountBackslashes(caption);
      reg.Caption->setText(plat::ToQString(" " + caption));
      reg.Caption->show();
      // The parent is the nearest earlier register with a smaller depth, not simply the one
      // before. With depths 0, 1, 2, 1 the last register passes over the third and the second and
      // gets the first as parent.
      reg.ParentIndex = -1;
      if (reg.Depth > 0)
        for (int k = i - 1; k >= 0; --k)
          if (FRegisters[static_cast<size_t>(k)].Depth < reg.Depth) {
            reg.ParentIndex = k;
            break;
          }
      TQLTreeView* tree = reg.Tree;
      TQLTreeNode* root = tree->AddChild(nullptr, false);
      root->FCaption = caption;
      root->SetOpenIcon(IconPath("BookO.gif"));
      root->SetClosedIcon(IconPath("BookC.gif"));
      // The hidden root carries the files. It is collapsed and marked as having children, which is
      // how ToggleRegister knows at the first opening that it has to expand and load it.
      auto data = std::make_unique<TRegisterFiles>();
      data->Files = filesAt(i);
      root->FData = std::move(data);
      root->FHasChildren = true;
      root->FVisible = false;
      root->Collapse();
      tree->SetBackColor(paneColor);
      const TCanvasFont paneFont = CanvasFontOf(font(), fontColor);
      tree->SetTreeFont(&paneFont);
      tree->FTextColor = fontColor;
      tree->setVisible(!reg.HeadingOnly);
      // No height until ArrangeRegisters gives the open register its share.
      tree->resize(tree->width(), 0);
    }
    ArrangeRegisters();
  } else {
    TRegisterRec& reg = FRegisters[0];
    // The single tree is always open; showEvent tests the flag before it scrolls to the selection.
    reg.Open = true;
    reg.Caption->hide();
    reg.Picture->hide();
    TQLTreeView* tree = reg.Tree;
    tree->SetBackColor(paneColor);
    tree->FTextColor = fontColor;
    TQLTreeNode* root = tree->AddChild(nullptr, false);
    root->FCaption = DecodeEntities(FRootCaption, true);
    root->SetOpenIcon(IconPath("BookO.gif"));
    root->SetClosedIcon(IconPath("BookC.gif"));
    root->FVisible = FShowRoot;
    int32_t registers = 0;
    for (int i = 0; i < list->Count(); ++i) {
      const std::string caption = list->ValueFromIndex(i);
      if (plat::Trim(caption).empty()) continue;
      ++registers;
      // Adds a closed register node with its files. It moves the files of line i out of the list,
      // so it may be called once per line.
      auto makeRegister = [&](TQLTreeNode* parent, const std::string& text) {
        TQLTreeNode* node = tree->AddChild(parent, false);
        node->FCaption = DecodeEntities(text, true);
        node->SetOpenIcon(IconPath("BookO.gif"));
        node->SetClosedIcon(IconPath("BookC.gif"));
        auto data = std::make_unique<TRegisterFiles>();
        data->Files = filesAt(i);
        node->FData = std::move(data);
        node->FHasChildren = true;
        return node;
      };
      if (caption.find('\\') == std::string::npos) {
        makeRegister(root, caption);
        continue;
      }
      // The caption is a path: "A\B\C" puts the register C under the headings A and B. Headings
      // are shared by registers with the same path, and a caption ending in a backslash makes only
      // the headings.
      std::vector<std::string> parts = SplitAt(caption, '\\');
      TQLTreeNode* parent = root;
      for (size_t p = 0; p + 1 < parts.size(); ++p) {
        // Decoded before the comparison because the captions in the tree are decoded already;
        // otherwise a heading with an entity would be added again for each register.
        const std::string decoded = DecodeEntities(parts[p], true);
        TQLTreeNode* found = nullptr;
        for (TQLTreeNode* child : parent->FChildren)
          if (child->FCaption == decoded) found = child;
        if (!found) {
          found = tree->AddChild(parent, false);
          found->FCaption = decoded;
          found->SetOpenIcon(IconPath("BookO.gif"));
          found->SetClosedIcon(IconPath("BookC.gif"));
        }
        parent = found;
      }
      if (!parts.back().empty()) makeRegister(parent, parts.back());
    }
    tree->UpdateView();
    // A lone register is loaded at once; several start closed.
    const std::vector<TQLTreeNode*> nodes = tree->FFlatList;
    // The loops run over the copy made above, since loading a register adds nodes to the tree's
    // own list.
    if (registers < 2) {
      for (TQLTreeNode* node : nodes) {
        // One register that fails to load must not keep the pane from being built.
        try {
          if (FilesOf(node)) {
            node->Expand();
            RegisterExpand(tree, node);
          }
        } catch (...) {}
      }
    } else {
      for (TQLTreeNode* node : nodes)
        if (node != root && node->FHasChildren) node->Collapse();
    }
    tree->UpdateView();
    // Comes after the loading, because the height follows the content, and before the arranging,
    // which fits the tree into the pane's new size.
    FitSingleTreeHeight(container, rememberedHeight);
    ArrangeRegisters();
  }
  UpdateButtons();
}

// Handles clicks on the caption and picture labels, recognised by their register index. The event
// is reported as handled even if the toggle fails; anything else goes on to the base class.
bool TQLIndex::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QVariant index = watched->property("qlRegister");
    if (index.isValid() && qobject_cast<QLabel*>(watched)) {
      try {
        ToggleRegister(index.toInt());
      } catch (const std::exception& e) { LogError(std::string("Register toggle: ") + e.what()); }
      return true;
    }
  }
  return TQLPanel::eventFilter(watched, event);
}

void TQLIndex::showEvent(QShowEvent* event) {
  TQLPanel::showEvent(event);
  // Arranging comes first: the trees need their final size before a row or node can be scrolled
  // into view.
  ArrangeRegisters();
  for (TRegisterRec& reg : FRegisters) {
    if (!reg.Open || reg.HeadingOnly || !reg.Tree) continue;
    if (reg.Tree->FListMode && reg.Tree->FItemIndex >= 0)
      reg.Tree->MakeItemVisible(reg.Tree->FItemIndex);
    else if (reg.Tree->FSelected)
      reg.Tree->MakeNodeVisible(reg.Tree->FSelected);
    reg.Tree->UpdateView();
  }
}

void TQLIndex::Resize() {
  TQLPanel::Resize();
  ArrangeRegisters();
}

// Lays out captions and trees in two passes. The first decides which captions are listed and adds
// up their height; the second places them from the top and gives the open register's tree what is
// left. In single-tree mode the tree simply fills the pane.
void TQLIndex::ArrangeRegisters() {
  if (FRegisters.empty()) return;
  if (!FMultiTree) {
    TRegisterRec& reg = FRegisters[0];
    reg.Caption->hide();
    reg.Picture->hide();
    reg.Tree->setGeometry(contentsRect());
    reg.Tree->UpdateView();
    ShowCount();
    return;
  }
  const QRect area = contentsRect();
  // Whether each caption is listed: the pane's own flags, not whether it is on screen now
  // (a pane on a hidden page arranges its registers all the same).
  std::vector<bool> listed(FRegisters.size());
  int32_t y = 0;
  for (size_t i = 0; i < FRegisters.size(); ++i) {
    TRegisterRec& reg = FRegisters[i];
    const bool holdsOne = reg.HeadingOnly || (reg.Tree && reg.Tree->FRoot);
    // A nested register appears only after its group was opened (Shown). A record without a root
    // that is no heading, such as record 0 of an empty list, is left out.
    listed[i] = (reg.Depth == 0 || reg.Shown) && holdsOne && !reg.Caption->text().isEmpty();
    reg.Caption->setVisible(listed[i]);
    reg.Picture->setVisible(listed[i]);
    reg.Separator->hide();
    if (listed[i]) y += reg.Caption->sizeHint().height() + 2;
  }
  int32_t y2 = 0;
  for (size_t i = 0; i < FRegisters.size(); ++i) {
    TRegisterRec& reg = FRegisters[i];
    if (!listed[i]) {
      reg.Tree->hide();
      continue;
    }
    const int32_t captionHeight = reg.Caption->sizeHint().height();
    // Each level indents by 20 pixels: at depth 2 the picture starts 41 pixels in and the caption
    // 22 further, clear of the 20 pixel picture.
    const int32_t left = reg.Depth * 20 + 1;
    reg.Picture->setGeometry(area.left() + left, area.top() + y2 + 1, 20, captionHeight);
    reg.Caption->setGeometry(area.left() + left + 22, area.top() + y2 + 1, std::max(0, area.width() - left - 24),
                             captionHeight);
    QFont captionFont = reg.Caption->font();
    captionFont.setBold(reg.Open);
    reg.Caption->setFont(captionFont);
    const TQLBitmap* picture = reg.Open ? FOpenPicture.get() : FClosedPicture.get();
    if (picture) reg.Picture->setPixmap(QPixmap::fromImage(picture->Private().image));
    int32_t treeHeight = 0;
    if (reg.Open && !reg.HeadingOnly) {
      // All captions stay in view and the tree takes the rest, less one pixel for the separator:
      // three captions of height 18 make y 60, and an area of 400 leaves 339. This relies on
      // ToggleRegister keeping at most one register open besides headings.
      treeHeight = std::max(0, area.height() - y - 1);
      reg.Tree->setGeometry(area.left(), area.top() + y2 + captionHeight + 2, area.width(), treeHeight);
      reg.Tree->show();
      reg.Tree->UpdateView();
      QPalette colours = reg.Separator->palette();
      colours.setColor(QPalette::Window, palette().color(QPalette::WindowText));
      reg.Separator->setPalette(colours);
      reg.Separator->setGeometry(area.left(), reg.Tree->geometry().bottom() + 1, area.width(), 1);
      reg.Separator->show();
    } else {
      reg.Tree->hide();
    }
    // The additional pixel of an open register is the row of the separator.
    y2 += captionHeight + treeHeight + 2 + (reg.Open ? 1 : 0);
  }
  ShowCount();
}

// Fits the height to the single tree's content. A null container means there is no panel whose
// height could follow.
void TQLIndex::FitSingleTreeHeight(QWidget* container, int32_t rememberedHeight) {
  if (!container) return;
  TQLTreeView* tree = FRegisters[0].Tree;
  const int32_t content = tree->FContentHeight;
  if (container == this) {
    resize(width(), content + rememberedHeight);
  } else if (height() < content) {
    // A surrounding panel only grows, and content above 100 pixels asks for no more than 100: at a
    // height of 60, content of 80 adds 20 and content of 250 adds 40, while a pane already 120
    // high stays as it is.
    const int32_t grow = content <= 100 ? content - height() : 100 - height();
    if (grow > 0) container->resize(container->width(), container->height() + grow);
  }
  // Whichever horizontal scroll bar is in use adds its own height, so it does not cover the last
  // line. The test is made relative to the tree, so it also holds while the pane itself is hidden.
  const QWidget* bar = tree->FHorzBar && tree->FHorzBar->isVisibleTo(tree) ? static_cast<QWidget*>(tree->FHorzBar)
                       : tree->FStdHorzBar && tree->FStdHorzBar->isVisibleTo(tree)
                           ? static_cast<QWidget*>(tree->FStdHorzBar)
                           : nullptr;
  if (bar) container->resize(container->width(), container->height() + bar->height());
}

// Headings and the empty record of a pane without registers are not counted.
int32_t TQLIndex::RegisterCount() const {
  int32_t count = 0;
  for (const TRegisterRec& reg : FRegisters)
    if (!reg.HeadingOnly && reg.Tree && reg.Tree->FRoot) ++count;
  return count;
}

void TQLIndex::ShowCount() {
  if (!FCountLabel) return;
  // The label's tool tip doubles as the language key of its text; the built-in German text is the
  // default.
  const std::string key = plat::FromQString(FCountLabel->toolTip());
  FCountLabel->setText(plat::ToQString(GetText(FContext.Language, key, kCountDefault, {GetEntryCount()}) + "        "));
}

// In multi-tree mode this is the size of the first open register: rows in list mode, inserted
// level headers included, or else nodes. In single-tree mode it is the number of direct children
// of the register the selection lies in.
int32_t TQLIndex::GetEntryCount() const {
  if (FMultiTree) {
    for (const TRegisterRec& reg : FRegisters)
      if (reg.Open && reg.Tree && !reg.HeadingOnly)
        return reg.Tree->FListMode ? (reg.Tree->FItems ? reg.Tree->FItems->Count() : 0)
                                   : static_cast<int32_t>(reg.Tree->FFlatList.size());
    return 0;
  }
  const TQLTreeView* tree = FRegisters[0].Tree;
  const TQLTreeNode* node = tree->FSelected;
  // With nothing selected, or only the root, there is no register to count.
  if (!node || !node->FParent) return 0;
  while (node->FParent && node->FParent->FParent) node = node->FParent;
  // The climb above stops one level below the root, at the register node.
  return static_cast<int32_t>(node->FChildren.size());
}

// Opens or closes one register and closes the others, then brings the nested ones, the layout and
// the search into line. The register's files are read here when it is opened for the first time.
void TQLIndex::ToggleRegister(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= FRegisters.size()) return;
  FCurrentRegister = index;
  for (size_t i = 0; i < FRegisters.size(); ++i) {
    TRegisterRec& reg = FRegisters[i];
    reg.Open = static_cast<int32_t>(i) == index ? !reg.Open : false;
  }
  // A group is the run of registers after its heading up to the next one of depth 0.
  auto showNested = [&](int32_t from, bool shown) {
    for (size_t k = static_cast<size_t>(from) + 1; k < FRegisters.size() && FRegisters[k].Depth > 0; ++k)
      FRegisters[k].Shown = shown;
  };
  // A heading lists the registers below it only while it is open; the one opened below
  // reopens its own heading after this.
  for (size_t i = 0; i < FRegisters.size(); ++i)
    if (FRegisters[i].HeadingOnly) showNested(static_cast<int32_t>(i), FRegisters[i].Open);
  TRegisterRec& current = FRegisters[static_cast<size_t>(index)];
  if (current.Open && !current.HeadingOnly) {
    TQLTreeNode* root = current.Tree->FRoot;
    // A root not yet expanded still holds its files. RegisterExpand reads them and does nothing if
    // they are gone already.
    if (root && !root->IsExpanded()) {
      root->Expand();
      RegisterExpand(current.Tree, root);
    }
    current.Tree->UpdateView();
    // The pass over the headings may just have hidden this register.
    if (current.Depth > 0) current.Shown = true;
  }
  // A nested register opens the heading it belongs to, so the heading's next click closes
  // the group rather than opening it again.
  if (current.ParentIndex >= 0 && !current.HeadingOnly) {
    FRegisters[static_cast<size_t>(current.ParentIndex)].Open = true;
    showNested(current.ParentIndex, true);
  }
  ArrangeRegisters();
  if (FSearchEdit) {
    // The typed word is looked up again in the register now open, unless the option is "0"; then
    // the edit is cleared, and its change handler ignores the empty text.
    if (Option("SEARCHREGISTERONCHANGE") != "0")
      SearchEditChange();
    else
      FSearchEdit->clear();
  }
}

// Keeps open the path from the root down to the node and closes other expanded branches, so one
// register at a time is unfolded. The loop starts at 1 to leave the first node, the root, alone.
void TQLIndex::CollapseOtherNodes(TQLTreeView* tree, TQLTreeNode* node) {
  std::vector<TQLTreeNode*> keep;
  for (TQLTreeNode* up = node; up; up = up->FParent) keep.push_back(up);
  const std::vector<TQLTreeNode*> nodes = tree->FFlatList;
  for (size_t i = 1; i < nodes.size(); ++i) {
    TQLTreeNode* other = nodes[i];
    if (other->FHasChildren && other->IsExpanded() && std::find(keep.begin(), keep.end(), other) == keep.end())
      other->Collapse();
  }
}

// Loads a register's files the first time it is opened. Callers may call it after any Expand: a
// node without files returns at once, so a second call costs nothing.
void TQLIndex::RegisterExpand(TQLTreeView* tree, TQLTreeNode* node) {
  TRegisterFiles* files = FilesOf(node);
  if (!files) return;
  // Ends the busy display on every way out, including an exception from the loading.
  struct TBusy {
    const TRegisterContext& context;
    ~TBusy() {
      if (context.EndBusy) context.EndBusy();
    }
  } busy{FContext};
  if (FContext.BeginBusy)
    FContext.BeginBusy(Text("RegisterLoad", "Bitte haben Sie einen Moment Geduld. Das Register wird geladen..."));
  CollapseOtherNodes(tree, node);
  // The shared pointer has to be copied before the reset on the next line destroys the object that
  // holds it.
  const std::shared_ptr<TQLBIndexFileList> list = files->Files;
  // Emptied before loading, so that a call coming in while the load runs finds no files and does
  // not read them twice.
  node->FData.reset();
  if (list) LoadRegisterFile(tree, node, *list);
  // In list mode the selection is a row index, which LoadRegisterFile has set to none.
  if (!tree->FListMode) tree->SetSelected(node);
  tree->UpdateView();
  // Repeats the typed search in the fresh entries. This can lead back here through SearchNodes,
  // but each round uses up the files of one node, so it comes to an end.
  if (FSearchEdit && !FSearchEdit->text().isEmpty()) SearchEditChange();
}

// Reads the register's files into the tree. A single file in multi-tree mode becomes a virtual
// list, unless the option is "0"; otherwise each entry becomes a node, and with several files
// entries of the same caption share one.
void TQLIndex::LoadRegisterFile(TQLTreeView* tree, TQLTreeNode* parent, const TQLBIndexFileList& files) {
  const auto started = TClock::now();
  TWaitCursor cursor;
  const size_t firstNew = tree->FFlatList.size();
  for (const auto& file : files.Files) {
    // The guard is inside the loop: a file that fails is logged and the next one is still read.
    try {
      const auto read = TClock::now();
      // A book that is not open has no register here; the main book's file would stand in.
      if (!FContext.Books || FContext.Books->IndexOfBook(file->BookKey) < 0) continue;
      const std::string path = FContext.Books->IndexFilePath(*file);
      TStringList lines;
      const std::string native = path.empty() ? std::string() : bookfiles::ExistingNative(path);
      if (!native.empty()) {
        if (std::optional<HBArray> bytes = bookfiles::ReadNativeFile(native))
          lines.SetText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      }
      LogDebug("REG LoadFromFile:" + std::to_string(Ms(read)));
      // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
      // the file name.
      const std::string fileName = path.substr(path.find_last_of("\\/") + 1);
      const std::string prefix = file->BookKey + "\\" + fileName;
      if (files.Files.size() == 1 && FMultiTree && Option("DYNAMICREGISTER") != "0") {
        const int32_t index = tree->property("qlRegister").toInt();
        tree->FListMode = true;
        // Levels and merged runs have to be worked out on the plain lines before they are moved
        // into the tree.
        tree->FGroupIcons = ExpandRegisterLevels(lines);
        tree->Items() = std::move(lines);
        tree->FItemIndex = -1;
        // Rows have no data object of their own, so the location prefix is kept in the record,
        // where SelectEntry picks it up.
        if (index >= 0 && static_cast<size_t>(index) < FRegisters.size())
          FRegisters[static_cast<size_t>(index)].Prefix = prefix;
        continue;
      }
      const auto adding = TClock::now();
      TClock::duration treeAdd{};
      // Entries of several files belong together by caption, which AddEntryNode then looks up
      // among the children.
      const bool merge = files.Files.size() > 1;
      TQLTreeNode* previous = nullptr;
      std::string previousCaption;
      for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        // A line without its full sixteen hex characters names no place.
        if (line.size() < 16) continue;
        TRegisterLine split = SplitRegisterLine(line);
        TQLTreeNode* node = previous;
        // Consecutive lines with the same caption go to the node just used without any lookup. The
        // memory starts afresh with each file.
        if (!previous || previousCaption != split.caption) {
          const auto added = TClock::now();
          node = AddEntryNode(tree, parent, merge, split.sortWord, split.caption);
          treeAdd += TClock::now() - added;
        }
        if (!node) continue;
        auto* entry = dynamic_cast<TRegisterEntry*>(node->FData.get());
        const std::string location = RegisterLocation(prefix, line);
        if (entry) {
          // A further line for the same entry adds to it: lines with counts 3 and 2 give Number 5
          // and two locations joined by TAB.
          entry->Item.Number += RegisterHitCount(line);
          entry->Item.LinkTarget += "\t" + location;
        } else {
          // Also reached for a node that was made as the heading of a level and now gets places of
          // its own.
          auto made = std::make_unique<TRegisterEntry>();
          made->Item.SiteID = -1;
          made->Item.LinkTarget = location;
          made->Item.Number = RegisterHitCount(line);
          made->Item.TreeNode = node;
          node->FData = std::move(made);
        }
        previous = node;
        previousCaption = split.caption;
      }
      LogDebug("Sum of AddItems:" + std::to_string(Ms(adding)) + " sum tree.add:" +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(treeAdd).count()) +
               " count:" + std::to_string(lines.Count()));
    } catch (const std::exception& e) { LogDebug(std::string("Register file skipped: ") + e.what()); }
  }
  // Only now, after the last file, are the hit counts in the hints final.
  SetEntryHints(tree, firstNew);
  // The new nodes went to the end of the node list; they belong after their parents, in
  // the tree's order, for the steps and the search that walk the list.
  if (!tree->FListMode && tree->FFlatList.size() > firstNew) tree->RestoreTreeOrder();
  tree->UpdateView();
  LogDebug("Load Register:" + std::to_string(Ms(started)));
}

// Replaces the hints of the nodes from the given position on. Nodes without an item, the pure
// headings, keep the hint AddEntryNode gave them.
void TQLIndex::SetEntryHints(TQLTreeView* tree, size_t from) {
  for (size_t i = from; i < tree->FFlatList.size(); ++i) {
    TQLTreeNode* node = tree->FFlatList[i];
    const TQLDBItem* item = ItemOf(node);
    if (!item) continue;
    const std::string sortWord = node->FSortKey.empty() ? node->FCaption : node->FSortKey;
    // SearchNodes reads the sort word back out of this hint: it looks for "Sortierwort:" in any
    // case, drops those 12 characters and cuts at the last bracket. A change of wording has to be
    // made there as well.
    node->FHint = GetText(FContext.Language, "Index_Hint", "Sortierwort: %s ( %d Treffer )", {sortWord, item->Number});
  }
}

// Finds or makes the node for a caption, one level per call, and returns that of the last level.
// For "Gift" and "Tier" joined by a mark it takes or adds "Gift" under parent and calls itself
// with "Tier" under that.
TQLTreeNode* TQLIndex::AddEntryNode(TQLTreeView* tree, TQLTreeNode* parent, bool merge, const std::string& sortWord,
                                    const std::string& caption) {
  const size_t mark = caption.find(kLevelMark);
  // Without a mark the position is npos and the whole caption is taken.
  const std::string text = caption.substr(0, mark);
  const bool hasRest = mark != std::string::npos;
  TQLTreeNode* node = nullptr;
  // Without merging, a caption of one level always gets a new node, even if an equal one exists.
  // Headings are looked up in any case, or each entry below them would bring its own.
  if (merge || hasRest) {
    // The newest child comes first: in sorted lines the heading wanted is usually the last one
    // added.
    for (auto it = parent->FChildren.rbegin(); it != parent->FChildren.rend(); ++it)
      if ((*it)->FCaption == text) {
        node = *it;
        break;
      }
  }
  if (!node) {
    node = tree->AddChild(parent, false);
    node->FCaption = text;
    node->SetOpenIcon(IconPath("Topic.gif"));
    node->SetClosedIcon(IconPath("Topic.gif"));
    node->FSortKey = sortWord;
    node->FHint = sortWord.empty() ? text : sortWord;
  }
  if (hasRest) {
    // An existing entry turns into a heading as soon as something hangs below it.
    node->SetClosedIcon(IconPath("BookC.gif"));
    node->SetOpenIcon(IconPath("BookO.gif"));
    node->FHasChildren = true;
    // Below the first level merging is always on, whatever the caller asked for.
    return AddEntryNode(tree, node, true, sortWord, caption.substr(mark + 1));
  }
  return node;
}

// Supplies the text of one row to the virtual list. Both strings are cleared first, so a row out
// of range shows empty rather than the previous text; level marks remain in the caption.
void TQLIndex::GetVirtualItemText(const TQLTreeView* tree, int32_t index, std::string& sortWord,
                                  std::string& caption) const {
  sortWord.clear();
  caption.clear();
  if (!tree || !tree->FItems || index < 0 || index >= tree->FItems->Count()) return;
  const std::string& line = (*tree->FItems)[index];
  sortWord = std::string(SortWordView(line));
  caption = DisplayWord(line);
}

// Reports the chosen entry through OnSelect. In list mode the node is ignored and the current row
// counts; in a tree a null node stands for the selection, and a node without places leads to the
// next entry that has some.
void TQLIndex::SelectEntry(TQLTreeView* tree, TQLTreeNode* node) {
  if (!tree) return;
  if (tree->FListMode) {
    const int32_t row = tree->FItemIndex;
    if (!tree->FItems || row < 0 || row >= tree->FItems->Count()) return;
    const int32_t index = tree->property("qlRegister").toInt();
    const std::string prefix =
        index >= 0 && static_cast<size_t>(index) < FRegisters.size() ? FRegisters[static_cast<size_t>(index)].Prefix : "";
    const std::string& line = (*tree->FItems)[row];
    std::string location = RegisterLocation(prefix, line);
    // The places of lines merged into this row lack the prefix; each is added as a further
    // location of the same form, joined by TAB.
    if (const TStringList* places = MergedPlaces(*tree->FItems, row))
      for (const std::string& place : *places) location += "\t" + prefix + "$" + place;
    if (!plat::Trim(location).empty()) {
      TQLDBItem item;
      item.SiteID = -1;
      item.LinkTarget = location;
      item.Number = RegisterHitCount(line);
      if (OnSelect) OnSelect(this, "", &item, location);
      UpdateButtons();
    }
    return;
  }
  if (!node) node = tree->FSelected;
  if (!node) return;
  // A register not yet loaded is read and folded again; the walk below opens it anew on its way to
  // the first entry.
  if (FilesOf(node)) {
    node->Expand();
    RegisterExpand(tree, node);
    node->Collapse();
  }
  if (const TQLDBItem* item = ItemOf(node); item && !item->LinkTarget.empty()) {
    if (OnSelect) OnSelect(this, item->BookKey, item, item->LinkTarget);
  } else {
    bool found = false;
    // Walks forward from the heading in list order. The size is asked again in each round, because
    // opening a register on the way adds nodes.
    for (int32_t i = tree->IndexOf(node); i >= 0 && static_cast<size_t>(i) < tree->FFlatList.size(); ++i) {
      TQLTreeNode* at = tree->FFlatList[static_cast<size_t>(i)];
      if (at->FHasChildren && !at->IsExpanded()) {
        at->Expand();
        RegisterExpand(tree, at);
      }
      if (const TQLDBItem* item = ItemOf(at); item && !item->LinkTarget.empty()) {
        tree->SetSelected(at);
        tree->UpdateView();
        if (OnSelect) OnSelect(this, item->BookKey, item, item->LinkTarget);
        found = true;
        break;
      }
    }
    // With no entry to be found the handler gets the main book and a null item, so it must not
    // rely on the item.
    if (!found && OnSelect) OnSelect(this, "mainbook/mainbook", nullptr, "");
  }
  UpdateButtons();
}

// In multi-tree mode a tree counts only if its register is open and something is selected. With
// anyList a list that has rows is enough, which lets GoLast start without a selection. In
// single-tree mode register 0 comes back in any case, selected or not, so callers test for that.
TQLTreeView* TQLIndex::ActiveTree(bool anyList) const {
  if (!FMultiTree) return FRegisters[0].Tree;
  for (const TRegisterRec& reg : FRegisters) {
    if (!reg.Open || !reg.Tree) continue;
    TQLTreeView* tree = reg.Tree;
    if (tree->FListMode ? (tree->FItemIndex >= 0 || (anyList && tree->GetItemCount() > 0)) : tree->FSelected != nullptr)
      return tree;
  }
  return nullptr;
}

// The common end of the four steps: it shows the new position and opens the entry there, so each
// step also fires the select event.
void TQLIndex::AfterMove(TQLTreeView* tree) {
  if (tree->FListMode) tree->MakeItemVisible(tree->FItemIndex);
  tree->UpdateView();
  tree->PaintBox()->update();
  SelectEntry(tree, tree->FSelected);
  UpdateButtons();
}

void TQLIndex::GoFirst() {
  TQLTreeView* tree = ActiveTree(false);
  if (!tree) return;
  if (tree->FListMode) {
    tree->FItemIndex = 0;
  } else {
    TQLTreeNode* selected = tree->FSelected;
    // From level 2 on, first means the first among the siblings of the selection, not the start of
    // the whole tree.
    if (selected && selected->FLevel >= 2 && selected->FParent) {
      tree->SetSelected(selected->FParent->FirstChild());
    } else {
      TQLTreeNode* first = tree->GetFirstVisibleNode();
      if (first == tree->FRoot) {
        tree->SetSelected(first);
        // The root is no entry, so the step goes on to the node after it. GoNext does the closing
        // work itself, hence the return.
        GoNext();
        return;
      }
      tree->SetSelected(first);
    }
  }
  AfterMove(tree);
}

void TQLIndex::GoPrev() {
  TQLTreeView* tree = ActiveTree(false);
  if (!tree) return;
  if (tree->FListMode) {
    if (tree->FItemIndex <= 0) return;
    --tree->FItemIndex;
  } else {
    const int32_t at = tree->IndexOf(tree->FSelected);
    // Covers both the first node and a selection that is not in the list.
    if (at <= 0) return;
    tree->SetSelected(tree->FFlatList[static_cast<size_t>(at - 1)]);
  }
  AfterMove(tree);
}

void TQLIndex::GoNext() {
  TQLTreeView* tree = ActiveTree(false);
  if (!tree) return;
  if (tree->FListMode) {
    if (tree->FItemIndex + 1 >= tree->GetItemCount()) return;
    ++tree->FItemIndex;
  } else {
    TQLTreeNode* selected = tree->FSelected;
    if (!selected) return;
    // A closed register is loaded first, so that the step leads into its entries instead of past
    // them.
    if (selected->FHasChildren && !selected->IsExpanded()) {
      selected->Expand();
      RegisterExpand(tree, selected);
    }
    // Asked only after the loading, which adds nodes and puts the list into tree order again.
    const int32_t at = tree->IndexOf(selected);
    if (at < 0 || static_cast<size_t>(at) + 1 >= tree->FFlatList.size()) return;
    tree->SetSelected(tree->FFlatList[static_cast<size_t>(at + 1)]);
  }
  AfterMove(tree);
}

void TQLIndex::GoLast() {
  TQLTreeView* tree = ActiveTree(true);
  if (!tree) return;
  if (tree->FListMode) {
    if (tree->GetItemCount() == 0) return;
    tree->FItemIndex = tree->GetItemCount() - 1;
  } else {
    TQLTreeNode* selected = tree->FSelected;
    if (selected && selected->FLevel >= 2 && selected->FParent) {
      // As in GoFirst, an entry stays among its siblings; from higher up the step goes to the very
      // last node.
      tree->SetSelected(selected->FParent->LastChild());
    } else {
      if (tree->FFlatList.empty()) return;
      tree->SetSelected(tree->FFlatList.back());
    }
  }
  AfterMove(tree);
}

// Setting the key to 0 marks it as used. Keys other than the four are left untouched for the tree.
void TQLIndex::TreeKeyDown(uint16_t& key) {
  switch (key) {
    case VK_END: GoLast(); break;
    case VK_HOME: GoFirst(); break;
    case VK_UP: GoPrev(); break;
    case VK_DOWN: GoNext(); break;
    default: return;
  }
  setFocus();
  key = 0;
}

// Sets the step buttons from the selection in the single tree: none without a selection, no way
// back at the root, no way forward at the last node, both in between. In multi-tree mode the
// buttons are left as they are.
void TQLIndex::UpdateButtons() {
  if (FMultiTree) return;
  const TQLTreeView* tree = FRegisters[0].Tree;
  const TQLTreeNode* selected = tree->FSelected;
  bool back = true, forward = true;
  if (!selected) {
    back = forward = false;
  } else if (selected == tree->FRoot) {
    back = false;
    forward = tree->FFlatList.size() >= 2;
  } else if (!tree->FFlatList.empty() && tree->FFlatList.back() == selected) {
    back = tree->FFlatList.size() >= 2;
    forward = false;
  }
  for (TQLIndexButtons* bar : FButtonBars) {
    if (!bar) continue;
    // Guarded per bar, so that one failing bar does not keep the others from being set.
    try {
      bar->First->SetButtonEnabled(back);
      bar->Prev->SetButtonEnabled(back);
      bar->Next->SetButtonEnabled(forward);
      bar->Last->SetButtonEnabled(forward);
    } catch (...) {}
  }
}

// Searches the open registers in turn and stops at the first hit. If none is open, the search
// opens the only one there is; with several it asks the reader to choose, unless the option is
// "0". Returns whether the word was found.
bool TQLIndex::SearchRegister(const std::string& typed) {
  const bool fold = Option("REGISTERNOUMLAUTE") == "1";
  const std::string text = FoldUmlauts(fold, typed);
  std::vector<size_t> chosen;
  if (!FMultiTree) {
    chosen.push_back(0);
  } else {
    for (size_t i = 0; i < FRegisters.size(); ++i)
      if (FRegisters[i].Open && !FRegisters[i].HeadingOnly) chosen.push_back(i);
    if (chosen.empty()) {
      // The registers the pane holds, whether or not its page is on screen: another
      // program's "index:" command searches a register the reader has not looked at.
      const int32_t real = RegisterCount();
      size_t only = 0;
      // Keeps the last register that qualifies, which is unambiguous because it is used only when
      // exactly one does.
      for (size_t i = 0; i < FRegisters.size(); ++i)
        if (!FRegisters[i].HeadingOnly && FRegisters[i].Tree && FRegisters[i].Tree->FRoot) only = i;
      if (real != 1) {
        if (real > 1 && Option("REGSITERSEARCHWARNING") != "0" && FContext.ShowMessage)
          FContext.ShowMessage(Text("RegisterSearch",
                                    "Bitte w\xE4hlen Sie zwischen Stichwort-Register und Arzneimittel-Register durch "
                                    "Doppelklick auf den entsprechenden Balken!"));
        return false;
      }
      chosen.push_back(only);
    }
  }
  bool found = false;
  for (size_t index : chosen) {
    TRegisterRec& reg = FRegisters[index];
    // Opening has to come first: the loading decides whether the register is a list or a tree, and
    // the next line asks for that.
    if (FMultiTree && !reg.Open) ToggleRegister(static_cast<int32_t>(index));
    found = reg.Tree->FListMode ? SearchList(reg, text) : SearchNodes(reg, text);
    if (found) break;
  }
  UpdateButtons();
  ShowCount();
  return found;
}

// Finds the row for the typed text and selects it. The result tells whether the text itself was
// found; with the "behind" option a neighbouring row may be selected although the result is false.
bool TQLIndex::SearchList(TRegisterRec& reg, const std::string& text) {
  TQLTreeView* tree = reg.Tree;
  const TStringList& lines = tree->Items();
  const int count = lines.Count();
  if (count == 0 || text.empty()) return false;
  const bool fold = Option("REGISTERNOUMLAUTE") == "1";
  const bool sortWords = Option("REGSITERSEARCHSORTWORD") == "1";
  const bool numberSortWords = Option("REGSITERSEARCHNRSORTWORD") != "0";
  const bool behind = Option("REGISTERSEARCHBEHIND") == "1";
  const std::string lower = plat::AnsiLowerCase(text);
  std::string buffer;
  int match = -1;
  // Grouped numbers: first a caption beginning with the text, then the first one not smaller, then
  // the last row. Given 1-2, 1-5 and 2-1, the text "1-3" has no caption beginning with it and
  // lands on 1-5. This way always yields a row.
  if (Option("REGISTERGROUPEDNUM") == "1" && reg.Kind == 2) {
    for (int i = 0; i < count && match < 0; ++i)
      if (FoldUmlauts(fold, std::string(CaptionView(lines[i], buffer))).starts_with(text)) match = i;
    for (int i = 0; i < count && match < 0; ++i)
      if (CompareGroupedNumbers(std::string(CaptionView(lines[i], buffer)), text) >= 0) match = i;
    if (match < 0) match = count - 1;
  } else {
    // Registers of kind 2 use their sort words only if the second option allows it as well.
    const bool useSort = sortWords && !(reg.Kind == 2 && !numberSortWords);
    for (int i = 0; i < count; ++i) {
      std::string_view key;
      if (useSort) key = SortWordView(lines[i]);
      // Lines without a sort word are compared by caption, even when sort words are asked for.
      if (key.empty()) key = CaptionView(lines[i], buffer);
      if (KeyBegins(key, lower, fold)) {
        match = i;
        break;
      }
    }
  }
  bool found = match >= 0;
  // No key begins with the text, so the place where it would stand is looked for. This expects
  // rows in ascending order of the key compared.
  if (!found && behind) {
    int remembered = -1;
    // Takes one more character of the text per pass and looks from the end for the last row not
    // greater than it. Each pass starts from nothing, so the pass with the full text decides.
    for (size_t j = 1; j <= lower.size(); ++j) {
      const std::string head = lower.substr(0, j);
      remembered = -1;
      found = false;
      for (int i = count - 1; i >= 0; --i) {
        std::string key;
        if (reg.Kind == 2 && numberSortWords) {
          const std::string sort(SortWordView(lines[i]));
          // Here the leading digits are compared as numbers and only an equal value counts, not a
          // smaller one.
          if (ParseInt(sort.substr(0, j)) == ParseInt(head)) {
            remembered = i;
            found = true;
            break;
          }
          continue;
        }
        if (sortWords && reg.Kind != 2) {
          key = DecodeEntities(std::string(SortWordView(lines[i])), true);
          if (key.empty()) key = std::string(CaptionView(lines[i], buffer));
        } else {
          key = std::string(CaptionView(lines[i], buffer));
        }
        // Cut to the same length as the typed part, so a longer word beginning with it counts as
        // equal.
        key = plat::AnsiLowerCase(FoldUmlauts(fold, key)).substr(0, j);
        if (key.compare(head) <= 0) {
          remembered = i;
          found = key == head;
          break;
        }
      }
    }
    // With "abend", "gift" and "tier", the text "hund" stops at "gift", row 1, and selects row 2,
    // the one after it. The last row is the limit, and row 0 is taken when no row was small
    // enough.
    match = remembered == 0 && !found ? 0 : std::min(remembered + 1, count - 1);
    if (found) match = remembered;
    if (remembered < 0) match = 0;
  }
  // Without a match the previous row stays selected.
  if (match >= 0) {
    tree->FItemIndex = match;
    tree->MakeItemVisible(match);
  }
  tree->UpdateView();
  tree->PaintBox()->update();
  if (FShowSearchChilds && FDirectSearch && tree->FItemIndex >= 0) SelectEntry(tree, nullptr);
  return found;
}

// Looks through the nodes in tree order for the first whose caption, or sort word, begins with the
// text. Selects it and opens the path to it, or puts the earlier selection back.
bool TQLIndex::SearchNodes(TRegisterRec& reg, const std::string& text) {
  TQLTreeView* tree = reg.Tree;
  if (!tree->FRoot) return false;
  const int32_t deep = ParseInt(Option("REGSITERSEARCHDEEP"));
  // Unless the option is "0", closed registers are passed over; with "0" the walk loads each
  // closed one it comes to.
  const bool pathOnly = Option("REGSITERSEARCHPATH") != "0";
  const bool sortWords = Option("REGSITERSEARCHSORTWORD") == "1";
  const std::string lower = plat::AnsiLowerCase(text);
  bool anyLoaded = false;
  for (TQLTreeNode* node : tree->FFlatList)
    if (node != tree->FRoot && node->FHasChildren && node->IsExpanded()) anyLoaded = true;
  // With no branch open there would be nothing to search, so the first closed one is opened.
  if (!anyLoaded) {
    for (TQLTreeNode* node : tree->FFlatList)
      if (node != tree->FRoot && node->FHasChildren && !node->IsExpanded()) {
        node->Expand();
        RegisterExpand(tree, node);
        // Leaving at once is needed, not just quicker: the loading has changed the list this loop
        // runs over.
        break;
      }
  }
  TQLTreeNode* previous = tree->FSelected;
  TQLTreeNode* match = nullptr;
  // Goes by index and asks for the size each time, because RegisterExpand adds nodes to the list
  // during the walk.
  for (size_t i = 0; i < tree->FFlatList.size() && !match; ++i) {
    TQLTreeNode* node = tree->FFlatList[i];
    if (!pathOnly && node->FHasChildren && !node->IsExpanded()) {
      node->Expand();
      RegisterExpand(tree, node);
    }
    // A positive depth option leaves out the levels below it.
    if (deep > 0 && node->FLevel > deep) continue;
    // Under a visible root the register names on level 1 are not search words; under a hidden root
    // they are.
    if (!(node->FLevel > 1 || !tree->FRoot->FVisible)) continue;
    std::string key = node->FCaption;
    if (sortWords) {
      std::string hint = node->FHint;
      if (plat::AnsiLowerCase(hint).find("sortierwort:") != std::string::npos) {
        // Takes the sort word out of the hint SetEntryHints wrote: "Sortierwort: Gift ( 3 Treffer
        // )" loses its first 12 characters and everything from the last bracket on, which leaves
        // "Gift" after trimming.
        hint = hint.size() > 12 ? hint.substr(12) : std::string();
        hint = plat::Trim(hint.substr(0, hint.rfind('(')));
      }
      const size_t mark = hint.rfind(kLevelMark);
      // Of a sort word with levels only the last part counts, since the node stands for that
      // level.
      if (mark != std::string::npos) hint = hint.substr(mark + 1);
      if (!hint.empty()) key = hint;
    }
    if (plat::AnsiLowerCase(key).starts_with(lower)) match = node;
  }
  if (match) {
    // A selected node under a closed branch would not be seen, so its ancestors are opened first.
    for (TQLTreeNode* up = match->FParent; up; up = up->FParent)
      if (!up->IsExpanded()) up->Expand();
    tree->SetSelected(match);
  } else {
    // Registers opened during the walk have moved the selection to themselves.
    tree->SetSelected(previous);
  }
  // The sub-tree display lasts until the next search.
  if (FShowSearchChilds) tree->FTopNode = match;
  tree->UpdateView();
  // With both settings on, the selected entry is opened straight away, as a click on it would.
  if (FShowSearchChilds && FDirectSearch && tree->FSelected) SelectEntry(tree, tree->FSelected);
  return match != nullptr;
}
