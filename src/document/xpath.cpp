// Location paths: axes, name, wildcard, attribute and node-type tests, and the descent.
#include "document/xpath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/logging.h"
#include "document/vocabulary.h"
#include "platform/text.h"

using plat::CompareText;
using plat::SameText;

namespace {

// Nested evaluation calls allowed; the parser's own limit keeps real expressions far below.
constexpr int32_t kMaxEvalNesting = 2048;

// The order is a contract: AxisIndex returns the position of a spelling, and the enumeration below
// names those positions. A new entry has to go into both at the same place; "child::", for
// example, sits at index 9, which is axChild.
constexpr std::array<std::string_view, 20> kAxisIndex{"/",
                                                      "//",
                                                      "./",
                                                      ".//",
                                                      "../",
                                                      "..//",
                                                      "namespace::",
                                                      "self::",
                                                      "parent::",
                                                      "child::",
                                                      "descendant::",
                                                      "descendant-or-self::",
                                                      "ancestor::",
                                                      "ancestor-or-self::",
                                                      "following::",
                                                      "following-sibling::",
                                                      "preceding::",
                                                      "preceding-sibling::",
                                                      ".",
                                                      ".."};

enum : int32_t {
  axRoot = 0,
  axDescendRoot,
  axSelfSlash,
  axSelfDescend,
  axParentSlash,
  axParentDescend,
  axNamespace,
  axSelf,
  axParent,
  axChild,
  axDescendant,
  axDescendantOrSelf,
  axAncestor,
  axAncestorOrSelf,
  axFollowing,
  axFollowingSibling,
  axPreceding,
  axPrecedingSibling,
  axDot,
  axDotDot,
};

// The cast keeps bytes above 127 from counting as control characters where char is signed.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers

long double XPathStrToFloat(std::string_view text) {
  // The text is checked by hand before from_chars sees it, because from_chars also accepts words
  // such as "inf" and "nan" and refuses a leading plus.
  size_t b = 0;
  size_t e = text.size();
  while (b < e && IsBlankOrControl(text[b])) ++b;
  while (e > b && IsBlankOrControl(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits before and after the point are counted together, so "5." and ".5" pass while a lone "."
  // fails.
  size_t digits = 0;
  size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
  }
  if (digits > 0 && j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    size_t exponent = 0;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++exponent;
    // An "e" with no digits behind it is not consumed, so j stops short of the end and "1e" is
    // refused below.
    if (exponent > 0) j = k;
  }
  if (digits == 0 || j != s.size()) throw EXPathEvalError(XPathFormat(xpathmsg::NotAFloat, text));
  std::string_view unsigned_part = s.substr(i);
  if (!unsigned_part.empty() && unsigned_part[0] == '+') unsigned_part.remove_prefix(1);
  long double value = 0;
  auto [ptr, ec] = std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow gives infinity, underflow zero: which one follows from the decimal exponent.
    int64_t magnitude = 0;
    // Estimates the power of ten of the first significant digit. "12e5000" gives 2 + 5000 = 5002
    // and so infinity; "0.001e-5000" gives -2 - 5000 = -5002 and so zero.
    size_t k = 0;
    while (k < unsigned_part.size() && unsigned_part[k] == '0') ++k;
    if (k < unsigned_part.size() && unsigned_part[k] >= '1' && unsigned_part[k] <= '9') {
      while (k < unsigned_part.size() && unsigned_part[k] >= '0' && unsigned_part[k] <= '9') ++k, ++magnitude;
    } else if (k < unsigned_part.size() && unsigned_part[k] == '.') {
      ++k;
      while (k < unsigned_part.size() && unsigned_part[k] == '0') ++k, --magnitude;
    }
    const size_t e = unsigned_part.find_first_of("eE");
    if (e != std::string_view::npos) {
      const bool negative = unsigned_part[e + 1] == '-';
      // Capped at 1 << 30 while it is read, so that a very long run of exponent digits cannot
      // overflow the sum.
      int64_t exponent = 0;
      for (size_t d = e + 1; d < unsigned_part.size(); ++d)
        if (unsigned_part[d] >= '0' && unsigned_part[d] <= '9')
          exponent = std::min<int64_t>(exponent * 10 + (unsigned_part[d] - '0'), 1 << 30);
      magnitude += negative ? -exponent : exponent;
    }
    value = magnitude > 0 ? std::numeric_limits<long double>::infinity() : 0.0L;
  } else if (ec != std::errc() || ptr != unsigned_part.data() + unsigned_part.size()) {
    throw EXPathEvalError(XPathFormat(xpathmsg::NotAFloat, text));
  }
  // The sign was kept out of the parsed part and is applied here, so "-0" gives a negative zero.
  return i > 0 && s[0] == '-' ? -value : value;
}

int32_t XPathStrToInt(std::string_view text) {
  auto fail = [&]() -> int32_t { throw EXPathEvalError(XPathFormat(xpathmsg::NotAnInteger, text)); };
  // Leading spaces are the one kind of padding accepted; a tab or a trailing space reaches the
  // digit loop and fails there.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // The prefix comes after the sign: "0x10", "x10" and "$10" are 16, and "-$10" is -16.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X' || text[i] == '$')) {
    base = 16;
    i += 1;
  }
  // Empty text, a lone sign and a bare prefix such as "0x" have no digits left and end here.
  if (i >= text.size()) return fail();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return fail();
    value = value * base + digit;
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    // Decimal 2147483648 is let through because it is valid after a minus sign; the range test at
    // the end refuses it without one.
    if (value > (base == 16 ? int64_t{0xFFFFFFFF} : int64_t{1} << 31)) return fail();
  }
  if (base == 16) {
    // Hexadecimal texts are 32-bit patterns: FFFFFFFF is -1.
    int64_t v = negative ? -value : value;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return fail();
  return static_cast<int32_t>(value);
}

