// The commands that act on the layout's own controls: showing, hiding, enabling, clearing,
// focusing and clicking them, stepping choice controls, selecting key-list entries,
// run-time variables, chained commands, links and popup windows, tab pages, the answers of
// dialog windows and options written from form controls.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <exception>

#include "browser/browser.h"
#include "core/options.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "shell/notewindow.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/layoutpanes.h"
#include "layout/panewiring.h"
#include "ui/radiogroup.h"
#include "ui/tabs.h"
#include "ui/treeview.h"

namespace {

// Returns one item more than there are separators, so empty items are kept: "a++b" gives "a", "",
// "b", and an empty text gives one empty item. A caller may therefore read the first item without
// a check, but has to expect empty ones.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return items;
}

// The parameter text up to its first "|", without a trailing ")"; not trimmed.
std::string BeforeBar(std::string text) {
  if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
  // The bracket is taken off after the cut at the bar, so "A^yes)|CALL:x" first becomes "A^yes)"
  // and then "A^yes". One bracket goes at most.
  if (!text.empty() && text.back() == ')') text.pop_back();
  return text;
}

// The window a control lies in; null for none.
QWidget* FindOwnerForm(QObject* component) {
  // Climbs the QObject parents, starting with the component itself. Going through parent() and not
  // parentWidget() lets an action or another object that is no widget find its window too.
  for (QObject* object = component; object; object = object->parent())
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow()) return widget;
  return nullptr;
}

// A key list: the list of a register's words (only it answers func_select).
QListWidget* KeyList(QObject* component) {
  auto* list = qobject_cast<QListWidget*>(component);
  // Both tests must hold: a plain list widget without the interface is refused, and so is another
  // control that has the interface but is no list.
  return list && dynamic_cast<ILayoutIndexWords*>(component) ? list : nullptr;
}

// The next (or previous) index of a choice control, or -1 when it stays.
int StepIndex(bool up, int index, int count, const std::vector<std::string>& steps) {
  // Without a list of steps the index moves by one and stops at either end, with no wrap-around.
  if (steps.empty()) {
    if (up) return index + 1 < count ? index + 1 : -1;
    return index > 0 ? index - 1 : -1;
  }
  // With a list the choice moves along its entries, which are compared as text. With steps 0,2,5
  // and index 2, going up finds the entry at position 1 and picks 5, going down picks 0. At index
  // 5 going up picks 5 again, which counts as staying. An index outside the list, such as 3, goes
  // up to the second entry (2) and down to the last (5).
  const std::string current = std::to_string(index);
  int at = -1;
  for (size_t i = 0; i < steps.size() && at < 0; ++i)
    if (steps[i] == current) at = static_cast<int>(i);
  const int last = static_cast<int>(steps.size()) - 1;
  std::string chosen;
  if (up)
    chosen = at < 0 ? steps[std::min(1, last)] : steps[std::min(at + 1, last)];
  else
    chosen = at < 0 ? steps[last] : steps[std::max(at - 1, 0)];
  const int next = ParseInt(chosen);
  // A step has to be an existing index, from 0 to count - 1. With the steps above and five items
  // the 5 is refused and the control stays. The current index also becomes -1, so callers raise no
  // event for a step that moves nothing.
  if (up ? next < count && next >= 0 : next >= 0 && next < count) return next == index ? -1 : next;
  return -1;
}

}  // namespace

