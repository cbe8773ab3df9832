/*
 * Reads the documents, files, pictures, posting lists and word indexes of one book from its
 * container files, or passes the request to a remote book when one is set. A local read calls
 * CheckOpen, takes a snapshot of the shared streams, finds an offset through a sorted index and
 * reads the record there. Failed reads are tried again up to kMaxReadPasses, unless the data
 * itself is damaged. A file name missing from the main index may be looked up in the media lists.
 * The streams are guarded by lock_, the media search by mediaLock_.
 */
#include "library/bookfiles/containerreader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/logging.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/drivemonitor.h"
#include "library/bookfiles/payload.h"
#include "library/bookfiles/sortedlines.h"
#include "library/remote/remotebook.h"
#include "platform/files.h"
#include "platform/gui_dispatch.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::LowerCase;
using plat::SplitSkippingEmpty;
using plat::Trim;
using plat::UpperCase;

using namespace bookfiles;

namespace {

// Marks a failed or impossible read of a file. WillRepeat does not count it as lasting, so the
// loops that catch it try again while passes are left.
class EReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value is put together byte by byte, because the fields are not aligned: the length in a
// record head starts at byte 2.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Damaged data (over the cap, a bad or cut stream) gives the same error on every read;
// only a read that failed may pass when tried again.
bool WillRepeat(const std::exception& error) {
  const auto* inflate = dynamic_cast<const EDecompressError*>(&error);
  return inflate && inflate->Result() != TInflateResult::ReadFailed;
}

std::vector<std::string> Lookup(const plat::TFileStream* stream, const std::string& key,
                                const TSortedLineRules& rules = HexLineRules()) {
  // A null stream gives no values, so callers may pass an index that was not found without
  // checking it first.
  if (!stream) return {};
  return FindKey(TFileByteSource(*stream), key, rules);
}

std::string RemoveStars(std::string_view word) {
  std::string rest;
  for (char c : word) {
    if (c != '*') rest.push_back(c);
  }
  return rest;
}

// The comparison of the phonetic word indexes, with the word's wildcards.
int MatchWordKey(std::string_view lineKey, std::string_view word) {
  // An empty word is a prefix of every key.
  if (word.empty()) return 0;
  size_t star = word.find('*');
  if (star == std::string_view::npos) return CompareSortedKeys(lineKey, word);
  std::string rest = RemoveStars(word);
  bool leading = word.front() == '*';
  // A single star at the end makes a prefix search: for "ab*" the key "abc" is cut to "ab" and
  // matches.
  if (!leading && star == word.size() - 1) {
    return CompareSortedKeys(lineKey.substr(0, std::min(lineKey.size(), rest.size())), rest);
  }
  // With a star at the front or in the middle the stars are dropped and the whole key is compared,
  // so "a*b" finds the key "ab".
  return CompareSortedKeys(lineKey, rest);
}

// A line without a tab has an empty key, and AfterTab gives it an empty value.
std::string_view BeforeTab(std::string_view line) {
  size_t tab = line.find('\t');
  return tab == std::string_view::npos ? std::string_view() : line.substr(0, tab);
}

std::string AfterTab(std::string_view line) {
  size_t tab = line.find('\t');
  return tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
}

// The rules hold how to take the key from a line, how to compare it with the word and how to take
// the value. The comparison must agree with the order in which the index is sorted, or the search
// misses entries.
const TSortedLineRules& WildcardWordRules() {
  static const TSortedLineRules rules{BeforeTab, MatchWordKey, AfterTab};
  return rules;
}

const TSortedLineRules& PlainWordRules() {
  static const TSortedLineRules rules{
      BeforeTab, [](std::string_view a, std::string_view b) { return CompareSortedKeys(a, b); }, AfterTab};
  return rules;
}

bool EndsWithText(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && AnsiSameText(text.substr(text.size() - end.size()), end);
}

}  // namespace

// A copy of the stream pointers for one read. Shared ownership keeps a file open until the read
// ends, even when CheckOpen or UseUpdateDatabase drops or exchanges the reader's own pointer
// meanwhile.
struct TQLBReader::TStreams {
  std::shared_ptr<plat::TFileStream> idx, dat, altDat, altIdx, alt2Idx, updateDat;
};

// One configured media list with its open index. The path and title are handed to the drive
// monitor when the data file has to be located.
struct TQLBReader::TMediaEntry {
  std::string name;  // lower case
  std::string path;
  std::string title;
  bool checkBeside = false;  // a "Z_" list
  std::shared_ptr<plat::TFileStream> list;
};

