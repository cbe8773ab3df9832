#pragma once
// TQLDBReader: the structure database of one book (its table of contents). Items by item
// id (the byte offset of a record in QLDB_<base>.dat), children through "_parent.idx",
// the items of a document through "_id.idx" (held in memory when every site id occurs
// once), the items of a link name through "_Link.idx", item trees of hit lists with their
// ancestors, and the book configuration. A book with a server opens no file and forwards
// every call to its remote client. Reads are positioned; calls may overlap.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/memini.h"
#include "library/bookfiles/structureitem.h"
#include "library/remote/remotebook.h"
#include "platform/filestream.h"
#include "platform/stringlist.h"

// Ancestors followed above one item of a hit tree. Real contents trees stay far below;
// only a damaged or hostile database reaches it, and the chain is cut there.
constexpr int kMaxTreeDepth = 1024;

class TQLDBReader {
 public:
  // Path: a Windows-1252 path whose folder is the book folder and whose file name is the
  // base of the database's files. Without a server the files are opened now.
  TQLDBReader(std::string path, std::string name, std::string server = {}, int32_t port = 0);
  ~TQLDBReader();
  TQLDBReader(const TQLDBReader&) = delete;
  TQLDBReader& operator=(const TQLDBReader&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Server() const { return server_; }
  int32_t Port() const { return port_; }
  // Not owned; set right after creation for a book with a server.
  void SetRemote(IRemoteBook* remote) { remote_ = remote; }
  bool IsRemote() const { return remote_ != nullptr; }
  // The database file with the suffix: folder + "QLDB_" + base with its extension replaced.
  std::string DatabaseFileName(const std::string& suffix) const;

  std::unique_ptr<TQLDBItem> ReadItem(int32_t itemId);
  // The children in "_parent.idx" order (-1: the top-level items); an entry whose record
  // cannot be read is null.
  TQLDBItemList ReadChilds(int32_t itemId);
  std::unique_ptr<TQLDBItem> ReadItemFromSiteID(int32_t siteId);
  // Item ids ("%.012d") of the links' names, each followed by the link's suffix.
  std::unique_ptr<TStringList> ReadIDsFromLinks(const TStringList& links, bool exact);
  // Item ids ("%.012d") of the lines of "_Link.idx" whose link matches; unless exact, a
  // line's anchor is ignored.
  std::vector<std::string> FindLinkIDs(const std::string& link, bool exact);
  // The items of hits (or of resolved item entries) with their ancestors, every item after
  // its ancestors. seen: the items an earlier read of the same tree gave, whose ancestors
  // are not given again; it takes this read's items too. A book served from afar reads
  // afresh and leaves it alone.
  TQLDBItemList readTreeFromSiteIDs(const TStringList* hits, const TStringList* resolved, bool sort, bool clearLinks,
                                    std::set<int32_t>* seen = nullptr);
  int32_t countDocuments();
  // Prefix and each ".xml" link of "_Link.idx" in item-id order, separated by CR.
  std::string getDocumentLinks(const std::string& prefix);
  // "mainbook.cfg" of the book folder (of the server for a remote book); owned.
  TMemIniFile& GetCfg();

  // The item ids of a site id: the cached one, or all of "_id.idx".
  std::vector<int32_t> SiteItemIDs(int32_t siteId);
  bool HasSiteIdCache() {
    EnsureSiteIdCache();
    return cacheLoaded_;
  }

 private:
  // The cache is read on first use, not when the book opens: opening a large book stays
  // quick, and a search that names no item never waits for it.
  void EnsureSiteIdCache();
  void LoadSiteIdCache();
  // The values of the key in a 17-byte record file; on a read error, those found before it,
  // with the reason in *error.
  std::vector<int32_t> Search17(const plat::TFileStream* file, int32_t target, std::string* error = nullptr) const;
  std::vector<std::string> LinkLines() const;
  // Appends the item with the ancestors not yet in the result; true when the item itself
  // is in the result afterwards.
  bool AddWithAncestors(TQLDBItemList& result, std::set<int32_t>& ids, std::unique_ptr<TQLDBItem> item,
                        bool clearLinks);

  std::string server_;
  int32_t port_ = 0;
  std::string name_;
  std::string folder_;
  std::string base_;
  std::shared_ptr<plat::TFileStream> dat_, parent_, id_, link_;
  std::unordered_map<int32_t, int32_t> siteIdCache_;
  bool cacheLoaded_ = false;
  std::once_flag cacheOnce_;
  std::mutex lock_;
  int32_t count_ = -1;
  std::unique_ptr<TMemIniFile> cfg_;
  IRemoteBook* remote_ = nullptr;
};

// A dynamic-document hit: "!!" + name + "!" + file path, the name (an item id for the
// structure reader) ending at the first "!" after the "!!". The path is taken whole: it
// may hold "/", "\", "!", "#" and "?" of its own. False for any other text.
bool SplitDynamicHit(const std::string& hit, std::string& name, std::string& path);
