#include "core/settings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/globals.h"
#include "core/language.h"
#include "core/listmerge.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/storefailurenotice.h"
#include "core/routines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

TTools* GlobalTools = nullptr;
std::string LayoutImageDir;

namespace {

IPrinterSource* gPrinterSource = nullptr;

const char kUserKeyText[] = "HKEY_CURRENT_USER\\";

bool IsDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The contents edits in a hive (below).
std::vector<std::string> StoredDynamicToc(const plat::SettingsHive& hive, const std::string& key);
void WriteDynamicToc(plat::SettingsHive& hive, const std::string& key, const std::vector<std::string>& lines);

}  // namespace

void SetPrinterSource(IPrinterSource* source) { gPrinterSource = source; }
IPrinterSource* GetPrinterSource() { return gPrinterSource; }

TTools::TTools()
    : FPrinter([this, source = gPrinterSource]() -> IPrinter* {
        IPrinter* printer = nullptr;
        try {
          printer = source ? source->CurrentPrinter() : nullptr;
          // The orientation is the one the printer had when it was taken.
          if (printer && FPrinterOrientation.Pending()) FPrinterOrientation = printer->Orientation();
        } catch (...) {
          // A failing printer query leaves the program without a printer choice.
        }
        return printer;
      }),
      FPrinterOrientation([this]() -> uint8_t {
        try {
          IPrinter* printer = FPrinter;
          return printer ? printer->Orientation() : 0;
        } catch (...) {
          return 0;
        }
      }),
      FProgramDir(ProgramDir) {
  FLayoutFile.clear();
  if (FOptions.IndexOfName(Opt::WILDCARDS) < 0) FOptions.SetValue(Opt::WILDCARDS, "*");
  FDynamicTocPart = FUserHiveParts->Add({[this] { return DynamicTocUnsaved(); },
                                         [this](plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
                                           WriteDynamicTocInto(hive, asStored);
                                         },
                                         [this] { DynamicTocStored(); },
                                         [this](plat::SettingsHive& into, const std::string& base,
                                                const std::string& mine) {
                                           BuildRegistryPath();
                                           const std::string key = FRegistryPath + "\\DynamicToc";
                                           WriteDynamicToc(into, base + key, FDynamicTocStored);
                                           WriteDynamicToc(into, mine + key,
                                                           std::vector<std::string>(FDynamicToc.begin(), FDynamicToc.end()));
                                         },
                                         [this](const plat::SettingsHive& from, const std::string& base,
                                                const std::string& mine) {
                                           BuildRegistryPath();
                                           const std::string key = FRegistryPath + "\\DynamicToc";
                                           if (!from.KeyExists(mine + key)) return false;
                                           FDynamicTocStored = StoredDynamicToc(from, base + key);
                                           FDynamicTocStoredKnown = true;
                                           FDynamicToc.Clear();
                                           for (const std::string& line : StoredDynamicToc(from, mine + key))
                                             FDynamicToc.Add(line);
                                           return true;
                                         },
                                         [this] { return FDynamicTocStoredKnown; }});
}

TTools::~TTools() {
  WriteRunningMark(0);
  // The book set goes first: closing it may still read the options and the language.
  FResultDom.reset();
  FBookSet.reset();
  FUserHiveParts->Remove(FDynamicTocPart);
  FLanguage.reset();
  FLayouts.Clear();
  FOptions.Clear();
  FReg2Exe.Clear();
  FSessionIni.Clear();
  FDynamicToc.Clear();
  FVariables.Clear();
  FLayoutVariables.Clear();
  FWordWrapChars.Clear();
  FKeyEntities.reset();
  FReplaceRules.reset();
  FPhoneticIndex.reset();
  FSymbolsDB.reset();
}

void TTools::BuildRegistryPath() { FRegistryPath = "\\SOFTWARE\\" + FGroup + "\\" + FProjectName; }

// ---------------------------------------------------------------------------------------
// Product configuration

