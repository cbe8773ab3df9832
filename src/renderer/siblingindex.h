#pragma once
// Where a node stands among its siblings, and which of the siblings after it a word's tail
// can reach, learnt once per child list as the walk asks: a long document of paragraphs or
// list items would otherwise be searched from its start for every word that ends a text.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class tQLXDomNode;

class TSiblingIndex {
 public:
  using TChildren = std::vector<std::unique_ptr<tQLXDomNode>>;

  // The position of child in children; children.size() when it is not there.
  size_t IndexOf(const TChildren& children, const tQLXDomNode* child);
  // The first position from start on of a child that a word's tail may measure (a text
  // with text, an element that is not always passed over); children.size() when none.
  size_t NextMeasured(const TChildren& children, size_t start);
  // Forgets every list, as when the tree may have changed.
  void Clear() { lists_.clear(); }

 private:
  struct TList {
    const std::unique_ptr<tQLXDomNode>* Data = nullptr;
    size_t Size = 0;
    std::unordered_map<const tQLXDomNode*, size_t> Index;
    std::vector<size_t> Next;  // Next[i]: NextMeasured(i)
  };
  TList& ListOf(const TChildren& children);

  std::unordered_map<const TChildren*, TList> lists_;
};
