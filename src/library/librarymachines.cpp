#include "library/librarymachines.h"

#include "core/settings.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/symboldb.h"
#include "library/bookset/bookset.h"
#include "library/remote/remoteclient.h"
#include "library/search/hitmarking.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/system.h"

namespace {

// The lists belong under the registry path of the settings object that owns the set,
// whichever object GlobalTools is.
uint64_t PhysicalMemory() {
  plat::MemoryStatus status;
  plat::QueryMemoryStatus(status);
  return status.totalPhys;
}

class TToolsBookSet : public TBookSet {
 public:
  explicit TToolsBookSet(const TTools& tools)
      : TBookSet(tools.FProgramDir, KeptTextBudget(PhysicalMemory())), tools_(tools) {}

 protected:
  std::string ListsRegistryPath() const override {
    return tools_.FRegistryPath.empty() ? TBookSet::ListsRegistryPath() : tools_.FRegistryPath;
  }

 private:
  const TTools& tools_;
};

class TLibraryStartupMachines : public IStartupMachines {
 public:
  TOwned<TBookSet> CreateBookSet(TTools& tools) override {
    // Books sorted by rank are bisected with the ranking: it must be there before the
    // first book opens, and it is not reloaded while the program runs.
    if (GlobalCharRanking == nullptr) LoadCharRanking();
    auto* books = new TToolsBookSet(tools);
    TOwned<TBookSet> owned = TakeOwnership<TBookSet>(books);
    books->OnShowMessage = [&tools](const std::string& message) {
      if (tools.OnShowMessage) tools.OnShowMessage(message);
    };
    books->StoreFailureNotice = tools.FStoreFailureNotice;
    books->JoinUserHiveParts(tools.FUserHiveParts);
    books->OnConfirmProtocolServer = [&tools](const std::string& server, const std::string& port) {
      return tools.OnConfirmProtocolServer && tools.OnConfirmProtocolServer(server, port);
    };
    books->OnAskDataMissing = [&tools](const std::string& message) {
      switch (tools.OnAskDataMissing ? tools.OnAskDataMissing(message) : TTools::TDataMissingChoice::Abort) {
        case TTools::TDataMissingChoice::Retry: return TBookSet::TDataMissingAnswer::Retry;
        case TTools::TDataMissingChoice::Ignore: return TBookSet::TDataMissingAnswer::Ignore;
        default: return TBookSet::TDataMissingAnswer::Abort;
      }
    };
    // A book whose section names a server is read through a remote client of its own.
    books->OnCreateRemote = TQLRemote::Create;
    books->OnTranslate = [&tools](const std::string& key, const std::string& defaultText) {
      return GetText(tools.FLanguage.get(), key, defaultText);
    };
    return owned;
  }
  void AddBook(TBookSet& books, const std::string& path, const std::string& key) override { books.AddBook(path, key); }
  std::string BookProductVersion(const TBookSet& books, const std::string& key) override {
    return books.GetBookProductVersion(key);
  }
  TOwned<TSymbolsDB> CreateSymbolsDB(const std::string& folder) override {
    return TakeOwnership(new TSymbolsDB(folder));
  }
  void LoadWordWrapRules(const std::string& fileName, TStringList& replaceRules) override {
    LoadCharWrapTable(fileName, "");
    LoadReplaceRules(&replaceRules, fileName, "");
  }
  TOwned<TPhoneticIndex> CreatePhoneticIndex(const std::string& rules) override {
    auto* index = new TPhoneticIndex();
    TOwned<TPhoneticIndex> owned = TakeOwnership(index);
    index->SetRules(rules);
    return owned;
  }
  void LoadUserData(TBookSet& books) override { books.LoadUserData(); }
  bool SaveUserData(TBookSet& books) override { return books.SaveUserData(); }
};

}  // namespace

void InstallLibraryMachines() {
  // A repeated search then costs what the first warm one costs.
  plat::KeepFreedMemory();
  static TLibraryStartupMachines machines;
  SetStartupMachines(&machines);
  InstallTextRuleMachines();
  InstallHitMarking();
  InstallHitFilling();
}
