#pragma once
// The book set's silent mode for the length of a scope: while an overview is built, copied
// or printed, a book that cannot be reached asks no question and its read simply fails.

#include <utility>

#include "library/bookset/bookset.h"

class TSilentBooks {
 public:
  // books may be null: nothing to silence.
  explicit TSilentBooks(TBookSet* books) : books_(books) {
    if (books_) saved_ = std::exchange(books_->OnAskDataMissing, nullptr);
  }
  ~TSilentBooks() {
    if (books_) books_->OnAskDataMissing = std::move(saved_);
  }
  TSilentBooks(const TSilentBooks&) = delete;
  TSilentBooks& operator=(const TSilentBooks&) = delete;

 private:
  TBookSet* books_;
  TBookSet::TAskDataMissing saved_;
};
