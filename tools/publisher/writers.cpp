/*
 * Turns the in-memory model of a publication into the byte layouts of its files and puts them on
 * disk. The encoders and formatters build whole images in memory, and the Write functions hand
 * these to WriteBookFile and stop at the first file that fails. A record's byte offset in its data
 * file serves as its id, so records are appended in final order and the sorted indexes are made
 * from the noted offsets. The container of a book comes before its structure database, because
 * contents entries take their site ids from it by document name. Malformed model data throws,
 * while a file that cannot be written gives false and a reason.
 */
#include "publisher/writers.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <unordered_map>
#include <stdexcept>

#include "core/memini.h"
#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/payload.h"
#include "library/remote/valuecodec.h"
#include "platform/files.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace publisher {

namespace {

// Low byte first: 258 becomes 02 01 00 00. Going through uint32_t gives negative values their
// two's complement bytes, so -1 is written as FF FF FF FF.
void PutLe32(HBArray& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutString(HBArray& out, const std::string& text) {
  // The NUL is the terminator; one inside the text would end the string early and shift every
  // field after it.
  if (text.find('\0') != std::string::npos) throw std::invalid_argument("string holds a NUL byte");
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The array order is the order of the strings in the record. The pointers refer into item, so the
// result must not outlive it.
std::array<const std::string*, 6> Strings(const TQLDBItem& item) {
  return {&item.LinkTarget, &item.SecondString, &item.Title, &item.ExpandedIcon, &item.CollapsedIcon, &item.TopicIcon};
}

void PutFlags3(HBArray& out, const TQLDBItem& item) {
  out.push_back(item.Hidden);
  out.push_back(item.HasChildren);
  out.push_back(item.ShownAsTopic);
}

void PutFlags6(HBArray& out, const TQLDBItem& item) {
  for (uint8_t b :
       {item.AddedEntry, item.Reference, item.OwnTitle, item.NotInterpreted, item.HitTarget, item.Highlight}) {
    out.push_back(b);
  }
}

// Writes the tree depth-first, each item ahead of its children, because a child needs its parent's
// ItemID. An item's extraLevels raise its own Level but are not passed on: its children start
// again from level + 1.
void AddItems(const std::vector<TContentsItem>& children, int32_t parentId, int32_t level, TStructureImage& image,
              const TSiteIdMap* siteIds) {
  for (const TContentsItem& child : children) {
    TQLDBItem item = child.item;
    // A site id set in the model wins; only -1 is looked up. The link is cut at '#' and
    // lower-cased to match the map's keys, so "Intro.htm#top" is sought as "intro.htm". A link
    // without '#' is used whole, and one that names no document keeps -1.
    if (item.SiteID == -1 && siteIds) {
      auto found = siteIds->find(AnsiLowerCase(item.LinkTarget.substr(0, item.LinkTarget.find('#'))));
      if (found != siteIds->end()) item.SiteID = found->second;
    }
    // The id is the offset at which this record is about to start, so it has to be taken before
    // the append. After a placeholder with six empty strings (29 bytes) the first item gets the id
    // 29.
    item.ItemID = static_cast<int32_t>(image.bytes.size());
    item.ParentID = parentId;
    item.Level = level + child.extraLevels;
    item.HasChildren = child.children.empty() ? 0 : 1;
    // ParentID, Level, SiteID and HasChildren are part of the record and must be final here.
    // ItemID is not stored, as the record's position already gives it.
    HBArray record = EncodeItemRecord(item);
    image.bytes.insert(image.bytes.end(), record.begin(), record.end());
    image.items.push_back(item);
    AddItems(child.children, item.ItemID, level + 1, image, siteIds);
  }
}

}  // namespace

HBArray CompressPayload(std::span<const uint8_t> content, int level) {
  // bound is the capacity going into compress2 and the real length coming out. compressBound
  // covers the worst case, so the buffer is large enough even for content that does not shrink.
  uLongf bound = compressBound(static_cast<uLong>(content.size()));
  HBArray out(kPayloadHeaderSize + bound);
  out[0] = 0x24;
  out[1] = 0x07;
  out[2] = 0x02;
  out[3] = 0x20;
  if (compress2(out.data() + kPayloadHeaderSize, &bound, content.data(), static_cast<uLong>(content.size()), level) !=
      Z_OK) {
    throw std::runtime_error("zlib could not compress");
  }
  // Cuts the unused part of the worst-case buffer; without it the record would carry trailing zero
  // bytes.
  out.resize(kPayloadHeaderSize + bound);
  return out;
}

HBArray CompressPayload(std::string_view content, int level) {
  return CompressPayload(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()), level);
}

std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd) {
  return FormatSortedLines(std::move(lines), lineEnd, CompareSortedKeys);
}

