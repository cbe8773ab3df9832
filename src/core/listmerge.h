#pragma once
// The merge of a list that two processes change and save: what one process changed since
// it last read or wrote the list (base), laid over what is stored now (theirs), which
// holds what other processes saved since.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Entries are told apart by idOf. The result is theirs, without the entries mine deleted
// since base (unless theirs changed them meanwhile), with the entries mine added or
// changed since base: appended, or where theirs has one of the same id, made by
// combine(base entry or null, mine's, theirs').
template <typename Entry, typename IdOf, typename Combine>
std::vector<Entry> MergeById(const std::vector<Entry>& base, const std::vector<Entry>& mine,
                             const std::vector<Entry>& theirs, IdOf idOf, Combine combine) {
  // Nobody else saved since: this process's list as it stands, its order included.
  if (theirs == base) return mine;
  std::unordered_map<std::string, const Entry*> inBase;
  for (const Entry& entry : base) inBase.try_emplace(idOf(entry), &entry);
  std::unordered_set<std::string> inMine;
  for (const Entry& entry : mine) inMine.insert(idOf(entry));

  std::vector<Entry> result = theirs;
  std::vector<bool> dropped(result.size(), false);
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < result.size(); ++i) at.try_emplace(idOf(result[i]), i);

  for (const Entry& entry : base) {
    if (inMine.count(idOf(entry))) continue;
    auto it = at.find(idOf(entry));
    if (it != at.end() && result[it->second] == entry) dropped[it->second] = true;
  }
  for (const Entry& entry : mine) {
    const std::string id = idOf(entry);
    auto old = inBase.find(id);
    const Entry* before = old == inBase.end() ? nullptr : old->second;
    if (before && *before == entry) continue;  // not changed here
    if (auto it = at.find(id); it != at.end()) {
      result[it->second] = combine(before, entry, result[it->second]);
      dropped[it->second] = false;
    } else {
      at.emplace(id, result.size());
      result.push_back(entry);
      dropped.push_back(false);
    }
  }
  std::vector<Entry> kept;
  kept.reserve(result.size());
  for (size_t i = 0; i < result.size(); ++i)
    if (!dropped[i]) kept.push_back(std::move(result[i]));
  return kept;
}

// combine for lists where this process's change wins over another's of the same entry.
template <typename Entry>
Entry MineWins(const Entry*, const Entry& mine, const Entry&) {
  return mine;
}
