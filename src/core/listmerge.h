#pragma once
// The merge of a list that two processes change and save: what one process changed since
// it last read or wrote the list (base), laid over what is stored now (theirs), which
// holds what other processes saved since.

#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/registry.h"
#include "platform/settings_store.h"

// The ids of a list's entries that a reader deleted, kept beside the list in the store.
// An entry missing from what is stored counts as deleted only when its id is here: a
// damaged file, or a whole one written by a reader that read a damaged one, misses
// entries nobody deleted. While another reader runs every record stays: it may hold the
// entry still (it read the store before the deletion) and would bring it back at its next
// save. Once none does, the entries are in no reader's memory and the newest
// kMaxDeletedIds are enough (a reader that starts reads the store without them).
using TDeletedIds = std::vector<std::string>;
inline constexpr size_t kMaxDeletedIds = 1000;
inline constexpr size_t kAllDeletedIds = static_cast<size_t>(-1);
// How many recorded deletions a save keeps (above), asked once a save.
inline size_t DeletedIdsToKeep() { return plat::OtherHiveReadersRunning() ? kAllDeletedIds : kMaxDeletedIds; }
// The key below the settings object's key that holds them, one key per list.
inline constexpr char DeletedEntriesKey[] = "DeletedEntries";

// The ids as a key of the store keeps them: values "0001", "0002", ... in order. A key
// that is missing holds none (files written before deletions were recorded).
inline TDeletedIds ReadDeletedIds(const plat::SettingsHive& hive, const std::string& key) {
  TDeletedIds ids;
  for (const std::string& name : hive.ValueNames(key))
    if (const plat::SettingsValue* value = hive.FindValue(key, name);
        value && value->kind == plat::SettingsValue::Kind::String)
      ids.push_back(value->bytes);
  return ids;
}
inline void WriteDeletedIds(plat::SettingsHive& hive, const std::string& key, const TDeletedIds& ids) {
  if (ids.empty()) {
    hive.DeleteKey(key);
    return;
  }
  hive.DeleteValues(key);
  const plat::SettingsHive::Path path = plat::SplitKeyPath(key);
  for (size_t i = 0; i < ids.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%.04d", static_cast<int>(i + 1));
    hive.SetValue(path, name, plat::SettingsValue::String(ids[i]));
  }
}