// Opens the media lists but not the container itself, which is left to OpenFiles. ReadCDDBSection
// comes last because it builds file names from the folder and base name and reads the
// configuration.
TQLBReader::TQLBReader(std::string name, std::string path, std::string server, int32_t port)
    : name_(std::move(name)), server_(std::move(server)), port_(port) {
  TBookPath split = SplitBookPath(path);
  path_ = split.folder + split.name;
  folder_ = split.folder;
  base_ = split.name;
  cfg_ = std::make_unique<TMemIniFile>(folder_ + "mainbook.cfg");
  ReadCDDBSection();
}

TQLBReader::~TQLBReader() = default;

std::string TQLBReader::ContainerFileName(const std::string& suffix) const {
  // The suffix takes the place of the book's extension: folder "books/", name "a.qlb" and suffix
  // "_ALT.idx" give "books/QLB_a_ALT.idx".
  return folder_ + "QLB_" + ChangeFileExt(base_, suffix);
}

TQLBReader::TStreams TQLBReader::Snapshot() const {
  std::lock_guard guard(lock_);
  return {idx_, dat_, altDat_, altIdx_, alt2Idx_, updateDat_};
}

std::shared_ptr<plat::TFileStream> TQLBReader::DatStream() const {
  std::lock_guard guard(lock_);
  return dat_;
}

void TQLBReader::UseUpdateDatabase(std::shared_ptr<plat::TFileStream> olderDat) {
  std::lock_guard guard(lock_);
  // The data file in use becomes the update file and the older one takes its place as the base, so
  // the move out of dat_ has to come first. Setting the size to 0 makes BaseSize measure the new
  // base.
  updateDat_ = std::move(dat_);
  dat_ = std::move(olderDat);
  baseSize_ = 0;
}

// Can be called again at any time: streams that are open are kept and the missing ones are tried
// once more. Success depends on the main index and data file alone; the other files are optional.
bool TQLBReader::OpenFiles() {
  if (remote_) return true;
  std::lock_guard guard(lock_);
  try {
    auto openOptional = [&](std::shared_ptr<plat::TFileStream>& stream, const char* suffix) {
      if (!stream) stream = OpenIfExists(ContainerFileName(suffix));
    };
    openOptional(altIdx_, "_ALT.idx");
    openOptional(alt2Idx_, "_ALT2.idx");
    openOptional(altDat_, "_ALT.dat");
    openOptional(idx_, ".idx");
    openOptional(dat_, ".dat");
    datNative_ = ExistingNative(ContainerFileName(".dat"));
    // The age recorded here is what CheckOpen compares with later to notice an exchanged medium.
    datAge_ = plat::FileAge(datNative_);
    openOptional(phon_, "_Phon.idx");
    openOptional(rphon_, "_RPhon.idx");
    openOptional(root_, "_Root.idx");
    openOptional(frag_, "_Frag.idx");
    // The folder BasePath is a second place for the main index and data file; the alternate and
    // word indexes are not looked for there.
    if ((!idx_ || !dat_) && !BasePath.empty()) {
      std::string base = BasePath;
      if (base.back() != '/' && base.back() != '\\') base += '/';
      if (!idx_) idx_ = OpenIfExists(base + "QLB_" + ChangeFileExt(base_, ".idx"));
      if (!dat_) dat_ = OpenIfExists(base + "QLB_" + ChangeFileExt(base_, ".dat"));
    }
  } catch (const std::exception&) { LogError("Cannot open mainbook in:" + folder_ + "QLB_" + base_ + "_..."); }
  return idx_ && dat_;
}

bool TQLBReader::CheckOpen() {
  if (remote_) return true;
  {
    std::lock_guard guard(lock_);
    if (idx_ && dat_) {
      // Checked before every read: the path found at opening saves resolving it again.
      int64_t age = plat::FileAge(datNative_.empty() ? ExistingNative(ContainerFileName(".dat")) : datNative_);
      // An age of -1 is not taken as a change, so the open streams stay in use. When the age
      // differs, both streams are dropped together, because offsets from one index are valid only
      // in its own data file.
      if (age != -1 && age != datAge_) {
        // Another medium was put in: the open files belong to the old one.
        idx_.reset();
        dat_.reset();
      }
    }
    if (idx_ && dat_) return true;
  }
  // The lock is released before this loop, since OpenFiles takes it itself. Without a handler, or
  // on a thread other than the GUI thread, retry stays false and the loop ends in its first round.
  for (;;) {
    bool retry = false;
    // The handler asks the reader; a request thread must not open a window.
    if (OnDataMissing && plat::IsGuiThread()) OnDataMissing(*this, 1, retry);
    if (!retry) break;
    if (OpenFiles()) break;
  }
  std::lock_guard guard(lock_);
  return idx_ && dat_;
}

std::vector<std::string> TQLBReader::FindKey(const plat::TFileStream* stream, const std::string& key) {
  return Lookup(stream, key);
}

