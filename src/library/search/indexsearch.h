#pragma once
// The search indexes of a book and the key lookup on them. An index <name> is a pair of
// files beside the book: QLB_<base>_<name>.idx, text lines of an eight-digit hex offset,
// an eight-digit hex count and the key (optionally "key TAB extra" or "TAB key TAB extra"),
// sorted by key; and QLB_<base>_<name>.dat, the posting lists as little-endian 32-bit
// values (a negative value is the weight of the id after it). An offset FFFFFFFF means the
// count field is the line's only document id. Lookups bisect the .idx over byte offsets;
// a mapped .idx has its keys' compared forms made when it opens (TKeyForms), another is
// read with positioned reads.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/bookfiles/bytesource.h"
#include "platform/stringlist.h"

class TBookSet;
class TTools;
class IRemoteBook;

// How an evaluation ended. A cancelled one returns what it had combined so far; a refused
// one (a search started from a message handled while another search of the book runs)
// returns nothing; an incomplete one left out a group nested deeper than the evaluator
// follows, which found nothing.
enum class TQueryStatus { Complete, Cancelled, Refused, Incomplete };

// The site id of a hit-list entry: the text before any "#", after the last "/", before the
// last "?". Hit lists are ordered by it (see CompareHitKeys) and searched by it.
std::string_view HitKey(std::string_view entry);
// A full-text word index by its lower-case name alone: "qlidx", "qlhidx" and the names that
// hold "_qlidx" or "_qlhidx".
bool IsWordIndexName(const std::string& lower);
// The order of hit keys: decimal ids by their text, other keys by the collation or without
// regard to case.
int CompareHitKeys(std::string_view a, std::string_view b, bool useCollation);
// Bisection of a hit list ordered by hit key: true when an entry has the key, index then
// the first such entry; otherwise index is where the key would go.
bool FindHitId(const TStringList& list, std::string_view siteId, int& index, bool useCollation = false);
// Puts a list into hit-key order, keeping the order of entries with equal keys.
void SortByHitKey(TStringList& list, bool useCollation = false);
// Combines the accumulated hits with a term's (AND, OR, AND NOT; OR NOT is the union). Both
// inputs must be in hit-key order (SortByHitKey) and are freed; the result is in that order
// too.
std::unique_ptr<TStringList> CompareLinkList(std::unique_ptr<TStringList>& accumulated,
                                             std::unique_ptr<TStringList>& added, bool negate, bool conjunction,
                                             bool useCollation = false);

// A hit of a term or of a combination while a query is evaluated: a bare site id and the
// weight the text list would carry as the entry's object.
struct TIdHit {
  int32_t siteId = 0;
  int32_t weight = 0;
  friend bool operator==(const TIdHit&, const TIdHit&) = default;
};

// A hit list during an evaluation. Hits that are bare site ids stay ids, in the order of
// their numbers (equal ids in the order the text list gives them: numeric and hit-key order
// only differ between ids of different lengths); the text list is made once, at the end.
// Entries that are more than an id (anchors, book keys, index keys, numbered ranges) are
// text from the start.
struct THitSet {
  enum class TForm { None, Ids, Text };
  TForm form = TForm::None;
  std::vector<TIdHit> ids;
  std::unique_ptr<TStringList> text;

  static THitSet Ids(std::vector<TIdHit> ids);
  static THitSet Text(std::unique_ptr<TStringList> text);
  bool Null() const { return form == TForm::None; }
  int Count() const;
  // The text list in hit-key order (null for none); the set is left empty.
  std::unique_ptr<TStringList> TakeText();
};

