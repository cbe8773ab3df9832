// Running layout commands.
#include "layout/actionbinding.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "platform/text.h"
#include "ui/combobox.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

using plat::AnsiSameText;
using plat::Trim;

namespace {

// Qt text goes through UTF-8 to Windows-1252, the form in which component names and values are
// handled here.
std::string ToCp1252(const QString& text) { return plat::Utf8ToCp1252(text.toStdString()); }

// A memo's lines joined as the reader's controls join them: CR LF, the CR then a blank and
// the LF gone; Qt ends its lines with LF alone.
std::string MemoText(const QString& plain) {
  std::string text = ToCp1252(plain);
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// A line without "=" is its own name as a whole.
std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

struct TItem {
  std::string name;
  std::string value;
};

// "|"-separated items, "name=value" or "name:value"; "|CALL:" takes the rest of the text.
std::vector<TItem> SplitItems(const std::string& params) {
  std::vector<TItem> items;
  std::string head = params;
  std::optional<std::string> call;
  // Cut off before the split, because the command may contain bars itself:
  // "A|X=1|CALL:func_x(p|q)" gives the items A and X, then CALL with "func_x(p|q)".
  if (const size_t at = params.find("|CALL:"); at != std::string::npos) {
    head = params.substr(0, at);
    call = params.substr(at + 6);
  }
  size_t start = 0;
  while (true) {
    const size_t bar = head.find('|', start);
    std::string item = head.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // The "=" wins over a ":" wherever it stands, so a value can hold a reference: "REF=a:b"
    // splits into "REF" and "a:b".
    size_t separator = item.find('=');
    if (separator == std::string::npos) separator = item.find(':');
    if (separator == std::string::npos) {
      // Without a separator the item is a name with an empty value; empty parameters give one such
      // item with an empty name.
      items.push_back({item, {}});
    } else {
      items.push_back({item.substr(0, separator), item.substr(separator + 1)});
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // The CALL value is a whole command text: an "=" in its parameters does not split it.
  if (call) items.push_back({"CALL", *call});
  return items;
}

}  // namespace

// A word in neither list is Free and runs from a document even without a click, so a new command
// that needs a click or a confirmation has to be entered here. The comparison is exact in case.
TDocumentActionRule DocumentActionRule(std::string_view word) {
  static constexpr std::string_view kConfirm[] = {
      "func_exit",       "func_onlineupdate", "func_loadlayout",  "func_setlayouts",
      "func_saveoption", "func_clearmarks",   "func_clearbasket", "func_deleteprior",
      "func_loadprior",  "func_saveprior",    "func_word",        "func_savenstart",
      "func_email",      "func_notemail",     "func_deletemark",  "func_deletebasket"};
  static constexpr std::string_view kClick[] = {
      "func_bookmark",    "func_printmark",    "func_notiz",       "func_usernote",    "func_copy",   "func_print",
      "func_printsearch", "func_printpreview", "func_printdialog", "func_printselect", "func_export", "func_speak",
      "func_addbasket",   "func_settext",      "func_inserttext",  "func_savesearch",  "func_ok",     "func_cancel",
      "func_no",          "func_click",        "func_language",    "func_caller",      "func_link"};
  if (std::find(std::begin(kConfirm), std::end(kConfirm), word) != std::end(kConfirm))
    return TDocumentActionRule::Confirm;
  if (std::find(std::begin(kClick), std::end(kClick), word) != std::end(kClick)) return TDocumentActionRule::Click;
  return TDocumentActionRule::Free;
}

// The order of the casts matters: special controls come before the general Qt classes they may
// derive from. No value means there is nothing to read, and GetActionParameter then keeps the
// reference text.
std::optional<std::string> ComponentReferenceValue(QObject* component) {
  if (!component) return std::nullopt;
  if (const auto* combo = dynamic_cast<const TQLComboBox*>(component)) {
    const int index = combo->currentIndex();
    if (index < 0) return std::nullopt;
    // A selected entry without a stored value gives an empty text, which differs from no selection
    // at all.
    return index < combo->FValues.Count() ? combo->FValues[index] : std::string();
  }
  if (const auto* own = dynamic_cast<const IReferenceValue*>(component)) return own->ReferenceValue();
  // Before the edits: a date field is one, and its value is the date it completes.
  if (auto* date = dynamic_cast<TSDate*>(component)) return date->GetDate();
  if (const auto* memo = qobject_cast<const QPlainTextEdit*>(component)) return MemoText(memo->toPlainText());
  if (const auto* memo = qobject_cast<const QTextEdit*>(component)) return MemoText(memo->toPlainText());
  if (const auto* edit = qobject_cast<const QLineEdit*>(component)) return ToCp1252(edit->text());
  if (const auto* label = qobject_cast<const QLabel*>(component)) return ToCp1252(label->text());
  if (const auto* group = dynamic_cast<const TQLRadioGroup*>(component)) {
    const int index = group->ItemIndex();
    if (index < 0 || index >= group->Count()) return std::nullopt;
    return group->Item(index);
  }
  return std::nullopt;
}

std::string ComponentName(const QObject* component) {
  return component ? ToCp1252(component->objectName()) : std::string();
}

TLayoutActions::TLayoutActions(IActionHost* host, TTools* tools) : host_(host), tools_(tools) {}

// Ignores case, so lines that differ only in case are equivalent and lie side by side. The range
// lookups in this class rely on that.
bool TLayoutActions::TFoldedLess::operator()(const std::string& a, const std::string& b) const {
  return plat::AnsiCompareText(a, b) < 0;
}

// The list is rebuilt only when asked for after a change. Code that alters lines_ has to set
// viewStale_, or callers keep getting the old lines.
const TStringList& TLayoutActions::FActionParams() const {
  if (viewStale_) {
    view_.Clear();
    for (const std::string& line : lines_) view_.Add(line);
    viewStale_ = false;
  }
  return view_;
}

// The range holds the lines equal ignoring case, such as "Btn__x=A" and "btn__x=a", so the exact
// one still has to be picked out.
TLayoutActions::TLines::iterator TLayoutActions::FindExactLine(const std::string& line) {
  auto [from, to] = lines_.equal_range(line);
  for (; from != to; ++from)
    if (*from == line) return from;
  return lines_.end();
}

// False means the very same line was there already. ExecuteAction uses this to take away only what
// it added itself.
bool TLayoutActions::AddLine(const std::string& line) {
  if (FindExactLine(line) != lines_.end()) return false;
  // Before the lines equal to it ignoring case, as a sorted list adds.
  lines_.insert(lines_.lower_bound(line), line);
  viewStale_ = true;
  return true;
}

// The slot is the position in LayoutActionWords. An unknown word gives false and changes nothing;
// a second handler for a word replaces the first.
bool TLayoutActions::SetHandler(std::string_view word, TActionHandler handler) {
  for (int i = 0; i < LayoutActionCount; ++i) {
    if (LayoutActionWords[i] == word) {
      handlers_[i] = std::move(handler);
      return true;
    }
  }
  return false;
}

// The returned function holds this object by pointer, so the object must outlive the controls it
// is connected to. An unknown command gives an empty function, though its parameters are stored
// all the same.
TActionHandler TLayoutActions::BindLayoutAction(const std::string& componentName, std::string_view text) {
  const TResolvedAction action = ResolveLayoutAction(text);
  // For the component "Btn" and "func_print" with "A=1" the line reads "Btn__func_print=A=1". The
  // name ends at the first "=".
  if (const std::string params = ActionParameterText(text); !params.empty())
    AddLine(componentName + "__" + action.Word + "=" + params);
  if (action.Index < 0) return {};
  // The slot is read when the event fires, so handlers installed after the build count.
  return [this, index = action.Index](QObject* sender) {
    if (handlers_[index]) {
      if (host_) host_->BeforeAction();
      handlers_[index](sender);
    } else
      // A command of the layout that this build does not carry yet says so instead of
      // doing nothing in silence.
      LogWarning("No handler for the action:" + std::string(LayoutActionWords[index]) + " Sender:" +
                 ComponentName(sender));
  };
}

// Numbers the "~"-separated parts from 0: "a~~b" for "List" stores "List__0=a", "List__1=" and
// "List__2=b". An empty part in the middle keeps its number; a final "~" adds none.
void TLayoutActions::StoreItemParameters(const std::string& componentName, std::string_view params) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < params.size()) {
    const size_t tilde = params.find('~', start);
    if (tilde == std::string_view::npos) {
      items.emplace_back(params.substr(start));
      break;
    }
    items.emplace_back(params.substr(start, tilde - start));
    start = tilde + 1;
  }
  for (size_t n = 0; n < items.size(); ++n) AddLine(componentName + "__" + std::to_string(n) + "=" + items[n]);
}

std::optional<std::string> TLayoutActions::ParameterText(const std::string& key) const {
  // Names end at the first "=", so no line can have such a key.
  if (key.find('=') != std::string::npos) return std::nullopt;
  // The lines of this name, ignoring case, lie together from the first one on.
  const std::string head = key + "=";
  bool exists = false;
  std::optional<std::string> first;
  for (auto it = lines_.lower_bound(head); it != lines_.end() && it->size() >= head.size() &&
                                           AnsiSameText(std::string_view(*it).substr(0, head.size()), head);
       ++it) {
    // The first line in any case gives the text, but one line must carry the name in exactly this
    // case. With "Btn__x=1" and "btn__x=2" stored, the key "btn__x" gives "1" and "BTN__x" gives
    // nothing.
    if (!first) first = it->substr(head.size());
    if (NameOf(*it) == key) exists = true;
  }
  if (!exists) return std::nullopt;
  // A running command's own parameters come before a bound line of the same key.
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    // The innermost run is looked at first, so a command started by another one under the same key
    // sees its own parameters.
    if (AnsiSameText(run->key, key)) return run->params;
  }
  return first;
}

