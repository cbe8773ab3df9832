// The search box: its list of register words, the find and apply hooks and the query.

#include "panes/searchbox.h"

#include <QLineEdit>
#include <vector>

#include "core/language.h"
#include "panes/registerlines.h"
#include "platform/text.h"

namespace {

// An empty end counts as no match, because ends_with("") is true for every string and an operator
// without text would then end everything.
bool EndsWith(const std::string& text, const std::string& end) { return !end.empty() && text.ends_with(end); }

}  // namespace

// The rows are produced on demand through GetItemText, so Items() can keep the raw register lines
// from which the query tokens are built. ApplyLayoutSettings later replaces the text-change hook
// set here; the find, apply and backspace hooks stay.
TQLSComboBox::TQLSComboBox(QWidget* owner, const TQLLanguage* language, TTreeViewHost host)
    : TFlatComboBoxX(owner, std::move(host)) {
  FOperatorAnd = ::GetText(language, "b_VTS_UND", "UND");
  FOperatorOr = ::GetText(language, "b_VTS_ODER", "ODER");
  FOperatorNot = ::GetText(language, "b_VTS_NICHT", "NICHT");
  FOperatorNear = ::GetText(language, "b_VTS_NAHE", "NAHE");
  OnGetItemText = [this](QObject*, int32_t row, std::string& key, std::string& text) {
    key.clear();
    text = GetItemText(row);
  };
  OnFindItem = [this](QObject*, const std::string& text) { return FindListEntry(plat::Trim(text)); };
  OnApplyItem = [this](QObject*, std::string& text) { ApplyListEntry(text); };
  FOnTextChange = [this](QObject*) { TextChange(); };
  OnBackspace = [this](QObject*) { BackspacePressed(); };
}

void TQLSComboBox::ApplyLayoutSettings(const TLayoutIndexWordsSettings& settings) {
  const TComboBoxStyle style = settings.DropDown ? csDropDown : csDropDownList;
  SetStyle(style);
  FEStyle = style;
  if (!settings.Text.empty()) SetQueryText(settings.Text);
  FSearchTemplate = settings.SearchTemplate;
  FSortDescending = settings.Descending;
  FOnSelected = settings.OnClick;
  // The layout's action, or none: without one the typing aids leave the query to a chosen row.
  FOnTextChange = settings.OnTextChange;
  FOnShow = settings.OnShow;
  FOnDropDown = settings.OnDropDown;
  FOnEnterKey = settings.OnDefault;
  if (!settings.Items.empty()) {
    TStringList items;
    for (const std::string& line : settings.Items) items.Add(line);
    Items().Assign(items);
    ListView()->UpdateView();
  }
  // A value list that is given but empty still creates FValues, which differs from none:
  // ReferenceValue answers from it alone, and AddItem starts to fill it.
  if (settings.Values) {
    FValues = std::make_unique<TStringList>();
    for (const std::string& line : *settings.Values) FValues->Add(line);
  }
  if (settings.ItemIndex) SetItemIndex(*settings.ItemIndex);
  FLevel = settings.Level;
  FLinkedBoxName = settings.LinkedBoxName;
}

std::string TQLSComboBox::SelectedItemValue() const {
  const int32_t index = GetItemIndex();
  if (index < 0) return {};
  const int32_t line = Mirror(index);
  if (FValues && line < FValues->Count()) return (*FValues)[line];
  TStringList& items = const_cast<TQLSComboBox*>(this)->Items();
  return line >= 0 && line < items.Count() ? items[line] : std::string();
}

// No selected row gives nullopt, while a selected row without a line in FValues gives an empty
// string. Unlike SelectedItemValue it does not fall back to the item's own line.
std::optional<std::string> TQLSComboBox::ReferenceValue() const {
  const int32_t index = GetItemIndex();
  if (index < 0) return std::nullopt;
  const int32_t line = Mirror(index);
  return FValues && line >= 0 && line < FValues->Count() ? (*FValues)[line] : std::string();
}

void TQLSComboBox::FocusEnd() {
  if (QLineEdit* edit = Edit()) edit->end(false);
  setFocus();
}

// A box of another class casts to null, and every step that passes the choice on to a partner is
// then skipped.
void TQLSComboBox::SetLinkedBox(ILayoutSearchBox* box) { FLinkedBox = dynamic_cast<TQLSComboBox*>(box); }

int32_t TQLSComboBox::Mirror(int32_t row) const {
  const int32_t count = const_cast<TQLSComboBox*>(this)->Items().Count();
  return FSortDescending ? count - 1 - row : row;
}

