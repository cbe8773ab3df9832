#pragma once
// TQLXParser: reads the QLX token stream of documents, layouts and stylesheets, either into
// a DOM tree (Parse) or through start, end and text handlers (ReadElements with handlers).
//
// The stream: 16-bit little-endian words at any byte offset; 0x0000 opens an element
// (code word, attributes, 0x0001, content, 0x0002, end code word), an attribute is its code
// word, the value bytes and one terminator word, and a text run or value ends where the word
// at the current byte is 0, 1 or 2. Texts are Windows-1252 bytes; entities stay as written.
//
// Reading is tolerant as the books expect: it never passes the end of the data, an element
// whose end is missing ends with the data, a stray 0x0001 is skipped. The first structural
// defect is noted (Defect) and Parse logs it as a warning, but still gives the tree of what
// the stream holds.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/vocabulary.h"
#include "platform/stringlist.h"

class TQLXParser;

// Raised for a stream the reader will not follow (nesting beyond QLXMaxNesting).
class EQLXError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's record of one ReadElements run, handed to every handler. The reader reads
// the two flags; callers derive from it for fields of their own.
struct TQLXReadState {
  bool SkipAttributes = false;  // callback mode: deliver no attribute lists (SUBDOC still does)
  bool StopReading = false;     // set by a handler: stop; open elements are still closed
};

// Callback mode. The attribute list is null or sorted (ignoring case, duplicates dropped),
// one "NAME=value" line an attribute ("=value" for an unknown code); the handler owns it.
using TQLXStartElementEvent =
    std::function<void(uint16_t code, std::unique_ptr<TStringList> attributes, TQLXReadState& state)>;
// Receives the element's start code, whatever end code the stream holds; 65535 closes a
// top-level run of loose content.
using TQLXEndElementEvent = std::function<void(uint16_t code, TQLXReadState& state)>;
using TQLXTextEvent = std::function<void(const std::string& text, TQLXReadState& state)>;

// What Parse hands to the passes over the finished tree.
struct TQLXParseRequest {
  std::string Anchor;
  std::string Terms;       // as the caller gave them
  std::string ReadTerms;   // after near pairs were split: the terms marked while reading
  bool NearCheck = false;  // a near pair was split
  bool MarkAfterReading = false;
};

// Where the search-hit marking plugs into reading. The reader itself marks nothing; with no
// marking installed terms are ignored and no hit is counted. Calls come in reading order.
class TQLXHitMarking {
 public:
  virtual ~TQLXHitMarking() = default;
  // Start of every ReadElements run on data that is not empty, with the term text.
  virtual void BeginRun(TQLXParser& parser, const std::string& terms, int32_t& hits) {}
  // Tree mode, document vocabulary: an element node was just added (it is the current node).
  virtual void ElementAdded(TQLXParser& parser, tQLXDomNode& element) {}
  // Tree mode, document vocabulary: true to pass the next text node through MarkText.
  virtual bool MarksText(TQLXParser& parser) { return false; }
  // The text node was just added as the last child of its parent, with SeqNo 0. Pieces go
  // after it, each numbered by parser.NextSeqNo(); hits counts the marks.
  virtual void MarkText(TQLXParser& parser, tQLXDomNode& text, int32_t& hits) {}
  // An end marker's code word was read (the word itself, not the start code).
  virtual void EndCodeRead(TQLXParser& parser, uint16_t endCode) {}
  // Parse: true to read without terms and mark the finished tree in FinishParse instead.
  virtual bool MarksAfterReading() { return false; }
  // Parse, after a successful read: the passes over the finished tree.
  virtual void FinishParse(TQLXParser& parser, tQLXDomNode& root, const TQLXParseRequest& request, int32_t& hits) {}
};

// The synonym expander a parser holds for the passes over the finished tree.
class TQLXSynonyms {
 public:
  virtual ~TQLXSynonyms() = default;
  // The term and its variants, one a line (CR LF).
  virtual std::string ExpandTerm(const std::string& term) const = 0;
};

// Process-wide providers that later layers install at start-up; none by default.
// Hit marking: one object per parser, made at creation.
using TQLXHitMarkingFactory = std::function<std::unique_ptr<TQLXHitMarking>(TQLXParser& parser)>;
void SetQLXHitMarkingFactory(TQLXHitMarkingFactory factory);
// Synonyms: called with the synonym file (Windows-1252 path) when it exists.
using TQLXSynonymsFactory = std::function<std::unique_ptr<TQLXSynonyms>(const std::string& fileName)>;
void SetQLXSynonymsFactory(TQLXSynonymsFactory factory);
// Wrap names: fills the list with the names that separate words. Without a source the
// keys of section [Wrap] of KeyWordWrap.cfg in the program folder are taken.
using TQLXWrapNamesSource = std::function<void(TStringList& names)>;
void SetQLXWrapNamesSource(TQLXWrapNamesSource source);