// The default serves only when the key is missing. If the key exists but has no item of this name,
// the result is empty. An empty name asks for the first item as a whole.
std::string TLayoutActions::GetActionParameter(const std::string& key, const std::string& name,
                                               const std::string& def) const {
  const std::optional<std::string> params = ParameterText(key);
  if (!params) return def;
  if (name.empty()) {
    std::string first = *params;
    if (const size_t bar = first.find('|'); bar != std::string::npos) {
      // The closing parenthesis is taken off only when a bar follows: "5)|X=1" gives "5", while
      // "5)" alone stays as it is.
      first.resize(bar);
      if (!first.empty() && first.back() == ')') first.pop_back();
    }
    return Trim(first);
  }
  std::string result;
  for (const TItem& item : SplitItems(*params)) {
    // The first item of the name wins; later duplicates are ignored.
    if (AnsiSameText(item.name, name)) {
      result = item.value;
      break;
    }
  }
  // A reference is data: its value is never read as a command or expanded again.
  if (name != "CALL" && result.find(':') != std::string::npos && host_) {
    // The text stays as it stands when the host finds no component for it, or when the component
    // has no value.
    if (QObject* component = host_->FindComponentByRef(result)) {
      if (std::optional<std::string> value = ComponentReferenceValue(component)) result = *value;
    }
  }
  return result;
}

