/*
 * Writes small publications to disk with the publisher's writers, opens them through TBookSet and
 * checks what a reader would get back. Most tests build a Publication in a folder of their own,
 * open its books in a fixed order and then address them by index, so that order is part of what
 * the tests rely on. The server tests write just a configuration file and replace the set's
 * callbacks with lambdas. State outside a set is limited to the files in each test folder and the
 * global protocol server and port, which one test sets and clears again.
 */
#include "library/bookset/bookset.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <cstdio>
#include <QImage>
#include <map>

#include "core/globals.h"
#include "library/bookfiles/bookfiles.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/null_remote_book.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }
std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Book paths are kept with '\' delimiters.
std::string Win(std::string path) {
  // The path was taken by value, so the caller's string keeps its slashes.
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Sets just the name and content; the other fields keep the model's defaults, so a caller that
// needs an uncompressed document changes the flag afterwards, as the picture in Publication does.
TDocumentModel Doc(const std::string& name, std::string_view text) {
  TDocumentModel document;
  document.name = name;
  document.content = Bytes(text);
  return document;
}

TContentsItem Entry(const std::string& title, const std::string& link) {
  TContentsItem entry;
  entry.item.Title = title;
  entry.item.LinkTarget = link;
  return entry;
}

// Encodes a 2 by 2 red image in memory, giving LoadPicture real picture bytes without a fixture
// file. The buffer writes into the byte array and has to be open before the save. The result is
// copied by range, because BMP data contains zero bytes that would end a C string.
HBArray Bmp() {
  QImage image(2, 2, QImage::Format_RGB888);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return HBArray(bytes.begin(), bytes.end());
}

// The base name doubles as the book's title in the model, while the config text may name another
// title. One contents entry is made for each document, with the document name as both title and
// link.
TBookModel Book(const std::string& key, const std::string& folder, const std::string& base, const std::string& config,
                std::vector<TDocumentModel> documents) {
  TBookModel book;
  book.key = key;
  book.folder = folder;
  book.base = base;
  book.title = base;
  book.config = config;
  // Has to run before the documents are moved below; afterwards the vector could no longer be
  // relied on to supply the names.
  for (const TDocumentModel& document : documents) book.contents.push_back(Entry(document.name, document.name));
  book.documents = std::move(documents);
  return book;
}

// A program folder: a main book with a sub-book under site 7, an added book and an update
// book that replaces kap1.xml of the main book.
struct Publication {
  // Kept after writing because SiteId rebuilds containers from it.
  TPublicationModel model;
  std::string root;

  // The name becomes the test's folder, so each test passes a different one to keep its files
  // apart from the others.
  explicit Publication(const std::string& name) {
    TDocumentModel picture = Doc("bild.bmp", "");
    picture.content = Bmp();
    picture.compressed = false;
    // The user entry under [mainbook] is the value the configuration test reads back as leser.
    model.productConfig = "[Quillarium]\r\nProjectName=Probe\r\n[mainbook]\r\nuser=leser\r\n";
    // Positions matter: SiteId takes an index into this list, with 0 the main book, 1 its
    // sub-book, 2 the added book and 3 the update. Opening the set yields the same numbering, so
    // one index serves for both.
    model.books = {
        Book("mainbook/mainbook", "mainbook", "mainbook",
             "[Book]\r\nTitle=Hauptbuch\r\nVersion=2\r\n[Info]\r\nProductVersion=5.1\r\n[SubBooks]\r\n7=extra\r\n",
             {Doc("kap1.xml", "main kap1"), Doc("kap2.xml", "main kap2"), picture}),
        Book("mainbook/extra/extra", "mainbook/extra", "extra", "[Book]\r\nTitle=Extra\r\n[Search]\r\nNST=1\r\n",
             {Doc("x.xml", "extra x")}),
        Book("added/added", "added", "added", "[Book]\r\nTitle=Zusatz\r\nMode=AddBook\r\n", {Doc("z.xml", "added z")}),
        Book("update/update", "update", "update", "[Book]\r\nMode=replacefile\r\n", {Doc("kap1.xml", "update kap1")}),
    };
    // The root is joined to folder names without a separator, so it has to end in one.
    root = quilltest::SubFolder(name);
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor. A failed write therefore marks the test as failed but lets it run on.
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
  // Rebuilds the book's container from the model and picks the id by document position, so tests
  // need no hard-coded ids. This holds as long as building the same model gives the ids that were
  // written to disk. A document position out of range throws.
  int32_t SiteId(size_t book, size_t document) const { return BuildContainer(model.books[book]).siteIds.at(document); }
  // The main book goes first and brings its sub-book along as index 1, which puts the added book
  // at 2 and the update at 3. The update is opened under the main book's key, not its own, and
  // that is what ties it to the book it changes. The mixed-case key checks that keys are stored in
  // lower case.
  void Open(TBookSet& set) const {
    set.AddBook(root + "mainbook\\mainbook", "MainBook/MainBook");
    set.AddBook(root + "added\\added", "added/added");
    set.AddBook(root + "update\\update", "mainbook/mainbook");
  }
};

TEST(BookSet, OpensAPublicationWithItsModesAndSubBooks) {
  Publication pub("open");
  TBookSet set(pub.root);
  pub.Open(set);

  ASSERT_EQ(set.BookCount(), 4);
  const char* keys[] = {"mainbook/mainbook", "mainbook/extra/extra", "added/added", "mainbook/mainbook"};
  // The main book and the sub-book have no Mode entry in their configs, and such books count as
  // bmReplaceBook.
  const uint8_t modes[] = {bmReplaceBook, bmReplaceBook, bmAddBook, bmReplaceFile};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(set.Book(i).Key, keys[i]);
    EXPECT_EQ(set.Book(i).Mode, modes[i]) << i;
    EXPECT_TRUE(set.Book(i).IsLocal);
    EXPECT_EQ(set.Book(i).ReplaceMap != nullptr, i == 3);
  }
  const TBook& main = set.Book(0);
  EXPECT_EQ(main.Path, Win(pub.root + "mainbook/mainbook"));
  EXPECT_EQ(main.Title, "Hauptbuch");
  EXPECT_EQ(main.Version, 2);
  EXPECT_EQ(main.ProductVersion, "5.1");
  EXPECT_FALSE(main.IsLinked);
  EXPECT_TRUE(set.Book(1).IsLinked);
  EXPECT_EQ(set.Book(1).MountSiteID, 7);
  EXPECT_EQ(set.Book(1).Path, Win(pub.root + "mainbook/extra/extra"));
  // The update's config text has no Title, so the key it was opened under serves instead.
  EXPECT_EQ(set.Book(3).Title, "mainbook/mainbook");
  // Just the sub-book's config has NST=1, so one book is enough to turn this on for the whole set.
  EXPECT_TRUE(set.NST());
  EXPECT_TRUE(set.HasReplaceFileBooks());
  EXPECT_EQ(set.GetBookProductVersion("mainbook/mainbook"), "5.1");

  // The update's kap1.xml stands in for the main book's.
  const TStringList& map = *set.Book(3).ReplaceMap;
  // The map leads from the update's site id, held as text in Zero12 form, to the main book's site
  // id, held as the entry's object. There is one entry because the update carries one document.
  ASSERT_EQ(map.Count(), 1);
  EXPECT_EQ(map[0], bookfiles::Zero12(pub.SiteId(3, 0)));
  EXPECT_EQ(map.Objects(0), pub.SiteId(0, 0));

  // The update book (replacefile) is no book of its own for the reader.
  EXPECT_EQ(set.GetBookTitles()->Text(),
            "mainbook/mainbook=Hauptbuch\r\nmainbook/extra/extra=Extra\r\nadded/added=Zusatz\r\n");
  // IndexOfBook compares keys exactly, whereas the GetDBReader call below finds the same book in
  // any case.
  EXPECT_EQ(set.IndexOfBook("MAINBOOK/MAINBOOK"), -1);
  EXPECT_EQ(set.IndexOfBook("added/added"), 2);
  EXPECT_EQ(set.GetDBReader("MAINBOOK/MAINBOOK"), main.DBReader.get());
  // An unknown key falls back to the first book's reader instead of giving null.
  EXPECT_EQ(set.GetBReader("nobook"), main.BReader.get());
  EXPECT_EQ(set.GetBookKey(2), "added/added");
  // Four books have the indexes 0 to 3, so 4 is one past the end and yields an empty key.
  EXPECT_EQ(set.GetBookKey(4), "");
  EXPECT_EQ(set.GetBookPath("added/added"), Win(pub.root + "added/added"));
  // Expects the title the model gave the update book, not Hauptbuch, so the update also overrides
  // the main book's information. A name found nowhere returns the caller's default.
  EXPECT_EQ(set.GetMainBookInfo("Title", "-"), "update");
  EXPECT_EQ(set.GetMainBookInfo("Missing", "-"), "-");
}

// With no first book to fall back on, readers come back null, and the calls built on them have to
// cope with that.
TEST(BookSet, EmptySetHasNoReaders) {
  TBookSet set(quilltest::SubFolder("empty"));
  EXPECT_EQ(set.GetBReader("mainbook/mainbook"), nullptr);
  EXPECT_EQ(set.GetDBReader(""), nullptr);
  // Filled beforehand so that the check shows LoadFile empties the output when it finds nothing,
  // rather than leaving old bytes in it.
  HBArray data = Bytes("x");
  set.LoadFile("", "kap1.xml", data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(set.ReadSiteIDs("", "a", 0, 1), nullptr);
  EXPECT_EQ(set.GetBookPath(""), "");
  // The title list exists even without books, so callers get an empty list and not null.
  ASSERT_NE(set.GetBookTitles(), nullptr);
  EXPECT_TRUE(set.GetBookTitles()->Empty());
  EXPECT_FALSE(set.HasReplacementFile("", "kap1.xml"));
  EXPECT_EQ(set.DynDataDir(), quilltest::SubFolder("empty") + "DynData");
}

// No book is added here: the values depend on the root folder alone. Section and entry names
// ignore case, and a missing section or entry gives the caller's default.
TEST(BookSet, ConfigurationValuesAreReadFromTheFileAtEachCall) {
  Publication pub("cfg");
  TBookSet set(pub.root);
  EXPECT_EQ(set.ReadCfgString("mainbook", "user", "x"), "leser");
  EXPECT_EQ(set.ReadCfgString("MainBook", "USER", "x"), "leser");
  EXPECT_EQ(set.ReadCfgString("mainbook", "password", "x"), "x");
  EXPECT_EQ(set.ReadCfgString("none", "user", "x"), "x");
  // Rewritten while the set is alive; a value cached at construction would still say leser. Once
  // the file is removed below, the default applies.
  quilltest::WriteFile(pub.root + "Quillarium.cfg", "[mainbook]\r\nuser=gast\r\n");
  EXPECT_EQ(set.ReadCfgString("mainbook", "user", "x"), "gast");
  std::remove((pub.root + "Quillarium.cfg").c_str());
  EXPECT_EQ(set.ReadCfgString("mainbook", "user", "x"), "x");
}

// The update's folder is on disk, but it has no effect until AddBook is called for it.
TEST(BookSet, NoReplacementFileWithoutAnUpdateBook) {
  Publication pub("noupdate");
  TBookSet set(pub.root);
  set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  EXPECT_FALSE(set.HasReplaceFileBooks());
  EXPECT_FALSE(set.HasReplacementFile("mainbook/mainbook", "kap1.xml"));
}

TEST(BookSet, FilesAndDocumentsReadWithTheUpdateApplied) {
  Publication pub("files");
  TBookSet set(pub.root);
  pub.Open(set);

  struct Case {
    const char* book;
    const char* link;
    const char* expected;
  } cases[] = {
      {"mainbook/mainbook", "kap1.xml", "update kap1"},
      {"MAINBOOK/mainbook", "kap2.xml", "main kap2"},
      {"", "kap1.xml", "update kap1"},
      {"mainbook/extra/extra", "x.xml", "extra x"},
      {"added/added", "z.xml", "added z"},
      {"added/added", "kap1.xml", ""},
      {"unknown/book", "kap2.xml", "main kap2"},
  };
  for (const Case& c : cases) {
    HBArray data;
    set.LoadFile(c.book, c.link, data);
    EXPECT_EQ(Str(data), c.expected) << c.book << " " << c.link;
  }

  HBArray data;
  // The id belongs to the update's record; with SkipUpdates false it is read from the update's
  // container.
  set.ReadDocument("mainbook/mainbook", pub.SiteId(3, 0), false, data);
  EXPECT_EQ(Str(data), "update kap1");
  set.ReadDocument("mainbook/mainbook", pub.SiteId(0, 1), true, data);
  EXPECT_EQ(Str(data), "main kap2");
  // The update has a record at that site id, but SkipUpdates reads the main book's own.
  const int32_t shared = pub.SiteId(3, 0);
  // Read straight from the main book's reader as the reference, because the id was taken from the
  // update and need not be the start of a known document in the main book.
  HBArray own;
  set.GetBReader("mainbook/mainbook")->ReadItem(shared, "", own);
  set.ReadDocument("mainbook/mainbook", shared, true, data);
  EXPECT_EQ(data, own);

  // Unlike LoadFile, HasReplacementFile does not take an empty key to mean the first book, so the
  // last row is false.
  const struct {
    const char* book;
    const char* link;
    bool held;
  } replacements[] = {
      {"mainbook/mainbook", "kap1.xml", true},
      {"MainBook/MAINBOOK", "KAP1.XML", true},  // keys and names ignore case
      {"mainbook/mainbook", "kap2.xml", false},  // only the main book has it
      {"added/added", "kap1.xml", false},        // no update under that key
      {"mainbook/extra/extra", "x.xml", false},
      {"", "kap1.xml", false},
  };
  for (const auto& c : replacements)
    EXPECT_EQ(set.HasReplacementFile(c.book, c.link), c.held) << c.book << " " << c.link;

  std::unique_ptr<TQLBitmap> picture = set.LoadPicture("mainbook/mainbook", "bild.bmp");
  ASSERT_NE(picture, nullptr);
  // The document exists but its bytes are plain text, so no picture can be made from it and the
  // result is null.
  EXPECT_EQ(set.LoadPicture("mainbook/mainbook", "kap1.xml"), nullptr);
}

TEST(BookSet, ReplaceBookAndReplaceDatabaseTakeTheOlderBooksPlace) {
  Publication pub("replace");
  TPublicationModel more;
  // Written into the same root as the first publication, so these folders lie beside the old ones.
  // The three books cover a plain replacement, a newer database (version 3 against the main book's
  // 2) and one of equal version.
  more.books = {
      Book("again/mainbook", "again", "again", "[Book]\r\nTitle=Neu\r\n", {Doc("kap1.xml", "again kap1")}),
      Book("newer/newer", "newer", "newer", "[Book]\r\nMode=replacedatabase\r\nVersion=3\r\n",
           {Doc("kap9.xml", "newer kap9")}),
      Book("same/same", "same", "same", "[Book]\r\nMode=replacedatabase\r\nVersion=2\r\n",
           {Doc("kap2.xml", "same kap2")}),
  };
  ASSERT_TRUE(WritePublication(more, pub.root));

  {
    // Each case has a set of its own, so the replacements do not build on one another.
    TBookSet set(pub.root);
    set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(pub.root + "again\\again", "mainbook/mainbook");
    ASSERT_EQ(set.BookCount(), 2);  // the sub-book is opened again, not a second time
    EXPECT_EQ(set.Book(0).Title, "Neu");
    EXPECT_EQ(set.Book(1).Key, "mainbook/extra/extra");
  }
  {
    TBookSet set(pub.root);
    set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(pub.root + "newer\\newer", "mainbook/mainbook");
    // Version 3 is above the main book's 2, so the new book takes index 0 instead of being
    // appended, and its mode then reads bmReplaceBook.
    ASSERT_EQ(set.BookCount(), 2);
    EXPECT_EQ(set.Book(0).Mode, bmReplaceBook);
    EXPECT_EQ(set.Book(0).Version, 3);
    // Site ids within the older record file still read from it.
    HBArray data;
    set.ReadDocument("mainbook/mainbook", pub.SiteId(0, 1), false, data);
    EXPECT_EQ(Str(data), "main kap2");
  }
  {
    TBookSet set(pub.root);
    set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(pub.root + "same\\same", "mainbook/mainbook");
    // Version 2 is not above 2, so nothing is replaced: the book is appended after the main book
    // and the sub-book and keeps its mode.
    ASSERT_EQ(set.BookCount(), 3);
    EXPECT_EQ(set.Book(2).Mode, bmReplaceDatabase);
    EXPECT_EQ(set.Book(2).ReplaceMap, nullptr);
    EXPECT_FALSE(set.HasReplaceFileBooks());
    HBArray data;
    // There is no ReplaceMap, yet kap2.xml comes from the appended book. kap1.xml, which that book
    // lacks, still comes from the main book.
    set.LoadFile("mainbook/mainbook", "kap2.xml", data);
    EXPECT_EQ(Str(data), "same kap2");
    set.LoadFile("mainbook/mainbook", "kap1.xml", data);
    EXPECT_EQ(Str(data), "main kap1");
  }
}

TEST(BookSet, MissingBooksOpenAndAskOnceUntilIgnored) {
  Publication pub("missing");
  quilltest::SubFolder("missing/cdbook");  // folder present, container files not
  TBookSet set(pub.root);
  std::vector<std::string> asked;
  set.OnAskDataMissing = [&](const std::string& message) {
    asked.push_back(message);
    return TBookSet::TDataMissingAnswer::Ignore;
  };
  pub.Open(set);
  set.AddBook(pub.root + "cdbook\\cdbook", "cdbook/cdbook");
  set.AddBook(pub.root + "nowhere\\nowhere", "nowhere/nowhere");
  ASSERT_EQ(set.BookCount(), 6);
  // An existing folder makes the book local even without container files. The next book has no
  // folder, so it is not local and its path is cut down to the last two parts.
  EXPECT_TRUE(set.Book(4).IsLocal);
  EXPECT_FALSE(set.Book(5).IsLocal);
  EXPECT_EQ(set.Book(5).Path, "nowhere\\nowhere");

  HBArray data;
  set.LoadFile("cdbook/cdbook", "a.xml", data);
  EXPECT_TRUE(data.empty());
  set.LoadFile("nowhere/nowhere", "a.xml", data);
  EXPECT_TRUE(data.empty());
  // Two unreachable books were read but one question was asked, because the Ignore given for the
  // first also covers the second.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "ACHTUNG: Buch \"cdbook/cdbook\" nicht gefunden in " + Win(pub.root + "cdbook/cdbook") + "!");
  // The rest of the publication still reads.
  set.LoadFile("mainbook/mainbook", "kap1.xml", data);
  EXPECT_EQ(Str(data), "update kap1");
}

// Overview pages and the single-browser window read in silent mode: a book out of reach
// asks nothing then, and asks again once the mode is off, until the reader says Ignore.
TEST(BookSet, SilentModeAsksNothingUntilSwitchedOff) {
  Publication pub("silent");
  quilltest::SubFolder("silent/cdbook");  // folder present, container files not
  TBookSet set(pub.root);
  std::vector<TBookSet::TDataMissingAnswer> answers{TBookSet::TDataMissingAnswer::Abort,
                                                    TBookSet::TDataMissingAnswer::Ignore};
  int asked = 0;
  // The counter is also the index of the next answer. A third question would run past the two
  // prepared answers and throw.
  set.OnAskDataMissing = [&](const std::string&) { return answers.at(static_cast<size_t>(asked++)); };
  pub.Open(set);
  set.AddBook(pub.root + "cdbook\\cdbook", "cdbook/cdbook");
  HBArray data;

  EXPECT_FALSE(set.SilentMode());
  // SetSilentMode returns the previous state, so a caller can restore it later: false here, and
  // true when the mode is switched off below.
  EXPECT_FALSE(set.SetSilentMode(true));
  EXPECT_TRUE(set.SilentMode());
  set.LoadFile("cdbook/cdbook", "a.xml", data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(asked, 0);
  // The rest of the publication still reads while silent.
  set.LoadFile("mainbook/mainbook", "kap1.xml", data);
  EXPECT_FALSE(data.empty());

  EXPECT_TRUE(set.SetSilentMode(false));
  set.LoadFile("cdbook/cdbook", "a.xml", data);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(asked, 1) << "asked again once the mode is off (answered Abort)";

  set.LoadFile("cdbook/cdbook", "a.xml", data);
  EXPECT_EQ(asked, 2);  // answered Ignore: silent from now on
  EXPECT_TRUE(set.SilentMode());
  // After Ignore this call no longer switches the mode off, which the next checks confirm.
  set.SetSilentMode(false);
  EXPECT_TRUE(set.SilentMode()) << "Ignore holds until the program ends";
  set.LoadFile("cdbook/cdbook", "a.xml", data);
  EXPECT_EQ(asked, 2);
}

TEST(BookSet, ServerUrlAppliesOnlyWhenConfirmed) {
  Publication pub("serverurl");
  // These globals reach every set created while they hold a value. They are cleared at the end
  // because other tests expect books without a server.
  ProtocolServer = "elsewhere.example";
  ProtocolPort = "8080";
  {
    quilltest::LogCapture log;
    // No confirmation callback is set, so the server is not used: the book stays local, and one
    // log line names the server that was turned down.
    TBookSet set(pub.root);  // headless: refused
    set.AddBook(pub.root + "added\\added", "added/added");
    ASSERT_EQ(set.BookCount(), 1);
    EXPECT_TRUE(set.Book(0).IsLocal);
    EXPECT_EQ(set.Book(0).Server, "");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("elsewhere.example"), std::string::npos);
  }
  {
    TBookSet set(pub.root);
    int asked = 0;
    // Agrees just when both values arrive unchanged, so the checks below also cover what is passed
    // to the callback.
    set.OnConfirmProtocolServer = [&](const std::string& server, const std::string& port) {
      ++asked;
      return server == "elsewhere.example" && port == "8080";
    };
    set.AddBook(pub.root + "added\\added", "added/added");
    set.AddBook(pub.root + "update\\update", "update/update");
    // Two books were added, so the answer is remembered for the set and not asked for per book.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(set.Book(0).IsLocal);
    // With a server confirmed, the book is remote even though its folder exists, and its path
    // loses the root.
    EXPECT_EQ(set.Book(0).Path, "added\\added");
    EXPECT_EQ(set.Book(0).Server, "elsewhere.example");
    EXPECT_EQ(set.Book(0).Port, 8080);
  }
  ProtocolServer.clear();
  ProtocolPort.clear();
}

TEST(BookSet, BookReferencesStayOneFolderName) {
  Publication pub("refs");
  quilltest::LogCapture log;
  TBookSet set(pub.root);
  set.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  std::string result;
  // The name is resolved inside the calling book's folder, giving mainbook/extra/extra. That
  // sub-book is already open, so the count stays at 2.
  set.ResolveBookReference("mainbook/mainbook", "extra", result);
  EXPECT_EQ(result, "mainbook/extra/extra");
  EXPECT_EQ(set.BookCount(), 2);
  // The folder added does exist beside the main book, but a reference that climbs out is refused
  // and the calling book's own key comes back. The same happens below when the calling book is not
  // open.
  set.ResolveBookReference("mainbook/mainbook", "../added", result);
  EXPECT_EQ(result, "mainbook/mainbook");
  set.ResolveBookReference("other/book", "extra", result);
  EXPECT_EQ(result, "other/book");
  EXPECT_EQ(set.BookCount(), 2);
}

// Names ignore case, and an empty or unknown name means bmReplaceBook.
TEST(BookSet, ModeNames) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"replacebook", bmReplaceBook},         {"AddBook", bmAddBook}, {"REPLACEFILE", bmReplaceFile},
      {"replaceDatabase", bmReplaceDatabase}, {"", bmReplaceBook},    {"update", bmReplaceBook}};
  for (const auto& [text, mode] : cases) EXPECT_EQ(TBookSet::BookModeFromName(text), mode) << text;
}

