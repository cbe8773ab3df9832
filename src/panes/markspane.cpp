/*
 * Shows the reader's notes, bookmarks, print marks or one basket as a tree, and opens, steps
 * through and deletes them. BuildMarkTree takes the list that ShownKind names, has the book set
 * turn its links into items and makes the nodes. A new title, a change of kind and a deletion each
 * rebuild the whole tree, so no node pointer may be kept across them. The Go methods choose a row
 * and pass it to Step, which selects it and lets SelectEntry open it or walk on to the next page.
 */
#include "panes/markspane.h"

#include <QAction>
#include <QCursor>
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "panes/contentspane.h"
#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// Cuts spaces only, at both ends: "  a b " gives "a b", and a string of spaces gives an empty one.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The whole note string of a place: text, attachments and owner.
std::string StoredNoteString(TBookSet& books, std::string place) {
  std::string text, owner;
  books.FindNote(place, "", text, &owner);
  // Empty only if neither a text nor an owner was found; a note with an owner and no text still
  // counts.
  return text.empty() && owner.empty() ? std::string() : JoinNoteOwner(text, owner);
}

}  // namespace

TQLMarkTocButtons::TQLMarkTocButtons(QWidget* owner, const TQLLanguage* language)
    : TQLPriorTocButtons(owner, language,
                         {{{"MarcToc_Last", "Letzte Seite"},
                           {"MarcToc_Next",
                            "N\xE4"
                            "chste Seite"},
                           {"MarcToc_Prev", "Vorherige Seite"},
                           {"MarcToc_First", "Erste Seite"}}}) {}

TQLMarkToc::TQLMarkToc(QWidget* owner, bool transparent, TItemPaneContext context)
    : TItemTreePane(owner, transparent, std::move(context)) {
  FTree->FOnSelect = [this](QObject* sender, TQLTreeNode* node) { SelectEntry(sender, node); };
  PopupMenu = new QMenu(this);
  QAction* remove = PopupMenu->addAction(plat::ToQString(GetText(FContext.Language, "Mark_Delete", "L\xF6schen")));
  connect(remove, &QAction::triggered, this, [this] { DeleteSelectedMark(); });
  // The node under the menu is ignored: DeleteSelectedMark works on the tree's selection.
  FTree->FOnPopup = [this](QObject*, TQLTreeNode*) { PopupMenu->popup(QCursor::pos()); };
}

void TQLMarkToc::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  ApplyTreeSettings(settings);
  Target = settings.TargetName;
  Kind = settings.Kind;
  BasketName = settings.BasketName;
  // A basket name overrides the layout's kind; ShownKind in turn prefers the selector, when there
  // is one, to both.
  if (!BasketName.empty()) Kind = "basket";
  Values = settings.Values;
}

void TQLMarkToc::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLMarkTocButtons*> own;
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLMarkTocButtons*>(bar)) own.push_back(buttons);
  SetButtonBars(own);
}

void TQLMarkToc::SetButtonBars(const std::vector<TQLMarkTocButtons*>& bars) {
  ButtonBars = bars;
  BindStepBars(this, bars);
}

void TQLMarkToc::SetCountLabels(const std::vector<QObject*>& labels) {
  // Held as QPointer: a label destroyed later reads as null and is passed over by
  // RefreshMarkTocLabels.
  CountLabels.assign(labels.begin(), labels.end());
}

void TQLMarkToc::SetKindSelector(QWidget* combo) { SetKindSelector(qobject_cast<QComboBox*>(combo)); }

// Fills the selector with the kinds the layout offers and shows the chosen one. A null box is
// allowed: the pane then goes by Kind.
void TQLMarkToc::SetKindSelector(QComboBox* box) {
  KindSelector = box;
  try {
    if (box) {
      // Must come before clear(): a box set a second time would otherwise start rebuilds while it
      // is being filled, and each later change would rebuild the tree twice.
      QObject::disconnect(box, nullptr, this, nullptr);
      box->clear();
      struct TEntry {
        const char* word;
        const char* key;
        const char* text;
        int32_t* index;
      };
      const TEntry entries[] = {{"bookmark", "MarkTocSel_BookMark", "Lesezeichen", &BookmarkEntry},
                                {"note", "MarkTocSel_Notes", "Notizen", &NoteEntry},
                                {"printmark", "MarkTocSel_PrintMark", "Druckmarken", &PrintmarkEntry}};
      // Notes the row of each kind, -1 for one not offered. With Values "bookmark,printmark" the
      // rows are 0 for bookmarks, -1 for notes and 1 for print marks. Empty Values offers all
      // three.
      for (const TEntry& entry : entries) {
        *entry.index = -1;
        if (!Values.empty() && Values.find(entry.word) == std::string::npos) continue;
        box->addItem(plat::ToQString(GetText(FContext.Language, entry.key, entry.text)));
        *entry.index = box->count() - 1;
      }
      // Done before connecting, so the tree is built once, by the MarksChanged below.
      if (box->count() > 0) box->setCurrentIndex(0);
      connect(box, &QComboBox::currentIndexChanged, this, [this] { MarksChanged(); });
    }
    MarksChanged();
  } catch (...) {
  }
}