void TTools::ReadProductConfig() {
  TMemIniFile ini(FProgramDir + ProductConfigFileName);
  const char main[] = "Quillarium";
  FGroup = ini.ReadString(main, "Group", FGroup);
  FProjectTitle = ini.ReadString(main, "ProjectTitle", FProjectTitle);
  FProjectName = ini.ReadString(main, "ProjectName", FProjectName);
  FProductVersion = ini.ReadString(main, "ProductVersion", FProductVersion);
  FSymbolsDir = ini.ReadString(main, "Symbols", "Symbols");
  IncludeTrailingSlash(FSymbolsDir);
  FMainbookPath = ini.ReadString(main, "mainbookPath", "");
  FRunAsWebserver = ini.ReadBool(main, "RunAsWebserver", true);
  std::string startup = ini.ReadString(main, "StartupImage", "");
  if (!startup.empty()) {
    FStartupImage = GetToken(startup, ',', 0);
    // A negative count would keep the picture for ever; it counts as none given.
    int32_t seconds = ParseInt(GetToken(startup, ',', 1));
    FStartupSeconds = seconds > 0 ? static_cast<uint32_t>(seconds) : 5;
  }

  // Every system here is of the NT family, so [Layout9x] only counts where it could.
  ini.ReadSectionValues(!IsWinNT() && ini.SectionExists("Layout9x") ? "Layout9x" : "Layout", FLayouts);

  FPrintMarginLeft = ini.ReadInteger("PrintMargins", "left", 20);
  FPrintMarginTop = ini.ReadInteger("PrintMargins", "top", 20);
  FPrintMarginRight = ini.ReadInteger("PrintMargins", "right", 20);
  FPrintMarginBottom = ini.ReadInteger("PrintMargins", "bottom", 25);
  FFontBasePercent = ini.ReadInteger("PrintMargins", "FontBasePercent", 100);
  FHeaderMargin = static_cast<uint32_t>(ini.ReadInteger("PrintMargins", "headermargin", 13));
  FFooterMargin = static_cast<uint32_t>(ini.ReadInteger("PrintMargins", "footermargin", 13));

  // As with every INI date, a value that is no date counts as missing.
  TDateTime date = 0;
  FContentNoticeDated = TryStrToDate(ini.ReadString("content", "timeout", ""), date);
  FContentNoticeDate = FContentNoticeDated ? date : Now();
  FContentNoticeText = ini.ReadString("content", "info", "");
  FContentNoticeActive = !FContentNoticeText.empty();
}

// ---------------------------------------------------------------------------------------
// Settings store at start

void TTools::WriteRunningMark(int32_t value) {
  plat::TRegistry reg(plat::RootKey::CurrentUser);
  std::string key = UninstallKey + FProjectTitle;
  if (reg.OpenKey(key, false)) {
    reg.WriteInteger("Running", value);
    reg.CloseKey();
  } else {
    LogRegistryError(value ? "SaveRunningInfo" : "RunningInfo", kUserKeyText + key.substr(1));
  }
}

void TTools::ReadWindowAndCopyValues(bool machine) {
  plat::TRegistry reg(machine ? plat::RootKey::LocalMachine : plat::RootKey::CurrentUser);
  if (!reg.OpenKeyReadOnly(FRegistryPath)) return;
  // The machine's values are taken as they are (missing ones empty); a user value replaces
  // the machine's only where the user has one.
  auto read = [&](const char* name, std::string& field) {
    if (machine || reg.ValueExists(name)) field = reg.ReadString(name);
  };
  read(RegLastLayout, FLayoutFile);
  read(RegLocalPath, FLocalPath);
  read(RegUserName, FUserName);
  read(RegCompanyName, FCompanyName);
  read(RegMainWindowPos, FMainWindowPos);
  if (reg.ValueExists(RegNoCDChange)) FNoCDChange = reg.ReadString(RegNoCDChange) == "1";

  if (!machine && FContentNoticeActive && reg.ValueExists(RegNoContentTimeout)) {
    std::string bytes = reg.ReadBinaryData(RegNoContentTimeout);
    TDateTime dismissed = 0;
    if (bytes.size() != sizeof dismissed) {
      FContentNoticeActive = false;
    } else {
      std::memcpy(&dismissed, bytes.data(), sizeof dismissed);
      if (!FContentNoticeDated || !(dismissed < FContentNoticeDate)) FContentNoticeActive = false;
    }
  }
}

