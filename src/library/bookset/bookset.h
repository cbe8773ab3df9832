#pragma once
// TBookSet: the open publication. The main book, books added to it, update books that
// replace single files or a book's whole document database, and sub-books hung into the
// main book's contents. Every file, picture and document is read through it, so that
// update books take precedence where they should.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/routines.h"
#include "document/domnode.h"
#include "document/qlxparser.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookfiles/structuredb.h"
#include "library/lists/readerlists.h"
#include "library/remote/remotebook.h"
#include "library/search/docverify.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/plaintext.h"
#include "platform/qlbitmap.h"
#include "platform/filewatch.h"
#include "platform/stringlist.h"
#include "platform/system.h"

class THitTexts;

enum TBookMode : uint8_t { bmReplaceBook = 0, bmAddBook = 1, bmReplaceFile = 2, bmReplaceDatabase = 3 };

// One entry of a hit list. A dynamic-document hit ("!!" + contents entry + "!" + file
// path) is known by its "!!" and keeps its path whole, "/" and "\" included; any other
// entry's book key ends at its last "/" (book keys hold "/" themselves), and an entry
// without "/" has no key.
struct THitListEntry {
  bool dynamic = false;
  bool hasKey = false;
  std::string key;    // book key
  std::string rest;   // site id with anchor and query
  std::string entry;  // the contents entry of a dynamic-document hit
  std::string path;   // its file
};
THitListEntry SplitHitListEntry(const std::string& text);

// The book item a contents entry of the reader's contents edits is shown below: the last
// book item its key ("." separated pairs of item id and place) names before the entry's
// own pair; -1 for an entry at the top level or a key that is no such pair list. A plain
// number is an item id already.
int32_t DynamicEntryParentItem(const std::string& entry);

// What a book with a server logs in with. The password is never logged nor written to the
// reader's files.
// Where an unsorted read of a hit list's item trees stopped: the book of its last entries
// and the items that book's tree gave them, so that entries read later, appended to the
// list, give what one read of the whole list gives.
struct TItemTreeRead {
  std::string Key;
  std::set<int32_t> Seen;
  int32_t Offset = 0;  // the levels the book's items hang below its mount item
  bool Open = false;   // the next entries of the same book go on with this tree
  // False once a book served from afar had to go on with a tree: its server reads each
  // list afresh, so the entries read later may differ from one read of the whole list.
  bool Exact = true;
};

struct TRemoteLogin {
  std::string Server;
  int32_t Port = 0;
  std::string User;
  std::string Password;
  std::string Group;
  std::string ProjectName;
};

struct TBook {
  std::string Key;
  std::string BookName;
  std::string Path;  // folder plus file base name, '\' delimiters
  std::string BasePath;
  std::string Title;
  std::string Server;
  int32_t Port = 0;
  bool IsLocal = false;
  bool IsLinked = false;
  int32_t MountSiteID = 0;
  uint8_t Mode = bmReplaceBook;
  int32_t Version = 0;
  // The remote client the readers of a book with a server forward to; freed after them.
  std::unique_ptr<IRemoteBook> Remote;
  std::unique_ptr<TQLDBReader> DBReader;
  std::unique_ptr<TQLBReader> BReader;
  std::unique_ptr<TQLIndexSearch> IndexSearch;
  std::unique_ptr<TStringList> ReplaceMap;  // replacefile books only
  // replacefile books: own site id -> the book key and site id of the document it replaces
  std::multimap<int32_t, std::pair<std::string, int32_t>> Replaces;
  // replacefile books: the documents (book key, site id) it replaces
  std::set<std::pair<std::string, int32_t>> ReplacedDocuments;
  std::string ProductVersion;
};

