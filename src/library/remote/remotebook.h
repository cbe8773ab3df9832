#pragma once
// What the readers of a book with a server forward their operations to. The remote book
// client implements it; the readers call it when one is set and then open no file.
// Every call but LoadFileAsString names the book as the server knows it. Empty results
// (nil, empty text, 0, empty bytes) stand for every failure.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/routines.h"
#include "library/bookfiles/structureitem.h"
#include "platform/stringlist.h"

// Items of a reply or a tree; an entry may be null where a record could not be read.
using TQLDBItemList = std::vector<std::unique_ptr<TQLDBItem>>;

class IRemoteBook {
 public:
  virtual ~IRemoteBook() = default;

  virtual std::string LoadFileAsString(const std::string& path) = 0;

  virtual std::string QLDB_getDocumentLinks(const std::string& book, const std::string& prefix) = 0;
  virtual int32_t QLDB_countDocuments(const std::string& book) = 0;
  virtual std::unique_ptr<TQLDBItem> QLDB_ReadItem(const std::string& book, int32_t itemId) = 0;
  virtual std::unique_ptr<TQLDBItem> QLDB_ReadItemFromSiteID(const std::string& book, int32_t siteId) = 0;
  virtual TQLDBItemList QLDB_ReadChilds(const std::string& book, int32_t itemId) = 0;
  virtual TQLDBItemList QLDB_readTreeFromSiteIDs(const std::string& book, const TStringList* hits,
                                                 const TStringList* resolved, bool sort, bool clearLinks) = 0;
  virtual std::unique_ptr<TStringList> QLDB_ReadIDsFromLinks(const std::string& book, const TStringList& links,
                                                             bool exact) = 0;

  virtual HBArray QLB_LoadFileCached(const std::string& book, const std::string& name) = 0;
  virtual HBArray QLB_ReadItemCached(const std::string& book, int32_t siteId) = 0;
  virtual HBArray QLB_ReadALTItem(const std::string& book, int32_t siteId) = 0;
  virtual std::unique_ptr<TStringList> QLB_ReadSiteIDs(const std::string& book, const std::string& indexFile,
                                                       int32_t offset, int32_t count) = 0;
  virtual std::unique_ptr<TStringList> QLB_SearchPhonIDX(const std::string& book, const std::string& word) = 0;
  virtual std::unique_ptr<TStringList> QLB_SearchRPhonIDX(const std::string& book, const std::string& word) = 0;
  virtual std::unique_ptr<TStringList> QLB_SearchWordRootIDX(const std::string& book, const std::string& word) = 0;
  virtual std::unique_ptr<TStringList> QLB_SearchWordFragIDX(const std::string& book, const std::string& word) = 0;
  // The whole query evaluated by the server ("SearchKey"); hitWords receives the words the
  // server marks.
  virtual std::unique_ptr<TStringList> SearchKey(const std::string& book, const std::string& query,
                                                 std::string& hitWords, bool noSearch, bool mergeById) = 0;
};
