#pragma once
// What is saved together in the settings store: the reader's data that different owners
// keep in the user hive, the reader's lists (the book set) and the contents edits (the
// settings object). A save of one writes along, in the same replacement of the hive file,
// every other one that has changes not yet stored: so the exit is one replacement, and
// changes that a failed save left waiting are stored by the next save that succeeds,
// whichever owner made it.

#include <functional>
#include <map>
#include <vector>

namespace plat {
class SettingsHive;
}

class TUserHiveParts {
 public:
  struct TPart {
    // Changes wait to be stored.
    std::function<bool()> Unsaved;
    // Merges them into the hive as stored, under the store's lock.
    std::function<void(plat::SettingsHive& hive)> Write;
    // The save that held them succeeded.
    std::function<void()> Stored;
  };

  int Add(TPart part) {
    parts_.emplace(++lastId_, std::move(part));
    return lastId_;
  }
  void Remove(int id) { parts_.erase(id); }

  // The parts other than self with unsaved changes, written into the hive.
  std::vector<int> WriteOthers(int self, plat::SettingsHive& hive) const {
    std::vector<int> written;
    for (const auto& [id, part] : parts_) {
      if (id == self || !part.Unsaved()) continue;
      part.Write(hive);
      written.push_back(id);
    }
    return written;
  }
  void Stored(const std::vector<int>& written) const {
    for (int id : written)
      if (auto it = parts_.find(id); it != parts_.end()) it->second.Stored();
  }

 private:
  std::map<int, TPart> parts_;
  int lastId_ = 0;
};