std::string FormatSortedLines(std::vector<TSortedLine> lines, char lineEnd,
                              int (*compare)(std::string_view, std::string_view)) {
  // Stable, so that lines with equal keys stay in the order the caller added them, which for
  // container names is document order.
  std::stable_sort(lines.begin(), lines.end(),
                   [compare](const TSortedLine& a, const TSortedLine& b) { return compare(a.key, b.key) < 0; });
  std::string text;
  for (const TSortedLine& line : lines) {
    // Key and value share one line, so a line end in a key would split it into two broken ones.
    if (line.key.find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("key holds a line end");
    // The value has a fixed width of eight digits, so no separator is needed before the key: value
    // 16 with key "abc" gives "00000010abc".
    text += IntToHex8(line.value);
    text += line.key;
    text += lineEnd;
  }
  return text;
}

namespace {

// The part of an item that the database record and the remote form share.
void PutItemBody(HBArray& out, const TQLDBItem& item) {
  // The fixed part takes 3 flag bytes, 3 numbers of 4 bytes and 6 more flag bytes, 21 in all,
  // followed by the strings. Any change of order here alters both the database record and the
  // remote form.
  PutFlags3(out, item);
  PutLe32(out, item.SiteID);
  PutLe32(out, item.Level);
  PutLe32(out, item.ParentID);
  PutFlags6(out, item);
  for (const std::string* s : Strings(item)) PutString(out, *s);
}

}  // namespace

TKeyOrdering KeyOrderingOf(const TPublicationModel& model) {
  TKeyOrdering ordering;
  ordering.entities.SetSorted(true);
  ordering.ownEntities = !model.rules.keyEntities.empty();
  ordering.entities.SetText(FormatKeyEntities(model.rules));
  for (const TBookModel& book : model.books) {
    TMemIniFile config;
    config.SetText(book.config);
    // One book is enough to set the flag and no later book clears it, so the result does not
    // depend on the order of the books.
    if (config.ReadBool("Search", "NST", false)) ordering.collation = true;
  }
  return ordering;
}

// Each key is turned into its comparison form once, before the sort, so that entities are not
// expanded again at every comparison. The lines are then written in sorted order together with
// their postings. TEntry::key points into index.keys, which stays unchanged throughout.
TSearchIndexImage BuildSearchIndex(const TSearchIndexModel& index, const TKeyOrdering* ordering) {
  // Collation, once in force for the publication, overrides the order the index itself asks for.
  const TIndexKeyOrder order = ordering && ordering->collation ? TIndexKeyOrder::Collation : index.order;
  struct TEntry {
    std::string stored;
    std::string form;
    const TSearchKey* key;
  };
  std::vector<TEntry> entries;
  entries.reserve(index.keys.size());
  for (const TSearchKey& key : index.keys) {
    // A TAB is refused in the key but allowed in extra, where RegisterIndex uses one to part
    // caption and anchor.
    if (key.key.find_first_of("\r\n\t") != std::string::npos || key.extra.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("search key holds a line end or TAB: " + key.key);
    }
    // For a reversed index the reversed text is both what is stored in the line and what is sorted
    // on.
    std::string stored = index.reversed ? TTools::ReverseKeepEntities(key.key) : key.key;
    std::string form = ordering && ordering->ownEntities ? IndexKeyForm(stored, order, ordering->entities)
                                                         : IndexKeyForm(stored, order);
    entries.push_back({std::move(stored), std::move(form), &key});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const TEntry& a, const TEntry& b) { return CompareIndexKeyForms(a.form, b.form, order) < 0; });

  TSearchIndexImage image;
  for (const TEntry& entry : entries) {
    // A copy, since the model is const and its posting lists must keep their order.
    std::vector<TSearchPosting> postings = entry.key->postings;
    std::stable_sort(postings.begin(), postings.end(),
                     [](const TSearchPosting& a, const TSearchPosting& b) { return a.siteId < b.siteId; });
    TIndexLine line;
    line.key = entry.stored;
    line.extra = entry.key->extra;
    line.keyBetweenTabs = entry.key->keyBetweenTabs;
    // With a single posting the id fits in the line itself: offset -1 marks the case and count
    // holds the id, so site id 500 gives offset -1 and count 500 and adds nothing to the .dat. A
    // positive weight would have no place there, so such a posting takes the long form. A key
    // without postings also goes that way and gets count 0.
    if (index.singleIdLines && postings.size() == 1 && postings[0].weight <= 0) {
      line.offset = -1;
      line.count = postings[0].siteId;
    } else {
      if (image.dat.size() > static_cast<size_t>(INT32_MAX)) throw std::invalid_argument("search index too large");
      line.offset = static_cast<int32_t>(image.dat.size());
      int32_t count = 0;
      for (const TSearchPosting& posting : postings) {
        if (posting.weight > 0) {
          // The weight precedes its id as a negative number, and count is the number of 4-byte
          // values, not of postings. Postings {7, weight 3} and {9, weight 0} become -3, 7, 9 with
          // count 3.
          PutLe32(image.dat, -posting.weight);
          ++count;
        }
        PutLe32(image.dat, posting.siteId);
        ++count;
      }
      line.count = count;
    }
    image.idx += FormatIndexLine(line);
    image.idx += index.lineEnd;
    image.lines.push_back(std::move(line));
  }
  // Must follow the loop, because the word list derives its offsets by adding up the lines in file
  // order.
  if (index.wordList) image.sdx = FormatWordList(image.lines, index.lineEnd);
  return image;
}