std::string TQLSComboBox::ShownWord(const std::string& line) const { return WordLevel(DisplayWord(line), FLevel); }

std::string TQLSComboBox::GetItemText(int32_t row) const {
  TStringList& items = const_cast<TQLSComboBox*>(this)->Items();
  const int32_t at = Mirror(row);
  if (row < 0 || at < 0 || at >= items.Count()) return {};
  return ShownWord(items[at]);
}

// Looks up only the operand after the last operator and returns a shown row, or -1. Matching
// ignores case and takes the first stored line whose shown word begins with the operand.
int32_t TQLSComboBox::FindListEntry(const std::string& text) const {
  std::string word = text;
  const std::string* operators[] = {&FOperatorAnd, &FOperatorOr, &FOperatorNot, &FOperatorNear};
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const std::string* op : operators) {
      if (op->empty()) continue;
      const size_t at = word.find(*op);
      if (at == std::string::npos) continue;
      // Skips the operator and the blank after it: in "Haus UND Gar" the operator is at 5, so the
      // rest starts at 9 with "Gar". In "Haus UND" position 9 lies past the size of 8, where
      // substr would throw; min makes the rest empty instead. Each pass shortens the word, so the
      // loop ends.
      word = word.substr(std::min(word.size(), at + op->size() + 1));
      dropped = true;
      break;
    }
  }
  word = plat::Trim(word);
  // A phrase still being typed has only its opening quote, which would keep it from matching any
  // unquoted list word.
  if (!word.empty() && word.front() == '"' && word.back() != '"') word.erase(0, 1);
  TStringList& items = const_cast<TQLSComboBox*>(this)->Items();
  if (items.Count() == 0 || word.empty()) return -1;
  const std::string lower = plat::AnsiLowerCase(word);
  for (int32_t i = 0; i < items.Count(); ++i)
    if (plat::AnsiLowerCase(ShownWord(items[i])).starts_with(lower)) return FSortDescending ? items.Count() - 1 - i : i;
  return -1;
}

bool TQLSComboBox::EndsWithOperator(const std::string& text) const {
  return EndsWith(text, FOperatorAnd) || EndsWith(text, FOperatorOr) || EndsWith(text, FOperatorNot) ||
         EndsWith(text, FOperatorNear);
}

// Blanks are needed on both sides, so "Haus UND Garten" holds an operator but "Haus UND" does not.
bool TQLSComboBox::HoldsSpacedOperator(const std::string& text) const {
  for (const std::string* op : {&FOperatorAnd, &FOperatorOr, &FOperatorNot, &FOperatorNear})
    if (!op->empty() && text.find(" " + *op + " ") != std::string::npos) return true;
  return false;
}

void TQLSComboBox::LoadIndexWords(const std::string& lines) {
  TStringList list;
  list.SetText(lines);
  LoadIndexWords(list);
}

// Fills the list from the partner's current key, so SetLinkedKey has to come first; it does not
// reload the list itself. A key that combines several words names no single parent entry and
// leaves the list empty.
void TQLSComboBox::LoadIndexWords(const TStringList& lines) {
  TStringList& items = Items();
  if (FLevel < 0 && FPartnerKey.empty()) {
    items.Assign(lines);
  } else if (HoldsSpacedOperator(FPartnerKey)) {
    items.Clear();
  } else {
    std::string filter;
    if (!FPartnerKey.empty() && FLevel > 0) filter = WordLevel(DisplayWord(FPartnerKey), FLevel - 1);
    items.Clear();
    std::string previous;
    bool any = false;
    for (const std::string& line : lines) {
      const std::string word = DisplayWord(line);
      // The level mark is part of the prefix, so that a parent "Haus" does not let in the entries
      // below "Hausbau".
      if (!filter.empty() && !word.starts_with(filter + kLevelMark)) continue;
      const std::string shown = WordLevel(word, FLevel < 0 ? 0 : FLevel);
      // Only neighbours are compared, so equal words must stand next to each other in the incoming
      // lines. The first line of such a run stands for all of it. The flag any lets a first word
      // through even when it is empty like the initial previous.
      if (any && shown == previous) continue;
      items.Add(line);
      previous = shown;
      any = true;
    }
  }
  ListView()->UpdateView();
}

// The value is dropped when the box has no value list; otherwise both lists grow together, since
// they are matched by position.
void TQLSComboBox::AddItem(const std::string& caption, const std::string& value) {
  Items().Add(caption);
  if (FValues) FValues->Add(value);
}

