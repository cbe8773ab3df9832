// Predicates: the item chain over an operator stack, a typed value stack and the produced
// flag; comparisons, arithmetic and the functions of the subset.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "document/vocabulary.h"
#include "document/xpath.h"
#include "platform/text.h"

using plat::AnsiSameText;
using plat::AnsiUpperCase;
using plat::SameText;
using plat::UpperCase;

namespace {

// The spelling matters: booleans are kept as text, and CompareEquality compares a string with a
// boolean byte for byte, so 'true' = true() holds and 'TRUE' = true() does not.
const char* const kTrue = "true";
const char* const kFalse = "false";

// These are the kinds that SelectItem can turn into a node set. As a function argument, other
// kinds are read as literals or as numbers.
bool IsPathKind(uint8_t kind) {
  return kind == xkAxis || kind == xkName || kind == xkWildcard || kind == xkAttribute || IsNodeTypeKind(kind);
}

[[noreturn]] void IndexError(size_t index) {
  throw EXPathEvalError(XPathFormat(xpathmsg::IndexError, std::to_string(index)));
}

// Values and Produced change together here, so code that adds a value should go through Push. Pop
// leaves the flag alone, which is why Reduce clears it itself when a comparison fails.
void Push(TXPathOpCompare& state, TXPathValue value) {
  state.Values.push_back(std::move(value));
  state.Produced = 1;
}

void PushString(TXPathOpCompare& state, std::string text) {
  TXPathValue value;
  value.Type = vtString;
  value.Text = std::move(text);
  Push(state, std::move(value));
}

void PushNumber(TXPathOpCompare& state, long double number) {
  TXPathValue value;
  value.Type = vtNumber;
  value.Number = number;
  Push(state, std::move(value));
}

void PushBoolean(TXPathOpCompare& state, bool flag) {
  TXPathValue value;
  value.Type = vtBoolean;
  value.Text = flag ? kTrue : kFalse;
  Push(state, std::move(value));
}

// Running out of values is a normal outcome, not only a programming error. In [@id = @missing] the
// right path selects nothing and pushes nothing, so Reduce takes @id as the right side and finds
// no left one. EvalItem catches the error and the chain ends with Produced 0, for "!=" just as for
// "=".
TXPathValue Pop(TXPathOpCompare& state) {
  if (state.Values.empty()) IndexError(0);
  TXPathValue value = std::move(state.Values.back());
  state.Values.pop_back();
  return value;
}

// Meant for the two set types only: any type but vtElements is judged by its attribute list.
bool SetEmpty(const TXPathValue& value) {
  return value.Type == vtElements ? value.Elements.empty() : value.Attributes.empty();
}

// An element's own text: its direct text children (element children add nothing).
std::string OwnText(const tQLXDomNode* node) {
  // A text node stands for its own text, so results of a text node test can be read like elements.
  if (node->Kind == nkText) return node->Text;
  std::string text;
  for (const auto& child : node->Children)
    if (child && child->Kind == nkText) text += child->Text;
  return text;
}

// GetNodeText, spending a unit a node and for the bytes: a child's text is all of its subtree.
std::string NodeText(TXPathBothQLX& work, const tQLXDomNode* node) {
  std::string text;
  // The callback returns false for every node so that the search never stops early and the whole
  // subtree is gathered.
  FindInTree(*node, [&](const tQLXDomNode* n) {
    work.Spend(1);
    if (n->Kind == nkText) {
      work.SpendBytes(n->Text.size());
      text += n->Text;
    }
    return false;
  });
  return text;
}

// True when at least one member of the set matches the text. Attribute values and text nodes must
// match exactly, while the children of an element are compared ignoring case. Each child is
// compared by itself, never joined with its neighbours: <p>ab<b>cd</b></p> matches "ab" and "CD"
// but not "abcd". An element without children matches nothing, not even an empty text.
bool Contains(TXPathBothQLX& work, const TXPathValue& set, const std::string& text) {
  if (set.Type == vtAttributes) {
    for (const TQLAttr* attr : set.Attributes) {
      work.Spend(1);
      if (attr->Value == text) return true;
    }
    return false;
  }
  for (const tQLXDomNode* node : set.Elements) {
    work.Spend(1);
    if (node->Kind == nkText) {
      if (node->Text == text) return true;
      continue;
    }
    for (const auto& child : node->Children)
      if (child && AnsiSameText(NodeText(work, child.get()), text)) return true;
  }
  return false;
}

// Compares by identity: two different nodes with the same text are not shared. Up to 64 pairs,
// such as 8 by 8, are compared directly, which avoids building a hash set; 9 by 8 makes 72 and
// takes the hash set, so large sets cost about the sum of their sizes instead of the product. The
// work is spent first, so the limit strikes before the comparing starts.
template <typename Item>
bool SharesItem(TXPathBothQLX& work, const std::vector<Item*>& a, const std::vector<Item*>& b) {
  work.Spend(static_cast<int64_t>(a.size() + b.size()));
  if (a.size() * b.size() <= 64) {
    for (const Item* x : a)
      for (const Item* y : b)
        if (x == y) return true;
    return false;
  }
  const std::unordered_set<const Item*> in(a.begin(), a.end());
  for (const Item* y : b)
    if (in.count(y)) return true;
  return false;
}

bool Shares(TXPathBothQLX& work, const TXPathValue& a, const TXPathValue& b) {
  if (a.Type != b.Type) return false;
  return a.Type == vtElements ? SharesItem(work, a.Elements, b.Elements) : SharesItem(work, a.Attributes, b.Attributes);
}

// The outcome of "=" (equal true) or "!=" for two values, after the subset's table.
bool CompareEquality(TXPathBothQLX& work, const TXPathValue& l, const TXPathValue& r, bool equal) {
  // Used where "!=" is the exact opposite of "=". The branches that spell out both outcomes have
  // pairs for which neither operator holds.
  auto plain = [equal](bool same) { return equal ? same : !same; };
  const bool lTrue = l.Type == vtBoolean && l.Text == kTrue;
  const bool lFalse = l.Type == vtBoolean && l.Text == kFalse;
  const bool rTrue = r.Type == vtBoolean && r.Text == kTrue;
  const bool rFalse = r.Type == vtBoolean && r.Text == kFalse;
  switch (l.Type) {
    case vtString:
      switch (r.Type) {
        case vtString:
        case vtBoolean: return plain(l.Text == r.Text);
        // The side of the number decides how the two are compared. With the string on the left the
        // texts are compared, so '3.0' = 3 fails because 3 is written "3".
        case vtNumber: return plain(l.Text == XPathFloatToStr(r.Number));
        default: return plain(Contains(work, r, l.Text));
      }
    case vtNumber:
      switch (r.Type) {
        // With the number on the left the string is converted, so 3 = '3.0' holds. A text that is
        // no number raises here, and EvalItem ends the chain as not produced, for "!=" too.
        case vtString: return plain(XPathStrToFloat(r.Text) == l.Number);
        case vtNumber: return plain(l.Number == r.Number);
        case vtBoolean:
          // Only 1 matches true and only 0 matches false, so 5 = true() and 5 != true() both fail.
          // With the boolean on the left, further down, any number but 0 counts as true.
          return equal ? (l.Number == 1 && rTrue) || (l.Number == 0 && rFalse)
                       : (l.Number == 1 && rFalse) || (l.Number == 0 && rTrue);
        default: return plain(Contains(work, r, XPathFloatToStr(l.Number)));
      }
    case vtBoolean:
      switch (r.Type) {
        case vtString:
          // For "!=" both sides must be boolean texts: true() != 'abc' fails although the texts
          // differ.
          return equal ? l.Text == r.Text
                       : (l.Text == kTrue && r.Text == kFalse) || (l.Text == kFalse && r.Text == kTrue);
        case vtNumber:
          return equal ? (r.Number != 0 && lTrue) || (r.Number == 0 && lFalse)
                       : (r.Number != 0 && lFalse) || (r.Number == 0 && lTrue);
        case vtBoolean: return plain(l.Text == r.Text);
        case vtElements: return equal ? !r.Elements.empty() : r.Elements.empty();
        default: return false;
      }
    default:  // element or attribute set
      switch (r.Type) {
        case vtString: return plain(Contains(work, l, r.Text));
        case vtNumber: return plain(Contains(work, l, XPathFloatToStr(r.Number)));
        case vtBoolean: return equal ? !SetEmpty(l) : SetEmpty(l);
        case vtElements: return plain(Shares(work, l, r));
        default: return false;
      }
  }
}

// The relational operators read numbers only. Strings and node sets are not converted but count as
// 0, so '7' > 5 compares 0 with 5 and fails; number() gives a value that compares as expected.
long double NumericPayload(const TXPathValue& value) { return value.Type == vtNumber ? value.Number : 0; }

int32_t ComparePriority(const std::string& op) { return op == "=" || op == "!=" ? 0 : 1; }

// Only the conversion is inside the try. Callers work out the text before the call, so an error
// from that, such as the work limit, still gets through.
long double ReadOrZero(const std::string& text) {
  try {
    return XPathStrToFloat(text);
  } catch (const EXPathEvalError&) { return 0; }
}

int32_t ToInt32Checked(long double value) {
  // The check has to come before the cast, since converting a value outside the range of int32_t
  // is undefined. NaN compares false with both bounds and is caught by isfinite alone.
  if (!std::isfinite(value) || value > INT32_MAX || value < INT32_MIN)
    throw EXPathEvalError("Invalid floating point operation");
  return static_cast<int32_t>(value);
}

// Takes one operator and two numbers off the list and leaves the result in place of the left
// number. The right operand is on top: for 7 - 2 the numbers are {7, 2}, 2 is popped and 7 becomes
// 5. Operator names must already be in upper case, as EvalArithmetic stores them.
void ApplyOperator(TListOperator& list) {
  if (list.Operators.empty()) IndexError(0);
  const std::string op = list.Operators.back().Op;
  list.Operators.pop_back();
  if (list.Numbers.size() < 2) IndexError(list.Numbers.size());
  const long double right = list.Numbers.back();
  list.Numbers.pop_back();
  long double& left = list.Numbers.back();
  if (op == "+") {
    left += right;
  } else if (op == "-") {
    left -= right;
  } else if (op == "*") {
    left *= right;
  } else if (op == "DIV") {
    if (right == 0) throw EXPathEvalError(std::string(xpathmsg::DivisionByZero));
    left /= right;
  } else if (op == "MOD") {
    // Both sides go through their text, so only whole 32-bit values are accepted.
    const int64_t a = XPathStrToInt(XPathFloatToStr(left));
    const int64_t b = XPathStrToInt(XPathFloatToStr(right));
    if (b == 0) throw EXPathEvalError(std::string(xpathmsg::DivisionByZero));
    left = static_cast<long double>(a % b);
  } else {
    throw EXPathEvalError("unknown operator " + op);
  }
}

std::string NodeName(const tQLXDomNode* node) {
  // Null, text and other nodes that are no elements have the empty name.
  return node && node->Kind == nkElement ? ElementNameOf(vocDocument, node->Code) : std::string();
}

}  // namespace