void TTools::ReadNamedValues(const std::string& subKey, TStringList& list) {
  list.Clear();
  plat::TRegistry machine(plat::RootKey::LocalMachine);
  if (machine.OpenKeyReadOnly(FRegistryPath + subKey)) {
    for (const auto& name : machine.GetValueNames())
      list.Add(name.empty() ? name : name + "=" + machine.ReadString(name));
  }
  plat::TRegistry user(plat::RootKey::CurrentUser);
  if (user.OpenKeyReadOnly(FRegistryPath + subKey)) {
    for (const auto& name : user.GetValueNames())
      if (!name.empty()) list.SetValue(name, user.ReadString(name));
  }
}

namespace {

std::string TocKeyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// The contents edits as stored: values "0".."n" in the numbers' order (whatever order a
// store lists them in), the first "," of each turned into "=".
std::vector<std::string> StoredDynamicToc(const plat::SettingsHive& hive, const std::string& key) {
  std::vector<std::string> names = hive.ValueNames(key);
  std::erase(names, std::string());
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    bool na = IsDecimal(a), nb = IsDecimal(b);
    if (na != nb) return na;
    return na && std::stol(a) < std::stol(b);
  });
  std::vector<std::string> lines;
  for (const auto& name : names) {
    const plat::SettingsValue* value = hive.FindValue(key, name);
    std::string line = value && value->kind == plat::SettingsValue::Kind::String ? value->bytes : std::string();
    if (auto comma = line.find(','); comma != std::string::npos) line[comma] = '=';
    lines.push_back(std::move(line));
  }
  return lines;
}

// The lines as values "0", "1", ... with the first "=" turned into ",", in place of every
// value the key held.
void WriteDynamicToc(plat::SettingsHive& hive, const std::string& key, const std::vector<std::string>& lines) {
  hive.DeleteValues(key);
  hive.CreateKey(key);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (auto equals = line.find('='); equals != std::string::npos) line[equals] = ',';
    hive.SetValue(key, std::to_string(i), plat::SettingsValue::String(line));
  }
}

// A key for an entry that lost its key to another process's entry: the same parent, after
// its last sibling (before the first, for an entry before the book's children).
std::string FreeSiblingTocKey(const std::string& key, const std::vector<std::string>& lines) {
  const size_t dot = key.rfind('.');
  const std::string prefix = dot == std::string::npos ? std::string() : key.substr(0, dot + 1);
  const long number = std::strtol(key.c_str() + prefix.size(), nullptr, 10);
  long free = number;
  for (const std::string& line : lines) {
    const std::string other = TocKeyOf(line);
    if (other.size() <= prefix.size() || other.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = other.substr(prefix.size());
    if (rest.find('.') != std::string::npos || !IsDecimal(rest[0] == '-' ? rest.substr(1) : rest)) continue;
    const long taken = std::strtol(rest.c_str(), nullptr, 10);
    free = number < 0 ? std::min(free, taken) : std::max(free, taken);
  }
  return prefix + std::to_string(number < 0 ? free - 1 : free + 1);
}

std::vector<std::string> MergeDynamicToc(const std::vector<std::string>& base, std::vector<std::string> mine,
                                         const std::vector<std::string>& theirs,
                                         std::vector<std::pair<std::string, std::string>>& moved,
                                         const TDeletedIds& theirDeleted, TDeletedIds& deletedNow,
                                         const std::vector<std::string>& deletedHere) {
  std::unordered_map<std::string, const std::string*> baseAt, theirAt;
  for (const std::string& line : base) baseAt.try_emplace(TocKeyOf(line), &line);
  for (const std::string& line : theirs) theirAt.try_emplace(TocKeyOf(line), &line);
  // Keys are places, not names: an entry both processes put at the same place keeps theirs
  // there and moves this one's on.
  std::vector<std::string> taken = theirs;
  taken.insert(taken.end(), mine.begin(), mine.end());
  for (std::string& line : mine) {
    const std::string key = TocKeyOf(line);
    auto before = baseAt.find(key);
    auto their = theirAt.find(key);
    if (before != baseAt.end() && *before->second == line) continue;
    if (their == theirAt.end() || *their->second == line) continue;
    if (before != baseAt.end() && *their->second == *before->second) continue;
    const std::string free = FreeSiblingTocKey(key, taken);
    moved.emplace_back(key, free);
    line = free + line.substr(key.size());
    taken.push_back(line);
  }
  return MergeById(base, mine, theirs, TocKeyOf, MineWins<std::string>, theirDeleted, &deletedNow,
                   DeletedIdsToKeep(), deletedHere);
}

}  // namespace

