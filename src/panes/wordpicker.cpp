// The word picker: its word tree, the expansion into register captions, locating the typed
// word and inserting the chosen one.

#include "panes/wordpicker.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>
#include <fstream>
#include <set>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "panes/registerlines.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "ui/controlbase.h"

namespace {

// A node's number: a place's byte offset in its register file, -1 for the others.
class TPickerNumber : public TObjectBase {
 public:
  explicit TPickerNumber(int32_t number) : Number(number) {}
  int32_t Number;
};

// Decoding comes before lower-casing, so a capital letter written as an entity is lowered too.
std::string LowerDecoded(std::string_view text) { return plat::AnsiLowerCase(DecodeEntities(plat::Trim(text), true)); }

// The word of a word-list line: after the first TAB, up to the next.
std::string ListWord(const std::string& line) {
  // "0000001F", TAB, "Haus", TAB, "3" gives "haus". A line without a TAB gives an empty word,
  // which FillWordTree skips.
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return {};
  const std::string rest = line.substr(tab + 1);
  return LowerDecoded(rest.substr(0, rest.find('\t')));
}

// Folds the single-byte lower-case umlauts to their base letters. Capitals are left alone, so
// callers lower-case the text first.
std::string FoldAou(std::string text) {
  for (char& c : text) {
    if (c == '\xE4') c = 'a';
    if (c == '\xF6') c = 'o';
    if (c == '\xFC') c = 'u';
  }
  return text;
}

// Compares captions exactly and looks at direct children only, so callers pass text already in
// lower case.
TQLTreeNode* ChildNamed(TQLTreeNode* parent, const std::string& caption) {
  for (TQLTreeNode* child : parent->FChildren)
    if (child->FCaption == caption) return child;
  return nullptr;
}

}  // namespace

TFIndexSelect::TFIndexSelect(QWidget* owner, TWordPickerContext context)
    : QWidget(owner, Qt::Tool), FContext(std::move(context)) {
  resize(307, 366);
  setWindowTitle(QStringLiteral(" "));
  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, width(), 33);
  Abbrechen = new QLabel(QStringLiteral("X"), Panel1);
  Uebernehmen = new QLabel(plat::ToQString("\xDC" "bernehmen"), Panel1);
  for (QLabel* button : {Abbrechen, Uebernehmen}) {
    button->setAlignment(Qt::AlignCenter);
    button->setFrameShape(QFrame::Panel);
    button->setFrameShadow(QFrame::Raised);
    button->setCursor(Qt::PointingHandCursor);
    button->installEventFilter(this);
  }
  // The panel on top, "X" at its right, the tree filling the rest, as the form is resized.
  Panel1->resize(width(), 33);
  SetAlign(Panel1, TAlign::alTop);
  Abbrechen->resize(24, 33);
  SetAlign(Abbrechen, TAlign::alRight);
  SetAlign(Uebernehmen, TAlign::alClient);
  FTree = new TQLTreeView(this, false, FContext.TreeHost);
  FTree->FLoadOnExpand = false;
  SetAlign(FTree, TAlign::alClient);
  FTree->FOnExpand = [this](QObject*, TQLTreeNode* node) { TreeExpand(node); };
  FTree->OnDblClick = [this](QObject*) { UebernehmenClick(); };
  FTree->installEventFilter(this);
  FTree->show();
  Timer1 = new QTimer(this);
  Timer1->setInterval(1);
  // Fires once per showing. The lists are read from the event loop, after showEvent has returned.
  Timer1->setSingleShot(true);
  QObject::connect(Timer1, &QTimer::timeout, this, [this] {
    // An exception must not escape from a slot into Qt's event loop, so it ends here in the log.
    try {
      Timer1Timer();
    } catch (const std::exception& e) { LogError(std::string("Word picker: ") + e.what()); }
  });
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TFIndexSelect::RemoveButtonPanel() {
  // The two labels are children of the panel and are deleted with it. Their pointers are cleared
  // because eventFilter still compares against them.
  delete Panel1;
  Panel1 = nullptr;
  Abbrechen = Uebernehmen = nullptr;
  if (FTree) FTree->setParent(this);
  AlignControls(this);
}