// One file of a configured index: a register, word list or field index of one book. The
// three unnamed fields of the configuration record are kept for its readers; the book set
// leaves them empty.
struct TQLBIndexFile : TObjectBase {
  std::string BookKey;
  std::string FileSuffix;
  std::string Extra1;
  std::string Extra2;
  std::vector<std::string> ExtraItems;
  int32_t IndexType = 0;   // 2 numeric, 3 word index
  int32_t EntryCount = 0;  // 0: unknown
  int32_t Extra3 = 0;
};
// The files of one configured index, in the order of its [Index-N] lines.
struct TQLBIndexFileList : TObjectBase {
  std::vector<std::shared_ptr<TQLBIndexFile>> Files;
};
struct TIndexListCache;

// The ranking order of a search's hit list: descending by the weight in the high 16 bits of
// the entries' objects.
int CompareHitWeights(const TStringList& list, int a, int b);

// The key of the book kept in a folder: "mainbook" gives mainbook/mainbook, "books\b1"
// gives books/b1/b1.
std::string BookKeyOfFolder(std::string folder);

// The reader's lists (bookmarks, notes, baskets, ...) are the book set's own, from
// TReaderLists.
class TBookSet : public TReaderLists {
 public:
  // Answer to the missing-data question.
  enum class TDataMissingAnswer { Abort, Retry, Ignore };
  // Asked with the message text when a book's container files are missing. Without it
  // (headless) the read is given up without a question.
  using TAskDataMissing = std::function<TDataMissingAnswer(const std::string& message)>;

  // The bound of the checked documents' texts kept from search to search (FKeptTexts): the
  // words of about 200,000 documents of 300 words.
  static constexpr size_t kKeptTextBytes = size_t{128} << 20;
  // The bound the program takes on a machine of that much memory: a sixteenth of it, so
  // that the word places of several searches over frequent words fit together, but no less
  // than kKeptTextBytes and no more than 1 GB.
  static size_t KeptTextBudget(uint64_t physicalBytes);

  // programDir: the program folder (Windows-1252); empty takes ProgramDir.
  explicit TBookSet(std::string programDir = {}, size_t keptTextBytes = kKeptTextBytes);
  ~TBookSet() override;
  TBookSet(const TBookSet&) = delete;
  TBookSet& operator=(const TBookSet&) = delete;

  // Opens a book and merges it by its mode, then its sub-books. Always true.
  bool AddBook(const std::string& path, const std::string& key);
  void ResolveBookReference(const std::string& key, const std::string& name, std::string& result);
  // One value of the product configuration, read from the file at each call.
  std::string ReadCfgString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  static uint8_t BookModeFromName(const std::string& text);

  TQLDBReader* GetDBReader(const std::string& key) const;
  TQLBReader* GetBReader(const std::string& key) const;
  int IndexOfBook(const std::string& key) const;
  std::string GetBookKey(int index) const;
  // Key=Title of every replacebook and addbook book, in set order.
  std::unique_ptr<TStringList> GetBookTitles() const;
  std::string GetBookProductVersion(const std::string& key) const;
  std::string GetMainBookInfo(const std::string& name, const std::string& defaultValue) const;

