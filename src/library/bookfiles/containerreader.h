#pragma once
// TQLBReader: the document container of one book. Documents by site id (the byte offset of
// a record in QLB_<base>.dat), files by name through the file index QLB_<base>.idx,
// alternate versions, loose document files, pictures, posting lists of the search indexes,
// the word indexes and the media lists on other volumes. A book with a server opens no
// file and forwards every call to its remote client.
//
// Reads are positioned: the reader keeps no shared read position, so the GUI thread and
// the document server's threads may call it at the same time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memini.h"
#include "core/routines.h"
#include "library/bookfiles/bytesource.h"
#include "platform/filestream.h"
#include "platform/qlbitmap.h"
#include "platform/stringlist.h"

class IRemoteBook;
class IDriveMonitor;

// A failing document read is tried this many times before it gives up; damaged data,
// which fails the same way every time, only once.
constexpr int kMaxReadPasses = 3;

class TQLBReader {
 public:
  // Raised while ".idx" or ".dat" is not open (reason 1). Setting retry makes the reader
  // open the files again. Raised only on the GUI thread; elsewhere the answer is no retry.
  using TDataMissingEvent = std::function<void(TQLBReader& sender, int reason, bool& retry)>;
  // Asked for the name of a document stored as a loose file when the caller gave none.
  using TDocumentNameEvent = std::function<void(TQLBReader& sender, int32_t siteId, std::string& name)>;

  // Name: the book's name as requests and loose-file names use it. Path: a Windows-1252
  // path whose folder is the book folder and whose file name is the container base.
  // Reads the book configuration and opens the media lists; no container file yet.
  TQLBReader(std::string name, std::string path, std::string server = {}, int32_t port = 0);
  ~TQLBReader();
  TQLBReader(const TQLBReader&) = delete;
  TQLBReader& operator=(const TQLBReader&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Server() const { return server_; }
  int32_t Port() const { return port_; }
  const std::string& BookFolder() const { return folder_; }
  // The container file with the suffix: folder + "QLB_" + base with its extension replaced.
  std::string ContainerFileName(const std::string& suffix) const;

  // Set before OpenFiles: the folder where ".idx" and ".dat" are taken from when the book
  // folder lacks them.
  std::string BasePath;
  TDataMissingEvent OnDataMissing;
  TDocumentNameEvent OnDocumentName;
  // Not owned; set for a book with a server.
  void SetRemote(IRemoteBook* remote) { remote_ = remote; }
  IRemoteBook* Remote() const { return remote_; }

  // True when ".idx" and ".dat" are open; always true for a remote book.
  bool OpenFiles();
  // Reopens a changed ".dat" and asks about missing data; true when both are open.
  bool CheckOpen();

  // The values of the lines of a sorted-line file whose key matches (empty without file).
  static std::vector<std::string> FindKey(const plat::TFileStream* stream, const std::string& key);

  // The document at the site id; name is the book name, "/" and the file name when known.
  void ReadItem(int32_t siteId, const std::string& name, HBArray& data);
  void ReadALTItem(int32_t siteId, HBArray& data);
  // A file by name; a name ending in ".qlc" loses it when the content was decompressed.
  void LoadFile(std::string& name, HBArray& data);
  bool FileExists(const std::string& name);
  // Null when the file is missing, not a picture or cannot be decoded.
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name);
  // The posting list of a search-index entry; each entry's tag holds its weight.
  std::unique_ptr<TStringList> ReadSiteIDs(const std::string& indexFile, int32_t offset, int32_t count);

  // The book configuration "mainbook.cfg" of the book folder, read at creation; owned.
  TMemIniFile& GetCfg() { return *cfg_; }
  // The value field of every line of ".idx", empty lines included.
  std::unique_ptr<TStringList> AllDocumentOffsets();
  // Every line of ".idx" as written (value and key), empty lines left out.
  std::vector<std::string> AllDocumentLines();
  // Hands visit the site id of every line of AllDocumentLines (Hex8ToInt of its first 8
  // characters), in their order, read in pieces without keeping the lines or the ids; false
  // when the index could not be read whole.
  bool ForEachDocumentSiteId(const std::function<void(int32_t)>& visit);

  // The 8-byte record header at a site id: payload length and compressed flag. False when
  // there is no such record.
  bool ReadRecordHeader(int32_t siteId, int32_t& length, bool& compressed);

  // When an update book replaces this book's database: this reader's ".dat" becomes the
  // update file and the older book's ".dat" its ".dat". Site ids above the older file's
  // size, and site id 0, then read from the update file.
  void UseUpdateDatabase(std::shared_ptr<plat::TFileStream> olderDat);
  std::shared_ptr<plat::TFileStream> DatStream() const;

  // Word indexes. Phonetic lookups: null when the index is missing. Root and fragment
  // lookups: at most one value; the word itself when the index is missing.
  std::unique_ptr<TStringList> SearchPhonIDX(const std::string& word);
  std::unique_ptr<TStringList> SearchRPhonIDX(const std::string& word);
  std::unique_ptr<TStringList> SearchWordRootIDX(const std::string& word);
  std::unique_ptr<TStringList> SearchWordFragIDX(const std::string& word);

  // Media lists.
  void ReadCDDBSection();
  bool HasMediaLists() const { return hasMedia_; }
  void SearchCDDB(const std::string& name, HBArray& data);
  bool CheckCDDBFile(const std::string& candidatePath);

 private:
  struct TStreams;
  struct TMediaEntry;

  TStreams Snapshot() const;
  int64_t BaseSize(const TStreams& streams);
  HBArray ReadItemPass(int32_t siteId, const std::string& name, const TStreams& streams);
  HBArray ReadRecord(const plat::TFileStream& file, int64_t offset, bool loose, int32_t siteId,
                     const std::string& name);
  HBArray LoadLooseFile(int32_t siteId, const std::string& name);
  HBArray ReadAltRecord(const TStreams& streams, int32_t siteId);
  std::unique_ptr<TStringList> SearchWords(const std::shared_ptr<plat::TFileStream>& stream, const std::string& word,
                                           bool wildcards);
  HBArray ReadMediaRecord(const std::string& path1252, int64_t offset);
  std::string MediaDataFile(const std::string& path, const std::string& listName) const;

  std::string name_;
  std::string server_;
  int32_t port_ = 0;
  std::string path_;
  std::string folder_;
  std::string base_;
  std::unique_ptr<TMemIniFile> cfg_;

  mutable std::mutex lock_;
  std::shared_ptr<plat::TFileStream> idx_, dat_, altDat_, altIdx_, alt2Idx_;
  std::shared_ptr<plat::TFileStream> phon_, rphon_, root_, frag_;
  std::shared_ptr<plat::TFileStream> updateDat_;
  std::string datNative_;
  int64_t datAge_ = -1;
  int64_t baseSize_ = 0;

  std::mutex mediaLock_;
  std::atomic<std::thread::id> mediaOwner_;
  std::vector<TMediaEntry> media_;
  bool hasMedia_ = false;
  std::unique_ptr<IDriveMonitor> monitor_;
  std::string soughtName_;

  IRemoteBook* remote_ = nullptr;
};
