#pragma once
// Writers of the book file formats, the counterparts of the library's readers.
// Malformed model data (a key holding a line end, a string holding a NUL byte, a record
// too long for its length field) raises std::invalid_argument: such a file cannot exist.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/routines.h"
#include "library/bookfiles/memorystream.h"
#include "library/bookfiles/structureitem.h"
#include "publisher/model.h"

namespace publisher {

// The magic number and a zlib stream of the content.
HBArray CompressPayload(std::span<const uint8_t> content, int level = 6);
HBArray CompressPayload(std::string_view content, int level = 6);

// The lines in the order of CompareSortedKeys (equal keys keep their order), each as the
// value in hex8 form, the key and the line end.
std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd = '\n');
// The same in the order of another key comparison.
std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd,
                              int (*compare)(std::string_view, std::string_view));
// Word index lines: the key, a TAB and the words, in the order of CompareSortedKeys.
std::string FormatWordLines(std::vector<TWordLine> lines, char lineEnd = '\n');

// A search index as written: the .idx text, the .dat bytes and the lines in file order.
// Keys are sorted with CompareIndexKeys in the index's order (equal keys keep their order),
// posting lists by site id. A key or extra holding a line end, or a key holding a TAB,
// raises std::invalid_argument.
struct TSearchIndexImage {
  std::string idx;
  HBArray dat;
  std::vector<TIndexLine> lines;
  std::string sdx;  // the word list, when the index has one
};
// How the reader of a publication compares the keys of its search indexes: with the key
// entities the publication ships (when it ships none, as the settings object expands
// them), and by rank when any of its books says NST, which puts the collation in force for
// every book of the set.
struct TKeyOrdering {
  bool ownEntities = false;
  TStringList entities;
  bool collation = false;
};
TKeyOrdering KeyOrderingOf(const TPublicationModel& model);
// Without an ordering: in the index's own order, entities expanded by the settings object.
TSearchIndexImage BuildSearchIndex(const TSearchIndexModel& index, const TKeyOrdering* ordering = nullptr);
// The postings a written line lists, read back from the .dat bytes as the writer laid them
// out: a single-id line's id, else the line's values at its offset, a negative value the
// weight of the id after it. Nothing when the values run past the end of the bytes.
std::vector<TSearchPosting> ReadWrittenPostings(const TIndexLine& line, std::string_view dat);
// A register as a search index: each entry one line hex16 [sort word TAB] caption [TAB
// anchor], keyed by its sort word (the caption when it has none), with a word list.
TSearchIndexModel RegisterIndex(const std::string& name, const std::vector<TRegisterEntryModel>& entries);
// The word list of index lines as written (each followed by lineEnd): per first word of a
// caption (lower-cased, up to a blank, comma or level mark), in the order met, a line of the
// byte offset of its first line and the number of lines beginning with it (hex8 each), a
// TAB and the word.
std::string FormatWordList(const std::vector<TIndexLine>& lines, char lineEnd);
// The mainbook.cfg naming the listed search indexes; empty when none is listed.
std::string FormatMainbookIndexes(const TBookModel& book);

// The record of the structure database (23-byte header and six NUL-ended strings).
HBArray EncodeItemRecord(const TQLDBItem& item);
// The serialised item of remote replies.
HBArray SerializeItem(const TQLDBItem& item);
// A value of type 10 holding the items.
bool WriteTypedItems(TMemoryStream& stream, const std::vector<TQLDBItem>& items);

// The structure database of a book: a hidden placeholder record at offset 0, so that no
// real item has the id 0, then the items depth-first. items lists them with their ids, in
// the order written (the placeholder not included); top-level items have level 0.
struct TStructureImage {
  HBArray bytes;
  std::vector<TQLDBItem> items;
};
// Site ids of the container's documents by lower-case name (AnsiLowerCase).
using TSiteIdMap = std::map<std::string, int32_t>;
// An item without a site id (-1) whose link, without its anchor, names a document of
// siteIds gets that document's site id.
TStructureImage BuildStructureDatabase(const TBookModel& book, const TSiteIdMap* siteIds = nullptr);

