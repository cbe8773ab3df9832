// The program's start and exit.

#include "shell/startup.h"

#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/busystrip.h"
#include "core/datetime.h"
#include "core/drawingaids.h"
#include "core/globals.h"
#include "core/gui/layoutswitch.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/options.h"
#include "core/programstart.h"
#include "core/routines.h"
#include "browser/partlibraries.h"
#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sanitizer.h"
#include "platform/text.h"
#include "shell/commandline.h"
#include "shell/debugwindow.h"
#include "shell/desktopentry.h"
#include "shell/instancechannel.h"
#include "shell/singlebrowser.h"
#include "shell/startupnotices.h"

namespace {

void StartDetached(const TStartContext& context, const std::string& program, const std::vector<std::string>& args) {
  if (context.StartProgram)
    context.StartProgram(program, args);
  else
    plat::RunProgram(program, args, 0);
}

bool CheckForUpdate(TTools& tools) {
  const std::string keyPath = "\\SOFTWARE\\" + tools.FGroup + "\\" + tools.FProjectName;
  plat::TRegistry reg(plat::RootKey::CurrentUser);
  const bool opened = reg.OpenKey(keyPath, true);
  if (!opened) LogRegistryError("UpdateCheck", "HKEY_CURRENT_USER" + keyPath);
  const std::string stored = opened ? reg.ReadBinaryData("LastUpdateCheck") : std::string();
  if (opened) reg.CloseKey();
  return UpdateCheckDue(opened, stored, Now());
}

// The single-browser mode: the settings object and one window that shows the file and
// those that later starts hand over; no logging.
int RunSingleBrowser(TStartContext& context) {
  const std::vector<std::string>& args = context.Args;
  InitProgramPaths();
  if (chdir(plat::NativePath(ProgramDir).c_str()) != 0) return 1;
  auto tools = std::make_unique<TTools>();
  GlobalTools = tools.get();
  tools->Init();
  if (tools->FBookSet)
    tools->FBookSet->OnPdfText = [](const std::string& fileNative) {
      IPdfPart* part = PdfPart();
      return part ? part->PdfText(fileNative) : std::string();
    };
  int exitCode = 0;
  {
    TFSingleBrowser window({tools->FBookSet.get(), tools.get(), context.NotifySingleBrowserOwner});
    const int32_t parent = ParseInt(args[2]);
    if (parent != 0) window.SetParentWindow(parent);
    window.FOwner = ParseInt(args[1]);
    window.NotifyOwner();
    window.ShowFile(args[4]);
    window.show();
    IInstanceChannel* instances = context.Instances;
    if (instances) {
      TFSingleBrowser* receiver = &window;
      instances->Listen(SingleBrowserClass, [receiver](uint32_t tag, const std::string& data) {
        if (tag == static_cast<uint32_t>(COPYDATA_COMMANDLINE)) {
          try {
            receiver->WMCopyData(tag, data);
          } catch (const std::exception& e) { LogError(std::string("Exception in WMCopyData:") + e.what()); }
          receiver->showNormal();
          receiver->raise();
        } else if (tag == INSTANCE_CLOSE) {
          QTimer::singleShot(0, receiver, [receiver] { receiver->close(); });
        }
      });
    }
    if (context.SingleBrowserShown) QTimer::singleShot(0, &window, [&] { context.SingleBrowserShown(window); });
    exitCode = qApp->exec();
    if (instances) instances->StopListening();
  }
  tools.reset();
  GlobalTools = nullptr;
  return exitCode;
}

}  // namespace

bool UpdateCheckDue(bool keyOpened, const std::string& storedDate, double today) {
  if (!keyOpened || storedDate.size() != sizeof(double)) return true;
  double stored = 0;
  std::memcpy(&stored, storedDate.data(), sizeof stored);
  if (!std::isfinite(stored)) return true;
  return std::floor(today) > stored;
}

bool ServerNamedInProductConfig(const std::string& programDir, const std::string& server) {
  if (server.empty()) return false;
  TMemIniFile cfg(programDir + ProductConfigFileName);
  TStringList sections;
  cfg.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i)
    if (plat::LowerCase(cfg.ReadString(sections[i], "Server", "")) == plat::LowerCase(server)) return true;
  return false;
}

