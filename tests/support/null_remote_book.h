/*
 * Implements the remote book interface with bodies that ignore their arguments and return the
 * empty value of their type: an empty string, list or byte array, zero, or a null pointer. No
 * state is kept, so calls may come in any order and number. A derived fake replaces just the calls
 * its test cares about.
 */
#pragma once
// A server that answers every call with nothing; test fakes override what they watch.

#include "library/remote/remotebook.h"

namespace quilltest {

struct TNullRemoteBook : IRemoteBook {
  std::string LoadFileAsString(const std::string&) override { return {}; }
  std::string QLDB_getDocumentLinks(const std::string&, const std::string&) override { return {}; }
  int32_t QLDB_countDocuments(const std::string&) override { return 0; }
  // Null stands for no item, so code under test must check the pointer before using it.
  std::unique_ptr<TQLDBItem> QLDB_ReadItem(const std::string&, int32_t) override { return nullptr; }
  std::unique_ptr<TQLDBItem> QLDB_ReadItemFromSiteID(const std::string&, int32_t) override { return nullptr; }
  TQLDBItemList QLDB_ReadChilds(const std::string&, int32_t) override { return {}; }
  TQLDBItemList QLDB_readTreeFromSiteIDs(const std::string&, const TStringList*, const TStringList*, bool,
                                         bool) override {
    return {};
  }
  // The answer is null, not an empty list; a caller that reads the count without a check would
  // fail here.
  std::unique_ptr<TStringList> QLDB_ReadIDsFromLinks(const std::string&, const TStringList&, bool) override {
    return nullptr;
  }
  HBArray QLB_LoadFileCached(const std::string&, const std::string&) override { return {}; }
  HBArray QLB_ReadItemCached(const std::string&, int32_t) override { return {}; }
  HBArray QLB_ReadALTItem(const std::string&, int32_t) override { return {}; }
  std::unique_ptr<TStringList> QLB_ReadSiteIDs(const std::string&, const std::string&, int32_t, int32_t) override {
    return nullptr;
  }
  std::unique_ptr<TStringList> QLB_SearchPhonIDX(const std::string&, const std::string&) override { return nullptr; }
  std::unique_ptr<TStringList> QLB_SearchRPhonIDX(const std::string&, const std::string&) override { return nullptr; }
  std::unique_ptr<TStringList> QLB_SearchWordRootIDX(const std::string&, const std::string&) override {
    return nullptr;
  }
  std::unique_ptr<TStringList> QLB_SearchWordFragIDX(const std::string&, const std::string&) override {
    return nullptr;
  }
  // The third string is passed by reference but left as it was, so the caller still finds its own
  // value there.
  std::unique_ptr<TStringList> SearchKey(const std::string&, const std::string&, std::string&, bool, bool) override {
    return nullptr;
  }
};

}  // namespace quilltest