void TTools::ReadDynamicToc() {
  const std::string key = FRegistryPath + "\\DynamicToc";
  const plat::SettingsHive hive = plat::TRegistry(plat::RootKey::CurrentUser).HiveCopy();
  FDynamicTocStored = StoredDynamicToc(hive, key);
  FDynamicTocStoredKnown = true;
  if (!hive.KeyExists(key)) return;
  FDynamicToc.Clear();
  for (const auto& line : FDynamicTocStored) FDynamicToc.Add(line);
}

void TTools::ReadRegistryValues() {
  BuildRegistryPath();
  WriteRunningMark(1);
  ReadWindowAndCopyValues(true);
  ReadWindowAndCopyValues(false);
  ReadNamedValues("\\UserConfig", FOptions);
  ReadNamedValues("\\REG2EXE", FReg2Exe);
  ReadDynamicToc();
}

// ---------------------------------------------------------------------------------------
// Settings store at exit

namespace {

// The user-hive keys of the exit. None is closed before all are written: the store saves
// every pending change of the hive at the first close, so the old values are replaced by
// the new ones in one step and never deleted before.
struct TExitKeys {
  plat::TRegistry main{plat::RootKey::CurrentUser};
  plat::TRegistry config{plat::RootKey::CurrentUser};
};

void WriteExitValues(const TTools& tools, TExitKeys& keys) {
  const std::string& path = tools.FRegistryPath;
  if (keys.main.OpenKey(path, true)) {
    keys.main.WriteString(RegMainWindowPos, tools.FMainWindowPos);
    if (!tools.FContentNoticeText.empty() && !tools.FContentNoticeActive) {
      std::string bytes(sizeof tools.FContentNoticeDate, '\0');
      std::memcpy(bytes.data(), &tools.FContentNoticeDate, sizeof tools.FContentNoticeDate);
      keys.main.WriteBinaryData(RegNoContentTimeout, bytes);
    }
  } else {
    LogRegistryError("Main", kUserKeyText + path.substr(1));
  }

  auto replaceValues = [](plat::TRegistry& reg) {
    for (const auto& name : reg.GetValueNames()) reg.DeleteValue(name);
  };
  if (keys.config.OpenKey(path + "\\UserConfig", true)) {
    replaceValues(keys.config);
    // A line without a name would become the key's default value, which no reader takes.
    for (int i = 0; i < tools.FOptions.Count(); ++i)
      if (std::string name = tools.FOptions.Names(i); !name.empty())
        keys.config.WriteString(name, tools.FOptions.ValueFromIndex(i));
  } else {
    LogRegistryError("UserConfig", kUserKeyText + path.substr(1) + "\\UserConfig");
  }
}

// Saves what is still pending; the first failure's reason goes into error.
bool CloseExitKeys(TExitKeys& keys, std::string& error) {
  bool saved = true;
  for (plat::TRegistry* reg : {&keys.main, &keys.config}) {
    if (!reg->CloseKey() && saved) {
      saved = false;
      error = reg->LastError();
    }
  }
  return saved;
}

}  // namespace

bool TTools::DynamicTocUnsaved() const {
  return !FDynamicTocStoredKnown || !std::equal(FDynamicToc.begin(), FDynamicToc.end(), FDynamicTocStored.begin(),
                                                FDynamicTocStored.end());
}

void TTools::WriteDynamicTocInto(plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
  BuildRegistryPath();
  const std::string key = FRegistryPath + "\\DynamicToc";
  const std::string deletedKey = FRegistryPath + "\\" + DeletedEntriesKey + "\\DynamicToc";
  const std::vector<std::string> mine(FDynamicToc.begin(), FDynamicToc.end());
  FDynamicTocMovesWritten.clear();
  const TDeletedIds stored = ReadDeletedIds(asStored, deletedKey);
  TDeletedIds deleted = stored;
  // Never read: what this object holds replaces what is stored.
  const std::vector<std::string> lines =
      FDynamicTocStoredKnown ? MergeDynamicToc(FDynamicTocStored, mine, StoredDynamicToc(asStored, key),
                                               FDynamicTocMovesWritten, stored, deleted, FDynamicTocDeletedHere)
                             : mine;
  WriteDeletedIds(hive, deletedKey, deleted);
  WriteDynamicToc(hive, key, lines);
}

