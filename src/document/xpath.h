#pragma once
// The XPath subset over DOM trees: the walker of location paths (TXPathBothQLX), the
// predicate machine with its operators and functions (TXPathLimitedQLX) and the facade that
// parses and walks in one call (TXPathQLX). Names are those of the document vocabulary,
// compared ignoring ASCII case, whatever vocabulary the tree was read with.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/domnode.h"
#include "document/xpathparser.h"

// Result lists: appended in the order the walk meets the nodes; a node may occur twice.
using TXPathElements = std::vector<tQLXDomNode*>;
using TXPathAttributes = std::vector<TQLAttr*>;  // entries inside the elements' Attrs

// Walk modes.
inline constexpr uint8_t wmSelf = 0;        // test the given node only
inline constexpr uint8_t wmDescendant = 1;  // the node and every descendant

// Value types of the predicate machine.
inline constexpr int32_t vtString = 1;
inline constexpr int32_t vtNumber = 2;
inline constexpr int32_t vtBoolean = 3;  // the text "true" or "false"
inline constexpr int32_t vtElements = 4;
inline constexpr int32_t vtAttributes = 5;

struct TXPathValue {
  int32_t Type = vtString;
  std::string Text;             // vtString, vtBoolean
  long double Number = 0;       // vtNumber
  TXPathElements Elements;      // vtElements
  TXPathAttributes Attributes;  // vtAttributes
};

struct TXPathOp {
  std::string Op;
  int32_t Priority = 0;  // 0 "=" and "!=", 1 the relational ones
};

// The evaluation state of one predicate chain.
struct TXPathOpCompare {
  std::vector<TXPathOp> Operators;
  std::vector<TXPathValue> Values;
  uint8_t Produced = 0;  // 1 when the last step produced a value
};

struct TXPathOperator {
  int32_t Priority = 0;  // 0 "+" and "-", 1 "*", "DIV", "MOD"
  std::string Op;
};

// State of an arithmetic chain.
struct TListOperator {
  std::vector<long double> Numbers;
  std::vector<TXPathOperator> Operators;
};

// Numbers as the subset reads and writes them: "." is the decimal separator whatever the
// locale; text is the shortest general form with at most 15 significant digits ("1.5", "3",
// "1E20"). Reading raises EXPathEvalError for a text that is no number.
long double XPathStrToFloat(std::string_view text);
int32_t XPathStrToInt(std::string_view text);
std::string XPathFloatToStr(long double value);

class TXPathBothQLX {
 public:
  TXPathBothQLX() = default;
  TXPathBothQLX(const TXPathBothQLX&) = delete;
  TXPathBothQLX& operator=(const TXPathBothQLX&) = delete;
  virtual ~TXPathBothQLX() = default;

  // Called by the walker for every predicate bracket; this class has no predicates.
  virtual bool EvalPredicate(const TXPathTree* bracket, tQLXDomNode* node, uint8_t flag);

  void MatchStep(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes,
                 uint8_t mode);
  void EvalAxis(const TXPathTree* step, tQLXDomNode* node, uint8_t mode, TXPathElements& elements,
                TXPathAttributes& attributes);
  void MatchAttributes(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                       TXPathAttributes& attributes, uint8_t mode);
  void MatchNodeType(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes);
  void Descend(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes);
  void WalkAncestors(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes);

  static int32_t AxisIndex(std::string_view text);
  static int32_t CompareUpper(std::string_view a, std::string_view b);
  static const TXPathTree* NextSibling(const TXPathTree* node);

  // Work one evaluation may do before it gives up with a logged EXPathEvalError ("expression
  // too costly to evaluate"), so a hostile expression cannot keep the program busy. A unit
  // is about one node visit of a plain descent; what costs more spends more: every nested
  // step (a step from a node, a predicate test, an item, a function call), the siblings a
  // sibling axis passes over, the nodes and bytes that comparisons and functions read. The
  // default ends any evaluation within about a second: a unit costs some 25 to 80 ns, the
  // most where a node set or a text is built for every node. 0: no limit.
  int64_t MaxWork = 12'000'000;

  // Adds units to the work of the current evaluation; raises EXPathEvalError past MaxWork.
  void Spend(int64_t units);
  // For texts read or built: a unit for every few bytes.
  void SpendBytes(size_t bytes) { Spend(static_cast<int64_t>(bytes / kBytesPerUnit) + 1); }
  // For a pattern searched in a text: a near miss compares much of the pattern at every
  // place in the text, however short the pattern.
  void SpendSearch(size_t text, size_t pattern) {
    Spend(static_cast<int64_t>(text / kBytesPerUnit + 1) * static_cast<int64_t>(pattern / kComparedPerUnit + 1));
  }
  int64_t WorkSpent() const { return FWork; }