std::string XPathFloatToStr(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches negative zero, which compares equal to 0 and would otherwise be printed with its
  // sign.
  if (value == 0) return "0";
  char buffer[64];
  // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as "0.3"; the general
  // format also drops trailing zeros.
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  std::string text(buffer, ptr);
  // "1e+20" becomes "1E20", "1e-05" "1E-5".
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Limits

TXPathBothQLX::Nesting::Nesting(TXPathBothQLX& owner) : Owner(owner) {
  // Nesting zero outside a Select means that a new evaluation begins. Inside a Select the cache is
  // kept from one top-level step to the next, since ResetLimits emptied it at the start.
  if (Owner.FNesting == 0 && !Owner.FSelecting) Owner.FSiblings.clear();  // the tree may have changed
  if (Owner.FNesting >= kMaxEvalNesting) {
    if (!Owner.FNestingLogged) LogError("XPath: expression nested too deeply to evaluate");
    Owner.FNestingLogged = true;
    throw EXPathEvalError(std::string(xpathmsg::TooDeep));
  }
  Owner.Spend(kStepUnits);
  // Counted last because both checks above can throw: an object whose constructor throws is not
  // destroyed, so an earlier increment would have nothing to undo it.
  ++Owner.FNesting;
}

void TXPathBothQLX::Spend(int64_t units) {
  const int64_t before = FWork;
  FWork += units;
  // A MaxWork of zero or less switches the limit off.
  if (MaxWork > 0 && FWork > MaxWork) {
    // Just the charge that crosses the limit is logged. With MaxWork at 100, going from 95 to 105
    // logs and throws, while a further charge from 105 throws without logging.
    if (before <= MaxWork) LogError("XPath: evaluation stopped, the expression costs too much work");
    throw EXPathEvalError("expression too costly to evaluate");
  }
}

void TXPathBothQLX::ResetLimits() {
  FNesting = 0;
  FWork = 0;
  FNestingLogged = false;
  // The cache is keyed by node address, so entries must not outlive a change to the tree.
  FSiblings.clear();
}

// Needs a node with a parent. The result is the size of the child list if the node is not in it.
size_t TXPathBothQLX::IndexInParent(const tQLXDomNode* node) {
  const auto& siblings = node->Parent->Children;
  size_t i = 0;
  while (i < siblings.size() && siblings[i].get() != node) ++i;
  // The scan is charged by its length, and the integer division makes one shorter than
  // kScanPerUnit free.
  Spend(static_cast<int64_t>(i / kScanPerUnit));
  return i;
}

// Numbers the children of one parent in a single pass and keeps the result, so asking for the
// position of many siblings does not rescan the list for each of them. Positions start at 1; text
// nodes share one counter and elements count by name. Children P, text, P, B get positions 1, 1,
// 2, 1, and Elements becomes 3.
const TXPathBothQLX::TSiblings& TXPathBothQLX::SiblingsOf(const tQLXDomNode* parent) {
  auto found = FSiblings.find(parent);
  if (found != FSiblings.end()) return found->second;
  TSiblings siblings;
  siblings.Positions.reserve(parent->Children.size());
  // Same-name siblings count together; names, not codes, decide (unknown codes share "").
  std::unordered_map<uint16_t, std::string> names;
  std::unordered_map<std::string, int32_t> byName;
  int32_t texts = 0;
  for (const auto& sibling : parent->Children) {
    if (!sibling) continue;
    Visit();
    if (sibling->Kind == nkText) {
      siblings.Positions.emplace(sibling.get(), ++texts);
      continue;
    }
    ++siblings.Elements;
    // The name of a code is looked up and upper-cased once per parent, then reused for later
    // siblings with that code.
    auto name = names.find(sibling->Code);
    if (name == names.end())
      name = names.emplace(sibling->Code, plat::UpperCase(ElementNameOf(vocDocument, sibling->Code))).first;
    siblings.Positions.emplace(sibling.get(), ++byName[name->second]);
  }
  return FSiblings.emplace(parent, std::move(siblings)).first->second;
}

// Counting starts at 1, so 0 is free to mean that there is no position: the node is a root or is
// not among its parent's children.
int32_t TXPathBothQLX::PositionOf(const tQLXDomNode* node) {
  if (!node->Parent) return 0;
  const TSiblings& siblings = SiblingsOf(node->Parent);
  auto found = siblings.Positions.find(node);
  return found == siblings.Positions.end() ? 0 : found->second;
}

// The count includes the node itself when it is an element; a root gives 0.
int32_t TXPathBothQLX::ElementSiblings(const tQLXDomNode* node) {
  return node->Parent ? SiblingsOf(node->Parent).Elements : 0;
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool TXPathBothQLX::EvalPredicate(const TXPathTree*, tQLXDomNode*, uint8_t) { return false; }

// The result is a position in kAxisIndex, to be compared with the ax constants. EvalAxis takes -1
// as a step that selects nothing.
int32_t TXPathBothQLX::AxisIndex(std::string_view text) {
  for (size_t i = 0; i < kAxisIndex.size(); ++i)
    if (CompareUpper(kAxisIndex[i], text) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t TXPathBothQLX::CompareUpper(std::string_view a, std::string_view b) { return CompareText(a, b); }

// Passes null through, so calls can be chained without a check between them, as MatchNodeType
// does.
const TXPathTree* TXPathBothQLX::NextSibling(const TXPathTree* node) { return node ? node->NextSibling() : nullptr; }

bool TXPathBothQLX::NamePasses(const TXPathTree* step, const tQLXDomNode* node) {
  // A wildcard accepts a text node too; where children are walked, ChildQualifies has already
  // dropped those.
  if (step->Kind == xkWildcard) return true;
  if (node->Kind != nkElement) return false;  // text nodes have no name
  if (step->NameCode >= 0) return node->Code == step->NameCode;
  // Not a table name: the hit marks, or a node whose code names nothing (empty name).
  if (node->Code != 3 && node->Code != 4 && !step->Text.empty()) return false;
  return SameText(ElementNameOf(vocDocument, node->Code), step->Text);
}

bool TXPathBothQLX::ChildQualifies(const TXPathTree* step, const tQLXDomNode* child) {
  // Text children get through for node-type tests alone; name, wildcard, axis and attribute steps
  // see just elements. Empty child slots are dropped here as well, so callers may pass null.
  return child && (child->Kind == nkElement || IsNodeTypeKind(step->Kind));
}

// ---------------------------------------------------------------------------------------------
// The walk

void TXPathBothQLX::MatchStep(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                              TXPathAttributes& attributes, uint8_t mode) {
  // One level covers the whole descent: Descend loops over MatchOne instead of coming back here,
  // so the depth of the document does not use up the nesting limit.
  Nesting nesting(*this);
  MatchOne(step, node, elements, attributes, mode);
  if (mode == wmDescendant) Descend(step, node, elements, attributes);
}

// The descent visits the subtree in pre-order, as the recursive form would, with a stack of
// its own: documents may nest deeper than the program's stack.
void TXPathBothQLX::Descend(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                            TXPathAttributes& attributes) {
  // Nested descents share this stack. Each works above its own base, so a match that starts
  // another descent leaves the frames beneath it untouched.
  std::vector<TDescentFrame>& stack = FDescent;
  const size_t base = stack.size();
  struct TTrim {
    std::vector<TDescentFrame>& stack;
    size_t base;
    ~TTrim() { stack.resize(base); }  // also when the walk throws
  } trim{stack, base};
  stack.push_back({node, 0});
  while (stack.size() > base) {
    TDescentFrame& top = stack.back();
    if (top.next >= top.node->Children.size()) {
      stack.pop_back();
      continue;
    }
    // The frame is advanced before the match because MatchOne may start another descent and
    // push_back adds a frame; either can move the stack's storage and leave the reference top
    // dangling.
    tQLXDomNode* child = top.node->Children[top.next++].get();
    if (!ChildQualifies(step, child)) continue;
    MatchOne(step, child, elements, attributes, wmDescendant);
    if (!child->Children.empty()) stack.push_back({child, 0});
  }
}

// Tests a single node against a single step, without descending. For names and wildcards the rest
// of the path hangs under the step as its first child: with none the node is a result, otherwise
// evaluation goes on from the node.
void TXPathBothQLX::MatchOne(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                             TXPathAttributes& attributes, uint8_t mode) {
  Visit();
  // Node-type tests are handled apart because their continuation is a later sibling, not a child
  // of the step.
  if (IsNodeTypeKind(step->Kind)) {
    MatchNodeType(step, node, elements, attributes);
    return;
  }
  switch (step->Kind) {
    case xkAxis: EvalAxis(step, node, mode, elements, attributes); break;
    case xkName:
    case xkWildcard:
      if (!NamePasses(step, node)) break;
      if (step->Count() == 0)
        elements.push_back(node);
      else
        EvalAxis(step->Items(0), node, wmSelf, elements, attributes);
      break;
    // Passes wmSelf even during a descent: Descend already brings the nodes below here one by one,
    // and wmDescendant would walk their subtrees again.
    case xkAttribute: MatchAttributes(step, node, elements, attributes, wmSelf); break;
    default: break;
  }
}

// Carries a path on from a node. A predicate filters the node, a name goes to its children, and an
// axis chooses the start nodes and the mode for MatchStep, which returns here through MatchOne for
// the rest of the path. Other kinds of step select nothing.
void TXPathBothQLX::EvalAxis(const TXPathTree* step, tQLXDomNode* node, uint8_t mode, TXPathElements& elements,
                             TXPathAttributes& attributes) {
  Nesting nesting(*this);
  if (!step || !node) return;

  if (step->Kind == xkPredicate) {
    // EvalPredicate is given the first "[" of the row; the loop below evaluates nothing and just
    // steps over the pairs that follow.
    if (step->Text != "[" || !EvalPredicate(step, node, 0)) return;
    // What follows a row of predicates hangs under the last "]".
    const TXPathTree* close = step->Parent->Items(step->Index + 1);
    for (;;) {
      // For "[a][b]" close moves from the first "]" to the second. A "[" whose next sibling is not
      // "]" ends the row.
      const TXPathTree* open = close->NextSibling();
      if (!open || open->Kind != xkPredicate || open->Text != "[") break;
      const TXPathTree* next = open->NextSibling();
      if (!next || next->Kind != xkPredicate || next->Text != "]") break;
      close = next;
    }
    if (close->Count() == 0)
      elements.push_back(node);
    else
      EvalAxis(close->Items(0), node, mode, elements, attributes);
    return;
  }

  if (step->Kind == xkName) {
    // A name that arrives without an axis before it acts as a child step, so the node itself is
    // not tested.
    for (auto& child : node->Children)
      if (child && child->Kind == nkElement) MatchStep(step, child.get(), elements, attributes, wmSelf);
    return;
  }

  if (step->Kind != xkAxis) return;
  const int32_t axis = AxisIndex(step->Text);
  // An unknown spelling and "namespace::" select nothing and raise no error.
  if (axis < 0 || axis == axNamespace) return;

  auto continueFrom = [&](tQLXDomNode* from) {
    if (step->Count() == 0)
      elements.push_back(from);
    else
      EvalAxis(step->Items(0), from, wmSelf, elements, attributes);
  };
  // "." and ".." are complete steps that may end an expression, so they are settled before the
  // code below asks for the step after the axis.
  if (axis == axDot) {
    continueFrom(node);
    return;
  }
  if (axis == axDotDot) {
    if (node->Parent) continueFrom(node->Parent);
    return;
  }

  const TXPathTree* next = step->Items(0);  // an axis with nothing after it is an index error
  auto eachChild = [&](tQLXDomNode* of, uint8_t childMode) {
    for (size_t i = 0; i < of->Children.size(); ++i) {
      tQLXDomNode* child = of->Children[i].get();
      if (ChildQualifies(next, child)) MatchStep(next, child, elements, attributes, childMode);
    }
  };
  // At a root, "../", "..//" and "parent::" fall back to the root itself, whereas ".." above
  // selects nothing there.
  tQLXDomNode* parentOrSelf = node->Parent ? node->Parent : node;

  switch (axis) {
    case axRoot:  // a leading "/" is relative to the context node
      // An attribute test applies to the node's own attributes, and a following axis picks its own
      // start, so both get the node itself; a name or node-type test goes to the children.
      if (next->Kind == xkAttribute || next->Kind == xkAxis)
        MatchStep(next, node, elements, attributes, wmSelf);
      else
        eachChild(node, wmSelf);
      break;
    // With a name or node-type test next, the start node itself is not tested, just its children
    // and what lies beneath them.
    case axDescendRoot: {
      // "//" starts at the document root only where it begins an expression, a predicate, an
      // operand of arithmetic or a function argument; elsewhere it continues from the node.
      const TXPathTree* owner = step->Parent;
      const bool fromTop = owner && (owner->Kind == xkRoot || (owner->Kind == xkPredicate && owner->Text == "[") ||
                                     owner->Kind == xkArith || IsFunctionKind(owner->Kind));
      tQLXDomNode* start = node;
      if (fromTop)
        while (start->Parent) start = start->Parent;
      if (next->Kind == xkAttribute)
        MatchStep(next, node, elements, attributes, wmDescendant);
      else if (next->Kind == xkAxis)
        MatchStep(next, start, elements, attributes, wmDescendant);
      else
        eachChild(start, wmDescendant);
      break;
    }
    case axSelfSlash:
    case axSelfDescend:
      // A text node gets past "./" and ".//" when a node-type test follows, and is dropped
      // otherwise.
      if (node->Kind == nkElement || IsNodeTypeKind(next->Kind))
        MatchStep(next, node, elements, attributes, axis == axSelfSlash ? wmSelf : wmDescendant);
      break;
    case axParentSlash: eachChild(parentOrSelf, wmSelf); break;
    case axParentDescend: eachChild(parentOrSelf, wmDescendant); break;
    case axSelf: MatchStep(next, node, elements, attributes, mode); break;
    case axParent: MatchStep(next, parentOrSelf, elements, attributes, mode); break;
    case axChild: eachChild(node, mode); break;
    // Differs from "descendant-or-self::" in starting at the children, which leaves the node
    // itself untested.
    case axDescendant: eachChild(node, wmDescendant); break;
    case axDescendantOrSelf: MatchStep(next, node, elements, attributes, wmDescendant); break;
    case axAncestor:
      if (node->Parent) WalkAncestors(next, node->Parent, elements, attributes);
      break;
    case axAncestorOrSelf: WalkAncestors(next, node, elements, attributes); break;
    case axFollowing:
    case axFollowingSibling:
      // Takes the later siblings of the node, then climbs and takes those of its parent, and so on
      // up. "following::" also searches their subtrees, which yields document order;
      // "following-sibling::" stops after the first level. A root has no parent, so the loop does
      // not run for it.
      for (tQLXDomNode* from = node; from && from->Parent; from = from->Parent) {
        tQLXDomNode* parent = from->Parent;
        for (size_t i = IndexInParent(from) + 1; i < parent->Children.size(); ++i) {
          tQLXDomNode* sibling = parent->Children[i].get();
          if (ChildQualifies(next, sibling))
            MatchStep(next, sibling, elements, attributes, axis == axFollowing ? wmDescendant : wmSelf);
        }
        if (axis == axFollowingSibling) break;
      }
      break;
    case axPreceding:
    case axPrecedingSibling:
      // Siblings are taken backwards from the node, but each subtree is still searched from its
      // top. With children A (holding X), B and C, "preceding::*" from C gives B, A, X. The
      // ancestors themselves are not matched, just their earlier siblings.
      for (tQLXDomNode* from = node; from && from->Parent; from = from->Parent) {
        tQLXDomNode* parent = from->Parent;
        for (size_t i = IndexInParent(from); i-- > 0;) {
          tQLXDomNode* sibling = parent->Children[i].get();
          if (ChildQualifies(next, sibling))
            MatchStep(next, sibling, elements, attributes, axis == axPreceding ? wmDescendant : wmSelf);
        }
        if (axis == axPrecedingSibling) break;
      }
      break;
    default: break;
  }
}

void TXPathBothQLX::WalkAncestors(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                                  TXPathAttributes& attributes) {
  // Runs from the given node up to the root, so the nearest ancestor comes first in the results.
  // The caller decides whether the context node takes part by passing it or its parent.
  for (tQLXDomNode* p = node; p; p = p->Parent) {
    Visit();
    if ((step->Kind != xkName && step->Kind != xkWildcard) || !NamePasses(step, p)) continue;
    if (step->Count() == 0)
      elements.push_back(p);
    else
      EvalAxis(step->Items(0), p, wmSelf, elements, attributes);
  }
}

void TXPathBothQLX::MatchAttributes(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                                    TXPathAttributes& attributes, uint8_t mode) {
  const TXPathTree* test = step->Items(0);
  if (test->Kind == xkAttrName || test->Kind == xkWildcard) {
    const TXPathTree* bracket = test->NextSibling();
    // A "[" directly after the test belongs to it; whatever else stands there means that there is
    // no predicate.
    if (bracket && (bracket->Kind != xkPredicate || bracket->Text != "[")) bracket = nullptr;
    // Taken by reference because the results are pointers into this list: they hold just as long
    // as the node's attributes are not added to or removed.
    for (TQLAttr& attr : node->Attrs) {
      bool passes = test->Kind == xkWildcard;
      if (!passes) {
        // A test with a code compares codes. Without one, an empty name matches attributes whose
        // code has no name, and a name missing from the table matches nothing.
        if (test->NameCode >= 0)
          passes = attr.Code == test->NameCode;
        else if (test->Text.empty())
          passes = AttrNameOf(vocDocument, attr.Code).empty();
      }
      if (!passes) continue;
      // The predicate sees the element, not the attribute, as its context.
      if (!bracket || EvalPredicate(bracket, node, 0)) attributes.push_back(&attr);
    }
  }
  // Descend comes back through MatchOne, which passes wmSelf, so this line does not start a second
  // walk further down.
  if (mode == wmDescendant) Descend(step, node, elements, attributes);
}

void TXPathBothQLX::MatchNodeType(const TXPathTree* step, tQLXDomNode* node, TXPathElements& elements,
                                  TXPathAttributes& attributes) {
  // The ")" is the sibling after the test, and the rest of the path is the one after that. Null at
  // either place means that the path ends here.
  const TXPathTree* next = NextSibling(NextSibling(step));  // past the ")"
  switch (step->Kind) {
    case fnNode:
      if (next && next->Kind == xkAxis)
        EvalAxis(next, node, wmSelf, elements, attributes);
      else
        elements.push_back(node);
      break;
    case fnText:
      if (node->Kind != nkText) break;
      // A predicate counts as a continuation too, since EvalAxis takes a "[" as well as an axis.
      if (next)
        EvalAxis(next, node, wmSelf, elements, attributes);
      else
        elements.push_back(node);
      break;
    default: break;  // the tree keeps no comments
  }
}

// ---------------------------------------------------------------------------------------------
// Facade

int32_t TXPathQLX::Select(tQLXDomNode* context, TXPathElements& elements, std::string_view expression,
                          TXPathAttributes& attributes) {
  TXPathParser parser;
  // The tree is owned here and freed on return; the results point into the document, so they do
  // not depend on it.
  std::unique_ptr<TXPathTree> tree = parser.Parse(expression);
  ResetLimits();
  // Tells Nesting to keep the sibling cache between top-level steps. The guard below clears the
  // flag again even when an evaluation throws; left set, it would let a later call use stale
  // positions.
  FSelecting = true;
  struct TSelecting {
    bool& Flag;
    ~TSelecting() { Flag = false; }
  } selecting{FSelecting};
  // Without a context the expression is still parsed, but nothing is selected.
  if (context) {
    for (const auto& item : tree->Children) {
      const TXPathTree* step = item.get();
      // The marks between alternatives are skipped. Each alternative starts from the same context,
      // and its results are appended in expression order with no check for duplicates.
      if (step->Kind == xkUnion) continue;
      if (step->Kind == xkName || step->Kind == xkWildcard || IsNodeTypeKind(step->Kind)) {
        // An expression that begins with a name, wildcard or node-type test looks at the children
        // of the context, not at the context itself.
        for (size_t i = 0; i < context->Children.size(); ++i) {
          tQLXDomNode* child = context->Children[i].get();
          if (ChildQualifies(step, child)) MatchStep(step, child, elements, attributes, wmSelf);
        }
      } else {
        MatchStep(step, context, elements, attributes, wmSelf);
      }
    }
  }
  // A bit mask: 1 for elements, 2 for attributes, 3 for both, 0 for neither. The lists are not
  // emptied here, so entries the caller left in them count as well.
  return (elements.empty() ? 0 : 1) | (attributes.empty() ? 0 : 2);
}