// Stores the partner's raw key and rebuilds this box's query from it, turning the words into
// tokens but keeping the operators as they are. "A UND B" becomes the token of A, " UND " and the
// token of B.
void TQLSComboBox::SetLinkedKey(const std::string& key) {
  FPartnerKey = key;
  if (!HoldsSpacedOperator(key)) {
    FQuery = SearchBoxToken(key);
    return;
  }
  // Each " word " around an operator word becomes a line break, the word and a line break.
  std::vector<std::string> parts{key};
  for (const std::string* op : {&FOperatorAnd, &FOperatorOr, &FOperatorNot, &FOperatorNear}) {
    if (op->empty()) continue;
    std::vector<std::string> next;
    for (const std::string& part : parts) {
      size_t start = 0;
      const std::string spaced = " " + *op + " ";
      for (size_t at = part.find(spaced); at != std::string::npos; at = part.find(spaced, start)) {
        next.push_back(part.substr(start, at - start));
        // The \x01 in front marks the piece as an operator, so the joining loop below does not
        // pass it through SearchBoxToken.
        next.push_back("\x01" + *op);
        start = at + spaced.size();
      }
      next.push_back(part.substr(start));
    }
    parts = std::move(next);
  }
  FQuery.clear();
  for (const std::string& part : parts) {
    if (!part.empty() && part[0] == '\x01')
      FQuery += " " + part.substr(1) + " ";
    else
      FQuery += SearchBoxToken(part);
  }
}

// Merges the chosen row into the edit text, handed back through text, and into FQuery. The row is
// read from the list's selection, so it must be set before the call. What happens to earlier words
// depends on whether the query so far ends with an operator.
void TQLSComboBox::ApplyListEntry(std::string& text) {
  const int32_t row = GetItemIndex() >= 0 ? Mirror(GetItemIndex()) : -1;
  TStringList& items = Items();
  const std::string line = row >= 0 && row < items.Count() ? items[row] : std::string();
  std::string token, oldPartner, chosen;
  if (!line.empty()) {
    if (FLinkedBox) {
      // The old key is saved because SetLinkedKey replaces it with the chosen line alone; the
      // branches below may put back or extend the combination.
      oldPartner = FLinkedBox->FPartnerKey;
      chosen = line;
      FLinkedBox->SetLinkedKey(line);
    }
    token = SearchBoxToken(line);
  }
  if (plat::Trim(text).find(' ') != std::string::npos || text.find(kLevelMark) != std::string::npos) {
    std::replace(text.begin(), text.end(), kLevelMark, ' ');
    text = "\"" + text + "\"";
  }
  const std::string edit = GetText();
  if (FDeletePending) {
    if (plat::AnsiLowerCase(FTextBeforeDelete) != plat::AnsiLowerCase(edit)) {
      // After a deletion the last token goes but the blank before it stays: "t1 UND t2" becomes
      // "t1 UND ". The trimmed query then ends with an operator, and the new token is appended
      // instead of replacing the whole query.
      if (const size_t blank = FQuery.rfind(' '); blank != std::string::npos) FQuery.resize(blank + 1);
      if (const size_t blank = oldPartner.rfind(' '); blank != std::string::npos) {
        oldPartner.resize(blank);
        for (const std::string* op : {&FOperatorAnd, &FOperatorOr, &FOperatorNot, &FOperatorNear})
          if (EndsWith(oldPartner, *op)) {
            oldPartner.resize(oldPartner.size() - op->size());
            break;
          }
      }
    }
    FTextBeforeDelete.clear();
    FDeletePending = false;
  }
  const std::string q = plat::TrimRight(FQuery);
  // Shortens from the end until the text ends with a blank and an operator word.
  auto toOperator = [this](std::string t) {
    while (!t.empty()) {
      bool found = false;
      for (const std::string* op : {&FOperatorAnd, &FOperatorOr, &FOperatorNot, &FOperatorNear})
        if (!op->empty() && t.ends_with(" " + *op)) found = true;
      if (found) break;
      t.pop_back();
    }
    return t;
  };
  if (!EndsWithOperator(q)) {
    // A query without a blank is a single operand, so the new choice replaces it, even with an
    // empty token when no row is selected.
    if (q.find(' ') == std::string::npos) {
      FQuery = token;
    } else {
      // Replaces the last operand: with "Haus UND Ga" in the edit and "Garten" chosen, the edit is
      // cut back to "Haus UND" and becomes "Haus UND Garten".
      text = plat::TrimRight(toOperator(edit)) + " " + plat::TrimLeft(text);
      if (!token.empty()) {
        FQuery = plat::TrimRight(toOperator(FQuery)) + " " + token;
        if (FLinkedBox && !oldPartner.empty() && !chosen.empty() && oldPartner.ends_with(chosen))
          FLinkedBox->SetLinkedKey(oldPartner);
      }
    }
  } else if (!EndsWith(q, FOperatorAnd)) {
    text = plat::TrimRight(edit) + " " + plat::TrimLeft(text);
    if (!token.empty()) FQuery += " " + token;
  } else {
    std::string e = plat::TrimRight(edit);
    // Drops a partly typed last word, so "Haus UND Ga" is cut to "Haus UND", but leaves a text
    // that already ends with an operator whole.
    if (e.find(' ') != std::string::npos && !EndsWithOperator(e)) e.resize(e.rfind(' '));
    text = plat::TrimRight(e) + " " + plat::TrimLeft(text);
    if (!token.empty()) {
      FQuery += " " + token;
      // The partner's key now holds a spaced operator, so its next LoadIndexWords empties its
      // list.
      if (FLinkedBox && !oldPartner.empty() && !chosen.empty())
        FLinkedBox->SetLinkedKey(oldPartner + " " + FOperatorAnd + " " + chosen);
    }
  }
}

