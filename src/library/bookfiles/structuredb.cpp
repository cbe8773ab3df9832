/*
 * Reads a book's contents tree from sorted index files and a record file, or passes item, tree and
 * count requests on once a remote client is set. Site ids and link names are turned into item ids
 * by the indexes, and an item id is itself the byte offset of a record, so ReadItem needs no
 * further lookup. readTreeFromSiteIDs turns hits into entries of one form and lets
 * AddWithAncestors add each item with its missing parents. The site id cache, loaded once on
 * demand, also supplies the document count. SetRemote has to come before the first request.
 */
#include "library/bookfiles/structuredb.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/logging.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/bytesource.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/sortedlines.h"
#include "platform/text.h"

using plat::AnsiCompareText;
using plat::LowerCase;

using namespace bookfiles;

namespace {

// Eight hex digits of key, eight of value and one closing byte. The fixed width lets record n be
// read at n * 17 without scanning.
constexpr int64_t kRecord = 17;

// Thrown by Field when a read fails; Search17 catches it and turns it into its error text.
class ESearchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 17-byte record's field: eight hex digits; an empty field or "FFFFFFFF" reads as -1.
int32_t Field(const TByteSource& file, int64_t offset) {
  char text[8];
  int64_t n = file.ReadAt(offset, text, sizeof text);
  if (n < 0) throw ESearchError("cannot read " + file.Name());
  return Hex8ToInt(std::string_view(text, static_cast<size_t>(n)));
}

// Lines as a text file gives them: CR, LF and CR LF end a line.
std::vector<std::string> TextLines(const plat::TFileStream& file) {
  std::vector<std::string> lines;
  int64_t size = file.Size();
  if (size <= 0) return lines;
  // A failed or short read gives no lines at all rather than a cut list.
  std::string text(static_cast<size_t>(size), '\0');
  if (file.ReadAt(0, text.data(), size) != size) return lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // CR LF is skipped as one ending, so it yields no empty line between two lines. A closing line
    // ending adds no empty last line either.
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// A document of the book, however the publisher named it: ".xml" or the markup's own ".qlx"
// (pictures and other files of the link index are not documents).
bool IsDocumentLink(std::string_view line) {
  // The extension is lowered first, so ".XML" counts as well.
  const std::string extension = LowerCase(ExtractFileExt(line));
  return extension == ".xml" || extension == ".qlx";
}

// The item number inside an entry, without its folder and suffix, so entries from different
// folders can be ordered by item.
int32_t NamePart(const std::string& entry) {
  std::string folder, name, suffix;
  SplitDocumentUrl(entry, folder, name, suffix);
  return ParseInt(name);
}

}  // namespace

// "!!12!a/b#c" gives the name "12" and the path "a/b#c". When the result is false, name and path
// keep what they held.
bool SplitDynamicHit(const std::string& hit, std::string& name, std::string& path) {
  if (hit.rfind("!!", 0) != 0) return false;
  const size_t mark = hit.find('!', 2);
  if (mark == std::string::npos) return false;
  name = hit.substr(2, mark - 2);
  path = hit.substr(mark + 1);
  return true;
}

TQLDBReader::TQLDBReader(std::string path, std::string name, std::string server, int32_t port)
    : server_(std::move(server)), port_(port), name_(std::move(name)) {
  TBookPath split = SplitBookPath(path);
  folder_ = split.folder;
  base_ = split.name;
  // With a server the four streams stay null. A local stream can be null too, so the readers test
  // for it before use.
  if (!server_.empty()) return;
  auto open = [&](const char* suffix) {
    std::unique_ptr<plat::TFileStream> stream;
    OpenFileStream(stream, DatabaseFileName(suffix));
    return std::shared_ptr<plat::TFileStream>(std::move(stream));
  };
  dat_ = open(".dat");
  parent_ = open("_parent.idx");
  id_ = open("_id.idx");
  link_ = open("_Link.idx");
}

void TQLDBReader::EnsureSiteIdCache() {
  // Threads that arrive during the load wait for it, so after this call cacheLoaded_ and the map
  // can be read without the lock. Nothing may change them later.
  std::call_once(cacheOnce_, [this] {
    if (server_.empty() && IsWinNT()) LoadSiteIdCache();
  });
}

TQLDBReader::~TQLDBReader() = default;

// The suffix takes the place of the extension: base "book.dat" with "_id.idx" gives
// "QLDB_book_id.idx".
std::string TQLDBReader::DatabaseFileName(const std::string& suffix) const {
  return folder_ + "QLDB_" + ChangeFileExt(base_, suffix);
}

void TQLDBReader::LoadSiteIdCache() {
  // Without the file there is nothing to hold, and the count stays unknown.
  if (!id_) return;
  count_ = 0;
  auto start = std::chrono::steady_clock::now();
  {
    int64_t size = id_->Size();
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0 && id_->ReadAt(0, text.data(), size) != size) text.clear();
    // One record per item: sizing the map once spares the rehashing of large books.
    siteIdCache_.reserve(text.size() / kRecord);
    // Only the 16 digits have to be present, so a last record without its closing byte is still
    // taken: 33 bytes hold two records.
    for (size_t at = 0; at + 16 <= text.size(); at += kRecord) {
      int32_t key = Hex8ToInt(std::string_view(text).substr(at, 8));
      int32_t value = Hex8ToInt(std::string_view(text).substr(at + 8, 8));
      if (!siteIdCache_.emplace(key, value).second) {
        // A site id of several items: they are searched in the file.
        siteIdCache_.clear();
        // With -1 the map counts as not loaded: SiteItemIDs searches the file, and countDocuments
        // counts the link lines instead.
        count_ = -1;
        break;
      }
      ++count_;
    }
  }
  cacheLoaded_ = count_ >= 0;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  LogDebug("ReadIDXSiteCache:" + std::to_string(elapsed.count()));
}

