#pragma once
// The blocks of a long page set aside while its first screen is prepared and laid out: the
// tree keeps its first blocks in document order, however deep they stand in sections, and
// takes the rest back in steps.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "document/domnode.h"

class TCentreRest {
 public:
  using TNodeList = std::vector<std::unique_ptr<tQLXDomNode>>;
  // Where the blocks taken back by a step begin: per level, the parent and its child count
  // before the step. Everything after that in document order is new to the tree.
  using TBoundary = std::vector<std::pair<tQLXDomNode*, size_t>>;

  // Sets aside every block of node after its first `blocks` (counted in document order, the
  // blocks inside a section one by one).
  void Cut(tQLXDomNode& node, size_t blocks);
  // Gives back up to `blocks` more blocks in document order.
  void Extend(size_t blocks);
  // Gives back all that is set aside.
  void Restore();
  void clear() { levels_.clear(); }
  bool empty() const;
  // Blocks still set aside at the levels met so far; changes with every step.
  size_t size() const;
  // Where the next step's blocks will begin.
  TBoundary Boundary() const;
  // Keeps only what lies at or after the boundary in the tree (the ancestors of the new
  // blocks among it) and puts the rest back when it goes: a pass over the pane then meets
  // new content alone, in document order.
  class TOnlyAfter {
   public:
    explicit TOnlyAfter(const TBoundary& boundary);
    ~TOnlyAfter();
    TOnlyAfter(const TOnlyAfter&) = delete;
    TOnlyAfter& operator=(const TOnlyAfter&) = delete;

   private:
    std::vector<std::pair<tQLXDomNode*, TNodeList>> before_;
  };

  // Holds nothing a pass over it could change: its blocks are what may be set aside level
  // by level.
  static bool Opens(const tQLXDomNode& node);

 private:
  struct TLevel {
    tQLXDomNode* Parent = nullptr;
    TNodeList Rest;
    size_t Next = 0;  // the first of Rest not given back yet
  };
  // Shallowest first; each deeper level's parent is the last child of the one above.
  std::vector<TLevel> levels_;
};
