#pragma once
// The book set's silent mode for the length of a scope: while an overview is built, copied
// or printed, a book that cannot be reached asks no question and its read simply fails.

#include "library/bookset/bookset.h"

class TSilentBooks {
 public:
  // books may be null: nothing to silence.
  explicit TSilentBooks(TBookSet* books) : books_(books) {
    if (books_) saved_ = books_->SetSilentMode(true);
  }
  ~TSilentBooks() {
    if (books_) books_->SetSilentMode(saved_);
  }
  TSilentBooks(const TSilentBooks&) = delete;
  TSilentBooks& operator=(const TSilentBooks&) = delete;

 private:
  TBookSet* books_;
  bool saved_ = false;
};
