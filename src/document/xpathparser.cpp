/*
 * Turns an XPath subset expression into a tree in one pass: the parsing procedures pull one token
 * at a time from the tokenizer and append nodes as they go. Text, position, current token and
 * nesting depth are parser fields that they share; Start resets them, so a parser can be used
 * again even after a failure. Below the top level, a procedure is entered while the token that
 * began it is still current and returns on the first token it did not use, which its caller then
 * checks or handles. Syntax errors leave as exceptions, and the half-built tree is freed on the
 * way out.
 */
#include "document/xpathparser.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/logging.h"
#include "document/vocabulary.h"
#include "platform/text.h"

using plat::SameText;
using plat::UpperCase;

namespace {

struct FunctionRow {
  // Includes the "(", as the tokenizer's function tokens do. The bracket counts in the sort order:
  // it is below "-" in ASCII, so "string(" stands before "string-length(".
  std::string_view Name;
  uint8_t Code;
};

// Sorted by name for the binary search.
constexpr std::array<FunctionRow, 29> kFunctions{{
    {"boolean(", fnBoolean},
    {"ceiling(", fnCeiling},
    {"comment(", fnComment},
    {"concat(", fnConcat},
    {"contains(", fnContains},
    {"count(", fnCount},
    {"false(", fnFalse},
    {"floor(", fnFloor},
    {"lang(", fnLang},
    {"last(", fnLast},
    {"local-name(", fnLocalName},
    {"name(", fnName},
    {"namespace-uri(", fnNamespaceUri},
    {"node(", fnNode},
    {"normalize-space(", fnNormalizeSpace},
    {"not(", fnNot},
    {"number(", fnNumber},
    {"position(", fnPosition},
    {"round(", fnRound},
    {"starts-with(", fnStartsWith},
    {"string(", fnString},
    {"string-length(", fnStringLength},
    {"substring(", fnSubstring},
    {"substring-after(", fnSubstringAfter},
    {"substring-before(", fnSubstringBefore},
    {"sum(", fnSum},
    {"text(", fnText},
    {"translate(", fnTranslate},
    {"true(", fnTrue},
}};

// An entry's place here is what XPathAxisTableIndex returns, so moving one changes its index. Dot
// forms are matched whole, which is why "../" and "..//" have entries of their own beside "..".
constexpr std::array<std::string_view, 21> kAxes{"/",
                                                 "//",
                                                 "..",
                                                 ".",
                                                 "./",
                                                 "../",
                                                 "..//",
                                                 ".//",
                                                 "child::",
                                                 "parent::",
                                                 "descendant-or-self::",
                                                 "descendant::",
                                                 "ancestor::",
                                                 "ancestor-or-self::",
                                                 "self::",
                                                 "attribute::",
                                                 "namespace::",
                                                 "following::",
                                                 "following-sibling::",
                                                 "preceding::",
                                                 "preceding-sibling::"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// The colon is included so that NextToken's word loop meets it and can tell "::" from a lone ":";
// the loop never takes it into the word.
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == ':'; }

// Digits with an optional decimal point and an optional exponent.
bool ReadsAsReal(std::string_view s) {
  size_t i = 0;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Tested before the exponent, so "e5" is no number, while "5." and ".5" both pass.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over makes it no number: "2nd" stops at the "n" and ends up as a name.
  return i == s.size();
}

// "x", "X", "0x" or "0X" and at least one hexadecimal digit: xa and XFF are numbers, not names.
bool ReadsAsHex(std::string_view s) {
  size_t i = 0;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    i = 2;
  else if (!s.empty() && (s[0] == 'x' || s[0] == 'X'))
    i = 1;
  else
    return false;
  // The prefix alone has no digits, so a plain "x" stays an element name.
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!IsHexDigit(s[i])) return false;
  return true;
}

std::string CharText(char c) { return std::string(1, c); }

}  // namespace