TFIndexSelect::~TFIndexSelect() {
  // The control may outlive the picker, so it gets its own change handler back first.
  RestoreChangeEvent();
  if (FTree) FTree->Clear(false);
}

// Gives -1 for a null node, a node without data and data of another type, so a result of 0 or more
// marks a place.
int32_t TFIndexSelect::NumberOf(const TQLTreeNode* node) {
  auto* number = node ? dynamic_cast<TPickerNumber*>(node->FData.get()) : nullptr;
  return number ? number->Number : -1;
}

void TFIndexSelect::SetAttachedControl(QWidget* control) {
  // Must run before FAttached changes, because the saved handler belongs to the control attached
  // until now.
  RestoreChangeEvent();
  FAttached = control;
}

bool TFIndexSelect::eventFilter(QObject* watched, QEvent* event) {
  // Key preview: the typing reaches the form before the tree.
  if (watched == FTree && event->type() == QEvent::KeyPress) return HandleKey(static_cast<QKeyEvent*>(event));
  // The two buttons are plain labels without a click signal, so a mouse release on them counts as
  // the click.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Uebernehmen) UebernehmenClick();
    if (watched == Abbrechen) AbbrechenClick();
    if (watched == Uebernehmen || watched == Abbrechen) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TFIndexSelect::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate && isVisible()) FormDeactivate();
  return QWidget::event(event);
}

void TFIndexSelect::FormDeactivate() {
  RestoreChangeEvent();
  close();
}

void TFIndexSelect::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown, the picker is the active window: the reader types on in it, and the picker
  // closes once the reader goes elsewhere.
  raise();
  activateWindow();
  if (FTree) FTree->setFocus(Qt::ActiveWindowFocusReason);
  // The timer then loads the lists and looks for the word already typed in the control.
  Timer1->start();
}

void TFIndexSelect::hideEvent(QHideEvent* event) {
  // Covers every way of hiding, close included, so the control does not keep the picker's handler
  // while the picker is away.
  RestoreChangeEvent();
  QWidget::hideEvent(event);
}

void TFIndexSelect::closeEvent(QCloseEvent* event) {
  // The next func_idxselectword may name another register: until its lists are read, the
  // shown tree must not offer this one's words.
  if (FTree) {
    FTree->Clear(true);
    FTree->UpdateView();
  }
  QWidget::closeEvent(event);
}

// Knows a line edit and a plain text edit. With no control, or one of another kind, the text is
// empty.
std::string TFIndexSelect::ControlText() const {
  if (auto* edit = qobject_cast<QLineEdit*>(FAttached.data())) return plat::FromQString(edit->text());
  if (auto* memo = qobject_cast<QPlainTextEdit*>(FAttached.data())) return plat::FromQString(memo->toPlainText());
  return {};
}

void TFIndexSelect::SetControlText(const std::string& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(FAttached.data())) {
    edit->setText(plat::ToQString(text));
    // The cursor goes to the end because typing in the picker appends there.
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(FAttached.data())) {
    memo->setPlainText(plat::ToQString(text));
    memo->moveCursor(QTextCursor::End);
  }
}

void TFIndexSelect::EditChange() {
  // While the picker is visible its own changes to the control end up here and do nothing.
  if (isHidden()) show();
}

void TFIndexSelect::RestoreChangeEvent() {
  // Several paths lead here for one closing: deactivation, hiding, the destructor. The flag makes
  // the later calls do nothing; without it they would install the emptied FSavedChange over the
  // control's handler.
  if (!FChangeInstalled) return;
  SetChangeHandler(FAttached, FSavedChange);
  FSavedChange = nullptr;
  FChangeInstalled = false;
}