// Entries are told apart by idOf. The result is theirs, without the entries mine deleted
// since base (unless theirs changed them meanwhile), with the entries mine added or
// changed since base: appended, or where theirs has one of the same id, made by
// combine(base entry or null, mine's, theirs'). An entry of mine that theirs lacks though
// mine did not change it stays unless theirDeleted holds its id: it goes back after the
// entry of mine before it. deletedNow, when given, gets the deletions to store with the
// result: theirDeleted and mine's since base, without the ids the result holds, the newest
// keepDeleted of them.
// deletedHere: the entries this process deleted since it started, as they were (older
// deletions than base's). One that theirs holds as it was goes again, and its deletion is
// recorded again: a damaged file, or one written from it, may have lost the entry's
// deletion record with it, and a reader that still held the entry put it back.
template <typename Entry, typename IdOf, typename Combine>
std::vector<Entry> MergeById(const std::vector<Entry>& base, const std::vector<Entry>& mine,
                             const std::vector<Entry>& theirs, IdOf idOf, Combine combine,
                             const TDeletedIds& theirDeleted = {}, TDeletedIds* deletedNow = nullptr,
                             size_t keepDeleted = kMaxDeletedIds, const std::vector<Entry>& deletedHere = {}) {
  std::unordered_set<std::string> inMine;
  for (const Entry& entry : mine) inMine.insert(idOf(entry));
  std::unordered_map<std::string, const Entry*> goneHere;
  for (const Entry& entry : deletedHere)
    if (std::string id = idOf(entry); !inMine.count(id)) goneHere.insert_or_assign(std::move(id), &entry);
  std::vector<Entry> kept;
  // Nobody else saved since: this process's list as it stands, its order included.
  if (theirs == base) {
    kept = mine;
  } else {
    std::unordered_map<std::string, const Entry*> inBase;
    for (const Entry& entry : base) inBase.try_emplace(idOf(entry), &entry);
    const std::unordered_set<std::string> deleted(theirDeleted.begin(), theirDeleted.end());

    std::vector<Entry> result = theirs;
    std::vector<bool> dropped(result.size(), false);
    std::unordered_map<std::string, size_t> at;
    for (size_t i = 0; i < result.size(); ++i) at.try_emplace(idOf(result[i]), i);

    for (const Entry& entry : base) {
      if (inMine.count(idOf(entry))) continue;
      auto it = at.find(idOf(entry));
      if (it != at.end() && result[it->second] == entry) dropped[it->second] = true;
    }
    for (size_t i = 0; i < result.size(); ++i)
      if (auto gone = goneHere.find(idOf(result[i])); gone != goneHere.end() && *gone->second == result[i])
        dropped[i] = true;
    // Entries back from mine, by the place of the result they follow (0: first of all).
    std::vector<std::vector<Entry>> after(result.size() + 1);
    std::unordered_set<std::string> back;
    size_t anchor = 0;
    for (const Entry& entry : mine) {
      const std::string id = idOf(entry);
      auto old = inBase.find(id);
      const Entry* before = old == inBase.end() ? nullptr : old->second;
      auto it = at.find(id);
      if (before && *before == entry) {  // not changed here
        if (it != at.end()) {
          anchor = it->second + 1;
        } else if (!deleted.count(id) && back.insert(id).second) {
          // Missing, but deleted by nobody: the file lost it.
          after[anchor].push_back(entry);
        }
        continue;
      }
      if (it != at.end()) {
        result[it->second] = combine(before, entry, result[it->second]);
        dropped[it->second] = false;
      } else {
        at.emplace(id, result.size());
        result.push_back(entry);
        dropped.push_back(false);
        after.emplace_back();
      }
      anchor = at[id] + 1;
    }
    kept.reserve(result.size());
    for (Entry& entry : after[0]) kept.push_back(std::move(entry));
    for (size_t i = 0; i < result.size(); ++i) {
      if (!dropped[i]) kept.push_back(std::move(result[i]));
      for (Entry& entry : after[i + 1]) kept.push_back(std::move(entry));
    }
  }
  if (deletedNow) {
    std::unordered_set<std::string> present;
    for (const Entry& entry : kept) present.insert(idOf(entry));
    TDeletedIds ids = theirDeleted;
    for (const Entry& entry : deletedHere)
      if (goneHere.count(idOf(entry))) ids.push_back(idOf(entry));
    for (const Entry& entry : base)
      if (!inMine.count(idOf(entry))) ids.push_back(idOf(entry));
    std::unordered_set<std::string> seen;
    TDeletedIds newestFirst;
    for (auto it = ids.rbegin(); it != ids.rend() && newestFirst.size() < keepDeleted; ++it)
      if (!present.count(*it) && seen.insert(*it).second) newestFirst.push_back(*it);
    deletedNow->assign(newestFirst.rbegin(), newestFirst.rend());
  }
  return kept;
}

// Keeps deletedHere (MergeById) after a save that wrote written over base: what base held
// and written lacks joins it, what written holds again leaves it.
template <typename Entry, typename IdOf>
void NoteDeletedHere(std::vector<Entry>& deletedHere, const std::vector<Entry>& base, const std::vector<Entry>& written,
                     IdOf idOf) {
  std::unordered_set<std::string> inWritten;
  for (const Entry& entry : written) inWritten.insert(idOf(entry));
  std::unordered_set<std::string> gone;
  for (const Entry& entry : base)
    if (!inWritten.count(idOf(entry))) gone.insert(idOf(entry));
  std::erase_if(deletedHere, [&](const Entry& entry) {
    const std::string id = idOf(entry);
    return inWritten.count(id) || gone.count(id);
  });
  for (const Entry& entry : base)
    if (gone.erase(idOf(entry))) deletedHere.push_back(entry);
}

// combine for lists where this process's change wins over another's of the same entry.
template <typename Entry>
Entry MineWins(const Entry*, const Entry& mine, const Entry&) {
  return mine;
}