// Fills the first "%s", or the first "%d" when there is no "%s"; a pattern with neither comes back
// unchanged. Numbers must be converted to text by the caller.
std::string XPathFormat(std::string_view pattern, std::string_view argument) {
  std::string out(pattern);
  size_t at = out.find("%s");
  if (at == std::string::npos) at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

std::string XPathFormat(std::string_view pattern, std::string_view first, std::string_view second) {
  std::string out(pattern);
  size_t at = out.find("%s");
  if (at == std::string::npos) return out;
  out.replace(at, 2, first);
  // The search goes on behind the inserted text, so a "%s" that came in with the first argument is
  // not taken for the second placeholder.
  at = out.find("%s", at + first.size());
  if (at != std::string::npos) out.replace(at, 2, second);
  return out;
}

// A linear search, because the table is ordered by index and not by name.
int32_t XPathAxisTableIndex(std::string_view text) {
  for (size_t i = 0; i < kAxes.size(); ++i)
    if (SameText(kAxes[i], text)) return static_cast<int32_t>(i);
  return -1;
}

// lower_bound gives the first row not below the name, which for an unknown name is a neighbour or
// the end, so equality is checked as well. 0 can mean unknown because function codes start at 18.
uint8_t XPathFunctionCode(std::string_view name) {
  auto it = std::lower_bound(kFunctions.begin(), kFunctions.end(), name,
                             [](const FunctionRow& row, std::string_view key) { return row.Name < key; });
  return it != kFunctions.end() && it->Name == name ? it->Code : 0;
}

// ---------------------------------------------------------------------------------------------
// TXPathTree

TXPathTree::TXPathTree(uint8_t kind, std::string text, TXPathTree* parent)
    : Kind(kind), Parent(parent), Text(std::move(text)) {}

// Children are owned through unique_ptr, so deleting a node deletes its whole subtree, recursing
// as deep as the tree goes.
TXPathTree::~TXPathTree() = default;

TXPathTree* TXPathTree::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EXPathEvalError(XPathFormat(xpathmsg::IndexError, std::to_string(index)));
  return Children[static_cast<size_t>(index)].get();
}

TXPathTree* TXPathTree::AddChild(uint8_t kind, std::string text) {
  auto child = std::make_unique<TXPathTree>(kind, std::move(text), this);
  // Taken before the push_back, when Count is still the position the child is about to get.
  child->Index = Count();
  // Reads child->Text because the text parameter has already been moved from. Other kinds keep the
  // -1.
  if (kind == xkName) child->NameCode = ElementCodeOf(vocDocument, child->Text);
  if (kind == xkAttrName) child->NameCode = AttrCodeOf(vocDocument, child->Text);
  Children.push_back(std::move(child));
  // The vector may reallocate as it grows, but it holds pointers, so this address stays good for
  // as long as the node lives.
  return Children.back().get();
}

