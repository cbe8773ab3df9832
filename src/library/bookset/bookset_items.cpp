// TBookSet: structure items, item trees, hierarchy documents and the mapping between
// links and hits.

#include <algorithm>
#include <limits>

#include "document/vocabulary_document.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"

using plat::Trim;

namespace {

// Book key and the rest of a list entry: the key ends at the last "/".
struct TEntryParts {
  bool hasKey = false;
  std::string key;
  std::string rest;
};

// Only the last slash separates, so "a/b/12" gives key "a/b" and rest "12". Without a slash hasKey
// stays false and the whole text is the rest. "/12" has an empty key with hasKey set, so callers
// that test hasKey see a book named there, while callers that test key.empty() do not.
TEntryParts SplitEntry(const std::string& entry) {
  TEntryParts parts;
  size_t slash = entry.rfind('/');
  if (slash == std::string::npos) {
    parts.rest = entry;
  } else {
    parts.hasKey = true;
    parts.key = entry.substr(0, slash);
    parts.rest = entry.substr(slash + 1);
  }
  return parts;
}

// Levels come from book files; a damaged one must not overflow when a mount is added.
int32_t AddLevels(int32_t level, int32_t offset) {
  // The sum is made in 64 bits and clamped before it is narrowed: level 2147483647 with offset 1
  // stays 2147483647 instead of wrapping to a negative level.
  int64_t sum = static_cast<int64_t>(level) + offset;
  sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(sum);
}

// The first item id of a link in a structure reader, as text without anchor and query.
std::unique_ptr<TQLDBItem> FirstItemOfLink(TQLDBReader& reader, const std::string& name) {
  TStringList links;
  links.Add(name);
  std::unique_ptr<TStringList> ids = reader.ReadIDsFromLinks(links, true);
  if (!ids || ids->Empty()) return nullptr;
  std::string id = (*ids)[0];
  // Cutting at "?" and then at "#" leaves the bare number whichever comes first: "17#a?q" becomes
  // "17#a", then "17". Text without either mark is kept whole, because substr accepts npos as its
  // length.
  id = id.substr(0, id.find('?'));
  id = id.substr(0, id.find('#'));
  int32_t itemId = 0;
  if (!TryStrToInt(id, itemId)) return nullptr;
  return reader.ReadItem(itemId);
}

std::unique_ptr<tQLXDomNode> NewHierarchyRoot() {
  auto root = std::make_unique<tQLXDomNode>();
  root->Kind = nkElement;
  root->Code = QLX_HIERARCHY;
  return root;
}

// A DOCUMENT node for an item that leads to a document, else a HEADING.
tQLXDomNode* AddHierarchyNode(tQLXDomNode& parent, const TQLDBItem& item, const std::string& query) {
  // This is a copy, so adding the query does not change the item. With key "main", link "a.qlx#x"
  // and query "q=1" the file name attribute becomes "main/a.qlx#x?q=1".
  std::string link = item.LinkTarget;
  tQLXDomNode* node;
  if (link.empty() || item.Reference) {
    node = parent.AddChild(nkElement, QLX_HEADING);
  } else {
    // A link made of blanks alone still yields a DOCUMENT node, but gets no query.
    if (!Trim(link).empty() && !query.empty()) link += "?" + query;
    node = parent.AddChild(nkElement, QLX_DOCUMENT);
    SetAttr(node->Attrs, QLXA_FILENAME, item.BookKey + "/" + link);
    node->SeqNo = item.SiteID;
  }
  SetAttr(node->Attrs, QLXA_TITLE, item.Title);
  return node;
}

// The entry of a file shown at the top level of the contents, with no book item above it.
std::unique_ptr<TQLDBItem> TopLevelAddedEntry(const std::string& bookKey, const std::string& path) {
  auto item = std::make_unique<TQLDBItem>();
  item->BookKey = bookKey;
  item->ItemID = -1;
  // The negative site id marks an entry that has no database item behind it; CanonicalizeHitList
  // leaves such entries out of the list it rebuilds.
  item->SiteID = -1;
  item->Level = 0;
  item->ParentID = -1;
  item->AddedEntry = 1;
  item->LinkTarget = path;
  return item;
}

}  // namespace