// The ids in hit-key order, each once as text ("12"), the entry's object its weight.
std::unique_ptr<TStringList> IdHitsToText(const std::vector<TIdHit>& ids);
// The decimal places of an id.
size_t DecimalLength(uint32_t value);
// The positions of the hits of ids (in id order) in hit-key order: the decimal order of
// their texts, equal ids keeping their order.
std::vector<uint32_t> HitKeyOrder(const std::vector<TIdHit>& ids);
// BusyCancelled on every period-th step of a loop, the first included: a poll costs far
// more than a step.
bool PolledCancelled(size_t step, size_t period);
// The first position at or after from whose id is not below id (the ids before from are
// below it): gallops from there, so a short list walked against a long one costs a few
// steps per hit, not the long list.
size_t SeekIdHit(const std::vector<TIdHit>& list, size_t from, int32_t id);
// The debug line of a combination of two hit lists ("Time to CompareLinkList(" ...): the
// lengths of both, UND or ODER, the milliseconds since started and those spent on anchors.
// Written on every path that combines, the lists of ids included.
void LogCompareLinkListTime(size_t firstCount, size_t secondCount, bool conjunction,
                            std::chrono::steady_clock::time_point started,
                            std::chrono::steady_clock::duration anchorTime = {});
// CompareLinkList on id lists: the same hits, weights and order of equal ids.
std::vector<TIdHit> CombineIdHits(std::vector<TIdHit>& accumulated, std::vector<TIdHit>& added, bool negate,
                                  bool conjunction);
// The conjunction (or, negated, the difference) of CombineIdHits with the walked list
// chosen: each walked hit by whether the lookup list holds its id, an AND's weight the
// higher of its own and that of the first hit of the id looked up.
std::vector<TIdHit> WalkIdHits(const std::vector<TIdHit>& walked, const std::vector<TIdHit>& lookup, bool negate);

// The fields of an .idx line.
struct TIndexLine {
  int32_t offset = -1;  // into the .dat file; -1: count is the single id
  int32_t count = 0;
  std::string key;
  std::string extra;            // after the TAB that ends the key
  bool keyBetweenTabs = false;  // written as TAB key TAB extra
};
TIndexLine ParseIndexLine(std::string_view line);
// Whether a line (or an index-key reference's text) can carry a posting: sixteen
// hexadecimal digits in front, and no negative id in a single-id line. Others give none.
bool CarriesPostings(std::string_view line);
// The same, with the offset and count its digits give (as Hex8ToInt reads them).
bool CarriesPostings(std::string_view line, int32_t& offset, int32_t& count);

// Whether the "^"-separated hit words hold the word, compared without regard to case; a
// fuzzy hit word holds the word it was made of.
bool HoldsHitWord(std::string_view hitWords, std::string_view word);
std::string FormatIndexLine(const TIndexLine& line);

// How an index's keys are ordered. The writer sorts with CompareIndexKeys, which is the
// lookup's own comparison of a key with a plain term, so every key stays reachable.
enum class TIndexKeyOrder { Ansi, Numeric, Collation };
int CompareIndexKeys(std::string_view a, std::string_view b, TIndexKeyOrder order);
// The same in two steps, for sorting many keys: each key's form once, then the forms. The
// collation order is that of the loaded ranking, or of the built-in one (RankCompare).
std::string IndexKeyForm(std::string_view key, TIndexKeyOrder order);
// The form with the entities expanded by the given rules instead of the settings object's.
std::string IndexKeyForm(std::string_view key, TIndexKeyOrder order, const TStringList& entities);
int CompareIndexKeyForms(std::string_view a, std::string_view b, TIndexKeyOrder order);

// Every entity reduced to the letter after its "&" (&auml;&ouml; gives ao), after the text
// was decoded and encoded again; an "&" without a ";" after it cuts the text there.
std::string FoldEntities(std::string_view text);

