#include "inspect/inspect.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "core/globals.h"
#include "core/memini.h"
#include "core/settings.h"
#include "document/domdump.h"
#include "document/qlxparser.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/containerreader.h"
#include "library/bookfiles/structuredb.h"
#include "library/bookset/bookset.h"
#include "library/remote/remoteclient.h"
#include "library/textanalysis/textrules.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

using plat::AnsiSameText;
using plat::LowerCase;
using plat::SplitSkippingEmpty;
using plat::UpperCase;

namespace inspect {

namespace {

const char kUsage[] =
    "Usage: quillarium-inspect COMMAND DIR [ARGUMENTS]\n"
    "DIR is a book folder, or a program folder holding Quillarium.cfg (its main book,\n"
    "the books registered in the user's settings and its update book).\n"
    "  books DIR                key, folder, mode, version, title\n"
    "  docs DIR [BOOK]          book key, site id, file name, size, compressed 0/1\n"
    "  raw  DIR BOOK SITEID     the document's bytes as the container gives them, unpacked\n"
    "  text DIR BOOK SITEID     the document's text as the DOM gives it for the root\n"
    "  dom  DIR BOOK SITEID     one node a line, two blanks of indent a level\n"
    "  raw|text|dom DIR URL     the same for a page URL (book key/file name) of a program folder\n"
    "  toc  DIR [BOOK]          item id, level, parent id, site id, link, title\n"
    "  search DIR QUERY         \"hit\", entry, book index, weight, one hit a line; then\n"
    "                           \"word\" and each word to mark (phrase blanks as blanks)\n"
    "  search DIR QUERY QUERY...  the queries one after another in one reader, each's\n"
    "                           lines after \"query\" and the query; found when any finds\n"
    "Exit status: 0 found, 1 not found, 2 bad command line.\n";

std::string Utf8(std::string_view text) { return plat::Cp1252ToUtf8(text); }

// One book folder and its readers.
struct TBook {
  std::string key;     // the folder's last two names, as the writer lays out a publication
  std::string name;    // the folder's name: the reader's book name
  std::string folder;  // Windows-1252 with '/'
  std::string base;    // the container base
};

// The container base: the stem of the first "QLB_<base>.dat" without a further suffix,
// else "mainbook".
std::string FindBase(const std::string& nativeFolder) {
  std::vector<std::string> stems;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(nativeFolder, ec)) {
    std::string file = plat::FromNativePath(entry.path().filename().string());
    if (file.size() > 8 && UpperCase(file.substr(0, 4)) == "QLB_" &&
        LowerCase(file.substr(file.size() - 4)) == ".dat") {
      std::string stem = file.substr(4, file.size() - 8);
      if (stem.find('_') == std::string::npos) stems.push_back(stem);
    }
  }
  std::sort(stems.begin(), stems.end());
  for (const std::string& stem : stems) {
    if (AnsiSameText(stem, "mainbook")) return stem;
  }
  return stems.empty() ? "mainbook" : stems.front();
}

bool OpenBook(const std::string& dir, TBook& book, std::ostream& err) {
  std::filesystem::path path = std::filesystem::absolute(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  if (!plat::DirectoryExists(path.string())) {
    err << "quillarium-inspect: no folder " << dir << "\n";
    return false;
  }
  if (plat::FileExists((path / "Quillarium.cfg").string())) {
    err << "quillarium-inspect: publications are not read yet; give a book folder\n";
    return false;
  }
  book.name = plat::FromNativePath(path.filename().string());
  std::string parent = plat::FromNativePath(path.parent_path().filename().string());
  book.key = LowerCase(parent.empty() ? book.name : parent + "/" + book.name);
  book.folder = plat::FromNativePath(path.string()) + "/";
  book.base = FindBase(path.string());
  return true;
}

bool SameBook(const TBook& book, const std::string& arg) {
  std::string wanted = plat::Utf8ToCp1252(arg);
  return AnsiSameText(wanted, book.key) || AnsiSameText(wanted, book.name);
}

bool ParseSiteId(const std::string& text, int32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The documents of an open container; name: the reader's book name, key: the key printed.
int DocsOf(TQLBReader& reader, const std::string& key, const std::string& name, std::ostream& out) {
  std::vector<std::pair<int32_t, std::string>> documents;
  for (const std::string& line : reader.AllDocumentLines()) {
    documents.emplace_back(Hex8ToInt(line.substr(0, 8)), line.size() > 8 ? line.substr(8) : std::string());
  }
  int32_t length = 0;
  bool compressed = false;
  bool listed0 = std::any_of(documents.begin(), documents.end(), [](const auto& d) { return d.first == 0; });
  if (!listed0 && reader.ReadRecordHeader(0, length, compressed)) documents.emplace_back(0, std::string());
  std::stable_sort(documents.begin(), documents.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [siteId, file] : documents) {
    HBArray data;
    reader.ReadItem(siteId, file.empty() ? std::string() : name + "/" + file, data);
    if (!reader.ReadRecordHeader(siteId, length, compressed)) compressed = false;
    out << Utf8(key) << '\t' << siteId << '\t' << Utf8(file) << '\t' << data.size() << '\t' << (compressed ? 1 : 0)
        << '\n';
  }
  return documents.empty() ? kNotFound : kFound;
}

int Docs(const TBook& book, std::ostream& out) {
  TQLBReader reader(book.name, book.folder + book.base);
  if (!reader.OpenFiles()) return kNotFound;
  return DocsOf(reader, book.key, book.name, out);
}

// The document's bytes as the container gives them, unpacked; empty when there are none.
HBArray ReadDocument(const TBook& book, int32_t siteId) {
  TQLBReader reader(book.name, book.folder + book.base);
  if (!reader.OpenFiles()) return {};
  std::string name;
  for (const std::string& line : reader.AllDocumentLines()) {
    if (Hex8ToInt(line.substr(0, 8)) == siteId && line.size() > 8) {
      name = book.name + "/" + line.substr(8);
      break;
    }
  }
  HBArray data;
  reader.ReadItem(siteId, name, data);
  return data;
}

int Raw(const HBArray& data, std::ostream& out) {
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data.empty() ? kNotFound : kFound;
}

// The document read by the QLX reader: its DOM lines, or its text.
int Document(HBArray data, bool asDom, std::ostream& out, std::ostream& err) {
  if (data.empty()) return kNotFound;
  // As a page is taken: other bytes are a file of another kind.
  if (!IsQLXData(data)) {
    err << "quillarium-inspect: not a QLX document\n";
    return kNotFound;
  }
  TQLXParser parser(vocDocument);
  parser.SetData(std::move(data));
  int32_t hits = 0;
  int32_t count = 0;
  const tQLXDomNode* root = parser.Parse("", "", hits, count);
  if (!root) {
    err << "quillarium-inspect: not a readable QLX document: " << Utf8(parser.Defect()) << "\n";
    return kNotFound;
  }
  out << Utf8(asDom ? DomToLines(root, vocDocument) : DomPlainText(root) + "\n");
  return kFound;
}

int TocOf(TQLDBReader& reader, std::ostream& out) {
  // Depth first without recursion: a damaged database may nest without end. Each item is
  // shown once.
  std::set<int32_t> seen;
  std::vector<std::unique_ptr<TQLDBItem>> pending;
  auto push = [&](int32_t parentId) {
    TQLDBItemList children = reader.ReadChilds(parentId);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it) pending.push_back(std::move(*it));
    }
  };
  push(-1);
  int count = 0;
  while (!pending.empty()) {
    std::unique_ptr<TQLDBItem> item = std::move(pending.back());
    pending.pop_back();
    if (!seen.insert(item->ItemID).second) continue;
    out << item->ItemID << '\t' << item->Level << '\t' << item->ParentID << '\t' << item->SiteID << '\t'
        << Utf8(item->LinkTarget) << '\t' << Utf8(item->Title) << '\n';
    ++count;
    push(item->ItemID);
  }
  return count > 0 ? kFound : kNotFound;
}

int Toc(const TBook& book, std::ostream& out) {
  TQLDBReader reader(book.folder + book.base, book.key);
  return TocOf(reader, out);
}

int Bad(std::ostream& err, const std::string& message) {
  err << "quillarium-inspect: " << message << "\n" << kUsage;
  return kBadCommandLine;
}

const char* const kModeNames[] = {"replacebook", "addbook", "replacefile", "replacedatabase"};

// The books of a program folder as the program opens them: the main book with its
// sub-books, then the update book of the folder "Update".
// The native program folder of DIR with its '/', or empty when it holds no Quillarium.cfg.
std::string ProgramFolder(const std::string& dir) {
  std::filesystem::path path = std::filesystem::absolute(dir).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  const std::string native = path.string() + "/";
  return plat::FileExists(native + "Quillarium.cfg") ? native : std::string();
}

// The books the reader's set-up registered in the user's settings (the books key of the
// publication's settings key), as the program adds them after the main book.
void AddRegisteredBooks(const std::string& program, TBookSet& set) {
  TMemIniFile cfg(program + "Quillarium.cfg");
  const std::string key = "\\SOFTWARE\\" + cfg.ReadString("Quillarium", "Group", "Quillarium7Q7") + "\\" +
                          cfg.ReadString("Quillarium", "ProjectName", "Quillarium7Q7") + "\\books";
  plat::TRegistry registry(plat::RootKey::CurrentUser);
  if (!registry.OpenKeyReadOnly(key)) return;
  const std::vector<std::string> names = registry.GetValueNames();
  if (names.empty()) return;
  auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); };
  // A first path two levels below a main book's folder stands for the main book itself.
  const std::string first = registry.ReadString(names[0]);
  const std::string bookFolder = folderOf(first);
  const std::string above = bookFolder.empty() ? std::string() : folderOf(bookFolder.substr(0, bookFolder.size() - 1));
  if (!above.empty() && plat::FileExists(plat::NativePath(above + "mainbook.cfg"))) {
    set.AddBook(above + "mainbook", "mainbook/mainbook");
    return;
  }
  for (const std::string& name : names) {
    const std::string path = registry.ReadString(name);
    std::string bookKey = name;
    std::replace(bookKey.begin(), bookKey.end(), '\\', '/');
    if (bookKey.find('/') == std::string::npos) bookKey += "/mainbook";
    if (plat::FileExists(plat::NativePath(folderOf(path) + "mainbook.cfg"))) set.AddBook(path, bookKey);
  }
}