// Relies on Index matching the position in the parent, so children may only be appended, not
// removed or reordered, unless the indexes are renewed. The root has no parent and gives null.
TXPathTree* TXPathTree::NextSibling() const {
  if (!Parent || Index + 1 >= Parent->Count()) return nullptr;
  return Parent->Children[static_cast<size_t>(Index + 1)].get();
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

void TXPathParser::Start(std::string_view expression) {
  FExpr.assign(expression);
  // Capped below INT32_MAX so that FLen + 1 and the one-character lookahead past it still fit in
  // int32_t. Text beyond the cap is not read.
  FLen = static_cast<int32_t>(std::min<size_t>(FExpr.size(), INT32_MAX - 2));
  FPos = 1;
  FToken.clear();
  // Not a blank, so SkipBlanks does nothing until NextToken has been called once.
  FKind = tkEnd;
  FDepth = 0;
}

// The exception carries FPos as it stands, so a caller that wants to point at a later character
// moves FPos first, as the "!" and lone ":" cases in NextToken do.
void TXPathParser::Fail(const std::string& message) const { throw EXPathException(message, FPos); }

void TXPathParser::FailExpected(std::string_view expected, std::string_view found) const {
  Fail(XPathFormat(xpathmsg::Expected, expected, found));
}

// Reads the token at FPos into FToken and FKind and moves FPos past it. The order of tests
// matters: words come first, then strings, then signs, and within a word a following "(" or "::"
// is looked at before numbers and keywords.
uint8_t TXPathParser::NextToken() {
  FToken.clear();
  // Can be reached again and again: each call past the end gives tkEnd, so callers may read on
  // without checking. The text is there for the error messages.
  if (FPos > FLen) {
    FKind = tkEnd;
    FToken = "END OF FILE";
    return FKind;
  }
  // Positions are 1-based and FExpr is 0-based. Outside the expression this gives '\0', so
  // lookahead needs no bounds check of its own.
  auto at = [this](int32_t pos) -> char {
    return pos >= 1 && pos <= FLen ? FExpr[static_cast<size_t>(pos - 1)] : '\0';
  };
  const char c = at(FPos);
  // Where char is signed, bytes from 0x80 up would be negative and fall under the control
  // character test at the end.
  const auto u = static_cast<unsigned char>(c);

  if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',') {
    FToken = CharText(c);
    ++FPos;
    return FKind = tkBlank;
  }

  if (IsLetter(c) || IsDigit(c)) {
    int32_t end = FPos;
    // "-" and "." belong to the word, so "a-b" is one name and a subtraction of names needs
    // blanks: "a - b".
    while (end <= FLen && IsNameChar(at(end))) {
      if (at(end) == ':') {
        // "::" ends an axis name; a single ":" is an error, so prefixed names such as "p:a" are
        // refused.
        if (at(end + 1) == ':') break;
        FPos = end + 1;
        FailExpected(":", end + 1 <= FLen ? CharText(at(end + 1)) : std::string());
      }
      ++end;
    }
    FToken = FExpr.substr(static_cast<size_t>(FPos - 1), static_cast<size_t>(end - FPos));
    FPos = end;
    // Decided before the keywords, so "true(" is a function call and "true" alone a boolean.
    if (at(FPos) == '(') {
      FToken += '(';
      ++FPos;
      return FKind = tkFunction;
    }
    // The loop stops on a colon only when a second one follows, so both can be passed over unseen.
    if (at(FPos) == ':') {
      FToken += "::";
      FPos += 2;
      if (XPathAxisTableIndex(FToken) < 0) Fail(XPathFormat(xpathmsg::UnknownAxis, FToken));
      return FKind = SameText(FToken, "attribute::") ? tkAt : tkPath;
    }
    // Real comes before hexadecimal: "12" is a number, while "0x1F" stops at the "x" there and is
    // caught by the next test.
    if (ReadsAsReal(FToken)) return FKind = tkNumber;  // "." is the decimal separator whatever the locale
    if (ReadsAsHex(FToken)) return FKind = tkHex;
    const std::string upper = UpperCase(FToken);
    if (upper == "OR" || upper == "AND") {
      FToken = upper;
      return FKind = tkBoolOp;
    }
    if (upper == "MOD" || upper == "DIV") {
      FToken = upper;
      return FKind = tkArith;
    }
    if (upper == "TRUE" || upper == "FALSE") {
      FToken = upper;
      return FKind = tkBoolean;
    }
    return FKind = tkName;
  }

  if (c == '\'' || c == '"') {
    // FPos, 1-based on the opening quote, is also the 0-based index of the character after it. For
    // 'ab' at the start, close is 3, the text is the two characters from index 1, and FPos becomes
    // 5. There are no escapes: the next quote of the same sort ends the string, and the other sort
    // may stand inside.
    const size_t close = FExpr.find(c, static_cast<size_t>(FPos));
    if (close == std::string::npos || close >= static_cast<size_t>(FLen)) {
      FPos = FLen + 1;
      FailExpected(CharText(c), "could not");
    }
    FToken = FExpr.substr(static_cast<size_t>(FPos), close - static_cast<size_t>(FPos));
    FPos = static_cast<int32_t>(close) + 2;
    return FKind = tkString;
  }

  auto single = [this, c](uint8_t kind) {
    FToken = CharText(c);
    ++FPos;
    return FKind = kind;
  };
  switch (c) {
    case '(': return single(tkOpenParen);
    case ')': return single(tkCloseParen);
    case '[': return single(tkOpenBracket);
    case ']': return single(tkCloseBracket);
    case '|': return single(tkUnion);
    case '*': return single(tkStar);
    case '@': return single(tkAt);
    case '=': return single(tkCompare);
    case '+':
    case '-': return single(tkArith);
    case '!':
      if (at(FPos + 1) != '=') {
        ++FPos;
        FailExpected("=", FPos <= FLen ? CharText(at(FPos)) : std::string());
      }
      FToken = "!=";
      FPos += 2;
      return FKind = tkCompare;
    case '<':
    case '>': {
      // Takes the whole run, so "<=" comes out as one token instead of two.
      int32_t end = FPos + 1;
      while (end <= FLen && (at(end) == '<' || at(end) == '=' || at(end) == '>')) ++end;
      FToken = FExpr.substr(static_cast<size_t>(FPos - 1), static_cast<size_t>(end - FPos));
      FPos = end;
      return FKind = tkCompare;
    }
    case '/':
      if (at(FPos + 1) == '/') {
        FToken = "//";
        FPos += 2;
        return FKind = tkPath;
      }
      return single(tkSlash);
    case '.': {
      // Takes the longest run of dots and slashes, and the whole run must be a table entry:
      // "..//a" gives "..//" and then a name. On failure FPos still points at the first dot.
      int32_t end = FPos + 1;
      while (end <= FLen && (at(end) == '.' || at(end) == '/')) ++end;
      FToken = FExpr.substr(static_cast<size_t>(FPos - 1), static_cast<size_t>(end - FPos));
      if (XPathAxisTableIndex(FToken) < 0) FailExpected(xpathmsg::DotRun, FToken);
      FPos = end;
      return FKind = tkPath;
    }
    default: break;
  }

  if (u < 32) Fail(std::string(xpathmsg::UnknownCharacter) + c);
  // Any other character is stepped over: no text, and the kind of the token before.
  ++FPos;
  return FKind;
}

