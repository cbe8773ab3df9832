#pragma once
// The XPath subset's expression parser: tokenizer, recursive-descent parser and the tree it
// builds. The subset reads XPath its own way: commas are blanks, keywords ignore case, location
// steps nest as chains, and a predicate is a "[" node whose "]" sibling holds what follows.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Kinds of TXPathTree nodes.
inline constexpr uint8_t xkRoot = 0;
inline constexpr uint8_t xkAxis = 1;       // "/", "//", ".", "..", "./", ... or "axis::"
inline constexpr uint8_t xkName = 2;       // element name test
inline constexpr uint8_t xkAttribute = 3;  // "@" or "attribute::"
inline constexpr uint8_t xkPredicate = 4;  // "[" holds the predicate, its "]" sibling the rest
inline constexpr uint8_t xkBoolean = 5;    // "TRUE" / "FALSE"
inline constexpr uint8_t xkAttrName = 6;   // child of an attribute step
inline constexpr uint8_t xkString = 7;
inline constexpr uint8_t xkCompare = 8;
inline constexpr uint8_t xkWildcard = 9;
inline constexpr uint8_t xkParen = 11;    // "(" holds the group, its ")" sibling the rest
inline constexpr uint8_t xkCallEnd = 12;  // ")" after a function node
inline constexpr uint8_t xkBoolOp = 13;   // "AND" / "OR"
inline constexpr uint8_t xkUnion = 14;
inline constexpr uint8_t xkHex = 15;
inline constexpr uint8_t xkNumber = 16;
inline constexpr uint8_t xkArith = 17;  // "+", "-", "*", "MOD", "DIV"
// 18 to 46: function calls, by code.
inline constexpr uint8_t fnNumber = 18;
inline constexpr uint8_t fnLast = 19;
inline constexpr uint8_t fnPosition = 20;
inline constexpr uint8_t fnCount = 21;
inline constexpr uint8_t fnStringLength = 22;
inline constexpr uint8_t fnSum = 23;
inline constexpr uint8_t fnCeiling = 24;
inline constexpr uint8_t fnFloor = 25;
inline constexpr uint8_t fnRound = 26;
inline constexpr uint8_t fnString = 27;
inline constexpr uint8_t fnLocalName = 28;
inline constexpr uint8_t fnNamespaceUri = 29;
inline constexpr uint8_t fnName = 30;
inline constexpr uint8_t fnConcat = 31;
inline constexpr uint8_t fnSubstringBefore = 32;
inline constexpr uint8_t fnSubstringAfter = 33;
inline constexpr uint8_t fnSubstring = 34;
inline constexpr uint8_t fnNormalizeSpace = 35;
inline constexpr uint8_t fnTranslate = 36;
inline constexpr uint8_t fnBoolean = 37;
inline constexpr uint8_t fnTrue = 38;
inline constexpr uint8_t fnFalse = 39;
inline constexpr uint8_t fnLang = 40;
inline constexpr uint8_t fnStartsWith = 41;
inline constexpr uint8_t fnContains = 42;
inline constexpr uint8_t fnNot = 43;
inline constexpr uint8_t fnNode = 44;  // 44 to 46 are the node-type tests
inline constexpr uint8_t fnText = 45;
inline constexpr uint8_t fnComment = 46;

inline bool IsFunctionKind(uint8_t kind) { return kind >= fnNumber && kind <= fnComment; }
inline bool IsNodeTypeKind(uint8_t kind) { return kind >= fnNode && kind <= fnComment; }

// Token kinds of TXPathParser::NextToken.
inline constexpr uint8_t tkName = 0;
inline constexpr uint8_t tkOpenBracket = 1;
inline constexpr uint8_t tkCloseBracket = 2;
inline constexpr uint8_t tkSlash = 3;
inline constexpr uint8_t tkAt = 4;  // also "attribute::"
inline constexpr uint8_t tkNumber = 5;
inline constexpr uint8_t tkFunction = 6;  // text is the name with its "("
inline constexpr uint8_t tkEnd = 7;
inline constexpr uint8_t tkString = 8;
inline constexpr uint8_t tkStar = 9;
inline constexpr uint8_t tkBlank = 10;  // blanks and the comma
inline constexpr uint8_t tkOpenParen = 11;
inline constexpr uint8_t tkCloseParen = 12;
inline constexpr uint8_t tkCompare = 13;
inline constexpr uint8_t tkPath = 14;
inline constexpr uint8_t tkUnion = 15;
inline constexpr uint8_t tkBoolOp = 16;
inline constexpr uint8_t tkHex = 17;
inline constexpr uint8_t tkBoolean = 18;
inline constexpr uint8_t tkArith = 19;

