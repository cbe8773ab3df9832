// The main window's commands that serve a search form rather than run a search: saving and
// restoring the form's state by name, putting words into a field, filling a label from an
// index, and setting a browser's display conditions.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <memory>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/options.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "shell/questlist.h"
#include "shell/searchquery.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "layout/layoutpanes.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

using plat::FromQString;
using plat::ToQString;

namespace {

// Carries out form commands that a layout's controls trigger with parameter text. Saving turns the
// listed components into name=value lines, packs them into one string and stores it in the book
// set's search history; loading reverses this, so SaveComponentLines and RestoreComponent must
// agree on line names and formats for each class. The other commands add words to a field, or set
// conditions on a browser and lay out the browsers that show the result. Parameters that are
// templates pass through BuildSearchQuery first, so they can contain values from the form.
const TQLLanguage* Language(const TTools* tools) { return tools ? tools->FLanguage.get() : nullptr; }

// The lines a form component is saved as (name=value); none for a class that keeps nothing.
void SaveComponentLines(QObject* component, TStringList& lines) {
  // Lines are keyed by the component's own name, not by the reference written in the command, so
  // the saving and the loading command may refer to it differently. Renaming a component cuts it
  // off from states saved earlier.
  const std::string name = ComponentName(component);
  if (auto* edit = dynamic_cast<QLineEdit*>(component)) {  // TSEdit, TSDate, TEdit
    lines.Add(name + "=" + FromQString(edit->text()));
  } else if (auto* box = dynamic_cast<TSCheckBox*>(component)) {
    lines.Add(name + "=" + (box->isChecked() ? "1" : "0"));
  } else if (auto* label = dynamic_cast<QLabel*>(component)) {
    lines.Add(name + "=" + FromQString(label->text()));
  } else if (auto* item = dynamic_cast<QAction*>(component)) {  // TMenuItem, TQLMenuItem
    lines.Add(name + "=" + (item->isChecked() ? "1" : "0"));
  } else if (auto* combo = dynamic_cast<TQLComboBox*>(component)) {
    lines.Add(name + "=" + FromQString(combo->currentText()));
  } else if (dynamic_cast<ILayoutQueryBox*>(component)) {
    auto* words = dynamic_cast<ILayoutIndexWords*>(component);
    const std::string query = words ? words->GetQuery() : std::string();
    const std::string text = words ? words->GetEditText() : std::string();
    // A box with only typed text needs one line. With a query behind it, both parts are kept: a
    // box named Words gives Words__VALUE__= with the query and Words__TEXT__= with the visible
    // text.
    if (query.empty()) {
      lines.Add(name + "=" + text);
    } else {
      lines.Add(name + "__VALUE__=" + query);
      lines.Add(name + "__TEXT__=" + text);
    }
  } else if (auto* list = dynamic_cast<ILayoutKeyList*>(component)) {
    lines.Add(name + "=" + std::to_string(list->SelectedIndex()));
  } else if (auto* group = dynamic_cast<TQLRadioGroup*>(component)) {
    lines.Add(name + "=" + std::to_string(group->ItemIndex()));
  }
}

// Must test the classes in the same order as SaveComponentLines, so that a component is read back
// by the branch that wrote it. Check boxes and menu items are set only by exactly "1"; other
// values clear them.
void RestoreComponent(QObject* component, const TStringList& lines) {
  const std::string name = ComponentName(component);
  const std::string value = lines.Values(name);
  if (auto* edit = dynamic_cast<QLineEdit*>(component)) {
    edit->setText(ToQString(value));
  } else if (auto* box = dynamic_cast<TSCheckBox*>(component)) {
    box->setChecked(value == "1");
  } else if (auto* label = dynamic_cast<QLabel*>(component)) {
    label->setText(ToQString(value));
  } else if (auto* item = dynamic_cast<QAction*>(component)) {
    item->setChecked(value == "1");
  } else if (auto* combo = dynamic_cast<TQLComboBox*>(component)) {
    combo->setCurrentText(ToQString(value));
  } else if (auto* box = dynamic_cast<ILayoutQueryBox*>(component)) {
    // The words come back as typed; the query is the one they had, not a new lookup.
    const int text = lines.IndexOfName(name + "__TEXT__");
    // The __TEXT__ line is looked up by index to tell a saved empty text from a missing line. If
    // it is missing, the state was saved without a query and the plain name=value line holds the
    // text.
    box->SetQueryText(text >= 0 ? lines.ValueFromIndex(text) : value);
    box->SetQuery(lines.Values(name + "__VALUE__"));
  } else if (auto* list = dynamic_cast<ILayoutKeyList*>(component)) {
    int32_t index = -1;
    // Text that is no number gives -1 here and 0 for the radio group below. The fallback is
    // assigned again, so it doesn't depend on what a failed conversion leaves in index.
    if (!TryStrToInt(value, index)) index = -1;
    list->SetSelectedIndex(index);
  } else if (auto* group = dynamic_cast<TQLRadioGroup*>(component)) {
    int32_t index = 0;
    if (!TryStrToInt(value, index)) index = 0;
    group->SetItemIndex(index);
  }
}

// What func_savesearch and func_loadsearch read of their command.
struct TSavedSearchCommand {
  std::vector<std::string> References;  // the components, as written
  std::string Name;                     // from a name template; empty: the dialog asks
  std::string Prefix;                   // TARGET + "___", or empty
  std::string Title;
};

// Each character of delimiters separates on its own, and blank pieces are dropped: "A + B++" split
// at "+" gives "A" and "B". Empty text gives an empty list.
std::vector<std::string> SplitTrimmed(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> pieces;
  std::string piece;
  auto flush = [&] {
    piece = plat::Trim(piece);
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
  };
  for (char c : text) {
    if (delimiters.find(c) != std::string::npos)
      flush();
    else
      piece += c;
  }
  // The last piece has no delimiter after it and would be lost without this call.
  flush();
  return pieces;
}

// Focus rests on the edit inside a combo box or search box; the command means the box.
QObject* FieldOfFocus(QWidget* focused) {
  // Climbs from the focused widget, itself included, up to its window. If no box is found on the
  // way, the focused widget is returned, which may be null.
  for (QWidget* widget = focused; widget; widget = widget->parentWidget()) {
    if (dynamic_cast<ILayoutQueryBox*>(widget) || dynamic_cast<TQLComboBox*>(widget)) return widget;
    if (widget->isWindow()) break;
  }
  return focused;
}

}  // namespace

