// The settings object's start and exit over a written publication and the real book set.
#include "library/librarymachines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/layoutswitch.h"
#include "core/options.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "library/bookfiles/collation.h"
#include "library/bookfiles/symboldb.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/environment.h"
#include "platform/registry.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/remote_server.h"
#include "support/test_support.h"

namespace {

using namespace publisher;
using plat::RootKey;
using plat::TRegistry;

// The settings key Init arrives at for ProjectName=Probe. Tests whose configuration names no
// project look under \SOFTWARE\Quillarium7Q7\Quillarium7Q7 instead.
const char kKey[] = "\\SOFTWARE\\Quillarium7Q7\\Probe";
const char kUninstall[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Probe";

std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }
HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }
std::string Str(const HBArray& bytes) { return std::string(bytes.begin(), bytes.end()); }
// The book set reports its paths with backslashes while the tests build theirs with slashes, so
// expected paths pass through here before they are compared.
std::string Win(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The texts go in as raw bytes, so LoadFile has to give back exactly the string passed here. Each
// document also gets a contents entry of its own, all at the top level, whose title and link
// target are its name. base is left at its default; Publication sets it afterwards for the update
// book.
TBookModel Book(const std::string& key, const std::string& folder, const std::string& config,
                std::vector<std::pair<std::string, std::string>> documents) {
  TBookModel book;
  book.key = key;
  book.folder = folder;
  book.title = folder;
  book.config = config;
  for (const auto& [name, text] : documents) {
    TDocumentModel document;
    document.name = name;
    document.content = Bytes(text);
    book.documents.push_back(document);
    TContentsItem entry;
    entry.item.Title = name;
    entry.item.LinkTarget = name;
    book.contents.push_back(entry);
  }
  return book;
}

// An empty list of values still creates the key. A failed ASSERT_TRUE leaves only this function,
// and the calling test runs on with its failure noted.
void WriteUser(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  for (const auto& [name, value] : values) reg.WriteString(name, value);
  ASSERT_TRUE(reg.CloseKey()) << reg.LastError();
}

// Passes every call on to the library and notes it, so the order of the steps shows.
class RecordingMachines : public IStartupMachines {
 public:
  // The order matters: the library's machines are installed first, so that GetStartupMachines
  // returns them and not this object, which takes their place last. The tests make the recorder
  // before Started, so it is in place when Init runs and is still there when the settings object
  // ends.
  RecordingMachines() {
    InstallLibraryMachines();
    library_ = GetStartupMachines();
    SetStartupMachines(this);
  }
  ~RecordingMachines() override { SetStartupMachines(library_); }

  TOwned<TBookSet> CreateBookSet(TTools& tools) override {
    calls.push_back("CreateBookSet");
    return library_->CreateBookSet(tools);
  }
  void AddBook(TBookSet& books, const std::string& path, const std::string& key) override {
    // Key first, then path, parted by one blank: the test of the registered books cuts off the
    // leading word and compares the rest in this form.
    calls.push_back("AddBook " + key + " " + path);
    library_->AddBook(books, path, key);
  }
  std::string BookProductVersion(const TBookSet& books, const std::string& key) override {
    calls.push_back("BookProductVersion " + key);
    return library_->BookProductVersion(books, key);
  }
  TOwned<TSymbolsDB> CreateSymbolsDB(const std::string& folder) override {
    calls.push_back("CreateSymbolsDB " + folder);
    return library_->CreateSymbolsDB(folder);
  }
  void LoadWordWrapRules(const std::string& fileName, TStringList& replaceRules) override {
    calls.push_back("LoadWordWrapRules");
    library_->LoadWordWrapRules(fileName, replaceRules);
  }
  TOwned<TPhoneticIndex> CreatePhoneticIndex(const std::string& rules) override {
    calls.push_back("CreatePhoneticIndex");
    return library_->CreatePhoneticIndex(rules);
  }
  void LoadUserData(TBookSet& books) override {
    calls.push_back("LoadUserData");
    library_->LoadUserData(books);
  }
  bool SaveUserData(TBookSet& books) override {
    calls.push_back("SaveUserData");
    return library_->SaveUserData(books);
  }

  std::vector<std::string> calls;

 private:
  IStartupMachines* library_ = nullptr;
};

// Notes the layout menu Init builds; no windows are made.
class MenuRecorder : public ILayoutWindows {
 public:
  // Init asks the installed windows for the layout menu, so the recorder has to exist before
  // Started is constructed.
  MenuRecorder() { SetLayoutWindows(this); }
  ~MenuRecorder() override { SetLayoutWindows(nullptr); }
  TOwned<TPopupMenu> CreateLayoutMenu(const std::vector<TLayoutMenuEntry>& entries,
                                      std::function<std::string(const std::string&)>) override {
    for (const auto& entry : entries) built.push_back(entry.Hint + ":" + entry.Caption);
    return {};
  }
  std::unique_ptr<TQLBitmap> CaptureScreen() override { return nullptr; }
  bool CoverWindowExists() const override { return false; }
  void CreateCoverWindow(const TQLBitmap*) override {}
  std::vector<std::string> built;
};

// The settings object as the shell holds it: GlobalTools while it lives.
struct Started {
  TTools tools;
  // GlobalTools is set before Init, so that code run by Init can already reach the settings object
  // through it. EXPECT_TRUE is used because a constructor cannot take the return inside
  // ASSERT_TRUE; a failed Init is noted and the test goes on.
  Started() {
    GlobalTools = &tools;
    EXPECT_TRUE(tools.Init());
  }
  // Runs before the member tools is destroyed, so GlobalTools is already null while the settings
  // object ends.
  ~Started() { GlobalTools = nullptr; }
  TTools* operator->() { return &tools; }
  TBookSet& Books() { return *tools.FBookSet; }
};

// The tests lay their files in the program folder itself, since Init starts from there. program
// ends in a delimiter, so names are appended to it directly.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitProgramPaths();
    InitCharWrapTable();
    InstallLibraryMachines();
    program = plat::ProgramFolder();
  }
  // Takes back what SetUp and Init installed for the whole process. A RecordingMachines of the
  // test body is gone by now and has put the library's machines back, so clearing the pointer here
  // comes last.
  void TearDown() override {
    InitCharWrapTable();
    SetStartupMachines(nullptr);
    SetTextRuleMachines(nullptr);
    SetQLXSynonymsFactory(nullptr);
  }
  void Write(const TPublicationModel& model) {
    std::string error;
    ASSERT_TRUE(WritePublication(model, program, &error)) << error;
  }
  // A publication "Probe" with two layouts, rule files, a symbol and an update book.
  static TPublicationModel Publication() {
    TPublicationModel model;
    // The values are picked to tell sources apart: version 0.9 must lose to the main book's 5.1,
    // main has no extension and has to become main.qll, and &auml; has to reach the menu as one
    // character.
    model.productConfig =
        "[Quillarium]\r\nProjectName=Probe\r\nProjectTitle=Probe\r\nProductVersion=0.9\r\n"
        "[Layout]\r\nmain=Haupt&auml;nsicht\r\nother.qll=Andere\r\n";
    // The update book holds only kap1.xml, so reading kap1.xml must give its text and reading
    // kap2.xml the main book's.
    model.books = {
        Book("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Hauptbuch\r\n[Info]\r\nProductVersion=5.1\r\n",
             {{"kap1.xml", "main kap1"}, {"kap2.xml", "main kap2"}}),
        Book("update/mainbook", "Update", "[Book]\r\nMode=replacefile\r\n", {{"kap1.xml", "update kap1"}}),
    };
    model.books[1].base = "mainbook";
    model.rules.keyEntities = {{"uuml", "ue"}};
    // Schule becomes SALA by these four pairs: sch gives S, u gives A, l gives L and e gives A.
    model.rules.phonetic = {{"sch", "S"}, {"e", "A"}, {"l", "L"}, {"u", "A"}};
    model.rules.charWrap = {"-"};
    model.rules.replace = {{"strasse", "str"}};
    model.rules.synonyms = {{"auto", "wagen"}};
    model.symbols = {{"alpha.gif", Bytes("GIF89a-symbol"), true}};
    return model;
  }

  std::string program;
};

