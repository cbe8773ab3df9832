#pragma once
// TDriveMonitor: finds a file that was written to a medium (a CD) under a drive
// letter on whatever volume holds it now, and asks the reader to insert the medium when
// no volume does. Mounted file systems stand in for the drive letters.
//
// GUI thread for the prompt: elsewhere a missing medium is simply not found. A monitor
// is not shared between threads; its container reader serialises the calls.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/busystrip.h"
#include "library/bookfiles/drivemonitor.h"
#include "platform/stringlist.h"
#include "platform/volumes.h"

class TDriveMonitor;
class TfCDMonDlg;

// Texts of the insert-medium dialog.
inline constexpr char CDMonCaption[] = "CD Einlegen";
inline constexpr char CDMonGroupCaption[] = " CD Einlegen ";
inline constexpr char CDMonAbortCaption[] = "Abbrechen";
inline constexpr char CDMonChecking[] = "Checking ...";
inline constexpr std::chrono::milliseconds CDMonCheckInterval{3000};
inline constexpr std::chrono::milliseconds CDMonAnimationInterval{500};

// The dialog's window as the dialog drives it: caption, the request (lbInsertCD), the
// animation label (lbAnm) and the Abbrechen button, which the window reports to
// TfCDMonDlg::btAbortClick. Freeing it closes the window.
class ICDMonWindow {
 public:
  virtual ~ICDMonWindow() = default;
  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetInsertText(const std::string& text) = 0;
  virtual void SetAnimationText(const std::string& text) = 0;
  // Shows the window modal to the program's other windows and returns at once; the
  // dialog then waits through WaitForMessages.
  virtual void ShowModal() = 0;
  virtual void Hide() = 0;
};

// What the windows install for the media locator's questions to the reader.
class IMediaPrompt {
 public:
  virtual ~IMediaPrompt() = default;
  virtual std::unique_ptr<ICDMonWindow> CreateCDMonWindow(TfCDMonDlg& form) = 0;
  // Processes messages, waiting for them, until the time has come or a handler closed
  // the form (form.Closed()).
  virtual void WaitForMessages(TfCDMonDlg& form, BusyClock::time_point until) = 0;
  virtual BusyClock::time_point Now() const { return BusyClock::now(); }
  // A modal message with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // A medium the reader gave up on is not asked for again by the same action (one click
  // may look for its file more than once); the host forgets it once that action has ended.
  virtual bool Declined(const std::string& label) const { (void)label; return false; }
  virtual void NoteDeclined(const std::string& label) { (void)label; }
};

// Not owned; nullptr when there are no windows: then the reader is never asked.
void SetMediaPrompt(IMediaPrompt* prompt);
IMediaPrompt* MediaPrompt();

// Where each file name was found during this run: name (ignoring case) -> sorted paths.
class TFileDriveHist {
 public:
  TFileDriveHist();
  void Remember(const std::string& name, const std::string& path);
  // The paths of the name in their sorted order.
  std::vector<std::string> Paths(const std::string& name) const;
  // The first of them that is usable now; empty when none.
  std::string FirstUsable(const std::string& name) const;

  IDriveMonitor::TCheck OnCheckFile;

 private:
  TStringList FNames;
};

class TDriveMonitor : public IDriveMonitor {
 public:
  // Without volumes the system's; without a prompt the installed one at the time of asking.
  explicit TDriveMonitor(TCheck check = {}, plat::IVolumeSource* volumes = nullptr, IMediaPrompt* prompt = nullptr);

  // The path (Windows-1252) of the file written as fileName on the medium labelled label,
  // or empty. Tried: the name itself when it is absolute (a relative name never against
  // the current folder), the paths where it was found before, the CD-ROM, fixed and
  // network volumes (those with the label first), and finally the reader.
  std::string Locate(const std::string& fileName, const std::string& label) override;

  // A usable path: absolute, its file exists and OnCheckFile accepts it. The path as it
  // lies on disk (names may differ in case), or empty.
  std::string UsablePath(const std::string& path) const;
  // The name without its drive: "D:\daten\teil2.dat" gives "daten\teil2.dat".
  static std::string WithoutDrive(const std::string& fileName);
  // The first usable root + rel over the volumes of the type; empty when none.
  std::string SearchDrives(const std::string& rel, plat::TDriveType type, const std::string& label) const;
  // The volumes of the type in the search order: the label's first, then by root.
  std::vector<plat::TVolume> Drives(plat::TDriveType type, const std::string& label) const;

  const TFileDriveHist& History() const { return FHistory; }
  TCheck OnCheckFile;

 private:
  std::string Ask(const std::string& fileName, const std::string& label);
  std::string DriveOf(const std::string& path1252) const;

  TFileDriveHist FHistory;
  plat::IVolumeSource& FVolumes;
  IMediaPrompt* FPrompt;
};

// The insert-medium dialog: asks for the medium with the label and looks for the file on
// the CD-ROM volumes every three seconds until it is there or the reader gives up.
class TfCDMonDlg {
 public:
  TfCDMonDlg(IMediaPrompt& host, const std::string& label, const TDriveMonitor& monitor);
  ~TfCDMonDlg();
  TfCDMonDlg(const TfCDMonDlg&) = delete;
  TfCDMonDlg& operator=(const TfCDMonDlg&) = delete;

  // Runs modally; the path where the file was found, or fileName unchanged when the
  // reader gave up.
  std::string Execute(const std::string& fileName);
  void btAbortClick();
  bool Closed() const { return FClosed; }

  const std::string& InsertText() const { return FInsertText; }

 private:
  struct TTimer {
    std::chrono::milliseconds interval;
    bool enabled = false;
    BusyClock::time_point due;
  };
  void StartTimer(TTimer& timer);
  void Animate();
  void Check();

  IMediaPrompt& FHost;
  const TDriveMonitor& FMonitor;
  std::string FLabel;
  std::string FInsertText;
  std::string FFileName;
  std::unique_ptr<ICDMonWindow> FWindow;
  TTimer FCheckTimer{CDMonCheckInterval, false, {}};
  TTimer FAnimationTimer{CDMonAnimationInterval, false, {}};
  int FFrame = 0;
  bool FClosed = true;
};
