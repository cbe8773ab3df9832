// The main window's commands from outside: command lines handed over by other programs,
// the "link", "index", "search" and "test" commands, and the lexicon call.

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

#include "core/globals.h"
#include "core/desktophandoff.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "platform/files.h"
#include "platform/foreignwindow.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/commandline.h"
#include "shell/linksyntax.h"
#include "shell/mainwindow.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/layoutpanes.h"
#include "ui/menuitem.h"
#include "ui/radiogroup.h"
#include "ui/searchedit.h"

namespace {

// WMCopyData cuts a command line at every blank, so a blank inside a command travels as this byte;
// BlanksBack restores it once the line is split.
constexpr char kBlankInCommand = '\xFF';

// Only the text is lowered, so the prefix must be given in lower case: "COMMAND=x" matches
// "command=".
bool StartsWith(const std::string& text, const char* prefix) {
  return plat::LowerCase(text).rfind(prefix, 0) == 0;
}

// Cuts at the first separator and keeps later ones: "search:titel:Haus" gives "titel:Haus".
// Without a separator the result is empty, not the whole text.
std::string After(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// Takes the text before the first comma off the rest, when there is a comma.
std::string TakeCommaPart(std::string& rest) {
  // "Schlagwort,Haus" returns "Schlagwort" and leaves "Haus". Without a comma the rest stays whole
  // and the result is empty, as it also is for a leading comma, which is taken off.
  const size_t comma = rest.find(',');
  if (comma == std::string::npos) return {};
  std::string part = rest.substr(0, comma);
  rest.erase(0, comma + 1);
  return part;
}

void BlanksBack(std::string& text) {
  for (char& c : text)
    if (c == kBlankInCommand) c = ' ';
}

bool IsTrimmed(char c) { return c == ' ' || c == '"' || c == ','; }

}  // namespace

// Walks the line word by word and runs each "command=" in the order given; "caller=" stores the
// window that FuncCaller later raises. Words of other kinds, and the empty ones between two
// blanks, are passed over.
void TFQLV1Main::WMCopyData(uint32_t tag, const std::string& text) {
  if (tag != static_cast<uint32_t>(COPYDATA_COMMANDLINE) || text.empty()) return;
  CompleteLayout();
  size_t at = 0;
  int32_t commands = 0, refused = 0;
  for (;;) {
    const size_t blank = text.find(' ', at);
    const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
    // The count rises only for command words, as && skips the increment for others. Past the limit
    // the walk goes on, so a later "caller=" still counts.
    if (StartsWith(word, "command=") && ++commands > kMaxCommandsPerLine) {
      // One command line cannot keep the reader busy for minutes.
      ++refused;
    } else if (StartsWith(word, "command=")) {
      // Pending events run here so that the restored window is handled before the command works on
      // it.
      if (isMinimized()) {
        showNormal();
        QCoreApplication::processEvents();
      }
      show();
      raise();
      activateWindow();
      const std::string command = After(word, '=');
      // The context's routine, when set, takes the place of this window's own; the direct call
      // marks the command as foreign, which turns on the link check.
      if (context_.ExecuteExternalCommand)
        context_.ExecuteExternalCommand(command);
      else
        ExecuteExternalCommand(command, true);
    } else if (StartsWith(word, "caller=")) {
      FCallerWindow = ParseInt(After(word, '='));
    }
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  if (refused > 0)
    LogError("Commands from another program refused: " + std::to_string(refused) + " beyond the first " +
               std::to_string(kMaxCommandsPerLine) + " of one command line");
}

// The first matching prefix decides, and the argument is what follows the first colon:
// "index:Schlagwort,Haus" gives "Schlagwort,Haus". Without a colon the argument is empty.
void TFQLV1Main::ExecuteExternalCommand(const std::string& text, bool fromOtherProgram) {
  // Commands reach the search forms, registers and panes wherever they are.
  CompleteLayout();
  std::string argument = After(text, ':');
  if (StartsWith(text, "link")) {
    const std::string target = TakeCommaPart(argument);
    // Must come before LinkClicked: a refused link returns with nothing opened and
    // FPendingFromOtherProgram unchanged.
    if (fromOtherProgram && RefusedFromOtherProgram(argument, target)) {
      handoff::Refuse("link from another program", argument + (target.empty() ? "" : " target " + target));
      return;
    }
    LinkClicked(this, argument, "", target);
    // Nothing this link leads to reaches the desktop.
    if (fromOtherProgram) FPendingFromOtherProgram = true;
  } else if (StartsWith(text, "index")) {
    const std::string registerName = TakeCommaPart(argument);
    std::string word = argument;
    BlanksBack(word);
    auto* pane = dynamic_cast<ILayoutRegisterPane*>(FControls.Panes.FRegisterPane.data());
    if (!pane) return;
    LogDebug("Register search:" + word);
    // The register is chosen first because the searches below run in the pane's current one;
    // without a name that stays as it is.
    if (!registerName.empty()) pane->SelectNamedRegister(registerName);
    if (pane->SearchRegister(word)) return;
    // For "Haus" this tries "", "H", "Ha" and "Hau" and stops at the first one not found. The
    // whole word has already failed above, so it is not tried again.
    if (UserOption(Opt::SEARCHREGISTERNEXT) == "1")
      for (size_t length = 0; length < word.size(); ++length)
        if (!pane->SearchRegister(word.substr(0, length))) break;
    // This option is independent of the one above. The message literal is split after \xE4 because
    // the "c" that follows would be read as another hex digit.
    if (UserOption(Opt::SEARCHREGISTERWARNING) == "1")
      ShowQLMessage(GetText(Tools() ? Tools()->FLanguage.get() : nullptr, "SEARCHREGISTERWARNING",
                            "Der exacte Suchbegriff \"%s\" wurde nicht gefunden. Angezeigt wird der n\xE4"
                            "chste \xE4hnliche Begriff!",
                            {word}));
  } else if (StartsWith(text, "search")) {
    // Pressed before the new value is set, so that clearing cannot take that value away again.
    PressClearSearch();
    const bool hasPane = argument.find(',') != std::string::npos;
    // The order is pane, second part, query. Later commas stay in the query, so a query with a
    // comma needs both leading parts, even empty: ",,a,b" searches for "a,b", while "a,b" alone
    // would take "a" as the pane.
    const std::string pane = TakeCommaPart(argument);
    const std::string second = hasPane ? TakeCommaPart(argument) : std::string();
    BlanksBack(argument);
    std::string field = "VOLLTEXT", value = argument;
    // The field loses leading quotes, blanks and commas, the value trailing ones, so a command
    // quoted as a whole works: "titel:Haus" in quotes gives TITEL and Haus. Without a colon the
    // field stays VOLLTEXT.
    if (const size_t colon = argument.find(':'); colon != std::string::npos) {
      field = plat::UpperCase(argument.substr(0, colon));
      size_t start = 0;
      while (start < field.size() && IsTrimmed(field[start])) ++start;
      field.erase(0, start);
      value = argument.substr(colon + 1);
      while (!value.empty() && IsTrimmed(value.back())) value.pop_back();
    }
    // The command's own text, field and all, unless the field's control builds the query.
    std::string query = argument;
    if (!field.empty() && !value.empty()) {
      // The field's control builds the query; a layout without it gives the reference itself,
      // so another program cannot search a field the layout does not offer.
      const std::string reference = "NAME:SEARCH_" + field;
      // The value must be in the control before BuildSearchQuery is asked, since the query is
      // built from what the control holds.
      SetSearchFieldValue(reference, value);
      if (std::string built = BuildSearchQuery(reference); built != value) query = built;
    }
    LogDebug("Search:" + query);
    RunSearch(query, second, pane);
  }
  // "test" and every other command do nothing.
}

// The casts are tried in order and the first match takes the value, so a layout interface wins
// over the Qt class of the same control. An unknown reference or control type changes nothing.
void TFQLV1Main::SetSearchFieldValue(const std::string& reference, const std::string& value) {
  QObject* control = FindComponentByRef(reference);
  if (!control) return;
  if (auto* note = dynamic_cast<ILayoutNote*>(control)) return note->SetNoteText(value);
  // The search box: a line of its list, else, without a value list, the text typed.
  if (auto* box = dynamic_cast<ILayoutQueryBox*>(control)) {
    if (!box->SelectValue(value) && !box->HasValueList()) box->SetQueryText(value);
    return;
  }
  // The key list takes no text: an empty value empties it.
  if (dynamic_cast<ILayoutKeyList*>(control)) {
    if (auto* words = dynamic_cast<ILayoutIndexWords*>(control); words && value.empty()) words->ClearValue();
    return;
  }
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) {
    edit->setText(plat::ToQString(value));
    edit->deselect();
    edit->end(false);
    return;
  }
  // Only "1" checks the box; any other value, an empty one too, unchecks it.
  if (auto* box = dynamic_cast<QCheckBox*>(control)) return box->setChecked(value == "1");
  if (auto* label = dynamic_cast<QLabel*>(control)) return label->setText(plat::ToQString(value));
  if (auto* item = dynamic_cast<QAction*>(control)) return item->setChecked(value == "1");
  if (auto* combo = dynamic_cast<TQLComboBox*>(control)) {
    const int before = combo->currentIndex();
    // Stored values are tried first, then the lines shown, then the lines against the value with
    // its entities decoded. An index from FValues is used as a line number, so both lists must
    // keep the same order.
    int index = combo->FValues.IndexOf(value);
    if (index < 0) index = combo->findText(plat::ToQString(value), Qt::MatchExactly);
    if (index < 0) index = combo->findText(plat::ToQString(DecodeEntities(value, true)), Qt::MatchExactly);
    if (index >= 0) {
      combo->setCurrentIndex(index);
    } else {
      combo->setEditable(true);
      combo->setEditText(plat::ToQString(value));
      combo->FValues.Add(value);
    }
    // The change event fires also when the index stayed.
    if (combo->currentIndex() == before) emit combo->currentIndexChanged(before);
    return;
  }
  if (auto* group = dynamic_cast<TQLRadioGroup*>(control)) {
    // The first item with this text wins, then the stored values; when neither has it, the first
    // button is chosen.
    int index = -1;
    for (int i = 0; i < group->Count() && index < 0; ++i)
      if (group->Item(i) == value) index = i;
    if (index < 0) index = group->FValues.IndexOf(value);
    group->SetItemIndex(index < 0 ? 0 : index);
  }
}

// The layout may offer the control as a button or as a menu item; with neither, nothing is
// cleared.
void TFQLV1Main::PressClearSearch() {
  QObject* control = FindComponentByRef("NAME:CLEARSEARCH");
  if (auto* button = dynamic_cast<TQLButton*>(control))
    button->DoClick();
  else if (auto* item = dynamic_cast<TQLMenuItem*>(control))
    item->trigger();
}

// Goes back to the program that sent "caller=" to WMCopyData; 0 means none did. This window is
// minimized first, so it does not cover the caller.
void TFQLV1Main::FuncCaller(QObject*) {
  if (FCallerWindow == 0) return;
  showMinimized();
  const bool raised = context_.RaiseCallerWindow ? context_.RaiseCallerWindow(FCallerWindow)
                                                 : plat::ShowAndRaiseForeignWindow(FCallerWindow);
  if (!raised) LogWarning("The calling program's window cannot be raised: " + std::to_string(FCallerWindow));
}

// Starts the lexicon program with an index command in the form WMCopyData reads. Only the first
// word is looked up: "Haus am See" sends "command=index:Schlagwort,Haus".
void TFQLV1Main::CallLexicon(QObject*, const std::string& givenWord) {
  std::string word = plat::Trim(givenWord);
  word = plat::Trim(word.substr(0, word.find(' ')));
  for (char& c : word)
    if (c == ' ') c = kBlankInCommand;
  std::vector<std::string> args{"command=index:Schlagwort," + word};
  // winId() would create a native window if there were none yet, so the caller is named only once
  // the form exists.
  if (FFormCreated) args.push_back("caller=" + std::to_string(static_cast<qulonglong>(winId())));
  args.push_back("oneinstance");
  // Only the settings file names the program (a document's command cannot set it).
  std::string program = UserOption(Opt::LEXIKON7Q7);
  if (program.empty()) return;
  // A path without ":" or "//" counts from the program's folder, even with a leading slash:
  // "\lex\start" becomes ProgramDir plus "lex\start".
  if (program.find(':') == std::string::npos && program.find("//") == std::string::npos) {
    if (program[0] == '\\' || program[0] == '/') program.erase(0, 1);
    program = ProgramDir + program;
  }
  const std::string path = plat::NativePath(program);
  const QFileInfo file(QString::fromStdString(path));
  if (!file.isFile()) return;
  const std::string folder = file.absolutePath().toStdString();
  // Each word its own argument: nothing in the word reaches a shell.
  std::vector<std::string> native;
  // The texts here are Cp1252, while QString::fromStdString below reads UTF-8.
  for (const std::string& arg : args) native.push_back(plat::Cp1252ToUtf8(arg));
  if (context_.StartProgram) {
    context_.StartProgram(path, native, folder);
    return;
  }
  QStringList list;
  for (const std::string& arg : native) list << QString::fromStdString(arg);
  QProcess::startDetached(QString::fromStdString(path), list, QString::fromStdString(folder));
}
