#pragma once
// The in-memory model of a publication from which every book file is written, so that
// documents, contents and indexes agree and tests can work out expected results from it.
// Texts are Windows-1252 bytes, as in the books.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/routines.h"
#include "library/bookfiles/structureitem.h"
#include "library/search/indexsearch.h"

namespace publisher {

// Where a document's bytes are kept: in its container record, or in a loose file beside
// the container whose record has the length 0.
enum class TLooseFile { None, BySiteId, ByName };

struct TDocumentModel {
  std::string name;  // file name as links write it
  HBArray content;
  bool compressed = true;  // written as a compressed payload
  TLooseFile loose = TLooseFile::None;
  std::string looseName;      // ByName: the loose file below the book folder (default: name)
  bool hasAlternate = false;  // an alternate version in _ALT.dat
  HBArray alternate;
};

// A line of a word index: the key, a TAB and the words (TAB-separated themselves).
struct TWordLine {
  std::string key;
  std::string words;
};

struct TMediaFile {
  std::string name;
  HBArray content;
  bool compressed = false;
  std::vector<std::string> params;
};

// A medium holding files that are not in the container: its list beside the container,
// its data file "QLB_mainbook_CDDB_<list>.dat" in dataFolder, and its entries in the book
// configuration.
struct TMediaListModel {
  std::string name;                      // as [CDDB] names it
  std::string path;                      // the "path" value, written as given
  std::string title;                     // the volume label
  std::string dataFolder;                // native folder of the data file (empty: the book folder)
  bool listBesideData = false;           // a copy of the list beside the data file
  std::vector<std::string> besideOmits;  // names the copy leaves out
  std::vector<TMediaFile> files;
};

// One item of the contents tree. The item's flags and strings are written as given; its
// item id, parent id, level and "has children" come from the tree's shape.
struct TContentsItem {
  TQLDBItem item;
  std::vector<TContentsItem> children;
  // Added to the level written in the item's record (its children keep theirs), as a
  // database edited by hand may hold an item deeper than its place.
  int32_t extraLevels = 0;
};

struct TSortedLine {
  int32_t value = 0;
  std::string key;
};

// A sorted-line file; the writer sorts the lines.
struct TIndexModel {
  std::string fileName;
  std::vector<TSortedLine> lines;
  char lineEnd = '\n';
};

struct TSearchPosting {
  int32_t siteId = 0;
  int32_t weight = 0;  // 0: the id is written without a weight
  friend bool operator==(const TSearchPosting&, const TSearchPosting&) = default;
};

struct TSearchKey {
  std::string key;    // entity-encoded; in a reversed index the word itself, not reversed
  std::string extra;  // after a TAB, when not empty or when the key stands between TABs
  bool keyBetweenTabs = false;
  std::vector<TSearchPosting> postings;
};

// The search index pair QLB_<base>_<name>.idx and .dat; the writer sorts the keys.
struct TSearchIndexModel {
  std::string name;
  std::vector<TSearchKey> keys;
  TIndexKeyOrder order = TIndexKeyOrder::Ansi;
  bool reversed = false;      // keys written reversed, entities still reading forwards
  bool singleIdLines = true;  // one unweighted id is written into the line (offset FFFFFFFF)
  bool listed = true;         // named in [index] of mainbook.cfg
  char lineEnd = '\n';
  // A word list QLB_<base>_<name>.sdx beside it: each word that begins a caption with the
  // byte offset of its first line in the .idx (the register word picker reads it).
  bool wordList = false;
};

// One entry of a register: a caption (levels separated by character 254), its sort word
// and anchor (either may be empty) and the documents it names.
struct TRegisterEntryModel {
  std::string sortWord;
  std::string caption;
  std::string anchor;
  std::vector<int32_t> siteIds;
};

struct TBookModel {
  std::string key = "mainbook/mainbook";  // also the book's folder below the publication
  // Folder below the publication when it is not the key: a program folder holds the main
  // book in "mainbook" (its path being "mainbook\\mainbook"), a sub-book in "mainbook/extra".
  std::string folder;
  std::string base = "mainbook";
  std::string title;
  std::vector<TDocumentModel> documents;
  std::vector<TContentsItem> contents;
  std::vector<TIndexModel> indexes;
  // Further lines of section [MainBookInfo] of document 0, after Title.
  std::vector<std::pair<std::string, std::string>> info;
  // Text of "mainbook.cfg" (the media lists' sections are added to it).
  std::string config;
  std::vector<TWordLine> phon, rphon, root, frag;
  std::vector<TMediaListModel> media;
  // _id.idx lists every item of a site id, not only its first.
  bool repeatSiteIds = false;

  std::vector<TSearchIndexModel> searchIndexes;
};

struct TRulePair {
  std::string name;
  std::string value;
};

// The rule files of the program folder (the publication's root). A file is written only
// when its part holds something.
struct TRuleFilesModel {
  std::vector<TRulePair> keyEntities;  // KeyEntity.cfg: entity name, text in keys
  std::vector<TRulePair> phonetic;     // KeyPhonetic.cfg: letters, code
  // KeyWordWrap.cfg
  std::vector<std::string> charWrap;  // [CharWrap]: "c" or "c=flag"
  std::vector<TRulePair> replace;     // [Replace]: pattern, replacement
  std::vector<std::string> wrap;      // [Wrap], as the QLX reader reads it
  // KeySynonym.cfg: one section of keys and their synonyms
  std::string synonymSection = "synonym";
  std::vector<TRulePair> synonyms;
};

// A picture of the symbol database, stored compressed or as it is. A name ending in
// ".qlc" holds a compressed payload itself and is compressed again only when asked.
struct TSymbolModel {
  std::string name;  // file name, Windows-1252
  HBArray content;
  bool compressed = false;
};

struct TProgramFileModel {
  std::string name;
  HBArray content;
};

struct TPublicationModel {
  std::vector<TBookModel> books;
  TRuleFilesModel rules;
  // Written to "Symbols/qlsdb.idx" and "qlsdb.dat" when there are any.
  std::vector<TSymbolModel> symbols;
  // Text of the product configuration "Quillarium.cfg" in the publication's folder; not
  // written when empty.
  std::string productConfig;
  // Further files of the publication's folder, written as they are: layouts (.qll) and
  // their variable files. Names are relative, '/' separated.
  std::vector<TProgramFileModel> programFiles;
};

// A book of one one-byte document named after its base: enough for tests of what lies
// beside the documents (indexes, word lists, configuration).
inline TBookModel SingleDocumentBook(const std::string& key, const std::string& folder, const std::string& base) {
  TBookModel book;
  book.key = key;
  book.folder = folder;
  book.base = base;
  book.title = base;
  TDocumentModel document;
  document.name = base + ".xml";
  document.content = HBArray{'x'};
  book.documents = {document};
  return book;
}

}  // namespace publisher