// The keys of an index's lines in the forms a lookup compares with a plain term (expanded
// and folded, as KeyForm makes them), made once an index is looked up again and again: a
// lookup then finds the line at a position and compares its key without reading the key's
// entities again.
// Made under the entity rules it keeps a copy of, and only for a mapped .idx whose lines
// end in "\n" alone.
struct TKeyForms {
  static constexpr int64_t kBucket = 64;  // bytes of the file per entry of buckets
  enum : uint8_t { kCleaned = 1, kEntities = 2, kFormed = 4 };
  struct TLine {
    uint32_t start = 0;
    uint32_t form = 0;  // into forms: the expanded form, then the folded one
    uint8_t plain = 0;  // lengths of the two forms
    uint8_t folded = 0;
    uint8_t flags = 0;
  };
  std::vector<TLine> lines;
  std::vector<uint32_t> buckets;  // the first line starting at or after each bucket's first byte
  std::string forms;
  bool rulesPresent = false;
  bool rulesCaseSensitive = false;
  bool rulesSorted = false;
  std::vector<std::string> rules;  // the entity rules' lines the forms were made under
  // The rules list last found to hold them, and its stamp then: while both stand, the lines
  // are not compared again.
  mutable const TStringList* rulesList = nullptr;
  mutable uint64_t rulesStamp = 0;
  // The lines the first probes of a lookup's bisection land on, which every lookup repeats:
  // by the probe's place in the tree of halvings (1 the first; after n, 2n when the term
  // sorts before n's line, 2n+1 when after), its position and its line (-1: none).
  struct TProbe {
    int64_t pos = -1;
    int64_t line = -1;
  };
  std::vector<TProbe> probes;

  // The line starting at pos; -1 when no line starts there.
  int64_t LineAt(int64_t pos) const;
  // MoveToLine's lines in the file of size bytes the forms were made from: backward the line
  // holding the position (a line end belongs to the line after it, the first byte to the
  // first line); forward the line after it, or the last when there is none. -1 for the
  // empty line after a last line end.
  int64_t LineBackward(const char* bytes, int64_t size, int64_t pos) const;
  int64_t LineForward(const char* bytes, int64_t size, int64_t pos) const;
  // Fills probes for the first levels of the bisection over a file of size bytes.
  void MakeProbes(const char* bytes, int64_t size, int levels);
  // Whether the forms were made under these rules (null: none).
  bool MadeUnder(const TStringList* entities) const;
};

// The open files of one index; owns both.
class tIndexFileCache {
 public:
  std::unique_ptr<TByteSource> IdxStream;
  int64_t IdxSize = 0;  // 0 for files under two bytes, which count as empty
  std::unique_ptr<TByteSource> DatStream;
  // Lines met by the first, far-apart probes of the bisection, which every lookup repeats:
  // by probe position and direction, the line's start and text.
  std::unordered_map<int64_t, std::pair<int64_t, std::string>> Probes;
  // Whether the ids of a posting list (by offset) rise strictly, once it was asked.
  std::unordered_map<int32_t, bool> RisingLists;
  // Made at the index's kLookupsWithoutForms-th lookup, again when the entity rules
  // changed; null before.
  std::unique_ptr<TKeyForms> KeyForms;
  // The lookups made without the forms. Making them is a pass over every line, many times
  // what a lookup reads: opening the book and its first searches go without.
  static constexpr int kLookupsWithoutForms = 4;
  int LookupsWithoutForms = 0;
  bool KeyFormsUnfit = false;  // the .idx is not mapped or has lines the forms cannot stand for
};

class TQLIndexSearch {
 public:
  // The book path is <folder>\<base> ("/" become "\"). Opens the indexes that the
  // section [index] of <folder>\mainbook.cfg lists.
  TQLIndexSearch(const std::string& bookName, const std::string& bookPath, const std::string& server, int32_t port);
  ~TQLIndexSearch();
  TQLIndexSearch(const TQLIndexSearch&) = delete;
  TQLIndexSearch& operator=(const TQLIndexSearch&) = delete;

  // Opens every listed index whose .idx exists. An index without its .dat is left out and
  // logged; the others stay searchable.
  void LoadIndexFileCache();
  void ResetOperatorWords();

  // Makes the index the one searched (FIndexName, FIdxStream, FDatStream, FIdxSize),
  // opening and caching it on first use. False when its files are missing.
  bool SelectIndex(const std::string& indexName);
  // Clears the fields of the searched index; the cache keeps the files.
  void ReleaseIndex();
  bool HasIndex(const std::string& indexName) const;

