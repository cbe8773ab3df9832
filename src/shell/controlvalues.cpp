// The commands that write a value into named controls: func_settext replaces a control's
// value, func_inserttext inserts it at the caret of edit fields. Without a list of
// controls they act on the control that has the focus in the main window.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "core/htmlchar.h"
#include "core/language.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/messageboxes.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "layout/layoutpanes.h"
#include "ui/radiogroup.h"

namespace {

// An empty target list means that the text had no "^". As soon as there is one, the list has at
// least one entry, though it may be an empty string.
struct TValueCommand {
  std::vector<std::string> Targets;  // component references; none: the focused control
  std::string Value;
};

// "<targets>^<value template>": the references before the last "^" joined by "+", the
// template after it evaluated; without "^" the whole text is the value as it stands.
TValueCommand ReadValueCommand(TFQLV1Main& main, const std::string& raw) {
  TValueCommand command;
  // The last caret is the divider, so a value template cannot contain one. "NAME:a+NAME:b^NAME:c"
  // gives the targets "NAME:a" and "NAME:b" and the evaluated content of "NAME:c" as the value.
  const size_t caret = raw.rfind('^');
  if (caret == std::string::npos) {
    command.Value = raw;
    return command;
  }
  command.Value = main.BuildSearchQuery(raw.substr(caret + 1));
  const std::string targets = raw.substr(0, caret);
  size_t start = 0;
  while (true) {
    const size_t plus = targets.find('+', start);
    command.Targets.push_back(targets.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return command;
}

// Inserting into an edit field: at the start or the end the value is appended; inside the
// text it goes in at the caret; a selection is replaced.
template <class TEditText>
void InsertAtCaret(TEditText& edit, const std::string& value) {
  // Caret and selection are counted in the control's characters but applied to the converted
  // string, so the conversion has to give one byte for each character. The edit comes in through
  // TLineEditText or TMemoText, which offer the same calls for both kinds of field.
  const std::string text = plat::FromQString(edit.Text());
  const int32_t selected = edit.SelectionLength();
  // A selection counts from its start, because the caret itself may stand at either end of it.
  const int32_t caret = selected > 0 ? edit.SelectionStart() : edit.Caret();
  // With "abcd", the caret at 0 and the value "X" the result is "abcdX" with the caret at 5. A
  // field the user has not moved around in thus grows at its end.
  if (caret == 0 || (selected == 0 && caret >= static_cast<int32_t>(text.size()))) {
    edit.SetText(text + value);
    edit.SetCaret(static_cast<int32_t>(text.size() + value.size()));
  } else if (selected == 0) {
    // With "abcd" and the caret at 2, "X" gives "abXcd" and the caret goes to 3, right behind the
    // inserted text. It has to be set after SetText, which replaces the whole content and with it
    // the caret.
    edit.SetText(text.substr(0, caret) + value + text.substr(caret));
    edit.SetCaret(caret + static_cast<int32_t>(value.size()));
  } else {
    // With "bc" selected in "abcd" the start is 1 and the length 2, so "X" gives "aXd" with the
    // caret at 2.
    edit.SetText(text.substr(0, caret) + value + text.substr(caret + selected));
    edit.SetCaret(caret + static_cast<int32_t>(value.size()));
  }
}

// Holds a reference and no copy, so it must not outlive the field. It is made on the spot for one
// insertion.
struct TLineEditText {
  QLineEdit& e;
  QString Text() const { return e.text(); }
  int32_t SelectionLength() const { return e.hasSelectedText() ? static_cast<int32_t>(e.selectedText().size()) : 0; }
  // Qt gives -1 here when nothing is selected; InsertAtCaret asks for it after a selection length
  // above 0.
  int32_t SelectionStart() const { return e.selectionStart(); }
  int32_t Caret() const { return e.cursorPosition(); }
  void SetText(const std::string& text) { e.setText(plat::ToQString(text)); }
  void SetCaret(int32_t at) {
    e.deselect();
    e.setCursorPosition(at);
  }
};

struct TMemoText {
  QPlainTextEdit& e;
  QString Text() const { return e.toPlainText(); }
  int32_t SelectionLength() const {
    const QTextCursor cursor = e.textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
  }
  int32_t SelectionStart() const { return e.textCursor().selectionStart(); }
  int32_t Caret() const { return e.textCursor().position(); }
  void SetText(const std::string& text) { e.setPlainText(plat::ToQString(text)); }
  void SetCaret(int32_t at) {
    // textCursor() returns a copy, so moving it changes nothing until it is handed back with
    // setTextCursor.
    QTextCursor cursor = e.textCursor();
    // Qt refuses a position beyond the end of the document, and the text the control holds can be
    // shorter than the one it was given, for instance after line ends were converted. The position
    // is therefore limited to the actual length.
    cursor.setPosition(std::min(at, static_cast<int32_t>(e.toPlainText().size())));
    e.setTextCursor(cursor);
  }
};

void SetEditText(QLineEdit& edit, const std::string& value) {
  edit.setText(plat::ToQString(value));
  edit.deselect();
  edit.end(false);
}

// A combo box: a value of its VALUES list selects quietly; an item (or the item with its
// entities decoded) selects with the change event; another text becomes the box's text.
void SetComboValue(QComboBox& combo, const std::string& value) {
  if (auto* own = dynamic_cast<TQLComboBox*>(&combo)) {
    // The position in FValues is used as the item index, so the two lists must run in the same
    // order. A position beyond the items is not used, and the search by item text follows.
    const int index = own->FValues.IndexOf(value);
    if (index >= 0 && index < combo.count()) {
      const QSignalBlocker quiet(&combo);
      combo.setCurrentIndex(index);
      return;
    }
  }
  int index = combo.findText(plat::ToQString(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0)
    index = combo.findText(plat::ToQString(DecodeEntities(value, true)), Qt::MatchExactly | Qt::MatchCaseSensitive);
  {
    // The selection changes silently inside this scope and the event is emitted once after it.
    // That way it comes a single time, even when the index was already the right one.
    const QSignalBlocker quiet(&combo);
    if (index >= 0) {
      combo.setCurrentIndex(index);
    } else {
      // Not one of the items: the box shows the text itself.
      combo.setEditable(true);
      // The order matters: the box has to be editable before it can take free text, and dropping
      // the index clears the edit line, so the text is set last. The box stays editable
      // afterwards.
      combo.setCurrentIndex(-1);
      combo.setEditText(plat::ToQString(value));
    }
  }
  emit combo.currentIndexChanged(combo.currentIndex());
}

// The item texts are tried first, then the group's FValues. A value found in neither selects the
// first item, and a group without items is left alone.
void SetRadioValue(TQLRadioGroup& group, const std::string& value) {
  int index = -1;
  for (int i = 0; i < group.Count() && index < 0; ++i)
    if (group.Item(i) == value) index = i;
  if (index < 0) index = group.FValues.IndexOf(value);
  if (index < 0 && group.Count() > 0) index = 0;
  if (index >= 0) group.SetItemIndex(index);
}

// The control's kind a value goes to: a search box or key list, or the other controls.
ILayoutIndexWords* IndexWordsOf(QWidget* control) {
  // The focus may sit in an inner field of such a control, so the parents are searched as well as
  // the widget itself.
  for (QWidget* widget = control; widget; widget = widget->parentWidget())
    if (auto* words = dynamic_cast<ILayoutIndexWords*>(widget)) return words;
  return nullptr;
}

}  // namespace

void TFQLV1Main::FuncSetText(QObject* sender) {
  if (!sender) return;
  std::string raw = FActions.GetActionParameterText(sender, "func_settext");
  // The CALL part is cut off before the text is taken apart, because a caret inside it would
  // otherwise be taken as the divider between targets and value.
  if (const size_t call = raw.find("|CALL:"); call != std::string::npos) raw.resize(call);
  TValueCommand command = ReadValueCommand(*this, raw);
  std::string& value = command.Value;
  // The replacement is limited to values that begin with "#"; in others the byte stays.
  if (!value.empty() && value[0] == '#' && value.find('\xFF') != std::string::npos)
    std::replace(value.begin(), value.end(), '\xFF', '-');

  if (command.Targets.empty()) {
    QWidget* active = focusWidget();
    // Without targets a line edit that has the focus is the one kind accepted, and not when it
    // belongs to a search box or key list. FuncInsertText serves those as well.
    if (auto* edit = qobject_cast<QLineEdit*>(active); edit && !IndexWordsOf(edit)) SetEditText(*edit, value);
    return;
  }
  for (const std::string& reference : command.Targets) {
    QObject* control = FindComponentByRef(reference);
    if (!control) continue;
    if (auto* note = dynamic_cast<ILayoutNote*>(control)) {
      // Emptying a note that has text asks first. A refusal leaves this note as it is, and the
      // loop goes on with the next target.
      if (value.empty() && !note->GetNoteText().empty()) {
        note->SetSkipOwnerQuestion(true);
        // The language may be null when there are no tools, so the question is passed along with
        // its own default wording.
        const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
        const std::string question = GetText(language, "ASKDELETENOTE",
                                             "M\xF6"
                                             "chten Sie die Notiz wirklich l\xF6schen?");
        if (YesNoMessageBox(*this, question, false) != mrOk) continue;
      }
      note->SetNoteText(value);
    } else if (auto* words = dynamic_cast<ILayoutIndexWords*>(control)) {
      words->PutValue(value, false);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      SetEditText(*edit, value);
    } else if (auto* box = dynamic_cast<TSCheckBox*>(control)) {
      // The empty yes-value is excluded on purpose: without that test an empty value would equal
      // it and tick the box.
      box->setChecked(value == "1" || (!box->FYesValue.empty() && value == box->FYesValue));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(plat::ToQString(value));
    } else if (auto* item = qobject_cast<QAction*>(control)) {
      item->setChecked(value == "1");
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      SetComboValue(*combo, value);
    } else if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
      SetRadioValue(*group, value);
    }
  }
}

void TFQLV1Main::FuncInsertText(QObject* sender) {
  if (!sender) return;
  const TValueCommand command = ReadValueCommand(*this, FActions.GetActionParameterText(sender, "func_inserttext"));
  const std::string& value = command.Value;

  if (command.Targets.empty()) {
    QWidget* active = focusWidget();
    // Tested before the line edit, because the inner field of a search box may be a QLineEdit too
    // and would otherwise be changed behind its owner's back.
    if (ILayoutIndexWords* words = IndexWordsOf(active)) {
      words->PutValue(value, true);
    } else if (auto* edit = qobject_cast<QLineEdit*>(active)) {
      TLineEditText text{*edit};
      InsertAtCaret(text, value);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(active)) {
      TMemoText text{*memo};
      InsertAtCaret(text, value);
    }
    return;
  }
  for (const std::string& reference : command.Targets) {
    QObject* control = FindComponentByRef(reference);
    if (!control) continue;
    if (auto* note = dynamic_cast<ILayoutNote*>(control)) {
      // For a note the value replaces the text and no question is asked, even when it is empty.
      // Labels, check boxes, menu items and choice controls have no caret either and get the value
      // as a whole.
      note->SetNoteText(value);
    } else if (auto* words = dynamic_cast<ILayoutIndexWords*>(control)) {
      // The second argument is what sets this call apart from the one in FuncSetText, which passes
      // false.
      words->PutValue(value, true);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      TLineEditText text{*edit};
      InsertAtCaret(text, value);
    } else if (auto* box = dynamic_cast<TSCheckBox*>(control)) {
      box->setChecked(value == "1");
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(plat::ToQString(value));
    } else if (auto* item = qobject_cast<QAction*>(control)) {
      item->setChecked(value == "1");
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      SetComboValue(*combo, value);
    } else if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
      SetRadioValue(*group, value);
    }
  }
}