void TQLMarkToc::SetTitle(const std::string& title) {
  TItemTreePane::SetTitle(title);
  // The wiring at the first show sets the title: the marks stored show from the start.
  BuildMarkTree();
}

std::string TQLMarkToc::ShownKind() const {
  if (KindSelector) {
    const int index = KindSelector->currentIndex();
    // Has to be tested first: kinds not offered hold -1 too, and an empty selection would match
    // one of them.
    if (index < 0) return {};
    if (index == BookmarkEntry) return "bookmark";
    if (index == NoteEntry) return "note";
    if (index == PrintmarkEntry) return "printmark";
    return {};
  }
  return Kind;
}

void TQLMarkToc::MarksChanged() {
  BuildMarkTree();
  // Opens the first mark only if the option asks for it, nothing is selected and the pane is in
  // view; a hidden pane does not change the page.
  if (Option(Opt::MARKNAVIGATEONSEL) == "1" && !FTree->FSelected && isVisible()) GoFirst();
}

// Returns the number of nodes with a link; headings and the rows of note texts are not counted.
// The count labels are refreshed first, so they are right even when the list turns out empty.
int32_t TQLMarkToc::BuildMarkTree() {
  RefreshMarkTocLabels(*this, FContext.Books, FContext.Language);
  FTree->Clear(true);
  TBookSet* books = FContext.Books;
  if (!books) return 0;
  const std::string kind = ShownKind();
  TStringList source;
  bool notes = false;
  if (kind == "note") {
    notes = true;
    for (const TNote& note : books->Notes()) source.Add(note.Key);
  } else if (kind == "bookmark") {
    source.AddStrings(books->Bookmarks());
  } else if (kind == "printmark") {
    source.AddStrings(books->Printmarks());
  } else if (kind == "basket") {
    if (TStringList* basket = books->GetBasket(BasketName)) source.AddStrings(*basket);
  }
  // The icon option is also the switch: note texts get rows of their own only when an icon is
  // named.
  const std::string noteIcon = notes ? Option(Opt::NOTETEXTINMARKTOCICON) : std::string();
  const bool noteTexts = !noteIcon.empty();
  int32_t count = 0;
  if (source.Empty()) {
    UpdateButtons();
    return 0;
  }
  TQLDBItemList items = books->ReadItemTreeFromLinks(source, true, false);
  if (items.empty()) {
    FTree->UpdateView();
    UpdateButtons();
    return 0;
  }
  // The title node stands above every item: the book set gives no item for the book
  // itself, so its first item is a place or heading of its own and gets a node too.
  TQLTreeNode* root = AddRoot(nullptr);
  // parents[n] is the parent for level n, and the clamp lowers a level that jumps too deep. With
  // the root alone, Level 3 becomes 0 and hangs under the root; a Level 1 item after it goes under
  // that new node.
  std::vector<TQLTreeNode*> parents{root};
  TQLTreeNode* entry = nullptr;
  std::string previousLink;
  for (auto it = items.begin(); it != items.end(); ++it) {
    std::unique_ptr<TQLDBItem>& item = *it;
    // Copied, because the item moves into its node below while the link is still needed after
    // that.
    const std::string link = item->LinkTarget;
    // With note texts shown, consecutive items at one place share a node: the second one makes no
    // entry and is not counted, and its text goes under the first.
    if (!(noteTexts && entry && SameMarkLocation(link, previousLink))) {
      const size_t level = static_cast<size_t>(std::clamp<int32_t>(item->Level, 0, int32_t(parents.size()) - 1));
      const bool counts = !Blank(link);
      const bool highlight = item->Highlight != 0;
      entry = AddItemNode(parents[level], std::move(item));
      entry->FHighlight = highlight;
      parents.resize(level + 1);
      parents.push_back(entry);
      if (counts) ++count;
    }
    previousLink = link;
    if (noteTexts && !Blank(link)) {
      const std::string text = StoredNoteString(*books, "mainbook/mainbook/" + link);
      if (!text.empty()) {
        const TQLDBItem* owner = ItemOf(entry);
        TQLTreeNode* child = FTree->AddChild(entry, true);
        child->FCaption = ShortenNoteText(text);
        child->FHint = child->FCaption;
        child->SetOpenIcon(IconPath(noteIcon));
        child->SetClosedIcon(IconPath(noteIcon));
        child->FHighlight = entry->FHighlight;
        // The text row carries a copy of its entry's item, so opening or deleting from it reaches
        // the same place.
        auto data = std::make_unique<TQLDBItem>();
        if (owner) {
          data->BookKey = owner->BookKey;
          data->SiteID = owner->SiteID;
          data->Level = owner->Level;
          data->LinkTarget = owner->LinkTarget;
          data->Highlight = owner->Highlight;
          data->SecondString = owner->SecondString;
        }
        child->FData = std::make_unique<TTocItem>(std::move(data));
      }
    }
  }
  root->Expand();
  FTree->UpdateView();
  UpdateButtons();
  return count;
}

