/*
 * Recycles the string buffers of freed hit lists for the next search. A list's destructor calls
 * Keep; a search empties the pool with TakeAll and gives the rest back through Return.
 */
#include "library/bookset/hitlist.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

std::vector<std::string> THitTexts::TakeAll() {
  std::vector<std::string> texts;
  std::lock_guard<std::mutex> lock(mutex_);
  texts.swap(texts_);
  return texts;
}

void THitTexts::Return(std::vector<std::string> texts) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Lists freed since TakeAll may have put texts in; then the returned ones must be added behind
  // them instead of swapped in.
  if (texts_.empty() && texts.size() <= kMostKept) {
    texts_.swap(texts);  // keeps the vector's room as well
    return;
  }
  Add(texts);
}

void THitTexts::Keep(TStringList& list) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (texts_.size() >= kMostKept) return;  // the list frees its own
  const size_t from = texts_.size();
  list.TakeTexts(texts_);
  Trim(from);
}

size_t THitTexts::Kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_.size();
}

// Takes no lock itself, as the mutex is not recursive and the caller holds it.
void THitTexts::Add(std::vector<std::string>& texts) {
  const size_t from = texts_.size();
  texts_.insert(texts_.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
  Trim(from);
}

void THitTexts::Trim(size_t from) {
  const auto kept = std::remove_if(texts_.begin() + static_cast<std::ptrdiff_t>(from), texts_.end(),
                                   [](const std::string& text) { return text.capacity() > kLongestKept; });
  texts_.erase(kept, texts_.end());
  if (texts_.size() > kMostKept) texts_.resize(kMostKept);
}

THitList::~THitList() {
  if (!texts_ || static_cast<size_t>(Count()) < THitTexts::kFewest) return;
  // An exception leaving a destructor would end the program, so running out of memory is caught
  // here.
  try {
    texts_->Keep(*this);
  } catch (const std::bad_alloc&) {
    // The texts not yet kept are freed with the list.
  }
}
