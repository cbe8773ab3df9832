// Layout commands: the resolver's order, parameter texts and items, component references,
// runs with their temporary parameter lines, guarded follow-ups (CALL), and the policy for
// commands that documents send.
#include "layout/actionbinding.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/settings.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;

namespace {

// The resolver takes the first word in the table that the text begins with. A word placed behind
// one of its own beginnings could never be reached: with "func_print" first, "func_printpreview"
// would always resolve to "func_print".
TEST(ActionTable, EveryWordStandsBeforeTheShorterWordsItBeginsWith) {
  ASSERT_EQ(LayoutActionWords.size(), 88u);
  for (size_t i = 0; i < LayoutActionWords.size(); ++i) {
    EXPECT_TRUE(LayoutActionWords[i].starts_with("func_")) << LayoutActionWords[i];
    // Only the later words are compared with each one, because the opposite order, the long word
    // first, is the one that works.
    for (size_t j = i + 1; j < LayoutActionWords.size(); ++j) {
      EXPECT_NE(LayoutActionWords[i], LayoutActionWords[j]);
      EXPECT_FALSE(LayoutActionWords[j].starts_with(LayoutActionWords[i]))
          << LayoutActionWords[j] << " would never resolve behind " << LayoutActionWords[i];
    }
  }
  // A resolved action also carries its index in this table, so these samples pin positions at both
  // ends and in between. A word inserted or moved would shift them.
  EXPECT_EQ(LayoutActionWords[0], "func_exit");
  EXPECT_EQ(LayoutActionWords[25], "func_setPictureZoom");
  EXPECT_EQ(LayoutActionWords[51], "func_print");
  EXPECT_EQ(LayoutActionWords[87], "func_usernote");
}

// The comparison is exact in case and starts at the first character, with no blank skipped. The
// word need not end where the match ends, so "func_printer" resolves to "func_print" and
// "func_notes(x)" to "func_no".
TEST(ResolveLayoutAction, TakesTheFirstWordTheTextBeginsWith) {
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"func_printpreview(x)", "func_printpreview"},
      {"func_printer", "func_print"},
      {"func_print(TARGET:screen)", "func_print"},
      {"func_Print", ""},
      {" func_print", ""},
      {"func_notes(x)", "func_no"},
      {"func_notiz", "func_notiz"},
      {"func_notesearch(a)", "func_notesearch"},
      {"func_no", "func_no"},
      {"func_searchhits(a)", "func_searchhits"},
      {"func_search", "func_search"},
      {"func_showbasket", "func_showbasket"},
      {"func_show(x)", "func_show"},
      {"func_clearbasket", "func_clearbasket"},
      {"func_clear(x)", "func_clear"},
      {"func_setPictureZoom(2)", "func_setPictureZoom"},
      {"func_setpicturezoom(2)", ""},
      {"func_", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const TResolvedAction action = ResolveLayoutAction(c.text);
    EXPECT_EQ(action.Word, c.word) << c.text;
    // The index is negative exactly when no word was found, so callers can test either the index
    // or the word.
    EXPECT_EQ(action.Index < 0, std::string(c.word).empty()) << c.text;
  }
}

// Taking the last closing parenthesis keeps a nested command whole, as in
// "x|CALL:func_print(TARGET:y)". In "func_show)(late" the only closing one stands before the
// opening one, so the text counts as unclosed and runs to its end.
TEST(ActionParameterText, RunsFromTheFirstOpeningToTheLastClosingParenthesis) {
  const struct {
    const char* text;
    const char* params;
  } cases[] = {
      {"func_show", ""},
      {"func_show()", ""},
      {"func_show(a|TARGET:b)", "a|TARGET:b"},
      {"func_show(x|CALL:func_print(TARGET:y))", "x|CALL:func_print(TARGET:y)"},
      {"func_show(a) trailing", "a"},
      {"func_show(open", "open"},
      {"func_show)(late", "late"},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionParameterText(c.text), c.params) << c.text;
}