// Something to stop at when stepping: it has a link and is not a reference.
bool TQLMarkToc::Usable(const TQLTreeNode* node) const {
  const TQLDBItem* item = ItemOf(node);
  return item && !Blank(item->LinkTarget) && !item->Reference;
}

// An item with a link opens at once. From a heading or the title the walk goes forward to the
// first item with a link that is not a reference, then selects and opens that one.
void TQLMarkToc::SelectEntry(QObject*, TQLTreeNode* node) {
  if (!node) node = FTree->FSelected;
  if (!node) return UpdateButtons();
  if (const TQLDBItem* item = ItemOf(node); item && !Blank(item->LinkTarget)) {
    Navigate(*item);
    return UpdateButtons();
  }
  const TQLDBItem* item = ItemOf(node);
  TQLTreeNode* current = node;
  auto& flat = FTree->FFlatList;
  for (int32_t at = FTree->IndexOf(node); at >= 0;) {
    if (item && !Blank(item->LinkTarget) && !item->Reference) break;
    // A closed heading is opened so that its children come into the flat list, where the walk
    // finds them next; flat refers to the live list and sees them.
    if (!current->FChildren.empty() && !current->IsExpanded()) current->Expand();
    if (static_cast<size_t>(at) + 1 >= flat.size()) break;
    current = flat[static_cast<size_t>(++at)];
    // A node without data keeps the item found before it.
    if (const TQLDBItem* next = ItemOf(current)) item = next;
  }
  if (item && !Blank(item->LinkTarget)) {
    FTree->SetSelected(current);
    Navigate(*item);
  }
  UpdateButtons();
}

// Null keeps the selection. SelectEntry may move it further, so the buttons are refreshed last.
void TQLMarkToc::Step(TQLTreeNode* node) {
  if (node) FTree->SetSelected(node);
  FTree->UpdateView();
  SelectEntry(nullptr, FTree->FSelected);
  UpdateButtons();
}

void TQLMarkToc::GoFirst() {
  if (!FTree->FRoot) return;
  // The root made by BuildMarkTree has no item, so SelectEntry walks on from it to the first mark
  // it can open.
  Step(FTree->FRoot);
}

void TQLMarkToc::GoPrev() {
  int32_t i = FTree->FSelected ? FTree->IndexOf(FTree->FSelected) : -1;
  if (i < 1) return;
  auto& flat = FTree->FFlatList;
  // Stepping back into a closed branch should reach its last child, not its heading. With the
  // selection at row 3 and a closed node with 2 children at row 2, expanding moves the selection
  // to row 5, and the step goes to row 4. That is why the index is read again.
  if (TQLTreeNode* before = flat[static_cast<size_t>(i) - 1]; !before->FChildren.empty() && !before->IsExpanded()) {
    before->Expand();
    i = FTree->IndexOf(FTree->FSelected);
    if (i < 1) return;
  }
  // Passes over headings on the way back: SelectEntry walks forward from a heading and would
  // return to the entry just left. The search ends at row 1 at the latest.
  --i;
  while (i > 1 && !Usable(flat[static_cast<size_t>(i)])) --i;
  Step(flat[static_cast<size_t>(i)]);
}

void TQLMarkToc::GoNext() {
  // Without a selection the index is -1 and the step goes to row 0. In an empty list -1 meets the
  // bound of -1 and nothing happens; the cast to a signed type is needed for that.
  const int32_t i = FTree->FSelected ? FTree->IndexOf(FTree->FSelected) : -1;
  if (i >= static_cast<int32_t>(FTree->FFlatList.size()) - 1) return;
  Step(FTree->FFlatList[static_cast<size_t>(i + 1)]);
}

void TQLMarkToc::GoLast() {
  if (FTree->FFlatList.empty()) return;
  Step(FTree->FFlatList.back());
}

void TQLMarkToc::UpdateButtons() {
  // A vector of derived pointers does not convert to one of base pointers, hence the copy.
  std::vector<TFourButtonBar*> bars(ButtonBars.begin(), ButtonBars.end());
  EnableButtons(bars, true);
}