// The rule files as the reader reads them (CR LF line ends). A name or key that the
// reader would read differently (holding "=" or a line end, blanks at either end, a comment
// or section mark first) raises std::invalid_argument. Empty when the part holds nothing.
std::string FormatKeyEntities(const TRuleFilesModel& rules);
std::string FormatPhoneticRules(const TRuleFilesModel& rules);
std::string FormatWordWrapRules(const TRuleFilesModel& rules);
std::string FormatSynonyms(const TRuleFilesModel& rules);
// CharRank.cfg: the built-in character ranking, one "rank=character" line each, CR LF.
std::string FormatCharRanks();
// Writes KeyEntity.cfg, KeyPhonetic.cfg, KeyWordWrap.cfg and KeySynonym.cfg into the native
// folder, each only when it has content.
bool WriteRuleFiles(const TRuleFilesModel& rules, const std::string& nativeFolder, std::string* error = nullptr);

// Entity rules for every small Windows-1252 letter of the entity table (auml=ä ...; names
// compare without case, so &Auml; gives ä too), so that keys with entities find the words.
std::vector<TRulePair> LetterKeyEntities();

// The three indexes of a structure database.
struct TStructureIndexes {
  std::string parent;  // 17-byte records: parent id, child id
  std::string id;      // 17-byte records: site id, item id
  std::string link;    // sorted lines: item id, link target (CompareLinkKeys)
};
TStructureIndexes BuildStructureIndexes(const TStructureImage& image, bool repeatSiteIds = false);
// Records of a key and a value in hex8 form and a line end, stable-sorted by the key as
// a signed number.
std::string Format17ByteRecords(std::vector<std::pair<int32_t, int32_t>> records);

// A container record: length 0 (a loose file) when loose, else the payload's length.
HBArray EncodeContainerRecord(std::span<const uint8_t> payload, bool compressed, bool loose = false);
// A media record: header length, data length, compressed flag, the NUL-ended parameters
// and the data.
HBArray EncodeMediaRecord(const TMediaFile& file);
// Document 0: the book's information as an INI text.
std::string InfoDocument(const TBookModel& book);

struct TLooseFileImage {
  std::string name;  // below the book folder, Windows-1252
  HBArray bytes;
};

// The container files of a book: document 0 first, then the documents in order.
struct TContainerImage {
  HBArray dat;
  std::string idx;
  HBArray altDat;  // empty when no document has an alternate
  std::string altIdx, alt2Idx;
  std::vector<TLooseFileImage> loose;
  std::vector<int32_t> siteIds;  // of book.documents, in order
  TSiteIdMap siteIdsByName;
};

// Builds a container one document at a time. With a sink the records of the data file go
// there as they are made, and the image's dat stays empty.
class TContainerBuilder {
 public:
  TContainerBuilder(const TBookModel& book, std::function<void(const HBArray&)> datSink = {});
  int32_t Add(const TDocumentModel& document);
  TContainerImage Finish();

 private:
  void Append(const HBArray& record);
  std::function<void(const HBArray&)> sink_;
  TContainerImage image_;
  int64_t size_ = 0;
  std::vector<TSortedLine> files_, alt_, alt2_;
};
TContainerImage BuildContainer(const TBookModel& book);

// The symbol database: "qlsdb.dat" holds a record (EncodeContainerRecord) per symbol,
// "qlsdb.idx" its offset by name (sorted lines). Two symbols of one name raise
// std::invalid_argument.
struct TSymbolDatabaseImage {
  HBArray dat;
  std::string idx;
};
TSymbolDatabaseImage BuildSymbolDatabase(const std::vector<TSymbolModel>& symbols);
// Writes both files into the native folder, creating it.
bool WriteSymbolDatabase(const std::vector<TSymbolModel>& symbols, const std::string& nativeFolder,
                         std::string* error = nullptr);

// Writes the rule files and "Quillarium.cfg" (when the model has one) into the native
// folder, then every book below it, in its folder (WriteBookFiles: the container, the
// structure database, the word and search indexes, mainbook.cfg), and the symbol database
// into "Symbols/". False with a reason in *error when a file cannot be written.
bool WritePublication(const TPublicationModel& model, const std::string& nativeFolder, std::string* error = nullptr);
// The files of one book into its native folder (which exists): the container as built,
// loose files, word indexes, media lists with their data files, "mainbook.cfg", the
// structure database with its indexes, and each further index.
bool WriteBookFiles(const TBookModel& book, const TContainerImage& container, const std::string& folder,
                    std::string* error = nullptr, const TKeyOrdering* ordering = nullptr);
// The native folder of a book below the publication's folder, ending in '/'.
std::string BookFolder(const TBookModel& book, const std::string& nativeFolder);
// Writes bytes to a native path, creating its folders.
bool WriteBookFile(const std::string& nativePath, std::string_view bytes, std::string* error = nullptr);

}  // namespace publisher