// A server that answers every file with its own book name, and records its login.
class TFakeRemote : public quilltest::TNullRemoteBook {
 public:
  explicit TFakeRemote(TRemoteLogin login) : login(std::move(login)) {}
  TRemoteLogin login;
  // Putting the book name in the answer lets a test see which name was sent to the server.
  HBArray QLB_LoadFileCached(const std::string& book, const std::string& name) override {
    return Bytes(book + ":" + name);
  }
};

TEST(BookSet, BooksWithAServerGetTheirSectionsLogin) {
  const std::string root = quilltest::SubFolder("remote");
  quilltest::WriteFile(root + "Quillarium.cfg",
                       "[lexikon]\r\nServer=host.example\r\nPort=7010\r\nbook=lex\r\nuser=leser\r\n"
                       "password=geheim\r\ngroup=g\r\n"
                       "[atlas]\r\nServer=other.example\r\nPort=x\r\n");
  quilltest::LogCapture log;
  TBookSet set(root);
  // Plain pointers for looking at the logins; ownership passes to the set through the returned
  // unique_ptr, so they must not be used after the set is gone.
  std::vector<TFakeRemote*> remotes;
  set.OnCreateRemote = [&](const TRemoteLogin& login) {
    auto remote = std::make_unique<TFakeRemote>(login);
    remotes.push_back(remote.get());
    return std::unique_ptr<IRemoteBook>(std::move(remote));
  };
  // The second part of the key picks the section: net/lexikon reads [lexikon], and
  // net/atlas/karten reads [atlas], not a section called karten.
  set.AddBook("nowhere\\lexikon", "net/lexikon");
  set.AddBook("nowhere\\atlas", "net/atlas/karten");
  ASSERT_EQ(remotes.size(), 2u);
  EXPECT_EQ(set.Book(0).Server, "host.example");
  EXPECT_EQ(set.Book(0).Port, 7010);
  EXPECT_EQ(set.Book(0).BookName, "lex");
  EXPECT_EQ(remotes[0]->login.User, "leser");
  EXPECT_EQ(remotes[0]->login.Password, "geheim");
  EXPECT_EQ(remotes[0]->login.Group, "g");
  EXPECT_EQ(remotes[1]->login.Server, "other.example");
  // [atlas] has no user, password or book entry, so built-in login values are used and the whole
  // key serves as the book name.
  EXPECT_EQ(remotes[1]->login.User, "user");
  EXPECT_EQ(remotes[1]->login.Password, "tarv7306");
  EXPECT_EQ(set.Book(1).BookName, "net/atlas/karten");

  HBArray data;
  set.LoadFile("net/lexikon", "kap1.xml", data);
  EXPECT_EQ(Str(data), "lex:kap1.xml");
  // The configured password must not turn up in the log.
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("geheim"), std::string::npos) << line;
}