int64_t TQLBReader::BaseSize(const TStreams& streams) {
  std::lock_guard guard(lock_);
  // Zero means not measured yet. The size is kept because it is the border between ids of the base
  // file and ids of the update file.
  if (baseSize_ == 0 && streams.dat) baseSize_ = streams.dat->Size();
  return baseSize_;
}

// Finds the content of a record that holds none itself. A file named by the id comes first, such
// as "000000000042.qlx" for id 42, then the name with the extension ".qlx", then the name as
// given. No file gives empty data, while a file that cannot be read throws, so that the caller can
// try again.
HBArray TQLBReader::LoadLooseFile(int32_t siteId, const std::string& name) {
  if (auto path = ConfinedExisting(folder_, Zero12(siteId) + ".qlx")) {
    if (auto bytes = ReadNativeFile(*path)) return *bytes;
    throw EReadError("cannot read " + *path);
  }
  std::string looseName = name;
  // The handler is asked for a name only when the caller has none; if it gives none either, the
  // document stays empty.
  if (looseName.empty() && OnDocumentName) OnDocumentName(*this, siteId, looseName);
  if (looseName.empty()) return {};
  // Names through an update book carry the prefix too; it is removed for both.
  if (LowerCase(looseName).rfind("mainbook/", 0) == 0) looseName.erase(0, 9);
  std::optional<std::string> path = ConfinedExisting(folder_, ChangeFileExt(looseName, ".qlx"));
  if (!path) path = ConfinedExisting(folder_, looseName);
  if (!path) return {};
  if (auto bytes = ReadNativeFile(*path)) return *bytes;
  throw EReadError("cannot read " + *path);
}

// Reads one record: a head of 8 bytes with the length in bytes 2 to 5 and the packed flag in byte
// 6, then the data. A record with length 50 at offset 100 has its data in bytes 108 to 157.
// Offsets below zero and heads cut off by the end of the file give empty data; failed reads throw.
HBArray TQLBReader::ReadRecord(const plat::TFileStream& file, int64_t offset, bool loose, int32_t siteId,
                               const std::string& name) {
  if (offset < 0) return {};
  uint8_t head[8];
  int64_t n = file.ReadAt(offset, head, sizeof head);
  if (n < 0) throw EReadError("cannot read " + file.Path());
  if (n < static_cast<int64_t>(sizeof head)) return {};
  int32_t length = Le32(head + 2);
  bool compressed = head[6] != 0;
  HBArray data;
  if (length > 0) {
    int64_t size = file.Size();
    // Checked before memory is reserved, so a damaged length cannot ask for more than the file
    // holds. The subtraction is done in 64 bits and cannot overflow.
    if (size < 0 || length > size - offset - 8) throw EReadError("record passes the end of " + file.Path());
    // A packed record is inflated as it is read: its packed bytes are never held whole.
    if (compressed) return DecompressBytesAt(TFileByteSource(file), offset + 8, length);
    data.resize(static_cast<size_t>(length));
    if (file.ReadAt(offset + 8, data.data(), length) != length) throw EReadError("cannot read " + file.Path());
  } else if (loose) {
    data = LoadLooseFile(siteId, name);
  }
  // Packed data from the record itself has already been returned above, so what is unpacked here
  // came from a loose file, to which the flag in the head applies too.
  if (compressed && !data.empty()) data = DecompressBytes(data);
  return data;
}

HBArray TQLBReader::ReadAltRecord(const TStreams& streams, int32_t siteId) {
  // The alternate index is keyed by the id as hexadecimal text, and its value is the offset in the
  // alternate data file, also in hexadecimal.
  std::vector<std::string> values = Lookup(streams.altIdx.get(), IntToHex8(siteId));
  if (values.empty() || !streams.altDat) return {};
  return ReadRecord(*streams.altDat, Hex8ToInt(values.front()), false, siteId, {});
}

// The id is itself the byte offset of the record. With an update file, ids count on past the end
// of the base: with a base of 1000 bytes, id 1500 is offset 500 of the update file. Id 0 also goes
// to the update file, at offset 0. A book without a main data file is served from the alternate
// one.
HBArray TQLBReader::ReadItemPass(int32_t siteId, const std::string& name, const TStreams& streams) {
  if (streams.dat) {
    int64_t base = BaseSize(streams);
    if (base > 0 && streams.updateDat && (siteId > base || siteId == 0)) {
      return ReadRecord(*streams.updateDat, siteId == 0 ? 0 : siteId - base, true, siteId, name);
    }
    return ReadRecord(*streams.dat, siteId, true, siteId, name);
  }
  if (streams.altDat) return ReadAltRecord(streams, siteId);
  return {};
}

