// The settings object's start: the book set, the rule sets and the start layout on the
// values of the product configuration and the settings store.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

IStartupMachines* gStartupMachines = nullptr;

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

// The folder of a path, without its trailing delimiter; empty when it names none.
std::string FolderOf(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

// The folder of a path with its trailing delimiter; empty when it names none.
std::string FolderWithDelimiterOf(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

bool HasExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t start = name.find_last_of("/\\:");
  return dot != std::string::npos && (start == std::string::npos || dot > start);
}

// Names written on a case-insensitive file system are found in any case.
std::string ResolvedNative(const std::string& path1252) {
  return plat::ResolveCaseInsensitive(plat::NativePath(path1252));
}

bool FileThere(const std::string& path1252) {
  const std::string native = ResolvedNative(path1252);
  return !native.empty() && plat::FileExists(native);
}

}  // namespace

void SetStartupMachines(IStartupMachines* machines) { gStartupMachines = machines; }
IStartupMachines* GetStartupMachines() { return gStartupMachines; }

std::string TTools::ProgramPath(const std::string& name) const {
  const bool absolute = (!name.empty() && IsDelimiter(name[0])) || (name.size() >= 2 && name[1] == ':');
  return absolute ? name : FProgramDir + name;
}

bool TTools::Init() {
  IStartupMachines* machines = gStartupMachines;
  if (!machines) LogError("Init: no book library installed, no books are opened");

  if (machines) FBookSet = machines->CreateBookSet(*this);
  ReadProductConfig();
  if (!FSymbolsDB && machines) FSymbolsDB = machines->CreateSymbolsDB(FSymbolsDir);
  ReadRegistrySettings();
  LoadRuleFiles();
  BuildLayoutMenu();
  LoadWordWrapChars();
  return true;
}

void TTools::LoadRuleFiles() {
  IStartupMachines* machines = gStartupMachines;

  FKeyEntities = std::make_unique<TStringList>();
  FKeyEntities->SetSorted(true);
  FReplaceRules = std::make_unique<TStringList>();
  const std::string entities = LoadFileToString(FProgramDir + KeyEntityFileName);
  if (!entities.empty()) FKeyEntities->SetText(entities);

  if (machines) machines->LoadWordWrapRules(FProgramDir + KeyWordWrapFileName, *FReplaceRules);

  FPhoneticIndex.reset();
  const std::string phonetic = LoadFileToString(FProgramDir + PhoneticFileName);
  if (!phonetic.empty() && machines) FPhoneticIndex = machines->CreatePhoneticIndex(phonetic);
}

void TTools::ReadRegistrySettings() {
  ReadRegistryValues();

  if (std::string language = FOptions.Values(Opt::LANGUAGE); !language.empty()) FLanguageCode = language;
  SetLanguage(FLanguageCode);

  IStartupMachines* machines = gStartupMachines;
  if (machines && FBookSet) RegisterBooks(*machines);

  ChooseStartLayout();

  if (machines && FBookSet) {
    machines->LoadUserData(*FBookSet);
    // What an exit could not store, before anything else is saved.
    TakeInRecovery();

    // An update delivered beside the program; the book set merges it by its own mode.
    const std::string update = ResolvedNative(FProgramDir + "Update");
    if (!update.empty() && plat::DirectoryExists(update) &&
        FileThere(plat::FromNativePath(update) + "/" + MainBookConfigName)) {
      machines->AddBook(*FBookSet, plat::FromNativePath(update) + "\\mainbook", MainBookKey);
    }
  }
}

void TTools::RegisterBooks(IStartupMachines& machines) {
  TBookSet& books = *FBookSet;
  std::string mainPath;
  if (!FMainbookPath.empty()) {
    mainPath = ProgramPath(FMainbookPath);
    if (!IsDelimiter(mainPath.back())) mainPath += '\\';
  } else {
    mainPath = FProgramDir;
  }
  machines.AddBook(books, mainPath + "mainbook\\mainbook", MainBookKey);
  FProductVersion = machines.BookProductVersion(books, MainBookKey);

  plat::TRegistry reg(plat::RootKey::CurrentUser);
  if (!reg.OpenKeyReadOnly(FRegistryPath + "\\books")) return;
  std::vector<std::pair<std::string, std::string>> registered;
  for (const std::string& name : reg.GetValueNames()) registered.emplace_back(name, reg.ReadString(name));
  reg.CloseKey();
  if (registered.empty()) return;

  // A books value inside a publication's folder stands for that whole publication.
  const std::string holder = FolderWithDelimiterOf(FolderOf(registered.front().second));
  if (!holder.empty() && FileThere(ProgramPath(holder + MainBookConfigName))) {
    machines.AddBook(books, ProgramPath(holder + "mainbook"), MainBookKey);
    return;
  }
  for (const auto& [name, value] : registered) {
    // An empty path names no book (it would stand for the program folder).
    if (value.empty()) continue;
    std::string key = name;
    std::replace(key.begin(), key.end(), '\\', '/');
    if (key.find('/') == std::string::npos) key += "/mainbook";
    const std::string path = ProgramPath(value);
    if (FileThere(FolderWithDelimiterOf(path) + MainBookConfigName)) machines.AddBook(books, path, key);
  }
}

void TTools::ChooseStartLayout() {
  if (std::string start = FOptions.Values(Opt::STARTLAYOUT); !start.empty()) {
    if (!HasExtension(start)) start += ".qll";
    if (FileThere(ProgramPath(start))) FLayoutFile = start;
  }
  if (FLayoutFile.empty() && FLayouts.Count() > 0) {
    std::string first = FLayouts[0];
    if (const size_t equals = first.find('='); equals != std::string::npos) first.resize(equals);
    if (!HasExtension(first)) first += ".qll";
    FLayoutFile = first;
  }
}