// ---------------------------------------------------------------------------------------

TEST_F(StartupTest, APublicationStartsIsChangedShutDownAndTheNextStartSeesEveryChange) {
  Write(Publication());
  // Creates the key without a Running value; the 1 and the 0 read there later are written by the
  // settings object.
  WriteUser(kUninstall, {});
  // The WORDWRAP text is split into single characters, with an entity kept whole but without its
  // ampersand: -&shy; gives the two lines - and shy; in FWordWrapChars.
  WriteUser(std::string(kKey) + "\\UserConfig", {{"LANGUAGE", "en"}, {"WORDWRAP", "-&shy;"}});
  MenuRecorder menu;

  {
    Started s;
    EXPECT_EQ(s->FRegistryPath, kKey);
    EXPECT_EQ(s->FLanguageCode, "en");
    ASSERT_NE(s->FLanguage, nullptr);
    EXPECT_EQ(s->FProductVersion, "5.1") << "the main book's version replaces the configured one";

    // The main book from the program folder, then the update book over it.
    TBookSet& books = s.Books();
    ASSERT_EQ(books.BookCount(), 2);
    EXPECT_EQ(books.Book(0).Path, Win(program + "mainbook/mainbook"));
    EXPECT_TRUE(books.Book(0).IsLocal);
    EXPECT_EQ(books.Book(1).Key, "mainbook/mainbook");
    EXPECT_EQ(books.Book(1).Mode, bmReplaceFile);
    HBArray data;
    books.LoadFile("mainbook/mainbook", "kap1.xml", data);
    EXPECT_EQ(Str(data), "update kap1");
    books.LoadFile("mainbook/mainbook", "kap2.xml", data);
    EXPECT_EQ(Str(data), "main kap2");

    ASSERT_NE(s->FSymbolsDB, nullptr);
    EXPECT_TRUE(s->FSymbolsDB->IsOpen());
    s->FSymbolsDB->ReadSymbol("alpha.gif", data);
    EXPECT_EQ(Str(data), "GIF89a-symbol");

    // The rule sets.
    EXPECT_EQ(s->ExpandKeyEntities("M&uuml;ller"), "Mueller");
    EXPECT_EQ(Lines(*s->FReplaceRules), (std::vector<std::string>{"strasse=str"}));
    EXPECT_EQ(s->ApplyReplaceRules("hauptstrasse"), "hauptstr");
    EXPECT_EQ(CharWrap('-'), ' ');
    ASSERT_TRUE(s->HasPhoneticIndex());
    EXPECT_EQ(s->FPhoneticIndex->GetCode("Schule"), "SALA");
    EXPECT_EQ(Lines(s->FWordWrapChars), (std::vector<std::string>{"-", "shy;"}));
    TQLXParser parser(vocDocument);
    ASSERT_NE(parser.Synonyms, nullptr) << "the reader's synonym expander is installed";
    EXPECT_EQ(parser.Synonyms->ExpandTerm("auto"), "auto\r\nwagen\r\n");

    // The first layout, and a menu of both.
    EXPECT_EQ(s->FLayoutFile, "main.qll");
    EXPECT_EQ(menu.built, (std::vector<std::string>{"main:Haupt\xE4nsicht", "other.qll:Andere"}));

    // The mark is read while s lives and again after the block; the inner block exists so that the
    // settings object ends between the two.
    TRegistry running;
    ASSERT_TRUE(running.OpenKeyReadOnly(kUninstall));
    EXPECT_EQ(running.ReadInteger("Running"), 1);
    running.CloseKey();

    // The reader works.
    s->FOptions.SetValue("MARKWHOLEWORDS", "1");
    s->FOptions.SetValue(Opt::WORDWRAP, "/");
    s->FDynamicToc.Add("mainbook/mainbook/kap1.xml=pic1,pic2,\"neu.xml\",Neu");
    s->FMainWindowPos = "10,20,800,600";
    EXPECT_TRUE(books.AddBookmark("mainbook/mainbook/kap2.xml#s1"));
    EXPECT_TRUE(books.AddPrintmark("mainbook/mainbook/kap1.xml"));
    books.SetNote("mainbook/mainbook/kap1.xml", "Eine Notiz", "7");
    EXPECT_TRUE(books.AddToBasket("Korb", "mainbook/mainbook/kap2.xml"));
    books.SetSearchHistory("letzte", "auto AND wagen");
    books.SetFormValue("mainbook/mainbook/form.xml", "name=Meier");
    books.DynDocIndex().Add("c:\\doc\\a.txt=alpha,beta");
    EXPECT_TRUE(s->SaveSettings());
  }
  TRegistry running;
  ASSERT_TRUE(running.OpenKeyReadOnly(kUninstall));
  EXPECT_EQ(running.ReadInteger("Running"), 0) << "the end writes the mark back";
  running.CloseKey();

  // A fresh settings object over the same program folder and store, so the changes it shows can
  // only have come from SaveSettings or the end of the first one.
  Started again;
  EXPECT_EQ(again->FOptions.Values("MARKWHOLEWORDS"), "1");
  EXPECT_EQ(Lines(again->FWordWrapChars), (std::vector<std::string>{"/"}));
  EXPECT_EQ(Lines(again->FDynamicToc),
            (std::vector<std::string>{"mainbook/mainbook/kap1.xml=pic1,pic2,\"neu.xml\",Neu"}));
  EXPECT_EQ(again->FMainWindowPos, "10,20,800,600");
  TBookSet& books = again.Books();
  EXPECT_EQ(Lines(books.Bookmarks()), (std::vector<std::string>{"mainbook/mainbook/kap2.xml#s1"}));
  EXPECT_EQ(Lines(books.Printmarks()), (std::vector<std::string>{"mainbook/mainbook/kap1.xml"}));
  ASSERT_EQ(books.Notes().size(), 1u);
  EXPECT_EQ(books.Notes()[0], (TNote{"mainbook/mainbook/kap1.xml", "Eine Notiz", "7"}));
  // Saved as Korb and asked for as korb: basket names are compared without regard to case.
  EXPECT_TRUE(books.IsInBasket("korb", "mainbook/mainbook/kap2.xml"));
  std::string value;
  books.GetSearchHistory("letzte", value);
  EXPECT_EQ(value, "auto AND wagen");
  books.GetFormValue("mainbook/mainbook/form.xml", value);
  EXPECT_EQ(value, "name=Meier");
  EXPECT_EQ(Lines(books.DynDocIndex()), (std::vector<std::string>{"c:\\doc\\a.txt=alpha,beta"}));
}