namespace {

// Takes the command text apart from the back. "A+B|note^name" gives the name template "name", then
// drops "|note" and leaves the references A and B. TARGET "Main" gives the prefix "Main___", which
// keeps the saved searches of different targets apart.
TSavedSearchCommand ReadSavedSearchCommand(TFQLV1Main& main, QObject* sender, const char* word) {
  TSavedSearchCommand command;
  std::string text = main.FActions.GetActionParameterText(sender, word);
  // The name is cut off before the bar is looked for, so a bar inside the name template survives.
  // The last caret counts.
  if (const size_t caret = text.rfind('^'); caret != std::string::npos) {
    // The name is a query template too, so a saved search can be named after what a field
    // contains. If it expands to nothing, the dialog asks for the name.
    command.Name = main.BuildSearchQuery(text.substr(caret + 1));
    text.resize(caret);
  }
  if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
  for (const std::string& reference : SplitTrimmed(text, "+")) command.References.push_back(reference);
  const std::string target = plat::Trim(main.FActions.GetActionParameter(sender, word, "TARGET", ""));
  if (!target.empty()) command.Prefix = target + "___";
  command.Title = plat::Trim(main.FActions.GetActionParameter(sender, word, "TITLE", ""));
  return command;
}

}  // namespace

// Needs an open book set and does nothing without one. The form is read before the dialog opens,
// so the saved state is that of the moment the command was given.
void TFQLV1Main::FuncSaveSearch(QObject* sender) {
  TBookSet* books = Books();
  if (!books) return;
  const TSavedSearchCommand command = ReadSavedSearchCommand(*this, sender, "func_savesearch");
  TStringList lines;
  for (const std::string& reference : command.References)
    if (QObject* component = FindComponentByRef(reference)) SaveComponentLines(component, lines);
  std::string name = command.Name;
  if (name.empty()) {
    const TQLLanguage* language = Language(context_.Tools);
    auto dialog = std::make_unique<TFQuestList>(this, language);
    // A title from the command may contain entities and is decoded; otherwise the language's
    // caption is used, with the German text as its default.
    dialog->setWindowTitle(ToQString(command.Title.empty()
                                         ? GetText(language, "SaveSearchCaption", "Speichern einer Suchabfrage")
                                         : DecodeEntities(command.Title, false)));
    std::string names;
    books->ListSearchHistory(command.Prefix, names);
    dialog->SetItems(names);
    dialog->ShowEdit(GetText(language, "SaveSearchQuest", "Name f\xFCr Suchabfrage:"), "");
    dialog->FDeletePrefix = command.Prefix;
    // The callback keeps plain pointers to the window and the book set. That holds because the
    // dialog runs modally and is destroyed at the end of this block. Deletions are stored at once,
    // even if the dialog is then cancelled.
    dialog->FOnDelete = [this, books](TFQuestList&, const std::string& entry) {
      books->DeleteSearchHistory(entry);
      SaveReaderLists();
    };
    if (RunModal(dialog.get()) == mrOk) name = dialog->GetEditText();
  }
  // Reached with an empty name after a cancelled dialog or one confirmed without a name; nothing
  // is stored then.
  if (name.empty()) return;
  // CommaText packs all lines into one string with its own quoting, which SetCommaText in
  // FuncLoadSearch undoes. A change of format must be made on both sides.
  books->SetSearchHistory(command.Prefix + name, lines.CommaText());
  SaveReaderLists();
}

