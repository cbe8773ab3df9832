// The key list: its words and the OR query of the selected ones.

#include "panes/keylist.h"

#include "core/language.h"
#include "panes/registerlines.h"
#include "platform/text_qt.h"

TQLSListBox::TQLSListBox(QWidget* owner, const TQLLanguage* language) : QListWidget(owner) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  resize(121, 97);  // the designed size, until the layout gives its own
  FOperatorOr = GetText(language, "b_VTS_ODER", "ODER");
  connect(this, &QListWidget::itemClicked, this, [this] {
    // FOnClick is tested at the click, not at connect time, because ApplyLayoutSettings sets it
    // later.
    if (FOnClick) GuardedHandler(ControlName(this), [this] { FOnClick(this); });
  });
}

void TQLSListBox::ApplyLayoutSettings(const TLayoutIndexWordsSettings& settings) {
  FSearchTemplate = settings.SearchTemplate;
  FSortDescending = settings.Descending;
  FOnClick = settings.OnClick;
  FOnShow = settings.OnShow;
  // These rows get no key in FKeys. SelectedItemValue falls back to their text, and GetQuery
  // leaves them out.
  for (const std::string& line : settings.Items) addItem(plat::ToQString(line));
  if (settings.Values) {
    FValues = std::make_unique<TStringList>();
    for (const std::string& line : *settings.Values) FValues->Add(line);
  }
  // Comes after the items, since SetSelectedIndex checks the index against the filled list.
  if (settings.ItemIndex) SetSelectedIndex(*settings.ItemIndex);
  FTargetName = settings.LinkedBoxName;
}

std::optional<std::string> TQLSListBox::ReferenceValue() const {
  const int index = currentRow();
  if (index < 0) return std::nullopt;
  return index < FKeys.Count() ? FKeys[index] : std::string();
}

// Leaves exactly one row selected, or none and no current row when the index is out of range.
void TQLSListBox::SetSelectedIndex(int32_t index) {
  clearSelection();
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

std::string TQLSListBox::SelectedItemValue() const {
  const int index = currentRow();
  // With extended selection a row can be current and yet deselected, so the current row alone is
  // not enough.
  if (index < 0 || index >= count() || !item(index)->isSelected()) return {};
  if (index < FKeys.Count()) return FKeys[index];
  return plat::FromQString(item(index)->text());
}

void TQLSListBox::LoadIndexWords(const std::string& lines) {
  TStringList list;
  list.SetText(lines);
  LoadIndexWords(list);
}

void TQLSListBox::LoadIndexWords(const TStringList& lines) {
  // FKeys[i] must belong to row i; sorting by Qt would move the rows away from their keys.
  setSortingEnabled(false);
  setUpdatesEnabled(false);
  clear();
  FKeys.Clear();
  std::string previous;
  for (const std::string& line : lines) {
    const std::string word = DisplayWord(line);
    // Drops a line that shows the same word as the line before and keeps the first one's key: A,
    // A, B, A gives A, B, A. The count test lets a blank first word through, as previous starts
    // empty.
    if (FKeys.Count() > 0 && word == previous) continue;
    addItem(plat::ToQString(word));
    FKeys.Add(line);
    previous = word;
  }
  setUpdatesEnabled(true);
}

std::string TQLSListBox::GetQuery() {
  if (count() == 0) return {};
  const QList<QListWidgetItem*> chosen = selectedItems();
  if (chosen.size() > 1) {
    std::string query;
    // Goes by row, so the tokens come in list order whatever the order of the clicks: two words
    // give "token1 ODER token2" with the default operator.
    for (int i = 0; i < count(); ++i) {
      if (!item(i)->isSelected() || i >= FKeys.Count()) continue;
      if (!query.empty()) query += " " + FOperatorOr + " ";
      query += MakeIndexKeyToken(FKeys[i]);
    }
    return query;
  }
  const int index = chosen.size() == 1 ? row(chosen.front()) : -1;
  if (index < 0 || index >= FKeys.Count()) return {};
  return MakeIndexKeyToken(FKeys[index]);
}

std::string TQLSListBox::GetEditText() const {
  const int index = currentRow();
  // Unlike SelectedItemValue, this gives the key of the current row even when it is not selected.
  return index >= 0 && index < FKeys.Count() ? FKeys[index] : std::string();
}

void TQLSListBox::ClearValue() {
  FKeys.Clear();
  clear();
}
