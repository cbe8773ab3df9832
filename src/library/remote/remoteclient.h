#pragma once
// TQLRemote: the client of a remote book server. Each reader operation becomes a request
// of typed values (a login header, the book name, the arguments), goes through the
// client's own transport, and the reply is turned back into the reader's result. Every
// failure gives the empty result. GUI thread only; calls must not overlap (the transport
// refuses a nested one).

#include <cstdint>
#include <memory>
#include <string>

#include "library/remote/remotebook.h"
#include "library/remote/remotetransport.h"

struct TRemoteLogin;

class TQLRemote : public IRemoteBook {
 public:
  TQLRemote(std::string server, int32_t port, std::string user, std::string password, const std::string& group,
            const std::string& projectName);
  explicit TQLRemote(const TRemoteLogin& login);

  // What the book set installs (TBookSet::OnCreateRemote).
  static std::unique_ptr<IRemoteBook> Create(const TRemoteLogin& login);

  std::string BuildHeader(const std::string& command) const;
  bool PrepareClient();
  TFCorvanexClient& Client() { return FClient; }

  std::string LoadFileAsString(const std::string& path) override;
  std::string QLDB_getDocumentLinks(const std::string& book, const std::string& prefix) override;
  int32_t QLDB_countDocuments(const std::string& book) override;
  std::unique_ptr<TQLDBItem> QLDB_ReadItem(const std::string& book, int32_t itemId) override;
  std::unique_ptr<TQLDBItem> QLDB_ReadItemFromSiteID(const std::string& book, int32_t siteId) override;
  TQLDBItemList QLDB_ReadChilds(const std::string& book, int32_t itemId) override;
  TQLDBItemList QLDB_readTreeFromSiteIDs(const std::string& book, const TStringList* hits, const TStringList* resolved,
                                         bool sort, bool clearLinks) override;
  std::unique_ptr<TStringList> QLDB_ReadIDsFromLinks(const std::string& book, const TStringList& links,
                                                     bool exact) override;
  HBArray QLB_LoadFileCached(const std::string& book, const std::string& name) override;
  HBArray QLB_ReadItemCached(const std::string& book, int32_t siteId) override;
  HBArray QLB_ReadALTItem(const std::string& book, int32_t siteId) override;
  std::unique_ptr<TStringList> QLB_ReadSiteIDs(const std::string& book, const std::string& indexFile, int32_t offset,
                                               int32_t count) override;
  std::unique_ptr<TStringList> QLB_SearchPhonIDX(const std::string& book, const std::string& word) override;
  std::unique_ptr<TStringList> QLB_SearchRPhonIDX(const std::string& book, const std::string& word) override;
  std::unique_ptr<TStringList> QLB_SearchWordRootIDX(const std::string& book, const std::string& word) override;
  std::unique_ptr<TStringList> QLB_SearchWordFragIDX(const std::string& book, const std::string& word) override;
  std::unique_ptr<TStringList> SearchKey(const std::string& book, const std::string& query, std::string& hitWords,
                                         bool noSearch, bool mergeById) override;

 private:
  // Header and, unless book is null, the book name.
  TMemoryStream Begin(const std::string& command, const std::string* book) const;
  // The reply positioned after its first value's type byte when that is the type wanted.
  std::unique_ptr<TMemoryStream> Send(const TMemoryStream& request, uint8_t expected);
  std::string StringReply(const TMemoryStream& request);
  HBArray BytesReply(const TMemoryStream& request);
  std::unique_ptr<TStringList> ListReply(const TMemoryStream& request);
  TQLDBItemList ItemsReply(const TMemoryStream& request);
  std::unique_ptr<TQLDBItem> FirstItem(const TMemoryStream& request);
  std::unique_ptr<TStringList> WordLookup(const char* command, const std::string& book, const std::string& word);

  TFCorvanexClient FClient;
  std::string FServer;
  int32_t FPort;
  std::string FUser;
  std::string FPassword;
  std::string FGroup;
  std::string FProjectName;
};