// Reports failure through empty data and a log line, so callers need no handler for read errors. A
// document that is simply absent is empty too, but is not logged.
void TQLBReader::ReadItem(int32_t siteId, const std::string& name, HBArray& data) {
  data.clear();
  if (remote_) {
    data = remote_->QLB_ReadItemCached(name_, siteId);
    return;
  }
  CheckOpen();
  for (int pass = 1;; ++pass) {
    try {
      // A new snapshot is taken for each pass, because the CheckOpen between passes may have
      // opened other streams.
      data = ReadItemPass(siteId, name, Snapshot());
      return;
    } catch (const std::exception& e) {
      data.clear();
      if (pass == kMaxReadPasses || WillRepeat(e)) {
        LogError("Cannot read document " + std::to_string(siteId) + " of book " + name_ + ": " + e.what());
        return;
      }
    }
    CheckOpen();
  }
}

void TQLBReader::ReadALTItem(int32_t siteId, HBArray& data) {
  data.clear();
  if (remote_) {
    data = remote_->QLB_ReadALTItem(name_, siteId);
    return;
  }
  CheckOpen();
  for (int pass = 1;; ++pass) {
    try {
      TStreams streams = Snapshot();
      // The main data file is used only when there is no alternate one. An id missing from an
      // existing alternate index gives empty data.
      data = streams.altDat ? ReadAltRecord(streams, siteId) : ReadItemPass(siteId, {}, streams);
      return;
    } catch (const std::exception& e) {
      data.clear();
      if (pass == kMaxReadPasses || WillRepeat(e)) {
        LogError("Cannot read the alternate document " + std::to_string(siteId) + " of book " + name_ + ": " +
                 e.what());
        return;
      }
    }
    CheckOpen();
  }
}

// The name goes in and out: on success it is replaced by the name that DecompressIfQlc leaves, and
// LoadPicture takes the picture format from it.
void TQLBReader::LoadFile(std::string& name, HBArray& data) {
  data.clear();
  if (remote_) {
    data = remote_->QLB_LoadFileCached(name_, name);
    try {
      DecompressIfQlc(data, name);
    } catch (const std::exception& e) {
      data.clear();
      LogError("Cannot read file " + name + " of book " + name_ + ": " + e.what());
    }
    return;
  }
  CheckOpen();
  for (int pass = 1;; ++pass) {
    try {
      TStreams streams = Snapshot();
      // Unpacking works on copies, so a failed pass leaves the requested name unchanged for the
      // next pass and for the log.
      std::string found = name;
      HBArray bytes;
      if (streams.dat) {
        std::vector<std::string> values = Lookup(streams.idx.get(), name);
        // The media lists are asked only after the main index has no entry for the name, and their
        // result ends the call without a retry.
        if (values.empty() && hasMedia_) {
          // Data from a medium is returned as read.
          SearchCDDB(name, data);
          return;
        }
        // The book name is put in front for a record whose content is a loose file; LoadLooseFile
        // removes the prefix when it is "mainbook/".
        if (!values.empty()) bytes = ReadItemPass(Hex8ToInt(values.front()), name_ + "/" + name, streams);
      } else if (streams.altDat) {
        std::vector<std::string> values = Lookup(streams.alt2Idx.get(), name);
        // The id -1 is a filler: with loose files ruled out, ReadRecord does not use it.
        if (!values.empty()) bytes = ReadRecord(*streams.altDat, Hex8ToInt(values.front()), false, -1, {});
      }
      DecompressIfQlc(bytes, found);
      data = std::move(bytes);
      name = found;
      return;
    } catch (const std::exception& e) {
      data.clear();
      if (pass == kMaxReadPasses || WillRepeat(e)) {
        LogError("Cannot read file " + name + " of book " + name_ + ": " + e.what());
        return;
      }
    }
    CheckOpen();
  }
}

bool TQLBReader::FileExists(const std::string& name) {
  try {
    // A remote book has to deliver the file to answer, and an empty file counts as absent.
    if (remote_) return !remote_->QLB_LoadFileCached(name_, name).empty();
    CheckOpen();
    // For a local book only the main index decides; a file that is found solely in a media list or
    // the alternate index is reported as absent.
    return !Lookup(Snapshot().idx.get(), name).empty();
  } catch (const std::exception&) { return false; }
}