int RunQuillarium(TStartContext& context) {
  const std::vector<std::string>& args = context.Args;
  IInstanceChannel* instances = context.Instances;
  // The character ranking the book set loaded goes at the end, whichever way the run ends
  // (after the settings object and its book set, which are made further down).
  struct TRankingFreed {
    ~TRankingFreed() { FreeCharRanking(); }
  } rankingFreed;

  // 1. Single-browser mode.
  if (IsSingleBrowserStart(args)) {
    if (plat::LowerCase(args[3]) == "oneinstance" && instances && instances->FindRunning(SingleBrowserClass)) {
      return instances->SendCommandLine(SingleBrowserClass, args[4]) ? 0 : 1;
    }
    return RunSingleBrowser(context);
  }
  // 2. Registration of the URL protocol, nothing else; the desktop's menu gets the
  // program's own entry and icon with it.
  // Whoever ran it learns on standard error, and by the status, when the desktop got no entry.
  if (IsProtocolInstall(args)) {
    std::string why;
    bool registered = false;
    try {
      registered = RegisterUrlProtocol("ql7q7", plat::ProgramFile(), &why);
      InstallProgramMenuEntry(plat::ProgramFile());
    } catch (const std::exception& error) {
      if (why.empty()) why = error.what();
    } catch (...) {}
    if (registered) return 0;
    std::fprintf(stderr, "install_protokoll: Das Protokoll ql7q7 wurde nicht eingerichtet: %s\n",
                 why.empty() ? "unknown error" : why.c_str());
    return 1;
  }
  // 3. A "ql7q7:" address names the server of the books.
  if (!args.empty() && IsProtocolUrl(args[0])) {
    const TProtocolAddress address = ParseProtocolUrl(args[0]);
    ProtocolServer = address.Server;
    ProtocolPort = address.Port;
    ProtocolExtra1 = address.Path1;
    ProtocolExtra2 = address.Path2;
  }

  // 4-6. Folders and logging.
  InitProgramPaths();
  if (chdir(plat::NativePath(ProgramDir).c_str()) != 0) LogError("Cannot enter the program folder:" + ProgramDir);
  // The diagnostic window leaves the logging before it goes, on every way out. Its drawing
  // aids hold for every browser of the program.
  TDrawingAids drawingAids;
  TDebugWindowContext debugContext = context.DebugWindow;
  debugContext.DrawingAids = &drawingAids;
  TDebugWindowHolder debugWindow(debugContext);
  StartLogging(args, [&] {
    TFDebug& window = debugWindow.OpenWithLog(nullptr, 200);
    if (context.LogListMade) context.LogListMade(window.mDebugLog);
  });

  // 7. The settings object; from here the exit steps run whatever happens.
  auto tools = std::make_unique<TTools>();
  GlobalTools = tools.get();
  tools->FDrawingAids = &drawingAids;
  TFQLV1Main* mainWindow = nullptr;
  // The reader gave up storing at the window's close: the exit keeps without waiting again.
  bool keptAtClose = false;
  tools->OnShowMessage = [&](const std::string& message) {
    if (mainWindow && mainWindow->isVisible())
      mainWindow->ShowQLMessage(message);
    else if (context.ShowStartMessage)
      context.ShowStartMessage(message);
    else
      LogInfo(message);
  };
  tools->OnConfirmProtocolServer = [&](const std::string& server, const std::string& port) {
    if (server.empty()) return false;  // a malformed or missing host names no server
    if (ServerNamedInProductConfig(ProgramDir, server)) return true;
    return context.ConfirmServer && context.ConfirmServer(server, port);
  };
  tools->OnAskDataMissing = [&](const std::string& message) {
    return context.AskDataMissing ? context.AskDataMissing(message) : TTools::TDataMissingChoice::Abort;
  };
  tools->Init();
  // Programs named by options are taken as the settings file gives them; a document's
  // command cannot change what starts at the exit.
  const std::string exitProgram = tools->FOptions.Values(Opt::STARTPROGRAMONEXIT);
  const std::string lexiconProgram = tools->FOptions.Values(Opt::LEXIKON7Q7);
  const auto exitSteps = [&](bool saveSettings) {
    // What the main window named to start once the loop ended: a layout is stored as the
    // start layout and this program started again with it; anything else is a program. The
    // settings are stored either way (starting a program in their place would lose them).
    const std::string restart = saveSettings ? plat::Trim(RestartTarget) : std::string();
    RestartTarget.clear();
    const bool restartLayout =
        restart.size() > 4 && plat::LowerCase(restart.substr(restart.size() - 4)) == ".qll";
    if (restartLayout) tools->FLayoutFile = restart;
    if (saveSettings) {
      CloseLogFiles();
      // Nor is such a change kept for the next start.
      tools->FOptions.SetValue(Opt::STARTPROGRAMONEXIT, exitProgram);
      tools->FOptions.SetValue(Opt::LEXIKON7Q7, lexiconProgram);
      // One wait for the whole save; what the store does not take is kept for the next
      // start (the window's close told the reader, or there was no window to tell it in).
      std::string error, keptAs;
      bool locked = false;
      if (keptAtClose || !tools->SaveSettingsAtExit(context.ExitLockWaitMilliseconds, error, locked))
        tools->KeepForRecovery(keptAs, error);
    }
    tools.reset();
    GlobalTools = nullptr;
    if (restartLayout) {
      StartDetached(context, plat::ProgramFile(), {restart});
    } else if (!restart.empty()) {
      TProgramCall call = ResolveProgramCall(restart, ProgramDir);
      if (!call.Program.empty()) StartDetached(context, call.Program, call.Arguments);
    }
    if (!exitProgram.empty()) {
      TProgramCall call = ResolveProgramCall(exitProgram, ProgramDir);
      if (!call.Program.empty()) StartDetached(context, call.Program, call.Arguments);
    }
    return LogExitCode();
  };

  // Ending at once leaves the settings object as it is: freeing it would tell the system
  // that the publication no longer runs while another instance may.
  const auto endAtOnce = [&] {
    tools->FDrawingAids = nullptr;  // the aids end with this routine
    plat::KeepUntilExit(tools.release());
    GlobalTools = nullptr;
    return 0;
  };

  // 8. The update check.
  if (tools->FOptions.Values(Opt::CHECKUPDATEONSTART) == "1" && CheckForUpdate(*tools)) {
    CloseLogFiles();
    StartDetached(context, plat::NativePath(ProgramDir + UpdaterProgram),
                  UpdaterArguments(tools->FOptions.Values(Opt::UPDATEMODE)));
    return endAtOnce();
  }

  // 9. Instance switches, in the leading run of arguments.
  const std::string className = MainWindowClassName(tools.get());
  for (const std::string& word : LeadingInstanceWords(args)) {
    if (word == "close") return endAtOnce();
    if (!instances || !instances->FindRunning(className)) continue;
    if (word == "oneinstance") {
      const std::string line = JoinCommandLine(args);
      if (instances->SendCommandLine(className, line)) return endAtOnce();
      // The caller learns that nothing ran, on screen and by the exit status.
      const std::string why =
          line.size() > instances::kMaxFrameBytes
              ? "Die Befehlszeile ist mit " + std::to_string(line.size()) +
                    " Bytes l\xE4nger als 64 KiB; das laufende Programm hat sie nicht \xFC" "bernommen."
              : std::string("Das laufende Programm hat die Befehlszeile nicht \xFC" "bernommen.");
      std::fprintf(stderr, "%s\n", plat::Cp1252ToUtf8(why).c_str());
      if (tools->OnShowMessage) tools->OnShowMessage(why);
      endAtOnce();
      return 1;
    }
    instances->CloseRunningInstance(className);
    break;
  }

  // 10-11. The start-up picture and the content notice; both stay until the end.
  std::unique_ptr<TFStartupImage> startupImage;
  if (!tools->FStartupImage.empty()) startupImage = ShowStartupImage(tools->FStartupImage, tools->FStartupSeconds);
  std::unique_ptr<TFContentTimeout> contentNotice;
  if (tools->FContentNoticeActive && std::floor(Now()) >= std::floor(tools->FContentNoticeDate))
    contentNotice = ShowContentNotice(tools->FContentNoticeText, tools.get());
  if (context.NoticesShown) context.NoticesShown(startupImage.get(), contentNotice.get());
  // 12. A copy of the program under LocalPath takes over.
  if (std::string copy; tools->GetLocalCopyPath(copy)) {
    CloseLogFiles();
    StartDetached(context, plat::NativePath(copy), {});
    return exitSteps(false);
  }

  // 13-15. The layout builds every window.
  std::string layout = tools->FLayoutFile;
  if (std::string named = LayoutFromArgs(args, ProgramDir); !named.empty()) layout = named;
  tools->FLayoutFile = layout;
  if (tools->FLayoutMenu) CheckLayoutMenuItem(*tools->FLayoutMenu, layout);

  TMainWindowContext windowContext;
  windowContext.Tools = tools.get();
  windowContext.PaneFactory = context.PaneFactory;
  if (!windowContext.PaneFactory && context.MakePaneFactory)
    windowContext.PaneFactory = context.MakePaneFactory(*tools);
  windowContext.Panes = context.Panes;
  windowContext.Args = args;
  windowContext.RunModal = context.RunModal;
  windowContext.OpenFile = context.OpenFile;
  windowContext.RunFileDialog = context.RunFileDialog;
  windowContext.DebugWindow = &debugWindow;
  windowContext.ShowSystemMessage = context.DebugWindow.ShowMessage;
  windowContext.LayoutHalt = context.LayoutHalt;
  windowContext.ServerLimits = context.ServerLimits;
  windowContext.CloseSaveLockWaitMilliseconds = context.ExitLockWaitMilliseconds;
  TFQLV1Main* const* windowSlot = &mainWindow;
  windowContext.FirstPainted = [&context, windowSlot] {
    if (context.FirstPainted && *windowSlot) context.FirstPainted(**windowSlot);
  };
  auto main = std::make_unique<TFQLV1Main>(std::move(windowContext));
  mainWindow = main.get();
  if (context.MainWindowMade) context.MainWindowMade(*main);
  {
    TLayoutHaltProcess haltProcess;
    TFQLLLayout loader({tools.get(), main.get(), context.LayoutHalt ? context.LayoutHalt : &haltProcess, ""});
    loader.FLayoutFileName = layout;
    loader.exec();
  }

  // 16. The first-show timer ends the strip.
  BeginBusy("Programm wird initialisiert...", false);
  if (!main->FFormCreated) main->CreateMainForm();
  // The contents pane shows its page control itself.
  main->HidePaneTabControl(qobject_cast<QWidget*>(main->ContentsPane()));
  // At its saved place from the start: the first show's work puts it there again, and a
  // window shown at the layout's size would be painted twice and its image made twice.
  main->RestoreSavedPlace();
  main->show();
  if (contentNotice) contentNotice->MainWindowShown(*main);
  // From here other starts hand their command lines to this window.
  if (instances) {
    TFQLV1Main* receiver = main.get();
    instances->Listen(main->WindowClassName(), [receiver](uint32_t tag, const std::string& data) {
      if (tag == static_cast<uint32_t>(COPYDATA_COMMANDLINE)) {
        // Run once the other start has its answer: a message box the commands show must
        // not keep that start waiting until the reader closes it.
        QTimer::singleShot(0, receiver, [receiver, tag, data] {
          GuardedMainWork(receiver, [&] { receiver->WMCopyData(tag, data); });
          receiver->showNormal();
          receiver->raise();
        });
      } else if (tag == WM_MAIN_TOCFIRST || tag == WM_MAIN_TOCNEXT) {
        // Another program steps through the contents as with the window's own messages.
        receiver->PostMessage(tag, 0, 0);
      } else if (tag == INSTANCE_CLOSE) {
        QTimer::singleShot(0, receiver, [receiver] { receiver->close(); });
      }
    });
  }
  qApp->exec();
  if (instances) instances->StopListening();

  // 17-18. The exit; the local document server's threads end first.
  main->StopLocalHttpServer();
  if (context.MainWindowGone) context.MainWindowGone();
  mainWindow = nullptr;
  keptAtClose = main->CloseKeptForRecovery();
  main.reset();
  return exitSteps(true);
}