TEST_F(StartupTest, InitRunsItsStepsInOrder) {
  Write(Publication());
  WriteUser(std::string(kKey) + "\\books", {{"Extra", program + "extra/mainbook"}});
  Write([] {
    TPublicationModel extra;
    extra.books = {Book("extra/mainbook", "extra", "[Book]\r\nMode=addbook\r\n", {{"x.xml", "x"}})};
    return extra;
  }());
  RecordingMachines machines;
  Started s;
  EXPECT_EQ(machines.calls, (std::vector<std::string>{
                                "CreateBookSet",
                                "CreateSymbolsDB Symbols\\",
                                "AddBook mainbook/mainbook " + program + "mainbook\\mainbook",
                                "BookProductVersion mainbook/mainbook",
                                "AddBook Extra/mainbook " + program + "extra/mainbook",
                                "LoadUserData",
                                "AddBook mainbook/mainbook " + program + "Update\\mainbook",
                                "LoadWordWrapRules",
                                "CreatePhoneticIndex",
                            }));
  machines.calls.clear();
  s->SaveSettings();
  EXPECT_EQ(machines.calls, (std::vector<std::string>{"SaveUserData"}));
}

// Where the books come from: the configuration's mainbookPath, the registered books and the
// publication a books value lies in.
TEST_F(StartupTest, BooksAreRegisteredFromTheConfigurationAndTheSettingsStore) {
  const std::string p = plat::ProgramFolder();
  // Book folders: only those holding mainbook.cfg count.
  // The program folder too: an empty books value must not stand for it.
  quilltest::WriteFile(p + "mainbook.cfg", "[Book]\r\n");
  for (const char* folder : {"lib/dict", "pub", "pub/vol1"}) {
    std::filesystem::create_directories(p + folder);
    quilltest::WriteFile(p + folder + "/mainbook.cfg", "[Book]\r\n");
  }
  // Has no mainbook.cfg, which is why the value Gone below leads to no AddBook.
  std::filesystem::create_directories(p + "empty");

  // Two cases are worth following. Dict has one part and is added as Dict/mainbook, while Lex\Sub
  // has two and only has its backslash turned into a slash. In the last case pub/vol1 lies inside
  // pub, which has a mainbook.cfg of its own, so pub/mainbook is added under the main key and Dict
  // is not added at all.
  struct Case {
    const char* name;
    const char* config;
    std::vector<std::pair<std::string, std::string>> books;
    std::vector<std::string> added;  // key and path of every AddBook, in order
  } const cases[] = {
      {"no configuration, no keys", "", {}, {"mainbook/mainbook " + p + "mainbook\\mainbook"}},
      {"mainbookPath without delimiter",
       "[Quillarium]\r\nmainbookPath=/data/pub\r\n",
       {},
       {"mainbook/mainbook /data/pub\\mainbook\\mainbook"}},
      {"mainbookPath with delimiter",
       "[Quillarium]\r\nmainbookPath=/data/pub/\r\n",
       {},
       {"mainbook/mainbook /data/pub/mainbook\\mainbook"}},
      {"registered books, those without mainbook.cfg left out",
       "",
       {{"Dict", p + "lib/dict/mainbook"},
        {"Gone", p + "empty/mainbook"},
        {"Empty", ""},
        {"Lex\\Sub", p + "lib/dict/sub"}},
       {"mainbook/mainbook " + p + "mainbook\\mainbook", "Dict/mainbook " + p + "lib/dict/mainbook",
        "Lex/Sub " + p + "lib/dict/sub"}},
      {"relative book paths are taken from the program folder",
       "",
       {{"Dict", "lib/dict/mainbook"}},
       {"mainbook/mainbook " + p + "mainbook\\mainbook", "Dict/mainbook " + p + "lib/dict/mainbook"}},
      {"the first value inside a publication stands for it",
       "",
       {{"Vol1", p + "pub/vol1/mainbook"}, {"Dict", p + "lib/dict/mainbook"}},
       {"mainbook/mainbook " + p + "mainbook\\mainbook", "mainbook/mainbook " + p + "pub/mainbook"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quilltest::WriteFile(p + "Quillarium.cfg", c.config);
    {
      TRegistry reg;
      // The store outlives each case, so the books of the one before are removed. The result is
      // not checked: before the first case the key need not exist.
      reg.DeleteKey(std::string("\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7\\books"));
      ASSERT_TRUE(reg.CloseKey());
    }
    if (!c.books.empty()) WriteUser("\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7\\books", c.books);
    RecordingMachines machines;
    Started s;
    std::vector<std::string> added;
    for (const std::string& call : machines.calls)
      if (call.starts_with("AddBook ")) added.push_back(call.substr(8));
    EXPECT_EQ(added, c.added);
  }
}

TEST_F(StartupTest, ABookOnAServerIsReadThroughARemoteClient) {
  TPublicationModel served;
  served.books = {Book("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Fernbuch\r\n", {{"kap1.xml", "remote kap1"}})};
  const std::string serverRoot = quilltest::SubFolder("served");
  std::string error;
  ASSERT_TRUE(WritePublication(served, serverRoot, &error)) << error;
  quilltest::TRemoteTestServer server(serverRoot, {{"mainbook/mainbook", "mainbook\\mainbook"}});
  // The program folder holds no book, only the server's address.
  quilltest::WriteFile(program + "Quillarium.cfg", "[Quillarium]\r\nProjectName=Probe\r\n[mainbook]\r\nServer=127.0.0.1\r\nPort=" +
                                                     std::to_string(server.TcpPort()) + "\r\n");
  Started s;
  TBookSet& books = s.Books();
  ASSERT_EQ(books.BookCount(), 1);
  EXPECT_FALSE(books.Book(0).IsLocal);
  EXPECT_EQ(books.Book(0).Title, "Fernbuch");
  std::string name = "kap1.xml";
  HBArray data;
  books.LoadFile("mainbook/mainbook", name, data);
  EXPECT_EQ(Str(data), "remote kap1");
  TQLDBItemList top = books.GetDBReader("mainbook/mainbook")->ReadChilds(-1);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_TRUE(top[0]);
  EXPECT_EQ(top[0]->Title, "kap1.xml");
  EXPECT_FALSE(server.Requests().empty());
}

TEST_F(StartupTest, ABookOnAServerWithALocalFolderTooAsksTheServerByBookNamesOnly) {
  TPublicationModel served;
  served.books = {Book("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Fernbuch\r\n", {{"kap1.xml", "remote kap1"}})};
  const std::string serverRoot = quilltest::SubFolder("served");
  std::string error;
  ASSERT_TRUE(WritePublication(served, serverRoot, &error)) << error;
  quilltest::TRemoteTestServer server(serverRoot, {{"mainbook/mainbook", "mainbook\\mainbook"}});
  // The same book lies in the program folder too, under a title of its own.
  TPublicationModel local;
  // Same key and file name as the served book but another title and text, so the title read below
  // shows which of the two was opened.
  local.books = {Book("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Ortsbuch\r\n", {{"kap1.xml", "local kap1"}})};
  ASSERT_TRUE(WritePublication(local, program, &error)) << error;
  quilltest::WriteFile(program + "Quillarium.cfg", "[Quillarium]\r\nProjectName=Probe\r\n[mainbook]\r\nServer=127.0.0.1\r\nPort=" +
                                                     std::to_string(server.TcpPort()) + "\r\n");
  Started s;
  TBookSet& books = s.Books();
  ASSERT_EQ(books.BookCount(), 1);
  EXPECT_EQ(books.Book(0).Title, "Fernbuch");
  // The closing delimiter is cut off so that the folder is found even where nothing follows it.
  // The loop looks for this backslash form and for the program folder as it stands, since a path
  // could travel in either.
  const std::string programFolder = Win(program.substr(0, program.size() - 1));
  // Keeps the loop from passing on an empty list of requests: the request for mainbook.cfg must
  // have been seen.
  bool askedForConfig = false;
  for (const quilltest::TServedRequest& request : server.Requests()) {
    // Nothing of the reader's own folders goes to the server.
    EXPECT_EQ(request.bytes.find(programFolder), std::string::npos) << request.command;
    EXPECT_EQ(request.bytes.find(program), std::string::npos) << request.command;
    if (request.command == "loadfileasstring") {
      askedForConfig = true;
      EXPECT_NE(request.bytes.find("mainbook.cfg"), std::string::npos);
    }
  }
  EXPECT_TRUE(askedForConfig);
}

TEST_F(StartupTest, StartLayoutComesFromTheOptionTheStoreOrTheFirstLayout) {
  const std::string p = plat::ProgramFolder();
  quilltest::WriteFile(p + "Quillarium.cfg", "[Layout]\r\nmain=Haupt\r\nzwei.qll=Zwei\r\n");
  quilltest::WriteFile(p + "special.qll", "");
  std::filesystem::create_directories(p + "sub");
  quilltest::WriteFile(p + "sub/Other.XML", "");
  const std::string key = "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";

  // The option wins if its file exists, .qll being added where it has no extension; then comes the
  // layout kept in the store, then the first of the configuration. So special gives special.qll
  // although last.qll is stored, and missing gives last.qll, or main.qll with no stored value. The
  // result keeps the option's own spelling, and last.qll is taken although this test writes no
  // such file.
  struct Case {
    std::string startLayout;
    const char* lastLayout;  // nullptr: no value
    std::string expected;
  } const cases[] = {
      {"special", "last.qll", "special.qll"},
      {"SPECIAL.qll", nullptr, "SPECIAL.qll"},  // found whatever its case on disk
      {"sub/other.xml", nullptr, "sub/other.xml"},
      {p + "special", nullptr, p + "special.qll"},
      {"missing", "last.qll", "last.qll"},
      {"missing", nullptr, "main.qll"},
      {"", nullptr, "main.qll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startLayout);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    // The store keeps its values between the cases, so a case without a last layout has to delete
    // the one left by the case before.
    if (c.lastLayout)
      reg.WriteString(RegLastLayout, c.lastLayout);
    else
      reg.DeleteValue(RegLastLayout);
    ASSERT_TRUE(reg.OpenKey(key + "\\UserConfig", true));
    reg.WriteString(Opt::STARTLAYOUT, c.startLayout);
    ASSERT_TRUE(reg.CloseKey());

    Started s;
    EXPECT_EQ(s->FLayoutFile, c.expected);
  }
}

// A store that could be written at start but not at a later save: the reader hears of it
// once (not once for the lists and again for the contents edits, nor at every retry), the
// values stay in memory, and the next save that can write keeps them.
TEST_F(StartupTest, AFailedSaveIsToldOnceAndItsValuesAreKept) {
  Write(Publication());
  Started s;
  std::vector<std::string> shown;
  s->OnShowMessage = [&shown](const std::string& message) { shown.push_back(message); };
  s.Books().AddBookmark("mainbook/mainbook/kap1.xml");

  // A folder where the store's file belongs: nothing can be written there.
  const std::string hive = plat::UserHivePath();
  // Moved aside rather than deleted, so the settings written so far are there again for the save
  // that succeeds.
  std::filesystem::rename(hive, hive + ".saved");
  std::filesystem::create_directory(hive);

  quilltest::LogCapture log;
  EXPECT_FALSE(s->SaveSettings());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("gespeichert werden"), std::string::npos) << shown[0];
  EXPECT_FALSE(s->SaveSettings());
  EXPECT_EQ(shown.size(), 1u) << "a retry tells nothing new";
  bool logged = false;
  for (const std::string& line : log.Lines())
    logged |= line.find("Einstellungen konnten nicht gespeichert werden") != std::string::npos;
  EXPECT_TRUE(logged);

  // The folder has to go first, as the file cannot be renamed onto a directory; remove takes it
  // because it is empty.
  std::filesystem::remove(hive);
  std::filesystem::rename(hive + ".saved", hive);
  EXPECT_TRUE(s->SaveSettings()) << "the values are still there to be saved";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kKey) + "\\Bookmarks"));
  EXPECT_EQ(reg.ReadString("0001"), "mainbook/mainbook/kap1.xml");
}

}  // namespace