// The counterpart of FuncSaveSearch. Only components listed in this command are restored, so it
// should name the same ones, with the same TARGET, as the command that saved them.
void TFQLV1Main::FuncLoadSearch(QObject* sender) {
  TBookSet* books = Books();
  if (!books) return;
  const TSavedSearchCommand command = ReadSavedSearchCommand(*this, sender, "func_loadsearch");
  std::string name = command.Name;
  if (name.empty()) {
    const TQLLanguage* language = Language(context_.Tools);
    auto dialog = std::make_unique<TFQuestList>(this, language);
    dialog->setWindowTitle(ToQString(command.Title.empty()
                                         ? GetText(language, "LoadSearchCaption", "Auswahl einer Suchabfrage")
                                         : DecodeEntities(command.Title, false)));
    std::string names;
    books->ListSearchHistory(command.Prefix, names);
    dialog->SetItems(names);
    dialog->FDeletePrefix = command.Prefix;
    dialog->FOnDelete = [this, books](TFQuestList&, const std::string& entry) {
      books->DeleteSearchHistory(entry);
      SaveReaderLists();
    };
    // This dialog shows no edit field, so the name is the selected entry. Cancelling leaves name
    // empty and the form as it was.
    if (RunModal(dialog.get()) == mrOk) name = dialog->GetSelectedItems();
  }
  if (name.empty()) return;
  std::string value;
  // The prefix is put in front again here, so the name must come from the dialog or the template
  // without it.
  books->GetSearchHistory(command.Prefix + name, value);
  TStringList lines;
  lines.SetCommaText(value);
  for (const std::string& reference : command.References)
    if (QObject* component = FindComponentByRef(reference)) RestoreComponent(component, lines);
}