// Halving steps only bring n near the target; the two linear scans after them make the result
// complete. This needs keys in ascending signed order, with -1 first. With 10 records and a key
// beyond all of them, records 4, 6 and 7 are probed, and the forward scan covers 8 and 9.
std::vector<int32_t> TQLDBReader::Search17(const plat::TFileStream* file, int32_t target, std::string* error) const {
  std::vector<int32_t> values;
  if (!file) return values;
  try {
    TFileByteSource raw(*file);
    // The matching records follow one another: one read of the file serves many of them.
    TWindowedByteSource source(raw, 4096);
    const int64_t records = source.Size() / kRecord;
    auto key = [&](int64_t n) { return Field(source, n * kRecord); };
    int64_t n = (records - 1) / 2;
    int64_t step = n;
    while (n >= 0 && n < records) {
      int32_t k = key(n);
      // Any matching record will do as a landing place, since the walk back finds the first of the
      // run.
      if (k == target || step < 2) break;
      step /= 2;
      n += k < target ? step : -step;
    }
    // Also covers an empty file: records is 0, n becomes -1 and neither scan reads anything.
    // Otherwise the walk back ends on the last record whose key is below the target, or at -1.
    if (n >= records) n = records - 1;
    while (n >= 0 && key(n) >= target) --n;
    // The landing place may lie several records before the run, so smaller keys are passed over
    // and only a larger one ends the scan.
    for (int64_t m = n + 1; m < records; ++m) {
      int32_t k = key(m);
      if (k > target) break;
      if (k == target) values.push_back(Field(source, m * kRecord + 8));
    }
  } catch (const std::exception& e) {
    // The values found before the error stand.
    if (error) *error = e.what();
  }
  return values;
}

// Null for a negative id, a database without its record file or a record that fails its length
// checks. The record does not hold the book's name, so BookKey is filled in here.
std::unique_ptr<TQLDBItem> TQLDBReader::ReadItem(int32_t itemId) {
  if (remote_) return remote_->QLDB_ReadItem(name_, itemId);
  if (!dat_ || itemId < 0) return nullptr;
  auto item = std::make_unique<TQLDBItem>();
  if (!ReadItemRecordAt(TFileByteSource(*dat_), itemId, *item)) return nullptr;
  item->BookKey = name_;
  return item;
}

TQLDBItemList TQLDBReader::ReadChilds(int32_t itemId) {
  if (remote_) return remote_->QLDB_ReadChilds(name_, itemId);
  TQLDBItemList items;
  std::vector<int32_t> children = Search17(parent_.get(), itemId);
  // Without the record file the caller still learns how many children there are, as empty entries.
  if (!dat_) {
    items.resize(children.size());
    return items;
  }
  // Children's records mostly lie side by side: read them through one window.
  TFileByteSource raw(*dat_);
  TWindowedByteSource source(raw);
  for (int32_t child : children) {
    auto item = std::make_unique<TQLDBItem>();
    if (child < 0 || !ReadItemRecordAt(source, child, *item)) {
      // The empty entry keeps the list in step with the index, so callers have to test each child
      // for null.
      items.push_back(nullptr);
      continue;
    }
    item->BookKey = name_;
    items.push_back(std::move(item));
  }
  return items;
}

