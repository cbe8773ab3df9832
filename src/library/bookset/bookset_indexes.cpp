// The configured indexes of the product configuration and the word lists over all books.
#include <algorithm>
#include <mutex>

#include "core/memini.h"
#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiSameText;
using plat::Trim;

// The [Index] sections as last read, with the file state they were read from. The query
// evaluator asks for an index's type once per term, so the file is parsed again only when
// it changed.
struct TIndexListCache {
  struct TEntry {
    std::string name;
    std::string caption;
    std::vector<TQLBIndexFile> files;  // entry counts as configured (0: unknown)
  };
  int64_t age = -1;
  int64_t size = -1;
  bool watched = false;  // read or confirmed by a search while the watch saw the file
  uint64_t changes = 0;  // the watch's count before the file was looked at then
  std::vector<TEntry> entries;
};

std::string BookKeyOfFolder(std::string folder) {
  folder = ReplaceChar(std::move(folder), '\\', '/');
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return folder;
  size_t slash = folder.rfind('/');
  return folder + "/" + (slash == std::string::npos ? folder : folder.substr(slash + 1));
}

namespace {

// A decimal number, or 0.
int32_t DecimalOrZero(std::string_view text) {
  std::string t = Trim(std::string(text));
  size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (digits == t.size() || !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(digits), t.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  int32_t value = 0;
  return TryStrToInt(t, value) ? value : 0;
}

std::shared_ptr<TIndexListCache> ParseIndexConfig(const TMemIniFile& ini) {
  auto cache = std::make_shared<TIndexListCache>();
  TStringList indexes;
  ini.ReadSectionValues("Index", indexes);
  for (int i = 0; i < indexes.Count(); ++i) {
    const std::string n = indexes.Names(i);
    if (n.empty()) continue;
    const std::string v = indexes.ValueFromIndex(i);
    TIndexListCache::TEntry entry;
    size_t comma = v.find(',');
    entry.name = v.substr(0, comma);
    entry.caption = comma == std::string::npos ? std::string() : v.substr(comma + 1);
    TStringList files;
    ini.ReadSectionValues("Index-" + n, files);
    for (int j = 0; j < files.Count(); ++j) {
      if (files.Names(j).empty() && files[j].find('=') == std::string::npos) continue;
      const std::string w = files.ValueFromIndex(j);
      TQLBIndexFile file;
      file.BookKey = BookKeyOfFolder(GetToken(w, ',', 0));
      file.FileSuffix = GetToken(w, ',', 1);
      file.IndexType = DecimalOrZero(GetToken(w, ',', 2));
      file.EntryCount = ParseInt(GetToken(w, ',', 3));
      entry.files.push_back(std::move(file));
    }
    cache->entries.push_back(std::move(entry));
  }
  return cache;
}

// The lines of a file as a string list reads them; an empty list when it cannot be read.
void ReadLines(const std::string& path1252, TStringList& lines) {
  const std::string native = bookfiles::ExistingNative(path1252);
  if (native.empty()) return;
  std::optional<HBArray> bytes = bookfiles::ReadNativeFile(native);
  if (!bytes) return;
  TStringList read;
  read.SetText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  for (int i = 0; i < read.Count(); ++i) lines.Add(read[i]);
}

}  // namespace

std::shared_ptr<const TIndexListCache> TBookSet::IndexList() const {
  uint64_t changes = 0;
  bool watched = false;
  if (FSearching) {
    // A search asks for every term: the configuration is looked at once per search, and
    // then only when the watch saw the file change since it was read (a file status costs
    // more than a short search).
    std::lock_guard guard(FIndexListLock);
    if (FIndexListCache && FIndexListSearch == FSearchNumber) return FIndexListCache;
    watched = FIndexListWatch && FIndexListWatch->Watching();
    changes = watched ? FIndexListWatch->Changes() : 0;
    if (watched && FIndexListCache && FIndexListCache->watched && FIndexListCache->changes == changes) {
      FIndexListSearch = FSearchNumber;
      return FIndexListCache;
    }
  }
  const std::string path = FProgramDir + ProductConfigFileName;
  const plat::TFileStamp stamp = plat::FileStamp(plat::NativePath(path));
  const int64_t age = stamp.age;
  const int64_t size = stamp.size;
  std::lock_guard guard(FIndexListLock);
  FIndexListSearch = FSearching ? FSearchNumber : 0;
  if (FIndexListCache && FIndexListCache->age == age && FIndexListCache->size == size) {
    if (watched && (!FIndexListCache->watched || FIndexListCache->changes != changes)) {
      // Unchanged: the count it was read at moves on, so the next search need not look.
      auto same = std::make_shared<TIndexListCache>(*FIndexListCache);
      same->watched = true;
      same->changes = changes;
      FIndexListCache = same;
    }
    return FIndexListCache;
  }
  std::shared_ptr<TIndexListCache> cache;
  if (age < 0) {
    cache = std::make_shared<TIndexListCache>();
  } else {
    TMemIniFile ini(path);
    cache = ParseIndexConfig(ini);
  }
  cache->age = age;
  cache->size = size;
  cache->watched = watched;
  cache->changes = changes;
  FIndexListCache = cache;
  return cache;
}

std::unique_ptr<TStringList> TBookSet::ReadIndexList() const {
  auto result = std::make_unique<TStringList>();
  std::shared_ptr<const TIndexListCache> cache = IndexList();
  for (const TIndexListCache::TEntry& entry : cache->entries) {
    auto files = std::make_shared<TQLBIndexFileList>();
    for (const TQLBIndexFile& configured : entry.files) {
      auto file = std::make_shared<TQLBIndexFile>(configured);
      // Unknown counts come from the first book whose own configuration gives one.
      for (size_t b = 0; file->EntryCount == 0 && b < FBooks.size(); ++b) {
        if (!FBooks[b]->DBReader) continue;
        try {
          const std::string value = FBooks[b]->DBReader->GetCfg().ReadString("index", file->FileSuffix, "0");
          file->EntryCount = ParseInt(GetToken(value, ',', 2));
        } catch (const std::exception&) { break; }
      }
      files->Files.push_back(std::move(file));
    }
    result->AddOwned(entry.name + "=" + entry.caption, std::move(files));
  }
  return result;
}

namespace {

const TQLBIndexFileList* FilesOf(const TStringList& list, const std::string& name, bool ignoreCase) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::string n = list.Names(i);
    if (ignoreCase ? AnsiSameText(n, name) : n == name) return list.OwnedAs<TQLBIndexFileList>(i);
  }
  return nullptr;
}

}  // namespace