std::unique_ptr<TQLBitmap> TQLBReader::LoadPicture(const std::string& name) {
  std::string file = name;
  // The index is searched with backslashes and without what follows a comma: "img/a.gif,50" is
  // looked up as "img\a.gif".
  for (char& c : file) {
    if (c == '/') c = '\\';
  }
  if (size_t comma = file.find(','); comma != std::string::npos) file.resize(comma);
  HBArray data;
  LoadFile(file, data);
  if (data.empty()) return nullptr;
  // Taken after loading, since LoadFile may have changed the name and with it the extension.
  std::string ext = UpperCase(ExtractFileExt(file));
  TPictureFormat format;
  if (ext == ".GIF") {
    format = TPictureFormat::Gif;
  } else if (ext == ".JPG" || ext == ".JPEG") {
    format = TPictureFormat::Jpeg;
  } else if (LowerCase(ext).find(".tif") != std::string::npos) {
    format = TPictureFormat::Tiff;
  } else if (ext == ".BMP") {
    format = TPictureFormat::Bmp;
  } else {
    return nullptr;
  }
  std::string error;
  std::unique_ptr<TQLBitmap> picture = DecodePicture(data, format, &error);
  if (!picture && format == TPictureFormat::Tiff)
    LogDebug("Exception LoadPicture:" + name);
  else if (!picture)
    LogWarning("Cannot load picture " + name + ": " + error);
  return picture;
}

// Turns a posting list into site ids, each with its weight as the object tag. The list is a run of
// 4-byte little-endian integers in the ".dat" file that belongs to the index. A negative number is
// the weight of the id after it: 12, -3, 40 gives "12" with tag 0 and "40" with tag 3. The local
// path returns an empty list, not null, when reading fails.
std::unique_ptr<TStringList> TQLBReader::ReadSiteIDs(const std::string& indexFile, int32_t offset, int32_t count) {
  if (remote_) {
    std::unique_ptr<TStringList> list = remote_->QLB_ReadSiteIDs(name_, indexFile, offset, count);
    // Callers get a list in every case, so a null answer from the remote side becomes an empty
    // one.
    return list ? std::move(list) : std::make_unique<TStringList>();
  }
  auto list = std::make_unique<TStringList>();
  for (int attempt = 1; attempt <= kMaxReadPasses; ++attempt) {
    if (!CheckOpen()) break;
    // Each pass starts with an empty list, so nothing from a failed pass is returned or doubled.
    list = std::make_unique<TStringList>();
    try {
      if (offset < 0) {
        // An index line without a posting list carries its one site id in the count.
        list->Add(std::to_string(count));
        break;
      }
      std::optional<std::string> path = ConfinedExisting(folder_, ChangeFileExt(indexFile, ".dat"));
      if (!path) throw EReadError("no posting file for " + indexFile);
      std::unique_ptr<plat::TFileStream> file = plat::TFileStream::Open(*path);
      if (!file) throw EReadError("cannot open " + *path);
      // The count is widened before it is multiplied, since count * 4 could overflow 32 bits. The
      // check also comes before the buffer is reserved.
      if (count > 0 && file->Size() - offset < int64_t{count} * 4) {
        throw EReadError("posting list passes the end of " + *path);
      }
      std::vector<uint8_t> bytes(static_cast<size_t>(count > 0 ? count : 0) * 4);
      if (!bytes.empty() && file->ReadAt(offset, bytes.data(), static_cast<int64_t>(bytes.size())) !=
                                static_cast<int64_t>(bytes.size())) {
        throw EReadError("cannot read " + *path);
      }
      int64_t weight = 0;
      for (size_t at = 0; at < bytes.size(); at += 4) {
        int32_t value = Le32(bytes.data() + at);
        if (value < 0) {
          // Negated in 64 bits, because the smallest 32-bit number has no positive counterpart in
          // 32 bits.
          weight = -int64_t{value};
        } else {
          list->AddObject(std::to_string(value), static_cast<TStringList::TObjectTag>(weight));
          // A weight holds for one id only; the next id without a weight of its own gets 0.
          weight = 0;
        }
      }
      break;
    } catch (const std::exception& e) {
      if (attempt == kMaxReadPasses) LogError("Cannot read the posting list of " + indexFile + ": " + e.what());
    }
  }
  return list;
}

std::vector<std::string> TQLBReader::AllDocumentLines() {
  std::vector<std::string> lines;
  // The index is taken as it stands, without CheckOpen, so the files must be open already. No
  // index, an empty one and a failed read all give an empty result.
  std::shared_ptr<plat::TFileStream> idx = Snapshot().idx;
  if (!idx) return lines;
  int64_t size = idx->Size();
  if (size <= 0) return lines;
  std::string text(static_cast<size_t>(size), '\0');
  if (idx->ReadAt(0, text.data(), size) != size) return lines;
  return SplitSkippingEmpty(text, "\r\n");
}