  // The line at FPos; moves FPos to the start of the line returned.
  std::string ReadLineAt(bool forward);
  // 0 when the line's key matches the term, <0 when it sorts before, >0 after.
  int32_t CompareKey(std::string_view line, const std::string& term, bool fold);
  // Every line of the searched index whose key matches; sorted, a line may occur twice.
  std::vector<std::string> FindKey(std::string term);
  // The lines of a value list ("[a,b]") or of a numbered range ("#m", "#n...#m").
  std::vector<std::string> ScanIndex(std::string term, bool& numbered);
  void AddHitWord(const std::string& word);

  // One term in one index: a sorted list (duplicates accepted) of decimal site ids, each
  // tagged with its weight; keys in key mode; <book key>/<site id><anchor><query> for an
  // index-key reference. Only ids the restriction list holds are taken. Null for an empty
  // term.
  std::unique_ptr<TStringList> SearchIndex(const std::string& indexName, const std::string& term,
                                           const TStringList* restriction);
  // SearchIndex in either form: bare site ids stay ids, in id order with their weights, as
  // the evaluation takes them. An id restriction stands for a text one.
  THitSet SearchTerm(const std::string& indexName, const std::string& term, const TStringList* restriction,
                     const std::vector<TIdHit>* idRestriction);
  // The entries of an index-key reference; null when its book is unknown.
  std::unique_ptr<TStringList> ExpandPostings(const std::string& indexFile, const std::string& reference,
                                              const std::string& indexName);
  // A term with a wildcard inside becomes "index:key ODER " for each index word matching it.
  void ExpandInnerWildcard(const std::string& indexName, const std::string& term, std::string& queryText);

  // A query over this book's indexes, strictly left to right: a hit list ordered by hit key
  // (see HitKey), each entry's object its weight (TakeText gives it as a list owned by the
  // caller). Null when the search was cancelled before it began, was refused, or its first
  // term was a field term without text. An initial list is copied in and combined with the
  // first term. With parseOnly no index is read; with mergeById entries of one site id
  // become one. The hits come before they become text, so that a caller that adds its own
  // text to each entry makes every string once; ids stand for entries that are bare site ids.
  THitSet EvaluateQuery(const std::string& query, const TStringList* initial, bool parseOnly, bool mergeById,
                        TQueryStatus* status = nullptr);
  // Drop the entries whose documents fail the check of OnVerifyDocument.
  void VerifyNear(TStringList* list, const std::string& previous, const std::string& term);
  void VerifyExact(TStringList* list, const std::string& chain);

  bool FUseCollation = false;
  std::string FBookName;
  std::string FServer;
  int32_t FPort = 0;
  std::string FHitWords;
  std::string FIndexName;
  std::string FBookPath;
  // Checks a candidate document by reading it; set by the search driver. NEAR: first is the
  // previous term, second the current one; EXAKT: first is the chain of terms joined by
  // 0xFF, second empty. found starts false.
  std::function<void(TQLIndexSearch* sender, const std::string& item, const std::string& first,
                     const std::string& second, bool& found, bool exact)>
      OnVerifyDocument;
  std::string FAndWord, FOrWord, FNotWord, FNearWord;
  std::string FAllWord, FExactWord;
  bool FWildcardSet[256] = {};
  std::string FWildcards;
  bool FWordIndex = false;
  bool FNumericIndex = false;
  bool FReversed = false;
  bool FKeyMode = false;
  bool FInExactGroup = false;
  bool FSequentialRead = false;
  const TByteSource* FIdxStream = nullptr;
  const TByteSource* FDatStream = nullptr;
  int64_t FPos = 0;
  int64_t FIdxSize = 0;
  bool FCollectHitWords = true;
  std::map<std::string, std::unique_ptr<tIndexFileCache>> FIndexFiles;  // lower-case name
  // The book set asked for index types, the NST flag and posting lists; the settings
  // object's when not set.
  TBookSet* FBookSet = nullptr;
  // The book's server; queries go there whole when set. Not owned.
  IRemoteBook* FRemote = nullptr;

