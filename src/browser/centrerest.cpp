// The blocks of a long page set aside while its first screen is prepared and laid out.

#include "browser/centrerest.h"

#include <iterator>

#include "document/vocabulary_document.h"

namespace {

// Sections nested deeper than this are taken back whole, as one block.
constexpr size_t kMaxLevels = 32;

}  // namespace

// Anything this refuses, text nodes included, is given back whole by Extend() and counts as one
// block.
bool TCentreRest::Opens(const tQLXDomNode& node) {
  if (node.Kind != nkElement) return false;
  switch (node.Code) {
    case QLX_FILE:
    case QLX_SECTION:
    case QLX_GROUP:
    case QLX_SEARCHGRP:
    case QLX_DOCUMENT:
    case QLX_VSECTION: return true;
    default: return false;
  }
}

// Any levels still held are dropped here together with the nodes in them, so an earlier cut has to
// be restored first. The levels keep raw pointers to their parents, so node must outlive them.
void TCentreRest::Cut(tQLXDomNode& node, size_t blocks) {
  levels_.clear();
  TLevel top;
  top.Parent = &node;
  top.Rest = std::move(node.Children);
  node.Children.clear();
  levels_.push_back(std::move(top));
  Extend(blocks);
}

// An opened section costs nothing itself; only the blocks in it count. With children S(A, B) and
// C, Cut(node, 2) returns S, then A and B, and the closing loop drops the finished level of S,
// leaving C set aside.
void TCentreRest::Extend(size_t blocks) {
  size_t left = blocks;
  while (left > 0 && !levels_.empty()) {
    TLevel& level = levels_.back();
    if (level.Next == level.Rest.size()) {
      levels_.pop_back();
      continue;
    }
    // level refers into levels_, so it may not be used after the push_back below. The node pointer
    // stays good because only its owner moves.
    std::unique_ptr<tQLXDomNode> owned = std::move(level.Rest[level.Next++]);
    tQLXDomNode* node = owned.get();
    level.Parent->Children.push_back(std::move(owned));
    // A null entry goes back to its place but does not count as a block.
    if (!node) continue;
    // A section that comes back opens: its blocks come one by one after it.
    if (Opens(*node) && !node->Children.empty() && levels_.size() < kMaxLevels) {
      TLevel inner;
      inner.Parent = node;
      inner.Rest = std::move(node->Children);
      node->Children.clear();
      levels_.push_back(std::move(inner));
    } else {
      --left;
    }
  }
  while (!levels_.empty() && levels_.back().Next == levels_.back().Rest.size()) levels_.pop_back();
}

// Each level appends its own tail to its own parent, which brings back the original order. Entries
// before Next were moved out already and are skipped.
void TCentreRest::Restore() {
  for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
    TNodeList& children = level->Parent->Children;
    children.insert(children.end(),
                    std::make_move_iterator(level->Rest.begin() + static_cast<std::ptrdiff_t>(level->Next)),
                    std::make_move_iterator(level->Rest.end()));
  }
  levels_.clear();
}

bool TCentreRest::empty() const {
  for (const TLevel& level : levels_)
    if (level.Next < level.Rest.size()) return false;
  return true;
}

// An unopened section counts as one, so the number can rise: returning a section of five blocks
// with its first block turns 1 into 4.
size_t TCentreRest::size() const {
  size_t count = 0;
  for (const TLevel& level : levels_) count += level.Rest.size() - level.Next;
  return count;
}

TCentreRest::TBoundary TCentreRest::Boundary() const {
  TBoundary boundary;
  for (const TLevel& level : levels_) boundary.emplace_back(level.Parent, level.Parent->Children.size());
  return boundary;
}

// With three children at the root, the last a section holding two, the root gives up two and the
// section both of its own. The section itself stays, as new blocks may arrive in it.
TCentreRest::TOnlyAfter::TOnlyAfter(const TBoundary& boundary) {
  for (size_t i = 0; i < boundary.size(); ++i) {
    auto [parent, size] = boundary[i];
    // Above the deepest level the last child is the section the new blocks may go on in.
    const size_t keep = i + 1 < boundary.size() && size > 0 ? size - 1 : size;
    TNodeList& children = parent->Children;
    // Guards against a parent that has lost children since the boundary was taken.
    const size_t cut = std::min(keep, children.size());
    TNodeList before(std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.begin() + static_cast<std::ptrdiff_t>(cut)));
    children.erase(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(cut));
    before_.emplace_back(parent, std::move(before));
  }
}

// The earlier children go in front of whatever the parent holds by now. The parents must still
// exist at this point.
TCentreRest::TOnlyAfter::~TOnlyAfter() {
  for (auto& [parent, before] : before_)
    parent->Children.insert(parent->Children.begin(), std::make_move_iterator(before.begin()),
                            std::make_move_iterator(before.end()));
}