void OpenProgram(const std::string& native, TBookSet& set) {
  // A book whose section names a server is read from it.
  set.OnCreateRemote = TQLRemote::Create;
  const std::string program = plat::FromNativePath(native);
  std::string mainFolder = TMemIniFile(program + "Quillarium.cfg").ReadString("Quillarium", "mainbookPath", "");
  if (mainFolder.empty()) mainFolder = program;
  if (mainFolder.back() != '\\' && mainFolder.back() != '/') mainFolder += '\\';
  set.AddBook(mainFolder + "mainbook\\mainbook", "mainbook/mainbook");
  AddRegisteredBooks(program, set);
  if (plat::FileExists(native + "Update/mainbook.cfg")) set.AddBook(program + "Update\\mainbook", "mainbook/mainbook");
}

int Books(const std::string& dir, std::ostream& out, std::ostream& err) {
  const std::string native = ProgramFolder(dir);
  if (native.empty()) {
    err << "quillarium-inspect: no Quillarium.cfg in " << dir << "\n";
    return kNotFound;
  }
  TBookSet set(plat::FromNativePath(native));
  OpenProgram(native, set);
  for (int i = 0; i < set.BookCount(); ++i) {
    const ::TBook& book = set.Book(i);
    std::string folder = book.Path.substr(0, book.Path.find_last_of("\\/") + 1);
    out << Utf8(book.Key) << '\t' << plat::NativePath(folder) << '\t' << kModeNames[book.Mode & 3] << '\t'
        << book.Version << '\t' << Utf8(book.Title) << '\n';
  }
  return set.BookCount() > 0 && set.Book(0).IsLocal ? kFound : kNotFound;
}

