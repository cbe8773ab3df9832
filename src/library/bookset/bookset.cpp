/*
 * Keeps the open books in FBooks and answers reads of files, pictures and documents across them.
 * AddBook has OpenBook make a book's readers, reports damage, merges the book into the list by its
 * mode and can go on to its sub-books, which come back through AddBook. Reads generally ask the
 * update books of the same key first and then the book GetBReader picks. The order of FBooks
 * matters: it settles which update is asked first and which book stands in for an unknown key. The
 * container readers call back into the set about missing data and document names.
 */
#include "library/bookset/bookset.h"
#include "library/bookset/hitlist.h"

#include <algorithm>
#include <cstdio>

#include "core/globals.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::SameText;

namespace {

constexpr char kMainBook[] = "mainbook/mainbook";
constexpr char kProbeName[] = "qlprobe.$$$";
// The password a server is asked with when the book's section names none. A setting of
// the product configuration, so that a server with another one needs no new program.
constexpr char kDefaultRemotePassword[] = "tarv7306";

std::string Replace(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

// The folder part with its last delimiter, either delimiter counting.
std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Creates and deletes a probe file; true when the folder is writable.
bool Probe(const std::string& nativeFolder) {
  const std::string probe = nativeFolder + kProbeName;
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (!file) return false;
  std::fclose(file);
  return std::remove(probe.c_str()) == 0;
}

// Product configuration section of a book key.
std::string SectionOf(const std::string& key, bool local) {
  // For a local book the first part of the key names the section, for a remote one the second:
  // "books/b1/b1" gives "books" or "b1". A key without "/" is its own section.
  size_t slash = key.find('/');
  if (slash == std::string::npos) return key;
  if (local) return key.substr(0, slash);
  std::string rest = key.substr(slash + 1);
  return rest.substr(0, rest.find('/'));
}

}  // namespace

size_t TBookSet::KeptTextBudget(uint64_t physicalBytes) {
  constexpr uint64_t kMost = uint64_t{1} << 30;
  // A sixteenth of 8 GB is 512 MB and is taken as it is; 1 GB would give 64 MB and is raised to
  // 128 MB, 32 GB would give 2 GB and is cut to 1 GB.
  return static_cast<size_t>(std::clamp<uint64_t>(physicalBytes / 16, kKeptTextBytes, kMost));
}

TBookSet::TBookSet(std::string programDir, size_t keptTextBytes)
    : FHitTexts(std::make_shared<THitTexts>()),
      FKeptTexts(keptTextBytes),
      FProgramDir(programDir.empty() ? ProgramDir : std::move(programDir)) {
  if (!FProgramDir.empty() && FProgramDir.back() != '/' && FProgramDir.back() != '\\') FProgramDir += '/';
  FWildcards = GlobalTools ? GlobalTools->FOptions.Values(Opt::WILDCARDS) : "*";
  for (char c : FWildcards) FWildcardSet.insert(static_cast<uint8_t>(c));
  const std::string native = plat::NativePath(FProgramDir);
  // The program folder and DynData must both pass the probe. Otherwise FDynDataDir stays empty,
  // and ListsDataDir hands that empty name to the reader's lists.
  if (Probe(native)) {
    const std::string dyn = native + "DynData/";
    if (plat::CreateFolders(dyn) && Probe(dyn)) FDynDataDir = FProgramDir + "DynData";
  }
  // Made here, not by the first search, which would pay for starting its thread.
  FIndexListWatch = std::make_unique<plat::TFileWatch>(plat::NativePath(FProgramDir + ProductConfigFileName));
}

TBookSet::~TBookSet() = default;

std::string TBookSet::ReadCfgString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const TMemIniFile ini(FProgramDir + ProductConfigFileName);
  return ini.ReadString(section, key, defaultValue);
}

uint8_t TBookSet::BookModeFromName(const std::string& text) {
  if (SameText(text, "addbook")) return bmAddBook;
  if (SameText(text, "replacefile")) return bmReplaceFile;
  if (SameText(text, "replacedatabase")) return bmReplaceDatabase;
  // An empty or unknown mode ends here, so a book that names none replaces an open book of the
  // same key.
  return bmReplaceBook;
}