// Messages of the syntax errors, as the stylesheet author sees them in the log.
namespace xpathmsg {
inline constexpr std::string_view Expected = "%s expected but %s found";
inline constexpr std::string_view UnknownFunction =
    "this function %s is unknown or is not correct. Correct it, please.";
inline constexpr std::string_view FirstToken =
    "//,/,.,..,./,../,.//,@,*,child::,parent::,descendant::,descendant-or-self::,ancestor::,ancestor-or-self::,"
    "attribute::,namespace::,following::,following-sibling::,preceding::,preceding-sibling::,self:: or only a "
    "name should be used but %s found";
inline constexpr std::string_view UnknownAxis =
    "child::,parent::,descendant::,descendant-or-self::,ancestor::,ancestor-or-self::,attribute::,namespace::,"
    "following::,following-sibling::,preceding::,preceding-sibling:: or self:: could be used but %s found";
inline constexpr std::string_view UnknownCharacter = "unknown character ";
inline constexpr std::string_view TopSignPrefix = "Sign ";
inline constexpr std::string_view TopSignSuffix = " is not available here!";
inline constexpr std::string_view StepSignPrefix = "sign '";
inline constexpr std::string_view StepSignSuffix = "' is not available here!";
inline constexpr std::string_view ArgSignPrefix = "This sign (";
inline constexpr std::string_view ArgSignSuffix = ") is not available on this position";
// Our own: a run of "." and "/" that names no axis, and an expression nested past the limit.
inline constexpr std::string_view DotRun = ".,..,./,../,.//,..//";
inline constexpr std::string_view TooDeep = "expression nested too deeply";
// The evaluation errors.
inline constexpr std::string_view IndexError = "List index out of bounds (%d)";
inline constexpr std::string_view DivisionByZero = "Division by zero";
inline constexpr std::string_view NotAFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view NotAnInteger = "'%s' is not a valid integer value";
}  // namespace xpathmsg

// "%s expected but %s found" and the other one-argument messages.
std::string XPathFormat(std::string_view pattern, std::string_view argument);
std::string XPathFormat(std::string_view pattern, std::string_view first, std::string_view second);

// Syntax error; Position is the 1-based character position where it was found.
class EXPathException : public std::runtime_error {
 public:
  EXPathException(const std::string& message, int32_t position) : std::runtime_error(message), Position(position) {}
  int32_t Position;
};

// Error while an expression is evaluated: a missing item (the list's index error), a division
// or remainder by zero, a text that is no number, an expression too deep or too costly.
class EXPathEvalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nesting limit of the parser's procedures; a deeper expression is a logged syntax error, so
// the evaluator, whose recursion follows the tree, stays far from the stack's end.
inline constexpr int32_t XPathMaxDepth = 256;

class TXPathTree {
 public:
  TXPathTree(uint8_t kind, std::string text, TXPathTree* parent);
  TXPathTree(const TXPathTree&) = delete;
  TXPathTree& operator=(const TXPathTree&) = delete;
  ~TXPathTree();

  int32_t Count() const { return static_cast<int32_t>(Children.size()); }
  // Child by 0-based index; a missing one is the list's index error (EXPathEvalError).
  TXPathTree* Items(int32_t index) const;
  // Appends a node with this node as its parent.
  TXPathTree* AddChild(uint8_t kind, std::string text);
  // The next node in the parent's children, null after the last.
  TXPathTree* NextSibling() const;

  uint8_t Kind;
  std::vector<std::unique_ptr<TXPathTree>> Children;
  TXPathTree* Parent;
  std::string Text;
  int32_t Index = 0;  // in Parent's Children
  // Name tests (xkName, xkAttrName): the document vocabulary's code of Text, -1 when it names
  // nothing there. Looked up once here so the walk compares codes, not names.
  int32_t NameCode = -1;
};

class TXPathParser {
 public:
  // The expression tree; raises EXPathException (and builds nothing) on a syntax error.
  std::unique_ptr<TXPathTree> Parse(std::string_view expression);

  uint8_t NextToken();
  void SkipBlanks();

  const std::string& Token() const { return FToken; }
  uint8_t TokenKind() const { return FKind; }
  int32_t Position() const { return FPos; }

  // Prepares tokenizing without parsing (the tests read token streams).
  void Start(std::string_view expression);

 private:
  friend struct TXPathDepthGuard;
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void FailExpected(std::string_view expected, std::string_view found) const;
  uint8_t FunctionCode() const;
  TXPathTree* AddNode(TXPathTree* to, uint8_t kind, std::string text);
  void RequireCloseParen();
  void PathSequence(TXPathTree* root);
  void StepChain(TXPathTree* step);
  void AttributeTest(TXPathTree* attribute);
  void PredicateExpr(TXPathTree* into);
  void Operand(TXPathTree* op);
  void SimplePath(TXPathTree* node);
  void Arguments(TXPathTree* function);
  void Continuation(TXPathTree* value);
  void CallInto(TXPathTree* to);
  void GroupInto(TXPathTree* to);

  std::string FToken;
  uint8_t FKind = tkEnd;
  int32_t FPos = 1;
  std::string FExpr;
  int32_t FLen = 0;
  int32_t FDepth = 0;
};

// Index in the axis table's texts (compared ignoring ASCII case), -1 when absent.
int32_t XPathAxisTableIndex(std::string_view text);
// The function code of a name with its "(", exact and case-sensitive; 0 when unknown.
uint8_t XPathFunctionCode(std::string_view name);
