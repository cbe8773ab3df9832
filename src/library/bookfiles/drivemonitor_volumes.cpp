/*
 * Finds a media file on the mounted volumes and, as a last resort, asks the user to insert the
 * medium. Locate tries the plain path, then places remembered from earlier finds, then the CD,
 * fixed and remote drives, and finally the dialog, stopping at the first hit. Each candidate has
 * to pass the same test, UsableFile, which ends with the caller's check, and a hit is remembered
 * for the next call. The dialog polls through the monitor's own search until a file turns up or
 * the user aborts. The installed prompt and the flag for an open question are shared by all
 * monitors.
 */
#include "library/bookfiles/drivemonitor_volumes.h"

#include <algorithm>

#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/gui_dispatch.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;

namespace {

IMediaPrompt* installedPrompt = nullptr;
// One question at a time: a message handled while the dialog waits may need a medium too.
bool asking = false;

const char kCannotChangeDisk[] =
    "ACHTUNG:Es werden Daten auf der\r\nCD \"%s\" gesucht,?jedoch d\xFCrfen Sie derzeit die\r\nCD nicht aus dem "
    "Laufwerk nehmen!";

const char* const kAnimationFrames[] = {"\\", "|", "/", "|"};

// Gives the path in its converted form, with the letter case found on disk, or empty when the file
// is missing or the check refuses it. The check runs last, so it is asked only about files that
// exist.
std::string UsableFile(const std::string& path, const IDriveMonitor::TCheck& check) {
  if (path.empty()) return {};
  std::string native = plat::NativePath(path);
  // A relative name would be looked for in the current folder, which says nothing about media.
  if (native.front() != '/') return {};
  // The exact spelling wins; only when it does not exist is a name differing in case looked up,
  // since names from Windows media may not match the case on Linux.
  if (!plat::FileExists(native)) native = plat::ResolveCaseInsensitive(native);
  if (native.empty() || !plat::FileExists(native)) return {};
  std::string found = plat::FromNativePath(native);
  if (check && !check(found)) return {};
  return found;
}

bool StartsWithDrive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

}  // namespace

void SetMediaPrompt(IMediaPrompt* prompt) { installedPrompt = prompt; }
IMediaPrompt* MediaPrompt() { return installedPrompt; }

// --- TFileDriveHist ---------------------------------------------------------------------

TFileDriveHist::TFileDriveHist() {
  FNames.SetSorted(true);
  FNames.SetDuplicates(dupIgnore);
}

// One entry per name, each owning a sorted list of the paths where it was found. A name or path
// added again changes nothing, because both lists ignore duplicates.
void TFileDriveHist::Remember(const std::string& name, const std::string& path) {
  int index = FNames.Add(name);
  auto* paths = FNames.OwnedAs<TStringList>(index);
  if (!paths) {
    auto list = std::make_shared<TStringList>();
    // Linux paths differ by case.
    list->SetCaseSensitive(true);
    list->SetSorted(true);
    list->SetDuplicates(dupIgnore);
    paths = list.get();
    FNames.SetOwnedObject(index, std::move(list));
  }
  paths->Add(path);
}

std::vector<std::string> TFileDriveHist::Paths(const std::string& name) const {
  int index = 0;
  if (!FNames.Find(name, index)) return {};
  auto* paths = FNames.OwnedAs<TStringList>(index);
  if (!paths) return {};
  return std::vector<std::string>(paths->begin(), paths->end());
}

// Remembered paths are tested again at each call, since the medium may have been removed or
// changed since. They are tried in sorted order, not by how recently they were found.
std::string TFileDriveHist::FirstUsable(const std::string& name) const {
  for (const std::string& path : Paths(name)) {
    std::string found = UsableFile(path, OnCheckFile);
    if (!found.empty()) return found;
  }
  return {};
}

// --- TDriveMonitor ----------------------------------------------------------------------

TDriveMonitor::TDriveMonitor(TCheck check, plat::IVolumeSource* volumes, IMediaPrompt* prompt)
    : OnCheckFile(std::move(check)), FVolumes(volumes ? *volumes : plat::SystemVolumes()), FPrompt(prompt) {}

// Cuts the letter, the colon and the separator after it: "D:\data\a.dat" becomes "data\a.dat",
// while "D:\" alone gives an empty name.
std::string TDriveMonitor::WithoutDrive(const std::string& fileName) {
  // Only a drive letter counts: a colon is an ordinary character in Linux names.
  if (!StartsWithDrive(fileName)) return fileName;
  return fileName.size() > 3 ? fileName.substr(3) : std::string();
}