// A query over the books of a program folder (or of one book folder), with the program
// folder's text rules, as the reader's search box runs it.
int SearchCommand(const std::string& dir, const std::vector<std::string>& queries, std::ostream& out,
                  std::ostream& err) {
  std::string native = ProgramFolder(dir);
  TBook single;
  if (native.empty()) {
    if (!OpenBook(dir, single, err)) return kNotFound;
    native = plat::NativePath(single.folder);
  }
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(native);
  LoadTextRules(tools);
  // The document reader takes its wrap names from the program folder's rule files.
  struct TRestore {
    TTools& own;
    TTools* tools = GlobalTools;
    std::string programDir = ProgramDir;
    ~TRestore() {
      // Closed while its settings object is still the global one.
      own.FBookSet.reset();
      GlobalTools = tools;
      ProgramDir = programDir;
    }
  } restore{tools};
  GlobalTools = &tools;
  ProgramDir = tools.FProgramDir;
  IncludeTrailingSlash(ProgramDir);
  // The settings object knows its book set, as the reader's does: phonetic codes are made
  // only then.
  tools.FBookSet = TakeOwnership(new TBookSet(tools.FProgramDir));
  TBookSet* set = tools.FBookSet.get();
  if (single.key.empty()) {
    OpenProgram(native, *set);
  } else {
    set->AddBook(single.folder + single.base, single.key);
  }
  // A publication searched by rank is bisected with the ranking beside it, as the reader
  // loads it at its start.
  struct TRanking {
    bool loaded = false;
    ~TRanking() {
      if (loaded) FreeCharRanking();
    }
  } ranking;
  if (set->NST() && !GlobalCharRanking) {
    LoadCharRankingFrom(native);
    ranking.loaded = true;
  }
  bool found = false;
  for (const std::string& query : queries) {
    if (queries.size() > 1) out << "query\t" << query << '\n';
    TQueryStatus status = TQueryStatus::Complete;
    std::unique_ptr<TStringList> hits = set->Search(plat::Utf8ToCp1252(query), false, true, false, &status);
    const int count = hits ? hits->Count() : 0;
    for (int i = 0; i < count; ++i) {
      const auto object = static_cast<uint32_t>(hits->Objects(i));
      out << "hit\t" << Utf8((*hits)[i]) << '\t' << (object & 0xFFFF) << '\t' << (object >> 16) << '\n';
    }
    for (std::string word : SplitSkippingEmpty(set->HitWords(), '^')) {
      std::replace(word.begin(), word.end(), '\xFF', ' ');
      out << "word\t" << Utf8(word) << '\n';
    }
    found = found || count > 0;
  }
  return found ? kFound : kNotFound;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return kFound;
  }
  if (args.size() < 2) return Bad(err, "a command and a folder are needed");
  const std::string& command = args[0];
  if (command == "search")
    return args.size() >= 3 ? SearchCommand(args[1], {args.begin() + 2, args.end()}, out, err)
                            : Bad(err, "search needs DIR QUERY");
  if (command == "books") return args.size() == 2 ? Books(args[1], out, err) : Bad(err, "books needs DIR");
  const bool byDocument = command == "raw" || command == "text" || command == "dom";
  if (!byDocument && command != "docs" && command != "toc") return Bad(err, "unknown command " + command);
  int32_t siteId = 0;
  if (byDocument && args.size() == 3) {
    // A page URL: the file as the book set gives it; the last "/" ends the book key.
    const std::string native = ProgramFolder(args[1]);
    if (native.empty()) return Bad(err, "a page URL needs a program folder");
    std::string url = plat::Utf8ToCp1252(args[2]);
    url = url.substr(0, url.find_first_of("#?"));
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) return Bad(err, "not a page URL: " + args[2]);
    TBookSet set(plat::FromNativePath(native));
    OpenProgram(native, set);
    HBArray data;
    set.LoadFile(url.substr(0, slash), url.substr(slash + 1), data);
    if (command == "raw") return Raw(data, out);
    return Document(std::move(data), command == "dom", out, err);
  }
  if (byDocument) {
    if (args.size() != 4) return Bad(err, command + " needs DIR BOOK SITEID");
    if (!ParseSiteId(args[3], siteId)) return Bad(err, "not a site id: " + args[3]);
  } else if (args.size() > 3) {
    return Bad(err, "too many arguments");
  }
  if (byDocument) {
    // A program folder: the document as the book set gives it, update books applied.
    const std::string native = ProgramFolder(args[1]);
    if (!native.empty()) {
      TBookSet set(plat::FromNativePath(native));
      OpenProgram(native, set);
      HBArray data;
      set.ReadDocument(plat::Utf8ToCp1252(args[2]), siteId, false, data);
      if (command == "raw") return Raw(data, out);
      return Document(std::move(data), command == "dom", out, err);
    }
  }
  if (!byDocument) {
    // A program folder: every book of the set, or the one named.
    const std::string native = ProgramFolder(args[1]);
    if (!native.empty()) {
      TBookSet set(plat::FromNativePath(native));
      OpenProgram(native, set);
      const std::string wanted = args.size() > 2 ? plat::Utf8ToCp1252(args[2]) : std::string();
      bool any = false, named = false;
      for (int i = 0; i < set.BookCount(); ++i) {
        const ::TBook& book = set.Book(i);
        if (!wanted.empty() && !AnsiSameText(wanted, book.Key)) continue;
        named = true;
        if (command == "docs") {
          if (book.BReader && DocsOf(*book.BReader, book.Key, book.BookName, out) == kFound) any = true;
        } else if (book.DBReader && TocOf(*book.DBReader, out) == kFound) {
          any = true;
        }
      }
      if (!wanted.empty() && !named) err << "quillarium-inspect: no book " << args[2] << " in " << args[1] << "\n";
      return any ? kFound : kNotFound;
    }
  }
  TBook book;
  if (!OpenBook(args[1], book, err)) return kNotFound;
  if (args.size() > 2 && !SameBook(book, args[2])) {
    err << "quillarium-inspect: no book " << args[2] << " in " << args[1] << "\n";
    return kNotFound;
  }
  if (command == "docs") return Docs(book, out);
  if (command == "raw") return Raw(ReadDocument(book, siteId), out);
  if (command == "text" || command == "dom") return Document(ReadDocument(book, siteId), command == "dom", out, err);
  return Toc(book, out);
}

}  // namespace inspect