void TFIndexSelect::Timer1Timer() {
  Timer1->stop();
  LoadWordLists();
  // Without an attached control the loaded tree just stays open.
  if (!FAttached) return;
  const std::string word = GetCurrentWord();
  // An empty control, or one whose text ends with an operator, has no word to look for, and the
  // picker closes again.
  if (!ControlText().empty() && !word.empty())
    LocateWord(word);
  else
    close();
}

// Fills the tree in one of two ways: from the registers called FRegisterName, or, when that is
// empty, from the full-text index of each book. It then takes over the attached control's change
// handler.
void TFIndexSelect::LoadWordLists() {
  TWaitCursor cursor;
  FTree->Clear(true);
  if (FContext.Books) {
    if (!FRegisterName.empty()) {
      std::unique_ptr<TStringList> list = FContext.Books->ReadIndexList();
      for (int i = 0; i < list->Count(); ++i) {
        // Several entries may carry the same name; each match adds its own branch, titled with the
        // entry's value.
        if (list->Names(i) != FRegisterName) continue;
        std::vector<TQLBIndexFile> files;
        if (auto* own = dynamic_cast<TQLBIndexFileList*>(list->OwnedObject(i)))
          for (const auto& file : own->Files) files.push_back(*file);
        FillWordTree(files, list->ValueFromIndex(i));
      }
    } else {
      std::vector<TQLBIndexFile> files;
      const std::unique_ptr<TStringList> titles = FContext.Books->GetBookTitles();
      for (int b = 0; b < titles->Count(); ++b) {
        TQLBIndexFile file;
        file.BookKey = titles->Names(b);
        file.FileSuffix = "qlidx";
        files.push_back(file);
      }
      FillWordTree(files, "Volltext");
    }
  }
  // The picker's handler replaces the control's own while it is shown: what the picker
  // types into the control must not run the control's action at every character.
  if (FAttached && !FChangeInstalled) {
    // The flag checked above also matters when the lists are loaded again: a second pass would
    // save the picker's own handler as the control's. The handler holds a QPointer, so a call
    // after the picker is gone does nothing.
    FSavedChange = GetChangeHandler(FAttached);
    SetChangeHandler(FAttached, [picker = QPointer<TFIndexSelect>(this)](QObject*) {
      if (picker) picker->EditChange();
    });
    FChangeInstalled = true;
  }
  FTree->SetSelected(FTree->FRoot);
  FTree->UpdateView();
}

// Builds one branch: caption, first letter, word, and below the word its places. A place is a
// provisional child with the register's path as caption and the byte offset as number; TreeExpand
// swaps the places for the captions found there.
void TFIndexSelect::FillWordTree(const std::vector<TQLBIndexFile>& files, const std::string& caption) {
  TQLTreeNode* root = FTree->AddChild(nullptr, false);
  root->FCaption = DecodeEntities(caption, true);
  root->FHint = root->FCaption;
  root->SetOpenIcon(IconPath("BookO.gif"));
  root->SetClosedIcon(IconPath("BookC.gif"));
  for (const TQLBIndexFile& file : files) {
    // The try block sits inside the loop, so a file that fails is logged and the next ones are
    // still read. Words it had already added stay.
    try {
      if (FContext.Books->IndexOfBook(file.BookKey) < 0) continue;
      const std::string registerPath = FContext.Books->IndexFilePath(file);
      if (registerPath.empty()) continue;
      const std::string listPath = registerPath.substr(0, registerPath.size() - 4) + ".sdx";
      const std::string native = bookfiles::ExistingNative(listPath);
      if (native.empty()) continue;
      std::optional<HBArray> bytes = bookfiles::ReadNativeFile(native);
      if (!bytes) continue;
      TStringList lines;
      lines.SetText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      for (const std::string& line : lines) {
        const std::string word = ListWord(line);
        // The first eight characters are the hexadecimal offset read below, so a shorter line
        // cannot be used.
        if (word.empty() || line.size() < 8) continue;
        const std::string letter = word.substr(0, 1);
        TQLTreeNode* letterNode = ChildNamed(root, letter);
        if (!letterNode) {
          letterNode = FTree->AddChild(root, false);
          letterNode->FCaption = letter;
          letterNode->SetOpenIcon(IconPath("BookO.gif"));
          letterNode->SetClosedIcon(IconPath("BookC.gif"));
          letterNode->FHasChildren = true;
          letterNode->FData = std::make_unique<TPickerNumber>(-1);
        }
        // The same word from another line or file shares one node and just adds a place to it.
        TQLTreeNode* wordNode = ChildNamed(letterNode, word);
        if (!wordNode) {
          wordNode = FTree->AddChild(letterNode, false);
          wordNode->FCaption = word;
          wordNode->SetOpenIcon(IconPath("BookO.gif"));
          wordNode->SetClosedIcon(IconPath("BookC.gif"));
          wordNode->FData = std::make_unique<TPickerNumber>(-1);
        }
        // This flag makes LocateWord open the node and UebernehmenClick add a wildcard to its
        // caption.
        wordNode->FHasChildren = true;
        TQLTreeNode* place = FTree->AddChild(wordNode, false);
        place->FCaption = registerPath;
        // "000000FF" gives the offset 255.
        place->FData = std::make_unique<TPickerNumber>(Hex8ToInt(line.substr(0, 8)));
      }
    } catch (const std::exception& e) { LogDebug(std::string("Word list skipped: ") + e.what()); }
  }
  // LocateWord relies on sorted children, so sorting comes after the last file has been added.
  FTree->SortChildren(root, true);
  // Walks a copy of the flat list, so that collapsing a node cannot disturb the iteration.
  for (TQLTreeNode* node : std::vector<TQLTreeNode*>(FTree->FFlatList))
    if (node->FLevel == 2) node->Collapse();
  FTree->UpdateView();
}

