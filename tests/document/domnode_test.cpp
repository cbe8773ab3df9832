#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/domnode.h"
#include "document/nodeblocks.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "platform/sanitizer.h"
#include "publisher/qlxwriter.h"

namespace {

TEST(Attrs, LookupTakesTheFirstAndTellsMissingFromEmpty) {
  TQLAttrs none;
  EXPECT_EQ(GetAttr(none, 4106), "");
  EXPECT_FALSE(HasAttr(none, 4106));

  TQLAttrs attrs{{4135, "left"}, {4106, "first"}, {4117, ""}, {4106, "second"}};
  EXPECT_EQ(GetAttr(attrs, 4106), "first");
  EXPECT_EQ(GetAttr(attrs, 4135), "left");
  EXPECT_EQ(GetAttr(attrs, 4116), "");
  EXPECT_FALSE(HasAttr(attrs, 4116));
  EXPECT_EQ(GetAttr(attrs, 4117), "");
  EXPECT_TRUE(HasAttr(attrs, 4117));
}

TEST(Attrs, SetReplacesTheFirstInPlaceOrAppends) {
  TQLAttrs attrs{{4135, "left"}, {4106, "first"}, {4106, "second"}};
  TQLAttrs& same = SetAttr(attrs, 4106, "new");
  EXPECT_EQ(&same, &attrs);
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[1].Value, "new");
  EXPECT_EQ(attrs[2].Value, "second");

  SetAttr(attrs, 4117, "20");
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[3].Code, 4117);
  EXPECT_EQ(attrs[3].Value, "20");

  TQLAttrs empty;
  SetAttr(empty, 4185, "YES");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(GetAttr(empty, 4185), "YES");
}

// root(P: "ab", B("cd"), searchstart, "ef", searchend)
std::unique_ptr<tQLXDomNode> SmallTree() {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* p = root->AddChild(nkElement, 34);
  p->Text = "own text is not content";
  p->AddChild(nkText, 0, "ab");
  tQLXDomNode* b = p->AddChild(nkElement, 49);
  b->AddChild(nkText, 0, "cd");
  p->AddChild(nkElement, 3)->Attrs = {{4185, "YES"}};
  p->AddChild(nkText, 0, "ef");
  p->AddChild(nkElement, 4);
  return root;
}

TEST(NodeText, ConcatenatesTextNodesInDocumentOrder) {
  auto root = SmallTree();
  EXPECT_EQ(GetNodeText(root.get()), "abcdef");
  EXPECT_EQ(GetNodeText(root->Children[0].get()), "abcdef");
  EXPECT_EQ(GetNodeText(root->Children[0]->Children[1].get()), "cd");
  EXPECT_EQ(GetNodeText(root->Children[0]->Children[0].get()), "ab");
  EXPECT_EQ(GetNodeText(root->Children[0]->Children[2].get()), "");
  EXPECT_EQ(GetNodeText(nullptr), "");
}

TEST(Flatten, PreOrderWithoutOwnership) {
  auto root = SmallTree();
  std::vector<tQLXDomNode*> list = root->Flatten();
  tQLXDomNode* p = root->Children[0].get();
  std::vector<tQLXDomNode*> expected{root.get(),
                                     p,
                                     p->Children[0].get(),
                                     p->Children[1].get(),
                                     p->Children[1]->Children[0].get(),
                                     p->Children[2].get(),
                                     p->Children[3].get(),
                                     p->Children[4].get()};
  EXPECT_EQ(list, expected);

  tQLXDomNode leaf;
  EXPECT_EQ(leaf.Flatten(), std::vector<tQLXDomNode*>{&leaf});
}

TEST(Node, CreatedEmptyAndNotLinked) {
  tQLXDomNode parent;
  tQLXDomNode child(&parent);
  EXPECT_EQ(child.Parent, &parent);
  EXPECT_TRUE(parent.Children.empty());
  EXPECT_EQ(child.Kind, nkElement);
  EXPECT_EQ(child.Code, 0);
  EXPECT_EQ(child.SeqNo, 0);
  EXPECT_TRUE(child.Text.empty());
  EXPECT_TRUE(child.Attrs.empty());
  EXPECT_EQ(child.Data, nullptr);
}

TEST(Copy, ShallowTakesNoAttributesDataOrChildren) {
  auto root = SmallTree();
  tQLXDomNode* source = root->Children[0].get();
  source->Attrs = {{4135, "left"}, {4106, "x"}};
  source->Data = std::make_unique<TQLXDomData>();

  tQLXDomNode copy;
  copy.AddChild(nkText, 0, "kept");
  copy.Attrs = {{4106, "x"}};
  copy.Data = std::make_unique<TQLXDomData>();
  copy.SeqNo = 9;
  copy.AssignShallow(source);
  EXPECT_EQ(copy.Parent, root.get());
  EXPECT_EQ(copy.Kind, nkElement);
  EXPECT_EQ(copy.Code, 34);
  EXPECT_EQ(copy.Text, source->Text);
  EXPECT_TRUE(copy.Attrs.empty());
  EXPECT_EQ(copy.Data, nullptr);
  ASSERT_EQ(copy.Children.size(), 1u);
  EXPECT_EQ(copy.Children[0]->Text, "kept");
  EXPECT_EQ(copy.Children[0]->Parent, &copy);
  EXPECT_EQ(copy.SeqNo, 9);
  // The source keeps what it had.
  EXPECT_EQ(source->Attrs.size(), 2u);
  EXPECT_NE(source->Data, nullptr);

  copy.AssignShallow(nullptr);
  EXPECT_EQ(copy.Code, 34);
  EXPECT_EQ(copy.Parent, root.get());
}