// Each item is "<control>^<condition>". The text is split at "+" before the conditions are
// evaluated, so a condition cannot itself contain a "+" or a "|". An item that finds no widget or
// action is passed over, and the rest still take effect.
void TFQLV1Main::FuncVisible(QObject* sender) {
  const std::string text = BeforeBar(FActions.GetActionParameterText(sender, "func_visible"));
  for (const std::string& item : Split(text, '+')) {
    if (item.empty()) continue;
    const size_t caret = item.find('^');
    // The condition goes through BuildSearchQuery and shows the control when the outcome is "1" or
    // "yes" in any letter case. An item without a caret has an empty outcome and so hides its
    // control.
    const std::string result = caret == std::string::npos ? std::string() : BuildSearchQuery(item.substr(caret + 1));
    const bool visible = plat::LowerCase(result) == "yes" || result == "1";
    std::string reference = item.substr(0, caret);
    // A bare name is looked up as a component name: "box" becomes "NAME:box", while a reference
    // that already has a colon is passed on as written.
    if (reference.find(':') == std::string::npos) reference = "NAME:" + reference;
    QObject* control = FindComponentByRef(reference);
    if (auto* widget = qobject_cast<QWidget*>(control))
      widget->setVisible(visible);
    else if (auto* action = qobject_cast<QAction*>(control))
      action->setVisible(visible);
  }
  // The chained command runs after all items are handled, so it meets the controls in their new
  // state.
  const std::string call = FActions.GetActionParameter(sender, "func_visible", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncEnable(QObject* sender) {
  const std::string text = BeforeBar(FActions.GetActionParameterText(sender, "func_enable"));
  // Items are trimmed here, hence the copy in the loop. Unlike in FuncVisible the part after the
  // caret is compared as it stands and not evaluated, so "box^1" and a plain "box" both disable
  // the control.
  for (std::string item : Split(text, '+')) {
    item = plat::Trim(item);
    if (item.empty()) continue;
    const size_t caret = item.find('^');
    // Only the literal "yes" enables.
    const bool enabled =
        caret != std::string::npos && plat::AnsiSameText(item.substr(caret + 1), "yes");
    std::string reference = item.substr(0, caret);
    if (reference.find(':') == std::string::npos) reference = "NAME:" + reference;
    QObject* control = FindComponentByRef(reference);
    // The layout's own button is tested before the general widget because it has its own setter
    // for this state. FuncClick asks the same button for ButtonEnabled() before it clicks.
    if (auto* button = dynamic_cast<TQLButton*>(control))
      button->SetButtonEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(control))
      widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(control))
      action->setEnabled(enabled);
  }
  const std::string call = FActions.GetActionParameter(sender, "func_enable", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncClear(QObject* sender) {
  const std::string text = FActions.GetActionParameterText(sender, "func_clear");
  // References are passed on as written, with no "NAME:" put in front as FuncVisible and
  // FuncEnable do.
  for (const std::string& reference : Split(text, '+')) {
    QObject* control = reference.empty() ? nullptr : FindComponentByRef(reference);
    if (!control) continue;
    // The first matching kind decides. The layout's own kinds are tested ahead of the Qt classes,
    // because a control can be both: a key list is a QListWidget that also answers
    // ILayoutIndexWords. A new kind derived from one of the Qt classes below has to be tested
    // before that class.
    if (auto* browser = dynamic_cast<TQLBrowser*>(control)) {
      browser->Clear();
    } else if (auto* pane = dynamic_cast<ISearchResultsPane*>(control)) {
      pane->ClearResults();
    } else if (auto* note = dynamic_cast<ILayoutNote*>(control)) {
      note->SetNoteText("");
    } else if (auto* words = dynamic_cast<ILayoutIndexWords*>(control)) {
      words->ClearValue();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(QString());
      edit->setCursorPosition(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
      memo->clear();
    } else if (auto* box = qobject_cast<QAbstractButton*>(control); box && box->isCheckable()) {
      box->setChecked(false);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(QString());
    } else if (auto* item = qobject_cast<QAction*>(control)) {
      item->setChecked(false);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      {
        // The blocker has its own scope so that it is gone before the event is emitted below.
        // While it lives the combo box emits nothing, and that would include the emit written out
        // here.
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) combo->setEditText(QString());
      }
      // The change event fires once, whether the index moved or not.
      emit combo->currentIndexChanged(combo->currentIndex());
    } else if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
      // A radio group goes back to its first item when cleared; -1 is left for a group without
      // items.
      group->SetItemIndex(group->Count() > 0 ? 0 : -1);
    }
  }
}

void TFQLV1Main::FuncSetFocus(QObject* sender) {
  const std::string reference = FActions.GetActionParameterText(sender, "func_setfocus");
  QWidget* target = nullptr;
  // With no reference the command takes the widget that has the focus anywhere in the application.
  // If there is none, for instance while another program is in front, it takes the one this window
  // remembers as its focus widget.
  if (reference.empty()) {
    target = QApplication::focusWidget();
    if (!target) target = focusWidget();
  } else {
    target = qobject_cast<QWidget*>(FindComponentByRef(reference));
  }
  // isVisible() is also false when a parent is hidden, so a control on a page not shown is not
  // focused. The chained command below runs either way.
  if (target && target->isVisible() && target->isEnabled()) {
    // A browser passes the focus on to its centre pane, whose keys scroll the page.
    if (auto* browser = dynamic_cast<TQLBrowser*>(target))
      browser->SetFocus();
    else
      target->setFocus(Qt::OtherFocusReason);
  }
  const std::string call = FActions.GetActionParameter(sender, "func_setfocus", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncClick(QObject* sender) {
  const std::string first = FActions.GetActionParameter(sender, "func_click", "", "");
  // An item may carry a mode after its caret, which PMPressButton reads: "A^1+B" sets A down
  // without a click and clicks B, whose mode is 0.
  for (const std::string& item : Split(first, '+')) {
    const size_t caret = item.find('^');
    const intptr_t mode = caret == std::string::npos ? 0 : ParseInt(item.substr(caret + 1));
    QObject* control = FindComponentByRef(item.substr(0, caret));
    // Every click happens after the command has returned.
    if (auto* button = dynamic_cast<TQLButton*>(control)) {
      // The button's own flag: one on a tab page not shown is clicked all the same.
      if (!IsVisibleFlag(button) || !button->ButtonEnabled()) continue;
      // The button can be destroyed before the timer fires. The QPointer is null then and the
      // click is dropped. The window as the timer's context drops the call as well if the window
      // goes first.
      QPointer<QObject> guarded(button);
      QTimer::singleShot(0, this, [this, guarded, mode] {
        if (guarded) GuardedMainWork(this, [&] { PMPressButton(guarded, mode); });
      });
    } else if (auto* box = qobject_cast<QAbstractButton*>(control)) {
      // Other buttons and actions are clicked whatever the mode says. The queued call belongs to
      // the control itself, so Qt discards it when the control is destroyed before its turn.
      QMetaObject::invokeMethod(box, &QAbstractButton::click, Qt::QueuedConnection);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
      QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    }
  }
  // The clicks above wait for the event loop, while this command runs at once. It therefore
  // normally comes before the clicks, and must not count on their effects.
  const std::string call = FActions.GetActionParameter(sender, "func_click", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Mode 0 clicks, mode 1 sets the button down without a click, mode 2 does both; another mode does
// nothing. In mode 2 the down state is set last, so the button ends down whatever the click did to
// it.
void TFQLV1Main::PMPressButton(QObject* object, intptr_t mode) {
  auto* button = dynamic_cast<TQLButton*>(object);
  if (!button) return;
  switch (mode) {
    case 0: button->DoClick(); break;
    case 1: button->SetDown(true); break;
    case 2:
      button->DoClick();
      button->SetDown(true);
      break;
    default: break;
  }
}

namespace {

// Shared by FuncInc and FuncDec, which differ in the command word and the direction. The text is
// "<controls>^<steps>": "NAME:a+NAME:b^0,2,4" moves both controls along the indexes 0, 2 and 4.
// Without a caret the step list stays empty and StepIndex moves by one.
void StepChoices(TFQLV1Main& main, QObject* sender, bool up) {
  const char* word = up ? "func_inc" : "func_dec";
  const std::string text = main.FActions.GetActionParameterText(sender, word);
  const size_t caret = text.find('^');
  std::vector<std::string> steps;
  if (caret != std::string::npos) steps = Split(text.substr(caret + 1), ',');
  for (const std::string& reference : Split(text.substr(0, caret), '+')) {
    QObject* control = main.FindComponentByRef(reference);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // The box's change event follows the index.
      if (const int next = StepIndex(up, combo->currentIndex(), combo->count(), steps); next >= 0)
        combo->setCurrentIndex(next);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      if (const int next = StepIndex(up, list->currentRow(), list->count(), steps); next >= 0) {
        // setCurrentRow does not emit itemClicked. It is emitted by hand so that whatever is
        // connected to a user's click on the entry runs for the step too.
        list->setCurrentRow(next);
        emit list->itemClicked(list->item(next));
      }
    } else if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
      if (const int next = StepIndex(up, group->ItemIndex(), group->Count(), steps); next >= 0) {
        // The index is set before the handler is called, so the handler reads the new item. A
        // group without a handler just moves.
        group->SetItemIndex(next);
        if (group->OnClick) group->OnClick(group);
      }
    }
  }
}

}  // namespace

void TFQLV1Main::FuncInc(QObject* sender) { StepChoices(*this, sender, true); }

void TFQLV1Main::FuncDec(QObject* sender) { StepChoices(*this, sender, false); }

void TFQLV1Main::FuncSetVar(QObject* sender) {
  const std::string first = FActions.GetActionParameter(sender, "func_setvar", "", "");
  const size_t colon = first.find(':');
  // The first colon separates name and value, and later ones belong to the value: "T:a:b" stores
  // "a:b" under "T". The value is stored as written, without evaluation. A text without a colon
  // sets nothing.
  if (colon == std::string::npos || !context_.Tools) return;
  context_.Tools->FVariables.SetValue(first.substr(0, colon), first.substr(colon + 1));
}

void TFQLV1Main::FuncSelect(QObject* sender) {
  const std::string first = FActions.GetActionParameter(sender, "func_select", "", "");
  const size_t caret = first.find('^');
  QListWidget* list = KeyList(FindComponentByRef(first.substr(0, caret)));
  if (!list) return;
  const std::string entries = caret == std::string::npos ? std::string() : first.substr(caret + 1);
  if (plat::AnsiSameText(entries, "all")) {
    list->selectAll();
    if (list->count() > 0) list->scrollToTop();
    return;
  }
  // The old selection goes first, so the numbers describe the whole new selection and not an
  // addition to it.
  list->clearSelection();
  // Numbers count the entries from 1; 0 (or no number) ends the list.
  for (const std::string& item : Split(entries, ',')) {
    const int n = ParseInt(plat::Trim(item));
    // A number past the end stops the list just as 0 does: with five entries "2,9,3" selects entry
    // 2 and does not reach the 3.
    if (n <= 0 || n > list->count()) break;
    list->item(n - 1)->setSelected(true);
  }
}

void TFQLV1Main::FuncSubCall(QObject* sender) {
  const std::string text = FActions.GetActionParameterText(sender, "func_subcall");
  // The lower-cased copy serves to find "func_" in any letter case, while the calls are cut from
  // the original so that their parameters keep their case. The positions are shared, so both texts
  // must have the same length.
  const std::string lower = plat::LowerCase(text);
  std::vector<size_t> starts;
  for (size_t at = lower.find("func_"); at != std::string::npos; at = lower.find("func_", at + 5)) starts.push_back(at);
  // Each call reaches up to the next "func_", and text before the first one is dropped. In
  // "FUNC_inc func_dec" the starts are 0 and 9, which gives "func_inc " and "func_dec", with the
  // prefix written in lower case. A parameter that contains "func_" itself is therefore cut there
  // too.
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    const std::string call = "func_" + text.substr(starts[i] + 5, end - starts[i] - 5);
    // The guard stands inside the loop: a call that throws is logged and the calls after it still
    // run.
    try {
      FActions.RunAction(sender, call);
    } catch (const std::exception&) {
      LogError("Exception in func_subcall with call:" + call);
    } catch (...) {
      LogError("Exception in func_subcall with call:" + call);
    }
  }
}

void TFQLV1Main::FuncCallParams(QObject* sender) {
  int index = -1;
  if (auto* words = dynamic_cast<ILayoutIndexWords*>(sender))
    index = words->SelectedIndex();
  else if (auto* combo = qobject_cast<QComboBox*>(sender))
    index = combo->currentIndex();
  else if (auto* group = dynamic_cast<TQLRadioGroup*>(sender))
    index = group->ItemIndex();
  else
    return;
  // With nothing selected there is no item whose command could run.
  if (index < 0) return;
  // The commands of the items are stored under the control's name, two underscores and the index
  // counted from 0. The third item of a control named "box" is looked up as "box__2".
  const std::string command = FActions.FActionParams().Values(ComponentName(sender) + "__" + std::to_string(index));
  if (command.empty()) return;
  bool flag1 = false, flag2 = false;
  // Runs even while another command runs: the item's command is this command's own work.
  FActions.ExecuteAction(sender, command, nullptr, flag1, flag2);
}

// The link is evaluated before it is tested, so a reference to an empty control opens nothing. The
// click is reported with the sender as its source, whereas FuncLink passes the main window.
void TFQLV1Main::FuncShow(QObject* sender) {
  const std::string link = BuildSearchQuery(FActions.GetActionParameter(sender, "func_show", "", ""));
  const std::string target = FActions.GetActionParameter(sender, "func_show", "TARGET", "");
  if (!link.empty()) LinkClicked(sender, link, "", target);
}

void TFQLV1Main::FuncLink(QObject* sender) {
  std::string link = FActions.GetActionParameter(sender, "func_link", "", "");
  std::string target = FActions.GetActionParameter(sender, "func_link", "TARGET", "");
  std::string mode;
  // The mode is cut off first, then the target, and what is left may be evaluated: "page,win^1"
  // gives mode "1", target "win" and link "page". As evaluation comes last, carets and commas in
  // the evaluated text are not taken for separators.
  if (const size_t caret = link.find('^'); caret != std::string::npos) {
    mode = link.substr(caret + 1);
    link.resize(caret);
  }
  if (const size_t comma = link.find(','); comma != std::string::npos) {
    const std::vector<std::string> fields = Split(link, ',');
    // A target after the comma replaces the TARGET parameter. The comma just found guarantees a
    // second field; further fields are ignored.
    target = fields[1];
    link = fields[0];
  }
  // Evaluation is limited to a link that begins with "NAME:" or has "OPTION:" somewhere in it.
  // Other links are used as written.
  if (link.rfind("NAME:", 0) == 0 || link.find("OPTION:") != std::string::npos) {
    link = BuildSearchQuery(link);
    std::replace(link.begin(), link.end(), '\xFF', '-');
  }
  // "current" stands for the page the target browser shows. When the target is no browser, or it
  // has no URL, the word itself stays as the link.
  if (plat::AnsiSameText(link, "current")) {
    auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(target));
    if (browser && !browser->GetURL().empty()) link = browser->GetURL();
  }
  if (mode == "1") {
    // ExecutePendingLink takes no arguments and gets its work from these fields, so they have to
    // be set before the call. The source of the running command is kept along with link and
    // target.
    FPendingLink = link;
    FPendingTarget = target;
    FPendingSource = FActions.CurrentSource();
    ExecutePendingLink();
  } else {
    LinkClicked(this, link, "", target);
  }
  const std::string call = FActions.GetActionParameter(sender, "func_link", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncDialog(QObject* sender) {
  std::string name = FActions.GetActionParameterText(sender, "func_dialog");
  // The popup is looked up by its bare name, so a prefix is removed up to the first colon:
  // "NAME:win" becomes "win".
  if (const size_t colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
  QWidget* window = FPopupWindows.Find(name);
  if (!window) return;
  // Shown without a modal loop; the size step lays its controls out afresh.
  window->show();
  // Qt sends no resize event for an unchanged size, hence one step up and one back. The window
  // ends with the width it had.
  window->resize(window->width() + 1, window->height());
  window->resize(window->width() - 1, window->height());
  window->hide();
  window->show();
}

void TFQLV1Main::FuncTabSelect(QObject* sender) {
  // Called before the page changes, and also when no tab is named.
  AddCommandToHistory(sender, "func_tabselect");
  std::string first = FActions.GetActionParameter(sender, "func_tabselect", "", "");
  if (!first.empty()) {
    // A collapsed pane comes back through the zoom command of the component ZOOM names, with
    // that component's own func_splitzoom parameters.
    if (FSplitZoomed) {
      // ZOOM is looked at just while a pane is collapsed. This comes before the page change, so
      // the tab control is back in place when its page is switched.
      std::string zoom = FActions.GetActionParameter(sender, "func_tabselect", "ZOOM", "");
      if (!zoom.empty() && zoom.find(':') == std::string::npos) zoom = "NAME:" + zoom;
      if (QObject* component = zoom.empty() ? nullptr : FindComponentByRef(zoom)) FuncSplitZoom(component);
    }
    std::string sheetReference;
    if (const size_t caret = first.find('^'); caret != std::string::npos) {
      // The page part is evaluated, so it can come from another control. "NAME:tabs^P2" leaves
      // "NAME:tabs" as the tab reference, and a result "P2" is completed to "NAME:P2" below.
      sheetReference = BuildSearchQuery(first.substr(caret + 1));
      first.resize(caret);
    }
    if (auto* tab = dynamic_cast<TQLTab*>(FindComponentByRef(first))) {
      if (plat::UpperCase(sheetReference).find("NAME:") == std::string::npos) sheetReference = "NAME:" + sheetReference;
      auto* sheet = dynamic_cast<TQLSheet*>(FindComponentByRef(sheetReference));
      // A reference to no sheet leaves the control showing no page.
      tab->ChangePage(sheet);
    }
  }
  const std::string call = FActions.GetActionParameter(sender, "func_tabselect", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

namespace {

// The buttons whose command names the tab's page as "<tab>^<page>".
std::vector<TQLButton*> TabPageButtons(TFQLV1Main& main, const std::string& tab, const std::string& page) {
  std::vector<TQLButton*> buttons;
  // An empty name would shorten the search text to "^page" or "tab^" and match commands of other
  // tabs or pages.
  if (tab.empty() || page.empty()) return buttons;
  // The stored lines read "<control>__<rest>=<command>". For tab "tabs" and page "P2" the line
  // "btn__x=func_tabselect(NAME:tabs^P2)" contains "tabs^P2" after its equals sign, and the part
  // before "__" leads to the control "NAME:btn". The match respects letter case. A button with two
  // matching lines is returned twice.
  const std::string needle = tab + "^" + page;
  const TStringList& lines = main.FActions.FActionParams();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line.find(needle, equals) == std::string::npos) continue;
    const size_t underscores = line.find("__");
    // The underscores must lie before the equals sign; otherwise they belong to the command and
    // the line names no control.
    if (underscores == std::string::npos || underscores > equals) continue;
    if (auto* button = dynamic_cast<TQLButton*>(main.FindComponentByRef("NAME:" + line.substr(0, underscores))))
      buttons.push_back(button);
  }
  return buttons;
}

// Null gives an empty name. A tab without an active page thus yields no buttons, through the test
// at the start of TabPageButtons.
std::string NameOf(const QObject* object) { return object ? plat::FromQString(object->objectName()) : std::string(); }

}  // namespace

// Has to run while ActivePage() is still the page being left, because its buttons are the ones
// released here. TabPageButtonsDown is the counterpart for the page that has become active.
void TFQLV1Main::TabChanging(QObject* sender) {
  auto* tab = dynamic_cast<TQLTab*>(sender);
  if (!tab) return;
  // A floating strip of a browser on the page going away would stay over the new one, and
  // so would the contents tree's tooltip.
  QObject* contents = FControls.Panes.FContentsPane.data();
  // The search goes through all levels below the tab control, so browsers on its other pages are
  // covered as well as those on the active one.
  for (QWidget* child : tab->findChildren<QWidget*>()) {
    if (auto* browser = dynamic_cast<TQLBrowser*>(child))
      browser->HideFloatingPanel();
    else if (child == contents)
      for (QWidget* inner : child->findChildren<QWidget*>())
        if (auto* tree = dynamic_cast<TQLTreeView*>(inner)) tree->HideTreeHint();
  }
  // Buttons with a group number are left alone here, since their state is settled by
  // ButtonGroupClick when a button of the group is pressed.
  for (TQLButton* button : TabPageButtons(*this, NameOf(tab), NameOf(tab->ActivePage())))
    if (button->FGroup == 0) button->SetDown(false);
}

void TFQLV1Main::TabPageButtonsDown(QObject* sender) {
  auto* tab = dynamic_cast<TQLTab*>(sender);
  if (!tab) return;
  for (TQLButton* button : TabPageButtons(*this, NameOf(tab), NameOf(tab->ActivePage()))) {
    // The group is told first and the button set down afterwards, so it ends down whatever the
    // group handling did to it.
    if (button->FGroup > 0) ButtonGroupClick(button);
    button->SetDown(true);
  }
}

void TFQLV1Main::ButtonGroupClick(QObject* sender) { FControls.GroupButtonClick(sender); }

void TFQLV1Main::FuncTreeSelect(QObject* sender) {
  const std::string target = FActions.GetActionParameter(sender, "func_treeselect", "TARGET", "");
  QObject* pane = nullptr;
  // A TARGET that finds nothing does not fall back to the first search pane; the fallback is for a
  // missing TARGET.
  if (!target.empty())
    pane = FindComponentByRef("NAME:" + target);
  else if (const std::vector<QWidget*> panes = SearchPanes(); !panes.empty())
    pane = panes.front();
  if (auto* results = dynamic_cast<ISearchResultsPane*>(pane))
    results->TreeSelect(ParseInt(FActions.GetActionParameter(sender, "func_treeselect", "", "")));
}

namespace {

// The order of the values is fixed: AnswerDialog uses them as indexes into its table of command
// words.
enum class TAnswer { Ok, Cancel, No };

}  // namespace

// The answer goes to the first of three that applies: a visible word picker, a visible note window
// when the answer is Ok, then the window the sender lies in. The picker treats No like Cancel.
// Cancel and No pass the note window by and close the sender's window.
static void AnswerDialog(TFQLV1Main& main, QObject* sender, TAnswer answer) {
  if (QWidget* picker = main.FWordPicker; picker && picker->isVisible()) {
    if (auto* words = dynamic_cast<ILayoutWordPicker*>(picker)) {
      if (answer == TAnswer::Ok)
        words->Accept();
      else
        words->Cancel();
    }
    return;
  }
  // The note window ends through its buttons' results; the note commands keep the note. A
  // note without an owner yet asks for one first when notes belong to readers.
  if (main.FNoteWindow && main.FNoteWindow->isVisible() && answer == TAnswer::Ok) {
    auto* window = dynamic_cast<TFNoteWindow*>(main.FNoteWindow.data());
    if (window && main.Tools() && main.Tools()->FOptions.Values(Opt::USERNOTES) == "1") {
      const std::string text = window->GetNoteText();
      if (!text.empty() && text.find('\xFE') == std::string::npos) window->AcceptNote();
    }
    // Ok ends here whether or not the note was accepted, so the sender's window stays open while
    // the note window is visible.
    return;
  }
  QWidget* form = FindOwnerForm(sender);
  if (!form) return;
  // Closing the main window leaves the program: a document's command asks first, as
  // func_exit does.
  static constexpr const char* kWords[] = {"func_ok", "func_cancel", "func_no"};
  const char* word = kWords[static_cast<int>(answer)];
  // Commands from the layout close the main window without a question, and other windows close
  // without one whatever the source.
  if (form == &main && main.FActions.CurrentSource() != TActionSource::Layout &&
      !main.ConfirmDocumentAction(word, word))
    return;
  form->close();
}

void TFQLV1Main::FuncOk(QObject* sender) { AnswerDialog(*this, sender, TAnswer::Ok); }
void TFQLV1Main::FuncCancel(QObject* sender) { AnswerDialog(*this, sender, TAnswer::Cancel); }
void TFQLV1Main::FuncNo(QObject* sender) { AnswerDialog(*this, sender, TAnswer::No); }

void TFQLV1Main::FuncSaveOption(QObject* sender) {
  TTools* tools = context_.Tools;
  const std::string text = BeforeBar(FActions.GetActionParameterText(sender, "func_saveoption"));
  // The separators change roles here: "^" divides the pairs and "+" stands between value and
  // option. "NAME:edit+OPTION:X" evaluates "NAME:edit" and stores the result under "X", the key
  // without the seven characters of "OPTION:". Items of another shape are passed over.
  for (const std::string& item : Split(text, '^')) {
    const size_t plus = item.find('+');
    if (plus == std::string::npos) continue;
    const std::string key = item.substr(plus + 1);
    if (key.rfind("OPTION:", 0) != 0 || !tools) continue;
    // Programs to start come from the settings store only.
    if (IsProgramOption(key.substr(7))) {
      LogWarning("Option not written by a form:" + key.substr(7));
      continue;
    }
    tools->FOptions.SetValue(key.substr(7), BuildSearchQuery(item.substr(0, plus)));
  }
  // The popup window the form lies in closes; any other window (the main window, the print
  // or note window) stays.
  for (QObject* object = sender; object; object = object->parent()) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow()) continue;
    if (FPopupWindows.Holds(widget)) widget->close();
    break;
  }
  ApplyHintOption(*this);
  // Every option's READ action runs again with the new values.
  for (int i = 0; i < FOptionActions.Count(); ++i) {
    const std::string name = FOptionActions.Names(i);
    const std::string action = FOptionActions.ValueFromIndex(i);
    if (action.empty()) continue;
    // The handler expects a sender, and this object stands in for one under the option's name. It
    // lives for one pass of the loop, so a handler must not keep the pointer.
    QObject temporary(this);
    temporary.setObjectName(plat::ToQString(name));
    try {
      // A name and action that bind to no handler are skipped, and an action that throws is logged
      // without stopping the ones after it.
      if (TActionHandler handler = FActions.BindLayoutAction(name, action)) handler(&temporary);
    } catch (const std::exception& e) {
      LogError(std::string("Exception in <option>:") + e.what());
    } catch (...) {
      LogError("Exception in <option>:unknown exception");
    }
  }
  const std::string call = FActions.GetActionParameter(sender, "func_saveoption", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Looks up just those links that consist of an anchor once the folder is removed; others count as
// present. "dir/#a?x" becomes "#a?x", then the id "a", and is searched as "qlid:a". "dir/page#a"
// becomes "page#a" and returns true without a search.
bool TFQLV1Main::CheckLinkTarget(QObject*, const std::string& given) {
  try {
    std::string link = given;
    // A link with an anchor counts by its name and anchor, without its folder.
    if (link.find('#', 1) != std::string::npos) {
      // The search for the slash runs backwards from the anchor, so a slash after the "#" does not
      // cut the link.
      const size_t slash = link.find_last_of("/\\", link.find('#', 1));
      if (slash != std::string::npos) link.erase(0, slash + 1);
    }
    if (link.empty() || link[0] != '#') return true;
    std::string id = link.substr(1);
    if (const size_t question = id.find('?'); question != std::string::npos) id.resize(question);
    // Without books no anchor can be found, so the target counts as missing.
    if (!Books()) return false;
    std::unique_ptr<TStringList> hits = QueryHitList("qlid:" + id);
    return hits && hits->Count() > 0;
  } catch (...) {
    // When the lookup itself fails the target counts as present, so an error in the search does
    // not make a link look dead.
    return true;
  }
}
