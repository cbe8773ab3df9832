// Positions of nodes among their siblings, learnt once per child list.

#include "renderer/siblingindex.h"

#include "document/domnode.h"
#include "renderer/textmeasure.h"

namespace {

// Short lists are searched as they are: learning them would cost more than it saves.
constexpr size_t kShortList = 32;

}  // namespace

TSiblingIndex::TList& TSiblingIndex::ListOf(const TChildren& children) {
  TList& list = lists_[&children];
  // A list that grew or moved since it was learnt is learnt again.
  if (list.Data != children.data() || list.Size != children.size()) {
    list.Data = children.data();
    list.Size = children.size();
    list.Index.clear();
    list.Next.clear();
  }
  return list;
}

size_t TSiblingIndex::IndexOf(const TChildren& children, const tQLXDomNode* child) {
  if (children.size() < kShortList) {
    size_t index = 0;
    while (index < children.size() && children[index].get() != child) ++index;
    return index;
  }
  TList& list = ListOf(children);
  if (list.Index.empty()) {
    list.Index.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i) list.Index.emplace(children[i].get(), i);
  }
  auto found = list.Index.find(child);
  // Checked against the list itself, so a child replaced in place is never misplaced.
  if (found != list.Index.end() && found->second < children.size() && children[found->second].get() == child)
    return found->second;
  size_t index = 0;
  while (index < children.size() && children[index].get() != child) ++index;
  return index;
}

size_t TSiblingIndex::NextMeasured(const TChildren& children, size_t start) {
  if (start >= children.size()) return children.size();
  if (children.size() < kShortList) {
    while (start < children.size() && !TailMayMeasure(children[start].get())) ++start;
    return start;
  }
  TList& list = ListOf(children);
  if (list.Next.empty()) {
    list.Next.resize(children.size() + 1);
    list.Next[children.size()] = children.size();
    for (size_t i = children.size(); i-- > 0;)
      list.Next[i] = TailMayMeasure(children[i].get()) ? i : list.Next[i + 1];
  }
  return list.Next[start];
}
