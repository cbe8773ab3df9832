#pragma once
// The reader's lists as the settings store keeps them: read from and written to a hive
// under the settings object's key, and the merge that lets two readers on one
// publication save the same lists without losing each other's changes.
//
// Each process keeps what it last read from or wrote to the store (the base). At a save,
// under the store's lock, it reads what is stored now (theirs), which holds what other
// processes saved since; the entries it added or changed since the base go in, the ones it
// deleted since the base go out (unless another process changed them meanwhile), and
// everything else stays as stored.

#include <map>
#include <string>
#include <vector>

#include "core/listmerge.h"
#include "platform/settings_store.h"

struct TNote {
  std::string Key;   // page URL
  std::string Text;  // the note as the editor gave it, never split
  std::string Mark;  // position mark id; empty for a note of the whole page
  friend bool operator==(const TNote&, const TNote&) = default;
};

struct TSavedSearch {
  std::string Name;
  std::string Query;
  friend bool operator==(const TSavedSearch&, const TSavedSearch&) = default;
};

struct TStoredBasket {
  std::string Name;
  std::vector<std::string> Urls;
  friend bool operator==(const TStoredBasket&, const TStoredBasket&) = default;
};

struct TStoredLists {
  std::vector<std::string> Bookmarks;
  std::vector<std::string> Printmarks;
  std::vector<TNote> Notes;
  std::vector<TStoredBasket> Baskets;
  std::vector<TSavedSearch> Searches;
  std::vector<std::string> Forms;  // document URL "=" the form's values
  friend bool operator==(const TStoredLists&, const TStoredLists&) = default;
};

// What readers deleted from the lists, by the ids the merge tells entries apart by (notes:
// the page in lower case, a NUL, the mark; baskets and searches: the name in lower case),
// kept under path's "DeletedEntries" key so that an entry missing from the stored lists is
// not taken for deleted (listmerge.h). The URLs deleted from a basket go by the basket's
// name in lower case.
struct TListDeletions {
  TDeletedIds Bookmarks;
  TDeletedIds Printmarks;
  TDeletedIds Notes;
  TDeletedIds Baskets;
  std::map<std::string, TDeletedIds> BasketUrls;
  TDeletedIds Searches;
  TDeletedIds Forms;
  friend bool operator==(const TListDeletions&, const TListDeletions&) = default;
};
TListDeletions ReadListDeletions(const plat::SettingsHive& user, const std::string& path);
void WriteListDeletions(plat::SettingsHive& user, const std::string& path, const TListDeletions& deletions);

// The lists under path (the settings object's key) of the user hive. The notes come from
// machine while the user hive has no Notes key (machine may be null: none).
TStoredLists ReadStoredLists(const plat::SettingsHive& user, const plat::SettingsHive* machine,
                             const std::string& path);
// Replaces the lists' keys under path with the lists, values named "0001", "0002", ...;
// the deletions, when given, go first (WriteListDeletions), so that the stored lists come
// after them in the file.
void WriteStoredLists(plat::SettingsHive& user, const std::string& path, const TStoredLists& lists,
                      const TListDeletions* deletions = nullptr);

// What a process deleted from the lists since it started, as the entries were: whole
// baskets among Lists.Baskets, the pages taken off a basket it kept by the basket's name
// in lower case. Its own saves take them out again (MergeById's deletedHere).
struct TListsDeletedHere {
  TStoredLists Lists;
  std::map<std::string, std::vector<std::string>> BasketUrls;
  // After a save that wrote written over base.
  void Note(const TStoredLists& base, const TStoredLists& written);
};

// What to store: theirs with the changes of mine since base. An entry theirs lacks counts
// as deleted only when theirDeleted records it; deletedNow, when given, gets what to
// record with the result, the newest keepDeleted of each list's deletions
// (DeletedIdsToKeep); deletedHere, when given, what this process deleted before base.
TStoredLists MergeStoredLists(const TStoredLists& base, const TStoredLists& mine, const TStoredLists& theirs,
                              const TListDeletions& theirDeleted = {}, TListDeletions* deletedNow = nullptr,
                              size_t keepDeleted = kMaxDeletedIds, const TListsDeletedHere* deletedHere = nullptr);