void TQLMarkToc::DeleteSelectedMark() {
  TQLTreeNode* node = FTree->FSelected;
  const TQLDBItem* item = ItemOf(node);
  TBookSet* books = FContext.Books;
  if (!item || !books) return;
  // The row is noted before the rebuild. Afterwards the same number points at what moved up into
  // the gap; if the last row went, GoFirst takes over.
  const int32_t i = FTree->IndexOf(node);
  // A copy, built from the item while it still exists: BuildMarkTree destroys the nodes, and
  // neither node nor item may be used after it.
  const std::string key = Trim(item->BookKey + "/" + item->LinkTarget);
  if (!key.empty()) {
    const std::string kind = ShownKind();
    if (kind == "bookmark") books->DeleteBookmark(key);
    if (kind == "note") {
      // The first note of the place, whoever owns it.
      std::string place = key, text, owner;
      books->FindNote(place, "", text, &owner);
      books->DeleteNote(place, owner);
    }
    if (kind == "printmark") books->DeletePrintmark(key);
    if (kind == "basket") books->RemoveFromBasket(BasketName, key);
    // Kept deleted also when the program ends without its exit save.
    books->SaveUserData();
    BuildMarkTree();
  }
  auto& flat = FTree->FFlatList;
  if (i < 0 || static_cast<size_t>(i) >= flat.size()) return GoFirst();
  FTree->SetSelected(flat[static_cast<size_t>(i)]);
  FTree->UpdateView();
  // Opens the page of the row that is selected now, or walks on from it when it is a heading.
  SelectEntry(this, flat[static_cast<size_t>(i)]);
}

void RefreshMarkTocLabels(TQLMarkToc& pane, TBookSet* books, const TQLLanguage* language) {
  if (!books) return;
  try {
    for (const QPointer<QObject>& control : pane.CountLabels) {
      if (!control) continue;
      const std::string name = plat::FromQString(control->objectName());
      // Stays -1 for a control with another name, whose text is then left alone.
      int number = -1;
      std::string key = name;
      if (name == "NOTECOUNTLABEL") {
        number = static_cast<int>(books->Notes().size());
      } else if (name == "BOOKMARKCOUNTLABEL") {
        number = books->Bookmarks().Count();
      } else if (name == "PRINTMARKCOUNTLABEL") {
        number = books->Printmarks().Count();
      } else if (name.rfind("BASKETCOUNTLABEL", 0) == 0) {
        // "BASKETCOUNTLABEL" has 16 letters, and the rest of the name is the basket's:
        // "BASKETCOUNTLABELcart" asks for "cart". A basket that does not exist counts 0.
        const TStringList* basket = books->GetBasket(name.substr(16));
        number = basket ? basket->Count() : 0;
        // Baskets use the wording of the bookmark label, as their own names are not fixed.
        key = "BOOKMARKCOUNTLABEL";
      }
      if (number < 0) continue;
      const std::string count = GetText(language, key, "%d", {number});
      if (auto* item = qobject_cast<QAction*>(control.data()))
        item->setText(plat::ToQString(ReplaceCountText(plat::FromQString(item->text()), count)));
      else if (auto* label = qobject_cast<QLabel*>(control.data()))
        label->setText(plat::ToQString(ReplaceCountText(plat::FromQString(label->text()), count)));
    }
  } catch (const std::exception& error) {
    LogError(std::string("Exception in RefreshMarkTocLabels:") + error.what());
  }
}

// Puts the new count between the first "(" and the last ")": "Notes (3)" with "4" gives "Notes
// (4)". A text without "(" is replaced by the count altogether.
std::string ReplaceCountText(const std::string& old, const std::string& count) {
  const size_t open = old.find('(');
  if (open == std::string::npos) return count;
  const size_t close = old.rfind(')');
  if (close == std::string::npos) return old.substr(0, open + 1) + count + old;
  return old.substr(0, open + 1) + count + old.substr(close);
}

// Makes a note fit one row. Line breaks turn into spaces and each pair of spaces into one, so CR
// LF leaves a single space and a run of four leaves two.
std::string ShortenNoteText(const std::string& text) {
  std::string blanks = text;
  for (char& c : blanks)
    if (c == '\r' || c == '\n') c = ' ';
  std::string result;
  for (size_t i = 0; i < blanks.size(); ++i) {
    result += blanks[i];
    if (blanks[i] == ' ' && i + 1 < blanks.size() && blanks[i + 1] == ' ') ++i;
  }
  // Measured in bytes after the blanks are reduced; a cut text is 103 long with its dots.
  if (result.size() > 100) result = result.substr(0, 100) + "...";
  return result;
}

// Compares the pages alone, ignoring case and whatever follows "?" or "#": "a.htm#x" and "A.HTM?y"
// are the same place. A link with neither is compared whole.
bool SameMarkLocation(const std::string& a, const std::string& b) {
  const auto cut = [](std::string link) {
    link = link.substr(0, link.find('?'));
    link = link.substr(0, link.find('#'));
    return plat::AnsiUpperCase(link);
  };
  return cut(a) == cut(b);
}