// The program's own version block may name the default server and port of every book: a
// book's section still decides, and without a server in the block the command line's
// server and port stand (a port alone is not taken). The compiled-in block names none.
TEST(BookSet, TheVersionBlockNamesTheDefaultServer) {
  const std::string root = quilltest::SubFolder("versionblock");
  quilltest::WriteFile(root + "Quillarium.cfg", "[atlas]\r\nServer=other.example\r\n[karte]\r\nPort=99\r\n");
  struct Case {
    std::map<std::string, std::string> block;
    std::string key;
    std::string server;
    int32_t port;
  };
  // Server and port are settled separately. For net/atlas the section gives the server while the
  // block still gives 4711; for net/karte the block gives the server while the section gives 99.
  // With just a port in the block, that port is dropped and stays 0.
  const Case cases[] = {
      {{{"Server", "block.example"}, {"Port", "4711"}}, "net/lexikon", "block.example", 4711},
      {{{"Server", "block.example"}}, "net/lexikon", "block.example", 0},
      {{{"Server", "block.example"}, {"Port", "4711"}}, "net/atlas", "other.example", 4711},
      {{{"Server", "block.example"}, {"Port", "4711"}}, "net/karte", "block.example", 99},
      {{{"Port", "4711"}}, "net/lexikon", "", 0},
      {{}, "net/lexikon", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(c.block.size()));
    TBookSet set(root);
    // Stands in for the program's version block: false means the entry is absent, and value is
    // then left untouched.
    set.OwnVersionValue = [&](const std::string& key, std::string& value) {
      const auto found = c.block.find(key);
      if (found == c.block.end()) return false;
      value = found->second;
      return true;
    };
    set.AddBook("nowhere\\book", c.key);
    ASSERT_EQ(set.BookCount(), 1);
    EXPECT_EQ(set.Book(0).Server, c.server);
    EXPECT_EQ(set.Book(0).Port, c.port);
  }
  // No callback is assigned here, so the set uses the program's real block.
  TBookSet compiledIn(root);
  compiledIn.AddBook("nowhere\\book", "net/lexikon");
  EXPECT_EQ(compiledIn.Book(0).Server, "");
  std::string value;
  EXPECT_FALSE(plat::OwnVersionValue("Server", value));
  EXPECT_FALSE(plat::OwnVersionValue("Port", value));
}

