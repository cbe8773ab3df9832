/*
 * Turns a source tree into a result tree by searching the stylesheet for a matching template for
 * each visited source node and running its body. The walk and the bodies call each other:
 * ApplyToList tries templates through ApplyTemplates, a match goes to RunBody and RunNode, and an
 * apply-templates instruction enters ApplyToList again one level down. A DOCUMENT node gets its
 * book document parsed in just before its templates are tried. The state of a run lives in members
 * that TransformDom resets, so one object handles one transformation at a time. The book set and
 * the hit filling are taken at construction and must be installed before that.
 */
#include "document/xslt.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/globals.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/keyhits.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_stylesheet.h"
#include "document/xpath.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::SameText;
using plat::Trim;
using plat::UpperCase;

namespace {

// Read by the constructor alone, so a later change does not reach transformers that already exist.
IXSLTBookSet* gBookSet = nullptr;

// The static is set up at first use, so it does not matter whether the setter or a constructor
// comes first.
TXSLTKeyHits& KeyHitsProvider() {
  // Notes need the reader's lists; the library installs a filling that reads them.
  static TXSLTKeyHits keyHits = [](tQLXDomNode& target, tQLXDomNode& marked, const std::string& link,
                                   const std::string& query) { DoKeyHits(target, marked, link, query); };
  return keyHits;
}

// A null node gives false. The kind is tested too, so a text node never passes, whatever its code.
bool IsElement(const tQLXDomNode* node, uint16_t code) { return node && node->Kind == nkElement && node->Code == code; }

// Blanks and control characters only (or nothing).
bool IsBlank(const std::string& text) {
  // Without the cast, bytes above 127 would be negative where char is signed and count as blanks,
  // and a text of accented letters alone would be dropped.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Empty parts are kept, since PathMatch reads them as "//": "A//B" gives "A", "" and "B". An empty
// text gives one empty part.
std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(delimiter, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A folder as the cached parser's base is compared: '/' delimited, lower case, one
// trailing delimiter.
std::string FolderKey(std::string folder) {
  // Converted before the delimiter is tested, so a trailing backslash is not doubled: "Books\Law\"
  // and "books/law" both become "books/law/".
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.empty() || folder.back() != '/') folder += '/';
  return AnsiLowerCase(folder);
}

// Resets the flag on every way out, also when the guarded code throws.
struct TClearOnExit {
  bool& Flag;
  ~TClearOnExit() { Flag = false; }
};

}  // namespace

void SetXSLTBookSet(IXSLTBookSet* bookSet) { gBookSet = bookSet; }

void SetXSLTKeyHits(TXSLTKeyHits keyHits) { KeyHitsProvider() = std::move(keyHits); }

HBArray LoadStyleSheet(const std::string& name) { return LoadQLXFileConfined(StyleSheetDir, name); }

// Counts the nesting of the recursive steps, so a hostile stylesheet or source cannot
// exhaust the stack; what lies deeper is left out with one logged error.
class TQLXSLT::TDepth {
 public:
  // Counts even a level that is then refused; the destructor takes it back, so the count stays
  // balanced. ApplyTemplates, RunBody and ApplyToList share the one counter, because they recurse
  // through each other.
  explicit TDepth(TQLXSLT& owner) : owner_(owner) { ++owner_.FDepth; }
  ~TDepth() { --owner_.FDepth; }
  TDepth(const TDepth&) = delete;
  TDepth& operator=(const TDepth&) = delete;

  // The level has already been counted here, so exactly QLXMaxNesting levels are let through. The
  // logged flag is reset per transformation.
  bool TooDeep() {
    if (owner_.FDepth <= QLXMaxNesting) return false;
    if (!owner_.FDepthLogged) {
      owner_.FDepthLogged = true;
      LogError("XSLT: nesting deeper than " + std::to_string(QLXMaxNesting) + ", the rest is left out");
    }
    return true;
  }