// Calls visit with the id from each line of the main index while holding one piece of the file at
// a time. False means that a piece could not be read; the ids before it have been visited by then,
// so the caller must not take them for the full set.
bool TQLBReader::ForEachDocumentSiteId(const std::function<void(int32_t)>& visit) {
  std::shared_ptr<plat::TFileStream> idx = Snapshot().idx;
  if (!idx) return true;
  const int64_t size = idx->Size();
  if (size <= 0) return true;
  // The lines as AllDocumentLines splits them (at every CR and LF, empty ones left out);
  // only a line's first 8 characters are kept, across the pieces' borders too. Small
  // pieces: the book set checks every book as it opens, and a fresh process pays for
  // each page of memory it touches.
  constexpr int64_t kPiece = 1 << 16;
  // Plain new leaves the characters uninitialized, so pages of the buffer are not touched before
  // the read fills them; a small index gets a buffer of its own size.
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(std::min(size, kPiece))]);
  char head[8];
  size_t headLength = 0;
  bool inLine = false;
  for (int64_t offset = 0; offset < size;) {
    const int64_t want = std::min(size - offset, kPiece);
    if (idx->ReadAt(offset, buffer.get(), want) != want) return false;
    offset += want;
    const char* at = buffer.get();
    const char* const end = at + want;
    while (at < end) {
      const char c = *at;
      if (c == '\r' || c == '\n') {
        if (inLine) visit(Hex8ToInt(std::string_view(head, headLength)));
        inLine = false;
        headLength = 0;
        ++at;
        continue;
      }
      inLine = true;
      // The rest of the line up to the next CR or LF in this piece.
      const char* lf = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
      // The CR is searched only up to the LF found before, so the nearer of the two ends the line.
      const char* stop = lf ? lf : end;
      const char* cr = static_cast<const char*>(memchr(at, '\r', static_cast<size_t>(stop - at)));
      if (cr) stop = cr;
      // Takes up where the last piece stopped: if a piece ended after 5 characters of a line, the
      // next adds the remaining 3. Once the head is full, the rest of the line is skipped in one
      // step.
      for (; at < stop && headLength < sizeof head; ++at) head[headLength++] = *at;
      at = stop;
    }
  }
  // The last line may lack a line end and is still owed its visit.
  if (inLine) visit(Hex8ToInt(std::string_view(head, headLength)));
  return true;
}

std::unique_ptr<TStringList> TQLBReader::AllDocumentOffsets() {
  auto list = std::make_unique<TStringList>();
  std::shared_ptr<plat::TFileStream> idx = Snapshot().idx;
  if (!idx) return list;
  int64_t size = idx->Size();
  if (size <= 0) return list;
  std::string text(static_cast<size_t>(size), '\0');
  if (idx->ReadAt(0, text.data(), size) != size) return list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are kept, unlike in AllDocumentLines, so an entry's position in the list is its
    // line's position in the index.
    list->Add(text.substr(start, std::min<size_t>(end - start, 8)));
    // CR LF is passed as one line end: in "ab\r\ncd" the end is at 2 and the next line starts at
    // 4. A line end at the very end of the text adds no empty entry.
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return list;
}

// Reads the length and packed flag without loading the document. It neither opens files nor tries
// again, and the two results are set only when it returns true.
bool TQLBReader::ReadRecordHeader(int32_t siteId, int32_t& length, bool& compressed) {
  TStreams streams = Snapshot();
  if (!streams.dat || siteId < 0) return false;
  const plat::TFileStream* file = streams.dat.get();
  int64_t offset = siteId;
  int64_t base = BaseSize(streams);
  // The same choice of file as in ReadItemPass; the two must stay in step, or the head would
  // describe another record than the one that is read.
  if (base > 0 && streams.updateDat && (siteId > base || siteId == 0)) {
    file = streams.updateDat.get();
    offset = siteId == 0 ? 0 : siteId - base;
  }
  uint8_t head[8];
  if (file->ReadAt(offset, head, sizeof head) != static_cast<int64_t>(sizeof head)) return false;
  length = Le32(head + 2);
  compressed = head[6] != 0;
  return true;
}

// --- Word indexes --------------------------------------------------------------------------

std::unique_ptr<TStringList> TQLBReader::SearchWords(const std::shared_ptr<plat::TFileStream>& stream,
                                                     const std::string& word, bool wildcards) {
  // A wildcard search returns the values of all matching lines, a plain one just the first value.
  // A word that is not found gives an empty list.
  auto list = std::make_unique<TStringList>();
  std::vector<std::string> values = Lookup(stream.get(), word, wildcards ? WildcardWordRules() : PlainWordRules());
  if (wildcards) {
    for (std::string& value : values) list->Add(std::move(value));
  } else if (!values.empty()) {
    list->Add(std::move(values.front()));
  }
  return list;
}

// Null means that the book has no such index, an empty list that the word is not in it. The stream
// is copied under the lock and searched outside it, so a long search does not hold up other
// threads.
std::unique_ptr<TStringList> TQLBReader::SearchPhonIDX(const std::string& word) {
  if (remote_) return remote_->QLB_SearchPhonIDX(name_, word);
  std::shared_ptr<plat::TFileStream> stream;
  {
    std::lock_guard guard(lock_);
    stream = phon_;
  }
  return stream ? SearchWords(stream, word, true) : nullptr;
}