// An empty result means the site id is unknown or could not be read. A read error is only logged,
// and the ids found before it are returned.
std::vector<int32_t> TQLDBReader::SiteItemIDs(int32_t siteId) {
  EnsureSiteIdCache();
  if (cacheLoaded_) {
    auto found = siteIdCache_.find(siteId);
    if (found == siteIdCache_.end()) return {};
    return {found->second};
  }
  std::string error;
  std::vector<int32_t> ids = Search17(id_.get(), siteId, &error);
  if (!error.empty()) LogError("Exception in search_IDX_SiteID:" + error);
  return ids;
}

std::unique_ptr<TQLDBItem> TQLDBReader::ReadItemFromSiteID(int32_t siteId) {
  if (remote_) return remote_->QLDB_ReadItemFromSiteID(name_, siteId);
  std::vector<int32_t> ids = SiteItemIDs(siteId);
  // When a site id belongs to several items, the first one in index order is taken.
  return ids.empty() ? nullptr : ReadItem(ids.front());
}

// For the line "0000001Achapter.xml#p2" the key is "chapter.xml" when exact is false and
// "chapter.xml#p2" when it is true; the value is "000000000026".
std::vector<std::string> TQLDBReader::FindLinkIDs(const std::string& link, bool exact) {
  if (!link_) return {};
  TSortedLineRules rules{
      [exact](std::string_view line) {
        std::string_view key = line.size() > 8 ? line.substr(8) : std::string_view();
        if (!exact) {
          // The search starts at the second character, so a key that begins with "#" is not cut
          // down to nothing.
          size_t hash = key.find('#', 1);
          if (hash != std::string_view::npos) key = key.substr(0, hash);
        }
        return key;
      },
      [](std::string_view a, std::string_view b) { return CompareLinkKeys(a, b); },
      [](std::string_view line) { return Zero12(Hex8ToInt(line.substr(0, 8))); },
  };
  return FindKey(TFileByteSource(*link_), link, rules);
}

// The folder of a link plays no part in the lookup. The result is never null, even if the remote
// client returns null, and each text appears once, in the order first found.
std::unique_ptr<TStringList> TQLDBReader::ReadIDsFromLinks(const TStringList& links, bool exact) {
  if (remote_) {
    std::unique_ptr<TStringList> list = remote_->QLDB_ReadIDsFromLinks(name_, links, exact);
    return list ? std::move(list) : std::make_unique<TStringList>();
  }
  auto list = std::make_unique<TStringList>();
  for (int i = 0; i < links.Count(); ++i) {
    std::string folder, name, suffix;
    SplitDocumentUrl(links[i], folder, name, suffix);
    for (const std::string& id : FindLinkIDs(name, exact)) {
      std::string text = id + suffix;
      if (list->IndexOf(text) < 0) list->Add(text);
    }
  }
  return list;
}