bool TBookSet::ProtocolServerConfirmed() {
  const bool named =
      !ProtocolServer.empty() || !ProtocolPort.empty() || !ProtocolExtra1.empty() || !ProtocolExtra2.empty();
  if (!named) return false;
  if (FProtocolAnswer < 0) {
    // A link can name any server; the reader's books go there only when the reader agrees.
    FProtocolAnswer = OnConfirmProtocolServer && OnConfirmProtocolServer(ProtocolServer, ProtocolPort) ? 1 : 0;
    if (!FProtocolAnswer) LogError("Server from the command line not used: " + ProtocolServer);
  }
  return FProtocolAnswer == 1;
}

// Returns a book even when steps fail, so DBReader, BReader and IndexSearch can each be null and
// users of the book must test them. The book is not yet in FBooks; AddBook puts it there once its
// mode is known.
std::unique_ptr<TBook> TBookSet::OpenBook(const std::string& path, const std::string& key) {
  auto book = std::make_unique<TBook>();
  const std::string slashed = Replace(path, '/', '\\');
  const bool serverUrl = ProtocolServerConfirmed();
  const std::string protocolServer = serverUrl ? ProtocolServer : std::string();
  const std::string protocolPort = serverUrl ? ProtocolPort : std::string();
  book->IsLocal = !serverUrl && plat::DirectoryExists(plat::NativePath(FolderOf(slashed)));
  // Keys are kept in lower case with "/" throughout. FindBook and IndexOfBook compare exactly and
  // rely on it.
  book->Key = AnsiLowerCase(Replace(key, '\\', '/'));
  book->Path = book->IsLocal ? slashed : Replace(book->Key, '/', '\\');
  const std::string section = SectionOf(book->Key, book->IsLocal);

  // The program's own version block may name a default server (and port) for every book;
  // without a server there the command line's stands.
  std::string defaultServer = protocolServer;
  std::string defaultPort = protocolPort;
  if (OwnVersionValue) {
    std::string value;
    if (OwnVersionValue("Server", value)) defaultServer = value;
    if (OwnVersionValue("Port", value)) defaultPort = value;
  }
  if (defaultServer.empty()) {
    defaultServer = protocolServer;
    defaultPort = protocolPort;
  }
  TMemIniFile cfg(FProgramDir + ProductConfigFileName);
  book->Server = cfg.ReadString(section, "Server", defaultServer);
  book->Port = ParseInt(cfg.ReadString(section, "Port", defaultPort));
  book->BookName = book->Server.empty() ? book->Key : cfg.ReadString(section, "book", book->Key);
  book->Title = book->Key;
  book->BasePath = book->Path;

  // Each step under its own guard: a failing step keeps what the earlier ones made.
  try {
    // A server is asked by names within the book, never by a folder of this computer.
    const std::string dbPath = book->Server.empty() ? book->Path : Replace(book->Key, '/', '\\');
    book->DBReader = std::make_unique<TQLDBReader>(dbPath, book->BookName, book->Server, book->Port);
    if (!book->Server.empty() && OnCreateRemote) {
      // Credentials go only to the server of the section that names them.
      TRemoteLogin login;
      login.Server = book->Server;
      login.Port = book->Port;
      login.User = cfg.ReadString(section, "user", "user");
      login.Password =
          cfg.ReadString(section, "password", cfg.ReadString("Quillarium", "RemotePassword", kDefaultRemotePassword));
      login.Group = cfg.ReadString(section, "group", "");
      login.ProjectName = cfg.ReadString(section, "projectname", "");
      book->Remote = OnCreateRemote(login);
      // The reader gets a plain pointer; book->Remote keeps ownership and has to outlive the
      // readers that use it.
      book->DBReader->SetRemote(book->Remote.get());
    }
  } catch (const std::exception& e) { LogError("Book " + book->Key + ": structure database: " + e.what()); }
  try {
    book->BReader = std::make_unique<TQLBReader>(book->BookName, book->Path, book->Server, book->Port);
    book->BReader->SetRemote(book->Remote.get());
    book->BReader->OnDocumentName = [this](TQLBReader& s, int32_t id, std::string& n) {
      OnResolveDocumentName(s, id, n);
    };
    // Without a structure reader the values set before stay: the key as title, the path as base
    // path, bmReplaceBook as mode and 0 as version.
    if (book->DBReader) {
      TMemIniFile& bookCfg = book->DBReader->GetCfg();
      // One book with this switch turns it on for the whole set; opening further books does not
      // turn it off.
      if (bookCfg.ReadBool("Search", "NST", false)) FNST = true;
      book->BasePath = bookCfg.ReadString("Book", "BasePath", book->Path);
      book->Title = bookCfg.ReadString("Book", "Title", book->Key);
      book->ProductVersion = bookCfg.ReadString("Info", "ProductVersion", "");
      book->Mode = BookModeFromName(bookCfg.ReadString("Book", "Mode", ""));
      book->Version = ParseInt(bookCfg.ReadString("Book", "Version", "0"));
    }
    book->BReader->OnDataMissing = [this](TQLBReader& s, int reason, bool& retry) {
      OnBookDataMissing(s, reason, retry);
    };
    book->BReader->BasePath = book->BasePath;
    book->BReader->OpenFiles();
  } catch (const std::exception& e) { LogError("Book " + book->Key + ": container: " + e.what()); }
  try {
    book->IndexSearch = std::make_unique<TQLIndexSearch>(book->BookName, book->Path, book->Server, book->Port);
    book->IndexSearch->FBookSet = this;
    book->IndexSearch->FRemote = book->Remote.get();
  } catch (const std::exception& e) { LogError("Book " + book->Key + ": index search: " + e.what()); }
  return book;
}