// Only the first member counts, in the order the walk met them; the texts of a set are never
// joined. Values that are no sets give an empty text.
std::string XPathSetText(const TXPathValue& value) {
  if (value.Type == vtElements) return value.Elements.empty() ? std::string() : OwnText(value.Elements.front());
  if (value.Type == vtAttributes) return value.Attributes.empty() ? std::string() : value.Attributes.front()->Value;
  return {};
}

// ---------------------------------------------------------------------------------------------
// The chain

bool TXPathLimitedQLX::EvalPredicate(const TXPathTree* bracket, tQLXDomNode* node, uint8_t flag) {
  Nesting nesting(*this);
  TXPathOpCompare state;
  state.Produced = flag;
  EvalItem(bracket->Items(0), node, state);  // "[]" is the list's index error
  bool result = state.Produced != 0;
  // The direct sibling is passed over and the one behind it is checked for a further "[". Each
  // bracket tests the node itself and not a list filtered by the one before: item[@x][2] needs a
  // node that has @x and is also second by PositionOf.
  const TXPathTree* next = NextSibling(NextSibling(bracket));
  if (result && next && next->Kind == xkPredicate && next->Text == "[") result = EvalPredicate(next, node, 0);
  return result;
}

// Runs the chain from left to right on one shared state. A null first item leaves Produced as it
// came in. When EvalOne ends the chain early the reduction below still runs, but a boolean
// operator has emptied the operator stack by then, so its result stands.
void TXPathLimitedQLX::EvalItem(const TXPathTree* first, tQLXDomNode* node, TXPathOpCompare& state) {
  bool firstItem = true;
  for (const TXPathTree* item = first; item; item = item->NextSibling()) {
    try {
      if (!EvalOne(item, node, state)) break;
    } catch (const EXPathEvalError&) {
      if (firstItem) throw;
      state.Produced = 0;
      return;
    }
    firstItem = false;
  }
  try {
    ReduceAll(state);
  } catch (const EXPathEvalError&) { state.Produced = 0; }
}

