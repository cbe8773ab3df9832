// The recorded commands in list order, with the page-reach index pagination runs on.

#include "output/commandlist.h"

#include <algorithm>

namespace {

// Adds in 64 bits, as the offsets are, and narrows only the sum; left and right stay.
TRect Offset(const TRect& r, int64_t dy) {
  return {r.Left, static_cast<int32_t>(r.Top + dy), r.Right, static_cast<int32_t>(r.Bottom + dy)};
}

}  // namespace

void TCommandList::Clear() {
  entries_.clear();
  body_.clear();
  markers_.clear();
  bodyOffset_ = markerOffset_ = 0;
  nextSeq_ = frontSeq_ = 0;
  lowKinds_ = 0;
}

// These kinds may be recorded with bottom above top: a line from 80 to 20 has the key 20.
int64_t TCommandList::KeyOf(const TPCommand& stored) {
  switch (stored.FKind) {
    case pcStretchImage:
    case pcLine:
    case pcFillRect:
    case pcFrameRect: return std::min(stored.FRect.Top, stored.FRect.Bottom);
    default: return stored.FRect.Top;
  }
}

// Stores the rectangle less its class offset, so RectOf returns what was given: at offset 50, a
// top of 120 is stored as 70.
void TCommandList::Insert(TSeq seq, const TPCommand& command, const TRect& rect) {
  TPCommand& stored = entries_.emplace(seq, command).first->second;
  stored.FRect = Offset(rect, -OffsetOf(stored.FKind));
  SetOf(stored.FKind).insert({KeyOf(stored), seq});
  if (stored.FKind < pcPageBreak) ++lowKinds_;
}

TPCommand& TCommandList::Append(const TPCommand& command) {
  const TSeq seq = nextSeq_++;
  Insert(seq, command, command.FRect);
  return entries_.at(seq);
}

void TCommandList::PushFront(const std::vector<TPCommand>& commands) {
  // Numbers run downwards by block: two commands pushed first get -2 and -1, one pushed later gets
  // -3.
  TSeq seq = frontSeq_ - static_cast<TSeq>(commands.size());
  frontSeq_ = seq;
  for (const TPCommand& command : commands) Insert(seq++, command, command.FRect);
}

TRect TCommandList::RectOf(TSeq seq) const {
  const TPCommand& stored = entries_.at(seq);
  return Offset(stored.FRect, OffsetOf(stored.FKind));
}

void TCommandList::SetRect(TSeq seq, const TRect& rect) {
  TPCommand& stored = entries_.at(seq);
  std::set<TKeyed>& set = SetOf(stored.FKind);
  // Must precede the new rectangle, since the key is computed from the old one; otherwise a stale
  // entry would remain.
  set.erase({KeyOf(stored), seq});
  stored.FRect = Offset(rect, -OffsetOf(stored.FKind));
  set.insert({KeyOf(stored), seq});
}

void TCommandList::Remove(TSeq seq) {
  auto found = entries_.find(seq);
  if (found == entries_.end()) return;
  SetOf(found->second.FKind).erase({KeyOf(found->second), seq});
  if (found->second.FKind < pcPageBreak) --lowKinds_;
  entries_.erase(found);
}

TCommandList::TSeq TCommandList::Next(TSeq seq) const {
  // Works for a removed number too, so a walk may remove its current command.
  auto found = entries_.upper_bound(seq);
  return found == entries_.end() ? NoSeq : found->first;
}

void TCommandList::MoveAll(int32_t dy) {
  bodyOffset_ += dy;
  markerOffset_ += dy;
}

std::vector<TCommandList::TSeq> TCommandList::Reaching(int64_t limit) const {
  std::vector<TSeq> out;
  for (const auto* set : {&body_, &markers_}) {
    // Turns the limit into stored terms: limit 300 at offset 50 takes keys up to 250.
    const int64_t stored = limit - (set == &body_ ? bodyOffset_ : markerOffset_);
    for (auto it = set->begin(); it != set->end() && it->key <= stored; ++it) out.push_back(it->seq);
  }
  // The sets run by height, so list order has to be restored.
  std::sort(out.begin(), out.end());
  return out;
}