void TTools::DynamicTocStored() {
  // An entry that went to another key must be edited and deleted there: left at the old
  // one, a later deletion would miss it and an edit would copy it.
  for (const auto& [from, to] : FDynamicTocMovesWritten) {
    for (int i = 0; i < FDynamicToc.Count(); ++i) {
      if (TocKeyOf(FDynamicToc[i]) != from) continue;
      FDynamicToc.SetString(i, to + FDynamicToc[i].substr(from.size()));
      break;
    }
  }
  FDynamicTocMovesUntold.insert(FDynamicTocMovesUntold.end(), FDynamicTocMovesWritten.begin(),
                                FDynamicTocMovesWritten.end());
  FDynamicTocMovesWritten.clear();
  const std::vector<std::string> written(FDynamicToc.begin(), FDynamicToc.end());
  if (FDynamicTocStoredKnown) NoteDeletedHere(FDynamicTocDeletedHere, FDynamicTocStored, written, TocKeyOf);
  FDynamicTocStored = written;
  FDynamicTocStoredKnown = true;
  FStoreFailureNotice->Saved();
}

bool TTools::SaveDynamicToc(std::vector<std::pair<std::string, std::string>>* moved) {
  BuildRegistryPath();
  plat::TRegistry reg(plat::RootKey::CurrentUser);
  std::vector<int> along;
  // Read, merge and write under the store's lock, so no other reader's save comes between.
  const bool saved = reg.UpdateHive([&](plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
    WriteDynamicTocInto(hive, asStored);
    along = FUserHiveParts->WriteOthers(FDynamicTocPart, hive, asStored);
    return true;
  });
  TellHiveDamage(reg, FLanguage.get(), OnShowMessage);
  if (saved) {
    DynamicTocStored();
    FUserHiveParts->Stored(along);
    if (moved) *moved = std::move(FDynamicTocMovesUntold);
    FDynamicTocMovesUntold.clear();
    return true;
  }
  LogRegistryError("DynamicToc", kUserKeyText + FRegistryPath.substr(1) + "\\DynamicToc");
  const std::string reason = FileFailureText(FLanguage.get(), reg.LastFailure());
  LogError(GetText(FLanguage.get(), "ContentsEditsNotSavedLog",
                   "Die \xC4nderungen am Inhaltsverzeichnis konnten nicht gespeichert werden.") +
           (reason.empty() ? std::string() : " " + reason));
  if (OnShowMessage && FStoreFailureNotice->TakeTurnToTell()) {
    OnShowMessage(reg.LastSaveFoundLocked()
                      ? HiveLockedMessage(FLanguage.get())
                      : GetText(FLanguage.get(), "CannotSaveContentsEdits",
                                "ACHTUNG: Die \xC4nderungen am Inhaltsverzeichnis konnten nicht gespeichert werden. Sie "
                                "bleiben erhalten, solange das Programm l\xE4uft, und werden bei jeder weiteren "
                                "\xC4nderung und beim Beenden erneut gespeichert; bitte schaffen Sie Platz auf dem "
                                "Datentr\xE4ger oder pr\xFC" "fen Sie die Schreibrechte des Ordners.") +
                          "\r\n" + reason);
  }
  return false;
}

bool TTools::SaveSettings(std::string* why) {
  BuildRegistryPath();
  TExitKeys keys;
  WriteExitValues(*this, keys);
  // The lists' save takes the values above and the contents edits along: the whole exit
  // is one replacement of the hive. Only what it could not store is tried again alone.
  bool listsSaved = true;
  if (FBookSet) {
    if (IStartupMachines* machines = GetStartupMachines()) listsSaved = machines->SaveUserData(*FBookSet);
  }
  const bool tocSaved = !DynamicTocUnsaved() || SaveDynamicToc();
  std::string error;
  const bool valuesSaved = CloseExitKeys(keys, error);
  if (valuesSaved && listsSaved && tocSaved) return true;

  // The savers above told the reader (once for the whole store); this line is for the log.
  const std::string reason = FileFailureText(FLanguage.get(), plat::TRegistry().LastFailure());
  if (!error.empty()) LogDebug("Settings not saved: " + plat::FromNativePath(error));
  LogError(GetText(FLanguage.get(), "SettingsNotSavedLog", "Die Einstellungen konnten nicht gespeichert werden.") +
           (reason.empty() ? std::string() : " " + reason));
  if (why) *why = reason;
  return false;
}