// The rank collation is loaded at start, before the first book opens: a book sorted by rank
// (NST) is bisected in its own order, so every key of its register is found.
TEST_F(StartupTest, BooksSortedByRankAreSearchedWithTheRankingLoadedAtStart) {
  // Drops a ranking an earlier test may have loaded; only then does the check of GlobalCharRanking
  // below prove that Init loads it.
  FreeCharRanking();
  // Letters, digits, signs and accented characters are mixed, where rank order can part from byte
  // order. Words such as \xE4 followed by b are written as two adjoining literals, because b is a
  // hex digit and would otherwise be taken into the escape.
  const std::vector<std::string> words = {"a",
                                          "ab",
                                          "a0",
                                          "a1",
                                          "a9",
                                          "a-b",
                                          "a+b",
                                          "\xE4",
                                          "\xE4"
                                          "b",
                                          "b",
                                          "ba",
                                          "\x9C"
                                          "b",
                                          "\x9A"
                                          "b",
                                          "\x9E"
                                          "b",
                                          "z",
                                          "za",
                                          "0",
                                          "9",
                                          "10",
                                          "-a",
                                          "+a",
                                          "\xE9",
                                          "\xE9"
                                          "a",
                                          "\xDF",
                                          "s",
                                          "sz"};
  // Catches a comma lost between the literals, which would join two words without a compile error.
  ASSERT_EQ(words.size(), 26u);
  TPublicationModel model = Publication();
  // Only the main book stays, so Book(0) is the one with the register and no update book takes
  // part.
  model.books.resize(1);
  model.books[0].config += "[Search]\r\nNST=1\r\n";
  TSearchIndexModel index;
  index.name = "stichwort";
  // Entry i refers to 100 + i, so a search that lands on a neighbour gives a wrong number: a0, at
  // index 2, must give 102. The key is stored with entities, while the search below is given the
  // plain characters.
  for (size_t i = 0; i < words.size(); ++i)
    index.keys.push_back({EncodeEntities(words[i]), "", false, {{static_cast<int32_t>(100 + i), 0}}});
  model.books[0].searchIndexes = {index};
  Write(model);
  WriteUser(kUninstall, {});
  MenuRecorder menu;
  {
    Started s;
    ASSERT_NE(GlobalCharRanking, nullptr);
    TQLIndexSearch& search = *s.Books().Book(0).IndexSearch;
    for (size_t i = 0; i < words.size(); ++i) {
      std::unique_ptr<TStringList> result = search.SearchIndex("stichwort", words[i], nullptr);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(Lines(*result), std::vector<std::string>{std::to_string(100 + i)}) << words[i];
    }
  }
  // The ranking is process-wide, so it is freed again for later tests, after s has ended.
  FreeCharRanking();
}