TEST(Copy, DeepCopyIsIndependentAndAppendsAfterExistingChildren) {
  auto root = SmallTree();
  tQLXDomNode* source = root->Children[0].get();
  source->Attrs = {{4135, "left"}, {4106, "a1"}};
  source->Data = std::make_unique<TQLXDomData>();
  source->SeqNo = 5;
  source->Children[1]->Attrs = {{4148, "red"}};

  tQLXDomNode copy;
  copy.AddChild(nkText, 0, "one");
  copy.AddChild(nkText, 0, "two");
  copy.SeqNo = 7;
  copy.CopyFrom(source);

  EXPECT_EQ(copy.Parent, root.get());
  EXPECT_EQ(copy.Code, 34);
  EXPECT_EQ(copy.SeqNo, 7);
  EXPECT_EQ(copy.Data, nullptr);
  ASSERT_EQ(copy.Attrs.size(), 2u);
  EXPECT_EQ(copy.Attrs[0].Code, 4135);
  EXPECT_EQ(copy.Attrs[1].Value, "a1");
  copy.Attrs[0].Value = "right";
  EXPECT_EQ(GetAttr(source->Attrs, 4135), "left");

  ASSERT_EQ(copy.Children.size(), 2u + source->Children.size());
  EXPECT_EQ(copy.Children[0]->Text, "one");
  EXPECT_EQ(copy.Children[1]->Text, "two");
  EXPECT_EQ(GetNodeText(&copy), "onetwoabcdef");
  for (const auto& child : copy.Children) EXPECT_EQ(child->Parent, &copy);
  const tQLXDomNode* b = copy.Children[3].get();
  EXPECT_NE(b, source->Children[1].get());
  EXPECT_EQ(GetAttr(b->Attrs, 4148), "red");
  EXPECT_EQ(b->Children[0]->Parent, b);
  EXPECT_EQ(GetAttr(copy.Children[4]->Attrs, 4185), "YES");
}

TEST(Copy, FromItselfOrAnAncestorReadsTheSourceAsItWas) {
  auto root = SmallTree();
  tQLXDomNode* p = root->Children[0].get();
  p->CopyFrom(p);
  EXPECT_EQ(p->Children.size(), 10u);
  EXPECT_EQ(GetNodeText(p), "abcdefabcdef");

  auto tree = SmallTree();
  tQLXDomNode* b = tree->Children[0]->Children[1].get();
  b->CopyFrom(tree.get());
  EXPECT_EQ(b->Code, 0);
  EXPECT_EQ(GetNodeText(b), "cdabcdef");
  EXPECT_EQ(GetNodeText(tree.get()), "abcdabcdefef");
}

// Records when layout data objects go, so freeing a tree shows that it freed every one,
// each node's descendants before the node itself.
std::vector<int> freedData;
struct RecordedData : TQLXDomData {
  explicit RecordedData(int id) : id(id) {}
  ~RecordedData() override { freedData.push_back(id); }
  int id;
};

TEST(Free, TreeFreesItsLayoutDataChildrenFirstAndCopiesTakeNone) {
  freedData.clear();
  {
    auto root = SmallTree();
    int id = 0;
    for (tQLXDomNode* node : root->Flatten()) node->Data = std::make_unique<RecordedData>(id++);
    tQLXDomNode copy;
    copy.CopyFrom(root.get());
    EXPECT_EQ(GetNodeText(&copy), "abcdef");
  }
  // Pre-order ids of SmallTree: 0 root, 1 P, 2 "ab", 3 B, 4 "cd", 5 start, 6 "ef", 7 end.
  EXPECT_EQ(freedData, (std::vector<int>{2, 4, 3, 5, 6, 7, 1, 0}));
}

// Deep and large trees: no operation may recurse per level, and nothing may leak (the
// sanitizer build checks the latter).
TEST(Free, HundredThousandDeepChain) {
  constexpr int kDepth = 100000;
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* node = root.get();
  for (int i = 0; i < kDepth; ++i) {
    node = node->AddChild(nkElement, 34);
    node->Attrs = {{4106, "x"}};
  }
  node->AddChild(nkText, 0, "bottom");
  node->Data = std::make_unique<TQLXDomData>();

  EXPECT_EQ(GetNodeText(root.get()), "bottom");
  EXPECT_EQ(root->Flatten().size(), size_t(kDepth) + 2);

  tQLXDomNode copy;
  copy.CopyFrom(root.get());
  EXPECT_EQ(copy.Flatten().size(), size_t(kDepth) + 2);
  EXPECT_EQ(GetNodeText(&copy), "bottom");
  root.reset();
  EXPECT_EQ(GetNodeText(&copy), "bottom");
}