bool TTools::SaveSettingsAtExit(int lockWaitMilliseconds, std::string& error, bool& locked) {
  plat::THiveLockHold hold(lockWaitMilliseconds);
  auto show = std::exchange(OnShowMessage, [](const std::string& message) { LogInfo(message); });
  const bool saved = SaveSettings(&error);
  OnShowMessage = std::move(show);
  locked = !saved && hold.FoundLocked();
  if (locked) error = FileFailureText(FLanguage.get(), hold.Failure());
  if (!saved && error.empty())
    error = GetText(FLanguage.get(), "UserDataNotWritten",
                    "Die Datei der gespeicherten Informationen konnte nicht geschrieben werden.");
  if (saved) {
    // What this process had taken in from recovery files is stored now.
    for (const std::string& file : std::exchange(FRecoveryFilesTaken, {})) std::remove(file.c_str());
    FRecoveryKeptAs.clear();
  }
  return saved;
}

namespace {

constexpr char kRecoveryBase[] = "\\Base";
constexpr char kRecoveryMine[] = "\\Mine";

}  // namespace

std::string TTools::RecoveryFolder() { return plat::UserStateFolder() + "recovery/"; }

namespace {

bool IsRecoveryFileName(std::string_view name) {
  return name.starts_with("settings-") && name.ends_with(".recovery");
}

// Whether a recovery file holds some publication's key ("\SOFTWARE\<group>\<project>").
bool NamesAPublication(const plat::SettingsHive& kept, const std::string& mine) {
  for (const std::string& top : kept.KeyNames(mine))
    for (const std::string& group : kept.KeyNames(mine + "\\" + top))
      if (!kept.KeyNames(mine + "\\" + top + "\\" + group).empty()) return true;
  return false;
}

}  // namespace

bool TTools::KeepForRecovery(std::string& keptAs, std::string& error) {
  BuildRegistryPath();
  plat::SettingsHive kept;
  const std::string path = kRecoveryMine + FRegistryPath;
  kept.SetValue(path, RegMainWindowPos, plat::SettingsValue::String(FMainWindowPos));
  kept.CreateKey(path + "\\UserConfig");
  for (int i = 0; i < FOptions.Count(); ++i)
    if (std::string name = FOptions.Names(i); !name.empty())
      kept.SetValue(path + "\\UserConfig", name, plat::SettingsValue::String(FOptions.ValueFromIndex(i)));
  FUserHiveParts->KeepUnsaved(kept, kRecoveryBase, kRecoveryMine);
  const std::string folder = RecoveryFolder();
  plat::CreateFolders(folder);
  // A name of its own: readers that end at the same time keep a file each. Kept again
  // (the exit's last steps after the close's box), it keeps the name the box gave.
  if (FRecoveryKeptAs.empty()) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[64];
    std::snprintf(name, sizeof name, "settings-%015lld-%d.recovery", static_cast<long long>(now),
                  static_cast<int>(::getpid()));
    FRecoveryKeptAs = folder + name;
  }
  keptAs = FRecoveryKeptAs;
  if (!kept.Save(keptAs)) {
    error = FileFailureText(FLanguage.get(), kept.LastFailure());
    LogDebug("Recovery file not written: " + plat::FromNativePath(kept.LastError()));
    LogError(GetText(FLanguage.get(), "RecoveryNotKeptLog",
                     "Die Einstellungen konnten auch f\xFCr den n\xE4" "chsten Start nicht aufbewahrt werden.") +
             (error.empty() ? std::string() : " " + error));
    return false;
  }
  LogInfo(GetText(FLanguage.get(), "RecoveryKeptLog",
                  "Die nicht gespeicherten Einstellungen werden in \"%s\" aufbewahrt.",
                  {plat::FromNativePath(keptAs)}));
  // This file holds what the earlier ones held; a save that succeeds after all takes it.
  for (const std::string& file : std::exchange(FRecoveryFilesTaken, {keptAs}))
    if (file != keptAs) std::remove(file.c_str());
  return true;
}