// Loads a file that a document or layout names, relative to the parser's base folder
// (Windows-1252 texts). Empty bytes when there is no such file.
using TQLXFileLoader = std::function<HBArray(const std::string& basePath, const std::string& name)>;
// The default: the name resolved inside the base folder (never outside it), then read.
HBArray LoadQLXFileConfined(const std::string& basePath, const std::string& name);

// Whether the bytes are a QLX stream as a page is taken for one: at least 5 bytes, the first
// two 0 (a stream opens with the element-start word 0). The reader itself reads any bytes.
bool IsQLXData(const HBArray& data);

inline constexpr char WrapFileName[] = "KeyWordWrap.cfg";
inline constexpr uint16_t QLXLooseEndCode = 65535;

class TQLXParser {
 public:
  // Takes WILDCARDS from the settings object when it exists, the synonym expander when the
  // synonym file is in the program folder, and the installed hit marking.
  explicit TQLXParser(TQLXVocabulary vocabulary);
  // Frees a tree that was never detached.
  ~TQLXParser();
  TQLXParser(const TQLXParser&) = delete;
  TQLXParser& operator=(const TQLXParser&) = delete;

  // Fields, in the order of the reader's description.
  std::unique_ptr<TQLXSynonyms> Synonyms;  // null when no synonym file was found
  const TQLXVocabulary Vocabulary;
  TQLXStartElementEvent OnStartElement;
  TQLXEndElementEvent OnEndElement;
  TQLXTextEvent OnText;
  TStringList WrapNames;  // sorted
  std::shared_ptr<const HBArray> Data;
  bool DomMode = false;
  std::array<bool, 256> WildcardSet{};
  std::string Wildcards;
  bool FirstHitOnly = false;
  std::string BasePath;  // with a trailing delimiter

  // How LoadFile reads; LoadQLXFileConfined unless replaced (the book set installs its own).
  TQLXFileLoader FileLoader = LoadQLXFileConfined;
  // The hit marking of this parser; null for none.
  std::unique_ptr<TQLXHitMarking> HitMarking;

  // BasePath := folder with a delimiter appended; for documents also WrapNames anew.
  void SetBasePath(const std::string& folder);
  // Data := the file BasePath + name; true when it is not empty.
  bool LoadFile(const std::string& name);
  void SetData(HBArray bytes);
  void SetData(std::shared_ptr<const HBArray> bytes);

  // Reads from the start position (a position > 0 reads one item only). Tree mode (inside
  // Parse) returns the last running number given to a node; callback mode 0. Exceptions of
  // handlers and of the hit marking pass on.
  int32_t ReadElements(int32_t start, TQLXReadState& state, const std::string& terms, int32_t& hits);

  // The tree of the stream, or null (empty data, or a failure on the way such as nesting
  // too deep; a failure is logged and leaves no tree). A damaged stream gives the tree of
  // what it holds, its defect logged as a warning. The parser keeps the tree until DetachRoot; a
  // second call returns it again without reading, leaving hits and count as they are.
  tQLXDomNode* Parse(const std::string& anchor, const std::string& terms, int32_t& hits, int32_t& count);
  tQLXDomNode* Root() const { return root_.get(); }
  // Hands the tree to the caller; the next Parse reads again.
  std::unique_ptr<tQLXDomNode> DetachRoot();

  // Codes whose elements Parse counts as it makes them from the stream (nodes the hit
  // marking adds are its hits), so a caller asking whether a long tree holds any of them
  // need not walk it again.
  std::vector<uint16_t> CountedCodes;
  int32_t CountedElements() const { return countedElements_; }

  // The tag text of a subtree for the debug view; lines end with CR alone.
  std::string SaveToText(const tQLXDomNode* node, bool markHits, int32_t indent) const;

  // The first structural defect of the last ReadElements run ("" for none) and its byte
  // offset: a missing end marker, a stray 0x0001, an end code that differs from the start
  // code, content outside the outermost element, a word cut by the end of the data.
  const std::string& Defect() const { return defect_; }
  int64_t DefectOffset() const { return defectOffset_; }

  // The next running number of the current run (for nodes the hit marking adds).
  int32_t NextSeqNo() { return ++seqNo_; }

 private:
  struct TFrame {
    int32_t code;  // -1: loose content
    tQLXDomNode* node;
  };

  uint16_t Peek() const;
  uint16_t ReadWord();
  std::string_view ReadText();
  void NoteDefect(const char* what, size_t offset);
  int32_t ReadItem(TQLXReadState& state);
  void OpenElement(TQLXReadState& state, std::vector<TFrame>& stack);
  void CloseChild(const TFrame& child, const TFrame& parent, TQLXReadState& state);
  void AddText(std::string_view text, TQLXReadState& state);
  tQLXDomNode* CurrentParent();

  std::unique_ptr<tQLXDomNode> root_;
  tQLXDomNode* current_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  int32_t seqNo_ = 0;
  int32_t* hits_ = nullptr;
  int32_t topElements_ = 0;
  int32_t countedElements_ = 0;
  std::string defect_;
  int64_t defectOffset_ = -1;
};