// The dynamic form is tried first, because its path may hold slashes that SplitEntry would take
// for the end of a book key. For a dynamic entry hasKey stays unset, and ReadItemTree supplies the
// main book's key itself.
THitListEntry SplitHitListEntry(const std::string& text) {
  THitListEntry result;
  if (SplitDynamicHit(text, result.entry, result.path)) {
    result.dynamic = true;
    return result;
  }
  TEntryParts parts = SplitEntry(text);
  result.hasKey = parts.hasKey;
  result.key = std::move(parts.key);
  result.rest = std::move(parts.rest);
  return result;
}

int32_t DynamicEntryParentItem(const std::string& entry) {
  int32_t id = 0;
  if (entry.find('.') == std::string::npos) return TryStrToInt(entry, id) && id > 0 ? id : -1;
  std::vector<int32_t> numbers;
  size_t start = 0;
  for (;;) {
    const size_t dot = entry.find('.', start);
    if (!TryStrToInt(entry.substr(start, dot == std::string::npos ? std::string::npos : dot - start), id)) return -1;
    numbers.push_back(id);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // An odd count cannot be split into pairs, so "1.2.3" has no parent.
  if (numbers.size() % 2 != 0) return -1;
  // A pair "<item id>.0" is a book item; "0.<n>" and "<item id>.<n>" are places of added
  // entries, which have no item of their own.
  int32_t parent = -1;
  // The bound i + 2 leaves out the last pair, which is the entry's own place and not an ancestor.
  // Later pairs overwrite earlier ones, so the deepest book item wins.
  for (size_t i = 0; i + 2 < numbers.size(); i += 2)
    if (numbers[i] > 0 && numbers[i + 1] == 0) parent = numbers[i];
  return parent;
}

// Reads one run of entries of the book read.Key and appends its items to result. The state in read
// decides whether the run starts a new tree or goes on with the one before; callers set Key and
// reset Open whenever the book changes. Null items are dropped here, so users of the finished tree
// can dereference each item.
void TBookSet::FlushItemGroup(TQLDBItemList& result, TItemTreeRead& read, const TStringList& group, bool resolved,
                              bool sort, bool clearLinks) {
  const bool goesOn = read.Open;
  // Set before the early returns below: even a group that yields no items has opened the tree, and
  // the next group of the same book does not put the mount items in a second time.
  read.Open = true;
  if (!goesOn) {
    read.Seen.clear();
    read.Offset = 0;
    const int index = IndexOfBook(read.Key);
    if (index >= 0 && FBooks[static_cast<size_t>(index)]->IsLinked && FBooks.front()->DBReader) {
      // The mount item of the main book and its ancestors go in front of the sub-book's items.
      TStringList mount;
      mount.Add(bookfiles::Zero12(FBooks[static_cast<size_t>(index)]->MountSiteID));
      TQLDBItemList above = FBooks.front()->DBReader->readTreeFromSiteIDs(&mount, nullptr, true, clearLinks);
      int32_t offset = 0;
      for (auto& item : above) {
        if (!item || (item->Reference && !item->OwnTitle)) continue;
        // The last item kept decides the offset. With the mount item at level 2 the offset becomes
        // 3, so a sub-book item of level 0 lands at level 3, directly below the mount.
        offset = item->Level;
        result.push_back(std::move(item));
      }
      read.Offset = AddLevels(offset, 1);
    }
  }
  TQLDBReader* reader = GetDBReader(read.Key);
  if (!reader) return;
  if (goesOn && reader->IsRemote()) read.Exact = false;
  TQLDBItemList items;
  if (!resolved) {
    items = reader->readTreeFromSiteIDs(&group, nullptr, sort, clearLinks, &read.Seen);
  } else {
    // Link names become item ids; a link whose anchor no line carries falls back to the
    // lines of the bare file name.
    std::unique_ptr<TStringList> ids = reader->ReadIDsFromLinks(group, true);
    if (!ids || ids->Empty()) ids = reader->ReadIDsFromLinks(group, false);
    if (!ids) return;
    items = reader->readTreeFromSiteIDs(nullptr, ids.get(), sort, clearLinks, &read.Seen);
  }
  for (auto& item : items) {
    if (!item) continue;
    item->Level = AddLevels(item->Level, read.Offset);
    result.push_back(std::move(item));
  }
}

// A fresh state for each call, so nothing carries over from an earlier read.
TQLDBItemList TBookSet::ReadItemTree(const TStringList& hits, bool sort, bool clearLinks) {
  TItemTreeRead read;
  return ReadItemTree(hits, sort, clearLinks, read);
}

// For a caller that hands over its hits in portions: the same read object passed again continues
// the tree where the last portion ended, as long as the book stays the same.
TQLDBItemList TBookSet::ReadItemTree(const TStringList& hits, bool clearLinks, TItemTreeRead& read) {
  return ReadItemTree(hits, false, clearLinks, read);
}

TQLDBItemList TBookSet::ReadItemTree(const TStringList& hits, bool sort, bool clearLinks, TItemTreeRead& read) {
  TQLDBItemList result;
  if (FBooks.empty()) return result;
  TStringList group;
  const auto flush = [&] {
    // An empty group never reaches FlushItemGroup, so a change of book with no hits collected adds
    // no mount items.
    if (!group.Empty()) FlushItemGroup(result, read, group, false, sort, clearLinks);
    group.Clear();
  };
  for (int i = 0; i < hits.Count(); ++i) {
    THitListEntry parts = SplitHitListEntry(hits[i]);
    if (parts.dynamic) {
      // Contents entries hang in the main book's tree; the reader takes the item id in
      // place of the entry's name.
      const int32_t parent = DynamicEntryParentItem(parts.entry);
      if (parent < 0) {
        // The hits collected so far must be written first, or the added entry would come ahead of
        // them in the result.
        flush();
        // The entries after it start a tree of their own, even in the same book.
        read.Open = false;
        result.push_back(TopLevelAddedEntry(FBooks.front()->Key, parts.path));
        continue;
      }
      // From here the entry is handled like a hit of the main book, so the test below also closes
      // the group of another book. Parent 12 with path "a.qlx" becomes "!!12!a.qlx".
      parts.hasKey = true;
      parts.key = FBooks.front()->Key;
      parts.rest = "!!" + std::to_string(parent) + "!" + parts.path;
    }
    // An entry without a key stays with the book named last. read.Key may come from an earlier
    // call, in which case the open tree goes on.
    if (parts.hasKey && parts.key != read.Key) {
      flush();
      read.Key = parts.key;
      read.Open = false;
    }
    group.AddObject(parts.rest, hits.Objects(i));
  }
  flush();
  return result;
}

TQLDBItemList TBookSet::ReadItemTreeFromLinks(TStringList& links, bool sort, bool clearLinks) {
  TQLDBItemList result;
  // Sorts the caller's own list, even when no book is open. Entries of one book come together this
  // way, so its tree is not started again for each scattered link.
  links.Sort();
  if (FBooks.empty()) return result;
  TItemTreeRead read;
  TStringList group;
  for (int i = 0; i < links.Count(); ++i) {
    std::string entry = links[i];
    // Only the part before "=" is the link; an entry without "=" is used whole.
    entry = entry.substr(0, entry.find('='));
    TEntryParts parts = SplitEntry(entry);
    if (parts.hasKey && parts.key != read.Key) {
      if (!group.Empty()) FlushItemGroup(result, read, group, true, sort, clearLinks);
      group.Clear();
      read.Key = parts.key;
      read.Open = false;
    }
    group.Add(parts.rest);
  }
  if (!group.Empty()) FlushItemGroup(result, read, group, true, sort, clearLinks);
  return result;
}

// Replaces the hits by the same documents in tree order, each written as book key, site id in the
// Zero12 form and anchor. The copy is needed because the list is emptied before the items are
// compared with it.
bool TBookSet::CanonicalizeHitList(TStringList& hits) {
  TQLDBItemList items = ReadItemTree(hits, true, true);
  TStringList copy;
  copy.AddStrings(hits);
  copy.SetSorted(true);
  const bool onlyHits = hits.Count() < static_cast<int>(items.size());
  hits.Clear();
  for (const auto& item : items) {
    if (item->SiteID < 0) continue;
    const size_t hash = item->LinkTarget.find('#');
    const std::string anchor = hash == std::string::npos ? std::string() : item->LinkTarget.substr(hash);
    // With ancestors in the tree, only the items that were hits stay.
    int found = 0;
    if (onlyHits && !copy.Find(item->BookKey + "/" + std::to_string(item->SiteID) + anchor, found)) continue;
    hits.Add(item->BookKey + "/" + bookfiles::Zero12(item->SiteID) + anchor);
  }
  return true;
}

// Turns the flat item list into nested nodes by level. open[n] is the node under which an item of
// level n hangs, and open[0] is the root. For levels 0, 1, 1, 0 the items A, B, C, D give B and C
// below A, and D beside A.
std::unique_ptr<tQLXDomNode> TBookSet::BuildHierarchyTree(const TStringList* hits, const std::string& query) {
  if (!hits || hits->Empty()) return nullptr;
  TQLDBItemList items = ReadItemTree(*hits, true, true);
  std::unique_ptr<tQLXDomNode> root = NewHierarchyRoot();
  std::vector<tQLXDomNode*> open{root.get()};
  for (const auto& item : items) {
    // A level from a damaged database never indexes past the open nodes: too deep an
    // item hangs below the deepest open node, a negative one below the root.
    const int64_t deepest = static_cast<int64_t>(open.size()) - 1;
    const size_t level = static_cast<size_t>(std::clamp<int64_t>(item->Level, 0, deepest));
    tQLXDomNode* node = AddHierarchyNode(*open[level], *item, query);
    // Shrinking drops the deeper nodes of the branch just left, so no later item can hang there.
    // After an item of level 0 only the root and that item stay open, and a following level 5 is
    // clamped to 1.
    open.resize(level + 2);
    open[level + 1] = node;
  }
  return root;
}

// Builds a flat hierarchy with each entry directly below the root. Missing or empty input gives
// null, but input of which no entry can be resolved gives a root without children.
std::unique_ptr<tQLXDomNode> TBookSet::BuildHierarchyList(TStringList* entries, const std::string& query) {
  if (!entries || entries->Empty()) return nullptr;
  // The first entry alone decides for the whole list: a dot in it means link names rather than
  // site ids. The caller's list is then overwritten with the hits found.
  if ((*entries)[0].find('.') != std::string::npos) {
    std::unique_ptr<TStringList> hits = LinksToHits(*entries);
    entries->Assign(*hits);
  }
  std::unique_ptr<tQLXDomNode> root = NewHierarchyRoot();
  for (int i = 0; i < entries->Count(); ++i) {
    TEntryParts parts = SplitEntry((*entries)[i]);
    int index = IndexOfBook(parts.key);
    // A missing or unknown key falls back to the main book. With no books at all
    // ReadItemFromSiteID rejects index 0 and the entry is skipped.
    if (index < 0) index = 0;
    const size_t hash = parts.rest.find('#');
    const std::string anchor = hash == std::string::npos ? std::string() : parts.rest.substr(hash);
    std::string siteText = parts.rest.substr(0, hash);
    // A search hit may carry its query after the site id.
    siteText = siteText.substr(0, siteText.find('?'));
    int32_t siteId = 0;
    if (!TryStrToInt(siteText, siteId)) continue;
    std::unique_ptr<TQLDBItem> item = ReadItemFromSiteID(index, siteId);
    if (!item) continue;
    // The anchor has to be added before AddHierarchyNode appends the query, which comes last in
    // the file name.
    item->LinkTarget += anchor;
    AddHierarchyNode(*root, *item, query);
  }
  return root;
}

// Looks up each link by itself, so the hits keep the order of the links and, within one link, the
// order of the books. A link without a key is asked of each book that has a reader, and may give
// hits in several of them.
std::unique_ptr<TStringList> TBookSet::LinksToHits(const TStringList& links) {
  auto result = std::make_unique<TStringList>();
  for (int i = 0; i < links.Count(); ++i) {
    TEntryParts parts = SplitEntry(links[i]);
    TStringList names;
    names.Add(parts.rest);
    for (size_t b = 0; b < FBooks.size(); ++b) {
      TBook& book = *FBooks[b];
      if ((!parts.key.empty() && book.Key != parts.key) || !book.DBReader) continue;
      std::unique_ptr<TStringList> ids = book.DBReader->ReadIDsFromLinks(names, true);
      if (!ids) continue;
      for (int k = 0; k < ids->Count(); ++k) {
        const std::string& text = (*ids)[k];
        const size_t hash = text.find('#');
        std::string anchor = hash == std::string::npos ? std::string() : text.substr(hash + 1);
        anchor = anchor.substr(0, anchor.find('?'));
        // What the reader returns are item ids, with anchor and query possibly attached: "17#a?q"
        // gives id 17 and anchor "a". The item must then be read, because a hit carries the site
        // id instead.
        std::string id = text.substr(0, hash);
        id = id.substr(0, id.find('?'));
        int32_t itemId = 0;
        if (!TryStrToInt(id, itemId)) continue;
        std::unique_ptr<TQLDBItem> item = book.DBReader->ReadItem(itemId);
        if (!item) continue;
        // The object is the index of the book, not a search weight; MergeBookHits therefore gives
        // these hits weight 0 when told that they are link hits.
        result->AddObject(book.Key + "/" + std::to_string(item->SiteID) + (anchor.empty() ? "" : "#" + anchor),
                          static_cast<TStringList::TObjectTag>(b));
      }
    }
  }
  return result;
}

std::unique_ptr<TQLDBItem> TBookSet::ReadItemFromSiteID(int bookIndex, int32_t siteId) {
  if (bookIndex < 0 || bookIndex >= BookCount()) return nullptr;
  TQLDBReader* reader = FBooks[static_cast<size_t>(bookIndex)]->DBReader.get();
  return reader ? reader->ReadItemFromSiteID(siteId) : nullptr;
}

TQLDBItemList TBookSet::ReadChilds(const std::string& book, int32_t itemId) {
  TQLDBReader* reader = GetDBReader(book);
  return reader ? reader->ReadChilds(itemId) : TQLDBItemList();
}

TQLDBItemList TBookSet::ReadChildsAllBooks(int32_t itemId) {
  TQLDBItemList result;
  for (const auto& book : FBooks) {
    // Linked books are left out here; FlushItemGroup shows their items below a mount item of the
    // main book.
    if ((book->Mode != bmReplaceBook && book->Mode != bmAddBook) || book->IsLinked || !book->DBReader) continue;
    for (auto& child : book->DBReader->ReadChilds(itemId)) {
      if (!child || child->Hidden) continue;
      if (book->Mode == bmAddBook) {
        // Children from an added book appear under the title of their book instead of their own.
        child->Title = book->Title;
        child->BookKey = book->Key;
      }
      result.push_back(std::move(child));
    }
  }
  return result;
}

// The search does not stop at the first match: a later book's item replaces an earlier one. With
// visibleOnly a hidden item is passed over and leaves the earlier find in place.
std::unique_ptr<TQLDBItem> TBookSet::FindItemByLink(const std::string& link, bool visibleOnly) {
  TEntryParts parts = SplitEntry(link);
  std::unique_ptr<TQLDBItem> result;
  for (const auto& book : FBooks) {
    if ((!parts.key.empty() && book->Key != parts.key) || !book->DBReader) continue;
    std::unique_ptr<TQLDBItem> item = FirstItemOfLink(*book->DBReader, parts.rest);
    if (item && !(visibleOnly && item->Hidden)) result = std::move(item);
  }
  return result;
}

// Hidden items give their title too. The title is emptied when nothing is found, so no old text
// remains in it.
void TBookSet::GetLinkTitle(const std::string& link, std::string& title) {
  std::unique_ptr<TQLDBItem> item = FindItemByLink(link, false);
  title = item ? item->Title : std::string();
}

int32_t TBookSet::CountDocuments(const std::string& book) {
  // A page's address names its book by folder ("mainbook/willkommen.qlx"), the books go by key.
  const std::string key = book.empty() || IndexOfBook(book) >= 0 ? book : BookKeyOfFolder(book);
  int32_t count = 0;
  for (const auto& entry : FBooks) {
    if (!entry->DBReader) continue;
    // Without a book only the local ones are counted; a named book counts whether it is local or
    // not.
    if (key.empty() ? entry->IsLocal : entry->Key == key) count += entry->DBReader->countDocuments();
  }
  return count;
}

void TBookSet::GetDocumentLinks(const std::string& book, std::string& result) {
  result.clear();
  for (const auto& entry : FBooks) {
    if ((!book.empty() && entry->Key != book) || !entry->DBReader) continue;
    std::string links = entry->DBReader->getDocumentLinks(entry->Key + "/");
    // Books without links are skipped before the separator is added, so the result has no leading
    // "\r" and no gap for an empty book.
    if (links.empty()) continue;
    if (!result.empty()) result += '\r';
    result += links;
  }
}