// Ends even when comparisons fail, because Reduce removes its operator before anything else.
void TXPathLimitedQLX::ReduceAll(TXPathOpCompare& state) {
  while (!state.Operators.empty()) Reduce(state);
}

void TXPathLimitedQLX::Reduce(TXPathOpCompare& state) {
  if (state.Operators.empty()) IndexError(0);
  const TXPathOp op = state.Operators.back();
  state.Operators.pop_back();
  // The right side was pushed last, so it comes off first; the order matters because
  // CompareEquality and the relational operators treat the sides differently.
  TXPathValue right = Pop(state);
  TXPathValue left = Pop(state);
  if (op.Op == "=" || op.Op == "!=") {
    // An equality that holds puts its left value back, so the chain can go on with it: 1 = 1 = 1
    // compares 1 with 1 twice. One that fails pushes nothing and only clears the flag.
    if (CompareEquality(*this, left, right, op.Op == "="))
      Push(state, std::move(left));
    else
      state.Produced = 0;
    return;
  }
  const long double l = NumericPayload(left);
  const long double r = NumericPayload(right);
  bool holds = false;
  if (op.Op == "<")
    holds = l < r;
  else if (op.Op == "<=")
    holds = l <= r;
  else if (op.Op == ">")
    holds = l > r;
  else if (op.Op == ">=")
    holds = l >= r;
  if (holds)
    PushBoolean(state, true);
  else
    state.Produced = 0;
}