std::string TBookSet::IndexFilePath(const TQLBIndexFile& file) const {
  const std::string bookPath = GetBookPath(file.BookKey);
  if (bookPath.empty()) return {};
  bookfiles::TBookPath parts = bookfiles::SplitBookPath(bookPath);
  const std::string name = "QLB_" + bookfiles::ChangeFileExt(parts.name + "_" + file.FileSuffix, ".idx");
  // The suffix comes from a configuration file: it must stay a name inside the book's folder.
  if (!bookfiles::PlainComponent(name)) return {};
  return parts.folder + name;
}

int32_t TBookSet::GetIndexType(const std::string& name) const {
  // The type is as configured: the entry counts ReadIndexList completes play no part.
  std::shared_ptr<const TIndexListCache> cache = IndexList();
  for (const TIndexListCache::TEntry& entry : cache->entries) {
    const std::string_view listed = std::string_view(entry.name).substr(0, entry.name.find('='));
    if (listed == name) return entry.files.empty() ? 0 : entry.files.back().IndexType;
  }
  return 0;
}

int32_t TBookSet::GetIndexSize(const std::string& name) const {
  std::unique_ptr<TStringList> list = ReadIndexList();
  const TQLBIndexFileList* files = FilesOf(*list, name, false);
  if (!files) return 0;
  int64_t total = 0;
  for (const auto& file : files->Files) {
    if (file->EntryCount != 0) {
      total += file->EntryCount;
      continue;
    }
    TStringList lines;
    ReadLines(IndexFilePath(*file), lines);
    total += lines.Count();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t TBookSet::GetFieldIndexSize(const std::string& term) const {
  return GetIndexSize(term.substr(0, term.find(':')));
}

std::unique_ptr<TStringList> TBookSet::LoadIndexKeys(const std::string& name) const {
  auto result = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> list = ReadIndexList();
  if (const TQLBIndexFileList* files = FilesOf(*list, name, true)) {
    for (const auto& file : files->Files) ReadLines(IndexFilePath(*file), *result);
  }
  return result;
}

template <class F>
void TBookSet::AppendWordLists(std::string& result, F&& lookup) {
  for (const auto& book : FBooks) {
    if (!book->BReader) continue;
    std::unique_ptr<TStringList> lines = lookup(*book->BReader);
    if (!lines) continue;
    for (int i = 0; i < lines->Count(); ++i) {
      std::string line = Trim((*lines)[i]);
      if (line.empty()) continue;
      std::replace(line.begin(), line.end(), '\t', '\r');
      if (!result.empty()) result += '\r';
      result += line;
    }
  }
}

void TBookSet::SearchPhonIDX(const std::string& word, std::string& result) {
  result.clear();
  if (word.empty()) return;
  AppendWordLists(result, [&](TQLBReader& reader) { return reader.SearchPhonIDX(word); });
}

void TBookSet::SearchRPhonIDX(const std::string& word, std::string& result) {
  result.clear();
  if (word.empty()) return;
  AppendWordLists(result, [&](TQLBReader& reader) { return reader.SearchRPhonIDX(word); });
}

void TBookSet::SearchWordRootIDX(const std::string& word, std::string& result) {
  result.clear();
  AppendWordLists(result, [&](TQLBReader& reader) { return reader.SearchWordRootIDX(word); });
}

void TBookSet::SearchWordFragIDX(const std::string& word, std::string& result) {
  result.clear();
  AppendWordLists(result, [&](TQLBReader& reader) { return reader.SearchWordFragIDX(word); });
}