// The book set the program starts with asks the reader through the settings object's
// question when a book's container files are out of reach: Retry reads again, Ignore
// stops the questions; nobody asked gives the read up at once.
TEST_F(StartupTest, ABookOutOfReachAsksTheReaderThroughTheSettings) {
  TPublicationModel model;
  model.productConfig = "[Quillarium]\r\nProjectName=Probe\r\n";
  model.books = {Book("mainbook/mainbook", "mainbook", "[Book]\r\nTitle=Hauptbuch\r\n", {{"kap1.xml", "main kap1"}})};
  Write(model);
  const std::string book = program + "mainbook/";
  const std::string hidden = program + "hidden/";
  std::filesystem::create_directories(hidden);
  // The names are gathered first and the files moved afterwards, so the folder does not change
  // while it is being read. The list also serves to bring them back.
  std::vector<std::string> moved;
  for (const auto& entry : std::filesystem::directory_iterator(book))
    if (entry.path().filename().string().starts_with("QLB_mainbook.")) moved.push_back(entry.path().filename());
  ASSERT_FALSE(moved.empty());
  for (const std::string& name : moved) std::filesystem::rename(book + name, hidden + name);

  std::vector<std::string> asked;
  // Started is not used here, because the question has to be in place before Init runs. asked and
  // moved are declared earlier and so outlive tools, whose callback refers to them.
  TTools tools;
  GlobalTools = &tools;
  tools.OnAskDataMissing = [&](const std::string& message) {
    // The first answer is Retry with the files still away, so the read fails again and a second
    // question follows; that one puts the files back before it answers.
    asked.push_back(message);
    // The medium comes back at the second question.
    if (asked.size() == 1) return TTools::TDataMissingChoice::Retry;
    for (const std::string& name : moved) std::filesystem::rename(hidden + name, book + name);
    return TTools::TDataMissingChoice::Retry;
  };
  ASSERT_TRUE(tools.Init());
  HBArray data;
  tools.FBookSet->LoadFile("mainbook/mainbook", "kap1.xml", data);
  EXPECT_EQ(Str(data), "main kap1");
  ASSERT_GE(asked.size(), 2u);
  EXPECT_NE(asked[0].find("ACHTUNG: Buch \"Hauptbuch\" nicht gefunden in "), std::string::npos) << asked[0];
  GlobalTools = nullptr;
}