  // Files, pictures and documents, update books applied.
  void LoadFile(const std::string& book, std::string link, HBArray& data);
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& book, const std::string& name);
  // Whether a replacefile book of that key (any case) holds the file.
  bool HasReplacementFile(const std::string& book, const std::string& link);
  void ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data);
  void ReadALTItem(const std::string& book, int32_t siteId, HBArray& data);
  std::unique_ptr<TStringList> ReadSiteIDs(const std::string& book, const std::string& indexFile, int32_t offset,
                                           int32_t count);
  std::string GetBookPath(const std::string& book) const;

  // Structure items and item trees. Hit lists hold book key + "/" + site id entries (the
  // last "/" ends the key); link lists book key + "/" + link name. Returned items and
  // trees belong to the caller; every item comes after its ancestors, and the items of a
  // sub-book hang below the main book's item at its mount site, one level deeper. A
  // dynamic-document hit gives the main book's item its contents entry is shown below
  // (DynamicEntryParentItem), then an added entry one level deeper whose link is the
  // file; without such an item the added entry stands alone at the top level.
  TQLDBItemList ReadItemTree(const TStringList& hits, bool sort, bool clearLinks);
  // The same unsorted, going on from where read stopped and leaving read where it stops.
  TQLDBItemList ReadItemTree(const TStringList& hits, bool clearLinks, TItemTreeRead& read);
  // Sorts links (and cuts each entry at its first "=") before reading.
  TQLDBItemList ReadItemTreeFromLinks(TStringList& links, bool sort, bool clearLinks);
  // Rewrites hits as book key + "/" + "%.012d" site id + anchor, in contents order.
  bool CanonicalizeHitList(TStringList& hits);
  // HIERARCHY trees of DOCUMENT and HEADING nodes; null for a missing or empty list.
  std::unique_ptr<tQLXDomNode> BuildHierarchyTree(const TStringList* hits, const std::string& query);
  // Flat; entries that are links (the first holds a ".") are turned into hits first.
  std::unique_ptr<tQLXDomNode> BuildHierarchyList(TStringList* entries, const std::string& query);
  std::unique_ptr<TStringList> LinksToHits(const TStringList& links);
  std::unique_ptr<TQLDBItem> ReadItemFromSiteID(int bookIndex, int32_t siteId);
  TQLDBItemList ReadChilds(const std::string& book, int32_t itemId);
  // The visible children of the item in every book that is neither an update nor linked;
  // an added book's children carry its title and key.
  TQLDBItemList ReadChildsAllBooks(int32_t itemId);
  std::unique_ptr<TQLDBItem> FindItemByLink(const std::string& link, bool visibleOnly);
  void GetLinkTitle(const std::string& link, std::string& title);
  int32_t CountDocuments(const std::string& book);
  void GetDocumentLinks(const std::string& book, std::string& result);

  // Served files. The URL of the local server for a page or a PDF with highlight words
  // (data is then emptied), or empty: the caller then writes data to its temporary copy,
  // and the files hung below the page in the contents are extracted into folder, which
  // must lie inside the private temporary folder.
  std::string GetExternalDocument(HBArray& data, const std::string& book, const std::string& link,
                                  const std::string& folder);
  // Book key + "/" + site id [+ "?" query | "#" anchor] to book key + "/" + link target +
  // anchor + query; empty when there is no such item. Safe on the server's threads.
  void SiteIDToLink(const std::string& entry, std::string& link);
  // Configured indexes ([Index] and [Index-N] of the product configuration). The
  // configuration is parsed again only when its file changed.
  // name=caption per index, each owning its TQLBIndexFileList.
  std::unique_ptr<TStringList> ReadIndexList() const;
  int32_t GetIndexType(const std::string& name) const;
  int32_t GetIndexSize(const std::string& name) const;
  int32_t GetFieldIndexSize(const std::string& term) const;
  // The raw lines of the index's files, book after book.
  std::unique_ptr<TStringList> LoadIndexKeys(const std::string& name) const;
  // <folder of the book path>QLB_<base>_<suffix>.idx
  std::string IndexFilePath(const TQLBIndexFile& file) const;
  // Word lists over every book with a container, one word a line (CR-separated).
  void SearchPhonIDX(const std::string& word, std::string& result);
  void SearchRPhonIDX(const std::string& word, std::string& result);
  void SearchWordRootIDX(const std::string& word, std::string& result);
  void SearchWordFragIDX(const std::string& word, std::string& result);

  // Form values and dynamic documents (the reader's own texts, searched word by word).
  // The hits of the documents whose stored form values match the query (book key "/" site
  // id [#anchor], each with its book's index); null when none match.
  std::unique_ptr<TStringList> SearchForms(const std::string& query);
  // The hits of the outside files whose words match, or their paths when no book knows
  // them; null when none match.
  std::unique_ptr<TStringList> SearchDynDocs(const std::string& query);
  // Stores the words of the file (path Windows-1252) in the dynamic-document index; a file
  // without text leaves the index as it was.
  void CreateDynDocIdx(const std::string& fileName);
  void RemoveDynDocIdx(const std::string& fileName);

  // A query over the whole publication: every book's index search, then the form values,
  // the notes (AUTOSEARCHNOTES) and the dynamic documents. Book hits are book key "/" site
  // id [#anchors][?query], each object the book index (low 16 bits) and the weight (high
  // 16 bits, at most 65535); dynamic documents "!!" entry name "!" path, without object.
  // Owned by the caller. Null when refused: a search started while another runs (from a
  // message pumped by its cancel checks) is not run. A cancelled search returns what was
  // merged so far and says so in status, as does one whose query held a group nested too
  // deeply (Incomplete). firstHitOnly: each book, the forms and the notes give at most one
  // hit.
  std::unique_ptr<TStringList> Search(const std::string& query, bool parseOnly, bool mergeById, bool firstHitOnly,
                                      TQueryStatus* status = nullptr);
  // Adds the "^"-separated words to the hit words, each unless present.
  void AddMarkWords(const std::string& words);
  // Whether a replacefile book replaces the document of that site id in that book.
  bool IsReplacedSiteID(const std::string& bookKey, int32_t siteId) const;

  // Checking candidate documents for NAHE and EXAKT; the handler of the searchers'
  // OnVerifyDocument. item is a hit-list entry (a site id, or book key "/" site id). NEAR:
  // first and second are the previous and the current term; EXAKT (exact): first is the
  // chain of terms joined by 0xFF. found is set when the document passes.
  void VerifyDocument(TQLIndexSearch* sender, const std::string& item, const std::string& first,
                      const std::string& second, bool& found, bool exact);
  // While a search runs (between Begin and End, which nest), each document's text is
  // extracted once and kept; outside it every check reads its document again.
  void BeginDocTextCache();
  void EndDocTextCache();
  // On the text of the document being checked (FDocText).
  bool PhraseMatch(const std::string& phrase);
  bool NearMatch(const std::string& first, const std::string& second, bool single);
  bool ScannAllFindNahe(const std::string& first, const std::string& second, bool single);
  void PrepareNearPairs(const std::string& first, const std::string& second);
  // Every word replaced by its phonetic code.
  std::string PhoneticDocumentText(const std::string& text) const;
  // The words to mark after the last search, separated by "^".
  const std::string& HitWords() const { return FHitWords; }
  // The shell marks the words of a page search, or clears them for a new search.
  void SetHitWords(std::string words) { FHitWords = std::move(words); }

  // What is damaged in a book's own files on this machine (its container cut short or
  // missing, its structure database missing), in the reader's words; empty when nothing is.
  std::string BookDamage(const TBook& book) const;
  // Whether the book's container lists the document (so that a failed read means damage,
  // not a missing file).
  bool DocumentListed(const std::string& bookKey, const std::string& name) const;

  void OnBookDataMissing(TQLBReader& sender, int reason, bool& retry);
  void OnResolveDocumentName(TQLBReader& sender, int32_t siteId, std::string& name);

  int BookCount() const { return static_cast<int>(FBooks.size()); }
  const TBook& Book(int index) const { return *FBooks.at(static_cast<size_t>(index)); }
  bool HasReplaceFileBooks() const { return FHasReplaceFileBooks; }
  bool NST() const { return FNST; }
  const std::string& DynDataDir() const { return FDynDataDir; }
  const std::string& Wildcards() const { return FWildcards; }

  TAskDataMissing OnAskDataMissing;
  // While on, a book whose data cannot be reached asks no question and its read simply
  // fails: overview pages, their copies and prints, and the single-browser window read
  // this way. The answer Ignore silences the set for good, whatever this says.
  bool SilentMode() const { return FSilentMode || FStopAskingForData; }
  // Returns the mode it replaced, so that a scope can put it back.
  bool SetSilentMode(bool on) { return std::exchange(FSilentMode, on); }
  // Asked once whether the server named on the command line may be used. Without it
  // (headless) the server is refused and the refusal logged; the books are then opened as
  // if no server had been named.
  std::function<bool(const std::string& server, const std::string& port)> OnConfirmProtocolServer;
  // Makes the remote client of a book with a server; without it such a book has none.
  std::function<std::unique_ptr<IRemoteBook>(const TRemoteLogin& login)> OnCreateRemote;
  // A value of the program's own version block: its optional "Server" and "Port" name the
  // default server of every book. The block compiled into the program unless replaced.
  std::function<bool(const std::string& key, std::string& value)> OwnVersionValue = plat::OwnVersionValue;
  // Asked for the local server's port before a served URL is made (started on first use);
  // token is the URL's access token. A port that stays 0 means no URL.
  std::function<void(TBookSet& sender, int32_t& port, const std::string& token)> OnGetServerPort;
  // Reads the text of PDF files for the dynamic-document index; without it they give none.
  TPdfTextReader OnPdfText;
  // Language texts of the missing-data messages; the defaults when not set.
  std::function<std::string(const std::string& key, const std::string& defaultText)> OnTranslate;

  // The page's book written as the book's key: "mainbook/a.qlx" (the folder, as the layout
  // and its buttons name the page) and "mainbook/mainbook/a.qlx" (the key, as the contents
  // and the hits name it) give the same key. Other urls stay as they are (trimmed).
  std::string PageKey(const std::string& url) const override;

 protected:
  std::string ListsDataDir() const override { return FDynDataDir; }
  std::string ListsWildcards() const override { return FWildcards; }

 private:
  // True when the command line's server may be used (asks on first use).
  bool ProtocolServerConfirmed();
  std::unique_ptr<TBook> OpenBook(const std::string& path, const std::string& key);
  void OpenSubBooks(const TBook& book);
  void FillReplaceMap(TBook& book);
  std::string SubKey(const std::string& key, const std::string& name) const;
  std::string SubPath(const TBook& book, const std::string& name) const;
  TBook* FindBook(const std::string& key);
  // Appends to result the tree of one group of a hit or link list (resolved: the group
  // holds item ids), hung below the mount item when the group's book is a sub-book; an
  // open read goes on with the tree of its group.
  void FlushItemGroup(TQLDBItemList& result, TItemTreeRead& read, const TStringList& group, bool resolved, bool sort,
                      bool clearLinks);
  TQLDBItemList ReadItemTree(const TStringList& hits, bool sort, bool clearLinks, TItemTreeRead& read);
  void ExtractChildren(const std::string& book, const std::string& link, const std::string& folder);
  std::string ServeFile(HBArray& data, const std::string& book, std::string link);
  std::shared_ptr<const TIndexListCache> IndexList() const;
  template <class F>
  void AppendWordLists(std::string& result, F&& lookup);
  template <class F>
  void ForEachUpdate(const std::string& book, bool withDatabase, F&& f);

  // The text of a checked document: separators mapped, and the lower-cased forms the tests
  // search (the phonetic one made when first needed).
  struct TDocText {
    std::string Text;
    std::string Lowered;
    std::string PhoneticLowered;
    bool PhoneticDone = false;
  };
  // The text of the site id in the book; null when the document cannot be read or is empty.
  // withText: Text is wanted too (phonetic checks), not only the lowered form.
  TDocText* DocumentText(int bookIndex, int32_t siteId, bool withText);
  // Whether the texts kept of the book's documents still are its documents' texts: the
  // book's reader and container file, and the separator table, as when they were kept.
  bool KeptTextsValid(int bookIndex);
  bool ExtractDocumentText(TBook& book, int32_t siteId, std::string& text);
  void ReadTextOf(HBArray data);
  // Adds a word to FHitWords unless it is there.
  void AddNearHitWord(const std::string& word);
  // State of one run of Search.
  struct TSearchRun;
  // The room of the entries of freed hit lists, shared with the lists Search returned.
  std::shared_ptr<THitTexts> FHitTexts;
  // linkHits: form or note hits, whose objects name their book.
  void MergeBookHits(TSearchRun& run, int bookIndex, std::unique_ptr<TStringList> list, bool linkHits, bool notesMerge);
  // The same for a book's hits that are bare site ids, when no update book replaces any:
  // each entry's text is made once, and only up to the limit.
  void MergeBookIds(TSearchRun& run, int bookIndex, const std::vector<TIdHit>& ids);
  void RankHits(TSearchRun& run, bool appended);
  bool FSearching = false;
  uint64_t FSearchNumber = 0;              // counts the searches begun
  mutable uint64_t FIndexListSearch = 0;   // the search whose index list was looked at

  std::string FDocText;
  std::vector<uint16_t> FWrapCodes;
  std::unique_ptr<TQLXParser> FTextReader;
  std::vector<std::pair<std::string, std::string>> FNearPairs;
  std::vector<std::pair<std::string, size_t>> FSubDocs;  // name, length of FDocText at its element
  int32_t FNearWordCount = 5;
  const TDocText* FCheckedText = nullptr;  // of the document being checked
  bool FCheckedPhonetic = false;           // the checks search its phonetic form
  bool FVerifying = false;
  int FDocTextCacheDepth = 0;
  std::unordered_map<uint64_t, std::unique_ptr<TDocText>> FDocTextCache;
  TDocText FUncachedText;
  // Texts of checked documents stored in the book's container (not loose files, no
  // sub-documents), kept from search to search: repeated NAHE and EXAKT checks over
  // frequent words read no document again.
  TDocTextStore FKeptTexts;
  struct TKeptBook {
    const TQLBReader* reader = nullptr;
    std::weak_ptr<const plat::TFileStream> dat;
    uint64_t round = 0;  // FDocTextRound of its last check
  };
  std::vector<TKeptBook> FKeptBooks;
  // The checks of the last NAHE pairs and EXAKT phrase on kept texts' words; the pairs are
  // made again in each search.
  uint64_t FVerifyRound = 0;  // the FDocTextRound they were made in
  struct TKeptNearPair {
    TNearWords words;
    std::string hitWord;
  };
  std::vector<std::optional<TKeptNearPair>> FKeptNear;  // none: a list of values
  std::string FKeptNearFirst, FKeptNearSecond;
  bool FKeptNearValid = false;
  std::unique_ptr<TPhraseWords> FKeptPhrase;
  std::string FKeptPhraseText;
  std::array<unsigned char, 256> FKeptPhraseTable{};  // the separators it was made with
  // The NAHE check of the pairs of first and second on the text kept under the key; none
  // where only the text tells.
  std::optional<bool> NearMatchKept(const std::string& first, const std::string& second, uint64_t key);
  std::array<unsigned char, 256> FKeptWrapTable{};
  uint64_t FDocTextRound = 0;  // counts the outermost BeginDocTextCache calls
  TDocText FKeptText;

  bool FHasReplaceFileBooks = false;
  std::vector<std::unique_ptr<TBook>> FBooks;
  // Books whose damage the reader was told of: once per book.
  std::set<std::string> FDamageReported;
  std::set<uint8_t> FWildcardSet;
  std::string FWildcards;
  int32_t FServerPort = 0;
  std::string FSession;  // access token of the last served URL
  bool FNST = false;
  std::string FProgramDir;
  std::string FDynDataDir;
  std::string FHitWords;
  bool FStopAskingForData = false;
  bool FSilentMode = false;
  int FProtocolAnswer = -1;           // -1 not asked, 0 refused, 1 confirmed
  mutable std::mutex FIndexListLock;  // the document server's threads may ask too
  mutable std::shared_ptr<const TIndexListCache> FIndexListCache;
  // Tells a search without a system call whether the product configuration may have
  // changed.
  mutable std::unique_ptr<plat::TFileWatch> FIndexListWatch;
};
