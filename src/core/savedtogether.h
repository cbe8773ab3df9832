#pragma once
// What is saved together in the settings store: the reader's data that different owners
// keep in the user hive, the reader's lists (the book set) and the contents edits (the
// settings object). A save of one writes along, in the same replacement of the hive file,
// every other one that has changes not yet stored: so the exit is one replacement, and
// changes that a failed save left waiting are stored by the next save that succeeds,
// whichever owner made it.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {
class SettingsHive;
}

class TUserHiveParts {
 public:
  struct TPart {
    // Changes wait to be stored.
    std::function<bool()> Unsaved;
    // Merges them into the hive as stored, under the store's lock (asStored: see
    // TRegistry::UpdateHive).
    std::function<void(plat::SettingsHive& hive, const plat::SettingsHive& asStored)> Write;
    // The save that held them succeeded.
    std::function<void()> Stored;
    // Keeps the unsaved changes in a hive of their own (a recovery file), below the key
    // paths base (what was last stored) and mine (what the part holds).
    std::function<void(plat::SettingsHive& into, const std::string& base, const std::string& mine)> Keep;
    // Takes back what Keep kept, as changes not yet stored; false when it holds none.
    std::function<bool(const plat::SettingsHive& from, const std::string& base, const std::string& mine)> Adopt;
    // The part has read the store: it is written along at every save even without changes,
    // so that entries a damaged file (or one written from it) lost come back.
    std::function<bool()> Known;
  };

  int Add(TPart part) {
    parts_.emplace(++lastId_, std::move(part));
    return lastId_;
  }
  void Remove(int id) { parts_.erase(id); }

  // The parts other than self with unsaved changes, or that have read the store, written
  // into the hive.
  std::vector<int> WriteOthers(int self, plat::SettingsHive& hive, const plat::SettingsHive& asStored) const {
    std::vector<int> written;
    for (const auto& [id, part] : parts_) {
      if (id == self || !(part.Unsaved() || (part.Known && part.Known()))) continue;
      part.Write(hive, asStored);
      written.push_back(id);
    }
    return written;
  }
  // Every part with unsaved changes keeps them (TPart::Keep).
  void KeepUnsaved(plat::SettingsHive& into, const std::string& base, const std::string& mine) const {
    for (const auto& [id, part] : parts_)
      if (part.Keep && part.Unsaved()) part.Keep(into, base, mine);
  }
  // Every part takes back what it kept; true when one did.
  bool Adopt(const plat::SettingsHive& from, const std::string& base, const std::string& mine) const {
    bool any = false;
    for (const auto& [id, part] : parts_)
      if (part.Adopt && part.Adopt(from, base, mine)) any = true;
    return any;
  }
  void Stored(const std::vector<int>& written) const {
    for (int id : written)
      if (auto it = parts_.find(id); it != parts_.end()) it->second.Stored();
  }

 private:
  std::map<int, TPart> parts_;
  int lastId_ = 0;
};