std::string TDriveMonitor::UsablePath(const std::string& path) const { return UsableFile(path, OnCheckFile); }

std::vector<plat::TVolume> TDriveMonitor::Drives(plat::TDriveType type, const std::string& label) const {
  std::vector<plat::TVolume> drives;
  for (plat::TVolume& volume : FVolumes.MountedVolumes()) {
    if (volume.type == type) drives.push_back(std::move(volume));
  }
  // The volume label is converted from UTF-8 because the wanted label is Windows-1252. With an
  // empty label no volume is preferred.
  auto labelled = [&](const plat::TVolume& volume) {
    return !label.empty() && AnsiSameText(plat::Utf8ToCp1252(volume.label), label);
  };
  // Volumes with the wanted label come first, then order by root: for label "Disc2", /media/b
  // labelled "disc2" is searched before /media/a labelled "Other".
  std::stable_sort(drives.begin(), drives.end(), [&](const plat::TVolume& a, const plat::TVolume& b) {
    bool la = labelled(a), lb = labelled(b);
    if (la != lb) return la;
    return a.root < b.root;
  });
  return drives;
}

std::string TDriveMonitor::SearchDrives(const std::string& rel, plat::TDriveType type, const std::string& label) const {
  // Leading separators are dropped so that the rest can be joined below each volume's root; a name
  // made of separators alone finds nothing.
  size_t start = rel.find_first_not_of("\\/");
  if (start == std::string::npos) return {};
  std::string below = rel.substr(start);
  for (const plat::TVolume& volume : Drives(type, label)) {
    // A name that cannot be joined within this root skips the volume, and the search goes on with
    // the next.
    std::optional<std::string> candidate = plat::ConfinedJoin(volume.root, below);
    if (!candidate) continue;
    std::string found = UsablePath(plat::FromNativePath(*candidate));
    if (!found.empty()) return found;
  }
  return {};
}

std::string TDriveMonitor::Locate(const std::string& fileName, const std::string& label) {
  // The history tests paths with its own check, which has to match the monitor's before
  // FirstUsable runs.
  FHistory.OnCheckFile = OnCheckFile;
  std::string rel = WithoutDrive(fileName);
  std::string result = UsablePath(rel);
  if (result.empty()) result = FHistory.FirstUsable(rel);
  // Removable drives (floppies, memory sticks) are not searched.
  for (plat::TDriveType type : {plat::TDriveType::CDRom, plat::TDriveType::Fixed, plat::TDriveType::Remote}) {
    if (!result.empty()) break;
    result = SearchDrives(rel, type, label);
  }
  // The answer is tested again because an aborted dialog returns the name it was given.
  if (result.empty()) result = UsablePath(Ask(rel, label));
  if (result.empty()) return {};
  FHistory.Remember(rel, result);
  return result;
}

// Returns the root of the innermost volume holding the path, without its trailing slash, or empty
// for a relative path. The longest matching root wins, since "/" is a prefix of every absolute
// path.
std::string TDriveMonitor::DriveOf(const std::string& path1252) const {
  std::string native = plat::NativePath(path1252);
  if (native.empty() || native.front() != '/') return {};
  std::string best;
  for (const plat::TVolume& volume : FVolumes.MountedVolumes()) {
    const std::string& root = volume.root;
    bool inside = native.rfind(root, 0) == 0 || native + "/" == root;
    if (inside && root.size() > best.size()) best = root;
  }
  // A medium not mounted now lies where it would be mounted, not on the volume below its
  // mount folder (often the program's own).
  for (const char* base : {"/media/", "/run/media/", "/mnt/"}) {
    const std::string media(base);
    if (native.rfind(media, 0) != 0 || best.rfind(media, 0) == 0) continue;
    // With only "/" mounted, "/media/disc1/a.dat" gives "/media/disc1". A path with no further
    // slash after the mount folder keeps the volume found above.
    const size_t end = native.find('/', media.size());
    if (end != std::string::npos && end > media.size()) best = native.substr(0, end);
    break;
  }
  if (best.size() > 1 && best.back() == '/') best.pop_back();
  return plat::FromNativePath(best);
}