// ids holds what the tree already has, so the climb ends at the first known parent: its own
// ancestors are there already. The item itself is not tested against ids, so two hits on one item
// give two entries. For item 30 under 20 under 10, the chain collects 20, 10 and join writes 10,
// 20, 30.
bool TQLDBReader::AddWithAncestors(TQLDBItemList& result, std::set<int32_t>& ids, std::unique_ptr<TQLDBItem> item,
                                   bool clearLinks) {
  // Each parent goes in front of the chain built so far. The chain is collected apart and
  // joined once at the end, so a deep chain costs its depth, not the square of it: the
  // parents met before the hit target replaced the item come first, then those after it,
  // each group nearest last, then the item (or the hit target in its place).
  const int32_t startedId = item->ItemID;
  std::unique_ptr<TQLDBItem> last = std::move(item);
  bool replaced = false;
  std::vector<std::unique_ptr<TQLDBItem>> before;
  std::vector<std::unique_ptr<TQLDBItem>> after;
  // Entered before the climb, so an item that names itself as its parent stops at once.
  ids.insert(startedId);
  uint8_t hidden = last->Hidden;
  auto join = [&] {
    for (auto it = before.rbegin(); it != before.rend(); ++it) result.push_back(std::move(*it));
    for (auto it = after.rbegin(); it != after.rend(); ++it) result.push_back(std::move(*it));
    if (last) result.push_back(std::move(last));
  };
  TQLDBItem* current = last.get();
  // Every parent joins the set, so a damaged database whose parents form a cycle stops.
  for (int depth = 0; current->ParentID >= 0; ++depth) {
    if (depth == kMaxTreeDepth) {
      LogError("Contents tree of book " + name_ + " deeper than " + std::to_string(kMaxTreeDepth) +
               " levels above item " + std::to_string(startedId) + ": the rest is left out");
      break;
    }
    int32_t parentId = current->ParentID;
    if (ids.count(parentId)) {
      std::unique_ptr<TQLDBItem> parent = ReadItem(parentId);
      // The hit target is in the tree already, so the hidden item is dropped instead of showing
      // the target twice. Hidden and HitTarget are matched as bits: 1 and 3 match, 1 and 2 do not.
      if (parent && (hidden & parent->HitTarget)) {
        last.reset();
        ids.erase(startedId);
        join();
        return false;
      }
      break;
    }
    std::unique_ptr<TQLDBItem> parent = ReadItem(parentId);
    if (!parent) break;
    // Moving the unique_ptr leaves the object where it is, so this pointer stays valid for the
    // next step up.
    TQLDBItem* raw = parent.get();
    if (hidden & parent->HitTarget) {
      // A hidden hit is shown at its hit target, with its own link.
      parent->LinkTarget = last->LinkTarget;
      parent->SecondString = last->SecondString;
      last = std::move(parent);
      replaced = true;
      ids.erase(startedId);
      // Clearing the bits allows one replacement per hit; parents further up are added as plain
      // ancestors.
      hidden = 0;
    } else {
      if (clearLinks) parent->LinkTarget.clear();
      (replaced ? after : before).push_back(std::move(parent));
    }
    ids.insert(parentId);
    current = raw;
  }
  join();
  return !replaced;
}

// Works in two stages. Hits become entries of folder, twelve-digit item id and suffix, the form
// that resolved already has; then each entry is read and added with its ancestors. If both lists
// are given, resolved wins.
TQLDBItemList TQLDBReader::readTreeFromSiteIDs(const TStringList* hits, const TStringList* resolved, bool sort,
                                               bool clearLinks, std::set<int32_t>* seen) {
  if (remote_) return remote_->QLDB_readTreeFromSiteIDs(name_, hits, resolved, sort, clearLinks);
  auto itemOrder = [](const std::string& a, const std::string& b) {
    int32_t na = NamePart(a), nb = NamePart(b);
    if (na != nb) return na < nb;
    return a < b;
  };
  std::vector<std::string> entries;
  if (resolved) {
    for (int i = 0; i < resolved->Count(); ++i) entries.push_back((*resolved)[i]);
    if (sort) std::stable_sort(entries.begin(), entries.end(), itemOrder);
  } else if (hits) {
    bool anyFolder = false;
    for (int i = 0; i < hits->Count(); ++i) {
      // A file path must not be cut at its own "/", "#" or "?".
      std::string dynamicId, path;
      if (SplitDynamicHit((*hits)[i], dynamicId, path)) {
        int32_t itemId = 0;
        // "!!12!a/b.htm" becomes "000000000012#!!a/b.htm"; the "#!!" tells the second stage to add
        // an entry for the path. A hit whose name is no number is left out.
        if (TryStrToInt(dynamicId, itemId)) entries.push_back(Zero12(itemId) + "#!!" + path);
        continue;
      }
      std::string folder, name, suffix;
      SplitDocumentUrl((*hits)[i], folder, name, suffix);
      if (!folder.empty()) anyFolder = true;
      if (name.rfind("!!", 0) == 0) {
        std::string rest = name.substr(2);
        int32_t itemId = ParseInt(rest.substr(0, rest.find('!')));
        // A marker behind a folder shows only after the split. Name and suffix are joined again so
        // that the part of the path moved into the suffix is not lost.
        std::string whole = name + suffix;
        entries.push_back(folder + Zero12(itemId) + "#!!" + whole.substr(whole.rfind('!') + 1));
      } else {
        for (int32_t itemId : SiteItemIDs(ParseInt(name))) entries.push_back(folder + Zero12(itemId) + suffix);
      }
    }
    if (sort) {
      // Without folders the zero-padded id leads the text, so comparing text orders by item. A
      // folder in front would take over that order, hence the comparison by number.
      if (anyFolder) {
        std::stable_sort(entries.begin(), entries.end(), itemOrder);
      } else {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
      }
    }
  }

  TQLDBItemList result;
  std::set<int32_t> own;
  std::set<int32_t>& ids = seen ? *seen : own;
  for (const std::string& entry : entries) {
    std::string folder, name, suffix;
    SplitDocumentUrl(entry, folder, name, suffix);
    std::unique_ptr<TQLDBItem> item = ReadItem(ParseInt(name));
    if (!item) continue;
    bool added = suffix.rfind("#!!", 0) == 0;
    if (added) {
      item->LinkTarget.clear();
    } else {
      item->LinkTarget += suffix;
    }
    // The item is moved away in the next call, but its id, level and book are still needed for the
    // added entry.
    TQLDBItem copy = *item;
    const bool present = AddWithAncestors(result, ids, std::move(item), clearLinks);
    // If the item was hidden and gave way to its hit target, there is no parent in the tree for
    // the added entry, so none is made.
    if (added && present) {
      auto entryItem = std::make_unique<TQLDBItem>();
      entryItem->BookKey = copy.BookKey;
      entryItem->ItemID = -1;
      entryItem->SiteID = -1;
      entryItem->Level = copy.Level + 1;
      // The parent was just entered in ids, so the second AddWithAncestors call brings in no
      // ancestors again.
      entryItem->ParentID = copy.ItemID;
      entryItem->AddedEntry = 1;
      // Drops the "#!!" and leaves the bare path.
      entryItem->LinkTarget = suffix.substr(3);
      AddWithAncestors(result, ids, std::move(entryItem), clearLinks);
    }
  }
  return result;
}

