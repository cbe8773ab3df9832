#pragma once
// The tree that every QLX document, layout file and stylesheet is read into, and that
// other parts build in memory (contents hierarchies, result overviews, transformation
// results). A node knows nothing about vocabularies: the owner of a tree keeps that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Nesting limit for code that walks or builds a tree recursively (reading a stream,
// XPath); deeper content is cut there with a logged error. The node's own operations
// below do not recurse and take any depth.
inline constexpr int32_t QLXMaxNesting = 4096;

// Values of tQLXDomNode::Kind.
inline constexpr uint8_t nkElement = 0;
inline constexpr uint8_t nkText = 1;

// Base of the renderer's per-element layout data; the node owns and frees it.
// Destructors of derived classes must not throw: trees are freed from destructors.
class TQLXDomData {
 public:
  TQLXDomData() = default;
  TQLXDomData(const TQLXDomData&) = delete;
  TQLXDomData& operator=(const TQLXDomData&) = delete;
  virtual ~TQLXDomData() = default;

  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  // Faulty markup found by the table layout; exports and the debug window's tag text
  // ("<!1!") show it.
  uint8_t ErrorMark = 0;
};

struct TQLAttr {
  uint16_t Code = 0;
  std::string Value;  // as stored in the file: entity references stay as they are
};

// In reading order; a code may occur more than once and lookups take the first.
using TQLAttrs = std::vector<TQLAttr>;

bool HasAttr(const TQLAttrs& attrs, uint16_t code);
// The first attribute with the code, or null.
const TQLAttr* FindAttr(const TQLAttrs& attrs, uint16_t code);
// Empty both for a missing attribute and for an empty value (HasAttr tells them apart).
std::string GetAttr(const TQLAttrs& attrs, uint16_t code);
// Replaces the value of the first attribute with the code in place, else appends one.
TQLAttrs& SetAttr(TQLAttrs& attrs, uint16_t code, std::string_view value);

class tQLXDomNode {
 public:
  // Nodes made while the reader builds the tree of a long stream come from large blocks
  // (document/nodeblocks.h), all others from the heap; delete gives each back where it came
  // from.
  static void* operator new(std::size_t size);
  static void operator delete(tQLXDomNode* node, std::destroying_delete_t);

  // Sets Parent only: the caller appends the node to the parent's Children (or uses AddChild).
  explicit tQLXDomNode(tQLXDomNode* parent = nullptr);
  tQLXDomNode(const tQLXDomNode&) = delete;
  tQLXDomNode& operator=(const tQLXDomNode&) = delete;
  // Frees the whole subtree (children in list order, each before its parent's Data)
  // without recursion. Does not unlink itself from Parent.
  virtual ~tQLXDomNode();

  tQLXDomNode* Parent;  // not owned
  uint8_t Kind = nkElement;
  uint16_t Code = 0;  // 0 for text nodes and the reader's artificial root
  std::string Text;
  TQLAttrs Attrs;
  std::vector<std::unique_ptr<tQLXDomNode>> Children;
  std::unique_ptr<TQLXDomData> Data;
  int32_t SeqNo = 0;

  // Appends child, making this node its Parent; returns it.
  tQLXDomNode* AddChild(std::unique_ptr<tQLXDomNode> child);
  tQLXDomNode* AddChild(uint8_t kind, uint16_t code, std::string_view text = {});

  // This node and all its descendants in pre-order; the list does not own them.
  std::vector<tQLXDomNode*> Flatten();
  std::vector<const tQLXDomNode*> Flatten() const;

  // Parent, Kind, Code and Text of source; no attributes, no Data; Children stay.
  // A null source changes nothing.
  void AssignShallow(const tQLXDomNode* source);

  // Deep copy: Parent, Kind, Code, Text and a copy of the attributes; Data null; copies
  // of the source's children appended after the children this node already has (their
  // Parent is this node). SeqNo is not copied. A child whose copy fails is left out.
  // The source may be this node or one of its ancestors.
  void CopyFrom(const tQLXDomNode* source);

 private:
  bool blockSlot_;  // taken from a block by operator new
};

// Calls visit for root and its descendants in pre-order until it returns true; true when
// it did. Unlike Flatten it keeps no list, so a question about a whole tree costs no more
// memory than its depth.
template <class Visit>
bool FindInTree(const tQLXDomNode& root, Visit visit) {
  if (visit(&root)) return true;
  struct Frame {
    const tQLXDomNode* node;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.reserve(32);
  stack.push_back({&root, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->Children.size()) {
      stack.pop_back();
      continue;
    }
    const tQLXDomNode* child = top.node->Children[top.next++].get();
    if (!child) continue;
    if (visit(child)) return true;
    if (!child->Children.empty()) stack.push_back({child, 0});
  }
  return false;
}

// Text of a text node; for an element the Text of every text node below it, in document
// order; empty for null.
std::string GetNodeText(const tQLXDomNode* node);
