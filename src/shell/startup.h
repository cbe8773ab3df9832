#pragma once
// The program's start and exit: the three modes, logging, the settings object, the update
// check, the instance switches, the layout build, the message loop and the exit steps, in
// the order the program runs them.

#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "shell/debugwindow.h"
#include "shell/mainwindow.h"

class IInstanceChannel;
class ILogWindowLines;
class TFContentTimeout;
class TFSingleBrowser;
class TFStartupImage;

struct TStartContext {
  // Windows-1252, without the program name.
  std::vector<std::string> Args;
  IInstanceChannel* Instances = nullptr;  // null: no instance is ever found
  ILayoutPaneFactory* PaneFactory = nullptr;
  // Makes the pane factory once the settings object and its book set exist (when
  // PaneFactory is null).
  std::function<ILayoutPaneFactory*(TTools& tools)> MakePaneFactory;
  TMainWindowPanes Panes;
  // The main window exists (before the layout is loaded) and is about to go (after the
  // loop): the program installs and removes its message sink, status line and layout
  // windows here.
  std::function<void(TFQLV1Main&)> MainWindowMade;
  std::function<void()> MainWindowGone;
  // The diagnostic log list was made (first log switch).
  std::function<void(ILogWindowLines*)> LogListMade;
  // A message to the reader before the main window can show it; empty: logged only.
  std::function<void(const std::string&)> ShowStartMessage;
  // The reader's answer whether the books may go to a server that a "ql7q7:" address named
  // and the product configuration does not; empty: refused.
  std::function<bool(const std::string& server, const std::string& port)> ConfirmServer;
  // The reader's answer to a book whose files are out of reach; empty: given up.
  std::function<TTools::TDataMissingChoice(const std::string& message)> AskDataMissing;
  // Starts a program without waiting (native path, UTF-8 arguments); empty: started detached.
  std::function<void(const std::string& program, const std::vector<std::string>& args)> StartProgram;
  // Shows a failed layout load and ends the program; null: a message box, then the end.
  ILayoutHalt* LayoutHalt = nullptr;
  // Runs a window modally (message boxes); empty: the dialog's own loop.
  TModalRunner RunModal;
  // Hands a book file copied out of its book to the desktop; empty: xdg-open.
  std::function<bool(const std::string& fileNative)> OpenFile;
  // The main window's file dialogs (export, save); empty: Qt's dialogs.
  TFileDialogRunner RunFileDialog;
  // After the main window's first paint.
  std::function<void(TFQLV1Main&)> FirstPainted;
  // The ports the local document server tries.
  TDocumentServerLimits ServerLimits;
  // The diagnostic window's message boxes.
  TDebugWindowContext DebugWindow;
  // How long the exit's save waits, once for all its parts, for another running reader's
  // save of the settings store.
  int ExitLockWaitMilliseconds = plat::kHiveLockWaitMilliseconds;
  // The start-up picture and the content notice were shown (null: not shown).
  std::function<void(TFStartupImage*, TFContentTimeout*)> NoticesShown;
  // Single-browser mode: the owner's ready message (empty: a line on standard output),
  // and the window shown, once the loop runs.
  std::function<void(int64_t owner, uint64_t self)> NotifySingleBrowserOwner;
  std::function<void(TFSingleBrowser&)> SingleBrowserShown;
};

// Runs the program and returns its exit code (1 after an error was logged).
int RunQuillarium(TStartContext& context);

// The update check's verdict: due unless the stored date (days, as the settings store
// keeps dates) is today or later. Missing or unreadable dates count as due.
bool UpdateCheckDue(bool keyOpened, const std::string& storedDate, double today);
// Whether the product configuration names the host as a book server (any section's Server).
bool ServerNamedInProductConfig(const std::string& programDir, const std::string& server);