std::string TDriveMonitor::Ask(const std::string& fileName, const std::string& label) {
  IMediaPrompt* prompt = FPrompt ? FPrompt : MediaPrompt();
  // Without windows, off the GUI thread or while a question is open, nobody can answer.
  if (!prompt || asking || !plat::IsGuiThread()) return {};
  if (prompt->Declined(label)) return {};
  bool noChange = GlobalTools && GlobalTools->FNoCDChange;
  std::string exeDrive = AnsiLowerCase(DriveOf(plat::FromNativePath(plat::ProgramFile())));
  std::string searchDrive = AnsiLowerCase(DriveOf(fileName));
  LogDebug("Dialog for Installcd for EXE-DRIVE=" + exeDrive + " Search-DRIVE=" + searchDrive +
           " NoCDChange=" + (noChange ? "1" : "0"));
  asking = true;
  // Clears the flag on every way out, exceptions included; otherwise no later question could be
  // asked.
  struct TDone {
    ~TDone() { asking = false; }
  } done;
  // The dialog opens only if changing disks is allowed and the file is not on the program's own
  // drive. An empty search drive, as for a relative name, does not block it.
  if (!noChange && (searchDrive.empty() || searchDrive != exeDrive)) {
    TfCDMonDlg dialog(*prompt, label, *this);
    std::string found = dialog.Execute(fileName);
    // No usable file means the dialog was aborted, which is noted under the label for the Declined
    // test above.
    if (UsablePath(found).empty()) prompt->NoteDeclined(label);
    return found;
  }
  prompt->ShowMessage(
      GetText(GlobalTools ? GlobalTools->FLanguage.get() : nullptr, "CANNOTCHANGEDISK", kCannotChangeDisk, {label}));
  prompt->NoteDeclined(label);
  return {};
}

// --- TfCDMonDlg -------------------------------------------------------------------------

TfCDMonDlg::TfCDMonDlg(IMediaPrompt& host, const std::string& label, const TDriveMonitor& monitor)
    : FHost(host), FMonitor(monitor), FLabel(label) {
  FInsertText = "Bitte legen Sie die CD mit der Aufschrift \"" + label + "\" ein.";
  FWindow = host.CreateCDMonWindow(*this);
  FWindow->SetCaption(CDMonCaption);
  FWindow->SetInsertText(FInsertText);
  StartTimer(FAnimationTimer);
}

TfCDMonDlg::~TfCDMonDlg() = default;

void TfCDMonDlg::StartTimer(TTimer& timer) {
  timer.enabled = true;
  timer.due = FHost.Now() + timer.interval;
}

// Runs the dialog as a loop over two timers and returns the path found, or the given name
// unchanged after an abort. The first check comes one interval after opening.
std::string TfCDMonDlg::Execute(const std::string& fileName) {
  FFileName = fileName;
  StartTimer(FCheckTimer);
  FClosed = false;
  FWindow->ShowModal();
  while (!FClosed) {
    // Waits until the earlier of the enabled timers is due; with none enabled, only messages can
    // end the wait.
    BusyClock::time_point until = BusyClock::time_point::max();
    for (const TTimer* timer : {&FAnimationTimer, &FCheckTimer}) {
      if (timer->enabled) until = std::min(until, timer->due);
    }
    FHost.WaitForMessages(*this, until);
    // The abort button may have been handled during the wait, and then no further check may run.
    if (FClosed) break;
    BusyClock::time_point now = FHost.Now();
    if (FAnimationTimer.enabled && FAnimationTimer.due <= now) Animate();
    if (FCheckTimer.enabled && FCheckTimer.due <= now) Check();
  }
  FWindow->Hide();
  return FFileName;
}

void TfCDMonDlg::Animate() {
  FWindow->SetAnimationText(kAnimationFrames[FFrame]);
  FFrame = (FFrame + 1) % 4;
  StartTimer(FAnimationTimer);
}

void TfCDMonDlg::Check() {
  FCheckTimer.enabled = false;
  FAnimationTimer.enabled = false;
  FWindow->SetAnimationText(CDMonChecking);
  std::string candidate = FMonitor.UsablePath(FFileName);
  // Only CD drives are polled here, as Locate has already been through the fixed and remote ones.
  if (candidate.empty()) candidate = FMonitor.SearchDrives(FFileName, plat::TDriveType::CDRom, FLabel);
  if (!candidate.empty()) {
    FFileName = candidate;
    FClosed = true;
  }
  // Restarted after the search, so both intervals count from its end and a slow drive does not
  // make the next check due at once.
  StartTimer(FCheckTimer);
  StartTimer(FAnimationTimer);
}

void TfCDMonDlg::btAbortClick() { FClosed = true; }
