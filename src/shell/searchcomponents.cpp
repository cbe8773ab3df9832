// What a query template reads of the layout's components, and the main window's query.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>

#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/searchquery.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "layout/controlfactory.h"
#include "layout/layoutpanes.h"
#include "layout/searchpanes.h"
#include "ui/menuitem.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

using plat::FromQString;

// Turns the current state of a form's controls into the text that a search template puts in their
// place. TFQLV1Main::BuildSearchQuery sets up a TLayoutSearchForm for one call and passes it on in
// the query context; ComponentValue finds a referenced component there and SearchComponentValue
// reads it by its class. Field templates and check box values are expanded with the same query or
// context, so reading one component can lead to reading others, and FReading ends such loops. The
// order of the casts matters: special classes come before the Qt classes they extend.
std::string SearchComponentValue(QObject* component, TSearchQuery& query) {
  // The search box and the key list give their index-key queries through their template.
  if (auto* words = dynamic_cast<ILayoutIndexWords*>(component)) {
    const std::string templ = words->SearchTemplate();
    const bool box = dynamic_cast<ILayoutQueryBox*>(component) != nullptr;
    // With a template, a chosen query goes in first. Without one, a search box falls back to the
    // typed text, while a key list drops through to SelectedItemValue.
    if (!templ.empty()) {
      const std::string chosen = words->GetQuery();
      if (!chosen.empty()) return query.ExpandFieldTemplate(templ, chosen);
      if (box) return query.ExpandFieldTemplate(templ, words->GetEditText());
    }
    return words->SelectedItemValue();
  }
  // A date or edit field without a template of its own is not caught here and gives its plain text
  // in the QLineEdit branch below.
  if (auto* date = dynamic_cast<TSDate*>(component); date && !date->FSearchTemplate.empty())
    return query.ExpandFieldTemplate(date->FSearchTemplate, date->GetDate());
  if (auto* edit = dynamic_cast<TSEdit*>(component); edit && !edit->FSearchTemplate.empty())
    return query.ExpandFieldTemplate(edit->FSearchTemplate, FromQString(edit->text()));
  if (auto* memo = dynamic_cast<QPlainTextEdit*>(component)) {
    // Lines end in CR LF as the template's line rules expect.
    std::string text = FromQString(memo->toPlainText());
    plat::ReplaceAll(text, "\n", "\r\n");
    return text;
  }
  if (auto* edit = dynamic_cast<QLineEdit*>(component)) return FromQString(edit->text());
  if (auto* label = dynamic_cast<QLabel*>(component)) return FromQString(label->text());
  if (auto* group = dynamic_cast<TQLRadioGroup*>(component)) {
    const int index = group->ItemIndex();
    // No selection gives an empty string, without the blanks that surround a real choice.
    if (index < 0 || index >= group->Count()) return {};
    // FValues may be shorter than the item list; items past its end give their caption. With three
    // items and the single value "AND", index 0 gives " AND " and index 2 gives the third caption
    // between blanks.
    return " " + (index < group->FValues.Count() ? group->FValues[index] : group->Item(index)) + " ";
  }
  if (auto* combo = dynamic_cast<TQLComboBox*>(component)) {
    if (combo->isEditable()) return FromQString(combo->currentText());
    const int index = combo->currentIndex();
    if (index < 0) return {};
    // Unlike in the radio group, an empty entry in FValues also falls back to the item's caption.
    if (index < combo->FValues.Count() && !combo->FValues[index].empty()) return combo->FValues[index];
    return FromQString(combo->itemText(index));
  }
  // The plain radio group: a group box of radio buttons gives the caption of the checked one.
  if (auto* box = dynamic_cast<QGroupBox*>(component)) {
    for (QRadioButton* button : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (button->isChecked()) return FromQString(button->text());
    return {};
  }
  if (auto* combo = dynamic_cast<QComboBox*>(component))
    return combo->currentIndex() < 0 ? std::string() : FromQString(combo->itemText(combo->currentIndex()));
  if (auto* popup = dynamic_cast<TQLBPopup*>(component)) return popup->FValue;
  if (auto* box = dynamic_cast<TSCheckBox*>(component)) {
    if (box->FYesValue.empty() && box->FNoValue.empty()) return box->isChecked() ? "1" : "0";
    // The yes and no values are templates themselves. Passing on the same context keeps the same
    // form, and with it FReading, in use for the nested expansion.
    return BuildSearchQuery(query.Context(), box->isChecked() ? box->FYesValue : box->FNoValue);
  }
  if (auto* box = dynamic_cast<QCheckBox*>(component)) return box->isChecked() ? "1" : "0";
  if (auto* item = dynamic_cast<QAction*>(component)) {
    if (item->isCheckable()) return item->isChecked() ? "1" : "0";
    return FromQString(item->text());
  }
  if (auto* pane = dynamic_cast<ISearchResultsPane*>(component)) return pane->GetSelectedLink();
  return {};
}

// Returns false and leaves value untouched if the reference finds nothing or the component is
// already being read. If box A's value names field B and B's template names A, the second request
// for A is refused.
bool TLayoutSearchForm::ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) {
  QObject* component = FFind ? FFind(reference) : nullptr;
  // A component met again while its own value is read (a check box value or a field text
  // naming it) is literal text: reading it again would never end.
  if (!component || std::find(FReading.begin(), FReading.end(), component) != FReading.end()) return false;
  // FReading works as a stack of the components now being read. Each is taken off again
  // afterwards, so a template may name the same component twice in a row.
  FReading.push_back(component);
  try {
    value = SearchComponentValue(component, query);
  } catch (...) {
    // Without this, a failed read would leave the component on the stack, and later references to
    // it through this form would be refused.
    FReading.pop_back();
    throw;
  }
  FReading.pop_back();
  return true;
}

// Without panes, or when the widget is missing or no check box, the result stays as constructed.
// The yes and no values are handed over unexpanded, and only a TSCheckBox has them.
TSearchOptionBox TLayoutSearchForm::OptionBox(TSearchOptionKind kind) const {
  TSearchOptionBox result;
  if (!FPanes) return result;
  QWidget* widget = nullptr;
  switch (kind) {
    case TSearchOptionKind::Phonetic: widget = FPanes->FChkPhonetic; break;
    case TSearchOptionKind::WordRoot: widget = FPanes->FChkWordRoot; break;
    case TSearchOptionKind::DoubleTrunc: widget = FPanes->FChkDoubleTrunc; break;
    case TSearchOptionKind::Title: widget = FPanes->FChkTitle; break;
  }
  if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
    result.Exists = true;
    result.Checked = box->isChecked();
    if (auto* values = dynamic_cast<TSCheckBox*>(box)) {
      result.YesValue = values->FYesValue;
      result.NoValue = values->FNoValue;
    }
  }
  return result;
}

std::string TFQLV1Main::BuildSearchQuery(const std::string& templ) {
  // The form lives on the stack and is passed by address, so it is valid only during this call.
  // Each call starts with an empty FReading.
  TLayoutSearchForm form([this](const std::string& reference) { return FindComponentByRef(reference); },
                         &FControls.Panes);
  // The leading :: picks the free function; without it the name would mean this member.
  return ::BuildSearchQuery(TSearchQueryContext{context_.Tools, &form}, templ);
}
