#pragma once
// Writers of the book file formats, the counterparts of the library's readers.
// Malformed model data (a key holding a line end, a string holding a NUL byte, a record
// too long for its length field) raises std::invalid_argument: such a file cannot exist.

#include <span>
#include <string>
#include <vector>

#include "core/uglobal.h"
#include "library/memorystream.h"
#include "library/qldbitem.h"
#include "publisher/model.h"

namespace publisher {

// The magic number and a zlib stream of the content.
HBArray CompressPayload(std::span<const uint8_t> content, int level = 6);
HBArray CompressPayload(std::string_view content, int level = 6);

// The lines in the order of CompareSortedKeys (equal keys keep their order), each as the
// value in hex8 form, the key and the line end.
std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd = '\n');

// A search index as written: the .idx text, the .dat bytes and the lines in file order.
// Keys are sorted with CompareIndexKeys in the index's order (equal keys keep their order),
// posting lists by site id. A key or extra holding a line end, or a key holding a TAB,
// raises std::invalid_argument.
struct TSearchIndexImage {
  std::string idx;
  HBArray dat;
  std::vector<TIndexLine> lines;
};
TSearchIndexImage BuildSearchIndex(const TSearchIndexModel& index);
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
TStructureImage BuildStructureDatabase(const TBookModel& book);

// The rule files as the reader reads them (CR LF line ends). A name or key that the
// reader would read differently (holding "=" or a line end, blanks at either end, a comment
// or section mark first) raises std::invalid_argument. Empty when the part holds nothing.
std::string FormatKeyEntities(const TRuleFilesModel& rules);
std::string FormatPhoneticRules(const TRuleFilesModel& rules);
std::string FormatWordWrapRules(const TRuleFilesModel& rules);
std::string FormatSynonyms(const TRuleFilesModel& rules);
// Writes KeyEntity.cfg, KeyPhonetic.cfg, KeyWordWrap.cfg and KeySynonym.cfg into the native
// folder, each only when it has content.
bool WriteRuleFiles(const TRuleFilesModel& rules, const std::string& nativeFolder, std::string* error = nullptr);

// Entity rules for every small Windows-1252 letter of the entity table (auml=ä ...; names
// compare without case, so &Auml; gives ä too), so that keys with entities find the words.
std::vector<TRulePair> LetterKeyEntities();

// Writes the rule files into the native folder, then every book below it, in its folder
// named by the book key: documents (with ".qlc" appended when compressed), "QLDB_" + base + ".dat" when the book
// has contents, each index, each search index and, when one is listed, mainbook.cfg. False with a reason in *error when a file cannot be written.
bool WritePublication(const TPublicationModel& model, const std::string& nativeFolder, std::string* error = nullptr);
// Writes bytes to a native path, creating its folders.
bool WriteBookFile(const std::string& nativePath, std::string_view bytes, std::string* error = nullptr);

}  // namespace publisher