// Works as SearchPhonIDX does, wildcards included, on the index held in rphon_.
std::unique_ptr<TStringList> TQLBReader::SearchRPhonIDX(const std::string& word) {
  if (remote_) return remote_->QLB_SearchRPhonIDX(name_, word);
  std::shared_ptr<plat::TFileStream> stream;
  {
    std::lock_guard guard(lock_);
    stream = rphon_;
  }
  return stream ? SearchWords(stream, word, true) : nullptr;
}

std::unique_ptr<TStringList> TQLBReader::SearchWordRootIDX(const std::string& word) {
  if (remote_) return remote_->QLB_SearchWordRootIDX(name_, word);
  std::shared_ptr<plat::TFileStream> stream;
  {
    std::lock_guard guard(lock_);
    stream = root_;
  }
  if (stream) return SearchWords(stream, word, false);
  // Without an index the word stands for itself, so the caller can search on with the result. With
  // an index, a word it lacks gives an empty list instead.
  auto list = std::make_unique<TStringList>();
  list->Add(word);
  return list;
}

std::unique_ptr<TStringList> TQLBReader::SearchWordFragIDX(const std::string& word) {
  if (remote_) return remote_->QLB_SearchWordFragIDX(name_, word);
  std::shared_ptr<plat::TFileStream> stream;
  {
    std::lock_guard guard(lock_);
    stream = frag_;
  }
  if (stream) return SearchWords(stream, word, false);
  // The same fallback as in SearchWordRootIDX: the word itself when the book has no such index.
  auto list = std::make_unique<TStringList>();
  list->Add(word);
  return list;
}

// --- Media lists ---------------------------------------------------------------------------

void TQLBReader::ReadCDDBSection() {
  TStringList names;
  cfg_->ReadSection("CDDB", names);
  // SearchCDDB goes through the lists in this order, so sorting makes the names decide which list
  // is asked first, not their order in the configuration.
  names.Sort();
  for (int i = 0; i < names.Count(); ++i) {
    try {
      const std::string& name = names[i];
      std::string lower = AnsiLowerCase(name);
      // The name becomes part of a file name, so one with a separator, a colon or a NUL is left
      // out.
      if (!PlainComponent(lower)) continue;
      std::shared_ptr<plat::TFileStream> list = OpenIfExists(ContainerFileName("_CDDB_" + lower + ".idx"));
      if (!list) continue;
      TMediaEntry entry;
      entry.name = lower;
      // Each name in the section is also the name of a section of its own, which holds the path
      // and title.
      entry.path = cfg_->ReadString(name, "path", "");
      entry.title = cfg_->ReadString(name, "title", "");
      entry.checkBeside = UpperCase(name).rfind("Z_", 0) == 0;
      entry.list = std::move(list);
      media_.push_back(std::move(entry));
      // Tells LoadFile that a search in the media lists is worthwhile.
      hasMedia_ = true;
    } catch (const std::exception&) {
      // A list that cannot be opened is left out.
    }
  }
}

// An empty path stands for the book's folder. The path "D:" and the list "disc1" give
// "D:\QLB_mainbook_CDDB_disc1.dat".
std::string TQLBReader::MediaDataFile(const std::string& path, const std::string& listName) const {
  std::string folder = path;
  if (folder.empty()) {
    folder = folder_;
  } else if (folder.back() != '\\' && folder.back() != '/') {
    folder += '\\';
  }
  // The middle part is fixed; it does not follow the book's name.
  return folder + "QLB_mainbook_CDDB_" + listName + ".dat";
}