std::string TLayoutActions::GetActionParameter(const QObject* sender, std::string_view word, const std::string& name,
                                               const std::string& def) const {
  return GetActionParameter(ComponentName(sender) + "__" + std::string(word), name, def);
}

// Gives the text unsplit and with references left as written. A missing key and empty parameters
// both give an empty text.
std::string TLayoutActions::GetActionParameterText(const QObject* sender, std::string_view word) const {
  return ParameterText(ComponentName(sender) + "__" + std::string(word)).value_or(std::string());
}

// Commands of the layout always pass. An unknown command passes too, since without an index there
// is no handler for it to reach.
bool TLayoutActions::Allowed(const TResolvedAction& action, const std::string& text, TActionSource source) const {
  if (source == TActionSource::Layout || action.Index < 0) return true;
  switch (DocumentActionRule(action.Word)) {
    case TDocumentActionRule::Free: return true;
    case TDocumentActionRule::Click:
      if (source == TActionSource::DocumentClick) return true;
      break;
    case TDocumentActionRule::Confirm:
      // Needs both the click and the consent of the host; without a host the answer is no.
      if (source == TActionSource::DocumentClick && host_ && host_->ConfirmDocumentAction(action.Word, text))
        return true;
      break;
  }
  LogWarning("Command of a document refused:" + text);
  return false;
}