void TXPathParser::SkipBlanks() {
  while (FKind == tkBlank) NextToken();
}

// ---------------------------------------------------------------------------------------------
// Parser

struct TXPathDepthGuard {
  // Counts one level for as long as the guard lives. Levels 1 to 256 pass and the 257th fails.
  // When Fail throws from here the destructor does not run, so FDepth stays one too high until
  // Start clears it.
  explicit TXPathDepthGuard(TXPathParser& parser) : Parser(parser) {
    if (++Parser.FDepth > XPathMaxDepth) {
      LogError(std::string("XPath: ") + std::string(xpathmsg::TooDeep));
      Parser.Fail(std::string(xpathmsg::TooDeep));
    }
  }
  ~TXPathDepthGuard() { --Parser.FDepth; }
  TXPathParser& Parser;
};

namespace {

bool In(uint8_t kind, std::initializer_list<uint8_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// tkPath covers "//", the dot forms and the "axis::" forms except "attribute::", which is tkAt.
bool IsPathToken(uint8_t kind) { return kind == tkSlash || kind == tkPath; }

}  // namespace

// The root keeps the whole expression as its text. An empty or blank expression fails in
// PathSequence, since the end token cannot start an item.
std::unique_ptr<TXPathTree> TXPathParser::Parse(std::string_view expression) {
  Start(expression);
  auto root = std::make_unique<TXPathTree>(xkRoot, FExpr, nullptr);
  NextToken();
  SkipBlanks();
  PathSequence(root.get());
  return root;
}

// Function names are case-sensitive, unlike axes and keywords, so "Count(" fails here.
uint8_t TXPathParser::FunctionCode() const {
  const uint8_t code = XPathFunctionCode(FToken);
  if (code == 0) Fail(XPathFormat(xpathmsg::UnknownFunction, FToken));
  return code;
}

// The text is taken by value, so the node has its own copy before the next NextToken overwrites
// FToken.
TXPathTree* TXPathParser::AddNode(TXPathTree* to, uint8_t kind, std::string text) {
  return to->AddChild(kind, std::move(text));
}

// Only looks at the current token and does not read past it; the caller reads on once it has added
// the closing node.
void TXPathParser::RequireCloseParen() {
  if (FKind != tkCloseParen) FailExpected(")", FToken);
}

void TXPathParser::PathSequence(TXPathTree* root) {
  static constexpr std::initializer_list<uint8_t> kStart{tkName, tkSlash, tkAt, tkFunction, tkStar, tkPath, tkUnion};
  if (!In(FKind, kStart)) Fail(XPathFormat(xpathmsg::FirstToken, FToken));
  while (In(FKind, kStart)) {
    // In "a|b" StepChain stops on the "|", which the NextToken below passes over, so the root gets
    // a and b with no xkUnion between them. In "text()|b" the current token is still the ")", so
    // the "|" comes round as an item and gets its node.
    switch (FKind) {
      case tkName: StepChain(AddNode(root, xkName, FToken)); break;
      case tkAt:
        AttributeTest(AddNode(root, xkAttribute, FToken));
        if (IsPathToken(FKind))
          Fail(std::string(xpathmsg::TopSignPrefix) + FToken + std::string(xpathmsg::TopSignSuffix));
        break;
      case tkFunction: {
        TXPathTree* function = AddNode(root, FunctionCode(), FToken);
        Arguments(function);
        RequireCloseParen();
        AddNode(root, xkCallEnd, ")");
        break;
      }
      case tkStar: StepChain(AddNode(root, xkWildcard, "*")); break;
      case tkUnion: AddNode(root, xkUnion, "|"); break;
      default: StepChain(AddNode(root, xkAxis, FToken)); break;
    }
    // Whatever token ended the item is passed over here.
    NextToken();
    SkipBlanks();
  }
}

// Nests each step under the one before: "a/b" becomes a, holding "/", holding b. An inner call
// returns on a token that is no step, which ends the outer loops too, so several passes happen
// only after attributes, calls and predicates.
void TXPathParser::StepChain(TXPathTree* step) {
  TXPathDepthGuard guard(*this);
  static constexpr std::initializer_list<uint8_t> kStep{tkName,     tkOpenBracket, tkSlash, tkAt,
                                                        tkFunction, tkStar,        tkPath};
  NextToken();
  SkipBlanks();
  while (In(FKind, kStep)) {
    switch (FKind) {
      case tkStar: StepChain(AddNode(step, xkWildcard, "*")); break;
      case tkAt:
        AttributeTest(AddNode(step, xkAttribute, FToken));
        if (IsPathToken(FKind))
          Fail(std::string(xpathmsg::StepSignPrefix) + FToken + std::string(xpathmsg::StepSignSuffix));
        if (In(FKind, kStep)) {
          NextToken();
          SkipBlanks();
        }
        break;
      case tkOpenBracket: {
        // PredicateExpr fills the "[" node and Continuation hangs the rest under "]". "a[1]/b"
        // gives a the children "[" and "]", with "/" and b below "]"; "a[1][2]" gives it four
        // children, "[", "]", "[", "]".
        PredicateExpr(AddNode(step, xkPredicate, "["));
        if (FKind != tkCloseBracket) FailExpected("]", FToken);
        Continuation(AddNode(step, xkPredicate, "]"));
        break;
      }
      case tkFunction: {
        // The arguments go under the function node, and the ")" is its sibling. The token after it
        // is read here, so the loop can carry on with a further step.
        TXPathTree* function = AddNode(step, FunctionCode(), FToken);
        Arguments(function);
        RequireCloseParen();
        AddNode(step, xkCallEnd, ")");
        NextToken();
        break;
      }
      case tkName:
        // Two names in a row have no axis between them, so the second is refused. Under an axis
        // node a name is what is expected.
        if (step->Kind == xkName) FailExpected("[,/,//", FToken);
        StepChain(AddNode(step, xkName, FToken));
        break;
      default: StepChain(AddNode(step, xkAxis, FToken)); break;
    }
  }
}

// Names and wildcards become children of the attribute node, and so do the "[" and "]" of a
// predicate. Nothing is continued after "]": a path token there goes back to the caller, and
// PathSequence and StepChain refuse it.
void TXPathParser::AttributeTest(TXPathTree* attribute) {
  TXPathDepthGuard guard(*this);
  NextToken();
  while (FKind == tkName || FKind == tkStar) {
    AddNode(attribute, FKind == tkName ? xkAttrName : xkWildcard, FToken);
    NextToken();
    SkipBlanks();
    if (FKind == tkOpenBracket) {
      PredicateExpr(AddNode(attribute, xkPredicate, "["));
      if (FKind != tkCloseBracket) FailExpected("]", FToken);
      AddNode(attribute, xkPredicate, "]");
      NextToken();
      SkipBlanks();
    }
  }
}

// Adds two siblings, the function with its arguments and the ")" with whatever follows.
// "count(a)*2" gives count holding a, then ")" holding "*" holding 2.
void TXPathParser::CallInto(TXPathTree* to) {
  TXPathTree* function = AddNode(to, FunctionCode(), FToken);
  Arguments(function);
  RequireCloseParen();
  Continuation(AddNode(to, xkCallEnd, ")"));
}

// Reuses PredicateExpr for the inside, since ")" ends its loop just as "]" does; which of the two
// it was is checked here.
void TXPathParser::GroupInto(TXPathTree* to) {
  PredicateExpr(AddNode(to, xkParen, "("));
  RequireCloseParen();
  Continuation(AddNode(to, xkParen, ")"));
}

// Lays the items side by side under the given node, without ranking operators. "[a = 1 and b = 2]"
// gives a, "=" holding 1, AND, b, "=" holding 2, so the left side of a comparison is the sibling
// before it. The closing token is left for the caller to check.
void TXPathParser::PredicateExpr(TXPathTree* into) {
  TXPathDepthGuard guard(*this);
  static constexpr std::initializer_list<uint8_t> kItem{tkName,   tkSlash, tkAt,        tkNumber,  tkFunction,
                                                        tkString, tkStar,  tkOpenParen, tkCompare, tkPath,
                                                        tkBoolOp, tkHex,   tkBoolean,   tkArith};
  NextToken();
  SkipBlanks();
  while (In(FKind, kItem)) {
    switch (FKind) {
      case tkName: StepChain(AddNode(into, xkName, FToken)); break;
      case tkSlash:
      case tkPath:
        StepChain(AddNode(into, xkAxis, FToken));
        // StepChain can come back on the blank after a call's ")", and a blank would end this
        // loop.
        SkipBlanks();
        break;
      case tkAt: AttributeTest(AddNode(into, xkAttribute, FToken)); break;
      case tkStar:
        StepChain(AddNode(into, xkWildcard, "*"));
        SkipBlanks();
        break;
      case tkNumber: Continuation(AddNode(into, xkNumber, FToken)); break;
      case tkHex: Continuation(AddNode(into, xkHex, FToken)); break;
      case tkString:
        AddNode(into, xkString, FToken);
        NextToken();
        SkipBlanks();
        break;
      case tkBoolean:
        AddNode(into, xkBoolean, FToken);
        NextToken();
        SkipBlanks();
        break;
      case tkFunction:
        CallInto(into);
        SkipBlanks();
        break;
      case tkOpenParen:
        GroupInto(into);
        SkipBlanks();
        break;
      case tkCompare: Operand(AddNode(into, xkCompare, FToken)); break;
      case tkArith: Operand(AddNode(into, xkArith, FToken)); break;
      default:  // AND / OR: what follows goes on as the operator's siblings
        AddNode(into, xkBoolOp, FToken);
        NextToken();
        SkipBlanks();
        break;
    }
  }
}

// Reads the right side of an operator as the operator's child. It must be a name, path, number,
// string, boolean, call or group; anything else, such as a second operator, is an error.
void TXPathParser::Operand(TXPathTree* op) {
  TXPathDepthGuard guard(*this);
  NextToken();
  SkipBlanks();
  switch (FKind) {
    case tkName: SimplePath(AddNode(op, xkName, FToken)); break;
    case tkSlash:
    case tkPath: SimplePath(AddNode(op, xkAxis, FToken)); break;
    case tkNumber: Continuation(AddNode(op, xkNumber, FToken)); break;
    case tkHex: Continuation(AddNode(op, xkHex, FToken)); break;
    case tkFunction:
      CallInto(op);
      SkipBlanks();
      break;
    case tkString:
    case tkBoolean:
      AddNode(op, FKind == tkString ? xkString : xkBoolean, FToken);
      NextToken();
      SkipBlanks();
      break;
    case tkOpenParen:
      GroupInto(op);
      SkipBlanks();
      break;
    default: FailExpected("name or Param", FToken);
  }
  // A comparison after the operand goes under the operator, not beside it: in "[a + 1 = 2]" the
  // "+" node holds 1 and "=", and "=" holds 2.
  if (FKind == tkCompare) Operand(AddNode(op, xkCompare, FToken));
}

// Chains names and axes downwards like StepChain, but takes no predicates, attributes or calls: "=
// b/c" gives b holding "/" holding c.
void TXPathParser::SimplePath(TXPathTree* node) {
  for (int32_t steps = 0;; ++steps) {
    // This is a loop, so the depth guard does not see it, yet each pass can make the tree one
    // level deeper; the steps are counted against the same limit instead.
    if (steps > XPathMaxDepth) Fail(std::string(xpathmsg::TooDeep));
    NextToken();
    SkipBlanks();
    if (FKind == tkName)
      node = AddNode(node, xkName, FToken);
    else if (IsPathToken(FKind))
      node = AddNode(node, xkAxis, FToken);
    else
      return;
  }
}

// Commas are blanks to the tokenizer, so arguments are simply children in order: "substring('abc',
// 2)" gives the string and then the number. A normal return leaves the ")" current, for the caller
// to turn into a node.
void TXPathParser::Arguments(TXPathTree* function) {
  TXPathDepthGuard guard(*this);
  static constexpr std::initializer_list<uint8_t> kArg{tkName,    tkSlash, tkAt,     tkNumber, tkFunction, tkString,
                                                       tkCompare, tkPath,  tkBoolOp, tkHex,    tkBoolean,  tkArith};
  NextToken();
  if (FKind == tkBlank) SkipBlanks();
  while (In(FKind, kArg)) {
    switch (FKind) {
      case tkName: StepChain(AddNode(function, xkName, FToken)); break;
      case tkSlash:
      case tkPath: StepChain(AddNode(function, xkAxis, FToken)); break;
      case tkAt: AttributeTest(AddNode(function, xkAttribute, FToken)); break;
      case tkNumber: Continuation(AddNode(function, xkNumber, FToken)); break;
      case tkHex: Continuation(AddNode(function, xkHex, FToken)); break;
      case tkString:
      case tkBoolean:
        AddNode(function, FKind == tkString ? xkString : xkBoolean, FToken);
        NextToken();
        break;
      case tkFunction: CallInto(function); break;
      case tkCompare: Operand(AddNode(function, xkCompare, FToken)); break;
      case tkArith: Operand(AddNode(function, xkArith, FToken)); break;
      default:
        AddNode(function, xkBoolOp, FToken);
        NextToken();
        break;
    }
    SkipBlanks();
  }
  if (FKind != tkCloseParen) Fail(std::string(xpathmsg::ArgSignPrefix) + FToken + std::string(xpathmsg::ArgSignSuffix));
}

// Reads what follows a finished value and nests it below that value; a token that is neither path
// nor arithmetic is left for the caller. Operators nest in reading order without precedence:
// "2*3+4" becomes 2, "*", 3, "+", 4, each holding the next.
void TXPathParser::Continuation(TXPathTree* value) {
  TXPathDepthGuard guard(*this);
  NextToken();
  SkipBlanks();
  if (IsPathToken(FKind)) {
    StepChain(AddNode(value, xkAxis, FToken));
    return;
  }
  if (FKind != tkStar && FKind != tkArith) return;
  // After a value a star means multiplication; where a step is expected the same token is a
  // wildcard.
  TXPathTree* op = AddNode(value, xkArith, FKind == tkStar ? std::string("*") : FToken);
  NextToken();
  SkipBlanks();
  switch (FKind) {
    case tkNumber: Continuation(AddNode(op, xkNumber, FToken)); break;
    case tkHex: Continuation(AddNode(op, xkHex, FToken)); break;
    case tkFunction: CallInto(op); break;
    case tkOpenParen: GroupInto(op); break;
    default: break;  // left unread
  }
}