std::string TBookSet::BookDamage(const TBook& book) const {
  // Only files on this machine can be examined, so a book that is remote or has a server counts as
  // undamaged here.
  if (!book.IsLocal || !book.Server.empty()) return {};
  std::vector<std::string> damage;
  if (!book.DBReader || bookfiles::ExistingNative(book.DBReader->DatabaseFileName(".dat")).empty())
    damage.push_back("die Strukturdatenbank (das Inhaltsverzeichnis) fehlt");
  if (book.BReader && !book.BReader->HasMediaLists()) {
    const std::string idx = bookfiles::ExistingNative(book.BReader->ContainerFileName(".idx"));
    std::shared_ptr<plat::TFileStream> dat = book.BReader->DatStream();
    if (idx.empty() || !dat) {
      damage.push_back("der Dokumentcontainer fehlt");
    } else {
      // A site id is the offset of its record in the data file: records that start or end
      // beyond its end were cut off.
      const int64_t size = dat->Size();
      int32_t documents = 0, lost = 0, last = -1;
      book.BReader->ForEachDocumentSiteId([&](int32_t siteId) {
        if (siteId < 0) return;
        ++documents;
        // Each record starts with an 8-byte header, so site id 100 needs a file of at least 108
        // bytes. The 64-bit sum cannot overflow for ids near the top of the int32_t range.
        if (siteId + int64_t{8} > size)
          ++lost;
        else if (siteId > last)
          last = siteId;
      });
      int32_t length = 0;
      bool compressed = false;
      // Only the highest site id whose header still fits has its length checked, because a file
      // cut short loses its end first. With id 100 and length 50 the file must hold 158 bytes; one
      // byte less counts this document as lost too.
      if (last >= 0 && book.BReader->ReadRecordHeader(last, length, compressed) &&
          last + int64_t{8} + length > size)
        ++lost;
      if (lost > 0)
        damage.push_back("der Dokumentcontainer ist unvollst\xE4ndig (" + std::to_string(lost) + " von " +
                         std::to_string(documents) + " Dokumenten sind nicht lesbar)");
    }
  }
  std::string text;
  for (const std::string& part : damage) text += (text.empty() ? "" : ", und ") + part;
  return text;
}

bool TBookSet::DocumentListed(const std::string& bookKey, const std::string& name) const {
  TQLBReader* reader = GetBReader(bookKey);
  return reader && !name.empty() && reader->FileExists(name);
}

TBook* TBookSet::FindBook(const std::string& key) {
  // The comparison is exact, so callers pass a key already in lower case with "/". With several
  // books of one key the first in the list is returned.
  for (auto& book : FBooks)
    if (book->Key == key) return book.get();
  return nullptr;
}