std::vector<TSearchPosting> ReadWrittenPostings(const TIndexLine& line, std::string_view dat) {
  if (line.offset == -1) return {{line.count, 0}};
  // Checks that all count values lie inside dat before any is read. With 20 bytes and offset 12
  // there is room for 2 values, so a count of 3 is refused. The min keeps the subtraction from
  // wrapping around when the offset lies beyond the end.
  if (line.offset < 0 || line.count < 0 ||
      (dat.size() - std::min<size_t>(dat.size(), line.offset)) / 4 < static_cast<size_t>(line.count)) {
    return {};
  }
  std::vector<TSearchPosting> postings;
  int32_t weight = 0;
  for (int32_t i = 0; i < line.count; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(dat.data()) + line.offset + int64_t{i} * 4;
    // Built byte by byte, so the result depends neither on the alignment of dat nor on the byte
    // order of the machine.
    const auto value = static_cast<int32_t>(p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    if (value < 0) {
      // Held until the next id takes it, then reset, so that an id without a weight of its own
      // reads back as 0. A weight with no id after it is dropped.
      weight = -value;
    } else {
      postings.push_back({value, weight});
      weight = 0;
    }
  }
  return postings;
}

// Chooses one of three line shapes by which parts the entry has. Entries with the same key are not
// merged; each keeps its own line and postings.
TSearchIndexModel RegisterIndex(const std::string& name, const std::vector<TRegisterEntryModel>& entries) {
  TSearchIndexModel index;
  index.name = name;
  index.wordList = true;
  for (const TRegisterEntryModel& entry : entries) {
    TSearchKey key;
    if (!entry.sortWord.empty()) {
      key.key = entry.sortWord;
      // The sort word decides the position, while the caption travels in extra: sort word "apple",
      // caption "The Apple" and anchor "a1" give the key "apple" and the extra "The Apple", TAB,
      // "a1".
      key.extra = entry.anchor.empty() ? entry.caption : entry.caption + "\t" + entry.anchor;
    } else if (!entry.anchor.empty()) {
      key.key = entry.caption;
      key.extra = entry.anchor;
      // Marks the key as a caption followed by its anchor, as opposed to a sort word followed by
      // its caption.
      key.keyBetweenTabs = true;
    } else {
      key.key = entry.caption;
    }
    for (int32_t id : entry.siteIds) key.postings.push_back({id, 0});
    index.keys.push_back(std::move(key));
  }
  return index;
}

// Walks the lines once, keeping a running byte offset. words holds the order of first appearance
// and indexOf finds a word's place in it. A word's count covers every line that begins with it,
// even where other words stand between.
std::string FormatWordList(const std::vector<TIndexLine>& lines, char lineEnd) {
  struct TWord {
    int64_t offset;
    int32_t count;
  };
  std::vector<std::pair<std::string, TWord>> words;
  std::unordered_map<std::string, size_t> indexOf;
  int64_t offset = 0;
  for (const TIndexLine& line : lines) {
    // Formatted with the same function that BuildSearchIndex uses for the .idx, so the length
    // added to offset is the length in the file.
    const std::string text = FormatIndexLine(line);
    // The caption: after the sort word when the line has a TAB, up to the next TAB.
    std::string caption = text.substr(16);
    if (const size_t tab = caption.find('\t'); tab != std::string::npos) {
      caption = caption.substr(tab + 1);
      caption = caption.substr(0, caption.find('\t'));
    }
    caption = plat::Trim(caption);
    // Lower-casing merges captions that differ in case: "Apple pie" and "apple tart" both count
    // for "apple", at the offset of the first.
    const std::string word = AnsiLowerCase(caption.substr(0, caption.find_first_of(" ,\xFE")));
    if (!word.empty()) {
      // If the word is already known, emplace leaves the map alone and returns the existing entry,
      // whose value is the word's place in words.
      auto [at, added] = indexOf.emplace(word, words.size());
      if (added)
        words.push_back({word, {offset, 1}});
      else
        ++words[at->second].second.count;
    }
    // Runs for lines without a word too, or later offsets would be wrong. The 1 is the line end:
    // 16 digits and "Apple pie" make 25 bytes, so the next line starts at 26.
    offset += static_cast<int64_t>(text.size()) + 1;
  }
  std::string out;
  for (const auto& [word, at] : words) {
    if (at.offset > INT32_MAX) throw std::invalid_argument("word list offset too large");
    out += IntToHex8(static_cast<int32_t>(at.offset)) + IntToHex8(at.count) + "\t" + word + lineEnd;
  }
  return out;
}

std::string FormatMainbookIndexes(const TBookModel& book) {
  std::string text;
  for (const TSearchIndexModel& index : book.searchIndexes) {
    if (index.listed) text += index.name + "=1\r\n";
  }
  // The section heading appears only when at least one index is listed, so a book without any adds
  // nothing to its configuration.
  return text.empty() ? text : "[index]\r\n" + text;
}

HBArray EncodeItemRecord(const TQLDBItem& item) {
  // Room for the length, which is known only once the body is written. It counts these two bytes
  // as well: with six empty strings it is 2 + 21 + 6 = 29, stored as 1D 00.
  HBArray out(2, 0);
  PutItemBody(out, item);
  if (out.size() > 0xFFFF) throw std::invalid_argument("item record longer than 65535 bytes");
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

// Unlike the database record this carries the book key and the item id, since it has no file
// position to give them. There is no length field either, so the 65535-byte limit does not apply.
HBArray SerializeItem(const TQLDBItem& item) {
  HBArray out;
  PutString(out, item.BookKey);
  PutLe32(out, item.ItemID);
  PutItemBody(out, item);
  return out;
}

bool WriteTypedItems(TMemoryStream& stream, const std::vector<TQLDBItem>& items) {
  HBArray payload;
  for (const TQLDBItem& item : items) {
    HBArray one = SerializeItem(item);
    payload.insert(payload.end(), one.begin(), one.end());
  }
  // The length is passed on as a signed 32-bit number. A longer payload is refused before anything
  // goes to the stream.
  if (payload.size() > INT32_MAX) return false;
  return WriteTypedValue(stream, vtItems, payload.data(), static_cast<int32_t>(payload.size()));
}

TStructureImage BuildStructureDatabase(const TBookModel& book, const TSiteIdMap* siteIds) {
  TStructureImage image;
  TQLDBItem placeholder;
  placeholder.Hidden = 1;
  image.bytes = EncodeItemRecord(placeholder);
  // Top-level items get the parent -1, which no record offset can equal.
  AddItems(book.contents, -1, 0, image, siteIds);
  // The book key is not part of the database record, so it can be filled in after encoding;
  // SerializeItem does need it.
  for (TQLDBItem& item : image.items) item.BookKey = book.key;
  return image;
}

bool WriteBookFile(const std::string& nativePath, std::string_view bytes, std::string* error) {
  auto slash = nativePath.rfind('/');
  // No folder is created for a bare file name or for a file directly under "/".
  if (slash != std::string::npos && slash > 0 && !plat::CreateFolders(nativePath.substr(0, slash))) {
    if (error) *error = "cannot create the folder of " + nativePath;
    return false;
  }
  std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state.
  // The single test below covers opening, writing and closing, because a write to a stream that
  // did not open also marks it as failed.
  out.close();
  if (!out) {
    if (error) *error = "cannot write " + nativePath + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string FormatWordLines(std::vector<TWordLine> lines, char lineEnd) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TWordLine& a, const TWordLine& b) { return CompareSortedKeys(a.key, b.key) < 0; });
  std::string text;
  for (const TWordLine& line : lines) {
    if ((line.key + line.words).find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("word line holds a line end");
    }
    // The first TAB ends the key, so only the key must be free of it; the words may contain more.
    if (line.key.find('\t') != std::string::npos) throw std::invalid_argument("word key holds a TAB");
    text += line.key + '\t' + line.words + lineEnd;
  }
  return text;
}

std::string Format17ByteRecords(std::vector<std::pair<int32_t, int32_t>> records) {
  // Signed order puts the key -1, the parent of top-level items, ahead of all real ids. Being
  // stable, the sort keeps the children of one parent in contents order.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  // 8 + 8 digits and a line end make every record 17 bytes, so record n starts at byte 17 * n.
  for (const auto& [key, value] : records) text += IntToHex8(key) + IntToHex8(value) + '\n';
  return text;
}

TStructureIndexes BuildStructureIndexes(const TStructureImage& image, bool repeatSiteIds) {
  std::vector<std::pair<int32_t, int32_t>> parents, ids;
  std::vector<TSortedLine> links;
  std::set<int32_t> seen;
  for (const TQLDBItem& item : image.items) {
    parents.emplace_back(item.ParentID, item.ItemID);
    // Items without a site id are left out. Unless repeats are wanted, only the first item of a
    // site id in file order is listed: if items 29 and 80 both have site id 500, just 29 is.
    if (item.SiteID >= 0 && (repeatSiteIds || seen.insert(item.SiteID).second))
      ids.emplace_back(item.SiteID, item.ItemID);
    if (!item.LinkTarget.empty()) links.push_back({item.ItemID, item.LinkTarget});
  }
  return {Format17ByteRecords(std::move(parents)), Format17ByteRecords(std::move(ids)),
          FormatSortedLines(std::move(links), '\n', CompareLinkKeys)};
}

HBArray EncodeContainerRecord(std::span<const uint8_t> payload, bool compressed, bool loose) {
  // The header takes 8 bytes, so this keeps header and payload together within a signed 32-bit
  // size.
  if (payload.size() > static_cast<size_t>(INT32_MAX) - 8) throw std::invalid_argument("record too long");
  HBArray out(2, 0);
  // For a loose file the record is the bare 8-byte header: the length is 0 and no payload follows,
  // but the compressed flag is still set as given.
  PutLe32(out, loose ? 0 : static_cast<int32_t>(payload.size()));
  out.push_back(compressed ? 1 : 0);
  out.push_back(0);
  if (!loose) out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

HBArray EncodeMediaRecord(const TMediaFile& file) {
  HBArray params;
  for (const std::string& param : file.params) {
    if (param.empty()) throw std::invalid_argument("empty media parameter");
    PutString(params, param);
  }
  HBArray data = file.compressed ? CompressPayload(file.content) : file.content;
  HBArray out;
  // 10 is the fixed part: two 4-byte lengths, the flag and a zero byte. Parameters "a" and "bc"
  // add 2 + 3 bytes, NULs included, for a header length of 15, which is also where the data
  // starts.
  PutLe32(out, static_cast<int32_t>(10 + params.size()));
  PutLe32(out, static_cast<int32_t>(data.size()));
  out.push_back(file.compressed ? 1 : 0);
  out.push_back(0);
  out.insert(out.end(), params.begin(), params.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::string InfoDocument(const TBookModel& book) {
  std::string text = "[MainBookInfo]\r\nTitle=" + book.title + "\r\n";
  for (const auto& [name, value] : book.info) text += name + "=" + value + "\r\n";
  return text;
}

// Writing the information document first fills offset 0, so no document added later can have the
// site id 0. With the title "A" and no further info its text has 25 bytes, and the first real
// document gets the site id 33.
TContainerBuilder::TContainerBuilder(const TBookModel& book, std::function<void(const HBArray&)> datSink)
    : sink_(std::move(datSink)) {
  std::string info = InfoDocument(book);
  Append(EncodeContainerRecord(std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size()), false));
}

void TContainerBuilder::Append(const HBArray& record) {
  // Tested before size_ changes or anything is stored. It also guarantees that the offset Add
  // takes as a site id fits in 32 bits.
  if (size_ + static_cast<int64_t>(record.size()) > INT32_MAX) throw std::invalid_argument("container too large");
  // Counted here and not read from image_.dat, which stays empty when a sink takes the records.
  size_ += static_cast<int64_t>(record.size());
  if (sink_) {
    sink_(record);
  } else {
    image_.dat.insert(image_.dat.end(), record.begin(), record.end());
  }
}

// Appends one document and returns its site id, the offset of its record. A document without a
// name gets no line in the name index and no entry in the name map, so it can be reached by site
// id alone.
int32_t TContainerBuilder::Add(const TDocumentModel& document) {
  // Has to be read before Append moves size_ past this record.
  int32_t siteId = static_cast<int32_t>(size_);
  HBArray payload = document.compressed ? CompressPayload(document.content) : document.content;
  bool loose = document.loose != TLooseFile::None;
  Append(EncodeContainerRecord(payload, document.compressed, loose));
  if (document.loose == TLooseFile::BySiteId) {
    // The loose file gets the same bytes the record would have held, compressed if the document
    // is. Moving the payload is possible because Append has finished with it.
    image_.loose.push_back({bookfiles::Zero12(siteId) + ".qlx", std::move(payload)});
  } else if (document.loose == TLooseFile::ByName) {
    image_.loose.push_back({document.looseName.empty() ? document.name : document.looseName, std::move(payload)});
  }
  if (!document.name.empty()) {
    files_.push_back({siteId, document.name});
    // emplace keeps the first document when two names differ only in case, so links resolve to the
    // earlier one; files_ lists both.
    image_.siteIdsByName.emplace(AnsiLowerCase(document.name), siteId);
  }
  if (document.hasAlternate) {
    // Alternates have their own data file and offsets. One index leads to them by the site id of
    // the main document, written as eight hex digits, the other by name.
    int32_t at = static_cast<int32_t>(image_.altDat.size());
    HBArray alternate = document.compressed ? CompressPayload(document.alternate) : document.alternate;
    HBArray record = EncodeContainerRecord(alternate, document.compressed);
    image_.altDat.insert(image_.altDat.end(), record.begin(), record.end());
    alt_.push_back({at, IntToHex8(siteId)});
    if (!document.name.empty()) alt2_.push_back({at, document.name});
  }
  image_.siteIds.push_back(siteId);
  return siteId;
}

// Sorts the collected names into the index texts and moves the image out, so it must be the last
// call on a builder and made once.
TContainerImage TContainerBuilder::Finish() {
  image_.idx = FormatSortedLines(files_);
  if (!image_.altDat.empty()) {
    image_.altIdx = FormatSortedLines(alt_);
    image_.alt2Idx = FormatSortedLines(alt2_);
  }
  return std::move(image_);
}

TContainerImage BuildContainer(const TBookModel& book) {
  TContainerBuilder builder(book);
  for (const TDocumentModel& document : book.documents) builder.Add(document);
  return builder.Finish();
}

namespace {

// A view, not a copy: bytes must stay alive and unchanged while it is in use.
std::string_view AsText(const HBArray& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string MediaListName(const TBookModel& book, const TMediaListModel& media) {
  return "QLB_" + bookfiles::ChangeFileExt(book.base, "_CDDB_" + AnsiLowerCase(media.name) + ".idx");
}

bool WriteMedia(const TBookModel& book, const TMediaListModel& media, const std::string& folder, std::string* error) {
  HBArray data;
  std::vector<TSortedLine> lines, beside;
  for (const TMediaFile& file : media.files) {
    // The offset of the record about to be appended, so it is noted before data grows.
    lines.push_back({static_cast<int32_t>(data.size()), file.name});
    // Names in besideOmits are missing only from the list next to the data; the main list and the
    // data file still hold them.
    if (std::find(media.besideOmits.begin(), media.besideOmits.end(), file.name) == media.besideOmits.end()) {
      beside.push_back(lines.back());
    }
    HBArray record = EncodeMediaRecord(file);
    data.insert(data.end(), record.begin(), record.end());
  }
  std::string dataFolder = media.dataFolder.empty() ? folder : media.dataFolder;
  if (dataFolder.back() != '/') dataFolder += '/';
  std::string dataName = dataFolder + plat::NativePath("QLB_mainbook_CDDB_" + AnsiLowerCase(media.name));
  if (!WriteBookFile(folder + plat::NativePath(MediaListName(book, media)), FormatSortedLines(lines), error) ||
      !WriteBookFile(dataName + ".dat", AsText(data), error)) {
    return false;
  }
  return !media.listBesideData || WriteBookFile(dataName + ".idx", FormatSortedLines(beside), error);
}

std::string BookConfig(const TBookModel& book) {
  std::string text = book.config;
  // Ends the last line of the given text, or the section heading that follows would be glued to
  // it.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  text += FormatMainbookIndexes(book);
  if (book.media.empty()) return text;
  text += "[CDDB]\r\n";
  for (const TMediaListModel& media : book.media) text += media.name + "=1\r\n";
  for (const TMediaListModel& media : book.media) {
    text += "[" + media.name + "]\r\npath=" + media.path + "\r\ntitle=" + media.title + "\r\n";
  }
  return text;
}

}  // namespace

// Writes in sequence and returns at the first failure, leaving the files written so far in place.
// Exceptions for malformed model data pass through to the caller.
bool WriteBookFiles(const TBookModel& book, const TContainerImage& container, const std::string& folder,
                    std::string* error, const TKeyOrdering* ordering) {
  auto file = [&](const std::string& suffix) {
    return folder + plat::NativePath("QLB_" + bookfiles::ChangeFileExt(book.base, suffix));
  };
  // An empty dat means that the builder sent its records to a sink. A container built without one
  // holds at least document 0.
  if (!container.dat.empty() && !WriteBookFile(file(".dat"), AsText(container.dat), error)) return false;
  if (!WriteBookFile(file(".idx"), container.idx, error)) return false;
  if (!container.altDat.empty() && (!WriteBookFile(file("_ALT.dat"), AsText(container.altDat), error) ||
                                    !WriteBookFile(file("_ALT.idx"), container.altIdx, error) ||
                                    !WriteBookFile(file("_ALT2.idx"), container.alt2Idx, error))) {
    return false;
  }
  for (const TLooseFileImage& loose : container.loose) {
    if (!WriteBookFile(folder + plat::NativePath(loose.name), AsText(loose.bytes), error)) return false;
  }
  const std::pair<const char*, const std::vector<TWordLine>*> words[] = {
      {"_Phon.idx", &book.phon}, {"_RPhon.idx", &book.rphon}, {"_Root.idx", &book.root}, {"_Frag.idx", &book.frag}};
  for (const auto& [suffix, lines] : words) {
    if (!lines->empty() && !WriteBookFile(file(suffix), FormatWordLines(*lines), error)) return false;
  }
  for (const TMediaListModel& media : book.media) {
    if (!WriteMedia(book, media, folder, error)) return false;
  }
  std::string config = BookConfig(book);
  if (!config.empty() && !WriteBookFile(folder + "mainbook.cfg", config, error)) return false;

  if (!book.contents.empty()) {
    // The name map of the finished container lets contents links without a site id find their
    // documents.
    TStructureImage image = BuildStructureDatabase(book, &container.siteIdsByName);
    TStructureIndexes indexes = BuildStructureIndexes(image, book.repeatSiteIds);
    auto structure = [&](const std::string& suffix) {
      return folder + plat::NativePath("QLDB_" + bookfiles::ChangeFileExt(book.base, suffix));
    };
    if (!WriteBookFile(structure(".dat"), AsText(image.bytes), error) ||
        !WriteBookFile(structure("_parent.idx"), indexes.parent, error) ||
        !WriteBookFile(structure("_id.idx"), indexes.id, error) ||
        !WriteBookFile(structure("_Link.idx"), indexes.link, error)) {
      return false;
    }
  }
  for (const TSearchIndexModel& index : book.searchIndexes) {
    // The ordering belongs to the whole publication, so all search indexes of a set are sorted
    // alike.
    TSearchIndexImage image = BuildSearchIndex(index, ordering);
    const std::string stem = folder + plat::NativePath("QLB_" + book.base + "_" + index.name);
    if (!WriteBookFile(stem + ".idx", image.idx, error) || !WriteBookFile(stem + ".dat", AsText(image.dat), error)) {
      return false;
    }
    if (index.wordList && !WriteBookFile(stem + ".sdx", image.sdx, error)) return false;
  }
  for (const TIndexModel& index : book.indexes) {
    if (!WriteBookFile(folder + plat::NativePath(index.fileName), FormatSortedLines(index.lines, index.lineEnd),
                       error)) {
      return false;
    }
  }
  return true;
}

// The book's key stands in when it has no folder of its own. An empty nativeFolder is left without
// a slash, so the result stays relative and does not begin at "/".
std::string BookFolder(const TBookModel& book, const std::string& nativeFolder) {
  std::string root = nativeFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  std::string folder = plat::NativePath(book.folder.empty() ? book.key : book.folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return root + folder;
}

TSymbolDatabaseImage BuildSymbolDatabase(const std::vector<TSymbolModel>& symbols) {
  TSymbolDatabaseImage image;
  std::vector<TSortedLine> lines;
  std::set<std::string> names;
  for (const TSymbolModel& symbol : symbols) {
    // Names are compared in lower case, so "Arrow" and "arrow" count as the same symbol, though
    // the index keeps the spelling given.
    if (!names.insert(AnsiLowerCase(symbol.name)).second)
      throw std::invalid_argument("symbol " + symbol.name + " given twice");
    if (image.dat.size() > static_cast<size_t>(INT32_MAX)) throw std::invalid_argument("symbol database too large");
    lines.push_back({static_cast<int32_t>(image.dat.size()), symbol.name});
    HBArray payload = symbol.compressed ? CompressPayload(symbol.content) : symbol.content;
    HBArray record = EncodeContainerRecord(payload, symbol.compressed);
    image.dat.insert(image.dat.end(), record.begin(), record.end());
  }
  image.idx = FormatSortedLines(std::move(lines));
  return image;
}

bool WriteSymbolDatabase(const std::vector<TSymbolModel>& symbols, const std::string& nativeFolder,
                         std::string* error) {
  std::string folder = nativeFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  TSymbolDatabaseImage image;
  // The whole image is built before either file is opened, so a bad symbol leaves both untouched.
  // Only invalid_argument becomes an error text; a zlib failure, thrown as runtime_error, goes on
  // to the caller.
  try {
    image = BuildSymbolDatabase(symbols);
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return false;
  }
  return WriteBookFile(folder + "qlsdb.dat",
                       std::string_view(reinterpret_cast<const char*>(image.dat.data()), image.dat.size()), error) &&
         WriteBookFile(folder + "qlsdb.idx", image.idx, error);
}

bool WritePublication(const TPublicationModel& model, const std::string& nativeFolder, std::string* error) {
  std::string root = nativeFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  if (!WriteRuleFiles(model.rules, root, error)) return false;
  if (!model.productConfig.empty() && !WriteBookFile(root + "Quillarium.cfg", model.productConfig, error)) return false;
  // The reader loads the character ranking from its folder at every start.
  if (!model.productConfig.empty() && !WriteBookFile(root + "CharRank.cfg", FormatCharRanks(), error)) return false;
  if (!model.symbols.empty() && !WriteSymbolDatabase(model.symbols, root + "Symbols/", error)) return false;
  for (const TProgramFileModel& file : model.programFiles) {
    const std::string_view bytes(reinterpret_cast<const char*>(file.content.data()), file.content.size());
    if (!WriteBookFile(root + file.name, bytes, error)) return false;
  }
  // Worked out from all books before the first is written, because a setting in the last book also
  // changes how the indexes of the first are sorted.
  const TKeyOrdering ordering = KeyOrderingOf(model);
  for (const TBookModel& book : model.books) {
    std::string folder = BookFolder(book, nativeFolder);
    if (!plat::CreateFolders(folder)) {
      if (error) *error = "cannot create " + folder;
      return false;
    }
    // The container is a temporary that is freed before the next book, so just one is held in
    // memory at a time.
    if (!WriteBookFiles(book, BuildContainer(book), folder, error, &ordering)) return false;
  }
  return true;
}

}  // namespace publisher