void TFIndexSelect::TreeExpand(TQLTreeNode* node) {
  if (!node || node->FChildren.empty()) return;
  const TQLTreeNode* first = node->FChildren.front();
  // Only a word whose first child is still a place goes on. Letters, and words already expanded,
  // have children numbered -1, so a second call changes nothing.
  if (NumberOf(first) < 0 || first->FCaption.empty()) return;
  std::vector<std::pair<std::string, int32_t>> places;
  // Paths and offsets are copied out first, because the nodes that hold them are deleted next.
  for (TQLTreeNode* child : node->FChildren) places.emplace_back(child->FCaption, NumberOf(child));
  while (!node->FChildren.empty()) FTree->DeleteNode(node->FChildren.back());
  std::vector<std::string> words;
  for (const auto& [path, offset] : places) CollectWordsAt(path, offset, node->FCaption, words);
  // The words come from several registers, each in its own order, so they are sorted together.
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return plat::LocaleCompareText(a, b) < 0; });
  for (const std::string& word : words) {
    TQLTreeNode* child = FTree->AddChild(node, false);
    child->FCaption = word;
    child->SetOpenIcon(IconPath("Topic.gif"));
    child->SetClosedIcon(IconPath("Topic.gif"));
    child->FData = std::make_unique<TPickerNumber>(-1);
  }
  // Set even when no caption was found, so the node still counts as a word with a wildcard.
  node->FHasChildren = true;
  FTree->UpdateView();
}

