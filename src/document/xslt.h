#pragma once
// TQLXSLT: the stylesheet subset that turns a hierarchy tree (HEADING and DOCUMENT nodes
// built from a hit list or a contents selection) into a result tree: the overview page of
// search results, the endless print and the printed results. It is not XSLT 1.0:
// templates are found by a depth-first search of the whole stylesheet, apply-templates
// visits every descendant, values come from attribute selections only, and DOCUMENT
// elements pull whole book documents (with their search hits marked) into the source.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary.h"

class TQLXParser;

// What a transformation reads of the book set. The book set lives in a later layer; its
// owner installs an implementation with SetXSLTBookSet. Empty data means "not there".
class IXSLTBookSet {
 public:
  virtual ~IXSLTBookSet() = default;
  virtual void ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) = 0;
  virtual void ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) = 0;
};

// Fills the HIT elements of a loaded document (target) from the hit found in marked (the
// same tree, or a second reading of the document with its first hit marked); link is the
// document's name ("book/file#anchor"), query the search text. DoKeyHits by default;
// with none installed HIT elements stay empty.
using TXSLTKeyHits =
    std::function<void(tQLXDomNode& target, tQLXDomNode& marked, const std::string& link, const std::string& query)>;

// Process-wide providers, taken by each TQLXSLT at construction. Not owned; null for none.
void SetXSLTBookSet(IXSLTBookSet* bookSet);
void SetXSLTKeyHits(TXSLTKeyHits keyHits);

// The bytes of a stylesheet file from the stylesheet folder (StyleSheetDir), the name found
// ignoring case. Empty for a missing file and for a name that leads out of the folder
// (logged).
HBArray LoadStyleSheet(const std::string& name);

class TQLXSLT {
 public:
  // Reads MARKINMAINVIEW from the settings object when it exists.
  TQLXSLT();
  ~TQLXSLT();
  TQLXSLT(const TQLXSLT&) = delete;
  TQLXSLT& operator=(const TQLXSLT&) = delete;

  // Reads the stylesheet bytes (stylesheet vocabulary) and transforms; null when the
  // stylesheet cannot be read or produces nothing. The source's DOCUMENT nodes keep what
  // was loaded into them, except the loaded FILE roots.
  std::unique_ptr<tQLXDomNode> Transform(tQLXDomNode* sourceRoot, TQLXVocabulary sourceVocabulary,
                                         const HBArray& styleSheet);
  std::unique_ptr<tQLXDomNode> TransformDom(tQLXDomNode* sourceRoot, TQLXVocabulary sourceVocabulary,
                                            const tQLXDomNode* styleSheetRoot);

  // The value of an expression for VALUE-OF and IF: the selected attributes' values
  // joined, only when the expression selects attributes alone; "@name=value" keeps the
  // values equal to value. Errors are logged ("XPath Exception:") and give "".
  static std::string XPathValue(tQLXDomNode* node, const std::string& expression);

  bool MarkInMainView = false;
  IXSLTBookSet* BookSet = nullptr;  // not owned
  TXSLTKeyHits KeyHits;

 private:
  struct TTemplateContext {
    tQLXDomNode* Current = nullptr;
    std::string Buffer;
    bool Collecting = false;
  };
  // A MATCH value taken apart once per template.
  struct TPattern {
    enum TKind : uint8_t { pkRoot, pkAny, pkText, pkNode, pkPath, pkSelf } Kind = pkPath;
    std::vector<std::string> Steps;  // predicates cut off
  };
  class TDepth;

  tQLXDomNode* ApplyTemplates(const tQLXDomNode* container, tQLXDomNode* node, tQLXDomNode* output);
  bool Matches(const tQLXDomNode* templ, const tQLXDomNode* node);
  bool PathMatch(const TPattern& pattern, const tQLXDomNode* node) const;
  void RunBody(const tQLXDomNode* list, tQLXDomNode* output, TTemplateContext& context);
  void RunNode(const tQLXDomNode* s, tQLXDomNode* output, TTemplateContext& context);
  tQLXDomNode* ApplyToList(tQLXDomNode* list, tQLXDomNode* output);
  tQLXDomNode* CreateOutputNode(tQLXDomNode* parent, const tQLXDomNode* source, const std::string& name,
                                const std::string& text = {});
  void EmitText(const std::string& text, const tQLXDomNode* styleNode, tQLXDomNode*& current,
                TTemplateContext& context);
  void CopyOf(const tQLXDomNode* source, tQLXDomNode* output, const std::string& select);
  void LoadSubDocument(tQLXDomNode* document);
  std::unique_ptr<tQLXDomNode> ParseSubDocument(const HBArray& bytes, bool firstHitOnly, const std::string& book,
                                                const std::string& query);
  const std::string& NameOf(const tQLXDomNode* node) const;

  std::unique_ptr<TQLXParser> FParser;  // documents, for one book folder at a time

  // Transformation context.
  std::unique_ptr<tQLXDomNode> FResultRoot;
  TQLXVocabulary FSourceVocabulary = vocDocument;
  TQLXVocabulary FOutputVocabulary = vocDocument;
  tQLXDomNode* FSourceRoot = nullptr;
  const tQLXDomNode* FStyleSheetRoot = nullptr;
  bool FAlternate = false;
  // DOCUMENT nodes of the source as handed over; only these are loaded, so documents never
  // pull in further documents.
  std::set<const tQLXDomNode*> FLoadable;
  // The loaded FILE roots a DOCUMENT node gave up after its visit, put back at its next
  // visit: a book document is read and marked once per transformation.
  std::unordered_map<const tQLXDomNode*, std::vector<std::unique_ptr<tQLXDomNode>>> FLoadedFiles;
  // Set when an APPLY-TEMPLATES ran for the node whose templates are being applied.
  bool FApplied = false;
  std::unordered_map<const tQLXDomNode*, TPattern> FPatterns;
  mutable std::unordered_map<uint16_t, std::string> FNames;  // NameOf by element code
  int32_t FDepth = 0;
  bool FDepthLogged = false;
};