TEST(Free, MillionNodes) {
  // Sections of paragraphs, each with a few inline elements and text runs, and one
  // long chain hanging off the end.
  auto root = std::make_unique<tQLXDomNode>();
  int count = 1;
  while (count < 1000000) {
    tQLXDomNode* section = root->AddChild(nkElement, 19);
    ++count;
    for (int p = 0; p < 100 && count < 1000000; ++p) {
      tQLXDomNode* para = section->AddChild(nkElement, 34);
      SetAttr(para->Attrs, 4106, "p");
      para->AddChild(nkText, 0, "w ");
      para->AddChild(nkElement, 49)->AddChild(nkText, 0, "b");
      count += 4;
    }
  }
  tQLXDomNode* tail = root->Children.back().get();
  for (int i = 0; i < 10000; ++i) tail = tail->AddChild(nkElement, 50);
  count += 10000;

  std::vector<tQLXDomNode*> all = root->Flatten();
  EXPECT_EQ(all.size(), size_t(count));
  auto copy = std::make_unique<tQLXDomNode>();
  copy->CopyFrom(root.get());
  EXPECT_EQ(copy->Flatten().size(), size_t(count));
  EXPECT_EQ(GetNodeText(copy.get()).size(), GetNodeText(root.get()).size());
  copy.reset();
  root.reset();
}

}  // namespace

// Nodes taken from large blocks (as the reader does for long streams) behave as any other:
// trees mix them with heap nodes, and each goes back where it came from, from any thread.
// Blocks are given back when their last node goes.
TEST(Blocks, NodesFromBlocksMixWithHeapNodesAndFreeFromAnyThread) {
  auto root = std::make_unique<tQLXDomNode>();  // from the heap
  std::vector<std::unique_ptr<tQLXDomNode>> others;
  {
    const qlxnodes::TBlockScope blocks(true);
    EXPECT_TRUE(qlxnodes::InBlockScope());
    {
      const qlxnodes::TBlockScope inner(false);  // the outermost scope decides
      EXPECT_TRUE(qlxnodes::InBlockScope());
    }
    // More than one block's worth, so blocks are retired and given back while in use.
    for (int i = 0; i < 40000; ++i) {
      tQLXDomNode* p = root->AddChild(nkElement, 34);
      p->AddChild(nkText, 0, "text long enough to leave the string's own buffer " + std::to_string(i));
      p->Data = std::make_unique<TQLXDomData>();
      if (i % 1000 == 0) others.push_back(std::make_unique<tQLXDomNode>());
    }
    tQLXDomNode stackNode;  // not from operator new at all
    stackNode.AddChild(nkText, 0, "on the stack, child from a block");
    EXPECT_EQ(GetNodeText(&stackNode), "on the stack, child from a block");
  }
  EXPECT_FALSE(qlxnodes::InBlockScope());
  root->AddChild(nkText, 0, "from the heap again");
  tQLXDomNode copy;
  copy.CopyFrom(root->Children[123].get());
  EXPECT_EQ(GetNodeText(&copy), "text long enough to leave the string's own buffer 123");

  // Half the tree moves to another thread and is freed there, the rest here.
  std::unique_ptr<tQLXDomNode> half = std::make_unique<tQLXDomNode>();
  for (size_t i = 0; i < root->Children.size(); i += 2) half->AddChild(std::move(root->Children[i]));
  std::erase(root->Children, nullptr);
  std::thread other([moved = std::move(half)]() mutable { moved.reset(); });
  other.join();
  ASSERT_EQ(root->Children.size(), 20000u);
  EXPECT_EQ(GetNodeText(root->Children[0].get()), "text long enough to leave the string's own buffer 1");
  EXPECT_EQ(GetNodeText(root->Children.back().get()), "text long enough to leave the string's own buffer 39999");
  root.reset();
  others.clear();
}

#if QUILL_ADDRESS_SANITIZER
// The reader takes the nodes of a long stream from blocks. In the sanitizer build a node freed
// there is marked unused, so a use after the free is reported as one of a heap node would be.
TEST(Blocks, UseOfAFreedNodeFromABlockIsReported) {
  auto source = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = source->AddChild(nkElement, QLX_FILE);
  for (int i = 0; i < 20000; ++i)
    file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph of the long document, number " + std::to_string(i));
  TQLXParser parser(vocDocument);
  parser.SetData(publisher::WriteQLX(*source));
  ASSERT_GE(parser.Data->size(), size_t{1} << 20);  // long enough for blocks
  int32_t hits = 0, count = 0;
  ASSERT_NE(parser.Parse("", "", hits, count), nullptr);
  std::unique_ptr<tQLXDomNode> tree = parser.DetachRoot();
  tQLXDomNode* body = tree->Children[0].get();
  tQLXDomNode* freed = body->Children[500].get();
  body->Children[500].reset();  // the tree and the block stay
  EXPECT_DEATH({ [[maybe_unused]] volatile int32_t seqNo = freed->SeqNo; }, "use-after-poison");
}
#endif