void TQLBReader::SearchCDDB(const std::string& name, HBArray& data) {
  data.clear();
  // Locating a medium may process messages while it asks; a request met then must not
  // search again on this thread, which holds the lists.
  if (mediaOwner_.load() == std::this_thread::get_id()) return;
  std::lock_guard guard(mediaLock_);
  mediaOwner_.store(std::this_thread::get_id());
  // Clears the owner on every way out, exceptions included. It is declared after the guard and so
  // destroyed before it: the mark is gone before another thread can take the lock and set its own.
  struct TRelease {
    std::atomic<std::thread::id>& owner;
    ~TRelease() { owner.store(std::thread::id()); }
  } release{mediaOwner_};
  // The first list that yields a position ends the search, even when its medium is not found or
  // its record cannot be read. After an exception the next list is tried.
  for (TMediaEntry& entry : media_) {
    try {
      std::vector<std::string> values = Lookup(entry.list.get(), name);
      if (values.empty()) continue;
      // The monitor is made at the first hit, so a book whose media are never needed does without
      // one.
      if (!monitor_)
        monitor_ = MakeDriveMonitor([this](const std::string& candidate) { return CheckCDDBFile(candidate); });
      // While this name is empty, CheckCDDBFile accepts every candidate the monitor offers.
      soughtName_.clear();
      std::string path = Trim(entry.path);
      // For these lists the hit so far serves only as a hint. The position is taken again from the
      // index beside the located data file, and with the name set, CheckCDDBFile turns down a
      // medium whose index lacks it.
      if (entry.checkBeside) {
        values.clear();
        soughtName_ = name;
        path = monitor_->Locate(path, entry.title);
        if (!path.empty()) {
          std::string beside = ChangeFileExt(path, ".idx");
          LogDebug("Search in CDDB:" + beside + " for File:" + name);
          std::shared_ptr<plat::TFileStream> list = OpenIfExists(beside);
          values = Lookup(list.get(), name);
        }
        if (values.empty()) continue;
      }
      // A path ending in ".dat" names the data file itself; anything else is a folder to which the
      // fixed file name is added.
      if (!EndsWithText(path, ".dat")) path = MediaDataFile(path, entry.name);
      path = monitor_->Locate(path, entry.title);
      if (!path.empty()) data = ReadMediaRecord(path, Hex8ToInt(values.front()));
      return;
    } catch (const std::exception&) { LogError("Exception in CDDB search File:" + name); }
  }
}

// Judges a candidate file for the drive monitor. The answer is yes unless a name is sought and an
// index exists beside the candidate; then the name has to be in that index.
bool TQLBReader::CheckCDDBFile(const std::string& candidatePath) {
  bool result = true;
  if (candidatePath.empty()) return result;
  try {
    std::string path = candidatePath;
    // Removes a doubled backslash after the drive, so "D:\\x.dat" becomes "D:\x.dat".
    if (path.size() >= 4 && path[1] == ':' && path[2] == '\\' && path[3] == '\\') path.erase(2, 1);
    path = ChangeFileExt(path, ".idx");
    if (!path.empty() && !soughtName_.empty() && !ExistingNative(path).empty()) {
      // Set before the lookup, so an exception during it turns the candidate down.
      result = false;
      LogDebug("CALLBACK Search in CDDB:" + path + " for File:" + soughtName_);
      std::shared_ptr<plat::TFileStream> list = OpenIfExists(path);
      result = !Lookup(list.get(), soughtName_).empty();
      if (result) LogDebug("ok, file in CDDB!");
    }
  } catch (const std::exception& e) { LogError(std::string("Exception in CALLBACK check CDDB:") + e.what()); }
  return result;
}

HBArray TQLBReader::ReadMediaRecord(const std::string& path1252, int64_t offset) {
  // Errors end the read silently.
  std::shared_ptr<plat::TFileStream> file = OpenIfExists(path1252);
  if (!file || offset < 0) return {};
  try {
    int64_t size = file->Size();
    // The head on a medium differs from that of a container record: header length in bytes 0 to 3,
    // data length in 4 to 7 and the packed flag in byte 8. Parameters fill the header from byte 10
    // on. With a header length of 30 there are 20 parameter bytes and the data starts 30 bytes
    // after the offset.
    uint8_t head[10];
    if (file->ReadAt(offset, head, sizeof head) != static_cast<int64_t>(sizeof head)) return {};
    int32_t headerLength = Le32(head);
    int32_t length = Le32(head + 4);
    bool compressed = head[8] != 0;
    // The lower bound of 10 keeps the parameter size computed below from becoming negative, and
    // the upper one limits it to what the file holds.
    if (headerLength < 10 || length < 0 || headerLength > size - offset) return {};
    std::string params(static_cast<size_t>(headerLength - 10), '\0');
    if (!params.empty() && file->ReadAt(offset + 10, params.data(), static_cast<int64_t>(params.size())) !=
                               static_cast<int64_t>(params.size())) {
      return {};
    }
    // The parameters are separated by NUL and end at the first empty one. They are written to the
    // debug log and have no effect on the data.
    for (size_t at = 0; at < params.size();) {
      size_t end = params.find('\0', at);
      if (end == std::string::npos) end = params.size();
      if (end == at) break;
      LogDebug("FileParam:" + params.substr(at, end - at));
      at = end + 1;
    }
    // Checked against the rest of the file before the data buffer is reserved, as the length comes
    // from the medium.
    if (length > size - offset - headerLength) return {};
    HBArray data(static_cast<size_t>(length));
    if (length > 0 && file->ReadAt(offset + headerLength, data.data(), length) != length) return {};
    if (compressed) data = DecompressBytes(data);
    return data;
  } catch (const std::exception&) { return {}; }
}