void TLayoutActions::ExecuteAction(QObject* sender, const std::string& text, const TStringList* /*dataLines*/,
                                   bool& flag1, bool& flag2, TActionSource source) {
  const TResolvedAction action = ResolveLayoutAction(text);
  // A follow-up runs with the rights of the command that started it.
  const TActionSource effective = currentSource_ != TActionSource::Layout ? currentSource_ : source;
  // Decided before anything is stored, so a refused command leaves no parameters behind.
  if (!Allowed(action, text, effective)) return;

  const std::string params = ActionParameterText(text);
  std::string added;
  if (!params.empty()) {
    const std::string key = ComponentName(sender) + "__" + action.Word;
    const std::string line = key + "=" + params;
    // Remembered only when the line is new. A line the layout has bound itself must survive the
    // run.
    if (AddLine(line)) added = line;
    // Needed even when the line existed already, because ParameterText would otherwise answer with
    // the first bound line of this key.
    runs_.push_back({key, params});
  }
  // The run's line and state go even when the handler throws, so that no stale parameter
  // answers a later command.
  struct TRestore {
    TLayoutActions& self;
    std::string added;
    bool pushed;
    TActionSource source;
    ~TRestore() {
      // Runs nest strictly, so the last entry is the one this call pushed.
      if (pushed) self.runs_.pop_back();
      if (!added.empty()) {
        // Looked up afresh rather than through a kept iterator, as the handler may have changed
        // the lines meanwhile.
        if (const auto line = self.FindExactLine(added); line != self.lines_.end()) {
          self.lines_.erase(line);
          self.viewStale_ = true;
        }
      }
      self.currentSource_ = source;
    }
  } restore{*this, added, !params.empty(), currentSource_};
  // Set only now, after restore has saved the old value, so that follow-ups started by the handler
  // inherit this source.
  currentSource_ = effective;

  if (action.Index >= 0 && handlers_[action.Index]) {
    if (host_) host_->BeforeAction();
    handlers_[action.Index](sender);
    // The flags change only when a handler has run; otherwise the caller's values stand.
    flag1 = true;
    flag2 = true;
  }
}

void TLayoutActions::ExecuteBrowserAction(QObject* browser, const std::string& text, const TStringList* dataLines,
                                          bool& flag1, bool& flag2, TActionSource source) {
  ExecuteAction(browser, text, dataLines, flag1, flag2, source);
}

// Inside a running command this passes on the source of that command.
void TLayoutActions::RunAction(QObject* sender, const std::string& text) { RunAction(sender, text, currentSource_); }

void TLayoutActions::RunAction(QObject* sender, const std::string& text, TActionSource source) {
  // A call made while another RunAction is still at work is dropped without a message.
  // ExecuteAction does not look at this flag, so commands can still nest through it.
  if (running_) return;
  running_ = true;
  struct TClear {
    bool& flag;
    ~TClear() { flag = false; }
  } clear{running_};
  bool flag1 = false, flag2 = false;
  ExecuteAction(sender, text, nullptr, flag1, flag2, source);
}

void TLayoutActions::RunBrowserClearJob(QObject* browser) {
  if (!tools_) return;
  // An empty option means no job, and nothing is run.
  if (const std::string job = tools_->FOptions.Values(Opt::BROWSERCLEARJOB); !job.empty()) RunAction(browser, job);
}
