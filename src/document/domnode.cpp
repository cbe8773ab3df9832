#include "document/domnode.h"

#include <exception>
#include <utility>

#include "document/nodeblocks.h"

namespace {

// Set by operator new for the constructor that follows it on the same thread.
thread_local bool tNextInBlock = false;

}  // namespace

bool HasAttr(const TQLAttrs& attrs, uint16_t code) { return FindAttr(attrs, code) != nullptr; }

const TQLAttr* FindAttr(const TQLAttrs& attrs, uint16_t code) {
  for (const TQLAttr& attr : attrs)
    if (attr.Code == code) return &attr;
  return nullptr;
}

std::string GetAttr(const TQLAttrs& attrs, uint16_t code) {
  const TQLAttr* attr = FindAttr(attrs, code);
  return attr ? attr->Value : std::string();
}

TQLAttrs& SetAttr(TQLAttrs& attrs, uint16_t code, std::string_view value) {
  for (TQLAttr& attr : attrs) {
    if (attr.Code == code) {
      attr.Value.assign(value);
      return attrs;
    }
  }
  attrs.push_back(TQLAttr{code, std::string(value)});
  return attrs;
}

static_assert(alignof(tQLXDomNode) <= 8, "block slots are aligned to 8");

void* tQLXDomNode::operator new(std::size_t size) {
  if (qlxnodes::InBlockScope())
    if (void* slot = qlxnodes::TakeSlot(size)) {
      tNextInBlock = true;
      return slot;
    }
  return ::operator new(size);
}

void tQLXDomNode::operator delete(tQLXDomNode* node, std::destroying_delete_t) {
  const bool blockSlot = node->blockSlot_;
  node->~tQLXDomNode();
  if (blockSlot)
    qlxnodes::GiveBackSlot(node, sizeof(tQLXDomNode));  // no class derives from the node
  else
    ::operator delete(node);
}

tQLXDomNode::tQLXDomNode(tQLXDomNode* parent) : Parent(parent), blockSlot_(std::exchange(tNextInBlock, false)) {}

// Documents from outside may nest far deeper than the stack allows, so the subtree is
// taken apart with an explicit stack: a node is deleted once its children are gone, and
// then its own destructor has nothing left to walk.
tQLXDomNode::~tQLXDomNode() {
  if (!Children.empty()) {
    struct Frame {
      tQLXDomNode* node;
      size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({this, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.node->Children.size()) {
        std::unique_ptr<tQLXDomNode>& child = top.node->Children[top.next++];
        if (child && !child->Children.empty())
          stack.push_back({child.get(), 0});
        else
          child.reset();
        continue;
      }
      tQLXDomNode* done = top.node;
      stack.pop_back();
      done->Children.clear();  // only empty slots are left
      if (!stack.empty()) stack.back().node->Children[stack.back().next - 1].reset();
    }
  }
  Data.reset();
}

tQLXDomNode* tQLXDomNode::AddChild(std::unique_ptr<tQLXDomNode> child) {
  child->Parent = this;
  Children.push_back(std::move(child));
  return Children.back().get();
}

tQLXDomNode* tQLXDomNode::AddChild(uint8_t kind, uint16_t code, std::string_view text) {
  auto child = std::make_unique<tQLXDomNode>(this);
  child->Kind = kind;
  child->Code = code;
  child->Text.assign(text);
  return AddChild(std::move(child));
}

namespace {

// Pre-order without recursion: children are pushed last to first so the first pops first.
template <typename Node>
std::vector<Node*> FlattenFrom(Node* root) {
  std::vector<Node*> list;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    list.push_back(node);
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
      if (*it) stack.push_back(it->get());
  }
  return list;
}

}  // namespace

std::vector<tQLXDomNode*> tQLXDomNode::Flatten() { return FlattenFrom<tQLXDomNode>(this); }

std::vector<const tQLXDomNode*> tQLXDomNode::Flatten() const { return FlattenFrom<const tQLXDomNode>(this); }

void tQLXDomNode::AssignShallow(const tQLXDomNode* source) {
  if (!source) return;
  Parent = source->Parent;
  Kind = source->Kind;
  Code = source->Code;
  Text = source->Text;
  Attrs.clear();
  Data.reset();
}

void tQLXDomNode::CopyFrom(const tQLXDomNode* source) {
  if (!source) return;
  TQLAttrs attrs = source->Attrs;  // before the shallow copy clears them: source may be this node
  AssignShallow(source);
  Attrs = std::move(attrs);

  // The copies grow under a holder apart from this tree and move over at the end, so a
  // source that contains this node is read as it was. No recursion: any depth copies.
  tQLXDomNode holder;
  holder.Children.reserve(source->Children.size());
  struct Frame {
    const tQLXDomNode* from;
    tQLXDomNode* into;
    size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({source, &holder, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.from->Children.size()) {
      stack.pop_back();
      continue;
    }
    const tQLXDomNode* child = top.from->Children[top.next++].get();
    tQLXDomNode* into = top.into;
    if (!child) continue;
    try {
      auto copy = std::make_unique<tQLXDomNode>(into);
      copy->AssignShallow(child);
      copy->Attrs = child->Attrs;
      copy->Children.reserve(child->Children.size());
      // Room first, so the push after the child is in place cannot fail.
      if (!child->Children.empty() && stack.size() == stack.capacity()) stack.reserve(2 * stack.size() + 1);
      tQLXDomNode* added = into->AddChild(std::move(copy));
      if (!child->Children.empty()) stack.push_back({child, added, 0});
    } catch (const std::exception&) {
      // A child that cannot be copied is left out (and freed); the others still are.
    }
  }

  Children.reserve(Children.size() + holder.Children.size());
  for (std::unique_ptr<tQLXDomNode>& copy : holder.Children) {
    copy->Parent = this;
    Children.push_back(std::move(copy));
  }
  holder.Children.clear();
}

std::string GetNodeText(const tQLXDomNode* node) {
  if (!node) return {};
  if (node->Kind == nkText) return node->Text;
  std::string text;
  std::vector<const tQLXDomNode*> stack;
  for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
    if (*it) stack.push_back(it->get());
  while (!stack.empty()) {
    const tQLXDomNode* current = stack.back();
    stack.pop_back();
    if (current->Kind == nkText) {
      text += current->Text;
      continue;
    }
    for (auto it = current->Children.rbegin(); it != current->Children.rend(); ++it)
      if (*it) stack.push_back(it->get());
  }
  return text;
}