// The text is either "words" for the focused field or "Field^words" for a named one. A named
// target that isn't found does not fall back to the focus; nothing happens then.
void TFQLV1Main::FuncAddText(QObject* sender) {
  std::string text = FActions.GetActionParameterText(sender, "func_addtext");
  std::string target;
  if (text.find('^') != std::string::npos) {
    target = GetToken(text, '^', 0);
    text = GetToken(text, '^', 1);
  }
  // Done after the split, so that a target reference is never translated as if it were an operator
  // word.
  text = TranslateOperatorWords(text, context_.Tools);
  QObject* control = nullptr;
  if (!target.empty())
    control = FindComponentByRef(target);
  else
    control = FieldOfFocus(QApplication::focusWidget() ? QApplication::focusWidget() : focusWidget());
  if (auto* memo = dynamic_cast<QPlainTextEdit*>(control)) {
    QTextCursor cursor = memo->textCursor();
    // A selection is replaced by the new text. Without one the text goes to the end, wherever the
    // cursor stands; the line edit below follows the same rule.
    if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::End);
    cursor.insertText(ToQString(text));
    cursor.movePosition(QTextCursor::End);
    memo->setTextCursor(cursor);
    memo->setFocus();
  } else if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
    if (edit->hasSelectedText())
      edit->insert(ToQString(text));
    else
      edit->setText(edit->text() + ToQString(text));
    edit->end(false);
    edit->setFocus();
  } else if (auto* combo = dynamic_cast<TQLComboBox*>(control)) {
    combo->setCurrentText(combo->currentText() + ToQString(text));
    if (QLineEdit* line = combo->lineEdit()) line->end(false);
    combo->setFocus();
  } else if (auto* box = dynamic_cast<ILayoutQueryBox*>(control)) {
    auto* words = dynamic_cast<ILayoutIndexWords*>(control);
    const std::string query = words ? words->GetQuery() : std::string();
    const std::string edit = words ? words->GetEditText() : std::string();
    // Query and visible text are extended separately, because the query behind a box can differ
    // from the words it shows.
    box->SetQuery(query + text);
    box->SetQueryText(edit + text);
    box->FocusEnd();
  } else if (auto* label = dynamic_cast<QLabel*>(control)) {
    // A label is filled rather than extended: the new text replaces the old.
    label->setText(ToQString(text));
  }
}

void TFQLV1Main::RelayoutOtherBrowsers(QObject* browser) {
  std::vector<TQLBrowser*> done;
  for (const auto& [name, target] : FControls.FBrowserTargets) {
    auto* other = dynamic_cast<TQLBrowser*>(target.data());
    // Several target names may lead to the same browser, and done makes sure it is laid out only
    // once. Entries that are empty or hold something other than a TQLBrowser are skipped by the
    // cast.
    if (!other || other == browser || std::find(done.begin(), done.end(), other) != done.end()) continue;
    done.push_back(other);
    other->Relayout(false);
  }
}

// Replaces the conditions of a browser, where FuncAddFilter keeps the existing ones. The parameter
// is a template, so conditions may depend on the form's fields.
void TFQLV1Main::FuncSetFilter(QObject* sender) {
  const std::string conditions = BuildSearchQuery(FActions.GetActionParameter(sender, "func_setfilter", "", ""));
  const std::string target = FActions.GetActionParameter(sender, "func_setfilter", "TARGET", "");
  const std::string scrollHome = FActions.GetActionParameter(sender, "func_setfilter", "SCROLLHOME", "");
  auto* browser = !target.empty() ? dynamic_cast<TQLBrowser*>(sender) : nullptr;
  if (!browser) browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (browser) {
    // Old conditions go first, so an empty parameter simply removes the filter. Both separators
    // count: "A+B^C" sets the three conditions A, B and C.
    browser->ClearConditions(true);
    for (const std::string& condition : SplitTrimmed(conditions, "+^")) browser->SetCondition(condition);
    // A browser that sent the command itself is not laid out here, only the others. SCROLLHOME
    // therefore has an effect only when the changed browser is not the sender.
    if (browser == sender) {
      RelayoutOtherBrowsers(sender);
    } else {
      browser->Relayout(scrollHome == "1");
      RelayoutOtherBrowsers(browser);
    }
  }
  // The follow-up action comes last, so it runs with the new conditions in place. It runs even if
  // no browser was found.
  const std::string call = FActions.GetActionParameter(sender, "func_setfilter", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Adds conditions to those already set. Without a TARGET the sending browser is meant; if the
// sender is no browser, or a target is named, FindBrowserTarget decides.
void TFQLV1Main::FuncAddFilter(QObject* sender) {
  const std::string conditions = BuildSearchQuery(FActions.GetActionParameter(sender, "func_addfilter", "", ""));
  const std::string target = FActions.GetActionParameter(sender, "func_addfilter", "TARGET", "");
  auto* browser = target.empty() ? dynamic_cast<TQLBrowser*>(sender) : nullptr;
  if (!browser) browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
  if (!browser) return;
  // Only "+" separates here, so a caret stays part of its condition.
  for (const std::string& condition : SplitTrimmed(conditions, "+")) browser->SetCondition(condition);
  // Leaves out the sender, not the changed browser: a different browser that received the
  // conditions is laid out here if it is among FBrowserTargets.
  RelayoutOtherBrowsers(sender);
}