std::vector<std::string> TQLDBReader::LinkLines() const {
  if (!link_) return {};
  return TextLines(*link_);
}

// The count is that of the cached site ids or, failing that, of the document lines in the link
// index up to the first line without a key. It is kept in count_, so the lines are read once.
int32_t TQLDBReader::countDocuments() {
  if (remote_) return remote_->QLDB_countDocuments(name_);
  EnsureSiteIdCache();  // which counts the items when it holds them
  std::lock_guard guard(lock_);
  if (count_ == -1) {
    int32_t count = 0;
    std::vector<std::string> lines = LinkLines();
    lines.emplace_back();  // the end of the file reads as an empty line
    for (const std::string& line : lines) {
      std::string text = line.size() > 8 ? line.substr(8) : std::string();
      text = text.substr(0, text.find('#'));
      if (IsDocumentLink(text)) ++count;
      if (text.empty()) break;
    }
    count_ = count;
  }
  return count_;
}

// The eight hex digits stay in front while the lines are sorted, which gives item order, and are
// cut off on output. Lines that differ only in their anchor become equal once cut at "#", and
// dupIgnore keeps one of them.
std::string TQLDBReader::getDocumentLinks(const std::string& prefix) {
  if (remote_) return remote_->QLDB_getDocumentLinks(name_, prefix);
  TStringList kept;
  // Has to come before the first Add, because a TStringList checks for duplicates only while
  // sorted.
  kept.SetSorted(true);
  kept.SetDuplicates(dupIgnore);
  std::vector<std::string> lines = LinkLines();
  lines.emplace_back();
  for (const std::string& line : lines) {
    std::string text = line.substr(0, line.find('#'));
    if (text.empty()) break;
    if (IsDocumentLink(text)) kept.Add(text);
  }
  std::string result;
  for (int i = 0; i < kept.Count(); ++i) {
    if (i > 0) result += '\r';
    result += prefix + (kept[i].size() > 8 ? kept[i].substr(8) : std::string());
  }
  return result;
}

// Created on first use and kept as long as the reader, so the reference stays valid until then.
// The choice between remote text and local file is made once, which is why SetRemote must come
// first.
TMemIniFile& TQLDBReader::GetCfg() {
  std::lock_guard guard(lock_);
  if (!cfg_) {
    std::string path = folder_ + "mainbook.cfg";
    if (remote_) {
      cfg_ = std::make_unique<TMemIniFile>();
      cfg_->SetText(remote_->LoadFileAsString(path));
    } else {
      cfg_ = std::make_unique<TMemIniFile>(path);
    }
  }
  return *cfg_;
}
