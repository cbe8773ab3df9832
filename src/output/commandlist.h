#pragma once
// The recorded commands in list order, shaped for pagination: every page looks only at the
// commands that reach up to its bottom, and moving the rest of the document down is one
// addition, so a document paginates in time linear in its length, not in length x pages.
//
// Commands are addressed by a sequence number that gives their list order; commands put in
// front of the list get numbers below all others. A command's y is its stored y plus the
// offset of its class: table markers (7, 8, 10, 11) have one offset, everything else
// another, because the page-end shift pushes on everything but the markers.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "output/printcommand.h"

class TCommandList {
 public:
  using TSeq = int64_t;

  bool Empty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  void Clear();

  // Appends at the end of the list (recording); the command's rectangle is taken as it is.
  TPCommand& Append(const TPCommand& command);
  // Puts the commands in front of the list, in their order.
  void PushFront(const std::vector<TPCommand>& commands);

  // The command (its rectangle is stored without the offsets: use RectOf and SetRect).
  TPCommand& At(TSeq seq) { return entries_.at(seq); }
  const TPCommand& At(TSeq seq) const { return entries_.at(seq); }
  TRect RectOf(TSeq seq) const;
  void SetRect(TSeq seq, const TRect& rect);
  void Remove(TSeq seq);

  // List order. First and Next give NoSeq at the end.
  static constexpr TSeq NoSeq = INT64_MIN;
  TSeq First() const { return entries_.empty() ? NoSeq : entries_.begin()->first; }
  TSeq Next(TSeq seq) const;
  TSeq Last() const { return entries_.empty() ? NoSeq : entries_.rbegin()->first; }

  // Every command moves down by dy.
  void MoveAll(int32_t dy);

  // The commands whose uppermost y (the top; for rectangles, lines and stretched pictures
  // the smaller of top and bottom) is at most limit, in list order. Every command that can
  // end above limit is among them.
  std::vector<TSeq> Reaching(int64_t limit) const;
  // Whether every command left is a page break or a marker (kind 6 and above).
  bool OnlyBreaksAndMarkers() const { return lowKinds_ == 0; }

 private:
  struct TKeyed {
    int64_t key;
    TSeq seq;
    bool operator<(const TKeyed& o) const { return key != o.key ? key < o.key : seq < o.seq; }
  };
  static int64_t KeyOf(const TPCommand& stored);
  int64_t OffsetOf(uint8_t kind) const { return IsTableMarker(kind) ? markerOffset_ : bodyOffset_; }
  std::set<TKeyed>& SetOf(uint8_t kind) { return IsTableMarker(kind) ? markers_ : body_; }
  void Insert(TSeq seq, const TPCommand& command, const TRect& rect);

  std::map<TSeq, TPCommand> entries_;
  std::set<TKeyed> body_;
  std::set<TKeyed> markers_;
  int64_t bodyOffset_ = 0;
  int64_t markerOffset_ = 0;
  TSeq nextSeq_ = 0;
  TSeq frontSeq_ = 0;
  size_t lowKinds_ = 0;
};
