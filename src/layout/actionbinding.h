#pragma once
// Running layout commands: binding a control's command text to the main window's handler,
// the parameters a handler reads (GetActionParameter) with their component references,
// guarded runs for follow-up commands (CALL), and the commands documents send.
//
// Commands of the layout are trusted: the layout comes with the publication. Commands
// from documents pass a policy first: view and navigation commands run; commands with a
// lasting effect run only from a click of the reader; commands that leave the program,
// start programs, switch the layout or delete or overwrite the reader's data run only
// after the reader confirmed them. Follow-ups (CALL) inherit the source of their command.

#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/stringlist.h"
#include "layout/actiontable.h"

class TTools;

// The handler of an action word: called with the control whose event fired, or the browser.
using TActionHandler = std::function<void(QObject* sender)>;

// Where a command came from.
enum class TActionSource {
  Layout,           // a control's event, an option action, the settings
  DocumentClick,    // a function of a shown document that the reader clicked
  DocumentCommand,  // a command a shown document runs by itself
};

enum class TDocumentActionRule {
  Free,     // view and navigation
  Click,    // only from the reader's click
  Confirm,  // only after the reader confirmed it
};
TDocumentActionRule DocumentActionRule(std::string_view word);

// A control of a higher layer whose value a component reference reads: the search box and
// the key list implement it. Nothing (nullopt) when nothing is selected: the reference text
// then stays.
class IReferenceValue {
 public:
  virtual ~IReferenceValue() = default;
  virtual std::optional<std::string> ReferenceValue() const = 0;
};

// What the actions need of the main window.
class IActionHost {
 public:
  virtual ~IActionHost() = default;
  // "NAME:<name>" or ":<layout ID>" (text after "__func" ignored); null when none.
  virtual QObject* FindComponentByRef(const std::string& reference) = 0;
  // Asks the reader whether a document may run the command; false refuses it.
  virtual bool ConfirmDocumentAction(const std::string& word, const std::string& text) = 0;
  // Before any handler runs: a command may reach every control of the layout.
  virtual void BeforeAction() {}
};

// The value a reference reads from the component, or nullopt when the component has none
// (the reference text then stays). Windows-1252. Kinds are tried in this order: combo box
// (its VALUES entry at the selected index), search box and key list (IReferenceValue), date
// field (its completed date, yyyymmdd, which the field then shows), search edit, memo,
// edit, label, radio group (the selected item's caption).
std::optional<std::string> ComponentReferenceValue(QObject* component);

// The component's name as the parameter keys use it (Windows-1252).
std::string ComponentName(const QObject* component);

class TLayoutActions {
 public:
  // host may be null (no references, documents' confirmations refused); tools gives the
  // option BROWSERCLEARJOB.
  explicit TLayoutActions(IActionHost* host = nullptr, TTools* tools = nullptr);

  // The main window's handler of a word of LayoutActionWords; false for another word.
  bool SetHandler(std::string_view word, TActionHandler handler);

  // Sorted, ignoring case; "<component>__<word>=<parameters>" and "<component>__<n>=<item>".
  const TStringList& FActionParams() const;
  // True while RunAction runs a command.
  bool FActionRunning() const { return running_; }

  // The handler to assign to the control's event (empty when the text names no word), and
  // the parameters stored under the component's name as it is now.
  TActionHandler BindLayoutAction(const std::string& componentName, std::string_view text);
  // PARAMS: "~"-separated items, one line each, numbered from 0.
  void StoreItemParameters(const std::string& componentName, std::string_view params);
  // The layout is torn down: every stored line goes.
  void ClearActionParams() {
    lines_.clear();
    viewStale_ = true;
  }

  // key: the sender's name, "__" and the handler's word. An empty name gives the first item
  // as written; a named item's value that holds ":" is read as a component reference
  // (never for CALL). The default only when no line has the key.
  std::string GetActionParameter(const std::string& key, const std::string& name, const std::string& def) const;
  // GetActionParameter(ComponentName(sender) + "__" + word, ...).
  std::string GetActionParameter(const QObject* sender, std::string_view word, const std::string& name,
                                 const std::string& def) const;

  // The whole parameter text stored for the sender's name, "__" and the word, as written;
  // empty when there is none.
  std::string GetActionParameterText(const QObject* sender, std::string_view word) const;

  // Runs at once; both flags become true when a handler ran. Exceptions of the handler pass.
  void ExecuteAction(QObject* sender, const std::string& text, const TStringList* dataLines, bool& flag1, bool& flag2,
                     TActionSource source = TActionSource::Layout);
  // The same with the browser as sender.
  void ExecuteBrowserAction(QObject* browser, const std::string& text, const TStringList* dataLines, bool& flag1,
                            bool& flag2, TActionSource source = TActionSource::DocumentCommand);
  // Nothing while a command runs through here; handlers run their CALL follow-ups this way.
  void RunAction(QObject* sender, const std::string& text);
  // The same for a command text that came from the given source (a link in a page).
  void RunAction(QObject* sender, const std::string& text, TActionSource source);
  // The source of the command running now; Layout when none runs.
  TActionSource CurrentSource() const { return currentSource_; }
  // The browser was cleared: the option BROWSERCLEARJOB, when set, runs as a command.
  void RunBrowserClearJob(QObject* browser);

 private:
  struct TRunLine {
    std::string key;
    std::string params;
  };
  // The stored lines in the order of the list (ignoring case); a layout binds one line per
  // event, so they are kept in a tree rather than a sorted array.
  struct TFoldedLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using TLines = std::multiset<std::string, TFoldedLess>;
  bool Allowed(const TResolvedAction& action, const std::string& text, TActionSource source) const;
  std::optional<std::string> ParameterText(const std::string& key) const;
  TLines::iterator FindExactLine(const std::string& line);
  // Adds the line unless it is there already; false when it was.
  bool AddLine(const std::string& line);

  IActionHost* host_;
  TTools* tools_;
  std::array<TActionHandler, LayoutActionCount> handlers_;
  TLines lines_;
  mutable TStringList view_;
  mutable bool viewStale_ = true;
  bool running_ = false;
  TActionSource currentSource_ = TActionSource::Layout;
  std::vector<TRunLine> runs_;
};