// Name, wildcard and node type tests are applied to the children of the context; an axis or
// attribute step starts from the context itself. When both lists are filled the type says
// elements, yet the attributes stay in their list. A result of 0 means nothing was selected.
int32_t TXPathLimitedQLX::SelectItem(const TXPathTree* item, tQLXDomNode* node, TXPathElements& elements,
                                     TXPathAttributes& attributes) {
  if (item->Kind == xkName || item->Kind == xkWildcard || IsNodeTypeKind(item->Kind)) {
    for (size_t i = 0; i < node->Children.size(); ++i) {
      tQLXDomNode* child = node->Children[i].get();
      if (ChildQualifies(item, child)) MatchStep(item, child, elements, attributes, wmSelf);
    }
  } else {
    MatchStep(item, node, elements, attributes, wmSelf);
  }
  if (!elements.empty()) return vtElements;
  if (!attributes.empty()) return vtAttributes;
  return 0;
}

bool TXPathLimitedQLX::EvalOne(const TXPathTree* item, tQLXDomNode* node, TXPathOpCompare& state) {
  Nesting nesting(*this);
  const uint8_t kind = item->Kind;
  if (IsPathKind(kind)) {
    TXPathValue value;
    value.Type = SelectItem(item, node, value.Elements, value.Attributes);
    // An empty selection pushes no value at all. That makes a bare path such as [@id] an existence
    // test, and it leaves a comparison without one of its operands.
    if (value.Type != 0) Push(state, std::move(value));
    return true;
  }
  switch (kind) {
    case xkString: PushString(state, item->Text); return true;
    case xkBoolean: PushBoolean(state, SameText(item->Text, "TRUE")); return true;
    case xkNumber:
    case xkHex: {
      const TXPathTree* parent = item->Parent;
      // Arithmetic hangs below its first number in the tree, so [1 + 1] still counts as a single
      // item and tests for position 2. In [2 = 2] the bracket has more than one item and the 2 is
      // pushed as an ordinary value.
      if (parent && parent->Kind == xkPredicate && parent->Text == "[" && parent->Count() == 1) {
        // A number alone in a predicate is a position; 1.6 rounds to the second.
        const long double value = EvalArithmetic(item, node);
        state.Produced = std::trunc(value + 0.5L) == static_cast<long double>(PositionOf(node)) ? 1 : 0;
        return false;
      }
      PushNumber(state, EvalArithmetic(item, node));
      return true;
    }
    case xkCompare: {
      // A comparison still pending is settled first when its priority is no higher than the new
      // one. In a = b = c the first "=" either leaves a as the left side of the second or clears
      // Produced, and then the second is skipped.
      const int32_t priority = ComparePriority(item->Text);
      while (!state.Operators.empty() && priority >= state.Operators.back().Priority) Reduce(state);
      if (state.Produced != 1) return true;  // no left side: the comparison and its operand are skipped
      state.Operators.push_back(TXPathOp{item->Text, priority});
      for (const auto& operand : item->Children)
        if (!EvalOne(operand.get(), node, state)) break;
      return true;
    }
    case xkParen: {
      if (item->Text == ")" && item->Count() == 0) return true;
      // The group runs on its own state, so it cannot take values or operators from the chain
      // around it. Only whether it produced something gets out: its value is replaced by true. An
      // empty group produces nothing.
      TXPathOpCompare inner;
      EvalItem(item->Count() > 0 ? item->Items(0) : nullptr, node, inner);
      if (inner.Produced)
        PushBoolean(state, true);
      else
        state.Produced = 0;
      return true;
    }
    case xkBoolOp: {
      // The left side is complete before the operator; the rest of the chain is the right side.
      ReduceAll(state);
      const bool left = state.Produced != 0;
      TXPathOpCompare rest;
      // The right side is evaluated even when the left already decides. An error in its first item
      // passes through to the outer chain, which then ends as not produced whatever the left side
      // gave.
      EvalItem(item->NextSibling(), node, rest);
      const bool right = rest.Produced != 0;
      state.Produced = SameText(item->Text, "AND") ? (left && right) : (left || right);
      // The recursion has already consumed the following siblings; returning true would evaluate
      // them again in the outer loop.
      return false;
    }
    default:
      if (IsFunctionKind(kind)) CallFunction(item, node, state);
      return true;  // a function's ")" and anything else pass the state on
  }
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

long double TXPathLimitedQLX::EvalArithmetic(const TXPathTree* value, tQLXDomNode* node) {
  // Walks operand, operator, operand down the tree, keeping numbers and operators on two stacks.
  // For 2 + 3 * 4 the "*" outranks the waiting "+", so both stay until the end, when 12 and then
  // 14 result. In 10 - 4 - 3 the second "-" first applies the waiting one, giving 6 and then 3.
  Nesting nesting(*this);
  TListOperator list;
  const TXPathTree* current = value;
  while (current) {
    const TXPathTree* holder = current;
    if (current->Kind == xkNumber || current->Kind == xkHex) {
      list.Numbers.push_back(XPathStrToFloat(current->Text));
    } else if (current->Kind == xkParen && current->Text == "(") {
      if (current->Count() > 0) {
        const TXPathTree* inner = current->Items(0);
        if (inner->Kind == xkNumber || inner->Kind == xkHex || inner->Kind == xkParen)
          list.Numbers.push_back(EvalArithmetic(inner, node));
      }
      // An operator after a group hangs below the closing bracket, not the opening one: in (1 + 2)
      // * 3 the group yields 3 and the "*" is found on the sibling.
      holder = current->NextSibling();
    } else if (IsFunctionKind(current->Kind)) {
      holder = current->NextSibling();  // a call contributes no value
    }
    if (!holder) break;
    const TXPathTree* op = nullptr;
    for (const auto& child : holder->Children)
      if (child->Kind == xkArith) {
        op = child.get();
        break;
      }
    if (!op) break;
    const std::string name = UpperCase(op->Text);
    const int32_t priority = name == "+" || name == "-" ? 0 : 1;
    while (!list.Operators.empty() && list.Operators.back().Priority >= priority) ApplyOperator(list);
    list.Operators.push_back(TXPathOperator{priority, name});
    // An operator without an operand ends the walk here, and ApplyOperator then raises for the
    // missing number.
    current = op->Count() > 0 ? op->Items(0) : nullptr;
  }
  while (!list.Operators.empty()) ApplyOperator(list);
  // Exactly one number must be left. This catches a chain that contained no number at all.
  if (list.Numbers.size() != 1) IndexError(list.Numbers.size());
  return list.Numbers.front();
}

// ---------------------------------------------------------------------------------------------
// Functions

std::vector<const TXPathTree*> TXPathLimitedQLX::Args(const TXPathTree* function) const {
  // A nested call's ")" is part of that argument, not one of its own.
  std::vector<const TXPathTree*> args;
  for (const auto& child : function->Children)
    if (child->Kind != xkCallEnd) args.push_back(child.get());
  return args;
}

// Gives the text of a string literal or of the first node a path selects; other kinds give an
// empty text. The optional outputs are cleared first, so each early return reports nothing
// selected. They tell an empty text from an empty selection, which the text alone cannot.
std::string TXPathLimitedQLX::ItemText(const TXPathTree* arg, tQLXDomNode* node, bool* selected, size_t* count) {
  if (selected) *selected = false;
  if (count) *count = 0;
  if (!arg) return {};
  if (arg->Kind == xkString) return arg->Text;
  if (!IsPathKind(arg->Kind)) return {};
  TXPathValue value;
  value.Type = SelectItem(arg, node, value.Elements, value.Attributes);
  if (selected) *selected = value.Type != 0;
  if (count) *count = value.Elements.size() + value.Attributes.size();
  // Reading an element's own text loops over its children, so they are paid for before
  // XPathSetText does it.
  if (!value.Elements.empty()) Spend(static_cast<int64_t>(value.Elements.front()->Children.size()));
  std::string text = XPathSetText(value);
  SpendBytes(text.size());
  return text;
}

// A missing argument reads as an empty text, not as an error.
std::string TXPathLimitedQLX::ArgText(const TXPathTree* function, size_t index, tQLXDomNode* node) {
  const std::vector<const TXPathTree*> args = Args(function);
  return index < args.size() ? ItemText(args[index], node) : std::string();
}

long double TXPathLimitedQLX::NumberArg(const TXPathTree* arg, tQLXDomNode* node, bool strict) {
  // A path never raises for its text, not even with strict: number(@x) is 0 when @x holds "abc" or
  // is absent.
  if (arg && IsPathKind(arg->Kind)) return ReadOrZero(ItemText(arg, node));
  if (arg && arg->Kind == xkBoolean) return SameText(arg->Text, "FALSE") ? 0 : 1;
  if (arg && (arg->Kind == xkNumber || arg->Kind == xkHex)) return EvalArithmetic(arg, node);
  // A sign before a number arrives as an arithmetic node with the number below it, as in
  // round(-2.5).
  if (arg && arg->Kind == xkArith && (arg->Text == "-" || arg->Text == "+") && arg->Count() > 0 &&
      (arg->Items(0)->Kind == xkNumber || arg->Items(0)->Kind == xkHex)) {
    const long double value = EvalArithmetic(arg->Items(0), node);
    return arg->Text == "-" ? -value : value;
  }
  // number() is strict and raises here, also when it has no argument; ceiling, floor and round go
  // on with 0.
  if (!strict) return 0;
  throw EXPathEvalError(XPathFormat(xpathmsg::NotAFloat, arg ? arg->Text : std::string()));
}

// A path is true when it selects something, even if the text is empty or reads "false". A number
// is true unless it is 0.
bool TXPathLimitedQLX::BooleanArg(const TXPathTree* arg, tQLXDomNode* node) {
  if (!arg) return false;
  if (IsPathKind(arg->Kind)) {
    bool selected = false;
    ItemText(arg, node, &selected);
    return selected;
  }
  if (arg->Kind == xkBoolean) return SameText(arg->Text, "TRUE");
  if (arg->Kind == xkNumber || arg->Kind == xkHex) return EvalArithmetic(arg, node) != 0;
  return false;
}

void TXPathLimitedQLX::CallFunction(const TXPathTree* function, tQLXDomNode* node, TXPathOpCompare& state) {
  Nesting nesting(*this);
  const std::vector<const TXPathTree*> args = Args(function);
  const TXPathTree* first = args.empty() ? nullptr : args[0];
  // Takes the argument's text as it stands in the expression, without evaluating it, so a path
  // given here is not walked.
  auto literal = [&args](size_t index) { return index < args.size() ? args[index]->Text : std::string(); };

  switch (function->Kind) {
    case fnNumber: PushNumber(state, NumberArg(first, node, true)); break;
    case fnLast: PushNumber(state, ElementSiblings(node)); break;
    case fnPosition: PushNumber(state, PositionOf(node)); break;
    // Counts entries of both lists, so a node that the walk met twice counts twice. An argument
    // that is no path counts 0.
    case fnCount: {
      size_t count = 0;
      if (first && IsPathKind(first->Kind)) ItemText(first, node, nullptr, &count);
      PushNumber(state, static_cast<long double>(count));
      break;
    }
    case fnStringLength: {
      std::string text;
      if (!first) {
        TXPathValue self;
        self.Type = vtElements;
        self.Elements.push_back(node);
        Spend(static_cast<int64_t>(node->Children.size()));
        text = XPathSetText(self);
        SpendBytes(text.size());
      } else {
        text = ItemText(first, node);
      }
      // The length is in bytes, not characters.
      PushNumber(state, static_cast<long double>(text.size()));
      break;
    }
    case fnSum: {
      long double sum = 0;
      if (first && IsPathKind(first->Kind)) {
        TXPathValue value;
        value.Type = SelectItem(first, node, value.Elements, value.Attributes);
        if (!value.Elements.empty()) {
          for (const tQLXDomNode* element : value.Elements) {
            // The children are paid for in advance because each is looked at below.
            Spend(1 + static_cast<int64_t>(element->Children.size()));
            if (element->Kind == nkText) {
              sum += ReadOrZero(element->Text);
              continue;
            }
            // Each text child is converted and added by itself: <n>1<b/>2</n> adds 1 and 2 to give
            // 3, not 12. Text that is no number adds 0.
            for (const auto& child : element->Children)
              if (child && child->Kind == nkText) sum += ReadOrZero(child->Text);
          }
        } else if (!value.Attributes.empty()) {
          sum = ReadOrZero(value.Attributes.front()->Value);
        }
      }
      PushNumber(state, sum);
      break;
    }
    case fnCeiling:
    case fnFloor:
    case fnRound: {
      const long double value = NumberArg(first, node, false);
      long double whole = function->Kind == fnCeiling ? std::ceil(value)
                          : function->Kind == fnFloor ? std::floor(value)
                                                      : std::floor(value + 0.5L);  // halves go up: -2.5 gives -2
      // The result must fit 32 bits; a larger one raises instead of wrapping.
      PushNumber(state, ToInt32Checked(whole));
      break;
    }
    case fnString: {
      std::string text;
      if (first && IsPathKind(first->Kind))
        text = ItemText(first, node);
      else if (first && first->Kind == xkBoolean)
        text = SameText(first->Text, "TRUE") ? kTrue : kFalse;
      else if (first && first->Kind == xkNumber)
        text = XPathFloatToStr(EvalArithmetic(first, node));
      PushString(state, std::move(text));
      break;
    }
    case fnName:
    case fnLocalName:
    case fnNamespaceUri: {
      std::string name;
      if (!first) {
        name = NodeName(node);
      } else if (IsPathKind(first->Kind)) {
        TXPathValue value;
        SelectItem(first, node, value.Elements, value.Attributes);
        if (!value.Elements.empty()) name = NodeName(value.Elements.front());
      }
      // The position is taken once, before the name is cut. For "a:b" local-name gives "b" and
      // namespace-uri gives the prefix "a"; without a colon they give the whole name and an empty
      // text. A path that selects only attributes leaves the name empty.
      const size_t colon = name.find(':');
      if (function->Kind == fnLocalName && colon != std::string::npos) name.erase(0, colon + 1);
      if (function->Kind == fnNamespaceUri) name = colon == std::string::npos ? std::string() : name.substr(0, colon);
      PushString(state, std::move(name));
      break;
    }
    case fnConcat: {
      std::string text;
      for (const TXPathTree* arg : args) text += ItemText(arg, node);
      PushString(state, std::move(text));
      break;
    }
    case fnSubstringBefore:
    case fnSubstringAfter: {
      const std::string text = ArgText(function, 0, node);
      const std::string mark = ArgText(function, 1, node);
      // The cost is charged before the search, as the search itself cannot be interrupted. The
      // match is exact, unlike that of contains. An empty mark is found at 0, so substring-before
      // gives nothing and substring-after the whole text.
      SpendSearch(text.size(), mark.size());
      const size_t at = text.find(mark);
      if (at == std::string::npos)
        PushString(state, std::string());
      else if (function->Kind == fnSubstringBefore)
        PushString(state, text.substr(0, at));
      else
        PushString(state, text.substr(at + mark.size()));
      break;
    }
    case fnSubstring: {
      const std::string text = ArgText(function, 0, node);
      const int64_t start = XPathStrToInt(literal(1));
      int64_t end = static_cast<int64_t>(text.size()) + 1;  // 1-based, exclusive
      if (args.size() > 2) end = std::min<int64_t>(end, start + XPathStrToInt(literal(2)));
      // Positions before the first character are not there.
      const int64_t from = std::max<int64_t>(start, 1);
      PushString(state, from < end ? text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(end - from))
                                   : std::string());
      break;
    }
    case fnNormalizeSpace: {
      std::string text;
      if (!first) {
        if (!node->Children.empty() && node->Children.back() && node->Children.back()->Kind == nkText)
          text = node->Children.back()->Text;
        SpendBytes(text.size());
      } else {
        text = ItemText(first, node);
      }
      std::string out;
      for (char c : text) {
        // Drops a space at the start or after another space, so at most one is left at the end for
        // the check below: "  a  b " becomes "a b". Tabs and line breaks are kept.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
      }
      if (!out.empty() && out.back() == ' ') out.pop_back();
      PushString(state, std::move(out));
      break;
    }
    case fnTranslate: {
      const std::string text = ArgText(function, 0, node);
      const std::string from = literal(1);
      const std::string to = args.size() > 2 ? literal(2) : std::string(1, '\0');
      // What each byte becomes, from its first place in from: -1 keeps it, -2 drops it.
      int16_t map[256];
      std::fill(std::begin(map), std::end(map), int16_t{-1});
      // Going backwards lets the first place of a repeated byte win, since it is written last:
      // from "aba" to "xyz" turns a into x, not z. Bytes beyond the end of to are dropped, so
      // translate('abc', 'bc', 'x') gives "ax".
      for (size_t k = from.size(); k-- > 0;) {
        const auto c = static_cast<unsigned char>(from[k]);
        map[c] = k < to.size() ? static_cast<unsigned char>(to[k]) : int16_t{-2};
      }
      SpendBytes(text.size());
      std::string out;
      out.reserve(text.size());
      for (char c : text) {
        const int16_t mapped = map[static_cast<unsigned char>(c)];
        if (mapped == -1)
          out += c;
        else if (mapped >= 0)
          out += static_cast<char>(mapped);
      }
      PushString(state, std::move(out));
      break;
    }
    case fnBoolean: PushBoolean(state, BooleanArg(first, node)); break;
    case fnNot: PushBoolean(state, !BooleanArg(first, node)); break;
    case fnTrue: PushBoolean(state, true); break;
    case fnFalse: PushBoolean(state, false); break;
    case fnLang: {
      const std::string prefix = literal(0);
      bool found = false;
      // Climbs from the node to the root and stops at the first lang value that starts with the
      // prefix, case included; a lang that does not match does not end the climb. "en" matches
      // "en-US", and an empty prefix matches any lang attribute.
      for (const tQLXDomNode* at = node; at && !found; at = at->Parent, Visit())
        for (const TQLAttr& attr : at->Attrs)
          if (AttrNameOf(vocDocument, attr.Code) == "lang" && attr.Value.compare(0, prefix.size(), prefix) == 0) {
            found = true;
            break;
          }
      PushBoolean(state, found);
      break;
    }
    case fnStartsWith: {
      const std::string text = AnsiUpperCase(ArgText(function, 0, node));
      const std::string start = AnsiUpperCase(ArgText(function, 1, node));
      // compare cuts its range at the end of the text, so a start longer than the text simply
      // fails. Both sides are in upper case, which makes the test ignore case.
      PushBoolean(state, text.compare(0, start.size(), start) == 0);
      break;
    }
    case fnContains: {
      const std::string text = AnsiUpperCase(ArgText(function, 0, node));
      const std::string part = AnsiUpperCase(ArgText(function, 1, node));
      SpendSearch(text.size(), part.size());
      // An empty part is found at 0, so contains with a missing or empty second argument is true.
      PushBoolean(state, text.find(part) != std::string::npos);
      break;
    }
    default:
      // A node type test is handled as a path and pushes a value only when it selects something.
      // Any other kind leaves the state as it was.
      if (IsNodeTypeKind(function->Kind)) {
        TXPathValue value;
        value.Type = SelectItem(function, node, value.Elements, value.Attributes);
        if (value.Type != 0) Push(state, std::move(value));
      }
      break;
  }
}