bool TBookSet::AddBook(const std::string& path, const std::string& key) {
  std::unique_ptr<TBook> book = OpenBook(path, key);
  // The pointer stays good after the unique_ptr is moved into FBooks, since the move changes the
  // owner and not the book's address.
  TBook* added = book.get();
  // A damaged book still opens with what can be read; the reader hears of it once.
  if (const std::string damage = BookDamage(*book); !damage.empty() && FDamageReported.insert(book->Key).second) {
    const std::string title = book->Title == book->Key ? book->Key : book->Title + " (" + book->Key + ")";
    LogError("Book " + book->Key + " is damaged: " + damage);
    if (OnShowMessage)
      OnShowMessage("Das Buch \"" + title + "\" ist besch\xE4" "digt: " + damage +
                    ". Was davon lesbar ist, wird weiter angezeigt.");
  }
  switch (book->Mode) {
    case bmReplaceFile:
      FHasReplaceFileBooks = true;
      // Runs before the book joins FBooks, so the search for replaced documents sees only books
      // added earlier. An update book must therefore be added after the books it updates.
      FillReplaceMap(*book);
      FBooks.push_back(std::move(book));
      break;
    case bmReplaceDatabase: {
      for (auto& older : FBooks) {
        // Only an older version gives way: an update of version 3 takes the place of version 2,
        // but next to another version 3 it is appended as an entry of its own.
        if (older->Key != book->Key || older->Version >= book->Version) continue;
        // The older book's data stream has to be handed over before the assignment below frees
        // that book and its readers.
        if (book->BReader && older->BReader) book->BReader->UseUpdateDatabase(older->BReader->DatStream());
        // From here on the update is the book itself, so GetBookTitles lists it and ForEachUpdate
        // passes it over.
        book->Mode = bmReplaceBook;
        older = std::move(book);
        return true;
      }
      FBooks.push_back(std::move(book));
      break;
    }
    case bmAddBook: FBooks.push_back(std::move(book)); break;
    default: {
      bool replaced = false;
      for (auto& older : FBooks) {
        if (older->Key != book->Key) continue;
        // Taking over the slot keeps the book's index, which matters most for the first book, the
        // fallback for unknown keys. The old book is freed with its readers, so pointers obtained
        // earlier from GetBReader or GetDBReader must not be used any more.
        older = std::move(book);
        replaced = true;
        break;
      }
      if (!replaced) FBooks.push_back(std::move(book));
    }
  }
  OpenSubBooks(*added);
  return true;
}

std::string TBookSet::SubKey(const std::string& key, const std::string& name) const {
  // The sub-book lies in a folder beside the parent's files, and its files carry the folder's
  // name: "mainbook/mainbook" with "b1" gives "mainbook/b1/b1".
  return AnsiLowerCase(Replace(FolderOf(Replace(key, '/', '\\')) + name + "/" + name, '\\', '/'));
}

std::string TBookSet::SubPath(const TBook& book, const std::string& name) const {
  // The delimiters may be mixed here, as in "data\mainbook\b1/b1"; OpenBook makes them uniform.
  std::string path = FolderOf(book.Path) + name + "/" + name;
  return book.IsLocal ? path : Replace(path, '\\', '/');
}

void TBookSet::OpenSubBooks(const TBook& book) {
  if (!book.DBReader) return;
  TStringList lines;
  book.DBReader->GetCfg().ReadSectionValues("SubBooks", lines);
  // Copies: adding a book may move the record that holds the configuration.
  const std::string key = book.Key;
  const std::string path = book.Path;
  const bool local = book.IsLocal;
  for (int i = 0; i < lines.Count(); ++i) {
    // In a line "1234=b1" the name is the site id in the parent where the sub-book is mounted, and
    // the value is the sub-book's folder.
    const std::string name = lines.Names(i);
    const std::string ref = lines.ValueFromIndex(i);
    // A reference is one folder name; anything else would leave the book's folder.
    if (!bookfiles::PlainComponent(ref)) {
      LogError("Book " + key + ": sub-book reference refused: " + ref);
      continue;
    }
    const std::string subKey = SubKey(key, ref);
    // A sub-book that is already open is left alone, its mount site included.
    if (FindBook(subKey)) continue;
    // A stand-alone record with the two fields SubPath reads, filled from the copies, because the
    // parent itself may have been freed by an AddBook in an earlier round.
    TBook parent;
    parent.Path = path;
    parent.IsLocal = local;
    AddBook(SubPath(parent, ref), subKey);
    // Looked up again by key because AddBook hands back no pointer, and the new book has settled
    // in the list by then.
    if (TBook* sub = FindBook(subKey)) {
      sub->IsLinked = true;
      sub->MountSiteID = ParseInt(name);
    }
  }
}