 private:
  TQLXSLT& owner_;
};

// Without GlobalTools the option is not read and MarkInMainView stays false.
TQLXSLT::TQLXSLT() : BookSet(gBookSet), KeyHits(KeyHitsProvider()) {
  if (GlobalTools) MarkInMainView = GlobalTools->FOptions.Values(Opt::MARKINMAINVIEW) == "1";
}

// Defined here because the header only declares TQLXParser, and the unique_ptr to it needs the
// complete type to delete it.
TQLXSLT::~TQLXSLT() = default;

std::unique_ptr<tQLXDomNode> TQLXSLT::Transform(tQLXDomNode* sourceRoot, TQLXVocabulary sourceVocabulary,
                                                const HBArray& styleSheet) {
  std::unique_ptr<tQLXDomNode> styleSheetRoot;
  {
    // The tree is detached because it has to outlive the parser, which ends with this block.
    TQLXParser parser(vocStylesheet);
    parser.SetData(styleSheet);
    int32_t hits = 0;
    int32_t count = 0;
    if (parser.Parse("", "", hits, count)) styleSheetRoot = parser.DetachRoot();
  }
  if (!styleSheetRoot) return nullptr;
  return TransformDom(sourceRoot, sourceVocabulary, styleSheetRoot.get());
}

// Both trees stay the caller's and must live until the return. The source is changed on the way,
// since loaded documents are hung into it.
std::unique_ptr<tQLXDomNode> TQLXSLT::TransformDom(tQLXDomNode* sourceRoot, TQLXVocabulary sourceVocabulary,
                                                   const tQLXDomNode* styleSheetRoot) {
  if (!sourceRoot || !styleSheetRoot) return nullptr;
  FResultRoot.reset();
  FSourceVocabulary = sourceVocabulary;
  FOutputVocabulary = vocDocument;
  FSourceRoot = sourceRoot;
  FStyleSheetRoot = styleSheetRoot;
  FAlternate = false;
  // Keyed by the address of the template node; a new stylesheet may reuse addresses of an earlier
  // one, so old entries must not survive.
  FPatterns.clear();
  // The same code can stand for another name in another source vocabulary.
  FNames.clear();
  FDepth = 0;
  FDepthLogged = false;
  FLoadable.clear();
  FLoadedFiles.clear();
  FApplied = false;
  for (const tQLXDomNode* node : std::as_const(*sourceRoot).Flatten())
    if (IsElement(node, QLX_DOCUMENT)) FLoadable.insert(node);

  // An exception ends the walk, but what was built until then is still returned.
  try {
    // Only the root is offered here. Its descendants are reached through an apply-templates in a
    // template that matches it, so without such a match the result is null.
    ApplyTemplates(styleSheetRoot, sourceRoot, nullptr);
  } catch (const std::exception& e) { LogError(std::string("Exception in XSLT:") + e.what()); }

  FLoadable.clear();
  FLoadedFiles.clear();
  FPatterns.clear();
  FSourceRoot = nullptr;
  FStyleSheetRoot = nullptr;
  return std::move(FResultRoot);
}

// Tries the templates in document order. The first match among the direct children runs and ends
// this level with null; otherwise the output node comes back, which may by then be the result
// root.
tQLXDomNode* TQLXSLT::ApplyTemplates(const tQLXDomNode* container, tQLXDomNode* node, tQLXDomNode* output) {
  TDepth depth(*this);
  if (depth.TooDeep()) return output;
  for (size_t i = 0; i < container->Children.size(); ++i) {
    const tQLXDomNode* t = container->Children[i].get();
    if (IsElement(t, QLS_XSL_TEMPLATE) && Matches(t, node)) {
      TTemplateContext context;
      context.Current = node;
      RunBody(t, output, context);
      return nullptr;
    }
    // Read in passing, so it takes effect only once the search has come by. An output element
    // behind the matching template of its level is not reached, and a later one without "yes"
    // switches the alternate version off again.
    if (IsElement(t, QLS_XSL_OUTPUT)) FAlternate = GetAttr(t->Attrs, QLSA_ALTERNATE) == "yes";
    // Templates may stand anywhere below; a match down there does not end this level.
    if (!t->Children.empty()) ApplyTemplates(t, node, output);
    // A template below may have created the result root. Later ones need it as parent, because
    // CreateOutputNode adds nothing under a null parent once the root exists.
    if (!output && FResultRoot) output = FResultRoot.get();
  }
  return output;
}

// Takes the MATCH value apart at the first question about a template and answers later ones from
// FPatterns.
bool TQLXSLT::Matches(const tQLXDomNode* templ, const tQLXDomNode* node) {
  auto found = FPatterns.find(templ);
  if (found == FPatterns.end()) {
    TPattern pattern;
    // Upper case because NameOf gives upper-case names, so the match ignores case.
    std::string match = UpperCase(GetAttr(templ->Attrs, QLSA_MATCH));
    // Only the first alternative counts: "heading|document" is treated as "HEADING".
    match = match.substr(0, match.find('|'));
    if (match == "/") {
      pattern.Kind = TPattern::pkRoot;
    } else if (match == "*") {
      pattern.Kind = TPattern::pkAny;
    } else if (match == "TEXT()") {
      pattern.Kind = TPattern::pkText;
    } else if (match == "NODE()") {
      pattern.Kind = TPattern::pkNode;
    } else if (!match.empty() && match[0] == '.') {
      pattern.Kind = TPattern::pkSelf;
    } else {
      // "//DOCUMENT/FILE[1]" becomes "", "", "DOCUMENT" and "FILE". An empty MATCH gives a single
      // empty step, which PathMatch accepts for every node.
      pattern.Steps = Split(match, '/');
      for (std::string& step : pattern.Steps) step = step.substr(0, step.find('['));
    }
    found = FPatterns.emplace(templ, std::move(pattern)).first;
  }
  // The root is told by its address, so "/" matches the node handed to TransformDom whatever its
  // kind or code.
  switch (found->second.Kind) {
    case TPattern::pkRoot: return node == FSourceRoot;
    case TPattern::pkAny:
    case TPattern::pkSelf: return true;
    case TPattern::pkText: return node->Kind == nkText;
    case TPattern::pkNode: return node != FSourceRoot;
    case TPattern::pkPath: break;
  }
  return PathMatch(found->second, node);
}

const std::string& TQLXSLT::NameOf(const tQLXDomNode* node) const {
  // Patterns ask for the name of every node and its ancestors; the vocabulary lookup is a
  // scan of its table, so each code is looked up once per transformation.
  auto found = FNames.find(node->Code);
  // Adding names does not move the entries of an unordered_map, so a returned reference holds
  // until FNames is cleared.
  if (found == FNames.end())
    found = FNames.emplace(node->Code, UpperCase(ElementNameOf(FSourceVocabulary, node->Code))).first;
  return found->second;
}

// Takes the steps from last to first while climbing from the node to its parents. For "A//B" the
// node itself must be B; the empty step then turns on the search, and A may be the parent of B or
// stand further up.
bool TQLXSLT::PathMatch(const TPattern& pattern, const tQLXDomNode* node) const {
  const tQLXDomNode* cursor = node;
  bool search = false;
  for (auto step = pattern.Steps.rbegin(); step != pattern.Steps.rend(); ++step) {
    if (step->empty()) {
      search = true;
      continue;
    }
    const tQLXDomNode* matched = nullptr;
    if (!search) {
      if (NameOf(cursor) != *step) return false;
      matched = cursor;
    } else {
      // Upwards from the cursor; the topmost node is never tested.
      for (const tQLXDomNode* up = cursor; up && up->Parent; up = up->Parent)
        if (NameOf(up) == *step) {
          matched = up;
          break;
        }
      if (!matched) return false;
      search = false;
    }
    cursor = matched->Parent;
    if (!cursor) return true;
  }
  return true;
}

void TQLXSLT::RunBody(const tQLXDomNode* list, tQLXDomNode* output, TTemplateContext& context) {
  TDepth depth(*this);
  if (depth.TooDeep()) return;
  for (size_t i = 0; i < list->Children.size(); ++i) {
    RunNode(list->Children[i].get(), output, context);
    // The first instruction that writes something creates the root, and its siblings go on below
    // that root.
    if (!output && FResultRoot) output = FResultRoot.get();
  }
}

void TQLXSLT::RunNode(const tQLXDomNode* s, tQLXDomNode* output, TTemplateContext& context) {
  // Where the children of this instruction write to: ELEMENT and COPY move it to their new node,
  // VALUE-OF to its new text node.
  tQLXDomNode* current = output;
  if (s->Kind == nkText) {
    EmitText(s->Text, s, current, context);
    return;
  }
  switch (s->Code) {
    case QLS_XSL_ELEMENT:
      current = CreateOutputNode(output, nullptr, GetAttr(s->Attrs, QLSA_NAME));
      RunBody(s, current, context);
      break;
    case QLS_XSL_ATTRIBUTE: {
      // While Collecting is on, EmitText appends to the buffer instead of adding nodes, so texts
      // and VALUE-OF results in the body together make up the attribute value.
      context.Buffer.clear();
      context.Collecting = true;
      TClearOnExit clear{context.Collecting};
      RunBody(s, output, context);
      // With no output node yet there is nothing to carry the attribute, and the value is dropped.
      if (output)
        SetAttr(output->Attrs, static_cast<uint16_t>(AttrCodeOf(FOutputVocabulary, GetAttr(s->Attrs, QLSA_NAME))),
                context.Buffer);
      break;
    }
    case QLS_XSL_APPLY_TEMPLATES:
      if (context.Current) {
        // No SELECT is looked at here; the walk takes the children of the current node in order.
        ApplyToList(context.Current, output);
        FApplied = true;
      }
      RunBody(s, output, context);
      break;
    case QLS_XSL_COPY:
      current = CreateOutputNode(output, context.Current, "");
      RunBody(s, current, context);
      break;
    case QLS_XSL_COPY_OF:
      CopyOf(context.Current, output, GetAttr(s->Attrs, QLSA_SELECT));
      RunBody(s, output, context);
      break;
    case QLS_XSL_VALUE_OF:
      EmitText(XPathValue(context.Current, GetAttr(s->Attrs, QLSA_SELECT)), s, current, context);
      RunBody(s, current, context);
      break;
    case QLS_XSL_IF:
      // True means a non-empty value: an attribute holding "0" passes, one that is present but
      // empty does not.
      if (!XPathValue(context.Current, GetAttr(s->Attrs, QLSA_TEST)).empty()) RunBody(s, output, context);
      break;
    // Other elements write nothing themselves, but their children run. Output elements therefore
    // come only from ELEMENT, COPY and COPY-OF.
    default: RunBody(s, output, context); break;
  }
}

// Visits each child in turn: loads its document if it is one, tries the templates, descends if no
// template has done so, and puts the loaded files aside.
tQLXDomNode* TQLXSLT::ApplyToList(tQLXDomNode* parent, tQLXDomNode* output) {
  TDepth depth(*this);
  if (depth.TooDeep()) return output;
  // By index: loading a document adds children below the nodes of this list.
  for (size_t i = 0; i < parent->Children.size(); ++i) {
    tQLXDomNode* node = parent->Children[i].get();
    const bool isDocument = IsElement(node, QLX_DOCUMENT);
    if (isDocument) {
      if (auto kept = FLoadedFiles.find(node); kept != FLoadedFiles.end()) {
        for (auto& file : kept->second) {
          file->Parent = node;
          node->Children.push_back(std::move(file));
        }
        FLoadedFiles.erase(kept);
      } else if (FLoadable.erase(node)) {
        // The condition has already taken the node out of FLoadable, so a document that fails to
        // load is not tried again in this run.
        LoadSubDocument(node);
      }
    }
    // A template that applied templates has processed the children already; descending
    // again would process every node once more per level above it.
    const bool outerApplied = std::exchange(FApplied, false);
    tQLXDomNode* result = ApplyTemplates(FStyleSheetRoot, node, output);
    // Reads the answer for this node and puts the outer one back, because this loop may itself run
    // inside a template body whose node still needs its own answer.
    const bool applied = std::exchange(FApplied, outerApplied);
    if (!applied && !node->Children.empty()) ApplyToList(node, result);
    if (isDocument) {
      // Kept, not freed, until the transformation ends: a later visit puts them back.
      auto& children = node->Children;
      std::vector<std::unique_ptr<tQLXDomNode>>* kept = nullptr;
      for (auto& child : children)
        if (IsElement(child.get(), QLX_FILE)) {
          if (!kept) kept = &FLoadedFiles[node];
          kept->push_back(std::move(child));
        }
      // Moving a child out leaves a null entry, which the walks over Children would dereference.
      std::erase_if(children, [](const std::unique_ptr<tQLXDomNode>& child) { return !child; });
    }
    if (!output) output = FResultRoot.get();
  }
  return output;
}

// Adds one node: a shallow copy when a source is given, an element when a name is given, otherwise
// a text. The tree owns it; the returned pointer is for writing below it.
tQLXDomNode* TQLXSLT::CreateOutputNode(tQLXDomNode* parent, const tQLXDomNode* source, const std::string& name,
                                       const std::string& text) {
  // The first call makes a bare root and hangs the wanted node below it, so a result can have
  // several top nodes.
  if (!FResultRoot) {
    FResultRoot = std::make_unique<tQLXDomNode>();
    parent = FResultRoot.get();
  }
  // Nothing is added without a parent, but the caller gets the root to write on.
  if (!parent) return FResultRoot.get();
  auto node = std::make_unique<tQLXDomNode>();
  if (source) {
    node->AssignShallow(source);  // the parent is set when the node is added below
    // Codes have a meaning only within their vocabulary. Attributes are taken over here only when
    // both are the same; otherwise the element code is translated through its name.
    if (FSourceVocabulary == FOutputVocabulary) {
      node->Attrs = source->Attrs;
    } else if (source->Kind == nkElement && source->Code != 0) {
      node->Code =
          static_cast<uint16_t>(ElementCodeOf(FOutputVocabulary, ElementNameOf(FSourceVocabulary, source->Code)));
    } else {
      node->Code = 0;
    }
  } else if (!name.empty()) {
    node->Kind = nkElement;
    // An unknown name gives -1, kept as the code 65535 that nothing renders.
    node->Code = static_cast<uint16_t>(ElementCodeOf(FOutputVocabulary, name));
  } else {
    node->Kind = nkText;
    node->Text = text;
  }
  return parent->AddChild(std::move(node));
}

// On return current is the new text node, or unchanged when the text was collected or dropped. A
// blank value from VALUE-OF is dropped too when the instruction node has no text of its own.
void TQLXSLT::EmitText(const std::string& text, const tQLXDomNode* styleNode, tQLXDomNode*& current,
                       TTemplateContext& context) {
  if (context.Collecting) {
    context.Buffer += text;
    return;
  }
  if (!current) return;
  // Layout blanks between the tags of a stylesheet are not content.
  if (IsBlank(text) && IsBlank(styleNode->Text)) return;
  current = CreateOutputNode(current, nullptr, "", text);
}

// Handles a "|" list of "@name", "@*" and "*", as in "@TITLE|*"; other parts are ignored. "*"
// brings the attributes and a deep copy of the children.
void TQLXSLT::CopyOf(const tQLXDomNode* source, tQLXDomNode* output, const std::string& select) {
  if (!source || !output) return;
  for (const std::string& raw : Split(select, '|')) {
    const std::string part = Trim(raw);
    if (!part.empty() && part[0] == '@') {
      const std::string name = part.substr(1);
      for (const TQLAttr& attr : source->Attrs) {
        const std::string attrName = AttrNameOf(FSourceVocabulary, attr.Code);
        // An attribute whose code has no name in the source vocabulary is skipped even for "@*",
        // as there is no name to translate it by.
        if (attrName.empty() || (name != "*" && !SameText(attrName, name))) continue;
        const int32_t code = AttrCodeOf(FOutputVocabulary, attrName);
        if (code >= 0) SetAttr(output->Attrs, static_cast<uint16_t>(code), attr.Value);
      }
    } else if (part == "*") {
      for (const TQLAttr& attr : source->Attrs) SetAttr(output->Attrs, attr.Code, attr.Value);
      for (const auto& child : source->Children) {
        tQLXDomNode* copy = output->AddChild(std::make_unique<tQLXDomNode>());
        copy->CopyFrom(child.get());
        // Set after CopyFrom, so the copy belongs to the output node whatever CopyFrom left there.
        copy->Parent = output;
      }
    }
  }
}

std::string TQLXSLT::XPathValue(tQLXDomNode* node, const std::string& expression) {
  if (!node) return {};
  std::string value;
  try {
    TXPathQLX xpath;
    TXPathElements elements;
    TXPathAttributes attributes;
    if (xpath.Select(node, elements, expression, attributes) != 2) return {};
    const size_t equals = expression.find('=');
    // For "@TYPE=law" the "=" is at 5 and wanted is "law". The comparison is exact in case, and
    // quotes would count as part of the value.
    const bool filter = !expression.empty() && expression[0] == '@' && equals != std::string::npos;
    const std::string wanted = filter ? expression.substr(equals + 1) : std::string();
    // Joined without a separator: the values "a" and "b" give "ab".
    for (const TQLAttr* attr : attributes)
      if (!filter || attr->Value == wanted) value += attr->Value;
  } catch (const std::exception& e) {
    LogError(std::string("XPath Exception:") + e.what());
    return {};
  }
  return value;
}

// Reads, parses and marks the document of one node and hangs its top nodes below it. A document
// that cannot be read leaves the node as it was, and the transformation goes on.
void TQLXSLT::LoadSubDocument(tQLXDomNode* document) {
  std::string name = GetAttr(document->Attrs, QLXA_FILENAME);
  std::string query;
  std::string book;
  bool usedAlternate = false;
  std::unique_ptr<tQLXDomNode> tree;
  try {
    // "book/file#anchor?a^b" leaves "book/file#anchor" as name and "a^b" as query.
    if (const size_t mark = name.find('?'); mark != std::string::npos) {
      query = name.substr(mark + 1);
      name.resize(mark);
    }
    std::string folder, file, suffix;
    SplitDocumentUrl(name, folder, file, suffix);
    book = folder;
    if (!book.empty() && book.back() == '/') book.pop_back();
    // The document is read by this number; the name only supplies the book, the link for the hits
    // and the log text.
    const int32_t id = document->SeqNo;
    HBArray bytes;
    if (BookSet) {
      // The alternate version is tried first. When it is empty the regular one is read, and
      // usedAlternate stays false.
      if (FAlternate) {
        BookSet->ReadALTItem(book, id, bytes);
        usedAlternate = !bytes.empty();
      }
      if (bytes.empty()) BookSet->ReadDocument(book, id, false, bytes);
    }
    // The alternate version is marked only when the reader wants marks in the main view.
    if (usedAlternate && !MarkInMainView) query.clear();
    tree = ParseSubDocument(bytes, false, book, query);
  } catch (const std::exception& e) {
    LogError("Exception in XSLT loading file:" + name + " :" + e.what());
    tree.reset();
  }
  if (!tree) {
    LogWarning("Cannot load Document in XSLT:" + name);
    return;
  }

  if (KeyHits && HasHits(*tree)) {
    // A try of its own, so a failure while filling the hits still keeps the document already
    // loaded.
    try {
      if (usedAlternate) {
        // The hit is looked up in the regular version, which the alternate one summarises.
        HBArray regular;
        if (BookSet) BookSet->ReadDocument(book, document->SeqNo, false, regular);
        std::unique_ptr<tQLXDomNode> marked = ParseSubDocument(regular, true, book, query);
        // Stands in when the regular version cannot be read, since KeyHits takes a reference and
        // not a pointer.
        tQLXDomNode empty;
        KeyHits(*tree, marked ? *marked : empty, name, query);
      } else {
        KeyHits(*tree, *tree, name, query);
      }
    } catch (const std::exception& e) { LogError("Exception in XSLT loading file:" + name + " :" + e.what()); }
  }

  // The children move over one by one, and the emptied root is freed at the end.
  for (auto& child : tree->Children) {
    child->Parent = document;
    document->Children.push_back(std::move(child));
  }
}

std::unique_ptr<tQLXDomNode> TQLXSLT::ParseSubDocument(const HBArray& bytes, bool firstHitOnly, const std::string& book,
                                                       const std::string& query) {
  if (bytes.empty()) return nullptr;
  const std::string base = ProgramDir + book;
  // The parser is kept while the documents come from the same folder; a difference in case or
  // slashes alone does not replace it.
  if (!FParser || FolderKey(FParser->BasePath) != FolderKey(base)) {
    FParser.reset();
    FParser = std::make_unique<TQLXParser>(vocDocument);
    FParser->SetBasePath(base);
  }
  // Drops a tree that an earlier parse may have left behind, for instance after an exception.
  FParser->DetachRoot();
  FParser->SetData(bytes);
  FParser->FirstHitOnly = firstHitOnly;
  // The parser outlives this call, so the flag must not stay set for the next document.
  TClearOnExit clear{FParser->FirstHitOnly};
  std::string terms;
  // Puts each term on a line of its own: "a^b" becomes "a", CR LF, "b".
  for (char c : query) terms += c == '^' ? std::string("\r\n") : std::string(1, c);
  int32_t hits = 0;
  int32_t count = 0;
  FParser->Parse("", terms, hits, count);
  return FParser->DetachRoot();
}