void TTools::TakeInRecovery() {
  BuildRegistryPath();
  const std::string folder = RecoveryFolder();
  plat::CreateFolders(folder);
  // Each recovery file has a name of its own, and so have the temporary files of a write
  // of one that was killed.
  plat::RemoveSaveLeftoversIn(folder.substr(0, folder.size() - 1), IsRecoveryFileName);
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (IsRecoveryFileName(name)) files.push_back(folder + name);
    }
    ::closedir(dir);
  }
  std::sort(files.begin(), files.end());
  IStartupMachines* machines = GetStartupMachines();
  const TQLLanguage* language = FLanguage.get();
  bool tookIn = false;
  for (const std::string& file : files) {
    const std::string shownFile = plat::FromNativePath(file);
    plat::SettingsHive kept;
    if (!kept.Load(file) && !kept.Damaged()) {
      LogDebug("Recovery file not read: " + plat::FromNativePath(kept.LastError()));
      LogError(GetText(language, "RecoveryNotReadLog", "Die Datei \"%s\" konnte nicht gelesen werden.", {shownFile}) +
               " " + FileFailureText(language, kept.LastFailure()));
      continue;
    }
    // Another publication's (the folder is the user's): left for that one. A damaged file
    // that names no publication at all may be anyone's; it is put aside as damaged.
    const std::string path = kRecoveryMine + FRegistryPath;
    const bool ours = kept.KeyExists(path);
    if (!ours && (!kept.Damaged() || NamesAPublication(kept, kRecoveryMine))) continue;
    // A damaged file is kept beside itself before anything of it is taken in; only its
    // whole entries are (a value the damage cut is none).
    std::string damagedCopy;
    if (kept.Damaged()) {
      std::string copyError;
      plat::FileFailure copyFailure;
      LogDebug("Recovery file damaged: " + plat::FromNativePath(kept.LastError()));
      if (!plat::KeepDamagedCopy(file, damagedCopy, copyError, &copyFailure)) {
        LogError(GetText(language, "DamagedRecoveryNotKeptLog",
                         "Die besch\xE4" "digte Datei \"%s\" konnte nicht aufbewahrt werden und bleibt, wo sie ist.",
                         {shownFile}) +
                 " " + FileFailureText(language, copyFailure));
        continue;
      }
      LogError(GetText(language, "DamagedRecoveryLog", "Die Datei \"%s\" ist besch\xE4" "digt; aufbewahrt als \"%s\".",
                       {shownFile, plat::FromNativePath(damagedCopy)}));
    }
    const auto tellDamage = [&](const char* key, const char* text) {
      if (OnShowMessage && !damagedCopy.empty())
        OnShowMessage(GetText(language, key, text, {shownFile, plat::FromNativePath(damagedCopy)}));
    };
    if (!ours) {
      std::remove(file.c_str());
      tellDamage("DamagedRecoveryFileNothingTaken",
                 "ACHTUNG: Die Datei \"%s\", die Informationen (Notizen, Lesezeichen, etc.) f\xFCr den n\xE4" "chsten "
                 "Start aufbewahren sollte, ist besch\xE4" "digt; aus ihr konnte nichts \xFC" "bernommen werden. Sie "
                 "wird als \"%s\" aufbewahrt.");
      continue;
    }
    // The exit's values, as the exit would have stored them.
    if (const plat::SettingsValue* pos = kept.FindValue(path, RegMainWindowPos)) FMainWindowPos = pos->bytes;
    for (const std::string& name : kept.ValueNames(path + "\\UserConfig"))
      FOptions.SetValue(name, kept.FindValue(path + "\\UserConfig", name)->bytes);
    FUserHiveParts->Adopt(kept, kRecoveryBase, kRecoveryMine);
    FRecoveryFilesTaken.push_back(file);
    // Saved at once, with the other parts along.
    bool saved = true;
    if (FBookSet && machines) saved = machines->SaveUserData(*FBookSet);
    saved = saved && (!DynamicTocUnsaved() || SaveDynamicToc());
    TExitKeys keys;
    WriteExitValues(*this, keys);
    std::string error;
    saved = CloseExitKeys(keys, error) && saved;
    if (!saved) {
      LogDebug("Recovery file not stored yet: " + plat::FromNativePath(error));
      LogError(GetText(language, "RecoveryNotStoredLog",
                       "Die in \"%s\" aufbewahrten Einstellungen konnten noch nicht gespeichert werden.", {shownFile}) +
               " " + FileFailureText(language, plat::TRegistry().LastFailure()));
      return;
    }
    for (const std::string& taken : std::exchange(FRecoveryFilesTaken, {})) std::remove(taken.c_str());
    tookIn = true;
    LogInfo(GetText(language, "RecoveryStoredLog", "Die in \"%s\" aufbewahrten Einstellungen sind gespeichert.",
                    {shownFile}));
    if (!damagedCopy.empty()) {
      tellDamage("DamagedRecoveryFile",
                 "ACHTUNG: Die Datei \"%s\" mit den Informationen (Notizen, Lesezeichen, etc.), die beim letzten "
                 "Beenden nicht gespeichert werden konnten, war besch\xE4" "digt: \xDC" "bernommen wurden nur ihre "
                 "vollst\xE4ndig lesbaren Eintr\xE4ge. Die besch\xE4" "digte Datei wird als \"%s\" aufbewahrt.");
    } else if (OnShowMessage) {
      OnShowMessage(GetText(language, "RecoveredUserData",
                            "Die Informationen (Notizen, Lesezeichen, etc.), die beim letzten Beenden nicht "
                            "gespeichert werden konnten, wurden aus der Datei \"%s\" \xFC" "bernommen.",
                            {shownFile}));
    }
  }
  if (!tookIn || !FRecoveryFilesTaken.empty()) return;
  // What is shown is what is stored now, the other readers' entries included.
  if (FBookSet && machines) machines->LoadUserData(*FBookSet);
  ReadDynamicToc();
}