// Opens the referenced sub-book on first use; later calls find it by its key. The result is the
// key passed in when the name is not a plain folder name or the referring book is not open.
void TBookSet::ResolveBookReference(const std::string& key, const std::string& name, std::string& result) {
  result = key;
  if (!bookfiles::PlainComponent(name)) return;
  const std::string ref = SubKey(key, name);
  if (FindBook(ref)) {
    result = ref;
    return;
  }
  TBook* from = FindBook(AnsiLowerCase(key));
  if (!from) return;
  const std::string path = SubPath(*from, name);
  AddBook(path, ref);
  if (TBook* added = FindBook(ref)) added->IsLinked = true;
  result = ref;
}

// Pairs documents by link target: each document of the update book is looked up by its link in the
// local books already open, and a match is recorded in ReplaceMap, Replaces and ReplacedDocuments.
// When a reader is missing the map stays empty but is not null.
void TBookSet::FillReplaceMap(TBook& book) {
  book.ReplaceMap = std::make_unique<TStringList>();
  book.ReplaceMap->SetSorted(true);
  if (!book.BReader || !book.DBReader) return;
  std::unique_ptr<TStringList> offsets = book.BReader->AllDocumentOffsets();
  if (!offsets) return;
  for (int i = 0; i < offsets->Count(); ++i) {
    if ((*offsets)[i].empty()) continue;
    const int32_t siteId = Hex8ToInt((*offsets)[i]);
    std::unique_ptr<TQLDBItem> item = book.DBReader->ReadItemFromSiteID(siteId);
    if (!item) continue;
    TStringList links;
    links.Add(item->LinkTarget);
    for (auto& other : FBooks) {
      if (!other->IsLocal || !other->DBReader) continue;
      // The same link can exist in several books, so the loop goes on after a match and one own
      // site id can get several entries in Replaces.
      std::unique_ptr<TStringList> ids = other->DBReader->ReadIDsFromLinks(links, true);
      if (!ids || ids->Empty()) continue;
      // The first 12 characters of a result line hold the item id; only the first line of each
      // book is used.
      std::unique_ptr<TQLDBItem> replaced = other->DBReader->ReadItem(ParseInt((*ids)[0].substr(0, 12)));
      if (!replaced) continue;
      book.ReplaceMap->AddObject(bookfiles::Zero12(siteId), replaced->SiteID);
      book.Replaces.emplace(siteId, std::make_pair(other->Key, replaced->SiteID));
      book.ReplacedDocuments.emplace(other->Key, replaced->SiteID);
    }
  }
}

TQLDBReader* TBookSet::GetDBReader(const std::string& key) const {
  // An unknown key gives the first book's reader, so a result that is not null does not prove that
  // the key exists. The first entry of a key wins, and its reader can itself be null when opening
  // it failed.
  if (FBooks.empty()) return nullptr;
  for (const auto& book : FBooks)
    if (AnsiSameText(book->Key, key)) return book->DBReader.get();
  return FBooks.front()->DBReader.get();
}

TQLBReader* TBookSet::GetBReader(const std::string& key) const {
  if (FBooks.empty()) return nullptr;
  // The original book normally stands before its update books, which share its key, so this
  // returns the book's own container; the updates are reached through ForEachUpdate.
  for (const auto& book : FBooks)
    if (AnsiSameText(book->Key, key)) return book->BReader.get();
  return FBooks.front()->BReader.get();
}

std::string TBookSet::PageKey(const std::string& url) const {
  const std::string trimmed = TReaderLists::PageKey(url);
  std::string folder, name, suffix;
  // A usable folder has at least one character besides its "/".
  if (FBooks.empty() || !SplitDocumentUrl(trimmed, folder, name, suffix) || folder.size() < 2) return trimmed;
  folder.pop_back();  // its "/"
  const auto bookNamed = [this](const std::string& key) -> const TBook* {
    for (const auto& book : FBooks)
      if (AnsiSameText(book->Key, key)) return book.get();
    return nullptr;
  };
  // The folder is tried as a book key first and then as the folder of a book. For "mainbook/a.qlx"
  // no key "mainbook" matches, the second try finds mainbook/mainbook, and the result is
  // "mainbook/mainbook/a.qlx".
  const TBook* book = bookNamed(folder);
  if (!book) book = bookNamed(BookKeyOfFolder(folder));
  return book ? book->Key + "/" + name + suffix : trimmed;
}