 private:
  // ScanIndex without its time line.
  std::vector<std::string> ScanIndexLines(std::string term, bool& numbered);
  // A cancelled check keeps the entries not yet checked.
  void KeepVerified(TStringList* list, const std::string& first, const std::string& second, bool exact);
  THitSet Evaluate(std::string query, const TStringList* initial, bool parseOnly, bool mergeById);
  // "name:(" ... ")" with the markers of the normalised query: each plain word gets the
  // index name.
  THitSet SearchFieldGroup(const std::string& token, bool parseOnly, bool mergeById);
  // A term's lines found, their posting lists not yet read: the lookup of SearchTerm, its
  // hit words noted.
  struct TTermLines {
    bool done = false;  // hits holds the result (a reference, no term, no index)
    bool failed = false;
    THitSet hits;
    std::string indexName, term, searchName;
    std::vector<std::string> lines;
    bool numbered = false;
    bool reversed = false;
    int64_t firstValues = 0;  // values of the first line that carries postings
    int64_t values = 0;       // of all lines
    std::chrono::steady_clock::time_point started;
  };
  TTermLines LocateTerm(const std::string& indexName, const std::string& term);
  // The hits of the located lines; only ids the restriction holds are taken.
  THitSet DecodeTerm(TTermLines& located, const TStringList* restriction, const std::vector<TIdHit>* idRestriction);
  // The AND of a located first term with long lists and a located term with few ids: the
  // hits and weights Combine gives for them read in that order.
  THitSet AndFewIds(TTermLines& accumulated, TTermLines& added);
  // The hits of an AND NOT: those of ids (in id order) whose id no line of the located term
  // holds. The term's lists are walked against the ids; its hits are not made.
  std::vector<TIdHit> DropTermIds(std::vector<TIdHit> ids, TTermLines& located);
  // Combines as CompareLinkList does; ids stay ids when both sides are.
  THitSet Combine(THitSet accumulated, THitSet added, bool negate, bool conjunction);
  std::string NormaliseQuery(std::string query);
  void MergeById(std::unique_ptr<TStringList>& list);
  void MergeById(THitSet& hits);
  // Whether the reader pressed Cancel during this evaluation.
  bool Cancelled();
  bool FEvaluating = false;
  bool FCancelled = false;
  bool FIncomplete = false;  // a group was nested too deeply to be evaluated
  int FDepth = 0;            // of nested groups