  static constexpr size_t kBytesPerUnit = 64;
  static constexpr size_t kComparedPerUnit = 2;  // pattern bytes a search compares per text unit
  static constexpr int64_t kStepUnits = 4;  // a nested evaluation call
  static constexpr size_t kScanPerUnit = 16;  // siblings passed over to find a node's index

 protected:
  // Counts nested evaluation calls (each spends kStepUnits); too deep a nesting raises
  // EXPathEvalError.
  struct Nesting {
    explicit Nesting(TXPathBothQLX& owner);
    ~Nesting() { --Owner.FNesting; }
    TXPathBothQLX& Owner;
  };
  void Visit() { Spend(1); }
  void ResetLimits();
  // The index of node among its parent's children; spends for the siblings passed over.
  size_t IndexInParent(const tQLXDomNode* node);

  // position() and last() of a node: the sibling list is counted once per parent and
  // evaluation (each sibling a visit), so a predicate over many siblings stays linear.
  int32_t PositionOf(const tQLXDomNode* node);
  int32_t ElementSiblings(const tQLXDomNode* node);

  // The step applied to one node, without the descent of mode 1.
  void MatchOne(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes,
                uint8_t mode);
  // A name test (or wildcard) against one node.
  static bool NamePasses(const TXPathTree* step, const tQLXDomNode* node);
  // The children a step below an axis is applied to: elements, or all for a node-type test.
  static bool ChildQualifies(const TXPathTree* step, const tQLXDomNode* child);

  int32_t FNesting = 0;
  int64_t FWork = 0;
  bool FNestingLogged = false;

 private:
  struct TSiblings {
    std::unordered_map<const tQLXDomNode*, int32_t> Positions;
    int32_t Elements = 0;
  };
  const TSiblings& SiblingsOf(const tQLXDomNode* parent);
  // Valid while the tree stays as it is: for one Select, or one call from outside it.
  std::unordered_map<const tQLXDomNode*, TSiblings> FSiblings;
  // The children still to visit of the descents under way, one stack for all: a descent
  // nested in another works above the other's frames, and none allocates its own.
  struct TDescentFrame {
    tQLXDomNode* node;
    size_t next;
  };
  std::vector<TDescentFrame> FDescent;
  bool FSelecting = false;
  friend class TXPathQLX;
};

class TXPathLimitedQLX : public TXPathBothQLX {
 public:
  bool EvalPredicate(const TXPathTree* bracket, tQLXDomNode* node, uint8_t flag) override;

  // Evaluates the item and its following siblings, then reduces the pending comparisons; an
  // error after the first item ends the chain with Produced 0, one in the first item propagates.
  void EvalItem(const TXPathTree* item, tQLXDomNode* node, TXPathOpCompare& state);
  void Reduce(TXPathOpCompare& state);
  void CallFunction(const TXPathTree* function, tQLXDomNode* node, TXPathOpCompare& state);
  long double EvalArithmetic(const TXPathTree* value, tQLXDomNode* node);

 protected:
  // One item; false when the chain ends with it.
  bool EvalOne(const TXPathTree* item, tQLXDomNode* node, TXPathOpCompare& state);
  void ReduceAll(TXPathOpCompare& state);
  // Applies a path item to the context as the predicate items do; returns the value type
  // pushed (vtElements, vtAttributes) or 0.
  int32_t SelectItem(const TXPathTree* item, tQLXDomNode* node, TXPathElements& elements, TXPathAttributes& attributes);
  std::vector<const TXPathTree*> Args(const TXPathTree* function) const;
  std::string ArgText(const TXPathTree* function, size_t index, tQLXDomNode* node);
  std::string ItemText(const TXPathTree* arg, tQLXDomNode* node, bool* selected = nullptr, size_t* count = nullptr);
  // An argument read as a number; what cannot be one is 0, or with strict a conversion error.
  long double NumberArg(const TXPathTree* arg, tQLXDomNode* node, bool strict);
  bool BooleanArg(const TXPathTree* arg, tQLXDomNode* node);
};

class TXPathQLX : public TXPathLimitedQLX {
 public:
  // Parses the expression and walks it from context into the two lists. Returns 0 when both
  // lists are empty, 1 elements only, 2 attributes only, 3 both. Raises EXPathException for
  // a syntax error and EXPathEvalError for an evaluation error (the caller logs both).
  virtual int32_t Select(tQLXDomNode* context, TXPathElements& elements, std::string_view expression,
                         TXPathAttributes& attributes);
};

// Text of a node set: the first element's own text (its direct text children), or the first
// attribute's value.
std::string XPathSetText(const TXPathValue& value);