int TBookSet::IndexOfBook(const std::string& key) const {
  // Compares exactly and has no fallback, unlike GetBReader: a key in other case or of no open
  // book gives -1.
  for (size_t i = 0; i < FBooks.size(); ++i)
    if (FBooks[i]->Key == key) return static_cast<int>(i);
  return -1;
}

std::string TBookSet::GetBookKey(int index) const {
  if (index < 0 || index >= BookCount()) return {};
  return FBooks[static_cast<size_t>(index)]->Key;
}

std::unique_ptr<TStringList> TBookSet::GetBookTitles() const {
  auto result = std::make_unique<TStringList>();
  for (const auto& book : FBooks)
    if (book->Mode == bmReplaceBook || book->Mode == bmAddBook) result->Add(book->Key + "=" + book->Title);
  return result;
}

std::string TBookSet::GetBookProductVersion(const std::string& key) const {
  for (const auto& book : FBooks)
    if (book->Key == key) return book->ProductVersion;
  return {};
}

std::string TBookSet::GetMainBookInfo(const std::string& name, const std::string& defaultValue) const {
  std::string result = defaultValue;
  for (const auto& book : FBooks) {
    if (!book->BReader) continue;
    // The container's item 0 is read as INI text with a MainBookInfo section; books whose item 0
    // is empty are passed over.
    HBArray data;
    book->BReader->ReadItem(0, "", data);
    if (data.empty()) continue;
    TMemIniFile ini;
    ini.SetText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    result = ini.ReadString("MainBookInfo", name, defaultValue);
  }
  return result;
}

// Calls f with the reader of each update book of that key, in list order, until f returns true.
// withDatabase lets in database updates too, but only those that stand as entries of their own;
// one that took over an older book is no longer an update by its mode.
template <class F>
void TBookSet::ForEachUpdate(const std::string& book, bool withDatabase, F&& f) {
  for (auto& entry : FBooks) {
    if (!entry->BReader || !AnsiSameText(entry->Key, book)) continue;
    if (entry->Mode == bmReplaceFile || (withDatabase && entry->Mode == bmReplaceDatabase)) {
      if (f(*entry->BReader)) return;
    }
  }
}

void TBookSet::LoadFile(const std::string& book, std::string link, HBArray& data) {
  data.clear();
  if (FHasReplaceFileBooks) {
    ForEachUpdate(book, false, [&](TQLBReader& reader) {
      reader.LoadFile(link, data);
      return !data.empty();
    });
    if (!data.empty()) return;
  }
  // Reached also when no replacefile book has the file, so the book's own copy is read.
  if (TQLBReader* own = GetBReader(book)) own->LoadFile(link, data);
  // The callback returns false so that each update is asked: the last one holding the file wins,
  // and with none the book's own copy stays. Each answer goes into a separate buffer so that an
  // empty one cannot wipe the data already read. An empty book name means the main book here,
  // while GetBReader above uses its fallback to the first book.
  ForEachUpdate(book.empty() ? std::string(kMainBook) : book, true, [&](TQLBReader& reader) {
    HBArray update;
    reader.LoadFile(link, update);
    if (!update.empty()) data = std::move(update);
    return false;
  });
}

std::unique_ptr<TQLBitmap> TBookSet::LoadPicture(const std::string& book, const std::string& name) {
  std::unique_ptr<TQLBitmap> picture;
  if (FHasReplaceFileBooks) {
    ForEachUpdate(book, false, [&](TQLBReader& reader) {
      // The first update that yields a bitmap ends the search. Database updates standing as
      // entries of their own are not asked for pictures.
      picture = reader.LoadPicture(name);
      return picture != nullptr;
    });
    if (picture) return picture;
  }
  TQLBReader* own = GetBReader(book);
  return own ? own->LoadPicture(name) : nullptr;
}

bool TBookSet::HasReplacementFile(const std::string& book, const std::string& link) {
  bool found = false;
  // The assignment inside the return both keeps the answer and stops at the first update that has
  // the file.
  if (FHasReplaceFileBooks)
    ForEachUpdate(book, false, [&](TQLBReader& reader) { return found = reader.FileExists(link); });
  return found;
}