  enum class TOperator { Less, LessEqual, Greater, GreaterEqual, Equal };
  struct TPreparedTerm {
    bool valid = false;
    std::string source;
    bool collation = false;
    bool finding = false;           // made during a lookup (findingKey_)
    const TTools* tools = nullptr;  // GlobalTools when it was made
    bool ruleBound = false;         // source holds an "&": its form follows the entity rules
    TOperator op = TOperator::Equal;
    std::string hitTerm;
    std::string term;    // compared form, without quotes and trailing wildcard
    int64_t length = 0;  // of the compared form before quotes and wildcard came off
    bool prefix = false;
    bool expandKey = true;
    bool hasBlank = false;
  };
  std::string_view ProbeLine(int64_t probe, bool forward, int64_t step);
  std::string probeLine_;
  std::string hitWord_;  // a field index's hit word, made in the room of the last
  TPreparedTerm PrepareTerm(std::string term, bool cleaned, bool fold) const;
  // CompareKey's comparison of the form of a key without the collation, made byte by byte
  // up to the first difference (-1, 0, 1); entities: the key's entities are taken one by one.
  int CompareFormStepwise(std::string_view key, const TPreparedTerm& prepared, bool fold, bool entities) const;
  const std::string& ExpandedEntity(std::string_view entity) const;
  const std::string& FoldedEntity(std::string_view entity) const;
  // CompareKey's comparison through the key's whole form (entities, collation, numbers).
  void CompareForm(std::string_view key, const TPreparedTerm& prepared, bool fold, int64_t& d);
  // CompareKey's result from the comparison: the operator applied, a match's hit word noted.
  int32_t Matched(std::string_view line, const TPreparedTerm& prepared, int64_t d);
  // CompareKey's comparison without its result applied; slot: the prepared term it used.
  int64_t KeyDifference(std::string_view line, const std::string& term, bool fold, size_t& slot);
  // The same from the key's form kept in forms for the line starting at start, when there is
  // one and the comparison would be made on that form; otherwise KeyDifference.
  int64_t FormDifference(const TKeyForms& forms, int64_t start, std::string_view line, const std::string& term,
                         bool fold, size_t& slot);
  // The prepared term of a slot of prepared_, made when the term changed.
  TPreparedTerm& PreparedFor(const std::string& term, bool cleaned, bool fold, size_t& slot);
  // Drops the prepared terms the entity rules shape (those holding an "&"): the rules may
  // change between lookups. The others are made by fixed tables and kept for the next.
  void ForgetRuleBoundTerms();
  // Makes the key forms of the searched index under the rules in force; none when the index
  // is not mapped or its lines are not all ended by "\n".
  void MakeKeyForms();
  // The searched index's key forms when they may be used for this lookup.
  const TKeyForms* UsableKeyForms();
  // FindKey's lookup made on the key forms: the same probes and lines, each line found in
  // the forms and compared by its form. False, with nothing found, where the file has a
  // line the forms do not stand for; FindKey then reads the file.
  bool FindKeyByForms(const TKeyForms& forms, const std::string& term, std::vector<std::string>& lines);
  void KeyForm(std::string_view key, bool fold, bool expand, std::string& form) const;

  TBookSet* BookSet() const;
  // The name of the reversed index of a word index; empty when it has none.
  std::string ReversedWordIndex(const std::string& name);
  // The values of the posting list of a line; false on a short read.
  bool ReadPostingValues(int32_t offset, int32_t count, std::vector<int32_t>& values) const;

  std::string Folder() const;
  std::string Base() const;
  std::unique_ptr<tIndexFileCache> OpenIndexFiles(const std::string& indexName) const;
  int ReadByte(int64_t pos);
  std::string ReadLineFrom(int64_t pos);
  // The same into a string kept by the caller, whose room is used again.
  void ReadLineFrom(int64_t pos, std::string& line);
  void ReadLineAt(bool forward, std::string& line);
  // Moves FPos to the start of the line ReadLineAt gives.
  void MoveToLine(bool forward);
  // The line there, in place when the .idx is mapped, else read into the buffer.
  std::string_view ViewLineAt(bool forward, std::string& buffer);
  std::string_view ViewLineFrom(int64_t pos, std::string& buffer);
  // A few pages of the searched .idx: every lookup probes the same first positions.
  struct TPage {
    const TByteSource* source = nullptr;
    int64_t start = -1;
    int64_t length = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<TPage> pages_;
  TPage* page_ = nullptr;
  tIndexFileCache* current_ = nullptr;
  // The files last selected, by the name they were asked by: a search selects its index
  // several times. The files of an index are kept until the search object goes.
  std::string selectedName_;
  tIndexFileCache* selected_ = nullptr;
  std::span<const uint8_t> idxBytes_;  // the searched .idx, when it is mapped
  // The searched .idx's mapped bytes up to its size; empty when it is read, not mapped.
  std::span<const uint8_t> MappedIdx() const;
  const TByteSource* idxSource_ = nullptr;
  TPreparedTerm prepared_[4];  // by (cleaned, fold)
  std::string keyForm_;
  const TKeyForms* keyForms_ = nullptr;  // while FindKey runs with the searched index's forms
  // While FindKey runs: the expanded, upper-cased form of each entity name met.
  bool findingKey_ = false;
  mutable std::vector<std::pair<std::string, std::string>> entityForms_;
  // While FindKey runs: the folded, upper-cased form of each entity met.
  mutable std::vector<std::pair<std::string, std::string>> foldForms_;
  mutable std::string entityName_;
};
