#include "core/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/logging.h"
#include "core/options.h"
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

// The canonical native path, or empty when it does not resolve.
std::string Canonical(const std::string& nativePath) {
  char* resolved = ::realpath(nativePath.c_str(), nullptr);
  if (!resolved) return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}

bool IsDecimal(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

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
}

TTools::~TTools() {
  WriteRunningMark(0);
  // The book set goes first: closing it may still read the options and the language.
  FResultDom.reset();
  FBookSet.reset();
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
  FContentNoticeDate = TryStrToDate(ini.ReadString("content", "timeout", ""), date) ? date : Now();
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
      if (!(dismissed < FContentNoticeDate)) FContentNoticeActive = false;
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

void TTools::ReadDynamicToc() {
  plat::TRegistry reg(plat::RootKey::CurrentUser);
  if (!reg.OpenKeyReadOnly(FRegistryPath + "\\DynamicToc")) return;
  std::vector<std::string> names = reg.GetValueNames();
  std::erase(names, std::string());
  // Saved as "0".."n" in list order; the numbers decide, whatever order a store lists.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    bool na = IsDecimal(a), nb = IsDecimal(b);
    if (na != nb) return na;
    return na && std::stol(a) < std::stol(b);
  });
  FDynamicToc.Clear();
  for (const auto& name : names) {
    std::string line = reg.ReadString(name);
    if (auto comma = line.find(','); comma != std::string::npos) line[comma] = '=';
    FDynamicToc.Add(line);
  }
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
  plat::TRegistry toc{plat::RootKey::CurrentUser};
};

// The overlay's lines as values "0", "1", ... with the first "=" turned into ",", in place
// of every value the key held.
void WriteDynamicTocValues(const TTools& tools, plat::TRegistry& key) {
  for (const auto& name : key.GetValueNames()) key.DeleteValue(name);
  for (int i = 0; i < tools.FDynamicToc.Count(); ++i) {
    std::string line = tools.FDynamicToc[i];
    if (auto equals = line.find('='); equals != std::string::npos) line[equals] = ',';
    key.WriteString(std::to_string(i), line);
  }
}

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

  if (keys.toc.OpenKey(path + "\\DynamicToc", true)) {
    WriteDynamicTocValues(tools, keys.toc);
  } else {
    LogRegistryError("DynamicToc", kUserKeyText + path.substr(1) + "\\DynamicToc");
  }
}

// Saves what is still pending; the first failure's reason goes into error.
bool CloseExitKeys(TExitKeys& keys, std::string& error) {
  bool saved = true;
  for (plat::TRegistry* reg : {&keys.main, &keys.config, &keys.toc}) {
    if (!reg->CloseKey() && saved) {
      saved = false;
      error = reg->LastError();
    }
  }
  return saved;
}

}  // namespace

bool TTools::SaveDynamicToc() {
  BuildRegistryPath();
  plat::TRegistry toc(plat::RootKey::CurrentUser);
  if (!toc.OpenKey(FRegistryPath + "\\DynamicToc", true)) {
    LogRegistryError("DynamicToc", kUserKeyText + FRegistryPath.substr(1) + "\\DynamicToc");
    return false;
  }
  WriteDynamicTocValues(*this, toc);
  if (toc.CloseKey()) return true;
  LogRegistryError("DynamicToc", kUserKeyText + FRegistryPath.substr(1) + ": " + toc.LastError());
  return false;
}

bool TTools::SaveRegistryValues() {
  BuildRegistryPath();
  TExitKeys keys;
  WriteExitValues(*this, keys);
  std::string error;
  if (CloseExitKeys(keys, error)) return true;
  LogRegistryError("Main", kUserKeyText + FRegistryPath.substr(1) + ": " + error);
  return false;
}

bool TTools::SaveSettings() {
  BuildRegistryPath();
  TExitKeys keys;
  WriteExitValues(*this, keys);
  // The lists' save closes their keys first and so takes the values above along: the
  // whole exit is one replacement of the hive.
  bool listsSaved = true;
  if (FBookSet) {
    if (IStartupMachines* machines = GetStartupMachines()) listsSaved = machines->SaveUserData(*FBookSet);
  }
  std::string error;
  const bool valuesSaved = CloseExitKeys(keys, error);
  if (valuesSaved && listsSaved) return true;

  // Only logged: the reader was told at start when nothing can be stored (LoadUserData),
  // and the exit shows no box of its own.
  LogError("The settings could not be saved" + (error.empty() ? std::string() : ": " + error));
  return false;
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
  // No drives here: the copy counts as "on the same drive" when it is the running program.
  std::string canonical = Canonical(native);
  if (canonical.empty() || canonical == Canonical(program)) return false;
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