// ---------------------------------------------------------------------------------------
// Window position and local copy

void TTools::SaveWindowPos(const IWindowBounds& window) {
  FMainWindowPos = std::to_string(window.Left()) + "," + std::to_string(window.Top()) + "," +
                   std::to_string(window.Width()) + "," + std::to_string(window.Height());
}

void TTools::RestoreWindowPos(IWindowBounds& window) {
  if (FMainWindowPos.empty()) return;
  void (IWindowBounds::*setters[])(int32_t) = {&IWindowBounds::SetLeft, &IWindowBounds::SetTop,
                                               &IWindowBounds::SetWidth, &IWindowBounds::SetHeight};
  for (int i = 0; i < 4; ++i) {
    int32_t value = 0;
    if (TryStrToInt(GetToken(FMainWindowPos, ',', i), value)) (window.*setters[i])(value);
  }
  window.SetDesignedPlacement();
}

bool TTools::GetLocalCopyPath(std::string& path) const {
  path.clear();
  if (FLocalPath.empty()) return false;
  std::string program = plat::ProgramFile();
  std::string programName = plat::FromNativePath(program.substr(program.rfind('/') + 1));
  std::string copy = FLocalPath;
  if (copy.back() != '/' && copy.back() != '\\') copy += '/';
  copy += FProjectName + "/" + programName;

  std::string native = plat::NativePath(copy);
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A drive here is a file system: a copy on the running program's own one is not started
  // (the running program itself among them).
  struct stat running {};
  if (::stat(program.c_str(), &running) != 0 || running.st_dev == info.st_dev) return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (info.st_uid != 0 && info.st_uid != ::geteuid())) {
    LogWarning("Local copy not started, others may change it: " + copy);
    return false;
  }
  path = copy;
  return true;
}

// ---------------------------------------------------------------------------------------
// Options and language

void TTools::ApplyOptionDefaults() {
  bool reset = FOptions.IndexOfName(Opt::FIXOPTIONVERSION) >= 0 && ParseInt(FOptions.Values(Opt::FIXOPTIONVERSION)) < 1;
  FOptions.SetValue(Opt::FIXOPTIONVERSION, "1");
  for (const auto& option : OptionDefaults)
    if (reset || FOptions.IndexOfName(option.name) < 0) FOptions.SetValue(option.name, option.value);
}

void TTools::SetLanguage(const std::string& code) {
  if (FLanguage) FFormerLanguages.push_back(std::move(FLanguage));
  // The code names a file beside the program and nothing else.
  bool plain = code.find_first_of("/\\") == std::string::npos && code.find("..") == std::string::npos;
  FLanguage = std::make_unique<TQLLanguage>(plain ? FProgramDir + code + ".lll" : std::string(), false, "", "QL");
  FLanguageCode = code;
}