// Acts only once the edit is empty: the partner loses its key and query, while this box keeps its
// own key and falls back to that key's token.
void TQLSComboBox::TextChange() {
  if (!GetText().empty()) return;
  FQuery.clear();
  if (FLinkedBox) {
    FLinkedBox->SetLinkedKey("");
    FLinkedBox->FQuery.clear();
  }
  if (!FPartnerKey.empty()) FQuery = SearchBoxToken(FPartnerKey);
}

void TQLSComboBox::BackspacePressed() {
  // Only the first backspace since the last applied entry records the text, so a run of them is
  // compared with the text before the run.
  if (FTextBeforeDelete.empty()) FTextBeforeDelete = GetText();
  FDeletePending = true;
}

// Reading has a side effect: with an empty edit the stored query is discarded too.
std::string TQLSComboBox::GetQuery() {
  if (!GetText().empty()) return FQuery;
  FQuery.clear();
  return {};
}

// Shows the text as given but searches the list without its outer quotes. Without a match FQuery
// stays as it was, so callers that need another query set it afterwards.
void TQLSComboBox::SetQueryText(const std::string& text) {
  SetText(text);
  std::string stripped = text;
  while (!stripped.empty() && stripped.front() == '"') stripped.erase(0, 1);
  while (!stripped.empty() && stripped.back() == '"') stripped.pop_back();
  SyncListToText();
  const int32_t row = FindListEntry(stripped);
  if (row < 0) return;
  ListView()->SetItemIndex(row);
  // Works on the local copy, so the quoting and joining done there never reach the edit; only the
  // query and the partner's key change.
  ApplyListEntry(stripped);
}

void TQLSComboBox::ClearValue() {
  SetItemIndex(-1);
  SetQueryText("");
  FQuery.clear();
}

// Tries the value list first, then the shown words, both as whole texts. A value beyond the last
// item has no row and is passed over.
bool TQLSComboBox::SelectValue(const std::string& value) {
  const int32_t count = Items().Count();
  // The value list runs beside the items as the layout wrote them; the rows show them
  // mirrored when sorted descending.
  if (FValues)
    if (const int32_t line = FValues->IndexOf(value); line >= 0 && line < count) {
      SetItemIndex(Mirror(line));
      return true;
    }
  for (int32_t row = 0; row < count; ++row) {
    if (GetItemText(row) != value) continue;
    SetItemIndex(row);
    return true;
  }
  return false;
}

void TQLSComboBox::PutValue(const std::string& value, bool insert) {
  // A word of the drop-down list is chosen as a click would choose it.
  if (SelectValue(value)) return;
  if (!insert) {
    SetQueryText(value);
    // Set after SetQueryText, which may have built a token from a list entry; here the value
    // itself is the query.
    FQuery = value;
    return;
  }
  // Must run before the text changes, because GetQuery drops a leftover query only while the edit
  // is still empty.
  FQuery = GetQuery() + value;
  SetQueryText(GetEditText() + value);
  if (QLineEdit* edit = Edit()) edit->end(false);
}