// A damaged book still opens with what can be read, and the reader hears once, naming the
// book and what is damaged: a container cut short, a structure database that is gone.
TEST(BookSet, DamagedBooksAreToldOnceAndKeepWhatCanBeRead) {
  Publication pub("damaged");
  {
    // The control run: an undamaged publication must show nothing, which ties the later messages
    // to the damage. The scope ends this set before its files are altered.
    TBookSet intact(pub.root);
    std::vector<std::string> shown;
    intact.OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    pub.Open(intact);
    // Calling front on an empty list is no problem here, since the message is evaluated just when
    // the check fails.
    EXPECT_TRUE(shown.empty()) << shown.front();
  }
  // The main book's data file loses the bytes of its last document; the added book loses
  // its structure database.
  const std::string dat = pub.root + "mainbook/QLB_mainbook.dat";
  const std::string data = quilltest::ReadFile(dat);
  ASSERT_FALSE(data.empty());
  // Site ids serve as byte positions in the data file. The largest of the three marks the last
  // record, which need not be the last document in the model.
  const int32_t last = std::max(pub.SiteId(0, 0), std::max(pub.SiteId(0, 1), pub.SiteId(0, 2)));
  // Keeps 4 bytes of the last record, so it begins but cannot be read whole, while the two records
  // before it stay complete. Hence 1 of 3 in the message.
  quilltest::WriteFile(dat, data.substr(0, static_cast<size_t>(last) + 4));
  ASSERT_EQ(std::remove((pub.root + "added/QLDB_added.dat").c_str()), 0);

  TBookSet set(pub.root);
  std::vector<std::string> shown;
  set.OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  pub.Open(set);
  set.AddBook(pub.root + "added\\added", "added/added");  // opened again: not told again
  ASSERT_EQ(shown.size(), 2u) << shown.front();
  // The literal is split after the escape because d is a hex digit and would otherwise be read as
  // part of it. The messages use single-byte text, where E4 is the a with umlaut.
  EXPECT_EQ(shown[0],
            "Das Buch \"Hauptbuch (mainbook/mainbook)\" ist besch\xE4" "digt: der Dokumentcontainer ist "
            "unvollst\xE4ndig (1 von 3 Dokumenten sind nicht lesbar). Was davon lesbar ist, wird weiter angezeigt.");
  EXPECT_EQ(shown[1],
            "Das Buch \"Zusatz (added/added)\" ist besch\xE4" "digt: die Strukturdatenbank (das "
            "Inhaltsverzeichnis) fehlt. Was davon lesbar ist, wird weiter angezeigt.");
  // What is there still reads.
  HBArray page;
  set.LoadFile("added/added", "z.xml", page);
  EXPECT_EQ(Str(page), "added z");
  EXPECT_TRUE(set.DocumentListed("mainbook/mainbook", "kap2.xml"));
  EXPECT_FALSE(set.DocumentListed("mainbook/mainbook", "kap9.xml"));
}

}  // namespace