// Reads lines from the offset on and stops at the first caption that does not fit, so it needs the
// matching lines to stand together. New captions are appended to words, and those collected before
// a failure remain. False means that the file was missing or could not be read.
bool TFIndexSelect::CollectWordsAt(const std::string& path, int32_t offset, const std::string& caption,
                                   std::vector<std::string>& words) {
  const std::string native = bookfiles::ExistingNative(path);
  if (native.empty()) {
    LogError("File not found:" + path);
    return false;
  }
  try {
    std::ifstream file(native, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open");
    file.seekg(offset);
    if (!file) throw std::runtime_error("cannot seek");
    // Both sides are lower-cased and folded before the comparison: the caption "häu" becomes "hau"
    // and matches "Häuser", which becomes "hauser".
    const std::string wanted = FoldAou(plat::AnsiLowerCase(caption));
    for (;;) {
      std::string line;
      char c = 0;
      while (file.get(c) && c != '\r' && c != '\n') line += c;
      // CR LF is one line end. If the LF were left, it would read as an empty line and end the
      // loop below.
      if (c == '\r' && file.peek() == '\n') file.get(c);
      // Reached at the end of the file as well as at a blank line.
      if (line.empty()) break;
      const std::string found = plat::AnsiLowerCase(SplitRegisterLine(line).caption);
      if (caption.size() == 1) {
        // A one-letter word is a word of its own, no prefix of the longer ones.
        if (found != plat::AnsiLowerCase(caption)) break;
      } else {
        std::string key = FContext.TreeHost.ExpandKeyEntities ? FContext.TreeHost.ExpandKeyEntities(found) : found;
        key = FoldAou(plat::AnsiLowerCase(key));
        if (key.substr(0, wanted.size()) != wanted) break;
      }
      // A caption found in several books is listed once.
      if (std::find(words.begin(), words.end(), found) == words.end()) words.push_back(found);
    }
    return true;
  } catch (const std::exception& e) {
    LogError("Cannot open Index:" + path + " ->" + e.what());
    return false;
  }
}

// Used by both GetCurrentWord and InsertWord, so the word looked up and the word replaced begin
// after the same operator.
std::vector<std::string> TFIndexSelect::OperatorWords() const {
  return {GetText(FContext.Language, "b_VTS_UND", "UND"), GetText(FContext.Language, "b_VTS_ODER", "ODER"),
          GetText(FContext.Language, "b_VTS_NICHT", "NICHT"), GetText(FContext.Language, "b_VTS_NAHE", "NAHE")};
}

std::string TFIndexSelect::GetCurrentWord() const {
  const std::string text = ControlText();
  size_t end = std::string::npos;
  for (const std::string& op : OperatorWords()) {
    // Searching for an empty string succeeds at the end of the text and would always win as the
    // last operator.
    if (op.empty()) continue;
    const size_t at = text.rfind(op);
    // The operator that ends furthest right counts: in "Haus UND Gar" UND starts at 5 and ends at
    // 8, which leaves "Gar". Without an operator the whole text is the word.
    if (at != std::string::npos && (end == std::string::npos || at + op.size() > end)) end = at + op.size();
  }
  if (end == std::string::npos) return text;
  return plat::Trim(text.substr(end));
}

// Walks down the tree one more character at a time. For "haus" the prefix "h" equals the letter
// node, which is opened and becomes the parent. "ha" and "hau" are then sought among its words; if
// "hau" is a word, it is opened too and "haus" is sought among its captions.
void TFIndexSelect::LocateWord(const std::string& typed) {
  if (!FTree->FRoot || FTree->FFlatList.empty()) return;
  const std::string word = plat::AnsiLowerCase(typed);
  TQLTreeNode* current = FTree->FRoot;
  size_t start = 0;
  for (size_t i = 1; i <= word.size(); ++i) {
    const std::string prefix = word.substr(0, i);
    // Children before start sorted ahead of the shorter prefix, so they cannot match the longer
    // one.
    for (size_t k = start; k < current->FChildren.size(); ++k) {
      TQLTreeNode* child = current->FChildren[k];
      const std::string head = plat::AnsiLowerCase(child->FCaption).substr(0, i);
      const int order = plat::LocaleCompareText(prefix, head);
      if (order == 0) {
        // A node is entered only when the prefix is its whole caption and it has something below
        // it; otherwise the search stays on this level.
        if (child->FCaption.size() == i && (child->FHasChildren || !child->FChildren.empty())) {
          if (child->FHasChildren && !child->IsExpanded()) {
            child->Expand();
            // Expand may have run this already through FOnExpand; TreeExpand then returns at once.
            // Either way the captions are in place before the search goes on.
            TreeExpand(child);
          }
          current = child;
          start = 0;
        } else {
          start = k;
        }
        FTree->SetSelected(child);
        break;
      }
      // Without a match the selection rests on the last child compared that sorts before the
      // prefix, the nearest neighbour of what was typed.
      if (order > 0) FTree->SetSelected(child);
    }
  }
  FTree->UpdateView();
}

void TFIndexSelect::UebernehmenClick() {
  TQLTreeNode* node = FTree->FSelected;
  if (!node || !FAttached) return;
  std::string wildcards = Option("WILDCARDS");
  // The first character of the option is the one appended, so "*?" gives "*".
  if (wildcards.empty()) wildcards = "*";
  std::string word;
  // The root gives the wildcard alone, a register caption is taken as it is, and a letter or word
  // node gets the wildcard: "haus" becomes "haus*".
  if (node == FTree->FRoot)
    word = wildcards.substr(0, 1);
  else if (!node->FHasChildren)
    word = node->FCaption;
  else
    word = node->FCaption + wildcards.substr(0, 1);
  // The control's own handler is back before the text is set, so this final change reaches it,
  // unlike the characters typed while the picker was open.
  RestoreChangeEvent();
  InsertWord(word);
  close();
}

// What was typed so far stays in the control; only the cursor moves to the end.
void TFIndexSelect::AbbrechenClick() {
  if (auto* edit = qobject_cast<QLineEdit*>(FAttached.data())) edit->setCursorPosition(static_cast<int>(edit->text().size()));
  if (auto* memo = qobject_cast<QPlainTextEdit*>(FAttached.data())) memo->moveCursor(QTextCursor::End);
  close();
}

// Replaces what follows the last operator, or the whole text if there is none: "Haus UND" with
// "garten" gives "Haus UND garten".
void TFIndexSelect::InsertWord(const std::string& word) {
  const std::string text = ControlText();
  size_t end = std::string::npos;
  for (const std::string& op : OperatorWords()) {
    if (op.empty()) continue;
    const size_t at = text.rfind(op);
    if (at != std::string::npos && (end == std::string::npos || at + op.size() > end)) end = at + op.size();
  }
  if (end == std::string::npos)
    SetControlText(word);
  else
    SetControlText(text.substr(0, std::min(text.size(), end + 1)) + " " + word);
}

// Types into the attached control on the reader's behalf, at the end of its text, and then moves
// the tree's selection to match. Without a control the key has no effect.
void TFIndexSelect::FormKeyPress(char key) {
  if (!FAttached) return;
  std::string text = ControlText();
  if (key == 8) {
    if (!text.empty()) text.pop_back();
    SetControlText(text);
  } else if (key == 13) {
    UebernehmenClick();
    return;
  } else if (key == 27) {
    close();
    return;
  } else {
    text += key;
    SetControlText(text);
  }
  std::string wildcards = Option("WILDCARDS");
  if (wildcards.empty()) wildcards = "*";
  // A wildcard completes the word by hand, so typing "hau*" closes the picker and leaves that text
  // in the control. Deleting the last character closes it too.
  if (ControlText().empty() || wildcards.find(key) != std::string::npos)
    close();
  else
    LocateWord(GetCurrentWord());
}

// True means the key was used up. After an exception the result is false, and the key takes its
// normal way.
bool TFIndexSelect::HandleKey(QKeyEvent* event) {
  try {
    switch (event->key()) {
      case Qt::Key_Backspace: FormKeyPress(8); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: FormKeyPress(13); return true;
      case Qt::Key_Escape: FormKeyPress(27); return true;
      default: break;
    }
    const std::string typed = plat::FromQString(event->text());
    // The cast is needed because characters such as 0xE4 are negative in a signed char and would
    // fail the test. Control characters and keys without text are left to the default handling.
    if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= ' ') {
      FormKeyPress(typed[0]);
      return true;
    }
  } catch (const std::exception& e) { LogError(std::string("Word picker key: ") + e.what()); }
  return false;
}

// Serves keys that reach the form itself; those for the tree come through eventFilter.
void TFIndexSelect::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(event)) QWidget::keyPressEvent(event);
}
