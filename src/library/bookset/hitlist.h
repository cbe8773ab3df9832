#pragma once
// The hit list a search of the book set returns, and the room of its entries kept for the
// next search. An entry ("book key/site id") is longer than a string holds in place, so a
// search over a large book makes a heap string per hit and the caller frees the last
// search's as many; once the C library's small per-thread cache is full, each of those
// takes its lock. A freed hit list hands its texts to the book set's THitTexts instead, and
// the next search writes its entries into them.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stringlist.h"

// Texts of freed hit lists, emptied, for the next search to fill. Lists may be freed on any
// thread; one search at a time takes them.
class THitTexts {
 public:
  // Kept at most: the entries of a search over a large book, no more.
  static constexpr size_t kMostKept = size_t{1} << 17;
  // Room beyond which a text is freed, not kept: entries are short.
  static constexpr size_t kLongestKept = 64;
  // Lists of fewer entries make and free their own: the lock, taken three times a search,
  // costs more than the C library's cache does for them.
  static constexpr size_t kFewest = 4;

  // Every kept text, for one search; it gives back with Return what it did not use.
  std::vector<std::string> TakeAll();
  void Return(std::vector<std::string> texts);
  // The texts of a list being freed; the list is left empty.
  void Keep(TStringList& list);
  size_t Kept() const;

 private:
  // Under the lock: texts moved to the kept ones; then those from the index from on that
  // are too long dropped, and any beyond the bound.
  void Add(std::vector<std::string>& texts);
  void Trim(size_t from);
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// A hit list that hands its texts to the kept ones when it is freed.
class THitList : public TStringList {
 public:
  explicit THitList(std::shared_ptr<THitTexts> texts) : texts_(std::move(texts)) {}
  THitList(const THitList&) = default;
  THitList& operator=(const THitList&) = default;
  ~THitList() override;

 private:
  std::shared_ptr<THitTexts> texts_;
};