// Stricter than the resolver: letters, digits and the underscore right behind the word rule out a
// match. The search goes on after a failed place, so "func_no" is found behind "func_notiz" in the
// same text.
TEST(ContainsActionWord, FindsOnlyWholeWords) {
  const struct {
    const char* text;
    const char* word;
    bool found;
  } cases[] = {
      {"func_no", "func_no", true},          {"func_no(x)", "func_no", true},
      {"func_notiz", "func_no", false},      {"func_notemail(a)", "func_no", false},
      {"func_notesearch", "func_no", false}, {"func_subcall(func_notiz~func_no)", "func_no", true},
      {"func_ok_later", "func_ok", false},   {"func_ok1", "func_ok", false},
      {"func_cancel", "func_ok", false},     {"", "func_ok", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsActionWord(c.text, c.word), c.found) << c.text;
}

// The main window's side: components found by reference, confirmations answered, and
// handlers that record what they saw.
class FakeHost : public IActionHost {
 public:
  // Parent of the widgets the tests make. It deletes them with itself, and it is also where
  // references are searched.
  QWidget root;
  bool confirm = false;
  std::vector<std::string> asked;

  QObject* FindComponentByRef(const std::string& reference) override {
    // A reference may carry the command behind the component, as the parameter keys do. Only the
    // part before "__func" names the component; without that mark the whole text is kept.
    std::string ref = reference.substr(0, reference.find("__func"));
    // A name is compared without regard to case and searched at every depth, so "NAME:edit1" finds
    // Edit1.
    if (ref.starts_with("NAME:")) {
      const std::string name = AnsiLowerCase(ref.substr(5));
      for (QObject* child : root.findChildren<QObject*>())
        if (AnsiLowerCase(ComponentName(child)) == name) return child;
      return nullptr;
    }
    const size_t colon = ref.find(':');
    bool ok = false;
    // The number behind the first colon is the tag: ":7" gives 7. Without a colon the position
    // wraps round to 0 and the whole text is converted, which is why the next line asks for the
    // colon as well.
    const int tag = QString::fromStdString(ref.substr(colon + 1)).toInt(&ok);
    if (colon == std::string::npos || !ok) return nullptr;
    // Unlike the search by name, this one looks at the direct children of the root only.
    for (QObject* child : root.children())
      if (child->property("tag").toInt() == tag) return child;
    return nullptr;
  }
  bool ConfirmDocumentAction(const std::string& word, const std::string&) override {
    asked.push_back(word);
    return confirm;
  }
};

// A control that supplies its own reference value, with a selection the tests can set freely.
class Combo : public QWidget, public IReferenceValue {
 public:
  using QWidget::QWidget;
  int selected = -1;
  std::vector<std::string> values;
  std::optional<std::string> ReferenceValue() const override {
    // No value is not the same as an empty one. With nothing selected the parameter keeps the
    // reference text "NAME:Combo1"; a selection outside the list gives an empty string, which does
    // replace it.
    if (selected < 0) return std::nullopt;
    return static_cast<size_t>(selected) < values.size() ? values[selected] : std::string();
  }
};

class LayoutActionsTest : public ::testing::Test {
 protected:
  // Builds one widget for each kind of reference the parameter tests resolve. The host and the
  // tools are declared before the actions, so they exist when the actions are constructed and
  // outlive them.
  LayoutActionsTest() : actions(&host, &tools) {
    button = Make<QWidget>("Button1");
    browser = Make<QWidget>("screen");
    auto* edit = Make<QLineEdit>("Edit1");
    // Qt takes the text as UTF-8, and the parameter tests expect the sharp s back as the single
    // byte DF. The literal is split because the "e" would otherwise be read as part of the hex
    // escape.
    edit->setText(
        QString::fromUtf8("Stra\xC3\x9F"
                          "e"));
    edit->setProperty("tag", 7);
    auto* memo = Make<QPlainTextEdit>("Memo1");
    memo->setPlainText("eins\nzwei");
    Make<QLabel>("Label1")->setText("Titel");
    combo = Make<Combo>("Combo1");
    combo->values = {"v0", "v1"};
  }
  template <typename T>
  T* Make(const char* name) {
    T* widget = new T(&host.root);
    widget->setObjectName(name);
    return widget;
  }
  // A handler that records the word, sender and the parameters it reads.
  void Record(std::string_view word, std::vector<std::string> names) {
    // The word is copied into the handler, as the view passed in need not live as long as the
    // handler does.
    actions.SetHandler(word, [this, word = std::string(word), names](QObject* sender) {
      std::string line = word + " " + ComponentName(sender);
      // The default "def" makes a missing line visible in the record, while an empty value means
      // that the line is there without the item.
      for (const auto& name : names) line += " " + name + "=" + actions.GetActionParameter(sender, word, name, "def");
      calls.push_back(line);
    });
  }

  FakeHost host;
  TTools tools;
  TLayoutActions actions;
  QWidget* button;
  QWidget* browser;
  Combo* combo;
  std::vector<std::string> calls;
};

// The key is the component name, two underscores and the resolved word. An unknown word leaves its
// part empty, so "func_Print(x)" is stored under "Button2__" although nothing is bound, and a
// command without parentheses stores no line at all.
TEST_F(LayoutActionsTest, BindingStoresTheParametersUnderTheComponentsName) {
  Record("func_print", {"TARGET"});
  TActionHandler print = actions.BindLayoutAction("Button1", "func_print(TARGET:screen)");
  actions.BindLayoutAction("Button1", "func_print(TARGET:screen)");    // once only
  EXPECT_FALSE(actions.BindLayoutAction("Button2", "func_Print(x)"));  // stored, nothing bound
  EXPECT_TRUE(actions.BindLayoutAction("Button3", "func_about"));      // nothing stored
  // Items are split at "~" and numbered from 0. The empty item in the middle keeps its number, so
  // the command behind it stays number 2, and the closing "~" adds no further item.
  actions.StoreItemParameters("Combo1", "func_show(a)~~func_show(b)~");
  EXPECT_EQ(actions.FActionParams().Text(),
            "Button1__func_print=TARGET:screen\r\nButton2__=x\r\n"
            "Combo1__0=func_show(a)\r\nCombo1__1=\r\nCombo1__2=func_show(b)\r\n");
  ASSERT_TRUE(print);
  // The bound handler gets only the sender. It finds its parameters again through the sender's
  // name and its own word.
  print(button);
  EXPECT_EQ(calls, std::vector<std::string>{"func_print Button1 TARGET=screen"});
  actions.ClearActionParams();
  EXPECT_EQ(actions.FActionParams().Count(), 0);
}

TEST_F(LayoutActionsTest, ParametersByNameFirstItemAndReference) {
  const struct {
    const char* params;
    // An empty name asks for the first item; other names are matched without regard to case.
    const char* name;
    const char* value;
  } cases[] = {
      {"a|TARGET:screen", "", "a"},
      {"a|TARGET:screen", "TARGET", "screen"},
      {"a|TARGET:screen", "target", "screen"},
      {"a|TARGET=screen", "TARGET", "screen"},
      {"a|TARGET:screen", "ZOOM", ""},  // a line without the item: empty, not the default
      {"  a  |b", "", "a"},
      {"a)|b", "", "a"},  // a ")" before the cut goes with it
      {"a)", "", "a)"},
      {"x|CALL:func_show(a|TARGET:b)", "CALL", "func_show(a|TARGET:b)"},
      {"x|CALL:func_show(a|TARGET:b)", "", "x"},
      {"x|CALL:func_show(a|TARGET=b)", "CALL", "func_show(a|TARGET=b)"},
      {"CALL:func_show(a|TARGET:b)", "CALL", "func_show(a"},  // only "|CALL:" takes the rest
      {"QUERY:NAME:Edit1", "QUERY",
       "Stra\xDF"
       "e"},
      {"QUERY:NAME:edit1", "QUERY",
       "Stra\xDF"
       "e"},
      {"QUERY::7", "QUERY",
       "Stra\xDF"
       "e"},
      {"QUERY::8", "QUERY", ":8"},
      {"QUERY:NAME:Nobody", "QUERY", "NAME:Nobody"},
      {"QUERY:NAME:Memo1", "QUERY", "eins zwei"},
      {"QUERY:NAME:Label1", "QUERY", "Titel"},
      {"QUERY:NAME:Combo1", "QUERY", "NAME:Combo1"},    // nothing selected
      {"QUERY:NAME:Button1", "QUERY", "NAME:Button1"},  // a component without a value
      {"CALL:NAME:Edit1|x", "CALL", "NAME:Edit1"},      // never a reference
      {"T=a:b=c", "T", "a:b=c"},
  };
  for (const auto& c : cases) {
    // Every case stores its parameters under the same key, so each one starts with an empty store
    // of its own.
    TLayoutActions fresh(&host, &tools);
    fresh.BindLayoutAction("Button1", std::string("func_show(") + c.params + ")");
    EXPECT_EQ(fresh.GetActionParameter("Button1__func_show", c.name, "def"), c.value) << c.params << " / " << c.name;
  }
  actions.BindLayoutAction("Button1", "func_show(QUERY:NAME:Combo1)");
  combo->selected = 1;
  EXPECT_EQ(actions.GetActionParameter("Button1__func_show", "QUERY", ""), "v1");
  // The list holds two values, so 5 lies outside it. The result is empty and no longer the
  // reference text.
  combo->selected = 5;
  EXPECT_EQ(actions.GetActionParameter("Button1__func_show", "QUERY", ""), "");
  // The default only when no line has the key, compared exactly.
  EXPECT_EQ(actions.GetActionParameter("button1__func_show", "QUERY", "def"), "def");
  EXPECT_EQ(actions.GetActionParameter("Button1__func_print", "", "def"), "def");
}

// The parameters of a run stand in the store only while the handler works, so the handler can read
// them the same way as bound ones and the store is unchanged afterwards.
TEST_F(LayoutActionsTest, ARunAddsItsParametersForTheHandlerOnly) {
  Record("func_show", {"", "TARGET"});
  bool relayout = false, repaint = false;
  actions.ExecuteAction(button, "func_show(page|TARGET:side)", nullptr, relayout, repaint);
  EXPECT_EQ(calls, std::vector<std::string>{"func_show Button1 =page TARGET=side"});
  EXPECT_TRUE(relayout && repaint);
  EXPECT_EQ(actions.FActionParams().Count(), 0);

  // Without parentheses the handler finds no line; an unknown word runs nothing.
  calls.clear();
  actions.ExecuteAction(button, "func_show", nullptr, relayout, repaint);
  EXPECT_EQ(calls, std::vector<std::string>{"func_show Button1 =def TARGET=def"});
  // Both flags are set from the runs before. They are cleared here so that the check shows the
  // unknown word leaves them alone.
  relayout = repaint = false;
  actions.ExecuteAction(button, "func_unknown(x)", nullptr, relayout, repaint);
  EXPECT_FALSE(relayout || repaint);
  EXPECT_EQ(actions.FActionParams().Count(), 0);

  // The bound line of the same text stays; a different bound line yields to the run's own.
  actions.BindLayoutAction("Button1", "func_show(bound|TARGET:a)");
  calls.clear();
  actions.ExecuteAction(button, "func_show(bound|TARGET:a)", nullptr, relayout, repaint);
  // The sender and the word are the same as in the bound line, so both have the same key. During
  // the run the handler has to see "zrun", and afterwards the bound line has to be back alone.
  actions.ExecuteAction(button, "func_show(zrun|TARGET:b)", nullptr, relayout, repaint);
  EXPECT_EQ(calls, (std::vector<std::string>{"func_show Button1 =bound TARGET=a", "func_show Button1 =zrun TARGET=b"}));
  EXPECT_EQ(actions.FActionParams().Text(), "Button1__func_show=bound|TARGET:a\r\n");
}

TEST_F(LayoutActionsTest, AThrowingHandlerLeavesNoParametersBehind) {
  actions.SetHandler("func_print", [](QObject*) { throw std::runtime_error("no printer"); });
  Record("func_show", {"TARGET"});
  bool relayout = false, repaint = false;
  // The exception reaches the caller. By then the temporary line is removed, and the layout flag
  // stays unset because the run did not finish.
  EXPECT_THROW(actions.ExecuteAction(button, "func_print(TARGET:x)", nullptr, relayout, repaint), std::runtime_error);
  EXPECT_FALSE(relayout);
  EXPECT_EQ(actions.FActionParams().Count(), 0);
  // RunAction also holds the guard against nested runs. Left set after the exception, it would
  // block every later RunAction, including the one below.
  EXPECT_THROW(actions.RunAction(button, "func_print(TARGET:x)"), std::runtime_error);
  EXPECT_FALSE(actions.FActionRunning());
  actions.RunAction(button, "func_show(TARGET:y)");  // the guard was cleared
  EXPECT_EQ(calls, std::vector<std::string>{"func_show Button1 TARGET=y"});
}

TEST_F(LayoutActionsTest, FollowUpsRunOnlyOutsideAGuardedRun) {
  // Each handler does its work, then runs its CALL through RunAction.
  for (const char* word : {"func_show", "func_print", "func_subcall"}) {
    // The follow-up text is read while the run's parameters are still in the store. Without a CALL
    // it is empty, and RunAction has nothing to run.
    actions.SetHandler(word, [this, word](QObject* sender) {
      calls.push_back(std::string(word) + " " + actions.GetActionParameter(sender, word, "TARGET", ""));
      actions.RunAction(sender, actions.GetActionParameter(sender, word, "CALL", ""));
    });
  }
  TActionHandler show =
      actions.BindLayoutAction("Button1", "func_show(TARGET:a|CALL:func_print(TARGET:b|CALL:func_show(TARGET:c)))");
  show(button);  // a control's event: the follow-up runs, its own follow-up is blocked
  EXPECT_EQ(calls, (std::vector<std::string>{"func_show a", "func_print b"}));

  calls.clear();
  bool relayout = false, repaint = false;
  // ExecuteAction does not set the guard itself, so the handler's own RunAction is the first
  // guarded run and "e" follows "d".
  actions.ExecuteAction(button, "func_show(TARGET:d|CALL:func_print(TARGET:e))", nullptr, relayout, repaint);
  EXPECT_EQ(calls, (std::vector<std::string>{"func_show d", "func_print e"}));

  calls.clear();
  // Started through RunAction, the first command already runs under the guard, so its follow-up
  // "g" is blocked.
  actions.RunAction(button, "func_show(TARGET:f|CALL:func_print(TARGET:g))");
  EXPECT_EQ(calls, std::vector<std::string>{"func_show f"});
  EXPECT_FALSE(actions.FActionRunning());
  // The temporary lines of the nested runs are gone, and the line bound to the button is unchanged
  // although runs with the same key came after it.
  EXPECT_EQ(actions.FActionParams().Text(),
            "Button1__func_show=TARGET:a|CALL:func_print(TARGET:b|CALL:func_show(TARGET:c))\r\n");
}

TEST_F(LayoutActionsTest, DocumentsRunCommandsByTheirRule) {
  // All handlers do the same: note the word and try the follow-up. What ends up in calls therefore
  // depends only on what the rule lets through.
  for (const char* word : {"func_show", "func_navigateback", "func_print", "func_bookmark", "func_exit",
                           "func_loadlayout", "func_saveprior", "func_onlineupdate"}) {
    actions.SetHandler(word, [this, word](QObject* sender) {
      calls.push_back(word);
      actions.RunAction(sender, actions.GetActionParameter(sender, word, "CALL", ""));
    });
  }
  const struct {
    const char* text;
    // A command sent by the document itself has fewer rights than one the reader clicked:
    // "func_print" runs from a click only. A command of the layout needs no confirmation, even for
    // "func_exit".
    TActionSource source;
    // The answer the host would give. It matters only where the rule asks: "func_exit" from a
    // click runs with true and not with false, while from a document command it does not run even
    // with true.
    bool confirm;
    const char* ran;
  } cases[] = {
      {"func_show(x)", TActionSource::DocumentCommand, false, "func_show"},
      {"func_navigateback", TActionSource::DocumentCommand, false, "func_navigateback"},
      {"func_print", TActionSource::DocumentCommand, false, ""},
      {"func_print", TActionSource::DocumentClick, false, "func_print"},
      {"func_bookmark", TActionSource::DocumentClick, false, "func_bookmark"},
      {"func_exit", TActionSource::DocumentCommand, true, ""},
      {"func_exit", TActionSource::DocumentClick, false, ""},
      {"func_exit", TActionSource::DocumentClick, true, "func_exit"},
      {"func_loadlayout(../x.qll)", TActionSource::DocumentClick, false, ""},
      {"func_saveprior(a)", TActionSource::DocumentClick, false, ""},
      {"func_onlineupdate", TActionSource::Layout, false, "func_onlineupdate"},
      // A follow-up keeps the rights of the command that started it.
      {"func_show(x|CALL:func_exit)", TActionSource::DocumentClick, false, "func_show"},
      {"func_show(x|CALL:func_print)", TActionSource::DocumentCommand, false, "func_show"},
      {"func_show(x|CALL:func_print)", TActionSource::DocumentClick, false, "func_show func_print"},
      {"func_show(x|CALL:func_exit)", TActionSource::Layout, false, "func_show func_exit"},
  };
  for (const auto& c : cases) {
    calls.clear();
    host.confirm = c.confirm;
    bool relayout = false, repaint = false;
    actions.ExecuteBrowserAction(browser, c.text, nullptr, relayout, repaint, c.source);
    std::string ran;
    // Joins the words with blanks, so a command and its follow-up are compared in the order they
    // ran.
    for (const auto& call : calls) ran += (ran.empty() ? "" : " ") + call;
    EXPECT_EQ(ran, c.ran) << c.text << " source " << static_cast<int>(c.source);
    // A refused command must not cause a new layout: the flag is set exactly when a handler ran.
    EXPECT_EQ(relayout, !calls.empty()) << c.text;
  }
  // Layout commands run afterwards with their full rights again.
  calls.clear();
  // The rights of a document command end with its run. If they lingered, this "func_exit" would be
  // refused or need a confirmation.
  actions.RunAction(button, "func_exit");
  EXPECT_EQ(calls, std::vector<std::string>{"func_exit"});
}

// With the option unset the job does nothing. Otherwise its text runs like any other command, with
// the browser as the sender, whose name "screen" shows in the record.
TEST_F(LayoutActionsTest, TheBrowserClearJobRunsTheOptionsCommand) {
  Record("func_show", {"TARGET"});
  actions.RunBrowserClearJob(browser);
  EXPECT_TRUE(calls.empty());
  tools.FOptions.SetValue(Opt::BROWSERCLEARJOB, "func_show(TARGET:side)");
  actions.RunBrowserClearJob(browser);
  EXPECT_EQ(calls, std::vector<std::string>{"func_show screen TARGET=side"});
}

// A command of the layout that nothing handles yet says so in the log, each time it runs,
// naming the command and the control that ran it.
TEST_F(LayoutActionsTest, RunningAnUnboundActionLogsAWarningNamingIt) {
  ResetLogStateForTests();
  InitLogFiles(quilltest::TestFolder() + "actions.log", false);
  quilltest::LogCapture log;
  // Binding succeeds for a known word even without a handler, so the gap is found when the command
  // runs and not when the layout is read.
  TActionHandler about = actions.BindLayoutAction("Button1", "func_about");
  ASSERT_TRUE(about);
  about(button);
  about(button);
  Record("func_print", {});
  // A word with a handler runs as usual and adds no warning, so the two expected below come from
  // "func_about" alone.
  actions.BindLayoutAction("Button1", "func_print")(button);
  std::vector<std::string> warnings;
  // The marker "-WARNING:" is nine characters long, so the text from tag + 9 is the message
  // without its prefix.
  for (const std::string& line : log.Lines())
    if (const size_t tag = line.find("-WARNING:"); tag != std::string::npos) warnings.push_back(line.substr(tag + 9));
  EXPECT_EQ(warnings, std::vector<std::string>(2, "No handler for the action:func_about Sender:Button1"));
  EXPECT_EQ(calls, std::vector<std::string>{"func_print Button1"});
  // This fixture has no TearDown, so the log files opened here are given up by hand before the
  // next test.
  ResetLogStateForTests();
}

}  // namespace