void TBookSet::ReadDocument(const std::string& book, int32_t siteId, bool skipUpdates, HBArray& data) {
  data.clear();
  // With skipUpdates the book's own text is read even where an update has one. Otherwise the first
  // update with a non-empty answer wins, so an empty document in an update does not hide the
  // original.
  if (!skipUpdates && FHasReplaceFileBooks) {
    ForEachUpdate(book, false, [&](TQLBReader& reader) {
      reader.ReadItem(siteId, "", data);
      return !data.empty();
    });
    if (!data.empty()) return;
  }
  if (TQLBReader* own = GetBReader(book)) own->ReadItem(siteId, "", data);
}

void TBookSet::ReadALTItem(const std::string& book, int32_t siteId, HBArray& data) {
  data.clear();
  // Same precedence as in ReadDocument, but without a way to pass over the updates.
  if (FHasReplaceFileBooks) {
    ForEachUpdate(book, false, [&](TQLBReader& reader) {
      reader.ReadALTItem(siteId, data);
      return !data.empty();
    });
    if (!data.empty()) return;
  }
  if (TQLBReader* own = GetBReader(book)) own->ReadALTItem(siteId, data);
}

std::unique_ptr<TStringList> TBookSet::ReadSiteIDs(const std::string& book, const std::string& indexFile,
                                                   int32_t offset, int32_t count) {
  TQLBReader* reader = GetBReader(book);
  return reader ? reader->ReadSiteIDs(indexFile, offset, count) : nullptr;
}

std::string TBookSet::GetBookPath(const std::string& book) const {
  TQLBReader* reader = GetBReader(book);
  if (!reader) return {};
  // Going by the reader and not by the key gives the path of the very book GetBReader reads from,
  // also when it fell back to the first one.
  for (const auto& entry : FBooks)
    if (entry->BReader.get() == reader) return entry->Path;
  return {};
}

void TBookSet::OnBookDataMissing(TQLBReader& sender, int /*reason*/, bool& retry) {
  // Set before the first return, so that a silent set, an unknown reader or a missing handler ends
  // the read instead of repeating it.
  retry = false;
  if (SilentMode()) return;
  const TBook* book = nullptr;
  for (const auto& entry : FBooks)
    if (entry->BReader.get() == &sender) book = entry.get();
  if (!book || !OnAskDataMissing) return;
  std::string key, text;
  if (!book->IsLocal) {
    key = "Error_Book_QLBNotConnected";
    text = "ACHTUNG: Keine Verbindung zu Buch \"%s\" in %s!";
  } else if (book->Mode == bmAddBook) {
    key = "Error_AddBook_QLBNotFound";
    text = "ACHTUNG: Bitte legen Sie die CD \"%s\" in %s!";
  } else {
    key = "Error_Book_QLBNotFound";
    text = "ACHTUNG: Buch \"%s\" nicht gefunden in %s!";
  }
  if (OnTranslate) text = OnTranslate(key, text);
  std::string message;
  const std::string args[] = {book->Title, book->BasePath};
  int next = 0;
  // The first two "%s" take the title and the base path, in that order. The text is not used as a
  // printf format, so a translation with other "%" signs or fewer places does no harm, and a "%s"
  // inside a title is copied as it is because only text is scanned.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < 2) {
      message += args[next++];
      ++i;
    } else {
      message += text[i];
    }
  }
  switch (OnAskDataMissing(message)) {
    case TDataMissingAnswer::Retry: retry = true; break;
    case TDataMissingAnswer::Ignore: FStopAskingForData = true; break;
    // Abort gives up this read only; the next missing container asks again.
    case TDataMissingAnswer::Abort: break;
  }
}

void TBookSet::OnResolveDocumentName(TQLBReader& sender, int32_t siteId, std::string& name) {
  name.clear();
  // Loose-document names resolve in the book that asks: site ids belong to one book.
  for (const auto& book : FBooks) {
    if (book->BReader.get() != &sender || !book->DBReader) continue;
    std::unique_ptr<TQLDBItem> item = book->DBReader->ReadItemFromSiteID(siteId);
    // The name stays empty when the site id has no item or the item has no link target. Otherwise
    // it is the book name and the link, such as "mainbook/mainbook/a.qlx".
    if (item && !item->LinkTarget.empty()) name = book->BookName + "/" + item->LinkTarget;
    return;
  }
}
